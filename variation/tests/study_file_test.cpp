// The study files of the three studies: what is written reads back into the same bytes, a
// file cut at any length or with bytes after its end is refused with a message, paths below
// the study's folder are stored relative to it, the format version decides whether the run
// status is read, and saving replaces the file atomically.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/base/io/archive.h"
#include "platform/base/io/file.h"
#include "variation/study/sample_studies.h"
#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

namespace fs = std::filesystem;
using namespace tvl;

const int kKinds[] = {kSerialStudy, kToleranceStudy, kOptimisationStudy};

std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(StudyFile, EachKindReadsBackIntoTheSameBytes) {
  for (int kind : kKinds) {
    std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kind, "/studies/a/");
    const std::vector<std::uint8_t> bytes = StudyBytes(*doc, "/studies/a/");
    std::unique_ptr<CTVLDoc> read = NewStudyDocument(kind);
    ASSERT_EQ(ReadStudyBytes(*read, bytes, "/studies/a/"), "") << kind;
    EXPECT_EQ(StudyBytes(*read, "/studies/a/"), bytes) << kind;
    // A few members by name, so that a field read into the wrong member shows.
    EXPECT_EQ(read->basePath, "/studies/a/problems/coaxial_capacitor.pbm");
    EXPECT_EQ(read->libraryPath, "/elsewhere/library.des");
    EXPECT_EQ(read->runStatus, kRunCancelled);
    EXPECT_EQ(read->reservedInts, (std::array<std::int32_t, 4>{7, -1, 0, 65536}));
    ASSERT_EQ(read->problems.size(), 3u);
    EXPECT_EQ(read->problems[1].messagesOneLine, "Cannot solve. The mesh is empty.");
    EXPECT_EQ(read->problems[2].Document(), read.get());
    EXPECT_EQ(read->problems[2].GetRowText(), "2_2");
    ASSERT_EQ(read->values.items.size(), 2u);
    EXPECT_EQ(read->values.items[1].name, "Potential \xC3\xA9");
    EXPECT_EQ(read->contours.at(0).GetName(), doc->contours[0].GetName());
    if (kind != kSerialStudy) {
      EXPECT_EQ(read->variations.items.size(), 3u);
      EXPECT_EQ(read->problems[2].changes.size(), 3u);
    }
    if (auto* serial = dynamic_cast<CSADoc*>(read.get())) {
      EXPECT_EQ(serial->steps.steps.size(), 2u);
      EXPECT_EQ(serial->propertyChangeMethod, 2);
    }
    if (auto* tolerance = dynamic_cast<CTADoc*>(read.get())) {
      EXPECT_EQ(tolerance->runs, 25);
      EXPECT_EQ(tolerance->chosenValue, 1);
    }
    if (auto* optimisation = dynamic_cast<COPDoc*>(read.get())) {
      EXPECT_EQ(optimisation->maxProblems, 40);
      EXPECT_EQ(optimisation->bestGoal, 1e-12);
    }
  }
}

TEST(StudyFile, EveryCutLengthAndEveryTrailingByteIsRefused) {
  for (int kind : kKinds) {
    const std::vector<std::uint8_t> bytes = StudyBytes(*MakeSampleStudy(kind, "/s/"), "/s/");
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      std::unique_ptr<CTVLDoc> read = NewStudyDocument(kind);
      const std::string error = ReadStudyBytes(*read, std::span(bytes.data(), cut), "/s/");
      EXPECT_FALSE(error.empty()) << "kind " << kind << " cut at " << cut << " of " << bytes.size();
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    std::unique_ptr<CTVLDoc> read = NewStudyDocument(kind);
    EXPECT_EQ(ReadStudyBytes(*read, longer, "/s/"), "The file holds 1 bytes after the end of the study.");
  }
}

TEST(StudyFile, ABrokenCountIsRefusedWithoutReadingOn) {
  // The serial file's step count follows the head: make it claim 0xFFFF'FFFF steps.
  std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kSerialStudy, "/s/");
  std::vector<std::uint8_t> bytes = StudyBytes(*doc, "/s/");
  kv::base::MemFile head;
  {
    kv::base::Archive ar(head, kv::base::Archive::store);
    ar << std::int32_t{2003} << std::int32_t{2};
    ar.WriteString("./problems/coaxial_capacitor.pbm");
    ar << std::int32_t{0};
  }
  const std::size_t at = head.Data().size();
  const std::uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), std::begin(huge), std::end(huge));
  std::unique_ptr<CTVLDoc> read = NewStudyDocument(kSerialStudy);
  EXPECT_FALSE(ReadStudyBytes(*read, bytes, "/s/").empty());
}

TEST(StudyFile, PathsBelowTheStudyFolderAreStoredRelativeToIt) {
  struct Case {
    const char* path;
    const char* folder;
    const char* stored;
  };
  const Case cases[] = {{"/a/p/m.pbm", "/a/", "./p/m.pbm"},
                        {"/A/p/m.pbm", "/a/", "./p/m.pbm"},  // compared without regard to case
                        {"/b/p/m.pbm", "/a/", "/b/p/m.pbm"},
                        {"/a/", "/a/", "/a/"},  // not longer than the folder
                        {"/a/m.pbm", "", "/a/m.pbm"}};
  for (const Case& c : cases) EXPECT_EQ(RelativeForm(c.path, c.folder), c.stored) << c.path;
  EXPECT_EQ(AbsoluteForm("./p/m.pbm", "/b/"), "/b/p/m.pbm");
  EXPECT_EQ(AbsoluteForm(".\\p\\m.pbm", "/b/"), "/b/p/m.pbm");
  EXPECT_EQ(AbsoluteForm("./", "/b/"), "./");
  EXPECT_EQ(AbsoluteForm("./p/m.pbm", ""), "./p/m.pbm");

  // A study moved with its problems keeps finding them; the base path at generation is kept as written.
  std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kSerialStudy, "/c/a/");
  const std::vector<std::uint8_t> bytes = StudyBytes(*doc, "/c/a/");
  EXPECT_NE(Text(bytes).find("./problems/coaxial_capacitor.pbm"), std::string::npos);
  std::unique_ptr<CTVLDoc> moved = NewStudyDocument(kSerialStudy);
  ASSERT_EQ(ReadStudyBytes(*moved, bytes, "/d/b/"), "");
  EXPECT_EQ(moved->basePath, "/d/b/problems/coaxial_capacitor.pbm");
  EXPECT_EQ(moved->configuredFolder, "/d/b/problems/coaxial_capacitor_TVL_Files");
  EXPECT_EQ(moved->basePathAtGeneration, "/c/a/problems/coaxial_capacitor.pbm");
}

TEST(StudyFile, AVersionOutsideOneTo999ReadsAsTheFirstWithoutRunStatus) {
  // Version-1 problem records hold no messages: a study without generated problems. From the
  // end of a serial file: 2 x int32 56, 2 x "Reserved", 16 reserved, X, Y, step type and
  // method; the run status lies just before.
  std::unique_ptr<CTVLDoc> empty = MakeSampleStudy(kSerialStudy, "/s/");
  empty->problems.clear();
  std::vector<std::uint8_t> plain = StudyBytes(*empty, "/s/");
  const std::size_t at = plain.size() - (8 + 18 + 64 + 8 + 8) - 4;
  for (std::int32_t version : {0, 1, 1000}) {
    std::vector<std::uint8_t> old = plain;
    std::memcpy(old.data() + 4, &version, 4);
    old.erase(old.begin() + static_cast<std::ptrdiff_t>(at), old.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    std::unique_ptr<CTVLDoc> read = NewStudyDocument(kSerialStudy);
    ASSERT_EQ(ReadStudyBytes(*read, old, "/s/"), "") << version;
    EXPECT_EQ(read->formatVersion, 1);
    EXPECT_EQ(read->runStatus, kRunFinished);
    EXPECT_EQ(read->viewPage, 3);
  }
}

TEST(StudyFile, TheLastOfTheFourReservedGroupsWins) {
  std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kOptimisationStudy, "/s/");
  std::vector<std::uint8_t> bytes = StudyBytes(*doc, "/s/");
  // From the end of an optimisation file: 2 x int32, 2 strings, 2 doubles; the last group before.
  const std::size_t lastGroup = bytes.size() - (8 + 18 + 16) - 16;
  const std::int32_t marker = 99;
  std::memcpy(bytes.data() + lastGroup, &marker, 4);
  std::unique_ptr<CTVLDoc> read = NewStudyDocument(kOptimisationStudy);
  ASSERT_EQ(ReadStudyBytes(*read, bytes, "/s/"), "");
  EXPECT_EQ(read->reservedInts[0], 99);
  // Written again, every group holds it.
  const std::vector<std::uint8_t> again = StudyBytes(*read, "/s/");
  std::int32_t first = 0;
  std::memcpy(&first, again.data() + lastGroup - 48, 4);
  EXPECT_EQ(first, 99);
}

TEST(StudyFile, SavingReplacesTheFileAndOpeningRefusesDamageWithAMessage) {
  const fs::path folder = fs::path(::testing::TempDir()) / "kv_study_file";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string f = folder.string() + "/";
  std::unique_ptr<CTVLDoc> doc = MakeSampleStudy(kToleranceStudy, f);
  const fs::path path = folder / "run.kta";
  ASSERT_EQ(SaveStudyFile(*doc, path), "");
  EXPECT_EQ(doc->filePath, path.string());
  std::string error;
  std::unique_ptr<CTVLDoc> read = OpenStudyFile(path, error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->GetStudyKind(), kToleranceStudy);
  EXPECT_EQ(read->basePath, f + "problems/coaxial_capacitor.pbm");
  // No temporary file is left beside it.
  int files = 0;
  for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
  EXPECT_EQ(files, 1);

  // Damaged: cut short. The message names the file.
  const std::uintmax_t size = fs::file_size(path);
  fs::resize_file(path, size - 3);
  EXPECT_FALSE(OpenStudyFile(path, error));
  EXPECT_EQ(error.rfind("Cannot open " + path.string() + ".\n\n", 0), 0u) << error;
  // Another extension is no study; a missing file is refused.
  EXPECT_FALSE(OpenStudyFile(folder / "run.txt", error));
  EXPECT_FALSE(OpenStudyFile(folder / "gone.kva", error));
  EXPECT_NE(error.find("gone.kva"), std::string::npos);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tvl_test
