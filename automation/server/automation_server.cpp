/*
 * Makes the running program a COM server for its automation classes and takes it down again.
 * Registration stores the classes and the type library in the user's settings, while the start
 * puts live class factories up for clients and, in automation mode, publishes the application
 * object and installs the events that end the program. What the start acquired is kept in one
 * ServerState, from which the stop and RevokeClasses undo it. RevokeClasses may run twice, on the
 * last release and again at the stop, because it clears each cookie it has revoked.
 */
#include "automation/server/automation_server.h"

#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/objects/application_object.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/model_thunk.h"
#include "automation/objects/problem_thunk.h"
#include "automation/server/type_lib_class_map.h"
#include "platform/base/services/trace.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/remote/remote.h"
#include "shell/process_holders.h"

namespace Autoplex {

using kv::com::HRESULT;
using kv::com::S_OK;

namespace {

// The factory of the application class: every client gets the one application object.
class CKelvaneAppClassFactory final : public kv::com::Object<CKelvaneAppClassFactory, kv::com::IClassFactory> {
public:
  // The factory takes no module lock, so merely being registered does not keep the module in use.
  static constexpr kv::com::ObjectLock kObjectLock = kv::com::ObjectLock::None;
  HRESULT CreateInstance(kv::com::IUnknown* outer, const kv::com::IID& iid, void** out) override {
    if (!out) return kv::com::E_POINTER;
    *out = nullptr;
    // The application object exists already and cannot be made part of an outer object.
    if (outer) return kv::com::CLASS_E_NOAGGREGATION;
    // QueryInterface adds the client's reference; a second CreateInstance leads to the same
    // object.
    return CoApplication::Instance().QueryInterface(iid, out);
  }
  HRESULT LockServer(bool lock) override {
    // A client's lock counts in the module like an object it holds, so it puts off the last-unlock
    // event that may end the program.
    if (lock) kv::com::Module::Lock();
    else kv::com::Module::Unlock();
    return S_OK;
  }
};

// Lives from the first start to the end of the process. An activeCookie of 0 means that no active
// object is registered; remoteStarted tells whether this server started the remote layer and so
// must shut it down.
struct ServerState {
  bool running = false;
  bool remoteStarted = false;
  std::vector<std::uint32_t> classCookies;
  std::uint32_t activeCookie = 0;
};

ServerState& State() {
  static ServerState state;
  return state;
}

struct ClassEntry {
  const char* coclass;
  const char* description;
};
// The names must match the coclasses of the type library, since both the CLSID and the ProgID are
// looked up by them.
constexpr ClassEntry kClasses[] = {{"Application", "Kelvane Application"},
                                   {"Problem", "Kelvane Problem"},
                                   {"Model", "Kelvane Model"},
                                   {"DataDoc", "Kelvane Data Document"}};

// Used for registering and unregistering alike, so both name the same entries. A coclass whose
// library ProgID is P gets P.6 as its versioned and P as its version-independent ProgID; one not
// found in the library keeps both empty.
kv::com::ClassRegistration RegistrationOf(const ClassEntry& entry, const std::filesystem::path& program) {
  const kv::com::TypeLibrary& library = AutoplexTypeLibrary();
  kv::com::ClassRegistration registration;
  registration.clsid = FindClsid(entry.coclass);
  registration.description = entry.description;
  for (const kv::com::CoclassInfo& coclass : library.coclasses)
    if (coclass.name == entry.coclass) {
      registration.progId = coclass.progId + ".6";
      registration.versionIndependentProgId = coclass.progId;
    }
  registration.typeLib = library.libid;
  registration.version = "6.6";
  // The command line with which COM starts the program when a client asks for a class that nobody
  // serves yet.
  registration.localServer = kv::com::LocalServerEntry{program, {"-Automation"}};
  registration.categories = {kv::com::CATID_Programmable};
  return registration;
}

void Trace(const std::string& text, HRESULT hr) {
  // The code takes 10 characters and a terminator, as in 0x80004005, so 16 are enough.
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  kv::base::TraceLine("automation: " + text + " (" + code + ")");
}

}  // namespace

HRESULT RegisterAutomationClasses(const std::filesystem::path& program) {
  kv::com::ClassRegistry& registry = kv::com::ClassRegistry::Instance();
  for (const ClassEntry& entry : kClasses) {
    const HRESULT hr = registry.Register(RegistrationOf(entry, program), kv::base::SettingsScope::User);
    // Stops at the first failure; classes registered before it stay registered, and the type
    // library is not reached.
    if (kv::com::Failed(hr)) return hr;
  }
  const kv::com::TypeLibrary& library = AutoplexTypeLibrary();
  return registry.RegisterTypeLibrary(library.libid, library.major, library.minor, library.name, program,
                                      kv::base::SettingsScope::User);
}

HRESULT UnregisterAutomationClasses(const std::filesystem::path& program) {
  kv::com::ClassRegistry& registry = kv::com::ClassRegistry::Instance();
  HRESULT result = S_OK;
  for (const ClassEntry& entry : kClasses) {
    const HRESULT hr = registry.Unregister(RegistrationOf(entry, program), kv::base::SettingsScope::User);
    // Goes on after a failure so that as many classes as possible are removed; the last error is
    // the one returned.
    if (kv::com::Failed(hr)) result = hr;
  }
  return result;
}

namespace {

void RevokeClasses() {
  ServerState& state = State();
  if (state.activeCookie != 0) kv::com::RevokeActiveObject(state.activeCookie);
  state.activeCookie = 0;
  for (std::uint32_t cookie : state.classCookies) kv::com::RevokeClassObject(cookie);
  state.classCookies.clear();
}

}  // namespace

// A second call while running changes nothing. The only failure returned is that of the remote
// layer; a class that cannot be served is just traced.
HRESULT StartAutomationServer(const ServerOptions& options) {
  ServerState& state = State();
  if (state.running) return S_OK;
  if (!kv::com::Apartment::IsInitialized()) kv::com::Apartment::Initialize();
  // If the remote layer is active already, remoteStarted stays false and the stop leaves that
  // layer running.
  if (!kv::com::RemoteActive()) {
    const HRESULT hr = kv::com::InitializeRemote({"KelvaneFennic", true});
    if (kv::com::Failed(hr)) {
      Trace("the automation server cannot listen", hr);
      return hr;
    }
    state.remoteStarted = true;
  }
  struct Factory {
    const char* coclass;
    HRESULT (*make)(const kv::com::IID&, void**);
  };
  const Factory factories[] = {
      {"Problem", &kv::com::GetClassFactory<CProblemThunk>},
      {"Application", [](const kv::com::IID& iid, void** out) { return CKelvaneAppClassFactory::QueryNew(iid, out); }},
      {"DataDoc", &kv::com::GetClassFactory<CDataDocThunk>},
      {"Model", &kv::com::GetClassFactory<CModelThunk>},
  };
  for (const Factory& factory : factories) {
    const kv::com::CLSID clsid = FindClsid(factory.coclass);
    // A coclass that the type library lacks is passed over without failing the start.
    if (clsid == kv::com::IID_NULL) continue;
    kv::com::ComPtr<kv::com::IUnknown> object;
    HRESULT hr = factory.make(kv::com::IUnknown::iid, reinterpret_cast<void**>(object.Put()));
    std::uint32_t cookie = 0;
    if (kv::com::Succeeded(hr))
      hr = kv::com::RegisterClassObject(clsid, object.Get(), kv::com::RegisterClass::MultipleUse, &cookie);
    if (kv::com::Failed(hr)) {
      // Another instance of this user serves the classes already: its clients stay there.
      Trace(std::string("the class ") + factory.coclass + " is not served by this instance", hr);
      // The remaining classes are not tried, but the start goes on and keeps the cookies gathered
      // so far.
      break;
    }
    state.classCookies.push_back(cookie);
  }
  if (options.automation) {
    const kv::com::CLSID clsid = FindClsid("Application");
    kv::com::IUnknown* application = CoApplication::Instance().Identity();
    if (clsid != kv::com::IID_NULL)
      kv::com::RegisterActiveObject(application, clsid, kv::com::ActiveObjectFlags::Weak, &state.activeCookie);
    auto record = std::make_unique<kv::shell::RunningObjectRecord>();
    kv::com::ItemName name;
    // The process id tells instances apart: process 4711 is listed as Kelvane.Application:4711.
    name.item = "Kelvane.Application:" + std::to_string(::getpid());
    if (kv::com::Succeeded(kv::com::GetRunningObjectTable()->Register(0, application, name, &record->cookie)))
      kv::shell::RunningObjectRegistration::Replace(std::move(record));
    if (options.lastRelease) {
      // Once: the last release and the end of the starter may both come.
      auto done = std::make_shared<bool>(false);
      // The lambda is copied into three events, so the flag is shared through a pointer; a bool
      // captured by value would be separate in each copy. User control is tested before the flag
      // is set, so an event ignored while the user has control does not use up the one release.
      auto lastRelease = [done, release = options.lastRelease] {
        if (*done || UserControl()) return;
        *done = true;
        // An ending program takes no new client: one that comes now starts a program of its own.
        RevokeClasses();
        release();
      };
      kv::com::Module::OnLastUnlock(lastRelease);
      // The program a client started ends with that client, also when it was killed or still
      // held objects: unless the user took over or another program is connected.
      kv::com::OnStarterEnded([lastRelease] {
        if (kv::com::OtherClientCount() == 0) lastRelease();
      });
      // A client that closes its connection lets go of everything it held, documents it left
      // open included: with no other client the program ends as on the last release.
      kv::com::OnLastClientClosed(lastRelease);
    }
  }
  // The registration holds only a cookie; this function turns it into a call on the running object
  // table.
  kv::shell::RunningObjectRegistration::SetRevoker(
      [](std::uint32_t cookie) { kv::com::GetRunningObjectTable()->Revoke(cookie); });
  // Set last, so a start that failed to listen can be tried again.
  state.running = true;
  return S_OK;
}

void StopAutomationServer() {
  ServerState& state = State();
  if (!state.running) return;
  // The events are cleared first: the steps below make clients let go, which could otherwise run
  // the last release in the middle of the stop.
  kv::com::Module::OnLastUnlock({});
  kv::com::OnStarterEnded({});
  kv::com::OnLastClientClosed({});
  kv::shell::RunningObjectRegistration::Replace(nullptr);
  RevokeClasses();
  // Clients still holding the application are told it went.
  kv::com::DisconnectObject(CoApplication::Instance().Identity());
  // Shut down after the disconnect, which still needs the connection to reach the clients.
  if (state.remoteStarted) kv::com::ShutdownRemote();
  state.remoteStarted = false;
  state.running = false;
}

bool AutomationServerRunning() { return State().running; }

}  // namespace Autoplex
