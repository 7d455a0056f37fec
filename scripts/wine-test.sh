#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest. The program's output
# goes through a file, not straight into ctest's pipe: Wine processes that a
# test starts and that live on (the desktop process, services, a crash
# debugger) inherit the program's output handles, and ctest waits for every
# writer of its pipe to close, so one of them would hold the whole run.
# When the program has ended but one of its threads is left waiting on a
# wineserver that went away (seen on this sandbox's kernel: the process then
# stays a zombie that cannot be reaped), the result is read from GoogleTest's
# own summary instead of waiting for ever.
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX") || exit 1
wine "$@" >"$out" 2>&1 &
pid=$!
stuck=0
while kill -0 "$pid" 2>/dev/null; do
  state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
  threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
  if [ "$state" = Z ] && [ "$threads" -gt 1 ]; then
    stuck=$((stuck + 1))
    if [ $stuck -ge 20 ]; then
      cat "$out"
      echo "wine-test: the program ended but a thread of it never did; result from its summary"
      if grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then exit 0; fi
      exit 1
    fi
  else
    stuck=0
  fi
  sleep 0.5
done
wait "$pid"
rc=$?
cat "$out"
rm -f "$out"
exit $rc
