#include "platform/base/settings/recent_file_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace kv::base {
namespace {

std::string NormalPath(std::string_view text) {
  std::filesystem::path path{std::string(text)};
  if (path.is_relative()) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (!error) path = std::move(absolute);
  }
  return path.lexically_normal().string();
}

}  // namespace

RecentFileList::RecentFileList(std::size_t capacity, std::string section, std::string entryPrefix)
    : capacity_(std::max<std::size_t>(capacity, 1)), section_(std::move(section)), entryPrefix_(std::move(entryPrefix)) {}

std::string RecentFileList::Entry(std::size_t index) const {
  return index < entries_.size() ? entries_[index] : std::string();
}

std::string RecentFileList::EntryName(std::size_t index) const { return entryPrefix_ + std::to_string(index + 1); }

void RecentFileList::Add(std::string_view path) {
  if (path.empty()) return;
  std::string normal = NormalPath(path);
  auto existing = std::find(entries_.begin(), entries_.end(), normal);
  if (existing != entries_.end()) entries_.erase(existing);
  entries_.insert(entries_.begin(), std::move(normal));
  if (entries_.size() > capacity_) entries_.resize(capacity_);
}

bool RecentFileList::Remove(std::size_t index) {
  if (index >= entries_.size()) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool RecentFileList::RemoveIfMissing(std::size_t index) {
  if (index >= entries_.size()) return false;
  std::error_code error;
  const bool exists = std::filesystem::exists(entries_[index], error);
  if (exists || (error && error != std::errc::no_such_file_or_directory)) return false;
  return Remove(index);
}

void RecentFileList::Load(const Profile& profile) {
  entries_.clear();
  for (std::size_t i = 0; i < capacity_; ++i) {
    std::string path = profile.GetProfileString(section_, EntryName(i), "");
    if (path.empty() || std::find(entries_.begin(), entries_.end(), path) != entries_.end()) continue;
    entries_.push_back(std::move(path));
  }
}

bool RecentFileList::Save(Profile& profile) const {
  bool ok = true;
  for (std::size_t i = 0; i < capacity_; ++i) {
    if (i < entries_.size()) {
      ok = profile.WriteProfileString(section_, EntryName(i), entries_[i]) && ok;
    } else {
      ok = profile.DeleteProfileEntry(section_, EntryName(i)) && ok;
    }
  }
  return ok;
}

}  // namespace kv::base
