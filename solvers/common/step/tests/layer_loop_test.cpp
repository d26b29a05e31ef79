// The output test of the layer loop.
#include <gtest/gtest.h>

#include "solvers/common/step/layer_loop.h"
#include "kit/format/time_schedule.h"

namespace {

TEST(LayerLoop, AnOutputTimeReachedARoundingErrorEarlyIsStillAnOutput) {
  // The three probe times straddle 0.3 by 1e-12, so an exact comparison with a single output time
  // could match at most one of them.
  TimeStepper s(0.1f, 1, 0.1f, 0, 0, 1, 0.01f, 0);
  s.previousTime = 0.29;
  for (double t : {0.3 - 1e-12, 0.3, 0.3 + 1e-12}) {
    s.currentTime = t;
    EXPECT_TRUE(SolverSpace::IsOutputLayer(s)) << t;
  }
  s.currentTime = 0.35;
  EXPECT_FALSE(SolverSpace::IsOutputLayer(s));
  s.currentTime = 0.05;  // before the output start
  EXPECT_FALSE(SolverSpace::IsOutputLayer(s));
  // A stepper built without arguments has no schedule to wait for, so its one layer must count as
  // output.
  TimeStepper steady;
  EXPECT_TRUE(SolverSpace::IsOutputLayer(steady));
}

}  // namespace
