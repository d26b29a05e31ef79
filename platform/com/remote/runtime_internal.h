#pragma once
// What the files of the local server's runtime share, and no one else includes: the process's
// one runtime state, the connections and the items of the apartment's inbox, the proxies'
// shared core and the marshaler of a connection, and the functions one part of the runtime
// calls in another (connections, proxies, export table, transport thread, apartment, client
// side and the public entry points).

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/base/services/trace.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/registry/activation.h"
#include "platform/com/remote/proxy.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/wire.h"

namespace kv::com::remote {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline void Trace(const std::string& text) { kv::base::TraceLine("automation: " + text); }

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

inline bool IsRequest(wire::Kind k) {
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

  // A server started by a client's activation: that client's process (KV_COM_STARTER), watched
  // through a pidfd in the epoll set (key kStarterKey) or, without one, polled by the transport.
  pid_t starterPid = 0;
  std::uint64_t starterStart = 0;
  int starterFd = -1;
  std::atomic<bool> starterEnded{false};
  bool starterReported = false;           // apartment thread
  std::function<void()> onStarterEnded;   // apartment thread
  // The last open connection of a client closed; reported once from the host's loop.
  bool lastClientClosed = false;              // apartment thread
  std::function<void()> onLastClientClosed;   // apartment thread

  std::set<CLSID> publishedClasses;
  std::set<std::string> publishedObjects;  // active- and rot- entries
  std::atomic<std::uint64_t> nextCallId{1};
  std::atomic<std::uint64_t> nextCausality{1};
};

/// The process's runtime state.
State& S();

/// The epoll key of the starter's pidfd (0 is the wake event, all ones the listening socket).
inline constexpr std::uint64_t kStarterKey = ~std::uint64_t{1};
/// The environment variable that names a started server's starter: "<pid>:<start time>".
inline constexpr const char* kStarterVariable = "KV_COM_STARTER";

extern std::atomic<std::int64_t> g_startTimeoutMs;
extern std::atomic<std::int64_t> g_callTimeoutMs;
extern std::atomic<std::int64_t> g_pendingDelayMs;

/// Sets the error info of an unavailable server and returns RPC_S_SERVER_UNAVAILABLE.
HRESULT Unavailable();
void WakeTransport();
/// Marks a connection dead; the transport thread closes the socket and posts its end.
void CloseConnection(const ConnectionPtr& conn, const std::string& why);
void PushItem(Item item);
/// Transport thread (or shutdown): the socket is gone for good.
void FinishClose(const ConnectionPtr& conn);
/// Writes everything or gives up after the timeout (a peer that stops reading).
bool WriteAll(int fd, const std::uint8_t* header, std::size_t headerSize, const std::uint8_t* body, std::size_t bodySize,
              int timeoutMs);
void FlushReleasesLocked(const ConnectionPtr& conn, int timeoutMs);
/// Sends one message, after the releases waiting for this connection.
bool Send(const ConnectionPtr& conn, wire::Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body,
          int timeoutMs = 60000);
void QueueRelease(const ConnectionPtr& conn, std::uint64_t id, std::uint32_t count);
void SendReplyCode(const ConnectionPtr& conn, std::uint64_t callId, HRESULT hr, int timeoutMs = 60000);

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

// ---------------------------------------------------------------------------------------------
// Export table and marshaling

class ConnMarshaler final : public wire::Marshaler {
public:
  explicit ConnMarshaler(ConnectionPtr conn) : conn_(std::move(conn)) {}

  HRESULT Export(IUnknown* object, const IID& asIid, wire::ObjectRef* ref) override;
  HRESULT Import(const wire::ObjectRef& ref, const IID& asIid, void** out) override;
  /// Undoes the references added for a message that is not sent after all.
  void Rollback();

private:
  ConnectionPtr conn_;
  std::vector<std::uint64_t> exported_;
};

/// Drops count external references of a connection; objects whose last external reference goes
/// are released (outside the lock, since that may run object code).
bool ReleaseExternal(std::uint64_t connId, std::uint64_t id, std::uint32_t count);
void ReleaseConnectionExports(std::uint64_t connId);
/// Cuts the external connections of one exported object (or of all).
void DoDisconnect(IUnknown* identity, bool all);
void FlushPendingDisconnects();
HRESULT DisconnectHandler(IUnknown* object);

// ---------------------------------------------------------------------------------------------
// Transport thread

bool PeerIsUs(int fd, pid_t* pid);
void AddToEpoll(const ConnectionPtr& conn);
void TransportLoop();

// ---------------------------------------------------------------------------------------------
// The apartment: inbox, dispatch and waits

struct Wait {
  std::uint64_t causality = 0;
};

std::uint64_t CurrentCausality();
void Pump(const Wait* wait);
HRESULT SendAndWait(const ConnectionPtr& conn, wire::Kind kind, std::span<const std::uint8_t> body,
                    std::uint64_t causality, Item* reply);
/// Reads the fixed part of a reply; false when malformed.
bool ReadReplyHead(wire::Reader& r, HRESULT* hr, std::optional<ErrorInfo>* error);

// ---------------------------------------------------------------------------------------------
// Client side: connecting, activation, server start

HRESULT LocalActivate(const CLSID& clsid, const LocalServerEntry* server, const IID& iid, void** out);
HRESULT PublishClass(const CLSID& clsid);
void RevokeClass(const CLSID& clsid);
void RevokeObject(const std::string& name);
void PublishActive(const CLSID& clsid);
void RevokeActive(const CLSID& clsid);
HRESULT GetRemoteActive(const CLSID& clsid, IUnknown** out);
void PublishRunning(const std::string& displayName);
void RevokeRunning(const std::string& displayName);
HRESULT GetRemoteRunning(const std::string& displayName, IUnknown** out);
void OnModalScopeEnd();

}  // namespace kv::com::remote
