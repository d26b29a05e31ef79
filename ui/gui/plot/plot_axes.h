#pragma once
// The axes engine of every plot: text measured for a device, "nice" tick steps, label periods
// and powers of ten, margins that make labels and titles fit, and the drawing of titles, tick
// labels, the frame, the ticks and the dotted grid.

#include <string>

#include "platform/gfx/dc.h"
#include "kit/format/float_rect.h"

namespace kv::ui {

struct PlotAxis {
  double minimum = 0, maximum = 1;
  double firstTick = 0, lastTick = 1;  ///< divided by 10^exponent
  double step = 0.1;                   ///< divided by 10^exponent
  int exponent = 0;
  int tickSpacing = 0;
  int tickCount = 0;
  int nearMargin = 0, farMargin = 0;   ///< x: left, right; y: bottom, top
  int titleOffset = 0;
  int length = 0;
  int labelSize = 0;
  int firstMajor = 0;
  int labelPeriod = 1;
  int minorPerMajor = 1;
  std::string title, unit;
};

struct FloatPoint {
  float x = 0, y = 0;
};

class PlotAxes;

/// The device position of the drawing area's top-left corner.
struct PlotArea {
  PlotAxes* axes = nullptr;
  int originX = 4, originY = 4;
  /// Viewport origin at the plot's bottom-left corner, clip to the plot grown by a pixel.
  void BeginClip(gfx::DC& dc) const;
  /// Viewport origin at the area's bottom-left corner, no clip.
  void EndClip(gfx::DC& dc) const;
};

class PlotAxes {
public:
  /// Measured for 96 dpi (the desktop); a DC and factor give another device.
  PlotAxes();
  PlotAxes(gfx::DC& dc, double factor);
  PlotAxes(const PlotAxes& other);
  PlotAxes& operator=(const PlotAxes& other);

  void MeasureText(gfx::DC& dc, double factor);
  /// Text scales from resolutions directly (96 dpi and factor 1 are the desktop's).
  void MeasureResolution(int dpiX, int dpiY, double factor);
  void SetTitles(int axis, const char* title, const char* unit);
  void InitRange(FloatPoint lower, FloatPoint upper);
  /// Lays out for the area size; may switch labels off. scale and origin: the data transform.
  void Layout(FloatPoint lower, FloatPoint upper, gfx::Size size, bool& showLabels, double scale[2], double origin[2]);

  void DrawTitles(gfx::DC& dc, gfx::Size size) const;
  void DrawTickLabels(gfx::DC& dc) const;
  void DrawFrame(gfx::DC& dc, bool showLabels, int flags) const;

  // The steps of the layout, for one axis.
  void ChooseTicks(PlotAxis& axis, int length) const;
  static void ChooseExponent(PlotAxis& axis);
  static int LabelChars(const PlotAxis& axis);
  static void ChooseLabelPeriod(PlotAxis& axis, int minGap);

  /// v points in pixels along x or y, truncated.
  int PtX(double v) const { return static_cast<int>(v * textScaleX); }
  int PtY(double v) const { return static_cast<int>(v * textScaleY); }

  int reserved = 0;
  float textScaleX = 96.0f / 72.0f, textScaleY = 96.0f / 72.0f;
  double scaleFactor = 1.0;
  PlotAxis axes[2];
  int titleRowsY = 0, titleRowsX = 0;
  PlotArea area;
  gfx::Size size;
  /// Carried from the last layout: the right need (for the x title offset).
  int rightNeed = 0, topNeed = 0;
};

/// MM_ANISOTROPIC with y up (viewport 1000 x -1000) or y down.
void SetPlotMapMode(gfx::DC& dc);
void SetPlotMapModeDown(gfx::DC& dc);

/// The conversions between pixels and data that curve drawing and rubber bands use.
class CAxesPlot {
public:
  virtual ~CAxesPlot() = default;
  virtual gfx::DC& GetDC() = 0;
  virtual PlotAxes& GetPlotAxes() = 0;
  virtual const PlotAxes& GetPlotAxes() const = 0;
  virtual RectF LogicalRectToPlot(const gfx::Rect& r) const = 0;
  virtual FloatPoint LogicalToPlot(gfx::Point p) const = 0;
  virtual gfx::Rect PlotRectToLogical(const RectF& r) const = 0;
  virtual gfx::Point PlotToLogical(FloatPoint p) const = 0;
  virtual void SetDataRange(const RectF& range, bool redraw) = 0;
};

/// The data transform of a plot: X = x * scale + origin; x = (X - origin + 0.5) / scale.
struct PlotTransform {
  double origin[2] = {0, 0};
  double scale[2] = {1, 1};
  FloatPoint LogicalToPlot(gfx::Point p) const;
  gfx::Point PlotToLogical(FloatPoint p) const;
  RectF LogicalRectToPlot(const gfx::Rect& r) const;
  gfx::Rect PlotRectToLogical(const RectF& r) const;
};

}  // namespace kv::ui
