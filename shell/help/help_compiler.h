#pragma once
// Builds the help file from the guide's sources: every file below the source folder becomes a
// stream named by its path there, and the topic list ("topics.txt": one "<topic id> <page>"
// per line, ids in hexadecimal with 0x or decimal, a page may carry an anchor, '#' after a blank starts a comment) becomes the "#IVB"
// topic map over the "#STRINGS" page paths. The build fails on a topic whose page is missing
// and on a link of a page that leads nowhere (a missing page or anchor, a scheme the help pane
// does not follow).

#include <filesystem>
#include <string>
#include <vector>

#include "shell/help/help_file.h"

namespace kv::shell {

inline constexpr char kTopicListName[] = "topics.txt";

struct TopicLine {
  std::uint32_t topicId = 0;
  std::string page;
};

/// Parses a topic list; false with "line n: reason" on the first bad line.
bool ParseTopicList(const std::string& text, std::vector<TopicLine>& topics, std::string& error);

/// What is wrong with the links of the help's pages (empty when nothing): "page: link: reason".
std::vector<std::string> CheckHelpLinks(const HelpFileWriter& help);

/// The help file's streams from the source folder; false with the reasons.
bool CollectHelp(const std::filesystem::path& sourceFolder, HelpFileWriter& help, std::vector<std::string>& errors);

/// CollectHelp, CheckHelpLinks, then the file; false with the reasons.
bool CompileHelp(const std::filesystem::path& sourceFolder, const std::filesystem::path& output,
                 std::vector<std::string>& errors);

}  // namespace kv::shell
