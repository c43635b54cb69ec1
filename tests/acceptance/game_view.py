"""What the shipped game looks like on the screen, for the acceptance tests:
its view, where its buttons stand in it, and how to read their faces and its
texts back from a screenshot. The positions are those of game/assets/Room.cpp
(see game/assets/README.md). The game keeps its aspect: its picture is the
view scaled into the largest 16:9 rectangle centred in the window, with black
bars beside it, and the GUI layer is scaled with it."""

from xsession import check

VIEW_W, VIEW_H = 640, 360
ROOM_SPEED = 60

# Buttons: the instance position (the centre of the face) in the view.
BUY = (284, 100)
SELL = (356, 100)
HIRE = (560, 142)
OVERTIME = (560, 274)
UPGRADE = (560, 60)

# GUI texts (view pixels; the GUI layer has the view's size).
VALUE_AREA = (160, 40, 320, 50)     # the value, centred on 320 from y 45
MONEY_AREA = (0, 110, 160, 45)      # the money, from (5, 125)


def picture(geometry):
    """The rectangle of the window that the game's picture fills, as the
    engine places it when it keeps the aspect: the whole width with bars above
    and below, or the whole height with bars left and right."""
    x, y, w, h = geometry
    aspect = VIEW_W / VIEW_H
    if h > w / aspect:
        lh = w * VIEW_H / VIEW_W
        top = int((h - lh) / 2)
        return x, y + top, w, int(top + lh) - top
    lw = h * aspect
    left = int((w - lw) / 2)
    return x + left, y, int(left + lw) - left, h


def to_screen(geometry, view_x, view_y):
    """A point of the view on the screen."""
    px, py, pw, ph = picture(geometry)
    return px + view_x * pw / VIEW_W, py + view_y * ph / VIEW_H


def gui_area(geometry, area):
    """A rectangle of the GUI layer (view pixels) on the screen."""
    px, py, pw, ph = picture(geometry)
    ax, ay, aw, ah = area
    sx, sy = pw / VIEW_W, ph / VIEW_H
    return px + ax * sx, py + ay * sy, aw * sx, ah * sy


def is_ink(r, g, b):
    return r < 90 and g < 90 and b < 90


def money_text(image, geometry):
    """The black pixels of the money text (the paper behind it scrolls)."""
    return image.mask(*gui_area(geometry, MONEY_AREA), is_ink)


def value_text(image, geometry):
    return image.mask(*gui_area(geometry, VALUE_AREA), is_green)


def is_green(r, g, b):
    return g > 100 and r < 70 and b < 70


FACE_SAMPLES = ((-24, 8), (24, 8), (-20, -8))  # on a face's body, clear of its label


def face(image, geometry, button):
    """'usable', 'dimmed' or None (no face there): the body of a BUY or SELL
    face, left and right of its label, is dark blue, or grey-blue at half
    alpha. 'mixed' when the screen was read while a frame that changes the
    face was being put on it."""
    bx, by = button

    def kind(r, g, b):
        if b > r + 8 and r < 80:
            return "usable"
        if b > r + 6 and 100 <= r < 200:
            return "dimmed"
        return None
    kinds = {kind(*image.pixel(*to_screen(geometry, bx + dx, by + dy))) for dx, dy in FACE_SAMPLES}
    if None in kinds:
        return None
    return kinds.pop() if len(kinds) == 1 else "mixed"


def title_pixels(image, geometry):
    """Green pixels of "Stock Value" and the value, in the top band of the picture."""
    return image.count(*gui_area(geometry, (0, 0, VIEW_W, 48)), is_green)


def title_centre(image, geometry):
    """The mean x of the title's green pixels, as a fraction of the picture's width."""
    ax, ay, aw, ah = gui_area(geometry, (0, 0, VIEW_W, 48))
    bits = image.mask(ax, ay, aw, ah, is_green)
    width = min(image.width, int(ax + aw)) - max(0, int(ax))
    xs = [i % width for i, bit in enumerate(bits) if bit]
    return (sum(xs) / len(xs)) / width if xs else -1.0


def check_picture(image, geometry, what):
    """The game's picture in the window: the green title centred at the top
    (the GUI layer scaled with the room), the BUY and SELL faces where the
    view puts them, paper in the picture's corners and black bars where the
    window is wider or taller than the picture."""
    check(title_pixels(image, geometry) > 200, f"{what}: no green title \"Stock Value\" at the top")
    centre = title_centre(image, geometry)
    check(abs(centre - 0.5) < 0.04, f"{what}: the title is not centred over the picture (at {centre:.3f} of its width)")
    for name, button in (("BUY", BUY), ("SELL", SELL)):
        if face(image, geometry, button) is None:
            seen = image.pixel(*to_screen(geometry, *button))
            check(False, f"{what}: no {name} face at its place in the view (window {geometry}, colour {seen})")
    px, py, pw, ph = picture(geometry)
    for cx, cy in ((px + pw - 3, py + 3), (px + pw - 3, py + ph - 3)):
        r, g, b = image.pixel(cx, cy)
        check(r > 150 and g > 150 and b > 150, f"{what}: the picture does not reach ({cx}, {cy}) of {picture(geometry)}")
    x, y, w, h = geometry
    bars = [(x + w // 2, y + 1)] if py > y + 2 else [(x + 1, y + h // 2)] if px > x + 2 else []
    for cx, cy in bars:
        check(image.pixel(cx, cy) == (0, 0, 0), f"{what}: no black bar at ({cx}, {cy}) beside the picture {picture(geometry)}")
