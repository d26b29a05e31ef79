#pragma once
// A tree that lets the user select several items at once (click, Shift-click for a range,
// Ctrl-click to toggle one), independent of the caret, and keeps the selection visible in its
// own colours when it loses the focus. The wizard pages read the selection by walking the
// tree. Folder items show image i closed and i + 1 open. Trees that take drops accept the
// selected items of another such tree dragged onto them.

#include <QIcon>
#include <QMimeData>
#include <QPixmap>
#include <QTreeWidget>
#include <functional>
#include <vector>

namespace kv::post::gui {

class MultiTree : public QTreeWidget {
public:
  explicit MultiTree(QWidget* parent = nullptr);

  /// The image strip the items' image indices refer to.
  void SetImages(std::vector<QIcon> images);
  void SetItemImage(QTreeWidgetItem* item, int image);
  int ItemImage(const QTreeWidgetItem* item) const;

  /// Selected items stay shown in the window text on the scroll-bar colour without the focus
  /// (on by default); off, they look unselected then.
  void SetShowSelectionAlways(bool on);

  /// The item after `item` in depth-first order: its first child when it has children and is
  /// expanded or `all` is set, else its next sibling or that of its nearest ancestor with one;
  /// null after the last. `item` null gives the first item.
  QTreeWidgetItem* NextItem(QTreeWidgetItem* item, bool all) const;
  /// Selects every item from the earlier to the later of the two over all items (both
  /// included) and deselects the others.
  void SelectRange(QTreeWidgetItem* first, QTreeWidgetItem* last);
  /// The first item whose text is exactly `text`, or null.
  QTreeWidgetItem* FindItemByText(const QString& text) const;
  /// The selected items of all levels in depth-first order.
  std::vector<QTreeWidgetItem*> SelectedItems() const;
  QTreeWidgetItem* Anchor() const { return anchor_; }
  /// The sum of the items' numbers (data role kValueRole, read as single-precision floats) over
  /// every item, or over the selected ones; items without a number count 0.
  double SumItemData(bool selectedOnly) const;
  static constexpr int kValueRole = Qt::UserRole + 8;
  /// Repaints the rows of the selected items at once.
  void RedrawSelected();
  /// A picture of the selected rows one below another; null pixmap when none is selected.
  QPixmap CreateDragImage() const;

  /// After a selection change made by the mouse or the keyboard.
  std::function<void()> onUserSelection;

  /// The drag data of a tree's selection: the format and the tree's address.
  static constexpr const char* kDragFormat = "application/x-kelvane-tree-items";
  QMimeData* DragData() const;
  /// The tree whose selection a drag carries, or null for other data.
  static MultiTree* SourceOf(const QMimeData* data);
  /// Lets the selected items be dragged to other trees and this tree take drops; a drop from
  /// another tree calls onDrop with it (the owner moves the items).
  void EnableDragAndDrop(bool on);
  std::function<void(MultiTree* source)> onDrop;
  /// A drag made with the right button ends with this menu at the drop point, moving as its
  /// default; only the move command moves the items.
  static constexpr unsigned kDropMenu = 203, kDropMove = 2;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void startDrag(Qt::DropActions actions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  void UserChange(QTreeWidgetItem* previous, QTreeWidgetItem* item, Qt::KeyboardModifiers modifiers,
                  bool wasSelected);
  void ApplyColours();
  void OnExpandChange(QTreeWidgetItem* item, bool expanded);

  std::vector<QIcon> images_;
  QTreeWidgetItem* anchor_ = nullptr;
  bool showAlways_ = true;
  QPoint rightPress_;
  bool rightPressed_ = false;  ///< the right button went down on an item: it may start a drag
  bool rightDrag_ = false;     ///< the drag over this tree is made with the right button
};

}  // namespace kv::post::gui
