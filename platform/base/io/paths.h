#pragma once
// Paths: native POSIX paths in memory. Paths read from files may carry backslashes, drive
// letters or network prefixes; they are normalised here, a relative one is resolved against the
// folder of the file that names it, and a missing file may be found again by a case-insensitive
// match in its folder. Nothing is ever cut to fit: a path too long for a field is an error.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv::base {

/// A stored path (UTF-8) in native form: backslashes become '/', a drive prefix ("C:") is
/// dropped so that "C:\d\x" becomes "/d/x", a network prefix "\\srv\share\x" becomes
/// "/srv/share/x", repeated separators are merged. A relative path stays relative.
std::string NormalizeStoredPath(std::string_view stored);

/// A stored path resolved against the folder of referencingFile (when relative) and made
/// lexically normal ("." and ".." resolved). An empty stored path gives an empty path.
std::filesystem::path ResolveStoredPath(std::string_view stored, const std::filesystem::path& referencingFile);

/// A path made absolute (against the working folder) and lexically normal, without touching
/// the file system otherwise.
std::filesystem::path NormalPath(const std::filesystem::path& path);

/// Exact comparison after NormalPath of both sides.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b);

/// ASCII case-insensitive equality of two names.
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

/// The single entry of path's folder whose name equals path's name ignoring case; none when the
/// folder cannot be read or the match is missing or ambiguous.
std::optional<std::filesystem::path> FindCaseInsensitiveMatch(const std::filesystem::path& path);

/// The path itself when something exists there; otherwise the path whose missing components
/// (folders too) are replaced by their unique case-insensitive matches, when every one has one;
/// otherwise the path unchanged.
std::filesystem::path ResolveExistingPath(const std::filesystem::path& path);

/// True when text and its terminating zero fit a field of fieldBytes bytes.
bool FitsField(std::string_view text, std::size_t fieldBytes);
/// Raises FileException badPath (naming fileName) when text does not fit the field.
void CheckFitsField(std::string_view text, std::size_t fieldBytes, const std::string& fileName);

}  // namespace kv::base
