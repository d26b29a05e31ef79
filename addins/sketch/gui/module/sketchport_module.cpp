// The plug-in Sketchport: the class "VIDorur.InsertSolidWorksSketch.1" that the add-in host
// creates; its OnCommand runs the sketch import with the platform's file dialog and the
// selection dialog.

#include <QFileDialog>

#include "addins/sketch/engine/import_command.h"
#include "addins/sketch/gui/dialogs/sketch_dialog.h"
#include "addins/sketch/module/addin_object.h"
#include "platform/com/registry/plugin.h"

namespace {

namespace com = kv::com;
using kv::addin_module::CommandObject;

const com::CLSID kClsid = com::Guid::Parse("4E72FFE7-CDE9-44CF-80C3-BC830D3ADF43").value();
const com::Guid kAppId = com::Guid::Parse("4E72FFE7-CDE6-44CF-80C3-BC830D3ADF43").value();

com::HRESULT Command(com::IDispatch* application) {
  sketchport::ImportUi ui;
  ui.chooseFile = []() -> std::optional<std::string> {
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QString(), QString(),
        "SolidWorks Parts (*.sldprt);;SolidWorks Assemblies (*.sldasm);;All Files (*)");
    if (path.isEmpty()) return std::nullopt;
    return path.toStdString();
  };
  ui.chooseSketch = [](const sketchport::SketchMap& map, const std::string& caption) -> std::optional<sketchport::cad::Sketch*> {
    sketchport::gui::SketchDialog dialog(map, caption);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
  };
  return sketchport::RunImportCommand(application, ui);
}

com::ClassRegistration Registration() {
  return kv::addin_module::MakeRegistration(kClsid, "Kelvane addin class to insert shape into model",
                                            "VIDorur.InsertSolidWorksSketch.1", kAppId, "Sketchport.so",
                                            reinterpret_cast<const void*>(&Registration));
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
