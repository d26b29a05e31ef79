/*
 * Drives the progress model with a clock moved by hand and a view that only records, so that
 * refresh, cancel and thread rules are tested without waiting. A report on the creating thread
 * refreshes the view at most once per 100 ms: it shows a bar position and the elapsed time, pumps
 * events, and then turns a pending cancel request into an exception. Reports from another thread
 * only update the shared state. Tests must therefore advance the clock before each report they
 * expect to refresh. The exception type is also tested by itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "core/progress/exception.h"
#include "core/progress/progress_model.h"

namespace kv::lib {
namespace {

// Records what the model asks of its window; ProcessEvents may run a scripted action (the
// user pressing Esc while events are pumped).
class RecordingView : public ProgressView {
public:
  void ShowText(const std::string& text) override { texts.push_back(text); }
  void ShowProgress(int barPosition, const std::string& elapsedText) override {
    bars.push_back(barPosition);
    elapsed.push_back(elapsedText);
  }
  void ProcessEvents() override {
    ++pumps;
    // The check is needed because calling an empty std::function throws.
    if (duringPump) duringPump();
  }

  std::vector<std::string> texts;
  std::vector<int> bars;
  std::vector<std::string> elapsed;
  int pumps = 0;
  std::function<void()> duringPump;
};

class ProgressModelTest : public ::testing::Test {
protected:
  ProgressModelTest() : model([this] { return now.load(); }) { model.SetView(&view); }
  void Advance(std::uint64_t ms) { now += ms; }

  // Atomic because one test advances the clock from a worker thread. now and view must stay
  // declared above model: members are built in this order and destroyed in reverse, so the model
  // never outlives the clock and view it uses.
  std::atomic<std::uint64_t> now{5000};  // an arbitrary start of the monotonic clock
  RecordingView view;
  ProgressModel model;
};

TEST_F(ProgressModelTest, FirstReportRefreshesAtOnceAndTheNextWithin100MsDoesNot) {
  model.SetFraction(0.5);
  ASSERT_EQ(view.bars, std::vector<int>{5000});
  EXPECT_EQ(view.pumps, 1);

  Advance(99);
  model.SetFraction(0.7);
  // Inside the 100 ms the step is still counted, only not shown.
  model.Step();
  EXPECT_EQ(view.bars.size(), 1u);
  EXPECT_EQ(view.pumps, 1);
  EXPECT_EQ(model.State().stepsDone, 1u);

  // The interval runs from the last refresh, not the last report: 99 + 1 = 100 ms is enough.
  Advance(1);
  model.SetFraction(1.0);
  EXPECT_EQ(view.bars, (std::vector<int>{5000, 10000}));
  EXPECT_EQ(view.pumps, 2);
}

TEST_F(ProgressModelTest, StepsSetTheFraction) {
  model.Step();  // without a step count the total is 1: the bar is full
  EXPECT_EQ(view.bars.back(), 10000);

  model.SetStepCount(8);
  EXPECT_EQ(model.State().stepsDone, 0u);
  EXPECT_EQ(view.bars.size(), 1u);  // setting the count does not refresh
  for (int i = 0; i < 3; ++i) {
    // Without this advance the steps would count but the bar would stay where it was. Three of
    // eight steps give 0.375, position 3750.
    Advance(100);
    model.Step();
  }
  EXPECT_EQ(view.bars.back(), 3750);
  EXPECT_DOUBLE_EQ(model.State().fraction, 0.375);
}

TEST_F(ProgressModelTest, BarPositionIsTruncatedAndLimited) {
  EXPECT_EQ(BarPosition(0.5), 5000);
  // 3333.9 is cut, not rounded to 3334.
  EXPECT_EQ(BarPosition(0.33339), 3333);
  EXPECT_EQ(BarPosition(1.0), 10000);
  EXPECT_EQ(BarPosition(-0.2), 0);
  EXPECT_EQ(BarPosition(1.7), 10000);
  // NaN needs its own handling, since comparing it with the limits is always false.
  EXPECT_EQ(BarPosition(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(BarPosition(std::numeric_limits<double>::infinity()), 10000);

  model.SetStepCount(0);
  model.Step();  // done / 0: full, not undefined
  EXPECT_EQ(view.bars.back(), 10000);
}

TEST_F(ProgressModelTest, ElapsedTimeCountsWholeSecondsSinceCreation) {
  // 2999 ms still shows 2 seconds. The refresh at 3100 ms shows 3, because the report at 3000 ms
  // came too soon after the first.
  Advance(2999);
  model.SetFraction(0.1);
  Advance(1);
  model.SetFraction(0.2);  // within 100 ms: not refreshed
  Advance(100);
  model.SetFraction(0.3);
  ASSERT_EQ(view.elapsed.size(), 2u);
  EXPECT_NE(view.elapsed[0].find('2'), std::string::npos) << view.elapsed[0];
  EXPECT_NE(view.elapsed[1].find('3'), std::string::npos) << view.elapsed[1];
  EXPECT_EQ(view.elapsed[0], ElapsedTimeText(2));
}

TEST_F(ProgressModelTest, CancelRaisesExactlyOneExceptionAtTheNextRefreshingReport) {
  model.SetFraction(0.1);
  model.RequestCancel();
  EXPECT_TRUE(model.State().cancelRequested);

  Advance(50);
  EXPECT_NO_THROW(model.SetFraction(0.2));  // throttled: the request waits

  Advance(50);
  int thrown = 0;
  try {
    model.Step();
  } catch (const Exception& e) {
    ++thrown;
    EXPECT_EQ(e.category, 0);
    EXPECT_EQ(e.code, 0);
    EXPECT_TRUE(e.place.empty());
    EXPECT_TRUE(e.message.empty());
    EXPECT_TRUE(e.IsCancel());
  }
  EXPECT_EQ(thrown, 1);
  // Throwing uses up the request, so the reports that follow run normally.
  EXPECT_FALSE(model.State().cancelRequested);

  for (int i = 0; i < 5; ++i) {
    Advance(100);
    EXPECT_NO_THROW(model.SetFraction(0.5));
  }
}

TEST_F(ProgressModelTest, EscapeDuringThePumpCancelsTheSameCall) {
  view.duringPump = [this] { model.RequestCancel(); };
  EXPECT_THROW(model.SetFraction(0.4), Exception);
  // Left in place, the action would cancel again at the next refresh.
  view.duringPump = nullptr;
  Advance(100);
  EXPECT_NO_THROW(model.SetFraction(0.6));
  // The 4000 shows that the bar was updated before the cancelled call threw.
  EXPECT_EQ(view.bars, (std::vector<int>{4000, 6000}));
}

TEST_F(ProgressModelTest, WorkerThreadReportsNeitherRefreshNorThrow) {
  model.RequestCancel();
  std::atomic<int> thrown{0};
  std::thread worker([&] {
    // An exception leaving a thread's function would end the whole process, so it is caught and
    // counted here.
    try {
      model.SetStepCount(4);
      for (int i = 0; i < 2; ++i) {
        // Enough time passes for a refresh, so only the thread check can hold it back.
        now += 200;
        model.Step();
      }
      model.SetText("worker");
    } catch (const Exception&) {
      ++thrown;
    }
  });
  worker.join();
  EXPECT_EQ(thrown.load(), 0);
  EXPECT_TRUE(view.bars.empty());
  EXPECT_TRUE(view.texts.empty());
  EXPECT_EQ(view.pumps, 0);
  const ProgressState state = model.State();
  EXPECT_DOUBLE_EQ(state.fraction, 0.5);
  EXPECT_EQ(state.text, "worker");
  EXPECT_TRUE(state.cancelRequested);

  EXPECT_THROW(model.SetFraction(0.5), Exception);  // the creating thread gets it
  EXPECT_EQ(view.bars, std::vector<int>{5000});
}

TEST_F(ProgressModelTest, TextIsShownAtOnceWithoutRefreshOrCancel) {
  model.SetFraction(0.1);
  model.RequestCancel();
  EXPECT_NO_THROW(model.SetText("Meshing"));
  EXPECT_NO_THROW(model.SetText("Solving"));
  EXPECT_EQ(view.texts, (std::vector<std::string>{"Meshing", "Solving"}));
  // The single pump comes from SetFraction; SetText shows its text without pumping and leaves the
  // request pending.
  EXPECT_EQ(view.pumps, 1);
}

TEST(ProgressModel, WithoutViewCancelStillReachesTheOperation) {
  std::uint64_t t = 0;
  ProgressModel model([&t] { return t; });
  model.SetFraction(0.3);
  model.RequestCancel();
  // The 100 ms limit applies without a view too, so the clock must move before the cancel can
  // surface.
  t += 100;
  EXPECT_THROW(model.SetFraction(0.4), Exception);
}

TEST(LibException, CopiesItsFieldsAndLeavesTheBaseWithoutMessage) {
  const Exception e(3, 17, "mesh3d", "too many elements");
  EXPECT_EQ(e.category, 3);
  EXPECT_EQ(e.code, 17);
  EXPECT_EQ(e.place, "mesh3d");
  EXPECT_EQ(e.message, "too many elements");
  EXPECT_FALSE(e.IsCancel());
  EXPECT_STREQ(e.what(), "Unknown exception");
  try {
    throw Exception::Cancelled();
  } catch (const std::exception& base) {
    // Catching by reference keeps the full type, so a general handler can still reach category and
    // code with a cast; what() does not carry the message.
    EXPECT_NE(dynamic_cast<const Exception*>(&base), nullptr);
  }
}

}  // namespace
}  // namespace kv::lib
