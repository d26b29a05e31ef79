/*
 * Checks the piecewise cubic curve functions against values worked out by hand. A CurveTable is a
 * row of segments holding the start x and the coefficients c0 to c3 of powers of the distance from
 * that start. The tests cover evaluation, ratios and slopes at a vector's magnitude, integration,
 * inversion, empty tables and reading segments from a label item. The two shared tables are a
 * single cubic and three straight pieces, so expected results can be followed on paper.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "data/curves/curve_table.h"
#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"

namespace {

// value 2x + 0.5x^3 from 0.
const CurveTable kCubic = {{0, 0, 2, 0, 0.5f}};
// Straight pieces with knots at 0, 1, 2: y = x, then slope 2, then slope 3.
const CurveTable kKnots = {{0, 0, 1, 0, 0}, {1, 1, 2, 0, 0}, {2, 3, 3, 0, 0}};

}  // namespace

TEST(CurveEvaluation, ValuesAtAndBetweenKnotsAndPastTheEnds) {
  struct Case { double x, value, slope; };
  // At 2 the cubic gives 4 + 4 = 8 with slope 2 + 1.5*4 = 8. Left of the first knot the curve goes
  // on as a straight line with the first slope: -1 gives -2, not the cubic's -2.5.
  for (Case c : {Case{2, 8, 8}, Case{-1, -2, 2}, Case{0, 0, 2}}) {
    double v = 0, s = 0;
    EvaluateCurveWithSlope(kCubic, v, s, c.x);
    EXPECT_DOUBLE_EQ(v, c.value) << c.x;
    EXPECT_DOUBLE_EQ(s, c.slope) << c.x;
    EXPECT_DOUBLE_EQ(EvaluateCurve(kCubic, c.x), c.value);
  }
  double v = 0, s = 1;
  // The slope at 2 is 8, but this form reports a rising slope as 0; s starts at 1 to show that it
  // is written.
  EvaluateCurveWithFallingSlope(kCubic, v, s, 2);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(s, 0);
  EXPECT_DOUBLE_EQ(EvaluateCurve(kKnots, 1.0), 1.0);  // second knot, d = 0
  EXPECT_DOUBLE_EQ(EvaluateCurve(kKnots, 1.5), 2.0);
  // The last piece gives 3 + 3*(5 - 2) = 12.
  EXPECT_DOUBLE_EQ(EvaluateCurve(kKnots, 5.0), 12.0);  // last cubic continues
  EXPECT_DOUBLE_EQ(EvaluateCurve(kKnots, -2.0), -2.0);
}

TEST(CurveEvaluation, RatiosAndSquares) {
  const float zero[2] = {0, 0}, v34[2] = {3, 4};
  // At zero magnitude the ratio is value over x in the limit, the first slope 2, instead of 0/0.
  EXPECT_DOUBLE_EQ(CurveRatioAtMagnitude(kCubic, zero), 2.0);
  EXPECT_DOUBLE_EQ(CurveRatioAtMagnitude(kCubic, v34), EvaluateCurve(kCubic, 5) / 5);
  const float u[4] = {0, 3, 4, 0};
  EXPECT_DOUBLE_EQ(CurveRatioAtMagnitude4(kCubic, u), EvaluateCurve(kCubic, 5) / 5);
  // Four float arguments: all four count (the two-component form would see only 3).
  EXPECT_DOUBLE_EQ(CurveRatioAtMagnitude(kCubic, 0.0f, 3.0f, 4.0f, 0.0f),
                   EvaluateCurve(kCubic, 5) / 5);
  EXPECT_DOUBLE_EQ(CurveRatioAtMagnitude(kCubic, 0.0f, 0.0f, 0.0f, 0.0f), 2.0);
  EXPECT_DOUBLE_EQ(CurveSlopeAtMagnitude(kCubic, v34), 2 + 1.5 * 25);

  double f = 0, df = 1;
  EvaluateCurveRatioAndDerivative(kCubic, f, df, 0);
  EXPECT_EQ(f, 2);
  EXPECT_EQ(df, 0);
  EvaluateCurveRatioAndDerivative(kCubic, f, df, 4);  // m = 2: f = 4, slope 8
  EXPECT_DOUBLE_EQ(f, 4);
  // The argument is the squared magnitude, and so is the variable of the derivative: (slope -
  // ratio) / (2 * m^2) = (8 - 4) / 8 = 0.5.
  EXPECT_DOUBLE_EQ(df, (8 - 4) * 0.125);
  // A saturating curve: value 10 flat after x = 1, so value/m falls steeply.
  const CurveTable flat = {{0, 0, 10, 0, 0}, {1, 10, 0, 0, 0}};
  EvaluateCurveRatioAndDerivative(flat, f, df, 100);
  EXPECT_DOUBLE_EQ(f, 1.0);
  // Here m = 10, the ratio is 1 and the plain derivative would be (0 - 1) / 200 = -0.005. It is
  // held at -0.2 * 1 / 100 = -0.002, the point where f + 5 * m^2 * df reaches zero.
  EXPECT_DOUBLE_EQ(df, -0.2 * f / 100);
  EXPECT_NEAR(f + 5 * 100 * df, 0.0, 1e-15);

  double g = 0, dg = 0;
  EvaluateCurveAtSquare(kCubic, g, dg, 0);
  EXPECT_EQ(g, 0);
  EXPECT_EQ(dg, 2);
  const CurveTable falling = {{0, 5, -1, 0, 0}};
  // The square 4 means m = 2, so the value is 5 - 2 = 3. The slope of -1 is reported as 0, the
  // reverse of the falling-slope form.
  EvaluateCurveAtSquare(falling, g, dg, 4);
  EXPECT_DOUBLE_EQ(g, 3);
  EXPECT_EQ(dg, 0);
}

TEST(CurveEvaluation, IntegralsStopAtTheLastKnot) {
  const float zero[2] = {0, 0}, five[2] = {5, 0}, one[2] = {0, 1}, half[2] = {0.5f, 0};
  // 0..1: x -> 0.5; 1..2: 1 + 2t -> 2; nothing above 2.
  EXPECT_DOUBLE_EQ(IntegrateCurveToMagnitude(kKnots, five), 2.5);
  // The result is the integral up to the second magnitude less that up to the first, so swapping
  // them changes the sign.
  EXPECT_DOUBLE_EQ(IntegrateCurveBetweenMagnitudes(kKnots, five, zero), -2.5);
  EXPECT_EQ(IntegrateCurveBetweenMagnitudes(kKnots, one, one), 0.0);
  EXPECT_DOUBLE_EQ(IntegrateCurveBetweenMagnitudes(kKnots, half, one), 0.5 - 0.125);
  const CurveTable late = {{1, 1, 2, 0, 0}, {2, 3, 3, 0, 0}};
  // Nothing is added below the first knot either: from 1 to 2 the integral of 1 + 2t is 2.
  EXPECT_DOUBLE_EQ(IntegrateCurveToMagnitude(late, five), 2.0);
}

TEST(CurveEvaluation, InversionAndSegmentRoots) {
  const float atKnot[2] = {0, 3}, inside[2] = {2, 0}, above[2] = {6, 0};
  EXPECT_EQ(InvertCurveAtMagnitude(kKnots, atKnot), 2.0);
  // The vector's magnitude is the curve value and the result is its x: 1 + 2*(x - 1) = 2 gives
  // 1.5.
  EXPECT_NEAR(InvertCurveAtMagnitude(kKnots, inside), 1.5, 1e-12);
  EXPECT_NEAR(InvertCurveAtMagnitude(kKnots, above), 3.0, 1e-12);

  double x = 0;
  EXPECT_TRUE(SolveSegmentForValue(x, 8, CurveSegment{0, 0, 0, 0, 1}, nullptr));
  EXPECT_NEAR(x, 2.0, 1e-12);
  const double upper = 3;
  // The root 1 + 2*(x - 1) = 5 lies at x = 3, exactly on the upper bound, which still counts. The
  // value 6 below would need 3.5 and is refused.
  EXPECT_TRUE(SolveSegmentForValue(x, 5, CurveSegment{1, 1, 2, 0, 0}, &upper));
  EXPECT_DOUBLE_EQ(x, 3.0);
  EXPECT_FALSE(SolveSegmentForValue(x, 6, CurveSegment{1, 1, 2, 0, 0}, &upper));
  // A flat segment at 1 cannot reach 6, so the solver must report failure, not divide by the zero
  // slope.
  EXPECT_FALSE(SolveSegmentForValue(x, 6, CurveSegment{1, 1, 0, 0, 0}, nullptr));
  EXPECT_TRUE(SolveSegmentForValue(x, 4, CurveSegment{0, 0, 0, 1, 0}, nullptr));
  EXPECT_DOUBLE_EQ(x, 2.0);
  // Three real roots (x^3 - x at 0): the first admissible one at or right of x0 is taken.
  EXPECT_TRUE(SolveSegmentForValue(x, 0, CurveSegment{0, 0, -1, 0, 1}, nullptr));
  EXPECT_GE(x, 0.0);
  EXPECT_NEAR(x * x * x - x, 0.0, 1e-9);
}

TEST(CurveEvaluation, AnEmptyTableGivesZeros) {
  const CurveTable empty;
  const float v[2] = {3, 4};
  const float u[4] = {1, 2, 3, 4};
  // The outputs start at 1, so a function that returned without writing them would fail the
  // checks.
  double a = 1, b = 1;
  EXPECT_EQ(EvaluateCurve(empty, 2), 0.0);
  EvaluateCurveWithSlope(empty, a, b, 2);
  EXPECT_EQ(a, 0.0);
  EXPECT_EQ(b, 0.0);
  a = b = 1;
  EvaluateCurveWithFallingSlope(empty, a, b, 2);
  EXPECT_EQ(a + b, 0.0);
  a = b = 1;
  EvaluateCurveRatioAndDerivative(empty, a, b, 0);
  EXPECT_EQ(a + b, 0.0);
  a = b = 1;
  EvaluateCurveAtSquare(empty, a, b, 4);
  EXPECT_EQ(a + b, 0.0);
  EXPECT_EQ(CurveRatioAtMagnitude(empty, v), 0.0);
  EXPECT_EQ(CurveRatioAtMagnitude4(empty, u), 0.0);
  EXPECT_EQ(CurveSlopeAtMagnitude(empty, v), 0.0);
  EXPECT_EQ(IntegrateCurveToMagnitude(empty, v), 0.0);
  EXPECT_EQ(InvertCurveAtMagnitude(empty, v), 0.0);
}

TEST(CurveEvaluation, ReadingSegmentsIsBoundedByTheItem) {
  // Packs a curve item as a count, four floats and then five floats a segment. The count and the
  // number of segments written are separate arguments so that a test can make them disagree.
  auto curveItem = [](std::uint16_t n, int segments) {
    ItemDataStreamOut out;
    out.WriteShort(n);
    for (int i = 0; i < 4; ++i) out.WriteFloat(3.4028235e38f);
    for (int k = 0; k < segments; ++k)
      for (float f : {float(k), float(k) * 2, 1.0f, 0.0f, 0.0f}) out.WriteFloat(f);
    LabelData r(0, "c");
    r.AddItem(out, (ItemTag::kCurve | ItemTag::kTable));
    return r;
  };
  CurveTable table;
  LabelData empty = curveItem(0, 0);
  ReadCurveSegments(LabelItemCursor(empty), table);
  EXPECT_TRUE(table.empty());
  LabelData two = curveItem(2, 2);
  ReadCurveSegments(LabelItemCursor(two), table);
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table[1].c0, 2.0f);
  CurveTable bounded;
  LabelData lying = curveItem(5000, 2);
  // The header claims 5000 segments but data for two follows, so reading has to stop at the item's
  // end.
  ReadCurveSegments(LabelItemCursor(lying), bounded);
  EXPECT_EQ(bounded.size(), 2u);
}
