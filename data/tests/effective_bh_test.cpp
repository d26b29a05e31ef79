#include <gtest/gtest.h>

#include "data/curves/effective_bh.h"
#include "data/curves/spline.h"

TEST(Spline, StraightLinesAndThreeKnots) {
  CSpline line;
  EXPECT_EQ(line.Evaluate(3), 0.0);
  line.cachedValue = 4;
  EXPECT_EQ(line.Evaluate(3), 4.0);
  EXPECT_EQ(line.SetPoint(1, 3), 0);
  EXPECT_EQ(line.SetPoint(0, 1), 0);
  EXPECT_EQ(line.modified, 1);
  EXPECT_DOUBLE_EQ(line.Evaluate(0.5), 2.0);
  EXPECT_DOUBLE_EQ(line.Evaluate(-1), -1.0);
  EXPECT_DOUBLE_EQ(line.Evaluate(3), 7.0);
  EXPECT_EQ(line.SetPoint(1, 5), 1);  // replaces y
  EXPECT_EQ(line.Count(), 2);

  CSpline hat;
  hat.SetPoint(0, 0);
  hat.SetPoint(1, 1);
  hat.SetPoint(2, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(hat.Evaluate(i), hat.GetKnot(i).y, 1e-9);
  EXPECT_NEAR(hat.GetKnot(1).b, 0.0, 1e-9);
  EXPECT_EQ(hat.GetKnot(0).c, 0.0);
  hat.RemovePoint(1);
  hat.RemovePoint(7);
  EXPECT_EQ(hat.Count(), 2);
}

TEST(EffectiveCurve, LinearCurveStaysWithinQuadratureError) {
  CSpline in;
  in.SetPoint(0, 0);
  in.SetPoint(100, 200);
  CSpline out;
  MakeEffectiveCurve(out, in, 50);
  ASSERT_EQ(out.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out.GetKnot(i).x, in.GetKnot(i).x);
    EXPECT_NEAR(out.GetKnot(i).y, in.GetKnot(i).y, 1e-9);
  }
  for (double x : {10.0, 55.0, 99.0}) EXPECT_NEAR(out.Evaluate(x), in.Evaluate(x), 1e-9);
}

TEST(EffectiveCurve, EmptyCurvesAndBiasRatio) {
  CSpline empty, out;
  empty.cachedValue = 3;
  MakeEffectiveCurve(out, empty, 0);
  EXPECT_EQ(out.Count(), 0);
  EXPECT_EQ(out.cachedValue, 3.0f);

  CSpline in;
  in.SetPoint(0, 0);
  in.SetPoint(1, 1);
  in.SetPoint(2, 1.5);
  TransformerBH_Lavers copying(1);
  copying.SetAbscissaDriven(true);
  copying.SetBiasRatio(-1.5);
  EXPECT_EQ(copying.GetBiasRatio(), 1.5);
  ASSERT_TRUE(copying.Transform(out, in));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.GetKnot(i).y, in.GetKnot(i).y);
  // A saturating curve: the effective value lies above the static one.
  MakeEffectiveCurve(out, in, 0);
  EXPECT_GT(out.GetKnot(2).y, 1.5f);
  EXPECT_EQ(out.GetKnot(0).y, 0.0f);
}
