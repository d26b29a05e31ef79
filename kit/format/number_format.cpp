/*
 * Formats numbers into a limited width, rounds values to simple leading digits and snaps points to
 * a grid. FormatNumber lets Convert produce the digits, tries fixed and then exponent notation,
 * and drops a digit and starts again while neither fits. The caller's buffer must hold the
 * absolute width plus a terminating zero. The functions keep no state between calls.
 */
#include "kit/format/number_format.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kit/format/rounding.h"

namespace {

constexpr int kMaxDigits = 40;

/// The value rounded to nd significant digits: nd digit characters, the position of the
/// decimal point relative to the first digit (value = 0.d1d2... x 10^decpt) and the sign.
struct Digits {
  char text[kMaxDigits + 1] = {};
  int decpt = 0;
  bool negative = false;
};

// 1234.5 at three digits prints as 1.23e+03 and gives "123" with decpt 4; 0.05 gives "500" with
// decpt -1. nd must lie in 1 .. kMaxDigits to fit the arrays.
Digits Convert(double value, int nd) {
  Digits d;
  d.negative = value < 0;
  char buffer[kMaxDigits + 16];
  std::snprintf(buffer, sizeof buffer, "%.*e", nd - 1, std::fabs(value));
  // buffer: d[.ddd]e[+-]xx, C locale (no thousands separators, '.' or none).
  int count = 0;
  const char* p = buffer;
  for (; *p != 'e' && *p != '\0'; ++p) {
    if (*p >= '0' && *p <= '9' && count < nd) d.text[count++] = *p;
  }
  d.text[count] = '\0';
  const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
  d.decpt = value == 0 ? 0 : exponent + 1;
  return d;
}

// Gives 0 when all digits are zero, which is how FormatNumber recognises a zero value.
int TrimmedLength(const char* digits, int nd) {
  int n = nd;
  while (n > 0 && digits[n - 1] == '0') --n;
  return n;
}

// As in FormatNumber, a positive width pads on the left, a negative one sets a limit without
// padding, and a text that is too long becomes stars.
char* WriteSpecial(char* buffer, double value, int width) {
  const char* text = std::isnan(value) ? "nan" : (value < 0 ? "-inf" : "inf");
  const int w = std::abs(width);
  const int length = static_cast<int>(std::strlen(text));
  if (length > w) {
    std::memset(buffer, '*', static_cast<size_t>(w));
    buffer[w] = '\0';
    return buffer;
  }
  const int spaces = width > 0 ? w - length : 0;
  std::memset(buffer, ' ', static_cast<size_t>(spaces));
  std::memcpy(buffer + spaces, text, static_cast<size_t>(length) + 1);
  return buffer;
}

}  // namespace

char* FormatNumber(char* buffer, double value, int width, int digits) {
  if (!std::isfinite(value)) return WriteSpecial(buffer, value, width);
  // Negative digits keep trailing zeros: 2.5 with digits 4 gives "2.5", with -4 "2.500". Zero
  // digits means six.
  bool keepZeros = digits < 0;
  int nd = digits == 0 ? 6 : std::min(std::abs(digits), kMaxDigits);
  const int w = std::abs(width);
  const int signLength = value < 0 ? 1 : 0;

  while (nd > 0) {
    Digits d = Convert(value, nd);
    int n = TrimmedLength(d.text, nd);
    // A zero keeps one digit before the point, so it prints as "0".
    if (n == 0) {
      d.decpt = 1;
      n = 1;
    }
    if (!keepZeros) {
      d.text[n] = '\0';
      // Lowered to the trimmed count, so the next round drops a digit that shows instead of a
      // trailing zero.
      nd = n;
    }
    const bool point = keepZeros || nd > d.decpt;
    // 0.05 has nd 1 and decpt -1, giving 1 + 1 + 2 = 4 characters. From decpt 1 up, zeros fill the
    // places between the last digit and the point.
    const int fixedLength =
        d.decpt <= 0 ? nd - d.decpt + 2 : std::max(nd, d.decpt) + (point ? 1 : 0);
    const int spare = w - signLength - fixedLength;
    // Fixed notation needs room and a moderate magnitude: 1e7 (decpt 8) prints as "10000000", 1e8
    // as "1.e+8" even in a wide field.
    if (spare >= 0 && d.decpt >= -4 && d.decpt <= 8 && d.decpt - n >= -8 && d.decpt - n <= 7) {
      char* out = buffer;
      if (width > 0) {
        std::memset(out, ' ', static_cast<size_t>(spare));
        out += spare;
      }
      if (d.negative) *out++ = '-';
      if (d.decpt > 0) {
        int used = 0;
        for (; used < d.decpt; ++used) *out++ = used < nd ? d.text[used] : '0';
        if (point) *out++ = '.';
        for (; used < nd; ++used) *out++ = d.text[used];
      } else {
        *out++ = '0';
        *out++ = '.';
        for (int i = 0; i < -d.decpt; ++i) *out++ = '0';
        for (int i = 0; i < nd; ++i) *out++ = d.text[i];
      }
      *out = '\0';
      return buffer;
    }
    if (spare == -1 && keepZeros && nd <= d.decpt) {
      keepZeros = false;  // only the trailing point does not fit: drop it, same digits
      continue;
    }
    const int exponent = d.decpt - 1;
    const int expDigits = (exponent > -10 && exponent < 10)     ? 1
                          : (exponent < -99 || exponent > 99) ? 3
                                                              : 2;
    // The 3 stands for the point, the 'e' and the exponent's sign. 123456 in width 5 fits neither
    // way until one digit is left: "1.e+5".
    const int spareE = w - signLength - expDigits - nd - 3;
    if (spareE >= 0) {
      char* out = buffer;
      if (width > 0) {
        std::memset(out, ' ', static_cast<size_t>(spareE));
        out += spareE;
      }
      if (d.negative) *out++ = '-';
      *out++ = d.text[0];
      *out++ = '.';
      for (int i = 1; i < nd; ++i) *out++ = d.text[i];
      *out++ = 'e';
      *out++ = exponent < 0 ? '-' : '+';
      const int magnitude = std::abs(exponent);
      static const int kPlaces[] = {1, 10, 100};
      for (int place = expDigits - 1; place >= 0; --place)
        *out++ = static_cast<char>('0' + magnitude / kPlaces[place] % 10);
      *out = '\0';
      return buffer;
    }
    // The next round converts the original value again, so no rounding is built on an earlier one.
    nd -= 1;
  }
  std::memset(buffer, '*', static_cast<size_t>(w));
  buffer[w] = '\0';
  return buffer;
}

// Rounds to 1, 2, 5 or 10 times a power of ten. The thresholds are the geometric means of
// neighbouring factors, such as the root of 10 between 2 and 5: 0.03 gives 0.02, 40 gives 50, 80
// gives 100.
double NiceNumber(double x) {
  if (x == 0) return 0;
  double a = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
  // a takes the sign of x, so m is positive and -40 gives -50.
  if (x < 0) a = -a;
  const double m = x / a;
  static const double thresholds[] = {1.41421356, 3.16227766, 7.07106781};
  static const double factors[] = {1, 2, 5, 10};
  int count = 0;
  while (count < 3 && m >= thresholds[count]) ++count;
  return a * factors[count];
}

double RoundToLeadingDigit(double x) {
  if (x == 0) return 0;
  double a = std::pow(10.0, std::floor(std::log10(std::fabs(x))));
  if (x < 0) a = -a;
  // 0.037 gives 0.04 and 96 gives 100. As a carries the sign, halves go away from zero: -25 gives
  // -30.
  return a * std::floor(x / a + 0.5);
}

PointF SnapGrid::Snap(PointF point, const RectF& rect) const {
  const float dx = point.x - static_cast<float>(originX);
  const float dy = point.y - static_cast<float>(originY);
  float sx = static_cast<float>(RoundToMultiple(dx, stepX) + originX);
  float sy = static_cast<float>(RoundToMultiple(dy, stepY) + originY);
  // Scales with the longer side, so a grid point on the edge is not taken as outside through
  // rounding error. Beyond it the point moves one step back: with step 10 and right edge 47, 50
  // becomes 40. The tests need left <= right and top <= bottom.
  const float tolerance =
      std::max(rect.right - rect.left, rect.bottom - rect.top) * 1.1920928955078125e-6f;
  if (sx < rect.left - tolerance)
    sx = static_cast<float>(sx + stepX);
  else if (sx > rect.right + tolerance)
    sx = static_cast<float>(sx - stepX);
  if (sy < rect.top - tolerance)
    sy = static_cast<float>(sy + stepY);
  else if (sy > rect.bottom + tolerance)
    sy = static_cast<float>(sy - stepY);
  return {sx, sy};
}

// Works as the float version does, but in double precision, and also stores the snapped point in
// the caller's variable.
PointD SnapGrid::Snap(PointD& point, const RectF& rect) const {
  double sx = RoundToMultiple(point.x - originX, stepX) + originX;
  double sy = RoundToMultiple(point.y - originY, stepY) + originY;
  const double tolerance =
      std::max(rect.right - rect.left, rect.bottom - rect.top) * 1.1920928955078125e-6;
  if (sx < rect.left - tolerance)
    sx += stepX;
  else if (sx > rect.right + tolerance)
    sx -= stepX;
  if (sy < rect.top - tolerance)
    sy += stepY;
  else if (sy > rect.bottom + tolerance)
    sy -= stepY;
  point = {sx, sy};
  return point;
}
