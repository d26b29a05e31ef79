// The stress legend's scale: level counts, the power of ten, decimals and format, the value
// texts and the unit line.
#include <gtest/gtest.h>

#include "post/valuesview/stress_legend.h"

namespace {

using namespace kv::post::valuesview;

TEST(StressLegend, LevelCountOfTheColourCount) {
  const int cases[][2] = {{3, 2}, {4, 3}, {11, 10}, {12, 11}, {20, 11}, {0, 2}, {-1, 11}};
  for (const auto& c : cases) EXPECT_EQ(LegendLevelCount(c[0]), c[1]) << c[0];
}

TEST(StressLegend, ExponentDecimalsAndFormat) {
  struct Case {
    double min, max;
    int intervals, exponent, decimals;
    const char* format;
    double step;
  } cases[] = {
      {0, 50000, 10, 4, 1, "%3.1f", 0.5},
      {-0.001, 0.001, 10, -3, 1, "%4.1f", 0.2},
      {0, 1, 10, 0, 1, "%3.1f", 0.1},
      {-12.5, 37.5, 4, 0, 1, "%5.1f", 12.5},
      {100, 1100, 10, 0, 0, "%4.0f", 100},
  };
  for (const Case& c : cases) {
    const LegendScale s = ComputeLabelFormat(c.intervals, c.min, c.max);
    EXPECT_EQ(s.exponent, c.exponent) << c.min << ".." << c.max;
    EXPECT_EQ(s.decimals, c.decimals) << c.min << ".." << c.max;
    EXPECT_EQ(s.format, c.format) << c.min << ".." << c.max;
    EXPECT_NEAR(s.step, c.step, 1e-12) << c.min << ".." << c.max;
  }
}

TEST(StressLegend, ValueTextsFromTheTopAndAZeroAtTheBottom) {
  const LegendScale s = ComputeLabelFormat(10, 0, 50000);
  const std::vector<std::string> t = LegendValueTexts(s, 11);
  ASSERT_EQ(t.size(), 11u);
  EXPECT_EQ(t.front(), "5.0");
  EXPECT_EQ(t[1], "4.5");
  EXPECT_EQ(t.back(), "0.0");
  // Repeated subtraction leaves a tiny negative remainder at the minimum: it prints as 0.
  const LegendScale quarters = ComputeLabelFormat(4, 0, 0.6);
  EXPECT_EQ(quarters.format, "%4.2f");
  const std::vector<std::string> v = LegendValueTexts(quarters, 5);
  EXPECT_EQ(v.front(), "0.60");
  EXPECT_EQ(v.back(), "0.00");  // not "-0.00"
  // Padding to the longest text, the sign included.
  const std::vector<std::string> u = LegendValueTexts(ComputeLabelFormat(2, -1, 1), 3);
  EXPECT_EQ(u, (std::vector<std::string>{"  1", "  0", " -1"}));
  // An empty range still gives texts.
  const LegendScale flat = ComputeLabelFormat(10, 3, 3);
  EXPECT_EQ(LegendValueTexts(flat, 11).size(), 11u);
  EXPECT_FALSE(flat.format.empty());
}

TEST(StressLegend, UnitLine) {
  EXPECT_EQ(LegendUnitLine("{gs}{-x}", 4, "Pa"), "{gs}{-x} (10{+4}Pa)");
  EXPECT_EQ(LegendUnitLine("u", -3, "m"), "u (10{+-3}m)");
  EXPECT_EQ(LegendUnitLine("u", 0, "m"), "u (m)");
  EXPECT_EQ(LegendUnitLine("u", 0, ""), "u");
}

}  // namespace
