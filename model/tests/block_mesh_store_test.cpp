// Meshing an area's store from its boundary ring: interior nodes, mesh edges, closed rings,
// and a store left as it was when meshing fails.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "model/records/area_cache.h"
#include "model/mesh/block_mesh.h"
#include "model/records/model_records.h"

namespace ModelSpace {
namespace {

struct P {
  float x, y;
};

// The linked boundary ring of an empty store, as the meshing driver leaves it: edge k's first
// half from node k to node k+1, the halves of a node stepping across the outside, every node's
// tip the half towards the previous node.
void BuildRing(maAreaCache& s, const std::vector<P>& points) {
  const int n = static_cast<int>(points.size());
  std::vector<miNode*> nodes;
  std::vector<miEdge*> edges;
  for (const P& p : points) {
    miNode* node = s.boundaryNodes.Alloc();
    node->x = p.x;
    node->y = p.y;
    nodes.push_back(node);
  }
  for (int k = 0; k < n; ++k) edges.push_back(s.edges.Alloc());
  for (int k = 0; k < n; ++k) {
    edges[k]->tips[0] = {0, &edges[(k + n - 1) % n]->tips[1], nodes[(k + 1) % n]};
    edges[k]->tips[1] = {1, &edges[(k + 1) % n]->tips[0], nodes[k]};
    nodes[k]->tip = &edges[(k + n - 1) % n]->tips[1];
  }
}

std::vector<P> Polygon(const std::vector<P>& corners, float h) {
  std::vector<P> out;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const P a = corners[k], b = corners[(k + 1) % corners.size()];
    const int n = std::max(1, static_cast<int>(std::lround(std::hypot(b.x - a.x, b.y - a.y) / h)));
    for (int j = 0; j < n; ++j) out.push_back({a.x + (b.x - a.x) * j / n, a.y + (b.y - a.y) * j / n});
  }
  return out;
}

std::vector<miNode*> Nodes(const maAreaCache& s) {
  std::vector<miNode*> out;
  for (const miNodePool* pool : {&s.boundaryNodes, &s.interiorNodes}) {
    miNodePool::Cursor c(*pool);
    for (miNode* p = c.Item(); p; p = c.Next()) out.push_back(p);
  }
  return out;
}

std::vector<miTip*> Halves(const maAreaCache& s) {
  std::vector<miTip*> out;
  MemPoolT<miEdge>::Cursor c(s.edges);
  for (miEdge* e = c.Item(); e; e = c.Next()) {
    out.push_back(&e->tips[0]);
    out.push_back(&e->tips[1]);
  }
  return out;
}

// Everything about a store that meshing may change, by ordinals.
std::vector<double> Snapshot(const maAreaCache& s) {
  std::vector<double> out;
  const std::vector<miNode*> nodes = Nodes(s);
  const auto nodeNumber = [&](const miNode* p) {
    return static_cast<double>(std::find(nodes.begin(), nodes.end(), p) - nodes.begin());
  };
  out.push_back(s.boundaryNodes.GetCount());
  out.push_back(s.interiorNodes.GetCount());
  out.push_back(s.edges.GetCount());
  for (const miNode* p : nodes) {
    out.insert(out.end(), {p->x, p->y, static_cast<double>(p->tag), static_cast<double>(s.edges.TipIndexOf(p->tip))});
  }
  for (const miTip* t : Halves(s))
    out.insert(out.end(), {static_cast<double>(t->index), static_cast<double>(s.edges.TipIndexOf(t->next)), nodeNumber(t->head)});
  return out;
}

// Checks the ring invariants of a meshed store and its faces: every node's ring closed and
// made of halves leaving it, every half in exactly one ring, the faces on the left of the
// halves one outside face of the n boundary halves and otherwise positive triangles that
// cover the given area. Returns the number of triangles.
int CheckRings(const maAreaCache& s, double area) {
  const std::vector<miTip*> halves = Halves(s);
  const std::vector<miNode*> nodes = Nodes(s);
  const int n = s.BoundaryNodeCount();
  std::set<const miTip*> seen;
  for (const miNode* p : nodes) {
    EXPECT_NE(p->tip, nullptr);
    if (!p->tip) return 0;
    const miTip* h = p->tip;
    std::size_t steps = 0;
    do {
      EXPECT_EQ(h->Origin(), p);
      EXPECT_TRUE(seen.insert(h).second) << "half in two rings";
      h = h->next;
    } while (h != p->tip && h && ++steps <= halves.size());
    EXPECT_EQ(h, p->tip) << "ring not closed";
  }
  EXPECT_EQ(seen.size(), halves.size());

  std::set<const miTip*> faced;
  int triangles = 0, outside = 0;
  double covered = 0;
  for (const miTip* start : halves) {
    if (faced.count(start)) continue;
    std::vector<const miTip*> face;
    const miTip* h = start;
    do {
      face.push_back(h);
      faced.insert(h);
      h = h->Twin()->next;
    } while (h != start && face.size() <= halves.size());
    if (face.size() == 3) {
      const miNode* a = face[0]->Origin();
      const miNode* b = face[1]->Origin();
      const miNode* c = face[2]->Origin();
      const double twice = (double(b->x) - a->x) * (double(c->y) - a->y) - (double(b->y) - a->y) * (double(c->x) - a->x);
      if (twice > 0) {
        ++triangles;
        covered += twice / 2;
        continue;
      }
    }
    ++outside;
    EXPECT_EQ(static_cast<int>(face.size()), n) << "the only other face is the outside";
  }
  EXPECT_EQ(outside, 1);
  EXPECT_NEAR(covered, area, 1e-5 * area);
  return triangles;
}

TEST(BlockMeshStore, UnitSquareGetsOneDiagonal) {
  maAreaCache s;
  BuildRing(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  maArea area;
  area.cache = &s;
  EXPECT_EQ(MeshBlock(&area, 4), 4);
  EXPECT_EQ(s.interiorNodes.GetCount(), 0);
  EXPECT_EQ(s.edges.GetCount(), 5);
  EXPECT_EQ(CheckRings(s, 1.0), 2);
  // Every corner keeps its ring entry; the diagonal joins two opposite corners.
  const miEdge* diagonal = s.edges.GetAt(4);
  const float dx = diagonal->tips[0].head->x - diagonal->tips[1].head->x;
  const float dy = diagonal->tips[0].head->y - diagonal->tips[1].head->y;
  EXPECT_FLOAT_EQ(dx * dx + dy * dy, 2.0f);
}

TEST(BlockMeshStore, RefinedShapesHaveClosedRingsAndNoOutsideFace) {
  struct Case {
    const char* name;
    std::vector<P> ring;
    double area;
  };
  const std::vector<Case> cases{
      {"square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.1f), 1.0},
      {"L shape", Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.1f), 3.0},
      {"graded", Polygon({{0, 0}, {1, 0}, {1, 0.02f}, {0, 0.02f}}, 0.01f), 0.02},
      {"clockwise L", Polygon({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 0.2f), 3.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maAreaCache s;
    BuildRing(s, c.ring);
    const int n = static_cast<int>(c.ring.size());
    const int created = MeshBlock(s, 1000) - 1000;
    EXPECT_EQ(created, s.interiorNodes.GetCount());
    const int triangles = CheckRings(s, c.area);
    // A simple polygon of n boundary and i interior nodes has n + 2i - 2 triangles.
    EXPECT_EQ(triangles, n + 2 * created - 2);
    EXPECT_EQ(s.edges.GetCount(), n + (3 * triangles - n) / 2);
    // Interior nodes lie strictly inside the L.
    if (c.area == 3.0) {
      miNodePool::Cursor it(s.interiorNodes);
      for (miNode* p = it.Item(); p; p = it.Next()) {
        EXPECT_TRUE(p->x > 0 && p->y > 0 && p->x < 2 && p->y < 2 && (p->x < 1 || p->y < 1));
      }
    }
  }
}

TEST(BlockMeshStore, SameRingGivesTheSameStore) {
  const std::vector<P> ring = Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.05f);
  maAreaCache first, second;
  BuildRing(first, ring);
  BuildRing(second, ring);
  EXPECT_GT(MeshBlock(first, ring.size()), static_cast<int>(ring.size()));
  EXPECT_GT(MeshBlock(second, ring.size()), static_cast<int>(ring.size()));
  EXPECT_EQ(Snapshot(first), Snapshot(second));
}

TEST(BlockMeshStore, FailuresLeaveTheStoreAsItWas) {
  struct Case {
    const char* name;
    std::vector<P> ring;
  };
  const std::vector<Case> cases{
      {"crossing segments", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}},
      {"repeated point", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}},
      {"point on a segment", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    maAreaCache s;
    BuildRing(s, c.ring);
    const std::vector<double> before = Snapshot(s);
    maArea area;
    area.cache = &s;
    EXPECT_EQ(MeshBlock(&area, 40), -40);
    EXPECT_EQ(MeshBlock(&area, 0), -2) << "failure is always below -1";
    EXPECT_EQ(Snapshot(s), before);
  }
  // A store that holds more than a bare boundary ring is refused untouched.
  maAreaCache s;
  BuildRing(s, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  s.interiorNodes.Alloc();
  const std::vector<double> before = Snapshot(s);
  EXPECT_EQ(MeshBlock(s, 5), -5);
  EXPECT_EQ(Snapshot(s), before);
  maArea bare;
  EXPECT_EQ(MeshBlock(&bare, 3), -3);
  EXPECT_EQ(MeshBlock(nullptr, 3), -3);
}

TEST(BlockMeshStore, ExtractionFailurePutsTheStoreBack) {
  maAreaCache s;
  BuildRing(s, Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f));
  const std::vector<double> before = Snapshot(s);
  std::vector<BlockPoint> points;
  for (int k = 0; k < s.BoundaryNodeCount(); ++k) points.push_back({s.BoundaryNode(k)->x, s.BoundaryNode(k)->y});
  BlockMesh mesh = TriangulateBlock(points);
  ASSERT_FALSE(mesh.interior.empty());
  mesh.triangles.back().half[1] = 1 << 30;  // a half that does not exist, met last
  EXPECT_THROW(ExtractTriangulation(s, mesh), std::out_of_range);
  EXPECT_EQ(Snapshot(s), before);
  mesh.boundaryCount = 3;
  EXPECT_THROW(ExtractTriangulation(s, mesh), std::invalid_argument);
  EXPECT_EQ(Snapshot(s), before);
}

TEST(BlockMeshStore, CollinearRingGivesNoTriangles) {
  maAreaCache s;
  BuildRing(s, {{0, 0}, {1, 0}, {2, 0}});
  const std::vector<double> before = Snapshot(s);
  EXPECT_EQ(MeshBlock(s, 3), 3);
  EXPECT_EQ(Snapshot(s), before);
  maAreaCache empty;
  EXPECT_EQ(MeshBlock(empty, 7), 7);
}

}  // namespace
}  // namespace ModelSpace
