#pragma once
// The engine half of the curve editor: the axes and the point format a caller gives it, the
// reading of typed and pasted numbers (C locale, bounded), the checks of a knot, and the edit
// model over the caller's curve (knot insertion and deletion, the selection, the cached value,
// the derived second curve and the automatic view). The dialog's plot and grid are views of it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/curves/spline.h"

/// One axis of a curve: texts, the sign its values need and the extent shown without knots.
struct CurveAxis {
  std::string name, unit, heading;
  int valueKind = 0;          ///< 0 any value, 1 value >= 0, 2 value > 0
  double defaultExtent = 0;
  std::string title;          ///< the label's name
};

/// How knots are shown: the offset of the shown y, B-H mode (axes swapped), a fixed first knot,
/// an abscissa that is a temperature (kelvin in the knot, display unit in table and plot).
struct CurvePointFormat {
  float yOffset = 0;
  bool swapAxes = false;
  bool firstPointFixed = false;
  bool xIsTemperature = false;
  int numberWidth = 0;
  int numberDigits = 5;
};

/// Why a cell's text is refused.
enum CurveCellError : int {
  kCellOk = 0,
  kCellEmpty = 1,         ///< message 32775 (never shown by the grid)
  kCellNotNumber = 2,     ///< message 32775
  kCellNotPositive = 3,   ///< message 30024
  kCellNegative = 4,      ///< message 30023
  kCellOutOfRange = 5,    ///< message 30037
};
/// The message number of a cell error (0 for none).
unsigned CurveCellMessage(int error);

/// Reads a cell: one number, blanks around it allowed, read as a float (one that overflows to
/// infinity is no number) and strictly inside the float range.
int ReadCurveCellText(std::string_view text, double& value);
/// The value-kind check of one coordinate in knot units.
int CheckCurveValueKind(int valueKind, double knotValue);

/// The points of pasted text: lines at line feeds (blank lines dropped), tokens split at tab,
/// comma and semicolon (backslash escapes, double quotes group); one line gives pairs of
/// consecutive tokens, two lines of two tokens one point each, two other lines x values over y
/// values, three or more lines a point from the first two tokens of each. A token that is not
/// one number (C locale) drops its pair. At most maxPoints points are read.
std::vector<std::pair<float, float>> ParseCurvePointsText(std::string_view text,
                                                          std::size_t maxPoints = 100000);

/// The curve editor's model.
class CurveEditModel {
public:
  /// Change codes of the notices.
  enum Change : int { kDeleted = 0, kAdded = 2, kRemoved = 3, kSelection = 4, kRange = 6 };

  CurveEditModel(CSpline& curve, CurveAxis horizontal, CurveAxis vertical, CurvePointFormat format);
  /// The derived curve, rebuilt by the effective-curve transformation at every structural change.
  void SetSecondCurve(CSpline* second) { second_ = second; }
  CSpline& Curve() { return curve_; }
  CSpline* SecondCurve() { return second_; }
  const CurveAxis& Horizontal() const { return horizontal_; }
  const CurveAxis& Vertical() const { return vertical_; }
  const CurvePointFormat& Format() const { return format_; }

  // Conversions between knots (x, y as stored) and table and plot points.
  std::pair<double, double> KnotToTable(double x, double y) const;
  std::pair<double, double> TableToKnot(double x, double y) const;
  std::pair<double, double> KnotToPlot(double x, double y) const;
  /// A plot point as a table point (coordinates exchanged back in B-H mode).
  std::pair<double, double> PlotToTable(double px, double py) const;

  // Checks of the validator.
  /// A table coordinate of column 0 (x) or 1 (y), converted to knot units.
  int CheckValue(int column, double tableValue) const;
  /// True when a knot with this x (to the format's digits) exists; the knot of index except
  /// is not counted.
  bool IsDuplicate(double knotX, int except = -1) const;
  bool IsValid(double tableX, double tableY) const;

  // Editing.
  int PointCount() const { return curve_.Count(); }
  std::pair<double, double> GetPoint(int index) const;
  /// Inserts a valid table point; its knot index, or -1 (nothing changes).
  int AddPoint(double tableX, double tableY, bool notify = true);
  void RemovePoint(int index, bool notify = true);
  /// Replaces the knot of index by a table point that is valid beside the other knots; its new
  /// index, or -1 when refused (the knot stays exactly as it was).
  int MovePoint(int index, double tableX, double tableY, bool notify = true);
  /// Removes the selected knots (never the fixed first one); true when any went.
  bool DeleteSelected();
  /// After a structural change: the second curve, the cached value, the notice.
  void Changed(int change);
  /// The cached value's rule (also run when the editor closes).
  void SyncCachedValue();
  /// True once a knot was added, moved or removed.
  bool Modified() const { return modified_; }

  // Selection: one flag per knot and the anchor.
  void ResizeSelection();
  bool IsSelected(int index) const;
  void SetSelected(int index, int mode);  ///< 0 select, 1 deselect, 2 toggle
  void SelectOnly(int index, int mode);
  void SetAll(int mode);
  void SelectRange(int from, int to, int mode);
  int Anchor() const { return anchor_; }
  void SetAnchor(int index);
  bool AnySelected() const;
  std::vector<int> SelectedIndices() const;

  /// The automatic view of the curve in plot coordinates: {x min, y min, x max, y max}; also
  /// stored in the curve's limits.
  std::array<float, 4> AutomaticExtents(CSpline& curve) const;

  /// Told after every change with its code.
  std::function<void(int change)> onChange;

private:
  CSpline& curve_;
  CSpline* second_ = nullptr;
  CurveAxis horizontal_, vertical_;
  CurvePointFormat format_;
  std::vector<bool> selected_;
  int anchor_ = 0;
  bool modified_ = false;
};

/// The reluctivity of vacuum, the slope of a B-H curve (H over B) without iron.
inline constexpr double kVacuumSlopeHB = 795774.7154594767;
