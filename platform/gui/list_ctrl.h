#pragma once
// The report list: columns with a format and a width (auto-sized, or 0 for hidden), rows with
// texts stored or asked for on demand, an image, item data and state bits (selected, focused,
// cut, drop-highlighted, overlay and state image), check boxes, multiple selection, begin-drag,
// the header's owner drawing and right-click hit test, and rows drawn by the owner through a DC.

#include <QHeaderView>
#include <QTreeView>
#include <functional>
#include <memory>

#include "platform/gfx/dc.h"
#include "platform/gui/tree_ctrl.h"

namespace kv::gui {

enum ListItemState : unsigned {
  LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_CUT = 0x4, LVIS_DROPHILITED = 0x8,
  LVIS_OVERLAYMASK = 0x0F00, LVIS_STATEIMAGEMASK = 0xF000,
};
/// The state image index in the state bits (1 unchecked, 2 checked with check boxes).
constexpr unsigned IndexToStateImageMask(int index) { return unsigned(index) << 12; }
constexpr int StateImageIndex(unsigned state) { return int((state & LVIS_STATEIMAGEMASK) >> 12); }
constexpr int OverlayIndex(unsigned state) { return int((state & LVIS_OVERLAYMASK) >> 8); }

enum ListColumnFormat : int { LVCFMT_LEFT = 0, LVCFMT_RIGHT = 1, LVCFMT_CENTER = 2, LVCFMT_JUSTIFYMASK = 3 };
enum ListRect : int { LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2 };
enum ListImageKind : int { LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2 };
enum ListNext : unsigned { LVNI_ALL = 0, LVNI_FOCUSED = 1, LVNI_SELECTED = 2 };
/// Column widths that size a column: to its contents, or to its contents and its title.
constexpr int LVSCW_AUTOSIZE = -1, LVSCW_AUTOSIZE_USEHEADER = -2;

/// Owner-draw actions and states, as the drawing records carry them.
enum OwnerDrawAction : unsigned { ODA_DRAWENTIRE = 0x1, ODA_SELECT = 0x2, ODA_FOCUS = 0x4 };
enum OwnerDrawState : unsigned { ODS_SELECTED = 0x1, ODS_DISABLED = 0x4, ODS_CHECKED = 0x8, ODS_FOCUS = 0x10 };

/// One row to draw: the row, the action and state, its bounds and the DC to draw into.
struct ListDrawItem {
  int row = -1;
  unsigned action = ODA_DRAWENTIRE;
  unsigned state = 0;
  gfx::Rect rect;
  gfx::DC* dc = nullptr;
};

class ListCtrl : public QTreeView {
public:
  explicit ListCtrl(QWidget* parent = nullptr);
  ~ListCtrl() override;

  // Columns.
  int InsertColumn(int index, const QString& title, int format = LVCFMT_LEFT, int width = 60);
  bool DeleteColumn(int column);
  int GetColumnCount() const;
  /// False for a column that does not exist; the outputs may be null.
  bool GetColumn(int column, int* format, int* width, QString* title) const;
  bool SetColumnTitle(int column, const QString& title);
  /// A width in pixels, 0 hides the column, LVSCW_AUTOSIZE and LVSCW_AUTOSIZE_USEHEADER size it.
  bool SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;

  // Rows.
  /// Inserts a row at index (clamped); returns its index.
  int InsertItem(int index, const QString& text, int image = -1);
  /// A row whose texts are all asked for on demand (getDispInfo).
  int InsertCallbackItem(int index, int image = -1);
  bool DeleteItem(int row);
  void DeleteAllItems();
  int GetItemCount() const;
  bool SetItemText(int row, int column, const QString& text);
  /// The cell's text comes from getDispInfo from now on.
  bool SetItemTextCallback(int row, int column);
  /// The stored text, or the one getDispInfo gives for a cell on demand.
  QString GetItemText(int row, int column) const;
  bool SetItemData(int row, quintptr data);
  quintptr GetItemData(int row) const;
  bool SetItemImage(int row, int image);
  int GetItemImage(int row) const;
  /// The state bits of mask; selected and focused follow the view's selection and caret.
  bool SetItemState(int row, unsigned state, unsigned mask);
  unsigned GetItemState(int row, unsigned mask) const;
  /// The next row after start (-1: from the first) with all the flags; -1 when none.
  int GetNextItem(int start, unsigned flags) const;
  int GetSelectedCount() const;
  void SetSingleSelection(bool single);
  /// Selection shown while the list has no focus (the framework's show-selection-always).
  void SetShowSelectionAlways(bool on) { showSelectionAlways_ = on; }
  bool ShowSelectionAlways() const { return showSelectionAlways_; }

  // Check boxes: state image 1 (clear) or 2 (checked); clicking the state image toggles.
  void SetCheckBoxes(bool on);
  bool HasCheckBoxes() const { return checkBoxes_; }
  bool GetCheck(int row) const;
  bool SetCheck(int row, bool checked);

  // Images and colours.
  virtual void SetImageList(const ImageList* images, int kind);
  const ImageList* GetImageList(int kind) const;
  virtual void SetTextColor(gfx::COLORREF colour);
  virtual void SetTextBkColor(gfx::COLORREF colour);
  virtual void SetBkColor(gfx::COLORREF colour);
  gfx::COLORREF GetTextColor() const { return textColour_; }
  gfx::COLORREF GetTextBkColor() const { return textBkColour_; }
  gfx::COLORREF GetBkColor() const { return bkColour_; }

  // Owner-drawn rows.
  void SetOwnerDraw(bool on);
  bool IsOwnerDraw() const { return ownerDraw_; }
  /// Draws one row of an owner-drawn list; the default draws nothing.
  virtual void DrawItem(const ListDrawItem& item);
  /// Draws a row into a DC as a paint would (tests and printing).
  void DrawRowInto(gfx::DC& dc, int row);

  // Geometry, in viewport coordinates; empty for a row that does not exist.
  gfx::Rect GetItemRect(int row, int kind) const;
  /// Width of the state images (check boxes count as 16), 0 without.
  int StateImageWidth() const;
  int HitTest(const QPoint& viewportPoint) const;
  /// The column under a point of the header, -1 for none.
  int HeaderHitTest(const QPoint& headerPoint) const;
  bool EnsureVisible(int row);

  // Notices.
  std::function<QString(int row, int column)> getDispInfo;
  std::function<void(int row, unsigned oldState, unsigned newState)> itemChanged;
  std::function<void(int row, int column)> click, doubleClick, rightClick;
  std::function<void(int row, bool rightButton)> beginDrag;
  std::function<void(int column)> columnClick;
  std::function<void(int column, const QPoint& globalPos)> headerRightClick;
  /// Owner drawing of a header section over its background: the text is the owner's.
  std::function<void(gfx::DC& dc, int column, gfx::Rect rect)> drawHeader;

protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  class Model;
  class Header;
  void SelectionMoved();
  void Notify(int row, unsigned oldState, unsigned newState);
  Model* model_;
  bool ownerDraw_ = false;
  bool checkBoxes_ = false;
  bool showSelectionAlways_ = false;
  const ImageList* small_ = nullptr;
  const ImageList* state_ = nullptr;
  gfx::COLORREF textColour_, textBkColour_, bkColour_;
  std::vector<unsigned> viewStates_;  // selected and focused bits as last announced
  QPoint pressPos_;
  int pressRow_ = -1;
  Qt::MouseButton pressButton_ = Qt::NoButton;
  bool dragStarted_ = false;
};

}  // namespace kv::gui
