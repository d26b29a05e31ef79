// The help pages' links: the parser, the join of a link to its page, and what the help pane
// does with each scheme.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/help/help_links.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::shell;
using Action = HelpLinkDecision::Action;

// Checks the way of a help link from its text to a decision: splitting off the scheme, joining a
// relative path to the page it stands on, and choosing an action. DecideHelpLink is tested with a
// real folder of example problems, because its answer for examples depends on where a file really
// lies. A last test covers how links are collected from a page's markup.
TEST(HelpLinks, ParserSplitsSchemeAndPath) {
  struct Case {
    const char* url;
    const char* scheme;
    const char* path;
    int id;
  };
  // The first colon ends the scheme, so later ones stay in the path. The scheme is lower-cased and
  // must match a known name as a whole: "mainhelpx" is split off but gets no id.
  const Case cases[] = {
      {"MainHelp:start.htm", "mainhelp", "start.htm", kSchemeMainHelp},
      {"MAINHELP:x.htm", "mainhelp", "x.htm", kSchemeMainHelp},
      {"page.htm", "", "page.htm", kSchemeNone},
      {":after.htm", "", "after.htm", kSchemeNone},
      {"mainhelpx:y", "mainhelpx", "y", kSchemeNone},
      {"examplepath:a/b.pbm", "examplepath", "a/b.pbm", kSchemeExamplePath},
      {"https://x.example/a:b", "https", "//x.example/a:b", kSchemeHttps},
      {"", "", "", kSchemeNone},
      {"binpath:", "binpath", "", kSchemeBinPath},
  };
  for (const Case& c : cases) {
    const URLParser p(c.url);
    EXPECT_EQ(p.GetScheme(), c.scheme) << c.url;
    EXPECT_EQ(p.GetPath(), c.path) << c.url;
    EXPECT_EQ(p.GetSchemeId(), c.id) << c.url;
  }
}

TEST(HelpLinks, LinksJoinTheirPageAndStayInsideTheHelp) {
  struct Case {
    const char* page;
    const char* link;
    bool ok;
    const char* path;
    const char* fragment;
  };
  // A link starts from its page's folder, and a link of only a fragment keeps the page. From
  // analysis/a.htm one ".." reaches the root of the help and a second would leave it, so that link
  // fails. Queries are dropped.
  const Case cases[] = {
      {"analysis/a.htm", "b.htm#x", true, "analysis/b.htm", "x"},
      {"analysis/a.htm", "../index.htm", true, "index.htm", ""},
      {"analysis/a.htm", "#units", true, "analysis/a.htm", "units"},
      {"index.htm", "./analysis/./c.htm?q=1", true, "analysis/c.htm", ""},
      {"analysis/a.htm", "../../etc/passwd", false, "", ""},
      {"index.htm", "/etc/passwd", false, "", ""},
      {"index.htm", "..\\x.htm", false, "", ""},
  };
  for (const Case& c : cases) {
    std::string path, fragment;
    EXPECT_EQ(ResolveHelpPath(c.page, c.link, path, fragment), c.ok) << c.link;
    if (c.ok) {
      EXPECT_EQ(path, c.path) << c.link;
      EXPECT_EQ(fragment, c.fragment) << c.link;
    }
  }
}

TEST(HelpLinks, EachSchemeHasItsAction) {
  kv::test::TempFolder folder;
  const std::filesystem::path problems = folder / "problems";
  std::filesystem::create_directories(problems / "sub");
  kv::test::WriteBytes(problems / "coaxial_capacitor.pbm", "x");
  kv::test::WriteBytes(folder / "outside.pbm", "x");
  // The link lies inside the problems folder but leads out of it, so comparing the path text alone
  // would accept it.
  std::filesystem::create_symlink(folder / "outside.pbm", problems / "link.pbm");
  // The expected target is in canonical form because the temporary folder may itself be reached
  // through a symbolic link.
  const std::string inside = std::filesystem::weakly_canonical(problems / "coaxial_capacitor.pbm").string();
  struct Case {
    const char* link;
    Action action;
    std::string target;
  };
  // A link without a scheme counts from the current page's folder, while kvhelp and mainhelp paths
  // count from the root of the help. An empty mainhelp path means index.htm. Schemes the parser
  // knows, such as binpath, can still be refused here.
  const Case cases[] = {
      {"electrostatics.htm", Action::ShowPage, "analysis/electrostatics.htm"},
      {"kvhelp:///index.htm#top", Action::ShowPage, "index.htm"},
      {"mainhelp:files.htm", Action::ShowPage, "files.htm"},
      {"mainhelp:", Action::ShowPage, "index.htm"},
      {"examplepath:coaxial_capacitor.pbm", Action::OpenExample, inside},
      {"EXAMPLEPATH:sub/../coaxial_capacitor.pbm", Action::OpenExample, inside},
      {"examplepath:../outside.pbm", Action::Refuse, ""},
      {"examplepath:link.pbm", Action::Refuse, ""},
      {"examplepath:/etc/passwd", Action::Refuse, ""},
      {"examplepath:", Action::Refuse, ""},
      {"http://www.kelvane.example/", Action::OpenUrl, "http://www.kelvane.example/"},
      {"https://www.kelvane.example/a", Action::OpenUrl, "https://www.kelvane.example/a"},
      {"file:///etc/passwd", Action::Refuse, ""},
      {"ftp://x.example/", Action::Refuse, ""},
      {"support:x", Action::Refuse, ""},
      {"binpath:x", Action::Refuse, ""},
      {"its:x.chm::/a.htm", Action::Refuse, ""},
      {"javascript:alert(1)", Action::Refuse, ""},
      {"../../outside.htm", Action::Refuse, ""},
  };
  for (const Case& c : cases) {
    const HelpLinkDecision d = DecideHelpLink(c.link, "analysis/magnetostatics.htm", problems);
    EXPECT_EQ(d.action, c.action) << c.link << ": " << d.reason;
    EXPECT_EQ(d.target, c.target) << c.link;
    // A refusal carries a reason and, by the table, an empty target.
    if (d.action == Action::Refuse) {
      EXPECT_FALSE(d.reason.empty()) << c.link;
    }
  }
}

TEST(HelpLinks, LinksAreTakenFromHrefAndSrc) {
  // Either kind of quote, capitals and blanks around the equals sign are accepted, and &amp; is
  // decoded. The data-href stands in plain text and the last value has no closing quote, so
  // neither gives a link.
  const auto links = ExtractLinks(
      "<a href=\"a.htm\">a</a> <img src='p.png'> <a class=x HREF = \"b.htm?x=1&amp;y=2\"> data-href=\"no\""
      " <a href=\"c.htm");
  EXPECT_EQ(links, (std::vector<std::string>{"a.htm", "p.png", "b.htm?x=1&y=2"}));
}

}  // namespace
