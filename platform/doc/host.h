#pragma once
// The services the document core asks of its surroundings: the event loop, file dialogs and
// the wait cursor. The GUI installs its Qt host; tests and batch runs the headless host.
// Message boxes go through the prompt service of kv_base.

#include <filesystem>
#include <optional>
#include <string>

namespace kv::doc {

class Application;
class DocTemplate;

/// Flags of a file dialog, with the framework's values.
enum FileDialogFlags : unsigned {
  kOfnReadOnly = 0x1,
  kOfnOverwritePrompt = 0x2,
  kOfnHideReadOnly = 0x4,
  kOfnPathMustExist = 0x800,
  kOfnFileMustExist = 0x1000,
};

struct FileDialogRequest {
  bool open = true;                     ///< open (true) or save dialog
  std::string title;
  std::filesystem::path initialPath;    ///< file name (and folder) proposed
  std::string filter;                   ///< "Text|*.ext;*.ex2|…||"
  std::string defaultExtension;         ///< without the dot; appended to a bare name
  unsigned flags = 0;                   ///< FileDialogFlags
  const DocTemplate* docTemplate = nullptr;  ///< the template asked for, if any
};

class Host {
public:
  virtual ~Host() = default;
  /// The chosen file, or nothing when the user cancelled.
  virtual std::optional<std::filesystem::path> PromptFileName(const FileDialogRequest& request) = 0;
  /// Nestable wait cursor.
  virtual void BeginWaitCursor() = 0;
  virtual void EndWaitCursor() = 0;
  /// A command was posted (from any thread): the event loop should run the queue soon.
  virtual void CommandPosted() {}
  /// Runs the event loop until Quit; returns the exit code.
  virtual int RunEventLoop(Application& application) = 0;
  /// Ends the event loop with an exit code (may be called before RunEventLoop).
  virtual void Quit(int exitCode) = 0;
};

/// The installed host; null when none.
Host* CurrentHost();
/// Installs a host (null: none); returns the previous one. Not owned.
Host* SetCurrentHost(Host* host);

/// Wait cursor for the lifetime of the object, restored on every path.
class WaitCursor {
public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

private:
  Host* host_;
};

}  // namespace kv::doc
