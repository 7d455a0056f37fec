#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest. The program's output
# goes through a file, not straight into ctest's pipe: Wine processes that a
# test starts and that live on (the desktop process, services, a crash
# debugger) inherit the program's output handles, and ctest waits for every
# writer of its pipe to close, so one of them would hold the whole run.
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX") || exit 1
trap 'rm -f "$out"' EXIT
wine "$@" >"$out" 2>&1
rc=$?
cat "$out"
exit $rc
