#include "mesh3d/meshkit/delaunay_flips.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv::meshkit {

namespace {

using V3 = std::array<double, 3>;

V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3& a, const V3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// The angle between x and y, whose dot product is xy.
double angleOf(const V3& x, const V3& y, double xy) {
  const V3 c = cross(x, y);
  return std::atan2(std::sqrt(dot(c, c)), xy);
}

// Past this the angles facing an edge are taken to exceed 180 degrees: an edge of four
// (nearly) cocircular nodes stays, so no pair of edges is flipped back and forth.
constexpr double kMargin = 1e-9;

// Triangle indices in the edge table take 32 bits: it is read at random once per edge, and
// with the key beside its triangles one entry is one read.
using Tri = std::uint32_t;
constexpr Tri kNone = ~Tri{0};
using Sides = std::array<Tri, 3>;

/// Each edge's triangles by the edge's two nodes (the smaller in the high half of the key),
/// in one open-addressed table: an edge taken out keeps its slot, marked gone.
class EdgeTable {
public:
  static constexpr Tri kGone = kNone - 1;
  explicit EdgeTable(std::size_t edges) { grow(edges); }
  /// The edge's triangles, or null when it is not (or no longer) an edge.
  Sides* find(std::uint64_t key) {
    Entry& e = entries_[slot(key)];
    return e.key == key && e.sides[0] != kGone ? &e.sides : nullptr;
  }
  /// The edge's triangles, entered with `fresh` when it is not an edge; true when entered.
  std::pair<Sides*, bool> insert(std::uint64_t key, const Sides& fresh) {
    std::size_t at = slot(key);
    if (entries_[at].key == key && entries_[at].sides[0] != kGone) return {&entries_[at].sides, false};
    if (entries_[at].key != key) {
      if (2 * (used_ + 1) > entries_.size()) {
        grow(entries_.size());
        at = slot(key);
      }
      entries_[at].key = key;
      ++used_;
    }
    entries_[at].sides = fresh;
    return {&entries_[at].sides, true};
  }
  void erase(Sides* v) { (*v)[0] = kGone; }
  /// Asks for the memory of the key's first slot, to be read a little later.
  void prefetch(std::uint64_t key) const { __builtin_prefetch(&entries_[home(key)]); }

private:
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  struct Entry {
    std::uint64_t key = kEmpty;
    Sides sides{};
  };
  std::size_t home(std::uint64_t key) const { return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15u) >> shift_); }
  std::size_t slot(std::uint64_t key) const {
    std::size_t at = home(key);
    while (entries_[at].key != key && entries_[at].key != kEmpty) at = (at + 1) & (entries_.size() - 1);
    return at;
  }
  void grow(std::size_t edges) {
    std::size_t size = 16;
    shift_ = 60;
    while (size < 2 * edges + 2) size *= 2, --shift_;
    std::vector<Entry> entries(size);
    entries.swap(entries_);
    for (const Entry& e : entries)
      if (e.key != kEmpty) entries_[slot(e.key)] = e;
  }
  std::vector<Entry> entries_;
  std::size_t used_ = 0;
  int shift_ = 60;
};

}  // namespace

std::size_t flipToDelaunay(const std::vector<V3>& points, std::vector<std::uint64_t>& triangles) {
  const std::size_t count = triangles.size() / 3;
  const std::uint64_t n = points.size();
  for (const std::uint64_t v : triangles)
    if (v >= n) return 0;
  // Node indices fit in half a key each, triangle indices in the table's entries.
  if (n > std::uint64_t{0xFFFFFFFFu} || count >= EdgeTable::kGone) return 0;
  auto key = [](std::uint64_t a, std::uint64_t b) { return a < b ? a << 32 | b : b << 32 | a; };
  // Each edge's triangles (two for an interior edge; a third marks a mesh that is not a surface).
  // A closed or open surface has about 3/2 edges a triangle; the table grows should there be more.
  EdgeTable sides(3 * count / 2 + 1);
  // The table is read at random: each triangle's edges are asked for a few triangles ahead, and
  // each edge to look at a few edges ahead, so that the reads overlap.
  constexpr std::size_t kAhead = 8;
  for (std::size_t t = 0; t < count; ++t)
    for (std::size_t k = 0; k < 3; ++k) {
      if (t + kAhead < count) sides.prefetch(key(triangles[3 * (t + kAhead) + k], triangles[3 * (t + kAhead) + (k + 1) % 3]));
      auto [v, fresh] = sides.insert(key(triangles[3 * t + k], triangles[3 * t + (k + 1) % 3]), Sides{static_cast<Tri>(t), kNone, kNone});
      if (!fresh) ((*v)[1] == kNone ? (*v)[1] : (*v)[2]) = static_cast<Tri>(t);
    }
  // Edges to look at, first in the triangles' order, then those around each flip.
  std::vector<std::uint64_t> todo;
  todo.reserve(triangles.size());
  for (std::size_t t = count; t-- > 0;)
    for (std::size_t k = 3; k-- > 0;) todo.push_back(key(triangles[3 * t + k], triangles[3 * t + (k + 1) % 3]));
  auto at = [&](std::size_t t, std::size_t k) -> std::uint64_t& { return triangles[3 * t + k % 3]; };
  std::size_t flips = 0;
  while (!todo.empty()) {
    const std::uint64_t ek = todo.back();
    todo.pop_back();
    if (todo.size() >= kAhead) sides.prefetch(todo[todo.size() - kAhead]);
    Sides* const f = sides.find(ek);
    if (!f || (*f)[1] == kNone || (*f)[2] != kNone) continue;
    const std::pair<std::uint64_t, std::uint64_t> e{ek >> 32, ek & 0xFFFFFFFFu};
    // t1 = (a, b, c) and t2 = (b, a, d), each rotated so the edge comes first.
    std::size_t t1 = (*f)[0], t2 = (*f)[1];
    std::size_t r1 = 3, r2 = 3;
    for (std::size_t k = 0; k < 3; ++k) {
      if (at(t1, k) == e.first && at(t1, k + 1) == e.second) r1 = k;
      if (at(t2, k) == e.second && at(t2, k + 1) == e.first) r2 = k;
    }
    if (r1 == 3 || r2 == 3) {
      std::swap(t1, t2);
      r1 = r2 = 3;
      for (std::size_t k = 0; k < 3; ++k) {
        if (at(t1, k) == e.first && at(t1, k + 1) == e.second) r1 = k;
        if (at(t2, k) == e.second && at(t2, k + 1) == e.first) r2 = k;
      }
      if (r1 == 3 || r2 == 3) continue;  // opposite orientations: left as it is
    }
    const std::uint64_t a = at(t1, r1), b = at(t1, r1 + 1), c = at(t1, r1 + 2), d = at(t2, r2 + 2);
    if (c == d) continue;
    const V3 &pa = points[a], &pb = points[b], &pc = points[c], &pd = points[d];
    // Both angles acute (the most edges): atan2 gives each at most pi/2 rounded, so their sum
    // is within pi and the edge stays, without the arc tangents.
    const V3 ca = sub(pa, pc), cb = sub(pb, pc), db = sub(pb, pd), da = sub(pa, pd);
    const double atC = dot(ca, cb), atD = dot(db, da);
    if (atC > 0 && atD > 0) continue;
    if (sides.find(key(c, d))) continue;
    if (angleOf(ca, cb, atC) + angleOf(db, da, atD) <= std::numbers::pi + kMargin) continue;
    // The new triangles (a, d, c) and (d, b, c) must face the way of both old ones (a convex
    // quad, not folded over on a curved surface).
    const V3 n1 = cross(sub(pb, pa), sub(pc, pa)), n2 = cross(sub(pa, pb), sub(pd, pb));
    const V3 m1 = cross(sub(pd, pa), sub(pc, pa)), m2 = cross(sub(pb, pd), sub(pc, pd));
    if (dot(m1, n1) <= 0 || dot(m1, n2) <= 0 || dot(m2, n1) <= 0 || dot(m2, n2) <= 0) continue;
    at(t1, 0) = a, at(t1, 1) = d, at(t1, 2) = c;
    at(t2, 0) = d, at(t2, 1) = b, at(t2, 2) = c;
    sides.erase(f);
    sides.insert(key(c, d), Sides{static_cast<Tri>(t1), static_cast<Tri>(t2), kNone});
    // (b, c) moves from t1 to t2 and (a, d) from t2 to t1.
    for (auto& s : *sides.insert(key(b, c), Sides{0, 0, 0}).first) s = s == t1 ? static_cast<Tri>(t2) : s;
    for (auto& s : *sides.insert(key(a, d), Sides{0, 0, 0}).first) s = s == t2 ? static_cast<Tri>(t1) : s;
    for (const auto& g : {key(a, d), key(d, b), key(b, c), key(c, a)}) todo.push_back(g);
    ++flips;
  }
  return flips;
}

}  // namespace kv::meshkit
