/*
 * Copying goes through CopyFrom, which appends and therefore needs an empty target, so assignment
 * clears first.
 */
#include "data/curves/spline.h"

#include <algorithm>

CSpline::CSpline(const CSpline& other) : SplineMisc() { CopyFrom(other); }

CSpline& CSpline::operator=(const CSpline& other) {
  if (this != &other) {
    Clear();
    CopyFrom(other);
  }
  return *this;
}

void CSpline::CopyFrom(const CSpline& other) {
  try {
    const splineNode* k = other.First();
    for (int i = 0; i < other.Count(); ++i, k = k->next)
      AppendStoredKnot(k->x, k->y, k->b, k->c, k->d);
  } catch (...) {
    // Drops the knots appended so far, so a failed copy never leaves a partial curve.
    Clear();
    throw;
  }
  emptyValue = other.emptyValue;
  changed = other.changed;
  std::copy(std::begin(other.limits), std::end(other.limits), std::begin(limits));
  stateBits = other.stateBits;
}
