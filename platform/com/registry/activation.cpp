#include "platform/com/registry/activation.h"

#include <atomic>
#include <map>
#include <mutex>

#include "platform/base/services/trace.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/interfaces.h"
#include "platform/com/registry/plugin.h"

namespace kv::com {
namespace {

struct ClassObjectEntry {
  CLSID clsid;
  ComPtr<IUnknown> factory;
};

std::mutex g_mutex;
std::map<std::uint32_t, ClassObjectEntry>* g_classObjects = new std::map<std::uint32_t, ClassObjectEntry>;
std::atomic<std::uint32_t> g_nextCookie{1};
std::atomic<LocalActivator> g_localActivator{nullptr};
std::mutex g_publisherMutex;
ClassObjectPublisher g_publisher;

ClassObjectPublisher Publisher() {
  std::lock_guard lock(g_publisherMutex);
  return g_publisher;
}

ComPtr<IUnknown> RegisteredClassObject(const CLSID& clsid) {
  std::lock_guard lock(g_mutex);
  for (const auto& [cookie, entry] : *g_classObjects)
    if (entry.clsid == clsid) return entry.factory;
  return {};
}

}  // namespace

std::uint32_t NextCookie() {
  std::uint32_t cookie = g_nextCookie.fetch_add(1);
  if (cookie == 0) cookie = g_nextCookie.fetch_add(1);  // after 2^32 registrations
  return cookie;
}

HRESULT RegisterClassObject(const CLSID& clsid, IUnknown* factory, RegisterClass, std::uint32_t* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!factory) return E_INVALIDARG;
  {
    std::lock_guard lock(g_mutex);
    for (const auto& [c, entry] : *g_classObjects)
      if (entry.clsid == clsid) return CO_E_OBJISREG;
  }
  // Published outside the lock: the publisher reads and writes files.
  if (const ClassObjectPublisher publisher = Publisher(); publisher.publish) {
    const HRESULT hr = publisher.publish(clsid);
    if (Failed(hr)) return hr;
  }
  std::lock_guard lock(g_mutex);
  const std::uint32_t fresh = NextCookie();
  g_classObjects->emplace(fresh, ClassObjectEntry{clsid, ComPtr<IUnknown>(factory)});
  *cookie = fresh;
  return S_OK;
}

HRESULT RevokeClassObject(std::uint32_t cookie) {
  ComPtr<IUnknown> released;  // released outside the lock
  CLSID clsid;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_classObjects->find(cookie);
    if (it == g_classObjects->end()) return E_INVALIDARG;
    released = std::move(it->second.factory);
    clsid = it->second.clsid;
    g_classObjects->erase(it);
  }
  if (const ClassObjectPublisher publisher = Publisher(); publisher.revoke) publisher.revoke(clsid);
  return S_OK;
}

HRESULT GetRegisteredClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ComPtr<IUnknown> own = RegisteredClassObject(clsid);
  if (!own) return REGDB_E_CLASSNOTREG;
  return own->QueryInterface(iid, out);
}

void SetClassObjectPublisher(ClassObjectPublisher publisher) {
  std::lock_guard lock(g_publisherMutex);
  g_publisher = publisher;
}

HRESULT GetClassObject(const CLSID& clsid, unsigned contexts, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if ((contexts & CtxAll) == 0) return E_INVALIDARG;
  if (ComPtr<IUnknown> own = RegisteredClassObject(clsid)) return own->QueryInterface(iid, out);
  const ClassRegistry& registry = ClassRegistry::Instance();
  bool hadEntry = false;
  if (contexts & CtxInprocServer) {
    if (auto text = registry.InprocServerText(clsid)) {
      hadEntry = true;
      const std::filesystem::path path(*text);
      if (!path.is_absolute()) {
        kv::base::TraceLine("activation: in-process server \"" + *text + "\" of " + clsid.ToString() +
                            " refused: the path is not absolute");
        if (!(contexts & (CtxLocalServer | CtxRemoteServer))) return CO_E_SERVER_EXEC_FAILURE;
      } else {
        const HRESULT hr = GetPluginClassObject(path, clsid, iid, out);
        if (Succeeded(hr) || !(contexts & (CtxLocalServer | CtxRemoteServer))) return hr;
      }
    }
  }
  if (contexts & (CtxLocalServer | CtxRemoteServer)) {
    const auto server = registry.LocalServer(clsid);
    if (LocalActivator activator = g_localActivator.load()) {
      const HRESULT hr = activator(clsid, server ? &*server : nullptr, iid, out);
      if (hr != REGDB_E_CLASSNOTREG) return hr;
    } else if (server) {
      kv::base::TraceLine("activation: local server of " + clsid.ToString() + " is not reachable in this process");
      return CO_E_SERVER_EXEC_FAILURE;
    }
  }
  return hadEntry ? CO_E_SERVER_EXEC_FAILURE : REGDB_E_CLASSNOTREG;
}

HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, unsigned contexts, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // A local server that is ending refuses the class or drops the call: the next try finds its
  // entry gone and starts a server of its own.
  HRESULT hr = S_OK;
  for (int attempt = 0; attempt < 3; ++attempt) {
    ComPtr<IClassFactory> factory;
    hr = GetClassObject(clsid, contexts, IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
    if (Failed(hr)) return hr;
    if (!factory) return E_UNEXPECTED;
    hr = factory->CreateInstance(nullptr, iid, out);
    const bool ending = hr == REGDB_E_CLASSNOTREG || hr == RPC_S_SERVER_UNAVAILABLE || hr == RPC_E_DISCONNECTED;
    if (!ending || !(contexts & (CtxLocalServer | CtxRemoteServer))) return hr;
    kv::base::TraceLine("activation: the server of " + clsid.ToString() + " is ending; trying again");
  }
  return hr;
}

HRESULT CreateInstance(std::string_view progId, IUnknown* outer, unsigned contexts, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CLSID clsid;
  const HRESULT hr = ClassRegistry::Instance().CLSIDFromProgID(progId, &clsid);
  if (Failed(hr)) return hr;
  return CreateInstance(clsid, outer, contexts, iid, out);
}

HRESULT OleRun(IUnknown*) { return S_OK; }

void SetLocalActivator(LocalActivator activator) { g_localActivator.store(activator); }

}  // namespace kv::com
