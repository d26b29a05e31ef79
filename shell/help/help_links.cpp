/*
 * Decides what a link in a help page does and finds the links a page contains. DecideHelpLink
 * splits the link with URLParser and chooses by scheme. Links to pages go through ResolveHelpPath,
 * which works purely on text, because pages are stream names and not files. Links to examples go
 * through ResolveInsideFolder, which consults the file system. ExtractLinks is independent of
 * these and only gathers the raw link values from HTML.
 */
#include "shell/help/help_links.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <system_error>

namespace kv::shell {

URLParser::URLParser(std::string_view url) : url_(url), path_(url) {
  schemes_ = {{"http", kSchemeHttp},       {"file", kSchemeFile},     {"ftp", kSchemeFtp},
              {"mainhelp", kSchemeMainHelp}, {"support", kSchemeSupport}, {"examplepath", kSchemeExamplePath},
              {"binpath", kSchemeBinPath},   {"https", kSchemeHttps},   {kHelpPageScheme, kSchemeHelpPage}};
  if (url_.empty()) return;
  const std::size_t colon = url_.find(':');
  if (colon == std::string::npos) return;
  scheme_ = url_.substr(0, colon);
  path_ = url_.substr(colon + 1);
  std::transform(scheme_.begin(), scheme_.end(), scheme_.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

int URLParser::GetSchemeId() const {
  if (scheme_.empty()) return kSchemeNone;
  const auto it = schemes_.find(scheme_);
  // An unknown scheme gives the same id as a missing one; callers tell them apart by whether
  // GetScheme is empty.
  return it == schemes_.end() ? kSchemeNone : it->second;
}

bool ResolveHelpPath(std::string_view currentPage, std::string_view link, std::string& path, std::string& fragment) {
  path.clear();
  fragment.clear();
  std::string_view target = link;
  // The fragment is cut before the query, so a '?' after the '#' remains part of the fragment.
  if (const std::size_t hash = target.find('#'); hash != std::string_view::npos) {
    fragment = std::string(target.substr(hash + 1));
    target = target.substr(0, hash);
  }
  if (const std::size_t query = target.find('?'); query != std::string_view::npos) target = target.substr(0, query);
  if (target.empty()) {
    // Only a fragment: the same page.
    path = std::string(currentPage);
    return !path.empty();
  }
  if (target.front() == '/' || target.find('\\') != std::string_view::npos) return false;
  // Resolution works on a stack of folder names. From "analysis/a.htm", the link
  // "../index.htm#top" starts with "analysis", pops it, and gives "index.htm" with fragment "top".
  std::vector<std::string> parts;
  if (const std::size_t slash = currentPage.rfind('/'); slash != std::string_view::npos) {
    std::string_view folder = currentPage.substr(0, slash);
    std::size_t start = 0;
    while (start <= folder.size()) {
      const std::size_t end = std::min(folder.find('/', start), folder.size());
      if (end > start) parts.emplace_back(folder.substr(start, end - start));
      start = end + 1;
    }
  }
  std::size_t start = 0;
  while (start <= target.size()) {
    const std::size_t end = std::min(target.find('/', start), target.size());
    const std::string_view part = target.substr(start, end - start);
    if (part == "..") {
      // Climbing above the top of the help is an error and is not clamped to the top.
      if (parts.empty()) return false;
      parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.emplace_back(part);
    }
    start = end + 1;
  }
  if (parts.empty()) return false;
  for (std::size_t k = 0; k < parts.size(); ++k) path += (k ? "/" : "") + parts[k];
  return true;
}

std::filesystem::path ResolveInsideFolder(const std::filesystem::path& folder, std::string_view relative) {
  if (folder.empty() || relative.empty() || relative.size() >= PATH_MAX) return {};
  std::string text(relative);
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::filesystem::path rel(text);
  if (rel.is_absolute() || rel.has_root_name()) return {};
  std::error_code ec;
  // Both paths are canonicalized so that ".." and symbolic links are resolved before they are
  // compared. The weak form accepts a file that does not exist, so a returned path is no proof of
  // existence.
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return {};
  const std::filesystem::path joined = std::filesystem::weakly_canonical(base / rel, ec);
  if (ec || joined.native().size() >= PATH_MAX) return {};
  // Inside: the folder's parts are a prefix of the file's, and the file is not the folder.
  auto b = base.begin(), j = joined.begin();
  // Comparing whole components, not characters, keeps "/data/ex2" from counting as inside
  // "/data/ex".
  for (; b != base.end(); ++b, ++j)
    if (j == joined.end() || *b != *j) return {};
  if (j == joined.end()) return {};
  return joined;
}

HelpLinkDecision DecideHelpLink(std::string_view link, std::string_view currentPage,
                                const std::filesystem::path& defaultProblemFolder) {
  HelpLinkDecision d;
  const URLParser url(link);
  auto page = [&](std::string_view from, std::string_view target) {
    if (ResolveHelpPath(from, target, d.target, d.fragment)) d.action = HelpLinkDecision::Action::ShowPage;
    else d.reason = "the link leads outside the help";
  };
  switch (url.GetSchemeId()) {
    case kSchemeNone:
      // A scheme that is present but unknown must not be mistaken for a relative page path.
      if (!url.GetScheme().empty()) {
        d.reason = "links of the scheme \"" + url.GetScheme() + "\" are not followed";
        break;
      }
      page(currentPage, url.GetPath());
      break;
    case kSchemeHelpPage: {
      // kvhelp:///path or kvhelp:path: a path from the top of the help.
      std::string_view path = url.GetPath();
      while (!path.empty() && path.front() == '/') path.remove_prefix(1);
      page({}, path);
      break;
    }
    case kSchemeMainHelp: {
      std::string_view path = url.GetPath();
      if (path.empty()) path = "index.htm";
      page({}, path);
      break;
    }
    case kSchemeExamplePath: {
      const std::filesystem::path file = ResolveInsideFolder(defaultProblemFolder, url.GetPath());
      if (file.empty()) {
        d.reason = "the example does not lie inside the default problem folder";
        break;
      }
      d.action = HelpLinkDecision::Action::OpenExample;
      d.target = file.string();
      break;
    }
    case kSchemeHttp:
    case kSchemeHttps:
      d.action = HelpLinkDecision::Action::OpenUrl;
      d.target = url.GetUrl();
      break;
    // Schemes the parser knows but that have no case here, such as file and ftp, end up refused as
    // well.
    default:
      d.reason = "links of the scheme \"" + url.GetScheme() + "\" are not followed";
      break;
  }
  return d;
}

std::vector<std::string> ExtractLinks(std::string_view html) {
  std::vector<std::string> links;
  auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  // The scan looks for '=' and reads the attribute name backwards from it, without parsing tags.
  for (std::size_t at = 0; at < html.size(); ++at) {
    if (html[at] != '=') continue;
    // The attribute name before the '='.
    std::size_t end = at;
    while (end > 0 && html[end - 1] == ' ') --end;
    std::size_t begin = end;
    while (begin > 0 && std::isalpha(static_cast<unsigned char>(html[begin - 1]))) --begin;
    std::string name(html.substr(begin, end - begin));
    std::transform(name.begin(), name.end(), name.begin(), lower);
    if (name != "href" && name != "src") continue;
    // Requiring white space before the name excludes longer names such as "data-href", where the
    // backward scan stops at the hyphen and sees just "href".
    if (begin == 0 || !std::isspace(static_cast<unsigned char>(html[begin - 1]))) continue;
    std::size_t v = at + 1;
    while (v < html.size() && html[v] == ' ') ++v;
    // Only quoted values are collected.
    if (v >= html.size() || (html[v] != '"' && html[v] != '\'')) continue;
    const char quote = html[v];
    const std::size_t close = html.find(quote, v + 1);
    // Without a closing quote the value has no end, so the scan stops and returns the links found
    // so far.
    if (close == std::string_view::npos) break;
    std::string value(html.substr(v + 1, close - v - 1));
    for (auto [entity, text] : {std::pair{"&amp;", "&"}, std::pair{"&quot;", "\""}}) {
      for (std::size_t p = value.find(entity); p != std::string::npos; p = value.find(entity, p + 1))
        value.replace(p, std::char_traits<char>::length(entity), text);
    }
    links.push_back(value);
    // Continuing from the closing quote keeps an '=' inside the value, as in "a.htm?x=1", from
    // being examined as an attribute.
    at = close;
  }
  return links;
}

}  // namespace kv::shell
