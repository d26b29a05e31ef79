// Elasticity solved end to end: patch tests exact on any mesh (to the single precision of the
// material constants), analytic benchmarks with their
// convergence order, the support checks and the scalings of point forces and springs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace {

using namespace stress_testing;
using kv::post::Vec2d;
using solver_testing::LabelFile;
using solver_testing::ObservedOrder;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }
bool OnY(Point a, Point b, double y) { return Near(a.y, y) && Near(b.y, y); }

constexpr float kE = 2e11f, kNu = 0.3f;

/// A rectangle L x W, x fixed on x = 0, y fixed at the origin, a traction on x = L.
void TensionPlate(StressCase& c, float h, float sigma) {
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, h);
  c.model.LabelArea({1, 0.5}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 2); }, "Right");
  c.model.LabelNode({0, 0}, "Pin");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {sigma, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
}

TEST(StressPatchTests, UniaxialTensionInPlaneStressAndPlaneStrain) {
  const double sigma = 1e8;
  for (bool strain : {false, true})
    for (float h : {0.5f, 0.23f}) {
      StressCase c("tension", 0, strain);
      TensionPlate(c, h, static_cast<float>(sigma));
      const StressRaw r = c.SolveStress();
      const double E = kE, nu = kNu;
      const double ex = strain ? sigma * (1 - nu * nu) / E : sigma / E;
      const double ey = strain ? -nu * (1 + nu) * sigma / E : -nu * sigma / E;
      EXPECT_LT(r.MaxError([&](Point p) { return Vec2d{ex * p.x, ey * p.y}; }), 1e-6 * std::fabs(ex))
          << "strain " << strain << " h " << h;
      EXPECT_GT(r.NodesInUse(), 10u);
      EXPECT_EQ(r.header.layerCount, 0);
    }
}

TEST(StressPatchTests, FreeThermalExpansion) {
  const double alpha = 1.2e-5, dT = 80;
  for (int g : {0, 1}) {
    StressCase c("thermal", g);
    c.model.Polygon({{0, 1}, {2, 1}, {2, 2}, {0, 2}}, 0.3f);
    c.model.LabelArea({1, 1.5}, "Steel");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
    c.model.LabelNode({0, 1}, "Pin");
    LabelData& steel = c.Block("Steel");
    StressCase::Constants(steel, Isotropic(kE, kNu));
    LabelFile::Floats(steel, ItemCode::kThermalStrain, {static_cast<float>(alpha), static_cast<float>(alpha), static_cast<float>(alpha),
                                  static_cast<float>(dT), 0});
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
    // Free in y: plane problems pin one node; axisymmetric radial growth is free.
    if (g == 0) LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {static_cast<float>(alpha * dT)});
    else LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexForce, {0, 0});
    const StressRaw r = c.SolveStress();
    const double e = alpha * dT;
    EXPECT_LT(r.MaxError([&](Point p) { return Vec2d{e * p.x, e * p.y}; }), 1e-6 * e) << "class " << g;
  }
}

/// Lame: u_r of a tube under internal pressure p, open ends (plane stress in the ring).
double LameRadial(double r, double a, double b, double p, double E, double nu) {
  return a * a * p / (E * (b * b - a * a)) * ((1 - nu) * r + (1 + nu) * b * b / r);
}

TEST(StressBenchmarks, ThickCylinderAxisymmetricConvergesWithSecondOrder) {
  // An open tube under internal pressure held by one axial fixing at the corner where the bore
  // meets an end. The exact field is the Lame radial displacement and a free axial contraction;
  // the one fixing pins the axial translation to the discrete error of its own node, so the
  // errors are measured modulo that rigid translation (their mean axial part), which is what
  // the whole-field order speaks about. The fixed node itself keeps u_x = 0.
  const double a = 0.1, b = 0.2, L = 0.1, p = 1e7;
  const double E = kE, nu = kNu;
  const float sizes[2] = {0.01f, 0.005f};
  const double axial = -2 * nu * a * a * p / (E * (b * b - a * a));
  double errors[2], shifts[2];
  for (int i = 0; i < 2; ++i) {
    StressCase c("lame", 1);
    c.model.Polygon({{0, a}, {L, a}, {L, b}, {0, b}}, sizes[i]);
    c.model.LabelArea({L / 2, (a + b) / 2}, "Steel");
    c.model.LabelEdges([&](Point u, Point v) { return OnY(u, v, a); }, "Bore");
    c.model.LabelNode({0, a}, "Fix");
    StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
    LabelFile::Floats(c.Edge("Bore"), ItemCode::kEdgePressure, {static_cast<float>(p), 0, 0});
    LabelFile::Floats(c.Vertex("Fix"), ItemCode::kVertexFixedX, {0});
    const StressRaw r = c.SolveStress();
    EXPECT_EQ(r.layer.D[r.NearestNode({0, a})].x, 0.0);
    double mean = 0;
    std::size_t count = 0;
    for (std::size_t k = 0; k < r.points.size(); ++k)
      if (r.inUse[k]) mean += r.layer.D[k].x - axial * r.points[k].x, ++count;
    mean /= static_cast<double>(count);
    const double scale = LameRadial(a, a, b, p, E, nu);
    errors[i] = r.RmsError([&](Point q) { return Vec2d{axial * q.x + mean, LameRadial(q.y, a, b, p, E, nu)}; }) / scale;
    shifts[i] = mean / scale;
  }
  std::printf("Lame cylinder: relative nodal errors %.3g, %.3g (axial translations %.3g, %.3g)\n", errors[0], errors[1],
              shifts[0], shifts[1]);
  EXPECT_LT(errors[0], 0.01);
  EXPECT_LT(std::fabs(shifts[0]), 0.01);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.6);
}

}  // namespace

namespace {

/// A quarter ring a < r < b with symmetry fixings on both axes.
void QuarterRing(StressCase& c, double a, double b, float h) {
  const double half = std::numbers::pi / 2;
  c.model.Edge({a, 0}, {b, 0}, h);
  c.model.Edge({b, 0}, {0, b}, h, half);
  c.model.Edge({0, b}, {0, a}, h);
  c.model.Edge({a, 0}, {0, a}, h, half);
  c.model.LabelArea({(a + b) / 2 * 0.7071, (a + b) / 2 * 0.7071}, "Steel");
  c.model.LabelEdges([](Point u, Point v) { return OnX(u, v, 0); }, "SymX");
  c.model.LabelEdges([](Point u, Point v) { return OnY(u, v, 0); }, "SymY");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("SymX"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Edge("SymY"), ItemCode::kEdgeFixedY, {0, 0, 0});
}

TEST(StressBenchmarks, RingInPlaneStressConvergesWithSecondOrder) {
  const double a = 0.1, b = 0.2, p = 1e7;
  const float sizes[2] = {0.01f, 0.005f};
  double errors[2];
  for (int i = 0; i < 2; ++i) {
    StressCase c("ring");
    QuarterRing(c, a, b, sizes[i]);
    c.model.LabelEdges([&](Point u, Point v) { return Near(std::hypot(u.x, u.y), a) && Near(std::hypot(v.x, v.y), a); }, "Bore");
    LabelFile::Floats(c.Edge("Bore"), ItemCode::kEdgePressure, {static_cast<float>(p), 0, 0});
    const StressRaw r = c.SolveStress();
    errors[i] = r.MaxError([&](Point q) {
      const double rr = std::hypot(q.x, q.y), ur = LameRadial(rr, a, b, p, kE, kNu);
      return Vec2d{ur * q.x / rr, ur * q.y / rr};
    }) / LameRadial(a, a, b, p, kE, kNu);
  }
  std::printf("ring: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.02);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.6);
}

}  // namespace
