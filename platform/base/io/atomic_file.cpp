#include "platform/base/io/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/services/background_release.h"

namespace kv::base {
namespace {

std::string ErrnoText(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + std::strerror(error);
}

// 0, or EACCES (EROFS) when the file exists and may not be written by this process: a save
// replaces a file only where opening it for writing would be allowed, as a write in place would.
// A symbolic link that the save replaces has no permission of its own to ask.
int CheckReplaceable(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return 0;  // nothing there yet, or a link
  if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
  return errno == EROFS ? EROFS : EACCES;
}

// The pid of a temporary file "<target name>.tmp-<pid>-<digits>" beside target, 0 when the
// name is none.
pid_t TemporaryOwner(const std::string& name, const std::string& prefix) {
  if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  const std::string rest = name.substr(prefix.size());
  const std::size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string::npos || dash > 10 || dash + 1 == rest.size()) return 0;
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (i != dash && (rest[i] < '0' || rest[i] > '9')) return 0;
  const long long pid = std::stoll(rest.substr(0, dash));
  return pid > 0 && pid <= 0x7FFFFFFF ? static_cast<pid_t>(pid) : 0;
}

// A save or solve killed half way leaves its temporary file behind; the next save of the same
// name removes those of this user whose process no longer runs. Only plain files are removed.
void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = target.filename().string() + ".tmp-";
  const std::filesystem::path folder = target.parent_path();
  std::error_code error;
  std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, error);
  if (error) return;
  for (const std::filesystem::directory_entry& entry : it) {
    const pid_t pid = TemporaryOwner(entry.path().filename().string(), prefix);
    if (pid == 0 || pid == ::getpid()) continue;
    if (::kill(pid, 0) == 0 || errno != ESRCH) continue;  // alive, or not ours to ask: kept
    struct stat info {};
    if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    ::unlink(entry.path().c_str());
  }
}

}  // namespace

TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  RemoveStaleTemporaries(target);
  TemporaryFile result;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = target;
    candidate += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(generator() % 1000000007ULL);
    int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      result.fd = fd;
      result.path = std::move(candidate);
      return result;
    }
    if (errno != EEXIST) break;
  }
  return result;
}

void SyncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

std::filesystem::path SaveTargetOf(const std::filesystem::path& path, SaveLinks links) {
  if (links == SaveLinks::replace) return path;
  // Each link of the chain is checked by itself: a link of ours may lead to one that another
  // user planted, which must not lead the save on.
  std::filesystem::path current = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (info.st_uid != ::geteuid()) return current;
    std::error_code error;
    const std::filesystem::path next = std::filesystem::read_symlink(current, error);
    if (error) return current;
    current = next.is_absolute() ? next : current.parent_path() / next;
  }
  return current;  // a loop of links: the rename replaces the last one reached
}

namespace {

// The permission bits of a save's temporary: an existing regular target's own, else the bits
// given for a new file.
void CopyMode(int fd, const std::filesystem::path& target, mode_t newFileMode) {
  struct stat existing {};
  mode_t mode = newFileMode;
  if (::lstat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  ::fchmod(fd, mode);
}

// In a batch, the cached pages of the file a save replaces are dropped on the release thread
// while the new bytes are made: its data on disk stays as it is until the rename, and the
// release of the replaced file after the rename (at the end of a run, the process waits for
// it) is then left with its blocks to free. Only a regular file that holds bytes is opened.
void DropCachedPagesInBackground(const std::filesystem::path& file) {
  if (!ReleasesInBackground()) return;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size == 0) {
    ::close(fd);
    return;
  }
  ReleaseInBackground([fd] {
    (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }, FreedPages::kept);
}

}  // namespace

std::string WriteFileAtomically(const std::filesystem::path& requested,
                                std::span<const std::uint8_t> bytes, mode_t newFileMode, SaveLinks links) {
  const std::filesystem::path path = SaveTargetOf(requested, links);
  if (int error = CheckReplaceable(path); error != 0) return ErrnoText("cannot write", path, error);
  TemporaryFile temp = CreateTemporaryBeside(path);
  if (temp.fd < 0) return ErrnoText("cannot create a temporary file beside", path, errno);
  CopyMode(temp.fd, path, newFileMode);

  const std::uint8_t* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(temp.fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      int error = errno;
      ::close(temp.fd);
      ::unlink(temp.path.c_str());
      return ErrnoText("cannot write", path, error);
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  if (::fsync(temp.fd) != 0 || ::close(temp.fd) != 0) {
    int error = errno;
    ::unlink(temp.path.c_str());
    return ErrnoText("cannot flush", path, error);
  }
  if (::rename(temp.path.c_str(), path.c_str()) != 0) {
    int error = errno;
    ::unlink(temp.path.c_str());
    return ErrnoText("cannot replace", path, error);
  }
  SyncFolder(path.parent_path());
  return {};
}

int RenameNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int error = errno;
  if (error != EINVAL && error != ENOSYS && error != ENOTSUP) return error;
  // The file system cannot rename without replacing: a hard link fails on an existing target.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) {
    error = errno;
    ::unlink(to.c_str());
    return error;
  }
  return 0;
}

AtomicSaveFile::AtomicSaveFile(const std::filesystem::path& target, mode_t newFileMode, SaveLinks links) {
  Begin(target, newFileMode, links);
}

void AtomicSaveFile::Begin(const std::filesystem::path& target, mode_t newFileMode, SaveLinks links) {
  Discard();
  committed_ = false;
  replaced_ = SaveTargetOf(target, links);
  if (int error = CheckReplaceable(replaced_); error != 0) FileException::ThrowErrno(error, target.string());
  // The descriptor of the creation is the one written: reopening the temporary by its name
  // could open whatever someone put under that name meanwhile.
  TemporaryFile temp = CreateTemporaryBeside(replaced_);
  if (temp.fd < 0) FileException::ThrowErrno(errno, target.string());
  CopyMode(temp.fd, replaced_, newFileMode);
  temporary_ = temp.path;
  AttachDescriptor(temp.fd, target, modeReadWrite);
  DropCachedPagesInBackground(replaced_);
}

AtomicSaveFile::~AtomicSaveFile() { Discard(); }

void AtomicSaveFile::Discard() {
  if (committed_ || temporary_.empty()) return;
  Abort();
  ::unlink(temporary_.c_str());
  temporary_.clear();
}

void AtomicSaveFile::Flush() {
  if (durable_) File::Flush();
  else WritePending();
}

void AtomicSaveFile::WriteAhead() {
  if (!durable_ || !IsOpen()) return;
  WritePending();
  // Only started: a failure shows in the sync of the commit.
  (void)::sync_file_range(Handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

void AtomicSaveFile::Commit() {
  if (committed_) return;
  if (temporary_.empty()) throw FileException(FileException::invalidFile, EBADF, PathText());
  try {
    Flush();
    Close();
  } catch (const FileException&) {
    Discard();
    throw;
  }
  // The file replaced is held across the rename, so that its blocks are not freed inside it
  // (on a file system that discards what it frees, a large old file takes milliseconds): the
  // hold is let go as a release, which a batch runs on the release thread while it goes on.
  const int replacedHold = ::open(replaced_.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (::rename(temporary_.c_str(), replaced_.c_str()) != 0) {
    int error = errno;
    if (replacedHold >= 0) ::close(replacedHold);
    ::unlink(temporary_.c_str());
    temporary_.clear();
    FileException::ThrowErrno(error, PathText());
  }
  committed_ = true;
  if (replacedHold >= 0) ReleaseInBackground([replacedHold] { ::close(replacedHold); }, FreedPages::kept);
  if (durable_) SyncFolder(replaced_.parent_path());
}

}  // namespace kv::base
