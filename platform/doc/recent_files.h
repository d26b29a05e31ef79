#pragma once
// The application's list of recently used files, newest first. The settings store gives the
// persistent list; the in-memory one serves tests and runs without settings.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/settings/recent_file_list.h"

namespace kv::doc {

class RecentFiles {
public:
  virtual ~RecentFiles() = default;
  virtual std::size_t Size() const = 0;
  virtual std::size_t MaxSize() const = 0;
  /// Entry index (0 is the newest); an empty path when out of range.
  virtual std::filesystem::path At(std::size_t index) const = 0;
  /// Puts the file first (moving it when listed already), dropping the oldest beyond MaxSize.
  virtual void Add(const std::filesystem::path& path) = 0;
  /// Removes one entry; out of range does nothing.
  virtual void Remove(std::size_t index) = 0;
};

class MemoryRecentFiles final : public RecentFiles {
public:
  explicit MemoryRecentFiles(std::size_t maxSize);
  std::size_t Size() const override { return entries_.size(); }
  std::size_t MaxSize() const override { return maxSize_; }
  std::filesystem::path At(std::size_t index) const override;
  void Add(const std::filesystem::path& path) override;
  void Remove(std::size_t index) override;

private:
  std::size_t maxSize_;
  std::vector<std::filesystem::path> entries_;
};

/// The list kept in the program's profile (section "Recent File List", "File1" …): loaded at
/// construction, written back after every change.
class ProfileRecentFiles final : public RecentFiles {
public:
  /// profile must outlive the list.
  ProfileRecentFiles(kv::base::Profile& profile, std::size_t maxSize);
  std::size_t Size() const override { return list_.Size(); }
  std::size_t MaxSize() const override { return list_.Capacity(); }
  std::filesystem::path At(std::size_t index) const override;
  void Add(const std::filesystem::path& path) override;
  void Remove(std::size_t index) override;

private:
  kv::base::Profile& profile_;
  kv::base::RecentFileList list_;
};

/// The menu text of entry index: "&1 name" (the file name for files of the current folder,
/// else the full path; "&&" for an ampersand in it).
std::string RecentFileMenuText(const std::filesystem::path& path, std::size_t index);

}  // namespace kv::doc
