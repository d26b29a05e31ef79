/*
 * Numerical helpers for plane geometry, fields on triangles, polynomial roots and particle speed,
 * working on their arguments alone with no shared state. Coordinates and field values are mostly
 * single precision, with many products and quotients taken in double so that differences of close
 * numbers keep their digits. Degenerate input such as a zero direction or a flat triangle gets a
 * defined fallback instead of a division by zero. Gradients take two stages: GradientSums gathers
 * neighbour differences, then SolveGradient turns the finished sums into a tensor.
 */
#include "post/values/numerics.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv::post::values {

// With sign 1 this gives the components of v in axes whose x axis points along d; sign -1 turns
// them back. For d = (0, 2), v = (0, 3) becomes (3, 0), and sign -1 returns (0, 3). The length of
// d doesn't matter, and a zero d leaves v unchanged.
Vec2f RotateVector(Vec2f& out, Vec2f v, Vec2f d, int sign) {
  if (d.x == 0 && d.y == 0) return out = v;
  const double len = std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y);
  const float c = static_cast<float>(d.x / len), s = static_cast<float>(d.y / len);
  const double l = static_cast<double>(s) * sign;
  const Vec2f r{static_cast<float>(v.y * l + static_cast<double>(v.x) * c),
                static_cast<float>(static_cast<double>(v.y) * c - v.x * l)};
  return out = r;
}

Tensor2f RotateTensor(Tensor2f& out, Tensor2f t, Vec2f d, int sign) {
  if (d.x == 0 && d.y == 0) return out = t;
  const double dx = d.x, dy = d.y;
  const double q = 1 / (dy * dy + dx * dx);
  // The sign affects only the mixed product, as the squares are the same for both directions.
  // Because cc + ss = 1 and o cancels, xx + yy is preserved.
  const double cc = dx * dx * q, ss = dy * dy * q, sc = dy * dx * q * sign;
  const double o = sc * (2.0 * t.xy);
  const Tensor2f r{static_cast<float>(t.xx * cc + t.yy * ss + o), static_cast<float>(t.xx * ss + t.yy * cc - o),
                   static_cast<float>((static_cast<double>(t.yy) - t.xx) * sc + (cc - ss) * t.xy)};
  return out = r;
}

namespace {
constexpr double kC = 299792458.0, kC2 = 8.987551787368176e16, kInvC2 = 1.1126500560536183e-17;
constexpr double kRelativistic = 1e-6;
double CubeRoot(double x) { return x == 0 ? 0 : (x < 0 ? -std::cbrt(-x) : std::cbrt(x)); }
}  // namespace

double EnergyFromSpeed(double v, double m) {
  const double g = 1 / std::sqrt(1 - v * v * kInvC2) - 1;
  // For small speeds g is a difference of two numbers close to 1 and loses its digits, so the
  // classical formula takes over.
  if (g >= kRelativistic) return m * kC2 * g;
  return v * 0.5 * (m * v);
}

double SpeedFromEnergy(double e, double m) {
  // r is the kinetic energy over the rest energy, the same ratio as g in EnergyFromSpeed, so both
  // switch formula at the same point. With r = 1, k is 0.5 and the speed is 0.866 c.
  const double r = (1 / m) * e * kInvC2;
  if (r >= kRelativistic) {
    const double k = 1 / (r + 1);
    return kC * std::sqrt(1 - k * k);
  }
  return std::sqrt(2 * e / m);
}

// Solves c0 + c1 x + c2 x² = 0; c2 must not be 0. A return of -2 means a complex pair, with the
// real part in r1 and the imaginary part in r2.
int SolveQuadratic(double c0, double c1, double c2, double& r1, double& r2, bool nearestFirst) {
  const double inv = 1 / c2;
  const double p = c1 * inv, q = c0 * inv, d = p * p - 4 * q;
  if (d < 0) {
    r1 = -p / 2, r2 = std::sqrt(-d) / 2;
    return -2;
  }
  const double s = std::sqrt(d);
  const double lo = (-p - s) / 2, hi = s / 2 - p / 2;
  // The roots sum to -p, so for p >= 0 the upper one is nearer zero: x² + x - 6 gives 2, then -3.
  if (nearestFirst && p >= 0) r1 = hi, r2 = lo;
  else r1 = lo, r2 = hi;
  return 2;
}

// Substituting x = y - a2/3 removes the square term, leaving y³ + p y + q. When 1 is returned, r2
// and r3 are not written. Three roots come as largest, smallest, middle: x³ - 6x² + 11x - 6 gives
// 3, 1, 2.
int SolveCubic(double c0, double c1, double c2, double c3, double& r1, double& r2, double& r3) {
  const double inv = 1 / c3;
  const double a2 = c2 * inv, a1 = c1 * inv, a0 = c0 * inv;
  const double q = a2 * a2 * a2 * (2.0 / 27) - a1 * a2 / 3 + a0, p = a1 - a2 * a2 / 3;
  const double D = q * q / 4 + p * p * p / 27;
  if (D > 0) {
    const double sd = std::sqrt(D);
    r1 = CubeRoot(sd - q / 2) + CubeRoot(-q / 2 - sd) - a2 / 3;
    return 1;
  }
  if (p == 0) {  // a triple root: the trigonometric form would divide 0 by 0
    r1 = r2 = r3 = -a2 / 3;
    return 3;
  }
  double c = (-q / 2) / std::sqrt(-p * p * p / 27);
  // Rounding can push the ratio just past 1 near a double root, where acos would return NaN.
  c = c > 1 ? 1 : (c < -1 ? -1 : c);
  const double th = std::acos(c) / 3, rho = 2 * std::sqrt(-p / 3);
  constexpr double k2 = 2 * std::numbers::pi / 3;
  r1 = rho * std::cos(th) - a2 / 3;
  r2 = rho * std::cos(th + k2) - a2 / 3;
  r3 = rho * std::cos(th + 2 * k2) - a2 / 3;
  return 3;
}

// The corners must run counter-clockwise, since a negative cross product on one side rejects the
// point.
int PointInTriangle(Vec2f a, Vec2f b, Vec2f c, Vec2f p) {
  const float d0 = (a.x - p.x) * (b.y - p.y) - (b.x - p.x) * (a.y - p.y);
  const float d1 = (c.y - p.y) * (b.x - p.x) - (c.x - p.x) * (b.y - p.y);
  const float d2 = (a.y - p.y) * (c.x - p.x) - (c.y - p.y) * (a.x - p.x);
  const double e0 = d0, e1 = d1, e2 = d2;
  if (e0 < 0 || e1 < 0 || e2 < 0) return 0;
  if (e0 > 0 && e1 > 0 && e2 > 0) return 1;
  const Vec2f* e1p;
  const Vec2f* e2p;
  if (e0 == 0) e1p = &a, e2p = &b;
  else if (e1 == 0) e1p = &b, e2p = &c;
  else e1p = &c, e2p = &a;
  // A point on an edge belongs to the triangle that runs along it from larger to smaller x (larger
  // to smaller y if vertical). A neighbour runs along the shared edge the other way, so just one
  // of the two accepts the point.
  return (e1p->x > e2p->x || (e1p->x == e2p->x && e1p->y > e2p->y)) ? 1 : 0;
}

// Evaluates the plane through the three corner values, so points outside are extrapolated. Either
// corner order works, as num and den change sign together.
float InterpolateLinear(Vec2f v0, Vec2f v1, Vec2f v2, float f0, float f1, float f2, Vec2f p) {
  const float den = (v2.y - v0.y) * (v1.x - v0.x) - (v2.x - v0.x) * (v1.y - v0.y);
  if (den == 0) return f0;
  const float num = ((v1.x - v0.x) * (p.y - v0.y) - (v1.y - v0.y) * (p.x - v0.x)) * (f2 - f0) -
                    ((v2.x - v0.x) * (p.y - v0.y) - (v2.y - v0.y) * (p.x - v0.x)) * (f1 - f0);
  return f0 + num / den;
}

double InterpolateLinear(Vec2f v0, Vec2f v1, Vec2f v2, double f0, double f1, double f2, Vec2f p) {
  const double x0 = v0.x, y0 = v0.y, x1 = v1.x, y1 = v1.y, x2 = v2.x, y2 = v2.y;
  const double den = (y2 - y0) * (x1 - x0) - (x2 - x0) * (y1 - y0);
  if (den == 0) return f0;
  const double num = ((x1 - x0) * (p.y - y0) - (y1 - y0) * (p.x - x0)) * (f2 - f0) -
                     ((x2 - x0) * (p.y - y0) - (y2 - y0) * (p.x - x0)) * (f1 - f0);
  return f0 + num / den;
}

void SortThreeByValue(ValuedPoint r[3]) {
  auto order = [&](int i, int j) {
    if (r[i].value > r[j].value) std::swap(r[i], r[j]);
  };
  // The first two steps bring the smallest value to the front; the last orders the other two.
  order(0, 2), order(0, 1), order(1, 2);
}

bool NearSegment(Vec2f& p, Vec2f a, Vec2f b, double t, bool snap) {
  if ((a.x - p.x > t && b.x - p.x > t) || (p.x - a.x > t && p.x - b.x > t) || (a.y - p.y > t && b.y - p.y > t) ||
      (p.y - a.y > t && p.y - b.y > t))
    return false;
  const float ax = a.x - p.x, ay = a.y - p.y, bx = b.x - p.x, by = b.y - p.y;
  // A positive dot product means p lies outside the circle with diameter ab, so points beyond the
  // ends fail even within t.
  if (static_cast<double>(ax) * bx + static_cast<double>(ay) * by > 0) return false;
  const float ux = b.x - a.x, uy = b.y - a.y;
  const double cross = static_cast<double>(ax) * uy - static_cast<double>(ay) * ux;
  const double len2 = static_cast<double>(ux) * ux + static_cast<double>(uy) * uy;
  // Compares the squared distance from the line with t² without a root or division, so a == b is
  // harmless here.
  if (cross * cross > len2 * t * t) return false;
  if (snap && len2 > 0) {
    const double s = ((static_cast<double>(p.x) - a.x) * ux + (static_cast<double>(p.y) - a.y) * uy) / len2;
    p = {static_cast<float>(a.x + s * ux), static_cast<float>(a.y + s * uy)};
  }
  return true;
}

// Returns 1 inside, 0 on the boundary, -1 outside, by the parity of edges crossed towards +x. The
// last point joins the first implicitly.
int ClassifyPoint(const std::vector<Vec2f>& ring, Vec2f p) {
  if (ring.empty()) return -1;
  int count = 0;
  for (std::size_t i = 0; i < ring.size(); ++i) {
    const Vec2f& s = ring[i == 0 ? ring.size() - 1 : i - 1];
    const Vec2f& e = ring[i];
    const float dy0 = s.y - p.y, dy1 = e.y - p.y, dx0 = s.x - p.x, dx1 = e.x - p.x;
    if (static_cast<double>(dy0) * dy1 > 0) continue;
    const bool firstLow = dy0 <= dy1;
    const float dyl = firstLow ? dy0 : dy1, dyh = firstLow ? dy1 : dy0;
    const float dxl = firstLow ? dx0 : dx1, dxh = firstLow ? dx1 : dx0;
    // An edge counts if its upper end lies on the ray but not if its lower end does, so a ring
    // passing upward through a vertex is counted once there, not twice.
    if (dyl != 0) {
      const double c = static_cast<double>(dyh) * dxl - static_cast<double>(dyl) * dxh;
      if (c > 0) ++count;
      else if (c == 0) return 0;
    } else {
      if (dxl == 0) return 0;
      if (dyh != 0) continue;
      if (static_cast<double>(dxl) * dxh <= 0) return 0;
    }
  }
  return (count & 1) ? 1 : -1;
}

void GradientSums::Add(float dx, float dy, float da, float db) {
  const float r2 = dx * dx + dy * dy;
  if (r2 == 0) return;
  // The weight is 1/r³, so near neighbours dominate; a zero offset would make it infinite.
  const float w = 1 / (std::sqrt(r2) * r2);
  xx += w * dx * dx, yy += w * dy * dy, xy += w * dx * dy;
  ax += w * da * dx, ay += w * da * dy, bx += w * db * dx, by += w * db * dy;
}

GradientSums& GradientSums::operator+=(const GradientSums& o) {
  xx += o.xx, yy += o.yy, xy += o.xy, ax += o.ax, ay += o.ay, bx += o.bx, by += o.by;
  return *this;
}

Tensor2f SolveGradient(const GradientSums& s, double a) {  // a: units per metre
  // Dividing the determinant by a multiplies the gradients by it: with a = 1000, 0.002 per unit
  // becomes 2 per metre. Neighbours all in one direction make it 0, which yields a zero tensor.
  const double det = (static_cast<double>(s.xx) * s.yy - static_cast<double>(s.xy) * s.xy) / a;
  if (det == 0 || !std::isfinite(det)) return {};
  // Solves the least-squares equations for both components; xy is the mean of the two cross
  // derivatives.
  return {static_cast<float>((static_cast<double>(s.yy) * s.ax - static_cast<double>(s.xy) * s.ay) / det),
          static_cast<float>((static_cast<double>(s.xx) * s.by - static_cast<double>(s.xy) * s.bx) / det),
          static_cast<float>((static_cast<double>(s.yy) * s.bx + static_cast<double>(s.xx) * s.ay -
                              (static_cast<double>(s.ax) + s.by) * s.xy) /
                             (2 * det))};
}

}  // namespace kv::post::values
