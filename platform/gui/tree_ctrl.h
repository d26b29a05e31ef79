#pragma once
// The tree control: items with a data word, a selected state per item kept apart from the
// caret, a caret change the owner may veto (with its cause), label editing through a reachable
// line edit, and a right-button drag whose drop asks copy, move or cancel. Also image lists
// made from bitmap strips.

#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <functional>
#include <vector>

#include <QLineEdit>

namespace kv::gui {

/// A strip of n × width pixels; RGB(128, 0, 128) becomes transparent.
class ImageList {
public:
  ImageList() = default;
  ImageList(const QImage& strip, int width);
  int Count() const { return int(images_.size()); }
  QPixmap Image(int i) const { return i >= 0 && i < Count() ? images_[size_t(i)] : QPixmap(); }
  void Add(const QPixmap& pixmap) { images_.push_back(pixmap); }

private:
  std::vector<QPixmap> images_;
};

enum TreeItemState : unsigned { TVIS_SELECTED = 0x2, TVIS_BOLD = 0x10, TVIS_EXPANDED = 0x20 };
enum class SelectCause { Unknown = 0, Mouse = 1, Keyboard = 2, Program = 3 };
enum class DropAction { Cancel, Copy, Move };

class TreeCtrl : public QTreeWidget {
public:
  explicit TreeCtrl(QWidget* parent = nullptr);

  QTreeWidgetItem* InsertItem(const QString& text, QTreeWidgetItem* parent = nullptr, quintptr data = 0);
  void SetItemData(QTreeWidgetItem* item, quintptr data);
  quintptr GetItemData(const QTreeWidgetItem* item) const;
  /// The states of the mask bits (TVIS_SELECTED is the item's own selected state).
  void SetItemState(QTreeWidgetItem* item, unsigned state, unsigned mask);
  unsigned GetItemState(const QTreeWidgetItem* item, unsigned mask) const;
  std::vector<QTreeWidgetItem*> SelectedStateItems() const;
  void ClearSelectedStates();

  /// The caret.
  QTreeWidgetItem* GetSelectedItem() const { return currentItem(); }
  /// Moves the caret unless the owner vetoes; extra reaches the changed notice.
  bool SelectItem(QTreeWidgetItem* item, SelectCause cause = SelectCause::Program, int extra = 0);

  /// Label editing; the line edit while a label is edited, for copy, cut, paste and undo.
  void EditLabel(QTreeWidgetItem* item);
  QLineEdit* GetEditControl() const { return edit_; }
  /// Makes the line edit of label editing (null: a plain one).
  std::function<QLineEdit*(QWidget* parent)> editorFactory;
  /// While a drag moves over the tree: within the auto-scroll margin of the top or bottom edge
  /// the tree scrolls one step; answers whether it did.
  bool AutoScrollAt(const QPoint& viewportPos);

  void SetImageList(const ImageList* images) { images_ = images; }
  void SetItemImage(QTreeWidgetItem* item, int image, int selectedImage);
  /// The image and selected image set on the item (-1 when none).
  int GetItemImage(const QTreeWidgetItem* item, int& selectedImage) const;

  /// Notices. selChanging answers false to veto.
  std::function<bool(QTreeWidgetItem* old, QTreeWidgetItem* now, SelectCause)> selChanging;
  std::function<void(QTreeWidgetItem* old, QTreeWidgetItem* now, SelectCause, int extra)> selChanged;
  std::function<bool(QTreeWidgetItem*, bool expand)> itemExpanding;
  std::function<void(QTreeWidgetItem*, bool rightButton)> beginDrag;
  std::function<void(QTreeWidgetItem*)> rightClick, doubleClick;
  std::function<void(QTreeWidgetItem*, const QString&)> labelEdited;
  /// The drop popup of a right-button drag (copy, move, cancel); tests replace it.
  std::function<DropAction(const QPoint& globalPos)> dropMenu;
  /// Carries out a drop of item onto target.
  std::function<void(QTreeWidgetItem* item, QTreeWidgetItem* target, DropAction)> dropped;

  /// The drop of the in-process format that this tree's drags carry; refused (false) when the
  /// data did not come from source.
  bool Drop(const QMimeData* data, QObject* source, QTreeWidgetItem* target, bool rightButton, const QPoint& globalPos);
  /// The data of a drag of item (an index path, in-process only).
  QMimeData* MakeDragData(QTreeWidgetItem* item) const;
  QTreeWidgetItem* ItemOfIndex(int index) const;
  int IndexOfItem(const QTreeWidgetItem* item) const;

protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

private:
  class Delegate;
  void CurrentChanged(QTreeWidgetItem* now, QTreeWidgetItem* old);
  bool guard_ = false;
  SelectCause pendingCause_ = SelectCause::Keyboard;
  QPointer<QLineEdit> edit_;
  const ImageList* images_ = nullptr;
  QPoint pressPos_;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  QTreeWidgetItem* pressItem_ = nullptr;
  bool rightDrag_ = false;
};

}  // namespace kv::gui
