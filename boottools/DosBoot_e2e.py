"""DOS Boot from the program's own menu, end to end at the drive's letter,
with the program in German: the DOS folder chosen in the system's folder
browser, FAT 32 chosen, the warning answered, "DOS Boot OK"; the system
files copied by the program through the letter and marked, the program's
file put back. The drive is then read back by the emulator and judged by
fsck.fat and mtools, and the exported disk boots our test IO.SYS in qemu.
The Autorun dialog is shown in German on the way (a screenshot)."""
import os
import re
import subprocess
import time

from tessel_e2e import Session, main

PANEL = dict(cls="#32770", title="Tesselkit")
# One unit: About, Option, Enable Write Protect, a separator, then the
# features' rows; which of those show depends on the drive and the settings,
# so a tool's row is found by the dialog it opens. Tried first: Autorun and
# DOS Boot after Private Zone Login, Disk Partition (family B) and File
# Encryption.
ROWS = "iii-" + "i" * 12
FIRST_FEATURE = 3
AUTORUN_ROW, DOS_BOOT_ROW = 6, 7
GERMAN = 4500
FAT16, FAT32, FOLDER, BROWSE = 1049, 1050, 1051, 1052
MESSAGE_TEXT = 182
SYSTEM_FILES = ("IO.SYS", "MSDOS.SYS", "COMMAND.COM")


def texts(here, language):
    """The string table of a language: {number: text} (2000 + offset + N)."""
    name = {GERMAN: "de"}[language]
    with open(os.path.join(here, "..", "res", "strings", f"{name}.rc"), encoding="utf-8") as f:
        rows = re.findall(r'^\s*(\d+),\s*"(.*)"\s*$', f.read(), re.M)
    table = {int(n): t for n, t in rows}
    return lambda n: table[2000 + language + n]


def open_tool(s, control_id, likeliest):
    rows = [likeliest] + [r for r in range(FIRST_FEATURE, FIRST_FEATURE + 10) if r != likeliest]
    return s.open_tool(control_id, rows, ROWS)[0]


def test():
    here = os.path.dirname(os.path.abspath(__file__))
    text = texts(here, GERMAN)
    with Session("boottools_dosboot") as s:
        s.drive.create("--size", "128M")
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop", "Autorun"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        s.set_setting("SelectedLanguage", GERMAN, "REG_DWORD")
        s.set_setting("AutorunJob", "", "REG_SZ")
        # The DOS files in a folder on the desktop, which the folder browser
        # shows at its top level. The clone's desktop is a folder of its own
        # (the template's is a link shared by every session).
        desktop = os.path.join(s.prefix, "drive_c", "users", "root", "Desktop")
        if os.path.islink(desktop):
            os.unlink(desktop)
        dos = os.path.join(desktop, "dos")
        os.makedirs(dos)
        subprocess.run(["nasm", "-f", "bin", "-o", os.path.join(dos, "IO.SYS"),
                        os.path.join(here, "..", "tests", "dosboot", "TestIoSys.asm")], check=True)
        with open(os.path.join(dos, "MSDOS.SYS"), "wb") as f:
            f.write(b"[Options]\r\nBootGUI=0\r\n")
        with open(os.path.join(dos, "COMMAND.COM"), "wb") as f:
            f.write(bytes(range(256)) * 20)

        g = s.drive.letter() + ":"
        volume = s.volume(g + "\\")
        label, serial = volume["label"], volume["serial"]

        first = s.start_program()
        assert first.wait(60) == 0
        s.wait_window(**PANEL, timeout=60)
        s.wait_until("the welcome window gone", lambda: not any(
            w.cls == "#32770" and w.size == (360, 160) and w.visible for w in s.windows()))

        autorun = open_tool(s, 1044, AUTORUN_ROW)
        assert autorun.control(id=1040).text == text(307), autorun.control(id=1040)
        s.screenshot("autorun-de")
        s.click(autorun.control(id=2))
        s.wait_gone(autorun)

        dlg = open_tool(s, FOLDER, DOS_BOOT_ROW)
        assert dlg.control(id=1053).text == text(310), dlg.control(id=1053)
        assert dlg.control(id=FAT16).checked and not dlg.control(id=FAT32).checked
        s.click(dlg.control(id=1))  # no folder yet: OK does nothing
        time.sleep(0.5)
        still = dlg.refreshed()
        assert still is not None and still.visible and not any(
            c.id == MESSAGE_TEXT for w in s.windows() if w.visible and w.cls == "#32770"
            for c in w.controls()), "OK without a folder did something"

        # The folder browser: the keyboard walks the tree until the status
        # line (the folder under the cursor, set by the dialog) names "dos".
        s.click(dlg.control(id=BROWSE))
        browser = s.wait_window(cls="#32770", title="Browse for Folder", timeout=30)
        status = browser.control(cls="Static", text="")
        s.click(browser.control(cls="SysTreeView32"), offset=(60, 9))  # the top row
        for _ in range(10):
            if status.refreshed().text.lower().endswith("\\desktop\\dos"):
                break
            s.key("Down")
            time.sleep(0.2)
        chosen = status.refreshed().text
        assert chosen.lower().endswith("\\desktop\\dos"), chosen
        s.screenshot("dosboot-browse")
        s.click(browser.control(id=1))
        s.wait_gone(browser)
        s.wait_until("the folder in the edit", lambda: dlg.control(id=FOLDER).text == chosen)
        s.click(dlg.control(id=FAT32))
        s.wait_until("FAT 32 chosen", lambda: dlg.control(id=FAT32).checked)
        s.screenshot("dosboot-dialog")
        s.click(dlg.control(id=1))

        warning = s.dialog_with(MESSAGE_TEXT)
        shown = warning.control(id=MESSAGE_TEXT).text
        assert shown == text(204), shown
        s.screenshot("dosboot-warning")
        s.click(warning.control(id=1))
        s.wait_gone(warning)
        done = s.dialog_with(MESSAGE_TEXT, timeout=60)
        shown = done.control(id=MESSAGE_TEXT).text
        s.screenshot("dosboot-done")
        assert shown == text(209), shown  # "DOS Boot OK"
        s.click(done.control(id=1))
        s.wait_gone(dlg, timeout=30)
        # The drive's root is opened for the user.
        s.wait_window(cls="ExplorerWClass", title=f"({g})", timeout=30)

        # What the drive holds now, as the emulator reads its medium: the
        # system files, read-only, hidden and system, and the program.
        listing = s.drive.emu("ls").stdout.splitlines()
        rows = {line.split()[-1].upper(): line.split()[0] for line in listing}
        assert set(rows) == set(SYSTEM_FILES) | {"TESSEL.EXE"}, listing
        for name in SYSTEM_FILES:
            assert set("RHS") <= set(rows[name]), listing
        for name, source in [(n, os.path.join(dos, n)) for n in SYSTEM_FILES] + [
                ("Tessel.exe", s.program)]:
            back = os.path.join(s.work, "back-" + name)
            s.drive.emu("cp", "drive:" + name, back)
            with open(back, "rb") as a, open(source, "rb") as b:
                assert a.read() == b.read(), f"{name} does not read back as it was"

        # The disk as a whole: fsck.fat and mtools accept the FAT32 volume
        # with its old label and serial, mattrib sees the marks, and qemu
        # boots it into the test IO.SYS.
        image = os.path.join(s.work, "disk.img")
        s.drive.emu("export", "--lun", "0", "--zone", "public", image)
        checkers = os.path.join(here, "..", "tests", "checkers")
        fat = subprocess.run([os.path.join(checkers, "check-fat.sh"), image, "--fat", "32",
                              "--label", label], capture_output=True, text=True)
        assert fat.returncode == 0, fat.stderr
        with open(image, "rb") as f:
            f.seek(63 * 512 + 67)
            assert int.from_bytes(f.read(4), "little") == serial, "the old serial is not kept"
        for name in SYSTEM_FILES:
            attrs = subprocess.run(["mattrib", "-i", f"{image}@@{63 * 512}", "::" + name],
                                   capture_output=True, text=True, check=True).stdout
            assert "SHR" in attrs, attrs
        boot = subprocess.run([os.path.join(checkers, "qemu-boot.sh"), image,
                               "Tessel test IO.SYS: contract kept", "--timeout", "20"],
                              capture_output=True, text=True)
        assert boot.returncode == 0, boot.stdout + boot.stderr


main(test)
