"""The panel's place, measured on two screen sizes: docked at x = screen
width - panel width - 1, y = 0."""
from tessel_e2e import Session, main


def test():
    for screen in ((1024, 768), (1280, 1024)):
        with Session(f"panel_position_{screen[0]}", screen=screen) as s:
            s.drive.create()
            for name in ("DoNotSelLang", "PanelEnable"):
                s.set_setting(name, b"\x01", "REG_BINARY")
            s.start_program()
            panel = s.wait_window(cls="#32770", title="Tesselkit", timeout=60)
            left, top, right, _ = panel.rect
            assert (left, top) == (screen[0] - (right - left) - 1, 0), (screen, panel)
            s.screenshot(f"panel-{screen[0]}x{screen[1]}")


main(test)
