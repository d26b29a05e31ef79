/*
 * Builds, edits and measures contours: lists of branches, each a chain of directed straight or arc
 * parts that are drawn by hand or taken from mesh edges. Edge ends from the mesh become parts
 * through PartFromEdge, AppendChainFrom follows them over hidden vertices, and ToggleBlock
 * rebuilds the boundary loops of the picked blocks. Parts know their own geometry, branches add it
 * up along their run, and the contour holds flags, length and area summed over its branches.
 * Adding parts does not update these sums, so Recalc has to follow an edit before length, area or
 * the state is read. Direction carries meaning throughout: counterclockwise loops have positive
 * area, and normals point to the right of the run.
 */
#include "post/values/contour.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "post/generaldoc/general_document.h"

namespace kv::post::values {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

double PolarAngle(double x, double y) {
  double a = std::atan2(y, x);
  if (a < 0) a += kTwoPi;
  // A tiny negative angle plus the full turn can round to exactly 2 pi, so this second test keeps
  // the result below 2 pi.
  if (a >= kTwoPi) a -= kTwoPi;
  return a;
}
// Widening to double before the multiplication keeps each product of two floats exact, which
// matters because callers test the sign of the result and compare it with zero.
double Cross(Vec2f a, Vec2f b) { return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x; }
double Dot(Vec2f a, Vec2f b) { return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y; }
Vec2f Sub(Vec2f a, Vec2f b) { return {a.x - b.x, a.y - b.y}; }
double Distance(Vec2f a, Vec2f b) { return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y); }
Vec2f Normalize(Vec2f v) {
  const double l = std::hypot(static_cast<double>(v.x), static_cast<double>(v.y));
  // A zero vector comes back unchanged instead of being divided by zero, so a part without length
  // yields a zero normal.
  return l == 0 ? v : Vec2f{static_cast<float>(v.x / l), static_cast<float>(v.y / l)};
}
// Exact comparison is intended for points copied from the same vertex or the same input; points
// that are merely close count as different here and are left to the tolerance in Recalc.
bool Equal(Vec2f a, Vec2f b) { return a.x == b.x && a.y == b.y; }

/// Angle swept from a to b about the centre in the part's direction, in [0, 2 pi).
double SweepBetween(const LinePart& p, Vec2f a, Vec2f b) {
  const Vec2f s = Sub(a, p.centre), e = Sub(b, p.centre);
  const double c = Cross(s, e);
  // Negating the cross product mirrors the angle for clockwise parts. About the origin, from (1,0)
  // to (0,1) the dot is 0 and the cross 1: pi/2 counterclockwise, but 3 pi/2 clockwise.
  return PolarAngle(Dot(s, e), p.Clockwise() ? -c : c);
}

double UnitsPerMetre(const ResultsDocument& doc) { return 1 / LengthUnitFactor(doc.LengthUnit()); }

Vec2f VertexPoint(const ResultsDocument& doc, int v) {
  return {doc.VertexX(static_cast<std::size_t>(v)), doc.VertexY(static_cast<std::size_t>(v))};
}

/// A hidden vertex only continues a chain of edges; every other vertex ends one.
bool PassThrough(const ResultsMesh& m, int v) {
  return m.vertices[static_cast<std::size_t>(v)].fileFlags & ModelSpace::kFileNodeHidden;
}
bool HiddenEdge(const ResultsMesh& m, int e) {
  return m.edges[static_cast<std::size_t>(e)].fileFlags & ModelSpace::kFileEdgeHidden;
}

/// The edge end that continues a chain beyond the far vertex of `end`: the next edge end
/// around that vertex that is not hidden and not the way back; -1 when there is none.
int ContinueAt(const ResultsMesh& m, int end) {
  // Edge ends are numbered in pairs, 2e and 2e+1 for edge e, so ^ 1 gives the opposite end of the
  // same edge and >> 1 the edge itself.
  const int back = end ^ 1;
  int next = m.Next(back);
  // The guard allows as many steps as there are edge ends, so the search stops even if the links
  // around the vertex never lead back to the starting end.
  for (std::size_t guard = 0; next >= 0 && next != back && guard < 2 * m.edges.size(); ++guard) {
    if (!HiddenEdge(m, next >> 1)) return next;
    next = m.Next(next);
  }
  return -1;
}

/// Walks back from `end` over pass-through vertices to the end that enters the chain.
int ChainEntry(const ResultsMesh& m, int end) {
  // Remembered to recognize a ring: with no vertex that ends the chain, the walk would otherwise
  // go round until the guard runs out and stop at an arbitrary edge.
  const int start = end;
  for (std::size_t guard = 0; guard < m.edges.size(); ++guard) {
    if (!PassThrough(m, m.Origin(end))) break;
    const int back = ContinueAt(m, end ^ 1);  // leaves the vertex away from the chain's run
    if (back < 0) break;
    if ((back ^ 1) == start) return start;  // a ring of pass-through vertices
    // The end found leaves the vertex, so its opposite is the one that runs towards the vertex and
    // keeps the direction of the chain.
    end = back ^ 1;
  }
  return end;
}

}  // namespace

// Parts.

double LinePart::Sweep() const {
  if (!IsArc()) return 0;
  // With coinciding ends SweepBetween gives 0, so a whole circle has to be told from an empty arc
  // here: a drawn part counts as a full turn, a part from an edge as none.
  if (Equal(start, end)) return IsDrawn() ? kTwoPi : 0;
  return SweepBetween(*this, start, end);
}

bool LinePart::ContainsProjection(Vec2f x) const {
  if (!IsArc()) {
    // The dot product is measured from the end towards the start, so it runs from 0 at the end to
    // the squared length at the start; anything beyond either value projects outside the segment.
    const double d = Dot(Sub(x, end), Sub(start, end));
    return d >= 0 && d <= Dot(Sub(start, end), Sub(start, end));
  }
  return SweepBetween(*this, start, x) <= Sweep();
}

double LinePart::LengthTo(Vec2f x) const {
  if (!IsArc()) return Distance(x, start);
  // A point outside the arc's angle is clamped to the nearer end, giving 0 or the full arc length.
  // Without this the sweep would run past the end and exceed the part's length.
  if (!ContainsProjection(x)) return Distance(x, start) < Distance(x, end) ? 0 : Sweep() * radius;
  return SweepBetween(*this, start, x) * radius;
}

double LinePart::Length() const { return IsArc() ? Sweep() * radius : Distance(start, end); }

// The tolerance is a thousandth of the part's own length and the comparison is strict, so a part
// of length zero is never reported as at its end.
bool LinePart::IsAtEnd(Vec2f x) const { return Distance(x, end) < 0.001 * Length(); }

Vec2f LinePart::OwnNormalAt(Vec2f x) const {
  // Both forms give the normal on the right of the run: a segment from (0,0) to (1,0) gets (0,-1),
  // and a counterclockwise arc points away from its centre. On a counterclockwise loop this is the
  // outward side.
  if (!IsArc()) return Normalize({end.y - start.y, start.x - end.x});
  return Normalize(Clockwise() ? Sub(centre, x) : Sub(x, centre));
}

Vec2f LinePart::PointAt(double s) const {
  const double len = Length();
  if (!IsArc()) {
    // A segment without length returns its start whatever s is, which avoids a division by zero.
    const double t = len > 0 ? s / len : 0;
    return {static_cast<float>(start.x + t * (end.x - start.x)), static_cast<float>(start.y + t * (end.y - start.y))};
  }
  const double a0 = std::atan2(static_cast<double>(start.y) - centre.y, static_cast<double>(start.x) - centre.x);
  const double a = a0 + (Clockwise() ? -1 : 1) * s / radius;
  return {static_cast<float>(centre.x + radius * std::cos(a)), static_cast<float>(centre.y + radius * std::sin(a))};
}

// Branches.

double Branch::LengthUpTo(std::size_t part, Vec2f x) const {
  // A part index past the end means the whole branch, answered from the stored length, which is
  // current only after a Recalc with length.
  if (part >= parts.size()) return length;
  double s = 0;
  for (std::size_t i = 0; i < part; ++i) s += parts[i].Length();
  return s + parts[part].LengthTo(x);
}

double Branch::LengthToPoint(Vec2f x) const {
  double s = 0;
  for (const LinePart& p : parts) {
    const double l = p.Length();
    // Looks only at part ends, and the first match wins, so x should be a joint or the end of the
    // branch. A point that matches no end yields the stored length of the whole branch.
    if (Distance(p.end, x) <= 0.001 * l) return s + p.LengthTo(x);
    s += l;
  }
  return length;
}

Vec2f Branch::NormalAt(std::size_t i, Vec2f x) const {
  const LinePart& p = parts[i];
  const Vec2f own = p.OwnNormalAt(x);
  const bool atStart = Equal(x, p.start), atEnd = Equal(x, p.end);
  if (!atStart && !atEnd) return own;
  const LinePart* other = nullptr;
  // At the first or last joint a closed branch wraps round to its other end, while an open one has
  // no neighbour there and keeps the part's own normal.
  if (atStart) other = i > 0 ? &parts[i - 1] : (Closed() ? &parts.back() : nullptr);
  else other = i + 1 < parts.size() ? &parts[i + 1] : (Closed() ? &parts.front() : nullptr);
  const Vec2f mine = p.OwnNormalAt(atStart ? p.start : p.end);
  if (!other || other == &p) return mine;
  const Vec2f theirs = other->OwnNormalAt(atStart ? other->end : other->start);
  const double turn = PolarAngle(Dot(mine, theirs), Cross(mine, theirs));
  // The normals are averaged only where the run bends by less than 45 degrees either way, so a
  // smooth joint gets one shared normal. At a right-angled corner the turn is pi/2 and the part
  // keeps its own.
  if (turn < std::numbers::pi / 4 || turn > 7 * std::numbers::pi / 4) return Normalize({mine.x + theirs.x, mine.y + theirs.y});
  return mine;
}

// Counts half turns of the branch around p and returns 2 inside, 1 on a part's end or on a
// straight part, 0 outside; a branch without parts returns 2. Around the centre of a
// counterclockwise square the right and left sides each cross the horizontal once with g = 1, so
// the sum is 2.
int Branch::ContainsPoint(Vec2f p) const {
  if (parts.empty()) return 2;
  if (Equal(parts.front().start, p)) return 1;
  // The positive x axis belongs to the upper half and the negative one to the lower, so each
  // direction falls in exactly one half and a vertex level with p is not counted twice.
  auto above = [](Vec2f v) { return v.y > 0 || (v.y == 0 && v.x > 0); };
  int sum = 0;
  Vec2f s = Sub(parts.front().start, p);
  for (const LinePart& part : parts) {
    const Vec2f e = Sub(part.end, p);
    const double c = Cross(s, e);
    const int g = c > 0 ? 1 : (c < 0 ? -1 : 0);
    if (e.x == 0 && e.y == 0) return 1;
    const bool crosses = above(s) != above(e);
    if (part.IsArc()) {
      // Seen from outside its circle, an arc turns around p just as its chord does, so the chord's
      // crossing is enough.
      if (Distance(p, part.centre) > part.radius) {
        if (crosses) sum += g;
      } else if (g != 0) {
        // Inside the circle p may lie between chord and arc. The chord then turns against the
        // arc's direction, and the arc's true angle differs from the chord's by one full turn,
        // which is two half turns in this count.
        if (!part.Clockwise() && g == -1) sum += 2;
        if (part.Clockwise() && g == 1) sum -= 2;
        if (crosses) sum += g;
      } else {
        // With p inside the circle and on the chord, the ends lie in opposite directions from p,
        // so the arc makes exactly half a turn in its own direction.
        sum += part.Clockwise() ? -1 : 1;
      }
    } else if (crosses) {
      if (g == 0) return 1;
      sum += g;
    }
    s = e;
  }
  return sum == 2 || sum == -2 ? 2 : 0;
}

// Gives each part's start and the inner points of arcs, but not the end of the last part; an open
// branch needs that point added by the caller. A sweep of pi/2 with maxAngle 0.5 is cut into 4
// pieces, which adds 3 inner points. maxAngle must be above zero.
std::vector<Vec2f> Branch::Polyline(double maxAngle) const {
  std::vector<Vec2f> out;
  for (const LinePart& p : parts) {
    out.push_back(p.start);
    if (p.IsArc()) {
      const double sweep = p.Sweep();
      const int n = std::max(1, static_cast<int>(std::ceil(sweep / maxAngle)));
      const double len = p.Length();
      for (int k = 1; k < n; ++k) out.push_back(p.PointAt(len * k / n));
    }
  }
  return out;
}

// The contour.

std::size_t Contour::TotalPartCount() const {
  std::size_t n = 0;
  for (const Branch& b : branches_) n += b.parts.size();
  return n;
}

int Contour::GetState() const {
  if (branches_.empty()) return ContourState::kEmpty;
  if (branches_.size() == 1 && !branches_[0].Closed()) {
    const Branch& b = branches_[0];
    return !b.parts.empty() && b.parts.back().endSnap.AtVertex() ? ContourState::kOpenAtVertex : ContourState::kOpen;
  }
  if ((flags & ContourFlags::kClosed) && !(flags & ContourFlags::kHasDrawn)) return ContourState::kClosedEdges;
  return ContourState::kMixed;
}

bool Contour::EnclosesRegion() const {
  if (!(flags & ContourFlags::kClosed) || branches_.empty()) return false;
  // A single loop counts only when it runs counterclockwise, since a clockwise one has negative
  // area; with two or more branches the area is not looked at.
  return branches_.size() >= 2 || branches_[0].area > 0;
}

// The reference is valid only until branches_ grows or loses an element, because the branches lie
// in a vector.
Branch& Contour::AddBranch() { return branches_.emplace_back(); }

void Contour::RemoveBranch(std::size_t index) {
  if (index >= branches_.size()) return;
  branches_.erase(branches_.begin() + static_cast<std::ptrdiff_t>(index));
  // The flags cannot be cleared for one branch alone, as another may still be drawn or closed, so
  // flags and sums are collected again from the values stored in the remaining branches.
  flags &= ~(ContourFlags::kHasDrawn | ContourFlags::kClosed);
  length = area = 0;
  for (const Branch& b : branches_) {
    if (b.flags & BranchFlags::kHasDrawn) flags |= ContourFlags::kHasDrawn;
    if (b.Closed()) flags |= ContourFlags::kClosed;
    length += b.length, area += b.area;
  }
}

bool Contour::RemoveLastStep(std::size_t index) {
  if (index >= branches_.size()) return false;
  Branch& b = branches_[index];
  if (IsLocked() && b.parts.size() == 1) return true;
  while (!b.parts.empty()) {
    const std::uint32_t f = b.parts.back().flags;
    b.parts.pop_back();
    // The parts of one edge chain were added in a single step and come off together, back to the
    // part that carries the chain's first flag.
    if ((f & 0x4) || (f & PartFlags::kChainFirst)) break;
  }
  if (!b.parts.empty()) {
    Recalc(b, true);
    Recalc();
    return true;
  }
  RemoveBranch(index);
  if (branches_.empty()) pendingStart = {FLT_MAX, FLT_MAX};
  return false;
}

void Contour::JoinBranches(std::size_t a, std::size_t b) {
  // Joining a branch to itself is refused: inserting a vector's own range into it is not allowed,
  // and the branch would be removed afterwards.
  if (a == b || a >= branches_.size() || b >= branches_.size()) return;
  Branch& first = branches_[a];
  first.parts.insert(first.parts.end(), branches_[b].parts.begin(), branches_[b].parts.end());
  Recalc(first, false);
  RemoveBranch(b);
}

LinePart& Contour::AddPart(Branch& b, Vec2f p, Snap ps, Vec2f q, Snap qs, double angle) {
  LinePart& part = b.parts.emplace_back();
  part.start = p, part.end = q, part.startSnap = ps, part.endSnap = qs;
  if (angle != 0) {
    if (angle < 0) part.flags |= PartFlags::kClockwise;
    // This t is the cotangent of half the angle and places the centre at (f, e) from o. From (1,0)
    // to (0,1) with angle pi/2: t = 1, f = -1, e = 0, so the centre is (0,0) and the radius 1. For
    // a negative angle the ends trade places, so the same formula serves.
    const double t = std::tan(std::numbers::pi / 2 - std::fabs(angle) / 2);
    const double dx = angle >= 0 ? static_cast<double>(q.x) - p.x : static_cast<double>(p.x) - q.x;
    const double dy = angle >= 0 ? static_cast<double>(q.y) - p.y : static_cast<double>(p.y) - q.y;
    const double f = (dx - dy * t) / 2, e = (dx * t + dy) / 2;
    part.radius = static_cast<float>(std::sqrt(f * f + e * e));
    const Vec2f o = angle >= 0 ? p : q;
    part.centre = {static_cast<float>(o.x + f), static_cast<float>(o.y + e)};
  }
  part.flags |= PartFlags::kDrawn;
  // Sets the closed flags only on an exact match with the branch's first point; an end that is
  // merely near is closed later by Recalc.
  if (Equal(q, b.parts.front().start)) {
    b.flags |= BranchFlags::kClosed;
    flags |= ContourFlags::kClosed;
  }
  return part;
}

ContourModel ContourModelOf(const ResultsDocument& doc) {
  ContourModel model;
  model.mesh = &doc.Mesh();
  model.outerBlock = doc.OuterBlock();
  model.unitsPerMetre = UnitsPerMetre(doc);
  // The function holds a reference to the document and the model a pointer to its mesh, so the
  // document must outlive the returned model.
  model.vertex = [&doc](int v) { return VertexPoint(doc, v); };
  return model;
}

LinePart PartFromEdge(const ResultsDocument& doc, int end) { return PartFromEdge(ContourModelOf(doc), end); }

LinePart PartFromEdge(const ContourModel& model, int end) {
  const ResultsMesh& m = *model.mesh;
  const MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
  const double u = model.unitsPerMetre;
  LinePart p;
  p.edgeEnd = end;
  p.radius = static_cast<float>(std::fabs(e.radius) * u);
  p.centre = {static_cast<float>(e.cx * u), static_cast<float>(e.cy * u)};
  // Direction comes from which end of the edge is walked, not from the sign of the radius: the
  // even end follows the arc counterclockwise, the odd one clockwise. End 7, for example, is edge
  // 3 taken from its second end.
  if (p.radius != 0 && (end & 1)) p.flags |= PartFlags::kClockwise;
  const int a = m.Origin(end), b = m.FarVertex(end);
  p.start = model.vertex(a), p.end = model.vertex(b);
  p.startSnap = {2, a}, p.endSnap = {2, b};
  if (!PassThrough(m, a)) p.flags |= PartFlags::kChainFirst;
  if (!PassThrough(m, b)) p.flags |= PartFlags::kChainLast;
  return p;
}

ChainEnds ChainEndsOf(const ResultsMesh& m, int edge) {
  if (edge < 0 || static_cast<std::size_t>(edge) >= m.edges.size()) return {};
  // Both results point into the chain from its opposite ends, so their origins are the two end
  // points of the chain, and either one can serve as entry for AppendChainFrom.
  return {ChainEntry(m, 2 * edge), ChainEntry(m, 2 * edge + 1)};
}

bool Contour::CanAppendEdge(Branch& b, int edge, const ResultsDocument& doc) {
  return CanAppendEdge(b, edge, ContourModelOf(doc));
}

bool Contour::CanAppendEdge(Branch& b, int edge, const ContourModel& model) {
  if (b.parts.empty()) return true;
  const ResultsMesh& m = *model.mesh;
  const ChainEnds c = ChainEndsOf(m, edge);
  if (c.first < 0) return false;
  const Vec2f v0 = model.vertex(m.Origin(c.first)), v1 = model.vertex(m.Origin(c.last));
  const Vec2f last = b.parts.back().end, first = b.parts.front().start;
  if (Equal(v0, last) || Equal(v1, last)) return true;
  if (Equal(v0, first) || Equal(v1, first)) {
    // This test can change the branch: if the chain touches the branch's start, the branch is
    // turned round so that its last point meets the chain. AppendEdgeChain called next then finds
    // the joint at the back.
    Reverse(b);
    return true;
  }
  return false;
}

bool Contour::ContainsEdge(const Branch& b, int edge) const {
  for (const LinePart& p : b.parts)
    if (p.edgeEnd >= 0 && (p.edgeEnd >> 1) == edge) return true;
  return false;
}

bool Contour::PassesThrough(const Branch& b, int edge, const ContourModel& model) const {
  const ChainEnds c = ChainEndsOf(*model.mesh, edge);
  if (c.first < 0) return false;
  // Looking at the two outermost edges is enough because a chain is appended as a whole, never
  // from its middle.
  return ContainsEdge(b, c.first >> 1) || ContainsEdge(b, c.last >> 1);
}

void Contour::AppendEdgeChain(Branch& b, int edge, const ResultsDocument& doc) {
  AppendEdgeChain(b, edge, ContourModelOf(doc));
}

void Contour::AppendEdgeChain(Branch& b, int edge, const ContourModel& model) {
  const ResultsMesh& m = *model.mesh;
  const ChainEnds c = ChainEndsOf(m, edge);
  if (c.first < 0) return;
  int end = c.first;
  // The chain is entered from its other end only when that end, and not the first, meets the
  // branch's last point. If neither fits, the first is used, so CanAppendEdge should be asked
  // beforehand.
  if (!b.parts.empty() && !Equal(model.vertex(m.Origin(end)), b.parts.back().end) &&
      Equal(model.vertex(m.Origin(c.last)), b.parts.back().end))
    end = c.last;
  AppendChainFrom(b, end, model);
}

void Contour::AppendChainFrom(Branch& b, int entry, const ContourModel& model) {
  const ResultsMesh& m = *model.mesh;
  if (entry < 0 || static_cast<std::size_t>(entry >> 1) >= m.edges.size()) return;
  int end = entry;
  b.parts.push_back(PartFromEdge(model, end));
  // In a ring of hidden vertices PartFromEdge sets no chain flag at all, so the entry is marked
  // here; RemoveLastStep relies on it to know where the step began.
  b.parts.back().flags |= PartFlags::kChainFirst;
  // Continue over pass-through vertices; the walk is bounded by the edge count.
  for (std::size_t guard = 0; guard < m.edges.size(); ++guard) {
    if (!PassThrough(m, m.FarVertex(end))) break;
    const int next = ContinueAt(m, end);
    if (next < 0 || next == entry) break;
    end = next;
    b.parts.push_back(PartFromEdge(model, end));
  }
  if (Equal(b.parts.front().start, b.parts.back().end)) {
    b.flags |= BranchFlags::kClosed;
    flags |= ContourFlags::kClosed;
  }
}

void Contour::Reverse(Branch& b) {
  std::reverse(b.parts.begin(), b.parts.end());
  for (LinePart& p : b.parts) {
    std::swap(p.start, p.end);
    std::swap(p.startSnap, p.endSnap);
    // Walked backwards, an arc keeps its centre and radius but turns the other way.
    if (p.IsArc()) p.flags ^= PartFlags::kClockwise;
    if (p.edgeEnd >= 0) {
      // The part now leaves from the edge's other end, and the flags for the chain's first and
      // last part change places to stay at the right ends of the run.
      p.edgeEnd ^= 1;
      const std::uint32_t first = p.flags & PartFlags::kChainFirst, last = p.flags & PartFlags::kChainLast;
      p.flags &= ~(PartFlags::kChainFirst | PartFlags::kChainLast);
      if (first) p.flags |= PartFlags::kChainLast;
      if (last) p.flags |= PartFlags::kChainFirst;
    }
  }
  // The length is unaffected, but the enclosed area changes sign with the direction.
  b.area = -b.area;
}

void Contour::ToggleBlock(int block, const ResultsDocument& doc) { ToggleBlock(block, ContourModelOf(doc)); }

void Contour::ToggleBlock(int block, const ContourModel& model) {
  const ResultsMesh& m = *model.mesh;
  if (block < 0 || static_cast<std::size_t>(block) >= m.blocks.size() || block == model.outerBlock) return;
  picked_.resize(m.blocks.size(), 0);
  // The selection is worked out on a copy, so the early return for a locked contour further down
  // leaves the picked blocks and the branches as they were.
  std::vector<char> picked = picked_;
  // Closed loops of model edges the user added bound blocks too: the blocks they enclose join
  // the picked ones, and the loops are made again with the region's boundary.
  std::vector<char> absorbed(branches_.size(), 0);
  std::vector<char> onLoop(m.edges.size(), 0);
  std::vector<int> seeds;
  for (std::size_t i = 0; i < branches_.size(); ++i) {
    const Branch& b = branches_[i];
    if ((b.flags & BranchFlags::kRegion) || !b.Closed() || (b.flags & BranchFlags::kHasDrawn) || b.parts.empty()) continue;
    bool edges = true;
    for (const LinePart& p : b.parts) edges = edges && p.edgeEnd >= 0 && static_cast<std::size_t>(p.edgeEnd >> 1) < m.edges.size();
    if (!edges) continue;
    absorbed[i] = 1;
    for (const LinePart& p : b.parts) {
      onLoop[static_cast<std::size_t>(p.edgeEnd >> 1)] = 1;
      if (b.area > 0) seeds.push_back(m.Face(p.edgeEnd));  // the inside lies on the left
    }
  }
  if (!seeds.empty()) {
    // Block neighbours across edges that are not on an absorbed loop. The fill from the seeds
    // therefore spreads over everything inside a loop but cannot cross the loop itself, nor enter
    // the outer block.
    std::vector<std::vector<int>> across(m.blocks.size());
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      const int a = m.edges[e].face[0], c = m.edges[e].face[1];
      if (onLoop[e] || a < 0 || c < 0 || a == c) continue;
      across[static_cast<std::size_t>(a)].push_back(c), across[static_cast<std::size_t>(c)].push_back(a);
    }
    std::vector<char> inside(m.blocks.size(), 0);
    while (!seeds.empty()) {
      const int f = seeds.back();
      seeds.pop_back();
      if (f < 0 || static_cast<std::size_t>(f) >= m.blocks.size() || f == model.outerBlock || inside[static_cast<std::size_t>(f)]) continue;
      inside[static_cast<std::size_t>(f)] = 1;
      for (int g : across[static_cast<std::size_t>(f)]) seeds.push_back(g);
    }
    for (std::size_t k = 0; k < m.blocks.size(); ++k) picked[k] ^= inside[k];
  }
  // The block goes in or out, with the records the model split it into along hidden edges
  // when the model asks for whole blocks.
  if (!model.wholeBlocks) {
    picked[static_cast<std::size_t>(block)] ^= 1;
  } else {
    std::vector<char> seen(m.blocks.size(), 0);
    std::vector<int> todo{block};
    seen[static_cast<std::size_t>(block)] = 1;
    std::vector<std::vector<int>> hiddenAcross(m.blocks.size());
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      const int f = m.edges[e].face[0], g = m.edges[e].face[1];
      if (!HiddenEdge(m, static_cast<int>(e)) || f < 0 || g < 0 || f == g) continue;
      hiddenAcross[static_cast<std::size_t>(f)].push_back(g), hiddenAcross[static_cast<std::size_t>(g)].push_back(f);
    }
    while (!todo.empty()) {
      const int f = todo.back();
      todo.pop_back();
      // Blocks are marked as seen when queued, so each is toggled exactly once; a second toggle
      // would undo the first.
      picked[static_cast<std::size_t>(f)] ^= 1;
      for (int g : hiddenAcross[static_cast<std::size_t>(f)])
        if (!seen[static_cast<std::size_t>(g)] && g != model.outerBlock) seen[static_cast<std::size_t>(g)] = 1, todo.push_back(g);
    }
  }
  auto sel = [&](int b) { return b >= 0 && picked[static_cast<std::size_t>(b)]; };
  // The directed edges with a picked block on their side and none across, by start vertex.
  std::vector<std::vector<int>> leaving(m.vertices.size());
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int side = 0; side < 2; ++side) {
      const int end = static_cast<int>(2 * e) + side;
      // An edge between two picked blocks fails this test from both sides, so inner borders
      // vanish. With the picked block on the left, outer boundaries run counterclockwise and holes
      // clockwise, and the summed area is the net area.
      if (sel(m.Face(end)) && !sel(m.Face(end ^ 1))) leaving[static_cast<std::size_t>(m.Origin(end))].push_back(end);
    }
  std::vector<Branch> loops;
  std::vector<char> used(2 * m.edges.size(), 0);
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    for (int first : leaving[v]) {
      if (used[static_cast<std::size_t>(first)]) continue;
      Branch loop;
      loop.flags |= BranchFlags::kRegion;
      int end = first;
      for (std::size_t guard = 0; guard <= 2 * m.edges.size() && end >= 0 && !used[static_cast<std::size_t>(end)]; ++guard) {
        used[static_cast<std::size_t>(end)] = 1;
        loop.parts.push_back(PartFromEdge(model, end));
        int next = -1;
        // The walk ends when no unused boundary end leaves the vertex, not when it first returns
        // to its start. Picked blocks that touch in a single vertex can therefore share one loop
        // that passes the vertex twice.
        for (int c : leaving[static_cast<std::size_t>(m.FarVertex(end))])
          if (!used[static_cast<std::size_t>(c)]) {
            next = c;
            break;
          }
        end = next;
      }
      Recalc(loop, true);
      loops.push_back(std::move(loop));
    }
  std::size_t others = 0;
  for (std::size_t i = 0; i < branches_.size(); ++i) others += !(branches_[i].flags & BranchFlags::kRegion) && !absorbed[i];
  if (loops.empty() && others == 0 && IsLocked()) return;  // a locked contour does not become empty
  std::vector<Branch> kept;
  for (std::size_t i = 0; i < branches_.size(); ++i)
    if (!(branches_[i].flags & BranchFlags::kRegion) && !absorbed[i]) kept.push_back(std::move(branches_[i]));
  picked_ = std::move(picked);
  // Other branches come first and the new region loops after them, so branch indexes and
  // references taken before the toggle no longer hold.
  branches_ = std::move(kept);
  for (Branch& b : loops) branches_.push_back(std::move(b));
  Recalc();
  stepCode = kStepBlock;
}

// Works on the branch alone and leaves the contour's flags and sums untouched, so Recalc() has to
// follow for a branch of the contour. Without withLength a branch that has parts keeps its stored
// length and area.
void Contour::Recalc(Branch& b, bool withLength) const {
  b.flags &= ~(BranchFlags::kHasDrawn | BranchFlags::kClosed);  // kRegion stays
  if (b.parts.empty()) {
    if (withLength) b.length = 0;
    b.area = 0;
    return;
  }
  double len = 0;
  for (const LinePart& p : b.parts) {
    if (p.IsDrawn()) b.flags |= BranchFlags::kHasDrawn;
    len += p.Length();
  }
  if (withLength) b.length = len;
  LinePart& f = b.parts.front();
  LinePart& l = b.parts.back();
  bool closed = false;
  // Two ends at vertices must be the same vertex, however close they lie. Otherwise the gap may be
  // up to twice the pick tolerance, and the end is moved onto the start only when the start is
  // free; a start at a vertex leaves the branch open.
  if (f.startSnap.AtVertex() && l.endSnap.AtVertex()) {
    closed = f.startSnap.object == l.endSnap.object;
  } else if (Distance(f.start, l.end) <= 2 * pickTolerance) {
    if (!f.startSnap.AtVertex()) {
      closed = true;
      l.end = f.start;
    }
  }
  if (closed) b.flags |= BranchFlags::kClosed;
  if (withLength) {
    if (!closed) {
      b.area = 0;
      return;
    }
    double sum = 0;
    for (const LinePart& p : b.parts) {
      sum += Cross(p.start, p.end);
      if (p.IsArc()) {
        // The sweep runs in the part's direction: a clockwise arc turns by minus its sweep.
        const double theta = p.Clockwise() ? -p.Sweep() : p.Sweep();
        // Adds twice the area between chord and arc to the shoelace sum. A counterclockwise half
        // circle of radius 1 from (1,0) to (-1,0) about the origin gives pi - 0, and the straight
        // way back adds 0, so the area is pi/2.
        sum += static_cast<double>(p.radius) * p.radius * theta - Cross(Sub(p.start, p.centre), Sub(p.end, p.centre));
      }
    }
    b.area = sum / 2;
  }
}

void Contour::Recalc() {
  flags &= ~(ContourFlags::kHasDrawn | ContourFlags::kClosed);
  length = area = 0;
  for (Branch& b : branches_) {
    Recalc(b, true);
    if (b.flags & BranchFlags::kHasDrawn) flags |= ContourFlags::kHasDrawn;
    if (b.Closed()) flags |= ContourFlags::kClosed;
    length += b.length, area += b.area;
  }
}

void Contour::Clear() {
  if (IsLocked()) return;
  pendingStart = {FLT_MAX, FLT_MAX};
  branches_.clear();
  picked_.clear();
  flags &= ~(ContourFlags::kHasDrawn | ContourFlags::kClosed);
  length = area = 0;
  stepCode = 0;
}

void Contour::CopyFrom(const Contour& other) {
  // Branches are appended and picked blocks merged, while the step code and sums are taken over as
  // they stand, so the sums match the branches when this contour was empty before.
  for (const Branch& b : other.branches_) branches_.push_back(b);
  if (picked_.size() < other.picked_.size()) picked_.resize(other.picked_.size(), 0);
  for (std::size_t i = 0; i < other.picked_.size(); ++i) picked_[i] |= other.picked_[i];
  // Only the two lowest flag bits come from the other contour; the remaining flags of this one
  // stay.
  flags = (flags & ~3u) | (other.flags & 3u);
  stepCode = other.stepCode, length = other.length, area = other.area;
}

void Contour::Scale(double f) {
  if (branches_.empty()) return;
  auto sc = [f](Vec2f& v) { v = {static_cast<float>(v.x * f), static_cast<float>(v.y * f)}; };
  // Lengths grow with the factor and areas with its square, so the stored sums stay right without
  // a Recalc: with f = 1000 a length of 2 becomes 2000 and an area of 3 becomes 3000000.
  length *= f, area *= f * f;
  for (Branch& b : branches_) {
    b.length *= f, b.area *= f * f;
    for (LinePart& p : b.parts) {
      sc(p.start), sc(p.end), sc(p.centre);
      p.radius = static_cast<float>(p.radius * f);
    }
  }
}

}  // namespace kv::post::values
