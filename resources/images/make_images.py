#!/usr/bin/env python3
"""Draws the program's own bitmaps, icons and cursors as XPM files (one per resource number or
name) into bitmaps/, icons/ and cursors/ beside this script. Run it again after changing a picture;
the XPM files are what the build embeds."""

import os

HERE = os.path.dirname(os.path.abspath(__file__))

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
GREY = (192, 192, 192)
DARK = (128, 128, 128)
NONE = None  # transparent (icons and cursors)


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive corners, filled
        for y in range(min(y0, y1), max(y0, y1) + 1):
            for x in range(min(x0, x1), max(x0, x1) + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), abs(y1 - y0)
        sx, sy = (1 if x1 >= x0 else -1), (1 if y1 >= y0 else -1)
        err = dx - dy
        while True:
            self.set(x0, y0, c)
            if (x0, y0) == (x1, y1):
                return
            e2 = 2 * err
            if e2 > -dy:
                err -= dy
                x0 += sx
            if e2 < dx:
                err += dx
                y0 += sy

    def poly(self, pts, c):  # filled polygon, pixel centres
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if ay == by:
                    continue
                if min(ay, by) <= y + 0.5 < max(ay, by):
                    xs.append(ax + (y + 0.5 - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(round(xs[i])), int(round(xs[i + 1])) + 1):
                    self.set(x, y, c)
        for i in range(len(pts)):
            (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
            self.line(ax, ay, bx, by, c)

    def disc(self, cx, cy, r, c, ring=None):
        for y in range(cy - r - 1, cy + r + 2):
            for x in range(cx - r - 1, cx + r + 2):
                d2 = (x - cx) ** 2 + (y - cy) ** 2
                if d2 <= r * r:
                    self.set(x, y, c)
                if ring is not None and (r - 1.5) ** 2 <= d2 <= r * r:
                    self.set(x, y, ring)


def write_xpm(path, canvas, hotspot=None):
    colours = {}
    for row in canvas.px:
        for c in row:
            if c not in colours:
                colours[c] = None
    chars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789#$%&*+-=@"
    keys = list(colours)
    cpp = 1 if len(keys) <= len(chars) else 2
    codes = {}
    for i, k in enumerate(keys):
        codes[k] = chars[i] if cpp == 1 else chars[i // len(chars)] + chars[i % len(chars)]
    name = os.path.splitext(os.path.basename(path))[0]
    values = f"{canvas.w} {canvas.h} {len(keys)} {cpp}"
    if hotspot:
        values += f" {hotspot[0]} {hotspot[1]}"
    lines = ["/* XPM */", f"static const char *img_{name}[] = {{", f'"{values}",']
    for k in keys:
        spec = "None" if k is None else "#%02X%02X%02X" % k
        lines.append(f'"{codes[k]} c {spec}",')
    for y, row in enumerate(canvas.px):
        end = "," if y + 1 < canvas.h else ""
        lines.append('"' + "".join(codes[c] for c in row) + '"' + end)
    lines.append("};")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def save(kind, name, canvas, hotspot=None):
    folder = os.path.join(HERE, kind)
    os.makedirs(folder, exist_ok=True)
    write_xpm(os.path.join(folder, f"{name}.xpm"), canvas, hotspot)


# ---- bitmaps ----

def mark(bg, fg, shape):
    """A 5 x 9 mark of the bars above the ruler."""
    c = Canvas(5, 9, bg)
    if shape == "pin":  # snapshot: a pin with a round head
        c.rect(0, 0, 4, 4, fg)
        c.frame(0, 0, 4, 4, BLACK)
        c.rect(2, 5, 2, 8, BLACK)
    elif shape == "start":  # a bracket opening to the right
        c.rect(0, 0, 1, 8, fg)
        c.rect(0, 0, 4, 1, fg)
        c.rect(0, 7, 4, 8, fg)
    elif shape == "end":
        c.rect(3, 0, 4, 8, fg)
        c.rect(0, 0, 4, 1, fg)
        c.rect(0, 7, 4, 8, fg)
    elif shape == "diamond":
        c.poly([(2, 0), (4, 4), (2, 8), (0, 4)], fg)
    return c


def bitmaps():
    save("bitmaps", "163", mark(WHITE, (0, 0, 192), "pin"))
    save("bitmaps", "159", mark((125, 255, 255), (0, 0, 128), "start"))
    save("bitmaps", "160", mark((125, 255, 255), (0, 0, 128), "end"))
    save("bitmaps", "139", mark((255, 255, 0), (160, 0, 0), "start"))
    save("bitmaps", "140", mark((255, 255, 0), (160, 0, 0), "end"))
    save("bitmaps", "165", mark(WHITE, (0, 128, 0), "diamond"))
    save("bitmaps", "158", mark(WHITE, (160, 0, 160), "diamond"))

    thumb = Canvas(9, 9, GREY)
    thumb.frame(0, 0, 8, 8, BLACK)
    thumb.line(1, 1, 7, 1, WHITE)
    thumb.line(1, 1, 1, 7, WHITE)
    thumb.line(2, 7, 7, 7, DARK)
    thumb.line(7, 2, 7, 7, DARK)
    thumb.rect(4, 3, 4, 5, BLACK)
    save("bitmaps", "164", thumb)

    knob = Canvas(9, 9, GREY)
    knob.disc(4, 4, 3, (0, 0, 160), BLACK)
    save("bitmaps", "166", knob)

    # The crawling selection frame's pattern: diagonal stripes four pixels wide, so that moving
    # the brush origin by four pixels swaps black and white on every edge of the frame.
    stripes = Canvas(8, 8, WHITE)
    for y in range(8):
        for x in range(8):
            if (x + y) % 8 < 4:
                stripes.set(x, y, BLACK)
    save("bitmaps", "167", stripes)

    marker = Canvas(16, 16, WHITE)
    marker.poly([(3, 2), (12, 2), (12, 9), (7, 13), (3, 9)], (255, 255, 0))
    marker.frame(3, 2, 12, 2, BLACK)
    save("bitmaps", "314", marker)

    # Shown by the compile in place of a frame copied from its source file as it is: a film
    # strip with an arrow through it, in the 16 colours of the old displays.
    copied = Canvas(160, 120, (0, 0, 128))
    copied.rect(20, 30, 139, 89, BLACK)
    for x in range(24, 136, 12):
        copied.rect(x, 34, x + 6, 39, WHITE)
        copied.rect(x, 80, x + 6, 85, WHITE)
    copied.rect(28, 44, 131, 75, (0, 128, 128))
    copied.rect(40, 56, 104, 63, (255, 255, 0))
    copied.poly([(104, 48), (120, 59), (104, 71)], (255, 255, 0))
    copied.frame(0, 0, 159, 119, (192, 192, 192))
    save("bitmaps", "313", copied)

    # Track header backgrounds: 65 wide, a soft vertical shade with the kind's colour down the
    # left edge and a small picture of the kind.
    kinds = {
        "video": ((217, 330), (220, 171), (223, 102), (226, 66)),
        "fx": ((218, 110), (221, 57), (224, 34), (227, 22)),
        "audio": ((215, 220), (219, 114), (222, 68), (225, 44)),
    }
    stripe = {"video": (80, 112, 200), "fx": (40, 150, 80), "audio": (40, 150, 150)}
    for kind, sizes in kinds.items():
        for rid, h in sizes:
            c = Canvas(65, h, GREY)
            for y in range(h):
                v = 232 - (56 * y) // max(1, h - 1)
                for x in range(65):
                    c.set(x, y, (v, v, v))
            c.rect(0, 0, 3, h - 1, stripe[kind])
            s = max(6, min(16, h - 8))
            x0, y0 = 8, (h - s) // 2
            if kind == "video":
                c.rect(x0, y0, x0 + s + 4, y0 + s - 1, (40, 40, 40))
                for k in range(y0 + 1, y0 + s - 1, 3):
                    c.set(x0 + 1, k, WHITE)
                    c.set(x0 + s + 3, k, WHITE)
                c.rect(x0 + 3, y0 + 2, x0 + s + 1, y0 + s - 3, (150, 190, 240))
            elif kind == "audio":
                mid = y0 + s // 2
                amp = [1, 3, 5, 2, 6, 4, 2, 5, 3, 1, 4, 2, 1]
                for i, a in enumerate(amp):
                    a = min(a, s // 2)
                    c.line(x0 + i * 2, mid - a, x0 + i * 2, mid + a, (0, 0, 200))
            else:
                c.line(x0, y0, x0 + s - 1, y0 + s - 1, (0, 100, 40))
                c.line(x0 + s - 1, y0, x0, y0 + s - 1, (0, 100, 40))
                c.line(x0 + 1, y0, x0 + s, y0 + s - 1, (0, 100, 40))
                c.line(x0 + s, y0, x0 + 1, y0 + s - 1, (0, 100, 40))
            save("bitmaps", str(rid), c)

    # Placeholders of clips without a picture of their own, 60 x 45.
    def film(colour, label):
        c = Canvas(60, 45, (32, 32, 32))
        for x in range(3, 58, 6):
            c.rect(x, 2, x + 2, 4, WHITE)
            c.rect(x, 40, x + 2, 42, WHITE)
        c.rect(4, 8, 55, 36, colour)
        c.frame(4, 8, 55, 36, BLACK)
        label(c)
        return c

    def play(c):
        c.poly([(24, 14), (38, 22), (24, 30)], WHITE)

    def flic(c):
        c.rect(22, 13, 25, 31, WHITE)
        c.rect(22, 13, 37, 16, WHITE)
        c.rect(22, 21, 33, 24, WHITE)

    save("bitmaps", "303", film((70, 110, 190), play))
    save("bitmaps", "304", film((150, 80, 170), flic))

    seq = Canvas(60, 45, WHITE)
    for i, off in enumerate((12, 6, 0)):
        x0, y0 = 4 + off, 4 + (12 - off)
        seq.rect(x0, y0, x0 + 39, y0 + 27, (200 - 40 * i, 220 - 30 * i, 255))
        seq.frame(x0, y0, x0 + 39, y0 + 27, BLACK)
    save("bitmaps", "306", seq)

    still = Canvas(60, 45, (150, 200, 255))
    still.frame(0, 0, 59, 44, BLACK)
    still.disc(44, 12, 5, (255, 220, 0))
    still.poly([(2, 42), (20, 16), (34, 34), (42, 26), (57, 42)], (40, 130, 50))
    save("bitmaps", "305", still)

    gone = Canvas(80, 80, GREY)
    gone.frame(0, 0, 79, 79, DARK)
    gone.disc(40, 40, 26, GREY, (200, 0, 0))
    gone.disc(40, 40, 24, GREY, (200, 0, 0))
    for t in range(-2, 3):
        gone.line(22 + t, 22, 58 + t, 58, (200, 0, 0))
    save("bitmaps", "103", gone)

    # The scale buttons of a timeline (13 x 11): up, down and disabled faces.
    for side in ("left", "right"):
        for face in (1, 2, 3):
            c = Canvas(13, 11, GREY)
            c.frame(0, 0, 12, 10, BLACK)
            if face == 2:
                c.line(1, 1, 11, 1, DARK)
                c.line(1, 1, 1, 9, DARK)
            else:
                c.line(1, 1, 11, 1, WHITE)
                c.line(1, 1, 1, 9, WHITE)
                c.line(2, 9, 11, 9, DARK)
                c.line(11, 2, 11, 9, DARK)
            d = 1 if face == 2 else 0
            colour = DARK if face == 3 else BLACK
            if side == "left":
                c.poly([(4 + d, 5 + d), (8 + d, 2 + d), (8 + d, 8 + d)], colour)
            else:
                c.poly([(8 + d, 5 + d), (4 + d, 2 + d), (4 + d, 8 + d)], colour)
            save("bitmaps", f"{side}scale{face}", c)


# ---- icons ----

def padlock(size_canvas, x0, y0):
    c = size_canvas
    body = (230, 190, 40)
    c.rect(x0 + 4, y0 + 1, x0 + 9, y0 + 1, BLACK)
    c.rect(x0 + 3, y0 + 2, x0 + 3, y0 + 6, BLACK)
    c.rect(x0 + 10, y0 + 2, x0 + 10, y0 + 6, BLACK)
    c.rect(x0 + 4, y0 + 2, x0 + 9, y0 + 2, (160, 160, 160))
    c.rect(x0 + 1, y0 + 7, x0 + 12, y0 + 14, body)
    c.frame(x0 + 1, y0 + 7, x0 + 12, y0 + 14, BLACK)
    c.rect(x0 + 6, y0 + 9, x0 + 7, y0 + 12, BLACK)


def icons():
    c = Canvas(16, 16, NONE)
    padlock(c, 1, 0)
    save("icons", "323", c)


# ---- cursors (32 x 32, hot spot given) ----

def arrow(c, x, y):
    pts = [(x, y), (x, y + 15), (x + 4, y + 11), (x + 7, y + 17), (x + 9, y + 16), (x + 6, y + 10), (x + 11, y + 10)]
    c.poly(pts, BLACK)
    inner = [(x + 1, y + 2), (x + 1, y + 13), (x + 4, y + 10), (x + 7, y + 15), (x + 8, y + 15), (x + 5, y + 9), (x + 9, y + 9)]
    c.poly(inner, WHITE)


def frame_box(c, x0, y0, w, h):
    c.rect(x0, y0, x0 + w - 1, y0 + h - 1, WHITE)
    c.frame(x0, y0, x0 + w - 1, y0 + h - 1, BLACK)
    for x in range(x0 + 2, x0 + w - 2, 3):
        c.set(x, y0 + 1, BLACK)
        c.set(x, y0 + h - 2, BLACK)


def double_arrow_h(c, cx, cy, half):
    c.line(cx - half, cy, cx + half, cy, BLACK)
    c.poly([(cx - half, cy), (cx - half + 4, cy - 4), (cx - half + 4, cy + 4)], BLACK)
    c.poly([(cx + half, cy), (cx + half - 4, cy - 4), (cx + half - 4, cy + 4)], BLACK)


def double_arrow_v(c, cx, cy, half):
    c.line(cx, cy - half, cx, cy + half, BLACK)
    c.poly([(cx, cy - half), (cx - 4, cy - half + 4), (cx + 4, cy - half + 4)], BLACK)
    c.poly([(cx, cy + half), (cx - 4, cy + half - 4), (cx + 4, cy + half - 4)], BLACK)


def cursors():
    c = Canvas(32, 32, NONE)
    arrow(c, 0, 0)
    frame_box(c, 12, 16, 16, 11)
    save("cursors", "114", c, (0, 0))

    c = Canvas(32, 32, NONE)
    arrow(c, 0, 0)
    frame_box(c, 10, 17, 10, 10)
    frame_box(c, 20, 17, 10, 10)
    save("cursors", "118", c, (0, 0))

    c = Canvas(32, 32, NONE)
    arrow(c, 0, 0)
    frame_box(c, 14, 14, 12, 9)
    frame_box(c, 18, 19, 12, 9)
    save("cursors", "125", c, (0, 0))

    c = Canvas(32, 32, NONE)
    arrow(c, 0, 0)
    c.rect(14, 15, 27, 28, WHITE)
    c.frame(14, 15, 27, 28, BLACK)
    c.rect(20, 18, 21, 25, BLACK)
    c.rect(17, 21, 24, 22, BLACK)
    save("cursors", "168", c, (0, 0))

    c = Canvas(32, 32, NONE)
    c.disc(15, 15, 11, WHITE, BLACK)
    c.disc(15, 15, 9, WHITE, BLACK)
    for t in range(-1, 2):
        c.line(8 + t, 8, 22 + t, 22, BLACK)
    save("cursors", "170", c, (15, 15))

    c = Canvas(32, 32, NONE)
    double_arrow_h(c, 15, 15, 12)
    c.disc(15, 7, 5, WHITE, BLACK)
    c.line(15, 7, 15, 4, BLACK)
    c.line(15, 7, 17, 7, BLACK)
    save("cursors", "181", c, (15, 15))

    c = Canvas(32, 32, NONE)
    c.rect(15, 2, 15, 29, BLACK)
    c.poly([(15, 12), (11, 8), (19, 8)], BLACK)
    save("cursors", "182", c, (15, 15))

    c = Canvas(32, 32, NONE)
    double_arrow_v(c, 15, 15, 12)
    c.line(6, 15, 24, 15, BLACK)
    save("cursors", "236", c, (15, 15))

    c = Canvas(32, 32, NONE)  # razor: a blade on a cutting line
    c.rect(15, 10, 15, 31, BLACK)
    c.poly([(11, 0), (19, 0), (19, 8), (15, 11), (11, 8)], WHITE)
    c.frame(11, 0, 19, 8, BLACK)
    c.line(11, 8, 15, 11, BLACK)
    c.line(19, 8, 15, 11, BLACK)
    save("cursors", "241", c, (15, 15))

    for rid, flip in (("251", False), ("252", True)):
        c = Canvas(32, 32, NONE)
        x = 15
        c.rect(x, 4, x, 27, BLACK)
        edge = x - 3 if not flip else x + 3
        c.line(x, 4, edge, 4, BLACK)
        c.line(x, 27, edge, 27, BLACK)
        double_arrow_h(c, 15, 15, 10)
        save("cursors", rid, c, (15, 15))

    for rid, colour in (("286", (255, 255, 0)), ("287", (125, 255, 255))):
        c = Canvas(32, 32, NONE)
        c.rect(4, 11, 27, 19, colour)
        c.frame(4, 11, 27, 19, BLACK)
        double_arrow_h(c, 15, 15, 13)
        save("cursors", rid, c, (15, 15))

    c = Canvas(32, 32, NONE)  # gap: two clips pushed apart
    c.rect(2, 10, 9, 20, WHITE)
    c.frame(2, 10, 9, 20, BLACK)
    c.rect(21, 10, 28, 20, WHITE)
    c.frame(21, 10, 28, 20, BLACK)
    c.rect(15, 4, 15, 27, BLACK)
    save("cursors", "290", c, (15, 15))

    c = Canvas(32, 32, NONE)  # index: the yellow triangle of an index mark
    c.poly([(10, 6), (20, 6), (15, 14)], (255, 255, 0))
    c.line(10, 6, 20, 6, BLACK)
    c.line(10, 6, 15, 14, BLACK)
    c.line(20, 6, 15, 14, BLACK)
    c.rect(15, 14, 15, 29, BLACK)
    save("cursors", "315", c, (15, 15))

    c = Canvas(32, 32, NONE)  # zoom: a magnifier
    c.disc(12, 12, 9, WHITE, BLACK)
    c.disc(12, 12, 8, WHITE, BLACK)
    for t in range(-1, 2):
        c.line(18 + t, 19, 27 + t, 28, BLACK)
    c.rect(8, 12, 16, 12, BLACK)
    c.rect(12, 8, 12, 16, BLACK)
    save("cursors", "316", c, (12, 12))

    c = Canvas(32, 32, NONE)
    arrow(c, 0, 0)
    padlock(c, 14, 14)
    save("cursors", "324", c, (0, 0))


# ---- the main window's toolbar strip and the program's icons ----

BLUE = (0, 0, 160)
NAVY = (0, 0, 96)
RED = (192, 0, 0)
GREEN = (0, 140, 0)
YELLOW = (255, 220, 64)
FOLDER = (224, 176, 48)


def tool_page(c, ox):
    c.rect(ox + 2, 1, ox + 11, 13, WHITE)
    c.frame(ox + 2, 1, ox + 11, 13, BLACK)
    c.poly([(ox + 9, 1), (ox + 11, 3), (ox + 9, 3)], DARK)


def tool_strips(c, ox, oy):
    c.rect(ox, oy, ox + 6, oy + 1, BLUE)
    c.rect(ox + 2, oy + 3, ox + 8, oy + 4, GREEN)
    c.rect(ox + 1, oy + 6, ox + 5, oy + 7, RED)


def tool_grid(c, ox, oy):
    for gx in (0, 4):
        for gy in (0, 4):
            c.rect(ox + gx, oy + gy, ox + gx + 2, oy + gy + 2, BLUE)


def tool_folder(c, ox):
    c.rect(ox + 1, 4, ox + 13, 13, FOLDER)
    c.frame(ox + 1, 4, ox + 13, 13, BLACK)
    c.rect(ox + 2, 2, ox + 6, 3, FOLDER)
    c.line(ox + 2, 2, ox + 6, 2, BLACK)


def toolbar():
    """Bitmap 2: 25 images of 16 x 15 on the button face, in the order of the toolbar's buttons."""
    c = Canvas(16 * 25, 15, GREY)
    draw = []

    def image(f):
        draw.append(f)
        return f

    @image
    def new_timeline(ox):
        tool_page(c, ox)
        tool_strips(c, ox + 3, 5)

    @image
    def new_gallery(ox):
        tool_page(c, ox)
        tool_grid(c, ox + 4, 4)

    @image
    def open_timeline(ox):
        tool_folder(c, ox)
        tool_strips(c, ox + 4, 6)

    @image
    def open_gallery(ox):
        tool_folder(c, ox)
        tool_grid(c, ox + 4, 6)

    @image
    def save_(ox):
        c.rect(ox + 1, 1, ox + 14, 14, NAVY)
        c.rect(ox + 4, 2, ox + 11, 6, WHITE)
        c.rect(ox + 4, 9, ox + 11, 13, DARK)
        c.rect(ox + 9, 10, ox + 10, 12, BLACK)

    @image
    def collect(ox):
        c.rect(ox + 2, 8, ox + 13, 13, FOLDER)
        c.frame(ox + 2, 8, ox + 13, 13, BLACK)
        c.poly([(ox + 7, 1), (ox + 8, 1), (ox + 8, 4), (ox + 11, 4), (ox + 7, 7), (ox + 4, 4), (ox + 7, 4)], GREEN)

    @image
    def cut(ox):
        c.line(ox + 4, 1, ox + 10, 9, BLACK)
        c.line(ox + 11, 1, ox + 5, 9, BLACK)
        c.disc(ox + 4, 11, 2, GREY, BLACK)
        c.disc(ox + 11, 11, 2, GREY, BLACK)

    @image
    def copy(ox):
        c.rect(ox + 1, 1, ox + 8, 9, WHITE)
        c.frame(ox + 1, 1, ox + 8, 9, BLACK)
        c.rect(ox + 6, 5, ox + 13, 13, WHITE)
        c.frame(ox + 6, 5, ox + 13, 13, BLACK)

    @image
    def paste(ox):
        c.rect(ox + 2, 2, ox + 12, 13, FOLDER)
        c.frame(ox + 2, 2, ox + 12, 13, BLACK)
        c.rect(ox + 5, 1, ox + 9, 3, DARK)
        c.rect(ox + 7, 6, ox + 14, 14, WHITE)
        c.frame(ox + 7, 6, ox + 14, 14, BLACK)

    @image
    def filters(ox):
        c.line(ox + 2, 13, ox + 9, 6, BLACK)
        c.line(ox + 3, 13, ox + 10, 6, BLACK)
        for (x, y) in ((11, 2), (13, 5), (9, 1), (14, 1)):
            c.set(ox + x, y, YELLOW)
        c.poly([(ox + 11, 1), (ox + 12, 4), (ox + 15, 4), (ox + 12, 6), (ox + 13, 9), (ox + 11, 7), (ox + 9, 9),
                (ox + 10, 6), (ox + 7, 4), (ox + 10, 4)], YELLOW)

    @image
    def clip_index(ox):
        c.line(ox + 4, 1, ox + 4, 14, BLACK)
        c.poly([(ox + 5, 1), (ox + 13, 4), (ox + 5, 7)], RED)

    @image
    def razor(ox):
        c.rect(ox + 2, 4, ox + 13, 10, DARK)
        c.frame(ox + 2, 4, ox + 13, 10, BLACK)
        c.rect(ox + 6, 6, ox + 9, 8, WHITE)
        c.line(ox + 1, 11, ox + 14, 11, WHITE)

    @image
    def gap(ox):
        c.rect(ox + 0, 4, ox + 3, 10, BLUE)
        c.rect(ox + 12, 4, ox + 15, 10, BLUE)
        c.line(ox + 5, 7, ox + 10, 7, BLACK)
        c.poly([(ox + 5, 7), (ox + 7, 5), (ox + 7, 9)], BLACK)
        c.poly([(ox + 10, 7), (ox + 8, 5), (ox + 8, 9)], BLACK)

    @image
    def lock(ox):
        c.frame(ox + 5, 1, ox + 10, 7, BLACK)
        c.rect(ox + 3, 7, ox + 12, 13, FOLDER)
        c.frame(ox + 3, 7, ox + 12, 13, BLACK)
        c.rect(ox + 7, 9, ox + 8, 11, BLACK)

    @image
    def split(ox):
        c.rect(ox + 1, 2, ox + 14, 5, BLUE)
        c.rect(ox + 1, 9, ox + 14, 12, GREEN)
        c.line(ox + 7, 0, ox + 7, 14, RED)

    @image
    def intermediate(ox):
        c.rect(ox + 1, 3, ox + 14, 11, BLACK)
        for x in range(2, 14, 3):
            c.set(ox + x, 4, WHITE)
            c.set(ox + x, 10, WHITE)
        c.rect(ox + 4, 6, ox + 11, 8, (120, 160, 230))

    @image
    def speed(ox):
        c.disc(ox + 7, 8, 6, WHITE, BLACK)
        c.line(ox + 7, 8, ox + 11, 4, RED)
        c.set(ox + 7, 8, BLACK)

    @image
    def zoom(ox):
        c.disc(ox + 6, 6, 4, (200, 230, 255), BLACK)
        c.line(ox + 9, 9, ox + 13, 13, BLACK)
        c.line(ox + 10, 9, ox + 14, 13, BLACK)

    @image
    def single_frame(ox):
        c.rect(ox + 3, 2, ox + 12, 12, BLACK)
        c.rect(ox + 5, 4, ox + 10, 10, (120, 160, 230))

    @image
    def preview(ox):
        c.rect(ox + 1, 2, ox + 14, 11, BLACK)
        c.rect(ox + 2, 3, ox + 13, 10, (60, 90, 160))
        c.poly([(ox + 6, 4), (ox + 10, 6), (ox + 6, 9)], WHITE)
        c.rect(ox + 5, 12, ox + 10, 13, DARK)

    @image
    def make_movie(ox):
        c.rect(ox + 1, 6, ox + 14, 14, BLACK)
        c.poly([(ox + 1, 5), (ox + 13, 1), (ox + 14, 3), (ox + 2, 6)], BLACK)
        for x in (4, 8, 12):
            c.line(ox + x, 2 + (12 - x) // 4, ox + x - 1, 5, WHITE)

    @image
    def player(ox):
        c.poly([(ox + 4, 2), (ox + 12, 7), (ox + 4, 12)], GREEN)
        c.line(ox + 4, 2, ox + 12, 7, BLACK)
        c.line(ox + 4, 12, ox + 12, 7, BLACK)
        c.line(ox + 4, 2, ox + 4, 12, BLACK)

    @image
    def print_gallery(ox):
        c.rect(ox + 4, 1, ox + 11, 5, WHITE)
        c.frame(ox + 4, 1, ox + 11, 5, BLACK)
        c.rect(ox + 1, 6, ox + 14, 11, DARK)
        c.frame(ox + 1, 6, ox + 14, 11, BLACK)
        c.rect(ox + 4, 10, ox + 11, 14, WHITE)
        c.frame(ox + 4, 10, ox + 11, 14, BLACK)

    @image
    def help_(ox):
        for (x0, y0, x1, y1) in ((5, 2, 10, 2), (4, 3, 4, 5), (11, 3, 11, 6), (10, 7, 8, 8), (8, 9, 8, 10)):
            c.line(ox + x0, y0, ox + x1, y1, BLUE)
            c.line(ox + x0 + 1, y0, ox + x1 + 1, y1, BLUE)
        c.rect(ox + 8, 12, ox + 9, 13, BLUE)

    @image
    def context_help(ox):
        arrow(c, ox + 1, 1)
        c.rect(ox + 11, 9, ox + 12, 13, BLUE)
        c.rect(ox + 11, 6, ox + 12, 7, BLUE)

    assert len(draw) == 25
    for i, f in enumerate(draw):
        f(16 * i)
    save("bitmaps", "2", c)


def app_icons():
    """Icons 2 (the program), 3 (a gallery window) and 4 (a timeline window), 32 x 32."""
    c = Canvas(32, 32, NONE)
    c.rect(2, 6, 29, 25, BLACK)
    for x in range(4, 29, 4):
        c.rect(x, 7, x + 1, 8, WHITE)
        c.rect(x, 23, x + 1, 24, WHITE)
    c.rect(4, 10, 27, 21, (40, 70, 150))
    c.poly([(12, 11), (22, 15), (12, 20)], YELLOW)
    save("icons", "2", c)

    c = Canvas(32, 32, NONE)
    c.rect(1, 3, 30, 28, GREY)
    c.frame(1, 3, 30, 28, BLACK)
    for gx in (4, 17):
        for gy in (6, 17):
            c.rect(gx, gy, gx + 10, gy + 8, (40, 70, 150))
            c.frame(gx, gy, gx + 10, gy + 8, BLACK)
    save("icons", "3", c)

    c = Canvas(32, 32, NONE)
    c.rect(1, 3, 30, 28, WHITE)
    c.frame(1, 3, 30, 28, BLACK)
    c.rect(2, 4, 29, 7, GREY)
    for x in range(4, 29, 4):
        c.line(x, 5, x, 7, BLACK)
    c.rect(3, 10, 17, 14, BLUE)
    c.rect(12, 16, 27, 20, GREEN)
    c.rect(6, 22, 20, 26, RED)
    save("icons", "4", c)


# ---- the Insert Clip Options pictures: how room is made for the added clip (blue) ----

def insert_option_pictures():
    clip = (150, 150, 150)
    added = (40, 70, 190)
    cut = (230, 120, 120)

    def base():
        c = Canvas(112, 72, WHITE)
        c.frame(0, 0, 111, 71, BLACK)
        for y in (24, 48):
            c.line(1, y, 110, y, DARK)
        return c

    def block(c, x0, x1, row, colour):
        y0 = 6 + row * 24
        c.rect(x0, y0, x1, y0 + 12, colour)
        c.frame(x0, y0, x1, y0 + 12, BLACK)

    def arrow_right(c, x0, x1, y):
        c.line(x0, y, x1, y, BLACK)
        c.poly([(x1, y), (x1 - 4, y - 3), (x1 - 4, y + 3)], BLACK)

    def arrow_left(c, x0, x1, y):
        c.line(x0, y, x1, y, BLACK)
        c.poly([(x0, y), (x0 + 4, y - 3), (x0 + 4, y + 3)], BLACK)

    # 328: a gap on every track
    c = base()
    block(c, 6, 30, 0, clip); block(c, 34, 58, 0, added); block(c, 62, 100, 0, clip)
    block(c, 6, 40, 1, clip); block(c, 62, 96, 1, clip)
    arrow_right(c, 62, 100, 64)
    save("bitmaps", "328", c)
    # 329: the following clips of the track move later
    c = base()
    block(c, 6, 30, 1, clip); block(c, 34, 58, 1, added); block(c, 62, 100, 1, clip)
    arrow_right(c, 62, 100, 64)
    save("bitmaps", "329", c)
    # 330: the earlier clips of the track move earlier
    c = base()
    block(c, 4, 28, 1, clip); block(c, 32, 56, 1, added); block(c, 60, 100, 1, clip)
    arrow_left(c, 4, 28, 64)
    save("bitmaps", "330", c)
    # 331, 332, 335: the added clip trimmed at its in, its out, or both
    for name, left_cut, right_cut in (("331", True, False), ("332", False, True), ("335", True, True)):
        c = base()
        block(c, 6, 36, 1, clip); block(c, 76, 106, 1, clip)
        block(c, 40, 72, 1, added)
        if left_cut:
            block(c, 30, 39, 0, cut)
        if right_cut:
            block(c, 73, 82, 0, cut)
        save("bitmaps", name, c)
    # 333: the neighbours trimmed
    c = base()
    block(c, 6, 34, 1, clip); block(c, 35, 41, 1, cut); block(c, 42, 70, 1, added)
    block(c, 71, 77, 1, cut); block(c, 78, 106, 1, clip)
    save("bitmaps", "333", c)
    # 334: the added clip squeezed to fit
    c = base()
    block(c, 6, 36, 1, clip); block(c, 40, 72, 1, added); block(c, 76, 106, 1, clip)
    block(c, 30, 82, 0, (200, 200, 240))
    arrow_right(c, 30, 50, 12); arrow_left(c, 62, 82, 12)
    save("bitmaps", "334", c)


if __name__ == "__main__":
    bitmaps()
    icons()
    cursors()
    toolbar()
    app_icons()
    insert_option_pictures()
