// Library names of the language variant, the thread locale choice, the version text and the
// help file candidates.
#include <gtest/gtest.h>

#include "shell/language.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::shell;

// Checks the choices that depend on language and installation: library names, the thread locale,
// locale name conversion, the version text and where the help file is found. Most cases pass their
// inputs directly, so the machine's own settings don't matter. The program language is the
// exception, a setting that lasts between calls and is put back to 0 after use. The help tests
// build small folder trees and add files step by step to show which candidate wins.
TEST(Language, LibraryNamesFollowTheVersionBlocksLanguage) {
  struct Case {
    const char* base;
    std::uint16_t language;
    const char* name;
  };
  // Only 1049 adds "Rus"; other languages, 0 included, keep the plain name.
  const Case cases[] = {{"Tessary", 1033, "Tessary.dll"}, {"Tessary", 1049, "TessaryRus.dll"},
                        {"Autoplex", 1049, "AutoplexRus.dll"}, {"Autoplex", 0, "Autoplex.dll"},
                        {"Tessary", 1058, "Tessary.dll"}};
  for (const Case& c : cases) EXPECT_EQ(MakeLanguageLibraryName(c.base, ".dll", c.language), c.name);
  // Without a language argument the name follows this setting.
  SetProgramLanguageForTesting(1049);
  EXPECT_EQ(MakeLanguageLibraryName("Autoplex", ".dll"), "AutoplexRus.dll");
  SetProgramLanguageForTesting(0);
  EXPECT_EQ(MakeLanguageLibraryName("Autoplex", ".dll"), "Autoplex.dll");
}

TEST(Language, ThreadLocaleChoice) {
  // The low ten bits of a locale id are the language: 0x0809 and 0x0409 both give 9, English. That
  // is why a British user is treated like an American one below.
  const Lcid german = 0x0407, british = 0x0809, french = 0x040C;
  struct Case {
    const char* text;
    Lcid user, system;
    bool userInstalled;
    Lcid chosen;
  };
  // Russian is matched in any case but as the whole text, so "Russian " with a blank doesn't
  // count. Otherwise the user's locale is taken, unless it is English or not installed; then the
  // system's is used.
  const Case cases[] = {
      {"Russian", german, french, true, kLcidRussian},   {"RUSSIAN", german, french, true, kLcidRussian},
      {"russian", british, french, true, kLcidRussian},  {"English", german, french, true, german},
      {"English", british, french, true, french},        {"English", kLcidEnglishUS, french, true, french},
      {"", german, kLcidEnglishUS, true, german},        {"English", german, french, false, french},
      {"Russian ", german, french, true, german},
  };
  for (const Case& c : cases) {
    LocaleInputs inputs;
    inputs.languageText = c.text;
    inputs.userDefault = c.user;
    inputs.systemDefault = c.system;
    // 0 stands for "everything is installed", as no case offers a locale with that id.
    const Lcid notInstalled = c.userInstalled ? 0 : c.user;
    inputs.installed = [&](Lcid lcid) { return lcid != notInstalled; };
    EXPECT_EQ(ChooseThreadLocale(inputs), c.chosen) << "'" << c.text << "' user " << c.user;
  }
  // Russian that is not installed gives way to the system's locale too.
  LocaleInputs russian{"Russian", german, french, [](Lcid lcid) { return lcid != kLcidRussian; }};
  // The user's German is installed, yet French is chosen: when Russian fails, the user's locale is
  // not tried.
  EXPECT_EQ(ChooseThreadLocale(russian), french);
}

TEST(Language, LocaleNames) {
  struct Case {
    const char* name;
    Lcid lcid;
  };
  // Encoding and modifier are ignored, and a bare language gets its default region. Names that
  // aren't known, like C and POSIX, fall back to 1033.
  const Case cases[] = {{"ru_RU.UTF-8", 1049}, {"de_DE.UTF-8", 0x0407}, {"en_GB.utf8", 0x0809}, {"C", 1033},
                        {"POSIX", 1033},       {"de", 0x0407},          {"en_US@euro", 1033},  {"xx_YY", 1033}};
  for (const Case& c : cases) EXPECT_EQ(LcidFromLocaleName(c.name), c.lcid) << c.name;
  EXPECT_EQ(LocaleNameFromLcid(1049), "ru_RU");
  EXPECT_EQ(LocaleNameFromLcid(0x7F7F), "");
}

TEST(Language, VersionTextHasFourNumbersAndABlank) {
  std::string text;
  ASSERT_TRUE(GetProgramVersionText(text));
  const ProgramVersion v = GetProgramVersion();
  // The trailing blank is part of the text, so code that appends to it needs no separator.
  EXPECT_EQ(text, std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch) + "." +
                      std::to_string(v.build) + " ");
  // Fixed on purpose apart from the text, so this line must change with the major version.
  EXPECT_EQ(v.major, 6);
}

TEST(Language, HelpFileCandidatesAndChoice) {
  kv::test::TempFolder root;
  const std::filesystem::path program = root / "opt/kelvane/bin";
  std::filesystem::create_directories(program);
  const auto candidates = HelpFileCandidates(program, "Kelvane", "KelvaneFennic");
  const std::filesystem::path a = root / "opt/kelvane/Help", b = root / "opt/Help";
  const std::vector<std::filesystem::path> expected = {
      a / "Kelvane.help",        a / "KelvaneFennic.help",       b / "Kelvane.help", program / "KelvaneFennic.help",
      program / "Kelvane.help", program / "KelvaneFennic.hlp", a / "KelvaneFennic.hlp"};
  // None of these files exists yet: the list gives places to look in order, and FindHelpFile tests
  // them.
  EXPECT_EQ(candidates, expected);

  EXPECT_TRUE(FindHelpFile(program, "Kelvane", "KelvaneFennic").path.empty());
  kv::test::WriteBytes((program / "KelvaneFennic.hlp").string(), "help");
  HelpFileChoice choice = FindHelpFile(program, "Kelvane", "KelvaneFennic");
  EXPECT_EQ(choice.path, program / "KelvaneFennic.hlp");
  EXPECT_FALSE(choice.html);
  std::filesystem::create_directories(a);
  // Three candidates now exist, and the winner is the first in list order, not the first written.
  kv::test::WriteBytes((program / "Kelvane.help").string(), "help");
  kv::test::WriteBytes((a / "Kelvane.help").string(), "help");
  choice = FindHelpFile(program, "Kelvane", "KelvaneFennic");
  EXPECT_EQ(choice.path, a / "Kelvane.help") << "the help folder beside the program folder comes first";
  EXPECT_TRUE(choice.html);
  // This path is given although no such library was written, so a caller can't conclude that the
  // file exists.
  EXPECT_EQ(choice.automationHelp, a / MakeLanguageLibraryName("Autoplex", ".dll"));
}

// Installed (<prefix>/bin beside <prefix>/share/kelvane), the help folder is the data folder's.
TEST(Language, AnInstalledProgramTakesItsHelpFromTheDataFolder) {
  kv::test::TempFolder root;
  const std::filesystem::path program = root / "usr/bin", data = root / "usr/share/kelvane";
  std::filesystem::create_directories(program);
  std::filesystem::create_directories(data / "Help");
  // Checked before any help file is written: the data folder leads the list by its place alone.
  EXPECT_EQ(HelpFileCandidates(program, "Kelvane", "KelvaneFennic").front(), data / "Help" / "Kelvane.help");
  kv::test::WriteBytes((data / "Help" / "Kelvane.help").string(), "help");
  EXPECT_EQ(FindHelpFile(program, "Kelvane", "KelvaneFennic").path, data / "Help" / "Kelvane.help");
}

}  // namespace
