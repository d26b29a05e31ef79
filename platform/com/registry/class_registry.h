#pragma once
// The class registry: the Classes\ subtree of the settings store, in the user scope and, for
// classes installed for all users, the machine scope. A user key hides a machine key of the
// same path; a hive that is not safely owned has its Classes\ entries ignored (traced).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/settings/settings_store.h"
#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

/// The component category of classes usable from scripts.
inline constexpr CATID CATID_Programmable = Guid::Parse("40FC6ED5-2438-11CF-A3DB-080036F12502").value();

/// A program that serves a class out of process.
struct LocalServerEntry {
  std::filesystem::path path;           // absolute
  std::vector<std::string> arguments;   // the automation switch and any fixed arguments
  friend bool operator==(const LocalServerEntry&, const LocalServerEntry&) = default;
};

/// Everything Register writes for one class. Empty texts and absent options write nothing.
struct ClassRegistration {
  CLSID clsid;
  std::string description;
  std::string progId;                    // versioned ("Kelvane.Application.6") or the only one
  std::string versionIndependentProgId;  // "Kelvane.Application", with CurVer = progId
  std::optional<Guid> appId;
  std::string moduleName;                // AppID\<module name> (with appId)
  std::string appIdDescription;          // AppID\{appId}'s text; empty: the module name, else the description
  std::optional<Guid> typeLib;
  std::string version;
  std::optional<LocalServerEntry> localServer;
  std::optional<std::filesystem::path> inprocServer;  // absolute path of the shared library
  std::vector<CATID> categories;
};

class ClassRegistry {
public:
  static ClassRegistry& Instance();

  /// "{...}" is parsed directly; otherwise the ProgID's CLSID, following CurVer once.
  /// CO_E_CLASSSTRING for an unknown ProgID or unreadable text, E_POINTER for a null out.
  HRESULT CLSIDFromProgID(std::string_view text, CLSID* out) const;
  /// REGDB_E_CLASSNOTREG when the class has no ProgID entry.
  HRESULT ProgIDFromCLSID(const CLSID& clsid, std::string* out) const;
  std::vector<CLSID> ClassesInCategory(const CATID& category) const;
  /// Null when absent or when the path is not absolute (traced).
  std::optional<LocalServerEntry> LocalServer(const CLSID& clsid) const;
  std::optional<std::filesystem::path> InprocServer(const CLSID& clsid) const;
  /// The InprocServer path exactly as stored (may be relative); null when absent.
  std::optional<std::string> InprocServerText(const CLSID& clsid) const;
  /// True when any trusted scope has the class's key.
  bool IsRegistered(const CLSID& clsid) const;

  /// Writes the keys of the class. E_INVALIDARG for a null CLSID or a relative server path,
  /// E_ACCESSDENIED when the scope cannot be written.
  HRESULT Register(const ClassRegistration& entry, kv::base::SettingsScope scope);
  /// Removes only what Register wrote: the class key, the ProgID keys that still name this
  /// class, and the AppID keys when no other class of the scope uses them.
  HRESULT Unregister(const ClassRegistration& entry, kv::base::SettingsScope scope);

  /// Writes Classes\TypeLib\{libid}\<major.minor> with the library name and its module path.
  HRESULT RegisterTypeLibrary(const Guid& libid, std::uint16_t major, std::uint16_t minor, std::string_view name,
                              const std::filesystem::path& module, kv::base::SettingsScope scope);
  /// Removes Classes\TypeLib\{libid}\<major.minor>, and the library's key and the TypeLib key
  /// when nothing else is left in them.
  HRESULT UnregisterTypeLibrary(const Guid& libid, std::uint16_t major, std::uint16_t minor,
                                kv::base::SettingsScope scope);
};

}  // namespace kv::com
