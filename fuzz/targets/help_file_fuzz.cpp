// The help file: any bytes are opened or refused with a reason, never read past; an opened file
// gives its topic map, page paths and links without fault, and written again by the program's
// writer it opens with the same streams.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "shell/help/help_file.h"
#include "shell/help/help_links.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  kv::shell::HelpStorage storage;
  if (storage.OpenBytes(std::string(reinterpret_cast<const char*>(data), size), "input.help") != kv::shell::kHelpOk) {
    if (storage.Error().empty()) kv::fuzz::Broken("a refused help file gives no reason");
    return 0;
  }
  std::vector<kv::shell::TopicEntry> map;
  if (kv::shell::LoadTopicMap(storage, map) == kv::shell::kHelpOk) {
    for (const kv::shell::TopicEntry& entry : map) {
      std::string path;
      kv::shell::FindTopicPath(storage, map, entry.topicId, path);
      if (path.size() >= 1024) kv::fuzz::Broken("a page path longer than its buffer");
    }
  }
  kv::shell::HelpFileWriter again;
  for (const std::string& name : storage.StreamNames()) {
    const std::string_view bytes = *storage.Stream(name);
    again.AddStream(name, std::string(bytes));
    if (name.ends_with(".htm"))
      for (const std::string& link : kv::shell::ExtractLinks(bytes)) kv::shell::DecideHelpLink(link, name, "/tmp");
  }
  kv::shell::HelpStorage reopened;
  if (reopened.OpenBytes(again.Bytes()) != kv::shell::kHelpOk) kv::fuzz::Broken("a written help file does not open");
  if (reopened.StreamNames().size() != storage.StreamNames().size()) kv::fuzz::Broken("streams lost in the round trip");
  for (const std::string& name : storage.StreamNames())
    if (!reopened.HasStream(name) || *reopened.Stream(name) != *storage.Stream(name))
      kv::fuzz::Broken("a stream changes in the round trip");
  return 0;
}
