/*
 * Gives buffered access to a descriptor, and the same calls over a block of memory. File keeps its
 * own position and passes explicit offsets to pread and pwrite, so the descriptor's offset plays
 * no part. It holds a read cache and a run of pending writes, and the two must not disagree: Read
 * flushes the pending bytes first, and Write drops the cache first. Seek only moves the position,
 * and the next transfer sorts out the buffers. MemFile needs no buffering and works either in a
 * caller's block or in a vector of its own.
 */
#include "platform/base/io/file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"

namespace kv::base {
namespace {

// Both the buffer size and the limit from which a transfer bypasses the buffers. Pending bytes can
// briefly exceed it: 65535 waiting plus a write of 65535 makes 131070 before the flush.
constexpr std::size_t kBufferBytes = 64 * 1024;

// Maps the share bits to a flock operation, 0 meaning no lock. Under shareDenyWrite readers share
// the lock and a writer needs it alone, so two readers can coexist but a writer is refused beside
// them. These locks are advisory: an opener that takes none is not held back.
int LockOperation(unsigned flags) {
  const unsigned share = flags & 0x70;
  const bool writes = (flags & 0x3) != File::modeRead;
  switch (share) {
    case File::shareExclusive:
    case File::shareDenyRead: return LOCK_EX;
    case File::shareDenyWrite: return writes ? LOCK_EX : LOCK_SH;
    default: return 0;
  }
}

}  // namespace

File::File() = default;

// The destructor does not run when a constructor throws, so this relies on Open closing the
// descriptor on its own failure paths.
File::File(const std::filesystem::path& path, unsigned flags) {
  FileException error;
  if (!Open(path, flags, &error)) throw error;
}

// A failed write of pending bytes goes unreported here; call Close or Flush first to learn of it.
File::~File() { Abort(); }

// Closes any file held before, then opens, checks, locks and truncates in that order. On failure
// it returns false, leaves the object closed and fills error if one was given.
bool File::Open(const std::filesystem::path& path, unsigned flags, FileException* error) {
  Abort();
  auto fail = [&](int errnoValue) {
    if (error) *error = FileException(FileException::CauseFromErrno(errnoValue), errnoValue, path.string());
    return false;
  };
  int access = O_RDONLY;
  if ((flags & 0x3) == modeWrite) access = O_WRONLY;
  if ((flags & 0x3) == modeReadWrite) access = O_RDWR;
  int openFlags = access | O_CLOEXEC;
  if (flags & modeCreate) openFlags |= O_CREAT;
  // Truncation waits until the lock is held, so a refused writer destroys nothing.
  int fd = ::open(path.c_str(), openFlags, 0666);
  if (fd < 0) return fail(errno);
  struct stat info {};
  // A directory can be opened for reading, so it has to be refused here. If fstat fails, info is
  // still zeroed, the directory test is false and errno gives the reason.
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    int e = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    return fail(e);
  }
  if (int op = LockOperation(flags); op != 0) {
    // LOCK_NB makes a conflicting lock fail at once instead of waiting; only an interrupted call
    // is repeated.
    while (::flock(fd, op | LOCK_NB) != 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return fail(e);
    }
  }
  if ((flags & modeCreate) && !(flags & modeNoTruncate) && S_ISREG(info.st_mode) && info.st_size > 0) {
    if (::ftruncate(fd, 0) != 0) {
      int e = errno;
      ::close(fd);
      return fail(e);
    }
  }
  AttachDescriptor(fd, path, flags);
  return true;
}

// Takes over fd and starts at position 0 with empty buffers. It does not close a descriptor held
// before, so the caller must have done that, as Open does with Abort.
void File::AttachDescriptor(int fd, const std::filesystem::path& path, unsigned flags) {
  fd_ = fd;
  path_ = path;
  flags_ = flags;
  position_ = 0;
  cacheSize_ = 0;
  cacheOffset_ = 0;
  pending_.clear();
  pendingOffset_ = 0;
}

bool File::CanRead() const { return (flags_ & 0x3) != modeWrite; }
bool File::CanWrite() const { return (flags_ & 0x3) != modeRead; }

// Writes the pending run at its own offset, going on after short writes, and leaves position_
// alone.
void File::FlushPending() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t n = ::pwrite(fd_, pending_.data() + done, pending_.size() - done,
                         static_cast<off_t>(pendingOffset_ + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      // Cleared before the throw, so that a later Close or the destructor does not try the same
      // bytes again.
      pending_.clear();
      FileException::ThrowErrno(e, PathText());
    }
    done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

std::size_t File::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  if (!CanRead()) throw FileException(FileException::accessDenied, EBADF, PathText());
  // pread sees only what has reached the file, so bytes written through this object must go out
  // first.
  if (!pending_.empty()) FlushPending();
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < count) {
    // Serves what the cache covers, then loops for the rest. With 65536 bytes cached from offset
    // 0, a read of 10 at 65530 copies 6, refills at 65536 and copies 4.
    if (position_ >= cacheOffset_ && position_ < cacheOffset_ + cacheSize_) {
      std::size_t at = static_cast<std::size_t>(position_ - cacheOffset_);
      std::size_t n = std::min(count - done, cacheSize_ - at);
      std::memcpy(out + done, cache_.data() + at, n);
      done += n;
      position_ += n;
      continue;
    }
    std::size_t want = count - done;
    // A large remainder goes straight into the caller's buffer. The cache stays valid, since the
    // file has not changed.
    if (want >= kBufferBytes) {
      ssize_t n = ::pread(fd_, out + done, want, static_cast<off_t>(position_));
      if (n < 0) {
        if (errno == EINTR) continue;
        FileException::ThrowErrno(errno, PathText());
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      position_ += static_cast<std::uint64_t>(n);
      continue;
    }
    cache_.resize(kBufferBytes);
    ssize_t n = ::pread(fd_, cache_.data(), kBufferBytes, static_cast<off_t>(position_));
    if (n < 0) {
      if (errno == EINTR) continue;
      FileException::ThrowErrno(errno, PathText());
    }
    cacheOffset_ = position_;
    cacheSize_ = static_cast<std::size_t>(n);
    if (n == 0) break;
  }
  return done;
}

void File::ReadExact(void* buffer, std::size_t count) {
  if (Read(buffer, count) != count) FileException::ThrowEndOfFile(PathText());
}

// Leaves the position and both buffers untouched, which is why it can be const. It does not see
// pending bytes, so a writer must call WritePending or Flush before reading them back this way.
void File::ReadExactAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  if (!CanRead()) throw FileException(FileException::accessDenied, EBADF, PathText());
  auto* out = static_cast<std::uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(fd_, out, count, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      FileException::ThrowErrno(errno, PathText());
    }
    if (n == 0) FileException::ThrowEndOfFile(PathText());
    out += n;
    offset += static_cast<std::uint64_t>(n);
    count -= static_cast<std::size_t>(n);
  }
}

void File::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  if (!CanWrite()) throw FileException(FileException::accessDenied, EBADF, PathText());
  if (count == 0) return;
  // The cache may hold old bytes of the range about to be written.
  DropCache();
  // Pending bytes form one unbroken run. With 20 bytes pending from offset 100, only a write at
  // 120 can join them; after a seek elsewhere the run is flushed first.
  if (!pending_.empty() && pendingOffset_ + pending_.size() != position_) FlushPending();
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  if (count >= kBufferBytes) {  // large blocks go straight to the system
    if (!pending_.empty()) FlushPending();
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = ::pwrite(fd_, in + done, count - done, static_cast<off_t>(position_ + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        FileException::ThrowErrno(errno, PathText());
      }
      done += static_cast<std::size_t>(n);
    }
    // Moved only once the whole block is out: after a failure the position is still at the start
    // of the block, though part of it may be in the file.
    position_ += count;
    return;
  }
  if (pending_.empty()) pendingOffset_ = position_;
  pending_.insert(pending_.end(), in, in + count);
  position_ += count;
  if (pending_.size() >= kBufferBytes) FlushPending();
}

std::uint64_t File::Seek(std::int64_t offset, SeekPosition from) {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  std::int64_t base = 0;
  if (from == current) base = static_cast<std::int64_t>(position_);
  if (from == end) base = static_cast<std::int64_t>(GetLength());
  // The limit is compared before adding, because signed overflow is undefined. In a file of 100
  // bytes, -100 from the end gives 0 and -101 throws. A position past the end is allowed.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
    throw FileException(FileException::badSeek, EINVAL, PathText());
  position_ = static_cast<std::uint64_t>(base + offset);
  return position_;
}

std::uint64_t File::GetPosition() const { return position_; }

std::uint64_t File::GetLength() const {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  struct stat info {};
  if (::fstat(fd_, &info) != 0) FileException::ThrowErrno(errno, PathText());
  std::uint64_t length = static_cast<std::uint64_t>(info.st_size);
  // Pending bytes count only where they pass the end on disk: with 1000 bytes there, 20 pending at
  // 990 give 1010, while 20 at 100 leave 1000.
  if (!pending_.empty()) length = std::max<std::uint64_t>(length, pendingOffset_ + pending_.size());
  return length;
}

void File::SetLength(std::uint64_t length) {
  if (fd_ < 0) throw FileException(FileException::invalidFile, EBADF, PathText());
  // Pending bytes written after the cut could lengthen the file again, and cached bytes beyond it
  // would still be served. The position is not moved, even when it now lies past the end.
  if (!pending_.empty()) FlushPending();
  DropCache();
  if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) FileException::ThrowErrno(errno, PathText());
}

std::uint64_t File::BytesLeft() const {
  std::uint64_t length = GetLength();
  std::uint64_t position = GetPosition();
  // A position past the end gives 0 instead of wrapping around to a huge unsigned number.
  return position < length ? length - position : 0;
}

void File::Flush() {
  if (fd_ < 0) return;
  if (!pending_.empty()) FlushPending();
  // EINVAL is what fsync reports for special files that cannot be synced, so it does not count as
  // a failure.
  if (CanWrite() && ::fsync(fd_) != 0 && errno != EINVAL) FileException::ThrowErrno(errno, PathText());
}

// Hands the bytes to the system without waiting for storage. AtomicSaveFile uses it for saves that
// need not be durable and before starting early writeback.
void File::WritePending() {
  if (fd_ >= 0 && !pending_.empty()) FlushPending();
}

// The descriptor is released even when the flush fails, and the exception comes last, so the
// object is closed either way. The flush error, being the first, wins over one from close.
void File::Close() {
  if (fd_ < 0) return;
  int error = 0;
  if (!pending_.empty()) {
    try {
      FlushPending();
    } catch (const FileException& e) {
      error = static_cast<int>(e.osError);
    }
  }
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  DropCache();
  if (error != 0) FileException::ThrowErrno(error, PathText());
}

// Still tries to write the pending bytes, but drops a FileException from doing so, which makes it
// usable from the destructor and before a reopen.
void File::Abort() {
  if (fd_ < 0) return;
  if (!pending_.empty()) {
    try {
      FlushPending();
    } catch (const FileException&) {
      // Abort reports nothing; Close is the call that reports.
    }
  }
  ::close(fd_);
  fd_ = -1;
  DropCache();
}

// An existing target is an error, never replaced; the exception names the source path.
void File::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (int e = RenameNoReplace(from, to); e != 0) FileException::ThrowErrno(e, from.string());
}

void File::Remove(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) != 0) FileException::ThrowErrno(errno, path.string());
}

// lstat does not follow links, so a dangling link counts as existing. Any failure of the call,
// such as a folder that may not be searched, reads as false.
bool File::Exists(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// ---------------------------------------------------------------------------------------------

MemFile::MemFile(std::size_t growBytes) : growBytes_(growBytes) {}

MemFile::MemFile(std::uint8_t* buffer, std::size_t size, std::size_t growBytes) {
  Attach(buffer, size, growBytes);
}

MemFile::~MemFile() = default;

// The block is borrowed, not copied: writes land in it directly, and the caller must keep it alive
// until Detach, Close or growth lets go of it. Its whole size counts as content from the start.
void MemFile::Attach(std::uint8_t* buffer, std::size_t size, std::size_t growBytes) {
  owned_.clear();
  data_ = buffer;
  capacity_ = size;
  length_ = size;
  position_ = 0;
  growBytes_ = growBytes;
  external_ = true;
}

std::vector<std::uint8_t> MemFile::Detach() {
  std::vector<std::uint8_t> result;
  if (external_) {
    result.assign(data_, data_ + length_);
  } else {
    // The vector is as long as the capacity; the spare tail must go before it is handed out.
    owned_.resize(length_);
    result = std::move(owned_);
  }
  owned_.clear();
  data_ = nullptr;
  capacity_ = length_ = position_ = 0;
  external_ = false;
  return result;
}

// A growBytes_ of 0 fixes the size, so needing more raises diskFull. Otherwise the size is rounded
// up to whole steps, but grows by at least half: with steps of 1024 and a capacity of 4096, a need
// of 5000 gives max(5120, 6144) = 6144.
void MemFile::Reserve(std::size_t size) {
  if (size <= capacity_) return;
  if (growBytes_ == 0) throw FileException(FileException::diskFull, ENOSPC, PathText());
  std::size_t steps = (size + growBytes_ - 1) / growBytes_;
  std::size_t capacity = std::max(steps * growBytes_, capacity_ + capacity_ / 2);
  // Growth moves the content into a vector of our own; from then on the caller's block no longer
  // receives writes.
  if (external_) {
    std::vector<std::uint8_t> copy(data_, data_ + length_);
    owned_ = std::move(copy);
    external_ = false;
  }
  owned_.resize(capacity);
  data_ = owned_.data();
  capacity_ = capacity;
}

std::size_t MemFile::Read(void* buffer, std::size_t count) {
  // A zero-length read may come with a null buffer (an empty vector's data).
  if (count == 0 || position_ >= length_) return 0;
  std::size_t n = std::min(count, length_ - position_);
  std::memcpy(buffer, data_ + position_, n);
  position_ += n;
  return n;
}

void MemFile::ReadExactAt(std::uint64_t offset, void* buffer, std::size_t count) const {
  if (count == 0) return;
  // Subtracting after the first test avoids an overflow in offset + count: with 10 bytes held, 3
  // at offset 8 exceed the 2 left and throw.
  if (offset > length_ || count > length_ - offset) FileException::ThrowEndOfFile(PathText());
  std::memcpy(buffer, data_ + offset, count);
}

void MemFile::Write(const void* buffer, std::size_t count) {
  if (count == 0) return;
  if (count > std::numeric_limits<std::size_t>::max() - position_)
    throw FileException(FileException::diskFull, ENOSPC, PathText());
  std::size_t endAt = position_ + count;
  Reserve(endAt);
  // After a seek past the end, the gap may hold leftovers from before a SetLength cut, so it is
  // zeroed: with length 4 and position 10, bytes 4 to 9.
  if (position_ > length_) std::memset(data_ + length_, 0, position_ - length_);
  std::memcpy(data_ + position_, buffer, count);
  position_ = endAt;
  length_ = std::max(length_, endAt);
}

// May go past the end without reserving anything; memory is claimed by the next Write.
std::uint64_t MemFile::Seek(std::int64_t offset, SeekPosition from) {
  std::int64_t base = 0;
  if (from == current) base = static_cast<std::int64_t>(position_);
  if (from == end) base = static_cast<std::int64_t>(length_);
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<std::int64_t>::max() - offset))
    throw FileException(FileException::badSeek, EINVAL, PathText());
  position_ = static_cast<std::size_t>(base + offset);
  return position_;
}

void MemFile::SetLength(std::uint64_t length) {
  if (length > std::numeric_limits<std::size_t>::max())
    throw FileException(FileException::diskFull, ENOSPC, PathText());
  std::size_t n = static_cast<std::size_t>(length);
  Reserve(n);
  if (n > length_) std::memset(data_ + length_, 0, n - length_);
  length_ = n;
  // Unlike File::SetLength, a cut pulls the position back to the new end.
  if (position_ > length_) position_ = length_;
}

// Discards the content. A borrowed block is only forgotten, not freed or changed, and growBytes_
// stays, so a growing file can be written again from empty.
void MemFile::Close() {
  owned_.clear();
  owned_.shrink_to_fit();
  data_ = nullptr;
  capacity_ = length_ = position_ = 0;
  external_ = false;
}

}  // namespace kv::base
