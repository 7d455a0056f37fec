"""First start from the drive: the copy started from the drive's letter hands
over to its home copy, which asks for the language; the user picks German
from the list, ticks "Don't show the message next time." and clicks OK, all
with the mouse and keyboard; the choice lands in the settings key, and the
home copy goes on to its panel, docked at the top right."""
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
        panel = s.wait_window(cls="#32770", title="Tesselkit", timeout=30)
        width = panel.rect[2] - panel.rect[0]
        assert panel.rect[:2] == (1024 - width - 1, 0), panel


main(test)
