"""PC Lock end to end: Tessel.exe under Wine with the emulated drive, driven
through the X server.

1. Drive pulled out while the panel runs: the restarted program locks the
   screen (covering, topmost, "DisableTaskMgr" 1, "LockSN" written); the drive
   with another serial than "LockSN" keeps the lock, the stored one ends it,
   and the panel shows the drive again.
2. The password: the home copy started without the drive locks; the chord
   Ctrl+Alt+P opens the prompt; an empty and a wrong entry keep it open and
   empty; Escape goes back to the lock; the right password ends the program
   with exit code 0, its tray icon gone, no "LockSN", no "DisableTaskMgr".
3. Without RodoVezEvod.dll and with a short period (TESSEL_LOCK_TICKS):
   nothing is blocked, the chord does nothing, the lock expires and the
   panel's poll finds the drive when it is plugged."""
import os
import shutil
import time

from tessel_e2e import Session, main

SERIAL = "E2E-LOCK-SERIAL-000000001"
OTHER = "E2E-SOME-OTHER-DRIVE-0002"
POLICY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Policies\System"
LOCK_SETTINGS = [("DoNotSelLang", b"\x01", "REG_BINARY"), ("PromptEnable", b"\x00", "REG_BINARY"),
                 ("PanelEnable", b"\x01", "REG_BINARY"),
                 ("PCLock", b"\x01", "REG_BINARY"), ("LockTime", b"\x01", "REG_BINARY"),
                 ("LockText", "Lock", "REG_SZ")]


def prepare(s):
    s.drive.create("--serial", SERIAL)
    for name, value, kind in LOCK_SETTINGS:
        s.set_setting(name, value, kind)


def policy(s):
    value = s.reg_query(POLICY).get("DisableTaskMgr")
    return value[1] if value else None


def wait_lock(s, timeout=60):
    lock = s.wait_window(cls="PCLockClass", timeout=timeout)
    s.wait_until("the lock covers the screen", lambda: lock.refreshed().rect == (0, 0, 1024, 768))
    return lock.refreshed()


def home_copy(s, with_hook):
    """The program and (when asked) the key hook in the home folder, as a
    first start leaves them."""
    user = os.environ.get("USER") or "root"
    home = os.path.join(s.prefix, "drive_c", "users", user, "AppData", "Roaming", "Tessel")
    os.makedirs(os.path.join(home, "tmp"), exist_ok=True)
    shutil.copy(s.program, os.path.join(home, "Tessel.exe"))
    for lib in os.environ.get("TESSEL_E2E_LIBS", "").split(os.pathsep):
        # The program imports the mail library: it never starts without it.
        if lib.endswith("Postrel.dll") or (with_hook and lib.endswith("RodoVezEvod.dll")):
            shutil.copy(lib, home)
    return "C:\\users\\" + user + "\\AppData\\Roaming\\Tessel\\Tessel.exe"


def keys(path):
    with open(path) as f:
        return f.read().split()


def drive_back_by_serial():
    with Session("lock_serial") as s:
        prepare(s)
        first = s.start_program()
        assert first.wait() == 0
        s.wait_window(cls="#32770", title="Tesselkit", timeout=60)

        s.drive.unplug()            # pulled out: the panel restarts itself with -r
        lock = wait_lock(s)
        assert lock.topmost and lock.visible and lock.text == "PCLockClassWnd", lock
        assert policy(s) == 1, s.reg_query(POLICY)
        stored = s.settings().get("LockSN")
        assert stored and stored[1].startswith(SERIAL), stored
        shot = s.screenshot("lock-screen")
        assert s.colours(shot) > 1, "nothing drawn on the lock"

        s.set_setting("LockSN", OTHER)   # now it waits for another drive
        s.drive.plug()
        time.sleep(3)
        assert lock.refreshed() and lock.refreshed().visible, "another drive ended the lock"
        assert s.settings()["LockSN"][1].startswith(OTHER)

        s.set_setting("LockSN", SERIAL)
        s.wait_until("the stored serial ends the lock",
                     lambda: not (lock.refreshed() and lock.refreshed().visible), timeout=20)
        assert "LockSN" not in s.settings(), s.settings()
        assert policy(s) is None
        s.wait_window(cls="#32770", title="Tesselkit", timeout=20)   # the panel shows the drive


def password():
    with Session("lock_password") as s:
        prepare(s)
        s.drive.unplug()
        s.set_setting("LockSN", SERIAL)
        # A hook of another process, in before the lock's, sees what gets through.
        seen = os.path.join(s.work, "keys-seen.txt")
        s.spawn(os.environ["TESSEL_KEYSPY"], "Z:" + seen.replace("/", "\\"))
        s.wait_until("the key spy's hook is in", lambda: os.path.exists(seen + ".ready"))
        program = s.spawn(home_copy(s, with_hook=True), "-r")
        lock = wait_lock(s)
        assert policy(s) == 1

        s.key("alt+Tab", "ctrl+Escape", "Super_L", "alt+F4", "alt+shift+Tab", "a")
        s.wait_until("the plain key got through", lambda: "65" in keys(seen))
        got = keys(seen)
        for vk, name in ((0x09, "Tab"), (0x1B, "Esc"), (0x5B, "Windows"), (0x73, "F4")):
            assert str(vk) not in got, f"{name} got through the lock: {got}"
        assert lock.refreshed().visible and lock.refreshed().topmost, lock.refreshed()

        s.key("ctrl+alt+p")
        prompt = s.wait_window(cls="#32770", title="PC Lock", timeout=20)
        assert s.find_window(cls="PCLockClass").text == "PCLockClassWndTmp"
        edit = prompt.control(cls="Edit")
        for entry in ("", "1234"):   # no stored password could be empty: the default stands
            s.type_into(edit, entry)
            s.key("Return")
            time.sleep(1)
            assert prompt.refreshed() and prompt.refreshed().visible, f"{entry!r} unlocked"
            assert prompt.control(cls="Edit").text == ""
        s.screenshot("password-prompt")
        s.key("Escape")
        s.wait_gone(prompt)
        assert lock.refreshed().visible and program.running()

        s.key("ctrl+alt+p")
        prompt = s.wait_window(cls="#32770", title="PC Lock", timeout=20)
        s.type_into(prompt.control(cls="Edit"), "7264")
        s.key("Return")
        assert program.wait(20) == 0
        assert "LockSN" not in s.settings()
        assert policy(s) is None
        assert not any("Tesselkit" in tip for tip, _ in s.tray_icons()), s.tray_icons()


def expiry_without_hook():
    with Session("lock_expiry") as s:
        prepare(s)
        s.drive.unplug()
        program = s.spawn(home_copy(s, with_hook=False), "-r", env={"TESSEL_LOCK_TICKS": "80"})
        lock = wait_lock(s)
        assert policy(s) is None
        s.key("ctrl+alt+p")
        time.sleep(2)
        assert s.find_window(cls="#32770", title="PC Lock") is None
        s.wait_until("the period runs out", lambda: not lock.refreshed().visible, timeout=30)
        assert program.running()
        s.drive.plug()              # the panel polls again and finds it
        s.wait_window(cls="#32770", title="Tesselkit", timeout=20)


def test():
    drive_back_by_serial()
    password()
    expiry_without_hook()


main(test)
