/*
 * Fits two plot axes into a pixel area and draws titles, tick labels, frame, ticks and grid from
 * the result. Text scales and titles come first, because Layout turns them into margins, tick
 * steps, label periods and the data transform, and the drawing methods only read what it stored in
 * the two axes. Layout repeats its steps because margins depend on label widths, labels on ticks,
 * and ticks on the length the margins leave. The drawing methods assume different origins and y
 * directions, so the caller sets the map mode and viewport for each. PlotTransform applies the
 * scale and origin that Layout hands out.
 */
#include "ui/gui/plot/plot_axes.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "platform/gfx/colours.h"
#include "kit/format/rounding.h"
#include "ui/gui/markup/bitmap_control.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::ui {

// The area keeps a pointer to its owner because BeginClip and EndClip read margins and size
// through it.
PlotAxes::PlotAxes() { area.axes = this; }

PlotAxes::PlotAxes(gfx::DC& dc, double factor) : PlotAxes() { MeasureText(dc, factor); }

PlotAxes::PlotAxes(const PlotAxes& other) { *this = other; }

PlotAxes& PlotAxes::operator=(const PlotAxes& other) {
  reserved = other.reserved;
  textScaleX = other.textScaleX;
  textScaleY = other.textScaleY;
  scaleFactor = other.scaleFactor;
  axes[0] = other.axes[0];
  axes[1] = other.axes[1];
  titleRowsY = other.titleRowsY;
  titleRowsX = other.titleRowsX;
  area = other.area;
  // Copying the area also copied the other object's pointer; without this line the copy would clip
  // with the margins of its source, or with a dangling pointer once that is gone.
  area.axes = this;
  size = other.size;
  rightNeed = other.rightNeed;
  topNeed = other.topNeed;
  return *this;
}

void PlotAxes::MeasureText(gfx::DC& dc, double factor) {
  MeasureResolution(dc.GetDeviceCaps(gfx::LOGPIXELSX), dc.GetDeviceCaps(gfx::LOGPIXELSY), factor);
}

// The text scales are pixels per point: 96 dpi with factor 1 gives 1.333, 600 dpi gives 8.33.
void PlotAxes::MeasureResolution(int dpiX, int dpiY, double factor) {
  scaleFactor = factor;
  const float inch = 1.0f / 72.0f;
  textScaleX = static_cast<float>(dpiX * inch * factor);
  textScaleY = static_cast<float>(dpiY * inch * factor);
}

// A null title or unit is stored as empty text, which DrawTitles tests for.
void PlotAxes::SetTitles(int axis, const char* title, const char* unit) {
  axes[axis].title = title != nullptr ? title : "";
  axes[axis].unit = unit != nullptr ? unit : "";
}

// The range is not used. At 96 dpi both row values become 8 / 1.333 + 0.5, cut to 6, so Layout
// reserves 6 + 18 = 24 points below the plot. A text scale above 16 gives 0, and Layout then takes
// its smaller fixed margins.
void PlotAxes::InitRange(FloatPoint, FloatPoint) {
  titleRowsX = titleRowsY = static_cast<int>(8 / textScaleY + 0.5);
}

// Chooses a step of 5 or 10 times a power of ten that keeps ticks at least 12 pixels apart where
// the length allows. For 0 to 1 on 200 pixels, d is 16 and the first step 0.05 gives 20 intervals
// of 10 pixels; doubling it to 0.1 gives 10 intervals of 20.
void PlotAxes::ChooseTicks(PlotAxis& axis, int L) const {
  const int d = std::max(1, L / 12);
  double a = axis.minimum, b = axis.maximum;
  const double eps = std::max(-a, b) * 1.1920929e-6 * d;
  // A range too narrow for its magnitude is widened about its middle, so that neighbouring ticks
  // still differ by more than float precision.
  if (b - a < eps) {
    const double c = (a + b) / 2;
    a = c - eps;
    b = c + eps;
  }
  double f = 0.5 * std::pow(10.0, std::ceil(std::log10((b - a) / d)));
  double first = std::floor(a / f) * f, last = std::ceil(b / f) * f;
  int spacing = L / std::max(1, static_cast<int>((last - first) / f + 0.5));
  bool byTwo = true;
  int lastFactor = 0;
  // The factors alternate 2, 5, 2, so the step stays 5 or 10 times a power of ten. The test of d
  // ends the loop for short axes: a range across zero always needs two intervals, which on 23
  // pixels would stay at 11 for ever. From 24 pixels on, two intervals reach 12.
  while (spacing < 12 && d != 1) {
    const double m = byTwo ? 2 : 5;
    lastFactor = byTwo ? 2 : 5;
    byTwo = !byTwo;
    f *= m;
    first = std::floor(a / f) * f;
    last = std::ceil(b / f) * f;
    spacing = L / std::max(1, static_cast<int>((last - first) / f + 0.5));
  }
  spacing = std::max(1, spacing);
  // A step reached by doubling is a power of ten and each tick may carry a label; otherwise it
  // starts with 5 and only every second tick falls on a round number.
  axis.minorPerMajor = lastFactor == 2 ? 1 : 2;
  axis.tickSpacing = spacing;
  // The whole-pixel spacing can leave room for more ticks than the range needs. For 0 to 1 on 279
  // pixels, 20 intervals of 13 pixels become 21, so the axis is 273 long and ends at 1.05.
  axis.tickCount = L / spacing;
  axis.length = spacing * axis.tickCount;
  // The leftover pixels go to the far margin, so margins and length still add up to the same
  // total. The caller must set the margin afresh before each call, or the leftovers would pile up.
  axis.farMargin += L - axis.length;
  axis.firstTick = first;
  axis.lastTick = first + axis.tickCount * f;
  axis.step = f;
}

// Ends up to 100000 and down to 0.01 are written plainly unless the step is below 1e-5. Otherwise
// the ticks are divided by a power of ten that the title shows: 0 to 250000 in steps of 50000
// becomes 0 to 2.5 in steps of 0.5 with exponent 5.
void PlotAxes::ChooseExponent(PlotAxis& axis) {
  const double M = std::max(-axis.firstTick, axis.lastTick);
  if (M <= 100000 && M >= 0.01 && axis.step >= 1e-5) {
    axis.exponent = 0;
    return;
  }
  axis.exponent = M > 0 ? static_cast<int>(std::floor(std::log10(M))) : 0;
  if (axis.exponent != 0) {
    const double p = std::pow(10.0, -axis.exponent);
    axis.firstTick *= p;
    axis.lastTick *= p;
    axis.step *= p;
  }
}

// Estimates the characters of the widest label from the labelled step, not the tick step. For 0 to
// 1 in steps of 0.05 with two ticks per label, u is 0.1 and digits gives 1; one more for the
// leading digit and one for the point make 3, as in "0.1". Needs minorPerMajor as ChooseTicks left
// it.
int PlotAxes::LabelChars(const PlotAxis& axis) {
  const double u = axis.minorPerMajor * axis.step;
  const double v = std::min(u, 1.0);
  auto digits = [v](double value) {
    const double l = std::log10(std::max(value, 1.0) / v);
    // The small nudge keeps an exact power of ten, whose logarithm may come out just below a whole
    // number, from losing a digit.
    return static_cast<int>(std::floor(l + std::abs(l) * 1.1920929e-7));
  };
  // The extra character is the minus sign, needed only if a labelled tick lies below zero.
  const int low = digits(-axis.firstTick) + (-axis.firstTick >= u ? 1 : 0);
  const int high = digits(axis.lastTick);
  return std::max(low, high) + 1 + (v < 1 ? 1 : 0);
}

// Spaces labels so that each fills at most 70 % of its period. A label 24 pixels wide with ticks
// every 15 and two per step needs 34.3 / 30, rounded up to 2 steps, so every fourth tick is
// labelled.
void PlotAxes::ChooseLabelPeriod(PlotAxis& axis, int minGap) {
  const int m = axis.minorPerMajor;
  const double ms = static_cast<double>(m) * axis.tickSpacing;
  int g = static_cast<int>(std::ceil(axis.labelSize * (1 / 0.7) / ms));
  // With less than two periods on the axis, the 70 % rule gives way: the period is taken from half
  // the length, but never less than the label plus minGap.
  if (g > axis.tickCount / 2)
    g = static_cast<int>(std::ceil((std::max(axis.length / 2 - axis.labelSize, minGap) + axis.labelSize) / ms));
  axis.labelPeriod = static_cast<int>(m * std::max(g, 1));
  const double unit = axis.step * axis.labelPeriod;
  // Index of the first tick on a multiple of the label step, so labels fall on round values: from
  // -0.3 in steps of 0.05 with period 4, the tick at -0.2 has index 2.
  axis.firstMajor = static_cast<int>((std::ceil(axis.firstTick / unit) * unit - axis.firstTick) / axis.step + 0.5);
  // Here every tick could be a long one; taking over the label period leaves long ticks only where
  // labels stand.
  if (m == 1) axis.minorPerMajor = axis.labelPeriod;
}

// Repeats the whole layout until margins and exponents stop changing, for at most ten passes. Once
// labels are switched off they stay off for the remaining passes, which keeps the search from
// swinging between the two states.
void PlotAxes::Layout(FloatPoint lower, FloatPoint upper, gfx::Size areaSize, bool& showLabels, double scale[2], double origin[2]) {
  PlotAxis& x = axes[0];
  PlotAxis& y = axes[1];
  x.minimum = lower.x;
  y.minimum = lower.y;
  x.maximum = EqualToDigits(upper.x, x.minimum, 5) ? x.minimum + 1 : upper.x;
  y.maximum = EqualToDigits(upper.y, y.minimum, 5) ? y.minimum + 1 : upper.y;
  x.exponent = y.exponent = 0;
  showLabels = true;
  size = areaSize;
  const int W = areaSize.cx, H = areaSize.cy;
  int leftNeed = 0, needRight = 0, needTop = 0;
  int plotHeight = 0, plotWidth = 0;
  for (int pass = 0; pass < 10; ++pass) {
    bool changed = false;
    const int yNear = y.nearMargin, yFar = y.farMargin, yExp = y.exponent;
    if (showLabels) {
      y.nearMargin = PtY(titleRowsX ? titleRowsX + 18 : 15);
      y.farMargin = PtY(titleRowsY ? titleRowsY + 6 : 4);
    } else {
      y.nearMargin = y.farMargin = PtY(4);
    }
    // Remembers the margin the title asked for, before the topmost label or the tick leftover
    // enlarges it.
    y.titleOffset = y.farMargin;
    y.farMargin = std::max(y.farMargin, needTop);
    plotHeight = H - y.nearMargin - y.farMargin - 1;
    // Too low for a plot: the next pass tries again with the small margins used without labels. If
    // that fails too, the length stays 0 and so does the scale.
    if (plotHeight < PtY(12)) {
      showLabels = false;
      plotHeight = 0;
      y.length = 0;
      continue;
    }
    ChooseTicks(y, plotHeight);
    if (showLabels) ChooseExponent(y);
    else y.exponent = 0;
    // Compared only after ChooseTicks, because that adds its leftover to the far margin.
    changed |= yNear != y.nearMargin || yFar != y.farMargin || yExp != y.exponent;

    const int xNear = x.nearMargin, xFar = x.farMargin, xExp = x.exponent;
    // The left margin depends on the y labels, so the y ticks and exponent must already be chosen
    // in this pass.
    x.nearMargin = std::max(showLabels ? PtX(6 * LabelChars(y) + 5) : PtX(3), leftNeed);
    x.farMargin = static_cast<int>(std::max(3, needRight) * textScaleX);
    plotWidth = W - x.nearMargin - x.farMargin - 1;
    if (plotWidth < PtY(12)) {
      showLabels = false;
      plotWidth = 0;
      x.length = 0;
      continue;
    }
    ChooseTicks(x, plotWidth);
    if (showLabels) ChooseExponent(x);
    else x.exponent = 0;
    changed |= xNear != x.nearMargin || xFar != x.farMargin || xExp != x.exponent;

    x.labelSize = static_cast<int>(LabelChars(x) * textScaleX * 6);
    y.labelSize = static_cast<int>(textScaleY * 8);
    // Margins over 70 % of the area cost the labels; marking a change forces another pass, which
    // shrinks the margins.
    if (x.nearMargin + x.farMargin > 0.7 * W || y.nearMargin + y.farMargin > 0.7 * H) {
      if (showLabels) changed = true;
      showLabels = false;
    }
    ChooseLabelPeriod(x, 3);
    ChooseLabelPeriod(y, 0);
    leftNeed = needRight = needTop = 0;
    if (showLabels) {
      // Measures how far the outermost labels reach past the plot. With 20 ticks, period 4 and the
      // first label on tick 0, the last label sits on the end of the axis, so a 24-pixel label
      // needs 12 + 4 = 16 pixels at 96 dpi.
      const int half = static_cast<int>(x.labelSize / 2 + PtX(3));
      leftNeed = half - x.tickSpacing * x.firstMajor;
      needRight = half - ((x.tickCount - x.firstMajor) % x.labelPeriod) * x.tickSpacing;
      needTop = (y.labelSize + 1) / 2 - ((y.tickCount - y.firstMajor) % y.labelPeriod) * y.tickSpacing + y.titleOffset;
      // A need greater than its margin must not end the loop, even if nothing else changed; the
      // next pass takes the need into the margin.
      if (leftNeed > x.nearMargin || needRight > x.farMargin || needTop > y.farMargin) continue;
    }
    if (!changed) break;
  }
  rightNeed = needRight;
  topNeed = needTop;
  // Moves each title outwards by the amount the last label sticks out, so that title and label end
  // together.
  x.titleOffset = x.farMargin - std::max(0, needRight - PtX(3));
  y.titleOffset = y.farMargin - std::max(0, needTop - y.titleOffset);
  for (int k = 0; k < 2; ++k) {
    PlotAxis& a = axes[k];
    // The ticks were divided by the power of ten, so it is multiplied back and the transform works
    // on the caller's data.
    const double p = std::pow(10.0, a.exponent);
    const double span = p * a.lastTick - p * a.firstTick;
    scale[k] = span != 0 ? a.length / span : 0;
    // The added half makes the floor in PlotToLogical round to the nearest pixel: 0 to 1 on 300
    // pixels gives scale 300 and origin 0.5, and 0.5 lands on 150.
    origin[k] = 0.5 - p * a.firstTick * scale[k];
  }
}

namespace {

// Puts the power of ten between title and unit, in markup: "F", "N" and exponent 5 give "F*10{+5}
// N".
std::string AxisTitle(const PlotAxis& axis) {
  std::string text = axis.title;
  if (axis.exponent != 0) {
    text += text.empty() ? "10{+" : "*10{+";
    text += std::to_string(axis.exponent) + "}";
    if (!axis.unit.empty()) text += " ";
  }
  text += axis.unit;
  return text;
}

bool Labelled(const PlotAxis& axis, int index) {
  const int offset = index - axis.firstMajor;
  return offset % std::max(1, axis.minorPerMajor) == 0 && offset % std::max(1, axis.labelPeriod) == 0;
}

}  // namespace

// Expects the origin at the area's bottom-left corner with y down, unlike DrawTickLabels: small
// negative values lie just above the bottom edge, and the top edge is at -cy.
void PlotAxes::DrawTitles(gfx::DC& dc, gfx::Size areaSize) const {
  gfx::Font font;
  font.height = -PtY(8);
  font.face = "MS Sans Serif";
  const gfx::Font oldFont = dc.SelectFont(font);
  const gfx::COLORREF oldBk = dc.SetBkColor(PenBrushSet::Current()->background);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_BOTTOM);
  CBitmapControl markup;
  const PlotAxis& x = axes[0];
  if (!x.title.empty() || !x.unit.empty() || x.exponent != 0) {
    const std::string text = AxisTitle(x);
    const int width = dc.GetTextExtent(text).cx;
    markup.DrawDirect(text, dc, areaSize.cx - x.titleOffset - width + 1, -PtY(3));
  }
  const PlotAxis& y = axes[1];
  if (!y.title.empty() || !y.unit.empty() || y.exponent != 0) {
    const std::string text = AxisTitle(y);
    markup.DrawDirect(text, dc, static_cast<int>(3 * textScaleX + 1), static_cast<int>(y.titleOffset - areaSize.cy - 3 * textScaleY + 1));
  }
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBk);
  dc.SelectFont(oldFont);
}

// Expects the origin at the area's bottom-left corner with y up. The y labels are moved up by half
// the text height because their alignment point is the top.
void PlotAxes::DrawTickLabels(gfx::DC& dc) const {
  gfx::Font font;
  font.height = -PtY(8);
  font.face = textScaleY > 2 ? "Arial" : "MS Sans Serif";
  const gfx::Font oldFont = dc.SelectFont(font);
  const gfx::COLORREF oldBk = dc.SetBkColor(PenBrushSet::Current()->background);
  const gfx::COLORREF oldText = dc.SetTextColor(gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const int textHeight = dc.GetTextMetrics().tmHeight;
  auto label = [](const PlotAxis& a, int index) {
    // Gives enough decimals for labelled ticks only: a step of 0.05 yields 1, since labels then
    // stand on multiples of 0.1.
    const int precision = a.step >= 1 ? 0 : static_cast<int>(0.5 - std::log10(a.step));
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", precision, index * a.step + a.firstTick);
    return std::string(buffer);
  };
  const PlotAxis& x = axes[0];
  const PlotAxis& y = axes[1];
  unsigned oldAlign = dc.SetTextAlign(gfx::TA_CENTER | gfx::TA_TOP);
  for (int i = 0; i <= x.tickCount; ++i)
    if (Labelled(x, i)) dc.TextOut({x.nearMargin + i * x.tickSpacing, y.nearMargin - PtY(4)}, label(x, i));
  dc.SetTextAlign(gfx::TA_RIGHT | gfx::TA_TOP);
  for (int i = 0; i <= y.tickCount; ++i)
    if (Labelled(y, i)) dc.TextOut({x.nearMargin - PtX(3), y.nearMargin + i * y.tickSpacing + textHeight / 2}, label(y, i));
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SetTextColor(oldText);
  dc.SetBkColor(oldBk);
  dc.SelectFont(oldFont);
}

// Expects the origin at the plot's bottom-left corner with y up. Bit 1 of flags adds the grid, bit
// 2 the top and right sides with their ticks.
void PlotAxes::DrawFrame(gfx::DC& dc, bool showLabels, int flags) const {
  const gfx::Pen solid{gfx::Pen::Solid, 1, gfx::RGB(0, 0, 0)};
  const gfx::Pen dotted{gfx::Pen::Dot, 1, gfx::RGB(0, 0, 0)};
  const gfx::Pen oldPen = dc.SelectPen(solid);
  const gfx::COLORREF oldBk = dc.SetBkColor(PenBrushSet::Current()->background);
  const PlotAxis& x = axes[0];
  const PlotAxis& y = axes[1];
  const int W = x.length, H = y.length;
  const bool full = flags & 2, grid = flags & 1;
  dc.MoveTo({W, 0});
  dc.LineTo({0, 0});
  dc.LineTo({0, H});
  if (full) {
    dc.LineTo({W, H});
    dc.LineTo({W, 0});
  }
  if (showLabels) {
    for (int i = 0; i <= x.tickCount; ++i) {
      const int X = i * x.tickSpacing;
      const bool shortTick = (i - x.firstMajor) % std::max(1, x.minorPerMajor) != 0;
      const int len = shortTick ? 3 : 6;
      // The grid line of the previous tick may have left the dotted pen selected.
      dc.SelectPen(solid);
      dc.MoveTo({X, len});
      dc.LineTo({X, 0});
      if (full) {
        dc.MoveTo({X, H - len});
        dc.LineTo({X, H});
      }
      // Grid lines start where the long ticks end, and are left out on the frame itself.
      if (!shortTick && grid && X > 0 && X < W) {
        dc.SelectPen(dotted);
        dc.MoveTo({X, 6});
        dc.LineTo({X, full ? H - 6 : H});
      }
    }
    for (int i = 0; i <= y.tickCount; ++i) {
      const int Y = i * y.tickSpacing;
      const bool shortTick = (i - y.firstMajor) % std::max(1, y.minorPerMajor) != 0;
      const int len = shortTick ? 3 : 6;
      dc.SelectPen(solid);
      dc.MoveTo({len, Y});
      dc.LineTo({-1, Y});
      if (full) {
        dc.MoveTo({W - len, Y});
        dc.LineTo({W + 1, Y});
      }
      if (!shortTick && grid && Y > 0 && Y < H) {
        dc.SelectPen(dotted);
        dc.MoveTo({6, Y});
        dc.LineTo({full ? W - 6 : W, Y});
      }
    }
  }
  dc.SetBkColor(oldBk);
  dc.SelectPen(oldPen);
}

void PlotArea::BeginClip(gfx::DC& dc) const {
  const PlotAxes& a = *axes;
  const int ox = originX + a.axes[0].nearMargin, oy = originY + a.size.cy - a.axes[1].nearMargin;
  dc.SetViewportOrg({ox, oy});
  // The right and bottom edges of a device rectangle are exclusive, so adding 2 there and 1 at the
  // other sides leaves one extra pixel all round.
  const gfx::Rect clip{ox - 1, oy - a.axes[1].length - 1, ox + a.axes[0].length + 2, oy + 2};
  dc.SelectClipDeviceRect(&clip);
}

void PlotArea::EndClip(gfx::DC& dc) const {
  dc.SetViewportOrg({originX, originY + axes->size.cy});
  dc.SelectClipDeviceRect(nullptr);
}

void SetPlotMapMode(gfx::DC& dc) {
  // Extents count only in a mode with free scaling, so the mode is set first. Equal extents keep
  // one unit to one pixel.
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
}

void SetPlotMapModeDown(gfx::DC& dc) {
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, 1000});
}

FloatPoint PlotTransform::LogicalToPlot(gfx::Point p) const {
  return {static_cast<float>((p.x - origin[0] + 0.5) / scale[0]), static_cast<float>((p.y - origin[1] + 0.5) / scale[1])};
}

// Floor instead of truncation keeps pixels even across zero: -0.3 goes to -1, not 0. The cast to
// float first lifts values such as 149.9999999999 to 150.
gfx::Point PlotTransform::PlotToLogical(FloatPoint p) const {
  return {static_cast<int>(std::floor(static_cast<float>(p.x * scale[0] + origin[0]))),
          static_cast<int>(std::floor(static_cast<float>(p.y * scale[1] + origin[1])))};
}

RectF PlotTransform::LogicalRectToPlot(const gfx::Rect& r) const {
  const FloatPoint a = LogicalToPlot({r.left, r.top}), b = LogicalToPlot({r.right, r.bottom});
  return {a.x, a.y, b.x, b.y};
}

gfx::Rect PlotTransform::PlotRectToLogical(const RectF& r) const {
  // Data rectangles hold (x0, y0, x1, y1) in the left, top, right, bottom fields.
  const gfx::Point a = PlotToLogical({r.left, r.top}), b = PlotToLogical({r.right, r.bottom});
  // With y up, a.y is the lower edge on the screen. Growing right and down by one lets exclusive
  // edges take in the last pixels, so this is not the exact inverse of LogicalRectToPlot.
  return {a.x, a.y - 1, b.x + 1, b.y};
}

}  // namespace kv::ui
