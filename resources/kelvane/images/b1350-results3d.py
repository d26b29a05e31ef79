#!/usr/bin/env python3
"""Writes the tool bar strips of the 3D results windows, one 16 x 15 image per button in the
order of the tool bar's buttons in toolbars.txt; the mask colour #800080 is made transparent:

b1350-results3d.png  the 3D results frame: modes, zoom, the nine presentations, plane window,
                     XY plot, table, panes
b1332-views3d.png    the 3D results frame's second bar: camera views, the plane's commands,
                     hiding and showing, selecting
b1353-plane.png      the plane results frame: modes, zoom, the six layers, contour, XY plot,
                     table, panes
b1354-xyplot.png     the XY plot frame: table, 3D results, fit, legend, monochrome
b153-table.png       the table frame: XY plot, 3D results, select all, copy, rows, columns
b45601-model3d.png   the 3D model frame: import, modes, zoom, edit mode, the four display modes,
                     remesh, remove mesh, spacing
b45602-model3d-views.png  its second bar: camera views, clipping, hiding and showing, the
                     enclosure and solid marks

and the small icons of the frames' panes, 16 x 16 with transparency: i1287-presentations.png
(the first pane of each frame), i1072-probe.png, i1074-integrals.png.

Standard library only; run it again after changing a picture and commit the PNG files with it.
With --check it writes nothing and fails when a committed file differs from what it draws.
"""
import math
import struct
import sys
import zlib
from pathlib import Path

W, H = 16, 15
MASK = (0x80, 0x00, 0x80)
K, G, L = (0, 0, 0), (128, 128, 128), (192, 192, 192)
R, B, Y, GR, WH = (208, 0, 0), (0, 64, 192), (255, 214, 64), (0, 150, 60), (255, 255, 255)


class Img:
    def __init__(self):
        self.px = [[MASK] * W for _ in range(H)]

    def dot(self, x, y, c=K):
        x, y = int(round(x)), int(round(y))
        if 0 <= x < W and 0 <= y < H:
            self.px[y][x] = c

    def line(self, x0, y0, x1, y1, c=K):
        n = int(max(abs(x1 - x0), abs(y1 - y0))) + 1
        for k in range(n + 1):
            t = k / n
            self.dot(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, c)

    def rect(self, x0, y0, x1, y1, c=K):
        self.line(x0, y0, x1, y0, c), self.line(x1, y0, x1, y1, c)
        self.line(x1, y1, x0, y1, c), self.line(x0, y1, x0, y0, c)

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.dot(x, y, c)

    def circle(self, cx, cy, r, c=K, a0=0, a1=360):
        n = int(abs(a1 - a0) * r / 20) + 12
        for k in range(n + 1):
            a = math.radians(a0 + (a1 - a0) * k / n)
            self.dot(cx + r * math.cos(a), cy - r * math.sin(a), c)

    def head(self, x, y, angle, c=K, length=3):
        for side in (145, -145):
            a = math.radians(angle + side)
            self.line(x, y, x + length * math.cos(a), y - length * math.sin(a), c)

    def arrow(self, x0, y0, x1, y1, c=K):
        self.line(x0, y0, x1, y1, c)
        self.head(x1, y1, math.degrees(math.atan2(y0 - y1, x1 - x0)), c)


def cube(i, x=2, y=4, s=8, d=3, c=K):
    i.rect(x, y, x + s, y + s, c)
    i.line(x, y, x + d, y - d, c), i.line(x + s, y, x + s + d, y - d, c), i.line(x + s, y + s, x + s + d, y + s - d, c)
    i.line(x + d, y - d, x + s + d, y - d, c), i.line(x + s + d, y - d, x + s + d, y + s - d, c)


def magnifier(i, sign):
    i.circle(6, 6, 4)
    i.line(9, 9, 14, 14), i.line(10, 9, 14, 13)
    if sign:
        i.line(4, 6, 8, 6)
    if sign == "+":
        i.line(6, 4, 6, 8)


def select(i):
    # The arrow of the circuit frame's Select button.
    for y in range(2, 10):
        i.line(4, y, 3 + y - 2, y, WH)
    i.line(3, 1, 3, 11), i.line(3, 1, 11, 9), i.line(11, 9, 7, 9), i.line(7, 9, 10, 13), i.line(3, 11, 6, 8)


def probe(i):
    i.line(7, 1, 7, 5), i.line(7, 9, 7, 13), i.line(1, 7, 5, 7), i.line(9, 7, 13, 7)
    i.circle(7, 7, 3, R)


def integrals(i):
    i.circle(10, 3, 2, K, 0, 180), i.line(8, 3, 7, 11), i.circle(5, 11, 2, K, 180, 360)
    i.fill(10, 8, 14, 12, Y), i.rect(10, 8, 14, 12, K)


def zoombox(i):
    for x in range(1, 14, 2):
        i.dot(x, 2), i.dot(x, 11)
    for y in range(2, 12, 2):
        i.dot(1, y), i.dot(13, y)
    i.circle(7, 7, 2), i.line(9, 9, 12, 12)


def fit(i):
    for x, y, dx, dy in ((1, 1, 1, 1), (14, 1, -1, 1), (1, 13, 1, -1), (14, 13, -1, -1)):
        i.line(x, y, x + 3 * dx, y), i.line(x, y, x, y + 3 * dy)
    i.rect(5, 5, 10, 9, G)


def geometry(i):
    cube(i)


def mesh(i):
    cube(i, c=G)
    i.line(2, 12, 10, 4), i.line(2, 8, 6, 4), i.line(6, 12, 10, 8)


def colour_map(i):
    for x in range(2, 14):
        t = (x - 2) / 11
        c = (int(255 * t), int(200 * (1 - abs(2 * t - 1))), int(255 * (1 - t)))
        i.line(x, 2, x, 12, c)
    i.rect(1, 1, 14, 13)


def vectors(i):
    for y in (3, 7, 11):
        i.arrow(2, y + 1, 12, y - 1, B)


def scatter(i):
    for x, y in ((2, 3), (6, 2), (11, 4), (4, 7), (9, 8), (13, 9), (3, 12), (7, 11), (12, 13)):
        i.fill(x, y, x + 1, y + 1, R if (x + y) % 2 else B)


def iso_surface(i):
    i.circle(8, 8, 6, B, 90, 270), i.circle(8, 8, 3, R, 90, 270)
    i.line(8, 2, 8, 14, G)


def stream_lines(i):
    for y0 in (3, 7, 11):
        pts = [(x, y0 + 1.5 * math.sin((x - 1) / 2.2)) for x in range(1, 14)]
        for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
            i.line(xa, ya, xb, yb, GR)
    i.head(13, 7 + 1.5 * math.sin(12 / 2.2), 0, GR)


def slices(i):
    for x in (2, 6, 10):
        i.line(x, 5, x + 3, 2, B), i.line(x, 5, x, 13, B), i.line(x, 13, x + 3, 10, B), i.line(x + 3, 2, x + 3, 10, B)


def cut_plane(i):
    cube(i, c=G)
    i.fill(3, 8, 10, 8, R), i.line(2, 8, 5, 5, R), i.line(5, 5, 13, 5, R), i.line(10, 8, 13, 5, R)


def plane_window(i):
    i.rect(1, 1, 14, 13), i.fill(2, 2, 13, 3, B)
    i.line(3, 11, 6, 6, R), i.line(6, 6, 12, 6, R), i.line(12, 6, 9, 11, R), i.line(9, 11, 3, 11, R)


def xy_plot(i):
    i.line(2, 1, 2, 13), i.line(2, 13, 14, 13)
    pts = [(x, 11 - 8 * math.sin((x - 3) / 10 * math.pi / 2)) for x in range(3, 15)]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        i.line(xa, ya, xb, yb, R)


def table(i):
    i.fill(1, 1, 14, 3, G)
    i.rect(1, 1, 14, 13)
    for y in (4, 7, 10):
        i.line(1, y, 14, y)
    i.line(6, 1, 6, 13), i.line(10, 1, 10, 13)


def panes(i):
    i.rect(1, 1, 14, 13), i.fill(2, 2, 13, 3, B)
    i.line(10, 4, 10, 12), i.fill(11, 5, 13, 5, G), i.fill(11, 7, 13, 7, G), i.fill(11, 9, 13, 9, G)


def view(direction):
    def draw(i):
        if direction is None:
            cube(i)
            i.fill(3, 5, 9, 11, L), i.rect(2, 4, 10, 12)
            return
        i.rect(3, 3, 11, 11, G)
        dx, dy = direction
        if (dx, dy) == (0, 0):
            i.circle(7, 7, 2, B)
        elif (dx, dy) == (9, 9):
            i.line(5, 5, 9, 9, B), i.line(9, 5, 5, 9, B)
        else:
            i.arrow(7 - 5 * dx, 7 - 5 * dy, 7 + 5 * dx, 7 + 5 * dy, B)
    return draw


def plane_widget(i):
    i.line(2, 11, 6, 3, R), i.line(6, 3, 14, 3, R), i.line(14, 3, 10, 11, R), i.line(10, 11, 2, 11, R)
    i.arrow(8, 7, 8, 1, K)


def plane_side(i):
    i.line(7, 1, 7, 13, R)
    i.fill(1, 3, 6, 11, L), i.arrow(9, 7, 14, 7)


def normal(axis):
    def draw(i):
        i.line(3, 12, 3, 2, G), i.line(3, 12, 13, 12, G), i.line(3, 12, 8, 8, G)
        end = {"x": (13, 12), "y": (8, 8), "z": (3, 2)}[axis]
        i.arrow(3, 12, end[0], end[1], R)
    return draw


def hide_selected(i):
    cube(i, c=G)
    i.line(1, 13, 14, 1, R)


def show_only(i):
    cube(i, c=R)


def show_all(i):
    cube(i, 1, 6, 5, 2), cube(i, 8, 6, 5, 2)


def reveal_behind(i):
    cube(i, c=G)
    i.fill(3, 5, 9, 11, Y)


def select_all(i):
    for x0, y0 in ((1, 2), (8, 2), (1, 8), (8, 8)):
        i.fill(x0, y0, x0 + 5, y0 + 4, B)


def deselect_all(i):
    for x0, y0 in ((1, 2), (8, 2), (1, 8), (8, 8)):
        i.rect(x0, y0, x0 + 5, y0 + 4, G)


def layer(kind):
    def draw(i):
        i.rect(1, 1, 14, 13, G)
        if kind == "geometry":
            i.circle(7.5, 7, 5), i.circle(7.5, 7, 2)
        elif kind == "mesh":
            for k in range(2, 14, 4):
                i.line(k, 1, k, 13, K), i.line(1, k, 14, k, K)
            i.line(2, 13, 14, 1)
        elif kind == "colour map":
            colour_map(i)
        elif kind == "vectors":
            vectors(i)
        elif kind == "equilines":
            i.circle(7.5, 7, 5, B), i.circle(7.5, 7, 3, GR), i.circle(7.5, 7, 1, R)
        else:
            stream_lines(i)
    return draw


def draw_contour(i):
    pts = [(2, 12), (5, 4), (10, 9), (13, 2)]
    for (xa, ya), (xb, yb) in zip(pts, pts[1:]):
        i.line(xa, ya, xb, yb, R)
    for x, y in pts:
        i.fill(x - 1, y - 1, x, y, K)


def edit_contour(i):
    draw_contour(i)
    i.rect(9, 8, 11, 10, B)


def results3d(i):
    cube(i)
    i.fill(3, 5, 9, 11, R), i.fill(3, 9, 9, 11, B)


def legend(i):
    i.rect(1, 1, 14, 13)
    for y, c in ((4, R), (7, B), (10, GR)):
        i.line(3, y, 6, y, c), i.line(8, y, 12, y, G)


def monochrome(i):
    i.line(2, 1, 2, 13), i.line(2, 13, 14, 13)
    i.line(3, 11, 13, 3), i.line(3, 7, 13, 7, G)


def copy(i):
    i.fill(1, 1, 9, 10, WH), i.rect(1, 1, 9, 10)
    i.fill(5, 4, 14, 13, WH), i.rect(5, 4, 14, 13)
    for y in (7, 9, 11):
        i.line(7, y, 12, y, G)


def rows(i):
    table(i)
    i.fill(2, 8, 13, 9, Y)


def columns(i):
    table(i)
    i.fill(7, 4, 9, 12, Y)


# The 3D model frame's buttons.
def import_geometry(i):
    i.fill(1, 1, 6, 8, WH), i.rect(1, 1, 6, 8)
    i.arrow(4, 10, 9, 10, B)
    cube(i, 7, 6, 6, 2)


def switch_3d(i):
    i.rect(1, 6, 7, 12, G)
    cube(i, 6, 4, 6, 3)


def edit_vertices(i):
    i.line(1, 12, 14, 3)
    i.fill(6, 8, 8, 10, R)
    i.line(11, 9, 11, 13, GR), i.line(9, 11, 13, 11, GR)


def edge_mesh(i):
    cube(i, c=G)
    for x, y in ((2, 4), (6, 4), (10, 4), (2, 8), (2, 12), (6, 12), (10, 12), (10, 8), (13, 1), (13, 5), (13, 9)):
        i.dot(x, y, B), i.dot(x + 1, y, B)


def volume_mesh(i):
    mesh(i)
    i.line(2, 4, 10, 12, B), i.line(5, 1, 10, 12, B)


def remesh(i):
    mesh(i)
    i.circle(11, 10, 3, GR, 0, 270), i.head(14, 10, 90, GR, 2)


def remove_mesh(i):
    mesh(i)
    i.line(8, 8, 14, 14, R), i.line(14, 8, 8, 14, R)


def show_spacing(i):
    cube(i, c=G)
    for x, y in ((2, 4), (10, 4), (2, 12), (10, 12)):
        i.circle(x, y, 2, R)


def enclosure(i):
    for x in range(2, 11, 2):
        i.dot(x, 4), i.dot(x, 12)
    for y in range(4, 13, 2):
        i.dot(2, y), i.dot(10, y)
    i.line(10, 4, 13, 1), i.line(13, 1, 13, 9), i.line(13, 9, 10, 12), i.line(2, 4, 5, 1), i.line(5, 1, 13, 1)


def solid(i):
    cube(i)
    i.fill(3, 5, 9, 11, B)


STRIPS = {
    "b1350-results3d.png": [select, probe, integrals, zoombox, lambda i: magnifier(i, "+"), lambda i: magnifier(i, "-"),
                            fit, geometry, mesh, colour_map, vectors, scatter, iso_surface, stream_lines, slices,
                            cut_plane, plane_window, xy_plot, table, panes],
    "b1332-views3d.png": [view(None), view((0, 0)), view((1, 0)), view((0, -1)), view((9, 9)), view((-1, 0)),
                          view((0, 1)), plane_widget, plane_side, normal("x"), normal("y"), normal("z"),
                          hide_selected, show_only, show_all, reveal_behind, select_all, deselect_all],
    "b1353-plane.png": [select, probe, integrals, zoombox, lambda i: magnifier(i, "+"), lambda i: magnifier(i, "-"),
                        fit, layer("geometry"), layer("mesh"), layer("colour map"), layer("vectors"),
                        layer("equilines"), layer("field lines"), draw_contour, edit_contour, xy_plot, table, panes],
    "b1354-xyplot.png": [table, results3d, fit, legend, monochrome],
    "b153-table.png": [xy_plot, results3d, select_all, copy, rows, columns],
    # The 3D model frame's main bar and its views bar, in the order of their buttons.
    "b45601-model3d.png": [import_geometry, select, switch_3d, lambda i: magnifier(i, ""), fit, edit_vertices, geometry,
                           edge_mesh, mesh, volume_mesh, remesh, remove_mesh, show_spacing],
    "b45602-model3d-views.png": [view(None), view((0, 0)), view((1, 0)), view((0, -1)), view((9, 9)), view((-1, 0)),
                                 view((0, 1)), cut_plane, plane_widget, plane_side, normal("x"), normal("y"), normal("z"),
                                 hide_selected, show_only, show_all, enclosure, solid],
}


def png(width, height, pixels, alpha=False):
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in pixels)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6 if alpha else 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def strip(pictures):
    images = []
    for draw in pictures:
        image = Img()
        draw(image)
        images.append(image)
    rows = [[px for image in images for px in image.px[y]] for y in range(H)]
    return png(W * len(images), H, rows)


ICONS = {"i1287-presentations.png": cube, "i1072-probe.png": probe, "i1074-integrals.png": integrals}


def icon(draw):
    # The 16 x 15 picture on a 16 x 16 icon, the mask colour transparent.
    image = Img()
    draw(image)
    rows = [[(0, 0, 0, 0) if px == MASK else px + (255,) for px in row] for row in image.px]
    rows.append([(0, 0, 0, 0)] * W)
    return png(W, H + 1, rows, alpha=True)


def main():
    check = "--check" in sys.argv
    differs = False
    outputs = {name: strip(pictures) for name, pictures in STRIPS.items()}
    outputs.update({name: icon(draw) for name, draw in ICONS.items()})
    for name, data in outputs.items():
        target = Path(__file__).with_name(name)
        if check:
            differs |= not target.exists() or target.read_bytes() != data
        else:
            target.write_bytes(data)
    sys.exit(1 if differs else 0)


if __name__ == "__main__":
    main()
