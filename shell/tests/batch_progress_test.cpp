// The progress line of a batch solve on a terminal.
#include <gtest/gtest.h>

#include "shell/batch_progress.h"

namespace {

TEST(BatchProgress, LineNamesTheProblemThePhaseAndThePercentage) {
  struct Case {
    std::string status, solverStatus;
    bool solverLayout;
    int bars[3];
    int phase;
    std::string line;
  };
  const Case cases[] = {
      {"", "", false, {0, 0, 0}, 9, "busbar.pbm: starting"},
      {"", "", false, {0, 40, 0}, 3, "busbar.pbm: solving 40%"},
      {"", "", false, {0, 0, 100}, 8, "busbar.pbm: post-processing 100%"},
      {"", "", false, {0, 0, 0}, 1, "busbar.pbm: importing linked results"},
      {"Assembling", "Iteration 3", true, {10, 75, 0}, 4, "busbar.pbm: Iteration 3 75%"},
      {"Assembling", "", true, {10, 0, 0}, 4, "busbar.pbm: Assembling 10%"},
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

TEST(BatchProgress, QuietSolvesReachTheObserver) {
  std::shared_ptr<SolveDialog> seen;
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
#include "solvers/entry/solve_steps.h"
#include "testing/temp_folder.h"

namespace {

TEST(BatchProgress, ABatchSolveIsQuietAndItsDialogReachesTheObserver) {
  kv::test::TempFolder folder;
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
  shown->autoDelete = false;
  shown->AddView(&view);

  const auto outcomes = kv::shell::RunBatch(
      app, {(folder / "busbar.pbm").string(), (folder / "heat_sink_fin.pbm").string()}, {});
  SetQuietSolveObserver(previous);
  kv::solvers::SetSolveSteps(previousSteps);
  ASSERT_EQ(outcomes.size(), 2u);
  EXPECT_TRUE(outcomes[0].solved) << outcomes[0].reason;
  EXPECT_TRUE(outcomes[1].solved) << outcomes[1].reason;
  EXPECT_TRUE(quietDuringSolve);
  EXPECT_FALSE(app.IsQuiet()) << "the quiet flag is restored";
  ASSERT_NE(seen, nullptr);
  EXPECT_TRUE(seen->IsClosed());
  EXPECT_EQ(seen->GetSnapshot().bars[1], 50);
  EXPECT_EQ(app.GetProblemDocuments(), std::vector<CProblemDoc*>{shown})
      << "the problem opened only for the batch is closed, the one in a window stays";
  shown->RemoveView(&view);
  shown->autoDelete = true;
  EXPECT_TRUE(host.Prompts().empty()) << "nothing was asked";
}

}  // namespace
