/*
 * Rounds by scaling to whole steps, taking the floor after adding one half, and scaling back; the
 * comparison works on such rounded values.
 */
#include "kit/format/rounding.h"

#include <cmath>

double RoundToMultiple(double a, double b) { return std::floor(a / b + 0.5) * b; }

double RoundToDigits(double x, int n) {
  if (x == 0 || std::isnan(x)) return 0;
  const double e = std::floor(std::log10(std::fabs(x)));
  // For x = 1234 and n = 2, e is 3 and the step is 100, giving 1200.
  double d = std::pow(10.0, e - n + 1);
  if (x < 0) d = -d;
  if (d == 0) return x;
  return std::floor(x / d + 0.5) * d;
}

bool EqualToDigits(double a, double b, int n) {
  const double ra = RoundToDigits(a, n);
  const double rb = RoundToDigits(b, n);
  const double reference = ra != 0 ? ra : (rb != 0 ? rb : 1.0);
  return std::fabs((ra - rb) / reference) < 5.9604644775390625e-7;
}
