/*
 * Stored paths in Windows form are normalised as plain text, then resolved against the folder of
 * the file that names them, and separately matched against the disk with letter case ignored. Only
 * the disk-matching test creates files, in its own temporary folder; the others work from literal
 * values.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/io/file_exception.h"
#include "platform/base/io/paths.h"
#include "platform/base/io/text_encoding.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using namespace kv::base;
using TestFolder = kv::test::TempFolder;
using kv::test::WriteBytes;

TEST(IoPaths, NormalisationOfStoredPaths) {
  struct Case { const char* stored; const char* normal; };
  // The drive is dropped and runs of separators collapse, even at the start, so a share name
  // becomes an ordinary first folder. A leading ".." has to survive, since there is no referencing
  // file here to resolve it against.
  const Case cases[] = {
      {"Models\\Motor.mod", "Models/Motor.mod"},
      {"C:\\p\\q\\r.pbm", "/p/q/r.pbm"},
      {"c:/p/x.mod", "/p/x.mod"},
      {"\\\\srv\\share\\d\\x.mod", "/srv/share/d/x.mod"},
      {"..\\x.mod", "../x.mod"},
      {"a\\\\b//c", "a/b/c"},
      {"/already/native", "/already/native"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeStoredPath(c.stored), c.normal) << c.stored;
}

TEST(IoPaths, RelativePathsResolveAgainstTheReferencingFile) {
  struct Case { const char* stored; const char* referencing; const char* resolved; };
  const Case cases[] = {
      {"..\\x.mod", "/p/q/r.pbm", "/p/x.mod"},
      {"Models\\m.mod", "/p/r.pbm", "/p/Models/m.mod"},
      {".\\m.mod", "/p/r.pbm", "/p/m.mod"},
      {"D:\\x.mod", "/p/r.pbm", "/x.mod"},
      {"", "/p/r.pbm", ""},
  };
  // "D:\x.mod" is absolute once its drive is gone, so the referencing folder /p plays no part. An
  // empty path stays empty instead of turning into /p.
  for (const Case& c : cases) EXPECT_EQ(ResolveStoredPath(c.stored, c.referencing).string(), c.resolved) << c.stored;
}

TEST(IoPaths, ComparisonsAreExactAfterNormalisation) {
  EXPECT_TRUE(SamePath("/p/q/../x.mod", "/p/./x.mod"));
  EXPECT_FALSE(SamePath("/p/X.mod", "/p/x.mod"));
  EXPECT_TRUE(EqualsIgnoringCase("Motor.MOD", "motor.mod"));
}

TEST(IoPaths, MissingFileFoundByCaseInsensitiveMatch) {
  TestFolder folder;
  fs::create_directories(folder / "MODELS");
  WriteBytes(folder / "MODELS" / "MOTOR.MOD", "m");
  WriteBytes(folder / "a.txt", "1");
  // Needs a case-sensitive file system: both names must exist side by side to make "A.txt"
  // ambiguous below.
  WriteBytes(folder / "A.TXT", "2");

  // Folder names are matched without case too, not just the last part.
  EXPECT_EQ(ResolveExistingPath(folder / "Models/Motor.mod"), folder / "MODELS/MOTOR.MOD");
  EXPECT_EQ(ResolveExistingPath(folder / "MODELS/MOTOR.MOD"), folder / "MODELS/MOTOR.MOD");
  EXPECT_EQ(ResolveExistingPath(folder / "A.txt"), folder / "A.txt");  // ambiguous: left as it is
  EXPECT_EQ(ResolveExistingPath(folder / "none/x.mod"), folder / "none/x.mod");
  EXPECT_FALSE(FindCaseInsensitiveMatch(folder / "a.TXT").has_value());
}

TEST(IoPaths, APathTooLongForItsFieldIsAnError) {
  // One byte of the field stays free: 63 characters fit in 64, but 64 do not.
  EXPECT_TRUE(FitsField(std::string(63, 'a'), 64));
  EXPECT_FALSE(FitsField(std::string(64, 'a'), 64));
  try {
    CheckFitsField(std::string(261, 'a'), 261, "/p/r.pbm");
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::badPath);
    EXPECT_EQ(e.fileName, "/p/r.pbm");
  }
}

TEST(IoText, ConversionsAtTheFileBoundary) {
  EXPECT_EQ(DecodeFileText("\xC3\xA9"), "\xC3\xA9");          // valid UTF-8 kept
  // B0 E9 is not valid UTF-8, so each byte is converted by itself, giving two bytes each.
  EXPECT_EQ(DecodeFileText("\xB0\xE9"), "\xC2\xB0\xC3\xA9");  // Windows-1252
  EXPECT_EQ(DecodeFileText("\xC0\xAF"), "\xC3\x80\xC2\xAF");  // overlong form is not UTF-8
  EXPECT_EQ(DecodeFileText("\x81"), "\xC2\x81");
  EXPECT_EQ(Utf16ToUtf8(u"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  // Half of a surrogate pair has no character, so U+FFFD takes its place.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, u'\xD800')), "\xEF\xBF\xBD");
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80"), u"\xD83D\xDE00");
  // A limit of 2 bytes would split the two-byte character, so it is left out whole.
  EXPECT_EQ(CutUtf8("a\xC3\xA9", 2), "a");
  EXPECT_EQ(CutUtf8("a\xC3\xA9", 3), "a\xC3\xA9");
}
