// The substructured Newton passes end to end: a saturating iron core with a coil in several
// blocks solved substructured and by the whole-system elimination, with one and with several
// threads, and with an interface iteration that cannot converge (the pass falls back to the
// whole-system elimination).
#include <tbb/global_control.h>

#include "data/records/label_records.h"
#include "solvers/harmonic_nl/tests/nl_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace nl_testing;

constexpr double kMu0 = kv::physics::kMu0;

/// Air around a conducting steel core whose window holds a coil and an air gap, the air cut
/// into strips: seven blocks, model edges with points between them.
AcResults SolveCore(const SolverSpaceEddyNL::SolveOptions& options, SolverSpaceEddyNL::SolveStatistics* statistics = nullptr) {
  SolverCase c("core", 6);
  UseNonlinear(c, 50);
  c.props.precision = 1;
  const float h = 0.012f;
  c.model.Polygon({{0, 0}, {0.05, 0}, {0.35, 0}, {0.4, 0}, {0.4, 0.4}, {0.35, 0.4}, {0.05, 0.4}, {0, 0.4}}, h);
  c.model.Edge({0.05, 0}, {0.05, 0.4}, h);
  c.model.Edge({0.35, 0}, {0.35, 0.4}, h);
  c.model.Polygon({{0.1, 0.1}, {0.3, 0.1}, {0.3, 0.3}, {0.1, 0.3}}, h);
  c.model.Polygon({{0.15, 0.15}, {0.25, 0.15}, {0.25, 0.25}, {0.15, 0.25}}, h / 2);
  c.model.Polygon({{0.16, 0.16}, {0.19, 0.16}, {0.19, 0.24}, {0.16, 0.24}}, h / 2);
  c.model.LabelArea({0.07, 0.05}, "Air");
  c.model.LabelArea({0.02, 0.2}, "Air");
  c.model.LabelArea({0.38, 0.2}, "Air");
  c.model.LabelArea({0.12, 0.12}, "Iron");
  c.model.LabelArea({0.22, 0.2}, "Air");
  c.model.LabelArea({0.175, 0.2}, "Coil");
  c.model.LabelEdges([](Point a, Point b) {
    const auto outer = [](Point p) { return p.x < 1e-7 || p.y < 1e-7 || p.x > 0.4 - 1e-7 || p.y > 0.4 - 1e-7; };
    return outer(a) && outer(b);
  }, "Outer");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& coil = c.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSource, {2e6f, 0});
  LabelData& iron = c.Block("Iron");
  const float nu = static_cast<float>(1 / (kMu0 * 2000));
  // Saturates at 1.4 T: the slope above it is near that of air.
  CurveItem(iron, ItemCode::kMaterial, {{0, 0, nu, 0, 0}, {1.4f, 1.4f * nu, static_cast<float>(1 / (kMu0 * 5)), 0, 0}});
  LabelFile::Floats(iron, ItemCode::kSecondMaterial, {2e5f});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  SolverSpaceEddyNL::SetSolveOptions(options);
  AcResults r = SolveAc(c);
  SolverSpaceEddyNL::SetSolveOptions({});
  if (statistics) *statistics = SolverSpaceEddyNL::LastSolveStatistics();
  return r;
}

double MaxDifference(const AcResults& a, const AcResults& b) {
  double d = 0;
  for (std::size_t i = 0; i < a.points.size(); ++i)
    if (a.inUse[i]) d = std::max(d, std::abs(a.Value(i) - b.Value(i)));
  return d;
}

TEST(EddyNLSubstructure, SubstructuredPassesEqualTheWholeSystemElimination) {
  SolverSpaceEddyNL::SolveStatistics sub, whole;
  SolverSpaceEddyNL::SolveOptions tight;
  tight.equationTolerance = 1e-24;
  SolverSpaceEddyNL::SolveOptions wholeSystem;
  wholeSystem.wholeSystem = true;
  const AcResults a = SolveCore(tight, &sub);
  const AcResults b = SolveCore(wholeSystem, &whole);
  EXPECT_EQ(sub.substructuredPasses, sub.passes);
  EXPECT_EQ(sub.wholeSystemPasses, 0);
  EXPECT_EQ(whole.wholeSystemPasses, whole.passes);
  EXPECT_GE(sub.blocks, 6);
  EXPECT_GT(sub.chains, 10);
  EXPECT_GT(sub.interfaceIterations, sub.interfaceSolves);
  EXPECT_EQ(sub.passes, whole.passes);
  EXPECT_GT(sub.passes, 3);  // the core saturates
  EXPECT_LT(MaxDifference(a, b), 1e-9 * b.Peak());
  // The pass control's own equation tolerances: the same fixed point within the nonlinear
  // tolerance (a squared correction ratio of 1e-12 leaves about 1e-6 of the solution, more
  // where the passes converge linearly at the curve's knee).
  SolverSpaceEddyNL::SolveStatistics own;
  const AcResults c = SolveCore({}, &own);
  std::printf("core: %d passes substructured (%d whole), %d interface unknowns, %d global, %.1f iterations per solve, "
              "difference %.3g of the peak\n",
              own.passes, whole.passes, own.interfaceUnknowns, own.globalUnknowns,
              static_cast<double>(own.interfaceIterations) / std::max(own.interfaceSolves, 1), MaxDifference(c, b) / b.Peak());
  EXPECT_LE(own.passes, whole.passes + 2);
  EXPECT_LT(MaxDifference(c, b), 1e-5 * b.Peak());
}

TEST(EddyNLSubstructure, ResultsDoNotDependOnTheThreadCount) {
  std::vector<AcResults> results;
  for (const int threads : {1, 3}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
    results.push_back(SolveCore({}));
  }
  EXPECT_EQ(results[0].layer.re, results[1].layer.re);
  EXPECT_EQ(results[0].layer.im, results[1].layer.im);
}

TEST(EddyNLSubstructure, AnInterfaceIterationAtItsLimitFallsBackToTheWholeSystem) {
  SolverSpaceEddyNL::SolveStatistics s, whole;
  SolverSpaceEddyNL::SolveOptions limited;
  limited.interfaceIterationLimit = 1;
  SolverSpaceEddyNL::SolveOptions wholeSystem;
  wholeSystem.wholeSystem = true;
  const AcResults a = SolveCore(limited, &s);
  const AcResults b = SolveCore(wholeSystem, &whole);
  EXPECT_EQ(s.wholeSystemPasses, s.passes);
  EXPECT_EQ(s.passes, whole.passes);
  EXPECT_EQ(a.layer.re, b.layer.re);
  EXPECT_EQ(a.layer.im, b.layer.im);
}

}  // namespace
