#pragma once
// Planar models built straight into a document's pools for the meshing tests: nodes and
// straight edges, node rings sorted clockwise, one area record per face (the outside face
// too), inner loops attached to the area that holds them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "model/records/area_cache.h"
#include "model/records/walks.h"
#include "model/tests/document_fixture.h"

namespace model_test {

class MeshDocumentTest : public DocumentTest {
protected:
  /// Adds nodes with one spacing.
  std::vector<ModelSpace::maNode*> Nodes(const std::vector<ModelSpace::V2D<float>>& points, float spacing) {
    std::vector<ModelSpace::maNode*> list;
    for (auto p : points) {
      ModelSpace::maNode* n = NewNode(p.x, p.y);
      n->spacing = spacing;
      list.push_back(n);
    }
    return list;
  }

  /// A straight edge from a to b, linked later by Link.
  ModelSpace::maEdge* NewEdge(ModelSpace::maNode* a, ModelSpace::maNode* b) {
    ModelSpace::maEdge* e = doc->GetEdgePool().Alloc();
    e->tips[1].node = a;
    e->tips[0].node = b;
    e->label = -1;
    return e;
  }

  /// Closed chain of edges through the nodes.
  void Ring(const std::vector<ModelSpace::maNode*>& nodes) {
    for (std::size_t i = 0; i < nodes.size(); ++i) NewEdge(nodes[i], nodes[(i + 1) % nodes.size()]);
  }

  /// Links every node ring (clockwise) and makes one area per face; returns the faces with
  /// positive signed area in the order met. Faces of negative area are inner loops of the
  /// smallest positive face containing them, or the outside when none does.
  std::vector<ModelSpace::maArea*> Link() {
    using namespace ModelSpace;
    SortRings();
    std::vector<maArea*> positive, negative;
    CMaTipEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) {
      for (maTip& t : e->tips) {
        if (t.area) continue;
        maArea* a = doc->GetAreaPool().Alloc();
        a->label = -1;
        a->start = &t;
        ForEachLoopTip(&t, [&](maTip* s) {
          s->area = a;
          return true;
        });
        (a->SignedArea() > 0 ? positive : negative).push_back(a);
      }
    }
    for (maArea* hole : negative) {
      maArea* best = nullptr;
      maTip* t = hole->StartTip();
      const V2D<float> p = t->Origin()->Pos();
      const V2D<float> q = t->node->Pos();
      const V2D<float> probe{(p.x + q.x) / 2 - (q.y - p.y) * 1e-3f, (p.y + q.y) / 2 + (q.x - p.x) * 1e-3f};
      for (maArea* a : positive)
        if (a->Contains(probe) == 2 && (!best || a->SignedArea() < best->SignedArea())) best = a;
      if (best) best->InsertBefore(hole);
    }
    return positive;
  }

  /// Links the ring of every node that has edges, clockwise by direction.
  void SortRings() {
    using namespace ModelSpace;
    std::map<maNode*, std::vector<maTip*>> rings;
    CMaTipEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) {
      rings[e->FirstNode()].push_back(&e->tips[0]);
      rings[e->SecondNode()].push_back(&e->tips[1]);
    }
    for (auto& ring : rings) {
      maNode* node = ring.first;
      std::vector<maTip*>& tips = ring.second;
      auto angle = [&](maTip* t) { return std::atan2(t->node->y - node->y, t->node->x - node->x); };
      std::sort(tips.begin(), tips.end(), [&](maTip* a, maTip* b) { return angle(a) > angle(b); });
      for (std::size_t i = 0; i < tips.size(); ++i) tips[i]->next = tips[(i + 1) % tips.size()];
      node->first = tips[0];
    }
  }

  /// An L of six corners with a 2 x 2 bounding box, spacing s.
  std::vector<ModelSpace::maNode*> LShape(float s) {
    return Nodes({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, s);
  }

  /// Links, positions, flags and inner nodes of every edge and node.
  struct Image {
    struct EdgeImage {
      ModelSpace::maTip* next[2];
      ModelSpace::maNode* node[2];
      std::uint16_t flags;
      std::int32_t innerCount;
      std::size_t queue;
    };
    std::map<ModelSpace::maEdge*, EdgeImage> edges;
    std::map<ModelSpace::maNode*, std::pair<std::uint16_t, std::set<ModelSpace::maTip*>>> nodes;
  };
  Image Take() {
    using namespace ModelSpace;
    Image image;
    CMaTipEdgePool::Cursor ec;
    for (ModelSpace::maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
      image.edges[e] = {{e->tips[0].next, e->tips[1].next}, {e->tips[0].node, e->tips[1].node}, e->flags,
                        e->innerCount, e->innerQueue.size()};
    CMaNodePool::Cursor nc;
    for (ModelSpace::maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
      std::set<ModelSpace::maTip*> ring;
      if (!(n->flags & kNodeIsolated)) ForEachRingTip(n->FirstTip(), [&](ModelSpace::maTip* t) { return ring.insert(t), true; });
      image.nodes[n] = {n->flags, ring};
    }
    return image;
  }
  void ExpectSame(const Image& a, const Image& b) {
    ASSERT_EQ(a.edges.size(), b.edges.size());
    ASSERT_EQ(a.nodes.size(), b.nodes.size());
    for (const auto& [e, x] : a.edges) {
      ASSERT_TRUE(b.edges.count(e));
      const auto& y = b.edges.at(e);
      EXPECT_EQ(x.next[0], y.next[0]);
      EXPECT_EQ(x.next[1], y.next[1]);
      EXPECT_EQ(x.node[0], y.node[0]);
      EXPECT_EQ(x.node[1], y.node[1]);
      EXPECT_EQ(x.flags, y.flags);
      EXPECT_EQ(x.innerCount, y.innerCount);
      EXPECT_EQ(x.queue, y.queue);
    }
    for (const auto& [n, x] : a.nodes) {
      ASSERT_TRUE(b.nodes.count(n));
      EXPECT_EQ(x, b.nodes.at(n));
    }
  }
  /// The boundary points of an area's mesh store, in order.
  static std::vector<std::pair<float, float>> BoundaryPoints(const ModelSpace::maArea* a) {
    std::vector<std::pair<float, float>> list;
    for (int k = 0; k < a->cache->BoundaryNodeCount(); ++k)
      list.emplace_back(a->cache->BoundaryNode(k)->x, a->cache->BoundaryNode(k)->y);
    return list;
  }

  /// Every node, interior node and mesh edge of a store, for comparing two meshes.
  static std::vector<std::tuple<float, float, float, float>> MeshImage(const ModelSpace::maArea* a) {
    using namespace ModelSpace;
    std::vector<std::tuple<float, float, float, float>> image;
    miNodePool::Cursor nc;
    for (miNode* n = nc.First(a->cache->interiorNodes); n; n = nc.Next()) image.emplace_back(n->x, n->y, 0.f, 0.f);
    MemPoolT<miEdge>::Cursor ec;
    for (miEdge* e = ec.First(a->cache->edges); e; e = ec.Next())
      image.emplace_back(e->tips[1].head->x, e->tips[1].head->y, e->tips[0].head->x, e->tips[0].head->y);
    return image;
  }
};

}  // namespace model_test
