#!/usr/bin/env python3
"""Draws the program's icons and bitmaps into resources/images/.

The generated files are committed, so a build never runs this; run it again
after changing a drawing:  python3 scripts/make_images.py
Only the standard library is used. Icons are 32-bit with alpha; bitmaps are
8-bit with a palette.
"""
import os
import struct
import zlib

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "images")

TEAL = (20, 110, 140, 255)
DEEP = (12, 60, 90, 255)
WHITE = (255, 255, 255, 255)
ORANGE = (245, 150, 30, 255)
BLUE = (40, 100, 200, 255)
GREY = (150, 150, 150, 255)
GREEN = (40, 170, 70, 255)
CLEAR = (0, 0, 0, 0)

# 5x7 letters for the word mark.
GLYPHS = {
    "Q": ["01110", "10001", "10001", "10001", "10101", "10010", "01101"],
    "u": ["00000", "00000", "10001", "10001", "10001", "10011", "01101"],
    "o": ["00000", "00000", "01110", "10001", "10001", "10001", "01110"],
    "r": ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    "v": ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
    "a": ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    "n": ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    "e": ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    "?": ["01110", "10001", "00001", "00110", "00100", "00000", "00100"],
}


class Canvas:
    def __init__(self, w, h, fill=CLEAR):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(self.h, y1)):
            for x in range(max(0, x0), min(self.w, x1)):
                self.px[y][x] = c

    def disc(self, cx, cy, r, c):
        for y in range(self.h):
            for x in range(self.w):
                if (x + 0.5 - cx) ** 2 + (y + 0.5 - cy) ** 2 <= r * r:
                    self.px[y][x] = c

    def rounded(self, x0, y0, x1, y1, r, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                dx = max(x0 + r - x - 0.5, 0, x + 0.5 - (x1 - r))
                dy = max(y0 + r - y - 0.5, 0, y + 0.5 - (y1 - r))
                if dx * dx + dy * dy <= r * r:
                    self.put(x, y, c)

    def text(self, s, x, y, scale, c):
        for ch in s:
            for row, bits in enumerate(GLYPHS[ch]):
                for col, bit in enumerate(bits):
                    if bit == "1":
                        self.rect(x + col * scale, y + row * scale,
                                  x + (col + 1) * scale, y + (row + 1) * scale, c)
            x += 6 * scale

    def polygon(self, points, c):
        """Fills the pixels whose centres lie inside the polygon."""
        for y in range(self.h):
            for x in range(self.w):
                px, py, inside = x + 0.5, y + 0.5, False
                for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]):
                    if (y0 > py) != (y1 > py) and px < x0 + (py - y0) * (x1 - x0) / (y1 - y0):
                        inside = not inside
                if inside:
                    self.px[y][x] = c

    def arrow(self, x, y, size, c):
        """A pointer arrow with its tip at (x, y), `size` pixels tall."""
        shape = [(0, 0), (0, 0.78), (0.2, 0.6), (0.34, 0.9), (0.46, 0.85), (0.32, 0.55), (0.56, 0.55)]
        self.polygon([(x + u * size, y + v * size) for u, v in shape], c)


def text_width(s, scale):
    return (6 * len(s) - 1) * scale


def mark(size):
    """The program's mark: a pointer and a touch point on a rounded tile."""
    c = Canvas(size, size)
    c.rounded(0, 0, size, size, max(2, size // 5), TEAL)
    c.arrow(size * 0.25, size * 0.14, size * 0.8, WHITE)
    c.disc(size * 0.70, size * 0.70, max(1.5, size * 0.13), ORANGE)
    return c


def help_mark(w, h):
    c = Canvas(w, h)
    c.disc(w / 2, h / 2, min(w, h) / 2, BLUE)
    c.text("?", (w - 5 * 2) // 2 - 1, (h - 7 * 2) // 2, 2, WHITE)
    return c


def word_mark(w, h):
    c = Canvas(w, h)
    c.rounded(0, 0, w, h, 8, DEEP)
    c.text("Quorvane", (w - text_width("Quorvane", 2)) // 2, h // 2 - 10, 2, WHITE)
    c.rect(w // 2 - 20, h // 2 + 10, w // 2 + 20, h // 2 + 12, ORANGE)
    return c


def toggle(on):
    c = Canvas(48, 24, (240, 240, 240, 255))
    c.rounded(2, 2, 46, 22, 10, GREEN if on else GREY)
    c.disc(36 if on else 12, 12, 8, WHITE)
    return c


def about_background():
    """The About window's picture. The window draws its title, second text
    and links in black and blue, transparently, over the left part: that
    part stays light and plain. The mark and word mark sit in a deep panel on
    the right, behind the Exit button."""
    w, h = 620, 415
    panel = 452
    c = Canvas(w, h)
    for y in range(h):
        shade = 250 - y * 16 // h
        c.rect(0, y, panel, y + 1, (shade - 4, shade - 1, shade, 255))
        deep = 96 - y * 36 // h
        c.rect(panel, y, w, y + 1, (deep // 6, deep * 2 // 3, deep, 255))
    c.rect(panel - 4, 0, panel, h, ORANGE)
    middle = (panel + 592) // 2  # the visible part of the panel
    logo = mark(96)
    for y in range(96):
        for x in range(96):
            if logo.px[y][x][3]:
                c.put(middle - 48 + x, 40 + y, logo.px[y][x])
    c.text("Quorvane", middle - text_width("Quorvane", 2) // 2, 160, 2, WHITE)
    c.rect(middle - 24, 180, middle + 24, 183, ORANGE)
    return c


def dib32(c):
    """An icon image: 32-bit BGRA rows bottom-up, then the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, c.w, c.h * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b"".join(bytes(v for p in c.px[y] for v in (p[2], p[1], p[0], p[3]))
                    for y in reversed(range(c.h)))
    stride = (c.w + 31) // 32 * 4
    mask = bytearray()
    for y in reversed(range(c.h)):
        row = bytearray(stride)
        for x in range(c.w):
            if c.px[y][x][3] == 0:
                row[x // 8] |= 0x80 >> (x % 8)
        mask += row
    return header + rows + bytes(mask)


def ico(canvases):
    images = [dib32(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, img in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.w % 256, c.h % 256, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


def bmp8(c):
    colours = sorted({p[:3] for row in c.px for p in row})
    if len(colours) > 256:
        colours = quantise(c)
    index = {col: i for i, col in enumerate(colours)}
    nearest = lambda p: index.get(p[:3]) if p[:3] in index else min(
        range(len(colours)), key=lambda i: sum((a - b) ** 2 for a, b in zip(colours[i], p[:3])))
    stride = (c.w + 3) // 4 * 4
    pixels = b"".join(bytes(nearest(p) for p in c.px[y]) + bytes(stride - c.w)
                      for y in reversed(range(c.h)))
    palette = b"".join(bytes((b, g, r, 0)) for r, g, b in colours) + bytes(4 * (256 - len(colours)))
    info = struct.pack("<IiiHHIIiiII", 40, c.w, c.h, 1, 8, 0, len(pixels), 2835, 2835, 256, 0)
    offset = 14 + len(info) + len(palette)
    return struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset) + info + palette + pixels


def quantise(c):
    """Keeps the 256 most used colours."""
    counts = {}
    for row in c.px:
        for p in row:
            counts[p[:3]] = counts.get(p[:3], 0) + 1
    return sorted(sorted(counts, key=counts.get, reverse=True)[:256])


def png(c):
    """A preview for eyes, not for the build."""
    raw = b"".join(b"\0" + bytes(v for p in row for v in p) for row in c.px)
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", c.w, c.h, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    os.makedirs(OUT, exist_ok=True)
    app = [mark(s) for s in (16, 24, 32, 48, 64)]
    files = {
        "quorvane.ico": ico(app),
        "help.ico": ico([help_mark(20, 19)]),
        "title.ico": ico([word_mark(97, 58)]),
        "small_mark.ico": ico([mark(16), mark(32)]),
        "logo.ico": ico([mark(61)]),
        "toggle_paused.bmp": bmp8(toggle(False)),
        "toggle_running.bmp": bmp8(toggle(True)),
        "about.bmp": bmp8(about_background()),
    }
    for name, data in files.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)
    preview = os.environ.get("PREVIEW_DIR")
    if preview:
        shots = {"mark64": app[-1], "help": help_mark(20, 19), "title": word_mark(97, 58),
                 "logo": mark(61), "paused": toggle(False), "running": toggle(True),
                 "about": about_background()}
        for name, c in shots.items():
            with open(os.path.join(preview, name + ".png"), "wb") as f:
                f.write(png(c))


if __name__ == "__main__":
    main()
