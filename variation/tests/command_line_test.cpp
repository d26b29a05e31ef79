// The optimisation study's command language and the reading of its runs box, on a study whose
// points are evaluated by a stand-in (no main program): which lines evaluate which point,
// which are refused with which reply, and what the reply of an evaluation says.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

using namespace tvl;

/// An optimisation study whose points are rows with two values, the first the sum of the point.
class PointStudy : public COPDoc {
public:
  // The two variations together take three numbers, which is why the lines in the tests below that
  // hold two or four numbers are refused.
  PointStudy() {
    CLVariation property;
    property.kind = kPropertyChange;
    CLVariation move;
    move.kind = kGeometric;
    move.geometricKind = kMove;
    move.anyDirection = true;
    move.first = 1;
    variations.items = {property, move};
    values.items.resize(2);
  }
  // The cancel check comes before anything is recorded, so a cancelled call leaves neither a point
  // nor a row. With cancelAfter = 3 the fourth call returns kPointCancelled and points stays at
  // three entries.
  PointOutcome EvaluateOne(const std::vector<double>* point, bool base, bool) override {
    if (cancelAfter >= 0 && static_cast<int>(points.size()) >= cancelAfter) return {kPointCancelled, 0};
    // The base point is recorded as an empty vector, and point is not dereferenced for it, so it
    // may be null there.
    points.push_back(base ? std::vector<double>{} : *point);
    CLProblem row(this);
    row.step = static_cast<std::uint32_t>(problems.size());
    row.results.resize(2);
    double sum = 0;
    if (point && !base)
      for (double v : *point) sum += v;
    // The sum makes the reply predictable: 0.5 + 0.001 - 2 gives -1.499. The second value holds a
    // no-value code, so the reply must show its text instead of a number.
    row.results[0].value = sum;
    row.results[1].value = kCannotMakeContour;
    AddProblem(row);
    // The row is added whatever outcome says, so a test that sets a failure status still gets a
    // row.
    return {outcome, sum};
  }
  // Only the rows go; points is kept, so a test can see what was evaluated both before and after a
  // clear.
  void ClearResults() override {
    problems.clear();
    ++clears;
  }
  std::vector<std::vector<double>> points;
  int clears = 0;
  int outcome = kPointDone;
  // A negative number never cancels; 0 would cancel the very first call.
  int cancelAfter = -1;
};

TEST(CommandLanguage, LinesOfNumbersEvaluateAPointOfTheStudysParameters) {
  struct Case {
    const char* line;
    bool understood;
    std::vector<double> point;  // empty: nothing evaluated
    const char* reply;
  };
  // A word that is no number is reported ahead of a wrong count: "Clr" is also one entry instead
  // of three, yet the reply names the word. In the reply of an evaluated point a blank follows
  // each value, the last one too.
  const Case cases[] = {
      {"0.5 1e-3 -2", true, {0.5, 1e-3, -2}, "-1.499 Cannot make contour "},
      {"  \t1,5\t 2   3  ", true, {1.5, 2, 3}, "6.5 Cannot make contour "},  // a decimal comma; any blanks
      {"0.5 1e-3", false, {}, "Wrong number of variations: 0.5 1e-3"},
      {"1 2 3 4", false, {}, "Wrong number of variations: 1 2 3 4"},
      {"Clr", false, {}, "Sorry, Clr should be a number."},
      {"StartCalc", false, {}, "Sorry, StartCalc should be a number."},
      {"1 x 3", false, {}, "Sorry, x should be a number."},
      {"1.5.2 1 1", false, {}, "Sorry, 1.5.2 should be a number."},
  };
  for (const Case& c : cases) {
    PointStudy study;
    // A preset text, so that a command that left the reply untouched would fail the comparison.
    study.reply = "before";
    EXPECT_EQ(study.ExecuteCommandLine(c.line), c.understood) << c.line;
    EXPECT_EQ(study.reply, c.reply) << c.line;
    if (c.point.empty()) {
      EXPECT_TRUE(study.points.empty()) << c.line;
      // The refusal is shown to the user as well.
      EXPECT_EQ(study.shown.back(), c.reply);
    } else {
      ASSERT_EQ(study.points.size(), 1u) << c.line;
      EXPECT_EQ(study.points[0], c.point) << c.line;
    }
  }
}

TEST(CommandLanguage, ClearWordsEvaluateTheBaseAgainAndBlankLinesDoNothing) {
  // Case is ignored and only the beginning of the word counts, so "clearance" clears too, while
  // "Clr" in the test above does not.
  for (const char* line : {"Clear", "CLEARALL", "clearance"}) {
    PointStudy study;
    EXPECT_TRUE(study.ExecuteCommandLine(line)) << line;
    EXPECT_EQ(study.clears, 1) << line;
    ASSERT_EQ(study.points.size(), 1u) << line;
    EXPECT_TRUE(study.points[0].empty()) << "the base point";
  }
  PointStudy study;
  study.reply = "kept";
  for (const char* line : {"", "   ", "\t\t"}) EXPECT_TRUE(study.ExecuteCommandLine(line));
  EXPECT_EQ(study.reply, "kept");
  EXPECT_TRUE(study.points.empty());
}

TEST(CommandLanguage, MoreThanAHundredNumbersAreRefusedLikeAWrongCount) {
  PointStudy study;
  std::string line;
  for (int i = 0; i < 101; ++i) line += "1 ";
  EXPECT_FALSE(study.ExecuteCommandLine(line));
  // rfind with position 0 tests for a prefix; the rest of the reply is left open.
  EXPECT_EQ(study.reply.rfind("Wrong number of variations: ", 0), 0u);
}

TEST(CommandLanguage, TheReplyOfAFailedPointIsItsStatus) {
  const std::pair<int, const char*> cases[] = {{kPointCancelled, "Cancelled"},
                                               {kPointLimit, "Maximum number of problems reached"},
                                               {kPointNotGenerated, "Cannot generate problem"},
                                               {kPointNotSolved, "Cannot solve problem"}};
  for (const auto& [status, text] : cases) {
    PointStudy study;
    study.outcome = status;
    // Understood, whatever became of the point.
    EXPECT_TRUE(study.ExecuteCommandLine("1 2 3"));
    EXPECT_EQ(study.status, status);
    EXPECT_EQ(study.reply, text);
  }
}

TEST(CommandLanguage, TheRunsBoxGivesTheMaximumNumberOfProblems) {
  struct Case {
    const char* text;
    bool accepted;
    int maximum;
  };
  // Blanks around the number are skipped and text after the digits is ignored, so "5x" gives 5.
  // Each case has a new study, so the 100 after a refusal cannot come from an earlier case.
  const Case cases[] = {{"Unlim", true, kUnlimitedProblems}, {"\xD0\x9D\xD0\xB5\xD0\xBE\xD0\xB3\xD1\x80", true, kUnlimitedProblems},
                        {" 40 ", true, 40}, {"5x", true, 5}, {"0", false, 100},
                        {"-5", false, 100},  {"ten", false, 100}, {"", false, 100}};
  for (const Case& c : cases) {
    PointStudy study;
    EXPECT_EQ(study.ReadMaxProblems(c.text), c.accepted) << c.text;
    EXPECT_EQ(study.maxProblems, c.maximum) << c.text;
    if (!c.accepted) { EXPECT_EQ(study.shown.back(), "Number of runs should be a positive integer."); }
  }
}

TEST(CommandLanguage, ACommandFileRunsFromTheBaseLineByLineUntilCancelled) {
  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "kv_points.txt";
  {
    // The inner block closes the stream, so the whole text is on disk before the study reads it.
    std::ofstream out(file);
    // Six lines, two of them blank, and one ending in a carriage return: four points, which with
    // the base make the five expected below.
    out << "1 0 0\r\n\n2 0 0\n   \n3 0 0\n4 0 0\n";
  }
  PointStudy study;
  EXPECT_TRUE(study.LoadStepsFromFile(file.string(), true));
  EXPECT_EQ(study.clears, 1);
  ASSERT_EQ(study.points.size(), 5u);
  EXPECT_TRUE(study.points[0].empty());
  EXPECT_EQ(study.points[4], (std::vector<double>{4, 0, 0}));
  EXPECT_EQ(study.problems.size(), 5u);

  PointStudy cancelled;
  cancelled.cancelAfter = 3;  // the base and two points, then the user cancels
  // Cancelling is not a failure to load: the result is still true, and the reply tells what
  // happened.
  EXPECT_TRUE(cancelled.LoadStepsFromFile(file.string(), true));
  EXPECT_EQ(cancelled.points.size(), 3u);
  EXPECT_EQ(cancelled.reply, "Cancelled");

  PointStudy missing;
  EXPECT_FALSE(missing.LoadStepsFromFile((file.string() + ".gone"), true));
  EXPECT_EQ(missing.shown.back(), "Cannot open " + file.string() + ".gone.");
  // Both runs above read this file, so it can be removed only after them.
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace tvl_test
