/*
 * Draws curves of field values along a contour with a single branch, sampled through an HsTable.
 * The view copies the contour of its source field view, keeps one row of column values per sample,
 * and shows one group of related quantities at a time, with a bit mask naming the curves drawn.
 * Rebuild samples again and recomputes each group's range; UpdateAxes then rounds the current
 * group's limits and sets the axes. The legend and the settings dialog change groups and masks
 * through the view, the dialog working on copies until OK. The frame holds the phase box, the
 * component button and the legend pane. A new window must be given its source before settings are
 * copied or the legend is shown, as both need the groups and the table.
 */
#include "post/gui/plots/hs_xyplot_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStatusBar>
#include <QToolTip>
#include <QDockWidget>
#include <QFormLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QTimer>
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
#include "platform/gui/painter_dc.h"
#include "platform/gui/picture_export.h"
#include "ui/gui/dialogs/kv_dialog.h"
#include "ui/gui/markup/bitmap_control.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/legend_picture.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/plots/plot_print.h"
#include "post/plots/xy_plot.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {
// Registration and frame creation both look the view up by this name, so the two uses must agree.
constexpr const char* kViewClass = "HsXYPlotView";
// Row count handed to the table, and so the number of points asked for along each curve.
constexpr int kSamples = 201;

// The text is taken by value because the markup is stripped in place; plain widgets would
// otherwise show the markup characters.
QString MarkupFree(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}
}  // namespace

// Each inner list is a group of quantity codes drawn on one ordinate. The first code identifies
// the group: it names the axis, is the curve shown at the start and is what SelectGroup looks for,
// so first codes must differ between groups. Column ids are 5 + code, and mask bits are code % 32,
// so codes within one group must also differ modulo 32. A kind other than stress and AC magnetics
// gets the conduction list.
const std::vector<std::vector<int>>& HsCurveGroupTable(int kind) {
  static const std::vector<std::vector<int>> magnetics = {
      {0}, {2, 3, 4, 22, 23}, {5, 6, 7, 24, 25}, {8, 9, 10}, {13, 14, 15, 26, 27}, {16, 17, 18, 28, 29}, {11}, {12}, {20}, {19}, {21}};
  static const std::vector<std::vector<int>> conduction = {
      {0}, {2, 3, 4, 22, 23}, {5, 6, 7, 24, 25}, {8, 9, 10, 26, 27, 11, 12, 13, 28, 29, 14, 15, 16}, {17, 18, 1}, {20}, {19}};
  static const std::vector<std::vector<int>> stress = {
      {0, 12, 13, 27, 28}, {15, 16, 17, 18, 19, 20, 24, 25, 26}, {9, 10, 11, 6, 7, 8, 21, 22, 23, 1, 2, 3, 4}, {5}, {14}};
  if (kind == KindCode(ProblemKind::Stress)) return stress;
  return kind == KindCode(ProblemKind::AcMagnetics) ? magnetics : conduction;
}

// Turns a raw range into axis limits of three digits, moved outward by one step where rounding
// went inward. For 1.236 to 5.678 the step is 0.01; if 1.236 rounds to 1.24, that lies above the
// data and becomes 1.23, while 5.68 already covers 5.678.
std::pair<float, float> HsGroupLimits(float lower, float upper) {
  // FLT_MAX with -FLT_MAX is ComputeGroupRange's mark for no shown curve. It must be tested before
  // the swap below, which would turn this reversed pair into the whole float range.
  if (lower == FLT_MAX && upper == -FLT_MAX) {
    lower = -0.001f, upper = 0.001f;
  } else {
    if (lower > upper) std::swap(lower, upper);
    if (upper - lower == 0 && lower == 0) lower = -0.001f, upper = 0.001f;
  }
  // One unit in the third digit of the lower limit: 1.236 gives 10^(0 - 2) = 0.01. Zero has no
  // logarithm, so it gets a step of 0.
  const float step = lower != 0 ? std::pow(10.0f, std::floor(std::log10(std::fabs(lower))) - 2) : 0.0f;
  // A constant curve needs an axis of some height: 5 to 5 becomes 4.99 to 5.01.
  if (upper - lower <= step) lower -= step, upper += step;
  const float oldLower = lower, oldUpper = upper;
  lower = static_cast<float>(::RoundToDigits(lower, 3));
  if (lower > oldLower) lower -= step;
  upper = static_cast<float>(::RoundToDigits(upper, 3));
  if (upper < oldUpper) upper += step;
  return {lower, upper};
}

HsXYPlotView::HsXYPlotView() { setObjectName(QStringLiteral("hs-xy-plot")); }
// The source may outlive this plot, so a contour lock still held has to be given back here.
HsXYPlotView::~HsXYPlotView() { ReleaseContourHold(); }

// The view need not be a direct child of its frame, so the whole parent chain is searched. The
// result is null while the view has no such ancestor, which callers test for.
HsXYPlotFrame* HsXYPlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<HsXYPlotFrame*>(w)) return f;
  return nullptr;
}

// Starts the plot afresh for a source: makes the table for its harmonic or stress document, builds
// the groups of that kind and samples. With a null source, or one holding neither document, the
// view stays without table and groups, and the other methods then return early.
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
    table_->component = source->GetDisplayedComponent();
    kind = e->Kind();
    // In a harmonic document the picture's code carries the component as well; the groups list
    // plain quantities, so the component is split off before the search.
    quantity = DavuZaduzEddy::SplitQuantityCode(quantity, e->Kind()).first;
  } else if (const auto* s = source->Stress()) {
    table_ = std::make_unique<HsTable>(*s);
  }
  if (table_ == nullptr) return;
  // Must be set before Rebuild below, which has the table make its rows.
  table_->rowCount = kSamples;
  // Every group starts with its first curve; the group of the picture's quantity shows it alone.
  for (const std::vector<int>& list : HsCurveGroupTable(kind)) groups_.push_back({list, 1u << (list.front() % 32)});
  // For AC magnetics and quantity 6 this finds {5, 6, 7, 24, 25}: current_ becomes 2 and the mask
  // 1 << 6 = 64. When no group holds the quantity, group 0 with its first curve stays current.
  for (std::size_t g = 0; g < groups_.size(); ++g)
    if (std::find(groups_[g].quantities.begin(), groups_[g].quantities.end(), quantity) != groups_[g].quantities.end()) {
      current_ = static_cast<int>(g);
      groups_[g].shown = 1u << (quantity % 32);
      break;
    }
  Rebuild();
}

// Gives column ids, not quantity codes, in the group's own order and only for columns the table
// has. Group {2, 3, 4, 22, 23} in a table without columns 27 and 28 gives 7, 8, 9. A group number
// out of range gives an empty list.
std::vector<int> HsXYPlotView::QuantitiesOf(int group) const {
  std::vector<int> ids;
  if (table_ == nullptr || group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return ids;
  std::vector<int> columns;
  // Quantity columns are looked for from position 5 on; the positions before it are passed over.
  for (int p = 5; p < table_->ColumnCount(); ++p) columns.push_back(table_->IdAt(p));
  for (int q : groups_[static_cast<std::size_t>(group)].quantities)
    if (std::find(columns.begin(), columns.end(), 5 + q) != columns.end()) ids.push_back(5 + q);
  return ids;
}

std::vector<int> HsXYPlotView::Quantities() const { return QuantitiesOf(current_); }

// The shown part of the current group. A mask bit whose column the table lacks yields no curve.
std::vector<int> HsXYPlotView::Curves() const {
  std::vector<int> ids;
  const std::uint32_t mask = ShownMask();
  for (int id : Quantities())
    if (mask & (1u << ((id - 5) % 32))) ids.push_back(id);
  return ids;
}

// Takes a column id and acts on the current group only, so a caller that means another group has
// to select that one first. The limits are computed again, which replaces typed ones; the x zoom
// stays.
void HsXYPlotView::SetCurveShown(int id, bool shown) {
  if (groups_.empty()) return;
  std::uint32_t& mask = groups_[static_cast<std::size_t>(current_)].shown;
  const std::uint32_t bit = 1u << ((id - 5) % 32);
  mask = shown ? (mask | bit) : (mask & ~bit);
  ComputeGroupRange(current_);
  UpdateAxes(true);
}

// Stores the unrounded minimum and maximum of the group's shown curves. With none shown the pair
// stays at FLT_MAX, -FLT_MAX, the mark that HsGroupLimits and the dialog recognise.
void HsXYPlotView::ComputeGroupRange(int group) {
  if (group < 0 || static_cast<std::size_t>(group) >= groups_.size()) return;
  Group& g = groups_[static_cast<std::size_t>(group)];
  g.lower = FLT_MAX, g.upper = -FLT_MAX;
  for (int id : QuantitiesOf(group)) {
    if (!(g.shown & (1u << ((id - 5) % 32)))) continue;
    // Samples are indexed directly by column id. The running limit is the first argument of min
    // and max, so a NaN sample leaves it unchanged.
    for (const std::vector<float>& s : samples_) g.lower = std::min(g.lower, s[static_cast<std::size_t>(id)]), g.upper = std::max(g.upper, s[static_cast<std::size_t>(id)]);
  }
}

// Takes over the dialog's copies in one go. A set with another number of groups, or a current
// group out of range, is refused whole.
void HsXYPlotView::ApplySettings(const std::vector<Group>& groups, int current, int flags, int component) {
  if (groups.size() != groups_.size() || current < 0 || static_cast<std::size_t>(current) >= groups.size()) return;
  frameFlags = flags;
  const bool newComponent = component != Component();
  // Saved before SetComponent, whose Rebuild computes the limits again; the comparison below needs
  // them as they stood when the dialog was accepted.
  const std::vector<Group> before = groups_;
  SetComponent(component);
  // Has to follow SetComponent: its Rebuild writes ranges into groups_ and would overwrite the
  // limits that come from the dialog.
  groups_ = groups;
  current_ = current;
  // New curves (or a new component) give a group new limits, unless the limits were typed.
  for (std::size_t g = 0; g < groups_.size(); ++g) {
    const bool typed = groups_[g].lower != before[g].lower || groups_[g].upper != before[g].upper;
    if (newComponent || (groups_[g].shown != before[g].shown && !typed)) ComputeGroupRange(static_cast<int>(g));
  }
  UpdateAxes(true);
  RenderNow();
  // With no curve left to show, an open legend closes.
  if (HsXYPlotFrame* frame = Frame(); frame != nullptr && frame->Legend() != nullptr && Curves().empty()) frame->CloseLegend();
}

void HsXYPlotView::OnPlotSettings() {
  // open() returns at once, so the dialog cannot live on the stack; it deletes itself when closed.
  auto* dialog = new HsXYPlotDialog(*this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// n is a group's first quantity code, not its index; a negative or unknown one keeps the current
// group. A mask of 0xFFFF means that the curves stay as they are. Nothing is redrawn when neither
// group nor mask changes.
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
  if (current_ == before && ShownMask() == beforeMask) return;
  // New curves give the group new limits; another group keeps its own.
  if (mask != 0xFFFF) ComputeGroupRange(current_);
  UpdateAxes(true);
}

// The rounded limits last put on the axis, not the raw range of the samples.
std::pair<float, float> HsXYPlotView::GroupRange() const { return limits_; }

// Takes the current group with its curves, the flags, the colours and the component of another
// plot. Both must have the same number of groups, so this view's source has to be set first. Masks
// of the other groups are not copied.
void HsXYPlotView::CopyFrom(const HsXYPlotView& other) {
  if (groups_.empty() || other.groups_.size() != groups_.size()) return;
  current_ = other.current_;
  groups_[static_cast<std::size_t>(current_)].shown = other.ShownMask();
  frameFlags = other.frameFlags;
  SetMonochrome(other.IsMonochrome());
  // Written straight to the table, since SetComponent would sample once more before the Rebuild
  // below.
  if (table_ != nullptr && other.table_ != nullptr) table_->component = other.table_->component;
  Rebuild();
}

// Stress results have no component and report 0.
int HsXYPlotView::Component() const {
  return table_ != nullptr && source_ != nullptr && source_->Eddy() != nullptr ? table_->component : 0;
}

// Does nothing when the component is unchanged, which spares a new sampling. Otherwise Rebuild
// replaces the limits of every group, since they belonged to the old component's values.
void HsXYPlotView::SetComponent(int component) {
  if (table_ == nullptr || source_ == nullptr || source_->Eddy() == nullptr || component == table_->component) return;
  table_->component = component;
  if (HsXYPlotFrame* frame = Frame()) frame->ShowComponentImage(ComponentCommandId(component));
  Rebuild();
}

// Counts in the group's full list, not among the shown curves, so a curve keeps its pen and marker
// when others are hidden. In {2, 3, 4, 22, 23} column id 8 is code 3, position 1. An id outside
// the group gives the list's size.
int HsXYPlotView::CurvePosition(int id) const {
  if (groups_.empty()) return 0;
  const std::vector<int>& list = groups_[static_cast<std::size_t>(current_)].quantities;
  return static_cast<int>(std::find(list.begin(), list.end(), id - 5) - list.begin());
}

// Shows exactly the given column ids; ids outside the current group are ignored, and an empty list
// hides its curves.
void HsXYPlotView::SetCurves(std::vector<int> ids) {
  if (groups_.empty()) return;
  std::uint32_t mask = 0;
  for (int id : Quantities())
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) mask |= 1u << ((id - 5) % 32);
  groups_[static_cast<std::size_t>(current_)].shown = mask;
  ComputeGroupRange(current_);
  UpdateAxes(true);
}

// Accepts the limits in either order. UpdateAxes still rounds them to three digits, and they last
// only until the group's range is computed again, as by SetCurveShown or Rebuild.
void HsXYPlotView::SetValueLimits(float lower, float upper) {
  if (groups_.empty()) return;
  if (lower > upper) std::swap(lower, upper);
  Group& g = groups_[static_cast<std::size_t>(current_)];
  g.lower = lower, g.upper = upper;
  UpdateAxes(true);
}

// Samples again from the source's present contour and resets limits and x range. A false result
// leaves samples_ empty, which UpdateAxes and OnDraw take as nothing to draw.
bool HsXYPlotView::Rebuild() {
  if (table_ == nullptr) return false;
  contour_ = values::Contour();
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  samples_.clear();
  // Exactly one branch is required; none or several, or a table that cannot be refilled, ends the
  // plot.
  if (contour_.BranchCount() != 1 || !table_->Refill(contour_)) {
    // Nothing to show any more: the frame closes (later, not under the caller).
    if (HsXYPlotFrame* frame = Frame()) QMetaObject::invokeMethod(frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  for (const HsTableRow& row : table_->Rows()) samples_.push_back(table_->ComputeRowValues(contour_, row));
  // Every group is computed, not just the current one, so that selecting another later needs no
  // new samples.
  for (int g = 0; g < static_cast<int>(groups_.size()); ++g) ComputeGroupRange(g);
  UpdateAxes();
  return true;
}

// Brings legend, titles and ordinate in line with the current group. With keepX the abscissa keeps
// its zoom; without it the view goes back to the full contour, as new samples may have another
// length.
void HsXYPlotView::UpdateAxes(bool keepX) {
  if (table_ == nullptr || samples_.empty() || groups_.empty()) return;
  if (HsXYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  Group& g = groups_[static_cast<std::size_t>(current_)];
  limits_ = HsGroupLimits(g.lower, g.upper);
  // The rounded limits go back into the group, so the settings dialog starts from what the axis
  // shows. A group without curves thereby changes from the FLT_MAX mark to -0.001 and 0.001.
  g.lower = limits_.first, g.upper = limits_.second;
  // The axes write a title and its unit as one text: "Name (" and "unit)", as the other plots do.
  auto unitOf = [this](int id) {
    std::string u = MarkupFree(table_->ColumnHeader(id, HsTableFlags::kUnit)).toStdString();
    // A header of "(mm)" becomes "mm" and is returned as "mm)", while titleOf adds the opening
    // bracket to the name. An empty unit returns empty, and then titleOf leaves its bracket out
    // too.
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
  // Column 2 is the abscissa. The added 1e-30 gives a contour of zero length that starts at 0 a
  // range that is not empty.
  range.x0 = samples_.front()[2], range.x1 = std::max(samples_.back()[2], samples_.front()[2] + 1e-30f);
  range.y0 = limits_.first, range.y1 = limits_.second;
  SetDataRangeOnly(range);
  SetViewRange(range);
  SetDataRange(range, true);
}

// Inverse of PlotOf. With origin 10, 10, height 300, left margin 50 and bottom margin 30, the
// axes' origin is at pixel 60, 280; a logical point 40, 25 then lies at pixel 100, 255.
QPoint HsXYPlotView::PixelOf(double x, double y) const {
  // Logical plot units are counted from the axes' origin, y up.
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

// Draws the axes, then a polyline per shown curve with markers on top if flag 16 is set.
void HsXYPlotView::OnDraw(gfx::DC& dc) {
  std::optional<kv::ui::CurrentPenBrushSet> set;
  // On the screen the view picks the pen set itself, and the object must live to the end of the
  // drawing. When printing, the caller must already have made a set current, because Current() is
  // dereferenced below.
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (samples_.size() < 2 || groups_.empty()) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const gfx::Pen old = dc.GetPen();
  const std::vector<int> shown = Curves();
  // j counts the shown curves and only staggers the markers; position, taken from the full group,
  // picks pen and marker.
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

// In black and white the grey is position % 4 and the shape position / 4 % 4: position 5 is a
// mid-grey rectangle, position 9 a triangle of the same grey, and position 16 looks like position
// 0 again. In colour each marker is a circle filled with the curve's pen colour. The outline uses
// whatever pen the caller has selected.
void HsXYPlotView::DrawMarker(gfx::DC& dc, gfx::Point at, int position) const {
  // About 1 mm each way; black and white: four greys, then four shapes.
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  // Half the marker's size in device dots: 3 at 96 dpi, 24 at 600 dpi, and never below 2.
  const int w = std::max(2, dc.GetDeviceCaps(gfx::LOGPIXELSX) / 25), h = w;
  const bool monochrome = IsMonochrome() || dc.IsPrinting();
  static constexpr gfx::COLORREF greys[4] = {gfx::RGB(0, 0, 0), gfx::RGB(128, 128, 128), gfx::RGB(192, 192, 192),
                                              gfx::RGB(255, 255, 255)};
  const gfx::COLORREF fill =
      monochrome ? greys[position % 4] : pens.curvePens[static_cast<std::size_t>(position) % pens.curvePens.size()].colour;
  const gfx::Brush oldBrush = dc.SelectBrush({gfx::Brush::Solid, fill});
  const int shape = monochrome ? (position / 4) % 4 : 0;
  const int x = at.x, y = at.y;
  if (shape == 1) {
    dc.Rectangle({x - w, y - h, x + w, y + h});
  } else if (shape == 2 || shape == 3) {
    // Shape 3 is shape 2 mirrored top to bottom.
    const int s = shape == 2 ? 1 : -1;
    const gfx::Point tri[3] = {{x - w, y - s * h}, {x, y + s * h}, {x + w, y - s * h}};
    dc.Polygon(tri);
  } else {
    dc.Ellipse({x - w, y - h, x + w, y + h});
  }
  dc.SelectBrush(oldBrush);
}

// The line's points must run with x not decreasing. Three shown curves start at 24, 48 and 72 and
// then go on in steps of 72, so their markers do not stand above one another.
void HsXYPlotView::DrawMarkers(gfx::DC& dc, const std::vector<gfx::Point>& line, int curve, int position, int shown) const {
  // Every 72 logical units, the curves staggered by 72 / shown.
  int x = ((curve + 1) * 72) / std::max(1, shown);
  for (std::size_t k = 1; k < line.size(); ++k) {
    const gfx::Point a = line[k - 1], b = line[k];
    // x carries over from one segment to the next, which keeps the spacing even however short the
    // segments are.
    while (x <= b.x) {
      // Marks left of the line's first point are passed over, but still advance x.
      if (x >= a.x) {
        // Linear between the two points: from 20, 10 to 30, 30, a mark at x = 24 gets y = 18. A
        // vertical segment would divide by zero and takes its middle instead.
        const int y = b.x == a.x ? (a.y + b.y) / 2 : static_cast<int>(a.y + (x - a.x) * static_cast<double>(b.y - a.y) / (b.x - a.x));
        DrawMarker(dc, {x, y}, position);
      }
      x += 72;
    }
  }
}

// Inverse of PixelOf: the pixel is counted from the axes' origin with y turned upward before the
// transform is applied.
QPointF HsXYPlotView::PlotOf(QPoint client) const {
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  const kv::ui::FloatPoint p = Transform().LogicalToPlot({client.x() - ox, oy - client.y()});
  return {p.x, p.y};
}

// Tests against the view range, so a zoomed plot counts only its visible part. The min and max
// allow for an axis that runs backwards.
bool HsXYPlotView::InPlot(QPoint client) const {
  const kv::ui::DataRange v = GetViewRange();
  const QPointF p = PlotOf(client);
  return p.x() >= std::min(v.x0, v.x1) && p.x() <= std::max(v.x0, v.x1) && p.y() >= std::min(v.y0, v.y1) &&
         p.y() <= std::max(v.y0, v.y1);
}

// Five significant digits each: 0.0123456 is written 0.012346.
QString HsXYPlotView::PointText(QPointF p) {
  return QStringLiteral("%1, %2").arg(p.x(), 0, 'g', 5).arg(p.y(), 0, 'g', 5);
}

void HsXYPlotView::ShowStatus(const QString& text) const {
  if (HsXYPlotFrame* frame = Frame()) frame->SetStatusText(text);
  // The main window's first pane repeats the text of the plot's own status bar.
  if (kv::gui::MainFrameWindow* main = kv::gui::MainFrameWindow::Current()) main->StatusBar().SetPaneText(0, text, false);
}

void HsXYPlotView::mouseMoveEvent(QMouseEvent* event) {
  // Outside the plot area the last coordinates stay in the status bar.
  if (InPlot(event->pos())) ShowStatus(PointText(PlotOf(event->pos())));
  CAxesViewAlone::mouseMoveEvent(event);
}

// The zoom band shows its two corners in plot coordinates while it is drawn.
class HsXYRubberBand : public kv::ui::CRubberBand {
public:
  HsXYRubberBand(gfx::Point anchor, std::function<void(QPoint, QPoint)> show) : CRubberBand(anchor), show_(std::move(show)) {}
  void DrawTracker(gfx::DC& dc, const gfx::Rect* previous, bool showBand) override {
    // Reported only while the band is being shown, so removing it leaves the status text alone.
    if (showBand) show_({left, top}, {right, bottom});
    CRubberBand::DrawTracker(dc, previous, showBand);
  }

private:
  std::function<void(QPoint, QPoint)> show_;
};

void HsXYPlotView::ToggleBlackWhite() {
  SetMonochrome(!IsMonochrome());
  if (HsXYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  Invalidate();
  RenderNow();
}

void HsXYPlotView::OnUpdateBlackWhite(kv::doc::CmdUI* ui) { ui->SetCheck(IsMonochrome() ? 1 : 0); }

// A view holds at most one lock on its source's contour, however often this is called;
// ReleaseContourHold gives it back.
void HsXYPlotView::HoldContour() {
  if (holdsContour_ || source_ == nullptr) return;
  source_->LockContour();
  holdsContour_ = true;
}

void HsXYPlotView::ReleaseContourHold() {
  if (!holdsContour_) return;
  // Cleared before the unlock, so a call that comes back here from UnlockContour does not unlock
  // twice.
  holdsContour_ = false;
  if (source_ != nullptr) source_->UnlockContour();
}

void HsXYPlotView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  HsXYPlotFrame* frame = Frame();
  const HsXYLegend* legend = frame != nullptr ? frame->Legend() : nullptr;
  // Stays empty without a legend; PrintPlotWithLegend is then also given a legend width of 0.
  std::function<void(gfx::DC&, const gfx::Rect&)> drawLegend;
  if (legend != nullptr) drawLegend = [legend](gfx::DC& d, const gfx::Rect& r) { legend->DrawInto(d, r, 1.0); };
  // The page callback names the base class on purpose: an unqualified OnPrint would call this
  // method again without end.
  PrintPlotWithLegend(
      dc, info, IsMonochrome(), [this](gfx::DC& d, kv::gui::PrintInfo& page) { CAxesViewAlone::OnPrint(d, page); },
      drawLegend, legend != nullptr ? legend->width() : 0, frame != nullptr ? frame->width() : 0);
}

// Commands of the axes view and of this view's map go first; only what they leave unhandled is
// tried as an add-in command.
bool HsXYPlotView::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (CAxesViewAlone::OnCmdMsg(id, code, ui, extra)) return true;
  return AcValuesWnd::RunAddinCommand(id, code);
}

void HsXYPlotView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    kv::gui::PopupMenu menu(176, this, "XYPlot");
    menu.Track(event->globalPos());
    return;
  }
  // Only a left press in pick mode starts a zoom band; other presses keep the behaviour of the
  // axes view.
  if (event->button() != Qt::LeftButton || !PickMode()) return CAxesViewAlone::mousePressEvent(event);
  // A press while a band is still open is ignored, since replacing band_ would destroy a band in
  // use.
  if (band_ != nullptr) return;
  QPointer<HsXYPlotView> self(this);
  band_ = std::make_unique<HsXYRubberBand>(gfx::Point{event->pos().x(), event->pos().y()}, [self](QPoint a, QPoint b) {
    if (self != nullptr) self->ShowStatus(PointText(self->PlotOf(a)) + QStringLiteral(" - ") + PointText(self->PlotOf(b)));
  });
  // A band that could not begin is dropped at once, or the check above would block every later
  // one.
  if (!band_->Begin(*this, false, [this](bool finished) { EndBand(finished); })) band_.reset();
}

void HsXYPlotView::EndBand(bool finished) {
  // Called by the band itself: it goes once it has returned.
  HsXYRubberBand* band = band_.release();
  band->deleteLater();
  ShowStatus(QString());
  // A cancelled band only clears the status text; the zoom stays.
  if (!finished) return;
  // The band in plot-logical units inside the plot area, as the axes view zooms it.
  gfx::DC& dc = GetDC();
  // Map mode and clip are changed only for converting the corners. The conversion has to come
  // before RestoreDC, which puts the old mapping back.
  const int saved = dc.SaveDC();
  kv::ui::SetPlotMapMode(dc);
  GetPlotAxes().area.BeginClip(dc);
  const gfx::Point a = dc.DPtoLP(gfx::Point{band->left, band->top}), b = dc.DPtoLP(gfx::Point{band->right, band->bottom});
  dc.RestoreDC(saved);
  // The band may have been drawn in any direction, so its corners are put in order first.
  OnZoom(32835, {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)});
}

void HsXYPlotView::OnTable() {
  // The table belongs to the field view, so the command goes there instead of being carried out
  // here.
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kTable, 0, nullptr, nullptr);
}

void HsXYPlotView::OnUpdateTable(kv::doc::CmdUI* ui) {
  // The source answers for the state too. A source that is gone or does not know the command
  // leaves the item disabled.
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kTable, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void HsXYPlotView::OnIntegrals() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr);
}

void HsXYPlotView::OnUpdateIntegrals(kv::doc::CmdUI* ui) {
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kIntegrals, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

// Serves both legend commands: either closes an open legend, but only kLegend opens one, so
// kLegendClose without a legend does nothing.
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
  // Built once and shared by all plots; the entries are added to those of the axes view.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsXYPlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(HsCommands::kZoomExtents, &HsXYPlotView::OnZoomFull)
                                             .On(35521, &HsXYPlotView::OnPlotSettings)
                                             .On(HsCommands::kMonochrome, &HsXYPlotView::ToggleBlackWhite)
                                             .OnUpdate(HsCommands::kMonochrome, &HsXYPlotView::OnUpdateBlackWhite)
                                             .On(HsCommands::kTable, &HsXYPlotView::OnTable)
                                             .OnUpdate(HsCommands::kTable, &HsXYPlotView::OnUpdateTable)
                                             .On(HsCommands::kIntegrals, &HsXYPlotView::OnIntegrals)
                                             .OnUpdate(HsCommands::kIntegrals, &HsXYPlotView::OnUpdateIntegrals)
                                             .OnRange(HsCommands::kLegend, HsCommands::kLegendClose, &HsXYPlotView::ToggleLegend)
                                             .OnUpdateRange(HsCommands::kLegend, HsCommands::kLegendClose,
                                                            &HsXYPlotView::OnUpdateLegend);
  return map;
}

void HsXYPlotView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)object;
  // The first pass of a hint is left alone; this view acts on the later one.
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  switch (HsHints::Code(hint)) {
    case HsHints::kContour:
      // Several field views can show one document; only the contour of the plot's own source
      // matters here. The component below is checked in the same way.
      if (sender == static_cast<kv::doc::View*>(source_.data())) Rebuild();
      break;
    case HsHints::kCoordinates:
    case HsHints::kLengthUnit:
    case HsHints::kTime:
    case HsHints::kPhase:
      // The four codes share this branch: for harmonic results the phase box is brought up to
      // date, and then all samples are taken again.
      if (HsXYPlotFrame* frame = Frame(); frame != nullptr && source_ != nullptr && source_->Eddy() != nullptr)
        frame->ShowPhase(source_->Eddy()->GetPhase());
      Rebuild();
      break;
    case HsHints::kTemperatureUnit: Rebuild(); break;
    case HsHints::kComponent:
      if (sender == static_cast<kv::doc::View*>(source_.data()) && source_ != nullptr) SetComponent(source_->GetDisplayedComponent());
      break;
    default: break;
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The components a harmonic quantity has (0 at the phase, 1 RMS, 2 amplitude): those whose code
// names the quantity and component again.
bool HasComponent(int quantity, int component, int kind) {
  const std::int32_t code = DavuZaduzEddy::MakeQuantityCode(quantity, component, kind);
  // Comparing the whole pair also rejects a code that is valid but stands for another component.
  return code >= 0 && DavuZaduzEddy::SplitQuantityCode(code, kind) == std::pair{quantity, component};
}
}  // namespace

// Works on copies of the groups; the plot itself changes only in Accept. The plot must already
// have its groups and table, because the lists are filled from them at once.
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
    groups_->addItem(MarkupFree(plot.Table()->ColumnHeader(5 + copies_[g].quantities.front(), HsTableFlags::kName | HsTableFlags::kSymbol)));
  // Set before the row signal is connected further down: its handler reads the limit fields, which
  // do not exist yet.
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
    // The structured bindings are copied by name because C++17 does not allow a lambda to capture
    // them directly.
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
  lower_->setObjectName(QStringLiteral("xy-lower-limit"));
  upper_ = new QLineEdit(this);
  upper_->setObjectName(QStringLiteral("xy-upper-limit"));
  lowerUnit_ = new QLabel(this);
  upperUnit_ = new QLabel(this);
  for (auto [edit, unit, text] : {std::tuple{lower_, lowerUnit_, "Lower limit"}, std::tuple{upper_, upperUnit_, "Upper limit"}}) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit);
    row->addWidget(unit);
    form->addRow(QString::fromLatin1(text), row);
    edit->installEventFilter(this);
    // textEdited comes from typing only, so filling the fields from code raises no message.
    QObject::connect(edit, &QLineEdit::textEdited, this, [this, edit = edit] { error_->setText(LimitError(edit->text())); });
  }
  dataRange_ = new QPushButton(QStringLiteral("Data range"), this);
  dataRange_->setObjectName(QStringLiteral("xy-data-range"));
  // Stays disabled until eventFilter has noted a limit for it to set.
  dataRange_->setEnabled(false);
  // Without focus of its own, a click leaves the focus in the limit being edited.
  dataRange_->setFocusPolicy(Qt::NoFocus);
  QObject::connect(dataRange_, &QPushButton::clicked, this, [this] { SetLimitToDataRange(); });
  form->addRow(QString(), dataRange_);
  layout->addLayout(form);
  error_ = new QLabel(this);
  error_->setObjectName(QStringLiteral("xy-limit-error"));
  layout->addWidget(error_);
  markers_ = new QCheckBox(QStringLiteral("Markers"), this);
  markers_->setChecked((plot.frameFlags & 16) != 0);
  grid_ = new QCheckBox(QStringLiteral("Grid lines"), this);
  grid_->setChecked((plot.frameFlags & 1) != 0);
  layout->addWidget(markers_);
  layout->addWidget(grid_);
  const bool harmonic = plot.Source() != nullptr && plot.Source()->Eddy() != nullptr;
  // For stress results no radio buttons are made and components_ stays null, which the later
  // methods test.
  if (harmonic) {
    auto* row = new QHBoxLayout;
    const char* names[3] = {"At the phase", "RMS", "Amplitude"};
    for (int c = 0; c < 3; ++c) {
      components_[c] = new QRadioButton(QString::fromLatin1(names[c]), this);
      components_[c]->setChecked(c == component_);
      row->addWidget(components_[c]);
      // Another component gives every limit the range of its curves at that component.
      QObject::connect(components_[c], &QRadioButton::toggled, this, [this, c](bool on) {
        // Exclusive buttons also report the one being switched off; that report is ignored, as is
        // the component already chosen.
        if (!on || c == component_) return;
        component_ = c;
        // Only the group on show is computed here. After OK, ApplySettings computes every group
        // again for the new component.
        const std::pair<float, float> r = CopyRange(current_);
        HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
        g.lower = r.first, g.upper = r.second;
        FillCurves();
      });
    }
    layout->addLayout(row);
  }
  auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  QObject::connect(box, &QDialogButtonBox::accepted, this, [this] { Accept(); });
  QObject::connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(box);
  // A refused limit keeps the focus (its text selected) until it is mended; Cancel stays free.
  QPointer<QAbstractButton> cancel = box->button(QDialogButtonBox::Cancel);
  QObject::connect(qApp, &QApplication::focusChanged, this, [this, cancel](QWidget* old, QWidget* now) {
    auto* edit = qobject_cast<QLineEdit*>(old);
    // Focus may leave freely for another window, for nothing at all or for Cancel; otherwise a
    // wrong entry could trap the user in the dialog.
    if ((edit != lower_ && edit != upper_) || now == nullptr || now == old || now == cancel || !isAncestorOf(now)) return;
    const QString why = LimitError(edit->text());
    // LimitError refuses an empty field too, but empty means that the limit stays as it was, so it
    // is let through here.
    if (why.isEmpty() || edit->text().trimmed().isEmpty()) return;
    error_->setText(why);
    // Queued because the focus is still moving while this signal is handled.
    QMetaObject::invokeMethod(this, [edit] {
      edit->setFocus();
      edit->selectAll();
    }, Qt::QueuedConnection);
  });
  QObject::connect(groups_, &QListWidget::currentRowChanged, this, [this](int row) {
    if (row < 0) return;
    // Must come before current_ changes: the fields still hold the old group's limits, which would
    // otherwise be stored in the new group.
    TakeLimits();
    current_ = row;
    FillCurves();
  });
  FillCurves();
}

// The rounded range of the copy's shown curves at the component chosen in the dialog. With no
// curve shown it returns the FLT_MAX mark, which callers must test before using it as a limit.
std::pair<float, float> HsXYPlotDialog::CopyRange(int group) const {
  float lower = FLT_MAX, upper = -FLT_MAX;
  if (plot_ == nullptr) return {lower, upper};
  const HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(group)];
  // The samples at another component are the plot's only after OK: take the table's values then.
  const bool other = component_ != plot_->Component();
  std::vector<std::vector<float>> samples;
  if (other && plot_->Table() != nullptr && plot_->Source() != nullptr) {
    // A copy of the table, so that trying another component leaves the one the plot draws from
    // unchanged.
    HsTable table = *plot_->Table();
    table.component = component_;
    values::Contour contour;
    contour.CopyFrom(plot_->Source()->ContourOf());
    for (const HsTableRow& row : table.Rows()) samples.push_back(table.ComputeRowValues(contour, row));
  }
  const std::vector<std::vector<float>>& from = other ? samples : plot_->Samples();
  for (int id : plot_->QuantitiesOf(group)) {
    if (!(g.shown & (1u << ((id - 5) % 32)))) continue;
    for (const std::vector<float>& s : from) lower = std::min(lower, s[static_cast<std::size_t>(id)]), upper = std::max(upper, s[static_cast<std::size_t>(id)]);
  }
  // Returned as it is, since HsGroupLimits would turn the mark into -0.001 and 0.001.
  if (lower == FLT_MAX) return {lower, upper};
  return HsGroupLimits(lower, upper);
}

// Always bracketed or empty: "mm" becomes "(mm)", "(mm)" stays, and "()" gives nothing.
QString HsXYPlotDialog::UnitText() const {
  if (plot_ == nullptr || plot_->Table() == nullptr) return {};
  const int first = 5 + copies_[static_cast<std::size_t>(current_)].quantities.front();
  QString unit = MarkupFree(plot_->Table()->ColumnHeader(first, HsTableFlags::kUnit)).trimmed();
  if (unit.isEmpty() || unit == QStringLiteral("()")) return {};
  if (!unit.startsWith(QLatin1Char('('))) unit = QStringLiteral("(") + unit + QStringLiteral(")");
  return unit;
}

void HsXYPlotDialog::ShowComponentNames() {
  if (components_[0] == nullptr || plot_ == nullptr || plot_->Source() == nullptr || plot_->Source()->Eddy() == nullptr) return;
  const DavuZaduzEddy::ShowDoc& doc = *plot_->Source()->Eddy();
  const int first = copies_[static_cast<std::size_t>(current_)].quantities.front();
  components_[0]->setText(QStringLiteral("At phase %1").arg(doc.GetPhase()));
  for (int c = 1; c < 3; ++c) {
    const bool has = HasComponent(first, c, doc.Kind());
    components_[c]->setVisible(has);
    // A component the quantity lacks passes the choice to the one before it.
    if (!has && components_[c]->isChecked()) components_[c - 1]->setChecked(true);
  }
}

// Shows the current copy in the lists and fields and clears any message. Typed limits that should
// survive must go through TakeLimits first, as the fields are overwritten.
void HsXYPlotDialog::FillCurves() {
  if (plot_ == nullptr) return;
  hidden_->clear();
  shown_->clear();
  const HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  for (int id : plot_->QuantitiesOf(current_)) {
    auto* item = new QListWidgetItem(MarkupFree(plot_->Table()->ColumnHeader(id, HsTableFlags::kName | HsTableFlags::kSymbol)));
    // The column id travels with the item; ShowSelected reads it back to find the curve's bit.
    item->setData(Qt::UserRole, id);
    ((g.shown & (1u << ((id - 5) % 32))) ? shown_ : hidden_)->addItem(item);
  }
  // A group without a range shows empty fields, not the huge numbers of the mark.
  const bool set = !(g.lower == FLT_MAX && g.upper == -FLT_MAX);
  lower_->setText(set ? QString::number(g.lower) : QString());
  upper_->setText(set ? QString::number(g.upper) : QString());
  lowerUnit_->setText(UnitText());
  upperUnit_->setText(UnitText());
  error_->clear();
  ShowComponentNames();
}

// An empty result means that the text is accepted; each of the three refusals has its own resource
// text.
QString HsXYPlotDialog::LimitError(const QString& text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(v)) return QString::fromStdString(kv::common::LoadResString(32775));
  // These bounds lie a factor of ten inside the range of normal floats, so toFloat in TakeLimits
  // neither overflows nor loses digits: 1e38 is refused, 5e36 accepted. Zero passes.
  if (std::fabs(v) > 3.4028235e37) return QString::fromStdString(kv::common::LoadResString(30037));
  if (v != 0 && std::fabs(v) < 1.1754944e-37) return QString::fromStdString(kv::common::LoadResString(30038));
  return {};
}

QString HsXYPlotDialog::ErrorText() const { return error_->text(); }

bool HsXYPlotDialog::eventFilter(QObject* watched, QEvent* event) {
  // The limit that last had the focus is the one the data-range button sets.
  if (event->type() == QEvent::FocusIn && (watched == lower_ || watched == upper_) && error_->text().isEmpty()) {
    focusedLimit_ = static_cast<QLineEdit*>(watched);
    dataRange_->setEnabled(true);
  }
  return QDialog::eventFilter(watched, event);
}

// Sets just the limit that last had the focus, in the copy and in its field; the other one stays.
// Without a shown curve there is no range, and nothing happens.
void HsXYPlotDialog::SetLimitToDataRange() {
  if (focusedLimit_ == nullptr) return;
  const std::pair<float, float> r = CopyRange(current_);
  if (r.first == FLT_MAX) return;
  HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  if (focusedLimit_ == lower_) g.lower = r.first;
  else g.upper = r.second;
  focusedLimit_->setText(QString::number(focusedLimit_ == lower_ ? r.first : r.second));
  error_->clear();
}

// A field that is empty or refused leaves the stored limit alone. The order of the two is not
// checked here; HsGroupLimits swaps them later if needed.
void HsXYPlotDialog::TakeLimits() {
  HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  if (LimitError(lower_->text()).isEmpty()) g.lower = lower_->text().trimmed().toFloat();
  if (LimitError(upper_->text()).isEmpty()) g.upper = upper_->text().trimmed().toFloat();
}

// Moves the selected curve, or all of them, between the lists by changing bits of the copy's mask:
// column id 8 is bit 1 << 3. With no item selected and all false, the mask stays.
void HsXYPlotDialog::ShowSelected(bool show, bool all) {
  QListWidget* from = show ? hidden_ : shown_;
  HsXYPlotView::Group& g = copies_[static_cast<std::size_t>(current_)];
  const std::uint32_t before = g.shown;
  for (int r = 0; r < from->count(); ++r) {
    if (!all && from->item(r) != from->currentItem()) continue;
    const std::uint32_t bit = 1u << ((from->item(r)->data(Qt::UserRole).toInt() - 5) % 32);
    g.shown = show ? (g.shown | bit) : (g.shown & ~bit);
  }
  // Before the recomputation, so that typed limits survive when the mask did not change or no
  // curve is left.
  TakeLimits();
  // The limits follow the shown curves; with none shown they stay as they were.
  if (g.shown != before && g.shown != 0) {
    const std::pair<float, float> r = CopyRange(current_);
    if (r.first != FLT_MAX) g.lower = r.first, g.upper = r.second;
  }
  FillCurves();
}

void HsXYPlotDialog::Accept() {
  if (plot_ == nullptr) return reject();
  // A refused limit keeps its text and says why; the dialog stays.
  for (QLineEdit* edit : {lower_, upper_})
    if (const QString why = LimitError(edit->text()); !why.isEmpty() && !edit->text().trimmed().isEmpty()) {
      error_->setText(why);
      edit->setFocus();
      edit->selectAll();
      return;
    }
  TakeLimits();
  int flags = plot_->frameFlags;
  // Only bits 16 and 1 are changed; other flags of the plot pass through.
  flags = markers_->isChecked() ? (flags | 16) : (flags & ~16);
  flags = grid_->isChecked() ? (flags | 1) : (flags & ~1);
  int component = component_;
  for (int c = 0; c < 3; ++c)
    if (components_[c] != nullptr && components_[c]->isChecked()) component = c;
  plot_->ApplySettings(copies_, current_, flags, component);
  accept();
}

namespace {
// A drawn curve's row ends in a sample of its pen (and marker), from its text to the row's end.
class HsXYLegendDelegate : public QStyledItemDelegate {
public:
  explicit HsXYLegendDelegate(HsXYLegend* legend) : QStyledItemDelegate(legend), legend_(legend) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The base class paints first, so that the sample lies on top of the row's background.
    QStyledItemDelegate::paint(painter, option, index);
    HsXYPlotView* plot = legend_->Plot();
    // Group nodes and the rows of other groups get no sample, since their curves are not on the
    // plot.
    if (plot == nullptr || !index.parent().isValid() || index.parent().row() != plot->CurrentGroup()) return;
    const int id = index.data(Qt::UserRole).toInt();
    if (!(plot->ShownMask() & (1u << ((id - 5) % 32)))) return;
    QStyleOptionViewItem opt = option;
    // Fills in the row's text and check box, without which the text rectangle below would be
    // wrong.
    initStyleOption(&opt, index);
    const QStyle* style = opt.widget != nullptr ? opt.widget->style() : QApplication::style();
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    const int x0 = text.left() + opt.fontMetrics.horizontalAdvance(opt.text) + 8, x1 = legend_->viewport()->width() - 5;
    // A row with less than 8 pixels left after its text goes without a sample.
    if (x1 - x0 < 8) return;
    const int y = option.rect.center().y();
    const int position = plot->CurvePosition(id);
    kv::ui::PenBrushSet& pens = plot->IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour();
    // DrawMarker reads the current set, so the plot's own set has to be current while the row is
    // painted.
    kv::ui::CurrentPenBrushSet current(pens);
    painter->save();
    kv::gui::QtPainterDC dc(painter, kv::gui::CapsOf(*painter->device()), false);
    const gfx::Pen old = dc.SelectPen(pens.curvePens[static_cast<std::size_t>(position) % pens.curvePens.size()]);
    dc.MoveTo({x0, y});
    dc.LineTo({x1, y});
    if (plot->frameFlags & 16) plot->DrawMarker(dc, {(x0 + x1) / 2, y}, position);
    dc.SelectPen(old);
    painter->restore();
  }

private:
  HsXYLegend* legend_;
};
}  // namespace

HsXYLegend::HsXYLegend(HsXYPlotView* plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("hs-xy-legend"));
  setHeaderHidden(true);
  setItemDelegate(new HsXYLegendDelegate(this));
  QObject::connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    // Refresh changes check states and expands nodes itself; filling_ keeps those signals from
    // being taken for clicks.
    if (filling_ || plot_ == nullptr) return;
    Toggle(item);
  });
  // Expanding another group's node makes that group current.
  QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
    if (filling_ || plot_ == nullptr || item->parent() != nullptr) return;
    if (indexOfTopLevelItem(item) == plot_->CurrentGroup()) return;
    Toggle(item);
  });
  Refresh();
}

// Group nodes carry 1000 + their first code, so 1005 selects the group that starts with 5; curve
// rows carry their column id. A curve is flipped from the plot's mask, not from its check box, so
// that a click and the space key act alike.
void HsXYLegend::Toggle(QTreeWidgetItem* item) {
  if (item == nullptr || plot_ == nullptr || plot_->Groups().empty()) return;
  const int id = item->data(0, Qt::UserRole).toInt();
  if (item->parent() == nullptr) {
    plot_->SelectGroup(id - 1000, 0xFFFF);
  } else {
    const int group = indexOfTopLevelItem(item->parent());
    // SetCurveShown acts on the current group, so the curve's group must be made current first.
    if (group != plot_->CurrentGroup()) plot_->SelectGroup(plot_->Groups()[static_cast<std::size_t>(group)].quantities.front(), 0xFFFF);
    plot_->SetCurveShown(id, !(plot_->ShownMask() & (1u << ((id - 5) % 32))));
  }
  // Later, not under the item's own change.
  QMetaObject::invokeMethod(this, [this] { Refresh(); }, Qt::QueuedConnection);
  plot_->RenderNow();
}

void HsXYLegend::Refresh() {
  if (plot_ == nullptr || plot_->Table() == nullptr) return;
  filling_ = true;
  const auto& groups = plot_->Groups();
  // The nodes are made again only when the number of groups differs; otherwise texts and checks
  // are updated in place, so the items stay valid.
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
      item->setCheckState(0, (mask & (1u << ((id - 5) % 32))) != 0 ? Qt::Checked : Qt::Unchecked);
    }
    // A selection left in another group moves to the current group's node.
    if (current && currentItem() != nullptr && currentItem()->parent() != node && currentItem() != node) setCurrentItem(node);
  }
  filling_ = false;
  viewport()->update();
}

// Draws the current group's name and its shown curves, for printing and pictures. At 96 dpi and
// scale 1 the text unit f is 10: the name lies 10 below the top, the first curve 40, and each
// further one 20 lower. A pen set must be current, and the drawing context gets its old state
// back.
void HsXYLegend::DrawInto(gfx::DC& dc, const gfx::Rect& area, double scale) const {
  if (plot_ == nullptr || plot_->Table() == nullptr || plot_->Groups().empty()) return;
  const HsXYPlotView::Group& group = plot_->Groups()[static_cast<std::size_t>(plot_->CurrentGroup())];
  if (group.quantities.front() < 0) return;
  const int f = static_cast<int>(dc.GetDeviceCaps(gfx::LOGPIXELSY) / 72.0 * scale * 8);
  const int h = static_cast<int>(dc.GetDeviceCaps(gfx::LOGPIXELSX) / 72.0 * scale * 6);
  const gfx::Font oldFont = dc.SelectFont(gfx::Font{-f, 0, 0, 400, false, false, false, 0, f > 16 ? "Arial" : "MS Sans Serif"});
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  const gfx::Pen oldPen = dc.GetPen();
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  kv::ui::CBitmapControl renderer;
  renderer.DrawDirect(plot_->Table()->ColumnHeader(5 + group.quantities.front(), HsTableFlags::kName), dc, area.left + h, area.top + f);
  int y = area.top + 4 * f;
  for (int id : plot_->Curves()) {
    const int position = plot_->CurvePosition(id);
    renderer.DrawDirect(plot_->Table()->ColumnHeader(id, HsTableFlags::kSymbol), dc, area.left + h, y);
    dc.SelectPen(pens.curvePens[static_cast<std::size_t>(position) % pens.curvePens.size()]);
    const int x0 = area.left + 5 * h, x1 = area.right - h, line = y + f;
    dc.MoveTo({x0, line});
    dc.LineTo({x1, line});
    if (plot_->frameFlags & 16) plot_->DrawMarker(dc, {(x0 + x1) / 2, line}, position);
    y += 2 * f;
  }
  dc.SelectPen(oldPen);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SelectFont(oldFont);
}

void HsXYLegend::CopyPicture() const { CopyLegendPicture<HsXYPlotFrame>(*this); }

// Gives the row's text only if it is cut off at the right edge, otherwise an empty string.
QString HsXYLegend::ToolTipAt(QPoint viewportPoint) const {
  const QTreeWidgetItem* item = itemAt(viewportPoint);
  if (item == nullptr) return {};
  const QModelIndex index = indexFromItem(item);
  QStyleOptionViewItem opt = viewOptions();
  opt.rect = visualRect(index);
  // Told of the check box and the text, the style returns the rectangle where the text really
  // starts.
  opt.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
  opt.text = item->text(0);
  const QRect text = style()->subElementRect(QStyle::SE_ItemViewItemText, &opt, this);
  const int room = viewport()->width() - text.left();
  return fontMetrics().horizontalAdvance(item->text(0)) > room ? item->text(0) : QString();
}

bool HsXYLegend::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, viewport());
    // Handled here even without a text, so the base class shows no tip of its own.
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

void HsXYLegend::RunCommand(kv::doc::CommandId id) {
  // An id of 0 carries no command, so there is nothing to run.
  if (id == 0 || plot_ == nullptr) return;
  // Copy is answered here so that the legend's picture is copied, not the plot's.
  if (id == 57634) return CopyPicture();
  // Black and white, closing and the add-in commands are the plot's.
  plot_->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

void HsXYLegend::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return CopyPicture();
  // Toggled here and not passed on, or the tree would flip the check box a second time.
  if (event->key() == Qt::Key_Space && currentItem() != nullptr) return Toggle(currentItem());
  QTreeWidget::keyPressEvent(event);
}

void HsXYLegend::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton || plot_ == nullptr) return QTreeWidget::mousePressEvent(event);
  kv::gui::PopupMenu menu(1079, plot_, "LegendXY");
  if (!menu.Loaded()) return;
  QMenu* prepared = menu.Prepared();
  if (prepared == nullptr) return;
  // The menu's entries are enabled by hand, and the black and white entry is given the plot's
  // present state.
  for (QAction* a : prepared->actions()) {
    const kv::doc::CommandId id = kv::gui::CommandOf(a);
    if (id == HsCommands::kMonochrome) {
      a->setEnabled(true);
      a->setCheckable(true);
      a->setChecked(plot_->IsMonochrome());
    } else if (id == 57634 || id == HsCommands::kLegendClose) {
      a->setEnabled(true);
    }
  }
  RunCommand(menu.Track(event->globalPos(), true));
}

HsXYPlotFrame::HsXYPlotFrame() { SetTitlePrefix("XY plot"); }

bool HsXYPlotFrame::Create(const kv::doc::CreateContext& context) {
  // The base class creates the window and its view first; if it fails, no tool bar is made.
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
  // Stands only until ShowComponentImage is called with the view's component.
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
    // Picking from the list and finishing the text can both report one entry; OnPhaseTyped filters
    // the repeat.
    QObject::connect(phaseBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPhaseTyped(); });
    QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnPhaseTyped(); });
  }
  return true;
}

// Knows just the two tool bar controls; another id, or a bar not yet made, gives false.
bool HsXYPlotFrame::ControlShown(kv::doc::CommandId id) const {
  const QAction* a = id == 35539 ? phaseAction_ : id == 35543 ? componentAction_ : nullptr;
  return a != nullptr && a->isVisible();
}

void HsXYPlotFrame::ShowPhase(double degrees) {
  if (phaseBox_ == nullptr) return;
  const bool was = filling_;
  filling_ = true;
  phaseBox_->setEditText(QString::number(degrees));
  // Put back to its former value and not to false, because Create calls this while it is still
  // filling the box.
  filling_ = was;
}

void HsXYPlotFrame::ShowComponentImage(kv::doc::CommandId id) {
  if (componentButton_ == nullptr) return;
  const int c = ComponentFromCommandId(id);
  // A component other than 0 and 2 is labelled RMS.
  componentButton_->setText(c == 0 ? QStringLiteral("At phase") : c == 2 ? QStringLiteral("Amplitude") : QStringLiteral("RMS"));
}

void HsXYPlotFrame::OnPhaseTyped() {
  HsXYPlotView* view = View();
  auto* doc = view != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) : nullptr;
  if (filling_ || doc == nullptr) return;
  bool ok = false;
  const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
  // Text that is not a number is ignored and stays in the box.
  if (!ok) return;
  // The typed value is normalised before comparing, as it need not be in the form the document
  // keeps.
  if (lastTyped_ && *lastTyped_ == x && EqualToDigits(NormalizePhase(x), doc->GetPhase(), 5)) return;
  // One Enter reports the value more than once (the edit and the list): repeats in the same
  // turn of the event loop are passed over, a later Enter of the same phase repaints again.
  lastTyped_ = x;
  QTimer::singleShot(0, this, [this] { lastTyped_.reset(); });
  ChangePhase(*doc, x);
}

void HsXYPlotFrame::OnComponent(kv::doc::CommandId id) {
  if (HsXYPlotView* view = View()) view->SetComponent(ComponentFromCommandId(id));
}

void HsXYPlotFrame::OnUpdateComponent(kv::doc::CmdUI* ui) {
  const HsXYPlotView* view = View();
  const bool harmonic = view != nullptr && dynamic_cast<DavuZaduzEddy::ShowDoc*>(view->GetDocument()) != nullptr;
  ui->Enable(harmonic);
  // Only the command of the view's own component is checked; for stress results the component
  // commands are disabled and unchecked.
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

void HsXYPlotFrame::ActivateFrame(bool show) {
  CFloatFrame::ActivateFrame(show);
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current()) help->Notify(kv::ui::HID_BASE_RESOURCE + 138);
}

void HsXYPlotFrame::SetStatusText(const QString& text) { statusBar()->showMessage(text); }
QString HsXYPlotFrame::StatusText() const { return statusBar()->currentMessage(); }

HsXYPlotView* HsXYPlotFrame::View() const { return dynamic_cast<HsXYPlotView*>(GetActiveView()); }

void HsXYPlotFrame::ShowLegend() {
  // A frame has one legend at most; asking again leaves the open one as it is.
  if (legend_ != nullptr) return;
  dock_ = new QDockWidget(QStringLiteral("Legend"), this);
  dock_->setObjectName(QStringLiteral("hs-xy-legend-pane"));
  // The legend fills itself in its constructor, so the view must already have its table and
  // groups.
  legend_ = new HsXYLegend(View(), dock_);
  dock_->setWidget(legend_);
  dock_->setMinimumWidth(180);
  addDockWidget(Qt::RightDockWidgetArea, dock_);
  // A closed pane is deleted later: its legend going must not clear one shown since.
  QObject::connect(legend_, &QObject::destroyed, this, [this, made = legend_] {
    if (legend_ == made) legend_ = nullptr;
  });
}

void HsXYPlotFrame::CloseLegend() {
  if (legend_ == nullptr) return;
  // Cleared at once so that Legend() reports none from now on and a new pane can be shown before
  // the old one is gone.
  legend_ = nullptr;
  if (dock_ != nullptr) {
    removeDockWidget(dock_);
    // Deleted later because the call can come from the legend's own menu, with its code still
    // running.
    dock_->deleteLater();
    dock_->hide();
  }
  dock_ = nullptr;
}

void RegisterHsXYPlotClasses() {
  // The name is looked up first, so repeated calls register the class only once.
  if (kv::doc::RuntimeClass::Find(kViewClass) == nullptr) kv::doc::RuntimeClass::Register<HsXYPlotView>(kViewClass);
}

// Activates the plot already open for the same field frame, or makes a new one. Without exactly
// one contour branch it returns null, the same condition that Rebuild sets.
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
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  // A frame that was not created, or that lacks this kind of view, is deleted and null returned.
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  HsXYPlotView* view = frame->View();
  view->OnInitialUpdate();
  // From here the order matters: CopyFrom compares the groups that SetSource makes, the button
  // shows the component that may have been copied, and the legend reads both.
  view->SetSource(&source);
  if (copyOf != nullptr) view->CopyFrom(*copyOf);
  frame->ShowComponentImage(ComponentCommandId(view->Component()));
  frame->ShowLegend();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

void HsXYPlotFrame::OnNewWindow() {
  HsXYPlotView* view = View();
  // The new plot follows the same field view and starts with this one's group, curves and flags.
  if (view != nullptr && view->Source() != nullptr) NewHsXYPlot(*view->Source(), view);
}

}  // namespace kv::post::gui
