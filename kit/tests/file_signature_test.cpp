#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "kit/format/file_signature.h"
#include "testing/bytes.h"
#include "testing/temp_folder.h"

namespace fs = std::filesystem;
using kv::test::ReadBytes;
using kv::test::WriteBytes;
using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;
using kv::base::MemFile;

namespace {

class FileSignatureTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(folder_.empty()); }
  std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }
  kv::test::TempFolder temp_{"kv-sig-"};
  const fs::path& folder_ = temp_.path();
};

}  // namespace

TEST_F(FileSignatureTest, SignatureChecks) {
  const std::string path = PathOf("m.mod");
  struct Case { std::string bytes; int cause; int version; };  // cause: 0 accepted, 5 archive, 14 file
  const Case cases[] = {
      {"EM 310rest", 0, 310},
      {"EM 319", 0, 319},
      {"EM 300", 0, 300},
      {"EM 320", ArchiveException::badIndex, 0},
      {"EM 400", ArchiveException::badIndex, 0},
      {"EM 31x", ArchiveException::badIndex, 0},  // 'x' sorts after '9'
      {"EP 300", ArchiveException::badIndex, 0},
      {"E", FileException::endOfFile, 0},
      {"EM 31", FileException::endOfFile, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    WriteBytes(path, c.bytes);
    File file(path, File::modeRead);
    FileSignature signature{"EM", " 319"};
    try {
      ReadFileSignature(file, signature);
      EXPECT_EQ(c.cause, 0);
      EXPECT_EQ(signature.version, c.version);
      EXPECT_EQ(file.GetPosition(), 6u);
    } catch (const ArchiveException& e) {
      EXPECT_EQ(static_cast<int>(e.cause), c.cause);
      EXPECT_EQ(e.fileName, path);
    } catch (const FileException& e) {
      EXPECT_EQ(static_cast<int>(e.cause), c.cause);
      EXPECT_EQ(e.osError, -1);
      EXPECT_EQ(e.fileName, path);
    }
  }
}

TEST_F(FileSignatureTest, WrittenSignatureReadsBack) {
  MemFile file;
  WriteFileSignature(file, FileSignature{"ER", " 310"});
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.Data().data()), file.Data().size()), "ER 310");
  file.SeekToBegin();
  FileSignature signature{"ER", " 310"};
  ReadFileSignature(file, signature);
  EXPECT_EQ(signature.version, 310);
}

TEST(PathMerging, SplitAndMerge) {
  PathParts parts = SplitPath("/a.b/file");
  EXPECT_EQ(parts.folder, "/a.b/");
  EXPECT_EQ(parts.baseName, "file");
  EXPECT_EQ(parts.extension, "");
  parts = SplitPath("dir/name.");
  EXPECT_EQ(parts.baseName, "name");
  EXPECT_EQ(parts.extension, "");
  parts = SplitPath("x.tar.gz");
  EXPECT_EQ(parts.folder, "");
  EXPECT_EQ(parts.baseName, "x.tar");
  EXPECT_EQ(parts.extension, ".gz");

  struct Case { const char* name; const char* defaults; const char* parts; const char* merged; };
  const Case cases[] = {
      {"a", "/dir/b.mod", "pe", "/dir/a.mod"},
      {"a", "/dir/b.mod", "p", "/dir/a"},
      {"a.dat", "/dir/b.mod", "pe", "/dir/a.dat"},
      {"/other/a", "/dir/b.mod", "pe", "/other/a.mod"},
      {"", "/dir/b.mod", "p", "/dir/"},
      {"", "/dir/b.mod", "pne", "/dir/b.mod"},
      {"a", "", "pne", "a"},
      {"12_0001", "/res/motor.res", "pe", "/res/12_0001.res"},
  };
  for (const Case& c : cases) EXPECT_EQ(MergePath(c.name, c.defaults, c.parts), c.merged) << c.name << " " << c.parts;
}

TEST(PathMerging, AbsoluteAndRelativeNames) {
  struct Case { const char* name; const char* base; const char* absolute; };
  const Case cases[] = {
      {"../x.mod", "/p/q/r.pbm", "/p/x.mod"},
      {"q/x.mod", "/p/r.pbm", "/p/q/x.mod"},
      {"./x.mod", "/p/r.pbm", "/p/x.mod"},
      {"/d/x.mod", "/p/r.pbm", "/d/x.mod"},
      {"../../../x.mod", "/p/r.pbm", "/x.mod"},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    EXPECT_EQ(MakeAbsolutePath(name, c.base), 0);
    EXPECT_EQ(name, c.absolute) << c.name;
  }
  std::string tooLong = "x/" + std::string(5000, 'a');
  const std::string before = tooLong;
  EXPECT_EQ(MakeAbsolutePath(tooLong, "/p/r.pbm"), 1);
  EXPECT_EQ(tooLong, before);

  std::string unchanged = "x.mod";
  MakeAbsolutePathIfBase(unchanged, "");
  EXPECT_EQ(unchanged, "x.mod");

  EXPECT_EQ(MakeRelativePath("/p/q/x.mod", "/p/r.pbm"), "q/x.mod");
  EXPECT_EQ(MakeRelativePath("/p/x.mod", "/p/q/r.pbm"), "../x.mod");
  EXPECT_EQ(MakeRelativePath("/p/x.mod", "/p/r.pbm"), "x.mod");
  EXPECT_EQ(MakeRelativePath("/elsewhere/x.mod", "/p/q/r.pbm"), "../../elsewhere/x.mod");
  std::string inPlace = "/p/q/x.mod";
  EXPECT_TRUE(MakeRelativePathTo(inPlace, "/p/r.pbm"));
  EXPECT_EQ(inPlace, "q/x.mod");
  const std::string here = fs::current_path().string();
  EXPECT_EQ(MakeRelativePath(here + "/sub/x.mod"), "sub/x.mod");
}

TEST_F(FileSignatureTest, PathFieldsRoundTripAndShortFormCase) {
  const std::string problem = PathOf("p.pbm");
  fs::create_directories(folder_ / "Models");
  {
    File file(problem, File::modeCreate | File::modeWrite);
    WritePathField(PathOf("Models/Motor.mod"), file, true);
    WritePathField(PathOf("Models/Motor.mod"), file, false);
    file.Close();
  }
  const std::string bytes = ReadBytes(problem);
  ASSERT_EQ(bytes.size(), 64u + 261u);
  EXPECT_EQ(std::string(bytes.c_str()), "Models/Motor.mod");
  {
    File file(problem, File::modeRead);
    EXPECT_EQ(ReadPathField(file, true), PathOf("Models/Motor.mod"));
    EXPECT_EQ(ReadPathField(file, false), PathOf("Models/Motor.mod"));
    EXPECT_THROW(ReadPathField(file, true), FileException);
  }

  // A stored Windows name: short form raises initials, then the path is normalised.
  std::string stored(64, '\0');
  stored.replace(0, 16, "MODELS\\MOTOR.MOD");
  std::string storedLong(261, '\0');
  storedLong.replace(0, 16, "MODELS\\MOTOR.MOD");
  WriteBytes(problem, stored + storedLong);
  {
    File file(problem, File::modeRead);
    EXPECT_EQ(ReadPathField(file, true), PathOf("Models/Motor.mod"));
    EXPECT_EQ(ReadPathField(file, false), PathOf("MODELS/MOTOR.MOD"));  // no such file, no match: as stored
  }
  // A missing file found again by a case-insensitive match in its folder.
  WriteBytes(PathOf("Models/MOTOR.MOD"), "m");
  {
    File file(problem, File::modeRead);
    EXPECT_EQ(ReadPathField(file, true), PathOf("Models/MOTOR.MOD"));
    EXPECT_EQ(ReadPathField(file, false), PathOf("Models/MOTOR.MOD"));
  }
  // Empty names stay empty.
  WriteBytes(problem, std::string(64, '\0'));
  {
    File file(problem, File::modeRead);
    EXPECT_EQ(ReadPathField(file, true), "");
  }
  // An empty name is written as an empty field and reads back empty, not as the folder.
  EXPECT_EQ(MakeRelativePath("", problem), "");
  {
    File file(problem, File::modeCreate | File::modeWrite);
    WritePathField("", file, true);
    WritePathField("", file, false, PathOf("other.pbm"));
    file.Close();
  }
  EXPECT_EQ(ReadBytes(problem), std::string(64 + 261, '\0'));
  File file(problem, File::modeRead);
  EXPECT_EQ(ReadPathField(file, true), "");
  EXPECT_EQ(ReadPathField(file, false), "");
}

TEST_F(FileSignatureTest, NameTooLongForItsFieldIsAnError) {
  const std::string problem = PathOf("p.pbm");
  File file(problem, File::modeCreate | File::modeWrite);
  const std::string name = PathOf(std::string(70, 'n') + ".mod");
  EXPECT_FALSE(FitsShortPathField(name, file));
  EXPECT_TRUE(FitsShortPathField(PathOf("short.mod"), file));
  try {
    WritePathField(name, file, true);
    FAIL() << "no exception";
  } catch (const FileException& e) {
    EXPECT_EQ(e.cause, FileException::badPath);
    EXPECT_EQ(e.fileName, problem);
  }
  EXPECT_EQ(file.GetLength(), 0u);  // nothing written
  EXPECT_NO_THROW(WritePathField(name, file, false));
}

TEST_F(FileSignatureTest, CanCreateFileLeavesNothingBehind) {
  EXPECT_EQ(CanCreateFile(""), 0);
  const std::string existing = PathOf("exists.txt");
  WriteBytes(existing, "keep");
  EXPECT_EQ(CanCreateFile(existing), 0);
  EXPECT_EQ(ReadBytes(existing), "keep");
  const std::string fresh = PathOf("new.txt");
  EXPECT_EQ(CanCreateFile(fresh), 0);
  EXPECT_FALSE(fs::exists(fresh));
  std::string message;
  const std::string impossible = PathOf("no-folder/x.txt");
  EXPECT_EQ(CanCreateFile(impossible, &message), ENOENT);
  EXPECT_NE(message.find(impossible), std::string::npos);
}

TEST_F(FileSignatureTest, CopyFileIfAbsentNeverOverwrites) {
  kv::base::ScopedScriptedPrompts prompts;
  const std::string source = PathOf("a.dms");
  const std::string destination = PathOf("b.dms");
  WriteBytes(source, "source bytes");
  CopyFileIfAbsent(source, "");
  CopyFileIfAbsent(source, destination);
  EXPECT_EQ(ReadBytes(destination), "source bytes");
  WriteBytes(source, "changed");
  CopyFileIfAbsent(source, destination);
  EXPECT_EQ(ReadBytes(destination), "source bytes");
  CopyFileIfAbsent(PathOf("missing.dms"), PathOf("c.dms"));  // missing source: silent
  EXPECT_FALSE(fs::exists(PathOf("c.dms")));
  EXPECT_TRUE(prompts.Asked().empty());

  CopyFileIfAbsent(source, PathOf("no-folder/d.dms"));  // the copy fails: one warning
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(prompts.Asked()[0].icon, kv::base::Icon::Warning);
  EXPECT_NE(prompts.Asked()[0].text.find("no-folder/d.dms"), std::string::npos);
  for (const auto& entry : fs::directory_iterator(folder_))
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
}
