// Automatic node spacing.

#include "model/edit/auto_spacing.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>
#include <array>
#include <span>
#include <bit>
#include <functional>
#include <limits>
#include <unordered_map>
#include <vector>

#include "core/progress/messages.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/topology.h"
#include "model/records/walks.h"
#include "kit/format/rounding.h"

namespace ModelSpace {

namespace {

bool Visible(const maNode* n) { return !(n->flags & kFlagHidden); }
bool FixedNode(const maNode* n) { return (n->flags & (kNodeOwnSpacing | kNodeMeshed)) != 0; }

struct P2 {
  float x, y;
};
P2 Pos(const SpacingCalc::stNode* n) { return {n->node->x, n->node->y}; }
// (A - C) . (B - C) in floats.
float DotAbout(P2 a, P2 b, P2 c) { return (a.x - c.x) * (b.x - c.x) + (a.y - c.y) * (b.y - c.y); }
double Dist2(P2 a, P2 b) {
  const double dx = double(a.x) - b.x, dy = double(a.y) - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

SpacingCalc::SpacingCalc(bool estimate, CModelDocImpl& doc) : doc_(doc), estimate_(estimate) {
  workHead_.next = workHead_.prev = &workHead_;
  resultHead_.next = resultHead_.prev = &resultHead_;
  if (estimate) {
    const RectF r = ComputeModelExtent(doc);
    const double side = std::max(double(r.right) - r.left, double(r.bottom) - r.top);
    start_ = kExtentFraction * side;
  }
}

SpacingCalc::~SpacingCalc() = default;

void SpacingCalc::Unlink(stNode* n) {
  n->prev->next = n->next;
  n->next->prev = n->prev;
  n->next = n->prev = n;
}
void SpacingCalc::Append(stNode& head, stNode* n) {
  n->prev = head.prev;
  n->next = &head;
  head.prev->next = n;
  head.prev = n;
}
void SpacingCalc::Prepend(stNode& head, stNode* n) {
  n->next = head.next;
  n->prev = &head;
  head.next->prev = n;
  head.next = n;
}

void SpacingCalc::MakeNodes() {
  CMaNodePool& pool = doc_.GetNodePool();
  CMaNodePool::Cursor c;
  for (maNode* m = c.First(pool); m; m = c.Next()) {
    if (!Visible(m)) continue;
    stNode* w = nodes_.Alloc();
    w->node = m;
    w->id = made_++;
    const int ordinal = pool.IndexOf(m);
    if (ordinal >= 0) {
      if (static_cast<std::size_t>(ordinal) >= byOrdinal_.size()) byOrdinal_.resize(ordinal + 1, nullptr);
      byOrdinal_[ordinal] = w;
    }
    if (FixedNode(m)) {
      w->flags = kFixed;
      if (estimate_) w->value = m->spacing;
      Append(workHead_, w);
    } else {
      if (estimate_) w->value = static_cast<float>(start_);
      Prepend(workHead_, w);
    }
  }
}

namespace {

// A uniform grid of cells over the work nodes, for the neighbour step's nearest-first
// candidate walk and its empty-circle test. Cells hold indices into the ring order.
class NodeGrid {
public:
  explicit NodeGrid(const std::vector<SpacingCalc::stNode*>& ring) {
    pos_.resize(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) pos_[i] = Pos(ring[i]);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const P2 p = pos_[i];
      if (i == 0 || p.x < x0) x0 = p.x;
      if (i == 0 || p.x > x1) x1 = p.x;
      if (i == 0 || p.y < y0) y0 = p.y;
      if (i == 0 || p.y > y1) y1 = p.y;
    }
    x0_ = x0;
    y0_ = y0;
    x1_ = x1;
    y1_ = y1;
    span_ = std::max(x1 - x0, y1 - y0);
    const double cells = std::max<double>(1, ring.size() / 2.0);
    const double area = (x1 - x0) * (y1 - y0);
    h_ = area > 0 ? std::sqrt(area / cells) : (span_ > 0 ? span_ / cells : 1);
    h_ = std::max(h_, span_ / 2048);  // at most 2048 cells a side
    if (!(h_ > 0)) h_ = 1;
    nx_ = std::max(1, static_cast<int>(std::floor((x1 - x0) / h_)) + 1);
    ny_ = std::max(1, static_cast<int>(std::floor((y1 - y0) / h_)) + 1);
    start_.assign(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
    std::vector<std::int32_t> cellOf(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const P2 p = pos_[i];
      cellOf[i] = CellX(p.x) + nx_ * CellY(p.y);
      ++start_[cellOf[i] + 1];
    }
    for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
    items_.resize(ring.size());
    std::vector<std::int32_t> fill(start_.begin(), start_.end() - 1);
    for (std::size_t i = 0; i < ring.size(); ++i) items_[fill[cellOf[i]]++] = {pos_[i], static_cast<std::int32_t>(i)};
  }
  /// Asks the memory for the cells around a node that comes soon (reach: cells each way):
  /// the cell starts first, the items once the starts have arrived.
  void PrefetchStarts(std::int32_t order, int reach) const {
    const P2 p = pos_[static_cast<std::size_t>(order)];
    const int i0 = CellX(p.x) - reach, j = CellY(p.y);
    for (int jj = std::max(0, j - reach); jj <= std::min(ny_ - 1, j + reach); ++jj)
      __builtin_prefetch(&start_[static_cast<std::size_t>(std::max(0, i0)) + static_cast<std::size_t>(nx_) * jj]);
  }
  void PrefetchItems(std::int32_t order, int reach) const {
    const P2 p = pos_[static_cast<std::size_t>(order)];
    const int i0 = std::max(0, CellX(p.x) - reach), i1 = std::min(nx_ - 1, CellX(p.x) + reach), j = CellY(p.y);
    for (int jj = std::max(0, j - reach); jj <= std::min(ny_ - 1, j + reach); ++jj) {
      const std::size_t row = static_cast<std::size_t>(nx_) * jj;
      const Item* a = items_.data() + start_[static_cast<std::size_t>(i0) + row];
      const Item* b = items_.data() + start_[static_cast<std::size_t>(i1) + row + 1];
      for (const char* c = reinterpret_cast<const char*>(a); c < reinterpret_cast<const char*>(b); c += 64)
        __builtin_prefetch(c);
    }
  }

  int CellX(double x) const { return std::clamp(static_cast<int>(std::floor((x - x0_) / h_)), 0, nx_ - 1); }
  int CellY(double y) const { return std::clamp(static_cast<int>(std::floor((y - y0_) / h_)), 0, ny_ - 1); }
  int Nx() const { return nx_; }
  int Ny() const { return ny_; }
  double H() const { return h_; }
  double Span() const { return span_; }
  double X0() const { return x0_; }
  double Y0() const { return y0_; }
  double X1() const { return x1_; }
  double Y1() const { return y1_; }
  P2 At(std::int32_t order) const { return pos_[static_cast<std::size_t>(order)]; }
  /// The cell's nodes later in the ring than `after`, latest first.
  template <class Fn>
  void ForEachAfter(int i, int j, std::int32_t after, Fn&& fn) const {
    const std::size_t c = static_cast<std::size_t>(i) + static_cast<std::size_t>(nx_) * j;
    for (std::int32_t k = start_[c + 1] - 1; k >= start_[c] && items_[k].order > after; --k)
      fn(items_[k].order, items_[k].at);
  }
  /// Whether any node other than a and b lies within the circle (the float test of the
  /// all-nodes scan it replaces).
  bool AnyInCircle(P2 m, double r2, std::int32_t a, std::int32_t b) const {
    const double r = std::sqrt(r2) * (1 + 1e-6) + 1e-9 * span_;
    const int i0 = CellX(m.x - r), i1 = CellX(m.x + r), j0 = CellY(m.y - r), j1 = CellY(m.y + r);
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const std::size_t c = static_cast<std::size_t>(i) + static_cast<std::size_t>(nx_) * j;
        for (std::int32_t k = start_[c]; k < start_[c + 1]; ++k) {
          if (Dist2(items_[k].at, m) > r2) continue;
          if (items_[k].order != a && items_[k].order != b) return true;
        }
      }
    return false;
  }

private:
  double x0_ = 0, y0_ = 0, x1_ = 0, y1_ = 0, h_ = 1, span_ = 0;
  int nx_ = 1, ny_ = 1;
  std::vector<std::int32_t> start_;
  struct Item {
    P2 at;
    std::int32_t order;
  };
  std::vector<Item> items_;  ///< the nodes by cell, each cell's in ring order
  std::vector<P2> pos_;  ///< the position of each node, in ring order
};

// The part of the nodes' box a candidate can still lie in: the box cut by the half-plane on
// p's side of each node passed over, each moved out a little for the float rounding of the
// point test.
class OpenRegion {
public:
  /// Starts over for p with the whole box (the storage is kept for the next node).
  void Reset(const NodeGrid& grid, P2 p) {
    p_ = p;
    const double m = 1e-6 * grid.Span() + 1e-30;
    corners_ = {{grid.X0() - m, grid.Y0() - m}, {grid.X1() + m, grid.Y0() - m}, {grid.X1() + m, grid.Y1() + m},
                {grid.X0() - m, grid.Y1() + m}};
    slack_ = 1e-6 * grid.Span();
    Reach();
  }
  /// Keeps the side of the line beyond s where p lies.
  void Cut(P2 s) {
    const double ux = double(p_.x) - s.x, uy = double(p_.y) - s.y;
    const double eps = slack_ * (std::fabs(ux) + std::fabs(uy));
    auto g = [&](const std::array<double, 2>& c) { return (c[0] - s.x) * ux + (c[1] - s.y) * uy + eps; };
    next_.clear();
    side_.resize(corners_.size());
    for (std::size_t i = 0; i < corners_.size(); ++i) side_[i] = g(corners_[i]);
    for (std::size_t i = 0; i < corners_.size(); ++i) {
      const std::size_t j = i + 1 == corners_.size() ? 0 : i + 1;
      const auto& a = corners_[i];
      const auto& b = corners_[j];
      const double ga = side_[i], gb = side_[j];
      if (ga >= 0) next_.push_back(a);
      if ((ga >= 0) != (gb >= 0)) {
        const double t = ga / (ga - gb);
        next_.push_back({a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])});
      }
    }
    corners_.swap(next_);
    Reach();
  }
  /// Squared distance from p beyond which no candidate lies.
  double Reach2() const { return reach2_; }

private:
  void Reach() {
    double r2 = 0;
    for (const auto& c : corners_) r2 = std::max(r2, (c[0] - p_.x) * (c[0] - p_.x) + (c[1] - p_.y) * (c[1] - p_.y));
    const double r = std::sqrt(r2) * (1 + 1e-9) + slack_;
    reach2_ = corners_.empty() ? 0 : r * r;
  }
  P2 p_{};
  double slack_ = 0, reach2_ = 0;
  std::vector<std::array<double, 2>> corners_, next_;
  std::vector<double> side_;
};

}  // namespace

void SpacingCalc::BuildGraph() {
  // Every free node takes the nodes after it in the ring in order of distance (ties in ring
  // order); a candidate behind a taken one, or behind an existing link, is passed over; a
  // taken one becomes a neighbour unless another node lies in the circle on the pair (that
  // test only once the node has a link). The grid walks the candidates nearest first and
  // stops once the region left open by the taken ones lies within the rings walked.
  std::vector<stNode*>& ring = ring_;
  ring.clear();
  ringPlace_.assign(static_cast<std::size_t>(made_), -1);
  for (stNode* q = workHead_.next; q != &workHead_; q = q->next) {
    ringPlace_[static_cast<std::size_t>(q->id)] = static_cast<std::int32_t>(ring.size());
    ring.push_back(q);
  }
  links_.clear();
  if (ring.empty()) {
    if (estimate_) ProcessEdges();
    return;
  }
  const NodeGrid grid(ring);
  // The nodes' working values by ring place, written back at the end.
  const std::size_t count = ring.size();
  // One record per node, so that a neighbour's values come in one read; its neighbours so
  // far, in the order its link list holds them (creation order), as a flat chain.
  struct Work {
    float diag, value, given;
    std::int32_t links, firstEarlier, lastEarlier;
    bool fixed;
  };
  std::vector<Work> work(count);
  for (std::size_t i = 0; i < count; ++i)
    work[i] = {ring[i]->diag, ring[i]->value, ring[i]->node->spacing, 0, -1, -1, (ring[i]->flags & kFixed) != 0};
  links_.reserve(3 * count);
  struct Earlier {
    P2 at;
    std::int32_t next;
  };
  std::vector<Earlier> earlier;
  earlier.reserve(3 * count);
  auto noteEarlier = [&](std::int32_t node, P2 at) {
    const auto e = static_cast<std::int32_t>(earlier.size());
    earlier.push_back({at, -1});
    Work& w = work[static_cast<std::size_t>(node)];
    if (w.lastEarlier < 0) w.firstEarlier = e;
    else earlier[static_cast<std::size_t>(w.lastEarlier)].next = e;
    w.lastEarlier = e;
  };
  struct Candidate {
    double d;
    std::int32_t order;
    P2 at;
    bool operator>(const Candidate& o) const { return d != o.d ? d > o.d : order > o.order; }
  };
  std::vector<Candidate> heap;
  std::vector<P2> behind;  // the nodes whose far half-planes are passed over
  const auto later = std::greater<Candidate>();
  OpenRegion open;
  for (std::size_t pi = 0; pi < count && !work[pi].fixed; ++pi) {
    // The nodes come in no spatial order: the cells of the next ones are fetched ahead.
    if (pi + 8 < count) grid.PrefetchStarts(static_cast<std::int32_t>(pi + 8), 2);
    if (pi + 4 < count) grid.PrefetchItems(static_cast<std::int32_t>(pi + 4), 2);
    const P2 pp = grid.At(static_cast<std::int32_t>(pi));
    behind.clear();
    open.Reset(grid, pp);
    for (std::int32_t e = work[pi].firstEarlier; e >= 0; e = earlier[static_cast<std::size_t>(e)].next) {
      behind.push_back(earlier[static_cast<std::size_t>(e)].at);
      open.Cut(behind.back());
    }
    heap.clear();
    const int ci = grid.CellX(pp.x), cj = grid.CellY(pp.y);
    const int maxRing = std::max({ci, grid.Nx() - 1 - ci, cj, grid.Ny() - 1 - cj});
    auto scanCell = [&](int i, int j) {
      grid.ForEachAfter(i, j, static_cast<std::int32_t>(pi), [&](std::int32_t k, P2 q) {
        // Passed over already: it stays so.
        for (const P2& b : behind)
          if (DotAbout(q, pp, b) <= 0) return;
        heap.push_back({Dist2(q, pp), k, q});
        std::push_heap(heap.begin(), heap.end(), later);
      });
    };
    auto forRingCells = [&](int r, auto&& fn) {
      const int i0 = std::max(0, ci - r), i1 = std::min(grid.Nx() - 1, ci + r);
      const int j0 = std::max(0, cj - r), j1 = std::min(grid.Ny() - 1, cj + r);
      for (int j = j0; j <= j1; ++j) {
        if (j == cj - r || j == cj + r) {
          for (int i = i0; i <= i1; ++i)
            if (!fn(i, j)) return false;
        } else {
          if (ci - r >= 0 && !fn(ci - r, j)) return false;
          if (ci + r < grid.Nx() && !fn(ci + r, j)) return false;
        }
      }
      return true;
    };
    auto take = [&](const Candidate& c) {
      const P2 ps = c.at;
      for (const P2& b : behind)
        if (DotAbout(ps, pp, b) <= 0) return;
      const double bestD = c.d;
      bool rejected = false;
      if (work[pi].links > 0) {
        const P2 m{(pp.x + ps.x) / 2, (pp.y + ps.y) / 2};
        rejected = grid.AnyInCircle(m, bestD / 4, static_cast<std::int32_t>(pi), c.order);
      }
      if (!rejected) {
        Work& wp = work[pi];
        Work& ws = work[static_cast<std::size_t>(c.order)];
        const double d = std::sqrt(bestD);
        auto link = [&](float x) {
          links_.push_back({static_cast<std::int32_t>(pi), c.order, x});
          ++wp.links;
          ++ws.links;
        };
        if (estimate_) {
          link(static_cast<float>(d));
          if (!ws.fixed) noteEarlier(c.order, pp);
          const float l = static_cast<float>(kDistanceFactor * d);
          wp.value = std::min(wp.value, l);
          if (!ws.fixed) ws.value = std::min(ws.value, l);
        } else if (d > 0) {
          const double w = 1 / d;
          wp.diag += static_cast<float>(w);
          if (ws.fixed) {
            wp.value += static_cast<float>(w * ws.given);
          } else {
            ws.diag += static_cast<float>(w);
            link(static_cast<float>(-w));
            noteEarlier(c.order, pp);
          }
        }
      }
      behind.push_back(ps);
      open.Cut(ps);
    };
    auto pop = [&] {
      std::pop_heap(heap.begin(), heap.end(), later);
      const Candidate c = heap.back();
      heap.pop_back();
      take(c);
    };
    scanCell(ci, cj);
    for (int r = 0;; ++r) {
      if (r >= maxRing) {
        while (!heap.empty()) pop();
        break;
      }
      // Nodes of ring r + 1 and beyond lie past a side of the rings walked that has cells
      // beyond it: at least as far as the nearest such side.
      double side = std::numeric_limits<double>::infinity();
      if (ci - r > 0) side = std::min(side, pp.x - (grid.X0() + (ci - r) * grid.H()));
      if (ci + r + 1 < grid.Nx()) side = std::min(side, grid.X0() + (ci + r + 1) * grid.H() - pp.x);
      if (cj - r > 0) side = std::min(side, pp.y - (grid.Y0() + (cj - r) * grid.H()));
      if (cj + r + 1 < grid.Ny()) side = std::min(side, grid.Y0() + (cj + r + 1) * grid.H() - pp.y);
      side = std::max(side, r * grid.H());
      const double reach = std::max(0.0, side * (1 - 1e-9) - 1e-9 * grid.Span());
      const double reach2 = reach * reach;
      while (!heap.empty() && heap.front().d < reach2) pop();
      if (open.Reach2() < reach2) {
        while (!heap.empty()) pop();
        break;
      }
      forRingCells(r + 1, [&](int i, int j) {
        scanCell(i, j);
        return true;
      });
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    ring[i]->diag = work[i].diag;
    ring[i]->value = work[i].value;
  }
  if (estimate_) ProcessEdges();
  // The fixed nodes leave the work ring; they keep their links.
  stNode* firstFixed = workHead_.next;
  while (firstFixed != &workHead_ && !(firstFixed->flags & kFixed)) firstFixed = firstFixed->next;
  if (firstFixed != &workHead_) {
    stNode* lastFree = firstFixed->prev;
    lastFree->next = &workHead_;
    workHead_.prev = lastFree;
  }
}

void SpacingCalc::ProcessEdges() {
  CMaNodePool& pool = doc_.GetNodePool();
  auto workOf = [&](const maNode* m) -> stNode* {
    const int i = m ? pool.IndexOf(m) : -1;
    return i >= 0 && static_cast<std::size_t>(i) < byOrdinal_.size() ? byOrdinal_[i] : nullptr;
  };
  // The neighbour step's links of each node, and the links edges add by their node pair.
  const std::size_t count = ring_.size();
  std::vector<std::int32_t> start(count + 1, 0), byNode(2 * links_.size());
  for (const Link& l : links_) {
    ++start[static_cast<std::size_t>(l.first) + 1];
    ++start[static_cast<std::size_t>(l.second) + 1];
  }
  for (std::size_t i = 0; i < count; ++i) start[i + 1] += start[i];
  {
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < links_.size(); ++k) {
      byNode[static_cast<std::size_t>(fill[static_cast<std::size_t>(links_[k].first)]++)] = static_cast<std::int32_t>(k);
      byNode[static_cast<std::size_t>(fill[static_cast<std::size_t>(links_[k].second)]++)] = static_cast<std::int32_t>(k);
    }
  }
  std::unordered_map<std::uint64_t, std::int32_t> added;
  auto pairKey = [](std::int32_t a, std::int32_t b) {
    return (std::uint64_t{static_cast<std::uint32_t>(std::min(a, b))} << 32) | static_cast<std::uint32_t>(std::max(a, b));
  };
  auto linkBetween = [&](std::int32_t a, std::int32_t b) -> Link* {
    for (std::int32_t k = start[static_cast<std::size_t>(a)]; k < start[static_cast<std::size_t>(a) + 1]; ++k) {
      Link& l = links_[static_cast<std::size_t>(byNode[static_cast<std::size_t>(k)])];
      if (l.first == b || l.second == b) return &l;
    }
    const auto it = added.find(pairKey(a, b));
    return it == added.end() ? nullptr : &links_[static_cast<std::size_t>(it->second)];
  };
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next()) {
    stNode* a = workOf(e->FirstNode());
    stNode* b = workOf(e->SecondNode());
    if (!a || !b || a == b || ((a->flags & kFixed) && (b->flags & kFixed))) continue;
    const V2D<double> pa{a->node->x, a->node->y};
    const V2D<double> pb{b->node->x, b->node->y};
    const double length = e->LengthBetween(pa, pb);
    const std::int32_t ra = ringPlace_[static_cast<std::size_t>(a->id)];
    const std::int32_t rb = ringPlace_[static_cast<std::size_t>(b->id)];
    if (Link* l = linkBetween(ra, rb)) {
      l->value = std::min(l->value, static_cast<float>(length));
    } else {
      added.emplace(pairKey(ra, rb), static_cast<std::int32_t>(links_.size()));
      links_.push_back({ra, rb, static_cast<float>(length)});
    }
    const float limit =
        static_cast<float>(e->IsArc() ? kArcRadiusFactor * std::fabs(e->radius) : kDistanceFactor * length);
    for (stNode* w : {a, b})
      if (!(w->flags & kFixed)) w->value = std::min(w->value, limit);
  }
  for (stNode* w = workHead_.next; w != &workHead_; w = w->next) {
    if (w->flags & kFixed) continue;
    maNode* m = w->node;
    const V2D<float> p{m->x, m->y};
    auto loops = [&](maArea* area) {
      if (!area) return;
      maArea* outer = area->container ? area->container : area;
      int steps = 0;
      for (maArea* loop = outer; loop && steps < kMaxWalkSteps; loop = loop->prev, ++steps) {
        if (!loop->start || loop->IsPoint()) continue;
        ForEachLoopTip(loop->StartTip(), [&](maTip* t) {
          const maEdge* e = t->edge;
          if (e->FirstNode() != m && e->SecondNode() != m)
            w->value = std::min(w->value, static_cast<float>(kDistanceFactor * e->NearestPoint(p)));
          return true;
        });
      }
    };
    if (m->flags & kNodeIsolated) {
      loops(m->PointArea());
    } else {
      ForEachRingTip(m->FirstTip(), [&](maTip* t) {
        loops(t->area);
        return true;
      });
    }
  }
}

void SpacingCalc::Relax() {
  // The free nodes become the result.
  while (workHead_.next != &workHead_) {
    stNode* n = workHead_.next;
    Unlink(n);
    Append(resultHead_, n);
  }
  // The growth rule lowers the larger end of a link to what the smaller allows, until no
  // link lowers anything. The rule is monotone, so its fixed point is the largest one below
  // the start values whatever the order: a queue of the lowered nodes reaches it, visiting
  // only the links of nodes that changed.
  // Smallest values first, so that a node is mostly lowered once; stale entries are skipped.
  // The links are copied into flat arrays first (node order and list order kept), so that
  // the walk reads them in sequence instead of chasing the pools' pointers.
  std::vector<stNode*> order;
  std::vector<std::int32_t> number(static_cast<std::size_t>(made_), -1);  // by creation number
  MemPoolT<stNode>::Cursor nc;
  for (stNode* n = nc.First(nodes_); n; n = nc.Next()) {
    number[static_cast<std::size_t>(n->id)] = static_cast<std::int32_t>(order.size());
    order.push_back(n);
  }
  struct Half {
    std::int32_t first, second;  // the link's first and second end
    float length;
  };
  std::vector<float> value(order.size());
  std::vector<char> fixed(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    value[i] = order[i]->value;
    fixed[i] = (order[i]->flags & kFixed) != 0;
  }
  // Each node's links in creation order, which is the order its list held them.
  std::vector<std::int32_t> numberAt(ring_.size());
  for (std::size_t i = 0; i < ring_.size(); ++i) numberAt[i] = number[static_cast<std::size_t>(ring_[i]->id)];
  std::vector<std::int32_t> start(order.size() + 1, 0);
  for (Link& l : links_) {
    l.first = numberAt[static_cast<std::size_t>(l.first)];
    l.second = numberAt[static_cast<std::size_t>(l.second)];
    ++start[static_cast<std::size_t>(l.first) + 1];
    ++start[static_cast<std::size_t>(l.second) + 1];
  }
  for (std::size_t i = 0; i < order.size(); ++i) start[i + 1] += start[i];
  std::vector<Half> halves(static_cast<std::size_t>(start[order.size()]));
  {
    std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
    for (const Link& l : links_) {
      const Half h{l.first, l.second, l.value};
      halves[static_cast<std::size_t>(fill[static_cast<std::size_t>(l.first)]++)] = h;
      halves[static_cast<std::size_t>(fill[static_cast<std::size_t>(l.second)]++)] = h;
    }
  }
  struct Entry {
    float value;
    std::int32_t node;
    bool operator>(const Entry& o) const { return value > o.value; }
  };
  // The start values wait in a sorted list, the lowered ones in a heap; the smaller of the
  // two fronts goes first.
  std::vector<Entry> waiting, heap;
  const auto later = std::greater<Entry>();
  for (std::size_t i = 0; i < order.size(); ++i) waiting.push_back({value[i], static_cast<std::int32_t>(i)});
  std::sort(waiting.begin(), waiting.end(),
            [](const Entry& a, const Entry& b) { return a.value != b.value ? a.value < b.value : a.node < b.node; });
  std::size_t nextWaiting = 0;
  std::vector<std::int32_t> lowered;
  std::vector<std::uint32_t> seen(order.size(), 0);  // the pass that last lowered each node
  std::uint32_t pass = 0;
  while (nextWaiting < waiting.size() || !heap.empty()) {
    Entry e;
    if (heap.empty() || (nextWaiting < waiting.size() && waiting[nextWaiting].value < heap.front().value)) {
      e = waiting[nextWaiting++];
    } else {
      std::pop_heap(heap.begin(), heap.end(), later);
      e = heap.back();
      heap.pop_back();
    }
    const auto n = static_cast<std::size_t>(e.node);
    if (e.value != value[n]) continue;  // lowered since: a later entry holds it
    ++pass;
    lowered.clear();
    for (std::int32_t k = start[n]; k < start[n + 1]; ++k) {
      const Half& h = halves[static_cast<std::size_t>(k)];
      // The rule on one link until it lowers neither end: the ends of a link shorter than
      // their spacings take turns many times, which would otherwise go through the heap.
      for (;;) {
        const std::int32_t q = value[static_cast<std::size_t>(h.first)] > value[static_cast<std::size_t>(h.second)] ? h.first : h.second;
        const std::int32_t r = q == h.first ? h.second : h.first;
        if (fixed[static_cast<std::size_t>(q)]) break;
        const float x = static_cast<float>((h.length * (kGrowthRatio - 1) + value[static_cast<std::size_t>(r)]) / kGrowthRatio);
        if (!(value[static_cast<std::size_t>(q)] > x)) break;
        value[static_cast<std::size_t>(q)] = x;
        if (seen[static_cast<std::size_t>(q)] != pass) {
          seen[static_cast<std::size_t>(q)] = pass;
          lowered.push_back(q);
        }
      }
    }
    // Every node lowered goes back with its last value, so its links are seen again.
    for (const std::int32_t q : lowered) {
      heap.push_back({value[static_cast<std::size_t>(q)], q});
      std::push_heap(heap.begin(), heap.end(), later);
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) order[i]->value = value[i];
}

namespace {

// The minimum-degree factorisation over flat arrays: the free nodes numbered in ring order,
// each with its links in creation order (the order the pointer lists kept), link values in
// one array. The elimination order and every float operation are those of the list form.
class Factorisation {
public:
  explicit Factorisation(std::size_t n)
      : slot_(n), degree_(n, 0), diag_(n), value_(n), next_(n + 1), prev_(n + 1), done_(n), place_(n, -1),
        firstFactor_(n), factorCount_(n) {
    const auto head = static_cast<std::int32_t>(n);
    for (std::int32_t i = 0; i <= head; ++i) {
      next_[i] = i == head ? 0 : i + 1;
      prev_[i] = i == 0 ? head : i - 1;
    }
    if (n == 0) next_[head] = prev_[head] = head;
    head_ = head;
  }
  /// A link as one end holds it: the other end and its own copy of the value.
  struct Adj {
    std::int32_t other;
    float value;
  };
  void Connect(std::int32_t a, std::int32_t b, float value) {
    Push(a, {b, value});
    Push(b, {a, value});
    ++degree_[a];
    ++degree_[b];
  }
  /// Room for each node's first links, the nodes' lists one after another.
  void Reserve(const std::vector<std::size_t>& room) {
    std::size_t total = 0;
    for (std::size_t n = 0; n < room.size(); ++n) {
      slot_[n] = {static_cast<std::uint32_t>(total), 0, static_cast<std::uint32_t>(room[n])};
      total += room[n];
    }
    // The lists that outgrow their room move to the end: room for that up front.
    pool_.reserve(3 * total + 64);
    pool_.resize(total);
  }
  std::vector<float>& Diag() { return diag_; }
  std::vector<float>& Value() { return value_; }
  const std::vector<std::int32_t>& Order() const { return order_; }

  void Run() {
    std::vector<std::int32_t> walk;
    left_ = slot_.size();
    // Room up front for the usual fill, so the factor does not grow by copies (pages not
    // written are never touched).
    walk.reserve(left_);
    order_.reserve(left_);
    factorValue_.reserve(16 * left_);
    factorRow_.reserve(16 * left_);
    while (next_[head_] != head_) {
      if (!dense_ && left_ <= kDenseLimit && Filled()) MakeDense();
      std::int32_t k = next_[head_];
      for (std::int32_t n = next_[k]; n != head_; n = next_[n])
        if (Count(n) < Count(k)) k = n;
      const std::size_t m = Count(k);
      walk.clear();
      for (std::int32_t n = k; n != head_; n = next_[n]) walk.push_back(n);
      for (std::int32_t n : walk) {
        if (done_[n] || Count(n) > m) continue;
        for (std::int32_t e = n; e >= 0; e = dense_ ? EliminateDense(e) : Eliminate(e)) {}
      }
    }
    for (std::int32_t n : order_) {
      if (value_[n] == 0) continue;
      if (diag_[n] != 0) value_[n] /= diag_[n];
      for (std::int32_t i = 0; i < factorCount_[n]; ++i) {
        const std::size_t f = static_cast<std::size_t>(firstFactor_[n] + i);
        value_[factorRow_[f]] -= factorValue_[f] * value_[n];
      }
    }
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      const std::int32_t n = *it;
      for (std::int32_t i = factorCount_[n] - 1; i >= 0; --i) {
        const std::size_t f = static_cast<std::size_t>(firstFactor_[n] + i);
        value_[n] -= factorValue_[f] * value_[factorRow_[f]];
      }
      if (diag_[n] != 0) value_[n] /= diag_[n];
    }
  }

private:
  // The last nodes fill in nearly completely: they are held as a dense block (links as bits,
  // values and creation ranks as rows) once this few are left and filled enough.
  static constexpr std::size_t kDenseLimit = 2048;

  // Whether the nodes left hold links to a sixteenth of each other on average.
  bool Filled() const {
    std::size_t links = 0;
    for (std::int32_t n = next_[head_]; n != head_; n = next_[n]) links += slot_[n].size;
    return links * 16 >= left_ * left_;
  }
  std::size_t Count(std::int32_t n) const {
    return static_cast<std::size_t>(dense_ ? count_[local_[n]] : degree_[n]);
  }
  void SetBit(std::size_t a, std::size_t b) { bits_[a * words_ + b / 64] |= std::uint64_t{1} << (b % 64); }
  void ClearBit(std::size_t a, std::size_t b) { bits_[a * words_ + b / 64] &= ~(std::uint64_t{1} << (b % 64)); }

  void MakeDense() {
    dense_ = true;
    // Places in breadth-first order from the least linked node, so that a node's neighbours
    // mostly lie in a few words of its row (the places change no result).
    local_.assign(slot_.size(), -1);
    std::int32_t root = next_[head_];
    for (std::int32_t n = next_[head_]; n != head_; n = next_[n])
      if (slot_[n].size < slot_[root].size) root = n;
    for (std::int32_t start = root;;) {
      std::size_t at = global_.size();
      local_[start] = static_cast<std::int32_t>(at);
      global_.push_back(start);
      for (; at < global_.size(); ++at)
        for (const Adj& a : List(global_[at]))
          if (local_[a.other] < 0) {
            local_[a.other] = static_cast<std::int32_t>(global_.size());
            global_.push_back(a.other);
          }
      start = -1;
      for (std::int32_t n = next_[head_]; n != head_ && start < 0; n = next_[n])
        if (local_[n] < 0) start = n;
      if (start < 0) break;
    }
    const std::size_t r = global_.size();
    size_ = r;
    words_ = (r + 63) / 64;
    bits_.assign(r * words_, 0);
    matrix_.assign(r * r, 0.0f);
    rank_.assign(r * r, 0);
    count_.assign(r, 0);
    for (std::size_t a = 0; a < r; ++a) {
      const std::span<const Adj> links = List(global_[a]);
      for (std::size_t t = 0; t < links.size(); ++t) {
        const auto b = static_cast<std::size_t>(local_[links[t].other]);
        SetBit(a, b);
        matrix_[a * r + b] = links[t].value;
        rank_[a * r + b] = static_cast<std::uint32_t>(t);
      }
      count_[a] = static_cast<std::int32_t>(links.size());
      slot_[global_[a]].size = 0;
    }
    nextRank_ = static_cast<std::uint32_t>(r);
  }

  // Eliminate on the dense block, with the same operations in the same order: a node's
  // links are ranked by creation, as its list kept them.
  std::int32_t EliminateDense(std::int32_t kg) {
    if (left_ * 2 <= size_ && left_ >= 64) Repack();
    const std::size_t r = size_;
    const auto k = static_cast<std::size_t>(local_[kg]);
    diag_[kg] = diag_[kg] < 0 ? 0.0f : std::sqrt(diag_[kg]);
    // k's neighbours by place (for the update's row walks) and in list order.
    std::vector<std::uint32_t>& byPlace = byPlace_;
    byPlace.clear();
    for (std::size_t w = 0; w < words_; ++w)
      for (std::uint64_t b = bits_[k * words_ + w]; b; b &= b - 1)
        byPlace.push_back(static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(b))));
    std::vector<std::uint32_t>& ak = near_;
    ak = byPlace;
    std::sort(ak.begin(), ak.end(), [&](std::uint32_t a, std::uint32_t b) { return rank_[k * r + a] < rank_[k * r + b]; });
    const std::size_t d = ak.size();
    listPlace_.resize(r);
    for (std::size_t i = 0; i < d; ++i) listPlace_[ak[i]] = static_cast<std::uint32_t>(i);
    std::int32_t follower = -1;
    const std::uint64_t* rowK = &bits_[k * words_];
    for (const std::uint32_t o : ak) {
      if (static_cast<std::size_t>(count_[o]) > d) continue;
      const std::uint64_t* rowO = &bits_[o * words_];
      bool inside = true;
      for (std::size_t w = 0; w < words_ && inside; ++w) {
        std::uint64_t outside = rowO[w] & ~rowK[w];
        if (w == k / 64) outside &= ~(std::uint64_t{1} << (k % 64));
        if (outside) inside = false;
      }
      if (inside) follower = global_[o];
    }
    // A link's value lives at the row of its end placed first; k's values gathered by place.
    vK_.resize(r);
    float* vK = vK_.data();
    for (const std::uint32_t o : ak) vK[o] = o > k ? matrix_[k * r + o] : matrix_[o * r + k];
    if (diag_[kg] != 0)
      for (const std::uint32_t o : ak) vK[o] /= diag_[kg];
    // Each pair of k's neighbours gets its update once, in the row of the one placed first,
    // a word of k's links at a time; a link made now ranks in each end's list by the other
    // end's place in k's list, as the pair loop over that list made them. Entries of unlinked
    // pairs hold +0, so where no product can be zero or not finite a full word of links is
    // updated as one plain loop (0 - u is -u).
    bool plain = true;
    for (const std::uint32_t o : ak)
      if (!(std::fabs(vK[o]) >= 1e-20f) || !std::isfinite(vK[o])) plain = false;
    for (std::size_t i = 0; i < d; ++i) {
      const std::size_t p = byPlace[i];
      const float cp = vK[p];
      diag_[global_[p]] -= cp * cp;
      float* rowP = &matrix_[p * r];
      std::uint64_t* bitsP = &bits_[p * words_];
      std::uint32_t* rankP = &rank_[p * r];
      for (std::size_t w = p / 64; w < words_; ++w) {
        std::uint64_t kw = rowK[w];
        if (w == p / 64) kw &= p % 64 == 63 ? 0 : ~std::uint64_t{0} << (p % 64 + 1);
        if (!kw) continue;
        const std::uint64_t pw = bitsP[w];
        if (plain && kw == ~std::uint64_t{0}) {
          float* out = rowP + w * 64;
          const float* in = vK + w * 64;
          for (std::size_t t = 0; t < 64; ++t) out[t] -= cp * in[t];
        } else {
          for (std::uint64_t b = kw; b; b &= b - 1) {
            const std::size_t q = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
            const float update = cp * vK[q];
            rowP[q] = (pw >> (q % 64)) & 1u ? rowP[q] - update : -update;
          }
        }
        if (const std::uint64_t made = kw & ~pw) {
          bitsP[w] = pw | made;
          count_[p] += std::popcount(made);
          for (std::uint64_t b = made; b; b &= b - 1) {
            const std::size_t q = w * 64 + static_cast<std::size_t>(std::countr_zero(b));
            rankP[q] = nextRank_ + listPlace_[q];
            SetBit(q, p);
            ++count_[q];
            rank_[q * r + p] = nextRank_ + listPlace_[p];
          }
        }
      }
    }
    nextRank_ += static_cast<std::uint32_t>(d);
    firstFactor_[kg] = static_cast<std::int32_t>(factorValue_.size());
    factorCount_[kg] = static_cast<std::int32_t>(d);
    for (std::size_t i = 0; i < d; ++i) {
      const std::size_t o = ak[i];
      factorValue_.push_back(vK[o]);
      factorRow_.push_back(global_[o]);
      ClearBit(o, k);
      --count_[o];
    }
    std::fill_n(&bits_[k * words_], words_, 0);
    count_[k] = 0;
    Retire(kg);
    return follower;
  }

  // Drops the eliminated nodes' rows and columns from the block (places kept in order). The
  // rows are moved down in place: every entry goes to a place no later than its own, and the
  // entries are read in order, so none is overwritten before it is read.
  void Repack() {
    std::vector<std::int32_t> live;
    for (const std::int32_t g : global_)
      if (!done_[g]) live.push_back(g);
    const std::size_t r = size_, n = live.size(), words = (n + 63) / 64;
    std::vector<std::uint32_t> from(n);
    for (std::size_t a = 0; a < n; ++a) from[a] = static_cast<std::uint32_t>(local_[live[a]]);
    std::vector<std::uint64_t> bits(n * words, 0);
    for (std::size_t a = 0; a < n; ++a) {
      const std::size_t oa = from[a];
      for (std::size_t b = 0; b < n; ++b) {
        const std::size_t ob = from[b];
        matrix_[a * n + b] = matrix_[oa * r + ob];
        rank_[a * n + b] = rank_[oa * r + ob];
        if ((bits_[oa * words_ + ob / 64] >> (ob % 64)) & 1u) bits[a * words + b / 64] |= std::uint64_t{1} << (b % 64);
      }
      count_[a] = count_[oa];
      local_[live[a]] = static_cast<std::int32_t>(a);
    }
    global_.swap(live);
    size_ = n;
    words_ = words;
    bits_.swap(bits);
    matrix_.resize(n * n);
    rank_.resize(n * n);
    count_.resize(n);
  }

  void Retire(std::int32_t k) {
    next_[prev_[k]] = next_[k];
    prev_[next_[k]] = prev_[k];
    done_[k] = 1;
    order_.push_back(k);
    --left_;
  }

  // Eliminates k; returns the neighbour to eliminate at once after it, or -1.
  std::int32_t Eliminate(std::int32_t k) {
    diag_[k] = diag_[k] < 0 ? 0.0f : std::sqrt(diag_[k]);
    // A copy of k's list: making links may move lists in the pool.
    std::vector<Adj>& ak = listK_;
    ak.assign(List(k).begin(), List(k).end());
    const std::size_t d = ak.size();
    before_.resize(d);
    if (hit_.size() < d) hit_.resize(d, 0);
    // The neighbours' lists are asked for all at once: the passes below wait on them.
    for (std::size_t j = 0; j < d; ++j) {
      const std::span<const Adj> ao = List(ak[j].other);
      __builtin_prefetch(ao.data());
      __builtin_prefetch(ao.data() + 8);
      place_[ak[j].other] = static_cast<std::int32_t>(j);
      before_[j] = ao.size();
    }
    // The last neighbour whose other neighbours are all neighbours of k: once k is gone its
    // neighbours form a clique, so it goes next without adding links.
    std::int32_t follower = -1;
    for (const Adj& a : ak) {
      // Links are never doubled, so a neighbour with more links than k cannot qualify.
      const std::span<const Adj> ao = List(a.other);
      if (ao.size() > d) continue;
      bool inside = true;
      for (const Adj& g : ao)
        if (g.other != k && place_[g.other] < 0) {
          inside = false;
          break;
        }
      if (inside) follower = a.other;
    }
    if (diag_[k] != 0)
      for (Adj& a : ak) a.value /= diag_[k];
    // The Schur update: every neighbour pair of k gets -c_p c_r, once per pair; new links in
    // pair order. Each end holds its own copy of a link's value and updates it in one pass
    // over its list, which also drops its link to k (the others keep their order); the
    // product is the same from either end. The pairs with a later neighbour not found in the
    // list become links; links made during this update already hold their value.
    for (std::size_t i = 0; i < d; ++i) {
      const std::int32_t p = ak[i].other;
      const float cp = ak[i].value;
      diag_[p] -= cp * cp;
      Adj* ap = List(p).data();
      const std::size_t size = slot_[p].size;
      if (++stamp_ == 0) {
        std::fill(hit_.begin(), hit_.end(), 0);
        stamp_ = 1;
      }
      const std::uint32_t stamp = stamp_;
      const std::size_t old = before_[i];
      auto visit = [&](Adj& g) {
        if (const std::int32_t j = place_[g.other]; j >= 0) {
          g.value -= cp * ak[static_cast<std::size_t>(j)].value;
          if (j > static_cast<std::int32_t>(i)) hit_[static_cast<std::size_t>(j)] = stamp;
        }
      };
      // The entries before k's stay in place, the later ones move down over it.
      std::size_t t = 0;
      for (; t < old && ap[t].other != k; ++t) visit(ap[t]);
      if (t < old) {
        for (std::size_t u = t + 1; u < size; ++u) {
          ap[u - 1] = ap[u];
          if (u < old) visit(ap[u - 1]);
        }
        --slot_[p].size;
      }
      degree_[p] = static_cast<std::int32_t>(slot_[p].size);
      for (std::size_t j = i + 1; j < d; ++j)
        if (hit_[j] != stamp) Connect(p, ak[j].other, -(cp * ak[j].value));
    }
    firstFactor_[k] = static_cast<std::int32_t>(factorValue_.size());
    factorCount_[k] = static_cast<std::int32_t>(d);
    for (const Adj& a : ak) {
      factorValue_.push_back(a.value);
      factorRow_.push_back(a.other);
      place_[a.other] = -1;
    }
    slot_[k].size = 0;
    degree_[k] = 0;
    Retire(k);
    return follower;
  }

  // Each node's list lies in one pool, with room to grow; a list that outgrows its room
  // moves to the end of the pool (the room it leaves is not used again).
  struct Slot {
    std::uint32_t at, size, room;
  };
  std::span<Adj> List(std::int32_t n) {
    const Slot& s = slot_[static_cast<std::size_t>(n)];
    return {pool_.data() + s.at, s.size};
  }
  void Push(std::int32_t n, Adj a) {
    Slot& s = slot_[static_cast<std::size_t>(n)];
    if (s.size == s.room) {
      const std::uint32_t room = std::max<std::uint32_t>(8, 2 * s.room);
      const auto at = static_cast<std::uint32_t>(pool_.size());
      pool_.resize(pool_.size() + room);
      std::copy_n(pool_.data() + s.at, s.size, pool_.data() + at);
      s.at = at;
      s.room = room;
    }
    pool_[s.at + s.size++] = a;
  }
  std::vector<Slot> slot_;
  std::vector<Adj> pool_;
  std::vector<Adj> listK_;  ///< working: the list of the node eliminated
  std::vector<std::int32_t> degree_;  ///< the length of each list, read by the scans in ring order
  std::vector<float> diag_, value_;
  std::vector<std::int32_t> next_, prev_;  ///< the ring of nodes still to eliminate
  std::int32_t head_ = 0;
  std::vector<char> done_;
  std::vector<std::int32_t> place_;  ///< working: each node's place in the list of the node eliminated, or -1
  std::vector<std::uint32_t> hit_;   ///< working: the row that last found each pair linked
  std::uint32_t stamp_ = 0;          ///< working: the row being updated
  std::vector<std::size_t> before_;  ///< working: each neighbour's list length before the update
  std::vector<std::int32_t> firstFactor_, factorCount_, order_;
  std::vector<float> factorValue_;
  std::vector<std::int32_t> factorRow_;
  std::size_t left_ = 0;  ///< nodes still to eliminate
  // The dense block: its nodes in ring order, each node's place in it, links as bits, values
  // and creation ranks by row.
  bool dense_ = false;
  std::vector<std::int32_t> global_, local_, count_;
  std::size_t size_ = 0, words_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<float> matrix_;
  std::vector<std::uint32_t> rank_;
  std::uint32_t nextRank_ = 0;
  std::vector<std::uint32_t> near_;  ///< working: k's neighbours in list order
  std::vector<std::uint32_t> byPlace_, listPlace_;  ///< working: the same by place; each one's list place
  std::vector<float> vK_;            ///< working: the scaled link values of the node eliminated, by place
};

}  // namespace

void SpacingCalc::Solve() {
  std::vector<stNode*> ring;
  for (stNode* n = workHead_.next; n != &workHead_; n = n->next) ring.push_back(n);
  Factorisation f(ring.size());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    f.Diag()[i] = ring[i]->diag;
    f.Value()[i] = ring[i]->value;
  }
  // Each node's links in creation order, as its list held them. The work ring is the free
  // nodes at the front of the neighbour step's ring, in the same order.
  if (ring.size() > ring_.size()) throw std::logic_error("spacing ring out of step");
  for (std::size_t i = 0; i < ring.size(); ++i)
    if (ring_[i] != ring[i]) throw std::logic_error("spacing ring out of step");
  const auto free = static_cast<std::int32_t>(ring.size());
  std::vector<std::size_t> degree(ring.size(), 0);
  for (const Link& l : links_) {
    if (l.first >= free || l.second >= free) throw std::logic_error("spacing link to a fixed node");
    ++degree[static_cast<std::size_t>(l.first)];
    ++degree[static_cast<std::size_t>(l.second)];
  }
  for (std::size_t& d : degree) d *= 2;
  f.Reserve(degree);
  for (const Link& l : links_) f.Connect(l.first, l.second, l.value);
  f.Run();
  workHead_.next = workHead_.prev = &workHead_;
  for (std::int32_t i : f.Order()) {
    stNode* n = ring[i];
    n->diag = f.Diag()[i];
    n->value = f.Value()[i];
    Append(resultHead_, n);
  }
}

void SpacingCalc::EmptyRings() {
  workHead_.next = workHead_.prev = &workHead_;
  resultHead_.next = resultHead_.prev = &resultHead_;
}

void UpdateAutomaticSpacing(CModelDocImpl& doc) {
  if (!doc.spacingOutOfDate) return;
  CMaNodePool& pool = doc.GetNodePool();
  CMaNodePool::Cursor nc;
  int passes = 0;
  while (doc.spacingOutOfDate && passes++ < 64) {
    doc.spacingOutOfDate = false;
    bool given = false, wanted = false;
    for (maNode* n = nc.First(pool); n && !(given && wanted); n = nc.Next()) {
      if (!Visible(n)) continue;
      if (n->flags & kNodeOwnSpacing) given = true;
      else if (!(n->flags & kNodeMeshed)) wanted = true;
    }
    if (!wanted) continue;
    SpacingCalc calc(!given, doc);
    kv::lib::ShowStatusMessage(kMsgComputingSpacing);
    calc.MakeNodes();
    try {
      calc.BuildGraph();
      if (calc.Estimate()) calc.Relax();
      else calc.Solve();
    } catch (...) {
      // A failed computation changes no node; the update goes on.
      calc.EmptyRings();
    }
    for (SpacingCalc::stNode* w = calc.FirstResult(); w; w = calc.NextResult(w)) {
      const float v = static_cast<float>(RoundToDigits(w->value, 4));
      w->value = v;
      maNode* m = w->node;
      if (std::fabs(m->spacing - v) >= v * 0.0001f) {
        UnmeshAroundNode(doc, m);
        if (m->spacing != v) {
          m->BeforeChange();
          m->spacing = v;
        }
        m->flags |= kNodeSpacingChanged;
      }
    }
  }
  bool any = false;
  for (maNode* n = nc.First(pool); n; n = nc.Next())
    if (Visible(n) && (n->flags & kNodeSpacingChanged)) {
      doc.UpdateAllViews(nullptr, kHintNodeSpacing, kv::doc::HintObject::Of(n));
      any = true;
    }
  if (any) {
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) {
      if (e->flags & (kFlagHidden | kEdgeFixed)) continue;
      const maNode* s = e->FirstNode();
      const maNode* t = e->SecondNode();
      if (!s || !Visible(s)) continue;
      if ((s->flags & kNodeSpacingChanged) || (t && (t->flags & kNodeSpacingChanged)))
        doc.UpdateAllViews(nullptr, kHintEdgeSpacing, kv::doc::HintObject::Of(e));
    }
  }
  for (maNode* n = nc.First(pool); n; n = nc.Next()) n->flags &= static_cast<std::uint16_t>(~kNodeSpacingChanged);
}

}  // namespace ModelSpace
