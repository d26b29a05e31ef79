#include "common/geometry_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kv::common {

namespace {

/// Reduction of an angle in degrees to the nearest quarter turn k (0..3) and the remainder r
/// in radians, so that the quarter-turn values come from tables and stay exact.
struct QuarterTurn {
  int k;
  double r;
};

QuarterTurn Reduce(double degrees) {
  const double u = degrees / 90;
  const double q = std::floor(u + 0.5);
  if (!std::isfinite(q)) return {0, u - u};  // NaN for NaN and infinite angles
  const double r = (u - q) * 1.5707963267948966;
  // The low two bits of q as a 32-bit integer; q outside that range keeps its low bits.
  const auto bits = static_cast<std::uint32_t>(static_cast<std::int64_t>(std::fmod(q, 4.0) + 4));
  return {static_cast<int>(bits & 3u), r};
}

constexpr double kC[4] = {1, 0, -1, 0};
constexpr double kS[4] = {0, 1, 0, -1};

}  // namespace

double CosDeg(double degrees) {
  const QuarterTurn t = Reduce(degrees);
  return std::cos(t.r) * kC[t.k] - std::sin(t.r) * kS[t.k];
}

double SinDeg(double degrees) {
  const QuarterTurn t = Reduce(degrees);
  return std::sin(t.r) * kC[t.k] + std::cos(t.r) * kS[t.k];
}

double RoundNice(double x) {
  if (x == 0 || std::isnan(x)) return 0;
  const double e = std::floor(std::log10(std::fabs(x)));
  double c = std::pow(10.0, e - 1);
  if (x < 0) c = -c;
  if (x / c + 0.5 > 50) c *= 10;
  return std::floor(x / c + 0.5) * c;
}

int Sign(double x) {
  if (x > 0) return 1;
  if (x == 0) return 0;
  return -1;
}

void NormalizeRectF(RectF& r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

RectF& UnionRectF(RectF& out, const RectF& a, const RectF& b) {
  if (IsEmptyRectF(a)) {
    out = b;
  } else if (IsEmptyRectF(b)) {
    out = a;
  } else {
    out = {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
           std::max(a.bottom, b.bottom)};
  }
  return out;
}

RectF& IntersectRectF(RectF& out, const RectF& a, const RectF& b) {
  if (IsEmptyRectF(a) || IsEmptyRectF(b)) {
    out = EmptyRectF();
    return out;
  }
  const RectF r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
  out = (r.left > r.right || r.top > r.bottom) ? EmptyRectF() : r;
  return out;
}

}  // namespace kv::common
