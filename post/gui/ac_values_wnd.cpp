/*
 * Mirrors the harmonic Values model in a Qt tree and turns clicks, expansions, keys and typed
 * coordinates into calls on that model. Rebuild throws the rows away and makes them anew from the
 * model's items, with two maps that link rows and items in both directions. Changes set dirty_,
 * and Sync rebuilds when it is set, so several changes can share one rebuild. Changes that arise
 * inside a tree signal wait for a zero timer. A row pointer must not be kept across a Sync,
 * because the rebuild deletes the row.
 */
#include "post/gui/ac_values_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

#include "post/gui/ac_wizards.h"
#include "post/gui/values_wnd.h"

namespace kv::post::gui {

namespace vv = kv::post::valuesview;
using namespace DavuZaduzEddy;

// Empty parts drop out together with their separators, and the unit appears just with a value.
// Name "Length", symbol "L", value 0.5, unit "m" and comment "x" give "Length  L = 0.5 m (x)". The
// comment is added as it stands, without ValuesShownText.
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
  // The column grows with its contents and is not stretched to the window, so long lines scroll
  // sideways instead of being cut off.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  // A double click activates an item here, so it must not open or close the branch as well.
  tree_->setExpandsOnDoubleClick(false);
  layout->addWidget(tree_, 1);
  message_ = new QLabel(this);
  message_->setWordWrap(true);
  layout->addWidget(message_);

  model_ = std::make_unique<AcValuesModel>(doc, contour);
  for (AcWizardChapter* w : {model_->Inductance(), model_->Impedance()})
    if (w) w->openWizard = [this](int chapter, int item) { OpenWizard(chapter, item); };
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
  // dirty_ starts out true, so this call fills the tree before the signals are connected.
  Sync();
  QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* w, int) {
    if (vv::ValuesItem* item = ItemOf(w)) Activate(*item);
  });
  QObject::connect(tree_, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, true); });
  QObject::connect(tree_, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* w) { OnExpandedByUser(w, false); });
  QObject::connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* w, QTreeWidgetItem*) {
    if (rebuilding_) return;
    if (vv::ValuesItem* item = ItemOf(w)) {
      auto keep = model_->Tree().onChanged;
      model_->Tree().onChanged = nullptr;  // the caret alone changes nothing shown
      model_->Tree().SetCaret(item);
      // Without this the later changes of the model would no longer reach the tree.
      model_->Tree().onChanged = keep;
    }
  });
  tree_->installEventFilter(this);
}

AcValuesWnd::~AcValuesWnd() {
  // As a child widget the wizard would be deleted by the QWidget destructor, after model_ is gone.
  // It works on the model's chapters, so it has to go first.
  delete wizard_.data();
  model_->Tree().onChanged = nullptr;
}

bool AcValuesWnd::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == editor_ && editor_ != nullptr && enter) {
      // A commit rebuilds the tree and drops the editor, which is still handling this key. The
      // timer lets it finish first.
      QTimer::singleShot(0, this, [this] { CommitLabel(); });
      return true;
    }
    if (watched == tree_ && enter) {
      // While a label is being edited, Enter at the tree is swallowed so that it does not activate
      // the item.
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
  // Rebuilds at once. A timer already set by onChanged then finds dirty_ cleared and does nothing.
  Sync();
}

void AcValuesWnd::OnDocumentUpdate(int hint) {
  // The low byte of a hint is its code. When the contour has changed and the hint is about
  // something else, the model hears of the contour first; a contour hint is passed on just once,
  // by the next line.
  if (syncContour && syncContour() && (hint & 0xFF) != AcHints::kContour) model_->OnUpdate(AcHints::kContour);
  model_->OnUpdate(hint);
  Sync();
}

void AcValuesWnd::Sync() {
  if (!dirty_) return;
  dirty_ = false;
  Rebuild();
}

// clear() loses the scroll position, so it is saved before and put back after the refill. The
// blocker and rebuilding_ keep the refill from looking like actions of the user.
void AcValuesWnd::Rebuild() {
  rebuilding_ = true;
  const QSignalBlocker block(tree_);
  const int scroll = tree_->verticalScrollBar()->value();
  // A rebuild ends an open label edit. With editor_ cleared, a CommitLabel still waiting on its
  // timer returns without effect.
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

void AcValuesWnd::AddWidgetItem(const vv::ValuesItem& item, QTreeWidgetItem* parent) {
  auto* w = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
  w->setText(0, AcValuesItemText(item));
  if (item.bold) {
    QFont f = w->font(0);
    f.setBold(true);
    w->setFont(0, f);
  }
  if (shownColourMap && item.id >= 0 && item.id < kPointValueCount && model_->Local().Holds(item) &&
      item.id == shownColourMap())
    w->setForeground(0, QColor(0, 0, 255));
  // An integral that has not been opened has no children yet, but needs the arrow so that the user
  // can open it and have it computed.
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

vv::ValuesItem* AcValuesWnd::ItemOf(const QTreeWidgetItem* w) const {
  const auto it = items_.find(w);
  return it == items_.end() ? nullptr : it->second;
}

// Passes an expansion by the user on to the model. The contour is brought up to date first, since
// opening an integral may compute it. The rebuild waits for the timer because this runs inside the
// tree's own signal.
void AcValuesWnd::OnExpandedByUser(QTreeWidgetItem* w, bool expand) {
  if (rebuilding_) return;
  vv::ValuesItem* item = ItemOf(w);
  if (item == nullptr || item->expanded == expand) return;
  if (syncContour && syncContour()) model_->OnUpdate(AcHints::kContour);
  if (auto* s = dynamic_cast<AcIntegralSubtree*>(item)) {
    model_->Integral().Toggle(*s);  // computed when opened for the first time
  } else if (item == model_->Integral().Root() && expand && model_->Integral().ItemCount() <= 1) {
    // Opening the integral root while the chapter holds at most one item takes the same way as a
    // double click on it.
    model_->ActivateItem(*item, false);
  } else {
    item->expanded = expand;
  }
  dirty_ = true;
  QTimer::singleShot(0, this, [this] { Sync(); });
}

// Local items are settled here: the root switches point picking, a coordinate opens its editor,
// and a point value asks the view for its colour map. Items of other chapters go to the model.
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
  // A pending rebuild is done now, because later it would delete the editor; the row is looked up
  // after it for the same reason.
  Sync();
  const std::optional<std::string> text = model_->Local().BeginLabelEdit(item);
  QTreeWidgetItem* w = WidgetItemOf(item);
  if (!text || w == nullptr) return false;
  // The id is kept rather than the item, and CommitLabel looks the item up again.
  editedId_ = item.id;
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
  // Cleared before Sync so that Rebuild does not handle the editor, which goes with its row.
  // dirty_ is set by hand so that the row's text returns even if the model reported no change.
  editor_ = nullptr;
  dirty_ = true;
  Sync();
  return true;
}

void AcValuesWnd::CopySelected() {
  const vv::ValuesItem* caret = model_->Tree().Caret();
  if (caret == nullptr) return;
  QString text;
  // Held in a std::function because it calls itself. Children are indented by two spaces per
  // level, so a grandchild of the caret item starts after four.
  std::function<void(const vv::ValuesItem&, int)> add = [&](const vv::ValuesItem& i, int depth) {
    text += QString(depth * 2, QLatin1Char(' ')) + AcValuesItemText(i) + QStringLiteral("\n");
    for (const vv::ValuesItem* c : i.children) add(*c, depth + 1);
  };
  add(*caret, 0);
  QApplication::clipboard()->setText(text);
}

// At most one wizard is open. A hidden one is deleted, which also clears the QPointer; a visible
// one is raised, whichever chapter was asked for.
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

// Null when no wizard is open and also when the open one is of the other kind.
AcImpedanceWizardDialog* AcValuesWnd::Impedance() const { return dynamic_cast<AcImpedanceWizardDialog*>(wizard_.data()); }
AcInductanceWizardDialog* AcValuesWnd::Inductance() const { return dynamic_cast<AcInductanceWizardDialog*>(wizard_.data()); }

}  // namespace kv::post::gui
