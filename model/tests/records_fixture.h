#pragma once
// Small hand-built models for the record and geometry tests: nodes, edges and areas held in
// deques (stable addresses), linked into rings and loops as the document would link them.

#include <cmath>
#include <deque>
#include <vector>

#include "model/records/model_records.h"

namespace ModelSpace::testing {

class ModelBuilder {
public:
  maNode* Node(float x, float y, float spacing = 0) {
    maNode& n = nodes_.emplace_back();
    n.x = x;
    n.y = y;
    n.spacing = spacing;
    n.label = -1;
    return &n;
  }

  /// An edge from s (first node) to e (second node); a non-zero angle makes it the ccw arc.
  maEdge* Edge(maNode* s, maNode* e, double arcAngle = 0) {
    maEdge& edge = edges_.emplace_back();
    edge.tips[1].node = s;
    edge.tips[0].node = e;
    edge.tips[0].next = &edge.tips[0];
    edge.tips[1].next = &edge.tips[1];
    edge.label = -1;
    edge.SetArcAngle(arcAngle);
    return &edge;
  }

  maArea* Area() {
    maArea& a = areas_.emplace_back();
    a.kind = kEntityArea;
    a.label = -1;
    return &a;
  }

  /// A closed loop through the points, edge i from point i to point i + 1 with arc angle
  /// angles[i] (missing: straight). Rings are linked; the loop's tips 0 carry `inside` and
  /// its tips 1 `outside` (new areas when null). Returns the inside area (start = edge 0 tip 0).
  struct Loop {
    maArea* inside = nullptr;
    maArea* outside = nullptr;
    std::vector<maNode*> nodes;
    std::vector<maEdge*> edges;
  };
  Loop Polygon(const std::vector<V2D<float>>& points, const std::vector<double>& angles = {},
               float spacing = 0) {
    Loop loop;
    for (const V2D<float>& p : points) loop.nodes.push_back(Node(p.x, p.y, spacing));
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
      loop.edges.push_back(Edge(loop.nodes[i], loop.nodes[(i + 1) % n], i < angles.size() ? angles[i] : 0));
    for (std::size_t i = 0; i < n; ++i) {
      maEdge* e = loop.edges[i];
      maEdge* before = loop.edges[(i + n - 1) % n];
      // Ring of node i: e's tip 0 and before's tip 1.
      e->tips[0].next = &before->tips[1];
      before->tips[1].next = &e->tips[0];
      loop.nodes[i]->first = &e->tips[0];
    }
    loop.inside = Area();
    loop.outside = Area();
    for (maEdge* e : loop.edges) {
      e->tips[0].area = loop.inside;
      e->tips[1].area = loop.outside;
    }
    loop.inside->start = &loop.edges[0]->tips[0];
    loop.outside->start = &loop.edges[0]->tips[1];
    return loop;
  }

  /// An isolated node with its point area.
  maArea* PointArea(maNode* n) {
    maArea* a = Area();
    a->start = n;
    a->flags = kAreaPoint | kAreaNoInterior;
    n->first = a;
    n->flags |= kNodeIsolated;
    return a;
  }

private:
  std::deque<maNode> nodes_;
  std::deque<maEdge> edges_;
  std::deque<maArea> areas_;
};

inline std::vector<V2D<float>> UnitSquare() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }

}  // namespace ModelSpace::testing
