/*
 * Checks the node spacing estimate end to end, through real model and results files. A test meshes
 * a small rectangle, saves and reloads it, builds a results layout on that mesh, and writes
 * vectors made from a formula instead of a solver run. EstimateGeneralFiles then reads both files
 * through a job, and its spacings are compared with segment lengths taken from the same mesh. The
 * order matters: the mesh comes before the layout, the layout before the results file, and both
 * files must exist before the estimate runs.
 */
#include "post/processing/estimate.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "platform/base/io/file.h"
#include "post/processing/field_recovery.h"
#include "results/results_file.h"
#include "results/results_records.h"
#include "results/results_triangles.h"
#include "post/testing/label_fixtures.h"
#include "results/testing/model_builder.h"

namespace {

using namespace kv::post;
namespace fs = std::filesystem;
using kv::base::File;

TEST(EstimateLayers, SkipRulesOfTransientProblems) {
  struct Case {
    bool transient;
    double step, start;
    std::size_t layers;
    bool layered;
    std::size_t count, skip;
  } cases[] = {
      {false, 0.1, 0, 7, false, 1, 0},  // steady: one layer
      {true, 0, 0, 7, false, 1, 0},     // transient with computation step 0: one record
      {true, -1, 0, 20, true, 20, 2},   // solver-chosen steps, start 0: n / 10 skipped
      {true, 0.5, 0, 20, true, 20, 1},  // fixed steps, start 0: the first layer
      {true, 0.5, 2, 20, true, 20, 0},  // a non-zero start: none
      {true, -1, 0, 1, true, 1, 0},     // one layer: none
  };
  for (const Case& c : cases) {
    // The count keeps the skipped layers in it: 20 layers with solver-chosen steps give a count of
    // 20 and a skip of 20 / 10 = 2, not a count of 18.
    const EstimateLayers l = SelectEstimateLayers(c.transient, c.step, c.start, c.layers);
    EXPECT_EQ(l.layered, c.layered);
    EXPECT_EQ(l.count, c.count);
    EXPECT_EQ(l.skip, c.skip) << c.step << " " << c.start;
  }
}

// Gives a test its own folder and a label set that knows the block "A". The model and results
// files have fixed names in that folder, so a second write in one test replaces the first.
class EstimateTest : public ::testing::Test {
protected:
  EstimateTest() {
    // The process id and the test name together keep test processes that run at the same time out
    // of each other's files.
    folder = fs::temp_directory_path() / ("kv-estimate-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
    labels.Block("A", 1, 1);
  }
  ~EstimateTest() override { fs::remove_all(folder); }

  /// A 2 x 1 rectangle meshed at spacing h, its nodes keeping the given model spacing.
  ResultsMesh Rectangle(float h) {
    post_test::ModelBuilder b;
    b.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, h);
    // The point (1, 0.5) lies inside the rectangle, and the name must match the block label set up
    // in the constructor.
    b.LabelAreaAt({1, 0.5f}, "A");
    b.Mesh();
    b.Save(folder / "r.mod");
    // The mesh is loaded back from the saved file, so the expected lengths come from the same
    // stored coordinates that the estimate reads.
    return ResultsMesh::Load((folder / "r.mod").string());
  }
  /// Writes a final file of one record with the field V(x, y) everywhere.
  template <class F>
  void WriteField(const ResultsLayout& layout, F&& field) {
    const GeneralFinalLayer layer = FieldLayer(layout, field);
    File file(folder / "r.res", File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {1, 1, 0});
    WriteGeneralFinalLayer(file, layout, layer);
  }
  /// A final layer with the field V(x, y) at every vector slot.
  template <class F>
  static GeneralFinalLayer FieldLayer(const ResultsLayout& layout, F&& field) {
    // Vertices have one slot per sector, inner edge nodes two adjacent slots, one per side, and
    // inner block nodes one. Filling all of them from the position alone makes the field agree
    // across sectors and sides. Inner coordinates are stored as x, y pairs, hence the 2 * k and 2
    // * k + 1.
    GeneralFinalLayer layer;
    layer.Resize(layout);
    const ResultsMesh& m = layout.Mesh();
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      for (int s = 0; s < layout.SectorCount(v); ++s) layer.V[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)] = field(m.vertices[v].x, m.vertices[v].y);
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k)
        layer.V[layout.EdgeVectorBase(e) + 2 * k] = layer.V[layout.EdgeVectorBase(e) + 2 * k + 1] =
            field(m.edges[e].inner[2 * k], m.edges[e].inner[2 * k + 1]);
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k)
        layer.V[layout.BlockVectorBase(b) + k] = field(m.blocks[b].inner[2 * k], m.blocks[b].inner[2 * k + 1]);
    return layer;
  }
  // Names the files without opening them and leaves the problem and the layer choice at their
  // defaults. A test with another problem kind or several layers must set both itself.
  EstimateJob Job() {
    EstimateJob job;
    job.resultsPath = (folder / "r.res").string();
    job.modelPath = (folder / "r.mod").string();
    job.findLabel = labels.Finder();
    return job;
  }
  /// Length of the shortest mesh segment along the edges at a vertex.
  static double ShortestSegmentAt(const ResultsMesh& m, std::size_t v) {
    // Stays at DBL_MAX for a vertex whose ring is empty.
    double best = DBL_MAX;
    for (std::int32_t end : m.Ring(v)) {
      // A ring entry packs the edge index with the end it leaves from in the lowest bit: 7 means
      // edge 3, seen from its second end.
      const MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
      const int n = e.InnerNodes();
      double x, y;
      // With no inner nodes the whole edge is one segment, so the neighbour is the vertex at its
      // other end.
      if (n == 0) {
        const MeshVertex& f = m.vertices[static_cast<std::size_t>(m.FarVertex(end))];
        x = f.x, y = f.y;
      } else {
        // The nearest inner node is the first one from the first end and the last one from the
        // second: with n = 4 and an odd entry, k = 3 and the point is read from inner[6] and
        // inner[7].
        const std::size_t k = (end & 1) ? static_cast<std::size_t>(n - 1) : 0;
        x = e.inner[2 * k], y = e.inner[2 * k + 1];
      }
      best = std::min(best, std::hypot(x - m.vertices[v].x, y - m.vertices[v].y));
    }
    return best;
  }

  fs::path folder;
  post_test::LabelSet labels;
};

TEST_F(EstimateTest, UniformFieldGivesTheSegmentLengthsAndNoRefinement) {
  const ResultsMesh mesh = Rectangle(0.25f);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  WriteField(layout, [](double, double) { return Vec2d{3, -1}; });
  const SpacingEstimate s = EstimateGeneralFiles(Job());
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    // Vertices out of use carry no expected spacing and, as checked below, take no published item
    // either.
    if (!layout.VertexInUse(v)) continue;
    EXPECT_NEAR(s.vertex[v], ShortestSegmentAt(mesh, v), 1e-5);
  }
  EXPECT_FALSE(s.needsRefinement);

  // Publication: vertices as -(i + 1) with one value, then edges by index with one value per inner node.
  const std::vector<PublishedItem> items = PublicationItems(s);
  // Walks the items in step with the expected order. Shifting vertices by one keeps the two ranges
  // apart: vertex 0 is published as -1, edge 0 as 0.
  std::size_t at = 0;
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    ASSERT_LT(at, items.size());
    EXPECT_EQ(items[at].index, -static_cast<std::int32_t>(v + 1));
    EXPECT_EQ(items[at].values.size(), 1u);
    ++at;
  }
  // An edge in use with no inner nodes still takes an item, with an empty value list.
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    ASSERT_LT(at, items.size());
    EXPECT_EQ(items[at].index, static_cast<std::int32_t>(e));
    EXPECT_EQ(items[at].values.size(), static_cast<std::size_t>(mesh.edges[e].InnerNodes()));
    ++at;
  }
  // Catches surplus items after the last edge, which the loops above would not notice.
  EXPECT_EQ(at, items.size());
}

TEST_F(EstimateTest, VanishingFieldCapsEveryDeviationAtASixthOfTheSegment) {
  const ResultsMesh mesh = Rectangle(0.25f);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  WriteField(layout, [](double, double) { return Vec2d{0, 0}; });
  const SpacingEstimate s = EstimateGeneralFiles(Job());
  // A zero field gives a deviation nothing to be measured against, and the expected result is the
  // cap: a segment of 0.25 comes out as about 0.0417.
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v)) { EXPECT_NEAR(s.vertex[v], ShortestSegmentAt(mesh, v) / 6, 1e-6); }
  EXPECT_TRUE(s.needsRefinement);
}

TEST_F(EstimateTest, StrongLocalDeviationRefinesOnlyWhereTheFieldChanges) {
  const ResultsMesh mesh = Rectangle(0.25f);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  // A field that jumps near x = 0 and is uniform elsewhere.
  WriteField(layout, [](double x, double) { return Vec2d{x < 0.3 ? 10.0 : 1.0, 0}; });
  const SpacingEstimate s = EstimateGeneralFiles(Job());
  EXPECT_TRUE(s.needsRefinement);
  // Along the bottom and top edges: inner points near the jump are refined, points far from it
  // keep their segment lengths.
  int finer = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const MeshEdge& me = mesh.edges[e];
    const int n = me.InnerNodes();
    for (int k = 0; k < n; ++k) {
      const double x = me.inner[2 * static_cast<std::size_t>(k)], y = me.inner[2 * static_cast<std::size_t>(k) + 1];
      double shortest = DBL_MAX;
      // The neighbours along the edge are the inner nodes on both sides, or an end vertex where
      // the index runs out: for k = 0, j = -1 selects vertex[0], and for k = n - 1, j = n selects
      // vertex[1].
      for (int j : {k - 1, k + 1}) {
        double px, py;
        if (j < 0 || j >= n) {
          const MeshVertex& v = mesh.vertices[static_cast<std::size_t>(me.vertex[j < 0 ? 0 : 1])];
          px = v.x, py = v.y;
        } else {
          px = me.inner[2 * static_cast<std::size_t>(j)], py = me.inner[2 * static_cast<std::size_t>(j) + 1];
        }
        shortest = std::min(shortest, std::hypot(px - x, py - y));
      }
      const float spacing = s.edge[e][static_cast<std::size_t>(k)];
      // Points between 0.6 and 1 are left unchecked, since how far the influence of the jump
      // reaches is not what this test pins down.
      if (x > 1.0) { EXPECT_NEAR(spacing, shortest, 1e-5) << x << ", " << y; }
      // Half the segment lies between the two outcomes, the full length without refinement and a
      // sixth of it at the cap. The lower bound on x leaves out the left edge, where the field is
      // the same at all nodes.
      if (x > 0.1 && x < 0.6 && spacing < 0.5 * shortest) ++finer;
    }
  }
  EXPECT_GT(finer, 1);
}

TEST_F(EstimateTest, LayersBeforeTheSkipAreReadButNotCounted) {
  const ResultsMesh mesh = Rectangle(0.25f);
  GeneralLabels records = LoadGeneralLabels(mesh, 3, labels.Finder());
  const ResultsLayout layout(mesh, {3, false, true, false}, records.Facts());
  // Three layers: a field that jumps near x = 0.3 first, then a uniform one.
  {
    File file(folder / "r.res", File::modeCreate | File::modeWrite);
    ResultsFileHeader h{1, 3, 0};
    WriteResultsFrame(file, h);
    // Leaves room between the header and the first layer, 12 bytes, the size of the three float
    // times handed to WriteFrameAndLayerTable below.
    file.Seek(12, File::current);
    const std::uint64_t p0 = file.GetPosition();
    for (int i = 0; i < 3; ++i) {
      // The jump is in layer 0 alone, so the refinement verdict shows directly whether that layer
      // was counted.
      const GeneralFinalLayer layer =
          FieldLayer(layout, [i](double x, double) { return Vec2d{i == 0 && x < 0.3 ? 10.0 : 1.0, 0}; });
      WriteGeneralFinalLayer(file, layout, layer);
      // The layer size is known only once a layer has been written, so the header goes out first
      // with 0 and is written again after the loop. One measurement is enough because the three
      // layers share a layout.
      if (i == 0) h.layerSize = static_cast<std::int32_t>(file.GetPosition() - p0);
    }
    WriteFrameAndLayerTable(file, h, {0.1f, 0.2f, 0.3f});
  }
  EstimateJob job = Job();
  // Must agree with the problem the layout above was built with, as the file was written in that
  // layout.
  job.problem = {3, false, true, false};
  job.layers = SelectEstimateLayers(true, 0.1, 0, 3);  // fixed steps from 0: the first layer skipped
  // Stops here if the skip rule changes, because the next expectation depends on the first layer
  // being left out.
  ASSERT_EQ(job.layers.skip, 1u);
  EXPECT_FALSE(EstimateGeneralFiles(job).needsRefinement);
  job.layers = SelectEstimateLayers(true, 0.1, 1, 3);  // a later start: every layer counts
  // The same file now asks for refinement, so the earlier verdict came from the skip and not from
  // the data.
  EXPECT_TRUE(EstimateGeneralFiles(job).needsRefinement);
}

TEST_F(EstimateTest, ThirdCornerOfEachBoundarySegmentIsItsTriangleInsideTheBlock) {
  // The field is uniform along the boundary and three times as strong at the block's inner
  // nodes, so only the inner corner of a segment's triangle moves the local average: a segment
  // whose triangle reaches an inner node gets a sixth of its length (the capped deviation), one
  // whose triangle has three boundary corners keeps its length.
  const ResultsMesh mesh = Rectangle(0.25f);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  GeneralFinalLayer layer = FieldLayer(layout, [](double, double) { return Vec2d{1, 0}; });
  // Marks the block's inner nodes by node number, to be looked up later from the triangle corners.
  std::vector<char> inner(layout.NodeCount(), 0);
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.blocks[b].innerCount); ++k) {
      // Vectors and nodes are numbered separately, since a vertex or edge node can own several
      // vectors; the two bases must not be swapped.
      layer.V[layout.BlockVectorBase(b) + k] = {3, 0};
      inner[layout.BlockNodeBase(b) + k] = 1;
    }
  {
    File file(folder / "r.res", File::modeCreate | File::modeWrite);
    WriteResultsFrame(file, {1, 1, 0});
    WriteGeneralFinalLayer(file, layout, layer);
  }
  const SpacingEstimate s = EstimateGeneralFiles(Job());

  // Expected spacings from the block's triangles.
  const ResultsTriangulation t = TriangulateResults(layout);
  // Indexed by node number and lowered segment by segment; DBL_MAX means that no segment has
  // touched the node yet.
  std::vector<double> expected(layout.NodeCount(), DBL_MAX);
  int reachInside = 0, stayOnBoundary = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const int n = mesh.edges[e].InnerNodes();
    // Maps a position along the edge to a node number, with -1 and n standing for the end
    // vertices. Vertex indices serve as node numbers directly.
    const auto node = [&](int k) {
      return k < 0 ? static_cast<std::size_t>(mesh.edges[e].vertex[0])
             : k >= n ? static_cast<std::size_t>(mesh.edges[e].vertex[1])
                      : layout.EdgeNodeBase(e) + static_cast<std::size_t>(k);
    };
    // An edge with n inner nodes has n + 1 segments: for n = 3 they are (-1, 0), (0, 1), (1, 2)
    // and (2, 3).
    for (int k = 0; k <= n; ++k) {
      const std::size_t p = node(k - 1), q = node(k);
      int found = 0;
      bool inside = false;
      for (const ResultsTriangle& tri : t.triangles) {
        const auto has = [&](std::size_t m) { return tri.node[0] == m || tri.node[1] == m || tri.node[2] == m; };
        if (!has(p) || !has(q)) continue;
        ++found;
        for (std::size_t c : tri.node)
          if (c != p && c != q) inside = inner[c] != 0;
      }
      // The rectangle is a single block, so an edge segment borders one triangle. Two matches
      // would leave the third corner ambiguous, and none would leave it unset.
      ASSERT_EQ(found, 1) << "edge " << e << " segment " << k;
      ++(inside ? reachInside : stayOnBoundary);
      const double len = std::hypot(t.x[p] - t.x[q], t.y[p] - t.y[q]) / (inside ? 6 : 1);
      // A node takes the smaller value of the segments that meet there: 0.25 kept on one side and
      // 0.25 / 6 on the other give about 0.0417.
      expected[p] = std::min(expected[p], len);
      expected[q] = std::min(expected[q], len);
    }
  }
  // Both cases must occur in the mesh, otherwise the comparison below would pass without telling
  // the right third corner from a wrong one.
  ASSERT_GT(reachInside, 0);
  ASSERT_GT(stayOnBoundary, 0);  // the rectangle's corners
  for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
    if (layout.VertexInUse(v)) { EXPECT_NEAR(s.vertex[v], expected[v], 1e-5) << "vertex " << v; }
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.edges[e].InnerNodes()); ++k)
      EXPECT_NEAR(s.edge[e][k], expected[layout.EdgeNodeBase(e) + k], 1e-5) << "edge " << e << " node " << k;
  EXPECT_TRUE(s.needsRefinement);
}

}  // namespace
