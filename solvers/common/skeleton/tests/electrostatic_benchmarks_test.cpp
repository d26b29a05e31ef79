// Electrostatic benchmarks solved end to end: model built in code and meshed, labels in a data
// file, problem file, solver, raw results read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace solver_testing;

void Dielectric(SolverCase& c, const char* name, float permittivity) {
  BlockDataES block;
  block.permittivity = StoredPermittivityPair(permittivity);
  block.StoreToLabel(c.Block(name));
}

// The potential is the first of the three floats stored under the fixed-value item; the other two
// stay zero.
void Electrode(SolverCase& c, const char* name, float volts) {
  LabelFile::Floats(c.Edge(name), ItemCode::kEdgeFixed, {volts, 0, 0});
}

// Absolute tolerance for coordinates that may carry rounding; at 1e-5 it is far below the smallest
// mesh size used here (0.05), so neighbouring nodes are not confused.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

// The exact potential is 2y, from 0 at y = 0 to 1 at y = 0.5. Being linear, it must be met equally
// well at both mesh sizes, so one bound serves both. The vertical sides stay unlabelled: the field
// runs parallel to them.
TEST(ElectrostaticBenchmarks, ParallelPlatesAreExactAtTheNodes) {
  for (float h : {0.1f, 0.05f}) {
    SolverCase c("plates", 0);
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, h);
    c.model.LabelArea({0.5, 0.25}, "Air");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0.5) && Near(b.y, 0.5); }, "Top");
    c.model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Bottom");
    Dielectric(c, "Air", 1);
    Electrode(c, "Top", 1);
    Electrode(c, "Bottom", 0);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 1);
    // Guards the error check below against passing on a nearly empty mesh.
    ASSERT_GT(r.NodesInUse(), 20u);
    EXPECT_LT(r.MaxError(0, [](Point p) { return 2 * p.y; }), 1e-6) << "h = " << h;
  }
}

TEST(ElectrostaticBenchmarks, TwoLayerCapacitorIsExactAtTheNodes) {
  // Layers 0 < y < 0.3 (eps 2) and 0.3 < y < 0.5 (eps 5) between 0 V and 1 V: the field in
  // each layer is inversely proportional to its permittivity.
  const double d1 = 0.3, d2 = 0.2, e1 = 2, e2 = 5;
  // 0.15 / (0.15 + 0.04) = 0.789 V, which gives fields of 2.63 below and 1.05 above, in the ratio
  // 5 : 2.
  const double v1 = (d1 / e1) / (d1 / e1 + d2 / e2);  // potential of the interface
  for (float h : {0.1f, 0.05f}) {
    SolverCase c("layers", 0);
    // The outline has extra vertices at y = 0.3 so that the interface edge added next ends on
    // existing points and splits it into two areas.
    c.model.Polygon({{0, 0}, {1, 0}, {1, 0.3}, {1, 0.5}, {0, 0.5}, {0, 0.3}}, h);
    c.model.Edge({0, 0.3}, {1, 0.3}, h);
    c.model.LabelArea({0.5, 0.1}, "Lower");
    c.model.LabelArea({0.5, 0.4}, "Upper");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0.5) && Near(b.y, 0.5); }, "Top");
    c.model.LabelEdges([](Point a, Point b) { return a.y == 0 && b.y == 0; }, "Bottom");
    Dielectric(c, "Lower", static_cast<float>(e1));
    Dielectric(c, "Upper", static_cast<float>(e2));
    Electrode(c, "Top", 1);
    Electrode(c, "Bottom", 0);
    const RawResults r = c.Solve();
    // Both branches give v1 at y = d1, so it does not matter which one an interface node takes.
    const auto exact = [&](Point p) { return p.y <= d1 ? v1 * p.y / d1 : v1 + (1 - v1) * (p.y - d1) / d2; };
    EXPECT_LT(r.MaxError(0, exact), 1e-5) << "h = " << h;
  }
}

TEST(ElectrostaticBenchmarks, CoaxialCapacitorConvergesWithSecondOrderAtTheNodes) {
  const double r1 = 1, r2 = 2;
  // Gives 1 at radius 1 and 0 at radius 2. It is not linear, so the test checks how the error
  // shrinks with h.
  const auto exact = [&](Point p) { return std::log(r2 / std::hypot(p.x, p.y)) / std::log(r2 / r1); };
  double errors[2];
  const float sizes[2] = {0.2f, 0.1f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("coax", 0);
    c.model.Circle(0, 0, r1, sizes[i]);
    c.model.Circle(0, 0, r2, sizes[i]);
    c.model.LabelArea({0, 1.5}, "Gap");
    // One end is enough to choose an edge here, since no edge joins the two circles.
    c.model.LabelEdges([](Point a, Point) { return Near(std::hypot(a.x, a.y), 1); }, "Inner");
    c.model.LabelEdges([](Point a, Point) { return Near(std::hypot(a.x, a.y), 2); }, "Outer");
    Dielectric(c, "Gap", 1);
    Electrode(c, "Inner", 1);
    Electrode(c, "Outer", 0);
    const RawResults r = c.Solve();
    errors[i] = r.MaxError(0, exact);
  }
  std::printf("coaxial: nodal errors %.3g (h %.2f), %.3g (h %.2f)\n", errors[0], sizes[0], errors[1], sizes[1]);
  EXPECT_LT(errors[0], 0.02);
  // An order above 1.6 means that halving h divides the error by more than about 3 (2^1.6 = 3.03);
  // pure second order would give 4.
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.6) << errors[0] << " " << errors[1];
}

TEST(ElectrostaticBenchmarks, ConcentricSpheresAxisymmetricConvergeWithSecondOrder) {
  // Half annulus in y >= 0 (y is the radius, x the axis) between spheres of radii 1 and 2.
  const double r1 = 1, r2 = 2;
  // At r = 1.5 this gives 0.333, where the coaxial formula gives 0.415; a plane solution would
  // therefore miss the 0.03 bound below.
  const auto exact = [&](Point p) {
    const double r = std::hypot(p.x, p.y);
    return (1 / r - 1 / r2) / (1 / r1 - 1 / r2);
  };
  const double pi = 3.14159265358979323846;
  double errors[2];
  const float sizes[2] = {0.2f, 0.1f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("spheres", 0, 1);
    c.model.Edge({r1, 0}, {r2, 0}, sizes[i]);
    // Both arcs turn by pi from the positive to the negative x side, so they bulge the same way
    // and enclose the label point (0, 1.5).
    c.model.Edge({r2, 0}, {-r2, 0}, sizes[i], pi);
    c.model.Edge({-r2, 0}, {-r1, 0}, sizes[i]);
    c.model.Edge({r1, 0}, {-r1, 0}, sizes[i], pi);
    c.model.LabelArea({0, 1.5}, "Gap");
    // Both ends are tested because the straight edges on the axis also touch radius 1 or 2 with
    // one end and must stay free of a fixed potential.
    c.model.LabelEdges([](Point a, Point b) { return Near(std::hypot(a.x, a.y), 1) && Near(std::hypot(b.x, b.y), 1); }, "Inner");
    c.model.LabelEdges([](Point a, Point b) { return Near(std::hypot(a.x, a.y), 2) && Near(std::hypot(b.x, b.y), 2); }, "Outer");
    Dielectric(c, "Gap", 1);
    Electrode(c, "Inner", 1);
    Electrode(c, "Outer", 0);
    const RawResults r = c.Solve();
    errors[i] = r.MaxError(0, exact);
  }
  std::printf("spheres: nodal errors %.3g (h %.2f), %.3g (h %.2f)\n", errors[0], sizes[0], errors[1], sizes[1]);
  EXPECT_LT(errors[0], 0.03);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.6) << errors[0] << " " << errors[1];
}

}  // namespace
