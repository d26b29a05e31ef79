#pragma once
// What a window accepts and what a user can reach in it: the command ids of the handler tables
// of its views, its document and its frame, against the ids of the main window's menus (as they
// stand while the window is active, every popup opened once so that what the frames add at run
// time is there too), the tool bars of the window and of the main window, the key tables that
// apply to it, and the items of its context menus.

#include <gtest/gtest.h>

#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/desktop/main_frame.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/document.h"
#include "platform/gui/frames.h"

namespace kv::desktop::testing {

using IdSet = std::set<kv::doc::CommandId>;

/// The ids of the command handlers (not the update or notification handlers) in a target's
/// table and its bases' tables. A range wider than maxRange is one handler that picks its ids
/// itself (a window's whole command space, the add-ins' commands): of it, the ids that the
/// target's update handlers answer count.
inline IdSet AcceptedIds(kv::doc::CommandTarget& target, unsigned maxRange = 64) {
  IdSet out;
  for (const kv::doc::CommandMap* map = &target.HandlerTable(); map != nullptr; map = map->Base())
    for (const kv::doc::CommandMap::Entry& entry : map->Entries()) {
      if (entry.kind != kv::doc::CommandMap::Kind::Command) continue;
      const bool wide = entry.last - entry.first >= maxRange;
      for (kv::doc::CommandId id = entry.first; id <= entry.last; ++id) {
        if (wide) {
          kv::doc::CmdUI ui(id, true);
          if (!target.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr) || !ui.Handled()) continue;
        }
        out.insert(id);
      }
    }
  return out;
}

/// The ids of the command space that a target routing them by hand (a switch of its own
/// before its table) says it has a handler for.
inline IdSet QueriedIds(kv::doc::CommandTarget& target, kv::doc::CommandId first = 32768, kv::doc::CommandId last = 59999) {
  IdSet out;
  for (kv::doc::CommandId id = first; id <= last; ++id)
    if (target.OnCmdMsg(id, kv::doc::kHandlerQueryCode, nullptr, nullptr)) out.insert(id);
  return out;
}

/// The ids of a menu and its sub-menus; each menu is shown to its merge hooks first (the add-in
/// items, the window list).
inline void CollectMenu(QMenu& menu, IdSet& out) {
  Q_EMIT menu.aboutToShow();
  for (QAction* a : menu.actions()) {
    if (QMenu* sub = a->menu()) CollectMenu(*sub, out);
    else if (const kv::doc::CommandId id = kv::gui::CommandOf(a); id != 0) out.insert(id);
  }
}

inline void CollectMenuBar(QMenuBar& bar, IdSet& out) {
  for (QAction* top : bar.actions())
    if (QMenu* menu = top->menu()) CollectMenu(*menu, out);
}

/// The items of a menu resource, all its levels.
inline void CollectResourceMenu(unsigned menuId, IdSet& out) {
  const kv::base::ResMenu* menu = kv::base::FindResMenu(menuId);
  if (menu == nullptr) return;
  for (size_t k = 0; k < menu->count; ++k)
    if (menu->items[k].kind == kv::base::ResMenuItem::Item && menu->items[k].id != 0) out.insert(menu->items[k].id);
}

/// The tool bars of a window; directOnly: its own, not those of the windows inside it.
inline void CollectToolBars(QWidget& window, IdSet& out, bool directOnly = false) {
  for (QToolBar* bar : window.findChildren<QToolBar*>(QString(), directOnly ? Qt::FindDirectChildrenOnly : Qt::FindChildrenRecursively))
    for (QAction* a : bar->actions())
      if (const kv::doc::CommandId id = kv::gui::CommandOf(a); id != 0) out.insert(id);
}

inline void CollectKeys(const kv::gui::AcceleratorTable& table, IdSet& out) {
  for (kv::doc::CommandId id : table.Commands()) out.insert(id);
}

/// One window as the check sees it.
struct WindowUnderCheck {
  std::string name;
  kv::doc::Frame* frame = nullptr;       ///< its frame (a child, a docked frame or the main frame)
  std::vector<kv::doc::CommandTarget*> targets;  ///< its views and its document
  IdSet contextMenuItems;                 ///< what its context menus offer
  std::vector<kv::doc::CommandTarget*> routedByHand;  ///< targets asked id by id (QueriedIds)
  IdSet ownKeys;                          ///< the commands of keys its views take themselves
};

/// The window's accepted ids that nothing of the above reaches.
inline IdSet UnreachableIds(CMainFrame& main, const WindowUnderCheck& window) {
  IdSet accepted;
  for (kv::doc::CommandTarget* target : window.targets) accepted.merge(AcceptedIds(*target));
  accepted.merge(AcceptedIds(*window.frame));
  for (kv::doc::CommandTarget* target : window.routedByHand) accepted.merge(QueriedIds(*target));
  IdSet reachable = window.contextMenuItems;
  reachable.insert(window.ownKeys.begin(), window.ownKeys.end());
  CollectMenuBar(*main.menuBar(), reachable);
  CollectToolBars(main, reachable, true);
  if (auto* widget = dynamic_cast<QWidget*>(window.frame); widget != nullptr && widget != &main) CollectToolBars(*widget, reachable);
  for (const kv::gui::AcceleratorFilter::Target& keys : main.AcceleratorTargets()) CollectKeys(*keys.table, reachable);
  if (auto* owner = dynamic_cast<kv::gui::AcceleratorOwner*>(window.frame)) CollectKeys(owner->OwnAccelerators(), reachable);
  if (auto* child = dynamic_cast<kv::gui::ChildFrameWindow*>(window.frame)) CollectKeys(child->Accelerators(), reachable);
  IdSet out;
  for (kv::doc::CommandId id : accepted)
    if (!reachable.contains(id)) out.insert(id);
  return out;
}

/// Commands a window accepts that no menu, button or key of it gives: only automation or
/// another window sends them. window: the window they stand for (null: every window).
struct SentElsewhere {
  kv::doc::CommandId first, last;
  const char* window;
  const char* reason;
};
constexpr SentElsewhere kSentElsewhere[] = {
    {57608, 57608, nullptr, "printing without the dialog: automation's PrintOut sends it to the active view"},
    {32959, 32959, "main window", "refreshing the panes: posted when a docked pane or a floating pane closes"},
    {32971, 32971, "main window", "refreshing the properties pane: posted by the pane's refresh requests"},
    {32974, 32974, "main window", "refreshing the properties pane afresh: posted by the pane's refresh requests"},
    {32976, 32977, nullptr, "clearing the active problem and model: sent by the idle step every idle period"},
    {40041, 40043, "main window", "slots of the new-by-type range with no document type: declared with the range, nothing sends them"},
    {40045, 40045, "main window", "a slot of the new-by-type range with no document type: declared with the range, nothing sends it"},
    {40141, 40143, "main window", "slots of the open-by-type range with no document type: declared with the range, nothing sends them"},
    {40145, 40145, "main window", "a slot of the open-by-type range with no document type: declared with the range, nothing sends it"},
    {65280, 65288, "main window", "the Window menu's list: its items are there while windows are open"},
    {32703, 32707, "problem window", "opening a link or a stored file: posted by the tree's Open item and a double click"},
    {32710, 32710, "problem window", "a solve ended: posted to the tree by its problem"},
    {33104, 33106, "problem window", "the tree's menu offers them on a region label of a problem with 3D results"},
    {32838, 32838, "field window", "the zoom range's fit command of the circuit views: the field view does nothing with it"},
    {40001, 40002, "field window", "coordinate display: sent by the problem when its properties dialog changed it"},
    {40011, 40018, "field window", "length unit: sent by the problem when its properties dialog changed it"},
    {33018, 33018, "3D model window", "a 2D model's 3D mode: its button goes from the bar of a 3D model's window"},
    {32702, 32702, "3D results window", "analyse: the XY plot's and the table's bars send it to bring this window forward"},
};

inline bool SentElsewhereId(const std::string& window, kv::doc::CommandId id) {
  for (const SentElsewhere& s : kSentElsewhere)
    if (id >= s.first && id <= s.last && (s.window == nullptr || window == s.window)) return true;
  return false;
}

inline std::string Listed(const IdSet& ids) {
  std::string out;
  for (kv::doc::CommandId id : ids) out += " " + std::to_string(id);
  return out;
}

/// The window's unreachable ids, less those sent elsewhere, must be none: each would be a
/// command no user can give.
inline void ExpectEveryCommandReachable(CMainFrame& main, const WindowUnderCheck& window) {
  SCOPED_TRACE(window.name);
  IdSet unreachable;
  for (kv::doc::CommandId id : UnreachableIds(main, window))
    if (!SentElsewhereId(window.name, id)) unreachable.insert(id);
  EXPECT_TRUE(unreachable.empty()) << "accepted but reachable nowhere:" << Listed(unreachable);
}

}  // namespace kv::desktop::testing
