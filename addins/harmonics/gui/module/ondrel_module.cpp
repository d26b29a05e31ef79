// The plug-in OndrelAddin: the class "VIDorur.Ondrel.1" that the add-in host creates; its
// OnCommand runs the harmonic analysis of the active results window's contour in the
// harmonics dialog.

#include <mutex>

#include "addins/harmonics/engine/command.h"
#include "addins/harmonics/engine/settings_file.h"
#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"
#include "addins/harmonics/idl/ondrel.h"
#include "addins/module/addin_object.h"
#include "platform/base/res/resource_module.h"
#include "platform/com/registry/plugin.h"
#include "res/ondrel.h"

namespace {

namespace com = kv::com;
using Addin = kv::addin_module::CommandObject<OndrelAddinLib::IOndrel>;

// Both registering and unregistering pass this one id, so the two agree on the application the
// entry belongs to.
const com::Guid kAppId = com::Guid::Parse("54E32F43-9FD8-4EFD-B776-1B2A18BF0997").value();

// The settings are declared before the dialog that refers to them, so they outlive it. exec()
// returns only once the dialog has closed, so the source and the analysis need to last no longer
// than this callback.
com::HRESULT Command(com::IDispatch* application) {
  return ondrel::RunHarmonicsCommand(application, [](ondrel::SectionSource& source, ondrel::HarmonicAnalysis& analysis) {
    ondrel::SettingsFile settings;
    ondrel::gui::HarmonicsDialog dialog(source, analysis, settings);
    dialog.exec();
  });
}

// Built afresh for each call and used by both DllRegisterServer and DllUnregisterServer, so that
// what one writes the other can find and remove.
kv::addin_module::ModuleRegistration Registration() {
  kv::addin_module::ModuleRegistration module;
  module.entry = kv::addin_module::MakeRegistration(OndrelAddinLib::CLSID_Ondrel, "KV add-in to browse harmonics",
                                                    "VIDorur.Ondrel.1", kAppId, "OndrelAddin",
                                                    OndrelAddinLib::OndrelAddinLibTypeLibrary(),
                                                    reinterpret_cast<const void*>(&Registration));
  module.library = &OndrelAddinLib::OndrelAddinLibTypeLibrary();
  module.libraryHelp = "OndrelAddin 1.0 Type Library";
  return module;
}

// The module's start-up: the help file, found under the application title (string 57344).
void Start() {
  // A host may ask for the class many times and from several threads. call_once runs the start-up
  // once and makes the other callers wait until it is done.
  static std::once_flag once;
  std::call_once(once, [] {
    // The scope comes before LoadResString so that the title is looked up among this module's
    // resources.
    const kv::base::ModuleScope scope(kv::res::ondrel::Module());
    kv::addin_module::StartModule(reinterpret_cast<const void*>(&Start), kv::base::LoadResString(57344));
  });
}

}  // namespace

using kv::com::HRESULT;

KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }

// With a null pointer nothing is written. Past that check *out is cleared first, so a caller
// asking for another class gets a null along with the error.
KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID* clsid, const kv::com::IID* iid, void** out) {
  if (!clsid || !iid || !out) return kv::com::E_POINTER;
  *out = nullptr;
  if (*clsid != OndrelAddinLib::CLSID_Ondrel) return kv::com::CLASS_E_CLASSNOTAVAILABLE;
  // The start-up and the command are in place before the factory is handed out, so an object made
  // by it finds both. Setting the command again on a later call stores the same function.
  Start();
  Addin::Command() = Command;
  return kv::com::GetClassFactory<Addin>(*iid, out);
}

KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::ThisModule::CanUnloadNow(); }

KV_PLUGIN_EXPORT HRESULT DllRegisterServer() { return kv::addin_module::RegisterModule(Registration()); }

KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() { return kv::addin_module::UnregisterModule(Registration()); }
