/*
 * Keeps a scaled copy of a results mesh and answers point and distance queries on it. The
 * constructor builds the layout, then the node coordinates and block tables, then the marks; a new
 * factor rebuilds only the tables, as marks do not depend on scale. Locate searches the tables'
 * triangles, and FindBlockAt falls back on boundary loops for blocks not in use. Edge sides are
 * coded in one integer r: r >> 1 is the edge, r & 1 its side.
 */
#include "post/hsmodel/hs_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>

#include "results/results_triangles.h"

namespace kv::post::hs {

double UnitMetres(int unit) {
  static const double kTable[8] = {1, 0.001, 0.01, 1000, 0.0254, 0.3048, 1609, 1e-6};
  // An index outside the table counts as metres.
  return unit >= 0 && unit < 8 ? kTable[unit] : 1.0;
}

ResultsModel::ResultsModel(std::unique_ptr<ResultsMesh> mesh, const ResultsProblem& problem,
                           std::vector<BlockLabelFacts> facts, double factor)
    : mesh_(std::move(mesh)), factor_(factor) {
  // Reads through mesh_, because the parameter is empty after the move.
  layout_ = std::make_unique<ResultsLayout>(*mesh_, problem, std::move(facts));
  BuildTables();
  BuildMarks();
}

void ResultsModel::BuildMarks() {
  const ResultsMesh& m = *mesh_;
  const ResultsLayout& L = *layout_;
  // A negative or too large face index counts as not in use.
  auto active = [&](std::int32_t b) { return b >= 0 && static_cast<std::size_t>(b) < m.blocks.size() && L.BlockInUse(static_cast<std::size_t>(b)); };
  edgeMarks_.assign(m.edges.size(), 0);
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    const bool a0 = active(edge.face[0]), a1 = active(edge.face[1]);
    if (!a0 && !a1) continue;
    // Bit 0x1: a side is in use. 0x4: both are, and the edge is labelled or the block labels
    // differ. 0x30: as 0x4, or just one side in use. 0x2000: both in use without 0x4. A plain edge
    // inside one label gets 0x2001, an edge beside an unused block 0x31.
    std::uint16_t f = 0x1;
    const bool labelled = edge.label >= 0;
    const bool differ = a0 && a1 &&
                        m.blocks[static_cast<std::size_t>(edge.face[0])].label != m.blocks[static_cast<std::size_t>(edge.face[1])].label;
    if (a0 && a1 && (labelled || differ)) f |= 0x4;
    if (a0 != a1 || labelled || differ) f |= 0x30;
    if (a0 && a1 && !(f & 0x4)) f |= 0x2000;
    edgeMarks_[e] = f;
  }
  nodeMarks_.assign(m.vertices.size(), 0);
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    int discontinuities = 0;
    bool inactive = false, touches = false;
    for (std::int32_t r : m.Ring(v)) {
      const std::uint16_t f = edgeMarks_[static_cast<std::size_t>(r >> 1)];
      touches |= (f & 0x1) != 0;
      if (f & 0x4) ++discontinuities;
      if (!active(m.Face(r))) inactive = true;
    }
    std::uint16_t f = touches ? 0x1 : 0;
    // Unused sectors count once, however many there are. One 0x4 edge ending beside an unused
    // block gives 1 + 1 and sets the bit; the same edge ending amid used blocks gives 1 and does
    // not.
    if (discontinuities + (inactive ? 1 : 0) > 1) f |= 0x4;
    nodeMarks_[v] = f;
  }
}

void ResultsModel::SetFactor(double factor) {
  if (factor == factor_) return;
  factor_ = factor;
  // The tables are replaced, so pointers into their lists do not survive a change of factor.
  BuildTables();
}

void ResultsModel::BuildTables() {
  const ResultsMesh& m = *mesh_;
  const ResultsLayout& L = *layout_;
  const ResultsTriangulation mesh = TriangulateResults(L);
  x_.resize(L.NodeCount());
  y_.resize(L.NodeCount());
  for (std::size_t n = 0; n < L.NodeCount(); ++n) {
    // Scaled in double first and narrowed to float once.
    x_[n] = static_cast<float>(mesh.x[n] * factor_);
    y_[n] = static_cast<float>(mesh.y[n] * factor_);
  }
  // The vector slot of every vertex edge end: the sector that holds it.
  const std::vector<std::int32_t> endSlot = VertexEndSlots(L);
  tables_.assign(m.blocks.size(), ElementTable{});
  // Inverted bounds, so that the first table with triangles replaces them.
  bounds_[0] = bounds_[1] = kLargest;
  bounds_[2] = bounds_[3] = -kLargest;
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    const MeshBlock& mb = m.blocks[b];
    if (!L.BlockInUse(b) || !mb.meshed) continue;
    ElementTable& t = tables_[b];
    // The push order, loop nodes first and inner nodes after, gives the local numbers that
    // triangle corners refer to. node and slot must grow together.
    for (std::int32_t r : m.Loop(b)) {
      const std::size_t e = static_cast<std::size_t>(r >> 1);
      const std::size_t v = static_cast<std::size_t>(m.Origin(r));
      t.node.push_back(static_cast<std::int32_t>(v));
      const std::int32_t s = endSlot[static_cast<std::size_t>(r)];
      // An edge end without a sector slot falls back on the vertex's first one.
      t.slot.push_back(s >= 0 ? s : static_cast<std::int32_t>(L.VertexVectorBase(v)));
      const int n = m.edges[e].InnerNodes();
      for (int j = 0; j < n; ++j) {
        // Inner edge nodes are stored in the direction of side 0, so side 1 reads them backwards:
        // with n = 3, j = 0 takes k = 2.
        const std::size_t k = static_cast<std::size_t>((r & 1) ? n - 1 - j : j);
        t.node.push_back(static_cast<std::int32_t>(L.EdgeNodeBase(e) + k));
        // Each inner edge node has two vector slots, one per side: with base 100, node 1 on side 1
        // gets 103.
        t.slot.push_back(static_cast<std::int32_t>(L.EdgeVectorBase(e) + 2 * k + static_cast<std::size_t>(r & 1)));
      }
    }
    for (std::int32_t k = 0; k < mb.innerCount; ++k) {
      t.node.push_back(static_cast<std::int32_t>(L.BlockNodeBase(b) + static_cast<std::size_t>(k)));
      t.slot.push_back(static_cast<std::int32_t>(L.BlockVectorBase(b) + static_cast<std::size_t>(k)));
    }
    for (std::int32_t n : t.node) {
      const float x = x_[static_cast<std::size_t>(n)], y = y_[static_cast<std::size_t>(n)];
      t.bounds[0] = std::min(t.bounds[0], x), t.bounds[1] = std::min(t.bounds[1], y);
      t.bounds[2] = std::max(t.bounds[2], x), t.bounds[3] = std::max(t.bounds[3], y);
    }
  }
  for (const ResultsTriangle& tri : mesh.triangles)
    if (mesh.DoubleArea(tri) != 0) tables_[static_cast<std::size_t>(tri.block)].triangles.push_back(tri.local);
  for (const ElementTable& t : tables_)
    if (!t.triangles.empty())
      for (int i = 0; i < 2; ++i)
        bounds_[i] = std::min(bounds_[i], t.bounds[i]), bounds_[i + 2] = std::max(bounds_[i + 2], t.bounds[i + 2]);
  // Without a single triangle the bounds would stay inverted; they become zero instead.
  if (bounds_[0] > bounds_[2]) std::fill(bounds_, bounds_ + 4, 0.0f);
  // The outer block has neither a boundary start nor a container. FindBlockAt needs its index.
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (m.blocks[b].start < 0 && m.blocks[b].container < 0) outer_ = static_cast<int>(b);
}

Location ResultsModel::LocateInBlock(int block, double x, double y) const {
  Location out;
  if (block < 0 || static_cast<std::size_t>(block) >= tables_.size()) return out;
  const ElementTable& t = tables_[static_cast<std::size_t>(block)];
  if (t.triangles.empty()) return out;
  const double size = std::max<double>(t.bounds[2] - t.bounds[0], t.bounds[3] - t.bounds[1]);
  const double slack = 1e-6 * size;
  // Written so that a point that is no number (NaN) fails too: it lies in no triangle.
  if (!(x >= t.bounds[0] - slack && x <= t.bounds[2] + slack && y >= t.bounds[1] - slack && y <= t.bounds[3] + slack))
    return out;
  // Looks for the triangle whose smallest weight is largest. A smallest weight of 0 or more means
  // inside or on a side and ends the search. Down to -1e-6 a triangle is kept as a candidate, so
  // that rounding gaps between neighbours lose no point: -5e-7 is held until a later -1e-7
  // replaces it.
  double firm = -1e300;
  for (std::size_t k = 0; k < t.triangles.size(); ++k) {
    double px[3], py[3];
    for (int j = 0; j < 3; ++j) {
      const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(t.triangles[k][static_cast<std::size_t>(j)])]);
      px[j] = x_[n], py[j] = y_[n];
    }
    const double det = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    // Zero-area triangles were dropped before scaling, but rounding to float can still flatten
    // one.
    if (det == 0) continue;
    const double l1 = ((x - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (y - py[0])) / det;
    const double l2 = ((px[1] - px[0]) * (y - py[0]) - (x - px[0]) * (py[1] - py[0])) / det;
    const double w[3] = {1 - l1 - l2, l1, l2};
    const double worst = std::min({w[0], w[1], w[2]});
    if (worst < -1e-6 || worst <= firm) continue;
    firm = worst;
    out.block = block, out.triangle = static_cast<int>(k);
    std::copy(w, w + 3, out.weight);
    if (worst >= 0) break;
  }
  return out;
}

Location ResultsModel::Locate(double x, double y) const {
  for (std::size_t b = 0; b < tables_.size(); ++b) {
    // The lowest block index wins for a point on a shared boundary.
    const Location at = LocateInBlock(static_cast<int>(b), x, y);
    if (at.block >= 0) return at;
  }
  return {};
}

double ResultsModel::BlockArea(std::size_t block) const {
  const ResultsMesh& m = *mesh_;
  double sum = 0;
  for (std::int32_t r : m.Loop(block)) {
    const std::size_t s = static_cast<std::size_t>(m.Origin(r)), e = static_cast<std::size_t>(m.FarVertex(r));
    const double ax = VertexX(s), ay = VertexY(s), bx = VertexX(e), by = VertexY(e);
    // Twice the signed area between the origin and the chord; the sign follows the loop's
    // direction and is removed at the end.
    sum += by * ax - bx * ay;
    const MeshEdge& edge = m.edges[static_cast<std::size_t>(r >> 1)];
    if (!edge.IsStraight()) {
      const double cx = edge.cx * factor_, cy = edge.cy * factor_, rad = edge.radius * factor_;
      const double sx = ax - cx, sy = ay - cy, ex = bx - cx, ey = by - cy;
      const double cross = sx * ey - sy * ex;
      double theta = std::atan2(cross, sx * ex + sy * ey);
      if (theta < 0) theta += 2 * std::numbers::pi;
      // Side 1 runs clockwise, so its angle is made negative.
      if (r & 1) theta -= 2 * std::numbers::pi;
      // Twice the area between arc and chord. A quarter circle of radius 1 on side 0 has theta
      // 1.571 and cross 1 and adds 0.571; on side 1 it takes the same away.
      sum += rad * rad * theta - cross;
    }
  }
  return std::fabs(sum) / 2;
}

bool ResultsModel::RegionHolds(std::size_t block, double x, double y) const {
  // Crossing count over the boundary loop's polyline (arcs by their mesh nodes when meshed,
  // else sampled).
  const ResultsMesh& m = *mesh_;
  const std::vector<std::int32_t> loop = m.Loop(block);
  // An empty loop must leave here, since poly.size() - 1 would wrap around below.
  if (loop.empty()) return false;
  std::vector<std::pair<double, double>> poly;
  for (std::int32_t r : loop) {
    const MeshEdge& edge = m.edges[static_cast<std::size_t>(r >> 1)];
    const std::size_t s = static_cast<std::size_t>(m.Origin(r)), e = static_cast<std::size_t>(m.FarVertex(r));
    poly.emplace_back(VertexX(s), VertexY(s));
    if (!edge.IsStraight()) {
      const double cx = edge.cx * factor_, cy = edge.cy * factor_;
      double a0 = std::atan2(VertexY(s) - cy, VertexX(s) - cx), a1 = std::atan2(VertexY(e) - cy, VertexX(e) - cx);
      const double rad = std::hypot(VertexX(s) - cx, VertexY(s) - cy);
      // Side 0 runs counter-clockwise from start to end, side 1 back.
      double sweep = a1 - a0;
      // Brings the sweep to the side's sign: from 170 to -170 degrees on side 0, -340 becomes 20.
      // Equal ends give a full turn.
      if (!(r & 1)) {
        while (sweep <= 0) sweep += 2 * std::numbers::pi;
      } else {
        while (sweep >= 0) sweep -= 2 * std::numbers::pi;
      }
      // Only the 31 points between the ends are added; the next loop entry supplies the end
      // vertex.
      for (int k = 1; k < 32; ++k) {
        const double a = a0 + sweep * k / 32;
        poly.emplace_back(cx + rad * std::cos(a), cy + rad * std::sin(a));
      }
    }
  }
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    // The one-sided comparison counts a corner at height y once and passes over level sides, so
    // the divisor is never zero.
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

int ResultsModel::FindBlockAt(double x, double y) const {
  const Location at = Locate(x, y);
  if (at.block >= 0) return at.block;
  int best = -1;
  double bestArea = 0;
  for (std::size_t b = 0; b < tables_.size(); ++b) {
    const MeshBlock& mb = mesh_->blocks[b];
    // Blocks in use were covered by Locate. Those without a boundary start or directly inside the
    // outer block are left out.
    if (Active(b) || mb.start < 0 || mb.container == outer_) continue;
    if (!RegionHolds(b, x, y)) continue;
    const double area = BlockArea(b);
    // Where regions nest, the smallest one holding the point wins.
    if (best < 0 || area < bestArea) best = static_cast<int>(b), bestArea = area;
  }
  return best;
}

// Tolerance 0 means no limit. Of equally near vertices the lowest index is returned.
int ResultsModel::FindNearestNode(double x, double y, double tolerance) const {
  double best = 1e300;
  int found = -1;
  for (std::size_t v = 0; v < mesh_->vertices.size(); ++v) {
    if (mesh_->vertices[v].fileFlags & 0x8) continue;
    const double dx = VertexX(v) - x, dy = VertexY(v) - y;
    if (tolerance != 0 && (std::fabs(dx) > tolerance || std::fabs(dy) > tolerance)) continue;
    const double d = dx * dx + dy * dy;
    if (d < best) best = d, found = static_cast<int>(v);
  }
  // The test in the loop is a square, this one a circle: at tolerance 1 an offset of (0.9, 0.9)
  // passes the first, but 1.62 > 1 fails here.
  if (tolerance != 0 && best > tolerance * tolerance) return -1;
  return found;
}

int ResultsModel::FindNearestEdge(double x, double y, double tolerance) const {
  const ResultsMesh& m = *mesh_;
  double best = 1e300;
  int found = -1;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    if (edge.fileFlags & 0x4) continue;
    const std::size_t a = static_cast<std::size_t>(edge.vertex[0]), b = static_cast<std::size_t>(edge.vertex[1]);
    const double ax = VertexX(a), ay = VertexY(a), bx = VertexX(b), by = VertexY(b);
    double d = 1e300;
    if (edge.IsStraight()) {
      // t is the projection times the edge's length, so comparing it with l2 needs no division.
      // For the edge (0, 0) to (2, 0) and the point (1, 3), t is 2 of 4 and d is 36 / 4 = 9. A
      // foot beyond the ends leaves d at 1e300 for the vertex search below.
      const double lx = bx - ax, ly = by - ay, l2 = lx * lx + ly * ly, t = lx * (x - ax) + ly * (y - ay);
      if (l2 > 0 && t >= 0 && t <= l2) d = std::pow(lx * (y - ay) - ly * (x - ax), 2) / l2;
    } else {
      const double cx = edge.cx * factor_, cy = edge.cy * factor_, r = std::fabs(edge.radius * factor_);
      const double s1 = ax - cx, s2 = ay - cy, e1 = bx - cx, e2 = by - cy, p1 = x - cx, p2 = y - cy;
      // Within the counter-clockwise span from the start radius to the end radius.
      const bool convex = s1 * e2 - s2 * e1 > 0;
      const bool afterStart = s1 * p2 - s2 * p1 >= 0, beforeEnd = p1 * e2 - p2 * e1 >= 0;
      // Up to half a turn the point must pass both radius tests; for a longer arc either is
      // enough, as the two half planes together cover its span.
      if (convex ? (afterStart && beforeEnd) : (afterStart || beforeEnd)) d = std::pow(std::hypot(p1, p2) - r, 2);
    }
    if (d < best) best = d, found = static_cast<int>(e);
  }
  // A vertex nearer than every edge: the edge of its ring whose direction is nearest the point's.
  double bestVertex = 1e300;
  int vertex = -1;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    const std::int32_t first = m.vertices[v].firstEnd;
    // The flag of the vertex's first edge decides for the vertex.
    if (first < 0 || (m.edges[static_cast<std::size_t>(first >> 1)].fileFlags & 0x4)) continue;
    const double d = std::pow(VertexX(v) - x, 2) + std::pow(VertexY(v) - y, 2);
    if (d < bestVertex) bestVertex = d, vertex = static_cast<int>(v);
  }
  // Strictly nearer, so an edge whose foot is its own end keeps the match.
  if (vertex >= 0 && bestVertex < best) {
    best = bestVertex;
    const std::size_t v = static_cast<std::size_t>(vertex);
    const double px = x - VertexX(v), py = y - VertexY(v);
    double bestAngle = 1e300;
    for (std::int32_t r : m.Ring(v)) {
      if (m.edges[static_cast<std::size_t>(r >> 1)].fileFlags & 0x4) continue;
      const std::size_t w = static_cast<std::size_t>(m.FarVertex(r));
      const double dx = VertexX(w) - VertexX(v), dy = VertexY(w) - VertexY(v);
      // The unsigned angle between the chord to the far vertex and the direction to the point;
      // arcs are judged by their chord too.
      const double angle = std::fabs(std::atan2(dx * py - dy * px, dx * px + dy * py));
      if (angle < bestAngle) bestAngle = angle, found = r >> 1;
    }
  }
  // best is a squared distance, hence the squared tolerance.
  if (tolerance != 0 && best > tolerance * tolerance) return -1;
  return found;
}

}  // namespace kv::post::hs
