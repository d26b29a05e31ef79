/*
 * Finds what lies under a point by turning block boundaries and edges into polylines in document
 * units and measuring against them. PickModelObjectIn does the search over any results model and
 * takes the block test as a function; PickModelObject supplies ClassifyPoint for it. ClassifyPoint
 * counts boundary crossings of a ray. EndPoints feeds both the edge search and the block outlines,
 * so a curved edge is picked and classified by the same chords.
 */
#include "post/acvalues/ac_pick.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace DavuZaduzEddy {

namespace {

struct P2 {
  double x, y;
};

/// The points of an edge end from its origin to its far vertex, in document units.
void EndPoints(const kv::post::ResultsMesh& m, std::int32_t end, double f, std::vector<P2>& out) {
  const kv::post::MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
  const auto vertex = [&](std::int32_t v) {
    const kv::post::MeshVertex& p = m.vertices[static_cast<std::size_t>(v)];
    return P2{p.x * f, p.y * f};
  };
  // An end without both vertices adds nothing to out, so callers see an empty list rather than a
  // half edge.
  const std::int32_t a = m.Origin(end), b = m.FarVertex(end);
  if (a < 0 || b < 0) return;
  out.push_back(vertex(a));
  const int n = e.InnerNodes();
  for (int k = 0; k < n; ++k) {
    // An odd end runs against the stored order, so its inner points are read backwards: with n = 3
    // the order is 2, 1, 0.
    const int i = (end & 1) ? n - 1 - k : k;
    if (2 * static_cast<std::size_t>(i) + 1 >= e.inner.size()) break;
    out.push_back({e.inner[2 * static_cast<std::size_t>(i)] * f, e.inner[2 * static_cast<std::size_t>(i) + 1] * f});
  }
  out.push_back(vertex(b));
}

std::vector<P2> BoundaryOf(const ShowDoc& doc, int block) {
  std::vector<P2> pts;
  const kv::post::ResultsMesh& m = doc.Model().Mesh();
  const double f = doc.Model().Factor() > 0 ? doc.Model().Factor() : 1.0;
  for (std::int32_t end : m.Loop(static_cast<std::size_t>(block))) {
    std::vector<P2> part;
    EndPoints(m, end, f, part);
    // The last point of each end is dropped because the next end of the loop starts there. The
    // outline is closed by wrapping the index, not by repeating the first point.
    for (std::size_t k = 0; k + 1 < part.size(); ++k) pts.push_back(part[k]);
  }
  return pts;
}

}  // namespace

int ClassifyPoint(const ShowDoc& doc, int block, double x, double y) {
  if (!doc.IsOpen() || block < 0 || static_cast<std::size_t>(block) >= doc.Model().Mesh().blocks.size()) return -1;
  const std::vector<P2> loop = BoundaryOf(doc, block);
  if (loop.size() < 2) return -1;
  if (doc.Model().Layout().BlockInUse(static_cast<std::size_t>(block))) {
    double x0 = loop[0].x, x1 = x0, y0 = loop[0].y, y1 = y0;
    for (const P2& p : loop) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    if (x < x0 || x > x1 || y < y0 || y > y1) return -1;
  }
  // Parity of the crossings to the right of the point: an odd count means inside.
  int count = 0;
  for (std::size_t k = 0; k < loop.size(); ++k) {
    P2 L = loop[k], U = loop[(k + 1) % loop.size()];
    if (L.y > U.y) std::swap(L, U);
    if (y < L.y || y > U.y) continue;
    // A segment is counted only when its lower end is strictly below the ray. A vertex exactly at
    // height y thus counts for the segments beneath it and not for those above, which keeps the
    // parity right where the outline passes through the ray at a vertex.
    if (L.y < y) {
      // Positive when the segment passes to the right of the point. For L = (5, 0), U = (5, 2) and
      // the point (3, 1), c = 1 * 2 + 1 * 2 = 4, so it counts; zero means the point is on the
      // segment.
      const double c = (U.y - y) * (L.x - x) - (L.y - y) * (U.x - x);
      if (c == 0) return 0;
      if (c > 0) ++count;
    } else {
      if (L.x == x) return 0;
      if (U.y == L.y && x >= std::min(L.x, U.x) && x <= std::max(L.x, U.x)) return 0;
    }
  }
  return count % 2 ? 1 : -1;
}

bool PointNearSegment(double& px, double& py, double ax, double ay, double bx, double by, double t, bool snap) {
  if ((ax - px > t && bx - px > t) || (px - ax > t && px - bx > t)) return false;
  if ((ay - py > t && by - py > t) || (py - ay > t && py - by > t)) return false;
  // A positive product means that A and B are seen from P under less than 90 degrees, so P must
  // lie in the circle over AB. With A = (0, 0), B = (10, 0) and P = (10.1, 0) it is 1.01, and P is
  // rejected however large t is.
  if ((ax - px) * (bx - px) + (ay - py) * (by - py) > 0) return false;
  const double dx = bx - ax, dy = by - ay, l2 = dx * dx + dy * dy;
  // The cross product is the distance from the line times the length of AB; comparing squares
  // avoids the root and the division.
  const double cross = (ax - px) * dy - (ay - py) * dx;
  if (cross * cross > t * t * l2) return false;
  if (snap && l2 > 0) {
    const double s = ((px - ax) * dx + (py - ay) * dy) / l2;
    px = ax + s * dx, py = ay + s * dy;
  }
  return true;
}

PickResult PickModelObject(const ShowDoc& doc, double& x, double& y, double t1, double t2, bool snap) {
  if (!doc.IsOpen()) return {};
  return PickModelObjectIn(doc.Model(), x, y, t1, t2, snap,
                           [&doc](int block, double px, double py) { return ClassifyPoint(doc, block, px, py) >= 0; });
}

PickResult PickModelObjectIn(const kv::post::hs::ResultsModel& model, double& x, double& y, double t1, double t2,
                             bool snap, const std::function<bool(int block, double x, double y)>& inside) {
  PickResult r;
  const kv::post::ResultsMesh& m = model.Mesh();
  const double f = model.Factor() > 0 ? model.Factor() : 1.0;
  // The first node in index order within reach wins, not the nearest one.
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!(model.NodeMark(v) & 0x1)) continue;
    const double t = (model.NodeMark(v) & 0x8) ? t2 : t1;
    const double vx = m.vertices[v].x * f, vy = m.vertices[v].y * f;
    if (std::hypot(vx - x, vy - y) < 2 * t) {
      if (snap) x = vx, y = vy;
      return {2, static_cast<int>(v)};
    }
  }
  std::vector<P2> pts;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!(model.EdgeMark(e) & 0x1)) continue;
    const double t = (model.EdgeMark(e) & 0x8) ? t2 : t1;
    pts.clear();
    EndPoints(m, static_cast<std::int32_t>(2 * e), f, pts);
    bool hit = false;
    for (std::size_t k = 0; k + 1 < pts.size() && !hit; ++k)
      hit = PointNearSegment(x, y, pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y, t, snap);
    // The segment test turns away points just past a segment's end, so the inner bends of an edge
    // get a distance test of their own.
    for (std::size_t k = 1; k + 1 < pts.size() && !hit; ++k)
      if (std::hypot(pts[k].x - x, pts[k].y - y) < t) {
        hit = true;
        if (snap) x = pts[k].x, y = pts[k].y;
      }
    if (hit) return {1, static_cast<int>(e)};
  }
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      const bool inUse = model.Layout().BlockInUse(b);
      if (pass == 0 ? !inUse : (inUse || m.blocks[b].start < 0 || m.blocks[b].container >= 0)) continue;
      if (inside(static_cast<int>(b), x, y)) return {4, static_cast<int>(b)};
    }
  return r;
}

}  // namespace DavuZaduzEddy
