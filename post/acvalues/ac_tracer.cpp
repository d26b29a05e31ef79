/*
 * Splits a contour part into stretches, which run through one block, along one model edge or
 * outside the blocks in use, and splits the stretches in a block into steps between mesh points.
 * Begin opens the next stretch at the exit of the last one, Advance moves one step, and
 * GetEndpoints reads the two ends of that step with their field values. The exit position and its
 * place (node, edge or neither) carry the walk from stretch to stretch, so Begin must come first
 * and the calls must follow this order. Trace runs the whole loop.
 */
#include "post/acvalues/ac_tracer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace DavuZaduzEddy {

namespace {

using kv::post::BlockMeshWalk;
using kv::post::PartGeometry;
using kv::post::PointF;
using kv::post::WalkSample;
using kv::post::WalkStep;

PointF F(Vec2 v) { return {static_cast<float>(v.x), static_cast<float>(v.y)}; }

double Distance(PointF a, PointF b) { return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y); }

/// The point record between two node records, a fraction t of the way.
AcPoint Between(const AcPoint& a, const AcPoint& b, double t) {
  // The coordinates stay unset here; Record fills them in from the sample. Mixing is done in
  // double and rounded to float once.
  AcPoint p;
  const auto mix = [t](std::complex<float> u, std::complex<float> v) {
    return std::complex<float>((1 - t) * std::complex<double>(u) + t * std::complex<double>(v));
  };
  p.potential = mix(a.potential, b.potential);
  p.fx = mix(a.fx, b.fx), p.fy = mix(a.fy, b.fy);
  p.material = static_cast<float>((1 - t) * a.material + t * b.material);
  return p;
}

}  // namespace

ContourTracer::ContourTracer(const ShowDoc& doc, const ContourPart& part, int mode) : doc_(doc), mode_(mode) {
  // With no open document parts_ stays empty, and Begin then returns false at once.
  if (!doc.IsOpen()) return;
  // The document's tolerance: 25 x 2^-21 of the farther corner of its rectangle.
  const float* b = doc.Model().Bounds();
  const double far = std::max(std::hypot(static_cast<double>(b[0]), static_cast<double>(b[1])),
                              std::hypot(static_cast<double>(b[2]), static_cast<double>(b[3])));
  // The lower bound keeps the tolerance above zero when the rectangle shrinks to the coordinate
  // origin.
  docTolerance_ = 1.1920928955078125e-05 * std::max(far, 1e-30);
  tolerance_ = docTolerance_;
  PartGeometry g;
  g.start = F(part.start), g.end = F(part.end), g.centre = F(part.centre);
  g.radius = static_cast<float>(part.radius > 0 ? part.radius : 0);
  g.clockwise = part.clockwise;
  if (g.IsArc() && g.start.x == g.end.x && g.start.y == g.end.y) {
    // A whole circle: two halves, through the point opposite the start.
    PartGeometry first = g, second = g;
    // The start mirrored at the centre: for centre (0, 0) and start (1, 0) the halves meet at (-1,
    // 0). Equal ends alone would not tell a full turn from an empty arc.
    first.end = second.start = {2 * g.centre.x - g.start.x, 2 * g.centre.y - g.start.y};
    parts_ = {first, second};
  } else {
    parts_ = {g};
  }
  for (const PartGeometry& p : parts_) {
    // Each piece remembers the length before it, so that positions reported to callers run on over
    // both halves of a circle.
    offsets_.push_back(total_);
    lengths_.push_back(kv::post::PartLength(p));
    total_ += lengths_.back();
  }
  SetExitPlace(Classify(parts_[0].start));
  const kv::post::ResultsMesh& m = doc.Model().Mesh();
  stepLimit_ = 0;
  // A budget for the rounds of Begin, counted up from a negative number. A mesh with 400 vertices,
  // edges and blocks in total allows 64 + 8 * 400 = 3264 rounds before Begin gives up.
  begins_ = -static_cast<int>(64 + 8 * (m.vertices.size() + m.edges.size() + m.blocks.size()));
}

PointF ContourTracer::PointAt(double s) const { return kv::post::PartPointAt(Part(), s); }

void ContourTracer::SetExitPlace(const Place& place) {
  // Only a repeat of the last mark is dropped; a node met again later is marked again.
  exitPlace_ = place;
  // Model nodes the part starts at or leaves a block at, for the callers that mark them.
  if (place.kind == 2 && (marks_.empty() || marks_.back() != place.object)) marks_.push_back(place.object);
}

ContourTracer::Place ContourTracer::Classify(PointF p) const {
  const kv::post::hs::ResultsModel& model = doc_.Model();
  // Nodes are tried before edges because a node also lies on the edges that meet in it. A node
  // with an empty ring has no edge to follow and does not count.
  const int v = model.FindNearestNode(p.x, p.y, docTolerance_);
  if (v >= 0 && !model.Mesh().Ring(static_cast<std::size_t>(v)).empty()) return {2, v};
  const int e = model.FindNearestEdge(p.x, p.y, docTolerance_);
  if (e >= 0) return {1, e};
  return {};
}

// The range check comes first, so a missing face given as a negative number is simply not in use.
bool ContourTracer::InUse(int block) const {
  return block >= 0 && static_cast<std::size_t>(block) < doc_.Model().Mesh().blocks.size() &&
         doc_.Model().Active(static_cast<std::size_t>(block));
}

double ContourTracer::BlockTolerance(int block) const {
  if (!InUse(block)) return docTolerance_;
  const float* b = doc_.Model().Table(static_cast<std::size_t>(block)).bounds;
  // The tolerance scales with the diagonal of the block's bounds: a block 3 by 4 has diagonal 5
  // and a tolerance of about 0.0003. Small blocks are thus walked with a finer measure than large
  // ones.
  return 5.9604644775390625e-05 * std::hypot(static_cast<double>(b[2]) - b[0], static_cast<double>(b[3]) - b[1]);
}

BlockMeshWalk ContourTracer::Walk() const {
  const kv::post::hs::ResultsModel& model = doc_.Model();
  const kv::post::hs::ElementTable& t = model.Table(static_cast<std::size_t>(block_));
  return BlockMeshWalk(model.Mesh(), static_cast<std::size_t>(block_),
                       [&model, &t](std::int32_t k) {
                         // The walk numbers nodes within the block; the table's node list turns
                         // such a number into the model's node index.
                         const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)]);
                         return PointF{model.NodeX(n), model.NodeY(n)};
                       },
                       Part());
}

// Returns true for a stretch without a block as well, with block_ at -1, and for one that the
// filter turns down, with prepared_ false. Callers must look at the block before using its steps;
// false means that the part is used up or the budget is spent.
bool ContourTracer::Begin(int blockFilter) {
  // A stretch left before its end is walked out first, so that its exit is known.
  if (block_ >= 0 && !along_ && !ended_)
    while (TriangleStep()) {
    }
  // The resets must follow the walk above, which still needs the old block and sample. Stretches
  // along an edge skip that walk because FollowEdge has already set their exit.
  prepared_ = ended_ = false;
  block_ = -1;
  along_ = 0;
  chain_.clear(), chainAt_.clear();
  if (!doc_.IsOpen() || parts_.empty()) return false;
  const kv::post::hs::ResultsModel& model = doc_.Model();
  for (;;) {
    if (++begins_ > 0) return false;  // a walk that makes no headway
    const double length = PieceLength(), entry = exit_;
    const Place place = exitPlace_;
    tolerance_ = docTolerance_;
    // Less than a tolerance is left of this piece. The next one starts at position 0, and its
    // start is classified afresh.
    if (length - entry < docTolerance_) {
      if (piece_ + 1 >= parts_.size()) return false;
      ++piece_;
      exit_ = 0;
      SetExitPlace(Classify(Part().start));
      continue;
    }
    entry_ = entry;
    // Edges are tried before the block search: a point on an edge borders two faces, and the side
    // rule has to choose between them.
    if (FollowEdge(entry, place)) {
      prepared_ = block_ >= 0 && (blockFilter < 0 || blockFilter == block_);
      return true;
    }
    // The block the part heads into from here.
    const double probe = std::min(length, entry + std::min((length - entry) / 2, 20 * docTolerance_));
    const PointF q = PointAt(probe);
    const kv::post::hs::Location at = model.Locate(q.x, q.y);
    if (at.block < 0) {
      // Outside every meshed block: on to where the part enters the meshed region.
      double next = length;
      const kv::post::ResultsMesh& m = model.Mesh();
      const bool found = kv::post::NextRegionCrossing(
          m, model.Layout(), [this](int b) { return InUse(b); },
          [&model](std::size_t v) { return PointF{model.VertexX(v), model.VertexY(v)}; },
          [&model](std::size_t n) { return PointF{model.NodeX(n), model.NodeY(n)}; }, Part(), entry, length, docTolerance_, next);
      // When no crossing is found the rest of the piece is outside; the next round then goes on to
      // the following piece or ends the walk.
      exit_ = found ? next : length;
      SetExitPlace(found ? Classify(PointAt(exit_)) : Place{});
      if (found) return true;
      continue;
    }
    block_ = at.block;
    tolerance_ = BlockTolerance(block_);
    const BlockMeshWalk walk = Walk();
    const auto& tri = model.Table(static_cast<std::size_t>(block_)).triangles[static_cast<std::size_t>(at.triangle)];
    const std::array<std::int32_t, 3> corners = {tri[0], tri[1], tri[2]};
    const std::int32_t half = walk.HalfOfTriangle(corners);
    // No start triangle in the walk: the stretch is given up without a block, and the exit moves
    // on by at least one tolerance so that the next Begin starts elsewhere.
    if (half < 0) {
      block_ = -1;
      exit_ = std::max(probe, entry + docTolerance_);
      SetExitPlace(Classify(PointAt(exit_)));
      return true;
    }
    current_ = {};
    current_.at = {PointAt(entry), entry, TraceCode::kInside, half, -1, half, -1};
    // An entry within tolerance of a corner starts as a node, so that the first step leaves from
    // the node instead of from inside a triangle beside it.
    for (std::int32_t c : corners)
      if (Distance(walk.Node(c), current_.at.point) <= tolerance_) current_.at.code = TraceCode::kNode, current_.at.node = c;
    current_.code = current_.at.code;
    previous_ = current_;
    steps_ = 0;
    // A bound on the steps in this block: 100 triangles allow 464.
    stepLimit_ = 4 * static_cast<int>(model.Table(static_cast<std::size_t>(block_)).triangles.size()) + 64;
    // Provisional, until the walk finds where the part really leaves the block.
    exit_ = length;
    SetExitPlace({});
    prepared_ = blockFilter < 0 || blockFilter == block_;
    // A block the filter turns down is still walked through at once, because only the walk yields
    // the exit for the next stretch.
    if (!prepared_)
      while (TriangleStep()) {
      }
    return true;
  }
}

// Looks for a model edge at the entry that runs along with the part. False leaves the stretch to
// the block search. True means that the exit is set, but block_ stays -1 when the chosen side is
// not in use or the edge is missing from that block's loop.
bool ContourTracer::FollowEdge(double entry, const Place& place) {
  if (place.kind == 0) return false;
  const kv::post::hs::ResultsModel& model = doc_.Model();
  const kv::post::ResultsMesh& m = model.Mesh();
  std::vector<std::int32_t> ends;
  if (place.kind == 2) ends = m.Ring(static_cast<std::size_t>(place.object));
  else ends = {2 * place.object, 2 * place.object + 1};
  const PartGeometry& part = Part();
  const double length = PieceLength(), tol = docTolerance_;
  const PointF p = PointAt(entry);
  const kv::post::DirectionRecord d = kv::post::PartDirectionAt(part, p);
  const auto vertex = [&](std::int32_t v) { return PointF{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))}; };
  for (std::int32_t r : ends) {
    const std::size_t e = static_cast<std::size_t>(r >> 1);
    const kv::post::MeshEdge& edge = m.edges[e];
    if (edge.innerCount < 0 || edge.vertex[0] < 0 || edge.vertex[1] < 0) continue;
    // The edge's mesh points in the direction of this end.
    const int n = edge.InnerNodes();
    std::vector<PointF> pts{vertex(m.Origin(r))};
    for (int j = 0; j < n; ++j) {
      const std::size_t k = model.Layout().EdgeNodeBase(e) + static_cast<std::size_t>((r & 1) ? n - 1 - j : j);
      pts.push_back({model.NodeX(k), model.NodeY(k)});
    }
    pts.push_back(vertex(m.FarVertex(r)));
    const PointF far = pts.back();
    // (a) The same way: straight edges within about 25 degrees, arcs on the same circle and sense.
    PartGeometry shape = PartGeometry::Segment(pts.front(), far);
    if (edge.IsStraight()) {
      if (part.IsArc()) continue;
      const double ex = far.x - pts[0].x, ey = far.y - pts[0].y;
      const double dot = ex * d.dx + ey * d.dy, norms = std::hypot(ex, ey) * std::hypot(d.dx, d.dy);
      // The limit is a cosine of 0.9. Against a part along (1, 0), an edge along (3, 1) has 0.949
      // and passes, while one along (2, 1) has 0.894 and does not. This only selects the
      // direction; the distance test in (b) decides whether the edge coincides.
      if (!(norms > 0 && dot > 0.9 * norms)) continue;
    } else {
      if (!part.IsArc()) continue;
      const double a = model.Factor();
      const PointF centre{static_cast<float>(edge.cx * a), static_cast<float>(edge.cy * a)};
      const double radius = std::fabs(edge.radius * a);
      // The radius to the first point crossed with the first chord is positive for
      // counter-clockwise travel, whichever way the edge is stored.
      const bool ccw = (pts[0].x - centre.x) * (pts[1].y - pts[0].y) - (pts[0].y - centre.y) * (pts[1].x - pts[0].x) > 0;
      if (ccw == part.clockwise || std::fabs(radius - part.radius) > tol || Distance(centre, part.centre) > tol) continue;
      shape.centre = centre, shape.radius = static_cast<float>(radius), shape.clockwise = !ccw;
    }
    // (b) The edge's far node lies on the part, or the part ends on the edge.
    if (!(kv::post::PartDistance(far, part) <= tol || kv::post::PartDistance(part.end, shape) <= tol)) continue;
    const double farAt = kv::post::PartPosition(part, far);
    // The edge must lead on from the entry by more than a tolerance; otherwise an edge already
    // walked could be taken again.
    if (!(std::min(farAt, length) > entry + tol)) continue;
    // Which block lies on which side: a point just left of the edge's first mesh segment.
    const double sx = pts[1].x - pts[0].x, sy = pts[1].y - pts[0].y, eps = 0.01;
    // The offset is the segment turned left by 90 degrees times 0.01. From (0, 0) to (1, 0) the
    // probe is (0.5, 0.01).
    const PointF probe{static_cast<float>((pts[0].x + pts[1].x) / 2 - eps * sy), static_cast<float>((pts[0].y + pts[1].y) / 2 + eps * sx)};
    const int f0 = m.Face(r), f1 = m.Face(r ^ 1);
    const auto holds = [&](int f) { return InUse(f) && model.LocateInBlock(f, probe.x, probe.y).block >= 0; };
    int left, right;
    // Only one face in use needs testing; the other one gets the opposite side. An edge with no
    // face in use is passed over.
    if (InUse(f0)) left = holds(f0) ? f0 : f1, right = holds(f0) ? f1 : f0;
    else if (InUse(f1)) left = holds(f1) ? f1 : f0, right = holds(f1) ? f0 : f1;
    else continue;
    // The side rule.
    const bool second = (mode_ & TraceMode::kRightFirst) ? (InUse(right) || !(mode_ & TraceMode::kFallBack))
                                                         : (!InUse(left) && (mode_ & TraceMode::kFallBack));
    const int block = second ? right : left;
    // When the part reaches the far vertex, the exit is that node and the next Begin searches its
    // ring. Otherwise the part ends within the edge.
    if (length > farAt - tol) {
      exit_ = std::min(farAt, length);
      SetExitPlace({2, m.FarVertex(r)});
    } else {
      exit_ = length;
      SetExitPlace({});
    }
    along_ = TraceCode::kAlongEdge | (second ? TraceCode::kSecondSide : 0);
    block_ = -1;
    if (!InUse(block)) return true;
    // The block's own nodes along the edge: its boundary ring holds them after the loop end
    // that runs along this edge.
    std::int32_t ring = 0;
    const std::vector<std::int32_t> loop = m.Loop(static_cast<std::size_t>(block));
    // Each loop end adds its origin and its inner nodes. Ends with 2, 0 and 1 inner nodes make a
    // ring of 6, with starts at 0, 3 and 4.
    for (std::int32_t q : loop) ring += 1 + m.edges[static_cast<std::size_t>(q >> 1)].InnerNodes();
    std::int32_t at = 0, found = -1;
    bool reversed = false;
    for (std::int32_t q : loop) {
      // An edge with the same block on both sides occurs twice in the loop. The first hit is kept
      // unless a later one runs in the direction that belongs to the chosen side.
      if ((q >> 1) == (r >> 1) && (found < 0 || (q == r) != second)) found = at, reversed = q != r;
      at += 1 + m.edges[static_cast<std::size_t>(q >> 1)].InnerNodes();
    }
    if (found < 0 || ring <= 0) return true;
    // Both end nodes are included, and the modulo closes the ring: in a ring of 6, an end starting
    // at 4 with one inner node gives 4, 5, 0.
    for (int j = 0; j <= n + 1; ++j) chain_.push_back((found + j) % ring);
    // Afterwards the chain runs in the part's direction, which EdgeStep relies on.
    if (reversed) std::reverse(chain_.begin(), chain_.end());
    block_ = block;
    tolerance_ = BlockTolerance(block_);
    const BlockMeshWalk walk = Walk();
    // The chain's segment that holds the entry, and the positions of the nodes ahead of it.
    std::size_t from = 0;
    for (std::size_t j = 0; j + 1 < chain_.size(); ++j)
      if (kv::post::PartDistance(p, PartGeometry::Segment(walk.Node(chain_[j]), walk.Node(chain_[j + 1]))) <= tolerance_) {
        from = j;
        break;
      }
    // Nodes at or behind the entry get the entry's own position, so the chain never leads
    // backwards.
    for (std::size_t j = 0; j < chain_.size(); ++j) chainAt_.push_back(j <= from ? entry : kv::post::PartPosition(part, walk.Node(chain_[j])));
    // Nodes within tolerance of the entry are skipped too, since a step to them would have next to
    // no length.
    chainNext_ = from + 1;
    while (chainNext_ < chain_.size() && chainAt_[chainNext_] <= entry + tolerance_) ++chainNext_;
    current_ = {};
    current_.at = {p, entry, TraceCode::kEdge, -1, -1, -1, -1};
    // The two neighbours let Record interpolate an entry that lies between nodes.
    current_.chainFrom = chain_[chainNext_ - 1];
    current_.chainTo = chain_[std::min(chainNext_, chain_.size() - 1)];
    if (Distance(walk.Node(current_.chainFrom), p) <= tolerance_) current_.at.code = TraceCode::kNode, current_.at.node = current_.chainFrom;
    current_.code = along_;
    previous_ = current_;
    return true;
  }
  return false;
}

void ContourTracer::EndStretch(double s) {
  ended_ = true;
  // A stretch that made no headway lets the next one start a little further on.
  exit_ = s > entry_ + tolerance_ ? s : std::min(PieceLength(), std::max(s, entry_) + 20 * docTolerance_);
  SetExitPlace(Classify(PointAt(exit_)));
}

// Moves one step through the triangles. The step that reaches the boundary or the end of the piece
// still returns true with ended_ set; the call after it returns false.
bool ContourTracer::TriangleStep() {
  if (ended_) return false;
  previous_ = current_;
  const double s = previous_.at.position, length = PieceLength();
  if (length - s < tolerance_ || ++steps_ > stepLimit_) {
    EndStretch(s);
    return false;
  }
  WalkSample to;
  const WalkStep step = Walk().Step(previous_.at, tolerance_, length, to);
  if (step == WalkStep::kNone) {
    // Nothing leads on from here: the part leaves the block at this point.
    EndStretch(s);
    return false;
  }
  current_ = {};
  current_.at = to;
  current_.code = to.code;
  switch (step) {
    case WalkStep::kNode:
      if (length - to.position < tolerance_) ended_ = true, exit_ = length, SetExitPlace({});
      break;
    case WalkStep::kBoundary:
      ended_ = true;
      exit_ = to.position;
      // The place found here decides whether the next stretch follows an edge or enters a
      // neighbouring block.
      SetExitPlace(Classify(to.point));
      break;
    case WalkStep::kEnd:
      ended_ = true;
      exit_ = length;
      SetExitPlace({});
      break;
    default: break;
  }
  return true;
}

// Only ended_ is set at the end, because the exit was fixed when the edge was chosen.
bool ContourTracer::EdgeStep() {
  if (ended_) return false;
  previous_ = current_;
  const double length = PieceLength();
  if (chainNext_ >= chain_.size() || length - previous_.at.position < tolerance_) {
    ended_ = true;
    return false;
  }
  const BlockMeshWalk walk = Walk();
  const std::size_t j = chainNext_;
  const double e = chainAt_[j];
  current_ = {};
  // With length 5 and tolerance 0.01, a node at 5.005 still counts as reached; its position is
  // then cut to 5.
  if (length > e - tolerance_) {
    // The next node of the edge.
    current_.at = {walk.Node(chain_[j]), std::min(e, length), TraceCode::kNode, -1, chain_[j], -1, -1};
    current_.code = along_ | TraceCode::kNextNode;
    ++chainNext_;
    if (chainNext_ >= chain_.size() || length - e < tolerance_) ended_ = true;
  } else {
    // The part ends on the edge before its next node.
    current_.at = {Part().end, length, TraceCode::kEdge, -1, -1, -1, -1};
    current_.chainFrom = chain_[j - 1], current_.chainTo = chain_[j];
    current_.code = along_ | TraceCode::kPartEnd;
    ended_ = true;
  }
  return true;
}

bool ContourTracer::Advance() {
  // This search takes any block; a filter given to an earlier Begin no longer applies.
  if (block_ < 0) {
    // No block here: on to the next stretch that has one.
    while (Begin(-1))
      if (block_ >= 0) break;
    if (block_ < 0) return false;
  }
  if (!prepared_) return false;
  return along_ ? EdgeStep() : TriangleStep();
}

AcPoint ContourTracer::Record(const Sample& s) const {
  AcPoint out;
  const BlockMeshWalk walk = Walk();
  const std::size_t b = static_cast<std::size_t>(block_);
  // A sample at a node takes the node's values as they are, without interpolation.
  if (s.at.code == TraceCode::kNode && s.at.node >= 0) {
    out = doc_.NodePoint(b, static_cast<std::size_t>(s.at.node));
  } else if (s.at.code == TraceCode::kEdge) {
    // On a mesh edge: between its two nodes.
    std::int32_t u = s.chainFrom, v = s.chainTo;
    // Triangle steps set no chain nodes, so the ends of the crossed side are used instead.
    if (u < 0 && s.at.side >= 0) u = walk.Tail(s.at.side), v = walk.Head(s.at.side);
    if (u >= 0 && v >= 0) {
      const double l = Distance(walk.Node(u), walk.Node(v));
      // Rounding may put the sample slightly past a node; the clamp keeps the result between the
      // two node values. A side of zero length takes its first node.
      const double t = l > 0 ? std::clamp(Distance(walk.Node(u), s.at.point) / l, 0.0, 1.0) : 0.0;
      out = Between(doc_.NodePoint(b, static_cast<std::size_t>(u)), doc_.NodePoint(b, static_cast<std::size_t>(v)), t);
    }
  } else {
    std::array<std::int32_t, 3> c;
    if (walk.Triangle(s.at.from, c)) {
      double w[3];
      // Inside a triangle the values are the sum of the three node values times their weights.
      walk.Weights(s.at.point, c, w);
      std::complex<double> potential, fx, fy;
      double material = 0;
      for (int j = 0; j < 3; ++j) {
        const AcPoint n = doc_.NodePoint(b, static_cast<std::size_t>(c[static_cast<std::size_t>(j)]));
        potential += w[j] * std::complex<double>(n.potential);
        fx += w[j] * std::complex<double>(n.fx), fy += w[j] * std::complex<double>(n.fy);
        material += w[j] * n.material;
      }
      out.potential = std::complex<float>(potential);
      out.fx = std::complex<float>(fx), out.fy = std::complex<float>(fy);
      out.material = static_cast<float>(material);
    }
  }
  // The coordinates come from the sample in all cases, so consecutive steps join exactly even
  // where the values were taken from a nearby node.
  out.x = s.at.point.x, out.y = s.at.point.y;
  return out;
}

void ContourTracer::GetEndpoints(TracerStep& step) const {
  step = TracerStep{};
  if (!prepared_ || block_ < 0) return;
  step.block = block_;
  step.half = along_ ? -1 : current_.at.from;
  step.code = along_ ? along_ : TraceCode::kInside;
  step.endCode = current_.code;
  // Positions count from the start of the whole part. Before the first Advance both samples are
  // equal and the step has no length.
  step.s0 = offsets_[piece_] + previous_.at.position;
  step.s1 = offsets_[piece_] + current_.at.position;
  step.a = Record(previous_);
  step.b = Record(current_);
}

std::vector<TracerStep> ContourTracer::Trace(const ShowDoc& doc, const ContourPart& part, int mode) {
  std::vector<TracerStep> out;
  ContourTracer t(doc, part, mode);
  while (t.Begin()) {
    if (t.CurrentBlock() < 0) continue;
    while (t.Advance()) {
      TracerStep s;
      t.GetEndpoints(s);
      // Steps without headway are dropped, so a caller may divide by s1 - s0.
      if (s.s1 > s.s0) out.push_back(s);
    }
  }
  return out;
}

}  // namespace DavuZaduzEddy
