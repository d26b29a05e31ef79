/*
 * Keeps a newest-first list of paths in two forms and builds the menu text for an entry. The
 * in-memory form does its own ordering and trimming on a vector; the profile form leaves both to
 * the wrapped list, reads it once at construction and saves it after a change.
 */
#include "platform/doc/recent_files.h"

#include <algorithm>
#include <system_error>

namespace kv::doc {

MemoryRecentFiles::MemoryRecentFiles(std::size_t maxSize) : maxSize_(maxSize) {}

std::filesystem::path MemoryRecentFiles::At(std::size_t index) const {
  return index < entries_.size() ? entries_[index] : std::filesystem::path();
}

// The old copy is erased before the insert, so adding b to [a, b] gives [b, a]. Paths are compared
// after lexical normalising only: x/./y matches x/y, but links are not resolved.
void MemoryRecentFiles::Add(const std::filesystem::path& path) {
  if (path.empty() || maxSize_ == 0) return;
  std::filesystem::path normal = path.lexically_normal();
  entries_.erase(std::remove(entries_.begin(), entries_.end(), normal), entries_.end());
  entries_.insert(entries_.begin(), normal);
  if (entries_.size() > maxSize_) entries_.resize(maxSize_);
}

void MemoryRecentFiles::Remove(std::size_t index) {
  if (index < entries_.size()) entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
}

ProfileRecentFiles::ProfileRecentFiles(kv::base::Profile& profile, std::size_t maxSize)
    : profile_(profile), list_(maxSize) {
  list_.Load(profile_);
}

std::filesystem::path ProfileRecentFiles::At(std::size_t index) const {
  return std::filesystem::path(list_.Entry(index));
}

void ProfileRecentFiles::Add(const std::filesystem::path& path) {
  if (path.empty()) return;
  list_.Add(path.string());
  list_.Save(profile_);
}

void ProfileRecentFiles::Remove(std::size_t index) {
  if (list_.Remove(index)) list_.Save(profile_);
}

std::string RecentFileMenuText(const std::filesystem::path& path, std::size_t index) {
  std::error_code error;
  std::filesystem::path current = std::filesystem::current_path(error);
  std::string shown = (!error && path.parent_path() == current) ? path.filename().string() : path.string();
  std::string escaped;
  for (char c : shown) {
    if (c == '&') escaped.push_back('&');
    escaped.push_back(c);
  }
  std::string number = std::to_string(index + 1);
  // Only the first nine entries get a mnemonic digit; "10" is shown as "1&0".
  if (index + 1 < 10) return "&" + number + " " + escaped;
  // Splits off the last digit to carry the mnemonic: index 11 gives number 12 and the prefix "1&2
  // ".
  return number.substr(0, number.size() - 1) + "&" + number.substr(number.size() - 1) + " " + escaped;
}

}  // namespace kv::doc
