// Triangulation and size refinement of block boundaries given as rings of points.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <thread>
#include <vector>

#include "model/mesh/block_triangulator.h"
#include "model/mesh/cdt2.h"

namespace ModelSpace {
namespace {

// A closed polygon through the corners, each side divided into equal pieces of at most h.
std::vector<BlockPoint> Polygon(const std::vector<BlockPoint>& corners, double h) {
  std::vector<BlockPoint> out;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    const BlockPoint a = corners[k], b = corners[(k + 1) % corners.size()];
    const int n = std::max(1, static_cast<int>(std::ceil(std::hypot(b.x - a.x, b.y - a.y) / h - 1e-9)));
    for (int j = 0; j < n; ++j) out.push_back({a.x + (b.x - a.x) * j / n, a.y + (b.y - a.y) * j / n});
  }
  return out;
}

std::vector<BlockPoint> Circle(double r, int n, bool clockwise) {
  std::vector<BlockPoint> out;
  for (int k = 0; k < n; ++k) {
    const double t = 2 * std::numbers::pi * k / n * (clockwise ? -1 : 1);
    out.push_back({r * std::cos(t), r * std::sin(t)});
  }
  return out;
}

double SignedArea(const std::vector<BlockPoint>& p, std::size_t from, std::size_t count) {
  double a = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const BlockPoint& u = p[from + k];
    const BlockPoint& v = p[from + (k + 1) % count];
    a += u.x * v.y - v.x * u.y;
  }
  return a / 2;
}

bool InsideRing(const std::vector<BlockPoint>& p, std::size_t from, std::size_t count, BlockPoint q) {
  bool in = false;
  for (std::size_t k = 0; k < count; ++k) {
    const BlockPoint& u = p[from + k];
    const BlockPoint& v = p[from + (k + 1) % count];
    if ((u.y > q.y) != (v.y > q.y) && q.x < u.x + (q.y - u.y) * (v.x - u.x) / (v.y - u.y)) in = !in;
  }
  return in;
}

struct Shape {
  const char* name;
  std::vector<BlockPoint> points;
  std::vector<int> rings;
};

// Checks what every mesh of a block must satisfy: positive counterclockwise triangles that
// tile the region exactly (nothing outside it, nothing missing), every interior edge used
// from both sides, every boundary segment from the inside only.
void CheckMesh(const Shape& s, const BlockMesh& m) {
  SCOPED_TRACE(s.name);
  const int n = static_cast<int>(s.points.size());
  ASSERT_EQ(m.boundaryCount, n);
  const auto at = [&](int k) { return k < n ? s.points[k] : m.interior.at(k - n); };
  std::vector<std::size_t> starts;
  std::vector<int> rings = s.rings.empty() ? std::vector<int>{n} : s.rings;
  // A point lies in the region when an odd number of rings encloses it (holes, islands).
  std::size_t from = 0;
  for (int r : rings) {
    starts.push_back(from);
    from += r;
  }
  const auto inRegion = [&](BlockPoint q) {
    int inside = 0;
    for (std::size_t r = 0; r < rings.size(); ++r) inside += InsideRing(s.points, starts[r], rings[r], q);
    return inside % 2 == 1;
  };
  double region = 0;
  for (std::size_t r = 0; r < rings.size(); ++r) {
    // A ring's depth is the number of other rings around it.
    int around = 0;
    for (std::size_t o = 0; o < rings.size(); ++o)
      if (o != r) around += InsideRing(s.points, starts[o], rings[o], s.points[starts[r]]);
    region += std::abs(SignedArea(s.points, starts[r], rings[r])) * (around % 2 == 0 ? 1 : -1);
  }
  for (const BlockPoint& q : m.interior) EXPECT_TRUE(inRegion(q));

  double covered = 0;
  const int edgeCount = n + static_cast<int>(m.interiorEdges.size());
  std::vector<int> uses(2 * edgeCount, 0);
  for (const BlockTriangle& t : m.triangles) {
    const BlockPoint a = at(t.node[0]), b = at(t.node[1]), c = at(t.node[2]);
    const double area = ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    ASSERT_GT(area, 0) << "inverted or flat triangle";
    covered += area;
    EXPECT_TRUE(inRegion({(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3}));
    for (int i = 0; i < 3; ++i) {
      const int h = t.half[i];
      ASSERT_GE(h, 0);
      ASSERT_LT(h, 2 * edgeCount);
      ++uses[h];
      // The half runs from node[i+2] to node[i+1].
      const int e = h / 2;
      int from = 0, to = 0;
      if (e < n) {
        std::size_t r = 0;
        while (r + 1 < starts.size() && static_cast<int>(starts[r + 1]) <= e) ++r;
        const int next = static_cast<int>(starts[r]) + (e - static_cast<int>(starts[r]) + 1) % rings[r];
        from = e, to = next;
      } else {
        from = m.interiorEdges[e - n][0], to = m.interiorEdges[e - n][1];
      }
      if (h & 1) std::swap(from, to);
      EXPECT_EQ(from, t.node[(i + 2) % 3]);
      EXPECT_EQ(to, t.node[(i + 1) % 3]);
    }
  }
  EXPECT_NEAR(covered, region, 1e-9 * std::max(1.0, region));
  for (int e = 0; e < edgeCount; ++e) {
    if (e < n)
      EXPECT_EQ(uses[2 * e] + uses[2 * e + 1], 1) << "boundary segment " << e;
    else
      EXPECT_TRUE(uses[2 * e] == 1 && uses[2 * e + 1] == 1) << "interior edge " << e;
  }
}

TEST(BlockTriangulation, UnitSquareIsTwoTriangles) {
  const std::vector<BlockPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  const BlockMesh m = TriangulateBlock(square);
  EXPECT_TRUE(m.interior.empty());
  EXPECT_EQ(m.triangles.size(), 2u);
  EXPECT_EQ(m.interiorEdges.size(), 1u);  // the diagonal, ratio exactly 4: never split
  CheckMesh({"square", square, {}}, m);
  // A counterclockwise ring is walked with the block on its left: the inside uses the
  // second halves of its segments.
  for (const BlockTriangle& t : m.triangles) {
    for (int h : t.half) {
      if (h < 8) {
        EXPECT_EQ(h & 1, 1);
      }
    }
  }
  EXPECT_NEAR(MinimumAngleDegrees(m, square), 45.0, 1e-9);
}

std::vector<Shape> Shapes() {
  std::vector<Shape> shapes;
  shapes.push_back({"fine square", Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.05), {}});
  shapes.push_back({"L shape", Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.1), {}});
  shapes.push_back({"clockwise L", Polygon({{0, 0}, {0, 2}, {1, 2}, {1, 1}, {2, 1}, {2, 0}}, 0.25), {}});
  {
    // One side fine, the others coarse.
    std::vector<BlockPoint> p;
    for (int j = 0; j < 100; ++j) p.push_back({j * 0.01, 0});
    for (int j = 0; j < 4; ++j) p.push_back({1, j * 0.25});
    for (int j = 0; j < 4; ++j) p.push_back({1 - j * 0.25, 1});
    for (int j = 0; j < 4; ++j) p.push_back({0, 1 - j * 0.25});
    shapes.push_back({"graded square", p, {}});
  }
  {
    std::vector<BlockPoint> p = Circle(1.0, 120, false);
    const std::vector<BlockPoint> hole = Circle(0.4, 48, true);
    p.insert(p.end(), hole.begin(), hole.end());
    shapes.push_back({"annulus", p, {120, 48}});
  }
  {
    // A square with a square hole holding a square island.
    std::vector<BlockPoint> p = Polygon({{0, 0}, {3, 0}, {3, 3}, {0, 3}}, 0.3);
    const int outer = static_cast<int>(p.size());
    const std::vector<BlockPoint> hole = Polygon({{0.5, 0.5}, {0.5, 2.5}, {2.5, 2.5}, {2.5, 0.5}}, 0.3);
    p.insert(p.end(), hole.begin(), hole.end());
    const std::vector<BlockPoint> island = Polygon({{1, 1}, {2, 1}, {2, 2}, {1, 2}}, 0.3);
    p.insert(p.end(), island.begin(), island.end());
    shapes.push_back({"hole with island", p, {outer, static_cast<int>(hole.size()), static_cast<int>(island.size())}});
  }
  return shapes;
}

TEST(BlockTriangulation, MeshesTileTheRegionWithPositiveTriangles) {
  for (const Shape& s : Shapes()) {
    const BlockMesh m = TriangulateBlock(s.points, s.rings);
    EXPECT_FALSE(m.interior.empty()) << s.name;
    CheckMesh(s, m);
    const double angle = MinimumAngleDegrees(m, s.points);
    EXPECT_GT(angle, 0) << s.name;
    RecordProperty(std::string("min_angle_") + s.name, std::to_string(angle));
  }
}

TEST(BlockTriangulation, IslandInHoleIsMeshedAgain) {
  const Shape s = Shapes().back();
  const BlockMesh m = TriangulateBlock(s.points, s.rings);
  double area = 0;
  const int n = m.boundaryCount;
  const auto at = [&](int k) { return k < n ? s.points[k] : m.interior[k - n]; };
  for (const BlockTriangle& t : m.triangles) {
    const BlockPoint a = at(t.node[0]), b = at(t.node[1]), c = at(t.node[2]);
    const BlockPoint g{(a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3};
    if (g.x > 1 && g.x < 2 && g.y > 1 && g.y < 2)
      area += ((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  EXPECT_NEAR(area, 1.0, 1e-9);
}

// Every interior edge of a refined block ends within sqrt(2) of the geometric mean of its
// ends' targets, and the target lengths follow the boundary.
TEST(BlockTriangulation, RefinementFollowsTheSpacing) {
  for (const Shape& s : Shapes()) {
    SCOPED_TRACE(s.name);
    CDT2 cdt(s.points, s.rings);
    cdt.RefineBySize();
    int checked = 0;
    for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
      const auto f = e->first;
      const auto n = f->neighbor(e->second);
      if (f->regionMark != 0 || n->regionMark != 0 || cdt.is_constrained(*e)) continue;
      const auto a = f->vertex(CDT2::cw(e->second)), b = f->vertex(CDT2::ccw(e->second));
      EXPECT_LE(CDT2::Ratio(a, b), 4.0);
      ++checked;
    }
    EXPECT_GT(checked, 0);
    for (const auto v : cdt.Vertices()) EXPECT_GT(v->size, 0);
  }
  // Uniform boundary spacing h: every target is h, every interior edge at most sqrt(2) h,
  // and the fine side of the graded square keeps short edges near it.
  const Shape square = Shapes()[0];
  const BlockMesh m = TriangulateBlock(square.points);
  const int n = m.boundaryCount;
  const auto at = [&](int k) { return k < n ? square.points[k] : m.interior[k - n]; };
  for (const auto& e : m.interiorEdges) {
    const BlockPoint a = at(e[0]), b = at(e[1]);
    EXPECT_LE(std::hypot(b.x - a.x, b.y - a.y), std::sqrt(2.0) * 0.05 * (1 + 1e-12));
  }
  const Shape graded = Shapes()[3];
  const BlockMesh g = TriangulateBlock(graded.points);
  const int gn = g.boundaryCount;
  const auto gat = [&](int k) { return k < gn ? graded.points[k] : g.interior[k - gn]; };
  // Mean interior edge length in a band along the fine side and in the upper half.
  double fineSum = 0, coarseSum = 0;
  int fineCount = 0, coarseCount = 0;
  for (const auto& e : g.interiorEdges) {
    const BlockPoint a = gat(e[0]), b = gat(e[1]);
    const double len = std::hypot(b.x - a.x, b.y - a.y), y = (a.y + b.y) / 2;
    if (y < 0.05) fineSum += len, ++fineCount;
    if (y > 0.5) coarseSum += len, ++coarseCount;
  }
  ASSERT_GT(fineCount, 0);
  ASSERT_GT(coarseCount, 0);
  EXPECT_LT(fineSum / fineCount * 3, coarseSum / coarseCount);
}

TEST(BlockTriangulation, SplitPointDividesByTargetsAndTakesTheirMean) {
  const std::vector<BlockPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  CDT2 cdt(square, {});
  cdt.AssignVertexSizes();
  cdt.MarkRegions();
  for (const auto v : cdt.Vertices()) EXPECT_DOUBLE_EQ(v->size, 1.0);
  // Find the diagonal and give its ends different targets.
  for (auto e = cdt.finite_edges_begin(); e != cdt.finite_edges_end(); ++e) {
    if (cdt.is_constrained(*e)) continue;
    const auto f = e->first;
    const int i = e->second;
    const auto a = f->vertex(CDT2::cw(i)), b = f->vertex(CDT2::ccw(i));
    a->size = 0.04;  // ha = 0.2
    b->size = 0.64;  // hb = 0.8
    const auto pa = a->point(), pb = b->point();
    const auto v = cdt.SplitWorstEdge(f, i);
    ASSERT_NE(v, CDT2::Vertex_handle());
    EXPECT_EQ(v->pointNumber, -1);
    EXPECT_NEAR(v->size, 0.16, 1e-15);
    const double ap = std::hypot(v->point().x() - pa.x(), v->point().y() - pa.y());
    const double pbd = std::hypot(pb.x() - v->point().x(), pb.y() - v->point().y());
    EXPECT_NEAR(ap / pbd, 0.25, 1e-12);
    break;
  }
  EXPECT_EQ(cdt.number_of_vertices(), 5u);
}

bool SameMesh(const BlockMesh& a, const BlockMesh& b) {
  if (a.boundaryCount != b.boundaryCount || a.interior != b.interior || a.interiorEdges != b.interiorEdges ||
      a.triangles.size() != b.triangles.size())
    return false;
  for (std::size_t k = 0; k < a.triangles.size(); ++k)
    if (!std::equal(a.triangles[k].node, a.triangles[k].node + 3, b.triangles[k].node) ||
        !std::equal(a.triangles[k].half, a.triangles[k].half + 3, b.triangles[k].half))
      return false;
  return true;
}

// The triangles as sets of corners, whatever the order the library keeps its faces in.
std::vector<std::array<int, 3>> Corners(const BlockMesh& m) {
  std::vector<std::array<int, 3>> out;
  for (const BlockTriangle& t : m.triangles) {
    std::array<int, 3> c{t.node[0], t.node[1], t.node[2]};
    std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
    out.push_back(c);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The heap reaches the mesh a full rescan after every split reaches (the same worst edge
// each time, ties to the edge with the older ends).
TEST(BlockTriangulation, HeapRefinementEqualsFullRescan) {
  const std::vector<BlockPoint> l = Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.2);
  CDT2 reference(l, {});
  reference.AssignVertexSizes();
  reference.MarkRegions();
  for (int guard = 0; guard < 100000; ++guard) {
    double best = 4.0;
    std::uint32_t ba = 0, bb = 0;
    CDT2::Face_handle bf;
    int bi = -1;
    for (auto f = reference.finite_faces_begin(); f != reference.finite_faces_end(); ++f) {
      if (f->regionMark != 0) continue;
      for (int i = 0; i < 3; ++i) {
        if (f->is_constrained(i) || f->neighbor(i)->regionMark != 0) continue;
        const auto a = f->vertex(CDT2::cw(i)), b = f->vertex(CDT2::ccw(i));
        const double r = CDT2::Ratio(a, b);
        const std::uint32_t lo = std::min(a->id, b->id), hi = std::max(a->id, b->id);
        if (r > best || (bi >= 0 && r == best && (lo < ba || (lo == ba && hi < bb)))) {
          best = r, ba = lo, bb = hi, bf = f, bi = i;
        }
      }
    }
    if (bi < 0) break;
    reference.SplitWorstEdge(bf, bi);
  }
  const BlockMesh expected = reference.Extract();
  const BlockMesh got = TriangulateBlock(l);
  ASSERT_EQ(got.interior.size(), expected.interior.size());
  EXPECT_EQ(got.interior, expected.interior);
  EXPECT_EQ(Corners(got), Corners(expected));
  EXPECT_GT(got.interior.size(), 10u);
}

TEST(BlockTriangulation, SameBoundaryGivesTheSameMesh) {
  for (const Shape& s : Shapes()) {
    const BlockMesh first = TriangulateBlock(s.points, s.rings);
    const BlockMesh second = TriangulateBlock(s.points, s.rings);
    EXPECT_TRUE(SameMesh(first, second)) << s.name;
    // Extracting one triangulation again numbers it the same way.
    CDT2 cdt(s.points, s.rings);
    cdt.RefineBySize();
    const BlockMesh once = cdt.Extract();
    EXPECT_TRUE(SameMesh(once, first)) << s.name;
    EXPECT_TRUE(SameMesh(cdt.Extract(), once)) << s.name;
  }
}

// Large requests are carved from shared chunks: blocks never overlap, survive the release of
// others, and a chunk goes back when its last block does, whatever the order.
TEST(BlockTriangulation, ArenaBlocksAreDisjointAndChunksGoBack) {
  using namespace cdt2_detail;
  ASSERT_EQ(ArenaChunkCount(), 0u);
  const std::vector<std::size_t> sizes{100, 70000, 1u << 20, 5u << 20, 40u << 20, 300000, 64u << 10};
  std::vector<unsigned char*> blocks;
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    blocks.push_back(static_cast<unsigned char*>(ArenaAllocate(sizes[k], 64)));
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(blocks.back()) % 64, 0u);
    std::memset(blocks.back(), static_cast<int>(k + 1), sizes[k]);
  }
  EXPECT_GE(ArenaChunkCount(), 2u);  // the 40 MiB block does not fit the first chunk
  for (std::size_t k : {3u, 0u, 5u}) {
    ArenaRelease(blocks[k], sizes[k], 64);
    blocks[k] = nullptr;
  }
  for (std::size_t k = 0; k < sizes.size(); ++k) {
    if (!blocks[k]) continue;
    EXPECT_EQ(blocks[k][0], k + 1);
    EXPECT_EQ(blocks[k][sizes[k] - 1], k + 1) << "block " << k << " was overwritten";
  }
  for (std::size_t k = 0; k < sizes.size(); ++k)
    if (blocks[k]) ArenaRelease(blocks[k], sizes[k], 64);
  EXPECT_EQ(ArenaChunkCount(), 0u);
}

// Blocks big enough for their storage to come from the arena, meshed on four threads at once:
// each mesh is the one meshed alone, and all memory goes back.
TEST(BlockTriangulation, LargeBlocksMeshedAtOnceOnSeveralThreads) {
  Shape annulus{"annulus", Circle(1, 600, false), {600, 300}};
  const std::vector<BlockPoint> hole = Circle(0.5, 300, true);
  annulus.points.insert(annulus.points.end(), hole.begin(), hole.end());
  {
    CDT2 cdt(annulus.points, annulus.rings);
    cdt.RefineBySize();
    EXPECT_GE(cdt2_detail::ArenaChunkCount(), 1u);
  }
  EXPECT_EQ(cdt2_detail::ArenaChunkCount(), 0u);
  const BlockMesh alone = TriangulateBlock(annulus.points, annulus.rings);
  ASSERT_GT(alone.triangles.size(), 40000u);
  CheckMesh(annulus, alone);
  std::vector<BlockMesh> meshes(4);
  std::vector<std::thread> threads;
  for (BlockMesh& m : meshes) threads.emplace_back([&] { m = TriangulateBlock(annulus.points, annulus.rings); });
  for (std::thread& t : threads) t.join();
  for (const BlockMesh& m : meshes) EXPECT_TRUE(SameMesh(m, alone));
  EXPECT_EQ(cdt2_detail::ArenaChunkCount(), 0u);
}

TEST(BlockTriangulation, BadBoundariesAreRefused) {
  using R = BlockMeshError::Reason;
  struct Case {
    const char* name;
    std::vector<BlockPoint> points;
    std::vector<int> rings;
    R reason;
  };
  const std::vector<Case> cases{
      {"bow tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, {}, R::CrossingBoundary},
      {"crossing hole", {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {5, 2}, {1, 3}}, {4, 3}, R::CrossingBoundary},
      {"repeated point", {{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {1, 1}}, {}, R::RepeatedPoint},
      {"point on a segment", {{0, 0}, {2, 0}, {2, 2}, {1, 0}, {0, 2}}, {}, R::BoundaryTouch},
      {"segment through a point", {{1, 0}, {1, 1}, {2, 2}, {2, 0}, {0, 0}, {0, 2}}, {}, R::BoundaryTouch},
  };
  for (const Case& c : cases) {
    try {
      TriangulateBlock(c.points, c.rings);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const BlockMeshError& e) {
      EXPECT_EQ(e.reason(), c.reason) << c.name << ": " << e.what();
    }
  }
  EXPECT_THROW(TriangulateBlock(Circle(1, 8, false), std::vector<int>{5, 2}), std::invalid_argument);
  EXPECT_THROW(TriangulateBlock(Circle(1, 8, false), std::vector<int>{3, 3}), std::invalid_argument);
}

TEST(BlockTriangulation, DegenerateBoundariesGiveNoTriangles) {
  const std::vector<std::vector<BlockPoint>> cases{
      {}, {{0, 0}}, {{0, 0}, {1, 0}}, {{0, 0}, {1, 0}, {2, 0}}, {{0, 0}, {1, 1}, {3, 3}, {2, 2}}};
  for (const auto& c : cases) {
    const BlockMesh m = TriangulateBlock(c);
    EXPECT_EQ(m.boundaryCount, static_cast<int>(c.size()));
    EXPECT_TRUE(m.triangles.empty());
    EXPECT_TRUE(m.interior.empty());
    EXPECT_EQ(MinimumAngleDegrees(m, c), 0.0);
  }
}

}  // namespace
}  // namespace ModelSpace
