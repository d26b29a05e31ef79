#include "model/mesh/area_mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "model/document/document_pools.h"
#include "model/records/area_cache.h"
#include "model/mesh/block_mesh.h"
#include "model/records/walks.h"
#include "model/tests/area_mesh_fixture.h"

namespace {

using namespace ModelSpace;
using model_test::MeshDocumentTest;

class AreaMeshTest : public MeshDocumentTest {
protected:
  void Mesh(unsigned tag, maArea* a) {
    Run(tag, [&] { MeshAreaInDocument(*doc, a); });
  }
  int FixedEdges() {
    int n = 0;
    CMaTipEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) n += e->IsFixed();
    return n;
  }
  int InnerNodes() {
    int n = 0;
    CMaTipEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) n += e->IsFixed() ? e->innerCount : 0;
    return n;
  }
  // Counted model nodes, inner nodes of fixed edges and interior nodes of meshed areas.
  int Total() {
    int n = CountedNodes() + InnerNodes();
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
      if (a->IsMeshed()) n += a->cache->interiorNodes.GetCount();
    return n;
  }
  int CountedNodes() {
    int n = 0;
    CMaNodePool::Cursor c;
    for (maNode* p = c.First(doc->GetNodePool()); p; p = c.Next()) n += (p->flags & kNodeMeshed) != 0;
    return n;
  }
};

TEST_F(AreaMeshTest, LShapeIsCoveredByCounterclockwiseTrianglesInsideIt) {
  Ring(LShape(0.25f));
  std::vector<maArea*> faces = Link();
  ASSERT_EQ(faces.size(), 1u);
  maArea* a = faces[0];
  Mesh(1, a);

  EXPECT_TRUE(a->IsMeshed());
  const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
  EXPECT_TRUE(q.ringsClosed);
  EXPECT_EQ(q.inverted, 0);
  EXPECT_EQ(q.degenerate, 0);
  EXPECT_EQ(q.otherFaces, 0);
  EXPECT_GT(q.triangles, 24);
  EXPECT_GT(q.minAngleDegrees, 15.0);
  EXPECT_NEAR(q.area, 3.0, 1e-4);

  // No triangle outside: every interior node lies inside the L, off its notch.
  miNodePool::Cursor nc;
  for (miNode* n = nc.First(a->cache->interiorNodes); n; n = nc.Next()) {
    EXPECT_EQ(a->Contains({n->x, n->y}), 2) << n->x << ", " << n->y;
    EXPECT_FALSE(n->x > 1 && n->y > 1);
  }
  // Edges of length 1 with spacing 0.25 carry three inner nodes, those of length 2 seven.
  EXPECT_EQ(InnerNodes(), 4 * 3 + 2 * 7);
  EXPECT_EQ(a->cache->BoundaryNodeCount(), 6 + InnerNodes());
  EXPECT_EQ(FixedEdges(), 6);
  EXPECT_EQ(CountedNodes(), 6);
  EXPECT_EQ(doc->meshNodeCount, 6 + InnerNodes() + a->cache->interiorNodes.GetCount());
  EXPECT_EQ(doc->meshNodeCount, Total());
  EXPECT_EQ(doc->CountMeshNodes(), Total());  // the recount after undo or loading agrees
  EXPECT_EQ(view->Count(10, a), 1);
}

TEST_F(AreaMeshTest, NeighboursShareTheInnerNodesOfTheirCommonEdge) {
  std::vector<maNode*> n = Nodes({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, 0.2f);
  Ring(n);
  maEdge* shared = NewEdge(n[1], n[4]);
  std::vector<maArea*> faces = Link();
  ASSERT_EQ(faces.size(), 2u);
  // The shared edge runs north: its first tip has the left square on its left.
  maArea* left = shared->tips[0].area;
  maArea* right = left == faces[0] ? faces[1] : faces[0];
  ASSERT_NE(left, right);

  Mesh(1, left);
  const int afterLeft = doc->meshNodeCount;
  ASSERT_TRUE(shared->IsFixed());
  const InnerNodeQueue sharedNodes = shared->innerQueue;
  EXPECT_EQ(sharedNodes.size(), 4u);
  // 4 corners + 4 edges of 4 inner nodes, plus the interior.
  EXPECT_EQ(afterLeft, 4 + 16 + left->cache->interiorNodes.GetCount());

  Mesh(2, right);
  EXPECT_EQ(shared->innerQueue, sharedNodes);  // not generated again
  // The right square adds its two own corners, its three own edges and its interior only.
  EXPECT_EQ(doc->meshNodeCount, afterLeft + 2 + 12 + right->cache->interiorNodes.GetCount());
  EXPECT_EQ(doc->meshNodeCount, Total());

  // Both meshes use the same points along the shared edge.
  auto onShared = [](const maArea* a) {
    std::set<std::pair<float, float>> s;
    for (auto p : BoundaryPoints(a))
      if (p.first == 1.0f) s.insert(p);
    return s;
  };
  EXPECT_EQ(onShared(left).size(), 6u);
  EXPECT_EQ(onShared(left), onShared(right));
  for (maArea* a : {left, right}) {
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    EXPECT_TRUE(q.ringsClosed);
    EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
    EXPECT_NEAR(q.area, 1.0, 1e-4);
  }
}

TEST_F(AreaMeshTest, UndoRemovesTheMeshAndRedoOrALaterUndoRebuildsTheSameMesh) {
  Ring(LShape(0.3f));
  maArea* a = Link()[0];
  Mesh(1, a);
  const auto image = MeshImage(a);
  const int count = doc->meshNodeCount;
  ASSERT_FALSE(image.empty());

  doc->OnEditUndo();
  EXPECT_FALSE(a->IsMeshed());
  EXPECT_EQ(FixedEdges(), 0);
  EXPECT_EQ(CountedNodes(), 0);
  EXPECT_EQ(doc->meshNodeCount, 0);
  EXPECT_TRUE(a->cache->IsEmpty());

  doc->OnEditRedo();
  EXPECT_TRUE(a->IsMeshed());
  EXPECT_EQ(MeshImage(a), image);
  EXPECT_EQ(Total(), count);

  // An edit after meshing: undoing it restores the meshed area and meshes it afresh.
  Run(2, [&] { a->SetLabel(3); });
  doc->OnEditUndo();
  EXPECT_EQ(a->label, -1);
  EXPECT_TRUE(a->IsMeshed());
  EXPECT_EQ(MeshImage(a), image);
  EXPECT_EQ(Total(), count);
}

TEST_F(AreaMeshTest, CrossingBoundaryFailsWithNothingLeftChanged) {
  // A bow tie: the ring's first and third edges cross.
  Ring(Nodes({{0, 0}, {2, 2}, {2, 0}, {0, 2}}, 0.5f));
  Link();
  maArea* a = nullptr;
  CMaAreaPool::Cursor c;
  for (maArea* p = c.First(doc->GetAreaPool()); p && !a; p = c.Next()) a = p;
  ASSERT_NE(a, nullptr);
  const int before = doc->meshNodeCount;
  int thrown = 0;
  Run(1, [&] {
    try {
      MeshAreaInDocument(*doc, a);
    } catch (const MeshFailure& failure) {
      thrown = failure.MessageId();
      EXPECT_EQ(failure.area, a);
    }
  });
  EXPECT_EQ(thrown, kMessageMeshFailed);
  EXPECT_FALSE(a->IsMeshed());
  EXPECT_TRUE(a->cache->IsEmpty());
  EXPECT_EQ(FixedEdges(), 0);
  EXPECT_EQ(CountedNodes(), 0);
  CMaTipEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) EXPECT_EQ(e->innerCount, -1);
  EXPECT_EQ(doc->meshNodeCount, before);
  EXPECT_EQ(view->Count(10, a), 0);
}

TEST_F(AreaMeshTest, MeshAreaWithCountedBoundaryAddsOnlyInteriorNodes) {
  Ring(LShape(0.5f));
  maArea* a = Link()[0];
  Mesh(1, a);
  const int boundary = doc->meshNodeCount - a->cache->interiorNodes.GetCount();
  // The store emptied while the flags stay, as when a piece is meshed again.
  Run(2, [&] {
    ClearAreaCache(a->cache, false);
    const std::int32_t total = MeshArea(a, 100);
    EXPECT_EQ(total, 100 + a->cache->interiorNodes.GetCount());
  });
  EXPECT_EQ(boundary, 6 + InnerNodes());
}

// Hand-made stores: a square or a dart around one interior node joined to the four corners.
class SmoothTest : public ::testing::Test {
protected:
  void Build(const std::vector<BlockPoint>& corners, BlockPoint inner) {
    for (const BlockPoint& p : corners) {
      miNode* n = store.boundaryNodes.Alloc();
      n->x = static_cast<float>(p.x);
      n->y = static_cast<float>(p.y);
    }
    store.LinkBoundary();
    store.AttachBoundaryTips();
    BlockMesh mesh;
    mesh.boundaryCount = 4;
    mesh.interior = {inner};
    for (int k = 0; k < 4; ++k) mesh.interiorEdges.push_back({4, k});
    // Half from a to b: boundary edge k runs k -> k+1, interior edge 4+k runs 4 -> k.
    auto half = [](int a, int b) {
      if (a == 4) return 2 * (4 + b);
      if (b == 4) return 2 * (4 + a) + 1;
      return b == (a + 1) % 4 ? 2 * a : 2 * b + 1;
    };
    for (int k = 0; k < 4; ++k) {
      const int v[3] = {k, (k + 1) % 4, 4};
      BlockTriangle t{};
      for (int i = 0; i < 3; ++i) {
        t.node[i] = v[i];
        t.half[i] = half(v[(i + 2) % 3], v[(i + 1) % 3]);
      }
      mesh.triangles.push_back(t);
    }
    ASSERT_EQ(ExtractTriangulation(store, mesh), 1);
    area.cache = &store;
  }
  maAreaCache store;
  maArea area;
};

TEST_F(SmoothTest, NodeMovesToTheAverageOfItsNeighbours) {
  Build({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {0.3, 0.2});
  ASSERT_TRUE(MeasureAreaMesh(store).ringsClosed);
  EXPECT_EQ(MeasureAreaMesh(store).triangles, 4);
  SmoothMesh(&area);
  const miNode* n = store.interiorNodes.GetAt(0);
  EXPECT_FLOAT_EQ(n->x, 0.5f);
  EXPECT_FLOAT_EQ(n->y, 0.5f);
  EXPECT_NEAR(MeasureAreaMesh(store).minAngleDegrees, 45.0, 1e-4);
}

TEST_F(SmoothTest, NodeStaysWhenTheAverageLiesOutsideItsStar) {
  // A dart whose corners average at (4.5, 5), left of the notch at (8, 5).
  Build({{0, 0}, {10, 5}, {0, 10}, {8, 5}}, {9, 5});
  const AreaMeshQuality q = MeasureAreaMesh(store);
  ASSERT_EQ(q.inverted, 0);
  SmoothMesh(&area);
  const miNode* n = store.interiorNodes.GetAt(0);
  EXPECT_EQ(n->x, 9.0f);
  EXPECT_EQ(n->y, 5.0f);
}

// A general hand-made store: a boundary ring, interior points and counter-clockwise triangles
// over node indices (boundary first, then interior in pool order).
class SmoothSweepTest : public ::testing::Test {
protected:
  void Build(const std::vector<BlockPoint>& ring, const std::vector<BlockPoint>& inner,
             const std::vector<std::array<int, 3>>& triangles) {
    const int n = static_cast<int>(ring.size());
    for (const BlockPoint& p : ring) {
      miNode* node = store.boundaryNodes.Alloc();
      node->x = static_cast<float>(p.x);
      node->y = static_cast<float>(p.y);
    }
    store.LinkBoundary();
    store.AttachBoundaryTips();
    BlockMesh mesh;
    mesh.boundaryCount = n;
    mesh.interior = inner;
    std::map<std::pair<int, int>, int> edgeOf;  // interior edges by their ends, first < second
    for (const auto& t : triangles)
      for (int i = 0; i < 3; ++i) {
        const int a = std::min(t[i], t[(i + 1) % 3]), b = std::max(t[i], t[(i + 1) % 3]);
        const bool boundary = (b == a + 1 && b < n) || (a == 0 && b == n - 1);
        if (!boundary && !edgeOf.count({a, b})) {
          edgeOf[{a, b}] = n + static_cast<int>(mesh.interiorEdges.size());
          mesh.interiorEdges.push_back({a, b});
        }
      }
    // Half from a to b: boundary edge k runs k -> k+1; interior edges run first -> second.
    auto half = [&](int a, int b) {
      if (a < n && b < n && b == (a + 1) % n) return 2 * a;
      if (a < n && b < n && a == (b + 1) % n) return 2 * b + 1;
      const auto it = edgeOf.find({std::min(a, b), std::max(a, b)});
      return a < b ? 2 * it->second : 2 * it->second + 1;
    };
    for (const auto& v : triangles) {
      BlockTriangle t{};
      for (int i = 0; i < 3; ++i) {
        t.node[i] = v[i];
        t.half[i] = half(v[(i + 2) % 3], v[(i + 1) % 3]);
      }
      mesh.triangles.push_back(t);
    }
    ASSERT_EQ(ExtractTriangulation(store, mesh), static_cast<std::int32_t>(inner.size()));
    area.cache = &store;
  }
  // The average of a node's neighbours along its ring.
  static BlockPoint RingAverage(const miNode* node) {
    double sx = 0, sy = 0;
    int count = 0;
    const miTip* h = node->tip;
    do {
      sx += h->head->x;
      sy += h->head->y;
      ++count;
      h = h->next;
    } while (h && h != node->tip && count < 64);
    return {sx / count, sy / count};
  }
  maAreaCache store;
  maArea area;
};

TEST_F(SmoothSweepTest, AnUnmovableNodeDoesNotEndTheSweepsOfTheOthers) {
  // A dart (0,0) (10,5) (0,10) (8,5) whose node U at (9,5) may not move (its neighbours'
  // average lies left of the notch), and below it a triangle (0,0) (5,-10) (10,5) with two
  // interior nodes A and C that are each other's neighbours, so they settle only after several
  // sweeps. U comes last in every sweep.
  Build({{0, 0}, {5, -10}, {10, 5}, {0, 10}, {8, 5}}, {{4, -3}, {6, -2}, {9, 5}},
        {{{0, 1, 5}}, {{1, 6, 5}}, {{1, 2, 6}}, {{5, 6, 2}}, {{0, 5, 2}},
         {{0, 2, 7}}, {{2, 3, 7}}, {{3, 4, 7}}, {{4, 0, 7}}});
  ASSERT_TRUE(MeasureAreaMesh(store).ringsClosed);
  SmoothMesh(&area);
  const miNode* u = store.interiorNodes.GetAt(2);
  EXPECT_EQ(u->x, 9.0f);
  EXPECT_EQ(u->y, 5.0f);
  // The sweeps' fixed point: A = (b0 + b1 + C + tip) / 4 and C = (b1 + tip + A) / 3 give
  // A = (60, -20) / 11 and C = (75, -25) / 11; the sweeps stop within a step of about 0.1 of it
  // (one sweep alone leaves A at (5.25, -1.75)).
  const BlockPoint expected[2] = {{60.0 / 11, -20.0 / 11}, {75.0 / 11, -25.0 / 11}};
  for (int k = 0; k < 2; ++k) {
    const miNode* node = store.interiorNodes.GetAt(k);
    EXPECT_NEAR(node->x, expected[k].x, 0.02) << "interior node " << k;
    EXPECT_NEAR(node->y, expected[k].y, 0.02) << "interior node " << k;
    const BlockPoint average = RingAverage(node);
    EXPECT_NEAR(node->x, average.x, 0.02) << "interior node " << k << " at its neighbours' average";
    EXPECT_NEAR(node->y, average.y, 0.02) << "interior node " << k << " at its neighbours' average";
  }
  EXPECT_EQ(MeasureAreaMesh(store).inverted, 0);
}

TEST_F(SmoothSweepTest, ASmoothedNodeThatSqueezesAnAngleBelowTwentySixDegreesMovesBack) {
  // Around a node at the origin whose smallest angle is 30.7 degrees, the neighbours' average
  // (0.68, 0.05) would leave 19 degrees at the short side towards (1.3, 0.7) and (2.6, -0.3):
  // the node ends between the two, its angles at 26 degrees or more.
  Build({{2.6, -0.3}, {1.3, 0.7}, {0.4, 2.6}, {-2.1, 0.4}, {0.5, -1.9}, {1.4, -1.2}}, {{0, 0}},
        {{{0, 1, 6}}, {{1, 2, 6}}, {{2, 3, 6}}, {{3, 4, 6}}, {{4, 5, 6}}, {{5, 0, 6}}});
  ASSERT_TRUE(MeasureAreaMesh(store).ringsClosed);
  ASSERT_GT(MeasureAreaMesh(store).minAngleDegrees, 30.0);
  SmoothMesh(&area);
  EXPECT_GE(MeasureAreaMesh(store).minAngleDegrees, 26.0);
  EXPECT_EQ(MeasureAreaMesh(store).inverted, 0);
  const miNode* n = store.interiorNodes.GetAt(0);
  EXPECT_GE(n->x, 0.0f);
  EXPECT_LT(n->x, 0.683f);
}

}  // namespace
