// Stress post-processing and estimate: strain recovery exact for linear displacements on
// any mesh (one triple per side of an interface, per sector of a vertex), the final file read
// back, the strain norm, and the estimate of a plate with a hole asking for refinement at the hole.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "data/library/data_labels.h"
#include "platform/base/io/file.h"
#include "post/processing/stress/stress_estimate.h"
#include "post/processing/stress/stress_post.h"
#include "results/results_file.h"
#include "solvers/stress/testing/stress_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace stress_testing;
using namespace kv::post;
using solver_testing::LabelFile;

// The absolute tolerance is far below the mesh spacings used here, so neighbouring nodes aren't
// confused.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
// Tests both ends, so a straight edge that merely touches the line x is not picked.
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }

constexpr float kE = 2e11f, kNu = 0.3f;

// The lambda captures the labels handle by value and doesn't refer to the case itself.
LabelFinder FinderOf(const StressCase& c) {
  auto labels = c.labels.Labels();
  return [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
}

// A least-squares gradient reproduces a linear field whatever the weights and the mesh, so every
// slot must return the same triple. No marks are passed, so RecoverStrains fits the two sides of
// the interface apart, and each side has to be exact from its own neighbours.
TEST(StressRecovery, StrainsExactForLinearDisplacementOnBothSidesOfAnInterface) {
  StressCase c("recovery");
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.15f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.15f);
  c.model.LabelArea({0.5, 0.5}, "Steel");
  c.model.LabelArea({1.5, 0.5}, "Brass");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  StressCase::Constants(c.Block("Brass"), Isotropic(1e11f, 0.33f));
  c.Prepare();
  const ResultsMesh mesh = ResultsMesh::Load((c.folder / "p.mod").string());
  ResultsProblem p;
  p.kind = KindCode(ProblemKind::Stress);
  const ResultsLayout layout(mesh, p, StressLabelFacts(mesh, FinderOf(c)));
  // The same s in both components makes du/dy = dv/dx = s, so the tensor shear is (s + s) / 2 = s,
  // not 2s.
  const double a = 1e-3, b = -4e-4, s = 2.5e-4;  // u = a x + s y, v = s x + b y
  StressRawLayer raw;
  raw.Resize(layout);
  // The constants 1e-3 and -2e-3 shift the whole body and must drop out, as the fit uses
  // displacement differences.
  auto put = [&](std::size_t i, double x, double y) { raw.D[i] = {a * x + s * y + 1e-3, s * x + b * y - 2e-3}; };
  // Vertices, edge nodes and block nodes have separate index ranges in the layout; all three are
  // filled, since a node left out would spoil the fits of its neighbours.
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) put(v, mesh.vertices[v].x, mesh.vertices[v].y);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    for (int k = 0; k < mesh.edges[e].InnerNodes(); ++k)
      put(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), mesh.edges[e].inner[2 * static_cast<std::size_t>(k)],
          mesh.edges[e].inner[2 * static_cast<std::size_t>(k) + 1]);
  for (std::size_t bl = 0; bl < mesh.blocks.size(); ++bl)
    for (std::int32_t k = 0; k < mesh.blocks[bl].innerCount; ++k)
      put(layout.BlockNodeBase(bl) + static_cast<std::size_t>(k), mesh.blocks[bl].inner[2 * static_cast<std::size_t>(k)],
          mesh.blocks[bl].inner[2 * static_cast<std::size_t>(k) + 1]);
  StressFinalLayer out;
  RecoverStrains(layout, raw, out);
  // These flags make sure that the mesh really has a two-sided edge and a vertex with several
  // sectors; without them the checks below could pass without testing either.
  bool interfaceSeen = false, sectorsSeen = false;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) interfaceSeen |= layout.EdgeInUse(e) && layout.IsInterface(e);
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) sectorsSeen |= layout.VertexInUse(v) && layout.SectorCount(v) > 1;
  EXPECT_TRUE(interfaceSeen);
  EXPECT_TRUE(sectorsSeen);
  // The tolerance of 1e-9 is small against the smallest strain of the field, 2.5e-4.
  auto check = [&](std::size_t slot) {
    EXPECT_NEAR(out.E[slot].xx, a, 1e-9) << slot;
    EXPECT_NEAR(out.E[slot].yy, b, 1e-9) << slot;
    EXPECT_NEAR(out.E[slot].xy, s, 1e-9) << slot;
  };
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v))
      for (int k = 0; k < layout.SectorCount(v); ++k) check(layout.VertexVectorBase(v) + static_cast<std::size_t>(k));
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (layout.EdgeInUse(e))
      for (int k = 0; k < mesh.edges[e].InnerNodes(); ++k)
        for (int side = 0; side < 2; ++side) check(layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k) + static_cast<std::size_t>(side));
  for (std::size_t bl = 0; bl < mesh.blocks.size(); ++bl)
    if (layout.BlockInUse(bl))
      for (std::int32_t k = 0; k < mesh.blocks[bl].innerCount; ++k) check(layout.BlockVectorBase(bl) + static_cast<std::size_t>(k));
}

// Runs marks and recovery together: a marked edge must keep two different strains, an unmarked one
// must get a single pooled strain.
TEST(StressRecovery, MaterialDiscontinuitiesSeparateTheSidesOfAnEdge) {
  // Two unit squares side by side; a displacement continuous across x = 1 whose strain
  // differs on the two sides. Each row: the two block labels, the middle edge's label item.
  struct Row {
    // Added to the failure messages, to tell which row broke.
    const char* what;
    // secondPolar takes effect only with twoLabels, because it is passed with the constants of the
    // second label.
    bool twoLabels, secondPolar;
    int edgeCode;  // 0 none, else the middle edge's label item
    bool separate;
  } rows[] = {
      {"two labels with equal constants", true, false, 0, false},
      {"the same constants in Cartesian and polar axes", true, true, 0, true},
      {"one material, the middle edge loaded", false, false, 160, true},
      {"one material, the middle edge fixed", false, false, 150, true},
      {"one material, the middle edge only marked", false, false, 180, false},
  };
  // The field is u = a1 x up to x = 1 and a1 + a2 (x - 1) beyond. Both give 1e-3 at x = 1, so u is
  // continuous while ex jumps from 1e-3 to 3e-3; at x = 1.5 u is 2.5e-3.
  const double a1 = 1e-3, a2 = 3e-3, b = -2e-4;
  for (const Row& row : rows) {
    StressCase c("discontinuity");
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
    c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.2f);
    c.model.LabelArea({0.5, 0.5}, "Left");
    // Without a second label both squares carry "Left", so the materials can't differ and a mark
    // can come from the middle edge's label alone.
    c.model.LabelArea({1.5, 0.5}, row.twoLabels ? "Right" : "Left");
    StressCase::Constants(c.Block("Left"), Isotropic(kE, kNu));
    // The numbers are equal in both labels, so in the polar row the axes are the one difference
    // left to find.
    if (row.twoLabels) StressCase::Constants(c.Block("Right"), Isotropic(kE, kNu), row.secondPolar);
    if (row.edgeCode) {
      c.model.LabelEdges([](Point u, Point v) { return OnX(u, v, 1); }, "Middle");
      if (row.edgeCode == 150) LabelFile::Floats(c.Edge("Middle"), ItemCode::kEdgeFixedX, {0, 0, 0});
      else if (row.edgeCode == 160) LabelFile::Floats(c.Edge("Middle"), ItemCode::kEdgeForce, {1e6f, 0});
      else LabelFile::Floats(c.Edge("Middle"), static_cast<std::uint16_t>(row.edgeCode), {});
    }
    c.Prepare();
    const ResultsMesh mesh = ResultsMesh::Load((c.folder / "p.mod").string());
    ResultsProblem p;
    p.kind = KindCode(ProblemKind::Stress);
    const LabelFinder find = FinderOf(c);
    const ResultsLayout layout(mesh, p, StressLabelFacts(mesh, find));
    // Uses the finder that also built the layout, so label indices agree between the two.
    const std::vector<std::uint8_t> marks = MarkStressDiscontinuities(layout, LoadStressLabelRecords(mesh, find));
    StressRawLayer raw;
    raw.Resize(layout);
    auto put = [&](std::size_t i, double x, double y) {
      raw.D[i] = {x <= 1 ? a1 * x : a1 + a2 * (x - 1), b * y};
    };
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) put(v, mesh.vertices[v].x, mesh.vertices[v].y);
    for (std::size_t e = 0; e < mesh.edges.size(); ++e)
      for (int k = 0; k < mesh.edges[e].InnerNodes(); ++k)
        put(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), mesh.edges[e].inner[2 * static_cast<std::size_t>(k)],
            mesh.edges[e].inner[2 * static_cast<std::size_t>(k) + 1]);
    for (std::size_t bl = 0; bl < mesh.blocks.size(); ++bl)
      for (std::int32_t k = 0; k < mesh.blocks[bl].innerCount; ++k)
        put(layout.BlockNodeBase(bl) + static_cast<std::size_t>(k), mesh.blocks[bl].inner[2 * static_cast<std::size_t>(k)],
            mesh.blocks[bl].inner[2 * static_cast<std::size_t>(k) + 1]);
    StressFinalLayer out;
    // The empty braces skip the per-block callback in order to reach the marks argument.
    RecoverStrains(layout, raw, out, {}, marks);
    int middleEdges = 0;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
      const MeshEdge& edge = mesh.edges[e];
      const MeshVertex& v0 = mesh.vertices[static_cast<std::size_t>(edge.vertex[0])];
      const MeshVertex& v1 = mesh.vertices[static_cast<std::size_t>(edge.vertex[1])];
      // Both end vertices on x = 1 leave just the side shared by the squares.
      if (!Near(v0.x, 1) || !Near(v1.x, 1)) continue;
      ++middleEdges;
      // A mark requires an interface; rows that expect no mark don't insist on one.
      EXPECT_TRUE(layout.IsInterface(e) || !row.separate) << row.what;
      EXPECT_EQ(marks[e] != 0, row.separate) << row.what;
      // Without inner nodes the loop below would check nothing and the row would pass unnoticed.
      ASSERT_GT(edge.InnerNodes(), 0);
      for (int k = 0; k < edge.InnerNodes(); ++k) {
        const std::size_t slot = layout.EdgeVectorBase(e) + 2 * static_cast<std::size_t>(k);
        const double s0 = out.E[slot].xx, s1 = out.E[slot + 1].xx;
        if (row.separate) {
          // Which slot belongs to which square depends on the direction of the edge, so the
          // smaller and the larger value are compared instead of fixed sides.
          EXPECT_NEAR(std::min(s0, s1), a1, 1e-9) << row.what;
          EXPECT_NEAR(std::max(s0, s1), a2, 1e-9) << row.what;
        } else {
          // Exact equality is intended: both slots are assigned from one fit.
          EXPECT_EQ(s0, s1) << row.what;
          // The pooled fit sees neighbours from both squares, so its slope must lie clearly
          // between 1e-3 and 3e-3.
          EXPECT_GT(s0, a1 + 1e-5) << row.what;
          EXPECT_LT(s0, a2 - 1e-5) << row.what;
        }
        // v = b y is linear over both squares, so this component is exact whether or not the sides
        // are pooled.
        EXPECT_NEAR(out.E[slot].yy, b, 1e-9) << row.what;
      }
    }
    // Shows that the squares share one edge and that the loop did find it.
    EXPECT_EQ(middleEdges, 1) << row.what;
  }
}

// Uniform tension has a known answer, which checks solver, recovery and file format in one go. The
// left edge is held in x and one corner in y, which stops rigid motion but leaves the plate free
// to contract sideways.
TEST(StressRecovery, SolvedTensionPlateThroughTheFinalFile) {
  StressCase c("final");
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({1, 0.5}, "Steel");
  c.model.LabelEdges([](Point u, Point v) { return OnX(u, v, 0); }, "Left");
  c.model.LabelEdges([](Point u, Point v) { return OnX(u, v, 2); }, "Right");
  c.model.LabelNode({0, 0}, "Pin");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
  ASSERT_EQ(c.RunStress(), 0u) << c.errorText;
  // The raw file moved aside, the final file written under the results name.
  const std::filesystem::path raw = c.folder / "raw.res";
  // Moves the solver's output away, so that the raw input and the final output are different
  // files.
  std::filesystem::rename(c.StagedPath(), raw);
  StressPostJob job;
  job.rawPath = raw.string();
  job.finalPath = c.ResultsPath().string();
  job.modelPath = (c.folder / "p.mod").string();
  job.findLabel = FinderOf(c);
  PostProcessStressFiles(job);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  ResultsProblem p;
  p.kind = KindCode(ProblemKind::Stress);
  // Reading back needs a layout equal to the one used for writing, so it is built again from the
  // same mesh and labels.
  const ResultsLayout layout(mesh, p, StressLabelFacts(mesh, job.findLabel));
  kv::base::File f(job.finalPath, kv::base::File::modeRead);
  const ResultsFileHeader header = ReadResultsFrame(f);
  EXPECT_EQ(header.layerCount, 0);
  StressFinalLayer layer;
  ReadStressFinalLayer(f, layout, layer, f.GetLength());
  // ex = 1e8 / 2e11 = 5e-4 and ey = -0.3 * 5e-4 = -1.5e-4.
  const double ex = 1e8 / double(kE), ey = -double(kNu) * ex;
  for (const StrainTriple& t : layer.E) {
    // All three tolerances are scaled by ex, about 5e-10, because the expected shear is zero and
    // offers no scale of its own.
    EXPECT_NEAR(t.xx, ex, 1e-6 * ex);
    EXPECT_NEAR(t.yy, ey, 1e-6 * ex);
    EXPECT_NEAR(t.xy, 0, 1e-6 * ex);
  }
  EXPECT_EQ(layer.flag, 0);
}

// The principal strains are m + r and m - r, and their squares add up to xx^2 + yy^2 + 2 xy^2. For
// xx = 3, yy = 1, xy = 0: m = 2, r = 1, the principal strains are 3 and 1, and both sides give the
// root of 10.
TEST(StressEstimate, StrainNormIsTheRootOfTheSquaredPrincipalStrains) {
  // The fixed seed repeats the same twenty triples on each run.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> d(-1, 1);
  for (int i = 0; i < 20; ++i) {
    const StrainTriple t{d(rng), d(rng), d(rng)};
    const double m = (t.xx + t.yy) / 2, r = std::hypot((t.xx - t.yy) / 2, t.xy);
    EXPECT_NEAR(StrainNorm(t), std::hypot(m + r, m - r), 1e-12);
  }
}

// Pulling the plate concentrates the strain around the hole, so the estimate should ask for a
// finer mesh there than along the outer square.
TEST(StressEstimate, PlateWithAHoleRefinesAtTheHole) {
  StressCase c("hole");
  const double W = 1, R = 0.15;
  c.model.Polygon({{-W, -W}, {W, -W}, {W, W}, {-W, W}}, 0.2f);
  c.model.Circle(0, 0, R, 0.2f);
  c.model.LabelArea({0.6, 0.6}, "Steel");
  c.model.LabelEdges([&](Point u, Point v) { return OnX(u, v, -W); }, "Left");
  c.model.LabelEdges([&](Point u, Point v) { return OnX(u, v, W); }, "Right");
  c.model.LabelNode({-W, -W}, "Pin");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
  ASSERT_EQ(c.RunStress(), 0u) << c.errorText;
  const std::filesystem::path raw = c.folder / "raw.res";
  std::filesystem::rename(c.StagedPath(), raw);
  StressPostJob job;
  job.rawPath = raw.string();
  job.finalPath = c.ResultsPath().string();
  job.modelPath = (c.folder / "p.mod").string();
  job.findLabel = FinderOf(c);
  // Must run before the estimate, which reads the final file and not the raw one.
  PostProcessStressFiles(job);
  StressEstimateJob ej;
  ej.resultsPath = job.finalPath;
  ej.modelPath = job.modelPath;
  ej.findLabel = job.findLabel;
  const SpacingEstimate s = EstimateStressFiles(ej);
  EXPECT_TRUE(s.needsRefinement);
  const ResultsMesh mesh = ResultsMesh::Load(job.modelPath);
  // The mean new spacing along the hole against the mean along the outer square.
  double sum[2] = {0, 0};
  int count[2] = {0, 0};
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    // Spacings of edges not in use are left out of the means.
    if (!s.edgeInUse[e]) continue;
    const MeshVertex& v = mesh.vertices[static_cast<std::size_t>(mesh.edges[e].vertex[0])];
    // The limit is 2 R = 0.3: vertices on the hole lie at 0.15 and those on the square at 1 or
    // more, so the first vertex is enough to tell the two groups apart.
    const int k = std::hypot(v.x, v.y) < 2 * R ? 0 : 1;
    for (float sp : s.edge[e]) sum[k] += sp, ++count[k];
  }
  // Both groups need members, or the means below would divide by zero.
  ASSERT_GT(count[0], 0);
  ASSERT_GT(count[1], 0);
  const double hole = sum[0] / count[0], outer = sum[1] / count[1];
  std::printf("plate with a hole: mean new spacing %.3g along the hole, %.3g outside\n", hole, outer);
  // The stress concentration at the hole asks for clearly finer spacings there than outside.
  EXPECT_LT(hole, 0.7 * outer);
}

}  // namespace
