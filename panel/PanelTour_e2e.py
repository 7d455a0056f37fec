"""The program a user sees, step by step, on a two-unit emulated drive: the
start from the drive's letter, the welcome window, the panel docked at the
top right with the zone's real free space, the tray icon and its menu, the
popup menu opened by a real click, About, Options ("Panel on the Top" and the
language), the write-protect toggle, the unit switch, the drive pulled out
(restart with -r, LockSN stored) and plugged back (panel and prompt), and
Eject (restart with -k). Each step leaves a screenshot named after it; with
TESSEL_TOUR_SHOTS set they are copied there too (scripts/demo.sh)."""
import os
import re
import shutil

from tessel_e2e import SCREEN, Session, main

GERMAN = 4500
PANEL = dict(cls="#32770", title="Tesselkit")
# Rows of the menu's top with two units: G:\, H:\, separator, About, Option,
# Enable Write Protect (the features' rows follow below them).
TOP_ROWS = "ii-iii"
UNIT1, ABOUT, OPTION, WRITE_PROTECT = 1, 2, 3, 4


def test():
    out = os.environ.get("TESSEL_TOUR_SHOTS")
    if out:
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
    step = [0]

    with Session("panel_tour") as s:
        def shot(name):
            step[0] += 1
            path = s.screenshot(f"{step[0]:02d}-{name}")
            if out:
                shutil.copy(path, out)
            return path

        def panel():
            return s.wait_window(**PANEL, timeout=30)

        def free_text():
            return panel().control(id=158).text

        def shows_free(word, unit):
            # What a Windows program reads at the unit's letter, in MiB; the
            # letter's file system may be shared with others that write, so
            # a little drift between the two readings is allowed.
            m = re.fullmatch(word + r" (\d+)M", free_text())
            free = s.volume(f"{s.drive.letter(unit)}:\\")["free"] // 1048576
            return m is not None and abs(int(m.group(1)) - free) <= max(2, free // 100)

        def open_menu():
            s.click(panel().control(id=1))
            return s.wait_window(cls="fpmMenuClass")

        def close_menu():
            s.click((SCREEN[0] // 2, SCREEN[1] - 100))
            s.wait_until("the menu closed", lambda: not s.find_window(cls="fpmMenuClass"))

        s.drive.create("--luns", "2", "--private", "8M")
        # A key that exists gets no defaults: the ones the tour needs.
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        serial = re.search(r"serial\s+(\S+)", s.drive.show()).group(1)

        first = s.start_program()
        s.wait_window(cls="Shell_TrayWnd", timeout=60)
        shot("start-from-drive")
        welcome = s.wait_window(cls="#32770", title="", timeout=60)
        assert welcome.size == (360, 160) and welcome.topmost, welcome
        shot("welcome")
        assert first.wait() == 0

        p = panel()
        width = p.rect[2] - p.rect[0]
        assert p.rect[:2] == (SCREEN[0] - width - 1, 0), p
        s.wait_gone(welcome, timeout=10)
        s.wait_until("the unit's free space shown", lambda: shows_free("Usable", 0))
        shot("panel-docked")

        s.click_tray_icon("Tesselkit", button=3)
        tray = s.wait_window(cls="#32768")
        shot("tray-menu")
        s.key("Escape")
        s.wait_gone(tray)

        menu = open_menu()
        assert menu.rect[1] == p.rect[3], (menu, p)
        shot("popup-menu")
        s.choose_menu_item(ABOUT, TOP_ROWS)
        about = s.wait_window(cls="#32770", title="", timeout=15)
        assert about.control(id=1129).text == "0120", about.control(id=1129)
        shot("about")
        s.click(about.control(id=1))
        s.wait_gone(about)

        open_menu()
        s.choose_menu_item(OPTION, TOP_ROWS)
        options = s.wait_window(cls="#32770", title="", timeout=15)
        shot("options")
        assert panel().topmost
        s.tick(options.control(id=170), checked=False)  # "Panel on the Top" off
        combo = options.control(cls="ComboBox")
        left, top, right, bottom = combo.rect
        s.click((right - 8, (top + bottom) // 2))
        s.wait_window(cls="ComboLBox")
        s.key(*["Down"] * 9, "Return")  # German, ninth below English
        s.wait_until("German chosen", lambda: options.control(cls="ComboBox").text == "German")
        shot("options-changed")
        s.click(options.control(id=1))
        s.wait_gone(options)
        s.wait_until("the free-space text in German", lambda: free_text().startswith("Frei "))
        s.wait_until("the panel no longer on top", lambda: not panel().topmost)
        assert s.settings()["SelectedLanguage"] == ("REG_DWORD", GERMAN)
        assert s.settings()["AlwaysOnTop"] == ("REG_BINARY", b"\x00")
        shot("options-applied")

        open_menu()
        s.choose_menu_item(WRITE_PROTECT, TOP_ROWS)
        s.wait_until("unit 0 write-protected", lambda: re.search(
            r"unit 0 .*\n.*write protect public on", s.drive.show()) is not None)
        open_menu()
        shot("write-protect-on")
        close_menu()

        open_menu()
        s.choose_menu_item(UNIT1, TOP_ROWS)
        s.wait_until("unit 1's free space", lambda: shows_free("Frei", 1))
        open_menu()
        shot("unit-switch")
        close_menu()

        pid = panel().pid
        s.drive.unplug()
        s.wait_until("the program restarted without the drive",
                     lambda: (s.find_window(**PANEL, visible=False) or p).pid != pid, timeout=30)
        assert not s.find_window(**PANEL), "the panel shows without the drive"
        lock_sn = s.settings().get("LockSN")
        assert lock_sn and serial in str(lock_sn[1]), (lock_sn, serial)
        shot("unplugged")

        s.drive.plug()
        panel()
        prompt = s.wait_window(cls="#32770", title="", timeout=15)
        assert prompt.size == (360, 300), prompt
        shot("plugged-prompt")
        s.wait_gone(prompt, timeout=15)

        pid = panel().pid
        s.click(panel().control(id=4))  # Eject
        s.wait_until("the program restarted after the eject",
                     lambda: (s.find_window(**PANEL, visible=False) or p).pid != pid, timeout=60)
        s.wait_until("the drive ejected", lambda: not os.path.isdir(s.drive.folder(0)), timeout=30)
        # The restarted copy waits hidden for the drive and shows the prompt.
        prompt = s.wait_window(cls="#32770", title="", timeout=30)
        assert prompt.size == (360, 300) and not s.find_window(**PANEL), prompt
        shot("ejected-prompt")


main(test)
