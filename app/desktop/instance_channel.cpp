#include "app/desktop/instance_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace kv::desktop {
namespace {

// The request (open_request.h) is answered with "ok\n".
constexpr int kIoTimeoutMs = 2000;

bool FillAddress(const std::filesystem::path& socket, sockaddr_un& address) {
  std::memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  const std::string text = socket.string();
  if (text.size() >= sizeof address.sun_path) return false;  // never cut: refuse instead
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return true;
}

bool WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the terminator (an empty line) or the limit, waiting at most the timeout for
// each piece; false on a closed, silent or over-long peer.
bool ReadRequest(int fd, std::string& bytes) {
  char buffer[4096];
  while (bytes.find("\n\n") == std::string::npos) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, kIoTimeoutMs) <= 0) return false;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.append(buffer, static_cast<std::size_t>(n));
    if (bytes.size() > kMaxRequestBytes) return false;
  }
  return true;
}

// The socket's folder is safe to use only when it is a real folder (not a link) of this user with
// no group or other permissions: anybody else who made it first could listen there.
bool PrivateFolder(const std::filesystem::path& folder) {
  struct stat st {};
  return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

// The other end of a connected socket is this user (the listener's credentials at listen()).
bool PeerIsThisUser(int fd) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer && peer.uid == ::getuid();
}

}  // namespace

std::filesystem::path DefaultInstanceSocket() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::filesystem::path(runtime) / "kelvane" / "desktop.sock";
  return std::filesystem::path("/tmp") / ("kelvane-" + std::to_string(::getuid())) / "desktop.sock";
}

bool SendToRunningInstance(const std::filesystem::path& socket, const std::vector<std::string>& paths) {
  sockaddr_un address;
  if (!FillAddress(socket, address)) return false;
  // The paths go only to this user's own program: a folder or listener of anybody else is
  // refused (the caller then starts on its own).
  if (!PrivateFolder(socket.parent_path())) return false;
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool taken = false;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 && PeerIsThisUser(fd)) {
    std::vector<std::string> full;
    std::error_code error;
    for (const std::string& path : paths) {
      const std::filesystem::path absolute = std::filesystem::absolute(path, error);
      full.push_back(error ? path : absolute.string());
    }
    const std::string request = kv::shell::FormatOpenRequest(full);  // a name with a line break cannot be sent
    std::string answer;
    if (WriteAll(fd, request)) {
      char buffer[16];
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, kIoTimeoutMs) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) answer.assign(buffer, static_cast<std::size_t>(n));
      }
    }
    taken = answer == "ok\n";
  }
  ::close(fd);
  return taken;
}

InstanceServer::InstanceServer(OpenRequest open, QObject* parent) : QObject(parent), open_(std::move(open)) {}

InstanceServer::~InstanceServer() {
  notifier_.reset();
  if (listener_ >= 0) {
    ::close(listener_);
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
}

bool InstanceServer::Listen(const std::filesystem::path& socket, std::string* reason) {
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  sockaddr_un address;
  if (!FillAddress(socket, address)) return fail("the socket path is too long: " + socket.string());
  const std::filesystem::path folder = socket.parent_path();
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail("cannot make " + folder.string());
  if (!PrivateFolder(folder))
    return fail("the folder " + folder.string() + " is not this user's own");
  // Somebody answering there already is the running instance; a dead socket is taken over.
  const int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe >= 0) {
    const bool alive = ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    if (alive) return fail("another instance listens on " + socket.string());
  }
  ::unlink(socket.c_str());
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (listener_ < 0) return fail(std::strerror(errno));
  if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 8) != 0) {
    const std::string why = std::strerror(errno);
    ::close(listener_);
    listener_ = -1;
    return fail(why);
  }
  ::chmod(socket.c_str(), 0600);
  path_ = socket;
  notifier_ = std::make_unique<QSocketNotifier>(listener_, QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { Accept(); });
  return true;
}

void InstanceServer::Accept() {
  for (;;) {
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    if (!PeerIsThisUser(fd)) {
      ++refused_;
      ::close(fd);
      continue;
    }
    std::string request;
    std::vector<std::string> paths;
    if (ReadRequest(fd, request))
      if (auto parsed = kv::shell::ParseOpenRequest(request)) {
        paths = std::move(*parsed);
        WriteAll(fd, "ok\n");
      }
    ::close(fd);
    if (!paths.empty() && open_) open_(paths);
  }
}

}  // namespace kv::desktop
