// Transient benchmarks solved end to end: heat against erf and the first-mode decay, magnetic
// diffusion against erfc, and the two-layer lossy dielectric against its time constant.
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

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }
bool OnY(Point a, Point b, double y) { return Near(a.y, y) && Near(b.y, y); }

void Schedule(ProblemProps& p, float outputStart, float end, float interval, float step) {
  p.outputSchedule = {outputStart, end, interval, 0};
  p.computeSchedule = {0, end, step, 0};
}

/// A strip 0 <= x <= length, 0 <= y <= width, with the edge x = 0 labelled "Surface" and the
/// edge x = length "Far".
void Strip(SolverCase& c, double length, double width, float h) {
  c.model.Polygon({{0, 0}, {length, 0}, {length, width}, {0, width}}, h);
  c.model.LabelArea({length / 2, width / 2}, "Body");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Surface");
  c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, length); }, "Far");
}

void HeatBody(SolverCase& c, float k, float density, float heat) {
  LabelData& body = c.Block("Body");
  LabelFile::Floats(body, ItemCode::kMaterial, {k, k});
  LabelFile::Floats(body, ItemCode::kDensity, {density});
  LabelFile::Floats(body, ItemCode::kCapacity, {heat});
}

TEST(TransientBenchmarks, HeatStepAtTheSurfaceFollowsErfc) {
  const double tEnd = 0.01, T1 = 100;  // diffusivity 1: penetration depth 2 sqrt(t) = 0.2
  const auto exact = [&](Point p) { return T1 * std::erfc(p.x / (2 * std::sqrt(tEnd))); };
  double errors[2];
  const float sizes[2] = {0.04f, 0.02f};
  const float steps[2] = {tEnd / 10, tEnd / 40};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("erf", 3);
    Strip(c, 1, 0.1, sizes[i]);
    HeatBody(c, 1, 1, 1);
    LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {static_cast<float>(T1), 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.props.initialTemperature = "0";
    Schedule(c.props, tEnd, tEnd, tEnd, steps[i]);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 1);
    EXPECT_NEAR(r.layers[0].time, tEnd, 1e-9);
    errors[i] = r.MaxError(0, exact) / T1;
  }
  std::printf("heat erfc: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.08);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(TransientBenchmarks, FirstModeDecaysWithItsTimeConstant) {
  // T(x, 0) = sin(pi x), T = 0 at both ends: T = sin(pi x) exp(-pi^2 t); the initial value is a
  // formula of x (sin takes degrees). Output every 0.01 s from 0: the initial layer comes first.
  const double tEnd = 0.05;
  double errors[2];
  const float sizes[2] = {0.05f, 0.025f};
  const float steps[2] = {0.0025f, 0.000625f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("mode", 3);
    Strip(c, 1, 0.1, sizes[i]);
    HeatBody(c, 1, 1, 1);
    LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.props.initialTemperature = "sin(180*x)";
    Schedule(c.props, 0, static_cast<float>(tEnd), 0.01f, steps[i]);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 6);  // t = 0, 0.01, ..., 0.05
    EXPECT_EQ(r.layers[0].time, 0.0f);
    EXPECT_LT(r.MaxError(0, [](Point p) { return std::sin(kPi * p.x); }), 1e-6);
    for (int k = 1; k < 6; ++k) EXPECT_NEAR(r.layers[static_cast<std::size_t>(k)].time, 0.01 * k, 1e-6);
    const double decay = std::exp(-kPi * kPi * tEnd);
    errors[i] = r.MaxError(5, [&](Point p) { return std::sin(kPi * p.x) * decay; });
  }
  std::printf("first mode: nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.02);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(TransientBenchmarks, MagneticDiffusionIntoAConductorFollowsErfc) {
  // A steps to A0 at the surface of a conductor with mu sigma = 1 (sigma = 1 / mu0).
  const double tEnd = 0.01, A0 = 1e-3;
  const auto exact = [&](Point p) { return A0 * std::erfc(p.x / (2 * std::sqrt(tEnd))); };
  double errors[2];
  const float sizes[2] = {0.04f, 0.02f};
  const float steps[2] = {tEnd / 10, tEnd / 40};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("diffusion", 7);
    Strip(c, 1, 0.1, sizes[i]);
    LabelData& body = c.Block("Body");
    LabelFile::Pair(body, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(body, ItemCode::kSecondMaterialAlt, {static_cast<float>(1 / kMu0)});
    LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    Schedule(c.props, tEnd, tEnd, tEnd, steps[i]);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 1);
    errors[i] = r.MaxError(0, exact) / A0;
  }
  std::printf("magnetic erfc: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.08);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(TransientBenchmarks, TwoLayerLossyDielectricRelaxesWithItsTimeConstant) {
  // Lower layer 0 < y < d1 (eps1, sigma1), upper d1 < y < d1 + d2 (eps2, sigma2); 1 V steps on
  // at the top. The interface voltage moves from the capacitive to the resistive division
  // with tau = (C1 + C2) / (G1 + G2) per unit area.
  const double d1 = 0.4, d2 = 0.6, e1 = 2e-11, e2 = 6e-11, s1 = 1e-10, s2 = 4e-11;
  const double C1 = e1 / d1, C2 = e2 / d2, G1 = s1 / d1, G2 = s2 / d2;
  const double tau = (C1 + C2) / (G1 + G2);
  const double v0 = C2 / (C1 + C2), vInf = G2 / (G1 + G2);
  const auto interface = [&](double t) { return vInf + (v0 - vInf) * std::exp(-t / tau); };
  double errors[2];
  const float steps[2] = {static_cast<float>(tau / 20), static_cast<float>(tau / 40)};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("lossy", 9);
    const float h = 0.1f;
    c.model.Polygon({{0, 0}, {1, 0}, {1, d1}, {1, d1 + d2}, {0, d1 + d2}, {0, d1}}, h);
    c.model.Edge({0, d1}, {1, d1}, h);
    c.model.LabelArea({0.5, d1 / 2}, "Lower");
    c.model.LabelArea({0.5, d1 + d2 / 2}, "Upper");
    c.model.LabelEdges([&](Point a, Point b) { return OnY(a, b, d1 + d2); }, "Top");
    c.model.LabelEdges([](Point a, Point b) { return OnY(a, b, 0); }, "Bottom");
    LabelData& lower = c.Block("Lower");
    LabelFile::Floats(lower, ItemCode::kMaterial, {static_cast<float>(e1), static_cast<float>(e1)});
    LabelFile::Floats(lower, ItemCode::kSecondMaterial, {static_cast<float>(s1), static_cast<float>(s1)});
    LabelData& upper = c.Block("Upper");
    LabelFile::Floats(upper, ItemCode::kMaterial, {static_cast<float>(e2), static_cast<float>(e2)});
    LabelFile::Floats(upper, ItemCode::kSecondMaterial, {static_cast<float>(s2), static_cast<float>(s2)});
    LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {1, 0, 0});
    LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeFixed, {0, 0, 0});
    Schedule(c.props, static_cast<float>(tau), static_cast<float>(tau), static_cast<float>(tau), steps[i]);
    const RawResults r = c.Solve();
    ASSERT_EQ(r.header.layerCount, 1);
    const double v = r.ValueNear(0, {0.5, d1});
    errors[i] = std::fabs(v - interface(tau));
    // Each layer stays linear in y: exact profile for the computed interface voltage.
    EXPECT_LT(r.MaxError(0, [&](Point p) { return p.y <= d1 ? v * p.y / d1 : v + (1 - v) * (p.y - d1) / d2; }), 1e-5);
  }
  std::printf("lossy dielectric: interface errors %.3g, %.3g V (tau %.3g s)\n", errors[0], errors[1], tau);
  EXPECT_LT(errors[0], 0.02);
  EXPECT_GT(ObservedOrder(steps[0], errors[0], steps[1], errors[1]), 0.8);  // implicit Euler
}

}  // namespace

namespace {

TEST(TransientBenchmarks, ConductorWithATotalCurrentSettlesToTheUniformDistribution) {
  // A current of 100 A switched on at t = 0 in a round copper conductor: eddy currents first
  // crowd it to the surface; after many diffusion times mu0 sigma a^2 the field is that of a
  // uniform current density.
  const double a = 0.01, R = 0.03, current = 100, sigma = 5.8e7;
  const double tau = kMu0 * sigma * a * a;  // about 7.3 ms
  const auto exact = [&](Point p) {
    const double r = std::hypot(p.x, p.y);
    const double k = kMu0 * current / (2 * kPi);
    return r >= a ? k * std::log(R / r) : k * (std::log(R / a) + (a * a - r * r) / (2 * a * a));
  };
  SolverCase c("conductor7", 7);
  c.model.Circle(0, 0, a, 0.002f);
  c.model.Circle(0, 0, R, 0.004f);
  c.model.LabelArea({0, 0.5 * a}, "Copper");
  c.model.LabelArea({0, 0.02}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return Near(std::hypot(p.x, p.y), R); }, "Far");
  LabelData& copper = c.Block("Copper");
  LabelFile::Pair(copper, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(copper, ItemCode::kConductorSource, {static_cast<float>(current)});
  LabelFile::Floats(copper, ItemCode::kSecondMaterialAlt, {static_cast<float>(sigma)});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  // The slowest mode decays with mu0 sigma a^2 / 2.405^2, about tau / 6.
  const float interval = static_cast<float>(tau / 20);
  Schedule(c.props, interval, 40 * interval, interval, interval / 4);
  const RawResults r = c.Solve();
  ASSERT_EQ(r.header.layerCount, 40);
  const double early = r.MaxError(0, exact) / exact({0, 0});
  const double late = r.MaxError(39, exact) / exact({0, 0});
  std::printf("conductor with total current: relative deviation from the uniform field %.3g at tau/20, %.3g at 2 tau\n",
              early, late);
  EXPECT_GT(early, 0.01);  // skin effect at first
  EXPECT_LT(late, 0.01);
  // Outside the conductor the field is that of the total current at every layer.
  const std::size_t outside = r.NearestNode({0, 0.02});
  for (std::size_t k : {0u, 5u, 39u}) EXPECT_NEAR(r.layers[k].U[outside] / exact(r.points[outside]), 1, 0.01) << k;
}

}  // namespace

namespace {

TEST(TransientBenchmarks, TheInitialLayerOfTransientMagneticsHoldsZeroRatesAndTheConductorTerm) {
  SolverCase c("initial7", 7);
  c.model.Circle(0, 0, 0.01, 0.004f);
  c.model.Circle(0, 0, 0.03, 0.008f);
  c.model.LabelArea({0, 0.005}, "Copper");
  c.model.LabelArea({0, 0.02}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return Near(std::hypot(p.x, p.y), 0.03); }, "Far");
  LabelData& copper = c.Block("Copper");
  LabelFile::Pair(copper, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(copper, ItemCode::kConductorSource, {100});
  LabelFile::Floats(copper, ItemCode::kSecondMaterialAlt, {5.8e7f});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  Schedule(c.props, 0, 0.002f, 0.001f, 0.0005f);
  const RawResults r = c.Solve();
  ASSERT_EQ(r.layers.size(), 3u);  // t = 0, 0.001, 0.002
  const kv::post::GeneralRawLayer& initial = r.layers[0];
  EXPECT_EQ(initial.time, 0.0f);
  for (std::size_t i = 0; i < r.points.size(); ++i)
    if (r.inUse[i]) {
      EXPECT_EQ(initial.U[i], 0.0);
      EXPECT_EQ(initial.X[i], 0.0);
    }
  // The conducting block's term: the source current over the conductor weight, positive.
  double q = 0;
  for (std::size_t b = 0; b < r.mesh.blocks.size(); ++b)
    if (r.layout->BlockHasQ(b)) q = std::max(q, initial.Q[b]);
  EXPECT_GT(q, 0);
  EXPECT_TRUE(std::isfinite(q));
  // Later layers carry rates: A grows from 0.
  EXPECT_GT(r.layers[1].U[r.NearestNode({0, 0.02})], 0);
}

}  // namespace
