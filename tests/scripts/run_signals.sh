#!/usr/bin/env bash
# scripts/run's way of ending (run_stopping_on_exit in scripts/lib.sh): a
# stand-in sandbox (a server process whose PID it keeps) and a stand-in
# program; the script is ended by the program, SIGTERM and SIGHUP.
# After each, the sandbox's server and the program are gone.
set -u
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0 failed=0

# A process that still runs (a zombie left for a parent to reap has ended).
alive()
{
    [[ -r /proc/$1/stat ]] || return 1
    local state
    state=$(sed -E 's/^[0-9]+ \(.*\) ([A-Z]).*/\1/' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ -n $state && $state != Z && $state != X ]]
}

# (SIGINT cannot be tried here: a script started in the background ignores
# it from the start, as every such script does.)
for how in program TERM HUP; do
    cat >"$work/run" <<SCRIPT
#!/usr/bin/env bash
set -euo pipefail
source "$root/scripts/lib.sh"
sleep 300 </dev/null >/dev/null 2>&1 &
echo \$! >"$work/server.pid"
run_stopping_on_exit 'kill \$(cat "$work/server.pid")' -- sh -c 'echo \$\$ >"$work/program.pid"; [ "$how" = program ] && exit 0; exec sleep 300'
SCRIPT
    chmod +x "$work/run"
    rm -f "$work/server.pid" "$work/program.pid"
    "$work/run" &
    script=$!
    for _ in $(seq 100); do [[ -s "$work/program.pid" ]] && break; sleep 0.05; done
    if [[ $how != program ]]; then
        sleep 0.2
        kill -"$how" "$script"
    fi
    for _ in $(seq 100); do alive "$script" || break; sleep 0.05; done
    server=$(cat "$work/server.pid" 2>/dev/null || echo 0)
    program=$(cat "$work/program.pid" 2>/dev/null || echo 0)
    sleep 0.1
    if alive "$script" || alive "$server" || alive "$program"; then
        echo "FAIL: ended by $how: script $(alive "$script" && echo running || echo gone)," \
            "sandbox server $(alive "$server" && echo running || echo gone)," \
            "program $(alive "$program" && echo running || echo gone)"
        kill "$script" "$server" "$program" 2>/dev/null
        failed=$((failed + 1))
    else
        echo "ok: ended by $how, the sandbox and the program are gone"
        passed=$((passed + 1))
    fi
done
echo "$passed passed, $failed failed"
((failed == 0))
