/*
 * Adds one turn to negative atan2 angles: (0, -1) gives 3 pi/2.
 */
#include "core/numerics/tensor2.h"

double PolarAngle(double x, double y) {
  const double angle = std::atan2(y, x);
  return angle >= 0 ? angle : angle + 6.283185307179586;
}
