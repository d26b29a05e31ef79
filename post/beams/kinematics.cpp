/*
 * Converts between speed and kinetic energy, and solves quadratics and cubics in closed form. Both
 * conversions change formula where the Lorentz factor minus 1 reaches 1e-6. Both solvers divide by
 * the leading coefficient first, and their return value tells which outputs were set.
 */
#include "post/beams/kinematics.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::post::beams {

namespace {
constexpr double kC2 = 8.987551787368176e16, kInverseC2 = 1.1126500560536183e-17;
}

double EnergyFromSpeed(double v, double m) {
  // At low speed the subtraction of 1 loses digits, so small g takes the classical formula: 3e5
  // m/s gives g near 5e-7.
  const double g = 1 / std::sqrt(1 - v * v * kInverseC2) - 1;
  if (g >= 1e-6) return m * kC2 * g;
  return v * 0.5 * (m * v);
}

double SpeedFromEnergy(double e, double m) {
  const double r = (1 / m) * e * kInverseC2;
  if (r >= 1e-6) {
    const double k = 1 / (r + 1);
    return kSpeedOfLight * std::sqrt(1 - k * k);
  }
  return std::sqrt(2 * e / m);
}

int SolveQuadratic(double c0, double c1, double c2, double& r1, double& r2, bool nearestFirst) {
  const double inverse = 1 / c2;
  const double p = c1 * inverse, q = c0 * inverse, d = p * p - 4 * q;
  if (d < 0) {
    r1 = -p / 2;
    r2 = std::sqrt(-d) / 2;
    return -2;
  }
  const double s = std::sqrt(d);
  const double small = (-p - s) / 2, large = s / 2 - p / 2;
  if (!nearestFirst) {
    r1 = small, r2 = large;
  } else if (p >= 0) {
    // The roots lie evenly about -p / 2, so here the larger is nearer zero: p = 2, q = -3 gives 1,
    // then -3.
    r1 = large, r2 = small;
  } else {
    r1 = small, r2 = large;
  }
  return 2;
}

int SolveCubic(double c0, double c1, double c2, double c3, double& r1, double& r2, double& r3) {
  const double inverse = 1 / c3;
  const double a2 = c2 * inverse, a1 = c1 * inverse, a0 = c0 * inverse;
  const double q = a2 * a2 * a2 * (2.0 / 27) - a1 * a2 / 3 + a0, p = a1 - a2 * a2 / 3;
  const double D = q * q / 4 + p * p * p / 27;
  if (D > 0) {
    const double s = std::sqrt(D);
    r1 = std::cbrt(s - q / 2) + std::cbrt(-q / 2 - s) - a2 / 3;
    return 1;
  }
  if (p == 0 && q == 0) {  // a triple root
    r1 = r2 = r3 = -a2 / 3;
    return 3;
  }
  // p is negative here, and the clamp keeps rounding from leaving the domain of acos. The roots
  // come unsorted: x³ - x gives 1, -1, 0.
  const double theta = std::acos(std::clamp((-q / 2) / std::sqrt(-p * p * p / 27), -1.0, 1.0)) / 3;
  const double rho = 2 * std::sqrt(-p / 3);
  r1 = rho * std::cos(theta) - a2 / 3;
  r2 = rho * std::cos(theta + 2 * std::numbers::pi / 3) - a2 / 3;
  r3 = rho * std::cos(theta + 4 * std::numbers::pi / 3) - a2 / 3;
  return 3;
}

}  // namespace kv::post::beams
