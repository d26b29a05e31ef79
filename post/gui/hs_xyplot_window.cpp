#include "post/gui/hs_xyplot_window.h"

#include <QDockWidget>
#include <algorithm>
#include <cfloat>
#include <optional>
#include <tuple>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/doc/runtime_class.h"
#include "post/gui/hs_field_frame.h"
#include "post/gui/hs_field_view.h"
#include "post/plots/xy_plot.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {
constexpr const char* kViewClass = "HsXYPlotView";
constexpr int kSamples = 201;

QString MarkupFree(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}
}  // namespace

HsXYPlotView::HsXYPlotView() { setObjectName(QStringLiteral("hs-xy-plot")); }
HsXYPlotView::~HsXYPlotView() = default;

HsXYPlotFrame* HsXYPlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<HsXYPlotFrame*>(w)) return f;
  return nullptr;
}

void HsXYPlotView::SetSource(HsFieldView* source) {
  source_ = source;
  table_.reset();
  curves_.clear();
  if (source == nullptr) return;
  int quantity = source->Settings().colourQuantity;
  if (const auto* e = source->Eddy()) {
    table_ = std::make_unique<HsTable>(*e);
    table_->component = source->GetDisplayedComponent();
    quantity = DavuZaduzEddy::SplitQuantityCode(quantity, e->Kind()).first;
  } else if (const auto* s = source->Stress()) {
    table_ = std::make_unique<HsTable>(*s);
  }
  if (table_ == nullptr) return;
  table_->rowCount = kSamples;
  curves_.push_back(5 + quantity);
  Rebuild();
}

std::vector<int> HsXYPlotView::Quantities() const {
  std::vector<int> ids;
  if (table_ == nullptr) return ids;
  for (int p = 5; p < table_->ColumnCount(); ++p) ids.push_back(table_->IdAt(p));
  return ids;
}

void HsXYPlotView::SetCurveShown(int id, bool shown) {
  const auto it = std::find(curves_.begin(), curves_.end(), id);
  if (shown && it == curves_.end()) curves_.push_back(id);
  if (!shown && it != curves_.end()) curves_.erase(it);
  UpdateAxes();
}

void HsXYPlotView::SetCurves(std::vector<int> ids) {
  curves_ = std::move(ids);
  UpdateAxes();
}

void HsXYPlotView::SetValueLimits(float lower, float upper) {
  if (lower > upper) std::swap(lower, upper);
  valueLimits_ = std::pair{lower, upper};
  UpdateAxes();
}

bool HsXYPlotView::Rebuild() {
  if (table_ == nullptr) return false;
  valueLimits_.reset();
  contour_ = values::Contour();
  if (source_ != nullptr) contour_.CopyFrom(source_->ContourOf());
  samples_.clear();
  if (contour_.BranchCount() != 1 || !table_->Refill(contour_)) {
    // Nothing to show any more: the frame closes (later, not under the caller).
    if (HsXYPlotFrame* frame = Frame()) QMetaObject::invokeMethod(frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  for (const HsTableRow& row : table_->Rows()) samples_.push_back(table_->ComputeRowValues(contour_, row));
  UpdateAxes();
  return true;
}

void HsXYPlotView::UpdateAxes() {
  if (table_ == nullptr || samples_.empty()) return;
  if (HsXYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  float lo = FLT_MAX, hi = -FLT_MAX;
  for (const std::vector<float>& s : samples_)
    for (int id : curves_) lo = std::min(lo, s[static_cast<std::size_t>(id)]), hi = std::max(hi, s[static_cast<std::size_t>(id)]);
  if (valueLimits_) std::tie(lo, hi) = *valueLimits_;
  const auto [y0, y1] = kv::post::plots::PlotVerticalRange(lo, hi);
  // The axes write a title and its unit as one text: "Name (" and "unit)", as the other plots do.
  auto unitOf = [this](int id) {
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
  const int first = curves_.empty() ? 2 : curves_.front();
  const std::string yUnit = unitOf(first);
  const std::string yTitle = titleOf(first, yUnit);
  SetAxisTitles(xTitle.c_str(), xUnit.c_str(), yTitle.c_str(), yUnit.c_str());
  kv::ui::DataRange range = GetDataRange();
  range.x0 = samples_.front()[2], range.x1 = std::max(samples_.back()[2], samples_.front()[2] + 1e-30f);
  range.y0 = y0, range.y1 = y1;
  SetDataRangeOnly(range);
  SetViewRange(range);
  SetDataRange(range, true);
}

QPoint HsXYPlotView::PixelOf(double x, double y) const {
  // Logical plot units are counted from the axes' origin, y up.
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void HsXYPlotView::OnDraw(gfx::DC& dc) {
  std::optional<kv::ui::CurrentPenBrushSet> set;
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (samples_.size() < 2) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const gfx::Pen old = dc.GetPen();
  for (std::size_t k = 0; k < curves_.size(); ++k) {
    std::vector<gfx::Point> line;
    for (const std::vector<float>& s : samples_)
      line.push_back(Transform().PlotToLogical({s[2], s[static_cast<std::size_t>(curves_[k])]}));
    dc.SelectPen(pens.curvePens[k % pens.curvePens.size()]);
    dc.Polyline(line);
  }
  dc.SelectPen(old);
}

void HsXYPlotView::OnIntegrals() {
  if (source_ != nullptr) source_->OnCmdMsg(HsCommands::kIntegrals, 0, nullptr, nullptr);
}

void HsXYPlotView::OnUpdateIntegrals(kv::doc::CmdUI* ui) {
  if (source_ == nullptr || !source_->OnCmdMsg(HsCommands::kIntegrals, kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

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
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsXYPlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(HsCommands::kIntegrals, &HsXYPlotView::OnIntegrals)
                                             .OnUpdate(HsCommands::kIntegrals, &HsXYPlotView::OnUpdateIntegrals)
                                             .OnRange(HsCommands::kLegend, HsCommands::kLegendClose, &HsXYPlotView::ToggleLegend)
                                             .OnUpdateRange(HsCommands::kLegend, HsCommands::kLegendClose,
                                                            &HsXYPlotView::OnUpdateLegend);
  return map;
}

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
    case HsHints::kTemperatureUnit: Rebuild(); break;
    case HsHints::kComponent:
      if (sender == static_cast<kv::doc::View*>(source_.data()) && source_ != nullptr && table_ != nullptr) {
        table_->component = source_->GetDisplayedComponent();
        Rebuild();
      }
      break;
    default: break;
  }
  Invalidate();
}

// ---------------------------------------------------------------------------------------------

HsXYLegend::HsXYLegend(HsXYPlotView* plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("hs-xy-legend"));
  setHeaderHidden(true);
  setRootIsDecorated(false);
  QObject::connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
    if (filling_ || plot_ == nullptr) return;
    plot_->SetCurveShown(item->data(0, Qt::UserRole).toInt(), item->checkState(0) == Qt::Checked);
    plot_->RenderNow();
  });
  Refresh();
}

void HsXYLegend::Refresh() {
  if (plot_ == nullptr || plot_->Table() == nullptr) return;
  filling_ = true;
  // The rows stay while the quantities do (a check in a row refreshes the legend from within
  // the row's own change).
  const std::vector<int> ids = plot_->Quantities();
  if (topLevelItemCount() != static_cast<int>(ids.size())) {
    clear();
    for (int id : ids) {
      auto* item = new QTreeWidgetItem(this);
      item->setData(0, Qt::UserRole, id);
    }
  }
  const kv::ui::PenBrushSet& pens = kv::ui::PenBrushSet::ScreenColour();
  for (int row = 0; row < topLevelItemCount(); ++row) {
    QTreeWidgetItem* item = topLevelItem(row);
    const int id = ids[static_cast<std::size_t>(row)];
    item->setData(0, Qt::UserRole, id);
    item->setText(0, MarkupFree(plot_->Table()->ColumnHeader(id, HsTableFlags::kName | HsTableFlags::kSymbol)));
    item->setForeground(0, palette().text());
    const auto& shown = plot_->Curves();
    const auto it = std::find(shown.begin(), shown.end(), id);
    item->setCheckState(0, it != shown.end() ? Qt::Checked : Qt::Unchecked);
    if (it != shown.end()) {
      const gfx::COLORREF c = pens.curvePens[static_cast<std::size_t>(it - shown.begin()) % pens.curvePens.size()].colour;
      item->setForeground(0, QColor(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c)));
    }
  }
  filling_ = false;
}

HsXYPlotFrame::HsXYPlotFrame() { SetTitlePrefix("XY plot"); }

HsXYPlotView* HsXYPlotFrame::View() const { return dynamic_cast<HsXYPlotView*>(GetActiveView()); }

void HsXYPlotFrame::ShowLegend() {
  if (legend_ != nullptr) return;
  dock_ = new QDockWidget(QStringLiteral("Legend"), this);
  dock_->setObjectName(QStringLiteral("hs-xy-legend-pane"));
  legend_ = new HsXYLegend(View(), dock_);
  dock_->setWidget(legend_);
  dock_->setMinimumWidth(180);
  addDockWidget(Qt::RightDockWidgetArea, dock_);
  QObject::connect(legend_, &QObject::destroyed, this, [this] { legend_ = nullptr; });
}

void HsXYPlotFrame::CloseLegend() {
  if (legend_ == nullptr) return;
  legend_ = nullptr;
  if (dock_ != nullptr) {
    removeDockWidget(dock_);
    dock_->deleteLater();
    dock_->hide();
  }
  dock_ = nullptr;
}

void RegisterHsXYPlotClasses() {
  if (kv::doc::RuntimeClass::Find(kViewClass) == nullptr) kv::doc::RuntimeClass::Register<HsXYPlotView>(kViewClass);
}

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
  RegisterHsXYPlotClasses();
  auto* frame = new HsXYPlotFrame;
  kv::doc::CreateContext context;
  context.document = doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  HsXYPlotView* view = frame->View();
  view->OnInitialUpdate();
  view->SetSource(&source);
  frame->ShowLegend();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace kv::post::gui
