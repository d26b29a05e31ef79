/*
 * Drives a time stepper through whole runs and single advances, and checks the times it reaches,
 * which of them are output steps and where the run ends. With a positive computation step the
 * schedule sets its sub-steps itself, so those tests mostly propose 0. With a computation step of
 * 0 the proposed step counts, cut at the first output time and at the end. The last test only asks
 * a schedule whether its values can be run.
 */
#include "kit/format/time_schedule.h"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace {

/// Runs a schedule as the solvers do and records each step: its time, whether it is an
/// output step and whether the run ends there.
struct Step {
  double time;
  bool output;
  bool finished;
};

// The stepper is taken by value, so the caller's schedule stays unadvanced. The start time is not
// recorded, since the first advance precedes the loop; the finishing step is, since it is pushed
// before the break. The limit ends a run that never finishes.
std::vector<Step> RunSchedule(TimeStepper stepper, double proposed, int limit = 1000) {
  std::vector<Step> steps;
  stepper.Advance(proposed);
  for (int i = 0; i < limit; ++i) {
    steps.push_back({stepper.currentTime, stepper.IsOutputStep(), stepper.IsFinished()});
    if (steps.back().finished) break;
    stepper.Advance(proposed);
  }
  return steps;
}

}  // namespace

TEST(TimeStepper, FixedStepCutsEachIntervalIntoEqualSubSteps) {
  // 0.25 / 0.1 = 2.5 gives three sub-steps per output interval, each 0.25 / 3 = 1/12 long, so four
  // intervals make 12 steps and every third one is an output.
  const TimeStepper stepper(0, 1, 0.25f, 0, 0, 1, 0.1f, 0);
  const std::vector<Step> steps = RunSchedule(stepper, 0);
  ASSERT_EQ(12u, steps.size());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_NEAR((i + 1) / 12.0, steps[i].time, 1e-12) << i;
    EXPECT_EQ(i % 3 == 2, steps[i].output) << i;
    EXPECT_EQ(i == 11, steps[i].finished) << i;
  }
  // Every output lands exactly on its output time.
  EXPECT_EQ(0.25, steps[2].time);
  EXPECT_EQ(0.5, steps[5].time);
  EXPECT_EQ(0.75, steps[8].time);
  EXPECT_EQ(1.0, steps[11].time);
}

TEST(TimeStepper, AdvanceReportsTheSubStepsLeft) {
  TimeStepper stepper(0, 1, 0.25f, 0, 0, 1, 0.1f, 0);
  EXPECT_EQ(2, stepper.Advance(0));
  EXPECT_EQ(1, stepper.Advance(0));
  EXPECT_EQ(0, stepper.Advance(0));
  EXPECT_NEAR(1 / 6.0, stepper.previousTime, 1e-12);
  EXPECT_EQ(0.25, stepper.currentTime);
}

TEST(TimeStepper, OneSubStepWhenTheStepEqualsTheInterval) {
  const std::vector<Step> steps = RunSchedule(TimeStepper(0, 1, 0.25f, 0, 0, 1, 0.25f, 0), 0);
  ASSERT_EQ(4u, steps.size());
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(0.25 * (i + 1), steps[i].time);
    EXPECT_TRUE(steps[i].output);
  }
}

TEST(TimeStepper, OutputTimeCloseToTheEndBecomesTheEnd) {
  // Outputs at 0.3, 0.6, 0.9, then 1.2 > 1 - 0.003: the end time 1 instead. An output time
  // within 1 % of an interval before the end is replaced as well.
  const std::vector<Step> steps = RunSchedule(TimeStepper(0, 1, 0.3f, 0, 0, 1, 0.3f, 0), 0);
  ASSERT_EQ(4u, steps.size());
  EXPECT_EQ(1.0, steps[3].time);
  EXPECT_TRUE(steps[3].output);

  // The fourth output would fall at 1.0, past the end, so the end time takes its place. The
  // expected value is widened from the float, because the double 0.999 is a different number.
  const std::vector<Step> near = RunSchedule(TimeStepper(0, 0.999f, 0.25f, 0, 0, 1, 0.25f, 0), 0);
  ASSERT_EQ(4u, near.size());
  EXPECT_EQ(static_cast<double>(0.999f), near[3].time);
}

TEST(TimeStepper, OutputsStartAtTheFirstOutputTime) {
  const std::vector<Step> steps = RunSchedule(TimeStepper(0.5f, 1, 0.25f, 0, 0, 1, 0.25f, 0), 0);
  ASSERT_EQ(4u, steps.size());
  EXPECT_FALSE(steps[0].output);  // 0.25 lies before the first output time
  EXPECT_TRUE(steps[1].output);
  EXPECT_EQ(0.5, steps[1].time);
}

TEST(TimeStepper, SolverChosenSteps) {
  // A computation step of 0 lets the proposal through: 0.9 + 0.3 = 1.2 is cut to the end time 1,
  // which also counts as an output.
  TimeStepper clamped(0, 1, 0.1f, 0, 0, 1, 0, 0);
  clamped.currentTime = 0.9;
  clamped.Advance(0.3);
  EXPECT_EQ(1.0, clamped.currentTime);
  EXPECT_DOUBLE_EQ(0.9, clamped.previousTime);
  EXPECT_TRUE(clamped.IsFinished());
  EXPECT_TRUE(clamped.IsOutputStep());

  // The run starts at -0.2, so a step of 0.3 would reach 0.1 and jump over the output at 0.
  TimeStepper first(0, 1, 0.1f, 0, -0.2f, 1, 0, 0);
  first.Advance(0.3);
  EXPECT_EQ(0.0, first.currentTime);  // stops at the first output time
  EXPECT_TRUE(first.IsOutputStep());
  EXPECT_FALSE(first.IsFinished());

  TimeStepper still(0, 1, 0.1f, 0, 0.5f, 1, 0, 0);
  still.Advance(0);
  EXPECT_EQ(0.5, still.currentTime);

  TimeStepper back(0, 1, 0.1f, 0, 0.5f, 1, 0, 0);
  back.Advance(-0.1);  // a step back leaves the previous time alone
  EXPECT_DOUBLE_EQ(0.4, back.currentTime);
  EXPECT_DOUBLE_EQ(0.5, back.previousTime);
}

TEST(TimeStepper, NotTransient) {
  TimeStepper zeros;
  EXPECT_TRUE(zeros.IsFinished());
  EXPECT_TRUE(zeros.IsOutputStep());
  zeros.Advance(0.5);
  EXPECT_EQ(0.0, zeros.currentTime);
  EXPECT_EQ(0.0, zeros.previousTime);

  // Without an output interval the time stays put, although both a computation step and a proposal
  // are given.
  TimeStepper noInterval(0, 1, 0, 0, 0.5f, 1, 0.1f, 0);
  noInterval.Advance(0.2);
  EXPECT_EQ(0.5, noInterval.currentTime);
}

TEST(TimeStepper, ProgressPercent) {
  TimeStepper stepper(0, 2, 0.5f, 0, 0, 2, 0.5f, 0);
  EXPECT_EQ(0, stepper.ProgressPercent());
  stepper.Advance(0);
  EXPECT_EQ(25, stepper.ProgressPercent());
  EXPECT_EQ(0, TimeStepper().ProgressPercent());
}

TEST(TimeStepper, CheckNamesTheFirstValueThatCannotBeRun) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Positive but hardly above zero. A computation step of 0 is a valid setting, so a value like
  // this must be told apart from it.
  const float denormal = 1.4e-45f;
  using F = ScheduleFault;
  struct Case {
    const char* name;
    TimeStepper schedule;
    F::Why why;
    F::Value value;
  };
  // The limit on layers binds only with a fixed step: the end 3.4e38 passes with step 0 and fails
  // with 0.05. The two cases around the limit have about 6553.4 / 0.1 = 65534 and 6553.6 / 0.1 =
  // 65536 output intervals.
  const Case cases[] = {
      {"ordinary", TimeStepper(0, 1, 0.1f, 0, 0, 1, 0.05f, 0), F::kNone, F::kOutputStart},
      {"automatic steps", TimeStepper(0, 3.4e38f, 0.1f, 0, 0, 1, 0, 0), F::kNone, F::kOutputStart},
      {"not transient", TimeStepper(), F::kNone, F::kOutputStart},
      {"just fits", TimeStepper(0, 6553.4f, 0.1f, 0, 0, 1, 0.1f, 0), F::kNone, F::kOutputStart},
      {"end not a number", TimeStepper(0, nan, 0.1f, 0, 0, 1, 0.05f, 0), F::kNotFinite, F::kEndTime},
      {"infinite end", TimeStepper(0, inf, 0.1f, 0, 0, 1, 0.05f, 0), F::kNotFinite, F::kEndTime},
      {"start not a number", TimeStepper(nan, 1, 0.1f, 0, 0, 1, 0.05f, 0), F::kNotFinite, F::kOutputStart},
      {"infinite step", TimeStepper(0, 1, 0.1f, 0, 0, 1, -inf, 0), F::kNotFinite, F::kComputationStep},
      {"denormal interval", TimeStepper(0, 1, denormal, 0, 0, 1, 0.05f, 0), F::kTooSmall, F::kOutputInterval},
      {"denormal interval, automatic", TimeStepper(0, 1, denormal, 0, 0, 1, 0, 0), F::kTooSmall, F::kOutputInterval},
      {"denormal step", TimeStepper(0, 1, 0.1f, 0, 0, 1, denormal, 0), F::kTooSmall, F::kComputationStep},
      {"huge end", TimeStepper(0, 3.4e38f, 0.1f, 0, 0, 1, 0.05f, 0), F::kTooManyLayers, F::kOutputInterval},
      {"one layer too many", TimeStepper(0, 6553.6f, 0.1f, 0, 0, 1, 0.1f, 0), F::kTooManyLayers, F::kOutputInterval},
  };
  for (const Case& c : cases) {
    const ScheduleFault f = c.schedule.Check();
    EXPECT_EQ(f.why, c.why) << c.name;
    EXPECT_EQ(static_cast<bool>(f), c.why != F::kNone) << c.name;
    // Without a fault there is no value to name, so the one listed in those cases is a filler and
    // is not compared.
    if (f) {
      EXPECT_EQ(f.value, c.value) << c.name;
    }
  }
}
