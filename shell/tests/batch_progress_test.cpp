// The progress of a batch solve: the phase lines on a terminal, the finished lines elsewhere.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "shell/batch_progress.h"
#include "testing/temp_folder.h"

namespace {

TEST(BatchProgress, LineNamesTheProblemThePhaseAndThePercentage) {
  struct Case {
    std::string status, solverStatus;
    bool solverLayout;
    int bars[3];
    int phase;
    std::string line;
  };
  // The phase picks the wording and the bar. Phase 3 reads the middle bar, so {0, 40, 0} gives
  // 40%, and phase 8 reads the last one. In the solver layout the percentage follows the text
  // shown: with {10, 75, 0} the solver's own "Iteration 3" goes with 75%, but when that text is
  // empty "Assembling" goes with 10%. Starting and importing show no percentage.
  const Case cases[] = {
      {"", "", false, {0, 0, 0}, 9, "busbar.pbm: starting"},
      {"", "", false, {0, 40, 0}, 3, "busbar.pbm: solving 40%"},
      {"", "", false, {0, 0, 100}, 8, "busbar.pbm: post-processing 100%"},
      {"", "", false, {0, 0, 0}, 1, "busbar.pbm: importing linked results"},
      {"Assembling", "Iteration 3", true, {10, 75, 0}, 4, "busbar.pbm: solving: Iteration 3 75%"},
      {"Assembling", "", true, {10, 0, 0}, 4, "busbar.pbm: solving: Assembling 10%"},
      {"Field recovery", "", false, {0, 0, 30}, 8, "busbar.pbm: post-processing: Field recovery 30%"},
  };
  for (const Case& c : cases) {
    SolveDialog::Snapshot snapshot;
    snapshot.statusLine = c.status;
    snapshot.solverStatusLine = c.solverStatus;
    snapshot.solverLayout = c.solverLayout;
    for (int i = 0; i < 3; ++i) snapshot.bars[i] = c.bars[i];
    EXPECT_EQ(kv::shell::BatchProgressLine("busbar.pbm", snapshot, c.phase), c.line);
  }
}

std::string ReadText(const std::filesystem::path& path) {
  // Binary mode keeps the carriage returns as written, which the tests look for. A file that can't
  // be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// Waits until the file holds the text (at most two seconds).
bool WaitForText(const std::filesystem::path& path, const std::string& text) {
  // 400 rounds of 5 ms make the two seconds; the time spent reading comes on top.
  for (int i = 0; i < 400; ++i) {
    // The search covers everything written so far, so a state that a carriage return has since
    // overwritten on the screen is still found.
    if (ReadText(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

/// The text as a terminal shows it: each line's last state after its carriage returns.
std::vector<std::string> ShownLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Only text closed by a newline becomes a line; an unfinished tail is dropped.
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    std::string line = text.substr(start, end - start);
    // Keeps what follows the last carriage return: "p: solving 40%\rp: solving 90%" becomes "p:
    // solving 90%". Trailing blanks are then cut, so padding that wipes a longer earlier text does
    // not count.
    line = line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

TEST(BatchProgress, OnATerminalEveryPhaseKeepsALineWithItsPercentage) {
  kv::test::TempFolder folder;
  const std::filesystem::path path = folder / "err.txt";
  // The waits below read this file through a second stream while it is still open, so they succeed
  // only once the reporter's text has left the stdio buffer.
  std::FILE* out = std::fopen(path.c_str(), "w+");
  ASSERT_NE(out, nullptr);
  {
    // The flag selects the terminal form, 2 is the number of problems in the batch and 5 ms the
    // refresh interval. The block around the reporter destroys it before its stream is closed.
    kv::shell::BatchProgress progress(out, true, 2, std::chrono::milliseconds(5));
    progress.Begin("rl_coil.pbm");
    auto dialog = std::make_shared<SolveDialog>();
    ObserveQuietSolve(dialog);
    // Each state is awaited before the next one is set; otherwise two changes could fall within
    // one interval and the earlier text would never be written.
    ASSERT_TRUE(WaitForText(path, "rl_coil.pbm: starting"));
    dialog->SetPhase(2);
    dialog->SetProgress(40, SolveDialog::kSolverBar);
    ASSERT_TRUE(WaitForText(path, "rl_coil.pbm: solving 40%"));
    dialog->SetProgress(90, SolveDialog::kSolverBar);
    ASSERT_TRUE(WaitForText(path, "rl_coil.pbm: solving 90%"));
    // The change of phase must end the solving line with a newline, so that its last state, 90%,
    // stays on the screen while post-processing starts a new line.
    dialog->SetPhase(8);
    dialog->SetProgress(100, SolveDialog::kSimpleBar);
    ASSERT_TRUE(WaitForText(path, "rl_coil.pbm: post-processing 100%"));
    dialog->Close();
    progress.End(true);
    // A problem that never reached a phase (it could not be opened) leaves no line.
    progress.Begin("missing.pbm");
    progress.End(false);
  }
  std::fclose(out);
  const std::string text = ReadText(path);
  // "starting" and "solving 40%" are in the raw text too, but later states of the same line
  // replaced them.
  EXPECT_EQ(ShownLines(text), (std::vector<std::string>{"rl_coil.pbm: solving 90%", "rl_coil.pbm: post-processing 100%"}))
      << text;
  // Searches the raw text and not the shown lines, so even a name written and then overwritten
  // would fail.
  EXPECT_EQ(text.find("missing.pbm"), std::string::npos) << text;
}

TEST(BatchProgress, ElsewhereEveryFinishedProblemGetsOneLine) {
  kv::test::TempFolder folder;
  const std::filesystem::path path = folder / "err.txt";
  std::FILE* out = std::fopen(path.c_str(), "w+");
  ASSERT_NE(out, nullptr);
  {
    kv::shell::BatchProgress progress(out, false, 2, std::chrono::milliseconds(5));
    progress.Begin("busbar.pbm");
    auto dialog = std::make_shared<SolveDialog>();
    ObserveQuietSolve(dialog);
    dialog->SetPhase(2);
    dialog->SetProgress(40, SolveDialog::kSolverBar);
    // Several 5 ms intervals pass here, time enough for a reporter in the terminal form to write a
    // phase line. This gives the checks for carriage returns and for exactly two lines their
    // force.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    dialog->Close();
    progress.End(true);
    progress.Begin("damaged.pbm");
    // No dialog was handed over for this problem, yet it still gets its line and counts as the
    // second of two.
    progress.End(false);
  }
  std::fclose(out);
  const std::string text = ReadText(path);
  EXPECT_EQ(text.find('\r'), std::string::npos) << text;
  const std::vector<std::string> lines = ShownLines(text);
  ASSERT_EQ(lines.size(), 2u) << text;
  // rfind with position 0 tests for a beginning. The elapsed time varies, so only its leading "0."
  // is fixed, which expects the solve to end within a second.
  EXPECT_EQ(lines[0].rfind("busbar.pbm: solved in 0.", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find(" s (1 of 2)"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "damaged.pbm: not solved (2 of 2)");
}

TEST(BatchProgress, QuietSolvesReachTheObserver) {
  std::shared_ptr<SolveDialog> seen;
  // The observer captures a local variable by reference, so it must be replaced again before the
  // test returns.
  const SolveDialogPresenter previous = SetQuietSolveObserver([&](std::shared_ptr<SolveDialog> d) { seen = d; });
  auto dialog = std::make_shared<SolveDialog>();
  ObserveQuietSolve(dialog);
  EXPECT_EQ(seen, dialog);
  SetQuietSolveObserver(previous);
}

}  // namespace

#include "examples/generator/examples.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/tests/testing/fakes.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"
#include "shell/batch_solve.h"
#include "shell/kelvane_app.h"
#include "problem/steps/solve_steps.h"
#include "testing/temp_folder.h"

namespace {

TEST(BatchProgress, ABatchSolveIsQuietAndItsDialogReachesTheObserver) {
  kv::test::TempFolder folder;
  // Set before the application is made, so that settings looked up under this variable come from
  // the temporary folder and not from the user's own.
  setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  kv::res::kelvane::RegisterAsProgram();
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "busbar"), "");
  kv::doc::HeadlessHost host;
  kv::shell::CKelvaneApp app;
  app.SetDocManager(std::make_unique<kv::doc::DocManager>());
  app.RegisterDocTemplates(false);
  app.InstallDocumentServices();

  bool quietDuringSolve = false;
  kv::solvers::SolveSteps steps;
  // Notes the quiet flag while the solve is running, since it is expected to be off again after
  // the batch. Returning 0 reports success, and the 50 is read back from the dialog at the end.
  steps.solveScalar = [&](CProblemDoc&, SolveDialog& dialog) {
    quietDuringSolve = app.IsQuiet();
    dialog.SetProgress(50, SolveDialog::kSolverBar);
    return 0;
  };
  steps.postProcessResults = [](CProblemDoc&, SolveDialog&) { return 0; };
  const kv::solvers::SolveSteps previousSteps = kv::solvers::SetSolveSteps(steps);
  std::shared_ptr<SolveDialog> seen;
  const SolveDialogPresenter previous = SetQuietSolveObserver([&](std::shared_ptr<SolveDialog> d) { seen = d; });

  // A problem already open in a window is solved where it is and stays open.
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), nullptr, "heat_sink_fin"), "");
  std::string reason;
  bool openedHere = false;
  CProblemDoc* shown = kv::shell::OpenProblemQuietly(app, (folder / "heat_sink_fin.pbm").string(), &reason, &openedHere);
  ASSERT_NE(shown, nullptr) << reason;
  EXPECT_TRUE(openedHere);
  kv::doc::testing::FakeView view;
  // Switched off before the view is attached and on again only after it is removed, so that the
  // document does not delete itself when it loses its last view.
  shown->autoDelete = false;
  shown->AddView(&view);

  const auto outcomes = kv::shell::RunBatch(
      app, {(folder / "busbar.pbm").string(), (folder / "heat_sink_fin.pbm").string()}, {});
  // Put back before the outcomes are checked, because a failing ASSERT leaves the test at once and
  // the observer refers to a local variable.
  SetQuietSolveObserver(previous);
  kv::solvers::SetSolveSteps(previousSteps);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].solved) << outcomes[0].reason;
  EXPECT_TRUE(outcomes[1].solved) << outcomes[1].reason;
  EXPECT_TRUE(quietDuringSolve);
  EXPECT_FALSE(app.IsQuiet()) << "the quiet flag is restored";
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->IsClosed());
  // The shared pointer keeps the dialog readable after it closed. Bar 1 is the one the step wrote
  // through kSolverBar; both problems set it to 50, so it does not matter whose dialog came last.
  EXPECT_EQ(seen->GetSnapshot().bars[1], 50);
  EXPECT_EQ(app.GetProblemDocuments(), std::vector<CProblemDoc*>{shown})
      << "the problem opened only for the batch is closed, the one in a window stays";
  // The view is a local object, so it has to be detached before it goes out of scope ahead of the
  // application.
  shown->RemoveView(&view);
  shown->autoDelete = true;
  EXPECT_TRUE(host.Prompts().empty()) << "nothing was asked";
}

}  // namespace
