#pragma once
// The program's float rectangle: left, top, right, bottom as 32-bit floats (model units). All
// four fields equal to the largest finite float mark the empty rectangle.

#include <cfloat>

struct RectF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

/// The empty rectangle: all four fields FLT_MAX.
constexpr RectF EmptyRectF() { return {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}; }

/// True only when all four fields are FLT_MAX.
constexpr bool IsEmptyRectF(const RectF& r) {
  return r.left == FLT_MAX && r.top == FLT_MAX && r.right == FLT_MAX && r.bottom == FLT_MAX;
}
