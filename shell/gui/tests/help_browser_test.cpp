// The help browser control on the offscreen platform: the pane's style sheet put in place of the
// pages' own, the home page given as text, and the tool bar at its two sizes.

#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <fstream>

#include "shell/gui/help_browser.h"
#include "shell/gui/tests/help_gui_fixture.h"

namespace kv::shellgui {
namespace {

using testing::HelpGuiTest;
using testing::Pump;

TEST(HelpStyleSheet, TheFirstLinkOfTheNamedSheetTakesTheOtherOne) {
  struct Case {
    const char* page;
    const char* expected;
  };
  const Case cases[] = {
      {R"(<link rel="stylesheet" type="text/css" href="style.css">)", R"(<link rel="stylesheet" type="text/css" href="pane.css">)"},
      {R"(<LINK REL=stylesheet HREF='Style.CSS'>)", R"(<LINK REL=stylesheet HREF='pane.css'>)"},
      {R"(<link rel="stylesheet" type="text/css" href="../style.css">)", R"(<link rel="stylesheet" type="text/css" href="../pane.css">)"},
      {R"(<link rel="stylesheet" type="text/css" href="other.css"><link rel="stylesheet" type="text/css" href="style.css"><link rel="stylesheet" type="text/css" href="style.css">)",
       R"(<link rel="stylesheet" type="text/css" href="other.css"><link rel="stylesheet" type="text/css" href="pane.css"><link rel="stylesheet" type="text/css" href="style.css">)"},
      // Unchanged: another sheet, a name that only ends alike, a link that is no style sheet, no link.
      {R"(<link rel="stylesheet" type="text/css" href="other.css">)", R"(<link rel="stylesheet" type="text/css" href="other.css">)"},
      {R"(<link rel="stylesheet" type="text/css" href="mystyle.css">)", R"(<link rel="stylesheet" type="text/css" href="mystyle.css">)"},
      {R"(<link rel="icon" href="style.css">)", R"(<link rel="icon" href="style.css">)"},
      {R"(<p>style.css</p>)", R"(<p>style.css</p>)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HelpBrowser::SwapStyleSheet(QString::fromUtf8(c.page), "style.css", "pane.css").toStdString(), c.expected)
        << c.page;
}

class HelpBrowserTest : public HelpGuiTest {
protected:
  void SetUp() override {
    HelpGuiTest::SetUp();
    // A help file of pages in two folders with both style sheets: the pages' own colours its
    // headings red, the pane's green.
    kv::shell::HelpFileWriter w;
    w.AddStream("index.htm", R"(<html><head><link rel="stylesheet" type="text/css" href="STYLE.css"></head><body><h1>Home</h1></body></html>)");
    w.AddStream("sub/page.htm", R"(<html><head><link rel="stylesheet" type="text/css" href="../style.css"></head><body><h1>Sub</h1></body></html>)");
    w.AddStream("plain.htm", R"(<html><head><link rel="stylesheet" type="text/css" href="other.css"></head><body><h1>Plain</h1></body></html>)");
    w.AddStream("style.css", "h1 { color: #ff0000; }");
    w.AddStream("other.css", "h1 { color: #0000ff; }");
    w.AddStream("pane.css", "h1 { color: #00ff00; }");
    w.AddStream(kv::shell::kStringsStream, std::string("index.htm") + '\0');
    const std::string map = std::string("\x08\0\0\0\x80\0\x07\0\0\0\0\0", 12);
    w.AddStream(kv::shell::kTopicMapStream, map);
    std::ofstream(helpFile, std::ios::binary | std::ios::trunc) << w.Bytes();
  }
  /// The colour of the first heading of the page shown.
  static QColor HeadingColour(CHHCtrl& control) {
    const QTextBlock block = control.Browser()->document()->firstBlock();
    return block.begin().fragment().charFormat().foreground().color();
  }
};

TEST_F(HelpBrowserTest, PagesShowWithThePanesStyleSheetInPlaceOfTheirOwn) {
  CHHCtrl control;
  ASSERT_TRUE(control.SetHelpFile(helpFile.string(), folder.path()));
  ASSERT_TRUE(control.Create(nullptr, true, 0x70080u));
  control.resize(300, 300);
  control.show();
  struct Case {
    const char* page;
    QColor colour;
  };
  for (const Case& c : {Case{"index.htm", QColor(0, 255, 0)}, Case{"sub/page.htm", QColor(0, 255, 0)},
                        Case{"plain.htm", QColor(0, 0, 255)}}) {
    ASSERT_EQ(control.NavigateInHelpFile(c.page), kv::shell::kHelpOk);
    EXPECT_EQ(HeadingColour(control), c.colour) << c.page;
  }
}

TEST_F(HelpBrowserTest, AHomePageGivenAsTextAndTheToolBarsTwoSizes) {
  struct Case {
    std::string home;
    std::string shownByHome;  // after plain.htm was shown
  };
  const Case cases[] = {
      {"sub/page.htm", "sub/page.htm"},
      {"kvhelp:///index.htm", "index.htm"},
      {"http://www.kelvane.example/", "plain.htm"},  // not a page of the help: nothing changes
      {"missing.htm", "plain.htm"},
  };
  for (const Case& c : cases) {
    for (bool large : {false, true}) {
      SCOPED_TRACE(c.home + (large ? " large" : " normal"));
      CHHCtrl control;
      ASSERT_TRUE(control.SetHelpFile(helpFile.string(), folder.path()));
      ASSERT_TRUE(control.Create(nullptr, true, c.home, large));
      control.resize(300, 300);
      control.show();
      Pump();
      EXPECT_EQ(control.ToolBar()->geometry().top(), 0);
      EXPECT_EQ(control.ToolBar()->height(), large ? 43 : 28);
      EXPECT_EQ(control.Browser()->geometry().top(), large ? 45 : 30);
      ASSERT_EQ(control.NavigateInHelpFile("plain.htm"), kv::shell::kHelpOk);
      control.OnToolBarCommand(kHelpHome);
      EXPECT_EQ(control.CurrentPage(), c.shownByHome);
    }
  }
}

}  // namespace
}  // namespace kv::shellgui
