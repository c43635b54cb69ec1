"""A real desktop for the acceptance tests: an X server (Xvfb) with a window
manager (openbox), the game program started on it, real X input (xdotool) and
the screen read back from the X server (ImageMagick import).

Shared by every acceptance script:

    with XSession() as x:
        game = x.start_game()
        shot = x.wait_for_picture(game, 5.0)
        ...
        game.close()

Each session takes a free display number (Xvfb -displayfd), so parallel runs
do not collide. Nothing here knows the game's rules; tests/acceptance/game_view.py
holds the game's layout.
"""

import ctypes
import os
import shutil
import subprocess
import tempfile
import time

NEEDED_TOOLS = ("Xvfb", "openbox", "xdotool", "import", "xwininfo", "xprop", "xrandr", "xmessage")


class AcceptanceError(Exception):
    pass


def check(condition, message):
    if not condition:
        raise AcceptanceError(message)


# ---------------------------------------------------------------------------
class Image:
    """A screen read back from the X server: RGB rows, origin top-left."""

    def __init__(self, width, height, data):
        self.width, self.height, self.data = width, height, data

    @staticmethod
    def from_ppm(blob):
        # P6 header: magic, width, height, maxval, each ended by whitespace.
        fields, pos = [], 0
        while len(fields) < 4:
            while blob[pos:pos + 1].isspace():
                pos += 1
            if blob[pos:pos + 1] == b"#":
                pos = blob.index(b"\n", pos)
                continue
            end = pos
            while not blob[end:end + 1].isspace():
                end += 1
            fields.append(blob[pos:end])
            pos = end
        pos += 1
        check(fields[0] == b"P6" and fields[3] == b"255", "import gave no 8-bit PPM")
        w, h = int(fields[1]), int(fields[2])
        check(len(blob) - pos >= w * h * 3, "import gave a short picture")
        return Image(w, h, blob[pos:pos + w * h * 3])

    def pixel(self, x, y):
        x, y = int(round(x)), int(round(y))
        check(0 <= x < self.width and 0 <= y < self.height, f"pixel ({x}, {y}) is off the screen")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def region(self, x, y, w, h):
        """The pixels of a rectangle as bytes (clipped to the screen)."""
        x0, y0 = max(0, int(x)), max(0, int(y))
        x1, y1 = min(self.width, int(x + w)), min(self.height, int(y + h))
        rows = [self.data[(r * self.width + x0) * 3:(r * self.width + x1) * 3] for r in range(y0, y1)]
        return b"".join(rows)

    def count(self, x, y, w, h, predicate):
        """How many pixels of the rectangle the predicate accepts."""
        raw = self.region(x, y, w, h)
        return sum(1 for i in range(0, len(raw), 3) if predicate(raw[i], raw[i + 1], raw[i + 2]))

    def mask(self, x, y, w, h, predicate):
        """Which pixels of the rectangle the predicate accepts, as bytes of 0 and 1."""
        raw = self.region(x, y, w, h)
        return bytes(1 if predicate(raw[i], raw[i + 1], raw[i + 2]) else 0 for i in range(0, len(raw), 3))

    def is_black(self, x=0, y=0, w=None, h=None):
        w = self.width if w is None else w
        h = self.height if h is None else h
        return not any(self.region(x, y, w, h))

    def save(self, path):
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (self.width, self.height))
            f.write(self.data)


# ---------------------------------------------------------------------------
class _Damage:
    """Counts what a window presents: one damage report per picture the client
    puts into it, read from the X server's DAMAGE extension."""

    def __init__(self, display, window):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xd = ctypes.CDLL("libXdamage.so.1")
        x11, xd = self.x11, self.xd
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
        xd.XDamageCreate.restype = ctypes.c_ulong
        xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        xd.XDamageDestroy.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.dpy = x11.XOpenDisplay(display.encode())
        check(self.dpy, f"cannot open display {display}")
        base, errors = ctypes.c_int(), ctypes.c_int()
        check(xd.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(errors)),
              "the X server has no DAMAGE extension")
        self.event = base.value  # XDamageNotify is event 0 of the extension
        self.damage = xd.XDamageCreate(self.dpy, window, 0)  # one report per drawing request
        x11.XFlush(self.dpy)

    def count(self, seconds):
        ev = (ctypes.c_long * 24)()
        as_int = ctypes.cast(ev, ctypes.POINTER(ctypes.c_int))
        n, end = 0, time.monotonic() + seconds
        while time.monotonic() < end:
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ev)
                if as_int[0] == self.event:
                    n += 1
            time.sleep(0.002)
        return n

    def close(self):
        self.xd.XDamageDestroy(self.dpy, self.damage)
        self.x11.XCloseDisplay(self.dpy)


# ---------------------------------------------------------------------------
class _MapWatch:
    """The size and place each top-level window had when it was first mapped,
    read from the root window's structure events (in the X server's order, so
    nothing seen depends on when it is asked)."""

    CREATE, MAP, CONFIGURE = 16, 19, 22

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        x11 = self.x11
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.dpy = x11.XOpenDisplay(display.encode())
        check(self.dpy, f"cannot open display {display}")
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy), 1 << 19)  # SubstructureNotifyMask
        x11.XSync(self.dpy, 0)
        self.now, self.first_mapped = {}, {}

    def mapped_geometry(self, window):
        """(x, y, width, height) of the window when first mapped; None before."""
        ev = (ctypes.c_long * 24)()
        ints = ctypes.cast(ev, ctypes.POINTER(ctypes.c_int))
        self.x11.XSync(self.dpy, 0)
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ev)
            kind, w = ints[0] & 0x7F, ev[5]
            if kind in (self.CREATE, self.CONFIGURE):
                self.now[w] = (ints[12], ints[13], ints[14], ints[15])  # the ints after the six longs
            elif kind == self.MAP and w in self.now:
                self.first_mapped.setdefault(w, self.now[w])
        return self.first_mapped.get(window)

    def close(self):
        self.x11.XCloseDisplay(self.dpy)


# ---------------------------------------------------------------------------
class Game:
    """The program running on the session's display."""

    def __init__(self, session, proc, stdout_path, stderr_path):
        self.session, self.proc = session, proc
        self.stdout_path, self.stderr_path = stdout_path, stderr_path
        self.window = None
        self.started = time.monotonic()

    # -- the process
    def alive(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout):
        """The exit code, or None when the program is still running after timeout."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self):
        with open(self.stderr_path, "r", errors="replace") as f:
            return f.read()

    def stdout(self):
        with open(self.stdout_path, "r", errors="replace") as f:
            return f.read()

    def kill(self):
        if self.alive():
            self.proc.kill()
            self.proc.wait()

    # -- the window
    def find_window(self, timeout=10.0):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            check(self.alive(), "the program ended before it showed a window:\n" + self.stderr())
            out = self.session.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.proc.pid)],
                                   check_rc=False)
            ids = [int(w) for w in out.split()]
            if ids:
                self.window = ids[-1]
                return self.window
            time.sleep(0.05)
        raise AcceptanceError("no visible window of the program")

    def geometry(self):
        """The window's client area on the screen: (x, y, width, height)."""
        info = self.session.run(["xwininfo", "-id", str(self.window)])
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def wait_geometry(self, accept, timeout, what):
        end = time.monotonic() + timeout
        g = self.geometry()
        while not accept(g):
            check(time.monotonic() < end, f"{what}: the window stays at {g}")
            time.sleep(0.05)
            g = self.geometry()
        return g

    def count_frames(self, windows, seconds=1.0, enough=lambda counts: False):
        """Pictures the program presents in its window, counted in consecutive
        windows of the given length, until `enough(counts)` or `windows` of
        them: the list of counts."""
        damage = _Damage(self.session.display, self.window)
        try:
            damage.count(0.3)  # settle: start counting on a frame boundary
            counts = []
            while len(counts) < windows and not enough(counts):
                counts.append(damage.count(seconds))
            return counts
        finally:
            damage.close()

    # -- input
    def point(self, x, y):
        """Moves the pointer there and waits until the X server has it there
        (xdotool's wait never ends when the pointer is there already)."""
        x, y = int(x), int(y)
        where = self.session.run(["xdotool", "getmouselocation"]).split()
        if where[:2] != [f"x:{x}", f"y:{y}"]:
            self.session.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def press(self, x, y, hold=0.1):
        """A left click held long enough for a frame to see the button down."""
        self.point(x, y)
        self.session.run(["xdotool", "mousedown", "1"])
        time.sleep(hold)
        self.session.run(["xdotool", "mouseup", "1"])

    def tap(self, x, y):
        """A quick tap: the press and the release sent together, so that both
        reach the program between two of its frames."""
        self.point(x, y)
        self.session.run(["xdotool", "mousedown", "1", "mouseup", "1"])

    def has_focus(self):
        return self.session.run(["xdotool", "getwindowfocus"], check_rc=False).strip() == str(self.window)

    def key(self, name):
        self.session.run(["xdotool", "key", "--clearmodifiers", name])

    def resize(self, width, height):
        self.session.run(["xdotool", "windowsize", str(self.window), str(width), str(height)])

    def close(self):
        """Closes the window as a user does: the window manager's close (Alt+F4
        in openbox), which asks the program through WM_DELETE_WINDOW."""
        self.session.run(["xdotool", "windowactivate", "--sync", str(self.window)], check_rc=False)
        self.session.run(["xdotool", "key", "alt+F4"])


# ---------------------------------------------------------------------------
class XSession:
    """Xvfb on a free display with openbox on it (or, with window_manager
    False, the bare X server); everything ends with the block."""

    def __init__(self, width=1024, height=768, workdir=None, window_manager=True):
        missing = [t for t in NEEDED_TOOLS if not shutil.which(t)]
        check(not missing, "missing X tools (tools/setup.sh installs them): " + " ".join(missing))
        self.width, self.height = width, height
        self.window_manager = window_manager
        self.tmp = tempfile.mkdtemp(prefix="tessaro-accept-", dir=workdir)
        self.procs = []
        self.games = []
        self.watches = []
        self.display = None
        self.env = None

    def __enter__(self):
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.width}x{self.height}x24",
             "-nolisten", "tcp", "-noreset", "+extension", "DAMAGE", "+extension", "RANDR"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.tmp, "xvfb.log"), "w"))
        os.close(write_fd)
        self.procs.append(xvfb)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number.isdigit(), "Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ)
        self.env.update({"DISPLAY": self.display, "SDL_VIDEODRIVER": "x11",
                         "XDG_DATA_HOME": os.path.join(self.tmp, "data"),
                         "XDG_CONFIG_HOME": os.path.join(self.tmp, "config")})
        self.env.setdefault("SDL_AUDIODRIVER", "dummy")
        if self.env.get("SDL_AUDIODRIVER") == "offscreen":
            self.env["SDL_AUDIODRIVER"] = "dummy"
        if not self.window_manager:
            return self
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=subprocess.DEVNULL,
                              stderr=open(os.path.join(self.tmp, "openbox.log"), "w"))
        self.procs.append(wm)
        end = time.monotonic() + 10
        while "_NET_SUPPORTING_WM_CHECK(WINDOW)" not in self.run(["xprop", "-root"], check_rc=False):
            check(time.monotonic() < end and wm.poll() is None, "openbox did not start")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        for w in self.watches:
            w.close()
        for g in self.games:
            g.kill()
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        if exc[0] is None:
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False

    def run(self, argv, check_rc=True):
        r = subprocess.run(argv, env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=30)
        if check_rc and r.returncode != 0:
            raise AcceptanceError(f"{' '.join(argv)} failed ({r.returncode}): {r.stderr.strip()}")
        return r.stdout

    def start_game(self, program, args=(), env=None):
        e = dict(self.env)
        if env:
            e.update(env)
        n = len(self.games)
        out, err = os.path.join(self.tmp, f"game{n}.out"), os.path.join(self.tmp, f"game{n}.err")
        proc = subprocess.Popen([program, *args], cwd=os.path.dirname(program), env=e,
                                stdout=open(out, "w"), stderr=open(err, "w"), stdin=subprocess.DEVNULL)
        game = Game(self, proc, out, err)
        self.games.append(game)
        return game

    def watch_maps(self):
        """Starts recording where top-level windows are first mapped (see
        _MapWatch); closed with the session."""
        watch = _MapWatch(self.display)
        self.watches.append(watch)
        return watch

    def focus_other_window(self, x, y):
        """Another program's window at (x, y) on the screen, given the focus as
        a user does when they turn to another application."""
        title = f"tessaro-other-{len(self.procs)}"
        other = subprocess.Popen(["xmessage", "-title", title, "-geometry", f"+{x}+{y}", "other"], env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(other)
        window = self.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", title]).split()[-1]
        self.run(["xdotool", "windowactivate", "--sync", window])
        return window

    def set_screen_size(self, width, height):
        """Changes the X screen's size as a change of the monitor's mode does:
        a mode of that size is made for Xvfb's one output ("screen") and set,
        and the screen takes its size. A mode lives on once the output has it
        (the server never resets, -noreset), so each size's mode is made once."""
        name = f"tessaro-{width}x{height}"
        if name not in self.run(["xrandr"]):
            # A mode line with blanking, at about 60 Hz.
            htotal, vtotal = width + 160, height + 30
            clock = f"{htotal * vtotal * 60 / 1e6:.2f}"
            self.run(["xrandr", "--newmode", name, clock, str(width), str(width + 48), str(width + 80), str(htotal),
                      str(height), str(height + 3), str(height + 8), str(vtotal)])
            self.run(["xrandr", "--addmode", "screen", name])
        self.run(["xrandr", "--output", "screen", "--mode", name, "--fb", f"{width}x{height}"])
        info = self.run(["xwininfo", "-root"])
        check(f"Width: {width}" in info and f"Height: {height}" in info,
              f"the X screen did not take the size {width}x{height}")
        self.width, self.height = width, height

    def screenshot(self):
        blob = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=30)
        check(blob.returncode == 0, "import failed: " + blob.stderr.decode(errors="replace"))
        return Image.from_ppm(blob.stdout)

    def save_png(self, path):
        self.run(["import", "-window", "root", path])
