// The help pane and its browser control on the offscreen platform: topics by id, Home, Back and
// Forward from the tool bar, each link scheme clicked in a page, the help file read from disk,
// a damaged help file, the context shown on request, and the pane's settings.

#include <QAction>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <fstream>

#include "common/program_settings.h"
#include "shell/gui/help_pane.h"
#include "shell/gui/tests/help_gui_fixture.h"
#include "shell/help/help_links.h"

namespace kv::shellgui {
namespace {

using testing::ClickLink;
using testing::HelpGuiTest;
using testing::Pump;
using testing::UrlRecorder;

// Sends a real press and release to the tool button, so the whole path from the button through its
// action to the control is tested. sendEvent delivers at once, so the caller can check the page on
// the next line. The ASSERT ends this function only, and the calling test goes on.
void Press(CHHCtrl& control, unsigned command) {
  QToolButton* button = qobject_cast<QToolButton*>(control.ToolBar()->widgetForAction(control.ToolBarAction(command)));
  ASSERT_NE(button, nullptr);
  // The point (4, 4) must lie inside the button, because a Qt button counts a click only when the
  // release falls on it too.
  QMouseEvent press(QEvent::MouseButtonPress, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // On a release the button that went up is no longer among the held ones, hence Qt::NoButton as
  // the third state.
  QMouseEvent release(QEvent::MouseButtonRelease, QPoint(4, 4), button->mapToGlobal(QPoint(4, 4)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(button, &press);
  QApplication::sendEvent(button, &release);
}

// Gives the tests a visible main window, a problem folder with one example, and services that
// record calls instead of opening anything.
class HelpPaneTest : public HelpGuiTest {
protected:
  void SetUp() override {
    HelpGuiTest::SetUp();
    std::filesystem::create_directories(folder / "problems");
    std::ofstream(folder / "problems" / "coaxial_capacitor.pbm") << "x";
    // This file exists but lies beside the default problem folder, not in it.
    std::ofstream(folder / "outside.pbm") << "x";
    // A document counts as opened when its path lands in this list; nothing reads the file, so its
    // content "x" is enough.
    services.openDocument = [this](const std::filesystem::path& p) { opened.push_back(p); };
    services.defaultProblemFolder = [this] { return folder / "problems"; };
    main.resize(900, 600);
    // Qt reports a dock widget as visible only while its main window is shown.
    main.show();
  }
  // A second call replaces the object, and references from an earlier call then dangle. The new
  // object is built before the old one is destroyed, so both exist for a moment on the same main
  // window.
  DesktopHelp& MakeHelp() {
    help = std::make_unique<DesktopHelp>(&main, helpFile, folder.path(), services);
    return *help;
  }

  // Members are destroyed in reverse order, so help goes first, while the window, the services and
  // the list they write to still exist. Keep help last.
  QMainWindow main;
  HelpServices services;
  std::vector<std::filesystem::path> opened;
  std::unique_ptr<DesktopHelp> help;
};

TEST_F(HelpPaneTest, TopicsByIdAndTheToolBarsHomeBackAndForward) {
  DesktopHelp& h = MakeHelp();
  h.ShowHelpPane(true);
  ASSERT_TRUE(h.IsPaneShown());
  CHHCtrl& control = *h.Pane()->Control();
  EXPECT_EQ(main.dockWidgetArea(h.Pane()), Qt::RightDockWidgetArea);
  EXPECT_EQ(control.CurrentPage(), "index.htm") << "nothing published yet: the home page";
  EXPECT_EQ(control.ToolBarAction(kHelpHome)->text(), "Home");

  // Back at the start of the history does nothing.
  Press(control, kHelpBack);
  EXPECT_EQ(control.CurrentPage(), "index.htm");
  // A topic id is looked up in the help file's map, and a successful lookup adds a page to the
  // history that the buttons walk below.
  EXPECT_EQ(control.ShowTopicById(0x70083), kv::shell::kHelpOk);
  EXPECT_EQ(control.CurrentPage(), "other.htm");
  EXPECT_EQ(control.ShowTopicById(0x70099), kv::shell::kHelpFail) << "an id the map does not hold";
  EXPECT_EQ(control.CurrentPage(), "other.htm");
  EXPECT_EQ(control.ShowTopicById(0x70081), kv::shell::kHelpOk);
  EXPECT_EQ(control.CurrentPage(), "analysis/es.htm");
  // The history is now index, other, analysis/es. Two steps back reach index.htm only if the
  // failed id 0x70099 added no entry; with an extra one the second step would still show
  // other.htm.
  Press(control, kHelpBack);
  EXPECT_EQ(control.CurrentPage(), "other.htm");
  Press(control, kHelpBack);
  EXPECT_EQ(control.CurrentPage(), "index.htm");
  Press(control, kHelpForward);
  EXPECT_EQ(control.CurrentPage(), "other.htm");
  // Home is pressed on the second of three entries. It adds index.htm after other.htm and drops
  // analysis/es.htm, so Forward has nowhere to go.
  Press(control, kHelpHome);
  EXPECT_EQ(control.CurrentPage(), "index.htm");
  Press(control, kHelpForward);
  EXPECT_EQ(control.CurrentPage(), "index.htm") << "Home started a new branch: nothing ahead";
  // The unknown id was reported by its return value alone, with no message to the user.
  EXPECT_TRUE(prompts->Asked().empty());
}

TEST_F(HelpPaneTest, EachLinkSchemeOfAPage) {
  DesktopHelp& h = MakeHelp();
  h.ShowHelpPane(true);
  ASSERT_TRUE(h.IsPaneShown());
  CHHCtrl& control = *h.Pane()->Control();
  HelpBrowser& browser = *control.Browser();
  browser.resize(300, 2000);  // every link in view
  UrlRecorder urls;
  // The path is resolved in the same way as the expected result, since a temporary folder may
  // itself lie behind a symbolic link.
  const std::string example = std::filesystem::weakly_canonical(folder / "problems" / "coaxial_capacitor.pbm").string();
  struct Case {
    const char* link;
    const char* page;  ///< the page shown after the click
    const char* url;   ///< what reached the desktop's URL handler ("" none)
    bool opensExample;
  };
  // The first two links change the page, one opens a document, and http and https reach the
  // desktop. The other eight must have no effect at all, which the loop checks on the page, the
  // history, the URLs and the documents.
  const Case cases[] = {
      {"plain link", "analysis/es.htm", "", false},
      {"mainhelp link", "other.htm", "", false},
      {"example link", "index.htm", "", true},
      {"escaping example link", "index.htm", "", false},
      {"http link", "index.htm", "http://www.kelvane.example/", false},
      {"https link", "index.htm", "https://www.kelvane.example/s", false},
      {"file link", "index.htm", "", false},
      {"ftp link", "index.htm", "", false},
      {"support link", "index.htm", "", false},
      {"binpath link", "index.htm", "", false},
      {"script link", "index.htm", "", false},
      {"missing link", "index.htm", "", false},
      {"climbing link", "index.htm", "", false},
  };
  for (const Case& c : cases) {
    // Each case starts from index.htm, because that page holds the links and the case before may
    // have left it.
    ASSERT_EQ(control.NavigateInHelpFile("index.htm"), kv::shell::kHelpOk);
    // Counted after the navigation, which may add an entry itself, so that only the click can
    // change the number.
    const int history = browser.backwardHistoryCount();
    urls.opened.clear();
    opened.clear();
    // The result is asserted because a link that was not found would otherwise pass as a link that
    // was refused.
    ASSERT_TRUE(ClickLink(browser, c.link)) << c.link;
    Pump(5);
    EXPECT_EQ(control.CurrentPage(), c.page) << c.link;
    // The page name alone cannot tell a page that stayed from one loaded again; the history count
    // can.
    if (std::string(c.page) == "index.htm") {
      EXPECT_EQ(browser.backwardHistoryCount(), history) << c.link << ": history";
    }
    if (*c.url) {
      ASSERT_EQ(urls.opened.size(), 1) << c.link;
      EXPECT_EQ(urls.opened[0].toString().toStdString(), c.url);
    } else {
      EXPECT_TRUE(urls.opened.isEmpty()) << c.link;
    }
    EXPECT_EQ(opened.size(), c.opensExample ? 1u : 0u) << c.link;
    // EXPECT does not stop the test, so the list is checked again before its first element is
    // read.
    if (c.opensExample && !opened.empty()) {
      EXPECT_EQ(opened[0].string(), example);
    }
  }
  // A link to an anchor shows the page at the anchor.
  ASSERT_EQ(control.NavigateInHelpFile("index.htm"), kv::shell::kHelpOk);
  ASSERT_TRUE(ClickLink(browser, "plain link"));
  EXPECT_EQ(browser.source().fragment(), "units");
}

TEST_F(HelpPaneTest, ThePaneShowsTheContextOnRequestAndItsSettingsAreKept) {
  DesktopHelp& h = MakeHelp();
  // The context is remembered even without a pane, and it decides the first page when the pane
  // opens.
  h.Notify(0x20081);  // before the pane exists: nothing to show yet
  EXPECT_FALSE(h.IsPaneShown());
  h.ShowHelpPane(true);
  CHHCtrl& control = *h.Pane()->Control();
  EXPECT_EQ(control.CurrentPage(), "analysis/es.htm") << "the pane opens at the context's topic";
  // A dialog takes the context and gives it back; the page being read stays meanwhile.
  h.PushHelpId();
  // PushHelpId has kept 0x20081 and the context is now 0x20083. The page changes only when
  // ShowContextHelp asks for it.
  h.Notify(0x20083);
  EXPECT_EQ(control.CurrentPage(), "analysis/es.htm");
  h.ShowContextHelp();  // F1
  EXPECT_EQ(control.CurrentPage(), "other.htm");
  EXPECT_EQ(h.PopHelpId(), 0x20081u);
  EXPECT_EQ(control.CurrentPage(), "other.htm") << "closing the dialog leaves the page";
  h.ShowContextHelp();
  EXPECT_EQ(control.CurrentPage(), "analysis/es.htm");
  EXPECT_EQ(ReadHelpPaneOptions(), kHelpDefaultOptions);

  // Whatever the options word says, activations leave the page; Home still works.
  WriteHelpPaneOptions(kHelpDefaultOptions & ~kHelpFollowContext);
  h.ShowHelpPane(true);
  // Taken from the pane again, so the test does not rely on ShowHelpPane keeping the earlier
  // control.
  CHHCtrl& second = *h.Pane()->Control();
  h.Notify(0x20083);
  EXPECT_EQ(second.CurrentPage(), "analysis/es.htm");
  second.OnToolBarCommand(kHelpHome);
  EXPECT_EQ(second.CurrentPage(), "index.htm");
  // Showing the pane adds kHelpOpened to the stored word and does not put the cleared
  // kHelpFollowContext back.
  EXPECT_EQ(ReadHelpPaneOptions(), (kHelpDefaultOptions & ~kHelpFollowContext) | kHelpOpened) << "kept as stored";

  // The pane command toggles the pane and stores its state; the close button does the same.
  h.TogglePane();
  // The pane is gone, not merely hidden, so control and second must not be used from here on.
  EXPECT_EQ(h.Pane(), nullptr);
  EXPECT_FALSE(ReadHelpPaneVisible());
  h.TogglePane();
  ASSERT_TRUE(h.IsPaneShown());
  EXPECT_TRUE(ReadHelpPaneVisible());
  h.Pane()->close();
  // The events have to run before the closed pane is expected to be gone.
  Pump(10);
  EXPECT_EQ(h.Pane(), nullptr);
  EXPECT_FALSE(ReadHelpPaneVisible());
}

TEST_F(HelpPaneTest, AMissingOrDamagedHelpFileGivesAMessageAndTheProgramRunsOn) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  const std::string good = testing::SampleHelpBytes();
  // Half of a good file still begins correctly, so the fault is found at its length; the HTML text
  // already fails at the signature.
  const Case cases[] = {
      {"cut short", good.substr(0, good.size() / 2), "past the end of the file"},
      {"not a help file", "<html>not compiled</html>", "signature"},
  };
  for (const Case& c : cases) {
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the help opens it.
    std::ofstream(helpFile, std::ios::binary | std::ios::trunc) << c.bytes;
    // The prompts are counted exactly below, so those of the previous case must go first.
    prompts->Clear();
    DesktopHelp& h = MakeHelp();
    h.ShowHelpPane(true);
    EXPECT_FALSE(h.IsPaneShown()) << c.what;
    ASSERT_EQ(prompts->Asked().size(), 1u) << c.what;
    EXPECT_NE(prompts->Asked()[0].text.find(c.message), std::string::npos) << prompts->Asked()[0].text;
    EXPECT_NE(prompts->Asked()[0].text.find("Kelvane.help"), std::string::npos) << "the message names the file";
    // The program runs on: F1 asks again and the window stays usable.
    h.ShowContextHelp();
    // The failed opening is not remembered: the next request tries the file again and reports
    // again.
    EXPECT_EQ(prompts->Asked().size(), 2u);
    EXPECT_TRUE(main.isVisible());
  }
  std::filesystem::remove(helpFile);
  prompts->Clear();
  DesktopHelp& h = MakeHelp();
  h.ShowHelpPane(true);
  EXPECT_FALSE(h.IsPaneShown());
  ASSERT_EQ(prompts->Asked().size(), 1u);
  EXPECT_NE(prompts->Asked()[0].text.find("was not found"), std::string::npos) << prompts->Asked()[0].text;
}

TEST_F(HelpPaneTest, TheHelpFileIsReadBackStreamByStream) {
  // A second reader of the same file supplies the expected text, independently of the pane.
  kv::shell::HelpStorage storage;
  ASSERT_EQ(storage.Open(helpFile), kv::shell::kHelpOk);
  DesktopHelp& h = MakeHelp();
  h.ShowHelpPane(true);
  CHHCtrl& control = *h.Pane()->Control();
  // Every page stream shows as the page the browser loads from the file.
  for (const std::string& name : storage.StreamNames()) {
    if (!name.ends_with(".htm")) continue;
    ASSERT_EQ(control.NavigateInHelpFile(name), kv::shell::kHelpOk) << name;
    const QString shown = control.Browser()->toPlainText();
    // A view into the storage, so storage must outlive its use.
    const std::string_view html = *storage.Stream(name);
    // The 4 is the length of "<h1>". For "<h1>Units</h1>" the text starts at 4 and the end tag at
    // 9, which gives 5 characters. Each sample page therefore needs a heading, written without
    // tags or entities inside.
    const std::size_t h1 = html.find("<h1>") + 4;
    EXPECT_TRUE(shown.contains(QString::fromStdString(std::string(html.substr(h1, html.find("</h1>") - h1)))))
        << name;
  }
  // Nothing outside the file loads: not the file system, not the network.
  EXPECT_FALSE(control.Browser()->loadResource(QTextDocument::HtmlResource, QUrl("file:///etc/hostname")).isValid());
  EXPECT_FALSE(control.Browser()->loadResource(QTextDocument::ImageResource, QUrl("http://www.kelvane.example/a.png")).isValid());
  EXPECT_FALSE(control.Browser()->loadResource(QTextDocument::HtmlResource, QUrl("kvhelp:///../../etc/hostname")).isValid());
}

}  // namespace
}  // namespace kv::shellgui
