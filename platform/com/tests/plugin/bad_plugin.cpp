// Plug-ins the runtime must refuse: one without DllGetClassObject, one of another ABI version.

#include "platform/com/registry/plugin.h"

using kv::com::HRESULT;

#ifdef KV_BAD_PLUGIN_OTHER_ABI
// One more than the runtime's own number, so this build mismatches whatever the current version
// is.
KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion + 1; }
#else
KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }
#endif

#ifndef KV_BAD_PLUGIN_NO_ENTRY
// Present so that the other build fails on its version alone. It serves no class and clears the
// result before refusing.
KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID*, const kv::com::IID*, void** out) {
  if (out) *out = nullptr;
  return kv::com::CLASS_E_CLASSNOTAVAILABLE;
}
#endif

KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::S_OK; }
KV_PLUGIN_EXPORT HRESULT DllRegisterServer() { return kv::com::S_OK; }
KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() { return kv::com::S_OK; }
