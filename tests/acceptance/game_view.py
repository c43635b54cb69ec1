"""What the shipped game looks like on the screen, for the acceptance tests:
its view, where its buttons stand in it, and how to read their faces and its
texts back from a screenshot. The positions are those of game/assets/Room.cpp
(see game/assets/README.md); the GUI layer is drawn in window pixels."""

from xsession import check

VIEW_W, VIEW_H = 640, 360
ROOM_SPEED = 60

# Buttons: the instance position (the centre of the face) in the view.
BUY = (284, 100)
SELL = (356, 100)
HIRE = (560, 142)
OVERTIME = (560, 274)
UPGRADE = (560, 60)

# GUI texts (window pixels from the client area's top-left).
# Generous, so that they hold the texts also where the GUI layer is scaled.
VALUE_AREA = (160, 40, 320, 50)     # the value, centred on 320 from y 45
MONEY_AREA = (0, 110, 160, 45)      # the money, from (5, 125)


def to_screen(geometry, view_x, view_y):
    """A point of the view on the screen, for a window whose frame fills its client area."""
    x, y, w, h = geometry
    return x + view_x * w / VIEW_W, y + view_y * h / VIEW_H


def gui_area(geometry, area):
    x, y, _, _ = geometry
    ax, ay, aw, ah = area
    return x + ax, y + ay, aw, ah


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
    """Green pixels of "Stock Value" and the value, in the top band of the window."""
    x, y, w, _ = geometry
    return image.count(x, y, w, 48, is_green)


def check_picture(image, geometry, what):
    """The game's picture in the window: the green title, the BUY and SELL
    faces where the view puts them, paper in the corners (the frame fills
    the window)."""
    check(title_pixels(image, geometry) > 200, f"{what}: no green title \"Stock Value\" at the top")
    for name, button in (("BUY", BUY), ("SELL", SELL)):
        if face(image, geometry, button) is None:
            seen = image.pixel(*to_screen(geometry, *button))
            check(False, f"{what}: no {name} face at its place in the view (window {geometry}, colour {seen})")
    x, y, w, h = geometry
    for cx, cy in ((x + w - 3, y + 3), (x + w - 3, y + h - 3)):
        r, g, b = image.pixel(cx, cy)
        check(r > 150 and g > 150 and b > 150, f"{what}: the frame does not reach ({cx}, {cy}) of the window {geometry}")
