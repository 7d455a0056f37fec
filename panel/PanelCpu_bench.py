"""CPU time of the running panel per minute of wall time, under Wine on the
emulated drive: while it shows the drive (drive poll every second, usage
refresh every five) and while it waits for it (drive unplugged, LockTime 0:
the poll alone). Counts the program's process and the session's wineserver,
from /proc (user + system time).

    panel/PanelCpu_bench.py [SECONDS]     (run by scripts/bench-panel.sh)
"""
import os
import sys
import time

from tessel_e2e import Session

TICK = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK  # utime, stime


def processes(prefix, needle):
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            cmd = open(f"/proc/{pid}/cmdline", "rb").read().replace(b"\0", b" ").decode()
            env = open(f"/proc/{pid}/environ", "rb").read().split(b"\0")
        except OSError:
            continue
        if needle in cmd and f"WINEPREFIX={prefix}".encode() in env:
            found.append(int(pid))
    return found


def measure(s, seconds, label):
    program = processes(s.prefix, "Tessel.exe")
    server = processes(s.prefix, "wineserver")
    pids = program + server
    before = {p: cpu_seconds(p) for p in pids}
    start = time.time()
    time.sleep(seconds)
    wall = time.time() - start
    used = {p: cpu_seconds(p) - before[p] for p in pids}
    per_minute = lambda ps: sum(used[p] for p in ps) * 60 / wall
    prog, serv = per_minute(program), per_minute(server)
    print(f"{label:28s} program {prog * 1000:7.0f} ms/min ({prog / 60 * 100:.2f} % of a core), "
          f"wineserver {serv * 1000:7.0f} ms/min, together {(prog + serv) / 60 * 100:.2f} %",
          flush=True)


def bench(seconds):
    with Session("panel_cpu_bench") as s:
        s.drive.create("--private", "8M")
        for name in ("DoNotSelLang", "PanelEnable"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        s.start_program()
        s.wait_window(cls="#32770", title="Tesselkit", timeout=60)
        time.sleep(5)  # the welcome window has gone, the timers run
        measure(s, seconds, "showing the drive")
        s.drive.unplug()  # the panel restarts itself (-r) and waits hidden
        s.wait_until("the restarted panel waits", lambda: len(processes(s.prefix, "Tessel.exe")) == 1
                     and not s.find_window(cls="#32770", title="Tesselkit"), timeout=60)
        time.sleep(5)
        measure(s, seconds, "waiting for the drive")


if __name__ == "__main__":
    bench(float(sys.argv[1]) if len(sys.argv) > 1 else 60)
