// The local server's runtime: connections, the transport thread, the apartment's inbox and
// dispatch, proxies and stubs, the export table, activation and server start.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/base/services/modal_scope.h"
#include "platform/base/services/prompt.h"
#include "platform/base/services/trace.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/core/module.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/proxy.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "platform/com/remote/wire.h"

namespace kv::com {
namespace remote {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kv::base::TraceLine;

void Trace(const std::string& text) { TraceLine("automation: " + text); }

// ---------------------------------------------------------------------------------------------
// Connections

struct Connection {
  std::uint64_t id = 0;
  int fd = -1;
  bool accepted = false;  // we accepted it (the peer is our client)
  pid_t peerPid = 0;
  std::string peerProduct;
  std::string socketPath;  // client side: where we connected

  std::atomic<bool> dead{false};
  std::atomic<bool> finished{false};
  std::mutex writeMutex;

  std::mutex releaseMutex;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> releases;
  Clock::time_point firstRelease;

  std::mutex proxyMutex;
  std::unordered_map<std::uint64_t, ProxyCore*> proxies;
  std::set<std::uint64_t> disconnectedIds;  // ids the peer disconnected

  // Transport thread only.
  std::vector<std::uint8_t> input;
  bool greeted = false;
  std::atomic<std::size_t> queuedRequests{0};
};
using ConnectionPtr = std::shared_ptr<Connection>;

struct Item {
  ConnectionPtr conn;
  wire::Header header;
  std::vector<std::uint8_t> body;
  bool closed = false;
};

bool IsRequest(wire::Kind k) {
  return k == wire::Kind::Call || k == wire::Kind::QueryInterface || k == wire::Kind::Activate ||
         k == wire::Kind::GetActiveObject || k == wire::Kind::GetRunningObject;
}

struct ExportEntry {
  ComPtr<IUnknown> identity;
  std::map<std::uint64_t, std::uint32_t> counts;  // connection id -> external references
};

struct State {
  std::mutex mutex;  // connections, clients, inbox
  bool active = false;
  RemoteOptions options;
  fs::path folder;
  bool folderSafe = false;
  std::uint64_t startTime = 0;
  Guid instance;
  std::uint64_t causalityBase = 0;

  int listenFd = -1;
  fs::path socketPath;
  int epollFd = -1;
  int transportWake = -1;
  int inboxFd = -1;
  std::thread transport;
  std::atomic<bool> stopping{false};

  std::map<std::uint64_t, ConnectionPtr> connections;
  std::map<std::string, ConnectionPtr> clients;  // by socket path
  std::atomic<std::uint64_t> nextConnectionId{1};

  std::deque<Item> inbox;
  std::atomic<std::size_t> queuedRequests{0};
  std::atomic<bool> releasesPending{false};

  // Apartment thread only.
  std::list<Item> pending;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Item> replies;
  std::set<std::pair<std::uint64_t, std::uint64_t>> awaited;
  std::vector<std::uint64_t> causalities;
  int dispatchDepth = 0;
  std::vector<ComPtr<IUnknown>> pendingDisconnects;
  bool pendingDisconnectAll = false;

  std::mutex exportMutex;
  std::map<std::uint64_t, ExportEntry> exports;
  std::map<IUnknown*, std::uint64_t> exportIds;
  std::set<std::uint64_t> disconnectedExports;
  std::uint64_t nextExportId = 1;

  std::set<CLSID> publishedClasses;
  std::set<std::string> publishedObjects;  // active- and rot- entries
  std::atomic<std::uint64_t> nextCallId{1};
  std::atomic<std::uint64_t> nextCausality{1};
};

State& S() {
  static State* state = new State;  // lives to the end of the process
  return *state;
}

std::atomic<std::int64_t> g_startTimeoutMs{60000};
std::atomic<std::int64_t> g_callTimeoutMs{0};
std::atomic<std::int64_t> g_pendingDelayMs{5000};

// Made on first use: proxies of other sources register during static initialisation.
struct FactoryTable {
  std::mutex mutex;
  std::map<IID, ProxyFactory> byIid;
};
FactoryTable& Factories() {
  static FactoryTable* table = new FactoryTable;  // lives to the end of the process
  return *table;
}

HRESULT Unavailable() {
  ErrorInfo info;
  info.description = SystemMessage(RPC_S_SERVER_UNAVAILABLE);
  SetErrorInfo(info);
  return RPC_S_SERVER_UNAVAILABLE;
}

void WakeTransport() {
  const std::uint64_t one = 1;
  if (S().transportWake >= 0) [[maybe_unused]] auto n = ::write(S().transportWake, &one, sizeof one);
}

// Marks a connection dead; the transport thread closes the socket and posts its end.
void CloseConnection(const ConnectionPtr& conn, const std::string& why) {
  if (conn->dead.exchange(true)) return;
  if (!why.empty())
    Trace("connection " + std::to_string(conn->id) + " (" + (conn->peerProduct.empty() ? "?" : conn->peerProduct) +
          ", pid " + std::to_string(conn->peerPid) + ") closed: " + why);
  std::lock_guard lock(conn->writeMutex);
  if (conn->fd >= 0) ::shutdown(conn->fd, SHUT_RDWR);
}

void PushItem(Item item) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    s.inbox.push_back(std::move(item));
  }
  WakeApartment();
}

// Transport thread (or shutdown): the socket is gone for good.
void FinishClose(const ConnectionPtr& conn) {
  if (conn->finished.exchange(true)) return;
  conn->dead = true;
  State& s = S();
  {
    std::lock_guard lock(conn->writeMutex);
    if (conn->fd >= 0) {
      if (s.epollFd >= 0) ::epoll_ctl(s.epollFd, EPOLL_CTL_DEL, conn->fd, nullptr);
      ::close(conn->fd);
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
    if (done < headerSize) {
      parts[count++] = {const_cast<std::uint8_t*>(header + done), headerSize - done};
      if (bodySize) parts[count++] = {const_cast<std::uint8_t*>(body), bodySize};
    } else {
      parts[count++] = {const_cast<std::uint8_t*>(body + (done - headerSize)), total - done};
    }
    msghdr msg{};
    msg.msg_iov = parts;
    msg.msg_iovlen = static_cast<std::size_t>(count);
    const ssize_t n = ::sendmsg(fd, &msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      const int r = ::poll(&p, 1, timeoutMs);
      if (r > 0 || (r < 0 && errno == EINTR)) continue;
      return false;
    }
    return false;
  }
  return true;
}

bool SendLocked(const ConnectionPtr& conn, wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body,
                int timeoutMs);

void FlushReleasesLocked(const ConnectionPtr& conn, int timeoutMs) {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> batch;
  {
    std::lock_guard lock(conn->releaseMutex);
    batch.swap(conn->releases);
  }
  std::size_t at = 0;
  while (at < batch.size()) {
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
    conn->dead = true;
    ::shutdown(conn->fd, SHUT_RDWR);
    return false;
  }
  return true;
}

// Sends one message, after the releases waiting for this connection.
bool Send(const ConnectionPtr& conn, wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body,
          int timeoutMs = 60000) {
  std::lock_guard lock(conn->writeMutex);
  FlushReleasesLocked(conn, timeoutMs);
  return SendLocked(conn, kind, callId, body, timeoutMs);
}

void QueueRelease(const ConnectionPtr& conn, std::uint64_t id, std::uint32_t count) {
  if (conn->dead) return;
  {
    std::lock_guard lock(conn->releaseMutex);
    if (conn->releases.empty()) conn->firstRelease = Clock::now();
    conn->releases.emplace_back(id, count);
  }
  if (!S().releasesPending.exchange(true)) WakeTransport();
}

void SendReplyCode(const ConnectionPtr& conn, std::uint64_t callId, HRESULT hr, int timeoutMs = 60000) {
  wire::Writer w;
  w.I32(hr);
  w.U8(0);
  Send(conn, wire::Kind::Reply, callId, w.Data(), timeoutMs);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Proxies

class ProxyCore final : public IUnknown {
public:
  ProxyCore(ConnectionPtr conn, std::uint64_t id) : conn_(std::move(conn)), id_(id) {}

  HRESULT QueryInterface(const IID& iid, void** out) override;
  std::uint32_t AddRef() override { return refs_.fetch_add(1) + 1; }
  std::uint32_t Release() override;

  const ConnectionPtr& Conn() const { return conn_; }
  std::uint64_t Id() const { return id_; }
  bool Disconnected() const { return disconnected_.load(); }
  void MarkDisconnected() { disconnected_ = true; }
  // Under the connection's proxy mutex.
  std::uint32_t held = 0;
  std::atomic<std::uint32_t>& Refs() { return refs_; }

  /// The facet of iid, made on first use; null without a proxy factory.
  ProxyFacet* Facet(const IID& iid);
  ProxyFacet* AnyDualFacet();

private:
  ~ProxyCore() = default;

  ConnectionPtr conn_;
  std::uint64_t id_;
  std::atomic<std::uint32_t> refs_{0};
  std::atomic<bool> disconnected_{false};
  std::mutex facetMutex_;
  std::map<IID, std::unique_ptr<ProxyFacet>> facets_;
  std::set<IID> refused_;
  friend class ProxyFacet;
  friend HRESULT RemoteQueryInterface(ProxyCore* core, const IID& iid, void** out);
};

namespace {

HRESULT SendAndWait(const ConnectionPtr& conn, wire::Kind kind, std::span<const std::uint8_t> body,
                    std::uint64_t causality, Item* reply);
std::uint64_t CurrentCausality();

}  // namespace

ProxyFacet* ProxyCore::Facet(const IID& iid) {
  std::lock_guard lock(facetMutex_);
  auto it = facets_.find(iid);
  if (it != facets_.end()) return it->second.get();
  const ProxyFactory factory = FindProxyFactory(iid);
  if (!factory) return nullptr;
  ProxyFacet* facet = factory(this);
  facets_.emplace(iid, std::unique_ptr<ProxyFacet>(facet));
  return facet;
}

ProxyFacet* ProxyCore::AnyDualFacet() {
  std::lock_guard lock(facetMutex_);
  for (auto& [iid, facet] : facets_)
    if (facet->AsDispatch()) return facet.get();
  return nullptr;
}

HRESULT RemoteQueryInterface(ProxyCore* core, const IID& iid, void** out) {
  if (!Apartment::IsApartmentThread()) return RPC_E_WRONG_THREAD;
  if (core->Disconnected()) return RPC_E_DISCONNECTED;
  const ConnectionPtr& conn = core->Conn();
  if (conn->dead) return Unavailable();
  wire::Writer w;
  w.U64(core->Id());
  w.Guid(iid);
  Item reply;
  HRESULT hr = SendAndWait(conn, wire::Kind::QueryInterface, w.Data(), CurrentCausality(), &reply);
  if (Failed(hr)) return hr;
  wire::Reader r(reply.body);
  std::int32_t answer;
  std::uint8_t hasError;
  if (!r.I32(&answer) || !r.U8(&hasError) || hasError != 0 || !r.AtEnd()) {
    CloseConnection(conn, "malformed reply to QueryInterface");
    return Unavailable();
  }
  if (Failed(answer)) {
    if (answer == E_NOINTERFACE) {
      std::lock_guard lock(core->facetMutex_);
      core->refused_.insert(iid);
    }
    return answer;
  }
  ProxyFacet* facet = iid == IDispatch::iid ? core->AnyDualFacet() : core->Facet(iid);
  if (!facet || (iid == IDispatch::iid && !facet->AsDispatch())) {
    Trace("no proxy for interface " + iid.ToString() + " in this process");
    return E_NOINTERFACE;
  }
  void* p = iid == IDispatch::iid ? static_cast<void*>(facet->AsDispatch()) : static_cast<void*>(facet->AsUnknown());
  core->AddRef();
  *out = p;
  return S_OK;
}

HRESULT ProxyCore::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IUnknown::iid) {
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  {
    std::lock_guard lock(facetMutex_);
    if (refused_.count(iid)) return E_NOINTERFACE;
    for (auto& [known, facet] : facets_) {
      if (known == iid || (iid == IDispatch::iid && facet->AsDispatch())) {
        AddRef();
        *out = iid == IDispatch::iid ? static_cast<void*>(facet->AsDispatch()) : static_cast<void*>(facet->AsUnknown());
        return S_OK;
      }
    }
  }
  return RemoteQueryInterface(this, iid, out);
}

std::uint32_t ProxyCore::Release() {
  const std::uint32_t left = refs_.fetch_sub(1) - 1;
  if (left != 0) return left;
  std::uint32_t held = 0;
  {
    std::lock_guard lock(conn_->proxyMutex);
    if (refs_.load() != 0) return 0;  // an import took it up again meanwhile
    auto it = conn_->proxies.find(id_);
    if (it != conn_->proxies.end() && it->second == this) conn_->proxies.erase(it);
    held = this->held;
  }
  if (held && !disconnected_) QueueRelease(conn_, id_, held);
  delete this;
  return 0;
}

HRESULT ProxyFacet::FacetQueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == info_.iid) {
    core_->AddRef();
    *out = AsUnknown();
    return S_OK;
  }
  return core_->QueryInterface(iid, out);
}

std::uint32_t ProxyFacet::FacetAddRef() { return core_->AddRef(); }
std::uint32_t ProxyFacet::FacetRelease() { return core_->Release(); }

void RegisterProxyFactory(const IID& iid, ProxyFactory factory) {
  FactoryTable& table = Factories();
  std::lock_guard lock(table.mutex);
  table.byIid.emplace(iid, factory);
}

ProxyFactory FindProxyFactory(const IID& iid) {
  FactoryTable& table = Factories();
  std::lock_guard lock(table.mutex);
  auto it = table.byIid.find(iid);
  return it == table.byIid.end() ? nullptr : it->second;
}

ProxyCore* ProxyOf(IUnknown* p) {
  if (!p) return nullptr;
  if (auto* core = dynamic_cast<ProxyCore*>(p)) return core;
  if (auto* facet = dynamic_cast<ProxyFacet*>(p)) return facet->Core();
  return nullptr;
}

namespace {

// ---------------------------------------------------------------------------------------------
// Export table and marshaling

class ConnMarshaler final : public wire::Marshaler {
public:
  explicit ConnMarshaler(ConnectionPtr conn) : conn_(std::move(conn)) {}

  HRESULT Export(IUnknown* object, const IID& asIid, wire::ObjectRef* ref) override {
    if (ProxyCore* core = ProxyOf(object)) {
      if (core->Conn() != conn_) {
        Trace("an object of another process cannot be passed on to a third one");
        return E_INVALIDARG;
      }
      ref->origin = wire::kOriginReceiver;
      ref->id = core->Id();
      ref->iid = asIid;
      return S_OK;
    }
    ComPtr<IUnknown> identity;
    HRESULT hr = object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(identity.Put()));
    if (Failed(hr) || !identity) return Failed(hr) ? hr : E_NOINTERFACE;
    IID presented = asIid;
    if (asIid == IDispatch::iid) {
      // A dispatch reference travels as the object's first dual interface, so the receiver can
      // present a typed proxy.
      ITypeInfo* type = nullptr;
      if (Succeeded(static_cast<IDispatch*>(object)->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type)) && type) {
        IID dual;
        if (Succeeded(type->GetGuid(&dual))) presented = dual;
        type->Release();
      }
    }
    State& s = S();
    std::lock_guard lock(s.exportMutex);
    std::uint64_t id;
    auto it = s.exportIds.find(identity.Get());
    if (it == s.exportIds.end()) {
      id = s.nextExportId++;
      s.exportIds.emplace(identity.Get(), id);
      s.exports[id].identity = identity;
    } else {
      id = it->second;
    }
    ++s.exports[id].counts[conn_->id];
    exported_.push_back(id);
    ref->origin = wire::kOriginSender;
    ref->id = id;
    ref->iid = presented;
    return S_OK;
  }

  HRESULT Import(const wire::ObjectRef& ref, const IID& asIid, void** out) override {
    *out = nullptr;
    if (ref.origin == wire::kOriginReceiver) {
      ComPtr<IUnknown> object;
      {
        State& s = S();
        std::lock_guard lock(s.exportMutex);
        auto it = s.exports.find(ref.id);
        if (it == s.exports.end() || it->second.counts.count(conn_->id) == 0) return E_INVALIDARG;
        object = it->second.identity;
      }
      return object->QueryInterface(asIid, out);
    }
    // A reference the sender owns: one proxy per (connection, id).
    ComPtr<IUnknown> core;
    ProxyCore* raw = nullptr;
    {
      std::lock_guard lock(conn_->proxyMutex);
      auto it = conn_->proxies.find(ref.id);
      if (it != conn_->proxies.end()) {
        raw = it->second;
      } else {
        raw = new ProxyCore(conn_, ref.id);
        conn_->proxies.emplace(ref.id, raw);
        if (conn_->disconnectedIds.count(ref.id)) raw->MarkDisconnected();
      }
      raw->AddRef();
      ++raw->held;
    }
    core.Attach(raw);
    if (asIid == IUnknown::iid) {
      *out = core.Detach();
      return S_OK;
    }
    if (asIid != IDispatch::iid && ref.iid != asIid) return E_INVALIDARG;
    ProxyFacet* facet = raw->Facet(ref.iid);
    if (!facet) {
      Trace("no proxy for interface " + ref.iid.ToString() + " in this process");
      return E_NOINTERFACE;
    }
    if (asIid == IDispatch::iid) {
      if (!facet->AsDispatch()) return E_NOINTERFACE;
      *out = facet->AsDispatch();
    } else {
      *out = facet->AsUnknown();
    }
    core.Detach();  // the reference passes to the caller
    return S_OK;
  }

  /// Undoes the references added for a message that is not sent after all.
  void Rollback() {
    State& s = S();
    std::vector<ComPtr<IUnknown>> released;
    std::lock_guard lock(s.exportMutex);
    for (std::uint64_t id : exported_) {
      auto it = s.exports.find(id);
      if (it == s.exports.end()) continue;
      auto c = it->second.counts.find(conn_->id);
      if (c != it->second.counts.end() && --c->second == 0) it->second.counts.erase(c);
      if (it->second.counts.empty()) {
        s.exportIds.erase(it->second.identity.Get());
        released.push_back(std::move(it->second.identity));
        s.exports.erase(it);
      }
    }
    exported_.clear();
  }

private:
  ConnectionPtr conn_;
  std::vector<std::uint64_t> exported_;
};

// Drops count external references of a connection; objects whose last external reference goes
// are released (outside the lock, since that may run object code).
bool ReleaseExternal(std::uint64_t connId, std::uint64_t id, std::uint32_t count) {
  State& s = S();
  ComPtr<IUnknown> released;
  {
    std::lock_guard lock(s.exportMutex);
    auto it = s.exports.find(id);
    if (it == s.exports.end()) return s.disconnectedExports.count(id) > 0;
    auto c = it->second.counts.find(connId);
    if (c == it->second.counts.end() || c->second < count || count == 0) return false;
    c->second -= count;
    if (c->second == 0) it->second.counts.erase(c);
    if (it->second.counts.empty()) {
      s.exportIds.erase(it->second.identity.Get());
      released = std::move(it->second.identity);
      s.exports.erase(it);
    }
  }
  return true;
}

void ReleaseConnectionExports(std::uint64_t connId) {
  State& s = S();
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(s.exportMutex);
    for (auto it = s.exports.begin(); it != s.exports.end();) {
      it->second.counts.erase(connId);
      if (it->second.counts.empty()) {
        s.exportIds.erase(it->second.identity.Get());
        released.push_back(std::move(it->second.identity));
        it = s.exports.erase(it);
      } else {
        ++it;
      }
    }
  }
  released.clear();  // objects die here, at top level
}

// Cuts the external connections of one exported object (or of all).
void DoDisconnect(IUnknown* identity, bool all) {
  State& s = S();
  std::map<std::uint64_t, std::vector<std::uint64_t>> notices;  // connection -> ids
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(s.exportMutex);
    for (auto it = s.exports.begin(); it != s.exports.end();) {
      if (!all && it->second.identity.Get() != identity) {
        ++it;
        continue;
      }
      for (const auto& [connId, count] : it->second.counts) notices[connId].push_back(it->first);
      s.disconnectedExports.insert(it->first);
      s.exportIds.erase(it->second.identity.Get());
      released.push_back(std::move(it->second.identity));
      it = s.exports.erase(it);
    }
  }
  for (auto& [connId, ids] : notices) {
    ConnectionPtr conn;
    {
      std::lock_guard lock(s.mutex);
      auto c = s.connections.find(connId);
      if (c != s.connections.end()) conn = c->second;
    }
    if (!conn || conn->dead) continue;
    wire::Writer w;
    w.U32(static_cast<std::uint32_t>(ids.size()));
    for (std::uint64_t id : ids) w.U64(id);
    Send(conn, wire::Kind::Disconnected, 0, w.Data());
  }
}

void FlushPendingDisconnects() {
  State& s = S();
  if (s.pendingDisconnectAll) {
    s.pendingDisconnectAll = false;
    s.pendingDisconnects.clear();
    DoDisconnect(nullptr, true);
    return;
  }
  std::vector<ComPtr<IUnknown>> pending;
  pending.swap(s.pendingDisconnects);
  for (auto& p : pending) DoDisconnect(p.Get(), false);
}

HRESULT DisconnectHandler(IUnknown* object) {
  State& s = S();
  if (!s.active) return S_OK;
  ComPtr<IUnknown> identity;
  const HRESULT hr = object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(identity.Put()));
  if (Failed(hr)) return hr;
  if (ProxyOf(identity.Get())) return S_OK;  // a proxy has no external connections here
  if (s.dispatchDepth > 0) {
    s.pendingDisconnects.push_back(std::move(identity));
    return S_OK;
  }
  DoDisconnect(identity.Get(), false);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Transport thread

void SendRefuse(int fd, HRESULT hr, const std::string& reason) {
  wire::Writer w;
  w.I32(hr);
  w.Text(reason);
  const auto frame = wire::Frame(wire::Kind::Refuse, 0, w.Data());
  WriteAll(fd, frame.data(), frame.size(), nullptr, 0, 1000);
}

bool PeerIsUs(int fd, pid_t* pid) {
  ucred cred{};
  socklen_t size = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return false;
  if (pid) *pid = cred.pid;
  return cred.uid == ::geteuid();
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

void AddToEpoll(const ConnectionPtr& conn) {
  epoll_event ev{};
  ev.events = EPOLLIN | EPOLLRDHUP;
  ev.data.u64 = conn->id;
  ::epoll_ctl(S().epollFd, EPOLL_CTL_ADD, conn->fd, &ev);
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

void TransportLoop() {
  State& s = S();
  epoll_event events[64];
  while (!s.stopping) {
    const int timeout = s.releasesPending ? 10 : -1;
    const int n = ::epoll_wait(s.epollFd, events, 64, timeout);
    for (int i = 0; i < n; ++i) {
      const std::uint64_t key = events[i].data.u64;
      if (key == 0) {
        std::uint64_t v;
        [[maybe_unused]] auto r = ::read(s.transportWake, &v, sizeof v);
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
    FlushDueReleases(false);
  }
}

// ---------------------------------------------------------------------------------------------
// The apartment: inbox, dispatch and waits

struct Wait {
  std::uint64_t causality = 0;
};

std::uint64_t FreshCausality() { return S().causalityBase ^ S().nextCausality++; }

std::uint64_t CurrentCausality() {
  State& s = S();
  return s.causalities.empty() ? FreshCausality() : s.causalities.back();
}

void DrainInbox() {
  State& s = S();
  std::uint64_t v;
  [[maybe_unused]] auto r = ::read(s.inboxFd, &v, sizeof v);
  std::lock_guard lock(s.mutex);
  while (!s.inbox.empty()) {
    s.pending.push_back(std::move(s.inbox.front()));
    s.inbox.pop_front();
  }
}

std::uint64_t CallCausality(const Item& item) {
  if (item.header.kind != wire::Kind::Call || item.body.size() < 8) return 0;
  std::uint64_t c = 0;
  for (int i = 0; i < 8; ++i) c |= std::uint64_t{item.body[i]} << (8 * i);
  return c;
}

bool Processable(const Item& item, const Wait* wait) {
  State& s = S();
  if (item.closed) return !wait && !kv::base::ModalScope::Raised() && s.dispatchDepth == 0;
  switch (item.header.kind) {
    case wire::Kind::Reply:
    case wire::Kind::Disconnected:
    case wire::Kind::Goodbye:
    case wire::Kind::Pong:
    case wire::Kind::QueryInterface:
      return true;
    case wire::Kind::Release:
      return !wait && !kv::base::ModalScope::Raised() && s.dispatchDepth == 0;
    default:
      break;
  }
  if (item.conn->dead) return true;  // dropped
  if (wait) return item.header.kind == wire::Kind::Call && CallCausality(item) == wait->causality;
  return !kv::base::ModalScope::Raised();
}

void Process(Item item);

void Pump(const Wait* wait) {
  State& s = S();
  DrainInbox();
  for (;;) {
    auto it = std::find_if(s.pending.begin(), s.pending.end(), [&](const Item& i) { return Processable(i, wait); });
    if (it == s.pending.end()) return;
    Item item = std::move(*it);
    s.pending.erase(it);
    Process(std::move(item));
    DrainInbox();
  }
}

HRESULT WaitForReply(const ConnectionPtr& conn, std::uint64_t callId, std::uint64_t causality, Item* reply) {
  State& s = S();
  const auto key = std::make_pair(conn->id, callId);
  const Wait wait{causality};
  const auto start = Clock::now();
  const std::int64_t timeoutMs = g_callTimeoutMs.load();
  const std::int64_t busyMs = g_pendingDelayMs.load();
  bool busyTraced = false;
  struct Unawait {
    State& s;
    std::pair<std::uint64_t, std::uint64_t> key;
    ~Unawait() { s.awaited.erase(key); }
  } unawait{s, key};
  for (;;) {
    Pump(&wait);
    if (auto it = s.replies.find(key); it != s.replies.end()) {
      *reply = std::move(it->second);
      s.replies.erase(it);
      return S_OK;
    }
    if (conn->dead || !s.active) {
      Pump(&wait);  // a reply that came just before the end still counts
      if (auto it = s.replies.find(key); it != s.replies.end()) {
        *reply = std::move(it->second);
        s.replies.erase(it);
        return S_OK;
      }
      return Unavailable();
    }
    const std::int64_t elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    int waitMs = -1;
    if (timeoutMs > 0) {
      if (elapsed >= timeoutMs) {
        Trace("call timed out after " + std::to_string(timeoutMs) + " ms");
        return RPC_E_TIMEOUT;
      }
      waitMs = static_cast<int>(timeoutMs - elapsed);
    }
    if (!busyTraced) {
      if (elapsed >= busyMs) {
        Trace("server busy");
        busyTraced = true;
      } else {
        const int untilBusy = static_cast<int>(busyMs - elapsed);
        waitMs = waitMs < 0 ? untilBusy : std::min(waitMs, untilBusy);
      }
    }
    pollfd p{s.inboxFd, POLLIN, 0};
    ::poll(&p, 1, waitMs);
  }
}

HRESULT SendAndWait(const ConnectionPtr& conn, wire::Kind kind, std::span<const std::uint8_t> body,
                    std::uint64_t causality, Item* reply) {
  State& s = S();
  if (!s.active || conn->dead) return Unavailable();
  const std::uint64_t callId = s.nextCallId++;
  s.awaited.emplace(conn->id, callId);
  if (!Send(conn, kind, callId, body)) {
    s.awaited.erase({conn->id, callId});
    return Unavailable();
  }
  return WaitForReply(conn, callId, causality, reply);
}

// Reads the fixed part of a reply; false when malformed.
bool ReadReplyHead(wire::Reader& r, HRESULT* hr, std::optional<ErrorInfo>* error) {
  std::int32_t code;
  std::uint8_t has;
  if (!r.I32(&code) || !r.U8(&has) || has > 1) return false;
  *hr = code;
  if (has) {
    ErrorInfo info;
    if (!r.Error(&info)) return false;
    *error = info;
  }
  return true;
}

void WriteReplyHead(wire::Writer& w, HRESULT hr, const std::optional<ErrorInfo>& error) {
  w.I32(hr);
  w.U8(error ? 1 : 0);
  if (error) w.Error(*error);
}

// Looks up an object this process exported to conn.
HRESULT ExportedObject(const ConnectionPtr& conn, std::uint64_t id, ComPtr<IUnknown>* out) {
  State& s = S();
  std::lock_guard lock(s.exportMutex);
  auto it = s.exports.find(id);
  if (it == s.exports.end() || it->second.counts.count(conn->id) == 0)
    return s.disconnectedExports.count(id) ? RPC_E_DISCONNECTED : E_INVALIDARG;
  *out = it->second.identity;
  return S_OK;
}

bool SupportsErrorInfo(IUnknown* object, const IID& a, const IID& b) {
  ComPtr<ISupportErrorInfo> support;
  if (Failed(object->QueryInterface(ISupportErrorInfo::iid, reinterpret_cast<void**>(support.Put()))) || !support)
    return false;
  return support->InterfaceSupportsErrorInfo(a) == S_OK || support->InterfaceSupportsErrorInfo(b) == S_OK;
}

struct DispatchGuard {
  explicit DispatchGuard(std::uint64_t causality) {
    ++S().dispatchDepth;
    S().causalities.push_back(causality);
  }
  ~DispatchGuard() {
    S().causalities.pop_back();
    --S().dispatchDepth;
  }
  kv::base::AutomationCallScope scope;
};

void DispatchCall(const Item& item) {
  const ConnectionPtr& conn = item.conn;
  wire::Reader r(item.body);
  wire::CallPrefix c;
  if (!wire::DecodeCallPrefix(r, &c)) {
    CloseConnection(conn, "malformed Call");
    return;
  }
  const InterfaceInfo* info = FindInterface(c.iid);
  if (!info) {
    SendReplyCode(conn, item.header.callId, E_NOINTERFACE);
    return;
  }
  const wire::MemberLookup found = wire::LookupMember(*info, c.slot);
  if (!found.member) {
    SendReplyCode(conn, item.header.callId, found.reserved ? E_NOTIMPL : E_INVALIDARG);
    return;
  }
  const MemberInfo& m = *found.member;
  ConnMarshaler marshaler(conn);
  std::vector<Variant> args(m.params.size());
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    if (!wire::SentWithCall(m.params[i])) continue;
    if (!wire::DecodeParam(r, m.params[i], &args[i], &marshaler)) {
      CloseConnection(conn, "malformed arguments of " + info->name + "." + m.name);
      return;
    }
  }
  if (!r.AtEnd()) {
    CloseConnection(conn, "a Call longer than its arguments");
    return;
  }
  if (Failed(r.Semantic())) {
    SendReplyCode(conn, item.header.callId, r.Semantic());
    return;
  }
  ComPtr<IUnknown> target;
  HRESULT hr = ExportedObject(conn, c.objectId, &target);
  if (Failed(hr)) {
    SendReplyCode(conn, item.header.callId, hr);
    return;
  }
  void* itf = nullptr;
  if (Failed(target->QueryInterface(found.level->iid, &itf)) || !itf) {
    SendReplyCode(conn, item.header.callId, E_NOINTERFACE);
    return;
  }
  Variant result;
  bool hasRetval = false;
  for (const ParamInfo& p : m.params) hasRetval = hasRetval || p.direction == ParamDirection::Retval;
  std::optional<ErrorInfo> error;
  {
    DispatchGuard guard(c.causality);
    SetErrorInfo(std::nullopt);  // a stale error must not travel with this reply
    try {
      hr = m.invoke(itf, args.data(), hasRetval ? &result : nullptr);
      if (Failed(hr)) error = GetErrorInfo();
    } catch (const ComError& e) {
      Trace(info->name + "." + m.name + " threw: " + e.what());
      hr = e.Error();
      error = e.Info();
    } catch (const std::exception& e) {
      Trace(info->name + "." + m.name + " threw: " + e.what());
      hr = RPC_E_SERVERFAULT;
    } catch (...) {
      Trace(info->name + "." + m.name + " threw an unknown exception");
      hr = RPC_E_SERVERFAULT;
    }
    SetErrorInfo(std::nullopt);
  }
  static_cast<IUnknown*>(itf)->Release();
  if (error && !SupportsErrorInfo(target.Get(), c.iid, found.level->iid)) error.reset();
  wire::Writer w;
  if (Failed(hr)) {
    WriteReplyHead(w, hr, error);
  } else {
    WriteReplyHead(w, hr, std::nullopt);
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const ParamInfo& p = m.params[i];
      if (!wire::SentWithReply(p)) continue;
      const HRESULT encoded =
          wire::EncodeParam(w, p, p.direction == ParamDirection::Retval ? result : args[i], &marshaler);
      if (Failed(encoded)) {
        marshaler.Rollback();
        Trace("results of " + info->name + "." + m.name + " cannot be sent");
        w = wire::Writer();
        WriteReplyHead(w, encoded, std::nullopt);
        break;
      }
    }
  }
  if (!Send(conn, wire::Kind::Reply, item.header.callId, w.Data())) marshaler.Rollback();
}

void DispatchQueryInterface(const Item& item) {
  wire::Reader r(item.body);
  std::uint64_t id;
  IID iid;
  if (!r.U64(&id) || !r.Guid(&iid) || !r.AtEnd()) {
    CloseConnection(item.conn, "malformed QueryInterface");
    return;
  }
  ComPtr<IUnknown> target;
  HRESULT hr = ExportedObject(item.conn, id, &target);
  if (Succeeded(hr)) {
    void* p = nullptr;
    hr = target->QueryInterface(iid, &p);
    if (p) static_cast<IUnknown*>(p)->Release();
  }
  SendReplyCode(item.conn, item.header.callId, hr);
}

// Sends a reply carrying one object reference (activation, active and running objects).
void ReplyWithObject(const ConnectionPtr& conn, std::uint64_t callId, HRESULT hr, IUnknown* object, const IID& iid) {
  wire::Writer w;
  ConnMarshaler marshaler(conn);
  if (Succeeded(hr) && object) {
    WriteReplyHead(w, hr, std::nullopt);
    wire::ObjectRef ref;
    const HRESULT exported = marshaler.Export(object, iid, &ref);
    if (Failed(exported)) {
      w = wire::Writer();
      WriteReplyHead(w, exported, std::nullopt);
    } else {
      w.Ref(ref);
    }
  } else {
    WriteReplyHead(w, Failed(hr) ? hr : E_UNEXPECTED, std::nullopt);
  }
  if (!Send(conn, wire::Kind::Reply, callId, w.Data())) marshaler.Rollback();
}

void DispatchActivate(const Item& item) {
  wire::Reader r(item.body);
  CLSID clsid;
  IID iid;
  if (!r.Guid(&clsid) || !r.Guid(&iid) || !r.AtEnd()) {
    CloseConnection(item.conn, "malformed Activate");
    return;
  }
  ComPtr<IClassFactory> factory;
  HRESULT hr = GetRegisteredClassObject(clsid, IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
  void* object = nullptr;
  if (Succeeded(hr)) {
    DispatchGuard guard(FreshCausality());
    try {
      hr = factory->CreateInstance(nullptr, iid, &object);
    } catch (const std::exception& e) {
      Trace(std::string("a class factory threw: ") + e.what());
      hr = RPC_E_SERVERFAULT;
    }
    SetErrorInfo(std::nullopt);
  } else {
    hr = REGDB_E_CLASSNOTREG;
  }
  ReplyWithObject(item.conn, item.header.callId, hr, static_cast<IUnknown*>(object), iid);
  if (object) static_cast<IUnknown*>(object)->Release();
}

void DispatchGetActiveObject(const Item& item) {
  wire::Reader r(item.body);
  CLSID clsid;
  if (!r.Guid(&clsid) || !r.AtEnd()) {
    CloseConnection(item.conn, "malformed GetActiveObject");
    return;
  }
  ComPtr<IUnknown> object;
  const HRESULT hr = GetActiveObjectInProcess(clsid, object.Put());
  ReplyWithObject(item.conn, item.header.callId, hr, object.Get(), IUnknown::iid);
}

void DispatchGetRunningObject(const Item& item) {
  wire::Reader r(item.body);
  std::string name;
  if (!r.Text(&name) || !r.AtEnd() || name.empty()) {
    CloseConnection(item.conn, "malformed GetRunningObject");
    return;
  }
  ItemName item_name;
  item_name.delimiter = name.front();
  item_name.item = name.substr(1);
  ComPtr<IUnknown> object;
  const HRESULT hr = GetRunningObjectTable()->GetObjectInProcess(item_name, object.Put());
  ReplyWithObject(item.conn, item.header.callId, hr, object.Get(), IUnknown::iid);
}

void ProcessRelease(const Item& item) {
  wire::Reader r(item.body);
  std::uint32_t n;
  if (!r.U32(&n) || n > wire::kMaxListEntries || n > r.Remaining() / 12) {
    CloseConnection(item.conn, "malformed Release");
    return;
  }
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint64_t id;
    std::uint32_t count;
    if (!r.U64(&id) || !r.U32(&count)) break;
    if (!ReleaseExternal(item.conn->id, id, count)) {
      CloseConnection(item.conn, "release of object " + std::to_string(id) + " that the peer does not hold");
      return;
    }
  }
  if (!r.AtEnd()) CloseConnection(item.conn, "malformed Release");
}

void ProcessDisconnected(const Item& item) {
  wire::Reader r(item.body);
  std::uint32_t n;
  if (!r.U32(&n) || n > wire::kMaxListEntries || n > r.Remaining() / 8) {
    CloseConnection(item.conn, "malformed Disconnected");
    return;
  }
  {
    std::lock_guard lock(item.conn->proxyMutex);
    for (std::uint32_t i = 0; i < n; ++i) {
      std::uint64_t id;
      if (!r.U64(&id)) break;
      item.conn->disconnectedIds.insert(id);
      if (auto it = item.conn->proxies.find(id); it != item.conn->proxies.end()) it->second->MarkDisconnected();
    }
  }
  if (!r.AtEnd()) CloseConnection(item.conn, "malformed Disconnected");
}

void ProcessClosed(const Item& item) {
  State& s = S();
  ReleaseConnectionExports(item.conn->id);
  std::lock_guard lock(s.mutex);
  s.connections.erase(item.conn->id);
  auto it = s.clients.find(item.conn->socketPath);
  if (it != s.clients.end() && it->second == item.conn) s.clients.erase(it);
}

void Process(Item item) {
  State& s = S();
  if (item.closed) {
    ProcessClosed(item);
    return;
  }
  const wire::Kind kind = item.header.kind;
  if (IsRequest(kind)) {
    --item.conn->queuedRequests;
    --s.queuedRequests;
    if (item.conn->dead) return;  // its client has gone
  }
  switch (kind) {
    case wire::Kind::Reply: {
      const auto key = std::make_pair(item.conn->id, item.header.callId);
      if (s.awaited.count(key)) s.replies[key] = std::move(item);
      return;
    }
    case wire::Kind::Call: DispatchCall(item); break;
    case wire::Kind::QueryInterface: DispatchQueryInterface(item); break;
    case wire::Kind::Activate: DispatchActivate(item); break;
    case wire::Kind::GetActiveObject: DispatchGetActiveObject(item); break;
    case wire::Kind::GetRunningObject: DispatchGetRunningObject(item); break;
    case wire::Kind::Release: ProcessRelease(item); return;
    case wire::Kind::Disconnected: ProcessDisconnected(item); return;
    case wire::Kind::Goodbye: {
      wire::Reader r(item.body);
      std::int32_t reason;
      if (!r.I32(&reason) || !r.AtEnd()) CloseConnection(item.conn, "malformed Goodbye");
      return;
    }
    default:
      return;
  }
  // Disconnects asked for during the call take effect now that its reply is out.
  if (s.dispatchDepth == 0 || !s.pendingDisconnects.empty() || s.pendingDisconnectAll) FlushPendingDisconnects();
}

// ---------------------------------------------------------------------------------------------
// Client side: connecting, activation, server start

HRESULT Connect(const fs::path& socketPath, ConnectionPtr* out) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.clients.find(socketPath.string());
    if (it != s.clients.end() && !it->second->dead) {
      *out = it->second;
      return S_OK;
    }
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = socketPath.string();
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
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  for (;;) {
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
    std::int32_t hr = E_FAIL;
    std::string reason;
    r.I32(&hr);
    r.Text(&reason);
    Trace("the server at " + path + " refused: " + reason);
    ::close(fd);
    return Failed(hr) ? hr : E_FAIL;
  }
  std::uint16_t version;
  std::uint32_t serverPid;
  Guid instance;
  std::string product;
  if (h.kind != wire::Kind::Welcome || !r.U16(&version) || !r.U32(&serverPid) || !r.Guid(&instance) ||
      !r.Text(&product) || !r.AtEnd() || version != wire::kProtocolVersion) {
    ::close(fd);
    return RPC_S_SERVER_UNAVAILABLE;
  }
  auto conn = std::make_shared<Connection>();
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
    std::lock_guard lock(s.mutex);
    s.connections.emplace(conn->id, conn);
    s.clients[path] = conn;
  }
  AddToEpoll(conn);
  if (!conn->input.empty()) WakeTransport();
  *out = conn;
  return S_OK;
}

std::string ClassEntryName(const CLSID& clsid) { return "class-" + clsid.ToString(); }

// A connection to the live server that published clsid; stale entries are removed.
HRESULT ConnectToClass(const fs::path& folder, const CLSID& clsid, ConnectionPtr* out) {
  const std::string name = ClassEntryName(clsid);
  const auto entry = ReadEntry(folder, name);
  if (!entry) {
    std::error_code ignored;
    if (fs::exists(fs::symlink_status(folder / name, ignored))) {
      Trace("removed the malformed entry " + name);
      ::unlink((folder / name).c_str());
    }
    return REGDB_E_CLASSNOTREG;
  }
  if (!EntryOwnerAlive(*entry)) {
    Trace("removed the stale entry " + name + " of process " + std::to_string(entry->pid));
    RemoveEntryIf(folder, name, *entry);
    return REGDB_E_CLASSNOTREG;
  }
  const HRESULT hr = Connect(folder / entry->socket, out);
  if (hr == E_ACCESSDENIED) return hr;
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
  HRESULT LockServer(bool) override { return S_OK; }

  static HRESULT ReadObjectReply(const ConnectionPtr& conn, const Item& reply, const IID& iid, void** out) {
    wire::Reader r(reply.body);
    HRESULT hr = S_OK;
    std::optional<ErrorInfo> error;
    if (!ReadReplyHead(r, &hr, &error)) {
      CloseConnection(conn, "malformed reply");
      return Unavailable();
    }
    SetErrorInfo(error);
    if (Failed(hr)) return r.AtEnd() ? hr : (CloseConnection(conn, "malformed reply"), Unavailable());
    wire::ObjectRef ref;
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

HRESULT ClassObjectOver(const ConnectionPtr& conn, const CLSID& clsid, const IID& iid, void** out) {
  return RemoteClassFactory::QueryNew(iid, out, conn, clsid);
}

// Starts a server program detached from this process (double fork, own session, standard input
// from /dev/null, output to its log). Returns the server's pid or 0.
pid_t StartServer(const LocalServerEntry& server) {
  std::vector<std::string> args;
  args.push_back(server.path.string());
  for (const std::string& a : server.arguments) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const fs::path logPath = kv::base::TraceLogPath(server.path.filename().string());
  std::error_code ignored;
  fs::create_directories(logPath.parent_path(), ignored);
  const std::string log = logPath.string();
  int pipeFds[2];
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
    const pid_t grandchild = ::fork();
    if (grandchild == 0) {
      const int in = ::open("/dev/null", O_RDONLY);
      if (in >= 0) ::dup2(in, 0);
      int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
      if (out < 0) out = ::open("/dev/null", O_WRONLY);
      if (out >= 0) {
        ::dup2(out, 1);
        ::dup2(out, 2);
      }
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const pid_t sent = grandchild > 0 ? grandchild : 0;
    [[maybe_unused]] auto n = ::write(pipeFds[1], &sent, sizeof sent);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  pid_t started = 0;
  if (::read(pipeFds[0], &started, sizeof started) != static_cast<ssize_t>(sizeof started)) started = 0;
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return started;
}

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
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return CO_E_SERVER_EXEC_FAILURE;
  while (::flock(lockFd, LOCK_EX) != 0 && errno == EINTR) {
  }
  struct Unlock {
    int fd;
    ~Unlock() {
      ::flock(fd, LOCK_UN);
      ::close(fd);
    }
  } unlock{lockFd};
  hr = ConnectToClass(folder, clsid, &conn);
  if (Succeeded(hr)) return ClassObjectOver(conn, clsid, iid, out);
  if (hr == E_ACCESSDENIED) return hr;
  const pid_t pid = StartServer(*server);
  if (pid <= 0) {
    Trace("could not start " + server->path.string());
    return CO_E_SERVER_EXEC_FAILURE;
  }
  const auto deadline = Clock::now() + std::chrono::milliseconds(g_startTimeoutMs.load());
  for (;;) {
    hr = ConnectToClass(folder, clsid, &conn);
    if (Succeeded(hr)) return ClassObjectOver(conn, clsid, iid, out);
    if (hr == E_ACCESSDENIED) return hr;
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
    if (hr != CO_E_OBJISREG) {
      if (Succeeded(hr)) s.publishedClasses.insert(clsid);
      return hr;
    }
    const auto existing = ReadEntry(folder, name);
    if (existing && EntryOwnerAlive(*existing) && existing->pid != entry.pid) {
      Trace("class " + clsid.ToString() + " is already served by process " + std::to_string(existing->pid));
      return CO_E_OBJISREG;
    }
    if (existing) RemoveEntryIf(folder, name, *existing);
    else ::unlink((folder / name).c_str());
  }
  return CO_E_OBJISREG;
}

void RevokeClass(const CLSID& clsid) {
  State& s = S();
  if (!s.publishedClasses.erase(clsid)) return;
  const fs::path folder = s.folder;
  const std::string name = ClassEntryName(clsid);
  if (auto existing = ReadEntry(folder, name); existing && existing->pid == ::getpid()) RemoveEntryIf(folder, name, *existing);
}

// Running and active objects: published as entries naming this process's socket; another
// process asks for the object itself with GetActiveObject or GetRunningObject.

std::string ActiveEntryName(const CLSID& clsid) { return "active-" + clsid.ToString(); }

std::optional<std::string> RunningEntryName(const std::string& displayName) {
  if (displayName.empty() || displayName.size() > 120) return std::nullopt;
  static const char* hex = "0123456789abcdef";
  std::string name = "rot-";
  for (unsigned char ch : displayName) {
    name += hex[ch >> 4];
    name += hex[ch & 15];
  }
  return name;
}

void PublishObject(const std::string& name) {
  State& s = S();
  if (!s.active || s.listenFd < 0) return;
  fs::path folder;
  if (Failed(PrepareRuntimeFolder(&folder))) return;
  EntryFile entry;
  entry.socket = s.socketPath.filename().string();
  entry.pid = ::getpid();
  entry.startTime = s.startTime;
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

void RevokeObject(const std::string& name) {
  State& s = S();
  if (!s.publishedObjects.erase(name)) return;
  if (auto existing = ReadEntry(s.folder, name); existing && existing->pid == ::getpid())
    RemoveEntryIf(s.folder, name, *existing);
}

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

void PublishActive(const CLSID& clsid) { PublishObject(ActiveEntryName(clsid)); }
void RevokeActive(const CLSID& clsid) { RevokeObject(ActiveEntryName(clsid)); }
HRESULT GetRemoteActive(const CLSID& clsid, IUnknown** out) {
  wire::Writer w;
  w.Guid(clsid);
  return LookUpObject(ActiveEntryName(clsid), wire::Kind::GetActiveObject, w, out);
}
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

}  // namespace

HRESULT ProxyFacet::RemoteCall(std::uint16_t slot, Variant* args, Variant* result) {
  if (!Apartment::IsApartmentThread()) return RPC_E_WRONG_THREAD;
  if (core_->Disconnected()) {
    SetErrorInfo(std::nullopt);
    return RPC_E_DISCONNECTED;
  }
  const ConnectionPtr& conn = core_->Conn();
  if (conn->dead || !S().active) return Unavailable();
  const wire::MemberLookup found = wire::LookupMember(info_, slot);
  if (!found.member) return E_NOTIMPL;
  const MemberInfo& m = *found.member;
  wire::Writer w;
  const std::uint64_t causality = CurrentCausality();
  wire::EncodeCallPrefix(w, wire::CallPrefix{causality, core_->Id(), info_.iid, slot, 0});
  ConnMarshaler marshaler(conn);
  for (std::size_t i = 0; i < m.params.size(); ++i) {
    if (!wire::SentWithCall(m.params[i])) continue;
    const HRESULT hr = wire::EncodeParam(w, m.params[i], args[i], &marshaler);
    if (Failed(hr)) {
      marshaler.Rollback();
      return hr;
    }
  }
  Item reply;
  HRESULT hr = SendAndWait(conn, wire::Kind::Call, w.Data(), causality, &reply);
  if (Failed(hr)) {
    if (hr == RPC_S_SERVER_UNAVAILABLE) marshaler.Rollback();
    return hr;
  }
  wire::Reader r(reply.body);
  std::optional<ErrorInfo> error;
  if (!ReadReplyHead(r, &hr, &error)) {
    CloseConnection(conn, "malformed reply");
    return Unavailable();
  }
  if (Succeeded(hr)) {
    Variant ignored;
    for (std::size_t i = 0; i < m.params.size(); ++i) {
      const ParamInfo& p = m.params[i];
      if (!wire::SentWithReply(p)) continue;
      Variant* target = p.direction == ParamDirection::Retval ? (result ? result : &ignored) : &args[i];
      if (!wire::DecodeParam(r, p, target, &marshaler)) {
        CloseConnection(conn, "malformed results of " + info_.name + "." + m.name);
        return Unavailable();
      }
    }
  }
  if (!r.AtEnd()) {
    CloseConnection(conn, "a reply longer than its results");
    return Unavailable();
  }
  if (Failed(r.Semantic())) {
    SetErrorInfo(std::nullopt);
    return r.Semantic();
  }
  SetErrorInfo(error);
  return hr;
}

}  // namespace remote

// ---------------------------------------------------------------------------------------------
// Public entry points

using namespace remote;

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
