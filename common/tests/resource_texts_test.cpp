/*
 * Checks the helpers that load program strings, widen bytes, strip label markup, expand coordinate
 * placeholders and format numbers. Some of them ask a process-wide set of callbacks for the
 * temperature unit or the number precision. ScopedServices swaps that set for one test and puts
 * the old one back, since other tests rely on the defaults of °C and precision 5. The callbacks
 * are asked at each use, so a test changes a captured local variable and sees the effect in the
 * next call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/resource_texts.h"
#include "common/value_tables.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "res/kelvane.h"

using namespace kv::common;

namespace {

// Installs services for one test and restores the previous set.
class ScopedServices {
public:
  // Installing a set returns the one it replaces, which is kept for the destructor.
  explicit ScopedServices(ResourceTextServices services) : previous_(SetResourceTextServices(std::move(services))) {}
  ~ScopedServices() { SetResourceTextServices(std::move(previous_)); }

private:
  ResourceTextServices previous_;
};

TEST(ResourceTexts, ProgramStringsAndUnitNames) {
  EXPECT_EQ(LoadResString(kv::res::kelvane::IDS_REGISTRY_KEY), "Kelvane");
  EXPECT_EQ(LoadResString(57344), "Kelvane");
  EXPECT_EQ(LoadResString(150), "English");
  EXPECT_EQ(LoadResStringStd(127), "Kelvane");
  EXPECT_EQ(LoadResStringWide(127), L"Kelvane");
  EXPECT_EQ(GetResourceModule().Name(), "kelvane");
  // The index is the unit code, so the order matters. The first code past the end gives an empty
  // text.
  const char* const units[] = {"m", "mm", "cm", "km", "in", "ft", "mile", "µm"};
  for (int code = 0; code < 8; ++code) EXPECT_EQ(GetLengthUnitName(code), units[code]);
  EXPECT_EQ(GetLengthUnitName(8), "");
}

// Every number the program's tables make it ask for has its text: the tool bars' value boxes
// (their tool tips) and their items, and every tool bar button (its tool tip). Menu commands
// are left out: their prompts are looked up quietly and may be absent.
TEST(ResourceTexts, EveryTextTheTablesAskForIsThere) {
  const kv::base::ResourceModule& module = GetResourceModule();
  // Collects the absent numbers instead of failing at the first, so one run reports the whole
  // list.
  std::vector<unsigned> missing;
  auto need = [&](unsigned id) {
    if (kv::base::FindResString(id) == nullptr) missing.push_back(id);
  };
  for (const ToolbarComboUse& use : ToolbarComboUses()) need(use.controlId);
  for (const ToolbarItem& item : MakeToolbarValueTables().rotationItems) need(item.textId);
  const kv::base::ResUiTables& ui = module.Ui();
  for (std::size_t t = 0; t < ui.toolBarCount; ++t)
    for (std::size_t b = 0; b < ui.toolBars[t].count; ++b)
      if (ui.toolBars[t].buttons[b].kind == kv::base::ResToolBarButton::Button) need(ui.toolBars[t].buttons[b].command);
  // std::unique drops adjacent duplicates only, hence the sort. The same number can be needed by
  // several tool bars.
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  std::string list;
  for (unsigned id : missing) list += " " + std::to_string(id);
  EXPECT_TRUE(missing.empty()) << "no text for" << list;
  // Asked for by number, so the check holds even if the tables above no longer mention this box.
  EXPECT_NE(kv::base::FindResString(32821), nullptr) << "the 2D model window's arc-angle box";
}

TEST(ResourceTexts, MissingStringIsEmptyWithOneTraceLine) {
  kv::base::ScopedTraceCapture trace;
  EXPECT_EQ(LoadResString(65000), "");
  EXPECT_EQ(trace.Lines().size(), 1u);
}

TEST(ResourceTexts, WideTextsReadForeignBytesAsWindows1252) {
  // These bytes are valid UTF-8 and are read as such. The literal is split before the e, because
  // the hex escape would otherwise swallow it as another digit.
  EXPECT_EQ(AnsiToWide("Gr\xC3\xBC\xC3\x9F" "e"), L"Grüße");
  // 0xE9 and 0x80 do not form valid UTF-8 here, so the text is read as Windows-1252, where 0x80 is
  // the euro sign.
  EXPECT_EQ(AnsiToWide("caf\xE9 \x80"), L"café €");
  // Conversion stops at the embedded null, although the view is five bytes long.
  EXPECT_EQ(AnsiToWide(std::string_view("ab\0cd", 5)), L"ab");
}

TEST(ResourceTexts, GetLineCases) {
  EXPECT_EQ(GetLine("a\nb\nc", 2), "c");
  EXPECT_EQ(GetLine("a\nb", 2), "");
  EXPECT_EQ(GetLine(static_cast<const char*>(nullptr), 0), "");
  // Lines end at the newline alone, so a carriage return before it stays in the result.
  EXPECT_EQ(GetLine("a\r\nb", 0), "a\r");
  EXPECT_EQ(GetLine("a\nb", 0), "a");
  // A negative index reads the first line.
  EXPECT_EQ(GetLine("a\nb", -3), "a");
}

TEST(ResourceTexts, LabelMarkup) {
  std::string label = "&Flux {gF} {{a}";
  StripLabelMarkup(label);
  // The ampersand goes, "{gF}" loses its braces and code letter and leaves F, the doubled brace
  // becomes one literal brace, and the last closing brace is dropped.
  EXPECT_EQ(label, "Flux F {a");
  struct Case {
    std::string in, out;
  };
  // The character after an opening brace is removed as a code, even when it takes two bytes as µ
  // does; removing one byte would leave half a character. An unfinished brace at the end
  // disappears, and a doubled ampersand is not an escape: both go.
  const Case cases[] = {
      {"B{-x}", "Bx"}, {"x{+2}", "x2"}, {"end{", "end"}, {"{{{{", "{{"}, {"", ""}, {"{gµ}m", "µm"}, {"{µ}m", "m"}, {"a&&b", "ab"},
  };
  for (const Case& c : cases) {
    std::string text = c.in;
    StripLabelMarkup(text);
    EXPECT_EQ(text, c.out) << c.in;
  }
  EXPECT_EQ(CutAtSubscript("B{-n} normal"), "B");
  EXPECT_EQ(CutAtSubscript("Energy"), "Energy");
  EXPECT_EQ(EncloseInParentheses("mm"), "(mm)");
  // Empty and null texts stay empty instead of becoming a bare pair of parentheses.
  EXPECT_EQ(EncloseInParentheses(""), "");
  EXPECT_EQ(EncloseInParentheses(static_cast<const char*>(nullptr)), "");
}

TEST(ResourceTexts, CoordinatePlaceholders) {
  struct Case {
    int system;
    bool polar;
    const char* text;
    const char* out;
  };
  // The coordinate system and the polar flag pick the three names: system 1 turns @x, @y, @z into
  // z, r, {gq}, or into {gr}, {gj}, {gq} when polar. An ampersand before a marker survives if the
  // name is a plain letter and is dropped if the name is markup, as "&@z" becoming "{gq}" shows.
  const Case cases[] = {
      {0, false, "&@x-coordinate, @y, @z", "&x-coordinate, y, z"},
      {0, true, "@x, &@y, @z", "r, {gq}, z"},
      {1, false, "&@x, @y, &@z", "&z, r, {gq}"},
      {1, true, "&@x @y @z", "{gr} {gj} {gq}"},
      {2, false, "@x @y", "x y"},
      {0, false, "no markers", "no markers"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExpandCoordinateMarkersFor(c.text, c.system, c.polar, 0), c.out) << c.text;
  }
  EXPECT_EQ(ExpandCoordinateMarkersFor("L, @m", 0, false, 1), "L, mm");
  // A unit code without a name expands to nothing, and the text around it stays.
  EXPECT_EQ(ExpandCoordinateMarkersFor("L, @m", 0, false, 42), "L, ");
  // The settings record is recognised by its field names. This one says system and unit, the next
  // one coordinateSystem and lengthUnit, and both must work.
  struct Format {
    int system = 1;
    int unit = 7;
    bool polar = false;
  };
  EXPECT_EQ(ExpandCoordinateMarkers("@x (@m)", Format{}), "z (µm)");
  // A coordinate record with the field names of the model's and the toolkit's CoordinateFormat.
  struct CoordinateFormat {
    int coordinateSystem = 1;
    int lengthUnit = 1;
    bool polar = true;
    bool levels = false;
    double modelDepth = 1.0;
  };
  EXPECT_EQ(ExpandCoordinateMarkers("&@x, @y (@m)", CoordinateFormat{}), "{gr}, {gj} (mm)");
}

TEST(ResourceTexts, TemperaturePlaceholderFollowsTheSettings) {
  EXPECT_EQ(ExpandCoordinateMarkersFor("T, @T", 0, false, 0), "T, °C");
  int unit = 2;
  ResourceTextServices services;
  services.temperatureUnit = [&] { return unit; };
  // Declared after unit, so it is destroyed first and the installed callback is gone before the
  // variable it refers to.
  ScopedServices scoped(services);
  EXPECT_EQ(ExpandCoordinateMarkersFor("T, @T", 0, false, 0), "T, °F");
  unit = 0;
  EXPECT_EQ(ExpandCoordinateMarkersFor("T, @T", 0, false, 0), "T, K");
}

TEST(ResourceTexts, TrimNumberText) {
  struct Case {
    const char* text;
    int n;
    const char* out;
  };
  // A long enough run of nines or zeros after the point is cut off, with n setting the length
  // needed. Nines round up: "1.23999997" becomes "1.24", and at n = 0 a single nine suffices. Cut
  // zeros can leave the bare point, as in "1.". A negative n, an exponent or a missing point
  // leaves the text as it is.
  const Case cases[] = {
      {"1.23999997", 3, "1.24"}, {"2.9999", 3, "3"},      {"-0.9999", 3, "-1"},   {"  -2.99995", 3, "-3"},
      {"1.2000003", 3, "1.2"},   {"1.0000002", 3, "1."},  {"3.14", 2, "3.14"},    {"1.5e-7", 0, "1.5e-7"},
      {"1.5E-7", 5, "1.5E-7"},   {"1.29", 0, "1.3"},      {"1234", 0, "1234"},    {"1.999", -1, "1.999"},
      {"1.99", 9, "1.99"},       {"", 0, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(TrimNumberText(c.text, c.n), c.out) << c.text << " " << c.n;
}

TEST(ResourceTexts, NumberKindsFollowThePostPrecision) {
  const int kinds[] = {0, 1, 2, 3, 4, 7};
  // With the default precision of 5, kinds 1 and 2 print one digit less, kind 3 one more and kind
  // 4 two more. The unknown kind 7 behaves like kind 0.
  const int digits[] = {5, 4, 4, 6, 7, 5};
  // The width is the digits plus 6, except for kind 4, which gets 7 + 9 = 16.
  const int widths[] = {11, 10, 10, 12, 16, 11};
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(GetNumberDigits(kinds[k]), digits[k]) << kinds[k];
    EXPECT_EQ(GetNumberWidth(kinds[k]), widths[k]) << kinds[k];
  }
  int precision = 3;
  ResourceTextServices services;
  services.postPrecision = [&] { return precision; };
  ScopedServices scoped(services);
  EXPECT_EQ(GetNumberDigits(4), 5);
  precision = 8;  // read anew at every call
  // Kind 0 at precision 8: 8 digits plus 6 make 14.
  EXPECT_EQ(GetNumberWidth(0), 14);
}

TEST(ResourceTexts, NumbersOfKindInThePostPrecision) {
  // Precision 5: kind 4 prints 7 digits in a 16-character field, kind 0 5 digits in 11.
  EXPECT_EQ(FormatNumberOfKind(1.0 / 3.0, 4, false, true), "       0.3333333");
  EXPECT_EQ(FormatNumberOfKind(1.0 / 3.0, 0, false, true), "    0.33333");
  // With the last argument false the padding is left out.
  EXPECT_EQ(FormatNumberOfKind(1.0 / 3.0, 0, false, false), "0.33333");
  // The third argument removes the padding even though the last one asks for it.
  EXPECT_EQ(FormatNumberOfKind(-2.5, 1, true, true), "-2.5");
  int precision = 3;
  ResourceTextServices services;
  services.postPrecision = [&] { return precision; };
  ScopedServices scoped(services);
  EXPECT_EQ(FormatNumberOfKind(1.0 / 3.0, 0, true, true), "0.333");
}

TEST(ResourceTexts, NumberStringPassesWidthAndDigitsThrough) {
  EXPECT_EQ(FormatNumberString(0.5, 10, 6), "       0.5");
  EXPECT_EQ(FormatNumberString(42, -10, 0), "42");
  EXPECT_EQ(FormatNumberString(123, 10, -3), "      123.");
  // A field wider than the buffer is narrowed instead of overrunning it.
  EXPECT_EQ(FormatNumberString(1.5, 100000, 2).size(), 259u);
}

TEST(ResourceTexts, SystemFontCharsetIsTheDefault) { EXPECT_EQ(GetSystemFontCharset(), 0); }

}  // namespace
