#!/usr/bin/env bash
# Sets up the machine, builds both configurations and runs every test:
# natively (GoogleTest under ASan/UBSan, the independent checkers) and the
# Windows build under Wine, with an Xvfb display for the tests that show windows.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/build-all.sh
jobs=$(nproc)

xvfb_pid=""
cleanup() { [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true; }
trap cleanup EXIT
. scripts/xvfb.sh
[ -n "${DISPLAY:-}" ] || start_xvfb 91 140

status=0
ctest --preset native -j "$jobs" || status=1
# The end-to-end tests (own prefixes and wineservers) run after the tests of
# the build's shared prefix, not beside them: run together, the shared
# prefix's wineserver was seen to go away mid-run, leaving a test waiting
# on it for ever.
ctest --preset windows -j "$(( jobs < 8 ? jobs : 8 ))" -LE e2e || status=1
ctest --preset windows -j "$(( jobs < 8 ? jobs : 8 ))" -L e2e || status=1
exit $status
