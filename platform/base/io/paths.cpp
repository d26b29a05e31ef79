/*
 * Turns paths stored in files into native ones and finds the files they mean. A stored path is
 * first normalised as text, then joined to the folder of the file that names it, both without
 * looking at the disk. Only the search for an existing file reads folders, one path component at a
 * time, falling back to a match that ignores case. Field length checks stand apart and raise an
 * exception.
 */
#include "platform/base/io/paths.h"

#include <cerrno>
#include <system_error>

#include "platform/base/io/file_exception.h"

namespace kv::base {
namespace {

// ASCII only and independent of the locale: bytes of multi-byte UTF-8 characters pass unchanged,
// so accented letters match only in the same case.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Backslashes are converted first, so the merging below sees one kind of separator: "\\srv\share"
// becomes "//srv/share" and then "/srv/share".
std::string NormalizeStoredPath(std::string_view stored) {
  std::string text(stored);
  for (char& c : text)
    if (c == '\\') c = '/';
  if (text.size() >= 2 && IsLetter(text[0]) && text[1] == ':') {
    text.erase(0, 2);
    // "C:name" (relative to the drive's current folder) stays relative; "C:/x" is rooted.
  }
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out.push_back(c);
  }
  return out;
}

std::filesystem::path ResolveStoredPath(std::string_view stored, const std::filesystem::path& referencingFile) {
  const std::string normal = NormalizeStoredPath(stored);
  if (normal.empty()) return {};
  std::filesystem::path path(normal);
  // A path that lost its drive prefix but starts with '/' counts as absolute and ignores the
  // referencing folder.
  if (path.is_relative()) path = referencingFile.parent_path() / path;
  return path.lexically_normal();
}

std::filesystem::path NormalPath(const std::filesystem::path& path) {
  if (path.empty()) return path;
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(path, error);
  // Without a usable working folder the path is still normalised, but stays relative.
  if (error) absolute = path;
  return absolute.lexically_normal();
}

// Compares text only; links are not followed, so two routes to one file through a link count as
// different.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  return NormalPath(a).native() == NormalPath(b).native();
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::optional<std::filesystem::path> FindCaseInsensitiveMatch(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  if (name.empty()) return std::nullopt;
  std::filesystem::path folder = path.parent_path();
  std::error_code error;
  // A bare name has no parent, so the working folder is listed, yet the result is still built from
  // the empty folder and stays a bare name.
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, error);
  if (error) return std::nullopt;
  std::optional<std::filesystem::path> found;
  for (const auto& entry : it) {
    const std::string candidate = entry.path().filename().string();
    if (!EqualsIgnoringCase(candidate, name)) continue;
    if (found) return std::nullopt;  // ambiguous
    found = folder / candidate;
  }
  return found;
}

std::filesystem::path ResolveExistingPath(const std::filesystem::path& path) {
  std::error_code error;
  // symlink_status looks at the link itself, so a link whose target is missing still counts as
  // existing.
  if (path.empty() || std::filesystem::exists(std::filesystem::symlink_status(path, error))) return path;
  std::filesystem::path resolved;
  bool first = true;
  // Each component is looked up inside the already corrected prefix: for "/Data/a.txt" on a disk
  // holding "/data/A.TXT", "/data" is settled first and then searched for the name.
  for (const auto& part : path) {
    std::filesystem::path next = first ? part : resolved / part;
    first = false;
    if (part == "/" || part == "." || part == ".." ||
        std::filesystem::exists(std::filesystem::symlink_status(next, error))) {
      resolved = next;
      continue;
    }
    std::optional<std::filesystem::path> match = FindCaseInsensitiveMatch(next);
    // One component without a unique match gives up the whole search; a half-corrected path is
    // never returned.
    if (!match) return path;
    resolved = *match;
  }
  return resolved;
}

// Strictly less, to leave a byte for the terminating zero: a field of 8 bytes takes 7 bytes of
// text.
bool FitsField(std::string_view text, std::size_t fieldBytes) { return text.size() < fieldBytes; }

void CheckFitsField(std::string_view text, std::size_t fieldBytes, const std::string& fileName) {
  if (!FitsField(text, fieldBytes)) throw FileException(FileException::badPath, ENAMETOOLONG, fileName);
}

}  // namespace kv::base
