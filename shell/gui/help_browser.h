#pragma once
// The help browser control: a tool bar (Home, Back, Forward, Print) over a text browser that
// shows only pages of the program's help file. Pages are named "kvhelp:///<path in the help>";
// the browser loads nothing else (no network, no files, no scripts). Before a followed link is
// shown its link handler may take it (ISwitchableUrl); a link it leaves is shown when it names
// a page of the help, and does nothing otherwise.

#include <QTextBrowser>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "shell/help/help_file.h"

class QToolBar;
class QAction;

namespace kv::shellgui {

/// The link handler of a help browser.
class ISwitchableUrl {
public:
  virtual ~ISwitchableUrl() = default;
  /// True when the link was taken and the browser must not follow it. currentPage: the path
  /// of the page the link is on.
  virtual bool SwitchUrl(const std::string& url, const std::string& currentPage) = 0;
};

/// Tool bar commands of the control (the position of a button gives its command).
inline constexpr unsigned kHelpHome = 0xFF00, kHelpBack = 0xFF01, kHelpForward = 0xFF02, kHelpPrint = 0xFF03;

/// A text browser whose resources all come from one opened help file.
class HelpBrowser : public QTextBrowser {
public:
  explicit HelpBrowser(QWidget* parent = nullptr);
  void SetStorage(const kv::shell::HelpStorage* storage) { storage_ = storage; }
  /// The URL of a page path of the help ("analysis/a.htm#x").
  static QUrl PageUrl(const std::string& pathWithFragment);
  /// The path inside the help of the page shown (empty when none).
  std::string CurrentPage() const;
  /// The stream of a kvhelp: URL; nothing for any other URL. A page that links the style sheet
  /// named by string 565 (its file name, in any letter case) is given the one of string 566.
  QVariant loadResource(int type, const QUrl& name) override;
  /// The page's first style-sheet link whose file name is from (ignoring case) names to instead.
  static QString SwapStyleSheet(const QString& html, const QString& from, const QString& to);

protected:
  /// A new width lays the page out again: the anchor shown stays at the top.
  void resizeEvent(QResizeEvent* event) override;

private:
  const kv::shell::HelpStorage* storage_ = nullptr;
};

class CHHCtrl : public QWidget {
public:
  explicit CHHCtrl(QWidget* parent = nullptr);
  ~CHHCtrl() override;

  /// Gives the control its link handler (not owned; may be null), the tool bar (large: 43
  /// pixels high, the page 45 pixels down; else 28 and 30) and the home topic id (0: none).
  bool Create(ISwitchableUrl* linkHandler, bool withToolBar, std::uint32_t homeId, bool largeToolBar = false);
  /// As above with a home page given as text: a path inside the help, or a URL (with ':').
  bool Create(ISwitchableUrl* linkHandler, bool withToolBar, const std::string& homeText, bool largeToolBar = false);
  /// Locates and opens the help file. Not found, or damaged: a warning names the file and the
  /// reason, and the result is false (the control keeps no help file).
  bool SetHelpFile(const std::string& name, const std::filesystem::path& programFolder);
  const std::filesystem::path& HelpFile() const { return helpFile_; }
  void SetHomeId(std::uint32_t id) { homeId_ = id; }
  const std::string& HomeText() const { return homeText_; }
  std::uint32_t HomeId() const { return homeId_; }

  /// Shows the page the topic map gives the id; the page in place stays when the id is not
  /// mapped (kHelpFail), there is no help file (kHelpPathNotFound) or the map cannot be read.
  kv::shell::HelpResult ShowTopicById(std::uint32_t topicId);
  /// Shows a page given by its path inside the help (with an optional "#anchor").
  kv::shell::HelpResult NavigateInHelpFile(const std::string& path);
  void OnToolBarCommand(unsigned id);
  void Print();

  HelpBrowser* Browser() const { return browser_; }
  QToolBar* ToolBar() const { return toolBar_; }
  /// The tool bar's button of a command (null without a tool bar).
  QAction* ToolBarAction(unsigned id) const;
  std::string CurrentPage() const { return browser_->CurrentPage(); }

private:
  void OnAnchorClicked(const QUrl& url);
  bool CreateCommon(ISwitchableUrl* linkHandler, bool withToolBar, bool largeToolBar);

  HelpBrowser* browser_;
  QToolBar* toolBar_ = nullptr;
  std::vector<QAction*> actions_;
  ISwitchableUrl* linkHandler_ = nullptr;
  std::filesystem::path helpFile_;
  kv::shell::HelpStorage storage_;
  bool mapLoaded_ = false;
  std::vector<kv::shell::TopicEntry> topics_;
  std::uint32_t homeId_ = 0;
  std::string homeText_;
};

}  // namespace kv::shellgui
