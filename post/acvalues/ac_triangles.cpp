/*
 * Stateless geometry for mesh triangles and contour branches, resting mostly on the signs of cross
 * products. Interpolation works on the coordinates and records handed in, while vertex values are
 * fetched through the evaluator's document and come back in mesh order, so a caller that needs
 * them ascending sorts them in a second call. A block or triangle number out of range gives zeroed
 * corners, not an error.
 */
#include "post/acvalues/ac_triangles.h"

#include <cmath>
#include <utility>

namespace DavuZaduzEddy {

namespace {

double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }
Vec2 Minus(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
int Sign(double v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

}  // namespace

int PointInTriangle(Vec2 p1, Vec2 p2, Vec2 p3, Vec2 p) {
  const Vec2 a = Minus(p1, p), b = Minus(p2, p), c = Minus(p3, p);
  const double d[3] = {Cross(a, b), Cross(b, c), Cross(c, a)};
  // Written as a negation so that a NaN also counts as outside.
  for (double v : d)
    if (!(v >= 0)) return 0;
  if (d[0] > 0 && d[1] > 0 && d[2] > 0) return 1;
  const Vec2 ends[3][2] = {{p1, p2}, {p2, p3}, {p3, p1}};
  for (int i = 0; i < 3; ++i) {
    // A shared edge runs in opposite directions in its two counter-clockwise triangles, so owning
    // it only from its larger-x end (larger y on a tie) picks one of them. In (0,0), (1,0), (0,1)
    // the point (0.5,0) gives 0; the neighbour below runs (1,0) to (0,0) and gives 1.
    if (d[i] != 0) continue;
    const Vec2 u = ends[i][0], w = ends[i][1];
    return (u.x > w.x || (u.x == w.x && u.y > w.y)) ? 1 : 0;
  }
  return 0;
}

double InterpolateLinear(Vec2 p1, Vec2 p2, Vec2 p3, double f1, double f2, double f3, Vec2 p) {
  const double D = (p3.y - p1.y) * (p2.x - p1.x) - (p3.x - p1.x) * (p2.y - p1.y);
  if (D == 0) return f1;
  const double t = (p2.x - p1.x) * (p.y - p1.y) - (p2.y - p1.y) * (p.x - p1.x);
  const double v = (p3.x - p1.x) * (p.y - p1.y) - (p3.y - p1.y) * (p.x - p1.x);
  // t/D weighs corner 3 and -v/D corner 2; the sign of D cancels, so either orientation works.
  // Values 10, 20, 30 at (0,0), (1,0), (0,1) give 22.5 at (0.25,0.5).
  return f1 + (t * (f3 - f1) - v * (f2 - f1)) / D;
}

AcPoint InterpolateElementPoint(const AcPoint& c1, const AcPoint& c2, const AcPoint& c3, Vec2 p) {
  const Vec2 a{c1.x, c1.y}, b{c2.x, c2.y}, c{c3.x, c3.y};
  auto f = [&](float u, float v, float w) { return static_cast<float>(InterpolateLinear(a, b, c, u, v, w, p)); };
  AcPoint out;
  out.x = static_cast<float>(p.x), out.y = static_cast<float>(p.y);
  out.potential = {f(c1.potential.real(), c2.potential.real(), c3.potential.real()),
                   f(c1.potential.imag(), c2.potential.imag(), c3.potential.imag())};
  out.fx = {f(c1.fx.real(), c2.fx.real(), c3.fx.real()), f(c1.fx.imag(), c2.fx.imag(), c3.fx.imag())};
  out.fy = {f(c1.fy.real(), c2.fy.real(), c3.fy.real()), f(c1.fy.imag(), c2.fy.imag(), c3.fy.imag())};
  return out;
}

std::array<TriangleVertex, 3> TriangleVertexValues(const AcEvaluator& eval, int block, int triangle, int code) {
  std::array<TriangleVertex, 3> out{};
  const ShowDoc& doc = eval.Doc();
  if (!doc.IsOpen() || block < 0 || static_cast<std::size_t>(block) >= doc.Model().Mesh().blocks.size()) return out;
  const kv::post::hs::ElementTable& t = doc.Model().Table(static_cast<std::size_t>(block));
  if (triangle < 0 || static_cast<std::size_t>(triangle) >= t.triangles.size()) return out;
  const auto& tri = t.triangles[static_cast<std::size_t>(triangle)];
  for (std::size_t j = 0; j < 3; ++j) {
    const AcPoint p = doc.NodePoint(static_cast<std::size_t>(block), static_cast<std::size_t>(tri[j]));
    out[j] = {p.x, p.y, static_cast<float>(eval.LocalValue(code, block, p))};
  }
  return out;
}

void SortTriangleByValue(std::array<TriangleVertex, 3>& c) {
  if (c[0].value > c[2].value) std::swap(c[0], c[2]);
  if (c[0].value > c[1].value) std::swap(c[0], c[1]);
  if (c[2].value < c[1].value) std::swap(c[1], c[2]);
}

int ContourWinding(const std::vector<ContourPart>& branch, Vec2 p) {
  if (branch.empty()) return 2;
  auto upper = [](double y, double x) { return y > 0 || (y == 0 && x > 0); };
  double a = branch.front().start.y - p.y, b = branch.front().start.x - p.x;
  if (a == 0 && b == 0) return 1;
  bool up = upper(a, b);
  // Counts signed half turns around p, one for each change between the upper and lower half plane.
  // Only the first start is read, so every part must begin where the previous one ended.
  int sum = 0;
  for (const ContourPart& part : branch) {
    const double c = part.end.y - p.y, e = part.end.x - p.x;
    if (c == 0 && e == 0) return 1;
    const int u = Sign(c * b - e * a);
    const bool next = upper(c, e);
    if (part.radius > 0) {
      const bool cw = part.clockwise;
      if (std::hypot(p.x - part.centre.x, p.y - part.centre.y) > part.radius) {
        if (next != up) sum += u;
      } else if (u != 0) {
        // Inside the circle, a point between chord and arc sees the arc pass on the other side
        // from the chord, which is one full turn (two halves) more than the chord's own count.
        if ((cw && u == 1) || (!cw && u == -1)) sum += cw ? -2 : 2;
        if (next != up) sum += u;
      } else {
        sum += cw ? -1 : 1;
      }
    } else if (next != up) {
      if (u == 0) return 1;
      sum += u;
    }
    a = c, b = e, up = next;
  }
  return (sum == 2 || sum == -2) ? 2 : 0;
}

}  // namespace DavuZaduzEddy
