// The standard normal distribution for the tolerance statistics and the distribution plot.
#pragma once

namespace tvl {

/// Q(x) = 1 - Phi(x), to double precision; exactly 0 from x = 150.5 on (1 below -150.5).
double NormalTail(double x);
/// Phi(x) - 1/2.
double NormalCentral(double x);
/// The density exp(-x^2 / 2) / sqrt(2 pi).
double NormalDensity(double x);

}  // namespace tvl
