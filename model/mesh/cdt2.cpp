#include "model/mesh/cdt2.h"

#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace ModelSpace {

namespace cdt2_detail {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kChunk = 16 * kHugePage;
constexpr std::size_t kCarved = std::size_t{64} << 10;  // smaller requests go to the heap
constexpr std::size_t kCarveAlign = 64;

struct Chunk {
  char* base;
  std::size_t size;
  std::size_t used;
  std::size_t live;  ///< requests carved and not yet released
};

struct Arena {
  std::mutex mutex;
  std::vector<Chunk> chunks;  ///< the last one is carved from
};

Arena& TheArena() {
  static Arena* arena = new Arena;  // never destroyed: releases may come during exit
  return *arena;
}

std::size_t RoundUp(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

void* ArenaAllocate(std::size_t bytes, std::size_t alignment) {
  if (bytes < kCarved || alignment > kCarveAlign) return ::operator new(bytes, std::align_val_t(alignment));
  bytes = RoundUp(bytes, kCarveAlign);
  Arena& arena = TheArena();
  const std::lock_guard<std::mutex> lock(arena.mutex);
  if (arena.chunks.empty() || arena.chunks.back().size - arena.chunks.back().used < bytes) {
    // A chunk on a huge page boundary: map one huge page more and trim both ends.
    const std::size_t size = std::max(kChunk, RoundUp(bytes, kHugePage));
    void* const mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    char* const raw = static_cast<char*>(mapped);
    char* const base = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(raw), kHugePage));
    if (base > raw) ::munmap(raw, static_cast<std::size_t>(base - raw));
    if (raw + kHugePage > base) ::munmap(base + size, static_cast<std::size_t>(raw + kHugePage - base));
#ifdef MADV_HUGEPAGE
    ::madvise(base, size, MADV_HUGEPAGE);
#endif
    arena.chunks.push_back({base, size, 0, 0});
  }
  Chunk& chunk = arena.chunks.back();
  void* const p = chunk.base + chunk.used;
  chunk.used += bytes;
  ++chunk.live;
  return p;
}

std::size_t ArenaChunkCount() {
  Arena& arena = TheArena();
  const std::lock_guard<std::mutex> lock(arena.mutex);
  return arena.chunks.size();
}

void ArenaRelease(void* p, std::size_t bytes, std::size_t alignment) noexcept {
  if (bytes < kCarved || alignment > kCarveAlign) {
    ::operator delete(p, std::align_val_t(alignment));
    return;
  }
  Arena& arena = TheArena();
  const std::lock_guard<std::mutex> lock(arena.mutex);
  char* const c = static_cast<char*>(p);
  for (auto k = arena.chunks.begin(); k != arena.chunks.end(); ++k) {
    if (c < k->base || c >= k->base + k->size) continue;
    if (--k->live == 0) {
      ::munmap(k->base, k->size);
      arena.chunks.erase(k);
    }
    return;
  }
}

}  // namespace cdt2_detail

namespace {

// Mark of a face not yet reached while regions are marked.
constexpr std::int32_t kUnmarked = 1;

double SquaredLength(const CDT2::Point& a, const CDT2::Point& b) {
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  return dx * dx + dy * dy;
}

// An interior edge waiting to be split, by the creation numbers of its ends (a < b).
struct PendingSplit {
  double ratio;
  std::uint32_t a, b;
};

// Priority order: the largest ratio first; equal ratios go to the edge with the older ends,
// so the order (and the mesh) never depends on where the library keeps its faces. Pairs of
// ends are unique, so the order is total and any heap pops the same sequence.
bool SplitsLater(const PendingSplit& x, const PendingSplit& y) {
  if (x.ratio != y.ratio) return x.ratio < y.ratio;
  if (x.a != y.a) return x.a > y.a;
  return x.b > y.b;
}

// Four-way heap of pending splits. Its storage starts three entries before the root, so the
// four children of every entry fill one aligned cache line: a pop reads half the lines of a
// binary heap, and the heap grows without allocating per split.
class SplitHeap {
public:
  static constexpr std::size_t kWays = 4;
  static constexpr std::size_t kSkip = kWays - 1;

  SplitHeap() = default;
  SplitHeap(const SplitHeap&) = delete;
  SplitHeap& operator=(const SplitHeap&) = delete;

  bool empty() const noexcept { return size_ == 0; }
  std::size_t size() const noexcept { return size_; }
  const PendingSplit& top() const noexcept { return items_[kSkip]; }

  void push(const PendingSplit& x) {
    if (kSkip + size_ >= capacity_) Grow();
    PendingSplit* const h = items_.get() + kSkip;
    std::size_t k = size_++;
    while (k > 0) {
      const std::size_t parent = (k - 1) / kWays;
      if (!SplitsLater(h[parent], x)) break;
      h[k] = h[parent];
      k = parent;
    }
    h[k] = x;
  }

  PendingSplit pop() {
    PendingSplit* const h = items_.get() + kSkip;
    const PendingSplit top = h[0];
    const PendingSplit last = h[--size_];
    const std::size_t n = size_;
    if (n == 0) return top;
    std::size_t k = 0;
    for (;;) {
      const std::size_t first = kWays * k + 1;
      if (first >= n) break;
      std::size_t best = first;
      const std::size_t end = std::min(first + kWays, n);
      for (std::size_t c = first + 1; c < end; ++c)
        if (SplitsLater(h[best], h[c])) best = c;
      if (!SplitsLater(last, h[best])) break;
      h[k] = h[best];
      k = best;
    }
    h[k] = last;
    return top;
  }

private:
  struct Release {
    void operator()(PendingSplit* p) const noexcept { ::operator delete[](p, std::align_val_t(kLine)); }
  };
  static constexpr std::size_t kLine = 64;

  void Grow() {
    const std::size_t capacity = std::max<std::size_t>(1024, 2 * capacity_);
    std::unique_ptr<PendingSplit[], Release> items(
        static_cast<PendingSplit*>(::operator new[](capacity * sizeof(PendingSplit), std::align_val_t(kLine))));
    if (size_ > 0) std::copy(items_.get() + kSkip, items_.get() + kSkip + size_, items.get() + kSkip);
    items_ = std::move(items);
    capacity_ = capacity;
  }

  std::unique_ptr<PendingSplit[], Release> items_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// The pending splits in two parts: the ones that come first in a small heap that stays in the
// caches, the rest in buckets by ratio (the leading bits of the double, so a bucket holds the
// ratios of one 1024th of a binary octave; finer buckets keep the heap small in big blocks).
// Every entry of the heap comes before every entry of the buckets; when the heap runs dry, the
// highest bucket that holds any becomes the heap.
// Pops come in exactly the order of one heap over all entries.
class SplitQueue {
public:
  bool empty() const noexcept { return hot_.empty(); }
  const PendingSplit& top() const noexcept { return hot_.top(); }

  /// Every push of a ratio above 4; before Start they all wait in the buckets.
  void push(const PendingSplit& x) {
    const std::size_t b = Bucket(x.ratio);
    if (started_ && b >= hotBucket_) {
      hot_.push(x);
      return;
    }
    if (b >= buckets_.size()) buckets_.resize(b + 1);
    buckets_[b].push_back(x);
  }

  /// After the first pushes: the first pops are ready.
  void Start() {
    started_ = true;
    hotBucket_ = buckets_.size();
    Refill();
  }

  PendingSplit pop() {
    const PendingSplit top = hot_.pop();
    if (hot_.empty()) Refill();
    return top;
  }

private:
  // Ratios above 4 are positive doubles, whose bit patterns rise with their values.
  static std::size_t Bucket(double ratio) noexcept {
    constexpr std::uint64_t kFour = std::bit_cast<std::uint64_t>(4.0) >> 42;
    return static_cast<std::size_t>((std::bit_cast<std::uint64_t>(ratio) >> 42) - kFour);
  }

  void Refill() {
    while (hotBucket_ > 0) {
      std::vector<PendingSplit>& bucket = buckets_[--hotBucket_];
      if (bucket.empty()) continue;
      for (const PendingSplit& x : bucket) hot_.push(x);
      std::vector<PendingSplit>().swap(bucket);  // later pushes of this bucket go to the heap
      return;
    }
  }

  SplitHeap hot_;
  std::vector<std::vector<PendingSplit>> buckets_;
  std::size_t hotBucket_ = 0;  ///< the heap holds the entries of this bucket and above
  bool started_ = false;
};

// The next few pops of a queue held in a window, so that what their splits read first can be
// fetched some splits ahead. The window is in queue order and every entry in it comes before
// everything the queue held when it was taken out; an entry pushed since may come before the
// window, so each take compares the window's front with the queue's top. Takes come in exactly
// the queue's own order.
class SplitWindow {
public:
  static constexpr std::size_t kSize = 8;

  explicit SplitWindow(SplitQueue& queue) : queue_(queue) {}

  bool empty() const noexcept { return count_ == 0 && queue_.empty(); }
  std::size_t size() const noexcept { return count_; }
  /// Entry k of the window, 0 the front; k < size().
  const PendingSplit& at(std::size_t k) const noexcept { return ring_[(head_ + k) % kSize]; }

  /// Fills the window from the queue while the queue's top comes after the window's back;
  /// calls entered(entry) for each entry taken in.
  template <class Entered>
  void Fill(Entered&& entered) {
    while (count_ < kSize && !queue_.empty() &&
           (count_ == 0 || SplitsLater(queue_.top(), ring_[(head_ + count_ - 1) % kSize]))) {
      PendingSplit& slot = ring_[(head_ + count_) % kSize];
      slot = queue_.pop();
      ++count_;
      entered(slot);
    }
  }

  PendingSplit Take() {
    if (count_ == 0 || (!queue_.empty() && SplitsLater(ring_[head_], queue_.top()))) return queue_.pop();
    const PendingSplit x = ring_[head_];
    head_ = (head_ + 1) % kSize;
    --count_;
    return x;
  }

private:
  SplitQueue& queue_;
  PendingSplit ring_[kSize];
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace

CDT2::CDT2(std::span<const BlockPoint> points, std::span<const int> ringSizes) {
  static_assert(sizeof(Face) == 64, "a face fills one cache line");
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
  {
    std::int32_t start = 0;
    for (int s : sizes) {
      for (int k = 0; k < s; ++k) next_[start + k] = start + (k + 1) % s;
      if (s > 0) ringStarts_.push_back(start);
      start += s;
    }
  }

  // The points first, along a space-filling curve so that each is found next to the one
  // before; the triangulation of a point set with its segments does not depend on the order
  // the points came in. Then the segments, ring by ring.
  std::vector<std::size_t> order(points.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  using PointMap = CGAL::Pointer_property_map<Point>::type;
  std::vector<Point> located;
  located.reserve(points.size());
  for (const BlockPoint& p : points) located.emplace_back(p.x, p.y);
  CGAL::spatial_sort(order.begin(), order.end(),
                     CGAL::Spatial_sort_traits_adapter_2<cdt2_detail::Kernel, PointMap>(CGAL::make_property_map(located)));
  vertices_.resize(points.size());
  Face_handle hint;
  for (const std::size_t n : order) {
    const Vertex_handle v = AddVertex(located[n], hint, static_cast<std::int32_t>(n));
    hint = v->face();
  }
  try {
    for (std::int32_t n = 0; n < boundaryCount_; ++n) {
      // A ring of two points is one segment; of one point, none.
      const std::int32_t m = next_[n];
      if (m == n || (m < n && next_[m] == n)) continue;
      insert_constraint(vertices_[n], vertices_[m]);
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
  const Vertex_handle v = insert(p, lt, loc, li);
  v->pointNumber = point;
  v->id = static_cast<std::uint32_t>(point);
  v->size = 0;
  vertices_[point] = v;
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
  insideFaces_ = 0;
  for (auto f = finite_faces_begin(); f != finite_faces_end(); ++f) insideFaces_ += f->regionMark == 0;
}

// Around a, two candidates per face, walking both ways round at once: the two walks' reads do
// not wait for each other, and a side that is gone is known after half the ring each.
bool CDT2::FindSide(Vertex_handle a, Vertex_handle b, Face_handle& f, int& i) const {
  const auto holds = [&](Face_handle fc) {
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
    return false;
  };
  const Face_handle start = a->face();
  Face_handle forward = start;
  Face_handle backward = start->neighbor(ccw(start->index(a)));
  for (;;) {
    if (holds(forward)) return true;
    if (forward == backward) return false;
    const Face_handle nextForward = forward->neighbor(cw(forward->index(a)));
    if (holds(backward)) return true;
    if (nextForward == backward) return false;
    const Face_handle nextBackward = backward->neighbor(ccw(backward->index(a)));
    forward = nextForward;
    if (forward == nextBackward) return holds(forward);
    backward = nextBackward;
  }
}

double CDT2::Ratio(Vertex_handle a, Vertex_handle b) {
  const double l2 = SquaredLength(a->point(), b->point());
  const double s = a->size * b->size;
  if (!(s > 0)) return 0;
  return (l2 * l2) / s;
}

CDT2::Face_handle CDT2::LocateNear(const Point& p, Face_handle f, int i, Locate_type& lt, int& li) const {
  // A face's corners run counterclockwise, so p is inside it when it lies left of every side.
  // The side split is shared: p lies left of it as seen from f when it lies right of a->b, and
  // left of it as seen from the other face when it lies left of a->b. That one test, the
  // nearly degenerate one, is made once.
  const auto insideBeyond = [&](Face_handle g, int j) {
    for (const int k : {ccw(j), cw(j)})
      if (orientation(g->vertex(ccw(k))->point(), g->vertex(cw(k))->point(), p) != CGAL::LEFT_TURN) return false;
    return true;
  };
  const Point& pa = f->vertex(cw(i))->point();
  const Point& pb = f->vertex(ccw(i))->point();
  if (p != pa && p != pb && !is_infinite(f) && !is_infinite(f->neighbor(i))) {
    const CGAL::Orientation side = orientation(pa, pb, p);
    if (side == CGAL::COLLINEAR && CGAL::collinear_are_strictly_ordered_along_line(pa, p, pb)) {
      lt = EDGE;
      li = i;
      return f;
    }
    if (side == CGAL::RIGHT_TURN && insideBeyond(f, i)) {
      lt = FACE;
      li = 0;
      return f;
    }
    const Face_handle g = f->neighbor(i);
    if (side == CGAL::LEFT_TURN && insideBeyond(g, g->index(f))) {
      lt = FACE;
      li = 0;
      return g;
    }
  }
  return locate(p, lt, li, f);
}

namespace {

template <class FaceHandle>
bool AnyConstrained(FaceHandle f) {
  return f->is_constrained(0) || f->is_constrained(1) || f->is_constrained(2);
}

}  // namespace

// The data structure's own insertion, then the constrained flags as the library's constrained
// insertion leaves them: the sides at the new vertex free, each side opposite it as it was.
// Only the faces next to a boundary segment need the second step; everywhere else every flag
// was clear and the new faces start clear.
CDT2::Vertex_handle CDT2::InsertAndFlip(const Point& p, Locate_type lt, Face_handle loc, int li) {
  if (dimension() < 2 || (lt != FACE && lt != EDGE) || (lt == EDGE && loc->is_constrained(li))) {
    insideFaces_ = -1;  // counted again when extracted
    const Vertex_handle v = Ctr::insert(p, lt, loc, li);
    FlipAround(v);
    return v;
  }
  const bool marked = AnyConstrained(loc) || (lt == EDGE && AnyConstrained(loc->neighbor(li)));
  const Vertex_handle v = lt == FACE ? tds().insert_in_face(loc) : tds().insert_in_edge(loc, li);
  v->set_point(p);
  if (marked) {
    const Face_handle start = v->face();
    Face_handle f = start;
    do {
      const int i = f->index(v);
      const Face_handle n = f->neighbor(i);
      f->set_constraint(cw(i), false);
      f->set_constraint(ccw(i), false);
      f->set_constraint(i, n->is_constrained(n->index(f)));
      f = f->neighbor(ccw(i));
    } while (f != start);
  }
  FlipAround(v);
  return v;
}

namespace {

// The sign of the in-circle determinant of d against the counterclockwise a, b, c when plain
// double arithmetic proves it (the error bound of Shewchuk's first stage, which covers the
// rounded differences); 0 when it cannot tell.
int InCircleSignIfSure(const CDT2::Point& a, const CDT2::Point& b, const CDT2::Point& c, const CDT2::Point& d) {
  const double adx = a.x() - d.x(), ady = a.y() - d.y();
  const double bdx = b.x() - d.x(), bdy = b.y() - d.y();
  const double cdx = c.x() - d.x(), cdy = c.y() - d.y();
  const double bdxcdy = bdx * cdy, cdxbdy = cdx * bdy;
  const double cdxady = cdx * ady, adxcdy = adx * cdy;
  const double adxbdy = adx * bdy, bdxady = bdx * ady;
  const double alift = adx * adx + ady * ady;
  const double blift = bdx * bdx + bdy * bdy;
  const double clift = cdx * cdx + cdy * cdy;
  const double det = alift * (bdxcdy - cdxbdy) + blift * (cdxady - adxcdy) + clift * (adxbdy - bdxady);
  const double permanent = (std::abs(bdxcdy) + std::abs(cdxbdy)) * alift +
                           (std::abs(cdxady) + std::abs(adxcdy)) * blift +
                           (std::abs(adxbdy) + std::abs(bdxady)) * clift;
  // Far from underflow and overflow only; anything else goes to the library.
  if (!(permanent > 1e-250 && permanent < 1e250)) return 0;
  constexpr double kEpsilon = 0x1p-53;
  constexpr double kBound = (10.0 + 96.0 * kEpsilon) * kEpsilon;
  const double bound = kBound * permanent;
  if (det > bound) return 1;
  if (-det > bound) return -1;
  return 0;
}

}  // namespace

// The library's test for a side of a face around a new vertex: a side between two finite
// faces, not constrained, whose far corner lies inside the circle of the face (ties broken by
// the library's symbolic perturbation). A sign that double arithmetic proves is the exact
// one; the others are left to the library's predicate.
bool CDT2::Flippable(Face_handle f, int i) const {
  if (f->is_constrained(i)) return false;
  const Face_handle n = f->neighbor(i);
  if (is_infinite(f) || is_infinite(n)) return false;
  const Point& p0 = n->vertex(0)->point();
  const Point& p1 = n->vertex(1)->point();
  const Point& p2 = n->vertex(2)->point();
  const Point& p = f->vertex(i)->point();
  const int sure = InCircleSignIfSure(p0, p1, p2, p);
  if (sure != 0) return sure > 0;
  return side_of_oriented_circle(p0, p1, p2, p, true) == CGAL::ON_POSITIVE_SIDE;
}

// The data structure's flip; the constrained flags only need moving when one of the two faces
// has a constrained side.
void CDT2::FlipSide(Face_handle f, int i) {
  if (AnyConstrained(f) || AnyConstrained(f->neighbor(i)))
    flip(f, i);
  else
    tds().flip(f, i);
}

// As the library restores the Delaunay property around a new vertex: the faces around it in
// turn, each flip followed by the two sides it exposed.
void CDT2::FlipAround(Vertex_handle v) {
  if (dimension() <= 1) return;
  Face_handle f = v->face();
  const Face_handle start = f;
  // The faces across the sides opposite v and their corners are read by the first tests: their
  // lines are asked for all at once.
  do {
    const int i = f->index(v);
    __builtin_prefetch(&*f->neighbor(i));
    f = f->neighbor(ccw(i));
  } while (f != start);
  do {
    const Face& n = *f->neighbor(f->index(v));
    for (int k = 0; k < 3; ++k) __builtin_prefetch(&*n.vertex(k));
    f = f->neighbor(ccw(f->index(v)));
  } while (f != start);
  Face_handle next;
  do {
    const int i = f->index(v);
    next = f->neighbor(ccw(i));
    PropagatingFlip(f, i, 0);
    f = next;
  } while (next != start);
}

void CDT2::PropagatingFlip(Face_handle f, int i, int depth) {
  if (!Flippable(f, i)) return;
  if (depth == 100) {
    // Deep chains go on without recursion.
    std::vector<Edge> edges{Edge(f, i)};
    const Vertex_handle vp = f->vertex(i);
    while (!edges.empty()) {
      Face_handle g = edges.back().first;
      int j = edges.back().second;
      const Face_handle n = g->neighbor(j);
      FlipSide(g, j);
      if (!Flippable(g, j)) edges.pop_back();
      j = n->index(vp);
      if (Flippable(n, j)) edges.emplace_back(n, j);
    }
    return;
  }
  const Face_handle n = f->neighbor(i);
  FlipSide(f, i);
  PropagatingFlip(f, i, depth + 1);
  PropagatingFlip(n, n->index(f->vertex(i)), depth + 1);
}

CDT2::Vertex_handle CDT2::SplitWorstEdge(Face_handle f, int i) {
  const Vertex_handle a = f->vertex(cw(i));
  const Vertex_handle b = f->vertex(ccw(i));
  // The location reads the far corners of both faces of the side, the insertion their
  // neighbours: asked for at once.
  const Face_handle g = f->neighbor(i);
  __builtin_prefetch(&*f->vertex(i));
  __builtin_prefetch(&*g);
  __builtin_prefetch(&*f->neighbor(cw(i)));
  __builtin_prefetch(&*f->neighbor(ccw(i)));
  const double ha = std::sqrt(a->size);
  const double hb = std::sqrt(b->size);
  if (!(ha + hb > 0)) return Vertex_handle();  // ends without targets
  const Point& pa = a->point();
  const Point& pb = b->point();
  const Point p((hb * pa.x() + ha * pb.x()) / (ha + hb), (hb * pa.y() + ha * pb.y()) / (ha + hb));

  Locate_type lt;
  int li = 0;
  const Face_handle loc = LocateNear(p, f, i, lt, li);
  if (lt == VERTEX) return Vertex_handle();  // the ends are too close to tell apart
  // Rounding can only move the point off the split side into a neighbouring face; it must
  // still be strictly inside the block. The two faces of an interior side are inside it.
  const bool beside = (lt == EDGE && loc == f && li == i) || (lt == FACE && (loc == f || loc == f->neighbor(i)));
  if (!beside && ((lt != FACE && lt != EDGE) || loc->regionMark != 0 ||
                  (lt == EDGE && (loc->is_constrained(li) || loc->neighbor(li)->regionMark != 0))))
    throw BlockMeshError(BlockMeshError::Reason::RefinementOnBoundary,
                         "a refinement point of the block fell on its boundary");
  // A side other than the split one that the point fell on is removed by the insertion.
  const Vertex_handle v = InsertAndFlip(p, lt, loc, li);
  // A point inside a face or on a side between two makes two faces more, all inside.
  if (insideFaces_ >= 0) insideFaces_ += 2;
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

  // Always the worst edge next, as a full scan would choose it. Every edge is queued when it
  // is made, and a split makes only edges at the new vertex, so an edge once gone never comes
  // back: an entry whose edge is no longer there is skipped.
  SplitQueue heap;
  for (auto e = finite_edges_begin(); e != finite_edges_end(); ++e) {
    const Face_handle f = e->first;
    const int i = e->second;
    if (f->regionMark != 0 || f->is_constrained(i) || f->neighbor(i)->regionMark != 0) continue;
    const Vertex_handle a = f->vertex(cw(i));
    const Vertex_handle b = f->vertex(ccw(i));
    const double ratio = Ratio(a, b);
    if (ratio > 4.0) heap.push({ratio, std::min(a->id, b->id), std::max(a->id, b->id)});
  }
  heap.Start();

  // What a split reads first is fetched in steps over the splits before it: on entering the
  // window the handles of its ends, halfway the ends, two before the front the face its newer
  // end points to, one before the faces next to that one around the end.
  SplitWindow window(heap);
  const auto entered = [&](const PendingSplit& x) {
    __builtin_prefetch(&vertices_[x.b]);
    __builtin_prefetch(&vertices_[x.a]);
  };
  constexpr std::size_t kHalfway = SplitWindow::kSize / 2;
  while (!window.empty()) {
    window.Fill(entered);
    const PendingSplit worst = window.Take();
    if (window.size() > kHalfway) {
      const PendingSplit& x = window.at(kHalfway);
      __builtin_prefetch(&*vertices_[x.b]);
      __builtin_prefetch(&*vertices_[x.a]);
    }
    if (window.size() > 1) __builtin_prefetch(&*vertices_[window.at(1).b]->face());
    if (window.size() > 0) {
      // The next side is looked for around its newer end, both ways round from its face.
      const Vertex_handle nb = vertices_[window.at(0).b];
      const Face_handle nf = nb->face();
      const int k = nf->index(nb);
      __builtin_prefetch(&*nf->neighbor(cw(k)));
      __builtin_prefetch(&*nf->neighbor(ccw(k)));
    }
    // The edge is looked for around its newer end; one that a later split removed is not
    // found.
    const Vertex_handle a = vertices_[worst.a], b = vertices_[worst.b];
    Face_handle f;
    int i = 0;
    if (!FindSide(b, a, f, i)) continue;
    const Vertex_handle v = SplitWorstEdge(f, i);
    if (v == Vertex_handle()) continue;
    // Every face around a point made strictly inside the block lies inside it, and none of
    // its sides is a boundary segment.
    const Point& pv = v->point();
    const double sv = v->size;
    const Face_handle start = v->face();
    Face_handle fc = start;
    do {
      const int iv = fc->index(v);
      const Vertex_handle w = fc->vertex(ccw(iv));
      const double s = sv * w->size;
      if (s > 0) {
        const double l2 = SquaredLength(pv, w->point());
        const double ratio = (l2 * l2) / s;
        // The side from v to w is side cw(iv) of this face.
        if (ratio > 4.0) heap.push({ratio, std::min(v->id, w->id), std::max(v->id, w->id)});
      }
      fc = fc->neighbor(cw(iv));
    } while (fc != start);
  }
}

BlockMesh CDT2::Extract() {
  BlockMesh mesh;
  mesh.boundaryCount = boundaryCount_;
  if (dimension() < 2) return mesh;

  // Boundary points keep their numbers; refinement points follow them in creation order,
  // which their ids are. Constraints are only ever inserted between boundary points, and a
  // refinement point is inserted only strictly inside the block, so no constrained side
  // touches one.
  mesh.interior.reserve(vertices_.size() - boundaryCount_);
  for (std::size_t k = boundaryCount_; k < vertices_.size(); ++k)
    mesh.interior.push_back({vertices_[k]->point().x(), vertices_[k]->point().y()});

  // The inside faces are numbered breadth first, each region from its first face in storage
  // order: a face is numbered when it is first met, so its neighbours and corners are read
  // while they are still in the caches, and triangles that are near in the block are near in
  // the numbering. A side is numbered by the first of its two triangles taken, which also
  // writes the other's half.
  // Every region touches a ring, so the regions are started from the inside face of each
  // ring's first segment. The inside faces were counted when regions were marked and each
  // split adds two; faces carry no number until the first extraction.
  std::size_t inside = insideFaces_ < 0 ? 0 : static_cast<std::size_t>(insideFaces_);
  if (insideFaces_ < 0 || extracted_) {
    inside = 0;
    for (auto f = finite_faces_begin(); f != finite_faces_end(); ++f) {
      f->faceNumber = -1;
      inside += f->regionMark == 0;
    }
  }
  extracted_ = true;
  std::vector<Face_handle> starts;
  for (const std::int32_t n : ringStarts_) {
    Face_handle f;
    int i = 0;
    if (!FindSide(vertices_[n], vertices_[next_[n]], f, i)) continue;
    starts.push_back(f->regionMark == 0 ? f : f->neighbor(i));
  }
  constexpr BlockTriangle kUnwritten{{0, 0, 0}, {-1, -1, -1}};
  mesh.triangles.assign(inside, kUnwritten);
  mesh.interiorEdges.reserve(inside * 3 / 2);
  std::vector<Face_handle> queue;
  std::size_t head = 0;
  std::int32_t faces = 0;
  const auto meet = [&](Face_handle f) {
    if (static_cast<std::size_t>(faces) == mesh.triangles.size())
      throw std::logic_error("block mesh: more inside faces than counted");
    f->faceNumber = faces++;
    queue.push_back(f);
  };
  constexpr std::size_t kAhead = 4;
  for (const Face_handle start : starts) {
    if (start->regionMark != 0 || start->faceNumber >= 0) continue;
    meet(start);
    while (head < queue.size()) {
      // Fetched ahead: a face's line, then its corners' and neighbours' lines.
      if (head + 2 * kAhead < queue.size()) __builtin_prefetch(&*queue[head + 2 * kAhead]);
      if (head + kAhead < queue.size()) {
        const Face& ahead = *queue[head + kAhead];
        for (int k = 0; k < 3; ++k) {
          __builtin_prefetch(&ahead.vertex(k)->id);
          __builtin_prefetch(&*ahead.neighbor(k));
        }
      }
      const Face_handle f = queue[head++];
      if (head > 4096 && 2 * head > queue.size()) {
        // The faces taken are dropped from time to time; the queue holds about a front.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head));
        head = 0;
      }
      BlockTriangle& t = mesh.triangles[f->faceNumber];
      for (int k = 0; k < 3; ++k) t.node[k] = static_cast<std::int32_t>(f->vertex(k)->id);
      for (int i = 0; i < 3; ++i) {
        if (t.half[i] >= 0) continue;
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
        const Face_handle n = f->neighbor(i);
        if (n->faceNumber < 0) meet(n);
        const std::int32_t edge = boundaryCount_ + static_cast<std::int32_t>(mesh.interiorEdges.size());
        mesh.interiorEdges.push_back({from, to});
        t.half[i] = 2 * edge;
        mesh.triangles[n->faceNumber].half[n->index(f)] = 2 * edge + 1;
      }
    }
  }
  mesh.triangles.resize(static_cast<std::size_t>(faces));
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
  return smallest * (180.0 / std::numbers::pi);
}

}  // namespace ModelSpace
