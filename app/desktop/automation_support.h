#pragma once
// The desktop's part of the automation server: the window services the object model reaches
// windows through (the main frame and its document windows), the server's start and end with
// the session, and the application object handed to the add-ins.

#include <memory>

namespace kv::shell {
class CKVCommandLineInfo;
}
namespace kv::gui {
class QtApartmentHost;
}

namespace kv::desktop {

class CMainFrame;

/// The server for the length of a desktop session.
class AutomationSession {
public:
  /// Installs the window services over the main frame and starts serving; started by a
  /// client (-Automation, -Embedding), the program ends quietly when its clients let go.
  AutomationSession(CMainFrame* mainFrame, const kv::shell::CKVCommandLineInfo& info);
  ~AutomationSession();
  AutomationSession(const AutomationSession&) = delete;
  AutomationSession& operator=(const AutomationSession&) = delete;

private:
  std::unique_ptr<kv::gui::QtApartmentHost> apartment_;
  std::unique_ptr<class UserInputWatch> userInput_;
};

/// Started by a client: no document of the recent-file list opens, no welcome page.
bool StartedForAutomation(const kv::shell::CKVCommandLineInfo& info);

}  // namespace kv::desktop
