/*
 * Samples field quantities along the contour of a source field view and draws them as curves, with
 * a settings dialog, a checkable legend and a frame around them. SetSource picks the groups and
 * table, Rebuild refills the samples, ComputeGroupRange finds raw limits and UpdateAxes rounds
 * them and sets titles and ranges; OnDraw then reads the result. Legend, dialog and toolbar change
 * the view through its methods, and UpdateAxes refreshes the legend in return. A quantity q has
 * table id 5 + q and bit q in its group's mask, a convention shared by the view, dialog and
 * legend.
 */
#include "post/gui/hs_xyplot_window.h"

#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QToolBar>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <optional>
#include <tuple>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "common/program_settings.h"
#include "kit/format/rounding.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/frames.h"
#include "post/gui/hs_field_frame.h"
#include "post/gui/hs_field_view.h"
#include "post/plots/xy_plot.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {
constexpr const char* kViewClass = "HsXYPlotView";
// Number of table rows, hence of points on a curve: 201 points bound 200 intervals.
constexpr int kSamples = 201;

// Takes the text by value because the markup is stripped in place.
QString MarkupFree(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}
}  // namespace

// The position of a quantity in its list matters twice: the first entry identifies and names the
// group, and the index of the others picks pen and marker. Reordering a list therefore changes
// colours and titles. Quantities must stay below 32, since they serve as bit numbers in a 32-bit
// mask; the highest here is 29.
const std::vector<std::vector<int>>& HsCurveGroupTable(int kind) {
  static const std::vector<std::vector<int>> magnetics = {
      {0}, {2, 3, 4, 22, 23}, {5, 6, 7, 24, 25}, {8, 9, 10}, {13, 14, 15, 26, 27}, {16, 17, 18, 28, 29}, {11}, {12}, {20}, {19}, {21}};
  static const std::vector<std::vector<int>> conduction = {
      {0}, {2, 3, 4, 22, 23}, {5, 6, 7, 24, 25}, {8, 9, 10, 26, 27, 11, 12, 13, 28, 29, 14, 15, 16}, {17, 18, 1}, {20}, {19}};
  static const std::vector<std::vector<int>> stress = {
      {0, 12, 13, 27, 28}, {15, 16, 17, 18, 19, 20, 24, 25, 26}, {9, 10, 11, 6, 7, 8, 21, 22, 23, 1, 2, 3, 4}, {5}, {14}};
  if (kind == KindCode(ProblemKind::Stress)) return stress;
  // A kind that is neither stress nor AC magnetics gets the conduction groups.
  return kind == KindCode(ProblemKind::AcMagnetics) ? magnetics : conduction;
}

// Turns raw limits into axis limits of three digits, moving the lower one down and the upper one
// up where rounding went inwards. For 1.238 and 9.874 the step is 0.01: 1.238 rounds to 1.24,
// which is too high, so it becomes 1.23; 9.874 rounds to 9.87, which is too low, so it becomes
// 9.88.
std::pair<float, float> HsGroupLimits(float lower, float upper) {
  // This pair is what ComputeGroupRange leaves when no curve is shown. It must be tested before
  // the swap below, which would otherwise turn it into the full float range.
  if (lower == FLT_MAX && upper == -FLT_MAX) {
    lower = -0.001f, upper = 0.001f;
  } else {
    if (lower > upper) std::swap(lower, upper);
    if (upper - lower == 0 && lower == 0) lower = -0.001f, upper = 0.001f;
  }
  // One unit in the third significant digit of the lower limit: 123.4 gives 10^(2-2) = 1, and 0.05
  // gives 10^(-2-2) = 0.0001. Zero is handled apart because it has no logarithm.
  const float step = lower != 0 ? std::pow(10.0f, std::floor(std::log10(std::fabs(lower))) - 2) : 0.0f;
  // A flat curve would give an axis of no height. With both limits at 5 the step is 0.01 and the
  // axis runs from 4.99 to 5.01.
  if (upper - lower <= step) lower -= step, upper += step;
  const float oldLower = lower, oldUpper = upper;
  lower = static_cast<float>(::RoundToDigits(lower, 3));
  if (lower > oldLower) lower -= step;
  upper = static_cast<float>(::RoundToDigits(upper, 3));
  if (upper < oldUpper) upper += step;
  return {lower, upper};
}

HsXYPlotView::HsXYPlotView() { setObjectName(QStringLiteral("hs-xy-plot")); }
HsXYPlotView::~HsXYPlotView() = default;

// Climbs the parent chain because the view need not be a direct child of the frame. The result is
// null while the view is not inside such a frame, so callers test it.
HsXYPlotFrame* HsXYPlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<HsXYPlotFrame*>(w)) return f;
  return nullptr;
}

// Starts afresh for a new source: old table, groups and selection go first, so a null source, or
// one with neither kind of result, leaves an empty plot on which the other methods return early.
void HsXYPlotView::SetSource(HsFieldView* source) {
  source_ = source;
  table_.reset();
  groups_.clear();
  current_ = 0;
  if (source == nullptr) return;
  int quantity = source->Settings().colourQuantity;
  int kind = KindCode(ProblemKind::Stress);
  if (const auto* e = source->Eddy()) {
    table_ = std::make_unique<HsTable>(*e);
    // Set before Rebuild at the end, which computes the samples with this component.
    table_->component = source->GetDisplayedComponent();
    kind = e->Kind();
    // The source's colour quantity is a combined code here; its first part is the quantity number
    // that the group lists hold.
    quantity = DavuZaduzEddy::SplitQuantityCode(quantity, e->Kind()).first;
  } else if (const auto* s = source->Stress()) {
    table_ = std::make_unique<HsTable>(*s);
  }
  if (table_ == nullptr) return;
  table_->rowCount = kSamples;
  // Every group starts with its first curve; the group of the picture's quantity shows it alone.
  for (const std::vector<int>& list : HsCurveGroupTable(kind)) groups_.push_back({list, 1u << (list.front() % 32)});
  // Finds the group holding the quantity that the source displays. With the magnetics table and
  // quantity 6, group 2 becomes current with mask 1 << 6, while group 1 keeps its first curve, 1
  // << 2. If no group holds the quantity, group 0 stays current.
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (std::find(groups_[g].quantities.begin(), groups_[g].quantities.end(), quantity) != groups_[g].quantities.end()) {
      current_ = static_cast<int>(g);
      groups_[g].shown = 1u << (quantity % 32);
      break;
    }
  Rebuild();
}

// Returns the table ids of a group's quantities, in the group's order, leaving out those for which
// the table has no column. Quantity 22, for instance, becomes id 27 if the table offers it. A bad
// index or a missing table gives an empty list.
std::vector<int> HsXYPlotView::QuantitiesOf(int group) const {
  std::vector<int> ids;
  if (table_ == nullptr || group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return ids;
  std::vector<int> columns;
  // Curve quantities begin at column position 5; the columns before it, such as the abscissa, are
  // never offered as curves.
  for (int p = 5; p < table_->ColumnCount(); ++p) columns.push_back(table_->IdAt(p));
  for (int q : groups_[static_cast<std::size_t>(group)].quantities)
    if (std::find(columns.begin(), columns.end(), 5 + q) != columns.end()) ids.push_back(5 + q);
  return ids;
}

std::vector<int> HsXYPlotView::Quantities() const { return QuantitiesOf(current_); }

// Ids that are both available in the table and set in the current group's mask; a bit whose column
// is absent has no effect.
std::vector<int> HsXYPlotView::Curves() const {
  std::vector<int> ids;
  const std::uint32_t mask = ShownMask();
  for (int id : Quantities())
    if (mask & (1u << ((id - 5) % 32))) ids.push_back(id);
  return ids;
}

// Changes one bit in the current group's mask. The limits are then recomputed from the samples,
// which replaces limits set by hand, while the x zoom is kept.
void HsXYPlotView::SetCurveShown(int id, bool shown) {
  if (groups_.empty()) return;
  std::uint32_t& mask = groups_[static_cast<std::size_t>(current_)].shown;
  const std::uint32_t bit = 1u << ((id - 5) % 32);
  mask = shown ? (mask | bit) : (mask & ~bit);
  ComputeGroupRange(current_);
  UpdateAxes(true);
}

// Finds the raw extremes over the shown curves of one group. With no shown curve or no samples the
// limits stay at FLT_MAX and -FLT_MAX, which HsGroupLimits and the dialog recognise as unset.
void HsXYPlotView::ComputeGroupRange(int group) {
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return;
  Group& g = groups_[static_cast<std::size_t>(group)];
  g.lower = FLT_MAX, g.upper = -FLT_MAX;
  for (int id : QuantitiesOf(group)) {
    if (!(g.shown & (1u << ((id - 5) % 32)))) continue;
    // A sample row is indexed directly by table id. The running limit is the first argument of min
    // and max, so a NaN sample compares false and leaves it unchanged.
    for (const std::vector<float>& s : samples_) g.lower = std::min(g.lower, s[static_cast<std::size_t>(id)]), g.upper = std::max(g.upper, s[static_cast<std::size_t>(id)]);
  }
}

// Takes over the dialog's copies in one go. The dialog does not block the program, so the groups
// may have been replaced since it copied them; a different group count or an index out of range
// makes the call do nothing.
void HsXYPlotView::ApplySettings(const std::vector<Group>& groups, int current, int flags, int component) {
  if (groups.size() != groups_.size() || current < 0 || static_cast<std::size_t>(current) >= groups.size()) return;
  frameFlags = flags;
  const bool newComponent = component != Component();
  // Kept from before SetComponent, whose Rebuild recomputes the limits of all groups; the
  // comparison below needs the earlier ones.
  const std::vector<Group> before = groups_;
  // Must precede the assignment of the groups, or its Rebuild would overwrite the limits the
  // dialog passed in.
  SetComponent(component);
  groups_ = groups;
  current_ = current;
  // New curves (or a new component) give a group new limits, unless the limits were typed.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const bool typed = groups_[g].lower != before[g].lower || groups_[g].upper != before[g].upper;
    if (newComponent || (groups_[g].shown != before[g].shown && !typed)) ComputeGroupRange(static_cast<int>(g));
  }
  UpdateAxes(true);
  RenderNow();
}

// open() returns at once, so the dialog outlives this call and has to delete itself on closing.
void HsXYPlotView::OnPlotSettings() {
  auto* dialog = new HsXYPlotDialog(*this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// Here n is the first quantity of a group, not its index; a negative or unknown n keeps the
// current group. A mask of 0xFFFF is a marker for leaving the curves as they are and is not
// stored.
void HsXYPlotView::SelectGroup(int n, std::uint32_t mask) {
  if (groups_.empty()) return;
  const int before = current_;
  const std::uint32_t beforeMask = ShownMask();
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (n >= 0 && groups_[g].quantities.front() == n) {
      current_ = static_cast<int>(g);
      break;
    }
  if (mask != 0xFFFF) groups_[static_cast<std::size_t>(current_)].shown = mask;
  // Nothing changed, so the axes are left alone and limits set by hand survive.
  if (current_ == before && ShownMask() == beforeMask) return;
  // New curves give the group new limits; another group keeps its own.
  if (mask != 0xFFFF) ComputeGroupRange(current_);
  UpdateAxes(true);
}

// The rounded limits from the last UpdateAxes, not the raw extremes.
std::pair<float, float> HsXYPlotView::GroupRange() const { return limits_; }

// Copies the selected group, its curves, flags, monochrome state and component from another plot.
// SetSource must have run first, since without groups, or with a different number of them, nothing
// is copied. Limits do not carry over: Rebuild computes them from the samples.
void HsXYPlotView::CopyFrom(const HsXYPlotView& other) {
  if (groups_.empty() || other.groups_.size() != groups_.size()) return;
  current_ = other.current_;
  groups_[static_cast<std::size_t>(current_)].shown = other.ShownMask();
  frameFlags = other.frameFlags;
  SetMonochrome(other.IsMonochrome());
  // Written directly instead of through SetComponent, to avoid a second Rebuild; the toolbar
  // button is therefore not updated here.
  if (table_ != nullptr && other.table_ != nullptr) table_->component = other.table_->component;
  Rebuild();
}

int HsXYPlotView::Component() const {
  return table_ != nullptr && source_ != nullptr && source_->Eddy() != nullptr ? table_->component : 0;
}

// An unchanged component returns early, which spares a new sampling. Otherwise the button is
// relabelled and the samples are taken again, because the stored values belong to the old
// component.
void HsXYPlotView::SetComponent(int component) {
  if (table_ == nullptr || source_ == nullptr || source_->Eddy() == nullptr || component == table_->component) return;
  table_->component = component;
  if (HsXYPlotFrame* frame = Frame()) frame->ShowComponentImage(ComponentCommandId(component));
  Rebuild();
}

// Index in the group's full list, not among the shown curves, so hiding one curve does not
// recolour the others. In {2, 3, 4, 22, 23}, id 27 means quantity 22 and gives 3. An id outside
// the current group gives the list's length.
int HsXYPlotView::CurvePosition(int id) const {
  if (groups_.empty()) return 0;
  const std::vector<int>& list = groups_[static_cast<std::size_t>(current_)].quantities;
  return static_cast<int>(std::find(list.begin(), list.end(), id - 5) - list.begin());
}

// Replaces the current group's selection. Ids that the group or the table does not have are
// ignored, and an empty list hides all its curves.
void HsXYPlotView::SetCurves(std::vector<int> ids) {
  if (groups_.empty()) return;
  std::uint32_t mask = 0;
  for (int id : Quantities())
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) mask |= 1u << ((id - 5) % 32);
  groups_[static_cast<std::size_t>(current_)].shown = mask;
  ComputeGroupRange(current_);
  UpdateAxes(true);
}

// Sets limits by hand in either order. They still pass through the rounding in UpdateAxes, and a
// later ComputeGroupRange for this group replaces them.
void HsXYPlotView::SetValueLimits(float lower, float upper) {
  if (groups_.empty()) return;
  if (lower > upper) std::swap(lower, upper);
  Group& g = groups_[static_cast<std::size_t>(current_)];
  g.lower = lower, g.upper = upper;
  UpdateAxes(true);
}

// Samples the source's contour anew and recomputes limits and axes. It returns false when there is
// no table or the contour cannot be sampled.
bool HsXYPlotView::Rebuild() {
  if (table_ == nullptr) return false;
  // Works on its own copy of the contour, started empty so that nothing of the previous one
  // remains if the source is gone.
  contour_ = values::Contour();
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  // Emptied before the check below, so that a repaint before the queued closing draws no stale
  // curves.
  samples_.clear();
  // The plot needs a contour of exactly one branch. The queued call has the frame as its context
  // object, so Qt drops it if the frame is destroyed earlier.
  if (contour_.BranchCount() != 1 || !table_->Refill(contour_)) {
    // Nothing to show any more: the frame closes (later, not under the caller).
    if (HsXYPlotFrame* frame = Frame()) QMetaObject::invokeMethod(frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  // Stores the whole row of values, not just the shown curves, so showing another curve or group
  // needs no new sampling.
  for (const HsTableRow& row : table_->Rows()) samples_.push_back(table_->ComputeRowValues(contour_, row));
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) ComputeGroupRange(g);
  UpdateAxes();
  return true;
}

// Brings legend, limits, titles and data range in line with the current group. With keepX the
// horizontal range stays as the user zoomed it; without it the range spans the whole contour.
void HsXYPlotView::UpdateAxes(bool keepX) {
  if (table_ == nullptr || samples_.empty() || groups_.empty()) return;
  if (HsXYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  Group& g = groups_[static_cast<std::size_t>(current_)];
  limits_ = HsGroupLimits(g.lower, g.upper);
  // The rounded limits go back into the group, so the settings dialog offers the numbers seen on
  // the axis.
  g.lower = limits_.first, g.upper = limits_.second;
  // The axes write a title and its unit as one text: "Name (" and "unit)", as the other plots do.
  auto unitOf = [this](int id) {
    // A unit header "(mm)" becomes "mm)", since titleOf supplies the opening bracket: "Name (" and
    // "mm)" join as "Name (mm)". Without a unit neither bracket is written.
    std::string u = MarkupFree(table_->ColumnHeader(id, HsTableFlags::kUnit)).toStdString();
    if (u.size() >= 2 && u.front() == '(' && u.back() == ')') u = u.substr(1, u.size() - 2);
    return u.empty() ? u : u + ")";
  };
  auto titleOf = [this](int id, const std::string& unit) {
    const std::string name = MarkupFree(table_->ColumnHeader(id, HsTableFlags::kName)).toStdString();
    return unit.empty() ? name : name + " (";
  };
  const std::string xUnit = unitOf(2);
  const std::string xTitle = titleOf(2, xUnit);
  // The ordinate names the group (its first quantity).
  const int first = 5 + groups_[static_cast<std::size_t>(current_)].quantities.front();
  const std::string yUnit = unitOf(first);
  const std::string yTitle = titleOf(first, yUnit);
  SetAxisTitles(xTitle.c_str(), xUnit.c_str(), yTitle.c_str(), yUnit.c_str());
  kv::ui::DataRange range = GetDataRange();
  if (keepX) {
    // A change of group or curves keeps the x zoom.
    range.y0 = limits_.first, range.y1 = limits_.second;
    SetDataRange(range, false);
    Invalidate();
    return;
  }
  // Id 2 is the abscissa. The tiny addend keeps the range from being empty when all samples lie at
  // 0.
  range.x0 = samples_.front()[2], range.x1 = std::max(samples_.back()[2], samples_.front()[2] + 1e-30f);
  range.y0 = limits_.first, range.y1 = limits_.second;
  SetDataRangeOnly(range);
  SetViewRange(range);
  SetDataRange(range, true);
}

// Converts plot values to widget pixels. With an area origin of 0, a height of 400 and a near
// margin of 40, the axis starts at pixel row 360, and a point 100 logical units above it lands on
// row 260.
QPoint HsXYPlotView::PixelOf(double x, double y) const {
  // Logical plot units are counted from the axes' origin, y up.
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void HsXYPlotView::OnDraw(gfx::DC& dc) {
  // Declared at function level so that the chosen set lasts for the whole drawing: Current() is
  // read below and again in DrawMarkers. When printing, no set is chosen here and the one already
  // current is used.
  std::optional<kv::ui::CurrentPenBrushSet> set;
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (samples_.size() < 2 || groups_.empty()) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const gfx::Pen old = dc.GetPen();
  const std::vector<int> shown = Curves();
  // Counts the curves actually drawn, for staggering the markers; the pen goes by the position in
  // the group instead.
  int j = 0;
  for (int id : shown) {
    // The pen and marker by the curve's place in the group's list.
    const int position = CurvePosition(id);
    std::vector<gfx::Point> line;
    for (const std::vector<float>& s : samples_) line.push_back(Transform().PlotToLogical({s[2], s[static_cast<std::size_t>(id)]}));
    dc.SelectPen(pens.curvePens[static_cast<std::size_t>(position) % pens.curvePens.size()]);
    dc.Polyline(line);
    if (frameFlags & 16) DrawMarkers(dc, line, j, position, static_cast<int>(shown.size()));
    ++j;
  }
  dc.SelectPen(old);
}

// Places markers at fixed horizontal steps along the polyline, interpolating between samples, so
// their spacing does not depend on how dense the samples are. OnDraw passes the drawing index as
// curve and the place in the group as position.
void HsXYPlotView::DrawMarkers(gfx::DC& dc, const std::vector<gfx::Point>& line, int curve, int position, int shown) const {
  // Every 72 logical units, the curves staggered by 72 / shown; about 1 mm each way.
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  // Marker half-width from the device resolution: 96 dots per inch give 3 and 600 give 24, with a
  // minimum of 2.
  const int w = std::max(2, dc.GetDeviceCaps(gfx::LOGPIXELSX) / 25), h = w;
  const gfx::Brush oldBrush = dc.GetBrush();
  const bool monochrome = IsMonochrome() || dc.IsPrinting();
  static constexpr gfx::COLORREF greys[4] = {gfx::RGB(0, 0, 0), gfx::RGB(128, 128, 128), gfx::RGB(192, 192, 192),
                                              gfx::RGB(255, 255, 255)};
  const gfx::COLORREF fill =
      monochrome ? greys[position % 4] : pens.curvePens[static_cast<std::size_t>(position) % pens.curvePens.size()].colour;
  dc.SelectBrush({gfx::Brush::Solid, fill});
  // Three shown curves start at 24, 48 and 72. The max avoids a division by zero.
  int x = ((curve + 1) * 72) / std::max(1, shown);
  for (std::size_t k = 1; k < line.size(); ++k) {
    const gfx::Point a = line[k - 1], b = line[k];
    // x runs on from one segment to the next, which keeps the spacing across sample points. Places
    // left of the segment's start are stepped over without a marker.
    while (x <= b.x) {
      if (x >= a.x) {
        // From (10, 100) to (90, 180), x = 24 gives y = 114. A vertical segment takes its middle,
        // as the slope would divide by zero.
        const int y = b.x == a.x ? (a.y + b.y) / 2 : static_cast<int>(a.y + (x - a.x) * static_cast<double>(b.y - a.y) / (b.x - a.x));
        const int shape = monochrome ? position / 4 : 0;
        if (shape == 1) {
          dc.Rectangle({x - w, y - h, x + w, y + h});
        } else if (shape == 2 || shape == 3) {
          const int s = shape == 2 ? 1 : -1;
          const gfx::Point tri[3] = {{x - w, y - s * h}, {x, y + s * h}, {x + w, y - s * h}};
          dc.Polygon(tri);
        } else {
          dc.Ellipse({x - w, y - h, x + w, y + h});
        }
      }
      x += 72;
    }
  }
  dc.SelectBrush(oldBrush);
}

void HsXYPlotView::mousePressEvent(QMouseEvent* event) {
  // A right click ends here with the menu and does not reach the base class; other buttons do.
  if (event->button() == Qt::RightButton) {
    kv::gui::PopupMenu menu(1107, this, "XYPlot");
    menu.Track(event->globalPos());
    return;
  }
  CAxesViewAlone::mousePressEvent(event);
}

void HsXYPlotView::OnTable() {
  // The table belongs to the source view, so the command is passed on to it; the integrals command
  // below works the same way.
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kTable, 0, nullptr, nullptr);
}

void HsXYPlotView::OnUpdateTable(kv::doc::CmdUI* ui) {
  // The source sets the state of the menu item; if it is gone or does not handle the command, the
  // item is disabled.
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kTable, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void HsXYPlotView::OnIntegrals() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr);
}

void HsXYPlotView::OnUpdateIntegrals(kv::doc::CmdUI* ui) {
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kIntegrals, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

// Either command of the range closes an open legend, but only kLegend opens one.
void HsXYPlotView::ToggleLegend(kv::doc::CommandId id) {
  HsXYPlotFrame* frame = Frame();
  if (frame == nullptr) return;
  if (frame->Legend() != nullptr) frame->CloseLegend();
  else if (id == HsCommands::kLegend) frame->ShowLegend();
}

void HsXYPlotView::OnUpdateLegend(kv::doc::CmdUI* ui) {
  const HsXYPlotFrame* frame = Frame();
  ui->SetCheck(frame != nullptr && frame->Legend() != nullptr ? 1 : 0);
}

const kv::doc::CommandMap& HsXYPlotView::GetCommandMap() const {
  // Built on the first call and then shared by all plot views; commands not listed here come from
  // the base class's map.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsXYPlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(HsCommands::kZoomExtents, &HsXYPlotView::OnZoomFull)
                                             .On(35521, &HsXYPlotView::OnPlotSettings)
                                             .On(HsCommands::kTable, &HsXYPlotView::OnTable)
                                             .OnUpdate(HsCommands::kTable, &HsXYPlotView::OnUpdateTable)
                                             .On(HsCommands::kIntegrals, &HsXYPlotView::OnIntegrals)
                                             .OnUpdate(HsCommands::kIntegrals, &HsXYPlotView::OnUpdateIntegrals)
                                             .OnRange(HsCommands::kLegend, HsCommands::kLegendClose, &HsXYPlotView::ToggleLegend)
                                             .OnUpdateRange(HsCommands::kLegend, HsCommands::kLegendClose,
                                                            &HsXYPlotView::OnUpdateLegend);
  return map;
}

// Reacts to document hints, skipping the first pass. Contour and component changes count only when
// they come from this plot's own source, while phase, time, coordinate and unit changes are taken
// from any sender.
void HsXYPlotView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)object;
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  switch (HsHints::Code(hint)) {
    case HsHints::kContour:
      if (sender == static_cast<kv::doc::View*>(source_.data())) Rebuild();
      break;
    case HsHints::kCoordinates:
    case HsHints::kLengthUnit:
    case HsHints::kTime:
    case HsHints::kPhase:
      if (HsXYPlotFrame* frame = Frame(); frame != nullptr && source_ != nullptr && source_->Eddy() != nullptr)
        frame->ShowPhase(source_->Eddy()->GetPhase());
      Rebuild();
      break;
    case HsHints::kTemperatureUnit: Rebuild(); break;
    case HsHints::kComponent:
      // The null test is needed as well as the comparison: a null sender equals a vanished source.
      if (sender == static_cast<kv::doc::View*>(source_.data()) && source_ != nullptr) SetComponent(source_->GetDisplayedComponent());
      break;
    default: break;
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------------

HsXYPlotDialog::HsXYPlotDialog(HsXYPlotView& plot) : QDialog(&plot), plot_(&plot) {
  setObjectName(QStringLiteral("hs-xy-settings"));
  setWindowTitle(QStringLiteral("XY plot settings"));
  copies_ = plot.Groups();
  current_ = plot.CurrentGroup();
  component_ = plot.Component();
  auto* layout = new QVBoxLayout(this);
  groups_ = new QListWidget(this);
  groups_->setObjectName(QStringLiteral("xy-groups"));
  for (std::size_t g = 0; g < copies_.size(); ++g)
    groups_->addItem(MarkupFree(plot.Table()->ColumnHeader(5 + copies_[g].quantities.front(), HsTableFlags::kName)));
  groups_->setCurrentRow(current_);
  layout->addWidget(groups_);
  auto* lists = new QHBoxLayout;
  hidden_ = new QListWidget(this);
  hidden_->setObjectName(QStringLiteral("xy-hidden-curves"));
  shown_ = new QListWidget(this);
  shown_->setObjectName(QStringLiteral("xy-shown-curves"));
  auto* buttons = new QVBoxLayout;
  for (const auto& [text, show, all] : {std::tuple{"Show", true, false}, std::tuple{"Hide", false, false},
                                        std::tuple{"Show all", true, true}, std::tuple{"Hide all", false, true}}) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    // The init-captures are needed because C++17 lambdas cannot capture structured bindings by
    // name.
    QObject::connect(b, &QPushButton::clicked, this, [this, show = show, all = all] { ShowSelected(show, all); });
    buttons->addWidget(b);
  }
  lists->addWidget(hidden_);
  lists->addLayout(buttons);
  lists->addWidget(shown_);
  layout->addLayout(lists);
  QObject::connect(hidden_, &QListWidget::itemDoubleClicked, this, [this] { ShowSelected(true); });
  QObject::connect(shown_, &QListWidget::itemDoubleClicked, this, [this] { ShowSelected(false); });
  auto* form = new QFormLayout;
  lower_ = new QLineEdit(this);
  upper_ = new QLineEdit(this);
  form->addRow(QStringLiteral("Lower limit"), lower_);
  form->addRow(QStringLiteral("Upper limit"), upper_);
  layout->addLayout(form);
  markers_ = new QCheckBox(QStringLiteral("Markers"), this);
  markers_->setChecked((plot.frameFlags & 16) != 0);
  grid_ = new QCheckBox(QStringLiteral("Grid lines"), this);
  grid_->setChecked((plot.frameFlags & 1) != 0);
  layout->addWidget(markers_);
  layout->addWidget(grid_);
  const bool harmonic = plot.Source() != nullptr && plot.Source()->Eddy() != nullptr;
  // For other results the radio buttons are not created, which is why Accept tests the pointers.
  // Sharing one parent makes the three buttons exclusive.
  if (harmonic) {
    auto* row = new QHBoxLayout;
    const char* names[3] = {"At the phase", "RMS", "Amplitude"};
    for (int c = 0; c < 3; ++c) {
      components_[c] = new QRadioButton(QString::fromLatin1(names[c]), this);
      components_[c]->setChecked(c == component_);
      row->addWidget(components_[c]);
    }
    layout->addLayout(row);
  }
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QObject::connect(box, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  // Connected after the initial setCurrentRow, so building the dialog does not trigger it.
  // TakeLimits must run before current_ changes, because the text fields still belong to the group
  // being left.
  QObject::connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    TakeLimits();
    current_ = row;
    FillCurves();
  });
  FillCurves();
}

// Divides the available curves between the two lists by the mask and stores the id with each item
// for ShowSelected. Unset limits appear as empty fields rather than as huge numbers.
void HsXYPlotDialog::FillCurves() {
  if (plot_ == nullptr) return;
  hidden_->clear();
  shown_->clear();
  const HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  for (int id : plot_->QuantitiesOf(current_)) {
    auto* item = new QListWidgetItem(MarkupFree(plot_->Table()->ColumnHeader(id, HsTableFlags::kName | HsTableFlags::kSymbol)));
    item->setData(Qt::UserRole, id);
    ((g.shown & (1u << ((id - 5) % 32))) ? shown_ : hidden_)->addItem(item);
  }
  const bool set = !(g.lower == FLT_MAX && g.upper == -FLT_MAX);
  lower_->setText(set ? QString::number(g.lower) : QString());
  upper_->setText(set ? QString::number(g.upper) : QString());
}

// Text that is not a number, including an empty field, leaves that limit as it was.
void HsXYPlotDialog::TakeLimits() {
  HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  bool okLower = false, okUpper = false;
  const float lower = lower_->text().toFloat(&okLower), upper = upper_->text().toFloat(&okUpper);
  if (okLower) g.lower = lower;
  if (okUpper) g.upper = upper;
}

// Moves the current item, or all items, to the other list. The loop changes just the mask; the
// lists are refilled afterwards, so the row count stays fixed while it runs.
void HsXYPlotDialog::ShowSelected(bool show, bool all) {
  QListWidget* from = show ? hidden_ : shown_;
  HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  for (int r = 0; r < from->count(); ++r) {
    if (!all && from->item(r) != from->currentItem()) continue;
    const std::uint32_t bit = 1u << ((from->item(r)->data(Qt::UserRole).toInt() - 5) % 32);
    g.shown = show ? (g.shown | bit) : (g.shown & ~bit);
  }
  // Saves typed limits first, since FillCurves rewrites both fields from the group.
  TakeLimits();
  FillCurves();
}

void HsXYPlotDialog::Accept() {
  if (plot_ == nullptr) return reject();
  TakeLimits();
  // Starts from the plot's present flags so that bits other than 16 (markers) and 1 (grid) are
  // preserved.
  int flags = plot_->frameFlags;
  flags = markers_->isChecked() ? (flags | 16) : (flags & ~16);
  flags = grid_->isChecked() ? (flags | 1) : (flags & ~1);
  int component = component_;
  for (int c = 0; c < 3; ++c)
    if (components_[c] != nullptr && components_[c]->isChecked()) component = c;
  plot_->ApplySettings(copies_, current_, flags, component);
  accept();
}

HsXYLegend::HsXYLegend(HsXYPlotView* plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("hs-xy-legend"));
  setHeaderHidden(true);
  QObject::connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    // Refresh also raises itemChanged by setting texts and check marks; without this flag it would
    // feed back into the plot.
    if (filling_ || plot_ == nullptr) return;
    const int id = item->data(0, Qt::UserRole).toInt();
    if (item->parent() == nullptr) {
      // A group node: checking it makes the group current (it cannot be unchecked).
      if (item->checkState(0) == Qt::Checked) plot_->SelectGroup(id - 1000, 0xFFFF);
    } else {
      const int group = indexOfTopLevelItem(item->parent());
      if (group != plot_->CurrentGroup()) plot_->SelectGroup(plot_->Groups()[static_cast<std::size_t>(group)].quantities.front(), 0xFFFF);
      plot_->SetCurveShown(id, item->checkState(0) == Qt::Checked);
    }
    // Later, not under the item's own change.
    QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
    plot_->RenderNow();
  });
  Refresh();
}

// Brings the tree in line with the plot. Nodes are recreated only when the number of groups
// differs; otherwise the existing ones get new texts, checks and colours.
void HsXYLegend::Refresh() {
  if (plot_ == nullptr || plot_->Table() == nullptr) return;
  filling_ = true;
  const auto& groups = plot_->Groups();
  if (topLevelItemCount() != static_cast<int>(groups.size())) {
    clear();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      auto* node = new QTreeWidgetItem(this);
      node->setData(0, Qt::UserRole, 1000 + groups[g].quantities.front());
      for (int id : plot_->QuantitiesOf(static_cast<int>(g))) {
        auto* row = new QTreeWidgetItem(node);
        row->setData(0, Qt::UserRole, id);
      }
    }
  }
  const kv::ui::PenBrushSet& pens = kv::ui::PenBrushSet::ScreenColour();
  for (int g = 0; g < topLevelItemCount(); ++g) {
    QTreeWidgetItem* node = topLevelItem(g);
    const bool current = g == plot_->CurrentGroup();
    const int first = groups[static_cast<std::size_t>(g)].quantities.front();
    node->setText(0, MarkupFree(plot_->Table()->ColumnHeader(5 + first, HsTableFlags::kName)));
    node->setCheckState(0, current ? Qt::Checked : Qt::Unchecked);
    node->setExpanded(current);
    const std::uint32_t mask = groups[static_cast<std::size_t>(g)].shown;
    for (int c = 0; c < node->childCount(); ++c) {
      QTreeWidgetItem* item = node->child(c);
      const int id = item->data(0, Qt::UserRole).toInt();
      item->setText(0, MarkupFree(plot_->Table()->ColumnHeader(id, HsTableFlags::kName | HsTableFlags::kSymbol)));
      const bool shown = (mask & (1u << ((id - 5) % 32))) != 0;
      item->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
      item->setForeground(0, palette().text());
      // Limited to the current group because CurvePosition searches just that group's list; other
      // rows keep the palette colour set above.
      if (shown && current) {
        const gfx::COLORREF col = pens.curvePens[static_cast<std::size_t>(plot_->CurvePosition(id)) % pens.curvePens.size()].colour;
        item->setForeground(0, QColor(gfx::GetRValue(col), gfx::GetGValue(col), gfx::GetBValue(col)));
      }
    }
  }
  filling_ = false;
}

HsXYPlotFrame::HsXYPlotFrame() { SetTitlePrefix("XY plot"); }

// Builds the toolbar after the base class has created the frame. The phase list is filled and
// connected only for a harmonic document.
bool HsXYPlotFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  const auto* eddy = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document);
  auto* bar = new QToolBar(QStringLiteral("XY plot"), this);
  bar->setObjectName(QStringLiteral("hs-xy-toolbar"));
  bar->setMovable(false);
  phaseBox_ = new QComboBox(bar);
  phaseBox_->setObjectName(QStringLiteral("xy-phase-box"));
  phaseBox_->setEditable(true);
  phaseBox_->setMinimumWidth(100);
  phaseBox_->setMaxVisibleItems(10);
  componentButton_ = new QToolButton(bar);
  componentButton_->setObjectName(QStringLiteral("xy-component-button"));
  componentButton_->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(componentButton_);
  for (const auto& [text, id] : {std::pair{"At the phase", HsCommands::kComponent0}, std::pair{"RMS", HsCommands::kComponent1},
                                 std::pair{"Amplitude", HsCommands::kComponent2}}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, this, [this, id = id] { OnComponent(id); });
  }
  componentButton_->setMenu(menu);
  componentButton_->setText(QStringLiteral("RMS"));
  phaseAction_ = bar->addWidget(phaseBox_);
  componentAction_ = bar->addWidget(componentButton_);
  // Stress results have neither phase nor component.
  phaseAction_->setVisible(eddy != nullptr);
  componentAction_->setVisible(eddy != nullptr);
  addToolBar(Qt::TopToolBarArea, bar);
  if (eddy != nullptr) {
    filling_ = true;
    const double step = kv::common::AppSettings().GetAnimationPhaseStep();
    for (float v : FloatSequence(0, static_cast<float>(step), 360)) phaseBox_->addItem(QString::number(v), v);
    ShowPhase(eddy->GetPhase());
    filling_ = false;
    // Choosing an entry and finishing an edit both lead to OnPhaseTyped, so one input can arrive
    // twice; that method filters the repeat.
    QObject::connect(phaseBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPhaseTyped(); });
    QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnPhaseTyped(); });
  }
  return true;
}

// Reports the action's own visibility, which does not depend on the window being on screen. Other
// ids give false.
bool HsXYPlotFrame::ControlShown(kv::doc::CommandId id) const {
  const QAction* a = id == 35539 ? phaseAction_ : id == 35543 ? componentAction_ : nullptr;
  return a != nullptr && a->isVisible();
}

void HsXYPlotFrame::ShowPhase(double degrees) {
  if (phaseBox_ == nullptr) return;
  // The earlier value is restored instead of false, because Create calls this while its own
  // filling is still under way.
  const bool was = filling_;
  filling_ = true;
  phaseBox_->setEditText(QString::number(degrees));
  filling_ = was;
}

// Changes the label alone and does not call SetComponent, so the view can call it from there
// without a loop.
void HsXYPlotFrame::ShowComponentImage(kv::doc::CommandId id) {
  if (componentButton_ == nullptr) return;
  const int c = ComponentFromCommandId(id);
  componentButton_->setText(c == 0 ? QStringLiteral("At phase") : c == 2 ? QStringLiteral("Amplitude") : QStringLiteral("RMS"));
}

void HsXYPlotFrame::OnPhaseTyped() {
  HsXYPlotView* view = View();
  auto* doc = view != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) : nullptr;
  if (filling_ || doc == nullptr) return;
  bool ok = false;
  const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
  if (!ok) return;
  // Skips a repeated entry only while the document still has that phase. If 30 was typed and the
  // phase then moved to 60 elsewhere, typing 30 again is applied.
  if (lastTyped_ && *lastTyped_ == x && EqualToDigits(NormalizePhase(x), doc->GetPhase(), 5)) return;
  lastTyped_ = x;
  ChangePhase(*doc, x);
}

void HsXYPlotFrame::OnComponent(kv::doc::CommandId id) {
  // The view updates the button label in SetComponent, so nothing is set here.
  if (HsXYPlotView* view = View()) view->SetComponent(ComponentFromCommandId(id));
}

void HsXYPlotFrame::OnUpdateComponent(kv::doc::CmdUI* ui) {
  const HsXYPlotView* view = View();
  const bool harmonic = view != nullptr && dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) != nullptr;
  ui->Enable(harmonic);
  ui->SetCheck(harmonic && ComponentFromCommandId(ui->Id()) == view->Component() ? 1 : 0);
}

const kv::doc::CommandMap& HsXYPlotFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsXYPlotFrame>(CFloatFrame::GetCommandMap())
                                             .On(HsFrameCommands::kNewWindow, &HsXYPlotFrame::OnNewWindow)
                                             .OnRange(HsCommands::kComponent0, HsCommands::kComponent2, &HsXYPlotFrame::OnComponent)
                                             .OnUpdateRange(HsCommands::kComponent0, HsCommands::kComponent2,
                                                            &HsXYPlotFrame::OnUpdateComponent);
  return map;
}

HsXYPlotView* HsXYPlotFrame::View() const { return dynamic_cast<HsXYPlotView*>(GetActiveView()); }

void HsXYPlotFrame::ShowLegend() {
  if (legend_ != nullptr) return;
  dock_ = new QDockWidget(QStringLiteral("Legend"), this);
  dock_->setObjectName(QStringLiteral("hs-xy-legend-pane"));
  // The legend fills itself in its constructor from the view's table, so the view should have its
  // source by now; otherwise the tree stays empty until UpdateAxes refreshes it.
  legend_ = new HsXYLegend(View(), dock_);
  dock_->setWidget(legend_);
  dock_->setMinimumWidth(180);
  addDockWidget(Qt::RightDockWidgetArea, dock_);
  QObject::connect(legend_, &QObject::destroyed, this, [this] { legend_ = nullptr; });
}

void HsXYPlotFrame::CloseLegend() {
  if (legend_ == nullptr) return;
  // Cleared at once, so Legend() reports it closed although the dock is deleted later, when
  // control returns to the event loop. Hiding the dock covers the time between.
  legend_ = nullptr;
  if (dock_ != nullptr) {
    removeDockWidget(dock_);
    dock_->deleteLater();
    dock_->hide();
  }
  dock_ = nullptr;
}

void RegisterHsXYPlotClasses() {
  // Looks the class up first, so repeated calls register it once.
  if (kv::doc::RuntimeClass::Find(kViewClass) == nullptr) kv::doc::RuntimeClass::Register<HsXYPlotView>(kViewClass);
}

// Brings forward an existing plot whose source lies in the same field frame, and creates a new one
// only if none is found. A contour without exactly one branch gives null.
HsXYPlotFrame* OpenHsXYPlot(HsFieldView& source) {
  kv::doc::Document* doc = source.GetDocument();
  if (doc == nullptr || source.ContourOf().BranchCount() != 1) return nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* plot = dynamic_cast<HsXYPlotView*>(v))
      if (plot->Source() != nullptr && plot->Source()->GetFieldFrame() == source.GetFieldFrame())
        if (auto* frame = dynamic_cast<HsXYPlotFrame*>(plot->GetParentFrame())) {
          frame->ActivateFrame();
          return frame;
        }
  return NewHsXYPlot(source, nullptr);
}

HsXYPlotFrame* NewHsXYPlot(HsFieldView& source, const HsXYPlotView* copyOf) {
  kv::doc::Document* doc = source.GetDocument();
  if (doc == nullptr) return nullptr;
  RegisterHsXYPlotClasses();
  auto* frame = new HsXYPlotFrame;
  kv::doc::CreateContext context;
  context.document = doc;
  // The lookup by name works only after the registration above.
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  HsXYPlotView* view = frame->View();
  view->OnInitialUpdate();
  // SetSource has to come before CopyFrom, which does nothing while the view has no groups.
  view->SetSource(&source);
  if (copyOf != nullptr) view->CopyFrom(*copyOf);
  // SetSource and CopyFrom write the component without touching the button, which starts as "RMS",
  // so the label is set here.
  frame->ShowComponentImage(ComponentCommandId(view->Component()));
  frame->ShowLegend();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

void HsXYPlotFrame::OnNewWindow() {
  HsXYPlotView* view = View();
  // The new window takes the same source and copies this plot's selection; without a source
  // nothing opens.
  if (view != nullptr && view->Source() != nullptr) NewHsXYPlot(*view->Source(), view);
}

}  // namespace kv::post::gui
