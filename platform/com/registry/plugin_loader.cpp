#include <dlfcn.h>

#include <map>
#include <mutex>

#include "platform/base/services/trace.h"
#include "platform/com/registry/plugin.h"

namespace kv::com {
namespace {

using AbiFunction = std::uint32_t (*)();
using GetClassObjectFunction = HRESULT (*)(const CLSID*, const IID*, void**);
using PlainFunction = HRESULT (*)();

struct Plugin {
  bool usable = false;
  std::string refusal;
  GetClassObjectFunction getClassObject = nullptr;
  PlainFunction canUnloadNow = nullptr;
  PlainFunction registerServer = nullptr;
  PlainFunction unregisterServer = nullptr;
};

std::mutex g_mutex;
std::map<std::string, Plugin>* g_plugins = new std::map<std::string, Plugin>;  // never unloaded

// The plug-in at path, loaded on first use; null (traced) when refused.
const Plugin* Load(const std::filesystem::path& path) {
  const std::string text = path.string();
  if (!path.is_absolute()) {
    kv::base::TraceLine("plug-in \"" + text + "\" refused: the path is not absolute");
    return nullptr;
  }
  std::lock_guard lock(g_mutex);
  auto it = g_plugins->find(text);
  if (it == g_plugins->end()) {
    Plugin plugin;
    dlerror();
    // A refused library stays loaded: its initialisers have run and may have registered data.
    void* handle = dlopen(text.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto symbol = [&](const char* name) -> void* {
      if (!handle || !plugin.refusal.empty()) return nullptr;
      dlerror();
      void* s = dlsym(handle, name);
      if (!s) {
        const char* why = dlerror();
        plugin.refusal = std::string("no ") + name + (why ? std::string(": ") + why : std::string());
      }
      return s;
    };
    if (!handle) {
      const char* why = dlerror();
      plugin.refusal = why ? why : "cannot be loaded";
    }
    auto abi = reinterpret_cast<AbiFunction>(symbol("kvComAbiVersion"));
    plugin.getClassObject = reinterpret_cast<GetClassObjectFunction>(symbol("DllGetClassObject"));
    plugin.canUnloadNow = reinterpret_cast<PlainFunction>(symbol("DllCanUnloadNow"));
    plugin.registerServer = reinterpret_cast<PlainFunction>(symbol("DllRegisterServer"));
    plugin.unregisterServer = reinterpret_cast<PlainFunction>(symbol("DllUnregisterServer"));
    if (plugin.refusal.empty() && abi) {
      const std::uint32_t version = abi();
      if (version != kComAbiVersion)
        plugin.refusal = "ABI version " + std::to_string(version) + ", expected " + std::to_string(kComAbiVersion);
    }
    plugin.usable = plugin.refusal.empty();
    it = g_plugins->emplace(text, std::move(plugin)).first;
  }
  if (!it->second.usable) {
    kv::base::TraceLine("plug-in \"" + text + "\" refused: " + it->second.refusal);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

HRESULT GetPluginClassObject(const std::filesystem::path& path, const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const Plugin* plugin = Load(path);
  if (!plugin) return CO_E_SERVER_EXEC_FAILURE;
  return plugin->getClassObject(&clsid, &iid, out);
}

HRESULT PluginCanUnloadNow(const std::filesystem::path& path) {
  const Plugin* plugin = Load(path);
  return plugin ? plugin->canUnloadNow() : CO_E_SERVER_EXEC_FAILURE;
}

HRESULT RegisterPlugin(const std::filesystem::path& path, bool unregister) {
  const Plugin* plugin = Load(path);
  if (!plugin) return CO_E_SERVER_EXEC_FAILURE;
  return unregister ? plugin->unregisterServer() : plugin->registerServer();
}

std::filesystem::path ModulePath(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  std::error_code error;
  std::filesystem::path path = std::filesystem::absolute(info.dli_fname, error);
  return error ? std::filesystem::path(info.dli_fname) : path.lexically_normal();
}

std::filesystem::path CurrentExecutablePath() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : path;
}

}  // namespace kv::com
