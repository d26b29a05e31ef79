#pragma once
// Links of the help pages. URLParser splits a link into its scheme (lower case, the text
// before the first ':') and its path (the text after it); the help pane decides by the
// scheme's id what happens with a followed link (DecideHelpLink): pages of the help file are
// shown in the pane, "mainhelp" shows a page of the guide, "examplepath" opens a problem of
// the default problem folder, http and https go to the desktop's browser, everything else is
// refused and the page stays as it is.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shell {

/// The scheme ids of the link table.
enum SchemeId : int {
  kSchemeNone = 0,
  kSchemeHttp = 1,
  kSchemeFile = 2,
  kSchemeFtp = 3,
  kSchemeMainHelp = 4,
  kSchemeSupport = 5,
  kSchemeExamplePath = 6,
  kSchemeBinPath = 7,
  kSchemeHttps = 8,
  kSchemeHelpPage = 9,  ///< "kvhelp": a page of the help file as the pane names it
};

/// The scheme the help pane's browser gives the pages of the help file.
inline constexpr char kHelpPageScheme[] = "kvhelp";

class URLParser {
public:
  explicit URLParser(std::string_view url);
  virtual ~URLParser() = default;
  int GetSchemeId() const;
  const std::string& GetScheme() const { return scheme_; }
  const std::string& GetPath() const { return path_; }
  const std::string& GetUrl() const { return url_; }

private:
  std::string url_, scheme_, path_;
  std::map<std::string, int> schemes_;
};

/// What the help pane does with a followed link.
struct HelpLinkDecision {
  enum class Action {
    Refuse,       ///< nothing happens; the page stays
    ShowPage,     ///< show `target` (a page path inside the help file, with `fragment`)
    OpenExample,  ///< open the document `target` (a full path)
    OpenUrl,      ///< hand `target` to the desktop's URL handler
  };
  Action action = Action::Refuse;
  std::string target;
  std::string fragment;  ///< without the '#'
  std::string reason;    ///< why a link is refused
};

/// Joins a link of a help page to the page's path inside the help file: "b.htm#x" on
/// "analysis/a.htm" gives "analysis/b.htm" and the fragment "x". False when the link climbs
/// out of the help ("../../x.htm" from a page one folder deep) or is absolute.
bool ResolveHelpPath(std::string_view currentPage, std::string_view link, std::string& path, std::string& fragment);

/// The file a relative path names inside a folder, made canonical; empty when it would lie
/// outside the folder (".." or a symbolic link leading out), is absolute, or is longer than
/// the system allows for a path.
std::filesystem::path ResolveInsideFolder(const std::filesystem::path& folder, std::string_view relative);

/// The decision for a link followed on the page currentPage (its path inside the help file).
/// defaultProblemFolder: where "examplepath" links point.
HelpLinkDecision DecideHelpLink(std::string_view link, std::string_view currentPage,
                                const std::filesystem::path& defaultProblemFolder);

/// The targets of the href and src attributes of an HTML text, in order (entities &amp; and
/// &quot; decoded). Used to check a guide's links when it is built and in the tests.
std::vector<std::string> ExtractLinks(std::string_view html);

}  // namespace kv::shell
