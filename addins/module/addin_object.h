#pragma once
// The add-ins' plug-in code that both modules compile: the automation object whose one method
// "OnCommand" (application, menu text, flags; dispatch id 1, the first slot after IDispatch's)
// runs the add-in's command, over the command interface of the module's type library, and the
// registration of its class and type library (ProgID, version-independent ProgID, application
// id, the shared library as its in-process server, the programmable category).

#include <cstdint>
#include <functional>
#include <string>

#include "platform/com/core/object.h"
#include "platform/com/core/type_info.h"
#include "platform/com/registry/class_registry.h"

namespace kv::addin_module {

namespace com = kv::com;

/// The command: the application object the host hands over (may be null); its result is what
/// OnCommand returns.
using CommandFunction = std::function<com::HRESULT(com::IDispatch* application)>;

/// The add-in object over the module's command interface I (a dual interface whose only member
/// is OnCommand). It keeps no state between commands.
template <class I>
class CommandObject : public com::Object<CommandObject<I>, I> {
public:
  /// The command every object of this module runs (set by the module once).
  static CommandFunction& Command() {
    static CommandFunction command;
    return command;
  }
  com::HRESULT OnCommand(com::IDispatch* application, const com::BString&, std::int32_t) override {
    return Command() ? Command()(application) : com::S_FALSE;
  }
};

/// What a module registers: its class and its type library.
struct ModuleRegistration {
  com::ClassRegistration entry;
  /// The type library, registered under its help string.
  const com::TypeLibrary* library = nullptr;
  std::string libraryHelp;
};

/// The class's registration for the library that holds address: the class key with its
/// type library, the ProgIDs, and the application id whose key carries appName and whose
/// module key is the library's file name.
com::ClassRegistration MakeRegistration(const com::CLSID& clsid, const std::string& description,
                                        const std::string& progId, const com::Guid& appId,
                                        const std::string& appName, const com::TypeLibrary& library,
                                        const void* address);

/// DllRegisterServer: the class, then the type library (in the user's scope); the first
/// failure or S_OK.
com::HRESULT RegisterModule(const ModuleRegistration& module);
/// DllUnregisterServer: the class and the type library, then the application id's keys.
com::HRESULT UnregisterModule(const ModuleRegistration& module);

/// The module's start-up, once per loaded module: its help file, looked for from the shared
/// library that holds address under its application title (HelpFilePath()).
void StartModule(const void* address, const std::string& title);

}  // namespace kv::addin_module
