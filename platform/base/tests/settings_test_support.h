/*
 * Redirects settings lookups by changing the XDG environment variables, which are process-wide, so
 * two of these objects should not overlap across threads. The constructor saves the old values
 * before it sets new ones, and the destructor puts them back before the folder member is
 * destroyed. The path accessors name the files expected under that folder without creating them;
 * the file helpers write and read them directly, bypassing the store.
 */
#pragma once
// Points the settings store at a fresh temporary folder for the lifetime of the object.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <unistd.h>

#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::base::testing {

class TemporarySettingsFolder {
public:
  TemporarySettingsFolder() {
    Remember("XDG_CONFIG_HOME", savedHome_);
    Remember("XDG_CONFIG_DIRS", savedDirs_);
    ::setenv("XDG_CONFIG_HOME", (root_ / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", ((root_ / "etc").string() + ":/nonexistent").c_str(), 1);
  }
  ~TemporarySettingsFolder() {
    Restore("XDG_CONFIG_HOME", savedHome_);
    Restore("XDG_CONFIG_DIRS", savedDirs_);
  }
  TemporarySettingsFolder(const TemporarySettingsFolder&) = delete;
  TemporarySettingsFolder& operator=(const TemporarySettingsFolder&) = delete;

  const std::filesystem::path& Root() const { return root_; }
  std::filesystem::path UserFolder() const { return root_ / "home" / "kelvane"; }
  std::filesystem::path UserFile() const { return UserFolder() / "user.kvreg"; }
  std::filesystem::path MachineFile() const { return root_ / "etc" / "kelvane" / "machine.kvreg"; }

private:
  // The slot stays empty for an unset variable, so Restore can unset it again instead of leaving
  // it as an empty string.
  static void Remember(const char* name, std::optional<std::string>& slot) {
    if (const char* value = std::getenv(name)) slot = value;
  }
  static void Restore(const char* name, const std::optional<std::string>& slot) {
    if (slot) {
      ::setenv(name, slot->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  }

  kv::test::TempFolder folder_{"kv-settings-"};
  // Refers into folder_, which must therefore be declared first.
  const std::filesystem::path& root_ = folder_.path();
  std::optional<std::string> savedHome_;
  std::optional<std::string> savedDirs_;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) { return kv::test::ReadBytes(path); }

// Replaces the file through a new inode, as another program saving it would.
inline void WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::filesystem::path temp = path;
  // The temporary name stays in the same folder, so the rename remains within one file system and
  // replaces the target in a single step.
  temp += ".test-new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::filesystem::rename(temp, path);
}

}  // namespace kv::base::testing
