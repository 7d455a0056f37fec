"""First start from the drive: the copy started from the drive's letter hands
over to its home copy, which asks for the language; the user picks German
from the list, ticks "Don't show the message next time." and clicks OK, all
with the mouse and keyboard; the choice lands in the settings key."""
from tessel_e2e import Session, main

GERMAN = 4500


def test():
    with Session("first_start") as s:
        s.drive.create("--secure", "--private", "8M")
        first = s.start_program()

        dialog = s.wait_window(cls="#32770", title="", timeout=60)
        combo = dialog.control(cls="ComboBox")
        assert combo.text == "English", combo
        assert not dialog.topmost and dialog.rect[:2] == (0, 0), dialog

        left, top, right, bottom = combo.rect
        s.click((right - 8, (top + bottom) // 2))        # the list's arrow
        s.wait_window(cls="ComboLBox")
        s.key(*["Down"] * 9, "Return")                   # German, ninth below English
        s.wait_until("German shown in the box",
                     lambda: dialog.control(cls="ComboBox").text == "German")
        s.tick(dialog.control(text="Don't show the message next time."))
        shot = s.screenshot("language-dialog-german")
        assert s.colours(shot, (0, 0, 358, 280)) > 50, "the dialog is not drawn"
        assert s.colours(shot, (400, 300, 600, 400)) == 1, "something else is on the desktop"

        s.click(dialog.control(id=1))                    # the skinned OK button
        s.wait_gone(dialog)

        settings = s.settings()
        assert settings["SelectedLanguage"] == ("REG_DWORD", GERMAN), settings
        assert settings["DoNotSelLang"] == ("REG_BINARY", b"\x01"), settings
        assert first.wait() == 0
        s.wait_until("the home copy has ended",
                     lambda: not [w for w in s.windows() if w.visible and w.cls == "#32770"])


main(test)
