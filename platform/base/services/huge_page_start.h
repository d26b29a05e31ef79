#pragma once
// The program started again with the C library's allocator giving transparent huge pages. All
// of it is inline and uses the C library alone, so that a launcher can run it before it loads
// any other library: the image that only starts the next one then costs next to nothing.

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace kv::base {

inline constexpr std::string_view kHugePageSetting = "glibc.malloc.hugetlb";

/// Whether the C library's settings (the GLIBC_TUNABLES text: name=value pairs separated by
/// colons) name the allocator's huge-page setting, whatever its value.
constexpr bool NamesHugePageSetting(std::string_view tunables) {
  for (std::size_t start = 0; start <= tunables.size();) {
    std::size_t end = start;
    while (end < tunables.size() && tunables[end] != ':') ++end;
    std::size_t nameEnd = start;
    while (nameEnd < end && tunables[nameEnd] != '=') ++nameEnd;
    if (std::string_view(tunables.data() + start, nameEnd - start) == kHugePageSetting) return true;
    start = end + 1;
  }
  return false;
}

/// Whether the kernel's mode line for transparent huge pages (transparent_hugepage/enabled,
/// e.g. "always [madvise] never") gives them to memory that asks for them, and only to that.
constexpr bool HugePagesOnAdvice(std::string_view kernelMode) {
  return kernelMode.find("[madvise]") != std::string_view::npos;
}

/// Room ComposeHugePageSettings needs for settings `current`: theirs, a colon, the setting
/// with "=1" and the end of the text.
constexpr std::size_t HugePageSettingsRoom(std::string_view current) { return current.size() + kHugePageSetting.size() + 4; }

/// The C library's settings with glibc.malloc.hugetlb=1 added, written to `out` (of
/// HugePageSettingsRoom(current) bytes) as a text ended by a zero, when that changes anything:
/// the setting is not there yet (whatever its value: a user's choice stands) and the kernel
/// gives huge pages on advice. Returns false, writing nothing, when nothing is to change.
inline bool ComposeHugePageSettings(std::string_view current, std::string_view kernelMode, char* out) {
  if (NamesHugePageSetting(current) || !HugePagesOnAdvice(kernelMode)) return false;
  char* next = out;
  if (!current.empty()) {
    std::memcpy(next, current.data(), current.size());
    next += current.size();
    *next++ = ':';
  }
  std::memcpy(next, kHugePageSetting.data(), kHugePageSetting.size());
  next += kHugePageSetting.size();
  std::memcpy(next, "=1", 3);
  return true;
}

/// Starts the running program again, with the same arguments and glibc.malloc.hugetlb=1 added
/// to its GLIBC_TUNABLES, when that changes anything (the setting is not there yet, whatever
/// its value: a user's choice stands; and the kernel gives huge pages on advice): large solves
/// read their arrays at memory bandwidth, and with huge pages the processor misses far fewer
/// address translations. The C library reads these settings only when a process starts.
/// Returns when there is nothing to change or the program could not be started again (and the
/// process goes on as it is, its settings as they were).
inline void RestartWithHugePages(char** argv) {
  char mode[128] = "";
  if (std::FILE* f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
    if (!std::fgets(mode, sizeof mode, f)) mode[0] = '\0';
    std::fclose(f);
  }
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  const std::string_view current = tunables ? tunables : "";
  if (NamesHugePageSetting(current) || !HugePagesOnAdvice(mode)) return;
  // The settings before, kept to be put back, and the new ones: both in memory of their own
  // (setenv may free the text the old variable pointed to).
  const std::size_t length = current.size();
  char* before = tunables ? static_cast<char*>(std::malloc(length + 1)) : nullptr;
  char* value = static_cast<char*>(std::malloc(HugePageSettingsRoom(current)));
  if (value == nullptr || (tunables && before == nullptr)) {
    std::free(before);
    std::free(value);
    return;
  }
  if (before) std::memcpy(before, current.data(), length + 1);
  ComposeHugePageSettings(current, mode, value);
  const bool set = ::setenv("GLIBC_TUNABLES", value, 1) == 0;
  std::free(value);
  if (set) {
    // The program's own file, by its path: started through /proc/self/exe the process would
    // be named "exe" and tools that look for it by name (ps, top, pkill) would not find it.
    // The link is the fallback where the path cannot be read or no longer names the program.
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
      self[n] = '\0';
      ::execv(self, argv);
    }
    ::execv("/proc/self/exe", argv);
    // Not started again: the process goes on with the settings it has.
    if (before) ::setenv("GLIBC_TUNABLES", before, 1);
    else ::unsetenv("GLIBC_TUNABLES");
  }
  std::free(before);
}

}  // namespace kv::base
