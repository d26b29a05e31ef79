/*
 * Plots result quantities along the contour of a field view as curves over the contour's length,
 * in a frame with a tool bar and a dockable legend. The view owns the plot model and keeps its own
 * copy of the contour; Rebuild refills both when the source or the results change and then passes
 * on to UpdateAxes. The settings dialog and the legend change the choice of curves in that same
 * model, and both end in UpdateAxes, which refreshes legend, titles and ranges together. A new
 * window creates its view first, then the legend, and only then sets the source, so the first
 * rebuild fills an existing legend.
 */
#include "post/gui/plots/xyplot_window.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QFontInfo>
#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <cfloat>

#include "common/resource_texts.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/runtime_class.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_view.h"
#include "platform/gfx/colours.h"
#include "platform/gui/frames.h"
#include "platform/gui/painter_dc.h"
#include "platform/gui/picture_export.h"
#include "post/gui/plots/legend_picture.h"
#include "post/gui/plots/plot_print.h"
#include "post/gui/values/values_wnd.h"
#include "ui/gui/markup/bitmap_control.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {

constexpr const char* kViewClass = "XYPlotView";

QColor ColourOf(gfx::COLORREF c) { return QColor(gfx::GetRValue(c), gfx::GetGValue(c), gfx::GetBValue(c)); }

// Taken by value because the markup is stripped in place; the caller's string stays as it was.
// Used where plain widgets show a name and cannot draw the markup.
std::string Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The view

XYPlotView::XYPlotView() = default;
XYPlotView::~XYPlotView() = default;

// Climbs the parent chain, since other widgets may sit between view and frame. The result is null
// while the view is not inside a plot frame, which is why the callers test it.
XYPlotFrame* XYPlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<XYPlotFrame*>(w)) return f;
  return nullptr;
}

// Makes a model for the source's results and its current colour quantity, then fills it from the
// contour. Without results the method stops early and any earlier model stays in place.
void XYPlotView::SetSource(FieldView* source) {
  source_ = source;
  ResultsDocument* doc = source != nullptr ? source->Results() : nullptr;
  if (doc == nullptr) return;
  const values::PictureSettings& s = source->Settings();
  model_ = std::make_unique<plots::XYPlotModel>(*doc, s.colourQuantity);
  Rebuild();
}

// Returns false when there is no model or the contour leaves nothing to plot. After a success the
// ranges, titles and legend agree with the new data.
bool XYPlotView::Rebuild() {
  if (model_ == nullptr) return false;
  // With no source the last copy of the contour is kept, and the model is rebuilt from that.
  if (source_ != nullptr) {
    contour_.Clear();
    contour_.CopyFrom(source_->ContourOf());
  }
  // The frame is also the context object of the queued call, so Qt drops the call if the frame is
  // deleted before it runs.
  if (!model_->Rebuild(contour_)) {
    // The plot has nothing to show any more: its frame closes (later, not under the caller).
    if (XYPlotFrame* frame = Frame()) QMetaObject::invokeMethod(frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
    return false;
  }
  // Both ranges go back to the whole contour, from 0 to its length, so a horizontal zoom does not
  // outlive a rebuild. The vertical bounds are still the old ones here and are replaced in
  // UpdateAxes.
  kv::ui::DataRange range = GetViewRange();
  range.x0 = 0, range.x1 = static_cast<float>(model_->ContourLength());
  SetDataRangeOnly(range);
  SetViewRange(range);
  UpdateAxes();
  return true;
}

// The common last step after any change to the model. It refreshes the legend, which deletes and
// remakes all of its rows, so a caller must not hold a legend item across this call. A contour of
// zero length leaves everything untouched.
void XYPlotView::UpdateAxes() {
  if (model_ == nullptr || model_->ContourLength() <= 0) return;
  if (XYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  SetAxisTitles(model_->XTitle().c_str(), model_->XUnit().c_str(), model_->YTitle().c_str(), model_->YUnit().c_str());
  const auto [lo, hi] = model_->VerticalRange();
  kv::ui::DataRange range = GetDataRange();
  range.x0 = 0, range.x1 = static_cast<float>(model_->ContourLength());
  range.y0 = lo, range.y1 = hi;
  SetDataRange(range, true);
}

// The bits of the mask are quantity numbers: 5 (binary 101) stands for quantities 0 and 2.
void XYPlotView::SetCurves(int leading, std::uint32_t mask) {
  if (model_ == nullptr) return;
  model_->SelectGroup(leading, mask);
  UpdateAxes();
}

// The legend is refreshed too, because its curve samples take their pens from the set that matches
// this mode.
void XYPlotView::ToggleMonochrome() {
  SetMonochrome(!IsMonochrome());
  if (XYPlotFrame* frame = Frame())
    if (frame->Legend() != nullptr) frame->Legend()->Refresh();
  Invalidate();
  RenderNow();
}

// Converts a data point to a pixel of the widget. Logical y grows upwards from the lower left
// corner of the plot while pixels grow downwards, hence the subtraction: with that corner at (60,
// 300), logical (100, 40) becomes (160, 260).
QPoint XYPlotView::PixelOf(double x, double y) const {
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void XYPlotView::ShowCoordinates(QPoint client) {
  SetStringizerExtents({client.x(), client.y()});
  const kv::ui::FloatPoint p = DataAt(client);
  Stringizer().ShowPair(p.x, p.y, 0);
}

void XYPlotView::mouseMoveEvent(QMouseEvent* event) {
  ShowCoordinates(event->pos());
  CAxesViewAlone::mouseMoveEvent(event);
}

// In colour a marker is a circle filled with its curve's colour. In monochrome the fill comes from
// pen % 4 and the shape from pen / 4, which tells 16 curves apart: pen 6 gives the third grey (6 %
// 4 = 2) and a rectangle (6 / 4 = 1). The current pen and brush set must already be the one
// wanted.
void XYPlotView::DrawMarker(gfx::DC& dc, gfx::Point p, int pen) const {
  const kv::ui::PenBrushSet& set = *kv::ui::PenBrushSet::Current();
  // Half the marker's width. A size of zero or less counts as 4, and a size of 1 is raised to 2,
  // so the box is never less than 4 units across.
  const int h = std::max(2, set.markerSize > 0 ? set.markerSize : 4);
  const gfx::Pen oldPen = dc.SelectPen(set.markerPen);
  gfx::Brush fill;
  if (IsMonochrome()) {
    static const gfx::COLORREF greys[] = {gfx::RGB(0, 0, 0), gfx::RGB(0x80, 0x80, 0x80), gfx::RGB(0xC0, 0xC0, 0xC0),
                                          gfx::RGB(0xFF, 0xFF, 0xFF)};
    fill.colour = greys[pen % 4];
  } else {
    fill.colour = set.curvePens[static_cast<std::size_t>(pen % 15)].colour;
  }
  const gfx::Brush oldBrush = dc.SelectBrush(fill);
  const gfx::Rect box{p.x - h, p.y - h, p.x + h, p.y + h};
  switch (IsMonochrome() ? (pen / 4) % 4 : 0) {
    case 1: dc.Rectangle(box); break;
    case 2: {
      // The tip lies at y + h and the base at y - h, so the direction it points on the output
      // depends on which way the context's y axis runs. The next case is its mirror image.
      const gfx::Point t[] = {{p.x - h, p.y - h}, {p.x, p.y + h}, {p.x + h, p.y - h}};
      dc.Polygon(t);
      break;
    }
    case 3: {
      const gfx::Point t[] = {{p.x + h, p.y + h}, {p.x, p.y - h}, {p.x - h, p.y + h}};
      dc.Polygon(t);
      break;
    }
    default: dc.Ellipse(box); break;
  }
  dc.SelectBrush(oldBrush);
  dc.SelectPen(oldPen);
}

// Draws axes and grid through DrawPlot first, then the curves piece by piece, then the step marks
// on top. Without pieces only the empty plot appears.
void XYPlotView::OnDraw(gfx::DC& dc) {
  const bool screen = !dc.IsPrinting();
  std::optional<kv::ui::CurrentPenBrushSet> set;
  // The set is current only while this object lives, that is until the method returns. When
  // printing, whatever set the caller made current is used instead.
  if (screen) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  if (model_ == nullptr || model_->Pieces().empty()) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const auto shown = model_->ShownQuantities();
  const int shownCount = model_->ShownCount();
  const kv::ui::PlotTransform& t = Transform();
  // One variable serves the marker placement of the whole drawing. It starts below any x a marker
  // can have.
  int lastMarker = INT32_MIN;
  const gfx::Pen old = dc.GetPen();
  for (const plots::ContourPiece& piece : model_->Pieces()) {
    int ordinal = 0;
    for (const auto& [q, pen] : shown) {
      // A quantity that is not drawn in this piece's block is skipped before the increment below,
      // so it takes no ordinal and the curves that are drawn stay numbered without gaps.
      if (!model_->DrawnIn(q, piece.block)) continue;
      // A piece is drawn as one straight line from its value at x1 to its value at x2. The arrays
      // a and e are indexed by the quantity number, not by the position in the shown list.
      const gfx::Point a = t.PlotToLogical({static_cast<float>(piece.x1), piece.a[static_cast<std::size_t>(q)]});
      const gfx::Point e = t.PlotToLogical({static_cast<float>(piece.x2), piece.e[static_cast<std::size_t>(q)]});
      dc.SelectPen(pens.curvePens[static_cast<std::size_t>(pen % 15)]);
      dc.MoveTo(a);
      dc.LineTo(e);
      // Bit 16 of frameFlags switches the markers on; the settings dialog sets it and the legend
      // reads it as well.
      if (frameFlags & 16)
        for (int x : plots::MarkerPositions(a.x, e.x, ordinal, shownCount, lastMarker)) {
          // Puts the marker on the line at its x. From (100, 20) to (200, 60), x = 150 gives f =
          // 0.5 and y = 40. A vertical piece has no width to divide by, so its middle is taken.
          const double f = e.x == a.x ? 0.5 : static_cast<double>(x - a.x) / (e.x - a.x);
          DrawMarker(dc, {x, static_cast<int>(a.y + f * (e.y - a.y))}, pen);
        }
      ++ordinal;
    }
  }
  // Step marks: a thin grey line from where an editing step of the contour begins down to the
  // horizontal axis.
  gfx::Pen grey;
  grey.colour = gfx::GetSysColor(gfx::COLOR_BTNSHADOW);
  dc.SelectPen(grey);
  for (const plots::XYPlotModel::StepMark& m : model_->StepMarks()) {
    const gfx::Point p = t.PlotToLogical({static_cast<float>(m.x), static_cast<float>(m.y)});
    // Logical x 0 is the vertical axis itself, where a mark would only draw over it.
    if (p.x == 0) continue;
    dc.MoveTo(p);
    dc.LineTo({p.x, 0});
  }
  dc.SelectPen(old);
}

// The plot is printed by the base class and the legend by a callback. With no legend open the
// callback stays empty and the legend width is 0. The callback holds a plain pointer to the
// legend, so it must not be kept beyond this call.
void XYPlotView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  XYPlotFrame* frame = Frame();
  const XYLegend* legend = frame != nullptr ? frame->Legend() : nullptr;
  std::function<void(gfx::DC&, const gfx::Rect&)> drawLegend;
  if (legend != nullptr) drawLegend = [legend](gfx::DC& d, const gfx::Rect& r) { legend->DrawInto(d, r, 1.0); };
  PrintPlotWithLegend(
      dc, info, IsMonochrome(), [this](gfx::DC& d, kv::gui::PrintInfo& page) { CAxesViewAlone::OnPrint(d, page); },
      drawLegend, legend != nullptr ? legend->width() : 0, frame != nullptr ? frame->width() : 0);
}

// The low byte of the hint selects the case, and higher bits do not affect that choice. First-pass
// hints are ignored, which saves a rebuild before the final one.
void XYPlotView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject&) {
  if (ResultsHints::Flags(hint) == ResultsHints::kFirstPass) return;
  switch (hint & 0xFF) {
    case 2:
    case 3:
      // Hints 2 and 3 count only when the plot's own source sent them; the same hint from another
      // view leaves this plot alone.
      if (sender == source_.data()) Rebuild();
      break;
    case 5:
      // The frame's time box shows the document's new time.
      if (XYPlotFrame* frame = Frame(); frame != nullptr && frame->ToolBar() != nullptr) frame->ToolBar()->ShowTime();
      Rebuild();
      break;
    case 4:
    case 7:
    case 9: Rebuild(); break;
    default: break;
  }
}

// One command both opens and closes the legend, so its check mark has to follow whether a legend
// exists; OnUpdateLegend sees to that.
void XYPlotView::OnLegend() {
  XYPlotFrame* frame = Frame();
  if (frame == nullptr) return;
  if (frame->Legend() != nullptr)
    frame->CloseLegend();
  else
    frame->ShowLegend();
}

void XYPlotView::OnLegendClose() {
  if (XYPlotFrame* frame = Frame()) frame->CloseLegend();
}

void XYPlotView::OnUpdateLegend(kv::doc::CmdUI* ui) {
  XYPlotFrame* frame = Frame();
  ui->SetCheck(frame != nullptr && frame->Legend() != nullptr ? 1 : 0);
}

void XYPlotView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& XYPlotView::GetCommandMap() const {
  namespace C = XYPlotCommands;
  // Built once, on the first call, on top of the base view's map. The table command is registered
  // as a range of one, because a range handler receives the id, which OnSourceCommand needs in
  // order to pass it on.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<XYPlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(C::kRebuild, &XYPlotView::OnRebuild)
                                             .On(C::kSettings, &XYPlotView::OnSettings)
                                             .On(C::kMonochrome, &XYPlotView::OnMonochrome)
                                             .OnUpdate(C::kMonochrome, &XYPlotView::OnUpdateMonochrome)
                                             .On(C::kLegend, &XYPlotView::OnLegend)
                                             .On(C::kLegendClose, &XYPlotView::OnLegendClose)
                                             .OnUpdate(C::kLegend, &XYPlotView::OnUpdateLegend)
                                             .OnUpdate(C::kLegendClose, &XYPlotView::OnUpdateLegend)
                                             .OnRange(FieldCommands::kFieldTable, FieldCommands::kFieldTable,
                                                      &XYPlotView::OnSourceCommand)
                                             .OnUpdate(FieldCommands::kFieldTable, &XYPlotView::OnUpdateSourceCommand)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &XYPlotView::OnAddinCommand);
  return map;
}

// The table belongs to the field view, so the command goes there. Without a source nothing
// happens.
void XYPlotView::OnSourceCommand(kv::doc::CommandId id) {
  if (source_ != nullptr) source_->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

void XYPlotView::OnUpdateSourceCommand(kv::doc::CmdUI* ui) {
  // The source view decides the state of the item. If it is gone or does not handle the update,
  // the item is disabled.
  if (source_ == nullptr || !source_->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void XYPlotView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CAxesViewAlone::mousePressEvent(event);
  // The items are enabled by the view's update handlers.
  kv::gui::PopupMenu menu(XYPlotCommands::kContextMenu, this, "XYPlot");
  if (menu.Loaded()) menu.Track(event->globalPos());
}

void XYPlotView::OnSettings() {
  // The dialog's constructor dereferences the model, so it must not be made without one.
  if (model_ == nullptr) return;
  XYPlotDialog dialog(this, this);
  if (dialog.exec() == QDialog::Accepted) dialog.Apply();
}

// ---------------------------------------------------------------------------------------------
// The settings dialog

XYPlotDialog::XYPlotDialog(XYPlotView* plot, QWidget* parent) : QDialog(parent), plot_(plot) {
  setObjectName(QStringLiteral("xy-plot-dialog"));
  setWindowTitle(QStringLiteral("XY plot"));
  const plots::XYPlotModel& model = *plot->Model();
  // Edits go to this copy until Apply writes it back, so closing the dialog in any other way than
  // OK leaves the plot unchanged.
  groups_copy_ = model.Groups();
  current_ = model.CurrentGroupIndex();
  auto* layout = new QVBoxLayout(this);
  groups_ = new QComboBox(this);
  for (const plots::QuantityGroup& g : groups_copy_)
    groups_->addItem(QString::fromStdString(Stripped(model.Document().GetQuantityName(g.Leading()))));
  layout->addWidget(groups_);
  auto* lists = new QHBoxLayout;
  available_ = new QListWidget(this);
  shown_ = new QListWidget(this);
  auto* buttons = new QVBoxLayout;
  QPushButton* add = new QPushButton(QStringLiteral("Add"), this);
  QPushButton* remove = new QPushButton(QStringLiteral("Remove"), this);
  QPushButton* addAll = new QPushButton(QStringLiteral("Add all"), this);
  QPushButton* removeAll = new QPushButton(QStringLiteral("Remove all"), this);
  for (QPushButton* b : {add, remove, addAll, removeAll}) buttons->addWidget(b);
  lists->addWidget(available_);
  lists->addLayout(buttons);
  lists->addWidget(shown_);
  layout->addLayout(lists);
  auto* form = new QFormLayout;
  low_ = new QLineEdit(this);
  high_ = new QLineEdit(this);
  form->addRow(QStringLiteral("Low"), low_);
  form->addRow(QStringLiteral("High"), high_);
  layout->addLayout(form);
  QPushButton* recompute = new QPushButton(QStringLiteral("From the data"), this);
  layout->addWidget(recompute);
  markers_ = new QCheckBox(QStringLiteral("Markers"), this);
  grid_ = new QCheckBox(QStringLiteral("Grid"), this);
  markers_->setChecked(plot->frameFlags & 16);
  grid_->setChecked(plot->frameFlags & 1);
  layout->addWidget(markers_);
  layout->addWidget(grid_);
  refusal_ = new QLabel(this);
  layout->addWidget(refusal_);
  QPushButton* ok = new QPushButton(QStringLiteral("OK"), this);
  layout->addWidget(ok);
  connect(groups_, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int i) {
    // Fill sets the combo box index itself, and filling_ keeps that signal from coming back in
    // here. An index of -1 means that nothing is selected.
    if (filling_ || i < 0) return;
    // The typed bounds belong to the group being left, so they are stored before current_ moves
    // on. Text that is not a number is not stored, and the group keeps its earlier bounds.
    ReadBounds();
    current_ = i;
    Fill();
  });
  connect(add, &QPushButton::clicked, this, [this] { AddSelected(); });
  connect(remove, &QPushButton::clicked, this, [this] { RemoveSelected(); });
  connect(addAll, &QPushButton::clicked, this, [this] { AddAll(); });
  connect(removeAll, &QPushButton::clicked, this, [this] { RemoveAll(); });
  connect(available_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { AddSelected(); });
  connect(shown_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { RemoveSelected(); });
  // textEdited is emitted for the user's typing but not for setText, so lastBound_ is the box last
  // typed in, whatever Fill or Recompute write later.
  connect(low_, &QLineEdit::textEdited, this, [this] { lastBound_ = low_; });
  connect(high_, &QLineEdit::textEdited, this, [this] { lastBound_ = high_; });
  connect(recompute, &QPushButton::clicked, this, [this] { Recompute(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    // OK closes the dialog only once both bounds read as numbers; until then the refusal text says
    // why it stays open.
    if (ReadBounds()) accept();
  });
  Fill();
}

QString XYPlotDialog::Refusal() const { return refusal_->text(); }

// Shows the current group of the copy in all the controls. It overwrites both bound boxes, so
// whoever wants to keep typed numbers calls ReadBounds first.
void XYPlotDialog::Fill() {
  filling_ = true;
  const ResultsDocument& doc = plot_->Model()->Document();
  const plots::QuantityGroup& g = groups_copy_[static_cast<std::size_t>(current_)];
  groups_->setCurrentIndex(current_);
  available_->clear();
  shown_->clear();
  for (int q : *g.row) {
    auto* item = new QListWidgetItem(QString::fromStdString(Stripped(doc.GetQuantitySymbol(q))));
    // The item carries its quantity number, since the selection has to be turned back into a mask
    // bit and the visible symbol cannot serve for that.
    item->setData(Qt::UserRole, q);
    ((g.shownMask & (1u << q)) ? shown_ : available_)->addItem(item);
  }
  // Bounds in order are shown as they are, for example 0 and 5. A pair with the minimum above the
  // maximum goes through PlotVerticalRange first.
  const auto r = g.min <= g.max ? std::pair{g.min, g.max} : plots::PlotVerticalRange(g.min, g.max);
  low_->setText(QString::number(static_cast<double>(r.first)));
  high_->setText(QString::number(static_cast<double>(r.second)));
  filling_ = false;
}

// Stores both bounds in the current group or neither of them, and reports which.
bool XYPlotDialog::ReadBounds() {
  bool okLow = false, okHigh = false;
  // toFloat follows the C locale whatever the system setting, so 1.5 is read and 1,5 is refused.
  const float lo = low_->text().toFloat(&okLow), hi = high_->text().toFloat(&okHigh);
  if (!okLow || !okHigh) {
    refusal_->setText(QStringLiteral("Type the bounds as numbers."));
    (okLow ? high_ : low_)->setFocus();
    return false;
  }
  refusal_->clear();
  plots::QuantityGroup& g = groups_copy_[static_cast<std::size_t>(current_)];
  g.min = lo, g.max = hi;
  return true;
}

void XYPlotDialog::AddSelected() {
  if (QListWidgetItem* item = available_->currentItem()) {
    // Comes before Fill, which would otherwise put the stored bounds over what the user has just
    // typed.
    ReadBounds();
    // Quantity 3 is bit 8: a mask of 5 becomes 13. Setting a bit that is already set changes
    // nothing.
    groups_copy_[static_cast<std::size_t>(current_)].shownMask |= 1u << item->data(Qt::UserRole).toInt();
    Fill();
  }
}

void XYPlotDialog::RemoveSelected() {
  if (QListWidgetItem* item = shown_->currentItem()) {
    ReadBounds();
    // The reverse of adding: for quantity 3 a mask of 13 goes back to 5, and the other bits stay.
    groups_copy_[static_cast<std::size_t>(current_)].shownMask &= ~(1u << item->data(Qt::UserRole).toInt());
    Fill();
  }
}

void XYPlotDialog::AddAll() {
  // The result is not needed here: if the text was no number, Fill puts the stored bounds back
  // into the boxes.
  ReadBounds();
  plots::QuantityGroup& g = groups_copy_[static_cast<std::size_t>(current_)];
  for (int q : *g.row) g.shownMask |= 1u << q;
  Fill();
}

void XYPlotDialog::RemoveAll() {
  ReadBounds();
  groups_copy_[static_cast<std::size_t>(current_)].shownMask = 0;
  Fill();
}

// Replaces one bound only, the one typed in last; unless that was the high box, the low one is
// taken. Only the text changes here, and the group receives it with the next ReadBounds.
void XYPlotDialog::Recompute() {
  const auto r = plots::PlotVerticalRange(plot_->Model()->GroupRange(groups_copy_[static_cast<std::size_t>(current_)]).first,
                                          plot_->Model()->GroupRange(groups_copy_[static_cast<std::size_t>(current_)]).second);
  if (lastBound_ == high_)
    high_->setText(QString::number(static_cast<double>(r.second)));
  else
    low_->setText(QString::number(static_cast<double>(r.first)));
}

bool XYPlotDialog::Apply() {
  if (!ReadBounds()) return false;
  plots::XYPlotModel& model = *plot_->Model();
  // The model must have the groups before UpdateAxes runs, which reads the vertical range and
  // titles from it.
  model.SetGroups(groups_copy_, current_);
  // 0x11 covers the marker bit 16 and the grid bit 1; the other flags pass through. With 0x13,
  // markers checked and grid unchecked: 0x13 & ~0x11 = 0x02, then | 0x10 gives 0x12.
  plot_->frameFlags = (plot_->frameFlags & ~0x11) | (markers_->isChecked() ? 16 : 0) | (grid_->isChecked() ? 1 : 0);
  // The typed bounds stand until the contour or the results change (a rebuild takes the
  // data's range again).
  plot_->UpdateAxes();
  plot_->Invalidate();
  return true;
}

// ---------------------------------------------------------------------------------------------
// The legend

namespace {

// The legend's rows keep their text with its markup and the pen of a drawn curve.
constexpr int kMarkupRole = Qt::UserRole + 1, kPenRole = Qt::UserRole + 2;

// A text in the brace markup as rich text: subscripts, superscripts and Greek letters.
QString MarkupToRichText(const std::string& text) {
  // The stack codes holds the letters of the braces still open, so that each closing brace ends
  // the right one. T{-max} gives T with the subscript max, and U{-{gm}} gives U with a Greek
  // letter as subscript.
  std::string out;
  std::vector<char> codes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled brace is a literal one. This test has to come first, or the second brace would be
    // taken for a code letter.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '{' && i + 1 < text.size()) {
      codes.push_back(text[++i]);
      if (codes.back() == '-') out += "<sub>";
      if (codes.back() == '+') out += "<sup>";
    } else if (c == '}') {
      // A closing brace with nothing open is dropped.
      if (codes.empty()) continue;
      if (codes.back() == '-') out += "</sub>";
      if (codes.back() == '+') out += "</sup>";
      codes.pop_back();
    } else if (c == '<') {
      // Angle brackets are escaped because the result is parsed as rich text, where they would
      // start a tag.
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '&') {
      continue;  // a mnemonic mark
    } else if (std::find(codes.begin(), codes.end(), 'g') != codes.end() && static_cast<unsigned char>(c) < 0x80) {
      // The Greek code holds at any depth, also inside a subscript within it. Only ASCII
      // characters are translated; the bytes of a longer UTF-8 character go through unchanged.
      out += gfx::SymbolToUnicode(std::string(1, c));
    } else {
      out += c;
    }
  }
  // Codes left open at the end of the text are closed from the innermost outwards, so that the
  // tags nest properly.
  while (!codes.empty()) {
    if (codes.back() == '-') out += "</sub>";
    if (codes.back() == '+') out += "</sup>";
    codes.pop_back();
  }
  // The enclosing element makes Qt treat the text as rich text even when it contains no other tag.
  return QStringLiteral("<qt>") + QString::fromStdString(out) + QStringLiteral("</qt>");
}

// The font of a widget for the drawing contexts.
gfx::Font FontOfWidget(const QWidget& widget) {
  gfx::Font font;
  font.face = widget.font().family().toStdString();
  // Negative as in the Windows font convention, where it means the height of the characters and
  // not of the line cell. QFontInfo supplies the real pixel size; a font set in points reports -1
  // for its own.
  font.height = -QFontInfo(widget.font()).pixelSize();
  return font;
}

// A legend row: a radio button (group rows) or a check box (quantity rows) where the view has
// its check indicator, the text in its markup, and for a drawn curve a sample of its pen to the
// right edge, with its marker while the plot draws markers.
class XYLegendDelegate : public QStyledItemDelegate {
public:
  XYLegendDelegate(QTreeWidget* tree, XYPlotView* plot) : QStyledItemDelegate(tree), tree_(tree), plot_(plot) {}

  // Works in layers: the style paints the bare row with its background, then the indicator, then
  // the formatted text, and last the pen sample.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // Measured before the check indicator feature is removed below, since the style reserves the
    // indicator's place only while that feature is set.
    const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, widget);
    const bool checked = opt.checkState == Qt::Checked;
    // Group rows carry 1000 plus their leading quantity, quantity rows the bare number; Refresh
    // writes these values.
    const bool group = index.data(Qt::UserRole).toInt() >= 1000;
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    QStyleOptionButton box;
    box.rect = check;
    box.state = QStyle::State_Enabled | (checked ? QStyle::State_On : QStyle::State_Off);
    style->drawPrimitive(group ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    painter->save();
    kv::gui::QtPainterDC dc(painter, kv::gui::CapsOf(*tree_->viewport()), false);
    const gfx::Font oldFont = dc.SelectFont(FontOfWidget(*tree_));
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const gfx::COLORREF oldText =
        dc.SetTextColor(gfx::GetSysColor(selected ? gfx::COLOR_HIGHLIGHTTEXT : gfx::COLOR_WINDOWTEXT));
    const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
    const int left = check.right() + 5, middle = option.rect.center().y();
    const gfx::Size size = kv::ui::CBitmapControl::DrawFormatted(dc, index.data(kMarkupRole).toString().toStdString(),
                                                                 {left, middle}, gfx::DT_VCENTER);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldText);
    dc.SelectFont(oldFont);
    // Refresh gives a pen only to rows whose curve is drawn, so the others come out as -1 and get
    // no sample.
    const int pen = index.data(kPenRole).isValid() ? index.data(kPenRole).toInt() : -1;
    if (pen >= 0 && plot_ != nullptr) {
      // Chosen here from the plot's mode, as the set that OnDraw makes current lasts only for the
      // plot's own drawing.
      const kv::ui::PenBrushSet& pens =
          plot_->IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour();
      const gfx::Pen& curve = pens.curvePens[static_cast<std::size_t>(pen) % pens.curvePens.size()];
      const QColor colour = ColourOf(curve.colour);
      const int x0 = left + size.cx + 5, x1 = tree_->viewport()->width() - 5;
      // The sample takes the room left beside the text: text at 40 with width 60 in a viewport of
      // 200 gives a line from 105 to 195. In a narrow pane there may be no room, and then it is
      // left out.
      if (x1 > x0) {
        painter->setPen(QPen(colour, 2));
        painter->drawLine(x0, middle, x1, middle);
        if (plot_->frameFlags & 16) {
          const int cx = (x0 + x1) / 2;
          painter->setBrush(colour);
          painter->setPen(QPen(ColourOf(pens.markerPen.colour), 1));
          painter->drawRect(cx - 3, middle - 3, 6, 6);
        }
      }
    }
    painter->restore();
  }

private:
  QTreeWidget* tree_;
  XYPlotView* plot_;
};

}  // namespace

XYLegend::XYLegend(XYPlotView* plot, QWidget* parent) : QTreeWidget(parent), plot_(plot) {
  setObjectName(QStringLiteral("xy-legend"));
  setHeaderHidden(true);
  setRootIsDecorated(true);
  setItemDelegate(new XYLegendDelegate(this, plot));
  connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) { OnItemChanged(item); });
  Refresh();
}

// Turns the row's markup into rich text for the tip, and gives an empty string where there is no
// row.
QString XYLegend::ToolTipAt(QPoint viewportPoint) const {
  const QTreeWidgetItem* row = itemAt(viewportPoint);
  if (row == nullptr) return {};
  return MarkupToRichText(row->data(0, kMarkupRole).toString().toStdString());
}

bool XYLegend::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString text = ToolTipAt(help->pos());
    if (text.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(help->globalPos(), text, viewport());
    // Reporting the event as handled keeps the tree from showing a tip of its own.
    return true;
  }
  return QTreeWidget::viewportEvent(event);
}

// Builds the tree anew from the model: one row per group with its quantities below. Item pointers
// from before the call are invalid afterwards, and without a model the tree ends up empty.
void XYLegend::Refresh() {
  plots::XYPlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  // Filling the items emits itemChanged again and again; the flag keeps OnItemChanged from taking
  // that for choices made by the user.
  filling_ = true;
  clear();
  if (model != nullptr) {
    const ResultsDocument& doc = model->Document();
    for (std::size_t g = 0; g < model->Groups().size(); ++g) {
      const plots::QuantityGroup& group = model->Groups()[g];
      const bool current = static_cast<int>(g) == model->CurrentGroupIndex();
      auto* family = new QTreeWidgetItem(this);
      family->setText(0, QString::fromStdString(Stripped(doc.GetQuantityName(group.Leading()))));
      // The plain text serves the tree, for instance when it sizes the row, while the markup is
      // what the delegate paints and the tip shows.
      family->setData(0, kMarkupRole, QString::fromStdString(doc.GetQuantityName(group.Leading())));
      // A group led by quantity 4 gets 1004. Quantity numbers are also bit positions in shownMask,
      // so they stay far below 1000 and the two kinds of row cannot be confused.
      family->setData(0, Qt::UserRole, 1000 + group.Leading());
      family->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      family->setCheckState(0, current ? Qt::Checked : Qt::Unchecked);
      for (std::size_t i = 0; i < group.row->size(); ++i) {
        const int q = (*group.row)[i];
        auto* row = new QTreeWidgetItem(family);
        row->setText(0, QString::fromStdString(Stripped(doc.GetQuantitySymbol(q))));
        row->setData(0, kMarkupRole, QString::fromStdString(doc.GetQuantitySymbol(q)));
        row->setData(0, Qt::UserRole, q);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Only one group is plotted at a time, so the quantities of the other groups appear
        // unchecked whatever their own masks hold.
        const bool shown = current && (group.shownMask & (1u << q));
        row->setCheckState(0, shown ? Qt::Checked : Qt::Unchecked);
        // Drawn curves show a sample of their pen (the row's position in the group).
        if (shown) row->setData(0, kPenRole, static_cast<int>(i));
      }
      family->setExpanded(current);
    }
  }
  filling_ = false;
}

// Draws the current group's legend for output other than the tree, such as a printed page. It
// takes pens from the current pen and brush set, which the caller must have chosen, and gives the
// context back with its font, pen and text settings restored.
void XYLegend::DrawInto(gfx::DC& dc, const gfx::Rect& area, double scale) const {
  const plots::XYPlotModel* model = plot_ != nullptr ? plot_->Model() : nullptr;
  if (model == nullptr || model->Groups().empty() || model->CurrentGroup().Leading() < 0) return;
  const plots::QuantityGroup& group = model->CurrentGroup();
  const ResultsDocument& doc = model->Document();
  // f is 8 points and h 6 points in device units. At 96 dpi and scale 1 they are 10 and 8, as the
  // fraction is cut off; at 600 dpi f is 66. The size picks the typeface below: 10 is under 17, 66
  // is not.
  const int f = static_cast<int>(static_cast<float>(dc.GetDeviceCaps(gfx::LOGPIXELSY) / 72.0) * scale * 8);
  const int h = static_cast<int>(static_cast<float>(dc.GetDeviceCaps(gfx::LOGPIXELSX) / 72.0) * scale * 6);
  const gfx::Font oldFont = dc.SelectFont(gfx::Font{-f, 0, 0, 400, false, false, false, 0, f < 17 ? "MS Sans Serif" : "Arial"});
  const int oldMode = dc.SetBkMode(gfx::TRANSPARENT);
  const unsigned oldAlign = dc.SetTextAlign(gfx::TA_TOP | gfx::TA_LEFT);
  const gfx::Pen oldPen = dc.GetPen();
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  kv::ui::CBitmapControl renderer;
  renderer.DrawDirect(doc.GetQuantityName(group.Leading()), dc, area.left + h, area.top + f);
  // The name stands at f and the rows start at 4f, each 2f high: with f = 10 and the top at 0,
  // rows begin at 40, 60 and 80. Each curve sample runs f below the top of its row.
  int y = area.top + 4 * f;
  for (const auto& [q, pen] : model->ShownQuantities()) {
    renderer.DrawDirect(doc.GetQuantitySymbol(q), dc, area.left + h, y);
    dc.SelectPen(pens.curvePens[static_cast<std::size_t>(pen % 15)]);
    const int x0 = area.left + 5 * h, x1 = area.right - h, line = y + f;
    dc.MoveTo({x0, line});
    dc.LineTo({x1, line});
    if (plot_->frameFlags & 16) plot_->DrawMarker(dc, {(x0 + x1) / 2, line}, pen);
    y += 2 * f;
  }
  dc.SelectPen(oldPen);
  dc.SetTextAlign(oldAlign);
  dc.SetBkMode(oldMode);
  dc.SelectFont(oldFont);
}

void XYLegend::CopyPicture() const { CopyLegendPicture<XYPlotFrame>(*this); }

void XYLegend::RunCommand(kv::doc::CommandId id) {
  namespace C = XYPlotCommands;
  if (id == 0 || plot_ == nullptr) return;
  // Handled here because it copies the legend's picture; passed on, the command would reach the
  // plot.
  if (id == C::kCopy) return CopyPicture();
  // Black and white, closing and the add-in commands are the plot's.
  plot_->OnCmdMsg(id, kv::doc::kCommandCode, nullptr, nullptr);
}

void XYLegend::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) return CopyPicture();
  QTreeWidget::keyPressEvent(event);
}

void XYLegend::mousePressEvent(QMouseEvent* event) {
  namespace C = XYPlotCommands;
  if (event->button() != Qt::RightButton || plot_ == nullptr) return QTreeWidget::mousePressEvent(event);
  kv::gui::PopupMenu menu(C::kLegendMenu, plot_, "LegendXY");
  if (!menu.Loaded()) return;
  QMenu* prepared = menu.Prepared();
  if (prepared == nullptr) return;
  // These items are set up by hand before the menu opens, as copying is done by the legend and not
  // by the plot that the menu is attached to.
  for (QAction* a : prepared->actions()) {
    const kv::doc::CommandId id = kv::gui::CommandOf(a);
    if (id == C::kMonochrome) {
      a->setEnabled(true);
      a->setCheckable(true);
      a->setChecked(plot_->IsMonochrome());
    } else if (id == C::kCopy || id == C::kLegendClose) {
      a->setEnabled(true);
    }
  }
  RunCommand(menu.Track(event->globalPos(), true));
}

void XYLegend::OnItemChanged(QTreeWidgetItem* item) {
  if (filling_ || plot_ == nullptr || plot_->Model() == nullptr) return;
  // Read now, while the item still exists; the queued call gets only the number. The legend is the
  // context object of that call, so it is dropped if the legend is deleted first.
  const int data = item->data(0, Qt::UserRole).toInt();
  // The plot refreshes the legend, which deletes this item: run after the signal.
  QMetaObject::invokeMethod(this, [plot = plot_, data] {
    // A group row such as 1004 selects the group led by quantity 4 with the low 16 mask bits set.
    // A quantity row flips its own bit by exclusive or: quantity 3 turns a mask of 5 into 13, and
    // a second click turns it back.
    if (data >= 1000)
      plot->SetCurves(data - 1000, 0xFFFF);
    else
      plot->SetCurves(-1, plot->Model()->CurrentGroup().shownMask ^ (1u << data));
  }, Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------
// The frame

XYPlotFrame::XYPlotFrame() { SetTitlePrefix("XY Plot"); }

bool XYPlotFrame::Create(const kv::doc::CreateContext& context) {
  // The base frame has to exist before a tool bar can be added to it. A failure here ends the
  // creation, and NewXYPlotWindow then deletes the frame.
  if (!CFloatFrame::Create(context)) return false;
  namespace C = XYPlotCommands;
  toolBar_ = new PlotToolBar(*this, dynamic_cast<ResultsDocument*>(context.document),
                             {{"Zoom", 32835, true},
                              {"Zoom back", 32836, false},
                              {"Whole contour", C::kRebuild, false},
                              {"Settings", C::kSettings, false},
                              {"Legend", C::kLegend, true},
                              {"Black and white", C::kMonochrome, true},
                              {"Table", FieldCommands::kFieldTable, false},
                              {"Copy", C::kCopy, false},
                              {"Print", 57607, false}});
  addToolBar(Qt::TopToolBarArea, toolBar_);
  return true;
}

void XYPlotFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  if (toolBar_ != nullptr) toolBar_->UpdateButtons();
}

XYPlotView* XYPlotFrame::View() const { return dynamic_cast<XYPlotView*>(GetActiveView()); }

void XYPlotFrame::ShowLegend() {
  // At most one legend per frame; a second call changes nothing.
  if (legend_ != nullptr) return;
  dock_ = new QDockWidget(QStringLiteral("Legend"), this);
  dock_->setObjectName(QStringLiteral("xy-legend-pane"));
  // The legend is a child of the dock pane, so deleting the pane deletes it as well.
  legend_ = new XYLegend(View(), dock_);
  dock_->setWidget(legend_);
  dock_->setMinimumWidth(150);
  addDockWidget(Qt::RightDockWidgetArea, dock_);
  // A closed pane is deleted later: its legend going must not clear one shown since.
  QObject::connect(legend_, &QObject::destroyed, this, [this, made = legend_] {
    if (legend_ == made) legend_ = nullptr;
  });
}

// The pane is deleted later because the call can come from the legend's own context menu, whose
// mouse handler is still running. Both pointers are cleared at once, so Legend() reports none and
// ShowLegend can make a new one before the old is gone.
void XYPlotFrame::CloseLegend() {
  if (dock_ == nullptr) return;
  dock_->hide();
  dock_->deleteLater();
  legend_ = nullptr;
  dock_ = nullptr;
}

void RegisterXYPlotClasses() {
  // The static initialiser runs once however often the function is called, so every new window may
  // call it.
  static const bool once = [] {
    kv::doc::RuntimeClass::Register<XYPlotView>(kViewClass);
    return true;
  }();
  (void)once;
}

namespace {
// Declared ahead because OpenXYPlot uses it before its definition below.
XYPlotFrame* NewXYPlotWindow(FieldView& source);
}  // namespace

XYPlotFrame* OpenXYPlot(FieldView& source) {
  ResultsDocument* doc = source.Results();
  if (doc == nullptr) return nullptr;
  const values::Contour& contour = source.ContourOf();
  // A plot needs a contour of exactly one branch with a real length. Writing the test as not
  // greater than zero also turns away a length that is not a number.
  if (contour.BranchCount() != 1 || !(contour.Branches()[0].length > 0)) return nullptr;
  // An open plot is reused if its source sits in the same field frame, even when that source is a
  // different view; it is brought to the front and not rebuilt here.
  FieldFrame* field = source.Frame();
  for (kv::doc::View* v : doc->Views())
    if (auto* plot = dynamic_cast<XYPlotView*>(v))
      if (plot->Source() != nullptr && plot->Source()->Frame() == field)
        if (auto* frame = dynamic_cast<XYPlotFrame*>(plot->GetParentFrame())) {
          frame->ActivateFrame();
          return frame;
        }
  return NewXYPlotWindow(source);
}

// Opens a second plot on the same source and gives it this one's choice of curves and its mode.
XYPlotFrame* XYPlotFrame::OpenNewWindow() {
  XYPlotView* from = View();
  if (from == nullptr || from->Source() == nullptr || from->Model() == nullptr) return nullptr;
  XYPlotFrame* frame = NewXYPlotWindow(*from->Source());
  XYPlotView* view = frame != nullptr ? frame->View() : nullptr;
  if (view == nullptr || view->Model() == nullptr) return frame;
  view->Model()->CopyChoice(*from->Model());
  // The mode can only be toggled, so the two are compared first. UpdateAxes follows because the
  // copied choice may need other titles and another vertical range.
  if (view->IsMonochrome() != from->IsMonochrome()) view->ToggleMonochrome();
  view->UpdateAxes();
  return frame;
}

const kv::doc::CommandMap& XYPlotFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<XYPlotFrame>(CFloatFrame::GetCommandMap()).On(XYPlotCommands::kNewWindow, &XYPlotFrame::OnNewWindow);
  return map;
}

namespace {

// A plot frame of its own on a field view's contour, with its legend, shown and active.
XYPlotFrame* NewXYPlotWindow(FieldView& source) {
  ResultsDocument* doc = source.Results();
  // Must come before the lookup by name below, which finds only registered classes.
  RegisterXYPlotClasses();
  auto* frame = new XYPlotFrame;
  kv::doc::CreateContext context;
  context.document = doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context) || frame->View() == nullptr) {
    delete frame;
    return nullptr;
  }
  XYPlotView* view = frame->View();
  view->OnInitialUpdate();
  // The legend starts empty, as the view has no model yet; SetSource makes one, and its rebuild
  // refreshes the legend through UpdateAxes.
  frame->ShowLegend();
  view->SetSource(&source);
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace

}  // namespace kv::post::gui
