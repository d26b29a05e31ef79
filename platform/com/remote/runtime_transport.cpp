// The local server's runtime, its transport thread: accepting connections, reading messages
// and handing them to the apartment's inbox, greeting clients and flushing due releases.

#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/com/remote/runtime_folder.h"
#include "platform/com/remote/runtime_internal.h"

namespace kv::com::remote {

namespace {

void SendRefuse(int fd, HRESULT hr, const std::string& reason) {
  wire::Writer w;
  w.I32(hr);
  w.Text(reason);
  const auto frame = wire::Frame(wire::Kind::Refuse, 0, w.Data());
  WriteAll(fd, frame.data(), frame.size(), nullptr, 0, 1000);
}

void HandleMessage(const ConnectionPtr& conn, const wire::Header& h, std::vector<std::uint8_t> body) {
  State& s = S();
  if (conn->accepted && !conn->greeted) {
    if (h.kind != wire::Kind::Hello) {
      CloseConnection(conn, std::string("first message is ") + wire::KindName(h.kind) + ", not Hello");
      return;
    }
    wire::Reader r(body);
    std::uint16_t version = 0, oldest = 0;
    std::uint32_t pid = 0;
    Guid instance;
    std::string product;
    if (!r.U16(&version) || !r.U16(&oldest) || !r.U32(&pid) || !r.Guid(&instance) || !r.Text(&product) || !r.AtEnd()) {
      CloseConnection(conn, "malformed Hello");
      return;
    }
    if (oldest > wire::kProtocolVersion || version < 1) {
      {
        std::lock_guard lock(conn->writeMutex);
        if (conn->fd >= 0) SendRefuse(conn->fd, E_FAIL, "unsupported protocol version");
      }
      CloseConnection(conn, "unsupported protocol version");
      return;
    }
    conn->peerProduct = product;
    conn->greeted = true;
    wire::Writer w;
    w.U16(wire::kProtocolVersion);
    w.U32(static_cast<std::uint32_t>(::getpid()));
    w.Guid(s.instance);
    w.Text(s.options.product);
    Send(conn, wire::Kind::Welcome, h.callId, w.Data(), 5000);
    return;
  }
  switch (h.kind) {
    case wire::Kind::Hello:
    case wire::Kind::Welcome:
    case wire::Kind::Refuse:
      CloseConnection(conn, std::string("unexpected ") + wire::KindName(h.kind));
      return;
    case wire::Kind::Ping:
      Send(conn, wire::Kind::Pong, h.callId, {}, 5000);
      return;
    case wire::Kind::Pong:
      return;
    case wire::Kind::Activate:
    case wire::Kind::GetActiveObject:
    case wire::Kind::GetRunningObject:
      if (!conn->accepted) {
        CloseConnection(conn, std::string("a server sent ") + wire::KindName(h.kind));
        return;
      }
      break;
    default:
      break;
  }
  if (IsRequest(h.kind)) {
    if (conn->queuedRequests.load() >= wire::kMaxDeferredRequests) {
      SendReplyCode(conn, h.callId, RPC_E_CALL_REJECTED, 5000);
      return;
    }
    ++conn->queuedRequests;
    ++s.queuedRequests;
  }
  Item item;
  item.conn = conn;
  item.header = h;
  item.body = std::move(body);
  PushItem(std::move(item));
}

void ReadFrom(const ConnectionPtr& conn) {
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::recv(conn->fd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      conn->input.insert(conn->input.end(), chunk, chunk + n);
      if (n < static_cast<ssize_t>(sizeof chunk)) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or error: messages already complete are still handed over.
    conn->dead = true;
    break;
  }
  std::size_t at = 0;
  while (!conn->finished && conn->input.size() - at >= wire::kHeaderSize) {
    wire::Header h;
    const auto status = wire::DecodeHeader(std::span(conn->input).subspan(at, wire::kHeaderSize),
                                           wire::kDefaultBodyLimit, &h);
    if (status != wire::HeaderStatus::Ok) {
      const char* why = status == wire::HeaderStatus::BadMagic      ? "bad magic"
                        : status == wire::HeaderStatus::UnknownKind ? "unknown message kind"
                        : status == wire::HeaderStatus::TooLong     ? "body longer than the limit"
                                                                    : "reserved header bits set";
      CloseConnection(conn, why);
      conn->input.clear();
      at = 0;
      break;
    }
    if (conn->input.size() - at - wire::kHeaderSize < h.bodyLength) break;
    const auto begin = conn->input.begin() + static_cast<std::ptrdiff_t>(at + wire::kHeaderSize);
    std::vector<std::uint8_t> body(begin, begin + h.bodyLength);
    at += wire::kHeaderSize + h.bodyLength;
    if (conn->dead && conn->accepted && IsRequest(h.kind)) continue;  // nobody to answer
    HandleMessage(conn, h, std::move(body));
  }
  if (at) conn->input.erase(conn->input.begin(), conn->input.begin() + static_cast<std::ptrdiff_t>(at));
  if (conn->dead) FinishClose(conn);
}

ConnectionPtr FindConnection(std::uint64_t id) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  auto it = s.connections.find(id);
  return it == s.connections.end() ? nullptr : it->second;
}

void AcceptAll() {
  State& s = S();
  for (;;) {
    const int fd = ::accept4(s.listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    pid_t pid = 0;
    if (!PeerIsUs(fd, &pid)) {
      Trace("refused a connection from process " + std::to_string(pid) + " of another user");
      SendRefuse(fd, E_ACCESSDENIED, "the peer belongs to another user");
      ::close(fd);
      continue;
    }
    auto conn = std::make_shared<Connection>();
    conn->id = s.nextConnectionId++;
    conn->fd = fd;
    conn->accepted = true;
    conn->peerPid = pid;
    {
      std::lock_guard lock(s.mutex);
      s.connections.emplace(conn->id, conn);
    }
    AddToEpoll(conn);
  }
}

void FlushDueReleases(bool all) {
  State& s = S();
  if (!s.releasesPending.exchange(false)) return;
  std::vector<ConnectionPtr> conns;
  {
    std::lock_guard lock(s.mutex);
    for (auto& [id, c] : s.connections) conns.push_back(c);
  }
  const auto now = Clock::now();
  bool left = false;
  for (auto& c : conns) {
    bool due;
    {
      std::lock_guard lock(c->releaseMutex);
      if (c->releases.empty()) continue;
      due = all || now - c->firstRelease >= std::chrono::milliseconds(10);
    }
    if (!due) {
      left = true;
      continue;
    }
    std::lock_guard lock(c->writeMutex);
    FlushReleasesLocked(c, 60000);
  }
  if (left) s.releasesPending = true;
}

}  // namespace

bool PeerIsUs(int fd, pid_t* pid) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  if (pid) *pid = cred.pid;
  return cred.uid == ::geteuid();
}

void AddToEpoll(const ConnectionPtr& conn) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.u64 = conn->id;
  ::epoll_ctl(S().epollFd, EPOLL_CTL_ADD, conn->fd, &ev);
}

void TransportLoop() {
  State& s = S();
  epoll_event events[64];
  const auto starterGone = [&s] {
    ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, s.starterFd, nullptr);
    s.starterEnded = true;
    WakeApartment();
  };
  while (!s.stopping) {
    const bool pollStarter = s.starterPid > 0 && s.starterFd < 0 && !s.starterEnded;
    const int timeout = s.releasesPending ? 10 : pollStarter ? 1000 : -1;
    const int n = ::epoll_wait(s.epollFd, events, 64, timeout);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == 0) {
        std::uint64_t v;
        [[maybe_unused]] auto r = ::read(s.transportWake, &v, sizeof v);
        continue;
      }
      if (key == kStarterKey) {
        if (!s.starterEnded) starterGone();
        continue;
      }
      if (key == ~std::uint64_t{0}) {
        AcceptAll();
        continue;
      }
      ConnectionPtr conn = FindConnection(key);
      if (!conn || conn->finished) continue;
      ReadFrom(conn);
      if (!conn->finished && (events[i].events & (EPOLLHUP | EPOLLERR))) {
        conn->dead = true;
        FinishClose(conn);
      }
    }
    if (pollStarter && ProcessStartTime(s.starterPid) != s.starterStart) starterGone();
    FlushDueReleases(false);
  }
}

}  // namespace kv::com::remote
