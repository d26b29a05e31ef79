#pragma once
// The per-user runtime folder of the local server: its sockets and the small entry files that
// tell other processes of the same user where a class or object is served.
//
// Folder: $XDG_RUNTIME_DIR/kelvane, or /tmp/kelvane-<uid> without XDG_RUNTIME_DIR. It is
// created with mode 0700 and checked before every use: a directory (not a symbolic link) owned
// by the user with no group or other permission bits. A folder that fails the check is left
// untouched and every remote operation fails with E_ACCESSDENIED.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/com/values/hresult.h"

namespace kv::com::remote {

/// The folder from the environment at the time of the call.
std::filesystem::path RuntimeFolderPath();
/// Creates the folder when missing and checks it; S_OK with its path, E_ACCESSDENIED (traced,
/// naming the folder) when it is not safe or cannot be made.
HRESULT PrepareRuntimeFolder(std::filesystem::path* folder);

/// An entry file: the socket (a file name in the folder), the owner's pid and start time, and
/// the object id (0 for class entries).
struct EntryFile {
  std::string socket;
  pid_t pid = 0;
  std::uint64_t startTime = 0;
  std::uint64_t objectId = 0;
  friend bool operator==(const EntryFile&, const EntryFile&) = default;
};

/// Start time of a process (field 22 of /proc/<pid>/stat); nullopt when it does not exist or is
/// a zombie.
std::optional<std::uint64_t> ProcessStartTime(pid_t pid);
/// True when the entry's owner still runs (same pid and start time).
bool EntryOwnerAlive(const EntryFile& entry);

/// Publishes an entry without replacing one that exists: S_OK, or CO_E_OBJISREG when the name is
/// taken (the caller decides whether that entry is stale), E_FAIL when it cannot be written.
HRESULT WriteEntryExclusive(const std::filesystem::path& folder, const std::string& name, const EntryFile& entry);
/// Null when absent or malformed (a malformed entry counts as stale).
std::optional<EntryFile> ReadEntry(const std::filesystem::path& folder, const std::string& name);
/// Removes the entry only while it still holds what the caller read.
void RemoveEntryIf(const std::filesystem::path& folder, const std::string& name, const EntryFile& expected);

/// Removes what processes that ended without shutting down left in the folder: sockets named
/// <product>-<pid>.sock, half-written entries and entries whose process is gone. Files of
/// processes that still run, and names it does not know, are left alone.
void RemoveStaleFiles(const std::filesystem::path& folder);

}  // namespace kv::com::remote
