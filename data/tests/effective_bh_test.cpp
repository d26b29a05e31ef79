/*
 * Builds small curves whose results can be worked out on paper and compares knots, coefficients
 * and interpolated values with them. The spline cases cover insertion, replacement, removal and
 * the independence of copies. The effective-curve cases pass such splines through
 * MakeEffectiveCurve or a TransformerBH_Lavers object and inspect the output, also when input and
 * output are the same object.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/curves/effective_bh.h"
#include "data/curves/spline.h"

TEST(Spline, StraightLinesAndThreeKnots) {
  CSpline line;
  EXPECT_EQ(line.Evaluate(3), 0.0);
  line.emptyValue = 4;
  EXPECT_EQ(line.Evaluate(3), 4.0);
  // SetPoint returns the knot's index in ascending x: x = 1 goes in first at 0, then x = 0 goes in
  // before it, also at 0.
  EXPECT_EQ(line.SetPoint(1, 3), 0);
  EXPECT_EQ(line.SetPoint(0, 1), 0);
  EXPECT_EQ(line.changed, 1);
  // Through (0, 1) and (1, 3) the line is y = 1 + 2x, and it continues with the same slope outside
  // the knots: -1 gives -1 and 3 gives 7.
  EXPECT_DOUBLE_EQ(line.Evaluate(0.5), 2.0);
  EXPECT_DOUBLE_EQ(line.Evaluate(-1), -1.0);
  EXPECT_DOUBLE_EQ(line.Evaluate(3), 7.0);
  EXPECT_EQ(line.SetPoint(1, 5), 1);  // replaces y
  EXPECT_EQ(line.Count(), 2);

  CSpline hat;
  hat.SetPoint(0, 0);
  hat.SetPoint(1, 1);
  hat.SetPoint(2, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(hat.Evaluate(i), hat.GetKnot(i)->y, 1e-9);
  // By symmetry the slope at the peak is zero; the zero c at the first knot is the natural end
  // condition.
  EXPECT_NEAR(hat.GetKnot(1)->b, 0.0, 1e-9);
  EXPECT_EQ(hat.GetKnot(0)->c, 0.0);
  hat.RemovePoint(1);
  // An index past the end is ignored, so only the first call removes a knot.
  hat.RemovePoint(7);
  EXPECT_EQ(hat.Count(), 2);
}

TEST(Spline, CopiesKeepStoredCoefficientsAndShareNothing) {
  CSpline stored;
  // Coefficients as read from a file, deliberately not those the knots would give.
  stored.AppendStoredKnot(0, 1, 0.25, 0.5, 0.75);
  stored.AppendStoredKnot(2, 3, -1, 0, 0);
  stored.emptyValue = 0.25f;
  stored.limits[2] = 9;
  stored.stateBits = 2;
  EXPECT_EQ(stored.changed, 0);  // reading marks nothing

  CSpline copy = stored;
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.First()->prev, copy.GetKnot(1));  // its own circular list
  EXPECT_NE(copy.First(), stored.First());
  EXPECT_EQ(copy.GetKnot(0)->b, 0.25);
  EXPECT_EQ(copy.GetKnot(0)->d, 0.75);
  EXPECT_EQ(copy.Evaluate(1), stored.Evaluate(1));
  EXPECT_EQ(copy.emptyValue, 0.25f);
  EXPECT_EQ(copy.limits[2], 9.0f);
  // A limit that was not set keeps the largest float through the copy.
  EXPECT_EQ(copy.limits[0], 3.402823466e38f);
  EXPECT_EQ(copy.stateBits, 2u);
  EXPECT_EQ(copy.changed, 0);

  copy.SetPoint(1, 5);
  EXPECT_EQ(copy.changed, 1);
  EXPECT_EQ(stored.Count(), 2);
  EXPECT_EQ(stored.GetKnot(0)->b, 0.25);

  // Assignment replaces the knots and carries the modified mark.
  stored = copy;
  ASSERT_EQ(stored.Count(), 3);
  EXPECT_EQ(stored.GetKnot(1)->y, 5.0f);
  EXPECT_EQ(stored.changed, 1);
  const CSpline& same = stored;
  // Self-assignment through another name: clearing the knots before copying them would leave none.
  stored = same;
  EXPECT_EQ(stored.Count(), 3);
  stored = CSpline();
  EXPECT_EQ(stored.Count(), 0);
  EXPECT_EQ(stored.changed, 0);
}

TEST(Spline, AbscissaThatRoundsToAStoredKnotReplacesIt) {
  CSpline curve;
  curve.SetPoint(0.1, 1);
  curve.SetPoint(0.5, 2);
  EXPECT_EQ(curve.SetPoint(0.1000000001, 3), 0);  // the same float as 0.1
  ASSERT_EQ(curve.Count(), 2);
  EXPECT_EQ(curve.First()->y, 3.0f);
  // Two knots at the same float x would give an interval of zero width and a division by zero
  // here.
  EXPECT_TRUE(std::isfinite(curve.Evaluate(0.3)));
}

TEST(EffectiveCurve, LinearCurveStaysWithinQuadratureError) {
  CSpline in;
  in.SetPoint(0, 0);
  in.SetPoint(100, 200);
  CSpline out;
  MakeEffectiveCurve(out, in, 50);
  ASSERT_EQ(out.Count(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(out.GetKnot(i)->x, in.GetKnot(i)->x);
    EXPECT_NEAR(out.GetKnot(i)->y, in.GetKnot(i)->y, 1e-9);
  }
  for (double x : {10.0, 55.0, 99.0}) EXPECT_NEAR(out.Evaluate(x), in.Evaluate(x), 1e-9);
}

TEST(EffectiveCurve, EmptyCurvesAndBiasRatio) {
  CSpline empty, out;
  empty.emptyValue = 3;
  MakeEffectiveCurve(out, empty, 0);
  EXPECT_EQ(out.Count(), 0);
  // The output takes over the input's value for an empty curve.
  EXPECT_EQ(out.emptyValue, 3.0f);

  CSpline in;
  in.SetPoint(0, 0);
  in.SetPoint(1, 1);
  in.SetPoint(2, 1.5);
  TransformerBH_Lavers copying(1);
  copying.SetAbscissaDriven(true);
  copying.SetBiasRatio(-1.5);
  // The sign of the bias ratio is dropped, so -1.5 reads back as 1.5.
  EXPECT_EQ(copying.GetBiasRatio(), 1.5);
  ASSERT_TRUE(copying.Transform(out, in));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out.GetKnot(i)->y, in.GetKnot(i)->y);
  // A saturating curve: the effective value lies above the static one.
  MakeEffectiveCurve(out, in, 0);
  EXPECT_GT(out.GetKnot(2)->y, 1.5f);
  EXPECT_EQ(out.GetKnot(0)->y, 0.0f);

  // A curve transformed into itself gives what a separate output gets.
  CSpline self = in;
  // Knots overwritten before they are read would change the later results.
  MakeEffectiveCurve(self, self, 0);
  ASSERT_EQ(self.Count(), out.Count());
  for (int i = 0; i < 3; ++i) EXPECT_EQ(self.GetKnot(i)->y, out.GetKnot(i)->y);
  CSpline direct = in;
  ASSERT_TRUE(copying.Transform(direct, direct));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(direct.GetKnot(i)->y, in.GetKnot(i)->y);
}
