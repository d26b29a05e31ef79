/*
 * Shows the circuit belonging to a field problem's results as a schematic in a floating frame,
 * with a dockable tree of element values beside it. The document is the meeting point of the two
 * views: a pick in either writes the element states there and notifies the other views, which copy
 * those states back without reporting them again. The phase typed in the toolbar also goes to the
 * document, and the resulting update refills the tree and rewrites the box. Commands reach the
 * schematic or the tree first, and those that concern panes, layout or field plots are passed on
 * to the frame. Opening needs a fixed order: class registration, frame creation, initial update of
 * the schematic, then the tree. Frame and tree point at each other, so whichever goes first has to
 * clear the link in the other.
 */
#include "post/gui/circuit/hs_circuit_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QMouseEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_drawing.h"
#include "circuit/view/circuit_picking.h"
#include "common/program_settings.h"
#include "common/resource_texts.h"
#include "platform/base/settings/settings_store.h"
#include "platform/doc/application.h"
#include "platform/gfx/colours.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/resource_images.h"
#include "post/gui/values/ac_values_wnd.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "kit/format/rounding.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "problem/document/problem_doc.h"
#include "ui/gui/dialogs/kv_dialog.h"

namespace kv::post::gui {

namespace C = HsCircuitCommands;
using DavuZaduzEddy::CCircuitStringSet;
using DavuZaduzEddy::CircuitElementRef;
using DavuZaduzEddy::CShowCircuitDoc;

namespace {

constexpr const char* kViewClass = "HsCircuitView";
constexpr const char* kLayoutSection = "ShowCircuitWindow";
constexpr unsigned kTreeCaption = 31510, kTreePaneId = 59420;
constexpr unsigned kSchematicMenu = 1105, kTreeMenu = 1106;

// The text is taken by value because the markup is stripped in place; the caller's string stays as
// it was.
QString MarkupFree(std::string text) {
  kv::common::StripLabelMarkup(text);
  return QString::fromStdString(text);
}

std::string Trim(const std::string& s) {
  // The casts to unsigned char below are required: isspace is undefined for negative values, which
  // a plain char holds for non-ASCII bytes. A text of blanks only ends with a == b and gives an
  // empty string.
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

/// At the last blank after the first character: the part before, and the rest with its blank.
std::pair<std::string, std::string> SplitAtLastBlank(const std::string& s) {
  // "Source voltage U" gives {"Source voltage", " U"}. A single word, or a text whose last blank
  // is its first character, comes back whole with an empty second part.
  const std::size_t at = s.find_last_of(' ');
  if (at == std::string::npos || at == 0) return {s, {}};
  return {s.substr(0, at), s.substr(at)};
}

// The search starts at the parent, so a widget that is itself a frame does not find itself. Null
// means there is no frame above it.
kv::doc::Frame* FrameAbove(const QWidget* w) {
  for (QWidget* p = w->parentWidget(); p != nullptr; p = p->parentWidget())
    if (auto* frame = dynamic_cast<kv::doc::Frame*>(p)) return frame;
  return nullptr;
}

/// The document's first field view that has a contour.
HsFieldView* FieldViewWithContour(kv::doc::Document* doc) {
  // Callers pass null when the frame has no circuit view, so a missing document counts as having
  // no field view.
  if (doc == nullptr) return nullptr;
  for (kv::doc::View* v : doc->Views())
    if (auto* field = dynamic_cast<HsFieldView*>(v))
      if (field->ContourOf().BranchCount() > 0) return field;
  return nullptr;
}

HsFieldFrame* FieldFrameOf(kv::doc::Document& doc) {
  for (kv::doc::View* v : doc.Views())
    if (auto* field = dynamic_cast<HsFieldView*>(v))
      if (HsFieldFrame* f = field->GetFieldFrame()) return f;
  return nullptr;
}

QString PhaseText(double degrees) {
  char text[64];
  // Six significant digits hide the noise of float values widened to double: 0.1f is shown as 0.1,
  // and 45 as 45 without trailing zeros.
  std::snprintf(text, sizeof text, "%.6g", degrees);
  return QString::fromLatin1(text);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The layout

HsCircuitLayout::HsCircuitLayout() {
  panes_[0].name = "schematics";
  panes_[0].visible = true;
}

// Lays the visible panes out row by row and returns whether one of them changed its cell, which
// OnArrange uses to decide on a repaint. A negative mode keeps the current one. With one visible
// pane or none the grid is 1 by 1, the stored cells stay untouched and the result is false,
// although the mode has been taken over.
bool HsCircuitLayout::Arrange(int mode) {
  if (mode >= 0) mode_ = mode;
  int n = 0;
  for (const Pane& p : panes_) n += p.visible ? 1 : 0;
  if (n <= 1) {
    rows_ = columns_ = 1;
    return false;
  }
  // Mode 0 stacks the panes in one column, mode 1 puts them in one row, and other modes use two
  // columns from four panes on. In mode 2, three panes give 3 rows by 1 column and four give 2 by
  // 2. Up to four panes the division for the rows has no remainder.
  columns_ = mode_ == 0 ? 1 : mode_ == 1 ? n : (n >= 4 ? 2 : 1);
  rows_ = n / columns_;
  bool moved = false;
  int k = 0;
  for (Pane& p : panes_) {
    if (!p.visible) continue;
    // k counts visible panes only, so hidden ones leave no gap. With two columns, the fourth
    // visible pane has k = 3 and goes to row 1, column 1.
    const int row = k / columns_, column = k % columns_;
    moved = moved || p.row != row || p.column != column;
    p.row = row, p.column = column;
    ++k;
  }
  return moved;
}

// Restores what ViewsText wrote: for each pane a name, a visible flag, a row and a column, parted
// by blanks. A mode outside 0 to 2 is ignored, and an empty text leaves panes and grid as they
// are.
void HsCircuitLayout::Load(int mode, const std::string& views) {
  if (mode >= 0 && mode <= 2) mode_ = mode;
  if (views.empty()) return;
  std::istringstream in(views);
  for (int w = 0; w < 4; ++w) {
    std::string word;
    if (!(in >> word)) break;
    for (Pane& p : panes_) {
      // Unnamed panes never match; a word that fits no pane is dropped and the next word is tried
      // as a name.
      if (p.name.empty() || p.name != word) continue;
      int visible = 0, row = 0, column = 0;
      // The three numbers are read into locals first, so a text that breaks off in the middle
      // changes nothing in the pane.
      if (in >> visible >> row >> column) p.visible = visible != 0, p.row = row, p.column = column;
      break;
    }
  }
  // Whatever the stored text says, the panes after the first start hidden. The grid size is then
  // taken from the visible panes alone, and is at least 1 by 1.
  for (int i = 1; i < 4; ++i) panes_[static_cast<std::size_t>(i)].visible = false;
  rows_ = columns_ = 1;
  for (const Pane& p : panes_)
    if (p.visible) rows_ = std::max(rows_, p.row + 1), columns_ = std::max(columns_, p.column + 1);
}

// A visible first pane in the top left cell is written as "schematics 1 0 0 ". The order of the
// fields has to match the reading in Load.
std::string HsCircuitLayout::ViewsText() const {
  std::string text;
  for (const Pane& p : panes_)
    text += p.name + " " + std::to_string(p.visible ? 1 : 0) + " " + std::to_string(p.row) + " " + std::to_string(p.column) + " ";
  return text;
}

// Splits an item text into name, symbol, value and unit and joins them again with the separator of
// the mode: 0 a blank, 1 a tab, otherwise the list separator. "Voltage U = 230 V" in mode 1
// becomes "Voltage", " U", "230" and " V" with tabs between them; symbol and unit keep their
// leading blank.
std::string CircuitItemCopyText(const std::string& text, int mode) {
  const std::size_t eq = text.find(" = ");
  const std::string left = Trim(eq == std::string::npos ? text : text.substr(0, eq));
  // The 3 skips the length of " = ". Without that sign the value and unit stay empty, and only
  // name and symbol are copied.
  const std::string right = eq == std::string::npos ? std::string() : Trim(text.substr(eq + 3));
  auto [name, symbol] = SplitAtLastBlank(left);
  auto [value, unit] = SplitAtLastBlank(right);
  // A blank stands in for the missing symbol, so that the value keeps its column: "Current = 5 A"
  // still gives four fields, with 5 in the third.
  if (!value.empty() && symbol.empty()) symbol = " ";
  const std::string sep = mode == 0 ? " " : mode == 1 ? "\t" : std::string(1, kv::ui::ListSeparator());
  std::string out = name;
  if (!name.empty() || !symbol.empty() || !unit.empty()) {
    if (!symbol.empty()) out += sep + symbol;
    if (!value.empty()) {
      out += sep;
      if (mode == 0) out += "= ";
      out += value;
      if (!unit.empty()) out += sep + unit;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The schematic

HsCircuitView::HsCircuitView() { setObjectName(QStringLiteral("hs-circuit-schematic")); }
HsCircuitView::~HsCircuitView() = default;

// Null when no document is attached or it is of another type; the callers below test for this.
DavuZaduzEddy::ShowDoc* HsCircuitView::Doc() const { return dynamic_cast<DavuZaduzEddy::ShowDoc*>(GetDocument()); }

HsCircuitFrame* HsCircuitView::Frame() const { return dynamic_cast<HsCircuitFrame*>(GetParentFrame()); }

// The old drawing is dropped before the checks, so a document without circuit results leaves the
// view empty instead of showing an earlier circuit.
void HsCircuitView::LoadCircuit() {
  DropCircuit();
  DavuZaduzEddy::ShowDoc* doc = Doc();
  if (doc == nullptr || doc->CircuitResults() == nullptr) return;
  ResultsSchematicView::LoadCircuit(doc->Props().GetCircuitPath());
}

void HsCircuitView::OnInitialUpdate() {
  LoadCircuit();
  ResultsSchematicView::OnInitialUpdate();
}

// Builds the tip from the first line of each string set at the document's current phase. Lumped
// elements start at set 0 and others at set 1; sets without lines are left out. An index out of
// range, such as a negative one, or an element of type 0 gives an empty tip.
QString HsCircuitView::ElementTip(int element) const {
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  const CShowCircuitDoc* circuit = doc != nullptr ? doc->CircuitResults() : nullptr;
  if (element < 0 || circuit == nullptr || static_cast<std::size_t>(element) >= circuit->Count()) return {};
  const CircuitElementRef ref(circuit, static_cast<std::size_t>(element));
  if (ref.type == 0) return {};
  QStringList lines;
  for (int set = ref.IsLumpedElement() ? 0 : 1; set <= 2; ++set) {
    const CCircuitStringSet s(ref, set, doc->GetPhase());
    if (!s.lines.empty()) lines << MarkupFree(s.lines.front().text);
  }
  return lines.join(QStringLiteral("\r\n"));
}

// With toggle, only the element that was hit flips, and a negative index changes no selection.
// Without it the element becomes the sole selection; a negative index equals no i, so it clears
// everything.
void HsCircuitView::OnPick(int element, bool toggle) {
  DavuZaduzEddy::ShowDoc* doc = Doc();
  if (doc == nullptr || doc->MutableCircuitResults() == nullptr) return;
  if (toggle) {
    if (element >= 0) SetSelected(element, !IsSelected(element));
  } else {
    for (std::size_t i = 0; i < ElementCount(); ++i) SetSelected(static_cast<int>(i), static_cast<int>(i) == element);
  }
  // The view's selection is written to the document before the notification, because the other
  // views read the states from there. Indices beyond the drawing's elements yield no state.
  doc->MutableCircuitResults()->SetElementStates([this](std::size_t i) -> std::optional<std::int32_t> {
    if (i >= ElementCount()) return std::nullopt;
    return IsSelected(static_cast<int>(i)) ? 1 : 0;
  });
  // This view is passed as the sender, so that OnUpdate does not mirror its own selection back
  // onto it.
  NotifyViews(*doc, this, HsHints::kSelection);
  Invalidate();
}

void HsCircuitView::SelectAt(QPoint client, bool toggle) { OnPick(ElementAt(client), toggle); }

void HsCircuitView::OnContextMenu(QPoint global) {
  kv::gui::PopupMenu menu(kSchematicMenu, this, "Circuit");
  menu.Track(global);
}

void HsCircuitView::ShowPhase() {
  HsCircuitFrame* frame = Frame();
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  if (frame == nullptr || doc == nullptr || frame->PhaseBox() == nullptr) return;
  // Setting the text from code emits neither activated nor editingFinished, so this does not come
  // back as a typed phase.
  frame->PhaseBox()->setEditText(PhaseText(doc->GetPhase()));
}

void HsCircuitView::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)object;
  // Updates run in passes, and the first is skipped here as it is in the tree.
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  CCircuitDoc* drawing = Circuit();
  if (HsHints::Code(hint) == HsHints::kSelection && sender != this && doc != nullptr && doc->CircuitResults() != nullptr &&
      drawing != nullptr) {
    // The devices the document marks selected.
    const CShowCircuitDoc& results = *doc->CircuitResults();
    std::vector<bool> devices;
    for (const auto& e : drawing->Elements())
      if (e != nullptr) devices.push_back(e->IsDevice());
    // Only devices can be marked, and any nonzero state marks them. That includes the higher bits,
    // which in the tree stand for single value items. Both bounds are tested because the results
    // and the drawing are counted separately.
    MirrorSelection([&](std::size_t i) {
      return i < results.Count() && i < devices.size() && devices[i] && results.GetElementRecord(i).state != 0;
    });
  }
  if (HsHints::Code(hint) == HsHints::kPhase) ShowPhase();
  Invalidate();
}

void HsCircuitView::OnToggleTree() {
  if (HsCircuitFrame* frame = Frame()) frame->ToggleTreePane();
}

void HsCircuitView::OnUpdateToggleTree(kv::doc::CmdUI* ui) {
  const HsCircuitFrame* frame = Frame();
  ui->SetCheck(frame != nullptr && frame->TreePane() != nullptr ? 1 : 0);
}

void HsCircuitView::OnCloseTree() {
  // The test for an open pane matters: ToggleTreePane would open a tree if there were none to
  // close.
  if (HsCircuitFrame* frame = Frame())
    if (frame->TreePane() != nullptr) frame->ToggleTreePane();
}

void HsCircuitView::OnPaneCommand(kv::doc::CommandId id) {
  if (HsCircuitFrame* frame = Frame()) frame->OnPaneCommand(id);
}

void HsCircuitView::OnUpdatePaneCommand(kv::doc::CmdUI* ui) {
  if (HsCircuitFrame* frame = Frame()) frame->OnUpdatePaneCommand(ui);
}

void HsCircuitView::OnFieldCommand(kv::doc::CommandId id) {
  if (HsCircuitFrame* frame = Frame()) frame->OnFieldCommand(id);
}

void HsCircuitView::OnUpdateFieldCommand(kv::doc::CmdUI* ui) {
  if (HsCircuitFrame* frame = Frame()) frame->OnUpdateFieldCommand(ui);
  else ui->Enable(false);
}

bool HsCircuitView::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // The add-in commands of a results window before the picture view's own.
  return AcValuesWnd::RunAddinCommand(id, code) || ResultsSchematicView::OnCmdMsg(id, code, ui, extra);
}

// The map is built at the first call and shared by all views of this class. The tree closes
// through its own command, while kTreePane toggles it. The update range starts one after
// kPaneFirst, so that pane's command has no update handler here.
const kv::doc::CommandMap& HsCircuitView::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsCircuitView>(ResultsSchematicView::GetCommandMap())
                                             .On(C::kTreePane, &HsCircuitView::OnToggleTree)
                                             .OnUpdate(C::kTreePane, &HsCircuitView::OnUpdateToggleTree)
                                             .On(C::kTreeClose, &HsCircuitView::OnCloseTree)
                                             .OnRange(C::kRebuild, C::kPaneLast, &HsCircuitView::OnPaneCommand)
                                             .OnUpdateRange(C::kPaneFirst + 1, C::kPaneLast, &HsCircuitView::OnUpdatePaneCommand)
                                             .OnRange(C::kXYPlot, C::kXYPlot, &HsCircuitView::OnFieldCommand)
                                             .OnUpdate(C::kXYPlot, &HsCircuitView::OnUpdateFieldCommand)
                                             .OnRange(C::kTable, C::kTable, &HsCircuitView::OnFieldCommand)
                                             .OnUpdate(C::kTable, &HsCircuitView::OnUpdateFieldCommand);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The tree

namespace {

/// Copy texts split into name, symbol, value and unit; an element's own colour for the texts of
/// its unselected items.
class CircuitValueProvider : public kv::ui::CItemInfoProviderIntrinsic {
public:
  explicit CircuitValueProvider(HsCircuitTree* tree) : CItemInfoProviderIntrinsic(tree), circuitTree(tree) {}
  void GetCopyText(QString& out, QTreeWidgetItem* item, bool plain, unsigned format) override {
    // Blank-separated copies use mode 0 and text copies mode 1. Every other format gets the list
    // separator, matching the modes of CircuitItemCopyText.
    const int mode = format == kv::ui::kCopyBlank ? 0 : format == kv::ui::kCopyText ? 1 : 2;
    std::string text = circuitTree->CopyText(item, mode);
    if (plain) kv::common::StripLabelMarkup(text);
    out = QString::fromStdString(text);
  }
  void GetItemColors(kv::ui::ItemColors& out, QTreeWidgetItem* item) override {
    // The base colours are set first and remain in force for selected items and for a document
    // without results; only the text colour is replaced after that.
    CItemInfoProviderIntrinsic::GetItemColors(out, item);
    const DavuZaduzEddy::ShowDoc* doc = circuitTree->Doc();
    if (doc == nullptr || doc->CircuitResults() == nullptr || item == nullptr || circuitTree->GetItemState(item, kv::gui::TVIS_SELECTED))
      return;
    // The element index is stored at the top-level item alone. Items below it hold the kind of
    // their line, so the climb to the root has to come before the lookup.
    QTreeWidgetItem* root = item;
    while (root->parent() != nullptr) root = root->parent();
    const std::size_t element = static_cast<std::size_t>(circuitTree->GetItemData(root));
    out.text = doc->CircuitResults()->GetElementColor(element, gfx::GetSysColor(gfx::COLOR_WINDOWTEXT));
  }
  HsCircuitTree* circuitTree;
};

}  // namespace

HsCircuitTree::HsCircuitTree() {
  setObjectName(QStringLiteral("hs-circuit-tree"));
  setHeaderHidden(true);
  setRootIsDecorated(true);
  // The formatted tree's selection rules first; a move from one item to another is then the
  // document's selection.
  auto base = selChanged;
  // The earlier handler is captured by value before it is replaced, so the call reaches the old
  // one and not this lambda again. filling_ keeps selection changes made by the code itself from
  // being written to the document.
  selChanged = [this, base](QTreeWidgetItem* old, QTreeWidgetItem* now, kv::gui::SelectCause cause, int extra) {
    if (base) base(old, now, cause, extra);
    if (!filling_ && old != now) OnTreeSelection();
  };
  rightClick = [this](QTreeWidgetItem* item) {
    if (item == nullptr) return;
    // The item is remembered because the menu's command arrives without it; OnExpandCollapseAll
    // works on this item.
    context_ = item;
    kv::gui::PopupMenu menu(kTreeMenu, this, "Values");
    menu.Track(QCursor::pos());
  };
}

HsCircuitTree::~HsCircuitTree() {
  // The frame drops its pointers to this tree. If the frame goes first or closes the pane, it has
  // already set frame_ to null and this is skipped.
  if (frame_ != nullptr) frame_->ClearTreePane();
}

DavuZaduzEddy::ShowDoc* HsCircuitTree::Doc() const { return dynamic_cast<DavuZaduzEddy::ShowDoc*>(GetDocument()); }

kv::doc::Frame* HsCircuitTree::GetParentFrame() const {
  // The frame given by SetFrame takes precedence; the walk up the widget parents serves a tree
  // that has none set.
  if (frame_ != nullptr) return frame_;
  return FrameAbove(this);
}

namespace {
// The tree's images: 14 element images by the tree's image number (1 resistor, 2 capacitor, 3
// inductor, 4 voltage source, 5 current source, 6 field element; drawn from the circuit
// editor's tool strip), then the value images 19, 6, 8, 9, 20, 10, 14 and 28 of the Values
// window's strip, which the string sets' entries name from 14 on.
const kv::gui::ImageList& CircuitTreeImages() {
  static const kv::gui::ImageList images = [] {
    kv::gui::ImageList list;
    const QPixmap tools = kv::gui::LoadBitmap(145);
    // Indexed by image number, giving the position in the tool strip; -1 means no picture. Numbers
    // 2 and 3 are swapped between the two: image 2 is tool 3, and image 3 is tool 2.
    constexpr int kToolOf[7] = {-1, 1, 3, 2, 4, 5, 6};
    for (int i = 0; i < 14; ++i) {
      const int tool = i < 7 ? kToolOf[i] : -1;
      if (tool >= 0 && !tools.isNull() && tool < tools.width() / 16) {
        list.Add(kv::gui::StripImage(tools, tool, 16));
      } else {
        // Numbers without a tool still get a transparent image. Leaving them out would shift the
        // later ones, and the string sets count on the value images starting at 14.
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        list.Add(blank);
      }
    }
    const QPixmap values = kv::gui::LoadBitmap(192);
    for (int i : {19, 6, 8, 9, 20, 10, 14, 28}) list.Add(values.isNull() ? QPixmap() : kv::gui::StripImage(values, i, 16));
    return list;
  }();
  return images;
}
}  // namespace

// Builds one top-level item per element once, then fills in the values. filling_ is held
// throughout, so the many changes reach the document as the single selection report at the end.
// OpenTreePane calls this every time, hence the guard.
void HsCircuitTree::OnInitialUpdate() {
  if (initialised_) return;
  initialised_ = true;
  SetImageList(&CircuitTreeImages());
  DavuZaduzEddy::ShowDoc* doc = Doc();
  const CShowCircuitDoc* circuit = doc != nullptr ? doc->CircuitResults() : nullptr;
  filling_ = true;
  if (circuit != nullptr)
    for (std::size_t i = 0; i < circuit->Count(); ++i) {
      const DavuZaduzEddy::CircuitElementRecord r = circuit->GetElementRecord(i);
      // Elements of other types get no item. Contains is false for them, and OnTreeSelection then
      // gives no state for them.
      if (r.device.type < 1 || r.device.type > 6) continue;
      // Element types 2 and 3 are numbered the other way round from the images: type 2 takes image
      // 3, which is cut from tool 2, and type 3 takes image 2 from tool 3.
      const int image = r.device.type == 2 ? 3 : r.device.type == 3 ? 2 : r.device.type;
      // An element without a label is named by its position counted from 1, so index 0 shows as
      // "1".
      const QString name = QString::fromStdString(r.device.label.empty() ? std::to_string(i + 1) : r.device.label);
      // Sorted by name, as the tree control's sorted insertion puts them.
      int at = 0;
      while (at < topLevelItemCount() && QString::compare(topLevelItem(at)->text(0), name, Qt::CaseInsensitive) <= 0) ++at;
      auto* item = new QTreeWidgetItem;
      item->setText(0, name);
      insertTopLevelItem(at, item);
      // Sorting by name separates the row from the element index, so the index is stored with the
      // item. ElementItem, the colours and the selection code all read it back from here.
      SetItemData(item, static_cast<quintptr>(i));
      SetItemImage(item, image, image);
      SetItemState(item, kv::gui::TVIS_BOLD, kv::gui::TVIS_BOLD);
    }
  FillElements();
  if (topLevelItemCount() > 0) topLevelItem(0)->setExpanded(true);
  CTreeViewFormatted::OnInitialUpdate();
  SetProvider(new CircuitValueProvider(this), [](kv::ui::ItemInfoProvider* p) { delete static_cast<CircuitValueProvider*>(p); });
  if (topLevelItemCount() > 0) {
    SelectItem(topLevelItem(0));
    SetItemState(topLevelItem(0), kv::gui::TVIS_SELECTED, kv::gui::TVIS_SELECTED);
  }
  filling_ = false;
  OnTreeSelection();
}

// Rebuilds the values under each element at the document's phase; the top-level items stay. The
// previous value of filling_ is restored instead of cleared, because OnInitialUpdate calls this in
// the middle of its own filling.
void HsCircuitTree::FillElements() {
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  const CShowCircuitDoc* circuit = doc != nullptr ? doc->CircuitResults() : nullptr;
  if (circuit == nullptr) return;
  const bool was = filling_;
  filling_ = true;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = topLevelItem(r);
    qDeleteAll(root->takeChildren());
    const std::size_t element = static_cast<std::size_t>(GetItemData(root));
    if (element >= circuit->Count()) continue;
    const CircuitElementRef ref(circuit, element);
    // Parent, last item and level carry over from one string set to the next, so a set that begins
    // at group 0 climbs back up from wherever the set before it ended.
    QTreeWidgetItem* parent = root;
    QTreeWidgetItem* last = nullptr;
    int level = 0;
    for (int set = ref.IsLumpedElement() ? 0 : 1; set <= 2; ++set) {
      const CCircuitStringSet s(ref, set, doc->GetPhase());
      for (const CCircuitStringSet::Line& line : s.lines) {
        // A deeper entry goes under the last item (one level down); a shallower one climbs
        // one parent per level.
        if (line.group > level) {
          // When the very first line already has a deeper group there is no last item, and it goes
          // directly under the element.
          if (last != nullptr) parent = last;
          level = line.group;
        } else if (line.group < level) {
          // Groups may jump by more than one while the tree goes down just one item, so the climb
          // also stops at the root. After groups 0, 2, 0 the first step already reaches the root
          // with level at 1; the assignment after the loop then sets level to 0.
          while (level > line.group && parent != root) {
            parent = parent->parent();
            --level;
          }
          level = line.group;
        }
        auto* item = new QTreeWidgetItem(parent);
        item->setText(0, QString::fromStdString(line.text));
        // The cast through a signed type keeps negative kinds intact; FollowDocumentSelection
        // casts back the same way.
        SetItemData(item, static_cast<quintptr>(static_cast<std::intptr_t>(line.kind)));
        SetItemImage(item, line.code, line.code);
        last = item;
      }
    }
  }
  filling_ = was;
}

// Null for elements without a top-level item.
QTreeWidgetItem* HsCircuitTree::ElementItem(int element) const {
  for (int r = 0; r < topLevelItemCount(); ++r)
    if (static_cast<int>(GetItemData(topLevelItem(r))) == element) return topLevelItem(r);
  return nullptr;
}

bool HsCircuitTree::Contains(int element) const { return ElementItem(element) != nullptr; }

// An element counts as selected when its own item or any item below it is. The result is 1 or 0
// because OnTreeSelection stores it directly as the state.
int HsCircuitTree::IsSelected(int element) const {
  QTreeWidgetItem* root = ElementItem(element);
  if (root == nullptr) return 0;
  std::vector<QTreeWidgetItem*> stack{root};
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    if (GetItemState(item, kv::gui::TVIS_SELECTED)) return 1;
    for (int c = 0; c < item->childCount(); ++c) stack.push_back(item->child(c));
  }
  return 0;
}

// Writes the tree's selection to the document and then tells the other views. As the sender, this
// tree skips FollowDocumentSelection when the hint comes round to it.
void HsCircuitTree::OnTreeSelection() {
  DavuZaduzEddy::ShowDoc* doc = Doc();
  if (doc == nullptr || doc->MutableCircuitResults() == nullptr) return;
  doc->MutableCircuitResults()->SetElementStates([this](std::size_t i) -> std::optional<std::int32_t> {
    if (!Contains(static_cast<int>(i))) return std::nullopt;
    return IsSelected(static_cast<int>(i));
  });
  NotifyViews(*doc, this, HsHints::kSelection);
}

// Copies the document's states onto the items and scrolls to the first one selected. filling_ is
// set so that these changes are not reported back as a new selection.
void HsCircuitTree::FollowDocumentSelection() {
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  const CShowCircuitDoc* circuit = doc != nullptr ? doc->CircuitResults() : nullptr;
  if (circuit == nullptr) return;
  filling_ = true;
  QTreeWidgetItem* first = nullptr;
  for (int r = 0; r < topLevelItemCount(); ++r) {
    QTreeWidgetItem* root = topLevelItem(r);
    const std::size_t element = static_cast<std::size_t>(GetItemData(root));
    const std::int32_t flags = element < circuit->Count() ? circuit->GetElementRecord(element).state : 0;
    std::vector<QTreeWidgetItem*> stack{root};
    while (!stack.empty()) {
      QTreeWidgetItem* item = stack.back();
      stack.pop_back();
      const int data = item == root ? 0 : static_cast<int>(static_cast<std::intptr_t>(GetItemData(item)));
      // Kinds -1 to -4 have bits of their own, 4 to 7, and all other items share bit 0 with the
      // element. A state of 1 selects the element and its ordinary values, while 32, which is bit
      // 5, selects only items of kind -2.
      const int bit = data <= -1 && data >= -4 ? 3 - data : 0;
      const bool on = ((flags >> bit) & 1) != 0;
      SetItemState(item, on ? kv::gui::TVIS_SELECTED : 0u, kv::gui::TVIS_SELECTED);
      if (on && first == nullptr) first = item;
      // Children are pushed last to first, so they leave the stack from top to bottom and "first"
      // is really the uppermost selected item.
      for (int c = item->childCount() - 1; c >= 0; --c) stack.push_back(item->child(c));
    }
  }
  if (first != nullptr) scrollToItem(first);
  filling_ = false;
}

void HsCircuitTree::OnUpdate(kv::doc::View* sender, long hint, const kv::doc::HintObject& object) {
  (void)object;
  if (HsHints::Pass(hint) == HsHints::kFirstPass) return;
  const long code = HsHints::Code(hint);
  // A tree made after the document's general update fills at its initial update.
  if (sender == nullptr || code == HsHints::kTime || code == HsHints::kPhase) FillElements();
  if (code == HsHints::kSelection && sender != this) FollowDocumentSelection();
  viewport()->update();
}

std::string HsCircuitTree::CopyText(QTreeWidgetItem* item, int mode) const {
  return item == nullptr ? std::string() : CircuitItemCopyText(item->text(0).toStdString(), mode);
}

void HsCircuitTree::Copy() {
  if (kv::gui::DataSource* source = CreateDataSource()) kv::gui::DataSource::SetClipboard(source);
}

// Opens or closes the item last right-clicked together with everything below it. That item's
// selection state is read once before the loop and given to the whole branch.
void HsCircuitTree::OnExpandCollapseAll(kv::doc::CommandId id) {
  if (context_ == nullptr) return;
  const bool expand = id == C::kExpandAll;
  const unsigned state = GetItemState(context_, kv::gui::TVIS_SELECTED);
  std::vector<QTreeWidgetItem*> stack{context_};
  while (!stack.empty()) {
    QTreeWidgetItem* item = stack.back();
    stack.pop_back();
    item->setExpanded(expand);
    SetItemState(item, state, kv::gui::TVIS_SELECTED);
    for (int c = 0; c < item->childCount(); ++c) stack.push_back(item->child(c));
  }
  viewport()->update();
}

void HsCircuitTree::OnCloseTree() {
  // The command goes by way of the schematic, whose handler has the frame close the pane. This
  // tree has to survive until the call returns; see the deferred deletion in CloseTreePane.
  if (frame_ != nullptr)
    if (HsCircuitView* view = frame_->CircuitView()) view->OnCmdMsg(C::kTreeClose, 0, nullptr, nullptr);
}

bool HsCircuitTree::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  // The tree's own commands come first and the add-in ones after, the reverse of the schematic's
  // order.
  return kv::doc::View::OnCmdMsg(id, code, ui, extra) || AcValuesWnd::RunAddinCommand(id, code);
}

// Cut runs the same handler as copy: the items show results, so nothing is removed.
const kv::doc::CommandMap& HsCircuitTree::GetCommandMap() const {
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<HsCircuitTree>(kv::doc::View::GetCommandMap())
                                             .On(C::kCopy, &HsCircuitTree::Copy)
                                             .On(C::kCut, &HsCircuitTree::Copy)
                                             .On(C::kTreeClose, &HsCircuitTree::OnCloseTree)
                                             .OnRange(C::kCollapseAll, C::kExpandAll, &HsCircuitTree::OnExpandCollapseAll);
  return map;
}

// ---------------------------------------------------------------------------------------------
// The frame

HsCircuitFrame::HsCircuitFrame() { SetTitlePrefix("Circuit"); }

HsCircuitFrame::~HsCircuitFrame() {
  // The tree sits in a dock that is a child of this frame and is destroyed after this body has
  // run. Clearing the link keeps its destructor from calling into a frame that is already half
  // gone.
  if (tree_ != nullptr) tree_->SetFrame(nullptr);
}

DavuZaduzEddy::ShowDoc* HsCircuitFrame::Doc() const {
  HsCircuitView* view = CircuitView();
  return view != nullptr ? view->Doc() : nullptr;
}

// The help subject is the tree when it has the focus, otherwise the schematic, and without a
// schematic whatever widget has the focus.
QWidget* HsCircuitFrame::HelpTarget() const {
  if (tree_ != nullptr && tree_->hasFocus()) return tree_;
  if (HsCircuitView* view = CircuitView()) return view;
  return QApplication::focusWidget();
}

unsigned long HsCircuitFrame::CommandHelpId(unsigned long id) const { return CircuitWindowHelpId(id, HelpTarget()); }

bool HsCircuitFrame::OnCommandHelp(unsigned long id) {
  OpenCircuitWindowHelp(id, HelpTarget());
  return true;
}

void HsCircuitFrame::ActivateFrame(bool show) {
  CFloatFrame::ActivateFrame(show);
  if (kv::ui::HelpContext* help = kv::ui::HelpContext::Current())
    help->Notify(kv::ui::HID_BASE_RESOURCE + kCircuitWindowHelpId);
}

HsCircuitView* HsCircuitFrame::CircuitView() const { return dynamic_cast<HsCircuitView*>(GetActiveView()); }

// Fails when the document is of another type, the base class cannot create the frame, or its
// active view is not a circuit view; OpenHsCircuitWindow then destroys the frame. The base call
// has to come before CircuitView, which asks for the active view.
bool HsCircuitFrame::Create(const kv::doc::CreateContext& context) {
  auto* doc = dynamic_cast<DavuZaduzEddy::ShowDoc*>(context.document);
  if (doc == nullptr || !CFloatFrame::Create(context) || CircuitView() == nullptr) return false;
  // F1 asks for the help of the window, of its focused part or of a highlighted menu item.
  SetUpCircuitWindowHelp(*this, [this] { OnCommandHelp(0); });
  auto* bar = new QToolBar(QStringLiteral("Circuit"), this);
  bar->setObjectName(QStringLiteral("hs-circuit-toolbar"));
  bar->setMovable(false);
  for (const auto& [text, id] : {std::pair{"Element tree", C::kTreePane}, std::pair{"Extents", C::kZoomExtents},
                                 std::pair{"XY plot", C::kXYPlot}, std::pair{"Table", C::kTable}}) {
    QAction* a = bar->addAction(QString::fromLatin1(text));
    a->setData(id);
    // A button sends its command through the frame's routing and then refreshes the command states
    // at once, so that check marks follow the click.
    QObject::connect(a, &QAction::triggered, this, [this, id = id] {
      OnCmdMsg(id, 0, nullptr, nullptr);
      OnIdleUpdateCmdUI();
    });
  }
  timeBox_ = new QComboBox(bar);
  timeBox_->setObjectName(QStringLiteral("circuit-time-box"));
  timeBox_->setMinimumWidth(100);
  timeAction_ = bar->addWidget(timeBox_);
  // The problem is never transient here: the time box stays hidden.
  timeAction_->setVisible(false);
  phaseBox_ = new QComboBox(bar);
  phaseBox_->setObjectName(QStringLiteral("circuit-phase-box"));
  phaseBox_->setEditable(true);
  phaseBox_->setMinimumWidth(100);
  phaseBox_->setMaxVisibleItems(10);
  phaseAction_ = bar->addWidget(phaseBox_);
  phaseAction_->setVisible(ProblemProps::IsHarmonic(doc->Kind()));
  addToolBar(Qt::TopToolBarArea, bar);
  const double step = kv::common::AppSettings().GetAnimationPhaseStep();
  // Adding the first item to an empty box makes it current and puts its text in the edit. The
  // document's phase is therefore written after the list, and the signals are connected after
  // both, so that setting up the box does not change the phase.
  filling_ = true;
  for (float v : FloatSequence(0, static_cast<float>(step), 360)) phaseBox_->addItem(PhaseText(v), v);
  // The phase of the document's field frame, which the document holds.
  phaseBox_->setEditText(PhaseText(doc->GetPhase()));
  filling_ = false;
  QObject::connect(phaseBox_, qOverload<int>(&QComboBox::activated), this, [this](int) { OnPhaseTyped(); });
  QObject::connect(phaseBox_->lineEdit(), &QLineEdit::editingFinished, this, [this] { OnPhaseTyped(); });
  if (kv::doc::Application* app = kv::doc::Application::Current())
    if (kv::base::Profile* profile = app->GetProfile())
      layout_.Load(static_cast<int>(profile->GetProfileInt(kLayoutSection, "Layout", 2)),
                   profile->GetProfileString(kLayoutSection, "Views", ""));
  return true;
}

// Takes the phase from the box, whether picked or typed. Text that is not a number is ignored and
// stays in the box.
void HsCircuitFrame::OnPhaseTyped() {
  if (filling_) return;
  DavuZaduzEddy::ShowDoc* doc = Doc();
  bool ok = false;
  const double x = phaseBox_->currentText().trimmed().toDouble(&ok);
  if (!ok || doc == nullptr) return;
  // A repeat is passed over only if the document already has this phase to 5 digits. The typed
  // value is normalized before the comparison, and a value that has not reached the document goes
  // through again.
  if (lastTyped_ && *lastTyped_ == x && EqualToDigits(NormalizePhase(x), doc->GetPhase(), 5)) return;
  // One Enter reports the value more than once (the edit and the list): repeats in the same
  // turn of the event loop are passed over, a later Enter of the same phase repaints again.
  lastTyped_ = x;
  // With the frame as context, the timer does not fire once the frame has been destroyed.
  QTimer::singleShot(0, this, [this] { lastTyped_.reset(); });
  ChangePhase(*doc, x);
}

bool HsCircuitFrame::ControlShown(kv::doc::CommandId id) const {
  // This reports whether the toolbar shows the control at all, through its action; ids other than
  // the two boxes give false.
  const QAction* a = id == C::kPhaseBox ? phaseAction_ : id == C::kTimeBox ? timeAction_ : nullptr;
  return a != nullptr && a->isVisible();
}

// Creates the pane at the first call and otherwise just shows it.
void HsCircuitFrame::OpenTreePane() {
  HsCircuitView* view = CircuitView();
  if (view == nullptr || view->GetDocument() == nullptr) return;
  if (tree_ == nullptr) {
    std::string caption = kv::common::LoadResString(kTreeCaption);
    // Only the part before the first line break becomes the title. Without a break find gives
    // npos, and the whole text is kept.
    caption = caption.substr(0, caption.find('\n'));
    dock_ = new kv::gui::DockPane(QString::fromStdString(caption), kTreePaneId, this);
    dock_->setObjectName(QStringLiteral("hs-circuit-tree-pane"));
    dock_->setMinimumWidth(150);
    tree_ = new HsCircuitTree;
    tree_->SetFrame(this);
    dock_->setWidget(tree_);
    // The tree must have its frame and its document before OnInitialUpdate. That call marks the
    // tree as initialised before it looks for a document, so without one the element items would
    // never be made.
    view->GetDocument()->AddView(tree_);
    addDockWidget(Qt::LeftDockWidgetArea, dock_);
  }
  tree_->OnInitialUpdate();
  dock_->show();
}

void HsCircuitFrame::CloseTreePane() {
  if (tree_ == nullptr) return;
  HsCircuitTree* tree = tree_;
  // Both links are cut before the deletion, which happens later: by then a new tree may be open,
  // and the old one's destructor must not clear the frame's pointers to it.
  tree_ = nullptr;
  tree->SetFrame(nullptr);
  if (dock_ != nullptr) {
    removeDockWidget(dock_);
    dock_->hide();
    // The close command may come from the tree inside this dock, so deletion waits for the event
    // loop instead of happening within that tree's own handler.
    dock_->deleteLater();
  }
  dock_ = nullptr;
}

void HsCircuitFrame::ToggleTreePane() {
  if (tree_ != nullptr) CloseTreePane();
  else OpenTreePane();
  // The dock takes or frees space beside the schematic, so the drawing is fitted to the window
  // again.
  if (HsCircuitView* view = CircuitView()) view->OnCmdMsg(C::kZoomExtents, 0, nullptr, nullptr);
}

void HsCircuitFrame::OnPaneCommand(kv::doc::CommandId id) {
  // Only the schematic has a view here: the panes' flags change and it stays the one view.
  if (id != C::kRebuild) {
    const int pane = static_cast<int>(id - C::kPaneFirst);
    layout_.SetVisible(pane, !layout_.At(pane).visible);
    // The schematic cannot be switched off: toggling pane 0 hides it for a moment and this shows
    // it again. Arrange(-1) then recomputes the cells in the current mode.
    if (!layout_.At(0).visible) layout_.SetVisible(0, true);
    layout_.Arrange(-1);
  }
  if (HsCircuitView* view = CircuitView()) view->Invalidate();
}

void HsCircuitFrame::OnUpdatePaneCommand(kv::doc::CmdUI* ui) {
  const DavuZaduzEddy::ShowDoc* doc = Doc();
  // The pane commands are enabled for transient problems only, while the check mark shows the
  // pane's flag in any case.
  ui->Enable(doc != nullptr && ProblemProps::IsTransient(doc->Kind()));
  ui->SetCheck(layout_.At(static_cast<int>(ui->Id() - C::kPaneFirst)).visible ? 1 : 0);
}

void HsCircuitFrame::OnArrange(kv::doc::CommandId id) {
  // The distance from kArrangeFirst is the layout mode. The repaint is left out when no pane
  // changed its cell.
  if (layout_.Arrange(static_cast<int>(id - C::kArrangeFirst)))
    if (HsCircuitView* view = CircuitView()) view->Invalidate();
}

void HsCircuitFrame::OnUpdateArrange(kv::doc::CmdUI* ui) {
  ui->SetCheck(layout_.Mode() == static_cast<int>(ui->Id() - C::kArrangeFirst) ? 1 : 0);
}

// XY plot and table belong to the field view, so the command is relayed to the first one with a
// contour; without such a view nothing happens.
void HsCircuitFrame::OnFieldCommand(kv::doc::CommandId id) {
  HsCircuitView* view = CircuitView();
  if (HsFieldView* field = FieldViewWithContour(view != nullptr ? view->GetDocument() : nullptr))
    field->OnCmdMsg(id, 0, nullptr, nullptr);
}

void HsCircuitFrame::OnUpdateFieldCommand(kv::doc::CmdUI* ui) {
  HsCircuitView* view = CircuitView();
  HsFieldView* field = FieldViewWithContour(view != nullptr ? view->GetDocument() : nullptr);
  // The field view sets the state of the command itself; the command is disabled when there is no
  // such view or it does not handle the id.
  if (field == nullptr || !field->OnCmdMsg(ui->Id(), kv::doc::kUpdateCode, ui, nullptr)) ui->Enable(false);
}

void HsCircuitFrame::OnNewWindow() {
  // Opens a further window on the same document, where ShowHsCircuitWindow would bring the
  // existing one to the front.
  if (DavuZaduzEddy::ShowDoc* doc = Doc()) OpenHsCircuitWindow(*doc);
}

// Section and keys have to match those read in Create, since the next window restores its layout
// from them.
void HsCircuitFrame::SaveLayout() const {
  if (kv::doc::Application* app = kv::doc::Application::Current())
    if (kv::base::Profile* profile = app->GetProfile()) {
      profile->WriteProfileInt(kLayoutSection, "Layout", layout_.Mode());
      profile->WriteProfileString(kLayoutSection, "Views", layout_.ViewsText());
    }
}

void HsCircuitFrame::closeEvent(QCloseEvent* event) {
  SaveLayout();
  CFloatFrame::closeEvent(event);
}

const kv::doc::CommandMap& HsCircuitFrame::GetCommandMap() const {
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<HsCircuitFrame>(CFloatFrame::GetCommandMap())
          .OnRange(C::kRebuild, C::kPaneLast, &HsCircuitFrame::OnPaneCommand)
          .OnUpdateRange(C::kPaneFirst + 1, C::kPaneLast, &HsCircuitFrame::OnUpdatePaneCommand)
          .OnRange(C::kArrangeFirst, C::kArrangeLast, &HsCircuitFrame::OnArrange)
          .OnUpdateRange(C::kArrangeFirst, C::kArrangeLast, &HsCircuitFrame::OnUpdateArrange)
          .On(C::kNewWindow, &HsCircuitFrame::OnNewWindow);
  return map;
}

// ---------------------------------------------------------------------------------------------

void RegisterHsCircuitClasses() {
  // Looking the name up first allows repeated calls, one for each window opened.
  if (kv::doc::RuntimeClass::Find(kViewClass) == nullptr) kv::doc::RuntimeClass::Register<HsCircuitView>(kViewClass);
}

// Brings the first existing circuit window of the document to the front, and opens one only if
// there is none.
HsCircuitFrame* ShowHsCircuitWindow(DavuZaduzEddy::ShowDoc& doc) {
  for (kv::doc::View* v : doc.Views())
    if (auto* view = dynamic_cast<HsCircuitView*>(v))
      if (auto* frame = dynamic_cast<HsCircuitFrame*>(view->GetParentFrame())) {
        frame->ActivateFrame();
        return frame;
      }
  return OpenHsCircuitWindow(doc);
}

HsCircuitFrame* OpenHsCircuitWindow(DavuZaduzEddy::ShowDoc& doc) {
  // Without circuit results there is nothing to show, and the caller gets null, as it does when
  // creation fails.
  if (doc.CircuitResults() == nullptr) return nullptr;
  RegisterHsCircuitClasses();
  auto* frame = new HsCircuitFrame;
  kv::doc::CreateContext context;
  context.document = &doc;
  context.viewClass = kv::doc::RuntimeClass::Find(kViewClass);
  if (!frame->Create(context) || frame->CircuitView() == nullptr) {
    frame->DestroyFrame();
    return nullptr;
  }
  // The schematic loads its drawing here. This comes before the tree is opened, because
  // ToggleTreePane ends by fitting the drawing to the window.
  frame->CircuitView()->OnInitialUpdate();
  frame->OnUpdateFrameTitle(true);
  // A new frame has no tree: it opens.
  frame->ToggleTreePane();
  // The phase of the field frame when there is one.
  if (HsFieldFrame* field = FieldFrameOf(doc))
    if (field->PhaseBox() != nullptr && frame->PhaseBox() != nullptr) frame->PhaseBox()->setEditText(field->PhaseBox()->currentText());
  frame->ActivateFrame();
  return frame;
}

}  // namespace kv::post::gui
