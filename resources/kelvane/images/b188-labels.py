#!/usr/bin/env python3
"""Writes b188-labels.png, the label tree's node icons: fourteen 16 x 16 images in the order
closed head, open head (also the root), then for each of the four label lists a label that
holds data, a label a model uses and no library defines, a label without data. A label is a
tag in its list's colour with the list's mark (a square, a line, a dot, a triangle); undefined
labels are outlined in the list's colour and carry a red question mark; labels without data
are hollow. The mask colour is #800080.

Standard library only; with --check it writes nothing and fails when the committed file differs.
"""
import struct
import sys
import zlib
from pathlib import Path

MASK = (0x80, 0x00, 0x80)
SIZE = 16
BLACK, WHITE, RED = (0, 0, 0), (255, 255, 255), (208, 0, 0)
FOLDER, FOLDER_DARK = (255, 214, 64), (160, 120, 0)
LISTS = [(0, 64, 192), (0, 144, 48), (192, 64, 0), (112, 48, 160)]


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


def folder(open_):
    img = blank()
    rect(img, 1, 3, 6, 4, FOLDER_DARK)
    rect(img, 1, 4, 14, 13, FOLDER)
    frame(img, 1, 4, 14, 13, FOLDER_DARK)
    if open_:
        # The lid folds forward: a lighter slanted front over the lower half.
        for y in range(8, 14):
            shift = 13 - y
            for x in range(1 + shift, 15):
                img[y][x] = WHITE if y == 8 else FOLDER
        for y in range(8, 14):
            img[y][1 + 13 - y] = FOLDER_DARK
        for x in range(6, 15):
            img[8][x] = FOLDER_DARK
    return img


def tag(colour, filled):
    img = blank()
    # A tag: a box with a pointed left end and a hole.
    for y in range(3, 13):
        d = abs(y - 7.5)
        left = 1 + int(d)
        for x in range(left, 15):
            img[y][x] = colour if filled else WHITE
        img[y][left] = BLACK
        img[y][14] = BLACK
    for x in range(6, 15):
        img[3][x] = img[12][x] = BLACK
    img[7][4] = img[8][4] = BLACK
    return img


def mark(img, list_index, colour):
    if list_index == 0:
        rect(img, 8, 6, 11, 9, colour)
    elif list_index == 1:
        for k in range(5):
            img[10 - k][7 + k] = colour
    elif list_index == 2:
        rect(img, 9, 7, 10, 8, colour)
        img[6][9] = img[6][10] = img[9][9] = img[9][10] = colour
        img[7][8] = img[8][8] = img[7][11] = img[8][11] = colour
    else:
        for y in range(6, 10):
            for x in range(9 - (y - 6), 10 + (y - 6)):
                img[y][x] = colour


def question(img):
    for x, y in [(8, 5), (9, 4), (10, 4), (11, 5), (11, 6), (10, 7), (9, 8), (9, 9), (9, 11)]:
        img[y][x] = RED


def images():
    out = [folder(False), folder(True)]
    for a, colour in enumerate(LISTS):
        held = tag(colour, True)
        mark(held, a, WHITE)
        undefined = tag(colour, False)
        undefined = [[colour if px == BLACK else px for px in row] for row in undefined]
        question(undefined)
        empty = tag(colour, False)
        mark(empty, a, colour)
        out += [held, undefined, empty]
    assert len(out) == 14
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
    target = Path(__file__).with_name("b188-labels.png")
    data = strip()
    if "--check" in sys.argv:
        sys.exit(0 if target.exists() and target.read_bytes() == data else 1)
    target.write_bytes(data)


if __name__ == "__main__":
    main()
