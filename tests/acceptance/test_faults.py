#!/usr/bin/env python3
"""The built program under faults, as a user or a system meets them: the
signals that end a program (SIGTERM, SIGINT, SIGHUP) in every state, a run
with no display, a memory limit, a file-size limit, and what a killed run
left in the save area.

    test_faults.py PROGRAM GENERATOR WORK_FOLDER

PROGRAM is the built tessaro with the shipped data.win beside it; GENERATOR
writes the bytecode-only games, among them the fault games (fault_*.win).

  signals   the game running (no window shown): each signal ends it within a
            second, in order, exit code 0; a step that never returns: ended
            within a second all the same, exit code 128 + the signal; during
            start-up likewise; a modal message box on an X display: ended
            within a second; under "-noerrors" no box, the text on the console
  display   no display and no "-headless": a clear message, exit code 1, at once
  memory    under an address-space limit the program plays, or ends with a
            message that names out of memory and exit code 1 (-1 when the
            engine's own allocation failed): never a crash
  filesize  a save larger than the file-size limit: the write reported as a
            failed write, the old save whole, the game going on (no SIGXFSZ)
  temporaries  a temporary file a killed save left in the save area is gone
            after the next start
"""

import os
import resource
import signal
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # leave the source tree as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from xsession import AcceptanceError, XSession, check  # noqa: E402

END_DEADLINE = 1.0  # seconds from the signal to the end of the program
MARKER = "@@ "
ENDING_SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


class Run:
    """The program started with its output in files of the work folder."""

    count = 0

    def __init__(self, work, argv, env, limits=()):
        Run.count += 1
        self.out_path = os.path.join(work, f"run{Run.count}.out")
        self.err_path = os.path.join(work, f"run{Run.count}.err")

        def limit():
            for kind, value in limits:
                resource.setrlimit(kind, (value, value))

        self.proc = subprocess.Popen(argv, env=env, cwd=work, stdin=subprocess.DEVNULL,
                                     stdout=open(self.out_path, "w"), stderr=open(self.err_path, "w"),
                                     preexec_fn=limit if limits else None)

    def stdout(self):
        with open(self.out_path, errors="replace") as f:
            return f.read()

    def stderr(self):
        with open(self.err_path, errors="replace") as f:
            return f.read()

    def wait_for(self, text, timeout):
        end = time.monotonic() + timeout
        while text not in self.stdout():
            check(self.proc.poll() is None, f"the program ended (exit code {self.proc.returncode}) before it "
                                            f"printed {text!r}:\n{self.stdout()}{self.stderr()}")
            check(time.monotonic() < end, f"no {text!r} after {timeout} s:\n{self.stdout()}")
            time.sleep(0.02)

    def wait(self, timeout):
        """The exit code, or None when the program still runs after timeout."""
        try:
            return self.proc.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def end_by(self, sig):
        """Sends the signal; the exit code and the seconds the program took to end."""
        t0 = time.monotonic()
        self.proc.send_signal(sig)
        code = self.wait(END_DEADLINE + 5)
        took = time.monotonic() - t0
        if code is None:
            self.proc.kill()
            self.proc.wait()
            raise AcceptanceError(f"the program still runs {END_DEADLINE + 5:.0f} s after {sig.name}")
        check(took <= END_DEADLINE, f"the program took {took:.2f} s to end after {sig.name}")
        return code, took


class Faults:
    def __init__(self, program, generator, work):
        self.program, self.work = os.path.abspath(program), os.path.abspath(work)
        self.shipped = os.path.join(os.path.dirname(self.program), "data.win")
        check(os.path.isfile(self.shipped), f"no data.win beside {self.program}")
        os.makedirs(self.work, exist_ok=True)
        subprocess.run([generator, self.work], check=True)
        self.env = dict(os.environ)
        self.env.update({"SDL_VIDEODRIVER": "offscreen", "SDL_AUDIODRIVER": "dummy",
                         "XDG_DATA_HOME": os.path.join(self.work, "data"),
                         "XDG_CONFIG_HOME": os.path.join(self.work, "config"),
                         "XDG_CACHE_HOME": os.path.join(self.work, "cache")})
        # Address-space limits and the sanitizers' shadow memory do not mix.
        self.env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))

    def game(self, name):
        return os.path.join(self.work, f"fault_{name}.win")

    def run(self, args, env=None, limits=()):
        return Run(self.work, [self.program, *args], env or self.env, limits)

    # -----------------------------------------------------------------------
    def signals(self):
        for sig in ENDING_SIGNALS:
            # A game in its main loop, drawn offscreen: it ends as when its
            # window is closed.
            r = self.run(["-game", self.game("running"), "-noerrors"])
            r.wait_for(MARKER + "stepping", 10)
            time.sleep(0.2)
            code, took = r.end_by(sig)
            check(code == 0, f"the running game ended with exit code {code} after {sig.name}:\n{r.stderr()}")
            check(r.stderr() == "", f"the running game wrote to standard error after {sig.name}:\n{r.stderr()}")
            print(f"running, {sig.name}: exit code 0 after {took:.2f} s")

            # A step that never returns.
            r = self.run(["-game", self.game("stuck"), "-noerrors"])
            r.wait_for(MARKER + "stepping", 10)
            time.sleep(0.2)
            code, took = r.end_by(sig)
            check(code == 128 + sig, f"the stuck game ended with exit code {code} after {sig.name}")
            check(f"Ended by {sig.name}" in r.stderr(), f"the stuck game did not say why it ended:\n{r.stderr()}")
            print(f"stuck in a step, {sig.name}: exit code {code} after {took:.2f} s")

            # Start-up: the loader's steps on standard output (-debugoutput),
            # the signal sent as the window is made.
            r = self.run(["-debugoutput", os.path.join(self.work, "startup.debug")])
            r.wait_for("Create Window", 10)
            code, took = r.end_by(sig)
            check(code in (0, 128 + sig), f"the game ended with exit code {code} after {sig.name} in start-up")
            print(f"start-up, {sig.name}: exit code {code} after {took:.2f} s")

        # A modal message box on a display, and under -noerrors none.
        with XSession() as x:
            env = dict(x.env)
            env.update({k: self.env[k] for k in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                 "ASAN_OPTIONS")})
            for sig in ENDING_SIGNALS:
                r = self.run(["-game", self.game("modal")], env=env)
                r.wait_for(MARKER + "box", 10)
                time.sleep(1.0)
                check(r.proc.poll() is None and MARKER + "closed" not in r.stdout(),
                      f"no modal box held the game:\n{r.stdout()}{r.stderr()}")
                code, took = r.end_by(sig)
                check(code == 128 + sig, f"the game in its message box ended with exit code {code} after {sig.name}")
                print(f"modal box, {sig.name}: exit code {code} after {took:.2f} s")
            r = self.run(["-game", self.game("modal"), "-noerrors"], env=env)
            code = r.wait(10)
            check(code == 0, f"under -noerrors the message box game ended with {code}:\n{r.stdout()}{r.stderr()}")
            out = r.stdout()
            check("A modal message" in out and MARKER + "closed" in out,
                  f"under -noerrors the message did not go to the console:\n{out}")
            print("-noerrors: the message on the console, no box")

    def display(self):
        env = dict(self.env)
        env["SDL_VIDEODRIVER"] = "x11"
        env.pop("DISPLAY", None)
        t0 = time.monotonic()
        r = self.run(["-noerrors"], env=env)
        code = r.wait(10)
        took = time.monotonic() - t0
        if code is None:
            r.proc.kill()
            r.proc.wait()
        out = r.stdout() + r.stderr()
        check(code == 1, f"with no display the program ended with exit code {code}, not 1:\n{out[-2000:]}")
        check("Unable to create the game window" in out, f"with no display the program did not say why:\n{out}")
        check(out.count("Unable to start the video system") <= 3, "the program kept trying to start the video system")
        print(f"no display: exit code 1 after {took:.2f} s")

    def memory(self):
        for kb in (600000, 1200000, 2000000):
            r = self.run([], limits=[(resource.RLIMIT_AS, kb * 1024)])
            code = r.wait(6)
            if code is None:
                # Still running: on a busy machine it may still be starting,
                # where a signal ends it with 128 + the signal. Wait for its
                # main loop (or its end) first.
                end = time.monotonic() + 30
                while "Entering main loop." not in r.stdout() and r.proc.poll() is None and time.monotonic() < end:
                    time.sleep(0.05)
                code = r.proc.poll()
            if code is None:
                code, _ = r.end_by(signal.SIGTERM)
                check(code == 0, f"under {kb} kB the running game ended with exit code {code} after SIGTERM")
                print(f"{kb} kB: the game ran, and ended on SIGTERM")
                continue
            out = r.stdout() + r.stderr()
            check(code >= 0, f"under {kb} kB the program died of signal {-code}:\n{out[-2000:]}")
            # A crash where a system library's allocation failed, or (exit
            # code -1) an allocation of the engine's own that failed.
            named = (code == 1 and "Out of memory: " in r.stderr()) or \
                    (code == 255 and "Out of Memory allocating" in r.stdout())
            check(named, f"under {kb} kB the program ended with exit code {code} without naming out of memory:\n"
                         f"{out[-2000:]}")
            print(f"{kb} kB: exit code {code}, out of memory named")

    def filesize(self):
        save = os.path.join(self.work, "data", "BytecodeGames", "game.sav")
        os.makedirs(os.path.dirname(save), exist_ok=True)
        with open(save, "w") as f:
            f.write("the old save")
        # The output goes through pipes, which the limit does not reach.
        r = subprocess.run([self.program, "-game", self.game("save"), "-noerrors"], env=self.env, cwd=self.work,
                           stdin=subprocess.DEVNULL, capture_output=True, text=True, errors="replace", timeout=20,
                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64)))
        code, out = r.returncode, r.stdout
        check(code == 0, f"a save past the file-size limit ended the program with {code}:\n{out}{r.stderr}")
        check(f"Error! could not write file '{save}' (File too large)" in out, f"the failed save was not told:\n{out}")
        check(MARKER + "saved" in out, "the game did not go on after the failed save")
        with open(save) as f:
            check(f.read() == "the old save", "the old save did not stay whole")
        print("file-size limit: the save failed, said so, and the game went on")

    def temporaries(self):
        area = os.path.join(self.work, "data", "BytecodeGames")
        stale = [os.path.join(area, ".save-0123456789ab.tmp"), os.path.join(area, "slot", ".save-a1b2c3d4e5f6.tmp")]
        for path in stale:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write("a whole copy never renamed")
        r = self.run(["-game", self.game("save"), "-noerrors"])
        code = r.wait(20)
        check(code == 0, f"the save game ended with {code}:\n{r.stdout()}{r.stderr()}")
        left = [p for p in stale if os.path.exists(p)]
        check(not left, f"stale temporary files stayed in the save area: {left}")
        check(os.path.isfile(os.path.join(area, "game.sav")), "the game's own save is missing")
        print("stale temporaries: removed at start-up")


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    faults = Faults(*argv[1:])
    try:
        for step in (faults.display, faults.temporaries, faults.filesize, faults.memory, faults.signals):
            step()
    except AcceptanceError as e:
        print(f"FAIL: {e}")
        return 1
    print("the program behaved under every fault")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
