// The rules of the nonlinear iteration control as tables of passes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "solvers/common/mesh/solver_message.h"
#include "solvers/nonlinear/skeleton/iteration_control.h"

namespace {

using SolverSpaceNL::IterationControl;
using SolverSpaceNL::kMsgNonlinearStalled;

/// Runs passes with the given sums of squared corrections (first one g); returns the passes
/// run, or -message when the control raised one.
int RunPasses(double tau, double g, const std::vector<double>& corrections) {
  IterationControl control(tau);
  try {
    if (!control.Start(1.0, g)) return 1;
    for (double c : corrections) {
      const int pass = control.Pass();
      if (control.Finish(c)) return pass;
    }
  } catch (const SolverSpace::SolverMessage& message) {
    return -message.MessageId();
  }
  return 0;  // still iterating
}

TEST(IterationControl, PassesAndStalls) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    double tau, g;
    std::vector<double> c;
    int result;
  };
  const std::vector<Case> cases = {
      {"zero first correction: one pass", 1e-7, 0, {}, 1},
      {"second pass below tolerance", 1e-7, 1, {1e-8}, 2},
      {"falling to tolerance at pass 4", 1e-7, 1, {1e-2, 1e-5, 1e-8}, 4},
      {"five non-falling ratios (passes 2 to 6) stall", 1e-7, 1, {1.0, 1.0, 1.5, 2, 3, 1e-9}, -kMsgNonlinearStalled},
      {"four non-falling ratios from the start go on", 1e-7, 1, {1.0, 1.0, 1.5, 2, 1e-9}, 6},
      {"four non-falling ratios go on", 1e-7, 1, {0.5, 0.5, 0.6, 0.7, 0.4, 1e-9}, 7},
      {"a ratio falling every fifth pass never stalls", 1e-7, 1,
       {0.5, 0.5, 0.5, 0.5, 0.5, 0.4, 0.4, 0.4, 0.4, 0.4, 0.3, 1e-8}, 13},
      {"not a number first correction fails", 1e-7, nan, {}, -kMsgNonlinearStalled},
      {"not a number ratio fails", 1e-7, 1, {0.1, nan}, -kMsgNonlinearStalled},
      {"infinite ratio fails", 1e-7, 1, {std::numeric_limits<double>::infinity()}, -kMsgNonlinearStalled},
      {"precision 1 needs a smaller ratio", 1e-12, 1, {1e-8, 1e-13}, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(RunPasses(c.tau, c.g, c.c), c.result) << c.what;
}

TEST(IterationControl, EquationToleranceTightening) {
  IterationControl control(1e-7);
  ASSERT_TRUE(control.Start(4.0, 1.0));
  // Pass 2: h = 1, so m = min(0.001 min(l / f, 1), 1e-9).
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4.0), 1e-9);
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4e-7), 1e-10);
  // A zero first residual: l / f is not a number and the previous ratio is taken.
  IterationControl zero(1e-7);
  ASSERT_TRUE(zero.Start(0.0, 1.0));
  EXPECT_DOUBLE_EQ(zero.EquationTolerance(0.0), 1e-9);
  // A grown correction (ratio above 1): tau x 1e-4.
  EXPECT_FALSE(control.Finish(2.0));
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4.0), 1e-11);
  // Falling ratios: the previous ratio bounds the tolerance.
  EXPECT_FALSE(control.Finish(1e-3));
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4.0), 1e-9);          // capped
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4.0 * 1e-9), 1e-3 * 1e-9);  // the residual ratio
  EXPECT_FALSE(control.Finish(2e-7));
  EXPECT_DOUBLE_EQ(control.EquationTolerance(4.0), 1e-3 * 2e-7);  // the previous ratio
  // Beyond pass 12 a further factor 2^-j.
  IterationControl late(1e-7);
  ASSERT_TRUE(late.Start(1.0, 1.0));
  double ratio = 0.9;
  while (late.Pass() <= 12) {
    ASSERT_FALSE(late.Finish(ratio));
    ratio *= 0.9;
  }
  EXPECT_EQ(late.Pass(), 13);
  const double h = late.Ratio();
  EXPECT_DOUBLE_EQ(late.EquationTolerance(1.0), std::min(0.001 * h, 1e-9) * std::pow(2.0, -13));
}

TEST(IterationControl, EquationToleranceNeverFallsBelowWhatASolveReaches) {
  // A vanishing residual ratio (a denormal curve slope gives l / f near 1e-75) or many late
  // passes would ask the equation solver for tolerances it never reaches.
  IterationControl control(1e-17);
  ASSERT_TRUE(control.Start(1.0, 1.0));
  EXPECT_EQ(control.EquationTolerance(9e-75), IterationControl::kSmallestEquationTolerance);
  double ratio = 1e-3;
  while (control.Pass() <= 60) {
    ASSERT_FALSE(control.Finish(ratio));
    ratio *= 0.99;
  }
  EXPECT_EQ(control.EquationTolerance(1e-20), IterationControl::kSmallestEquationTolerance);
}

TEST(IterationControl, ProgressBar) {
  IterationControl control(1e-8);
  ASSERT_TRUE(control.Start(1.0, 1.0));
  EXPECT_EQ(control.ProgressPercent(), 5);
  control.Finish(1e-4);  // log ratio half way
  EXPECT_EQ(control.ProgressPercent(), 50);
  control.Finish(0.9e-4);
  control.Finish(1e-9);
  EXPECT_EQ(control.ProgressPercent(), 100);
  IterationControl slow(1e-8);
  ASSERT_TRUE(slow.Start(1.0, 1.0));
  slow.Finish(0.999);
  EXPECT_EQ(slow.ProgressPercent(), 2);  // never below 0.02
}

TEST(IterationControl, Tolerances) {
  EXPECT_EQ(SolverSpaceNL::NonlinearTolerance(0), 1e-7);
  EXPECT_EQ(SolverSpaceNL::NonlinearTolerance(1), 1e-12);
  EXPECT_EQ(SolverSpaceNL::NonlinearTolerance(2), 1e-17);
  EXPECT_EQ(SolverSpaceNL::NonlinearTolerance(7), 1e-17);
  EXPECT_EQ(IterationControl::OuterTolerance(1e-9), 100 * 1e-9);
}

}  // namespace
