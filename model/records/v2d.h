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

template <class T>
constexpr V2D<double> ToDouble(const V2D<T>& p) {
  return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace ModelSpace
