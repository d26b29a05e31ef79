#pragma once
// The outside names the program chooses at start: the language variant of its libraries, the
// thread locale, the version text and the help file.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::shell {

/// The language of the program's version block (1033 English; 1049 for the Russian build).
std::uint16_t ProgramLanguage();
/// Overrides the version block's language for tests; 0 restores the build's value.
void SetProgramLanguageForTesting(std::uint16_t language);

/// The base name, "Rus" when the version block's language is 1049, then the extension.
std::string MakeLanguageLibraryName(std::string_view baseName, std::string_view extension);
/// The same decision for a given language.
std::string MakeLanguageLibraryName(std::string_view baseName, std::string_view extension, std::uint16_t language);

/// Locale identifiers are kept as the numbers the program compares against.
using Lcid = std::uint32_t;
inline constexpr Lcid kLcidRussian = 1049;
inline constexpr Lcid kLcidEnglishUS = 1033;
/// The primary language of a locale (its low ten bits); 9 is English.
inline constexpr unsigned PrimaryLanguage(Lcid lcid) { return lcid & 0x3FFu; }

/// What the locale choice looks at.
struct LocaleInputs {
  std::string languageText;                    ///< resource string 150
  Lcid userDefault = kLcidEnglishUS;           ///< the user's default locale
  Lcid systemDefault = kLcidEnglishUS;         ///< the system's default locale
  std::function<bool(Lcid)> installed;         ///< empty: every locale counts as installed
};
/// "Russian" (case ignored) gives 1049; otherwise the user's default, replaced by the system's
/// default when its primary language is English; a locale that is not installed becomes the
/// system's default.
Lcid ChooseThreadLocale(const LocaleInputs& inputs);
/// The inputs of this process: string 150, the user's locale from LC_ALL, LC_MESSAGES or LANG,
/// the system's from /etc/default/locale (else English), installed when the C library has it.
LocaleInputs ProcessLocaleInputs();
/// The identifier of a POSIX locale name ("ru_RU.UTF-8" -> 1049, "C" and unknown names -> 1033).
Lcid LcidFromLocaleName(std::string_view name);
/// The POSIX name of an identifier ("en_US"); empty when unknown.
std::string LocaleNameFromLcid(Lcid lcid);

/// The program file's version: four numbers.
struct ProgramVersion {
  int major = 0, minor = 0, patch = 0, build = 0;
};
ProgramVersion GetProgramVersion();
/// "%d.%d.%d.%d" and one blank; false (and an empty text) when no version is known.
bool GetProgramVersionText(std::string& text);

/// The help file candidates in the order they are tried, each with its extension replaced:
/// (help folder A, application name, ".help"), (A, executable name, ".help"), (help folder B,
/// application name, ".help"), (program folder, executable, ".help"), (program folder,
/// application, ".help"), (program folder, executable, ".hlp"), (A, executable, ".hlp"), where
/// A is the Help folder of the program's data folder (kv::base::DataFolderOf: "../Help" in the
/// build tree, <prefix>/share/kelvane/Help installed) and B the program folder's "../../Help",
/// both made normal. ".help" is the
/// program's own help file (shell/help/help_file.h); a ".hlp" file is never one.
std::vector<std::filesystem::path> HelpFileCandidates(const std::filesystem::path& programFolder,
                                                      std::string_view applicationName,
                                                      std::string_view executableName);
/// The chosen help file: the first candidate that exists (empty when none) and whether the
/// help is HTML (true unless the file is a ".hlp" file).
struct HelpFileChoice {
  std::filesystem::path path;
  bool html = true;
  /// The automation help file: the folder of the help file and the type library's name.
  std::filesystem::path automationHelp;
};
HelpFileChoice FindHelpFile(const std::filesystem::path& programFolder, std::string_view applicationName,
                            std::string_view executableName);

/// The folder of the running program file (/proc/self/exe); empty when it cannot be read.
std::filesystem::path ProgramFolder();

}  // namespace kv::shell
