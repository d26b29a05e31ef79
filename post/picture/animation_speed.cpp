/*
 * Steps the delay in exact fractions, so faster and slower steps cancel without rounding drift.
 */
#include "post/picture/animation_speed.h"

#include <numeric>

namespace kv::post::picture {

void AnimationSpeed::Multiply(long p, long q) {
  long n = numerator_ * p, d = denominator_ * q;
  if (d < 0) n = -n, d = -d;
  // 100/1 times 2/3 is 200/3; times 3/2, 600/6 reduces to 100/1.
  const long g = std::gcd(n, d);
  if (g > 1) n /= g, d /= g;
  numerator_ = n, denominator_ = d;
}

bool AnimationSpeed::Faster() {
  if ((numerator_ == 1 && denominator_ == 1) || Delay() < 1) return false;
  Multiply(2, 3);
  return true;
}

bool AnimationSpeed::Slower() {
  if (Delay() > 9999) return false;
  Multiply(3, 2);
  return true;
}

}  // namespace kv::post::picture
