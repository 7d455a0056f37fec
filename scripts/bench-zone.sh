#!/usr/bin/env bash
# Benchmark (not a test): the erasure of the private zone and the resize of a
# unit on emulated 1 GiB and 8 GiB drives through `tesselctl --drive ... zone`
# (bench preset: Release, no sanitizers), beside mkfs.fat formatting the same
# zone sizes. Prints the median wall time of whole-process runs and the bytes
# each writes (summed from strace; for tesselctl that includes the emulator's
# state files), side by side.
#
# usage: scripts/bench-zone.sh [RUNS]     (default 5 runs per case)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
cd "$root"
for tool in mkfs.fat strace python3; do
  command -v $tool >/dev/null || { echo "bench-zone: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target tesselctl -j 2 >/dev/null
tesselctl=$root/build/bench/cli/tesselctl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$tesselctl" "$work" "$runs" <<'PY'
import os, re, shutil, statistics, subprocess, sys, time

tesselctl, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
drive, img = os.path.join(work, "drive"), os.path.join(work, "zone.img")
MiB = 1 << 20

def fresh(size):
    shutil.rmtree(drive, ignore_errors=True)
    subprocess.run([tesselctl, "emu", "create", drive, "--size", str(size), "--private",
                    str(size // 2)], check=True, stdout=subprocess.DEVNULL)

def zone(*args):
    return [tesselctl, "--drive", "emu:" + drive, "zone", *args, "--yes", "--password-stdin"]

def run(cmd, size, prepare, wrap=()):
    prepare(size)
    t = time.perf_counter()
    subprocess.run(list(wrap) + cmd, check=True, input=b"\n", stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

def written(cmd, size, prepare):
    log = os.path.join(work, "trace.txt")
    run(cmd, size, prepare, ["strace", "-f", "-e", "trace=write,pwrite64,writev,pwritev", "-o", log])
    total = 0
    with open(log) as f:
        for line in f:
            m = re.search(r"^\d+\s+(p?writev?|pwrite64|pwritev)\((\d+),.*= (\d+)$", line.strip())
            if m and int(m.group(2)) > 2:
                total += int(m.group(3))
    return total

def no_image(size):
    if os.path.exists(img):
        os.unlink(img)

def mkfs(sizes):
    # One mkfs.fat per zone, in one shell.
    parts = " && ".join(f"rm -f {img}{i} && mkfs.fat -C {img}{i} {s // 1024} >/dev/null"
                        for i, s in enumerate(sizes))
    return ["sh", "-c", parts]

print("%-7s %-8s %-34s %10s %14s" % ("drive", "flow", "tool", "median ms", "bytes written"))
for label, size in [("1 GiB", 1 << 30), ("8 GiB", 8 << 30)]:
    half = size // 2
    cases = [
        ("erase", "tesselctl zone erase", zone("erase"), fresh),
        ("erase", "mkfs.fat (private zone)", mkfs([half]), no_image),
        ("resize", "tesselctl zone resize (both zones)",
         zone("resize", "--private", str(size // 4)), fresh),
        ("resize", "mkfs.fat (both zones)", mkfs([size - size // 4, size // 4]), no_image),
    ]
    for flow, name, cmd, prepare in cases:
        times = [run(cmd, size, prepare) for _ in range(runs)]
        print("%-7s %-8s %-34s %10.1f %14d" % (label, flow, name, statistics.median(times) * 1000,
                                              written(cmd, size, prepare)))
PY
