#pragma once
// Atomic replacement of a whole file: a temporary file in the same folder is written, flushed
// and renamed over the target, so a failed or interrupted save leaves the old file intact.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <sys/types.h>

namespace kv::base {

/// Writes bytes to path atomically with the given permission bits for a new file (an existing
/// file keeps its own). Returns an empty text on success, else the reason (errno text with the path).
std::string WriteFileAtomically(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes, mode_t newFileMode = 0644);

/// Creates a temporary file next to target (name "<target>.tmp-<pid>-<random>", mode 0600) and
/// returns its open descriptor and path; descriptor -1 on failure.
struct TemporaryFile {
  int fd = -1;
  std::filesystem::path path;
};
TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target);

/// fsync of a folder, so that a rename inside it survives a crash. Errors are ignored.
void SyncFolder(const std::filesystem::path& folder);

}  // namespace kv::base
