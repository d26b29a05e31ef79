/*
 * Cuts one contour part where it meets the sides of mesh triangles, gives each piece the block
 * whose values it should show, and samples the field at the piece ends. The constructor does all
 * the cutting. After that Begin selects the next run of pieces with the same block, Advance steps
 * through that run, and GetEndpoints reads the piece Advance reached last, so the calls must come
 * in this order. The position only moves forward, so a tracer walks its part once.
 * GetContourValueRanges runs this loop over each part of a finished contour to find the smallest
 * and largest values.
 */
#include "post/document/contour_tracer.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace kv::post {

ContourTracer::ContourTracer(const ResultsDocument& doc, const PartGeometry& part, int sideMode)
    : doc_(&doc), part_(part), sideMode_(sideMode) {
  // The document's tolerance: 100 x 2^-23 of its extent.
  double extent = 0;
  for (std::size_t v = 0; v < doc.Mesh().vertices.size(); ++v)
    extent = std::max<double>(extent, std::hypot(static_cast<double>(doc.VertexX(v)), static_cast<double>(doc.VertexY(v))));
  // The extent is the largest distance of a vertex from the origin. For 5 units the tolerance is
  // about 6e-5; the floor of 1e-30 keeps it above zero when all vertices lie at the origin.
  tolerance_ = std::max(extent, 1e-30) * 100 * std::ldexp(1.0, -23);
  const double length = PartLength(part_);
  // A part this short gets no pieces, so the first Begin returns false.
  if (length < tolerance_) return;

  // Every crossing of the part with a side of a mesh triangle, by position along the part.
  std::vector<double> cuts = {0, length};
  float lo[2], hi[2];
  if (part_.IsArc()) {
    // An arc uses the box of its full circle. That may let through more triangles than needed but
    // misses none that the arc crosses.
    lo[0] = part_.centre.x - part_.radius, lo[1] = part_.centre.y - part_.radius;
    hi[0] = part_.centre.x + part_.radius, hi[1] = part_.centre.y + part_.radius;
  } else {
    lo[0] = std::min(part_.start.x, part_.end.x), lo[1] = std::min(part_.start.y, part_.end.y);
    hi[0] = std::max(part_.start.x, part_.end.x), hi[1] = std::max(part_.start.y, part_.end.y);
  }
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    const BlockTable& t = doc.Table(b);
    if (t.triangles.empty() || t.bounds[0] > hi[0] || t.bounds[2] < lo[0] || t.bounds[1] > hi[1] || t.bounds[3] < lo[1]) continue;
    for (const auto& tri : t.triangles) {
      PointF c[3];
      for (int k = 0; k < 3; ++k) {
        const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]);
        c[k] = {doc.NodeX(n), doc.NodeY(n)};
      }
      if (std::max({c[0].x, c[1].x, c[2].x}) < lo[0] || std::min({c[0].x, c[1].x, c[2].x}) > hi[0] ||
          std::max({c[0].y, c[1].y, c[2].y}) < lo[1] || std::min({c[0].y, c[1].y, c[2].y}) > hi[1])
        continue;
      // A side shared by two triangles is visited from both, so the same cut can be stored several
      // times; the merge below removes the repeats.
      for (int k = 0; k < 3; ++k) {
        const PointF a = c[k], q = c[(k + 1) % 3];
        // Nodes on the part are cuts too (a crossing through a node, or a part along an edge).
        if (PartDistance(a, part_) <= 2 * tolerance_) cuts.push_back(PartPosition(part_, a));
        for (const PointF& x : IntersectPartWithSegment(part_, a, q, tolerance_)) cuts.push_back(PartPosition(part_, x));
      }
    }
  }
  // The merge compares a cut only with the last one kept, so the list has to be sorted first.
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> s;
  for (double c : cuts) {
    if (c < 0 || c > length) continue;
    if (s.empty() || c - s.back() > tolerance_) s.push_back(c);
  }
  // A cut just before the end makes the merge drop the end itself. With length 3 and tolerance
  // 6e-5, a cut at 2.99998 is kept and 3 is not, so the last cut is moved to 3. The list is not
  // empty here because 0 is always among the cuts.
  if (s.back() < length) s.back() = length;

  for (std::size_t i = 0; i + 1 < s.size(); ++i) {
    // The middle of a piece lies away from the cuts, where neighbouring triangles meet.
    const double m = (s[i] + s[i + 1]) / 2;
    const PointF mid = PointAt(m);
    // The blocks just left and right of the piece: different ones mean the piece runs along
    // an edge between them (A on the left of the part's direction, B on its right).
    const DirectionRecord d = PartDirectionAt(part_, mid);
    const double len = std::hypot(d.dx, d.dy);
    // The normal is the direction turned left: for (1, 0) it is (0, 1), so A is probed above the
    // part and B below. A zero direction gives no offset, and both probes then agree.
    const double nx = len > 0 ? -d.dy / len : 0, ny = len > 0 ? d.dx / len : 0, e = 50 * tolerance_;
    const int A = doc.LocateInMesh(mid.x + nx * e, mid.y + ny * e).block;
    const int B = doc.LocateInMesh(mid.x - nx * e, mid.y - ny * e).block;
    int block = doc.LocateInMesh(mid.x, mid.y).block;
    if (A != B) {
      // Modes 2 and 3 differ only where both sides are meshed: A = 1, B = 2 gives 1 and 2, while A
      // = -1, B = 2 gives 2 in both.
      switch (sideMode_ & 3) {
        case 0: block = A; break;
        case 1: block = B; break;
        case 2: block = A < 0 ? B : A; break;
        default: block = B >= 0 ? B : A; break;
      }
    } else if (A >= 0) {
      block = A;
    }
    // Only neighbouring pieces outside the mesh are joined. Pieces in a block stay apart, since
    // each belongs to its own triangle. The exact comparison holds because both values are copies
    // of the same cut.
    if (!pieces_.empty() && pieces_.back().block == block && pieces_.back().s1 == s[i] && block < 0) {
      pieces_.back().s1 = s[i + 1];
      continue;
    }
    pieces_.push_back({s[i], s[i + 1], block});
  }
}

PointF ContourTracer::PointAt(double s) const {
  if (!part_.IsArc()) {
    const double l = PartLength(part_);
    const double t = l > 0 ? s / l : 0;
    return {static_cast<float>(part_.start.x + t * (part_.end.x - part_.start.x)),
            static_cast<float>(part_.start.y + t * (part_.end.y - part_.start.y))};
  }
  const double a0 = std::atan2(part_.start.y - part_.centre.y, part_.start.x - part_.centre.x);
  // The arc length divided by the radius is the angle turned from the start: with radius 2, s =
  // 3.1416 is a quarter turn. Clockwise arcs count the angle down.
  const double a = a0 + (part_.clockwise ? -1 : 1) * s / part_.radius;
  return {static_cast<float>(part_.centre.x + part_.radius * std::cos(a)),
          static_cast<float>(part_.centre.y + part_.radius * std::sin(a))};
}

// Returns true even for a stretch the filter rejects; only Advance then refuses. With filter 3 and
// stretches in blocks 1, 3, 1, Begin succeeds three times, but only the second stretch yields
// pieces.
bool ContourTracer::Begin(int blockFilter) {
  prepared_ = false;
  if (next_ >= pieces_.size()) return false;
  block_ = pieces_[next_].block;
  std::size_t end = next_;
  while (end < pieces_.size() && pieces_[end].block == block_) ++end;
  // The index is one past the current piece, so until the first Advance it does not point into the
  // new stretch.
  current_ = next_;
  stretchEnd_ = end;
  next_ = end;
  prepared_ = block_ >= 0 && (blockFilter < 0 || blockFilter == block_);
  return true;
}

bool ContourTracer::Advance() {
  if (!prepared_ || current_ >= stretchEnd_) return false;
  ++current_;
  return true;
}

TracerSample ContourTracer::Sample(double s) const {
  TracerSample out;
  out.point = PointAt(s);
  out.position = s;
  // The search is limited to the stretch's block. On an edge between two blocks a general search
  // could return the other side, where the field may differ.
  MeshLocation at = doc_->LocateInBlock(block_, out.point.x, out.point.y);
  if (at.block < 0) {
    // Just off the block's mesh (an arc between chords): the nearest point inside it.
    const PointF inner = PointAt(std::clamp(s, pieces_[current_ - 1].s0, pieces_[current_ - 1].s1));
    at = doc_->LocateInBlock(block_, inner.x, inner.y);
  }
  if (at.block >= 0) out.record = doc_->RecordAt(at, out.point.x, out.point.y);
  // Set last, because the record assigned above would overwrite the coordinates.
  out.record.x = out.point.x, out.record.y = out.point.y;
  return out;
}

void ContourTracer::GetEndpoints(TracerSample* first, TracerSample* second) const {
  if (current_ == 0 || current_ > pieces_.size()) return;
  const Piece& p = pieces_[current_ - 1];
  if (first) *first = Sample(p.s0);
  if (second) *second = Sample(p.s1);
}

void ResultsDocument::GetContourValueRanges(const ContourParts& contour, ContourRanges& pairs) const {
  if (!contour.finished) return;
  // Each pair starts inverted, so a quantity that gets no sample keeps first > second. An
  // unfinished contour leaves the caller's pairs untouched.
  for (auto& p : pairs) p = {FLT_MAX, -FLT_MAX};
  const auto grow = [&](std::size_t i, double v) {
    const float f = static_cast<float>(v);
    // A NaN loses both comparisons in this argument order, so it does not disturb the range.
    pairs[i].first = std::min(pairs[i].first, f);
    pairs[i].second = std::max(pairs[i].second, f);
  };
  for (const std::vector<PartGeometry>& branch : contour.branches) {
    double before = 0;  // length of the branch's earlier parts
    for (const PartGeometry& part : branch) {
      ContourTracer tracer(*this, part, 3);
      while (tracer.Begin()) {
        const int block = tracer.CurrentBlock();
        // Begin has already moved past this stretch, so skipping it cannot loop forever.
        if (block < 0) continue;
        while (tracer.Advance()) {
          TracerSample s[2];
          tracer.GetEndpoints(&s[0], &s[1]);
          for (const TracerSample& sample : s) {
            const PointF n = PartNormalAt(part, sample.point);
            const LocalValues v = ComputePointValues(static_cast<std::size_t>(block), sample.record);
            for (std::size_t i = 0; i < v.size(); ++i) grow(i, v[i]);
            // These quantities depend on the direction of the contour, so they are evaluated with
            // the part's normal at the sample.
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
