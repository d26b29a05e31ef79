/*
 * Finds a module's help file in a fixed list of places and turns a help context into a page name.
 * FindHelpFile walks the list from HelpFileCandidates, and HelpFilePath holds the path that the
 * start-up stores. HelpPageFor depends on neither: it opens the file it is given anew on each call
 * and answers failure with an empty name.
 */
#include "addins/module/help_file_search.h"

#include <system_error>

#include "platform/base/io/program_folders.h"
#include "platform/base/services/trace.h"
#include "shell/help/help_file.h"

namespace kv::addin_module {

namespace {

std::filesystem::path Candidate(const std::filesystem::path& folder, const std::filesystem::path& name) {
  std::filesystem::path path = folder / name;
  // Replaces only what follows the last dot, or appends when there is none: "Tool" gives
  // "Tool.help", but "Tool 1.5" gives "Tool 1.help".
  path.replace_extension(kHelpExtension);
  return path;
}

std::filesystem::path Normal(const std::filesystem::path& path) {
  std::error_code error;
  // Resolves links in the part of the path that exists and accepts a missing rest, so an absent
  // Help folder is no error. If it fails, the path is folded as text instead of throwing.
  std::filesystem::path normal = std::filesystem::weakly_canonical(path, error);
  return error ? path.lexically_normal() : normal;
}

}  // namespace

std::vector<std::filesystem::path> HelpFileCandidates(const std::filesystem::path& modulePath, std::string_view title) {
  const std::filesystem::path folder = modulePath.parent_path();
  // For "/opt/kv/addins/x.so", with no links involved, these are "/opt/kv/Help" and "/opt/Help".
  const std::filesystem::path help = Normal(folder / ".." / "Help"), upper = Normal(folder / ".." / ".." / "Help");
  const std::filesystem::path file = modulePath.filename(), stem = modulePath.stem();
  const std::filesystem::path name{std::string(title)};
  // The order is the priority, since FindHelpFile stops at the first hit.
  std::vector<std::filesystem::path> candidates{Candidate(folder, stem), Candidate(help, file), Candidate(help, name),
                                                Candidate(upper, name), Candidate(upper, file)};
  // Installed, the modules are in <prefix>/lib/kelvane and the help files in the running
  // program's data folder.
  const std::filesystem::path program = kv::base::RunningProgramFolder();
  if (kv::base::IsInstalledProgramFolder(program)) {
    const std::filesystem::path data = kv::base::DataFolderOf(program) / "Help";
    candidates.push_back(Candidate(data, file));
    candidates.push_back(Candidate(data, name));
  }
  return candidates;
}

std::filesystem::path FindHelpFile(const std::filesystem::path& modulePath, std::string_view title) {
  for (const std::filesystem::path& candidate : HelpFileCandidates(modulePath, title)) {
    std::error_code error;
    // The error overload does not throw, so a place that cannot be checked counts as absent and
    // the search goes on.
    if (std::filesystem::exists(candidate, error) && !error) return candidate;
  }
  return {};
}

std::filesystem::path& HelpFilePath() {
  // One object for all callers, made empty on the first call; StartModule assigns through the
  // returned reference.
  static std::filesystem::path path;
  return path;
}

std::string HelpPageFor(const std::filesystem::path& helpFile, std::uint32_t context) {
  if (helpFile.empty()) return {};
  kv::shell::HelpStorage storage;
  if (storage.Open(helpFile) != kv::shell::kHelpOk) {
    kv::base::TraceLine("add-in help: " + storage.Error());
    return {};
  }
  // Context 0 bypasses the topic map, so a help file without a usable map can still show its
  // index.
  if (context == 0) return storage.HasStream("index.htm") ? "index.htm" : std::string();
  std::vector<kv::shell::TopicEntry> map;
  std::string page;
  // The lookup needs the loaded map, and || skips it when loading fails; both failures leave the
  // same trace line.
  if (kv::shell::LoadTopicMap(storage, map) != kv::shell::kHelpOk ||
      kv::shell::FindTopicPath(storage, map, context, page) != kv::shell::kHelpOk) {
    kv::base::TraceLine("add-in help: no topic " + std::to_string(context) + " in " + helpFile.string());
    return {};
  }
  return page;
}

}  // namespace kv::addin_module
