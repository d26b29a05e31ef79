/*
 * Paints a contour on a device context, either as strokes with an arrowhead showing the direction
 * or as filled polygons. DrawAcContour makes that choice for each branch; strokes come from
 * ContourStrokes and go one by one to DrawAcContourPart, which places the arrow, then draws shaft,
 * head and remainder. Arrow sizes follow the pen width converted to model units, so geometry stays
 * in model units until ContourMapping::ToDevice. On screen everything is drawn in XOR mode, where
 * painting a pixel twice restores it, so pieces should meet rather than overlap.
 */
#include "post/acvaluesview/ac_contour_drawing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DavuZaduzEddy {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

/// The signed angle an arc turns from `from` to `to` (negative clockwise); a whole turn when
/// they coincide.
double SweepOf(Vec2 from, Vec2 to, Vec2 centre, bool clockwise) {
  // Tested first because atan2 gives 0 for coinciding ends, which would make a full circle vanish.
  if (from.x == to.x && from.y == to.y) return clockwise ? -kTwoPi : kTwoPi;
  const Vec2 a{from.x - centre.x, from.y - centre.y}, b{to.x - centre.x, to.y - centre.y};
  double t = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
  if (t < 0) t += kTwoPi;
  return clockwise ? (t == 0 ? 0.0 : t - kTwoPi) : t;
}

Vec2 Rotate(Vec2 v, double a) { return {v.x * std::cos(a) - v.y * std::sin(a), v.x * std::sin(a) + v.y * std::cos(a)}; }

/// The pen width in model units (0 for a hairline: no arrows then).
double PenUnits(const gfx::Pen& pen, const ContourMapping& m) { return m.scale > 0 ? pen.width / m.scale : 0.0; }

// Holds the pen and raster mode for one drawing call and puts the previous ones back on every way
// out, early returns included. Printing uses CopyPen instead of XOR.
struct Scope {
  Scope(gfx::DC& dc, const gfx::Pen& pen) : dc_(dc), pen_(dc.SelectPen(pen)), rop_(dc.SetROP2(dc.IsPrinting() ? gfx::Rop2::CopyPen : gfx::Rop2::XorPen)) {}
  ~Scope() {
    dc_.SetROP2(rop_);
    dc_.SelectPen(pen_);
  }
  gfx::DC& dc_;
  gfx::Pen pen_;
  gfx::Rop2 rop_;
};

void Stroke(gfx::DC& dc, const std::vector<Vec2>& points, const ContourMapping& m) {
  std::vector<gfx::Point> p;
  for (const Vec2& v : points) p.push_back(m.ToDevice(v));
  if (p.size() >= 2) dc.Polyline(p);
}

void PaintArrow(gfx::DC& dc, const ContourArrow& a, const ContourMapping& m, const gfx::Pen& pen) {
  const Vec2 n{-a.direction.y, a.direction.x};
  const double h = a.size.width / 2;
  const Vec2 notch{a.base.x + a.size.overlap * a.direction.x, a.base.y + a.size.overlap * a.direction.y};
  // The corners run notch, one wing, tip, other wing; the notch lies size.overlap ahead of the
  // base, where the shaft ends.
  const gfx::Point poly[4] = {m.ToDevice(notch), m.ToDevice({a.base.x + h * n.x, a.base.y + h * n.y}), m.ToDevice(a.tip),
                              m.ToDevice({a.base.x - h * n.x, a.base.y - h * n.y})};
  // With a null pen only the interior is painted. The previous pen must come back afterwards,
  // since the caller still strokes the rest of the part with it.
  const gfx::Pen previousPen = dc.SelectPen(gfx::Pen{gfx::Pen::Null, 0, pen.colour});
  const gfx::Brush previousBrush = dc.SelectBrush(gfx::Brush{gfx::Brush::Solid, pen.colour});
  dc.Polygon(poly);
  dc.SelectBrush(previousBrush);
  dc.SelectPen(previousPen);
}

}  // namespace

gfx::Point ContourMapping::ToDevice(Vec2 p) const {
  // Floor rather than a plain cast, so negative coordinates round the same way as positive ones:
  // -0.5 becomes -1, not 0.
  return {static_cast<int>(std::floor(p.x * scale + originX)), static_cast<int>(std::floor(p.y * scale + originY))};
}

ContourArrowSize FitContourArrow(double L, double u) {
  ContourArrowSize s;
  if (!(u > 0) || !(L > 0)) return s;
  // L is the length available and u the pen width. With u = 1, L = 40 gives a head 15 long and 6
  // wide, L = 20 one 10 long and 6 wide, L = 3 one 1.5 long and 4 wide without overlap, and L = 1
  // none. Both formulas give 15 at L = 30, so the size does not jump there.
  if (L > 30 * u) return {true, 15 * u, 6 * u, u};
  const double half = L / 2;
  if (half >= 5 * u) return {true, half, 6 * u, u};
  if (half >= u) return {true, half, std::max(0.8 * half, 4 * u), L >= 4 * u ? u : 0.0};
  return s;
}

ContourArrow PlaceStraightArrow(Vec2 start, Vec2 end, double u) {
  ContourArrow a;
  const double L = std::hypot(end.x - start.x, end.y - start.y);
  a.size = FitContourArrow(L, u);
  if (!a.size.shown || a.size.length * 1.3 > 0.75 * L) {
    a.size.shown = false;
    return a;
  }
  a.direction = {(end.x - start.x) / L, (end.y - start.y) / L};
  // The tip sits three quarters along: from (0, 0) to (40, 0) with u = 1 the tip is at x = 30 and
  // the base at x = 15. A zero-length part has returned already, so L is a valid divisor.
  a.tip = {start.x + 0.75 * L * a.direction.x, start.y + 0.75 * L * a.direction.y};
  a.base = {a.tip.x - a.size.length * a.direction.x, a.tip.y - a.size.length * a.direction.y};
  return a;
}

ContourArrow PlaceArcArrow(const AcContourPart& p, double u) {
  ContourArrow a;
  const double sweep = SweepOf(p.start, p.end, p.centre, p.clockwise);
  const double A = std::fabs(sweep) * p.radius;
  // Only the arc up to the tip, three quarters of A, counts as room for the head.
  a.size = FitContourArrow(0.75 * A, u);
  if (!a.size.shown || a.size.length * 1.3 > 0.75 * (0.75 * A)) {
    a.size.shown = false;
    return a;
  }
  const Vec2 r0{p.start.x - p.centre.x, p.start.y - p.centre.y};
  const Vec2 t = Rotate(r0, 0.75 * sweep);
  a.tip = {p.centre.x + t.x, p.centre.y + t.y};
  // The angle by which the head reaches back along the arc, signed like the sweep so that
  // subtracting it moves towards the start in either direction. The head then points along the
  // chord from there to the tip, not along the tangent.
  const double back = std::atan2(a.size.length, p.radius) * (sweep < 0 ? -1 : 1);
  const Vec2 b = Rotate(r0, 0.75 * sweep - back);
  const Vec2 from{p.centre.x + b.x, p.centre.y + b.y};
  const double d = std::hypot(a.tip.x - from.x, a.tip.y - from.y);
  a.direction = d > 0 ? Vec2{(a.tip.x - from.x) / d, (a.tip.y - from.y) / d} : Vec2{1, 0};
  a.base = {a.tip.x - a.size.length * a.direction.x, a.tip.y - a.size.length * a.direction.y};
  return a;
}

std::vector<Vec2> ArcPolyline(Vec2 from, Vec2 to, Vec2 centre, bool clockwise, double scale) {
  std::vector<Vec2> out{from};
  const Vec2 r0{from.x - centre.x, from.y - centre.y};
  const double rpx = std::hypot(r0.x, r0.y) * scale;
  // k is the number of steps per radian. It grows with the root of the pixel radius, which keeps
  // each chord within about 1/16 pixel of the arc. A half turn of radius 40 pixels has k = 9 and
  // 28 steps; the exact end point follows.
  const double k = std::sqrt(2 * rpx + 1);
  const double sweep = std::fabs(SweepOf(from, to, centre, clockwise));
  const int steps = static_cast<int>(sweep * k);
  const double step = (clockwise ? -1 : 1) / k;
  for (int i = 1; i <= steps; ++i) {
    const Vec2 v = Rotate(r0, i * step);
    out.push_back({centre.x + v.x, centre.y + v.y});
  }
  out.push_back(to);
  return out;
}

void DrawAcContourPart(gfx::DC& dc, const AcContourPart& part, const ContourMapping& m, const gfx::Pen& pen) {
  const Scope scope(dc, pen);
  const double u = PenUnits(pen, m);
  if (part.radius == 0) {
    const ContourArrow a = PlaceStraightArrow(part.start, part.end, u);
    if (!a.size.shown) {
      Stroke(dc, {part.start, part.end}, m);
      return;
    }
    const Vec2 shaft{a.base.x + a.size.overlap * a.direction.x, a.base.y + a.size.overlap * a.direction.y};
    Stroke(dc, {part.start, shaft}, m);
    PaintArrow(dc, a, m, pen);
    Stroke(dc, {a.tip, part.end}, m);
    return;
  }
  const ContourArrow a = PlaceArcArrow(part, u);
  if (!a.size.shown) {
    Stroke(dc, ArcPolyline(part.start, part.end, part.centre, part.clockwise, m.scale), m);
    return;
  }
  const Vec2 shaft{a.base.x + a.size.overlap * a.direction.x, a.base.y + a.size.overlap * a.direction.y};
  std::vector<Vec2> first = ArcPolyline(part.start, a.base, part.centre, part.clockwise, m.scale);
  // The arrow base lies on the head's straight axis, not exactly on the arc, so a short straight
  // piece leads from it into the notch.
  first.push_back(shaft);
  Stroke(dc, first, m);
  PaintArrow(dc, a, m, pen);
  Stroke(dc, ArcPolyline(a.tip, part.end, part.centre, part.clockwise, m.scale), m);
}

namespace {

void FillBranch(gfx::DC& dc, const AcBranch& b, const ContourMapping& m, const gfx::Pen& pen) {
  std::vector<gfx::Point> poly;
  for (const AcContourPart& p : b.parts) {
    const std::vector<Vec2> pts = p.radius == 0 ? std::vector<Vec2>{p.start, p.end}
                                                : ArcPolyline(p.start, p.end, p.centre, p.clockwise, m.scale);
    // Later parts skip their first point, which repeats the previous part's end; four straight
    // sides give 5 points, the last closing onto the first.
    for (std::size_t i = poly.empty() ? 0 : 1; i < pts.size(); ++i) poly.push_back(m.ToDevice(pts[i]));
  }
  if (poly.size() < 3) return;
  const Scope scope(dc, gfx::Pen{gfx::Pen::Null, 0, pen.colour});
  const gfx::Brush previous = dc.SelectBrush(gfx::Brush{gfx::Brush::Solid, pen.colour});
  dc.Polygon(poly);
  dc.SelectBrush(previous);
}

}  // namespace

std::vector<AcContourPart> ContourStrokes(const AcBranch& branch) {
  std::vector<AcContourPart> out;
  const std::vector<AcContourPart>& parts = branch.parts;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    AcContourPart stroke = parts[i];
    // The parts of one chain of model edges make one stroke (the first part's line or arc).
    if (!stroke.Drawn())
      while (!parts[i].chainEnd && i + 1 < parts.size() && !parts[i + 1].Drawn() && !parts[i + 1].chainStart) {
        ++i;
        // Only the end moves on; start, centre, radius and direction stay those of the first edge.
        // A drawn part, a chain of three edges and another drawn part thus give three strokes,
        // each with at most one arrow.
        stroke.end = parts[i].end, stroke.endAnchor = parts[i].endAnchor, stroke.chainEnd = parts[i].chainEnd;
      }
    out.push_back(stroke);
  }
  return out;
}

void DrawAcContour(gfx::DC& dc, const AcContour& contour, const ContourMapping& m, const gfx::Pen& pen) {
  // A positive total fills every branch, clockwise ones too. With an outer area of 4 and a hole of
  // -1, both are filled, and on screen the second XOR restores the hole's pixels. Otherwise only
  // closed branches of positive area are filled and the others are stroked.
  const bool fillAll = contour.AnyClosed() && contour.TotalArea() > 0;
  for (const AcBranch& b : contour.Branches()) {
    if (fillAll || (b.closed && b.area > 0)) FillBranch(dc, b, m, pen);
    else
      for (const AcContourPart& p : ContourStrokes(b)) DrawAcContourPart(dc, p, m, pen);
  }
}

}  // namespace DavuZaduzEddy
