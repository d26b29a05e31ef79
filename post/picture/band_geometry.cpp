/*
 * Cuts a triangle with linearly varying values into colour bands or isolines, and shapes vector
 * arrows. Bands and isolines both sort the vertices by value, so the edge from first to last
 * crosses every level and each crossing pairs a point on it with one on a short edge. EdgeWalk
 * produces these points in rising order, so the loops must take them level by level. Results go to
 * a sink at once and nothing is kept between calls.
 */
#include "post/picture/band_geometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "post/picture/colour_scale.h"

namespace kv::post::picture {

int ColourRange::Level(double v) const { return ColourLevel(v, n, min, max); }

void SortThreeByValue(std::array<Vertex, 3>& v) {
  if (v[0].z > v[2].z) std::swap(v[0], v[2]);
  if (v[0].z > v[1].z) std::swap(v[0], v[1]);
  if (v[1].z > v[2].z) std::swap(v[1], v[2]);
}

namespace {

FloatPoint At(const Vertex& v) { return {v.x, v.y}; }

/// Points of successive level bounds along an edge: the first from its bound, the next ones by
/// adding the step's share in single precision.
struct EdgeWalk {
  FloatPoint p, d;
  // Needs a.z and b.z to differ, since both shares divide by dz. Callers ensure this by walking an
  // edge only when a level bound lies on it.
  EdgeWalk(const Vertex& a, const Vertex& b, double bound, double step) {
    const double dz = b.z - a.z;
    const float t = static_cast<float>((bound - a.z) / dz);
    p = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    const float s = static_cast<float>(step / dz);
    d = {s * (b.x - a.x), s * (b.y - a.y)};
  }
  FloatPoint Next() {
    const FloatPoint q = p;
    p.x += d.x, p.y += d.y;
    return q;
  }
};

}  // namespace

void BandPolygons(std::array<Vertex, 3> v, const ColourRange& range, bool squareRadius, const BandSink& sink) {
  for (const Vertex& x : v)
    if (!std::isfinite(x.z)) return;
  SortThreeByValue(v);
  if (squareRadius)
    for (Vertex& x : v) x.y *= x.y;
  const int i0 = range.Level(v[0].z), i1 = range.Level(v[1].z), i2 = range.Level(v[2].z);
  // A triangle within one level needs no cuts, and leaving here also keeps flat triangles away
  // from the division in EdgeWalk.
  if (i0 == i2) {
    const FloatPoint t[3] = {At(v[0]), At(v[1]), At(v[2])};
    sink(i0, t);
    return;
  }
  const double step = range.Step();
  // Upper bound of level k, matching the rounding up in ColourLevel: with min 0 and step 1, the
  // value 2.5 has level 3 and bound(3) is 3.
  auto bound = [&](int k) { return range.min + k * step; };
  // Points on the long edge L_k for k = i0 .. i2 - 1, on V0->V1 Q_k for k < i1, on V1->V2 P_k
  // for k >= i1.
  std::vector<FloatPoint> L, Q, P;
  EdgeWalk longEdge(v[0], v[2], bound(i0), step);
  for (int k = i0; k < i2; ++k) L.push_back(longEdge.Next());
  if (i1 > i0) {
    EdgeWalk e(v[0], v[1], bound(i0), step);
    for (int k = i0; k < i1; ++k) Q.push_back(e.Next());
  }
  if (i2 > i1) {
    EdgeWalk e(v[1], v[2], bound(i1), step);
    for (int k = i1; k < i2; ++k) P.push_back(e.Next());
  }
  auto l = [&](int k) { return L[static_cast<std::size_t>(k - i0)]; };
  auto q = [&](int k) { return Q[static_cast<std::size_t>(k - i0)]; };
  auto p = [&](int k) { return P[static_cast<std::size_t>(k - i1)]; };
  const FloatPoint V0 = At(v[0]), V1 = At(v[1]), V2 = At(v[2]);
  auto emit = [&](int level, std::initializer_list<FloatPoint> pts) {
    // The points live only during the call, so a sink that keeps them must copy them.
    sink(level, std::span<const FloatPoint>(pts.begin(), pts.size()));
  };
  // With levels 1, 2 and 4 at the vertices, the output is triangle V0 L1 Q1, pentagon V1 P2 L2 L1
  // Q1, quadrilateral P3 L3 L2 P2 and triangle V2 L3 P3.
  if (i0 == i1)
    emit(i0, {V0, V1, p(i0), l(i0)});
  else
    emit(i0, {V0, l(i0), q(i0)});
  for (int k = i0 + 1; k < i1; ++k) emit(k, {q(k), l(k), l(k - 1), q(k - 1)});
  if (i0 < i1 && i1 < i2) emit(i1, {V1, p(i1), l(i1), l(i1 - 1), q(i1 - 1)});
  if (i0 < i1 && i1 == i2) {
    emit(i1, {V1, V2, l(i1 - 1), q(i1 - 1)});
    return;
  }
  for (int k = std::max(i0, i1) + 1; k < i2; ++k) emit(k, {p(k), l(k), l(k - 1), p(k - 1)});
  if (i1 < i2) emit(i2, {V2, l(i2 - 1), p(i2 - 1)});
}

IsolineLadder IsolineLevels(double z0, double z2, double step, double base) {
  const double inverse = 1 / step;
  IsolineLadder ladder;
  // For z0 = 1.2, z2 = 4, step 1 and base 0, first is 2 and count is 2: levels 2 and 3, as a level
  // equal to z2 is left out.
  ladder.first = base + step * std::ceil((z0 - base) * inverse);
  const double count = std::ceil((z2 - ladder.first) * inverse);
  ladder.count = count > 0 ? static_cast<long>(count) : 0;
  return ladder;
}

bool IsolinesTooDense(const std::array<Vertex, 3>& v, double scale, double step) {
  const float xmin = std::min({v[0].x, v[1].x, v[2].x}), xmax = std::max({v[0].x, v[1].x, v[2].x});
  const float ymin = std::min({v[0].y, v[1].y, v[2].y}), ymax = std::max({v[0].y, v[1].y, v[2].y});
  return (v[2].z - v[0].z) > std::max(xmax - xmin, ymax - ymin) * scale * 5 * step;
}

void IsolineSegments(std::array<Vertex, 3> v, double step, double base, bool squareRadius, const SegmentSink& sink) {
  SortThreeByValue(v);
  const IsolineLadder ladder = IsolineLevels(v[0].z, v[2].z, step, base);
  if (ladder.count <= 0) return;
  if (squareRadius)
    for (Vertex& x : v) x.y *= x.y;
  const double inverse = 1 / step;
  // Counts the levels strictly below the middle vertex; these end on V0 to V1, the rest on V1 to
  // V2. With the middle value 2.5 and first 2, M is 1. If V0 and V1 have equal values M is 0, so
  // that flat edge is never walked.
  const double m = std::ceil((v[1].z - ladder.first) * inverse);
  const long M = std::clamp(m > 0 ? static_cast<long>(m) : 0L, 0L, ladder.count);
  // One walk serves both loops, so the long edge carries on where the first loop stopped.
  EdgeWalk longEdge(v[0], v[2], ladder.first, step);
  if (M > 0) {
    EdgeWalk e(v[0], v[1], ladder.first, step);
    for (long k = 0; k < M; ++k) sink(e.Next(), longEdge.Next());
  }
  if (ladder.count > M) {
    EdgeWalk e(v[1], v[2], ladder.first + static_cast<double>(M) * step, step);
    for (long k = M; k < ladder.count; ++k) sink(e.Next(), longEdge.Next());
  }
}

Arrow ArrowGeometry(FloatPoint p, FloatPoint v, double w) {
  Arrow a;
  const double L = std::hypot(v.x, v.y);
  double h = 0, b = 0, s = 0;
  if (L > 30 * w) {
    h = 15 * w, b = 4 * w, s = L - h + w;
  } else {
    h = L / 2;
    if (h >= 5 * w) {
      // The shaft reaches one pen width into the head so that no gap shows: with w = 1 and L = 20,
      // the head is 10 long and the shaft 11.
      b = 4 * w, s = L - h + w;
    } else if (h >= w) {
      b = std::max(2 * w, 0.8 * h);
      s = L - h + (L >= 4 * w ? w : 0);
    } else {
      h = b = 0;
      s = std::max(L, w);
    }
  }
  // A zero vector keeps direction 0 instead of dividing by its length.
  const double ux = L > 0 ? v.x / L : v.x, uy = L > 0 ? v.y / L : v.y;
  const double nx = -uy, ny = ux;
  a.headLength = h, a.headWidth = b, a.shaftLength = s;
  auto pt = [](double x, double y) { return FloatPoint{static_cast<float>(x), static_cast<float>(y)}; };
  if (s > 0) {
    a.hasShaft = true;
    a.shaftEnd = pt(p.x + s * ux, p.y + s * uy);
  }
  if (h > 0 && b > 0) {
    a.hasHead = true;
    const double back = std::max(s, L) - h;
    const double bx = p.x + back * ux - w * ux, by = p.y + back * uy - w * uy;
    a.head = {pt(p.x + back * ux, p.y + back * uy), pt(bx + b / 2 * nx, by + b / 2 * ny), pt(p.x + v.x, p.y + v.y),
              pt(bx - b / 2 * nx, by - b / 2 * ny)};
  }
  return a;
}

}  // namespace kv::post::picture
