/*
 * Builds the registration entry of an add-in's class and writes it, with the module's type
 * library, to the user's scope of the class registry, or takes both out again. MakeRegistration
 * only fills in a value; RegisterModule and UnregisterModule hand such a value to the one
 * ClassRegistry while the thread runs in the "C" locale. StartModule stands apart from
 * registration and stores the help file's path in the variable behind HelpFilePath().
 */
#include "addins/module/addin_object.h"

#include <clocale>
#include <locale.h>

#include "addins/module/help_file_search.h"
#include "platform/base/services/trace.h"
#include "platform/com/registry/plugin.h"

namespace kv::addin_module {

com::ClassRegistration MakeRegistration(const com::CLSID& clsid, const std::string& description,
                                        const std::string& progId, const com::Guid& appId,
                                        const std::string& appName, const com::TypeLibrary& library,
                                        const void* address) {
  com::ClassRegistration r;
  r.clsid = clsid;
  r.description = description;
  r.progId = progId;
  // Cuts the last dot and what follows it: "Vendor.Thing.1" gives "Vendor.Thing". progId therefore
  // has to end in its version, or its last name part is lost.
  const std::size_t dot = progId.rfind('.');
  r.versionIndependentProgId = dot == std::string::npos ? progId : progId.substr(0, dot);
  r.appId = appId;
  r.appIdDescription = appName;
  r.inprocServer = com::ModulePath(address);
  // Reads back inprocServer, so the line above has to come first.
  r.moduleName = r.inprocServer->filename().string();
  r.typeLib = library.libid;
  r.categories.push_back(com::CATID_Programmable);
  return r;
}

namespace {

// The registration's texts never follow the user's locale: the calling thread runs in the "C"
// locale while it writes them, and gets its own back after.
class MachineLocaleScope {
public:
  // newlocale gives 0 on failure; the scope then changes nothing, and the destructor returns
  // early.
  MachineLocaleScope() : c_(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0))) {
    if (c_ != static_cast<locale_t>(0)) previous_ = uselocale(c_);
  }
  ~MachineLocaleScope() {
    if (c_ == static_cast<locale_t>(0)) return;
    // The old locale goes back first, because freeing a locale that the thread still uses is
    // undefined.
    uselocale(previous_);
    freelocale(c_);
  }
  // A copy would free c_ a second time.
  MachineLocaleScope(const MachineLocaleScope&) = delete;
  MachineLocaleScope& operator=(const MachineLocaleScope&) = delete;

private:
  locale_t c_;
  locale_t previous_ = static_cast<locale_t>(0);
};

}  // namespace

com::HRESULT RegisterModule(const ModuleRegistration& module) {
  const MachineLocaleScope locale;
  com::ClassRegistry& registry = com::ClassRegistry::Instance();
  const com::HRESULT hr = registry.Register(module.entry, kv::base::SettingsScope::User);
  // The type library is registered under the class's server path, so without a library or a path
  // the class's result is final.
  if (com::Failed(hr) || module.library == nullptr || !module.entry.inprocServer) return hr;
  return registry.RegisterTypeLibrary(module.library->libid, module.library->major, module.library->minor,
                                      module.libraryHelp, *module.entry.inprocServer, kv::base::SettingsScope::User);
}

com::HRESULT UnregisterModule(const ModuleRegistration& module) {
  const MachineLocaleScope locale;
  com::ClassRegistry& registry = com::ClassRegistry::Instance();
  com::HRESULT result = com::S_OK;
  if (module.library != nullptr)
    result = registry.UnregisterTypeLibrary(module.library->libid, module.library->major, module.library->minor,
                                            kv::base::SettingsScope::User);
  const com::HRESULT hr = registry.Unregister(module.entry, kv::base::SettingsScope::User);
  // Both removals have run by now, whether or not the first failed; the type library's failure is
  // reported before the class's.
  return com::Failed(result) ? result : hr;
}

void StartModule(const void* address, const std::string& title) {
  HelpFilePath() = FindHelpFile(com::ModulePath(address), title);
  if (HelpFilePath().empty()) kv::base::TraceLine("add-in " + title + ": no help file found");
}

}  // namespace kv::addin_module
