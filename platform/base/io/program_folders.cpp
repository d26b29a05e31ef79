#include "platform/base/io/program_folders.h"

#include <system_error>

namespace kv::base {

std::filesystem::path RunningProgramFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

bool IsInstalledProgramFolder(const std::filesystem::path& programFolder) {
  if (programFolder.filename() != "bin") return false;
  std::error_code error;
  return std::filesystem::is_directory(programFolder / ".." / "share" / "kelvane", error);
}

std::filesystem::path DataFolderOf(const std::filesystem::path& programFolder) {
  if (IsInstalledProgramFolder(programFolder)) return (programFolder / ".." / "share" / "kelvane").lexically_normal();
  return (programFolder / "..").lexically_normal();
}

std::filesystem::path AddinFolderOf(const std::filesystem::path& programFolder) {
  if (IsInstalledProgramFolder(programFolder)) return (programFolder / ".." / "lib" / "kelvane").lexically_normal();
  return (programFolder / ".." / "lib").lexically_normal();
}

std::filesystem::path DataFolder() { return DataFolderOf(RunningProgramFolder()); }

}  // namespace kv::base
