/*
 * Follows a contour part from triangle to triangle of one meshed block, and separately finds where
 * a part meets the border of the meshed region. Step turns one WalkSample into the next: it takes
 * the triangle from the sample, through TriangleAround when the sample sits on a node, then tries
 * a corner ahead, a side crossing and the part's end, in that order. A half-link and its opposite
 * differ only in the lowest bit, so half ^ 1 reaches the triangle on the other side. The walker
 * keeps pointers to the mesh and the part, so both must outlive it.
 */
#include "post/generaldoc/mesh_walk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "results/results_triangles.h"

namespace kv::post {

namespace {

double Distance(PointF a, PointF b) { return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y); }

/// The barycentric weights of p in the triangle a, b, c; false for a degenerate triangle.
bool RawWeights(PointF p, PointF a, PointF b, PointF c, double w[3]) {
  // Twice the signed area. Dividing by it makes the weights independent of the corners' turning
  // sense. With a=(0,0), b=(1,0), c=(0,1) and p=(0.25,0.25), det is 1 and w becomes 0.5, 0.25,
  // 0.25.
  const double det = (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                     (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y);
  if (det == 0) return false;
  w[1] = ((static_cast<double>(p.x) - a.x) * (static_cast<double>(c.y) - a.y) -
          (static_cast<double>(c.x) - a.x) * (static_cast<double>(p.y) - a.y)) / det;
  w[2] = ((static_cast<double>(b.x) - a.x) * (static_cast<double>(p.y) - a.y) -
          (static_cast<double>(p.x) - a.x) * (static_cast<double>(b.y) - a.y)) / det;
  w[0] = 1 - w[1] - w[2];
  return true;
}

}  // namespace

BlockMeshWalk::BlockMeshWalk(const ResultsMesh& mesh, std::size_t block, NodeAt node, const PartGeometry& part)
    : mesh_(&mesh), block_(block), node_(std::move(node)), part_(&part) {}

bool BlockMeshWalk::Triangle(std::int32_t half, std::array<std::int32_t, 3>& corners) const {
  if (half < 0 || static_cast<std::size_t>(half) >= mesh_->blocks[block_].linkNext.size()) return false;
  return TurnTriangle(*mesh_, block_, half, corners);
}

std::int32_t BlockMeshWalk::TriangleNext(std::int32_t half) const {
  // linkNext turns about the tail node, so for A->B it gives A->C, and the flipped bit gives C->A,
  // which belongs to the same triangle. The index is not checked here; Step calls this only after
  // Triangle has accepted the half-link.
  return mesh_->blocks[block_].linkNext[static_cast<std::size_t>(half)] ^ 1;
}

std::int32_t BlockMeshWalk::Head(std::int32_t half) const { return mesh_->halfHead[block_][static_cast<std::size_t>(half)]; }

double BlockMeshWalk::LeastWeight(PointF p, const std::array<std::int32_t, 3>& c) const {
  double w[3];
  // A degenerate triangle reports -1, far below the -1e-5 that TriangleAround and Step accept, so
  // it is never chosen as the one holding a point.
  if (!RawWeights(p, Node(c[0]), Node(c[1]), Node(c[2]), w)) return -1;
  return std::min({w[0], w[1], w[2]});
}

void BlockMeshWalk::Weights(PointF p, const std::array<std::int32_t, 3>& c, double w[3]) const {
  if (!RawWeights(p, Node(c[0]), Node(c[1]), Node(c[2]), w)) {
    w[0] = 1, w[1] = w[2] = 0;
    return;
  }
  double sum = 0;
  // Clamping breaks the sum of 1, so the weights are scaled again: 0.75, 0.5, -0.25 becomes 0.75,
  // 0.5, 0 with sum 1.25, then 0.6, 0.4, 0. Equal thirds remain for a sum that is not positive,
  // such as NaN.
  for (int k = 0; k < 3; ++k) sum += (w[k] = std::max(w[k], 0.0));
  for (int k = 0; k < 3; ++k) w[k] = sum > 0 ? w[k] / sum : 1.0 / 3;
}

std::int32_t BlockMeshWalk::TriangleAround(std::int32_t node, double s, double length) const {
  // The triangle around the node that holds a point just ahead on the part.
  const MeshBlock& b = mesh_->blocks[block_];
  if (node < 0 || static_cast<std::size_t>(node) >= mesh_->nodeHalf[block_].size()) return -1;
  const std::int32_t start = mesh_->nodeHalf[block_][static_cast<std::size_t>(node)];
  if (start < 0) return -1;
  const PointF at = Node(node);
  double shortest = DBL_MAX;
  std::int32_t r = start;
  // The first round of the fan measures the shortest link at the node. The count limits the loop
  // to 256 links if the ring does not come back to start.
  for (int k = 0; k < 256; ++k) {
    shortest = std::min(shortest, Distance(at, Node(Head(r))));
    r = b.linkNext[static_cast<std::size_t>(r)];
    if (r == start) break;
  }
  // One hundredth of the shortest link keeps the probe close to the node, inside its fan: with a
  // shortest link of 2 at s = 5 it lies at 5.02. It never passes the end of the part.
  const PointF probe = PartPointAt(*part_, std::min(length, s + 0.01 * shortest));
  std::int32_t best = -1;
  // The small negative start lets a part that runs along a side still find a triangle despite
  // rounding; among several candidates the largest least weight wins.
  double firm = -1e-5;
  r = start;
  for (int k = 0; k < 256; ++k) {
    std::array<std::int32_t, 3> c;
    if (Triangle(r, c)) {
      const double w = LeastWeight(probe, c);
      if (w > firm) firm = w, best = r;
    }
    r = b.linkNext[static_cast<std::size_t>(r)];
    if (r == start) break;
  }
  return best;
}

std::int32_t BlockMeshWalk::HalfOfTriangle(const std::array<std::int32_t, 3>& corners) const {
  const MeshBlock& b = mesh_->blocks[block_];
  const std::int32_t node = corners[0];
  if (node < 0 || static_cast<std::size_t>(node) >= mesh_->nodeHalf[block_].size()) return -1;
  const std::int32_t start = mesh_->nodeHalf[block_][static_cast<std::size_t>(node)];
  if (start < 0) return -1;
  std::int32_t r = start;
  for (int k = 0; k < 256; ++k) {
    std::array<std::int32_t, 3> c;
    // Only the fan of corners[0] is searched, since a triangle with these corners must appear
    // there. The permutation test ignores the order and turning sense in which the corners were
    // given.
    if (Triangle(r, c) && std::is_permutation(c.begin(), c.end(), corners.begin())) return r;
    r = b.linkNext[static_cast<std::size_t>(r)];
    if (r == start) break;
  }
  return -1;
}

WalkStep BlockMeshWalk::Step(const WalkSample& from, double tol, double length, WalkSample& to) const {
  const double s = from.position;
  const std::int32_t half = from.code == 2 ? TriangleAround(from.node, s, length) : from.half;
  std::array<std::int32_t, 3> corner;
  if (half < 0 || !Triangle(half, corner)) return WalkStep::kNone;
  // 1. A corner on the part ahead: the step ends at that node.
  double best = DBL_MAX;
  std::int32_t node = -1;
  for (std::int32_t c : corner) {
    if (from.code == 2 && c == from.node) continue;
    const PointF p = Node(c);
    // Corners get twice the tolerance and are tried before sides, so a part passing close to a
    // node stops at the node instead of crossing two sides right beside it.
    if (PartDistance(p, *part_) > 2 * tol) continue;
    const double pos = PartPosition(*part_, p);
    // Requiring more than s + tol keeps the step from finding its own starting point again: with s
    // = 3 and tol = 0.01, a corner at 3.005 is ignored and one at 3.4 counts.
    if (pos > s + tol && pos < best && pos < length + tol) best = pos, node = c;
  }
  if (node >= 0) {
    to = {Node(node), std::min(best, length), 2, -1, node, half, -1};
    return WalkStep::kNode;
  }
  // 2. The nearest crossing ahead with a side (not the one just crossed, for a straight part).
  const std::int32_t sides[3] = {half, TriangleNext(half), TriangleNext(TriangleNext(half))};
  std::int32_t side = -1;
  PointF cross{};
  for (std::int32_t r : sides) {
    // A straight part cannot cross the same side twice, but an arc can bend back through the side
    // it came in by, so for arcs that side stays in the test.
    if (from.code == 1 && r == from.half && !part_->IsArc()) continue;
    for (const PointF& x : IntersectPartWithSegment(*part_, Node(Tail(r)), Node(Head(r)), tol)) {
      const double pos = PartPosition(*part_, x);
      if (pos > s + tol && pos < best) best = pos, side = r, cross = x;
    }
  }
  // A crossing within tol of the end is not reported as a crossing; it falls through to the third
  // case, where side >= 0 makes the step finish the part.
  if (side >= 0 && best < length - tol) {
    std::array<std::int32_t, 3> across;
    to = {cross, best, 1, side ^ 1, -1, half, side};
    return Triangle(side ^ 1, across) ? WalkStep::kCrossing : WalkStep::kBoundary;
  }
  // 3. The part ends in this triangle.
  if (LeastWeight(part_->end, corner) > -1e-5 || side >= 0) {
    to = {part_->end, length, 4, half, -1, half, -1};
    return WalkStep::kEnd;
  }
  return WalkStep::kNone;
}

bool NextRegionCrossing(const ResultsMesh& m, const ResultsLayout& L, const std::function<bool(int block)>& meshed,
                        const std::function<PointF(std::size_t vertex)>& vertex, const std::function<PointF(std::size_t node)>& node,
                        const PartGeometry& part, double from, double length, double tolerance, double& at) {
  double best = DBL_MAX;
  const auto offer = [&](PointF p) {
    const double pos = PartPosition(part, p);
    if (pos > from + tolerance && pos < best && pos <= length + tolerance) best = pos;
  };
  std::vector<PointF> line;
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    // Only edges with a meshed block on exactly one side bound the region, so an edge between two
    // meshed blocks is passed over.
    if (edge.vertex[0] < 0 || edge.vertex[1] < 0 || meshed(edge.face[0]) == meshed(edge.face[1])) continue;
    line.assign(1, vertex(static_cast<std::size_t>(edge.vertex[0])));
    if (!edge.IsStraight())
      for (std::size_t k = 0; k < static_cast<std::size_t>(edge.InnerNodes()); ++k) line.push_back(node(L.EdgeNodeBase(e) + k));
    line.push_back(vertex(static_cast<std::size_t>(edge.vertex[1])));
    // End vertices are offered by distance as well, because a part that only touches a vertex may
    // yield no segment crossing. The output position is written only when something was found.
    for (const PointF& v : {line.front(), line.back()})
      if (PartDistance(v, part) <= tolerance) offer(v);
    for (std::size_t k = 0; k + 1 < line.size(); ++k)
      for (const PointF& x : IntersectPartWithSegment(part, line[k], line[k + 1], tolerance)) offer(x);
  }
  if (best == DBL_MAX) return false;
  at = best;
  return true;
}

}  // namespace kv::post
