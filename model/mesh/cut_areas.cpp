#include "model/mesh/cut_areas.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/progress/escape.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/edit/topology.h"
#include "model/mesh/area_mesh.h"
#include "model/records/model_records.h"
#include "model/records/walks.h"
#include "model/document/model_state.h"

namespace ModelSpace {

namespace {

constexpr float kCloser = 1.0f / (1 << 23);  // a candidate must be closer by more than this

/// One boundary point of the area being cut.
struct Segment {
  int kind = 0;          ///< 0 inner point of an edge; loop node: 1 plus its reflex bonus
  int ordinal = 0;       ///< 1-based position in the loop
  float x = 0, y = 0;    ///< metres
  float spacing = 0;     ///< wanted mesh spacing there
  double length = 0;     ///< loop length from the first segment
  double crossSum = 0;   ///< running sum of prev.x * y - x * prev.y
  maTip* tip = nullptr;  ///< the loop tip along whose edge the point lies
};

/// One end of a chosen cut: a model node, or a point on an edge.
struct CutEnd {
  maNode* node = nullptr;
  maEdge* edge = nullptr;
  V2D<float> point{FLT_MAX, FLT_MAX};
  float spacing = 0;
};

struct Chord {
  int a = -1, b = -1;
  double score = 0;
  explicit operator bool() const { return a >= 0; }
};

class AreaCutter {
public:
  AreaCutter(CModelDocImpl& document, int minCount, int maxCount)
      : doc_(document), tolerance_(document.GetTolerance()), minCount_(minCount), maxCount_(maxCount) {}

  /// Reads the area's loop into segments; fixes the inner nodes of its edges.
  void Load(maArea* area) {
    segs_.clear();
    convex_ = true;
    repeated_ = false;
    oversized_ = true;
    perimeter_ = crossSum_ = 0;
    std::vector<maTip*> tips;
    ForEachLoopTip(area->StartTip(), [&](maTip* t) {
      tips.push_back(t);
      return true;
    });
    std::unordered_set<const maNode*> visited;
    for (std::size_t i = 0; i < tips.size(); ++i) {
      maTip* t = tips[i];
      maTip* before = tips[(i + tips.size() - 1) % tips.size()];
      if (!repeated_) {
        if (t->Twin()->area == area)
          repeated_ = true;
        else if (!visited.insert(t->node).second)
          repeated_ = true;
      }
      const auto [cx, cy] = UnitDirection(*t);
      const auto [bx, by] = UnitDirection(*before->Twin());
      const double cross = cx * by - cy * bx;
      const double dot = cx * bx + cy * by;
      if (convex_ && !((cross > 0 || (cross == 0 && dot < 0)) && !(t->edge->IsArc() && (t->index & 1))))
        convex_ = false;
      const maNode* o = t->Origin();
      Segment s;
      s.kind = 1;
      if (!convex_) {
        double a = std::atan2(by, bx) - std::atan2(cy, cx);
        while (a < 0) a += 2 * std::numbers::pi;
        while (a >= 2 * std::numbers::pi) a -= 2 * std::numbers::pi;
        if (a == 0) a = 2 * std::numbers::pi;
        if (a > std::numbers::pi) s.kind += static_cast<int>(std::floor((a - std::numbers::pi) * 20 / std::numbers::pi));
      }
      s.x = o->x;
      s.y = o->y;
      s.spacing = o->spacing;
      s.tip = t;
      Append(s);
      maEdge* e = t->edge;
      if (!e->IsFixed()) {
        e->FixInnerNodes();
        doc_.meshNodeCount += std::max(e->innerCount, 0);
      }
      const std::size_t m = e->innerQueue.size();
      for (std::size_t k = 0; k < m; ++k) {
        const InnerNodeEntry& q = e->innerQueue[(t->index & 1) ? m - 1 - k : k];
        Segment p;
        p.x = q.x;
        p.y = q.y;
        p.spacing = q.spacing > 0 ? q.spacing : e->InterpolateSpacing(q.Pos());
        p.tip = t;
        Append(p);
      }
    }
    if (!segs_.empty()) {
      const Segment& last = segs_.back();
      const Segment& first = segs_.front();
      perimeter_ = last.length + std::hypot(double(first.x) - last.x, double(first.y) - last.y);
      crossSum_ = last.crossSum + (double(last.x) * first.y - double(first.x) * last.y);
    }
  }

  /// Whether the loaded area is done: simple, and small or compact enough.
  bool Done() {
    if (repeated_) return false;
    const double n = static_cast<double>(segs_.size());
    if (n < minCount_) return true;
    compactness_ = perimeter_ <= FLT_MIN ? 0 : crossSum_ / (perimeter_ * perimeter_);
    oversized_ = n * n * compactness_ > maxCount_;
    return compactness_ >= 0.115 && !oversized_;
  }

  /// Chooses a chord; false when none is acceptable.
  bool FindCut() {
    const int n = static_cast<int>(segs_.size());
    if (n < 4) return false;
    compactness_ = perimeter_ <= FLT_MIN ? 0 : crossSum_ / (perimeter_ * perimeter_);
    int step = minCount_ < n ? static_cast<int>(std::ceil(std::sqrt(double(n - minCount_)) / 2)) : 1;
    bool fallback = false;
    Chord chord;
    for (int rounds = 0; rounds < 64; ++rounds) {
      if (!fallback) BuildChain(step);
      const int minSeparation = fallback ? 1 : std::max(minCount_ / 2, 1);
      chord = FindBestChord(minSeparation);
      if (chord) break;
      if (step > 1 && oversized_) {
        step /= 2;
        continue;
      }
      if (step == 1 && repeated_ && !fallback) {
        fallback = true;
        BuildChain(1);
        continue;
      }
      break;
    }
    if (!chord) return false;
    if (step > 1) {
      const int minSeparation = fallback ? 1 : std::max(minCount_ / 2, 1);
      Chord fine = RefineAround(chord, step, minSeparation, false);
      if (fine && !IsValidChord(fine.a, fine.b)) fine = RefineAround(chord, step, minSeparation, true);
      if (fine) chord = fine;
    }
    ends_[0] = EndOf(segs_[static_cast<std::size_t>(chord.a)]);
    ends_[1] = EndOf(segs_[static_cast<std::size_t>(chord.b)]);
    return true;
  }

  const CutEnd& End(int i) const { return ends_[i]; }

private:
  void Append(Segment s) {
    s.ordinal = static_cast<int>(segs_.size()) + 1;
    if (!segs_.empty()) {
      const Segment& p = segs_.back();
      s.length = p.length + std::hypot(double(s.x) - p.x, double(s.y) - p.y);
      s.crossSum = p.crossSum + (double(p.x) * s.y - double(s.x) * p.y);
    }
    segs_.push_back(s);
  }

  /// Candidates: every loop node and every step-th inner point.
  void BuildChain(int step) {
    chain_.clear();
    int since = 0;
    for (std::size_t i = 0; i < segs_.size(); ++i) {
      if (segs_[i].kind != 0) {
        chain_.push_back(static_cast<int>(i));
        continue;
      }
      if (since++ % std::max(step, 1) == 0) chain_.push_back(static_cast<int>(i));
    }
  }

  /// The score of a pair (0: never chosen), with the compactness of its two pieces.
  double Score(int ia, int ib, int minSeparation, double& c1, double& c2) const {
    const Segment& A = segs_[static_cast<std::size_t>(ia)];
    const Segment& B = segs_[static_cast<std::size_t>(ib)];
    const int n = static_cast<int>(segs_.size());
    const int sep = std::min(B.ordinal - A.ordinal, A.ordinal - B.ordinal + n);
    if (sep < minSeparation) return 0;
    if (A.tip == B.tip && !(A.tip->edge->IsArc() && (A.tip->index & 1) == 0)) return 0;
    const double a1 = (double(B.x) * A.y - double(A.x) * B.y) + (B.crossSum - A.crossSum);
    const double a2 = crossSum_ - a1;
    if (std::min(a1, a2) <= 0 || std::min(a1, a2) * 100 <= std::max(a1, a2)) return 0;
    const double L = std::hypot(double(B.x) - A.x, double(B.y) - A.y);
    const double p1 = (B.length - A.length) + L;
    const double p2 = (perimeter_ - (B.length - A.length)) + L;
    c1 = p1 <= FLT_MIN ? 0 : a1 / (p1 * p1);
    c2 = p2 <= FLT_MIN ? 0 : a2 / (p2 * p2);
    if (c1 + c2 <= 0) return 0;
    double s = c1 * c2 / (c1 + c2);
    const double r1 = std::min(double(sep) / std::max(minCount_, 1), 1.0);
    const double r2 = std::min(double(n - sep) / std::max(minCount_, 1), 1.0);
    s *= 1 + 0.1 * A.kind;
    s *= (1 + 0.1 * B.kind) * r2 * r1;
    return s;
  }

  bool Acceptable(double c1, double c2) const { return oversized_ || std::min(c1, c2) > compactness_; }

  /// The best pair of each first end, tried from the highest score; else the best valid pair.
  Chord FindBestChord(int minSeparation) const {
    std::vector<Chord> collected;
    for (std::size_t i = 0; i < chain_.size(); ++i) {
      Chord best;
      for (std::size_t j = i + 1; j < chain_.size(); ++j) {
        double c1 = 0, c2 = 0;
        const double s = Score(chain_[i], chain_[j], minSeparation, c1, c2);
        if (s > best.score && Acceptable(c1, c2)) best = {chain_[i], chain_[j], s};
      }
      if (best.score > 0) collected.push_back(best);
    }
    std::stable_sort(collected.begin(), collected.end(),
                     [](const Chord& x, const Chord& y) { return x.score > y.score; });
    for (const Chord& c : collected)
      if (IsValidChord(c.a, c.b)) return c;
    Chord best;
    for (std::size_t i = 0; i < chain_.size(); ++i)
      for (std::size_t j = i + 1; j < chain_.size(); ++j) {
        double c1 = 0, c2 = 0;
        const double s = Score(chain_[i], chain_[j], minSeparation, c1, c2);
        if (s > best.score && Acceptable(c1, c2) && IsValidChord(chain_[i], chain_[j])) best = {chain_[i], chain_[j], s};
      }
    return best;
  }

  /// The best pair among all loop points within step of either end of a coarse chord.
  Chord RefineAround(const Chord& coarse, int step, int minSeparation, bool validate) const {
    const int n = static_cast<int>(segs_.size());
    auto around = [&](int c) {
      std::vector<int> list;
      for (int d = -step; d <= step; ++d) list.push_back(((c + d) % n + n) % n);
      return list;
    };
    const std::vector<int> as = around(coarse.a), bs = around(coarse.b);
    Chord best;
    for (int a : as)
      for (int b : bs) {
        if (a == b) continue;
        const int x = std::min(a, b), y = std::max(a, b);
        double c1 = 0, c2 = 0;
        const double s = Score(x, y, minSeparation, c1, c2);
        if (s > best.score && Acceptable(c1, c2) && (!validate || IsValidChord(x, y))) best = {x, y, s};
      }
    return best;
  }

  bool IsValidChord(int ia, int ib) const {
    const Segment& A = segs_[static_cast<std::size_t>(ia)];
    const Segment& B = segs_[static_cast<std::size_t>(ib)];
    for (std::size_t r = 0; r < segs_.size(); ++r) {
      if (static_cast<int>(r) == ia || static_cast<int>(r) == ib) continue;
      const Segment& R = segs_[r];
      const double ax = double(A.x) - R.x, ay = double(A.y) - R.y;
      const double bx = double(B.x) - R.x, by = double(B.y) - R.y;
      const double d = ax * bx + ay * by;
      if (d < 0 && d * d > 0.25 * (ax * ax + ay * ay) * (bx * bx + by * by)) return false;
    }
    if (convex_) return true;
    LooseEdge chord({A.x, A.y}, {B.x, B.y}, 0);
    const V2D<double> pa{A.x, A.y}, pb{B.x, B.y};
    std::unordered_set<const maEdge*> tested;
    for (const Segment& s : segs_) {
      if (s.kind == 0 || !tested.insert(s.tip->edge).second) continue;
      V2D<float> out[2];
      const int k = maEdge::Intersect(chord.edge, *s.tip->edge, out, tolerance_);
      for (int i = 0; i < k; ++i) {
        const double da = std::hypot(out[i].x - pa.x, out[i].y - pa.y);
        const double db = std::hypot(out[i].x - pb.x, out[i].y - pb.y);
        if (da > tolerance_ && db > tolerance_) return false;
      }
    }
    return true;
  }

  static CutEnd EndOf(const Segment& s) {
    CutEnd e;
    if (s.kind != 0) {
      e.node = s.tip->Origin();
      e.spacing = e.node ? e.node->spacing : 0;
    } else {
      e.edge = s.tip->edge;
      e.point = {s.x, s.y};
      e.spacing = s.spacing;
    }
    return e;
  }

  CModelDocImpl& doc_;
  double tolerance_;
  int minCount_, maxCount_;
  std::vector<Segment> segs_;
  std::vector<int> chain_;
  double perimeter_ = 0, crossSum_ = 0, compactness_ = 0;
  bool convex_ = true, repeated_ = false, oversized_ = true;
  CutEnd ends_[2];
};

/// The edge record of a split chain that now holds the point: the original or its new part.
maEdge* PieceHolding(maEdge* a, maEdge* b, V2D<float> p) {
  if (!b) return a;
  return a->NearestPoint(p) <= b->NearestPoint(p) ? a : b;
}

/// A new node on the edge at p, the edge divided there: the node and the edge's new part.
std::pair<maNode*, maEdge*> SplitAtCutNode(CModelDocImpl& document, maEdge* edge, V2D<float> p, float spacing) {
  ModelTopology topology(document);
  const bool fixed = edge->IsFixed();
  const int before = fixed ? std::max(edge->innerCount, 0) : 0;
  maNode* n = topology.CreateNode(p);
  n->SetFlags(static_cast<std::uint16_t>((n->flags | kFlagHidden | (fixed ? kNodeMeshed : 0)) & ~kNodeNew));
  n->SetSpacing(spacing > 0 ? spacing : edge->InterpolateSpacing(p));
  maEdge* rest = topology.DivideEdge(*edge, *n);
  if (fixed) {
    edge->SetInnerCount(static_cast<std::int32_t>(edge->innerQueue.size()));
    rest->SetInnerCount(static_cast<std::int32_t>(rest->innerQueue.size()));
    document.meshNodeCount += 1 + edge->innerCount + rest->innerCount - before;
  }
  return {n, rest};
}

/// The node of a cut end, inserted when the end lies inside an edge (*rest: the edge's new
/// part then, else null).
maNode* MakeEnd(CModelDocImpl& document, const CutEnd& end, maEdge* edge, maEdge** rest = nullptr) {
  if (rest) *rest = nullptr;
  if (end.node) return end.node;
  if (edge->FirstNode()->Pos() == end.point) return edge->FirstNode();
  if (edge->SecondNode()->Pos() == end.point) return edge->SecondNode();
  const auto [node, part] = SplitAtCutNode(document, edge, end.point, end.spacing);
  if (rest) *rest = part;
  return node;
}

/// Makes both end nodes; an end on the edge the other end split is looked up on both parts.
std::pair<maNode*, maNode*> MakeEnds(CModelDocImpl& document, const CutEnd& e0, const CutEnd& e1) {
  maEdge* before = e0.edge;
  maEdge* part = nullptr;
  maNode* n0 = MakeEnd(document, e0, e0.edge, &part);
  // The part beyond the new node: the one edge other than the divided one that starts at it.
  maEdge* split = before && part && part != before && part->FirstNode() == n0 ? part : nullptr;
  maEdge* edge1 = e1.edge && e1.edge == before ? PieceHolding(before, split, e1.point) : e1.edge;
  maNode* n1 = MakeEnd(document, e1, edge1);
  return {n0, n1};
}

float LogSpacing(const maNode* n) { return n->spacing > 0 ? std::log(n->spacing) : 0.0f; }

}  // namespace

maNode* InsertCutNode(CModelDocImpl& document, maEdge* edge, V2D<float> p, float spacing) {
  return SplitAtCutNode(document, edge, p, spacing).first;
}

maEdge* AddCutEdge(CModelDocImpl& document, maNode* a, maNode* b) {
  ModelTopology topology(document);
  maEdge* e = topology.AllocEdge();
  e->BeforeChange();
  e->flags = static_cast<std::uint16_t>(
      (e->flags & ~(kFlagSelected | kFlagAutoSelected | kEdgeFixed | kEdgePending)) | kFlagHidden);
  e->innerCount = 0;
  InnerNodeQueue().swap(e->innerQueue);
  e->radius = 0;
  e->label = -1;
  e->tips[0].node = b;
  e->tips[1].node = a;
  for (maTip& t : e->tips) {
    t.next = &t;
    t.area = nullptr;
  }
  topology.LinkEdge(*e, true);
  e->FixInnerNodes();
  document.meshNodeCount += std::max(e->innerCount, 0);
  return e;
}

namespace {

/// Visits the tips of a loop like ForEachLoopTip, but a loop that does not close within
/// `limit` tips (more than the model has) or breaks off is a mesh failure.
template <class Fn>
void WalkLoopBounded(const maArea* area, maTip* start, int limit, Fn&& fn) {
  int steps = 0;
  bool overlong = false;
  const bool closed = ForEachLoopTip(start, [&](maTip* t) {
    if (++steps > limit) return !(overlong = true);
    fn(t);
    return true;
  });
  if (overlong || !closed) throw MeshFailure(kMessageMeshFailed, area, "loop walk");
}

/// The inner-loop records on an outer loop's list; a list that does not come back to the
/// outer loop within `limit` records (more than the pool holds) is a mesh failure.
std::vector<maArea*> InnerLoops(maArea* area, int limit) {
  std::vector<maArea*> loops;
  maArea* l = area->next;
  for (; l && l != area; l = l->next) {
    if (static_cast<int>(loops.size()) >= limit) throw MeshFailure(kMessageMeshFailed, area, "inner loop list");
    loops.push_back(l);
  }
  if (!l && !loops.empty()) throw MeshFailure(kMessageMeshFailed, area, "inner loop list");
  return loops;
}

/// Starts a loop at the tip that arrives at its first visible node in the node pool (of
/// several such tips, the first in the edge pool). Where a loop starts steers the bridges and
/// cuts: the first of equally good candidates along the walk wins. Editing and unmeshing
/// leave the starts wherever their own steps put them, so meshing starts every loop at a tip
/// the records alone fix, and meshing a model again gives the mesh it gave before.
void StartAtFirstNode(CModelDocImpl& document, maArea* loop, int limit) {
  if (loop->IsPoint() || !loop->start) return;
  const CMaNodePool& nodes = document.GetNodePool();
  const CMaTipEdgePool& edges = document.GetEdgePool();
  maTip* first = nullptr;
  std::pair<int, int> lowest;
  WalkLoopBounded(loop, loop->StartTip(), limit, [&](maTip* t) {
    if (!t->node || t->node->IsHidden()) return;
    const std::pair<int, int> key{nodes.IndexOf(t->node), edges.TipIndexOf(t)};
    if (key.first >= 0 && key.second >= 0 && (!first || key < lowest)) {
      first = t;
      lowest = key;
    }
  });
  if (first) loop->SetStart(first);
}

}  // namespace

void ConnectInnerLoops(CModelDocImpl& document, maArea* area) {
  if (!area || !area->IsOuter() || !area->start) return;
  // A meshed area's holes are bridged already; the records on its list are its pieces.
  if (area->IsMeshed()) throw MeshFailure(kMessageMeshFailed, area, "inner loops of a meshed area");
  const int tipLimit = 2 * document.GetEdgePool().GetCount();
  const int loopLimit = document.GetAreaPool().GetCount();
  std::vector<maArea*> loops = InnerLoops(area, loopLimit);
  StartAtFirstNode(document, area, tipLimit);
  for (maArea* l : loops) StartAtFirstNode(document, l, tipLimit);
  // Every bridge joins one inner loop to the outer loop and takes it off the list.
  for (std::size_t left = loops.size(); left > 0;) {
    if (kv::lib::IsEscapePressed()) throw kv::lib::Exception::Cancelled();
    // Closest approach of an outer loop edge to an inner loop.
    double best = FLT_MAX;
    maEdge* outerEdge = nullptr;
    maEdge* innerEdge = nullptr;
    maNode* innerNode = nullptr;
    V2D<float> outerPoint{}, innerPoint{};
    WalkLoopBounded(area, area->StartTip(), tipLimit, [&](maTip* t) {
      for (maArea* l : loops) {
        if (l->IsPoint()) {
          V2D<float> np;
          const double d = t->edge->NearestPoint(l->PointNode()->Pos(), &np);
          if (d < best - kCloser) {
            best = d;
            outerEdge = t->edge;
            outerPoint = np;
            innerEdge = nullptr;
            innerNode = l->PointNode();
            innerPoint = innerNode->Pos();
          }
          continue;
        }
        WalkLoopBounded(l, l->StartTip(), tipLimit, [&](maTip* s) {
          V2D<float> na, nb;
          const double d = maEdge::DistanceBetween(*t->edge, *s->edge, na, nb);
          if (d < best - kCloser) {
            best = d;
            outerEdge = t->edge;
            outerPoint = na;
            innerEdge = s->edge;
            innerNode = nullptr;
            innerPoint = nb;
          }
        });
      }
    });
    if (!outerEdge) return;

    // The two mesh points of each end's edge nearest to the closest point.
    struct Candidate {
      V2D<float> p;
      float spacing;
    };
    auto nearestTwo = [&](maEdge* e, V2D<float> c, Candidate out[2]) {
      if (!e->IsFixed()) {
        e->FixInnerNodes();
        document.meshNodeCount += std::max(e->innerCount, 0);
      }
      std::vector<Candidate> points{{e->FirstNode()->Pos(), e->FirstNode()->spacing}};
      for (const InnerNodeEntry& q : e->innerQueue) points.push_back({q.Pos(), q.spacing > 0 ? q.spacing : e->InterpolateSpacing(q.Pos())});
      points.push_back({e->SecondNode()->Pos(), e->SecondNode()->spacing});
      double d[2] = {FLT_MAX, FLT_MAX};
      out[0] = out[1] = points.front();
      for (const Candidate& p : points) {
        const double dd = std::hypot(double(p.p.x) - c.x, double(p.p.y) - c.y);
        if (dd < d[0] - kCloser) {
          d[1] = d[0];
          out[1] = out[0];
          d[0] = dd;
          out[0] = p;
        } else if (dd < d[1] - kCloser) {
          d[1] = dd;
          out[1] = p;
        }
      }
      if (d[1] == FLT_MAX) out[1] = out[0];
    };
    Candidate oc[2], ic[2];
    nearestTwo(outerEdge, outerPoint, oc);
    if (innerEdge)
      nearestTwo(innerEdge, innerPoint, ic);
    else
      ic[0] = ic[1] = {innerNode->Pos(), innerNode->spacing};
    int bi = 0, bj = 0;
    double bd = DBL_MAX;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        const double dx = double(oc[i].p.x) - ic[j].p.x, dy = double(oc[i].p.y) - ic[j].p.y;
        if (dx * dx + dy * dy < bd) {
          bd = dx * dx + dy * dy;
          bi = i;
          bj = j;
        }
      }
    CutEnd outerEnd{nullptr, outerEdge, oc[bi].p, oc[bi].spacing};
    CutEnd innerEnd{innerNode, innerEdge, ic[bj].p, ic[bj].spacing};
    maNode* a = MakeEnd(document, outerEnd, outerEdge);
    maNode* b = innerNode ? innerNode : MakeEnd(document, innerEnd, innerEdge);
    if (a == b) throw MeshFailure(kMessageMeshFailed, area, "bridge");
    AddCutEdge(document, a, b);
    loops = InnerLoops(area, loopLimit);
    if (loops.size() >= left) throw MeshFailure(kMessageMeshFailed, area, "bridge");
    left = loops.size();
  }
}

void CutAreas(CModelDocImpl& document, std::vector<maArea*>& list) {
  // Size limits from an estimate of the mesh nodes of the run. The limits stop growing at
  // kEstimateCap nodes, so the sum stops there: a model of many areas meshed area by area
  // would otherwise sum over all of them for each one.
  constexpr double kEstimateCap = 100000.0;
  double estimate = document.meshNodeCount;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(document.GetAreaPool()); a && estimate < kEstimateCap; a = ac.Next()) {
    if (!a->IsOuter() || !a->start || a->IsPoint() || !(a->flags & kAreaMeshMark) || a->IsMeshed()) continue;
    double area = a->SignedArea();
    std::unordered_set<const maNode*> nodes;
    float logSum = 0;
    auto addLoop = [&](maArea* l) {
      if (l->IsPoint()) return;
      ForEachLoopTip(l->StartTip(), [&](maTip* t) {
        if (nodes.insert(t->Origin()).second) logSum += LogSpacing(t->Origin());
        return true;
      });
    };
    addLoop(a);
    int steps = 0;
    for (maArea* l = a->next; l && l != a && steps < kMaxWalkSteps; l = l->next, ++steps) {
      area += l->SignedArea();
      addLoop(l);
    }
    if (nodes.empty()) continue;
    const double g = std::exp(double(logSum) / static_cast<double>(nodes.size()));
    if (g > 0 && std::isfinite(g)) estimate += 1.3 * area / (g * g);
  }
  const int maxCount = static_cast<int>(std::min(std::max(estimate, 0.0), kEstimateCap)) / 1000 + 200;
  const int minCount = maxCount / 5;

  AreaCutter cutter(document, minCount, maxCount);
  // The list's members, so that a new piece is found in it without a search of the list.
  std::unordered_set<const maArea*> listed(list.begin(), list.end());
  for (std::size_t i = 0; i < list.size(); ++i) {
    maArea* area = list[i];
    if (!area || !area->start || area->IsPoint()) continue;
    for (int guard = 0; guard < 100000; ++guard) {
      if (kv::lib::IsEscapePressed()) throw kv::lib::Exception::Cancelled();
      cutter.Load(area);
      if (cutter.Done() || !cutter.FindCut()) break;
      const auto [n0, n1] = MakeEnds(document, cutter.End(0), cutter.End(1));
      if (n0 == n1) break;
      maEdge* cut = AddCutEdge(document, n0, n1);
      maArea* piece = cut->tips[0].area == area ? cut->tips[1].area : cut->tips[0].area;
      if (piece && piece != area && listed.insert(piece).second) {
        maArea* top = area->container ? area->container : area;
        if (piece->container != top || (!piece->prev && !piece->next)) {
          piece->SetPrev(nullptr);
          piece->SetNext(nullptr);
          piece->SetContainer(nullptr);
          top->InsertBefore(piece);
        }
        list.push_back(piece);
      }
      kv::lib::ShowStatusMessageNum(kMessageMeshNodeTotal, static_cast<unsigned>(std::max(document.meshNodeCount, 0)));
    }
    kv::lib::ShowStatusMessageNum(kMessageMeshNodeTotal, static_cast<unsigned>(std::max(document.meshNodeCount, 0)));
  }
}

}  // namespace ModelSpace
