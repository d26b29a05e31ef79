/*
 * Each test writes small files into a temporary folder of its own, asks the three query functions
 * about them and compares the answer, and often also the bytes or folder entries left behind, with
 * what was written. The fixture supplies paths and a real archive built with the program's own
 * writer. The permission test goes through a helper that forks and gives up root where needed,
 * since permission bits do not stop root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "geom3d/archive/archive_helpers.h"
#include "geom3d/archive/archive.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using kv::test::ReadBytes;
using kv::test::WriteBytes;
using kv::archive::CheckArchiveReadable;
using kv::archive::CheckArchiveWritable;
using kv::archive::ReadArchiveTimeStamp;

namespace {

class ArchiveHelpers : public ::testing::Test {
protected:
  // A fatal failure here keeps the test body from running, so no test builds paths from an empty
  // folder name.
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  // A 3D archive: the library's header, the program header, then some payload.
  static std::string ArchiveBytes(std::uint32_t stamp) {
    // The inner block ends the archive's life before the bytes are taken, so whatever its
    // destructor still writes or flushes is in the result.
    std::stringstream stream;
    {
      kv::archive::ArchiveO out(*stream.rdbuf());
      kv::archive::WriteHeader(kv::archive::Header{5, stamp}, out);
      double payload = 1.25;
      out << payload;
    }
    return stream.str();
  }
  int EntriesInFolder() const { return static_cast<int>(std::distance(fs::directory_iterator(folder_), {})); }

  // Must stay declared before folder_, which is initialised from it; members are initialised in
  // the order of declaration.
  kv::test::TempFolder temp_{"kv-archive-"};
  const fs::path& folder_ = temp_.path();
};

// Runs check as an unprivileged user when the tests run as root (root ignores permission bits);
// returns what check returned. Folders the check uses must be open to that user.
bool AsUnprivilegedUser(bool (*check)(const std::string&), const std::string& path) {
  if (::geteuid() != 0) return check(path);
  // The check runs in a child process because giving up root cannot be undone in the test process.
  // The exit status carries the answer back: 0 for true, 1 for false, 2 when the user could not be
  // switched.
  pid_t child = ::fork();
  if (child == 0) {
    // The group goes first, since a process that has given up root may no longer change it. _exit
    // leaves without running the exit handlers and buffers copied from the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(check(path) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not switch user";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool WritableProbeFails(const std::string& path) { return !CheckArchiveWritable(path).empty(); }

}  // namespace

TEST_F(ArchiveHelpers, OwnFormatFileGivesTheValueAtOffsetSix) {
  const std::string path = PathOf("m.mod");
  // "EM 311" fills offsets 0 to 5, so the stamp starts at 6; the bytes 78 56 34 12, lowest first,
  // read as 0x12345678.
  WriteBytes(path, std::string("EM 311") + std::string("\x78\x56\x34\x12", 4) + "rest of the model");
  EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 0x12345678u);
}

TEST_F(ArchiveHelpers, ShortOwnFormatFileGivesOnlyTheBytesThatExist) {
  const std::string path = PathOf("short.mod");
  // Only two of the four stamp bytes exist: 05 01 gives 0x0105, with the missing upper bytes
  // counted as zero. "EM 3" below ends before offset 6 and gives 0.
  WriteBytes(path, std::string("EM 311") + std::string("\x05\x01", 2));
  EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 0x0105u);
  WriteBytes(path, "EM 3");
  EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 0u);
}

TEST_F(ArchiveHelpers, ArchiveFileGivesItsProgramHeaderTimeStamp) {
  const std::string path = PathOf("model.3d");
  WriteBytes(path, ArchiveBytes(1700000000u));
  EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 1700000000u);
  EXPECT_EQ(CheckArchiveReadable(path), "");
}

TEST_F(ArchiveHelpers, ForeignOrDamagedFilesGiveZero) {
  const std::string path = PathOf("foreign.bin");
  // A start that fits neither format, a cut archive and an empty file. Thirty bytes hold the
  // library's 26-byte signature item and four more, too few for the 16-byte program header.
  for (const std::string& bytes : {std::string("\x01\x02\x03", 3), ArchiveBytes(99).substr(0, 30), std::string()}) {
    WriteBytes(path, bytes);
    EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 0u);
  }
  EXPECT_EQ(ReadArchiveTimeStamp(nullptr), 0u);
}

TEST_F(ArchiveHelpers, MissingFile) {
  const std::string path = PathOf("missing.res");
  EXPECT_EQ(ReadArchiveTimeStamp(path.c_str()), 0u);
  EXPECT_NE(CheckArchiveReadable(path), "");
  EXPECT_EQ(CheckArchiveWritable(path), "");
  EXPECT_FALSE(fs::exists(path));
  // Counting all entries also catches a probe file left under another name.
  EXPECT_EQ(EntriesInFolder(), 0);
}

TEST_F(ArchiveHelpers, UnreadableFirstItemGivesTheLibraryText) {
  const std::string path = PathOf("bad.res");
  WriteBytes(path, std::string("\xFF\xFF\xFF\x7F" "abc", 7));  // length far beyond the bytes
  const std::string text = CheckArchiveReadable(path);
  EXPECT_NE(text, "");
  // The expected text comes from the library's own exception, so the test does not depend on its
  // wording.
  EXPECT_EQ(text, boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error).what());
}

TEST_F(ArchiveHelpers, WritabilityProbeKeepsEveryByte) {
  const std::string archive = PathOf("solution.res");
  const std::string archiveBytes = ArchiveBytes(42);
  WriteBytes(archive, archiveBytes);
  EXPECT_EQ(CheckArchiveWritable(archive), "");
  EXPECT_EQ(ReadBytes(archive), archiveBytes);

  const std::string other = PathOf("picture.png");
  // Read as a length, the first four bytes give about 1.2 billion, far more than the file holds,
  // so this file takes the path that only opens it.
  const std::string otherBytes = "\x89PNG not an archive";
  WriteBytes(other, otherBytes);
  EXPECT_EQ(CheckArchiveWritable(other), "");
  EXPECT_EQ(ReadBytes(other), otherBytes);
}

TEST_F(ArchiveHelpers, UnwritablePlacesGiveAText) {
  // The probe must not create the missing parent folder, and a folder in place of a file must be
  // refused and left alone.
  EXPECT_NE(CheckArchiveWritable(PathOf("no-folder/x.res")), "");
  EXPECT_FALSE(fs::exists(folder_ / "no-folder"));
  fs::create_directory(folder_ / "a-folder");
  EXPECT_NE(CheckArchiveWritable(PathOf("a-folder")), "");
  EXPECT_TRUE(fs::is_directory(folder_ / "a-folder"));
}

TEST_F(ArchiveHelpers, WriteProtectedFileIsNotChanged) {
  const std::string path = PathOf("protected.res");
  const std::string bytes = ArchiveBytes(7);
  WriteBytes(path, bytes);
  ::chmod(path.c_str(), 0444);
  ::chmod(folder_.c_str(), 0755);
  // The folder is open to other users by now, so the refusal comes from the file's own mode and
  // not from a folder that cannot be entered.
  EXPECT_TRUE(AsUnprivilegedUser(WritableProbeFails, path));
  EXPECT_EQ(ReadBytes(path), bytes);
  ::chmod(folder_.c_str(), 0555);
  // With mode 0555 the folder takes no new entries, which covers the case of a file that does not
  // exist yet.
  EXPECT_TRUE(AsUnprivilegedUser(WritableProbeFails, PathOf("new.res")));
  EXPECT_FALSE(fs::exists(PathOf("new.res")));
}
