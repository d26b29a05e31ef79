// The blocks' assembly coefficients are made on any thread when no block formula is to be
// evaluated, and in block order on the solving thread otherwise: either way a solve on many
// threads gives the bits of a solve on one.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <tbb/task_arena.h>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

/// A heated plate of many mesh blocks in two areas, the upper one's source a formula or not.
RawResults SolvePlate(const std::string& name, bool formula, int threads) {
  SolverCase c(name, 2);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.2}, {1, 0.4}, {0, 0.4}, {0, 0.2}}, 0.01f);
  c.model.Edge({0, 0.2}, {1, 0.2}, 0.01f);
  c.model.LabelArea({0.5, 0.1}, "Lower");
  c.model.LabelArea({0.5, 0.3}, "Upper");
  c.model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Cold");
  LabelData& lower = c.Block("Lower");
  LabelFile::Floats(lower, ItemCode::kMaterial, {2, 2});
  LabelFile::Floats(lower, ItemCode::kSource, {10});
  LabelData& upper = c.Block("Upper");
  LabelFile::Floats(upper, ItemCode::kMaterial, {5, 3});
  if (formula)
    LabelFile::FormulaText(upper, ItemCode::kSourceVariable, "20 + 3 * x");
  else
    LabelFile::Floats(upper, ItemCode::kSource, {20});
  LabelFile::Floats(c.Edge("Cold"), ItemCode::kEdgeFixed, {300, 0, 0});
  RawResults r;
  tbb::task_arena(threads).execute([&] { r = c.Solve(); });
  return r;
}

TEST(BlockCoefficients, ManyThreadsGiveTheBitsOfOne) {
  for (const bool formula : {false, true}) {
    const std::string kind = formula ? "formula" : "constant";
    const RawResults one = SolvePlate(kind + "1", formula, 1);
    const RawResults many = SolvePlate(kind + "8", formula, 8);
    ASSERT_GT(one.mesh.blocks.size(), 8u) << kind;
    ASSERT_EQ(one.layers.size(), 1u);
    ASSERT_EQ(many.layers.size(), 1u);
    const std::vector<double>& a = one.layers[0].U;
    const std::vector<double>& b = many.layers[0].U;
    ASSERT_EQ(a.size(), b.size()) << kind;
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(double)), 0) << kind;
    // The source is in use: the plate is warmer than its cold edge away from it.
    EXPECT_GT(one.ValueNear(0, {0.5, 0.4}), 300.5) << kind;
  }
}

}  // namespace
