/*
 * Reads and writes the file header and the fixed-size path fields, and does the name arithmetic
 * behind them. A name is written relative to the folder of the file that holds it and made
 * absolute against that folder on reading, so files moved together still find one another. Both
 * directions rest on SplitPath and MakeAbsolutePath, which work on the text of the names; the
 * working folder comes in where a base has no absolute folder. The last functions test whether a
 * file can be created and copy a file without replacing an existing one.
 */
#include "kit/format/file_signature.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/io/paths.h"
#include "platform/base/io/text_encoding.h"
#include "platform/base/res/format.h"
#include "platform/base/res/message_box.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/prompt.h"
#include "res/kelvane.h"

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

namespace {

// Warnings of the copy: the source cannot be read, the copy cannot be made.
constexpr unsigned kIdsCannotCopyTo = kv::res::kelvane::IDS_CANNOT_COPY_TO;
constexpr unsigned kIdsCannotReadSource = kv::res::kelvane::IDS_CANNOT_READ_SOURCE;
constexpr std::size_t kMessageBytes = 512;

// Returns an empty string on failure instead of throwing; MakeAbsolutePath and MakeRelativePath
// test for it and give up.
std::string CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  if (error) return {};
  return folder.string();
}

// Shows the resource string with the name filled in. When the string is missing the fallback is
// shown as it is, so it must already contain the name.
void Warn(unsigned stringId, const std::string& fallback, std::string_view name) {
  std::string text = kv::base::FindResString(stringId) != nullptr
                         ? kv::base::FormatResString(stringId, std::string(name))
                         : fallback;
  kv::base::Prompt prompt;
  prompt.text = std::move(text);
  prompt.title = kv::base::MessageBoxTitle();
  prompt.buttons = kv::base::Buttons::Ok;
  prompt.icon = kv::base::Icon::Warning;
  kv::base::AskPrompt(prompt);
}

}  // namespace

File& ReadFileSignature(File& file, FileSignature& signature) {
  // The caller's texts decide how many bytes are read: "EM" and " 319" take 2 + 4 bytes. Both must
  // therefore have the exact length they have in the file.
  const std::size_t m = signature.magic.size();
  const std::size_t n = signature.versionText.size();
  std::string magic(m, '\0');
  std::string version(n, '\0');
  if (file.Read(magic.data(), m) != m || file.Read(version.data(), n) != n)
    FileException::ThrowEndOfFile(file.PathText());
  // The texts are of equal length, so with numbers padded on the left by blanks byte order is
  // number order: " 318" passes and " 320" is refused. An older version is accepted, and the
  // caller must look at version.
  if (magic != signature.magic ||
      std::memcmp(version.data(), signature.versionText.data(), n) > 0)
    throw ArchiveException(ArchiveException::badIndex, file.PathText());
  // strtol skips the leading blanks. Base 0 reads digits after a leading zero as octal, so a
  // version padded with zeros would give another number.
  signature.version = static_cast<int>(std::strtol(version.c_str(), nullptr, 0));
  return file;
}

void WriteFileSignature(File& file, const FileSignature& signature) {
  file.Write(signature.magic.data(), signature.magic.size());
  file.Write(signature.versionText.data(), signature.versionText.size());
}

PathParts SplitPath(std::string_view name) {
  PathParts parts;
  std::size_t slash = name.rfind('/');
  std::string_view rest = name;
  if (slash != std::string_view::npos) {
    parts.folder = std::string(name.substr(0, slash + 1));
    rest = name.substr(slash + 1);
  }
  // The dot is sought behind the last slash, so "a.b/c" has no extension. "x.tar.gz" gives ".gz",
  // and ".rc" gives an empty base name with extension ".rc".
  std::size_t dot = rest.rfind('.');
  if (dot == std::string_view::npos) {
    parts.baseName = std::string(rest);
  } else {
    parts.baseName = std::string(rest.substr(0, dot));
    if (dot + 1 < rest.size()) parts.extension = std::string(rest.substr(dot));
  }
  return parts;
}

std::string MergePath(std::string_view name, std::string_view defaults, std::string_view parts) {
  PathParts own = SplitPath(name);
  const PathParts fallback = SplitPath(defaults);
  // The order of the letters does not matter and other letters are ignored. MergePath("b",
  // "/d/a.em", "pe") gives "/d/b.em".
  for (char part : parts) {
    if (part == 'p' && own.folder.empty()) own.folder = fallback.folder;
    if (part == 'n' && own.baseName.empty()) own.baseName = fallback.baseName;
    if (part == 'e' && own.extension.empty()) own.extension = fallback.extension;
  }
  return own.folder + own.baseName + own.extension;
}

int MakeAbsolutePath(std::string& name, std::string_view base) {
  // Just the folder of base counts, so a folder passed as base must end in '/'. With base
  // "/p/q/doc.em" the name "../x.em" becomes "/p/x.em".
  std::string prefix = SplitPath(base).folder;
  if (!name.empty() && name[0] == '/') prefix.clear();
  std::filesystem::path full = prefix + name;
  if (full.is_relative()) {
    const std::string here = CurrentFolder();
    if (here.empty()) return 1;
    full = std::filesystem::path(here) / full;
  }
  // Dots are resolved in the text alone, without following symbolic links, so the file need not
  // exist.
  std::string result = full.lexically_normal().string();
  // PATH_MAX counts the terminating zero, so a name of exactly that length is already too long.
  // name is assigned after this test and stays unchanged on failure.
  if (result.size() >= PATH_MAX) return 1;
  name = std::move(result);
  return 0;
}

void MakeAbsolutePathIfBase(std::string& name, std::string_view base) {
  if (!base.empty()) MakeAbsolutePath(name, base);
}

std::string MakeRelativePath(std::string_view name, std::string_view base) {
  std::string result(name);
  // No name (an unused link) stays no name; made absolute it would name the base's folder.
  if (result.empty()) return result;
  std::string baseText(base);
  if (baseText.empty()) {
    baseText = CurrentFolder();
    if (baseText.empty()) return result;
    baseText += '/';
  }
  // The base's folder, absolute; the base itself counts as a file name.
  std::string folder = SplitPath(baseText).folder;
  if (folder.empty() || folder[0] != '/') {
    std::string absolute = folder.empty() ? std::string(".") : folder;
    if (MakeAbsolutePath(absolute, CurrentFolder() + "/") != 0) return result;
    folder = absolute;
  }
  // Both sides must be absolute here, as no relative form can be found between an absolute and a
  // relative path. From folder "/p/q/", "/p/x.em" gives "../x.em".
  if (MakeAbsolutePath(result, folder + "/") != 0) return result;
  std::filesystem::path relative =
      std::filesystem::path(result).lexically_relative(std::filesystem::path(folder).lexically_normal());
  if (relative.empty()) return result;
  std::string text = relative.string();
  if (text.rfind("./", 0) == 0) text.erase(0, 2);
  return text;
}

bool MakeRelativePathTo(std::string& name, std::string_view base) {
  name = MakeRelativePath(name, base);
  // MakeRelativePath hands back an absolute name when it finds no relative form, so the leading
  // '/' tells failure. An empty name counts as success.
  return name.empty() || name[0] != '/';
}

std::string ReadPathField(File& file, bool shortForm) {
  const std::size_t size = shortForm ? kShortPathField : kLongPathField;
  std::vector<char> field(size, '\0');
  if (file.Read(field.data(), size) != size) FileException::ThrowEndOfFile(file.PathText());
  // A field filled to its last byte has no terminator; strnlen keeps the read inside it.
  std::string stored(field.data(), strnlen(field.data(), size));
  // Must come before MakeAbsolutePath, which would turn an empty name into the file's folder.
  if (stored.empty()) return stored;
  if (shortForm) {
    // "C:\DATA\MESH.EM" becomes "C:\Data\Mesh.em": a separator raises the next letter, a dot does
    // not. Bytes outside A-Z and a-z stay as they are, so this can run before the text is decoded.
    bool raise = true;
    for (char& c : stored) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (raise && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      raise = (c == ':' || c == '\\' || c == '/');
    }
  }
  std::string name = kv::base::NormalizeStoredPath(kv::base::DecodeFileText(stored));
  MakeAbsolutePath(name, file.PathText());
  return kv::base::ResolveExistingPath(name).string();
}

void WritePathField(std::string_view name, File& file, bool shortForm, std::string_view base) {
  const std::size_t size = shortForm ? kShortPathField : kLongPathField;
  const std::string relative = MakeRelativePath(name, base.empty() ? std::string_view(file.PathText()) : base);
  // Raises before anything is written when the name is too long, which also keeps the memcpy below
  // inside the field. The zeros behind the name are its terminator and padding.
  kv::base::CheckFitsField(relative, size, file.PathText());
  std::vector<char> field(size, '\0');
  std::memcpy(field.data(), relative.data(), relative.size());
  file.Write(field.data(), size);
}

bool FitsShortPathField(std::string_view name, const File& file) {
  // Measures the same relative form that WritePathField stores when its base is empty; with
  // another base the length can differ.
  return kv::base::FitsField(MakeRelativePath(name, file.PathText()), kShortPathField);
}

int CanCreateFile(std::string_view name, std::string* message) {
  if (name.empty()) return 0;
  const std::string path(name);
  if (File::Exists(path)) return 0;
  // O_EXCL makes the open fail if the file has appeared since the test above, so the unlink below
  // removes a file made here and not someone else's.
  int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
  }
  // Saved at once, since later calls may change errno.
  const int error = errno;
  if (error == EEXIST) return 0;  // made by someone else meanwhile: it exists
  if (message) {
    *message = std::string(kv::base::CutUtf8(
        kv::base::FileExceptionText(FileException::CauseFromErrno(error), path), kMessageBytes));
  }
  return error;
}

void CopyFileIfAbsent(std::string_view source, std::string_view destination) {
  if (destination.empty()) return;
  const std::string from(source);
  const std::string to(destination);
  if (File::Exists(to)) return;
  File input;
  FileException openError;
  if (!input.Open(from, File::modeRead | File::shareDenyWrite, &openError)) {
    // A missing source, or a path that runs through something that is not a folder, ends the copy
    // silently.
    if (openError.osError != ENOENT && openError.osError != ENOTDIR)
      Warn(kIdsCannotReadSource, "Cannot read the file " + from + ".", from);
    return;
  }
  // Copy into a temporary beside the destination, then move it in without replacing, so no
  // half-written destination is ever seen and an existing one is never overwritten.
  int error = 0;
  try {
    kv::base::AtomicSaveFile staged(to);  // used only as a temporary beside the destination
    std::vector<char> buffer(64 * 1024);
    for (;;) {
      std::size_t n = input.Read(buffer.data(), buffer.size());
      if (n == 0) break;
      staged.Write(buffer.data(), n);
    }
    // The content is flushed and the temporary closed before the rename, so the destination name
    // appears with the whole content behind it.
    staged.Flush();
    staged.Close();
    error = kv::base::RenameNoReplace(staged.TemporaryPath(), to);
    // On success the temporary is gone; Discard (by the destructor) removes it otherwise.
  } catch (const FileException& e) {
    // An exception without a positive OS error, such as -1, becomes EIO, so that the failure still
    // leads to the warning.
    error = e.osError > 0 ? static_cast<int>(e.osError) : EIO;
  }
  // EEXIST means the destination appeared during the copy; it is kept and no warning is shown.
  if (error != 0 && error != EEXIST) Warn(kIdsCannotCopyTo, "Cannot copy to the file " + to + ".", to);
}
