#include <gtest/gtest.h>

#include "platform/base/io/program_folders.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace kv::base;

// The build tree keeps its data beside bin/; an installed tree under share/kelvane and its
// add-ins under lib/kelvane. A bin/ folder without share/kelvane is a build tree.
TEST(ProgramFolders, BuildTreeAndInstalledTree) {
  kv::test::TempFolder dir("kv-folders-");
  const fs::path build = dir.path() / "build", prefix = dir.path() / "prefix";
  fs::create_directories(build / "bin");
  fs::create_directories(build / "Help");
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "kelvane");
  struct Case {
    fs::path program;
    bool installed;
    fs::path data, addins;
  };
  const Case cases[] = {
      {build / "bin", false, build, build / "lib"},
      {prefix / "bin", true, prefix / "share" / "kelvane", prefix / "lib" / "kelvane"},
      // Another folder name is never an installed tree, whatever stands beside it.
      {prefix / "share", false, prefix, prefix / "lib"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsInstalledProgramFolder(c.program), c.installed) << c.program;
    EXPECT_EQ(DataFolderOf(c.program), c.data) << c.program;
    EXPECT_EQ(AddinFolderOf(c.program), c.addins) << c.program;
  }
}

TEST(ProgramFolders, TheRunningProgramsFolderHoldsItsFile) {
  const fs::path folder = RunningProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(DataFolder(), DataFolderOf(folder));
}
