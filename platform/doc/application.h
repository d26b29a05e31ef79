#pragma once
// The application object: start and end, the event loop through the host, idle processing,
// posted commands, the document manager, recent files, the quiet flag and the command line.

#include <atomic>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/base/settings/settings_store.h"
#include "platform/doc/command.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/recent_files.h"

namespace kv::doc {

class Document;
class Frame;

/// The parsed command line. Switches start with '-' ('/' begins a path here).
class CommandLineInfo {
public:
  enum ShellCommand { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppRegister, AppUnregister, FileNothing };

  virtual ~CommandLineInfo() = default;
  /// One parameter, its leading '-' removed when isSwitch. The base knows "Embedding",
  /// "Automation", "Register"/"Regserver", "Unregister"/"Unregserver", "dde", "p", "pt"
  /// (case ignored); the first other parameter names the file to open, and after "pt" the
  /// next three name the printer, driver and port.
  virtual void ParseParam(std::string_view parameter, bool isSwitch, bool isLast);

  bool showSplash = true;
  bool runEmbedded = false;
  bool runAutomation = false;
  ShellCommand shellCommand = FileNew;
  std::filesystem::path fileName;
  std::string printerName;
  std::string driverName;
  std::string portName;

private:
  void ParseSwitch(std::string_view name);
  void ParseFile(std::string_view text);
};

class Application : public CommandTarget {
public:
  /// The process's application; null before construction and after destruction.
  static Application* Current();

  Application();
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  /// Start-up; false ends the program without an event loop.
  virtual bool InitInstance() { return true; }
  /// The event loop (the host's); returns when Quit was asked.
  virtual int Run();
  /// After the loop (also after a failed start); returns the exit code.
  virtual int ExitInstance() { return exitCode_; }
  /// InitInstance, Run when it succeeded, ExitInstance: the program's whole life.
  int Execute();
  /// Ends the event loop with the code.
  void Quit(int exitCode = 0);

  /// One idle call: count 0 runs the update pass of the main frame; the base answers true
  /// (more idle work wanted) only for count 0.
  virtual bool OnIdle(long count);
  /// Starts a new idle period (input, a timer or a posted command arrived).
  void BeginIdlePeriod() { idleCount_ = 0; }
  /// Calls OnIdle with the period's next count; false when the period is over.
  bool IdleStep();
  /// A whole idle period: OnIdle(0), OnIdle(1) … while it answers true and no command is
  /// posted, at most maxCalls times. Returns the number of calls.
  int RunIdlePeriod(int maxCalls = 1000);

  /// Queues a command (from any thread); reason is the 16-bit notification word. A null
  /// target means the application (routed through the main frame). Run in posting order;
  /// a command whose target was destroyed meanwhile is dropped. The target must be alive
  /// while this call runs.
  void PostCommand(CommandTarget* target, CommandId id, std::uint16_t reason = 0);
  /// Runs the queued commands in order, including those they post, at most maxCommands,
  /// stopping after one that asks to quit. Returns the number carried out (dropped ones not
  /// counted).
  int RunPostedCommands(int maxCommands = 100000);
  bool HasPostedCommands() const;

  /// The main frame, raw entry first: main frame's OnCommand when there is one, else this
  /// application's tables.
  bool OnCommand(CommandId id, int reason) override;
  /// Routing of a command or update from the top: the main frame (its active child, itself),
  /// then the application.
  bool RouteCommand(CommandId id, int code, CmdUI* ui, void* extra);
  /// The update pass of one item: routes the update; when nobody answered and
  /// disableIfNoHandler, an id below 0xF000 without a command handler is disabled.
  void UpdateCommandUI(CmdUI& ui, bool disableIfNoHandler = true);

  Frame* GetMainFrame() const { return mainFrame_; }
  /// The main frame (not owned; the GUI destroys it).
  void SetMainFrame(Frame* frame) { mainFrame_ = frame; }

  DocManager& GetDocManager();
  /// Replaces the document manager (before templates are added).
  void SetDocManager(std::unique_ptr<DocManager> manager);
  void AddDocTemplate(std::unique_ptr<DocTemplate> docTemplate);
  virtual Document* OpenDocumentFile(const std::filesystem::path& path, bool addToRecentFiles = true);
  virtual void OnFileNew();
  virtual void OnFileOpen();
  virtual bool SaveAllModified();
  virtual void CloseAllDocuments(bool endSession);
  virtual bool DoPromptFileName(std::filesystem::path& fileName, unsigned titleId, unsigned flags,
                                bool openFile, DocTemplate* docTemplate);

  /// The program's profile (its settings key); null until set.
  kv::base::Profile* GetProfile() const { return profile_.get(); }
  void SetProfile(std::unique_ptr<kv::base::Profile> profile);
  /// Sets up the recent-file list with maxEntries entries: kept in the profile when one is
  /// set, else in memory. A list installed with SetRecentFiles stays.
  virtual void LoadStdProfileSettings(std::size_t maxEntries = 4);
  void SetRecentFiles(std::unique_ptr<RecentFiles> list);
  RecentFiles* GetRecentFiles() const { return recentFiles_.get(); }
  virtual void AddToRecentFileList(const std::filesystem::path& path);
  /// Recent file commands 57616-57631: a missing file is removed from the list; a file that
  /// fails to open is removed too. An index beyond the list does nothing. Always handled.
  virtual bool OnOpenRecentFile(CommandId id);
  /// Menu texts and states of the recent-file commands.
  virtual void OnUpdateRecentFileMenu(CmdUI* ui);
  /// Exit (57665): saves and closes all documents and ends the loop (through the main frame's
  /// close when there is one).
  virtual void OnAppExit();

  /// The quiet flag: no user interface during solves and automation; prompts answer their
  /// default. Safe from any thread; returns the previous value.
  bool SetQuiet(bool quiet);
  bool IsQuiet() const { return quiet_.load(); }

  /// Parses arguments (without the program name) into info, one ParseParam each.
  void ParseCommandLine(std::span<const std::string> arguments, CommandLineInfo& info);
  /// Carries out the shell command: new, open, nothing (true); the others are left to the
  /// program (false here). False when the document could not be made.
  virtual bool ProcessShellCommand(CommandLineInfo& info);

protected:
  const CommandMap& GetCommandMap() const override;

private:
  struct Posted {
    CommandTarget* target;
    std::weak_ptr<const void> alive;
    CommandId id;
    std::uint16_t reason;
  };

  Frame* mainFrame_ = nullptr;
  std::unique_ptr<DocManager> docManager_;
  std::unique_ptr<kv::base::Profile> profile_;
  std::unique_ptr<RecentFiles> recentFiles_;
  std::atomic<bool> quiet_{false};
  long idleCount_ = 0;
  int exitCode_ = 0;
  int quitRequests_ = 0;
  mutable std::mutex postedMutex_;
  std::deque<Posted> posted_;
};

}  // namespace kv::doc
