/*
 * Turns facts about the build, the environment and the disk into the names and identifiers needed
 * at start-up. For the locale, ProcessLocaleInputs gathers the values and ChooseThreadLocale
 * decides from those alone, returning an identifier and setting nothing itself. One table maps
 * locale names to identifiers and back, so its rows bound what can be chosen by name and what can
 * count as installed. The help file search walks an ordered candidate list and stops at the first
 * hit. The language override is the one piece of mutable state, and it is atomic.
 */
#include "shell/language.h"

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <locale.h>

#include "platform/base/io/program_folders.h"
#include "platform/base/res/resource_module.h"

#ifndef KV_PROGRAM_LANGUAGE
#define KV_PROGRAM_LANGUAGE 1033
#endif
#ifndef KV_VERSION_MAJOR
// The four numbers share one guard, so a build that defines KV_VERSION_MAJOR has to define the
// other three as well. All zeros stands for no known version.
#define KV_VERSION_MAJOR 0
#define KV_VERSION_MINOR 0
#define KV_VERSION_PATCH 0
#define KV_VERSION_BUILD 0
#endif

namespace kv::shell {
namespace {

std::atomic<std::uint16_t> g_languageOverride{0};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

struct LocaleRow {
  const char* name;  // language and territory, as POSIX locale names begin
  Lcid lcid;
};
// The locales a user of the program is likely to run under; others count as English (US).
constexpr LocaleRow kLocales[] = {
    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_IE", 0x1809},
    {"ru_RU", 0x0419}, {"uk_UA", 0x0422}, {"be_BY", 0x0423}, {"de_DE", 0x0407}, {"de_AT", 0x0C07},
    {"de_CH", 0x0807}, {"fr_FR", 0x040C}, {"it_IT", 0x0410}, {"es_ES", 0x0C0A}, {"pt_BR", 0x0416},
    {"pt_PT", 0x0816}, {"nl_NL", 0x0413}, {"pl_PL", 0x0415}, {"cs_CZ", 0x0405}, {"sk_SK", 0x041B},
    {"sv_SE", 0x041D}, {"fi_FI", 0x040B}, {"da_DK", 0x0406}, {"nb_NO", 0x0414}, {"hu_HU", 0x040E},
    {"tr_TR", 0x041F}, {"zh_CN", 0x0804}, {"ja_JP", 0x0411}, {"ko_KR", 0x0412},
};

// An empty variable counts as unset, so the next one is tried; the final "C" maps to English (US).
std::string EnvironmentLocale() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

std::string SystemLocaleName() {
  std::ifstream in("/etc/default/locale");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("LANG=", 0) != 0) continue;
    std::string value = line.substr(5);
    // The length test keeps a lone quote mark from being taken as both ends of a pair, where
    // size() - 2 would wrap around.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
  }
  return "C";
}

// A locale counts as installed when the C library can make it in its UTF-8 form or as named.
bool LocaleInstalled(Lcid lcid) {
  const std::string name = LocaleNameFromLcid(lcid);
  if (name.empty()) return false;
  for (const std::string& candidate : {name + ".UTF-8", name + ".utf8", name}) {
    // newlocale builds a separate object and leaves the process's locale alone, so this is a pure
    // test and the object is freed at once.
    if (locale_t made = newlocale(LC_ALL_MASK, candidate.c_str(), static_cast<locale_t>(nullptr))) {
      freelocale(made);
      return true;
    }
  }
  // English (US) is the program's own language and needs nothing installed.
  return lcid == kLcidEnglishUS;
}

}  // namespace

std::uint16_t ProgramLanguage() {
  const std::uint16_t forced = g_languageOverride.load();
  return forced != 0 ? forced : static_cast<std::uint16_t>(KV_PROGRAM_LANGUAGE);
}

void SetProgramLanguageForTesting(std::uint16_t language) { g_languageOverride.store(language); }

std::string MakeLanguageLibraryName(std::string_view baseName, std::string_view extension, std::uint16_t language) {
  std::string name(baseName);
  if (language == 1049) name += "Rus";
  name += extension;
  return name;
}

std::string MakeLanguageLibraryName(std::string_view baseName, std::string_view extension) {
  return MakeLanguageLibraryName(baseName, extension, ProgramLanguage());
}

Lcid ChooseThreadLocale(const LocaleInputs& inputs) {
  Lcid chosen = 0;
  if (EqualsIgnoringCase(inputs.languageText, "Russian")) {
    chosen = kLcidRussian;
  } else {
    chosen = inputs.userDefault;
    // 0x0809 (en_GB) & 0x3FF is 9, so that user default gives way to the system's, while 0x0407
    // (de_DE) gives 7 and stays.
    if (PrimaryLanguage(chosen) == 9) chosen = inputs.systemDefault;
  }
  if (inputs.installed && !inputs.installed(chosen)) chosen = inputs.systemDefault;
  return chosen;
}

LocaleInputs ProcessLocaleInputs() {
  LocaleInputs inputs;
  inputs.languageText = kv::base::LoadResString(150);
  inputs.userDefault = LcidFromLocaleName(EnvironmentLocale());
  inputs.systemDefault = LcidFromLocaleName(SystemLocaleName());
  inputs.installed = LocaleInstalled;
  return inputs;
}

Lcid LcidFromLocaleName(std::string_view name) {
  const std::string_view head = name.substr(0, name.find_first_of(".@"));
  for (const LocaleRow& row : kLocales)
    if (head == row.name) return row.lcid;
  // A language without a known territory takes the first row of that language.
  const std::string_view language = head.substr(0, head.find('_'));
  // "de_LU.UTF-8" ends up as de_DE because that row stands before de_AT and de_CH, so reordering
  // the table changes results. "C" is too short and skips this search.
  if (language.size() >= 2)
    for (const LocaleRow& row : kLocales)
      if (std::string_view(row.name).substr(0, 2) == language) return row.lcid;
  return kLcidEnglishUS;
}

std::string LocaleNameFromLcid(Lcid lcid) {
  for (const LocaleRow& row : kLocales)
    if (row.lcid == lcid) return row.name;
  return {};
}

ProgramVersion GetProgramVersion() {
  return {KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH, KV_VERSION_BUILD};
}

bool GetProgramVersionText(std::string& text) {
  const ProgramVersion v = GetProgramVersion();
  if (v.major == 0 && v.minor == 0 && v.patch == 0 && v.build == 0) {
    text.clear();
    return false;
  }
  char buffer[64];
  // Four ints of up to 11 characters, three dots, the blank and the terminator need at most 49
  // bytes, so the text is never cut.
  std::snprintf(buffer, sizeof buffer, "%d.%d.%d.%d ", v.major, v.minor, v.patch, v.build);
  text = buffer;
  return true;
}

std::vector<std::filesystem::path> HelpFileCandidates(const std::filesystem::path& programFolder,
                                                      std::string_view applicationName,
                                                      std::string_view executableName) {
  const std::filesystem::path a = kv::base::DataFolderOf(programFolder) / "Help";
  // Worked out from the text of the path without reading the disk: /opt/k/bin/x gives /opt/k/Help.
  const std::filesystem::path b = (programFolder / ".." / ".." / "Help").lexically_normal();
  auto make = [](const std::filesystem::path& folder, std::string_view name, const char* extension) {
    std::filesystem::path p = folder / std::string(name);
    // Replaces whatever follows the last dot, so "prog.exe" becomes "prog.help"; a name without a
    // dot gains the extension.
    p.replace_extension(extension);
    return p;
  };
  return {make(a, applicationName, ".help"),          make(a, executableName, ".help"),
          make(b, applicationName, ".help"),          make(programFolder, executableName, ".help"),
          make(programFolder, applicationName, ".help"), make(programFolder, executableName, ".hlp"),
          make(a, executableName, ".hlp")};
}

HelpFileChoice FindHelpFile(const std::filesystem::path& programFolder, std::string_view applicationName,
                            std::string_view executableName) {
  HelpFileChoice choice;
  for (const std::filesystem::path& candidate : HelpFileCandidates(programFolder, applicationName, executableName)) {
    std::error_code error;
    // The error_code form reports failure without throwing, so a candidate that cannot be examined
    // counts as missing and the search goes on.
    if (std::filesystem::exists(candidate, error)) {
      choice.path = candidate;
      choice.html = candidate.extension() != ".hlp";
      break;
    }
  }
  // With no help file found the path is empty and this is the bare library name without a folder;
  // language 1049 gives "AutoplexRus.dll".
  choice.automationHelp = choice.path.parent_path() / MakeLanguageLibraryName("Autoplex", ".dll");
  return choice;
}

std::filesystem::path ProgramFolder() { return kv::base::RunningProgramFolder(); }

}  // namespace kv::shell
