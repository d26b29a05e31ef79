/*
 * Drives one Unix stream socket by hand: frames go out whole, and incoming bytes collect in a
 * buffer from which complete messages are cut. Greet is Open plus the exchange of Hello and
 * Welcome; Activate then sends a request over the greeted connection and takes the object id out
 * of the reply. Failures come back as false, 0 or a Read value, so a test can go on and examine
 * them. Bytes read past the end of one message stay in the buffer for the next Receive.
 */
#pragma once
// A connection to a server that speaks the wire protocol byte by byte, without the runtime's
// apartment: for tests that send what a sound client never would, or that must not block.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/com/remote/wire.h"

namespace kv::comtest::remote {

class RawConnection {
public:
  enum class Read { Message, Closed, Timeout };

  RawConnection() = default;
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
  }

  /// Connects without greeting.
  bool Open(const std::filesystem::path& socket) {
    // On a later failure the descriptor stays in fd_ and the destructor closes it.
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket.string();
    // The path must leave room for its terminating NUL, which the copy below includes; with the
    // 108 bytes Linux gives sun_path, 107 characters fit and 108 are refused.
    if (fd_ < 0 || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  /// Connects and greets; the server's pid comes from its Welcome.
  bool Greet(const std::filesystem::path& socket) {
    if (!Open(socket)) return false;
    com::wire::Writer w;
    w.U16(1);
    w.U16(1);
    w.U32(static_cast<std::uint32_t>(::getpid()));
    w.Guid(com::Guid{});
    w.Text("RawClient");
    if (!Send(com::wire::Kind::Hello, 0, w.Data())) return false;
    com::wire::Header h;
    std::vector<std::uint8_t> body;
    // The Welcome has to be the first message to arrive; another kind, an end of stream or 30
    // seconds of silence fails the greeting.
    if (Receive(&h, &body, 30000) != Read::Message || h.kind != com::wire::Kind::Welcome) return false;
    com::wire::Reader r(body);
    std::uint16_t version;
    std::uint32_t pid;
    // The version is read to get past it to the pid and is not compared with anything.
    if (!r.U16(&version) || !r.U32(&pid)) return false;
    serverPid_ = static_cast<pid_t>(pid);
    return true;
  }
  bool SendBytes(std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // send may take just a part, hence the loop. MSG_NOSIGNAL turns a write to a closed peer
      // into an error return; otherwise SIGPIPE would end the test process.
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  bool Send(com::wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body) {
    return SendBytes(com::wire::Frame(kind, callId, body));
  }
  // Fills h and body when it returns Message. After Timeout a partly received message stays
  // buffered, so a later call can complete it.
  Read Receive(com::wire::Header* h, std::vector<std::uint8_t>* body, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      // The buffer is looked at before the socket, so a second message that came with the first is
      // returned without waiting, even with a timeout of 0.
      if (buffer_.size() >= com::wire::kHeaderSize) {
        // Without a valid header the start of the next message is unknown. The bytes are kept, so
        // later calls report Closed as well.
        if (com::wire::DecodeHeader(std::span(buffer_).first(com::wire::kHeaderSize), com::wire::kDefaultBodyLimit,
                                    h) != com::wire::HeaderStatus::Ok)
          return Read::Closed;
        if (buffer_.size() >= com::wire::kHeaderSize + h->bodyLength) {
          body->assign(buffer_.begin() + com::wire::kHeaderSize,
                       buffer_.begin() + static_cast<std::ptrdiff_t>(com::wire::kHeaderSize + h->bodyLength));
          buffer_.erase(buffer_.begin(),
                        buffer_.begin() + static_cast<std::ptrdiff_t>(com::wire::kHeaderSize + h->bodyLength));
          return Read::Message;
        }
      }
      // Measured against a fixed deadline, so a peer that trickles single bytes cannot stretch the
      // wait.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return Read::Timeout;
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return Read::Timeout;
      std::uint8_t chunk[65536];
      const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) return Read::Closed;
      buffer_.insert(buffer_.end(), chunk, chunk + n);
    }
  }
  /// Activates a class; the object id of the reference in the reply, 0 on failure.
  std::uint64_t Activate(const com::CLSID& clsid, const com::IID& iid, std::uint64_t callId = 1) {
    com::wire::Writer w;
    w.Guid(clsid);
    w.Guid(iid);
    if (!Send(com::wire::Kind::Activate, callId, w.Data())) return 0;
    com::wire::Header h;
    std::vector<std::uint8_t> body;
    // The call id of the reply is not compared, so no other call should be pending on this
    // connection.
    if (Receive(&h, &body, 30000) != Read::Message || h.kind != com::wire::Kind::Reply) return 0;
    com::wire::Reader r(body);
    std::int32_t hr;
    std::uint8_t hasError;
    com::wire::ObjectRef ref;
    // The reads follow the order in the body: result, error flag, reference. The chain stops at a
    // failing result, before fields that need not be there.
    if (!r.I32(&hr) || hr < 0 || !r.U8(&hasError) || hasError || !r.Ref(&ref)) return 0;
    return ref.id;
  }
  /// The Call header part of a body.
  static com::wire::Writer CallBody(std::uint64_t objectId, const com::IID& iid, std::uint16_t slot) {
    // The writer is returned open, so the caller can append the arguments behind the prefix.
    com::wire::Writer w;
    com::wire::EncodeCallPrefix(w, com::wire::CallPrefix{0x5151, objectId, iid, slot, 0});
    return w;
  }
  /// The HRESULT of a reply body.
  static com::HRESULT ReplyCode(const std::vector<std::uint8_t>& body) {
    com::wire::Reader r(body);
    std::int32_t hr = 0;
    // A body too short for a result reads as E_FAIL, which a server can also send as its real
    // answer.
    return r.I32(&hr) ? hr : com::E_FAIL;
  }
  pid_t ServerPid() const { return serverPid_; }
  int Fd() const { return fd_; }

private:
  int fd_ = -1;
  pid_t serverPid_ = 0;
  // Received bytes not yet returned as a message; a message starts at the front.
  std::vector<std::uint8_t> buffer_;
};

}  // namespace kv::comtest::remote
