// Inner mesh nodes along edges: counting from the end spacings, geometric distribution, and
// the upkeep of the inner-node queue.

#include <algorithm>
#include <cmath>

#include "model/records/model_records.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {

/// Counts above this are taken as this; keeps the conversion to int defined for absurd ratios
/// of length to spacing.
constexpr double kMaxNodesBetween = 1 << 30;

V2D<double> PosD(V2D<float> p) { return {p.x, p.y}; }
V2D<float> EntryPos(const InnerNodeEntry& q) { return {q.x, q.y}; }

// Emitters of the four target forms.
void Emit(PointPool& pool, float x, float y, float) {
  V2D<float>* p = pool.Alloc();
  p->x = x;
  p->y = y;
}
void Emit(InnerNodePool& pool, float x, float y, float s) {
  InnerNodeEntry* q = pool.Alloc();
  q->x = x;
  q->y = y;
  q->spacing = s;
}
void Emit(InnerNodeQueue& queue, float x, float y, float s) { queue.push_back({x, y, s}); }
void Emit(std::vector<V2D<float>>& list, float x, float y, float) { list.push_back({x, y}); }

template <class Target>
void DistributeInto(const maEdge& e, Target& target, int n, V2D<float> p, float sp, V2D<float> q,
                    float sq) {
  if (n <= 0) return;
  // A missing spacing at either end gives equal steps.
  const double b = sp > 0 && sq > 0 ? double(sq) / sp : 1.0;
  // n nodes divide the stretch into n + 1 steps. From x = 0 to 3 with spacings 1 and 4 and n = 1,
  // the ratio is 4, the growth 2 and the first fraction 1/3, so the node falls at x = 1 with
  // spacing 2.
  const StepFactors f = StepParameters(b, n + 1);
  double spacing = sp;
  if (e.radius == 0) {
    double x = p.x, y = p.y;
    double sx = (double(q.x) - p.x) * f.first, sy = (double(q.y) - p.y) * f.first;
    for (int k = 0; k < n; ++k) {
      x += sx;
      y += sy;
      spacing *= f.growth;
      Emit(target, static_cast<float>(x), static_cast<float>(y), static_cast<float>(spacing));
      sx *= f.growth;
      sy *= f.growth;
    }
    return;
  }
  // t is the angle of the current step, not the angle since p. Each pass turns the offset from the
  // centre by t, then scales t by the growth, so the nodes keep p's distance from the centre.
  double t = CcwAngle({e.cx, e.cy}, PosD(p), PosD(q)) * f.first;
  double ox = double(p.x) - e.cx, oy = double(p.y) - e.cy;
  for (int k = 0; k < n; ++k) {
    const double c = std::cos(t), s = std::sin(t);
    const double nx = ox * c - oy * s, ny = ox * s + oy * c;
    ox = nx;
    oy = ny;
    spacing *= f.growth;
    Emit(target, static_cast<float>(ox) + e.cx, static_cast<float>(oy) + e.cy, static_cast<float>(spacing));
    t *= f.growth;
  }
}

template <class Target>
void GenerateInto(const maEdge& e, Target* target, int n, float ss, float se) {
  if (!target) return;
  // The queue of a fixed edge already holds the finished nodes, so n and both spacings are ignored
  // here.
  if (e.flags & kEdgeFixed) {
    for (const InnerNodeEntry& q : e.innerQueue) Emit(*target, q.x, q.y, q.spacing);
    return;
  }
  // Also catches the -1 that CountInnerNodes returns for an undefined spacing.
  if (n <= 0) return;
  if (ss == kNoSpacing) ss = e.FirstNode()->spacing;
  if (se == kNoSpacing) se = e.SecondNode()->spacing;
  V2D<float> current = e.FirstNode()->Pos();
  float currentSpacing = ss;
  for (const InnerNodeEntry& q : e.innerQueue) {
    // The sections up to each control point are counted afresh, and only the last one takes what
    // is left of n. So n has to be a total made with the same spacings, as CountInnerNodes makes
    // it: with n = 7 and 3 nodes before a single control point, 7 - (3 + 1) = 3 remain for the
    // last section.
    const int f = e.NodesBetween(current, currentSpacing, EntryPos(q), q.spacing);
    DistributeInto(e, *target, f, current, currentSpacing, EntryPos(q), q.spacing);
    Emit(*target, q.x, q.y, 0.0f);
    current = EntryPos(q);
    currentSpacing = q.spacing;
    n -= f + 1;
  }
  DistributeInto(e, *target, n, current, currentSpacing, e.SecondNode()->Pos(), se);
}

/// Appends the inner nodes of an edge followed by its second node.
void AppendEdgePoints(const maEdge& e, std::vector<V2D<float>>& points) {
  e.GenerateInnerNodes(&points, e.CountInnerNodes(), kNoSpacing, kNoSpacing);
  points.push_back(e.SecondNode()->Pos());
}

}  // namespace

// The m steps form a geometric series that adds up to 1, the last growing to b times the start.
// For b = 4 and m = 2 the growth is 2 and the first step (1 - 2) / (1 - 4) = 1/3, followed by 2/3.
// m must be at least 1.
StepFactors StepParameters(double b, int m) {
  StepFactors f;
  f.first = 1.0 / m;
  f.growth = std::pow(b, 1.0 / m);
  // With a growth of practically 1 the quotient would approach 0 / 0, so the equal step 1 / m
  // stays.
  if (f.growth < 0.99999988 || f.growth > 1.0000001) f.first = (1 - f.growth) / (1 - b);
  return f;
}

int maEdge::NodesBetween(V2D<float> p, float sp, V2D<float> q, float sq) const {
  int count = 0;
  const double length = LengthBetween(PosD(p), PosD(q));
  if (sp > 0 && sq > 0 && length > 0) {
    // Half of each wanted spacing as a fraction of the length. When either reaches about 1, the
    // spacing is twice the length and no node fits.
    const double h = sp * 0.5 / length, l = sq * 0.5 / length;
    if (h < 0.99999988 && l < 0.99999988) {
      const double m = std::fabs(h - l);
      double o;
      // The logarithm of the root term is the inverse hyperbolic sine of m, which goes to 0 as the
      // spacings become equal; the other branch avoids that division. Spacings of 1 on a length of
      // 4 give h = l = 0.125, so o = 1 / 0.25 = 4 steps.
      if (m > 1.1920928955078125e-7) o = 0.5 / std::log(std::sqrt(m * m + 1) + m) * std::fabs(std::log(l / h));
      else o = 1 / (l + h);
      o = std::min(o, kMaxNodesBetween);
      // Rounds the number of steps and takes off one, as 4 steps have 3 nodes between them.
      count = std::max(static_cast<int>(o + 0.5) - 1, 0);
    }
  }
  // The angle tested is that of the whole edge, not of the stretch from p to q, so on such an arc
  // each section between control points gets at least one node, even without usable spacings.
  if (radius != 0 && count == 0 && ArcAngleBetween() >= 1.5707963267948966) count = 1;
  return count;
}

int maEdge::CountInnerNodes(float d) const {
  if (flags & kEdgeFixed) return static_cast<int>(innerQueue.size());
  float ss = FirstNode()->spacing, se = SecondNode()->spacing;
  if (d != kNoSpacing) {
    if (ss == 0) ss = d;
    if (se == 0) se = d;
  }
  if (ss == 0 || se == 0) return -1;
  // A section can count close to 2^30 nodes, so a few of them would overflow an int; the sum is
  // cut to 2^30 only at the end.
  long long sum = 0;
  V2D<float> current = FirstNode()->Pos();
  float currentSpacing = ss;
  for (const InnerNodeEntry& q : innerQueue) {
    // The added 1 is the control point itself, which becomes a mesh node too.
    sum += NodesBetween(current, currentSpacing, EntryPos(q), q.spacing) + 1;
    current = EntryPos(q);
    currentSpacing = q.spacing;
  }
  sum += NodesBetween(current, currentSpacing, SecondNode()->Pos(), se);
  return static_cast<int>(std::min<long long>(sum, 1 << 30));
}

// The overloads append to the target without clearing it. A further target form needs its own Emit
// as well as an overload here.
void maEdge::Distribute(PointPool& t, int n, V2D<float> p, float sp, V2D<float> q, float sq) const {
  DistributeInto(*this, t, n, p, sp, q, sq);
}
void maEdge::Distribute(InnerNodePool& t, int n, V2D<float> p, float sp, V2D<float> q, float sq) const {
  DistributeInto(*this, t, n, p, sp, q, sq);
}
void maEdge::Distribute(InnerNodeQueue& t, int n, V2D<float> p, float sp, V2D<float> q, float sq) const {
  DistributeInto(*this, t, n, p, sp, q, sq);
}
void maEdge::Distribute(std::vector<V2D<float>>& t, int n, V2D<float> p, float sp, V2D<float> q,
                        float sq) const {
  DistributeInto(*this, t, n, p, sp, q, sq);
}

void maEdge::GenerateInnerNodes(PointPool* t, int n, float ss, float se) const { GenerateInto(*this, t, n, ss, se); }
void maEdge::GenerateInnerNodes(InnerNodePool* t, int n, float ss, float se) const { GenerateInto(*this, t, n, ss, se); }
void maEdge::GenerateInnerNodes(InnerNodeQueue* t, int n, float ss, float se) const { GenerateInto(*this, t, n, ss, se); }
void maEdge::GenerateInnerNodes(std::vector<V2D<float>>* t, int n, float ss, float se) const {
  GenerateInto(*this, t, n, ss, se);
}

void maEdge::InnerNodesToPool(InnerNodePool& pool) const {
  pool.Clear(false);
  GenerateInnerNodes(&pool, CountInnerNodes(), kNoSpacing, kNoSpacing);
}

void maEdge::FixInnerNodes() {
  const int n = CountInnerNodes();
  SetInnerCount(n);
  if (n <= 0) {
    SetInnerCount(0);
    if (!innerQueue.empty()) {
      BeforeChange();
      InnerNodeQueue().swap(innerQueue);
    }
  } else {
    // Built apart because GenerateInnerNodes reads innerQueue as it goes; appending to that same
    // queue would invalidate the iteration.
    InnerNodeQueue fresh;
    GenerateInnerNodes(&fresh, innerCount, kNoSpacing, kNoSpacing);
    BeforeChange();
    innerCount = static_cast<std::int32_t>(fresh.size());
    innerQueue.swap(fresh);
  }
  // Set last: counting and generating both branch on this flag and would otherwise take the
  // control points for the finished nodes.
  SetFlags(flags | kEdgeFixed);
}

bool maEdge::PrepareLoadedQueue(std::size_t maxEntries) {
  bool ok = true;
  // Checked before the queue is sized, so an excessive count cannot cause a huge allocation. A
  // count of 5 with maxEntries 3 becomes 0, which still sets the fixed flag below.
  if (innerCount > 0 && static_cast<std::size_t>(innerCount) > maxEntries) {
    SetInnerCount(0);
    ok = false;
  }
  SetFlags(innerCount >= 0 ? (flags | kEdgeFixed) : (flags & static_cast<std::uint16_t>(~kEdgeFixed)));
  if (!(flags & kEdgeFixed) || innerCount <= 0) {
    SetInnerCount(0);
    if (!innerQueue.empty()) {
      BeforeChange();
      InnerNodeQueue().swap(innerQueue);
    }
    return ok;
  }
  BeforeChange();
  innerQueue.assign(static_cast<std::size_t>(innerCount), InnerNodeEntry{});
  return ok;
}

// Entry p itself goes too. The position returned by TakeQueueTail fits here: the matching entry is
// dropped, and a queue length, meaning no match, changes nothing.
void maEdge::TruncateQueueAt(std::size_t p) {
  if (p >= innerQueue.size()) return;
  BeforeChange();
  if (p == 0) {
    innerCount = 0;
    InnerNodeQueue().swap(innerQueue);
    return;
  }
  innerCount = static_cast<std::int32_t>(p);
  innerQueue.resize(p);
}

std::size_t maEdge::TakeQueueTail(const maEdge& source, V2D<float> p) {
  const InnerNodeQueue& q = source.innerQueue;
  std::size_t found = 0;
  while (found < q.size() && !(q[found].x == p.x && q[found].y == p.y)) ++found;
  // True both when the match is the last entry and when there is none; either way nothing follows,
  // and this edge ends with an empty queue.
  if (found + 1 >= q.size()) {
    SetInnerCount(0);
    if (!innerQueue.empty()) {
      BeforeChange();
      InnerNodeQueue().swap(innerQueue);
    }
    return found;
  }
  // Copied before this edge changes, so source may be this same edge. A match at position 1 of 5
  // entries takes the last 3.
  InnerNodeQueue tail(q.begin() + static_cast<std::ptrdiff_t>(found) + 1, q.end());
  BeforeChange();
  innerCount = static_cast<std::int32_t>(tail.size());
  innerQueue.swap(tail);
  return found;
}

float maEdge::InterpolateSpacing(V2D<float> p) const {
  const maNode* s = FirstNode();
  const maNode* e = SecondNode();
  const double ds = std::hypot(double(p.x) - s->x, double(p.y) - s->y);
  const double de = std::hypot(double(p.x) - e->x, double(p.y) - e->y);
  if (ds + de == 0) return static_cast<float>((double(s->spacing) + e->spacing) / 2);
  // Each spacing is weighted by the distance to the opposite end: spacings 1 and 3 at distances 1
  // and 3 give (3 * 1 + 1 * 3) / 4 = 1.5.
  return static_cast<float>((e->spacing * ds + s->spacing * de) / (ds + de));
}

std::vector<V2D<float>> maEdge::MeshPoints() const {
  std::vector<V2D<float>> points;
  AppendEdgePoints(*this, points);
  if (!(flags & kFlagHidden)) {
    for (int side = 0; side < 2; ++side) {
      const maTip* t = &tips[side];
      int budget = kMaxWalkSteps;
      while (t->node && (t->node->flags & kFlagHidden)) {
        const maTip* s = NextChainTip(t, budget);
        if (!s || s->edge == this) break;
        t = s;
        AppendEdgePoints(*t->edge, points);
      }
    }
  }
  // The list cannot be empty, since AppendEdgePoints adds a second node even when the count is -1.
  points.pop_back();
  return points;
}

}  // namespace ModelSpace
