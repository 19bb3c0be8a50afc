#!/usr/bin/env bash
# bench/roombench.sh [BUILD_DIR] [OPTIONS...]: our room client beside LiveKit's
# own JavaScript client on the test room server (tools/roomserver), all in a
# private network namespace (tests/fixtures/in-netns, needs root) on a private
# PulseAudio: connect to first remote sound, CPU of a three-party room with
# sound and pictures, memory over many joins and leaves. OPTIONS go to the
# program (--runs N, --cpu-seconds S, --joins N; --help).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
shift || true
program="$build/bench/tellwick_roombench"
if [[ ! -x "$program" ]]; then
    echo "roombench.sh: $program is missing: build the tellwick_roombench target" >&2
    exit 1
fi
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"
status=0
QT_QPA_PLATFORM=offscreen TELLWICK_SOURCE_DIR="$root" "$root/tests/fixtures/in-netns" "$root/tests/fixtures/isolated" \
    "$root/tests/fixtures/with-pulse" "$program" "$@" || status=$?
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
