// An in-process add-in for the add-in host's tests: "OnStart" and "OnCommand" called by name
// with the application object, whose active document's name it reads back through that
// object. "Log" returns what it was told, one line per call.

#include <string>

#include "platform/com/core/object.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/registry/plugin.h"

namespace {

namespace com = kv::com;

// Used both for the registration and for the check in DllGetClassObject. The two must agree, or
// the registered class would be refused when it is asked for.
const com::CLSID kClsid = com::Guid::Parse("3D7A9C51-2E84-4B6F-9A1D-5C0E8F2B7A63").value();

// GetIDsOfNames hands these out and Invoke matches them, so a new member needs an entry in both.
constexpr com::DISPID kOnStart = 1, kOnCommand = 2, kLog = 3;

// A property of an automation object read by name; an empty variant when that fails.
com::Variant GetProperty(com::IDispatch* object, const char* name) {
  com::Variant result;
  if (object == nullptr) return result;
  const com::BString member = com::BString::FromUtf8(name);
  com::DISPID id = com::DISPID_UNKNOWN;
  if (com::Failed(object->GetIDsOfNames(com::IID_NULL, &member, 1, 0x400, &id))) return result;
  com::DispParams none;
  // On failure a new variant is returned instead of the result, which the failed call may already
  // have touched.
  if (com::Failed(object->Invoke(id, com::IID_NULL, 0x400, com::DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr)))
    return com::Variant();
  return result;
}

// The name of the application's active document, "-" when there is none.
std::string ActiveDocumentName(com::IDispatch* application) {
  // The variant has to outlive the next read, which goes through the object pointer it holds.
  const com::Variant document = GetProperty(application, "ActiveDocument");
  // A variant of type VT_DISPATCH may still hold a null pointer, so both are checked.
  if (document.Type() != com::VT_DISPATCH || document.Dispatch() == nullptr) return "-";
  const com::Variant name = GetProperty(document.Dispatch(), "Name");
  return name.Type() == com::VT_BSTR ? name.String().ToUtf8() : "-";
}

class TestAddin final : public com::Object<TestAddin, com::IDispatch> {
public:
  com::HRESULT GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t count, com::LocaleId,
                             com::DISPID* ids) override {
    // Takes one name per call. Names of arguments would follow the member's name, so calls with
    // named arguments are refused here.
    if (names == nullptr || ids == nullptr || count != 1) return com::E_INVALIDARG;
    const std::string name = names[0].ToUtf8();
    ids[0] = name == "OnStart" ? kOnStart : name == "OnCommand" ? kOnCommand : name == "Log" ? kLog : com::DISPID_UNKNOWN;
    return ids[0] == com::DISPID_UNKNOWN ? com::DISP_E_UNKNOWNNAME : com::S_OK;
  }
  com::HRESULT Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t flags, com::DispParams* params,
                      com::Variant* result, com::ExcepInfo*, std::uint32_t*) override {
    if (params == nullptr) return com::E_INVALIDARG;
    // Tests the bit only, so a caller that combines the property flag with the method flag can
    // still read the log. A null result is allowed.
    if (member == kLog && (flags & com::DISPATCH_PROPERTYGET) != 0) {
      if (result != nullptr) *result = com::Variant::FromUtf8(log_);
      return com::S_OK;
    }
    // Here the flags must be the method flag alone; any combination is refused, also for OnStart
    // and OnCommand.
    if (flags != com::DISPATCH_METHOD) return com::DISP_E_MEMBERNOTFOUND;
    // Arguments arrive last first.
    if (member == kOnStart && params->count == 1 && params->args[0].Type() == com::VT_DISPATCH) {
      // Adds "start -" and a line end when the application has no active document.
      log_ += "start " + ActiveDocumentName(params->args[0].Dispatch()) + "\n";
      return com::S_OK;
    }
    // The caller's order is application, text, number, so the number stands in args[0] and the
    // application in args[2]. The types are checked before the values are read. A call with "Run"
    // and 7 and no document adds "command Run 7 -".
    if (member == kOnCommand && params->count == 3 && params->args[0].Type() == com::VT_I4 &&
        params->args[1].Type() == com::VT_BSTR && params->args[2].Type() == com::VT_DISPATCH) {
      log_ += "command " + params->args[1].String().ToUtf8() + " " + std::to_string(params->args[0].I4()) + " " +
              ActiveDocumentName(params->args[2].Dispatch()) + "\n";
      return com::S_OK;
    }
    return com::DISP_E_BADPARAMCOUNT;
  }

private:
  // Belongs to one object, so the log must be read from the same object that received the calls.
  std::string log_;
};

com::ClassRegistration Registration() {
  com::ClassRegistration r;
  r.clsid = kClsid;
  r.description = "Add-in host test add-in";
  r.progId = "KvTest.InprocAddin.1";
  r.versionIndependentProgId = "KvTest.InprocAddin";
  // The address of a function in this library leads to the library's own file and not to that of
  // the program that loaded it.
  r.inprocServer = com::ModulePath(reinterpret_cast<const void*>(&Registration));
  r.categories.push_back(com::CATID_Programmable);
  return r;
}

}  // namespace

using kv::com::HRESULT;

KV_PLUGIN_EXPORT std::uint32_t kvComAbiVersion() { return kv::com::kComAbiVersion; }

KV_PLUGIN_EXPORT HRESULT DllGetClassObject(const kv::com::CLSID* clsid, const kv::com::IID* iid, void** out) {
  if (!clsid || !iid || !out) return kv::com::E_POINTER;
  *out = nullptr;
  // The out pointer is already null at this point, so a refused caller is not left with a stale
  // one.
  if (*clsid != kClsid) return kv::com::CLASS_E_CLASSNOTAVAILABLE;
  return kv::com::GetClassFactory<TestAddin>(*iid, out);
}

KV_PLUGIN_EXPORT HRESULT DllCanUnloadNow() { return kv::com::ThisModule::CanUnloadNow(); }

KV_PLUGIN_EXPORT HRESULT DllRegisterServer() {
  return kv::com::ClassRegistry::Instance().Register(Registration(), kv::base::SettingsScope::User);
}

// The scope must be the one used for registering, or the entries would stay behind in the other.
KV_PLUGIN_EXPORT HRESULT DllUnregisterServer() {
  return kv::com::ClassRegistry::Instance().Unregister(Registration(), kv::base::SettingsScope::User);
}
