/*
 * Turns a folder of help sources into one help file. CollectHelp stores the files as streams and
 * builds the topic map from the topic list, CheckHelpLinks then follows the links of the collected
 * pages, and CompileHelp runs both and saves only when no problem was found. Problems are gathered
 * as text instead of stopping at the first, so one run reports as many as it can. The error list
 * is added to and not cleared, so it should be empty on entry.
 */
#include "shell/help/help_compiler.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "shell/help/help_links.h"

namespace kv::shell {
namespace {

// The length test rules out a file called just ".htm". Endings are compared in lower case only.
bool IsPage(const std::string& name) {
  return name.size() > 4 && (name.ends_with(".htm") || name.ends_with(".html"));
}

// A plain text search: the attribute must be in lower case with double quotes. The closing quote
// is part of the search, so "unit" does not match id="units".
bool HasAnchor(std::string_view html, const std::string& fragment) {
  for (const char* attribute : {"id=\"", "name=\""})
    if (html.find(std::string(attribute) + fragment + "\"") != std::string_view::npos) return true;
  return false;
}

}  // namespace

// Stops at the first bad line and returns false; topics then still holds the lines read before it.
bool ParseTopicList(const std::string& text, std::vector<TopicLine>& topics, std::string& error) {
  topics.clear();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // A comment starts with '#' at the start of a line or after a blank (a page may name an
    // anchor: "windows.htm#options").
    for (std::size_t hash = line.find('#'); hash != std::string::npos; hash = line.find('#', hash + 1))
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        // In "0x10 windows.htm#options # note" the first '#' follows a letter and stays, and the
        // second follows a blank and is cut off with the rest.
        line.erase(hash);
        break;
      }
    std::istringstream words(line);
    std::string id, page, extra;
    // Blank lines and pure comments are skipped but still counted, so the number in a message
    // matches the editor's.
    if (!(words >> id)) continue;
    // Exactly two words are allowed, so a page name cannot contain a blank.
    if (!(words >> page) || (words >> extra)) {
      error = "line " + std::to_string(number) + ": expected a topic id and a page";
      return false;
    }
    std::uint32_t value = 0;
    // A bare "0x" is too short to count as hexadecimal; it is read as decimal, stops at the 'x'
    // and is rejected below.
    const bool hex = id.size() > 2 && id[0] == '0' && (id[1] == 'x' || id[1] == 'X');
    const char* first = id.data() + (hex ? 2 : 0);
    const auto r = std::from_chars(first, id.data() + id.size(), value, hex ? 16 : 10);
    // The whole word must be used up and fit in 32 bits: "12ab" stops early, and 0x1FFFFFFFF is
    // out of range.
    if (r.ec != std::errc() || r.ptr != id.data() + id.size()) {
      error = "line " + std::to_string(number) + ": \"" + id + "\" is not a topic id";
      return false;
    }
    topics.push_back({value, page});
  }
  return true;
}

std::vector<std::string> CheckHelpLinks(const HelpFileWriter& help) {
  std::vector<std::string> problems;
  const auto& streams = help.Streams();
  for (const auto& [name, bytes] : streams) {
    if (!IsPage(name)) continue;
    for (const std::string& link : ExtractLinks(bytes)) {
      const std::string& page = name;  // a structured binding is not captured by older compilers
      auto report = [&](const std::string& why) { problems.push_back(page + ": " + link + ": " + why); };
      // The problem folder is a dummy, since the reader's own is not known while compiling; the
      // decision is not used for example links.
      const HelpLinkDecision d = DecideHelpLink(link, name, "/nonexistent-problem-folder");
      const URLParser url(link);
      if (url.GetSchemeId() == kSchemeExamplePath) {
        // Only the form can be judged here: a path must be given and must not contain "..".
        // Whether the example exists is not checked.
        if (url.GetPath().empty() || url.GetPath().find("..") != std::string::npos) report("not a plain example path");
        continue;
      }
      // Web links are accepted without contacting the address.
      if (d.action == HelpLinkDecision::Action::OpenUrl) continue;
      if (d.action != HelpLinkDecision::Action::ShowPage) {
        report(d.reason);
        continue;
      }
      const auto target = streams.find(d.target);
      if (target == streams.end()) {
        report("no such file in the help");
        continue;
      }
      if (!d.fragment.empty() && !HasAnchor(target->second, d.fragment)) report("no anchor \"" + d.fragment + "\"");
    }
  }
  return problems;
}

// Goes on after most problems to find further ones, and the streams are added even when errors
// were found. The result is true only if errors is empty at the end, entries from before the call
// included.
bool CollectHelp(const std::filesystem::path& sourceFolder, HelpFileWriter& help, std::vector<std::string>& errors) {
  std::error_code ec;
  if (!std::filesystem::is_directory(sourceFolder, ec)) {
    errors.push_back(sourceFolder.string() + ": not a folder");
    return false;
  }
  std::string topicText;
  for (auto it = std::filesystem::recursive_directory_iterator(sourceFolder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    // Stream names are relative to the source folder and use '/' on every platform, as links in
    // pages do.
    const std::string name = it->path().lexically_relative(sourceFolder).generic_string();
    std::ifstream in(it->path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!in) {
      errors.push_back(it->path().string() + ": cannot be read");
      continue;
    }
    // The topic list is input for the map below and does not become a stream itself.
    if (name == kTopicListName) topicText = bytes.str();
    else help.AddStream(name, bytes.str());
  }
  if (ec) errors.push_back(sourceFolder.string() + ": " + ec.message());
  std::vector<TopicLine> topics;
  std::string error;
  if (!ParseTopicList(topicText, topics, error)) errors.push_back(std::string(kTopicListName) + ": " + error);
  if (topics.empty()) errors.push_back(std::string(kTopicListName) + ": no topics");
  std::string ivb, strings;
  std::map<std::string, std::uint32_t> offsets;
  // Writes the low byte first whatever the machine's byte order: 0x20081 becomes 81 00 02 00.
  auto put = [&ivb](std::uint32_t v) {
    for (int k = 0; k < 4; ++k) ivb.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  // The map begins with the size of its entries in bytes, 8 for each topic (id and string offset),
  // so 3 topics give 24.
  put(static_cast<std::uint32_t>(topics.size() * 8));
  for (const TopicLine& topic : topics) {
    std::string path, fragment;
    // The order counts: path is set by ResolveHelpPath before it is looked up, and the anchor is
    // searched only once the page is known to exist.
    if (!ResolveHelpPath({}, topic.page, path, fragment) || !help.Streams().contains(path) || !IsPage(path))
      errors.push_back(std::string(kTopicListName) + ": the page " + topic.page + " of topic " +
                       std::to_string(topic.topicId) + " is not in the help");
    else if (!fragment.empty() && !HasAnchor(help.Streams().at(path), fragment))
      errors.push_back(std::string(kTopicListName) + ": the page " + path + " has no anchor \"" + fragment + "\"");
    // Topics with the same page text share one string. If "index.htm" comes first it gets offset
    // 0, and the next new page starts at 10, after nine characters and the terminating zero. The
    // key includes the anchor, so two anchors of a page are two strings.
    auto [it, added] = offsets.emplace(topic.page, static_cast<std::uint32_t>(strings.size()));
    if (added) strings += topic.page + '\0';
    put(topic.topicId);
    put(it->second);
  }
  help.AddStream(kTopicMapStream, ivb);
  help.AddStream(kStringsStream, strings);
  return errors.empty();
}

bool CompileHelp(const std::filesystem::path& sourceFolder, const std::filesystem::path& output,
                 std::vector<std::string>& errors) {
  HelpFileWriter help;
  // The result is not needed, because errors is tested after the links have been checked as well.
  CollectHelp(sourceFolder, help, errors);
  for (std::string& problem : CheckHelpLinks(help)) errors.push_back(std::move(problem));
  if (!errors.empty()) return false;
  std::string error;
  std::error_code ec;
  // A failure here is not reported by itself; the outcome rests on Save.
  std::filesystem::create_directories(output.parent_path(), ec);
  if (!help.Save(output, &error)) {
    errors.push_back(error);
    return false;
  }
  return true;
}

}  // namespace kv::shell
