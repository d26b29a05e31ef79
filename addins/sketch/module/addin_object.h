#pragma once
// The add-ins' plug-in code that both modules compile: an automation object whose one method
// "OnCommand" (application, menu text, flags; dispatch id 1) runs the add-in's command, and
// the registration of its class (ProgID, version-independent ProgID, application id, the
// shared library as its in-process server, the programmable category).

#include <functional>
#include <string>

#include "platform/com/core/object.h"
#include "platform/com/registry/class_registry.h"

namespace kv::addin_module {

namespace com = kv::com;

/// The command: the application object the host hands over (may be null).
using CommandFunction = std::function<com::HRESULT(com::IDispatch* application)>;

class CommandObject : public com::Object<CommandObject, com::IDispatch> {
public:
  static constexpr com::DISPID kOnCommand = 1;
  /// The command every object of this module runs (set by the module once).
  static CommandFunction& Command();

  com::HRESULT GetIDsOfNames(const com::IID&, const com::BString* names, std::uint32_t count, com::LocaleId,
                             com::DISPID* ids) override;
  com::HRESULT Invoke(com::DISPID member, const com::IID&, com::LocaleId, std::uint16_t flags,
                      com::DispParams* params, com::Variant* result, com::ExcepInfo*, std::uint32_t*) override;
};

/// The class's registration for the library that holds address.
com::ClassRegistration MakeRegistration(const com::CLSID& clsid, const std::string& description,
                                        const std::string& progId, const com::Guid& appId,
                                        const std::string& moduleName, const void* address);

}  // namespace kv::addin_module
