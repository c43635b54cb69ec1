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


def texts_differ(a, b):
    """Two masks of a text show different texts. The paper behind the GUI's
    texts scrolls, so a few of a text's edge pixels come and go from frame to
    frame (about 1 in 100); another number changes whole glyphs."""
    return sum(1 for p, q in zip(a, b) if p != q) > 4 + sum(a) / 100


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


# ---------------------------------------------------------------------------
# Texts in their frames. The game's art puts its texts in frames outlined in
# ink: the upgrade card (spr_upgrade at the upgrade button), the light button
# faces (spr_button) and the quote memo of the GUI panel (spr_interface). A
# frame is read from the screen as the region its ink outline closes round a
# point inside it; the texts are black (or half-transparent black on a dimmed
# card), neutral grey where their edges blend, while the outlines are ink
# blue. Everything here is in view pixels, read one sample per view pixel at
# the centre of its place on the screen.

# The upgrade card, its frame from (490, 5) to (630, 102) of the view, and the
# paper around it down to the hire face's outline (at y 106).
CARD_AREA = (482, 0, 158, 105)
CARD_INSIDE = (494, 50)            # on the card's face, left of any text
CARD_BAND = (500, 95)              # on the gold band along the card's bottom
CARD_BAND_TOP = 90                 # the band's first row, with its ink lettering "UPGRADE"
CARD_DESCRIPTION_TOP = (14, 22)    # the description's first row of pixels (drawn from y 15)

# The light faces (spr_button) of the hire and overtime buttons, their label
# 20 above the centre and the price at it, their outline from 36 above the
# centre to 20 below and 62 to each side: name, centre, the area with the
# paper around the face, a point inside it. The market experiment's face is
# the same sprite with a second label line, "Market", 12 above the first.
LIGHT_FACES = (("Hire Workers", (560, 142), (490, 105, 142, 64), (502, 134)),
               ("Overtime", (560, 274), (490, 232, 142, 68), (502, 266)))
UPPER_LABEL_RISE = 12

# The quote memo (GUI pixels: the GUI layer has the view's size): from (84, 232)
# to (446, 292), stepped up to 275 right of x 342, with its tail on the left and
# the quote badge on its top-left corner; the area reaches to the cooldown
# card's outline (y 295) and clear of the right-hand buttons.
MEMO_AREA = (60, 218, 420, 76)
MEMO_INSIDE = (100, 262)
MEMO_LINES = (240, 15, 3)          # a quote's first line at y 240, 15 apart, three at most
MEMO_RULES = ((253, 96, 434), (268, 96, 434), (283, 96, 330))  # row, from x, to x
MEMO_BADGE = (70, 223, 17, 17)     # the gold quote badge round (78, 231)
MEMO_INSIDE_SIZE = (17000, 22000)  # view pixels inside the memo's outline
TEXT_MARGIN = 2                    # view pixels a text keeps from its frame's outline


def is_text_ink(r, g, b):
    """Black text, or its edges blended with the light face under it."""
    return r + g + b < 450 and max(r, g, b) - min(r, g, b) <= 8


def is_frame_ink(r, g, b):
    """The ink blue of the outlines (0x1F2A44)."""
    return b - r >= 20 and r + g + b < 400


def is_rule(r, g, b):
    return b - r >= 15 and 480 < r + g + b < 700


def is_gold(r, g, b):
    return r > 200 and 140 < g < 210 and b < 110


def luminance(rgb):
    def channel(c):
        v = c / 255.0
        return v / 12.92 if v <= 0.04045 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def contrast(a, b):
    return (max(a, b) + 0.05) / (min(a, b) + 0.05)


class ViewPixels:
    """A rectangle of the view read from a screenshot, one colour per view pixel."""

    def __init__(self, image, geometry, area):
        self.x0, self.y0, self.w, self.h = area
        px, py, pw, ph = picture(geometry)
        sx, sy = pw / VIEW_W, ph / VIEW_H
        rows = []
        for vy in range(self.y0, self.y0 + self.h):
            y = min(image.height - 1, int(py + (vy + 0.5) * sy))
            base = y * image.width
            for vx in range(self.x0, self.x0 + self.w):
                i = (base + min(image.width - 1, int(px + (vx + 0.5) * sx))) * 3
                rows.append(tuple(image.data[i:i + 3]))
        self.rgb = rows

    def contains(self, p):
        return self.x0 <= p[0] < self.x0 + self.w and self.y0 <= p[1] < self.y0 + self.h

    def at(self, p):
        return self.rgb[(p[1] - self.y0) * self.w + p[0] - self.x0]

    def where(self, predicate):
        return {(self.x0 + i % self.w, self.y0 + i // self.w) for i, c in enumerate(self.rgb) if predicate(*c)}

    def on_edge(self, p):
        return p[0] in (self.x0, self.x0 + self.w - 1) or p[1] in (self.y0, self.y0 + self.h - 1)


def frame_region(pixels, inside, barrier=None):
    """The pixels that the frame's ink outline closes round the point inside
    (4-connected, the outline's pixels not included), and whether the outline
    is closed: the region does not run out to the edge of the area read."""
    barrier = pixels.where(is_frame_ink) if barrier is None else barrier
    check(inside not in barrier, f"the point {inside} meant inside the frame is on its outline")
    region, todo, closed = {inside}, [inside], True
    while todo:
        x, y = todo.pop()
        for q in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if q in region or q in barrier or not pixels.contains(q):
                continue
            if pixels.on_edge(q):
                closed = False
            region.add(q)
            todo.append(q)
    return region, closed


def beside(pixels):
    """The pixels and their 8 neighbours (round an outline: its edge, where
    its ink blends with a yellowish face into greys like a text's)."""
    return {(x + dx, y + dy) for x, y in pixels for dx in (-1, 0, 1) for dy in (-1, 0, 1)}


def outside_frame(text, region, margin=TEXT_MARGIN):
    """The text pixels that come within margin view pixels of their frame's
    outline or lie outside it, sorted."""
    def clear(p):
        return all((p[0] + dx, p[1] + dy) in region
                   for dy in range(-margin, margin + 1) for dx in range(-margin, margin + 1))
    return sorted((p for p in text if not clear(p)), key=lambda p: (p[1], p[0]))


def text_rows(text):
    ys = sorted({p[1] for p in text})
    return (ys[0], ys[-1]) if ys else None


def text_against(pixels, text, region):
    """The contrast of a text with the face under it: the darkest tenth of its
    pixels against the face's middle colour, away from the text."""
    near = beside(text)
    face = sorted(luminance(pixels.at(p)) for p in region if p not in near)
    ink = sorted(luminance(pixels.at(p)) for p in text)
    check(face and ink, "no face or no text to compare")
    return contrast(sum(ink[:max(1, len(ink) // 10)]) / max(1, len(ink) // 10), face[len(face) // 2])


def card_usable(image, geometry):
    """The card is drawn whole (money for its tier and no cooldown) rather
    than dimmed to half alpha: its gold band is gold, not pale."""
    r, g, b = image.pixel(*to_screen(geometry, CARD_BAND[0] + 0.5, CARD_BAND[1] + 0.5))
    return is_gold(r, g, b)


def memo_lines(text):
    """Which of the memo's three lines hold text: a line's pixels in the rows
    of its small letters (5 to 10 below the line's top)."""
    top, step, count = MEMO_LINES
    rows = {p[1] for p in text}
    return [any(top + step * i + 5 <= y <= top + step * i + 10 for y in rows) for i in range(count)]
