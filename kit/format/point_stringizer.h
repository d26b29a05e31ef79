#pragma once
// PointStringizer: how a 2D or 3D view writes the cursor position, a picked rectangle or a 3D
// box into a pane of the main window's status bar, in the length unit of its CoordinateFormat.
// The pane is sized once from a sample text. The status bar is reached through the
// CoordinatePaneBar interface, which the GUI implements over its status bar; until a bar is
// known the texts are dropped.

#include <functional>
#include <string>

#include "kit/format/float_rect.h"
#include "kit/format/length_units.h"
#include "kit/format/number_format.h"

/// A point of three doubles (metres).
struct Point3D {
  double x = 0, y = 0, z = 0;
};

/// The status bar panes that positions are written to.
class CoordinatePaneBar {
public:
  virtual ~CoordinatePaneBar() = default;
  /// Sets the text of a pane and redraws the pane.
  virtual void SetPaneText(int pane, const std::string& text) = 0;
  /// Width of a pane in pixels.
  virtual int GetPaneWidth(int pane) const = 0;
  /// Sets the width of a pane in pixels (with command id 0 and style 0).
  virtual void SetPaneWidth(int pane, int width) = 0;
  /// Width in pixels of a text on the screen in a font (an object of the GUI layer, not
  /// owned; null for the main frame's font).
  virtual int MeasureText(const std::string& text, const void* font) const = 0;
  /// Redraws the whole bar.
  virtual void Redraw() = 0;
};

/// Installs how PointStringizer finds the main frame's status bar (the GUI sets it when the
/// main frame exists); returns the previous finder. Empty: no bar.
std::function<CoordinatePaneBar*()> SetMainStatusBarFinder(
    std::function<CoordinatePaneBar*()> finder);

class PointStringizer {
public:
  /// A stringizer for a pane; the main frame's status bar is found later.
  explicit PointStringizer(int paneIndex);
  /// A stringizer writing to the pane of a given bar (not owned; must outlive this object).
  PointStringizer(CoordinatePaneBar* bar, int paneIndex);
  virtual ~PointStringizer() = default;

  virtual void WidenPane(int pane);
  virtual void NarrowPane(int pane);
  /// Both values / the unit's factor; with ordered, the smaller first.
  virtual PointF& ToDisplayPair(PointF& out, PointF pair, bool ordered) const;
  /// A point in metres in display units; polar formats give (radius, angle in degrees), the
  /// origin staying (0, 0).
  virtual PointF& ToDisplayPoint(PointF& out, PointF point) const;
  /// Both corners through ToDisplayPoint; normalize orders a non-polar rectangle.
  virtual RectF& ToDisplayRect(RectF& out, PointF a, PointF b, bool normalize) const;
  virtual int GetPaneIndex() const;
  /// The value with "%.*f".
  virtual std::string& FormatValue(std::string& out, float value, int decimals) const;
  /// A rectangle in display units (left, top, right, bottom).
  virtual void ShowRect(const RectF& rect, int pane);
  /// The box spanned by two points in metres (smaller coordinates first).
  virtual void ShowBox(const Point3D& a, const Point3D& b, int pane);
  /// A point of three coordinates in metres.
  virtual void ShowPoint3D(const Point3D& point, int pane);
  /// A point in display units (radius and angle for polar formats).
  virtual void ShowPoint(PointF point, int pane);
  /// Two values in display units, never polar.
  virtual void ShowPair(float first, float second, int pane);
  /// Sets a pane's text; pane <= 0 means GetPaneIndex.
  virtual void SetText(const std::string& text, int pane);

  /// Takes system, unit and polar flag; the unit text becomes the unit's name.
  void SetCoordinateFormat(const CoordinateFormat& format);
  /// The text written after each value (null: none).
  void SetUnitName(const char* text);
  /// Decimals of x and y from the views' screen scales (display units per pixel > 0).
  void SetExtents(double vx, double vy);
  /// Decimals of x, y and z from the model's size along each axis, in metres.
  void SetPrecision3D(double sizeX, double sizeY, double sizeZ);
  void SetThreeCoordinates(bool three);
  /// Measures the pane once (in the font, null for the bar's) and sets its width.
  void UpdatePaneWidth(const void* font, int pane);
  /// Finds the main frame's status bar when none is known and sizes the pane once.
  void AttachStatusBar();
  /// Doubles (widen) or halves the pane's width.
  void ResizePane(int pane, bool widen);

  double DecimalsX() const { return decimalsX_; }
  double DecimalsY() const { return decimalsY_; }
  double DecimalsZ() const { return decimalsZ_; }
  int PaneWidth() const { return paneWidth_; }
  const CoordinateFormat& Format() const { return format_; }
  double Scale() const { return scale_; }
  const std::string& UnitText() const { return unitText_; }

private:
  int Pane(int pane) const { return pane <= 0 ? GetPaneIndex() : pane; }
  void FindStatusBar();
  void MeasurePane(const void* font);
  std::string ValueText(float value, double decimals) const;

  double decimalsX_ = 1;
  double decimalsY_ = 1;
  double decimalsZ_ = 1;
  CoordinatePaneBar* statusBar_ = nullptr;  ///< not owned
  int paneWidth_ = -1;                      ///< pixels; -1 until measured
  CoordinateFormat format_;
  double scale_ = 1;  ///< display units per metre, for 3D values
  std::string unitText_;
  int paneIndex_ = 0;
  bool threeCoordinates_ = false;
};
