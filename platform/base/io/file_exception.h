#pragma once
// File and archive exceptions with the framework's cause codes and the path of the file
// concerned. Thrown by value, caught by reference.

#include <stdexcept>
#include <string>

namespace kv::base {

/// A failure of a file operation: the cause, the operating-system error (errno, or -1 when
/// there is none), the file's path (UTF-8; empty when unknown) and, from a reader that refuses
/// a file, which record or offset was wrong (a sentence, added to the text; empty when none).
class FileException : public std::runtime_error {
public:
  enum Cause : int {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    tooManyOpenFiles = 4,
    accessDenied = 5,
    invalidFile = 6,
    removeCurrentDir = 7,
    directoryFull = 8,
    badSeek = 9,
    hardIO = 10,
    sharingViolation = 11,
    lockViolation = 12,
    diskFull = 13,
    endOfFile = 14,
  };

  explicit FileException(Cause cause = none, long osError = -1, std::string fileName = {}, std::string detail = {});

  /// The cause that an errno value maps to.
  static Cause CauseFromErrno(int error);
  /// Throws the exception for an errno value and a path.
  [[noreturn]] static void ThrowErrno(int error, const std::string& fileName);
  /// Throws the end-of-file exception (operating-system error -1) for a path.
  [[noreturn]] static void ThrowEndOfFile(const std::string& fileName, const std::string& detail = {});

  /// The user text for the cause and the file name.
  std::string GetErrorMessage() const { return what(); }

  Cause cause;
  long osError;
  std::string fileName;
  std::string detail;
};

/// A failure while reading or writing an archive: the cause, the file's path and, from a reader
/// that refuses a file, which record or offset was wrong (a sentence, added to the text).
class ArchiveException : public std::runtime_error {
public:
  enum Cause : int {
    none = 0,
    genericException = 1,
    readOnly = 2,
    endOfFile = 3,
    writeOnly = 4,
    badIndex = 5,
    badClass = 6,
    badSchema = 7,
  };

  explicit ArchiveException(Cause cause = none, std::string fileName = {}, std::string detail = {});

  std::string GetErrorMessage() const { return what(); }

  Cause cause;
  std::string fileName;
  std::string detail;
};

/// Inside a catch block: rethrows the current FileException or ArchiveException with
/// "In <where>." as its detail when it has none yet (so the innermost record named wins), and
/// anything else unchanged. where: the record being read, e.g. "label record 3 (byte 120)".
[[noreturn]] void RethrowWithDetail(const std::string& where);

/// The user text of a file exception of this cause and file name.
std::string FileExceptionText(FileException::Cause cause, const std::string& fileName);
/// The user text of an archive exception of this cause and file name.
std::string ArchiveExceptionText(ArchiveException::Cause cause, const std::string& fileName);

}  // namespace kv::base
