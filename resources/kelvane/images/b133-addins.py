#!/usr/bin/env python3
"""Writes b133-addins.png: the 26 button images (16 x 16) that add-in commands choose from.

Each image is a square of its own hue with a dark frame and its number in white dots (five
bits, low bit at the left); the background is the mask colour #800080, which loads transparent.
"""
import colorsys
import struct
import zlib
from pathlib import Path

COUNT, SIZE = 26, 16
MASK = (0x80, 0x00, 0x80)


def image_pixel(index, x, y):
    if x < 1 or y < 1 or x > 14 or y > 14:
        return MASK
    if x == 1 or y == 1 or x == 14 or y == 14:
        return (32, 32, 32)
    r, g, b = colorsys.hsv_to_rgb(index / COUNT, 0.75, 0.9)
    colour = (int(r * 255), int(g * 255), int(b * 255))
    if 6 <= y <= 8:
        bit = (x - 3) // 2
        if (x - 3) % 2 == 0 and 0 <= bit < 5 and (index >> bit) & 1:
            return (255, 255, 255)
    return colour


def main():
    width = COUNT * SIZE
    rows = bytearray()
    for y in range(SIZE):
        rows.append(0)
        for x in range(width):
            rows.extend(image_pixel(x // SIZE, x % SIZE, y))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, SIZE, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    Path(__file__).with_name("b133-addins.png").write_bytes(png)


if __name__ == "__main__":
    main()
