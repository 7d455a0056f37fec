"""The emulated PC speaks the host's language: under a German locale the
first start on the emulated drive preselects German in the language dialog,
as the same start on a real drive does."""
import os

from tessel_e2e import Session, main


def test():
    # Set before the session starts Wine, whose system locale follows it.
    os.environ["LANG"] = os.environ["LC_ALL"] = "de_DE.UTF-8"
    with Session("system_language") as s:
        s.drive.create()
        s.start_program()
        dialog = s.wait_window(cls="#32770", title="", timeout=60)
        combo = dialog.control(cls="ComboBox")
        s.screenshot("language-dialog-de_DE")
        assert combo.text == "German", combo


main(test)
