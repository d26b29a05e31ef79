#!/usr/bin/python3
"""Writes the DXF fixtures of the import's tests with ezdxf (Debian's python3-ezdxf), and next to
each drawing the geometry ezdxf itself finds in it, block inserts exploded by ezdxf:

  L x1 y1 x2 y2            a line
  A x1 y1 x2 y2 r cx cy    an arc, counter-clockwise from (x1, y1) to (x2, y2)
  C cx cy r                a circle
  S kind count             entities of a kind the import does not take
  E count                  the edges the model holds after the import

Run from this folder: /usr/bin/python3 make_fixtures.py
"""
import math
import ezdxf

FIT = [(0, 80), (5, 84), (10, 85), (15, 84), (20, 80)]  # spline-fit vertices of the R12 polyline
FRAME = [(0, 80), (10, 90), (20, 80)]                    # its frame control vertices


def blocks(doc):
    leaf = doc.blocks.new(name="LEAF", base_point=(0, 0))
    leaf.add_line((0, 0), (2, 0))
    leaf.add_arc(center=(2, 0), radius=2, start_angle=0, end_angle=90)
    pair = doc.blocks.new(name="PAIR", base_point=(1, 1))
    pair.add_blockref("LEAF", (3, 1), dxfattribs={"rotation": 90})
    pair.add_blockref("LEAF", (1, -6), dxfattribs={"xscale": 1.5, "yscale": 1.5, "rotation": -30})


def shapes(doc, modern):
    msp = doc.modelspace()
    msp.add_line((0, 0), (40, 0))
    msp.add_circle((20, 20), 5)
    msp.add_arc(center=(60, 0), radius=10, start_angle=330, end_angle=30)  # across 0 degrees
    # A closed polyline: a half circle from (20, 40) to (20, 60), closed by a clockwise arc
    # from (0, 60) to (0, 40).
    msp.add_polyline2d([(0, 40, 0), (20, 40, 1), (20, 60, 0), (0, 60, -0.4)], format="xyb", close=True)
    blocks(doc)
    msp.add_blockref("PAIR", (80, 20), dxfattribs={"xscale": 2, "yscale": 2, "rotation": 30})
    msp.add_text("not geometry", dxfattribs={"insert": (0, 100), "height": 2})
    msp.add_text("nor this", dxfattribs={"insert": (0, 110), "height": 2})
    if modern:
        # A quarter circle from (50, 40) to (60, 50), then a straight piece.
        msp.add_lwpolyline([(50, 40, math.tan(math.pi / 8)), (60, 50, 0), (70, 50, 0)], format="xyb")
        msp.add_spline([(0, 120), (10, 130), (20, 120), (30, 130)])
        msp.add_ellipse((50, 120), major_axis=(10, 0), ratio=0.5)
    else:
        # A spline-fit polyline as R12 writers put it: frame control vertices (flag 16) and the
        # fitted vertices (flag 8); only the fitted ones are the curve.
        p = msp.add_polyline2d([])
        p.dxf.flags = p.dxf.flags | 4
        for x, y in FRAME:
            p.append_vertex((x, y), dxfattribs={"flags": 16})
        for x, y in FIT:
            p.append_vertex((x, y), dxfattribs={"flags": 8})


def expected(doc, path, skipped):
    rows = []
    edges = 0

    def add(e):
        nonlocal edges
        t = e.dxftype()
        if t == "LINE":
            rows.append("L %.9g %.9g %.9g %.9g" % (e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y))
            edges += 1
        elif t == "ARC":
            s, f = e.start_point, e.end_point
            c = e.dxf.center
            rows.append("A %.9g %.9g %.9g %.9g %.9g %.9g %.9g" % (s.x, s.y, f.x, f.y, e.dxf.radius, c.x, c.y))
            edges += 1
        elif t == "CIRCLE":
            c = e.dxf.center
            rows.append("C %.9g %.9g %.9g" % (c.x, c.y, e.dxf.radius))
            edges += 2
        elif t in ("INSERT", "POLYLINE", "LWPOLYLINE"):
            if t == "POLYLINE" and e.dxf.flags & 4:
                pts = FIT
                for a, b in zip(pts, pts[1:]):
                    rows.append("L %.9g %.9g %.9g %.9g" % (a[0], a[1], b[0], b[1]))
                    edges += 1
                return
            for v in e.virtual_entities():
                add(v)

    for e in doc.modelspace():
        add(e)
    for kind, count in skipped:
        rows.append("S %s %d" % (kind, count))
    rows.append("E %d" % edges)
    with open(path, "w") as f:
        f.write("\n".join(rows) + "\n")


def drop_variables(path, names):
    """Removes header variables from the written text (ezdxf writes every one it has)."""
    lines = open(path, newline="").read().split("\n")
    out, i = [], 0
    while i < len(lines):
        if lines[i].strip() == "9" and i + 1 < len(lines) and lines[i + 1].strip() in names:
            i += 2
            while i < len(lines) and lines[i].strip() not in ("9", "0"):
                i += 2
            continue
        out.append(lines[i])
        i += 1
    open(path, "w", newline="").write("\n".join(out))


def write(name, version, header=None, drop=()):
    doc = ezdxf.new(version)
    modern = version != "R12"
    shapes(doc, modern)
    for k, v in (header or {}).items():
        doc.header[k] = v
    doc.saveas(name + ".dxf")
    drop_variables(name + ".dxf", drop)
    skipped = [("SPLINE", 1), ("ELLIPSE", 1), ("TEXT", 2)] if modern else [("TEXT", 2)]
    expected(doc, name + ".txt", skipped)


# ezdxf's own header: extents unset (min 1e+20, max -1e+20), as CAD programs write an empty one.
write("shapes-r12", "R12")
write("shapes-r2010", "R2010")
# Extents given by the header.
ext = {"$EXTMIN": (-10, -10, 0), "$EXTMAX": (110, 140, 0)}
write("extents-r12", "R12", header=ext)
write("extents-r2010", "R2010", header=ext)
# A header that names no extents at all.
write("no-extents-r12", "R12", drop=("$EXTMIN", "$EXTMAX"))
write("no-extents-r2010", "R2010", drop=("$EXTMIN", "$EXTMAX"))
