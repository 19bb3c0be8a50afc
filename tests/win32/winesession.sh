#!/usr/bin/env bash
# winesession.sh STATE_DIR start|stop|run PROGRAM [ARGS...]
#
# The Wine session the Windows tests share: a prefix in STATE_DIR/prefix (made
# once), and a virtual display (Xvfb, 2560 x 1600, so that a 1920 x 1080
# window fits) for as long as the session runs. ctest starts and stops it as a
# fixture around the tests; `run` is the tests' emulator.
set -euo pipefail

state=$1
command=$2
shift 2

export WINEPREFIX="$state/prefix"
export WINEDEBUG=-all
# No Mono and no Gecko: nothing here needs them, and their installers ask.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"

# Ends the session's Xvfb, if the recorded process is still that Xvfb.
stop_display()
{
    local pid
    pid=$(cat "$state/xvfb.pid" 2>/dev/null) || return 0
    if [[ $(ps -o comm= -p "$pid" 2>/dev/null) == Xvfb ]]; then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$state/xvfb.pid" "$state/display"
}

make_prefix()
{
    [[ -e "$state/prefix-ready" ]] && return
    rm -rf "$WINEPREFIX"
    mkdir -p "$state"
    wineboot -i >/dev/null 2>&1
    # Without a window manager a managed window stalls its close by 2 s.
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$state/prefix-ready"
}

case $command in
start)
    make_prefix
    # A session that was never stopped (ctest killed) leaves its display.
    stop_display
    Xvfb -displayfd 3 -screen 0 2560x1600x24 -nolisten tcp 3>"$state/display" </dev/null >/dev/null 2>&1 &
    echo $! >"$state/xvfb.pid"
    for _ in $(seq 400); do
        [[ -s "$state/display" ]] && grep -q . "$state/display" && exit 0
        sleep 0.05
    done
    echo "winesession: Xvfb did not come up" >&2
    exit 1
    ;;
stop)
    wineserver -k 2>/dev/null || true
    stop_display
    ;;
run)
    DISPLAY=":$(head -n1 "$state/display")"
    export DISPLAY
    # Text on the command line and in the output is UTF-8.
    export LANG=C.UTF-8 LC_ALL=C.UTF-8
    unset WINEDLLOVERRIDES
    exec wine "$@"
    ;;
*)
    echo "usage: winesession.sh STATE_DIR start|stop|run PROGRAM [ARGS...]" >&2
    exit 2
    ;;
esac
