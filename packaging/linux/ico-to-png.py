#!/usr/bin/env python3
"""Writes one PNG of the programs' icon at a given size, for the hicolor theme: ICO SIZE OUT.PNG.

The icon holds 16-colour pictures at 32 and 16 pixels. Each size is drawn from the largest
picture whose size divides it, every pixel repeated (48 = 16 x 3, 256 = 32 x 8), so the
menu icon stays as crisp as the window's. Standard library only.
"""
import struct
import sys
import zlib


def read_images(data):
    """The icon's images as {size: rows of (r, g, b, a)}; only uncompressed 4 bpp images."""
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = {}
    for i in range(count):
        _, _, _, _, _, _, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        header_size, width, double_height, _, bits = struct.unpack_from("<IiiHH", data, offset)
        if bits != 4:
            raise SystemExit(f"image {i}: {bits} bits per pixel, only 4 read")
        n = width
        palette_at = offset + header_size
        palette = [struct.unpack_from("<BBBB", data, palette_at + 4 * k)[:3][::-1] for k in range(16)]
        xor_at = palette_at + 64
        xor_row = (n * 4 + 31) // 32 * 4
        and_at = xor_at + xor_row * n
        and_row = (n + 31) // 32 * 4
        rows = []
        for y in reversed(range(n)):  # bottom-up rows
            row = []
            for x in range(n):
                byte = data[xor_at + y * xor_row + x // 2]
                index = byte >> 4 if x % 2 == 0 else byte & 15
                transparent = data[and_at + y * and_row + x // 8] >> (7 - x % 8) & 1
                row.append((*palette[index], 0 if transparent else 255))
            rows.append(row)
        images[n] = rows
    return images


def png(rows):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    n = len(rows)
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    ico, size, out = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(ico, "rb") as f:
        images = read_images(f.read())
    source = max((n for n in images if size % n == 0), default=None)
    if source is None:
        raise SystemExit(f"no picture in {ico} divides {size}")
    factor = size // source
    rows = [[px for px in row for _ in range(factor)] for row in images[source] for _ in range(factor)]
    with open(out, "wb") as f:
        f.write(png(rows))


if __name__ == "__main__":
    main()
