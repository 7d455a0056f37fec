#!/usr/bin/env bash
# Runs one Windows test program under Wine for ctest. The program's output
# goes through a file, not straight into ctest's pipe: Wine processes that a
# test starts and that live on (the desktop process, services, a crash
# debugger) inherit the program's output handles, and ctest waits for every
# writer of its pipe to close, so one of them would hold the whole run.
#
# A program whose main thread has ended while another of its threads stays
# (the process a zombie that cannot be reaped) lost its wineserver mid-run:
# every thread that next asks the server for something ends, one blocked
# elsewhere never does. That is the test machine failing, not the test, so
# the program runs once more against a live server; if that run is lost
# too, the result is read from GoogleTest's own summary.
#
# Each program runs in a prefix of its own, a hard-linked copy of the build's
# prefix, with its own wineserver that ends with it: what one test leaves in a
# session (its desktop process, tray, windows, a server that went away) never
# reaches the next, and the tests' results do not depend on their order.
out=$(mktemp "${TMPDIR:-/tmp}/wine-test.XXXXXX") || exit 1
shared=${WINEPREFIX:?the Wine prefix of the build}
runs="$(dirname "$shared")/runs"
mkdir -p "$runs"
own=$(mktemp -d "$runs/$(basename "$1" .exe).XXXXXX") || exit 1
cleanup() {
  WINEPREFIX="$own" wineserver -k >/dev/null 2>&1
  WINEPREFIX="$own" timeout 30 wineserver -w >/dev/null 2>&1
  rm -rf "$own" "$out"
}
trap cleanup EXIT
rmdir "$own"
cp -al "$shared" "$own" || exit 1
# Files Wine rewrites in place are copied, so the build's prefix never changes.
for f in system.reg user.reg userdef.reg wineserver .update-timestamp; do
  [ -f "$shared/$f" ] && cp --remove-destination "$shared/$f" "$own/$f"
done
export WINEPREFIX="$own"

# run_once ARGS...: 0/1 the program's result, 2 when it lost its server.
run_once() {
  wine "$@" >"$out" 2>&1 &
  local pid=$! stuck=0 state threads
  while kill -0 "$pid" 2>/dev/null; do
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null)
    threads=$(ls "/proc/$pid/task" 2>/dev/null | wc -l)
    if [ "$state" = Z ] && [ "$threads" -gt 1 ]; then
      stuck=$((stuck + 1))
      if [ $stuck -ge 20 ]; then
        kill -9 "$pid" 2>/dev/null
        return 2
      fi
    else
      stuck=0
    fi
    sleep 0.5
  done
  wait "$pid"
  return $?
}

run_once "$@"
rc=$?
if [ $rc -eq 2 ]; then
  cat "$out"
  echo "wine-test: the program lost its wineserver mid-run (it ended, a thread of it never did); running it once more"
  echo "wine-test: wineservers now (pid, seconds alive):" $(ps -eo pid=,etimes=,args= | awk '/[w]ineserver/ {print $1 "," $2}')
  wineserver -p </dev/null >/dev/null 2>&1 || true
  run_once "$@"
  rc=$?
fi
cat "$out"
if [ $rc -eq 2 ]; then
  echo "wine-test: the program lost its wineserver again; result from its summary"
  if grep -q '^\[  PASSED  \]' "$out" && ! grep -q '^\[  FAILED  \]' "$out"; then exit 0; fi
  exit 1
fi
exit $rc
