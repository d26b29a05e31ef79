/*
 * Turns typed or pasted text into numbers and applies them as knot edits to the caller's curve.
 * Table input is converted to knot units, checked for sign and for a duplicate x, and only then
 * reaches the spline. Structural edits end in Changed, which rebuilds the second curve, refreshes
 * the cached value, clears the selection and calls onChange, in that order. A caller that edits
 * with notify off has to call Changed itself afterwards, or those stay out of date. The view
 * limits are computed separately, from the knots as they then stand.
 */
#include "data/editing/curve_edit.h"

#include <algorithm>
#include <charconv>
#include <cfloat>
#include <cmath>

#include "data/curves/effective_bh.h"
#include "kit/format/rounding.h"
#include "kit/format/temperature_units.h"

namespace {

// Just above FLT_MAX but below the halfway point to the next power of two, so a smaller magnitude
// converts to at most FLT_MAX and never to infinity.
constexpr double kFloatLimit = 3.4028235e38;

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

/// One number, the whole trimmed text, C locale; a leading '+' is allowed.
bool ReadNumber(std::string_view text, double& value) {
  text = Trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return false;
  double v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The parse must use up the text, so "1.5x" fails; from_chars also reads "inf" and "nan", which
  // isfinite turns away. On failure value keeps its old content.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v)) return false;
  value = v;
  return true;
}

/// Tokens of one line: separators tab, comma, semicolon; '\\' escapes; '"' quotes.
std::vector<std::string> SplitTokens(std::string_view line) {
  std::vector<std::string> tokens;
  std::string current;
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // An escaped character loses its special meaning: 1\,5 is the single token 1,5. A backslash
    // ending the line is kept as text.
    if (c == '\\' && i + 1 < line.size()) {
      current += line[++i];
    } else if (c == '"') {
      quoted = !quoted;
    } else if (!quoted && (c == '\t' || c == ',' || c == ';')) {
      tokens.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  tokens.push_back(std::move(current));
  return tokens;
}

}  // namespace

unsigned CurveCellMessage(int error) {
  switch (error) {
    case kCellEmpty:
    case kCellNotNumber: return 32775;
    case kCellNotPositive: return 30024;
    case kCellNegative: return 30023;
    case kCellOutOfRange: return 30037;
    default: return 0;
  }
}

int ReadCurveCellText(std::string_view text, double& value) {
  if (Trim(text).empty()) return kCellEmpty;
  double v = 0;
  if (!ReadNumber(text, v)) return kCellNotNumber;
  // A cell holds a float: a number that rounds to infinity as a float is no number at all,
  // one that rounds to the largest float lies on the limit and is out of range.
  constexpr double kRoundsToInfinity = 0x1.ffffffp127;
  if (std::fabs(v) >= kRoundsToInfinity) return kCellNotNumber;
  // Values between FLT_MAX and the rounding limit are clamped to FLT_MAX, then refused by the
  // strict test below: 3.4028235e38 is out of range, while 1e39 was already no number.
  const float f = static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
  if (!(f > -FLT_MAX && f < FLT_MAX)) return kCellOutOfRange;
  value = f;
  return kCellOk;
}

int CheckCurveValueKind(int valueKind, double knotValue) {
  if (valueKind == 1) return knotValue >= 0 ? kCellOk : kCellNegative;
  if (valueKind == 2) return knotValue > 0 ? kCellOk : kCellNotPositive;
  return kCellOk;
}

std::vector<std::pair<float, float>> ParseCurvePointsText(std::string_view text, std::size_t maxPoints) {
  std::vector<std::vector<std::string>> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // A carriage return left by a CRLF ending stays in the last token, where ReadNumber trims it.
    if (!Trim(line).empty()) lines.push_back(SplitTokens(line));
    start = end + 1;
  }
  std::vector<std::pair<float, float>> points;
  const auto take = [&](const std::string& xs, const std::string& ys) {
    if (points.size() >= maxPoints) return;
    double x = 0, y = 0;
    if (!ReadNumber(xs, x) || !ReadNumber(ys, y)) return;
    if (!(std::fabs(x) < kFloatLimit && std::fabs(y) < kFloatLimit)) return;
    points.emplace_back(static_cast<float>(x), static_cast<float>(y));
  };
  if (lines.size() == 1) {
    const auto& t = lines[0];
    for (std::size_t k = 0; k + 1 < t.size(); k += 2) take(t[k], t[k + 1]);
  } else if (lines.size() == 2) {
    // "1,2" over "3,4" could be read either way and is taken as (1, 2) and (3, 4); "1,2,3" over
    // "4,5,6" gives (1, 4), (2, 5) and (3, 6).
    if (lines[0].size() == 2 && lines[1].size() == 2) {
      for (const auto& t : lines) take(t[0], t[1]);
    } else {
      for (std::size_t k = 0; k < lines[0].size() && k < lines[1].size(); ++k) take(lines[0][k], lines[1][k]);
    }
  } else {
    for (const auto& t : lines)
      if (t.size() >= 2) take(t[0], t[1]);
  }
  return points;
}

CurveEditModel::CurveEditModel(CSpline& curve, CurveAxis horizontal, CurveAxis vertical, CurvePointFormat format)
    : curve_(curve), horizontal_(std::move(horizontal)), vertical_(std::move(vertical)), format_(format) {
  ResizeSelection();
}

// Inverse of TableToKnot: with yOffset 10 a knot y of 25 is shown as 15, and 15 typed is stored as
// 25.
std::pair<double, double> CurveEditModel::KnotToTable(double x, double y) const {
  if (format_.xIsTemperature) x = TemperatureToDisplay(x);
  return {x, y - format_.yOffset};
}

std::pair<double, double> CurveEditModel::TableToKnot(double x, double y) const {
  if (format_.xIsTemperature) x = TemperatureFromDisplay(x);
  return {x, y + format_.yOffset};
}

// Only the swapped form takes the offset off y. Otherwise the plot keeps the stored y and
// PlotToTable subtracts the offset, so both routes give the same table point.
std::pair<double, double> CurveEditModel::KnotToPlot(double x, double y) const {
  if (format_.xIsTemperature) x = TemperatureToDisplay(x);
  if (format_.swapAxes) return {y - format_.yOffset, x};
  return {x, y};
}

std::pair<double, double> CurveEditModel::PlotToTable(double px, double py) const {
  if (format_.swapAxes) return {py, px};
  return {px, py - format_.yOffset};
}

// The coordinates convert independently, so the other one can be 0. The sign rule applies to the
// converted value: with yOffset 10, a table y of -5 is knot 5 and passes kind 1.
int CurveEditModel::CheckValue(int column, double tableValue) const {
  const auto knot = column == 0 ? TableToKnot(tableValue, 0) : TableToKnot(0, tableValue);
  const double v = column == 0 ? knot.first : knot.second;
  return CheckCurveValueKind(column == 0 ? horizontal_.valueKind : vertical_.valueKind, v);
}

bool CurveEditModel::IsDuplicate(double knotX, int except) const {
  const int digits = format_.numberDigits > 0 ? format_.numberDigits : 5;
  for (int k = 0; k < curve_.Count(); ++k)
    if (k != except && EqualToDigits(curve_.GetKnot(k)->x, knotX, digits)) return true;
  return false;
}

bool CurveEditModel::IsValid(double tableX, double tableY) const {
  if (CheckValue(0, tableX) != kCellOk || CheckValue(1, tableY) != kCellOk) return false;
  return !IsDuplicate(TableToKnot(tableX, tableY).first);
}

std::pair<double, double> CurveEditModel::GetPoint(int index) const {
  const auto* knot = curve_.GetKnot(index);
  if (!knot || index < 0 || index >= curve_.Count()) return {0, 0};
  return KnotToTable(knot->x, knot->y);
}

int CurveEditModel::AddPoint(double tableX, double tableY, bool notify) {
  int index = -1;
  if (IsValid(tableX, tableY)) {
    const auto [x, y] = TableToKnot(tableX, tableY);
    index = curve_.SetPoint(x, y);
  }
  if (index >= 0) {
    modified_ = true;
    ResizeSelection();
  }
  if (notify) Changed(index >= 0 ? kAdded : kSelection);
  return index;
}

void CurveEditModel::RemovePoint(int index, bool notify) {
  if (index < 0 || index >= curve_.Count()) return;
  curve_.RemovePoint(index);
  modified_ = true;
  ResizeSelection();
  if (notify) Changed(kRemoved);
}

int CurveEditModel::MovePoint(int index, double tableX, double tableY, bool notify) {
  int moved = -1;
  if (index >= 0 && index < curve_.Count() && CheckValue(0, tableX) == kCellOk && CheckValue(1, tableY) == kCellOk) {
    const auto [x, y] = TableToKnot(tableX, tableY);
    // Checked before the knot goes: a refused point must not take its knot with it, even when
    // that knot itself lies within the digits of a neighbour.
    if (!IsDuplicate(x, index) && std::fabs(x) <= FLT_MAX && std::fabs(y) <= FLT_MAX) {
      // The knot is taken out and put in again because a new x can change its place, and so its
      // index.
      curve_.RemovePoint(index);
      moved = curve_.SetPoint(x, y);
      modified_ = true;
      ResizeSelection();
    }
  }
  if (notify) Changed(moved >= 0 ? kAdded : kSelection);
  return moved;
}

bool CurveEditModel::DeleteSelected() {
  const int last = format_.firstPointFixed ? 1 : 0;
  bool any = false;
  // Runs from the end, so removing a knot leaves the lower indices in step with their flags;
  // stopping at last protects a fixed first knot.
  for (int i = curve_.Count() - 1; i >= last; --i) {
    if (!IsSelected(i)) continue;
    curve_.RemovePoint(i);
    any = true;
  }
  if (!any) return false;
  modified_ = true;
  selected_.assign(static_cast<std::size_t>(curve_.Count()), false);
  Changed(kDeleted);
  return true;
}

void CurveEditModel::Changed(int change) {
  // Has to precede SyncCachedValue, which may write into the second curve's first knot; a rebuild
  // afterwards would overwrite that slope.
  if (second_ && change != kSelection && change != 5 && change != kRange) MakeEffectiveCurve(*second_, curve_, 0);
  SyncCachedValue();
  if (change == kDeleted || change == kAdded || change == kRemoved) selected_.assign(static_cast<std::size_t>(curve_.Count()), false);
  if (onChange) onChange(change);
}

void CurveEditModel::SyncCachedValue() {
  if (format_.swapAxes) {
    const auto fix = [](CSpline& c) {
      // A lone knot has no segment to give it a slope, so it takes the cached one; otherwise the
      // step below would replace the cached slope with whatever b held.
      if (c.Count() == 1) c.GetKnot(0)->b = c.emptyValue;
    };
    fix(curve_);
    if (second_) fix(*second_);
    if (curve_.Count() > 0) {
      const double slope = curve_.GetKnot(0)->b;
      // A negative or NaN slope falls back to the vacuum value. An empty curve keeps its cached
      // value in both modes.
      curve_.emptyValue = static_cast<float>(slope >= 0 ? slope : kVacuumSlopeHB);
    }
  } else if (curve_.Count() > 0) {
    curve_.emptyValue = curve_.GetKnot(0)->y;
  }
}

void CurveEditModel::ResizeSelection() { selected_.resize(static_cast<std::size_t>(std::max(0, curve_.Count())), false); }

bool CurveEditModel::IsSelected(int index) const {
  return index >= 0 && index < static_cast<int>(selected_.size()) && selected_[static_cast<std::size_t>(index)];
}

void CurveEditModel::SetSelected(int index, int mode) {
  if (index < 0 || index >= static_cast<int>(selected_.size())) return;
  const auto i = static_cast<std::size_t>(index);
  selected_[i] = mode == 0 ? true : mode == 1 ? false : !selected_[i];
}

// Everything is cleared first, so mode 2 also ends with the knot selected.
void CurveEditModel::SelectOnly(int index, int mode) {
  SetAll(1);
  SetSelected(index, mode);
}

void CurveEditModel::SetAll(int mode) {
  for (int i = 0; i < static_cast<int>(selected_.size()); ++i) SetSelected(i, mode);
}

void CurveEditModel::SelectRange(int from, int to, int mode) {
  const int n = static_cast<int>(selected_.size());
  if (from < 0 || from >= n) from = 0;
  if (to < 0 || to >= n) return;
  // Leaves out the higher end; the knot at to is then selected whatever the mode, so from 2 to 5
  // with mode 0 marks 2, 3, 4 and 5.
  for (int i = std::min(from, to); i < std::max(from, to); ++i) SetSelected(i, mode);
  SetSelected(to, 0);
}

void CurveEditModel::SetAnchor(int index) {
  if (index >= 0 && index < static_cast<int>(selected_.size())) anchor_ = index;
}

bool CurveEditModel::AnySelected() const { return std::find(selected_.begin(), selected_.end(), true) != selected_.end(); }

std::vector<int> CurveEditModel::SelectedIndices() const {
  std::vector<int> out;
  for (std::size_t i = 0; i < selected_.size(); ++i)
    if (selected_[i]) out.push_back(static_cast<int>(i));
  return out;
}

std::array<float, 4> CurveEditModel::AutomaticExtents(CSpline& curve) const {
  double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  const double offset = format_.yOffset;
  if (format_.swapAxes) {
    xmin = -offset;
    ymin = 0;
    const int n = curve.Count();
    double lo = 0, hi = 0;
    const double bRight = n >= 2 ? curve.GetKnot(n - 1)->x : vertical_.defaultExtent / 1.1;
    curve.GetMinMax(0, bRight, lo, hi);
    const double m = hi;
    xmax = 1.1 * m - offset;
    if (n >= 1) {
      const auto* last = curve.GetKnot(n - 1);
      const double slope = last->b;
      // Follows the last knot's tangent up to the right edge of the view: with last knot (2,
      // 1000), slope 500, maximum 1000 and no offset, xmax is 1100 and ymax 100 / 500 + 2 = 2.2. A
      // zero slope would divide by zero, so the bare difference is used.
      ymax = slope != 0 ? std::fabs((1.1 * m - last->y) / slope) + last->x : std::fabs(1.1 * m - last->y) + last->x;
    } else {
      ymax = vertical_.defaultExtent;
    }
    if (!(xmax > xmin)) xmax = xmin + 1;
    if (!(ymax > ymin)) ymax = vertical_.defaultExtent > 0 ? vertical_.defaultExtent : 1;
  } else {
    const auto defaultX = [&] {
      xmax = horizontal_.defaultExtent;
      xmin = horizontal_.valueKind == 0 ? -xmax : 0;
    };
    if (curve.Count() == 0) {
      defaultX();
    } else {
      const auto first = KnotToPlot(curve.GetKnot(0)->x, curve.GetKnot(0)->y);
      const auto last = KnotToPlot(curve.GetKnot(curve.Count() - 1)->x, curve.GetKnot(curve.Count() - 1)->y);
      // Zero stays in view and the margin goes outward only: knots from 5 to 10 give 0 to 11,
      // knots from -10 to -5 give -11 to 0.
      xmin = std::min(0.0, 1.1 * first.first);
      xmax = std::max(0.0, 1.1 * last.first);
      if (xmin == 0 && xmax == 0) defaultX();
    }
    double lo = curve.emptyValue, hi = curve.emptyValue;
    if (curve.Count() > 0) {
      // GetMinMax works on stored abscissas, so a displayed temperature range is converted back;
      // it covers the margins too, not just the knots.
      const double a = format_.xIsTemperature ? TemperatureFromDisplay(xmin) : xmin;
      const double b = format_.xIsTemperature ? TemperatureFromDisplay(xmax) : xmax;
      curve.GetMinMax(a, b, lo, hi);
    }
    ymin = std::min(0.0, 1.1 * lo);
    ymax = std::max(0.0, 1.1 * hi);
    if (ymin == 0 && ymax == 0) {
      ymax = vertical_.defaultExtent;
      ymin = vertical_.valueKind == 0 ? -ymax : 0;
    }
    if (!(xmax > xmin)) xmax = xmin + 1;
    if (!(ymax > ymin)) ymax = ymin + 1;
  }
  std::array<float, 4> e{static_cast<float>(xmin), static_cast<float>(ymin), static_cast<float>(xmax),
                         static_cast<float>(ymax)};
  for (int k = 0; k < 4; ++k) curve.limits[k] = e[static_cast<std::size_t>(k)];
  return e;
}
