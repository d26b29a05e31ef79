#include "platform/com/registry/running_objects.h"

#include <map>
#include <mutex>

#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"

namespace kv::com {
namespace {

// A weak entry (registered without ROTFLAGS_REGISTRATIONKEEPSALIVE) holds no reference.
struct RunningEntry {
  std::string displayName;
  ComPtr<IUnknown> strong;
  IUnknown* weak = nullptr;
  IUnknown* Object() const { return strong ? strong.Get() : weak; }
};

struct ActiveEntry {
  CLSID clsid;
  ComPtr<IUnknown> strong;
  IUnknown* weak = nullptr;
};

std::mutex g_mutex;
std::map<std::uint32_t, RunningEntry>* g_running = new std::map<std::uint32_t, RunningEntry>;
std::map<std::uint32_t, ActiveEntry>* g_active = new std::map<std::uint32_t, ActiveEntry>;
std::mutex g_remoteMutex;
RemoteObjectTable g_remote;

RemoteObjectTable Remote() {
  std::lock_guard lock(g_remoteMutex);
  return g_remote;
}

}  // namespace

HRESULT RunningObjectTable::Register(unsigned flags, IUnknown* object, const ItemName& name, std::uint32_t* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!object || name.item.empty()) return E_INVALIDARG;
  ComPtr<IUnknown> identity = ComPtr<IUnknown>(object).As<IUnknown>();
  if (!identity) return E_INVALIDARG;
  std::lock_guard lock(g_mutex);
  bool already = false;
  const std::string display = name.DisplayName();
  for (const auto& [c, entry] : *g_running) already = already || entry.displayName == display;
  const std::uint32_t fresh = NextCookie();
  RunningEntry entry{display, {}, nullptr};
  if ((flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0) entry.strong = std::move(identity);
  else entry.weak = identity.Get();
  g_running->emplace(fresh, std::move(entry));
  *cookie = fresh;
  if (!already)
    if (auto publish = Remote().publishRunning) publish(display);
  return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
}

HRESULT RunningObjectTable::Revoke(std::uint32_t cookie) {
  ComPtr<IUnknown> released;
  std::string display;
  bool last = true;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_running->find(cookie);
    if (it == g_running->end()) return E_INVALIDARG;
    released = std::move(it->second.strong);
    display = it->second.displayName;
    g_running->erase(it);
    for (const auto& [c, entry] : *g_running) last = last && entry.displayName != display;
  }
  if (last)
    if (auto revoke = Remote().revokeRunning) revoke(display);
  return S_OK;
}

HRESULT RunningObjectTable::GetObject(const ItemName& name, IUnknown** out) const {
  const HRESULT hr = GetObjectInProcess(name, out);
  if (hr != MK_E_UNAVAILABLE) return hr;
  if (auto get = Remote().getRunning) return get(name.DisplayName(), out);
  return hr;
}

HRESULT RunningObjectTable::GetObjectInProcess(const ItemName& name, IUnknown** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  const std::string display = name.DisplayName();
  std::lock_guard lock(g_mutex);
  for (const auto& [c, entry] : *g_running)
    if (entry.displayName == display) {
      *out = entry.Object();
      (*out)->AddRef();
      return S_OK;
    }
  return MK_E_UNAVAILABLE;
}

std::vector<std::string> RunningObjectTable::DisplayNames() const {
  std::lock_guard lock(g_mutex);
  std::vector<std::string> names;
  for (const auto& [c, entry] : *g_running) names.push_back(entry.displayName);
  return names;
}

RunningObjectTable* GetRunningObjectTable() {
  static RunningObjectTable table;
  return &table;
}

HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, ActiveObjectFlags flags, std::uint32_t* cookie) {
  if (!cookie) return E_POINTER;
  *cookie = 0;
  if (!object) return E_INVALIDARG;
  ActiveEntry entry{clsid, {}, nullptr};
  if (flags == ActiveObjectFlags::Strong) entry.strong = ComPtr<IUnknown>(object);
  else entry.weak = object;
  {
    std::lock_guard lock(g_mutex);
    const std::uint32_t fresh = NextCookie();
    g_active->emplace(fresh, std::move(entry));
    *cookie = fresh;
  }
  if (auto publish = Remote().publishActive) publish(clsid);
  return S_OK;
}

HRESULT RevokeActiveObject(std::uint32_t cookie) {
  ComPtr<IUnknown> released;
  CLSID clsid;
  bool last = true;
  {
    std::lock_guard lock(g_mutex);
    const auto it = g_active->find(cookie);
    if (it == g_active->end()) return E_INVALIDARG;
    released = std::move(it->second.strong);
    clsid = it->second.clsid;
    g_active->erase(it);
    for (const auto& [c, entry] : *g_active) last = last && entry.clsid != clsid;
  }
  if (last)
    if (auto revoke = Remote().revokeActive) revoke(clsid);
  return S_OK;
}

HRESULT GetActiveObject(const CLSID& clsid, IUnknown** out) {
  const HRESULT hr = GetActiveObjectInProcess(clsid, out);
  if (hr != MK_E_UNAVAILABLE) return hr;
  if (auto get = Remote().getActive) return get(clsid, out);
  return hr;
}

void SetRemoteObjectTable(RemoteObjectTable table) {
  std::lock_guard lock(g_remoteMutex);
  g_remote = table;
}

HRESULT GetActiveObjectInProcess(const CLSID& clsid, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* found = nullptr;
  {
    std::lock_guard lock(g_mutex);
    for (const auto& [c, entry] : *g_active)
      if (entry.clsid == clsid) {
        found = entry.strong ? entry.strong.Get() : entry.weak;
        break;
      }
    if (found) found->AddRef();
  }
  if (!found) return MK_E_UNAVAILABLE;
  // The caller gets the object's identity.
  void* identity = nullptr;
  const HRESULT hr = found->QueryInterface(IUnknown::iid, &identity);
  found->Release();
  if (Failed(hr)) return hr;
  *out = static_cast<IUnknown*>(identity);
  return S_OK;
}

}  // namespace kv::com
