/*
 * Turns a point into a model object and then into a place in a block's mesh. PickModelObject tries
 * vertices, edges and blocks in that order, and LocateInBlock takes its result and finds the
 * matching node, mesh edge or triangle in one block's table. Both build on EdgePolyline, which
 * gives an edge as points in document units, so the points, the tolerances and p must share that
 * unit. With snap set, p itself is moved, and later calls see the moved point. CopyAsChain and
 * ModelToDeviceRect stand apart from this path.
 */
#include "post/values/picking.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "post/generaldoc/general_document.h"

namespace kv::post::values {

namespace {

/// The polyline of a model edge from its start vertex (inner nodes included), document units.
std::vector<Vec2f> EdgePolyline(const ResultsDocument& doc, int e) {
  const MeshEdge& edge = doc.Mesh().edges[static_cast<std::size_t>(e)];
  // Vertex coordinates are used as the document returns them, but the inner nodes are stored in
  // another scale and need this factor to join up with them.
  const double u = 1 / LengthUnitFactor(doc.LengthUnit());
  std::vector<Vec2f> pts;
  pts.push_back({doc.VertexX(static_cast<std::size_t>(edge.vertex[0])), doc.VertexY(static_cast<std::size_t>(edge.vertex[0]))});
  // Inner nodes are stored flat as x, y pairs; the second condition stops before a pair that the
  // array does not hold completely.
  for (int i = 0; i < edge.InnerNodes() && 2 * static_cast<std::size_t>(i) + 1 < edge.inner.size(); ++i)
    pts.push_back({static_cast<float>(edge.inner[2 * static_cast<std::size_t>(i)] * u),
                   static_cast<float>(edge.inner[2 * static_cast<std::size_t>(i) + 1] * u)});
  pts.push_back({doc.VertexX(static_cast<std::size_t>(edge.vertex[1])), doc.VertexY(static_cast<std::size_t>(edge.vertex[1]))});
  return pts;
}

// `local` indexes the block's own node list; the node number found there indexes the document's
// coordinates.
Vec2f Corner(const ResultsDocument& doc, const BlockTable& t, std::int32_t local) {
  const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(local)]);
  return {doc.NodeX(n), doc.NodeY(n)};
}

}  // namespace

int ClassifyBlockPoint(const ResultsDocument& doc, int block, Vec2f p) {
  const ResultsMesh& m = doc.Mesh();
  if (block < 0 || static_cast<std::size_t>(block) >= m.blocks.size() || m.blocks[static_cast<std::size_t>(block)].start < 0)
    return -1;
  if (doc.BlockMeshed(static_cast<std::size_t>(block))) {
    // A cheap rejection by the box (xmin, ymin, xmax, ymax) before the ring is built. The negated
    // test also rejects a NaN coordinate.
    const float* b = doc.Table(static_cast<std::size_t>(block)).bounds;
    if (!(p.x >= b[0] && p.x <= b[2] && p.y >= b[1] && p.y <= b[3])) return -1;
  }
  // The boundary ring of meshed edges as one closed polyline per loop walk.
  std::vector<Vec2f> ring;
  // Each value is an edge end, 2e + side: the upper bits select the edge, and bit 0 says that the
  // loop runs it from its second vertex to its first.
  for (std::int32_t end : m.Loop(static_cast<std::size_t>(block))) {
    const MeshEdge& e = m.edges[static_cast<std::size_t>(end >> 1)];
    if (e.innerCount < 0) continue;
    std::vector<Vec2f> pts = EdgePolyline(doc, end >> 1);
    if (end & 1) std::reverse(pts.begin(), pts.end());
    // The last point is left out because the next edge of the loop starts with it; keeping it
    // would put a zero-length segment into the ring.
    ring.insert(ring.end(), pts.begin(), pts.end() - 1);
  }
  return ClassifyPoint(ring, p);
}

// Takes the first segment within reach in polyline order, which need not be the nearest one.
bool EdgeIsNear(const ResultsDocument& doc, int e, Vec2f& p, double t, bool snap) {
  const std::vector<Vec2f> pts = EdgePolyline(doc, e);
  for (std::size_t i = 1; i < pts.size(); ++i)
    if (NearSegment(p, pts[i - 1], pts[i], t, snap)) return true;
  // On the outer side of a bend, p can be close to the corner while its perpendicular foot falls
  // beyond the ends of both segments, so inner nodes get a test of their own. The two end vertices
  // are not tested here.
  for (std::size_t i = 1; i + 1 < pts.size(); ++i)
    if (std::hypot(static_cast<double>(p.x) - pts[i].x, static_cast<double>(p.y) - pts[i].y) < t) {
      if (snap) p = pts[i];
      return true;
    }
  return false;
}

// The first hit in index order wins within each kind, not the closest. Vertices reach twice as far
// as edges: with t = 3 a vertex takes a point less than 6 away. Objects with the hidden flag use
// auxT in place of t. A block hit never moves p.
PickResult PickModelObject(const ResultsDocument& doc, Vec2f& p, double t, double auxT, bool snap) {
  const ResultsMesh& m = doc.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (m.vertices[v].firstEnd < 0) continue;
    const bool pass = m.vertices[v].fileFlags & ModelSpace::kFileNodeHidden;
    const Vec2f q{doc.VertexX(v), doc.VertexY(v)};
    if (std::hypot(static_cast<double>(p.x) - q.x, static_cast<double>(p.y) - q.y) < 2 * (pass ? auxT : t)) {
      if (snap) p = q;
      return {PickFlags::kVertex, static_cast<int>(v)};
    }
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (m.edges[e].innerCount < 0) continue;
    const bool hidden = m.edges[e].fileFlags & ModelSpace::kFileEdgeHidden;
    if (EdgeIsNear(doc, static_cast<int>(e), p, hidden ? auxT : t, snap)) return {PickFlags::kEdge, static_cast<int>(e)};
  }
  // Meshed blocks are all tried before the unmeshed ones, so where both hold p the meshed one is
  // returned. A point on the boundary counts as a hit.
  for (int pass = 0; pass < 2; ++pass)
    for (std::size_t b = 0; b < m.blocks.size(); ++b) {
      if (doc.BlockMeshed(b) != (pass == 0)) continue;
      if (ClassifyBlockPoint(doc, static_cast<int>(b), p) >= 0) return {PickFlags::kBlock, static_cast<int>(b)};
    }
  return {};
}

int FindTriangle(const ResultsDocument& doc, int block, Vec2f p) {
  if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) return -1;
  const BlockTable& t = doc.Table(static_cast<std::size_t>(block));
  for (std::size_t k = 0; k < t.triangles.size(); ++k) {
    const Vec2f a = Corner(doc, t, t.triangles[k][0]), b = Corner(doc, t, t.triangles[k][1]), c = Corner(doc, t, t.triangles[k][2]);
    // Twice the signed area of (p, u, v), computed in double from the float coordinates; it is not
    // negative when p is on the left of u to v or on that line.
    auto cross = [&](Vec2f u, Vec2f v) {
      return (static_cast<double>(u.x) - p.x) * (static_cast<double>(v.y) - p.y) -
             (static_cast<double>(v.x) - p.x) * (static_cast<double>(u.y) - p.y);
    };
    // Holds for counter-clockwise corners. For (0,0), (2,0), (0,2) and p = (1,0) the products are
    // 0, 2 and 2, so a point on a side is accepted, and of two triangles sharing it the earlier in
    // the table is returned.
    if (cross(a, b) >= 0 && cross(b, c) >= 0 && cross(c, a) >= 0) return static_cast<int>(k);
  }
  return -1;
}

// Unlike FindTriangle, this can give -1 for a point on the block's outer boundary, when the edge
// there runs in the direction that the rule assigns to a neighbour and no neighbour exists.
int TriangleByEdgeRule(const ResultsDocument& doc, int block, Vec2f p) {
  if (block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) return -1;
  const BlockTable& t = doc.Table(static_cast<std::size_t>(block));
  for (std::size_t k = 0; k < t.triangles.size(); ++k)
    if (PointInTriangle(Corner(doc, t, t.triangles[k][0]), Corner(doc, t, t.triangles[k][1]), Corner(doc, t, t.triangles[k][2]), p))
      return static_cast<int>(k);
  return -1;
}

BlockLocation LocateInBlock(const ResultsDocument& doc, Vec2f& p, int block, const PickResult& pick, double t, bool snap) {
  BlockLocation out;
  out.block = block;
  // A pick of kNothing ends here too, without a triangle search; the result then carries only the
  // block number.
  if (pick.flags == PickFlags::kNothing || block < 0 || !doc.BlockMeshed(static_cast<std::size_t>(block))) return out;
  const BlockTable& tab = doc.Table(static_cast<std::size_t>(block));
  auto nodeAt = [&](Vec2f q) {
    for (std::size_t k = 0; k < tab.node.size(); ++k)
      if (Corner(doc, tab, static_cast<std::int32_t>(k)).x == q.x && Corner(doc, tab, static_cast<std::int32_t>(k)).y == q.y)
        return static_cast<int>(k);
    return -1;
  };
  if (pick.flags == PickFlags::kVertex) {
    const Vec2f v{doc.VertexX(static_cast<std::size_t>(pick.object)), doc.VertexY(static_cast<std::size_t>(pick.object))};
    const int k = nodeAt(v);
    if (k < 0) return out;
    if (snap) p = v;
    out.flags = LocationFlags::kNode, out.object = k;
    return out;
  }
  if (pick.flags == PickFlags::kEdge) {
    const std::vector<Vec2f> pts = EdgePolyline(doc, pick.object);
    std::vector<int> nodes;
    // nodes runs parallel to pts, so index i below means the same point in both.
    for (const Vec2f& q : pts) nodes.push_back(nodeAt(q));
    if (std::find(nodes.begin(), nodes.end(), -1) != nodes.end()) return out;  // the edge is not on this block
    for (std::size_t i = 0; i + 1 < pts.size(); ++i) {
      // Both ends are tested before the segment between them, so near an end the node is reported
      // rather than the mesh edge.
      for (std::size_t j : {i, i + 1})
        if (std::hypot(static_cast<double>(p.x) - pts[j].x, static_cast<double>(p.y) - pts[j].y) < t) {
          if (snap) p = pts[j];
          out.flags = LocationFlags::kNode, out.object = nodes[j];
          return out;
        }
      if (NearSegment(p, pts[i + 1], pts[i], t, snap)) {
        out.flags = LocationFlags::kMeshEdge, out.object = nodes[i], out.second = nodes[i + 1];
        return out;
      }
    }
    return out;
  }
  const int tri = FindTriangle(doc, block, p);
  if (tri >= 0) out.flags = LocationFlags::kTriangle, out.object = tri;
  return out;
}

EdgeChain CopyAsChain(const ResultsDocument& doc, int edge) {
  const ResultsMesh& m = doc.Mesh();
  auto pass = [&](int v) { return (m.vertices[static_cast<std::size_t>(v)].fileFlags & ModelSpace::kFileNodeHidden) != 0; };
  auto hidden = [&](int end) { return (m.edges[static_cast<std::size_t>(end >> 1)].fileFlags & ModelSpace::kFileEdgeHidden) != 0; };
  // From an end, continue over pass-through vertices at its far end.
  auto follow = [&](int end) {
    // The walk stops at the first vertex without the pass flag. The guard bounds it by the number
    // of edges, as a closed chain of pass-through vertices would otherwise never end.
    for (std::size_t guard = 0; guard < m.edges.size() && pass(m.FarVertex(end)); ++guard) {
      int next = m.Next(end ^ 1);
      // end ^ 1 is the same edge seen from the far vertex. Next steps on from it to another end
      // there, passing over hidden edges; coming back to the starting end means there is nothing
      // to continue on.
      for (std::size_t g = 0; next >= 0 && next != (end ^ 1) && hidden(next) && g < m.edges.size(); ++g) next = m.Next(next);
      if (next < 0 || next == (end ^ 1)) break;
      end = next;
    }
    return end;
  };
  EdgeChain c;
  c.last = follow(2 * edge);
  // Walks backwards from the opposite end, then flips the result so that it points along the
  // chain. For edge 5 between two ordinary vertices, last is 10 and first is 11 ^ 1 = 10.
  c.first = follow(2 * edge + 1) ^ 1;
  return c;
}

DeviceRect ModelToDeviceRect(const std::array<float, 4>& box, double s, float ox, float oy) {
  // floor rather than a cast, which would round negative coordinates towards zero and shift them
  // by a pixel. The box (0.25, 0.5, 1.75, 2) with s = 10 and no offsets gives left 2, top 4, right
  // 18, bottom 20, with top and right widened by one.
  auto at = [s](float v, float o) { return static_cast<long>(std::floor(static_cast<float>(v * s) + o)); };
  return {at(box[0], ox), at(box[1], oy) - 1, at(box[2], ox) + 1, at(box[3], oy)};
}

}  // namespace kv::post::values
