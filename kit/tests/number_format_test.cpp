/*
 * Pins down number-to-text conversion, two rounding helpers and grid snapping with worked values.
 * The text tests share a helper that sizes the buffer from the absolute width, so a result can be
 * compared as a string. A positive width pads on the left to the full field, while a negative one
 * sets the same limit without padding.
 */
#include "kit/format/number_format.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The extra element leaves room for the terminator. Returning a std::string copies the text before
// the vector is destroyed, and the pointer check requires the result to start at the buffer's
// first character, padding included.
std::string Format(double value, int width, int digits) {
  std::vector<char> buffer(static_cast<size_t>(std::abs(width)) + 1, '#');
  char* result = FormatNumber(buffer.data(), value, width, digits);
  EXPECT_EQ(buffer.data(), result);
  return result;
}

}  // namespace

TEST(FormatNumber, FitsTheFieldTable) {
  struct Case {
    double value;
    int width, digits;
    const char* text;
    int spaces;
  };
  // Negative digits keep trailing zeros: 1.5 with -6 gives the six digits of "1.50000" in width 7,
  // but drops one zero to fit width 6.
  const Case cases[] = {
      {1234567, 10, 6, "1234570", 3},
      {12345678.9, 10, 6, "12345700", 2},
      {123456789, 10, 6, "1.23457e+8", 0},
      {1e9, 10, 6, "1.e+9", 5},
      {0.5, 10, 6, "0.5", 7},
      {1.2345e-5, 12, 6, "1.2345e-5", 3},
      {-0.00012345, 12, 6, "-0.00012345", 1},
      {123.456, 10, -6, "123.456", 3},
      {1.5, 7, -6, "1.50000", 0},
      {1.5, 6, -6, "1.5000", 0},
      {123, 10, -3, "123.", 6},
      {100, 4, -3, "100.", 0},
      {100, 3, -3, "100", 0},
      {3.14159, 3, 6, "3.1", 0},
      {3.14159, 2, 6, "3", 1},
      {6.02214076e23, 6, 6, "6.e+23", 0},
      {0, 10, 6, "0", 9},
      {0, 10, -6, "0.00000", 3},
      {42, -10, 0, "42", 0},
      // Beyond the table: rounding that moves the point, long exponents, negative widths.
      {9.9999999, 10, 6, "10", 8},
      {-1.5e-150, -12, 6, "-1.5e-150", 0},
      {1e-5, -12, 0, "0.00001", 0},
      {1e-6, -12, 0, "1.e-6", 0},
      {0.0001, -12, 0, "0.0001", 0},
      {-2.5, 8, 0, "-2.5", 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " width " << c.width << " digits " << c.digits);
    const std::string text = Format(c.value, c.width, c.digits);
    // For positive widths the spaces and text add up to the field: five spaces plus "1.e+9" make
    // 10.
    EXPECT_EQ(std::string(c.spaces, ' ') + c.text, text);
    EXPECT_LE(text.size(), static_cast<size_t>(std::abs(c.width)));
  }
}

TEST(FormatNumber, NothingFitsGivesAsterisks) {
  EXPECT_EQ("", Format(12.5, 0, 6));
  EXPECT_EQ("***", Format(-123456, 3, 6));
  EXPECT_EQ("**", Format(-1e100, -2, 6));
}

TEST(FormatNumber, NeverOverflowsAnyWidth) {
  const double values[] = {0, 1, -1, 0.1, -123.456789, 9.87654321e17, -1e-300, 5e-324, 1.7e308};
  for (double value : values)
    for (int width = -14; width <= 14; ++width) {
      for (int digits = -8; digits <= 8; ++digits) {
        const std::string text = Format(value, width, digits);
        ASSERT_LE(text.size(), static_cast<size_t>(std::abs(width)))
            << value << " " << width << " " << digits;
        if (width > 0) {
          ASSERT_EQ(static_cast<size_t>(width), text.size());
        }
      }
    }
}

TEST(FormatNumber, NonFiniteValuesGetAWord) {
  EXPECT_EQ("  inf", Format(1.0 / 0.0, 5, 6));
  EXPECT_EQ("-inf", Format(-1.0 / 0.0, -8, 6));
  // "nan" needs three characters, so width 2 falls back to asterisks.
  EXPECT_EQ("**", Format(std::nan(""), 2, 6));
}

TEST(NiceNumber, StepsOfOneTwoFive) {
  const std::pair<double, double> cases[] = {{1.4, 1},    {1.5, 2},        {3.2, 5},   {7.1, 10},
                                             {0.0015, 0.002}, {-300, -200}, {0, 0}, {-7.2, -10}};
  for (auto [x, expected] : cases) EXPECT_DOUBLE_EQ(expected, NiceNumber(x)) << x;
}

TEST(RoundToLeadingDigit, OneSignificantDigit) {
  // 9.6 rounds up into the next decade, giving 10.
  const std::pair<double, double> cases[] = {{0.00347, 0.003}, {9.6, 10}, {-347, -300}, {0, 0}};
  for (auto [x, expected] : cases) EXPECT_DOUBLE_EQ(expected, RoundToLeadingDigit(x)) << x;
}

TEST(SnapGrid, SnapsAndStaysInsideTheRectangle) {
  const SnapGrid grid{0, 0, 1, 1};
  const RectF rect{0, 0, 10, 10};
  // 10.6 rounds to 11, beyond the right edge, so it steps back to 10.
  const PointF f = grid.Snap(PointF{10.6f, 3.2f}, rect);
  EXPECT_EQ(10.0f, f.x);
  EXPECT_EQ(3.0f, f.y);

  PointD d{-0.7, 4.5};
  const PointD snapped = grid.Snap(d, rect);
  EXPECT_EQ(0.0, snapped.x);  // -1 lies outside and moves one step back in
  EXPECT_EQ(5.0, snapped.y);  // halves round upward
  EXPECT_EQ(snapped.x, d.x);  // written back into the point
  EXPECT_EQ(snapped.y, d.y);

  // The first pair is the origin and the second the step: (1.3 - 0.25) / 0.5 = 2.1 rounds to 2,
  // giving 0.25 + 2 * 0.5 = 1.25.
  const SnapGrid shifted{0.25, -0.5, 0.5, 2};
  PointD e{1.3, 0.9};
  shifted.Snap(e, rect);
  EXPECT_DOUBLE_EQ(1.25, e.x);
  EXPECT_DOUBLE_EQ(1.5, e.y);
}
