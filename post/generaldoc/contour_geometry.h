#pragma once
// Geometry of contour parts (straight segments and circular arcs): distance from a point, the
// angular span of an arc, crossings with straight segments (with a tangent band for arcs),
// the direction in which a part leaves a point and the comparison of two such directions with
// care for tangent curves, and the midpoint of a piece. Pure functions; nothing fails.

#include <cstdint>
#include <optional>
#include <vector>

namespace kv::post {

struct PointF {
  float x = 0, y = 0;
};

/// A contour part: straight when radius is exactly 0; an arc runs counter-clockwise from start
/// to end unless clockwise is set.
struct PartGeometry {
  PointF start, end, centre;
  float radius = 0;
  bool clockwise = false;
  /// A part made from a model edge: the edge end (2 x edge + side) whose side runs in the
  /// part's direction; -1 for a free part (drawn as a line or an arc).
  std::int32_t edgeEnd = -1;

  bool IsArc() const { return radius != 0; }
  bool IsFree() const { return edgeEnd < 0; }
  static PartGeometry Segment(PointF a, PointF b) { return {a, b, {}, 0, false, -1}; }
};

/// A curve leaving a point: direction, curvature sign (0 straight, 1 counter-clockwise arc,
/// -1 clockwise arc) and radius (0 straight).
struct DirectionRecord {
  float dx = 0, dy = 0;
  std::int32_t curvature = 0;
  float radius = 0;
};

double PartDistance(PointF p, const PartGeometry& part);
bool ArcSpanContains(PointF p, const PartGeometry& part);
/// Crossing of two straight parts (none when an end point is shared exactly).
std::optional<PointF> IntersectSegments(const PartGeometry& a, const PartGeometry& b);
/// Crossings of an arc and a straight part (either order), lower segment parameter first.
std::vector<PointF> IntersectArcSegment(const PartGeometry& a, const PartGeometry& b, double tolerance);
/// The part against the segment from p to q (arc rule or straight rule).
std::vector<PointF> IntersectPartWithSegment(const PartGeometry& part, PointF p, PointF q, double tolerance);
DirectionRecord PartDirectionAt(const PartGeometry& part, PointF p);
DirectionRecord DirectionBetween(PointF p, PointF q);
int CompareDirections(const DirectionRecord& d1, const DirectionRecord& d2, double tolerance, bool collinear);
PointF PartMidpoint(const PartGeometry& part, PointF q);
/// Unit normal of a part at a point: its direction turned clockwise (the right-hand side).
PointF PartNormalAt(const PartGeometry& part, PointF p);
/// Sign of a double: -1, 0 or 1.
int Sign(double v);

/// Position of a point along a part from its start (arc length for an arc).
double PartPosition(const PartGeometry& part, PointF p);
double PartLength(const PartGeometry& part);
/// The point at a position along a part (arc length for an arc).
PointF PartPointAt(const PartGeometry& part, double position);

}  // namespace kv::post
