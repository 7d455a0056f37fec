#!/usr/bin/env bash
# The lock window's CPU time per second while locked, with the presence poll
# of every tick, at 1024x768 and 1920x1080 under Wine, each on an Xvfb and in
# a Wine prefix of its own (Wine keeps the screen size a prefix first saw).
# Usage: scripts/bench-lock.sh [SECONDS [paint-only]]   (default 20; paint-only:
# the poll finds nothing at once, so the figure is the painting alone)
# Needs the Windows build (cmake --preset windows && cmake --build --preset windows).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
mode=${2:-}
exe=$PWD/build/windows/lock/lock_window_bench.exe
[ -f "$exe" ] || cmake --build --preset windows --target lock_window_bench -j4
export WINEDEBUG=-all WINEARCH=win64 WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
for size in 1024x768 1920x1080; do
  base=$PWD/build/bench-lock/$size
  mkdir -p "$base/home" "$base/run"
  export HOME=$base/home WINEPREFIX=$base/prefix
  display=""
  for n in $(seq 150 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "no free display" >&2; exit 1; }
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  export DISPLAY=":$display"
  if [ ! -f "$WINEPREFIX/.tessel-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.tessel-ready"
  fi
  (cd "$base/run" && wine "$exe" "$seconds" $mode 2>/dev/null)
  wineserver -k 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done
