// The local server's runtime, its connections: the process's runtime state, closing a
// connection, and sending messages with the releases waiting for the connection.

#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/com/remote/runtime_internal.h"

namespace kv::com::remote {

namespace {

// The caller must hold writeMutex, which keeps the bytes of two messages from mixing. A failed
// write may have sent part of a message, after which the peer could no longer find message
// boundaries, so the connection is given up.
bool SendLocked(const ConnectionPtr& conn, wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body,
                int timeoutMs) {
  if (conn->dead || conn->fd < 0) return false;
  std::uint8_t header[wire::kHeaderSize];
  wire::Header h;
  h.kind = kind;
  h.bodyLength = static_cast<std::uint32_t>(body.size());
  h.callId = callId;
  wire::EncodeHeader(h, header);
  if (!WriteAll(conn->fd, header, sizeof header, body.data(), body.size(), timeoutMs)) {
    // Sets the flag directly because CloseConnection would take writeMutex, which is already held
    // here.
    conn->dead = true;
    ::shutdown(conn->fd, SHUT_RDWR);
    return false;
  }
  return true;
}

}  // namespace

// The first call creates the state, and the language makes that safe between threads. It is not
// destroyed, so threads still running at process exit can go on using it.
State& S() {
  static State* state = new State;  // lives to the end of the process
  return *state;
}

// In milliseconds: how long LocalActivate waits for a started server to register, one minute by
// default.
std::atomic<std::int64_t> g_startTimeoutMs{60000};
std::atomic<std::int64_t> g_callTimeoutMs{0};
std::atomic<std::int64_t> g_pendingDelayMs{5000};

// Records the error description and returns the code together, so callers can write "return
// Unavailable()".
HRESULT Unavailable() {
  ErrorInfo info;
  info.description = SystemMessage(RPC_S_SERVER_UNAVAILABLE);
  SetErrorInfo(info);
  return RPC_S_SERVER_UNAVAILABLE;
}

void WakeTransport() {
  const std::uint64_t one = 1;
  // The descriptor is negative while there is no transport to wake. The result of the write is
  // ignored.
  if (S().transportWake >= 0) [[maybe_unused]] auto n = ::write(S().transportWake, &one, sizeof one);
}

// Marks a connection dead; the transport thread closes the socket and posts its end.
void CloseConnection(const ConnectionPtr& conn, const std::string& why) {
  // The first caller wins: later calls, and calls after a failed send has set the flag, return
  // without a trace or a second shutdown.
  if (conn->dead.exchange(true)) return;
  if (!why.empty())
    Trace("connection " + std::to_string(conn->id) + " (" + (conn->peerProduct.empty() ? "?" : conn->peerProduct) +
          ", pid " + std::to_string(conn->peerPid) + ") closed: " + why);
  // FinishClose closes the descriptor under this mutex, so the shutdown cannot hit a number that
  // has been reused. Callers must therefore not hold writeMutex.
  std::lock_guard lock(conn->writeMutex);
  if (conn->fd >= 0) ::shutdown(conn->fd, SHUT_RDWR);
}

void PushItem(Item item) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.inbox.push_back(std::move(item));
  }
  // Wakes after the lock is released, so the woken thread does not run straight into it.
  WakeApartment();
}

// Transport thread (or shutdown): the socket is gone for good.
void FinishClose(const ConnectionPtr& conn) {
  // Needs its own flag, since dead is often set already by CloseConnection or a failed send. The
  // closing item is thus posted once.
  if (conn->finished.exchange(true)) return;
  conn->dead = true;
  State& s = S();
  {
    std::lock_guard lock(conn->writeMutex);
    if (conn->fd >= 0) {
      if (s.epollFd >= 0) ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, conn->fd, nullptr);
      ::close(conn->fd);
      // Later senders see -1 and fail, and do not write to a descriptor the system may have handed
      // out again.
      conn->fd = -1;
    }
  }
  {
    std::lock_guard lock(conn->releaseMutex);
    conn->releases.clear();
  }
  Item item;
  item.conn = conn;
  item.closed = true;
  PushItem(std::move(item));
}

// Writes everything or gives up after the timeout (a peer that stops reading).
bool WriteAll(int fd, const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* body, std::size_t bodySize,
              int timeoutMs) {
  std::size_t done = 0;
  const std::size_t total = headerSize + bodySize;
  while (done < total) {
    iovec parts[2];
    int count = 0;
    // Header and body go out in one call where possible, and a partial write resumes at the right
    // byte. With a 16-byte header and a 100-byte body, a first write of 40 leaves the next one
    // starting at body byte 24 with 76 to go.
    if (done < headerSize) {
      parts[count++] = {const_cast<std::uint8_t*>(header + done), headerSize - done};
      if (bodySize) parts[count++] = {const_cast<std::uint8_t*>(body), bodySize};
    } else {
      parts[count++] = {const_cast<std::uint8_t*>(body + (done - headerSize)), total - done};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that could end the
    // process. MSG_DONTWAIT keeps the timeout effective on sockets still in blocking mode, as
    // during the greeting.
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      // The timeout applies to each wait for room, not to the whole message, and starts afresh
      // after progress or a signal. A negative value waits without limit.
      const int r = ::poll(&p, 1, timeoutMs);
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
      return false;
    }
    return false;
  }
  return true;
}

void FlushReleasesLocked(const ConnectionPtr& conn, int timeoutMs) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> batch;
  {
    std::lock_guard lock(conn->releaseMutex);
    // Takes the whole list in one swap, so QueueRelease is not held up while a slow peer is being
    // written to.
    batch.swap(conn->releases);
  }
  std::size_t at = 0;
  while (at < batch.size()) {
    // Splits long lists to the protocol's limit: if that were 1000, 2500 releases would go out as
    // 1000, 1000 and 500.
    const std::size_t n = std::min<std::size_t>(batch.size() - at, wire::kMaxListEntries);
    wire::Writer w;
    w.U32(static_cast<std::uint32_t>(n));
    for (std::size_t i = at; i < at + n; ++i) {
      w.U64(batch[i].first);
      w.U32(batch[i].second);
    }
    at += n;
    if (!SendLocked(conn, wire::Kind::Release, 0, w.Data(), timeoutMs)) return;
  }
}

// Sends one message, after the releases waiting for this connection.
bool Send(const ConnectionPtr& conn, wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body,
          int timeoutMs) {
  std::lock_guard lock(conn->writeMutex);
  // The result needs no check: a failed flush marks the connection dead, and SendLocked then
  // returns false at once.
  FlushReleasesLocked(conn, timeoutMs);
  return SendLocked(conn, kind, callId, body, timeoutMs);
}

// Only records the release and does no socket work, so dropping a reference does not wait for the
// peer. Nothing is kept for a dead connection.
void QueueRelease(const ConnectionPtr& conn, std::uint64_t id, std::uint32_t count) {
  if (conn->dead) return;
  {
    std::lock_guard lock(conn->releaseMutex);
    // Keeps the time of the oldest waiting release, not of the latest.
    if (conn->releases.empty()) conn->firstRelease = Clock::now();
    conn->releases.emplace_back(id, count);
  }
  // Only the change from clear to set wakes the transport, so a burst of releases causes one wake.
  if (!S().releasesPending.exchange(true)) WakeTransport();
}

void SendReplyCode(const ConnectionPtr& conn, std::uint64_t callId, HRESULT hr, int timeoutMs) {
  wire::Writer w;
  w.I32(hr);
  w.U8(0);
  Send(conn, wire::Kind::Reply, callId, w.Data(), timeoutMs);
}

}  // namespace kv::com::remote
