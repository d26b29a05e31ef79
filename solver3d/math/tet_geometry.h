#pragma once
// The face vectors and the signed volume of a tetrahedron: the gradient of the barycentric
// coordinate of vertex i is G[i] / det, the volume |det| / 6.

#include <array>

namespace kv::math {

using Point3 = std::array<double, 3>;

struct TetGeometry {
  std::array<Point3, 4> G{};
  /// Six times the signed volume: (P1 - P0) . ((P2 - P0) x (P3 - P0)).
  double det = 0.0;

  TetGeometry(const Point3& p0, const Point3& p1, const Point3& p2, const Point3& p3) {
    auto sub = [](const Point3& a, const Point3& b) { return Point3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    auto cross = [](const Point3& a, const Point3& b) {
      return Point3{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const Point3 d1 = sub(p2, p1), d2 = sub(p3, p2), d3 = sub(p0, p3), d4 = sub(p1, p0);
    G[0] = cross(d2, d1);
    G[1] = cross(d2, d3);
    G[2] = cross(d4, d3);
    G[3] = cross(d4, d1);
    det = d2[0] * G[3][0] + d2[1] * G[3][1] + d2[2] * G[3][2];
  }
};

inline double dot3(const Point3& a, const Point3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

}  // namespace kv::math
