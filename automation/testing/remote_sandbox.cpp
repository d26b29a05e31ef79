/*
 * Sets up and tears down a private world for running the automation server in another process.
 * Start makes the folder, redirects the environment through Set, registers the classes, then
 * starts the apartment and the remote runtime; Stop undoes this from the runtime down to the
 * folder. The two share `root_` and `saved_`, so Stop also puts back what a Start that failed
 * halfway had changed.
 */
#include "automation/testing/remote_sandbox.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "automation/idl/autoplex.h"
#include "automation/server/automation_server.h"
#include "platform/com/core/module.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"

namespace kv::automation::testing {

namespace fs = std::filesystem;

std::string RemoteSandbox::Start(const std::string& prefix, const std::string& client, const std::string& server) {
  // mkdtemp writes the chosen name over the X's, so it needs this writable copy. `root_` is
  // assigned only after it succeeds; otherwise it stays empty and Stop removes nothing.
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) return "no temporary folder";
  root_ = pattern;
  std::error_code error;
  fs::create_directories(root_ / "run", error);
  fs::permissions(root_ / "run", fs::perms::owner_all, error);
  fs::create_directories(root_ / "work", error);
  if (error) return "the sandbox's folders: " + error.message();
  Set("XDG_RUNTIME_DIR", (root_ / "run").string());
  Set("XDG_CONFIG_HOME", (root_ / "config").string());
  Set("XDG_CONFIG_DIRS", (root_ / "etc").string());
  Set("XDG_STATE_HOME", (root_ / "state").string());
  Set("XDG_DATA_HOME", (root_ / "data").string());
  Set("XDG_DOCUMENTS_DIR", (root_ / "docs").string());
  Set("QT_QPA_PLATFORM", "offscreen");
  if (Autoplex::RegisterAutomationClasses(server) != kv::com::S_OK) return "the classes were not registered";
  if (kv::com::Apartment::Initialize() != kv::com::S_OK) return "the apartment did not start";
  if (kv::com::InitializeRemote({client, false}) != kv::com::S_OK) return "the remote runtime did not start";
  return {};
}

std::optional<pid_t> RemoteSandbox::ServerPid() const {
  // The class entry lies under the same run/ folder that Start gave as XDG_RUNTIME_DIR, so a
  // server registered elsewhere is not found.
  const auto entry =
      kv::com::remote::ReadEntry(root_ / "run" / "kelvane", "class-" + Autoplex::CLSID_Application.ToString());
  if (!entry) return std::nullopt;
  return entry->pid;
}

void RemoteSandbox::Stop(std::optional<pid_t> server) {
  kv::com::ShutdownRemote();
  kv::com::Apartment::Uninitialize();
  if (server) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The folder is deleted further down, so the server gets its chance to end first.
    while (kv::com::remote::ProcessStartTime(*server).has_value() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (kv::com::remote::ProcessStartTime(*server).has_value()) ::kill(*server, SIGKILL);
  }
  // Newest first: for a variable set twice, the value from before the first Set is written last
  // and stays.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else ::unsetenv(it->first.c_str());
  }
  saved_.clear();
  std::error_code ignored;
  if (!root_.empty()) fs::remove_all(root_, ignored);
}

void RemoteSandbox::Set(const std::string& name, const std::string& value) {
  const char* old = std::getenv(name.c_str());
  // An empty optional records that the variable did not exist, so Stop unsets it instead of
  // leaving it empty.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace kv::automation::testing
