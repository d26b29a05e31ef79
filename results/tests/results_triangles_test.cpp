/*
 * Meshes small models, saves and loads them, and checks the triangles made from them against facts
 * worked out another way. One check compares each block's triangles with its boundary loop and
 * link count: areas, shared sides, corner numbering and the corner found for each boundary link.
 * The other looks points up and rebuilds a linear field from the weights returned. Data runs one
 * way, from builder to file to mesh to layout to triangulation, and the fixture's folder holds the
 * files between.
 */
#include "results/results_triangles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <unistd.h>

#include "results/testing/model_builder.h"

namespace {

using namespace kv::post;
namespace fs = std::filesystem;

class ResultsTrianglesTest : public ::testing::Test {
protected:
  // Process id and test name together give each test its own folder. It is cleared first because
  // an earlier run that ended early may have left files under the same id.
  ResultsTrianglesTest() {
    folder = fs::temp_directory_path() / ("kv-triangles-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  ~ResultsTrianglesTest() override { fs::remove_all(folder); }

  // One entry for each label of the mesh, in the same order, all with material.
  static std::vector<BlockLabelFacts> AllMaterial(const ResultsMesh& mesh) {
    std::vector<BlockLabelFacts> facts(mesh.labels.size());
    for (BlockLabelFacts& f : facts) f.material = true;
    return facts;
  }

  // The layout nodes of a block's boundary loop in walking order.
  static std::vector<std::size_t> LoopNodes(const ResultsLayout& layout, std::size_t b) {
    // A loop entry r holds an edge and a direction: r >> 1 is the edge, and a low bit of 1 means
    // it is walked backwards. So r = 7 is edge 3 reversed, and with 3 inner nodes it adds base +
    // 2, base + 1, base + 0. The end vertex is left out because it is the origin of the next
    // entry, so the closed loop names no edge end twice in a row.
    const ResultsMesh& mesh = layout.Mesh();
    std::vector<std::size_t> nodes;
    for (std::int32_t r : mesh.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      nodes.push_back(static_cast<std::size_t>(mesh.Origin(r)));
      const int n = mesh.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j) nodes.push_back(layout.EdgeNodeBase(e) + static_cast<std::size_t>((r & 1) ? n - 1 - j : j));
    }
    return nodes;
  }

  // The area inside a block's boundary loop (a bridge to an inner loop is walked both ways and
  // adds nothing).
  static double LoopArea(const ResultsLayout& layout, const ResultsTriangulation& t, std::size_t b) {
    // The shoelace sum over the closed loop, the last node joined to the first. A bridge's two
    // passes give terms of opposite sign that cancel. The absolute value makes the walking
    // direction irrelevant.
    const std::vector<std::size_t> nodes = LoopNodes(layout, b);
    double twice = 0;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      const std::size_t p = nodes[i], q = nodes[(i + 1) % nodes.size()];
      twice += t.x[p] * t.y[q] - t.x[q] * t.y[p];
    }
    return std::fabs(twice) / 2;
  }

  // Every block's triangles fill its loop exactly once, and every link of a block is a side of
  // one or two of its triangles.
  void ExpectTriangulationFills(const fs::path& model) {
    // The mesh is a local declared before the layout, so it outlives the layout that reads it.
    const ResultsMesh mesh = ResultsMesh::Load(model.string());
    const ResultsLayout layout(mesh, {0, false, false, false}, AllMaterial(mesh));
    const ResultsTriangulation t = TriangulateResults(layout);
    ASSERT_FALSE(t.triangles.empty());
    std::map<std::size_t, double> area;
    std::map<std::array<std::size_t, 3>, int> sides;  // block, corners
    for (const ResultsTriangle& tri : t.triangles) {
      EXPECT_GT(t.DoubleArea(tri), 0) << "corners counter-clockwise";
      // The block's own numbering names the same corners: its loop's nodes, then its inner nodes.
      const std::size_t b = static_cast<std::size_t>(tri.block);
      std::vector<std::size_t> local = LoopNodes(layout, b);
      for (std::int32_t k = 0; k < mesh.blocks[b].innerCount; ++k) local.push_back(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
      for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(local[static_cast<std::size_t>(tri.local[k])], tri.node[k]);
      area[static_cast<std::size_t>(tri.block)] += t.DoubleArea(tri) / 2;
      // Smaller node first, so two triangles that meet at a side count under one key: corners 4,
      // 9, 2 give (4, 9), (2, 9) and (2, 4). The block is part of the key because an edge between
      // two blocks is a side in both. Inside this loop b is a node and hides the block index,
      // hence tri.block.
      for (int k = 0; k < 3; ++k) {
        std::size_t a = tri.node[static_cast<std::size_t>(k)], b = tri.node[static_cast<std::size_t>((k + 1) % 3)];
        ++sides[{static_cast<std::size_t>(tri.block), std::min(a, b), std::max(a, b)}];
      }
    }
    // Adds up the links of the blocks that have triangles, to compare with the number of distinct
    // sides at the end. A link without a triangle, or a side that is no link, would make the two
    // differ.
    std::size_t links = 0, triangles = t.triangles.size();
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
      if (!layout.BlockInUse(b) || !mesh.blocks[b].meshed) continue;
      links += static_cast<std::size_t>(mesh.blocks[b].linkCount);
      const double loop = LoopArea(layout, t, b);
      EXPECT_NEAR(area[b], loop, 1e-6 * loop) << "block " << b;
    }
    // A third triangle on one side would have to overlap another.
    for (const auto& [side, count] : sides) EXPECT_LE(count, 2);
    // The corner that closes each boundary link's triangle makes one of the block's triangles.
    std::map<std::array<std::size_t, 4>, int> known;  // block, sorted corners
    for (const ResultsTriangle& tri : t.triangles) {
      std::array<std::size_t, 3> c = tri.node;
      std::sort(c.begin(), c.end());
      ++known[{static_cast<std::size_t>(tri.block), c[0], c[1], c[2]}];
    }
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
      const MeshBlock& mb = mesh.blocks[b];
      if (!layout.BlockInUse(b) || !mb.meshed) continue;
      std::vector<std::size_t> local = LoopNodes(layout, b);
      for (std::int32_t k = 0; k < mb.innerCount; ++k) local.push_back(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
      const std::size_t nb = static_cast<std::size_t>(mb.boundaryCount);
      ASSERT_EQ(local.size(), nb + static_cast<std::size_t>(mb.innerCount));
      for (std::size_t k = 0; k < nb; ++k) {
        const std::int32_t corner = BoundaryLinkCorner(mesh, b, static_cast<std::int32_t>(k));
        ASSERT_GE(corner, 0);
        ASSERT_LT(static_cast<std::size_t>(corner), local.size());
        // Boundary link k joins loop nodes k and k + 1, wrapping round: with 8 of them, link 7
        // joins nodes 7 and 0. Sorting the corners makes the lookup independent of their order.
        std::array<std::size_t, 3> c = {local[k], local[(k + 1) % nb], local[static_cast<std::size_t>(corner)]};
        std::sort(c.begin(), c.end());
        EXPECT_EQ(known.count({b, c[0], c[1], c[2]}), 1u) << "block " << b << " boundary link " << k;
      }
    }
    EXPECT_EQ(sides.size(), links) << "each link is a side of a triangle; " << triangles << " triangles";
  }

  fs::path folder;
};

TEST_F(ResultsTrianglesTest, TrianglesFillSquaresWithCornersAndAnAnnulusWithItsBridge) {
  {
    // Two squares side by side: ear triangles at the corners, a shared edge between the blocks.
    post_test::ModelBuilder b;
    // (1, 0) and (1, 1) are corners of the outline, so the dividing edge added next ends on
    // existing points.
    b.Polygon({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, 0.25f);
    b.Edge({1, 0}, {1, 1}, 0.25f);
    b.LabelAreaAt({0.5f, 0.5f}, "A");
    b.LabelAreaAt({1.5f, 0.5f}, "B");
    b.Mesh();
    b.Save(folder / "squares.mod");
  }
  ExpectTriangulationFills(folder / "squares.mod");
  {
    // An annulus between two circles of arcs: the block's loop runs around a hole.
    post_test::ModelBuilder b;
    // Each circle is two half turns, out to -r and back, at radius 1 and 3. The label lies about
    // 2.002 from the centre, between the two; the inner disc gets none.
    for (float r : {1.0f, 3.0f}) {
      b.Edge({r, 0}, {-r, 0}, 0.3f, std::numbers::pi);
      b.Edge({-r, 0}, {r, 0}, 0.3f, std::numbers::pi);
    }
    b.LabelAreaAt({2, 0.1f}, "Ring");
    b.Mesh();
    b.Save(folder / "annulus.mod");
  }
  ExpectTriangulationFills(folder / "annulus.mod");
}

TEST_F(ResultsTrianglesTest, LocateInterpolatesALinearFieldExactlyInsideOnEdgesAndAtCorners) {
  post_test::ModelBuilder b;
  b.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.3f);
  b.LabelAreaAt({1, 0.5f}, "A");
  b.Mesh();
  b.Save(folder / "rect.mod");
  const ResultsMesh mesh = ResultsMesh::Load((folder / "rect.mod").string());
  const ResultsLayout layout(mesh, {0, false, false, false}, AllMaterial(mesh));
  const ResultsTriangulation t = TriangulateResults(layout);
  // Weights over a triangle's corners reproduce a linear function exactly, so the test need not
  // know which triangle is found on a shared side or corner. At (0.37, 0.61) the value is 0.74 -
  // 1.83 + 1 = -0.09.
  auto f = [](double x, double y) { return 2 * x - 3 * y + 1; };
  struct Case {
    double x, y;
    bool inside;
  };
  // The rectangle is 2 by 1. A point 1e-7 outside still has to be found, one 0.01 outside must not
  // be. For the near one the weights must follow the point itself: moving it back to x = 2 would
  // change the value by 2e-7, more than the 1e-9 allowed.
  for (const Case& c : {Case{0.37, 0.61, true}, Case{1.999, 0.5, true}, Case{2, 1, true}, Case{0, 0, true},
                        Case{1.3, 0, true}, Case{1, 1, true}, Case{2.0000001, 0.3, true},
                        Case{2.5, 0.5, false}, Case{2.01, 0.5, false}, Case{-0.2, 1.2, false}}) {
    std::array<double, 3> w{};
    const std::ptrdiff_t i = t.Locate(c.x, c.y, &w);
    EXPECT_EQ(i >= 0, c.inside) << c.x << ", " << c.y;
    // A negative index means no triangle, so there are no weights to check.
    if (i < 0) continue;
    const ResultsTriangle& tri = t.triangles[static_cast<std::size_t>(i)];
    double value = 0;
    for (int k = 0; k < 3; ++k) {
      const std::size_t n = tri.node[static_cast<std::size_t>(k)];
      value += w[static_cast<std::size_t>(k)] * f(t.x[n], t.y[n]);
    }
    EXPECT_NEAR(value, f(c.x, c.y), 1e-9) << c.x << ", " << c.y;
  }
}

}  // namespace
