/*
 * Reads piecewise cubic curves from item payloads and evaluates, integrates and inverts them.
 * FindSegment picks the segment for an abscissa; the evaluators then pass Value and Slope the
 * distance from that segment's x0, or follow the first tangent when x lies left of the table.
 * Functions that take a vector or a squared magnitude reduce it to a magnitude first and build on
 * these evaluators, on IntegrateMagnitudes or on SolveSegmentForValue. Knots must ascend in x0,
 * since the binary search and the early loop exit rely on it.
 */
#include "data/curves/curve_table.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <numbers>

#include "data/records/label_data.h"
#include "kit/format/rounding.h"

namespace {

/// Index of the last segment with x0 <= x, or -1 left of the first knot.
std::ptrdiff_t FindSegment(const CurveTable& table, double x) {
  // upper_bound finds the first knot beyond x, so the one before it owns x. With knots 0, 1, 2 and
  // x = 1 it finds index 2 and the result is 1: a knot belongs to the segment it starts.
  auto it = std::upper_bound(table.begin(), table.end(), x,
                             [](double v, const CurveSegment& s) { return v < double(s.x0); });
  return (it - table.begin()) - 1;
}

double Value(const CurveSegment& s, double d) {
  return ((double(s.c3) * d + double(s.c2)) * d + double(s.c1)) * d + double(s.c0);
}

double Slope(const CurveSegment& s, double d) {
  return (3.0 * double(s.c3) * d + 2.0 * double(s.c2)) * d + double(s.c1);
}

double Magnitude(const float v[2]) {
  const double x = v[0], y = v[1];
  return std::sqrt(x * x + y * y);
}

// Integral of the cubic from 0 to t. Callers take differences, so no constant of integration is
// needed.
double Antiderivative(const CurveSegment& s, double t) {
  return t * (double(s.c0) + t * (double(s.c1) / 2 + t * (double(s.c2) / 3 + t * double(s.c3) / 4)));
}

double IntegrateMagnitudes(const CurveTable& table, double p, double q) {
  if (EqualToDigits(p, q, 5)) return 0.0;
  const double lo = std::min(p, q), hi = std::max(p, q);
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < table.size(); ++k) {
    const CurveSegment& s = table[k];
    const double x0 = s.x0, x1 = table[k + 1].x0;
    if (x1 < lo) continue;
    if (hi < x0) break;
    // Clips the segment to [lo, hi]. With knots 0, 1, 2 and limits 0.5 and 1.5, the first segment
    // adds 0.5 to 1 and the second 1 to 1.5. Parts outside the first and last knots add nothing.
    const double u = std::max(lo, x0), w = std::min(x1, hi);
    sum += Antiderivative(s, w - x0) - Antiderivative(s, u - x0);
  }
  return p > q ? -sum : sum;
}

}  // namespace

std::optional<float> UnphysicalCurveNumber(const CurveTable& table) {
  for (const CurveSegment& k : table)
    for (float v : {k.x0, k.c0, k.c1, k.c2, k.c3})
      if (!std::isfinite(v) || (v != 0 && std::fabs(v) < FLT_MIN)) return v;
  return std::nullopt;
}

const LabelItemCursor& ReadCurveSegments(const LabelItemCursor& cursor, CurveTable& table) {
  const std::uint8_t* payload = cursor.Payload();
  const std::size_t size = cursor.PayloadSize();
  if (!payload || size < 2) return cursor;
  std::uint16_t n = 0;
  std::memcpy(&n, payload, 2);
  // The size test keeps the unsigned subtraction from wrapping. A payload of 60 bytes holds (60 -
  // 18) / 20 = 2 whole segments, so a stored count of 5 is cut to 2.
  const std::size_t fits = size >= 18 ? (size - 18) / sizeof(CurveSegment) : 0;
  const std::size_t count = std::min<std::size_t>(n, fits);
  if (table.capacity() < table.size() + count) table.reserve(table.size() + count);
  for (std::size_t k = 0; k < count; ++k) {
    CurveSegment s;
    // Copied bytewise because the payload need not be aligned for floats.
    std::memcpy(&s, payload + 18 + k * sizeof(CurveSegment), sizeof s);
    table.push_back(s);
  }
  return cursor;
}

double EvaluateCurve(const CurveTable& table, double x) {
  if (table.empty()) return 0.0;
  const std::ptrdiff_t k = FindSegment(table, x);
  if (k < 0) {
    const CurveSegment& s = table.front();
    return double(s.c0) + (x - double(s.x0)) * double(s.c1);
  }
  return Value(table[k], x - double(table[k].x0));
}

void EvaluateCurveWithSlope(const CurveTable& table, double& value, double& slope, double x) {
  if (table.empty()) {
    value = slope = 0.0;
    return;
  }
  const std::ptrdiff_t k = FindSegment(table, x);
  if (k < 0) {
    const CurveSegment& s = table.front();
    value = double(s.c0) + (x - double(s.x0)) * double(s.c1);
    slope = s.c1;
    return;
  }
  const double d = x - double(table[k].x0);
  value = Value(table[k], d);
  slope = Slope(table[k], d);
}

void EvaluateCurveWithFallingSlope(const CurveTable& table, double& value, double& slope,
                                   double x) {
  EvaluateCurveWithSlope(table, value, slope, x);
  if (slope > 0) slope = 0;
}

double CurveRatioAtMagnitude(const CurveTable& table, double x, double y) {
  if (table.empty()) return 0.0;
  const double m = std::sqrt(x * x + y * y);
  // Avoids 0/0. For a curve that starts at the origin, c1 is the limit of value / m.
  if (m == 0) return table.front().c1;
  return EvaluateCurve(table, m) / m;
}

double CurveRatioAtMagnitude(const CurveTable& table, const float v[2]) {
  return CurveRatioAtMagnitude(table, double(v[0]), double(v[1]));
}

double CurveRatioAtMagnitude4(const CurveTable& table, const float u[4]) {
  const float a = u[0] * u[0] + u[1] * u[1];
  const float b = u[2] * u[2] + u[3] * u[3];
  const double m = std::sqrt(double(a) + double(b));
  if (table.empty()) return 0.0;
  if (m == 0) return table.front().c1;
  return EvaluateCurve(table, m) / m;
}

double CurveRatioAtMagnitude(const CurveTable& table, float u1, float u2, float u3, float u4) {
  const float u[4] = {u1, u2, u3, u4};
  return CurveRatioAtMagnitude4(table, u);
}

double CurveSlopeAtMagnitude(const CurveTable& table, const float v[2]) {
  double value = 0, slope = 0;
  EvaluateCurveWithSlope(table, value, slope, Magnitude(v));
  return slope;
}

void EvaluateCurveRatioAndDerivative(const CurveTable& table, double& f, double& df, double s) {
  if (table.empty()) {
    f = df = 0.0;
    return;
  }
  if (s == 0) {
    f = table.front().c1;
    df = 0;
    return;
  }
  const double m = std::sqrt(s);
  double value = 0, slope = 0;
  EvaluateCurveWithSlope(table, value, slope, m);
  f = value / m;
  // Chain rule with m = sqrt(s): df/ds = (slope - f) / m * 1 / (2m) = (slope - f) / (2s).
  df = (slope - f) * (0.5 / s);
  // The replacement makes f + 5 s df exactly zero, apart from rounding. For s = 4, value 6 and
  // slope 0, f is 3 and df is -0.375; 3 - 7.5 is negative, so df becomes -0.15.
  if (df < 0 && f + 5 * s * df < 0) df = -0.2 * f / s;
}

void EvaluateCurveAtSquare(const CurveTable& table, double& g, double& dg, double s) {
  if (table.empty()) {
    g = dg = 0.0;
    return;
  }
  if (s == 0) {
    g = table.front().c0;
    dg = table.front().c1;
    return;
  }
  const double m = std::sqrt(s);
  double slope = 0;
  EvaluateCurveWithSlope(table, g, slope, m);
  dg = slope * (0.5 / m);
  // Written as a negated comparison so that a NaN also becomes 0.
  if (!(dg >= 0)) dg = 0;
}

double IntegrateCurveBetweenMagnitudes(const CurveTable& table, const float a[2],
                                       const float b[2]) {
  return IntegrateMagnitudes(table, Magnitude(a), Magnitude(b));
}

double IntegrateCurveToMagnitude(const CurveTable& table, const float v[2]) {
  return IntegrateMagnitudes(table, 0.0, Magnitude(v));
}

double InvertCurveAtMagnitude(const CurveTable& table, const float v[2]) {
  if (table.empty()) return 0.0;
  const double y = Magnitude(v);
  // c0 is the curve's value at its knot, so a match returns the stored abscissa without solving a
  // cubic.
  for (const CurveSegment& s : table)
    if (EqualToDigits(double(s.c0), y, 5)) return s.x0;
  const double yf = static_cast<float>(y);
  double x = 0;
  for (std::size_t k = 0; k + 1 < table.size(); ++k) {
    const double upper = table[k + 1].x0;
    // Only a segment whose end values bracket yf in rising order is tried; falling segments are
    // passed over.
    if (double(table[k].c0) <= yf && yf <= double(table[k + 1].c0) &&
        SolveSegmentForValue(x, yf, table[k], &upper))
      return x;
  }
  if (SolveSegmentForValue(x, yf, table.back(), nullptr)) return x;
  return table.back().x0;
}

bool SolveSegmentForValue(double& x, double y, const CurveSegment& s, const double* upper) {
  double roots[3];
  int count = 0;
  const double c0 = s.c0, c1 = s.c1, c2 = s.c2, c3 = s.c3;
  if (c3 != 0) {
    const double a = static_cast<float>(s.c2 / s.c3);
    const double b = static_cast<float>(s.c1 / s.c3);
    // Q and R belong to the cubic divided by c3, d^3 + a d^2 + b d + (c0 - y) / c3. R^2 < Q^3
    // means three distinct real roots, found by the cosine form.
    const double Q = (a * a - 3 * b) / 9;
    const double R = a * a * a / 27 - a * b / 6 + (c0 - y) / (2 * c3);
    if (R * R < Q * Q * Q) {
      const double theta = std::acos(R / std::sqrt(Q * Q * Q));
      const double r = -2 * std::sqrt(Q);
      // The roots come out smallest, largest, middle, and the loop at the end tests them in that
      // order. For a = -6, b = 11 and constant -6 they are 1, 3, 2.
      roots[count++] = r * std::cos(theta / 3) - a / 3;
      roots[count++] = r * std::cos((theta + 2 * std::numbers::pi) / 3) - a / 3;
      roots[count++] = r * std::cos((theta - 2 * std::numbers::pi) / 3) - a / 3;
    } else {
      const double sign = R < 0 ? -1.0 : 1.0;
      const double A = -sign * std::pow(std::fabs(R) + std::sqrt(R * R - Q * Q * Q), 1.0 / 3);
      // A is zero only when Q and R both vanish, a triple root at -a / 3; the test avoids dividing
      // by zero there.
      const double B = A == 0 ? 0 : Q / A;
      roots[count++] = (A + B) - a / 3;
      // A equal to B means the complex pair has merged into a real double root.
      if (std::sqrt(3.0) / 2 * std::fabs(A - B) == 0) roots[count++] = -(A + B) / 2 - a / 3;
    }
  } else if (c2 != 0) {
    const double p = c1 / c2;
    // A negative discriminant adds no root, so the function returns false.
    const double disc = p * p - 4 * (c0 - y) / c2;
    if (disc == 0) {
      roots[count++] = -p / 2;
    } else if (disc > 0) {
      roots[count++] = (-p - std::sqrt(disc)) / 2;
      roots[count++] = (-p + std::sqrt(disc)) / 2;
    }
  } else if (c1 != 0) {
    roots[count++] = (y - c0) / c1;
  }
  for (int i = 0; i < count; ++i) {
    const double candidate = double(s.x0) + roots[i];
    if (candidate >= double(s.x0) && (!upper || candidate <= *upper)) {
      x = candidate;
      return true;
    }
  }
  return false;
}
