#include "post/acvalues/ac_tracer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DavuZaduzEddy {

namespace {

struct Candidate {
  int block, triangle;
  double t0, t1;  ///< the interval inside the triangle widened by the working tolerance
  double e0, e1;  ///< the interval inside the triangle itself
};

double Cross(Vec2 a, Vec2 b) { return a.x * b.y - a.y * b.x; }

}  // namespace

ContourTracer::ContourTracer(const ShowDoc& doc, const ContourPart& part, int mode) : doc_(doc), part_(part), mode_(mode) {
  if (!doc.IsOpen()) return;
  if (part.radius > 0) {
    // An arc is walked as chords fine enough that their sagitta stays far below the mesh.
    const double a0 = std::atan2(part.start.y - part.centre.y, part.start.x - part.centre.x);
    double a1 = std::atan2(part.end.y - part.centre.y, part.end.x - part.centre.x);
    const double sign = part.clockwise ? -1 : 1;
    double sweep = sign * (a1 - a0);
    while (sweep <= 0) sweep += 2 * std::numbers::pi;
    const int n = std::max(16, static_cast<int>(std::ceil(sweep / (2 * std::numbers::pi) * 720)));
    Vec2 prev = part.start;
    for (int i = 1; i <= n; ++i) {
      const double a = a0 + sign * sweep * i / n;
      const Vec2 next = i == n ? part.end : Vec2{part.centre.x + part.radius * std::cos(a), part.centre.y + part.radius * std::sin(a)};
      TraceSegment(prev, next, length_);
      length_ += std::hypot(next.x - prev.x, next.y - prev.y);
      prev = next;
    }
  } else {
    TraceSegment(part.start, part.end, 0);
    length_ = std::hypot(part.end.x - part.start.x, part.end.y - part.start.y);
  }
  // A step along an edge ends either at the part's end or at the next node on the edge.
  const double tol = 1e-9 * (length_ > 0 ? length_ : 1.0);
  for (TracerStep& s : steps_)
    s.endCode = (s.code & TraceCode::kAlongEdge) ? (s.code & (TraceCode::kAlongEdge | TraceCode::kSecondSide)) |
                                                       (s.s1 >= length_ - tol ? TraceCode::kPartEnd : TraceCode::kNextNode)
                                                 : s.code;
}

void ContourTracer::TraceSegment(Vec2 a, Vec2 b, double offset) {
  const kv::post::hs::ResultsModel& m = doc_.Model();
  const Vec2 d{b.x - a.x, b.y - a.y};
  const double len = std::hypot(d.x, d.y);
  const float* bounds = m.Bounds();
  const double docTol = 1.1920928955078125e-05 * std::max(std::hypot(bounds[0], bounds[1]), std::hypot(bounds[2], bounds[3]));
  if (!(len > docTol)) return;
  std::vector<Candidate> cands;
  const double lx = std::min(a.x, b.x), hx = std::max(a.x, b.x), ly = std::min(a.y, b.y), hy = std::max(a.y, b.y);
  auto nodeAt = [&](const kv::post::hs::ElementTable& t, std::int32_t k) {
    const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)]);
    return Vec2{m.NodeX(n), m.NodeY(n)};
  };
  std::vector<double> tol(m.Mesh().blocks.size(), docTol);
  for (std::size_t blk = 0; blk < m.Mesh().blocks.size(); ++blk) {
    if (!m.Active(blk)) continue;
    const kv::post::hs::ElementTable& t = m.Table(blk);
    const double diag = std::hypot(t.bounds[2] - t.bounds[0], t.bounds[3] - t.bounds[1]);
    const double wt = 5.9604644775390625e-05 * diag;
    tol[blk] = wt;
    if (t.bounds[0] > hx + wt || t.bounds[2] < lx - wt || std::min(t.bounds[1], t.bounds[3]) > hy + wt ||
        std::max(t.bounds[1], t.bounds[3]) < ly - wt)
      continue;
    for (std::size_t k = 0; k < t.triangles.size(); ++k) {
      const auto& tri = t.triangles[k];
      const Vec2 p[3] = {nodeAt(t, tri[0]), nodeAt(t, tri[1]), nodeAt(t, tri[2])};
      double t0 = 0, t1 = 1, e0 = 0, e1 = 1;
      for (int e = 0; e < 3 && t0 <= t1; ++e) {
        const Vec2 u = p[e], v = p[(e + 1) % 3];
        const Vec2 ev{v.x - u.x, v.y - u.y};
        const double el = std::hypot(ev.x, ev.y);
        // Signed distance of the segment's points from the edge line (inside positive).
        const double g0 = Cross(ev, {a.x - u.x, a.y - u.y}) / el, g1 = Cross(ev, {b.x - u.x, b.y - u.y}) / el;
        auto clip = [](double f0, double f1, double& lo, double& hi) {
          if (f0 < 0 && f1 < 0) lo = 2;
          else if (f0 < 0) lo = std::max(lo, f0 / (f0 - f1));
          else if (f1 < 0) hi = std::min(hi, f0 / (f0 - f1));
        };
        clip(g0 + wt, g1 + wt, t0, t1);
        clip(g0, g1, e0, e1);
      }
      if (t1 - t0 > 0) cands.push_back({static_cast<int>(blk), static_cast<int>(k), t0, t1, e0, e1});
    }
  }
  if (cands.empty()) return;
  std::vector<double> cuts;
  for (const Candidate& c : cands) cuts.push_back(c.t0), cuts.push_back(c.t1);
  std::sort(cuts.begin(), cuts.end());
  struct Piece {
    int block, triangle, code;
    double t0, t1, e0, e1;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double t0 = cuts[i], t1 = cuts[i + 1];
    if (!(t1 > t0)) continue;
    const double tm = (t0 + t1) / 2;
    const Vec2 mid{a.x + tm * d.x, a.y + tm * d.y};
    // Each covering triangle with the depth of the midpoint inside it.
    struct Cover {
      int block, triangle;
      double depth;
      bool left, parallel;
      double e0, e1;
    };
    std::vector<Cover> cover;
    for (const Candidate& c : cands) {
      if (c.t0 > tm || c.t1 < tm) continue;
      const kv::post::hs::ElementTable& t = m.Table(static_cast<std::size_t>(c.block));
      const auto& tri = t.triangles[static_cast<std::size_t>(c.triangle)];
      const Vec2 p[3] = {nodeAt(t, tri[0]), nodeAt(t, tri[1]), nodeAt(t, tri[2])};
      double depth = 1e300;
      bool parallel = false;
      for (int e = 0; e < 3; ++e) {
        const Vec2 u = p[e], v = p[(e + 1) % 3];
        const Vec2 ev{v.x - u.x, v.y - u.y};
        const double el = std::hypot(ev.x, ev.y), g = Cross(ev, {mid.x - u.x, mid.y - u.y}) / el;
        if (g < depth) depth = g, parallel = std::fabs(Cross(ev, d)) / (el * len) < 1e-4;
      }
      const Vec2 centroid{(p[0].x + p[1].x + p[2].x) / 3, (p[0].y + p[1].y + p[2].y) / 3};
      cover.push_back({c.block, c.triangle, depth, Cross(d, {centroid.x - a.x, centroid.y - a.y}) > 0, parallel, c.e0, c.e1});
    }
    if (cover.empty()) continue;
    std::sort(cover.begin(), cover.end(), [](const Cover& x, const Cover& y) { return x.depth > y.depth; });
    const double wt = tol[static_cast<std::size_t>(cover[0].block)];
    int code = TraceCode::kInside;
    const Cover* pick = &cover[0];
    // Along a mesh edge: the midpoint lies on an edge of a covering triangle that runs parallel
    // to the part (triangles that only touch the edge's end vertex do not count).
    bool along = false;
    for (const Cover& c : cover) along = along || (c.parallel && std::fabs(c.depth) <= wt);
    if (along) {
      const Cover* left = nullptr;
      const Cover* right = nullptr;
      for (const Cover& c : cover) {
        if (std::fabs(c.depth) > wt || !c.parallel) continue;
        if (c.left && !left) left = &c;
        if (!c.left && !right) right = &c;
      }
      if (left && right && left->block == right->block) {
        pick = left;
      } else if (left || right) {
        code = TraceCode::kAlongEdge;
        bool useRight;
        if (!(mode_ & TraceMode::kRightFirst)) useRight = !left && (mode_ & TraceMode::kFallBack);
        else useRight = right || !(mode_ & TraceMode::kFallBack);
        if (useRight) code |= TraceCode::kSecondSide;
        pick = useRight ? right : left;
        if (!pick) continue;
      }
    }
    // The same triangle goes on, and a sliver shorter than the tolerance next to a crossing
    // joins the piece before it.
    if (!pieces.empty() && pieces.back().t1 == t0 &&
        ((pieces.back().block == pick->block && pieces.back().triangle == pick->triangle) || (t1 - t0) * len < wt)) {
      pieces.back().t1 = t1;
      continue;
    }
    pieces.push_back({pick->block, pick->triangle, code, t0, t1, pick->e0, pick->e1});
  }
  // Where a run of pieces begins or ends (the meshed region's boundary), it keeps to the
  // triangle itself rather than its widened interval.
  auto inside = [&](double t) {
    for (const Candidate& c : cands)
      if (c.e1 > c.e0 && c.e0 <= t + 1e-12 && t - 1e-12 <= c.e1) return true;
    return false;
  };
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    Piece& pc = pieces[i];
    if (!(pc.e1 > pc.e0)) continue;
    if ((i == 0 || pieces[i - 1].t1 != pc.t0) && !inside(pc.t0) && pc.e0 > pc.t0 && pc.e0 < pc.t1) pc.t0 = pc.e0;
    if ((i + 1 == pieces.size() || pieces[i + 1].t0 != pc.t1) && !inside(pc.t1) && pc.e1 < pc.t1 && pc.e1 > pc.t0)
      pc.t1 = pc.e1;
  }
  for (const Piece& pc : pieces) {
    if ((pc.t1 - pc.t0) * len <= 1e-12 * len) continue;
    TracerStep s;
    s.block = pc.block, s.triangle = pc.triangle, s.code = pc.code;
    s.s0 = offset + pc.t0 * len, s.s1 = offset + pc.t1 * len;
    const kv::post::hs::ElementTable& t = m.Table(static_cast<std::size_t>(pc.block));
    const auto& tri = t.triangles[static_cast<std::size_t>(pc.triangle)];
    const Vec2 p[3] = {nodeAt(t, tri[0]), nodeAt(t, tri[1]), nodeAt(t, tri[2])};
    const double K = Cross({p[1].x - p[0].x, p[1].y - p[0].y}, {p[2].x - p[0].x, p[2].y - p[0].y});
    auto sample = [&](double tt) {
      const Vec2 q{a.x + tt * d.x, a.y + tt * d.y};
      kv::post::hs::Location at;
      at.block = pc.block, at.triangle = pc.triangle;
      for (int j = 0; j < 3; ++j) {
        const Vec2 u = p[(j + 1) % 3], v = p[(j + 2) % 3];
        at.weight[j] = K != 0 ? Cross({u.x - q.x, u.y - q.y}, {v.x - q.x, v.y - q.y}) / K : 1.0 / 3;
      }
      return doc_.PointAt(at, q.x, q.y);
    };
    s.a = sample(pc.t0), s.b = sample(pc.t1);
    steps_.push_back(s);
  }
}

}  // namespace DavuZaduzEddy
