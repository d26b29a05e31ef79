// The local server's runtime, its apartment: the inbox, what may run while a call waits for its
// reply, and the dispatch of calls, queries, activations and releases.

#include <poll.h>
#include <unistd.h>

#include <algorithm>

#include "platform/base/services/modal_scope.h"
#include "platform/base/services/prompt.h"
#include "platform/com/core/module.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/runtime_internal.h"

namespace kv::com::remote {

namespace {

std::uint64_t FreshCausality() { return S().causalityBase ^ S().nextCausality++; }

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
    ~Unawait() {
      s.awaited.erase(key);
      // Requests of other callers that came meanwhile were taken from the inbox and wait for
      // the top level: the host's loop must look again, or a GUI host sleeps on them.
      if (!s.pending.empty()) WakeApartment();
    }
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
  // A late-bound call's error information comes from the object's own exception report.
  if (error && c.iid != IDispatch::iid && !SupportsErrorInfo(target.Get(), c.iid, found.level->iid)) error.reset();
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
  bool clientsLeft = false;
  {
    std::lock_guard lock(s.mutex);
    s.connections.erase(item.conn->id);
    auto it = s.clients.find(item.conn->socketPath);
    if (it != s.clients.end() && it->second == item.conn) s.clients.erase(it);
    for (const auto& [id, c] : s.connections) clientsLeft = clientsLeft || (c->accepted && !c->dead && !c->finished);
  }
  if (item.conn->accepted && !clientsLeft) {
    s.lastClientClosed = true;
    WakeApartment();
  }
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

}  // namespace

std::uint64_t CurrentCausality() {
  State& s = S();
  return s.causalities.empty() ? FreshCausality() : s.causalities.back();
}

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

}  // namespace kv::com::remote
