#!/usr/bin/env python3
"""Writes shell/res/ToolIcon.ico: the tools' icon, 32x32 and 16x16 in 16 colours (4 bpp).

The picture is a sheet of paper with rows of data, a highlighted span of rows and a
check mark: a file, a range in it, and a verified sum. Standard library only.
"""
import struct
import sys
from pathlib import Path

# The 16-colour VGA palette, so the images look the same on any 4-bpp display.
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, NAVY, GRAY, RED, YELLOW, SILVER, WHITE, GREEN = 0, 4, 8, 9, 11, 7, 15, 2
TRANSPARENT = None


class Canvas:
    def __init__(self, size):
        self.size = size
        self.px = [[TRANSPARENT] * size for _ in range(size)]

    def rect(self, x0, y0, x1, y1, colour):
        """Fills the inclusive rectangle [x0, x1] x [y0, y1]."""
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.px[y][x] = colour

    def points(self, pts, colour):
        for x, y in pts:
            self.px[y][x] = colour


def paper(c, left, top, right, bottom, fold):
    """A white sheet with a black outline and its top right corner folded down."""
    c.rect(left, top, right, bottom, WHITE)
    for i in range(fold):
        for x in range(right - fold + 1 + i, right + 1):
            c.px[top + i][x] = TRANSPARENT
    c.rect(left, top, right - fold, top, BLACK)
    c.rect(left, top, left, bottom, BLACK)
    c.rect(left, bottom, right, bottom, BLACK)
    c.rect(right, top + fold, right, bottom, BLACK)
    c.points([(right - fold + i, top + i) for i in range(fold + 1)], BLACK)
    c.rect(right - fold, top + 1, right - fold, top + fold, GRAY)
    c.rect(right - fold, top + fold, right - 1, top + fold, GRAY)


def check_mark(c, x, y, unit):
    """A green tick whose short stroke is 2 and long stroke 4 units, unit pixels thick."""
    pts = [(x + i, y + i) for i in range(2 * unit)]
    pts += [(x + 2 * unit - 1 + i, y + 2 * unit - 1 - i) for i in range(4 * unit)]
    for dx in range(unit + 1):
        c.points([(px + dx, py) for px, py in pts], GREEN)


def icon32():
    c = Canvas(32)
    paper(c, 4, 1, 25, 30, 6)
    c.rect(7, 13, 22, 18, YELLOW)
    for row, width in zip(range(5, 27, 3), (12, 16, 14, 16, 10, 15, 13, 16)):
        c.rect(8, row, 8 + width - 1, row + 1, NAVY)
    c.rect(5, 13, 6, 18, RED)
    check_mark(c, 19, 23, 2)
    return c


def icon16():
    c = Canvas(16)
    paper(c, 2, 0, 12, 15, 3)
    c.rect(4, 6, 11, 9, YELLOW)
    for row, width in zip(range(3, 14, 2), (5, 7, 6, 7, 4, 6)):
        c.rect(4, row, 4 + width - 1, row, NAVY)
    c.rect(3, 6, 3, 9, RED)
    check_mark(c, 10, 11, 1)
    return c


def dib(c):
    """A BITMAPINFOHEADER image as an icon holds it: 16-colour palette, XOR image, AND mask."""
    n = c.size
    header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_row = (n * 4 + 31) // 32 * 4
    and_row = (n + 31) // 32 * 4
    xor = bytearray()
    mask = bytearray()
    for y in reversed(range(n)):  # bottom-up rows
        row = [0 if p is TRANSPARENT else p for p in c.px[y]]
        packed = bytes((row[x] << 4) | row[x + 1] for x in range(0, n, 2))
        xor += packed.ljust(xor_row, b"\0")
        bits = 0
        for x, p in enumerate(c.px[y]):
            bits = (bits << 1) | (p is TRANSPARENT)
        mask += bits.to_bytes(n // 8, "big").ljust(and_row, b"\0")
    return header + palette + bytes(xor) + bytes(mask)


def ico(canvases):
    images = [dib(c) for c in canvases]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for c, img in zip(canvases, images):
        out += struct.pack("<BBBBHHII", c.size, c.size, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    return out + b"".join(images)


if __name__ == "__main__":
    target = Path(sys.argv[1] if len(sys.argv) > 1 else
                  Path(__file__).resolve().parent.parent / "shell/res/ToolIcon.ico")
    target.write_bytes(ico([icon32(), icon16()]))
