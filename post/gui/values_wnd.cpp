/*
 * Draws the values model as a one-column tree and turns the user's gestures back into model calls.
 * A model change marks the pane dirty through onChanged, and Sync, run directly or from a
 * zero-delay timer, recreates the widget items from the model's items. Two maps filled during that
 * rebuild link widget items and model items, and the gesture handlers find their model item
 * through them. The base pane works on whatever sources Start is given; ValuesWnd supplies those
 * of a results document, adds a wizard chapter and acts on the field view. Start creates the
 * model, so it must run before picks, updates or gestures arrive.
 */
#include "post/gui/values_wnd.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "platform/gfx/colours.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field_frame.h"
#include "post/gui/field_view.h"
#include "post/gui/wizard_dialogs.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;

namespace {
/// A label's markup as plain Unicode text: Greek groups ({g...}) as Greek letters, powers
/// ({+...}) as superscript digits, indices and other groups as their letters.
std::string ShownText(const std::string& text) {
  static const char* const superscripts[] = {"\u2070", "\u00b9", "\u00b2", "\u00b3", "\u2074",
                                             "\u2075", "\u2076", "\u2077", "\u2078", "\u2079"};
  std::string out;
  // Code letters of the groups still open, innermost last. Greek holds inside a g group at any
  // depth, a power only directly inside a + group. So "m{+-2}" pushes '+', turns '-' and '2' into
  // superscripts and pops at the brace, giving "m⁻²".
  std::vector<char> codes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // A doubled brace stands for one literal brace. It is tested before the group branch, which
    // would otherwise take the second brace as a code letter.
    if (c == '{' && i + 1 < text.size() && text[i + 1] == '{') {
      out += '{';
      ++i;
    } else if (c == '{' && i + 1 < text.size()) {
      codes.push_back(text[++i]);
    } else if (c == '}') {
      // A closing brace without an open group is dropped, as is every '&'.
      if (!codes.empty()) codes.pop_back();
    } else if (c != '&') {
      const bool greek = std::find(codes.begin(), codes.end(), 'g') != codes.end();
      const bool power = !codes.empty() && codes.back() == '+';
      // Bytes from 0x80 up belong to multi-byte UTF-8 characters and are copied one by one, so the
      // character comes out whole.
      if (greek && static_cast<unsigned char>(c) < 0x80) out += kv::gfx::SymbolToUnicode(std::string(1, c));
      else if (power && c >= '0' && c <= '9') out += superscripts[c - '0'];
      else if (power && c == '-') out += "\u207b";
      else out += c;
    }
  }
  return out;
}

QString ValueText(const vv::ValuesItem& item) {
  if (!item.HasValue()) return {};
  char text[64];
  // Six significant digits: 1234567 shows as 1.23457e+06 and 0.5 as 0.5.
  std::snprintf(text, sizeof text, "%.6g", item.value);
  return QString::fromUtf8(text);
}
}  // namespace

std::string ValuesShownText(const std::string& text) { return ShownText(text); }

ValuesTreePane::ValuesTreePane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("values-window"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  tree_ = new QTreeWidget(this);
  tree_->setObjectName(QStringLiteral("values-tree"));
  tree_->setColumnCount(1);
  tree_->setHeaderHidden(true);
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  // With the column sized to its contents and not stretched, a long line scrolls sideways in a
  // narrow pane.
  tree_->header()->setStretchLastSection(false);
  // A double click activates the item, so it must not open or close it as well.
  tree_->setExpandsOnDoubleClick(false);
  layout->addWidget(tree_, 1);
  message_ = new QLabel(this);
  message_->setObjectName(QStringLiteral("values-message"));
  message_->setWordWrap(true);
  layout->addWidget(message_);
}

// The order matters: the model is built on the stored sources, the extra chapter needs the model's
// tree, and both the chapter and onChanged are in place before Initialise. The first Sync fills
// the tree at once, because an empty item map forces a rebuild whatever dirty_ says.
void ValuesTreePane::Start(std::unique_ptr<vv::LocalValueSource> local, std::unique_ptr<vv::IntegralSource> integral,
                           const std::function<std::unique_ptr<vv::ValuesChapter>(vv::ValuesTree&)>& extra) {
  localSource_ = std::move(local);
  integralSource_ = std::move(integral);
  model_ = std::make_unique<vv::ValuesWindowModel>(*localSource_, *integralSource_);
  if (extra)
    if (std::unique_ptr<vv::ValuesChapter> chapter = extra(model_->Tree())) model_->AddChapter(std::move(chapter));
  model_->Tree().onChanged = [this] { ScheduleSync(); };
  model_->Initialise();
  Sync();

  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* w, int) {
    if (vv::ValuesItem* item = ItemOf(w)) Activate(*item);
  });
  tree_->installEventFilter(this);
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, true); });
  QObject::connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, false); });
  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* w, QTreeWidgetItem*) {
    if (rebuilding_) return;
    if (vv::ValuesItem* item = ItemOf(w); item != nullptr && item != model_->Tree().Caret()) {
      model_->Tree().onChanged = nullptr;  // the caret alone changes nothing shown
      model_->Tree().SetCaret(item);
      model_->Tree().onChanged = [this] { ScheduleSync(); };
    }
  });
}

ValuesTreePane::~ValuesTreePane() {
  // The callback captures this pane, so it is unhooked before the members go. The model is null if
  // Start never ran.
  if (model_ != nullptr) model_->Tree().onChanged = nullptr;
}

ValuesWnd::ValuesWnd(FieldFrame& frame, QWidget* parent) : ValuesTreePane(parent), frame_(frame) {
  ResultsDocument* doc = frame.Results();
  // Read before Start, because the integral source is constructed from contour_.
  if (FieldView* view = frame.MainView()) contour_ = view->ContourOf();
  // The window cannot exist without its frame's results document.
  Start(std::make_unique<vv::DocumentLocalSource>(*doc), std::make_unique<vv::DocumentIntegralSource>(*doc, contour_),
        [this, family = doc->Family()](vv::ValuesTree& tree) -> std::unique_ptr<vv::ValuesChapter> {
          std::unique_ptr<vv::WizardChapter> chapter;
          switch (vv::WizardIdForFamily(family)) {
            case vv::WizardIds::kCapacitance: chapter = std::make_unique<vv::CapacitanceChapter>(tree); break;
            case vv::WizardIds::kInductance: chapter = std::make_unique<vv::InductanceChapter>(tree); break;
            // With no chapter returned, Start adds none and wizardChapter_ is not set, so
            // OpenWizard has nothing to open.
            default: return nullptr;
          }
          // A borrowed pointer: the chapter itself is handed to the model.
          wizardChapter_ = chapter.get();
          wizardChapter_->openWizard = [this](int, int start) { OpenWizard(start); };
          return chapter;
        });
}

ValuesWnd::~ValuesWnd() {
  // The wizard works on the chapter, which goes before the child widgets would.
  delete wizard_.data();
}

bool ValuesTreePane::eventFilter(QObject* watched, QEvent* event) {
  // Return on an item does what a double click does (the tree's own activation signal comes
  // with a double click as well, so it cannot tell them apart).
  if (watched == editor_ && editor_ != nullptr && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Committed from the event loop: the commit rebuilds the tree, which deletes the editor.
      QTimer::singleShot(0, this, [this] { CommitLabel(); });
      // Consumes the key, so the line edit does not handle it too.
      return true;
    }
  }
  if (watched == tree_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // The label editor's Return comes up here too: it was the editor's.
      if (editor_ != nullptr) return true;
      if (vv::ValuesItem* item = ItemOf(tree_->currentItem())) Activate(*item);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ValuesTreePane::OnPick(float x, float y) {
  message_->clear();
  model_->Local().EvaluatePoint(x, y);
  model_->Local().ExpandRoot(true);
  // Draws the new values now; a timer already queued by onChanged then finds nothing dirty and
  // does no work.
  Sync();
}

void ValuesTreePane::OnContourChanged(const values::Contour& contour) {
  // Stored before the model is told, so the update runs with the new contour in place. OpenWizard
  // also hands this copy to a new wizard.
  contour_ = contour;
  model_->OnUpdate(vv::Hints::kContour, 0);
  Sync();
}

void ValuesTreePane::OnDocumentUpdate(int code, int flags, const values::Contour& contour) {
  if (code == vv::Hints::kContour) return;  // the view reports its contour itself
  contour_ = contour;                          // a length unit scales it
  model_->OnUpdate(code, flags);
  Sync();
}

void ValuesTreePane::ScheduleSync() {
  // Set even when a timer is pending, so several changes within one event end in a single rebuild
  // that shows them all.
  dirty_ = true;
  if (scheduled_) return;
  scheduled_ = true;
  // Rebuilding inside a tree signal would delete the item being signalled.
  QTimer::singleShot(0, this, [this] {
    scheduled_ = false;
    Sync();
  });
}

void ValuesTreePane::Sync() {
  if (!dirty_ && !items_.empty()) return;
  // Cleared before the rebuild, so a change reported meanwhile marks the tree dirty again.
  dirty_ = false;
  Rebuild();
}

// Replaces all widget items, so pointers to them do not survive this call. Blocked signals and
// rebuilding_ keep the programmatic expanding and selecting from being taken for the user's.
// Scroll position, caret and open items are carried over.
void ValuesTreePane::Rebuild() {
  rebuilding_ = true;
  const QSignalBlocker block(tree_);
  const int scroll = tree_->verticalScrollBar() ? tree_->verticalScrollBar()->value() : 0;
  // A rebuild ends an open label edit without committing its text.
  if (editor_ != nullptr) {
    tree_->removeItemWidget(tree_->currentItem(), 0);
    editor_ = nullptr;
  }
  tree_->clear();
  // The maps are keyed by or point to the items just deleted, so they are emptied together with
  // the tree.
  items_.clear();
  widgets_.clear();
  for (const vv::ValuesItem* top : model_->Tree().TopLevel()) AddWidgetItem(*top, nullptr);
  if (const vv::ValuesItem* caret = model_->Tree().Caret())
    if (QTreeWidgetItem* w = WidgetItemOf(*caret)) tree_->setCurrentItem(w);
  // Restored last, since making the caret's item current may scroll the tree.
  if (tree_->verticalScrollBar()) tree_->verticalScrollBar()->setValue(scroll);
  rebuilding_ = false;
}

void ValuesTreePane::AddWidgetItem(const vv::ValuesItem& item, QTreeWidgetItem* parent) {
  auto* w = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  // One column, "name symbol = value unit", so that a narrow pane shows the values.
  const std::string name = ShownText(item.name), symbol = ShownText(item.symbol), unit = ShownText(item.unit);
  QString text = QString::fromStdString(name);
  if (!symbol.empty()) text += (text.isEmpty() ? QString() : QStringLiteral("  ")) + QString::fromStdString(symbol);
  if (item.HasValue()) {
    text += QStringLiteral(" = ") + ValueText(item);
    if (!unit.empty()) text += QStringLiteral(" ") + QString::fromStdString(unit);
  }
  // A name "Energy" with symbol "W", value 0.5 and unit "J" reads "Energy  W = 0.5 J". Without a
  // value the unit is left out too.
  w->setText(0, text);
  if (!item.comment.empty()) w->setToolTip(0, QString::fromStdString(item.comment));
  if (item.bold) {
    QFont f = w->font(0);
    f.setBold(true);
    w->setFont(0, f);
  }
  // Closed integral quantities show an arrow so that the user can open them.
  if (item.children.empty() && dynamic_cast<const vv::QuantitySubtree*>(&item) != nullptr)
    w->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
  // The walk reads the model as const, but the gesture handlers change the item they look up.
  auto* mutableItem = const_cast<vv::ValuesItem*>(&item);
  items_[w] = mutableItem;
  widgets_[&item] = w;
  for (const vv::ValuesItem* child : item.children) AddWidgetItem(*child, w);
  w->setExpanded(item.expanded);
}

QTreeWidgetItem* ValuesTreePane::WidgetItemOf(const vv::ValuesItem& item) const {
  const auto it = widgets_.find(&item);
  return it == widgets_.end() ? nullptr : it->second;
}

// Null for an unknown widget item and for null itself, so the tree's current item can be passed
// unchecked.
vv::ValuesItem* ValuesTreePane::ItemOf(const QTreeWidgetItem* widgetItem) const {
  const auto it = items_.find(widgetItem);
  return it == items_.end() ? nullptr : it->second;
}

// Qt has already opened or closed the widget item when this runs. The model decides what really
// happens, and the scheduled rebuild makes the tree match it.
void ValuesTreePane::OnExpandedByUser(QTreeWidgetItem* widgetItem, bool expand) {
  if (rebuilding_) return;
  vv::ValuesItem* item = ItemOf(widgetItem);
  if (item == nullptr) return;
  if (item->expanded == expand) return;
  if (!model_->AllowExpand(*item, expand)) {
    // Refused: the model's flag is unchanged, so the rebuild puts the arrow back.
    dirty_ = true;
    ScheduleSync();
    return;
  }
  // The special cases come first; only an ordinary item has its flag set directly.
  if (model_->ClickIcon(*item)) {
    // An integral quantity: opened (computed when not cached) or closed.
  } else if (item == model_->Integral().Root()) {
    model_->ActivateItem(*item, false);
  } else if (item->chapter != nullptr && item == item->chapter->Root()) {
    item->chapter->ExpandRoot(expand);
  } else {
    item->expanded = expand;
  }
  dirty_ = true;
  ScheduleSync();
}

// Items of the local chapter are handled by the pane according to their activation kind, and None
// does nothing. All others go to the model, followed by an immediate redraw.
void ValuesTreePane::Activate(vv::ValuesItem& item) {
  message_->clear();
  if (model_->Local().Holds(item)) {
    switch (model_->Local().ActivationOf(item)) {
      case vv::LocalValuesChapter::Activation::TogglePointPicking: TogglePointPicking(); return;
      case vv::LocalValuesChapter::Activation::EditLabel: BeginLabelEdit(item); return;
      case vv::LocalValuesChapter::Activation::ShowColourMap: ShowColourMap(item.id); return;
      case vv::LocalValuesChapter::Activation::None: return;
    }
  }
  model_->ActivateItem(item, false);
  Sync();
}

void ValuesWnd::TogglePointPicking() {
  if (FieldView* view = frame_.MainView()) view->SetPickMode(!view->PickMode());
}

void ValuesWnd::ShowColourMap(int quantity) {
  FieldView* view = frame_.MainView();
  if (view == nullptr) return;
  values::PictureSettings s = view->Settings();
  s.colourQuantity = quantity;
  // Adds the colour map to the layers shown and leaves the others as they are.
  s.displayFlags |= picture::Layers::kColourMap;
  view->ApplyViewSettings(s);
  view->RecomputeDefaults(true);
  view->RedrawNow();
  frame_.PictureChanged();
}

// Keeps at most one wizard open: a second request raises the visible one, and its start item is
// ignored.
void ValuesWnd::OpenWizard(int startItem) {
  // A finished or cancelled wizard may still wait for its deletion.
  if (wizard_ != nullptr && !wizard_->isVisible()) delete wizard_.data();
  if (wizard_ != nullptr || wizardChapter_ == nullptr) {
    if (wizard_ != nullptr) wizard_->raise();
    return;
  }
  QDialog* dialog = nullptr;
  // The constructor creates only these two chapter kinds, so a chapter that is not the inductance
  // one can be cast statically.
  if (auto* inductance = dynamic_cast<vv::InductanceChapter*>(wizardChapter_))
    dialog = new InductanceWizardDialog(*frame_.Results(), contour_, inductance, startItem, this);
  else
    dialog = new CapacitanceWizardDialog(*frame_.Results(), contour_,
                                         static_cast<vv::CapacitanceChapter*>(wizardChapter_), startItem, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  wizard_ = dialog;
  dialog->show();
}

bool ValuesTreePane::BeginLabelEdit(vv::ValuesItem& item) {
  // Flushes pending changes first: a later rebuild would discard the editor, and the widget item
  // looked up below must be a current one.
  Sync();
  const std::optional<std::string> text = model_->Local().BeginLabelEdit(item);
  QTreeWidgetItem* w = WidgetItemOf(item);
  if (!text || w == nullptr) return false;
  // The id is kept rather than the pointer, and CommitLabel looks the item up again when the text
  // is committed.
  editedId_ = item.id;
  // Rebuild removes the editor from the current item, so the edited item has to be the current
  // one.
  tree_->setCurrentItem(w);
  auto* editor = new QLineEdit(QString::fromStdString(*text));
  editor->setObjectName(QStringLiteral("values-label-editor"));
  tree_->setItemWidget(w, 0, editor);
  editor_ = editor;
  editor->installEventFilter(this);
  editor->setFocus();
  editor->selectAll();
  return true;
}

void ValuesTreePane::CommitLabel() {
  // Return pressed twice queues two commits; the second finds no editor and stops here.
  if (editor_ == nullptr) return;
  vv::ValuesItem* item = model_->Local().FindItem(editedId_);
  if (item == nullptr) return;
  const std::string text = editor_->text().toStdString();
  if (!model_->Local().EndLabelEdit(*item, text)) {
    // The editor stays open with the typed text.
    message_->setText(QStringLiteral("Type two numbers, such as \"0.01 0.02\" (x y, or radius and angle in degrees)."));
    return;
  }
  message_->clear();
  // The tree is rebuilt (the item may be gone if the point has no value): the editor goes with it.
  editor_ = nullptr;
  // Forces the rebuild even if the model reported no change, since that is what removes the
  // editor.
  dirty_ = true;
  Sync();
}

}  // namespace kv::post::gui
