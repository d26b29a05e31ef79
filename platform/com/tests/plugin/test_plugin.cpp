// The runtime's test plug-in: one class, its own interfaces and its own string table.

#include "platform/base/res/resource_module.h"
#include "platform/com/core/object.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/registry/plugin.h"
#include "platform/com/tests/plugin/plugin.h"

namespace kv::comtest::plugin {
namespace {

// The host's test looks up this same number outside the plug-in.
constexpr unsigned kGreetingId = 61001;
const kv::base::ResString kStrings[] = {{kGreetingId, "Hello from the plug-in", ""}};
// Built on first use and kept for the life of the library. The last argument matches the single
// entry in kStrings, so it must grow with the table.
const kv::base::ResourceModule& ThisResources() {
  static const kv::base::ResourceModule module("kv_com_test_plugin", kStrings, 1);
  return module;
}

class CoPluginThing final : public com::Object<CoPluginThing, ITestPlugin> {
public:
  com::HRESULT get_Greeting(com::BString* text) override {
    // Makes LoadResString search this plug-in's table, so it must be in place before the lookup
    // below.
    kv::base::ModuleScope scope(ThisResources());
    *text = com::BString::FromUtf8(kv::base::LoadResString(kGreetingId));
    return com::S_OK;
  }
  com::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) override {
    *sum = a + b;
    return com::S_OK;
  }
};

com::ClassRegistration Registration() {
  com::ClassRegistration r;
  r.clsid = CLSID_PluginThing;
  r.description = "Test plug-in thing";
  r.progId = "KvTest.Plugin.1";
  r.versionIndependentProgId = "KvTest.Plugin";
  // The address of a function in this library leads to the library's own file, so the entry is
  // right wherever the plug-in is installed.
  r.inprocServer = com::ModulePath(reinterpret_cast<const void*>(&Registration));
  r.categories.push_back(com::CATID_Programmable);
  return r;
}

}  // namespace
}  // namespace kv::comtest::plugin

using kv::com::HRESULT;

KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }

KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID* clsid, const kv::com::IID* iid, void** out) {
  if (!clsid || !iid || !out) return kv::com::E_POINTER;
  *out = nullptr;
  // The result is already null here, so a caller asking for another class never sees a stale
  // pointer.
  if (*clsid != kv::comtest::plugin::CLSID_PluginThing) return kv::com::CLASS_E_CLASSNOTAVAILABLE;
  return kv::com::GetClassFactory<kv::comtest::plugin::CoPluginThing>(*iid, out);
}

// The answer is S_FALSE while an object of this plug-in lives and S_OK once it is gone.
KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::ThisModule::CanUnloadNow(); }

KV_PLUGIN_EXPORT HRESULT DllRegisterServer() {
  return kv::com::ClassRegistry::Instance().Register(kv::comtest::plugin::Registration(), kv::base::SettingsScope::User);
}

KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() {
  // Built by the same function as for registering, so both name the same keys.
  return kv::com::ClassRegistry::Instance().Unregister(kv::comtest::plugin::Registration(), kv::base::SettingsScope::User);
}
