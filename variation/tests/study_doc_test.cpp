// The study document without the main program: the results table's columns and export, the
// reasons that make results out of date, the base problem refused when its file is missing,
// and the history a new study starts from.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

namespace fs = std::filesystem;
using namespace tvl;

// A geometric move takes two result columns, one for X and one for Y. The table test relies on
// this.
CLVariation MoveVariation() {
  CLVariation v;
  v.kind = kGeometric;
  v.geometricKind = kMove;
  v.first = 1;
  v.labels = {CLLabel("Inner conductor", 2, kDataLabel)};
  return v;
}

std::string ReadAll(const fs::path& path) {
  // Binary mode keeps the \r\n line ends as they are in the file, so the comparison covers them on
  // every platform.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Removes what an earlier run left before creating the folder. The name must belong to one test
// only, since a second call with it would delete the files of the first.
fs::path Scratch(const char* name) {
  const fs::path folder = fs::path(::testing::TempDir()) / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

TEST(ResultsTable, ColumnsAreTheStepTheValuesASeparatorAndTheVariations) {
  COPDoc doc;
  doc.values.items.resize(2);
  doc.values.items[0].name = "W";
  doc.values.items[1].name = "C";
  CLVariation property;
  property.kind = kPropertyChange;
  doc.variations.items = {MoveVariation(), property};
  struct Case {
    int column, variation, second;
  };
  // -2 stands for the step, value and separator columns; -1 beyond the variations.
  const Case cases[] = {{-1, -2, 0}, {0, -2, 0}, {1, -2, 0}, {2, -2, 0}, {3, 0, 0}, {4, 0, 1}, {5, 1, 0}, {6, -1, 0}};
  for (const Case& c : cases) {
    // Preset to a number that no case expects, so a column of a variation must write it.
    int second = -7;
    const int v = doc.ColumnToVariation(c.column, second);
    if (c.variation == -2) {
      // Any number below -1 will do: callers may test for less than -1 but should not rely on an
      // exact value, as -1 alone has a fixed meaning.
      EXPECT_LT(v, -1) << c.column;
    } else {
      EXPECT_EQ(v, c.variation) << c.column;
      EXPECT_EQ(second, c.second) << c.column;
    }
  }
  EXPECT_EQ(doc.GetResultColumnName(-1), "Step");
  EXPECT_EQ(doc.GetResultColumnName(1), "C");
  EXPECT_EQ(doc.GetResultColumnName(2), "");
  EXPECT_NE(doc.GetResultColumnName(3).find("X"), std::string::npos);
  EXPECT_NE(doc.GetResultColumnName(4).find("Y"), std::string::npos);
  EXPECT_EQ(doc.GetResultColumnName(6), "");
}

TEST(ResultsTable, TheExportHoldsTheValuesAndTheTextsOfTheCodes) {
  const fs::path folder = Scratch("kv_results_export");
  CSADoc doc;
  // Without values: the header is the step column alone.
  EXPECT_EQ(doc.ResultsText(), "Step\t\r\n");
  doc.values.items.resize(2);
  doc.values.items[0].name = "Stored energy";
  doc.values.items[1].name = "Flux";
  for (int step : {0, 1, 2}) {
    CLProblem p(&doc);
    p.step = static_cast<std::uint32_t>(step);
    // A repeat above 1 is appended to the step, so step 2 with repeat 3 becomes "2_3", while a
    // repeat of 1 leaves the bare step number.
    p.repeat = step == 2 ? 3 : 1;
    p.results.resize(2);
    // The table shows five significant digits: 1.234567e-11 times 2 is 2.469134e-11 and appears as
    // 2.4691e-11.
    p.results[0].value = 1.234567e-11 * (step + 1);
    p.results[0].secondValue = kNoSecondValue;
    // A code in place of a number must come out as its text, without a second value behind it.
    p.results[1].value = step == 1 ? kEmptyContour : 2.5;
    // Only a real second value brings the " / 0.5" part; kNoSecondValue leaves it out.
    p.results[1].secondValue = step == 2 ? 0.5 : kNoSecondValue;
    doc.AddProblem(p);
  }
  const std::string expected = "Step\tStored energy\tFlux\t\r\n"
                               "0\t1.2346e-11\t2.5\t\r\n"
                               "1\t2.4691e-11\tEmpty contour\t\r\n"
                               "2_3\t3.7037e-11\t2.5 / 0.5\t\r\n";
  EXPECT_EQ(doc.ResultsText(), expected);
  ASSERT_TRUE(doc.WriteResultsFile((folder / "m.txt").string()));
  EXPECT_EQ(ReadAll(folder / "m.txt"), expected);
  // A file that cannot be made: message 845 with the reason, nothing written.
  EXPECT_FALSE(doc.WriteResultsFile((folder / "none" / "m.txt").string()));
  // Only the beginning is compared, because the reason behind it comes from the system.
  EXPECT_EQ(doc.shown.back().rfind("Cannot export to file " + (folder / "none" / "m.txt").string() + ".\r\n\r\n", 0), 0u)
      << doc.shown.back();
  // The export does not create the missing folder on its way to failing.
  EXPECT_FALSE(fs::exists(folder / "none"));
  fs::remove_all(folder);
}

TEST(ResultsTable, TheBaseNameIsTheStudyFileWithoutItsExtensionOrTheTitle) {
  CTVLDoc doc;
  doc.filePath = "/s/m.tvl";
  EXPECT_EQ(doc.GetBaseName(), "/s/m");
  // Without a file path the title stands in, unchanged.
  doc.filePath.clear();
  doc.title = "Study1";
  EXPECT_EQ(doc.GetBaseName(), "Study1");
}

TEST(StudyDocument, ResultsGoOutOfDateByTheFirstReasonThatApplies) {
  const fs::path folder = Scratch("kv_out_of_date");
  for (const char* file : {"p.pbm", "p.mod", "p.des", "lib.des"}) std::ofstream(folder / file) << "x";
  // An hour ago is well before the generation time set below, so untouched files count as
  // unchanged.
  const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const char* file : {"p.pbm", "p.mod", "p.des", "lib.des"}) fs::last_write_time(folder / file, past);
  // Builds a study with nothing out of date: settings older than the generation, files older
  // still, and the same base path now as at generation. Each case then spoils one of these.
  auto fresh = [&] {
    auto doc = std::make_unique<CSADoc>();
    doc->basePath = doc->basePathAtGeneration = (folder / "p.pbm").string();
    doc->modelPath = (folder / "p.mod").string();
    doc->dataPath = (folder / "p.des").string();
    doc->libraryPath = (folder / "lib.des").string();
    doc->settingsTime = Now() - 100;
    doc->generationTime = Now() - 10;
    return doc;
  };
  std::string reason;
  EXPECT_FALSE(fresh()->GetOutOfDateReason(reason));
  struct Case {
    std::function<void(CSADoc&)> change;
    const char* reason;
  };
  // The time lies five minutes ahead so that the file is clearly newer than the generation,
  // however coarse the file system's clock is.
  const auto touch = [&](const char* file) { fs::last_write_time(folder / file, fs::file_time_type::clock::now() + std::chrono::minutes(5)); };
  const auto untouch = [&](const char* file) { fs::last_write_time(folder / file, past); };
  const Case cases[] = {
      {[](CSADoc& d) { d.generatedWithoutErrors = false; }, "There could be some errors during the problem generation."},
      {[](CSADoc& d) { d.generatedMissing = true; }, "Some files for generated problems are missing."},
      {[](CSADoc& d) { d.TouchSettings(); }, "Steps were changed."},
      {[](CSADoc& d) { d.basePath += "x"; }, "Name of the base problem was changed."},
      {[&](CSADoc&) { touch("p.pbm"); }, "Base problem was changed."},
      {[&](CSADoc&) { touch("p.mod"); }, "Model for the base problem was changed."},
      {[&](CSADoc&) { touch("p.des"); }, "Data of the base problem were changed."},
      {[&](CSADoc&) { touch("lib.des"); }, "Library data were changed."},
      {[](CSADoc& d) { d.runStatus = kRunCancelled; }, "Problem generation or solving was cancelled by user."},
      {[](CSADoc& d) {
         CLProblem p(&d);
         // A message on a problem is enough to make it count as not solved.
         p.AddMessage("failed");
         d.problems.push_back(p);
       },
       "Some problems were not solved successfully."},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CSADoc> doc = fresh();
    c.change(*doc);
    // Cleared so that the text of the case before cannot be taken for the answer of this one.
    reason.clear();
    EXPECT_TRUE(doc->GetOutOfDateReason(reason)) << c.reason;
    EXPECT_EQ(reason, c.reason);
    // The file times outlast the document, so they are put back after each case; otherwise a
    // touched file would be reported in the next ones too.
    for (const char* file : {"p.pbm", "p.mod", "p.des", "lib.des"}) untouch(file);
  }
  // Without data and library files only the base and model files count; a base problem that
  // was never generated says nothing.
  std::unique_ptr<CSADoc> doc = fresh();
  doc->dataPath.clear();
  doc->libraryPath.clear();
  // The library file is newer than the generation now, but with an empty library path nobody asks
  // for its time.
  touch("lib.des");
  EXPECT_FALSE(doc->GetOutOfDateReason(reason));
  // A generation time of 0 means never generated. That comes before the other checks, so even the
  // cancelled run is not reported.
  doc->generationTime = 0;
  doc->runStatus = kRunCancelled;
  EXPECT_FALSE(doc->GetOutOfDateReason(reason));
  // A file whose state cannot be read ends the checks.
  doc = fresh();
  // The cancelled run would be a reason by itself. It is not reached, because the file checks come
  // first and the missing model file ends them with false.
  doc->runStatus = kRunCancelled;
  fs::remove(folder / "p.mod");
  EXPECT_FALSE(doc->GetOutOfDateReason(reason));
  fs::remove_all(folder);
}

TEST(StudyDocument, AMissingBaseProblemIsRefusedAndChangesNothing) {
  CSADoc doc;
  doc.basePath = "/kept.pbm";
  // The refusal must come before any change: the old path stays, and no problem row is made for
  // the new one.
  EXPECT_FALSE(doc.SetBaseProblem("/nowhere/motor.pbm"));
  EXPECT_EQ(doc.shown.back(), "Problem /nowhere/motor.pbm does not exist.");
  EXPECT_EQ(doc.basePath, "/kept.pbm");
  EXPECT_TRUE(doc.problems.empty());
}

TEST(StudyDocument, OnlyAWorkingFolderEndingInTheToolsSuffixIsCleaned) {
  // The three near misses are the suffix without a study name in front, a folder without the
  // suffix, and a folder below one that has it.
  for (const char* folder : {"_TVL_Files", "/work/motor", "/work/motor_TVL_Files/x"}) {
    CSADoc doc;
    doc.configuredFolder = folder;
    EXPECT_FALSE(doc.CleanGeneratedFiles()) << folder;
  }
}

TEST(StudyDocument, ANewStudyStartsFromTheHistory) {
  // The history is shared by all documents of the process. It is emptied here and again at the end
  // so that neither this test nor a later one depends on the order of the tests.
  ToolHistory() = History();
  {
    CSADoc doc;
    ASSERT_TRUE(doc.OnNewDocument());
    EXPECT_EQ(doc.stepType, 0);
    EXPECT_EQ(doc.propertyChangeMethod, 1);
    EXPECT_EQ(doc.selectionText, "<Select contour>");
    // Column -1 is the step column, so a new study plots over the steps.
    EXPECT_EQ(doc.xColumn, -1);
    EXPECT_TRUE(doc.problems.empty()) << "no base problem in the history";
    doc.propertyChangeMethod = 2;
    // Closing the document writes its choices to the history; the next study finds the method 2
    // there.
    doc.OnCloseDocument();
  }
  // The test creates no such file. Taking a path over from the history does not refuse it, unlike
  // SetBaseProblem.
  ToolHistory().Set("BaseProblem", "/w/p.pbm");
  CSADoc next;
  ASSERT_TRUE(next.OnNewDocument());
  EXPECT_EQ(next.propertyChangeMethod, 2);
  EXPECT_EQ(next.basePath, "/w/p.pbm");
  // A known base problem gives the new study one row from the start, the base itself as step 0.
  ASSERT_EQ(next.problems.size(), 1u);
  EXPECT_EQ(next.problems[0].step, 0u);
  COPDoc opt;
  ASSERT_TRUE(opt.OnNewDocument());
  EXPECT_EQ(opt.maxProblems, 100);
  EXPECT_EQ(opt.defaultVariationKind, 1);
  CTADoc tolerance;
  ASSERT_TRUE(tolerance.OnNewDocument());
  EXPECT_EQ(tolerance.runs, 20);
  ToolHistory() = History();
}

}  // namespace
}  // namespace tvl_test
