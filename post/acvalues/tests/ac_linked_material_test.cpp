// Material values of a block whose permeability comes per node from a linked nonlinear
// magnetostatic problem: the AC document marks the block and the evaluator takes the imported
// reluctivities (interpolated between the nodes) instead of the label's; the other block keeps
// its label's permeability.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/processing/linked/tests/coupled_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace coupled_testing;
using DavuZaduzEddy::AcEvaluator;
using DavuZaduzEddy::AcPoint;
using DavuZaduzEddy::CVector;

constexpr double kMu0 = kv::physics::kMu0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

TEST(AcMaterialValues, PerNodeReluctivitiesOfALinkedNonlinearProblem) {
  CoupledCase c("acv-linked-nu");
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.1f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.1f);
  c.model.LabelArea({0.5, 0.5}, "Fe");
  c.model.LabelArea({1.5, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return !(Near(a.x, 1) && Near(b.x, 1)); }, "Outer");
  // The source: a curve of H = 500 B up to 1 T, then 100 A/m per tesla more.
  const CurveTable curve = {{0, 0, 500, 0, 0}, {1, 500, 100, 0, 0}};
  LabelFile& src = c.Problem("src", 1);
  CurveItem(src.Add(0, "Fe"), ItemCode::kMaterial, curve);
  LabelFile::Pair(src.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(src.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  // The AC target: its own label says air everywhere; Fe carries a source current.
  LabelFile& ac = c.Problem("ac", 6);
  LabelData& fe = ac.Add(0, "Fe");
  LabelFile::Pair(fe, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(fe, ItemCode::kSource, {1e3f, 30});
  LabelFile::Pair(ac.Add(0, "Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(ac.Add(1, "Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  c.props["ac"].frequency = 50;
  c.Link("ac", 35, "src");
  c.Save();
  // The source's solution written in code: A = 3 x y, so B = (3 x, -3 y) and |B| = 3 r.
  const auto field = [](double x, double y) { return kv::post::Vec2d{3 * x, -3 * y}; };
  {
    const SourceLayout sl = SourceLayoutOf(c, "src");
    kv::post::GeneralFinalLayer record;
    record.Resize(*sl.layout);
    for (std::size_t n = 0; n < record.U.size(); ++n) record.U[n] = 3 * sl.triangles.x[n] * sl.triangles.y[n];
    const auto slots = kv::post::BlockSlotTables(*sl.layout);
    const kv::post::ResultsMesh& m = *sl.mesh;
    for (std::int32_t bi : sl.layout->BlocksInUse()) {
      const std::size_t b = static_cast<std::size_t>(bi);
      std::vector<std::size_t> node;
      for (std::int32_t end : m.Loop(b)) {
        const std::size_t e = static_cast<std::size_t>(end >> 1);
        node.push_back(static_cast<std::size_t>(m.Origin(end)));
        const int n = m.edges[e].InnerNodes();
        for (int j = 0; j < n; ++j) node.push_back(sl.layout->EdgeNodeBase(e) + static_cast<std::size_t>((end & 1) ? n - 1 - j : j));
      }
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) node.push_back(sl.layout->BlockNodeBase(b) + static_cast<std::size_t>(k));
      for (std::size_t k = 0; k < node.size() && k < slots[b].size(); ++k)
        record.V[static_cast<std::size_t>(slots[b][k])] = field(sl.triangles.x[node[k]], sl.triangles.y[node[k]]);
    }
    kv::base::File out(c.ResultsPath("src"), kv::base::File::modeCreate | kv::base::File::modeWrite);
    kv::post::WriteResultsFrame(out, kv::post::ResultsFileHeader{});
    kv::post::WriteGeneralFinalLayer(out, *sl.layout, record);
  }
  ASSERT_EQ(c.SolveThrough("ac"), "");

  OpenProblem problem(c.ProblemPath("ac"));
  DavuZaduzEddy::ShowDoc doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  ASSERT_TRUE(doc.IsOpen());
  const kv::post::hs::ResultsModel& model = doc.Model();
  const double u = model.Factor();  // document units per metre
  const int iron = model.FindBlockAt(0.5 * u, 0.5 * u), air = model.FindBlockAt(1.5 * u, 0.5 * u);
  ASSERT_TRUE(iron >= 0 && air >= 0 && iron != air);
  ASSERT_TRUE(doc.BlockMark(static_cast<std::size_t>(iron)) & DavuZaduzEddy::BlockMarks::kPointMaterial);
  EXPECT_FALSE(doc.BlockMark(static_cast<std::size_t>(air)) & DavuZaduzEddy::BlockMarks::kPointMaterial);
  const AcEvaluator e(doc);
  const auto nuAt = [&](double x, double y) {
    const kv::post::Vec2d b = field(x, y);
    return CurveRatioAtMagnitude(curve, b.x, b.y);
  };
  // At every node the imported secant reluctivity of the source's |B| there: inner nodes as
  // they are, a boundary link's value at its far node (the layout's convention).
  const kv::post::hs::ElementTable& t = model.Table(static_cast<std::size_t>(iron));
  const std::size_t inner = static_cast<std::size_t>(model.Mesh().blocks[static_cast<std::size_t>(iron)].innerCount);
  const std::size_t ring = t.node.size() - inner;
  ASSERT_GT(inner, 4u);
  double lowest = 1e300, highest = 0;
  for (std::size_t k = 0; k < t.node.size(); ++k) {
    const AcPoint p = doc.NodePoint(static_cast<std::size_t>(iron), k);
    const AcPoint q = k < ring ? doc.NodePoint(static_cast<std::size_t>(iron), (k + ring - 1) % ring) : p;
    const double nu = nuAt(e.Metres(q.x), e.Metres(q.y));
    const auto [n1, n2] = e.MaterialValuesAt(iron, p, CVector{});
    EXPECT_NEAR(n1, nu, 1e-5 * nu) << k;
    EXPECT_EQ(n1, n2) << k;
    lowest = std::min(lowest, n1), highest = std::max(highest, n1);
  }
  // The curve varies the reluctivity across the block: 500 below 1 T, 100 + 400 / B above.
  EXPECT_NEAR(highest, 500, 1e-3);
  EXPECT_LT(lowest, 250);
  // Inside a triangle: the nodes' values interpolated, and H = nu B with it.
  const kv::post::hs::Location at = model.Locate(0.63 * u, 0.41 * u);
  ASSERT_EQ(at.block, iron);
  const AcPoint p = doc.PointAt(at, 0.63 * u, 0.41 * u);
  double expected = 0;
  const auto& tri = t.triangles[static_cast<std::size_t>(at.triangle)];
  for (int j = 0; j < 3; ++j) expected += at.weight[j] * doc.NodePoint(static_cast<std::size_t>(iron), static_cast<std::size_t>(tri[static_cast<std::size_t>(j)])).material;
  const CVector b{{0.2, 0.1}, {-0.3, 0.05}};
  EXPECT_NEAR(e.MaterialValuesAt(iron, p, b).first, expected, 1e-4 * expected);
  const CVector h = e.FluxVectorAt(iron, p, b);
  EXPECT_NEAR(std::abs(h.x - expected * b.x), 0, 1e-4 * expected);
  EXPECT_NEAR(std::abs(h.y - expected * b.y), 0, 1e-4 * expected);
  // The air block keeps its label's permeability.
  const AcPoint a = doc.PointAt(model.Locate(1.5 * u, 0.5 * u), 1.5 * u, 0.5 * u);
  EXPECT_NEAR(e.MaterialValuesAt(air, a, b).first, 1 / kMu0, 1e-6 / kMu0);
}

}  // namespace
