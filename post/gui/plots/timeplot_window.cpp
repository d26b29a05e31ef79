/*
 * Plots values at points, or integrals over a contour, against the time layers of a results
 * document, together with the legend pane, the point dialog and the frame window around them. The
 * view owns a plot model. Commands, legend and dialog change that model and then have the view
 * refresh, which rebuilds the curves, fits the axes, redraws, and refills legend and dialog from
 * the model. That refill clears the very widgets a change came from, so legend and dialog queue
 * the refresh. One curve index picks the pen, the legend row and the highlight alike. Until a view
 * is attached to a document it has no model, and most handlers return early.
 */
#include "post/gui/plots/timeplot_window.h"

#include <QClipboard>
#include <QDockWidget>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <utility>

#include "common/resource_texts.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/frames.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "post/gui/plots/table_window.h"
#include "post/gui/plots/plot_print.h"
#include "post/gui/values/values_wnd.h"
#include "ui/gui/markup/bitmap_control.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {

// The one key under which the view class is registered and looked up again when a window is
// created; both uses must agree.
constexpr const char* kViewClass = "TimePlotView";

// A COLORREF keeps red in its lowest byte where Qt's packed colour keeps blue, so the channels go
// over one by one: 0x0000FF becomes red.
QColor ColourOf(gfx::COLORREF c) { return QColor(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c)); }

// The text comes in by value because the markup is stripped in place. Qt widgets would show the
// markup as plain characters, so labels pass through here first; the printed legend keeps the
// markup and renders it.
QString Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

/// The first field view of the document that holds a contour.
FieldView* FieldViewWithContour(ResultsDocument& doc) {
  // Document order decides which view wins when several field views hold a contour. Null means
  // that no integral can be offered, and callers disable their integral lists on it.
  for (kv::doc::View* v : doc.Views())
    if (auto* f = dynamic_cast<FieldView*>(v))
      if (f->ContourOf().BranchCount() > 0) return f;
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The view

TimePlotView::TimePlotView() = default;

// The dialog is normally a child of the frame and calls back into this view, so it is deleted
// along with the view and cannot outlive it.
TimePlotView::~TimePlotView() {
  if (dialog_ != nullptr) delete dialog_.data();
}

// Climbs the parent chain because the view need not be a direct child of the frame. The result is
// null while the view sits in no time plot frame, so callers test it.
TimePlotFrame* TimePlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<TimePlotFrame*>(w)) return f;
  return nullptr;
}

// Creates the model that the other methods depend on. The y titles stay empty here since no curve
// has been chosen yet; Show sets all four texts once the model is rebuilt.
void TimePlotView::Attach(ResultsDocument& doc) {
  model_ = std::make_unique<plots::TimePlotModel>(doc);
  SetAxisTitles(model_->XTitle().c_str(), model_->XUnit().c_str(), "", "");
}

void TimePlotView::Refresh() { Show({}, 3); }

// Puts a complete set of families and points into the model and shows it with the given time
// limits. The vertical limits come from the current family when it has valid ones; a minimum above
// its maximum counts as having none.
void TimePlotView::ShowPicture(TimeCurveFamilies families, int current, std::vector<plots::TimePlotPoint> points,
                               float t0, float t1, int fit) {
  if (model_ == nullptr) return;
  model_->Replace(std::move(families), current, std::move(points));
  const TimeCurveFamily* f = model_->Families().GetItem(static_cast<std::size_t>(model_->CurrentFamily()));
  plots::TimePlotModel::Ranges from{t0, t1, 0, 1};
  if (f != nullptr && f->minimum <= f->maximum) {
    from.y0 = f->minimum, from.y1 = f->maximum;
  } else if (fit == 0 || fit == 1) {
    // Without stored limits the placeholder range 0 to 1 must not reach the axes, so the bit of
    // value 2 is added: fit 0 becomes 2 and fit 1 becomes 3. Larger values pass unchanged.
    fit |= 2;
  }
  Show(from, fit);
}

// The one path by which model changes reach the screen. The rebuild has to come first, because
// titles, fitted range, legend and dialog are all read from the rebuilt model.
void TimePlotView::Show(plots::TimePlotModel::Ranges from, int fit) {
  if (model_ == nullptr) return;
  model_->Rebuild();
  SetAxisTitles(model_->XTitle().c_str(), model_->XUnit().c_str(), model_->YTitle().c_str(), model_->YUnit().c_str());
  plots::TimePlotModel::Ranges r = model_->FitRange(from, fit);
  // Limits given the wrong way round are put in order; an empty range gets a unit width.
  if (r.x0 > r.x1) std::swap(r.x0, r.x1);
  // Limits 5 to 2 turn into 2 to 5, and 4 to 4 turns into 4 to 5. The width tests below are
  // written as a negated "greater than", so an upper limit that is not a number is replaced too.
  if (r.y0 > r.y1) std::swap(r.y0, r.y1);
  if (!(r.x1 > r.x0)) r.x1 = r.x0 + 1;
  if (!(r.y1 > r.y0)) r.y1 = r.y0 + 1;
  // The family receives the limits after they were ordered and widened, so the pair handed over
  // has its minimum below its maximum, which is what ShowPicture tests for. Integral plots have no
  // family to keep them in.
  if (model_->PlotMode() == plots::TimePlotModel::kPoints) model_->SetFamilyLimits(model_->CurrentFamily(), r.y0, r.y1);
  SetDataRange(kv::ui::DataRange{r.x0, r.y0, r.x1, r.y1}, true);
  Invalidate();
  RenderNow();
  if (TimePlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  // The dialog is refilled last and from the model, so it also follows changes made through menus
  // or the legend.
  if (dialog_ != nullptr) dialog_->Refill();
}

// Takes a curve index, or -1 for no highlight. An unchanged index returns at once and spares a
// full redraw when the selection moves between rows of the same curve.
void TimePlotView::SetHighlightedCurve(int k) {
  if (k == highlighted_) return;
  highlighted_ = k;
  Invalidate();
  RenderNow();
}

// The dialog is created on first use and reused afterwards. It is refilled before it is shown,
// because the model may have changed since it was last open.
void TimePlotView::ShowPointDialog() {
  if (dialog_ == nullptr) dialog_ = new TimePointDialog(this, Frame() != nullptr ? static_cast<QWidget*>(Frame()) : this);
  dialog_->Refill();
  dialog_->show();
}

// Maps a plot value to a pixel of the view. Logical y grows upwards from the axes' corner while
// pixel y grows downwards, hence the subtraction: with the corner at (60, 400), the logical point
// (10, 30) lands on pixel (70, 370).
QPoint TimePlotView::PixelOf(double x, double y) const {
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void TimePlotView::OnDraw(gfx::DC& dc) {
  // The optional holds the chosen pen set as the current one until the function ends, so DrawPlot
  // and the curves below use the same pens. When printing nothing is installed here, and the set
  // that is already current applies.
  std::optional<kv::ui::CurrentPenBrushSet> set;
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (model_ == nullptr) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const auto& rows = model_->Rows();
  const auto& times = model_->LayerTimes();
  const kv::ui::PlotTransform& t = Transform();
  const gfx::Pen old = dc.GetPen();
  gfx::Pen doubled;
  // The highlighted curve keeps its colour and gets twice its width, but at least 2: width 0 or 1
  // becomes 2, width 3 becomes 6. Pens repeat after 15 curves, so curve 17 shares pen 2.
  if (highlighted_ >= 0) {
    doubled = pens.curvePens[static_cast<std::size_t>(highlighted_ % 15)];
    doubled.width = std::max(2, doubled.width * 2);
  }
  // Each pass draws the pieces from layer i - 1 to layer i, so a single layer yields no line. Both
  // rows are checked for length, because a curve is drawn only where both ends of the piece have a
  // value.
  for (std::size_t i = 1; i < rows.size() && i < times.size(); ++i)
    for (std::size_t k = 0; k < model_->CurveCount() && k < rows[i].size() && k < rows[i - 1].size(); ++k) {
      dc.SelectPen(static_cast<int>(k) == highlighted_ ? doubled : pens.curvePens[k % 15]);
      dc.MoveTo(t.PlotToLogical({times[i - 1], rows[i - 1][k]}));
      dc.LineTo(t.PlotToLogical({times[i], rows[i][k]}));
    }
  // The caller's pen goes back so that later drawing on this DC does not inherit the last curve's
  // colour.
  dc.SelectPen(old);
}

// Prints the plot, with the legend beside it if its pane is open; otherwise the drawing function
// stays empty and the legend width is 0.
void TimePlotView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  TimePlotFrame* frame = Frame();
  const TimeLegend* legend = frame != nullptr ? frame->Legend() : nullptr;
  std::function<void(gfx::DC&, const gfx::Rect&)> drawLegend;
  if (legend != nullptr) drawLegend = [legend](gfx::DC& d, const gfx::Rect& r) { legend->DrawInto(d, r); };
  // The base class is named explicitly in the callback. A plain OnPrint call would be dispatched
  // back to this override and recurse without end.
  PrintPlotWithLegend(
      dc, info, IsMonochrome(), [this](gfx::DC& d, kv::gui::PrintInfo& page) { CAxesViewAlone::OnPrint(d, page); },
      drawLegend, legend != nullptr ? legend->width() : 0, frame != nullptr ? frame->width() : 0);
}

// Decides from the lowest byte of the hint whether the curves must be rebuilt. Code 5 updates just
// the time shown in the tool bar, 0 does nothing, 6 matters in point mode, and 2, sent by a field
// view, matters outside it. Any other code leads to a refresh.
void TimePlotView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject&) {
  if (model_ == nullptr || ResultsHints::Flags(hint) == ResultsHints::kFirstPass) return;
  const long code = hint & 0xFF;
  if (code == 5)
    if (TimePlotFrame* frame = Frame(); frame != nullptr && frame->ToolBar() != nullptr) frame->ToolBar()->ShowTime();
  if (code == 0 || code == 5) return;
  if (code == 6 && model_->PlotMode() != plots::TimePlotModel::kPoints) return;
  if (code == 2) {
    if (model_->PlotMode() == plots::TimePlotModel::kPoints) return;
    auto* field = dynamic_cast<FieldView*>(sender);
    if (field == nullptr) return;
    if (field->ContourOf().BranchCount() == 0) {
      // The frame holds this view, whose method is still running inside a document notification.
      // Queuing the call lets both finish before the window goes away.
      if (TimePlotFrame* frame = Frame()) QMetaObject::invokeMethod(frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
      return;
    }
  }
  Refresh();
}

void TimePlotView::OnFit() {
  if (PickMode()) OnZoomCommand(TimePlotCommands::kZoomWindow);
  Refresh();
}

// Flips the setting and rebuilds the legend as well, since its line samples are finished pixmaps
// painted with the previous pens and a mere repaint would keep them.
void TimePlotView::OnMonochrome() {
  SetMonochrome(!IsMonochrome());
  if (TimePlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  Invalidate();
  RenderNow();
}

// The command's distance from the first family id is the index into the model's families: first id
// plus 2 selects family 2.
void TimePlotView::OnFamily(kv::doc::CommandId id) {
  if (model_ == nullptr) return;
  model_->SelectFamily(static_cast<int>(id - TimePlotCommands::kFamilyFirst));
  Refresh();
}

// The mode is part of the test, so in integral mode no family is ticked even though the model
// still has a current family.
void TimePlotView::OnUpdateFamily(kv::doc::CmdUI* ui) {
  const bool on = model_ != nullptr && model_->PlotMode() == plots::TimePlotModel::kPoints &&
                  model_->CurrentFamily() == static_cast<int>(ui->Id() - TimePlotCommands::kFamilyFirst);
  ui->SetCheck(on ? 1 : 0);
}

// The integral runs along the contour of the first field view that holds one. If there is none, an
// empty contour is passed to the model.
void TimePlotView::OnIntegralCommand(kv::doc::CommandId id) {
  if (model_ == nullptr) return;
  FieldView* field = FieldViewWithContour(model_->Document());
  model_->SelectIntegral(static_cast<int>(id - TimePlotCommands::kIntegralFirst), field != nullptr ? field->ContourOf() : values::Contour());
  Refresh();
}

void TimePlotView::OnUpdateIntegralCommand(kv::doc::CmdUI* ui) {
  const bool on = model_ != nullptr && model_->PlotMode() == plots::TimePlotModel::kIntegral &&
                  model_->IntegralId() == static_cast<int>(ui->Id() - TimePlotCommands::kIntegralFirst);
  ui->SetCheck(on ? 1 : 0);
}

// Appends the family and integral submenus to a prepared menu. Both the plot's context menu and
// the legend's use it, so the choices and their ids stay the same in the two places.
void TimePlotView::AddCurveChoices(QMenu& menu) {
  if (model_ == nullptr) return;
  namespace C = TimePlotCommands;
  ResultsDocument& doc = model_->Document();
  // These items are created after the menu was prepared, so each one is sent through the update
  // handlers here to get its tick. The id stored as the action's data is what identifies the
  // choice later.
  const auto add = [this](QMenu& into, const QString& text, kv::doc::CommandId id) {
    QAction* action = into.addAction(text);
    action->setData(id);
    action->setCheckable(true);
    kv::gui::ActionCmdUI ui(action, true);
    OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr);
  };
  menu.addSeparator();
  QMenu* families = menu.addMenu(QStringLiteral("&Family"));
  const auto& list = model_->Families().families;
  // The list stops where the id range ends. A further family would otherwise get an id that
  // belongs to some other command.
  for (std::size_t i = 0; i < list.size() && i <= C::kFamilyLast - C::kFamilyFirst; ++i)
    add(*families, Stripped(doc.GetQuantityName(list[i].main) + " (" + doc.GetQuantityUnit(list[i].main) + ")"),
        C::kFamilyFirst + static_cast<kv::doc::CommandId>(i));
  // The integrals that the first field view's contour allows.
  QMenu* integrals = menu.addMenu(QStringLiteral("&Integral"));
  FieldView* field = FieldViewWithContour(doc);
  integrals->setEnabled(field != nullptr);
  if (field == nullptr) return;
  const int cls = static_cast<int>(doc.Descriptor().geometryClass);
  for (const values::IntegralInfo& info : values::ListIntegralInfos(doc.Kind(), doc.LengthUnit())) {
    // Command ids are built from the integral's own id, not from its place in the list, so an id
    // outside the range has to be skipped.
    if (info.id < 0 || info.id > static_cast<int>(C::kIntegralLast - C::kIntegralFirst)) continue;
    if (!values::IsIntegralApplicable(static_cast<std::uint16_t>(info.flags), field->ContourOf(), cls, false)) continue;
    add(*integrals, Stripped(info.name + " (" + info.unit + ")"), C::kIntegralFirst + static_cast<kv::doc::CommandId>(info.id));
  }
}

// Acts as a toggle on the pane's existence: a closed legend is deleted, not hidden, so a non-null
// pointer means that it is open.
void TimePlotView::OnLegend() {
  TimePlotFrame* frame = Frame();
  if (frame == nullptr) return;
  if (frame->Legend() != nullptr)
    frame->CloseLegend();
  else
    frame->ShowLegend();
}

void TimePlotView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& TimePlotView::GetCommandMap() const {
  namespace C = TimePlotCommands;
  // Built on the first call and shared by all views of this class. It extends the base class's
  // map, so zooming and other inherited commands keep working. The two field commands are
  // registered as ranges of a single id because OnFieldCommand needs the id in order to pass it
  // on.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<TimePlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(C::kFit, &TimePlotView::OnFit)
                                             .On(C::kPointDialog, &TimePlotView::OnPointDialog)
                                             .On(C::kMonochrome, &TimePlotView::OnMonochrome)
                                             .OnUpdate(C::kMonochrome, &TimePlotView::OnUpdateMonochrome)
                                             .On(C::kLegend, &TimePlotView::OnLegend)
                                             .OnUpdate(C::kLegend, &TimePlotView::OnUpdateLegend)
                                             .OnRange(C::kFamilyFirst, C::kFamilyLast, &TimePlotView::OnFamily)
                                             .OnUpdateRange(C::kFamilyFirst, C::kFamilyLast, &TimePlotView::OnUpdateFamily)
                                             .OnRange(C::kIntegralFirst, C::kIntegralLast, &TimePlotView::OnIntegralCommand)
                                             .OnUpdateRange(C::kIntegralFirst, C::kIntegralLast, &TimePlotView::OnUpdateIntegralCommand)
                                             .On(C::kTimeTable, &TimePlotView::OnTimeTable)
                                             .OnUpdate(C::kTimeTable, &TimePlotView::OnUpdateTimeTable)
                                             .OnRange(FieldCommands::kXYPlot, FieldCommands::kXYPlot, &TimePlotView::OnFieldCommand)
                                             .OnUpdate(FieldCommands::kXYPlot, &TimePlotView::OnUpdateFieldCommand)
                                             .OnRange(FieldCommands::kFieldTable, FieldCommands::kFieldTable,
                                                      &TimePlotView::OnFieldCommand)
                                             .OnUpdate(FieldCommands::kFieldTable, &TimePlotView::OnUpdateFieldCommand)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &TimePlotView::OnAddinCommand);
  return map;
}

void TimePlotView::OnUpdateLegend(kv::doc::CmdUI* ui) {
  const TimePlotFrame* frame = Frame();
  ui->SetCheck(frame != nullptr && frame->Legend() != nullptr ? 1 : 0);
}

// Unlike FieldViewWithContour this starts from the view's own document and works without a model.
// With withContour false the first field view is taken, contour or not.
FieldView* TimePlotView::FirstFieldView(bool withContour) const {
  kv::doc::Document* doc = GetDocument();
  if (doc == nullptr) return nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* field = dynamic_cast<FieldView*>(v); field != nullptr && (!withContour || field->ContourOf().BranchCount() > 0))
      return field;
  return nullptr;
}

// Opens the table for the plot's mode at the place last clicked in the first field view. A contour
// is not required here; without any field view a default-constructed point is used.
void TimePlotView::OnTimeTable() {
  auto* doc = dynamic_cast<ResultsDocument*>(GetDocument());
  if (doc == nullptr || model_ == nullptr) return;
  FieldView* field = FirstFieldView(false);
  const kv::ui::ModelPoint at = field != nullptr ? field->LastClickPoint() : kv::ui::ModelPoint{};
  OpenTimeTable(*doc, model_->PlotMode(), static_cast<float>(at.x), static_cast<float>(at.y), -1, field);
}

// Without time layers the table would have no rows to show, so the command is disabled.
void TimePlotView::OnUpdateTimeTable(kv::doc::CmdUI* ui) {
  const auto* doc = dynamic_cast<const ResultsDocument*>(GetDocument());
  ui->Enable(doc != nullptr && doc->HasTimeLayers());
}

// Hands the command to the field view with a contour, as if it had been chosen there; without such
// a view nothing happens.
void TimePlotView::OnFieldCommand(kv::doc::CommandId id) {
  if (FieldView* field = FirstFieldView(true)) field->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

// The field view's own update handler decides the state of the item. If there is no such view, or
// it does not handle the id, the item is disabled.
void TimePlotView::OnUpdateFieldCommand(kv::doc::CmdUI* ui) {
  FieldView* field = FirstFieldView(true);
  if (field == nullptr || !field->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

// Just the right button is taken for the menu; the others go to the base class. The curve choices
// must be appended before the menu is tracked, as they are part of what it shows.
void TimePlotView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CAxesViewAlone::mousePressEvent(event);
  // The items are enabled by the view's update handlers.
  kv::gui::PopupMenu menu(TimePlotCommands::kContextMenu, this, "TimePlot");
  if (QMenu* prepared = menu.Prepared()) {
    AddCurveChoices(*prepared);
    menu.Track(event->globalPos());
  }
}

// ---------------------------------------------------------------------------------------------
// The legend

namespace {
// Item roles of the legend's rows: the curve index, the point and the quantity of the row.
constexpr int kCurveRole = Qt::UserRole, kPointRole = Qt::UserRole + 1, kQuantityRole = Qt::UserRole + 2;
}  // namespace

TimeLegend::TimeLegend(TimePlotView* plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("time-legend"));
  setHeaderHidden(true);
  setRootIsDecorated(false);
  setIconSize({32, 12});
  // Connected before the first fill, yet filling does not move the highlight, because Refresh
  // blocks the tree's signals while it works.
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
    // A point row of several curves changes nothing; no row draws curve 0 doubled.
    if (plot_ == nullptr || (item != nullptr && item->childCount() > 0)) return;
    plot_->SetHighlightedCurve(item != nullptr ? item->data(0, kCurveRole).toInt() : 0);
  });
  Refresh();
}

namespace {

// One row of the legend in point mode: its text (markup kept), the curve it samples (-1: a
// point row of a family of several, without a sample), its point and quantity.
struct LegendRow {
  std::string text;
  int curve = -1, point = -1, quantity = -1;
  bool child = false;
};

// Lists the legend rows by point and, within a point, by ascending quantity, counting curves in k.
// Pens and highlight rely on this order being the model's curve order. Two points that both carry
// quantities 1 and 3 give: heading, curve 0, curve 1, heading, curve 2, curve 3.
std::vector<LegendRow> PointRows(const plots::TimePlotModel& model) {
  std::vector<LegendRow> rows;
  const TimeCurveFamily* f = model.Families().GetItem(static_cast<std::size_t>(model.CurrentFamily()));
  if (f == nullptr) return rows;
  const ResultsDocument& doc = model.Document();
  const std::uint32_t mask = static_cast<std::uint32_t>(f->mask);
  // A family whose mask holds just its main quantity needs no headings: one row per point is
  // enough.
  const bool single = mask == (1u << f->main);
  int k = 0;
  for (std::size_t i = 0; i < model.Points().size(); ++i) {
    const plots::TimePlotPoint& p = model.Points()[i];
    const std::string at = " (" + kv::common::FormatNumberOfKind(p.x, 0, false, false) + ", " +
                           kv::common::FormatNumberOfKind(p.y, 0, false, false) + ")";
    const int point = static_cast<int>(i);
    if (single) {
      // A point without the quantity has no curve, so it gets no row and uses up no index;
      // counting it would shift the colours of all rows after it.
      if (p.quantityMask & mask) rows.push_back({doc.GetQuantitySymbol(f->main) + at, k++, point, f->main, false});
      continue;
    }
    // The heading appears even when none of the family's quantities is switched on for the point,
    // so the point can still be chosen and deleted here.
    rows.push_back({"Point" + at, -1, point, -1, false});
    for (int q = 0; q <= 30; ++q)
      if (mask & p.quantityMask & (1u << q))
        rows.push_back({doc.GetQuantityName(q) + " " + doc.GetQuantitySymbol(q), k++, point, q, true});
  }
  return rows;
}

}  // namespace

void TimeLegend::Refresh() {
  // Clearing the tree and choosing a row would emit currentItemChanged, which would overwrite the
  // very highlight that is restored at the end.
  const QSignalBlocker block(this);
  clear();
  plots::TimePlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  if (model == nullptr) return;
  const kv::ui::PenBrushSet& pens =
      plot_->IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour();
  // Paints the line sample with the same index modulo 15 that OnDraw uses, at the size set as the
  // tree's icon size.
  const auto sample = [&](int k) {
    QPixmap icon(32, 12);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setPen(QPen(ColourOf(pens.curvePens[static_cast<std::size_t>(k % 15)].colour), 2));
    p.drawLine(2, 6, 30, 6);
    return QIcon(icon);
  };
  const auto curveRow = [&](QTreeWidgetItem* row, const std::string& text, int k) {
    row->setText(0, Stripped(text));
    row->setToolTip(0, row->text(0));  // the whole text where the pane cuts it
    row->setIcon(0, sample(k));
    row->setData(0, kCurveRole, k);
  };
  QTreeWidgetItem* highlighted = nullptr;
  if (model->PlotMode() != plots::TimePlotModel::kPoints) {
    // Outside point mode the list is flat. These rows carry no point or quantity, which is why
    // DeleteSelected refuses to work on them.
    for (std::size_t k = 0; k < model->CurveCount(); ++k) curveRow(new QTreeWidgetItem(this), model->CurveLabel(k), static_cast<int>(k));
  } else {
    QTreeWidgetItem* parent = nullptr;
    for (const LegendRow& r : PointRows(*model)) {
      auto* row = r.child && parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
      if (r.curve >= 0) {
        curveRow(row, r.text, r.curve);
      } else {
        row->setText(0, Stripped(r.text));
        // A heading stands for no curve. With -1 stored, choosing a heading without children
        // removes the highlight.
        row->setData(0, kCurveRole, -1);
      }
      row->setData(0, kPointRole, r.point);
      row->setData(0, kQuantityRole, r.quantity);
      if (!r.child) parent = row;
      if (r.child) parent->setExpanded(true);
      if (r.curve >= 0 && r.curve == plot_->HighlightedCurve()) highlighted = row;
    }
  }
  // Covers the flat rows, which the loop above does not compare. Headings with children are passed
  // over, as they are no curve.
  for (int r = 0; r < topLevelItemCount() && highlighted == nullptr; ++r)
    if (topLevelItem(r)->childCount() == 0 && topLevelItem(r)->data(0, kCurveRole).toInt() == plot_->HighlightedCurve())
      highlighted = topLevelItem(r);
  // The tree was cleared, so the current row has to be set anew; without a highlighted curve no
  // row is chosen.
  if (plot_->HighlightedCurve() >= 0 && highlighted != nullptr) setCurrentItem(highlighted);
}

// Paints the legend into an image for the clipboard. Its width is the legend's part of 576 pixels:
// a pane 200 wide in a frame of 800 gives 576 * 200 / 800 = 144. The lower bounds of 1 prevent a
// division by zero and an empty image.
QImage TimeLegend::Picture(int frameWidth) const {
  // 152.4 mm by 101.6 mm at the screen's 96 pixels per inch, the width the legend's share of
  // its frame's.
  const int width = std::max(1, 576 * std::max(1, this->width()) / std::max(1, frameWidth)), height = 384;
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::white);
  plots::TimePlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  if (model == nullptr) return image;
  // Eight points at 96 pixels per inch, cut to a whole number: h is 10. The first row starts at y
  // = 10 and rows follow every 3 * h = 30 pixels, with the text centred in a box 20 high.
  const int h = static_cast<int>(96 / 72.0 * 8.0), x0 = static_cast<int>(96 / 72.0 * 6.0);
  const kv::ui::PenBrushSet& pens =
      plot_->IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour();
  QPainter p(&image);
  QFont font = p.font();
  font.setPixelSize(h);
  p.setFont(font);
  int y = h;
  // The point mode's rows whatever the plot's mode: a sample of the curve's pen, then the text.
  for (const LegendRow& r : PointRows(*model)) {
    const QString text = Stripped(r.text);
    if (r.curve >= 0) {
      p.setPen(QPen(ColourOf(pens.curvePens[static_cast<std::size_t>(r.curve % 15)].colour), 1));
      const int top = y + h / 2;
      p.drawLine(x0 + 1, top + 6, x0 + 13, top + 6);
      p.drawLine(x0 + 1, top + 7, x0 + 13, top + 7);
      p.setPen(Qt::black);
      p.drawText(QRect(x0 + 22, y, width - x0 - 22, 2 * h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    } else {
      p.setPen(Qt::black);
      p.drawText(QRect(x0, y, width - x0, 2 * h), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
    y += 3 * h;
  }
  return image;
}

// Draws the same rows as Picture, but sized from the DC's resolution and with the label markup
// rendered. At 600 dots per inch h is 66, the line sample 100 and the text indent 137 dots. The
// colours come from the current pen set, so the caller must have one installed.
void TimeLegend::DrawInto(gfx::DC& dc, const gfx::Rect& area) const {
  plots::TimePlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  if (model == nullptr) return;
  const double dpiX = dc.GetDeviceCaps(gfx::LOGPIXELSX), dpiY = dc.GetDeviceCaps(gfx::LOGPIXELSY);
  const int h = static_cast<int>(static_cast<float>(dpiY / 72.0) * 8.0f);
  const int x0 = area.left + static_cast<int>(static_cast<float>(dpiX / 72.0) * 6.0f);
  // The screen legend's 16-pixel image and its 22-pixel indent, at the DC's resolution.
  const int image = static_cast<int>(dpiX / 6), indent = static_cast<int>(dpiX * 22 / 96);
  // The height of h dots also picks the face: at 96 dots per inch h is 10 and the small screen
  // font is used, at printer resolutions it exceeds 16 and Arial is.
  const gfx::Font oldFont = dc.SelectFont(gfx::Font{-h, 0, 0, 400, false, false, false, 0, h > 16 ? "Arial" : "MS Sans Serif"});
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  const gfx::Pen oldPen = dc.GetPen();
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  kv::ui::CBitmapControl renderer;
  int y = area.top + h;
  // The point mode's rows whatever the plot's mode.
  for (const LegendRow& r : PointRows(*model)) {
    if (r.curve >= 0) {
      dc.SelectPen(pens.curvePens[static_cast<std::size_t>(r.curve % 15)]);
      const int line = y + h / 2 + image / 2;
      dc.MoveTo({x0, line});
      dc.LineTo({x0 + image, line});
      renderer.DrawDirect(r.text, dc, x0 + indent, y);
    } else {
      renderer.DrawDirect(r.text, dc, x0, y);
    }
    y += 3 * h;
  }
  // Pen, alignment, background mode and font all go back to what the caller had, since the DC is
  // shared with the plot on the same page.
  dc.SelectPen(oldPen);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SelectFont(oldFont);
}

// The picture's width depends on the frame's, so the parents are searched for it. Without a frame
// the legend is measured against itself and fills the full 576 pixels.
void TimeLegend::CopyPicture() const {
  const QWidget* frame = this;
  while (frame != nullptr && dynamic_cast<const TimePlotFrame*>(frame) == nullptr) frame = frame->parentWidget();
  if (QClipboard* clipboard = QGuiApplication::clipboard())
    clipboard->setImage(Picture(frame != nullptr ? frame->width() : width()));
}

// Deletes what the current row stands for, from the Delete key or the menu. It works in point
// mode, where rows carry a point index.
void TimeLegend::DeleteSelected() {
  plots::TimePlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  QTreeWidgetItem* item = currentItem();
  if (model == nullptr || item == nullptr || model->PlotMode() != plots::TimePlotModel::kPoints) return;
  const int point = item->data(0, kPointRole).toInt();
  const int quantity = item->data(0, kQuantityRole).toInt();
  // The row may date from before a change to the model, so its index is checked against the points
  // that exist now.
  if (point < 0 || static_cast<std::size_t>(point) >= model->Points().size()) return;
  // A curve of a family of several comes off its point; any other row takes its point away.
  if (item->parent() != nullptr && quantity >= 0) {
    // Clears one bit and keeps the point's other curves: mask 10 (quantities 1 and 3) without
    // quantity 3 becomes 2.
    model->SetPointMask(static_cast<std::size_t>(point), model->Points()[static_cast<std::size_t>(point)].quantityMask & ~(1u << quantity));
  } else {
    model->RemovePoint(static_cast<std::size_t>(point));
  }
  // Curve indices after the deleted one move down, so the old highlight would now mark a different
  // curve.
  plot_->SetHighlightedCurve(-1);
  // The refresh clears this tree, including the item in use here, so it waits until the current
  // event is done. The guarded pointer covers a view that goes away in the meantime.
  QMetaObject::invokeMethod(this, [plot = QPointer<TimePlotView>(plot_)] {
    if (plot != nullptr) plot->Refresh();
  }, Qt::QueuedConnection);
}

// Carries out a choice from the legend's menu. An id of 0 means that nothing was chosen; ids the
// legend does not handle itself go to the plot.
void TimeLegend::RunCommand(kv::doc::CommandId id) {
  namespace C = TimePlotCommands;
  if (id == 0 || plot_ == nullptr) return;
  switch (id) {
    case C::kDeleteCurve: DeleteSelected(); break;
    case C::kCopy: CopyPicture(); break;
    case C::kPointDialog: plot_->ShowPointDialog(); break;
    case C::kLegendClose: {
      QWidget* frame = this;
      while (frame != nullptr && dynamic_cast<TimePlotFrame*>(frame) == nullptr) frame = frame->parentWidget();
      // The pane is deleted with deleteLater, so this legend still exists when the call returns to
      // it.
      if (frame != nullptr) static_cast<TimePlotFrame*>(frame)->CloseLegend();
      break;
    }
    // Black and white, the families and the add-in commands are the plot's.
    default: plot_->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr); break;
  }
}

// A right click does not reach the tree, which would move the current row to the mouse before the
// menu opens.
void TimeLegend::mousePressEvent(QMouseEvent* event) {
  namespace C = TimePlotCommands;
  if (event->button() != Qt::RightButton || plot_ == nullptr) return QTreeWidget::mousePressEvent(event);
  kv::gui::PopupMenu menu(C::kLegendMenu, plot_, "LegendTime");
  if (!menu.Loaded()) return;
  QMenu* prepared = menu.Prepared();
  if (prepared == nullptr) return;
  const plots::TimePlotModel* model = plot_->Model();
  const bool pointMode = model != nullptr && model->PlotMode() == plots::TimePlotModel::kPoints;
  // States that depend on the legend are set by hand here. Delete is enabled under the conditions
  // DeleteSelected itself needs: point mode and a current row.
  for (QAction* a : prepared->actions()) {
    switch (kv::gui::CommandOf(a)) {
      case C::kPointDialog:
        a->setEnabled(true);
        a->setCheckable(true);
        a->setChecked(plot_->PointDialog() != nullptr && plot_->PointDialog()->isVisible());
        break;
      case C::kDeleteCurve: a->setEnabled(pointMode && currentItem() != nullptr); break;
      case C::kMonochrome:
        a->setEnabled(true);
        a->setCheckable(true);
        a->setChecked(plot_->IsMonochrome());
        break;
      case C::kCopy:
      case C::kLegendClose: a->setEnabled(true); break;
      default: break;
    }
  }
  plot_->AddCurveChoices(*prepared);
  // The chosen row stays as it was; the menu acts on it.
  RunCommand(menu.Track(event->globalPos(), true));
}

// Keyboard counterparts of the menu: copy, delete the chosen row, and Insert for the point dialog.
// Other keys keep the tree's own navigation.
void TimeLegend::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return CopyPicture();
  if (event->key() == Qt::Key_Delete) return DeleteSelected();
  if (event->key() == Qt::Key_Insert && plot_ != nullptr) return plot_->ShowPointDialog();
  QTreeWidget::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------
// The point dialog

TimePointDialog::TimePointDialog(TimePlotView* plot, QWidget* parent) : QDialog(parent), plot_(plot) {
  setObjectName(QStringLiteral("time-point-dialog"));
  setWindowTitle(QStringLiteral("Time plot"));
  // The dialog is modeless, so the plot, the legend and the field views can be used while it is
  // open. That is also why Refill may run at any time.
  setModal(false);
  auto* layout = new QVBoxLayout(this);
  auto* modes = new QHBoxLayout;
  pointMode_ = new QRadioButton(QStringLiteral("Points"), this);
  integralMode_ = new QRadioButton(QStringLiteral("Integral"), this);
  modes->addWidget(pointMode_);
  modes->addWidget(integralMode_);
  layout->addLayout(modes);
  families_ = new QComboBox(this);
  layout->addWidget(families_);
  points_ = new TimePointList(this);
  points_->setObjectName(QStringLiteral("time-points"));
  points_->setRootIsDecorated(false);
  // Number, X and Y, followed by four columns with check boxes for quantities; this is where the
  // offset 3 in the column arithmetic comes from.
  points_->setColumnCount(7);
  points_->setHeaderLabels({QStringLiteral("Point"), QStringLiteral("X"), QStringLiteral("Y"), QString(), QString(), QString(), QString()});
  layout->addWidget(points_);
  auto* form = new QFormLayout;
  x_ = new QLineEdit(this);
  y_ = new QLineEdit(this);
  form->addRow(QStringLiteral("X ="), x_);
  form->addRow(QStringLiteral("Y ="), y_);
  layout->addLayout(form);
  auto* buttons = new QHBoxLayout;
  add_ = new QPushButton(QStringLiteral("Add"), this);
  delete_ = new QPushButton(QStringLiteral("Delete"), this);
  buttons->addWidget(add_);
  buttons->addWidget(delete_);
  layout->addLayout(buttons);
  integrals_ = new QListWidget(this);
  layout->addWidget(integrals_);
  refusal_ = new QLabel(this);
  refusal_->setWordWrap(true);
  layout->addWidget(refusal_);

  // One connection is enough: the two radio buttons exclude each other, so choosing "Integral"
  // switches this one off and signals as well.
  connect(pointMode_, &QRadioButton::toggled, this, [this](bool) { OnMode(); });
  connect(families_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    if (filling_ || i < 0 || plot_->Model() == nullptr) return;
    plot_->Model()->SelectFamily(i);
    // The refresh ends in Refill, which clears the combo box that is emitting this signal, so it
    // is queued. With the dialog as context, Qt drops the call if the dialog is destroyed first.
    QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
  });
  connect(points_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem*, QTreeWidgetItem*) {
    // The edits take the chosen point's place (the origin for a new one).
    if (filling_) return;
    // Row 0 is "New point", so row r stands for point r - 1. This shift applies wherever the
    // dialog turns a row into a point.
    const int row = points_->currentRow();
    plots::TimePlotModel* model = plot_->Model();
    float x = 0, y = 0;
    if (model != nullptr && row > 0 && static_cast<std::size_t>(row - 1) < model->Points().size())
      x = model->Points()[static_cast<std::size_t>(row - 1)].x, y = model->Points()[static_cast<std::size_t>(row - 1)].y;
    x_->setText(QString::number(x));
    y_->setText(QString::number(y));
    UpdateButtons();
  });
  // The signal is also emitted when Refill sets texts and check states; OnCheck tells these apart
  // from a user's click by the filling flag.
  connect(points_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) { OnCheck(item, column); });
  connect(x_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(y_, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(add_, &QPushButton::clicked, this, [this] { OnAdd(); });
  connect(delete_, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(integrals_, &QListWidget::currentRowChanged, this, [this](int) { OnIntegral(); });
}

QString TimePointDialog::Refusal() const { return refusal_->text(); }

// Rebuilds all controls from the model, which alone holds the state. Chosen row and typed
// coordinates are the exceptions: the row is restored by number, and the edits are left alone.
void TimePointDialog::Refill() {
  plots::TimePlotModel* model = plot_->Model();
  if (model == nullptr) return;
  // Raised for the whole refill. Clearing lists and setting checks emit the same signals as the
  // user, and without the flag they would be written back to the model and start another refresh.
  filling_ = true;
  ResultsDocument& doc = model->Document();
  const bool points = model->PlotMode() == plots::TimePlotModel::kPoints;
  pointMode_->setChecked(points);
  integralMode_->setChecked(!points);
  families_->clear();
  for (const TimeCurveFamily& f : model->Families().families)
    families_->addItem(Stripped(doc.GetQuantityName(f.main) + " (" + doc.GetQuantityUnit(f.main) + ")"), f.main);
  families_->setCurrentIndex(model->CurrentFamily());
  // The columns have to be set before the rows are made, because the check boxes below ask which
  // quantity each column stands for.
  UpdateColumns();
  const int row = points_->currentRow();
  points_->clear();
  // Has to be the first item, since the handlers treat row 0 as the place for adding.
  new QTreeWidgetItem(points_, {QStringLiteral("New point")});
  for (std::size_t i = 0; i < model->Points().size(); ++i) {
    const plots::TimePlotPoint& p = model->Points()[i];
    auto* item = new QTreeWidgetItem(points_, {QString::number(i + 1), QString::fromStdString(kv::common::FormatNumberOfKind(p.x, 3, true, false)),
                                               QString::fromStdString(kv::common::FormatNumberOfKind(p.y, 3, true, false))});
    item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    for (int c = 0; c < 4; ++c) {
      const int q = points_->ColumnQuantity(c);
      // Giving an item a check state is what makes its box appear, so columns without a quantity
      // are left untouched.
      if (q >= 0) item->setCheckState(3 + c, (p.quantityMask & (1u << q)) ? Qt::Checked : Qt::Unchecked);
    }
  }
  // If the chosen row no longer exists the choice falls back to "New point". With three points and
  // row 3 chosen, a deletion leaves rows 0 to 2, so row 0 becomes current.
  points_->setCurrentRow(row >= 0 && row < points_->count() ? row : 0);
  integrals_->clear();
  FieldView* field = FieldViewWithContour(doc);
  integrals_->setEnabled(field != nullptr);
  if (field != nullptr) {
    const int cls = static_cast<int>(doc.Descriptor().geometryClass);
    for (const values::IntegralInfo& info : values::ListIntegralInfos(doc.Kind(), doc.LengthUnit())) {
      if (!values::IsIntegralApplicable(static_cast<std::uint16_t>(info.flags), field->ContourOf(), cls, false)) continue;
      auto* item = new QListWidgetItem(Stripped(info.name + " (" + info.unit + ")"), integrals_);
      // Integrals that do not apply are left out of the list, so the row number is no id; the id
      // travels with the item.
      item->setData(Qt::UserRole, info.id);
    }
  }
  for (QWidget* w : std::initializer_list<QWidget*>{families_, points_, x_, y_, add_, delete_}) w->setVisible(points);
  integrals_->setVisible(!points);
  filling_ = false;
  // Runs after the rows and the mode are settled, because the buttons depend on the current row,
  // and that row's change signal was ignored during the fill.
  UpdateButtons();
}

// Assigns quantities to the four check box columns, with -1 for an unused one. A family of two
// curves shows columns 3 and 4 and hides 5 and 6; curves beyond the fourth get no column.
void TimePointDialog::UpdateColumns() {
  // The first four quantities of the current family, headed by their symbols.
  plots::TimePlotModel* model = plot_->Model();
  std::array<int, 4> quantities{-1, -1, -1, -1};
  const TimeCurveFamily* f =
      model != nullptr ? model->Families().GetItem(static_cast<std::size_t>(model->CurrentFamily())) : nullptr;
  for (int k = 0; f != nullptr && k < 4 && k < f->CurveCount(); ++k) quantities[static_cast<std::size_t>(k)] = f->curves[k];
  points_->SetColumnQuantities(quantities);
  for (int c = 0; c < 4; ++c) {
    const int q = quantities[static_cast<std::size_t>(c)];
    points_->headerItem()->setText(3 + c, q >= 0 ? Stripped(model->Document().GetQuantitySymbol(q)) : QString());
    points_->setColumnHidden(3 + c, q < 0);
  }
}

// Writes a clicked check box into the point's mask: ticking quantity 3 on mask 2 gives 10,
// unticking it gives 2 again.
void TimePointDialog::OnCheck(QTreeWidgetItem* item, int column) {
  plots::TimePlotModel* model = plot_->Model();
  const int row = points_->indexOfTopLevelItem(item);
  const int q = points_->ColumnQuantity(column - 3);
  // Turns away signals from a refill, clicks on "New point", columns without a quantity, and rows
  // whose point no longer exists.
  if (filling_ || model == nullptr || row <= 0 || q < 0 || static_cast<std::size_t>(row - 1) >= model->Points().size()) return;
  std::uint32_t mask = model->Points()[static_cast<std::size_t>(row - 1)].quantityMask;
  if (item->checkState(column) == Qt::Checked) mask |= 1u << q;
  else mask &= ~(1u << q);
  model->SetPointMask(static_cast<std::size_t>(row - 1), mask);
  QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
}

// Sets the buttons from the typed text and the current row. Empty or non-numeric text disables
// adding. For a point at (10, 5) and a tolerance of 0.5, typing 10.3 and 5 keeps "Move" disabled,
// as the distance is 0.3.
void TimePointDialog::UpdateButtons() {
  const int row = points_->currentRow();
  bool okX = false, okY = false;
  const double x = x_->text().toDouble(&okX), y = y_->text().toDouble(&okY);
  // A move needs a place away from the point (beyond the document's point tolerance).
  bool away = true;
  plots::TimePlotModel* model = plot_->Model();
  if (model != nullptr && row > 0 && static_cast<std::size_t>(row - 1) < model->Points().size()) {
    const plots::TimePlotPoint& p = model->Points()[static_cast<std::size_t>(row - 1)];
    away = std::hypot(x - p.x, y - p.y) > model->Document().PickTolerance();
  }
  add_->setEnabled(okX && okY && away);
  add_->setText(row > 0 ? QStringLiteral("Move") : QStringLiteral("Add"));
  delete_->setEnabled(row > 0);
}

// Places the typed point: the chosen one moves, or a new one is added. On failure the reason goes
// to the refusal line and the model is not refreshed, so the user can correct the typed text.
void TimePointDialog::OnAdd() {
  plots::TimePlotModel* model = plot_->Model();
  if (model == nullptr) return;
  bool okX = false, okY = false;
  const double x = x_->text().toDouble(&okX), y = y_->text().toDouble(&okY);
  if (!okX || !okY) {
    // The typed text stays; the line says why.
    refusal_->setText(QStringLiteral("Type the point's coordinates as numbers."));
    return;
  }
  const int row = points_->currentRow();
  // A chosen point moves in place; "New point" adds one with every quantity.
  const bool placed = row > 0 ? model->MovePoint(static_cast<std::size_t>(row - 1), static_cast<float>(x), static_cast<float>(y))
                              : model->AddPoint(static_cast<float>(x), static_cast<float>(y), 0) >= 0;
  // A negative index from AddPoint or false from MovePoint means that the model did not take the
  // place. The message names both coordinates as they were read.
  if (!placed) {
    char number[2][64];
    std::snprintf(number[0], sizeof number[0], "%g", x);
    std::snprintf(number[1], sizeof number[1], "%g", y);
    std::string text = kv::common::LoadResString(35493);
    char line[512];
    std::snprintf(line, sizeof line, text.c_str(), number[0], number[1]);
    refusal_->setText(QString::fromStdString(line));
    return;
  }
  // An earlier refusal no longer applies once a point has been placed.
  refusal_->clear();
  // Points are plotted in point mode, in the family chosen here.
  if (model->PlotMode() != plots::TimePlotModel::kPoints) model->SelectFamily(std::max(0, families_->currentIndex()));
  QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
}

// Prefills the dialog with a place for a new point and a text saying why it is offered. Nothing is
// added until the user presses the button.
void TimePointDialog::OfferPoint(double x, double y, const QString& why) {
  // Must precede the edits: a change of row triggers the handler that writes the origin into both,
  // which would overwrite the offered coordinates.
  points_->setCurrentRow(0);
  x_->setText(QString::fromStdString(kv::common::FormatNumberOfKind(x, 3, true, false)).trimmed());
  y_->setText(QString::fromStdString(kv::common::FormatNumberOfKind(y, 3, true, false)).trimmed());
  refusal_->setText(why);
  UpdateButtons();
}

// Row 0 is "New point" and cannot be deleted; row 2 removes the point with index 1.
void TimePointDialog::OnDelete() {
  plots::TimePlotModel* model = plot_->Model();
  const int row = points_->currentRow();
  if (model == nullptr || row <= 0) return;
  model->RemovePoint(static_cast<std::size_t>(row - 1));
  QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
}

// Switching to points takes effect at once. Switching to integrals just swaps the controls, as no
// integral is chosen yet: the model stays in point mode until OnIntegral runs, and a refill before
// then brings the point controls back.
void TimePointDialog::OnMode() {
  if (filling_ || plot_->Model() == nullptr) return;
  if (pointMode_->isChecked()) {
    plot_->Model()->SelectFamily(families_->currentIndex() >= 0 ? families_->currentIndex() : 0);
    QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
  } else {
    // Keeps the change handlers quiet while the controls are swapped, so that no integral is
    // selected without the user's choice.
    filling_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{families_, points_, x_, y_, add_, delete_}) w->hide();
    integrals_->show();
    filling_ = false;
  }
}

// Selects the integral by the id stored in the item, along the contour the field view has at this
// moment. The contour is looked up again because it may have changed since the list was filled.
void TimePointDialog::OnIntegral() {
  if (filling_ || plot_->Model() == nullptr) return;
  QListWidgetItem* item = integrals_->currentItem();
  FieldView* field = FieldViewWithContour(plot_->Model()->Document());
  if (item == nullptr || field == nullptr) return;
  plot_->Model()->SelectIntegral(item->data(Qt::UserRole).toInt(), field->ContourOf());
  QMetaObject::invokeMethod(this, [this] { plot_->Refresh(); }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// The frame

TimePlotFrame::TimePlotFrame() { SetTitlePrefix("Time Plot"); }

// Null when there is no active view or it is of another class; NewTimePlotWindow uses this to
// detect a failed creation.
TimePlotView* TimePlotFrame::View() const { return dynamic_cast<TimePlotView*>(GetActiveView()); }

// The tool bar is built after the base class has succeeded. If that fails it is never created,
// which is why other methods test the pointer.
bool TimePlotFrame::Create(const kv::doc::CreateContext& context) {
  if (!CFloatFrame::Create(context)) return false;
  namespace C = TimePlotCommands;
  toolBar_ = new PlotToolBar(*this, dynamic_cast<ResultsDocument*>(context.document),
                             {{"Zoom window", C::kZoomWindow, true},
                              {"Zoom back", 32836, false},
                              {"Fit", C::kFit, false},
                              {"Points", C::kPointDialog, false},
                              {"Legend", C::kLegend, true},
                              {"Black and white", C::kMonochrome, true},
                              {"Time table", C::kTimeTable, false},
                              {"Copy", C::kCopy, false},
                              {"Print", 57607, false}});
  addToolBar(Qt::TopToolBarArea, toolBar_);
  return true;
}

void TimePlotFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  if (toolBar_ != nullptr) toolBar_->UpdateButtons();
}

// Does nothing if the legend is already open. The legend fills itself from the view's model on
// construction, so the view should be attached to its document beforehand.
void TimePlotFrame::ShowLegend() {
  if (legend_ != nullptr) return;
  dock_ = new QDockWidget(QStringLiteral("Legend"), this);
  dock_->setObjectName(QStringLiteral("time-legend-pane"));
  legend_ = new TimeLegend(View(), dock_);
  dock_->setWidget(legend_);
  dock_->setMinimumWidth(150);
  addDockWidget(Qt::RightDockWidgetArea, dock_);
}

// The request can come from the legend's own menu, so the pane is hidden at once and deleted
// later. Both pointers are cleared immediately: the legend then counts as closed, and ShowLegend
// can build a new one.
void TimePlotFrame::CloseLegend() {
  if (dock_ == nullptr) return;
  dock_->hide();
  dock_->deleteLater();
  legend_ = nullptr;
  dock_ = nullptr;
}

void RegisterTimePlotClasses() {
  // The static initialiser runs once however often the function is called, so callers may register
  // before each use.
  static const bool once = [] {
    kv::doc::RuntimeClass::Register<TimePlotView>(kViewClass);
    return true;
  }();
  (void)once;
}

namespace {

// A time plot frame of its own on the document, with its legend, shown and active.
TimePlotView* NewTimePlotWindow(ResultsDocument& doc) {
  // The class must be registered before it is looked up by name below.
  RegisterTimePlotClasses();
  auto* frame = new TimePlotFrame;
  kv::doc::CreateContext context;
  context.document = &doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  TimePlotView* view = frame->View();
  // Order matters here: Attach creates the model, and the legend reads that model as soon as it is
  // constructed.
  view->Attach(doc);
  view->OnInitialUpdate();
  frame->ShowLegend();
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return view;
}

}  // namespace

// Opens a second window on the same document and copies the model into it, so it starts with the
// same curves. The zoom is not part of the copy; the refresh fits the axes anew.
TimePlotView* TimePlotFrame::OpenNewWindow() {
  TimePlotView* from = View();
  if (from == nullptr || from->Model() == nullptr) return nullptr;
  TimePlotView* view = NewTimePlotWindow(from->Model()->Document());
  if (view == nullptr || view->Model() == nullptr) return view;
  *view->Model() = *from->Model();
  view->Refresh();
  return view;
}

const kv::doc::CommandMap& TimePlotFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<TimePlotFrame>(CFloatFrame::GetCommandMap()).On(TimePlotCommands::kNewWindow, &TimePlotFrame::OnNewWindow);
  return map;
}

// Shows a point (mode 0) or an integral (mode 1) in the document's first time plot, opening a
// window if there is none. In mode 1 the quantity argument carries the integral's id. Null is
// returned when no window could be created.
TimePlotView* OpenTimePlot(ResultsDocument& doc, int mode, float x, float y, int quantity, FieldView* field,
                           bool* added) {
  if (added != nullptr) *added = false;
  TimePlotView* view = nullptr;
  for (kv::doc::View* v : doc.Views())
    if ((view = dynamic_cast<TimePlotView*>(v)) != nullptr) break;
  // The loop leaves the result of its last cast in view, so null here means that no view of the
  // document was a time plot.
  const bool created = view == nullptr;
  if (view != nullptr) {
    if (auto* frame = dynamic_cast<TimePlotFrame*>(view->GetParentFrame())) frame->ActivateFrame();
  } else if ((view = NewTimePlotWindow(doc)) == nullptr) {
    return nullptr;
  }
  plots::TimePlotModel& model = *view->Model();
  if (mode == 0) {
    // A negative quantity stands for all of them; quantity 3 gives the mask 8. A negative index
    // reports that the point was not added, yet the family is still selected and the plot shown.
    const int index = model.AddPoint(x, y, quantity < 0 ? 0xFFFFFFFFu : 1u << quantity);
    if (added != nullptr) *added = index >= 0;
    int q = quantity;
    if (q < 0) q = field != nullptr ? field->Settings().colourQuantity : 0;
    // With no quantity given, the family follows the one the field view is coloured by, or
    // quantity 0 without a field view. Numbers above 30 fall back to the first family.
    model.SelectFamily(q > 30 ? 0 : model.Families().FamilyIndexOfQuantity(q));
  } else if (mode == 1) {
    if (field == nullptr) field = FieldViewWithContour(doc);
    if (field != nullptr) model.SelectIntegral(quantity, field->ContourOf());
  } else if (!created) {
    // Any other mode just brings an open plot to the front and leaves its curves and axis range as
    // they were.
    return view;
  }
  // A new window shows its axes fitted to the layers at once.
  view->Refresh();
  return view;
}

}  // namespace kv::post::gui
