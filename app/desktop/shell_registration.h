#pragma once
// The program's file types on the desktop: a desktop entry that opens files with the program,
// a shared-MIME package naming the document extensions of every template and the signature
// its files start with, and the program's icon, written under the user's data folder at each
// start, only when their contents changed. The desktop's MIME and desktop-entry databases are
// then rebuilt with their tools where these are installed. Unregistering removes these files
// and nothing else.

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
  /// The bytes every file of the type starts with ("EP " for problems); empty: none known.
  std::string signature;
  /// The MIME type made from the id: "application/x-kelvane-problem".
  std::string MimeType() const;
};

/// The file types of the templates in registration order, with the signatures of the
/// program's formats; templates without a type id are left out.
std::vector<ShellFileType> CollectShellFileTypes(const kv::doc::DocManager& manager);

/// Where the files go: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path UserDataFolder();

/// The program's icon (a PNG file) from the resource table; empty when it has none.
std::string ProgramIconPng();

/// The name under which the icon is installed in the icon theme and that the entries name.
inline constexpr char kIconName[] = "kelvane";

struct ShellRegistration {
  std::filesystem::path dataFolder;  ///< the user's data folder
  std::filesystem::path program;     ///< the program file the entry starts
  std::string iconPng;               ///< the icon to install; empty: none

  std::filesystem::path DesktopEntryPath() const { return dataFolder / "applications" / "kelvane.desktop"; }
  std::filesystem::path MimePackagePath() const { return dataFolder / "mime" / "packages" / "kelvane.xml"; }
  /// In the icon theme's folder of the icon's size; empty when iconPng is no PNG file.
  std::filesystem::path IconPath() const;

  /// The texts of the desktop entry and the MIME package (iconName: the icon the types name).
  std::string DesktopEntryText(const std::vector<ShellFileType>& types) const;
  static std::string MimePackageText(const std::vector<ShellFileType>& types, const std::string& iconName = {});

  /// Writes the files whose contents differ (atomically); the number of files written. A file
  /// that cannot be written is skipped (registration never stops the program). The databases
  /// of the folders whose files changed, or whose database is older than our file, are then
  /// rebuilt by update-mime-database and update-desktop-database when they are on the PATH.
  int Register(const std::vector<ShellFileType>& types) const;
  /// Removes our files (nothing else) and rebuilds the databases as above; the number removed.
  int Unregister() const;
};

}  // namespace kv::desktop
