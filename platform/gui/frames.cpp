/*
 * Builds the main window, its MDI children, menus, tool bars, status bar and splitters from
 * numbered resources, and ties them to the document core's command routing. Each action carries
 * its command id as data: a click sends the id to a frame's OnCommand, and an update pass wraps
 * the action in an ActionCmdUI and lets the frame route it for enabling, check marks and text.
 * Menus are updated as they open, tool bars in the idle pass or on a posted event. Add-ins plug in
 * through process-wide function slots, and their items are recognized by the range their ids lie
 * in. MainFrameWindow follows which child or docked frame is in use and keeps tabs, menu bar and
 * window list in step with it.
 */
#include "platform/gui/frames.h"

#include <QApplication>
#include <QCloseEvent>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/modal_scope.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/document.h"
#include "platform/doc/strings.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/resource_images.h"

namespace kv::gui {

using kv::doc::CommandId;

namespace {

// The slot lives inside a function, so it is constructed at its first use and can be set from any
// other static initializer. It is empty until then, and callers test it before calling.
AddinMerger& Merger() {
  static AddinMerger merger;
  return merger;
}

// While a function is set here, Track and Exec ask it for the choice and show no menu.
std::function<CommandId(QMenu&)>& PopupScript() {
  static std::function<CommandId(QMenu&)> script;
  return script;
}

// Both ends belong to the range. This test alone tells which items are taken out before a new
// merge, so an add-in item with an id outside it would stay and pile up.
bool IsAddin(CommandId id) { return id >= kFirstAddinCommand && id <= kLastAddinCommand; }

}  // namespace

void SetAddinMerger(AddinMerger merger) { Merger() = std::move(merger); }
const AddinMerger& CurrentAddinMerger() { return Merger(); }

namespace {
AddinRunner& Runner() {
  static AddinRunner runner;
  return runner;
}
AddinToolBarUpdater& ToolBarUpdater() {
  static AddinToolBarUpdater updater;
  return updater;
}
struct AddinBar {
  // Becomes null by itself when the tool bar is destroyed, so a dead bar can stay in the list
  // until the next registration drops it.
  QPointer<ToolBarEx> bar;
  unsigned id;
};
std::vector<AddinBar>& AddinBars() {
  static std::vector<AddinBar> bars;
  return bars;
}
// Lets the updater fill the bar and then shows it if at least one action has an add-in id.
// Separators have command 0 and do not count, so a bar holding nothing else is hidden.
void FillAddinBar(ToolBarEx& bar, unsigned id) {
  if (ToolBarUpdater()) ToolBarUpdater()(bar, id);
  bool any = false;
  for (QAction* action : bar.actions()) any |= IsAddin(CommandOf(action));
  bar.setVisible(any);
}
}  // namespace

void SetAddinRunner(AddinRunner runner) { Runner() = std::move(runner); }
// Gives false without calling anything when no runner is set; otherwise the runner's own answer.
bool RunAddinCommand(CommandId id, int viewKind) { return Runner() && Runner()(id, viewKind); }

void SetAddinToolBarUpdater(AddinToolBarUpdater updater) { ToolBarUpdater() = std::move(updater); }

// Register a bar once: the list is not searched for it, and a second entry would have it filled
// twice at every reset.
void RegisterAddinToolBar(ToolBarEx& bar, unsigned toolBarId) {
  std::vector<AddinBar>& bars = AddinBars();
  // Entries whose bar has died go now, which keeps the list from growing as windows come and go.
  bars.erase(std::remove_if(bars.begin(), bars.end(), [](const AddinBar& b) { return b.bar.isNull(); }), bars.end());
  bars.push_back({&bar, toolBarId});
  // The bar is filled at once, so it has its buttons, or is hidden, before the first reset.
  FillAddinBar(bar, toolBarId);
}

ToolBarEx* AddAddinToolBar(QMainWindow& window, kv::doc::Frame& frame, unsigned toolBarId, const QString& objectName) {
  auto* bar = new ToolBarEx(QStringLiteral("Add-ins"), &window);
  bar->setObjectName(objectName);
  bar->setMovable(false);
  // The frame is held by reference and must live as long as the bar can send commands.
  bar->SetCommandFunction([&frame](CommandId id) { frame.OnCommand(id, 0); });
  window.addToolBar(Qt::TopToolBarArea, bar);
  RegisterAddinToolBar(*bar, toolBarId);
  return bar;
}

void ResetAddinToolBars(unsigned toolBarId) {
  // Runs over a copy, because the updater called for each bar may register another one, and
  // growing the list would invalidate the iteration.
  for (const AddinBar& b : std::vector<AddinBar>(AddinBars()))
    if (b.bar && b.id == toolBarId) FillAddinBar(*b.bar, toolBarId);
}

// Command 0 stands for "none" throughout: a null action, a separator, or an action whose data is
// not a number. That lets a cancelled menu's null result be passed straight in.
CommandId CommandOf(const QAction* action) {
  if (action == nullptr) return 0;
  bool ok = false;
  const unsigned id = action->data().toUInt(&ok);
  return ok ? id : 0;
}

// An open popup that is not a menu, such as a combo box list, fails the cast and gives 0, as does
// a menu with no item highlighted.
CommandId TrackedMenuCommand() {
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  return menu != nullptr ? CommandOf(menu->activeAction()) : 0;
}

void CloseOpenMenus() {
  // The innermost first; each closed popup hands the activation to the one below it.
  for (int guard = 0; guard < 16; ++guard) {
    // Asked anew in each round, since closing one popup changes the active one. The limit of 16
    // rounds ends the loop even if a popup stays open after close().
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) return;
    menu->close();
  }
}

// --- CmdUI over actions --------------------------------------------------------------------

ActionCmdUI::ActionCmdUI(QAction* action, bool isMenuItem) : CmdUI(CommandOf(action), isMenuItem), action_(action) {}

// Each setter here calls the base as well as the action: the updaters afterwards ask the CmdUI
// whether enabling was decided, while the user sees the action.
void ActionCmdUI::Enable(bool on) {
  CmdUI::Enable(on);
  action_->setEnabled(on);
}

void ActionCmdUI::SetCheck(int state) {
  CmdUI::SetCheck(state);
  // A QAction shows a check mark only while it is checkable, so this comes before setChecked. The
  // action stays checkable afterwards.
  action_->setCheckable(true);
  // Any state but 0 shows as checked; a QAction has no third state, so 2 looks the same as 1.
  action_->setChecked(state != 0);
}

void ActionCmdUI::SetRadio(bool on) {
  CmdUI::SetRadio(on);
  action_->setCheckable(true);
  action_->setChecked(on);
}

void ActionCmdUI::SetText(std::string_view text) {
  CmdUI::SetText(text);
  action_->setText(ToQString(text));
}

void ActionCmdUI::Hide(bool hidden) {
  CmdUI::Hide(hidden);
  action_->setVisible(!hidden);
}

// Asks the frame's route in two steps. An update handler that sets the enabled state has the last
// word. Otherwise the command is enabled exactly when some handler for it exists: one whose update
// handler sets just the text is still enabled through its command handler, and one nobody handles
// is greyed. The frame is held by reference and must outlive the function.
UpdateFunction FrameUpdater(kv::doc::Frame& frame) {
  return [&frame](kv::doc::CmdUI& ui) {
    const bool handled = kv::doc::RouteFromFrame(frame, ui.Id(), kv::doc::kUpdateCode, &ui, nullptr);
    if (handled && ui.EnableWasSet()) return;
    // System commands keep the state they have when no update handler decides it; the lookup below
    // would otherwise grey those without a handler on the route.
    if (ui.Id() >= kv::doc::kFirstSystemCommand) return;
    // The framework's automatic disabling: no command handler anywhere.
    const bool hasHandler = kv::doc::RouteFromFrame(frame, ui.Id(), kv::doc::kHandlerQueryCode, nullptr, nullptr);
    if (!handled || !ui.EnableWasSet()) ui.Enable(hasHandler);
  };
}

// The function keeps a reference to the frame, so it must not be called after the frame is gone.
CommandFunction FrameCommander(kv::doc::Frame& frame, int reason) {
  return [&frame, reason](CommandId id) { frame.OnCommand(id, reason); };
}

// --- menus ---------------------------------------------------------------------------------

MenuBuilder::MenuBuilder(UpdateFunction update, CommandFunction command, AddinMerger merger)
    : update_(std::move(update)), command_(std::move(command)), merger_(std::move(merger)) {}

// The resource is one flat array in which a Popup opens a level and an End closes it; k is shared
// by all levels of the recursion. For Popup A, Item 1, Popup B, Item 2, End, Item 3, End, the call
// for A starts at k = 1, the one for B at k = 3; B's End leaves k at 5, so A goes on with Item 3,
// and A's End leaves k at 7. Running out of items closes all open levels.
void MenuBuilder::AddItems(QMenu& menu, const void* itemsPtr, size_t count, size_t& k, unsigned id) {
  const auto* items = static_cast<const kv::base::ResMenuItem*>(itemsPtr);
  // Counts the popups directly in this menu, from 0; a nested menu counts its own in its own call.
  int subMenu = 0;
  while (k < count) {
    const kv::base::ResMenuItem& item = items[k++];
    switch (item.kind) {
      case kv::base::ResMenuItem::End: return;
      case kv::base::ResMenuItem::Separator: menu.addSeparator(); break;
      case kv::base::ResMenuItem::Item: {
        QAction* action = menu.addAction(ToQString(item.text));
        action->setData(item.id);
        const CommandId command = item.id;
        // The connection ends with the menu, its context object, but it uses this builder, which
        // therefore has to outlive the menus it fills. The id is copied because the lambda runs
        // long after the loop.
        QObject::connect(action, &QAction::triggered, &menu, [this, command] { if (command_) command_(command); });
        // The recent-file item stands for the whole list: the places of entries 2 to 16
        // follow it, hidden until the update pass gives them a file.
        if (command == kv::doc::cmd::FileMruFirst) {
          // Its own text comes back when the list is emptied (the update leaves the text alone then).
          action->setProperty("kvOwnText", action->text());
          for (CommandId more = command + 1; more <= kv::doc::cmd::FileMruLast; ++more) {
            QAction* entry = menu.addAction(QString());
            entry->setData(more);
            entry->setVisible(false);
            QObject::connect(entry, &QAction::triggered, &menu, [this, more] { if (command_) command_(more); });
          }
        }
        break;
      }
      case kv::base::ResMenuItem::Popup: {
        QMenu* sub = menu.addMenu(ToQString(item.text));
        AddItems(*sub, items, count, k, id);
        // Done after the submenu's items are in place; the number goes on to the merger so it can
        // tell which popup is opening.
        Attach(*sub, id, subMenu++);
        break;
      }
    }
  }
}

void MenuBuilder::ClearMenuBar(QMenuBar& bar) {
  // clear() takes only the actions away: the menus the bar made for its titles stay its
  // children until it dies, and a bar rebuilt at every change of the active window would
  // gather them without end. They go later, since one of them may be showing still.
  for (QAction* action : bar.actions())
    if (QMenu* old = action->menu(); old != nullptr && old->parent() == &bar) old->deleteLater();
  // Comes after the loop, which needs the actions to find their menus.
  bar.clear();
}

// Looks the resource up before touching the bar, so on false the bar still shows its former menus.
// SetFrameMenu relies on that.
bool MenuBuilder::BuildMenuBar(QMenuBar& bar, unsigned id) {
  const kv::base::ResMenu* menu = kv::base::FindResMenu(id);
  if (menu == nullptr) return false;
  ClearMenuBar(bar);
  size_t k = 0;
  int index = 0;
  while (k < menu->count) {
    const kv::base::ResMenuItem& item = menu->items[k++];
    // Entries at the top level that are not popups are left out: the bar takes titles with a menu
    // behind them.
    if (item.kind != kv::base::ResMenuItem::Popup) continue;
    QMenu* popup = bar.addMenu(ToQString(item.text));
    AddItems(*popup, menu->items, menu->count, k, id);
    Attach(*popup, id, index++);
  }
  return true;
}

// Builds the popup at place subMenu, counted from 0 among the top-level ones, or gives null when
// the resource or the place does not exist. With a null parent the caller owns the result. It is
// not attached to the opening signal, so merging and updating are left to the caller.
QMenu* MenuBuilder::BuildPopup(unsigned id, int subMenu, QWidget* parent) {
  const kv::base::ResMenu* menu = kv::base::FindResMenu(id);
  if (menu == nullptr) return nullptr;
  size_t k = 0;
  int index = 0;
  while (k < menu->count) {
    const kv::base::ResMenuItem& item = menu->items[k++];
    if (item.kind != kv::base::ResMenuItem::Popup) continue;
    if (index++ == subMenu) {
      auto* popup = new QMenu(ToQString(item.text), parent);
      AddItems(*popup, menu->items, menu->count, k, id);
      return popup;
    }
    // Skip this popup's items.
    int depth = 1;
    // Starts inside the unwanted popup at depth 1 and stops after the End that brings the depth to
    // 0. For Item, Popup, Item, End, End it goes 1, 2, 1, 0, so the inner End does not end the
    // skipping early, and k lands on the next top-level entry.
    while (k < menu->count && depth > 0) {
      if (menu->items[k].kind == kv::base::ResMenuItem::Popup) ++depth;
      if (menu->items[k].kind == kv::base::ResMenuItem::End) --depth;
      ++k;
    }
  }
  return nullptr;
}

// Passes each item that has a command through the update function. Separators, submenu titles and
// items with command 0 are left as they are; submenus get their own pass when they open.
void MenuBuilder::UpdateMenu(QMenu& menu) {
  if (!update_) return;
  for (QAction* action : menu.actions()) {
    if (action->isSeparator() || action->menu() != nullptr) continue;
    if (CommandOf(action) == 0) continue;
    // The stored text goes back before the update runs, so a recent-file item whose list is now
    // empty does not keep the name of the last file it showed.
    const QVariant ownText = action->property("kvOwnText");
    if (ownText.isValid()) action->setText(ownText.toString());
    ActionCmdUI ui(action, true);
    update_(ui);
  }
}

// Connects the work done at each opening, in this order: old add-in items out, merge, connect,
// update. The update comes last so that freshly merged items also get their enabled state and
// check marks.
void MenuBuilder::Attach(QMenu& menu, unsigned id, int subMenu, std::string name) {
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [this, &menu, id, subMenu, name] {
    // Add-in items are taken out and merged afresh on every opening.
    for (QAction* action : menu.actions())
      if (IsAddin(CommandOf(action))) {
        // deleteLater alone would leave the old item in the menu during the merge below. The loop
        // runs over the list actions() returned, so removing from the menu does not disturb it.
        menu.removeAction(action);
        action->deleteLater();
      }
    // The builder's own merger goes first, the process-wide one is the fallback. It is looked up
    // at each opening, so one set later also serves menus built earlier.
    const AddinMerger& merger = merger_ ? merger_ : Merger();
    if (merger) merger(menu, id, subMenu, name);
    for (QAction* action : menu.actions()) {
      const CommandId command = CommandOf(action);
      // The mark keeps an item from being connected a second time, which would run its command
      // twice for one click.
      if (IsAddin(command) && action->property("kvConnected").isNull()) {
        action->setProperty("kvConnected", true);
        QObject::connect(action, &QAction::triggered, &menu, [this, command] { if (command_) command_(command); });
      }
    }
    UpdateMenu(menu);
  });
}

// --- popup menus ---------------------------------------------------------------------------

PopupMenu::PopupMenu(unsigned menuId, kv::doc::CommandTarget* owner, std::string addinName)
    : menuId_(menuId), owner_(owner), name_(std::move(addinName)), loaded_(kv::base::FindResMenu(menuId) != nullptr) {}

// Builds the menu at the first call and hands out the same one afterwards; the merge and the
// update pass belong to that first build. Gives null when the resource is missing or holds no
// popup.
QMenu* PopupMenu::Prepared() {
  if (!loaded_) return nullptr;
  if (!menu_) {
    // A view's menu asks as its commands travel: the view and its document, then the frames.
    UpdateFunction update = [this](kv::doc::CmdUI& ui) {
      // Without an owner there is nobody to ask, and the items keep the state they were built
      // with.
      if (owner_ == nullptr) return;
      auto* view = dynamic_cast<kv::doc::View*>(owner_);
      const auto ask = [this, view](CommandId id, int code, kv::doc::CmdUI* cmdUi) {
        return view != nullptr ? kv::doc::RouteFromView(*view, id, code, cmdUi, nullptr) : owner_->OnCmdMsg(id, code, cmdUi, nullptr);
      };
      const bool handled = ask(ui.Id(), kv::doc::kUpdateCode, &ui);
      if (handled && ui.EnableWasSet()) return;
      // Follows the same rule as FrameUpdater: with no decision from an update handler, an
      // ordinary command is enabled if a handler for it exists, and a system command is left
      // alone.
      if (ui.Id() < kv::doc::kFirstSystemCommand) ui.Enable(ask(ui.Id(), kv::doc::kHandlerQueryCode, nullptr));
    };
    // The builder's connections of the menu's items refer to it: it lives as long as the menu.
    auto builder = std::make_unique<MenuBuilder>(update, CommandFunction{});
    // The popup has no parent, so menu_ owns it. The builder got an empty command function: a
    // triggered item runs nothing by itself, and Track sends the chosen id instead.
    menu_.reset(builder->BuildPopup(menuId_, 0, nullptr));
    if (!menu_) return nullptr;
    // Merged before the update pass so that add-in items take part in it.
    if (!name_.empty() && Merger()) Merger()(*menu_, menuId_, 0, name_);
    builder->UpdateMenu(*menu_);
    // Given up only now that the menu exists: on the early return above, the unique_ptr still
    // frees the builder.
    MenuBuilder* kept = builder.release();
    QObject::connect(menu_.get(), &QObject::destroyed, [kept] { delete kept; });
  }
  return menu_.get();
}

// Shows the menu, or asks the script, and returns the chosen command, 0 for none. Unless
// returnOnly is set, the owner also receives the command, so a caller that runs the result itself
// must pass true.
kv::doc::CommandId PopupMenu::Track(QPoint globalPoint, bool returnOnly) {
  QMenu* menu = Prepared();
  if (menu == nullptr) return 0;
  QAction* chosen = nullptr;
  CommandId id = 0;
  {
    // The scope covers the choosing alone and ends with this block, so the command sent below does
    // not run inside it.
    kv::base::ModalScope scope;
    if (PopupScript()) {
      id = PopupScript()(*menu);
    } else {
      chosen = menu->exec(globalPoint);
      id = CommandOf(chosen);
    }
  }
  if (id != 0 && !returnOnly && owner_ != nullptr) owner_->OnCommand(id, 0);
  return id;
}

void PopupMenu::ScriptChoice(std::function<CommandId(QMenu&)> chooser) { PopupScript() = std::move(chooser); }

// Reports the choice without sending it anywhere. With a script set the position plays no part.
CommandId PopupMenu::Exec(QMenu& menu, QPoint globalPoint) {
  kv::base::ModalScope scope;
  if (PopupScript()) return PopupScript()(menu);
  return CommandOf(menu.exec(globalPoint));
}

// --- tool bars -----------------------------------------------------------------------------

ToolBarEx::ToolBarEx(const QString& title, QWidget* parent) : QToolBar(title, parent) {
  // Holds until Build takes the size of the buttons from the resource.
  setIconSize(QSize(16, 15));
}

namespace {
std::map<kv::doc::CommandId, QIcon>& CommandImages() {
  static std::map<kv::doc::CommandId, QIcon> images;
  return images;
}
}  // namespace

// A later image for the same command replaces the earlier one. Id 0 and empty icons are turned
// away, so an entry in the map is always a usable icon for a real command.
void RegisterCommandImage(kv::doc::CommandId id, const QIcon& icon) {
  if (id != 0 && !icon.isNull()) CommandImages()[id] = icon;
}

// An unknown command gives a null icon, which callers can test with isNull().
QIcon CommandImage(kv::doc::CommandId id) {
  auto found = CommandImages().find(id);
  return found != CommandImages().end() ? found->second : QIcon();
}

// Fills the bar from the resource, replacing what it held. With no such resource it returns false
// before anything changes, the command function included.
bool ToolBarEx::Build(unsigned id, CommandFunction command) {
  const kv::base::ResToolBar* bar = kv::base::FindResToolBar(id);
  if (bar == nullptr) return false;
  command_ = std::move(command);
  clear();
  setIconSize(QSize(bar->buttonWidth, bar->buttonHeight));
  const QPixmap strip = LoadBitmap(bar->bitmap);
  // Counts places in the image strip, not buttons in the bar. For button, separator, placeholder,
  // button, the first takes image 0, the separator none, the placeholder passes over image 1, and
  // the last takes image 2.
  int image = 0;
  for (size_t k = 0; k < bar->count; ++k) {
    const kv::base::ResToolBarButton& b = bar->buttons[k];
    if (b.kind == kv::base::ResToolBarButton::Separator) {
      addSeparator();
      continue;
    }
    const CommandId cmd = b.command;
    if (b.kind == kv::base::ResToolBarButton::Placeholder) {
      auto* holder = new QWidgetAction(this);
      holder->setData(cmd);
      // An empty widget keeps the place, and the action's data the command, until SetControl puts
      // the real control there.
      holder->setDefaultWidget(new QWidget(this));
      addAction(holder);
      ++image;
      continue;
    }
    QAction* action = addAction(QIcon(StripImage(strip, image++, bar->buttonWidth)), QString());
    action->setData(cmd);
    RegisterCommandImage(cmd, action->icon());
    // Tool tips are line 1 of the command's string.
    const std::string tip = kv::base::GetLine(kv::base::LoadResString(cmd), 1);
    if (!tip.empty()) action->setToolTip(ToQString(tip));
    connect(action, &QAction::triggered, this, [this, cmd] { if (command_) command_(cmd); });
  }
  return true;
}

// Climbs from the widget, itself included, to the nearest tool bar and posts it an update request.
// Posting returns at once and the bar works later from the event loop, so the widget can finish
// its own handling first. False means that no tool bar encloses the widget.
bool PostKickIdle(QWidget* widget) {
  for (QWidget* w = widget; w != nullptr; w = w->parentWidget())
    if (auto* bar = qobject_cast<QToolBar*>(w)) {
      QCoreApplication::postEvent(bar, new QEvent(kKickIdleEvent));
      return true;
    }
  return false;
}

bool ToolBarEx::event(QEvent* event) {
  if (event->type() == kKickIdleEvent) {
    // A copy, because UpdateCmdUI assigns lastUpdate_ from its argument and then calls that
    // argument; the function being run should not be the member being replaced. Before any first
    // update it is empty and nothing happens.
    UpdateFunction update = lastUpdate_;
    UpdateCmdUI(update);
    return true;
  }
  return QToolBar::event(event);
}

// Updates the actions first and the separators second, since a separator's visibility depends on
// which buttons the first pass left visible.
void ToolBarEx::UpdateCmdUI(const UpdateFunction& update) {
  if (!update) return;
  lastUpdate_ = update;
  ++updates_;
  const QList<QAction*> list = actions();
  for (QAction* action : list) {
    if (action->isSeparator() || CommandOf(action) == 0) continue;
    ActionCmdUI ui(action, false);
    update(ui);
  }
  // A separator left with no visible button before it (since the last shown separator) or
  // after it is hidden too, so groups that disappear leave no double separators.
  bool buttonSince = false;
  // Take A hidden, separator, B, separator, C hidden, separator, D. The first separator has no
  // visible button before it and is hidden; the second has B before and D after it and is shown,
  // which resets buttonSince; the third has only the hidden C since then and is hidden. B and D
  // end up with one separator between them.
  for (int k = 0; k < list.size(); ++k) {
    if (!list[k]->isSeparator()) {
      buttonSince |= list[k]->isVisible();
      continue;
    }
    bool after = false;
    for (int j = k + 1; j < list.size() && !after; ++j) after = !list[j]->isSeparator() && list[j]->isVisible();
    const bool show = buttonSince && after;
    list[k]->setVisible(show);
    if (show) buttonSince = false;
  }
}

// Exchanges the placeholder with this id for a real control and returns false if the bar has none.
// The control's ownership passes to the new QWidgetAction, so the caller must not delete it.
bool ToolBarEx::SetControl(CommandId id, QWidget* control) {
  for (QAction* action : actions()) {
    auto* holder = qobject_cast<QWidgetAction*>(action);
    if (holder == nullptr || CommandOf(holder) != id) continue;
    auto* replacement = new QWidgetAction(this);
    replacement->setData(id);
    replacement->setDefaultWidget(control);
    // Inserted before the old holder while that one is still in the bar, which gives the control
    // exactly its place.
    insertAction(holder, replacement);
    removeAction(holder);
    holder->deleteLater();
    return true;
  }
  return false;
}

// Looks at widget actions alone: for a command that is an ordinary button the answer is null.
// Before SetControl it is the empty placeholder widget.
QWidget* ToolBarEx::FindControl(CommandId id) const {
  for (QAction* action : actions())
    if (auto* holder = qobject_cast<QWidgetAction*>(action); holder != nullptr && CommandOf(holder) == id)
      return holder->defaultWidget();
  return nullptr;
}

// Gives the first match. Ask for a real command: 0 would match the first separator.
QAction* ToolBarEx::FindAction(CommandId id) const {
  for (QAction* action : actions())
    if (CommandOf(action) == id) return action;
  return nullptr;
}

// The id has to lie in the add-in range, because RemoveAddinButtons and FillAddinBar recognize the
// button by it.
QAction* ToolBarEx::AddAddinButton(CommandId id, const QIcon& icon, const QString& tip) {
  QAction* action = addAction(icon, QString());
  action->setData(id);
  action->setToolTip(tip);
  connect(action, &QAction::triggered, this, [this, id] { if (command_) command_(id); });
  return action;
}

void ToolBarEx::RemoveAddinButtons() {
  for (QAction* action : actions())
    if (IsAddin(CommandOf(action))) {
      removeAction(action);
      action->deleteLater();
    }
}

// --- status bar ----------------------------------------------------------------------------

StatusBarEx::StatusBarEx(QWidget* parent) : QStatusBar(parent) {
  auto* first = new QLabel(this);
  panes_.push_back(first);
  // The stretch of 1 lets the first pane take the room the others leave.
  addWidget(first, 1);
  // Needs the label in panes_ already, as SetPaneText ignores an index that is not there.
  ShowIdleText();
}

// Replaces all panes but the first, which stays with its text. Widths {60, 0} give pane 1 a fixed
// 60 pixels and pane 2 a share of the free room, so an index into widths is one less than the
// pane's index.
void StatusBarEx::SetPanes(const std::vector<int>& widths) {
  while (panes_.size() > 1) {
    removeWidget(panes_.back());
    delete panes_.back();
    panes_.pop_back();
  }
  for (int w : widths) {
    auto* label = new QLabel(this);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    if (w > 0) label->setFixedWidth(w);
    panes_.push_back(label);
    addPermanentWidget(label, w > 0 ? 0 : 1);
  }
}

// An index without a pane is ignored. repaintNow draws the text at once, for callers that keep the
// event loop waiting while they work.
void StatusBarEx::SetPaneText(int index, const QString& text, bool repaintNow) {
  if (index < 0 || index >= PaneCount()) return;
  panes_[index]->setText(text);
  if (repaintNow) panes_[index]->repaint();
}

QString StatusBarEx::PaneText(int index) const {
  return index >= 0 && index < PaneCount() ? panes_[index]->text() : QString();
}

void StatusBarEx::SetPaneWidth(int index, int width) {
  // Pane 0 is left out because it stretches; a negative width becomes 0.
  if (index > 0 && index < PaneCount()) panes_[index]->setFixedWidth(std::max(0, width));
}

int StatusBarEx::PaneWidth(int index) const {
  return index >= 0 && index < PaneCount() ? panes_[index]->width() : 0;
}

void StatusBarEx::ShowIdleText() { SetPaneText(0, ToQString(kv::base::LoadResString(57345)), false); }

// --- dock panes ----------------------------------------------------------------------------

DockPane::DockPane(const QString& caption, unsigned id, QWidget* parent) : QDockWidget(caption, parent), id_(id) {
  // QMainWindow finds docks and tool bars by object name when it restores a saved state, so the
  // name is made from the id and must stay the same from run to run.
  setObjectName(QStringLiteral("pane-%1").arg(id));
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
  setAllowedAreas(Qt::AllDockWidgetAreas);
}

// --- main frame ----------------------------------------------------------------------------

MainFrameWindow::MainFrameWindow(unsigned resourceId, QWidget* parent)
    : QMainWindow(parent), resourceId_(resourceId), menuId_(resourceId) {
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  mdi_ = new QMdiArea(centre);
  mdi_->setViewMode(QMdiArea::SubWindowView);
  tabs_ = new QTabBar(centre);
  tabs_->setDocumentMode(true);
  tabs_->setExpanding(false);
  layout->addWidget(mdi_, 1);
  layout->addWidget(tabs_);
  setCentralWidget(centre);
  status_ = new StatusBarEx(this);
  setStatusBar(status_);
  // The builder's functions refer to this window, and its menus' connections refer to the builder;
  // it is kept as a member and reused for each later menu bar.
  menus_ = std::make_unique<MenuBuilder>(FrameUpdater(*this), FrameCommander(*this, 0));
  menus_->BuildMenuBar(*menuBar(), resourceId_);
  HookWindowMenu();
  accelerators_ = AcceleratorTable::FromResource(resourceId_);
  if (kv::base::FindResToolBar(resourceId_) != nullptr) {
    toolBar_ = new ToolBarEx(tr("Standard"), this);
    // As with the panes, the saved bar state finds the tool bar by this name.
    toolBar_->setObjectName(QStringLiteral("toolbar-%1").arg(resourceId_));
    toolBar_->Build(resourceId_, FrameCommander(*this, 0));
    addToolBar(Qt::TopToolBarArea, toolBar_);
  }
  const QIcon icon = kv::base::FindResImage(kv::base::ResImage::Icon, resourceId_) ? LoadIcon(resourceId_) : QIcon();
  if (!icon.isNull()) setWindowIcon(icon);
  setWindowTitle(ToQString(kv::base::GetLine(kv::base::LoadResString(resourceId_), 0)));
  setAcceptDrops(true);
  connect(mdi_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
    OnChildActivated(sub);
    SyncTabs();
    // An activated child shows its own menu (or this frame's).
    if (auto* child = sub != nullptr ? dynamic_cast<ChildFrameWindow*>(sub->widget()) : nullptr) SetFrameMenu(child->MenuId());
  });
  // A docked frame is in use only until the focus enters a child window (a click into it):
  // from then on the commands go to the active child again, and its menu shows.
  focusConnection_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    // A null widget means that the focus left the application, which does not end the use of a
    // docked frame.
    if (now == nullptr || activeDocked_ == nullptr || !mdi_->isAncestorOf(now)) return;
    activeDocked_ = nullptr;
    if (ChildFrameWindow* child = ActiveChild()) SetFrameMenu(child->MenuId());
  });
  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // Changes made by SyncTabs itself must not activate children, and the index is -1 when the
    // last tab goes. Tabs and sub-windows are both in creation order, so the tab's index is also
    // the window's.
    if (syncing_ || index < 0) return;
    const auto list = mdi_->subWindowList(QMdiArea::CreationOrder);
    if (index < list.size()) mdi_->setActiveSubWindow(list[index]);
  });
}

MainFrameWindow::~MainFrameWindow() {
  // The children die after this destructor, and the MDI area still reports activations while
  // its windows go: nothing may reach this object's members from then on.
  if (mdi_) disconnect(mdi_, nullptr, this, nullptr);
  // This connection hangs on the application object, which goes on sending focus changes while the
  // children are torn down.
  disconnect(focusConnection_);
  if (tabs_) disconnect(tabs_, nullptr, this, nullptr);
  // Withdraws the application's pointer if it still names this window; a main frame set in the
  // meantime is left alone.
  if (auto* app = kv::doc::Application::Current(); app != nullptr && app->GetMainFrame() == this) app->SetMainFrame(nullptr);
}

MainFrameWindow* MainFrameWindow::Current() {
  auto* app = kv::doc::Application::Current();
  return app != nullptr ? dynamic_cast<MainFrameWindow*>(app->GetMainFrame()) : nullptr;
}

bool MainFrameWindow::Create(const kv::doc::CreateContext&) { return true; }

// When the MDI area reports no active window, the last one in the activation history stands in, so
// commands still find their child. Null if there is none or if its widget is not a
// ChildFrameWindow.
ChildFrameWindow* MainFrameWindow::ActiveChild() const {
  QMdiSubWindow* sub = mdi_->activeSubWindow();
  if (sub == nullptr) {
    const auto list = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
    if (!list.isEmpty()) sub = list.back();
  }
  return sub != nullptr ? dynamic_cast<ChildFrameWindow*>(sub->widget()) : nullptr;
}

// In creation order, without those that are closing: a child marked so is no longer counted even
// while its window is still in the area.
std::vector<ChildFrameWindow*> MainFrameWindow::Children() const {
  std::vector<ChildFrameWindow*> out;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder))
    if (auto* child = dynamic_cast<ChildFrameWindow*>(sub->widget()); child != nullptr && !child->IsClosing()) out.push_back(child);
  return out;
}

kv::doc::View* MainFrameWindow::GetActiveView() const {
  ChildFrameWindow* child = ActiveChild();
  return child != nullptr ? child->GetActiveView() : nullptr;
}

// With no child open the main frame is its own active frame, so the result is never null.
kv::doc::Frame* MainFrameWindow::GetActiveFrame() {
  ChildFrameWindow* child = ActiveChild();
  return child != nullptr ? static_cast<kv::doc::Frame*>(child) : this;
}

void MainFrameWindow::ActivateFrame(bool show) {
  if (show) {
    this->show();
    raise();
    activateWindow();
  }
}

void MainFrameWindow::DestroyFrame() {
  // Hidden at once but deleted from the event loop, so a caller still running in one of its
  // methods can return first.
  hide();
  deleteLater();
}

// Updates this window's tool bar and then the bars of the active child alone; those of other
// children wait until they become active.
void MainFrameWindow::OnIdleUpdateCmdUI() {
  if (toolBar_ != nullptr) toolBar_->UpdateCmdUI(FrameUpdater(*this));
  if (ChildFrameWindow* child = ActiveChild()) child->OnIdleUpdateCmdUI();
}

void MainFrameWindow::OnUpdateFrameTitle(bool) { SyncTabs(); }

// Lists the tables from the narrowest scope to the widest: the docked frame in use, the active
// child, this window. The entries point into tables owned by those frames, so the list is for use
// at once, not for keeping.
std::vector<AcceleratorFilter::Target> MainFrameWindow::AcceleratorTargets() {
  std::vector<AcceleratorFilter::Target> out;
  if (auto* owner = dynamic_cast<AcceleratorOwner*>(activeDocked_)) {
    // The docked frame's keys count only while the focus is in its own window; otherwise they
    // would take keystrokes meant for a child. Its commands go to it directly, while the child's
    // table sends them through this frame.
    QWidget* window = owner->OwnWindow();
    QWidget* focus = QApplication::focusWidget();
    if (window != nullptr && focus != nullptr && (focus == window || window->isAncestorOf(focus)) && !owner->OwnAccelerators().Empty())
      out.push_back({&owner->OwnAccelerators(), activeDocked_});
  }
  if (ChildFrameWindow* child = ActiveChild(); child != nullptr && !child->Accelerators().Empty())
    out.push_back({&child->Accelerators(), this});
  out.push_back({&accelerators_, this});
  return out;
}

QMdiSubWindow* MainFrameWindow::AddChild(ChildFrameWindow* child) {
  // Taken before the new window is added, so the first child has 0 and opens in the corner.
  const int before = static_cast<int>(mdi_->subWindowList().size());
  QMdiSubWindow* sub = mdi_->addSubWindow(child);
  // Closing must not delete the sub-window: ChildFrameWindow::DestroyFrame takes it out of the
  // area and disposes of it.
  sub->setAttribute(Qt::WA_DeleteOnClose, false);
  child->SetSubWindow(sub);
  // Three quarters of the area, each new window one title bar lower and to the right than the
  // one before, starting again at the corner when the next would leave the area.
  const QSize area = mdi_->viewport()->size();
  // Below this size, for instance before the window is laid out, the MDI area's own placement
  // stays.
  if (area.width() >= 200 && area.height() >= 150) {
    // A small area is filled rather than quartered: at a width of 300 the result is max(225, 300)
    // = 300, at 1000 it is max(750, 320) = 750.
    const QSize size(std::max(area.width() * 3 / 4, std::min(area.width(), 320)),
                     std::max(area.height() * 3 / 4, std::min(area.height(), 240)));
    const int step = std::max(16, sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, sub) + 4);
    // In an area of 1000 by 800 the windows are 750 by 600, which leaves 250 and 200. With a title
    // bar of 24 the step is 28, so there are 200 / 28 + 1 = 8 places. The tenth window, with
    // before = 9, takes place 9 % 8 = 1 and opens at (28, 28).
    const int places = std::max(1, std::min(area.width() - size.width(), area.height() - size.height()) / step + 1);
    const int at = (before % places) * step;
    sub->setGeometry(at, at, size.width(), size.height());
  }
  connect(child, &QWidget::windowTitleChanged, this, [this] { SyncTabs(); });
  // The user maximizing or restoring the active child sets the state of the children.
  connect(sub, &QMdiSubWindow::windowStateChanged, this, [this, sub](Qt::WindowStates, Qt::WindowStates) {
    // The states the signal reports while the activation passes are not the window's own.
    if (sub == mdi_->activeSubWindow() && sub->isVisible()) childrenMaximized_ = sub->isMaximized();
  });
  SyncTabs();
  return sub;
}

// Keeps the bookkeeping for each activation and carries the maximized state from child to child.
// Calls for no window or a hidden one are left out, so lastActive_ remains the last child actually
// shown as active.
void MainFrameWindow::OnChildActivated(QMdiSubWindow* sub) {
  if (sub == nullptr || !sub->isVisible()) return;
  // Lets the call deferred in changeEvent notice that a child was activated after it was queued.
  ++activations_;
  if (sub == pendingActive_) pendingActive_ = nullptr;
  QMdiSubWindow* before = lastActive_.data();
  // Tells a first activation from one after the former child was destroyed: lastActive_ is null in
  // both cases, but only in the second did a child exist before.
  const bool hadOne = hadActive_;
  lastActive_ = sub;
  hadActive_ = true;
  if (before == sub) return;
  // The child active before is gone (closed, or its window rebuilt): this one takes its state,
  // as the next window does when a maximized one closes.
  const auto* beforeChild = before != nullptr ? dynamic_cast<ChildFrameWindow*>(before->widget()) : nullptr;
  // The former child counts as gone if it was destroyed, is hidden, has left the area or is
  // closing. After an ordinary switch none of these holds.
  const bool gone = before == nullptr ? hadOne
                                      : !before->isVisible() || before->mdiArea() != mdi_ ||
                                            (beforeChild != nullptr && beforeChild->IsClosing());
  if (gone && childrenMaximized_) {
    if (!sub->isMaximized()) sub->showMaximized();
    // Leaves childrenMaximized_ true whatever state the new window reported while it was being
    // activated.
    return;
  }
  // After an ordinary switch the activated child's own state becomes the common one.
  childrenMaximized_ = sub->isMaximized();
}

// Makes the child active, also while another top-level window, such as a dialog, is the active
// one. A window from another area is ignored. focus may be null, in which case the child frame
// itself takes the focus.
void MainFrameWindow::ActivateChild(QMdiSubWindow* sub, QWidget* focus) {
  if (sub == nullptr || sub->mdiArea() != mdi_) return;
  mdi_->setActiveSubWindow(sub);
  if (isActiveWindow()) {
    // An earlier request still waiting is void now; it would otherwise take the activation back at
    // the next window change.
    pendingActive_ = nullptr;
    return;
  }
  // This window gives its focus back to the widget that had it last when it is active again,
  // and the MDI area activates the child of that widget: the focus goes into this child now.
  pendingActive_ = sub;
  if (focus == nullptr) focus = sub->widget();
  // A widget outside this child must not get the focus, since that would activate the child it
  // belongs to.
  if (focus != nullptr && sub->isAncestorOf(focus)) focus->setFocus(Qt::OtherFocusReason);
}

// Picks a successor when no visible child is active, trying the history from the latest backwards.
// Hidden and closing windows are passed over. With a visible active child it does nothing, so an
// extra call is harmless.
void MainFrameWindow::ActivateNextChild() {
  if (QMdiSubWindow* active = mdi_->activeSubWindow(); active != nullptr && active->isVisible()) return;
  const auto history = mdi_->subWindowList(QMdiArea::ActivationHistoryOrder);
  for (auto it = history.crbegin(); it != history.crend(); ++it) {
    auto* child = dynamic_cast<ChildFrameWindow*>((*it)->widget());
    if (!(*it)->isVisible() || (child != nullptr && child->IsClosing())) continue;
    ActivateChild(*it);
    return;
  }
}

void MainFrameWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // Once the MDI area has taken its activation back (after this event and the focus that
  // follows it): a child that was to become active while a dialog or a message box was active
  // becomes so; with none active at all, the one used last.
  // A child the user activates meanwhile (a click on its tab) stays the active one.
  if (event->type() != QEvent::ActivationChange || !isActiveWindow()) return;
  // The counter is copied as the call is queued. If it was 5 then and a click on a tab makes it 6,
  // the call finds a difference and leaves the user's choice alone. The window as context drops
  // the call if it is destroyed first.
  QMetaObject::invokeMethod(this, [this, activations = activations_] {
    if (!isActiveWindow() || activations != activations_) return;
    QMdiSubWindow* sub = pendingActive_.data();
    pendingActive_ = nullptr;
    if (sub != nullptr && sub->isVisible() && sub->mdiArea() == mdi_) mdi_->setActiveSubWindow(sub);
    else ActivateNextChild();
  }, Qt::QueuedConnection);
}

// Makes the tab bar match the sub-windows in number, order, titles and current tab. Tabs are
// reused by position, so a title change rewrites a text instead of rebuilding the bar.
void MainFrameWindow::SyncTabs() {
  // The tabs are switched off while they are rebuilt, so no activation feeds back.
  syncing_ = true;
  const auto list = mdi_->subWindowList(QMdiArea::CreationOrder);
  while (tabs_->count() > list.size()) tabs_->removeTab(tabs_->count() - 1);
  for (int k = 0; k < list.size(); ++k) {
    const QString title = list[k]->widget() != nullptr ? list[k]->widget()->windowTitle() : list[k]->windowTitle();
    if (k < tabs_->count()) tabs_->setTabText(k, title);
    else tabs_->addTab(title);
  }
  const int active = list.indexOf(mdi_->activeSubWindow());
  // With no active window the current tab stays as it is.
  if (active >= 0) tabs_->setCurrentIndex(active);
  tabs_->setVisible(!list.isEmpty());
  syncing_ = false;
}

namespace {
constexpr char kBarStateMagic[4] = {'K', 'V', 'B', 'S'};
constexpr int kBarStateVersion = 1;

// The main window's state as QMainWindow::saveState writes it (big-endian data stream): the
// version marker and version, then sections of dock areas, floating tab groups and tool-bar
// lines. Qt's own reader trusts the counts and area numbers it reads (a large count loops for
// ever on an exhausted stream, an area number indexes a fixed array unchecked), so a record is
// walked here first and handed to Qt only when every count, area, name and nesting fits.
class StateWalk {
public:
  // Keeps a pointer to the bytes and no copy, so the array must outlive the walk.
  explicit StateWalk(const QByteArray& bytes) : p_(reinterpret_cast<const unsigned char*>(bytes.constData())), n_(std::size_t(bytes.size())) {}

  // A well-formed state opens with the bytes 00 00 00 FF 00 00 00 01 and then consists of whole
  // sections to its very end. An unknown section tag or a section cut short fails the entire
  // record.
  bool WellFormed() {
    std::int32_t marker = 0, version = 0;
    if (!Int(marker) || !Int(version) || marker != kVersionMarker || version != kBarStateVersion) return false;
    while (at_ < n_) {
      unsigned char section = 0;
      if (!Byte(section)) return false;
      switch (section) {
        case kDockAreas:
          if (!DockAreas()) return false;
          break;
        case kFloatingTabs:
          if (!Skip(16) || !Info(0)) return false;  // the group's rectangle, then its layout
          break;
        case kToolBars:
        case kToolBarsEx:
          if (!ToolBars(section == kToolBarsEx)) return false;
          break;
        default: return false;
      }
    }
    return true;
  }

private:
  static constexpr std::int32_t kVersionMarker = 0xff;
  static constexpr unsigned char kDockAreas = 0xfd, kFloatingTabs = 0xf9, kToolBars = 0xfe, kToolBarsEx = 0xfc;
  static constexpr unsigned char kSequence = 0xfc, kTabs = 0xfa, kWidget = 0xfb;
  static constexpr std::int32_t kAreas = 4;  // left, right, top, bottom
  // Bounds the recursion in Info, so a record made of nothing but nested layouts cannot use up the
  // stack.
  static constexpr int kMaxNesting = 32;

  bool Byte(unsigned char& v) {
    if (n_ - at_ < 1) return false;
    v = p_[at_++];
    return true;
  }
  // Big-endian: 00 00 01 02 gives 258, and four FF bytes give -1, the length of a null string. The
  // shifts are done unsigned because a high first byte would overflow a signed value.
  bool Int(std::int32_t& v) {
    if (n_ - at_ < 4) return false;
    v = std::int32_t(std::uint32_t(p_[at_]) << 24 | std::uint32_t(p_[at_ + 1]) << 16 | std::uint32_t(p_[at_ + 2]) << 8 |
                     std::uint32_t(p_[at_ + 3]));
    at_ += 4;
    return true;
  }
  bool Skip(std::size_t k) {
    // Compares with the bytes left instead of adding to at_, so a huge k cannot wrap around and
    // pass.
    if (n_ - at_ < k) return false;
    at_ += k;
    return true;
  }
  /// A count of items of at least `least` bytes each that the bytes left can hold.
  bool Count(std::int32_t& v, std::size_t least) { return Int(v) && v >= 0 && std::size_t(v) <= (n_ - at_) / least; }
  bool Area(std::int32_t& v) { return Int(v) && v >= 0 && v < kAreas; }
  /// A string: its byte length (all ones for a null string), then UTF-16 code units.
  bool String() {
    std::int32_t length = 0;
    if (!Int(length)) return false;
    if (length == -1) return true;
    return length >= 0 && length % 2 == 0 && Skip(std::size_t(length));
  }

  bool DockAreas() {
    std::int32_t areas = 0, area = 0;
    // 17 is a lower bound for the bytes of one area, so with 34 bytes left a count above 2 fails
    // before the loop starts.
    if (!Count(areas, 17) || areas > kAreas) return false;
    for (std::int32_t i = 0; i < areas; ++i)
      if (!Area(area) || !Skip(8) || !Info(0)) return false;  // area, its size, its layout
    return Skip(8 + 16);                                       // the central size, four corners
  }

  /// One dock area's layout: a sequence or tabs of widgets and nested layouts.
  bool Info(int depth) {
    unsigned char marker = 0, orientation = 0;
    // The outermost layout has depth 0, so 32 levels inside it pass and the next one fails.
    if (depth > kMaxNesting || !Byte(marker) || (marker != kSequence && marker != kTabs)) return false;
    if (marker == kTabs && !Skip(4)) return false;  // the current tab
    if (!Byte(orientation) || (orientation != Qt::Horizontal && orientation != Qt::Vertical)) return false;
    std::int32_t items = 0;
    if (!Count(items, 18)) return false;
    for (std::int32_t i = 0; i < items; ++i) {
      unsigned char kind = 0;
      if (!Byte(kind)) return false;
      if (kind == kWidget) {
        if (!String() || !Skip(1 + 16)) return false;  // name, flags, place and sizes
      } else if (kind == kSequence) {
        // The tag merely announces the nesting: 16 bytes of rectangle follow, then a layout that
        // begins with its own marker, which Info reads.
        if (!Skip(16) || !Info(depth + 1)) return false;
      } else {
        return false;
      }
    }
    return true;
  }

  bool ToolBars(bool extended) {
    std::int32_t lines = 0;
    if (!Count(lines, 8)) return false;
    for (std::int32_t j = 0; j < lines; ++j) {
      std::int32_t area = 0, bars = 0;
      // A bar with a null name takes 4 bytes for the string, 1 + 8 for flag and place, and 4 for
      // the size, 17 in all; the extended form has 4 more, hence 21.
      if (!Area(area) || !Count(bars, extended ? 21 : 17)) return false;
      for (std::int32_t k = 0; k < bars; ++k)
        if (!String() || !Skip(1 + 8 + (extended ? 8 : 4))) return false;  // shown, place, size, geometry
    }
    return true;
  }

  const unsigned char* p_;
  // at_ never passes n_: each reader checks the bytes left before it moves on. The differences n_
  // - at_ depend on that, being unsigned.
  std::size_t n_, at_ = 0;
};

}  // namespace

// Wraps Qt's state in a record: 4 bytes of magic, the length in 4, a checksum in 2, then the state
// from byte 10 on. Length and checksum go low byte first on every machine; a length of 300 is
// written as 2C 01 00 00.
QByteArray MainFrameWindow::SaveBarState() const {
  const QByteArray state = saveState(kBarStateVersion);
  QByteArray record(kBarStateMagic, 4);
  const quint32 length = quint32(state.size());
  const quint16 check = qChecksum(state.constData(), uint(state.size()));
  for (int i = 0; i < 4; ++i) record.append(char((length >> (8 * i)) & 0xFF));
  record.append(char(check & 0xFF)).append(char(check >> 8));
  record.append(state);
  return record;
}

// Takes the record apart as SaveBarState built it and gives false at the first mismatch.
// Everything before restoreState merely reads, so a record refused by those tests leaves the bars
// as they were.
bool MainFrameWindow::LoadBarState(const QByteArray& record) {
  if (record.size() < 10 || !record.startsWith(QByteArray(kBarStateMagic, 4))) return false;
  quint32 length = 0;
  // The cast to quint8 matters where char is signed: a byte such as 0x80 would otherwise be
  // extended to a negative number and set all the higher bits of the length.
  for (int i = 0; i < 4; ++i) length |= quint32(quint8(record[4 + i])) << (8 * i);
  const quint16 check = quint16(quint8(record[8]) | (quint8(record[9]) << 8));
  // Has to match exactly, so a record cut short and one with extra bytes both fail. The size test
  // at the top keeps the subtraction from going below zero.
  if (length != quint32(record.size() - 10)) return false;
  const QByteArray state = record.mid(10);
  if (qChecksum(state.constData(), uint(state.size())) != check) return false;
  if (!StateWalk(state).WellFormed()) return false;
  if (!restoreState(state, kBarStateVersion)) return false;
  KeepFloatingBarsOnScreen();
  return true;
}

void MainFrameWindow::KeepFloatingBarsOnScreen() {
  // A damaged record can give a floating bar any size: more than the screen is never kept, so
  // the window system is not asked for a surface of gigabytes.
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect room = screen->availableGeometry();
  for (QWidget* w : findChildren<QWidget*>()) {
    // Docked bars are not windows of their own and are placed by the layout; the floating ones are
    // what is left.
    if (!w->isWindow()) continue;
    const QRect g = w->geometry();
    // Cut down to the screen first, then raised to the minimum size, itself cut to the screen. On
    // a screen of 1920 by 1080, a bar of 5000 by 30 with a minimum of 100 by 40 becomes 1920 by
    // 40.
    const QSize size = g.size().boundedTo(room.size()).expandedTo(w->minimumSizeHint().boundedTo(room.size()));
    if (size == g.size() && room.intersects(g)) continue;
    QRect kept(g.topLeft(), size);
    // A bar that would still be wholly off the screen moves to its top left corner; one partly
    // visible keeps its place.
    if (!room.intersects(kept)) kept.moveTopLeft(room.topLeft());
    w->setGeometry(kept);
  }
}

// Shows the menu bar with this id, where 0 means the frame's own. Asking for the one already shown
// costs nothing, so it can be called at every activation.
void MainFrameWindow::SetFrameMenu(unsigned menuId) {
  if (menuId == 0) menuId = resourceId_;
  if (menuId == menuId_) return;
  if (!menus_->BuildMenuBar(*menuBar(), menuId)) {
    if (menuId != resourceId_) return;  // no such menu: the one shown stays
    MenuBuilder::ClearMenuBar(*menuBar());  // this frame has none of its own
  }
  // Recorded after the bar has really changed, so that a later request for a missing menu is tried
  // again instead of being taken as shown.
  menuId_ = menuId;
  // The new bar has new menus, and the window list has to be connected to them afresh.
  HookWindowMenu();
  menuBar()->update();
}

const kv::doc::CommandMap& MainFrameWindow::GetCommandMap() const {
  // Built at the first call and shared by all instances; it extends the base frame's map, so
  // commands not listed here are still found there.
  static const kv::doc::CommandMap map =
      kv::doc::CommandMap::Extend<MainFrameWindow>(kv::doc::Frame::GetCommandMap())
          .On(kWindowArrange, &MainFrameWindow::OnWindowArrange)
          .On(kWindowCascade, &MainFrameWindow::OnWindowCascade)
          .On(kWindowTile, &MainFrameWindow::OnWindowTile)
          .OnUpdateRange(kWindowArrange, kWindowTile, &MainFrameWindow::OnUpdateWindowCommand)
          .OnRange(kFirstWindowListItem, kFirstWindowListItem + kWindowListLength - 1, &MainFrameWindow::OnWindowListItem)
          .OnUpdateRange(kFirstWindowListItem, kFirstWindowListItem + kWindowListLength - 1,
                         &MainFrameWindow::OnUpdateWindowListItem);
  return map;
}

void MainFrameWindow::OnWindowArrange() {
  // The minimized children in a row along the bottom of the area, left to right.
  int x = 0;
  for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
    if (!sub->isMinimized()) continue;
    // A window taller than the area is kept at the top edge instead of above it.
    sub->move(x, std::max(0, mdi_->viewport()->height() - sub->height()));
    x += sub->width();
  }
}

void MainFrameWindow::OnWindowCascade() { mdi_->cascadeSubWindows(); }

void MainFrameWindow::OnWindowTile() { mdi_->tileSubWindows(); }

// Counts the MDI children alone, since these commands arrange nothing else; docked frames do not
// enable them.
void MainFrameWindow::OnUpdateWindowCommand(kv::doc::CmdUI* ui) { ui->Enable(!Children().empty()); }

// Gives the windows for the list: children in creation order, then docked frames that have a
// document and are widgets. Entry k belongs to command kFirstWindowListItem + k, and the menu, the
// update and the command each call this anew, so all three depend on the same order.
std::vector<kv::doc::Frame*> MainFrameWindow::ListedWindows() const {
  std::vector<kv::doc::Frame*> out;
  for (ChildFrameWindow* child : Children()) out.push_back(child);
  for (kv::doc::Frame* frame : docked_)
    if (frame != nullptr && frame->GetActiveDocument() != nullptr && dynamic_cast<QWidget*>(frame) != nullptr)
      out.push_back(frame);
  // There are just so many command ids; windows beyond them get no entry.
  if (out.size() > static_cast<std::size_t>(kWindowListLength)) out.resize(kWindowListLength);
  return out;
}

// A docked frame in use goes before the active child, which the MDI area still reports as active
// behind it.
kv::doc::Frame* MainFrameWindow::WindowInUse() const {
  if (activeDocked_ != nullptr) return activeDocked_;
  return ActiveChild();
}

void MainFrameWindow::OnWindowListItem(kv::doc::CommandId id) {
  const std::vector<kv::doc::Frame*> windows = ListedWindows();
  const std::size_t index = id - kFirstWindowListItem;
  // A window may have closed since the menu was filled, so an id can point past the end of the
  // list.
  if (index >= windows.size()) return;
  if (auto* child = dynamic_cast<ChildFrameWindow*>(windows[index]); child != nullptr && child->SubWindow() != nullptr) {
    // The child takes over from a docked frame in use, also when it was the active one already.
    SetActiveDockedFrame(nullptr);
    if (child->SubWindow()->isMinimized()) child->SubWindow()->showNormal();
    child->ActivateFrame(true);
    // Set explicitly, because a child that was active already causes no new activation signal, and
    // the docked frame's menu would stay.
    SetFrameMenu(child->MenuId());
    return;
  }
  windows[index]->ActivateFrame(true);  // a frame in a docked pane: the pane shows it
}

void MainFrameWindow::OnUpdateWindowListItem(kv::doc::CmdUI* ui) {
  const std::vector<kv::doc::Frame*> windows = ListedWindows();
  const std::size_t index = ui->Id() - kFirstWindowListItem;
  ui->Enable(index < windows.size());
  // The bounds are tested first, so the check never reads past the list; the window in use gets
  // the mark.
  ui->SetCheck(index < windows.size() && windows[index] == WindowInUse() ? 1 : 0);
}

// Finds the window menu by its cascade or tile command instead of its title or place. The property
// marks a menu already connected, so a second call does not fill it twice at each opening.
void MainFrameWindow::HookWindowMenu() {
  for (QAction* top : menuBar()->actions()) {
    QMenu* menu = top->menu();
    if (menu == nullptr || !menu->property("kvWindowList").isNull()) continue;
    const auto actions = menu->actions();
    const bool windows = std::any_of(actions.begin(), actions.end(), [](const QAction* a) {
      return CommandOf(a) == kWindowCascade || CommandOf(a) == kWindowTile;
    });
    if (!windows) continue;
    menu->setProperty("kvWindowList", true);
    // After the menu's own update pass, which the builder connected first.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillWindowList(*menu); });
  }
}

// Rebuilds the list at each opening. Entries of the last one are known by their property, the
// leading separator included, which therefore carries it too.
void MainFrameWindow::FillWindowList(QMenu& menu) {
  for (QAction* action : menu.actions())
    if (action->property("kvWindowListItem").toBool()) {
      menu.removeAction(action);
      action->deleteLater();
    }
  const std::vector<kv::doc::Frame*> windows = ListedWindows();
  const int count = static_cast<int>(windows.size());
  for (int k = 0; k < count; ++k) {
    QAction* action = k == 0 ? menu.addSeparator() : nullptr;
    if (action != nullptr) action->setProperty("kvWindowListItem", true);
    // The cast cannot give null, as ListedWindows lets through only frames that are widgets.
    const QString title = dynamic_cast<QWidget*>(windows[static_cast<std::size_t>(k)])->windowTitle();
    // The first digit after & becomes the key: "&2 Report" opens with 2. The title is put in last,
    // so a "%1" inside it is not taken for a place to fill.
    action = menu.addAction(QStringLiteral("&%1 %2").arg(k + 1).arg(title));
    action->setProperty("kvWindowListItem", true);
    action->setCheckable(true);
    const kv::doc::CommandId id = kFirstWindowListItem + static_cast<kv::doc::CommandId>(k);
    action->setData(id);
    connect(action, &QAction::triggered, this, [this, id] { OnCommand(id, 0); });
  }
  // The builder's update pass ran before these entries existed, so it is repeated to give them
  // their state and check mark.
  if (count > 0) menus_->UpdateMenu(menu);
}

// Null and frames already listed are ignored, so a frame stands in the list once and one removal
// takes it out.
void MainFrameWindow::AddDockedFrame(kv::doc::Frame* frame) {
  if (frame != nullptr && std::find(docked_.begin(), docked_.end(), frame) == docked_.end()) docked_.push_back(frame);
}

// Puts a docked frame in use and lists it if it is new; null hands the use back to the active
// child.
void MainFrameWindow::SetActiveDockedFrame(kv::doc::Frame* frame) {
  AddDockedFrame(frame);
  activeDocked_ = frame;
}

// Must be called before a docked frame dies, since the list and activeDocked_ hold plain pointers.
// If it was the one in use, the last remaining docked frame follows; with none left, the active
// child and its menu come back, or this frame's own menu when there is no child.
void MainFrameWindow::ForgetDockedFrame(kv::doc::Frame* frame) {
  docked_.erase(std::remove(docked_.begin(), docked_.end(), frame), docked_.end());
  if (frame != activeDocked_) return;
  if (!docked_.empty()) {
    activeDocked_ = docked_.back();
    return;
  }
  activeDocked_ = nullptr;
  if (ChildFrameWindow* child = ActiveChild()) {
    child->ActivateFrame(false);
    SetFrameMenu(child->MenuId());
  } else {
    SetFrameMenu(0);
  }
}

DockPane* MainFrameWindow::AddPane(DockPane* pane, Qt::DockWidgetArea area) {
  addDockWidget(area, pane);
  return pane;
}

void MainFrameWindow::closeEvent(QCloseEvent* event) {
  // The close of the main frame saves and closes all documents first (through the core).
  if (kv::doc::Application::Current() != nullptr && kv::doc::Application::Current()->GetMainFrame() == this) {
    // Refusing the event keeps Qt from hiding the window while the core may still stop the
    // closing, for instance over an unsaved document.
    event->ignore();
    kv::doc::CloseFrame(*this);
    return;
  }
  QMainWindow::closeEvent(event);
}

// --- child frames --------------------------------------------------------------------------

std::string ChildFrameTitle(const std::string& prefix, const std::string& documentTitle, int windowNumber) {
  // Prefix "Plan", title "Report" and number 2 give "Plan Report:2"; with an empty prefix and
  // number 0 it is just "Report".
  std::string title = prefix.empty() ? documentTitle : prefix + " " + documentTitle;
  if (windowNumber > 0) title += ":" + std::to_string(windowNumber);
  return title;
}

// Closing does not delete the frame; DestroyFrame schedules that once the views are gone.
ChildFrameWindow::ChildFrameWindow() : QMainWindow(nullptr) { setAttribute(Qt::WA_DeleteOnClose, false); }

ChildFrameWindow::~ChildFrameWindow() {
  closing_ = true;
  // Deleted here, while the frame is still whole, and not by the base class along with its child
  // widgets. After DestroyFrame the list is empty and the loop does nothing.
  for (kv::doc::View* view : views_) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) {
      // Takes the view out of the window first, so the window holds no claim on it when it is
      // deleted.
      widget->setParent(nullptr);
      delete widget;
    } else {
      delete view;
    }
  }
  views_.clear();
}

bool ChildFrameWindow::Create(const kv::doc::CreateContext& context) {
  // The frame's help id, for F1: its template's resource id, unless the frame set one.
  if (!property("kvHelpId").isValid() && context.docTemplate != nullptr)
    setProperty("kvHelpId", context.docTemplate->GetResourceId());
  // A null view is accepted: the frame then opens empty and Create still returns true.
  kv::doc::View* view = kv::doc::Frame::CreateView(context);
  if (view != nullptr) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) setCentralWidget(widget);
    views_.push_back(view);
    activeView_ = view;
    if (context.document != nullptr) context.document->AddView(view);
  }
  // Comes last, so the view is in place when the window enters the MDI area. Without a main frame
  // the child stays a window of its own.
  if (MainFrameWindow* main = MainFrameWindow::Current()) main->AddChild(this);
  return true;
}

// Puts a new view in place of all present ones and takes ownership of it. The document is read
// from the active view first, because that view is deleted before the new one joins the document.
void ChildFrameWindow::ReplaceView(kv::doc::View* view) {
  kv::doc::Document* document = activeView_ != nullptr ? activeView_->GetDocument() : nullptr;
  for (kv::doc::View* old : views_) {
    if (auto* widget = dynamic_cast<QWidget*>(old)) {
      // Releases the widget from the window before it is deleted.
      takeCentralWidget();
      delete widget;
    } else {
      delete old;
    }
  }
  views_.clear();
  views_.push_back(view);
  activeView_ = view;
  if (auto* widget = dynamic_cast<QWidget*>(view)) setCentralWidget(widget);
  if (document != nullptr) document->AddView(view);
}

// Shows the window if asked and makes it the active child. With show false a hidden window stays
// hidden, but the activation is still requested.
void ChildFrameWindow::ActivateFrame(bool show) {
  if (sub_ != nullptr) {
    MainFrameWindow* main = MainFrameWindow::Current();
    const bool ours = main != nullptr && sub_->mdiArea() == &main->MdiArea();
    // A window shown for the first time opens maximized when the others are.
    if (show && !sub_->isVisible() && ours && main->ChildrenMaximized()) sub_->showMaximized();
    else if (show) sub_->show();
    // Goes through the main frame, which remembers the request if a dialog has the activation at
    // the moment; the active view is to receive the focus.
    if (ours) main->ActivateChild(sub_, dynamic_cast<QWidget*>(activeView_));
    else if (sub_->mdiArea() != nullptr) sub_->mdiArea()->setActiveSubWindow(sub_);
  } else if (show) {
    this->show();
  }
}

void ChildFrameWindow::DestroyFrame() {
  // The first call does all the work; a repeated one must not schedule the deletions and the
  // follow-up again.
  if (destroyed_) return;
  destroyed_ = true;
  closing_ = true;
  // The views leave their documents now; the window goes later.
  for (kv::doc::View* view : views_) {
    if (auto* widget = dynamic_cast<QWidget*>(view)) {
      widget->hide();
      widget->setParent(nullptr);
      delete widget;
    } else {
      delete view;
    }
  }
  views_.clear();
  activeView_ = nullptr;
  if (sub_ != nullptr) {
    sub_->hide();
    // Out of the area at once, so the tabs and the search for the next child no longer meet this
    // window, although it is deleted later.
    if (QMdiArea* area = sub_->mdiArea()) area->removeSubWindow(sub_);
    sub_->deleteLater();
  }
  hide();
  deleteLater();
  // The window used before this one becomes the active one, as the next window does when a
  // window closes.
  if (MainFrameWindow* main = MainFrameWindow::Current())
    QMetaObject::invokeMethod(main, [main] {
      // Runs from the event loop after the caller is finished, and is dropped if the main frame
      // dies before that.
      main->ActivateNextChild();
      main->SyncTabs();
    }, Qt::QueuedConnection);
}

// Rebuilds the title from prefix, document title and window number. Without a document, or when
// the title is not to be added, the present one stays.
void ChildFrameWindow::OnUpdateFrameTitle(bool addToTitle) {
  kv::doc::Document* document = GetActiveDocument();
  if (!addToTitle || document == nullptr) return;
  const QString title = ToQString(ChildFrameTitle(prefix_, document->GetTitle(), WindowNumber()));
  setWindowTitle(title);
  // The frame's title feeds the tabs, through the signal connected in AddChild, while the
  // sub-window's is the caption on its title bar; both are set so they agree.
  if (sub_ != nullptr) sub_->setWindowTitle(title);
}

void ChildFrameWindow::OnIdleUpdateCmdUI() {
  // One function serves all bars of the child; plain QToolBar objects among them are passed over,
  // having no update pass.
  const UpdateFunction update = FrameUpdater(*this);
  for (QToolBar* bar : findChildren<QToolBar*>())
    if (auto* ex = dynamic_cast<ToolBarEx*>(bar)) ex->UpdateCmdUI(update);
}

void ChildFrameWindow::closeEvent(QCloseEvent* event) {
  // The core decides: the last frame closes the document, others close alone.
  event->ignore();
  kv::doc::CloseFrame(*this);
}

// --- splitter ------------------------------------------------------------------------------

SplitterFrame::SplitterFrame(PaneFactory factory, QWidget* parent) : QSplitter(Qt::Vertical, parent), factory_(std::move(factory)) {
  // The outer splitter stacks the rows, and one horizontal splitter per row holds its columns.
  // panes_[r][c] mirrors that arrangement, so both have to change together.
  auto* row = new QSplitter(Qt::Horizontal, this);
  addWidget(row);
  rowSplitters_.push_back(row);
  QWidget* first = factory_ ? factory_() : new QWidget;
  // A small minimum lets the user pull the divider almost to the edge, whatever minimum the pane's
  // content asks for.
  first->setMinimumSize(10, 10);
  row->addWidget(first);
  panes_ = {{first}};
}

// Grows the grid to at least this many rows and columns, each limited to 1 or 2. It never shrinks:
// after Split(2, 2), Split(1, 1) changes nothing, and Unsplit is the way back.
void SplitterFrame::Split(int rows, int columns) {
  rows = std::clamp(rows, 1, 2);
  columns = std::clamp(columns, 1, 2);
  while (static_cast<int>(rowSplitters_.size()) < rows) {
    auto* row = new QSplitter(Qt::Horizontal, this);
    addWidget(row);
    rowSplitters_.push_back(row);
    // The new row starts empty and is filled by the loop below. From a single pane, Split(2, 2)
    // adds one pane to row 0 and two to row 1.
    panes_.emplace_back();
  }
  for (int r = 0; r < rows; ++r) {
    while (static_cast<int>(panes_[r].size()) < columns) {
      QWidget* pane = factory_ ? factory_() : new QWidget;
      pane->setMinimumSize(10, 10);
      rowSplitters_[r]->addWidget(pane);
      panes_[r].push_back(pane);
    }
  }
  rows_ = std::max(rows_, rows);
  columns_ = std::max(columns_, columns);
}

// Reduces the grid to its first pane, which keeps its place and content while the others are
// deleted.
void SplitterFrame::Unsplit() {
  QWidget* first = panes_[0][0];
  for (std::size_t r = 0; r < panes_.size(); ++r)
    for (std::size_t c = 0; c < panes_[r].size(); ++c)
      if (panes_[r][c] != first) delete panes_[r][c];
  // Row 0 stays because its splitter holds the surviving pane. The other rows go after their
  // panes: a splitter deletes its children, and panes still inside would be deleted twice.
  for (std::size_t r = 1; r < rowSplitters_.size(); ++r) delete rowSplitters_[r];
  rowSplitters_.resize(1);
  panes_ = {{first}};
  rows_ = columns_ = 1;
}

// A place outside the grid, also one not split off yet, gives null.
QWidget* SplitterFrame::Pane(int row, int column) const {
  if (row < 0 || row >= static_cast<int>(panes_.size()) || column < 0 || column >= static_cast<int>(panes_[row].size())) return nullptr;
  return panes_[row][column];
}

// Goes row by row, left to right: with a, b above c, d, the pane after b is c. The last pane and
// an unknown one give null, so a caller that wants to go round starts again at Pane(0, 0).
QWidget* SplitterFrame::NextPane(QWidget* pane) const {
  bool found = false;
  for (const auto& row : panes_)
    for (QWidget* p : row) {
      if (found) return p;
      if (p == pane) found = true;
    }
  return nullptr;
}

}  // namespace kv::gui
