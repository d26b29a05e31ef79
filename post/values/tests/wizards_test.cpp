// The computations of the capacitance and inductance wizards on solved problems: the coaxial
// capacitor's electrodes, contour charge and energy (C = Q / U and C = 2 W / U^2 within 0.1 %
// at a fine mesh), a pair of round conductors (inductance by flux linkage and by energy, and
// the force on one conductor by the stress-tensor contour integral against the analytic force
// and the derivative of the energy), and the result formulas.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/integrals.h"
#include "post/values/wizards.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::values;
using post_test::SolvedProblem;

constexpr double kPi = std::numbers::pi;
constexpr double kEps0 = kv::physics::kEpsilon0;
constexpr double kMu0 = kv::physics::kMu0;

Contour CircleContour(float cx, float r) {
  Contour k;
  Branch& b = k.AddBranch();
  k.AddPart(b, {cx + r, 0}, {}, {cx - r, 0}, {}, kPi);
  k.AddPart(b, {cx - r, 0}, {}, {cx + r, 0}, {}, kPi);
  k.Recalc();
  return k;
}

const ElectrodeEntry* Find(const std::vector<ElectrodeEntry>& list, const std::string& name) {
  for (const ElectrodeEntry& e : list)
    if (e.name == name) return &e;
  return nullptr;
}

TEST(CapacitanceWizard, CoaxByChargeAndByEnergyWithinAThousandth) {
  constexpr double a = 1, b = 5, eps = 2;
  SolverCase c("coax-wizard", 0);
  c.model.Circle(0, 0, a, 0.03f);
  c.model.Circle(0, 0, b, 0.15f);
  c.model.LabelArea({3, 0.1}, "Dielectric");
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 4.5 && std::hypot(q.x, q.y) > 4.5; }, "Outer");
  BlockDataES block;
  block.permittivity = StoredPermittivityPair(eps);
  block.StoreToLabel(c.Block("Dielectric"));
  for (auto [name, volts] : {std::pair{"Inner", 100.0f}, std::pair{"Outer", 0.0f}}) {
    EdgeDataES edge;
    edge.condition = 1;
    edge.potential.SetLinear(volts, 0, 0);
    edge.StoreToLabel(c.Edge(name));
  }
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  const std::vector<ElectrodeEntry> electrodes = BuildElectrodeList(doc);
  ASSERT_EQ(electrodes.size(), 2u);
  const ElectrodeEntry* inner = Find(electrodes, "Inner");
  ASSERT_NE(inner, nullptr);
  EXPECT_NEAR(inner->potential, 100, 1e-4);
  EXPECT_EQ(inner->image, 6);
  EXPECT_EQ(Find(electrodes, "Outer")->image, 7);  // zero potential
  const double U = inner->potential;
  const ElectrodeEntry contour = ContourChargeEntry(doc, CircleContour(0, 2.5f));
  EXPECT_EQ(contour.image, 11);
  const double W = ModelFieldEnergy(doc, 12);
  const Capacitance C = CapacitanceOf(contour.charge, U, W);
  const double exact = 2 * kPi * kEps0 * eps / std::log(b / a);
  std::printf("coax wizard: C by charge %.3g, by energy %.3g\n", C.byCharge / exact - 1, C.byEnergy / exact - 1);
  EXPECT_NEAR(C.byCharge / exact, 1, 1e-3);
  EXPECT_NEAR(C.byEnergy / exact, 1, 1e-3);
}

TEST(CapacitanceWizard, PermittivityInTheStoredUnitsGivesTheAnalyticCapacitance) {
  // The label as any writer of the format makes it: 2.5 times 8.854e-12 F/m as a plain number.
  constexpr double a = 1, b = 3, eps = 2.5;
  SolverCase c("coax-stored", 0);
  c.model.Circle(0, 0, a, 0.05f);
  c.model.Circle(0, 0, b, 0.1f);
  c.model.LabelArea({2, 0.1}, "Dielectric");
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 2.5 && std::hypot(q.x, q.y) > 2.5; }, "Outer");
  LabelFile::Floats(c.Block("Dielectric"), ItemCode::kMaterial, {8.854e-12f * 2.5f, 8.854e-12f * 2.5f});
  LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {10, 0, 0});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  const Capacitance C = CapacitanceOf(ContourChargeEntry(doc, CircleContour(0, 2)).charge, 10, ModelFieldEnergy(doc, 12));
  const double exact = 2 * kPi * 8.854e-12 * eps / std::log(b / a);
  EXPECT_NEAR(C.byCharge / exact, 1, 3e-3);
  EXPECT_NEAR(C.byEnergy / exact, 1, 3e-3);
}

TEST(CapacitanceWizard, ResultFormulasNeverDivideByZero) {
  struct Case {
    double Q, U, W, byCharge, byEnergy;
  } cases[] = {{2, 0, 4, 0, 0.5}, {2, 4, 0, 0.5, 0}, {0, 0, 0, 0, 0}, {3, 2, 5, 1.5, 2.5}, {0, 2, 5, 0, 2.5}};
  for (const Case& k : cases) {
    const Capacitance c = CapacitanceOf(k.Q, k.U, k.W);
    EXPECT_DOUBLE_EQ(c.byCharge, k.byCharge);
    EXPECT_DOUBLE_EQ(c.byEnergy, k.byEnergy);
    EXPECT_TRUE(std::isfinite(c.byCharge) && std::isfinite(c.byEnergy));
  }
  EXPECT_EQ(InductanceByFlux(1, 0), 0);
  EXPECT_EQ(InductanceByEnergy(1, 0), 0);
  EXPECT_DOUBLE_EQ(InductanceByEnergy(2, 2), 1);
  EXPECT_DOUBLE_EQ(FluxLinkage(FLT_MAX, 0.25f, 2), 1.0);  // the doubling entry: twice the other group
  EXPECT_DOUBLE_EQ(FluxLinkage(0.25f, 0.75f, 3), 1.5);
}

/// Two round conductors of radius a at x = +-s carrying +I and -I, inside a circle of radius R
/// with A = 0 on it.
struct Pair {
  static constexpr double a = 0.01, R = 0.3, I = 100;
  double s;
  SolverCase c;
  Pair(double half, float h) : s(half), c("pair-wizard", 1) {
    c.model.Circle(s, 0, a, h);
    c.model.Circle(-s, 0, a, h);
    c.model.Circle(0, 0, R, 15 * h);
    c.model.LabelArea({s, 0}, "Go");
    c.model.LabelArea({-s, 0}, "Return");
    c.model.LabelArea({0, 0.5 * R}, "Air");
    c.model.LabelEdges([](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
    LabelData& go = c.Block("Go");
    LabelFile::Pair(go, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(go, ItemCode::kConductorSource, {static_cast<float>(I)});
    LabelData& ret = c.Block("Return");
    LabelFile::Pair(ret, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(ret, ItemCode::kConductorSource, {static_cast<float>(-I)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  }
  /// The line currents and their images in the circle: position, current.
  std::vector<std::pair<double, double>> Sources() const {
    return {{s, I}, {-s, -I}, {R * R / s, -I}, {-R * R / s, I}};
  }
  /// Inductance per metre from the mean vector potentials over the two wires.
  double L() const {
    auto meanA = [&](double x, double self) {
      double A = -(kMu0 / (2 * kPi)) * self * (std::log(a) - 0.25);
      for (auto [xs, i] : Sources())
        if (xs != x) A += -(kMu0 / (2 * kPi)) * i * std::log(std::fabs(x - xs));
      return A;
    };
    return (meanA(s, I) - meanA(-s, -I)) / I;
  }
  /// The force on the go conductor (x component, per metre).
  double Force() const {
    double f = 0;
    for (auto [xs, i] : Sources())
      if (xs != s) f += kMu0 * I * i / (2 * kPi * (xs - s));
    return f;
  }
};

TEST(InductanceWizard, ConductorPairByFluxLinkageAndByEnergy) {
  const float sizes[2] = {0.003f, 0.0015f};
  double errFlux[2], errEnergy[2];
  for (int k = 0; k < 2; ++k) {
    Pair pair(0.03, sizes[k]);
    SolvedProblem solved(pair.c);
    ResultsDocument& doc = *solved;
    const std::vector<ConductorEntry> list = BuildConductorList(doc);
    ASSERT_EQ(list.size(), 3u + 3u);  // Go, Return, Air, then the contour, doubling and end entries
    const ConductorEntry *go = nullptr, *ret = nullptr;
    for (const ConductorEntry& e : list) {
      if (e.name == "Go") go = &e;
      if (e.name == "Return") ret = &e;
    }
    ASSERT_TRUE(go && ret);
    EXPECT_FLOAT_EQ(go->current, 100);
    EXPECT_FLOAT_EQ(ret->current, -100);
    EXPECT_EQ(go->image, 6);
    EXPECT_EQ(list[list.size() - 3].label, ConductorEntry::kContour);
    unsigned turns = 1;
    const float fa = SumGroupFlux(doc, Contour{}, {go}, turns), fb = SumGroupFlux(doc, Contour{}, {ret}, turns);
    const double psi = FluxLinkage(fa, fb, turns);
    unsigned currentTurns = 1;
    const double I = SelectedCurrent({go}, currentTurns);
    EXPECT_DOUBLE_EQ(I, 100);
    errFlux[k] = std::fabs(InductanceByFlux(psi, I) / pair.L() - 1);
    errEnergy[k] = std::fabs(InductanceByEnergy(ModelFieldEnergy(doc, 13), I) / pair.L() - 1);
    std::printf("pair h %.4f: by flux %.3g, by energy %.3g\n", sizes[k], errFlux[k], errEnergy[k]);
    // The doubling entry: twice the flux of the other group.
    const ConductorEntry& doubling = list[list.size() - 2];
    EXPECT_EQ(SumGroupFlux(doc, Contour{}, {&doubling}, turns), FLT_MAX);
    EXPECT_NEAR(FluxLinkage(FLT_MAX, fa, 1), 2 * std::fabs(fa), 1e-12);
  }
  EXPECT_LT(errFlux[1], 5e-3);
  EXPECT_LT(errEnergy[1], 1e-2);
  EXPECT_LT(errEnergy[1], errEnergy[0]);
  EXPECT_GT(ObservedOrder(sizes[0], errEnergy[0], sizes[1], errEnergy[1]), 1.0);
}

TEST(StressTensorForce, ConductorForceAgainstTheAnalyticForceAndTheEnergyDerivative) {
  const double s = 0.03, ds = 0.002;
  double energy[2];
  double force = 0, analytic = 0;
  for (int k = 0; k < 2; ++k) {
    Pair pair(s + (k == 0 ? -ds : ds), 0.0015f);
    SolvedProblem solved(pair.c);
    energy[k] = ModelFieldEnergy(*solved, 13);
  }
  {
    Pair pair(s, 0.0015f);
    SolvedProblem solved(pair.c);
    IntegralResult f;
    EvaluateContourIntegral(*solved, 15, CircleContour(static_cast<float>(s), 0.02f), f);
    force = f[0];
    analytic = pair.Force();
    EXPECT_NEAR(f[1], 0, 0.01 * std::fabs(force));
  }
  // Both conductors move apart by ds each when s grows by ds: dW = 2 F ds at constant current.
  const double derivative = (energy[1] - energy[0]) / (2 * ds) / 2;
  std::printf("pair force: %.6g analytic %.6g, energy derivative %.6g\n", force, analytic, derivative);
  EXPECT_NEAR(force / analytic, 1, 0.01);
  EXPECT_NEAR(force / derivative, 1, 0.01);
}

}  // namespace

namespace {

TEST(CapacitanceWizard, PointChargesOnAnElectrodesVerticesCountOnceAndAVaryingPotentialIsNoElectrode) {
  SolverCase c("plate-charges", 0);
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({1, 0.5}, "Gap");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Slope");
  c.model.LabelNode({0, 1}, "Charge");
  c.model.LabelNode({2, 1}, "Free");
  LabelFile::Pair(c.Block("Gap"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("High"), ItemCode::kEdgeFixed, {5, 0, 0});
  LabelFile::Floats(c.Edge("Slope"), ItemCode::kEdgeFixed, {0, 0, 1});  // U = y along the right side: not constant
  LabelFile::Floats(c.Vertex("Charge"), ItemCode::kVertexLoad, {2e-9f});
  LabelFile::Floats(c.Vertex("Free"), ItemCode::kVertexLoad, {3e-9f});
  SolvedProblem solved(c);
  const std::vector<ElectrodeEntry> list = BuildElectrodeList(*solved);
  const ElectrodeEntry* high = Find(list, "High");
  ASSERT_NE(high, nullptr);
  EXPECT_NEAR(high->potential, 5, 1e-4);
  EXPECT_NEAR(high->charge, 2e-9, 1e-15);  // the vertex (0, 1) ends the electrode's edge once
  EXPECT_EQ(Find(list, "Slope"), nullptr);
  EXPECT_EQ(Find(list, "Charge"), nullptr);  // on an edge electrode: no entry of its own
  const ElectrodeEntry* free = Find(list, "Free");
  ASSERT_NE(free, nullptr);
  EXPECT_NEAR(free->charge, 3e-9, 1e-15);
  EXPECT_EQ(free->image, 13);
  EXPECT_EQ(free->flags, ElectrodeFlags::kVertex);
}

}  // namespace
