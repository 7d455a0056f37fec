#!/usr/bin/env bash
# The panel's CPU time per minute under Wine on the emulated drive, while it
# shows the drive and while it waits for it (panel/PanelCpu_bench.py).
#   scripts/bench-panel.sh [SECONDS]   (each phase; default 60)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake --preset windows >/dev/null && cmake --build --preset windows -j4 --target Tessel winprobe >/dev/null
cmake --preset native >/dev/null && cmake --build --preset native -j4 --target tesselctl >/dev/null
win=$root/build/windows
# The template prefix the sessions clone (made once per build).
python3 tests/e2e/tessel_e2e.py template "$win/e2e-template" >/dev/null
PYTHONPATH=$root/tests/e2e TESSEL_E2E_BUILD=$win TESSEL_CTL=$root/build/native/cli/tesselctl \
TESSEL_E2E_PROBE=$win/tests/e2e/winprobe.exe TESSEL_E2E_EXE=$win/app/Tessel.exe \
  python3 panel/PanelCpu_bench.py "${1:-60}"
