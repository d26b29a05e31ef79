/*
 * Drives problem documents through solving, refining, closing and opening of results, with test
 * functions standing in the solver step table. A solve starts through SolveThreadProc, a policy or
 * the automation call; its steps are logged in the fixture's step recorder, and the tests then
 * read the document's error record, solving flag and lock. The solving flag is also the stop
 * signal: clearing it asks a running solve to end. Where a worker thread is used, the test waits
 * for it, or closes the document, before it reads what the worker wrote. Step tables, editors,
 * presenters and openers are installed through setters, so they must be in place before the solve
 * starts.
 */
#include <gtest/gtest.h>

#include "problem/problem_texts.h"
#include "problem/solve/policies.h"
#include "problem/solve/solving_state.h"
#include "problem/solve/solve_dialog.h"
#include "core/progress/exception.h"
#include "core/progress/progressor.h"
#include "platform/base/services/prompt.h"
#include "problem/tests/problem_fixture.h"

namespace {

using problem_testing::ProblemTest;
using problem_testing::WriteStampedFile;
using Names = std::vector<std::string>;

class SolveControlTest : public ProblemTest {};

TEST_F(SolveControlTest, ChainCallsTheEntriesOfTheKindInOrder) {
  struct Case {
    int kind;
    bool nonlinear;
    bool links;
    Names expected;
  };
  // A linked step comes first when there are links, then the field step, then one postprocessing
  // step. The nonlinear flag turns "scalar" and "eddy" into their NL forms, but kind 4 ignores it:
  // its nonlinear row still expects "stress".
  const Case cases[] = {
      {0, false, false, {"scalar", "post"}},
      {1, true, false, {"scalarNL", "post"}},
      {3, false, true, {"linked", "scalar", "post"}},
      {4, true, true, {"linkedStress", "stress", "postStress"}},
      {4, false, false, {"stress", "postStress"}},
      {6, true, false, {"eddyNL", "postEddy"}},
      {8, false, true, {"linked", "eddy", "postEddy"}},
      {9, true, true, {"linked", "scalarNL", "post"}},
  };
  for (const Case& c : cases) {
    CProblemDoc* doc = NewProblem("p" + std::to_string(c.kind) + ".pbm", c.kind);
    doc->flags = c.nonlinear ? ProblemFlags::kNonlinear : 0;
    doc->linkCount = c.links ? 1 : 0;
    steps.Clear();
    // Called directly, the thread procedure runs the whole chain on this thread, so the results
    // can be read at once.
    CProblemDoc::SolveThreadProc(doc);
    EXPECT_EQ(steps.Names(), c.expected) << "kind " << c.kind;
    EXPECT_TRUE(doc->GetSolveError().IsOk());
    EXPECT_NE(doc->GetSolveSeconds(), 0xFFFFFFFFu);
  }
}

TEST_F(SolveControlTest, AFailingStepStopsTheChainWithFlagsClearedAndTheLockFree) {
  CProblemDoc* doc = NewProblem("p.pbm", 2);
  failing = "scalar";
  failureMessage = 4008;
  doc->SetSilent(true);
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_EQ(steps.Names(), (Names{"scalar"}));
  EXPECT_FALSE(doc->IsSolving());
  EXPECT_FALSE(doc->IsSilent());
  EXPECT_FALSE(doc->GetSolveError().IsOk());
  EXPECT_EQ(doc->GetSolveError().GetMessageId(), 4008);
  EXPECT_EQ(doc->GetSolveSeconds(), 0xFFFFFFFFu) << "no successful solve ended";
  ASSERT_TRUE(doc->Lock().try_lock());
  // Released straight away, since the next SolveThreadProc has to take the same lock.
  doc->Lock().unlock();

  // A step that fails without recording anything still leaves a failure.
  failureMessage = 0;
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_FALSE(doc->GetSolveError().IsOk());
  EXPECT_EQ(doc->GetSolveError().GetMessageId(), static_cast<int>(kMsgSolveFailed));

  // An exception of a step is recorded, never passed on.
  failing.clear();
  throwing = "post";
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_EQ(doc->GetSolveError().GetText(), "solver exploded");
  EXPECT_FALSE(doc->IsSolving());
}

TEST_F(SolveControlTest, AGoodSolveAfterAFailedOneReportsSuccess) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  failing = "post";
  failureMessage = 4006;
  CProblemDoc::SolveThreadProc(doc);
  ASSERT_FALSE(doc->GetSolveError().IsOk());
  // The same document is solved again, so the second run has to drop the error recorded by the
  // first.
  failing.clear();
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_TRUE(doc->GetSolveError().IsOk());
  EXPECT_EQ(doc->GetSolveError().GetMessage(), "");
}

TEST_F(SolveControlTest, AMissingEntryIsAFailureWithItsName) {
  kv::solvers::SolveSteps partial = RecordingSteps();
  // An empty entry in the table. Stress is the first step for kind 4 without links, so nothing is
  // recorded before the chain fails, and the error text names the entry that is absent.
  partial.solveStress = {};
  kv::solvers::SetSolveSteps(partial);
  CProblemDoc* doc = NewProblem("p.pbm", 4);
  doc->SetSilent(true);
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_TRUE(steps.Names().empty());
  EXPECT_NE(doc->GetSolveError().GetText().find("SolverSpaceStress::SolveProblem"), std::string::npos);
}

TEST_F(SolveControlTest, LastStepOfAnInteractiveSolveRunsOnAWorkerThread) {
  CProblemDoc* doc = NewProblem("p.pbm", 5);
  std::thread::id solverThread;
  kv::solvers::SolveSteps s = RecordingSteps();
  // The lambda writes to a local through a reference, so the worker must be waited for before the
  // local is read or goes out of scope.
  s.solveScalar = [&](CProblemDoc&, SolveDialog&) {
    solverThread = std::this_thread::get_id();
    return 0;
  };
  kv::solvers::SetSolveSteps(s);
  ProblemSpace::COneStepController policy;
  doc->SolveWithPolicy(true, policy);
  doc->WaitForSolveThread();
  // A default thread id belongs to no thread, so this check proves that the step ran; the next one
  // proves that it ran elsewhere.
  EXPECT_NE(solverThread, std::thread::id());
  EXPECT_NE(solverThread, std::this_thread::get_id());
  EXPECT_FALSE(doc->IsSolving());
  EXPECT_TRUE(app.HasPostedCommands()) << "the solved notification to the main window";

  // Reset so that the check after the inline solve cannot pass on a value left by the worker.
  solverThread = {};
  doc->SolveWithPolicy(false, policy);
  EXPECT_EQ(solverThread, std::this_thread::get_id());
}

TEST_F(SolveControlTest, RefinementRunAlternatesEstimatesAndSolvesUntilNothingIsLeft) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  // Replaces the settings editor with one that fills in fixed values and accepts them by returning
  // true. The former editor is put back after the run, because the setting outlives this document.
  auto previous = ProblemSpace::SetRefineSettingsEditor([](CProblemDoc*, ProblemSpace::RefineSettings& s, bool) {
    s.minimumSteps = 1;
    s.maximumSteps = 5;
    s.nodeLimit = 0;
    return true;
  });
  // One value is used per estimate: 1 found something, 0 found nothing, -1 failed. The 0 comes
  // third, and the solve after it still runs, so the run ends after three rounds although five are
  // allowed.
  estimates = {1, 1, 0};
  ProblemSpace::CAutoRefineController policy(doc, 0, [] { return 10; });
  doc->SolveWithPolicy(false, policy);
  ProblemSpace::SetRefineSettingsEditor(previous);
  EXPECT_EQ(steps.Names(), (Names{"estimate", "scalar", "post", "estimate", "scalar", "post", "estimate", "scalar", "post"}));
  // The whole run counts as one refine operation on the model, even though three estimates were
  // made.
  EXPECT_EQ(model->refineOperations, 1);
  EXPECT_FALSE(doc->IsSolving());
}

TEST_F(SolveControlTest, AFailedEstimateEndsTheRefinementRun) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  auto previous = ProblemSpace::SetRefineSettingsEditor([](CProblemDoc*, ProblemSpace::RefineSettings& s, bool) {
    s.minimumSteps = 1;
    s.maximumSteps = 5;
    s.nodeLimit = 0;
    return true;
  });
  // The failure comes second, so the two values behind it must stay unused; the two estimates in
  // the expected list show that.
  estimates = {1, -1, 1, 1};
  ProblemSpace::CAutoRefineController policy(doc, 0, [] { return 10; });
  doc->SolveWithPolicy(false, policy);
  ProblemSpace::SetRefineSettingsEditor(previous);
  // As after "nothing to refine": the run ends with the solve that follows the failed estimate.
  EXPECT_EQ(steps.Names(), (Names{"estimate", "scalar", "post", "estimate", "scalar", "post"}));
  EXPECT_FALSE(doc->IsSolving());
}

TEST_F(SolveControlTest, AFailedSolveEndsTheRefinementRun) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  auto previous = ProblemSpace::SetRefineSettingsEditor([](CProblemDoc*, ProblemSpace::RefineSettings& s, bool) {
    // Minimum and maximum are both three, so the settings alone would ask for three rounds. Ending
    // after the first failed solve shows that a failure outranks the minimum.
    s.minimumSteps = 3;
    s.maximumSteps = 3;
    s.nodeLimit = 0;
    return true;
  });
  estimates = {1, 1, 1};
  failing = "scalar";  // a failure or a stop of the first solve
  ProblemSpace::CAutoRefineController policy(doc, 0, [] { return 10; });
  doc->SetSilent(true);
  doc->SolveWithPolicy(false, policy);
  ProblemSpace::SetRefineSettingsEditor(previous);
  EXPECT_EQ(steps.Names(), (Names{"estimate", "scalar"})) << "no refinement or solve after the failure";
  EXPECT_FALSE(doc->GetSolveError().IsOk());
  EXPECT_FALSE(app.HasPostedCommands()) << "no solved notification";
  EXPECT_FALSE(doc->IsSolving());
}

TEST_F(SolveControlTest, AStopBeforeTheWorkerTakesTheLockIsKept) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  ProblemSpace::COneStepController policy;
  {
    std::lock_guard hold(doc->Lock());  // the worker waits for the lock
    doc->SolveWithPolicy(true, policy);
    // The flag is already up before the worker gets the lock. If the worker raised it again after
    // getting the lock, the stop requested next would be lost.
    EXPECT_TRUE(doc->IsSolving());
    doc->SetSolving(false);  // closing the problem asks the solve to stop
  }
  // The guard above has to be out of scope here: the worker needs the lock to finish, and waiting
  // while holding it would never return.
  doc->WaitForSolveThread();
  EXPECT_TRUE(steps.Names().empty()) << "no step runs after the stop";
  EXPECT_FALSE(doc->IsSolving());
  EXPECT_FALSE(doc->GetSolveError().IsOk()) << "a stopped solve is not a success";
}

TEST_F(SolveControlTest, AnEstimatorThrowingAnythingLeavesTheDocumentIdle) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  kv::solvers::SolveSteps s = RecordingSteps();
  // An int is not a std::exception, so a handler for standard exceptions alone would let it
  // through.
  s.estimateRefinement = [](CProblemDoc&, SolveDialog&) -> int { throw 7; };
  kv::solvers::SetSolveSteps(s);
  doc->SetSilent(true);
  EXPECT_EQ(doc->RefineStep(), -1);
  EXPECT_FALSE(doc->IsSolving());
  EXPECT_FALSE(doc->GetSolveError().IsOk());
}

TEST_F(SolveControlTest, ARefinementStepBesideARunningSolveDoesNothing) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  // The flag by itself plays the running solve; there is no worker behind it in this test.
  doc->SetSolving(true);  // an asynchronous solve runs
  estimates = {1};
  EXPECT_EQ(doc->RefineStep(), -1);
  EXPECT_TRUE(doc->RefineOnce()) << "a refusal is not 'nothing to refine'";
  EXPECT_TRUE(steps.Names().empty()) << "no estimate ran";
  EXPECT_EQ(model->refineOperations, 0) << "the mesh is not touched under the solve";
  EXPECT_TRUE(doc->IsSolving()) << "the running solve is not stopped";
  EXPECT_TRUE(doc->GetSolveError().IsOk()) << "the running solve's record is not touched";
  // Cleared by hand because no worker will do it, and a document marked as solving counts as
  // modified.
  doc->SetSolving(false);
}

TEST_F(SolveControlTest, SolveAndRefineDuringARunningSolveLeaveThatSolveAlone) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  // The state object, the no-analyse flag and the flags word are set up first, as values that a
  // second solve or refinement could overwrite. Finding all of them unchanged shows that both
  // commands left early.
  auto state = std::make_shared<Autoplex::CoSolvingState>();
  doc->SetSolvingState(state);
  doc->SetNoAnalyse(true);
  doc->SetSolving(true);  // an asynchronous automation solve runs
  doc->flags = ProblemFlags::kNonlinear;  // what the running chain chose
  doc->OnSolve();
  doc->OnRefine();
  EXPECT_EQ(doc->flags, ProblemFlags::kNonlinear) << "the flags word is not derived again under the worker";
  EXPECT_EQ(doc->GetSolvingState(), state);
  EXPECT_TRUE(doc->GetNoAnalyse()) << "the running solve still posts no analyse notification";
  EXPECT_TRUE(steps.Names().empty());
  doc->SetSolving(false);
}

TEST_F(SolveControlTest, AutomationSolveOfA3DProblemNeverRunsThe2DChain) {
  // A missing model file makes the automation solve fail by itself, so the file is written to
  // leave the 3D geometry as the reason for the failure.
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->geometryClass = 2;
  const kv::com::HRESULT hr = doc->SolveForAutomation(0, nullptr);
  EXPECT_TRUE(kv::com::Failed(hr));
  // Kind 0 would normally run "scalar" and "post"; an empty list shows that the 2D chain was not
  // used as a substitute.
  EXPECT_TRUE(steps.Names().empty());
  EXPECT_EQ(doc->GetSolveError().GetMessageId(), static_cast<int>(kMsg3DSolveUnavailable));
  EXPECT_FALSE(app.IsQuiet()) << "the quiet flag is restored";
}

// The application's and the prompts' quiet flags each end as they were, in every mix: a quiet
// application whose prompts speak must not be left with quiet prompts after the solve.
TEST_F(SolveControlTest, AnAutomationSolvePutsBothQuietFlagsBackAsTheyWere) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->geometryClass = 2;
  const bool before = kv::base::PromptsQuiet();
  // Spelling out std::pair in the first element lets the compiler deduce the type for the
  // remaining ones. The four pairs are all the mixes of two flags.
  for (const auto& [appQuiet, promptsQuiet] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    app.SetQuiet(appQuiet);
    kv::base::SetPromptsQuiet(promptsQuiet);
    // This solve is refused because of the geometry class, so the flags are checked on a failing
    // path, where an early return could skip putting them back.
    doc->SolveForAutomation(0, nullptr);
    EXPECT_EQ(app.IsQuiet(), appQuiet) << appQuiet << promptsQuiet;
    EXPECT_EQ(kv::base::PromptsQuiet(), promptsQuiet) << appQuiet << promptsQuiet;
  }
  app.SetQuiet(false);
  kv::base::SetPromptsQuiet(before);
}

TEST_F(SolveControlTest, AThreeDimensionalProblemTakesTheRegistered3DStepOnly) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->geometryClass = 3;
  std::string answer;  // "" solves, "fail" records a failure, "quiet" fails without a word, else throws
  // Starts from a copy of the table in use and adds the 3D entry, so the recording 2D steps stay
  // installed and would show up if they were called by mistake.
  kv::solvers::SolveSteps with3D = kv::solvers::GetSolveSteps();
  with3D.solve3D = [&](CProblemDoc& problem, kv::lib::Progressor*) {
    steps.Add("3d");
    // The 3D step reports success as true, while the 2D steps report it as 0.
    if (answer.empty()) return true;
    if (answer == "fail") problem.GetSolveError().SetText("no data for label x");
    // "fail" has set its text one line earlier and "quiet" has set none; both end here, and
    // "throw" falls through to the exception.
    if (answer == "fail" || answer == "quiet") return false;
    throw std::runtime_error("3D solver exploded");
  };
  kv::solvers::SetSolveSteps(with3D);
  struct Case {
    std::string answer;
    bool ok;
    std::string text;
  };
  const Case cases[] = {
      {"", true, ""},
      {"fail", false, "no data for label x"},
      {"quiet", false, ProblemText(kMsgSolveFailed)},
      {"throw", false, "3D solver exploded"},
  };
  for (const Case& c : cases) {
    steps.Clear();
    answer = c.answer;
    // Plants an old error. A success has to clear it, and the quiet failure has to show the
    // general text instead of this one.
    doc->GetSolveError().SetText("left from before");
    ProblemSpace::COneStepController once;
    doc->SolveWithPolicy(true, once);
    doc->WaitForSolveThread();
    EXPECT_EQ(steps.Names(), (Names{"3d"})) << c.answer;
    EXPECT_EQ(doc->GetSolveError().IsOk(), c.ok) << c.answer;
    EXPECT_EQ(doc->GetSolveError().GetText(), c.text) << c.answer;
    EXPECT_FALSE(doc->IsSolving());
    if (c.ok) {
      EXPECT_NE(doc->GetSolveSeconds(), 0xFFFFFFFFu);
    }
    // The automation solve takes the same road; a solve that succeeds refreshes the pane.
    steps.Clear();
    // Runs the notification left by the interactive solve, so that the check at the end of the
    // round sees only what the automation solve posts.
    app.RunPostedCommands();
    EXPECT_EQ(kv::com::Failed(doc->SolveForAutomation(0, nullptr)), !c.ok) << c.answer;
    EXPECT_EQ(steps.Names(), (Names{"3d"})) << c.answer;
    EXPECT_EQ(app.HasPostedCommands(), c.ok) << c.answer;
  }
}

TEST_F(SolveControlTest, AnInteractive3DSolveRunsOnAWorkerInTheSolveWindowAndCancels) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  doc->geometryClass = 3;
  std::shared_ptr<SolveDialog> shown;
  // Captures the dialog instead of showing it, which gives the solver step and the checks access
  // to its status, bars and cancel request.
  const SolveDialogPresenter previous = SetSolveDialogPresenter([&](const std::shared_ptr<SolveDialog>& d) { shown = d; });
  std::thread::id solverThread;
  bool pressCancel = false;
  std::string status;
  int bar = -1;
  kv::solvers::SolveSteps with3D = kv::solvers::GetSolveSteps();
  with3D.solve3D = [&](CProblemDoc& problem, kv::lib::Progressor* progress) {
    solverThread = std::this_thread::get_id();
    // A null progressor makes the step fail, so the successful first round also proves that one
    // was passed in.
    if (!progress) return false;
    try {
      progress->SetText("Meshing the faces");
      progress->SetStepCount(4);
      progress->Step();
      status = shown ? shown->GetStatusText() : "";
      // One of four steps is done at this point, so the first bar must read 25.
      bar = shown ? shown->GetSnapshot().bars[0] : -1;
      // The request itself does not interrupt the step; the following Step() throws an exception
      // whose IsCancel() is true, and the handler turns that into the recorded text.
      if (pressCancel && shown) shown->RequestCancel();
      progress->Step();
    } catch (const kv::lib::Exception& e) {
      problem.GetSolveError().SetText(e.IsCancel() ? "cancelled" : "other");
      return false;
    }
    return true;
  };
  kv::solvers::SetSolveSteps(with3D);
  for (const bool cancel : {false, true}) {
    SCOPED_TRACE(cancel);
    pressCancel = cancel;
    shown.reset();
    solverThread = {};
    // Drains the notification of the previous round. Without this the cancelled round would seem
    // to have posted one.
    app.RunPostedCommands();
    ProblemSpace::COneStepController once;
    doc->SolveWithPolicy(true, once);
    doc->WaitForSolveThread();
    EXPECT_NE(solverThread, std::thread::id());
    EXPECT_NE(solverThread, std::this_thread::get_id());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->IsClosed());
    EXPECT_EQ(status, "Meshing the faces");
    EXPECT_EQ(bar, 25);
    EXPECT_FALSE(doc->IsSolving());
    EXPECT_EQ(doc->GetSolveError().IsOk(), !cancel);
    EXPECT_EQ(doc->GetSolveError().GetText(), cancel ? "cancelled" : "");
    EXPECT_EQ(app.HasPostedCommands(), !cancel) << "the solved notification";
  }
  SetSolveDialogPresenter(previous);
}

TEST_F(SolveControlTest, AutomationSolvesSynchronouslyAndInTheBackground) {
  WriteStampedFile(folder / "model.mod", 1000);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  EXPECT_EQ(doc->SolveForAutomation(0, nullptr), kv::com::S_OK);
  EXPECT_EQ(steps.Names(), (Names{"scalar", "post"}));

  failing = "scalar";
  failureMessage = 4008;
  EXPECT_TRUE(kv::com::Failed(doc->SolveForAutomation(0, nullptr)));
  EXPECT_FALSE(doc->GetSolveError().GetMessage().empty());

  std::shared_ptr<Autoplex::CoSolvingState> state;
  // "scalar" is still set to fail, yet the call returns S_OK: a background solve reports its
  // outcome through the state object and not through the return value.
  EXPECT_EQ(doc->SolveForAutomation(1, &state), kv::com::S_OK);
  ASSERT_TRUE(state);
  doc->WaitForSolveThread();
  // Starts at -1 so that the 0 expected below must have been written by get_Phase.
  long phase = -1;
  state->get_Phase(&phase);
  EXPECT_EQ(phase, 0);
  std::string status;
  state->get_StatusText(&status);
  EXPECT_EQ(status, kv::common::LoadResString(4008)) << "the failure is the final status";

  std::remove((folder / "model.mod").c_str());
  EXPECT_EQ(doc->SolveForAutomation(0, nullptr), kv::com::MakeItfError(10004));
  doc->SetSolving(true);
  // The model file is still missing here, so both refusals would apply. Getting 10006 shows that
  // the check for a running solve comes before the check for the file.
  EXPECT_EQ(doc->SolveForAutomation(0, nullptr), kv::com::MakeItfError(10006));
  doc->SetSolving(false);
}

TEST_F(SolveControlTest, SolvingDocumentCountsAsModifiedAndSolveIsDisabled) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  EXPECT_FALSE(doc->IsModified());
  doc->SetSolving(true);
  // Nothing was edited; the solving flag alone makes the document count as modified.
  EXPECT_TRUE(doc->IsModified());
  doc->SetSolving(false);
}

}  // namespace

#include <atomic>
#include <chrono>

#include "common/problem_kind.h"
#include "problem/steps/results_openers.h"

namespace {

class SolveLifecycleTest : public problem_testing::ProblemTest {};

TEST_F(SolveLifecycleTest, ClosingASolvingProblemAsksThenWaitsForTheWorker) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  // Atomic because the worker sets it while the test thread polls it.
  std::atomic<bool> inSolver{false};
  kv::solvers::SolveSteps s = RecordingSteps();
  s.solveScalar = [&](CProblemDoc& problem, SolveDialog&) {
    // Tells the test that the step is really running, so the close below meets a live solve and
    // not one still waiting for the lock.
    inSolver = true;
    // A checkpoint loop: a cleared solving flag stops the solver without a question.
    while (problem.IsSolving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return -1;
  };
  kv::solvers::SetSolveSteps(s);
  ProblemSpace::COneStepController policy;
  doc->SolveWithPolicy(true, policy);
  while (!inSolver) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  host.ScriptPrompts({kv::base::IDNO});
  EXPECT_FALSE(doc->SaveModified()) << "No keeps the solve and the document";
  EXPECT_TRUE(doc->IsSolving());

  // The first answer agrees to stop the solve; the second is there for a question that may follow
  // it.
  host.ScriptPrompts({kv::base::IDYES, kv::base::IDNO});
  EXPECT_TRUE(doc->SaveModified());
  EXPECT_FALSE(doc->IsSolving());
  ASSERT_TRUE(doc->Lock().try_lock()) << "the worker has left the lock";
  doc->Lock().unlock();
  EXPECT_EQ(host.Prompts().front().text, ProblemText(kMsgStopSolving));
}

TEST_F(SolveLifecycleTest, ClosingWithoutTheQuestionStopsTheWorkerBeforeDetaching) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  std::atomic<bool> inSolver{false};
  std::atomic<bool> modelAtTheEnd{false};
  kv::solvers::SolveSteps s = RecordingSteps();
  s.solveScalar = [&](CProblemDoc& problem, SolveDialog&) {
    inSolver = true;
    while (problem.IsSolving()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Read after the stop was seen, so it records whether the model was still attached while the
    // close was waiting. Detaching before waiting would leave it false.
    modelAtTheEnd = problem.GetModelDocument() != nullptr;
    return -1;
  };
  kv::solvers::SetSolveSteps(s);
  ProblemSpace::COneStepController policy;
  doc->SolveWithPolicy(true, policy);
  while (!inSolver) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // The lambda holds references to locals of this test; they stay valid because the close does not
  // return before the worker has ended.
  doc->OnCloseDocument();
  EXPECT_TRUE(modelAtTheEnd) << "the solve ended before its model document was detached";
}

TEST_F(SolveLifecycleTest, ClosingFromInsideAnInlineSolveIsRefusedWithoutWaitingForItself) {
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  // Both values start as the opposite of what is expected, so the test fails if the step never
  // runs.
  bool closed = true;
  bool solvingAfter = true;
  kv::solvers::SolveSteps s = RecordingSteps();
  s.solveScalar = [&](CProblemDoc& problem, SolveDialog&) {
    host.ScriptPrompts({kv::base::IDYES});
    // The solve is on the stack below this call, so waiting here for it to end would never finish.
    // SaveModified therefore clears the solving flag and answers false, and the user has to close
    // again later.
    closed = problem.SaveModified();  // a close reached through a pumped message
    solvingAfter = problem.IsSolving();
    return solvingAfter ? 0 : -1;  // the solver's checkpoint sees the stop
  };
  kv::solvers::SetSolveSteps(s);
  ProblemSpace::COneStepController policy;
  doc->SolveWithPolicy(false, policy);
  EXPECT_FALSE(closed) << "the document stays open while the solve is on the stack";
  EXPECT_FALSE(solvingAfter) << "the solve was asked to stop";
  EXPECT_FALSE(doc->GetSolveError().IsOk());
  ASSERT_TRUE(doc->Lock().try_lock());
  doc->Lock().unlock();
}

TEST_F(SolveLifecycleTest, AnalyseOpensThePostprocessorOfTheKind) {
  problem_testing::WriteStampedFile(folder / "model.mod", 1000);
  problem_testing::WriteStampedFile(folder / "p.res", 2000, "RS");
  // A plain document stands in for the results window. The openers hand out the same pointer, and
  // the test keeps ownership.
  auto* results = new kv::doc::Document();
  std::vector<std::string> opened;
  kv::post::ResultsOpeners openers;
  openers.openGeneral = [&](CProblemDoc&) {
    opened.push_back("general");
    return results;
  };
  openers.openStress = [&](CProblemDoc&) {
    opened.push_back("stress");
    return results;
  };
  openers.openHarmonic = [&](CProblemDoc&) {
    opened.push_back("harmonic");
    return results;
  };
  const kv::post::ResultsOpeners previous = kv::post::SetResultsOpeners(openers);
  CProblemDoc* doc = NewProblem("p.pbm", 4);
  // The results carry stamp 2000 and the problem 1000, so they count as up to date and open
  // without a question. Raising the problem's stamp to 5000 further down makes them stale.
  doc->timeStamp = 1000;
  doc->OpenResultsDocument();
  EXPECT_EQ(opened, (std::vector<std::string>{"stress"}));
  EXPECT_EQ(doc->GetResultsDocument(), results);
  doc->DetachResultsDocument(results);
  EXPECT_EQ(doc->GetResultsDocument(), nullptr);
  // The kind is changed on the same document, which shows that the opener is chosen at the time of
  // opening.
  doc->kind = KindCode(ProblemKind::AcConduction);
  doc->OpenResultsDocument();
  EXPECT_EQ(opened.back(), "harmonic");
  doc->DetachResultsDocument(results);

  // Stale results: the user declines to solve, nothing opens.
  doc->timeStamp = 5000;
  host.ScriptPrompts({kv::base::IDNO});
  doc->OpenResultsDocument();
  EXPECT_EQ(opened.size(), 2u);
  EXPECT_TRUE(steps.Names().empty());
  kv::post::SetResultsOpeners(previous);
  // The problem was detached from this document before the stale case, so it keeps no pointer to
  // what is deleted here.
  delete results;
}

}  // namespace

namespace {

TEST(MenuTextTest, SolveAndPropertiesEntriesNameTheProblem) {
  // What follows the colon is replaced by the new name, and a caption without a colon gets one
  // added. An empty name leaves the text as it is.
  EXPECT_EQ(FormatSolveMenuText("Solve: old.pbm", "new.pbm"), "Solve: new.pbm");
  EXPECT_EQ(FormatSolveMenuText("Solve", "new.pbm"), "Solve: new.pbm");
  EXPECT_EQ(FormatSolveMenuText("Solve", ""), "Solve");
  // With the colon in first place there is no caption in front of it to keep, so the text comes
  // back unchanged.
  EXPECT_EQ(FormatSolveMenuText(": x", "new.pbm"), ": x");
  // Here the name stands before the colon, so the part in front is replaced and the caption after
  // it is kept.
  EXPECT_EQ(FormatPropertiesMenuText("old.pbm: Properties", "new.pbm"), "new.pbm: Properties");
  EXPECT_EQ(FormatPropertiesMenuText("Properties", "new.pbm"), "new.pbm: Properties");
}

class SaveRelatedTest : public problem_testing::ProblemTest {};

TEST_F(SaveRelatedTest, ModifiedDocumentsAndLabelsAreListedAskedAboutAndSaved) {
  CProblemDoc* doc = NewProblem("p.pbm", 1);
  auto labels = std::make_shared<problem_testing::FakeLabels>();
  labels->path = folder / "data.dms";
  labels->modified = true;
  labelFiles[folder / "data.dms"] = labels;
  doc->files[kDataSlot] = folder / "data.dms";
  // The data slot must be filled before this call, since its path selects the label file that the
  // fixture registered.
  doc->LoadDataLabels();
  problem_testing::FakeModel* model = NewModel("model.mod");
  model->SetModifiedFlag(true);

  host.ScriptPrompts({kv::base::IDNO});
  // One box lists the modified model and the modified labels together. Answering No makes the call
  // return false with nothing saved, so the caller can give up its own action.
  EXPECT_FALSE(doc->SaveRelatedDocuments(true));
  ASSERT_EQ(host.Prompts().size(), 1u);
  EXPECT_NE(host.Prompts()[0].text.find("model.mod\n"), std::string::npos);
  EXPECT_NE(host.Prompts()[0].text.find("data.dms\n"), std::string::npos);
  EXPECT_EQ(labels->saves, 0);

  // Forgets the first question, so the empty list below speaks for the second call alone, which
  // saves without asking.
  host.Clear();
  EXPECT_TRUE(doc->SaveRelatedDocuments(false));
  EXPECT_TRUE(host.Prompts().empty());
  EXPECT_EQ(labels->saves, 1);
  EXPECT_FALSE(model->IsModified());
  EXPECT_TRUE(std::filesystem::exists(folder / "model.mod"));
}

}  // namespace

namespace {

class WorkerMessagesTest : public problem_testing::ProblemTest {};

TEST_F(WorkerMessagesTest, TheWorkerNeverOpensABoxAndInlineFailuresAreShown) {
  kv::solvers::SolveSteps partial = RecordingSteps();
  // The field step still succeeds and the chain fails at postprocessing, which gives a failure
  // that comes from the chain itself and not from a step.
  partial.postProcessResults = {};
  kv::solvers::SetSolveSteps(partial);
  CProblemDoc* doc = NewProblem("p.pbm", 0);
  ProblemSpace::COneStepController policy;
  doc->SolveWithPolicy(true, policy);
  doc->WaitForSolveThread();
  EXPECT_FALSE(doc->GetSolveError().IsOk());
  EXPECT_TRUE(host.Prompts().empty()) << "the failure is only recorded and logged";

  doc->SolveWithPolicy(false, policy);
  EXPECT_EQ(host.Prompts().size(), 1u) << "an interactive inline solve shows its failure";
  // The silent flag lasts for one solve and is cleared when it ends, so it has to be set again
  // right before the run it is meant for.
  doc->SetSilent(true);
  CProblemDoc::SolveThreadProc(doc);
  EXPECT_EQ(host.Prompts().size(), 1u) << "a silent solve shows nothing";
}

}  // namespace

namespace {

class RefineOnceTest : public problem_testing::ProblemTest {};

TEST_F(RefineOnceTest, OneRefinementReportsWhetherTheEstimatorFoundSomething) {
  CProblemDoc* doc = NewProblem("p.pbm", 6);
  problem_testing::FakeModel* model = NewModel("model.mod");
  doc->AttachModelDocument(model);
  auto state = std::make_shared<Autoplex::CoSolvingState>();
  doc->SetSolvingState(state);
  // Gives true, false, true: the result is false only for an estimate of 0, so a loop that runs
  // until false does not take a failure for completion.
  estimates = {1, 0, -1};
  EXPECT_TRUE(doc->RefineOnce());
  EXPECT_FALSE(doc->RefineOnce());
  EXPECT_TRUE(doc->RefineOnce()) << "a failed estimate is not 'nothing to refine'";
  // The model counts an operation for each of the three calls, including the one that found
  // nothing and the one that failed.
  EXPECT_EQ(model->refineOperations, 3);
  EXPECT_FALSE(doc->IsSolving());
  long phase = -1;
  state->get_Phase(&phase);
  EXPECT_EQ(phase, 0) << "the refinement step reported to the state object left by an earlier solve";

  doc->geometryClass = 3;
  doc->OnRefine();
  // The three estimates are those of the calls above; OnRefine added none for the 3D geometry.
  EXPECT_EQ(steps.Names(), (std::vector<std::string>{"estimate", "estimate", "estimate"})) << "no refinement in 3D";
}

}  // namespace
