// A GUI process as a server of the automation runtime: another process's calls are served on the
// GUI thread through the Qt host, and wait while a modal dialog is open (pings still answered).

#include <QDialog>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/services/modal_scope.h"
#include "platform/com/core/module.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/remote.h"
#include "platform/com/tests/remote/raw_connection.h"
#include "platform/com/tests/remote/test_service.h"
#include "platform/gui/tests/gui_fixture.h"

extern char** environ;

namespace kv::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::comtest::remote::CoTestService;
using kv::comtest::remote::ServerControl;

constexpr auto kBound = std::chrono::seconds(120);  // generous: the machine may be loaded

/// A client program whose output lines arrive through the event loop, so that the GUI thread
/// keeps serving while it waits for them. Killed and reaped at the end.
class ClientProcess {
public:
  explicit ClientProcess(const std::vector<std::string>& args) {
    ::signal(SIGPIPE, SIG_IGN);  // a client that died must fail the test, not end it
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]);
      ::close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> copy = args;
    std::vector<char*> argv;
    for (std::string& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    toChild_ = in[1];
    fromChild_ = out[0];
    ::fcntl(fromChild_, F_SETFL, ::fcntl(fromChild_, F_GETFL) | O_NONBLOCK);
    notifier_ = std::make_unique<QSocketNotifier>(fromChild_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { ReadAvailable(); });
  }
  ~ClientProcess() {
    notifier_.reset();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (toChild_ >= 0) ::close(toChild_);
    if (fromChild_ >= 0) ::close(fromChild_);
  }
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  bool Started() const { return pid_ > 0; }
  /// Lets the client go on (it waits for a byte on its standard input).
  bool Go() { return ::write(toChild_, "g", 1) == 1; }
  /// Reads what is there now, without waiting.
  void ReadAvailable() {
    char chunk[256];
    for (;;) {
      const ssize_t n = ::read(fromChild_, chunk, sizeof chunk);
      if (n == 0) {
        ended_ = true;
        if (notifier_) notifier_->setEnabled(false);
      }
      if (n <= 0) return;
      for (ssize_t i = 0; i < n; ++i) {
        if (chunk[i] != '\n') {
          partial_ += chunk[i];
          continue;
        }
        lines_.push_back(partial_);
        partial_.clear();
      }
    }
  }
  bool Has(const std::string& line) const { return std::find(lines_.begin(), lines_.end(), line) != lines_.end(); }
  /// Its output ended (it exited or closed it).
  bool Ended() const { return ended_; }
  const std::vector<std::string>& Lines() const { return lines_; }
  /// The exit status, after it ended.
  int Wait() {
    int status = -1;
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
  std::unique_ptr<QSocketNotifier> notifier_;
  std::vector<std::string> lines_;
  std::string partial_;
  bool ended_ = false;
};

/// One served call as the service saw it.
struct Served {
  std::string text;
  bool onGuiThread = false;
  bool onApartmentThread = false;
  bool modal = false;       // a modal scope or modal widget was active while it ran
  bool dialogOpen = false;  // the test's dialog had not returned yet
};

/// This process serves the test service through a QtApartmentHost, with a private runtime
/// folder, settings and log folder.
class GuiServerTest : public testing::GuiTest {
protected:
  void SetUp() override {
    GuiTest::SetUp();
    std::string pattern = "/tmp/kvg-XXXXXX";  // short: socket paths are limited to 107 bytes
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "run");
    fs::permissions(root_ / "run", fs::perms::owner_all);
    Set("XDG_RUNTIME_DIR", (root_ / "run").string());
    Set("XDG_CONFIG_HOME", (root_ / "config").string());
    Set("XDG_CONFIG_DIRS", (root_ / "etc").string());
    Set("XDG_STATE_HOME", (root_ / "state").string());
    ASSERT_EQ(com::Apartment::Initialize(), com::S_OK);
    ASSERT_EQ(com::InitializeRemote({"KvGuiTests", true}), com::S_OK);
    ASSERT_EQ(com::GetClassFactory<CoTestService>(com::IClassFactory::iid, reinterpret_cast<void**>(factory_.Put())),
              com::S_OK);
    ASSERT_EQ(com::RegisterClassObject(comtest::remote::CLSID_TestService, factory_.Get(),
                                       com::RegisterClass::MultipleUse, &cookie_),
              com::S_OK);
    ServerControl::recordHook = [this](const std::string& text) {
      std::lock_guard lock(mutex_);
      served_.push_back({text, QThread::currentThread() == QCoreApplication::instance()->thread(),
                         com::Apartment::IsApartmentThread(), kv::base::ModalScope::Active(), dialogOpen_});
    };
    host_ = std::make_unique<QtApartmentHost>();
  }
  void TearDown() override {
    clients_.clear();
    ServerControl::recordHook = {};
    host_.reset();
    if (cookie_ != 0) com::RevokeClassObject(cookie_);
    factory_.Reset();
    com::ShutdownRemote();
    com::Apartment::Uninitialize();
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    GuiTest::TearDown();
  }

  void Set(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  ClientProcess& StartClient(const std::string& mode, const std::string& text) {
    clients_.push_back(std::make_unique<ClientProcess>(std::vector<std::string>{KV_TEST_SERVER, "-Client", mode, text}));
    return *clients_.back();
  }
  /// Serves until the client printed the line or ended.
  bool ServeUntilLine(ClientProcess& client, const std::string& line) {
    return host_->RunUntil([&] { return client.Has(line) || client.Ended(); }, kBound) && client.Has(line);
  }
  std::vector<Served> ServedCalls() {
    std::lock_guard lock(mutex_);
    return served_;
  }

  // Opens a modal dialog, as Dialog::DoModal does (inside a modal scope) or as a modal widget of
  // Qt's own (without one), lets the waiting client call while it is open, checks that the call
  // waits while pings are answered, and closes it.
  void CallWhileADialogIsOpen(bool scope) {
    ClientProcess& client = StartClient("call", scope ? "under a scope" : "under a modal widget");
    ASSERT_TRUE(client.Started());
    ASSERT_TRUE(ServeUntilLine(client, "ready"));  // activated outside the dialog

    QDialog dialog;
    // Kept open until the end: its close would be news for the host after the dialog closed.
    comtest::remote::RawConnection raw;
    bool queued = false, pong = false, repliedWhileOpen = true;
    std::size_t servedWhileOpen = 99;
    QTimer::singleShot(0, &dialog, [&] {  // inside the dialog's loop
      struct Close {
        QDialog& dialog;
        ~Close() { dialog.accept(); }
      } close{dialog};
      if (!client.Go()) return;
      // The call arrives in the inbox and stays there.
      host_->RunUntil([&] { return (host_->Pending() && com::QueuedRequestCount() == 1) || !ServedCalls().empty(); },
                      kBound);
      if (!ServedCalls().empty() || com::QueuedRequestCount() != 1) return;
      // The transport still answers pings while the call waits.
      if (!raw.Greet(com::ListeningSocketPath())) return;
      if (!raw.Send(com::wire::Kind::Ping, 77, {})) return;
      com::wire::Header h;
      std::vector<std::uint8_t> body;
      pong = raw.Receive(&h, &body, 60000) == comtest::remote::RawConnection::Read::Message &&
             h.kind == com::wire::Kind::Pong && h.callId == 77;
      client.ReadAvailable();
      repliedWhileOpen = client.Has("done");
      servedWhileOpen = ServedCalls().size();
      queued = com::QueuedRequestCount() == 1;
    });
    dialogOpen_ = true;
    if (scope) {
      kv::base::ModalScope modal;
      dialog.exec();
    } else {
      dialog.exec();
    }
    dialogOpen_ = false;
    EXPECT_TRUE(queued);
    EXPECT_TRUE(pong);
    EXPECT_FALSE(repliedWhileOpen);
    EXPECT_EQ(servedWhileOpen, 0u);

    // Once the dialog closed, the call is served and the client gets its reply.
    ASSERT_TRUE(ServeUntilLine(client, "done")) << (client.Lines().empty() ? "" : client.Lines().back());
    const std::vector<Served> served = ServedCalls();
    ASSERT_EQ(served.size(), 1u);
    EXPECT_EQ(served[0].text, scope ? "under a scope" : "under a modal widget");
    EXPECT_TRUE(served[0].onGuiThread);
    EXPECT_TRUE(served[0].onApartmentThread);
    EXPECT_FALSE(served[0].modal);
    EXPECT_FALSE(served[0].dialogOpen);
    EXPECT_EQ(com::QueuedRequestCount(), 0u);

    ASSERT_TRUE(client.Go());
    ASSERT_TRUE(host_->RunUntil([&] { return client.Ended(); }, kBound));
    const int status = client.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }

  fs::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  com::ComPtr<com::IClassFactory> factory_;
  std::uint32_t cookie_ = 0;
  std::unique_ptr<QtApartmentHost> host_;
  std::vector<std::unique_ptr<ClientProcess>> clients_;
  std::mutex mutex_;
  std::vector<Served> served_;
  bool dialogOpen_ = false;
};

TEST_F(GuiServerTest, ACallOutsideAModalScopeIsServedOnTheGuiThread) {
  ClientProcess& client = StartClient("record", "outside");
  ASSERT_TRUE(client.Started());
  ASSERT_TRUE(ServeUntilLine(client, "done")) << (client.Lines().empty() ? "" : client.Lines().back());
  const std::vector<Served> served = ServedCalls();
  ASSERT_EQ(served.size(), 1u);
  EXPECT_EQ(served[0].text, "outside");
  EXPECT_TRUE(served[0].onGuiThread);
  EXPECT_TRUE(served[0].onApartmentThread);
  EXPECT_FALSE(served[0].modal);
  ASSERT_TRUE(host_->RunUntil([&] { return client.Ended(); }, kBound));
  const int status = client.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // A bounded run whose condition never holds ends at its timeout.
  EXPECT_FALSE(host_->RunUntil([] { return false; }, 20ms));
}

TEST_F(GuiServerTest, ACallWaitsWhileADialogRunsInAModalScopeAndCompletesWhenItCloses) {
  CallWhileADialogIsOpen(true);
}

TEST_F(GuiServerTest, ACallWaitsWhileAModalWidgetOfQtsOwnShowsAndCompletesWhenItCloses) {
  CallWhileADialogIsOpen(false);
}

TEST_F(GuiServerTest, AWakeUpOfTheApartmentEndsAStepOfTheHostsLoopInsideAModalScope) {
  // Something queued makes the inbox readable while the scope defers it; a wake-up from another
  // thread must still let the loop look at its condition again.
  kv::base::ModalScope modal;
  com::WakeApartment();
  ASSERT_TRUE(host_->RunUntil([&] { return host_->Pending(); }, kBound));
  std::atomic<bool> flag{false};
  std::thread other;
  const auto start = std::chrono::steady_clock::now();
  const bool seen = host_->RunUntil([&] {
    if (!other.joinable()) {
      other = std::thread([&] {
        flag = true;
        com::WakeApartment();
      });
      return false;
    }
    return flag.load();
  }, kBound);
  EXPECT_TRUE(seen);
  // Seen at the wake-up, not at the bound's end (where the condition is looked at once more).
  EXPECT_LT(std::chrono::steady_clock::now() - start, kBound / 2);
  other.join();
}

}  // namespace
}  // namespace kv::gui
