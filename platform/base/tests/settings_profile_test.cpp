// Profile entries, doubles as settings text, and the recent-file list.

#include <gtest/gtest.h>

#include <locale>

#include "platform/base/settings/recent_file_list.h"
#include "platform/base/settings/settings_store.h"
#include "platform/base/tests/settings_test_support.h"

namespace fs = std::filesystem;

namespace {

using kv::base::Profile;
using kv::base::RecentFileList;
using kv::base::testing::ReadWholeFile;
using kv::base::testing::TemporarySettingsFolder;

// The doubled backslashes are C++ escapes, so the key is Software\Kelvane\Kelvane. A section name
// is appended as one more level, which puts "Settings" under [Software\Kelvane\Kelvane\Settings]
// in the file.
constexpr const char* kProgramKey = "Software\\Kelvane\\Kelvane";

TEST(SettingsProfile, EntriesWithDefaultsAndExactTypes) {
  // Declared before the profile because its constructor redirects the XDG variables; a profile
  // used earlier would reach the real settings of whoever runs the test.
  TemporarySettingsFolder folder;
  Profile profile(kProgramKey);
  EXPECT_EQ(profile.GetProfileInt("Settings", "undoDepth", 100), 100u);
  EXPECT_EQ(profile.GetProfileString("Settings", "Folder", "none"), "none");

  EXPECT_TRUE(profile.WriteProfileInt("Settings", "undoDepth", 42));
  EXPECT_TRUE(profile.WriteProfileInt("Settings", "negative", -1));
  EXPECT_TRUE(profile.WriteProfileString("Settings", "Folder", "/home/u/problems"));
  // Section and entry names match regardless of case.
  EXPECT_EQ(profile.GetProfileInt("settings", "UNDODEPTH", 100), 42u);
  // Integers are stored as 32-bit dwords and read back unsigned, so -1 returns as 0xffffffff.
  EXPECT_EQ(profile.GetProfileInt("Settings", "negative", 0), 0xffffffffu);
  EXPECT_EQ(profile.GetProfileString("Settings", "folder", ""), "/home/u/problems");
  // A text entry is not an integer and the other way round.
  EXPECT_EQ(profile.GetProfileInt("Settings", "Folder", 7), 7u);
  EXPECT_EQ(profile.GetProfileString("Settings", "undoDepth", "x"), "x");

  // Deletion reports that the entry is absent afterwards, not that something was removed: a repeat
  // and an unknown section both succeed.
  EXPECT_TRUE(profile.DeleteProfileEntry("Settings", "Folder"));
  EXPECT_TRUE(profile.DeleteProfileEntry("Settings", "Folder"));
  EXPECT_TRUE(profile.DeleteProfileEntry("No Such Section", "Folder"));
  EXPECT_EQ(profile.GetProfileString("Settings", "Folder", "gone"), "gone");
  // 42 is 0x2a, written as eight lowercase hex digits. The match spans two lines, so undoDepth
  // must directly follow the section header, ahead of "negative", which was written later.
  EXPECT_NE(ReadWholeFile(folder.UserFile()).find("[Software\\Kelvane\\Kelvane\\Settings]\n\"undoDepth\"=dword:0000002a\n"),
            std::string::npos);
}

// A locale whose decimal point is a comma, to show that settings text ignores the global locale.
struct CommaDecimal : std::numpunct<char> {
  char do_decimal_point() const override { return ','; }
  // The string is a single byte of value 3, meaning groups of three digits, not the character '3'.
  std::string do_grouping() const override { return "\3"; }
  char do_thousands_sep() const override { return '.'; }
};

TEST(SettingsProfile, DoublesAsCLocaleText) {
  // The locale object takes ownership of the facet, so there is no matching delete. The checks
  // below are EXPECTs, which let the test run on to the line that restores the previous locale.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
  // Six significant digits are kept, without trailing zeros: 1234567 becomes 1.23457e+06. Had the
  // global locale leaked in, 0.0001 would come out as 0,0001.
  struct {
    double value;
    const char* text;
  } formats[] = {{0.0001, "0.0001"}, {5.0, "5"}, {1e-20, "1e-20"}, {1234567.0, "1.23457e+06"}, {-2.5, "-2.5"},
                 {180.0, "180"}};
  for (const auto& f : formats) EXPECT_EQ(kv::base::FormatSettingsDouble(f.value), f.text);

  // Blanks around a number are accepted, but the rest of the text must be used up, so "5abc"
  // fails, and so does "0,5" even under the comma locale. Results that are not finite are refused
  // too: 1e999 overflows a double.
  struct {
    const char* text;
    std::optional<double> value;
  } parses[] = {{"0.0001", 0.0001}, {" 5 ", 5.0}, {"1e-20", 1e-20}, {"-2.5", -2.5}, {"", std::nullopt},
                {"abc", std::nullopt}, {"5abc", std::nullopt}, {"0,5", std::nullopt}, {"1e999", std::nullopt},
                {"nan", std::nullopt}, {"inf", std::nullopt}};
  for (const auto& p : parses) EXPECT_EQ(kv::base::ParseSettingsDouble(p.text), p.value) << p.text;
  std::locale::global(previous);
}

TEST(RecentFileListTest, NewestFirstWithoutRepeatsWithinCapacity) {
  RecentFileList list(4);
  EXPECT_TRUE(list.Empty());
  for (const char* path : {"/p/a.kvp", "/p/b.kvp", "/p/c.kvp"}) list.Add(path);
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/c.kvp", "/p/b.kvp", "/p/a.kvp"}));
  list.Add("/p/./x/../a.kvp");  // the same file, spelled otherwise, moves to the front
  // Paths are stored in normalised form: "/p/./x/../a.kvp" reduces to "/p/a.kvp", which matches
  // the existing entry.
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/a.kvp", "/p/c.kvp", "/p/b.kvp"}));
  list.Add("/p/d.kvp");
  list.Add("/p/e.kvp");
  // Adding d gives d, a, c, b; adding e pushes out b, the oldest, because the capacity is 4.
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/e.kvp", "/p/d.kvp", "/p/a.kvp", "/p/c.kvp"}));
  list.Add("");
  // A full list has size 4 whether or not the empty path was taken; the entries compared after the
  // removal show that it was ignored.
  EXPECT_EQ(list.Size(), 4u);

  EXPECT_TRUE(list.Remove(1));
  // Indexes start at 0, and three entries are left, so 3 is already past the end.
  EXPECT_FALSE(list.Remove(3));
  EXPECT_EQ(list.Entries(), (std::vector<std::string>{"/p/e.kvp", "/p/a.kvp", "/p/c.kvp"}));
  EXPECT_EQ(list.Entry(2), "/p/c.kvp");
  EXPECT_EQ(list.Entry(3), "");

  RecentFileList relative(RecentFileList::kMainProgramCapacity);
  relative.Add("problem.kvp");
  // A relative path is made absolute against the current folder when it is added.
  EXPECT_EQ(relative.Entry(0), (fs::current_path() / "problem.kvp").string());
}

TEST(RecentFileListTest, DropsAMissingFileOnRequest) {
  TemporarySettingsFolder folder;
  const fs::path existing = folder.Root() / "here.kvp";
  std::ofstream(existing) << "x";
  RecentFileList list(8);
  list.Add((folder.Root() / "gone.kvp").string());
  list.Add(existing.string());
  // The result tells whether an entry was removed, so an existing file and an index out of range
  // both give false. The missing file was added first and therefore sits at index 1.
  EXPECT_FALSE(list.RemoveIfMissing(0));
  EXPECT_FALSE(list.RemoveIfMissing(5));
  EXPECT_TRUE(list.RemoveIfMissing(1));
  EXPECT_EQ(list.Entries(), std::vector<std::string>{existing.string()});
}

TEST(RecentFileListTest, SavesAndLoadsThroughTheProfile) {
  TemporarySettingsFolder folder;
  Profile profile(kProgramKey);
  RecentFileList list(RecentFileList::kMainProgramCapacity);
  for (int i = 1; i <= 10; ++i) list.Add("/p/f" + std::to_string(i) + ".kvp");
  EXPECT_TRUE(list.Save(profile));
  // File1 is the newest entry. After f1 to f10 are added, FileN holds f(11-N), so File8 is f3.
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File1", ""), "/p/f10.kvp");
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File8", ""), "/p/f3.kvp");

  RecentFileList loaded(RecentFileList::kMainProgramCapacity);
  loaded.Load(profile);
  EXPECT_EQ(loaded.Entries(), list.Entries());

  // A shorter list leaves no stale entries behind.
  while (list.Size() > 2) list.Remove(list.Size() - 1);
  EXPECT_TRUE(list.Save(profile));
  EXPECT_EQ(profile.GetProfileString("Recent File List", "File3", "none"), "none");
  // Loading replaces the earlier, longer contents instead of adding to them.
  loaded.Load(profile);
  EXPECT_EQ(loaded.Entries(), (std::vector<std::string>{"/p/f10.kvp", "/p/f9.kvp"}));

  // The variation tool keeps four in its own profile; gaps and repeats in the stored list are skipped.
  Profile tool("Software\\Kelvane\\TVL");
  tool.WriteProfileString("Recent File List", "File1", "/v/a.tvl");
  tool.WriteProfileString("Recent File List", "File3", "/v/a.tvl");
  tool.WriteProfileString("Recent File List", "File4", "/v/b.tvl");
  tool.WriteProfileString("Recent File List", "File5", "/v/beyond.tvl");
  RecentFileList toolList(RecentFileList::kVariationToolCapacity);
  toolList.Load(tool);
  // File2 is absent and File3 repeats File1, which leaves two places free, yet File5 is not taken:
  // the capacity of four limits the entry numbers that are read, not just the number of paths
  // kept.
  EXPECT_EQ(toolList.Entries(), (std::vector<std::string>{"/v/a.tvl", "/v/b.tvl"}));
}

}  // namespace
