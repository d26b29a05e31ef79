/*
 * Shows the welcome pages in a browser that neither loads nor follows anything itself. ShowPage
 * reads a page, fills in the version and the first-run text and hands the finished HTML to the
 * browser. Clicks come back through OnAnchorClicked, which classifies the link and then pages,
 * redraws or calls a service. The show flag and first-run text are read in the constructor, live
 * in members while the dialog is open, and are written by SaveSettings. Show calls that after the
 * modal loop ends; a caller that uses plain show must save by itself.
 */
#include "shell/gui/welcome_dialog.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <fstream>
#include <sstream>

#include "common/program_settings.h"
#include "platform/base/io/program_folders.h"
#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/gui/qt_text.h"
#include "shell/language.h"

namespace kv::shellgui {
namespace {

using kv::gui::FromQString;
using kv::gui::ToQString;

// Ids in the string table. The string of kLanguageFolder is used as a folder name, not shown as
// text.
constexpr unsigned kTitle = 31392, kShowAgain = 31393, kClose = 31394, kLanguageFolder = 150;

// The page of the program itself, for a program whose page files are missing.
constexpr char kBuiltInPage[] =
    "<html><body><h1>Welcome to Kelvane</h1>"
    "<p>Version <!--KvVersion--></p>"
    "<p>Kelvane solves two- and three-dimensional field problems by the finite-element method.</p>"
    "<p><a href=\"mk:getting-started.htm\">Getting started</a> walks through a first problem; "
    "<a href=\"mk:index.htm\">the user guide</a> describes every kind of analysis.</p>"
    "</body></html>";

// A browser that loads nothing by itself: the dialog gives it each page's text.
class WelcomeBrowser : public QTextBrowser {
public:
  using QTextBrowser::QTextBrowser;

protected:
  // An empty QVariant means not found, so images and style sheets named by a page are not loaded
  // either; a page must carry all it needs in its own HTML.
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

CWelcomeDialog::CWelcomeDialog(QWidget* parent, std::filesystem::path pageFolder,
                               std::vector<std::filesystem::path> allowedFolders, WelcomeServices services)
    : QDialog(parent),
      browser_(new WelcomeBrowser(this)),
      showAgain_(new QCheckBox(ToQString(kv::base::LoadResString(kShowAgain)), this)),
      pageFolder_(std::move(pageFolder)),
      allowed_(std::move(allowedFolders)),
      services_(std::move(services)) {
  setObjectName(QStringLiteral("welcome-page"));
  setWindowTitle(ToQString(kv::base::LoadResString(kTitle)));
  // With this off the browser stays on its page and still emits anchorClicked, so the handler
  // alone decides what a link does.
  browser_->setOpenLinks(false);
  browser_->setOpenExternalLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { OnAnchorClicked(url); });
  auto* buttons = new QDialogButtonBox(this);
  // The reject role makes the button end the dialog just as Esc does, through reject and done.
  QPushButton* close = buttons->addButton(ToQString(kv::base::LoadResString(kClose)), QDialogButtonBox::RejectRole);
  close->setObjectName(QStringLiteral("welcome-close"));
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(browser_, 1);
  auto* row = new QHBoxLayout;
  row->addWidget(showAgain_);
  row->addStretch(1);
  row->addWidget(buttons);
  layout->addLayout(row);
  resize(640, 480);

  // The pages must be located before ShowPage at the end of the constructor, which asks the set
  // for its mode and files.
  pages_.LocatePages(pageFolder_, kv::shell::WelcomePageNames());
  kv::common::ProfileSection settings;
  // A missing value counts as 1, so the page appears on a first run.
  showFlag_ = settings.GetInt(kv::shell::kShowWelcomeValue, 1) != 0;
  firstRun_ = settings.GetString(kv::shell::kFirstRunValue, "Yes");
  showAgain_->setChecked(showFlag_);
  connect(showAgain_, &QCheckBox::toggled, this, [this](bool on) { showFlag_ = on; });
  ShowPage(0);
}

std::filesystem::path CWelcomeDialog::DefaultPageFolder(const std::filesystem::path& programFolder) {
  return kv::shell::WelcomePageFolder(programFolder, kv::base::LoadResString(kLanguageFolder));
}

std::vector<std::filesystem::path> CWelcomeDialog::DefaultAllowedFolders(const std::filesystem::path& programFolder) {
  std::vector<std::filesystem::path> folders;
  const std::filesystem::path data = kv::base::DataFolderOf(programFolder);
  for (const char* name : {"Html", "Help", "examples"}) folders.push_back(data / name);
  return folders;
}

// Only displays: the current index of the set stays as it is. A false return leaves the page shown
// before in the browser.
bool CWelcomeDialog::ShowPage(int index) {
  std::string html;
  if (pages_.ResourceMode()) {
    // The built-in text is a single page, so only index 0 exists in this mode.
    if (index != 0) return false;
    html = kBuiltInPage;
  } else {
    if (index < 0 || index >= pages_.Count()) return false;
    std::ifstream in(pages_.PageFiles()[static_cast<std::size_t>(index)], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Reached with a failed stream when the file could not be opened. An empty file is no failure
    // and shows an empty page.
    if (!in) return false;
    html = text.str();
  }
  std::string version;
  kv::shell::GetProgramVersionText(version);
  browser_->setHtml(ToQString(kv::shell::FillWelcomePage(html, version, firstRun_)));
  return true;
}

void CWelcomeDialog::OnAnchorClicked(const QUrl& url) {
  // Links are resolved against the folder of the page being shown. In resource mode no page file
  // is used, so the configured folder stands in.
  const std::filesystem::path folder =
      pages_.ResourceMode() ? pageFolder_ : pages_.PageFiles()[static_cast<std::size_t>(pages_.Current())].parent_path();
  const kv::shell::StartLink link = kv::shell::ClassifyStartLink(FromQString(url.toString()), folder, allowed_);
  using Action = kv::shell::StartLink::Action;
  auto show = [this](int i) { return ShowPage(i); };
  auto openUrl = [this](const QUrl& target) {
    // Calling an empty std::function throws, so each service is tested before it is used.
    if (services_.openUrl) services_.openUrl(target);
    else QDesktopServices::openUrl(target);
  };
  switch (link.action) {
    // On page 0 this asks for -1, and one past the last page is asked for likewise; ShowPage
    // refuses both.
    case Action::PageBack: pages_.GoTo(pages_.Current() - 1, show); break;
    case Action::PageNext: pages_.GoTo(pages_.Current() + 1, show); break;
    case Action::PageNumber: pages_.GoTo(link.page, show); break;
    case Action::SetFirstRun:
      // Changed in memory and redrawn at once; the setting is written only by SaveSettings.
      firstRun_ = link.text;
      ShowPage(pages_.Current());
      break;
    case Action::HelpTopic:
      if (services_.showHelpPage) services_.showHelpPage(link.text);
      break;
    case Action::OpenUrl: openUrl(QUrl(ToQString(link.text))); break;
    case Action::OpenDocument:
      if (services_.openDocument) services_.openDocument(link.text);
      break;
    // fromLocalFile turns the path into a file: URL and escapes characters such as '#' that would
    // otherwise split it.
    case Action::OpenFile: openUrl(QUrl::fromLocalFile(ToQString(link.text))); break;
    case Action::Nothing: kv::base::TraceLine("welcome: link " + FromQString(url.toString()) + ": " + link.reason); break;
  }
}

bool CWelcomeDialog::ShowIfEnabled() {
  if (!showFlag_) return false;
  Show();
  return true;
}

void CWelcomeDialog::Show() {
  // Blocks until the dialog is closed; done has updated the flag by then, so the order of these
  // two calls matters.
  exec();
  SaveSettings();
}

void CWelcomeDialog::SaveSettings() {
  kv::common::ProfileSection settings;
  settings.WriteInt(kv::shell::kShowWelcomeValue, showFlag_ ? 1 : 0);
  settings.WriteString(kv::shell::kFirstRunValue, firstRun_);
}

// Accepting and rejecting both end here, so the box is read whichever way the dialog closes, and
// before the base class ends the modal loop.
void CWelcomeDialog::done(int result) {
  showFlag_ = showAgain_->isChecked();
  QDialog::done(result);
}

}  // namespace kv::shellgui
