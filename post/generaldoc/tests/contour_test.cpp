// Contour part geometry on a table of cases, and the contour tracer on a solved two-material
// model: pieces per block, the side rules along the material edge, parts that start outside.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/numerics/physical_constants.h"
#include "data/kinds/item_codes.h"
#include "post/generaldoc/contour_geometry.h"
#include "post/generaldoc/contour_tracer.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "solvers/common/testing/electrostatic_problem.h"

namespace {

using namespace kv::post;
using namespace solver_testing;
using post_test::SolvedProblem;

PartGeometry Arc(PointF c, float r, double a0, double a1, bool clockwise = false) {
  PartGeometry p;
  p.centre = c, p.radius = r, p.clockwise = clockwise;
  p.start = {static_cast<float>(c.x + r * std::cos(a0)), static_cast<float>(c.y + r * std::sin(a0))};
  p.end = {static_cast<float>(c.x + r * std::cos(a1)), static_cast<float>(c.y + r * std::sin(a1))};
  return p;
}

constexpr double kPi = std::numbers::pi;

TEST(ContourGeometry, DistanceAndSpan) {
  const PartGeometry seg = PartGeometry::Segment({0, 0}, {2, 0});
  const PartGeometry quarter = Arc({0, 0}, 1, 0, kPi / 2);
  const PartGeometry big = Arc({0, 0}, 1, 0, 1.5 * kPi);  // 270 degrees
  struct Case { PointF p; const PartGeometry* part; double distance; };
  const Case cases[] = {
      {{1, 1}, &seg, 1}, {{3, 0}, &seg, 1}, {{-1, 1}, &seg, std::sqrt(2.0)},
      {{2, 2}, &quarter, std::sqrt(8.0) - 1},
      {{0, -2}, &quarter, std::sqrt(5.0)},  // beyond the span: the nearer end
      {{0.5, -0.5}, &big, std::sqrt(0.5)},  // missing quarter: nearer end (1, 0)
      {{-0.5, -0.5}, &big, 1 - std::sqrt(0.5)},
  };
  for (const Case& c : cases) EXPECT_NEAR(PartDistance(c.p, *c.part), c.distance, 1e-6) << c.p.x << "," << c.p.y;
  EXPECT_TRUE(ArcSpanContains({0.5, 0.5}, quarter));
  EXPECT_FALSE(ArcSpanContains({-0.5, 0.5}, quarter));
  EXPECT_TRUE(ArcSpanContains({-0.5, 0.5}, big));
  EXPECT_TRUE(ArcSpanContains({-0.5, -0.5}, big));
  EXPECT_FALSE(ArcSpanContains({0.5, -0.5}, big));
  EXPECT_FALSE(ArcSpanContains({0.5, 0.5}, seg));
  const PartGeometry cw = Arc({0, 0}, 1, kPi / 2, 0, true);
  EXPECT_TRUE(ArcSpanContains({0.5, 0.5}, cw));
  EXPECT_FALSE(ArcSpanContains({-0.5, 0.5}, cw));
}

TEST(ContourGeometry, Intersections) {
  const PartGeometry a = PartGeometry::Segment({0, 0}, {2, 2});
  auto x = IntersectSegments(a, PartGeometry::Segment({0, 2}, {2, 0}));
  ASSERT_TRUE(x);
  EXPECT_NEAR(x->x, 1, 1e-6);
  EXPECT_FALSE(IntersectSegments(a, PartGeometry::Segment({2, 2}, {3, 0})));  // shared end point
  EXPECT_FALSE(IntersectSegments(a, PartGeometry::Segment({0, 1}, {1, 2})));  // parallel
  EXPECT_FALSE(IntersectSegments(a, PartGeometry::Segment({3, 0}, {3, 5})));  // beyond A

  const PartGeometry half = Arc({0, 0}, 1, 0, kPi);
  struct Case { PointF p, q; int count; double firstX; };
  const Case cases[] = {
      {{-2, 0.5f}, {2, 0.5f}, 2, -std::sqrt(0.75)},  // two crossings, lower parameter first
      {{-2, 1}, {2, 1}, 1, 0},                        // tangent: the foot of the perpendicular
      {{-2, 1.1f}, {2, 1.1f}, 0, 0},
      {{-2, -0.5f}, {2, -0.5f}, 0, 0},                // outside the span
      {{1, 0}, {-2, 0.5f}, 1, -0.0},                  // shared end point: the other crossing only
  };
  for (const Case& c : cases) {
    const auto points = IntersectArcSegment(half, PartGeometry::Segment(c.p, c.q), 1e-6);
    ASSERT_EQ(static_cast<int>(points.size()), c.count) << c.p.y;
    if (c.count && c.p.x == -2) {
      EXPECT_NEAR(points[0].x, c.firstX, 1e-5);
    }
  }
  // The shared-end case: the second crossing lies on the circle away from (1, 0).
  const auto shared = IntersectArcSegment(half, PartGeometry::Segment({1, 0}, {-2, 0.5f}), 1e-6);
  EXPECT_NEAR(std::hypot(shared[0].x, shared[0].y), 1, 1e-5);
  EXPECT_LT(shared[0].x, 0.9f);
  // A tangent segment ending on the arc: none.
  PartGeometry upper;
  upper.centre = {0, 0}, upper.radius = 1, upper.start = {0, 1}, upper.end = {-1, 0};
  EXPECT_TRUE(IntersectArcSegment(upper, PartGeometry::Segment({-1, 1}, {0, 1}), 1e-6).empty());
  EXPECT_EQ(IntersectArcSegment(upper, PartGeometry::Segment({-1, 1}, {0.5f, 1}), 1e-6).size(), 1u);
  EXPECT_TRUE(IntersectArcSegment(half, half, 1e-6).empty());
  EXPECT_EQ(IntersectPartWithSegment(a, {0, 2}, {2, 0}, 1e-6).size(), 1u);
}

TEST(ContourGeometry, DirectionsAndMidpoints) {
  const DirectionRecord east = DirectionBetween({0, 0}, {1, 0}), north = DirectionBetween({0, 0}, {0, 1});
  EXPECT_EQ(CompareDirections(east, north, 1e-6, false), 1);
  EXPECT_EQ(CompareDirections(north, east, 1e-6, false), -1);
  const DirectionRecord almost{1, 1e-8f, 0, 0};
  EXPECT_EQ(CompareDirections(east, almost, 1e-6, false), 1);
  EXPECT_EQ(CompareDirections(east, almost, 1e-6, true), 0);  // collinear within 2^-23
  // Two arcs leaving (1, 0) upwards, counter-clockwise about centres left of it: s Sign(R1 - R2).
  const PartGeometry small = Arc({0, 0}, 1, 0, 1), large = Arc({-1, 0}, 2, 0, 0.5);
  const DirectionRecord ds = PartDirectionAt(small, {1, 0}), dl = PartDirectionAt(large, {1, 0});
  EXPECT_NEAR(ds.dx, 0, 1e-7);
  EXPECT_NEAR(ds.dy, 1, 1e-7);
  EXPECT_EQ(ds.curvature, 1);
  EXPECT_EQ(CompareDirections(ds, dl, 1e-6, true), -1);
  EXPECT_EQ(CompareDirections(dl, ds, 1e-6, true), 1);
  // A straight line against a tangent arc: decided by the curvature.
  EXPECT_EQ(CompareDirections(DirectionBetween({1, 0}, {1, 1}), ds, 1e-6, true), 1);
  EXPECT_EQ(CompareDirections(ds, DirectionBetween({1, 0}, {1, 1}), 1e-6, true), -1);

  const PointF m = PartMidpoint(PartGeometry::Segment({0, 0}, {4, 2}), {2, 2});
  EXPECT_EQ(m.x, 1);
  EXPECT_EQ(m.y, 1);
  const PointF am = PartMidpoint(Arc({0, 0}, 1, 0, kPi), {-1, 0});
  EXPECT_NEAR(am.x, 0, 1e-6);
  EXPECT_NEAR(am.y, 1, 1e-6);
  const PointF cm = PartMidpoint(Arc({0, 0}, 1, 0, -kPi / 2, true), {0, -1});
  EXPECT_NEAR(cm.x, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(cm.y, -std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(PartLength(Arc({0, 0}, 2, 0, kPi / 2)), kPi, 1e-6);
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

/// [0,1]x[0,1] of relative permittivity 1 and [1,2]x[0,1] of 4, 0 V at x = 0, 1 V at x = 2:
/// D is continuous: E = -0.8 on the left, -0.2 on the right, U = 0.8 x on the left.
struct TwoMaterials {
  SolverCase c{"two-materials", 0};
  TwoMaterials() {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.125f);
    c.model.Edge({1, 0}, {1, 1}, 0.125f);
    c.model.LabelArea({0.5, 0.5}, "Left");
    c.model.LabelArea({1.5, 0.5}, "Right");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Ground");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "Live");
    const float left = kv::physics::StoredPermittivity(1), right = kv::physics::StoredPermittivity(4);
    LabelFile::Floats(c.Block("Left"), ItemCode::kMaterial, {left, left});
    LabelFile::Floats(c.Block("Right"), ItemCode::kMaterial, {right, right});
    LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("Live"), ItemCode::kEdgeFixed, {1, 0, 0});
  }
};

TEST(ContourTracer, StraightContourAcrossTwoMaterials) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const int left = doc.FindBlockAt(0.5, 0.5), right = doc.FindBlockAt(1.5, 0.5);
  ContourTracer tracer(doc, PartGeometry::Segment({0.2f, 0.43f}, {1.8f, 0.43f}), 3);
  std::vector<int> stretches;
  std::vector<double> lengths;
  double last = 0;
  while (tracer.Begin()) {
    stretches.push_back(tracer.CurrentBlock());
    lengths.push_back(0);
    int pieces = 0;
    while (tracer.Advance()) {
      TracerSample a, b;
      tracer.GetEndpoints(&a, &b);
      EXPECT_NEAR(a.position, last, 1e-5);  // pieces follow each other
      last = b.position;
      lengths.back() += std::hypot(b.point.x - a.point.x, b.point.y - a.point.y);
      const double exactU = a.point.x <= 1 ? 0.8 * a.point.x : 0.8 + 0.2 * (a.point.x - 1);
      EXPECT_NEAR(a.record.U, exactU, 1e-4);
      EXPECT_NEAR(a.record.V[0], tracer.CurrentBlock() == left ? -0.8 : -0.2, 0.02);
      ++pieces;
    }
    EXPECT_GT(pieces, 3);
  }
  ASSERT_EQ(stretches.size(), 2u);
  EXPECT_EQ(stretches[0], left);
  EXPECT_EQ(stretches[1], right);
  EXPECT_NEAR(lengths[0], 0.8, 1e-5);
  EXPECT_NEAR(lengths[1], 0.8, 1e-5);
  EXPECT_NEAR(last, 1.6, 1e-5);

  // With a filter only the stretch in that block is walked.
  ContourTracer filtered(doc, PartGeometry::Segment({0.2f, 0.43f}, {1.8f, 0.43f}), 3);
  int walked = 0;
  while (filtered.Begin(right))
    while (filtered.Advance()) {
      EXPECT_EQ(filtered.CurrentBlock(), right);
      ++walked;
    }
  EXPECT_GT(walked, 0);
}

TEST(ContourTracer, SideRulesAlongTheMaterialEdge) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const int left = doc.FindBlockAt(0.5, 0.5), right = doc.FindBlockAt(1.5, 0.5);
  // Upwards along x = 1: the left block is on the left of the direction (A), the right one B.
  struct Case { int mode; int block; double ex; };
  for (const Case& c : {Case{0, left, -0.8}, Case{1, right, -0.2}, Case{2, left, -0.8}, Case{3, right, -0.2}}) {
    ContourTracer tracer(doc, PartGeometry::Segment({1, 0.1f}, {1, 0.9f}), c.mode);
    int stretches = 0;
    while (tracer.Begin()) {
      ++stretches;

      EXPECT_EQ(tracer.CurrentBlock(), c.block) << c.mode;
      while (tracer.Advance()) {
        TracerSample a;
        tracer.GetEndpoints(&a, nullptr);
        EXPECT_NEAR(a.record.V[0], c.ex, 0.03) << c.mode;
      }
    }
    EXPECT_EQ(stretches, 1) << c.mode;
  }
  // Downwards the sides swap.
  ContourTracer down(doc, PartGeometry::Segment({1, 0.9f}, {1, 0.1f}), 0);
  ASSERT_TRUE(down.Begin());
  EXPECT_EQ(down.CurrentBlock(), right);
}

TEST(ContourTracer, PartsOutsideShortAndCurved) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const int left = doc.FindBlockAt(0.5, 0.5);
  // Starting outside the model: a stretch without block up to where the part enters one.
  ContourTracer outside(doc, PartGeometry::Segment({-0.5f, 0.3f}, {0.5f, 0.3f}), 3);
  ASSERT_TRUE(outside.Begin());
  EXPECT_EQ(outside.CurrentBlock(), -1);
  ASSERT_TRUE(outside.Begin());
  EXPECT_EQ(outside.CurrentBlock(), left);
  ASSERT_TRUE(outside.Advance());
  TracerSample entry;
  outside.GetEndpoints(&entry, nullptr);
  EXPECT_NEAR(entry.point.x, 0, 1e-5);
  EXPECT_NEAR(entry.position, 0.5, 1e-5);
  EXPECT_FALSE(outside.Begin() && outside.CurrentBlock() != -1);
  // Advance without a block moves on to the stretch that has one.
  ContourTracer skip(doc, PartGeometry::Segment({-0.5f, 0.3f}, {0.5f, 0.3f}), 3);
  ASSERT_TRUE(skip.Begin());
  ASSERT_TRUE(skip.Advance());
  EXPECT_EQ(skip.CurrentBlock(), left);
  // Shorter than the tolerance: nothing.
  ContourTracer tiny(doc, PartGeometry::Segment({0.5f, 0.5f}, {0.5f, 0.5f}), 3);
  EXPECT_FALSE(tiny.Begin());
  // Inside one triangle: one piece from start to end.
  ContourTracer inner(doc, PartGeometry::Segment({0.51f, 0.52f}, {0.515f, 0.522f}), 3);
  ASSERT_TRUE(inner.Begin());
  ASSERT_TRUE(inner.Advance());
  TracerSample a, b;
  inner.GetEndpoints(&a, &b);
  EXPECT_FLOAT_EQ(a.point.x, 0.51f);
  EXPECT_FLOAT_EQ(b.point.x, 0.515f);
  EXPECT_FALSE(inner.Advance());
  // An arc in the left block: pieces whose ends lie on the arc.
  PartGeometry arc;
  arc.centre = {0.5f, 0.5f}, arc.radius = 0.3f;
  arc.start = {0.8f, 0.5f}, arc.end = {0.2f, 0.5f};
  ContourTracer curved(doc, arc, 3);
  int pieces = 0;
  while (curved.Begin())
    while (curved.Advance()) {
      TracerSample p, q;
      curved.GetEndpoints(&p, &q);
      EXPECT_NEAR(std::hypot(q.point.x - 0.5, q.point.y - 0.5), 0.3, 1e-5);
      EXPECT_NEAR(q.record.U, 0.8 * q.point.x, 1e-4);
      ++pieces;
    }
  EXPECT_GT(pieces, 4);
}

// Parts whose numbers lie far beyond the model (or are no numbers at all): the walk ends after
// a bounded number of stretches and pieces, and the value ranges come back.
TEST(ContourTracer, PartsFarBeyondTheModelEndTheirWalk) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  PartGeometry wide = Arc({0.5f, -1e20f}, 1e20f, kPi / 2 - 1e-3, kPi / 2 + 1e-3);
  const struct Case {
    const char* what;
    PartGeometry part;
  } cases[] = {
      {"across the model from far away", PartGeometry::Segment({-1e20f, 0.3f}, {1e20f, 0.3f})},
      {"from far away into the model", PartGeometry::Segment({-3e38f, 0.5f}, {0.5f, 0.5f})},
      {"across the whole float range", PartGeometry::Segment({-3e38f, 0.5f}, {3e38f, 0.5f})},
      {"an infinite end", PartGeometry::Segment({0.5f, 0.5f}, {inf, 0.5f})},
      {"a NaN end", PartGeometry::Segment({nan, 0.5f}, {0.5f, 0.5f})},
      {"an arc of a huge radius through the model", wide},
  };
  for (const Case& c : cases) {
    ContourTracer tracer(doc, c.part, 3);
    long steps = 0;
    while (steps < 1000000 && tracer.Begin())
      while (++steps < 1000000 && tracer.Advance()) {
      }
    EXPECT_LT(steps, 1000000) << c.what << ": the walk does not end";
    if (steps >= 1000000) continue;
    ContourParts contour;
    contour.finished = true;
    contour.branches = {{c.part}};
    ContourRanges pairs;
    doc.GetContourValueRanges(contour, pairs);
  }
}

TEST(ContourTracer, ValueRangesAlongAContour) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  ContourParts contour;
  contour.branches.push_back({PartGeometry::Segment({0.2f, 0.43f}, {1.8f, 0.43f}), PartGeometry::Segment({1.8f, 0.43f}, {1.8f, 0.8f})});
  ContourRanges pairs;
  pairs.fill({7, 7});
  doc.GetContourValueRanges(contour, pairs);
  EXPECT_EQ(pairs[0].first, 7) << "an unfinished contour leaves the pairs alone";
  contour.finished = true;
  doc.GetContourValueRanges(contour, pairs);
  EXPECT_NEAR(pairs[0].first, 0.16, 1e-3);
  EXPECT_NEAR(pairs[0].second, 0.96, 1e-3);
  EXPECT_NEAR(pairs[1].first, 0.2, 0.02);
  EXPECT_NEAR(pairs[1].second, 0.8, 0.02);
  // The normal is the right-hand side of the direction: -Ey along the first part, Ex up the second.
  EXPECT_NEAR(pairs[27].first, -0.2, 0.02);
  EXPECT_NEAR(pairs[27].second, 0, 0.02);
  EXPECT_NEAR(pairs[29].first, -0.2 * 4 * 8.85418781762039e-12, 0.02 * 4 * 8.85418781762039e-12);
  EXPECT_FLOAT_EQ(pairs[31].first, 0.2f);
  EXPECT_FLOAT_EQ(pairs[31].second, 1.8f);
  EXPECT_FLOAT_EQ(pairs[32].first, 0.43f);
  EXPECT_FLOAT_EQ(pairs[32].second, 0.8f);
  EXPECT_EQ(pairs[33].first, 0);
  EXPECT_EQ(pairs[35].second, 0);
  EXPECT_EQ(pairs[34].first, 0);
  EXPECT_GT(pairs[34].second, 1.6);
  EXPECT_LT(pairs[34].second, 1.97);
  // The contour's range lies within the document's.
  EXPECT_LE(doc.RangeMin()[1], pairs[1].first);
}

TEST(ResultsDocumentQueries, BoundaryNodesOfTheElementTable) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const std::size_t left = static_cast<std::size_t>(doc.FindBlockAt(0.5, 0.5));
  const BlockTable& t = doc.Table(left);
  int vertices = 0, edgeNodes = 0, inner = 0;
  for (std::size_t k = 0; k < t.node.size(); ++k) {
    const BoundaryNode b = doc.LocateBoundaryNode(k, left);
    const float x = doc.NodeX(static_cast<std::size_t>(t.node[k])), y = doc.NodeY(static_cast<std::size_t>(t.node[k]));
    switch (b.code) {
      case 2:
        ++vertices;
        EXPECT_FLOAT_EQ(doc.VertexX(static_cast<std::size_t>(b.vertex)), x);
        EXPECT_FLOAT_EQ(doc.VertexY(static_cast<std::size_t>(b.vertex)), y);
        break;
      case ItemCode::kMaterialPolar: {
        ++edgeNodes;
        // On the straight edge between its two vertices.
        const MeshEdge& e = doc.Mesh().edges[static_cast<std::size_t>(b.edge)];
        const float ax = doc.VertexX(static_cast<std::size_t>(e.vertex[0])), ay = doc.VertexY(static_cast<std::size_t>(e.vertex[0]));
        const float bx = doc.VertexX(static_cast<std::size_t>(e.vertex[1])), by = doc.VertexY(static_cast<std::size_t>(e.vertex[1]));
        EXPECT_NEAR((bx - ax) * (y - ay) - (by - ay) * (x - ax), 0, 1e-6) << k;
        break;
      }
      default:
        ++inner;
        EXPECT_GE(k, static_cast<std::size_t>(t.ringCount));
        EXPECT_GT(x, 0);
        EXPECT_LT(x, 1);
        break;
    }
  }
  EXPECT_EQ(vertices, 4);
  EXPECT_EQ(edgeNodes, 4 * 7);
  EXPECT_GT(inner, 0);
}

/// Walks a part with side mode 0 and checks that its pieces follow each other, end on the
/// part, and carry the exact potential of the two-material model.
struct Walk {
  std::vector<int> blocks;
  std::vector<TracerSample> samples;
  double covered = 0;
};
Walk WalkPart(const ResultsDocument& doc, const PartGeometry& part, int mode, std::vector<int>* marks = nullptr) {
  Walk w;
  ContourTracer tracer(doc, part, mode);
  while (tracer.Begin()) {
    if (tracer.CurrentBlock() < 0) continue;
    w.blocks.push_back(tracer.CurrentBlock());
    double last = -1;
    while (tracer.Advance()) {
      TracerSample a, b;
      tracer.GetEndpoints(&a, &b);
      if (last >= 0) {
        EXPECT_NEAR(a.position, last, 1e-5);
      }
      EXPECT_GE(b.position, a.position);
      last = b.position;
      w.covered += std::hypot(b.point.x - a.point.x, b.point.y - a.point.y);
      if (w.samples.empty()) w.samples.push_back(a);
      w.samples.push_back(b);
    }
  }
  if (marks) *marks = tracer.MarkedVertices();
  return w;
}

double ExactU(double x) { return x <= 1 ? 0.8 * x : 0.8 + 0.2 * (x - 1); }

TEST(ContourTracer, WalksThroughNodesAlongTheBoundaryAndMarksVertices) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const int left = doc.FindBlockAt(0.5, 0.5), right = doc.FindBlockAt(1.5, 0.5);
  const auto vertexAt = [&](float x, float y) {
    for (std::size_t v = 0; v < doc.Mesh().vertices.size(); ++v)
      if (doc.VertexX(v) == x && doc.VertexY(v) == y) return static_cast<int>(v);
    return -1;
  };
  // Corner to corner and out of the model through the vertex (1, 1): the walk passes mesh
  // nodes on the diagonal, marks the start vertex and the vertex where it leaves the block.
  std::vector<int> marks;
  const Walk diagonal = WalkPart(doc, PartGeometry::Segment({0, 0}, {2, 2}), 3, &marks);
  ASSERT_EQ(diagonal.blocks.size(), 1u);
  EXPECT_EQ(diagonal.blocks[0], left);
  EXPECT_NEAR(diagonal.covered, std::sqrt(2.0), 1e-5);
  for (const TracerSample& t : diagonal.samples) {
    EXPECT_NEAR(t.point.x, t.point.y, 1e-5);
    EXPECT_NEAR(t.record.U, ExactU(t.point.x), 1e-4);
  }
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0], vertexAt(0, 0));
  EXPECT_EQ(marks[1], vertexAt(1, 1));

  // Along the model's bottom edge: every sample on it, within the left block, U exact.
  const Walk bottom = WalkPart(doc, PartGeometry::Segment({0.1f, 0}, {0.9f, 0}), 0);
  ASSERT_EQ(bottom.blocks.size(), 1u);
  EXPECT_EQ(bottom.blocks[0], left);
  EXPECT_NEAR(bottom.covered, 0.8, 1e-5);
  EXPECT_GT(bottom.samples.size(), 4u);
  for (const TracerSample& t : bottom.samples) {
    EXPECT_NEAR(t.point.y, 0, 1e-6);
    EXPECT_NEAR(t.record.U, ExactU(t.point.x), 1e-4);
  }
  // Across both blocks and back out: two stretches in order.
  const Walk across = WalkPart(doc, PartGeometry::Segment({-0.3f, 0.61f}, {2.4f, 0.37f}), 3);
  ASSERT_EQ(across.blocks.size(), 2u);
  EXPECT_EQ(across.blocks[0], left);
  EXPECT_EQ(across.blocks[1], right);
  for (const TracerSample& t : across.samples) EXPECT_NEAR(t.record.U, ExactU(t.point.x), 1e-4);
}

TEST(ContourTracer, APartMadeFromAModelEdgeTakesTheEdgesNodes) {
  TwoMaterials model;
  SolvedProblem solved(model.c);
  ResultsDocument& doc = *solved;
  const int left = doc.FindBlockAt(0.5, 0.5), right = doc.FindBlockAt(1.5, 0.5);
  const ResultsMesh& m = doc.Mesh();
  // The interface edge x = 1 and its end that runs upwards.
  std::int32_t up = -1;
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int side = 0; side < 2; ++side) {
      const std::int32_t r = static_cast<std::int32_t>(2 * e) + side;
      const std::size_t a = static_cast<std::size_t>(m.Origin(r)), b = static_cast<std::size_t>(m.FarVertex(r));
      if (doc.VertexX(a) == 1 && doc.VertexX(b) == 1 && doc.VertexY(a) == 0 && doc.VertexY(b) == 1) up = r;
    }
  ASSERT_GE(up, 0);
  struct Case { std::int32_t end; float y0, y1; };
  for (const Case& c : {Case{up, 0, 1}, Case{up ^ 1, 1, 0}}) {
    PartGeometry part = PartGeometry::Segment({1, c.y0}, {1, c.y1});
    part.edgeEnd = c.end;
    // The block on the other side of the part's edge side gives the values.
    const int expected = m.Face(c.end ^ 1);
    EXPECT_TRUE(expected == left || expected == right);
    const Walk w = WalkPart(doc, part, 3);
    ASSERT_EQ(w.blocks.size(), 1u);
    EXPECT_EQ(w.blocks[0], expected);
    ASSERT_EQ(w.samples.size(), static_cast<std::size_t>(m.edges[static_cast<std::size_t>(c.end >> 1)].InnerNodes() + 2));
    for (std::size_t k = 0; k < w.samples.size(); ++k) {
      EXPECT_EQ(w.samples[k].code, 2);
      EXPECT_FLOAT_EQ(w.samples[k].point.x, 1);
      if (k > 0) {
        EXPECT_GT(std::fabs(w.samples[k].point.y - c.y0), std::fabs(w.samples[k - 1].point.y - c.y0));
      }
      EXPECT_NEAR(w.samples[k].record.V[0], expected == left ? -0.8 : -0.2, 0.03);
      EXPECT_NEAR(w.samples[k].record.U, 0.8, 1e-4);
    }
    EXPECT_FLOAT_EQ(w.samples.front().point.y, c.y0);
    EXPECT_FLOAT_EQ(w.samples.back().point.y, c.y1);
  }
}

TEST(ContourTracer, CirclesThroughAManyBlockCoax) {
  // A coax of about 2e4 nodes, meshed in many blocks: circles between the conductors walk
  // through them, every sample lies in its block's mesh with the radial field, and the flux
  // of E through each circle is 2 pi / ln(b / a).
  const double a = 1, b = 5;
  const float h = CoaxialSpacing(a, b, 2e4);
  TempFolder folder("coax-walk");
  WriteCoaxialProblem(folder.Path(), a, b, h, h);
  OpenProblem problem(folder / "p.pbm");
  ASSERT_EQ(problem.Solve(), 0u);
  ASSERT_EQ(PostProcessResults(problem.Doc(), problem.Dialog()), 0);
  ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  int meshed = 0;
  for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k) meshed += doc.BlockMeshed(k) ? 1 : 0;
  EXPECT_GT(meshed, 3);
  // The circles' arcs: lengths, spans, bounds, distances and directions.
  double inner = 0, outer = 0;
  std::array<float, 4> all = {1e9f, 1e9f, -1e9f, -1e9f};
  for (std::size_t e = 0; e < doc.Mesh().edges.size(); ++e) {
    const MeshEdge& edge = doc.Mesh().edges[e];
    if (edge.IsStraight()) continue;
    const double r = std::fabs(edge.radius);
    (r < 2 ? inner : outer) += doc.EdgeLength(e);
    const std::array<float, 4> box = doc.EdgeBounds(e);
    for (int k = 0; k < 2; ++k) all[static_cast<std::size_t>(k)] = std::min(all[static_cast<std::size_t>(k)], box[static_cast<std::size_t>(k)]);
    for (int k = 2; k < 4; ++k) all[static_cast<std::size_t>(k)] = std::max(all[static_cast<std::size_t>(k)], box[static_cast<std::size_t>(k)]);
    // The middle of the arc (counter-clockwise from its start vertex) is in its span, the
    // opposite point of the circle is not; a point in the span is |d - r| away.
    const std::size_t v = static_cast<std::size_t>(edge.vertex[0]);
    const double a0 = std::atan2(doc.VertexY(v), doc.VertexX(v)), mid = a0 + 0.5 * doc.EdgeLength(e) / r;
    EXPECT_TRUE(doc.EdgeWithinSpan(e, 3 * std::cos(mid), 3 * std::sin(mid)));
    EXPECT_FALSE(doc.EdgeWithinSpan(e, 3 * std::cos(mid + kPi), 3 * std::sin(mid + kPi)));
    EXPECT_NEAR(doc.EdgeDistance(e, 3 * std::cos(mid), 3 * std::sin(mid)), std::fabs(3 - r), 1e-5);
    double k = 0;
    const auto [dx, dy] = doc.EdgeDirectionAt(e, 0, r * std::cos(mid), r * std::sin(mid), &k);
    EXPECT_NEAR(dx, -std::sin(mid), 1e-6);
    EXPECT_NEAR(dy, std::cos(mid), 1e-6);
    EXPECT_NEAR(k, 1 / r, 1e-6);
  }
  EXPECT_NEAR(inner, 2 * kPi * a, 1e-4);
  EXPECT_NEAR(outer, 2 * kPi * b, 1e-4);
  EXPECT_NEAR(all[0], -b, 1e-5);
  EXPECT_NEAR(all[3], b, 1e-5);
  for (const float r : {1.5f, 2.0f, 2.5f, 3.0f}) {
    const double E = 1 / (r * std::log(b / a));
    double flux = 0, worst = 0;
    int stretches = 0;
    for (const PartGeometry& part : {Arc({0, 0}, r, 0.1, kPi + 0.1), Arc({0, 0}, r, kPi + 0.1, 2 * kPi + 0.1)}) {
      ContourTracer tracer(doc, part, 3);
      while (tracer.Begin()) {
        if (tracer.CurrentBlock() < 0) continue;
        ++stretches;
        while (tracer.Advance()) {
          TracerSample p, q;
          tracer.GetEndpoints(&p, &q);
          for (const TracerSample* t : {&p, &q}) {
            EXPECT_NEAR(std::hypot(t->point.x, t->point.y), r, 1e-4);
            worst = std::max(worst, std::fabs(std::hypot(t->record.V[0], t->record.V[1]) / E - 1));
          }
          const double ds = std::hypot(q.point.x - p.point.x, q.point.y - p.point.y);
          const PointF np = PartNormalAt(part, p.point), nq = PartNormalAt(part, q.point);
          flux += ds / 2 * (doc.LocalValue(static_cast<std::size_t>(tracer.CurrentBlock()), 27, p.record, np.x, np.y) +
                            doc.LocalValue(static_cast<std::size_t>(tracer.CurrentBlock()), 27, q.record, nq.x, nq.y));
        }
      }
    }
    EXPECT_GT(stretches, 2) << r;
    EXPECT_LT(worst, 0.05) << r;
    EXPECT_NEAR(flux / (2 * kPi / std::log(b / a)), 1, 0.01) << r;
  }
}

}  // namespace
