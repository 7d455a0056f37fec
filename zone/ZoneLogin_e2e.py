"""Login and logout by the panel's menu, end to end: the program started from
a secure drive, "Private Zone Login" chosen from its menu, the login dialog
answered with the drive's (empty) password; the letter then shows the
private zone with "Logout.lnk", a shortcut to the program with "-o"; the
menu offers "Private Zone Logout" instead, which switches the zone back and
clears the key registers."""
import subprocess

from tessel_e2e import E2eError, Session, main

LOGIN_ROW = 3  # About, Options, Write Protect, then the zone's row


def answer_message(s, shot):
    box = s.dialog_with(182, timeout=60)  # the message box: its text control
    texts = [c.text for c in box.controls() if c.text and c.cls != "Button"]
    s.screenshot(shot)
    s.click(box.control(id=1))
    return texts


def open_menu(s, panel):
    # The menu button; a click that lands while the panel is still busy with
    # the previous command is given again.
    for attempt in range(3):
        s.click(panel.control(id=1))
        try:
            s.wait_window(cls="fpmMenuClass", timeout=10)
            break
        except E2eError:
            if attempt == 2:
                raise
    return s.choose_menu_item(LOGIN_ROW, "iii-i")


def test():
    with Session("zone_login") as s:
        s.drive.create("--secure", "--private", "8M", "--size", "64M")
        # A file system in the private zone, written through its keys by an
        # erasure (the empty password stays), so that the letter shows it.
        subprocess.run([s.tesselctl, "--drive", "emu:" + s.drive.dir, "zone", "erase", "--yes",
                        "--password-stdin"], input="\n", text=True, check=True,
                       capture_output=True, timeout=120)
        # A key that exists gets no defaults: the ones the test needs.
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        first = s.start_program()
        panel = s.wait_window(cls="#32770", title="Tesselkit", timeout=90)
        assert first.wait() == 0
        # The welcome window (360 x 160, no title) goes after its 3 s; it is
        # told apart by its size, as an empty title matches every window.
        s.wait_until("the welcome window gone", lambda: not any(
            w.visible and w.cls == "#32770" and w.size == (360, 160) for w in s.windows()),
            timeout=20)
        s.wait_until("the drive found", lambda: panel.refreshed().control(id=158).text.startswith("Usable"))

        open_menu(s, panel)
        login = s.dialog_with(159)
        s.screenshot("login-dialog")
        s.click(login.control(id=1))  # Login, with the empty password
        texts = answer_message(s, "login-message")
        assert "Login to the Private Zone successfully" in texts, texts
        s.wait_gone(login, timeout=30)
        s.wait_until("the zone switched in", lambda: "visible zone private" in s.drive.show())
        letter = s.drive.letter(0)
        s.wait_until("the logout shortcut",
                     lambda: "Logout.lnk" in {e["name"] for e in s.list_dir(letter + ":\\")})
        link = s.read_file(letter + ":\\Logout.lnk")
        # The link's target is the program's home copy; its arguments, the
        # last string of the link (UTF-16), are "-o".
        assert b"\\Tessel\\Tessel.exe\x00" in link, link
        assert "-o".encode("utf-16-le") + b"\x00\x00" in link, link
        s.screenshot("after-login")

        open_menu(s, panel)  # the same row is now "Private Zone Logout"
        texts = answer_message(s, "logout-message")
        assert "Logout from the Private Zone successfully" in texts, texts
        state = s.drive.show()
        assert "visible zone public" in state and "key registers  cleared" in state, state


main(test)
