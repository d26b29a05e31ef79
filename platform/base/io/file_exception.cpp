/*
 * Builds the exceptions that file and archive code throws, with the message text ready inside
 * them. A cause and a file name select one sentence, an optional detail is appended, and the
 * constructor hands the result to std::runtime_error while keeping the parts as fields. Errors
 * from the system enter as errno values and are mapped to a cause on the way. As an exception
 * travels outward, a reader can add where it happened, once.
 */
#include "platform/base/io/file_exception.h"

#include <cerrno>

namespace kv::base {
namespace {

// With an empty detail the text comes back as it is, so no trailing space is left behind.
std::string WithDetail(std::string text, const std::string& detail) {
  return detail.empty() ? text : text + " " + detail;
}

std::string Named(const std::string& fileName) {
  return fileName.empty() ? std::string("an unnamed file") : "'" + fileName + "'";
}

}  // namespace

// The sentence carries the cause and name only; the constructor adds the detail, so callers that
// have just these two values can get the same wording without building an exception.
std::string FileExceptionText(FileException::Cause cause, const std::string& fileName) {
  const std::string name = Named(fileName);
  switch (cause) {
    case FileException::none: return "No error occurred while accessing " + name + ".";
    case FileException::genericException: return "An unexpected error occurred while accessing " + name + ".";
    case FileException::fileNotFound: return name + " was not found.";
    case FileException::badPath: return name + " contains an invalid path.";
    case FileException::tooManyOpenFiles:
      return name + " could not be opened because there are too many open files.";
    case FileException::accessDenied: return "Access to " + name + " was denied.";
    case FileException::invalidFile: return "An invalid file handle was associated with " + name + ".";
    case FileException::removeCurrentDir:
      return name + " could not be removed because it is the current folder.";
    case FileException::directoryFull:
      return name + " could not be created because the folder is full.";
    case FileException::badSeek: return "Seek failed on " + name + ".";
    case FileException::hardIO: return "A hardware input/output error was reported while accessing " + name + ".";
    case FileException::sharingViolation: return "A sharing violation occurred while accessing " + name + ".";
    case FileException::lockViolation: return "A locking violation occurred while accessing " + name + ".";
    case FileException::diskFull: return "The disk is full while accessing " + name + ".";
    case FileException::endOfFile: return "An attempt was made to access " + name + " past its end.";
  }
  // Reached when cause holds a number outside the enumerators, for instance one cast from an int.
  // The switch has no default, which lets a compiler warn when a new enumerator lacks its case.
  return "An unexpected error occurred while accessing " + name + ".";
}

std::string ArchiveExceptionText(ArchiveException::Cause cause, const std::string& fileName) {
  const std::string name = Named(fileName);
  switch (cause) {
    case ArchiveException::none: return "No error occurred while reading or writing " + name + ".";
    case ArchiveException::genericException: return "An unexpected error occurred while reading or writing " + name + ".";
    case ArchiveException::readOnly: return "Tried to write to " + name + ", which was opened for loading.";
    case ArchiveException::endOfFile: return "Unexpected end of file while reading " + name + ".";
    case ArchiveException::writeOnly: return "Tried to read from " + name + ", which was opened for storing.";
    case ArchiveException::badIndex: return name + " has an invalid format.";
    case ArchiveException::badClass: return name + " contains an unexpected object.";
    case ArchiveException::badSchema: return name + " contains an unexpected object of an incorrect version.";
  }
  return "An unexpected error occurred while reading or writing " + name + ".";
}

// The base class is initialised before the members, so the text is composed while fileName_ and
// detail_ are still intact and the moves come afterwards. The text is fixed here: changing a field
// later does not alter what(). Example: endOfFile, "a.dat" and "In record 3." give "An attempt was
// made to access 'a.dat' past its end. In record 3."
FileException::FileException(Cause cause_, long osError_, std::string fileName_, std::string detail_)
    : std::runtime_error(WithDetail(FileExceptionText(cause_, fileName_), detail_)),
      cause(cause_), osError(osError_), fileName(std::move(fileName_)), detail(std::move(detail_)) {}

// Several errno values share one cause, so the mapping cannot be reversed; ThrowErrno keeps the
// number itself in osError for that reason.
FileException::Cause FileException::CauseFromErrno(int error) {
  switch (error) {
    case 0: return none;
    case ENOENT:
    case ENXIO: return fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL: return badPath;
    case EMFILE:
    case ENFILE: return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST:
    case EISDIR:
    case ETXTBSY: return accessDenied;
    case EBADF: return invalidFile;
    case EBUSY: return removeCurrentDir;
    case EMLINK: return directoryFull;
    case ESPIPE:
    case EOVERFLOW: return badSeek;
    case EIO: return hardIO;
    // A non-blocking lock request reports this value when another holder has the lock. On Linux
    // EAGAIN is the same number, so a separate case for it would not compile.
    case EWOULDBLOCK: return sharingViolation;
    case ENOLCK:
    case EDEADLK: return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return diskFull;
    // Values not listed, such as ENOMEM, end here.
    default: return genericException;
  }
}

void FileException::ThrowErrno(int error, const std::string& fileName) {
  throw FileException(CauseFromErrno(error), error, fileName);
}

// Running out of bytes sets no errno, hence -1 in place of a system error.
void FileException::ThrowEndOfFile(const std::string& fileName, const std::string& detail) {
  throw FileException(endOfFile, -1, fileName, detail);
}

ArchiveException::ArchiveException(Cause cause_, std::string fileName_, std::string detail_)
    : std::runtime_error(WithDetail(ArchiveExceptionText(cause_, fileName_), detail_)),
      cause(cause_), fileName(std::move(fileName_)), detail(std::move(detail_)) {}

// Must run while an exception is being handled: the bare throw below brings that exception back so
// the handlers can sort it by type, and without a current one it ends the program through
// std::terminate. Types not caught here pass straight through.
void RethrowWithDetail(const std::string& where) {
  try {
    throw;
  } catch (const FileException& e) {
    // A detail already present came from a handler nearer the failure. Rethrowing keeps the same
    // object, so outer callers may call this again without replacing the more precise place.
    if (!e.detail.empty()) throw;
    throw FileException(e.cause, e.osError, e.fileName, "In " + where + ".");
  } catch (const ArchiveException& e) {
    if (!e.detail.empty()) throw;
    throw ArchiveException(e.cause, e.fileName, "In " + where + ".");
  }
}

}  // namespace kv::base
