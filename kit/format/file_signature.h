#pragma once
// The header of the program's own binary files (a magic text, then a version text, no
// terminators) and the file-name helpers that documents use for the names of the files they
// refer to. Names are native POSIX paths (UTF-8); names read from path fields are normalised
// (backslashes, drive letters) by the field reader. No name is ever cut to a fixed length: a
// name that does not fit its field is an error.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/base/io/file.h"

/// The header a reader expects: filled by the caller, completed by ReadFileSignature.
struct FileSignature {
  std::string magic;        ///< the kind of file, e.g. "EM" (models)
  std::string versionText;  ///< the newest version this reader understands, e.g. " 319"
  int version = 0;          ///< set by the reader: the version number found in the file
};

/// Size of the short and the long path field, in bytes with the terminating zero.
inline constexpr std::size_t kShortPathField = 64;
inline constexpr std::size_t kLongPathField = 261;

/// Reads and checks the header at the file's position; on success version holds the number and
/// the file stands behind the header. A file too short raises FileException endOfFile (OS error
/// -1, the file's path); another magic or a newer version text (compared byte by byte) raises
/// ArchiveException badIndex with the file's path.
kv::base::File& ReadFileSignature(kv::base::File& file, FileSignature& signature);
/// Writes the magic and the version text of a format.
void WriteFileSignature(kv::base::File& file, const FileSignature& signature);

/// A name split into its folder (up to and including the last '/'), base name and extension
/// (from the last '.' of the rest when a character follows it; a trailing '.' is dropped).
struct PathParts {
  std::string folder;
  std::string baseName;
  std::string extension;
};
PathParts SplitPath(std::string_view name);

/// folder + base name + extension of name, where each part named in parts ('p' folder,
/// 'n' base name, 'e' extension) that name lacks is taken from defaults.
std::string MergePath(std::string_view name, std::string_view defaults, std::string_view parts);

/// Resolves a relative name against the folder of base (a file name), giving an absolute,
/// lexically normal name. Returns 0 on success, 1 when no full name can be formed (name unchanged).
int MakeAbsolutePath(std::string& name, std::string_view base);
/// MakeAbsolutePath only when base is not empty.
void MakeAbsolutePathIfBase(std::string& name, std::string_view base);

/// The name relative to the folder of base (a file name), or to the working folder when base is
/// empty; the absolute name when no relative form exists.
std::string MakeRelativePath(std::string_view name, std::string_view base = {});
/// The same in place; false when no relative form exists (name made absolute).
bool MakeRelativePathTo(std::string& name, std::string_view base);

/// Reads a path field of 64 (shortForm) or 261 bytes at the file's position: the name up to its
/// terminator (8-bit text that is not UTF-8 reads as Windows-1252). In the short form the name
/// is lower-cased with the first letter of the name and of each part raised. The name is
/// normalised, made absolute against the file's path, and replaced by the single
/// case-insensitive match in its folder when it names no file. A short read raises
/// FileException endOfFile (OS error -1) with the file's path. An empty name stays empty.
std::string ReadPathField(kv::base::File& file, bool shortForm);
/// Writes the name, relative to base (or to the file's path when base is empty), into a field
/// of 64 or 261 bytes. A relative name that does not fit raises FileException badPath.
void WritePathField(std::string_view name, kv::base::File& file, bool shortForm, std::string_view base = {});
/// True when the name relative to the file's path fits the short field (fewer than 64 bytes).
bool FitsShortPathField(std::string_view name, const kv::base::File& file);

/// 0 for an empty name or an existing file; otherwise creates the file and removes it again,
/// returning 0, or the errno value when it cannot be created (with the file exception's text
/// for that error and name in *message when given, at most 512 bytes).
int CanCreateFile(std::string_view name, std::string* message = nullptr);

/// Copies source to destination unless destination is empty or already exists; never
/// overwrites. Failures other than a missing source or an existing destination show a warning.
void CopyFileIfAbsent(std::string_view source, std::string_view destination);
