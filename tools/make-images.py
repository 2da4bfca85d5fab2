#!/usr/bin/env python3
"""Draws the plugin's bitmaps and icons into settings/images/.

Standard library only, so the images can be rebuilt on any machine that has
python3.  Shapes are rasterised with 4x4 supersampling; every file is read
back and checked after it is written.

    python3 tools/make-images.py [output-folder]
"""

import math
import os
import struct
import sys

SS = 4  # supersamples per pixel side


# --- canvas -----------------------------------------------------------------

class Canvas:
    """RGBA canvas, straight (not premultiplied) alpha, channels 0..1."""

    def __init__(self, w, h, bg=None):
        self.w, self.h = w, h
        fill = [bg[0] / 255, bg[1] / 255, bg[2] / 255, 1.0] if bg else [0.0] * 4
        self.px = [list(fill) for _ in range(w * h)]

    def blend(self, x, y, rgb, a):
        if a <= 0:
            return
        p = self.px[y * self.w + x]
        da = p[3] * (1 - a)
        oa = a + da
        for i in range(3):
            p[i] = (rgb[i] / 255 * a + p[i] * da) / oa
        p[3] = oa

    def fill(self, shape, color, alpha=1.0):
        """Paints shape = (inside(x, y), (x0, y0, x1, y1)); color is an RGB
        tuple or a function of the pixel centre."""
        inside, (bx0, by0, bx1, by1) = shape
        x0, y0 = max(0, int(math.floor(bx0))), max(0, int(math.floor(by0)))
        x1, y1 = min(self.w, int(math.ceil(bx1))), min(self.h, int(math.ceil(by1)))
        offs = [(i + 0.5) / SS for i in range(SS)]
        for py in range(y0, y1):
            for px in range(x0, x1):
                n = 0
                for oy in offs:
                    for ox in offs:
                        if inside(px + ox, py + oy):
                            n += 1
                if n:
                    c = color(px + 0.5, py + 0.5) if callable(color) else color
                    self.blend(px, py, c, alpha * n / (SS * SS))

    def rgba8(self, x, y):
        p = self.px[y * self.w + x]
        return tuple(int(round(v * 255)) for v in p)

    def rgb_over(self, x, y, bg=(255, 255, 255)):
        r, g, b, a = self.rgba8(x, y)
        return tuple(int(round(c * a / 255 + k * (255 - a) / 255))
                     for c, k in zip((r, g, b), bg))


# --- shapes: (predicate, bounding box) -------------------------------------

def rect(x0, y0, x1, y1):
    return (lambda x, y: x0 <= x < x1 and y0 <= y < y1), (x0, y0, x1, y1)


def rrect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside, (x0, y0, x1, y1)


def ellipse(cx, cy, rx, ry):
    return ((lambda x, y: ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1),
            (cx - rx, cy - ry, cx + rx, cy + ry))


def circle(cx, cy, r):
    return ellipse(cx, cy, r, r)


def ring(cx, cy, r0, r1):
    return ((lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1),
            (cx - r1, cy - r1, cx + r1, cy + r1))


def seg_dist2(x, y, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    L = dx * dx + dy * dy
    t = 0.0 if L == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / L))
    ex, ey = ax + t * dx - x, ay + t * dy - y
    return ex * ex + ey * ey


def line(ax, ay, bx, by, w):
    h = w / 2
    return ((lambda x, y: seg_dist2(x, y, ax, ay, bx, by) <= h * h),
            (min(ax, bx) - h, min(ay, by) - h, max(ax, bx) + h, max(ay, by) + h))


def polygon(pts):
    def inside(x, y):
        c = False
        j = len(pts) - 1
        for i in range(len(pts)):
            xi, yi = pts[i]
            xj, yj = pts[j]
            if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
                c = not c
            j = i
        return c
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    return inside, (min(xs), min(ys), max(xs), max(ys))


def minus(a, b):
    return (lambda x, y: a[0](x, y) and not b[0](x, y)), a[1]


def intersect(a, b):
    return (lambda x, y: a[0](x, y) and b[0](x, y)), a[1]


def dashed(pts, w, dash, gap, closed=True):
    """Pieces of a dashed polyline, each a thick line shape."""
    path = list(pts) + ([pts[0]] if closed else [])
    out, start = [], 0.0  # start: length of the path before this segment
    for (ax, ay), (bx, by) in zip(path, path[1:]):
        L = math.hypot(bx - ax, by - ay)
        # dashes begin at multiples of the period along the whole path
        n = math.floor(start / (dash + gap))
        while n * (dash + gap) < start + L:
            d0 = max(n * (dash + gap), start) - start
            d1 = min(n * (dash + gap) + dash, start + L) - start
            if d1 > d0:
                out.append(line(ax + (bx - ax) * d0 / L, ay + (by - ay) * d0 / L,
                                ax + (bx - ax) * d1 / L, ay + (by - ay) * d1 / L, w))
            n += 1
        start += L
    return out


def vgrad(y0, c0, y1, c1):
    def color(x, y):
        t = min(1.0, max(0.0, (y - y0) / (y1 - y0)))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return color


def grad(x0, y0, c0, x1, y1, c1):
    dx, dy = x1 - x0, y1 - y0
    L = dx * dx + dy * dy

    def color(x, y):
        t = min(1.0, max(0.0, ((x - x0) * dx + (y - y0) * dy) / L))
        return tuple(a + (b - a) * t for a, b in zip(c0, c1))
    return color


def fade(c, amount=0.3, grey=(176, 176, 176)):
    """Washes a colour out towards grey: the look of something erased."""
    lum = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]
    return tuple((k * (1 - amount) + lum * amount) * 0.75 + g * 0.25
                 for k, g in zip(c, grey))


# --- file writers and readers -------------------------------------------------

def bmp24(w, h, rgb_at):
    stride = (w * 3 + 3) & ~3
    rows = []
    for y in range(h - 1, -1, -1):  # BMP rows go bottom-up
        row = bytearray()
        for x in range(w):
            r, g, b = rgb_at(x, y)
            row += bytes((b, g, r))
        row += bytes(stride - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data),
                       2835, 2835, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 14 + 40)
    return head + info + data


def read_bmp24(blob):
    magic, fsize, _, _, off = struct.unpack_from("<2sIHHI", blob, 0)
    size, w, h, planes, bpp, comp = struct.unpack_from("<IiiHHI", blob, 14)
    assert magic == b"BM" and fsize == len(blob), "BMP file header"
    assert size == 40 and planes == 1 and bpp == 24 and comp == 0 and h > 0
    stride = (w * 3 + 3) & ~3
    assert off + stride * h == len(blob), "BMP pixel data size"
    px = {}
    for y in range(h):
        base = off + (h - 1 - y) * stride
        for x in range(w):
            b, g, r = blob[base + 3 * x: base + 3 * x + 3]
            px[x, y] = (r, g, b)
    return w, h, px


def ico_image(c):
    """One icon image: BITMAPINFOHEADER with doubled height, 32-bit BGRA
    rows bottom-up, then the 1-bit AND mask (1 = transparent), rows padded
    to four bytes."""
    w, h = c.w, c.h
    xor = bytearray()
    mask = bytearray()
    mstride = ((w + 31) // 32) * 4
    for y in range(h - 1, -1, -1):
        mrow = bytearray(mstride)
        for x in range(w):
            r, g, b, a = c.rgba8(x, y)
            if a == 0:
                r = g = b = 0
                mrow[x >> 3] |= 0x80 >> (x & 7)
            xor += bytes((b, g, r, a))
        mask += mrow
    info = struct.pack("<IiiHHIIiiII", 40, w, h * 2, 1, 32, 0,
                       len(xor) + len(mask), 0, 0, 0, 0)
    return info + bytes(xor) + bytes(mask)


def ico(canvases):
    n = len(canvases)
    images = [ico_image(c) for c in canvases]
    out = bytearray(struct.pack("<HHH", 0, 1, n))
    off = 6 + 16 * n
    for c, img in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w & 0xFF, c.h & 0xFF, 0, 0, 1, 32,
                           len(img), off)
        off += len(img)
    for img in images:
        out += img
    return bytes(out)


def check_ico(blob, canvases):
    reserved, kind, n = struct.unpack_from("<HHH", blob, 0)
    assert reserved == 0 and kind == 1 and n == len(canvases), "ICO directory"
    end = 6 + 16 * n
    for i, c in enumerate(canvases):
        w, h, colors, res, planes, bpp, nbytes, off = \
            struct.unpack_from("<BBBBHHII", blob, 6 + 16 * i)
        assert (w or 256) == c.w and (h or 256) == c.h and colors == 0 and res == 0
        assert planes == 1 and bpp == 32 and off == end, "ICO entry"
        size, bw, bh, bplanes, bbpp, comp = struct.unpack_from("<IiiHHI", blob, off)
        assert (size, bw, bh, bplanes, bbpp, comp) == (40, c.w, 2 * c.h, 1, 32, 0)
        mstride = ((c.w + 31) // 32) * 4
        assert nbytes == 40 + c.w * c.h * 4 + mstride * c.h, "ICO image size"
        xor, msk = off + 40, off + 40 + c.w * c.h * 4
        for y in range(c.h):
            for x in range(c.w):
                row = c.h - 1 - y
                b, g, r, a = blob[xor + 4 * (row * c.w + x): xor + 4 * (row * c.w + x) + 4]
                bit = blob[msk + row * mstride + (x >> 3)] >> (7 - (x & 7)) & 1
                want = c.rgba8(x, y)
                if want[3] == 0:
                    assert (r, g, b, a, bit) == (0, 0, 0, 0, 1), (i, x, y)
                else:
                    assert (r, g, b, a, bit) == want + (0,), (i, x, y)
        end = off + nbytes
    assert end == len(blob), "ICO trailing bytes"


# --- clusters.bmp: two 10x10 cells for the cluster map ----------------------

CLUSTER_CELLS = [((0, 0, 255), (0, 255, 255)),  # free cluster of the entry
                 ((255, 0, 0), (128, 0, 0))]    # cluster now taken by other data


def cluster_pixel(x, y):
    cell, cx = divmod(x, 10)
    if cx in (0, 9) or y in (0, 9):
        return (0, 0, 0)
    even, odd = CLUSTER_CELLS[cell]
    return even if (cx + y) % 2 == 0 else odd


def make_clusters():
    blob = bmp24(20, 10, cluster_pixel)
    w, h, px = read_bmp24(blob)
    assert (w, h) == (20, 10)
    for (x, y), got in px.items():
        assert got == cluster_pixel(x, y), (x, y, got)
    # spot checks written out by hand, independent of cluster_pixel
    assert px[0, 0] == px[9, 5] == px[10, 9] == px[19, 0] == (0, 0, 0)
    assert px[1, 1] == (0, 0, 255) and px[2, 1] == (0, 255, 255)
    assert px[11, 1] == (255, 0, 0) and px[11, 2] == (128, 0, 0)
    # the file's first pixel row is the image's bottom row (all frame); the
    # next is row 8, whose pixel 1 is odd, so cyan, stored blue-green-red
    assert blob[54:54 + 60] == bytes(60) and blob[54 + 60 + 3:54 + 60 + 6] == b"\xff\xff\0"
    return blob


# --- icons --------------------------------------------------------------------

def draw_drive_icon(s):
    c = Canvas(s, s)
    k = s / 32
    thin = max(1.0, 1.0 * k)
    # drive: lighter top face in perspective, darker front
    top = polygon([(6 * k, 6 * k), (26 * k, 6 * k), (30 * k, 12 * k), (2 * k, 12 * k)])
    front = rrect(2 * k, 11.5 * k, 30 * k, 22 * k, 2 * k)
    c.fill(front, (70, 74, 82))
    c.fill(rrect(2 * k + thin, 11.5 * k, 30 * k - thin, 22 * k - thin, 1.5 * k),
           vgrad(12 * k, (196, 200, 208), 22 * k, (132, 138, 150)))
    c.fill(top, (70, 74, 82))
    c.fill(polygon([(6.6 * k, 6 * k + thin), (25.4 * k, 6 * k + thin),
                    (30 * k - 1.6 * thin, 12 * k), (2 * k + 1.6 * thin, 12 * k)]),
           vgrad(6 * k, (238, 240, 244), 12 * k, (206, 210, 218)))
    # slot and activity light on the front
    c.fill(rect(5 * k, 15.5 * k, 17 * k, 15.5 * k + thin), (80, 84, 94))
    c.fill(circle(7 * k, 19 * k, max(1.6 * k, 0.9)), (40, 200, 60))
    # magnifier over the lower right corner
    cx, cy, r = 20.5 * k, 20.5 * k, 6.5 * k
    rw = max(2.2 * k, 1.2)
    c.fill(line(cx + r * 0.7, cy + r * 0.7, 30 * k, 30 * k, max(4.2 * k, 2.0)), (60, 36, 20))
    c.fill(line(cx + r * 0.7, cy + r * 0.7, 29.5 * k, 29.5 * k, max(2.2 * k, 1.0)), (150, 96, 50))
    c.fill(circle(cx, cy, r), (200, 230, 255), alpha=0.55)
    c.fill(circle(cx - r * 0.35, cy - r * 0.35, r * 0.32), (255, 255, 255), alpha=0.8)
    c.fill(ring(cx, cy, r - rw / 2, r + rw / 2), (28, 40, 70))
    return c


def draw_folder_icon(s):
    c = Canvas(s, s)
    k = s / 32
    w = max(1.0, 1.2 * k)
    back = [(2 * k, 6 * k), (12 * k, 6 * k), (15 * k, 9 * k), (30 * k, 9 * k),
            (30 * k, 27 * k), (2 * k, 27 * k)]
    front = [(2 * k, 13 * k), (30 * k, 13 * k), (30 * k, 27 * k), (2 * k, 27 * k)]
    c.fill(polygon(back), vgrad(6 * k, fade((230, 190, 70)), 27 * k, fade((200, 150, 40))))
    c.fill(polygon(front), vgrad(13 * k, fade((255, 232, 130)), 27 * k, fade((238, 196, 80))))
    # dashed outline: the folder is only a trace of what was there
    edge = (150, 120, 60)
    dash, gap = max(2.0, 2.6 * k), max(1.0, 1.6 * k)
    for piece in dashed(back, w, dash, gap):
        c.fill(piece, edge)
    c.fill(line(2 * k, 13 * k, 30 * k, 13 * k, w), edge, alpha=0.6)
    # red cross at the lower right, with a white halo to stand out
    x0, y0, x1, y1 = 20.5 * k, 17.5 * k, 29.5 * k, 26.5 * k
    if s <= 16:
        x0, y0, x1, y1 = 10, 9, 15, 14
    halo, bar = max(4.6 * k, 2.8), max(2.6 * k, 1.5)
    for shape in (line(x0, y0, x1, y1, halo), line(x0, y1, x1, y0, halo)):
        c.fill(shape, (255, 255, 255), alpha=0.9)
    for shape in (line(x0, y0, x1, y1, bar), line(x0, y1, x1, y0, bar)):
        c.fill(shape, (210, 20, 20))
    return c


# --- logo.bmp: the About box banner -------------------------------------------

FONT = {
    "Q": [".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"],
    "u": [".....", ".....", "#...#", "#...#", "#...#", "#..##", ".##.#"],
    "e": [".....", ".....", ".###.", "#...#", "#####", "#....", ".###."],
    "n": [".....", ".....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
    "r": [".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."],
    "i": ["..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."],
    "t": [".#...", ".#...", "###..", ".#...", ".#...", ".#..#", "..##."],
    "h": ["#....", "#....", "#.##.", "##..#", "#...#", "#...#", "#...#"],
}


def text_cells(word):
    """(column, row) of every set font cell, 6 columns per letter."""
    cells = []
    for i, ch in enumerate(word):
        for row, bits in enumerate(FONT[ch]):
            for col, b in enumerate(bits):
                if b == "#":
                    cells.append((6 * i + col, row))
    return cells


def vertical_text(word, left, bottom, scale):
    """Text turned a quarter left, reading bottom to top, as rectangles."""
    shapes = []
    for col, row in text_cells(word):
        # text column runs upward from bottom, text row runs left to right
        x = left + row * scale
        y = bottom - (col + 1) * scale
        shapes.append(rect(x, y, x + scale, y + scale))
    return shapes


def union(shapes):
    bx0 = min(s[1][0] for s in shapes)
    by0 = min(s[1][1] for s in shapes)
    bx1 = max(s[1][2] for s in shapes)
    by1 = max(s[1][3] for s in shapes)
    preds = [s[0] for s in shapes]
    return (lambda x, y: any(p(x, y) for p in preds)), (bx0, by0, bx1, by1)


def draw_logo():
    W, H = 110, 210
    c = Canvas(W, H, (0, 0, 0))
    c.fill(rect(0, 0, W, H), grad(0, 0, (18, 34, 84), W * 0.4, H, (24, 128, 150)))
    cx, cy, r = 74, 80, 30
    # soft light behind the platter
    c.fill(circle(cx, cy, 52), (255, 255, 255), alpha=0.05)
    c.fill(circle(cx, cy, 40), (255, 255, 255), alpha=0.05)

    # the word, reading upward along the left edge; whole-pixel scale and
    # offsets keep the letters sharp
    scale = 4
    word_len = (6 * len("Quenrith") - 1) * scale
    bottom = (H + word_len) // 2
    c.fill(union(vertical_text("Quenrith", 6, bottom + 1, scale)), (5, 12, 35), alpha=0.6)
    c.fill(union(vertical_text("Quenrith", 5, bottom, scale)),
           vgrad(10, (255, 255, 255), 200, (196, 232, 244)))
    c.fill(rect(37, 12, 38, H - 12), (255, 255, 255), alpha=0.22)

    # stylised disk: platter with tracks, a sector lit up as recovered, hub, arm
    c.fill(circle(cx + 1.5, cy + 2.5, r + 1), (0, 0, 20), alpha=0.35)
    c.fill(circle(cx, cy, r), grad(cx - r, cy - r, (236, 240, 246), cx + r, cy + r, (120, 130, 150)))

    def polar(deg, rad):
        return cx + rad * math.cos(math.radians(deg)), cy + rad * math.sin(math.radians(deg))
    sector = polygon([(cx, cy), polar(-62, 2 * r), polar(-14, 2 * r)])
    c.fill(intersect(ring(cx, cy, 11, r - 2), sector), (255, 176, 36), alpha=0.8)
    for tr in (13.5, 18, 22.5, 27):
        c.fill(ring(cx, cy, tr - 0.45, tr + 0.45), (70, 80, 100), alpha=0.35)
    c.fill(ring(cx, cy, r - 1, r), (60, 66, 84))
    c.fill(circle(cx, cy, 7), (90, 98, 116))
    c.fill(circle(cx, cy, 5), (200, 206, 216))
    c.fill(circle(cx, cy, 1.8), (50, 56, 70))
    # read arm from a pivot below right, its head over the lit sector
    px, py = cx + 25, cy + 32
    hx, hy = polar(-38, 20)
    c.fill(line(px + 1, py + 1.5, hx + 1, hy + 1.5, 4.5), (0, 0, 20), alpha=0.3)
    c.fill(line(px, py, hx, hy, 4.5), (40, 44, 56))
    c.fill(line(px, py, hx, hy, 2.0), (176, 182, 196))
    c.fill(rrect(hx - 3, hy - 3, hx + 3, hy + 3, 1.2), (40, 44, 56))
    c.fill(circle(px, py, 6), (40, 44, 56))
    c.fill(circle(px, py, 4), (150, 158, 176))
    c.fill(circle(px, py, 1.5), (60, 66, 84))

    # an arrow down to the files brought back
    ax = 70
    c.fill(line(ax, 122, ax, 134, 3), (255, 176, 36))
    c.fill(polygon([(ax - 6, 132), (ax + 6, 132), (ax, 140)]), (255, 176, 36))
    for fx, fy in ((50, 152), (64, 146), (78, 152)):
        c.fill(polygon([(fx + 1.5, fy + 1.5), (fx + 10.5, fy + 1.5), (fx + 14.5, fy + 5.5),
                        (fx + 14.5, fy + 19.5), (fx + 1.5, fy + 19.5)]), (0, 0, 20), alpha=0.35)
        c.fill(polygon([(fx, fy), (fx + 9, fy), (fx + 13, fy + 4), (fx + 13, fy + 18), (fx, fy + 18)]),
               (40, 50, 70))
        c.fill(polygon([(fx + 1, fy + 1), (fx + 8.6, fy + 1), (fx + 12, fy + 4.4),
                        (fx + 12, fy + 17), (fx + 1, fy + 17)]), (250, 250, 252))
        c.fill(polygon([(fx + 9, fy), (fx + 13, fy + 4), (fx + 9, fy + 4)]), (170, 180, 200))
        for ln in range(3):
            c.fill(rect(fx + 3, fy + 8 + ln * 3, fx + 10, fy + 9 + ln * 3), (120, 140, 170))
    return c


def make_logo():
    c = draw_logo()
    blob = bmp24(c.w, c.h, lambda x, y: c.rgba8(x, y)[:3])
    w, h, px = read_bmp24(blob)
    assert (w, h) == (110, 210)
    assert all(px[x, y] == c.rgba8(x, y)[:3] for x in range(w) for y in range(h))
    return blob


# --- main ------------------------------------------------------------------

def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "settings", "images")
    os.makedirs(out, exist_ok=True)

    files = {"clusters.bmp": make_clusters(), "logo.bmp": make_logo()}
    for name, sizes, draw in (("mainicon.ico", (32, 16), draw_drive_icon),
                              ("xfolder.ico", (16, 32), draw_folder_icon),
                              ("xbfolder.ico", (32, 48), draw_folder_icon)):
        canvases = [draw(s) for s in sizes]
        blob = ico(canvases)
        check_ico(blob, canvases)
        files[name] = blob

    for name, blob in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(blob)
        print("%-13s %6d bytes" % (name, len(blob)))


if __name__ == "__main__":
    main()
