#pragma once
// The most-recently-used file list of a program: newest first, at most Capacity() paths, kept in
// the program's profile as section "Recent File List", entries "File1" ... "File<capacity>".

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/settings/settings_store.h"

namespace kv::base {

class RecentFileList {
public:
  /// Capacity of the main program's list.
  static constexpr std::size_t kMainProgramCapacity = 8;
  /// Capacity of the variation tool's list.
  static constexpr std::size_t kVariationToolCapacity = 4;

  /// capacity: most entries kept (at least 1). section and entryPrefix name the profile values.
  explicit RecentFileList(std::size_t capacity, std::string section = "Recent File List",
                          std::string entryPrefix = "File");

  std::size_t Capacity() const { return capacity_; }
  std::size_t Size() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  /// The paths, newest first; index i is menu item i (command "first recent file" + i).
  const std::vector<std::string>& Entries() const { return entries_; }
  /// The path at index, or an empty text past the end.
  std::string Entry(std::size_t index) const;

  /// Puts path first (made absolute and lexically normal); a path already in the list moves
  /// to the front; the oldest entry drops out beyond the capacity. An empty path is ignored.
  void Add(std::string_view path);
  /// Removes the entry at index; false past the end.
  bool Remove(std::size_t index);
  /// Removes the entry at index when its file no longer exists (a failed open); true if removed.
  bool RemoveIfMissing(std::size_t index);

  /// Replaces the list with the profile's entries (empty ones and repeats skipped).
  void Load(const Profile& profile);
  /// Writes the entries as "File1"... and removes stale entries beyond them; false when a write failed.
  bool Save(Profile& profile) const;

private:
  std::string EntryName(std::size_t index) const;

  std::size_t capacity_;
  std::string section_;
  std::string entryPrefix_;
  std::vector<std::string> entries_;
};

}  // namespace kv::base
