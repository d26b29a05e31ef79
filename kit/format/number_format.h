#pragma once
// The one number formatter of every edit, table, status bar, legend and property grid, the
// 1-2-5 rounding of grids and scales, and the snapping grid of the field view.

#include "kit/format/float_rect.h"

/// Writes value into buffer (which must hold |width| + 1 bytes) and returns buffer.
/// |width| bounds the text; width > 0 right-aligns it with leading spaces to exactly |width|
/// characters, width < 0 adds no spaces. digits: significant digits, 0 meaning 6; positive
/// drops trailing zeros of the mantissa, negative (-n) keeps n digits with their zeros. Fixed
/// notation is used while it fits and the decimal exponent is moderate, else exponent notation
/// ("1.e+9"); precision is dropped before the field overflows, and a value that fits at no
/// precision gives |width| asterisks.
char* FormatNumber(char* buffer, double value, int width, int digits);

/// x rounded to 1, 2, 5 or 10 times a power of ten, the sign kept; 0 stays 0.
double NiceNumber(double x);

/// x rounded to one significant digit; 0 stays 0.
double RoundToLeadingDigit(double x);

/// A point of two floats (model units).
struct PointF {
  float x = 0, y = 0;
};

/// A point of two doubles (model units).
struct PointD {
  double x = 0, y = 0;
};

/// The snapping grid of a field view: a grid point and the spacing, in model units (metres).
struct SnapGrid {
  double originX = 0;
  double originY = 0;
  double stepX = 1;  ///< > 0
  double stepY = 1;  ///< > 0

  /// The nearest grid point, moved back by one step into the rectangle when it lies outside.
  /// Differences are formed and results rounded in single precision.
  PointF Snap(PointF point, const RectF& rect) const;
  /// The same in double precision; also writes the result into point.
  PointD Snap(PointD& point, const RectF& rect) const;
};
