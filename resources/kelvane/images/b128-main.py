#!/usr/bin/env python3
"""Writes the main frame's pictures: b128-main.png and i128-main.png.

b128-main.png is the main tool bar's strip: one 16 x 15 image per button, in the order of
tool bar 128 (New, Open, Save, Copy, Print, Zoom in, Zoom back, Zoom to extents, Help). Each
image is drawn below as rows of letters, one letter a pixel; "." is the mask colour #800080,
which loads transparent.

i128-main.png is the program's icon (48 x 48, with transparency): a rounded tile showing the
colour map of the potential between two conductors under a triangular mesh.

Standard library only; run it again after changing a picture and commit the PNG files with it.
With --check it writes nothing and fails when a committed file differs from what it draws.
"""
import math
import sys
import struct
import zlib
from pathlib import Path

MASK = (0x80, 0x00, 0x80)
WIDTH, HEIGHT = 16, 15

PALETTE = {
    ".": MASK,
    "k": (0, 0, 0),
    "w": (255, 255, 255),
    "l": (192, 192, 192),
    "g": (128, 128, 128),
    "y": (255, 214, 64),
    "d": (184, 134, 11),
    "b": (0, 64, 192),
    "c": (170, 220, 255),
    "r": (208, 0, 0),
    "n": (0, 150, 0),
}

# The buttons of tool bar 128 in order (separators take no image).
BUTTONS = [
    ("new", [  # a blank page with its corner folded and a spark
        "..........y.....",
        "..kkkkkkk.y.y...",
        "..kwwwwwkk.yy...",
        "..kwwwwwklkyyyy.",
        "..kwwwwwkkkkyy..",
        "..kwwwwwwwwky.y.",
        "..kwwwwwwwwk..y.",
        "..kwwwwwwwwk....",
        "..kwwwwwwwwk....",
        "..kwwwwwwwwk....",
        "..kwwwwwwwwk....",
        "..kwwwwwwwwk....",
        "..kwwwwwwwwk....",
        "..kkkkkkkkkk....",
        "................",
    ]),
    ("open", [  # an open folder with a bent arrow
        "................",
        ".........kkk....",
        "........k...k.k.",
        ".............kk.",
        ".kkk........kkk.",
        "kyyykkkkkkk.....",
        "kyyyyyyyyyk.....",
        "kyyykkkkkkkkkk..",
        "kyykdddddddddk..",
        "kykdddddddddk...",
        "kkdddddddddk....",
        "kdddddddddk.....",
        "kkkkkkkkkk......",
        "................",
        "................",
    ]),
    ("save", [  # a diskette
        "................",
        ".kkkkkkkkkkkkk..",
        ".kbkwwwwwwwkbk..",
        ".kbkwwwwwwwkbk..",
        ".kbkwwwwwwwkbk..",
        ".kbkwwwwwwwkbk..",
        ".kbbkkkkkkkbbk..",
        ".kbbbbbbbbbbbk..",
        ".kbbkkkkkkkkbk..",
        ".kbbklllkkkkbk..",
        ".kbbklllkkkkbk..",
        ".kbbklllkkkkbk..",
        ".kkkkkkkkkkkkk..",
        "................",
        "................",
    ]),
    ("copy", [  # two written pages, one over the other
        "................",
        "kkkkkk..........",
        "kwwwwkk.........",
        "kwkkwkwk........",
        "kwwwwkkkkkk.....",
        "kwkkkkwwwwkk....",
        "kwwwkwwwwwkwk...",
        "kwkkkwkkkwkkkk..",
        "kwwwkwwwwwwwwk..",
        "kkkkkwkkkkkkwk..",
        "....kwwwwwwwwk..",
        "....kwkkkkkkwk..",
        "....kwwwwwwwwk..",
        "....kkkkkkkkkk..",
        "................",
    ]),
    ("print", [  # a printer with a sheet coming out
        "................",
        "....kkkkkkkk....",
        "....kwwwwwwk....",
        "....kwkkkkwk....",
        "....kwwwwwwk....",
        "..kkkkkkkkkkkk..",
        ".kllllllllllllk.",
        ".kllllllllllnnk.",
        ".kllllllllllllk.",
        ".kkkkkkkkkkkkkk.",
        ".kgkwwwwwwwwkgk.",
        "..kkwkkkkkkwkk..",
        "....kwwwwwwk....",
        "....kkkkkkkk....",
        "................",
    ]),
    ("zoom-in", [  # a magnifying glass with a plus
        "................",
        "....kkkk........",
        "..kkccccckk.....",
        ".kcccccccck.....",
        ".kccccrrccck....",
        "kcccccrrcccck...",
        "kccrrrrrrrcck...",
        "kccrrrrrrrcck...",
        "kcccccrrcccck...",
        ".kccccrrccck....",
        ".kcccccccckkk...",
        "..kkccccckkkkk..",
        "....kkkk..kkkkk.",
        "...........kkkk.",
        "............kk..",
    ]),
    ("zoom-back", [  # a magnifying glass with an arrow pointing back
        "................",
        "....kkkk........",
        "..kkccccckk.....",
        ".kcccccccck.....",
        ".kcccbcccccck...",
        "kcccbbcccccck...",
        "kccbbbbbbbcck...",
        "kccbbbbbbbcck...",
        "kcccbbcccccck...",
        ".kcccbcccccck...",
        ".kcccccccckkk...",
        "..kkccccckkkkk..",
        "....kkkk..kkkkk.",
        "...........kkkk.",
        "............kk..",
    ]),
    ("zoom-extents", [  # a frame with its corners marked around a green block
        "kkkkk......kkkkk",
        "k..............k",
        "k..............k",
        "k..............k",
        "k...nnnnnnnn...k",
        "....nnnnnnnn....",
        "....nnwwwwnn....",
        "....nnwwwwnn....",
        "....nnwwwwnn....",
        "....nnnnnnnn....",
        "k...nnnnnnnn...k",
        "k..............k",
        "k..............k",
        "k..............k",
        "kkkkk......kkkkk",
    ]),
    ("help", [  # a question mark
        "................",
        ".....bbbbbb.....",
        "....bbbbbbbb....",
        "...bbb....bbb...",
        "...bbb....bbb...",
        "..........bbb...",
        ".........bbb....",
        "........bbb.....",
        ".......bbb......",
        ".......bbb......",
        "................",
        ".......bbb......",
        ".......bbb......",
        "................",
        "................",
    ]),
]


def png(width, height, rows, alpha):
    """A PNG file of 8-bit RGB or RGBA rows (lists of tuples)."""

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = bytearray()
    for row in rows:
        raw.append(0)
        for pixel in row:
            raw.extend(pixel)
    header = struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) +
            chunk(b"IEND", b""))


def tool_bar_strip():
    rows = [[] for _ in range(HEIGHT)]
    for name, picture in BUTTONS:
        assert len(picture) == HEIGHT, name
        for y, line in enumerate(picture):
            assert len(line) == WIDTH, (name, y)
            rows[y].extend(PALETTE[letter] for letter in line)
    return png(WIDTH * len(BUTTONS), HEIGHT, rows, alpha=False)


def ramp(t):
    """Blue, cyan, green, yellow, red for t from 0 to 1."""
    stops = [(0, 40, 200), (0, 190, 230), (40, 200, 60), (250, 220, 0), (220, 30, 20)]
    t = min(max(t, 0.0), 1.0) * (len(stops) - 1)
    k = min(int(t), len(stops) - 2)
    f = t - k
    return tuple(int(round(a + (b - a) * f)) for a, b in zip(stops[k], stops[k + 1]))


def icon(size=48):
    radius, border = 9.0, 2.0
    # Two line conductors: the potential of a pair of opposite charges, squashed into 0..1.
    plus, minus = (size * 0.3, size * 0.35), (size * 0.7, size * 0.65)
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            px, py = x + 0.5, y + 0.5
            # Distance outside the rounded square (negative inside).
            qx = max(abs(px - size / 2) - (size / 2 - radius - 1), 0.0)
            qy = max(abs(py - size / 2) - (size / 2 - radius - 1), 0.0)
            outside = math.hypot(qx, qy) - radius
            if outside > 0.5:
                row.append((0, 0, 0, 0))
                continue
            if outside > -border:
                colour = (20, 30, 60)
            else:
                d1 = math.hypot(px - plus[0], py - plus[1]) + 1.0
                d2 = math.hypot(px - minus[0], py - minus[1]) + 1.0
                colour = ramp(0.5 + 0.35 * math.log(d2 / d1))
                # The mesh: lines of a grid of 8 pixels and its diagonals.
                u, v = (x - 3) % 8, (y - 3) % 8
                if u == 0 or v == 0 or u == v:
                    colour = tuple(int(c * 0.55) for c in colour)
            opacity = 255 if outside <= -0.5 else int(255 * (0.5 - outside))
            row.append(colour + (opacity,))
        rows.append(row)
    return png(size, size, rows, alpha=True)


def main(arguments):
    here = Path(__file__).parent
    files = {"b128-main.png": tool_bar_strip(), "i128-main.png": icon()}
    if "--check" in arguments:
        stale = [name for name, data in files.items() if not (here / name).is_file() or (here / name).read_bytes() != data]
        for name in stale:
            print(f"{name} differs from what {Path(__file__).name} draws: run the script and commit its output")
        return 1 if stale else 0
    for name, data in files.items():
        (here / name).write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
