/*
 * Runs File, MemFile and AtomicSaveFile against the real file system and checks failures by the
 * cause in the FileException. The first tests cover opening, buffered and positioned access, locks
 * and renames. The later ones cover saves, which write to a temporary file and take the target's
 * place only at Commit, so the target must keep its old bytes until then and for good when the
 * commit never comes. The helpers look beneath the classes, at this process's open descriptors, at
 * the page cache and at leftover names, which ties the tests to Linux.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/base/io/archive.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file.h"
#include "platform/base/services/background_release.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using kv::base::Archive;
using kv::base::AtomicSaveFile;
using kv::base::File;
using kv::base::FileException;
using kv::base::MemFile;
using kv::base::RenameNoReplace;
using kv::test::ReadBytes;
using TestFolder = kv::test::TempFolder;
using kv::test::WriteBytes;

namespace {

// Uses the Open that reports through an object instead of throwing. An open that succeeds is
// recorded as a failure, but the test goes on and still compares the returned cause.
FileException OpenError(const fs::path& path, unsigned flags) {
  File file;
  FileException error;
  EXPECT_FALSE(file.Open(path, flags, &error));
  return error;
}

// Knows a temporary by ".tmp-" in its name. This must follow the naming that AtomicSaveFile uses,
// or the checks for 0 would hold whatever is left behind.
int TemporaryFilesIn(const fs::path& folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().filename().string().find(".tmp-") != std::string::npos) ++count;
  return count;
}

}  // namespace

TEST(IoFile, OpenModes) {
  TestFolder folder;
  const auto path = folder / "a.bin";
  EXPECT_EQ(OpenError(path, File::modeRead).cause, FileException::fileNotFound);
  // modeWrite alone does not create a missing file; that takes modeCreate.
  EXPECT_EQ(OpenError(path, File::modeWrite).cause, FileException::fileNotFound);
  {
    File file(path, File::modeCreate | File::modeWrite);
    file.Write("hello world", 11);
    EXPECT_EQ(file.GetLength(), 11u);
    // Refused even for zero bytes, so the access mode is checked before the count.
    EXPECT_THROW(file.Read(nullptr, 0), FileException);  // opened for writing only
  }
  {
    File file(path, File::modeCreate | File::modeNoTruncate | File::modeReadWrite);
    EXPECT_EQ(file.GetLength(), 11u);
    file.Seek(6, File::begin);
    file.Write("WORLD", 5);
    file.SeekToBegin();
    char buffer[16] = {};
    // Read returns what there is, here 11 of the 16 bytes asked for, and 0 at the end; only
    // ReadExact takes a shortage as an error.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 11u);
    EXPECT_EQ(std::string(buffer, 11), "hello WORLD");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0u);
    EXPECT_THROW(file.Seek(-1, File::begin), FileException);
    // Seek returns the new position counted from the start: 11 - 5 = 6. The refused seek before it
    // has no effect on this one.
    EXPECT_EQ(file.Seek(-5, File::end), 6u);
    // The position, 6, now lies past the new end. Closing must not make the file longer again,
    // which the content check after the block shows.
    file.SetLength(5);
    EXPECT_EQ(file.GetLength(), 5u);
    file.Close();
  }
  EXPECT_EQ(ReadBytes(path), "hello");
  {
    File file(path, File::modeCreate | File::modeWrite);  // truncates
    EXPECT_EQ(file.GetLength(), 0u);
    File readOnly(path, File::modeRead);
    EXPECT_THROW(readOnly.Write("x", 1), FileException);
  }
  EXPECT_EQ(OpenError(folder.path(), File::modeRead).cause, FileException::accessDenied);
  // A missing parent folder gives fileNotFound, not badPath, as the system reports ENOENT for both
  // a missing file and a missing folder on the way.
  EXPECT_EQ(OpenError(folder / "missing/x.bin", File::modeCreate | File::modeWrite).cause,
            FileException::fileNotFound);
}

TEST(IoFile, LargeAndSmallWritesAndReadsInterleave) {
  TestFolder folder;
  const auto path = folder / "big.bin";
  std::string big(200000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
  {
    File file(path, File::modeCreate | File::modeReadWrite);
    file.Write("head", 4);
    // Far larger than its neighbours: the four bytes still buffered must reach the file first, or
    // "head" would land behind this block.
    file.Write(big.data(), big.size());
    file.Write("tail", 4);
    file.Seek(2, File::begin);
    file.Write("AD", 2);  // patches bytes already handed to the system
    // The length has to include bytes not yet handed to the system: 4 + 200000 + 4 = 200008.
    EXPECT_EQ(file.GetLength(), 4 + big.size() + 4);
    file.Seek(-4, File::end);
    char tail[4];
    file.ReadExact(tail, 4);
    EXPECT_EQ(std::string(tail, 4), "tail");
    file.SeekToBegin();
    std::string back(4 + big.size(), '\0');
    file.ReadExact(back.data(), 4);
    // This large read begins with whatever the small read before it took ahead into the buffer;
    // those bytes must be neither skipped nor read twice.
    file.ReadExact(back.data() + 4, big.size());
    EXPECT_EQ(back, "heAD" + big);
  }
  EXPECT_EQ(ReadBytes(path), "heAD" + big + "tail");
}

TEST(IoFile, ReadsAtAnOffsetFromSeveralThreadsLeaveThePositionAlone) {
  TestFolder folder;
  const auto path = folder / "pieces.bin";
  std::string bytes(300000, '\0');
  // i * 13 alone would repeat every 256 bytes. The second term shifts the pattern, so a piece read
  // 256 bytes off does not match.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 251);
  WriteBytes(path, bytes);
  File disk(path, File::modeRead);
  MemFile memory;
  memory.Write(bytes.data(), bytes.size());
  for (File* file : {static_cast<File*>(&disk), static_cast<File*>(&memory)}) {
    SCOPED_TRACE(file == &disk ? "file on disk" : "file in memory");
    // A buffered read first, so the file's own read-ahead holds bytes the pieces also read.
    file->Seek(70000, File::begin);
    char four[4];
    file->ReadExact(four, 4);
    EXPECT_EQ(std::string(four, 4), bytes.substr(70000, 4));
    // Pieces of uneven sizes, each read by its own thread; the last one ends at the file's end.
    const std::vector<std::size_t> cut{0, 1, 65536, 65537, 70002, 200000, 299999, bytes.size()};
    std::string back(bytes.size(), '\0');
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k + 1 < cut.size(); ++k)
      readers.emplace_back([&, k] { file->ReadExactAt(cut[k], back.data() + cut[k], cut[k + 1] - cut[k]); });
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(back, bytes);
    // 70000 plus the four bytes read before the threads began: ReadExactAt neither uses nor moves
    // the position, which is what lets several threads share one File.
    EXPECT_EQ(file->GetPosition(), 70004u);
    file->ReadExact(four, 4);
    EXPECT_EQ(std::string(four, 4), bytes.substr(70004, 4));
    // Nothing at the end, and past it as much as fits is not enough: endOfFile.
    file->ReadExactAt(bytes.size(), back.data(), 0);
    // The first offset has three bytes left for a read of four; the second lies ten bytes past the
    // end.
    for (const std::uint64_t at : {std::uint64_t{bytes.size() - 3}, std::uint64_t{bytes.size() + 10}}) {
      try {
        file->ReadExactAt(at, back.data(), 4);
        // ADD_FAILURE lets the remaining offsets and files run, where FAIL would return from the
        // test.
        ADD_FAILURE() << "no exception at " << at;
      } catch (const FileException& e) {
        EXPECT_EQ(e.cause, FileException::endOfFile);
        EXPECT_EQ(e.osError, -1);
      }
    }
  }
}

TEST(IoFile, ErrnoMapsToCauses) {
  struct Case { int error; FileException::Cause cause; };
  const Case cases[] = {
      {0, FileException::none},           {ENOENT, FileException::fileNotFound},
      {ENOTDIR, FileException::badPath},  {ENAMETOOLONG, FileException::badPath},
      {EMFILE, FileException::tooManyOpenFiles}, {EACCES, FileException::accessDenied},
      {EROFS, FileException::accessDenied}, {EBADF, FileException::invalidFile},
      {ESPIPE, FileException::badSeek},   {EIO, FileException::hardIO},
      {EWOULDBLOCK, FileException::sharingViolation}, {ENOLCK, FileException::lockViolation},
      {ENOSPC, FileException::diskFull},  {EDQUOT, FileException::diskFull},
      {EPROTO, FileException::genericException},
  };
  // Several errors share one cause, as ENOSPC and EDQUOT do. EPROTO stands for those without a
  // cause of their own, which give genericException.
  for (const Case& c : cases) EXPECT_EQ(FileException::CauseFromErrno(c.error), c.cause) << c.error;
  FileException e(FileException::fileNotFound, ENOENT, "/x/y.mod");
  EXPECT_NE(std::string(e.what()).find("/x/y.mod"), std::string::npos);
}

TEST(IoFile, UnwritableFileReportsAccessDenied) {
  TestFolder folder;
  const auto path = folder / "ro.bin";
  WriteBytes(path, "x");
  ::chmod(path.c_str(), 0444);
  ::chmod(folder.path().c_str(), 0755);
  // A lambda, so that the same check can run in this process or in the forked child.
  auto check = [&] {
    File file;
    FileException error;
    return !file.Open(path, File::modeWrite, &error) && error.cause == FileException::accessDenied &&
           error.osError == EACCES && error.fileName == path.string();
  };
  if (::geteuid() != 0) {
    EXPECT_TRUE(check());
    return;
  }
  // Root ignores permission bits: check as an unprivileged user.
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first: once the user id is no longer root's, the process may not change its
    // group. Exit code 2 means the switch failed, 1 that the check did. _exit skips the child's
    // destructors and exit handlers, so it does not clean up the folder the parent still uses.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // The exit code has a meaning only when the child ended normally, not by a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(IoFile, WriteToAFullDeviceRaisesDiskFull) {
  if (!fs::exists("/dev/full")) GTEST_SKIP();
  // Writes to this device fail with ENOSPC. The three bytes stay in the buffer at first, so the
  // error appears only when Close hands them over.
  File file("/dev/full", File::modeWrite);
  file.Write("abc", 3);  // buffered
  try {
    file.Close();
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::diskFull);
    EXPECT_EQ(e.fileName, "/dev/full");
  }
  // Close lets the descriptor go even when it throws, so the caller need not close again.
  EXPECT_FALSE(file.IsOpen());
}

TEST(IoFile, LockRefusesASecondWriter) {
  TestFolder folder;
  const auto path = folder / "locked.bin";
  WriteBytes(path, "keep");
  File writer(path, File::modeReadWrite | File::shareDenyWrite);
  // modeCreate would cut the file to nothing, so the lock must be won before any truncation;
  // truncating as part of the system's open would destroy what the lock protects.
  FileException error = OpenError(path, File::modeCreate | File::modeWrite | File::shareDenyWrite);
  EXPECT_EQ(error.cause, FileException::sharingViolation);
  EXPECT_EQ(error.fileName, path.string());
  EXPECT_EQ(ReadBytes(path), "keep");  // the refused open truncated nothing
  EXPECT_EQ(OpenError(path, File::modeRead | File::shareDenyWrite).cause, FileException::sharingViolation);
  EXPECT_EQ(OpenError(path, File::modeRead | File::shareExclusive).cause, FileException::sharingViolation);
  // The lock stops only those who ask for one.
  File unlocked(path, File::modeRead | File::shareDenyNone);  // takes no lock
  writer.Close();
  // Would throw if Close had kept the lock. The reader still open does not matter, as it holds
  // none.
  File again(path, File::modeWrite | File::shareExclusive);
}

TEST(IoFile, DenyWriteReadersShareButKeepWritersOut) {
  TestFolder folder;
  const auto path = folder / "shared.bin";
  WriteBytes(path, "data");
  File reader1(path, File::modeRead | File::shareDenyWrite);
  File reader2(path, File::modeRead | File::shareDenyWrite);
  // With shareDenyWrite the access mode decides: two readers share the file, but a writer with the
  // same flag is refused.
  EXPECT_EQ(OpenError(path, File::modeWrite | File::shareDenyWrite).cause, FileException::sharingViolation);
  EXPECT_EQ(OpenError(path, File::modeWrite | File::shareExclusive).cause, FileException::sharingViolation);
}

TEST(IoFile, MemFileGrowsAttachesAndDetaches) {
  MemFile grown(4);
  grown.Write("abcdefghij", 10);
  // Two past the ten bytes written. The write at 12 fills the gap with zeros and makes the length
  // 13.
  grown.Seek(12, File::begin);
  grown.Write("z", 1);
  EXPECT_EQ(grown.GetLength(), 13u);
  // Detach gives the bytes away and leaves the file empty.
  auto bytes = grown.Detach();
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), std::string("abcdefghij\0\0z", 13));
  EXPECT_EQ(grown.GetLength(), 0u);

  std::uint8_t buffer[4] = {'1', '2', '3', '4'};
  MemFile fixed(buffer, sizeof buffer);
  fixed.Seek(2, File::begin);
  fixed.Write("x", 1);
  EXPECT_EQ(buffer[2], 'x');  // written in place
  // At the end of the caller's four bytes there is no room and no growth step, so the next write
  // raises diskFull.
  fixed.Seek(0, File::end);
  try {
    fixed.Write("y", 1);
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::diskFull);
  }

  // The third argument permits growth. The fifth byte cannot lie in the four-byte buffer, so the
  // content moves to memory of the file's own; the x comes from the write through fixed.
  MemFile growing(buffer, sizeof buffer, 16);
  growing.Seek(0, File::end);
  growing.Write("5", 1);
  auto copy = growing.Detach();
  EXPECT_EQ(std::string(copy.begin(), copy.end()), "12x45");
}

TEST(IoFile, RenameRefusesToReplace) {
  TestFolder folder;
  WriteBytes(folder / "a", "A");
  WriteBytes(folder / "b", "B");
  // Reports by errno value, 0 for success, and never throws here; File::Rename below turns the
  // same refusal into an exception with accessDenied.
  EXPECT_EQ(RenameNoReplace(folder / "a", folder / "b"), EEXIST);
  EXPECT_EQ(ReadBytes(folder / "a"), "A");
  EXPECT_EQ(ReadBytes(folder / "b"), "B");
  try {
    File::Rename(folder / "a", folder / "b");
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::accessDenied);
  }
  EXPECT_EQ(RenameNoReplace(folder / "a", folder / "c"), 0);
  EXPECT_FALSE(fs::exists(folder / "a"));
  EXPECT_EQ(ReadBytes(folder / "c"), "A");
  EXPECT_EQ(RenameNoReplace(folder / "missing", folder / "d"), ENOENT);
}

TEST(IoFile, AtomicSaveReplacesOnCommit) {
  TestFolder folder;
  const auto target = folder / "model.mod";
  WriteBytes(target, "old content");
  ::chmod(target.c_str(), 0640);
  {
    AtomicSaveFile file(target);
    EXPECT_EQ(file.GetFilePath(), target);
    Archive ar(file, Archive::store);
    ar << std::string("new");
    EXPECT_EQ(ReadBytes(target), "old content");
    file.Commit();
  }
  // The archive puts the length byte 3 before the text, so the file has four bytes.
  EXPECT_EQ(ReadBytes(target), std::string("\x03new", 4));
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The new file takes over the mode of the one it replaces; without that a save would change who
  // may read it.
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  EXPECT_EQ(TemporaryFilesIn(folder.path()), 0);
}

// Descriptors of this process that still reach the file that was at path (by its inode).
static int HoldsOf(const struct stat& file) {
  int holds = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    struct stat held {};
    if (::stat(entry.path().c_str(), &held) == 0 && held.st_dev == file.st_dev && held.st_ino == file.st_ino) ++holds;
  }
  return holds;
}

// The file a commit replaces is held over the rename and let go as a release: at once without
// a release scope, on the release thread in one; either way nothing is left holding it.
TEST(IoFile, AtomicSaveLetsTheReplacedFileGoWithOrWithoutABatchsReleases) {
  for (const bool batch : {false, true}) {
    SCOPED_TRACE(batch ? "in a release scope" : "without one");
    TestFolder folder;
    const auto target = folder / "results.res";
    WriteBytes(target, std::string(1 << 20, 'o'));
    struct stat old {};
    ASSERT_EQ(::stat(target.c_str(), &old), 0);
    // Declared outside the save's block, so the scope is still open when the save is destroyed.
    std::optional<kv::base::BackgroundReleases> scope;
    if (batch) scope.emplace();
    {
      AtomicSaveFile file(target, 0644, kv::base::SaveLinks::replace);
      file.Write("new", 3);
      file.Commit();
      EXPECT_EQ(ReadBytes(target), "new");
    }
    // In a scope the old file is let go on the release thread; counted without this wait, its
    // descriptor might still be open.
    kv::base::WaitForBackgroundReleases();
    EXPECT_EQ(HoldsOf(old), 0);
    // A commit that replaces nothing holds nothing either.
    const auto fresh = folder / "fresh.res";
    AtomicSaveFile file(fresh, 0644, kv::base::SaveLinks::replace);
    file.Write("first", 5);
    file.Commit();
    EXPECT_EQ(ReadBytes(fresh), "first");
  }
}

// How many of the file's pages are in the page cache.
static std::size_t CachedPagesOf(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat info {};
  std::size_t cached = 0;
  // mmap refuses a length of 0, so an empty file is left out.
  if (::fstat(fd, &info) == 0 && info.st_size > 0) {
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) {
      const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
      // One entry per page, rounded up: with 4096-byte pages, 4097 bytes need two. Only the lowest
      // bit of an entry tells whether the page is resident.
      std::vector<unsigned char> resident((size + page - 1) / page);
      if (::mincore(map, size, resident.data()) == 0)
        for (const unsigned char r : resident) cached += r & 1;
      ::munmap(map, size);
    }
  }
  ::close(fd);
  return cached;
}

// A file written, synced and read back whole, so that its pages are cached and clean.
static void WriteCachedFile(const fs::path& path, const std::string& bytes) {
  WriteBytes(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_GE(fd, 0);
  ::fsync(fd);
  ::close(fd);
  ASSERT_EQ(ReadBytes(path), bytes);
}

// In a batch the file a save replaces has its cached pages dropped while the save is made; its
// bytes stay until the commit, and a save that fails keeps it whole. Without a release scope
// its pages are left alone.
TEST(IoFile, AtomicSaveInABatchDropsTheReplacedFilesCachedPagesAndKeepsItsBytes) {
  TestFolder folder;
  const std::string old(4 << 20, 'o');
  // Whether this file system drops a clean file's cached pages at all (a memory file system
  // keeps them).
  const auto probe = folder / "probe.res";
  WriteCachedFile(probe, old);
  {
    const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
  }
  // Found out on a separate file, so the expectation below fits the file system at hand: 0 pages
  // where they can be dropped, the old count where they cannot.
  const bool drops = CachedPagesOf(probe) == 0;
  struct Case {
    bool batch, commit;
  };
  for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
    SCOPED_TRACE(std::string(c.batch ? "in a release scope, " : "without one, ") + (c.commit ? "committed" : "failed"));
    const auto target = folder / "results.res";
    WriteCachedFile(target, old);
    const std::size_t cachedBefore = CachedPagesOf(target);
    struct stat replaced {};
    ASSERT_EQ(::stat(target.c_str(), &replaced), 0);
    std::optional<kv::base::BackgroundReleases> scope;
    if (c.batch) scope.emplace();
    try {
      AtomicSaveFile file(target, 0644, kv::base::SaveLinks::replace);
      file.Write("new", 3);
      // In a scope the pages are dropped by the release thread, so the count has to wait for it.
      kv::base::WaitForBackgroundReleases();
      // Must come before the content check: reading the target brings its pages back into the
      // cache.
      EXPECT_EQ(CachedPagesOf(target), c.batch ? (drops ? 0u : cachedBefore) : cachedBefore);
      EXPECT_EQ(ReadBytes(target), old);
      // Plays a writer that fails: the exception leaves the block before Commit, and the save's
      // destructor has to remove the temporary file.
      if (!c.commit) throw FileException(FileException::diskFull, ENOSPC, target.string());
      file.Commit();
    } catch (const FileException&) {
    }
    // Ends the scope, which waits for its releases, so the replaced file's descriptor is closed
    // before it is looked for.
    scope.reset();
    EXPECT_EQ(ReadBytes(target), c.commit ? std::string("new") : old);
    EXPECT_EQ(HoldsOf(replaced), 0);
    EXPECT_EQ(TemporaryFilesIn(folder.path()), 0);
    fs::remove(target);
  }
}

TEST(IoFile, AtomicSaveThroughASymbolicLinkKeepsTheLink) {
  TestFolder folder;
  fs::create_directories(folder / "real");
  const auto real = folder / "real" / "model.mod";
  WriteBytes(real, "old");
  const auto link = folder / "link.mod";
  fs::create_symlink(real, link);
  {
    // By default the save follows the link and replaces the file it leads to. A rename onto the
    // link's own name would turn the link into a plain file and leave the real one old.
    AtomicSaveFile file(link);
    file.Write("new", 3);
    file.Commit();
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "new");
  // WriteFileAtomically reports by text, where an empty string means success, and treats links the
  // same way.
  ASSERT_EQ(kv::base::WriteFileAtomically(link, std::vector<std::uint8_t>{'v', '2'}), "");
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(ReadBytes(real), "v2");
}

TEST(IoFile, FailedAtomicSaveLeavesTheOldFileIntact) {
  TestFolder folder;
  const auto target = folder / "model.mod";
  WriteBytes(target, "old content");
  // A writer that fails half-way: the exception leaves the save before Commit.
  try {
    AtomicSaveFile file(target);
    Archive ar(file, Archive::store);
    ar << std::int32_t(1);
    // Unwinding destroys the archive first and then the save; neither may commit what has been
    // written so far.
    throw FileException(FileException::diskFull, ENOSPC, target.string());
  } catch (const FileException&) {
  }
  EXPECT_EQ(ReadBytes(target), "old content");
  EXPECT_EQ(TemporaryFilesIn(folder.path()), 0);

  // A commit whose rename fails (the target became a non-empty folder).
  fs::path blocked = folder / "blocked";
  fs::create_directories(blocked / "inside");
  {
    AtomicSaveFile file(blocked);
    file.Write("x", 1);
    // The failure shows only in Commit, since the temporary file is made beside the target and can
    // be written without trouble. Commit must throw here, as a silent failure would pass for a
    // finished save.
    EXPECT_THROW(file.Commit(), FileException);
  }
  EXPECT_TRUE(fs::is_directory(blocked / "inside"));
  EXPECT_EQ(TemporaryFilesIn(folder.path()), 0);

  // No temporary can be made in a missing folder.
  EXPECT_THROW(AtomicSaveFile(folder / "nowhere" / "x.mod"), FileException);
}
