/*
 * Checks the conversion and naming of length and temperature units, and the texts and pane widths
 * a point stringizer gives a status bar. Much of this hangs on process-wide settings: the display
 * temperature unit, the temperature number writer and the main status bar finder. Their setters
 * hand back the previous value, and a test must put it back, or later tests would run with its
 * setting. Tests that compare unit names open a module scope first, because the names come from
 * the string table below.
 */
#include <clocale>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/base/res/resource_module.h"
#include "kit/format/length_units.h"
#include "kit/format/point_stringizer.h"
#include "kit/format/temperature_units.h"

namespace {

// Line n of an entry names unit code n, so the order of the lines must match the codes. The
// literals are broken after the degree sign because C and F are hex digits and would be read as
// part of the escape before them.
const kv::base::ResString kUnitStrings[] = {
    {799, "m\nmm\ncm\nkm\nin\nft\nmile\n\xC2\xB5m", ""},
    {825, "K\n\xC2\xB0" "C\n\xC2\xB0" "F", ""},
};
const kv::base::ResourceModule kUnitModule("units-test", kUnitStrings, 2);

/// Sets the display temperature unit for one test.
class DisplayUnit {
public:
  explicit DisplayUnit(int unit)
      : previous_(SetTemperatureUnitSource([unit] { return unit; })) {}
  // Putting back the source found at construction lets instances nest: when an inner one ends, the
  // outer unit applies again.
  ~DisplayUnit() { SetTemperatureUnitSource(previous_); }

private:
  std::function<int()> previous_;
};

/// A status bar that records what it is told.
class RecordingBar : public CoordinatePaneBar {
public:
  void SetPaneText(int pane, const std::string& text) override {
    texts.push_back(std::to_string(pane) + ":" + text);
  }
  int GetPaneWidth(int pane) const override { return pane == 1 ? width : 0; }
  void SetPaneWidth(int pane, int w) override {
    ++widthSets;
    if (pane == 1) width = w;
  }
  // The font pointer stands for an int of pixels per character; without a font, 7 are taken. The
  // counter shows whether a caller measures more than once.
  int MeasureText(const std::string& text, const void* font) const override {
    ++measures;
    return static_cast<int>(text.size()) * (font ? *static_cast<const int*>(font) : 7);
  }
  void Redraw() override { ++redraws; }

  std::vector<std::string> texts;
  int width = 0;
  int widthSets = 0;
  mutable int measures = 0;
  int redraws = 0;
};

}  // namespace

TEST(LengthUnits, ConvertBothWays) {
  const double expected[] = {1, 0.001, 0.01, 1000, 0.0254, 0.3048, 1609.344, 1e-6};
  for (int unit = 0; unit < kLengthUnitCount; ++unit) {
    EXPECT_EQ(expected[unit], LengthUnitFactors[unit]) << unit;
    EXPECT_DOUBLE_EQ(2.5 * expected[unit], LengthFromUnit(2.5, unit)) << unit;
    EXPECT_DOUBLE_EQ(2.5, LengthToUnit(LengthFromUnit(2.5, unit), unit)) << unit;
  }
  // The international mile, both ways.
  EXPECT_DOUBLE_EQ(1609.344, LengthFromUnit(1, 6));
  EXPECT_DOUBLE_EQ(1.0, LengthToUnit(1609.344, 6));
  // A code from outside is taken as metres rather than read out of the table.
  EXPECT_EQ(1.0, LengthUnitFactor(8));
  EXPECT_EQ(1.0, LengthUnitFactor(-1));
  EXPECT_EQ(3.0, LengthToUnit(3, 99));
}

TEST(LengthUnits, RecogniseStoredFactorsIncludingTheOldMile) {
  for (int unit = 0; unit < kLengthUnitCount; ++unit)
    EXPECT_EQ(unit, LengthUnitOfFactor(LengthUnitFactors[unit])) << unit;
  EXPECT_EQ(6, LengthUnitOfFactor(1609.0));
  // The float nearest to 1609.344 is not the double in the table, so the lookup needs a tolerance;
  // 0.0254000001, off by 4 parts in a billion, passes too.
  EXPECT_EQ(6, LengthUnitOfFactor(static_cast<float>(1609.344)));
  EXPECT_EQ(4, LengthUnitOfFactor(0.0254000001));
  EXPECT_EQ(-1, LengthUnitOfFactor(0.5));
  EXPECT_EQ(-1, LengthUnitOfFactor(0));
  EXPECT_EQ(-1, LengthUnitOfFactor(std::nan("")));
}

TEST(LengthUnits, NamesAreLinesOfTheUnitList) {
  kv::base::ModuleScope scope(kUnitModule);
  EXPECT_EQ("mm", GetLengthUnitName(1));
  EXPECT_EQ("mile", GetLengthUnitName(6));
  EXPECT_EQ("", GetLengthUnitName(8));
  EXPECT_EQ("", GetLengthUnitName(-1));
}

TEST(PointStringizer, PolarPointsInMillimetres) {
  kv::base::ModuleScope scope(kUnitModule);
  RecordingBar bar;
  PointStringizer s(&bar, 1);
  s.SetCoordinateFormat(CoordinateFormat{0, 1, true});
  EXPECT_DOUBLE_EQ(1000, s.Scale());
  PointF shown;
  // The point one metre up the y axis has radius 1 * 1000 = 1000 mm and angle 90 degrees; only the
  // radius is scaled.
  s.ToDisplayPoint(shown, PointF{0, 1});
  EXPECT_FLOAT_EQ(1000, shown.x);
  EXPECT_FLOAT_EQ(90, shown.y);
  // A last argument of 0 selects the stringizer's own pane, here 1; ShowRect in the next test
  // passes 2 and writes to pane 2.
  s.ShowPoint(shown, 0);
  ASSERT_FALSE(bar.texts.empty());
  EXPECT_EQ("1:1000.0 mm, 90.00 \xC2\xB0", bar.texts.back());

  s.ToDisplayPoint(shown, PointF{0, 0});  // no angle at the origin
  EXPECT_EQ(0.0f, shown.x);
  EXPECT_EQ(0.0f, shown.y);
}

TEST(PointStringizer, TextsOfPairsRectanglesAndBoxes) {
  kv::base::ModuleScope scope(kUnitModule);
  RecordingBar bar;
  PointStringizer s(&bar, 1);
  s.SetUnitName("m");
  s.SetExtents(1000, 1);  // decimals 4 and 1
  EXPECT_EQ(4, s.DecimalsX());
  EXPECT_EQ(1, s.DecimalsY());
  EXPECT_EQ(0, s.DecimalsZ());
  s.ShowPair(1.5f, -2, 0);
  EXPECT_EQ("1:1.5000 m : -2.0 m", bar.texts.back());
  s.ShowRect(RectF{0, 1, 2, 3}, 2);
  EXPECT_EQ("2:0.0000 m, 1.0 m <--> 2.0000 m, 3.0 m", bar.texts.back());

  s.SetCoordinateFormat(CoordinateFormat{0, 1, false});
  s.SetUnitName("mm");
  s.SetPrecision3D(1, 1, 1);  // decimals 4 each
  // The corners are sorted axis by axis: x of 2 and 1 mm is written as 1 to 2, z of 1 and 0 as 0
  // to 1.
  s.ShowBox(Point3D{0.002, 0, 0.001}, Point3D{0.001, 0.003, 0}, 0);
  EXPECT_EQ("1:1.0000 mm, 0.0000 mm, 0.0000 mm <--> 2.0000 mm, 3.0000 mm, 1.0000 mm",
            bar.texts.back());
  s.ShowPoint3D(Point3D{0.0005, 0, -0.00125}, 0);
  EXPECT_EQ("1:0.5000 mm, 0.0000 mm, -1.2500 mm", bar.texts.back());

  PointF pair;
  // With true the result is ascending: 4 and 2 mm come out as 2 and 4, and the rectangle's x
  // values 3 and 1 as left 1 and right 3.
  s.ToDisplayPair(pair, PointF{0.004f, 0.002f}, true);
  EXPECT_FLOAT_EQ(2, pair.x);
  EXPECT_FLOAT_EQ(4, pair.y);
  RectF rect;
  s.ToDisplayRect(rect, PointF{0.003f, 0.001f}, PointF{0.001f, 0.002f}, true);
  EXPECT_FLOAT_EQ(1, rect.left);
  EXPECT_FLOAT_EQ(3, rect.right);
  EXPECT_FLOAT_EQ(1, rect.top);
  EXPECT_FLOAT_EQ(2, rect.bottom);
}

TEST(PointStringizer, DecimalsFromExtentsAndModelSize) {
  PointStringizer s(nullptr, 1);
  struct Case {
    double vx, vy, dx, dy;
  };
  // An extent of 1000 gives four decimals and one of 1 gives one. In the pairs 1000 and 10, and 10
  // and 1, both axes share the larger count; 1000 and 1 lie too far apart and keep their own.
  const Case cases[] = {{1000, 10, 4, 4}, {1000, 1, 4, 1}, {0.05, 0.05, 0, 0}, {10, 1, 2, 2}};
  for (const Case& c : cases) {
    s.SetExtents(c.vx, c.vy);
    EXPECT_EQ(c.dx, s.DecimalsX()) << c.vx << " " << c.vy;
    EXPECT_EQ(c.dy, s.DecimalsY()) << c.vx << " " << c.vy;
  }
  // Here a smaller size means more decimals: 1 gives four in the test above, 0.1 gives five. Y
  // shares the five although its size is 10, and a size of 0 gives one.
  s.SetPrecision3D(0.1, 10, 0);
  EXPECT_EQ(5, s.DecimalsX());
  EXPECT_EQ(5, s.DecimalsY());
  EXPECT_EQ(1, s.DecimalsZ());
}

TEST(PointStringizer, PaneIsMeasuredOnceAndResized) {
  RecordingBar bar;
  const auto previous = SetMainStatusBarFinder([&bar] { return &bar; });
  PointStringizer s(1);
  s.ShowPair(1, 2, 0);  // no bar yet: nothing is written
  EXPECT_TRUE(bar.texts.empty());
  s.AttachStatusBar();
  // The sample has 15 characters, so a coordinate takes 15 * 7 = 105 pixels and the pane 210;
  // widening doubles this to 420 and narrowing halves it again.
  const int sampleWidth = static_cast<int>(std::string(" 1.2345678 mm  ").size()) * 7;
  EXPECT_EQ(sampleWidth * 2, s.PaneWidth());
  EXPECT_EQ(sampleWidth * 2, bar.width);
  s.SetThreeCoordinates(true);
  s.UpdatePaneWidth(nullptr, 0);
  EXPECT_EQ(1, bar.measures);
  EXPECT_EQ(sampleWidth * 2, bar.width);  // not re-measured for three coordinates

  s.WidenPane(0);
  EXPECT_EQ(sampleWidth * 4, bar.width);
  EXPECT_EQ("1: ", bar.texts.back());
  s.NarrowPane(1);
  EXPECT_EQ(sampleWidth * 2, bar.width);
  EXPECT_EQ(2, bar.redraws);
  // The finder refers to the local bar, so it has to be replaced before the bar goes out of scope.
  SetMainStatusBarFinder(previous);
}

TEST(PointStringizer, FirstMeasureUsesTheViewsFont) {
  RecordingBar bar;
  const auto previous = SetMainStatusBarFinder([&bar] { return &bar; });
  PointStringizer s(1);
  const int viewFont = 9;  // pixels per character of the view's font
  s.UpdatePaneWidth(&viewFont, 0);
  EXPECT_EQ(1, bar.measures);
  EXPECT_EQ(static_cast<int>(std::string(" 1.2345678 mm  ").size()) * 9 * 2, bar.width);
  SetMainStatusBarFinder(previous);
}

TEST(PointStringizer, ValuesIgnoreTheProcessLocale) {
  // Copied into a string, because a later setlocale call may overwrite the text behind the
  // returned pointer.
  const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma installed";
  }
  PointStringizer s(1);
  std::string text;
  const std::string got = s.FormatValue(text, -1.25f, 3);
  const std::string inf = s.FormatValue(text, INFINITY, 2);
  std::setlocale(LC_NUMERIC, previous.c_str());
  EXPECT_EQ("-1.250", got);
  EXPECT_EQ("inf", inf);
}

TEST(TemperatureUnits, ValuesBothWays) {
  EXPECT_EQ(0.0, TemperatureToUnit(273.15, 1));
  // This is 459.67 / 1.8 K, the zero of Fahrenheit. Rounding could leave a tiny remainder, yet
  // exactly 0 is expected.
  EXPECT_EQ(0.0, TemperatureToUnit(255.3722222222222, 2));
  EXPECT_EQ(0.0, TemperatureToUnit(273.1500001, 1));  // equal to five digits
  EXPECT_NEAR(367.736, TemperatureToUnit(459.67, 2), 1e-12);
  EXPECT_EQ(300.0, TemperatureToUnit(300, 0));
  EXPECT_EQ(300.0, TemperatureToUnit(300, -1));

  DisplayUnit celsius(1);
  EXPECT_NEAR(26.85, TemperatureToDisplay(300), 1e-12);
  EXPECT_NEAR(300, TemperatureFromDisplay(TemperatureToDisplay(300)), 1e-12);
  // The value goes from Fahrenheit to Celsius: (80.33 + 459.67) / 1.8 = 300 K, then 300 - 273.15 =
  // 26.85.
  EXPECT_NEAR(26.85, TemperatureUnitToDisplay(80.33, 2), 1e-12);
  {
    DisplayUnit fahrenheit(2);
    EXPECT_NEAR(300, TemperatureFromDisplay(80.33), 1e-9);
    EXPECT_NEAR(80.33, TemperatureToDisplay(300), 1e-9);
    EXPECT_NEAR(18, TempDeltaToDisplay(10), 1e-12);
    EXPECT_NEAR(10, TempDeltaFromDisplay(18), 1e-12);
  }
  // Celsius applies again here, so a difference of 10 K stays 10, where Fahrenheit gave 10 * 1.8 =
  // 18. Differences are scaled but not offset.
  EXPECT_EQ(10.0, TempDeltaToDisplay(10));
  EXPECT_EQ(10.0, TempDeltaFromDisplay(10));
  EXPECT_NEAR(18, TempDeltaToUnit(10, 2), 1e-12);
  EXPECT_NEAR(5, TempDeltaFromUnit(9, 2), 1e-12);
  EXPECT_EQ(9.0, TempDeltaFromUnit(9, 0));
  EXPECT_NEAR(373.15, TemperatureToKelvin(100, 1), 1e-12);
  EXPECT_NEAR(373.15, TemperatureToKelvin(212, 2), 1e-12);
  EXPECT_EQ(5.0, TemperatureToKelvin(5, -1));
}

TEST(TemperatureUnits, LabelSuffixes) {
  struct Split {
    const char* label;
    const char* part;
    int unit;
  };
  // A suffix is one unit letter after the last comma, in either case and with blanks allowed
  // around it. An unknown letter, two letters or nothing before the comma leaves the label whole,
  // with unit -1.
  const Split splits[] = {{"Temperature, c ", "Temperature", 1},
                          {"T,X", "T,X", -1},
                          {",K", ",K", -1},
                          {"", "", -1},
                          {"a,b,F", "a,b", 2},
                          {"T,KC", "T,KC", -1},
                          {"T,k", "T", 0}};
  for (const Split& s : splits) {
    const TemperatureLabel got = SplitTemperatureUnit(s.label);
    EXPECT_EQ(s.part, got.label) << s.label;
    EXPECT_EQ(s.unit, got.unit) << s.label;
  }
  EXPECT_EQ("T,F", SetTemperatureUnitSuffix("T,K", 2));
  EXPECT_EQ("T,C", SetTemperatureUnitSuffix("T", 1));
  EXPECT_EQ("", SetTemperatureUnitSuffix("", 1));
  EXPECT_EQ("T", SetTemperatureUnitSuffix("T", -1));
  EXPECT_EQ(1, TemperatureUnit("T,C").unit);
}

TEST(TemperatureUnits, TextsOfValuesOrLabels) {
  DisplayUnit celsius(1);
  // A text that is a number as a whole is converted: 20 + 273.15 = 293.15. Other text is a label
  // and gets the display unit as suffix, so "20 C" becomes "20 C,C", unless it already carries
  // one.
  EXPECT_EQ("293.15", TemperatureTextToStored("20"));
  EXPECT_EQ("293.15", TemperatureTextToStored("  +20 "));
  EXPECT_EQ("20 C,C", TemperatureTextToStored("20 C"));
  EXPECT_EQ("Tin,F", TemperatureTextToStored("Tin,F"));
  EXPECT_EQ("", TemperatureTextToStored(""));

  // The way back: a label without a suffix counts as kelvin and is shown with K, a suffix equal to
  // the display unit is dropped, and a different one stays.
  EXPECT_EQ("20", TemperatureTextToShown("293.15"));
  EXPECT_EQ("T,K", TemperatureTextToShown("T"));
  EXPECT_EQ("T", TemperatureTextToShown("T,C"));
  EXPECT_EQ("T,F", TemperatureTextToShown("T,F"));
  EXPECT_EQ("", TemperatureTextToShown(""));  // no label to carry a unit

  // The shell's number writer is used when installed.
  const auto previous = SetTemperatureNumberWriter([](double v) { return std::to_string(v); });
  EXPECT_EQ("293.150000", TemperatureTextToStored("20"));
  SetTemperatureNumberWriter(previous);
}

TEST(TemperatureUnits, UnitNames) {
  kv::base::ModuleScope scope(kUnitModule);
  DisplayUnit fahrenheit(2);
  EXPECT_EQ("\xC2\xB0" "F", GetTemperatureUnitName());
  EXPECT_EQ("K", GetTemperatureUnitNameOf(0));
  EXPECT_EQ("", GetTemperatureUnitNameOf(-1));
}
