#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/io/atomic_file.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

fs::path MakeFolder() {
  fs::path folder = fs::temp_directory_path() / ("kv-atomic-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

}  // namespace

TEST(AtomicFile, ReplacesContentAndLeavesNoTemporary) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "a.bin";
  std::ofstream(target) << "old";
  const std::uint8_t bytes[] = {'n', 'e', 'w', 0, 1};
  EXPECT_EQ(kv::base::WriteFileAtomically(target, bytes), "");
  EXPECT_EQ(ReadAll(target), std::string("new\0\1", 5));
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  fs::remove_all(folder);
}

TEST(AtomicFile, FailedWriteKeepsOldFile) {
  fs::path folder = MakeFolder();
  fs::path target = folder / "a.bin";
  std::ofstream(target) << "old";
  // A target that is a non-empty folder cannot be replaced by rename.
  fs::path blocked = folder / "sub";
  fs::create_directories(blocked / "x");
  const std::uint8_t bytes[] = {'n'};
  EXPECT_NE(kv::base::WriteFileAtomically(blocked, bytes), "");
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
  fs::remove_all(folder);
}
