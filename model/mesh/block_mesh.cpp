/*
 * Turns the boundary ring held in an area's mesh store into a full mesh, in a reading step and a
 * writing step. Triangulate copies the ring's points out, runs the triangulator and keeps the
 * outcome in the job's state instead of letting an exception out. Write turns that state into a
 * new node total, a negative failure number or std::bad_alloc. Both steps rest on one numbering:
 * node k and edge k of the ring, in pool order, are point k and segment k of the mesh, and
 * interior ones follow from n on.
 */
#include "model/mesh/block_mesh.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "model/records/area_cache.h"
#include "model/records/model_records.h"

namespace ModelSpace {

namespace {

// Keeps failures below -1 even for tiny totals: count 57 gives -57, while 0 and 1 both give -2.
std::int32_t Failure(std::int32_t count) { return -std::max(count, 2); }

// The boundary edges in loop order, or empty when the store does not hold exactly a linked
// boundary ring: one edge per boundary node, edge k's first half from node k to node k+1,
// every boundary node with a tip, no interior node.
std::vector<miEdge*> BoundaryRing(const maAreaCache& store) {
  std::vector<miEdge*> ring;
  const int n = store.BoundaryNodeCount();
  // Interior nodes or more edges than boundary nodes mean that the store is already meshed, or is
  // no bare ring.
  if (!store.interiorNodes.IsEmpty() || store.edges.GetCount() != n) return ring;
  std::vector<miNode*> nodes;
  nodes.reserve(n);
  miNodePool::Cursor nc(store.boundaryNodes);
  for (miNode* p = nc.Item(); p; p = nc.Next()) nodes.push_back(p);
  ring.reserve(n);
  MemPoolT<miEdge>::Cursor ec(store.edges);
  for (miEdge* e = ec.Item(); e; e = ec.Next()) ring.push_back(e);
  if (static_cast<int>(nodes.size()) != n || static_cast<int>(ring.size()) != n) return {};
  for (int k = 0; k < n; ++k) {
    const miEdge* e = ring[k];
    // The first half has an even index and the second an odd one. The modulo closes the ring: with
    // n = 4, edge 3 must lead from node 3 back to node 0.
    if ((e->tips[0].index & 1) != 0 || (e->tips[1].index & 1) != 1 || e->tips[0].head != nodes[(k + 1) % n] ||
        e->tips[1].head != nodes[k] || !nodes[k]->tip)
      return {};
  }
  return ring;
}

}  // namespace

std::int32_t ExtractTriangulation(maAreaCache& store, const BlockMesh& mesh) {
  const int n = store.BoundaryNodeCount();
  if (mesh.boundaryCount != n) throw std::invalid_argument("mesh store: the mesh is not of this boundary");

  std::vector<miNode*> nodes;
  nodes.reserve(n + mesh.interior.size());
  std::vector<miEdge*> edges;
  edges.reserve(n + mesh.interiorEdges.size());
  {
    miNodePool::Cursor nc(store.boundaryNodes);
    for (miNode* p = nc.Item(); p; p = nc.Next()) nodes.push_back(p);
    MemPoolT<miEdge>::Cursor ec(store.edges);
    for (miEdge* e = ec.Item(); e && static_cast<int>(edges.size()) < n; e = ec.Next()) edges.push_back(e);
  }
  if (static_cast<int>(nodes.size()) != n || static_cast<int>(edges.size()) != n)
    throw std::invalid_argument("mesh store: no boundary ring");

  // What writing changes, to put back on failure: the two pools' allocation, the boundary
  // halves' links and the boundary nodes' tips.
  const MemPool::State interiorState = store.interiorNodes.GetState();
  const MemPool::State edgeState = store.edges.GetState();
  std::vector<miTip*> boundaryNext(2 * n);
  std::vector<miTip*> boundaryTip(n);
  for (int k = 0; k < n; ++k) {
    boundaryNext[2 * k] = edges[k]->tips[0].next;
    boundaryNext[2 * k + 1] = edges[k]->tips[1].next;
    boundaryTip[k] = nodes[k]->tip;
  }

  try {
    // Appending in mesh order gives interior[j] the number n + j, which the edges and triangles
    // refer to.
    for (const BlockPoint& p : mesh.interior) {
      miNode* node = store.interiorNodes.Alloc();
      node->tag = 0;
      node->x = static_cast<float>(p.x);
      node->y = static_cast<float>(p.y);
      node->tip = nullptr;
      nodes.push_back(node);
    }
    const auto node = [&](std::int32_t k) -> miNode* {
      // Thrown inside the try block, so a bad number also takes the rollback path.
      if (k < 0 || static_cast<std::size_t>(k) >= nodes.size()) throw std::out_of_range("mesh: node number");
      return nodes[k];
    };
    for (const auto& [from, to] : mesh.interiorEdges) {
      miNode* x = node(from);
      miNode* y = node(to);
      miEdge* e = store.edges.Alloc();
      e->tips[0] = {0, nullptr, y};
      e->tips[1] = {1, nullptr, x};
      // The first edge met at an interior node supplies its tip, a half leaving that node.
      // Boundary nodes that have a tip keep it.
      if (!x->tip) x->tip = &e->tips[0];
      if (!y->tip) y->tip = &e->tips[1];
      edges.push_back(e);
    }
    const auto half = [&](std::int32_t h) -> miTip* {
      if (h < 0 || static_cast<std::size_t>(h / 2) >= edges.size()) throw std::out_of_range("mesh: half number");
      // Half 19, for example, is the second half of edge 9.
      return &edges[h / 2]->tips[h & 1];
    };
    // At every corner the half towards the counterclockwise predecessor steps, clockwise, to
    // the half towards the successor. Halves outside the block keep the ring's links.
    for (const BlockTriangle& t : mesh.triangles) {
      // half[0] runs from node[2] to node[1], and the twin of half[1] from node[2] to node[0], so
      // the first link below turns around node[2]. The other two do the same at node[0] and
      // node[1].
      miTip* h0 = half(t.half[0]);
      miTip* h1 = half(t.half[1]);
      miTip* h2 = half(t.half[2]);
      h0->next = h1->Twin();
      h1->next = h2->Twin();
      h2->next = h0->Twin();
    }
  } catch (...) {
    store.interiorNodes.SetState(interiorState);
    store.edges.SetState(edgeState);
    // Only the first n entries are touched, because the later ones point to nodes and edges that
    // the pools have just given up.
    for (int k = 0; k < n; ++k) {
      edges[k]->tips[0].next = boundaryNext[2 * k];
      edges[k]->tips[1].next = boundaryNext[2 * k + 1];
      nodes[k]->tip = boundaryTip[k];
    }
    throw;
  }
  return static_cast<std::int32_t>(mesh.interior.size());
}

bool ReadBoundaryPoints(const maAreaCache& store, std::vector<BlockPoint>& points) {
  points.clear();
  const std::vector<miEdge*> ring = BoundaryRing(store);
  if (ring.empty()) return false;
  points.reserve(ring.size());
  // The second half's head is the node where edge k starts, so point k is node k.
  for (const miEdge* e : ring) points.push_back({e->tips[1].head->x, e->tips[1].head->y});
  return true;
}

void BlockMeshJob::Triangulate(const maAreaCache& store) {
  mesh = BlockMesh{};
  try {
    std::vector<BlockPoint> points;
    if (!ReadBoundaryPoints(store, points)) {
      // An empty ring is returned for both cases, so the node count tells a store without boundary
      // from one that is not a bare ring.
      state = store.BoundaryNodeCount() > 0 ? State::Failed : State::Empty;
      return;
    }
    mesh = TriangulateBlock(points);
    state = State::Ready;
  } catch (const std::bad_alloc&) {
    mesh = BlockMesh{};
    state = State::OutOfMemory;
  } catch (...) {
    // A boundary that crosses or touches itself, or anything else the library refused.
    mesh = BlockMesh{};
    state = State::Failed;
  }
}

// The store must still hold the ring that Triangulate read, since only its node count is compared
// with the mesh.
std::int32_t BlockMeshJob::Write(maAreaCache& store, std::int32_t count) {
  switch (state) {
    case State::Empty:
      return count;
    case State::Failed:
      return Failure(count);
    case State::OutOfMemory:
      throw std::bad_alloc();
    case State::Ready:
      break;
  }
  try {
    return count + ExtractTriangulation(store, mesh);
  } catch (...) {
    // Memory running out here, unlike in Triangulate, gives a failure number, with the store
    // already rolled back.
    return Failure(count);
  }
}

std::int32_t MeshBlock(maAreaCache& store, std::int32_t count) {
  BlockMeshJob job;
  job.Triangulate(store);
  return job.Write(store, count);
}

std::int32_t MeshBlock(maArea* area, std::int32_t count) {
  if (!area || !area->cache) return Failure(count);
  return MeshBlock(*area->cache, count);
}

}  // namespace ModelSpace
