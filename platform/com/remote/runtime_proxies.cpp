// The local server's runtime, its proxies: the core every remote object's facets share, the
// proxy factories of the interfaces, and the remote calls of a facet.

#include "platform/com/core/module.h"
#include "platform/com/remote/runtime_internal.h"

namespace kv::com::remote {

namespace {

// Made on first use: proxies of other sources register during static initialisation.
struct FactoryTable {
  std::mutex mutex;
  std::map<IID, ProxyFactory> byIid;
};
FactoryTable& Factories() {
  static FactoryTable* table = new FactoryTable;  // lives to the end of the process
  return *table;
}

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

}  // namespace kv::com::remote
