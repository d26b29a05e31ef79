#pragma once
// The area a contour's closed branches enclose, laid over the triangles of a result mesh: for
// each triangle either the whole triangle counted with the branches' winding number (a
// clockwise branch inside a counter-clockwise one cuts a hole), or the fan of the branch's
// polygon clipped to the triangle. Both postprocessors' region integrals integrate over what
// this hands out.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "post/values/contour.h"

namespace kv::post::values {

class RegionClip {
public:
  /// Barycentric weights of one fan corner over the triangle's three corners.
  using Weights = std::array<double, 3>;

  explicit RegionClip(const Contour& contour);
  bool Empty() const { return polygons_.empty(); }
  /// Whether the box (xmin, ymin, xmax, ymax) meets the boxes of the closed branches.
  bool MeetsBox(float x0, float y0, float x1, float y1) const {
    return !(x1 < box_[0] || x0 > box_[2] || y1 < box_[1] || y0 > box_[3]);
  }

  /// Visits what of the triangle (corners x, y in model units) lies inside the region:
  /// visit(nullptr, sign) once per winding of a triangle no branch crosses, sign +1 or -1; and
  /// visit(w, 0) for every fan triangle (w[0], w[1], w[2]) of a clipped branch, oriented as the
  /// branch runs (a clockwise branch gives triangles of negative area).
  template <class Visit>
  void VisitInsideParts(const float (&x)[3], const float (&y)[3], Visit&& visit) const;

private:
  struct Point {
    double x, y;
  };
  struct Polygon {
    std::vector<Vec2f> points;
    float box[4];  ///< xmin, ymin, xmax, ymax
    int n = 1;     ///< rows and columns of the index
    double cw = 1, ch = 1;
    std::vector<std::vector<std::uint32_t>> rows, cells;

    int Col(double x) const { return std::clamp(static_cast<int>((x - box[0]) / cw), 0, n - 1); }
    int Row(double y) const { return std::clamp(static_cast<int>((y - box[1]) / ch), 0, n - 1); }
    void Build() {
      const std::size_t m = points.size();
      n = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(m))) * 2, 1, 512);
      cw = std::max((static_cast<double>(box[2]) - box[0]) / n, 1e-30);
      ch = std::max((static_cast<double>(box[3]) - box[1]) / n, 1e-30);
      rows.assign(static_cast<std::size_t>(n), {});
      cells.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), {});
      for (std::size_t i = 0; i < m; ++i) {
        const Vec2f& a = points[i];
        const Vec2f& b = points[(i + 1) % m];
        const int r0 = Row(std::min(a.y, b.y)), r1 = Row(std::max(a.y, b.y));
        const int c0 = Col(std::min(a.x, b.x)), c1 = Col(std::max(a.x, b.x));
        for (int r = r0; r <= r1; ++r) {
          rows[static_cast<std::size_t>(r)].push_back(static_cast<std::uint32_t>(i));
          for (int c = c0; c <= c1; ++c)
            cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)].push_back(static_cast<std::uint32_t>(i));
        }
      }
    }
    /// Winding number of the polygon around the point.
    int Winding(double x, double y) const {
      if (x > box[2] || y < box[1] || y > box[3]) return 0;
      int w = 0;
      const std::size_t m = points.size();
      for (std::uint32_t i : rows[static_cast<std::size_t>(Row(y))]) {
        const Vec2f& a = points[i];
        const Vec2f& b = points[(i + 1) % m];
        const double c = (b.x - static_cast<double>(a.x)) * (y - a.y) - (x - a.x) * (b.y - static_cast<double>(a.y));
        if (a.y <= y) {
          if (b.y > y && c > 0) ++w;
        } else if (b.y <= y && c < 0) {
          --w;
        }
      }
      return w;
    }
    /// Whether a segment's box meets the box (x0, y0, x1, y1).
    bool NearBox(float x0, float y0, float x1, float y1) const {
      const std::size_t m = points.size();
      for (int r = Row(y0); r <= Row(y1); ++r)
        for (int c = Col(x0); c <= Col(x1); ++c)
          for (std::uint32_t i : cells[static_cast<std::size_t>(r) * static_cast<std::size_t>(n) + static_cast<std::size_t>(c)]) {
            const Vec2f& a = points[i];
            const Vec2f& b = points[(i + 1) % m];
            if (!(std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 || std::min(a.y, b.y) > y1))
              return true;
          }
      return false;
    }
  };

  /// The polygon clipped to the half-plane left of the directed line a -> b (Sutherland-Hodgman;
  /// a non-convex polygon keeps its winding inside the convex clip region).
  static std::vector<Point> ClipHalfPlane(const std::vector<Point>& in, Point a, Point b);

  std::vector<Polygon> polygons_;
  float box_[4] = {3.4e38f, 3.4e38f, -3.4e38f, -3.4e38f};
};

template <class Visit>
void RegionClip::VisitInsideParts(const float (&x)[3], const float (&y)[3], Visit&& visit) const {
  const float tx0 = std::min({x[0], x[1], x[2]}), tx1 = std::max({x[0], x[1], x[2]});
  const float ty0 = std::min({y[0], y[1], y[2]}), ty1 = std::max({y[0], y[1], y[2]});
  for (const Polygon& poly : polygons_) {
    if (tx1 < poly.box[0] || tx0 > poly.box[2] || ty1 < poly.box[1] || ty0 > poly.box[3]) continue;
    if (!poly.NearBox(tx0, ty0, tx1, ty1)) {
      const double cx = (static_cast<double>(x[0]) + x[1] + x[2]) / 3;
      const double cy = (static_cast<double>(y[0]) + y[1] + y[2]) / 3;
      const int w = poly.Winding(cx, cy);
      for (int k = 0; k < std::abs(w); ++k) visit(static_cast<const Weights*>(nullptr), w > 0 ? 1 : -1);
      continue;
    }
    std::vector<Point> pts;
    pts.reserve(poly.points.size());
    for (const Vec2f& v : poly.points) pts.push_back({v.x, v.y});
    const Point c0{x[0], y[0]}, c1{x[1], y[1]}, c2{x[2], y[2]};
    const double det = (c1.x - c0.x) * (c2.y - c0.y) - (c2.x - c0.x) * (c1.y - c0.y);
    if (det == 0) continue;
    if (det > 0) pts = ClipHalfPlane(ClipHalfPlane(ClipHalfPlane(pts, c0, c1), c1, c2), c2, c0);
    else pts = ClipHalfPlane(ClipHalfPlane(ClipHalfPlane(pts, c0, c2), c2, c1), c1, c0);
    if (pts.size() < 3) continue;
    auto at = [&](const Point& p) {
      const double w1 = ((p.x - c0.x) * (c2.y - c0.y) - (c2.x - c0.x) * (p.y - c0.y)) / det;
      const double w2 = ((c1.x - c0.x) * (p.y - c0.y) - (p.x - c0.x) * (c1.y - c0.y)) / det;
      return Weights{1 - w1 - w2, w1, w2};
    };
    Weights fan[3];
    fan[0] = at(pts[0]);
    fan[1] = at(pts[1]);
    for (std::size_t i = 2; i < pts.size(); ++i) {
      fan[2] = at(pts[i]);
      visit(static_cast<const Weights*>(fan), 0);
      fan[1] = fan[2];
    }
  }
}

}  // namespace kv::post::values
