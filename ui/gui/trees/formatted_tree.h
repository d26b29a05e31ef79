#pragma once
// The tree on which result values are shown: item texts in the brace markup drawn over the
// control's own painting, an item height that fits sub- and superscripts, multiple selection
// with Shift (range from an anchor) and Ctrl (toggle), copying and dragging the selected rows
// as plain text and "Csv", and a provider through which subclasses supply texts, images and
// colours. Also the row object with name, symbol, value, unit and remark.

#include <QLineEdit>
#include <QMenu>
#include <QPixmap>
#include <QString>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"
#include "platform/gui/clipboard.h"
#include "ui/gui/trees/tree_view_ex.h"

namespace kv::ui {

class CTreeViewFormatted;

struct ItemColors {
  ItemColors() = default;
  /// -1 for a colour stands for the window text and window colours.
  ItemColors(int flags, long text, long background);
  gfx::COLORREF text = 0;
  gfx::COLORREF background = 0;
  int flags = 0;  ///< TVIS_BOLD (0x10) for bold
};

/// Clipboard formats of the copy texts: 0 separates fields with a blank, 1 (plain text) with a
/// tab, any other (the registered "Csv") with the list separator.
enum CopyFormat : unsigned { kCopyBlank = 0, kCopyText = 1, kCopyCsv = 0xC000 };

class ItemInfoProvider {
public:
  virtual void GetCopyText(QString& out, QTreeWidgetItem* item, bool plain, unsigned format) = 0;
  virtual void GetItemText(QString& out, QTreeWidgetItem* item) = 0;
  virtual int GetItemImage(QTreeWidgetItem* item, bool expanded, int& selectedImage) = 0;
  virtual void GetItemColors(ItemColors& out, QTreeWidgetItem* item) = 0;

protected:
  ~ItemInfoProvider() = default;
};

/// The default provider: the texts, images and colours the control itself holds.
class CItemInfoProviderIntrinsic : public ItemInfoProvider {
public:
  explicit CItemInfoProviderIntrinsic(CTreeViewFormatted* tree) : tree(tree) {}
  virtual ~CItemInfoProviderIntrinsic() = default;
  void GetCopyText(QString& out, QTreeWidgetItem* item, bool plain, unsigned format) override;
  void GetItemText(QString& out, QTreeWidgetItem* item) override;
  int GetItemImage(QTreeWidgetItem* item, bool expanded, int& selectedImage) override;
  void GetItemColors(ItemColors& out, QTreeWidgetItem* item) override;
  CTreeViewFormatted* tree;
};

/// The list separator of the user's locale (its first character), a comma when unknown.
char ListSeparator();

/// A row: name, symbol, "= value unit", "(remark)".
class CTreeItemFormatted {
public:
  CTreeItemFormatted(int kind, std::string name, int image = -1, int selectedImage = -1);
  virtual ~CTreeItemFormatted() = default;
  /// The row's text with fields separated as the format says; plain drops the marks.
  virtual std::string GetText(bool plain, unsigned format) const;
  virtual int OnClick() { return 0; }

  QTreeWidgetItem* handle = nullptr;
  int kind;
  int reserved = 0;
  std::string name, symbol;
  double value = FLT_MAX;  ///< FLT_MAX: no value
  std::string unit, remark;
  int image, selectedImage;
};

/// The edit of in-place label editing: Enter, Escape and Delete stay with the edit (no dialog
/// button, no accelerator takes them); Up and Down end the edit with an Enter first and then
/// move as usual.
class CLabelEdit : public QLineEdit {
public:
  explicit CLabelEdit(QWidget* parent = nullptr);

protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

class CTreeViewFormatted : public CTreeViewEx {
public:
  explicit CTreeViewFormatted(QWidget* parent = nullptr);
  ~CTreeViewFormatted() override;

  /// Fonts, item height and clipboard formats; once.
  virtual void OnInitialUpdate();
  virtual void GetItemColors(ItemColors& out, QTreeWidgetItem* item);
  virtual void SetItemBold(QTreeWidgetItem* item);

  /// Set by a subclass after OnInitialUpdate; owned (deleted with the view). Null: intrinsic.
  void SetProvider(ItemInfoProvider* provider, void (*deleter)(ItemInfoProvider*));
  ItemInfoProvider& Provider() { return provider_ ? *provider_ : intrinsic_; }

  void SelectWithKeys(QTreeWidgetItem* old, QTreeWidgetItem* now, Qt::KeyboardModifiers keys);
  void SelectRange(QTreeWidgetItem* a, QTreeWidgetItem* b);
  void RedrawSelected();
  QTreeWidgetItem* GetNextItemInOrder(QTreeWidgetItem* item, bool includeCollapsed) const;
  /// 0 equal, 1 when to follows from in the full order, -1 otherwise.
  int CompareOrder(QTreeWidgetItem* from, QTreeWidgetItem* to) const;
  /// The selected rows' copy texts (visible rows only), CR LF separated and zero-terminated,
  /// as plain text and as "Csv"; caller owns it.
  kv::gui::DataSource* CreateDataSource();
  /// All selected rows one below the other (null pixmap without a selection).
  QPixmap CreateDragImage();
  void CreateFonts();
  /// The update pass over a menu and its sub-menus with target as the command target; items
  /// below 0xF000 that no handler answers are disabled.
  static void UpdateMenuUI(kv::doc::CommandTarget& target, QMenu& menu);
  /// True while a drag started here runs.
  bool IsDragging() const { return dragging_; }
  /// A system font change: fonts rebuilt, all redrawn (the item height stays).
  void OnSettingChange();

  /// Draws one item's text over what the control painted (the post-paint step).
  void PaintItemText(gfx::DC& dc, QTreeWidgetItem* item, gfx::Rect textRect);
  int ItemHeight() const { return itemHeight_; }
  QTreeWidgetItem* Anchor() const { return anchor_; }
  struct Pair { gfx::COLORREF text, background; };
  const Pair& SelectionColours() const { return *selectionColours_; }
  const gfx::Font& FontOf(bool bold) const { return fonts_[bold ? 1 : 0]; }
  /// The style's show-selection-always bit: without the focus, selected rows keep a colour.
  bool showSelectionAlways = true;
  /// The "Csv" mime type.
  static QString CsvMime();

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  class Delegate;
  void OnSelChanged(QTreeWidgetItem* old, QTreeWidgetItem* now, kv::gui::SelectCause cause, int extra);
  std::vector<QTreeWidgetItem*> SelectedInOrder(bool includeCollapsed) const;
  gfx::Font fonts_[2];
  bool initialised_ = false;
  bool buildingDragImage_ = false;
  bool dragging_ = false;
  int itemHeight_ = 0;
  int extraInfo_ = 0;
  Qt::KeyboardModifiers keys_;  ///< of the mouse press or key that moves the caret
  QTreeWidgetItem* anchor_ = nullptr;
  Pair selectionFocused_, selectionShowAlways_, selectionPlain_;
  const Pair* selectionColours_;
  ItemInfoProvider* provider_ = nullptr;
  void (*deleter_)(ItemInfoProvider*) = nullptr;
  CItemInfoProviderIntrinsic intrinsic_{this};
};

}  // namespace kv::ui
