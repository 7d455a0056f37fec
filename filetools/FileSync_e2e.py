"""Folder sync onto the emulated drive's letter under Wine, with the
program's own plan and copy (sync_check.exe): the newer side wins either
way, a drive-only file comes to the PC, equal files stay "=", a second run
after the copy finds every file "=" (the medium keeps times to 2 seconds),
and a read-only drive file is overwritten."""
import os
import time

from tessel_e2e import Session, main

CHECK = os.environ["TESSEL_SYNC_CHECK"]


def plan(s, pc, drive, copy=False):
    out = s.wine(CHECK, pc, drive, *(["--copy"] if copy else []), timeout=120).stdout
    rows, result = {}, None
    for line in out.splitlines():
        if line.startswith("RESULT "):
            result = line[len("RESULT "):]
        elif "\t" in line:
            p, marker, d = line.split("\t")
            rows[p[len(pc):]] = marker
    return rows, result


def test():
    with Session("file_sync") as s:
        s.drive.create("--size", "32M")
        g = s.drive.letter() + ":\\"
        pc, drive = "C:\\pcsync\\", g + "sync\\"
        for folder in (pc, drive):
            s.wine("cmd", "/c", "mkdir", folder.rstrip("\\"))
        s.write_file(pc + "report.txt", b"from the PC")
        s.write_file(drive + "notes.txt", b"only on the drive")
        rows, _ = plan(s, pc, drive)
        assert rows == {"report.txt": "=>", "notes.txt": "<="}, rows

        rows, result = plan(s, pc, drive, copy=True)
        assert result.startswith("0 Files synchronize OK"), result
        assert s.read_file(pc + "notes.txt") == b"only on the drive"
        # Onto the medium and back: FAT keeps the copy's time to 2 seconds.
        s.drive.unplug()
        s.drive.plug()
        assert s.read_file(drive + "report.txt") == b"from the PC"
        rows, _ = plan(s, pc, drive)
        assert rows == {"report.txt": "=", "notes.txt": "="}, rows

        # A newer PC file goes over a read-only drive file (newer by more
        # than the 2 seconds within which FAT times count as one).
        time.sleep(3)
        s.write_file(pc + "report.txt", b"changed on the PC")
        s.wine("cmd", "/c", "attrib", "+r", drive + "report.txt")
        rows, result = plan(s, pc, drive, copy=True)
        assert rows["report.txt"] == "=>", rows
        assert result.startswith("0 "), result
        assert s.read_file(drive + "report.txt") == b"changed on the PC"

main(test)
