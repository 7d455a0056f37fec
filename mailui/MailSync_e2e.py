"""Mail synchronisation from the panel's menu, end to end, with the emulated
Outlook registered as Outlook's COM server in the session's prefix and a
small mailbox of known modification days: no account folder on the drive;
"Update all of the data" (every folder and item on the drive, the store
sound, one index record per item); a one-day period (the end picked a day in
the future comes back as today) copying exactly that day's items; a last day
before the first refused, nothing copied; the drive's new item synchronised
back into Outlook through this PC's own account; the same folder under a
name differing only in letter case as another PC's account: first without
its store file (the library's message, then the dialog's), then attached,
and "Mail Synchronize Logout" from the menu detaching it."""
import datetime
import os
import shutil
import subprocess
import time

from tessel_e2e import E2eError, Session, main

HERE = os.path.dirname(os.path.abspath(__file__))
PANEL = dict(cls="#32770", title="Tesselkit")
MESSAGE_TEXT = 182  # our message box's text
SYNC_TO_USB, SYNC_TO_PC = 1110, 1067
COPY_ALL, COPY_PERIOD, COPY_START, COPY_END = 1073, 1078, 1084, 1085
ACCOUNT_LIST = 1070
CALENDAR = 1074
STORE = "~ReriZEZ.pst"


def win_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def ole(day, hours):
    return (day - datetime.date(1899, 12, 30)).days + hours / 24


def shown(day):
    return day.strftime("   %B %d, %Y")


def read_store(path):
    """{folder path: [item subjects]} of a store file of the emulated Outlook."""
    folders, stack = {}, []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split(" ", 4)
            if parts[0] == "F":
                depth = int(parts[1])
                stack[depth:] = [parts[4]]
                folders["/".join(stack[1:])] = []
            elif parts[0] == "I":
                folders["/".join(stack[1:])].append(parts[4])
    return folders


# The month calendar's day grid: the centre of the first cell (Sunday of the
# first week shown) from the control's corner, and a cell's width and height.
CELL = (36, 55, 32, 15)
SELECTED = "#3296FA"  # the selected day's highlight (and the month's band above the grid)


def selected_cell(shot, month):
    """The centre of the selected day's cell, from the control's corner."""
    left, top, right, bottom = month.rect
    text = subprocess.run(["convert", shot, "-crop", f"{right - left}x{bottom - top}+{left}+{top}",
                           "txt:-"], capture_output=True, text=True, check=True).stdout
    points = [tuple(map(int, line.split(":")[0].split(","))) for line in text.splitlines()[1:]
              if SELECTED in line]
    points = [(x, y) for x, y in points if y >= CELL[1] - CELL[3] // 2]
    assert points, "no day selected in the calendar"
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    return (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2


def write_mailbox(s, profile, today):
    """The demo's sample mailbox with three items moved to known days."""
    s.wine(os.path.join(s.build, "postrel", "maildemo.exe"), "--sample-profile", win_path(profile))
    days = {"Welcome": ole(today, 12), "Plan": ole(today, 0.5),
            "Meeting notes": ole(today - datetime.timedelta(days=1), 23.5)}
    with open(profile, encoding="utf-8") as f:
        lines = f.read().splitlines()
    for i, line in enumerate(lines):
        p = line.split(" ", 4)
        if p[0] == "I" and p[4] in days:
            p[2] = repr(days[p[4]])
            lines[i] = " ".join(p)
    with open(profile, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def items(folders):
    return sorted(i for name, subjects in folders.items() if name != "Deleted Items"
                  for i in subjects)


def test():
    out = os.environ.get("TESSEL_TOUR_SHOTS")
    with Session("mail_sync") as s:
        s.drive.create()
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        subprocess.run([os.path.join(HERE, "..", "components", "outlookemu", "register-outlookemu.sh"),
                        "register", os.path.join(s.build, "components", "outlookemu", "OutlookEmu.dll")],
                       env=s.env, check=True, stdout=subprocess.DEVNULL)
        today = datetime.date.today()
        profile = os.path.join(s.work, "profile.emustore")
        write_mailbox(s, profile, today)
        pc = read_store(profile)

        s.install_program()
        letter = s.drive.letter()
        data = os.path.join(s.drive.folder(), "Outlook Data")
        first = s.spawn(f"{letter}:\\Tessel.exe", cwd=s.drive.folder(),
                        env={"TESSEL_OUTLOOK_PROFILE": win_path(profile)})
        assert first.wait(60) == 0
        s.wait_window(**PANEL, timeout=60)
        # A click while the welcome window (360 x 160) is up is lost.
        s.wait_until("the welcome window gone", lambda: not any(
            w.cls == "#32770" and w.size == (360, 160) and w.visible for w in s.windows()),
            timeout=60)

        looked_at = {}  # hwnd: its control ids (each window is read once)

        def dialog_with(control, timeout=30):
            def find():
                for w in s.windows():
                    if w.visible and w.cls == "#32770":
                        if w.hwnd not in looked_at:
                            looked_at[w.hwnd] = {c.id for c in w.controls()}
                        if control in looked_at[w.hwnd]:
                            return w
            return s.wait_until(f"a dialog with control {control}", find, timeout=timeout)

        def answer(shot=None, timeout=60):
            box = dialog_with(MESSAGE_TEXT, timeout)
            text = box.control(id=MESSAGE_TEXT).text
            if shot:
                s.screenshot(shot)
            # Under load a click that comes as the box appears can be lost:
            # click again, as a user would.
            for attempt in range(3):
                try:
                    s.click(box.control(id=1))
                    s.wait_gone(box, timeout=5)
                    return text
                except E2eError:
                    if box.refreshed() is None:
                        return text
            raise E2eError(f"the message {text!r} stays after three clicks on OK")

        def mail_row():
            # The mail row is the last of the tools, above the separator and Help.
            s.click(s.wait_window(**PANEL).control(id=1))
            menu = s.wait_window(cls="fpmMenuClass")
            left, _, right, bottom = menu.rect
            s.move((left + right) // 2, bottom - 2 - 17 - 5 - 17 // 2)
            time.sleep(0.1)
            s.xdotool("click", 1)

        def direction(button):
            mail_row()
            sync = dialog_with(SYNC_TO_USB)
            s.click(sync.control(id=button))
            return sync

        def pick(dlg, edit, days=0, shot="calendar"):
            """Opens the picker from the edit, clicks the day `days` from the
            one it has selected (found on the screen by its highlight) and
            answers OK; returns what the edit then shows."""
            s.click(dlg.control(id=edit))
            month = dialog_with(CALENDAR).control(id=CALENDAR)
            x, y = selected_cell(s.screenshot(shot), month)
            column, row = round((x - CELL[0]) / CELL[2]) + days, round((y - CELL[1]) / CELL[3])
            row, column = row + column // 7, column % 7
            s.click(month, offset=(CELL[0] + column * CELL[2], CELL[1] + row * CELL[3]))
            s.key("Return")
            s.wait_gone(month, timeout=10)
            return dlg.control(id=edit).text

        # No account folder on the drive yet.
        direction(SYNC_TO_PC)
        s.click(dialog_with(ACCOUNT_LIST).control(id=1))
        assert answer() == "No Outlook data exist"

        # Everything, behind the wait popup.
        mail_row()
        sync = dialog_with(SYNC_TO_USB)
        s.screenshot("direction")
        s.click(sync.control(id=SYNC_TO_USB))
        copy = dialog_with(COPY_ALL)
        s.screenshot("copy")
        assert copy.control(id=COPY_START).text == shown(today)
        assert not copy.control(id=COPY_START).enabled
        s.click(copy.control(id=1))
        # The wait popup, 200 pixels above the screen's centre. Its controls
        # cannot be read in time: while the copy runs and the dialog waits
        # out its pause, reading the program's other windows waits too.
        popup = s.wait_until("the wait popup", lambda: next(
            (w for w in s.windows() if w.visible and w.cls == "#32770"
             and abs(w.center[0] - 512) <= 2 and abs(w.center[1] - (384 - 200)) <= 2), None))
        assert answer("copied-all") == "The Outlook data update to USB drive OK"
        assert popup.refreshed() is None, "the wait popup outlived the copy"
        s.wait_gone(sync, timeout=10)
        accounts = os.listdir(data)
        assert len(accounts) == 1, accounts
        own = accounts[0]
        folder = os.path.join(data, own)
        drive = read_store(os.path.join(folder, STORE + ".emustore"))
        assert set(pc) <= set(drive), (pc, drive)
        assert items(drive) == items(pc), (drive, pc)
        index = subprocess.run([s.tesselctl, "mail", "index", os.path.join(folder, "~ReriZEZ.upi")],
                               capture_output=True, text=True, check=True).stdout
        assert f"{len(items(pc))} records" in index, index
        # Our structural checker, and pffinfo where scripts/setup.sh installed
        # it, on the file less the 16 bytes the emulated Outlook stamps at its
        # end to find its store again (a real one writes into the file).
        image = open(os.path.join(folder, STORE), "rb").read()
        assert image[-16:-8] == b"TESSELEM", image[-16:]
        checked = os.path.join(s.work, "checked.pst")
        with open(checked, "wb") as f:
            f.write(image[:-16])
        for tool in (os.environ.get("TESSEL_PST_CHECK"), shutil.which("pffinfo")):
            if tool:
                r = subprocess.run([tool, checked], capture_output=True, text=True)
                assert r.returncode == 0, (tool, r.stdout, r.stderr)

        # One day: the end picked a day after today comes back as today.
        direction(SYNC_TO_USB)
        copy = dialog_with(COPY_ALL)
        s.click(copy.control(id=COPY_PERIOD))
        assert pick(copy, COPY_START) == shown(today)  # today is the one selected
        assert pick(copy, COPY_END, +1) == shown(today)
        s.click(copy.control(id=1))
        assert answer() == "The Outlook data update to USB drive OK"
        drive = read_store(os.path.join(folder, STORE + ".emustore"))
        assert items(drive) == ["Plan", "Welcome"], drive

        # A last day before the first: refused, nothing copied, the dialog stays.
        direction(SYNC_TO_USB)
        copy = dialog_with(COPY_ALL)
        s.click(copy.control(id=COPY_PERIOD))
        yesterday = today - datetime.timedelta(days=1)
        assert pick(copy, COPY_END, -1, "calendar-yesterday") == shown(yesterday)
        before = open(os.path.join(folder, "~ReriZEZ.upi"), "rb").read()
        s.click(copy.control(id=1))
        assert answer("bad-period") == "The date input is not correct"
        assert copy.refreshed() is not None
        s.click(copy.control(id=2))
        s.wait_gone(copy, timeout=10)
        assert open(os.path.join(folder, "~ReriZEZ.upi"), "rb").read() == before

        # A new item on the drive's store, back into Outlook with this PC's account.
        path = os.path.join(folder, STORE + ".emustore")
        with open(path, encoding="utf-8") as f:
            lines = f.read().splitlines()
        inbox = next(i for i, l in enumerate(lines) if l.startswith("F 1 ") and l.endswith(" Inbox"))
        lines.insert(inbox + 1, f"I 43 {ole(today, 8)!r} DRIVE0000000001 Written on the drive")
        welcome = next(i for i, l in enumerate(lines) if l.startswith("I ") and l.endswith(" Welcome"))
        p = lines[welcome].split(" ", 4)
        p[2], p[4] = repr(ole(today, 13)), "Welcome, changed on the drive"
        lines[welcome] = " ".join(p)
        with open(path, "w", encoding="utf-8") as f:
            f.write("\n".join(lines) + "\n")
        direction(SYNC_TO_PC)
        accounts = dialog_with(ACCOUNT_LIST)
        s.screenshot("accounts")
        s.click(accounts.control(id=1))
        assert answer("synced-back") == "The Outlook data update to your PC OK"
        inbox = read_store(profile)["Inbox"]
        assert "Written on the drive" in inbox and "Welcome, changed on the drive" in inbox, inbox
        assert "Welcome" not in inbox, inbox

        # Letter case counts: the same folder renamed is another PC's account.
        other = own.swapcase()
        os.rename(folder, os.path.join(data, other))
        folder = os.path.join(data, other)
        os.rename(os.path.join(folder, STORE), os.path.join(folder, STORE + ".away"))
        direction(SYNC_TO_PC)
        s.click(dialog_with(ACCOUNT_LIST).control(id=1))
        library = s.wait_window(cls="#32770", title="Mail Synchronize", timeout=30)
        assert not any(w.visible and any(c.id == MESSAGE_TEXT for c in w.controls())
                       for w in s.windows() if w.cls == "#32770"), "the dialog's message came first"
        assert any("Unable to load user personal folder file" in c.text for c in library.controls())
        s.click(library.control(id=1))
        assert answer() == "Login to Outlook fail"

        os.rename(os.path.join(folder, STORE + ".away"), os.path.join(folder, STORE))
        direction(SYNC_TO_PC)
        accounts = dialog_with(ACCOUNT_LIST)
        s.click(accounts.control(id=1))
        dialog_with(MESSAGE_TEXT)
        assert not accounts.control(id=1).enabled, "Login still enabled after the login"
        assert answer("logged-in") == "Login to Outlook OK"
        store = f"{letter}:\\Outlook Data\\{other}\\{STORE}"
        assert "error" in s.write_file(store, b"x"), "the attached store's file is not held"

        # The row is now "Mail Synchronize Logout": it detaches the store.
        mail_row()
        s.wait_until("the store detached", lambda: "error" not in s.write_file(store, b"x"))
        s.screenshot("logged-out")
        assert not any(w.visible and any(c.id == SYNC_TO_USB for c in w.controls())
                       for w in s.windows() if w.cls == "#32770"), "the logout row opened a dialog"
        # And "Mail Synchronize" is back.
        sync = direction(SYNC_TO_PC)
        s.click(dialog_with(ACCOUNT_LIST).control(id=2))
        s.wait_gone(sync, timeout=10)
        if out:  # the tour's mail round (scripts/demo.sh)
            os.makedirs(out, exist_ok=True)
            for name in sorted(os.listdir(s.shots)):
                shutil.copy(os.path.join(s.shots, name), out)


main(test)
