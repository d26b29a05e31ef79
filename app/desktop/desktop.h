#pragma once
// The desktop application: the window half of the program's start-up and exit, on the
// engine half that the shell has run already (settings, templates, document services). It
// hands the files of a second start to the first, writes the desktop's file types, makes the
// main frame with its splash, restores the working folder and the window placement, opens the
// command line's files or the last problem, runs the event loop and ends in order.

#include <QObject>
#include <QPointer>
#include <filesystem>
#include <memory>
#include <string>

namespace kv::shell {
class CKelvaneApp;
class CKVCommandLineInfo;
}  // namespace kv::shell

namespace kv::gui {
class GuiApplication;
}

namespace kv::desktop {

class CMainFrame;
class DesktopCommands;
class InstanceServer;
class F1Filter;
class AddinKeyFilter;
class AutomationSession;

struct DesktopOptions {
  std::filesystem::path instanceSocket;  ///< empty: the user's default
  std::filesystem::path dataFolder;      ///< where the file types go; empty: the user's data folder
  std::filesystem::path program;         ///< the program the desktop entry starts; empty: this one
  bool singleInstance = true;
  /// The help pane and the welcome page at start, as their settings say (tests of other
  /// windows leave them out).
  bool startPages = true;
};

/// What the start decided.
enum class StartResult { Running, HandedOver, Ended };

class DesktopSession {
public:
  DesktopSession(kv::shell::CKelvaneApp& application, DesktopOptions options = {});
  ~DesktopSession();
  DesktopSession(const DesktopSession&) = delete;
  DesktopSession& operator=(const DesktopSession&) = delete;

  /// The window half of the start-up. Running: the main frame shows and the loop may run;
  /// HandedOver: another instance took the files; Ended: register-only or unregister. A file
  /// of the command line that does not open is reported and the start goes on.
  StartResult Start(kv::shell::CKVCommandLineInfo& info);
  /// The event loop until the main frame closes; the exit code.
  int Run();
  /// The window half of the exit sequence.
  void Finish();

  CMainFrame* MainFrame() const;
  InstanceServer* Server() const { return server_.get(); }
  /// The application's own commands (null before the start made the main frame).
  DesktopCommands* Commands() const { return commands_.get(); }
  /// The file the start chose from the recent-file list (empty: none), for the last-problem rule.
  std::filesystem::path LastProblemChoice() const;

private:
  /// The command line's files (each failure reported, names that match nothing too), else the
  /// last problem.
  void OpenAtStart(kv::shell::CKVCommandLineInfo& info);
  void RestorePlacement();

  kv::shell::CKelvaneApp& application_;
  DesktopOptions options_;
  std::unique_ptr<kv::gui::GuiApplication> host_;
  std::unique_ptr<DesktopCommands> commands_;
  std::unique_ptr<InstanceServer> server_;
  std::unique_ptr<F1Filter> f1_;
  std::unique_ptr<AddinKeyFilter> addinKeys_;
  std::unique_ptr<AutomationSession> automation_;
  /// Guarded: the frame deletes itself when the user closes it, before the exit sequence runs.
  QPointer<CMainFrame> mainFrame_;
  bool finished_ = false;
};

/// The whole desktop life for the shell's continuation: a QApplication (made when missing),
/// the session, the loop, the exit; returns the exit status. A display that cannot be reached
/// (or a window system that fails to start) ends it with the program's own message and
/// kExitUsage; a start that handed its files to the running program says so on standard output.
int RunDesktop(kv::shell::CKelvaneApp& application, kv::shell::CKVCommandLineInfo& info, DesktopOptions options = {});

}  // namespace kv::desktop
