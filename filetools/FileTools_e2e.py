"""The file tools from the program's own menu on an emulated drive: File
Synchronize with the stored folder pair (the drive folder relative to the
root, filled with the drive's letter), its list and copy ending with "Files
synchronize OK"; File Encryption of a file on the drive, chosen in the
system's open-file dialog, into its ".~sk" container."""
import time

from tessel_e2e import Session, main

PANEL = dict(cls="#32770", title="Tesselkit")
# One unit: About, Option, Enable Write Protect, a separator, then the
# features' rows (panel/PanelCommands_win.cpp) without a separator between
# them; which of those show depends on the features that are there, so a
# tool's row is found by the dialog it opens.
ROWS = "iii-" + "i" * 12
FIRST_FEATURE = 3


def open_tool(s, control_id):
    return s.open_tool(control_id, range(FIRST_FEATURE, FIRST_FEATURE + 10), ROWS)[0]


def test():
    with Session("file_tools") as s:
        s.drive.create()
        for name in ("DoNotSelLang", "PanelEnable", "PromptEnable", "AlwaysOnTop"):
            s.set_setting(name, b"\x01", "REG_BINARY")
        s.set_setting("HostSyncPath", "C:\\pcsync\\", "REG_SZ")
        s.set_setting("USBSyncPath", "sync\\", "REG_SZ")
        g = s.drive.letter() + ":\\"
        for folder in ("C:\\pcsync", g + "sync"):
            s.wine("cmd", "/c", "mkdir", folder)
        s.write_file("C:\\pcsync\\from-pc.txt", b"written on the PC")
        s.write_file(g + "sync\\from-drive.txt", b"written on the drive")
        s.write_file(g + "secret.txt", b"to be encrypted")

        first = s.start_program()
        assert first.wait(60) == 0
        panel = s.wait_window(**PANEL, timeout=60)
        # The welcome window (360 x 160) goes by itself.
        s.wait_until("the welcome window gone", lambda: not any(
            w.cls == "#32770" and w.size == (360, 160) and w.visible for w in s.windows()))

        settings = open_tool(s, 1058)
        assert settings.control(id=1058).text == "C:\\pcsync\\", settings.control(id=1058)
        assert settings.control(id=1059).text == g + "sync\\", settings.control(id=1059)
        s.screenshot("sync-settings")
        s.click(settings.control(id=1))
        status = s.wait_window(cls="#32770", title="", timeout=15)
        s.wait_until("the list", lambda: status.control(id=1066) is not None)
        s.screenshot("sync-status")
        s.click(status.control(id=1))
        texts = s.answer_message_box(timeout=30)
        assert "Files synchronize OK" in texts, texts
        assert s.read_file("C:\\pcsync\\from-drive.txt") == b"written on the drive"
        assert s.read_file(g + "sync\\from-pc.txt") == b"written on the PC"

        time.sleep(1)
        enc = open_tool(s, 195)
        s.type_into(enc.control(id=195), "pw123")
        s.screenshot("file-encryption")
        s.click(enc.control(id=1))
        hint = s.wait_window(cls="#32770", title="", timeout=15)
        s.wait_until("the hint box", lambda: hint.control(id=1115) is not None)
        s.type_into(hint.control(id=1115), "the usual")
        s.click(hint.control(id=1))
        chooser = s.wait_window(cls="#32770", title="Open", timeout=30)
        s.screenshot("open-file")
        s.key("ctrl+a")
        s.xdotool("type", "--delay", "30", g + "secret.txt")
        s.key("Return")
        texts = s.answer_message_box(timeout=30)
        assert "Encryption completely" in texts, texts
        names = {e["name"] for e in s.list_dir(g)}
        assert "secret.txt.~sk" in names and "secret.txt" not in names, names


main(test)
