// Automatic node spacing.

#include "model/edit/auto_spacing.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "core/progress/messages.h"
#include "model/edit/extent_spacing.h"
#include "model/edit/topology.h"
#include "model/records/walks.h"
#include "ui/format/rounding.h"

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

// Visits the halves of a node's link list; fn may not remove the half it is given.
template <class Fn>
void ForEachHalf(const SpacingCalc::stNode* n, Fn&& fn) {
  SpacingCalc::stHalf* h = n->links;
  if (!h) return;
  for (std::int32_t i = 0; i < n->count; ++i) {
    SpacingCalc::stHalf* following = h->next;
    fn(h);
    h = following;
  }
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

void SpacingCalc::AddLink(stNode* a, stNode* b, float x) {
  stEdge* e = links_.Alloc();
  e->value = x;
  stNode* ends[2] = {a, b};
  for (int i = 0; i < 2; ++i) {
    stHalf* h = &e->half[i];
    stNode* owner = ends[i];
    h->other = ends[1 - i];
    h->link = e;
    h->number = i;
    if (owner->links) {
      stHalf* first = owner->links;
      h->next = first;
      h->prev = first->prev;
      first->prev->next = h;
      first->prev = h;
    } else {
      h->next = h->prev = h;
      owner->links = h;
    }
    ++owner->count;
  }
}

void SpacingCalc::RemoveHalf(stNode* owner, stHalf* h) {
  if (h->next == h) {
    owner->links = nullptr;
  } else {
    h->prev->next = h->next;
    h->next->prev = h->prev;
    if (owner->links == h) owner->links = h->next;
  }
  h->next = h->prev = h;
  --owner->count;
}

SpacingCalc::stEdge* SpacingCalc::LinkBetween(stNode* a, stNode* b) const {
  stEdge* found = nullptr;
  ForEachHalf(a, [&](stHalf* h) {
    if (!found && h->other == b) found = h->link;
  });
  return found;
}

void SpacingCalc::BuildGraph() {
  std::vector<stNode*> cand;
  std::vector<char> alive;
  for (stNode* p = workHead_.next; p != &workHead_ && !(p->flags & kFixed); p = p->next) {
    const P2 pp = Pos(p);
    cand.clear();
    for (stNode* q = p->next; q != &workHead_; q = q->next) {
      bool hidden = false;
      ForEachHalf(p, [&](stHalf* h) {
        if (!hidden && DotAbout(Pos(q), pp, Pos(h->other)) <= 0) hidden = true;
      });
      if (!hidden) cand.push_back(q);
    }
    alive.assign(cand.size(), 1);
    std::size_t n = cand.size();
    while (n > 0) {
      std::size_t best = cand.size();
      double bestD = 0;
      for (std::size_t i = 0; i < cand.size(); ++i) {
        if (!alive[i]) continue;
        const double d = Dist2(Pos(cand[i]), pp);
        if (best == cand.size() || d < bestD) {
          best = i;
          bestD = d;
        }
      }
      stNode* s = cand[best];
      const P2 ps = Pos(s);
      bool rejected = false;
      if (p->links) {
        const P2 m{(pp.x + ps.x) / 2, (pp.y + ps.y) / 2};
        const double r2 = bestD / 4;
        for (stNode* t = workHead_.next; t != &workHead_ && !rejected; t = t->next)
          if (t != p && t != s && Dist2(Pos(t), m) <= r2) rejected = true;
      }
      if (!rejected) {
        const double d = std::sqrt(bestD);
        if (estimate_) {
          AddLink(p, s, static_cast<float>(d));
          const float l = static_cast<float>(kDistanceFactor * d);
          p->value = std::min(p->value, l);
          if (!(s->flags & kFixed)) s->value = std::min(s->value, l);
        } else if (d > 0) {
          const double w = 1 / d;
          p->diag += static_cast<float>(w);
          if (s->flags & kFixed) {
            p->value += static_cast<float>(w * s->node->spacing);
          } else {
            s->diag += static_cast<float>(w);
            AddLink(p, s, static_cast<float>(-w));
          }
        }
      }
      alive[best] = 0;
      if (--n == 0) break;
      for (std::size_t i = 0; i < cand.size(); ++i)
        if (alive[i] && DotAbout(Pos(cand[i]), pp, ps) <= 0) {
          alive[i] = 0;
          --n;
        }
    }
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
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc_.GetEdgePool()); e; e = ec.Next()) {
    stNode* a = workOf(e->FirstNode());
    stNode* b = workOf(e->SecondNode());
    if (!a || !b || a == b || ((a->flags & kFixed) && (b->flags & kFixed))) continue;
    const V2D<double> pa{a->node->x, a->node->y};
    const V2D<double> pb{b->node->x, b->node->y};
    const double length = e->LengthBetween(pa, pb);
    if (stEdge* l = LinkBetween(a, b)) l->value = std::min(l->value, static_cast<float>(length));
    else AddLink(a, b, static_cast<float>(length));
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
  constexpr std::uint32_t kActive = 0x04, kChanged = 0x08;
  // The free nodes become the result.
  while (workHead_.next != &workHead_) {
    stNode* n = workHead_.next;
    Unlink(n);
    Append(resultHead_, n);
  }
  MemPoolT<stNode>::Cursor nc;
  for (stNode* n = nc.First(nodes_); n; n = nc.Next()) n->flags |= kActive;
  MemPoolT<stEdge>::Cursor lc;
  for (;;) {
    bool changed = false;
    for (stEdge* l = lc.First(links_); l; l = lc.Next()) {
      stNode* first = l->half[1].other;   // the half of the second end points at the first
      stNode* second = l->half[0].other;
      if (!((first->flags | second->flags) & kActive)) continue;
      stNode* q = first->value > second->value ? first : second;
      stNode* r = q == first ? second : first;
      if (!(r->flags & kActive) || (q->flags & kFixed)) continue;
      const float x = static_cast<float>((l->value * (kGrowthRatio - 1) + r->value) / kGrowthRatio);
      if (q->value > x) {
        q->value = x;
        q->flags |= kChanged;
        changed = true;
      }
    }
    if (!changed) break;
    for (stNode* n = nc.First(nodes_); n; n = nc.Next())
      n->flags = (n->flags & ~(kActive | kChanged)) | ((n->flags & kChanged) ? kActive : 0);
  }
  for (stNode* n = nc.First(nodes_); n; n = nc.Next()) n->flags &= ~(kActive | kChanged);
}

SpacingCalc::stNode* SpacingCalc::Eliminate(stNode* k) {
  constexpr std::uint32_t kNeighbour = 0x20;
  k->diag = k->diag < 0 ? 0.0f : std::sqrt(k->diag);
  std::vector<stHalf*> halves;
  halves.reserve(k->count);
  ForEachHalf(k, [&](stHalf* h) { halves.push_back(h); });
  // The last neighbour whose other neighbours are all neighbours of k: once k is gone its
  // neighbours form a clique, so it goes next without adding links.
  stNode* follower = nullptr;
  for (stHalf* h : halves) h->other->flags |= kNeighbour;
  for (stHalf* h : halves) {
    bool inside = true;
    ForEachHalf(h->other, [&](stHalf* g) {
      if (g->other != k && !(g->other->flags & kNeighbour)) inside = false;
    });
    if (inside) follower = h->other;
  }
  for (stHalf* h : halves) h->other->flags &= ~kNeighbour;
  if (k->diag != 0)
    for (stHalf* h : halves) h->link->value /= k->diag;
  // The Schur update: every neighbour pair of k gets -c_p c_r, once per pair.
  for (std::size_t i = 0; i < halves.size(); ++i) {
    stNode* p = halves[i]->other;
    const float cp = halves[i]->link->value;
    p->diag -= cp * cp;
    ForEachHalf(p, [&](stHalf* h) { h->other->scratch = h->link; });
    for (std::size_t j = i + 1; j < halves.size(); ++j) {
      stNode* r = halves[j]->other;
      const float update = cp * halves[j]->link->value;
      if (stEdge* pr = r->scratch) pr->value -= update;
      else AddLink(p, r, -update);
    }
    ForEachHalf(p, [&](stHalf* h) { h->other->scratch = nullptr; });
  }
  k->firstFactor = static_cast<std::int32_t>(factors_.size());
  k->factorCount = static_cast<std::int32_t>(halves.size());
  for (stHalf* h : halves) {
    factors_.push_back({h->link->value, h->other});
    stEdge* l = h->link;
    RemoveHalf(h->other, &l->half[1 - h->number]);
    RemoveHalf(k, h);
    links_.Free(l);
  }
  Unlink(k);
  Append(resultHead_, k);
  k->flags |= kEliminated;
  return follower;
}

void SpacingCalc::Solve() {
  std::vector<stNode*> walk;
  while (workHead_.next != &workHead_) {
    stNode* k = workHead_.next;
    for (stNode* n = k->next; n != &workHead_; n = n->next)
      if (n->count < k->count) k = n;
    const std::int32_t m = k->count;
    walk.clear();
    for (stNode* n = k; n != &workHead_; n = n->next) walk.push_back(n);
    for (stNode* n : walk) {
      if ((n->flags & kEliminated) || n->count > m) continue;
      for (stNode* e = n; e; e = Eliminate(e)) {}
    }
  }
  for (stNode* n = resultHead_.next; n != &resultHead_; n = n->next) {
    if (n->value == 0) continue;
    if (n->diag != 0) n->value /= n->diag;
    for (std::int32_t i = 0; i < n->factorCount; ++i) {
      const Factor& f = factors_[n->firstFactor + i];
      f.row->value -= f.value * n->value;
    }
  }
  for (stNode* n = resultHead_.prev; n != &resultHead_; n = n->prev) {
    for (std::int32_t i = n->factorCount - 1; i >= 0; --i) {
      const Factor& f = factors_[n->firstFactor + i];
      n->value -= f.value * f.row->value;
    }
    if (n->diag != 0) n->value /= n->diag;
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

void InstallAutomaticSpacing() {
  SetSelectionSpacingServices([](CModelDocImpl& doc, maNode* n) { UnmeshAroundNode(doc, n); },
                              [](CModelDocImpl& doc) { UpdateAutomaticSpacing(doc); });
}

}  // namespace ModelSpace
