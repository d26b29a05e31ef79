// Edges against points, circles, rectangles and other edges: nearest points, hit tests,
// coincidence and intersections.

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "common/geometry_helpers.h"
#include "model/records/model_records.h"

namespace ModelSpace {

namespace {

double Dist(double ax, double ay, double bx, double by) { return std::hypot(bx - ax, by - ay); }
double Dist(V2D<float> a, V2D<float> b) { return Dist(a.x, a.y, b.x, b.y); }

// The border counts as inside, and top must not exceed bottom. A negative t would shrink the
// rectangle instead.
bool InWidened(V2D<float> p, const RectF& r, double t) {
  return p.x >= r.left - t && p.x <= r.right + t && p.y >= r.top - t && p.y <= r.bottom + t;
}

// Equality is exact, with no tolerance: nodes a hair apart count as different ends.
bool SameEnd(const maNode* a, const maNode* b) { return a == b || (a->x == b->x && a->y == b->y); }

/// Whether an arc is shorter than a half circle.
bool IsMinor(const maEdge& e) {
  const maNode* s = e.FirstNode();
  const maNode* n = e.SecondNode();
  // The sign works because arcs run anticlockwise from first to second node; an exact half circle
  // gives 0 and is not minor.
  return Cross(double(s->x) - e.cx, double(s->y) - e.cy, double(n->x) - e.cx, double(n->y) - e.cy) > 0;
}

/// Intersections of the circles (c1, r1) and (c2, r2) with tolerance t; returns the count.
int CircleCircle(V2D<double> c1, double r1, V2D<double> c2, double r2, double t, V2D<double> out[2]) {
  const double d = std::hypot(c2.x - c1.x, c2.y - c1.y);
  // No points for nearly concentric circles, circles too far apart, or one lying inside the other.
  // Passing this test also guarantees d > 0 for the divisions below when t is not negative.
  if (d <= t || r1 + r2 < d - t || std::fabs(r1 - r2) > d + t) return 0;
  if (r1 + r2 > d + t && std::fabs(r1 - r2) < d - t) {
    const double k = (r1 - r2) * (r1 + r2) / (2 * d * d);
    // base is where the common chord crosses the line of centres, and w is half the chord as a
    // fraction of d. With r1 = r2 = 5 and d = 8, base is the midpoint, w is 0.375, and each point
    // lies 0.375 * 8 = 3 off the line.
    const V2D<double> base{c1.x * (0.5 - k) + c2.x * (0.5 + k), c1.y * (0.5 - k) + c2.y * (0.5 + k)};
    const double q = (r1 - r2) / d, s = (r1 + r2) / d;
    const double w = 0.5 * std::sqrt(std::max(0.0, (1 - q * q) * (s * s - 1)));
    const double vx = -(c2.y - c1.y), vy = c2.x - c1.x;
    out[0] = {base.x + w * vx, base.y + w * vy};
    out[1] = {base.x - w * vx, base.y - w * vy};
    return 2;
  }
  double a1 = r1, a2 = r2;
  if (std::fabs(r1 - r2) >= d - t) {  // inner touching: the smaller radius counts negative
    if (r1 >= r2) a2 = -r2;
    else a1 = -r1;
  }
  const double sum = a1 + a2;
  if (sum == 0) return 0;
  // Weighting each centre by the other radius gives the touching point. For radii 5 and 3 with
  // centres at 0 and 8 it is 40 / 8 = 5; with centres at 0 and 2, a2 is -3 and it is 10 / 2 = 5.
  out[0] = {(a2 * c1.x + a1 * c2.x) / sum, (a2 * c1.y + a1 * c2.y) / sum};
  return 1;
}

}  // namespace

double maEdge::NearestPoint(V2D<float> p, V2D<float>* n) const {
  const maNode* s = FirstNode();
  const maNode* e = SecondNode();
  if (radius == 0) {
    const double ex = double(s->x) - e->x, ey = double(s->y) - e->y;
    const double l2 = ex * ex + ey * ey;
    // t is the projection measured from the second node and scaled by l2, so 0 to l2 covers the
    // edge. Outside that range, or for a zero-length edge, the nearer end is the answer.
    const double t = (double(p.x) - e->x) * ex + (double(p.y) - e->y) * ey;
    if (l2 > 0 && t >= 0 && t <= l2) {
      const V2D<float> q{static_cast<float>(e->x + ex * t / l2), static_cast<float>(e->y + ey * t / l2)};
      if (n) *n = q;
      // Measured to the rounded float point, so the distance agrees with the point handed out.
      return Dist(p, q);
    }
  } else if (IsInSpan(p)) {
    const double d = Dist(cx, cy, p.x, p.y);
    // The centre gives no direction to project along; every point of the arc is equally far, so an
    // end serves.
    if (d != 0) {
      if (n)
        *n = {static_cast<float>(cx + (double(p.x) - cx) * radius / d),
              static_cast<float>(cy + (double(p.y) - cy) * radius / d)};
      return std::fabs(d - radius);
    }
  }
  const double ds = Dist(p, s->Pos()), de = Dist(p, e->Pos());
  if (n) *n = ds <= de ? s->Pos() : e->Pos();
  return std::min(ds, de);
}

double maEdge::DistanceBetween(const maEdge& a, const maEdge& b, V2D<float>& na, V2D<float>& nb) {
  // Order the pair so that x is the straight edge or the larger arc and y the smaller arc. The
  // output references are swapped along with the edges, which keeps na on a and nb on b.
  const bool swap = (a.radius != 0 && b.radius == 0) || (a.radius != 0 && b.radius != 0 && b.radius > a.radius);
  const maEdge& x = swap ? b : a;
  const maEdge& y = swap ? a : b;
  V2D<float>& nx = swap ? nb : na;
  V2D<float>& ny = swap ? na : nb;
  if (y.radius != 0 && x.IsInSpan(y.Centre())) {
    V2D<float> px;
    const double d = x.NearestPoint(y.Centre(), &px);
    // The foot of y's centre on x gives the shortest gap only if it lies outside y's circle and
    // y's arc faces it. A centre 10 away with radius 3 gives 7.
    if (d > y.radius && y.IsInSpan(px)) {
      nx = px;
      return y.NearestPoint(px, &ny);
    }
  }
  double best = FLT_MAX;
  const maNode* xEnds[2] = {x.SecondNode(), x.FirstNode()};
  for (const maNode* end : xEnds) {
    V2D<float> q;
    const double d = y.NearestPoint(end->Pos(), &q);
    if (d < best) {
      best = d;
      nx = end->Pos();
      ny = q;
    }
  }
  const maNode* yEnds[2] = {y.SecondNode(), y.FirstNode()};
  for (const maNode* end : yEnds) {
    V2D<float> q;
    const double d = x.NearestPoint(end->Pos(), &q);
    if (d < best) {
      best = d;
      ny = end->Pos();
      nx = q;
    }
  }
  return best;
}

bool maEdge::IsNear(V2D<float> p, double t) const {
  const maNode* s = FirstNode();
  const maNode* e = SecondNode();
  // A hidden end node adds a round zone of radius t, which the tests below do not give.
  if ((e->flags & kFlagHidden) && Dist(p, e->Pos()) < t) return true;
  if ((s->flags & kFlagHidden) && Dist(p, s->Pos()) < t) return true;
  if (radius != 0) {
    if (std::fabs(Dist(cx, cy, p.x, p.y) - radius) > t) return false;
    return IsInSpan(p);
  }
  const double sx = double(s->x) - p.x, sy = double(s->y) - p.y;
  const double ex = double(e->x) - p.x, ey = double(e->y) - p.y;
  if ((sx > t && ex > t) || (sx < -t && ex < -t)) return false;
  if ((sy > t && ey > t) || (sy < -t && ey < -t)) return false;
  // A positive dot product means p sees the two ends under an acute angle, so it lies outside the
  // circle having the edge as diameter. This cuts off points beyond the ends, and also points
  // beside the edge very close to an end.
  if (sx * ex + sy * ey > 0) return false;
  const double dx = double(e->x) - s->x, dy = double(e->y) - s->y;
  const double c = Cross(dx, dy, sx, sy);
  // Distance to the line is |c| / length; comparing squares avoids the root and a division by zero
  // length.
  return t * t * (dx * dx + dy * dy) >= c * c;
}

bool maEdge::TouchesNode(const maNode& n, double t) const {
  // The tolerance shrinks near the ends: a node 0.5 from the nearer end is tested with at most
  // 0.05, so closeness to an end alone is not taken for touching.
  const double limit = 0.1 * std::min(Dist(n.Pos(), SecondNode()->Pos()), Dist(n.Pos(), FirstNode()->Pos()));
  return IsNear(n.Pos(), std::min(t, limit));
}

bool maEdge::PassesThroughNode(const maNode& n, double t) const {
  return &n != FirstNode() && &n != SecondNode() && IsNear(n.Pos(), t);
}

bool maEdge::InCircle(V2D<float> p, double a, double b) const {
  const double reach = std::fabs(a) + b;
  // Both ends must lie strictly inside; for a straight edge that settles it, since a disc is
  // convex.
  if (Dist(p, SecondNode()->Pos()) >= reach || Dist(p, FirstNode()->Pos()) >= reach) return false;
  if (radius == 0) return true;
  const double l = Dist(cx, cy, p.x, p.y);
  if (b <= l && radius + l >= a + b) {
    // The circle's farthest point from p lies beyond its centre, at radius + l. With l = 4 and
    // radius = 3, k is 1.75 and the point is 7 away. With the ends inside, the arc leaves the disc
    // only by passing it.
    const double k = (radius + l) / l;
    const V2D<float> far{static_cast<float>(p.x + (double(cx) - p.x) * k),
                         static_cast<float>(p.y + (double(cy) - p.y) * k)};
    return !IsInSpan(far);
  }
  return true;
}

bool maEdge::InRect(const RectF& r, double t) const {
  if (!InWidened(FirstNode()->Pos(), r, t) || !InWidened(SecondNode()->Pos(), r, t)) return false;
  if (radius == 0) return true;
  // An arc reaches its extreme coordinates at its ends or at these four points, so an outlying one
  // matters only if the arc passes it.
  const V2D<float> axis[4] = {{cx - radius, cy}, {cx + radius, cy}, {cx, cy - radius}, {cx, cy + radius}};
  for (const V2D<float>& q : axis)
    if (!InWidened(q, r, t) && IsInSpan(q)) return false;
  return true;
}

bool maEdge::Coincides(const maEdge& a, const maEdge& b, double t) {
  maEdge c;
  b.ResolvedCopy(c);
  const maNode* as = a.FirstNode();
  const maNode* ae = a.SecondNode();
  // Nodes are compared by identity, not position, so separate nodes at equal coordinates do not
  // match.
  const bool same = as == c.FirstNode() && ae == c.SecondNode();
  const bool opposite = as == c.SecondNode() && ae == c.FirstNode();
  if (!same && !opposite) return false;
  const double ra = a.radius, rb = c.radius;
  const double l2 = (double(as->x) - ae->x) * (double(as->x) - ae->x) + (double(as->y) - ae->y) * (double(as->y) - ae->y);
  if (ra == 0 && rb == 0) return true;
  if (ra != 0 && rb != 0) {
    const double dc = Dist(a.cx, a.cy, c.cx, c.cy);
    // For two minor arcs bulging the same way, the right side is the gap between their middles.
    if (same) return 2 * t > dc - std::fabs(ra - rb);
    // Arcs running opposite ways enclose a lens of width ra + rb - dc. Radii 5 and 5 on a chord of
    // 6 have centres 8 apart and a width of 2.
    if (2 * t <= ra + rb - dc) return false;
    return IsMinor(a) && IsMinor(c);
  }
  // A shallow arc bulges about l2 / (8 * ra) from its chord, so this accepts a bulge under t / 2.
  // With ra = 10 and t = 0.01 the limit for l2 is 0.4. A major arc on the same chord bulges far
  // more, hence IsMinor.
  if (l2 < 4 * ra * t && (ra == 0 || IsMinor(a))) return true;
  if (l2 >= 4 * rb * t) return false;
  return rb == 0 || IsMinor(c);
}

int maEdge::Intersect(const maEdge& a, const maEdge& b, V2D<float> out[2], double t) {
  if (a.radius == 0 && b.radius == 0) {
    // Straight edges that share an end already meet there and cannot cross elsewhere.
    if (SameEnd(a.FirstNode(), b.FirstNode()) || SameEnd(a.FirstNode(), b.SecondNode()) ||
        SameEnd(a.SecondNode(), b.FirstNode()) || SameEnd(a.SecondNode(), b.SecondNode()))
      return 0;
    const RectF ra = a.GetBox(false), rb = b.GetBox(false);
    if (!(ra.left < rb.right && rb.left < ra.right && ra.top < rb.bottom && rb.top < ra.bottom)) return 0;
    RectF common;
    kv::common::IntersectRectF(common, ra, rb);
    const double ox = (double(common.left) + common.right) / 2, oy = (double(common.top) + common.bottom) / 2;
    const double dax = double(a.SecondNode()->x) - a.FirstNode()->x, day = double(a.SecondNode()->y) - a.FirstNode()->y;
    const double dbx = double(b.SecondNode()->x) - b.FirstNode()->x, dby = double(b.SecondNode()->y) - b.FirstNode()->y;
    const double den = Cross(dax, day, dbx, dby);
    // Parallel edges, including overlapping ones, report no point.
    if (den == 0) return 0;
    double px = ox, py = oy;
    if (common.right > common.left && common.bottom > common.top) {
      // Working relative to the middle of the common box keeps the numbers small and limits
      // rounding loss far from the origin.
      const double sax = a.FirstNode()->x - ox, say = a.FirstNode()->y - oy;
      const double sbx = b.FirstNode()->x - ox, sby = b.FirstNode()->y - oy;
      // s is the fraction along a; crossing with b's direction eliminates b's own parameter. For
      // (0,0)-(4,4) and (0,4)-(4,0), s is -16 / -32 = 0.5, giving (2,2).
      const double s = Cross(sbx - sax, sby - say, dbx, dby) / den;
      px = ox + sax + dax * s;
      py = oy + say + day * s;
    }
    const V2D<float> q{static_cast<float>(px), static_cast<float>(py)};
    if (q.x < common.left || q.x > common.right || q.y < common.top || q.y > common.bottom) return 0;
    out[0] = q;
    return 1;
  }
  // Shared end points.
  V2D<float> shared[2];
  int sharedCount = 0;
  if (SameEnd(a.SecondNode(), b.FirstNode()) || SameEnd(a.SecondNode(), b.SecondNode()))
    shared[sharedCount++] = a.SecondNode()->Pos();
  if (SameEnd(a.FirstNode(), b.FirstNode()) || SameEnd(a.FirstNode(), b.SecondNode()))
    shared[sharedCount++] = a.FirstNode()->Pos();
  // Two different circles, or a line and a circle, meet at most twice, so two shared ends leave no
  // further crossing.
  if (sharedCount == 2) return 0;

  V2D<double> cand[2];
  int count = 0;
  if (a.radius != 0 && b.radius != 0) {
    count = CircleCircle({a.cx, a.cy}, a.radius, {b.cx, b.cy}, b.radius, t, cand);
  } else {
    const maEdge& line = a.radius == 0 ? a : b;
    const maEdge& arc = a.radius == 0 ? b : a;
    const double sx = line.FirstNode()->x, sy = line.FirstNode()->y;
    const double dx = double(line.SecondNode()->x) - sx, dy = double(line.SecondNode()->y) - sy;
    const double len2 = dx * dx + dy * dy;
    if (len2 > 0) {
      // Reflection of the arc's centre across the line.
      const double k = ((arc.cx - sx) * dx + (arc.cy - sy) * dy) / len2;
      const double fx = sx + dx * k, fy = sy + dy * k;
      // A circle meets its mirror image exactly on the mirror line, so line against arc becomes
      // circle against circle.
      const V2D<double> c{arc.cx, arc.cy}, cr{2 * fx - arc.cx, 2 * fy - arc.cy};
      if (Dist(c.x, c.y, cr.x, cr.y) > t) {
        count = CircleCircle(c, arc.radius, cr, arc.radius, t, cand);
      } else {
        // The line runs practically through the centre, a case CircleCircle rejects as concentric;
        // the points lie one radius either way along the line.
        const double len = std::sqrt(len2);
        const double mx = (c.x + cr.x) / 2, my = (c.y + cr.y) / 2;
        const double ux = arc.radius * dx / len, uy = arc.radius * dy / len;
        cand[0] = {mx - ux, my - uy};
        cand[1] = {mx + ux, my + uy};
        count = 2;
      }
    }
  }
  if (sharedCount == 1) {
    if (count == 2) {
      const V2D<double> s{shared[0].x, shared[0].y};
      const double d0 = std::hypot(cand[0].x - s.x, cand[0].y - s.y);
      const double d1 = std::hypot(cand[1].x - s.x, cand[1].y - s.y);
      // One candidate is the shared end itself, so the farther one is the real crossing. A single
      // candidate is just the touch at that end and is dropped.
      cand[0] = d1 > d0 ? cand[1] : cand[0];
      count = 1;
    } else {
      count = 0;
    }
  }
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    const V2D<float> q{static_cast<float>(cand[i].x), static_cast<float>(cand[i].y)};
    // Candidates belong to the full circles and the unbounded line; only those within both edges
    // are kept, so out needs room for two.
    if (a.IsInSpan(q) && b.IsInSpan(q)) out[kept++] = q;
  }
  return kept;
}

}  // namespace ModelSpace
