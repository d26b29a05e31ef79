#pragma once
// The program's main window: menu bar, tool bar and status bar from the resource table, the
// dockable properties pane, document tabs over the MDI area and the panes that host document
// frames. Commands go to the docked frame the user worked in last, else to the active child;
// a one-second timer closes the panes the user has hidden; closing saves the window placement,
// the working folder and whether children open maximized.

#include <functional>
#include <memory>
#include <string>

#include "platform/doc/command.h"
#include "platform/gui/frames.h"
#include "platform/gui/gui_application.h"
#include "shell/gui/help_pane.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::desktop {

/// Identifiers of the main frame.
inline constexpr unsigned kMainFrameResource = 128;
inline constexpr unsigned kPropertiesPaneId = 1400;
inline constexpr unsigned kPaneTimer = 300;
inline constexpr kv::doc::CommandId kCommandTogglePropertiesPane = 32967;
inline constexpr kv::doc::CommandId kCommandRefreshPanes = 32959;
inline constexpr kv::doc::CommandId kCommandRefreshProperties = 32971;
inline constexpr kv::doc::CommandId kCommandRebuildProperties = 32974;
inline constexpr kv::doc::CommandId kCommandNewWindow = 57648;
inline constexpr kv::doc::CommandId kCommandHelpTopics = 57670;

class CMainFrame : public kv::gui::MainFrameWindow, public kv::gui::TimerTarget {
public:
  /// appCommands: the application's own commands, offered after the frame's routing.
  explicit CMainFrame(kv::doc::CommandTarget* appCommands = nullptr);
  ~CMainFrame() override;

  /// The application's main frame when it is one of these.
  static CMainFrame* Get();

  bool OnCommand(kv::doc::CommandId id, int reason) override;
  bool OnCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  /// The own handlers: this frame's tables, then the application's commands.
  bool OnFrameCmdMsg(kv::doc::CommandId id, int code, kv::doc::CmdUI* ui, void* extra) override;
  void OnTimer(unsigned id) override;

  /// The help context: the id of the window the user works in (0x20000 + its resource id).
  void NotifyHelpId(unsigned long id) { help_->Context().Notify(id); }
  unsigned long CurrentHelpId() const { return help_->Context().CurrentId(); }
  /// The help context and the help pane.
  kv::shellgui::DesktopHelp& Help() { return *help_; }
  /// F1 and Help Topics: the help pane at the topic of the window the user works in (the
  /// focus's frame or pane, else the frame in use; a modal dialog's own while it runs).
  void ShowContextHelp();
  /// The help id (0x20000 + resource id) of the main window's part that holds the focus, else
  /// of the frame in use; 0 when none has one (a dialog, the help pane itself).
  unsigned long HelpIdInUse() const;
  /// While a menu is open in a window whose menu items have help topics of their own (its
  /// "kvMenuCommandHelp" property), the highlighted item's command id + 0x10000; else 0.
  unsigned long MenuCommandHelpId() const;

  kv::ui::CPropertiesPane* PropertiesPane() const { return properties_; }
  kv::gui::DockPane* PropertiesDock() const { return propertiesDock_; }
  /// Whether the main frame handles the command itself instead of the frame the user works in.
  static bool IsOwnCommand(kv::doc::CommandId id);
  /// Opens files as the shell's open request asks (a second start, a dropped file).
  void OpenFiles(const std::vector<std::string>& paths);
  /// The normal-position rectangle as the settings hold it: "(left,top,right,bottom)".
  std::string PlacementText() const;
  /// Applies a stored placement; false (nothing changed) when the text does not parse.
  bool ApplyPlacement(const std::string& text, bool maximized);

  /// The status-line prompt of a command (the add-in manager's text first).
  std::string GetMessageString(kv::doc::CommandId id) const;
  /// Shows the prompt of a command in pane 0: an add-in id shows its status line; id 0 shows
  /// text as it stands.
  void SetMessageString(kv::doc::CommandId id, const std::string& text = {});
  /// The tool tip of a tool-bar button's command from the add-in manager; false when it has none.
  bool GetToolbarButtonToolTipText(kv::doc::CommandId id, std::string& text) const;
  /// The tool tip the main tool bar shows for a button: the add-in manager's first, else the
  /// button's own.
  QString ToolTipOf(QAction* button) const;
  /// The tool-bar reset notice: for the main tool bar (128) the add-in buttons are put on it
  /// afresh and 0 is returned; any other bar gives 1 (left to the frame's defaults).
  int OnResetToolBar(unsigned toolBarId);

  bool eventFilter(QObject* watched, QEvent* event) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  const kv::doc::CommandMap& GetCommandMap() const override;

private:
  void OnAppExit();
  void OnWindowNew();
  void OnUpdateWindowNew(kv::doc::CmdUI* ui);
  void OnTogglePropertiesPane();
  void OnUpdateTogglePropertiesPane(kv::doc::CmdUI* ui);
  void OnRefreshPanes();
  void OnToggleHelpPane();
  void OnUpdateToggleHelpPane(kv::doc::CmdUI* ui);
  void OnRefreshProperties(kv::doc::CommandId id);
  void OnAddinCommand(kv::doc::CommandId id);
  void UpdateAddinButtons();
  /// Hovering a tool bar button shows its command's prompt in the status bar.
  void ConnectToolBarPrompts();
  /// The close sequence; false when the user cancelled a save.
  bool CloseSequence();
  void SaveWindowSettings();

  kv::doc::CommandTarget* appCommands_;
  kv::gui::DockPane* propertiesDock_ = nullptr;
  kv::ui::CPropertiesPane* properties_ = nullptr;
  std::unique_ptr<kv::shellgui::DesktopHelp> help_;
  bool closing_ = false;
};

/// The frame as a document window of class F while it is one of the main window's children;
/// null otherwise (closed meanwhile, or of another class).
template <class F>
F* LiveChildFrame(kv::doc::Frame* frame) {
  CMainFrame* main = CMainFrame::Get();
  if (main == nullptr || frame == nullptr) return nullptr;
  for (kv::gui::ChildFrameWindow* child : main->Children())
    if (static_cast<kv::doc::Frame*>(child) == frame) return dynamic_cast<F*>(child);
  return nullptr;
}

}  // namespace kv::desktop
