/*
 * Builds the mesh store of one area from its edge loop: boundary nodes in loop order, a ring of
 * boundary edges joining them, then the node-to-half links and the export numbers. The steps
 * depend on each other by position: node k is the start of boundary edge k, so LinkBoundary needs
 * the nodes of BuildBoundary and an empty edge pool, and AttachBoundaryTips needs the edges.
 * NumberBoundaryForExport walks the loop again in the same order and pairs its numbers with nodes
 * by counting.
 */
#include "model/records/area_cache.h"

#include <cstdlib>
#include <vector>

#include "model/records/walks.h"

namespace ModelSpace {

namespace {

miNode* AddNode(miNodePool& pool, float x, float y) {
  miNode* n = pool.Alloc();
  n->x = x;
  n->y = y;
  return n;
}

/// Inner mesh points of an edge from its first to its second node.
void InnerPoints(const maEdge& e, PointPool& points) {
  points.Clear(false);
  e.GenerateInnerNodes(&points, e.CountInnerNodes(), kNoSpacing, kNoSpacing);
}

}  // namespace

void maAreaCache::Clear(bool release) {
  boundaryNodes.Clear(release);
  interiorNodes.Clear(release);
  edges.Clear(release);
}

bool maAreaCache::BuildBoundary(const maTip* loopStart) {
  if (!boundaryNodes.IsEmpty()) return false;
  if (!loopStart) return true;
  PointPool points;
  std::vector<V2D<float>> list;
  ForEachLoopTip(const_cast<maTip*>(loopStart), [&](maTip* t) {
    const maNode* o = t->Origin();
    AddNode(boundaryNodes, o->x, o->y);
    InnerPoints(*t->edge, points);
    list.clear();
    PointPool::Cursor cursor;
    for (V2D<float>* p = cursor.First(points); p; p = cursor.Next()) list.push_back(*p);
    // Inner points come in the edge's own direction, first to second node; an odd tip runs the
    // other way, so its points are appended in reverse to keep loop order.
    if (t->index & 1) {
      for (auto it = list.rbegin(); it != list.rend(); ++it) AddNode(boundaryNodes, it->x, it->y);
    } else {
      for (const V2D<float>& p : list) AddNode(boundaryNodes, p.x, p.y);
    }
    return true;
  });
  return true;
}

void maAreaCache::LinkBoundary() {
  if (!edges.IsEmpty()) return;  // the boundary edges must be the first mesh edges
  std::vector<miNode*> nodes;
  nodes.reserve(static_cast<std::size_t>(boundaryNodes.GetCount()));
  miNodePool::Cursor cursor;
  for (miNode* n = cursor.First(boundaryNodes); n; n = cursor.Next()) nodes.push_back(n);
  const std::size_t n = nodes.size();
  if (n == 0) return;
  std::vector<miEdge*> list(n);
  for (std::size_t k = 0; k < n; ++k) list[k] = edges.Alloc();
  // Edge k runs from node k to node k + 1, and two halves leave each node. With n = 4, the first
  // half of edge 0 goes from node 0 to node 1, and its next is the second half of edge 3, which
  // goes from node 0 to node 3.
  for (std::size_t k = 0; k < n; ++k) {
    miEdge* e = list[k];
    e->tips[0].head = nodes[(k + 1) % n];
    e->tips[0].index = 0;
    e->tips[0].next = &list[(k + n - 1) % n]->tips[1];
    e->tips[1].head = nodes[k];
    e->tips[1].index = 1;
    e->tips[1].next = &list[(k + 1) % n]->tips[0];
  }
}

void maAreaCache::AttachBoundaryTips() {
  const int n = boundaryNodes.GetCount();
  if (n == 0 || edges.GetCount() < n) return;
  for (int k = 0; k < n; ++k) boundaryNodes.GetAt(k)->tip = &edges.GetAt((k + n - 1) % n)->tips[1];
}

void maAreaCache::ReserveEdges() {
  for (int k = 0; k < storedEdgeCount; ++k) edges.Alloc();
}

void maAreaCache::ReserveInteriorNodes() {
  for (int k = 0; k < storedInteriorCount; ++k) interiorNodes.Alloc();
}

void maAreaCache::NumberBoundaryForExport(const maTip* loopStart, const BoundaryExportNumbering& numbering) {
  const int n = boundaryNodes.GetCount();
  for (int k = 0; k < n && k < edges.GetCount(); ++k) {
    miEdge* e = edges.GetAt(k);
    // Only bit 1 changes; bit 0 must stay, because Twin and OwnerEdge compute addresses from it.
    e->tips[0].index &= ~2;
    e->tips[1].index |= 2;
  }
  if (!loopStart) return;
  auto lookup = [](std::span<const int> table, int i) { return i >= 0 && static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)] : 0; };
  int k = 0;
  ForEachLoopTip(const_cast<maTip*>(loopStart), [&](maTip* t) {
    if (k >= n) return false;
    const int nodeOrdinal = numbering.nodePool ? numbering.nodePool->IndexOf(t->Origin()) : -1;
    boundaryNodes.GetAt(k++)->tag = lookup(numbering.nodeNumbers, nodeOrdinal);
    const int m = t->edge->CountInnerNodes();
    const int edgeOrdinal = numbering.edgePool ? numbering.edgePool->IndexOf(t->edge) : -1;
    // A base of minus the last inner number: the tip runs the inner nodes backwards.
    const int base = lookup(numbering.sideBases, edgeOrdinal < 0 ? -1 : edgeOrdinal * 2 + static_cast<int>(t->index & 1));
    // With three inner nodes, base 5 gives 5, 6, 7 and base -7 gives 7, 6, 5.
    for (int j = 0; j < m && k < n; ++j) boundaryNodes.GetAt(k++)->tag = base >= 0 ? base + j : -base - j;
    return true;
  });
}

}  // namespace ModelSpace
