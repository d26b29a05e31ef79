#pragma once
// The add-in's private settings file "OndrelAddin.INI" in the user's configuration folder
// ($XDG_CONFIG_HOME/kelvane, by default ~/.config/kelvane): sections of integer keys. The file
// is read with bounds (size, line length, number of entries: what lies beyond is ignored) and
// written whole to a temporary file renamed over the old one, so a failed write keeps it.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ondrel {

inline constexpr const char* kSettingsFileName = "OndrelAddin.INI";

class SettingsFile {
public:
  /// The settings file of the user.
  static std::filesystem::path DefaultPath();

  /// Reads the file at path (a missing or unreadable file gives no entries).
  explicit SettingsFile(std::filesystem::path path = DefaultPath());

  /// The integer of a key as the private-profile functions read it: optional blanks, a sign
  /// and decimal digits (a text without digits gives 0); the default when the key is missing.
  /// Sections and keys ignore case.
  int ReadInt(const std::string& section, const std::string& key, int fallback) const;
  /// Sets the key (written as "%d") and saves the file at once. Empty on success, else the
  /// reason; the file on disk is then unchanged.
  std::string WriteInt(const std::string& section, const std::string& key, int value);

  const std::filesystem::path& Path() const { return path_; }
  /// The text the file would hold.
  std::string Text() const;

  static constexpr std::size_t kMaxFileBytes = 64 * 1024;
  static constexpr std::size_t kMaxLineBytes = 1024;
  static constexpr std::size_t kMaxEntries = 512;

private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };
  void Parse(const std::string& text);
  std::filesystem::path path_;
  std::vector<Section> sections_;
};

/// Where RestoreWindowPos puts a window of size w x h saved at (x, y) on a screen of sw x sh:
/// a left edge beyond the right screen edge brings half of the window back, one left of the
/// screen by the whole width shows half of it; a top edge below the screen likewise, one above
/// the screen gives 0.
std::pair<int, int> PlaceOnScreen(int x, int y, int w, int h, int sw, int sh);

/// The name without a three-letter extension ("motor.pbm" gives "motor").
std::string StripExtension(const std::string& name);

}  // namespace ondrel
