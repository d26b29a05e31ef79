// The curve editor's engine half: cell texts, pasted points, knot checks, insertion, deletion
// with a fixed first knot, the cached value of B-H curves and the automatic view.
#include "data/editing/curve_edit.h"

#include "data/curves/effective_bh.h"

#include <clocale>
#include <gtest/gtest.h>
#include <string>

namespace {

CurveEditModel BhModel(CSpline& curve) {
  CurveAxis h{"H", "A/m", "", 2, 0, "Iron"}, b{"B", "T", "", 2, 2, "Iron"};
  CurvePointFormat f;
  f.swapAxes = true;
  f.firstPointFixed = true;
  return CurveEditModel(curve, h, b, f);
}

TEST(CurveCells, TextsGiveTheGridsErrorCodes) {
  struct Case { const char* text; int error; double value; } cases[] = {
      {"1.5", kCellOk, 1.5},      {"  2 ", kCellOk, 2},         {"", kCellEmpty, 0},       {"   ", kCellEmpty, 0},
      {"1.5 m", kCellNotNumber, 0}, {"1,5", kCellNotNumber, 0}, {"inf", kCellNotNumber, 0}, {"nan", kCellNotNumber, 0},
      // Read as a float: beyond its range a number overflows and is no number; the largest
      // float itself lies on the limit.
      {"1e39", kCellNotNumber, 0}, {"-1e39", kCellNotNumber, 0}, {"3.5e38", kCellNotNumber, 0},
      {"-3.4028236e38", kCellNotNumber, 0},
      {"3.4028235e38", kCellOutOfRange, 0}, {"-3.4028235e38", kCellOutOfRange, 0}, {"3.4e38", kCellOk, 3.4e38f},
      {"+4", kCellOk, 4}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(ReadCurveCellText(c.text, v), c.error) << c.text;
    if (c.error == kCellOk) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  EXPECT_EQ(CheckCurveValueKind(2, 0), kCellNotPositive);
  EXPECT_EQ(CheckCurveValueKind(1, 0), kCellOk);
  EXPECT_EQ(CheckCurveValueKind(1, -1e-9), kCellNegative);
  EXPECT_EQ(CurveCellMessage(kCellNotPositive), 30024u);
  EXPECT_EQ(CurveCellMessage(kCellOutOfRange), 30037u);
}

TEST(CurvePaste, LinesAndTokensFollowTheLayoutRules) {
  using P = std::vector<std::pair<float, float>>;
  struct Case { const char* what; std::string text; P points; } cases[] = {
      {"one line of six", "1,10;2\t20,3;30", {{1, 10}, {2, 20}, {3, 30}}},
      {"odd last token dropped", "1,10,2", {{1, 10}}},
      {"two lines of two", "1\t10\n2\t20\n", {{1, 10}, {2, 20}}},
      {"x over y", "1\t2\t3\n10\t20\t30", {{1, 10}, {2, 20}, {3, 30}}},
      {"blank lines dropped", "\n1;10\n  \n2;20\r\n\n3;30\n", {{1, 10}, {2, 20}, {3, 30}}},
      {"short line adds nothing", "1;10\n5\n2;20", {{1, 10}, {2, 20}}},
      {"unreadable token drops its pair", "1;x\n2;20\n3;30", {{2, 20}, {3, 30}}},
      {"quotes and escapes", "\"1\";\"10\"\n2\\;;20\n3;30", {{1, 10}, {3, 30}}},
      {"numbers with units refused", "1 m;2\n2;3\n4;5", {{2, 3}, {4, 5}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCurvePointsText(c.text), c.points) << c.what;
  // A huge paste is bounded.
  std::string many;
  for (int k = 0; k < 1000; ++k) many += std::to_string(k) + ";1\n";
  EXPECT_EQ(ParseCurvePointsText(many, 10).size(), 10u);
}

TEST(CurvePaste, DecimalCommaLocaleDoesNotChangeTheReading) {
  const std::string had = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no German locale";
  EXPECT_EQ(ParseCurvePointsText("0.5;1.25\n1.5;2.5\n2.5;3"),
            (std::vector<std::pair<float, float>>{{0.5f, 1.25f}, {1.5f, 2.5f}, {2.5f, 3}}));
  double v = 0;
  EXPECT_EQ(ReadCurveCellText("0.75", v), kCellOk);
  EXPECT_EQ(v, 0.75);
  std::setlocale(LC_NUMERIC, had.c_str());
}

TEST(CurveModel, BhCurveKeepsItsFixedOriginAndFallsBackToVacuum) {
  CSpline curve;
  curve.emptyValue = 795.7747f;
  curve.SetPoint(0, 0);
  curve.GetKnot(0)->b = curve.emptyValue;
  CurveEditModel m = BhModel(curve);
  int notices = 0;
  m.onChange = [&](int) { ++notices; };
  // Table points are the knots (B, H) less the offset; both columns must be > 0.
  EXPECT_EQ(m.AddPoint(1.2, 300), 1);
  EXPECT_EQ(m.AddPoint(1.5, 1500), 2);
  EXPECT_EQ(m.AddPoint(1.7, 0), -1);          // H = 0 refused
  EXPECT_EQ(m.AddPoint(1.500001, 2000), -1);  // the same B to the digits
  EXPECT_EQ(curve.Count(), 3);
  EXPECT_EQ(notices, 4);
  EXPECT_EQ(m.GetPoint(2), (std::pair<double, double>{1.5, 1500}));
  const float slope = static_cast<float>(curve.GetKnot(0)->b);
  EXPECT_FLOAT_EQ(curve.emptyValue, slope);  // the cached value follows the first slope
  m.SetAll(0);
  EXPECT_TRUE(m.DeleteSelected());
  ASSERT_EQ(curve.Count(), 1);  // the origin stays
  EXPECT_EQ(curve.GetKnot(0)->x, 0);
  EXPECT_FLOAT_EQ(static_cast<float>(curve.GetKnot(0)->b), slope);  // a line with the slope it had
  m.SetAll(0);
  EXPECT_FALSE(m.DeleteSelected());
  // A negative slope falls back to vacuum.
  curve.GetKnot(0)->b = -1;
  curve.emptyValue = -1;
  m.SyncCachedValue();
  EXPECT_FLOAT_EQ(curve.emptyValue, static_cast<float>(kVacuumSlopeHB));
  EXPECT_TRUE(m.Modified());
}

TEST(CurveModel, SecondCurveFollowsStructuralChangesOnly) {
  CSpline curve, effective;
  curve.SetPoint(0, 0);
  CurveEditModel m = BhModel(curve);
  m.SetSecondCurve(&effective);
  m.AddPoint(1.2, 300);
  m.AddPoint(1.5, 1500);
  EXPECT_GE(effective.Count(), 2);
  effective.GetKnot(1)->y = -5;
  m.SetSelected(1, 0);
  m.Changed(CurveEditModel::kSelection);
  EXPECT_EQ(effective.GetKnot(1)->y, -5);  // selecting rebuilds nothing
  m.AddPoint(1.7, 6000);
  CSpline expected;
  MakeEffectiveCurve(expected, curve, 0);
  ASSERT_EQ(effective.Count(), expected.Count());
  for (int k = 0; k < expected.Count(); ++k) EXPECT_EQ(effective.GetKnot(k)->y, expected.GetKnot(k)->y) << k;
}

TEST(CurveModel, SelectionRangeAndAnchor) {
  CSpline curve;
  CurveAxis t{"T", "K", "", 0, 300, ""}, k{"k", "", "", 2, 1, ""};
  CurveEditModel m(curve, t, k, {});
  for (int x = 1; x <= 5; ++x) m.AddPoint(x, x);
  m.SelectRange(3, 1, 0);
  EXPECT_EQ(m.SelectedIndices(), (std::vector<int>{1, 2}));
  m.SelectRange(-4, 2, 2);  // from outside counts as 0; toggles 0 and 1, selects 2
  EXPECT_EQ(m.SelectedIndices(), (std::vector<int>{0, 2}));
  m.SelectRange(0, 9, 0);   // to outside: nothing
  EXPECT_EQ(m.SelectedIndices(), (std::vector<int>{0, 2}));
  m.SetAnchor(7);
  EXPECT_EQ(m.Anchor(), 0);
  m.SetAnchor(4);
  EXPECT_EQ(m.Anchor(), 4);
  EXPECT_TRUE(m.DeleteSelected());
  EXPECT_EQ(curve.Count(), 3);
  EXPECT_FLOAT_EQ(curve.emptyValue, 2);  // outside B-H mode: the first knot's y
}

TEST(CurveModel, AutomaticViewWithoutKnotsUsesTheAxesDefaults) {
  CSpline curve;
  CurveAxis anyX{"T", "", "", 0, 300, ""}, positiveY{"k", "", "", 2, 1, ""};
  CurveEditModel m(curve, anyX, positiveY, {});
  EXPECT_EQ(m.AutomaticExtents(curve), (std::array<float, 4>{-300, 0, 300, 1}));
  EXPECT_EQ(curve.limits[2], 300);
  m.AddPoint(100, 2);
  m.AddPoint(200, 4);
  const auto e = m.AutomaticExtents(curve);
  EXPECT_FLOAT_EQ(e[0], 0);
  EXPECT_FLOAT_EQ(e[2], 220);
  EXPECT_GE(e[3], 4.4f);
}

}  // namespace
