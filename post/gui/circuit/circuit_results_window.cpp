/*
 * Builds the circuit results window: an element tree at the left and beside it a grid with the
 * schematic, a current plot, a voltage plot and a time table. The selection flags in the
 * document's CircuitResults are the shared state: a click in the schematic or a move in the tree
 * writes them, and the plots, the schematic and the tree's colours are then refreshed from them. A
 * change of time renews the tree's values and the schematic. Commands that a pane does not handle
 * climb to the frame, which shows, hides and arranges the views. OpenCircuitResults brings up an
 * existing window before it makes a new one.
 */
#include "post/gui/circuit/circuit_results_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTreeWidgetItemIterator>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_drawing.h"
#include "circuit/view/circuit_picking.h"
#include "common/resource_texts.h"
#include "platform/base/res/format.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/application.h"
#include "platform/doc/host.h"
#include "platform/gui/clipboard.h"
#include "platform/gfx/colours.h"
#include "platform/gui/frames.h"
#include "platform/doc/runtime_class.h"
#include "platform/base/settings/settings_store.h"
#include "post/generaldoc/circuit_results.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/plots/plot_print.h"
#include "post/gui/values/values_wnd.h"
#include "post/tables/time_table.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/plot/pen_brush_set.h"

namespace kv::post::gui {

namespace {

constexpr const char* kViewClass = "CircuitSchematicView";
constexpr const char* kLayoutSection = "ShowCircuitWindow";

// The text is taken by value because StripLabelMarkup changes it in place.
QString Stripped(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The schematic

CircuitSchematicView::CircuitSchematicView() = default;
CircuitSchematicView::~CircuitSchematicView() = default;

// Drops the old drawing before the checks, so a failed attach does not leave the former circuit on
// show. False makes the frame's Create fail too.
bool CircuitSchematicView::Attach(ResultsDocument& doc) {
  doc_ = &doc;
  DropCircuit();
  CProblemDoc* problem = doc.Problem();
  if (problem == nullptr || !problem->GetProps().HasCircuit() || doc.Circuit() == nullptr) return false;
  return LoadCircuit(problem->GetProps().GetCircuitPath());
}

void CircuitSchematicView::OnDraw(gfx::DC& dc) {
  if (doc_ == nullptr || doc_->Circuit() == nullptr) return;
  const CircuitResults& results = *doc_->Circuit();
  // The flags in the document decide what is drawn as selected, so they are copied into the view
  // before each drawing. An element of the drawing with no result behind it counts as unselected.
  MirrorSelection([&](std::size_t i) { return i < results.Count() && results.Result(i).selected != 0; });
  ResultsSchematicView::OnDraw(dc);
}

void CircuitSchematicView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)object;
  // The first pass of a document update is skipped. After that, a hint without a sender or with
  // the time code also renews the frame's time display and tree; other hints just repaint.
  if (ResultsHints::Flags(hint) == ResultsHints::kFirstPass) return;
  if (sender == nullptr || ResultsHints::Code(hint) == ResultsHints::kTime)
    if (auto* frame = dynamic_cast<CircuitResultsFrame*>(GetParentFrame())) frame->TimeChanged();
  Invalidate();
}

// Joins the first line of each string set that has one. Types 1 to 3 begin with set 0 and higher
// types with set 1, so a type 2 element can show three lines and a type 5 element two. Type 0, a
// bad index or a missing circuit gives an empty tip.
QString CircuitSchematicView::ElementTip(int element) const {
  const CircuitResults* circuit = doc_ != nullptr ? doc_->Circuit() : nullptr;
  if (element < 0 || circuit == nullptr || static_cast<std::size_t>(element) >= circuit->Count()) return {};
  const std::size_t i = static_cast<std::size_t>(element);
  QString text;
  if (circuit->Element(i).type == 0) return text;
  for (int kind = circuit->Element(i).type <= 3 ? 0 : 1; kind <= 2; ++kind) {
    const std::vector<TreeString> lines = circuit->StringSet(i, kind);
    if (lines.empty()) continue;
    if (!text.isEmpty()) text += QLatin1Char('\n');
    text += Stripped(lines.front().text);
  }
  return text;
}

void CircuitSchematicView::OnContextMenu(QPoint global) {
  kv::gui::PopupMenu menu(182, this, "Circuit");
  if (menu.Loaded()) menu.Track(global);
}

CircuitResultsFrame* CircuitSchematicView::Frame() const { return dynamic_cast<CircuitResultsFrame*>(GetParentFrame()); }

void CircuitSchematicView::OnFrameCommand(kv::doc::CommandId id) {
  // The frame's own table: the frame offers its commands to this view first.
  if (CircuitResultsFrame* frame = Frame()) frame->OwnCommand(id, kv::doc::kCommandCode, nullptr);
}

void CircuitSchematicView::OnUpdateFrameCommand(kv::doc::CmdUI* ui) {
  CircuitResultsFrame* frame = Frame();
  // An item for which the frame has no update handler stays enabled; without a frame it is greyed.
  if (frame == nullptr || !frame->OwnCommand(ui->Id(), kv::doc::kUpdateCode, ui)) ui->Enable(frame != nullptr);
}

void CircuitSchematicView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& CircuitSchematicView::GetCommandMap() const {
  namespace C = CircuitCommands;
  // Built on the first call and then shared by the views of this class. The two ranges lead to the
  // frame, so the tree pane and the view commands also work while the schematic has the focus.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CircuitSchematicView>(ResultsSchematicView::GetCommandMap())
          .OnRange(C::kTreePane, C::kTreePaneClose, &CircuitSchematicView::OnFrameCommand)
          .OnUpdateRange(C::kTreePane, C::kTreePaneClose, &CircuitSchematicView::OnUpdateFrameCommand)
          .OnRange(C::kRelayout, C::kViewLast, &CircuitSchematicView::OnFrameCommand)
          .OnUpdateRange(C::kRelayout, C::kViewLast, &CircuitSchematicView::OnUpdateFrameCommand)
          .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &CircuitSchematicView::OnAddinCommand);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The time plot

CircuitTimePlotView::CircuitTimePlotView(ResultsDocument& doc, int quantity) : doc_(&doc), quantity_(quantity) {
  setObjectName(QStringLiteral("circuit-time-plot"));
}

// Picks the curves to draw and sets the axes to their common range. Without a circuit or a time
// table it returns with no keys, and the axes keep their former range and titles.
void CircuitTimePlotView::Rebuild() {
  keys_.clear();
  CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr || doc_->CircuitTimeTable() == nullptr) return;
  const auto& curves = circuit->RebuildTimeCurves();
  // The limits start inside out, so the first point sets all four.
  float x0 = FLT_MAX, x1 = -FLT_MAX, y0 = FLT_MAX, y1 = -FLT_MAX;
  for (const auto& [key, curve] : curves) {
    // Currents and voltages (quantities 1 and 2); the own values are constant lines.
    if (key.second != 1 && key.second != 2) continue;
    // Quantity 0 takes currents and voltages together; 1 or 2 takes just that one.
    if (quantity_ != 0 && key.second != quantity_) continue;
    keys_.push_back(key);
    for (const auto& [t, v] : curve.points) x0 = std::min(x0, t), x1 = std::max(x1, t), y0 = std::min(y0, v), y1 = std::max(y1, v);
  }
  if (keys_.empty()) x0 = 0, x1 = 1, y0 = 0, y1 = 1;
  // A single moment gets a time axis one unit long, as an axis of zero length cannot be scaled.
  if (x1 <= x0) x1 = x0 + 1;
  if (y1 <= y0) {
    // A flat curve gets room above and below: a constant 4 gives 2 to 6, and a constant 0 gives
    // -0.5 to 0.5.
    const float d = std::fabs(y1) > 0 ? std::fabs(y1) * 0.5f : 0.5f;
    y0 -= d, y1 += d;
  }
  // Name and symbol, then "(" and the unit: time from its three strings, currents and voltages
  // from the lines of theirs.
  const auto axis = [](const std::string& name, const std::string& symbol, const std::string& unit) {
    // Name "Time", symbol "t" and unit "s" give the pair "Time t (" and "s)". Without a unit the
    // second part is empty and no bracket is opened.
    std::string title = name;
    if (!title.empty() && !symbol.empty()) title += ' ';
    title += symbol;
    if (unit.empty()) return std::pair<std::string, std::string>{title, ""};
    return std::pair<std::string, std::string>{title + (title.empty() ? "(" : " ("), unit + ")"};
  };
  using kv::common::GetLine;
  using kv::common::LoadResString;
  const auto x = axis(LoadResString(35678), LoadResString(35677), LoadResString(35679));
  const std::string lines = LoadResString(quantity_ == 2 ? 35804 : 35803);
  std::string symbol = GetLine(lines, 0);
  // The first two lines of the resource form the symbol, joined by a blank if both are there; the
  // third line is the unit.
  if (const std::string second = GetLine(lines, 1); !second.empty()) symbol += (symbol.empty() ? "" : " ") + second;
  const auto y = quantity_ == 0 ? std::pair<std::string, std::string>{"I, U", ""} : axis("", symbol, GetLine(lines, 2));
  SetAxisTitles(x.first.c_str(), x.second.c_str(), y.first.c_str(), y.second.c_str());
  SetDataRange(kv::ui::DataRange{x0, y0, x1, y1}, true);
}

// Relayout moves the plot from splitter to splitter, so the frame is found by climbing the
// parents. The result is null when there is no such frame above the plot.
CircuitResultsFrame* CircuitTimePlotView::Frame() const {
  for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget())
    if (auto* f = dynamic_cast<CircuitResultsFrame*>(w)) return f;
  return nullptr;
}

void CircuitTimePlotView::OnPrint(gfx::DC& dc, kv::gui::PrintInfo& info) {
  // The lambda names the base class's OnPrint, since a plain call would enter this override again.
  PrintPlotWithLegend(
      dc, info, IsMonochrome(), [this](gfx::DC& d, kv::gui::PrintInfo& page) { CAxesViewAlone::OnPrint(d, page); }, {}, 0, 0);
}

void CircuitTimePlotView::OnMonochrome() {
  SetMonochrome(!IsMonochrome());
  Invalidate();
  RenderNow();
}

void CircuitTimePlotView::OnFrameCommand(kv::doc::CommandId id) {
  CircuitResultsFrame* frame = Frame();
  if (frame == nullptr) return;
  // 35610 toggles this plot's own pane: the current plot's or the voltage plot's.
  const kv::doc::CommandId target = id == 35610 ? (quantity_ == 1 ? 32917 : 32918) : id;
  // Goes through the frame's whole command route and not just its own table, unlike the
  // schematic's version.
  frame->OnCmdMsg(target, kv::doc::kCommandCode, nullptr, nullptr);
}

void CircuitTimePlotView::OnUpdateFrameCommand(kv::doc::CmdUI* ui) {
  CircuitResultsFrame* frame = Frame();
  if (frame == nullptr) return ui->Enable(false);
  if (ui->Id() == 35610) return ui->Enable(true);
  if (!frame->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void CircuitTimePlotView::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& CircuitTimePlotView::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CircuitTimePlotView>(CAxesViewAlone::GetCommandMap())
                                             .On(35535, &CircuitTimePlotView::OnMonochrome)
                                             .OnUpdate(35535, &CircuitTimePlotView::OnUpdateMonochrome)
                                             .On(32837, &CircuitTimePlotView::OnFit)
                                             .OnRange(CircuitCommands::kTreePane, CircuitCommands::kTreePane,
                                                      &CircuitTimePlotView::OnFrameCommand)
                                             .OnUpdate(CircuitCommands::kTreePane, &CircuitTimePlotView::OnUpdateFrameCommand)
                                             .OnRange(35610, 35610, &CircuitTimePlotView::OnFrameCommand)
                                             .OnUpdate(35610, &CircuitTimePlotView::OnUpdateFrameCommand)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &CircuitTimePlotView::OnAddinCommand);
  return map;
}

// The right button opens the menu; other buttons keep what the base class does with them.
void CircuitTimePlotView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return CAxesViewAlone::mousePressEvent(event);
  // The items are enabled by the view's update handlers.
  kv::gui::PopupMenu menu(1155, this, "ShowCircuitPlot");
  if (menu.Loaded()) menu.Track(event->globalPos());
}

// Converts plot coordinates to widget pixels. The origin is the lower left corner inside the
// margins, and logical y counts upwards while pixels count downwards. With area origin 0, height
// 300 and a y margin of 40 the origin lies at 260, so a logical y of 100 becomes pixel 160.
QPoint CircuitTimePlotView::PixelOf(double x, double y) const {
  const gfx::Point l = Transform().PlotToLogical({static_cast<float>(x), static_cast<float>(y)});
  const kv::ui::PlotAxes& a = GetPlotAxes();
  const int ox = a.area.originX + a.axes[0].nearMargin, oy = a.area.originY + a.size.cy - a.axes[1].nearMargin;
  return {ox + l.x, oy - l.y};
}

void CircuitTimePlotView::OnDraw(gfx::DC& dc) {
  std::optional<kv::ui::CurrentPenBrushSet> set;
  // On the screen this sets the pens for the time of the drawing. A printing caller must have made
  // a set current already, because Current() is dereferenced below without a check.
  if (!dc.IsPrinting()) set.emplace(IsMonochrome() ? kv::ui::PenBrushSet::ScreenMonochrome() : kv::ui::PenBrushSet::ScreenColour());
  DrawPlot(dc);
  CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr) return;
  const kv::ui::PenBrushSet& pens = *kv::ui::PenBrushSet::Current();
  const gfx::Pen old = dc.GetPen();
  for (std::size_t k = 0; k < keys_.size(); ++k) {
    const auto it = circuit->RebuildTimeCurves().find(keys_[k]);
    // A curve chosen by the last Rebuild may be gone by now, so its key is looked up again and
    // skipped if it is not found.
    if (it == circuit->RebuildTimeCurves().end()) continue;
    const auto& points = it->second.points;
    // The element's colour, which its rows in the tree share.
    dc.SelectPen(pens.curvePens[static_cast<std::size_t>(it->second.colour) % pens.curvePens.size()]);
    // Lines join neighbouring points, so a curve of one point draws nothing.
    for (std::size_t i = 1; i < points.size(); ++i) {
      dc.MoveTo(Transform().PlotToLogical({points[i - 1].first, points[i - 1].second}));
      dc.LineTo(Transform().PlotToLogical({points[i].first, points[i].second}));
    }
  }
  dc.SelectPen(old);
}

// ---------------------------------------------------------------------------------------------
// The element tree

namespace {

/// Copy texts in columns of symbol, name, value and unit; unchosen rows of an element with a
/// curve in that curve's colour.
class CircuitRowProvider : public kv::ui::CItemInfoProviderIntrinsic {
public:
  explicit CircuitRowProvider(CircuitTree* tree) : CItemInfoProviderIntrinsic(tree), circuitTree(tree) {}
  void GetCopyText(QString& out, QTreeWidgetItem* item, bool plain, unsigned format) override {
    // The blank format gives kind 0, text gives 1 and the remaining formats 2; CircuitTreeRowText
    // builds the columns by this number. The markup is stripped after that, and only for a plain
    // copy.
    const int kind = format == kv::ui::kCopyBlank ? 0 : format == kv::ui::kCopyText ? 1 : 2;
    std::string text = tables::CircuitTreeRowText(item->text(0).toStdString(), kind, kv::ui::ListSeparator());
    if (plain) kv::common::StripLabelMarkup(text);
    out = QString::fromStdString(text);
  }
  void GetItemColors(kv::ui::ItemColors& out, QTreeWidgetItem* item) override {
    // The base fills in all colours first; only the text colour is then replaced.
    CItemInfoProviderIntrinsic::GetItemColors(out, item);
    out.text = circuitTree->RowTextColour(item);
  }
  CircuitTree* circuitTree;
};

}  // namespace

CircuitTree::CircuitTree(CircuitResultsFrame* frame, ResultsDocument& doc) : frame_(frame), doc_(&doc) {
  setObjectName(QStringLiteral("circuit-tree"));
  setHeaderHidden(true);
  setRootIsDecorated(true);
  // The formatted tree's rules (Shift and Ctrl) first; a move of the caret from one row to
  // another then gives the document the tree's selection.
  auto base = selChanged;
  // The handler that was set before is copied into the lambda, because this assignment overwrites
  // it. The frame is told when the caret moves between two rows, but not while filling_ marks a
  // change made by the program.
  selChanged = [this, base](QTreeWidgetItem* old, QTreeWidgetItem* now, kv::gui::SelectCause cause, int extra) {
    if (base) base(old, now, cause, extra);
    if (!filling_ && old != nullptr && now != nullptr && frame_ != nullptr) frame_->TakeTreeSelection();
  };
}

CircuitTree::~CircuitTree() = default;

// Fills the tree from scratch: one bold row per element, then the value rows below it. filling_
// stays set to the end, so the frame hears nothing of the changes, and the caller has to fetch the
// selection itself.
void CircuitTree::Fill() {
  filling_ = true;
  // clear() deletes the rows, so the remembered menu row must be dropped.
  menuRow_ = nullptr;
  clear();
  if (const CircuitResults* circuit = doc_->Circuit()) {
    for (std::size_t i = 0; i < circuit->Count(); ++i) {
      const CircuitElement& e = circuit->Element(i);
      // Types outside 1 to 6, wires (type 0) among them, get no row, so the number of rows can be
      // smaller than the number of elements.
      if (e.type < 1 || e.type > 6) continue;
      // An element without a label is shown by its number counted from 1, so index 4 becomes "5".
      // The order is that of text without regard to case, so "10" stands before "2"; equal labels
      // keep the order of the elements.
      const QString label = QString::fromStdString(e.label.empty() ? std::to_string(i + 1) : e.label);
      // Sorted insertion by label.
      int at = 0;
      while (at < topLevelItemCount() && QString::compare(topLevelItem(at)->text(0), label, Qt::CaseInsensitive) <= 0) ++at;
      auto* root = new QTreeWidgetItem;
      root->setText(0, label);
      insertTopLevelItem(at, root);
      // Sorting breaks the link between row and element, so the row carries the element's index.
      // ElementRow, ElementOf and SyncSelection depend on it.
      SetItemData(root, static_cast<quintptr>(i));
      // The images of types 2 and 3 stand in the opposite order; the other types use their own
      // number.
      const int image = e.type == 2 ? 3 : e.type == 3 ? 2 : e.type;
      SetItemImage(root, image, image);
      SetItemBold(root);
    }
  }
  RebuildValueRows();
  filling_ = true;
  if (topLevelItemCount() > 0) topLevelItem(0)->setExpanded(true);
  OnInitialUpdate();
  // The provider is handed over with the function that deletes it. The cast back to the real class
  // makes the delete destroy the whole object.
  SetProvider(new CircuitRowProvider(this), [](kv::ui::ItemInfoProvider* p) { delete static_cast<CircuitRowProvider*>(p); });
  if (topLevelItemCount() > 0) {
    SelectItem(topLevelItem(0));
    SetItemState(topLevelItem(0), kv::gui::TVIS_SELECTED, kv::gui::TVIS_SELECTED);
  }
  filling_ = false;
}

// Renews the rows below the elements and keeps the element rows themselves. filling_ gets its
// former value back at the end, because Fill calls this while it has the mark set.
void CircuitTree::RebuildValueRows() {
  const bool was = filling_;
  filling_ = true;
  // A row about to go may be the menu's.
  if (menuRow_ != nullptr && menuRow_->parent() != nullptr) menuRow_ = nullptr;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = topLevelItem(r);
    DeleteChildren(root);
    InsertValueRows(root, static_cast<std::size_t>(GetItemData(root)));
  }
  filling_ = was;
  viewport()->update();
}

// Turns flat lines with a depth into nested rows. Depths 0, 1, 1, 0 give a row, two rows below it
// and then a second row at the first level. A jump from 0 to 2 goes down one level, not two. The
// level carries over from one string set to the next.
void CircuitTree::InsertValueRows(QTreeWidgetItem* root, std::size_t element) {
  const CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr || element >= circuit->Count()) return;
  QTreeWidgetItem* parent = root;
  QTreeWidgetItem* last = nullptr;
  int level = 0;
  // Types below 4 also have string set 0, as in ElementTip.
  for (int kind = circuit->Element(element).type < 4 ? 0 : 1; kind <= 2; ++kind)
    for (const TreeString& line : circuit->StringSet(element, kind)) {
      // A deeper record goes below the last row; a shallower one climbs to its level.
      if (line.depth > level && last != nullptr) {
        parent = last;
        ++level;
      }
      while (line.depth < level && parent != root) {
        parent = parent->parent();
        --level;
      }
      auto* row = new QTreeWidgetItem(parent);
      row->setText(0, QString::fromStdString(line.text));
      SetItemImage(row, line.icon, line.icon);
      // Value ids can be negative. The cast through intptr_t keeps the sign, which SyncSelection
      // gets back by the reverse cast.
      SetItemData(row, static_cast<quintptr>(static_cast<std::intptr_t>(line.valueId)));
      last = row;
    }
}

// Searches by the stored index, since the rows are sorted by label. The result is null for an
// element without a row.
QTreeWidgetItem* CircuitTree::ElementRow(int element) const {
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (static_cast<int>(GetItemData(topLevelItem(r))) == element) return topLevelItem(r);
  return nullptr;
}

// A value row belongs to the element at the top of its branch; no row gives -1.
int CircuitTree::ElementOf(const QTreeWidgetItem* row) const {
  if (row == nullptr) return -1;
  while (row->parent() != nullptr) row = row->parent();
  return static_cast<int>(GetItemData(row));
}

// An element counts as selected when its own row or a row at some depth below it is selected. The
// result is 1 or 0, and 0 also for an element without a row.
int CircuitTree::GetSelectionState(int element) const {
  QTreeWidgetItem* root = ElementRow(element);
  if (root == nullptr) return 0;
  std::vector<QTreeWidgetItem*> rows{root};
  while (!rows.empty()) {
    QTreeWidgetItem* row = rows.back();
    rows.pop_back();
    if (GetItemState(row, kv::gui::TVIS_SELECTED)) return 1;
    for (int c = 0; c < row->childCount(); ++c) rows.push_back(row->child(c));
  }
  return 0;
}

// Carries the document's flags over to the rows, the reverse of TakeTreeSelection. filling_ keeps
// these changes from going back to the document. Mode 0 does not scroll, mode 1 scrolls to the
// first selected row, and another mode scrolls to each selected row in turn and so ends at the
// last.
void CircuitTree::SyncSelection(int mode) {
  const CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr) return;
  const bool was = filling_;
  filling_ = true;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = topLevelItem(r);
    const std::size_t element = static_cast<std::size_t>(GetItemData(root));
    const int flags = element < circuit->Count() ? circuit->Result(element).selected : 0;
    std::vector<QTreeWidgetItem*> rows{root};
    while (!rows.empty()) {
      QTreeWidgetItem* row = rows.back();
      rows.pop_back();
      const int data = row == root ? 0 : static_cast<int>(static_cast<std::intptr_t>(GetItemData(row)));
      // Bit 0 stands for the element itself, and the ids -1 to -4 have the bits 4 to 7: -1 gives 3
      // + 1 = 4 and -4 gives 7. Rows with another id follow bit 0 and so their element.
      const int bit = data <= -1 && data >= -4 ? 3 - data : 0;
      const bool on = ((flags >> bit) & 1) != 0;
      SetItemState(row, on ? kv::gui::TVIS_SELECTED : 0u, kv::gui::TVIS_SELECTED);
      if (on && mode != 0) {
        scrollToItem(row);
        if (mode == 1) mode = 0;
      }
      // Pushed in reverse, so that the stack gives the children back from top to bottom. Mode 1
      // needs this order to find the topmost selected row.
      for (int c = row->childCount() - 1; c >= 0; --c) rows.push_back(row->child(c));
    }
  }
  filling_ = was;
  viewport()->update();
}

gfx::COLORREF CircuitTree::RowTextColour(QTreeWidgetItem* row) {
  const gfx::COLORREF windowText = gfx::GetSysColor(gfx::COLOR_WINDOWTEXT);
  const CircuitResults* circuit = doc_->Circuit();
  // Selected rows keep the normal text colour; the curve's colour is for the others.
  if (circuit == nullptr || row == nullptr || GetItemState(row, kv::gui::TVIS_SELECTED)) return windowText;
  // The key is the element and the quantity. The current curve, quantity 1, gives the colour for
  // the element's whole branch.
  const auto it = circuit->TimeCurves().find({ElementOf(row), 1});
  if (it == circuit->TimeCurves().end()) return windowText;
  const kv::ui::PenBrushSet* pens = kv::ui::PenBrushSet::Current();
  // The tree may be painted while no pen set is current, so the screen colours step in.
  if (pens == nullptr) pens = &kv::ui::PenBrushSet::ScreenColour();
  // Colour numbers beyond the last pen start again from the front: with 6 pens, colour 7 takes pen
  // 1.
  return pens->curvePens[static_cast<std::size_t>(it->second.colour) % pens->curvePens.size()].colour;
}

void CircuitTree::ShowMenuAt(QPoint viewportPoint) {
  QTreeWidgetItem* row = itemAt(viewportPoint);
  if (row == nullptr) return;
  // The menu's branch commands work on this row, which need not be the selected one, so it is
  // stored before the menu opens.
  menuRow_ = row;
  kv::gui::PopupMenu menu(1143, this, "Values");
  if (menu.Loaded()) menu.Track(viewport()->mapToGlobal(viewportPoint));
}

void CircuitTree::Copy() {
  // Without a data source the clipboard keeps its content.
  if (kv::gui::DataSource* source = CreateDataSource()) kv::gui::DataSource::SetClipboard(source);
}

// Opens (32913) or closes (32912) the whole branch below the menu row, and gives its rows the
// selection state of that row. A stack takes the place of recursion.
void CircuitTree::OnBranch(kv::doc::CommandId id) {
  if (menuRow_ == nullptr) return;
  const unsigned state = GetItemState(menuRow_, kv::gui::TVIS_SELECTED);
  std::vector<QTreeWidgetItem*> rows{menuRow_};
  while (!rows.empty()) {
    QTreeWidgetItem* row = rows.back();
    rows.pop_back();
    row->setExpanded(id == 32913);
    SetItemState(row, state, kv::gui::TVIS_SELECTED);
    for (int c = 0; c < row->childCount(); ++c) rows.push_back(row->child(c));
  }
  viewport()->update();
}

void CircuitTree::OnClose() {
  if (frame_ != nullptr) frame_->OnCmdMsg(CircuitCommands::kTreePaneClose, kv::doc::kCommandCode, nullptr, nullptr);
}

void CircuitTree::keyPressEvent(QKeyEvent* event) {
  // Cut works as copy here; no row is removed.
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)) {
    Copy();
    return;
  }
  CTreeViewFormatted::keyPressEvent(event);
}

void CircuitTree::mousePressEvent(QMouseEvent* event) {
  // Does not reach the base class, so a right click leaves the selection as it was.
  if (event->button() == Qt::RightButton) {
    ShowMenuAt(event->pos());
    return;
  }
  CTreeViewFormatted::mousePressEvent(event);
}

bool CircuitTree::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // The tree's own map comes first, and what it does not know goes on to the frame.
  if (DispatchFromMap(id, code, ui, extra)) return true;
  return frame_ != nullptr && frame_->OnCmdMsg(id, code, ui, extra);
}

void CircuitTree::OnAddinCommand(kv::doc::CommandId id) { RunResultsAddinCommand(id, ValuesCommands::kAddinViewKind); }

const kv::doc::CommandMap& CircuitTree::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CircuitTree>(kv::doc::CommandTarget::GetCommandMap())
                                             .On(57634, &CircuitTree::Copy)
                                             .On(57635, &CircuitTree::Copy)
                                             .OnUpdate(57634, &CircuitTree::OnUpdateEnabled)
                                             .OnUpdate(57635, &CircuitTree::OnUpdateEnabled)
                                             .On(CircuitCommands::kTreePaneClose, &CircuitTree::OnClose)
                                             .OnRange(32912, 32913, &CircuitTree::OnBranch)
                                             .OnUpdateRange(32912, 32913, &CircuitTree::OnUpdateEnabled)
                                             .OnRange(ValuesCommands::kAddinFirst, ValuesCommands::kAddinLast, &CircuitTree::OnAddinCommand);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The frame

CircuitResultsFrame::CircuitResultsFrame() { SetTitlePrefix("Circuit"); }

CircuitSchematicView* CircuitResultsFrame::Schematic() const { return dynamic_cast<CircuitSchematicView*>(GetActiveView()); }

// Builds the panes and then fills them. The order matters: the schematic must be attached before
// it is moved, and the four view widgets must exist before Relayout. After a false result the
// caller destroys the frame.
bool CircuitResultsFrame::Create(const kv::doc::CreateContext& context) {
  doc_ = dynamic_cast<ResultsDocument*>(context.document);
  if (doc_ == nullptr || !CFloatFrame::Create(context)) return false;
  CircuitSchematicView* schematic = Schematic();
  if (schematic == nullptr || !schematic->Attach(*doc_)) return false;
  // The tree at the left; the views in the layout's grid beside it.
  schematic_ = takeCentralWidget();
  outer_ = new QSplitter(Qt::Horizontal, this);
  tree_ = new CircuitTree(this, *doc_);
  tree_->setParent(outer_);
  outer_->addWidget(tree_);
  // takeCentralWidget has released the schematic from the frame. The frame becomes its parent
  // again until Relayout puts it into the grid.
  schematic_->setParent(this);
  currentPlot_ = new CircuitTimePlotView(*doc_, 1);
  currentPlot_->setObjectName(QStringLiteral("circuit-current-plot"));
  voltagePlot_ = new CircuitTimePlotView(*doc_, 2);
  voltagePlot_->setObjectName(QStringLiteral("circuit-voltage-plot"));
  table_ = new CircuitTimeTableGrid(this);
  table_->setObjectName(QStringLiteral("circuit-time-table"));
  setCentralWidget(outer_);
  namespace C = CircuitCommands;
  toolBar_ = new PlotToolBar(*this, doc_,
                             {{"Element tree", C::kTreePane, true},
                              {"Schematic", C::kViewFirst, true},
                              {"Currents", C::kViewFirst + 1, true},
                              {"Voltages", C::kViewFirst + 2, true},
                              {"Table", C::kViewLast, true},
                              {"Column", C::kArrangeFirst, true},
                              {"Row", C::kArrangeFirst + 1, true},
                              {"Grid", C::kArrangeLast, true}});
  addToolBar(Qt::TopToolBarArea, toolBar_);
  // Takes up the layout that closeEvent wrote for an earlier window. Without an application or a
  // profile, layout_ keeps the state it starts with.
  if (kv::doc::Application* app = kv::doc::Application::Current())
    if (kv::base::Profile* profile = app->GetProfile())
      layout_.Load(static_cast<int>(profile->GetProfileInt(kLayoutSection, "Layout", 2)),
                   profile->GetProfileString(kLayoutSection, "Views", ""));
  // Relayout uses the widgets of all four views without a null check, so this cannot move further
  // up.
  Relayout();
  // A plain click selects one element alone, and an index below 0 clears the devices, since it
  // matches none. A toggling click turns one element on or off and ignores an index below 0.
  schematic->onElementClicked = [this](int element, bool toggle) {
    const CircuitResults* circuit = doc_->Circuit();
    if (circuit == nullptr) return;
    if (!toggle) SelectOnly(element);
    else if (element >= 0) SelectElement(element, circuit->Result(static_cast<std::size_t>(element)).selected == 0);
  };
  for (CircuitTimePlotView* plot : {currentPlot_, voltagePlot_}) plot->OnInitialUpdate();
  // F1 asks for the help of the window, of its focused part or of a highlighted menu item.
  SetUpCircuitWindowHelp(*this, [this] { OnCommandHelp(0); });
  FillTree();
  FillTable();
  // The tree's first row is chosen: the document takes the tree's selection.
  TakeTreeSelection();
  return true;
}

// The tree is asked about when it has the focus, otherwise the schematic; the focused widget is
// the last resort.
QWidget* CircuitResultsFrame::HelpTarget() const {
  if (tree_ != nullptr && tree_->hasFocus()) return tree_;
  if (CircuitSchematicView* view = Schematic()) return view;
  return QApplication::focusWidget();
}

bool CircuitResultsFrame::OnCommandHelp(unsigned long id) {
  OpenCircuitWindowHelp(id, HelpTarget());
  return true;
}

QWidget* CircuitResultsFrame::ViewWidget(int view) const {
  switch (view) {
    case plots::CircuitLayout::kSchematic: return schematic_;
    case plots::CircuitLayout::kCurrentPlot: return currentPlot_;
    case plots::CircuitLayout::kVoltagePlot: return voltagePlot_;
    case plots::CircuitLayout::kTable: return table_;
    default: return nullptr;
  }
}

// Builds the grid of views anew from layout_. The view widgets are kept and moved, while the
// splitters around them are thrown away and made again.
void CircuitResultsFrame::Relayout() {
  layout_.EnsureOneVisible();
  // The views leave the old grid (they live on, hidden, while not shown).
  for (int v = 0; v < 4; ++v) {
    QWidget* w = ViewWidget(v);
    w->hide();
    // A splitter deletes its children. Moving the views to the frame first saves them when the old
    // grid is deleted.
    w->setParent(this);
  }
  if (grid_ != nullptr) delete grid_.data();
  // One splitter per row in a vertical splitter; the views by their row and column.
  auto* grid = new QSplitter(Qt::Vertical, outer_);
  grid->setObjectName(QStringLiteral("circuit-views"));
  const int rows = std::max(1, layout_.Rows()), cols = std::max(1, layout_.Cols());
  std::vector<QSplitter*> rowSplitters;
  for (int r = 0; r < rows; ++r) rowSplitters.push_back(new QSplitter(Qt::Horizontal, grid));
  // A splitter row lines its widgets up in the order in which they are added. Going through the
  // columns outside and the views inside puts column 0 to the left of column 1, whatever the
  // views' own numbers are.
  for (int c = 0; c < cols; ++c)
    for (int v = 0; v < 4; ++v) {
      const plots::CircuitLayout::Slot& slot = layout_.At(v);
      if (!slot.visible || slot.col != c) continue;
      QWidget* w = ViewWidget(v);
      // A slot's row beyond the grid is drawn back to the nearest one, which keeps the index
      // valid.
      QSplitter* row = rowSplitters[static_cast<std::size_t>(std::clamp(slot.row, 0, rows - 1))];
      row->addWidget(w);
      w->show();
    }
  for (QSplitter* row : rowSplitters) {
    row->setMinimumHeight(100);
    grid->addWidget(row);
  }
  outer_->addWidget(grid);
  // The tree has index 0 in the outer splitter and the grid 1, so extra width goes to the grid.
  outer_->setStretchFactor(1, 3);
  grid_ = grid;
}

// Hiding the last visible view cannot empty the window, because EnsureOneVisible runs in between.
// The slots are arranged again before Relayout reads them.
void CircuitResultsFrame::OnToggleView(kv::doc::CommandId id) {
  const int view = static_cast<int>(id - CircuitCommands::kViewFirst);
  layout_.SetVisible(view, !layout_.At(view).visible);
  layout_.EnsureOneVisible();
  layout_.Arrange(-1);
  Relayout();
}

void CircuitResultsFrame::OnUpdateView(kv::doc::CmdUI* ui) {
  const int view = static_cast<int>(ui->Id() - CircuitCommands::kViewFirst);
  ui->SetCheck(layout_.At(view).visible ? 1 : 0);
  // The plots and the table need time layers; the schematic is always there.
  ui->Enable(view == plots::CircuitLayout::kSchematic || doc_->HasTimeLayers());
}

void CircuitResultsFrame::OnArrange(kv::doc::CommandId id) {
  // The views are moved only if Arrange reports true.
  if (layout_.Arrange(static_cast<int>(id - CircuitCommands::kArrangeFirst))) Relayout();
}

void CircuitResultsFrame::OnUpdateArrange(kv::doc::CmdUI* ui) {
  ui->SetCheck(layout_.GetArrangement() == static_cast<int>(ui->Id() - CircuitCommands::kArrangeFirst) ? 1 : 0);
}

const kv::doc::CommandMap& CircuitResultsFrame::GetCommandMap() const {
  namespace C = CircuitCommands;
  // Toolbar, tree, table and plots hand their commands to the frame, so these handlers serve them
  // all alike.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<CircuitResultsFrame>(CFloatFrame::GetCommandMap())
          .On(C::kRelayout, &CircuitResultsFrame::Relayout)
          .On(C::kTreePane, &CircuitResultsFrame::OnTreePane)
          .OnUpdate(C::kTreePane, &CircuitResultsFrame::OnUpdateTreePane)
          .On(C::kTreePaneClose, &CircuitResultsFrame::OnTreePaneClose)
          .OnRange(C::kViewFirst, C::kViewLast, &CircuitResultsFrame::OnToggleView)
          .OnUpdateRange(C::kViewFirst, C::kViewLast, &CircuitResultsFrame::OnUpdateView)
          .OnRange(C::kArrangeFirst, C::kArrangeLast, &CircuitResultsFrame::OnArrange)
          .OnUpdateRange(C::kArrangeFirst, C::kArrangeLast, &CircuitResultsFrame::OnUpdateArrange)
          .On(C::kNewWindow, &CircuitResultsFrame::OnNewWindow);
  return map;
}

CircuitTimeTableGrid::CircuitTimeTableGrid(CircuitResultsFrame* frame) : kv::gui::GridCtrl(frame), frame_(frame) {
  rightClick = [this](int, int, const QPoint& global) {
    kv::gui::PopupMenu menu(1154, this, "");
    if (menu.Loaded()) menu.Track(global);
  };
}

// The text of the whole grid is collected, fixed rows and columns included, and the selection goes
// along as a range of cells. CircuitGridCopyText makes the copied text from these.
std::string CircuitTimeTableGrid::CopySelectionText() const {
  const kv::gui::CellRange selected = GetSelectedCellRange();
  std::vector<std::vector<std::string>> cells(static_cast<std::size_t>(GetRowCount()));
  for (int r = 0; r < GetRowCount(); ++r)
    for (int c = 0; c < GetColumnCount(); ++c) cells[static_cast<std::size_t>(r)].push_back(GetItemText(r, c).toStdString());
  return tables::CircuitGridCopyText(cells, {selected.minRow, selected.minCol, selected.maxRow, selected.maxCol},
                                     GetFixedRowCount(), GetFixedColumnCount());
}

// One name for the tables of all circuit windows as long as the program runs. A plain save in a
// second window therefore goes to the file chosen last in the first.
std::string& CircuitTimeTableGrid::SharedFileName() {
  static std::string name;
  return name;
}

// Asks for a file when told to or when no name has been chosen yet; otherwise it writes to the
// shared name straight away. False means that there is no host, that the user cancelled, or that
// saving failed, and the last case shows a warning.
bool CircuitTimeTableGrid::SaveTable(bool ask) {
  std::string& name = SharedFileName();
  if (ask || name.empty()) {
    kv::doc::Host* host = kv::doc::CurrentHost();
    if (host == nullptr) return false;
    const std::string filter = kv::common::LoadResString(31460);
    const std::size_t dot = filter.find('.');
    kv::doc::FileDialogRequest request;
    request.open = false;
    request.title = kv::common::LoadResString(31461);
    request.filter = filter;
    // Takes the three characters after the first dot of the filter: a filter that begins "Text
    // (*.txt)" gives "txt". Without a dot there is no default extension.
    request.defaultExtension = dot == std::string::npos ? std::string() : filter.substr(dot + 1, 3);
    request.flags = kv::doc::kOfnOverwritePrompt;
    std::filesystem::path start = name;
    if (start.empty() && frame_ != nullptr)
      if (const kv::doc::Document* doc = frame_->GetActiveDocument()) start = doc->GetPathName();
    // Called without an argument, replace_extension removes the extension: "motor.dat" is offered
    // as "motor".
    request.initialPath = start.replace_extension();
    const auto chosen = host->PromptFileName(request);
    if (!chosen) return false;
    name = chosen->string();
  }
  // Save returns an error text, which is empty on success. The columns are separated by tabs.
  const std::string error = Save(name, '\t');
  if (error.empty()) return true;
  kv::base::Prompt prompt;
  prompt.text = kv::base::FormatResString(31463, error);
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
  return false;
}

bool CircuitTimeTableGrid::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (DispatchFromMap(id, code, ui, extra)) return true;
  // The view toggles are the frame's.
  return frame_ != nullptr && frame_->OnCmdMsg(id, code, ui, extra);
}

const kv::doc::CommandMap& CircuitTimeTableGrid::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<CircuitTimeTableGrid>(kv::doc::CommandTarget::GetCommandMap())
                                             .On(57634, &CircuitTimeTableGrid::OnCopy)
                                             .On(57603, &CircuitTimeTableGrid::OnSave)
                                             .On(57604, &CircuitTimeTableGrid::OnSaveAs)
                                             .OnUpdateRange(57603, 57604, &CircuitTimeTableGrid::OnUpdateEnabled)
                                             .OnUpdate(57634, &CircuitTimeTableGrid::OnUpdateEnabled);
  return map;
}

void CircuitResultsFrame::closeEvent(QCloseEvent* event) {
  // The layout is kept for the next circuit results window.
  if (kv::doc::Application* app = kv::doc::Application::Current())
    if (kv::base::Profile* profile = app->GetProfile()) {
      // The section and the two keys must match those read in Create.
      profile->WriteProfileInt(kLayoutSection, "Layout", layout_.GetArrangement());
      profile->WriteProfileString(kLayoutSection, "Views", layout_.ViewsText());
    }
  CFloatFrame::closeEvent(event);
}

void CircuitResultsFrame::FillTree() { tree_->Fill(); }

void CircuitResultsFrame::CopyTreeRows() { tree_->Copy(); }

void CircuitResultsFrame::ShowTreeMenu(QPoint treePoint) { tree_->ShowMenuAt(treePoint); }

void CircuitResultsFrame::FillTable() {
  const auto cells = tables::CircuitTimeGrid(*doc_);
  // The first row decides the number of columns. Two header rows are fixed if there are at least
  // two rows, and an empty result leaves a grid without rows and columns.
  table_->SetRowCount(static_cast<int>(cells.size()));
  table_->SetColumnCount(cells.empty() ? 0 : static_cast<int>(cells.front().size()));
  table_->SetFixedRowCount(cells.size() >= 2 ? 2 : 0);
  table_->SetFixedColumnCount(cells.empty() ? 0 : 1);
  for (std::size_t r = 0; r < cells.size(); ++r)
    for (std::size_t c = 0; c < cells[r].size(); ++c)
      table_->SetItemText(static_cast<int>(r), static_cast<int>(c), QString::fromStdString(cells[r][c]));
  table_->AutoSizeColumns();
}

// Changes one element and leaves the others' flags alone. A missing circuit or an index out of
// range is ignored.
void CircuitResultsFrame::SelectElement(int index, bool on) {
  CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr || index < 0 || static_cast<std::size_t>(index) >= circuit->Count()) return;
  circuit->Select(static_cast<std::size_t>(index), on ? 1 : 0);
  // The document is changed first and the tree then follows it, with mode 1 so that the first
  // selected row scrolls into view.
  tree_->SyncSelection(1);
  RefreshSelectionViews();
}

void CircuitResultsFrame::SelectOnly(int index) {
  CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr) return;
  // The schematic holds the devices; wires keep their flags.
  for (std::size_t i = 0; i < circuit->Count(); ++i)
    if (circuit->Element(i).type != 0) circuit->Select(i, static_cast<int>(i) == index ? 1 : 0);
  tree_->SyncSelection(1);
  RefreshSelectionViews();
}

void CircuitResultsFrame::TakeTreeSelection() {
  CircuitResults* circuit = doc_->Circuit();
  if (circuit == nullptr) return;
  // Elements without a row in the tree, such as wires, keep their flags. The tree is not
  // synchronised afterwards, since it is the source here.
  for (std::size_t i = 0; i < circuit->Count(); ++i)
    if (tree_->IsListed(static_cast<int>(i))) circuit->Select(i, tree_->GetSelectionState(static_cast<int>(i)));
  RefreshSelectionViews();
}

void CircuitResultsFrame::RefreshSelectionViews() {
  // Rebuild renews the time curves from the new selection. It has to come before the tree is
  // repainted, because the rows take their colours from those curves.
  for (CircuitTimePlotView* plot : {currentPlot_, voltagePlot_}) {
    plot->Rebuild();
    plot->Invalidate();
  }
  if (CircuitSchematicView* s = Schematic()) s->Invalidate();
  // The tree's colours follow the curves.
  tree_->viewport()->update();
}

void CircuitResultsFrame::OnIdleUpdateCmdUI() {
  CFloatFrame::OnIdleUpdateCmdUI();
  // The toolbar is made in the middle of Create, so an idle update may find none yet.
  if (toolBar_ != nullptr) toolBar_->UpdateButtons();
}

// The null checks let a time hint arrive before the toolbar and the tree have been made. The plots
// and the table are not refreshed here.
void CircuitResultsFrame::TimeChanged() {
  if (toolBar_ != nullptr) toolBar_->ShowTime();
  if (tree_ == nullptr) return;
  tree_->RebuildValueRows();
  if (CircuitSchematicView* s = Schematic()) s->Invalidate();
}

void RegisterCircuitResultsClasses() {
  // The initialiser of a static local runs once, so the class is registered a single time however
  // often windows are opened.
  static const bool once = [] {
    kv::doc::RuntimeClass::Register<CircuitSchematicView>(kViewClass);
    return true;
  }();
  (void)once;
}

namespace {
// Declared ahead because OpenCircuitResults and OnNewWindow call it before its definition.
CircuitResultsFrame* NewCircuitResultsWindow(ResultsDocument& doc);
}  // namespace

// Looks among the document's views for a schematic that sits in a circuit results frame, and
// brings that frame to the front. Null means that the document has no circuit results or that a
// new window could not be made.
CircuitResultsFrame* OpenCircuitResults(ResultsDocument& doc) {
  if (doc.Circuit() == nullptr) return nullptr;
  for (kv::doc::View* v : doc.Views())
    if (auto* s = dynamic_cast<CircuitSchematicView*>(v))
      if (auto* frame = dynamic_cast<CircuitResultsFrame*>(s->GetParentFrame())) {
        frame->ActivateFrame();
        return frame;
      }
  return NewCircuitResultsWindow(doc);
}

void CircuitResultsFrame::OnNewWindow() {
  // Makes a further window even if one is already open, unlike OpenCircuitResults.
  if (doc_ != nullptr) NewCircuitResultsWindow(*doc_);
}

namespace {

// A circuit results frame of its own on the document, shown and active.
CircuitResultsFrame* NewCircuitResultsWindow(ResultsDocument& doc) {
  // Find below looks the view class up by name, so it must have been registered by then.
  RegisterCircuitResultsClasses();
  auto* frame = new CircuitResultsFrame;
  kv::doc::CreateContext context;
  context.document = &doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context)) {
    // A frame whose Create failed is taken down by its own DestroyFrame and not by delete, and the
    // caller gets null.
    frame->DestroyFrame();
    return nullptr;
  }
  frame->OnUpdateFrameTitle(true);
  frame->ActivateFrame();
  return frame;
}

}  // namespace

}  // namespace kv::post::gui
