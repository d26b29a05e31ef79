#pragma once
// A program's file types on the desktop: a desktop entry that opens files with the program, a
// shared-MIME package naming the document extensions of each type and the signature its files
// start with, and the program's icon, written under the user's data folder, only when their
// contents changed. The desktop's MIME and desktop-entry databases are then rebuilt with their
// tools where these are installed. Unregistering removes these files and nothing else.

#include <filesystem>
#include <string>
#include <vector>

namespace kv::desktop {

/// One document type of a program: its file type id, name and extensions.
struct ShellFileType {
  std::string typeId;      ///< "Kelvane.Problem"
  std::string typeName;    ///< "Kelvane Problem" (the id when the template has no name)
  std::vector<std::string> extensions;  ///< ".pbm"
  /// The bytes every file of the type starts with ("EP " for problems); empty: none known.
  std::string signature;
  /// The MIME type made from the id: "application/x-kelvane-problem".
  std::string MimeType() const;
};

/// Where the files go: $XDG_DATA_HOME, else ~/.local/share.
std::filesystem::path UserDataFolder();

struct ShellRegistration {
  std::filesystem::path dataFolder;  ///< the user's data folder
  std::filesystem::path program;     ///< the program file the entry starts
  std::string iconPng;               ///< the icon to install; empty: none
  std::string name = "kelvane";      ///< the files' base name, and the icon's name in the theme
  std::string title = "Kelvane";     ///< the entry's name in the desktop's menus
  std::string comment = "Finite-element analysis of physical fields";

  std::filesystem::path DesktopEntryPath() const { return dataFolder / "applications" / (name + ".desktop"); }
  std::filesystem::path MimePackagePath() const { return dataFolder / "mime" / "packages" / (name + ".xml"); }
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
