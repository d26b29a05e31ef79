// Magnetostatic, heat and DC conduction benchmarks solved end to end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/records/label_records.h"
#include "solvers/common/testing/solver_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;

// Solves problems with known closed-form fields and compares the nodal values with them. Each case
// draws the geometry, labels areas and edges by position, attaches material, source and boundary
// data to those labels, then solves. Linear solutions must come out exact at either mesh size,
// while curved ones are solved at two sizes, the second half the first, to check both the error
// and its rate of decrease. Edges left without a label keep the natural condition of zero normal
// flux, which several of the exact solutions depend on.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
// Both ends must lie on the line x = v, or y = v when x is false. With one end only, a side that
// merely touches the line at a corner would be labelled too.
bool OnLine(Point a, Point b, bool x, double v) { return x ? Near(a.x, v) && Near(b.x, v) : Near(a.y, v) && Near(b.y, v); }

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

TEST(MagnetostaticBenchmarks, UniformFieldFromALinearBoundaryPotentialIsExact) {
  // A = a + b x + c y on the whole boundary: the field inside is uniform and A is linear.
  for (float h : {0.2f, 0.1f}) {
    SolverCase c("uniform", 1);
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, h);
    c.model.LabelArea({0.5, 0.5}, "Air");
    c.model.LabelEdges([](Point, Point) { return true; }, "Boundary");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Boundary"), ItemCode::kEdgeFixed, {0.01f, 0.02f, 0.03f});
    const RawResults r = c.Solve();
    // No convergence order is checked, as the error does not come from the mesh. Storing the three
    // coefficients as floats alone shifts A by up to about 4e-9, which the limit has to allow for.
    EXPECT_LT(r.MaxError(0, [](Point p) { return 0.01 + 0.02 * p.x + 0.03 * p.y; }), 1e-8) << "h = " << h;
  }
}

TEST(MagnetostaticBenchmarks, RoundConductorWithATotalCurrent) {
  const double a = 0.01, R = 0.03, current = 100;
  // Outside the conductor A falls with the logarithm of r, inside it is a parabola, and the two
  // meet at r = a. Here k = 2e-5, so A is k ln 3 = 2.2e-5 at the surface and k (ln 3 + 0.5) =
  // 3.2e-5 at the centre.
  const auto exact = [&](Point p) {
    const double r = std::hypot(p.x, p.y);
    const double k = kMu0 * current / (2 * kPi);
    return r >= a ? k * std::log(R / r) : k * (std::log(R / a) + (a * a - r * r) / (2 * a * a));
  };
  double errors[2];
  const float sizes[2] = {0.002f, 0.001f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("conductor", 1);
    c.model.Circle(0, 0, a, sizes[i]);
    c.model.Circle(0, 0, R, sizes[i]);
    c.model.LabelArea({0, 0.5 * a}, "Copper");
    c.model.LabelArea({0, 0.02}, "Air");
    // Testing one end is enough: vertices of the inner circle lie at radius 0.01, far from R =
    // 0.03.
    c.model.LabelEdges([&](Point p, Point) { return Near(std::hypot(p.x, p.y), R); }, "Far");
    LabelData& copper = c.Block("Copper");
    LabelFile::Pair(copper, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(copper, ItemCode::kConductorSource, {static_cast<float>(current)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    const RawResults r = c.Solve();
    // Divided by the centre value, the largest of the exact field. A itself is only about 3e-5, so
    // an absolute error would pass the 0.02 limit whatever the solver returned.
    errors[i] = r.MaxError(0, exact) / exact({0, 0});
  }
  std::printf("round conductor: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.02);
  // With the mesh size halved, an order of 1.5 means that the error drops by a factor of at least
  // 2.8.
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(HeatBenchmarks, SlabWithFixedTemperatureConvectionEndAndUniformGeneration) {
  const double L = 1, k = 2, q = 10, hc = 5, T0 = 300, Ta = 280;
  // Follows from the balance at the cooled end, -k T'(L) = hc (T(L) - Ta), with T' = c1 - q x / k.
  // The numbers give c1 = (10 + 12.5 - 100) / 7 = -11.07 and T(L) = 286.43.
  const double c1 = (q * L + hc * q * L * L / (2 * k) - hc * (T0 - Ta)) / (k + hc * L);
  const auto exact = [&](Point p) { return T0 + c1 * p.x - q * p.x * p.x / (2 * k); };
  double errors[2];
  const float sizes[2] = {0.2f, 0.1f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("slab", 2);
    // The long sides get no label and so pass no heat, which keeps the temperature a function of x
    // alone.
    c.model.Polygon({{0, 0}, {L, 0}, {L, 0.2}, {0, 0.2}}, sizes[i]);
    c.model.LabelArea({0.5, 0.1}, "Wall");
    c.model.LabelEdges([](Point a, Point b) { return OnLine(a, b, true, 0); }, "Hot");
    c.model.LabelEdges([&](Point a, Point b) { return OnLine(a, b, true, L); }, "Cooled");
    LabelData& wall = c.Block("Wall");
    LabelFile::Floats(wall, ItemCode::kMaterial, {static_cast<float>(k), static_cast<float>(k)});
    LabelFile::Floats(wall, ItemCode::kSource, {static_cast<float>(q)});
    LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {static_cast<float>(T0), 0, 0});
    // The ambient temperature comes first, then the film coefficient.
    LabelFile::Floats(c.Edge("Cooled"), ItemCode::kEdgeConvection, {static_cast<float>(Ta), static_cast<float>(hc)});
    const RawResults r = c.Solve();
    errors[i] = r.MaxError(0, exact);
  }
  std::printf("slab: nodal errors %.3g, %.3g K\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.05);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(HeatBenchmarks, AxisymmetricCylinderWithGeneration) {
  // y is the radius: T(R) = T0 on the mantle, ends and axis insulated.
  const double R = 0.5, k = 3, q = 1000, T0 = 350;
  // The temperature peaks on the axis, at 350 + 1000 * 0.25 / 12 = 370.8, so the 0.2 K limit below
  // is about one percent of the rise.
  const auto exact = [&](Point p) { return T0 + q * (R * R - p.y * p.y) / (4 * k); };
  double errors[2];
  const float sizes[2] = {0.05f, 0.025f};
  for (int i = 0; i < 2; ++i) {
    // The third argument makes the case axisymmetric. The rectangle is then half the section of a
    // rod of length 1, with its lower side on the axis.
    SolverCase c("cylinder", 2, 1);
    c.model.Polygon({{0, 0}, {1, 0}, {1, R}, {0, R}}, sizes[i]);
    c.model.LabelArea({0.5, 0.25}, "Rod");
    c.model.LabelEdges([&](Point a, Point b) { return OnLine(a, b, false, R); }, "Mantle");
    LabelData& rod = c.Block("Rod");
    LabelFile::Floats(rod, ItemCode::kMaterial, {static_cast<float>(k), static_cast<float>(k)});
    LabelFile::Floats(rod, ItemCode::kSource, {static_cast<float>(q)});
    LabelFile::Floats(c.Edge("Mantle"), ItemCode::kEdgeFixed, {static_cast<float>(T0), 0, 0});
    const RawResults r = c.Solve();
    errors[i] = r.MaxError(0, exact);
  }
  std::printf("cylinder: nodal errors %.3g, %.3g K\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.2);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(ConductionBenchmarks, BarIsExactAndAnnularResistorConverges) {
  for (float h : {0.1f, 0.05f}) {
    SolverCase c("bar", 5);
    c.model.Polygon({{0, 0}, {2, 0}, {2, 0.5}, {0, 0.5}}, h);
    c.model.LabelArea({1, 0.25}, "Metal");
    c.model.LabelEdges([](Point a, Point b) { return OnLine(a, b, true, 0); }, "Plus");
    c.model.LabelEdges([](Point a, Point b) { return OnLine(a, b, true, 2); }, "Minus");
    // The conductivity cancels out of the potential, which depends only on the end values and the
    // length: 10 V over 2 gives the slope -5.
    LabelFile::Floats(c.Block("Metal"), ItemCode::kMaterial, {5.8e7f, 5.8e7f});
    LabelFile::Floats(c.Edge("Plus"), ItemCode::kEdgeFixed, {10, 0, 0});
    LabelFile::Floats(c.Edge("Minus"), ItemCode::kEdgeFixed, {0, 0, 0});
    const RawResults r = c.Solve();
    EXPECT_LT(r.MaxError(0, [](Point p) { return 10 - 5 * p.x; }), 1e-5) << "h = " << h;
  }
  const double r1 = 0.5, r2 = 1.5;
  // Gives 2 V at r1 and 0 at r2; halfway, at r = 1, it is 2 ln 1.5 / ln 3 = 0.74 V.
  const auto exact = [&](Point p) { return 2 * std::log(r2 / std::hypot(p.x, p.y)) / std::log(r2 / r1); };
  double errors[2], rms[2];
  const float sizes[2] = {0.2f, 0.1f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("annulus", 5);
    c.model.Circle(0, 0, r1, sizes[i]);
    c.model.Circle(0, 0, r2, sizes[i]);
    // Only the ring between the circles is labelled; the disc inside r1 gets no material and stays
    // out of the problem.
    c.model.LabelArea({0, 1}, "Carbon");
    c.model.LabelEdges([&](Point a, Point) { return Near(std::hypot(a.x, a.y), r1); }, "Plus");
    c.model.LabelEdges([&](Point a, Point) { return Near(std::hypot(a.x, a.y), r2); }, "Minus");
    LabelFile::Floats(c.Block("Carbon"), ItemCode::kMaterial, {3e4f, 3e4f});
    LabelFile::Floats(c.Edge("Plus"), ItemCode::kEdgeFixed, {2, 0, 0});
    LabelFile::Floats(c.Edge("Minus"), ItemCode::kEdgeFixed, {0, 0, 0});
    const RawResults r = c.Solve();
    errors[i] = r.MaxError(0, exact);
    rms[i] = r.RmsError(0, exact);
  }
  // The largest nodal error sits at the mesher's bridge edges, whose neighbourhood differs
  // between the two meshes; the mean error shows the order.
  std::printf("annular resistor: nodal errors max %.3g, %.3g, rms %.3g, %.3g V\n", errors[0], errors[1], rms[0], rms[1]);
  EXPECT_LT(errors[0], 0.01);
  EXPECT_LT(errors[1], errors[0]);
  // The order is taken from the rms error; the largest error is only required to shrink.
  EXPECT_GT(ObservedOrder(sizes[0], rms[0], sizes[1], rms[1]), 1.6);
}

}  // namespace
