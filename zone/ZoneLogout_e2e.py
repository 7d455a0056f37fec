"""The "-o" start of the logout shortcut, end to end: a zone logged in (by
tesselctl, through the same flows) is logged out by Tessel.exe started with
"-o" from the unit's letter; started from the second unit's letter it is
unit 1 that goes. The success message shows, the key registers are cleared
and the letter shows the public zone's files again."""
import subprocess

from tessel_e2e import Session, main


def zone(s, unit, *args):
    # The empty password of a new secure drive, on standard input.
    subprocess.run([s.tesselctl, "--drive", "emu:" + s.drive.dir, "--lun", str(unit), "zone",
                    *args, "--password-stdin"], input="\n", text=True, check=True,
                   capture_output=True, timeout=120)


def answer_message(s, shot, timeout=60):
    """The program's message box (its text is control 182): texts, then OK.
    Other windows may come up meanwhile (Explorer on the drive's letter)."""
    found = []

    def present():
        for w in s.windows():
            if w.visible and w.cls == "#32770" and any(c.id == 182 for c in w.controls()):
                found.append(w)
                return True
        return False

    s.wait_until("the message box", present, timeout=timeout)
    box = found[0]
    texts = [c.text for c in box.controls() if c.text and c.cls != "Button"]
    s.screenshot(shot)
    s.click(box.control(id=1))
    return texts


def zone_line(s, unit):
    lines = s.drive.show().splitlines()
    for i, line in enumerate(lines):
        if line.split()[:2] == ["unit", str(unit)] and "letter" in line:
            return lines[i + 1]
    raise AssertionError(f"no unit {unit} in the drive's state")


def test():
    with Session("zone_logout") as s:
        s.drive.create("--secure", "--private", "8M", "--luns", "2", "--size", "64M")
        for unit in (0, 1):
            # A fresh file system in the zone (the erasure writes one through
            # the new keys), so that its letter shows files once logged in.
            zone(s, unit, "erase", "--yes")
            zone(s, unit, "login")
            assert "visible zone private" in zone_line(s, unit), zone_line(s, unit)
            program = s.start_program("-o", unit=unit)
            texts = answer_message(s, f"logout-unit{unit}")
            assert "Logout from the Private Zone successfully" in texts, texts
            assert program.wait(60) == 0
            assert "visible zone public" in zone_line(s, unit), zone_line(s, unit)
            assert "key registers  cleared" in s.drive.show(), s.drive.show()


main(test)
