// The local server's runtime, its export table and marshaling: the objects this process
// passed to other processes with their external references per connection, the marshaler of a
// connection, and disconnecting exported objects.

#include "platform/com/remote/runtime_internal.h"

namespace kv::com::remote {

// Fills ref for sending object over this connection. A proxy that came from this peer goes back as
// the peer's own id and adds no count. Other objects enter the export table under their IUnknown
// pointer, which COM keeps the same for an object whichever interface is asked, so one object
// keeps one id.
HRESULT ConnMarshaler::Export(IUnknown* object, const IID& asIid, wire::ObjectRef* ref) {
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
    // The cast relies on the caller passing a pointer that really has the type named by asIid.
    // Without type information the reference stays a plain IDispatch one.
    if (Succeeded(static_cast<IDispatch*>(object)->GetTypeInfo(0, LOCALE_USER_DEFAULT, &type)) && type) {
      IID dual;
      if (Succeeded(type->GetGuid(&dual))) presented = dual;
      type->Release();
    }
  }
  State& s = S();
  // Locked only now because the calls above run the object's own code, which might come back into
  // the export table.
  std::lock_guard lock(s.exportMutex);
  std::uint64_t id;
  auto it = s.exportIds.find(identity.Get());
  if (it == s.exportIds.end()) {
    id = s.nextExportId++;
    s.exportIds.emplace(identity.Get(), id);
    // This reference keeps the object alive until its last external count is gone.
    s.exports[id].identity = identity;
  } else {
    id = it->second;
  }
  // Counts each passing, not each object: sent twice over connection 3 and once over 5, an object
  // has the counts 3:2 and 5:1.
  ++s.exports[id].counts[conn_->id];
  // Remembered for Rollback; an id passed twice is listed twice, matching its count.
  exported_.push_back(id);
  ref->origin = wire::kOriginSender;
  ref->id = id;
  ref->iid = presented;
  return S_OK;
}

// Resolves a received reference. One to an object of this process gives the object itself, without
// a proxy; one to the sender's object gives a proxy shared by all references with that id on this
// connection.
HRESULT ConnMarshaler::Import(const wire::ObjectRef& ref, const IID& asIid, void** out) {
  *out = nullptr;
  if (ref.origin == wire::kOriginReceiver) {
    ComPtr<IUnknown> object;
    {
      State& s = S();
      std::lock_guard lock(s.exportMutex);
      auto it = s.exports.find(ref.id);
      // The peer may name only objects it holds a reference to; an id exported solely to other
      // connections is refused like an unknown one.
      if (it == s.exports.end() || it->second.counts.count(conn_->id) == 0) return E_INVALIDARG;
      object = it->second.identity;
    }
    // Runs after the lock is gone, since this is the object's own code; the copied reference keeps
    // it alive meanwhile.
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
      // The disconnect notice may have come before the reference, so a new proxy has to start out
      // as disconnected.
      if (conn_->disconnectedIds.count(ref.id)) raw->MarkDisconnected();
    }
    raw->AddRef();
    // Goes up once for each reference received, just as the exporting side counts one for each
    // Export.
    ++raw->held;
  }
  // From here on core owns the reference, so the failing returns below give it back.
  core.Attach(raw);
  if (asIid == IUnknown::iid) {
    *out = core.Detach();
    return S_OK;
  }
  // A request for IDispatch accepts another interface id, because Export may have replaced
  // IDispatch with the object's dual interface. Other requests need an exact match.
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

// Takes back the counts that this marshaler's Export calls added.
void ConnMarshaler::Rollback() {
  State& s = S();
  // Declared before the lock so that it is destroyed after it: the last references go when the
  // mutex is free, and object code may then use the table.
  std::vector<ComPtr<IUnknown>> released;
  std::lock_guard lock(s.exportMutex);
  for (std::uint64_t id : exported_) {
    auto it = s.exports.find(id);
    // The id may be gone already if the object was disconnected in the meantime.
    if (it == s.exports.end()) continue;
    auto c = it->second.counts.find(conn_->id);
    if (c != it->second.counts.end() && --c->second == 0) it->second.counts.erase(c);
    if (it->second.counts.empty()) {
      s.exportIds.erase(it->second.identity.Get());
      released.push_back(std::move(it->second.identity));
      s.exports.erase(it);
    }
  }
  // Makes a second call harmless.
  exported_.clear();
}

// Drops count external references of a connection; objects whose last external reference goes
// are released (outside the lock, since that may run object code).
bool ReleaseExternal(std::uint64_t connId, std::uint64_t id, std::uint32_t count) {
  State& s = S();
  ComPtr<IUnknown> released;
  {
    std::lock_guard lock(s.exportMutex);
    auto it = s.exports.find(id);
    // A release for a disconnected object is valid, since it may have crossed the notice on the
    // way. An id that was never exported gives false.
    if (it == s.exports.end()) return s.disconnectedExports.count(id) > 0;
    auto c = it->second.counts.find(connId);
    // Checked before anything changes. With 3 references held, a release of 2 leaves 1, and
    // another release of 2 gives false and still leaves 1.
    if (c == it->second.counts.end() || c->second < count || count == 0) return false;
    c->second -= count;
    if (c->second == 0) it->second.counts.erase(c);
    if (it->second.counts.empty()) {
      // The key comes from identity, so this must happen before the move below empties it.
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
      // Drops all counts of this connection at once, however many there were. Objects that other
      // connections still hold stay in the table.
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
  // Holds the objects until the function returns, so they are released after the notices are sent
  // and with no lock held.
  std::vector<ComPtr<IUnknown>> released;
  {
    std::lock_guard lock(s.exportMutex);
    for (auto it = s.exports.begin(); it != s.exports.end();) {
      if (!all && it->second.identity.Get() != identity) {
        ++it;
        continue;
      }
      // Groups the ids so that each connection gets one message: ids 7 and 9 held by connection 3,
      // with 9 also held by 5, give the lists 3:[7, 9] and 5:[9].
      for (const auto& [connId, count] : it->second.counts) notices[connId].push_back(it->first);
      // Lets ReleaseExternal accept releases that still arrive for this id.
      s.disconnectedExports.insert(it->first);
      s.exportIds.erase(it->second.identity.Get());
      released.push_back(std::move(it->second.identity));
      it = s.exports.erase(it);
    }
  }
  for (auto& [connId, ids] : notices) {
    ConnectionPtr conn;
    {
      // Taken after exportMutex has been released, so the two locks are not nested here. A
      // connection that has gone in the meantime gets no notice.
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
  // A request to disconnect everything covers the single ones, so their list is dropped.
  if (s.pendingDisconnectAll) {
    s.pendingDisconnectAll = false;
    s.pendingDisconnects.clear();
    DoDisconnect(nullptr, true);
    return;
  }
  std::vector<ComPtr<IUnknown>> pending;
  // Works on its own copy, because releasing an object may run code that queues further
  // disconnects.
  pending.swap(s.pendingDisconnects);
  for (auto& p : pending) DoDisconnect(p.Get(), false);
}

// Cuts an object's external references now, or later when a dispatch is running.
HRESULT DisconnectHandler(IUnknown* object) {
  State& s = S();
  if (!s.active) return S_OK;
  ComPtr<IUnknown> identity;
  const HRESULT hr = object->QueryInterface(IUnknown::iid, reinterpret_cast<void**>(identity.Put()));
  if (Failed(hr)) return hr;
  if (ProxyOf(identity.Get())) return S_OK;  // a proxy has no external connections here
  // The queued reference keeps the object alive until FlushPendingDisconnects handles it. The
  // caller gets S_OK although the connections are still in place at that point.
  if (s.dispatchDepth > 0) {
    s.pendingDisconnects.push_back(std::move(identity));
    return S_OK;
  }
  DoDisconnect(identity.Get(), false);
  return S_OK;
}

}  // namespace kv::com::remote
