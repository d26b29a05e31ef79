// The conductors' currents of an AC solve, which are summed beside the writing of the results,
// and its values, whose multigrid's coarsest factor is made beside the solve's start: the same
// bits on any number of threads as on one.
#include <gtest/gtest.h>

#include <tbb/global_control.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/harmonic/tests/eddy_fixture.h"

namespace {

using namespace eddy_testing;

struct CurrentsCase {
  const char* name;
  float frequency;
  std::size_t conductors;
  std::function<void(SolverCase&)> build;
  std::int32_t moreUnknownsThan = 0;  ///< enough for the system's multigrid when not 0
};

/// A copper wire carrying a total current inside a grounded ring, meshed `fine` times finer
/// than the plain case.
void Wire(SolverCase& c, double fine) {
  const double a = 0.005, R = 0.015;
  c.model.Circle(0, 0, a, static_cast<float>(a / 8 / fine));
  c.model.Circle(0, 0, R, static_cast<float>(a / 4 / fine));
  c.model.LabelArea({0, 0}, "Copper");
  c.model.LabelArea({0, 2 * a}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {5.8e7f});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {1, 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
}

/// Two wires of one separate-block label driven by a voltage: each block a conductor of its own.
void SeriesPair(SolverCase& c) {
  c.props.zLength = 2;
  c.model.Circle(-0.02, 0, 0.006, 0.00075f);
  c.model.Circle(0.02, 0, 0.002, 0.0005f);
  c.model.Circle(0, 0, 0.06, 0.006f);
  c.model.LabelArea({-0.02, 0}, "Coil");
  c.model.LabelArea({0.02, 0}, "Coil");
  c.model.LabelArea({0, 0.04}, "Air");
  c.model.LabelEdges([](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - 0.06) < 1e-6; }, "Far");
  LabelData& coil = c.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSecondMaterial, {5.8e7f});
  LabelFile::ModeFloats(coil, ItemCode::kAreaSource, 0x2, {1e-3f, 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
}

TEST(AcCurrents, SummedBesideTheWritingEqualTheOneThreadSums) {
  const std::vector<CurrentsCase> cases = {
      {"wire at 1 kHz", 1000.0f, 1, [](SolverCase& c) { Wire(c, 1); }},
      {"wire at 0 Hz", 0.0f, 1, [](SolverCase& c) { Wire(c, 1); }},
      // Solved by the multigrid, whose coarsest factor is made beside the solve's start.
      {"fine wire at 10 kHz", 10000.0f, 1, [](SolverCase& c) { Wire(c, 3); }, 4000},
      {"series pair at 1 kHz", 1000.0f, 2, SeriesPair},
      {"series pair at 0 Hz", 0.0f, 2, SeriesPair},
  };
  for (const CurrentsCase& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<Complex> currents[2];
    std::vector<double> values[2];
    for (int run = 0; run < 2; ++run) {
      tbb::global_control threads(tbb::global_control::max_allowed_parallelism, run == 0 ? 1 : 6);
      SolverCase c(std::string("currents") + std::to_string(run), 6);
      UseEddySolver(c, k.frequency);
      k.build(c);
      const AcResults r = SolveAc(c);
      currents[run] = SolverSpaceEddy::LastSolveStatistics().conductorCurrents;
      EXPECT_GT(SolverSpaceEddy::LastSolveStatistics().unknowns, k.moreUnknownsThan);
      values[run] = r.layer.re;
      values[run].insert(values[run].end(), r.layer.im.begin(), r.layer.im.end());
    }
    ASSERT_EQ(currents[0].size(), k.conductors);
    ASSERT_EQ(currents[1].size(), k.conductors);
    for (std::size_t i = 0; i < k.conductors; ++i) {
      EXPECT_TRUE(std::isfinite(currents[0][i].real()) && std::isfinite(currents[0][i].imag()));
      EXPECT_GT(std::abs(currents[0][i]), 0);
      // Bit for bit, not within a tolerance.
      EXPECT_EQ(currents[1][i].real(), currents[0][i].real()) << i;
      EXPECT_EQ(currents[1][i].imag(), currents[0][i].imag()) << i;
    }
    EXPECT_EQ(values[1], values[0]);
  }
}

}  // namespace
