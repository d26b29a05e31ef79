#include "post/generaldoc/contour_tracer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "results/results_triangles.h"

namespace kv::post {

namespace {

double Distance(PointF a, PointF b) { return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y); }

}  // namespace

ContourTracer::ContourTracer(const ResultsDocument& doc, const PartGeometry& part, int sideMode)
    : doc_(&doc), part_(part), sideMode_(sideMode) {
  // The document's tolerance: 100 x 2^-23 of the farther corner of its rectangle.
  const float* r = doc.Bounds();
  const double far = std::max(std::hypot(static_cast<double>(r[0]), static_cast<double>(r[1])),
                              std::hypot(static_cast<double>(r[2]), static_cast<double>(r[3])));
  docTolerance_ = std::max(far, 1e-30) * 100 * std::ldexp(1.0, -23);
  tolerance_ = docTolerance_;
  length_ = PartLength(part_);
  if (length_ >= docTolerance_) Mark(part_.start);
}

std::size_t ContourTracer::StretchLimit() {
  // Counted only for a part that passes many stretches: most parts pass a few, and counting
  // costs a walk over every block.
  if (stretchLimit_ == 0) {
    const ResultsMesh& m = doc_->Mesh();
    std::size_t links = 0;
    for (const MeshBlock& b : m.blocks) links += static_cast<std::size_t>(std::max(b.linkCount, 0));
    stretchLimit_ = 4 * (links + 2 * m.edges.size()) + kFewStretches;
  }
  return stretchLimit_;
}

PointF ContourTracer::PointAt(double s) const { return PartPointAt(part_, s); }

double ContourTracer::BlockTolerance(int block) const {
  if (block < 0 || !doc_->BlockMeshed(static_cast<std::size_t>(block))) return docTolerance_;
  const float* b = doc_->Table(static_cast<std::size_t>(block)).bounds;
  return std::hypot(static_cast<double>(b[2]) - b[0], static_cast<double>(b[3]) - b[1]) * 125 * std::ldexp(1.0, -21);
}

const std::vector<int>& ContourTracer::MarkedVertices() const {
  for (const PendingMark& m : pendingMarks_) ResolveMark(m.point, m.block);
  pendingMarks_.clear();
  return marks_;
}

void ContourTracer::ResolveMark(PointF p, int block) const {
  // Within a block only the vertices of its boundary can be where the part leaves it.
  const ResultsMesh& m = doc_->Mesh();
  const auto test = [&](std::size_t v) {
    if (m.vertices[v].firstEnd < 0) return false;
    // Far vertices fail on one coordinate before the distance is taken (the same answer).
    const float vx = doc_->VertexX(v), vy = doc_->VertexY(v);
    if (std::fabs(static_cast<double>(p.x) - vx) > docTolerance_ || std::fabs(static_cast<double>(p.y) - vy) > docTolerance_ ||
        Distance(p, {vx, vy}) > docTolerance_)
      return false;
    if (marks_.empty() || marks_.back() != static_cast<int>(v)) marks_.push_back(static_cast<int>(v));
    return true;
  };
  if (block >= 0) {
    for (std::int32_t r : m.Loop(static_cast<std::size_t>(block)))
      if (test(static_cast<std::size_t>(m.Origin(r)))) return;
    return;
  }
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (test(v)) return;
}

int ContourTracer::BlockAhead(double s, double* probe) const {
  // A point a little ahead, and two beside it: blocks that differ on the two sides mean the
  // part runs along an edge between them (A on its left, B on its right).
  const double q = std::min(s + std::min((length_ - s) / 2, 20 * docTolerance_), length_);
  *probe = q;
  const PointF m = PointAt(q);
  const DirectionRecord d = PartDirectionAt(part_, m);
  const double len = std::hypot(static_cast<double>(d.dx), static_cast<double>(d.dy));
  const double nx = len > 0 ? -d.dy / len : 0, ny = len > 0 ? d.dx / len : 0, e = docTolerance_;
  const int A = doc_->LocateInMesh(m.x + nx * e, m.y + ny * e).block;
  const int B = doc_->LocateInMesh(m.x - nx * e, m.y - ny * e).block;
  if (A == B) return A >= 0 ? A : doc_->LocateInMesh(m.x, m.y).block;
  switch (sideMode_ & 3) {
    case 0: return A;
    case 1: return B;
    case 2: return A < 0 ? B : A;
    default: return B >= 0 ? B : A;
  }
}

bool ContourTracer::RegionEntry(double from, double& at) const {
  // Where the part next crosses an edge between a meshed block and something else.
  return NextRegionCrossing(
      doc_->Mesh(), doc_->Layout(), [&](int b) { return b >= 0 && doc_->BlockMeshed(static_cast<std::size_t>(b)); },
      [&](std::size_t v) { return PointF{doc_->VertexX(v), doc_->VertexY(v)}; },
      [&](std::size_t n) { return PointF{doc_->NodeX(n), doc_->NodeY(n)}; }, part_, from, length_, docTolerance_, at);
}

BlockMeshWalk ContourTracer::Walk() const {
  return BlockMeshWalk(doc_->Mesh(), static_cast<std::size_t>(block_), [this](std::int32_t k) { return Node(k); }, part_);
}

PointF ContourTracer::Node(std::int32_t local) const {
  const std::size_t n = static_cast<std::size_t>(doc_->Table(static_cast<std::size_t>(block_)).node[static_cast<std::size_t>(local)]);
  return {doc_->NodeX(n), doc_->NodeY(n)};
}

std::int32_t ContourTracer::LocateHalf(PointF p) const {
  const MeshLocation at = doc_->LocateInBlock(block_, p.x, p.y);
  if (at.block < 0) return -1;
  return doc_->Table(static_cast<std::size_t>(block_)).triangleHalf[static_cast<std::size_t>(at.triangle)];
}

bool ContourTracer::Begin(int blockFilter) {
  prepared_ = false;
  ended_ = false;
  edgeNodes_.clear();
  block_ = -1;
  const double entry = next_;
  if (!(length_ - entry >= docTolerance_)) return false;
  // A stretch that starts where the last one did would repeat it for ever.
  if (!(entry > lastEntry_) || (++stretches_ > kFewStretches && stretches_ > StretchLimit())) {
    next_ = length_;
    return false;
  }
  lastEntry_ = entry;

  if (!part_.IsFree() && !edgeDone_) {
    // A part made from a model edge: one stretch over the edge's own nodes.
    edgeDone_ = true;
    const ResultsMesh& m = doc_->Mesh();
    const std::int32_t r = part_.edgeEnd;
    if ((r >> 1) < static_cast<std::int32_t>(m.edges.size()) && m.edges[static_cast<std::size_t>(r >> 1)].innerCount >= 0) {
      const auto meshed = [&](int b) { return b >= 0 && doc_->BlockMeshed(static_cast<std::size_t>(b)); };
      const int other = m.Face(r ^ 1), own = m.Face(r);
      const int block = meshed(other) ? other : meshed(own) ? own : -1;
      if (block >= 0) {
        const std::size_t e = static_cast<std::size_t>(r >> 1);
        const int n = m.edges[e].InnerNodes();
        std::vector<std::int32_t> nodes = {m.Origin(r)};
        for (int j = 0; j < n; ++j)
          nodes.push_back(static_cast<std::int32_t>(doc_->Layout().EdgeNodeBase(e) + static_cast<std::size_t>((r & 1) ? n - 1 - j : j)));
        nodes.push_back(m.FarVertex(r));
        const BlockTable& t = doc_->Table(static_cast<std::size_t>(block));
        for (std::int32_t id : nodes) {
          // The node's entry on the block's boundary: its values on this block's side.
          const auto it = std::find(t.node.begin(), t.node.begin() + t.ringCount, id);
          if (it == t.node.begin() + t.ringCount) break;
          edgeNodes_.push_back(static_cast<std::int32_t>(it - t.node.begin()));
        }
        if (edgeNodes_.size() == nodes.size()) {
          block_ = block;
          tolerance_ = BlockTolerance(block_);
          next_ = length_;
          edgeAt_ = 0;
          const PointF p = Node(edgeNodes_[0]);
          second_ = {p, std::max(0.0, PartPosition(part_, p)), 2, -1, edgeNodes_[0]};
          prepared_ = blockFilter < 0 || blockFilter == block_;
          Mark(Node(edgeNodes_.back()));
          return true;
        }
        edgeNodes_.clear();
      }
    }
    // No meshed block along the edge: walked as a free part.
  }

  double probe = entry;
  const int block = BlockAhead(entry, &probe);
  if (block < 0) {
    tolerance_ = docTolerance_;
    double at = 0;
    if (!RegionEntry(entry, at)) {
      next_ = length_;
      return false;
    }
    next_ = at;
    return true;
  }
  block_ = block;
  tolerance_ = BlockTolerance(block_);
  std::int32_t half = LocateHalf(PointAt(probe));
  if (half < 0) half = LocateHalf(PointAt(entry));
  if (half < 0) {
    // The part only grazes the block here.
    block_ = -1;
    next_ = std::max(probe, entry + docTolerance_);
    return true;
  }
  entry_ = entry;
  second_ = {PointAt(entry), entry, 4, half, -1, half};
  steps_ = 0;
  stepLimit_ = 4 * static_cast<int>(doc_->Table(static_cast<std::size_t>(block_)).triangles.size()) + 64;
  next_ = length_;
  prepared_ = blockFilter < 0 || blockFilter == block_;
  if (!prepared_)
    while (Step()) {
    }
  return true;
}

bool ContourTracer::Advance() {
  if (block_ < 0) {
    // No block here: on to the next stretch that has one.
    while (Begin(-1))
      if (block_ >= 0) break;
    if (block_ < 0 || !prepared_) return false;
  }
  if (!prepared_) return false;
  return edgeNodes_.empty() ? Step() : EdgeStep();
}

bool ContourTracer::EdgeStep() {
  if (ended_ || edgeAt_ + 1 >= edgeNodes_.size()) {
    ended_ = true;
    return false;
  }
  first_ = second_;
  const PointF p = Node(edgeNodes_[++edgeAt_]);
  second_ = {p, edgeAt_ + 1 == edgeNodes_.size() ? length_ : PartPosition(part_, p), 2, -1, edgeNodes_[edgeAt_]};
  return true;
}

void ContourTracer::Finish(double s) {
  ended_ = true;
  // A stretch that made no headway lets the next one start a little further on.
  next_ = s > entry_ + tolerance_ ? s : std::min(length_, std::max(s, entry_) + 20 * docTolerance_);
  if (next_ < length_) Mark(PointAt(next_));
}

bool ContourTracer::Step() {
  if (ended_) return false;
  first_ = second_;
  const double s = first_.position;
  if (length_ - s < tolerance_ || ++steps_ > stepLimit_) {
    Finish(s);
    return false;
  }
  const BlockMeshWalk walk = Walk();
  switch (walk.Step(first_, tolerance_, length_, second_)) {
    case WalkStep::kNode:
      if (length_ - second_.position < tolerance_) ended_ = true, next_ = length_;
      return true;
    case WalkStep::kCrossing: return true;
    case WalkStep::kBoundary:
      // The boundary of the block: the stretch ends at this crossing.
      ended_ = true;
      next_ = second_.position;
      Mark(second_.point);
      return true;
    case WalkStep::kEnd:
      ended_ = true;
      next_ = length_;
      return true;
    case WalkStep::kNone: break;
  }
  // Nothing leads on from here (the part leaves the block, or grazes a corner): the stretch ends.
  second_ = first_;
  Finish(s);
  return false;
}

TracerSample ContourTracer::Output(const Sample& s) const {
  TracerSample out;
  out.point = s.point;
  out.position = s.position;
  out.code = s.code;
  if (block_ >= 0 && s.code == 2 && s.node >= 0) {
    out.record = doc_->NodeRecord(static_cast<std::size_t>(block_), static_cast<std::size_t>(s.node));
  } else if (block_ >= 0 && (s.code == 1 || s.code == 4)) {
    const BlockMeshWalk walk = Walk();
    std::array<std::int32_t, 3> c;
    if (walk.Triangle(s.from, c)) {
      double w[3];
      walk.Weights(s.point, c, w);
      out.record = doc_->RecordInTriangle(static_cast<std::size_t>(block_), c, w, s.point.x, s.point.y);
    }
  }
  out.record.x = s.point.x, out.record.y = s.point.y;
  return out;
}

void ContourTracer::GetEndpoints(TracerSample* first, TracerSample* second) const {
  if (!prepared_ || block_ < 0) return;
  if (first) *first = Output(first_);
  if (second) *second = Output(second_);
}

void ResultsDocument::GetContourValueRanges(const ContourParts& contour, ContourRanges& pairs) const {
  if (!contour.finished) return;
  for (auto& p : pairs) p = {FLT_MAX, -FLT_MAX};
  const auto grow = [&](std::size_t i, double v) {
    const float f = static_cast<float>(v);
    pairs[i].first = std::min(pairs[i].first, f);
    pairs[i].second = std::max(pairs[i].second, f);
  };
  for (const std::vector<PartGeometry>& branch : contour.branches) {
    double before = 0;  // length of the branch's earlier parts
    for (const PartGeometry& part : branch) {
      ContourTracer tracer(*this, part, 3);
      while (tracer.Begin()) {
        const int block = tracer.CurrentBlock();
        if (block < 0) continue;
        while (tracer.Advance()) {
          TracerSample s[2];
          tracer.GetEndpoints(&s[0], &s[1]);
          for (const TracerSample& sample : s) {
            const PointF n = PartNormalAt(part, sample.point);
            const LocalValues v = ComputePointValues(static_cast<std::size_t>(block), sample.record);
            for (std::size_t i = 0; i < v.size(); ++i) grow(i, v[i]);
            for (int q = 27; q <= 30; ++q)
              grow(static_cast<std::size_t>(q), LocalValue(static_cast<std::size_t>(block), q, sample.record, n.x, n.y));
            grow(31, sample.point.x);
            grow(32, sample.point.y);
            grow(33, 0);
            grow(34, before + s[0].position);
            grow(35, 0);
          }
        }
      }
      before += PartLength(part);
    }
  }
}

}  // namespace kv::post
