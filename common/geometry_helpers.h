#pragma once
// Small numeric helpers shared by the model, the views, the postprocessors and the automation
// objects: rounding to a nice value, the sign of a number, exact trigonometry in degrees, and
// the union and intersection of float rectangles that may be empty. Pure functions without
// state. Rounding to a step or to significant digits lives in kit/format/rounding.h.

#include "kit/format/float_rect.h"

namespace kv::common {

using ::EmptyRectF;
using ::IsEmptyRectF;
using ::RectF;

/// Cosine of an angle in degrees; exactly 0, 1 or -1 at multiples of 90 degrees.
double CosDeg(double degrees);

/// Sine of an angle in degrees; exactly 0, 1 or -1 at multiples of 90 degrees.
double SinDeg(double degrees);

/// x rounded to two significant digits, or to one when its two leading digits round to 50 or
/// more; 0 and NaN give 0.
double RoundNice(double x);

/// 1 for x > 0, 0 for x = 0, -1 for x < 0 and for NaN.
int Sign(double x);

/// Orders r in place so that left <= right and top <= bottom.
void NormalizeRectF(RectF& r);

/// out = the smallest rectangle holding a and b; an empty rectangle leaves the other one.
/// out may be a or b. Returns out.
RectF& UnionRectF(RectF& out, const RectF& a, const RectF& b);

/// out = the common part of a and b; empty when either is empty or they are disjoint.
/// Rectangles that only touch give a degenerate, non-empty rectangle. Returns out.
RectF& IntersectRectF(RectF& out, const RectF& a, const RectF& b);

}  // namespace kv::common
