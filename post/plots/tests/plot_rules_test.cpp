// The plots' rules: the vertical range of an XY plot's group, the marker positions, the
// choice of the group at opening, the walk along a plate capacitor's contour (exact at the
// nodes: U = 1 - x / 2), the step marks, the closing contours, and the time plot's y range.
#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/plots/circuit_layout.h"
#include "post/plots/time_plot.h"
#include "post/plots/xy_plot.h"
#include "post/plots/tests/plate_case.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::plots;
using post_test::SolvedProblem;
using plots_test::Plate;

TEST(XYPlotRules, VerticalRangeOfAGroup) {
  struct Case {
    float min, max, lo, hi;
  } cases[] = {
      {5, 5, 4.99f, 5.01f},             // a constant widens by a hundredth of its order
      {0, 0, -0.001f, 0.001f},          // zero everywhere
      {FLT_MAX, -FLT_MAX, -0.001f, 0.001f},  // no values
      {2, 1, 1, 2},                     // reversed ends are exchanged
      {0, 3.14159f, 0, 3.14f},          // from zero: the ends round to 3 digits, nothing added
      {-2.71828f, 3.14159f, -2.72f, 3.15f},
  };
  for (const Case& c : cases) {
    const auto [lo, hi] = PlotVerticalRange(c.min, c.max);
    EXPECT_NEAR(lo, c.lo, 1e-6f * std::max(1.0f, std::fabs(c.lo))) << c.min << " " << c.max;
    EXPECT_NEAR(hi, c.hi, 1e-6f * std::max(1.0f, std::fabs(c.hi))) << c.min << " " << c.max;
  }
}

TEST(XYPlotRules, MarkersOfThreeCurvesStartApartAndRepeatEvery72Units) {
  const int first[] = {24, 48, 72};
  for (int j = 0; j < 3; ++j) {
    int last = -1;
    const std::vector<int> x = MarkerPositions(0, 300, j, 3, last);
    ASSERT_FALSE(x.empty());
    EXPECT_EQ(x.front(), first[j]);
    for (std::size_t i = 1; i < x.size(); ++i) EXPECT_EQ(x[i] - x[i - 1], 72);
    EXPECT_LE(x.back(), 300);
  }
  // A segment that ends on the last marker drawn does not draw it twice; one beyond the
  // segment gives none.
  int last = -1;
  EXPECT_EQ(MarkerPositions(0, 24, 0, 3, last), std::vector<int>{24});
  EXPECT_TRUE(MarkerPositions(24, 40, 0, 3, last).empty());
  EXPECT_TRUE(MarkerPositions(0, 10, 0, 3, last).empty());
}

values::Contour Polyline(std::initializer_list<values::Vec2f> points) {
  values::Contour k;
  values::Branch& b = k.AddBranch();
  std::vector<values::Vec2f> p(points);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) k.AddPart(b, p[i], {}, p[i + 1], {}, 0);
  k.Recalc();
  return k;
}

TEST(XYPlotRules, GroupsAtOpeningAndTheWalkAlongAPlate) {
  Plate plate;
  SolvedProblem solved(plate.c);
  ResultsDocument& doc = *solved;
  // The view's quantity 3 picks the group {1, 2, 3, 27, 28} with quantity 3 alone; a
  // quantity in no row (14 in electrostatics) leaves the first group with its leading one.
  {
    XYPlotModel plot(doc, 3);
    EXPECT_EQ(plot.CurrentGroupIndex(), 1);
    EXPECT_EQ(plot.CurrentGroup().shownMask, 1u << 3);
    EXPECT_EQ(plot.Groups().size(), 6u);
    XYPlotModel other(doc, 14);
    EXPECT_EQ(other.CurrentGroupIndex(), 0);
    EXPECT_EQ(other.CurrentGroup().shownMask, 1u);
    // A copy takes the group and the shown curves.
    other.CopyChoice(plot);
    EXPECT_EQ(other.CurrentGroupIndex(), 1);
    EXPECT_EQ(other.CurrentGroup().shownMask, 1u << 3);
  }
  XYPlotModel plot(doc, 0);
  // Along y = 0.5 from x = 0.1 to 1.9, then up to y = 0.9: two drawn parts.
  const values::Contour path = Polyline({{0.1f, 0.5f}, {1.9f, 0.5f}, {1.9f, 0.9f}});
  ASSERT_TRUE(plot.Rebuild(path));
  EXPECT_NEAR(plot.ContourLength(), 2.2, 1e-6);
  ASSERT_FALSE(plot.Pieces().empty());
  double covered = 0;
  for (const ContourPiece& p : plot.Pieces()) {
    covered += p.x2 - p.x1;
    for (const auto& [s, v] : {std::pair{p.x1, p.a}, std::pair{p.x2, p.e}}) {
      const double x = s <= 1.8 ? 0.1 + s : 1.9;
      EXPECT_NEAR(v[0], 1 - x / 2, 1e-4) << "s = " << s;
      EXPECT_NEAR(v[1], 0.5, 1e-3);
    }
  }
  EXPECT_NEAR(covered, 2.2, 1e-4);
  // The potential falls from 0.95 to 0.05: range 0.95 down to 0.05, rounded outward.
  const auto range = plot.QuantityRange(0);
  EXPECT_NEAR(range.first, 0.05, 1e-4);
  EXPECT_NEAR(range.second, 0.95, 1e-4);
  const auto [lo, hi] = plot.VerticalRange();
  EXPECT_LE(lo, range.first);
  EXPECT_GE(hi, range.second);
  // Step marks: where each drawn part begins (the first at 0, the second at 1.8) and the end.
  const auto marks = plot.StepMarks();
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_NEAR(marks[0].x, 0, 1e-6);
  EXPECT_NEAR(marks[1].x, 1.8, 1e-5);
  EXPECT_NEAR(marks[1].y, 0.05, 1e-4);
  EXPECT_NEAR(marks[2].x, 2.2, 1e-5);

  // Selecting a group by its leading quantity, a mask, toggling.
  plot.SelectGroup(4, 0xFFFF);
  EXPECT_EQ(plot.CurrentGroup().Leading(), 4);
  plot.SelectGroup(4, (1u << 4) | (1u << 5));
  EXPECT_EQ(plot.ShownCount(), 2);
  ASSERT_EQ(plot.ShownQuantities().size(), 2u);
  EXPECT_EQ(plot.ShownQuantities()[1], std::make_pair(5, 1));
  plot.ToggleQuantity(4);
  plot.ToggleQuantity(5);  // the last one shown stays
  EXPECT_EQ(plot.ShownCount(), 1);
  // Dx = eps0 * 3 * 0.5 along the whole path.
  EXPECT_GT(plot.CurrentGroup().max, 0);

  // Two branches or no length: the plot closes.
  values::Contour two = Polyline({{0.1f, 0.5f}, {1.9f, 0.5f}});
  values::Branch& second = two.AddBranch();
  two.AddPart(second, {0.2f, 0.2f}, {}, {0.3f, 0.2f}, {}, 0);
  two.Recalc();
  EXPECT_FALSE(plot.Rebuild(two));
  EXPECT_FALSE(plot.Rebuild(values::Contour{}));
}

TEST(TimePlotRules, YRangeOfTheRows) {
  const std::vector<float> times = {1, 2, 3};
  struct Case {
    std::vector<std::vector<float>> rows;
    float lo, hi;
  } cases[] = {
      {{{5}, {5}, {5}}, 2.5f, 7.5f},
      {{{0}, {0}, {0}}, -0.5f, 0.5f},
      {{{}, {}, {}}, 0, 1},
      {{{1, -2}, {4, 3}, {0, 0}}, -2, 4},
  };
  for (const Case& c : cases) {
    const auto [lo, hi] = FitTimeRange(c.rows, times, 1, 3);
    EXPECT_FLOAT_EQ(lo, c.lo);
    EXPECT_FLOAT_EQ(hi, c.hi);
  }
  // Rows whose time lies outside the x range do not count.
  const auto [lo, hi] = FitTimeRange({{1}, {100}, {3}}, times, 2.5f, 3);
  EXPECT_FLOAT_EQ(lo, 1.5f);
  EXPECT_FLOAT_EQ(hi, 4.5f);
}

}  // namespace

namespace kv::post::plots {
namespace {

// Where each view sits: (row, col), or (-1, -1) when hidden.
std::array<std::pair<int, int>, 4> Places(const CircuitLayout& l) {
  std::array<std::pair<int, int>, 4> out{};
  for (int v = 0; v < 4; ++v) out[static_cast<std::size_t>(v)] = l.At(v).visible ? std::pair{l.At(v).row, l.At(v).col} : std::pair{-1, -1};
  return out;
}

TEST(CircuitLayoutRules, ArrangementsPlaceTheVisibleViewsInTableOrder) {
  using P = std::array<std::pair<int, int>, 4>;
  CircuitLayout l;
  EXPECT_EQ(Places(l), (P{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}));
  EXPECT_EQ(l.ViewsText(), "schematics 1 0 0 currentPlot 1 1 0 voltagePlot 1 1 1 table 1 0 1 ");
  // The grid of two columns needs all four views; three go in one column.
  l.SetVisible(CircuitLayout::kTable, false);
  EXPECT_TRUE(l.Arrange(-1));
  EXPECT_EQ(std::pair(l.Rows(), l.Cols()), std::pair(3, 1));
  EXPECT_EQ(Places(l), (P{{{0, 0}, {1, 0}, {2, 0}, {-1, -1}}}));
  EXPECT_FALSE(l.Arrange(CircuitLayout::kColumn));
  EXPECT_TRUE(l.Arrange(CircuitLayout::kRow));
  EXPECT_EQ(std::pair(l.Rows(), l.Cols()), std::pair(1, 3));
  EXPECT_EQ(Places(l), (P{{{0, 0}, {0, 1}, {0, 2}, {-1, -1}}}));
  l.SetVisible(CircuitLayout::kTable, true);
  l.Arrange(CircuitLayout::kGrid);
  EXPECT_EQ(Places(l), (P{{{0, 0}, {0, 1}, {1, 0}, {1, 1}}}));
  // One view fills the window; none brings the schematic back.
  for (int v = 0; v < 4; ++v) l.SetVisible(v, v == CircuitLayout::kVoltagePlot);
  EXPECT_FALSE(l.Arrange(-1));
  EXPECT_EQ(std::pair(l.Rows(), l.Cols()), std::pair(1, 1));
  l.SetVisible(CircuitLayout::kVoltagePlot, false);
  l.EnsureOneVisible();
  EXPECT_TRUE(l.At(CircuitLayout::kSchematic).visible);
  EXPECT_EQ(l.VisibleCount(), 1);
}

TEST(CircuitLayoutRules, SettingsAreReadBackAndBadOnesIgnored) {
  CircuitLayout saved;
  saved.SetVisible(CircuitLayout::kCurrentPlot, false);
  saved.Arrange(CircuitLayout::kRow);
  CircuitLayout read;
  read.Load(saved.GetArrangement(), saved.ViewsText());
  EXPECT_EQ(read.ViewsText(), saved.ViewsText());
  EXPECT_EQ(read.GetArrangement(), CircuitLayout::kRow);
  EXPECT_EQ(std::pair(read.Rows(), read.Cols()), std::pair(1, 3));
  // An arrangement out of range and an empty text keep what there is; unknown words and a
  // damaged record change nothing of theirs.
  CircuitLayout kept;
  kept.Load(7, "");
  EXPECT_EQ(kept.GetArrangement(), CircuitLayout::kGrid);
  EXPECT_EQ(kept.ViewsText(), CircuitLayout().ViewsText());
  kept.Load(0, "legend table 0 3 3 schematics x y z");
  EXPECT_EQ(kept.GetArrangement(), CircuitLayout::kColumn);
  EXPECT_FALSE(kept.At(CircuitLayout::kTable).visible);
  EXPECT_EQ(kept.At(CircuitLayout::kTable).row, 3);
  EXPECT_TRUE(kept.At(CircuitLayout::kSchematic).visible);
  EXPECT_EQ(kept.At(CircuitLayout::kSchematic).row, 0);
  EXPECT_EQ(std::pair(kept.Rows(), kept.Cols()), std::pair(2, 2));
  // Four words are read at most: a word that names no view uses up one of them.
  CircuitLayout four;
  four.Load(2, "a b c d table 0 3 3");
  EXPECT_TRUE(four.At(CircuitLayout::kTable).visible);
  EXPECT_EQ(four.At(CircuitLayout::kTable).row, 0);
}

}  // namespace
}  // namespace kv::post::plots
