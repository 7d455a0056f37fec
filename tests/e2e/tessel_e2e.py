"""End-to-end driver for Tessel.exe under Wine on an emulated drive.

A test reads as the user's steps:

    from tessel_e2e import Session
    with Session("language") as s:
        s.drive.create("--secure", "--private", "8M")
        s.start_program()
        dlg = s.wait_window(title="Language")
        s.click(dlg.control(id=1))
        ...

Every session has its own Xvfb display, its own Wine prefix (a cheap clone
of one template prefix with a virtual desktop), its own wineserver and its
own emulated drive, so sessions run in parallel and leave nothing behind in
other tests. Input goes through the X server with xdotool, so it takes
Wine's own input path. Windows are read with winprobe.exe, a small Windows
program run inside the session's prefix. See README.md for the whole API.
"""

import fcntl
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

SCREEN = (1024, 768)


class E2eError(AssertionError):
    pass


def _env(name, default=None):
    value = os.environ.get(name, default)
    if value is None:
        raise E2eError(f"{name} is not set (run the test through ctest)")
    return value


def _run(cmd, env=None, check=True, timeout=120, cwd=None):
    # Output goes through files, not pipes: a Wine command may leave the
    # desktop process behind, which would hold a pipe open for ever.
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        p = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=out, stderr=err,
                             stdin=subprocess.DEVNULL)
        try:
            code = p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
            raise E2eError(f"{' '.join(map(str, cmd))} did not end within {timeout} s")
        out.seek(0)
        err.seek(0)
        r = subprocess.CompletedProcess(cmd, code, out.read().decode("utf-8", "replace"),
                                        err.read().decode("utf-8", "replace"))
    if check and r.returncode != 0:
        raise E2eError(f"{' '.join(map(str, cmd))} failed ({r.returncode}): {r.stderr.strip()}")
    return r


def wine_environment(base, prefix, display=None):
    env = dict(os.environ)
    env.update(HOME=os.path.join(base, "home"), WINEPREFIX=prefix, WINEDEBUG="-all",
               WINEARCH="win64",
               WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
    if display:
        env["DISPLAY"] = display
    # The zone's size and free space at an emulated drive's letter.
    preload = os.environ.get("TESSEL_E2E_PRELOAD", "")
    if preload and os.path.exists(preload):
        env["LD_PRELOAD"] = preload
    os.makedirs(env["HOME"], exist_ok=True)
    return env


# Files of a prefix that Wine rewrites in place: a clone gets copies of them,
# everything else is hard-linked to the template (Wine replaces the registry
# files through a rename, and nothing in drive_c that a test writes exists in
# the template).
_COPIED = ("system.reg", "user.reg", "userdef.reg", ".update-timestamp")


def _wine_fonts(prefix):
    """The fonts of Debian's fonts-wine (Marlett for the caption glyphs,
    Tahoma, ...) in the prefix's Fonts folder: this Wine does not find them
    in its own data folder, and the caption buttons would show "0 1 r"."""
    fonts = os.path.join(prefix, "drive_c", "windows", "Fonts")
    os.makedirs(fonts, exist_ok=True)
    source = "/usr/share/wine/fonts"
    for name in os.listdir(source) if os.path.isdir(source) else []:
        if name.endswith(".ttf") and not os.path.exists(os.path.join(fonts, name)):
            shutil.copy(os.path.join(source, name), fonts)


def make_template(base):
    """Creates the template prefix under `base` once (a lock keeps parallel
    sessions from making it twice). Virtual desktop of the screen's size,
    so the notification area works and window coordinates are screen
    coordinates."""
    os.makedirs(base, exist_ok=True)
    prefix = os.path.join(base, "prefix")
    ready = os.path.join(base, "ready")
    with open(os.path.join(base, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(ready):
            _wine_fonts(prefix)  # templates made before the fonts were copied
            return prefix
        shutil.rmtree(prefix, ignore_errors=True)
        env = wine_environment(base, prefix)
        env.pop("DISPLAY", None)
        _run(["wineboot", "-i"], env=env, check=False, timeout=300)
        for key, name, value in (
                (r"HKCU\Software\Wine\X11 Driver", "Managed", "N"),
                (r"HKCU\Software\Wine\Explorer", "Desktop", "Default"),
                (r"HKCU\Software\Wine\Explorer\Desktops", "Default",
                 f"{SCREEN[0]}x{SCREEN[1]}")):
            _run(["wine", "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", value, "/f"],
                 env=env)
        _run(["wineserver", "-w"], env=env, timeout=120)
        _wine_fonts(prefix)
        open(ready, "w").close()
    return prefix


def clone_prefix(template, target):
    shutil.rmtree(target, ignore_errors=True)
    _run(["cp", "-al", template, target])
    for name in _COPIED:
        path = os.path.join(target, name)
        if os.path.exists(path):
            data = open(path, "rb").read()
            os.unlink(path)
            with open(path, "wb") as f:
                f.write(data)


class Window:
    """A window as winprobe saw it: hwnd, pid, cls, text, rect (left, top,
    right, bottom), visible, enabled, topmost, id (controls), checked
    (buttons)."""

    def __init__(self, session, info):
        self._s = session
        self.info = info
        self.hwnd = info["hwnd"]
        self.pid = info.get("pid")
        self.cls = info["class"]
        self.text = info["text"]
        self.rect = tuple(info["rect"])
        self.visible = info["visible"]
        self.enabled = info["enabled"]
        self.topmost = info["topmost"]
        self.id = info.get("id")
        self.checked = info.get("checked")

    @property
    def center(self):
        left, top, right, bottom = self.rect
        return (left + right) // 2, (top + bottom) // 2

    @property
    def size(self):
        return self.rect[2] - self.rect[0], self.rect[3] - self.rect[1]

    def controls(self):
        return [Window(self._s, c) for c in self._s.probe("children", str(self.hwnd))]

    def control(self, id=None, cls=None, text=None):
        """The first descendant with the given id, class and/or text."""
        for c in self.controls():
            if ((id is None or c.id == id) and (cls is None or c.cls == cls)
                    and (text is None or c.text == text)):
                return c
        raise E2eError(f"no control id={id} cls={cls} text={text!r} in {self}")

    def refreshed(self):
        for w in self._s.windows():
            if w.hwnd == self.hwnd:
                return w
        for w in self._s.probe("children", str(self.info.get("parent", 0))) or []:
            if w["hwnd"] == self.hwnd:
                return Window(self._s, w)
        return None

    def __repr__(self):
        return (f"<{self.cls} {self.text!r} {self.rect}"
                f"{' visible' if self.visible else ''}{' topmost' if self.topmost else ''}>")


class Drive:
    """The session's emulated drive, through tesselctl (native)."""

    def __init__(self, session, path):
        self._s = session
        self.dir = path

    def ctl(self, *args, check=True):
        return _run([self._s.tesselctl, *args], check=check)

    def emu(self, verb, *args, check=True):
        return self.ctl("emu", verb, self.dir, *args, check=check)

    def create(self, *options):
        """tesselctl emu create DIR OPTIONS..., then the letters are mapped
        into the session's prefix."""
        shutil.rmtree(self.dir, ignore_errors=True)
        self.emu("create", *options)
        self.map()
        self._s.restart_server()  # drive types are read when the server starts

    def map(self):
        self.emu("wine-map", self._s.prefix, "--no-registry")
        state = self.emu("show").stdout
        for line in state.splitlines():
            parts = line.split()
            if len(parts) > 3 and parts[0] in ("unit", "cd") and parts[2] == "letter":
                letter = parts[3].rstrip(",:").lower()
                if letter != "-":
                    self._s.reg_add(r"HKLM\Software\Wine\Drives", f"{letter}:",
                                    "cdrom" if parts[0] == "cd" else "floppy")

    def plug(self):
        self.emu("plug")

    def unplug(self):
        self.emu("unplug")

    def zone(self, name, unit=0):
        """Shows the "public" or "private" zone, as the program's login and
        logout switch it (the letter then shows that zone's files)."""
        self.emu("zone", "--lun", str(unit), name)

    def fault(self, *rule):
        self.emu("fault", *rule)

    def show(self):
        return self.emu("show").stdout

    def letter(self, unit=0):
        for line in self.show().splitlines():
            parts = line.split()
            if len(parts) > 3 and parts[:3] == ["unit", str(unit), "letter"]:
                return parts[3].rstrip(",:")
        raise E2eError(f"the drive has no unit {unit}")

    def folder(self, unit=0):
        """The host folder the letter shows (what Wine reads and writes)."""
        return os.path.join(self.dir, "cd" if unit == "cd" else f"lun{unit}", "view")


class Process:
    def __init__(self, popen, log):
        self.popen = popen
        self.log = log

    def wait(self, timeout=60):
        """The exit code; fails when the process is still running after `timeout`."""
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise E2eError(f"process {self.popen.args} still runs after {timeout} s")

    def running(self):
        return self.popen.poll() is None


class Session:
    def __init__(self, name, drive=True, screen=SCREEN):
        self.name = name
        self.screen = screen
        self.build = _env("TESSEL_E2E_BUILD")
        self.tesselctl = _env("TESSEL_CTL")
        self.probe_exe = _env("TESSEL_E2E_PROBE")
        self.program = _env("TESSEL_E2E_EXE", "")
        self.work = os.path.join(self.build, "e2e", name)
        self.shots = os.path.join(self.work, "screenshots")
        self._procs = []
        self.env = None
        self._xvfb = None
        self._server = None
        self.drive = Drive(self, os.path.join(self.work, "drive")) if drive else None

    # --- lifetime ---------------------------------------------------------
    def __enter__(self):
        try:
            return self._enter()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _enter(self):
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.shots)
        template = make_template(os.path.join(self.build, "e2e-template"))
        self.prefix = os.path.join(self.work, "prefix")
        clone_prefix(template, self.prefix)
        self._start_display()
        self.env = wine_environment(self.work, self.prefix, self.display)
        self._start_server()
        if self.screen != SCREEN:
            # Another screen size: the virtual desktop of this clone follows it.
            self.reg_add(r"HKCU\Software\Wine\Explorer\Desktops", "Default",
                         f"{self.screen[0]}x{self.screen[1]}")
            self.restart_server()
        self.log(f"display {self.display}, prefix {self.prefix}")
        return self

    def _start_server(self):
        self._server = subprocess.Popen(["wineserver", "-f", "-p"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _run(["wine", "cmd", "/c", "exit", "0"], env=self.env, check=False)

    def _stop_server(self):
        _run(["wineserver", "-k"], env=self.env, check=False)
        if self._server:
            try:
                self._server.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self._server.kill()
            self._server = None

    def restart_server(self):
        """Ends every Windows process of the session and starts a fresh
        wineserver (settings Wine reads at start-up, such as drive types)."""
        self._stop_server()
        self._start_server()

    def __exit__(self, kind, value, tb):
        if kind is not None:
            try:
                path = self.screenshot("failure")
                self.log(f"screenshot at the failure: {path}")
                self.log("windows at the failure: " +
                         ", ".join(repr(w) for w in self.windows() if w.visible))
            except Exception as e:  # the report of the first fault matters more
                self.log(f"(no failure screenshot: {e})")
        if self.env:
            self._stop_server()
        for p in self._procs:
            if p.poll() is None:
                p.kill()
        if self._xvfb:
            self._xvfb.terminate()
            self._xvfb.wait(timeout=10)
        return False

    def _start_display(self):
        read, write = os.pipe()
        self._xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{self.screen[0]}x{self.screen[1]}x24",
             "-nolisten", "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise E2eError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()

    def log(self, text):
        print(f"[{self.name}] {text}", flush=True)

    # --- programs -------------------------------------------------------------
    def wine(self, *args, check=True, timeout=60, cwd=None):
        return _run(["wine", *args], env=self.env, check=check, timeout=timeout, cwd=cwd)

    def spawn(self, *args, cwd=None, env=None):
        """Starts `wine ARGS...` without waiting; returns a Process."""
        full = dict(self.env)
        if self.drive:
            full["TESSEL_EMULATOR"] = os.path.abspath(self.drive.dir)
        full.update(env or {})
        log = open(os.path.join(self.work, f"wine-{len(self._procs)}.log"), "w")
        p = subprocess.Popen(["wine", *args], env=full, cwd=cwd, stdout=log, stderr=log)
        self._procs.append(p)
        return Process(p, log.name)

    def install_program(self, unit=0):
        """Puts Tessel.exe (and the built libraries beside it) on the drive."""
        folder = self.drive.folder(unit)
        if not os.path.isdir(folder):
            raise E2eError(f"the drive shows no files for unit {unit} (unplugged?)")
        shutil.copy(self.program, os.path.join(folder, "Tessel.exe"))
        for lib in os.environ.get("TESSEL_E2E_LIBS", "").split(os.pathsep):
            if lib and os.path.exists(lib):
                shutil.copy(lib, folder)

    def start_program(self, *switches, unit=0):
        """Starts Tessel.exe from the drive's letter, as a user does."""
        self.install_program(unit)
        letter = self.drive.letter(unit)
        return self.spawn(f"{letter}:\\Tessel.exe", *switches, cwd=self.drive.folder(unit))

    # --- reading the screen ------------------------------------------------------
    def probe(self, *args):
        r = self.wine(self.probe_exe, *args, check=False)
        out = r.stdout.strip()
        try:
            return json.loads(out) if out else None
        except json.JSONDecodeError:
            raise E2eError(f"winprobe {args}: unreadable answer {out[:200]!r}")

    def windows(self):
        return [Window(self, w) for w in self.probe("windows") or []]

    def find_window(self, cls=None, title=None, visible=True):
        for w in self.windows():
            if ((cls is None or w.cls == cls) and (title is None or title in w.text)
                    and (not visible or w.visible)):
                return w
        return None

    def wait_window(self, cls=None, title=None, timeout=30, visible=True):
        """Waits for a top-level window of class `cls` whose title contains `title`."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            w = self.find_window(cls, title, visible)
            if w:
                return w
            time.sleep(0.2)
        raise E2eError(f"no window cls={cls} title={title!r} within {timeout} s; windows: "
                       + ", ".join(repr(w) for w in self.windows() if w.visible))

    def wait_gone(self, window, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            w = window.refreshed()
            if w is None or not w.visible:
                return
            time.sleep(0.2)
        raise E2eError(f"{window} is still shown after {timeout} s")

    def wait_until(self, what, condition, timeout=30):
        deadline = time.time() + timeout
        while time.time() < deadline:
            value = condition()
            if value:
                return value
            time.sleep(0.2)
        raise E2eError(f"{what}: not within {timeout} s")

    TRAY_SLOT = 20  # a small icon and its border, right-aligned in the tray

    def tray_icons(self, most=8):
        """The notification area's icons as a user finds them: the mouse rests
        on each slot from the right and the tip that shows is read. Returns
        [(tip, (x, y))], right to left."""
        answer = self.probe("tray") or {}
        tray = answer.get("tray")
        if not tray:
            return []
        left, top, right, bottom = tray["rect"]
        icons = []
        for k in range(most):
            x, y = right - self.TRAY_SLOT // 2 - k * self.TRAY_SLOT, (top + bottom) // 2
            self.move(x, y)
            tip = None
            deadline = time.time() + 2
            while time.time() < deadline and tip is None:
                time.sleep(0.2)
                for t in (self.probe("tray") or {}).get("tooltips", []):
                    if t["visible"] and t["text"]:
                        tip = t["text"]
            if tip is None:
                break
            icons.append((tip, (x, y)))
        self.move(SCREEN[0] // 2, SCREEN[1] // 2)
        return icons

    def click_tray_icon(self, tip, button=1):
        """Clicks the icon whose tip is `tip` (button 3: the right button)."""
        for text, point in self.tray_icons():
            if text == tip:
                self.click(point, button)
                return point
        raise E2eError(f"no tray icon with the tip {tip!r}")

    # --- real input through the X server ------------------------------------------
    def xdotool(self, *args):
        _run(["xdotool", *map(str, args)], env=self.env)

    def move(self, x, y):
        # Two steps, so the window under the cursor sees a WM_MOUSEMOVE even
        # when the cursor was there already.
        self.xdotool("mousemove", "--sync", x + 1, y + 1)
        self.xdotool("mousemove", "--sync", x, y)

    def click(self, target, button=1, offset=None):
        """Clicks the centre of a window (or at `offset` from its top-left
        corner), or a point (x, y) of the screen."""
        if isinstance(target, Window):
            x, y = target.center if offset is None else (
                target.rect[0] + offset[0], target.rect[1] + offset[1])
        else:
            x, y = target
        self.move(x, y)
        time.sleep(0.05)
        self.xdotool("click", button)
        time.sleep(0.1)

    def tick(self, box, checked=True):
        """Ticks (or clears) a check box with a click, if it is not so already."""
        current = box.refreshed() or box
        if bool(current.checked) != checked:
            self.click(current)
        after = box.refreshed()
        if after is None or bool(after.checked) != checked:
            raise E2eError(f"{box} did not become {'ticked' if checked else 'clear'}")

    def type_into(self, edit, text, clear=True):
        """Clicks into an edit and types `text` with the keyboard."""
        self.click(edit)
        if clear:
            self.key("End")
            self.key("shift+Home")
            self.key("Delete")
        self.xdotool("type", "--delay", 20, text)

    def key(self, *keys):
        self.xdotool("key", "--delay", 30, *keys)

    def choose_menu_item(self, index, layout, cls="fpmMenuClass", timeout=15):
        """Chooses item `index` (counting items, not separators) of the
        program's own popup menu by moving the mouse onto it and clicking.
        `layout` names the rows from the top: "i" an item, "-" a separator,
        e.g. "ii-iii". Rows start at y 3, an item is 17 pixels high, a
        separator 5."""
        menu = self.wait_window(cls=cls, timeout=timeout)
        top, seen = 3, -1
        for kind in layout:
            height = 5 if kind == "-" else 17
            if kind != "-":
                seen += 1
                if seen == index:
                    x = (menu.rect[2] - menu.rect[0]) // 2
                    self.move(menu.rect[0] + x, menu.rect[1] + top + height // 2)
                    time.sleep(0.1)
                    self.xdotool("click", 1)
                    time.sleep(0.1)
                    return menu
            top += height
        raise E2eError(f"layout {layout!r} has no item {index}")

    def dialog_with(self, control_id, timeout=30):
        """Waits for a visible dialog (class #32770) that holds a control
        with the id `control_id` and returns it."""
        found = []

        def present():
            for w in self.windows():
                if w.visible and w.cls == "#32770" and any(c.id == control_id
                                                           for c in w.controls()):
                    found.append(w)
                    return True
            return False

        self.wait_until(f"a dialog with control {control_id}", present, timeout=timeout)
        return found[0]

    def open_tool(self, control_id, rows, layout, panel_title="Tesselkit"):
        """Opens a tool's dialog from the panel's popup menu: chooses the
        menu's items `rows` in turn (the likeliest first) until one opens a
        dialog holding `control_id`; any other tool's dialog is left with
        Escape. Which rows the menu shows depends on the drive and the
        settings, so a tool is found by its dialog. Returns (dialog, row)."""
        for index in rows:
            self.click(self.wait_window(cls="#32770", title=panel_title).control(id=1))
            self.wait_window(cls="fpmMenuClass")
            self.choose_menu_item(index, layout)
            deadline, dlg = time.time() + 10, None
            while dlg is None and time.time() < deadline:
                # A tool's dialog has no title; the welcome window (360 x
                # 160) has none either.
                dlg = next((w for w in self.windows() if w.cls == "#32770" and w.visible
                            and w.text == "" and w.size != (360, 160)), None)
                if dlg is None:
                    time.sleep(0.2)
            if dlg is None:
                continue
            if any(c.id == control_id for c in dlg.controls()):
                return dlg, index
            self.key("Escape")
            self.wait_gone(dlg, timeout=10)
        raise E2eError(f"no row of the menu opens a dialog with control {control_id}")

    def answer_message_box(self, button_id=1, title=None, cls=None, timeout=30):
        """Waits for a dialog, returns its texts, and clicks button `button_id`."""
        box = self.wait_window(cls=cls, title=title, timeout=timeout)
        texts = [c.text for c in box.controls() if c.text and c.cls != "Button"]
        self.click(box.control(id=button_id))
        return texts

    # --- the settings key -----------------------------------------------------------
    SETTINGS_KEY = r"HKCU\Software\Vorlane\Tessel"

    def reg_add(self, key, name, value, kind="REG_SZ"):
        self.wine("reg", "add", key, "/v", name, "/t", kind, "/d", str(value), "/f")

    def reg_query(self, key):
        """{name: (type, value)} of a key; {} when it does not exist. REG_DWORD
        values are ints, REG_BINARY values bytes."""
        r = self.wine("reg", "query", key, check=False)
        values = {}
        if r.returncode != 0:
            return values
        for line in r.stdout.replace("\r", "").splitlines():
            if not line.startswith("    "):
                continue
            parts = line.strip().split(None, 2)
            if len(parts) < 2 or not parts[1].startswith("REG_"):
                continue
            name, kind = parts[0], parts[1]
            raw = parts[2] if len(parts) > 2 else ""
            if kind == "REG_DWORD":
                value = int(raw, 16)
            elif kind == "REG_BINARY":
                value = bytes.fromhex(raw)
            else:
                value = raw
            values[name] = (kind, value)
        return values

    def settings(self):
        return self.reg_query(self.SETTINGS_KEY)

    def set_setting(self, name, value, kind="REG_SZ"):
        if kind == "REG_BINARY" and isinstance(value, (bytes, bytearray)):
            value = value.hex()
        self.reg_add(self.SETTINGS_KEY, name, value, kind)

    # --- files and volumes seen by a Windows program ----------------------------------
    def volume(self, root):
        """GetDiskFreeSpaceExA and GetVolumeInformationA of `root` ("G:\\"):
        {"total", "free", "available", "type", "label", ...} or {"error": code}."""
        return self.probe("volume", root)

    def write_file(self, path, data):
        return self.probe("write", path, data.hex())

    def read_file(self, path):
        """The bytes of a file read by a Windows process, or None with the error code."""
        answer = self.probe("read", path)
        if "hex" in answer:
            return bytes.fromhex(answer["hex"])
        return None

    def list_dir(self, path):
        return self.probe("list", path)

    # --- the screen --------------------------------------------------------------------
    def screenshot(self, name):
        """Saves the whole screen as screenshots/NAME.png and returns the path."""
        path = os.path.join(self.shots, f"{name}.png")
        _run(["import", "-display", self.display, "-window", "root", path], env=self.env)
        return path

    @staticmethod
    def colours(path, region=None):
        """How many distinct colours the picture (or its region (x, y, w, h)) has:
        a blank screen has one."""
        cmd = ["identify", "-format", "%k", path]
        if region:
            x, y, w, h = region
            cmd = ["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "-format", "%k", "info:"]
        return int(_run(cmd).stdout.strip())


def main(test):
    """Runs `test()` and turns a failure into exit code 1 with its message."""
    try:
        test()
    except E2eError as e:
        print(f"FAIL: {e}", file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "template":
        make_template(sys.argv[2])
    else:
        print("usage: tessel_e2e.py template DIR", file=sys.stderr)
        sys.exit(2)
