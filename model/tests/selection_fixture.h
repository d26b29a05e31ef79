#pragma once
// Small models built in a document's own pools for the editing tests: nodes, edges, polygons
// with their areas linked into rings and loops, isolated nodes, and a record of the whole
// model's bytes to compare after undo.

#include <cstring>
#include <vector>

#include "model/document/document_pools.h"
#include "model/tests/document_fixture.h"

namespace model_test {

class EditTest : public DocumentTest {
protected:
  EditTest() { Reset(); }

  void Reset() {
    exterior = doc->GetAreaPool().Alloc();
    exterior->label = -1;
  }

  ModelSpace::maNode* Node(float x, float y, float spacing = 0) {
    ModelSpace::maNode* n = NewNode(x, y);
    n->spacing = spacing;
    return n;
  }

  ModelSpace::maEdge* Edge(ModelSpace::maNode* s, ModelSpace::maNode* e, double angle = 0) {
    ModelSpace::maEdge* edge = doc->GetEdgePool().Alloc();
    edge->tips[1].node = s;
    edge->tips[0].node = e;
    edge->tips[0].next = &edge->tips[0];
    edge->tips[1].next = &edge->tips[1];
    edge->label = -1;
    if (angle != 0) edge->SetArcAngle(angle);
    return edge;
  }

  ModelSpace::maArea* Area() {
    ModelSpace::maArea* a = doc->GetAreaPool().Alloc();
    a->label = -1;
    return a;
  }

  /// Appends an inner-loop record to an outer loop's list.
  static void AddInner(ModelSpace::maArea* outer, ModelSpace::maArea* inner) {
    inner->container = outer;
    ModelSpace::maArea* last = outer->prev ? outer->prev : outer;
    inner->prev = last;
    inner->next = outer;
    if (last == outer) outer->next = inner;
    else last->next = inner;
    outer->prev = inner;
  }

  struct Loop {
    ModelSpace::maArea* inside = nullptr;
    ModelSpace::maArea* boundary = nullptr;  ///< the loop of tips 1, an inner loop of `around`
    std::vector<ModelSpace::maNode*> nodes;
    std::vector<ModelSpace::maEdge*> edges;
  };

  /// A closed polygon; its inside is a new outer loop, its outside an inner loop of `around`
  /// (the exterior when null). Edge i runs from point i to point i + 1 (angle: arc).
  Loop Polygon(const std::vector<ModelSpace::V2D<float>>& points, ModelSpace::maArea* around = nullptr,
               const std::vector<double>& angles = {}) {
    Loop loop;
    for (const auto& p : points) loop.nodes.push_back(Node(p.x, p.y));
    const std::size_t n = points.size();
    for (std::size_t i = 0; i < n; ++i)
      loop.edges.push_back(Edge(loop.nodes[i], loop.nodes[(i + 1) % n], i < angles.size() ? angles[i] : 0));
    for (std::size_t i = 0; i < n; ++i) {
      ModelSpace::maEdge* e = loop.edges[i];
      ModelSpace::maEdge* before = loop.edges[(i + n - 1) % n];
      e->tips[0].next = &before->tips[1];
      before->tips[1].next = &e->tips[0];
      loop.nodes[i]->first = &e->tips[0];
    }
    loop.inside = Area();
    loop.boundary = Area();
    for (ModelSpace::maEdge* e : loop.edges) {
      e->tips[0].area = loop.inside;
      e->tips[1].area = loop.boundary;
    }
    loop.inside->start = &loop.edges[0]->tips[0];
    loop.boundary->start = &loop.edges[0]->tips[1];
    AddInner(around ? around : exterior, loop.boundary);
    return loop;
  }

  /// An isolated node with its point area, an inner loop of `around`.
  ModelSpace::maNode* IsolatedNode(float x, float y, ModelSpace::maArea* around) {
    ModelSpace::maNode* n = Node(x, y);
    ModelSpace::maArea* a = Area();
    a->start = n;
    a->flags |= ModelSpace::kAreaPoint | ModelSpace::kAreaNoInterior;
    n->first = a;
    n->flags |= ModelSpace::kNodeIsolated;
    AddInner(around, a);
    return n;
  }

  /// Splits a straight edge at a hidden node in its middle: the edge now ends there and a new
  /// hidden-chain edge continues to the old end. Returns the new edge.
  ModelSpace::maEdge* SplitHidden(ModelSpace::maEdge* e) {
    using namespace ModelSpace;
    maNode* s = e->FirstNode();
    maNode* t = e->SecondNode();
    maNode* h = Node((s->x + t->x) / 2, (s->y + t->y) / 2);
    h->flags |= kFlagHidden;
    maEdge* f = Edge(h, t);
    // Tip 0 of e now points at h; tip 1 of f takes e's old place in t's ring.
    maTip* before = &e->tips[1];
    for (maTip* x = before->next; x != &e->tips[1]; x = x->next) before = x;
    f->tips[1].next = e->tips[1].next == &e->tips[1] ? &f->tips[1] : e->tips[1].next;
    if (before != &e->tips[1]) before->next = &f->tips[1];
    if (t->first == &e->tips[1]) t->first = &f->tips[1];
    e->tips[1].next = &f->tips[0];
    f->tips[0].next = &e->tips[1];
    h->first = &f->tips[0];
    e->tips[0].node = h;
    f->tips[0].area = e->tips[0].area;
    f->tips[1].area = e->tips[1].area;
    return f;
  }

  /// The flags, labels and positions of every live record, to compare before and after undo.
  struct Image {
    std::vector<std::uint16_t> flags;
    std::vector<std::int16_t> labels;
    std::vector<float> values;
    std::vector<std::string> labelNames;
    friend bool operator==(const Image&, const Image&) = default;
  };
  Image Snapshot() {
    using namespace ModelSpace;
    Image im;
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
      im.flags.push_back(n->flags);
      im.labels.push_back(n->label);
      im.values.insert(im.values.end(), {n->x, n->y, n->spacing});
    }
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) {
      im.flags.push_back(e->flags);
      im.labels.push_back(e->label);
    }
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next()) {
      im.flags.push_back(a->flags);
      im.labels.push_back(a->label);
    }
    CLabelPool::Cursor lc;
    for (maLabel* l = lc.First(doc->GetLabelPool()); l; l = lc.Next()) {
      im.flags.push_back(l->flags);
      im.labelNames.emplace_back(l->name);
    }
    for (int i = 0; i < 3; ++i) {
      im.labels.push_back(static_cast<std::int16_t>(doc->viewSelectionCounts[i]));
      im.labels.push_back(static_cast<std::int16_t>(doc->automationSelectionCounts[i]));
    }
    return im;
  }

  ModelSpace::maArea* exterior = nullptr;
};

}  // namespace model_test
