// The plug-in Sketchport: the class "VIDorur.InsertSolidWorksSketch.1" that the add-in host
// creates; its OnCommand runs the sketch import with the platform's file dialog and the
// selection dialog.

#include <QFileDialog>
#include <mutex>

#include "addins/sketch/engine/import_command.h"
#include "addins/sketch/gui/dialogs/sketch_dialog.h"
#include "addins/sketch/idl/sketchport.h"
#include "addins/module/addin_object.h"
#include "platform/base/res/resource_module.h"
#include "platform/com/registry/plugin.h"
#include "res/sketchport.h"

namespace {

namespace com = kv::com;
using Addin = kv::addin_module::CommandObject<SketchportLib::IKVInsertSWSketch>;

// The class object and the registry use the interface's identifier; the type library lists the
// class under one of its own.
const com::CLSID kClsid = SketchportLib::IKVInsertSWSketch::iid;
// The application id is separate from the class id: it differs in its second group, CDE6 against
// the class's CDE9.
const com::Guid kAppId = com::Guid::Parse("4E72FFE7-CDE6-44CF-80C3-BC830D3ADF43").value();

// Both dialogs are handed over as callbacks, so the import decides if and when each is shown; its
// result goes back to the host unchanged.
com::HRESULT Command(com::IDispatch* application) {
  sketchport::ImportUi ui;
  ui.chooseFile = []() -> std::optional<std::string> {
    // The dialog has no parent window and starts without a title or folder; cancelling it gives an
    // empty string, which becomes nullopt.
    const QString path = QFileDialog::getOpenFileName(
        nullptr, QString(), QString(),
        "SolidWorks Parts (*.sldprt);;SolidWorks Assemblies (*.sldasm);;All Files (*)");
    if (path.isEmpty()) return std::nullopt;
    // toStdString encodes as UTF-8, so names with other than ASCII letters keep their characters.
    return path.toStdString();
  };
  // The sketch pointer comes from the map and not from the dialog, so it stays good after the
  // local dialog is destroyed.
  ui.chooseSketch = [](const sketchport::SketchMap& map, const std::string& caption) -> std::optional<sketchport::cad::Sketch*> {
    sketchport::gui::SketchDialog dialog(map, caption);
    // Cancelled (nullopt) and accepted without a sketch (a null pointer) are different answers:
    // the import ends silently on the first and shows a message on the second.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.Chosen();
  };
  return sketchport::RunImportCommand(application, ui);
}

// Built afresh on each call and used for both registering and unregistering, so the two work on
// the same identifiers.
kv::addin_module::ModuleRegistration Registration() {
  kv::addin_module::ModuleRegistration module;
  // The address of this function lies inside the plug-in, which is how the library file to
  // register is found.
  module.entry = kv::addin_module::MakeRegistration(kClsid, "Kelvane addin class to insert shape into model",
                                                    "VIDorur.InsertSolidWorksSketch.1", kAppId, "Sketchport",
                                                    SketchportLib::SketchportLibTypeLibrary(),
                                                    reinterpret_cast<const void*>(&Registration));
  // Only the address is stored, so the type library object must outlive the returned record.
  module.library = &SketchportLib::SketchportLibTypeLibrary();
  module.libraryHelp = "Sketchport 1.0 Type Library";
  return module;
}

// The module's start-up: the help file, found under the application title (string 57344).
void Start() {
  // The host may ask for the class object repeatedly and from several threads; one caller runs the
  // start-up while the others wait for it to finish.
  static std::once_flag once;
  std::call_once(once, [] {
    // The scope has to be open before string 57344 is loaded, as it selects this add-in's
    // resources for the lookup.
    const kv::base::ModuleScope scope(kv::res::sketchport::Module());
    kv::addin_module::StartModule(reinterpret_cast<const void*>(&Start), kv::base::LoadResString(57344));
  });
}

}  // namespace

using kv::com::HRESULT;

KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }

KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID* clsid, const kv::com::IID* iid, void** out) {
  // The pointers are checked first because the next statement already writes through out.
  if (!clsid || !iid || !out) return kv::com::E_POINTER;
  *out = nullptr;
  // A request for another class ends here, before the start-up has run.
  if (*clsid != kClsid) return kv::com::CLASS_E_CLASSNOTAVAILABLE;
  Start();
  // Set before the factory is handed out, so that an object it creates already finds its command;
  // a repeated call assigns the same function again.
  Addin::Command() = Command;
  return kv::com::GetClassFactory<Addin>(*iid, out);
}

KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::ThisModule::CanUnloadNow(); }

KV_PLUGIN_EXPORT HRESULT DllRegisterServer() { return kv::addin_module::RegisterModule(Registration()); }

KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() { return kv::addin_module::UnregisterModule(Registration()); }
