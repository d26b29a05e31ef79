// Electrostatic benchmarks solved end to end: model built in code and meshed, labels in a data
// file, problem file, solver, raw results read back.
#include <gtest/gtest.h>

#include <cmath>

#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

struct Electrostatics {
  TempFolder folder{"es"};
  ModelBuilder model;
  LabelFile labels{0, folder / "p.des"};
  ProblemProps props;

  Electrostatics() {
    props.kind = 0;
    props.geometryClass = 0;
    props.files[kModelSlot] = "p.mod";
    props.files[kDataSlot] = "p.des";
  }
  void Dielectric(const char* name, float permittivity) {
    BlockDataES block;
    block.permittivity = {permittivity, permittivity};
    block.StoreToLabel(labels.Add(0, name));
  }
  void Electrode(const char* name, float volts) {
    EdgeDataES edge;
    edge.condition = 1;
    edge.potential.SetLinear(volts, 0, 0);
    edge.StoreToLabel(labels.Add(1, name));
  }
  RawResults Solve() {
    model.Mesh();
    model.Save(folder / "p.mod");
    labels.Save();
    WriteProblemFile(folder / "p.pbm", props);
    OpenProblem problem(folder / "p.pbm");
    const std::uint32_t result = problem.Solve();
    EXPECT_EQ(result, 0u) << problem.Doc().GetSolveError().GetText();
    return ReadRawResults(folder / "p.pbm", props);
  }
};

TEST(ElectrostaticBenchmarks, ParallelPlatesAreExactAtTheNodes) {
  for (float h : {0.1f, 0.05f}) {
    Electrostatics es;
    es.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, h);
    es.model.LabelArea({0.5, 0.25}, "Air");
    es.model.LabelEdges([](Point a, Point b) { return a.y == 0.5f && b.y == 0.5f; }, "Top");
    es.model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Bottom");
    es.Dielectric("Air", 1);
    es.Electrode("Top", 1);
    es.Electrode("Bottom", 0);
    const RawResults r = es.Solve();
    ASSERT_EQ(r.header.layerCount, 1);
    ASSERT_GT(r.NodesInUse(), 20u);
    EXPECT_LT(r.MaxError(0, [](Point p) { return 2 * p.y; }), 1e-6) << "h = " << h;
  }
}

}  // namespace
