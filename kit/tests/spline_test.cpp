#include "kit/format/spline.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

void SetPoints(SplineMisc& spline, const std::vector<std::pair<double, double>>& points) {
  for (auto [x, y] : points) spline.SetPoint(x, y);
}

double Slope(const SplineMisc& s, double x, double h = 1e-6) {
  return (s.Evaluate(x + h) - s.Evaluate(x - h)) / (2 * h);
}

}  // namespace

TEST(Spline, EmptyAndSingleKnot) {
  SplineMisc spline;
  spline.emptyValue = 7;
  EXPECT_EQ(7.0, spline.Evaluate(3));
  EXPECT_EQ(nullptr, spline.FindSegment(0));
  EXPECT_EQ(nullptr, spline.GetKnot(0));
  EXPECT_EQ(0, spline.changed);
  spline.SetPoint(1, 4);
  EXPECT_EQ(1, spline.changed);
  EXPECT_EQ(4.0, spline.Evaluate(-10));
  EXPECT_EQ(4.0, spline.Evaluate(10));
  spline.RemovePoint(0);
  EXPECT_EQ(0, spline.Count());
  EXPECT_EQ(nullptr, spline.First());
  EXPECT_EQ(7.0, spline.Evaluate(3));
}

TEST(Spline, TwoKnotsGiveTheStraightLineEverywhere) {
  SplineMisc spline;
  SetPoints(spline, {{1, 2}, {3, 6}});
  for (double x : {-2.0, 1.0, 1.5, 3.0, 8.0}) EXPECT_NEAR(2 * x, spline.Evaluate(x), 1e-12) << x;
}

TEST(Spline, ThroughThreeKnotsWithNaturalEnds) {
  SplineMisc spline;
  SetPoints(spline, {{0, 0}, {1, 1}, {2, 0}});
  EXPECT_NEAR(0, spline.Evaluate(0), 1e-12);
  EXPECT_NEAR(1, spline.Evaluate(1), 1e-12);
  EXPECT_NEAR(0, spline.Evaluate(2), 1e-12);
  EXPECT_NEAR(0, Slope(spline, 1), 1e-6);        // symmetric: the maximum lies at x = 1
  EXPECT_EQ(0.0, spline.GetKnot(0)->c);          // zero curvature at both ends
  EXPECT_EQ(0.0, spline.GetKnot(2)->c);
  double min = 0, max = 0;
  spline.GetMinMax(0, 2, min, max);
  EXPECT_NEAR(0, min, 1e-12);
  EXPECT_NEAR(1, max, 1e-12);
  // Linear continuation with the end slopes.
  const double firstSlope = spline.GetKnot(0)->b;
  EXPECT_NEAR(-0.5 * firstSlope, spline.Evaluate(-0.5), 1e-12);
  EXPECT_NEAR(spline.GetKnot(2)->b, spline.Evaluate(3) - spline.Evaluate(2), 1e-12);
}

TEST(Spline, WeightedSplineKeepsSlopeContinuousAtUnevenKnots) {
  SplineMisc spline;
  SetPoints(spline, {{0, 0}, {0.5, 0.9}, {1.5, 1.3}, {2, 1.4}, {4, 1.45}, {7, 1.5}});
  for (int i = 0; i < spline.Count(); ++i) {
    const SplineMisc::splineNode* k = spline.GetKnot(i);
    EXPECT_NEAR(k->y, spline.Evaluate(k->x), 1e-6) << i;
    if (i > 0 && i + 1 < spline.Count()) {
      // The slope arriving from the left equals the slope leaving to the right.
      const SplineMisc::splineNode* p = k->prev;
      const double t = static_cast<double>(k->x) - p->x;
      const double arriving = p->b + 2 * p->c * t + 3 * p->d * t * t;
      EXPECT_NEAR(k->b, arriving, 1e-9) << i;
    }
  }
  // The end slope of the last knot is that of the last segment's end.
  const SplineMisc::splineNode* last = spline.GetKnot(spline.Count() - 1);
  const SplineMisc::splineNode* p = last->prev;
  const double t = static_cast<double>(last->x) - p->x;
  EXPECT_NEAR(last->b, p->b + 2 * p->c * t + 3 * p->d * t * t, 1e-9);
}

TEST(Spline, SetPointKeepsKnotsOrderedAndUnique) {
  SplineMisc spline;
  EXPECT_EQ(0, spline.SetPoint(2, 1));
  EXPECT_EQ(1, spline.SetPoint(3, 1));
  EXPECT_EQ(0, spline.SetPoint(1, 5));  // smaller than all: the new first knot
  EXPECT_EQ(1.0f, spline.First()->x);
  EXPECT_EQ(1, spline.SetPoint(2, 9));  // existing x: y replaced, its index returned
  EXPECT_EQ(3, spline.Count());
  EXPECT_EQ(9.0f, spline.GetKnot(1)->y);
  EXPECT_EQ(3, spline.SetPoint(4, 0));  // larger than all: at the end
  EXPECT_EQ(spline.GetKnot(3), spline.First()->prev);  // the list is circular
  EXPECT_EQ(spline.GetKnot(0), spline.GetKnot(4));

  // Two doubles that are one float are one knot (no zero-length segment).
  SplineMisc same;
  same.SetPoint(0.1, 1);
  same.SetPoint(0.1, 2);
  same.SetPoint(0.5, 3);
  EXPECT_EQ(2, same.Count());
  EXPECT_EQ(2.0f, same.First()->y);
  EXPECT_TRUE(std::isfinite(same.Evaluate(0.3)));

  EXPECT_EQ(-1, same.SetPoint(std::nan(""), 1));
  EXPECT_EQ(-1, same.SetPoint(1e300, 1));
  EXPECT_EQ(2, same.Count());
}

TEST(Spline, StoredKnotsKeepTheirCoefficients) {
  struct Stored : SplineMisc {
    using SplineMisc::AppendStoredKnot;
  } spline;
  spline.AppendStoredKnot(0, 1, 2, 0.5, 0.25);
  spline.AppendStoredKnot(1, 4, 1, 0, 0);
  spline.AppendStoredKnot(3, 5, 0, 0, 0);
  EXPECT_EQ(0, spline.changed);  // as read: no mark and no recomputation
  EXPECT_EQ(3, spline.Count());
  EXPECT_EQ(spline.GetKnot(2), spline.First()->prev);
  EXPECT_EQ(spline.First(), spline.GetKnot(2)->next);
  EXPECT_EQ(spline.GetKnot(1), spline.First()->next);
  EXPECT_EQ(2.0, spline.GetKnot(0)->b);
  EXPECT_EQ(1 + 0.5 * 2 + 0.25 * 0.5 + 0.125 * 0.25, spline.Evaluate(0.5));
  EXPECT_EQ(spline.GetKnot(1), spline.FindSegment(2));
  spline.SetPoint(2, 4.5);  // an edit recomputes everything
  EXPECT_EQ(1, spline.changed);
  EXPECT_NE(2.0, spline.GetKnot(0)->b);
}

TEST(Spline, RemoveAndClear) {
  SplineMisc spline;
  SetPoints(spline, {{0, 0}, {1, 1}, {2, 4}});
  spline.changed = 0;
  spline.RemovePoint(5);
  spline.RemovePoint(-1);
  EXPECT_EQ(0, spline.changed);
  EXPECT_EQ(3, spline.Count());
  spline.RemovePoint(0);
  EXPECT_EQ(1, spline.changed);
  EXPECT_EQ(1.0f, spline.First()->x);
  EXPECT_NEAR(2.5, spline.Evaluate(1.5), 1e-12);  // two knots left: a straight line
  spline.Clear();
  EXPECT_EQ(0, spline.Count());
  EXPECT_EQ(0, spline.SetPoint(5, 5));
}

TEST(Spline, FindSegmentAndIndexOfX) {
  SplineMisc spline;
  SetPoints(spline, {{1, 0}, {2, 1}, {3, 0}});
  EXPECT_EQ(SplineMisc::BeforeFirst(), spline.FindSegment(0.5));
  EXPECT_EQ(spline.GetKnot(0), spline.FindSegment(1));
  EXPECT_EQ(spline.GetKnot(1), spline.FindSegment(2.5));
  EXPECT_EQ(spline.GetKnot(2), spline.FindSegment(9));
  EXPECT_EQ(spline.Evaluate(2.5), spline.Evaluate(2.5, spline.FindSegment(2.5)));
  EXPECT_EQ(0, spline.IndexOfX(1.0000001));
  EXPECT_EQ(2, spline.IndexOfX(3));
  EXPECT_EQ(-1, spline.IndexOfX(1.01));
}

TEST(Spline, PointsAlongSegments) {
  SplineMisc spline;
  SetPoints(spline, {{0, 0}, {1, 1}, {2, 0}});
  const PointF mid = spline.PointOnSegment(0, 0.5);
  EXPECT_FLOAT_EQ(0.5f, mid.x);
  EXPECT_FLOAT_EQ(static_cast<float>(spline.Evaluate(0.5)), mid.y);
  const PointF beyond = spline.PointOnSegment(1, 1.5);  // past knot 2 with its slope
  EXPECT_FLOAT_EQ(2.5f, beyond.x);
  EXPECT_FLOAT_EQ(static_cast<float>(0.5 * spline.GetKnot(2)->b), beyond.y);
  const PointF before = spline.PointOnSegment(0, -1);
  EXPECT_FLOAT_EQ(-1, before.x);
  EXPECT_FLOAT_EQ(static_cast<float>(-spline.GetKnot(0)->b), before.y);
  const PointF clamped = spline.PointOnSegment(7, 0);  // segment index kept in range
  EXPECT_FLOAT_EQ(1, clamped.x);
}

TEST(Spline, RangeOverAnInterval) {
  SplineMisc spline;
  SetPoints(spline, {{0, -10}, {1, 1}, {2, 0}, {3, 2}});
  double min = 0, max = 0;
  // Over [0.5, 1.5] the curve stays far from the knot value -10 at x = 0.
  spline.GetMinMax(0.5, 1.5, min, max);
  EXPECT_GT(min, -10);
  double sampledMin = 1e9, sampledMax = -1e9;
  for (double x = 0.5; x <= 1.5; x += 1e-4) {
    sampledMin = std::min(sampledMin, spline.Evaluate(x));
    sampledMax = std::max(sampledMax, spline.Evaluate(x));
  }
  EXPECT_NEAR(sampledMin, min, 1e-6);
  EXPECT_NEAR(sampledMax, max, 1e-6);

  spline.GetMinMax(-1, 4, min, max);
  EXPECT_LT(min, -10);  // the line before the first knot goes lower still
  RectF rect{0, 0, 3, 0};
  spline.GetMinMaxRect(rect);
  EXPECT_FLOAT_EQ(-10, rect.top);
  EXPECT_GE(rect.bottom, 2);

  // Beyond the last knot only the straight continuation counts.
  spline.GetMinMax(5, 6, min, max);
  EXPECT_EQ(std::min(spline.Evaluate(5), spline.Evaluate(6)), min);
  EXPECT_EQ(std::max(spline.Evaluate(5), spline.Evaluate(6)), max);
}
