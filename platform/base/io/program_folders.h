#pragma once
// Where the program finds its own files. In the build tree the data folders (Help/, Html/,
// examples/) stand beside bin/ and the add-in modules are in lib/; in an installed tree
// (`cmake --install`) the programs are in <prefix>/bin, their data in <prefix>/share/kelvane
// and the add-in modules in <prefix>/lib/kelvane. Every place that looks for these files
// goes through the functions here, so both layouts work.

#include <filesystem>

namespace kv::base {

/// The folder of the running program file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path RunningProgramFolder();

/// Whether programFolder is the bin/ folder of an installed tree: it is named "bin" and
/// ../share/kelvane is a folder.
bool IsInstalledProgramFolder(const std::filesystem::path& programFolder);

/// The data folder of a program in programFolder: <prefix>/share/kelvane when installed, else
/// the program folder's parent; made normal.
std::filesystem::path DataFolderOf(const std::filesystem::path& programFolder);

/// The folder of the program's own add-in modules: <prefix>/lib/kelvane when installed, else
/// ../lib; made normal.
std::filesystem::path AddinFolderOf(const std::filesystem::path& programFolder);

/// The running program's data folder (DataFolderOf(RunningProgramFolder())).
std::filesystem::path DataFolder();

}  // namespace kv::base
