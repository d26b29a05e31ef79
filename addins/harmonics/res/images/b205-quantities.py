#!/usr/bin/env python3
"""Writes b205-quantities.png, the quantity tree's images, and i207-harmonics.png, the harmonics
window's icon (48 x 48: circles on stems of falling height over a base line, on a white card).
The images: thirty-three 16 x 16 images. The ones
the tree shows: 2 a group (a closed folder), 4 a scalar value (a blue disc), 6 a vector (a
slanted arrow), 8 and 9 its X and Y components (arrows right and up), 17 the group of failure
criteria (a folder with a red mark), 18 a complex value (two rings), 19 its phase (an angle),
21 a tensor (a two-by-two grid), 31 and 32 the normal and tangential components (an arrow
across and along a line); the rest are plain marks. The mask colour is #800080.

Standard library only; with --check it writes nothing and fails when the committed file differs.
"""
import struct
import sys
import zlib
from pathlib import Path

MASK = (0x80, 0x00, 0x80)
SIZE = 16
COUNT = 33
BLACK, RED, GREY = (0, 0, 0), (208, 0, 0), (128, 128, 128)
BLUE, DARK_BLUE, GREEN = (0, 64, 192), (0, 32, 112), (0, 144, 48)
FOLDER, FOLDER_DARK = (255, 214, 64), (160, 120, 0)


def blank():
    return [[MASK] * SIZE for _ in range(SIZE)]


def put(img, x, y, colour):
    if 0 <= x < SIZE and 0 <= y < SIZE:
        img[y][x] = colour


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            put(img, x, y, colour)


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        put(img, x, y0, colour)
        put(img, x, y1, colour)
    for y in range(y0, y1 + 1):
        put(img, x0, y, colour)
        put(img, x1, y, colour)


def line(img, x0, y0, x1, y1, colour):
    dx, dy = abs(x1 - x0), -abs(y1 - y0)
    sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
    err = dx + dy
    while True:
        put(img, x0, y0, colour)
        if x0 == x1 and y0 == y1:
            return
        e2 = 2 * err
        if e2 >= dy:
            err += dy
            x0 += sx
        if e2 <= dx:
            err += dx
            y0 += sy


def disc(img, cx, cy, r, colour, ring=False):
    for y in range(SIZE):
        for x in range(SIZE):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if (d <= r * r and not ring) or (ring and (r - 1) ** 2 <= d <= r * r):
                put(img, x, y, colour)


def folder(mark=None):
    img = blank()
    rect(img, 1, 3, 6, 4, FOLDER_DARK)
    rect(img, 1, 4, 14, 13, FOLDER)
    frame(img, 1, 4, 14, 13, FOLDER_DARK)
    if mark:
        rect(img, 9, 8, 12, 11, mark)
    return img


def arrow(x0, y0, x1, y1, head, colour=BLUE, base=None):
    img = blank()
    if base:
        line(img, *base, GREY)
    line(img, x0, y0, x1, y1, colour)
    for hx, hy in head:
        line(img, x1, y1, hx, hy, colour)
    return img


def scalar():
    img = blank()
    disc(img, 7.5, 7.5, 5, BLUE)
    disc(img, 7.5, 7.5, 5, DARK_BLUE, ring=True)
    return img


def complex_value():
    img = blank()
    disc(img, 5.5, 7.5, 4.5, BLUE, ring=True)
    disc(img, 10.5, 7.5, 4.5, GREEN, ring=True)
    return img


def phase():
    img = blank()
    line(img, 2, 13, 14, 13, BLACK)
    line(img, 2, 13, 12, 3, BLACK)
    for x in range(7, 11):
        put(img, x, 13 - (x - 6) // 2 - 1, RED)
    return img


def tensor():
    img = blank()
    frame(img, 2, 2, 13, 13, DARK_BLUE)
    line(img, 7, 2, 7, 13, DARK_BLUE)
    line(img, 2, 7, 13, 7, DARK_BLUE)
    rect(img, 3, 3, 6, 6, BLUE)
    rect(img, 8, 8, 12, 12, BLUE)
    return img


def plain():
    img = blank()
    rect(img, 5, 5, 10, 10, GREY)
    return img


def images():
    out = [plain() for _ in range(COUNT)]
    out[2] = folder()
    out[4] = scalar()
    out[6] = arrow(3, 12, 12, 3, [(8, 3), (12, 7)])
    out[8] = arrow(2, 8, 13, 8, [(10, 5), (10, 11)])
    out[9] = arrow(8, 13, 8, 2, [(5, 5), (11, 5)])
    for k in (10, 11, 12, 13, 14):
        out[k] = folder()
    out[17] = folder(RED)
    out[18] = complex_value()
    out[19] = phase()
    out[21] = tensor()
    out[31] = arrow(8, 13, 8, 3, [(5, 6), (11, 6)], GREEN, base=(1, 13, 14, 13))
    out[32] = arrow(2, 11, 13, 11, [(10, 8), (10, 14)], GREEN, base=(1, 13, 14, 13))
    return out


def icon():
    size = 48
    clear, white, edge = (0, 0, 0, 0), (255, 255, 255, 255), (96, 96, 96, 255)
    stem, circle, ring = (160, 160, 160, 255), (255, 220, 0, 255), (140, 110, 0, 255)
    img = [[clear] * size for _ in range(size)]
    for y in range(4, 44):
        for x in range(3, 45):
            img[y][x] = edge if x in (3, 44) or y in (4, 43) else white
    base = 38
    for x in range(7, 42):
        img[base][x] = edge
    for k, height in enumerate((26, 14, 9, 5, 3)):
        cx = 11 + 7 * k
        top = base - height
        for y in range(top, base):
            img[y][cx] = stem
        for y in range(top - 3, top + 4):
            for x in range(cx - 3, cx + 4):
                d = (x - cx) ** 2 + (y - top) ** 2
                if d <= 9:
                    img[y][x] = ring if d >= 5 else circle
    return img


def png(pixels, width, height, alpha=False):
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(tag, data):
        body = tag + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    strip = images()
    pixels = [[strip[i][y][x] for i in range(COUNT) for x in range(SIZE)] for y in range(SIZE)]
    here = Path(__file__).parent
    outputs = {Path(__file__).with_suffix(".png"): png(pixels, SIZE * COUNT, SIZE),
               here / "i207-harmonics.png": png(icon(), 48, 48, alpha=True)}
    failed = 0
    for target, data in outputs.items():
        if "--check" in sys.argv:
            if not target.exists() or target.read_bytes() != data:
                print(f"{target.name} is not what {Path(__file__).name} writes", file=sys.stderr)
                failed = 1
        else:
            target.write_bytes(data)
    return failed


if __name__ == "__main__":
    sys.exit(main())
