# Sourced by scripts/run and scripts/test: the repository root, messages, the
# choice of build directory and the configure step they share.

TELLWICK_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Let clones in other folders (CI's) share the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$TELLWICK_ROOT}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

note()
{
    printf '%s: %s\n' "${0##*/}" "$*" >&2
}

die()
{
    note "$*"
    exit 1
}

# configure BUILD_DIR [cmake -D options...]
# Configures an out-of-tree Ninja build with ccache. Re-running it on an
# existing build directory only refreshes the cache (a second or two).
configure()
{
    local dir=$1
    shift
    cmake -G Ninja -S "$TELLWICK_ROOT" -B "$dir" \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "$@"
}

# Build directory and extra cmake options, chosen by TELLWICK_SANITIZE.
# A sanitized build lives apart so switching never rebuilds the other.
select_build()
{
    case "${TELLWICK_SANITIZE:-0}" in
        1 | ON | on | true | yes)
            SANITIZE=1
            BUILD_DIR="$TELLWICK_ROOT/build-asan"
            BUILD_OPTIONS=(-DTELLWICK_SANITIZE=ON)
            ;;
        *)
            SANITIZE=0
            BUILD_DIR="$TELLWICK_ROOT/build"
            BUILD_OPTIONS=(-DTELLWICK_SANITIZE=OFF)
            ;;
    esac
    # TELLWICK_BUILD_DIR names another build directory (a second checkout's,
    # or one kept apart for the sandbox).
    BUILD_DIR="${TELLWICK_BUILD_DIR:-$BUILD_DIR}"
}

# run_stopping_on_exit STOP_COMMAND -- COMMAND...
# Runs COMMAND and returns its status; STOP_COMMAND (one word, eval'ed) runs
# once when this script ends, however it ends: COMMAND ends, or the script is
# sent SIGINT, SIGTERM or SIGHUP (its terminal closed). A signal is passed on
# to COMMAND as SIGTERM before STOP_COMMAND runs. COMMAND runs in the
# background so that a signal is handled at once, not when COMMAND ends.
run_stopping_on_exit()
{
    local stop=$1
    shift 2
    trap "$stop" EXIT
    "$@" &
    local pid=$!
    trap "kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null; exit 130" INT
    trap "kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null; exit 143" TERM
    trap "kill -TERM $pid 2>/dev/null; wait $pid 2>/dev/null; exit 129" HUP
    local status=0
    wait "$pid" || status=$?
    return "$status"
}
