#!/usr/bin/env python3
"""Draws the program's icon (ostrel.ico) and About-box logo (logo.bmp).

The pictures are generated rather than checked in so that they can be reviewed as
code and rebuilt byte for byte: nothing here depends on time, randomness or the
machine it runs on.

Usage: make_resources.py OUTPUT_FOLDER
"""

import math
import os
import struct
import sys

# --------------------------------------------------------------------------------
# The cube, shared by both pictures
# --------------------------------------------------------------------------------

# The icon has only 16 colours, so the cube's faces are tuned to sit on palette
# entries; the logo's true colour reuses the same tones so the two look alike.
TOP_BACK = (238, 104, 88)
TOP_FRONT = (214, 66, 56)
LEFT_TOP = (190, 40, 38)
LEFT_BOTTOM = (150, 26, 26)
RIGHT_TOP = (118, 18, 20)
RIGHT_BOTTOM = (78, 10, 12)
RIDGE = (252, 168, 150)


def _mix(a, b, t):
    t = min(1.0, max(0.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def _inside(poly, x, y):
    """Convex polygon test; vertices are listed clockwise on screen."""
    n = len(poly)
    for i in range(n):
        x0, y0 = poly[i]
        x1, y1 = poly[(i + 1) % n]
        if (x1 - x0) * (y - y0) - (y1 - y0) * (x - x0) < 0:
            return False
    return True


def _segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(1.0, max(0.0, t))
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


class Cube:
    """A cube seen from above and in front, light coming from the upper left."""

    def __init__(self, cx, top_y, half_width, rise, edge, ridge_width):
        """rise: how far the top face's side corners sit below its far corner;
        edge: length of the vertical edges."""
        self.cx = cx
        self.top_y = top_y
        self.half_width = half_width
        self.rise = rise
        self.edge = edge
        self.ridge_width = ridge_width
        top = (cx, top_y)
        upper_right = (cx + half_width, top_y + rise)
        lower_right = (cx + half_width, top_y + rise + edge)
        bottom = (cx, top_y + 2 * rise + edge)
        lower_left = (cx - half_width, top_y + rise + edge)
        upper_left = (cx - half_width, top_y + rise)
        centre = (cx, top_y + 2 * rise)
        self.faces = [
            ("top", [top, upper_right, centre, upper_left]),
            ("left", [upper_left, centre, bottom, lower_left]),
            ("right", [centre, upper_right, lower_right, bottom]),
        ]
        # The three edges meeting at the near corner catch the light; a thin bright
        # ridge there is what makes a few pixels read as a solid rather than a hexagon.
        self.ridges = [(centre, upper_left), (centre, upper_right), (centre, bottom)]

    def face_at(self, x, y):
        for name, poly in self.faces:
            if _inside(poly, x, y):
                return name
        return None

    def sample(self, x, y):
        """Colour at a point, or None off the cube."""
        name = self.face_at(x, y)
        if name is None:
            return None
        if name == "top":
            down = (y - self.top_y) / (2 * self.rise)
            colour = _mix(TOP_BACK, TOP_FRONT, down)
        else:
            # How far down the face, measured from its own slanted top edge.
            slant = self.rise * (1 - abs(x - self.cx) / self.half_width)
            down = (y - self.top_y - self.rise - slant) / self.edge
            if name == "left":
                colour = _mix(LEFT_TOP, LEFT_BOTTOM, down)
            else:
                colour = _mix(RIGHT_TOP, RIGHT_BOTTOM, down)
        if self.ridge_width > 0:
            near = min(_segment_distance(x, y, a, b) for a, b in self.ridges)
            if near < self.ridge_width:
                strength = 1.0 - near / self.ridge_width
                if name != "top":
                    # The ridge fades down the vertical edge, as the light does.
                    strength *= 1.0 - 0.6 * down
                colour = _mix(colour, RIDGE, strength)
        return colour


def render_cube(width, height, cube, grid):
    """Per pixel: (coverage 0..1, mean colour of the covered samples or None)."""
    pixels = []
    step = 1.0 / grid
    for py in range(height):
        row = []
        for px in range(width):
            total = [0.0, 0.0, 0.0]
            hits = 0
            for sy in range(grid):
                for sx in range(grid):
                    c = cube.sample(px + (sx + 0.5) * step, py + (sy + 0.5) * step)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            total[i] += c[i]
            if hits:
                row.append((hits / (grid * grid), tuple(t / hits for t in total)))
            else:
                row.append((0.0, None))
        pixels.append(row)
    return pixels


# --------------------------------------------------------------------------------
# The icon
# --------------------------------------------------------------------------------

# Entry 0 must stay black: transparent pixels are black in the colour bitmap so that
# the AND mask alone decides what shows through.
ICON_PALETTE = [
    (0, 0, 0),
    (56, 6, 8),
    (78, 10, 12),
    (98, 14, 16),
    (118, 18, 20),
    (136, 22, 22),
    (152, 26, 26),
    (170, 32, 32),
    (190, 40, 38),
    (204, 52, 46),
    (218, 70, 58),
    (232, 92, 78),
    (242, 116, 98),
    (248, 144, 124),
    (252, 176, 158),
    (255, 255, 255),
]


def _nearest(palette, colour):
    best, best_d = 1, None
    for i, p in enumerate(palette):
        if i == 0:
            continue
        d = sum((p[k] - colour[k]) ** 2 for k in range(3))
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def icon_image(size):
    """Returns (indices, opaque) as row-major lists, top row first."""
    # Slopes of one pixel down for two across, from corners on whole pixels, give
    # even two-pixel stair steps instead of ragged edges.
    half = size // 2 - 1
    cx = size // 2
    cube = Cube(cx, 1, half, half / 2, half, 0)
    pixels = render_cube(size, size, cube, grid=8)
    faces = [[cube.face_at(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]

    def ridge_strength(x, y):
        # At this size a blended ridge turns into beads, so the lit edges are drawn as
        # whole pixels: the top face's front rim and the column left of the near edge.
        face = faces[y][x]
        below = faces[y + 1][x] if y + 1 < size else None
        if face == "top" and below in ("left", "right"):
            return 0.75
        if face == "left" and x == cx - 1:
            return 0.55 * (1 - (y - half) / (size - half))
        return 0.0

    indices, opaque = [], []
    for y, row in enumerate(pixels):
        irow, orow = [], []
        for x, (coverage, colour) in enumerate(row):
            if coverage >= 0.5:
                if faces[y][x] is not None:
                    colour = _mix(colour, RIDGE, ridge_strength(x, y))
                irow.append(_nearest(ICON_PALETTE, colour))
                orow.append(True)
            else:
                irow.append(0)
                orow.append(False)
        indices.append(irow)
        opaque.append(orow)
    return indices, opaque


def _icon_dib(size):
    indices, opaque = icon_image(size)
    xor_stride = (size * 4 + 31) // 32 * 4
    and_stride = (size + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(size)):
        row = bytearray(xor_stride)
        for x in range(size):
            if x % 2 == 0:
                row[x // 2] |= indices[y][x] << 4
            else:
                row[x // 2] |= indices[y][x]
        xor += row
        mrow = bytearray(and_stride)
        for x in range(size):
            if not opaque[y][x]:
                mrow[x // 8] |= 0x80 >> (x % 8)
        mask += mrow
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(xor) + len(mask), 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in ICON_PALETTE)
    return header + palette + bytes(xor) + bytes(mask)


def make_icon():
    images = [(32, _icon_dib(32)), (16, _icon_dib(16))]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    return out


# --------------------------------------------------------------------------------
# The logo
# --------------------------------------------------------------------------------

LOGO_WIDTH = 118
LOGO_HEIGHT = 53

# 7 rows per glyph; lower-case letters keep their x-height in the bottom five rows.
GLYPHS = {
    "O": [".###.",
          "#...#",
          "#...#",
          "#...#",
          "#...#",
          "#...#",
          ".###."],
    "s": ["....",
          "....",
          ".###",
          "#...",
          ".##.",
          "...#",
          "###."],
    "t": [".#..",
          ".#..",
          "###.",
          ".#..",
          ".#..",
          ".#..",
          "..##"],
    "r": ["....",
          "....",
          "#.##",
          "##..",
          "#...",
          "#...",
          "#..."],
    "e": ["....",
          "....",
          ".##.",
          "#..#",
          "####",
          "#...",
          ".###"],
    "l": ["#.",
          "#.",
          "#.",
          "#.",
          "#.",
          "#.",
          ".#"],
}

TEXT_COLOUR = (236, 232, 226)
SHADOW_COLOUR = (6, 6, 9)
ACCENT = (190, 40, 38)
BACKGROUND_TOP = (44, 46, 56)
BACKGROUND_BOTTOM = (20, 21, 27)


def _text_mask(text, scale):
    """Set of (x, y) pixels of the word, origin at its top left; and its width."""
    cells = set()
    x0 = 0
    for ch in text:
        glyph = GLYPHS[ch]
        for gy, line in enumerate(glyph):
            for gx, bit in enumerate(line):
                if bit == "#":
                    for dy in range(scale):
                        for dx in range(scale):
                            cells.add((x0 + gx * scale + dx, gy * scale + dy))
        x0 += (len(glyph[0]) + 1) * scale
    return cells, x0 - scale


def logo_image():
    """Rows of (r, g, b) ints, top row first."""
    img = []
    for y in range(LOGO_HEIGHT):
        c = _mix(BACKGROUND_TOP, BACKGROUND_BOTTOM, y / (LOGO_HEIGHT - 1))
        img.append([c] * LOGO_WIDTH)

    side = 19.0
    cube = Cube(24.0, 26.5 - side, side * math.cos(math.radians(30)), side / 2, side, 1.1)
    for y, row in enumerate(render_cube(LOGO_WIDTH, LOGO_HEIGHT, cube, grid=6)):
        for x, (coverage, colour) in enumerate(row):
            if coverage:
                img[y][x] = _mix(img[y][x], colour, coverage)

    scale = 2
    cells, width = _text_mask("Ostrel", scale)
    left = 50 + (LOGO_WIDTH - 50 - width) // 2
    top = 16
    for (x, y) in cells:
        sx, sy = left + x + 1, top + y + 1
        if (x + 1, y + 1) not in cells:
            img[sy][sx] = SHADOW_COLOUR
    for (x, y) in cells:
        img[top + y][left + x] = TEXT_COLOUR

    # A short rule under the word ties it to the cube's colour.
    rule_y = top + 7 * scale + 5
    for x in range(left, left + width):
        img[rule_y][x] = ACCENT
        img[rule_y + 1][x] = _mix(ACCENT, img[rule_y + 1][x], 0.6)
    return img


def make_logo():
    img = logo_image()
    stride = (LOGO_WIDTH * 3 + 3) // 4 * 4
    pixels = bytearray()
    for row in reversed(img):
        line = bytearray()
        for r, g, b in row:
            line += bytes((int(round(b)), int(round(g)), int(round(r))))
        line += bytes(stride - len(line))
        pixels += line
    info = struct.pack("<IiiHHIIiiII", 40, LOGO_WIDTH, LOGO_HEIGHT, 1, 24, 0,
                       len(pixels), 2835, 2835, 0, 0)
    offset = 14 + len(info)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + bytes(pixels)


def main(argv):
    if len(argv) != 2:
        sys.stderr.write("usage: make_resources.py OUTPUT_FOLDER\n")
        return 2
    out_dir = argv[1]
    os.makedirs(out_dir, exist_ok=True)
    for name, data in (("ostrel.ico", make_icon()), ("logo.bmp", make_logo())):
        # Written whole and renamed, so an interrupted build never leaves a torn file
        # that looks newer than the script.
        path = os.path.join(out_dir, name)
        with open(path + ".tmp", "wb") as f:
            f.write(data)
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
