#pragma once
// The welcome page: a dialog with a browser that shows our own welcome pages (no scripts, no
// network), a check box "Show this page at start-up" bound to the setting "ShowWelcomeScreen",
// and Close. The page's controls are links: "kv-welcome:back", "kv-welcome:next",
// "kv-welcome:page/<n>" page through the set, "kv-welcome:first-run?value=<text>" changes the
// first-run text ("FirstRun", written into pages at <!--FirstRun-->); "mk:<page>" opens a
// page of the guide in the help pane, a program document of our folders opens as a document,
// another file there opens with the desktop, http and https go to the desktop's browser.

#include <QDialog>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "shell/help/welcome.h"

class QCheckBox;
class QTextBrowser;
class QUrl;

namespace kv::shellgui {

inline constexpr unsigned kCommandWelcomePage = 32953;

struct WelcomeServices {
  std::function<void(const std::string& page)> showHelpPage;
  std::function<void(const std::filesystem::path&)> openDocument;
  /// The desktop's URL handler (QDesktopServices::openUrl when empty); files come as file: URLs.
  std::function<void(const QUrl&)> openUrl;
};

class CWelcomeDialog : public QDialog {
public:
  /// pageFolder: where the page files are; allowedFolders: the folders whose files its links
  /// may open. Reads "ShowWelcomeScreen" (1) and "FirstRun" ("Yes").
  CWelcomeDialog(QWidget* parent, std::filesystem::path pageFolder, std::vector<std::filesystem::path> allowedFolders,
                 WelcomeServices services);
  /// The folders of a program in programFolder: its pages in ../Html/<string 150>/, and links
  /// into ../Html, ../Help and ../examples.
  static std::filesystem::path DefaultPageFolder(const std::filesystem::path& programFolder);
  static std::vector<std::filesystem::path> DefaultAllowedFolders(const std::filesystem::path& programFolder);

  /// At start-up: shown modally when the show flag is set, then the settings are written;
  /// nothing at all when it is not. Returns whether it was shown.
  bool ShowIfEnabled();
  /// The welcome command: shown modally, then the settings are written.
  void Show();
  void SaveSettings();

  bool ShowFlag() const { return showFlag_; }
  const std::string& FirstRunText() const { return firstRun_; }
  const kv::shell::WelcomePageSet& Pages() const { return pages_; }
  QTextBrowser* Browser() const { return browser_; }
  QCheckBox* ShowAgainBox() const { return showAgain_; }
  /// A click on a link of the page, as the browser reports it.
  void OnAnchorClicked(const QUrl& url);
  /// Shows page i of the set; false when it cannot be shown.
  bool ShowPage(int index);

protected:
  void done(int result) override;

private:
  QTextBrowser* browser_;
  QCheckBox* showAgain_;
  std::filesystem::path pageFolder_;
  std::vector<std::filesystem::path> allowed_;
  WelcomeServices services_;
  kv::shell::WelcomePageSet pages_;
  bool showFlag_ = true;
  std::string firstRun_;
};

}  // namespace kv::shellgui
