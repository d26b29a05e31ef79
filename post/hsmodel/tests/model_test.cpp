// The model copy of the harmonic and stress documents on models drawn and meshed in code:
// topology marks at region interfaces, nodes and inner edges, the block at a point (shared
// edges, holes nested in unlabelled areas), nearest nodes and edges, areas with arcs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "common/problem_kind.h"
#include "post/hsmodel/hs_model.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using solver_testing::Point;

struct Drawn {
  Drawn(const char* second, bool withHoles) : folder("hsmodel") {
    model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.25f);
    if (withHoles) {
      model.Polygon({{-5, -5}, {7, -5}, {7, 6}, {-5, 6}}, 2.0f);
      model.Polygon({{-4, 2}, {-2, 2}, {-2, 4}, {-4, 4}}, 1.0f);
      model.Polygon({{-3.5, 2.5}, {-2.5, 2.5}, {-2.5, 3.5}, {-3.5, 3.5}}, 1.0f);
      model.Circle(4, 0, 1, 0.3f);
      model.LabelArea({4, 0}, "Disc");
    }
    model.LabelArea({0.5, 0.5}, "Steel");
    model.LabelArea({1.5, 0.5}, second);
    model.Mesh();
    model.Save(folder / "m.mod");
    auto mesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load((folder / "m.mod").string()));
    std::vector<kv::post::BlockLabelFacts> facts(mesh->labels.size());
    for (std::size_t i = 0; i < facts.size(); ++i) facts[i].material = mesh->labels[i].kinds & 0x1;
    kv::post::ResultsProblem p;
    p.kind = KindCode(ProblemKind::Stress);
    result = std::make_unique<kv::post::hs::ResultsModel>(std::move(mesh), p, std::move(facts), 1000.0);  // millimetres
  }
  int EdgeBetween(double ax, double ay, double bx, double by) const {
    const auto& m = result->Mesh();
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      const auto& v0 = m.vertices[static_cast<std::size_t>(m.edges[e].vertex[0])];
      const auto& v1 = m.vertices[static_cast<std::size_t>(m.edges[e].vertex[1])];
      if ((std::hypot(v0.x - ax, v0.y - ay) < 1e-6 && std::hypot(v1.x - bx, v1.y - by) < 1e-6) ||
          (std::hypot(v1.x - ax, v1.y - ay) < 1e-6 && std::hypot(v0.x - bx, v0.y - by) < 1e-6))
        return static_cast<int>(e);
    }
    return -1;
  }
  int VertexAt(double x, double y) const {
    const auto& m = result->Mesh();
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      if (std::hypot(m.vertices[v].x - x, m.vertices[v].y - y) < 1e-6) return static_cast<int>(v);
    return -1;
  }
  solver_testing::TempFolder folder;
  solver_testing::ModelBuilder model;
  std::unique_ptr<kv::post::hs::ResultsModel> result;
};

TEST(HsModelMarks, InterfacesNodesAndInnerEdges) {
  Drawn two("Brass", false);
  const auto& m = *two.result;
  const int shared = two.EdgeBetween(1, 0, 1, 1), outer = two.EdgeBetween(0, 0, 1, 0);
  ASSERT_GE(shared, 0);
  ASSERT_GE(outer, 0);
  EXPECT_EQ(m.EdgeMark(static_cast<std::size_t>(shared)), 0x1 | 0x4 | 0x30);
  EXPECT_EQ(m.EdgeMark(static_cast<std::size_t>(outer)), 0x1 | 0x30);  // active one side only: no discontinuity
  EXPECT_EQ(m.NodeMark(static_cast<std::size_t>(two.VertexAt(1, 0))), 0x1 | 0x4);
  EXPECT_EQ(m.NodeMark(static_cast<std::size_t>(two.VertexAt(0, 0))), 0x1);
  // Coordinates in millimetres.
  EXPECT_FLOAT_EQ(m.VertexX(static_cast<std::size_t>(two.VertexAt(2, 1))), 2000);
  EXPECT_FLOAT_EQ(m.Bounds()[2], 2000);

  Drawn same("Steel", false);
  const int inner = same.EdgeBetween(1, 0, 1, 1);
  EXPECT_EQ(same.result->EdgeMark(static_cast<std::size_t>(inner)), 0x1 | 0x2000);
  EXPECT_EQ(same.result->NodeMark(static_cast<std::size_t>(same.VertexAt(1, 0))), 0x1);
}

TEST(HsModelLookup, BlocksNodesEdgesAndAreas) {
  Drawn d("Brass", true);
  const auto& m = *d.result;
  const int left = m.FindBlockAt(500, 500), right = m.FindBlockAt(1500, 500);
  ASSERT_GE(left, 0);
  ASSERT_GE(right, 0);
  EXPECT_NE(left, right);
  // On the shared edge the earlier block wins.
  EXPECT_EQ(m.FindBlockAt(1000, 500), std::min(left, right));
  // A hole nested in an unlabelled area nested in another: the smaller one.
  const int hole = m.FindBlockAt(-3000, 3000), around = m.FindBlockAt(-3800, 2200);
  ASSERT_GE(hole, 0);
  ASSERT_GE(around, 0);
  EXPECT_NE(hole, around);
  EXPECT_NEAR(m.BlockArea(static_cast<std::size_t>(hole)), 1e6, 1);
  EXPECT_NEAR(m.BlockArea(static_cast<std::size_t>(around)), 4e6, 1);
  // The disc of radius 1 m: its arcs count in its area.
  const int disc = m.FindBlockAt(4000, 0);
  ASSERT_GE(disc, 0);
  EXPECT_NEAR(m.BlockArea(static_cast<std::size_t>(disc)), std::numbers::pi * 1e6, 1e-4 * 1e6);
  // Nearest node: with a tolerance only within it; with 0 however far.
  EXPECT_EQ(m.FindNearestNode(1020, 990, 50), d.VertexAt(1, 1));
  EXPECT_EQ(m.FindNearestNode(1200, 990, 50), -1);
  EXPECT_EQ(m.FindNearestNode(1200, 990, 0), d.VertexAt(1, 1));
  // Nearest edge: a straight edge by its perpendicular, an arc by its distance from the circle.
  EXPECT_EQ(m.FindNearestEdge(1500, 1010, 50), d.EdgeBetween(1, 1, 2, 1));
  const int arc = m.FindNearestEdge(4000, 1030, 50);
  ASSERT_GE(arc, 0);
  EXPECT_NE(m.Mesh().edges[static_cast<std::size_t>(arc)].radius, 0);
  EXPECT_EQ(m.FindNearestEdge(9000, 9000, 50), -1);
}

// Points that are no numbers lie in no block and in no triangle.
TEST(HsModelLookup, PointsThatAreNoNumbersLieInNoBlock) {
  Drawn d("Brass", false);
  const auto& m = *d.result;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (auto [x, y] : {std::pair{nan, 0.5}, {0.5, nan}, {nan, nan}}) {
    EXPECT_EQ(m.Locate(x, y).block, -1) << x << ", " << y;
    EXPECT_EQ(m.LocateInBlock(0, x, y).block, -1) << x << ", " << y;
  }
  EXPECT_GE(m.Locate(0.5, 0.5).block, 0);
}

}  // namespace
