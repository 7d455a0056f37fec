"""The autorun job from the program's own menu, end to end: the Autorun
dialog in its three modes (a web address typed without "http://", files
chosen in the system's open-file dialog, the drive's autorun.inf), what OK
stores in the settings key, "Autorun Test", and the drive plugged back in
with Autorun on, which runs the stored job. What gets started is observed:
launch_recorder.exe stands for the drive's setup program, for the program
registered for a document type and for the browser, and logs each start
with its command line, folder and time. The classes are registered in the
session's own prefix. The DOS boot dialog is shown on the way (a
screenshot)."""
import os
import re
import shutil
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
AUTORUN_DIALOG = 1044  # its "Execution Autorun.inf" radio button
DOS_BOOT_DIALOG = 1051  # its folder edit
INF, FILES, WWW, EDIT, SELECT, TEST = 1044, 1040, 1041, 1042, 1043, 1045
RECORDER = "C:\\launch_recorder.exe"
LOG = "C:\\launched.txt"


def open_tool(s, control_id, likeliest):
    rows = [likeliest] + [r for r in range(FIRST_FEATURE, FIRST_FEATURE + 10) if r != likeliest]
    return s.open_tool(control_id, rows, ROWS)[0]


def launches(s):
    """[(unix ms, command line, folder)] logged by launch_recorder.exe."""
    data = s.read_file(LOG) or b""
    rows = []
    for line in data.decode("latin-1").splitlines():
        when, command, folder = line.split("\t")
        rows.append((int(when), command, folder))
    return rows


def wait_launches(s, count, timeout=20):
    """The launches once there are at least `count`."""
    rows = []

    def enough():
        rows[:] = launches(s)
        return len(rows) >= count

    s.wait_until(f"{count} started programs", enough, timeout=timeout)
    return rows


def stored_job(s):
    """AutorunJob exactly as stored (`reg query` drops trailing spaces)."""
    s.wine("reg", "export", s.SETTINGS_KEY, "C:\\settings.reg", "/y")
    with open(os.path.join(s.prefix, "drive_c", "settings.reg"), encoding="utf-16") as f:
        for line in f.read().splitlines():
            if line.startswith('"AutorunJob"="'):
                return re.sub(r"\\(.)", r"\1", line[len('"AutorunJob"="'):-1])
    return None


def radio_of(dlg):
    checked = [c.id for c in dlg.controls() if c.id in (INF, FILES, WWW) and c.checked]
    assert len(checked) == 1, checked
    return checked[0]


def test():
    recorder = os.environ["TESSEL_LAUNCH_RECORDER"]
    with Session("boottools_autorun") as s:
        s.drive.create()
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop", "Autorun"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        s.set_setting("AutorunJob", "", "REG_SZ")
        # A document type of our own, and web addresses, open through
        # launch_recorder.exe; the web class takes the browser's class rule.
        shutil.copy(recorder, os.path.join(s.prefix, "drive_c", "launch_recorder.exe"))
        for key, value in (
                (r"HKCR\.tkd", "TesselDocument"),
                (r"HKCR\TesselDocument\shell\open\command", f'"{RECORDER}" "%1"'),
                (r"HKCR\.html", "FireFoxHTML"),
                (r"HKCR\FireFoxHTML\shell\open\command", f'"{RECORDER}" -osint -url "%1"')):
            s.wine("reg", "add", key, "/ve", "/d", value, "/f")
        view = s.drive.folder(0)
        shutil.copy(recorder, os.path.join(view, "setup.exe"))
        for name in ("doc.tkd", "gone.tkd"):
            with open(os.path.join(view, name), "wb") as f:
                f.write(b"a document\r\n")
        with open(os.path.join(view, "autorun.inf"), "wb") as f:
            f.write(b"[autorun]\r\nopen=setup.exe\r\nicon=setup.exe,0\r\n")
        g = s.drive.letter() + ":"

        first = s.start_program()
        assert first.wait(60) == 0
        s.wait_window(**PANEL, timeout=60)
        s.wait_until("the welcome window gone", lambda: not any(
            w.cls == "#32770" and w.size == (360, 160) and w.visible for w in s.windows()))

        # An empty job is a list of files: the edit is read-only, typing
        # changes nothing. "Execution WWW" gives "http://"; the address is
        # typed without it, OK puts it in front.
        dlg = open_tool(s, AUTORUN_DIALOG, AUTORUN_ROW)
        assert radio_of(dlg) == FILES and dlg.control(id=EDIT).text == "", dlg.controls()
        s.type_into(dlg.control(id=EDIT), "typed")
        time.sleep(0.5)  # time for the keys to arrive, had the edit taken them
        assert dlg.control(id=EDIT).text == "", "the edit of the files mode takes typing"
        s.click(dlg.control(id=WWW))
        s.wait_until("http:// in the edit", lambda: dlg.control(id=EDIT).text == "http://")
        s.type_into(dlg.control(id=EDIT), "WWW.Example.COM/Tessel")
        s.screenshot("autorun-www")
        s.click(dlg.control(id=1))
        s.wait_gone(dlg)
        assert stored_job(s) == "http://WWW.Example.COM/Tessel", stored_job(s)

        # The stored job comes back in its mode; "Autorun Test" opens it in
        # lower case through the browser's class, 2 s after the click.
        dlg = open_tool(s, AUTORUN_DIALOG, AUTORUN_ROW)
        assert radio_of(dlg) == WWW, dlg.controls()
        assert dlg.control(id=EDIT).text == "http://WWW.Example.COM/Tessel"
        clicked = time.time() * 1000
        s.click(dlg.control(id=TEST))
        (when, command, _), = wait_launches(s, 1)
        assert command == f'"{RECORDER}" -osint -url "http://www.example.com/tessel"', command
        assert when - clicked >= 1900, when - clicked

        # "Execution Files" empties the edit; files are chosen in the
        # open-file dialog, which starts at the drive's root.
        s.click(dlg.control(id=FILES))
        s.wait_until("the edit emptied", lambda: dlg.control(id=EDIT).text == "")
        s.click(dlg.control(id=SELECT))
        s.wait_window(cls="#32770", title="Open", timeout=30)
        s.key("ctrl+a")
        s.xdotool("type", "--delay", "30", '"doc.tkd" "setup.exe" "gone.tkd"')
        s.screenshot("autorun-select-files")
        s.key("Return")
        chosen = f'"{g}\\doc.tkd" "{g}\\setup.exe" "{g}\\gone.tkd" '
        s.wait_until("the chosen files in the edit",
                     lambda: dlg.control(id=EDIT).text.lower() == chosen.lower())
        s.screenshot("autorun-files")
        s.click(dlg.control(id=1))
        s.wait_gone(dlg)
        job = stored_job(s)
        assert job.lower() == chosen.lower(), job

        # A listed file that is gone is skipped; the document opens through
        # its class, the program directly, each after its own 2 s.
        os.remove(os.path.join(view, "gone.tkd"))
        dlg = open_tool(s, AUTORUN_DIALOG, AUTORUN_ROW)
        assert radio_of(dlg) == FILES and dlg.control(id=EDIT).text == job
        s.click(dlg.control(id=TEST))
        wait_launches(s, 3)

        # "Execution Autorun.inf": the job is the drive's autorun.inf. The
        # click is handled once the test run is over, so by then every start
        # of that run is logged.
        s.click(dlg.control(id=INF))
        s.wait_until("Autorun.inf in the edit", lambda: dlg.control(id=EDIT).text == "Autorun.inf")
        rows = launches(s)
        assert [r[1] for r in rows[1:]] == [f'"{RECORDER}" "{g.lower()}\\doc.tkd"',
                                            f'"{g.lower()}\\setup.exe"'], rows
        assert rows[2][0] - rows[1][0] >= 1900, rows
        # They start in the program's own folder, as the web address did: the
        # open-file dialog left the process's current folder off the drive.
        home = rows[0][2]
        assert home.lower().endswith("\\tessel") and rows[1][2] == rows[2][2] == home, rows
        s.screenshot("autorun-inf")
        # Its test: the drive's "open=setup.exe" starts G:\setup.exe in G:\,
        # 2 s after the click.
        clicked = time.time() * 1000
        s.click(dlg.control(id=TEST))
        when, command, folder = wait_launches(s, 4)[3]
        assert (command, folder) == (f"{g}\\setup.exe", f"{g}\\"), (command, folder)
        assert when - clicked >= 1900, when - clicked
        s.click(dlg.control(id=1))
        s.wait_gone(dlg)
        assert stored_job(s) == "Autorun.inf", stored_job(s)

        # The DOS boot dialog beside it, for the screenshots in English.
        dos = open_tool(s, DOS_BOOT_DIALOG, DOS_BOOT_ROW)
        s.screenshot("dosboot-en")
        s.click(dos.control(id=2))
        s.wait_gone(dos)

        # The drive pulled out and plugged back in: the job runs, and the
        # autorun.inf's command starts from the drive's root.
        panel = s.wait_window(**PANEL)
        s.drive.unplug()
        s.wait_until("the program restarted without the drive", lambda: (
            s.find_window(**PANEL, visible=False) or panel).pid != panel.pid, timeout=30)
        s.drive.plug()
        rows = wait_launches(s, 5, timeout=30)
        assert rows[4][1:] == (f"{g}\\setup.exe", f"{g}\\"), rows[4]

main(test)
