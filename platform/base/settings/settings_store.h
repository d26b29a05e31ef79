#pragma once
// The settings store: the registry's role. A tree of keys with typed values in two scopes
// (user and machine), each kept in one "KVREG 1" file and replaced atomically on every write.
//
// User scope:    $XDG_CONFIG_HOME/kelvane/user.kvreg (default ~/.config), folder 0700, file 0600.
// Machine scope: kelvane/machine.kvreg in the first folder of $XDG_CONFIG_DIRS (default /etc/xdg).
//
// Every call is independent: a read re-parses the file when it changed since the last call (so
// another process's change is seen), a write takes an exclusive lock on "<file>.lock", re-reads,
// applies its change and replaces the file. Key and value names are compared ignoring ASCII case
// and keep their first writer's spelling; enumeration follows first-written order. Reads never
// throw: a damaged or unreadable file reads as absent values and is reported on the trace.
// All calls are safe from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kv::base {

enum class SettingsScope { User, Machine };

enum class Access { ReadOnly, ReadWrite };

/// The file that holds a scope, from the environment at the time of the call.
std::filesystem::path SettingsFilePath(SettingsScope scope);

/// Whether the entries of a scope's file may be trusted to name code to load or run: the file is
/// owned by the user (user scope) or by root (machine scope) and writable by neither group nor
/// others. A missing file is trusted (it names nothing).
struct SettingsTrust {
  bool trusted = true;
  std::string reason;  // why not, naming the file; empty when trusted
};
SettingsTrust HiveTrust(SettingsScope scope);

/// One key of the store (the registry-key role). Holds only its scope, path and access: every
/// call goes to the store, so a key removed by someone else reads as empty.
class SettingsKey {
public:
  /// The existing key at path ("Software\Kelvane\Kelvane"), or nullopt when it does not exist or
  /// the path is not a valid key path. An empty path is the scope's root (sub-keys only).
  static std::optional<SettingsKey> Open(SettingsScope scope, std::string_view path, Access access);
  /// The key at path, creating missing keys (written at once). nullopt when the write failed.
  static std::optional<SettingsKey> Create(SettingsScope scope, std::string_view path);

  std::optional<SettingsKey> OpenSubKey(std::string_view name, Access access) const;
  std::optional<SettingsKey> CreateSubKey(std::string_view name) const;

  /// Name of the sub-key at index (first-written order); nullopt past the end.
  std::optional<std::string> SubKeyName(std::size_t index) const;
  std::size_t SubKeyCount() const;
  /// Name of the value at index (first-written order; "" is the default value).
  std::optional<std::string> ValueName(std::size_t index) const;
  std::size_t ValueCount() const;

  /// Each read gives nullopt when the value is absent or holds another type.
  std::optional<std::uint32_t> ReadDword(std::string_view name) const;
  std::optional<std::uint64_t> ReadQword(std::string_view name) const;
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<std::vector<std::uint8_t>> ReadBinary(std::string_view name) const;

  /// Each write returns false when it failed (read-only key, machine scope as a user, disk
  /// full, a value too long for one line of the file). A key removed meanwhile is re-created.
  bool WriteDword(std::string_view name, std::uint32_t value);
  bool WriteQword(std::string_view name, std::uint64_t value);
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteBinary(std::string_view name, std::span<const std::uint8_t> value);
  /// False when the value did not exist or the write failed.
  bool DeleteValue(std::string_view name);
  /// Removes the sub-key (a relative path) with everything below it. False when absent or failed.
  bool DeleteSubKeyTree(std::string_view name);

  SettingsScope Scope() const { return scope_; }
  Access KeyAccess() const { return access_; }
  /// The key's path as the caller spelled it, names joined by '\'.
  std::string Path() const;

private:
  SettingsKey(SettingsScope scope, std::vector<std::string> path, Access access);
  struct ValueData;
  bool Write(const ValueData& value);

  SettingsScope scope_;
  std::vector<std::string> path_;
  Access access_;
};

/// The profile-function role: sections and entries below the program's key in the user scope.
class Profile {
public:
  /// programKey: "Software\<company>\<application name>".
  explicit Profile(std::string programKey);

  const std::string& ProgramKey() const { return programKey_; }

  /// The DWORD entry, or defaultValue when absent or of another type.
  unsigned GetProfileInt(std::string_view section, std::string_view entry, unsigned defaultValue) const;
  /// The text entry, or defaultValue when absent or of another type.
  std::string GetProfileString(std::string_view section, std::string_view entry, std::string_view defaultValue) const;
  /// Stores the value as a DWORD (two's complement for negative values).
  bool WriteProfileInt(std::string_view section, std::string_view entry, int value);
  bool WriteProfileString(std::string_view section, std::string_view entry, std::string_view value);
  /// Removes one entry; true when it is absent afterwards.
  bool DeleteProfileEntry(std::string_view section, std::string_view entry);

private:
  std::string SectionPath(std::string_view section) const;
  std::string programKey_;
};

/// A double as settings text: C-locale stream output in the default format (six significant
/// digits, shortest of fixed and scientific): 0.0001 -> "0.0001", 5 -> "5".
std::string FormatSettingsDouble(double value);
/// Reads settings text as a double in the C locale; nullopt when the text is empty, is not a
/// number as a whole (surrounding blanks allowed), or is not finite.
std::optional<double> ParseSettingsDouble(std::string_view text);

}  // namespace kv::base
