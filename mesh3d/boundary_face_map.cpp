#include "mesh3d/boundary_face_map.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <vector>

namespace kv::mesh3d {
namespace {

// Local vertex positions of face i, ordered so that the face is seen from inside the cell.
constexpr int kFaceVertices[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};

BoundaryFaceMap::Key rotated(const BoundaryFaceMap::Key& k, int r) {
  return {k[r % 3], k[(r + 1) % 3], k[(r + 2) % 3]};
}

int positionOfIndex(BoundaryFaceMap::Cell c, std::int32_t index) {
  for (int i = 0; i < 4; ++i)
    if (c->vertex(i)->index == index) return i;
  return -1;
}

}  // namespace

BoundaryFaceMap::Key BoundaryFaceMap::faceKey(Cell c, int i) {
  const int* t = kFaceVertices[i];
  return {c->vertex(t[0])->index, c->vertex(t[1])->index, c->vertex(t[2])->index};
}

void BoundaryFaceMap::store(const Key& k, FaceRef r) {
  for (int s = 0; s < 3; ++s) map_[rotated(k, s)] = r;
}

void BoundaryFaceMap::eraseRotations(const Key& k) {
  for (int s = 0; s < 3; ++s) map_.erase(rotated(k, s));
}

void BoundaryFaceMap::insertFace(Cell c, int i) { store(faceKey(c, i), {c, i}); }

void BoundaryFaceMap::insertFaces(const std::vector<FaceRef>& faces) {
  // The keys are made and sorted side by side; they are distinct (each with its face's
  // place), so their order does not depend on threads.
  std::vector<std::pair<Key, std::size_t>> keys(3 * faces.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t f = r.begin(); f != r.end(); ++f) {
      const Key k = faceKey(faces[f].cell, faces[f].face);
      for (int s = 0; s < 3; ++s) keys[3 * f + static_cast<std::size_t>(s)] = {rotated(k, s), f};
    }
  });
  tbb::parallel_sort(keys.begin(), keys.end());
  // Into an empty map the sorted keys go at its end, each in constant time.
  const bool fresh = map_.empty();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Of equal keys the last given wins, as when stored one by one.
    if (i + 1 < keys.size() && keys[i + 1].first == keys[i].first) continue;
    if (fresh) {
      map_.emplace_hint(map_.end(), keys[i].first, faces[keys[i].second]);
      continue;
    }
    auto at = map_.lower_bound(keys[i].first);
    if (at != map_.end() && at->first == keys[i].first)
      at->second = faces[keys[i].second];
    else
      map_.emplace_hint(at, keys[i].first, faces[keys[i].second]);
  }
}

void BoundaryFaceMap::toggleFace(Cell c, int i) {
  const Key k = faceKey(c, i);
  const Key twin{k[0], k[2], k[1]};
  if (map_.count(twin) != 0)
    eraseRotations(twin);
  else
    store(k, {c, i});
}

void BoundaryFaceMap::addCell(Cell c) {
  for (int i = 0; i < 4; ++i) toggleFace(c, i);
}

void BoundaryFaceMap::removeCell(Cell c) {
  for (int i = 0; i < 4; ++i) {
    const Cell n = c->neighbor(i);
    if (n == Cell()) {
      eraseRotations(faceKey(c, i));
      continue;
    }
    int j = 3;
    for (int k = 0; k < 3; ++k)
      if (n->neighbor(k) == c) {
        j = k;
        break;
      }
    toggleFace(n, j);
  }
}

BoundaryFaceMap::EdgeHit BoundaryFaceMap::findRepeatedEdge() const {
  if (map_.empty()) return {};
  for (auto it = map_.begin(), next = std::next(it); next != map_.end(); it = next, ++next) {
    if (it->first[0] == next->first[0] && it->first[1] == next->first[1]) {
      const Cell c = it->second.cell;
      return {c, positionOfIndex(c, it->first[0]), positionOfIndex(c, it->first[1])};
    }
  }
  return {};
}

BoundaryFaceMap::Vertex BoundaryFaceMap::findPinchedVertex() const {
  // The triangles starting at a vertex are one run of keys; the fan is followed inside a copy
  // of the run's edges (the first key at or after the one sought, as a search of the map
  // would find it), not by searches through the whole map.
  std::vector<std::array<std::int32_t, 2>> edges;
  auto run = map_.begin();
  while (run != map_.end()) {
    const std::int32_t a = run->first[0];
    edges.clear();
    auto end = run;
    while (end != map_.end() && end->first[0] == a) {
      edges.push_back({end->first[1], end->first[2]});
      ++end;
    }
    const std::size_t j = edges.size();
    const auto pinched = [&] { return run->second.cell->vertex(positionOfIndex(run->second.cell, a)); };
    // Follow the fan around a; it cannot be longer than the run, so at most j steps.
    std::size_t k = 0, at = 0;
    for (;;) {
      const std::int32_t next = edges[at][1];
      std::size_t found = 0;
      while (found < j && edges[found][0] < next) ++found;
      if (found == j || edges[found][0] != next) return pinched();
      ++k;
      if (found == 0) break;
      if (k > j) return pinched();
      at = found;
    }
    if (k != j) return pinched();
    run = end;
  }
  return {};
}

}  // namespace kv::mesh3d
