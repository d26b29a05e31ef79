#!/usr/bin/env python3
"""Writes the 3D views' cursors, 32 x 32 with transparency, black lines in a white rim:

c1340-rotate.png  turning the camera (a circular arrow)
c1341-spin.png    spinning it about the view axis (an arrow round a dot)
c1342-pan.png     moving it (four arrows)
c1062-point.png   picking a point (a cross with an open square at its centre)
c1343-pick.png    the point tool of the results views (a cross with a ring)
c1360-insert.png  inserting a vertex (a cross with a filled dot and a plus)

The hot spot of every cursor is its centre (16, 16). Standard library only; run it again after
changing a picture and commit the PNG files with it. With --check it writes nothing and fails
when a committed file differs from what it draws.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

SIZE = 32


def png(pixels):
    rows = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


class Canvas:
    def __init__(self):
        self.ink = set()

    def dot(self, x, y):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.ink.add((x, y))

    def line(self, x0, y0, x1, y1):
        n = int(max(abs(x1 - x0), abs(y1 - y0)) * 2) + 1
        for k in range(n + 1):
            t = k / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t)

    def arc(self, cx, cy, r, a0, a1):
        n = int(abs(a1 - a0) * r) + 8
        for k in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * k / n)
            self.dot(cx + r * math.cos(a), cy - r * math.sin(a))

    def head(self, x, y, angle, length=4):
        # An arrow head at (x, y) pointing along angle (degrees, y up).
        for side in (150, -150):
            a = math.radians(angle + side)
            self.line(x, y, x + length * math.cos(a), y - length * math.sin(a))

    def cross(self, gap):
        for d in range(gap, 11):
            for sx, sy in ((1, 0), (-1, 0), (0, 1), (0, -1)):
                self.dot(16 + sx * d, 16 + sy * d)

    def pixels(self):
        rim = set()
        for (x, y) in self.ink:
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    rim.add((x + dx, y + dy))
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                if (x, y) in self.ink:
                    row.append((0, 0, 0, 255))
                elif (x, y) in rim:
                    row.append((255, 255, 255, 255))
                else:
                    row.append((0, 0, 0, 0))
            out.append(row)
        return out


def rotate():
    c = Canvas()
    c.arc(16, 16, 9, 40, 320)
    a = math.radians(40)
    c.head(16 + 9 * math.cos(a), 16 - 9 * math.sin(a), -50)
    return c


def spin():
    c = Canvas()
    c.arc(16, 16, 10, 100, 350)
    a = math.radians(100)
    c.head(16 + 10 * math.cos(a), 16 - 10 * math.sin(a), 190)
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            c.dot(16 + dx, 16 + dy)
    return c


def pan():
    c = Canvas()
    c.line(5, 16, 27, 16)
    c.line(16, 5, 16, 27)
    c.head(27, 16, 0)
    c.head(5, 16, 180)
    c.head(16, 5, 90)
    c.head(16, 27, 270)
    return c


def point():
    c = Canvas()
    c.cross(4)
    for d in range(-2, 3):
        for x, y in ((16 + d, 14), (16 + d, 18), (14, 16 + d), (18, 16 + d)):
            c.dot(x, y)
    return c


def pick():
    c = Canvas()
    c.cross(5)
    c.arc(16, 16, 3, 0, 360)
    return c


def insert():
    c = Canvas()
    c.cross(4)
    for dx in (-1, 0, 1):
        for dy in (-1, 0, 1):
            c.dot(16 + dx, 16 + dy)
    c.line(22, 5, 28, 5)
    c.line(25, 2, 25, 8)
    return c


PICTURES = {
    "c1340-rotate.png": rotate,
    "c1341-spin.png": spin,
    "c1342-pan.png": pan,
    "c1062-point.png": point,
    "c1343-pick.png": pick,
    "c1360-insert.png": insert,
}


def main():
    check = "--check" in sys.argv[1:]
    folder = Path(__file__).resolve().parent
    failed = False
    for name, draw in PICTURES.items():
        data = png(draw().pixels())
        path = folder / name
        if check:
            if not path.exists() or path.read_bytes() != data:
                print(f"{name} differs from what the script draws")
                failed = True
        else:
            path.write_bytes(data)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
