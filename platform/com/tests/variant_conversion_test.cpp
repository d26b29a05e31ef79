/*
 * Checks ChangeType, the conversion between variant types, mostly from tables of input, target
 * type, expected code and expected value. CheckTextToNumber and CheckNumberToText are plain
 * functions because they run twice, once in the C locale and once under CommaLocale, and must give
 * the same results both times. Numeric results are compared as doubles through NumericValue, which
 * itself relies on ChangeType. A failed text conversion is also checked to leave its target
 * unchanged.
 */
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/com/values/hresult.h"
#include "platform/com/values/variant.h"

namespace kv::com {
namespace {

// Puts the process in a locale whose decimal separator is a comma for the test's lifetime;
// builds the German locale in a temporary folder when the system lacks it.
class CommaLocale {
public:
  // An installed locale is tried first. Otherwise one is built in a folder named after the process
  // id, which keeps test programs running side by side apart.
  CommaLocale() {
    active_ = Try();
    if (!active_) {
      dir_ = std::filesystem::temp_directory_path() / ("kv_com_locale_" + std::to_string(getpid()));
      const auto& dir = dir_;
      std::filesystem::create_directories(dir);
      const std::string command = "localedef -i de_DE -f UTF-8 '" + (dir / "de_DE.UTF-8").string() +
                                  "' >/dev/null 2>&1";
      if (std::system(command.c_str()) == 0) {
        // The C library looks for locales in LOCPATH, so it must be set before the second attempt.
        setenv("LOCPATH", dir.c_str(), 1);
        active_ = Try();
      }
    }
  }
  ~CommaLocale() {
    // The process goes back to the C locale, whatever was set before, so that later tests do not
    // depend on the order they run in.
    std::setlocale(LC_ALL, "C");
    std::locale::global(std::locale::classic());
    unsetenv("LOCPATH");
    std::error_code ignored;
    // The overload with an error code does not throw on file errors, which matters in a
    // destructor. dir_ is empty when no folder was made.
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }
  bool Active() const { return active_; }

private:
  // Sets the C locale and, where possible, the C++ global one too. A locale counts only if its
  // decimal separator really is a comma. If std::locale does not know the name, the C locale alone
  // is enough for success.
  static bool Try() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
      if (std::setlocale(LC_ALL, name) && std::string(std::localeconv()->decimal_point) == ",") {
        try {
          std::locale::global(std::locale(name));
        } catch (const std::runtime_error&) {
        }
        return true;
      }
    }
    // A name may have been accepted without giving a comma, so the C locale is put back before
    // reporting failure.
    std::setlocale(LC_ALL, "C");
    return false;
  }
  bool active_ = false;
  std::filesystem::path dir_;  // the locale built for this process, if any
};

struct TextCase {
  const char* text;
  VarType to;
  HRESULT hr;
  double value;  // expected numeric value when hr is S_OK
};

double NumericValue(const Variant& v) {
  Variant r;
  EXPECT_EQ(ChangeType(v, VT_R8, &r), S_OK);
  return r.R8();
}

// Limits come in pairs, the last value that fits and the first that does not, as with 2147483647
// and 2147483648 for VT_I4. Text that is no number at all gives a type mismatch, while a number
// out of range gives an overflow. The largest currency is INT64_MAX / 10000, that is
// 922337203685477.5807.
const TextCase kTextToNumber[] = {
    {"2", VT_I4, S_OK, 2},
    {"  -17  ", VT_I4, S_OK, -17},
    {"+5", VT_I2, S_OK, 5},
    {"2147483647", VT_I4, S_OK, 2147483647.0},
    {"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
    {"-2147483648", VT_I4, S_OK, -2147483648.0},
    {"-2147483649", VT_I4, DISP_E_OVERFLOW, 0},
    {"32768", VT_I2, DISP_E_OVERFLOW, 0},
    {"255", VT_UI1, S_OK, 255},
    {"256", VT_UI1, DISP_E_OVERFLOW, 0},
    {"-1", VT_UI4, DISP_E_OVERFLOW, 0},
    {"-0", VT_UI4, S_OK, 0},
    {"128", VT_I1, DISP_E_OVERFLOW, 0},
    {"9223372036854775807", VT_I8, S_OK, 9223372036854775807.0},
    {"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
    {"18446744073709551615", VT_UI8, S_OK, 18446744073709551615.0},
    {"18446744073709551616", VT_UI8, DISP_E_OVERFLOW, 0},
    {"2.5", VT_I4, S_OK, 2},  // half to even
    {"3.5", VT_I4, S_OK, 4},
    {"1e3", VT_I4, S_OK, 1000},
    {"id7", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"7id", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"   ", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"1 2", VT_I4, DISP_E_TYPEMISMATCH, 0},
    {"1,5", VT_R8, DISP_E_TYPEMISMATCH, 0},  // no grouping, no comma decimal
    {"1.5", VT_R8, S_OK, 1.5},
    {" -0.25 ", VT_R8, S_OK, -0.25},
    {"1e-3", VT_R8, S_OK, 0.001},
    {".5", VT_R8, S_OK, 0.5},
    {"6.02E23", VT_R8, S_OK, 6.02e23},
    {"x*2", VT_R8, DISP_E_TYPEMISMATCH, 0},
    {"inf", VT_R8, DISP_E_TYPEMISMATCH, 0},
    {"nan", VT_R8, DISP_E_TYPEMISMATCH, 0},
    {"0x10", VT_R8, DISP_E_TYPEMISMATCH, 0},
    {"1e400", VT_R8, DISP_E_OVERFLOW, 0},
    {"1e39", VT_R4, DISP_E_OVERFLOW, 0},
    {"0.1", VT_R4, S_OK, static_cast<double>(0.1f)},
    {"12.3456", VT_CY, S_OK, 12.3456},
    {"12.34565", VT_CY, S_OK, 12.3456},  // half to even at the fourth decimal
    {"922337203685477.5807", VT_CY, S_OK, 922337203685477.5807},
    {"922337203685478", VT_CY, DISP_E_OVERFLOW, 0},
};

void CheckTextToNumber() {
  for (const TextCase& c : kTextToNumber) {
    // The 12345 is a marker: a failed conversion has to leave both this value and its type in
    // place.
    Variant out = Variant::FromI4(12345);
    const HRESULT hr = ChangeType(Variant::FromUtf8(c.text), c.to, &out);
    EXPECT_EQ(hr, c.hr) << '"' << c.text << "\" to " << c.to;
    if (hr == S_OK) {
      EXPECT_EQ(out.Type(), c.to) << c.text;
      // The comparison allows a few units in the last place, since a value such as 12.3456 reaches
      // the double by different routes.
      EXPECT_DOUBLE_EQ(NumericValue(out), c.value) << c.text;
    } else {
      EXPECT_EQ(out.Type(), VT_I4) << "failed conversion must leave the target: " << c.text;
      EXPECT_EQ(out.I4(), 12345);
    }
  }
}

struct ToTextCase {
  Variant from;
  const char* text;
};

// Doubles are written with up to 15 significant digits and singles with 7, so 1/3 gives
// 0.333333333333333 or 0.3333333. Day 0 is 1899-12-30, and the fraction counts forward even on
// negative days: -1.25 is 1899-12-29 plus a quarter of a day, 06:00. Midnight is written without a
// time.
void CheckNumberToText() {
  const ToTextCase cases[] = {
      {Variant::FromI4(-42), "-42"},
      {Variant::FromUI8(18446744073709551615ull), "18446744073709551615"},
      {Variant::FromI8(INT64_MIN), "-9223372036854775808"},
      {Variant::FromR8(0.1), "0.1"},
      {Variant::FromR8(1e20), "1E+20"},
      {Variant::FromR8(1.5), "1.5"},
      {Variant::FromR8(-2.25e-5), "-2.25E-05"},
      {Variant::FromR8(1.0 / 3.0), "0.333333333333333"},
      {Variant::FromR8(123456789012345678.0), "1.23456789012346E+17"},
      {Variant::FromR8(100), "100"},
      {Variant::FromR8(-0.0), "0"},
      {Variant::FromR4(0.1f), "0.1"},
      {Variant::FromR4(1.0f / 3.0f), "0.3333333"},
      {Variant::FromBool(true), "-1"},
      {Variant::FromBool(false), "0"},
      {Variant::FromVariantBool(1), "-1"},
      {Variant::FromCurrency(Currency{15000}), "1.5"},
      {Variant::FromCurrency(Currency{-5}), "-0.0005"},
      {Variant::FromDecimal(Decimal{2, true, 0, 12345}), "-123.45"},
      {Variant::FromDate(0), "1899-12-30"},
      {Variant::FromDate(45306.75), "2024-01-15 18:00:00"},
      {Variant::FromDate(-1.25), "1899-12-29 06:00:00"},
      // Seconds that round up to midnight give the next calendar day, on both sides of day 0.
      {Variant::FromDate(-1.9999999999), "1899-12-30"},
      {Variant::FromDate(-0.9999999999), "1899-12-31"},
      {Variant::FromDate(1.9999999999), "1900-01-01"},
      {Variant(), ""},
  };
  for (const ToTextCase& c : cases) {
    Variant out;
    ASSERT_EQ(ChangeType(c.from, VT_BSTR, &out), S_OK) << c.text;
    EXPECT_EQ(out.String().ToUtf8(), c.text);
  }
}

TEST(VariantConversion, TextToNumbersInTheCLocale) { CheckTextToNumber(); }
TEST(VariantConversion, NumbersToTextInTheCLocale) { CheckNumberToText(); }

TEST(VariantConversion, LocaleWithDecimalCommaChangesNothing) {
  // Lives until the end of the test, so both tables run under the comma locale, and its destructor
  // restores the C locale even when an assertion returns early.
  CommaLocale locale;
  // The build generates de_DE.UTF-8 (and the helper can build one itself), so this must run.
  ASSERT_TRUE(locale.Active()) << "no locale with a decimal comma could be made";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  CheckTextToNumber();
  CheckNumberToText();
  Variant out;
  // A locale id passed by the caller does not change the reading either; the point stays the
  // decimal separator.
  EXPECT_EQ(ChangeType(Variant::FromUtf8("1.5"), VT_R8, &out, 1031), S_OK);
  EXPECT_EQ(out.R8(), 1.5);
}

// True is -1 as a number, which is why it overflows an unsigned byte instead of becoming 1. In the
// other direction any value but zero is true, even 0.25.
TEST(VariantConversion, BooleanRules) {
  struct Case {
    Variant from;
    VarType to;
    HRESULT hr;
    double value;
  };
  const Case cases[] = {
      {Variant::FromBool(true), VT_I4, S_OK, -1},
      {Variant::FromBool(false), VT_I2, S_OK, 0},
      {Variant::FromVariantBool(0x0100), VT_I4, S_OK, -1},  // any set bit is true
      {Variant::FromBool(true), VT_R8, S_OK, -1},
      {Variant::FromBool(true), VT_UI1, DISP_E_OVERFLOW, 0},
      {Variant::FromUtf8("TRUE"), VT_BOOL, S_OK, -1},
      {Variant::FromUtf8(" false "), VT_BOOL, S_OK, 0},
      {Variant::FromUtf8("True"), VT_BOOL, S_OK, -1},
      {Variant::FromUtf8("2"), VT_BOOL, S_OK, -1},
      {Variant::FromUtf8("0.0"), VT_BOOL, S_OK, 0},
      {Variant::FromUtf8("yes"), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
      {Variant::FromR8(0.25), VT_BOOL, S_OK, -1},
      {Variant::FromI4(0), VT_BOOL, S_OK, 0},
      {Variant(), VT_BOOL, S_OK, 0},
      {Variant::Null(), VT_BOOL, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    Variant out;
    const HRESULT hr = ChangeType(c.from, c.to, &out);
    EXPECT_EQ(hr, c.hr) << "from " << c.from.Type() << " to " << c.to;
    // After an expected failure there is no result to compare.
    if (hr != S_OK) continue;
    if (c.to == VT_BOOL) {
      // The table gives truth as -1 or 0, and the result must be exactly VARIANT_TRUE or
      // VARIANT_FALSE.
      EXPECT_EQ(out.Bool(), c.value != 0 ? VARIANT_TRUE : VARIANT_FALSE);
    } else {
      EXPECT_EQ(NumericValue(out), c.value);
    }
  }
}

// The range is checked after rounding: 32767.4 becomes 32767 and fits VT_I2, while 32767.5 rounds
// to 32768 and overflows. Likewise -0.4 rounds to 0 and fits an unsigned byte. NaN and infinity
// count as overflow.
TEST(VariantConversion, RealToIntegerRoundsHalfToEvenAndChecksRange) {
  const struct {
    double value;
    VarType to;
    HRESULT hr;
    double expected;
  } cases[] = {
      {0.5, VT_I4, S_OK, 0},       {1.5, VT_I4, S_OK, 2},         {2.5, VT_I4, S_OK, 2},
      {-0.5, VT_I4, S_OK, 0},      {-1.5, VT_I4, S_OK, -2},       {2.4999, VT_I4, S_OK, 2},
      {3.5, VT_I4, S_OK, 4},       {3e10, VT_I4, DISP_E_OVERFLOW, 0},
      {-2.6, VT_I2, S_OK, -3},     {32767.4, VT_I2, S_OK, 32767}, {32767.5, VT_I2, DISP_E_OVERFLOW, 0},
      {255.5, VT_UI1, DISP_E_OVERFLOW, 0},                        {-0.4, VT_UI1, S_OK, 0},
      {9.3e18, VT_I8, DISP_E_OVERFLOW, 0},                        {1e300, VT_I4, DISP_E_OVERFLOW, 0},
      {std::numeric_limits<double>::quiet_NaN(), VT_I4, DISP_E_OVERFLOW, 0},
      {std::numeric_limits<double>::infinity(), VT_I8, DISP_E_OVERFLOW, 0},
      {1.23456, VT_CY, S_OK, 1.2346},
  };
  for (const auto& c : cases) {
    Variant out;
    const HRESULT hr = ChangeType(Variant::FromR8(c.value), c.to, &out);
    EXPECT_EQ(hr, c.hr) << c.value;
    if (hr == S_OK) {
      EXPECT_DOUBLE_EQ(NumericValue(out), c.expected) << c.value;
    }
  }
  Variant big;
  // The largest single is about 3.4028e38, so 3.4e38 fits and 3.5e39 does not.
  EXPECT_EQ(ChangeType(Variant::FromR8(3.4e38), VT_R4, &big), S_OK);
  EXPECT_EQ(ChangeType(Variant::FromR8(3.5e39), VT_R4, &big), DISP_E_OVERFLOW);
}

TEST(VariantConversion, IntegerRangesBetweenTypes) {
  Variant out;
  EXPECT_EQ(ChangeType(Variant::FromI4(-1), VT_UI2, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(ChangeType(Variant::FromUI8(UINT64_MAX), VT_I8, &out), DISP_E_OVERFLOW);
  ASSERT_EQ(ChangeType(Variant::FromI8(INT64_MIN), VT_R8, &out), S_OK);
  EXPECT_EQ(out.R8(), -9223372036854775808.0);
  ASSERT_EQ(ChangeType(Variant::FromUI4(70000), VT_I4, &out), S_OK);
  EXPECT_EQ(out.I4(), 70000);
  // Currency counts ten-thousandths: 25000 is 2.5, and the integer 3 becomes 30000 below.
  // INT64_MAX therefore overflows when it is scaled by 10000.
  ASSERT_EQ(ChangeType(Variant::FromCurrency(Currency{25000}), VT_I4, &out), S_OK);
  EXPECT_EQ(out.I4(), 2);  // 2.5 rounds to even
  ASSERT_EQ(ChangeType(Variant::FromI4(3), VT_CY, &out), S_OK);
  EXPECT_EQ(out.Cy().value, 30000);
  EXPECT_EQ(ChangeType(Variant::FromI8(INT64_MAX), VT_CY, &out), DISP_E_OVERFLOW);
  ASSERT_EQ(ChangeType(Variant::FromR8(0.1), VT_DECIMAL, &out), S_OK);
  // The decimal is scale 1 with digits 1, exactly 0.1, and not the long expansion of the nearest
  // binary double.
  EXPECT_EQ(out.Dec(), (Decimal{1, false, 0, 1}));
  // A single carries 7 significant digits, as it does on its way to text.
  ASSERT_EQ(ChangeType(Variant::FromR4(0.1f), VT_DECIMAL, &out), S_OK);
  EXPECT_EQ(out.Dec(), (Decimal{1, false, 0, 1}));
  ASSERT_EQ(ChangeType(Variant::FromUtf8("-79228162514264337593543950335"), VT_DECIMAL, &out), S_OK);
  // This is 2^96 - 1, with every bit of the high and low part set; the next integer no longer
  // fits.
  EXPECT_EQ(out.Dec(), (Decimal{0, true, 0xFFFFFFFFu, UINT64_MAX}));
  EXPECT_EQ(ChangeType(Variant::FromUtf8("79228162514264337593543950336"), VT_DECIMAL, &out), DISP_E_OVERFLOW);
}

TEST(VariantConversion, DatesAndTexts) {
  Variant out;
  ASSERT_EQ(ChangeType(Variant::FromUtf8("2024-01-15 18:00"), VT_DATE, &out), S_OK);
  // 18:00 is three quarters of a day, hence .75. Seconds may be left out of the text.
  EXPECT_DOUBLE_EQ(out.Date(), 45306.75);
  ASSERT_EQ(ChangeType(Variant::FromUtf8("1899-12-29 06:00:00"), VT_DATE, &out), S_OK);
  EXPECT_DOUBLE_EQ(out.Date(), -1.25);
  // Text holding a plain number is taken as a day count.
  ASSERT_EQ(ChangeType(Variant::FromUtf8("45306.5"), VT_DATE, &out), S_OK);
  EXPECT_DOUBLE_EQ(out.Date(), 45306.5);
  // 2023 is not a leap year, so the day does not exist and the text is no date.
  EXPECT_EQ(ChangeType(Variant::FromUtf8("2023-02-29"), VT_DATE, &out), DISP_E_TYPEMISMATCH);
  // A number too large for the calendar is an overflow, both when it becomes a date and when a
  // date holding it is written as text.
  EXPECT_EQ(ChangeType(Variant::FromR8(1e9), VT_DATE, &out), DISP_E_OVERFLOW);
  EXPECT_EQ(ChangeType(Variant::FromDate(1e9), VT_BSTR, &out), DISP_E_OVERFLOW);
}

TEST(VariantConversion, TagsThatDoNotConvert) {
  Variant out;
  EXPECT_EQ(ChangeType(Variant::Null(), VT_I4, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ChangeType(Variant::Null(), VT_BSTR, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ChangeType(Variant::Missing(), VT_I4, &out), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(ChangeType(Variant::FromDispatch(nullptr), VT_I4, &out), DISP_E_TYPEMISMATCH);
  // An unsupported target type gives DISP_E_BADVARTYPE, unlike the sources above, which have a
  // valid target but no value to convert.
  EXPECT_EQ(ChangeType(Variant::FromI4(1), VT_VARIANT, &out), DISP_E_BADVARTYPE);
  EXPECT_EQ(ChangeType(Variant::FromI4(1), 15, &out), DISP_E_BADVARTYPE);
  EXPECT_EQ(ChangeType(Variant::FromI4(1), 36, &out), DISP_E_BADVARTYPE);
  EXPECT_EQ(ChangeType(Variant::FromI4(1), VT_BYREF | VT_I4, &out), DISP_E_BADVARTYPE);
  EXPECT_EQ(ChangeType(Variant::FromI4(1), VT_I4, nullptr), E_POINTER);
  // An empty variant converts to 0, whereas Null is refused above.
  ASSERT_EQ(ChangeType(Variant(), VT_I4, &out), S_OK);
  EXPECT_EQ(out.I4(), 0);
  ASSERT_EQ(ChangeType(Variant::FromI4(7), VT_EMPTY, &out), S_OK);
  EXPECT_TRUE(out.IsEmpty());
}

TEST(VariantConversion, InPlaceAndByReference) {
  Variant v = Variant::FromUtf8("42");
  // Source and target are the same variant, so the text must be fully read before the result
  // replaces it.
  ASSERT_EQ(ChangeType(v, VT_I4, &v), S_OK);
  EXPECT_EQ(v.I4(), 42);

  double target = 2.75;
  const Variant ref = Variant::ByRef(VT_R8, &target);
  Variant out;
  // The conversion reads the double behind the reference: 2.75 rounds to 3.
  ASSERT_EQ(ChangeType(ref, VT_I4, &out), S_OK);
  EXPECT_EQ(out.I4(), 3);
  // The target changes after ref was made, and the copy below must see 8, not 2.75. The variant
  // holds only the address, so target has to outlive it.
  target = 8;
  const Variant copy = ref;  // a copy reads through the reference
  EXPECT_EQ(copy.Type(), VT_R8);
  EXPECT_EQ(copy.R8(), 8);
}

}  // namespace
}  // namespace kv::com
