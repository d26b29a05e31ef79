#include "model/mesh/area_mesh.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <new>
#include <unordered_set>
#include <utility>
#include <vector>

#include <numbers>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/records/area_cache.h"
#include "model/mesh/block_mesh.h"
#include "model/records/model_records.h"
#include "model/records/walks.h"
#include "platform/doc/hint.h"

namespace ModelSpace {

namespace {

/// Sweeps of the smoothing at most; Laplacian relaxation settles long before.
constexpr int kMaxSmoothingSweeps = 10000;
/// Halves of one node's ring at most (a damaged ring never closes).
constexpr int kMaxRingHalves = 1 << 16;

/// What MeshArea changed in the model, to put back when the triangulation fails.
struct MeshChanges {
  struct EdgeBefore {
    maEdge* edge;
    std::int32_t innerCount;
    std::uint16_t flags;
    InnerNodeQueue queue;
  };
  std::vector<EdgeBefore> edges;
  std::vector<maNode*> nodes;
  maArea* area = nullptr;
  std::uint16_t areaFlags = 0;

  void Undo() {
    for (auto it = edges.rbegin(); it != edges.rend(); ++it) {
      maEdge* e = it->edge;
      e->BeforeChange();
      e->innerQueue.swap(it->queue);
      e->innerCount = it->innerCount;
      e->SetFlags(it->flags);
    }
    for (maNode* n : nodes) n->SetFlags(n->flags & static_cast<std::uint16_t>(~kNodeMeshed));
    if (area) area->SetFlags(areaFlags);
  }
};

std::int32_t Failed(std::int32_t count) { return -std::max(count, 2); }

/// The first half of MeshArea: the store's boundary ring, the loop's inner nodes fixed and
/// counted, the area marked meshed. False when the area has nothing to mesh (count stays) or
/// cannot be meshed (failed set).
bool PrepareArea(maArea* area, std::int32_t& count, MeshChanges& changes, bool& failed) {
  failed = false;
  if (!area || !area->cache) {
    failed = true;
    return false;
  }
  if (!area->start || area->IsPoint()) return false;  // nothing bounds an interior
  maAreaCache& store = *area->cache;
  if (!store.IsEmpty()) {
    failed = true;
    return false;
  }

  store.BuildBoundary(area->StartTip());
  store.LinkBoundary();
  store.AttachBoundaryTips();

  ForEachLoopTip(area->StartTip(), [&](maTip* t) {
    maEdge* e = t->edge;
    if (!(e->flags & kEdgeFixed)) {
      changes.edges.push_back({e, e->innerCount, e->flags, e->innerQueue});
      e->FixInnerNodes();
      count += std::max(e->innerCount, 0);
    }
    maNode* n = t->Origin();
    if (n && !(n->flags & kNodeMeshed)) {
      n->SetFlags(n->flags | kNodeMeshed);
      changes.nodes.push_back(n);
      ++count;
    }
    return true;
  });
  if (!(area->flags & kAreaMeshed)) {
    changes.area = area;
    changes.areaFlags = area->flags;
    area->SetFlags(area->flags | kAreaMeshed);
  }
  return true;
}

/// MeshArea; without putBack a failure leaves the flags set and the store as the
/// triangulation left it.
std::int32_t MeshAreaAndCount(maArea* area, std::int32_t count, bool putBack) {
  MeshChanges changes;
  bool failed = false;
  if (!PrepareArea(area, count, changes, failed)) return failed ? Failed(count) : count;
  maAreaCache& store = *area->cache;

  std::int32_t result = 0;
  try {
    result = MeshBlock(area, count);
  } catch (const std::bad_alloc&) {
    if (putBack) {
      changes.Undo();
      store.Clear(false);
    }
    throw;
  } catch (...) {
    // Crossing constraints reported by the triangulation library and the like.
    result = Failed(count);
  }
  if (result < 0 && putBack) {
    changes.Undo();
    store.Clear(false);
  }
  return result;
}

}  // namespace

std::int32_t MeshArea(maArea* area, std::int32_t count) { return MeshAreaAndCount(area, count, true); }

std::vector<std::int32_t> MeshAreaBatch(std::span<maArea* const> areas, std::int32_t count) {
  const std::size_t n = areas.size();
  std::vector<std::int32_t> results;
  results.reserve(n);
  // The model's records change in order, one area after the other, as MeshArea changes them;
  // only the stores' own work is shared out.
  std::vector<MeshChanges> changes(n);
  std::vector<std::int32_t> totals(n);
  std::vector<char> prepared(n, 0);
  std::size_t end = n;
  bool failed = false;
  for (std::size_t k = 0; k < n && !failed; ++k) {
    std::int32_t total = k == 0 ? count : totals[k - 1];
    prepared[k] = PrepareArea(areas[k], total, changes[k], failed) ? 1 : 0;
    totals[k] = total;
    if (failed) end = k + 1;
  }
  // Puts back the areas from first on, the latest first.
  const auto putBack = [&](std::size_t first) {
    for (std::size_t k = end; k-- > first;) {
      if (!prepared[k]) continue;
      changes[k].Undo();
      areas[k]->cache->Clear(false);
    }
  };

  // Each store on its own: triangulated, written and smoothed. A store's result is its
  // interior node count, or below -1 for a failure; running out of memory is kept for later.
  constexpr std::int32_t kOutOfMemory = INT32_MIN;
  std::vector<std::int32_t> interior(end, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, end, 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t k = r.begin(); k != r.end(); ++k) {
      if (!prepared[k]) continue;
      maAreaCache& store = *areas[k]->cache;
      try {
        BlockMeshJob job;
        job.Triangulate(store);
        interior[k] = job.Write(store, 0);
      } catch (const std::bad_alloc&) {
        interior[k] = kOutOfMemory;
        continue;
      }
      if (interior[k] >= 0) SmoothMesh(areas[k]);
    }
  });

  // The results in order, as one area after the other gives them.
  std::int32_t total = count;
  for (std::size_t k = 0; k < end; ++k) {
    if (!prepared[k]) {
      // Nothing to mesh (the total stays), or the last area, which failed before its store
      // was built.
      if (failed && k + 1 == end) {
        results.push_back(Failed(total));
        return results;
      }
      results.push_back(total);
      continue;
    }
    // The totals of the preparation ran on from the first area without interiors.
    const std::int32_t boundaryTotal = totals[k] - (k == 0 ? count : totals[k - 1]) + total;
    if (interior[k] == kOutOfMemory) {
      putBack(k);
      throw std::bad_alloc();
    }
    if (interior[k] < 0) {
      results.push_back(Failed(boundaryTotal));
      putBack(k);
      return results;
    }
    total = boundaryTotal + interior[k];
    results.push_back(total);
  }
  return results;
}

namespace {

/// The squared sine of the smallest angle of the triangle (p, a, b), which runs clockwise in a
/// node's ring; -1 when it does not. The smallest angle lies between the two longest sides.
double CornerQuality(double px, double py, const miNode* a, const miNode* b) {
  const double ax = a->x - px, ay = a->y - py, bx = b->x - px, by = b->y - py;
  const double twiceArea = ay * bx - ax * by;
  if (!(twiceArea > 0)) return -1;
  const double la = ax * ax + ay * ay, lb = bx * bx + by * by;
  const double cx = a->x - b->x, cy = a->y - b->y, lc = cx * cx + cy * cy;
  const double shortest = std::min({la, lb, lc});
  const double product = shortest == la ? lb * lc : (shortest == lb ? la * lc : la * lb);
  return product > 0 ? twiceArea * twiceArea / product : -1;
}

/// The smallest CornerQuality of a node's star with the node at (px, py).
double StarQuality(double px, double py, const std::vector<miTip*>& ring) {
  double q = 1;
  for (const miTip* h : ring) q = std::min(q, CornerQuality(px, py, h->head, h->next->head));
  return q;
}

/// Below this smallest angle of its star (sin^2 26 degrees, the triangulation's bound) a
/// smoothed node is given a position between its smoothed and its triangulated one back.
constexpr double kRepairQuality = 0.19216926233717085;
/// A star the triangulation left under 20 degrees (sin^2) is the boundary's doing: the
/// averaging stands there.
constexpr double kPoorQuality = 0.116977778440511;

/// The interior nodes' rings, closed within kMaxRingHalves, or empty for a broken ring.
bool NodeRing(miNode* node, std::vector<miTip*>& ring) {
  ring.clear();
  for (miTip* h = node->tip; h && static_cast<int>(ring.size()) < kMaxRingHalves; h = h->next) {
    if (!h->head) break;
    ring.push_back(h);
    if (h->next == node->tip) break;
  }
  return !ring.empty() && ring.back()->next == node->tip;
}

/// The averaging can squeeze a triangle at a piece's boundary below the angle the
/// triangulation gave it. Every node whose star ends under kRepairQuality and under what it
/// had before the smoothing (`given`, at least kPoorQuality) is moved back towards where the triangulation put it, to
/// the first of a few steps that betters its star; passes repeat while one does. Meshes
/// without such a star are left exactly as smoothed.
void RepairSqueezedStars(const std::vector<miNode*>& interior, const std::vector<std::pair<float, float>>& start,
                         const std::vector<double>& given) {
  std::vector<miTip*> ring;
  for (int pass = 0; pass < 8; ++pass) {
    bool moved = false;
    for (std::size_t k = 0; k < interior.size(); ++k) {
      miNode* node = interior[k];
      if (!NodeRing(node, ring)) continue;
      const double now = StarQuality(node->x, node->y, ring);
      if (now >= kRepairQuality || now >= given[k] || given[k] < kPoorQuality) continue;
      const auto [x0, y0] = start[k];
      for (const float t : {0.25f, 0.5f, 0.75f, 1.0f}) {
        const float x = node->x + t * (x0 - node->x), y = node->y + t * (y0 - node->y);
        if (StarQuality(x, y, ring) > now) {
          node->x = x;
          node->y = y;
          moved = true;
          break;
        }
      }
    }
    if (!moved) return;
  }
}

}  // namespace

void SmoothMesh(maArea* area) {
  if (!area || !area->cache) return;
  maAreaCache& store = *area->cache;

  float smallest = FLT_MAX;
  for (int k = 0; k < store.BoundaryNodeCount(); ++k) {
    const miEdge* e = store.BoundaryEdge(k);
    if (!e || !e->tips[0].head || !e->tips[1].head) break;
    const float dx = e->tips[0].head->x - e->tips[1].head->x;
    const float dy = e->tips[0].head->y - e->tips[1].head->y;
    smallest = std::min(smallest, dx * dx + dy * dy);
  }
  const float tol = std::max(smallest * 0.0001f, std::ldexp(1.0f, -23));

  std::vector<miNode*> interior;
  interior.reserve(static_cast<std::size_t>(store.interiorNodes.GetCount()));
  miNodePool::Cursor cursor;
  for (miNode* n = cursor.First(store.interiorNodes); n; n = cursor.Next()) interior.push_back(n);

  std::vector<std::pair<float, float>> start;
  std::vector<double> given;
  start.reserve(interior.size());
  given.reserve(interior.size());
  std::vector<miTip*> ring;
  for (miNode* n : interior) {
    start.emplace_back(n->x, n->y);
    given.push_back(NodeRing(n, ring) ? StarQuality(n->x, n->y, ring) : 0.0);
  }

  for (int sweep = 0; sweep < kMaxSmoothingSweeps; ++sweep) {
    bool settled = true;
    for (miNode* node : interior) {
      ring.clear();
      for (miTip* h = node->tip; h && static_cast<int>(ring.size()) < kMaxRingHalves; h = h->next) {
        if (!h->head) break;
        ring.push_back(h);
        if (h->next == node->tip) break;
      }
      if (ring.empty() || ring.back()->next != node->tip) continue;  // broken ring: leave it
      float sx = 0, sy = 0;
      for (const miTip* h : ring) {
        sx += h->head->x;
        sy += h->head->y;
      }
      const float inv = 1.0f / static_cast<float>(ring.size());
      const float cx = sx * inv, cy = sy * inv;
      bool movable = true;
      for (const miTip* h : ring) {
        const miNode* a = h->head;
        const miNode* b = h->next->head;
        if ((a->x - cx) * (b->y - cy) - (a->y - cy) * (b->x - cx) > 0) {
          movable = false;
          break;
        }
      }
      if (!movable) continue;  // a node that may not move keeps the sweep's answer as it was
      const float dx = cx - node->x, dy = cy - node->y;
      node->x = cx;
      node->y = cy;
      settled = settled && dx * dx + dy * dy <= tol;
    }
    if (settled) break;
  }
  RepairSqueezedStars(interior, start, given);
}

void MeshAreaInDocument(CModelDocImpl& document, maArea* area) {
  if (!area || !area->cache) throw MeshFailure(kMessageMeshFailed, area, "mesh store");
  if (area->IsMeshed()) return;
  ClearAreaCache(area->cache, false);
  const std::int32_t result = MeshArea(area, document.meshNodeCount);
  if (result < 0) throw MeshFailure(kMessageMeshFailed, area, "triangulation");
  SmoothMesh(area);
  document.meshNodeCount = result;
  document.UpdateAllViews(nullptr, 10, kv::doc::HintObject::Of(area));
}

void MeshAreasInDocument(CModelDocImpl& document, std::span<maArea* const> areas) {
  // The pieces' triangulations and smoothing run side by side; the records change in the
  // list's order, so the mesh and the totals are those of meshing one piece after the other.
  std::vector<maArea*> open;
  open.reserve(areas.size());
  std::unordered_set<const maArea*> listed;
  for (maArea* area : areas) {
    if (!area || !area->cache) {
      // The areas before it are meshed, as one call after the other would leave them.
      if (!open.empty()) MeshAreasInDocument(document, open);
      throw MeshFailure(kMessageMeshFailed, area, "mesh store");
    }
    if (area->IsMeshed() || !listed.insert(area).second) continue;
    ClearAreaCache(area->cache, false);
    open.push_back(area);
  }
  const std::vector<std::int32_t> results = MeshAreaBatch(open, document.meshNodeCount);
  for (std::size_t k = 0; k < results.size(); ++k) {
    if (results[k] < 0) throw MeshFailure(kMessageMeshFailed, open[k], "triangulation");
    document.meshNodeCount = results[k];
    document.UpdateAllViews(nullptr, 10, kv::doc::HintObject::Of(open[k]));
  }
}

void RemeshRestoredArea(maArea* area) {
  if (!area || !area->cache) return;
  ClearAreaCache(area->cache, false);
  // The restored flags stand: a boundary that cannot be meshed leaves the store empty.
  if (MeshAreaAndCount(area, 0, false) >= 0)
    SmoothMesh(area);
  else
    ClearAreaCache(area->cache, false);
}

AreaMeshQuality MeasureAreaMesh(const maAreaCache& store) {
  AreaMeshQuality q;
  const int edgeCount = store.edges.GetCount();
  const int bound = 2 * edgeCount + 2;

  // Node rings: every half of a node's ring leaves that node, and the ring closes.
  auto ringCloses = [&](const miNode* node) {
    const miTip* h = node->tip;
    if (!h) return false;
    for (int steps = 0; steps < bound; ++steps) {
      if (!h || h->Origin() != node) return false;
      h = h->next;
      if (h == node->tip) return true;
    }
    return false;
  };
  miNodePool::Cursor nc;
  for (miNode* n = nc.First(store.boundaryNodes); n; n = nc.Next()) q.ringsClosed &= ringCloses(n);
  for (miNode* n = nc.First(store.interiorNodes); n; n = nc.Next()) q.ringsClosed &= ringCloses(n);

  // Faces lie to the left of their halves; the boundary edges' second halves run round the
  // outside.
  std::unordered_set<const miTip*> outside, seen;
  for (int k = 0; k < store.BoundaryNodeCount(); ++k)
    if (const miEdge* e = store.BoundaryEdge(k)) outside.insert(&e->tips[1]);
  double minAngle = 180;
  MemPoolT<miEdge>::Cursor ec;
  for (miEdge* e = ec.First(store.edges); e; e = ec.Next()) {
    for (miTip& start : e->tips) {
      if (seen.count(&start)) continue;
      std::vector<const miTip*> face;
      const miTip* h = &start;
      bool closed = false, outer = false;
      for (int steps = 0; steps < bound && h; ++steps) {
        seen.insert(h);
        face.push_back(h);
        outer |= outside.count(h) != 0;
        h = h->Twin()->next;
        if (h == &start) {
          closed = true;
          break;
        }
      }
      if (!closed) {
        q.ringsClosed = false;
        continue;
      }
      if (outer) continue;
      if (face.size() != 3) {
        ++q.otherFaces;
        continue;
      }
      ++q.triangles;
      double px[3], py[3];
      for (int i = 0; i < 3; ++i) {
        const miNode* o = face[static_cast<std::size_t>(i)]->Origin();
        px[i] = o->x;
        py[i] = o->y;
      }
      const double twice = (px[1] - px[0]) * (py[2] - py[0]) - (py[1] - py[0]) * (px[2] - px[0]);
      q.area += twice / 2;
      if (twice == 0) {
        ++q.degenerate;
        continue;
      }
      if (twice < 0) ++q.inverted;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double ax = px[j] - px[i], ay = py[j] - py[i], bx = px[k] - px[i], by = py[k] - py[i];
        const double angle = std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by);
        minAngle = std::min(minAngle, angle * 180 / std::numbers::pi);
      }
    }
  }
  q.minAngleDegrees = q.triangles > q.degenerate ? minAngle : 0;
  return q;
}

}  // namespace ModelSpace
