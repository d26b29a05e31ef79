/*
 * Finds the mesh triangle under a point and interpolates node records there. The locator's
 * constructor computes an inverse map per triangle and sorts the triangles into a uniform grid, so
 * a query examines one cell. The sampler gathers node records in the same block and node order
 * that the locator uses to number corners, and this shared numbering lets a found triangle index
 * the records directly. Both are snapshots taken at construction.
 */
#include "post/values/point_locator.h"

#include <algorithm>
#include <cmath>

namespace kv::post::values {

// Works in two stages: collect triangles with their boxes and total area, then size the grid from
// these and fill it. Without a usable triangle the grid stays empty and Find returns -1 at once.
PointLocator::PointLocator(const ResultsDocument& doc) {
  double xmin = 1e300, ymin = 1e300, xmax = -1e300, ymax = -1e300, area = 0;
  struct Box {
    float x0, y0, x1, y1;
  };
  std::vector<Box> boxes;
  std::uint32_t first = 0;  // the block's first node among the nodes of all meshed blocks
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    if (!doc.BlockMeshed(b)) continue;
    const BlockTable& t = doc.Table(b);
    const std::uint32_t base = first;
    first += static_cast<std::uint32_t>(t.node.size());
    for (std::size_t k = 0; k < t.triangles.size(); ++k) {
      float x[3], y[3];
      for (int i = 0; i < 3; ++i) {
        const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(t.triangles[k][static_cast<std::size_t>(i)])]);
        x[i] = doc.NodeX(n), y[i] = doc.NodeY(n);
      }
      const double ux = x[1] - x[0], uy = y[1] - y[0], vx = x[2] - x[0], vy = y[2] - y[0];
      const double det = ux * vy - vx * uy;
      // A triangle without area has no inverse map and is dropped. Positions in tri_ can therefore
      // differ from those in the block's table, which is why each entry stores its block and
      // triangle number.
      if (det == 0) continue;
      // Corners (0,0), (4,0), (0,2) give det = 8 and the coefficients 0.25, 0, 0, 0.5; the point
      // (1,1) then has w1 = 0.25, w2 = 0.5 and w0 = 0.25. Dividing by the signed det makes
      // clockwise triangles work too.
      tri_.push_back({x[0], y[0], static_cast<float>(vy / det), static_cast<float>(-vx / det), static_cast<float>(-uy / det),
                      static_cast<float>(ux / det), static_cast<std::int32_t>(b), static_cast<std::int32_t>(k),
                      {base + static_cast<std::uint32_t>(t.triangles[k][0]), base + static_cast<std::uint32_t>(t.triangles[k][1]),
                       base + static_cast<std::uint32_t>(t.triangles[k][2])}});
      const Box box{std::min({x[0], x[1], x[2]}), std::min({y[0], y[1], y[2]}), std::max({x[0], x[1], x[2]}),
                    std::max({y[0], y[1], y[2]})};
      boxes.push_back(box);
      xmin = std::min<double>(xmin, box.x0), ymin = std::min<double>(ymin, box.y0);
      xmax = std::max<double>(xmax, box.x1), ymax = std::max<double>(ymax, box.y1);
      area += std::fabs(det) / 2;
    }
  }
  if (tri_.empty()) return;
  const double w = std::max(xmax - xmin, 1e-30), h = std::max(ymax - ymin, 1e-30);
  // The cell side is the root of twice the mean triangle area: 200 triangles filling a 10 by 10
  // square give side 1 and 11 by 11 cells. The second term caps the grid at about 4097 cells per
  // axis when triangles are tiny beside the extent.
  cell_ = std::max(std::sqrt(2 * area / static_cast<double>(tri_.size())), std::max(w, h) / 4096);
  eps_ = 1e-5f;
  // A margin of one tolerance around the mesh, so points on its outer boundary find a cell.
  const double margin = 1e-6 * std::max(w, h);
  x0_ = xmin - margin, y0_ = ymin - margin;
  nx_ = static_cast<int>((w + 2 * margin) / cell_) + 1, ny_ = static_cast<int>((h + 2 * margin) / cell_) + 1;
  auto cx = [&](double x) { return std::clamp(static_cast<int>((x - x0_) / cell_), 0, nx_ - 1); };
  auto cy = [&](double y) { return std::clamp(static_cast<int>((y - y0_) / cell_), 0, ny_ - 1); };
  // Counts go one slot ahead, so the running sum turns start_[c] into the first item of cell c and
  // start_[c + 1] into its end. Counts 2, 0, 3 become 0, 2, 2, 5.
  start_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) + 1, 0);
  for (const Box& b : boxes)
    for (int j = cy(b.y0 - margin); j <= cy(b.y1 + margin); ++j)
      for (int i = cx(b.x0 - margin); i <= cx(b.x1 + margin); ++i) ++start_[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i) + 1];
  for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
  items_.resize(start_.back());
  std::vector<std::uint32_t> fill(start_.begin(), start_.end() - 1);
  // Must visit exactly the cells counted above, or entries would spill into a neighbour's slots.
  // Rising t keeps each cell in file order, which decides who wins on a shared edge.
  for (std::size_t t = 0; t < boxes.size(); ++t) {
    const Box& b = boxes[t];
    for (int j = cy(b.y0 - margin); j <= cy(b.y1 + margin); ++j)
      for (int i = cx(b.x0 - margin); i <= cx(b.x1 + margin); ++i)
        items_[fill[static_cast<std::size_t>(j) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(i)]++] = static_cast<std::uint32_t>(t);
  }
}

int PointLocator::Find(double x, double y, float w[3]) const {
  if (tri_.empty()) return -1;
  const double fx = (x - x0_) / cell_, fy = (y - y0_) / cell_;
  // Written as a negated conjunction so that NaN is rejected as well, before the conversion to
  // int.
  if (!(fx >= 0 && fy >= 0 && fx < nx_ && fy < ny_)) return -1;
  const std::size_t c = static_cast<std::size_t>(static_cast<int>(fy)) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(static_cast<int>(fx));
  for (std::uint32_t i = start_[c]; i < start_[c + 1]; ++i) {
    const Tri& t = tri_[items_[i]];
    // The difference is taken in double and only then narrowed, which keeps precision for small
    // triangles far from the origin.
    const float dx = static_cast<float>(x - t.x0), dy = static_cast<float>(y - t.y0);
    const float w1 = t.a11 * dx + t.a12 * dy, w2 = t.a21 * dx + t.a22 * dy, w0 = 1 - w1 - w2;
    // The tolerance applies to the weights, not to a distance. An accepted point may carry a
    // weight just below zero, such as -0.000005, which is passed on unclamped.
    if (w0 >= -eps_ && w1 >= -eps_ && w2 >= -eps_) {
      w[0] = w0, w[1] = w1, w[2] = w2;
      return static_cast<int>(items_[i]);
    }
  }
  return -1;
}

// On a miss the weights are never read, so callers may pass the array that Find left unset.
MeshLocation PointLocator::LocationOf(int found, const float w[3]) const {
  MeshLocation out;
  if (found < 0) return out;
  const Tri& t = tri_[static_cast<std::size_t>(found)];
  out.block = t.block, out.triangle = t.index;
  out.weight[0] = w[0], out.weight[1] = w[1], out.weight[2] = w[2];
  return out;
}

MeshLocation PointLocator::Locate(double x, double y) const {
  float w[3];
  return LocationOf(Find(x, y, w), w);
}

}  // namespace kv::post::values

namespace kv::post::values {

// Keeps a pointer to doc, which must outlive the sampler. The loop must skip the same blocks as
// the locator does, or corner indices would select the wrong records.
PointSampler::PointSampler(const ResultsDocument& doc) : doc_(&doc), locator_(doc) {
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    if (!doc.BlockMeshed(b)) continue;
    for (std::size_t k = 0; k < doc.Table(b).node.size(); ++k) records_.push_back(doc.NodeRecord(b, k));
  }
}

namespace {

// The position comes from the query point and is not interpolated. The weights are expected to sum
// to 1; tail is summed without the cast to float that mix applies.
PointRecord Mix(const PointRecord* c[3], const double w[3], double x, double y) {
  PointRecord p;
  p.x = static_cast<float>(x), p.y = static_cast<float>(y);
  auto mix = [&](float a, float b, float d) { return static_cast<float>(w[0] * a + w[1] * b + w[2] * d); };
  p.U = mix(c[0]->U, c[1]->U, c[2]->U), p.T = mix(c[0]->T, c[1]->T, c[2]->T), p.X = mix(c[0]->X, c[1]->X, c[2]->X);
  p.tail = w[0] * c[0]->tail + w[1] * c[1]->tail + w[2] * c[2]->tail;
  for (int i = 0; i < 2; ++i) {
    p.V[i] = mix(c[0]->V[i], c[1]->V[i], c[2]->V[i]);
    p.W[i] = mix(c[0]->W[i], c[1]->W[i], c[2]->W[i]);
  }
  for (int i = 0; i < 3; ++i) p.tensor[i] = mix(c[0]->tensor[i], c[1]->tensor[i], c[2]->tensor[i]);
  return p;
}

}  // namespace

PointRecord PointSampler::RecordAt(double x, double y, MeshLocation* where) const {
  float wf[3];
  const int found = locator_.Find(x, y, wf);
  if (where) *where = locator_.LocationOf(found, wf);
  if (found < 0) {
    PointRecord p;
    p.x = static_cast<float>(x), p.y = static_cast<float>(y);
    return p;
  }
  const std::uint32_t* k = locator_.Corners(found);
  const PointRecord* c[3] = {&records_[k[0]], &records_[k[1]], &records_[k[2]]};
  const double w[3] = {wf[0], wf[1], wf[2]};
  return Mix(c, w, x, y);
}

// Spares the search when the location is known, giving the same weighted sum. The location must
// belong to this document, and its block must be a meshed one, as records_ holds nothing for
// others.
PointRecord PointSampler::RecordAt(const MeshLocation& at, double x, double y) const {
  if (at.block < 0) {
    PointRecord p;
    p.x = static_cast<float>(x), p.y = static_cast<float>(y);
    return p;
  }
  // The block's first record: the nodes of the meshed blocks before it.
  std::size_t first = 0;
  for (std::size_t b = 0; b < static_cast<std::size_t>(at.block); ++b)
    if (doc_->BlockMeshed(b)) first += doc_->Table(b).node.size();
  const auto& tri = doc_->Table(static_cast<std::size_t>(at.block)).triangles[static_cast<std::size_t>(at.triangle)];
  const PointRecord* c[3];
  for (std::size_t k = 0; k < 3; ++k) c[k] = &records_[first + static_cast<std::size_t>(tri[k])];
  return Mix(c, at.weight, x, y);
}

}  // namespace kv::post::values
