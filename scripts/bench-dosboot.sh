#!/usr/bin/env bash
# Benchmark (not a test): the DOS boot layout of a 4 GiB and a 32 GiB drive,
# `tesselctl --drive emu:DIR dosboot --fat32` on a fresh emulated drive (bench
# preset: Release, no sanitizers; the drive is created before the timed run),
# beside mkfs.fat making a FAT32 image of the same size. Prints the median
# wall time of whole-process runs and the bytes each writes to the medium
# (summed from strace: the emulated drive's flash image, or mkfs.fat's image).
# The dosboot run includes copying three small system files and the
# emulator's own work per command (the folder lock, state files).
#
# usage: scripts/bench-dosboot.sh [RUNS]     (default 7 runs per size and tool)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-7}
cd "$root"
for tool in mkfs.fat strace python3 nasm; do
  command -v $tool >/dev/null || { echo "bench-dosboot: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target tesselctl -j 4 >/dev/null
tesselctl=$root/build/bench/cli/tesselctl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/dos"
nasm -f bin -o "$work/dos/IO.SYS" tests/dosboot/TestIoSys.asm
printf '[Options]\r\n' >"$work/dos/MSDOS.SYS"
head -c 5000 /dev/zero >"$work/dos/COMMAND.COM"

python3 - "$tesselctl" "$work" "$runs" <<'PY'
import os, re, shutil, statistics, subprocess, sys, time

tesselctl, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
drive, img, dos = os.path.join(work, "drive"), os.path.join(work, "mkfs.img"), os.path.join(work, "dos")
sizes = [("4 GiB", 4 << 30), ("32 GiB", 32 << 30)]

def prepare(name, size):
    shutil.rmtree(drive, ignore_errors=True)
    if os.path.exists(img):
        os.unlink(img)
    if name == "tesselctl dosboot":
        subprocess.run([tesselctl, "emu", "create", drive, "--size", str(size)], check=True,
                       stdout=subprocess.DEVNULL)

def command(name, size):
    if name == "tesselctl dosboot":
        return [tesselctl, "--drive", "emu:" + drive, "dosboot", "--fat32", dos]
    return ["mkfs.fat", "-F", "32", "-C", img, str(size // 1024)]

def run(name, size):
    prepare(name, size)
    t = time.perf_counter()
    subprocess.run(command(name, size), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

def written(name, size):
    prepare(name, size)
    log = os.path.join(work, "trace.txt")
    subprocess.run(["strace", "-f", "-y", "-e", "trace=write,pwrite64,writev,pwritev", "-o", log]
                   + command(name, size), check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = calls = 0
    with open(log) as f:
        for line in f:
            m = re.search(r"(p?writev?|pwrite64|pwritev)\(\d+<([^>]*)>,.*= (\d+)$", line.strip())
            if m and (m.group(2).endswith("flash.img") or m.group(2).endswith("mkfs.img")):
                total += int(m.group(3))
                calls += 1
    return total, calls

print("%-8s %-18s %12s %16s %12s" % ("size", "tool", "median ms", "bytes written", "write calls"))
for label, size in sizes:
    result = {}
    for name in ("tesselctl dosboot", "mkfs.fat"):
        result[name] = statistics.median(run(name, size) for _ in range(runs))
        b, c = written(name, size)
        print("%-8s %-18s %12.1f %16s %12d" % (label, name, result[name] * 1000, format(b, ","), c))
    print("%-8s ratio dosboot / mkfs.fat time: %.2f" % (label, result["tesselctl dosboot"] / result["mkfs.fat"]))
PY
