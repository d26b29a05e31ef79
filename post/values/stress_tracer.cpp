/*
 * Splits a contour part into pieces and samples the stress document at their ends. The constructor
 * does all the geometry: it sets the tolerance, then Cut fills the sorted cut positions and
 * Classify turns each neighbouring pair into a piece with its triangle. Callers then loop over
 * Begin for stretches, Advance for pieces and GetEndpoints for values, which Output computes only
 * on request. Positions are lengths from the part's start, and At turns them back into points. The
 * iteration runs forward once, with no way to rewind.
 */
#include "post/values/stress_tracer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::post::values {

namespace {

using DavuZaduzStress::ShowDoc;
using kv::post::hs::Location;
using kv::post::hs::ResultsModel;

constexpr double kTwoPi = 2 * std::numbers::pi;

// Positive when b points to the left of a: (1, 0) and (0, 1) give 1. Divided by the length of a,
// its size is the distance of b's tip from the line through a.
double Cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

/// The triangle's corners in document units.
void Corners(const ResultsModel& m, std::size_t block, int triangle, double x[3], double y[3]) {
  const auto& t = m.Table(block);
  const auto& tri = t.triangles[static_cast<std::size_t>(triangle)];
  for (std::size_t j = 0; j < 3; ++j) {
    const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[j])]);
    x[j] = m.NodeX(n), y[j] = m.NodeY(n);
  }
}

}  // namespace

// Keeps a pointer to the document, which must therefore outlive the tracer, but copies the part.
StressContourTracer::StressContourTracer(const ShowDoc& doc, const LinePart& part, int mode)
    : doc_(&doc), part_(part), mode_(mode) {
  length_ = part_.Length();
  if (doc.IsOpen()) {
    const float* b = doc.Model().Bounds();
    const double reach = std::max(std::hypot(b[0], b[1]), std::hypot(b[2], b[3]));
    // Scales with the bounds corner farther from the origin, so it grows with the coordinates: a
    // reach of 1 gives 25 / 2^21, about 1.2e-5.
    tolerance_ = 25.0 * std::ldexp(reach, -21);
  }
  if (tolerance_ <= 0) tolerance_ = 1e-9 * std::max(length_, 1.0);
  if (part_.IsArc()) {
    a0_ = std::atan2(static_cast<double>(part_.start.y) - part_.centre.y, static_cast<double>(part_.start.x) - part_.centre.x);
    turn_ = part_.Clockwise() ? -1 : 1;
  }
  // Leaves the piece list empty, so the first Begin returns false. It also keeps the divisions by
  // length_ in Cut and Classify away from zero.
  if (!doc.IsOpen() || length_ <= tolerance_) return;
  Cut();
  Classify();
}

StressContourTracer::Pt StressContourTracer::At(double s) const {
  // The ends return the stored coordinates, so rounding in the sine and cosine cannot shift them.
  if (s <= 0) return {part_.start.x, part_.start.y};
  if (s >= length_) return {part_.end.x, part_.end.y};
  if (!part_.IsArc()) {
    const double t = s / length_;
    return {part_.start.x + t * (part_.end.x - part_.start.x), part_.start.y + t * (part_.end.y - part_.start.y)};
  }
  const double a = a0_ + turn_ * s / part_.radius;
  return {part_.centre.x + part_.radius * std::cos(a), part_.centre.y + part_.radius * std::sin(a)};
}

// Collects candidate cuts triangle by triangle, in no order and with repeats, since neighbouring
// triangles share sides and nodes. The sort and merge at the end put this right.
void StressContourTracer::Cut() {
  const ResultsModel& m = doc_->Model();
  const double tol = tolerance_;
  const double sx = part_.start.x, sy = part_.start.y, ex = part_.end.x, ey = part_.end.y;
  const double dx = ex - sx, dy = ey - sy;
  const double cx = part_.centre.x, cy = part_.centre.y, r = part_.radius;
  // The part's box, grown by the tolerance (an arc's by its whole circle).
  double box[4];
  if (part_.IsArc())
    box[0] = cx - r, box[1] = cy - r, box[2] = cx + r, box[3] = cy + r;
  else
    box[0] = std::min(sx, ex), box[1] = std::min(sy, ey), box[2] = std::max(sx, ex), box[3] = std::max(sy, ey);
  box[0] -= 2 * tol, box[1] -= 2 * tol, box[2] += 2 * tol, box[3] += 2 * tol;
  // Length along the part of a point on the part's line or circle; -1 beyond its ends.
  auto along = [&](double x, double y) {
    double s;
    if (!part_.IsArc()) {
      // This projects the point, so one far off the line also gets a length; the node test below
      // therefore checks the real distance as well.
      s = ((x - sx) * dx + (y - sy) * dy) / length_;
    } else {
      double a = turn_ * (std::atan2(y - cy, x - cx) - a0_);
      // fmod keeps the sign of its argument, hence the added turn: -pi/2 becomes 3 pi/2, the angle
      // still measured in the direction of travel.
      a = std::fmod(a, kTwoPi);
      if (a < 0) a += kTwoPi;
      s = a * r;
      // A point a hair before the arc's start wraps to almost a full turn and would be rejected as
      // beyond the end; it counts as the start instead.
      if (s > length_ + tol && kTwoPi * r - s < tol) s = 0;
    }
    return s < -tol || s > length_ + tol ? -1.0 : std::clamp(s, 0.0, length_);
  };
  cuts_ = {0.0, length_};
  for (std::size_t b = 0; b < m.Mesh().blocks.size(); ++b) {
    if (!m.Active(b)) continue;
    const auto& t = m.Table(b);
    if (t.bounds[0] > box[2] || t.bounds[2] < box[0] || t.bounds[1] > box[3] || t.bounds[3] < box[1]) continue;
    for (std::size_t k = 0; k < t.triangles.size(); ++k) {
      double x[3], y[3];
      Corners(m, b, static_cast<int>(k), x, y);
      if (std::max({x[0], x[1], x[2]}) < box[0] || std::min({x[0], x[1], x[2]}) > box[2] ||
          std::max({y[0], y[1], y[2]}) < box[1] || std::min({y[0], y[1], y[2]}) > box[3])
        continue;
      for (int j = 0; j < 3; ++j) {
        // A node on the part cuts it there.
        const double s = along(x[j], y[j]);
        if (s >= 0) {
          const Pt p = At(s);
          if (std::hypot(p.x - x[j], p.y - y[j]) < 2 * tol) cuts_.push_back(s);
        }
        // Crossings with the side from node j to the next.
        const double px = x[j], py = y[j], qx = x[(j + 1) % 3] - px, qy = y[(j + 1) % 3] - py;
        if (!part_.IsArc()) {
          const double c = Cross(dx, dy, qx, qy);
          if (std::fabs(c) <= 1e-12 * length_ * std::hypot(qx, qy)) continue;  // parallel: nodes cut
          // tt is the fraction along the part and u along the side. For a part (0, 0) to (2, 0)
          // and a side from (1, -1) to (1, 1), c is 4 and both are 0.5, so the cut is at length 1.
          const double tt = Cross(px - sx, py - sy, qx, qy) / c, u = Cross(px - sx, py - sy, dx, dy) / c;
          if (u >= 0 && u <= 1 && tt >= 0 && tt <= 1) cuts_.push_back(tt * length_);
        } else {
          // Solves a u^2 + 2 hb u + c = 0 for the side's points on the circle. With radius 1 about
          // the origin and a side from (0, 0) to (2, 0), u is -0.5 or 0.5, and only 0.5 lies on
          // the side.
          const double a = qx * qx + qy * qy, hb = qx * (px - cx) + qy * (py - cy);
          const double c = (px - cx) * (px - cx) + (py - cy) * (py - cy) - r * r;
          const double disc = hb * hb - a * c;
          if (a <= 0 || disc < 0) continue;
          for (double sign : {-1.0, 1.0}) {
            const double u = (-hb + sign * std::sqrt(disc)) / a;
            if (u < 0 || u > 1) continue;
            const double s2 = along(px + u * qx, py + u * qy);
            if (s2 >= 0) cuts_.push_back(s2);
          }
        }
      }
    }
  }
  std::sort(cuts_.begin(), cuts_.end());
  // Cuts closer than the tolerance are one; the ends stay exact.
  std::vector<double> kept{0.0};
  // Compares with the last cut kept, not the previous candidate: with a tolerance of 1, cuts at 0,
  // 0.6 and 1.2 keep 0 and 1.2.
  for (double s : cuts_)
    if (s > kept.back() + tol) kept.push_back(s);
  if (length_ - kept.back() <= tol) kept.back() = length_;
  else kept.push_back(length_);
  if (kept.size() == 1) kept.push_back(length_);
  cuts_ = std::move(kept);
}

// Probes both sides of each piece's midpoint. The same triangle on both sides means the piece runs
// inside it; different answers mean it follows a mesh edge or the border of the mesh, and one side
// must be chosen.
void StressContourTracer::Classify() {
  const ResultsModel& m = doc_->Model();
  pieces_.clear();
  for (std::size_t i = 0; i + 1 < cuts_.size(); ++i) {
    Piece p;
    p.s0 = cuts_[i], p.s1 = cuts_[i + 1];
    const double sm = (p.s0 + p.s1) / 2;
    const Pt c = At(sm);
    // Left normal of the direction of travel.
    double tx, ty;
    if (!part_.IsArc()) {
      tx = (part_.end.x - part_.start.x) / length_, ty = (part_.end.y - part_.start.y) / length_;
    } else {
      const double a = a0_ + turn_ * sm / part_.radius;
      tx = -turn_ * std::sin(a), ty = turn_ * std::cos(a);
    }
    // The step is capped at a tenth of the piece, so that short pieces are not probed far outside
    // their own surroundings.
    const double eps = std::min(4 * tolerance_, 0.1 * (p.s1 - p.s0));
    const Location left = m.Locate(c.x - ty * eps, c.y + tx * eps), right = m.Locate(c.x + ty * eps, c.y - tx * eps);
    if (left.block == right.block && left.triangle == right.triangle) {
      p.block = left.block, p.triangle = left.triangle;
      if (p.block < 0) {  // a sliver thinner than the probe: the midpoint decides
        const Location mid = m.Locate(c.x, c.y);
        p.block = mid.block, p.triangle = mid.triangle;
      }
    } else {
      const bool leftMeshed = left.block >= 0, rightMeshed = right.block >= 0;
      bool across;
      // In mode 3 with only the left side meshed, across is false and the left is used. In mode 0
      // the left is used even when unmeshed, which leaves block -1 and makes Begin skip the piece.
      if (part_.edgeEnd >= 0) across = rightMeshed;
      else if (mode_ & 1) across = rightMeshed || !(mode_ & 2);
      else across = !leftMeshed && (mode_ & 2);
      const Location& use = across ? right : left;
      p.block = use.block, p.triangle = use.triangle;
      // Along a mesh edge only when the midpoint lies on the triangle's side, not merely near
      // a corner of it.
      if (p.block >= 0) {
        double x[3], y[3];
        Corners(m, static_cast<std::size_t>(p.block), p.triangle, x, y);
        for (int j = 0; j < 3; ++j) {
          const double qx = x[(j + 1) % 3] - x[j], qy = y[(j + 1) % 3] - y[j];
          if (std::fabs(Cross(qx, qy, c.x - x[j], c.y - y[j])) <= 2 * tolerance_ * std::hypot(qx, qy))
            p.along = TracerCodes::kAlong | (across ? TracerCodes::kAcross : 0);
        }
      }
    }
    pieces_.push_back(p);
  }
}

// Pieces in blocks 1, 1, -1, 2 give two stretches: the first two pieces, then the last. Pieces
// passed over by a filter are not offered again by later calls.
bool StressContourTracer::Begin(int blockFilter) {
  // Cleared first, so that after a failed Begin both Advance and GetEndpoints do nothing.
  block_ = -1;
  while (next_ < pieces_.size() &&
         (pieces_[next_].block < 0 || (blockFilter >= 0 && pieces_[next_].block != blockFilter)))
    ++next_;
  if (next_ >= pieces_.size()) return false;
  block_ = pieces_[next_].block;
  at_ = next_;
  end_ = next_;
  while (end_ < pieces_.size() && pieces_[end_].block == block_) ++end_;
  next_ = end_;
  return true;
}

bool StressContourTracer::Advance() {
  if (block_ < 0 || at_ >= end_) return false;
  cur_ = at_++;
  return true;
}

// Needs a piece with a block, which Begin guarantees by skipping the others. The piece's own
// triangle is used even at a shared end, so two pieces meeting at a cut may report different
// values there.
StressTracerPoint StressContourTracer::Output(const Piece& p, double s) const {
  const ResultsModel& m = doc_->Model();
  StressTracerPoint out;
  out.position = s;
  const Pt x = At(s);
  double cx[3], cy[3];
  Corners(m, static_cast<std::size_t>(p.block), p.triangle, cx, cy);
  const double det = Cross(cx[1] - cx[0], cy[1] - cy[0], cx[2] - cx[0], cy[2] - cy[0]);
  Location at;
  at.block = p.block, at.triangle = p.triangle;
  if (det != 0) {
    // Area ratios give the corner weights: in the triangle (0, 0), (1, 0), (0, 1) the point (0.25,
    // 0.5) gets 0.25, 0.25 and 0.5. A triangle of zero area puts all the weight on its first
    // corner.
    at.weight[1] = Cross(x.x - cx[0], x.y - cy[0], cx[2] - cx[0], cy[2] - cy[0]) / det;
    at.weight[2] = Cross(cx[1] - cx[0], cy[1] - cy[0], x.x - cx[0], x.y - cy[0]) / det;
    at.weight[0] = 1 - at.weight[1] - at.weight[2];
  } else {
    at.weight[0] = 1;
  }
  out.point = doc_->PointAt(at, x.x, x.y);
  int code = TracerCodes::kInside;
  for (int j = 0; j < 3; ++j)
    if (std::hypot(x.x - cx[j], x.y - cy[j]) < 2 * tolerance_) code = TracerCodes::kNode;
  // A node also lies on two sides, so the side test must not overwrite its code.
  if (code != TracerCodes::kNode)
    for (int j = 0; j < 3; ++j) {
      const double qx = cx[(j + 1) % 3] - cx[j], qy = cy[(j + 1) % 3] - cy[j];
      if (std::fabs(Cross(qx, qy, x.x - cx[j], x.y - cy[j])) <= 2 * tolerance_ * std::hypot(qx, qy))
        code = TracerCodes::kEdge;
    }
  // An end at a node of a piece following an edge, with the block across, gives 0x2 | 0x20 | 0x40
  // = 0x62.
  out.code = code | p.along;
  return out;
}

// Call it after Advance has returned true, because Begin alone does not move the current piece.
// With no current stretch the outputs are left untouched.
void StressContourTracer::GetEndpoints(StressTracerPoint* first, StressTracerPoint* second) const {
  if (block_ < 0 || cur_ >= pieces_.size()) return;
  const Piece& p = pieces_[cur_];
  if (first) *first = Output(p, p.s0);
  if (second) *second = Output(p, p.s1);
}

}  // namespace kv::post::values
