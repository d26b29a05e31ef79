#pragma once
// Trees whose items are objects: each item carries its object, and the view hands clicks, label
// editing, drags, context menus, activation and commands to the object of the selected item.
// Also the abbreviation of cell texts that report lists draw.

#include <QTreeWidgetItem>
#include <functional>
#include <string>
#include <vector>

#include "platform/doc/command.h"
#include "platform/gui/tree_ctrl.h"

namespace kv::ui {

class CTreeViewEx;

class CTreeViewItem {
public:
  virtual ~CTreeViewItem() = default;
  int menuId = 0;
  QTreeWidgetItem* item = nullptr;
  CTreeViewEx* tree = nullptr;
  virtual int GetKind() { return -1; }
  virtual void BeginDrag() {}
  /// Non-zero refuses the label edit.
  virtual int BeginLabelEdit() { return 1; }
  virtual bool EndLabelEdit(const QString&) { return false; }
  virtual void OnUpdateCommand(kv::doc::CmdUI& ui) { ui.Enable(false); }
  virtual void OnCommand(unsigned) {}
  virtual void OnUpdateCommand2(kv::doc::CmdUI& ui) { ui.Enable(false); }
  virtual void OnCommand2(unsigned) {}
  virtual int Activate() { return 0; }
};

class CTreeViewEx : public kv::gui::TreeCtrl {
public:
  explicit CTreeViewEx(QWidget* parent = nullptr);
  void AttachItem(QTreeWidgetItem* item, CTreeViewItem* object, int image = -1, int selectedImage = -1);
  QTreeWidgetItem* InsertItemObject(CTreeViewItem* object, const QString& text, QTreeWidgetItem* parent = nullptr);
  void DeleteChildren(QTreeWidgetItem* item);
  CTreeViewItem* GetSelectedItemData() const;
  static CTreeViewItem* ObjectOf(const QTreeWidgetItem* item);
  std::vector<QTreeWidgetItem*> GetAncestors(QTreeWidgetItem* item) const;
  std::vector<QTreeWidgetItem*> GetChildren(QTreeWidgetItem* item) const;
  QTreeWidgetItem* GetAncestorAt(QTreeWidgetItem* item, int level) const;
  QTreeWidgetItem* GetTopChildAncestor(QTreeWidgetItem* item) const;
  static bool HasNoParent(const QTreeWidgetItem* item) { return item && !item->parent(); }

  /// The commands of the selected item's object: 33101-33103 and the edit commands through
  /// OnCommand, 33104-33106 through OnCommand2. False when no object took it.
  bool RouteCommand(unsigned id);
  void RouteUpdate(kv::doc::CmdUI& ui);
  /// Enter or a double click: the selected object's Activate (0 without one).
  int ActivateSelected();
  /// A right click at an item: it is selected, and its object's menu (when it has one) is
  /// shown; the menu id shown, 0 for none.
  int RightClickAt(QTreeWidgetItem* item, const QPoint& globalPos);
  /// Shows a context menu (tests replace it).
  std::function<void(int menuId, const QPoint&)> showMenu;

protected:
  void keyPressEvent(QKeyEvent* event) override;
};

/// The text cut to fit width less margin, ending in "..." (empty when not even that fits);
/// measure gives a text's width in pixels.
std::string AbbreviateText(const std::string& text, int width, int margin, const std::function<int(const std::string&)>& measure);

}  // namespace kv::ui
