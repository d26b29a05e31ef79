/*
 * Measures, intersects and compares straight and circular contour parts, taking and returning
 * float coordinates but doing most of the arithmetic in double. Each function branches on IsArc,
 * and clockwise arcs are handled by a sign factor or by swapping the two radius vectors, so one
 * counter-clockwise formula serves both. PartPosition and PartPointAt convert between a point and
 * its distance along the part, and PartLength is the position of the end. Normals build on
 * PartDirectionAt, whose records also suit CompareDirections.
 */
#include "post/generaldoc/contour_geometry.h"

#include <cmath>
#include <numbers>

namespace kv::post {

namespace {

double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Moves the atan2 result into 0 to 2 pi, so that a sweep over half a turn stays positive.
double PolarAngle(double x, double y) {
  double a = std::atan2(y, x);
  if (a < 0) a += 2 * std::numbers::pi;
  return a;
}

bool Same(PointF a, PointF b) { return a.x == b.x && a.y == b.y; }

}  // namespace

PointF PartNormalAt(const PartGeometry& part, PointF p) {
  const DirectionRecord d = PartDirectionAt(part, p);
  const double l = std::hypot(static_cast<double>(d.dx), static_cast<double>(d.dy));
  if (l == 0) return {0, 0};
  return {static_cast<float>(d.dy / l), static_cast<float>(-d.dx / l)};
}

int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Tests the angle only, not the distance from the centre, and counts both ends as inside. A sweep
// below 180 degrees needs p past the start and before the end; a larger one needs just one of the
// two. Counter-clockwise from (1,0) to (0,1) about the origin, (1,1) passes both tests and (0,-1)
// fails the first.
bool ArcSpanContains(PointF p, const PartGeometry& part) {
  if (!part.IsArc()) return false;
  const double g = part.clockwise ? -1 : 1;
  const double sx = part.start.x - part.centre.x, sy = part.start.y - part.centre.y;
  const double ex = part.end.x - part.centre.x, ey = part.end.y - part.centre.y;
  const double px = p.x - part.centre.x, py = p.y - part.centre.y;
  const bool a = Cross(sx, sy, px, py) * g >= 0, b = Cross(px, py, ex, ey) * g >= 0;
  if (Cross(sx, sy, ex, ey) * g > 0) return a && b;
  return a || b;
}

double PartDistance(PointF p, const PartGeometry& part) {
  const double dsx = p.x - part.start.x, dsy = p.y - part.start.y;
  const double dex = p.x - part.end.x, dey = p.y - part.end.y;
  if (part.IsArc()) {
    if (ArcSpanContains(p, part)) return std::fabs(std::hypot(p.x - part.centre.x, p.y - part.centre.y) - part.radius);
    return std::min(std::hypot(dsx, dsy), std::hypot(dex, dey));
  }
  const double lx = part.end.x - part.start.x, ly = part.end.y - part.start.y;
  const double l2 = lx * lx + ly * ly;
  // The projection of p on the part, scaled by its length, so 0 is the start and l2 the end. From
  // (0,0) to (4,0) with p = (1,3), t = 4 lies between 0 and 16 and the distance is 12 / 4 = 3.
  const double t = dsx * lx + dsy * ly;
  if (t >= l2) return std::hypot(dex, dey);
  if (t <= 0 || l2 == 0) return std::hypot(dsx, dsy);
  return std::fabs(Cross(lx, ly, dsx, dsy)) / std::sqrt(l2);
}

std::optional<PointF> IntersectSegments(const PartGeometry& a, const PartGeometry& b) {
  if (a.IsArc() || b.IsArc()) return std::nullopt;
  if (Same(a.start, b.start) || Same(a.start, b.end) || Same(a.end, b.start) || Same(a.end, b.end)) return std::nullopt;
  const double ax = a.end.x - a.start.x, ay = a.end.y - a.start.y;
  const double s1 = Cross(ax, ay, b.start.x - a.start.x, b.start.y - a.start.y);
  const double s2 = Cross(ax, ay, b.end.x - a.start.x, b.end.y - a.start.y);
  // The ends of b must lie strictly on opposite sides of a's line; an end exactly on it gives no
  // crossing.
  if (!((s1 > 0 && s2 < 0) || (s1 < 0 && s2 > 0))) return std::nullopt;
  const double bx = b.end.x - b.start.x, by = b.end.y - b.start.y;
  const double den = Cross(ax, ay, bx, by);
  if (den == 0) return std::nullopt;
  const double t = Cross(b.start.x - a.start.x, b.start.y - a.start.y, bx, by) / den;
  // The start of a is excluded and its end included, so a crossing at the joint of two chained
  // parts belongs to the one that ends there.
  if (!(t > 0 && t <= 1)) return std::nullopt;
  return PointF{static_cast<float>(a.start.x + t * ax), static_cast<float>(a.start.y + t * ay)};
}

std::vector<PointF> IntersectArcSegment(const PartGeometry& a, const PartGeometry& b, double tolerance) {
  if (a.IsArc() == b.IsArc()) return {};
  const PartGeometry& arc = a.IsArc() ? a : b;
  const PartGeometry& seg = a.IsArc() ? b : a;
  // Shared end: 0 none, 1 the segment's start, 2 its end; both shared gives nothing.
  const bool s0 = Same(seg.start, arc.start) || Same(seg.start, arc.end);
  const bool s1 = Same(seg.end, arc.start) || Same(seg.end, arc.end);
  if (s0 && s1) return {};
  const double lx = seg.end.x - seg.start.x, ly = seg.end.y - seg.start.y;
  const double l2 = lx * lx + ly * ly;
  if (l2 == 0) return {};
  const double R = arc.radius;
  // h is the segment parameter of the foot of the perpendicular from the centre, D the square of
  // half the chord. For radius 5 about the origin and a segment from (-10,3) to (10,3), h = 0.5, D
  // = 16 and q = 0.2, so the roots 0.3 and 0.7 give x = -4 and 4.
  const double h = ((arc.centre.x - seg.start.x) * lx + (arc.centre.y - seg.start.y) * ly) / l2;
  const double fx = seg.start.x + h * lx - arc.centre.x, fy = seg.start.y + h * ly - arc.centre.y;
  const double D = R * R - (fx * fx + fy * fy);
  std::vector<double> roots;
  if (D < -R * tolerance) return {};
  // D is a squared length, hence the factor R. Within the band the line counts as tangent and
  // touches once, at h, unless an end is shared.
  if (D > R * tolerance) {
    const double q = std::sqrt(D / l2);
    roots = {h - q, h + q};
  } else {
    if (s0 || s1) return {};
    roots = {h};
  }
  // One root is the shared end itself, perhaps off by rounding; the root farther from it is kept.
  if ((s0 || s1) && roots.size() == 2) {
    const double shared = s0 ? 0 : 1;
    const double d0 = std::fabs(roots[0] - shared), d1 = std::fabs(roots[1] - shared);
    roots = {d1 > d0 ? roots[1] : roots[0]};
  }
  std::vector<PointF> out;
  for (double t : roots) {
    if (t < 0 || t > 1) continue;
    const PointF p{static_cast<float>(seg.start.x + t * lx), static_cast<float>(seg.start.y + t * ly)};
    if (ArcSpanContains(p, arc)) out.push_back(p);
  }
  return out;
}

// The part goes first because IntersectSegments treats its two arguments differently at their
// ends.
std::vector<PointF> IntersectPartWithSegment(const PartGeometry& part, PointF p, PointF q, double tolerance) {
  const PartGeometry seg = PartGeometry::Segment(p, q);
  if (part.IsArc()) return IntersectArcSegment(part, seg, tolerance);
  if (auto x = IntersectSegments(part, seg)) return {*x};
  return {};
}

// The result is not normalised: an arc's tangent is as long as the distance from p to the centre,
// and a straight part gives the vector from p to its end, which is zero at that end.
DirectionRecord PartDirectionAt(const PartGeometry& part, PointF p) {
  if (part.IsArc()) {
    const float s = part.clockwise ? -1.0f : 1.0f;
    return {(part.centre.y - p.y) * s, -(part.centre.x - p.x) * s, part.clockwise ? -1 : 1, part.radius};
  }
  return {part.end.x - p.x, part.end.y - p.y, 0, 0};
}

DirectionRecord DirectionBetween(PointF p, PointF q) { return {q.x - p.x, q.y - p.y, 0, 0}; }

// Returns 1 when d2 lies to the left of d1, -1 to the right and 0 for no difference. Where the
// directions nearly agree, the curvature decides.
int CompareDirections(const DirectionRecord& d1In, const DirectionRecord& d2In, double tolerance, bool collinear) {
  DirectionRecord d1 = d1In, d2 = d2In;
  const double c = static_cast<double>(d1.dx) * d2.dy - static_cast<double>(d2.dx) * d1.dy;
  const double n1 = static_cast<double>(d1.dx) * d1.dx + static_cast<double>(d1.dy) * d1.dy;
  const double n2 = static_cast<double>(d2.dx) * d2.dx + static_cast<double>(d2.dy) * d2.dy;
  double cc = c;
  // Compares the squared sine of the angle with 2^-46, so angles below about 2^-23 count as
  // collinear.
  if (collinear && c * c < n1 * n2 * std::ldexp(1.0, -46)) cc = 0;
  const int plain = Sign(cc);
  const double dot = static_cast<double>(d1.dx) * d2.dx + static_cast<double>(d1.dy) * d2.dy;
  if (d1.curvature != 0 && d2.curvature != 0) {
    const bool same = d1.curvature == d2.curvature;
    // For tangents taken at one point, this vector is as long as the distance between the two
    // centres.
    const double l = same ? d1.dx - d2.dx : d1.dx + d2.dx, m = same ? d1.dy - d2.dy : d1.dy + d2.dy;
    if (cc * cc > std::sqrt(l * l + m * m) * d2.radius * 2 * tolerance * d1.radius) return plain;
    int r = Sign(dot) * d2.curvature;
    // Of two arcs turning the same way, the tighter bends further: counter-clockwise radii 5 and 2
    // in the same direction give 1.
    if (same) r *= Sign(static_cast<double>(d1.radius) - d2.radius);
    return r;
  }
  if (d1.curvature == 0 && d2.curvature != 0) {
    const DirectionRecord straight = d1;
    // Puts the arc first; the negated curvature makes up for the exchanged order, while plain
    // already holds the sign for the original order.
    d1 = {d2.dx, d2.dy, -d2.curvature, d2.radius};
    d2 = straight;
  }
  if (d1.curvature != 0 && d2.curvature == 0) {
    const double m2 = static_cast<double>(d2.dx) * d2.dx + static_cast<double>(d2.dy) * d2.dy;
    if (cc * cc > m2 * d1.radius * tolerance) return plain;
    const double dd = static_cast<double>(d1.dx) * d2.dx + static_cast<double>(d1.dy) * d2.dy;
    return -Sign(dd) * d1.curvature;
  }
  return plain;
}

PointF PartMidpoint(const PartGeometry& part, PointF q) {
  if (!part.IsArc()) return {(part.start.x + q.x) / 2, (part.start.y + q.y) / 2};
  double ax = part.start.x - part.centre.x, ay = part.start.y - part.centre.y;
  double bx = q.x - part.centre.x, by = q.y - part.centre.y;
  if (part.clockwise) std::swap(ax, bx), std::swap(ay, by);
  // Half the sweep from a to b, by which a is then turned. The swap above makes a clockwise piece
  // run counter-clockwise from q to the start, with the same midpoint.
  const double angle = PolarAngle(ax * bx + ay * by, ax * by - ay * bx) / 2;
  const double c = std::cos(angle), s = std::sin(angle);
  return {static_cast<float>(part.centre.x + ax * c - ay * s), static_cast<float>(part.centre.y + ax * s + ay * c)};
}

double PartLength(const PartGeometry& part) { return PartPosition(part, part.end); }

PointF PartPointAt(const PartGeometry& part, double s) {
  const double length = PartLength(part);
  if (!part.IsArc()) {
    // Positions are not clamped, so s beyond the length extends the line; a part of no length
    // gives its start.
    const double t = length > 0 ? s / length : 0;
    return {static_cast<float>(part.start.x + (part.end.x - part.start.x) * t),
            static_cast<float>(part.start.y + (part.end.y - part.start.y) * t)};
  }
  const double r = std::fabs(part.radius);
  const double a0 = std::atan2(part.start.y - part.centre.y, part.start.x - part.centre.x);
  const double a = a0 + (part.clockwise ? -1 : 1) * (r > 0 ? s / r : 0);
  return {static_cast<float>(part.centre.x + r * std::cos(a)), static_cast<float>(part.centre.y + r * std::sin(a))};
}

double PartPosition(const PartGeometry& part, PointF p) {
  if (!part.IsArc()) {
    const double lx = part.end.x - part.start.x, ly = part.end.y - part.start.y;
    const double l = std::hypot(lx, ly);
    if (l == 0) return std::hypot(p.x - part.start.x, p.y - part.start.y);
    return ((p.x - part.start.x) * lx + (p.y - part.start.y) * ly) / l;
  }
  double ax = part.start.x - part.centre.x, ay = part.start.y - part.centre.y;
  double bx = p.x - part.centre.x, by = p.y - part.centre.y;
  if (part.clockwise) std::swap(ax, bx), std::swap(ay, by);
  double angle = PolarAngle(ax * bx + ay * by, ax * by - ay * bx);
  // the start itself and points just before it along the arc count as 0
  if (angle > 2 * std::numbers::pi - 1e-9) angle = 0;
  return part.radius * angle;
}

}  // namespace kv::post
