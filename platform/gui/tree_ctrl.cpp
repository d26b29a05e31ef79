/*
 * Keeps two kinds of selection on a QTreeWidget: the current item is the caret, while a state bit
 * stored with each item decides what is painted as selected. Caret moves made by code go through
 * SelectItem, which asks selChanging before it moves; moves Qt makes itself reach CurrentChanged
 * afterwards and are taken back on a veto. Both paths share guard_, which silences the signal of a
 * move the control makes itself. A drag carries the item's position in a walk over the whole tree,
 * and Drop turns that number back into an item.
 */
#include "platform/gui/tree_ctrl.h"

#include <QApplication>
#include <QDrag>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <functional>

#include "platform/base/services/modal_scope.h"
#include "platform/gui/clipboard.h"

namespace kv::gui {

namespace {
constexpr int kDataRole = Qt::UserRole + 10;
constexpr int kStateRole = Qt::UserRole + 11;
constexpr int kImageRole = Qt::UserRole + 12;
const char kNativeFormat[] = "NativeCF";
}  // namespace

ImageList::ImageList(const QImage& strip, int width) {
  // With a width of zero the cutting loop below would never advance, so such a list stays empty.
  if (width <= 0) return;
  QImage image = strip.convertToFormat(QImage::Format_ARGB32);
  // The mask leaves alpha out of the comparison, so the key colour matches at any opacity; writing
  // 0 makes the pixel fully transparent.
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == 0x800080) image.setPixel(x, y, 0);
  // Only whole cells are cut: a strip 50 pixels wide with width 16 gives 3 images, and the last 2
  // columns are dropped.
  for (int x = 0; x + width <= image.width(); x += width) images_.push_back(QPixmap::fromImage(image.copy(x, 0, width, image.height())));
}

class TreeCtrl::Delegate : public QStyledItemDelegate {
public:
  explicit Delegate(TreeCtrl* tree) : QStyledItemDelegate(tree), tree_(tree) {}
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QWidget* w = tree_->editorFactory ? tree_->editorFactory(parent) : QStyledItemDelegate::createEditor(parent, option, index);
    // The pointer is null when the editor is not a line edit, so GetEditControl answers null for
    // it.
    tree_->edit_ = qobject_cast<QLineEdit*>(w);
    return w;
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The base class writes the text to the model first, so labelEdited runs when the item already
    // has its new label.
    QStyledItemDelegate::setModelData(editor, model, index);
    if (tree_->labelEdited)
      if (auto* e = qobject_cast<QLineEdit*>(editor)) tree_->labelEdited(tree_->itemFromIndex(index), e->text());
  }
  void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
    // Cleared only when it is this editor that goes away, so that an editor opened in the meantime
    // stays reachable.
    if (tree_->edit_ == editor) tree_->edit_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
  }

protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    unsigned state = index.data(kStateRole).toUInt();
    // The item's own selected state is drawn as selection; the caret draws as focus only.
    if (state & TVIS_SELECTED) option->state |= QStyle::State_Selected;
    else option->state &= ~QStyle::State_Selected;
    if (state & TVIS_BOLD) option->font.setBold(true);
  }

private:
  TreeCtrl* tree_;
};

TreeCtrl::TreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  // Qt's own selection is off. The highlight comes from TVIS_SELECTED through the delegate, so
  // several items can look selected while the caret is on one.
  setSelectionMode(QAbstractItemView::NoSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setItemDelegate(new Delegate(this));
  setAcceptDrops(true);
  connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* now, QTreeWidgetItem* old) { CurrentChanged(now, old); });
  // Qt reports an expansion after it has happened, so a refusal collapses the item again. This
  // also covers expansions made through SetItemState.
  connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) {
    if (itemExpanding && !itemExpanding(i, true)) i->setExpanded(false);
  });
}

QTreeWidgetItem* TreeCtrl::InsertItem(const QString& text, QTreeWidgetItem* parent, quintptr data) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, text);
  // Without this flag editItem would open no editor. As the edit triggers are off, the user's
  // clicks and keys do not start an edit by themselves.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  item->setData(0, kDataRole, QVariant::fromValue(data));
  return item;
}

void TreeCtrl::SetItemData(QTreeWidgetItem* item, quintptr data) { item->setData(0, kDataRole, QVariant::fromValue(data)); }
quintptr TreeCtrl::GetItemData(const QTreeWidgetItem* item) const { return item ? item->data(0, kDataRole).value<quintptr>() : 0; }

void TreeCtrl::SetItemState(QTreeWidgetItem* item, unsigned state, unsigned mask) {
  if (!item) return;
  unsigned now = item->data(0, kStateRole).toUInt();
  // Bits outside the mask keep their value: a stored 0x12 with state 0 and mask 0x2 becomes 0x10.
  now = (now & ~mask) | (state & mask);
  item->setData(0, kStateRole, now);
  if (mask & TVIS_EXPANDED) item->setExpanded(state & TVIS_EXPANDED);
}

unsigned TreeCtrl::GetItemState(const QTreeWidgetItem* item, unsigned mask) const {
  if (!item) return 0;
  // The stored expanded bit is ignored and the live state used instead, because the user can open
  // and close branches without passing through SetItemState.
  unsigned s = item->data(0, kStateRole).toUInt() & ~unsigned(TVIS_EXPANDED);
  if (item->isExpanded()) s |= TVIS_EXPANDED;
  return s & mask;
}

std::vector<QTreeWidgetItem*> TreeCtrl::SelectedStateItems() const {
  std::vector<QTreeWidgetItem*> out;
  for (QTreeWidgetItemIterator it(const_cast<TreeCtrl*>(this)); *it; ++it)
    if (GetItemState(*it, TVIS_SELECTED)) out.push_back(*it);
  return out;
}

void TreeCtrl::ClearSelectedStates() {
  for (QTreeWidgetItemIterator it(this); *it; ++it) SetItemState(*it, 0, TVIS_SELECTED);
}

bool TreeCtrl::SelectItem(QTreeWidgetItem* item, SelectCause cause, int extra) {
  QTreeWidgetItem* old = currentItem();
  // Choosing the caret item again counts as success, but neither selChanging nor selChanged is
  // called.
  if (item == old) return true;
  if (selChanging && !selChanging(old, item, cause)) return false;
  // setCurrentItem raises currentItemChanged before it returns; without the guard CurrentChanged
  // would ask and notify the owner a second time.
  guard_ = true;
  setCurrentItem(item);
  guard_ = false;
  if (selChanged) selChanged(old, item, cause, extra);
  return true;
}

void TreeCtrl::CurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* old) {
  if (guard_) return;
  // A move Qt made itself (keys): the owner may still refuse it.
  SelectCause cause = pendingCause_;
  if (selChanging && !selChanging(old, now, cause)) {
    // Moving back raises the same signal again, and the guard keeps the owner from being asked
    // about the return.
    guard_ = true;
    setCurrentItem(old);
    guard_ = false;
    return;
  }
  if (selChanged) selChanged(old, now, cause, 0);
}

void TreeCtrl::EditLabel(QTreeWidgetItem* item) {
  if (!item) return;
  editItem(item, 0);
}

void TreeCtrl::SetItemImage(QTreeWidgetItem* item, int image, int selectedImage) {
  // Both indexes share one int, with image in the low 16 bits and selectedImage in the high ones:
  // 3 and 5 are stored as 0x00050003.
  item->setData(0, kImageRole, image | (selectedImage << 16));
  // The icon is made at this moment, so the image list has to be set before the items get their
  // images.
  if (images_) item->setIcon(0, QIcon(images_->Image(image)));
}

int TreeCtrl::GetItemImage(const QTreeWidgetItem* item, int& selectedImage) const {
  QVariant v = item ? item->data(0, kImageRole) : QVariant();
  if (!v.isValid()) return selectedImage = -1;
  int packed = v.toInt();
  // The casts to short bring the sign back: 0x00050003 gives 5 and 3, and a half of 0xFFFF gives
  // -1.
  selectedImage = short(packed >> 16);
  return short(packed & 0xFFFF);
}

// Counts parents before their children, collapsed branches included: with A, its child B and then
// C, the index of C is 2. An index holds only as long as no item is added, removed or moved before
// it.
int TreeCtrl::IndexOfItem(const QTreeWidgetItem* item) const {
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<TreeCtrl*>(this)); *it; ++it, ++i)
    if (*it == item) return i;
  return -1;
}

QTreeWidgetItem* TreeCtrl::ItemOfIndex(int index) const {
  if (index < 0) return nullptr;
  int i = 0;
  for (QTreeWidgetItemIterator it(const_cast<TreeCtrl*>(this)); *it; ++it, ++i)
    if (i == index) return *it;
  return nullptr;
}

QMimeData* TreeCtrl::MakeDragData(QTreeWidgetItem* item) const {
  auto* data = new DataSource;
  data->SetInProcessIndex(kNativeFormat, IndexOfItem(item), const_cast<TreeCtrl*>(this));
  return data;
}

bool TreeCtrl::Drop(const QMimeData* data, QObject* source, QTreeWidgetItem* target, bool rightButton, const QPoint& globalPos) {
  // The index means something only in the tree that produced it, so both the source and this tree
  // go into the check.
  auto index = ReadInProcessIndex(data, kNativeFormat, source, this);
  if (!index) return false;
  QTreeWidgetItem* item = ItemOfIndex(*index);
  if (!item || item == target) return false;
  // Walks from the target up to the root; a null target means the top level and skips the loop.
  for (auto* p = target; p; p = p->parent())
    if (p == item) return false;  // not into its own branch
  DropAction action = DropAction::Move;
  if (rightButton) {
    if (dropMenu) {
      action = dropMenu(globalPos);
    } else {
      QMenu menu;
      QAction* copy = menu.addAction(QStringLiteral("&Copy Here"));
      QAction* move = menu.addAction(QStringLiteral("&Move Here"));
      menu.addSeparator();
      menu.addAction(QStringLiteral("Cancel"));
      kv::base::ModalScope scope;
      QAction* chosen = menu.exec(globalPos);
      // A menu that is dismissed returns null, which matches neither action and so counts as
      // Cancel.
      action = chosen == copy ? DropAction::Copy : chosen == move ? DropAction::Move : DropAction::Cancel;
    }
  } else if (QApplication::keyboardModifiers() & Qt::ControlModifier) {
    action = DropAction::Copy;
  }
  if (action == DropAction::Cancel) return false;
  // An owner that sets dropped does the whole change itself; the tree then moves and copies
  // nothing.
  if (dropped) {
    dropped(item, target, action);
  } else if (action == DropAction::Move) {
    QTreeWidgetItem* parent = item->parent();
    // The item must leave its old place first, because Qt does not add an item that still belongs
    // to a parent or a tree. Taking it does not delete it.
    QTreeWidgetItem* taken = parent ? parent->takeChild(parent->indexOfChild(item)) : takeTopLevelItem(indexOfTopLevelItem(item));
    if (target) target->addChild(taken);
    else addTopLevelItem(taken);
  } else {
    // The clone is deep: children come along, and so do the data word and the stored states.
    QTreeWidgetItem* copy = item->clone();
    if (target) target->addChild(copy);
    else addTopLevelItem(copy);
  }
  return true;
}

void TreeCtrl::mousePressEvent(QMouseEvent* event) {
  pressPos_ = event->pos();
  pressButton_ = event->button();
  pressItem_ = itemAt(event->pos());
  rightDrag_ = false;
  // A right press leaves the caret where it is. The pressed item was noted above, so a
  // right-button drag can still start from it.
  if (event->button() == Qt::RightButton) {
    if (rightClick) rightClick(pressItem_);
    return;
  }
  if (pressItem_ && pressItem_ != currentItem()) {
    SelectItem(pressItem_, SelectCause::Mouse);
    // The expand button and the rest of the default handling, without a second caret move.
    guard_ = true;
    QTreeWidget::mousePressEvent(event);
    guard_ = false;
    if (currentItem() != pressItem_ && selChanging) {
      guard_ = true;
      setCurrentItem(pressItem_);
      guard_ = false;
    }
    return;
  }
  // Reached for a press on the caret item or on empty space. If the base handler moves the caret,
  // CurrentChanged reports Mouse; afterwards the cause returns to Keyboard for moves made by keys.
  pendingCause_ = SelectCause::Mouse;
  QTreeWidget::mousePressEvent(event);
  pendingCause_ = SelectCause::Keyboard;
}

void TreeCtrl::mouseMoveEvent(QMouseEvent* event) {
  // The distance is the sum of both axes, so 6 across and 5 down count as 11.
  if (pressItem_ && (event->buttons() & (Qt::LeftButton | Qt::RightButton)) &&
      (event->pos() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
    bool right = event->buttons() & Qt::RightButton;
    QTreeWidgetItem* item = pressItem_;
    // Cleared before the drag runs, so one press starts at most one drag.
    pressItem_ = nullptr;
    if (beginDrag) beginDrag(item, right);
    auto* drag = new QDrag(this);
    drag->setMimeData(MakeDragData(item));
    // Must be set before exec, which returns only when the drag is over; dropEvent reads it from
    // the source tree in the meantime.
    rightDrag_ = right;
    kv::base::ModalScope scope;
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    rightDrag_ = false;
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void TreeCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // The owner hears of the double click before Qt's default handling, and gets null when it hits
  // empty space.
  if (doubleClick) doubleClick(itemAt(event->pos()));
  QTreeWidget::mouseDoubleClickEvent(event);
}

void TreeCtrl::dragEnterEvent(QDragEnterEvent* event) {
  // Drags from elsewhere are refused, since the carried index refers to this tree's own order.
  if (event->source() == this) event->acceptProposedAction();
  else event->ignore();
}

bool TreeCtrl::AutoScrollAt(const QPoint& pos) {
  if (!hasAutoScroll()) return false;
  QScrollBar* bar = verticalScrollBar();
  const int margin = autoScrollMargin();
  const int before = bar->value();
  if (pos.y() < margin) bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.y() >= viewport()->height() - margin) bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // Comparing the values gives false at either end of the range, where a step changes nothing.
  // With margin 16 and height 200, y from 0 to 15 scrolls up and from 184 on scrolls down.
  return bar->value() != before;
}

void TreeCtrl::dragMoveEvent(QDragMoveEvent* event) {
  AutoScrollAt(event->pos());  // whatever is dragged, the tree scrolls at its edges
  if (event->source() == this) event->acceptProposedAction();
  else event->ignore();
}

void TreeCtrl::dropEvent(QDropEvent* event) {
  // The cast gives null for a source that is no TreeCtrl, and the drop then counts as a
  // left-button one.
  auto* source = dynamic_cast<TreeCtrl*>(event->source());
  bool right = source && source->rightDrag_;
  if (Drop(event->mimeData(), event->source(), itemAt(event->pos()), right, mapToGlobal(event->pos())))
    event->acceptProposedAction();
  else
    event->ignore();
}

}  // namespace kv::gui
