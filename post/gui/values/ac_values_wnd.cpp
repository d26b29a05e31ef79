/*
 * Mirrors the items of an AcValuesModel in a QTreeWidget and turns double clicks, expansions,
 * typed coordinates and menu commands into calls on that model or, through callbacks, on the field
 * view. The model holds the state: a change sets dirty_, and the next Sync discards the widget
 * items and builds new ones, refilling items_ and widgets_, the maps between widget items and
 * model items. Widget item pointers therefore do not survive a rebuild, while model items are what
 * the handlers pass around. Where the contour matters, syncContour is asked first, so that the
 * integrals follow the view's current contour.
 */
#include "post/gui/values/ac_values_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>

#include "common/problem_kind.h"

#include "platform/gui/frames.h"
#include "post/gui/values/ac_wizards.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/values/values_wnd.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;
using namespace DavuZaduzEddy;

// Parts that are empty are left out together with their separators, and the unit appears only
// beside a value. Name "A", symbol "B", value 0.5 and unit "T" give "A  B = 0.5 T"; a comment
// follows in parentheses. Six significant digits are kept, so 1234567 reads 1.23457e+06.
QString AcValuesItemText(const vv::ValuesItem& item) {
  QString text = QString::fromStdString(ValuesShownText(item.name));
  const QString symbol = QString::fromStdString(ValuesShownText(item.symbol));
  if (!symbol.isEmpty()) text += (text.isEmpty() ? QString() : QStringLiteral("  ")) + symbol;
  if (item.HasValue()) {
    char value[64];
    std::snprintf(value, sizeof value, "%.6g", item.value);
    text += QStringLiteral(" = ") + QString::fromUtf8(value);
    const QString unit = QString::fromStdString(ValuesShownText(item.unit));
    if (!unit.isEmpty()) text += QStringLiteral(" ") + unit;
  }
  if (!item.comment.empty()) text += QStringLiteral(" (") + QString::fromStdString(item.comment) + QStringLiteral(")");
  return text;
}

// The document and the contour are held by reference and must outlive the window. dirty_ starts
// out true, so the Sync below builds the first tree without waiting for a change in the model.
AcValuesWnd::AcValuesWnd(ShowDoc& doc, const AcContour& contour, QWidget* parent)
    : QWidget(parent), doc_(doc), contour_(contour) {
  setObjectName(QStringLiteral("ac-values-window"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("ac-values-tree"));
  tree_->setColumnCount(1);
  tree_->setHeaderHidden(true);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  // A double click activates the item instead; with Qt's default it would also open or close the
  // branch.
  tree_->setExpandsOnDoubleClick(false);
  layout->addWidget(tree_, 1);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  layout->addWidget(message_);

  model_ = std::make_unique<AcValuesModel>(doc, contour);
  // Either chapter pointer can be null, so it is tested before the callback is set.
  for (AcWizardChapter* w : {model_->Inductance(), model_->Impedance()})
    if (w) w->openWizard = [this](int chapter, int item) { OpenWizard(chapter, item); };
  // Several changes in a row lead to one queued Sync, because scheduled_ stays set until the timer
  // fires. It is cleared before Sync runs, so a later change can queue the next one.
  model_->Tree().onChanged = [this] {
    dirty_ = true;
    if (scheduled_) return;
    scheduled_ = true;
    // Rebuilding inside a tree signal would delete the item being signalled.
    QTimer::singleShot(0, this, [this] {
      scheduled_ = false;
      Sync();
    });
  };
  Sync();
  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* w, int) {
    if (vv::ValuesItem* item = ItemOf(w)) Activate(*item);
  });
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, true); });
  QObject::connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, false); });
  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* w, QTreeWidgetItem*) {
    if (rebuilding_) return;
    if (vv::ValuesItem* item = ItemOf(w)) {
      // The handler is taken out for the call and put back afterwards. Otherwise moving the caret
      // would queue a rebuild, which would also close a label editor that BeginLabelEdit has just
      // opened on the new current item.
      auto keep = model_->Tree().onChanged;
      model_->Tree().onChanged = nullptr;  // the caret alone changes nothing shown
      model_->Tree().SetCaret(item);
      model_->Tree().onChanged = keep;
    }
  });
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(tree_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { ShowContextMenu(p); });
  tree_->installEventFilter(this);
}

AcValuesWnd::~AcValuesWnd() {
  // The wizard works on chapters that belong to model_, so it has to go while the model still
  // exists; left to Qt's parent cleanup it would be deleted after the members. Deleting a null
  // pointer is harmless when no wizard is open.
  delete wizard_.data();
  model_->Tree().onChanged = nullptr;
}

// Filters key presses of both the tree and the label editor. Enter in the editor commits on the
// next turn of the event loop, because a successful commit rebuilds the tree and removes the
// editor whose event is still being handled here.
bool AcValuesWnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == editor_ && editor_ != nullptr && enter) {
      QTimer::singleShot(0, this, [this] { CommitLabel(); });
      return true;
    }
    if (watched == tree_ && enter) {
      // While a label is being edited, Enter on the tree is swallowed so that it does not activate
      // the current item.
      if (editor_ != nullptr) return true;
      if (vv::ValuesItem* item = ItemOf(tree_->currentItem())) Activate(*item);
      return true;
    }
    if (watched == tree_ && key->matches(QKeySequence::Copy)) {
      CopySelected();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void AcValuesWnd::ShowPointValues(double x, double y) {
  message_->clear();
  model_->Local().UpdateValuesAt(x, y);
  model_->Local().ExpandRoot(true);
  Sync();
}

void AcValuesWnd::OnDocumentUpdate(int hint) {
  // The low byte of the hint is its code and the higher bits are masked off: 0x103 is compared as
  // 0x03. A contour hint is not sent twice, since the call below delivers it anyway, but
  // syncContour still runs first to refresh the contour.
  if (syncContour && syncContour() && (hint & 0xFF) != AcHints::kContour) model_->OnUpdate(AcHints::kContour);
  model_->OnUpdate(hint);
  Sync();
}

void AcValuesWnd::OnContourChanged() {
  // Nothing when the copy already holds the view's contour (another pane's hint brought it).
  if (!syncContour || !syncContour()) return;
  model_->OnUpdate(AcHints::kContour);
  Sync();
}

// Cheap to call at any time: without a pending change it does nothing. A queued call that arrives
// after a direct one thus finds dirty_ already cleared.
void AcValuesWnd::Sync() {
  if (!dirty_) return;
  dirty_ = false;
  Rebuild();
}

// Deletes the widget items and creates new ones from the model, so callers must look their widget
// items up again afterwards. Signals are blocked meanwhile, which keeps the expansion and caret
// handlers from taking these changes for the user's. The scroll position is saved first because
// clearing the tree loses it.
void AcValuesWnd::Rebuild() {
  rebuilding_ = true;
  const QSignalBlocker block(tree_);
  const int scroll = tree_->verticalScrollBar()->value();
  // An open editor goes with the old tree, and text not yet committed is lost.
  if (editor_ != nullptr) {
    tree_->removeItemWidget(tree_->currentItem(), 0);
    editor_ = nullptr;
  }
  tree_->clear();
  items_.clear();
  widgets_.clear();
  for (const vv::ValuesItem* top : model_->Tree().TopLevel()) AddWidgetItem(*top, nullptr);
  if (const vv::ValuesItem* caret = model_->Tree().Caret())
    if (QTreeWidgetItem* w = WidgetItemOf(*caret)) tree_->setCurrentItem(w);
  tree_->verticalScrollBar()->setValue(scroll);
  rebuilding_ = false;
}

// Adds the item and, recursively, its children, and enters the pair in both maps. The expanded
// state comes from the model, which is how it survives a rebuild.
void AcValuesWnd::AddWidgetItem(const vv::ValuesItem& item, QTreeWidgetItem* parent) {
  auto* w = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  w->setText(0, AcValuesItemText(item));
  if (item.bold) {
    QFont f = w->font(0);
    f.setBold(true);
    w->setFont(0, f);
  }
  // Holds restricts the blue mark to the local chapter, so an item of another chapter with the
  // same id stays unmarked. A shown code of -1 matches nothing, as the id must be at least 0.
  if (shownColourMap && item.id >= 0 && item.id < kPointValueCount && model_->Local().Holds(item) &&
      item.id == shownColourMap())
    w->setForeground(0, QColor(0, 0, 255));
  // A subtree not yet computed has no children, and Qt would draw no arrow for it. The forced
  // indicator lets the user open it, which is what starts the computation.
  if (item.children.empty() && dynamic_cast<const AcIntegralSubtree*>(&item) != nullptr)
    w->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  items_[w] = const_cast<vv::ValuesItem*>(&item);
  widgets_[&item] = w;
  for (const vv::ValuesItem* child : item.children) AddWidgetItem(*child, w);
  w->setExpanded(item.expanded);
}

QTreeWidgetItem* AcValuesWnd::WidgetItemOf(const vv::ValuesItem& item) const {
  const auto it = widgets_.find(&item);
  return it == widgets_.end() ? nullptr : it->second;
}

// A null or unknown widget item gives null, so results of currentItem() and itemAt() can be passed
// in unchecked.
vv::ValuesItem* AcValuesWnd::ItemOf(const QTreeWidgetItem* w) const {
  const auto it = items_.find(w);
  return it == items_.end() ? nullptr : it->second;
}

void AcValuesWnd::OnExpandedByUser(QTreeWidgetItem* w, bool expand) {
  if (rebuilding_) return;
  vv::ValuesItem* item = ItemOf(w);
  // A signal that only repeats the state the model already has is ignored.
  if (item == nullptr || item->expanded == expand) return;
  if (!model_->AllowExpand(*item, expand)) {
    // Refused: the tree shows the chapter closed again.
    dirty_ = true;
    QTimer::singleShot(0, this, [this] { Sync(); });
    return;
  }
  // Must come before Toggle, which may compute integrals over this contour.
  if (syncContour && syncContour()) model_->OnUpdate(AcHints::kContour);
  if (auto* s = dynamic_cast<AcIntegralSubtree*>(item)) {
    // With at most one item in the integral chapter, opening its root goes through ActivateItem
    // rather than just setting the flag.
    model_->Integral().Toggle(*s);  // computed when opened for the first time
  } else if (item == model_->Integral().Root() && expand && model_->Integral().ItemCount() <= 1) {
    model_->ActivateItem(*item, false);
  } else {
    item->expanded = expand;
  }
  dirty_ = true;
  QTimer::singleShot(0, this, [this] { Sync(); });
}

// Takes a model item, since the Sync below may delete the widget item that was clicked. In the
// local chapter the root switches point picking, a coordinate opens its editor and a quantity
// becomes the colour map; its other items do nothing. Items of other chapters are left to the
// model.
void AcValuesWnd::Activate(vv::ValuesItem& item) {
  message_->clear();
  if (syncContour && syncContour()) {
    model_->OnUpdate(AcHints::kContour);
    Sync();
  }
  AcLocalChapter& local = model_->Local();
  if (local.Holds(item)) {
    if (&item == local.Root()) {
      if (togglePointMode) togglePointMode();
    } else if (item.id >= AcItems::kX && item.id <= AcItems::kAngle) {
      BeginLabelEdit(item);
    } else if (item.id >= 0 && item.id < kPointValueCount) {
      if (showColourMap) showColourMap(item.id);
    }
    return;
  }
  model_->ActivateItem(item, false);
  Sync();
}

bool AcValuesWnd::BeginLabelEdit(vv::ValuesItem& item) {
  // Pending changes are shown first: a later rebuild would close the editor, and the widget item
  // looked up below must be from the current tree.
  Sync();
  const std::optional<std::string> text = model_->Local().BeginLabelEdit(item);
  QTreeWidgetItem* w = WidgetItemOf(item);
  if (!text || w == nullptr) return false;
  // The id is kept rather than a pointer, and CommitLabel uses it to find the item again.
  editedId_ = item.id;
  // Rebuild takes the editor off the current item, so the edited item is made current.
  tree_->setCurrentItem(w);
  auto* editor = new QLineEdit(QString::fromStdString(*text));
  editor->setObjectName(QStringLiteral("ac-values-label-editor"));
  tree_->setItemWidget(w, 0, editor);
  editor_ = editor;
  editor->installEventFilter(this);
  editor->setFocus();
  editor->selectAll();
  return true;
}

bool AcValuesWnd::CommitLabel() {
  if (editor_ == nullptr) return false;
  vv::ValuesItem* item = model_->Local().FindItem(editedId_);
  if (item == nullptr) return false;
  if (!model_->Local().EndLabelEdit(*item, editor_->text().toStdString())) {
    // The editor stays open with the typed text, selected, and says why.
    message_->setText(QString::fromStdString(vv::StringOfId(35051)));
    editor_->selectAll();
    return false;
  }
  message_->clear();
  // With editor_ null, Rebuild skips its editor branch and clearing the tree takes the widget
  // away.
  editor_ = nullptr;
  dirty_ = true;
  Sync();
  if (pointTyped) {
    const Vec2 m = model_->Local().StoredPoint();
    // The factor turns the stored point into document units: with a factor of 1000, a stored 0.02
    // is passed on as 20.
    const double f = doc_.Model().Factor();
    pointTyped(m.x * f, m.y * f);
  }
  return true;
}

// Walks the model rather than the widgets, so children of collapsed items are copied too, indented
// by two spaces per level. Without a caret the clipboard keeps its content.
void AcValuesWnd::CopySelected() {
  const vv::ValuesItem* caret = model_->Tree().Caret();
  if (caret == nullptr) return;
  QString text;
  std::function<void(const vv::ValuesItem&, int)> add = [&](const vv::ValuesItem& i, int depth) {
    text += QString(depth * 2, QLatin1Char(' ')) + AcValuesItemText(i) + QStringLiteral("\n");
    for (const vv::ValuesItem* c : i.children) add(*c, depth + 1);
  };
  add(*caret, 0);
  QApplication::clipboard()->setText(text);
}

// Each vector covers three consecutive quantity numbers, and from 8 upwards the grouping depends
// on the problem kind. Number 14 gives 2 for AC magnetics but 4 for AC conduction; number 9 gives
// -1 for the first and 2 for the second.
int AcVectorOfQuantity(int q, int kind) {
  if (q >= 2 && q <= 4) return 0;
  if (q >= 5 && q <= 7) return 1;
  if (kind == KindCode(ProblemKind::AcMagnetics)) {
    if (q >= 13 && q <= 15) return 2;
    if (q >= 16 && q <= 18) return 3;
  } else if (kind == KindCode(ProblemKind::AcConduction)) {
    if (q >= 8 && q <= 10) return 2;
    if (q >= 11 && q <= 13) return 3;
    if (q >= 14 && q <= 16) return 4;
  }
  return -1;
}

int AcValuesWnd::SelectedCode() const {
  const vv::ValuesItem* caret = model_->Tree().Caret();
  return caret != nullptr ? caret->id : -1;
}

void AcValuesWnd::ShowContextMenu(QPoint treePoint) {
  QTreeWidgetItem* w = tree_->itemAt(treePoint);
  vv::ValuesItem* item = ItemOf(w);
  if (item == nullptr) return;
  tree_->setCurrentItem(w);
  // The menu's commands read the caret, so it must be on the clicked item before the menu opens.
  // The Sync that follows may delete w, which is not used after it.
  model_->Tree().SetCaret(item);
  Sync();
  kv::gui::PopupMenu menu(AcValuesCommands::kMenu, this, "Values");
  if (menu.Loaded()) menu.Track(tree_->viewport()->mapToGlobal(treePoint));
}

// Works without a field view too; point mode is toggled only when it is off, since a toggle would
// otherwise end it. The item is looked up after Fill and Sync, when both it and its widget can
// exist.
void AcValuesWnd::EnterPoint() {
  HsFieldView* view = fieldView ? fieldView() : nullptr;
  if (view != nullptr && !view->PointMode()) view->TogglePointMode();
  AcLocalChapter& local = model_->Local();
  if (local.ItemCount() <= 2) local.Fill();
  local.ExpandRoot(true);
  dirty_ = true;
  Sync();
  vv::ValuesItem* item = local.FindItem(doc_.PolarCoordinates() ? AcItems::kRadius : AcItems::kX);
  if (item == nullptr) return;
  if (QTreeWidgetItem* w = WidgetItemOf(*item)) tree_->scrollToItem(w);
  BeginLabelEdit(*item);
}

// With an indent of 20 the limits are 40 and 240: a frame of 600 gives 200, one of 1200 gives 240
// and one of 90 gives 40. An indentation of zero counts as 1.
int AcValuesWnd::GetPreferredWidth(int frameWidth) const {
  const int indent = std::max(tree_->indentation(), 1);
  return std::max(2 * indent, std::min(12 * indent, frameWidth / 3));
}

// Each command is a switch, with -1 turning its layer off. If the map shows code 5 and the caret
// is on 7, the colour map command changes to 7, and a second call turns it off. Isolines ignore
// which quantity is selected but still need one.
void AcValuesWnd::OnQuantityCommand(kv::doc::CommandId id) {
  HsFieldView* view = fieldView ? fieldView() : nullptr;
  const int code = SelectedCode();
  if (view == nullptr || code < 0 || code >= kPointValueCount) return;
  const int flags = view->DisplayFlags();
  namespace C = AcValuesCommands;
  if (id == C::kColourMap) {
    const bool shown = (flags & HsLayers::kColourMap) && view->Settings().colourQuantity == code;
    view->SetDisplay(1, shown ? -1 : code, nullptr, -1, -1);
  } else if (id == C::kVectors) {
    const int vector = AcVectorOfQuantity(SplitQuantityCode(code, doc_.Kind()).first, doc_.Kind());
    if (vector < 0) return;
    const bool shown = (flags & HsLayers::kVectors) && view->Settings().vectorKind == vector;
    view->SetDisplay(2, -1, nullptr, shown ? -1 : vector, -1);
  } else if (id == C::kIsolines) {
    view->SetDisplay(4, -1, nullptr, -1, (flags & HsLayers::kIsolines) ? -1 : 0);
  } else {
    return;  // the spare commands do nothing
  }
  view->RefreshNow();
  // Rebuilds the tree so that the blue mark moves to the quantity now shown.
  Refresh();
}

// Uses the same tests as OnQuantityCommand, so a checked colour map or vector entry is one that
// the command would turn off. Without a view the flags count as 0 and nothing is checked.
void AcValuesWnd::OnUpdateQuantityCommand(kv::doc::CmdUI* ui) {
  namespace C = AcValuesCommands;
  const HsFieldView* view = fieldView ? fieldView() : nullptr;
  const int code = SelectedCode();
  const bool quantity = code >= 0 && code < kPointValueCount;
  const int flags = view != nullptr ? view->DisplayFlags() : 0;
  switch (ui->Id()) {
    case C::kColourMap:
      ui->Enable(quantity && view != nullptr);
      ui->SetCheck(quantity && view != nullptr && (flags & HsLayers::kColourMap) && view->Settings().colourQuantity == code ? 1 : 0);
      break;
    case C::kVectors: {
      const int vector = quantity ? AcVectorOfQuantity(SplitQuantityCode(code, doc_.Kind()).first, doc_.Kind()) : -1;
      ui->Enable(vector >= 0 && view != nullptr);
      ui->SetCheck(vector >= 0 && view != nullptr && (flags & HsLayers::kVectors) && view->Settings().vectorKind == vector ? 1 : 0);
      break;
    }
    case C::kIsolines:
      ui->Enable(quantity && view != nullptr);
      ui->SetCheck((flags & HsLayers::kIsolines) ? 1 : 0);
      break;
    default: ui->Enable(quantity); break;  // the spare commands of a quantity
  }
}

const kv::doc::CommandMap& AcValuesWnd::GetCommandMap() const {
  namespace C = AcValuesCommands;
  // Built once and shared by the windows of this class. The ranges rely on consecutive ids: 35560
  // to 35562 are the layers, 35563 has its own handlers, and 35564 to 35566 are the spares.
  static const kv::doc::CommandMap map = kv::doc::CommandMap::Extend<AcValuesWnd>(kv::doc::CommandTarget::GetCommandMap())
                                             .OnRange(C::kColourMap, C::kIsolines, &AcValuesWnd::OnQuantityCommand)
                                             .OnUpdateRange(C::kColourMap, C::kIsolines, &AcValuesWnd::OnUpdateQuantityCommand)
                                             .On(C::kEnterPoint, &AcValuesWnd::OnEnterPoint)
                                             .OnUpdate(C::kEnterPoint, &AcValuesWnd::OnUpdateAlways)
                                             .OnRange(C::kSpare1, C::kSpare3, &AcValuesWnd::OnQuantityCommand)
                                             .OnUpdateRange(C::kSpare1, C::kSpare2, &AcValuesWnd::OnUpdateQuantityCommand)
                                             .OnUpdate(C::kSpare3, &AcValuesWnd::OnUpdateAlways)
                                             .On(C::kCopy, &AcValuesWnd::OnCopy)
                                             .OnUpdate(C::kCopy, &AcValuesWnd::OnUpdateAlways);
  return map;
}

namespace {
// One runner serves the whole program; being a local static, it is created on first use.
AcValuesWnd::AddinRunner& Runner() {
  static AcValuesWnd::AddinRunner runner;
  return runner;
}
}  // namespace

// An empty function removes the runner. The returned one lets the caller restore the earlier
// state.
AcValuesWnd::AddinRunner AcValuesWnd::SetAddinRunner(AddinRunner runner) {
  AddinRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

// Both ends of the range belong to it. Any code for such an id counts as handled, even with no
// runner installed, but only the command itself runs something.
bool AcValuesWnd::RunAddinCommand(kv::doc::CommandId id, int code) {
  if (id < kFirstAddinCommand || id > kLastAddinCommand) return false;
  if (code == kv::doc::kCommandCode && Runner()) Runner()(id, kAddinViewKind);
  return true;
}

// The window's own map comes first. Unlike RunAddinCommand, an add-in id is taken here only as a
// command with a runner installed; otherwise it fails the id test below and is reported as
// unhandled.
bool AcValuesWnd::OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) {
  if (DispatchFromMap(id, code, ui, extra)) return true;
  // Add-in commands chosen here run for a results window (view kind 3).
  if (id >= kFirstAddinCommand && id <= kLastAddinCommand && code == kv::doc::kCommandCode && Runner()) {
    Runner()(id, kAddinViewKind);
    return true;
  }
  // The field view's commands: its settings dialog, the legend, closing this pane.
  namespace H = HsCommands;
  if (id != H::kViewSettings && id != H::kValuesClose && id != H::kLegend && id != H::kLegendClose) return false;
  HsFieldView* view = fieldView ? fieldView() : nullptr;
  return view != nullptr && view->OnCmdMsg(id, code, ui, extra);
}

// At most one wizard is open. A closed dialog may still await its deferred deletion, so a hidden
// one is deleted at once, which also clears the QPointer. A visible one is merely raised, even if
// the other chapter was asked for.
void AcValuesWnd::OpenWizard(int chapterCode, int itemCode) {
  if (wizard_ != nullptr && !wizard_->isVisible()) delete wizard_.data();
  if (wizard_ != nullptr) {
    wizard_->raise();
    return;
  }
  QDialog* dialog = nullptr;
  if (chapterCode == AcItems::kImpedanceChapter && model_->Impedance())
    dialog = new AcImpedanceWizardDialog(doc_, model_->Impedance(), this);
  else if (chapterCode == AcItems::kInductanceChapter && model_->Inductance())
    dialog = new AcInductanceWizardDialog(doc_, contour_, model_->Inductance(), itemCode, this);
  if (dialog == nullptr) return;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  wizard_ = dialog;
  dialog->show();
}

// Null when no wizard is open or the open one is of the other type, so at most one of these two
// accessors returns a dialog.
AcImpedanceWizardDialog* AcValuesWnd::Impedance() const { return dynamic_cast<AcImpedanceWizardDialog*>(wizard_.data()); }
AcInductanceWizardDialog* AcValuesWnd::Inductance() const { return dynamic_cast<AcInductanceWizardDialog*>(wizard_.data()); }

}  // namespace kv::post::gui
