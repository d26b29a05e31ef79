#pragma once
// The running-object table (objects by item name) and the active objects (by class), the part
// that lives in this process.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/values/unknown.h"
#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

/// An item name: "!Kelvane.Application:4711".
struct ItemName {
  char delimiter = '!';
  std::string item;
  std::string DisplayName() const { return std::string(1, delimiter) + item; }
};

/// Success: the name was registered already (the new entry is added too).
inline constexpr HRESULT MK_S_MONIKERALREADYREGISTERED = 0x000401E7;
/// Register flag: the entry keeps its object alive (holds a reference). Without it the entry
/// is weak: it holds none, so that a server's own entry does not keep the server running, and
/// its owner revokes it before the object dies.
inline constexpr unsigned ROTFLAGS_REGISTRATIONKEEPSALIVE = 1;

class RunningObjectTable {
public:
  /// Cookies are non-zero, unique and never reused.
  HRESULT Register(unsigned flags, IUnknown* object, const ItemName& name, std::uint32_t* cookie);
  /// E_INVALIDARG for a cookie not (or no longer) registered.
  HRESULT Revoke(std::uint32_t cookie);
  /// This process's entry, else another process's published one; MK_E_UNAVAILABLE when no
  /// entry has the name.
  HRESULT GetObject(const ItemName& name, IUnknown** out) const;
  /// This process's entries only.
  HRESULT GetObjectInProcess(const ItemName& name, IUnknown** out) const;
  std::vector<std::string> DisplayNames() const;
};

/// The process's table.
RunningObjectTable* GetRunningObjectTable();

enum class ActiveObjectFlags { Strong = 0, Weak = 1 };

/// A weak entry holds no reference: its owner revokes it before the object dies.
HRESULT RegisterActiveObject(IUnknown* object, const CLSID& clsid, ActiveObjectFlags flags, std::uint32_t* cookie);
/// E_INVALIDARG for an unknown cookie.
HRESULT RevokeActiveObject(std::uint32_t cookie);
/// This process's entry, else another process's published one; MK_E_UNAVAILABLE when none is
/// registered for clsid.
HRESULT GetActiveObject(const CLSID& clsid, IUnknown** out);
/// This process's entries only.
HRESULT GetActiveObjectInProcess(const CLSID& clsid, IUnknown** out);

/// The remote layer's publication of running and active objects for other processes of the
/// user, and its look-up of theirs.
struct RemoteObjectTable {
  void (*publishActive)(const CLSID& clsid) = nullptr;
  void (*revokeActive)(const CLSID& clsid) = nullptr;
  HRESULT (*getActive)(const CLSID& clsid, IUnknown** out) = nullptr;
  void (*publishRunning)(const std::string& displayName) = nullptr;
  void (*revokeRunning)(const std::string& displayName) = nullptr;
  HRESULT (*getRunning)(const std::string& displayName, IUnknown** out) = nullptr;
};
void SetRemoteObjectTable(RemoteObjectTable table);

}  // namespace kv::com
