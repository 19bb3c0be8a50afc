#!/usr/bin/env bash
# bench/lineregister.sh [BUILD_DIR] [RUNS]: time from connect to "Registered"
# against a private Kamailio (the tests' rig) with a private keyring.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
exec "$root/tests/fixtures/isolated" "$root/tests/fixtures/with-keychain" "$root/tests/fixtures/with-kamailio" \
    "$build/bench/tellwick_lineregister" "${2:-20}"
