// Where the add-ins find their help file: five places in order, the first that exists wins,
// none gives no help; a help request names the index or the page of its context.

#include <gtest/gtest.h>

#include "addins/module/help_file_search.h"
#include "shell/help/help_file.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace kv::addin_module {
namespace {

namespace fs = std::filesystem;

struct Layout {
  Layout() {
    fs::create_directories(modules);
    fs::create_directories(root / "Help");
    fs::create_directories(root / "lib" / "Help");
  }
  kv::test::TempFolder folder{"addin-help-"};
  fs::path root = fs::weakly_canonical(folder.path());
  fs::path modules = root / "lib" / "addins";
  fs::path module = modules / "Sketchport.so";
};

TEST(AddinHelpFile, FiveCandidatesInOrderAndTheFirstThatExistsWins) {
  Layout l;
  const std::vector<fs::path> expected = {
      l.modules / "Sketchport.help",                   // beside the module, its name
      l.root / "lib" / "Help" / "Sketchport.help",     // ../Help, the module's file name
      l.root / "lib" / "Help" / "Insert SolidWorks Sketch.help",  // ../Help, the title
      l.root / "Help" / "Insert SolidWorks Sketch.help",          // ../../Help, the title
      l.root / "Help" / "Sketchport.help"};                        // ../../Help, the module's file name
  EXPECT_EQ(HelpFileCandidates(l.module, "Insert SolidWorks Sketch"), expected);
  EXPECT_TRUE(FindHelpFile(l.module, "Insert SolidWorks Sketch").empty()) << "no help file anywhere";
  // From the last to the first: each one found takes over from those after it.
  for (std::size_t k = expected.size(); k-- > 0;) {
    kv::test::WriteBytes(expected[k], "help");
    EXPECT_EQ(FindHelpFile(l.module, "Insert SolidWorks Sketch"), expected[k]) << k;
  }
}

TEST(AddinHelpFile, AHelpRequestNamesTheIndexOrItsContextsPage) {
  kv::test::TempFolder folder("addin-help-");
  EXPECT_EQ(HelpPageFor({}, 0), "") << "no help file: the request does nothing";
  EXPECT_EQ(HelpPageFor(folder / "missing.help", 0), "");
  kv::test::WriteBytes(folder / "damaged.help", "KVHELP\r\n");
  EXPECT_EQ(HelpPageFor(folder / "damaged.help", 0), "");

  // A help file of two pages and one topic: 5001 names the second page.
  kv::shell::HelpFileWriter writer;
  writer.AddStream("index.htm", "<html><body>index</body></html>");
  writer.AddStream("contour.htm", "<html><body>contour</body></html>");
  const std::string page = "contour.htm";
  std::string strings = page + '\0';
  std::string map(12, '\0');
  const std::uint32_t words[3] = {8, 5001, 0};
  for (int k = 0; k < 3; ++k)
    for (int b = 0; b < 4; ++b) map[static_cast<std::size_t>(4 * k + b)] = static_cast<char>((words[k] >> (8 * b)) & 0xFF);
  writer.AddStream(kv::shell::kTopicMapStream, map);
  writer.AddStream(kv::shell::kStringsStream, strings);
  std::string error;
  ASSERT_TRUE(writer.Save(folder / "OndrelAddin.help", &error)) << error;
  EXPECT_EQ(HelpPageFor(folder / "OndrelAddin.help", 0), "index.htm");
  EXPECT_EQ(HelpPageFor(folder / "OndrelAddin.help", 5001), "contour.htm");
  EXPECT_EQ(HelpPageFor(folder / "OndrelAddin.help", 5002), "") << "a context the help does not know";
}

}  // namespace
}  // namespace kv::addin_module
