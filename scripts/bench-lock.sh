#!/usr/bin/env bash
# The lock window's CPU time per second while locked, with the presence poll
# of every tick, at 1024x768 and 1920x1080 under Wine, each on an Xvfb of
# its own. Usage: scripts/bench-lock.sh [SECONDS]   (default 20)
# Needs the Windows build (cmake --preset windows && cmake --build --preset windows).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
build=build/windows
exe=$build/lock/lock_window_bench.exe
[ -x "$exe" ] || cmake --build --preset windows --target lock_window_bench -j4
export HOME=$PWD/$build/wine/home WINEPREFIX=$PWD/$build/wine/prefix WINEDEBUG=-all WINEARCH=win64
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
for size in 1024x768 1920x1080; do
  # A fresh wineserver of this prefix for each size: Wine keeps the screen
  # size of the display its desktop first started on.
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  display=""
  for n in $(seq 150 190); do
    if [ ! -e "/tmp/.X11-unix/X$n" ] && [ ! -e "/tmp/.X$n-lock" ]; then display=$n; break; fi
  done
  [ -n "$display" ] || { echo "no free display" >&2; exit 1; }
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
  (cd "$build/lock" && DISPLAY=":$display" wine lock_window_bench.exe "$seconds" 2>/dev/null)
  wineserver -k 2>/dev/null || true
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
done
