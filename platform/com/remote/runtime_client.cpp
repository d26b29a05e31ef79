// The local server's runtime, its client side: connecting to a server, activation through the
// class entries of the runtime folder, starting a server, and publishing classes, active and
// running objects.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/com/core/module.h"
#include "platform/com/core/object.h"
#include "platform/com/remote/runtime_folder.h"
#include "platform/com/remote/runtime_internal.h"

// Finds other processes through small entry files in a shared folder and talks to them over Unix
// sockets. A lookup reads an entry, checks that its owner is alive, and hands the entry's socket
// to Connect, which reuses a live connection or greets the server anew. LocalActivate adds a
// fallback: with no server published, it starts one under a file lock and polls until the class
// entry appears. Publishing writes such entries, and revoking removes them only while they still
// carry this process's pid. Connections and the sets of published names live in the State returned
// by S().
extern char** environ;

namespace kv::com::remote {

namespace {

// Returns one shared connection per socket path. The mutex covers only the lookup and the final
// registration, so the greeting, which may take many seconds, does not block other users of the
// state. On failure the socket is closed and out is left as it was.
HRESULT Connect(const fs::path& socketPath, ConnectionPtr* out) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.clients.find(socketPath.string());
    // A dead connection may still be in the map; it is passed over here and replaced under the
    // same key once the new greeting succeeds.
    if (it != s.clients.end() && !it->second->dead) {
      *out = it->second;
      return S_OK;
    }
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
  // The terminating zero has to fit as well. With the 108-byte sun_path of Linux, a path of 107
  // characters is accepted and one of 108 is refused.
  if (path.size() >= sizeof addr.sun_path) {
    Trace("socket path too long: " + path);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return RPC_S_SERVER_UNAVAILABLE;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  pid_t pid = 0;
  // The peer is checked before anything is sent, so a server of another user does not even learn
  // this process's pid or product.
  if (!PeerIsUs(fd, &pid)) {
    Trace("the server at " + path + " belongs to another user; refused");
    ::close(fd);
    return E_ACCESSDENIED;
  }
  wire::Writer hello;
  hello.U16(wire::kProtocolVersion);
  hello.U16(wire::kProtocolVersion);
  hello.U32(static_cast<std::uint32_t>(::getpid()));
  hello.Guid(s.instance);
  hello.Text(s.options.product);
  const auto frame = wire::Frame(wire::Kind::Hello, 0, hello.Data());
  if (!WriteAll(fd, frame.data(), frame.size(), nullptr, 0, 10000)) {
    ::close(fd);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  // The greeting is answered by the server's transport thread, without its apartment.
  std::vector<std::uint8_t> in;
  wire::Header h;
  // One deadline covers the whole greeting. Each poll gets only the time left, so a server that
  // sends a byte now and then cannot stretch the wait past 30 seconds.
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    // The header is decoded again on each round until its whole body is in, since a stream socket
    // may deliver the answer in pieces of any size.
    if (in.size() >= wire::kHeaderSize) {
      if (wire::DecodeHeader(std::span(in).first(wire::kHeaderSize), wire::kMaxProtocolText + 64, &h) !=
          wire::HeaderStatus::Ok) {
        ::close(fd);
        return RPC_S_SERVER_UNAVAILABLE;
      }
      if (in.size() >= wire::kHeaderSize + h.bodyLength) break;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) {
      ::close(fd);
      return RPC_S_SERVER_UNAVAILABLE;
    }
    std::uint8_t chunk[512];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) {
      ::close(fd);
      return RPC_S_SERVER_UNAVAILABLE;
    }
    in.insert(in.end(), chunk, chunk + n);
  }
  wire::Reader r{std::span<const std::uint8_t>(in).subspan(wire::kHeaderSize, h.bodyLength)};
  if (h.kind == wire::Kind::Refuse) {
    // Starts as E_FAIL so that a refusal whose body cannot be read still gives a failure code.
    std::int32_t hr = E_FAIL;
    std::string reason;
    r.I32(&hr);
    r.Text(&reason);
    Trace("the server at " + path + " refused: " + reason);
    ::close(fd);
    // A refusal that carries a success code, such as S_OK, becomes E_FAIL; otherwise the caller
    // would go on with a connection it never received.
    return Failed(hr) ? hr : E_FAIL;
  }
  std::uint16_t version;
  std::uint32_t serverPid;
  Guid instance;
  std::string product;
  // The answer must be a Welcome with exactly these fields: trailing bytes or a different version
  // end the attempt just as a short body does.
  if (h.kind != wire::Kind::Welcome || !r.U16(&version) || !r.U32(&serverPid) || !r.Guid(&instance) ||
      !r.Text(&product) || !r.AtEnd() || version != wire::kProtocolVersion) {
    ::close(fd);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  auto conn = std::make_shared<Connection>();
  // The id, not the pointer, stands for this connection in the export table's counts, so those
  // counts do not keep the connection alive.
  conn->id = s.nextConnectionId++;
  conn->fd = fd;
  conn->accepted = false;
  conn->peerPid = static_cast<pid_t>(serverPid);
  conn->peerProduct = product;
  conn->socketPath = path;
  conn->greeted = true;
  // Messages that came with the greeting stay for the transport.
  conn->input.assign(in.begin() + static_cast<std::ptrdiff_t>(wire::kHeaderSize + h.bodyLength), in.end());
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  {
    // DoDisconnect finds a connection by id in the first map, and the next Connect to this server
    // finds it by path in the second.
    std::lock_guard lock(s.mutex);
    s.connections.emplace(conn->id, conn);
    s.clients[path] = conn;
  }
  AddToEpoll(conn);
  // Bytes already taken off the socket raise no new poll event, so the transport has to be woken
  // for them. If 90 bytes arrived and header plus body take 66, the other 24 are waiting in input.
  if (!conn->input.empty()) WakeTransport();
  *out = conn;
  return S_OK;
}

std::string ClassEntryName(const CLSID& clsid) { return "class-" + clsid.ToString(); }

// A connection to the live server that published clsid; stale entries are removed.
HRESULT ConnectToClass(const fs::path& folder, const CLSID& clsid, ConnectionPtr* out) {
  const std::string name = ClassEntryName(clsid);
  std::optional<EntryFile> entry = ReadEntry(folder, name);
  if (!entry) {
    std::error_code ignored;
    // symlink_status looks at the name itself, so a dangling symbolic link counts as present and
    // is removed below as malformed instead of blocking the name.
    if (!fs::exists(fs::symlink_status(folder / name, ignored))) return REGDB_E_CLASSNOTREG;
    // Entries appear whole (linked in), but a server may publish between the read that found
    // nothing and the look above: only an entry that reads badly now is malformed.
    entry = ReadEntry(folder, name);
    if (!entry) {
      Trace("removed the malformed entry " + name);
      ::unlink((folder / name).c_str());
      return REGDB_E_CLASSNOTREG;
    }
  }
  if (!EntryOwnerAlive(*entry)) {
    Trace("removed the stale entry " + name + " of process " + std::to_string(entry->pid));
    RemoveEntryIf(folder, name, *entry);
    return REGDB_E_CLASSNOTREG;
  }
  const HRESULT hr = Connect(folder / entry->socket, out);
  // Access denied is passed on unchanged and the entry stays: LocalActivate must not start a
  // second server beside one that refused this user.
  if (hr == E_ACCESSDENIED) return hr;
  // Other failures are turned into "class not registered", which is what lets LocalActivate go on
  // to start a server.
  if (Failed(hr)) {
    Trace("removed the entry " + name + ": its server does not answer");
    RemoveEntryIf(folder, name, *entry);
    return REGDB_E_CLASSNOTREG;
  }
  return S_OK;
}

// The class object of a class served by another process: Activate goes to the server.
class RemoteClassFactory final : public Object<RemoteClassFactory, IClassFactory> {
public:
  static constexpr ObjectLock kObjectLock = ObjectLock::None;
  RemoteClassFactory(ConnectionPtr conn, const CLSID& clsid) : conn_(std::move(conn)), clsid_(clsid) {}

  // Sends the class and interface ids to the server and waits for an object reference. out is
  // cleared before the other checks, so a failure there leaves null. Aggregation is refused
  // because an outer object here cannot control the lifetime of an inner one in another process.
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (!Apartment::IsApartmentThread()) return RPC_E_WRONG_THREAD;
    wire::Writer w;
    w.Guid(clsid_);
    w.Guid(iid);
    Item reply;
    HRESULT hr = SendAndWait(conn_, wire::Kind::Activate, w.Data(), CurrentCausality(), &reply);
    if (Failed(hr)) return hr;
    return ReadObjectReply(conn_, reply, iid, out);
  }
  // Succeeds without sending anything, so a lock taken here does not reach the server.
  HRESULT LockServer(bool) override { return S_OK; }

  // Turns a reply into an interface pointer for both CreateInstance and LookUpObject. A failure
  // code sent by the server is an ordinary result and leaves the connection open; a reply that
  // does not parse closes it, and the next Connect then builds a new one.
  static HRESULT ReadObjectReply(const ConnectionPtr& conn, const Item& reply, const IID& iid, void** out) {
    wire::Reader r(reply.body);
    HRESULT hr = S_OK;
    std::optional<ErrorInfo> error;
    if (!ReadReplyHead(r, &hr, &error)) {
      CloseConnection(conn, "malformed reply");
      return Unavailable();
    }
    // Runs for successful replies too, passing an empty optional when the reply carried no error.
    SetErrorInfo(error);
    if (Failed(hr)) return r.AtEnd() ? hr : (CloseConnection(conn, "malformed reply"), Unavailable());
    wire::ObjectRef ref;
    // Origin is stated from the sender's side, so the reference must name an object of the server.
    // One that points back at an object of this process is treated as malformed.
    if (!r.Ref(&ref) || !r.AtEnd() || ref.origin != wire::kOriginSender) {
      CloseConnection(conn, "malformed object reference in a reply");
      return Unavailable();
    }
    ConnMarshaler marshaler(conn);
    return marshaler.Import(ref, iid, out);
  }

private:
  ConnectionPtr conn_;
  CLSID clsid_;
};

// Sends no message: iid is resolved on the local factory, and the server first hears of the class
// when CreateInstance is called.
HRESULT ClassObjectOver(const ConnectionPtr& conn, const CLSID& clsid, const IID& iid, void** out) {
  return RemoteClassFactory::QueryNew(iid, out, conn, clsid);
}

// Starts a server program detached from this process (double fork, own session, standard input
// from /dev/null, output to its log). Returns the server's pid or 0.
pid_t StartServer(const LocalServerEntry& server) {
  // The argument and environment arrays and the log path are all built before fork, because
  // allocating in the child could hang on a lock that another thread held at that moment.
  std::vector<std::string> args;
  args.push_back(server.path.string());
  for (const std::string& a : server.arguments) args.push_back(a);
  std::vector<char*> argv;
  // Pointers are taken only after args is complete; a later push_back could move the strings and
  // leave the pointers dangling. The same holds for env and envp below.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The server learns who started it, so that it can end when this process does.
  std::vector<std::string> env;
  const std::string variable = std::string(kStarterVariable) + "=";
  // Drops an inherited starter variable, which is present when this process was itself started as
  // a server. The new server then sees a single value, naming its direct starter.
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, variable.c_str(), variable.size()) != 0) env.emplace_back(*e);
  // Pid and start time together identify a process even after the pid is reused. For pid 4321 with
  // start time 98765 the value is "4321:98765"; an unknown start time is written as 0.
  env.push_back(variable + std::to_string(::getpid()) + ":" + std::to_string(ProcessStartTime(::getpid()).value_or(0)));
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const fs::path logPath = kv::base::TraceLogPath(server.path.filename().string());
  std::error_code ignored;
  fs::create_directories(logPath.parent_path(), ignored);
  const std::string log = logPath.string();
  int pipeFds[2];
  // Carries the grandchild's pid back. Close-on-exec keeps the server from holding the write end,
  // so the read below ends even if the child dies without writing.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return 0;
  }
  if (child == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    // The first child exits at once and is reaped below, so the server is not a child of this
    // process and cannot remain as its zombie.
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      if (in >= 0) ::dup2(in, 0);
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
      // Without a usable log the output goes to /dev/null; the start does not depend on the log.
      if (out < 0) out = ::open("/dev/null", O_WRONLY);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      // The signal mask survives fork and exec, so it is emptied to keep the server from starting
      // with the calling thread's blocked signals.
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
    // A failed second fork is reported as 0. A failed execve is not reported here: the pid is
    // already on its way, and LocalActivate notices that the process has ended.
    const pid_t sent = grandchild > 0 ? grandchild : 0;
    [[maybe_unused]] auto n = ::write(pipeFds[1], &sent, sizeof sent);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  pid_t started = 0;
  // An end of file or a short read counts as not started.
  if (::read(pipeFds[0], &started, sizeof started) != static_cast<ssize_t>(sizeof started)) started = 0;
  ::close(pipeFds[0]);
  int status = 0;
  // Waits for the short-lived first child only, repeating when a signal interrupts the wait.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return started;
}

// Running and active objects: published as entries naming this process's socket; another
// process asks for the object itself with GetActiveObject or GetRunningObject.

std::string ActiveEntryName(const CLSID& clsid) { return "active-" + clsid.ToString(); }

// Writes each byte as two hex digits, so characters such as a slash cannot act in the file name:
// "A/b" becomes "rot-412f62". The limit of 120 bytes gives at most 244 characters, which fits the
// usual 255-byte limit for file names. Empty and longer names give no entry.
std::optional<std::string> RunningEntryName(const std::string& displayName) {
  if (displayName.empty() || displayName.size() > 120) return std::nullopt;
  static const char* hex = "0123456789abcdef";
  std::string name = "rot-";
  // The bytes must be unsigned: with a signed char, one above 127 would give a negative index into
  // hex.
  for (unsigned char ch : displayName) {
    name += hex[ch >> 4];
    name += hex[ch & 15];
  }
  return name;
}

// Failures are silent, since the object stays usable inside this process. The name is recorded
// only when this process wrote the entry, and RevokeObject relies on that.
void PublishObject(const std::string& name) {
  State& s = S();
  if (!s.active || s.listenFd < 0) return;
  fs::path folder;
  if (Failed(PrepareRuntimeFolder(&folder))) return;
  EntryFile entry;
  entry.socket = s.socketPath.filename().string();
  entry.pid = ::getpid();
  entry.startTime = s.startTime;
  // Each failed round clears a stale or unreadable entry and tries again. The bound stops the loop
  // when other processes keep taking the name.
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (Succeeded(WriteEntryExclusive(folder, name, entry))) {
      s.publishedObjects.insert(name);
      return;
    }
    const auto existing = ReadEntry(folder, name);
    if (existing && EntryOwnerAlive(*existing)) return;  // another live process published it first
    if (existing) RemoveEntryIf(folder, name, *existing);
    else ::unlink((folder / name).c_str());
  }
}

// Finds the owner through the entry and asks it for the object, with kind and request choosing the
// question. A missing, stale or unanswered entry gives MK_E_UNAVAILABLE; access denied and
// failures of the call itself keep their own codes.
HRESULT LookUpObject(const std::string& name, wire::Kind kind, const wire::Writer& request, IUnknown** out) {
  State& s = S();
  if (!s.active) return MK_E_UNAVAILABLE;
  if (!Apartment::IsApartmentThread()) return RPC_E_WRONG_THREAD;
  fs::path folder;
  if (Failed(PrepareRuntimeFolder(&folder))) return E_ACCESSDENIED;
  const auto entry = ReadEntry(folder, name);
  if (!entry) return MK_E_UNAVAILABLE;
  if (!EntryOwnerAlive(*entry)) {
    Trace("removed the stale entry " + name + " of process " + std::to_string(entry->pid));
    RemoveEntryIf(folder, name, *entry);
    return MK_E_UNAVAILABLE;
  }
  // An entry of this very process leads to no remote object, so the lookup ends here and does not
  // connect to its own socket.
  if (entry->pid == ::getpid()) return MK_E_UNAVAILABLE;
  ConnectionPtr conn;
  const HRESULT hr = Connect(folder / entry->socket, &conn);
  if (hr == E_ACCESSDENIED) return hr;
  if (Failed(hr)) {
    RemoveEntryIf(folder, name, *entry);
    return MK_E_UNAVAILABLE;
  }
  Item reply;
  const HRESULT sent = SendAndWait(conn, kind, request.Data(), CurrentCausality(), &reply);
  if (Failed(sent)) return sent;
  return RemoteClassFactory::ReadObjectReply(conn, reply, IUnknown::iid, reinterpret_cast<void**>(out));
}

}  // namespace

// Yields a class object, starting the server only if needed: look, take the lock, look again,
// start, then poll. A null server means there is no program to start, so the result of the first
// look is final.
HRESULT LocalActivate(const CLSID& clsid, const LocalServerEntry* server, const IID& iid, void** out) {
  *out = nullptr;
  State& s = S();
  if (!s.active) return server ? CO_E_SERVER_EXEC_FAILURE : REGDB_E_CLASSNOTREG;
  if (!Apartment::IsApartmentThread()) return RPC_E_WRONG_THREAD;
  fs::path folder;
  if (Failed(PrepareRuntimeFolder(&folder))) return E_ACCESSDENIED;
  ConnectionPtr conn;
  HRESULT hr = ConnectToClass(folder, clsid, &conn);
  if (Succeeded(hr)) return ClassObjectOver(conn, clsid, iid, out);
  if (hr == E_ACCESSDENIED || !server) return hr;

  // Start the server under the start lock, so that two clients start one server.
  const fs::path lockPath = folder / ("start-" + clsid.ToString() + ".lock");
  // The name holds the class id, so starts of different classes do not wait for each other. The
  // file is left in place after use: deleting it would let one client lock the old file while
  // another locks a new one.
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return CO_E_SERVER_EXEC_FAILURE;
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  // Releases the lock on every return below, so it is held through the whole wait for
  // registration. The explicit unlock matters because forked children share the locked file
  // description, and closing this descriptor alone would not free it while a copy is open.
  struct Unlock {
    int fd;
    ~Unlock() {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
  } unlock{lockFd};
  // Another client may have started the server while this one waited for the lock; without this
  // second look both would start one.
  hr = ConnectToClass(folder, clsid, &conn);
  if (Succeeded(hr)) return ClassObjectOver(conn, clsid, iid, out);
  if (hr == E_ACCESSDENIED) return hr;
  const pid_t pid = StartServer(*server);
  if (pid <= 0) {
    Trace("could not start " + server->path.string());
    return CO_E_SERVER_EXEC_FAILURE;
  }
  // With the default of 60000 ms and pauses of 20 ms, this makes at most about 3000 looks.
  const auto deadline = Clock::now() + std::chrono::milliseconds(g_startTimeoutMs.load());
  for (;;) {
    // The look comes before the checks for an ended process and a passed deadline, so even a
    // timeout of 0 gives one look.
    hr = ConnectToClass(folder, clsid, &conn);
    if (Succeeded(hr)) return ClassObjectOver(conn, clsid, iid, out);
    if (hr == E_ACCESSDENIED) return hr;
    // An empty start time means that the process is gone, so the wait ends early without using up
    // the timeout.
    if (!ProcessStartTime(pid)) {
      Trace("the server " + server->path.string() + " (pid " + std::to_string(pid) + ") ended before it registered");
      return CO_E_SERVER_EXEC_FAILURE;
    }
    if (Clock::now() >= deadline) {
      Trace("the server " + server->path.string() + " (pid " + std::to_string(pid) +
            ") did not register its class in time");
      return CO_E_SERVER_EXEC_FAILURE;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// Only a live server in another process blocks the class. For an entry left by a dead process, the
// first attempt reports it as registered, the entry is removed, and the second attempt writes the
// new one.
HRESULT PublishClass(const CLSID& clsid) {
  State& s = S();
  if (!s.active || s.listenFd < 0) return S_OK;  // not serving: in-process only
  fs::path folder;
  if (Failed(PrepareRuntimeFolder(&folder))) return E_ACCESSDENIED;
  EntryFile entry;
  entry.socket = s.socketPath.filename().string();
  entry.pid = ::getpid();
  entry.startTime = s.startTime;
  const std::string name = ClassEntryName(clsid);
  for (int attempt = 0; attempt < 3; ++attempt) {
    const HRESULT hr = WriteEntryExclusive(folder, name, entry);
    // Success and failures other than a taken name are final; only a taken name is worth another
    // round.
    if (hr != CO_E_OBJISREG) {
      if (Succeeded(hr)) s.publishedClasses.insert(clsid);
      return hr;
    }
    const auto existing = ReadEntry(folder, name);
    // An entry with this process's own pid does not count as a rival and is replaced.
    if (existing && EntryOwnerAlive(*existing) && existing->pid != entry.pid) {
      Trace("class " + clsid.ToString() + " is already served by process " + std::to_string(existing->pid));
      return CO_E_OBJISREG;
    }
    if (existing) RemoveEntryIf(folder, name, *existing);
    else ::unlink((folder / name).c_str());
  }
  return CO_E_OBJISREG;
}

// Does nothing for a class this process did not publish. The pid in the file is checked again
// because another process may have taken the name since, and its entry must stay.
void RevokeClass(const CLSID& clsid) {
  State& s = S();
  if (!s.publishedClasses.erase(clsid)) return;
  const fs::path folder = s.folder;
  const std::string name = ClassEntryName(clsid);
  if (auto existing = ReadEntry(folder, name); existing && existing->pid == ::getpid()) RemoveEntryIf(folder, name, *existing);
}

// Follows the rules of RevokeClass, for the names recorded by PublishObject.
void RevokeObject(const std::string& name) {
  State& s = S();
  if (!s.publishedObjects.erase(name)) return;
  if (auto existing = ReadEntry(s.folder, name); existing && existing->pid == ::getpid())
    RemoveEntryIf(s.folder, name, *existing);
}

void PublishActive(const CLSID& clsid) { PublishObject(ActiveEntryName(clsid)); }
void RevokeActive(const CLSID& clsid) { RevokeObject(ActiveEntryName(clsid)); }
// The entry only locates the process; the class id travels in the request so that the process can
// find the object.
HRESULT GetRemoteActive(const CLSID& clsid, IUnknown** out) {
  wire::Writer w;
  w.Guid(clsid);
  return LookUpObject(ActiveEntryName(clsid), wire::Kind::GetActiveObject, w, out);
}
// A name that is empty or over 120 bytes is skipped without an error, and GetRemoteRunning answers
// MK_E_UNAVAILABLE for the same names.
void PublishRunning(const std::string& displayName) {
  if (auto name = RunningEntryName(displayName)) PublishObject(*name);
}
void RevokeRunning(const std::string& displayName) {
  if (auto name = RunningEntryName(displayName)) RevokeObject(*name);
}
HRESULT GetRemoteRunning(const std::string& displayName, IUnknown** out) {
  const auto name = RunningEntryName(displayName);
  if (!name) return MK_E_UNAVAILABLE;
  wire::Writer w;
  w.Text(displayName);
  return LookUpObject(*name, wire::Kind::GetRunningObject, w, out);
}

void OnModalScopeEnd() { WakeApartment(); }

}  // namespace kv::com::remote
