// Conversions between variant types. Every rule uses the C locale (decimal point, no grouping)
// whatever the process locale is: text is parsed and formatted with <charconv> only.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/values/dispatch.h"
#include "platform/com/values/safe_array.h"
#include "platform/com/values/variant.h"

namespace kv::com {
namespace {

using u128 = unsigned __int128;

// OLE date range: 0100-01-01 to 9999-12-31 23:59:59.
constexpr double kMinDate = -657434.0;
constexpr double kMaxDate = 2958465.99999;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// A number as read from text or taken from a variant.
struct Number {
  enum class Kind { Signed, Unsigned, Real, Scaled } kind = Kind::Signed;
  std::int64_t s = 0;
  std::uint64_t u = 0;
  double r = 0;
  int realDigits = 15;  // significant digits a Real carries (7 for a single)
  // Scaled: (-1)^negative × mantissa × 10^exponent (currency, decimal, decimal text).
  bool negative = false;
  u128 mantissa = 0;
  int exponent = 0;
  // The cleaned text of a parsed number, for exact conversion to double.
  std::string text;
};

constexpr u128 Pow10(int n) {
  u128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

// mantissa / 10^digits rounded half to even; digits may exceed the 128-bit range.
u128 DivPow10HalfEven(u128 mantissa, int digits) {
  if (digits <= 0) return mantissa;
  if (digits > 38) return 0;
  const u128 d = Pow10(digits);
  const u128 q = mantissa / d;
  const u128 rem = mantissa % d;
  const u128 half = d / 2;
  if (rem > half || (rem == half && (q & 1))) return q + 1;
  return q;
}

// Scales (mantissa, exponent) to an integer count of 10^-targetScale units; nullopt when the
// magnitude exceeds limit.
std::optional<u128> ScaleTo(u128 mantissa, int exponent, int targetScale, u128 limit) {
  const int shift = exponent + targetScale;
  if (mantissa == 0) return u128{0};
  if (shift >= 0) {
    u128 v = mantissa;
    for (int i = 0; i < shift; ++i) {
      if (v > limit / 10) return std::nullopt;
      v *= 10;
    }
    if (v > limit) return std::nullopt;
    return v;
  }
  const u128 v = DivPow10HalfEven(mantissa, -shift);
  if (v > limit) return std::nullopt;
  return v;
}

// Decimal text in the C locale: blanks, sign, digits with an optional point, optional exponent.
std::optional<Number> ParseNumberText(std::string_view raw) {
  std::string_view t = Trim(raw);
  Number n;
  n.kind = Number::Kind::Scaled;
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    n.negative = t[i] == '-';
    ++i;
  }
  const std::size_t bodyStart = i;
  int digits = 0;
  int kept = 0;
  bool point = false;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    ++digits;
    if (kept < 38) {
      if (n.mantissa != 0 || c != '0') ++kept;
      n.mantissa = n.mantissa * 10 + static_cast<unsigned>(c - '0');
      if (point) --n.exponent;
    } else if (!point) {
      ++n.exponent;  // digits beyond the precision kept only scale the value
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool expNegative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
      expNegative = t[i] == '-';
      ++i;
    }
    const std::size_t expStart = i;
    long e = 0;
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
      if (e < 100000) e = e * 10 + (t[i] - '0');
    if (i == expStart) return std::nullopt;
    n.exponent += static_cast<int>(expNegative ? -e : e);
  }
  if (i != t.size()) return std::nullopt;
  n.text = std::string(t.substr(bodyStart));
  if (n.negative) n.text.insert(n.text.begin(), '-');
  return n;
}

std::optional<double> ToDouble(const Number& n, bool* overflow) {
  *overflow = false;
  switch (n.kind) {
    case Number::Kind::Signed: return static_cast<double>(n.s);
    case Number::Kind::Unsigned: return static_cast<double>(n.u);
    case Number::Kind::Real: return n.r;
    case Number::Kind::Scaled: {
      std::string text = n.text;
      if (text.empty()) {
        // Currency or decimal: build the exact text mantissa·10^exponent.
        const u128 m = n.mantissa;
        std::string digits;
        u128 v = m;
        do {
          digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
          v /= 10;
        } while (v != 0);
        text = (n.negative ? "-" : "") + digits + "e" + std::to_string(n.exponent);
      }
      double d = 0;
      const auto r = std::from_chars(text.data(), text.data() + text.size(), d);
      if (r.ec == std::errc::result_out_of_range) {
        // Underflow reads as zero; overflow is an error.
        if (n.exponent < 0) return n.negative ? -0.0 : 0.0;
        *overflow = true;
        return std::nullopt;
      }
      if (r.ec != std::errc()) return std::nullopt;
      return d;
    }
  }
  return std::nullopt;
}

// Half-to-even rounding of a finite double.
double RoundHalfEven(double r) {
  const double f = std::floor(r);
  const double diff = r - f;
  if (diff > 0.5) return f + 1;
  if (diff < 0.5) return f;
  return std::fmod(f, 2.0) == 0 ? f : f + 1;
}

// The number as an integer in [lo, hi] (signed range via int64, unsigned via uint64 hi).
HRESULT ToInteger(const Number& n, std::int64_t lo, std::uint64_t hi, std::int64_t* outSigned,
                  std::uint64_t* outUnsigned) {
  // Work with sign and magnitude in 128 bits.
  bool negative = false;
  u128 magnitude = 0;
  switch (n.kind) {
    case Number::Kind::Signed:
      negative = n.s < 0;
      magnitude = negative ? u128(-(n.s + 1)) + 1 : u128(n.s);
      break;
    case Number::Kind::Unsigned:
      magnitude = n.u;
      break;
    case Number::Kind::Real: {
      if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
      const double rounded = RoundHalfEven(n.r);
      if (std::fabs(rounded) >= 18446744073709551616.0) return DISP_E_OVERFLOW;
      negative = rounded < 0;
      magnitude = static_cast<std::uint64_t>(std::fabs(rounded));
      break;
    }
    case Number::Kind::Scaled: {
      const auto v = ScaleTo(n.mantissa, n.exponent, 0, u128(UINT64_MAX));
      if (!v) return DISP_E_OVERFLOW;
      negative = n.negative && *v != 0;
      magnitude = *v;
      break;
    }
  }
  if (negative) {
    const u128 limit = lo < 0 ? u128(-(lo + 1)) + 1 : 0;
    if (magnitude > limit) return DISP_E_OVERFLOW;
    *outSigned = magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
    *outUnsigned = 0;
  } else {
    if (magnitude > hi) return DISP_E_OVERFLOW;
    *outSigned = static_cast<std::int64_t>(static_cast<std::uint64_t>(magnitude));
    *outUnsigned = static_cast<std::uint64_t>(magnitude);
  }
  return S_OK;
}

// Sign and magnitude scaled to 10^-scale units, within limit.
HRESULT ToScaled(const Number& n, int scale, u128 limit, bool* negative, u128* magnitude) {
  switch (n.kind) {
    case Number::Kind::Signed:
    case Number::Kind::Unsigned: {
      const bool neg = n.kind == Number::Kind::Signed && n.s < 0;
      const u128 m = n.kind == Number::Kind::Unsigned ? u128(n.u)
                     : neg                            ? u128(-(n.s + 1)) + 1
                                                      : u128(n.s);
      const auto v = ScaleTo(m, 0, scale, limit);
      if (!v) return DISP_E_OVERFLOW;
      *negative = neg;
      *magnitude = *v;
      return S_OK;
    }
    case Number::Kind::Real: {
      if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
      // Through the 15-digit (single: 7-digit) text of the value, so 0.1 becomes exactly 0.1.
      char buf[64];
      const auto r = std::to_chars(buf, buf + sizeof buf, n.r, std::chars_format::scientific, n.realDigits - 1);
      const auto parsed = ParseNumberText(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
      if (!parsed) return DISP_E_TYPEMISMATCH;
      return ToScaled(*parsed, scale, limit, negative, magnitude);
    }
    case Number::Kind::Scaled: {
      const auto v = ScaleTo(n.mantissa, n.exponent, scale, limit);
      if (!v) return DISP_E_OVERFLOW;
      *negative = n.negative && *v != 0;
      *magnitude = *v;
      return S_OK;
    }
  }
  return DISP_E_TYPEMISMATCH;
}

std::string FormatReal(double v, int precision) {
  if (std::isnan(v)) return "NAN";
  if (std::isinf(v)) return v < 0 ? "-INF" : "INF";
  if (v == 0) return "0";  // negative zero too
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
  std::string out(buf, r.ptr);
  for (char& c : out)
    if (c == 'e') c = 'E';
  return out;
}

std::string FormatScaled(bool negative, u128 magnitude, int scale) {
  std::string digits;
  u128 v = magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  if (scale > 0) {
    if (static_cast<int>(digits.size()) <= scale)
      digits.insert(0, static_cast<std::size_t>(scale) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<std::size_t>(scale), 1, '.');
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  if (negative && magnitude != 0) digits.insert(digits.begin(), '-');
  return digits;
}

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<std::int64_t>(yoe) + era * 400 + (*m <= 2);
}

const std::int64_t kDateEpoch = DaysFromCivil(1899, 12, 30);

bool ValidDate(double d) { return std::isfinite(d) && d >= kMinDate && d <= kMaxDate; }

std::string FormatDate(double value) {
  double day = std::trunc(value);
  double seconds = std::round(std::fabs(value - day) * 86400.0);
  if (seconds >= 86400) {
    seconds = 0;
    ++day;  // the next calendar day, before 1899-12-30 too (the time counts forward there)
  }
  std::int64_t y;
  unsigned m, d;
  CivilFromDays(static_cast<std::int64_t>(day) + kDateEpoch, &y, &m, &d);
  char buf[64];
  auto put = [](char* p, long v, int width) {
    for (int i = width - 1; i >= 0; --i) {
      p[i] = static_cast<char>('0' + v % 10);
      v /= 10;
    }
  };
  put(buf, static_cast<long>(y), 4);
  buf[4] = '-';
  put(buf + 5, m, 2);
  buf[7] = '-';
  put(buf + 8, d, 2);
  std::string out(buf, 10);
  if (seconds > 0) {
    const long s = static_cast<long>(seconds);
    char t[9];
    put(t, s / 3600, 2);
    t[2] = ':';
    put(t + 3, (s / 60) % 60, 2);
    t[5] = ':';
    put(t + 6, s % 60, 2);
    out += ' ';
    out.append(t, 8);
  }
  return out;
}

// "YYYY-MM-DD" with an optional " HH:MM[:SS]".
std::optional<double> ParseDate(std::string_view raw) {
  const std::string_view t = Trim(raw);
  auto number = [&](std::size_t pos, std::size_t width, unsigned* out) {
    if (pos + width > t.size()) return false;
    unsigned v = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + static_cast<unsigned>(t[i] - '0');
    }
    *out = v;
    return true;
  };
  unsigned y, m, d, hh = 0, mm = 0, ss = 0;
  if (!number(0, 4, &y) || t.size() < 10 || t[4] != '-' || !number(5, 2, &m) || t[7] != '-' ||
      !number(8, 2, &d))
    return std::nullopt;
  if (y < 100 || m < 1 || m > 12 || d < 1) return std::nullopt;
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > kDays[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  std::size_t pos = 10;
  if (pos < t.size()) {
    if (t[pos] != ' ' && t[pos] != 'T') return std::nullopt;
    if (!number(pos + 1, 2, &hh) || pos + 3 >= t.size() || t[pos + 3] != ':' ||
        !number(pos + 4, 2, &mm))
      return std::nullopt;
    pos += 6;
    if (pos < t.size()) {
      if (t[pos] != ':' || !number(pos + 1, 2, &ss)) return std::nullopt;
      pos += 3;
    }
    if (pos != t.size() || hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  }
  const double days = static_cast<double>(DaysFromCivil(y, m, d) - kDateEpoch);
  const double time = (hh * 3600.0 + mm * 60.0 + ss) / 86400.0;
  return days < 0 ? days - time : days + time;
}

// Reads a variant as a number; DISP_E_TYPEMISMATCH for non-numeric values.
HRESULT GetNumber(const Variant& v, Number* n) {
  switch (v.Type()) {
    case VT_EMPTY: n->kind = Number::Kind::Signed; n->s = 0; return S_OK;
    case VT_I1: n->s = v.I1(); return S_OK;
    case VT_I2: n->s = v.I2(); return S_OK;
    case VT_I4: n->s = v.I4(); return S_OK;
    case VT_I8: n->s = v.I8(); return S_OK;
    case VT_INT: n->s = v.Int(); return S_OK;
    case VT_BOOL: n->s = v.Bool() != 0 ? -1 : 0; return S_OK;
    case VT_UI1: n->kind = Number::Kind::Unsigned; n->u = v.UI1(); return S_OK;
    case VT_UI2: n->kind = Number::Kind::Unsigned; n->u = v.UI2(); return S_OK;
    case VT_UI4: n->kind = Number::Kind::Unsigned; n->u = v.UI4(); return S_OK;
    case VT_UI8: n->kind = Number::Kind::Unsigned; n->u = v.UI8(); return S_OK;
    case VT_UINT: n->kind = Number::Kind::Unsigned; n->u = v.UInt(); return S_OK;
    case VT_R4: n->kind = Number::Kind::Real; n->r = v.R4(); n->realDigits = 7; return S_OK;
    case VT_R8: n->kind = Number::Kind::Real; n->r = v.R8(); return S_OK;
    case VT_DATE: n->kind = Number::Kind::Real; n->r = v.Date(); return S_OK;
    case VT_CY: {
      const std::int64_t c = v.Cy().value;
      n->kind = Number::Kind::Scaled;
      n->negative = c < 0;
      n->mantissa = c < 0 ? u128(-(c + 1)) + 1 : u128(c);
      n->exponent = -4;
      return S_OK;
    }
    case VT_DECIMAL: {
      const Decimal& d = v.Dec();
      if (d.scale > 28) return DISP_E_TYPEMISMATCH;
      n->kind = Number::Kind::Scaled;
      n->negative = d.negative;
      n->mantissa = (u128(d.hi) << 64) | d.lo;
      n->exponent = -d.scale;
      return S_OK;
    }
    case VT_BSTR: {
      auto parsed = ParseNumberText(v.String().ToUtf8());
      if (!parsed) return DISP_E_TYPEMISMATCH;
      *n = std::move(*parsed);
      return S_OK;
    }
    default:
      return DISP_E_TYPEMISMATCH;
  }
}

bool IsPlainTarget(VarType t) {
  return t <= VT_DECIMAL ? t != VT_VARIANT : (t >= VT_I1 && t <= VT_UINT);
}

HRESULT ConvertToText(const Variant& from, Variant* out) {
  switch (from.Type()) {
    case VT_EMPTY: *out = Variant::FromString(BString::FromUtf8("")); return S_OK;
    case VT_BSTR: *out = from; return S_OK;
    case VT_BOOL: *out = Variant::FromUtf8(from.Bool() != 0 ? "-1" : "0"); return S_OK;
    case VT_R4: *out = Variant::FromUtf8(FormatReal(from.R4(), 7)); return S_OK;
    case VT_R8: *out = Variant::FromUtf8(FormatReal(from.R8(), 15)); return S_OK;
    case VT_DATE:
      if (!ValidDate(from.Date())) return DISP_E_OVERFLOW;
      *out = Variant::FromUtf8(FormatDate(from.Date()));
      return S_OK;
    default: break;
  }
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  switch (n.kind) {
    case Number::Kind::Signed: *out = Variant::FromUtf8(std::to_string(n.s)); return S_OK;
    case Number::Kind::Unsigned: *out = Variant::FromUtf8(std::to_string(n.u)); return S_OK;
    case Number::Kind::Scaled:
      *out = Variant::FromUtf8(FormatScaled(n.negative, n.mantissa, -n.exponent));
      return S_OK;
    case Number::Kind::Real: break;
  }
  return DISP_E_TYPEMISMATCH;
}

HRESULT ConvertToBool(const Variant& from, Variant* out) {
  if (from.Type() == VT_BSTR) {
    std::string text(Trim(from.String().ToUtf8()));
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (text == "true" || text == "false") {
      *out = Variant::FromBool(text == "true");
      return S_OK;
    }
  }
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  bool value = false;
  switch (n.kind) {
    case Number::Kind::Signed: value = n.s != 0; break;
    case Number::Kind::Unsigned: value = n.u != 0; break;
    case Number::Kind::Real: value = n.r != 0; break;
    case Number::Kind::Scaled: value = n.mantissa != 0; break;
  }
  *out = Variant::FromBool(value);
  return S_OK;
}

HRESULT ConvertToReal(const Variant& from, VarType to, Variant* out) {
  if (to == VT_DATE && from.Type() == VT_BSTR) {
    if (auto date = ParseDate(from.String().ToUtf8())) {
      *out = Variant::FromDate(*date);
      return S_OK;
    }
  }
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  bool overflow = false;
  const auto d = ToDouble(n, &overflow);
  if (!d) return overflow ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
  switch (to) {
    case VT_R8:
      *out = Variant::FromR8(*d);
      return S_OK;
    case VT_R4:
      if (std::isfinite(*d) && std::fabs(*d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      *out = Variant::FromR4(static_cast<float>(*d));
      return S_OK;
    case VT_DATE:
      if (!ValidDate(*d)) return DISP_E_OVERFLOW;
      *out = Variant::FromDate(*d);
      return S_OK;
    default:
      return DISP_E_BADVARTYPE;
  }
}

HRESULT ConvertToInteger(const Variant& from, VarType to, Variant* out) {
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  std::int64_t lo = 0;
  std::uint64_t hi = 0;
  switch (to) {
    case VT_I1: lo = INT8_MIN; hi = INT8_MAX; break;
    case VT_I2: lo = INT16_MIN; hi = INT16_MAX; break;
    case VT_I4: case VT_INT: lo = INT32_MIN; hi = INT32_MAX; break;
    case VT_I8: lo = INT64_MIN; hi = INT64_MAX; break;
    case VT_UI1: hi = UINT8_MAX; break;
    case VT_UI2: hi = UINT16_MAX; break;
    case VT_UI4: case VT_UINT: hi = UINT32_MAX; break;
    case VT_UI8: hi = UINT64_MAX; break;
    default: return DISP_E_BADVARTYPE;
  }
  std::int64_t s = 0;
  std::uint64_t u = 0;
  if (HRESULT hr = ToInteger(n, lo, hi, &s, &u); Failed(hr)) return hr;
  switch (to) {
    case VT_I1: *out = Variant::FromI1(static_cast<std::int8_t>(s)); break;
    case VT_I2: *out = Variant::FromI2(static_cast<std::int16_t>(s)); break;
    case VT_I4: *out = Variant::FromI4(static_cast<std::int32_t>(s)); break;
    case VT_INT: *out = Variant::FromInt(static_cast<std::int32_t>(s)); break;
    case VT_I8: *out = Variant::FromI8(s); break;
    case VT_UI1: *out = Variant::FromUI1(static_cast<std::uint8_t>(u)); break;
    case VT_UI2: *out = Variant::FromUI2(static_cast<std::uint16_t>(u)); break;
    case VT_UI4: *out = Variant::FromUI4(static_cast<std::uint32_t>(u)); break;
    case VT_UINT: *out = Variant::FromUInt(static_cast<std::uint32_t>(u)); break;
    default: *out = Variant::FromUI8(u); break;
  }
  return S_OK;
}

HRESULT ConvertToCurrency(const Variant& from, Variant* out) {
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  bool negative = false;
  u128 magnitude = 0;
  if (HRESULT hr = ToScaled(n, 4, u128(INT64_MAX) + 1, &negative, &magnitude); Failed(hr)) return hr;
  if (!negative && magnitude > u128(INT64_MAX)) return DISP_E_OVERFLOW;
  const std::int64_t value = negative ? -static_cast<std::int64_t>(magnitude - 1) - 1
                                      : static_cast<std::int64_t>(magnitude);
  *out = Variant::FromCurrency(Currency{magnitude == 0 ? 0 : value});
  return S_OK;
}

HRESULT ConvertToDecimal(const Variant& from, Variant* out) {
  Number n;
  if (HRESULT hr = GetNumber(from, &n); Failed(hr)) return hr;
  const u128 limit = (u128(1) << 96) - 1;
  int scale = 0;
  if (n.kind == Number::Kind::Scaled) {
    // Keep the number's own scale where it fits, at most 28 digits after the point.
    scale = n.exponent < 0 ? std::min(-n.exponent, 28) : 0;
    while (scale > 0 && !ScaleTo(n.mantissa, n.exponent, scale, limit)) --scale;
  } else if (n.kind == Number::Kind::Real) {
    Number text;
    if (!std::isfinite(n.r)) return DISP_E_OVERFLOW;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, n.r, std::chars_format::scientific, n.realDigits - 1);
    auto parsed = ParseNumberText(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
    if (!parsed) return DISP_E_TYPEMISMATCH;
    // Drop the trailing zeros of the significant digits so 0.1 gets scale 1.
    while (parsed->mantissa != 0 && parsed->mantissa % 10 == 0) {
      parsed->mantissa /= 10;
      ++parsed->exponent;
    }
    parsed->text.clear();
    n = *parsed;
    scale = n.exponent < 0 ? std::min(-n.exponent, 28) : 0;
    while (scale > 0 && !ScaleTo(n.mantissa, n.exponent, scale, limit)) --scale;
  }
  bool negative = false;
  u128 magnitude = 0;
  if (HRESULT hr = ToScaled(n, scale, limit, &negative, &magnitude); Failed(hr)) return hr;
  Decimal d;
  d.scale = static_cast<std::uint8_t>(scale);
  d.negative = negative;
  d.hi = static_cast<std::uint32_t>(magnitude >> 64);
  d.lo = static_cast<std::uint64_t>(magnitude);
  *out = Variant::FromDecimal(d);
  return S_OK;
}

HRESULT ConvertObject(const Variant& from, VarType to, Variant* out) {
  IUnknown* source = from.Type() == VT_DISPATCH ? static_cast<IUnknown*>(from.Dispatch()) : from.Unknown();
  if (!source) {
    *out = to == VT_DISPATCH ? Variant::FromDispatch(nullptr) : Variant::FromUnknown(nullptr);
    return S_OK;
  }
  void* raw = nullptr;
  const IID& iid = to == VT_DISPATCH ? IDispatch::iid : IUnknown::iid;
  if (HRESULT hr = source->QueryInterface(iid, &raw); Failed(hr)) return hr;
  if (to == VT_DISPATCH) {
    auto* p = static_cast<IDispatch*>(raw);
    *out = Variant::FromDispatch(p);
    p->Release();
  } else {
    auto* p = static_cast<IUnknown*>(raw);
    *out = Variant::FromUnknown(p);
    p->Release();
  }
  return S_OK;
}

HRESULT Convert(const Variant& from, VarType to, Variant* out) {
  if (to & VT_BYREF) return DISP_E_BADVARTYPE;
  if (to & VT_ARRAY) {
    if (!IsPlainTarget(to & ~VT_ARRAY) && (to & ~VT_ARRAY) != VT_VARIANT) return DISP_E_BADVARTYPE;
    if (from.Type() != to) return DISP_E_TYPEMISMATCH;
    *out = from;
    return S_OK;
  }
  if (!IsPlainTarget(to)) return DISP_E_BADVARTYPE;
  if (to == VT_EMPTY) {
    *out = Variant();
    return S_OK;
  }
  if (from.Type() == to) {
    *out = from;
    return S_OK;
  }
  if (from.IsArray()) return DISP_E_TYPEMISMATCH;
  const VarType source = from.Type();
  if (source == VT_DISPATCH || source == VT_UNKNOWN) {
    if (to == VT_DISPATCH || to == VT_UNKNOWN) return ConvertObject(from, to, out);
    return DISP_E_TYPEMISMATCH;
  }
  if (source == VT_NULL || source == VT_ERROR) return DISP_E_TYPEMISMATCH;
  switch (to) {
    case VT_NULL: case VT_ERROR: case VT_DISPATCH: case VT_UNKNOWN: return DISP_E_TYPEMISMATCH;
    case VT_BSTR: return ConvertToText(from, out);
    case VT_BOOL: return ConvertToBool(from, out);
    case VT_R4: case VT_R8: case VT_DATE: return ConvertToReal(from, to, out);
    case VT_CY: return ConvertToCurrency(from, out);
    case VT_DECIMAL: return ConvertToDecimal(from, out);
    default: return ConvertToInteger(from, to, out);
  }
}

}  // namespace

HRESULT ChangeType(const Variant& from, VarType to, Variant* out, LocaleId) {
  if (!out) return E_POINTER;
  const Variant value = from.Dereferenced();
  Variant result;
  const HRESULT hr = Convert(value, to, &result);
  if (Succeeded(hr)) *out = std::move(result);
  return hr;
}

}  // namespace kv::com
