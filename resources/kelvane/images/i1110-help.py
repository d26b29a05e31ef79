#!/usr/bin/env python3
"""Writes i1110-help.png, the icon of the dialogs' help buttons: a white question mark on a blue
disc, 16 x 16 with an alpha channel (the disc's rim is smoothed by coverage).

Standard library only; with --check it writes nothing and fails when the committed file differs.
"""
import struct
import sys
import zlib
from pathlib import Path

SIZE = 16
BLUE, RIM, WHITE = (30, 96, 200), (16, 60, 140), (255, 255, 255)

# The question mark, one string a row of the 16 x 16 picture ('#': white).
MARK = [
    "................",
    "................",
    "................",
    "......####......",
    ".....##..##.....",
    ".........##.....",
    "........##......",
    ".......##.......",
    ".......##.......",
    "................",
    ".......##.......",
    ".......##.......",
    "................",
    "................",
    "................",
    "................",
]


def coverage(x, y, r):
    # Part of the pixel (x, y) inside the disc of radius r about the picture's centre, by 4 x 4
    # samples.
    inside = 0
    for sy in range(4):
        for sx in range(4):
            dx = x + (sx + 0.5) / 4 - SIZE / 2
            dy = y + (sy + 0.5) / 4 - SIZE / 2
            inside += dx * dx + dy * dy <= r * r
    return inside / 16


def pixels():
    rows = []
    for y in range(SIZE):
        row = []
        for x in range(SIZE):
            outer = coverage(x, y, 7.5)
            inner = coverage(x, y, 6.5)
            if MARK[y][x] == "#":
                row.append(WHITE + (255,))
            elif outer == 0:
                row.append((0, 0, 0, 0))
            else:
                colour = BLUE if inner == 1 else RIM
                row.append(colour + (round(255 * outer),))
        rows.append(row)
    return rows


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    data = png(SIZE, SIZE, pixels())
    target = Path(__file__).with_name("i1110-help.png")
    if "--check" in sys.argv:
        sys.exit(0 if target.exists() and target.read_bytes() == data else 1)
    target.write_bytes(data)


if __name__ == "__main__":
    main()
