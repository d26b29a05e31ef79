/*
 * Exercises the solve dialog, the solve's error record and the COM-style state object that reports
 * a running solve to automation. The dialog tests run on a clock that moves only when a test adds
 * to it, so waits and elapsed times are checked to the millisecond. The last test follows one
 * solve from end to end: values set on the dialog are read through the state object, a stop
 * travels the other way, and detaching leaves a closing text behind.
 */
#include <gtest/gtest.h>

#include <memory>

#include "problem/solve/solve_dialog.h"
#include "problem/solve/solve_error_info.h"
#include "problem/solve/solving_state.h"

namespace {

class SolveDialogTest : public ::testing::Test {
protected:
  // Declared before the dialog, so it already holds 10000 if the dialog's constructor reads the
  // clock.
  std::uint64_t now = 10000;
  // The lambda reads the member at each call, so adding to now moves the dialog's time at once.
  SolveDialog dialog{[this] { return now; }};
};

TEST_F(SolveDialogTest, AFreshDialogReportsPhase9AndZeros) {
  EXPECT_EQ(dialog.GetPhase(), 9);
  EXPECT_EQ(dialog.GetElapsedSeconds(), 0);
  EXPECT_EQ(dialog.GetIteration(), 0);
  EXPECT_EQ(dialog.GetIterationEstimate(), 0);
  EXPECT_EQ(dialog.GetStepIndex(), 0);
  EXPECT_EQ(dialog.GetStatusText(), "");
  EXPECT_TRUE(dialog.IsRunning());
}

TEST_F(SolveDialogTest, StatusLineIsShownAtMostEvery250MillisecondsWhileTheLatestIsKept) {
  dialog.SetStatusText("first");
  now += 100;
  dialog.SetStatusText("second");
  EXPECT_EQ(dialog.GetSnapshot().statusLine, "first");
  EXPECT_EQ(dialog.GetStatusText(), "second");
  now += 150;  // exactly 250 ms after the refresh: still too soon
  dialog.SetStatusText("third");
  EXPECT_EQ(dialog.GetSnapshot().statusLine, "first");
  // Now 100 + 150 + 1 = 251 ms have passed since "first" was shown, the first moment at which a
  // new line gets through.
  now += 1;
  dialog.SetStatusText("fourth");
  EXPECT_EQ(dialog.GetSnapshot().statusLine, "fourth");

  // Only 10 ms after "fourth" was shown, so the next text appears solely because the timer was
  // reset.
  now += 10;
  dialog.ResetTimer();
  dialog.SetStatusText("at once");
  EXPECT_EQ(dialog.GetSnapshot().statusLine, "at once");
}

TEST_F(SolveDialogTest, ElapsedTimeIsWholeSecondsOfTheInjectedClock) {
  // 2999 ms count as 2 seconds: the fraction is cut off, not rounded.
  now += 2999;
  EXPECT_TRUE(dialog.RefreshElapsedTime());
  EXPECT_EQ(dialog.GetElapsedSeconds(), 2);
  EXPECT_NE(dialog.GetSnapshot().elapsedLine.find('2'), std::string::npos);
  now += 1;
  // 3000 ms have passed, yet a refresh 1 ms after the last one is refused and the stored value
  // stays 2.
  EXPECT_FALSE(dialog.RefreshElapsedTime());
  EXPECT_EQ(dialog.GetElapsedSeconds(), 2);
}

TEST_F(SolveDialogTest, SolverLayoutLinesMakeTheStatusText) {
  dialog.SetControlText(SolveDialog::kSolverStatusLine, "A");
  dialog.SetControlText(SolveDialog::kSolverDetailLine, "B");
  EXPECT_EQ(dialog.GetStatusText(), "A; B");
  dialog.SetControlText(SolveDialog::kSolverDetailLine, "C");
  EXPECT_EQ(dialog.GetStatusText(), "A; C");
  EXPECT_EQ(dialog.GetSnapshot().solverDetailLine, "C");
  // An id that belongs to no control leaves the status text as it was.
  dialog.SetControlText(4711, "ignored");
  EXPECT_EQ(dialog.GetStatusText(), "A; C");
}

TEST_F(SolveDialogTest, ProgressIsClampedTo100) {
  dialog.SetProgress(150, SolveDialog::kSolverBar);
  dialog.SetProgress(40, SolveDialog::kStepBar);
  const SolveDialog::Snapshot s = dialog.GetSnapshot();
  EXPECT_EQ(s.bars[1], 100);
  EXPECT_EQ(s.bars[2], 40);
}

TEST_F(SolveDialogTest, CancelIsReportedOnceAndAutomationStopIsForced) {
  // Two requests before a check count as one: the first CheckCancel takes the request and lets the
  // solve run on, the second finds nothing.
  dialog.RequestCancel();
  dialog.RequestCancel();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.CheckCancel(), 1);
  EXPECT_EQ(dialog.CheckCancel(), 0);
  EXPECT_FALSE(dialog.IsStopRequested());
  EXPECT_TRUE(dialog.IsRunning());

  // CheckCancel uses up a stop like a cancel, but IsStopRequested keeps answering true, which
  // tells the two apart afterwards.
  dialog.RequestStop();
  EXPECT_FALSE(dialog.IsRunning());
  EXPECT_EQ(dialog.CheckCancel(), 1);
  EXPECT_TRUE(dialog.IsRunning());
  EXPECT_TRUE(dialog.IsStopRequested()) << "stays set for the rest of the solve";
}

TEST(SolveErrorInfoTest, MessageFirstOrTextFirst) {
  SolveErrorInfo info;
  EXPECT_TRUE(info.IsOk());
  EXPECT_EQ(info.GetMessage(), "");
  info.SetText("the mesh has no nodes");
  // Setting the number after the text must not overwrite the text; both can be read side by side.
  info.SetMessage(4006);
  EXPECT_FALSE(info.IsOk());
  EXPECT_EQ(info.GetText(), "the mesh has no nodes");
  EXPECT_NE(info.GetMessage(), "the mesh has no nodes");
  EXPECT_FALSE(info.GetMessage().empty());
  info.Clear();
  EXPECT_TRUE(info.IsOk());
  EXPECT_EQ(info.GetText(), "");
  info.SetMessage(4006);
  EXPECT_EQ(info.GetText(), info.GetMessage()) << "without a text the message stands in";
}

TEST(SolvingStateTest, PhaseAndCountersBeforeDuringAndAfterTheSolve) {
  Autoplex::CoSolvingState state;
  // Start values that differ from the expected ones, so the checks prove that the getters write
  // their result even when they return S_FALSE.
  long value = -1;
  bool flag = true;
  EXPECT_EQ(state.get_Phase(&value), kv::com::S_FALSE);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(state.get_IsSolving(&flag), kv::com::S_OK);
  EXPECT_FALSE(flag);
  EXPECT_EQ(state.get_Iteration(&value), kv::com::S_FALSE);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(state.get_Iteration(nullptr), kv::com::E_POINTER);

  auto dialog = std::make_shared<SolveDialog>();
  state.Attach(dialog);
  dialog->SetPhase(5);
  dialog->SetIteration(12);
  dialog->SetStatusText("iterating");
  EXPECT_EQ(state.get_Phase(&value), kv::com::S_OK);
  EXPECT_EQ(value, 5);
  EXPECT_EQ(state.get_Iteration(&value), kv::com::S_OK);
  EXPECT_EQ(value, 12);
  ASSERT_EQ(state.put_Visible(false), kv::com::S_OK);
  EXPECT_EQ(state.get_Visible(&flag), kv::com::S_OK);
  EXPECT_FALSE(flag);

  // The stop reaches the attached dialog, where CheckCancel picks it up below; until then the
  // solve still counts as solving.
  EXPECT_EQ(state.Stop(), kv::com::S_OK);
  EXPECT_EQ(state.get_Iteration(&value), kv::com::S_FALSE) << "a pending stop counts as not live";
  EXPECT_EQ(state.get_IsSolving(&flag), kv::com::S_OK);
  EXPECT_TRUE(flag);
  EXPECT_EQ(dialog->CheckCancel(), 1);
  EXPECT_TRUE(dialog->IsStopRequested());

  const std::string text = "The solve failed.";
  state.Detach(&text);
  // A second Detach without a text must not wipe the text the first one left.
  state.Detach(nullptr);
  std::string status;
  EXPECT_EQ(state.get_StatusText(&status), kv::com::S_OK);
  EXPECT_EQ(status, text);
  EXPECT_EQ(state.get_Phase(&value), kv::com::S_FALSE);
  // After a solve the phase reads 0, whereas before the first one it read 9.
  EXPECT_EQ(value, 0);
  EXPECT_EQ(state.Stop(), kv::com::S_FALSE);
}

}  // namespace
