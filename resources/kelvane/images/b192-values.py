#!/usr/bin/env python3
"""Writes b192-values.png, the Values window's item images: thirty-two 16 x 16 images by index:
0 a message, 1 the local values chapter (a picked point), 2 and 3 a closed and an open heading,
4 a scalar quantity, 6 and 7 the displacement closed and open, 8 and 9 a first and a second
vector component, 15, 16 and 17 the stress, strain and other stress headings, 19 the polar
angle, 21 the field-gradient heading, 22 the integral values chapter, 24 and 25 a closed and an
open integral quantity, 26 and 27 the inductance and capacitance wizards, 31 the current
heading; the other places hold a plain dot. The mask colour is #800080.

Standard library only; with --check it writes nothing and fails when the committed file differs.
"""
import struct
import sys
import zlib
from pathlib import Path

MASK = (0x80, 0x00, 0x80)
SIZE = 16
COUNT = 32
BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (128, 128, 128)
BLUE, RED, GREEN = (0, 64, 192), (200, 0, 0), (0, 140, 48)
FOLDER, FOLDER_DARK = (255, 214, 64), (160, 120, 0)


def blank():
    return [[MASK] * SIZE for _ in range(SIZE)]


def rect(img, x0, y0, x1, y1, colour):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def frame(img, x0, y0, x1, y1, colour):
    for x in range(x0, x1 + 1):
        img[y0][x] = img[y1][x] = colour
    for y in range(y0, y1 + 1):
        img[y][x0] = img[y][x1] = colour


def line(img, points, colour):
    for x, y in points:
        img[y][x] = colour


def disc(img, cx, cy, r, colour):
    for y in range(SIZE):
        for x in range(SIZE):
            if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                img[y][x] = colour


def folder(open_, mark=None):
    img = blank()
    rect(img, 1, 3, 6, 4, FOLDER_DARK)
    rect(img, 1, 4, 14, 13, FOLDER)
    frame(img, 1, 4, 14, 13, FOLDER_DARK)
    if open_:
        for y in range(8, 14):
            for x in range(1 + 13 - y, 15):
                img[y][x] = WHITE if y == 8 else FOLDER
            img[y][1 + 13 - y] = FOLDER_DARK
        for x in range(6, 15):
            img[8][x] = FOLDER_DARK
    if mark is not None:
        rect(img, 10, 9, 13, 12, mark)
    return img


def dot(colour=GREY):
    img = blank()
    rect(img, 6, 6, 9, 9, colour)
    return img


def message():
    img = blank()
    disc(img, 7.5, 7.5, 6.5, BLUE)
    rect(img, 7, 3, 8, 4, WHITE)
    rect(img, 7, 6, 8, 12, WHITE)
    return img


def point():
    img = blank()
    for k in range(1, 15):
        img[7][k] = img[k][7] = BLACK
    disc(img, 7, 7, 2, RED)
    return img


def arrow(horizontal, colour, open_=False):
    img = blank()
    if horizontal:
        line(img, [(x, 8) for x in range(2, 14)], colour)
        line(img, [(12, 6), (12, 7), (13, 7), (12, 9), (12, 10), (13, 9)], colour)
    else:
        line(img, [(8, y) for y in range(2, 14)], colour)
        line(img, [(6, 3), (7, 3), (7, 2), (9, 3), (10, 3), (9, 2)], colour)
    if open_:
        frame(img, 0, 0, 15, 15, colour)
    return img


def diagonal(colour, open_):
    img = blank()
    line(img, [(2 + k, 13 - k) for k in range(11)], colour)
    line(img, [(10, 3), (11, 3), (12, 3), (12, 4), (12, 5)], colour)
    if open_:
        frame(img, 0, 0, 15, 15, colour)
    return img


def angle():
    img = blank()
    line(img, [(x, 13) for x in range(2, 15)], BLACK)
    line(img, [(2 + k, 13 - k) for k in range(11)], BLACK)
    line(img, [(8, 12), (8, 11), (7, 10), (7, 9)], RED)
    return img


def integral(box=None):
    img = blank()
    line(img, [(10, 1), (9, 1), (8, 2)] + [(8, y) for y in range(3, 13)] + [(7, 13), (6, 14), (5, 14)], BLACK)
    if box == "closed":
        frame(img, 0, 0, 15, 15, GREY)
    elif box == "open":
        frame(img, 0, 0, 15, 15, BLUE)
        rect(img, 11, 11, 13, 13, BLUE)
    return img


def coil():
    img = blank()
    for cx in (3, 7, 11):
        for x, y in [(cx - 1, 7), (cx, 6), (cx + 1, 6), (cx + 2, 7), (cx + 2, 8), (cx + 1, 9), (cx, 9)]:
            img[y][x] = FOLDER_DARK
    line(img, [(0, 8), (1, 8), (14, 8), (15, 8)], BLACK)
    return img


def capacitor():
    img = blank()
    rect(img, 6, 2, 6, 13, BLACK)
    rect(img, 9, 2, 9, 13, BLACK)
    line(img, [(x, 8) for x in range(0, 6)] + [(x, 8) for x in range(10, 16)], BLACK)
    return img


def current():
    img = folder(False)
    line(img, [(x, 9) for x in range(3, 13)], RED)
    line(img, [(11, 7), (11, 8), (12, 8), (11, 11), (11, 10), (12, 10)], RED)
    return img


def images():
    out = [dot() for _ in range(COUNT)]
    out[0] = message()
    out[1] = point()
    out[2], out[3] = folder(False), folder(True)
    out[4] = dot(BLUE)
    out[6], out[7] = diagonal(GREEN, False), diagonal(GREEN, True)
    out[8], out[9] = arrow(True, BLUE), arrow(False, BLUE)
    out[15], out[16], out[17] = folder(False, RED), folder(False, GREEN), folder(False, BLUE)
    out[19] = angle()
    out[21] = folder(False, GREY)
    out[22] = integral()
    out[24], out[25] = integral("closed"), integral("open")
    out[26], out[27] = coil(), capacitor()
    out[31] = current()
    assert len(out) == COUNT
    return out


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def strip():
    pictures = images()
    rows = [[px for img in pictures for px in img[y]] for y in range(SIZE)]
    return png(SIZE * len(pictures), SIZE, rows)


def main():
    target = Path(__file__).with_name("b192-values.png")
    data = strip()
    if "--check" in sys.argv:
        sys.exit(0 if target.exists() and target.read_bytes() == data else 1)
    target.write_bytes(data)


if __name__ == "__main__":
    main()
