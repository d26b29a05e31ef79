#pragma once
// A fresh folder under the system's temporary folder, made by mkdtemp and removed with all it
// holds at the end of its scope (permissions a test took away are given back first).

#include <filesystem>
#include <string>

namespace kv::test {

class TempFolder {
public:
  /// A folder named "<prefix>XXXXXX" with the X's replaced; path() is empty when none could be made.
  explicit TempFolder(const std::string& prefix = "kv-test-");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  /// The path of an entry of the folder.
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

}  // namespace kv::test
