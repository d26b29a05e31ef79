/*
 * Finds the page files, tracks which page is current, writes texts into a page and turns a clicked
 * link into a StartLink. LocatePages has to run before the page set has anything to count or move
 * to; afterwards GoTo moves on request and SyncWithUrl follows a navigation, both writing the same
 * current index. ClassifyStartLink opens nothing itself: it returns an action with its page or
 * text, or a reason when the link does nothing. A file link is unescaped, made canonical, tested
 * against the allowed folders, and then sorted into document, executable or other file.
 */
#include "shell/help/welcome.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <unistd.h>

#include "common/global_names.h"
#include "platform/base/io/program_folders.h"
#include "shell/help/help_links.h"

namespace kv::shell {
namespace {

// The size test comes first because std::equal is given no end for b and would read past a shorter
// one. The casts keep bytes above 127 from reaching tolower as negative values.
bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// %XX escapes of a link's text.
std::string Unescape(std::string_view text) {
  std::string out;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // An escape counts when both characters after the '%' are there and the parse uses them up:
    // "a%20b" gives "a b", while "%4g" and a trailing "%2" stay as they are.
    if (text[k] == '%' && k + 2 < text.size()) {
      int value = 0;
      const auto r = std::from_chars(text.data() + k + 1, text.data() + k + 3, value, 16);
      if (r.ec == std::errc() && r.ptr == text.data() + k + 3) {
        out += static_cast<char>(value);
        k += 2;
        continue;
      }
    }
    out += text[k];
  }
  return out;
}

// Compares whole path components, so "/p/Html2/a.htm" is not inside "/p/Html", and a folder is not
// inside itself. The folder is made canonical here; file must arrive canonical.
bool IsInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return false;
  auto b = base.begin(), f = file.begin();
  for (; b != base.end(); ++b, ++f)
    if (f == file.end() || *b != *f) return false;
  return f != file.end();
}

}  // namespace

std::vector<std::string> WelcomePageNames() {
  std::vector<std::string> names{kWelcomeBaseName};
  for (int k = 2; k <= 6; ++k) names.push_back(std::string(kWelcomeBaseName) + "_" + std::to_string(k));
  return names;
}

std::filesystem::path WelcomePageFolder(const std::filesystem::path& programFolder, const std::string& language) {
  return (kv::base::DataFolderOf(programFolder) / "Html" / language).lexically_normal();
}

bool WelcomePageSet::LocatePages(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  files_.clear();
  resourceNames_.clear();
  current_ = 0;
  // Missing pages leave no gap: an index is a position among the files found, so if "welcome_2"
  // alone is missing, index 1 means "welcome_3".
  for (const std::string& name : names) {
    std::error_code ec;
    const std::filesystem::path file = folder / (name + ".htm");
    if (std::filesystem::is_regular_file(file, ec)) files_.push_back(std::filesystem::weakly_canonical(file, ec));
  }
  resourceMode_ = files_.empty();
  if (resourceMode_) resourceNames_ = names;
  return !resourceMode_;
}

int WelcomePageSet::Count() const {
  return static_cast<int>(resourceMode_ ? resourceNames_.size() : files_.size());
}

int WelcomePageSet::GoTo(int index, const std::function<bool(int)>& show) {
  if (index < 0 || index >= Count()) return current_;
  // The index moves after show has agreed, so a page that fails leaves the old one current. An
  // empty show function counts as agreement.
  if (show && !show(index)) return current_;
  current_ = index;
  return current_;
}

void WelcomePageSet::SyncWithUrl(std::string_view url) {
  if (resourceMode_) return;
  for (std::size_t k = 0; k < files_.size(); ++k)
    if (EqualNoCase(files_[k].string(), url)) current_ = static_cast<int>(k);
}

std::string FillWelcomePage(std::string html, const std::string& version, const std::string& firstRun) {
  for (auto [mark, text] : {std::pair{std::string("<!--KvVersion-->"), Escape(version)},
                            std::pair{std::string("<!--FirstRun-->"), Escape(firstRun)}}) {
    // The search goes on behind the inserted text, so a replacement is not scanned again for its
    // own mark. Escape turns the '<' of a mark inside version into "&lt;", so the second pass does
    // not find it either.
    for (std::size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at + text.size()))
      html.replace(at, mark.size(), text);
  }
  return html;
}

StartLink ClassifyStartLink(std::string_view href, const std::filesystem::path& pageFolder,
                            const std::vector<std::filesystem::path>& allowedFolders) {
  StartLink link;
  const URLParser url(href);
  const std::string& scheme = url.GetScheme();
  if (scheme == "kv-welcome") {
    const std::string& command = url.GetPath();
    if (command == "back") link.action = StartLink::Action::PageBack;
    else if (command == "next") link.action = StartLink::Action::PageNext;
    else if (command.rfind("page/", 0) == 0) {
      int n = -1;
      const char* first = command.data() + 5;
      const char* last = command.data() + command.size();
      const auto r = std::from_chars(first, last, n);
      // Pages count from 0 here: "page/3" sets page 3, while "page/6" and "page/2x" are refused.
      if (r.ec == std::errc() && r.ptr == last && n >= 0 && n <= 5) {
        link.action = StartLink::Action::PageNumber;
        link.page = n;
      } else {
        link.reason = "no such page";
      }
    } else if (command.rfind("first-run?value=", 0) == 0) {
      link.action = StartLink::Action::SetFirstRun;
      link.text = Unescape(std::string_view(command).substr(16));
    } else {
      link.reason = "unknown page command";
    }
    return link;
  }
  if (scheme == "http" || scheme == "https") {
    link.action = StartLink::Action::OpenUrl;
    link.text = url.GetUrl();
    return link;
  }
  if (scheme == "mk") {
    link.action = StartLink::Action::HelpTopic;
    link.text = url.GetPath();
    return link;
  }
  if (!scheme.empty() && scheme != "file") {
    link.reason = "links of the scheme \"" + scheme + "\" do nothing";
    return link;
  }
  // A file link: relative to the page's folder.
  std::string path = Unescape(url.GetPath());
  if (const std::size_t hash = path.find('#'); hash != std::string::npos) path.erase(hash);
  if (path.empty() || path.front() == '/') {
    link.reason = "only links relative to the page open files";
    return link;
  }
  std::error_code ec;
  // Resolving ".." and symbolic links before the folder test means a link is judged by where it
  // leads, not by how it is written.
  const std::filesystem::path file = std::filesystem::weakly_canonical(pageFolder / path, ec);
  const bool inside = !ec && std::any_of(allowedFolders.begin(), allowedFolders.end(),
                                         [&](const std::filesystem::path& f) { return IsInside(file, f); });
  if (!inside) {
    link.reason = "the file lies outside the program's folders";
    return link;
  }
  if (!std::filesystem::is_regular_file(file, ec)) {
    link.reason = "the file does not exist";
    return link;
  }
  // The document test stands before the executable test, so a document file whose execute bit is
  // set still opens as a document.
  if (kv::common::IsDocumentExtension(file.extension().string())) {
    link.action = StartLink::Action::OpenDocument;
  } else if (::access(file.c_str(), X_OK) == 0) {
    link.reason = "executable files are not opened";
    return link;
  } else {
    link.action = StartLink::Action::OpenFile;
  }
  link.text = file.string();
  return link;
}

}  // namespace kv::shell
