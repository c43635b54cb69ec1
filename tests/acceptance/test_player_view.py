#!/usr/bin/env python3
"""The shipped game as a player sees it, on a real X server with a window
manager: the built program with the data file beside it, driven by X input,
checked on the screen the X server shows.

    test_player_view.py PROGRAM SCENARIO [OUT.png]

Scenarios:
  start   the picture within 5 s, full screen at the start, the frame rate at
          the room speed, Escape to a window and back, closing the window
  bare    the start on an X server with no window manager: the window
          shown covering the screen, the picture within 5 s, Escape to the
          640x360 window where it was and back to full screen; the same
          game with full screen asked for in its data file's header
  clicks  a click on BUY changes the stock value shown; after the window is
          resized a click on SELL still lands on SELL; after another window
          had the focus, the click that gives it back trades too; a quick tap
          (pressed and released between two frames) is no held button at any
          step, so it trades nothing; closing the window
  monitor the monitor's mode changes under the full-screen game (1920x1080 to
          1024x768): the picture fills the new screen with the kept aspect, a
          click on SELL lands on SELL; out of full screen the window is on the
          screen, and back in full screen the bars are there again and a click
          on BUY lands on BUY
  play    60 s of play with sound (run on the sanitizer build: any report fails)
  look    the texts in their frames, on a 1280x720 screen: the upgrade card's
          name, price and (the mouse on it) description inside its frame, the
          description dark on the light card, for tiers 0 to 3; the labels
          and prices of the hire and overtime faces inside their outlines; the
          quote memo whole while empty (closed outline, its rules and badge);
          the first two quotes inside it, the second of three lines
  screenshot OUT.png
          not a test: half a minute of play in full screen on a 640x360
          display, and the screen written to OUT.png (docs/screenshot.png)
"""

import os
import shutil
import sys
import time

sys.dont_write_bytecode = True  # leave the source tree as it is
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import game_view as gv  # noqa: E402
from xsession import AcceptanceError, XSession, check  # noqa: E402

PICTURE_DEADLINE = 5.0
FRAME_RATE_WINDOWS = 10  # seconds counted at most
FRAME_RATE_STEADY = 3
CLOSE_DEADLINE = 2.0


def poll(what, timeout, attempt, interval=0.05):
    """Calls attempt() until it returns a true value, every interval seconds;
    fails with the last reason."""
    end = time.monotonic() + timeout
    reason = None
    while True:
        try:
            result = attempt()
            if result:
                return result
        except AcceptanceError as e:
            reason = str(e)
            if os.environ.get("ACCEPT_DEBUG"):
                print(f"  {time.monotonic():.2f} {reason}")
        if time.monotonic() >= end:
            raise AcceptanceError(f"{what} (after {timeout:.1f} s){': ' + reason if reason else ''}")
        time.sleep(interval)


def full_screen(x, geometry):
    return geometry == (0, 0, x.width, x.height)


def start(x, program, env=None):
    env = dict(env or {})
    # Under AddressSanitizer the program still stops at the first error, but
    # leaks are not looked for here: on a real X desktop the leak checker's
    # thread stop crashes now and then among the GL driver's threads, and the
    # system's D-Bus and X libraries keep memory to the end. The in-process
    # sanitizer suites check leaks.
    env["ASAN_OPTIONS"] = ":".join(filter(None, [os.environ.get("ASAN_OPTIONS", ""), "detect_leaks=0"]))
    game = x.start_game(program, env=env)
    game.find_window()
    x.run(["xdotool", "windowactivate", "--sync", str(game.window)], check_rc=False)
    return game


def wait_for_game_picture(x, game, timeout, need_full_screen):
    def attempt():
        g = game.geometry()
        if need_full_screen:
            check(full_screen(x, g), f"the window is at {g}, not full screen {x.width}x{x.height}")
        gv.check_picture(x.screenshot(), g, "the game's picture")
        return g
    return poll("no picture of the game", timeout, attempt)


def close_and_check(game):
    game.close()
    t0 = time.monotonic()
    code = game.wait_exit(CLOSE_DEADLINE)
    took = time.monotonic() - t0
    check(code is not None, f"the program still runs {CLOSE_DEADLINE} s after its window was closed")
    check(code == 0, f"the program ended with exit code {code} after its window was closed")
    err = game.stderr()
    check(err == "", "the program wrote to standard error:\n" + err)
    print(f"closed: exit code 0 after {took:.2f} s, nothing on standard error")


def escape_to_window(x, game):
    game.key("Escape")
    return game.wait_geometry(lambda g: not full_screen(x, g) and g[2:] == (gv.VIEW_W, gv.VIEW_H), 3.0,
                              "Escape in full screen does not return to the 640x360 window")


def check_frame_rate(game):
    """The frames are paced at the room speed: three seconds in a row within
    ten per cent of it, counted from the first picture on for ten seconds at
    most (a second or two after the start can fall short while the software
    renderer warms up and the machine's other work settles). No second may
    run faster than the room speed allows: an unpaced loop presents two or
    three times as many."""
    def paced(n):
        return abs(n - gv.ROOM_SPEED) <= 0.1 * gv.ROOM_SPEED

    def steady(counts):
        last = counts[-FRAME_RATE_STEADY:]
        return len(last) == FRAME_RATE_STEADY and all(paced(n) for n in last)

    def too_fast(counts):
        return any(n > 1.1 * gv.ROOM_SPEED for n in counts)

    counts = game.count_frames(FRAME_RATE_WINDOWS, 1.0, lambda c: steady(c) or too_fast(c))
    print(f"frame rate: presented frames in each second {counts} (room speed {gv.ROOM_SPEED})")
    check(not too_fast(counts), f"{max(counts)} frames in one second: faster than the room speed {gv.ROOM_SPEED}")
    check(steady(counts), f"no {FRAME_RATE_STEADY} seconds in a row within 10% of the room speed "
                          f"{gv.ROOM_SPEED} in {len(counts)} seconds")


# ---------------------------------------------------------------------------
def scenario_start(x, program):
    game = start(x, program)
    g = wait_for_game_picture(x, game, PICTURE_DEADLINE - (time.monotonic() - game.started), True)
    print(f"picture: full screen {g[2]}x{g[3]} after {time.monotonic() - game.started:.2f} s")

    check_frame_rate(game)

    g = escape_to_window(x, game)
    g = poll("no picture in the window after Escape", 2.0,
             lambda: gv.check_picture(x.screenshot(), game.geometry(), "windowed") or game.geometry())
    print(f"Escape: window {g[2]}x{g[3]} at ({g[0]}, {g[1]})")
    game.key("Escape")
    g = game.wait_geometry(lambda g: full_screen(x, g), 3.0, "the second Escape does not return to full screen")
    poll("no full-screen picture after the second Escape", 2.0,
         lambda: gv.check_picture(x.screenshot(), game.geometry(), "full screen again") or True)
    print("Escape again: full screen")

    close_and_check(game)


def scenario_bare(x, program):
    # Nothing answers a full-screen request here: the window covers the
    # screen itself, and the keys go to the window under the pointer.
    maps = x.watch_maps()
    game = x.start_game(program)
    window = game.find_window()
    # The window appears with its first frame, already covering the screen.
    g = maps.mapped_geometry(window)
    check(full_screen(x, g), f"the window was shown at {g}, before it covered the screen")
    g = wait_for_game_picture(x, game, PICTURE_DEADLINE - (time.monotonic() - game.started), True)
    print(f"picture: full screen {g[2]}x{g[3]} after {time.monotonic() - game.started:.2f} s")
    x.run(["xdotool", "mousemove", str(x.width // 2), str(x.height // 2)])
    centred = ((x.width - gv.VIEW_W) // 2, (x.height - gv.VIEW_H) // 2)
    game.key("Escape")
    # The window is sized, then moved: the two changes reach the server in turn.
    g = game.wait_geometry(lambda g: g[2:] == (gv.VIEW_W, gv.VIEW_H) and g[:2] == centred, 3.0,
                           f"out of full screen the window is not the 640x360 window where it was made {centred}")
    x.run(["xdotool", "mousemove", str(g[0] + g[2] // 2), str(g[1] + g[3] // 2)])
    g = poll("no picture in the window after Escape", 2.0,
             lambda: gv.check_picture(x.screenshot(), game.geometry(), "windowed") or game.geometry())
    print(f"Escape: window {g[2]}x{g[3]} at ({g[0]}, {g[1]})")
    game.key("Escape")
    game.wait_geometry(lambda g: full_screen(x, g), 3.0, "the second Escape does not return to full screen")
    poll("no full-screen picture after the second Escape", 2.0,
         lambda: gv.check_picture(x.screenshot(), game.geometry(), "full screen again") or True)
    print("Escape again: full screen")
    check(game.window == window and game.alive(), "the program's window went away")
    game.kill()

    # A game whose data file asks for full screen from the start.
    folder = os.path.join(x.tmp, "full-screen-game")
    os.makedirs(folder)
    shutil.copy(program, folder)
    with open(os.path.join(os.path.dirname(program), "data.win"), "rb") as f:
        data = bytearray(f.read())
    header = data.find(b"GEN8")
    check(header > 0, "no GEN8 chunk in data.win")
    data[header + 8 + 68] |= 1  # the header's option flags: full screen
    with open(os.path.join(folder, "data.win"), "wb") as f:
        f.write(data)
    game = x.start_game(os.path.join(folder, os.path.basename(program)))
    game.find_window()
    g = wait_for_game_picture(x, game, PICTURE_DEADLINE - (time.monotonic() - game.started), True)
    print(f"made full screen: {g[2]}x{g[3]} after {time.monotonic() - game.started:.2f} s")
    x.run(["xdotool", "mousemove", str(x.width // 2), str(x.height // 2)])
    g = escape_to_window(x, game)
    check(g[:2] == centred, f"out of full screen the window is at {g[:2]}, not centred at {centred}")
    print(f"Escape: window {g[2]}x{g[3]} at ({g[0]}, {g[1]})")


def usable_face(x, game, button, timeout):
    return poll(f"the face at {button} does not become usable", timeout,
                lambda: gv.face(x.screenshot(), game.geometry(), button) == "usable")


def steady_shot(x, game, timeout=2.0):
    """A screenshot whose money text reads the same in the next one: not a
    screen read while a frame was half put on it."""
    def attempt():
        g = game.geometry()
        first, second = x.screenshot(), x.screenshot()
        return None if gv.texts_differ(gv.money_text(first, g), gv.money_text(second, g)) else second
    return poll("the screen does not settle", timeout, attempt)


def trade(x, game, button, name):
    """Clicks a trade button and waits for its effect: the money shown changes
    (only a trade changes it), so does the value, the cooldown dims the face
    and fills the cooldown bar."""
    g = game.geometry()
    before = steady_shot(x, game)
    money, value = gv.money_text(before, g), gv.value_text(before, g)
    # The game reads the button as held at a step: held a quarter of a second
    # (under the trade's 60-step cooldown) the click meets a step even when a
    # busy machine slows the game.
    game.press(*gv.to_screen(g, *button), hold=0.25)
    # The cooldown lasts a second: the face is dimmed for that long.
    poll(f"a click on {name} at {gv.to_screen(g, *button)} does not start the cooldown (its face stays lit)", 1.0,
         lambda: gv.face(x.screenshot(), g, button) == "dimmed")

    def attempt():
        after = steady_shot(x, game)
        check(gv.texts_differ(gv.money_text(after, g), money), "the money shown did not change")
        check(gv.texts_differ(gv.value_text(after, g), value), "the stock value shown did not change")
        return True
    poll(f"a click on {name} changes nothing shown", 2.0, attempt)


def scenario_clicks(x, program):
    game = start(x, program)
    g = wait_for_game_picture(x, game, PICTURE_DEADLINE, True)

    # BUY needs money for one stock, and the value walks around the money of
    # the start: a sale first halves the value and pays for it.
    usable_face(x, game, gv.SELL, 3.0)
    trade(x, game, gv.SELL, "SELL")
    usable_face(x, game, gv.BUY, 3.0)
    trade(x, game, gv.BUY, "BUY")
    print("BUY: the value, the money and the cooldown changed")

    g = escape_to_window(x, game)
    x.run(["xdotool", "windowmove", "--sync", str(game.window), "0", "0"], check_rc=False)
    game.resize(960, 720)
    g = game.wait_geometry(lambda g: g[2:] == (960, 720), 3.0, "the window was not resized")
    g = poll("the frame does not follow the resized window", 2.0,
             lambda: gv.check_picture(x.screenshot(), game.geometry(), "resized") or game.geometry())
    print(f"resized: window {g[2]}x{g[3]} at ({g[0]}, {g[1]}), the frame fills it")
    usable_face(x, game, gv.SELL, 3.0)
    trade(x, game, gv.SELL, "SELL")
    print("SELL after the resize: landed on SELL")

    # A player turns to another application and comes back with a click on
    # SELL: that one click gives the window the focus and trades.
    x.focus_other_window(g[2] + 8, 8)
    check(not game.has_focus(), "the other window did not take the focus")
    usable_face(x, game, gv.SELL, 3.0)
    trade(x, game, gv.SELL, "SELL, with the click that gives the window the focus")
    check(game.has_focus(), "the click on the game did not give it the focus")
    print("focusing click: landed on SELL")

    # Pressed and released between two frames, a tap leaves only the released
    # flag at the next step: no step sees the button held, so BUY does not trade.
    usable_face(x, game, gv.BUY, 3.0)
    before = steady_shot(x, game)
    for _ in range(3):
        game.tap(*gv.to_screen(g, *gv.BUY))
        time.sleep(0.3)
        check(gv.face(x.screenshot(), g, gv.BUY) == "usable", "a quick tap on BUY started its cooldown")
    after = steady_shot(x, game)
    check(not gv.texts_differ(gv.money_text(after, g), gv.money_text(before, g)), "a quick tap on BUY traded")
    print("quick taps: no step saw the button held, nothing traded")

    close_and_check(game)


def scenario_monitor(x, program):
    game = start(x, program)
    wait_for_game_picture(x, game, PICTURE_DEADLINE, True)
    print(f"picture: full screen {x.width}x{x.height}")

    x.set_screen_size(1024, 768)
    g = game.wait_geometry(lambda g: full_screen(x, g), 3.0, "the window does not follow the screen to 1024x768")
    poll("the picture does not follow the screen to 1024x768", 3.0,
         lambda: gv.check_picture(x.screenshot(), game.geometry(), "1024x768 screen") or True)
    print(f"screen 1024x768: the window is {g[2]}x{g[3]}, the picture fills it with bars above and below")
    usable_face(x, game, gv.SELL, 3.0)
    trade(x, game, gv.SELL, "SELL")
    print("SELL on the new screen: landed on SELL")

    escape_to_window(x, game)
    poll("no picture in the window after Escape", 2.0,
         lambda: gv.check_picture(x.screenshot(), game.geometry(), "windowed") or True)
    game.key("Escape")
    game.wait_geometry(lambda g: full_screen(x, g), 3.0, "the second Escape does not return to full screen")
    poll("no full-screen picture with bars after the second Escape", 2.0,
         lambda: gv.check_picture(x.screenshot(), game.geometry(), "full screen again") or True)
    print("Escape twice: full screen 1024x768 again, with the bars")
    usable_face(x, game, gv.BUY, 3.0)
    trade(x, game, gv.BUY, "BUY")
    gv.check_picture(x.screenshot(), game.geometry(), "full screen after BUY")
    print("BUY in full screen again: landed on BUY, the picture stays with its bars")

    close_and_check(game)


def heard(path):
    """Whether the audio output written to path holds anything but silence."""
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return False
            if block.count(0) != len(block):
                return True


PLAY_BUTTONS = [gv.SELL, gv.BUY, gv.HIRE, gv.OVERTIME, gv.UPGRADE]


def play_for(x, game, seconds, escape_every=0, buttons=PLAY_BUTTONS, spacing=0.4):
    """Clicks round the buttons, one every spacing seconds; every
    escape_every-th turn presses Escape instead (out of full screen and back,
    through the window change). Returns the number of turns."""
    end = time.monotonic() + seconds
    turn = 0
    while time.monotonic() < end:
        check(game.alive(), "the program ended during play:\n" + game.stderr()[-4000:])
        if escape_every and turn % escape_every == escape_every - 1:
            game.key("Escape")
        else:
            game.press(*gv.to_screen(game.geometry(), *buttons[turn % len(buttons)]))
        turn += 1
        time.sleep(spacing)
    return turn


def scenario_play(x, program, seconds=60.0):
    audio = os.path.join(x.tmp, "audio.raw")
    game = start(x, program, env={"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": audio,
                                  "SDL_DISKAUDIODELAY": "10"})
    wait_for_game_picture(x, game, 15.0, True)
    turns = play_for(x, game, seconds, escape_every=12)
    check(heard(audio), "no sound was mixed (the audio output holds only silence)")
    print(f"played {seconds:.0f} s: {turns} actions, {os.path.getsize(audio)} bytes of sound")
    game.close()
    code = game.wait_exit(30.0)
    err = game.stderr()
    for mark in ("AddressSanitizer", "LeakSanitizer", "UndefinedBehaviorSanitizer", "runtime error:"):
        check(mark not in err, "sanitizer report:\n" + err[-8000:])
    check(code == 0, f"the program ended with exit code {code}:\n" + err[-4000:])
    # SDL's disk audio output announces itself on standard error.
    notice = ("CRITICAL: You are using the SDL disk i/o audio driver!", "CRITICAL:  Writing to file [")
    own = [line for line in err.splitlines() if not line.startswith(notice)]
    check(not own, "the program wrote to standard error:\n" + "\n".join(own))


def scenario_screenshot(x, program, out):
    game = start(x, program)
    wait_for_game_picture(x, game, PICTURE_DEADLINE, True)
    # A sale for money, then the upgrades, hiring and overtime it pays for.
    play_for(x, game, 40.0, buttons=[gv.SELL, gv.UPGRADE, gv.HIRE, gv.OVERTIME, gv.UPGRADE, gv.BUY], spacing=1.1)
    x.run(["xdotool", "mousemove", "--sync", str(x.width - 1), str(x.height // 2)])  # off the buttons
    time.sleep(1.5)
    x.save_png(out)
    print(f"wrote {out}")
    close_and_check(game)


# ---------------------------------------------------------------------------
# The texts in their frames.
#
# The quotes come from the game's random numbers, which start from a fixed
# seed: with no draws but the line's before it, the first quote (10 s in,
# shown for 10 s) is "Stonks!"; an overtime takes three draws, and three
# overtimes between the first quote and the second (about 37 s in) make the
# second "Competiton is Important! / No, scratch that. / INCOMPETENT
# competition is important!", of three lines. Hiring draws a varying number,
# so nothing here hires; trades and upgrades draw none.
SECOND_QUOTE_OVERTIMES = 3
# Screenshots are spaced while waiting: each one takes the X server and a
# process, which slows the game (and the scenarios run beside this one).
POLL_SPACING = 0.2


def alike(a, b):
    """Two reads of a text's pixels show the same text. The card moves with
    the camera by fractions of a pixel, so its text's edge pixels come and go
    from frame to frame: on a dimmed card, whose half-transparent text is
    nearer the paper's shade, a quarter of them. Two different texts share
    few of their pixels."""
    return len(a ^ b) <= max(3, len(a | b) // 3)


class Look:
    def __init__(self, x, game):
        self.x, self.game = x, game
        self.g = game.geometry()
        self.away = (x.width - 1, x.height // 2)  # the paper right of the buttons
        self.card_inside, self.card_barrier, self.card_edge, self.card_art = None, set(), set(), set()
        self.memo_inside, self.memo_art = None, set()
        self.shots = os.environ.get("ACCEPT_SHOTS")

    def save(self, name):
        """With ACCEPT_SHOTS set to a folder, the screen of a checked state is kept there."""
        if self.shots:
            self.x.save_png(os.path.join(self.shots, name.replace(" ", "_") + ".png"))

    def point(self, sx, sy):
        self.game.point(sx, sy)

    def point_away(self):
        self.point(*self.away)

    def read(self, area, find):
        """The pixels of the area that find(pixels, screenshot) picks, the same
        in two screenshots in a row (not a screen read while a frame was half
        put on it); with the last screenshot's pixels and the screenshot."""
        def attempt():
            found = []
            for shot in (self.x.screenshot(), self.x.screenshot()):
                pixels = gv.ViewPixels(shot, self.g, area)
                found.append((find(pixels, shot), pixels, shot))
            return found[1] if alike(found[0][0], found[1][0]) else None
        return poll("the screen does not settle", 3.0, attempt)

    def idle(self, timeout=10.0):
        """Waits for the shared cooldown to be over: the SELL face lit. The
        longest, an overtime's, is 120 steps: 2 s, and more on a busy machine."""
        poll("the cooldown is not over (the SELL face stays dimmed)", timeout,
             lambda: gv.face(self.x.screenshot(), self.g, gv.SELL) == "usable", interval=POLL_SPACING)

    def act(self, button, name, done=None, attempts=3, hold=0.25):
        """Clicks a button once the cooldown is over, until done() sees the
        action taken (by default: it started the cooldown, the SELL face
        dims), so that each action is taken once. The game reads the button
        as held at a step: on a busy machine a click can fall between two
        steps, and is then lost and made again. A click is held for less than
        the cooldown that its action starts (60 steps for a trade, 120 for an
        overtime, 20 for an upgrade), or it would act twice."""
        if done is None:
            def done():
                return gv.face(self.x.screenshot(), self.g, gv.SELL) == "dimmed"
        for attempt in range(attempts):
            self.idle()
            self.game.press(*gv.to_screen(self.g, *button), hold=hold)
            self.point_away()
            try:
                return poll(f"a click on {name} is not taken (no money for it?)", 3.0, done, interval=POLL_SPACING)
            except AcceptanceError:
                if attempt == attempts - 1:
                    raise

    # -- the upgrade card
    def card_reference(self):
        """The card's frame, read at the start (tier 0, money for it, the mouse
        away): its outline closed round its face. A dimmed card's outline is
        pale, so later reads take the outline from here."""
        self.point_away()
        self.idle()
        text, pixels, shot = self.read(gv.CARD_AREA, lambda pixels, shot: pixels.where(gv.is_text_ink))
        check(gv.card_usable(shot, self.g), "the card is dimmed at the start (tier 0 costs 50k $, the start has 100k $)")
        self.card_barrier = pixels.where(gv.is_frame_ink)
        self.card_edge = gv.beside(self.card_barrier)
        self.card_inside, closed = gv.frame_region(pixels, gv.CARD_INSIDE, self.card_barrier)
        check(closed, "the upgrade card's ink outline is not closed round its face")
        # The band's lettering blends ink with gold into dark greys like a
        # text's: those pixels are the card's own, and any other dark pixel on
        # the band is a text that runs into it. On a dimmed card the lettering
        # blends otherwise, and only the face above the band is read.
        self.card_art = {p for p in text if p[1] >= gv.CARD_BAND_TOP}
        print(f"card: outline closed round {len(self.card_inside)} view pixels")

    def card_text(self):
        def find(pixels, shot):
            text = pixels.where(gv.is_text_ink) - self.card_art - self.card_edge
            return text if gv.card_usable(shot, self.g) else {p for p in text if p[1] < gv.CARD_BAND_TOP}
        return self.read(gv.CARD_AREA, find)

    def card_texts(self, what, tier_text=None):
        """The card with the mouse away (its name above the origin, the price
        below it) and with the mouse on it (the description from its top line):
        every text pixel inside the frame, 2 view pixels clear of the outline;
        the description dark against the card where the card is drawn whole.
        Returns the name and price's pixels."""
        self.point_away()
        self.idle()
        text, pixels, shot = self.card_text()
        usable = gv.card_usable(shot, self.g)
        state = "whole" if usable else "dimmed"
        check(text, f"{what}: no dark text on the card ({state}) with the mouse away")
        if tier_text is not None:
            check(not alike(text, tier_text), f"{what}: the card shows the tier it showed before")
        bad = gv.outside_frame(text, self.card_inside)
        check(not bad, f"{what}: {len(bad)} pixels of the name and price reach the card's frame, first at {bad[:3]}")
        rows = gv.text_rows(text)
        self.save(f"{what} name")

        self.point(*gv.to_screen(self.g, gv.UPGRADE[0] + 0.5, gv.UPGRADE[1] + 0.5))
        def described():
            desc, dpix, dshot = self.card_text()
            check(desc, "no dark text on the card with the mouse on it (a description too light to read?)")
            check(not alike(desc, text), "the card shows the same text with the mouse on it")
            return desc, dpix, dshot
        desc, dpix, dshot = poll(f"{what}: no description with the mouse on the card", 2.0, described)
        top = gv.text_rows(desc)[0]
        low, high = gv.CARD_DESCRIPTION_TOP
        check(low <= top <= high, f"{what}: the text shown with the mouse on the card starts at y {top}, "
                                  f"not on the description's top line ({low} to {high})")
        bad = gv.outside_frame(desc, self.card_inside)
        check(not bad, f"{what}: {len(bad)} pixels of the description reach the card's frame, first at {bad[:3]}")
        ratio = gv.text_against(dpix, desc, self.card_inside - desc)
        if usable:
            check(ratio >= 4.5, f"{what}: the description reads {ratio:.1f} : 1 against the card, under 4.5 : 1")
        self.save(f"{what} description")
        self.point_away()
        print(f"{what} ({state} card): name and price in rows {rows[0]}-{rows[1]}, description from row {top}, "
              f"{len(desc)} pixels, contrast {ratio:.1f} : 1, all inside the frame")
        return text

    def upgrade(self, what, shown):
        """Buys the card's tier: the card shows the next tier. (The card's
        cooldown, 20 steps, can be over before a screenshot sees it.)"""
        def changed():
            self.idle()
            text = self.card_text()[0]
            check(not alike(text, shown), "the card still shows the tier bought")
            return True
        self.act(gv.UPGRADE, f"the upgrade card ({what})", done=changed, hold=0.1)

    def light_faces(self):
        """The labels and prices of the light faces inside their outlines, and
        room above the label for the market experiment's upper line: the label
        raised by 12 rows keeps as clear of the outline. (The market
        experiment's face comes with the tenth upgrade, minutes into a game:
        its own labels are checked in-process, tests/game/TextInFrames_test.cpp.)"""
        self.idle()
        for name, (cx, cy), area, inside in gv.LIGHT_FACES:
            text, pixels, shot = self.read(
                area, lambda pixels, shot: pixels.where(gv.is_text_ink) - gv.beside(pixels.where(gv.is_frame_ink)))
            frame, closed = gv.frame_region(pixels, inside)
            check(closed, f"{name}: the face's outline is not closed")
            check(text, f"{name}: no dark label on the face")
            bad = gv.outside_frame(text, frame)
            check(not bad, f"{name}: {len(bad)} pixels of the label and price reach the face's outline, first at {bad[:3]}")
            label = {p for p in text if p[1] < cy - 4}
            check(label, f"{name}: no label above the price")
            raised = {(x, y - gv.UPPER_LABEL_RISE) for x, y in label}
            bad = gv.outside_frame(raised, frame)
            check(not bad, f"{name}: no room on the face for a label line 12 rows above this one (the market "
                           f"experiment's \"Market\"): {len(bad)} of its pixels would reach the outline, first at {bad[:3]}")
            rows = gv.text_rows(text)
            room = gv.text_rows(label)[0] - gv.UPPER_LABEL_RISE - min(y for x, y in frame if x == cx)
            print(f"{name} face: label and price in rows {rows[0]}-{rows[1]}, inside the outline; a line above the "
                  f"label would start {room} rows below the outline")

    # -- the quote memo
    def memo(self, shot):
        return gv.ViewPixels(shot, self.g, gv.MEMO_AREA)

    def memo_text(self):
        """The dark pixels inside the memo's outline. The line and the
        stickers that the buttons leave on it scroll through the memo's
        rectangle beside the memo, never over it: when the line runs low, an
        overtime's cup with its dark rim crosses the strip above the memo for
        longer than the wait between two quotes. A text that runs into the
        outline or beyond it has its pixels inside beside the outline, where
        the quote's check finds them."""
        return (self.memo(self.x.screenshot()).where(gv.is_text_ink) & self.memo_inside) - self.memo_art

    def empty_memo(self, what):
        """The memo with no quote reads as a finished note: its ink outline
        closed round it (the badge's ring on its corner), its three rules drawn
        along it, the gold badge on its corner, and nothing written in it."""
        shot = self.x.screenshot()
        pixels = self.memo(shot)
        inside, closed = gv.frame_region(pixels, gv.MEMO_INSIDE)
        check(closed, f"{what}: the memo's outline is open")
        low, high = gv.MEMO_INSIDE_SIZE
        check(low <= len(inside) <= high, f"{what}: the memo's outline closes round {len(inside)} view pixels, "
                                          f"not the memo's {low} to {high}")
        for row, x0, x1 in gv.MEMO_RULES:
            ruled = sum(1 for vx in range(x0, x1) if gv.is_rule(*pixels.at((vx, row))))
            check(ruled >= 0.95 * (x1 - x0), f"{what}: the memo's rule at y {row} is drawn on {ruled} of {x1 - x0} pixels")
        badge = gv.ViewPixels(shot, self.g, gv.MEMO_BADGE).where(gv.is_gold)
        check(len(badge) >= 80, f"{what}: no gold quote badge on the memo's corner ({len(badge)} gold pixels)")
        dark = pixels.where(gv.is_text_ink)
        written = dark & inside
        check(not written, f"{what}: the empty memo holds {len(written)} dark pixels")
        # The badge's ink marks blend with its gold into dark greys like a
        # text's: they are the memo's own.
        self.memo_inside, self.memo_art = inside, dark
        self.save(f"{what} empty memo")
        print(f"{what}: the empty memo is whole: outline closed round {len(inside)} view pixels, "
              f"three rules, the badge ({len(badge)} gold pixels)")

    def wait_quote(self, what, timeout):
        """Waits for a quote typed out in full: text in the memo that stays the
        same over a second (it is typed 24 characters a second)."""
        def typed():
            first = self.memo_text()
            check(first, "no quote in the memo")
            time.sleep(1.0)
            return first if first == self.memo_text() else None
        return poll(f"{what}: no quote typed out in the memo", timeout, typed, interval=0.5)

    def quote(self, what, timeout, lines=None):
        text = self.wait_quote(what, timeout)
        bad = gv.outside_frame(text, self.memo_inside)
        check(not bad, f"{what}: {len(bad)} pixels of the quote reach the memo's outline or lie outside it, "
                       f"first at {bad[:3]}")
        shown = gv.memo_lines(text)
        count = sum(shown)
        check(shown == [True] * count + [False] * (len(shown) - count),
              f"{what}: the quote's lines are not its memo's first lines ({shown})")
        if lines is not None:
            check(count == lines, f"{what}: the quote has {count} lines, not the {lines} of the quote that the game's "
                                  f"fixed start seed picks here (did the game's random draws change?)")
        self.save(f"{what}")
        print(f"{what}: a quote of {count} line(s), {len(text)} pixels, all inside the memo")

    def wait_memo_empty(self, what, timeout):
        def empty():
            text = self.memo_text()
            check(not text, f"{len(text)} dark pixels in the memo, rows {gv.text_rows(text)}, first at {sorted(text)[:3]}")
            return True
        poll(f"{what}: the quote does not leave the memo", timeout, empty, interval=0.5)


def scenario_look(x, program):
    game = start(x, program)
    wait_for_game_picture(x, game, PICTURE_DEADLINE, True)
    look = Look(x, game)

    # Before the first quote: the empty memo, then the card of each tier that
    # the money of the start and a sale pay for; no draw of the random numbers.
    look.empty_memo("before the first quote")
    look.card_reference()
    shown = look.card_texts("tier 0")
    look.light_faces()
    look.act(gv.SELL, "SELL")
    for tier in range(3):
        look.upgrade(f"tier {tier}", shown)
        shown = look.card_texts(f"tier {tier + 1}", shown)
    look.act(gv.SELL, "SELL")  # money for the overtimes

    # The quotes keep the game's time, in steps: on a busy machine its steps
    # come slower than 60 a second, so the waits allow for half that.
    look.quote("the first quote", 25.0, lines=1)
    for _ in range(SECOND_QUOTE_OVERTIMES):
        look.act(gv.OVERTIME, "Overtime")
    look.wait_memo_empty("the first quote", 25.0)
    look.empty_memo("between the quotes")
    look.quote("the second quote", 45.0, lines=3)

    close_and_check(game)


# Each scenario with the size of the X screen it runs on.
SCENARIOS = {"start": (scenario_start, (1024, 768)), "bare": (scenario_bare, (1024, 768)), "clicks": (scenario_clicks, (1024, 768)),
             "monitor": (scenario_monitor, (1920, 1080)), "play": (scenario_play, (1024, 768)),
             "look": (scenario_look, (1280, 720)),
             "screenshot": (scenario_screenshot, (640, 360))}


def main(argv):
    if len(argv) < 3 or argv[2] not in SCENARIOS or (argv[2] == "screenshot") != (len(argv) == 4):
        print(__doc__)
        return 2
    program = os.path.abspath(argv[1])
    check(os.path.exists(program), f"no program {program}")
    check(os.path.exists(os.path.join(os.path.dirname(program), "data.win")), "no data.win beside the program")
    scenario, (width, height) = SCENARIOS[argv[2]]
    extra = [os.path.abspath(a) for a in argv[3:]]
    ok = False
    try:
        with XSession(width, height, window_manager=argv[2] != "bare") as x:
            try:
                scenario(x, program, *extra)
                ok = True
            except AcceptanceError:
                shot = os.path.join(x.tmp, "failure.png")
                x.save_png(shot)
                print(f"screen at the failure: {shot}; program output in {x.tmp}")
                raise
    except AcceptanceError as e:
        print(f"FAILED: {e}")
        return 1
    print("passed" if ok else "FAILED")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
