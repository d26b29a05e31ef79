// The 3D solution archive: written and read back, empty sets, and files that are not whole.

#include "solver3d/es/solution.h"

#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace kv::solver {
namespace {

Solution sample(const std::string& path) {
  Solution s(path);
  s.potential = {{{1.5, -2.0, 3.25}}, {{}, {0.5}}, {}, {{7.0, 8.0}}};
  s.field = {{{1, 2, 3}, {4, 5, 6}}, {}, {{-1, 0, 1}}};
  s.meshFingerprint = 0x0123456789abcdefull;
  return s;
}

TEST(SolutionArchive, WrittenAndReadBack) {
  kv::test::TempFolder folder;
  for (bool empty : {false, true}) {
    const std::string path = (folder / (empty ? "empty.res" : "full.res")).string();
    Solution written = empty ? Solution(path) : sample(path);
    ASSERT_TRUE(WriteSolutionArchive(written));
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
    Solution read(path);
    ASSERT_EQ(ReadSolutionArchive(read, -1), 1);
    EXPECT_EQ(read.potential, written.potential);
    EXPECT_EQ(read.field, written.field);
    EXPECT_EQ(read.meshFingerprint, written.meshFingerprint);
    EXPECT_EQ(read.timeStamp, written.timeStamp);
    EXPECT_EQ(read.version, 0);
    // A lowest time after the stamp refuses the file.
    Solution late(path);
    EXPECT_EQ(ReadSolutionArchive(late, written.timeStamp + 1), 0);
  }
}

TEST(SolutionArchive, DamagedFilesAreRefusedWholly) {
  kv::test::TempFolder folder;
  const std::string path = (folder / "s.res").string();
  Solution written = sample(path);
  ASSERT_TRUE(WriteSolutionArchive(written));
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  Solution missing((folder / "none.res").string());
  EXPECT_EQ(ReadSolutionArchive(missing, -1), 0);
  // Every truncation, and a count that claims more than the file holds.
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(cut));
    }
    Solution s(path);
    if (cut + 12 == bytes.size()) {
      // Cut before the mesh fingerprint: a file of the layout before results named their mesh,
      // every value there.
      ASSERT_EQ(ReadSolutionArchive(s, -1), 1);
      EXPECT_EQ(s.meshFingerprint, 0u);
      continue;
    }
    ASSERT_EQ(ReadSolutionArchive(s, -1), 0) << "cut at " << cut;
    EXPECT_TRUE(s.potential.empty());
  }
  std::string huge = bytes;
  // The first count after the program header: the number of tops.
  const std::size_t headerEnd = bytes.find("KV3D") + 4 + 8;
  huge[headerEnd] = '\xff';
  huge[headerEnd + 1] = '\xff';
  huge[headerEnd + 2] = '\xff';
  huge[headerEnd + 3] = '\x7f';
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(huge.data(), static_cast<std::streamsize>(huge.size()));
  }
  Solution s(path);
  EXPECT_EQ(ReadSolutionArchive(s, -1), 0);
  // Another class version: -1, nothing read.
  std::string newer = bytes;
  newer[bytes.find("KV3D") + 4] = '\x01';
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(newer.data(), static_cast<std::streamsize>(newer.size()));
  }
  Solution n(path);
  EXPECT_EQ(ReadSolutionArchive(n, -1), -1);
  EXPECT_TRUE(n.potential.empty());
}

}  // namespace
}  // namespace kv::solver
