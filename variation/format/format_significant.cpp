/*
 * Turns a double into text for a field of limited width. FormatSignificant rounds through
 * Significant, tries fixed notation, then the exponent form, and when neither fits drops one digit
 * and rounds the original value again; Store writes the accepted text, and Fill the stars once no
 * digit is left. The room a form takes is computed before its text is built, which keeps Store
 * inside the caller's buffer.
 */
#include "variation/format/format_significant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tvl {

namespace {

// The absolute value rounded to count significant digits: the digits and the position of the
// decimal point (digits before it; zero or negative below 1).
struct Digits {
  std::string text;
  int point = 0;
};

// The point comes from the exponent after rounding, so a carry is already counted: 9.996 to 3
// digits prints as 1.00e+01 and gives "100" with point 2. count must be at least 1.
Digits Significant(double magnitude, int count) {
  std::string scientific(static_cast<std::size_t>(count) + 32, '\0');
  const int length = std::snprintf(scientific.data(), scientific.size(), "%.*e", count - 1, magnitude);
  scientific.resize(static_cast<std::size_t>(length));
  Digits out;
  const std::size_t e = scientific.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (scientific[i] >= '0' && scientific[i] <= '9') out.text += scientific[i];
  out.point = std::atoi(scientific.c_str() + e + 1) + 1;
  return out;
}

int ExponentDigits(int x) {
  if (x > -10 && x < 10) return 1;
  return std::abs(x) > 99 ? 3 : 2;
}

char* Fill(char* buffer, int n) {
  std::memset(buffer, '*', static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return buffer;
}

// The text right-aligned with blanks to n characters when pad, else as it is.
char* Store(char* buffer, const std::string& text, int n, bool pad) {
  const std::size_t blanks = pad && static_cast<int>(text.size()) < n ? static_cast<std::size_t>(n) - text.size() : 0;
  std::memset(buffer, ' ', blanks);
  std::memcpy(buffer + blanks, text.data(), text.size());
  buffer[blanks + text.size()] = '\0';
  return buffer;
}

}  // namespace

char* FormatSignificant(char* buffer, double value, int width, int digits) {
  const int n = std::abs(width);
  const bool pad = width > 0;
  if (!std::isfinite(value)) return Fill(buffer, n);
  int c = digits == 0 ? 6 : std::abs(digits);
  bool keep = digits < 0;
  const bool negative = std::signbit(value) && value != 0;
  const int sign = negative ? 1 : 0;
  while (c > 0) {
    Digits r = Significant(std::fabs(value), c);
    int e = r.point;
    int d = static_cast<int>(r.text.find_last_not_of('0') + 1);  // npos + 1 is 0
    if (d == 0) {
      d = 1;
      e = 1;
    }
    // With c cut to the digits left, zeros before the point are refilled below: 1200 becomes "12",
    // then "1200".
    if (!keep) {
      r.text.resize(static_cast<std::size_t>(d));
      c = d;
    }
    // Characters without the sign: 0.00123 has c = 3 and e = -2, so 7; 1234.5 has c = 5 and e = 4,
    // so 6.
    const int fixed = e <= 0 ? c - e + 2 : std::max(e, c) + ((keep || c > e) ? 1 : 0);
    const int spare = n - sign - fixed;
    if (spare >= 0 && e >= -4 && e <= 8 && e - d >= -8 && e - d <= 7) {
      std::string text = negative ? "-" : "";
      if (e <= 0) {
        text += "0." + std::string(static_cast<std::size_t>(-e), '0') + r.text;
      } else {
        for (int i = 0; i < e; ++i) text += i < c ? r.text[static_cast<std::size_t>(i)] : '0';
        if (keep || c > e) text += '.';
        if (c > e) text += r.text.substr(static_cast<std::size_t>(e));
      }
      return Store(buffer, text, n, pad);
    }
    if (spare == -1 && keep && c <= e) {
      keep = false;  // the integer without its point fits
      continue;
    }
    const int x = e - 1;
    // The 3 are the point, the 'e' and the exponent's sign: 123456789 in width 8 fails with 6 and
    // 5 digits, then fits as 1.235e+8.
    if (n - sign - ExponentDigits(x) - c - 3 >= 0) {
      char exponent[16];
      std::snprintf(exponent, sizeof exponent, "%+02d", x);
      std::string text = negative ? "-" : "";
      text += r.text[0];
      text += '.';
      text += r.text.substr(1, static_cast<std::size_t>(c - 1));
      text += 'e';
      text += exponent;
      return Store(buffer, text, n, pad);
    }
    --c;
  }
  return Fill(buffer, n);
}

}  // namespace tvl
