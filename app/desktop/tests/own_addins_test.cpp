// The program's own add-ins are set up for a user at the first start: registered and listed in
// the add-in manager once; one the user removes stays removed.

#include <set>

#include "app/desktop/addin_support.h"
#include "app/desktop/tests/desktop_fixture.h"
#include "automation/addinhost/addin_manager.h"
#include "platform/base/io/program_folders.h"
#include "platform/com/registry/class_registry.h"

namespace kv::desktop {
namespace {

class OwnAddinsTest : public testing::DesktopTest {
protected:
  void SetUp() override {
    setenv("XDG_CONFIG_DIRS", (folder / "machine").c_str(), 1);
    DesktopTest::SetUp();
  }
  static std::set<std::string> Listed() {
    kv::addins::AddinManager manager;
    manager.Load();
    std::set<std::string> names;
    for (const kv::addins::AddinRecord& r : manager.Addins()) names.insert(r.Server);
    return names;
  }
  // The build's add-in modules (the test program stands in bin/ beside them).
  const std::filesystem::path modules = kv::base::AddinFolderOf(kv::base::RunningProgramFolder());
};

TEST_F(OwnAddinsTest, AFreshUserGetsBothAddInsOnceAndARemovedOneStaysRemoved) {
  ASSERT_TRUE(Listed().empty());
  EXPECT_EQ(SetUpOwnAddins(modules), 2);
  const std::set<std::string> both{"VIDorur.Ondrel.1", "VIDorur.InsertSolidWorksSketch.1"};
  EXPECT_EQ(Listed(), both);
  // Registered as kvregsvr registers them: the class is found by its identifier.
  kv::com::CLSID clsid{};
  ASSERT_TRUE(kv::com::Succeeded(kv::com::ClassRegistry::Instance().CLSIDFromProgID("VIDorur.Ondrel.1", &clsid)));
  EXPECT_EQ(kv::com::ClassRegistry::Instance().InprocServer(clsid), modules / "OndrelAddin.so");

  EXPECT_EQ(SetUpOwnAddins(modules), 0) << "the next start lists nothing twice";
  EXPECT_EQ(Listed(), both);

  kv::addins::AddinManager manager;
  manager.Load();
  for (std::size_t k = 0; k < manager.Addins().size(); ++k)
    if (manager.Addins()[k].Server == "VIDorur.Ondrel.1") {
      ASSERT_TRUE(manager.RemoveAddin(k));
    }
  EXPECT_EQ(SetUpOwnAddins(modules), 0);
  EXPECT_EQ(Listed(), std::set<std::string>{"VIDorur.InsertSolidWorksSketch.1"}) << "the user removed it";
}

TEST_F(OwnAddinsTest, AFolderWithoutTheModulesSetsUpNothing) {
  EXPECT_EQ(SetUpOwnAddins(folder / "no-modules"), 0);
  EXPECT_TRUE(Listed().empty());
  // The modules that turn up later are still set up.
  EXPECT_EQ(SetUpOwnAddins(modules), 2);
}

}  // namespace
}  // namespace kv::desktop
