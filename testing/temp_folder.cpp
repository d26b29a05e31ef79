/*
 * Creates a uniquely named folder on construction and deletes it with its contents on destruction;
 * an empty path_ marks a failed creation, and the destructor then does nothing.
 */
#include "testing/temp_folder.h"

#include <cstdlib>
#include <system_error>

namespace kv::test {

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();
  // mkdtemp writes the final name over the X's in pattern itself, so path_ takes the text only
  // after the call.
  if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty()) return;
  namespace fs = std::filesystem;
  std::error_code error;
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  // Entries a test made unreadable or unwritable get their owner's rights back, folders first.
  fs::recursive_directory_iterator it(path_, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::recursive_directory_iterator(); it.increment(error))
    if (!it->is_symlink(error)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
  error.clear();
  fs::remove_all(path_, error);
}

}  // namespace kv::test
