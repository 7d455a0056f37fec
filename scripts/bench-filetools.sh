#!/usr/bin/env bash
# Benchmark (not a test) of the file tools against peers on the same data,
# whole-process runs side by side (median wall time of RUNS runs):
#   - encrypting and decrypting 256 MiB of random and of text data:
#     `tesselctl encrypt/decrypt` against `7zz a -tzip -mem=AES256` and
#     `7zz x` (AES-256, deflate, each at its default level);
#   - listing 10,000 and 100,000 files of a PC tree against an equal drive
#     tree: `tesselctl sync --dry-run` against `rsync -an`.
#
# usage: scripts/bench-filetools.sh [RUNS]      (default 5)
# Uses the bench preset (Release, no sanitizers); data in TMPDIR (default /tmp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
for tool in 7zz rsync python3; do
  command -v $tool >/dev/null || { echo "bench-filetools: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done
cd "$root"
cmake --preset bench -DTESSEL_WERROR=OFF >/dev/null
cmake --build --preset bench --target tesselctl -j 4 >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$root/build/bench/cli/tesselctl" "$work" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time

ctl, work, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
PW = "bench password 1"

def timed(cmd, before=None, stdin=None):
    samples = []
    for _ in range(runs + 1):  # the first run warms the caches and is not counted
        if before:
            before()
        t = time.perf_counter()
        subprocess.run(cmd, check=True, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        samples.append(time.perf_counter() - t)
    return statistics.median(samples[1:])

def row(what, ours, peer, peer_name, size=None):
    rate = lambda s: f" ({size / s / 1e6:6.1f} MB/s)" if size else ""
    print(f"{what:34} tesselctl {ours:7.3f} s{rate(ours)}   {peer_name} {peer:7.3f} s{rate(peer)}   ratio {ours / peer:5.2f}")

size = 256 << 20
data = {"random": os.urandom(size)}
line = b"".join(b"%08d the quick brown fox jumps over the lazy dog, %d times\n" % (i, i % 97) for i in range(200000))
data["text"] = (line * (size // len(line) + 1))[:size]
for kind, blob in data.items():
    folder = os.path.join(work, kind)
    os.makedirs(folder)
    src = os.path.join(folder, "data.bin")
    with open(src, "wb") as f:
        f.write(blob)
    ours_c, peer_c = src + ".~sk", os.path.join(folder, "peer.zip")
    def clean():
        for p in (ours_c, peer_c, ours_c + ".~tmp"):
            if os.path.exists(p):
                os.unlink(p)
    enc = timed([ctl, "encrypt", src, "--password-stdin"], clean, (PW + "\n").encode())
    enc7 = timed(["7zz", "a", "-tzip", "-mem=AES256", "-p" + PW, peer_c, src], clean)
    row(f"encrypt 256 MiB {kind}", enc, enc7, "7zz", size)
    subprocess.run([ctl, "encrypt", src, "--password-stdin"], check=True, input=(PW + "\n").encode(), stdout=subprocess.DEVNULL)
    subprocess.run(["7zz", "a", "-tzip", "-mem=AES256", "-p" + PW, peer_c, src], check=True, stdout=subprocess.DEVNULL)
    keep = ours_c + ".keep"
    shutil.copy(ours_c, keep)
    out7 = os.path.join(folder, "out7")
    def restore():
        shutil.copy(keep, ours_c)
        if os.path.exists(src):
            os.unlink(src)
        shutil.rmtree(out7, ignore_errors=True)
    dec = timed([ctl, "decrypt", ours_c, "--password-stdin"], restore, (PW + "\n").encode())
    dec7 = timed(["7zz", "x", "-y", "-p" + PW, "-o" + out7, peer_c], restore)
    row(f"decrypt 256 MiB {kind}", dec, dec7, "7zz", size)
    shutil.rmtree(folder)

for count, folders in ((10000, 500), (100000, 2000)):
    pc, usb = os.path.join(work, f"pc{count}"), os.path.join(work, f"usb{count}")
    for f in range(folders):
        d = os.path.join(pc, f"folder{f:04d}")
        os.makedirs(d)
        for i in range(count // folders):
            with open(os.path.join(d, f"file{i:03d}.txt"), "w") as fh:
                fh.write("x")
    subprocess.run(["cp", "-a", pc, usb], check=True)  # equal times: every file "="
    ours = timed([ctl, "sync", pc, usb, "--dry-run"])
    peer = timed(["rsync", "-an", pc + "/", usb + "/"])
    row(f"list {count} files", ours, peer, "rsync -an")
PY
