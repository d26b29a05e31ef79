/*
 * Keeps a multiple selection on the tree's items apart from the caret and lets it be dragged into
 * another tree of the same kind. Mouse and key handlers let Qt move the caret, then pass the old
 * and new caret to UserChange, which rewrites the selected flags relative to anchor_ and calls
 * onUserSelection. Walks over the tree go through NextItem, so ranges, lists, sums and drag
 * pictures share one depth-first order. A drag carries just the source tree's address; the
 * receiving tree turns it back into a tree and leaves moving the items to onDrop. Images must be
 * set before items are given indices into them.
 */
#include "post/gui/values/multi_tree.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <algorithm>
#include <cstring>

#include "platform/gfx/colours.h"
#include "platform/gui/frames.h"

namespace kv::post::gui {

namespace {
// The index is kept beside the icon because an icon cannot be turned back into its place in
// images_. It must stay distinct from kValueRole, which stores the items' numbers on the same
// column.
constexpr int kImageRole = Qt::UserRole + 7;

QColor ColourOf(int index) {
  const kv::gfx::COLORREF c = kv::gfx::GetSysColor(index);
  return QColor(kv::gfx::GetRValue(c), kv::gfx::GetGValue(c), kv::gfx::GetBValue(c));
}
}  // namespace

MultiTree::MultiTree(QWidget* parent) : QTreeWidget(parent) {
  // The selection is kept by this class; the view's own rules would tie it to the caret.
  setSelectionMode(QAbstractItemView::NoSelection);
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(true);
  QObject::connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* i) { OnExpandChange(i, true); });
  QObject::connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* i) { OnExpandChange(i, false); });
  // The first caret ever set becomes the anchor, so a Shift range has a start even before a plain
  // click.
  QObject::connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
    // A caret set by the program only moves the anchor; the user's changes are handled where
    // their modifiers are known.
    if (current != nullptr && anchor_ == nullptr) anchor_ = current;
  });
  ApplyColours();
}

// Items hold their own copy of an icon, so replacing the strip does not change icons already
// assigned.
void MultiTree::SetImages(std::vector<QIcon> images) { images_ = std::move(images); }

void MultiTree::SetItemImage(QTreeWidgetItem* item, int image) {
  item->setData(0, kImageRole, image);
  // An index outside the strip is still stored, but the item keeps the icon it had.
  if (image >= 0 && static_cast<std::size_t>(image) < images_.size()) item->setIcon(0, images_[static_cast<std::size_t>(image)]);
}

int MultiTree::ItemImage(const QTreeWidgetItem* item) const {
  const QVariant v = item->data(0, kImageRole);
  return v.isValid() ? v.toInt() : -1;
}

void MultiTree::SetShowSelectionAlways(bool on) {
  showAlways_ = on;
  ApplyColours();
}

// Steps the stored index by one, so a collapsed folder must be given its closed image: 4 becomes 5
// on expanding and 4 again on collapsing. Giving a collapsed folder the open image would shift it
// into the next pair.
void MultiTree::OnExpandChange(QTreeWidgetItem* item, bool expanded) {
  // Folder images come in (closed, open) pairs.
  const int image = ItemImage(item);
  if (image < 0 || item->childCount() == 0) return;
  SetItemImage(item, expanded ? image + 1 : image - 1);
}

QTreeWidgetItem* MultiTree::NextItem(QTreeWidgetItem* item, bool all) const {
  if (item == nullptr) return topLevelItemCount() > 0 ? topLevelItem(0) : nullptr;
  if (item->childCount() > 0 && (all || item->isExpanded())) return item->child(0);
  // Climbs until some level has a following sibling. With A holding B and C, followed by D at the
  // top: from C, index 1 + 1 is not below 2, so it climbs to A, where 0 + 1 is below 2, and
  // returns D.
  for (QTreeWidgetItem* at = item; at != nullptr; at = at->parent()) {
    QTreeWidgetItem* parent = at->parent();
    const int index = parent != nullptr ? parent->indexOfChild(at) : indexOfTopLevelItem(at);
    const int count = parent != nullptr ? parent->childCount() : topLevelItemCount();
    if (index + 1 < count) return parent != nullptr ? parent->child(index + 1) : topLevelItem(index + 1);
  }
  return nullptr;
}

// The ends may come in either order, since the first one met opens the range and the other closes
// it. With items 0 to 5 and the ends 4 and 2, item 2 opens, 3 lies inside, 4 closes, and 0, 1 and
// 5 are deselected. Both must belong to this tree: with one end missing the range would run to the
// last item.
void MultiTree::SelectRange(QTreeWidgetItem* first, QTreeWidgetItem* last) {
  bool inside = false;
  for (QTreeWidgetItem* item = NextItem(nullptr, true); item != nullptr; item = NextItem(item, true)) {
    const bool end = item == first || item == last;
    item->setSelected(end || inside);
    // Between the two ends (none when they are one item).
    if (end && first != last) inside = !inside;
  }
}

QTreeWidgetItem* MultiTree::FindItemByText(const QString& text) const {
  for (QTreeWidgetItem* item = NextItem(nullptr, true); item != nullptr; item = NextItem(item, true))
    if (item->text(0) == text) return item;
  return nullptr;
}

std::vector<QTreeWidgetItem*> MultiTree::SelectedItems() const {
  std::vector<QTreeWidgetItem*> selected;
  for (QTreeWidgetItem* item = NextItem(nullptr, true); item != nullptr; item = NextItem(item, true))
    if (item->isSelected()) selected.push_back(item);
  return selected;
}

// Measures the rows first and then paints them; both passes must compute the row height alike or
// rows would be cut off. Selected items inside collapsed folders have no visible rectangle, so the
// font height plus 2 stands in for them.
QPixmap MultiTree::CreateDragImage() const {
  const std::vector<QTreeWidgetItem*> selected = SelectedItems();
  if (selected.empty()) return {};
  int width = 0, height = 0;
  for (QTreeWidgetItem* item : selected) {
    const QRect r = visualItemRect(item);
    // The 6 is the left margin of 2 plus the gap of 4 after the icon used when painting. With a
    // 16-pixel icon the text starts at 22.
    const int w = fontMetrics().horizontalAdvance(item->text(0)) + iconSize().width() + 6;
    width = std::max(width, w + indentation());
    height += std::max(r.height(), fontMetrics().height() + 2);
  }
  QPixmap image(std::max(width, 1), std::max(height, 1));
  image.fill(ColourOf(kv::gfx::COLOR_WINDOW));
  QPainter painter(&image);
  painter.setPen(ColourOf(kv::gfx::COLOR_WINDOWTEXT));
  int y = 0;
  for (QTreeWidgetItem* item : selected) {
    const int h = std::max(visualItemRect(item).height(), fontMetrics().height() + 2);
    int x = 2;
    if (!item->icon(0).isNull()) {
      painter.drawPixmap(x, y + (h - iconSize().height()) / 2, item->icon(0).pixmap(iconSize()));
      x += iconSize().width() + 4;
    }
    painter.drawText(QRect(x, y, width - x, h), Qt::AlignVCenter | Qt::AlignLeft, item->text(0));
    y += h;
  }
  return image;
}

void MultiTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->pos());
  if (item != nullptr && event->button() == Qt::RightButton && dragEnabled()) {
    // The right button drags the selection; on an unselected item it selects that item first.
    if (!item->isSelected()) {
      QTreeWidgetItem* previous = currentItem();
      setCurrentItem(item);
      UserChange(previous, item, Qt::NoModifier, false);
    }
    rightPress_ = event->pos();
    rightPressed_ = true;
    event->accept();
    return;
  }
  if (item == nullptr || event->button() != Qt::LeftButton) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // A click on an item's expand arrow opens or closes it without touching the selection.
  const QRect rect = visualItemRect(item);
  // An item's rectangle starts to the right of its indentation, so the arrow lies left of it. A
  // click there on an item without children goes on and selects it.
  if (item->childCount() > 0 && event->pos().x() < rect.left()) {
    QTreeWidget::mousePressEvent(event);
    return;
  }
  // Both values are read before the base class runs, because its handling moves the caret and
  // UserChange needs the state from before the click.
  QTreeWidgetItem* previous = currentItem();
  const bool wasSelected = item->isSelected();
  QTreeWidget::mousePressEvent(event);
  setCurrentItem(item);
  UserChange(previous, item, event->modifiers(), wasSelected);
}

void MultiTree::mouseMoveEvent(QMouseEvent* event) {
  if (rightPressed_ && (event->buttons() & Qt::RightButton) &&
      (event->pos() - rightPress_).manhattanLength() >= QApplication::startDragDistance()) {
    // Cleared before the drag starts, as the release that ends a drag may not arrive here and a
    // later move would start another one.
    rightPressed_ = false;
    startDrag(Qt::MoveAction);
    return;
  }
  QTreeWidget::mouseMoveEvent(event);
}

void MultiTree::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) rightPressed_ = false;
  QTreeWidget::mouseReleaseEvent(event);
}

void MultiTree::keyPressEvent(QKeyEvent* event) {
  QTreeWidgetItem* previous = currentItem();
  if (event->key() == Qt::Key_Space && previous != nullptr) {
    // Space acts as a Ctrl-click on the caret's item whatever modifiers are held, so it toggles
    // that item and makes it the anchor.
    UserChange(previous, previous, Qt::ControlModifier, previous->isSelected());
    return;
  }
  QTreeWidget::keyPressEvent(event);
  QTreeWidgetItem* item = currentItem();
  // Keys that leave the caret in place, such as Down on the last item, do not touch the selection.
  // The selected state can be read after the base call because NoSelection mode keeps the view
  // from changing it.
  if (item != nullptr && item != previous) UserChange(previous, item, event->modifiers(), item->isSelected());
}

// Shift wins when Ctrl is held too, and it leaves the anchor alone, so repeated Shift-clicks span
// from the same start. After a plain click on item 2 and a Ctrl-click on 5, a Shift-click on 7
// selects 2 to 7. The callback runs last, when the flags are final, even if the selection came out
// the same.
void MultiTree::UserChange(QTreeWidgetItem* previous, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers,
                           bool wasSelected) {
  if (modifiers & Qt::ShiftModifier) {
    SelectRange(anchor_ != nullptr ? anchor_ : item, item);
  } else if (modifiers & Qt::ControlModifier) {
    // The item toggles; only the caret's own item becomes the anchor, so a later Shift range
    // still starts where the last plain click was.
    item->setSelected(!wasSelected);
    if (item == previous || anchor_ == nullptr) anchor_ = item;
  } else {
    anchor_ = item;
    for (QTreeWidgetItem* i = NextItem(nullptr, true); i != nullptr; i = NextItem(i, true)) i->setSelected(i == item);
  }
  viewport()->update();
  if (onUserSelection) onUserSelection();
}

void MultiTree::ApplyColours() {
  // The pair follows the focus, not the window's activation (which is what the view's own
  // drawing would go by).
  const bool focused = hasFocus();
  const QColor back = ColourOf(focused ? kv::gfx::COLOR_HIGHLIGHT
                                       : (showAlways_ ? kv::gfx::COLOR_SCROLLBAR : kv::gfx::COLOR_WINDOW));
  const QColor text = ColourOf(focused ? kv::gfx::COLOR_HIGHLIGHTTEXT : kv::gfx::COLOR_WINDOWTEXT);
  QPalette p = palette();
  // Both groups get the same pair; otherwise Qt would switch colours when the window is
  // deactivated.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
    p.setColor(g, QPalette::Highlight, back);
    p.setColor(g, QPalette::HighlightedText, text);
  }
  setPalette(p);
  viewport()->update();
}

// Qt updates hasFocus() before it delivers focus events, so ApplyColours already sees the new
// state here and in focusOutEvent.
void MultiTree::focusInEvent(QFocusEvent* event) {
  QTreeWidget::focusInEvent(event);
  ApplyColours();
}

void MultiTree::focusOutEvent(QFocusEvent* event) {
  QTreeWidget::focusOutEvent(event);
  ApplyColours();
}

// The caller owns the result; startDrag hands it to the QDrag.
QMimeData* MultiTree::DragData() const {
  auto* data = new QMimeData;
  const quintptr address = reinterpret_cast<quintptr>(this);
  data->setData(QString::fromLatin1(kDragFormat), QByteArray(reinterpret_cast<const char*>(&address), sizeof address));
  return data;
}

MultiTree* MultiTree::SourceOf(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kDragFormat))) return nullptr;
  const QByteArray bytes = data->data(QString::fromLatin1(kDragFormat));
  if (bytes.size() != static_cast<int>(sizeof(quintptr))) return nullptr;
  // Comparing raw addresses relies on the QWidget part lying at the start of a MultiTree, so
  // QTreeWidget has to remain its first base class.
  quintptr address = 0;
  std::memcpy(&address, bytes.constData(), sizeof address);
  // Only trees of this process that still exist: the address is compared, never followed blind.
  for (QWidget* w : QApplication::allWidgets())
    if (reinterpret_cast<quintptr>(w) == address) return dynamic_cast<MultiTree*>(w);
  return nullptr;
}

void MultiTree::EnableDragAndDrop(bool on) {
  setDragEnabled(on);
  setAcceptDrops(on);
  viewport()->setAcceptDrops(on);
  setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

// Replaces the view's own version, which would remove the selected rows after a move; here the
// target's onDrop decides what happens to them.
void MultiTree::startDrag(Qt::DropActions) {
  if (SelectedItems().empty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(DragData());
  const QPixmap image = CreateDragImage();
  if (!image.isNull()) {
    drag->setPixmap(image);
    drag->setHotSpot(QPoint(0, 0));
  }
  // Blocks until the drag ends, and the target's dropEvent runs meanwhile, so item pointers taken
  // before this call may no longer be valid after it.
  drag->exec(Qt::MoveAction);
}

void MultiTree::dragEnterEvent(QDragEnterEvent* event) {
  MultiTree* source = SourceOf(event->mimeData());
  // Noted on entry because the button is already up when the drop arrives.
  rightDrag_ = (event->mouseButtons() & Qt::RightButton) != 0;
  if (source != nullptr && source != this) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MultiTree::dragMoveEvent(QDragMoveEvent* event) {
  MultiTree* source = SourceOf(event->mimeData());
  if (source != nullptr && source != this) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
  } else {
    event->ignore();
  }
}

void MultiTree::dropEvent(QDropEvent* event) {
  // A drop on the tree it came from does nothing.
  MultiTree* source = SourceOf(event->mimeData());
  const bool rightDrag = rightDrag_;
  // Reset ahead of the early returns, so a refused or cancelled drop does not leave the flag set.
  rightDrag_ = false;
  if (source == nullptr || source == this) {
    event->ignore();
    return;
  }
  if (rightDrag) {
    kv::gui::PopupMenu menu(kDropMenu, nullptr);
    if (QMenu* shown = menu.Prepared())
      for (QAction* action : shown->actions())
        if (kv::gui::CommandOf(action) == kDropMove) shown->setDefaultAction(action);
    if (menu.Track(viewport()->mapToGlobal(event->pos()), true) != kDropMove) {
      event->ignore();  // dismissed or cancelled: both trees stay as they are
      return;
    }
  }
  event->setDropAction(Qt::MoveAction);
  event->accept();
  if (onDrop) onDrop(source);
}

double MultiTree::SumItemData(bool selectedOnly) const {
  double sum = 0;
  for (QTreeWidgetItem* item = NextItem(nullptr, true); item != nullptr; item = NextItem(item, true)) {
    if (selectedOnly && !item->isSelected()) continue;
    const QVariant v = item->data(0, kValueRole);
    // Each number is narrowed to float before the double sum, so ten items of 0.1 give about
    // 1.0000000149 rather than 1.
    if (v.isValid()) sum += static_cast<float>(v.toDouble());
  }
  return sum;
}

void MultiTree::RedrawSelected() {
  for (QTreeWidgetItem* item : SelectedItems()) viewport()->repaint(visualItemRect(item));
}

}  // namespace kv::post::gui
