// The command-line parser: the batch and register-only switches, wildcard expansion in order,
// patterns without matches, paths that begin with '/', the help and unknown switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/doc/application.h"
#include "res/kelvane.h"
#include "shell/command_line.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace {

using kv::shell::CKVCommandLineInfo;

// Checks how command-line words turn into switches, a list of problem files and a list of patterns
// that matched nothing. Parse sends the words through the framework's parser into the object under
// test, whose public fields the tests then read; the test of the register-only list calls
// ParseParam directly. The switch words come either from the resource table, which has to be
// registered first, or from the two constructor texts: the batch word and a list of register-only
// words, each closed by a newline.
void Parse(CKVCommandLineInfo& info, std::vector<std::string> arguments) {
  kv::doc::Application application;
  application.ParseCommandLine(arguments, info);
}

TEST(CommandLine, SwitchesAreRecognisedWithoutRegardToCase) {
  struct Case {
    std::string argument;
    bool batch, registerOnly, help, version = false;
  };
  // "-batc" and "-vers" show that the beginning of a switch is not enough; the whole word must
  // match. Rows with three flags leave version at its default, false.
  const Case cases[] = {
      {"-batch", true, false, false},      {"-BATCH", true, false, false},     {"-Batch", true, false, false},
      {"-registeronly", false, true, false}, {"-REGONLY", false, true, false}, {"-help", false, false, true},
      {"-H", false, false, true},          {"-?", false, false, true},         {"-batc", false, false, false},
      {"-version", false, false, false, true}, {"-VERSION", false, false, false, true},
      {"-vers", false, false, false, false},
  };
  kv::res::kelvane::RegisterAsProgram();
  for (const Case& c : cases) {
    CKVCommandLineInfo info;  // the texts of the resource table
    Parse(info, {c.argument});
    EXPECT_EQ(info.batch, c.batch) << c.argument;
    EXPECT_EQ(info.registerOnly, c.registerOnly) << c.argument;
    EXPECT_EQ(info.help, c.help) << c.argument;
    EXPECT_EQ(info.version, c.version) << c.argument;
    EXPECT_TRUE(info.fileList.empty()) << c.argument;
  }
}

TEST(CommandLine, TheLastLineOfTheRegisterOnlyListCountsOnlyWithItsNewline) {
  struct Case {
    std::string list, argument;
    bool registerOnly;
  };
  // An entry counts only up to its newline, so "Alpha\nBeta" contains alpha but not beta. An empty
  // entry does not match an empty switch, nor does it end the list: gamma is still found after
  // one. A switch that itself spans two entries matches neither.
  const Case cases[] = {
      {"Alpha\nBeta", "alpha", true},  {"Alpha\nBeta", "beta", false},  {"Alpha\nBeta\n", "BETA", true},
      {"Alpha", "alpha", false},       {"\n", "", false},               {"Alpha\n\nGamma\n", "gamma", true},
      {"Alpha\nBeta\n", "Alpha\nBeta", false},
  };
  for (const Case& c : cases) {
    CKVCommandLineInfo info("batch", c.list);
    // Called without the framework's parser, so the switch text is given bare, without its dash,
    // and may be empty.
    info.ParseParam(c.argument, true, true);
    EXPECT_EQ(info.registerOnly, c.registerOnly) << "list '" << c.list << "', switch '" << c.argument << "'";
  }
}

TEST(CommandLine, PatternsExpandInOrderAndUnmatchedOnesAreReported) {
  kv::test::TempFolder folder;
  for (const char* name : {"c.pbm", "a.pbm", "b.pbm", "notes.txt", "[x].pbm"})
    kv::test::WriteBytes((folder / name).string(), "EP");
  std::filesystem::create_directory(folder / "d.pbm");  // a folder is not a problem file
  const std::string base = folder.path().string();

  CKVCommandLineInfo info("batch", "RegisterOnly\n");
  Parse(info, {"-batch", base + "/*.pbm", base + "/notes.txt", base + "/none-*.pbm", base + "/missing.pbm",
               base + "/[x].pbm", base + "/a.pbm"});
  EXPECT_TRUE(info.batch);
  // The pattern gives four names in byte order, where '[' sorts before 'a'. Named files follow in
  // the order of the arguments, and a file named again is listed again. "[x].pbm" exists under
  // that very name, so its brackets are not taken as a character set.
  const std::vector<std::string> expected = {base + "/[x].pbm", base + "/a.pbm",  base + "/b.pbm",
                                             base + "/c.pbm",   base + "/notes.txt", base + "/[x].pbm",
                                             base + "/a.pbm"};
  EXPECT_EQ(info.fileList, expected);
  EXPECT_EQ(info.unmatchedPatterns, (std::vector<std::string>{base + "/none-*.pbm", base + "/missing.pbm"}));
  // A position is the number of files listed when the pattern failed: four from the wildcard and
  // notes.txt make 5. The first failure adds no file, so the second has the same position.
  EXPECT_EQ(info.unmatchedPositions, (std::vector<std::size_t>{5, 5}));
}

TEST(CommandLine, RelativeNamesBecomeFullPathsAndASlashBeginsAPath) {
  kv::test::TempFolder folder;
  kv::test::WriteBytes((folder / "p.pbm").string(), "EP");
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path());
  CKVCommandLineInfo info("batch", "");
  Parse(info, {"p.pbm", "./p.pbm", (folder / "p.pbm").string(), "/batch"});
  // The working folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder is removed.
  std::filesystem::current_path(previous);
  const std::string full = (folder / "p.pbm").lexically_normal().string();
  // The three spellings give the same full path and are not merged into one entry.
  EXPECT_EQ(info.fileList, (std::vector<std::string>{full, full, full}));
  EXPECT_FALSE(info.batch) << "'/batch' names a file, it is not the switch";
  EXPECT_EQ(info.unmatchedPatterns, std::vector<std::string>{"/batch"});
  // The framework's parser still sees the first file as the one to open.
  EXPECT_EQ(info.shellCommand, kv::doc::CommandLineInfo::FileOpen);
}

TEST(CommandLine, FrameworkSwitchesPassAndOthersAreCollected) {
  CKVCommandLineInfo info("batch", "RegOnly\n");
  Parse(info, {"-Automation", "-embedding", "-frobnicate", "-batch"});
  EXPECT_TRUE(info.runAutomation);
  EXPECT_TRUE(info.runEmbedded);
  EXPECT_TRUE(info.batch);
  // Unknown switches are collected without their dash, and those after them are still parsed:
  // "-batch" comes last and is recognised.
  EXPECT_EQ(info.unknownSwitches, std::vector<std::string>{"frobnicate"});
}

TEST(CommandLine, UsageNamesEverySwitch) {
  kv::res::kelvane::RegisterAsProgram();
  const std::string usage = kv::shell::UsageText("KelvaneFennic", "/home/u/.local/state/kelvane/KelvaneFennic.log");
  // This search respects case although the parser does not, so the usage text has to keep exactly
  // these spellings.
  for (const char* name : {"-batch", "-RegisterOnly", "-RegOnly", "-Unregister", "-Automation", "-help", "-version"})
    EXPECT_NE(usage.find(name), std::string::npos) << name;
  EXPECT_NE(usage.find("log to /home/u/.local/state/kelvane/KelvaneFennic.log"), std::string::npos) << usage;
}

}  // namespace
