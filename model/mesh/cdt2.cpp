#include "model/mesh/cdt2.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace ModelSpace {

namespace {

// Mark of a face not yet reached while regions are marked.
constexpr std::int32_t kUnmarked = 1;

double SquaredLength(const CDT2::Point& a, const CDT2::Point& b) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  return dx * dx + dy * dy;
}

// An interior edge waiting to be split, by the creation numbers of its ends (a < b), with a
// face that held it when it was queued (faces are never destroyed while refining).
struct PendingSplit {
  double ratio;
  std::uint32_t a, b;
  CDT2::Face_handle face;
};

// Priority order: the largest ratio first; equal ratios go to the edge with the older ends,
// so the order (and the mesh) never depends on where the library keeps its faces. Pairs of
// ends are unique, so the order is total and any heap pops the same sequence.
bool SplitsLater(const PendingSplit& x, const PendingSplit& y) {
  if (x.ratio != y.ratio) return x.ratio < y.ratio;
  if (x.a != y.a) return x.a > y.a;
  return x.b > y.b;
}

// Four-way heap of pending splits: half the depth of a binary heap, and the four children of
// an entry share one or two cache lines.
class SplitQueue {
public:
  bool empty() const noexcept { return items_.empty(); }
  const PendingSplit& top() const noexcept { return items_.front(); }
  void reserve(std::size_t n) { items_.reserve(n); }

  void push(const PendingSplit& x) {
    std::size_t k = items_.size();
    items_.push_back(x);
    while (k > 0) {
      const std::size_t parent = (k - 1) / 4;
      if (!SplitsLater(items_[parent], x)) break;
      items_[k] = items_[parent];
      k = parent;
    }
    items_[k] = x;
  }

  PendingSplit pop() {
    const PendingSplit top = items_.front();
    const PendingSplit last = items_.back();
    items_.pop_back();
    const std::size_t n = items_.size();
    if (n == 0) return top;
    std::size_t k = 0;
    for (;;) {
      const std::size_t first = 4 * k + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + 4, n);
      for (std::size_t c = first + 1; c < end; ++c)
        if (SplitsLater(items_[best], items_[c])) best = c;
      if (!SplitsLater(last, items_[best])) break;
      items_[k] = items_[best];
      k = best;
    }
    items_[k] = last;
    return top;
  }

private:
  std::vector<PendingSplit> items_;
};

}  // namespace

CDT2::CDT2(std::span<const BlockPoint> points, std::span<const int> ringSizes) {
  std::vector<int> sizes(ringSizes.begin(), ringSizes.end());
  if (sizes.empty()) sizes.push_back(static_cast<int>(points.size()));
  long long total = 0;
  for (int s : sizes) {
    if (s < 0 || (sizes.size() > 1 && s < 3))
      throw std::invalid_argument("block boundary: a ring needs at least three points");
    total += s;
  }
  if (total != static_cast<long long>(points.size()) || total > INT32_MAX / 2)
    throw std::invalid_argument("block boundary: ring sizes do not match the points");
  boundaryCount_ = static_cast<std::int32_t>(total);
  next_.resize(points.size());
  vertices_.reserve(points.size());

  try {
    std::int32_t start = 0;
    Face_handle hint;
    for (int s : sizes) {
      Vertex_handle first, previous;
      for (int k = 0; k < s; ++k) {
        const std::int32_t n = start + k;
        next_[n] = start + (k + 1) % s;
        const Vertex_handle v = AddVertex(Point(points[n].x, points[n].y), hint, n);
        hint = v->face();
        if (k == 0)
          first = v;
        else
          insert_constraint(previous, v);
        previous = v;
      }
      if (s >= 3) insert_constraint(previous, first);
      start += s;
    }
  } catch (const Intersection_of_constraints_exception&) {
    throw BlockMeshError(BlockMeshError::Reason::CrossingBoundary,
                         "the block boundary crosses itself");
  }
  if (dimension() == 2) CheckBoundary();
}

CDT2::~CDT2() = default;

CDT2::Vertex_handle CDT2::AddVertex(const Point& p, Face_handle hint, std::int32_t point) {
  Locate_type lt;
  int li = 0;
  const Face_handle loc = locate(p, lt, li, hint);
  if (lt == VERTEX)
    throw BlockMeshError(BlockMeshError::Reason::RepeatedPoint, "two block boundary points coincide");
  if (lt == EDGE && dimension() == 2 && loc->is_constrained(li))
    throw BlockMeshError(BlockMeshError::Reason::BoundaryTouch,
                         "a block boundary point lies on another boundary segment");
  const Vertex_handle v = insert(p, lt, loc, li);
  v->pointNumber = point;
  v->id = static_cast<std::uint32_t>(vertices_.size());
  v->size = 0;
  vertices_.push_back(v);
  return v;
}

// Every constrained side must be one boundary segment, whole: a segment that runs through
// another boundary point was split by the library and would leave the rings inconsistent.
void CDT2::CheckBoundary() const {
  std::size_t segments = 0;
  for (auto e = finite_edges_begin(); e != finite_edges_end(); ++e) {
    if (!is_constrained(*e)) continue;
    ++segments;
    const std::int32_t a = e->first->vertex(cw(e->second))->pointNumber;
    const std::int32_t b = e->first->vertex(ccw(e->second))->pointNumber;
    if (a < 0 || b < 0 || (next_[a] != b && next_[b] != a))
      throw BlockMeshError(BlockMeshError::Reason::BoundaryTouch,
                           "a block boundary point lies on another boundary segment");
  }
  // In two dimensions every ring has at least three points, so one segment per point.
  if (segments != next_.size())
    throw BlockMeshError(BlockMeshError::Reason::BoundaryTouch,
                         "a block boundary point lies on another boundary segment");
}

void CDT2::AssignVertexSizes() {
  for (auto e = finite_edges_begin(); e != finite_edges_end(); ++e) {
    if (!is_constrained(*e)) continue;
    const Vertex_handle a = e->first->vertex(cw(e->second));
    const Vertex_handle b = e->first->vertex(ccw(e->second));
    const double half = 0.5 * SquaredLength(a->point(), b->point());
    a->size += half;
    b->size += half;
  }
}

void CDT2::MarkRegion(Face_handle start, int mark, std::vector<Face_handle>& border) {
  std::vector<Face_handle> queue;
  start->regionMark = mark;
  queue.push_back(start);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    const Face_handle f = queue[head];
    for (int i = 0; i < 3; ++i) {
      const Face_handle n = f->neighbor(i);
      if (n->regionMark != kUnmarked) continue;
      if (f->is_constrained(i)) {
        border.push_back(n);
      } else {
        n->regionMark = mark;
        queue.push_back(n);
      }
    }
  }
}

void CDT2::MarkRegions() {
  for (auto f = all_faces_begin(); f != all_faces_end(); ++f) f->regionMark = kUnmarked;
  std::vector<Face_handle> border, further;
  MarkRegion(infinite_face(), -1, border);
  int mark = 0;
  while (!border.empty()) {
    further.clear();
    for (const Face_handle f : border)
      if (f->regionMark == kUnmarked) MarkRegion(f, mark, further);
    border.swap(further);
    mark = mark == 0 ? -1 : 0;
  }
}

// Around a, two candidates per face, so a side is found in half the steps of a walk over
// a's neighbours.
bool CDT2::FindSide(Vertex_handle a, Vertex_handle b, Face_handle& f, int& i) const {
  const Face_handle start = a->face();
  Face_handle fc = start;
  do {
    const int ia = fc->index(a);
    if (fc->vertex(ccw(ia)) == b) {
      f = fc;
      i = cw(ia);
      return true;
    }
    if (fc->vertex(cw(ia)) == b) {
      f = fc;
      i = ccw(ia);
      return true;
    }
    fc = fc->neighbor(cw(ia));
  } while (fc != start);
  return false;
}

double CDT2::Ratio(Vertex_handle a, Vertex_handle b) {
  const double l2 = SquaredLength(a->point(), b->point());
  const double s = a->size * b->size;
  if (!(s > 0)) return 0;
  return (l2 * l2) / s;
}

CDT2::Vertex_handle CDT2::SplitWorstEdge(Face_handle f, int i) {
  const Vertex_handle a = f->vertex(cw(i));
  const Vertex_handle b = f->vertex(ccw(i));
  const double ha = std::sqrt(a->size);
  const double hb = std::sqrt(b->size);
  if (!(ha + hb > 0)) return Vertex_handle();  // ends without targets
  const Point& pa = a->point();
  const Point& pb = b->point();
  const Point p((hb * pa.x() + ha * pb.x()) / (ha + hb), (hb * pa.y() + ha * pb.y()) / (ha + hb));

  Locate_type lt;
  int li = 0;
  const Face_handle loc = locate(p, lt, li, f);
  if (lt == VERTEX) return Vertex_handle();  // the ends are too close to tell apart
  // Rounding can only move the point off the split side into a neighbouring face; it must
  // still be strictly inside the block.
  if ((lt != FACE && lt != EDGE) || loc->regionMark != 0 ||
      (lt == EDGE && (loc->is_constrained(li) || loc->neighbor(li)->regionMark != 0)))
    throw BlockMeshError(BlockMeshError::Reason::RefinementOnBoundary,
                         "a refinement point of the block fell on its boundary");
  const Vertex_handle v = insert(p, lt, loc, li);
  v->pointNumber = -1;
  v->id = static_cast<std::uint32_t>(vertices_.size());
  v->size = ha * hb;
  vertices_.push_back(v);
  return v;
}

void CDT2::RefineBySize() {
  if (dimension() < 2) return;
  AssignVertexSizes();
  MarkRegions();

  // Always the worst edge next, as a full scan would choose it; a split creates only edges
  // at the new vertex, and an edge once gone never comes back, so stale entries are skipped.
  SplitQueue heap;
  heap.reserve(vertices_.size() * 2);
  const auto consider = [&](Face_handle f, int i) {
    if (f->regionMark != 0 || f->is_constrained(i) || f->neighbor(i)->regionMark != 0) return;
    const Vertex_handle a = f->vertex(cw(i));
    const Vertex_handle b = f->vertex(ccw(i));
    const double ratio = Ratio(a, b);
    if (!(ratio > 4.0)) return;
    heap.push({ratio, std::min(a->id, b->id), std::max(a->id, b->id), f});
  };
  for (auto e = finite_edges_begin(); e != finite_edges_end(); ++e) consider(e->first, e->second);

  while (!heap.empty()) {
    const PendingSplit worst = heap.pop();
    if (!heap.empty()) {
      // What the next round reads first, fetched while this one splits.
      __builtin_prefetch(&*heap.top().face);
      __builtin_prefetch(&vertices_[heap.top().a]);
      __builtin_prefetch(&vertices_[heap.top().b]);
    }
    // The edge is a side of the face it was queued with while that face holds both ends;
    // otherwise it is looked for around an end.
    const Vertex_handle a = vertices_[worst.a], b = vertices_[worst.b];
    Face_handle f = worst.face;
    int i = 0, ia = 0, ib = 0;
    if (f->has_vertex(a, ia) && f->has_vertex(b, ib))
      i = 3 - ia - ib;
    else if (!FindSide(b, a, f, i))
      continue;
    const Vertex_handle v = SplitWorstEdge(f, i);
    if (v == Vertex_handle()) continue;
    Edge_circulator ec = incident_edges(v);
    const Edge_circulator done = ec;
    do {
      consider(ec->first, ec->second);
    } while (++ec != done);
  }
}

BlockMesh CDT2::Extract() {
  BlockMesh mesh;
  mesh.boundaryCount = boundaryCount_;
  if (dimension() < 2) return mesh;

  // Boundary points keep their numbers; refinement points follow them in creation order.
  // Constraints are only ever inserted between boundary points, and a refinement point is
  // inserted only strictly inside the block, so no constrained side touches one.
  mesh.interior.reserve(vertices_.size() - boundaryCount_);
  for (const Vertex_handle v : vertices_) {
    if (v->pointNumber >= 0) {
      v->meshNumber = v->pointNumber;
      continue;
    }
    v->meshNumber = boundaryCount_ + static_cast<std::int32_t>(mesh.interior.size());
    mesh.interior.push_back({v->point().x(), v->point().y()});
  }

  // Faces are made with no half numbers; a second extraction starts afresh.
  if (extracted_)
    for (auto f = all_faces_begin(); f != all_faces_end(); ++f) f->half[0] = f->half[1] = f->half[2] = -1;
  extracted_ = true;
  mesh.triangles.reserve(number_of_faces());
  mesh.interiorEdges.reserve(number_of_faces() * 3 / 2);
  for (auto f = finite_faces_begin(); f != finite_faces_end(); ++f) {
    if (f->regionMark != 0) continue;
    BlockTriangle t;
    for (int k = 0; k < 3; ++k) t.node[k] = f->vertex(k)->meshNumber;
    for (int i = 0; i < 3; ++i) {
      if (f->half[i] >= 0) {
        t.half[i] = f->half[i];
        continue;
      }
      const std::int32_t from = t.node[(i + 2) % 3];
      const std::int32_t to = t.node[(i + 1) % 3];
      if (f->is_constrained(i)) {
        if (from < boundaryCount_ && next_[from] == to)
          t.half[i] = 2 * from;
        else if (to < boundaryCount_ && next_[to] == from)
          t.half[i] = 2 * to + 1;
        else
          throw BlockMeshError(BlockMeshError::Reason::BoundaryTouch,
                               "a block boundary point lies on another boundary segment");
        continue;
      }
      const std::int32_t edge = boundaryCount_ + static_cast<std::int32_t>(mesh.interiorEdges.size());
      mesh.interiorEdges.push_back({from, to});
      t.half[i] = 2 * edge;
      const Face_handle n = f->neighbor(i);
      n->half[n->index(f)] = 2 * edge + 1;
    }
    mesh.triangles.push_back(t);
  }
  return mesh;
}

BlockMesh TriangulateBlock(std::span<const BlockPoint> points, std::span<const int> ringSizes) {
  CDT2 cdt(points, ringSizes);
  cdt.RefineBySize();
  return cdt.Extract();
}

double MinimumAngleDegrees(const BlockMesh& mesh, std::span<const BlockPoint> boundary) {
  if (boundary.size() < static_cast<std::size_t>(mesh.boundaryCount))
    throw std::invalid_argument("minimum angle: boundary points missing");
  const auto at = [&](std::int32_t n) -> const BlockPoint& {
    return n < mesh.boundaryCount ? boundary[n] : mesh.interior[n - mesh.boundaryCount];
  };
  double smallest = 0;
  bool any = false;
  for (const BlockTriangle& t : mesh.triangles) {
    for (int k = 0; k < 3; ++k) {
      const BlockPoint& c = at(t.node[k]);
      const BlockPoint& p = at(t.node[(k + 1) % 3]);
      const BlockPoint& q = at(t.node[(k + 2) % 3]);
      const double ux = p.x - c.x, uy = p.y - c.y, vx = q.x - c.x, vy = q.y - c.y;
      const double angle = std::atan2(std::abs(ux * vy - uy * vx), ux * vx + uy * vy);
      if (!any || angle < smallest) smallest = angle;
      any = true;
    }
  }
  return smallest * (180.0 / 3.14159265358979323846);
}

}  // namespace ModelSpace
