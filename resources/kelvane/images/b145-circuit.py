#!/usr/bin/env python3
"""Writes b145-circuit.png, the circuit frame's tool bar strip: one 16 x 15 image per button in
the order of tool bar 145 (Select, Resistor, Inductor, Capacitor, Voltage generator, Current
generator, Field block, Wire, Rotate left, Rotate right, Zoom in, Zoom back, Zoom to extents).
Each image is rows of letters, one letter a pixel; "." is the mask colour #800080.

Standard library only; with --check it writes nothing and fails when the committed file differs.
"""
import struct
import sys
import zlib
from pathlib import Path

MASK = (0x80, 0x00, 0x80)
WIDTH, HEIGHT = 16, 15
PALETTE = {".": MASK, "k": (0, 0, 0), "w": (255, 255, 255), "b": (0, 64, 192), "r": (208, 0, 0),
           "g": (128, 128, 128), "y": (255, 214, 64)}

BUTTONS = [
    ("select", [
        "................", "...k............", "...kk...........", "...kwk..........", "...kwwk.........",
        "...kwwwk........", "...kwwwwk.......", "...kwwwwwk......", "...kwwkkkk......", "...kwk..........",
        "...kk..kk.......", "...k....kk......", ".........kk.....", "..........k.....", "................"]),
    ("resistor", [
        "................", "................", "................", "................", "....kkkkkkkk....",
        "....k......k....", "....k......k....", "kkkkk......kkkkk", "....k......k....", "....k......k....",
        "....kkkkkkkk....", "................", "................", "................", "................"]),
    ("inductor", [
        "................", "................", "................", "................", "................",
        "..kk..kk..kk....", ".k..kk..kk..k...", ".k..kk..kk..k...", "kk..kk..kk..kkkk", "................",
        "................", "................", "................", "................", "................"]),
    ("capacitor", [
        "................", "................", "......k..k......", "......k..k......", "......k..k......",
        "......k..k......", "......k..k......", "kkkkkkk..kkkkkkk", "......k..k......", "......k..k......",
        "......k..k......", "......k..k......", "......k..k......", "................", "................"]),
    ("voltage", [
        "................", "......kkkk......", "....kk....kk....", "...k........k...", "...k..k..r..k...",
        "..k..kkk.r...k..", "..k...k..r...k..", "kkk.........kkkk", "..k...........k.", "...k........k...",
        "...k........k...", "....kk....kk....", "......kkkk......", "................", "................"]),
    ("current", [
        "................", "......kkkk......", "....kk....kk....", "...k........k...", "...k.....k..k...",
        "..k......kk..k..", "..k.kkkkkkkk.k..", "kkk......kk.kkkk", "..k......k....k.", "...k........k...",
        "...k........k...", "....kk....kk....", "......kkkk......", "................", "................"]),
    ("block", [
        "................", "................", "......bbbbbbbbb.", ".....b.......bb.", "....b.......b.b.",
        "...bbbbbbbbb..b.", "...b.......b..b.", "kkkb..kkk..bkkkk", "...b.......b.b..", "...b.......bb...",
        "...bbbbbbbbb....", "................", "................", "................", "................"]),
    ("wire", [
        "................", "................", "..kkk...........", "..k.k...........", "..kkkkkkkkkk....",
        "...........k....", "...........k....", "...........k....", "...........k....", "...........k....",
        "...........k....", "..........kkk...", "..........k.k...", "..........kkk...", "................"]),
    ("rotate left", [
        "................", "......kkkk......", "....kk....kk....", "...k........k...", "..k..........k..",
        "..k..........k..", ".kkk.........k..", "kkkkk........k..", "..k..........k..", "..............k.",
        "...k........k...", "....kk....kk....", "......kkkk......", "................", "................"]),
    ("rotate right", [
        "................", "......kkkk......", "....kk....kk....", "...k........k...", "..k..........k..",
        "..k..........k..", "..k.........kkk.", "..k........kkkkk", "..k..........k..", ".k..............",
        "...k........k...", "....kk....kk....", "......kkkk......", "................", "................"]),
    ("zoom in", [
        "................", "....kkkk........", "...k....k.......", "..k..kk..k......", "..k..kk..k......",
        "..k.kkkk.k......", "..k..kk..k......", "...k....k.......", "....kkkkk.......", "........kk......",
        ".........kk.....", "..........kk....", "...........kk...", "................", "................"]),
    ("zoom back", [
        "................", "....kkkk........", "...k....k.......", "..k......k......", "..k......k......",
        "..k.kkkk.k......", "..k......k......", "...k....k.......", "....kkkkk.......", "........kk......",
        ".........kk.....", "..........kk....", "...........kk...", "................", "................"]),
    ("zoom to extents", [
        "................", ".kkkk......kkkk.", ".k............k.", ".k............k.", ".k...gggggg...k.",
        "....g......g....", "....g......g....", "....g......g....", "....g......g....", ".k...gggggg...k.",
        ".k............k.", ".k............k.", ".kkkk......kkkk.", "................", "................"]),
]


def png(width, height, rows):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data +
                                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def strip():
    rows = []
    for y in range(HEIGHT):
        row = []
        for name, picture in BUTTONS:
            line = picture[y]
            assert len(picture) == HEIGHT and len(line) == WIDTH, name
            row.extend(PALETTE[ch] for ch in line)
        rows.append(row)
    return png(WIDTH * len(BUTTONS), HEIGHT, rows)


def main():
    target = Path(__file__).with_name("b145-circuit.png")
    data = strip()
    if "--check" in sys.argv:
        sys.exit(0 if target.exists() and target.read_bytes() == data else 1)
    target.write_bytes(data)


if __name__ == "__main__":
    main()
