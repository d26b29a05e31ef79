#include "platform/base/io/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::base {
namespace {

std::string ErrnoText(const char* what, const std::filesystem::path& path, int error) {
  return std::string(what) + " '" + path.string() + "': " + std::strerror(error);
}

}  // namespace

TemporaryFile CreateTemporaryBeside(const std::filesystem::path& target) {
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  TemporaryFile result;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::filesystem::path candidate = target;
    candidate += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(generator() % 1000000007ULL);
    int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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

std::string WriteFileAtomically(const std::filesystem::path& path,
                                std::span<const std::uint8_t> bytes, mode_t newFileMode) {
  TemporaryFile temp = CreateTemporaryBeside(path);
  if (temp.fd < 0) return ErrnoText("cannot create a temporary file beside", path, errno);

  struct stat existing {};
  mode_t mode = newFileMode;
  if (::stat(path.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
  ::fchmod(temp.fd, mode);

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

}  // namespace kv::base
