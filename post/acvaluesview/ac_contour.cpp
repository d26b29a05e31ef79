/*
 * Keeps the branches of a contour under construction and derives closure, length and signed area
 * for each from its parts. AddPart and AppendBranch only store geometry, so the derived values and
 * the totals are stale until Update runs. Reverse and RemoveLastStep run it themselves with the
 * tolerance remembered from its last call, while Assign and Scale carry the stored values along.
 * Arc lengths and areas both rest on Sweep, which takes the turning direction from the clockwise
 * flag.
 */
#include "post/acvaluesview/ac_contour.h"

#include <cmath>
#include <numbers>

namespace DavuZaduzEddy {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

/// The counter-clockwise angle in [0, 2 pi) from a to b (both seen from the origin).
double TurnBetween(Vec2 a, Vec2 b) {
  double t = std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y);
  if (t < 0) t += kTwoPi;
  return t;
}

/// The swept angle of an arc part, signed (negative clockwise); a whole circle when its ends
/// coincide.
double Sweep(const AcContourPart& p) {
  const Vec2 a{p.start.x - p.centre.x, p.start.y - p.centre.y}, b{p.end.x - p.centre.x, p.end.y - p.centre.y};
  double t = TurnBetween(a, b);
  if (p.start.x == p.end.x && p.start.y == p.end.y) t = kTwoPi;
  // Clockwise takes the rest of the turn: from (1, 0) to (0, 1) about the origin t is pi/2, so the
  // clockwise sweep is -3 pi/2. Without the coincident-ends case above, a full circle would sweep
  // 0 and have no length.
  if (p.clockwise) t = t == kTwoPi ? -kTwoPi : (t == 0 ? 0 : t - kTwoPi);
  return t;
}

bool SameVertex(const PickResult& a, const PickResult& b) { return a.kind == 2 && b.kind == 2 && a.object == b.object; }

}  // namespace

double AcContourPart::Length() const {
  if (radius == 0) return std::hypot(end.x - start.x, end.y - start.y);
  return std::fabs(Sweep(*this)) * radius;
}

int AcContour::GetState() const {
  if (branches_.empty()) return 1;
  if (branches_.size() == 1 && !branches_.front().closed) {
    const AcBranch& b = branches_.front();
    return !b.parts.empty() && b.parts.back().endAnchor.kind == 2 ? 2 : 3;
  }
  return 0;
}

bool AcContour::AnyClosed() const {
  for (const AcBranch& b : branches_)
    if (b.closed) return true;
  return false;
}

bool AcContour::EnclosesArea() const {
  if (!AnyClosed()) return false;
  // front() needs a branch to exist, which AnyClosed() has just established.
  return branches_.size() >= 2 || branches_.front().area > 0;
}

void AcContour::Assign(std::vector<AcBranch> branches) {
  branches_ = std::move(branches);
  totalLength_ = totalArea_ = 0;
  for (const AcBranch& b : branches_) totalLength_ += b.length, totalArea_ += b.area;
}

AcBranch& AcContour::AppendBranch() { return branches_.emplace_back(); }

AcContourPart& AcContour::AddPart(Vec2 start, PickResult startAnchor, Vec2 end, PickResult endAnchor, double angle) {
  if (branches_.empty()) AppendBranch();
  AcBranch& branch = branches_.back();
  AcContourPart& p = branch.parts.emplace_back();
  p.start = start, p.end = end, p.startAnchor = startAnchor, p.endAnchor = endAnchor;
  if (angle != 0) {
    p.clockwise = angle < 0;
    // The centre lies on the chord's perpendicular bisector, where the chord subtends the
    // angle; the base end is the one from which the arc turns counter-clockwise.
    const double b = std::tan(std::numbers::pi / 2 - std::fabs(angle) * 0.5);
    const Vec2 base = angle >= 0 ? start : end, other = angle >= 0 ? end : start;
    const double d = other.x - base.x, c = other.y - base.y;
    // From (0, 0) to (2, 0) with angle pi/2, b is 1, the centre (1, 1) and the radius sqrt(2);
    // with -pi/2 the ends swap roles and the centre is (1, -1). Beyond half a turn b is negative,
    // which puts the centre on the other side of the chord.
    const Vec2 offset{(d - c * b) / 2, (c + d * b) / 2};
    p.centre = {base.x + offset.x, base.y + offset.y};
    p.radius = std::hypot(offset.x, offset.y);
  }
  return p;
}

void AcContour::Update(double tolerance) {
  tolerance_ = tolerance;
  totalLength_ = totalArea_ = 0;
  for (AcBranch& b : branches_) {
    b.closed = false;
    b.length = b.area = 0;
    if (b.parts.empty()) continue;
    for (const AcContourPart& p : b.parts) b.length += p.Length();
    AcContourPart& first = b.parts.front();
    AcContourPart& last = b.parts.back();
    // A lone part without length (a start point entered alone) closes nothing.
    const bool marker = b.parts.size() == 1 && b.length == 0;
    if (marker) {
    } else if (first.startAnchor.kind == 2 && last.endAnchor.kind == 2) {
      // Two vertex anchors are compared by identity alone; the distance between them plays no
      // part.
      b.closed = SameVertex(first.startAnchor, last.endAnchor);
    } else if (std::hypot(last.end.x - first.start.x, last.end.y - first.start.y) > 2 * tolerance) {
    } else if (first.startAnchor.kind != 2) {
      last.end = first.start;
      b.closed = true;
    }
    if (b.closed) {
      double twice = 0;
      for (const AcContourPart& p : b.parts) {
        // Each chord adds its shoelace term, and an arc adds twice the segment between chord and
        // curve. Two counter-clockwise half arcs of radius 1 about the origin have chord terms 0
        // and add pi each, so twice is 2 pi and the area pi.
        twice += p.start.x * p.end.y - p.end.x * p.start.y;
        if (p.radius != 0) {
          const double phi = Sweep(p);
          twice += p.radius * p.radius * phi -
                   ((p.start.x - p.centre.x) * (p.end.y - p.centre.y) - (p.start.y - p.centre.y) * (p.end.x - p.centre.x));
        }
      }
      b.area = twice / 2;
    }
    totalLength_ += b.length;
    totalArea_ += b.area;
  }
}

void AcContour::Reverse() {
  for (AcBranch& b : branches_) {
    std::vector<AcContourPart> reversed(b.parts.rbegin(), b.parts.rend());
    for (AcContourPart& p : reversed) {
      std::swap(p.start, p.end);
      std::swap(p.startAnchor, p.endAnchor);
      // The same arc run backwards turns the other way; without the flip it would become the rest
      // of the circle.
      if (p.radius != 0) p.clockwise = !p.clockwise;
      if (!p.Drawn()) {
        // Flipping the lowest bit pairs directed edges, 6 with 7 for example, so reversing twice
        // restores the number.
        p.edgeEnd ^= 1;
        std::swap(p.chainStart, p.chainEnd);
      }
    }
    b.parts = std::move(reversed);
  }
  Update(tolerance_);
}

bool AcContour::RemoveLastStep() {
  if (branches_.empty()) return false;
  AcBranch& b = branches_.front();
  while (!b.parts.empty()) {
    // Copied, because pop_back destroys the part before its flags are read.
    const AcContourPart last = b.parts.back();
    b.parts.pop_back();
    if (last.Drawn() || last.chainStart) break;
  }
  if (b.parts.empty()) branches_.erase(branches_.begin());
  Update(tolerance_);
  return true;
}

void AcContour::Clear() {
  branches_.clear();
  totalLength_ = totalArea_ = 0;
  lastAction = ContourAction::kNone;
}

void AcContour::Scale(double f) {
  for (AcBranch& b : branches_) {
    for (AcContourPart& p : b.parts) {
      p.start = {p.start.x * f, p.start.y * f};
      p.end = {p.end.x * f, p.end.y * f};
      p.centre = {p.centre.x * f, p.centre.y * f};
      p.radius *= f;
    }
    b.length *= f;
    b.area *= f * f;
  }
  totalLength_ *= f;
  totalArea_ *= f * f;
  // The tolerance scales with the coordinates, so a later Update from Reverse or RemoveLastStep
  // judges gaps as before.
  tolerance_ *= f;
}

std::vector<ContourPart> AcContour::PartsOf(const AcBranch& branch) const {
  std::vector<ContourPart> out;
  for (const AcContourPart& p : branch.parts)
    if (p.Length() > 0) out.push_back(p.Geometry());
  return out;
}

std::vector<ContourPart> AcContour::Parts() const {
  std::vector<ContourPart> out;
  for (const AcBranch& b : branches_)
    for (const ContourPart& p : PartsOf(b)) out.push_back(p);
  return out;
}

}  // namespace DavuZaduzEddy
