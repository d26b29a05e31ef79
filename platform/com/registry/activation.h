#pragma once
// Creating objects by class: class objects registered by this process, in-process plug-ins,
// and (through the remote layer's activator) local servers.

#include <cstdint>
#include <string_view>

#include "platform/com/values/unknown.h"
#include "platform/com/registry/class_registry.h"

namespace kv::com {

enum ClassContext : unsigned {
  CtxInprocServer = 1,
  CtxLocalServer = 4,
  CtxRemoteServer = 16,  // accepted; means the same as CtxLocalServer
  CtxAll = 1 | 4 | 16,
};

enum class RegisterClass { SingleUse, MultipleUse };

/// Makes factory this process's class object of clsid. CO_E_OBJISREG when one is registered.
/// Cookies are non-zero and never reused.
HRESULT RegisterClassObject(const CLSID& clsid, IUnknown* factory, RegisterClass use, std::uint32_t* cookie);
/// E_INVALIDARG for an unknown cookie.
HRESULT RevokeClassObject(std::uint32_t cookie);

/// The class object of clsid, tried in order: this process's registered class object, the
/// in-process server, the local server. REGDB_E_CLASSNOTREG without an entry.
HRESULT GetClassObject(const CLSID& clsid, unsigned contexts, const IID& iid, void** out);

/// A new object of clsid queried for iid. An outer object gives CLASS_E_NOAGGREGATION; an
/// in-process server that cannot be loaded CO_E_SERVER_EXEC_FAILURE.
HRESULT CreateInstance(const CLSID& clsid, IUnknown* outer, unsigned contexts, const IID& iid, void** out);
/// The same by programmatic identifier (or "{clsid}"); CO_E_CLASSSTRING for an unknown one.
HRESULT CreateInstance(std::string_view progId, IUnknown* outer, unsigned contexts, const IID& iid, void** out);

/// Puts a running object in its running state; every object here is running: S_OK.
HRESULT OleRun(IUnknown* object);

/// The remote layer's way to reach a local server's class object: a running server that
/// published the class, else the registered server (null when none is registered) started.
/// REGDB_E_CLASSNOTREG when neither exists. None installed means local servers are not
/// reachable (CO_E_SERVER_EXEC_FAILURE).
using LocalActivator = HRESULT (*)(const CLSID& clsid, const LocalServerEntry* server, const IID& iid, void** out);
void SetLocalActivator(LocalActivator activator);

/// The remote layer's publication of this process's class objects for other processes:
/// publish answers CO_E_OBJISREG when another live process serves the class.
struct ClassObjectPublisher {
  HRESULT (*publish)(const CLSID& clsid) = nullptr;
  void (*revoke)(const CLSID& clsid) = nullptr;
};
void SetClassObjectPublisher(ClassObjectPublisher publisher);

/// The class object this process registered for clsid, queried for iid;
/// REGDB_E_CLASSNOTREG when none.
HRESULT GetRegisteredClassObject(const CLSID& clsid, const IID& iid, void** out);

/// The next cookie of this process's tables (class objects, running and active objects).
std::uint32_t NextCookie();

}  // namespace kv::com
