// The level rule at and around the band edges and the colours of the two schemes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "post/picture/colour_scale.h"

namespace {

using namespace kv::post::picture;
using kv::gfx::RGB;

TEST(ColourLevel, BandEdgesAndOutOfRange) {
  // 12 colours over 0..10: step 1; level k holds (k - 1, k].
  struct Case {
    // Ten inner bands of width (10 - 0) / (12 - 2) = 1 lie between two end levels: 0 takes the
    // minimum and all below it, 11 all above the maximum.
    double v;
    int level;
  } cases[] = {{-1, 0}, {0, 0}, {1e-9, 1}, {1, 1}, {1.000001, 2}, {5, 5}, {9.5, 10}, {10, 10}, {10.0001, 11}, {1e30, 11}};
  for (const Case& c : cases) EXPECT_EQ(ColourLevel(c.v, 12, 0, 10), c.level) << c.v;
  // NaN fails every ordered comparison, so its level needs a check of its own.
  EXPECT_EQ(ColourLevel(std::numeric_limits<double>::quiet_NaN(), 12, 0, 10), 0);
}

TEST(ColourLevel, EmptyRange) {
  // With no width there is no step to divide by: up to the bound gives level 0, above it the last
  // level, n - 1.
  EXPECT_EQ(ColourLevel(5, 20, 5, 5), 0);
  EXPECT_EQ(ColourLevel(5.1, 20, 5, 5), 19);
  EXPECT_EQ(ColourLevel(4.9, 20, 5, 5), 0);
}

TEST(WarpHue, TablePointsAndClamping) {
  EXPECT_DOUBLE_EQ(WarpHue(0), 0);
  EXPECT_DOUBLE_EQ(WarpHue(5), 10);
  EXPECT_DOUBLE_EQ(WarpHue(165), 129.5);
  EXPECT_DOUBLE_EQ(WarpHue(225), 194.5);
  EXPECT_DOUBLE_EQ(WarpHue(280), 280);
  // Hues beyond 0 to 360 end at the nearer bound, and NaN gives 0.
  EXPECT_DOUBLE_EQ(WarpHue(400), 360);
  EXPECT_DOUBLE_EQ(WarpHue(-3), 0);
  EXPECT_DOUBLE_EQ(WarpHue(std::nan("")), 0);
}

TEST(LevelColor, TwentyColoursOfBothSchemes) {
  EXPECT_EQ(LevelColor(0, 20), RGB(170, 0, 255));
  EXPECT_EQ(LevelColor(1, 20), RGB(0, 34, 255));
  EXPECT_EQ(LevelColor(10, 20), RGB(255, 255, 0));
  EXPECT_EQ(LevelColor(19, 20), RGB(255, 0, 0));
  EXPECT_EQ(LevelColor(0, 20, ColourScheme::Grey()), RGB(242, 242, 242));
  EXPECT_EQ(LevelColor(19, 20, ColourScheme::Grey()), RGB(89, 89, 89));
}

TEST(LevelColor, NeighbouringLevelsDiffer) {
  // Equal neighbours would merge two bands on screen; three colours is the smallest case, one
  // inner band between the end levels.
  for (int n : {3, 8, 20, 40})
    for (int i = 1; i < n; ++i) EXPECT_NE(LevelColor(i - 1, n), LevelColor(i, n)) << n << " " << i;
}

}  // namespace
