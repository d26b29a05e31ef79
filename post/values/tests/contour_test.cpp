// The contour model's edits as tables (drawn parts and arcs, closure, signed areas, reversal,
// normals, lengths, the crossing rule, states, undo steps, locking) and, on a solved two-block
// model, edge chains and picking: vertices before edges, the block boundary test, triangles by
// table order and by the shared-edge rule.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/contour.h"
#include "post/values/picking.h"
#include "post/values/point_locator.h"

#include <random>
#include "data/kinds/item_codes.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::values;
using post_test::SolvedProblem;

constexpr double kPi = std::numbers::pi;

Contour Polygon(std::initializer_list<Vec2f> corners, double tolerance = 0) {
  Contour k;
  k.pickTolerance = tolerance;
  Branch& b = k.AddBranch();
  std::vector<Vec2f> p(corners);
  for (std::size_t i = 0; i < p.size(); ++i) k.AddPart(b, p[i], {}, p[(i + 1) % p.size()], {}, 0);
  k.Recalc();
  return k;
}

TEST(ContourModel, ArcsFromTheirAngle) {
  struct Case {
    double angle;
    float cx, cy;
    bool clockwise;
  } cases[] = {{kPi / 2, 0.5f, 0.5f, false}, {-kPi / 2, 0.5f, -0.5f, true}, {kPi, 0.5f, 0, false}, {-kPi, 0.5f, 0, true}};
  for (const Case& c : cases) {
    Contour k;
    Branch& b = k.AddBranch();
    const LinePart& p = k.AddPart(b, {0, 0}, {}, {1, 0}, {}, c.angle);
    EXPECT_NEAR(p.centre.x, c.cx, 1e-6) << c.angle;
    EXPECT_NEAR(p.centre.y, c.cy, 1e-6) << c.angle;
    EXPECT_NEAR(p.radius, std::hypot(0.5, c.cy), 1e-6);
    EXPECT_EQ(p.Clockwise(), c.clockwise);
    EXPECT_NEAR(p.Sweep(), std::fabs(c.angle), 1e-6);
    EXPECT_NEAR(p.Length(), std::fabs(c.angle) * p.radius, 1e-6);
  }
}

TEST(ContourModel, ClosureAreasAndReversal) {
  Contour square = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_TRUE(square.Branches()[0].Closed());
  EXPECT_NEAR(square.area, 1, 1e-12);
  EXPECT_NEAR(square.length, 4, 1e-12);
  Contour::Reverse(square.Branches()[0]);
  square.Recalc();
  EXPECT_NEAR(square.area, -1, 1e-12);
  EXPECT_EQ(square.Branches()[0].parts[0].start.x, 0);
  EXPECT_EQ(square.Branches()[0].parts[0].end.y, 1);
  // A half disk: a segment and an arc of 180 degrees back.
  const float r = 2;
  Contour half;
  Branch& b = half.AddBranch();
  half.AddPart(b, {-r, 0}, {}, {r, 0}, {}, 0);
  const LinePart& arc = half.AddPart(b, {r, 0}, {}, {-r, 0}, {}, kPi);
  EXPECT_NEAR(arc.centre.x, 0, 1e-6);
  EXPECT_NEAR(arc.centre.y, 0, 1e-6);
  half.Recalc();
  EXPECT_TRUE(half.Branches()[0].Closed());
  EXPECT_NEAR(half.area, kPi * r * r / 2, 1e-5);
  EXPECT_NEAR(half.length, 2 * r + kPi * r, 1e-5);
  Contour::Reverse(half.Branches()[0]);
  half.Recalc();
  EXPECT_TRUE(half.Branches()[0].parts[0].Clockwise());
  EXPECT_NEAR(half.area, -kPi * r * r / 2, 1e-5);
  // A quarter disk, and the same turned round: a clockwise arc bounds the same area.
  Contour quarter;
  Branch& q = quarter.AddBranch();
  quarter.AddPart(q, {0, 0}, {}, {r, 0}, {}, 0);
  quarter.AddPart(q, {r, 0}, {}, {0, r}, {}, kPi / 2);
  quarter.AddPart(q, {0, r}, {}, {0, 0}, {}, 0);
  quarter.Recalc();
  EXPECT_NEAR(quarter.area, kPi * r * r / 4, 1e-5);
  Contour::Reverse(quarter.Branches()[0]);
  quarter.Recalc();
  EXPECT_TRUE(quarter.Branches()[0].parts[1].Clockwise());
  EXPECT_NEAR(quarter.area, -kPi * r * r / 4, 1e-5);
  // A full drawn circle.
  Contour circle;
  Branch& c = circle.AddBranch();
  circle.AddPart(c, {1, 0}, {}, {-1, 0}, {}, kPi);
  circle.AddPart(c, {-1, 0}, {}, {1, 0}, {}, kPi);
  circle.Recalc();
  EXPECT_NEAR(circle.area, kPi, 1e-5);
}

TEST(ContourModel, DrawnLoopsCloseWithinTwoPickTolerances) {
  struct Case {
    Vec2f end;
    Snap startSnap;
    bool closed;
  } cases[] = {{{0.05f, 0.02f}, {}, true}, {{0.3f, 0.02f}, {}, false}, {{0.05f, 0.02f}, {2, 7}, false}};
  for (const Case& c : cases) {
    Contour k;
    k.pickTolerance = 0.1;
    Branch& b = k.AddBranch();
    k.AddPart(b, {0, 0}, c.startSnap, {1, 0}, {}, 0);
    k.AddPart(b, {1, 0}, {}, {1, 1}, {}, 0);
    k.AddPart(b, {1, 1}, {}, c.end, {}, 0);
    k.Recalc();
    EXPECT_EQ(k.Branches()[0].Closed(), c.closed) << c.end.x;
    if (c.closed) {
      EXPECT_EQ(k.Branches()[0].parts.back().end.x, 0);  // moved onto the start
      EXPECT_NEAR(k.area, 0.5, 1e-9);
    } else {
      EXPECT_EQ(k.area, 0);
    }
  }
  // Both ends at vertices: closed only when it is the same vertex.
  Contour k;
  Branch& b = k.AddBranch();
  k.AddPart(b, {0, 0}, {2, 3}, {1, 0}, {}, 0);
  k.AddPart(b, {1, 0}, {}, {0.01f, 0}, {2, 4}, 0);
  k.pickTolerance = 1;
  k.Recalc();
  EXPECT_FALSE(k.Branches()[0].Closed());
  k.Branches()[0].parts.back().endSnap = {2, 3};
  k.Recalc();
  EXPECT_TRUE(k.Branches()[0].Closed());
}

TEST(ContourModel, NormalsLengthsAndTheCrossingRule) {
  Contour line;
  Branch& b = line.AddBranch();
  line.AddPart(b, {0, 0}, {}, {1, 0}, {}, 0);
  line.AddPart(b, {1, 0}, {}, {2, 0}, {}, 0);
  line.AddPart(b, {2, 0}, {}, {2, 1}, {}, 0);
  line.Recalc();
  const Branch& br = line.Branches()[0];
  Vec2f n = br.NormalAt(0, {1, 0});  // collinear joint: both parts' normal
  EXPECT_NEAR(n.x, 0, 1e-7);
  EXPECT_NEAR(n.y, -1, 1e-7);
  n = br.NormalAt(1, {2, 0});  // right-angle corner: the part's own normal
  EXPECT_NEAR(n.y, -1, 1e-7);
  n = br.NormalAt(2, {2, 0});
  EXPECT_NEAR(n.x, 1, 1e-7);
  EXPECT_NEAR(br.LengthUpTo(2, {2, 0.5f}), 2.5, 1e-9);
  EXPECT_NEAR(br.LengthUpTo(9, {2, 0.5f}), 3, 1e-9);
  EXPECT_NEAR(br.LengthToPoint({2, 0}), 2, 1e-9);
  // An arc's length to a point and its normal (outwards for a counter-clockwise arc).
  Contour arc;
  Branch& a = arc.AddBranch();
  const LinePart& p = arc.AddPart(a, {1, 0}, {}, {-1, 0}, {}, kPi);
  EXPECT_NEAR(p.LengthTo({0, 1}), kPi / 2, 1e-6);
  EXPECT_NEAR(p.LengthTo({0.5f, -0.1f}), 0, 1e-9);  // outside the span, nearer the start
  EXPECT_NEAR(p.OwnNormalAt({0, 1}).y, 1, 1e-6);
  // The crossing rule over straight parts and arcs.
  const Contour square = Polygon({{0, 0}, {2, 0}, {2, 2}, {0, 2}});
  Contour disk;
  Branch& d = disk.AddBranch();
  disk.AddPart(d, {1, 0}, {}, {-1, 0}, {}, kPi);
  disk.AddPart(d, {-1, 0}, {}, {1, 0}, {}, kPi);
  disk.Recalc();
  struct Case {
    const Contour* k;
    Vec2f p;
    int expected;
  } cases[] = {{&square, {1, 1}, 2}, {&square, {3, 1}, 0}, {&square, {2, 1}, 1}, {&square, {0, 0}, 1},
               {&disk, {0, 0}, 2},   {&disk, {0.5f, 0.5f}, 2}, {&disk, {0, 0.99f}, 2}, {&disk, {0, -1.2f}, 0},
               {&disk, {1.5f, 0}, 0}, {&disk, {0.9f, -0.3f}, 2}};
  for (const Case& c : cases) EXPECT_EQ(c.k->Branches()[0].ContainsPoint(c.p), c.expected) << c.p.x << "," << c.p.y;
}

TEST(ContourModel, StatesStepsLockingScaleAndCopy) {
  Contour k;
  EXPECT_EQ(k.GetState(), ContourState::kEmpty);
  Branch& b = k.AddBranch();
  k.AddPart(b, {0, 0}, {}, {1, 0}, {}, 0);
  k.Recalc();
  EXPECT_EQ(k.GetState(), ContourState::kOpen);
  k.Branches()[0].parts.back().endSnap = {2, 1};
  EXPECT_EQ(k.GetState(), ContourState::kOpenAtVertex);
  k.AddPart(k.Branches()[0], {1, 0}, {}, {0, 0}, {}, kPi);
  k.Recalc();
  EXPECT_EQ(k.GetState(), ContourState::kMixed);  // closed, with drawn parts
  // Undo steps: one drawn part at a time.
  EXPECT_TRUE(k.RemoveLastStep(0));
  EXPECT_EQ(k.TotalPartCount(), 1u);
  k.Lock();
  EXPECT_TRUE(k.RemoveLastStep(0));  // a locked contour keeps its last part
  EXPECT_EQ(k.TotalPartCount(), 1u);
  k.Clear();
  EXPECT_EQ(k.BranchCount(), 1u);
  EXPECT_FALSE(k.Unlock());
  EXPECT_FALSE(k.RemoveLastStep(0));
  EXPECT_EQ(k.BranchCount(), 0u);
  EXPECT_EQ(k.pendingStart.x, FLT_MAX);
  // Scale and copy.
  Contour sq = Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  sq.Scale(10);
  EXPECT_NEAR(sq.area, 100, 1e-9);
  EXPECT_NEAR(sq.length, 40, 1e-9);
  EXPECT_EQ(sq.Branches()[0].parts[2].start.x, 10);
  Contour copy;
  copy.CopyFrom(sq);
  EXPECT_EQ(copy.TotalPartCount(), 4u);
  EXPECT_EQ(copy.area, sq.area);
  EXPECT_TRUE(copy.EnclosesRegion());
}

/// Two unit squares side by side, one label each, solved.
class TwoBlocks : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    c_ = new SolverCase("two-blocks", 0);
    c_->model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
    c_->model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.2f);
    c_->model.LabelArea({0.5, 0.5}, "Left");
    c_->model.LabelArea({1.5, 0.5}, "Right");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
    LabelFile::Pair(c_->Block("Left"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Pair(c_->Block("Right"), ItemCode::kMaterial, StoredPermittivityPair(2));
    LabelFile::Floats(c_->Edge("High"), ItemCode::kEdgeFixed, {1, 0, 0});
    LabelFile::Floats(c_->Edge("Low"), ItemCode::kEdgeFixed, {0, 0, 0});
    solved_ = new SolvedProblem(*c_);
  }
  static void TearDownTestSuite() {
    delete solved_;
    delete c_;
  }
  ResultsDocument& Doc() { return **solved_; }
  int EdgeBetween(float ax, float ay, float bx, float by) {
    const ResultsMesh& m = Doc().Mesh();
    for (std::size_t e = 0; e < m.edges.size(); ++e) {
      const Vec2f p{Doc().VertexX(static_cast<std::size_t>(m.edges[e].vertex[0])), Doc().VertexY(static_cast<std::size_t>(m.edges[e].vertex[0]))};
      const Vec2f q{Doc().VertexX(static_cast<std::size_t>(m.edges[e].vertex[1])), Doc().VertexY(static_cast<std::size_t>(m.edges[e].vertex[1]))};
      if ((p.x == ax && p.y == ay && q.x == bx && q.y == by) || (p.x == bx && p.y == by && q.x == ax && q.y == ay))
        return static_cast<int>(e);
    }
    return -1;
  }
  int BlockOf(const char* name) {
    for (std::size_t b = 0; b < Doc().Mesh().blocks.size(); ++b)
      if (Doc().BlockData(b) && Doc().BlockData(b)->name == name) return static_cast<int>(b);
    return -1;
  }
  static SolverCase* c_;
  static SolvedProblem* solved_;
};
SolverCase* TwoBlocks::c_ = nullptr;
SolvedProblem* TwoBlocks::solved_ = nullptr;

TEST_F(TwoBlocks, EdgeChainsJoinReverseAndClose) {
  ResultsDocument& doc = Doc();
  const int bottom = EdgeBetween(0, 0, 1, 0), middle = EdgeBetween(1, 0, 1, 1), top = EdgeBetween(1, 1, 0, 1),
            left = EdgeBetween(0, 1, 0, 0);
  ASSERT_TRUE(bottom >= 0 && middle >= 0 && top >= 0 && left >= 0);
  Contour k;
  Branch& b = k.AddBranch();
  ASSERT_TRUE(k.CanAppendEdge(b, middle, doc));
  k.AppendEdgeChain(b, middle, doc);
  // The bottom edge touches the branch's start (1, 0): the branch is reversed and the edge appended.
  ASSERT_TRUE(k.CanAppendEdge(b, bottom, doc));
  k.AppendEdgeChain(b, bottom, doc);
  ASSERT_EQ(b.parts.size(), 2u);
  EXPECT_EQ(b.parts[0].start.y, 1);
  EXPECT_EQ(b.parts[1].end.x, 0);
  EXPECT_TRUE(k.ContainsEdge(b, middle));
  EXPECT_FALSE(k.ContainsEdge(b, top));
  EXPECT_FALSE(k.CanAppendEdge(b, EdgeBetween(2, 0, 2, 1), doc));  // touches neither end
  k.AppendEdgeChain(b, left, doc);
  k.AppendEdgeChain(b, top, doc);
  k.Recalc();
  EXPECT_TRUE(b.Closed());
  EXPECT_NEAR(std::fabs(k.area), 1, 1e-6);
  EXPECT_EQ(k.GetState(), ContourState::kClosedEdges);
  for (const LinePart& p : b.parts) {
    EXPECT_TRUE(p.startSnap.AtVertex());
    EXPECT_TRUE(p.flags & PartFlags::kChainFirst);
    EXPECT_TRUE(p.flags & PartFlags::kChainLast);
  }
  // One undo step removes one whole chain.
  EXPECT_TRUE(k.RemoveLastStep(0));
  EXPECT_EQ(k.TotalPartCount(), 3u);
  EXPECT_FALSE(k.Branches()[0].Closed());
}

TEST_F(TwoBlocks, PickingVerticesBeforeEdgesAndBlockBoundaries) {
  ResultsDocument& doc = Doc();
  const double t = 0.01;
  // 1.5 t from the vertex (1, 0), 0.5 t from the edge through it: the vertex.
  Vec2f p{1 + 0.0141f, 0.005f};
  PickResult r = PickModelObject(doc, p, t, t, true);
  EXPECT_EQ(r.flags, PickFlags::kVertex);
  EXPECT_EQ(p.x, 1);
  p = {1.005f, 0.5f};
  r = PickModelObject(doc, p, t, t, true);
  EXPECT_EQ(r.flags, PickFlags::kEdge);
  EXPECT_EQ(r.object, EdgeBetween(1, 0, 1, 1));
  EXPECT_FLOAT_EQ(p.x, 1);  // snapped onto the edge
  p = {0.5f, 0.5f};
  r = PickModelObject(doc, p, t, t, true);
  EXPECT_EQ(r.flags, PickFlags::kBlock);
  EXPECT_EQ(r.object, BlockOf("Left"));
  p = {5, 5};
  EXPECT_EQ(PickModelObject(doc, p, t, t, true).flags, PickFlags::kNothing);
  const int left = BlockOf("Left"), right = BlockOf("Right");
  struct Case {
    Vec2f p;
    int left, right;
  } cases[] = {{{0.5f, 0.5f}, 1, -1}, {{1, 0.5f}, 0, 0}, {{1, 0}, 0, 0}, {{0.5f, 1}, 0, -1}, {{1.5f, 0.5f}, -1, 1},
               {{2.5f, 0.5f}, -1, -1}, {{-0.5f, 1}, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyBlockPoint(doc, left, c.p), c.left) << c.p.x << "," << c.p.y;
    EXPECT_EQ(ClassifyBlockPoint(doc, right, c.p), c.right) << c.p.x << "," << c.p.y;
  }
}

TEST_F(TwoBlocks, ATriangleForEveryPointByTheSharedEdgeRule) {
  ResultsDocument& doc = Doc();
  const int block = BlockOf("Left");
  const BlockTable& t = doc.Table(static_cast<std::size_t>(block));
  auto corner = [&](std::int32_t k) {
    const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)]);
    return Vec2f{doc.NodeX(n), doc.NodeY(n)};
  };
  int shared = 0;
  for (std::size_t i = 0; i < t.triangles.size(); ++i)
    for (int e = 0; e < 3; ++e) {
      // The midpoint of every triangle side inside the block lies in exactly one triangle.
      const Vec2f a = corner(t.triangles[i][static_cast<std::size_t>(e)]), b = corner(t.triangles[i][static_cast<std::size_t>((e + 1) % 3)]);
      const Vec2f m{(a.x + b.x) / 2, (a.y + b.y) / 2};
      if (m.x <= 0 || m.x >= 1 || m.y <= 0 || m.y >= 1) continue;
      int holders = 0;
      for (const auto& tri : t.triangles) holders += PointInTriangle(corner(tri[0]), corner(tri[1]), corner(tri[2]), m);
      EXPECT_EQ(holders, 1) << m.x << "," << m.y;
      ++shared;
      // The inclusive search finds the first holder in table order.
      int lowest = -1;
      for (std::size_t j = 0; j < t.triangles.size() && lowest < 0; ++j) {
        const Vec2f c0 = corner(t.triangles[j][0]), c1 = corner(t.triangles[j][1]), c2 = corner(t.triangles[j][2]);
        auto cr = [&](Vec2f u, Vec2f v) {
          return (static_cast<double>(u.x) - m.x) * (static_cast<double>(v.y) - m.y) -
                 (static_cast<double>(v.x) - m.x) * (static_cast<double>(u.y) - m.y);
        };
        if (cr(c0, c1) >= 0 && cr(c1, c2) >= 0 && cr(c2, c0) >= 0) lowest = static_cast<int>(j);
      }
      EXPECT_EQ(FindTriangle(doc, block, m), lowest);
      EXPECT_GE(lowest, 0);
      EXPECT_GE(TriangleByEdgeRule(doc, block, m), 0);
    }
  EXPECT_GT(shared, 10);
  EXPECT_EQ(FindTriangle(doc, block, {1.5f, 0.5f}), -1);
  const DeviceRect r = ModelToDeviceRect({0, 0, 1, 1}, 100, 10, 20);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 19);
  EXPECT_EQ(r.right, 111);
  EXPECT_EQ(r.bottom, 120);
}

TEST_F(TwoBlocks, LocationInsideABlockByWhatWasPicked) {
  ResultsDocument& doc = Doc();
  const int left = BlockOf("Left"), right = BlockOf("Right");
  const int middle = EdgeBetween(1, 0, 1, 1);
  const double t = 0.01;
  // A picked vertex: the block's node at that position; a vertex off the block: nothing.
  int corner = -1, far = -1;
  for (std::size_t v = 0; v < doc.Mesh().vertices.size(); ++v) {
    if (doc.VertexX(v) == 1 && doc.VertexY(v) == 0) corner = static_cast<int>(v);
    if (doc.VertexX(v) == 2 && doc.VertexY(v) == 1) far = static_cast<int>(v);
  }
  ASSERT_TRUE(corner >= 0 && far >= 0);
  Vec2f p{1.003f, 0.002f};
  BlockLocation at = LocateInBlock(doc, p, left, {PickFlags::kVertex, corner}, t, true);
  EXPECT_EQ(at.flags, LocationFlags::kNode);
  EXPECT_EQ(p.x, 1);
  p = {2, 1};
  EXPECT_EQ(LocateInBlock(doc, p, left, {PickFlags::kVertex, far}, t, true).flags, LocationFlags::kNothing);
  // A picked edge: a mesh edge along it, or its node within the tolerance.
  p = {1.004f, 0.5f};
  at = LocateInBlock(doc, p, right, {PickFlags::kEdge, middle}, t, true);
  EXPECT_EQ(at.flags, LocationFlags::kMeshEdge);
  EXPECT_EQ(p.x, 1);
  EXPECT_GE(at.second, 0);
  p = {1.003f, 0.6f};
  at = LocateInBlock(doc, p, right, {PickFlags::kEdge, middle}, t, true);
  EXPECT_TRUE(at.flags == LocationFlags::kNode || at.flags == LocationFlags::kMeshEdge);
  p = {0.5f, 0.5f};
  EXPECT_EQ(LocateInBlock(doc, p, left, {PickFlags::kBlock, left}, t, true).flags, LocationFlags::kTriangle);
  EXPECT_EQ(LocateInBlock(doc, p, left, {}, t, true).flags, LocationFlags::kNothing);
  // Without pass-through vertices an edge is its own chain.
  const EdgeChain chain = CopyAsChain(doc, middle);
  EXPECT_EQ(chain.first, 2 * middle);
  EXPECT_EQ(chain.last, 2 * middle);
}

TEST_F(TwoBlocks, TheFastLocatorAgreesWithTheDocumentAndTheSharedEdgeGoesToTheEarlierBlock) {
  ResultsDocument& doc = Doc();
  const PointLocator locator(doc);
  const PointSampler sampler(doc);
  std::mt19937 random(3);
  std::uniform_real_distribution<double> x(-0.2, 2.2), y(-0.2, 1.2);
  for (int i = 0; i < 2000; ++i) {
    const double px = x(random), py = y(random);
    const MeshLocation a = locator.Locate(px, py), b = doc.LocateInMesh(px, py);
    EXPECT_EQ(a.block, b.block) << px << "," << py;
    if (a.block >= 0) {
      EXPECT_NEAR(doc.RecordAt(a, px, py).U, doc.RecordAt(b, px, py).U, 1e-5);
    }
    // The sampler gives the document's own interpolation in the triangle it located.
    MeshLocation where;
    const PointRecord s = sampler.RecordAt(px, py, &where);
    EXPECT_EQ(where.block, a.block);
    if (a.block >= 0) {
      const PointRecord d = doc.RecordAt(a, px, py);
      EXPECT_EQ(s.U, d.U);
      EXPECT_EQ(s.V[0], d.V[0]);
      EXPECT_EQ(s.V[1], d.V[1]);
      EXPECT_EQ(s.X, d.X);
    }
  }
  const int earlier = std::min(BlockOf("Left"), BlockOf("Right"));
  for (double py : {0.0, 0.1, 0.37, 0.5, 1.0}) EXPECT_EQ(locator.Locate(1.0, py).block, earlier) << py;
  EXPECT_EQ(locator.Locate(2.0, 0.5).block, BlockOf("Right"));  // on the outer boundary
  EXPECT_EQ(locator.Locate(2.01, 0.5).block, -1);
}

}  // namespace

namespace {

/// Three unit squares in a row and a fourth above the first, each its own label.
TEST(ContourRegion, TogglingBlocksMergesSplitsAndRestoresTheRegion) {
  SolverCase c("region-blocks", 0);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.5f);
  c.model.Polygon({{2, 0}, {3, 0}, {3, 1}, {2, 1}}, 0.5f);
  c.model.LabelArea({0.5, 0.5}, "A");
  c.model.LabelArea({1.5, 0.5}, "B");
  c.model.LabelArea({2.5, 0.5}, "C");
  c.model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
  for (const char* n : {"A", "B", "C"}) LabelFile::Pair(c.Block(n), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("High"), ItemCode::kEdgeFixed, {1, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  auto blockOf = [&](const char* name) {
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
      if (doc.BlockData(b) && doc.BlockData(b)->name == name) return static_cast<int>(b);
    return -1;
  };
  const int A = blockOf("A"), B = blockOf("B"), C = blockOf("C");
  Contour k;
  struct Step {
    int block;
    std::size_t branches;
    double area, length;
  } steps[] = {{A, 1, 1, 4}, {B, 1, 2, 6}, {C, 1, 3, 8}, {B, 2, 2, 8}, {B, 1, 3, 8}, {A, 1, 2, 6}, {C, 1, 1, 4}, {B, 0, 0, 0}};
  for (const Step& s : steps) {
    k.ToggleBlock(s.block, doc);
    EXPECT_EQ(k.BranchCount(), s.branches) << s.block;
    EXPECT_NEAR(k.area, s.area, 1e-5) << s.block;
    EXPECT_NEAR(k.length, s.length, 1e-5) << s.block;
    for (const Branch& b : k.Branches()) EXPECT_TRUE(b.Closed());
    if (s.branches) {
      EXPECT_EQ(k.GetState(), ContourState::kClosedEdges);
    }
  }
  // A locked contour is not left empty by a toggle.
  k.ToggleBlock(A, doc);
  k.Lock();
  k.ToggleBlock(A, doc);
  EXPECT_EQ(k.BranchCount(), 1u);
  EXPECT_TRUE(k.BlockPicked(A));
}

}  // namespace

namespace {

/// Two unit squares side by side (blocks 1 left, 2 right, 0 outside), their shared edge split
/// at (1, 0.5) by a hidden vertex that only continues the chain.
struct SplitSquares {
  ResultsMesh mesh;
  ContourModel model;
  SplitSquares() {
    const float xy[7][2] = {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}, {1, 0.5f}};
    for (const auto& p : xy) mesh.vertices.push_back({p[0], p[1]});
    mesh.vertices[6].fileFlags = ModelSpace::kFileNodeHidden;
    // Start and end vertex, the block on the left of start -> end and on its right.
    const int e[8][4] = {{0, 1, 1, 0}, {1, 2, 2, 0}, {2, 3, 2, 0}, {3, 4, 2, 0},
                         {4, 5, 1, 0}, {5, 0, 1, 0}, {1, 6, 1, 2}, {6, 4, 1, 2}};
    for (const auto& r : e) {
      MeshEdge edge;
      edge.vertex[0] = r[0], edge.vertex[1] = r[1], edge.face[0] = r[2], edge.face[1] = r[3];
      mesh.edges.push_back(edge);
    }
    // Each vertex's ring: the edge ends leaving it, in edge order.
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v) {
      std::vector<int> ring;
      for (int end = 0; end < static_cast<int>(2 * mesh.edges.size()); ++end)
        if (mesh.Origin(end) == static_cast<int>(v)) ring.push_back(end);
      for (std::size_t i = 0; i < ring.size(); ++i)
        mesh.edges[static_cast<std::size_t>(ring[i] >> 1)].next[ring[i] & 1] = ring[(i + 1) % ring.size()];
      mesh.vertices[v].firstEnd = ring.empty() ? -1 : ring.front();
    }
    mesh.blocks.resize(3);
    model.mesh = &mesh;
    model.outerBlock = 0;
    model.vertex = [this](int v) { return Vec2f{mesh.vertices[static_cast<std::size_t>(v)].x, mesh.vertices[static_cast<std::size_t>(v)].y}; };
  }
};

}  // namespace

TEST(EdgeChains, RunOverHiddenVerticesAndUndoAsOneStep) {
  SplitSquares s;
  // Either half of the split edge gives the whole chain, entered at the vertex (1, 0).
  for (int edge : {6, 7}) {
    const ChainEnds c = ChainEndsOf(s.mesh, edge);
    EXPECT_EQ(c.first, 2 * 6);
    EXPECT_EQ(c.last, 2 * 7 + 1);
  }
  Contour k;
  Branch& b = k.AddBranch();
  ASSERT_TRUE(k.CanAppendEdge(b, 7, s.model));
  k.AppendEdgeChain(b, 7, s.model);
  ASSERT_EQ(b.parts.size(), 2u);
  EXPECT_EQ(b.parts[0].start.y, 0);
  EXPECT_EQ(b.parts[1].end.y, 1);
  EXPECT_TRUE(b.parts[0].flags & PartFlags::kChainFirst);
  EXPECT_FALSE(b.parts[0].flags & PartFlags::kChainLast);  // the hidden vertex continues it
  EXPECT_TRUE(k.PassesThrough(b, 6, s.model));
  EXPECT_FALSE(k.PassesThrough(b, 3, s.model));
  EXPECT_FALSE(k.CanAppendEdge(b, 5, s.model));  // (0, 1)-(0, 0) touches neither end
  // Around the right square back to the start: the branch closes clockwise.
  for (int edge : {3, 2, 1}) {
    ASSERT_TRUE(k.CanAppendEdge(b, edge, s.model));
    k.AppendEdgeChain(b, edge, s.model);
  }
  k.Recalc();
  EXPECT_TRUE(b.Closed());
  EXPECT_NEAR(k.area, -1, 1e-6);
  EXPECT_EQ(k.GetState(), ContourState::kClosedEdges);
  // Undo: three single edges, then the two parts of the chain at once.
  for (std::size_t left : {4u, 3u, 2u}) {
    ASSERT_TRUE(k.RemoveLastStep(0));
    EXPECT_EQ(k.TotalPartCount(), left);
  }
  EXPECT_FALSE(k.RemoveLastStep(0));
  EXPECT_EQ(k.BranchCount(), 0u);
}

TEST(EdgeChains, ALoopOfEdgesCountsAsItsBlocksWhenBlocksAreToggled) {
  SplitSquares s;
  auto leftLoop = [&] {
    Contour k;
    Branch& b = k.AddBranch();
    for (int edge : {0, 6, 4, 5}) k.AppendEdgeChain(b, edge, s.model);
    k.Recalc();
    return k;
  };
  Contour k = leftLoop();
  ASSERT_EQ(k.GetState(), ContourState::kClosedEdges);
  ASSERT_NEAR(k.area, 1, 1e-6);
  // The right square joins: one loop around both, without the shared edge.
  k.ToggleBlock(2, s.model);
  ASSERT_EQ(k.BranchCount(), 1u);
  EXPECT_NEAR(k.area, 2, 1e-6);
  EXPECT_FALSE(k.ContainsEdge(k.Branches()[0], 6));
  // Toggled again it goes; so does the left square, which empties the contour.
  k.ToggleBlock(2, s.model);
  EXPECT_NEAR(k.area, 1, 1e-6);
  k.ToggleBlock(1, s.model);
  EXPECT_EQ(k.BranchCount(), 0u);
  // Locked, the loop that bounds the block stays.
  Contour locked = leftLoop();
  locked.Lock();
  locked.ToggleBlock(1, s.model);
  ASSERT_EQ(locked.BranchCount(), 1u);
  EXPECT_NEAR(locked.area, 1, 1e-6);
}

TEST(EdgeChains, ABlockSplitAlongHiddenEdgesIsToggledWhole) {
  SplitSquares s;
  // The shared edge hidden: the two squares are pieces of one block.
  for (int e : {6, 7}) s.mesh.edges[static_cast<std::size_t>(e)].fileFlags = ModelSpace::kFileEdgeHidden;
  s.model.wholeBlocks = true;
  Contour k;
  k.ToggleBlock(2, s.model);
  ASSERT_EQ(k.BranchCount(), 1u);
  EXPECT_NEAR(k.area, 2, 1e-6);
  EXPECT_EQ(k.TotalPartCount(), 6u);
  EXPECT_TRUE(k.BlockPicked(1));
  k.ToggleBlock(1, s.model);
  EXPECT_EQ(k.BranchCount(), 0u);
}
