// The welcome page without windows: its page files, paging, the texts written into a page and
// what each kind of link on it does.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/help/welcome.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::shell;
using Action = StartLink::Action;

TEST(WelcomePages, OnlyTheFilesThatExistArePagedThrough) {
  kv::test::TempFolder folder;
  // Only the third page exists at first, so index 0 belongs to welcome_3.htm: indexes count the
  // files found, not the numbers in their names.
  kv::test::WriteBytes(folder / "welcome_3.htm", "<p>3</p>");
  WelcomePageSet set;
  ASSERT_TRUE(set.LocatePages(folder.path(), WelcomePageNames()));
  ASSERT_EQ(set.Count(), 1);
  EXPECT_EQ(set.PageFiles()[0].filename(), "welcome_3.htm");
  int shown = 0;
  // Counts the calls and reports success, so an unchanged count proves that GoTo turned the index
  // down without trying to show a page.
  auto show = [&](int) { return ++shown, true; };
  EXPECT_EQ(set.GoTo(set.Current() + 1, show), 0) << "next does nothing on the only page";
  EXPECT_EQ(shown, 0);

  kv::test::WriteBytes(folder / "welcome.htm", "<p>1</p>");
  kv::test::WriteBytes(folder / "welcome_2.htm", "<p>2</p>");
  // Locating again on the same set picks up the new files, giving indexes 0 to 2. Index -1 is then
  // out of range and the current page stays 2.
  ASSERT_TRUE(set.LocatePages(folder.path(), WelcomePageNames()));
  EXPECT_EQ(set.Count(), 3);
  EXPECT_EQ(set.GoTo(2, show), 2);
  EXPECT_EQ(set.GoTo(-1, show), 2);
  EXPECT_EQ(set.GoTo(1, [](int) { return false; }), 2) << "a page that fails changes nothing";
  std::string upper = set.PageFiles()[1].string();
  // The whole path is put in capitals, so the page is found only if case is ignored; index 1 is
  // welcome_2.htm.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  set.SyncWithUrl(upper);
  EXPECT_EQ(set.Current(), 1);

  WelcomePageSet none;
  // Without a folder the call returns false, but the set remains usable with its six built-in
  // pages.
  EXPECT_FALSE(none.LocatePages(folder / "missing", WelcomePageNames()));
  EXPECT_TRUE(none.ResourceMode());
  EXPECT_EQ(none.Count(), 6);
  none.SyncWithUrl("welcome");
  EXPECT_EQ(none.Current(), 0);
}

TEST(WelcomePages, VersionAndFirstRunTextsAreWrittenIntoThePage) {
  // The version is inserted as it stands, including its trailing space, while the first-run text
  // is escaped for HTML and replaces both of its markers.
  EXPECT_EQ(FillWelcomePage("<b><!--KvVersion--></b><i><!--FirstRun--></i><!--FirstRun-->", "6.6.0.0 ", "<No>"),
            "<b>6.6.0.0 </b><i>&lt;No&gt;</i>&lt;No&gt;");
}

TEST(WelcomePages, EachLinkHasItsAction) {
  kv::test::TempFolder folder;
  const std::filesystem::path html = folder / "Html" / "English", examples = folder / "examples";
  std::filesystem::create_directories(html);
  std::filesystem::create_directories(examples);
  kv::test::WriteBytes(examples / "coaxial_capacitor.pbm", "x");
  kv::test::WriteBytes(examples / "CAPS.PBM", "x");
  kv::test::WriteBytes(examples / "notes.txt", "x");
  kv::test::WriteBytes(examples / "run.sh", "#!/bin/sh\n");
  // The owner's execute permission is what sets this file apart from notes.txt, which may be
  // opened.
  std::filesystem::permissions(examples / "run.sh", std::filesystem::perms::owner_all);
  // This file exists but lies outside both allowed folders, so its rejection comes from its place
  // and not from a missing file.
  kv::test::WriteBytes(folder / "secret.pbm", "x");
  const std::vector<std::filesystem::path> allowed = {folder / "Html", examples};
  // Links are resolved before they are returned, so the expected text must be the resolved path
  // too.
  const std::string problem = std::filesystem::weakly_canonical(examples / "coaxial_capacitor.pbm").string();
  struct Case {
    const char* href;
    Action action;
    std::string text;
    // A page of -1, like an empty text, means that the row does not check that field.
    int page = -1;
  };
  // Relative links start from Html/English, so "../../examples" leads to the examples folder. The
  // query value is decoded: "No%20more" becomes "No more".
  const Case cases[] = {
      {"kv-welcome:next", Action::PageNext, ""},
      {"kv-welcome:back", Action::PageBack, ""},
      {"kv-welcome:page/3", Action::PageNumber, "", 3},
      {"kv-welcome:page/6", Action::Nothing, ""},
      {"kv-welcome:page/x", Action::Nothing, ""},
      {"kv-welcome:first-run?value=No%20more", Action::SetFirstRun, "No more"},
      {"mk:getting-started.htm", Action::HelpTopic, "getting-started.htm"},
      {"http://www.kelvane.example/", Action::OpenUrl, "http://www.kelvane.example/"},
      {"https://www.kelvane.example/", Action::OpenUrl, "https://www.kelvane.example/"},
      {"../../examples/coaxial_capacitor.pbm", Action::OpenDocument, problem},
      {"file:../../examples/coaxial_capacitor.pbm", Action::OpenDocument, problem},
      {"../../examples/CAPS.PBM", Action::OpenFile, ""},  // capitals: not a program document
      {"../../examples/notes.txt", Action::OpenFile, ""},
      {"../../examples/run.sh", Action::Nothing, ""},
      {"../../secret.pbm", Action::Nothing, ""},
      {"../../examples/missing.pbm", Action::Nothing, ""},
      {"file:///etc/passwd", Action::Nothing, ""},
      {"mailto:someone@kelvane.example", Action::Nothing, ""},
      {"javascript:alert(1)", Action::Nothing, ""},
  };
  for (const Case& c : cases) {
    const StartLink link = ClassifyStartLink(c.href, html, allowed);
    EXPECT_EQ(link.action, c.action) << c.href << ": " << link.reason;
    if (!c.text.empty()) {
      EXPECT_EQ(link.text, c.text) << c.href;
    }
    if (c.page >= 0) {
      EXPECT_EQ(link.page, c.page) << c.href;
    }
    if (c.action == Action::Nothing) {
      EXPECT_FALSE(link.reason.empty()) << c.href;
    }
  }
}

}  // namespace
