#pragma once
// In-process plug-ins: shared libraries loaded only from the absolute path registered for a
// class. A plug-in exports these five functions (declare them with KV_PLUGIN_EXPORT):
//
//   KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion();   // return kv::com::kComAbiVersion;
//   KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** out);
//   KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow();         // S_OK only with no objects and no locks
//   KV_PLUGIN_EXPORT HRESULT DllRegisterServer();       // writes its Classes\ entries
//   KV_PLUGIN_EXPORT HRESULT DllUnregisterServer();
//
// A library that does not load, lacks one of them or reports another ABI version is refused
// with CO_E_SERVER_EXEC_FAILURE (traced). Loaded libraries stay loaded until the process ends.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

#define KV_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace kv::com {

/// Version of the object layout and services a plug-in is built against.
inline constexpr std::uint32_t kComAbiVersion = 1;

/// The class object of clsid from the plug-in at path (absolute), queried for iid.
HRESULT GetPluginClassObject(const std::filesystem::path& path, const CLSID& clsid, const IID& iid, void** out);
/// The plug-in's DllCanUnloadNow: S_OK or S_FALSE; CO_E_SERVER_EXEC_FAILURE when not loadable.
HRESULT PluginCanUnloadNow(const std::filesystem::path& path);
/// Loads the plug-in and calls its DllRegisterServer (or DllUnregisterServer).
HRESULT RegisterPlugin(const std::filesystem::path& path, bool unregister = false);

/// The absolute path of the shared object (or program) that holds address.
std::filesystem::path ModulePath(const void* address);
/// The absolute path of the running program (/proc/self/exe), for registration at start.
std::filesystem::path CurrentExecutablePath();

}  // namespace kv::com
