// The plug-in OndrelAddin: the class "VIDorur.Ondrel.1" that the add-in host creates; its
// OnCommand runs the harmonic analysis of the active results window's contour in the
// harmonics dialog.

#include "addins/harmonics/engine/command.h"
#include "addins/harmonics/engine/settings_file.h"
#include "addins/harmonics/gui/dialogs/harmonics_dialog.h"
#include "addins/sketch/module/addin_object.h"
#include "platform/com/registry/plugin.h"

namespace {

namespace com = kv::com;
using kv::addin_module::CommandObject;

const com::CLSID kClsid = com::Guid::Parse("F18B5A3F-25C6-4CBF-830E-E271DFBE8732").value();
const com::Guid kAppId = com::Guid::Parse("54E32F43-9FD8-4EFD-B776-1B2A18BF0997").value();

com::HRESULT Command(com::IDispatch* application) {
  return ondrel::RunHarmonicsCommand(application, [](ondrel::SectionSource& source, ondrel::HarmonicAnalysis& analysis) {
    ondrel::SettingsFile settings;
    ondrel::gui::HarmonicsDialog dialog(source, analysis, settings);
    dialog.exec();
  });
}

com::ClassRegistration Registration() {
  return kv::addin_module::MakeRegistration(kClsid, "KV add-in to browse harmonics", "VIDorur.Ondrel.1", kAppId,
                                            "OndrelAddin.so", reinterpret_cast<const void*>(&Registration));
}

}  // namespace

using kv::com::HRESULT;

KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }

KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID* clsid, const kv::com::IID* iid, void** out) {
  if (!clsid || !iid || !out) return kv::com::E_POINTER;
  *out = nullptr;
  if (*clsid != kClsid) return kv::com::CLASS_E_CLASSNOTAVAILABLE;
  CommandObject::Command() = Command;
  return kv::com::GetClassFactory<CommandObject>(*iid, out);
}

KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::ThisModule::CanUnloadNow(); }

KV_PLUGIN_EXPORT HRESULT DllRegisterServer() {
  return kv::com::ClassRegistry::Instance().Register(Registration(), kv::base::SettingsScope::User);
}

KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() {
  return kv::com::ClassRegistry::Instance().Unregister(Registration(), kv::base::SettingsScope::User);
}
