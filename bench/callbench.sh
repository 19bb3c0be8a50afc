#!/usr/bin/env bash
# bench/callbench.sh [BUILD_DIR] [OPTIONS...]: calls from the softphone to
# baresip through a private Kamailio and rtpengine on loopback (the tests'
# rig): set-up time and CPU of one Opus call and of one G.711 call, memory
# over many calls. OPTIONS go
# to the program (--runs N, --cpu-seconds S, --calls N, --test-engine; --help).
# The engine runs as the program runs it, on a private PulseAudio server
# (tests/fixtures/with-pulse: a 440 Hz microphone, a null sink).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true
program="$build/bench/tellwick_callbench"
if [[ ! -x "$program" ]]; then
    echo "callbench.sh: $program is missing: build the tellwick_callbench target" >&2
    exit 1
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
status=0
QT_QPA_PLATFORM=offscreen "$root/tests/fixtures/isolated" "$root/tests/fixtures/with-keychain" \
    "$root/tests/fixtures/with-kamailio" "$root/tests/fixtures/with-pulse" "$program" "$@" || status=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
