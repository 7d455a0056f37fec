#!/usr/bin/env bash
# Boots a disk image in qemu-system-i386 (software emulation, no display)
# and reads what the PC shows: the BIOS text screen at 0xB8000, dumped every
# few milliseconds through the QMP monitor. Passes when TEXT appears on the
# screen after the BIOS announced the boot from the hard disk.
#
# usage: qemu-boot.sh IMAGE TEXT [--timeout SECONDS] [--screen FILE]
#
#   --timeout  give up after this long (default 20 s); the check also ends
#              as soon as the BIOS says no bootable device is left
#   --screen   write the last screen seen (80x25 text) to FILE
# Exit 0 when the text was seen, 1 when not (the screen is printed), 2 on
# bad usage. qemu is always stopped; the image is opened read-only
# (snapshot), so it is never changed.
set -euo pipefail
usage() { sed -n '7,14p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }
[ $# -ge 2 ] || usage
image=$1 text=$2; shift 2
timeout=20 screen=""
while [ $# -gt 0 ]; do
  case $1 in
    --timeout) timeout=${2:?}; shift ;;
    --screen) screen=${2:?}; shift ;;
    *) usage ;;
  esac
  shift
done
[ -f "$image" ] || { echo "qemu-boot: no image $image" >&2; exit 2; }
command -v qemu-system-i386 >/dev/null || { echo "qemu-boot: qemu-system-i386 is not installed" >&2; exit 2; }

exec python3 - "$image" "$text" "$timeout" "$screen" <<'PY'
import json, os, shutil, signal, socket, subprocess, sys, tempfile, time

image, text, timeout, screen_out = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4]
work = tempfile.mkdtemp(prefix="qemu-boot.")
sock_path = os.path.join(work, "qmp.sock")
dump = os.path.join(work, "screen.bin")
qemu = subprocess.Popen(
    ["qemu-system-i386", "-accel", "tcg", "-m", "32", "-display", "none", "-no-reboot",
     "-serial", "none", "-parallel", "none", "-net", "none",
     "-drive", "file=%s,format=raw,if=ide,index=0,media=disk,snapshot=on" % os.path.abspath(image),
     "-boot", "c", "-qmp", "unix:%s,server=on,wait=off" % sock_path],
    stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
    start_new_session=True)

def screen_text(raw):
    chars = raw[0::2].decode("cp437", errors="replace")
    return [chars[i:i + 80] for i in range(0, len(chars), 80)]

status, rows, why = 1, [], ""
deadline = time.monotonic() + timeout
try:
    qmp = None
    while qmp is None and time.monotonic() < deadline and qemu.poll() is None:
        try:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            s.connect(sock_path)
            qmp = s
        except OSError:
            time.sleep(0.01)
    if qmp is None:
        why = "qemu did not start: " + (qemu.stderr.read().decode(errors="replace") if qemu.poll() is not None else "no monitor")
        raise SystemExit
    qmp.settimeout(max(1.0, timeout))
    reader = qmp.makefile("r")
    def command(name, **args):
        qmp.sendall((json.dumps({"execute": name, "arguments": args}) + "\n").encode())
        while True:
            reply = json.loads(reader.readline())
            if "return" in reply or "error" in reply:
                return reply
    reader.readline()  # greeting
    command("qmp_capabilities")
    why = "timed out after %g s" % timeout
    while time.monotonic() < deadline:
        reply = command("pmemsave", val=0xB8000, size=4000, filename=dump)
        if "error" in reply:
            why = "pmemsave failed: %s" % reply["error"]
            break
        with open(dump, "rb") as f:
            rows = screen_text(f.read())
        flat = "".join(rows)
        start = flat.find("Booting from Hard Disk")
        if start >= 0 and flat.find(text, start) >= 0:
            status = 0
            break
        if "No bootable device" in flat:
            why = "the BIOS found nothing to boot"
            break
        time.sleep(0.01)
except (OSError, ValueError) as e:
    why = why or str(e)
except SystemExit:
    pass
finally:
    if qemu.poll() is None:
        os.killpg(qemu.pid, signal.SIGKILL)
    qemu.wait()
    if screen_out:
        with open(screen_out, "w") as f:
            f.write("\n".join(r.rstrip() for r in rows) + "\n")
    shutil.rmtree(work, ignore_errors=True)

if status == 0:
    print("qemu-boot: %s: the screen shows %r" % (image, text))
else:
    print("qemu-boot: %s: %r not seen (%s); last screen:" % (image, text, why), file=sys.stderr)
    for r in rows:
        if r.strip():
            print("  | " + r.rstrip(), file=sys.stderr)
sys.exit(status)
PY
