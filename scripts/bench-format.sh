#!/usr/bin/env bash
# Benchmark (not a test): formats 64 MiB, 4 GiB and 32 GiB images with
# `tesselctl format` (bench preset: Release, no sanitizers) and with mkfs.fat
# on the same sizes, and prints the median wall time of whole-process runs
# and the bytes each writes (summed from strace), side by side.
#
# usage: scripts/bench-format.sh [RUNS]     (default 15 runs per size and tool)
# The images go to a temporary folder (TMPDIR, default /tmp) and are removed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-15}
cd "$root"
for tool in mkfs.fat strace python3; do
  command -v $tool >/dev/null || { echo "bench-format: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
cmake --preset bench >/dev/null
cmake --build --preset bench --target tesselctl -j 2 >/dev/null
tesselctl=$root/build/bench/cli/tesselctl
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$tesselctl" "$work" "$runs" <<'PY'
import os, re, statistics, subprocess, sys, time

tesselctl, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
img = os.path.join(work, "bench.img")
sizes = [("64 MiB", 64 << 20), ("4 GiB", 4 << 30), ("32 GiB", 32 << 30)]

def commands(size):
    return {
        "tesselctl format": [tesselctl, "format", img, "--size", str(size)],
        "mkfs.fat": ["mkfs.fat", "-C", img, str(size // 1024)],
    }

def run(cmd):
    if os.path.exists(img):
        os.unlink(img)
    t = time.perf_counter()
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - t

def written(cmd):
    if os.path.exists(img):
        os.unlink(img)
    log = os.path.join(work, "trace.txt")
    subprocess.run(["strace", "-f", "-e", "trace=write,pwrite64,writev,pwritev", "-o", log] + cmd,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    total = calls = 0
    with open(log) as f:
        for line in f:
            m = re.search(r"^\d+\s+(p?writev?|pwrite64|pwritev)\((\d+),.*= (\d+)$", line.strip())
            if m and int(m.group(2)) > 2:  # file writes, not stdout/stderr
                total += int(m.group(3))
                calls += 1
    return total, calls

print("%-8s %-17s %12s %16s %12s" % ("size", "tool", "median ms", "bytes written", "write calls"))
for label, size in sizes:
    result = {}
    for name, cmd in commands(size).items():
        times = [run(cmd) for _ in range(runs)]
        result[name] = statistics.median(times)
        b, c = written(cmd)
        print("%-8s %-17s %12.1f %16s %12d" % (label, name, result[name] * 1000, format(b, ","), c))
    print("%-8s ratio tesselctl / mkfs.fat time: %.2f" % (label, result["tesselctl format"] / result["mkfs.fat"]))
PY
