#pragma once
// The program's file types on the desktop: a desktop entry that opens files with the program
// and a shared-MIME package naming the document extensions of every template, written under
// the user's data folder at each start, only when their text changed. Unregistering removes
// these two files and nothing else.

#include <filesystem>
#include <string>
#include <vector>

namespace kv::doc {
class DocManager;
}

namespace kv::desktop {

/// One document type of a template: its file type id, name and extensions.
struct ShellFileType {
  std::string typeId;      ///< "Kelvane.Problem"
  std::string typeName;    ///< "Kelvane Problem" (the id when the template has no name)
  std::vector<std::string> extensions;  ///< ".pbm"
  /// The MIME type made from the id: "application/x-kelvane-problem".
  std::string MimeType() const;
};

/// The file types of the templates in registration order; templates without a type id are
/// left out.
std::vector<ShellFileType> CollectShellFileTypes(const kv::doc::DocManager& manager);

/// Where the two files go: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path UserDataFolder();

struct ShellRegistration {
  std::filesystem::path dataFolder;  ///< the user's data folder
  std::filesystem::path program;     ///< the program file the entry starts

  std::filesystem::path DesktopEntryPath() const { return dataFolder / "applications" / "kelvane.desktop"; }
  std::filesystem::path MimePackagePath() const { return dataFolder / "mime" / "packages" / "kelvane.xml"; }

  /// The texts of the two files.
  std::string DesktopEntryText(const std::vector<ShellFileType>& types) const;
  static std::string MimePackageText(const std::vector<ShellFileType>& types);

  /// Writes both files where their text differs (atomically); the number of files written.
  /// A file that cannot be written is skipped (registration never stops the program).
  int Register(const std::vector<ShellFileType>& types) const;
  /// Removes the two files (only ours); the number removed.
  int Unregister() const;
};

}  // namespace kv::desktop
