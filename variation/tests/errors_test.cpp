// Where messages go: nested problem collectors, the batch log, the user; and the texts of
// failed calls into the main program.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "variation/study/connection.h"
#include "variation/study/errors.h"
#include "variation/study/study_doc.h"

namespace tvl_test {
namespace {

using namespace tvl;

/// Records what reaches the user while it lives.
struct UserBoxes {
  UserBoxes() {
    // The lambda holds this object's address, so a UserBoxes must stay where it was built for as
    // long as the sink is set.
    SetMessageSink([this](const std::string& text, int type) {
      shown.push_back(text);
      return type == kBoxOkCancel ? answer : kAnswerOk;
    });
  }
  // The empty function takes the sink away before shown and answer are destroyed, so a later
  // message cannot write into a dead object.
  ~UserBoxes() { SetMessageSink({}); }
  std::vector<std::string> shown;
  int answer = kAnswerOk;
};

// Collectors nest by scope: the one constructed last is current, and its end hands the role back
// to the one before. Here "first" goes to inner, "second" to outer, and "third", sent after both
// have ended, to the user.
TEST(ErrorCollection, TheInnerCollectorTakesTheMessagesUntilItEnds) {
  UserBoxes user;
  CLProblem outer, inner;
  outer.AddMessage("old");
  {
    CPbmErrorProcessor a(outer);
    EXPECT_TRUE(outer.messages.empty()) << "a new collector empties its record";
    EXPECT_FALSE(outer.hasErrors);
    {
      CPbmErrorProcessor b(inner);
      EXPECT_EQ(ReportMessage("first"), kAnswerOk);
    }
    ReportMessage("second");
  }
  EXPECT_EQ(inner.messages, "first");
  EXPECT_EQ(outer.messages, "second");
  EXPECT_TRUE(outer.hasErrors);
  EXPECT_TRUE(user.shown.empty());
  // Without collectors the user sees it, and a Cancel is passed back.
  user.answer = kAnswerCancel;
  EXPECT_EQ(ReportMessage("third", nullptr, kBoxOkCancel), kAnswerCancel);
  EXPECT_EQ(user.shown, std::vector<std::string>{"third"});
}

TEST(ErrorCollection, AMultiLineMessageStaysWholeAndGoesOnOneLineInTheRow) {
  struct Rows : ResultsList {
    void ShowMessages(const CLProblem& record) override { lines.push_back(record.messagesOneLine); }
    std::vector<std::string> lines;
  } rows;
  CLProblem record;
  CPbmErrorProcessor collector(record, &rows);
  // The row's text gets one space for \r and one for \n, hence two spaces in the expected line,
  // while messages keeps the break. "; " stands only between separate messages.
  ReportMessage("Cannot solve.\r\nThe mesh is empty.");
  ReportMessage("Again");
  EXPECT_EQ(record.messages, "Cannot solve.\r\nThe mesh is empty.; Again");
  EXPECT_EQ(record.messagesOneLine, "Cannot solve.  The mesh is empty.; Again");
  EXPECT_EQ(rows.lines.size(), 2u);
}

TEST(ErrorCollection, TheBatchLogGetsTheFullTextAndTheCollectorTheDetail) {
  UserBoxes user;
  const std::filesystem::path path = std::filesystem::path(::testing::TempDir()) / "kv_batch.log";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(file);
  {
    CBatchModeErrorProcessor batch(file);
    BatchLogRegistration registration(batch);
    const std::string detail = "short";
    EXPECT_EQ(ReportMessage("outside a problem"), kAnswerOk);
    CLProblem record;
    {
      CPbmErrorProcessor collector(record);
      // With a detail given, the message splits: the log receives "full text" and the record
      // "short". Nobody is asked, so even an OK/Cancel box comes back as OK.
      EXPECT_EQ(ReportMessage("full text", &detail, kBoxOkCancel), kAnswerOk);
    }
    EXPECT_EQ(record.messages, "short");
  }
  std::fclose(file);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Outside a problem the batch collector is also the current one: the message twice.
  EXPECT_EQ(text.str(), "outside a problem\r\noutside a problem\r\nfull text\r\n");
  EXPECT_TRUE(user.shown.empty());
  // A batch collector without a log swallows its messages.
  {
    CBatchModeErrorProcessor silent;
    EXPECT_EQ(ReportMessage("dropped"), kAnswerOk);
  }
  EXPECT_TRUE(user.shown.empty());
  std::filesystem::remove(path);
}

TEST(ErrorCollection, AFailureWithoutADetailLeavesItsFullTextInTheRow) {
  // "Problem was not solved." comes with the solver's status text as its detail, which is
  // empty when the solver said nothing.
  CLProblem record;
  {
    CPbmErrorProcessor collector(record);
    const std::string none;
    // The pointer is set but its text is empty. An empty detail counts as none, so the record does
    // not end up with hasErrors and a blank message.
    ReportMessage("Problem was not solved.", &none);
  }
  EXPECT_EQ(record.messages, "Problem was not solved.");
  EXPECT_TRUE(record.hasErrors);
}

TEST(ErrorCollection, FailedCallsIntoTheMainProgramAreReportedWithItsText) {
  UserBoxes user;
  int drops = 0;
  SetConnectionDropper([&] { ++drops; });
  const std::string head = "Error in Kelvane.\nKelvane returns the following message:\n\n";
  struct Case {
    std::int32_t hr;
    const char* description;
    const char* shown;  // nullptr: swallowed
  };
  // A description wins over the code's own text, except that the one about the RPC server is
  // replaced. Without a description the code decides: 0x80040205 lies 5 above 0x80040200 and gives
  // "IDispatch error #5", and a code without a known text is shown in hex.
  const Case cases[] = {
      {static_cast<std::int32_t>(0x80004005u), "The model is locked.", "The model is locked."},
      {static_cast<std::int32_t>(0x80004003u), "", "Invalid pointer"},
      {static_cast<std::int32_t>(0x80040205u), "", "IDispatch error #5"},
      {static_cast<std::int32_t>(0x80991234u), "", "Unknown error 0x80991234"},
      {static_cast<std::int32_t>(0x800706BAu), "", "Kelvane is unavailable."},
      {static_cast<std::int32_t>(0x80004005u), "The RPC server is unavailable.", "Kelvane is unavailable."},
      {static_cast<std::int32_t>(0x8001010Du), "", nullptr},
  };
  for (const Case& c : cases) {
    user.shown.clear();
    EXPECT_EQ(ShowComError(ComError(c.hr, c.description)), kAnswerOk);
    if (c.shown) {
      EXPECT_EQ(user.shown, std::vector<std::string>{head + c.shown}) << c.hr;
    } else {
      EXPECT_TRUE(user.shown.empty());
    }
  }
  // The count matches the two cases shown as unavailable, one recognised by its code and one by
  // its description.
  EXPECT_EQ(drops, 2);
  // Inside a problem the row gets the main program's text alone.
  CLProblem record;
  {
    CPbmErrorProcessor collector(record);
    ShowComError(ComError(static_cast<std::int32_t>(0x80004005u), "Mesh failed."), kBoxOkCancel);
  }
  EXPECT_EQ(record.messages, "Mesh failed.");
  // The dropper refers to the local drops, so it has to go before the test returns.
  SetConnectionDropper({});
}

TEST(MainProgramVersion, TextsGiveFourNumbersComparedFromTheFirst) {
  struct Case {
    const char* text;
    ProgramVersion version;
    bool accepted;
  };
  // The first difference decides, so 9999 in the later places cannot lift 5.0 to 5.1. Parts
  // compare as numbers: 5.10 has ten in second place, not one. Missing parts come out as 0 here.
  const Case cases[] = {{"5.1.0.0", {5, 1, 0, 0}, true},          {"5.0.9999.9999", {5, 0, 9999, 9999}, false},
                        {"6.0.0.0", {6, 0, 0, 0}, true},          {"5.10.0.0", {5, 10, 0, 0}, true},
                        {"6.6", {6, 6, 0, 0}, true},              {"", {0, 0, 0, 0}, false}};
  for (const Case& c : cases) {
    const ProgramVersion v = ParseVersionText(c.text, {0, 0, 0, 0});
    EXPECT_EQ(v, c.version) << c.text;
    EXPECT_EQ(v >= kMinimumVersion, c.accepted) << c.text;
  }
  EXPECT_GT(ParseVersionText("5.10.0.0", {}), kVersion54);
}

// A batch run in a shared folder where another user planted a link at the log's name: the log
// replaces the link, and the file it led to stays as it was.
TEST(ErrorCollection, TheBatchLogReplacesALinkPlantedByAnotherUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "planting a link owned by another user needs root";
  UserBoxes user;
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(::testing::TempDir()) / ("kv_batch_link_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 01777);
  const fs::path secret = folder / "secret";
  std::ofstream(secret) << "root only";
  ::chmod(secret.c_str(), 0600);
  fs::create_symlink(secret, folder / "study.log");
  // lchown changes the owner of the link itself; chown would follow it and change the file it
  // leads to.
  ASSERT_EQ(::lchown((folder / "study.log").c_str(), 65534, 65534), 0);

  CSADoc document;
  // The log takes its folder and name from this path, with .log in place of .tvl, and so lands on
  // the link's name.
  document.filePath = (folder / "study.tvl").string();
  RunBatch(document, [] { ReportMessage("a message of the run"); });

  std::ifstream kept(secret, std::ios::binary);
  std::stringstream keptText;
  keptText << kept.rdbuf();
  EXPECT_EQ(keptText.str(), "root only");
  // is_symlink looks at the name itself and not at its target, so it tells a replaced link from
  // one that was written through.
  EXPECT_FALSE(fs::is_symlink(folder / "study.log"));
  std::ifstream log(folder / "study.log", std::ios::binary);
  std::stringstream logText;
  logText << log.rdbuf();
  EXPECT_NE(logText.str().find("a message of the run\r\n"), std::string::npos) << logText.str();
  fs::remove_all(folder);
}

}  // namespace
}  // namespace tvl_test
