#pragma once
// Binary files: File over a descriptor (buffered, positioned by the object itself) and
// MemFile over a growable block of memory. Both raise FileException with the file's path.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "platform/base/io/file_exception.h"

namespace kv::base {

class File {
public:
  /// Open flags; one access mode, one sharing mode, optional creation flags.
  enum OpenFlags : unsigned {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,     ///< no lock taken
    shareExclusive = 0x0010,  ///< deny all: an exclusive advisory lock
    shareDenyWrite = 0x0020,  ///< readers share a lock, a writer holds it alone
    shareDenyRead = 0x0030,   ///< an exclusive advisory lock
    shareDenyNone = 0x0040,   ///< no lock taken
    modeCreate = 0x1000,      ///< create the file; truncate it unless modeNoTruncate
    modeNoTruncate = 0x2000,
    typeBinary = 0x8000,      ///< accepted and ignored: every file is binary
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  File();
  /// Opens the file; raises FileException on failure.
  File(const std::filesystem::path& path, unsigned flags);
  /// Writes buffered bytes and closes the file, ignoring errors (call Close to see them).
  virtual ~File();
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  /// Opens the file; false on failure with the exception's fields in *error when given.
  /// A sharing mode that another holder's lock refuses fails with sharingViolation.
  bool Open(const std::filesystem::path& path, unsigned flags, FileException* error = nullptr);

  /// Reads up to count bytes; returns how many were read (fewer only at the end of the file).
  virtual std::size_t Read(void* buffer, std::size_t count);
  /// Reads exactly count bytes; fewer raise FileException endOfFile (OS error -1) with the path.
  void ReadExact(void* buffer, std::size_t count);
  /// Reads exactly count bytes from offset without moving the position; fewer raise
  /// FileException endOfFile. Several threads may call it at once on a file that has no
  /// unwritten bytes (one opened for reading).
  virtual void ReadExactAt(std::uint64_t offset, void* buffer, std::size_t count) const;
  /// Writes all bytes or raises FileException.
  virtual void Write(const void* buffer, std::size_t count);
  /// Moves the position; returns the new position from the start. A negative target raises badSeek.
  virtual std::uint64_t Seek(std::int64_t offset, SeekPosition from);
  void SeekToBegin() { Seek(0, begin); }
  std::uint64_t SeekToEnd() { return Seek(0, end); }
  virtual std::uint64_t GetPosition() const;
  virtual std::uint64_t GetLength() const;
  virtual void SetLength(std::uint64_t length);
  /// Bytes between the position and the end (0 when the position lies beyond the end).
  std::uint64_t BytesLeft() const;
  /// Writes buffered bytes and makes them durable (fsync).
  virtual void Flush();
  /// Writes buffered bytes and closes; raises FileException when that fails (closed anyway).
  virtual void Close();
  /// Writes buffered bytes and closes without raising.
  virtual void Abort();
  virtual bool IsOpen() const { return fd_ >= 0; }

  /// The path given at opening (UTF-8 text of it for messages with PathText).
  const std::filesystem::path& GetFilePath() const { return path_; }
  std::string PathText() const { return path_.string(); }
  /// The file name without its folder.
  std::string GetFileName() const { return path_.filename().string(); }
  void SetFilePath(const std::filesystem::path& path) { path_ = path; }
  /// The descriptor (-1 when closed or for a memory file).
  int Handle() const { return fd_; }

  /// Renames a file; refuses to replace an existing target (FileException accessDenied).
  static void Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  /// Removes a file; raises FileException on failure.
  static void Remove(const std::filesystem::path& path);
  /// True when something exists at the path.
  static bool Exists(const std::filesystem::path& path);

protected:
  /// Adopts an open descriptor (used by files that manage their own opening).
  void AttachDescriptor(int fd, const std::filesystem::path& path, unsigned flags);
  bool CanRead() const;
  bool CanWrite() const;
  /// Hands the buffered bytes to the system, without making them durable.
  void WritePending();

private:
  void FlushPending();
  void DropCache() { cacheSize_ = 0; }

  int fd_ = -1;
  unsigned flags_ = 0;
  std::filesystem::path path_;
  std::uint64_t position_ = 0;
  std::vector<std::uint8_t> cache_;        ///< bytes read ahead, from cacheOffset_
  std::uint64_t cacheOffset_ = 0;
  std::size_t cacheSize_ = 0;
  std::vector<std::uint8_t> pending_;      ///< bytes written but not yet handed to the system
  std::uint64_t pendingOffset_ = 0;
};

/// A file in memory. Owned storage grows in steps of growBytes; an attached buffer belongs to
/// the caller and is written in place while it has room (growing copies it into owned storage).
class MemFile : public File {
public:
  explicit MemFile(std::size_t growBytes = 1024);
  /// Attaches a caller's buffer of size bytes; growBytes 0: writing past its end raises diskFull.
  MemFile(std::uint8_t* buffer, std::size_t size, std::size_t growBytes = 0);
  ~MemFile() override;

  void Attach(std::uint8_t* buffer, std::size_t size, std::size_t growBytes = 0);
  /// Hands out the content and leaves the file empty.
  std::vector<std::uint8_t> Detach();
  /// The content (length bytes).
  std::span<const std::uint8_t> Data() const { return {data_, length_}; }

  std::size_t Read(void* buffer, std::size_t count) override;
  void ReadExactAt(std::uint64_t offset, void* buffer, std::size_t count) const override;
  void Write(const void* buffer, std::size_t count) override;
  std::uint64_t Seek(std::int64_t offset, SeekPosition from) override;
  std::uint64_t GetPosition() const override { return position_; }
  std::uint64_t GetLength() const override { return length_; }
  void SetLength(std::uint64_t length) override;
  void Flush() override {}
  void Close() override;
  void Abort() override { Close(); }
  bool IsOpen() const override { return true; }

private:
  void Reserve(std::size_t size);

  std::vector<std::uint8_t> owned_;
  std::uint8_t* data_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  std::size_t position_ = 0;
  std::size_t growBytes_ = 1024;
  bool external_ = false;
};

}  // namespace kv::base
