#pragma once
// The welcome page without windows: the six page names and where their files are, paging
// through them, the texts the program writes into a page, and what a click on a link of a
// page does (ClassifyStartLink). The pages are our own HTML files in the program's
// "../Html/<language>/" folder; the dialog shows them in a browser that runs no scripts and
// loads nothing but them, so the page's controls are links of the scheme "kv-welcome".

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shell {

/// The base name of the six pages and the names of all six: "welcome", "welcome_2" ... "welcome_6".
inline constexpr char kWelcomeBaseName[] = "welcome";
std::vector<std::string> WelcomePageNames();

/// The settings of the page, in the section "Settings".
inline constexpr char kShowWelcomeValue[] = "ShowWelcomeScreen";
inline constexpr char kFirstRunValue[] = "FirstRun";

/// The folder of the page files: "<program folder>/../Html/<language folder>/".
std::filesystem::path WelcomePageFolder(const std::filesystem::path& programFolder, const std::string& language);

class WelcomePageSet {
public:
  /// Looks for "<folder>/<name>.htm" for each name; true when at least one exists. Without
  /// any, the set is in resource mode (the pages compiled into the program).
  bool LocatePages(const std::filesystem::path& folder, const std::vector<std::string>& names);
  bool ResourceMode() const { return resourceMode_; }
  const std::vector<std::filesystem::path>& PageFiles() const { return files_; }
  const std::vector<std::string>& ResourceNames() const { return resourceNames_; }
  int Count() const;
  int Current() const { return current_; }
  /// Shows page i through show (which answers false when the page cannot be shown); an index
  /// outside the set, or a page that fails, changes nothing. Returns the current index.
  int GoTo(int index, const std::function<bool(int index)>& show);
  /// A navigation to url makes the page file of that path (ignoring case) the current page.
  void SyncWithUrl(std::string_view url);

private:
  bool resourceMode_ = true;
  std::vector<std::filesystem::path> files_;
  std::vector<std::string> resourceNames_;
  int current_ = 0;
};

/// The page's text as shown: the marks <!--KvVersion--> and <!--FirstRun--> replaced by the
/// version text and the first-run text (HTML-escaped).
std::string FillWelcomePage(std::string html, const std::string& version, const std::string& firstRun);

/// What a click on a link of the welcome page does.
struct StartLink {
  enum class Action {
    Nothing,       ///< the click has no effect
    PageBack,      ///< "kv-welcome:back"
    PageNext,      ///< "kv-welcome:next"
    PageNumber,    ///< "kv-welcome:page/<n>" (page)
    SetFirstRun,   ///< "kv-welcome:first-run?value=<text>" (text)
    HelpTopic,     ///< "mk:<page of the help>" (text)
    OpenUrl,       ///< http or https: the desktop's browser (text)
    OpenDocument,  ///< a program document (kDocumentExtensions, case-sensitive) inside our folders
    OpenFile,      ///< another file inside our folders, opened by the desktop (text: full path)
  };
  Action action = Action::Nothing;
  int page = -1;
  std::string text;
  std::string reason;  ///< why a link does nothing
};

/// Classifies a link. pageFolder: the folder of the page it is on (relative file links are
/// resolved against it); allowedFolders: the folders whose files the program may open (the
/// program's Html, Help and examples folders). Files outside them, missing files and
/// executable files do nothing.
StartLink ClassifyStartLink(std::string_view href, const std::filesystem::path& pageFolder,
                            const std::vector<std::filesystem::path>& allowedFolders);

}  // namespace kv::shell
