// The nonlinear scalar solver end to end: models built and meshed in code, data and problem
// files written, solved, and the raw results read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <vector>

#include "data/records/label_records.h"
#include "data/curves/curve_table.h"
#include "data/items/data_item_rw.h"
#include "solvers/common/skeleton/solver_entry.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/testing/solver_fixture.h"
#include "problem/steps/solve_steps.h"
#include "solvers/nonlinear/skeleton/iteration_control.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;

constexpr double kMu0 = kv::physics::kMu0;
constexpr double kSigma = kv::physics::kStefanBoltzmann;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }

/// A curve item (the curve and table bits set): count, 16 reserved bytes, then the segments.
void CurveItem(LabelData& label, std::uint16_t code, const std::vector<CurveSegment>& segments) {
  std::vector<std::uint8_t> payload(18 + segments.size() * sizeof(CurveSegment), 0);
  const std::uint16_t n = static_cast<std::uint16_t>(segments.size());
  std::memcpy(payload.data(), &n, 2);
  std::memcpy(payload.data() + 18, segments.data(), segments.size() * sizeof(CurveSegment));
  label.AddItem(payload.data(), static_cast<std::uint16_t>(code | kTagCurve | kTagTable), payload.size());
}

/// A piecewise linear curve through the knots (x, y), continuing with the last slope.
std::vector<CurveSegment> Polyline(const std::vector<std::pair<double, double>>& knots) {
  std::vector<CurveSegment> s;
  for (std::size_t k = 0; k + 1 < knots.size(); ++k) {
    const double slope = (knots[k + 1].second - knots[k].second) / (knots[k + 1].first - knots[k].first);
    s.push_back({float(knots[k].first), float(knots[k].second), float(slope), 0, 0});
  }
  return s;
}

/// A rectangle 0..L by 0..H split at the given x positions, one block label per strip.
void Strips(SolverCase& c, const std::vector<double>& xs, double H, float h, const std::vector<const char*>& names) {
  for (std::size_t k = 0; k + 1 < xs.size(); ++k) {
    c.model.Polygon({{xs[k], 0}, {xs[k + 1], 0}, {xs[k + 1], H}, {xs[k], H}}, h);
    c.model.LabelArea({(xs[k] + xs[k + 1]) / 2, H / 2}, names[k]);
  }
}

/// Bisection of a monotone function on [a, b].
double Root(const std::function<double(double)>& f, double a, double b) {
  double fa = f(a);
  for (int i = 0; i < 200; ++i) {
    const double m = (a + b) / 2, fm = f(m);
    if ((fm < 0) == (fa < 0)) { a = m; fa = fm; } else { b = m; }
  }
  return (a + b) / 2;
}

TEST(NonlinearSolver, LinearCurveReproducesTheLinearSolver) {
  const double mur = 500;
  RawResults results[2];
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "curve" : "constant", 1);
    c.props.precision = 1;
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.01f);
    c.model.Circle(0.05, 0.05, 0.015, 0.004f);
    c.model.LabelArea({0.05, 0.05}, "Coil");
    c.model.LabelArea({0.01, 0.01}, "Iron");
    c.model.LabelEdges([](Point, Point) { return true; }, "Outer");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kSource, {1e6f});
    LabelData& iron = c.Block("Iron");
    if (nonlinear) {
      const float nu = static_cast<float>(1 / (kMu0 * mur));
      CurveItem(iron, ItemCode::kMaterial, {{0, 0, nu, 0, 0}});
      c.solver = &SolverSpaceNL::SolveProblem;
    } else {
      LabelFile::Pair(iron, ItemCode::kMaterial, StoredReluctivityPair(mur));
    }
    // The circle's edges are labelled too but lie inside: only the square's carry A = 0.
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
    results[nonlinear] = c.Solve();
  }
  ASSERT_EQ(results[0].points.size(), results[1].points.size());
  double peak = 0, worst = 0;
  for (std::size_t i = 0; i < results[0].points.size(); ++i) {
    if (!results[0].inUse[i]) continue;
    peak = std::max(peak, std::fabs(results[0].layers[0].U[i]));
    worst = std::max(worst, std::fabs(results[0].layers[0].U[i] - results[1].layers[0].U[i]));
  }
  EXPECT_GT(peak, 0);
  EXPECT_LT(worst, 1e-9 * peak);
}

TEST(NonlinearSolver, ConstantCurvesReproduceTheLinearTransientHeatSolve) {
  // Conductivity and capacity given as constant curves: every layer as the linear solver's.
  const float k = 2, density = 3, heat = 5;
  RawResults results[2];
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "transient-curve" : "transient-constant", 3);
    c.props.precision = 1;
    c.props.outputSchedule = {0, 0.4f, 0.1f, 0};
    c.props.computeSchedule = {0, 0.4f, 0.05f, 0};
    Strips(c, {0, 1}, 0.2, 0.1f, {"Body"});
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Hot");
    LabelData& body = c.Block("Body");
    if (nonlinear) {
      CurveItem(body, ItemCode::kMaterial, {{0, k, 0, 0, 0}});
      CurveItem(body, ItemCode::kCapacity, {{0, heat, 0, 0, 0}});
      c.solver = &SolverSpaceNL::SolveProblem;
    } else {
      LabelFile::Floats(body, ItemCode::kMaterial, {k, k});
      LabelFile::Floats(body, ItemCode::kCapacity, {heat});
    }
    LabelFile::Floats(body, ItemCode::kDensity, {density});
    LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {400, 0, 0});
    results[nonlinear] = c.Solve();
  }
  ASSERT_EQ(results[0].layers.size(), results[1].layers.size());
  ASSERT_GE(results[0].layers.size(), 4u);
  for (std::size_t l = 0; l < results[0].layers.size(); ++l) {
    double worst = 0;
    for (std::size_t i = 0; i < results[0].points.size(); ++i)
      if (results[0].inUse[i]) worst = std::max(worst, std::fabs(results[0].layers[l].U[i] - results[1].layers[l].U[i]));
    EXPECT_LT(worst, 1e-7 * 400) << "layer " << l;
  }
}

TEST(NonlinearSolver, TwoLayerMagneticSlabMeetsTheScalarRoot) {
  // A(0) = 0, A(L) = A1, no current: B is uniform in each layer, H is continuous, and
  // B1 d1 + B2 d2 = A1.
  const double d1 = 0.02, d2 = 0.03, A1 = 0.06, H = 0.01;
  const std::vector<std::pair<double, double>> k1 = {{0, 0}, {1.2, 1.2 / (kMu0 * 2000)}, {3, 1.2 / (kMu0 * 2000) + 1.8 / (kMu0 * 20)}};
  const std::vector<std::pair<double, double>> k2 = {{0, 0}, {0.8, 0.8 / (kMu0 * 300)}, {3, 0.8 / (kMu0 * 300) + 2.2 / (kMu0 * 10)}};
  const auto curve1 = Polyline(k1), curve2 = Polyline(k2);
  const auto inverse = [](const std::vector<CurveSegment>& c, double h) {
    // B at which the rising polyline reaches h.
    std::size_t k = 0;
    while (k + 1 < c.size() && c[k + 1].c0 <= h) ++k;
    return double(c[k].x0) + (h - double(c[k].c0)) / double(c[k].c1);
  };
  const double hField = Root([&](double h) { return inverse(curve1, h) * d1 + inverse(curve2, h) * d2 - A1; }, 0, 1e6);
  const double B1 = inverse(curve1, hField), B2 = inverse(curve2, hField);
  ASSERT_GT(B1, 1.2);  // both layers work on their second segment
  ASSERT_GT(B2, 0.8);
  const auto exact = [&](Point p) { return p.x <= d1 ? B1 * p.x : B1 * d1 + B2 * (p.x - d1); };

  SolverCase c("bh-slab", 1);
  c.props.precision = 1;
  Strips(c, {0, d1, d1 + d2}, H, 0.004f, {"Steel", "Ferrite"});
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, d1 + d2); }, "Right");
  CurveItem(c.Block("Steel"), ItemCode::kMaterial, curve1);
  CurveItem(c.Block("Ferrite"), ItemCode::kMaterial, curve2);
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeFixed, {float(A1), 0, 0});
  c.solver = &SolverSpaceNL::SolveProblem;
  const RawResults r = c.Solve();
  std::printf("two-layer slab: B1 %.6f T, B2 %.6f T, largest nodal error %.3g Wb/m\n", B1, B2, r.MaxError(0, exact));
  EXPECT_LT(r.MaxError(0, exact), 1e-6 * A1);
}

TEST(NonlinearSolver, TemperatureDependentConductivityMatchesTheKirchhoffTransform) {
  // k = k0 (1 + beta T): U(T) = k0 (T + beta T^2 / 2) is linear in x between the fixed ends.
  const double k0 = 2, beta = 0.004, T0 = 300, TL = 500, L = 0.1;
  const auto U = [&](double T) { return k0 * (T + beta * T * T / 2); };
  const auto exact = [&](Point p) {
    const double u = U(T0) + (U(TL) - U(T0)) * p.x / L;
    return (-1 + std::sqrt(1 + 2 * beta * u / k0)) / beta;
  };
  double errors[2];
  const float sizes[2] = {0.01f, 0.005f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("kirchhoff", 2);
    c.props.precision = 1;
    Strips(c, {0, L}, 0.03, sizes[i], {"Wall"});
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Cold");
    c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Hot");
    CurveItem(c.Block("Wall"), ItemCode::kMaterial, {{0, float(k0), float(k0 * beta), 0, 0}});
    LabelFile::Floats(c.Edge("Cold"), ItemCode::kEdgeFixed, {float(T0), 0, 0});
    LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {float(TL), 0, 0});
    c.solver = &SolverSpaceNL::SolveProblem;
    errors[i] = c.Solve().MaxError(0, exact);
  }
  std::printf("k(T) slab: largest nodal errors %.3g K, %.3g K\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.05);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5);
}

TEST(NonlinearSolver, RadiatingSlabMeetsItsEnergyBalance) {
  // T(0) = T1; the far end radiates to Tr: k (T1 - T2) / L = eps sigma (T2^4 - Tr^4). The
  // emissivity is stored through the data side's own writer, which keeps eps sigma.
  const double k = 1.5, L = 0.05, T1 = 900, Tr = 300, eps = 0.8;
  const double T2 = Root([&](double T) { return k * (T1 - T) / L - eps * kSigma * (T * T * T * T - Tr * Tr * Tr * Tr); }, Tr, T1);
  SolverCase c("radiation", 2);
  c.props.precision = 1;
  Strips(c, {0, L}, 0.02, 0.005f, {"Wall"});
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Hot");
  c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Radiating");
  LabelFile::Floats(c.Block("Wall"), ItemCode::kMaterial, {float(k), float(k)});
  LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {float(T1), 0, 0});
  DataEdgeRadRW radiation;
  radiation.coefficient.SetConstant(static_cast<float>(eps));
  radiation.ambient.SetConstant(static_cast<float>(Tr));
  radiation.StoreToItem(c.Edge("Radiating"));
  c.solver = &SolverSpaceNL::SolveProblem;
  const RawResults r = c.Solve();
  const auto exact = [&](Point p) { return T1 + (T2 - T1) * p.x / L; };
  std::printf("radiating slab: T2 %.6f K, largest nodal error %.3g K\n", T2, r.MaxError(0, exact));
  EXPECT_LT(r.MaxError(0, exact), 1e-6 * T1);
}

TEST(NonlinearSolver, ACurveNoPropertyCanBeIsRefusedWithItsMessageAndLeavesNoResults) {
  // A curve holding a number no property can be is refused with the curve's message before
  // any pass, never solved: not a number, an infinite value, a denormal slope (which would
  // drive the tolerances below anything the equation solver reaches).
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    CurveSegment segment;
    float bad;
  };
  for (const Case& k : {Case{"nan", {0, 0, std::nanf(""), 0, 0}, std::nanf("")},
                        Case{"infinite", {0, inf, 1e3f, 0, 0}, inf},
                        Case{"denormal", {0, 0, 3.4e-41f, 0, 0}, 3.4e-41f}}) {
    SolverCase c(std::string("curve-") + k.name, 1);
    Strips(c, {0, 0.02}, 0.01, 0.004f, {"Steel"});
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0.02); }, "Right");
    CurveItem(c.Block("Steel"), ItemCode::kMaterial, {k.segment});
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeFixed, {0.01f, 0, 0});
    c.solver = &SolverSpaceNL::SolveProblem;
    EXPECT_EQ(c.Run(), 0xFFFFFFFFu) << k.name;
    const std::string expected = SolverSpace::FormatSolverMessage(
        SolverSpace::kMsgCurveNotPhysical, {kv::base::FormatArg("Steel"), kv::base::FormatArg(k.bad)});
    EXPECT_EQ(c.errorText, expected) << k.name;
    EXPECT_FALSE(std::filesystem::exists(c.ResultsPath())) << k.name;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath())) << k.name;
  }
}

TEST(NonlinearSolver, GrowingCorrectionsStallWithTheMessageAndNoResults) {
  // k = 1 / (1 + gamma (T - 300))^2 above 300 K conducts at most 1 / gamma of Kirchhoff's
  // transform: a source that needs more has no steady state, the fixed-point iteration runs
  // away, every pass's correction larger than the last, and the fifth such pass stops it.
  const double L = 0.1, gamma = 0.3;
  std::vector<std::pair<double, double>> knots = {{0, 1}, {300, 1}};
  for (double T = 310; T <= 5000; T += 10) knots.push_back({T, 1 / ((1 + gamma * (T - 300)) * (1 + gamma * (T - 300)))});
  knots.push_back({1e9, knots.back().second});  // then flat, never negative
  SolverCase c("runaway", 2);
  Strips(c, {0, L}, 0.02, 0.01f, {"Wall"});
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0) || OnX(a, b, 0.1); }, "Ends");
  LabelData& wall = c.Block("Wall");
  CurveItem(wall, ItemCode::kMaterial, Polyline(knots));
  LabelFile::Floats(wall, ItemCode::kSource, {8000});
  LabelFile::Floats(c.Edge("Ends"), ItemCode::kEdgeFixed, {300, 0, 0});
  c.solver = &SolverSpaceNL::SolveProblem;
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  EXPECT_EQ(c.errorMessage, SolverSpaceNL::kMsgNonlinearStalled) << c.errorText;
  EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
}

TEST(NonlinearSolver, RadiationStartValues) {
  struct Case {
    double ambient, start;
  };
  for (const Case& c : {Case{1000, 1100}, Case{2000, 2200}, Case{300, 1100}, Case{-2000, 2200}, Case{999.9, 1100}, Case{0, 1100}})
    EXPECT_DOUBLE_EQ(SolverSpaceNL::RadiationStartValue(c.ambient), c.start) << c.ambient;
}

TEST(NonlinearSolver, RegistersAsTheNonlinearScalarSolver) {
  SolverSpaceNL::RegisterNonlinearSolver();
  EXPECT_TRUE(static_cast<bool>(kv::solvers::GetSolveSteps().solveScalarNonlinear));
}

}  // namespace
