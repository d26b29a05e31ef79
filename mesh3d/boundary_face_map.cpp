#include "mesh3d/boundary_face_map.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <array>
#include <limits>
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

const BoundaryFaceMap::FaceRef* BoundaryFaceMap::find(const Key& k) const {
  if (const auto c = changes_.find(k); c != changes_.end()) return c->second ? &*c->second : nullptr;
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), k, [](const auto& e, const Key& key) { return e.first < key; });
  return at != sorted_.end() && at->first == k ? &at->second : nullptr;
}

void BoundaryFaceMap::set(const Key& k, FaceRef r) {
  if (find(k) == nullptr) ++size_;
  changes_[k] = r;
}

std::size_t BoundaryFaceMap::erase(const Key& k) {
  if (find(k) == nullptr) return 0;
  --size_;
  // A key of the list stays marked as removed; one added since goes.
  const auto at = std::lower_bound(sorted_.begin(), sorted_.end(), k, [](const auto& e, const Key& key) { return e.first < key; });
  if (at != sorted_.end() && at->first == k)
    changes_[k] = std::nullopt;
  else
    changes_.erase(k);
  return 1;
}

void BoundaryFaceMap::store(const Key& k, FaceRef r) {
  for (int s = 0; s < 3; ++s) set(rotated(k, s), r);
}

void BoundaryFaceMap::eraseRotations(const Key& k) {
  for (int s = 0; s < 3; ++s) erase(rotated(k, s));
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
  // Of equal keys the last given wins, as when stored one by one.
  const auto kept = [&](std::size_t i) { return i + 1 == keys.size() || keys[i + 1].first != keys[i].first; };
  if (size_ != 0 || !sorted_.empty() || !changes_.empty()) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      if (kept(i)) set(keys[i].first, faces[keys[i].second]);
    return;
  }
  // An empty map takes them as its list, filled side by side in fixed blocks (each block's
  // entries counted first) and apart from the map's own fields: two maps are often filled side
  // by side, and their fields may share a cache line.
  constexpr std::size_t block = 16384;
  const std::size_t blocks = (keys.size() + block - 1) / block;
  std::vector<std::size_t> start(blocks + 1, 0);
  tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
    for (std::size_t i = b * block, to = std::min(keys.size(), i + block); i < to; ++i) start[b + 1] += kept(i);
  });
  for (std::size_t b = 0; b < blocks; ++b) start[b + 1] += start[b];
  std::vector<std::pair<Key, FaceRef>> list(start[blocks]);
  tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
    std::size_t at = start[b];
    for (std::size_t i = b * block, to = std::min(keys.size(), i + block); i < to; ++i)
      if (kept(i)) list[at++] = {keys[i].first, faces[keys[i].second]};
  });
  sorted_ = std::move(list);
  size_ = sorted_.size();
}

void BoundaryFaceMap::toggleFace(Cell c, int i) {
  const Key k = faceKey(c, i);
  const Key twin{k[0], k[2], k[1]};
  if (find(twin) != nullptr)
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

std::map<BoundaryFaceMap::Key, BoundaryFaceMap::FaceRef> BoundaryFaceMap::entries() const {
  std::map<Key, FaceRef> out;
  walk(0, sorted_.size(), changes_.begin(), changes_.end(), [&](const Key& k, const FaceRef& r) {
    out.emplace_hint(out.end(), k, r);
    return false;
  });
  return out;
}

template <class F>
bool BoundaryFaceMap::walk(std::size_t from, std::size_t to, Changes::const_iterator changeFrom,
                           Changes::const_iterator changeTo, F&& f) const {
  std::size_t at = from;
  auto change = changeFrom;
  while (at < to || change != changeTo) {
    if (change == changeTo || (at < to && sorted_[at].first < change->first)) {
      if (f(sorted_[at].first, sorted_[at].second)) return true;
      ++at;
      continue;
    }
    // A change replaces or removes the list's entry of its key.
    if (at < to && sorted_[at].first == change->first) ++at;
    if (change->second && f(change->first, *change->second)) return true;
    ++change;
  }
  return false;
}

std::vector<std::pair<std::size_t, BoundaryFaceMap::Changes::const_iterator>> BoundaryFaceMap::pieces() const {
  constexpr std::size_t piece = 8192;
  std::vector<std::pair<std::size_t, Changes::const_iterator>> out{{0, changes_.begin()}};
  for (std::size_t at = piece; at < sorted_.size(); at += piece) {
    // A piece starts with the first key of its vertex.
    const std::int32_t a = sorted_[at].first[0];
    if (a == sorted_[out.back().first].first[0]) continue;
    std::size_t start = at;
    while (sorted_[start - 1].first[0] == a) --start;
    const Key first{a, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min()};
    out.emplace_back(start, changes_.lower_bound(first));
  }
  return out;
}

namespace {

// The first piece's finding (one that is not none), of those found side by side in the pieces.
template <class Hit, class IsNone, class Search>
Hit firstOfPieces(std::size_t count, IsNone&& isNone, Search&& search) {
  if (count == 1) return search(0);
  std::vector<Hit> found(count);
  tbb::parallel_for(std::size_t(0), count, [&](std::size_t p) { found[p] = search(p); });
  for (const Hit& h : found)
    if (!isNone(h)) return h;
  return Hit();
}

}  // namespace

BoundaryFaceMap::EdgeHit BoundaryFaceMap::findRepeatedEdge() const {
  const auto cut = pieces();
  return firstOfPieces<EdgeHit>(cut.size(), [](const EdgeHit& h) { return h.cell == Cell(); }, [&](std::size_t p) {
    const std::size_t to = p + 1 < cut.size() ? cut[p + 1].first : sorted_.size();
    const auto changeTo = p + 1 < cut.size() ? cut[p + 1].second : changes_.end();
    EdgeHit hit;
    bool started = false;
    Key last{};
    FaceRef lastRef;
    walk(cut[p].first, to, cut[p].second, changeTo, [&](const Key& k, const FaceRef& r) {
      if (started && last[0] == k[0] && last[1] == k[1]) {
        hit = {lastRef.cell, positionOfIndex(lastRef.cell, last[0]), positionOfIndex(lastRef.cell, last[1])};
        return true;
      }
      started = true;
      last = k;
      lastRef = r;
      return false;
    });
    return hit;
  });
}

BoundaryFaceMap::Vertex BoundaryFaceMap::findPinchedVertex() const {
  // The triangles starting at a vertex are one run of keys; the fan is followed inside a copy
  // of the run's edges (the first key at or after the one sought, as a search of the map
  // would find it), not by searches through the whole map.
  const auto pinchedIn = [](std::int32_t a, const FaceRef& first, const std::vector<std::array<std::int32_t, 2>>& edges) {
    const std::size_t j = edges.size();
    const auto pinched = [&] { return first.cell->vertex(positionOfIndex(first.cell, a)); };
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
    return Vertex();
  };
  const auto cut = pieces();
  return firstOfPieces<Vertex>(cut.size(), [](const Vertex& v) { return v == Vertex(); }, [&](std::size_t p) {
    const std::size_t to = p + 1 < cut.size() ? cut[p + 1].first : sorted_.size();
    const auto changeTo = p + 1 < cut.size() ? cut[p + 1].second : changes_.end();
    std::vector<std::array<std::int32_t, 2>> edges;
    std::int32_t a = 0;
    FaceRef first;
    Vertex found;
    const bool hit = walk(cut[p].first, to, cut[p].second, changeTo, [&](const Key& k, const FaceRef& r) {
      if (!edges.empty() && k[0] != a) {
        found = pinchedIn(a, first, edges);
        if (found != Vertex()) return true;
        edges.clear();
      }
      if (edges.empty()) a = k[0], first = r;
      edges.push_back({k[1], k[2]});
      return false;
    });
    if (!hit && !edges.empty()) found = pinchedIn(a, first, edges);
    return found;
  });
}

}  // namespace kv::mesh3d
