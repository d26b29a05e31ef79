// Default picture settings of the stress view: colour ranges with their margins, the arrow
// spacing, the scales, and applying a block with and without the range reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "post/values/stress_defaults.h"

namespace {

using namespace kv::post::values;

TEST(StressDefaults, ColourRangesWithMargins) {
  struct Case {
    float a, b, lo, hi;
  } cases[] = {{12.3456f, 98.7654f, 12.3f, 98.8f}, {5, 5, 4.99f, 5.01f},      {FLT_MAX, -FLT_MAX, -0.001f, 0.001f},
               {0, 0, -0.001f, 0.001f},         {0, 123.456f, 0, 123},     {98.7654f, 12.3456f, 12.3f, 98.8f},
               {-2.5f, -2.5f, -2.51f, -2.49f}};
  for (const Case& c : cases) {
    const auto r = DefaultColourRange(c.a, c.b);
    EXPECT_NEAR(r[0], c.lo, 1e-5 * std::fabs(c.lo) + 1e-9) << c.a << " " << c.b;
    EXPECT_NEAR(r[1], c.hi, 1e-5 * std::fabs(c.hi) + 1e-9) << c.a << " " << c.b;
  }
}

TEST(StressDefaults, ScalesSpacingAndApplying) {
  StressRanges lo, hi;
  lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
  lo[0] = 0, hi[0] = 0.003f;    // displacement
  hi[6] = 2e6f, lo[7] = -5e6f;  // principal stresses
  hi[18] = 1e-4f, lo[19] = -2e-5f;
  const PictureSettings s = ComputeStressDefaults(lo, hi, 0x1FFFFF, 2.37f, 20);
  EXPECT_EQ(s.colourCount, 20);
  EXPECT_FLOAT_EQ(s.gridStep, 0.1f);
  EXPECT_FLOAT_EQ(s.gridStepRaw, 0.1185f);
  EXPECT_FLOAT_EQ(s.vectorScale[0], 500);  // 1.5 / 0.003
  EXPECT_FLOAT_EQ(s.deformationScale, 500);
  EXPECT_FLOAT_EQ(s.tensorScale[0], 3e-7f);  // 1.5 / 5e6
  EXPECT_FLOAT_EQ(s.tensorScale[1], 2e4f);   // 1.5 / 1e-4 to one digit
  EXPECT_FLOAT_EQ(s.range[3][0], -0.001f);   // no value
  const PictureSettings none = ComputeStressDefaults(lo, hi, 0, 1, 20);
  EXPECT_EQ(none.range[0][1], 0);  // undefined quantities are not computed
  PictureSettings view = PictureSettings::Stress();
  view.colourCount = 12;
  view.range[0] = {7, 8};
  view.colourQuantity = 4;
  ApplyStressSettings(view, s, false, false);
  EXPECT_EQ(view.range[0][0], 7);  // ranges stay without the reset
  EXPECT_EQ(view.colourCount, 20);
  EXPECT_EQ(view.colourQuantity, 4);
  EXPECT_FLOAT_EQ(view.vectorScale[0], 500);
  view.colourCount = 12;
  ApplyStressSettings(view, s, true, true);
  EXPECT_EQ(view.range[0], s.range[0]);
  EXPECT_EQ(view.colourCount, 12);
}

}  // namespace
