// Shape and measures of straight and arc edges, resolved copies and drawing polylines.

#include <cmath>
#include <numbers>

#include "common/geometry_helpers.h"
#include "core/numerics/tensor2.h"
#include "model/records/model_records.h"
#include "model/records/walks.h"

namespace ModelSpace {

namespace {


V2D<double> PosD(const maNode* n) { return {n->x, n->y}; }

RectF PointRect(float x, float y) { return {x, y, x, y}; }

RectF NodeRect(const maNode* n, bool widen) {
  if (widen && (n->flags & kNodeOwnSpacing))
    return {n->x - n->spacing, n->y - n->spacing, n->x + n->spacing, n->y + n->spacing};
  return PointRect(n->x, n->y);
}

/// Follows the hidden chain from tip t (whose `node` may be hidden) to the tip whose `node` is
/// the visible node at that end, adding the chain's inner nodes into the copy's count.
const maTip* ResolveEnd(maEdge& copy, const maTip* t) {
  // The tip goes back unchanged when its node is visible, so the caller's copy keeps its count.
  if (!(t->node->flags & kFlagHidden)) return t;
  std::int32_t n = copy.innerCount;
  const maTip* entry = t;
  int budget = kMaxWalkSteps;
  while (t->node && (t->node->flags & kFlagHidden)) {
    const maTip* s = NextChainTip(t, budget);
    if (!s) break;  // broken ring or no visible way on
    t = s;
    // Each edge passed adds its own inner nodes plus one for the hidden node between the edges: a
    // start of 3 and a next edge with 2 give 3 + 2 + 1 = 6. One unknown count (-1) makes the total
    // -1 for good, since a negative sum is not extended.
    const int m = t->edge->CountInnerNodes();
    if (m < 0) n = -1;
    else if (n >= 0) n += m + 1;
    if (t->edge == entry->edge) break;  // a closed chain of hidden nodes
  }
  copy.SetInnerCount(n);
  return t;
}

void ResolveInto(const maEdge& source, maEdge& target, const maTip** atS, const maTip** atE) {
  // Construct clears the flags before CopyFrom, which keeps the target's document bit. The copy
  // therefore has no kFlagDocument, and its BeforeChange calls below reach no undo hook.
  target.Construct();
  target.CopyFrom(source);
  // Has to come before ResolveEnd, which adds the chain's nodes to this count.
  target.SetInnerCount(source.CountInnerNodes());
  const maTip* s = &source.tips[1];
  if (s->node && (s->node->flags & kFlagHidden)) {
    s = ResolveEnd(target, s);
    if (target.tips[1].node != s->node) {
      target.BeforeChange();
      target.tips[1].node = s->node;
    }
  }
  const maTip* e = &source.tips[0];
  if (e->node && (e->node->flags & kFlagHidden)) {
    e = ResolveEnd(target, e);
    if (target.tips[0].node != e->node) {
      target.BeforeChange();
      target.tips[0].node = e->node;
    }
  }
  if (atS) *atS = s;
  if (atE) *atE = e;
}

}  // namespace

// Uses the dot and cross products of the two directions, so their lengths do not matter but their
// order does: about the origin, (1, 0) to (0, 1) gives pi/2 and the reverse 3 pi/2.
double CcwAngle(V2D<double> c, V2D<double> p, V2D<double> q) {
  const double ux = p.x - c.x, uy = p.y - c.y, vx = q.x - c.x, vy = q.y - c.y;
  return PolarAngle(ux * vx + uy * vy, Cross(ux, uy, vx, vy));
}

V2D<float> ArcCentre(V2D<float> p, V2D<float> q, double a) {
  // k is the cotangent of a/2: the centre lies k half-chords to the left of the chord's middle.
  // From (0, 0) to (2, 0), a = pi/2 gives k = 1 and centre (1, 1); a = pi gives k = 0 and centre
  // (1, 0). Beyond pi, k is negative and the centre changes sides. An angle of 0 has no finite
  // centre, so SetArcAngle handles it first.
  const double k = std::tan(std::numbers::pi / 2 - a / 2);
  const double x = (double(p.x) + q.x) / 2 - (double(q.y) - p.y) / 2 * k;
  const double y = (double(q.x) - p.x) / 2 * k + (double(p.y) + q.y) / 2;
  return {static_cast<float>(x), static_cast<float>(y)};
}

double maEdge::ArcAngleBetween(std::optional<V2D<double>> p, std::optional<V2D<double>> q) const {
  if (radius == 0) return 0;
  return CcwAngle({cx, cy}, p ? *p : PosD(FirstNode()), q ? *q : PosD(SecondNode()));
}

double maEdge::LengthBetween(V2D<double> p, V2D<double> q) const {
  // On an arc the order of the points counts: swapping them measures the rest of the circle.
  if (radius != 0) return radius * CcwAngle({cx, cy}, p, q);
  return std::hypot(q.x - p.x, q.y - p.y);
}

double maEdge::Length() const { return LengthBetween(PosD(FirstNode()), PosD(SecondNode())); }

V2D<float> maEdge::Midpoint() const {
  const maNode* s = FirstNode();
  const maNode* e = SecondNode();
  if (radius == 0)
    return {static_cast<float>((double(s->x) + e->x) / 2), static_cast<float>((double(s->y) + e->y) / 2)};
  // Turns the vector from the centre to the first node by half the arc angle, which also holds for
  // arcs beyond a half turn.
  const double half = ArcAngleBetween() / 2;
  const double ux = double(s->x) - cx, uy = double(s->y) - cy;
  const double c = std::cos(half), sn = std::sin(half);
  return {static_cast<float>(cx + ux * c - uy * sn), static_cast<float>(cy + ux * sn + uy * c)};
}

void maEdge::SetArcAngle(double a) {
  if (a == 0) {
    SetRadius(0);
    return;
  }
  const maNode* s = FirstNode();
  const V2D<float> c = ArcCentre(s->Pos(), SecondNode()->Pos(), a);
  SetCentre(c.x, c.y);
  // Measured from the centre as rounded to float, so that the radius fits the stored centre and
  // the first node.
  SetRadius(static_cast<float>(std::hypot(double(c.x) - s->x, double(c.y) - s->y)));
}

void maEdge::SetEnds(maNode* p, maNode* q, double a) {
  SetFlags(flags & static_cast<std::uint16_t>(~(kFlagSelected | kFlagAutoSelected)));
  SetInnerCount(0);
  if (!innerQueue.empty()) {
    BeforeChange();
    InnerNodeQueue().swap(innerQueue);
  }
  SetFlags(flags & static_cast<std::uint16_t>(~(kEdgeFixed | kFlagHidden)));
  flags |= kEdgePending;
  // A clockwise arc from p to q is the counter-clockwise one from q to p, so a = -pi/2 stores q as
  // first node, p as second and an angle of pi/2.
  maNode* first = a >= 0 ? p : q;
  maNode* second = a >= 0 ? q : p;
  if (tips[1].node != first || tips[0].node != second) {
    BeforeChange();
    tips[1].node = first;
    tips[0].node = second;
  }
  SetLabel(-1);
  // Reads both end nodes, so it must follow their assignment.
  SetArcAngle(std::fabs(a));
}

RectF maEdge::GetBox(bool widen) const {
  RectF box = NodeRect(FirstNode(), widen);
  kv::common::UnionRectF(box, box, NodeRect(SecondNode(), widen));
  if (radius != 0) {
    // An arc can reach past its end nodes only at the circle's four axis points, so those within
    // the span join the box.
    const V2D<float> axis[4] = {{cx - radius, cy}, {cx + radius, cy}, {cx, cy - radius}, {cx, cy + radius}};
    for (const V2D<float>& p : axis)
      if (IsInSpan(p)) kv::common::UnionRectF(box, box, PointRect(p.x, p.y));
  }
  return box;
}

bool maEdge::IsInSpan(V2D<float> p) const {
  const maNode* s = FirstNode();
  const maNode* e = SecondNode();
  if (radius == 0) {
    const double dx = double(e->x) - s->x, dy = double(e->y) - s->y;
    // The projection on the edge is left unscaled and compared with the squared length, which
    // avoids a division; on an edge of zero length every point passes.
    const double t = (double(p.x) - s->x) * dx + (double(p.y) - s->y) * dy;
    return t >= 0 && t <= dx * dx + dy * dy;
  }
  const double ux = double(s->x) - cx, uy = double(s->y) - cy;
  const double wx = double(e->x) - cx, wy = double(e->y) - cy;
  const double px = double(p.x) - cx, py = double(p.y) - cy;
  const bool afterS = Cross(ux, uy, px, py) >= 0;
  const bool beforeE = Cross(px, py, wx, wy) >= 0;
  // Below a half turn the point must be on the inner side of both end directions; from a half turn
  // on, one of the two is enough. Distance from the centre plays no part.
  if (Cross(ux, uy, wx, wy) > 0) return afterS && beforeE;
  return afterS || beforeE;
}

bool maEdge::InSpanTowards(V2D<float> a, V2D<float> b) const {
  // The loose edge takes this edge's centre, so that the arc test reads a defined centre.
  LooseEdge loose(FirstNode()->Pos(), b, radius, Centre());
  return loose.edge.IsInSpan(a);
}

maEdge& maEdge::ResolvedCopy(maEdge& target) const {
  ResolveInto(*this, target, nullptr, nullptr);
  return target;
}

maEdge& maEdge::ResolvedCopyWithTips(maEdge& target) const {
  const maTip* atS = nullptr;
  const maTip* atE = nullptr;
  ResolveInto(*this, target, &atS, &atE);
  maTip* afterS = atS->Twin();
  maTip* afterE = atE->Twin();
  // The copy's tip points to the real tip leaving the visible node, but the ring itself is not
  // changed and does not lead to the copy.
  if (target.tips[0].next != afterS) {
    target.BeforeChange();
    target.tips[0].next = afterS;
  }
  if (target.tips[1].next != afterE) {
    target.BeforeChange();
    target.tips[1].next = afterE;
  }
  return target;
}

std::vector<V2D<float>> maEdge::Polyline() const {
  maEdge copy;
  ResolvedCopy(copy);
  std::vector<V2D<float>> points;
  const V2D<float> s = copy.FirstNode()->Pos();
  const V2D<float> e = copy.SecondNode()->Pos();
  points.push_back(s);
  if (radius != 0) {
    // Gives roughly one point per degree: a quarter circle yields int(1.5708 * 57) = 89 points
    // between the ends. The equal spacings of 1 passed below make the steps even.
    const int n = static_cast<int>(copy.ArcAngleBetween() * 57.0);
    points.reserve(static_cast<std::size_t>(n) + 2);
    copy.Distribute(points, n, s, 1.0f, e, 1.0f);
  }
  points.push_back(e);
  return points;
}

}  // namespace ModelSpace
