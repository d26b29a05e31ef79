// The axes engine: ticks, powers of ten, label widths and periods for a table of ranges, the
// margins of a layout, and the frame and labels as drawn primitives.

#include <gtest/gtest.h>

#include <cmath>

#include "platform/gfx/recording_dc.h"
#include "ui/gui/plot/plot_axes.h"

namespace kv::ui {
namespace {

struct TickCase {
  double minimum, maximum;
  int length;
  double step;        // after the exponent is divided out
  int spacing, count, minorPerMajor, exponent;
  double first, last;
  int labelChars;
};

TEST(PlotAxes, TicksExponentsAndLabelWidthsForATableOfRanges) {
  const TickCase cases[] = {
      // 0 to 1 on 300 pixels: d = 25, step 0.05, 20 intervals of 15, long ticks every second.
      {0, 1, 300, 0.05, 15, 20, 2, 0, 0, 1, 3},
      // 2e6: the step doubles to 1e5 (a "1" step, so every tick is long) and 10^6 comes out.
      {0, 2e6, 300, 0.1, 15, 20, 1, 6, 0, 2, 3},
      {0.001, 0.005, 300, 0.5, 37, 8, 2, -3, 1, 5, 1},
      {-1, 1, 200, 0.5, 50, 4, 2, 0, -1, 1, 2},  // "-1": a sign and a digit
      {0, 100, 50, 50, 25, 2, 2, 0, 0, 100, 3},
      // A range narrower than the relative epsilon is widened about its centre.
      {5, 5, 240, 0.0002, 0, 0, 0, 0, 0, 0, 0},
  };
  PlotAxes axes;
  for (const TickCase& c : cases) {
    PlotAxis axis;
    axis.minimum = c.minimum;
    axis.maximum = c.maximum;
    axes.ChooseTicks(axis, c.length);
    PlotAxes::ChooseExponent(axis);
    if (c.spacing == 0) {
      EXPECT_GT(axis.lastTick, axis.firstTick) << c.minimum;
      EXPECT_LE(axis.firstTick, 5);
      EXPECT_GE(axis.lastTick, 5);
      continue;
    }
    EXPECT_NEAR(axis.step, c.step, 1e-9 * std::abs(c.step)) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(axis.tickSpacing, c.spacing) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(axis.tickCount, c.count) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(axis.minorPerMajor, c.minorPerMajor) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(axis.exponent, c.exponent) << c.minimum << ".." << c.maximum;
    EXPECT_NEAR(axis.firstTick, c.first, 1e-9) << c.minimum << ".." << c.maximum;
    EXPECT_NEAR(axis.lastTick, c.last, 1e-9) << c.minimum << ".." << c.maximum;
    EXPECT_EQ(axis.length + (c.length - axis.length), c.length);
    EXPECT_EQ(axis.farMargin, c.length - axis.length) << "the remainder goes to the far margin";
    EXPECT_EQ(PlotAxes::LabelChars(axis), c.labelChars) << c.minimum << ".." << c.maximum;
  }
}

TEST(PlotAxes, LabelPeriodsOnAScreenOf96Dpi) {
  PlotAxes axes;  // text scale 4/3
  PlotAxis x, y;
  x.minimum = y.minimum = 0;
  x.maximum = y.maximum = 1;
  axes.ChooseTicks(x, 300);
  axes.ChooseTicks(y, 300);
  x.labelSize = static_cast<int>(PlotAxes::LabelChars(x) * axes.textScaleX * 6);
  y.labelSize = static_cast<int>(axes.textScaleY * 8);
  EXPECT_EQ(x.labelSize, 24);
  EXPECT_EQ(y.labelSize, 10);
  PlotAxes::ChooseLabelPeriod(x, 3);
  PlotAxes::ChooseLabelPeriod(y, 0);
  EXPECT_EQ(x.labelPeriod, 4);  // labels 0, 0.2, … 1
  EXPECT_EQ(y.labelPeriod, 2);  // labels every 0.1
  EXPECT_EQ(x.firstMajor, 0);
  // A range starting off the label grid: the first labelled tick is the first multiple.
  PlotAxis z;
  z.minimum = 0.05;
  z.maximum = 1;
  axes.ChooseTicks(z, 300);
  z.labelSize = 24;
  PlotAxes::ChooseLabelPeriod(z, 3);
  const double firstLabel = z.firstTick + z.firstMajor * z.step;
  EXPECT_NEAR(std::fmod(firstLabel + 1e-12, z.step * z.labelPeriod), 0, 1e-9);
}

TEST(PlotAxes, LayoutKeepsMarginsForLabelsAndTitlesAndPutsTheTicksOnTheEdges) {
  struct AreaCase {
    int width, height;
    float lowX, lowY, highX, highY;
  };
  const AreaCase cases[] = {{400, 300, 0, 0, 1, 1}, {640, 240, -5, 1e-3f, 5, 5e-3f}, {300, 300, 0, 0, 2e6f, 10}};
  for (const AreaCase& c : cases) {
    PlotAxes axes;
    axes.SetTitles(0, "Time", "s");
    axes.SetTitles(1, "B", "T");
    axes.InitRange({c.lowX, c.lowY}, {c.highX, c.highY});
    EXPECT_EQ(axes.titleRowsX, 6);
    bool labels = false;
    double scale[2], origin[2];
    axes.Layout({c.lowX, c.lowY}, {c.highX, c.highY}, {c.width, c.height}, labels, scale, origin);
    ASSERT_TRUE(labels) << c.width;
    const PlotAxis& x = axes.axes[0];
    const PlotAxis& y = axes.axes[1];
    EXPECT_EQ(y.nearMargin, axes.PtY(6 + 18));
    EXPECT_GE(y.farMargin, axes.PtY(6 + 6));
    EXPECT_GE(x.nearMargin, axes.PtX(6 * PlotAxes::LabelChars(y) + 5));
    EXPECT_EQ(x.nearMargin + x.length + x.farMargin + 1, c.width);
    EXPECT_EQ(y.nearMargin + y.length + y.farMargin + 1, c.height);
    // The first tick at plot-logical 0.5, the last at the far edge.
    for (int k = 0; k < 2; ++k) {
      const PlotAxis& a = axes.axes[k];
      const double p = std::pow(10.0, a.exponent);
      EXPECT_NEAR(p * a.firstTick * scale[k] + origin[k], 0.5, 1e-6);
      EXPECT_NEAR(p * a.lastTick * scale[k] + origin[k], a.length + 0.5, 1e-6);
    }
    // The labels at both ends fit inside their margins.
    EXPECT_LE(axes.rightNeed, x.farMargin);
  }
}

TEST(PlotAxes, ATinyAreaDropsLabelsAndKeepsFourPointMargins) {
  PlotAxes axes;
  axes.InitRange({0, 0}, {1, 1});
  bool labels = true;
  double scale[2], origin[2];
  axes.Layout({0, 0}, {1, 1}, {60, 40}, labels, scale, origin);
  EXPECT_FALSE(labels);
  EXPECT_EQ(axes.axes[1].nearMargin, axes.PtY(4));
  EXPECT_EQ(axes.axes[0].nearMargin, axes.PtX(3));
  // Even smaller: no plot at all.
  axes.Layout({0, 0}, {1, 1}, {12, 12}, labels, scale, origin);
  EXPECT_FALSE(labels);
  EXPECT_EQ(axes.axes[1].length, 0);
  // A range whose ends agree to five digits is widened by one.
  axes.Layout({3, 3}, {3.000001f, 3}, {400, 300}, labels, scale, origin);
  EXPECT_DOUBLE_EQ(axes.axes[0].maximum, 4.0);
}

TEST(PlotAxes, FrameTicksGridAndLabelsAsPrimitives) {
  PlotAxes axes;
  axes.InitRange({0, 0}, {1, 1});
  bool labels = false;
  double scale[2], origin[2];
  axes.Layout({0, 0}, {1, 1}, {400, 300}, labels, scale, origin);
  ASSERT_TRUE(labels);
  gfx::RecordingDC dc({96, 96, 410, 310});
  SetPlotMapMode(dc);
  axes.area.BeginClip(dc);
  axes.DrawFrame(dc, true, 3);
  const auto lines = dc.OfKind(gfx::Primitive::Kind::Line);
  int dotted = 0;
  for (const auto* l : lines) dotted += l->state.pen.style == gfx::Pen::Dot;
  const PlotAxis& x = axes.axes[0];
  const PlotAxis& y = axes.axes[1];
  int longX = 0, longY = 0;
  for (int i = 1; i < x.tickCount; ++i) longX += (i - x.firstMajor) % x.minorPerMajor == 0;
  for (int i = 1; i < y.tickCount; ++i) longY += (i - y.firstMajor) % y.minorPerMajor == 0;
  EXPECT_EQ(dotted, longX + longY) << "a grid line at every inner long tick";
  // Four frame sides plus two ticks (bottom and top, left and right) per tick.
  EXPECT_EQ(static_cast<int>(lines.size()) - dotted, 4 + 2 * (x.tickCount + 1) + 2 * (y.tickCount + 1));
  // Clipped to the plot grown by one pixel.
  ASSERT_TRUE(lines[0]->state.hasClip);
  EXPECT_EQ(lines[0]->state.clip.Width(), x.length + 3);

  dc.Clear();
  axes.area.EndClip(dc);
  axes.DrawTickLabels(dc);
  std::vector<std::string> texts;
  for (const auto* t : dc.OfKind(gfx::Primitive::Kind::Text)) texts.push_back(t->text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "0.0");
  EXPECT_NE(std::find(texts.begin(), texts.end(), "1.0"), texts.end());
}

TEST(PlotAxes, AnExponentGoesIntoTheTitleAsASuperscript) {
  PlotAxes axes;
  axes.SetTitles(0, "Flux", nullptr);
  axes.InitRange({0, 0}, {2e6f, 1});
  bool labels = false;
  double scale[2], origin[2];
  axes.Layout({0, 0}, {2e6f, 1}, {400, 300}, labels, scale, origin);
  ASSERT_EQ(axes.axes[0].exponent, 6);
  gfx::RecordingDC dc({96, 96, 410, 310});
  SetPlotMapModeDown(dc);
  axes.area.EndClip(dc);
  axes.DrawTitles(dc, {400, 300});
  std::vector<std::string> texts;
  for (const auto* t : dc.OfKind(gfx::Primitive::Kind::Text)) texts.push_back(t->text);
  EXPECT_EQ(texts, (std::vector<std::string>{"Flux*10", "6"}));
}

}  // namespace
}  // namespace kv::ui
