#pragma once
// Frames over Qt: the main frame with its MDI area and document tabs, child frames, dock panes,
// tool bars and menus built from the resource tables with their update passes and add-in
// merging, the status bar, context menus, splitters and the automation identity of a window.

#include <QCoreApplication>
#include <QDockWidget>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QToolBar>
#include <QWidgetAction>
#include <functional>
#include <vector>

#include "platform/com/core/object.h"
#include "platform/doc/frame.h"
#include "platform/doc/view.h"
#include "platform/gui/gui_application.h"

namespace kv::gui {

/// First and last command of the add-ins' items and buttons.
constexpr kv::doc::CommandId kFirstAddinCommand = 15000;
constexpr kv::doc::CommandId kLastAddinCommand = 18999;

/// The update-handler argument over a QAction.
class ActionCmdUI : public kv::doc::CmdUI {
public:
  ActionCmdUI(QAction* action, bool isMenuItem);
  void Enable(bool on = true) override;
  void SetCheck(int state = 1) override;
  void SetRadio(bool on = true) override;
  void SetText(std::string_view text) override;
  void Hide(bool hidden = true) override;

private:
  QAction* action_;
};

/// Runs the update pass of one action; the default routes from a frame and disables actions
/// with no handler below 0xF000.
using UpdateFunction = std::function<void(kv::doc::CmdUI& ui)>;
/// Carries out a command chosen in a menu or tool bar.
using CommandFunction = std::function<void(kv::doc::CommandId id)>;
/// Adds the add-in items of a popup (menu id and sub-menu index, or a context menu's name).
using AddinMerger = std::function<void(QMenu& menu, unsigned menuId, int subMenu, const std::string& name)>;

/// The update pass of a frame: routed from it (active view, document, frame, application).
UpdateFunction FrameUpdater(kv::doc::Frame& frame);
/// Commands sent to a frame's raw entry with the reason word.
CommandFunction FrameCommander(kv::doc::Frame& frame, int reason = 0);

/// Menus from the resource table; the update pass and the add-in merge run when a popup opens.
class MenuBuilder {
public:
  MenuBuilder(UpdateFunction update, CommandFunction command, AddinMerger merger = {});
  /// Fills a menu bar from menu resource id; false when the table has no such menu.
  bool BuildMenuBar(QMenuBar& bar, unsigned id);
  /// Empties a menu bar, its menus deleted.
  static void ClearMenuBar(QMenuBar& bar);
  /// Sub-menu subMenu of menu resource id as a new popup (owned by parent).
  QMenu* BuildPopup(unsigned id, int subMenu, QWidget* parent);
  /// The update pass over a menu's actions (without opening it).
  void UpdateMenu(QMenu& menu);
  /// Hooks a menu's aboutToShow to the update pass and the add-in merge.
  void Attach(QMenu& menu, unsigned id, int subMenu, std::string name = {});

private:
  void AddItems(QMenu& menu, const void* items, size_t count, size_t& k, unsigned id);
  UpdateFunction update_;
  CommandFunction command_;
  AddinMerger merger_;
};

/// The command id an action carries (0 for none).
kv::doc::CommandId CommandOf(const QAction* action);
/// The command of the highlighted item of the open menu (the innermost popup, when it is a
/// menu); 0 while no menu is open or the highlighted item carries no command.
kv::doc::CommandId TrackedMenuCommand();
/// Closes the open menus, the innermost first.
void CloseOpenMenus();

/// A context menu: sub-menu of a menu resource, prepared (update pass, add-in items) and shown;
/// returns the chosen id or 0. Runs inside a modal scope.
class PopupMenu {
public:
  PopupMenu(unsigned menuId, kv::doc::CommandTarget* owner, std::string addinName = {});
  bool Loaded() const { return loaded_; }
  /// Shows sub-menu 0 at a global point; the owner receives the chosen command unless
  /// returnOnly. Returns the chosen id or 0.
  kv::doc::CommandId Track(QPoint globalPoint, bool returnOnly = false);
  /// The prepared menu (what Track shows).
  QMenu* Prepared();
  /// Tests: chooses this id instead of showing the menu (0 dismisses).
  static void ScriptChoice(std::function<kv::doc::CommandId(QMenu&)> chooser);
  /// Shows a context menu built elsewhere as Track shows its own (inside a modal scope, the
  /// test's choice when one is scripted); the chosen id or 0.
  static kv::doc::CommandId Exec(QMenu& menu, QPoint globalPoint);

private:
  unsigned menuId_;
  kv::doc::CommandTarget* owner_;
  std::string name_;
  bool loaded_;
  std::unique_ptr<QMenu> menu_;
};

/// The add-in merger installed for every menu, tool bar and popup (the add-in host sets it).
void SetAddinMerger(AddinMerger merger);
const AddinMerger& CurrentAddinMerger();

/// Runs an add-in command for a window of a view kind (1 trees, 2 model editor, 3 results
/// windows, 4 circuit editor); false when nothing ran. The add-in host installs the runner.
using AddinRunner = std::function<bool(kv::doc::CommandId id, int viewKind)>;
void SetAddinRunner(AddinRunner runner);
bool RunAddinCommand(kv::doc::CommandId id, int viewKind);

class ToolBarEx;
/// Puts the add-in buttons of a tool-bar id on a bar (the add-in host installs it).
using AddinToolBarUpdater = std::function<void(ToolBarEx& bar, unsigned toolBarId)>;
void SetAddinToolBarUpdater(AddinToolBarUpdater updater);
/// A bar that carries the add-in buttons of toolBarId: filled now, again on each
/// ResetAddinToolBars of its id, and shown only while it holds a button.
void RegisterAddinToolBar(ToolBarEx& bar, unsigned toolBarId);
/// Puts the add-in buttons afresh on every living bar registered with that id.
void ResetAddinToolBars(unsigned toolBarId);
/// A frame's bar of add-in buttons (registered with toolBarId) at the top of window; its
/// buttons' commands go to the frame's raw entry.
ToolBarEx* AddAddinToolBar(QMainWindow& window, kv::doc::Frame& frame, unsigned toolBarId, const QString& objectName);

/// The images of commands, as the tool bars built from the resource table show them (the
/// framework's command manager): every built button registers its image.
void RegisterCommandImage(kv::doc::CommandId id, const QIcon& icon);
/// The image of a command; a null icon when no tool bar has one.
QIcon CommandImage(kv::doc::CommandId id);

/// Posted to a tool bar after a control on it changed by program: the tool bar runs its last
/// update pass again once the current work is done.
constexpr QEvent::Type kKickIdleEvent = QEvent::Type(QEvent::User + 0x36A);
/// Posts the kick to the tool bar that holds widget (the widget itself or an ancestor); false
/// when there is none.
bool PostKickIdle(QWidget* widget);

/// Tool bars from the resource table: buttons are actions carrying the command id, images cut
/// from the bitmap strip; placeholders hold controls that the frame puts there.
class ToolBarEx : public QToolBar {
public:
  explicit ToolBarEx(const QString& title, QWidget* parent = nullptr);
  /// False when the table has no such tool bar.
  bool Build(unsigned id, CommandFunction command);
  /// Where the buttons' commands go, for a bar not built from the table.
  void SetCommandFunction(CommandFunction command) { command_ = std::move(command); }
  /// The update pass: enabled, checked and hidden states; a separator left alone is hidden.
  void UpdateCmdUI(const UpdateFunction& update);
  /// Puts a control in the place of a placeholder button (or replaces an earlier one).
  bool SetControl(kv::doc::CommandId id, QWidget* control);
  /// The control now in a placeholder's place, looked up each time.
  QWidget* FindControl(kv::doc::CommandId id) const;
  QAction* FindAction(kv::doc::CommandId id) const;
  /// Add-in buttons at the end; removal by the add-in range.
  QAction* AddAddinButton(kv::doc::CommandId id, const QIcon& icon, const QString& tip);
  void RemoveAddinButtons();
  /// Update passes run so far (kicks included).
  int UpdateCount() const { return updates_; }

protected:
  bool event(QEvent* event) override;

private:
  CommandFunction command_;
  UpdateFunction lastUpdate_;
  int updates_ = 0;
};

/// The status bar: pane 0 for prompts and the idle text, further panes of set widths.
class StatusBarEx : public QStatusBar {
public:
  explicit StatusBarEx(QWidget* parent = nullptr);
  /// Panes 1..count-1 of the given widths (pixels; 0 stretches).
  void SetPanes(const std::vector<int>& widths);
  int PaneCount() const { return static_cast<int>(panes_.size()); }
  void SetPaneText(int index, const QString& text, bool repaintNow = true);
  QString PaneText(int index) const;
  void SetPaneWidth(int index, int width);
  int PaneWidth(int index) const;
  /// Pane 0 shows the idle text (string 57345).
  void ShowIdleText();
  /// The widget of a pane (null out of range).
  QLabel* PaneLabel(int index) const { return index >= 0 && index < PaneCount() ? panes_[size_t(index)] : nullptr; }

private:
  std::vector<QLabel*> panes_;
};

/// A dockable pane. Auto-hide does not exist here.
class DockPane : public QDockWidget {
public:
  DockPane(const QString& caption, unsigned id, QWidget* parent = nullptr);
  unsigned Id() const { return id_; }
  bool CanAutoHide() const { return false; }
  bool IsAutoHidden() const { return false; }

private:
  unsigned id_;
};

class ChildFrameWindow;

/// A frame with keys of its own that the main frame offers first while the focus is inside the
/// frame's window (the frames of docked panes).
class AcceleratorOwner {
public:
  virtual ~AcceleratorOwner() = default;
  virtual const AcceleratorTable& OwnAccelerators() const = 0;
  virtual QWidget* OwnWindow() = 0;
};

/// The main frame: menu, accelerators, tool bar, icon and title from resource id; an MDI area
/// with document tabs below it; the status bar.
class MainFrameWindow : public QMainWindow, public kv::doc::Frame {
public:
  explicit MainFrameWindow(unsigned resourceId = 128, QWidget* parent = nullptr);
  ~MainFrameWindow() override;

  bool Create(const kv::doc::CreateContext& context) override;
  kv::doc::View* GetActiveView() const override;
  kv::doc::Frame* GetActiveFrame() override;
  void ActivateFrame(bool show = true) override;
  bool IsShown() const override { return isVisible(); }
  void DestroyFrame() override;
  void OnIdleUpdateCmdUI() override;
  void OnUpdateFrameTitle(bool addToTitle) override;

  QMdiArea& MdiArea() { return *mdi_; }
  QTabBar& Tabs() { return *tabs_; }
  StatusBarEx& StatusBar() { return *status_; }
  ToolBarEx* MainToolBar() { return toolBar_; }
  MenuBuilder& Menus() { return *menus_; }
  const AcceleratorTable& Accelerators() const { return accelerators_; }
  /// The accelerator targets: the active docked frame's table while the focus is inside it,
  /// the active child's table, then this frame's.
  std::vector<AcceleratorFilter::Target> AcceleratorTargets();
  /// Puts a child frame into the MDI area, at a normal size of its own (cascaded), so that
  /// restoring it never shrinks it to the few pixels its contents ask for.
  QMdiSubWindow* AddChild(ChildFrameWindow* child);
  /// Whether the children show maximized: the state of the child activated last, kept when it
  /// closes, so that the next active child and a new child take it over.
  bool ChildrenMaximized() const { return childrenMaximized_; }
  void SetChildrenMaximized(bool on) { childrenMaximized_ = on; }
  /// Makes a child the active one. While this window is not the active window (a dialog or a
  /// message box of the program has the activation), the MDI area may not take it: the child
  /// (its widget `focus`, else the child's own) gets the focus this window gives back when it is
  /// active again, and is activated then.
  void ActivateChild(QMdiSubWindow* sub, QWidget* focus = nullptr);
  /// When no child is active (the active one closed), the one used before it becomes active.
  void ActivateNextChild();
  ChildFrameWindow* ActiveChild() const;
  std::vector<ChildFrameWindow*> Children() const;
  DockPane* AddPane(DockPane* pane, Qt::DockWidgetArea area);
  /// Rebuilds the tabs from the MDI children (titles, order, the active one).
  void SyncTabs();
  /// The main frame of the application, when it is one of these.
  static MainFrameWindow* Current();

  /// The places and visibility of the tool bars and panes as a record for the settings. A
  /// record that is cut, damaged or of another kind changes nothing and loads as false.
  QByteArray SaveBarState() const;
  bool LoadBarState(const QByteArray& record);
  /// Bounds floating tool bars and panes by the screen and brings back those outside it.
  void KeepFloatingBarsOnScreen();

  /// The menu bar from a menu resource (a child or docked frame's default menu); 0 puts this
  /// frame's own menu back. Nothing is rebuilt when that menu is shown already.
  void SetFrameMenu(unsigned menuId);
  unsigned FrameMenuId() const { return menuId_; }
  /// Frames living in docked panes: the one activated last is recorded; forgetting it records
  /// another docked frame, or gives the menu back to the active MDI child or to this frame.
  void AddDockedFrame(kv::doc::Frame* frame);
  void SetActiveDockedFrame(kv::doc::Frame* frame);
  kv::doc::Frame* ActiveDockedFrame() const { return activeDocked_; }
  void ForgetDockedFrame(kv::doc::Frame* frame);

  /// The Window menu's commands: arrange the minimized children, cascade, tile, and the list
  /// of the windows (the MDI children, then the frames of docked document panes; the one in
  /// use checked) that the menu shows below its own items.
  static constexpr kv::doc::CommandId kWindowArrange = 57649, kWindowCascade = 57650, kWindowTile = 57651;
  static constexpr kv::doc::CommandId kFirstWindowListItem = 0xFF00;
  static constexpr int kWindowListLength = 9;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  /// An activated child: the maximized state passes to it when the child active before it is
  /// gone; otherwise its state becomes the children's.
  void OnChildActivated(QMdiSubWindow* sub);
  void OnWindowArrange();
  void OnWindowCascade();
  void OnWindowTile();
  void OnUpdateWindowCommand(kv::doc::CmdUI* ui);
  void OnWindowListItem(kv::doc::CommandId id);
  void OnUpdateWindowListItem(kv::doc::CmdUI* ui);
  std::vector<kv::doc::Frame*> ListedWindows() const;
  /// The docked frame the user worked in last, else the active child.
  kv::doc::Frame* WindowInUse() const;
  /// Hooks the menu bar's Window menu (the one with Cascade or Tile) to its window list.
  void HookWindowMenu();
  void FillWindowList(QMenu& menu);

  unsigned resourceId_;
  QMdiArea* mdi_;
  QTabBar* tabs_;
  StatusBarEx* status_;
  ToolBarEx* toolBar_ = nullptr;
  std::unique_ptr<MenuBuilder> menus_;
  AcceleratorTable accelerators_;
  bool syncing_ = false;
  unsigned menuId_;
  std::vector<kv::doc::Frame*> docked_;
  kv::doc::Frame* activeDocked_ = nullptr;
  QMetaObject::Connection focusConnection_;
  bool childrenMaximized_ = false;
  QPointer<QMdiSubWindow> lastActive_;
  bool hadActive_ = false;
  unsigned activations_ = 0;
  QPointer<QMdiSubWindow> pendingActive_;
};

/// An MDI child frame: a QMainWindow (with its own tool bars and panes) inside a sub-window.
class ChildFrameWindow : public QMainWindow, public kv::doc::Frame {
public:
  ChildFrameWindow();
  ~ChildFrameWindow() override;

  /// Makes the context's view its central widget and adds it to the document; joins the main
  /// frame's MDI area when there is one.
  bool Create(const kv::doc::CreateContext& context) override;
  kv::doc::View* GetActiveView() const override { return activeView_; }
  void SetActiveView(kv::doc::View* view) { activeView_ = view; }
  void ActivateFrame(bool show = true) override;
  bool IsShown() const override { return sub_ != nullptr ? sub_->isVisible() && isVisible() : isVisible(); }
  void DestroyFrame() override;
  void OnUpdateFrameTitle(bool addToTitle) override;
  void OnIdleUpdateCmdUI() override;
  /// The title prefix of result frames (line 0 of a resource string).
  void SetTitlePrefix(std::string prefix) { prefix_ = std::move(prefix); }
  /// Puts another view in the place of the current one (the old one is deleted).
  void ReplaceView(kv::doc::View* view);
  QMdiSubWindow* SubWindow() const { return sub_; }
  void SetSubWindow(QMdiSubWindow* sub) { sub_ = sub; }
  const AcceleratorTable& Accelerators() const { return accelerators_; }
  AcceleratorTable& Accelerators() { return accelerators_; }
  bool IsClosing() const { return closing_; }
  /// The frame's default menu (0: the main frame's own), shown while the frame is active.
  void SetMenuId(unsigned id) { menuId_ = id; }
  unsigned MenuId() const { return menuId_; }

protected:
  void closeEvent(QCloseEvent* event) override;

private:
  unsigned menuId_ = 0;
  kv::doc::View* activeView_ = nullptr;
  std::vector<kv::doc::View*> views_;
  QPointer<QMdiSubWindow> sub_;
  std::string prefix_;
  AcceleratorTable accelerators_;
  bool closing_ = false;
  bool destroyed_ = false;
};

/// The title of a result frame: prefix, a blank, the document title and ":n" when the frame's
/// window number is positive; empty prefix leaves out the blank.
std::string ChildFrameTitle(const std::string& prefix, const std::string& documentTitle, int windowNumber);

/// A 2 x 2 dynamic splitter (or a static grid): panes made by a factory, ids 0xE900 + 16 row +
/// column, walked row by row.
class SplitterFrame : public QSplitter {
public:
  using PaneFactory = std::function<QWidget*()>;
  SplitterFrame(PaneFactory factory, QWidget* parent = nullptr);
  /// Splits into rows x columns (1 or 2 each); new panes are made by the factory.
  void Split(int rows, int columns);
  /// Back to one pane: the first pane stays, the others are deleted.
  void Unsplit();
  int Rows() const { return rows_; }
  int Columns() const { return columns_; }
  QWidget* Pane(int row, int column) const;
  static int PaneId(int row, int column) { return 0xE900 + 16 * row + column; }
  /// Row-major walk; null after the last pane.
  QWidget* FirstPane() const { return Pane(0, 0); }
  QWidget* NextPane(QWidget* pane) const;

private:
  PaneFactory factory_;
  int rows_ = 1;
  int columns_ = 1;
  std::vector<std::vector<QWidget*>> panes_;
  std::vector<QSplitter*> rowSplitters_;
};

/// The automation identity of a window: a COM object holding a guarded pointer to its frame.
/// Calls on an identity whose frame is gone answer RPC_E_DISCONNECTED; with destroyOnRelease,
/// the final release destroys the window (deferred).
template <class Derived, class... Interfaces>
class WindowIdentity : public kv::com::Object<Derived, Interfaces...> {
public:
  explicit WindowIdentity(QWidget* frame, bool destroyOnRelease = false) : frame_(frame), destroyOnRelease_(destroyOnRelease) {}
  QWidget* Frame() const { return frame_.data(); }
  /// S_OK while the frame lives.
  kv::com::HRESULT CheckFrame() const { return frame_ ? kv::com::S_OK : kv::com::RPC_E_DISCONNECTED; }
  void FinalRelease() {
    if (destroyOnRelease_ && frame_) frame_->deleteLater();
    delete static_cast<Derived*>(this);
  }

private:
  QPointer<QWidget> frame_;
  bool destroyOnRelease_;
};

}  // namespace kv::gui
