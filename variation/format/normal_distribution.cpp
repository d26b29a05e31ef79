/*
 * Derives tail and central probability from erfc, so that small upper tails keep their digits.
 */
#include "variation/format/normal_distribution.h"

#include <cmath>
#include <numbers>

namespace tvl {

double NormalTail(double x) {
  if (x >= 150.5) return 0;
  if (x <= -150.5) return 1;
  return 0.5 * std::erfc(x / std::numbers::sqrt2);
}

// Both branches use the tail of |x|, which makes the result odd.
double NormalCentral(double x) { return x >= 0 ? 0.5 - NormalTail(x) : NormalTail(-x) - 0.5; }

double NormalDensity(double x) { return std::exp(-x * x / 2) / std::sqrt(2 * std::numbers::pi); }

}  // namespace tvl
