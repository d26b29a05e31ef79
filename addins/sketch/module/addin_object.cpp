/*
 * Turns a late-bound call of OnCommand into a call of the one command function the module has set.
 * A host asks GetIDsOfNames for the id and passes it to Invoke, which checks id, call kind and
 * argument count, picks out the application and runs Command(). MakeRegistration stands apart from
 * that path and fills the record under which the class is registered.
 */
#include "addins/sketch/module/addin_object.h"

#include "platform/com/registry/plugin.h"

namespace kv::addin_module {

// A static inside the function exists from the first use on, whatever the order in which other
// statics are set up. It is empty until the module assigns it, and Invoke then answers S_FALSE.
CommandFunction& CommandObject::Command() {
  static CommandFunction command;
  return command;
}

com::HRESULT CommandObject::GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t count,
                                          com::LocaleId, com::DISPID* ids) {
  if (names == nullptr || ids == nullptr || count != 1) return com::E_INVALIDARG;
  // The comparison is case-sensitive: "oncommand" is unknown.
  ids[0] = names[0].ToUtf8() == "OnCommand" ? kOnCommand : com::DISPID_UNKNOWN;
  return ids[0] == com::DISPID_UNKNOWN ? com::DISP_E_UNKNOWNNAME : com::S_OK;
}

com::HRESULT CommandObject::Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t flags,
                                   com::DispParams* params, com::Variant* result, com::ExcepInfo*, std::uint32_t*) {
  if (member != kOnCommand) return com::DISP_E_MEMBERNOTFOUND;
  if ((flags & com::DISPATCH_METHOD) == 0) return com::DISP_E_MEMBERNOTFOUND;
  if (params == nullptr || params->count != 3) return com::DISP_E_BADPARAMCOUNT;
  // Arguments arrive last first: flags, menu text, application.
  const com::Variant& app = params->args[2];
  // An argument of another type is treated as no application rather than as an error.
  com::IDispatch* application = app.Type() == com::VT_DISPATCH ? app.Dispatch() : nullptr;
  const com::HRESULT hr = Command() ? Command()(application) : com::S_FALSE;
  // The command's own result travels in the value, for example S_FALSE as the integer 1, while the
  // call itself reports S_OK.
  if (result != nullptr) *result = com::Variant::FromI4(static_cast<std::int32_t>(hr));
  return com::S_OK;
}

com::ClassRegistration MakeRegistration(const com::CLSID& clsid, const std::string& description,
                                        const std::string& progId, const com::Guid& appId,
                                        const std::string& moduleName, const void* address) {
  com::ClassRegistration r;
  r.clsid = clsid;
  r.description = description;
  r.progId = progId;
  // Cuts the last part, whatever it is: "Vendor.Class.1" gives "Vendor.Class". A name without a
  // dot is used whole.
  const std::size_t dot = progId.rfind('.');
  r.versionIndependentProgId = dot == std::string::npos ? progId : progId.substr(0, dot);
  r.appId = appId;
  r.moduleName = moduleName;
  r.inprocServer = com::ModulePath(address);
  r.categories.push_back(com::CATID_Programmable);
  return r;
}

}  // namespace kv::addin_module
