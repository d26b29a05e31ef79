// Nodal forces of stress problems from linked problems: the file's size by coupling set, the
// thermal strain of a free plate, the electrostatic pressure on an electrode, the Lorentz
// force of a current in a uniform field, and the chain DC conduction -> heat -> stress solved
// through the problem document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/processing/linked/tests/coupled_fixture.h"
#include "results/results_records.h"
#include "results/stress_records.h"
#include "solvers/stress/testing/stress_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace coupled_testing;
using namespace kv::post;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

constexpr float kE = 1000, kNu = 0.3f, kAlpha = 1e-4f, kT0 = 300;

/// Thermal strain item: three expansion coefficients, the label's own temperature (0: no
/// load of its own) and the reference temperature.
void ThermalStrain(LabelData& label, float alpha, float reference) {
  LabelFile::Floats(label, ItemCode::kThermalStrain, {alpha, alpha, alpha, 0, reference});
}

/// A plate 0..1 x 0..0.5: a heat problem holding 400 K on its whole boundary, and a stress
/// problem with rollers at x = 0 and y = 0.
void HeatedPlate(CoupledCase& c) {
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.5}, {0, 0.5}}, 0.1f);
  c.model.LabelArea({0.5, 0.25}, "Plate");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return !(Near(a.x, 0) && Near(b.x, 0)) && !(Near(a.y, 0) && Near(b.y, 0)); }, "Free");
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Plate"), ItemCode::kMaterial, {1, 1});
  for (const char* e : {"Left", "Bottom", "Free"}) LabelFile::Floats(heat.Add(1, e), ItemCode::kEdgeFixed, {400, 0, 0});
  LabelFile& stress = c.Problem("stress", 4);
  LabelData& plate = stress.Add(0, "Plate");
  stress_testing::StressCase::Constants(plate, stress_testing::Isotropic(kE, kNu));
  ThermalStrain(plate, kAlpha, kT0);
  LabelFile::Floats(stress.Add(1, "Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(stress.Add(1, "Bottom"), ItemCode::kEdgeFixedY, {0, 0, 0});
  stress.Add(1, "Free");
}

TEST(LinkedStress, FileHoldsTheHeaderAloneForAnEmptyCouplingSetAndOnePairPerNodeOtherwise) {
  CoupledCase c("linked-sizes");
  HeatedPlate(c);
  // A tag-10 link to a heat problem gives no coupling.
  c.Link("stress", 10, "heat");
  c.Save();
  ASSERT_EQ(c.SolveThrough("heat"), "");
  ASSERT_EQ(c.Prepare("stress"), 0);
  EXPECT_EQ(std::filesystem::file_size(c.StagedPath("stress")), 44u);
  EXPECT_EQ(StressCouplings(OpenProblem(c.ProblemPath("stress")).Doc()), 0u);

  c.props["stress"].RemoveLink(-1);
  c.Link("stress", 20, "heat");
  WriteProblemFile(c.ProblemPath("stress"), c.props["stress"]);
  ASSERT_EQ(c.Prepare("stress"), 0);
  const LinkedInput in = c.ReadInput("stress", 2);
  std::size_t nodes = 0;
  double sx = 0, sy = 0;
  for (const auto& v : in.values)
    if (!v.empty()) ++nodes, sx += v[0], sy += v[1];
  EXPECT_EQ(in.size, 44 + 8 * nodes);
  EXPECT_TRUE(in.tail.empty());
  // A uniform temperature rise: the forces of every triangle sum to zero.
  EXPECT_NEAR(sx, 0, 1e-9);
  EXPECT_NEAR(sy, 0, 1e-9);
}

TEST(LinkedStress, FreePlateUnderAUniformTemperatureRiseExpandsWithoutStress) {
  CoupledCase c("linked-thermal");
  HeatedPlate(c);
  c.Link("stress", 20, "heat");
  c.Save();
  ASSERT_EQ(c.SolveThrough("heat"), "");
  ASSERT_EQ(c.SolveThrough("stress"), "");
  OpenProblem problem(c.ProblemPath("stress"));
  LinkedTarget t;
  LoadLinkedTarget(t, problem.Doc(), true);
  kv::base::File f(c.ResultsPath("stress"), kv::base::File::modeRead);
  ReadResultsFrame(f);
  StressFinalLayer layer;
  ReadStressFinalLayer(f, *t.layout, layer, f.GetLength());
  const double strain = kAlpha * (400 - kT0);
  double worst = 0;
  for (const ResultsTriangle& tri : t.triangulation.triangles)
    for (std::size_t n : tri.node)
      worst = std::max({worst, std::fabs(layer.D[n].x - strain * t.X(n)), std::fabs(layer.D[n].y - strain * t.Y(n))});
  EXPECT_LT(worst, 1e-5 * strain);
  // Zero stress: the strain is the thermal strain everywhere.
  for (const StrainTriple& e : layer.E) {
    if (e.xx == 0 && e.yy == 0) continue;  // slots of nothing
    EXPECT_NEAR(e.xx, strain, 1e-4 * strain);
    EXPECT_NEAR(e.yy, strain, 1e-4 * strain);
    EXPECT_NEAR(e.xy, 0, 1e-4 * strain);
  }
}

TEST(LinkedStress, ElectrostaticPressureOnAnElectrodeIsEps0E2Over2) {
  CoupledCase c("linked-es");
  // The electrode 0..1 x 0..0.2 (stressed, no field), the gap above it up to 0.7 (field only).
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.2}, {0, 0.2}}, 0.1f);
  c.model.Polygon({{0, 0.2}, {1, 0.2}, {1, 0.7}, {0, 0.7}}, 0.1f);
  c.model.LabelArea({0.5, 0.1}, "Electrode");
  c.model.LabelArea({0.5, 0.5}, "Gap");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0.2) && Near(b.y, 0.2); }, "Face");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0.7) && Near(b.y, 0.7); }, "Top");
  LabelFile& es = c.Problem("es", 0);
  es.Add(0, "Electrode");
  LabelFile::Pair(es.Add(0, "Gap"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(es.Add(1, "Face"), ItemCode::kEdgeFixed, {100, 0, 0});
  LabelFile::Floats(es.Add(1, "Top"), ItemCode::kEdgeFixed, {0, 0, 0});
  LabelFile& stress = c.Problem("stress", 4);
  stress_testing::StressCase::Constants(stress.Add(0, "Electrode"), stress_testing::Isotropic(kE, kNu));
  stress.Add(0, "Gap");
  stress.Add(1, "Face");
  stress.Add(1, "Top");
  c.Link("stress", 10, "es");
  c.Save();
  ASSERT_EQ(c.SolveThrough("es"), "");
  ASSERT_EQ(c.Prepare("stress"), 0);
  const LinkedInput in = c.ReadInput("stress", 2);
  double fx = 0, fy = 0;
  for (std::size_t n = 0; n < in.values.size(); ++n) {
    if (in.values[n].empty()) continue;
    fx += in.values[n][0], fy += in.values[n][1];
    if (in.points[n].y < 0.2 - 1e-6) {
      EXPECT_EQ(in.values[n][1], 0) << "only the face carries the pressure";
    }
  }
  constexpr double kEps0 = kv::physics::kEpsilon0;
  const double E = 100 / 0.5, pressure = kEps0 * E * E / 2;
  // The electrode is pulled towards the field over its width of 1 m.
  EXPECT_NEAR(fy, pressure * 1.0, 1e-4 * pressure);
  EXPECT_NEAR(fx, 0, 1e-4 * pressure);
}

TEST(LinkedStress, LorentzForceOfACurrentInAUniformFieldIsHalfIxB) {
  CoupledCase c("linked-lorentz");
  c.model.Polygon({{0, 0}, {0.5, 0}, {0.5, 0.4}, {0, 0.4}}, 0.1f);
  c.model.LabelArea({0.25, 0.2}, "Cu");
  LabelFile& ac = c.Problem("ac", 6);
  LabelData& cu = ac.Add(0, "Cu");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  constexpr float kJ = 2e5f;
  LabelFile::Floats(cu, ItemCode::kSource, {kJ, 0});  // a source current density, no conductivity
  LabelFile& stress = c.Problem("stress", 4);
  stress_testing::StressCase::Constants(stress.Add(0, "Cu"), stress_testing::Isotropic(kE, kNu));
  c.Link("stress", 10, "ac");
  c.Save();
  const SourceLayout s = SourceLayoutOf(c, "ac");
  const double Bx = 0.3, By = 0.4;
  {
    AcFinalLayer layer;
    layer.Resize(*s.layout, s.conductors);
    for (std::size_t k = 0; k < layer.Fre.size(); ++k) layer.Fre[k] = {Bx, By};
    kv::base::File f(c.ResultsPath("ac"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    WriteResultsFrame(f, ResultsFileHeader{});
    WriteAcFinalLayer(f, *s.layout, layer);
  }
  ASSERT_EQ(c.Prepare("stress"), 0);
  const LinkedInput in = c.ReadInput("stress", 2);
  double fx = 0, fy = 0;
  for (const auto& v : in.values)
    if (!v.empty()) fx += v[0], fy += v[1];
  // Time average of I z x B per unit length, I the peak current J A.
  const double I = kJ * 0.5 * 0.4;
  EXPECT_NEAR(fx, -0.5 * I * By, 1e-5 * I);
  EXPECT_NEAR(fy, 0.5 * I * Bx, 1e-5 * I);
}

TEST(LinkedStress, DcConductionHeatsABarWhoseTemperaturesLoadItsStressProblem) {
  CoupledCase c("linked-chain");
  constexpr double L = 1, h = 0.2, sigma = 2, volts = 3, lambda = 1.5;
  c.model.Polygon({{0, 0}, {L, 0}, {L, h}, {0, h}}, 0.05f);
  c.model.LabelArea({0.5, 0.1}, "Bar");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, L) && Near(b.x, L); }, "Right");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, h) && Near(b.y, h); }, "Top");
  LabelFile& dc = c.Problem("dc", 5);
  LabelFile::Floats(dc.Add(0, "Bar"), ItemCode::kMaterial, {float(sigma), float(sigma)});
  LabelFile::Floats(dc.Add(1, "Left"), ItemCode::kEdgeFixed, {float(volts), 0, 0});
  LabelFile::Floats(dc.Add(1, "Right"), ItemCode::kEdgeFixed, {0, 0, 0});
  for (const char* e : {"Bottom", "Top"}) dc.Add(1, e);
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Bar"), ItemCode::kMaterial, {float(lambda), float(lambda)});
  LabelFile::Floats(heat.Add(1, "Left"), ItemCode::kEdgeFixed, {300, 0, 0});
  LabelFile::Floats(heat.Add(1, "Right"), ItemCode::kEdgeFixed, {300, 0, 0});
  for (const char* e : {"Bottom", "Top"}) heat.Add(1, e);
  LabelFile& stress = c.Problem("stress", 4);
  LabelData& bar = stress.Add(0, "Bar");
  stress_testing::StressCase::Constants(bar, stress_testing::Isotropic(kE, kNu));
  ThermalStrain(bar, kAlpha, kT0);
  LabelFile::Floats(stress.Add(1, "Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(stress.Add(1, "Bottom"), ItemCode::kEdgeFixedY, {0, 0, 0});
  for (const char* e : {"Right", "Top"}) stress.Add(1, e);
  c.Link("heat", 30, "dc");
  c.Link("stress", 20, "heat");
  c.Save();
  // Each problem solved through the document with its links, in the order of the chain.
  ASSERT_EQ(c.SolveThrough("dc"), "");
  ASSERT_EQ(c.SolveThrough("heat"), "");
  ASSERT_EQ(c.SolveThrough("stress"), "");
  OpenProblem problem(c.ProblemPath("stress"));
  LinkedTarget t;
  LoadLinkedTarget(t, problem.Doc(), true);
  kv::base::File f(c.ResultsPath("stress"), kv::base::File::modeRead);
  ReadResultsFrame(f);
  StressFinalLayer layer;
  ReadStressFinalLayer(f, *t.layout, layer, f.GetLength());
  // The bar's end moves by about alpha times the integral of the temperature rise
  // q x (L - x) / (2 lambda) over its length, q L^3 / (12 lambda) = 1 K m.
  const double q = sigma * volts * volts / (L * L), rise = q * L * L * L / (12 * lambda);
  double endMove = 0;
  int count = 0;
  for (std::size_t n = 0; n < t.layout->NodeCount(); ++n)
    if (n < t.mesh.vertices.size() && t.layout->VertexInUse(n) && Near(t.X(n), L)) endMove += layer.D[n].x, ++count;
  ASSERT_GT(count, 0);
  EXPECT_NEAR(endMove / count, kAlpha * rise, 0.1 * kAlpha * rise);
}

double WireForce(float spacing) {
  CoupledCase c("linked-wire");
  constexpr double a = 0.1, B0 = 1, J = 1e6;
  c.model.Polygon({{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}, 0.1f);
  c.model.Circle(0, 0, a, spacing);
  c.model.LabelArea({0, 0}, "Wire");
  c.model.LabelArea({0.5, 0.5}, "Air");
  c.model.LabelEdges([](Point p, Point q) { return std::fabs(p.x) > 0.99 || std::fabs(p.y) > 0.99 || std::fabs(q.x) > 0.99 || std::fabs(q.y) > 0.99; }, "Outer");
  LabelFile& ms = c.Problem("ms", 1);
  LabelData& wire = ms.Add(0, "Wire");
  LabelFile::Pair(wire, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(wire, ItemCode::kSource, {float(J)});
  LabelFile::Pair(ms.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ms.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, float(-B0), 0});  // A = -B0 x: B = (0, B0)
  LabelFile& stress = c.Problem("stress", 4);
  stress_testing::StressCase::Constants(stress.Add(0, "Wire"), stress_testing::Isotropic(kE, kNu));
  stress.Add(0, "Air");
  stress.Add(1, "Outer");
  c.Link("stress", 10, "ms");
  c.Save();
  EXPECT_EQ(c.SolveThrough("ms"), "");
  EXPECT_EQ(c.Prepare("stress"), 0);
  const LinkedInput in = c.ReadInput("stress", 2);
  double fx = 0, fy = 0;
  for (const auto& v : in.values)
    if (!v.empty()) fx += v[0], fy += v[1];
  EXPECT_NEAR(fy, 0, 0.02 * std::fabs(fx));
  return fx;
}

TEST(LinkedStress, MagneticFieldStressOnAWireInAUniformFieldSumsToIxB) {
  // I z x B per unit length, I = J pi a^2; the Maxwell stress of the field around the wire.
  const double I = 1e6 * std::numbers::pi * 0.01, exact = -I * 1.0;
  const double coarse = WireForce(0.02f), fine = WireForce(0.01f);
  const double e1 = std::fabs(coarse - exact), e2 = std::fabs(fine - exact);
  // The traction of the recovered field converges with the first order of the mesh size
  // (spacing 0.01 at the wire of radius 0.1).
  EXPECT_LT(e2, 0.07 * std::fabs(exact));
  EXPECT_GT(ObservedOrder(0.02, e1, 0.01, e2), 0.8);
}

TEST(LinkedStress, AcMagneticLossesHeatAConductorWhoseTemperaturesLoadItsStressProblem) {
  CoupledCase c("linked-ac-chain");
  constexpr double L = 1, h = 0.2, sigma = 1e4, current = 2000, lambda = 10;
  c.model.Polygon({{0, 0}, {L, 0}, {L, h}, {0, h}}, 0.04f);
  c.model.LabelArea({0.5, 0.1}, "Cu");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Left");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, L) && Near(b.x, L); }, "Right");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, h) && Near(b.y, h); }, "Top");
  LabelFile& ac = c.Problem("ac", 6);
  LabelData& cu = ac.Add(0, "Cu");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {float(sigma)});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {float(current), 0});  // the conductor's total current (peak)
  for (const char* e : {"Left", "Right", "Bottom"}) ac.Add(1, e);
  LabelFile::Floats(ac.Add(1, "Top"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  c.props["ac"].frequency = 50;
  LabelFile& heat = c.Problem("heat", 2);
  LabelFile::Floats(heat.Add(0, "Cu"), ItemCode::kMaterial, {float(lambda), float(lambda)});
  LabelFile::Floats(heat.Add(1, "Left"), ItemCode::kEdgeFixed, {300, 0, 0});
  LabelFile::Floats(heat.Add(1, "Right"), ItemCode::kEdgeFixed, {300, 0, 0});
  for (const char* e : {"Bottom", "Top"}) heat.Add(1, e);
  LabelFile& stress = c.Problem("stress", 4);
  LabelData& bar = stress.Add(0, "Cu");
  stress_testing::StressCase::Constants(bar, stress_testing::Isotropic(kE, kNu));
  ThermalStrain(bar, kAlpha, kT0);
  LabelFile::Floats(stress.Add(1, "Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(stress.Add(1, "Bottom"), ItemCode::kEdgeFixedY, {0, 0, 0});
  for (const char* e : {"Right", "Top"}) stress.Add(1, e);
  c.Link("heat", 30, "ac");
  c.Link("stress", 20, "heat");
  c.Save();
  ASSERT_EQ(c.SolveThrough("ac"), "");
  ASSERT_EQ(c.Prepare("heat"), 0);
  const LinkedInput in = c.ReadInput("heat", 1);
  double total = 0;
  for (const auto& v : in.values)
    if (!v.empty()) total += v[0];
  // The skin depth (0.7 m) is far above the thickness: nearly the loss of a uniform current,
  // I^2 / (2 sigma A) per unit length, the eddy part adding a little.
  const double uniform = current * current / (2 * sigma * L * h);
  EXPECT_GT(total, 0.999 * uniform);
  EXPECT_LT(total, 1.03 * uniform);
  // Each problem solved through the document with its links, in the order of the chain.
  ASSERT_EQ(c.SolveThrough("heat"), "");
  ASSERT_EQ(c.SolveThrough("stress"), "");
  OpenProblem problem(c.ProblemPath("stress"));
  LinkedTarget t;
  LoadLinkedTarget(t, problem.Doc(), true);
  kv::base::File f(c.ResultsPath("stress"), kv::base::File::modeRead);
  ReadResultsFrame(f);
  StressFinalLayer layer;
  ReadStressFinalLayer(f, *t.layout, layer, f.GetLength());
  // The bar's end moves by about alpha times the integral of the temperature rise over its
  // length, q L^3 / (12 lambda) with the mean density q.
  const double rise = total / (L * h) * L * L * L / (12 * lambda);
  double endMove = 0;
  int count = 0;
  for (std::size_t n = 0; n < t.mesh.vertices.size(); ++n)
    if (t.layout->VertexInUse(n) && Near(t.X(n), L)) endMove += layer.D[n].x, ++count;
  ASSERT_GT(count, 0);
  EXPECT_NEAR(endMove / count, kAlpha * rise, 0.1 * kAlpha * rise);
}

TEST(LinkedStress, OfTwoTemperatureLinksTheLaterIsTheSource) {
  CoupledCase c("linked-two");
  HeatedPlate(c);
  // A second heat problem holding the reference temperature: no thermal load from it.
  LabelFile& cold = c.Problem("cold", 2);
  LabelFile::Floats(cold.Add(0, "Plate"), ItemCode::kMaterial, {1, 1});
  for (const char* e : {"Left", "Bottom", "Free"}) LabelFile::Floats(cold.Add(1, e), ItemCode::kEdgeFixed, {kT0, 0, 0});
  c.Save();
  ASSERT_EQ(c.SolveThrough("heat"), "");
  ASSERT_EQ(c.SolveThrough("cold"), "");
  for (bool coldLast : {true, false}) {
    c.props["stress"].RemoveLink(-1);
    c.Link("stress", 20, coldLast ? "heat" : "cold");
    c.Link("stress", 20, coldLast ? "cold" : "heat");
    WriteProblemFile(c.ProblemPath("stress"), c.props["stress"]);
    ASSERT_EQ(c.Prepare("stress"), 0);
    const LinkedInput in = c.ReadInput("stress", 2);
    double largest = 0;
    for (const auto& v : in.values)
      if (!v.empty()) largest = std::max({largest, std::fabs(double(v[0])), std::fabs(double(v[1]))});
    if (coldLast) {
      EXPECT_EQ(largest, 0);
    } else {
      EXPECT_GT(largest, 0);
    }
  }
}

}  // namespace
