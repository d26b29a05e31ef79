/*
 * Each test runs against its own folder tree under /tmp, which environment variables point at, so
 * settings, sockets and logs never reach the user's own. SetUp builds the tree and sets the
 * variables before it registers the class and starts the remote layer, and TearDown undoes this
 * roughly in reverse. The record file ties the processes together: its "start" lines tell the
 * fixture which pids to kill. Child covers processes that a test spawns itself and talks to
 * through pipes.
 */
#pragma once
// The fixture of the local server's tests: a private runtime folder, settings and log folder
// per test, the test service registered as a local server, the test process as a client
// apartment, and every server a test started killed at its end.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/services/trace.h"
#include "platform/base/settings/settings_store.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "platform/com/tests/remote/remote.h"

// Handed to posix_spawn, so a child sees the variables set by the fixture at that moment.
extern char** environ;

namespace kv::comtest::remote {

namespace fs = std::filesystem;

/// Polls a condition until it holds or the time runs out (for effects in other processes).
inline bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
  // The steady clock keeps the limit unaffected by changes to the system time.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // The condition is tested before the clock, so it runs at least once even with a limit of zero.
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline bool ProcessGone(pid_t pid) { return !com::remote::ProcessStartTime(pid).has_value(); }

/// A child process with pipes to its standard input and output.
class Child {
public:
  // The first argument must be a path to the program, because posix_spawn does not search PATH.
  explicit Child(const std::vector<std::string>& args) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates at 0 and 1 stay open across exec, while the original pipe ends close through
    // O_CLOEXEC. The parent then closes its copies of the child's ends; otherwise ReadLine would
    // never see the end of the output.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> argv;
    // argv needs writable char pointers, so they point into a copy that must outlive the spawn
    // call.
    std::vector<std::string> copy = args;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number rather than setting errno. A pid of 0 marks "no process"
    // for the other methods, which must not pass it to kill, where 0 means the caller's whole
    // process group.
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      // Reaps the killed child so that no zombie remains.
      Wait();
    }
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t Pid() const { return pid_; }
  void Write(const std::string& text) { [[maybe_unused]] auto n = ::write(toChild_, text.data(), text.size()); }
  /// One line of its output (without the line end); empty at its end.
  std::string ReadLine() {
    std::string line;
    char c;
    // Reads byte by byte so that nothing after the line end is consumed and lost to the next call.
    while (::read(fromChild_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  // Leaves the pid in place, so Wait can still reap the process and report the signal.
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // Returns the raw wait status, to be taken apart with WIFEXITED, WEXITSTATUS and the like. A
  // second call returns 0 without waiting.
  int Wait() {
    int status = 0;
    if (pid_ > 0) {
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      pid_ = 0;
    }
    return status;
  }

private:
  pid_t pid_ = 0;
  int toChild_ = -1;
  int fromChild_ = -1;
};

class RemoteFixture : public ::testing::Test {
protected:
  void SetUp() override {
    std::string pattern = "/tmp/kvr-XXXXXX";  // short: socket paths are limited to 107 bytes
    // mkdtemp replaces the six X in place. The root has 15 characters and "/run/kelvane/" adds 13,
    // which leaves 79 of the 107 for a socket's file name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    Set("XDG_RUNTIME_DIR", (root_ / "run").string());
    Set("XDG_CONFIG_HOME", (root_ / "config").string());
    Set("XDG_CONFIG_DIRS", (root_ / "etc").string());
    Set("XDG_STATE_HOME", (root_ / "state").string());
    Set("KV_TEST_SERVER_RECORD", RecordPath().string());
    RegisterServer({"-Automation"});
    ASSERT_EQ(com::Apartment::Initialize(), com::S_OK);
    InitializeRemoteForTest();
  }
  // A derived fixture can override this to start the remote layer differently; the environment,
  // registration and apartment are ready by then.
  virtual void InitializeRemoteForTest() { ASSERT_EQ(com::InitializeRemote({"KvComTests", false}), com::S_OK); }

  void TearDown() override {
    com::ShutdownRemote();
    com::Apartment::Uninitialize();
    // Puts the timeouts back so that values chosen by one test do not carry over into the next.
    com::SetServerStartTimeout(std::chrono::seconds(60));
    com::SetCallTimeout(std::chrono::milliseconds(0));
    for (pid_t pid : StartedServers()) ::kill(pid, SIGKILL);
    // Waits for the processes to disappear before their folder is removed. The pids come from the
    // record file, so this must precede remove_all.
    for (pid_t pid : StartedServers()) Eventually([&] { return ProcessGone(pid); }, std::chrono::seconds(10));
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    // A test may have taken away permissions on this folder, which would stop remove_all from
    // emptying it. The error_code overloads keep a missing folder from throwing.
    fs::permissions(Folder(), fs::perms::owner_all, ignored);
    fs::remove_all(root_, ignored);
  }

  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    // Copies the old value before setenv, which may invalidate the pointer from getenv.
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }

  static void RegisterServer(std::vector<std::string> arguments) {
    com::ClassRegistration r;
    r.clsid = CLSID_TestService;
    r.description = "Test service";
    r.progId = "KvTest.RemoteService";
    r.localServer = com::LocalServerEntry{KV_TEST_SERVER, std::move(arguments)};
    ASSERT_EQ(com::ClassRegistry::Instance().Register(r, kv::base::SettingsScope::User), com::S_OK);
  }

  static com::HRESULT Activate(com::ComPtr<ITestService>* service) {
    return com::CreateInstance(CLSID_TestService, nullptr, com::CtxLocalServer, ITestService::iid,
                               reinterpret_cast<void**>(service->Put()));
  }
  // Uses EXPECT because ASSERT needs a function returning void. The test therefore goes on after a
  // failed activation.
  com::ComPtr<ITestService> MustActivate() {
    com::ComPtr<ITestService> service;
    const com::HRESULT hr = Activate(&service);
    EXPECT_EQ(hr, com::S_OK);
    return service;
  }

  fs::path Folder() const { return root_ / "run" / "kelvane"; }
  fs::path RecordPath() const { return root_ / "record"; }
  std::vector<std::string> RecordLines() const {
    std::ifstream in(RecordPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /// Pids of the servers started during the test (from their own records).
  std::vector<pid_t> StartedServers() const {
    std::vector<pid_t> pids;
    for (const std::string& line : RecordLines())
      if (line.rfind("start ", 0) == 0) pids.push_back(static_cast<pid_t>(std::atoi(line.c_str() + 6)));
    // For example, the line "start 4711" yields 4711, as the prefix is six characters long.
    return pids;
  }
  /// The socket named by the class entry of the test service.
  fs::path ServiceSocket() const {
    const auto entry = com::remote::ReadEntry(Folder(), "class-" + CLSID_TestService.ToString());
    // An empty path means that no entry could be read.
    return entry ? Folder() / entry->socket : fs::path();
  }

  fs::path root_;
  // Names with their earlier values; nullopt means the variable was unset, which differs from
  // being set to an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace kv::comtest::remote
