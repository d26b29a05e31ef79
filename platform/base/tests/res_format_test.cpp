/*
 * Exercises printf-style and positional formatting of resource strings, mostly against a small
 * table written here. The fixture makes that table the current module, so FormatResString finds a
 * text by number and fills in its arguments. Faults in arguments show up in two places, a question
 * mark in the text and a line in a ScopedTraceCapture, so the capture has to exist before the call
 * under test. The last tests use ParseFormat, FormatSignature and ArgsMatchSignature directly,
 * which check a text and its arguments without formatting anything.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <iterator>

#include "platform/base/res/format.h"
#include "platform/base/res/format_spec.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"

using namespace std::string_view_literals;
using kv::base::FormatResString;
using kv::base::ModuleScope;
using kv::base::ResourceModule;
using kv::base::ResString;
using kv::base::ScopedTraceCapture;

namespace {

// Format texts as a table would hold them; ids are the test's own.
constexpr ResString kFormats[] = {
    {1, "%d"sv, ""sv},
    {2, "[%5d|%-5d|%05d|%+d|% d]"sv, ""sv},
    {3, "%u %x %X %o %#x"sv, ""sv},
    {4, "%.3f %8.2f %-8.1f| %e %g %G"sv, ""sv},
    {5, "[%s|%8s|%-8s|%.2s]"sv, ""sv},
    {6, "%c%c"sv, ""sv},
    {7, "100%% of %s"sv, ""sv},
    {8, "%1 is %2, not %1"sv, ""sv},
    {9, "%*d|%-*d|%.*f"sv, ""sv},
    {10, "%ld %lld %hd %I64d %lf"sv, ""sv},
    {11, "Value %d of %s"sv, ""sv},
    {12, "%s %s, %s %s"sv, ""sv},
    {13, "Save changes to %1?"sv, ""sv},
    {14, "%10d|50%"sv, ""sv},
};

class ResFormat : public ::testing::Test {
protected:
  // Must stay declared before scope_: members are built in this order and destroyed in reverse, so
  // the scope never refers to a module that is already gone.
  ResourceModule module_{"format-test", kFormats, std::size(kFormats)};
  ModuleScope scope_{module_};
};

TEST_F(ResFormat, PrintfConversionsWithFlagsWidthAndPrecision) {
  // got is filled while the table is being built, so every format call has run before the loop
  // compares the first pair.
  struct Case {
    std::string got;
    std::string want;
  };
  // A star takes its number from the arguments before the value. With text 9 and -4, 7 the
  // negative width means left-justified in 4 columns, "7   ", and a precision of -1 counts as
  // none, so 0.5 prints with the default six decimals. %c also takes character codes, 65 and 66u
  // giving "AB".
  const Case cases[] = {
      {FormatResString(1, 42), "42"},
      {FormatResString(1, -7), "-7"},
      {FormatResString(2, 42, 42, 42, 42, 42), "[   42|42   |00042|+42| 42]"},
      {FormatResString(3, 3000000000u, 255, 255, 8, 255), "3000000000 ff FF 10 0xff"},
      {FormatResString(4, 3.14159, 2.5, -1.25, 12345.678, 0.0001, 1e20),
       "3.142     2.50 -1.2    | 1.234568e+04 0.0001 1E+20"},
      {FormatResString(5, "abc", "abc", "abc", "abc"), "[abc|     abc|abc     |ab]"},
      {FormatResString(6, 'o', 'k'), "ok"},
      {FormatResString(6, 65, 66u), "AB"},
      {FormatResString(7, "the work"), "100% of the work"},
      {FormatResString(9, 4, 7, 3, 8, 2, 2.0 / 3.0), "   7|8  |0.67"},
      {FormatResString(9, -4, 7, 3, 8, -1, 0.5), "7   |8  |0.500000"},
      {FormatResString(10, 1L, 2LL, short{3}, std::int64_t{4}, 5.5), "1 2 3 4 5.500000"},
      {FormatResString(14, 12), "        12|50%"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(ResFormat, NegativeValuesUnderUnsignedConversionsUseTheirOwnWidth) {
  // short and int8_t widen to a 32-bit int before the sign is dropped, so -1 prints as eight F
  // digits or octal 37777777777. The long long keeps 64 bits and prints sixteen.
  EXPECT_EQ(FormatResString(3, -1, -1, short{-1}, std::int8_t{-1}, -1LL),
            "4294967295 ffffffff FFFFFFFF 37777777777 0xffffffffffffffff");
}

TEST_F(ResFormat, PositionalInsertsTakeAnyKindAndRepeat) {
  EXPECT_EQ(FormatResString(8, "A", "B"), "A is B, not A");
  // An insert prints a double in its short form, 2.5, and not with the six decimals of %f.
  EXPECT_EQ(FormatResString(8, 3, 2.5), "3 is 2.5, not 3");
  EXPECT_EQ(FormatResString(13, "model.mod"), "Save changes to model.mod?");
}

TEST_F(ResFormat, MismatchPrintsQuestionMarkAndTraces) {
  ScopedTraceCapture trace;
  // A mismatched argument is still used up: "seven" meets %d and 7 meets %s, so one swap gives two
  // question marks and two trace lines.
  EXPECT_EQ(FormatResString(11, "seven", 7), "Value ? of ?");
  ASSERT_EQ(trace.Lines().size(), 2u);
  EXPECT_TRUE(trace.Contains("resource string 11"));
  EXPECT_TRUE(trace.Contains("%d given a string"));
  EXPECT_TRUE(trace.Contains("%s given an integer"));
  // A double is never read as an integer, nor an integer as a double.
  EXPECT_EQ(FormatResString(1, 2.5), "?");
  // The question mark replaces the whole conversion, width included, so %8.2f gives a bare "?"
  // without padding.
  EXPECT_EQ(FormatResString(4, 1, 2, 3, 4, 5, 6), "? ? ?| ? ? ?");
}

TEST_F(ResFormat, TooFewArgumentsNeverReadsPastThem) {
  ScopedTraceCapture trace;
  // Two of the four conversions have no argument. Each prints its own question mark and traces its
  // own line.
  EXPECT_EQ(FormatResString(12, "1", "m"), "1 m, ? ?");
  EXPECT_EQ(trace.Lines().size(), 2u);
  // The message counts arguments from 1, so the third conversion reports argument 3.
  EXPECT_TRUE(trace.Contains("no argument for %s (argument 3, 2 given)"));
  EXPECT_EQ(FormatResString(8, "only"), "only is ?, not only");
  // A star conversion needs two arguments but leaves a single question mark when they are missing,
  // hence three and not six.
  EXPECT_EQ(FormatResString(9), "?|?|?");
  // "wide" lands on the first star and spoils that conversion, which still uses up the 1 as its
  // value. The rest stay in step: width 2 with 3 gives "3 ", and precision 4 with 5.0 gives
  // "5.0000".
  EXPECT_EQ(FormatResString(9, "wide", 1, 2, 3, 4, 5.0), "?|3 |5.0000");
}

TEST_F(ResFormat, ExtraArgumentsAreIgnored) {
  ScopedTraceCapture trace;
  EXPECT_EQ(FormatResString(1, 1, 2, "three"), "1");
  EXPECT_TRUE(trace.Lines().empty());
}

TEST_F(ResFormat, NumbersIgnoreTheProcessLocale) {
  // A null locale only asks for the current one. The name is copied because a later setlocale may
  // overwrite the buffer it returns.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  // A failed setlocale leaves the locale as it was, so the skip has nothing to restore.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  // Formatted while the decimal-comma locale is active and compared after the old one is back.
  const std::string text = FormatResString(4, 1.5, 1.5, 1.5, 1.5, 1.5, 1.5);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ(text, "1.500     1.50 1.5     | 1.500000e+00 1.5 1.5");
}

TEST(ResFormatText, MissingIdGivesEmptyTextAndOneTraceLine) {
  ScopedTraceCapture trace;
  // The two arguments add no trace lines of their own; the missing text is reported once and the
  // result is empty.
  EXPECT_EQ(FormatResString(64999, 1, "x"), "");
  ASSERT_EQ(trace.Lines().size(), 1u);
  EXPECT_EQ(trace.Lines()[0], "resource string 64999 is missing");
}

TEST(ResFormatText, ProgramLiteralsFormatWithTheSameChecks) {
  static constexpr char kTwoPoints[] = "%s %s, %s %s <--> %s %s, %s %s";
  EXPECT_EQ(kv::base::FormatLiteralText(kTwoPoints, "1", "mm", "2", "mm", "3", "mm", "4", "mm"),
            "1 mm, 2 mm <--> 3 mm, 4 mm");
  ScopedTraceCapture trace;
  // The 2 is taken as the precision, which leaves no value to print.
  EXPECT_EQ(kv::base::FormatLiteralText("%.*f", 2), "?");
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST(ResFormatSpec, SignaturesOfTexts) {
  struct Case {
    const char* text;
    const char* signature;
    bool ok;
  };
  // A signature has one letter per argument, i, s or f, and a star adds an i before its value, so
  // "%*.*g %c" is "iifc". Positional texts give the highest insert instead: %1, %2, %1 is "%2". A
  // percent sign that ends the text, as in "THD, %", is plain text, while an unknown letter or a
  // five-digit width is an error with an empty signature.
  const Case cases[] = {
      {"plain text", "", true},
      {"%d of %s: %5.2f%%", "isf", true},
      {"%*.*g %c", "iifc", true},
      {"%1 and %2 and %1", "%2", true},
      {"%10d", "i", true},
      {"%1.", "%1", true},
      {"100%", "", true},
      {"THD, %", "", true},
      {"up 5 %.", "", true},
      {"%-", "", true},
      {"%y", "", false},
      {"%n", "", false},
      {"%99999d", "", false},
  };
  for (const Case& c : cases) {
    const kv::base::ParsedFormat parsed = kv::base::ParseFormat(c.text);
    EXPECT_EQ(parsed.error.empty(), c.ok) << c.text;
    EXPECT_EQ(kv::base::FormatSignature(parsed), c.signature) << c.text;
  }
}

TEST(ResFormatSpec, ArgumentsAgainstSignature) {
  using kv::base::ArgsMatchSignature;
  using kv::base::FormatArgs;
  EXPECT_TRUE(ArgsMatchSignature("is", FormatArgs{3u, "x"}));
  EXPECT_FALSE(ArgsMatchSignature("is", FormatArgs{3.0, "x"}));
  EXPECT_FALSE(ArgsMatchSignature("is", FormatArgs{3}));
  // A positional signature asks for a number of arguments and not for their kinds, so a double may
  // stand beside a string.
  EXPECT_TRUE(ArgsMatchSignature("%2", FormatArgs{1.5, "b"}));
  EXPECT_FALSE(ArgsMatchSignature("%2", FormatArgs{"a"}));
  EXPECT_TRUE(ArgsMatchSignature("", FormatArgs{}));
}

}  // namespace
