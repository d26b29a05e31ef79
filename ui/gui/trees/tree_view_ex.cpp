/*
 * Connects tree items with the objects behind them and turns user input into calls on those
 * objects. AttachItem stores the object's address in the item, and ObjectOf reads it back for the
 * callbacks that the constructor installs. Activation and commands go by the current selection,
 * which is why a drag or right click selects its item first. While a label is being edited, edit
 * commands go to the edit control instead of the object.
 */
#include "ui/gui/trees/tree_view_ex.h"

#include "ui/gui/controls/edit_commands.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gui/frames.h"

namespace kv::ui {

namespace {
// The data under this role is read back as an object address, so nothing else may be stored there.
constexpr int kObjectRole = Qt::UserRole + 20;

bool IsTreeEditCommand(unsigned id) { return (id >= 57632 && id <= 57644) || id == 32805; }
}  // namespace

CTreeViewEx::CTreeViewEx(QWidget* parent) : TreeCtrl(parent) {
  setRootIsDecorated(true);
  rightClick = [this](QTreeWidgetItem* item) { RightClickAt(item, QCursor::pos()); };
  // The clicked item only tells whether a row was hit; what gets activated is the selection.
  doubleClick = [this](QTreeWidgetItem* item) {
    if (item) ActivateSelected();
  };
  beginDrag = [this](QTreeWidgetItem* item, bool) {
    SelectItem(item, kv::gui::SelectCause::Mouse);
    if (CTreeViewItem* o = ObjectOf(item)) o->BeginDrag();
  };
  labelEdited = [](QTreeWidgetItem* item, const QString& text) {
    // The object renames itself and refreshes; the control never keeps the text on its own.
    if (CTreeViewItem* o = ObjectOf(item)) o->EndLabelEdit(text);
  };
}

CTreeViewItem* CTreeViewEx::ObjectOf(const QTreeWidgetItem* item) {
  // An item with nothing attached yields an empty variant, which converts to 0 and so to a null
  // pointer.
  return item ? reinterpret_cast<CTreeViewItem*>(item->data(0, kObjectRole).value<quintptr>()) : nullptr;
}

void CTreeViewEx::AttachItem(QTreeWidgetItem* item, CTreeViewItem* object, int image, int selectedImage) {
  object->tree = this;
  object->item = item;
  // Just the address is kept, without ownership: the object has to outlive its use through the
  // item.
  item->setData(0, kObjectRole, QVariant::fromValue(quintptr(object)));
  if (image >= 0) SetItemImage(item, image, selectedImage);
}

QTreeWidgetItem* CTreeViewEx::InsertItemObject(CTreeViewItem* object, const QString& text, QTreeWidgetItem* parent) {
  QTreeWidgetItem* item = InsertItem(text, parent);
  AttachItem(item, object);
  return item;
}

void CTreeViewEx::DeleteChildren(QTreeWidgetItem* item) {
  // Each child is detached before it is deleted, so the count falls until the loop ends. Deeper
  // levels go with their parent; the attached objects are not deleted here.
  if (!item) return;
  while (item->childCount()) delete item->takeChild(0);
}

CTreeViewItem* CTreeViewEx::GetSelectedItemData() const { return ObjectOf(GetSelectedItem()); }

std::vector<QTreeWidgetItem*> CTreeViewEx::GetAncestors(QTreeWidgetItem* item) const {
  std::vector<QTreeWidgetItem*> out;
  // Begins with the item itself and stops below the top-level item, which is left out. For a path
  // Root, A, B, C the result for C is C, B, A; for Root it is empty.
  for (QTreeWidgetItem* i = item; i && i->parent(); i = i->parent()) out.push_back(i);
  return out;
}

std::vector<QTreeWidgetItem*> CTreeViewEx::GetChildren(QTreeWidgetItem* item) const {
  std::vector<QTreeWidgetItem*> out;
  if (item)
    for (int i = 0; i < item->childCount(); ++i) out.push_back(item->child(i));
  return out;
}

QTreeWidgetItem* CTreeViewEx::GetAncestorAt(QTreeWidgetItem* item, int level) const {
  // Negative levels climb from the item, others count down from just below the top-level item. On
  // the path Root, A, B, C with item C, -1 gives B, 0 gives A, 2 gives C and 3 gives null.
  // Climbing can reach Root, and beyond it gives null.
  if (level < 0) {
    QTreeWidgetItem* i = item;
    for (int k = 0; k < -level && i; ++k) i = i->parent();
    return i;
  }
  auto a = GetAncestors(item);
  if (std::size_t(level) >= a.size()) return nullptr;
  return a[a.size() - std::size_t(level) - 1];
}

QTreeWidgetItem* CTreeViewEx::GetTopChildAncestor(QTreeWidgetItem* item) const {
  auto a = GetAncestors(item);
  return a.empty() ? nullptr : a.back();
}

bool CTreeViewEx::RouteCommand(unsigned id) {
  // Comes before the object lookup, so an open edit takes these commands even when the selected
  // item has no object.
  if (IsTreeEditCommand(id) && GetEditControl()) {
    RunEditCommand(*GetEditControl(), id);
    return true;
  }
  CTreeViewItem* o = GetSelectedItemData();
  if (!o) return false;
  // The result reports that an object was addressed, not that it did anything: the default
  // handlers are empty and still count as taken.
  if ((id >= 33101 && id <= 33103) || IsTreeEditCommand(id)) o->OnCommand(id);
  else if (id >= 33104 && id <= 33106) o->OnCommand2(id);
  else return false;
  return true;
}

void CTreeViewEx::RouteUpdate(kv::doc::CmdUI& ui) {
  unsigned id = ui.Id();
  if (IsTreeEditCommand(id) && GetEditControl()) {
    if (!UpdateEditCommand(*GetEditControl(), ui)) ui.Enable(false);
    return;
  }
  CTreeViewItem* o = GetSelectedItemData();
  if (!o) {
    ui.Enable(false);
    return;
  }
  if (id >= 33104 && id <= 33106) o->OnUpdateCommand2(ui);
  else o->OnUpdateCommand(ui);
}

int CTreeViewEx::ActivateSelected() {
  CTreeViewItem* o = GetSelectedItemData();
  return o ? o->Activate() : 0;
}

int CTreeViewEx::RightClickAt(QTreeWidgetItem* item, const QPoint& globalPos) {
  // While a label is being edited the selection stays put and no menu opens.
  if (GetEditControl() || !item) return 0;
  SelectItem(item, kv::gui::SelectCause::Mouse);
  CTreeViewItem* o = ObjectOf(item);
  if (!o || !o->menuId) return 0;
  if (showMenu) {
    showMenu(o->menuId, globalPos);
  } else {
    kv::gui::PopupMenu menu(unsigned(o->menuId), nullptr);
    // Zero means nothing was chosen. With showMenu set, no command is routed from here.
    if (kv::doc::CommandId id = menu.Track(globalPos, true)) RouteCommand(id);
  }
  return o->menuId;
}

void CTreeViewEx::keyPressEvent(QKeyEvent* event) {
  // With an edit open, Enter is left to the base class. Otherwise it is consumed even when nothing
  // is selected.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !GetEditControl()) {
    ActivateSelected();
    return;
  }
  TreeCtrl::keyPressEvent(event);
}

// Shortens from the end until text, dots and margin fit; an exact fit counts. At 7 pixels a
// character, width 50 and margin 4, "Frequency" needs 67; "Freq" with dots needs 53, "Fre" with
// dots 46, so "Fre..." is returned.
std::string AbbreviateText(const std::string& text, int width, int margin, const std::function<int(const std::string&)>& measure) {
  if (text.empty() || measure(text) + margin <= width) return text;
  int dots = measure("...");
  std::string rest = text;
  while (!rest.empty()) {
    // Cut whole UTF-8 characters: continuation bytes go with their lead byte.
    while (!rest.empty()) {
      // For a final two-byte character C3 A9, A9 is removed as a continuation byte and the loop
      // goes on; C3 is the lead byte and ends it.
      unsigned char c = static_cast<unsigned char>(rest.back());
      rest.pop_back();
      if ((c & 0xC0) != 0x80) break;
    }
    if (measure(rest) + dots + margin <= width) return rest + "...";
  }
  return dots + margin <= width ? std::string("...") : std::string();
}

}  // namespace kv::ui
