#!/usr/bin/env bash
# The main job on the emulated drive: sets the machine up, builds, and shows
# what the toolkit does today. Artefacts go to build/demo/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
out=build/demo
rm -rf "$out" && mkdir -p "$out"
ctl=build/native/cli/tesselctl

echo "== formatting a 64 MiB zone image, checked by fsck.fat and mtools, booted in qemu"
$ctl format "$out/zone.img" --size 64M --label LUN0
tests/checkers/check-fat.sh "$out/zone.img" --label LUN0 --fat 16
tests/checkers/qemu-boot.sh "$out/zone.img" "Pen Drive Without Operating System." --screen "$out/boot-screen.txt"
