// The local server's runtime, its public entry points: starting and stopping the remote layer,
// its timeouts, and the apartment hosts' waits. The runtime's other parts are in the
// runtime_*.cpp files beside this one (runtime_internal.h).

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/base/services/modal_scope.h"
#include "platform/com/core/module.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/runtime_folder.h"
#include "platform/com/remote/runtime_internal.h"

namespace kv::com {

// ---------------------------------------------------------------------------------------------
// Public entry points

using namespace remote;

namespace {

// A server that a client's activation started watches that client: the variable names it.
void WatchStarter() {
  State& s = S();
  s.starterPid = 0, s.starterStart = 0, s.starterFd = -1;
  s.starterEnded = false, s.starterReported = false;
  const char* text = std::getenv(kStarterVariable);
  if (!text) return;
  unsigned long long pid = 0, start = 0;
  const int read = std::sscanf(text, "%llu:%llu", &pid, &start);
  // Programs this one starts are not started by that client.
  ::unsetenv(kStarterVariable);
  if (read != 2 || pid == 0 || pid > 0x7FFFFFFF) return;
  s.starterPid = static_cast<pid_t>(pid);
  s.starterStart = start;
  if (ProcessStartTime(s.starterPid) != s.starterStart) {
    s.starterEnded = true;  // gone before this server came up
    return;
  }
  const long fd = ::syscall(SYS_pidfd_open, s.starterPid, 0);
  if (fd < 0) return;  // polled by the transport instead
  s.starterFd = static_cast<int>(fd);
  ::fcntl(s.starterFd, F_SETFD, FD_CLOEXEC);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kStarterKey;
  ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, s.starterFd, &ev);
  // It may have ended between the check and the pidfd (then the pidfd is readable at once).
}

}  // namespace

HRESULT InitializeRemote(const RemoteOptions& options) {
  State& s = S();
  if (!Apartment::IsInitialized() || !Apartment::IsApartmentThread()) return E_UNEXPECTED;
  if (s.active) return E_UNEXPECTED;
  s.options = options;
  if (s.options.product.empty()) s.options.product = "Kelvane";
  std::random_device random;
  s.instance.data1 = random();
  s.instance.data2 = static_cast<std::uint16_t>(random());
  s.instance.data3 = static_cast<std::uint16_t>(random());
  for (auto& b : s.instance.data4) b = static_cast<std::uint8_t>(random());
  s.causalityBase = (std::uint64_t{random()} << 32 | random()) & ~std::uint64_t{0xFFFFFFFF};
  s.startTime = ProcessStartTime(::getpid()).value_or(0);
  s.stopping = false;

  HRESULT folderResult = PrepareRuntimeFolder(&s.folder);
  s.folderSafe = Succeeded(folderResult);
  if (!s.folderSafe) s.folder = RuntimeFolderPath();
  // What crashed processes left would otherwise stay for good.
  if (s.folderSafe) RemoveStaleFiles(s.folder);

  s.epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  s.transportWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s.inboxFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (s.epollFd < 0 || s.transportWake < 0 || s.inboxFd < 0) return E_FAIL;
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = 0;
  ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, s.transportWake, &ev);

  if (options.serve && s.folderSafe) {
    s.socketPath = s.folder / (s.options.product + "-" + std::to_string(::getpid()) + ".sock");
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = s.socketPath.string();
    if (path.size() >= sizeof addr.sun_path) {
      Trace("socket path too long: " + path);
      folderResult = E_FAIL;
    } else {
      std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
      ::unlink(path.c_str());
      s.listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
      // No client can connect before listen(), and by then the socket is 0600.
      if (s.listenFd < 0 || ::bind(s.listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
          ::chmod(path.c_str(), 0600) != 0 || ::listen(s.listenFd, 128) != 0) {
        Trace("cannot listen on " + path + ": " + std::strerror(errno));
        if (s.listenFd >= 0) ::close(s.listenFd);
        s.listenFd = -1;
        ::unlink(path.c_str());
        folderResult = E_FAIL;
      } else {
        ev.events = EPOLLIN;
        ev.data.u64 = ~std::uint64_t{0};
        ::epoll_ctl(s.epollFd, EPOLL_CTL_ADD, s.listenFd, &ev);
      }
    }
  }
  if (options.serve) WatchStarter();
  s.active = true;
  s.transport = std::thread(TransportLoop);
  SetLocalActivator(&LocalActivate);
  SetClassObjectPublisher({&PublishClass, &RevokeClass});
  SetDisconnectHandler(&DisconnectHandler);
  SetRemoteObjectTable({&PublishActive, &RevokeActive, &GetRemoteActive, &PublishRunning, &RevokeRunning,
                        &GetRemoteRunning});
  kv::base::ModalScope::SetEndHook(&OnModalScopeEnd);
  return folderResult;
}

void ShutdownRemote() {
  State& s = S();
  if (!s.active || !Apartment::IsApartmentThread()) return;
  std::vector<ConnectionPtr> conns;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [id, c] : s.connections) conns.push_back(c);
  }
  for (auto& c : conns) {
    wire::Writer w;
    w.I32(0);
    Send(c, wire::Kind::Goodbye, 0, w.Data(), 1000);
  }
  for (const CLSID& clsid : std::set<CLSID>(s.publishedClasses)) RevokeClass(clsid);
  for (const std::string& name : std::set<std::string>(s.publishedObjects)) RevokeObject(name);
  SetRemoteObjectTable({});
  kv::base::ModalScope::SetEndHook(nullptr);
  SetClassObjectPublisher({});
  SetLocalActivator(nullptr);
  SetDisconnectHandler(nullptr);
  s.stopping = true;
  WakeTransport();
  if (s.transport.joinable()) s.transport.join();
  if (s.listenFd >= 0) {
    ::close(s.listenFd);
    s.listenFd = -1;
    ::unlink(s.socketPath.c_str());
  }
  s.socketPath.clear();
  s.active = false;
  for (auto& c : conns) {
    c->dead = true;
    FinishClose(c);
  }
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(s.exportMutex);
    for (auto& [id, e] : s.exports) released.push_back(std::move(e.identity));
    s.exports.clear();
    s.exportIds.clear();
    s.disconnectedExports.clear();
  }
  released.clear();
  {
    std::lock_guard lock(s.mutex);
    s.connections.clear();
    s.clients.clear();
    s.inbox.clear();
  }
  s.pending.clear();
  s.replies.clear();
  s.awaited.clear();
  s.pendingDisconnects.clear();
  s.queuedRequests = 0;
  ::close(s.epollFd);
  ::close(s.transportWake);
  ::close(s.inboxFd);
  s.epollFd = s.transportWake = s.inboxFd = -1;
  if (s.starterFd >= 0) ::close(s.starterFd);
  s.starterFd = -1, s.starterPid = 0;
  s.onStarterEnded = {};
  s.onLastClientClosed = {};
  s.lastClientClosed = false;
}

bool RemoteActive() { return S().active; }

void SetServerStartTimeout(std::chrono::milliseconds timeout) { g_startTimeoutMs = timeout.count(); }
void SetCallTimeout(std::chrono::milliseconds timeout) { g_callTimeoutMs = timeout.count(); }
void SetPendingCallDelay(std::chrono::milliseconds delay) { g_pendingDelayMs = delay.count(); }

HRESULT DisconnectAll() {
  State& s = S();
  if (!s.active) return S_OK;
  if (s.dispatchDepth > 0) {
    s.pendingDisconnectAll = true;
    return S_OK;
  }
  DoDisconnect(nullptr, true);
  return S_OK;
}

void DispatchPending() {
  State& s = S();
  if (!s.active || !Apartment::IsApartmentThread()) return;
  Pump(nullptr);
  if (s.starterEnded && !s.starterReported && s.dispatchDepth == 0 && s.onStarterEnded) {
    s.starterReported = true;
    Trace("the process " + std::to_string(s.starterPid) + " that started this server has ended");
    const std::function<void()> handler = s.onStarterEnded;
    handler();
  }
  if (s.lastClientClosed && s.dispatchDepth == 0) {
    s.lastClientClosed = false;
    if (s.onLastClientClosed) {
      Trace("the last client of this server has closed its connection");
      const std::function<void()> handler = s.onLastClientClosed;
      handler();
    }
  }
}

void OnLastClientClosed(std::function<void()> handler) { S().onLastClientClosed = std::move(handler); }

void OnStarterEnded(std::function<void()> handler) {
  State& s = S();
  s.onStarterEnded = std::move(handler);
  if (s.onStarterEnded && s.starterEnded) WakeApartment();
}

bool StartedByAClient() { return S().starterPid > 0; }

std::size_t OtherClientCount() {
  State& s = S();
  std::lock_guard lock(s.mutex);
  std::size_t n = 0;
  for (const auto& [id, c] : s.connections)
    if (c->accepted && !c->dead && !c->finished && c->peerPid != s.starterPid) ++n;
  return n;
}

int InboxEventFd() { return S().inboxFd; }

void WakeApartment() {
  const int fd = S().inboxFd;
  const std::uint64_t one = 1;
  if (fd >= 0) [[maybe_unused]] auto n = ::write(fd, &one, sizeof one);
}

std::size_t ExportedObjectCount() {
  State& s = S();
  std::lock_guard lock(s.exportMutex);
  return s.exports.size();
}

std::size_t QueuedRequestCount() { return S().queuedRequests.load(); }

std::filesystem::path ListeningSocketPath() { return S().listenFd >= 0 ? S().socketPath : fs::path(); }

bool ConsoleApartmentHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const bool bounded = timeout != std::chrono::milliseconds::max();
  const auto deadline = bounded ? Clock::now() + timeout : Clock::time_point::max();
  for (;;) {
    DispatchPending();
    if (done()) return true;
    int waitMs = -1;
    if (bounded) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      waitMs = static_cast<int>(std::min<std::int64_t>(left, 1000000));
    }
    const int fd = InboxEventFd();
    if (fd < 0) {
      // No remote layer: nothing can arrive; only the deadline can end the wait.
      if (!bounded) return done();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 10)));
      continue;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, 1, waitMs);
  }
}

bool TestApartmentHost::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return ConsoleApartmentHost::RunUntil(done, std::min(timeout, bound_));
}

}  // namespace kv::com
