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

namespace {

using namespace kv::post::valuesview;

TEST(StressLegendLayout, BandsFillTheSpanBetweenTheFirstAndLastBoundary) {
  const LegendScale s = ComputeLabelFormat(10, 0, 50000);
  const std::vector<std::string> texts = LegendValueTexts(s, 11);
  const LegendRect client{0, 0, 80, 400};
  const LegendLayout l = ComputeLegendLayout(client, 8, 13, 20, 20, texts);
  ASSERT_EQ(l.boundaries.size(), 11u);
  EXPECT_EQ(l.boundaries.front().text, "5.0");
  EXPECT_EQ(l.scale.top, l.boundaries.front().y);
  EXPECT_EQ(l.scale.bottom, l.boundaries.back().y);
  // 20 colours: the top and bottom bands run beyond the boundaries, the 18 inner bands divide
  // the span evenly (to a pixel) and join without gaps, highest level at the top.
  ASSERT_EQ(l.bands.size(), 20u);
  EXPECT_EQ(l.bands.front().level, 19);
  EXPECT_EQ(l.bands.back().level, 0);
  const int span = l.boundaries.back().y - l.boundaries.front().y;
  for (std::size_t i = 1; i + 1 < l.bands.size(); ++i) {
    const int height = l.bands[i].rect.bottom - l.bands[i].rect.top;
    EXPECT_NEAR(height, span / 18.0 + 1, 1.0) << i;  // each band overlaps the next by a pixel
    EXPECT_EQ(l.bands[i].rect.top + 0, l.bands[i - 1].rect.bottom - 1) << i;
  }
  EXPECT_EQ(l.bands.back().rect.bottom, l.frame.bottom);
  EXPECT_EQ(l.boundaries[3].textRight - l.boundaries[3].x1, 20 + (80 - 8) / 16 / 2);
}

TEST(StressLegendLayout, BandsOfNoHeightAreLeftOut) {
  // 200 colours in a short legend: fewer pixels than inner bands.
  const LegendLayout l = ComputeLegendLayout({0, 0, 60, 120}, 8, 13, 20, 200, {"1", "0"});
  EXPECT_LT(l.bands.size(), 200u);
  for (const auto& b : l.bands) EXPECT_GT(b.rect.bottom, b.rect.top);
  EXPECT_TRUE(ComputeLegendLayout({0, 0, 60, 120}, 8, 13, 20, 5, {}).bands.empty());  // not computed yet
}

TEST(StressLegendLayout, LabelsWithoutRoomAreThinnedToEverySecondOrThirdAndTheLowest) {
  struct Case {
    int count, spacing, height;
    std::vector<int> shown;
  };
  const Case cases[] = {
      {11, 20, 13, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},  // room for all
      {11, 10, 13, {0, 2, 4, 6, 8, 10}},                 // every second, the lowest among them
      {10, 10, 13, {0, 2, 4, 6, 9}},                     // the lowest instead of the one just above it
      {11, 5, 13, {0, 3, 6, 10}},                        // every third; 9 would touch the lowest
      {11, 6, 13, {0, 3, 6, 10}},
      {2, 5, 13, {0}},                                   // two labels on top of each other: the highest
      {3, 0, 13, {0}},
      {0, 10, 13, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LegendLabelsShown(c.count, c.spacing, c.height), c.shown) << c.count << " " << c.spacing;
    const std::vector<int> shown = LegendLabelsShown(c.count, c.spacing, c.height);
    for (std::size_t k = 1; k < shown.size(); ++k) EXPECT_GE((shown[k] - shown[k - 1]) * c.spacing, c.height);
  }
  // A short legend keeps its boundaries and writes the texts that have room.
  const std::vector<std::string> texts = LegendValueTexts(ComputeLabelFormat(10, 0, 50000), 11);
  const LegendLayout l = ComputeLegendLayout({0, 0, 80, 150}, 8, 13, 20, 20, texts);
  ASSERT_EQ(l.boundaries.size(), 11u);
  int previous = -1000;
  for (const auto& b : l.boundaries) {
    if (b.text.empty()) continue;
    EXPECT_GE(b.y - previous, 13);
    previous = b.y;
  }
  EXPECT_EQ(l.boundaries.front().text, "5.0");
  EXPECT_EQ(l.boundaries.back().text, texts.back());
  EXPECT_TRUE(l.boundaries[1].text.empty());
}

TEST(StressLegendLayout, WidthAndTrackedValues) {
  EXPECT_EQ(LegendPreferredWidth(40, 8, 1200), 72);
  EXPECT_EQ(LegendPreferredWidth(400, 8, 1200), 200);  // a sixth of the frame
  EXPECT_EQ(LegendPreferredWidth(0, 8, 60), 24);       // three characters at least
  const LegendRect scale{0, 100, 50, 301};
  EXPECT_FLOAT_EQ(LegendValueAt(scale, 0, 10, 301), 0);
  EXPECT_FLOAT_EQ(LegendValueAt(scale, 0, 10, 101), 10);
  EXPECT_FLOAT_EQ(LegendValueAt(scale, 5, 5, 200), 5);  // an empty range
}

}  // namespace
