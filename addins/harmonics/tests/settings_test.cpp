// The add-in's settings file: defaults, the integers as the private-profile functions read
// them, bounds on what is read, the round trip, and a failed write that keeps the old file.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "addins/harmonics/engine/harmonic_analysis.h"
#include "addins/harmonics/engine/settings_file.h"
#include "testing/temp_folder.h"

namespace ondrel {
namespace {

void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

TEST(SettingsFile, LivesInTheUsersConfigFolder) {
  const char* saved = std::getenv("XDG_CONFIG_HOME");
  const std::string old = saved ? saved : "";
  ::setenv("XDG_CONFIG_HOME", "/some/config", 1);
  EXPECT_EQ(SettingsFile::DefaultPath(), "/some/config/kelvane/OndrelAddin.INI");
  if (saved) ::setenv("XDG_CONFIG_HOME", old.c_str(), 1);
  else ::unsetenv("XDG_CONFIG_HOME");
}

TEST(SettingsFile, ReadsIntegersAsTheProfileFunctionsDo) {
  kv::test::TempFolder dir("ondrel-");
  const auto path = dir.path() / "OndrelAddin.INI";
  WriteText(path,
            "; comment\n[Contour]\nPart=2\n symm1 = 3 \n[approx]\nNumHarmonics=12abc\nEmpty=\nWord=abc\n"
            "Big=99999999999\nNeg=-7\nPart=5\n[Contour]\nPart=9\n");
  const SettingsFile file(path);
  struct Case {
    const char *section, *key;
    int expected;
  } cases[] = {
      {"Contour", "Part", 2},       {"CONTOUR", "Symm1", 3},   {"Approx", "NumHarmonics", 12},
      {"Approx", "Empty", 0},       {"Approx", "Word", 0},     {"Approx", "Big", 2147483647},
      {"Approx", "Neg", -7},        {"Approx", "Part", 5},     {"Approx", "Missing", 42},
      {"Nowhere", "Part", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(file.ReadInt(c.section, c.key, c.expected == 42 || c.expected == 1 ? c.expected : -100), c.expected) << c.section << "/" << c.key;
}

TEST(SettingsFile, ReadsWithBounds) {
  kv::test::TempFolder dir("ondrel-");
  const auto path = dir.path() / "OndrelAddin.INI";
  std::string text = "[A]\nLong=" + std::string(5000, '7') + "\nShort=4\n";
  text += "[B]\n";
  for (int i = 0; i < 2000; ++i) text += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  text += std::string(100000, 'x') + "\n[C]\nLate=1\n";
  WriteText(path, text);
  const SettingsFile file(path);
  EXPECT_EQ(file.ReadInt("A", "Long", -1), -1);  // an over-long line is skipped
  EXPECT_EQ(file.ReadInt("A", "Short", -1), 4);
  EXPECT_EQ(file.ReadInt("B", "K10", -1), 10);
  EXPECT_EQ(file.ReadInt("B", "K1999", -1), -1);  // past the entry limit
  EXPECT_EQ(file.ReadInt("C", "Late", -1), -1);   // past the size limit
  // Bytes that are no text at all read as nothing.
  WriteText(path, std::string("\0\xff\x01[\n=\n", 7));
  EXPECT_EQ(SettingsFile(path).ReadInt("Contour", "Part", 1), 1);
}

TEST(SettingsFile, RoundTripKeepsOtherKeys) {
  kv::test::TempFolder dir("ondrel-");
  const auto path = dir.path() / "sub" / "OndrelAddin.INI";
  WriteText(path, "[Other]\nKeep=17\n");
  {
    SettingsFile file(path);
    HarmonicAnalysis a;
    a.LoadSettings(file);
    EXPECT_EQ(a.part, 1);
    EXPECT_EQ(a.symm1, 1);
    EXPECT_EQ(a.numHarmonics, 5);
    a.part = 2;
    a.symm1 = 3;
    a.numHarmonics = 17;
    a.SaveSettings(file);
    EXPECT_EQ(file.WriteInt("ControlValues", "View", 3), "");
  }
  const SettingsFile again(path);
  HarmonicAnalysis b;
  b.LoadSettings(again);
  EXPECT_EQ(b.part, 2);
  EXPECT_EQ(b.symm1, 3);
  EXPECT_EQ(b.numHarmonics, 17);
  EXPECT_EQ(again.ReadInt("ControlValues", "View", 0), 3);
  EXPECT_EQ(again.ReadInt("Other", "Keep", 0), 17);
  EXPECT_EQ(again.Text(), "[Other]\nKeep=17\n[Contour]\nPart=2\nSymm1=3\n[Approx]\nNumHarmonics=17\n[ControlValues]\nView=3\n");
}

TEST(SettingsFile, AFailedWriteKeepsTheFileAndTheValues) {
  kv::test::TempFolder dir("ondrel-");
  // A folder that is a file: no one can write there.
  std::ofstream(dir.path() / "plain") << "x";
  SettingsFile nowhere(dir.path() / "plain" / "OndrelAddin.INI");
  EXPECT_NE(nowhere.WriteInt("Contour", "Part", 2), "");
  EXPECT_EQ(nowhere.ReadInt("Contour", "Part", 1), 1);
  EXPECT_EQ(nowhere.Text(), "");

  if (::geteuid() == 0) return;  // the owner of everything writes a read-only folder too
  const auto folder = dir.path() / "locked";
  const auto path = folder / "OndrelAddin.INI";
  WriteText(path, "[Contour]\nPart=2\n");
  SettingsFile file(path);
  ::chmod(folder.c_str(), 0500);
  EXPECT_NE(file.WriteInt("Contour", "Part", 1), "");
  ::chmod(folder.c_str(), 0700);
  EXPECT_EQ(file.ReadInt("Contour", "Part", 0), 2);
  EXPECT_EQ(SettingsFile(path).ReadInt("Contour", "Part", 0), 2);
}

TEST(SettingsFile, WindowsComeBackOnScreen) {
  struct Case {
    int x, y, w, h;
    std::pair<int, int> expected;
  } cases[] = {
      {100, 80, 400, 300, {100, 80}},      // on screen
      {1916, 80, 401, 300, {1720, 80}},    // beyond the right edge: half back
      {1914, 80, 401, 300, {1914, 80}},    // just inside stays
      {-500, 80, 400, 300, {-200, 80}},    // left of the screen by its width
      {-399, 80, 400, 300, {-399, 80}},    // partly visible stays
      {100, -40, 400, 300, {100, 0}},      // above the screen
      {100, 1075, 400, 301, {100, 930}},   // below the screen
  };
  for (const Case& c : cases) EXPECT_EQ(PlaceOnScreen(c.x, c.y, c.w, c.h, 1920, 1080), c.expected) << c.x << "," << c.y;
}

TEST(SettingsFile, StripExtension) {
  EXPECT_EQ(StripExtension("motor.pbm"), "motor");
  EXPECT_EQ(StripExtension("motor"), "motor");
  EXPECT_EQ(StripExtension("a.b"), "a.b");
  EXPECT_EQ(StripExtension(".pbm"), "");
}

}  // namespace
}  // namespace ondrel
