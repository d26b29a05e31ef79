/*
 * Derives the data and add-in folders from the folder of the running program, choosing between two
 * layouts by testing the disk on each call.
 */
#include "platform/base/io/program_folders.h"

#include <system_error>

namespace kv::base {
namespace {

// Made normal, without the trailing separator that "x/.." leaves.
std::filesystem::path Normal(const std::filesystem::path& path) {
  // For example "/opt/k/bin/.." normalises to "/opt/k/", which has no file name, so its parent
  // "/opt/k" is returned.
  std::filesystem::path normal = path.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

}  // namespace

std::filesystem::path RunningProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
  // The folder must come without a trailing separator, as parent_path gives it; "x/bin/" has an
  // empty file name and would count as not installed.
  if (programFolder.filename() != "bin") return false;
  std::error_code error;
  // The error argument makes a missing or unreadable folder give false instead of an exception.
  return std::filesystem::is_directory(programFolder / ".." / "share" / "kelvane", error);
}

std::filesystem::path DataFolderOf(const std::filesystem::path& programFolder) {
  if (IsInstalledProgramFolder(programFolder)) return Normal(programFolder / ".." / "share" / "kelvane");
  return Normal(programFolder / "..");
}

std::filesystem::path AddinFolderOf(const std::filesystem::path& programFolder) {
  if (IsInstalledProgramFolder(programFolder)) return Normal(programFolder / ".." / "lib" / "kelvane");
  return Normal(programFolder / ".." / "lib");
}

std::filesystem::path DataFolder() { return DataFolderOf(RunningProgramFolder()); }

}  // namespace kv::base
