// The harmonic results document on solved AC problems: the thick slab (kind 6) against the
// skin-depth solution (potential, flux density, eddy current density and losses), the lossy
// coax (kind 8) against its radial field and conduction current, a series RLC circuit's
// element results with their sign rules and texts, the quantity codes, and damaged results
// refused without a partly loaded document.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <complex>
#include <cstring>
#include <filesystem>
#include <numbers>

#include "data/records/label_records.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file_exception.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/processing/harmonic/ac_labels.h"
#include "post/processing/harmonic/ac_post.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using Complex = std::complex<double>;
using DavuZaduzEddy::MakeQuantityCode;
using DavuZaduzEddy::ShowDoc;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }
bool OnX(Point a, Point b, double v) { return Near(a.x, v) && Near(b.x, v); }

/// Solves a case, post-processes its raw file into the results file and opens the document.
struct Solved {
  Solved(SolverCase& c, bool circuit = false) {
    if (c.Run() != 0) throw std::runtime_error("solve failed: " + c.errorText);
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::AcPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    job.problem.kind = c.props.kind;
    job.problem.axisymmetric = c.props.geometryClass == 1;
    job.problem.circuit = circuit;
    std::shared_ptr<DataLabels> labels = c.labels.Labels();
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessAcFiles(job);
    problem = std::make_unique<OpenProblem>(c.ProblemPath());
    doc.autoDelete = false;
    doc.Open(problem->Doc());
  }
  std::unique_ptr<OpenProblem> problem;
  ShowDoc doc;
};

void UseEddySolver(SolverCase& c, double f) {
  c.props.frequency = static_cast<float>(f);
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
}

float Value(const DavuZaduzEddy::LocalValues& v, int q, int c, int kind) {
  return v[static_cast<std::size_t>(MakeQuantityCode(q, c, kind))];
}

TEST(AcQuantityCodes, PairsInterleaveAndSplitBack) {
  EXPECT_EQ(MakeQuantityCode(3, 0, 6), 9);
  EXPECT_EQ(MakeQuantityCode(3, 1, 6), 11);
  EXPECT_EQ(MakeQuantityCode(3, 2, 6), 13);
  EXPECT_EQ(MakeQuantityCode(4, 0, 6), 10);
  EXPECT_EQ(MakeQuantityCode(4, 2, 6), 14);
  EXPECT_EQ(MakeQuantityCode(19, 2, 8), 57);
  EXPECT_EQ(MakeQuantityCode(22, 2, 6), 62);
  EXPECT_EQ(MakeQuantityCode(10, 1, 8), 30);
  EXPECT_EQ(MakeQuantityCode(9, 2, 8), 31);
  for (int kind : {6, 8})
    for (int q = 0; q <= 29; ++q)
      for (int c = 0; c < (q >= 19 && q <= 21 ? 1 : 3); ++c) {
        const auto [q2, c2] = DavuZaduzEddy::SplitQuantityCode(MakeQuantityCode(q, c, kind), kind);
        EXPECT_EQ(q2, q) << kind << " " << q << " " << c;
        EXPECT_EQ(c2, c) << kind << " " << q << " " << c;
      }
}

TEST(AcDocument, ThickSlabAgainstTheSkinDepthSolution) {
  const double sigma = 5.8e7, f = 50, A0 = 1e-3;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const double delta = std::sqrt(2 / (omega * kMu0 * sigma));
  const double L = 8 * delta, H = delta;
  const Complex k = Complex(1, 1) / delta;
  const auto A = [&](double x) { return A0 * std::sinh(k * (L - x)) / std::sinh(k * L); };
  const auto By = [&](double x) { return A0 * k * std::cosh(k * (L - x)) / std::sinh(k * L); };
  SolverCase c("ac-slab", 6);
  UseEddySolver(c, f);
  c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, static_cast<float>(delta / 16));
  c.model.LabelArea({L / 2, H / 2}, "Copper");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
  c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0, 0});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  ShowDoc& doc = s.doc;
  EXPECT_EQ(doc.LocalQuantities().Count(), 29u);
  EXPECT_EQ(doc.IntegralQuantities().Count(), 27u);
  const double bScale = std::abs(By(0));
  for (double x : {0.7 * delta, 1.9 * delta, 3.3 * delta}) {
    const double y = 0.4 * H;
    int block = -1;
    const auto v = doc.EvaluateAtPoint(x, y, &block);
    ASSERT_GE(block, 0);
    // Potential: instantaneous at phase 0, RMS and amplitude.
    EXPECT_NEAR(Value(v, 0, 0, 6), A(x).real(), 0.01 * A0);
    EXPECT_NEAR(Value(v, 0, 2, 6), std::abs(A(x)), 0.01 * A0);
    EXPECT_NEAR(Value(v, 0, 1, 6), std::abs(A(x)) * 0.7071067811865, 0.01 * A0);
    // Flux density: B = (0, By); its y component and its magnitude.
    EXPECT_NEAR(Value(v, 4, 2, 6), std::abs(By(x)), 0.04 * bScale);
    EXPECT_NEAR(Value(v, 3, 2, 6), 0, 0.04 * bScale);
    EXPECT_NEAR(Value(v, 2, 1, 6), std::abs(By(x)) * 0.7071067811865, 0.04 * bScale);
    // Eddy current density -j omega sigma A, and the mean Joule loss |J|^2 / (2 sigma).
    const Complex J = Complex(0, -omega * sigma) * A(x);
    const double jScale = omega * sigma * A0;
    EXPECT_NEAR(Value(v, 10, 2, 6), std::abs(J), 0.01 * jScale);
    EXPECT_NEAR(Value(v, 8, 0, 6), J.real(), 0.01 * jScale);
    EXPECT_NEAR(Value(v, 11, 1, 6), std::norm(J) / (2 * sigma), 0.03 * jScale * jScale / (2 * sigma));
    EXPECT_FLOAT_EQ(Value(v, 19, 0, 6), static_cast<float>(sigma));
  }
  // A quarter period later the instantaneous potential is the imaginary part.
  doc.SetPhase(90);
  const auto q = doc.EvaluateAtPoint(delta, 0.5 * H);
  EXPECT_NEAR(Value(q, 0, 0, 6), A(delta).imag(), 0.01 * A0);
  EXPECT_EQ(doc.EvaluateAtPoint(-1, -1)[0], FLT_MAX);
  // Ranges over the nodes: the amplitude of A runs from 0 at the far side to A0 at the driven one.
  EXPECT_NEAR(doc.RangeMax()[static_cast<std::size_t>(MakeQuantityCode(0, 2, 6))], A0, 1e-3 * A0);
  EXPECT_NEAR(doc.RangeMin()[static_cast<std::size_t>(MakeQuantityCode(0, 2, 6))], 0, 1e-3 * A0);
  EXPECT_EQ(doc.GetExportableQuantities(), 0x3FFFFFu);
  // Along a line through the copper the amplitude of A falls from its value at the line's start
  // to that at its end; x spans the line; the values along a direction stay empty.
  kv::post::ContourParts line;
  line.branches.push_back({kv::post::PartGeometry::Segment({static_cast<float>(0.5 * delta), static_cast<float>(0.4 * H)},
                                                           {static_cast<float>(2 * delta), static_cast<float>(0.4 * H)})});
  DavuZaduzEddy::ContourRanges pairs;
  doc.ContourValueRanges(line, pairs);
  const std::size_t amplitude = static_cast<std::size_t>(MakeQuantityCode(0, 2, 6));
  EXPECT_NEAR(pairs[amplitude].second, std::abs(A(0.5 * delta)), 0.01 * A0);
  EXPECT_NEAR(pairs[amplitude].first, std::abs(A(2 * delta)), 0.01 * A0);
  EXPECT_NEAR(pairs[84].first, 0.5 * delta, 1e-6 * L);
  EXPECT_NEAR(pairs[84].second, 2 * delta, 1e-6 * L);
  EXPECT_EQ(pairs[87].first, 0.0f);  // the normal of a line along x points along -y
  EXPECT_EQ(pairs[60].first, FLT_MAX);
  // The copper block conducts: its current densities and losses are defined there.
  const int copper = doc.Model().FindBlockAt(L / 2, H / 2);
  EXPECT_FALSE(doc.IsQuantityUndefined(10, copper));
  EXPECT_FALSE(doc.IsQuantityUndefinedIn(MakeQuantityCode(11, 1, 6), copper));
  EXPECT_FALSE(doc.IsQuantityUndefined(10, -1));
  EXPECT_EQ(doc.GetCircuitValue(0, 1), std::make_pair(0.0, 0.0));
  EXPECT_FALSE(doc.HasTimeLayers());
  EXPECT_FALSE(doc.AutomationTimeLayers().has_value());
  // The mesh export carries six values per vertex: the potential and the field's parts.
  const kv::post::hs::MeshExportData m = doc.MeshForExport();
  EXPECT_EQ(m.valuesPerVertex, 6);
  ASSERT_FALSE(m.triangles.empty());
  EXPECT_EQ(m.triangles[0].values.size(), 18u);
  ASSERT_EQ(m.labels.size(), 1u);
  // The label's stored values: the reluctivity of copper (m/H).
  const FloatPair nu = StoredReluctivityPair(1);
  EXPECT_EQ(m.labels[0].values, (std::vector<float>{nu.x, nu.y}));
}

TEST(AcDocument, LossyCoaxFieldAndConductionCurrent) {
  const double r1 = 0.002, r2 = 0.008, U = 10, f = 1e5, sigma = 1e-4, epsr = 3;
  SolverCase c("ac-coax", 8);
  UseEddySolver(c, f);
  c.model.Circle(0, 0, r1, 0.0002f);
  c.model.Circle(0, 0, r2, 0.0004f);
  c.model.LabelArea({0, (r1 + r2) / 2}, "Dielectric");
  c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r1) < 1e-6; }, "Inner");
  c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r2) < 1e-6; }, "Outer");
  LabelData& d = c.Block("Dielectric");
  LabelFile::Pair(d, ItemCode::kMaterial, StoredPermittivityPair(epsr));
  LabelFile::Floats(d, ItemCode::kSecondMaterial, {static_cast<float>(sigma), static_cast<float>(sigma)});
  LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  const double scale = U / (r1 * std::log(r2 / r1));
  for (Point p : {Point{0.004, 0.001}, Point{-0.003, 0.005}, Point{0.0, -0.0065}}) {
    const auto v = s.doc.EvaluateAtPoint(p.x, p.y);
    const double r = std::hypot(p.x, p.y), e = U / (r * std::log(r2 / r1));
    EXPECT_NEAR(Value(v, 0, 0, 8), U * std::log(r2 / r) / std::log(r2 / r1), 0.01 * U);
    EXPECT_NEAR(Value(v, 2, 2, 8), e, 0.02 * scale);
    EXPECT_NEAR(Value(v, 3, 0, 8), e * p.x / r, 0.02 * scale);
    EXPECT_NEAR(Value(v, 4, 0, 8), e * p.y / r, 0.02 * scale);
    EXPECT_NEAR(Value(v, 8, 2, 8), sigma * e, 0.02 * sigma * scale);
    EXPECT_NEAR(Value(v, 1, 1, 8), sigma * e * e / 2, 0.05 * sigma * scale * scale / 2);
  }
  const int dielectric = s.doc.Model().FindBlockAt(0, (r1 + r2) / 2);
  EXPECT_FALSE(s.doc.IsQuantityUndefined(8, dielectric));  // conducting (sigma > 0)
}

TEST(AcDocument, ConductorCurrentOfAWireInItsSkinEffect) {
  // A wire carrying a given total current at a/delta = 3: the results store the source density,
  // which alone over the wire's section is far from the current; with the eddy current the
  // document's conductor current is the given one, in amperes and in a model drawn in mm.
  const double a = 1e-3, R = 5e-3, sigma = 5.8e7, I = 2;  // metres; the document shows mm
  const double delta = a / 3;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  SolverCase c("ac-wire", 6);
  UseEddySolver(c, f);
  c.props.lengthUnit = 1;
  c.model.Circle(0, 0, a, static_cast<float>(a / 6));
  c.model.Circle(0, 0, R, static_cast<float>(a / 3));
  c.model.LabelArea({0, 0}, "Copper");
  c.model.LabelArea({0, 2 * a}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {static_cast<float>(I), 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  ASSERT_EQ(s.doc.Conductors().size(), 1u);
  const DavuZaduzEddy::Conductor& k = s.doc.Conductors()[0];
  const double section = k.area * 1e-6;  // document units are mm
  EXPECT_NEAR(section, kPi * a * a, 0.02 * kPi * a * a);
  EXPECT_GT(std::abs(Complex(k.density) * section - Complex(I, 0)), 0.2 * I);
  EXPECT_LT(std::abs(Complex(k.current) - Complex(I, 0)), 1e-3 * I);
  EXPECT_EQ(s.doc.ConductorValues()[0], k.density.real());
}

TEST(AcDocument, ImportedPermeabilitiesReplaceTheLabels) {
  // Two blocks of a solved problem; its results layer rewritten through the layout's writer
  // with an imported permeability: per-node reluctivities for one block, a polar pair for the
  // other. The document takes the node values where they belong and the pair into the label.
  SolverCase c("ac-import", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.2f);
  c.model.LabelArea({0.5, 0.5}, "Iron");
  c.model.LabelArea({1.5, 0.5}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
  LabelFile::Pair(c.Block("Iron"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Pair(c.Block("Steel"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {1e-3f, 0, 0, 0});
  Solved s(c);
  const int iron = s.doc.Model().FindBlockAt(0.5, 0.5), steel = s.doc.Model().FindBlockAt(1.5, 0.5);
  ASSERT_TRUE(iron >= 0 && steel >= 0 && iron != steel);
  EXPECT_FALSE(s.doc.BlockMark(static_cast<std::size_t>(iron)) & DavuZaduzEddy::BlockMarks::kPointMaterial);

  {
    const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load((c.folder / "p.mod").string());
    kv::post::ResultsProblem rp;
    rp.kind = KindCode(ProblemKind::AcMagnetics);
    std::shared_ptr<DataLabels> labels = c.labels.Labels();
    const kv::post::AcLabels ac = kv::post::LoadAcLabels(
        mesh, 6, [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); });
    const kv::post::ResultsLayout layout(mesh, rp, ac.Facts());
    const std::string path = c.ResultsPath().string();
    kv::post::AcFinalLayer layer;
    kv::post::ResultsFileHeader header;
    {
      kv::base::File in(path, kv::base::File::modeRead);
      header = kv::post::ReadResultsFrame(in);
      kv::post::ReadAcFinalLayer(in, layout, layer, ac.ConductorCount(layout), in.GetLength());
    }
    layer.permeability.flag = 1;
    for (std::int32_t b : layout.BlocksInUse()) {
      const kv::post::MeshBlock& mb = mesh.blocks[static_cast<std::size_t>(b)];
      kv::post::PermeabilityEntry e;
      if (b == iron) {
        e.mode = 1;
        for (std::int32_t k = 0; k < mb.boundaryCount; ++k) e.boundary.push_back(100 + k);
        for (std::int32_t k = 0; k < mb.innerCount; ++k) e.inner.push_back(500 + k);
      } else {
        e.pair[0] = 0.25f, e.pair[1] = 0.5f, e.polar = 1;
      }
      layer.permeability.entries.push_back(e);
    }
    kv::base::File out(path, kv::base::File::modeCreate | kv::base::File::modeReadWrite);
    kv::post::WriteResultsFrame(out, header);
    kv::post::WriteAcFinalLayer(out, layout, layer);
  }
  ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(s.problem->Doc());
  ASSERT_TRUE(doc.BlockMark(static_cast<std::size_t>(iron)) & DavuZaduzEddy::BlockMarks::kPointMaterial);
  EXPECT_FALSE(doc.BlockMark(static_cast<std::size_t>(steel)) & DavuZaduzEddy::BlockMarks::kPointMaterial);
  const kv::post::hs::ElementTable& t = doc.Model().Table(static_cast<std::size_t>(iron));
  const std::size_t inner = static_cast<std::size_t>(doc.Model().Mesh().blocks[static_cast<std::size_t>(iron)].innerCount);
  const std::size_t ring = t.node.size() - inner;
  ASSERT_GT(inner, 0u);
  for (std::size_t k = 0; k < ring; ++k) EXPECT_EQ(doc.NodePoint(static_cast<std::size_t>(iron), (k + 1) % ring).material, 100.0f + k) << k;
  for (std::size_t k = 0; k < inner; ++k) EXPECT_EQ(doc.NodePoint(static_cast<std::size_t>(iron), ring + k).material, 500.0f + k) << k;
  // Inside a triangle the value is interpolated; the other block has none.
  const kv::post::hs::Location at = doc.Model().Locate(0.43, 0.57);
  ASSERT_EQ(at.block, iron);
  const float m = doc.PointAt(at, 0.43, 0.57).material;
  EXPECT_GE(m, 100.0f);
  EXPECT_LE(m, 500.0f + static_cast<float>(inner));
  EXPECT_EQ(doc.PointAt(doc.Model().Locate(1.5, 0.5), 1.5, 0.5).material, 0.0f);
  const DavuZaduzEddy::HarmonicBlockRecord* r = doc.BlockRecord(static_cast<std::size_t>(steel));
  ASSERT_TRUE(r && r->basic.size() >= 8);
  float pair[2];
  std::memcpy(pair, r->basic.data(), sizeof pair);
  EXPECT_EQ(pair[0], 0.25f);
  EXPECT_EQ(pair[1], 0.5f);
  EXPECT_TRUE(r->flags & DavuZaduzEddy::BlockRecordFlags::kCode1);
}

TEST(AcDocument, ConductorCurrentOfAnAxisymmetricRing) {
  // A copper ring around the axis carrying a given total current at 2 kHz: its source density
  // falls as 1/r and the stored potential is r A; the document's current is the given one.
  const double sigma = 5.8e7, r1 = 0.09, r2 = 0.11, x1 = 0.0, x2 = 0.01, I = 3;
  SolverCase c("ac-ring", 6, 1);
  UseEddySolver(c, 2000);
  c.model.Polygon({{-0.3, 0}, {0.3, 0}, {0.3, 0.4}, {-0.3, 0.4}}, 0.02f);
  c.model.Polygon({{x1, r1}, {x2, r1}, {x2, r2}, {x1, r2}}, 0.002f);
  c.model.LabelArea({0.2, 0.3}, "Air");
  c.model.LabelArea({(x1 + x2) / 2, (r1 + r2) / 2}, "Ring");
  c.model.LabelEdges([](Point a, Point b) { return a.y > 0.39 && b.y > 0.39; }, "Far");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelData& ring = c.Block("Ring");
  LabelFile::Pair(ring, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ring, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(ring, ItemCode::kConductorSource, {static_cast<float>(I), 0});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  Solved s(c);
  ASSERT_EQ(s.doc.Conductors().size(), 1u);
  const DavuZaduzEddy::Conductor& k = s.doc.Conductors()[0];
  EXPECT_GT(std::abs(Complex(k.density) * (r2 - r1) * (x2 - x1) / ((r1 + r2) / 2)), 10 * I);
  EXPECT_LT(std::abs(Complex(k.current) - Complex(I, 0)), 1e-3 * I);
}

TEST(AcDocument, QuantitiesWithoutValueInANonConductingBlock) {
  SolverCase c("ac-air", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {1e-3f, 0, 0, 0});
  Solved s(c);
  const int air = s.doc.Model().FindBlockAt(0.5, 0.5);
  for (int q : {1, 8, 9, 10, 11, 16, 17, 18, 19, 21}) EXPECT_TRUE(s.doc.IsQuantityUndefined(q, air)) << q;
  for (int q : {0, 2, 3, 4, 5, 12, 20}) EXPECT_FALSE(s.doc.IsQuantityUndefined(q, air)) << q;
  // Ranges skip what a block does not define.
  EXPECT_EQ(s.doc.RangeMin()[static_cast<std::size_t>(MakeQuantityCode(10, 2, 6))], FLT_MAX);
}

TEST(AcDocument, SeriesRlcCircuitResults) {
  using namespace SolverSpaceEddy;
  const double R = 10, Lh = 0.01, C = 1e-4, V = 100, f = 50;
  SolverCase c("ac-rlc", 6);
  UseEddySolver(c, f);
  c.props.zLength = 1;
  c.props.files[kCircuitSlot] = "p.cir";
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
  c.model.LabelArea({0.05, 0.05}, "Air");
  c.model.LabelEdges([](Point, Point) { return true; }, "Far");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  auto device = [](int type, std::int64_t a, std::int64_t b, std::string value) {
    NetlistDevice d;
    d.type = type, d.node[0] = a, d.node[1] = b, d.value = std::move(value);
    return d;
  };
  Netlist n;
  n.devices = {device(kVoltageSource, 0, 1, "100"), device(kResistor, 1, 2, "10"), device(kInductor, 2, 3, "0.01"),
               device(kCapacitor, 3, 0, "1e-4")};
  const NetlistLoader previous = SetNetlistLoader([n](const CProblemDoc&, Netlist& out) {
    out = n;
    return true;
  });
  const auto previousSource = DavuZaduzEddy::SetCircuitSource([n](const ProblemProps&, std::vector<DavuZaduzEddy::CircuitDevice>& out) {
    for (const NetlistDevice& d : n.devices) out.push_back({d.type, d.label, d.value, d.phase, std::stof(d.value)});
    return true;
  });
  Solved s(c, true);
  SetNetlistLoader(previous);
  DavuZaduzEddy::SetCircuitSource(previousSource);
  const double w = 2 * kPi * f;
  const Complex I = V / Complex(R, w * Lh - 1 / (w * C));
  const DavuZaduzEddy::CShowCircuitDoc* circuit = s.doc.CircuitResults();
  ASSERT_NE(circuit, nullptr);
  ASSERT_EQ(circuit->Count(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto [re, im] = s.doc.GetCircuitValue(i, 1);
    EXPECT_NEAR(std::abs(Complex(re, im) - I) / std::abs(I), 0, 1e-5) << i;
  }
  // Type 4 is the stored voltage B; type 2 is A - B, the negation of the voltage the texts show.
  const auto [ur, ui] = s.doc.GetCircuitValue(1, 4);
  EXPECT_NEAR(std::abs(Complex(ur, ui) - I * R) / std::abs(I * R), 0, 1e-5);
  const auto [nr, ni] = s.doc.GetCircuitValue(1, 2);
  EXPECT_NEAR(nr, -ur, 1e-9);
  EXPECT_NEAR(ni, -ui, 1e-9);
  EXPECT_EQ(s.doc.GetCircuitValue(1, 3), std::make_pair(0.0, 0.0));
  EXPECT_EQ(s.doc.GetCircuitValue(9, 1), std::make_pair(0.0, 0.0));
  EXPECT_EQ(s.doc.GetCircuitValue(1, 7), std::make_pair(0.0, 0.0));
  // The resistor's impedance is R.
  const auto record = circuit->GetElementRecord(1);
  EXPECT_NEAR(std::abs(std::complex<double>(record.Impedance()) - R), 0, 1e-4 * R);
  EXPECT_TRUE(circuit->IsLumpedElement(1));
  EXPECT_FALSE(circuit->IsLumpedElement(0));
  EXPECT_EQ(circuit->GetElementColor(2, 0x123456), 0x123456u);
}

TEST(AcCircuitTexts, LinesOfAnElement) {
  using namespace DavuZaduzEddy;
  CShowCircuitDoc doc({{1, "", "10", "", 10.0f}, {4, "", "100", "", 100.0f}});
  kv::post::CircuitSection section;
  section.count = 2;
  const float values[8] = {3, 4, 0, 0, std::nanf(""), 1, 2, INFINITY};
  section.values.resize(sizeof values);
  std::memcpy(section.values.data(), values, sizeof values);
  doc.ReadResults(section, "p.res");
  // Not finite pairs read as zero.
  EXPECT_EQ(doc.GetCircuitValue(1, 4), std::make_pair(0.0, 0.0));
  EXPECT_EQ(doc.GetCircuitValue(1, 1), std::make_pair(0.0, 0.0));
  const CircuitElementRef e(&doc, 0);
  // A voltage of (3, 4): effective value 5 / sqrt(2), amplitude 5, phase 53.13 degrees.
  CCircuitStringSet voltage(e, 2, 0);
  ASSERT_EQ(voltage.lines.size(), 6u);
  EXPECT_EQ(voltage.lines[0].code, 13);
  EXPECT_EQ(voltage.lines[0].kind, -3);
  EXPECT_NE(voltage.lines[0].text.find("3.53"), std::string::npos) << voltage.lines[0].text;
  EXPECT_EQ(voltage.lines[1].code, 20);
  EXPECT_NE(voltage.lines[1].text.find("= 3"), std::string::npos) << voltage.lines[1].text;
  EXPECT_EQ(voltage.lines[4].code, 15);
  EXPECT_NE(voltage.lines[4].text.find("= 5"), std::string::npos) << voltage.lines[4].text;
  EXPECT_EQ(voltage.lines[5].code, 18);
  EXPECT_NE(voltage.lines[5].text.find("53.1"), std::string::npos) << voltage.lines[5].text;
  // A current of exactly 0: impedance 0 with phase 0.
  CCircuitStringSet z(e, 5, 0);
  ASSERT_EQ(z.lines.size(), 4u);
  EXPECT_EQ(z.lines[0].kind, -4);
  EXPECT_NE(z.lines[0].text.find("= 0"), std::string::npos) << z.lines[0].text;
  EXPECT_NE(z.lines[1].text.find("= 0"), std::string::npos) << z.lines[1].text;
  // The own value of a lumped element; none for a source.
  CCircuitStringSet own(e, 0, 0);
  ASSERT_EQ(own.lines.size(), 1u);
  EXPECT_NE(own.lines[0].text.find("= 10"), std::string::npos) << own.lines[0].text;
  EXPECT_TRUE(CCircuitStringSet(CircuitElementRef(&doc, 1), 0, 0).lines.empty());
  EXPECT_TRUE(CCircuitStringSet(e, 6, 0).lines.empty());
  // A section that does not fit the circuit is refused and the values stay.
  section.count = 3;
  EXPECT_THROW(doc.ReadResults(section, "p.res"), std::runtime_error);
  EXPECT_EQ(doc.GetCircuitValue(0, 4), std::make_pair(3.0, 4.0));
}

TEST(AcDocument, DamagedResultsFailTheOpen) {
  SolverCase c("ac-damaged", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Copper");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {1e6f});
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
  Solved s(c);
  const float before = s.doc.EvaluateAtPoint(0.5, 0.5)[0];
  const auto size = std::filesystem::file_size(c.ResultsPath());
  std::filesystem::resize_file(c.ResultsPath(), size - 5);
  ShowDoc fresh;
  fresh.autoDelete = false;
  // A record cut short no longer ends where the layout says: refused, naming the file.
  try {
    fresh.Open(s.problem->Doc());
    ADD_FAILURE() << "a cut results file opened";
  } catch (const kv::base::ArchiveException& e) {
    EXPECT_NE(std::string(e.what()).find("p.res"), std::string::npos) << e.what();
  } catch (const kv::base::FileException& e) {
    EXPECT_NE(std::string(e.what()).find("p.res"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fresh.IsOpen());
  EXPECT_ANY_THROW(s.doc.Open(s.problem->Doc()));
  EXPECT_EQ(s.doc.EvaluateAtPoint(0.5, 0.5)[0], before);
}

}  // namespace
