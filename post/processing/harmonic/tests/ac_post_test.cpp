// The AC post-processing and estimate end to end: AC problems solved by the AC solver, their
// raw files post-processed, and the complex field vectors of the final file compared with
// analytic fields; the final record's layout and its refusal of a mismatched conductor count.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <numbers>

#include "core/progress/exception.h"
#include "data/records/label_records.h"
#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/background_release.h"
#include "post/processing/general_post.h"
#include "post/processing/harmonic/ac_post.h"
#include "post/testing/raw_hand_back.h"
#include "model/document/model_doc.h"
#include "model/services/model_services.h"
#include "results/results_file.h"
#include "problem/document/model_document_link.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/testing/solver_fixture.h"
#include "solvers/harmonic/circuit/eddy_circuit.h"
#include "solvers/harmonic/skeleton/eddy_solver.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using Complex = std::complex<double>;
using kv::post::Vec2d;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }
bool OnX(Point a, Point b, double v) { return Near(a.x, v) && Near(b.x, v); }

void UseEddySolver(SolverCase& c, double frequency) {
  c.props.frequency = static_cast<float>(frequency);
  c.solver = [](CProblemDoc& p, SolveDialog& d) { return SolverSpaceEddy::SolveProblem(p, d); };
}

kv::post::LabelFinder Finder(SolverCase& c) {
  std::shared_ptr<DataLabels> labels = c.labels.Labels();
  return [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
}

/// A final AC file read back, with the point and the kind of every vector slot.
struct AcFinal {
  kv::post::ResultsMesh mesh;
  std::unique_ptr<kv::post::ResultsLayout> layout;
  std::vector<kv::post::BlockLabelFacts> facts;
  kv::post::AcFinalLayer layer;
  std::vector<Point> slotPoint;
  std::vector<int> slotKind;  ///< 0 vertex, 1 edge, 2 block inner node
  std::vector<std::int32_t> slotEdge;

  std::array<Complex, 2> Field(std::size_t s) const {
    return {Complex(layer.Fre[s].x, layer.Fim[s].x), Complex(layer.Fre[s].y, layer.Fim[s].y)};
  }
  /// Largest error of the field against an exact one over the slots of a kind (-1: all).
  template <class Exact>
  double MaxError(Exact&& exact, int kind = -1, const std::function<bool(Point)>& where = {}) const {
    double worst = 0;
    for (std::size_t s = 0; s < slotPoint.size(); ++s) {
      if (kind >= 0 && slotKind[s] != kind) continue;
      if (where && !where(slotPoint[s])) continue;
      const auto f = Field(s);
      const std::array<Complex, 2> e = exact(slotPoint[s]);
      worst = std::max(worst, std::hypot(std::abs(f[0] - e[0]), std::abs(f[1] - e[1])));
    }
    return worst;
  }
};

/// Solves a case, post-processes its raw file into p.fin and reads the final record back.
AcFinal SolveAndProcess(SolverCase& c, bool circuit = false) {
  const std::uint32_t result = c.Run();
  if (result != 0) throw std::runtime_error("solve failed: " + c.errorText);
  kv::post::AcPostJob job;
  job.rawPath = c.StagedPath().string();
  job.finalPath = (c.folder / "p.fin").string();
  job.modelPath = (c.folder / "p.mod").string();
  job.problem.kind = c.props.kind;
  job.problem.axisymmetric = c.props.geometryClass == 1;
  job.problem.circuit = circuit;
  job.findLabel = Finder(c);
  int last = -1;
  job.progress = [&](int p) {
    EXPECT_GE(p, last);
    last = p;
  };
  kv::post::PostProcessAcFiles(job);
  EXPECT_EQ(last, 100);
  AcFinal f;
  f.mesh = kv::post::ResultsMesh::Load(job.modelPath);
  const kv::post::AcLabels labels = kv::post::LoadAcLabels(f.mesh, c.props.kind, job.findLabel);
  f.facts = labels.Facts();
  f.layout = std::make_unique<kv::post::ResultsLayout>(f.mesh, job.problem, f.facts);
  kv::base::File file(job.finalPath, kv::base::File::modeRead);
  kv::post::ReadResultsFrame(file);
  kv::post::ReadAcFinalLayer(file, *f.layout, f.layer, labels.ConductorCount(*f.layout), file.GetLength());
  const kv::post::ResultsLayout& L = *f.layout;
  f.slotPoint.assign(L.VectorCount(), {});
  f.slotKind.assign(L.VectorCount(), -1);
  f.slotEdge.assign(L.VectorCount(), -1);
  std::vector<bool> used(L.VectorCount(), false);
  for (std::size_t v = 0; v < f.mesh.vertices.size(); ++v) {
    if (!L.VertexInUse(v)) continue;
    for (int s = 0; s < L.SectorCount(v); ++s) {
      const std::size_t slot = L.VertexVectorBase(v) + static_cast<std::size_t>(s);
      f.slotPoint[slot] = {f.mesh.vertices[v].x, f.mesh.vertices[v].y};
      f.slotKind[slot] = 0;
      used[slot] = true;
    }
  }
  for (std::size_t e = 0; e < f.mesh.edges.size(); ++e) {
    if (!L.EdgeInUse(e)) continue;
    for (int k = 0; k < f.mesh.edges[e].InnerNodes(); ++k)
      for (int side = 0; side < 2; ++side) {
        const std::size_t slot = L.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k) + static_cast<std::size_t>(side);
        f.slotPoint[slot] = {f.mesh.edges[e].inner[2u * k], f.mesh.edges[e].inner[2u * k + 1]};
        f.slotKind[slot] = 1;
        f.slotEdge[slot] = static_cast<std::int32_t>(e);
        used[slot] = true;
      }
  }
  for (std::size_t b = 0; b < f.mesh.blocks.size(); ++b) {
    if (!L.BlockInUse(b)) continue;
    for (std::int32_t k = 0; k < f.mesh.blocks[b].innerCount; ++k) {
      const std::size_t slot = L.BlockVectorBase(b) + static_cast<std::size_t>(k);
      f.slotPoint[slot] = {f.mesh.blocks[b].inner[2u * k], f.mesh.blocks[b].inner[2u * k + 1]};
      f.slotKind[slot] = 2;
      used[slot] = true;
    }
  }
  // Slots of entities not in use are dropped from the comparisons.
  std::vector<Point> p;
  std::vector<int> kind;
  std::vector<std::int32_t> edge;
  kv::post::VectorList re, im;
  for (std::size_t s = 0; s < used.size(); ++s) {
    if (!used[s]) continue;
    p.push_back(f.slotPoint[s]);
    kind.push_back(f.slotKind[s]);
    edge.push_back(f.slotEdge[s]);
    re.push_back(f.layer.Fre[s]);
    im.push_back(f.layer.Fim[s]);
  }
  f.slotPoint = std::move(p);
  f.slotKind = std::move(kind);
  f.slotEdge = std::move(edge);
  f.layer.Fre = std::move(re);
  f.layer.Fim = std::move(im);
  return f;
}

TEST(AcPostProcessing, ThickSlabFluxDensityFollowsTheSkinDepthProfile) {
  const double sigma = 5.8e7, f = 50, A0 = 1e-3;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const double delta = std::sqrt(2 / (omega * kMu0 * sigma));
  const double L = 8 * delta, H = delta;
  const Complex k = Complex(1, 1) / delta;
  // A = A0 sinh(k (L - x)) / sinh(k L): B = (dA/dy, -dA/dx) = (0, A0 k cosh(k (L - x)) / sinh(k L)).
  const auto exact = [&](Point p) -> std::array<Complex, 2> {
    return {Complex(0, 0), A0 * k * std::cosh(k * (L - p.x)) / std::sinh(k * L)};
  };
  const double scale = std::abs(exact({0, 0})[1]);
  double errors[2], boundary[2];
  const double sizes[2] = {delta / 8, delta / 16};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("ac-slab", 6);
    UseEddySolver(c, f);
    c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, static_cast<float>(sizes[i]));
    c.model.LabelArea({L / 2, H / 2}, "Copper");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
    c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcFinal r = SolveAndProcess(c);
    errors[i] = r.MaxError(exact, 2) / scale;
    // Vertices and edge points, where the fit is one-sided, converge as well.
    boundary[i] = r.MaxError(exact) / scale;
  }
  std::printf("slab flux density: relative errors %.3g, %.3g inside, %.3g, %.3g everywhere\n", errors[0], errors[1],
              boundary[0], boundary[1]);
  EXPECT_LT(errors[0], 0.03);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 0.7);
  EXPECT_LT(boundary[0], 0.15);
  EXPECT_GT(ObservedOrder(sizes[0], boundary[0], sizes[1], boundary[1]), 0.7);
}

/// Bessel function of the first kind of a complex argument by its series.
Complex BesselJ(int n, Complex z) {
  Complex term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

SolverCase& BuildWire(SolverCase& c, double a, double R, double sigma, double I, float size) {
  c.model.Circle(0, 0, a, size);
  c.model.Circle(0, 0, R, 2 * size);
  c.model.LabelArea({0, 0}, "Copper");
  c.model.LabelArea({0, (a + R) / 2}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - R) < 1e-6; }, "Far");
  LabelData& cu = c.Block("Copper");
  LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
  LabelFile::Floats(cu, ItemCode::kConductorSource, {static_cast<float>(I), 0});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  return c;
}

TEST(AcPostProcessing, RoundWireFluxDensityInsideAndOutside) {
  // A wire of radius a = 3 delta with a total current: inside B = mu0 I J1(k r) / (2 pi a J1(k a))
  // around the axis, outside mu0 I / (2 pi r); the conductor value is copied from the raw file.
  const double a = 0.005, R = 3 * a, sigma = 5.8e7, I = 1, delta = a / 3;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
  const auto exact = [&](Point p) -> std::array<Complex, 2> {
    const double r = std::hypot(p.x, p.y);
    const Complex b = r <= a * (1 + 1e-6) ? kMu0 * I * BesselJ(1, k * r) / (2 * kPi * a * BesselJ(1, k * a))
                                          : Complex(kMu0 * I / (2 * kPi * r), 0);
    return {-b * p.y / r, b * p.x / r};
  };
  const double scale = kMu0 * I / (2 * kPi * a);
  double errors[2];
  const float sizes[2] = {static_cast<float>(a / 12), static_cast<float>(a / 24)};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("ac-wire", 6);
    UseEddySolver(c, f);
    const AcFinal r = SolveAndProcess(BuildWire(c, a, R, sigma, I, sizes[i]));
    ASSERT_EQ(r.layer.conductors.size(), 2u);
    const auto& st = SolverSpaceEddy::LastSolveStatistics();
    EXPECT_FLOAT_EQ(r.layer.conductors[0], static_cast<float>(st.conductorDensities[0].real()));
    EXPECT_FLOAT_EQ(r.layer.conductors[1], static_cast<float>(st.conductorDensities[0].imag()));
    // Away from the wire's surface and the far circle, where the field has a kink.
    errors[i] = r.MaxError(exact, 2, [&](Point p) {
      const double d = std::hypot(p.x, p.y);
      return std::fabs(d - a) > 2 * sizes[0] && d < R - 2 * sizes[0];
    }) / scale;
  }
  std::printf("wire flux density: relative errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.05);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.0);
}

TEST(AcPostProcessing, TakesTheSolvedMeshAndWritesTheSameFileAsFromTheModelFile) {
  // The solve keeps the mesh it read (and its layout) for the post-processing, which takes it
  // once; a post-processing of the same raw file from the model file writes the same bytes.
  const double a = 0.005, sigma = 5.8e7, delta = a / 3;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  SolverCase c("ac-kept-mesh", 6);
  UseEddySolver(c, f);
  BuildWire(c, a, 3 * a, sigma, 1, static_cast<float>(a / 12));
  ASSERT_EQ(c.Run(), 0u) << c.errorText;
  const std::string model = (c.folder / "p.mod").string();
  std::shared_ptr<const kv::post::ResultsMesh> kept = kv::post::TakeResultsMesh(model);
  ASSERT_NE(kept, nullptr);
  kv::post::KeepResultsMesh(model, kv::post::StampModelFile(model), kept);
  kv::post::AcPostJob job;
  job.rawPath = c.StagedPath().string();
  job.modelPath = model;
  job.problem.kind = c.props.kind;
  job.findLabel = Finder(c);
  job.finalPath = (c.folder / "kept.fin").string();
  kv::post::PostProcessAcFiles(job);
  EXPECT_EQ(kv::post::TakeResultsMesh(model), nullptr);  // taken by the post-processing
  job.finalPath = (c.folder / "read.fin").string();
  kv::post::PostProcessAcFiles(job);
  const auto bytes = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  const std::string fromKept = bytes(c.folder / "kept.fin");
  EXPECT_GT(fromKept.size(), 1000u);
  EXPECT_EQ(fromKept, bytes(c.folder / "read.fin"));
}

TEST(AcPostProcessing, HandsTheRawFileBackOnceReadWholeAndWritesTheSameFile) {
  // The raw file goes (on the release thread) when the job hands it back, before the final
  // file is there; the final file is the one written while the raw file stays. A raw file cut
  // short is refused and never handed back.
  const double a = 0.005, sigma = 5.8e7;
  SolverCase c("ac-raw-done", 6);
  UseEddySolver(c, 1000);
  BuildWire(c, a, 3 * a, sigma, 1, static_cast<float>(a / 6));
  ASSERT_EQ(c.Run(), 0u) << c.errorText;
  const std::string raw = post_test::FileText(c.StagedPath());
  kv::post::AcPostJob job;
  job.modelPath = (c.folder / "p.mod").string();
  job.problem.kind = c.props.kind;
  job.findLabel = Finder(c);
  job.rawPath = c.StagedPath().string();
  job.finalPath = (c.folder / "kept.fin").string();
  kv::post::PostProcessAcFiles(job);
  const std::string kept = post_test::FileText(job.finalPath);
  ASSERT_GT(kept.size(), 1000u);
  post_test::ExpectRawHandedBackOnceReadWhole(job, c.folder, raw, 5, kept, [](kv::post::AcPostJob& j) { kv::post::PostProcessAcFiles(j); });
}

TEST(AcPostProcessing, AxisymmetricRodAxialFluxDensity) {
  // The rod along the axis in an axial AC field (r A fixed on the outer cylinder): the final
  // file holds r A and B = (Bz, Br) = (C J0(k r), 0) inside, uniform outside; on the axis the
  // potential is 0 and the vertices have Br = 0 in both parts.
  const double sigma = 5.8e7, f = 50, Psi = 1e-6;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const double delta = std::sqrt(2 / (omega * kMu0 * sigma));
  const double a = 2 * delta, b = 1.5 * a, Lz = a;
  const Complex k = Complex(1, -1) * std::sqrt(omega * kMu0 * sigma / 2);
  const Complex inner = a * BesselJ(1, k * a) / (k * BesselJ(0, k * a));
  const Complex Bout = Psi / (inner + (b * b - a * a) / 2);
  const auto exact = [&](Point p) -> std::array<Complex, 2> {
    return {p.y <= a ? Bout * BesselJ(0, k * p.y) / BesselJ(0, k * a) : Bout, Complex(0, 0)};
  };
  double errors[2];
  const float sizes[2] = {static_cast<float>(a / 8), static_cast<float>(a / 16)};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("ac-rod", 6, 1);
    UseEddySolver(c, f);
    c.model.Polygon({{0, 0}, {Lz, 0}, {Lz, a}, {Lz, b}, {0, b}, {0, a}}, sizes[i]);
    c.model.Edge({0, a}, {Lz, a}, sizes[i]);
    c.model.LabelArea({Lz / 2, a / 2}, "Rod");
    c.model.LabelArea({Lz / 2, (a + b) / 2}, "Air");
    c.model.LabelEdges([&](Point p, Point q) { return Near(p.y, b) && Near(q.y, b); }, "Outer");
    LabelData& rod = c.Block("Rod");
    LabelFile::Pair(rod, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(rod, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {static_cast<float>(Psi), 0, 0, 0});
    const AcFinal r = SolveAndProcess(c);
    errors[i] = r.MaxError(exact, 2) / std::abs(Bout);
    // Vertices on the axis (edge points keep their fitted vectors in AC magnetics).
    for (std::size_t s = 0; s < r.slotPoint.size(); ++s)
      if (r.slotKind[s] == 0 && r.slotPoint[s].y == 0) {
        EXPECT_EQ(r.layer.Fre[s].y, 0);
        EXPECT_EQ(r.layer.Fim[s].y, 0);
      }
    for (std::size_t v = 0; v < r.mesh.vertices.size(); ++v) {
      if (r.layout->VertexInUse(v) && r.mesh.vertices[v].y == 0) {
        EXPECT_EQ(r.layer.re[v], 0);
      }
    }
  }
  std::printf("axisymmetric rod flux density: relative errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.03);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 0.6);
}

TEST(AcPostProcessing, LossyCoaxElectricField) {
  // E = U / (r ln(r2 / r1)) radially, in phase with U (a real voltage).
  const double r1 = 0.002, r2 = 0.008, U = 10, f = 1e5, sigma = 1e-4, epsr = 3;
  const auto exact = [&](Point p) -> std::array<Complex, 2> {
    const double r = std::hypot(p.x, p.y), e = U / (r * std::log(r2 / r1));
    return {Complex(e * p.x / r, 0), Complex(e * p.y / r, 0)};
  };
  const double scale = U / (r1 * std::log(r2 / r1));
  double errors[2];
  const float sizes[2] = {0.0008f, 0.0004f};
  for (int i = 0; i < 2; ++i) {
    SolverCase c("ac-coax", 8);
    UseEddySolver(c, f);
    c.model.Circle(0, 0, r1, sizes[i] / 2);
    c.model.Circle(0, 0, r2, sizes[i]);
    c.model.LabelArea({0, (r1 + r2) / 2}, "Dielectric");
    c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r1) < 1e-6; }, "Inner");
    c.model.LabelEdges([&](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - r2) < 1e-6; }, "Outer");
    LabelData& d = c.Block("Dielectric");
    LabelFile::Pair(d, ItemCode::kMaterial, StoredPermittivityPair(epsr));
    LabelFile::Floats(d, ItemCode::kSecondMaterial, {static_cast<float>(sigma), static_cast<float>(sigma)});
    LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcFinal r = SolveAndProcess(c);
    // Away from the polygonal inner circle, whose chords the coarse mesh sees.
    errors[i] = r.MaxError(exact, 2, [&](Point p) { return std::hypot(p.x, p.y) > 1.5 * r1; }) / scale;
    // The vertices on the inner circle, fitted from one side.
    EXPECT_LT(r.MaxError(exact) / scale, 0.1);
  }
  std::printf("coax electric field: relative errors %.3g, %.3g\n", errors[0], errors[1]);
  // The nodal values are nearly exact, so the fit's own error of the 1/r field remains.
  EXPECT_LT(errors[0], 0.01);
  EXPECT_LE(errors[1], errors[0]);
}

TEST(AcPostProcessing, LabelsDifferingOnlyInConductivity) {
  // Two halves with the same material and different conductivities: in AC magnetics their
  // common edge is no discontinuity and both side vectors are equal; in AC conduction it is one.
  for (int kind : {6, 8}) {
    SolverCase c("ac-halves", kind);
    UseEddySolver(c, 1e3);
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.2f);
    c.model.Edge({1, 0}, {1, 1}, 0.2f);
    c.model.LabelArea({0.5, 0.5}, "Left");
    c.model.LabelArea({1.5, 0.5}, "Right");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 2); }, "Far");
    const FloatPair material = kind == ProblemKind::AcMagnetics ? StoredReluctivityPair(1) : StoredPermittivityPair(1);
    LabelData& l = c.Block("Left");
    LabelFile::Pair(l, ItemCode::kMaterial, material);
    LabelData& r = c.Block("Right");
    LabelFile::Pair(r, ItemCode::kMaterial, material);
    if (kind == ProblemKind::AcMagnetics) {
      LabelFile::Floats(l, ItemCode::kSecondMaterial, {1e3f});
      LabelFile::Floats(r, ItemCode::kSecondMaterial, {4e3f});
    } else {
      LabelFile::Floats(l, ItemCode::kSecondMaterial, {1e-6f, 1e-6f});
      LabelFile::Floats(r, ItemCode::kSecondMaterial, {4e-6f, 4e-6f});
    }
    LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcFinal f = SolveAndProcess(c);
    // The middle edge: its inner points' two side vectors.
    double largest = 0, spread = 0;
    for (std::size_t s = 0; s + 1 < f.slotPoint.size(); ++s) {
      if (f.slotKind[s] != 1 || !Near(f.slotPoint[s].x, 1) || f.slotEdge[s] != f.slotEdge[s + 1]) continue;
      const auto a = f.Field(s), b = f.Field(s + 1);
      largest = std::max(largest, std::abs(a[0]) + std::abs(a[1]));
      spread = std::max(spread, std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]));
      ++s;
    }
    ASSERT_GT(largest, 0) << kind;
    if (kind == ProblemKind::AcMagnetics) EXPECT_EQ(spread, 0) << "AC magnetics: one vector for both sides";
    else EXPECT_GT(spread, 0.1 * largest) << "AC conduction: the normal component jumps";
  }
}

TEST(AcFinalRecord, CircuitSectionAndConductorValuesAreCopied) {
  // A wire fed by a circuit: the final record starts with the circuit section (int32 m, then
  // 16 bytes per element) and the conductor value, both as the raw record holds them.
  const double a = 0.005, sigma = 5.8e7;
  SolverCase c("ac-circuit", 6);
  UseEddySolver(c, 50);
  c.props.files[kCircuitSlot] = "p.cir";
  BuildWire(c, a, 3 * a, sigma, 0, static_cast<float>(a / 3));
  SolverSpaceEddy::Netlist n;
  n.devices.resize(3);
  n.devices[0].type = SolverSpaceEddy::kVoltageSource;
  n.devices[0].node[1] = 1;
  n.devices[0].value = "0.01";
  n.devices[1].type = SolverSpaceEddy::kResistor;
  n.devices[1].node[0] = 1;
  n.devices[1].node[1] = 2;
  n.devices[1].value = "1e-3";
  n.devices[2].type = SolverSpaceEddy::kFieldElement;
  n.devices[2].node[0] = 2;
  n.devices[2].label = "copper";
  const SolverSpaceEddy::NetlistLoader previous = SolverSpaceEddy::SetNetlistLoader([n](const CProblemDoc&, SolverSpaceEddy::Netlist& out) {
    out = n;
    return true;
  });
  const std::uint32_t solved = c.Run();
  ASSERT_EQ(solved, 0u) << c.errorText;
  kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load((c.folder / "p.mod").string());
  const kv::post::AcLabels labels = kv::post::LoadAcLabels(mesh, 6, Finder(c));
  kv::post::ResultsProblem problem;
  problem.kind = KindCode(ProblemKind::AcMagnetics);
  problem.circuit = true;
  const kv::post::ResultsLayout layout(mesh, problem, labels.Facts());
  kv::post::AcRawLayer raw;
  {
    kv::base::File file(c.StagedPath().string(), kv::base::File::modeRead);
    kv::post::ReadResultsFrame(file);
    kv::post::ReadAcRawLayer(file, layout, raw, labels.ConductorCount(layout), file.GetLength());
  }
  kv::post::AcPostJob job;
  job.rawPath = c.StagedPath().string();
  job.finalPath = (c.folder / "p.fin").string();
  job.modelPath = (c.folder / "p.mod").string();
  job.problem = problem;
  job.findLabel = Finder(c);
  kv::post::PostProcessAcFiles(job);
  SolverSpaceEddy::SetNetlistLoader(previous);
  kv::base::File file(job.finalPath, kv::base::File::modeRead);
  kv::post::ReadResultsFrame(file);
  const std::uint64_t start = file.GetPosition();
  std::int32_t m = 0;
  file.ReadExact(&m, 4);
  EXPECT_EQ(m, 3);
  file.Seek(static_cast<std::int64_t>(start), kv::base::File::begin);
  kv::post::AcFinalLayer final;
  kv::post::ReadAcFinalLayer(file, layout, final, labels.ConductorCount(layout), file.GetLength());
  EXPECT_EQ(final.circuit.count, 3);
  EXPECT_EQ(final.circuit.values, raw.circuit.values);
  EXPECT_EQ(final.conductors, raw.conductors);
  ASSERT_EQ(final.conductors.size(), 2u);
}

TEST(AcFinalRecord, ConductorCountThatDoesNotMatchIsRefused) {
  const double a = 0.005, sigma = 5.8e7;
  SolverCase c("ac-count", 6);
  UseEddySolver(c, 50);
  const AcFinal r = SolveAndProcess(BuildWire(c, a, 3 * a, sigma, 1, static_cast<float>(a / 3)));
  kv::base::File file((c.folder / "p.fin").string(), kv::base::File::modeRead);
  kv::post::ReadResultsFrame(file);
  const std::uint64_t at = file.GetPosition();
  kv::post::AcFinalLayer layer;
  for (std::size_t k : {std::size_t{0}, std::size_t{2}}) {
    file.Seek(static_cast<std::int64_t>(at), kv::base::File::begin);
    EXPECT_ANY_THROW(kv::post::ReadAcFinalLayer(file, *r.layout, layer, k, file.GetLength())) << k;
  }
  // A circuit section the problem does not have is refused as well.
  kv::post::ResultsProblem withCircuit = r.layout->Problem();
  withCircuit.circuit = true;
  const kv::post::ResultsLayout other(r.mesh, withCircuit, r.facts);
  file.Seek(static_cast<std::int64_t>(at), kv::base::File::begin);
  EXPECT_ANY_THROW(kv::post::ReadAcFinalLayer(file, other, layer, 1, file.GetLength()));
}

TEST(AcEstimate, FieldNormWeighsBothPartsWithTheMaterialPair) {
  kv::post::AcBlockLabel iso;
  iso.pair[0] = iso.pair[1] = 4;
  const Vec2d re{1, 2}, im{-3, 0.5};
  const double n = kv::post::AcFieldNorm(iso, 1, 1, re, im);
  EXPECT_NEAR(n, std::sqrt(4 * (1 + 4 + 9 + 0.25)), 1e-12);
  // Swapping the real and imaginary parts leaves the norm as it is.
  EXPECT_EQ(kv::post::AcFieldNorm(iso, 1, 1, im, re), n);
  // A polar pair (radial 9, tangential 1) at the point (0, 2): x is tangential, y radial.
  kv::post::AcBlockLabel polar;
  polar.flags = kv::post::kAcBlockPolar;
  polar.pair[0] = 9;
  polar.pair[1] = 1;
  EXPECT_NEAR(kv::post::AcFieldNorm(polar, 0, 2, Vec2d{1, 0}, Vec2d{0, 0}), 1, 1e-12);
  EXPECT_NEAR(kv::post::AcFieldNorm(polar, 0, 2, Vec2d{0, 0}, Vec2d{0, 1}), 3, 1e-12);
  // A nonlinear label without imported values has the pair (0, 0): no norm.
  kv::post::AcBlockLabel curve;
  curve.flags = kv::post::kAcBlockNonlinear;
  EXPECT_EQ(kv::post::AcFieldNorm(curve, 1, 1, re, im), 0);
}

/// Mesh nodes (vertices, edge and block inner nodes) for which a test holds, and all.
std::pair<int, int> NodesWhere(const std::filesystem::path& model, const std::function<bool(double, double)>& test) {
  const kv::post::ResultsMesh m = kv::post::ResultsMesh::Load(model.string());
  int near = 0, all = 0;
  auto count = [&](double x, double y) {
    ++all;
    near += test(x, y);
  };
  for (const auto& v : m.vertices) count(v.x, v.y);
  for (const auto& e : m.edges)
    for (std::size_t k = 0; k + 1 < e.inner.size(); k += 2) count(e.inner[k], e.inner[k + 1]);
  for (const auto& b : m.blocks)
    for (std::size_t k = 0; k + 1 < b.inner.size(); k += 2) count(b.inner[k], b.inner[k + 1]);
  return {near, all};
}

TEST(AcAdaptiveRun, SkinEffectWireRefinesAtItsSurface) {
  // Through the problem document: solve, post-processing, estimate, re-meshing, solve again.
  // At a = 5 delta the current crowds into the wire's skin, where the new nodes go.
  SolverSpaceEddy::RegisterHarmonicSolver();
  kv::post::InstallAcResultsSteps();
  const double a = 0.005, R = 3 * a, sigma = 5.8e7, delta = a / 5;
  const double f = 2 / (kMu0 * sigma * delta * delta) / (2 * kPi);
  SolverCase c("ac-adaptive", 6);
  UseEddySolver(c, f);
  BuildWire(c, a, R, sigma, 1, static_cast<float>(a / 4));
  c.Prepare();
  solver_testing::OpenProblem problem(c.ProblemPath());
  ModelSpace::InstallModelServices();
  auto modelDoc = std::make_unique<ModelSpace::CModelDocImpl>(ModelSpace::StandardModelServices());
  modelDoc->autoDelete = false;
  ModelSpace::InstallDocumentServices(*modelDoc);
  ASSERT_TRUE(modelDoc->OnOpenDocument(c.folder / "p.mod"));
  modelDoc->SetPathName(c.folder / "p.mod", false);
  CProblemDoc& doc = problem.Doc();
  doc.AttachModelDocument(ProblemModelOf(modelDoc.get()));
  const auto skin = [&](double x, double y) {
    const double r = std::hypot(x, y);
    return r > a - 2 * delta && r < a + 0.5 * delta;
  };
  const auto before = NodesWhere(c.folder / "p.mod", skin);
  CProblemDoc::SolveThreadProc(&doc);
  ASSERT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  ASSERT_TRUE(std::filesystem::exists(c.ResultsPath()));
  doc.GetModelDocument()->RecordRefineMeshOperation();
  ASSERT_EQ(doc.RefineStep(), 1) << doc.GetSolveError().GetText();
  const auto after = NodesWhere(c.folder / "p.mod", skin);
  std::printf("adaptive wire: %d -> %d nodes in the skin, %d -> %d in all\n", before.first, after.first, before.second,
              after.second);
  EXPECT_GT(after.second, before.second);
  // The skin ring (an eighth of the area) takes more than a third of the new nodes.
  EXPECT_GT(after.first - before.first, (after.second - before.second) / 3);
  CProblemDoc::SolveThreadProc(&doc);
  EXPECT_TRUE(doc.GetSolveError().IsOk()) << doc.GetSolveError().GetText();
  doc.DetachModelDocument(doc.GetModelDocument());
}

}  // namespace

namespace {

TEST(AcPost, AFieldBeyondTheFloatRangeFailsTheStepAndWritesNoFinalFile) {
  // Potentials within the float range on a strip 0.01 high; their field 3e38 / 0.01 is not.
  SolverCase c("ac-range", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 0.01}, {0, 0.01}}, 0.005f);
  c.model.LabelArea({0.5, 0.005}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Bottom");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0.01) && Near(b.y, 0.01); }, "Top");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeFixed, {3e38f, 0, 0, 0});
  try {
    SolveAndProcess(c);
    ADD_FAILURE() << "a final file with infinite fields was written";
  } catch (const kv::lib::MessageError& e) {
    const int message = e.MessageId();
    EXPECT_EQ(message, static_cast<int>(kv::post::kMsgFieldsNotFinite));
  }
  EXPECT_FALSE(std::filesystem::exists(c.folder / "p.fin"));
}

}  // namespace
