#pragma once
// Plane points of the 2D model: float points as stored in the records, double points for
// intermediate geometry.

namespace ModelSpace {

/// A point or vector of the plane, in metres.
template <class T>
struct V2D {
  T x = 0, y = 0;

  friend bool operator==(const V2D&, const V2D&) = default;
};

using PointF = V2D<float>;
using PointD = V2D<double>;

/// The orientation of the plane vectors a = (ax, ay) and b = (bx, by): their cross product
/// ax * by - ay * bx, positive when b turns left (anticlockwise) from a, negative when it turns
/// right, 0 when they are parallel.
constexpr double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

template <class T>
constexpr V2D<double> ToDouble(const V2D<T>& p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace ModelSpace
