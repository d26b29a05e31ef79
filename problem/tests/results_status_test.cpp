/*
 * Checks how a problem's results are judged against their inputs, by comparing small made-up time
 * stamps on files and on open documents. CheckResultsStatus gives 0 for results that are up to
 * date, -1 for results that are stale or absent, -2 for a missing input and -3 for trouble with a
 * linked problem. CheckSolveInputs asks only whether a solve could start, and adds -4 for a time
 * schedule that cannot be run. Both write the reason to a text, which the tests compare with the
 * expected message.
 */
#include <gtest/gtest.h>

#include <limits>

#include "problem/problem_texts.h"
#include "problem/status/results_status.h"
#include "problem/tests/problem_fixture.h"

namespace {

using problem_testing::ProblemTest;
using problem_testing::WriteStampedFile;

class ResultsStatusTest : public ProblemTest {
protected:
  // The fixture's problem names model.mod in the test folder as its model, so each test writes
  // that file with the stamp it needs.
  CProblemDoc* Problem(const std::string& name, std::int32_t stamp) {
    CProblemDoc* doc = NewProblem(name, 2);
    doc->timeStamp = stamp;
    return doc;
  }
  // All calls share one text, so a message has to be checked before the next call replaces it.
  int Status(CProblemDoc& doc) { return CheckResultsStatus(doc, &text); }
  std::string text;
};

TEST_F(ResultsStatusTest, ResultsNewerThanProblemAndModelAreUpToDate) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "p.res", 2000, "RS");
  CProblemDoc* doc = Problem("p.pbm", 1500);
  EXPECT_EQ(Status(*doc), 0);
  EXPECT_EQ(text, "");
  EXPECT_EQ(CheckSolveInputs(*doc, &text), 0);
}

TEST_F(ResultsStatusTest, EqualStampsCountAsUpToDate) {
  WriteStampedFile(folder / "model.mod", 2000);
  WriteStampedFile(folder / "p.res", 2000, "RS");
  // Only a strictly later input makes results stale. Stamps are whole numbers, so a file written
  // in the same tick as the results must not count as newer.
  EXPECT_EQ(Status(*Problem("p.pbm", 2000)), 0);
}

TEST_F(ResultsStatusTest, StaleOrMissingResultsAndMissingInputs) {
  WriteStampedFile(folder / "model.mod", 3000);
  WriteStampedFile(folder / "p.res", 2000, "RS");
  CProblemDoc* doc = Problem("p.pbm", 1000);
  EXPECT_EQ(Status(*doc), -1);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsOlderThanModel));
  // Now both the problem (2500) and the model (3000) are later than the results (2000). The
  // message names the problem, so it is checked before the model.
  doc->timeStamp = 2500;
  EXPECT_EQ(Status(*doc), -1);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsOlderThanProblem));

  std::remove((folder / "p.res").c_str());
  EXPECT_EQ(Status(*doc), -1);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsMissing));

  // The results are later than everything, yet a missing model still wins: the answer is -2, not
  // 0.
  WriteStampedFile(folder / "p.res", 5000, "RS");
  std::remove((folder / "model.mod").c_str());
  EXPECT_EQ(Status(*doc), -2);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgModelMissing));
  EXPECT_EQ(CheckSolveInputs(*doc, &text), -2);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgModelMissing));

  // A slot with no name counts as a missing model, just like a name without a file.
  doc->files[kModelSlot].clear();
  EXPECT_EQ(CheckSolveInputs(*doc, &text), -2);
}

TEST_F(ResultsStatusTest, AnExtendedModelsStored3dModelIsAnInputOfItsProblem) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "p.res", 2000, "RS");
  CProblemDoc* doc = Problem("p.pbm", 1000);
  doc->geometryClass = 2;
  EXPECT_EQ(Status(*doc), 0);  // no stored 3D model: the 2D model file answers
  // For class 2 the file with .3d added to the model's name counts too. It is later than the
  // results (2500 against 2000), although the 2D model stays at 1000.
  WriteStampedFile(folder / "model.mod.3d", 2500);
  EXPECT_EQ(Status(*doc), -1);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsOlderThanModel));
  // A plane problem does not read the 3D model.
  doc->geometryClass = 0;
  EXPECT_EQ(Status(*doc), 0);
  doc->geometryClass = 2;
  WriteStampedFile(folder / "model.mod.3d", 1500);
  EXPECT_EQ(Status(*doc), 0);
}

TEST_F(ResultsStatusTest, DataFileMissingOrNewerAndOpenModifiedDocuments) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "p.res", 2000, "RS");
  CProblemDoc* doc = Problem("p.pbm", 1000);
  doc->files[kDataSlot] = folder / "data.dht";
  EXPECT_EQ(CheckSolveInputs(*doc, &text), -2);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgDataMissing));
  // One past the results' stamp of 2000 is enough to make them stale.
  WriteStampedFile(folder / "data.dht", 2001, "DH");
  EXPECT_EQ(Status(*doc), -1);
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsOlderThanData));

  // Labels held by the problem answer for their file; modified labels are newer than any file.
  auto labels = std::make_shared<problem_testing::FakeLabels>();
  labels->stamp = 1500;
  labelFiles[folder / "data.dht"] = labels;
  // The file on disk still has 2001, but once the labels are loaded their own stamp of 1500 is
  // used, so the results become current again.
  doc->LoadDataLabels();
  EXPECT_EQ(Status(*doc), 0);
  labels->modified = true;
  EXPECT_EQ(Status(*doc), -1);

  // Reset first, so that the open model is the only possible reason for the next answer.
  labels->modified = false;
  problem_testing::FakeModel* model = NewModel("model.mod");
  model->SetModifiedFlag(true);
  EXPECT_EQ(Status(*doc), -1) << "an open model with unsaved changes makes results stale";
  EXPECT_EQ(text, kv::common::LoadResString(kMsgResultsOlderThanModel));
}

TEST_F(ResultsStatusTest, LinkedProblemsResultsAndSolvingState) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "p.res", 3000, "RS");
  CProblemDoc* heat = Problem("heat.pbm", 1200);
  CProblemDoc* stress = NewProblem("p.pbm", 4);
  stress->timeStamp = 1200;
  ASSERT_EQ(stress->AddLinkTo(2, folder / "heat.pbm", heat->GetProps(), nullptr, 0, 0), 0);

  // heat.pbm is open but never solved, so the stress problem has nothing to read from it.
  EXPECT_EQ(CheckSolveInputs(*stress, &text), -3) << "the linked problem has no results";
  EXPECT_NE(text.find("heat.res"), std::string::npos);
  EXPECT_EQ(Status(*stress), -3);

  WriteStampedFile(folder / "heat.res", 2000, "RS");
  EXPECT_EQ(Status(*stress), 0);
  EXPECT_EQ(CheckSolveInputs(*stress, &text), 0);

  // The linked results exist and are older than p.res, but a running solve is about to replace
  // them. This gives -1, as for any newer input, and not -3.
  heat->SetSolving(true);
  EXPECT_EQ(Status(*stress), -1) << "a linked problem that is solving is newer than anything";
  EXPECT_NE(text.find("heat.res"), std::string::npos);
  heat->SetSolving(false);

  // heat.res (2000) is now older than its own problem (2500). This is refused even though p.res,
  // at 3000, is later than both.
  heat->timeStamp = 2500;
  EXPECT_EQ(CheckSolveInputs(*stress, &text), -3) << "the linked results are older than the linked problem";
  EXPECT_NE(text.find("heat.pbm"), std::string::npos);
}

TEST_F(ResultsStatusTest, AMissingLinkedProblemGivesItsMessage) {
  WriteStampedFile(folder / "model.mod", 1000);
  WriteStampedFile(folder / "p.res", 3000, "RS");
  WriteStampedFile(folder / "gone.res", 2000, "RS");
  CProblemDoc* stress = NewProblem("p.pbm", 4);
  stress->timeStamp = 1200;
  // The link is filled in by hand, because AddLinkTo needs the properties of the linked problem
  // and gone.pbm does not exist. Its results file does exist, which shows that results alone are
  // not enough.
  ProblemLink link;
  link.SetType(2, 2);
  link.file = folder / "gone.pbm";
  stress->SetLink(link, 0);
  EXPECT_EQ(Status(*stress), -3);
  EXPECT_EQ(text, ProblemText(kMsgLinkedProblemMissing, std::string("gone.pbm")));
  EXPECT_EQ(CheckSolveInputs(*stress, &text), -3);
}

TEST(ResultStatusTextTest, ListedPairsOnly) {
  // Two codes may share one text, and a pair that is not listed gives an empty string.
  EXPECT_EQ(ResultStatusText(-1, 14), ResultStatusText(-1, 13));
  EXPECT_FALSE(ResultStatusText(-2, 41).empty());
  EXPECT_EQ(ResultStatusText(-1, 20), "");
  EXPECT_EQ(ResultStatusText(-3, 30), "") << "detailed only";
}

}  // namespace

TEST_F(ResultsStatusTest, ATimeScheduleThatCannotBeRunIsRefusedNamingTheValue) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 3);
  // In both schedules element 1 is the end time and element 2 the interval or step. This pair is
  // valid, so each case below fails only through the one value it changes.
  doc->outputSchedule = {0, 1, 0.1f, 0};
  doc->computeSchedule = {0, 1, 0.05f, 0};
  EXPECT_EQ(CheckSolveInputs(*doc, &text), 0);
  struct Case {
    const char* name;
    TimeSchedule output, compute;
    std::string expected;
  };
  const std::string end = kv::common::LoadResString(kv::res::kelvane::IDS_SCHEDULE_END_TIME);
  const std::string interval = kv::common::LoadResString(kv::res::kelvane::IDS_SCHEDULE_OUTPUT_INTERVAL);
  const Case cases[] = {
      {"end not a number", {0, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0}, {0, 1, 0.05f, 0},
       ProblemText(kMsgScheduleNotFinite, end, std::numeric_limits<double>::quiet_NaN())},
      {"denormal interval", {0, 1, 1.4e-45f, 0}, {0, 1, 0.05f, 0},
       ProblemText(kMsgScheduleTooSmall, interval, static_cast<double>(1.4e-45f))},
      {"far end", {0, 3.4e38f, 0.1f, 0}, {0, 1, 0.05f, 0}, {}},
  };
  // The tiny interval is above zero, so a plain sign test would accept it, but 1 / 1.4e-45 is
  // about 7e44, past the largest float. The far end is finite too; it fails because 3.4e38 / 0.1
  // asks for far too many layers. Its empty expected text selects the check for a part of the
  // message.
  for (const Case& c : cases) {
    doc->outputSchedule = c.output;
    doc->computeSchedule = c.compute;
    EXPECT_EQ(CheckSolveInputs(*doc, &text), -4) << c.name;
    if (c.expected.empty()) {
      EXPECT_NE(text.find("65535"), std::string::npos) << c.name;  // the layers it asks for
    } else {
      EXPECT_EQ(text, c.expected) << c.name;
    }
  }
  // A kind that is not transient keeps no schedule to check.
  CProblemDoc* steady = NewProblem("s.pbm", 2);
  // The same NaN end time that gave -4 above is ignored for kind 2.
  steady->outputSchedule = {0, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0};
  EXPECT_EQ(CheckSolveInputs(*steady, &text), 0);
}
