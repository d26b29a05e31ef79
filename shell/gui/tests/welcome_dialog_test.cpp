// The welcome page on the offscreen platform, with the program's own pages: shown on the first
// run, its check box stored when it closes with Esc, the first-run text, paging, and its links to
// a help topic, an example problem and a web page.

#include <QCheckBox>
#include <QKeyEvent>
#include <QTextBrowser>
#include <fstream>

#include "common/program_settings.h"
#include "shell/gui/tests/help_gui_fixture.h"
#include "shell/gui/welcome_dialog.h"
#include "shell/help/welcome.h"

namespace kv::shellgui {
namespace {

using testing::ClickLink;
using testing::HelpGuiTest;
using testing::Pump;
using testing::UrlRecorder;

// Lays out a small program folder with the real welcome pages and one example, and records what
// the dialog asks of its services.
class WelcomeDialogTest : public HelpGuiTest {
protected:
  void SetUp() override {
    HelpGuiTest::SetUp();
    // The program sits one level down, so the data folders beside it, such as examples, still fall
    // inside the test's own folder.
    program = folder / "bin";
    std::filesystem::create_directories(program);
    const std::filesystem::path pages = CWelcomeDialog::DefaultPageFolder(program);
    std::filesystem::create_directories(pages);
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KV_SOURCE_DIR) / "resources/welcome"))
      std::filesystem::copy_file(entry.path(), pages / entry.path().filename());
    std::filesystem::create_directories(folder / "examples");
    // Only this example exists; a link to another one serves as the missing file.
    std::ofstream(folder / "examples" / "coaxial_capacitor.pbm") << "x";
    services.showHelpPage = [this](const std::string& page) { helpPages.push_back(page); };
    services.openDocument = [this](const std::filesystem::path& p) { documents.push_back(p); };
  }
  // The dialog takes the services by value, so they must be set before this call. Settings are
  // read in the constructor, so a new dialog sees what an earlier one saved.
  std::unique_ptr<CWelcomeDialog> Make() {
    return std::make_unique<CWelcomeDialog>(nullptr, CWelcomeDialog::DefaultPageFolder(program),
                                            CWelcomeDialog::DefaultAllowedFolders(program), services);
  }
  /// Runs f on the dialog once it shows modally, then closes it with Esc.
  static void WhenShown(std::function<void(CWelcomeDialog&)> f) {
    // Must be called before the dialog is shown: exec blocks, and the timer then fires inside its
    // event loop. If no welcome dialog is visible at that moment, f is not called.
    QTimer::singleShot(20, [f] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CWelcomeDialog*>(w); d != nullptr && d->isVisible()) {
          f(*d);
          QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
          // Esc goes through the dialog's reject and done, which ends exec and lets the caller
          // continue.
          QApplication::sendEvent(d, &esc);
          return;
        }
    });
  }

  std::filesystem::path program;
  WelcomeServices services;
  std::vector<std::string> helpPages;
  std::vector<std::filesystem::path> documents;
};

TEST_F(WelcomeDialogTest, ShownOnTheFirstRunUntilItsCheckBoxIsCleared) {
  kv::common::ProfileSection settings;
  // The fallback "absent" can come back only when nothing is stored.
  EXPECT_EQ(settings.GetString(kv::shell::kShowWelcomeValue, "absent"), "absent") << "a first run";
  bool seen = false;
  WhenShown([&](CWelcomeDialog& d) {
    seen = true;
    EXPECT_TRUE(d.ShowAgainBox()->isChecked());
    EXPECT_TRUE(d.Browser()->toPlainText().contains("Welcome to Kelvane"));
    EXPECT_TRUE(d.Browser()->toPlainText().contains("6.6.0.0")) << "the version is written into the page";
  });
  EXPECT_TRUE(Make()->ShowIfEnabled());
  EXPECT_TRUE(seen);
  // The fallback 7 is neither 0 nor 1, so a value that was never written cannot pass as a stored
  // flag.
  EXPECT_EQ(settings.GetInt(kv::shell::kShowWelcomeValue, 7), 1u);
  EXPECT_EQ(settings.GetString(kv::shell::kFirstRunValue, ""), "Yes");

  // Cleared and closed with Esc: stored, and the next start shows nothing.
  WhenShown([](CWelcomeDialog& d) { d.ShowAgainBox()->click(); });
  // Nothing but the click and Esc happens here, so the cleared box must be stored without an
  // explicit confirmation.
  EXPECT_TRUE(Make()->ShowIfEnabled());
  EXPECT_EQ(settings.GetInt(kv::shell::kShowWelcomeValue, 7), 0u);
  seen = false;
  WhenShown([&](CWelcomeDialog&) { seen = true; });
  EXPECT_FALSE(Make()->ShowIfEnabled());
  // ShowIfEnabled returned at once and the 20 ms timer is still waiting. It has to run out here,
  // or it would act on the dialog shown next.
  Pump(60);
  EXPECT_FALSE(seen);
  // The command shows it all the same.
  WhenShown([&](CWelcomeDialog& d) {
    seen = true;
    EXPECT_FALSE(d.ShowAgainBox()->isChecked());
  });
  Make()->Show();
  EXPECT_TRUE(seen);
}

TEST_F(WelcomeDialogTest, ItsLinksOpenAHelpTopicAnExampleAndAWebPage) {
  // The dialog's openUrl service is left empty, so web links take the QDesktopServices path and
  // are recorded here.
  UrlRecorder urls;
  std::unique_ptr<CWelcomeDialog> d = Make();
  d->resize(700, 900);
  // Shown with show and not exec, so the test keeps control and can click one link after another.
  d->show();
  QTextBrowser& browser = *d->Browser();
  // Page files were found, so the built-in page is not in use.
  ASSERT_FALSE(d->Pages().ResourceMode());
  ASSERT_EQ(d->Pages().Count(), 2);
  // The first page as it shows (looked at by its author).
  d->grab().save(QString(KV_BINARY_DIR) + "/welcome_page.png");

  ASSERT_TRUE(ClickLink(browser, "Getting started"));
  EXPECT_EQ(helpPages, (std::vector<std::string>{"getting-started.htm"}));
  ASSERT_TRUE(ClickLink(browser, "Open the coaxial capacitor"));
  ASSERT_EQ(documents.size(), 1u);
  EXPECT_EQ(documents[0], std::filesystem::weakly_canonical(folder / "examples" / "coaxial_capacitor.pbm"));
  ASSERT_TRUE(ClickLink(browser, "The Kelvane web site"));
  ASSERT_EQ(urls.opened.size(), 1);
  EXPECT_EQ(urls.opened[0].toString(), "https://www.kelvane.example/");
  EXPECT_TRUE(browser.toPlainText().contains("Welcome to Kelvane")) << "the page stays";

  ASSERT_TRUE(ClickLink(browser, "Next: the examples"));
  // The link both displays the page and moves the current index, and Back depends on that index.
  EXPECT_EQ(d->Pages().Current(), 1);
  EXPECT_TRUE(browser.toPlainText().contains("Thick cylinder"));
  ASSERT_TRUE(ClickLink(browser, "Thick cylinder")) << "a file missing from the examples folder";
  EXPECT_EQ(documents.size(), 1u) << "does nothing";
  ASSERT_TRUE(ClickLink(browser, "Back"));
  EXPECT_EQ(d->Pages().Current(), 0);
}

TEST_F(WelcomeDialogTest, TheFirstRunTextIsKeptAndGivenBackToThePages) {
  const std::filesystem::path pages = CWelcomeDialog::DefaultPageFolder(program);
  // Replaces the first page with one that shows the text and has a link to change it. The %20 in
  // the link must arrive as a blank.
  std::ofstream(pages / "welcome.htm", std::ios::trunc)
      << "<html><body><p>First run: <!--FirstRun--></p><a href=\"kv-welcome:first-run?value=No%20longer\">seen</a></body></html>";
  std::unique_ptr<CWelcomeDialog> d = Make();
  d->resize(600, 400);
  d->show();
  EXPECT_TRUE(d->Browser()->toPlainText().contains("First run: Yes"));
  ASSERT_TRUE(ClickLink(*d->Browser(), "seen"));
  // The page is drawn again right after the click, before anything is saved.
  EXPECT_TRUE(d->Browser()->toPlainText().contains("First run: No longer"));
  // Called by hand, because only Show saves after closing and this dialog was opened with show.
  d->SaveSettings();
  EXPECT_EQ(kv::common::ProfileSection().GetString(kv::shell::kFirstRunValue, ""), "No longer");
  // A new dialog gets the text from the stored settings, not from the first dialog.
  EXPECT_TRUE(Make()->Browser()->toPlainText().contains("First run: No longer"));
}

TEST_F(WelcomeDialogTest, WithoutPageFilesTheProgramsOwnPageShows) {
  // With no page files left the set falls into resource mode.
  std::filesystem::remove_all(CWelcomeDialog::DefaultPageFolder(program));
  std::unique_ptr<CWelcomeDialog> d = Make();
  EXPECT_TRUE(d->Pages().ResourceMode());
  EXPECT_TRUE(d->Browser()->toPlainText().contains("Welcome to Kelvane"));
  d->resize(600, 400);
  d->show();
  // Links of the built-in page go through the same handler and reach the same service.
  ASSERT_TRUE(ClickLink(*d->Browser(), "the user guide"));
  EXPECT_EQ(helpPages, (std::vector<std::string>{"index.htm"}));
}

}  // namespace
}  // namespace kv::shellgui
