#!/usr/bin/env python3
"""Fixed costs beside LOVE's empty window: the wall time from starting a
program to the first picture it presents, and the resident memory of the
program once it has idled for a while.

Both programs run, alternating, on one X server of their own (Xvfb, no window
manager, the same software OpenGL): the first picture is the first report of
the X server's DAMAGE extension on a window the program made; the memory is
VmRSS from /proc after the idle time. Prints the medians and ours / peer.

    bench/startup_vs_love.py build/tessaro [runs] [idle seconds]

The peer is `love` (11.4) on a folder whose main.lua is empty; it is for
measuring only (the Debian package `love`), and without it the script says
so and measures ours alone.
"""

import ctypes
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

X_CREATE_NOTIFY = 16
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class Display:
    """A connection that watches the root window for new top-level windows and
    puts a DAMAGE watch on each as it is made."""

    def __init__(self, name):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xd = ctypes.CDLL("libXdamage.so.1")
        x11, xd = self.x11, self.xd
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XFlush.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        # A window may be gone before its watch is made: such errors are ignored.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(self._on_error)
        xd.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
        xd.XDamageCreate.restype = ctypes.c_ulong
        xd.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
        self.dpy = x11.XOpenDisplay(name.encode())
        if not self.dpy:
            raise SystemExit(f"cannot open display {name}")
        base, errors = ctypes.c_int(), ctypes.c_int()
        if not xd.XDamageQueryExtension(self.dpy, ctypes.byref(base), ctypes.byref(errors)):
            raise SystemExit("the X server has no DAMAGE extension")
        self.damage_event = base.value
        x11.XSelectInput(self.dpy, x11.XDefaultRootWindow(self.dpy), SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(self.dpy, 0)

    def drain(self):
        ev = (ctypes.c_long * 24)()
        while self.x11.XPending(self.dpy):
            self.x11.XNextEvent(self.dpy, ev)

    def first_picture(self, proc, timeout):
        """Seconds until a window made after now is first drawn, or None."""
        ev = (ctypes.c_long * 24)()
        as_int = ctypes.cast(ev, ctypes.POINTER(ctypes.c_int))
        end = time.monotonic() + timeout
        while time.monotonic() < end and proc.poll() is None:
            while self.x11.XPending(self.dpy):
                self.x11.XNextEvent(self.dpy, ev)
                kind = as_int[0] & 0x7F
                if kind == X_CREATE_NOTIFY:
                    self.xd.XDamageCreate(self.dpy, ev[5], 3)  # XDamageReportNonEmpty
                    self.x11.XFlush(self.dpy)
                elif kind == self.damage_event:
                    return time.monotonic()
            time.sleep(0.0005)
        return None


def start_xvfb(tmp):
    read_fd, write_fd = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset",
         "+extension", "DAMAGE"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(tmp, "xvfb.log"), "w"))
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number.isdigit():
        raise SystemExit("Xvfb did not start")
    return xvfb, ":" + number


def resident_kb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def measure(display, argv, env, cwd, idle):
    """(ms to the first picture, resident MB after the idle time)."""
    display.drain()
    began = time.monotonic()
    proc = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                            stdin=subprocess.DEVNULL)
    try:
        shown = display.first_picture(proc, 30.0)
        if shown is None:
            raise SystemExit(f"{argv[0]} showed no picture")
        time.sleep(idle)
        rss = resident_kb(proc.pid) / 1024.0
    finally:
        proc.kill()
        proc.wait()
    time.sleep(0.3)
    return (shown - began) * 1000.0, rss


def main():
    if len(sys.argv) < 2:
        raise SystemExit(__doc__)
    program = os.path.abspath(sys.argv[1])
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    idle = float(sys.argv[3]) if len(sys.argv) > 3 else 3.0
    love = shutil.which(os.environ.get("TESSARO_LOVE", "love"))
    tmp = tempfile.mkdtemp(prefix="tessaro-startup-")
    xvfb, name = start_xvfb(tmp)
    try:
        env = dict(os.environ)
        env.update({"DISPLAY": name, "SDL_VIDEODRIVER": "x11", "SDL_AUDIODRIVER": "dummy",
                    "XDG_DATA_HOME": os.path.join(tmp, "data"), "XDG_CONFIG_HOME": os.path.join(tmp, "config")})
        empty = os.path.join(tmp, "empty")
        os.makedirs(empty)
        open(os.path.join(empty, "main.lua"), "w").close()
        display = Display(name)
        ours, peer = [], []
        for _ in range(runs):
            ours.append(measure(display, [program], env, os.path.dirname(program), idle))
            if love:
                peer.append(measure(display, [love, empty], env, tmp, idle))
        med = lambda rows, i: statistics.median(r[i] for r in rows)
        print(f"runs: {runs}, idle before the memory is read: {idle:g} s")
        print(f"ours: first picture {med(ours, 0):.0f} ms, resident {med(ours, 1):.1f} MB")
        if peer:
            print(f"LOVE: first picture {med(peer, 0):.0f} ms, resident {med(peer, 1):.1f} MB")
            print(f"ours / LOVE: start-up {med(ours, 0) / med(peer, 0):.2f}, memory {med(ours, 1) / med(peer, 1):.2f}")
        else:
            print("no `love` program: the peer's figures are left out")
    finally:
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
