#pragma once
// The geometry of one mesh triangle in a field picture: the colour-band polygons it is cut
// into, the isoline segments that cross it and the arrow of a vector. Pure computations in
// model coordinates; the painter turns them into device primitives.

#include <array>
#include <functional>
#include <span>
#include <vector>

namespace kv::post::picture {

struct Vertex {
  float x = 0, y = 0;
  double z = 0;  ///< the value shown
};

struct FloatPoint {
  float x = 0, y = 0;
  friend bool operator==(const FloatPoint&, const FloatPoint&) = default;
};

/// The colour range of a picture: n colours over min..max.
struct ColourRange {
  int n = 20;
  double min = 0, max = 1;
  double Step() const { return (max - min) / (n - 2); }
  int Level(double v) const;
};

/// Sorts three vertices by value with the three compare-and-swaps (first-third, first-second,
/// second-third), each only when strictly greater.
void SortThreeByValue(std::array<Vertex, 3>& v);

/// Cuts a triangle into the polygons (3 to 5 corners) of its colour levels and hands each to
/// the sink with its level. squareRadius interpolates in y² (the points come back with y²;
/// the sink takes the root). No polygon when a value is not finite.
using BandSink = std::function<void(int level, std::span<const FloatPoint> points)>;
void BandPolygons(std::array<Vertex, 3> v, const ColourRange& range, bool squareRadius, const BandSink& sink);

/// The isoline ladder of a triangle whose values run from z0 to z2: the first level D at or
/// above z0 and the count F of levels D, D + s, ... below z2 (none when F <= 0).
struct IsolineLadder {
  double first = 0;
  long count = 0;
};
IsolineLadder IsolineLevels(double z0, double z2, double step, double base);

/// The isoline segments of a triangle: each from its point on a short edge to its point on
/// the long edge (V0 to V2). squareRadius as for the bands.
using SegmentSink = std::function<void(FloatPoint shortEdge, FloatPoint longEdge)>;
void IsolineSegments(std::array<Vertex, 3> v, double step, double base, bool squareRadius, const SegmentSink& sink);

/// True when the isolines of the (sorted) triangle would lie more than five to a device unit.
bool IsolinesTooDense(const std::array<Vertex, 3>& sorted, double scale, double step);

/// An arrow from p along v, drawn with a pen w model units wide: the shaft (when its length is
/// positive) and the four corners of the head (when it has one).
struct Arrow {
  bool hasShaft = false, hasHead = false;
  FloatPoint shaftEnd;
  std::array<FloatPoint, 4> head{};  ///< back left, tip, back right order: B'+bn/2, tip, B'-bn/2 after B
  double headLength = 0, headWidth = 0, shaftLength = 0;
};
Arrow ArrowGeometry(FloatPoint p, FloatPoint v, double w);

}  // namespace kv::post::picture
