// The help compiler on small source trees, and the guide itself: every page reached from the
// home page, no link that leads nowhere, every topic id mapped to a page, and a topic for
// every document window the program makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "shell/help/help_compiler.h"
#include "shell/help/help_ids.h"
#include "shell/help/help_links.h"
#include "shell/kelvane_app.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::shell;

// Compiles small source trees in a temporary folder, then examines the program's own guide. A
// tree's pages and its topics.txt go through the compiler into one help file, which HelpStorage
// opens, LoadTopicMap reads and FindTopicPath queries by topic id. The guide is only collected in
// memory: its links are checked, its pages walked from index.htm, and the same bytes opened as
// storage. Problems arrive as texts in a vector, where Contains looks for a fragment, so the
// checks depend neither on their order nor on their full wording.
bool Contains(const std::vector<std::string>& errors, const std::string& part) {
  for (const std::string& e : errors)
    if (e.find(part) != std::string::npos) return true;
  return false;
}

TEST(HelpCompiler, BuildsTheMapAndRefusesLinksThatLeadNowhere) {
  kv::test::TempFolder folder;
  const std::filesystem::path src = folder / "guide";
  std::filesystem::create_directories(src / "a");
  // Ids may be hexadecimal or decimal. The '#' after blanks or at the start of a line begins a
  // comment, while the one joined to "a/b.htm" belongs to the path and names an anchor.
  kv::test::WriteBytes(src / "topics.txt", "0x70080 index.htm  # home\n459009 a/b.htm#x\n# a comment line\n");
  kv::test::WriteBytes(src / "index.htm", "<a href=\"a/b.htm#x\">b</a> <a href=\"https://x.example/\">w</a>");
  // Links are resolved from the folder of their page: "../index.htm" leads to the root and "p.png"
  // to a/p.png.
  kv::test::WriteBytes(src / "a/b.htm", "<h1 id=\"x\">B</h1><a href=\"../index.htm\">home</a><img src=\"p.png\">");
  kv::test::WriteBytes(src / "a/p.png", "png");
  std::vector<std::string> errors;
  // The test does not create the folder "out", so the compiler has to.
  ASSERT_TRUE(CompileHelp(src, folder / "out/Kelvane.help", errors)) << (errors.empty() ? "" : errors[0]);
  HelpStorage storage;
  ASSERT_EQ(storage.Open(folder / "out/Kelvane.help"), kHelpOk);
  EXPECT_FALSE(storage.HasStream("topics.txt"));
  EXPECT_EQ(*storage.Stream("a/p.png"), "png");
  std::vector<TopicEntry> map;
  ASSERT_EQ(LoadTopicMap(storage, map), kHelpOk);
  std::string path;
  ASSERT_EQ(FindTopicPath(storage, map, 459009, path), kHelpOk);
  EXPECT_EQ(path, "a/b.htm#x") << "a topic may name an anchor of its page";

  // Broken: a missing page, a missing anchor, a refused scheme, a topic without its page.
  kv::test::WriteBytes(src / "topics.txt", "0x70080 index.htm\n0x70081 gone.htm\n");
  // a/b.htm is still in place with its only anchor "x", so the second link fails for its anchor
  // and not for its page. One run must report all the faults, not stop at the first.
  kv::test::WriteBytes(src / "index.htm",
                       "<a href=\"missing.htm\">m</a><a href=\"a/b.htm#nope\">n</a><a href=\"ftp://x/\">f</a>");
  // The vector is reused, so it is emptied first; an old message could otherwise satisfy a check.
  errors.clear();
  EXPECT_FALSE(CompileHelp(src, folder / "out/Broken.help", errors));
  EXPECT_TRUE(Contains(errors, "index.htm: missing.htm: no such file")) << errors.size();
  EXPECT_TRUE(Contains(errors, "no anchor \"nope\""));
  EXPECT_TRUE(Contains(errors, "ftp://x/"));
  EXPECT_TRUE(Contains(errors, "the page gone.htm of topic"));
  EXPECT_FALSE(std::filesystem::exists(folder / "out/Broken.help"));

  // 'G' is not a hexadecimal digit, so the id is refused as a whole instead of being read as
  // 0x7008. The message counts lines from 1.
  kv::test::WriteBytes(src / "topics.txt", "0x7008G index.htm\n");
  errors.clear();
  EXPECT_FALSE(CompileHelp(src, folder / "out/Bad.help", errors));
  EXPECT_TRUE(Contains(errors, "line 1"));
}

TEST(TheGuide, EveryPageIsReachedAndEveryLinkAndTopicLeadsToAPage) {
  HelpFileWriter help;
  std::vector<std::string> errors;
  ASSERT_TRUE(CollectHelp(std::filesystem::path(KV_SOURCE_DIR) / "docs/guide", help, errors))
      << (errors.empty() ? "" : errors[0]);
  // ADD_FAILURE does not stop the test, so one run lists every broken link.
  for (const std::string& problem : CheckHelpLinks(help)) ADD_FAILURE() << problem;

  // Walk from the home page along the links.
  std::set<std::string> pages, reached;
  for (const auto& [name, bytes] : help.Streams())
    if (name.ends_with(".htm")) pages.insert(name);
  std::vector<std::string> todo = {"index.htm"};
  while (!todo.empty()) {
    const std::string page = todo.back();
    todo.pop_back();
    // A page may be queued many times, but only its first visit goes on. Without this, two pages
    // that link to each other would keep the walk running for ever.
    if (!reached.insert(page).second) continue;
    for (const std::string& link : ExtractLinks(help.Streams().at(page))) {
      const HelpLinkDecision d = DecideHelpLink(link, page, "/");
      // Images and outside addresses are not followed. The target has to end in ".htm", so one
      // that still carried an anchor would be passed over.
      if (d.action == HelpLinkDecision::Action::ShowPage && d.target.ends_with(".htm")) todo.push_back(d.target);
    }
  }
  for (const std::string& page : pages) EXPECT_TRUE(reached.contains(page)) << page << " is not reached from index.htm";

  HelpStorage storage;
  ASSERT_EQ(storage.OpenBytes(help.Bytes()), kHelpOk);
  std::vector<TopicEntry> map;
  ASSERT_EQ(LoadTopicMap(storage, map), kHelpOk);
  // Guards the loop below, which would pass without checking anything if the map were empty.
  ASSERT_GT(map.size(), 20u);
  for (const TopicEntry& entry : map) {
    std::string path;
    EXPECT_EQ(FindTopicPath(storage, map, entry.topicId, path), kHelpOk) << std::hex << entry.topicId;
    // Cuts the anchor, since the set holds bare page names: "a/b.htm#x" is looked up as "a/b.htm".
    // Without a '#', find gives npos and the whole path is kept.
    EXPECT_TRUE(pages.contains(path.substr(0, path.find('#')))) << path;
  }
  std::string home;
  EXPECT_EQ(FindTopicPath(storage, map, kHomeTopicId, home), kHelpOk);
  EXPECT_EQ(home, "index.htm");
  // Every document window publishes its template's id.
  for (const TemplateRow& row : TemplateTable()) {
    // A row with resource id 0 is exempt from needing a topic.
    if (row.resourceId == 0) continue;
    std::string path;
    EXPECT_EQ(FindTopicPath(storage, map, TopicIdOf(kResourceHelpBase + row.resourceId), path), kHelpOk)
        << "no topic for the windows of template " << row.resourceId;
  }
}

}  // namespace
