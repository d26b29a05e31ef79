// The preferences record: defaults, stored form, reading back, damaged and out-of-range values.

#include <gtest/gtest.h>

#include "common/program_settings.h"
#include "platform/base/services/trace.h"
#include "platform/base/tests/settings_test_support.h"

namespace {

using kv::common::AppSettings;
using kv::common::ProfileSection;
using kv::base::testing::ReadWholeFile;
using kv::base::testing::TemporarySettingsFolder;

// Each call reads the profile anew, so it shows what the test has stored up to that moment.
AppSettings Loaded() {
  AppSettings settings;
  settings.Load();
  return settings;
}

// The expected values are written out instead of being taken from a default record, so changing a
// default in the class makes this test fail.
TEST(AppSettings, FreshProfileGivesTheDefaults) {
  TemporarySettingsFolder folder;
  const AppSettings settings = Loaded();
  EXPECT_EQ(settings.GetUndoDepth(), 100);
  EXPECT_EQ(settings.GetDefaultLengthUnit(), 0);
  EXPECT_EQ(settings.GetTemperatureUnit(), 1);
  EXPECT_EQ(settings.GetDxfImportTolerance(), 0.0001);
  EXPECT_EQ(settings.GetAnimationPhaseStep(), 5.0);
  EXPECT_EQ(settings.GetPostPrecision(), 5);
  EXPECT_EQ(settings.GetDefaultProblemLocation(), "");
  EXPECT_EQ(settings.GetDefaultColorNumber(), 20);
  EXPECT_TRUE(settings.GetOpenLastProblem());
  EXPECT_TRUE(settings.Equals(AppSettings()));
  EXPECT_EQ(kv::common::ProgramProfileKey(), "Software\\Kelvane\\Kelvane");
}

TEST(AppSettings, SavesTheDocumentedValuesInOrder) {
  TemporarySettingsFolder folder;
  AppSettings().Save();
  // The whole file is compared, which fixes the value names, including the spelling
  // "defaultLenghUnit", their order and their stored types. Integers are hexadecimal DWORDs (100
  // is 0x64, 20 is 0x14) and doubles are quoted text. A new field or a reordered Save needs a
  // matching change here.
  EXPECT_EQ(ReadWholeFile(folder.UserFile()),
            "KVREG 1\n"
            "; written by Kelvane; edit with care\n"
            "[Software\\Kelvane\\Kelvane\\Settings]\n"
            "\"undoDepth\"=dword:00000064\n"
            "\"defaultLenghUnit\"=dword:00000000\n"
            "\"temperatureUnit\"=dword:00000001\n"
            "\"DXF Import Tolerance\"=\"0.0001\"\n"
            "\"animationPhaseStep\"=\"5\"\n"
            "\"postPrecision\"=dword:00000005\n"
            "\"defaultProblemLocation\"=\"\"\n"
            "\"defaultColorNumber\"=dword:00000014\n"
            "\"openLastProblem\"=dword:00000001\n");
}

TEST(AppSettings, ChangedRecordSurvivesSaveAndLoad) {
  TemporarySettingsFolder folder;
  AppSettings changed;
  // Every field gets a value other than its default, so one that Save or Load forgets shows up as
  // a difference. All of them lie within the allowed ranges, several on the upper bound, so that
  // Load does not alter them.
  changed.undoDepth = 7;
  changed.defaultLenghUnit = 7;
  changed.temperatureUnit = 2;
  changed.dxfImportTolerance = 2.5e-7;
  changed.animationPhaseStep = 12.5;
  changed.postPrecision = 8;
  changed.defaultProblemLocation = "/home/user/Problems";
  changed.defaultColorNumber = 1000;
  changed.openLastProblem = false;
  changed.Save();
  const AppSettings copy = changed;
  EXPECT_TRUE(copy.Equals(changed));
  EXPECT_TRUE(Loaded().Equals(changed));
  EXPECT_FALSE(Loaded().Equals(AppSettings()));
}

TEST(AppSettings, OpenLastProblemIsAnyNonzeroInteger) {
  TemporarySettingsFolder folder;
  ProfileSection().WriteInt("openLastProblem", 7);
  AppSettings settings = Loaded();
  EXPECT_TRUE(settings.GetOpenLastProblem());
  // Loading has reduced the stored 7 to a bool, so saving writes 1.
  settings.Save();
  // The default of 99 tells a stored 1 from a missing value.
  EXPECT_EQ(ProfileSection().GetInt("openLastProblem", 99), 1u);
  ProfileSection().WriteInt("openLastProblem", 0);
  EXPECT_FALSE(Loaded().GetOpenLastProblem());
}

TEST(AppSettings, EqualsComparesEveryField) {
  AppSettings a;
  AppSettings b;
  b.defaultProblemLocation = "/tmp";
  EXPECT_FALSE(a.Equals(b));
  // Copying the record back removes the previous difference, so that each check depends on a
  // single field.
  b = a;
  b.animationPhaseStep = 5.0000001;
  // The difference is tiny, but Equals compares doubles exactly and must report it.
  EXPECT_FALSE(a.Equals(b));
  b = a;
  b.openLastProblem = false;
  EXPECT_FALSE(a.Equals(b));
  b = a;
  b.dxfImportTolerance = 1e-4;  // the same number written otherwise
  EXPECT_TRUE(a.Equals(b));
}

TEST(AppSettings, UnreadableDoublesKeepTheirDefaults) {
  // The texts cover different ways to fail: no number at all, trailing characters, a decimal
  // comma, values that are not finite, and an exponent beyond the range of a double. The blanks
  // are not an empty text, so they pass GetDouble's first test and are turned down by the parser.
  for (const char* text : {"abc", "5abc", "1,5", "nan", "inf", "1e999", "   "}) {
    SCOPED_TRACE(text);
    TemporarySettingsFolder folder;
    ProfileSection section;
    section.WriteString("DXF Import Tolerance", text);
    section.WriteString("animationPhaseStep", text);
    const AppSettings settings = Loaded();
    EXPECT_EQ(settings.GetDxfImportTolerance(), 1e-4);
    EXPECT_EQ(settings.GetAnimationPhaseStep(), 5.0);
  }
  // Values of the wrong type are absent.
  TemporarySettingsFolder folder;
  ProfileSection section;
  section.WriteInt("animationPhaseStep", 30);
  // 50 is within the range of undoDepth, so the 100 expected below shows that text is not
  // converted to a number but treated as absent.
  section.WriteString("undoDepth", "50");
  const AppSettings settings = Loaded();
  EXPECT_EQ(settings.GetAnimationPhaseStep(), 5.0);
  EXPECT_EQ(settings.GetUndoDepth(), 100);
}

TEST(AppSettings, StoredValuesAreBroughtIntoTheOptionsRanges) {
  struct IntCase {
    const char* name;
    int stored;
    int expected;
    // A pointer to the getter lets one loop check different fields.
    std::int32_t (AppSettings::*get)() const;
  };
  // The rows try the bounds themselves and values outside them. The -1 rows also check the way
  // through the unsigned store: undoDepth must end at 1, not 100. Unit codes fall back to the
  // default and are not clamped: 8 gives 0 where clamping would give 7, and temperature code 3
  // gives 1, not 2.
  const IntCase ints[] = {
      {"undoDepth", 0, 1, &AppSettings::GetUndoDepth},
      {"undoDepth", 101, 100, &AppSettings::GetUndoDepth},
      {"undoDepth", -1, 1, &AppSettings::GetUndoDepth},
      {"undoDepth", 1, 1, &AppSettings::GetUndoDepth},
      {"undoDepth", 100, 100, &AppSettings::GetUndoDepth},
      {"postPrecision", 1, 2, &AppSettings::GetPostPrecision},
      {"postPrecision", 9, 8, &AppSettings::GetPostPrecision},
      {"postPrecision", 2, 2, &AppSettings::GetPostPrecision},
      {"defaultColorNumber", 0, 3, &AppSettings::GetDefaultColorNumber},
      {"defaultColorNumber", 2, 3, &AppSettings::GetDefaultColorNumber},
      {"defaultColorNumber", 1001, 1000, &AppSettings::GetDefaultColorNumber},
      {"defaultColorNumber", 3, 3, &AppSettings::GetDefaultColorNumber},
      {"defaultLenghUnit", 7, 7, &AppSettings::GetDefaultLengthUnit},
      {"defaultLenghUnit", 8, 0, &AppSettings::GetDefaultLengthUnit},
      {"defaultLenghUnit", -1, 0, &AppSettings::GetDefaultLengthUnit},
      {"temperatureUnit", 3, 1, &AppSettings::GetTemperatureUnit},
      {"temperatureUnit", 0, 0, &AppSettings::GetTemperatureUnit},
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
    // Each case gets its own folder, so a value stored by an earlier row cannot affect this one.
    TemporarySettingsFolder folder;
    ProfileSection().WriteInt(c.name, c.stored);
    // The capture has to exist before Loaded runs, because the adjustment is traced during Load.
    kv::base::ScopedTraceCapture capture;
    EXPECT_EQ((Loaded().*c.get)(), c.expected);
    // A line naming the value is expected exactly when Load had to change it. The other
    // preferences are absent, and taking a default for an absent value leaves no trace.
    EXPECT_EQ(capture.Contains(c.name), c.stored != c.expected);
  }

  struct DoubleCase {
    const char* name;
    const char* stored;
    double expected;
    double (AppSettings::*get)() const;
  };
  // The values are given as text, the form in which doubles are stored. Zero and negative numbers
  // rise to the lower bound, so a loaded phase step or tolerance is greater than zero.
  const DoubleCase doubles[] = {
      {"animationPhaseStep", "0.005", 0.01, &AppSettings::GetAnimationPhaseStep},
      {"animationPhaseStep", "0", 0.01, &AppSettings::GetAnimationPhaseStep},
      {"animationPhaseStep", "-5", 0.01, &AppSettings::GetAnimationPhaseStep},
      {"animationPhaseStep", "181", 180.0, &AppSettings::GetAnimationPhaseStep},
      {"animationPhaseStep", "0.01", 0.01, &AppSettings::GetAnimationPhaseStep},
      {"DXF Import Tolerance", "0", 1e-20, &AppSettings::GetDxfImportTolerance},
      {"DXF Import Tolerance", "1001", 1000.0, &AppSettings::GetDxfImportTolerance},
      {"DXF Import Tolerance", "1e-20", 1e-20, &AppSettings::GetDxfImportTolerance},
  };
  for (const DoubleCase& c : doubles) {
    SCOPED_TRACE(std::string(c.name) + " " + c.stored);
    TemporarySettingsFolder folder;
    ProfileSection().WriteString(c.name, c.stored);
    // Exact comparison is right here, since clamping returns the bound itself and not a computed
    // value.
    EXPECT_EQ((Loaded().*c.get)(), c.expected);
  }
}

TEST(ProfileSectionTest, SectionsAreKeysBelowTheProgramKey) {
  TemporarySettingsFolder folder;
  ProfileSection pictures("PictureSettings");
  EXPECT_EQ(pictures.Section(), "PictureSettings");
  EXPECT_TRUE(pictures.WriteDouble("Scale", 0.25));
  EXPECT_TRUE(pictures.WriteInt("Width", 640));
  // The value was written as "Scale": names are found without regard to case, as "WIDTH" shows for
  // integers below.
  EXPECT_EQ(pictures.GetDouble("scale", 1.0), 0.25);
  EXPECT_EQ(pictures.GetDouble("Missing", 1.5), 1.5);
  EXPECT_EQ(pictures.GetInt("WIDTH", 0), 640u);
  EXPECT_EQ(pictures.GetString("Scale", ""), "0.25");
  // The same name in the section "Settings" is still absent, so sections do not see each other's
  // values.
  EXPECT_EQ(ProfileSection().GetInt("Width", 0), 0u);
  const std::string text = ReadWholeFile(folder.UserFile());
  // The section name is the last component of the key, and 640 is stored as 0x280. Only this block
  // is searched for, as the file opens with other lines.
  EXPECT_NE(text.find("[Software\\Kelvane\\Kelvane\\PictureSettings]\n\"Scale\"=\"0.25\"\n\"Width\"=dword:00000280\n"),
            std::string::npos);
}

}  // namespace
