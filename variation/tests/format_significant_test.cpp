// The number formatter: widths, the three digit modes, the fixed and exponent forms, the point
// dropped when it alone does not fit, fewer digits when the exponent form does not fit, and
// the '*' fill.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "variation/format/format_significant.h"

namespace tvl_test {
namespace {

std::string Format(double value, int width, int digits) {
  std::vector<char> buffer(static_cast<std::size_t>(std::abs(width)) + 1, '#');
  return tvl::FormatSignificant(buffer.data(), value, width, digits);
}

struct Case {
  double value;
  int width, digits;
  const char* text;
};

TEST(FormatSignificant, FiveDigitsInFourteenCharacters) {
  const Case cases[] = {
      {0, -14, 5, "0"},
      {0.5, -14, 5, "0.5"},
      {1234.5678, -14, 5, "1234.6"},
      {99999.95, -14, 5, "100000"},
      {12345678, -14, 5, "12346000"},
      {123456789, -14, 5, "1.2346e+8"},
      {0.001234567, -14, 5, "0.0012346"},
      {0.00001, -14, 5, "0.00001"},
      {1.23456e-5, -14, 5, "1.2346e-5"},
      {0.0000015, -14, 5, "1.5e-6"},
      {5e10, -14, 5, "5.e+10"},
      {1e100, -14, 5, "1.e+100"},
      {-2.5e-12, -14, 5, "-2.5e-12"},
      {-123456, -14, 5, "-123460"},
      {-0.0, -14, 5, "0"},
      {1e-100, -14, 5, "1.e-100"},
      {-1.5e-300, -14, 5, "-1.5e-300"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Format(c.value, c.width, c.digits), c.text) << c.value;
    // Right-aligned to exactly the width.
    const std::string text = c.text;
    EXPECT_EQ(Format(c.value, -c.width, c.digits), std::string(14 - text.size(), ' ') + text) << c.value;
  }
}

TEST(FormatSignificant, DigitModesAndNarrowFields) {
  const Case cases[] = {
      // 0: six digits, trailing zeros dropped; n: n digits; -n: exactly n, the point kept.
      {3.14159265, -14, 0, "3.14159"},
      {2, -14, 0, "2"},
      {3.14159265, -14, 3, "3.14"},
      {2.5, -14, -4, "2.500"},
      {100, -14, -3, "100."},
      {0, -14, -3, "0.00"},
      {0.5, -14, -3, "0.500"},
      {-7, -14, -2, "-7.0"},
      // The point alone does not fit: dropped.
      {100, -3, -3, "100"},
      {100, 3, -3, "100"},
      {-100, -4, -3, "-100"},
      // Fixed form too wide: the exponent form; too wide too: fewer digits.
      {123456, -5, 5, "1.e+5"},
      {123456, -6, 5, "123460"},
      {123456789, -8, 5, "1.235e+8"},
      {0.0012346, -6, 5, "0.0012"},
      {-123456, -6, 5, "-1.e+5"},
      // Ranges of the fixed form: at most eight integer digits, at most four zeros after the
      // point, at most eight places between the point and the last digit.
      {99999999, -14, 8, "99999999"},
      {999999999, -14, 9, "9.99999999e+8"},
      {0.00012, -14, 5, "0.00012"},
      {0.000012, -14, 5, "0.000012"},
      {0.0000012, -14, 5, "1.2e-6"},
      {0.00012345, -14, 5, "0.00012345"},
      {0.000123456, -14, 6, "1.23456e-4"},
      {1e7, -14, 5, "10000000"},
      {1e8, -14, 5, "1.e+8"},
      // Nothing fits: the field filled with '*'.
      {123456, -4, 5, "****"},
      {-1e100, -6, 5, "******"},
      {1, 0, 5, ""},
      {std::numeric_limits<double>::quiet_NaN(), -5, 5, "*****"},
      {std::numeric_limits<double>::infinity(), 3, 5, "***"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Format(c.value, c.width, c.digits), c.text) << c.value << " width " << c.width << " digits " << c.digits;
}

TEST(FormatSignificant, NeverWiderThanTheField) {
  const double values[] = {0, 1, -1, 0.1, -0.123456789, 123456789012.0, -9.87654321e-99, 1e300, -1e-300, 5e-324};
  for (int width = 1; width <= 16; ++width)
    for (int digits : {-8, -3, 0, 2, 5, 9})
      for (double v : values) {
        EXPECT_LE(Format(v, -width, digits).size(), static_cast<std::size_t>(width)) << v << ' ' << width << ' ' << digits;
        EXPECT_EQ(Format(v, width, digits).size(), static_cast<std::size_t>(width)) << v << ' ' << width << ' ' << digits;
      }
}

}  // namespace
}  // namespace tvl_test
