// The contour tracer on a two-material model: a part across the interface is cut into steps
// inside one triangle each, covering it without gaps; parts along the interface and along the
// outer boundary take their block by the side rules of the tracing mode.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/acvalues/ac_tracer.h"
#include "post/acvalues/tests/ac_fixture.h"

namespace {

using namespace ac_values_testing;
using namespace DavuZaduzEddy;

struct TwoMaterials {
  std::unique_ptr<SolverCase> c;
  std::unique_ptr<Solved> s;
  int left = -1, right = -1;
  TwoMaterials() {
    c = std::make_unique<SolverCase>("acv-two", 6);
    UseEddySolver(*c, 50);
    c->model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.2f);
    c->model.Edge({1, 0}, {1, 1}, 0.2f);
    c->model.LabelArea({0.5, 0.5}, "Soft");
    c->model.LabelArea({1.5, 0.5}, "Hard");
    c->model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-9 && std::fabs(b.x) < 1e-9; }, "Zero");
    c->model.LabelEdges([](Point a, Point b) { return std::fabs(a.x - 2) < 1e-9 && std::fabs(b.x - 2) < 1e-9; }, "Driven");
    LabelFile::Pair(c->Block("Soft"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Pair(c->Block("Hard"), ItemCode::kMaterial, StoredReluctivityPair(2));
    LabelFile::Floats(c->Edge("Zero"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    LabelFile::Floats(c->Edge("Driven"), ItemCode::kEdgeFixed, {1e-3f, 0, 0, 0});
    s = std::make_unique<Solved>(*c);
    left = s->doc.Model().FindBlockAt(0.5, 0.5);
    right = s->doc.Model().FindBlockAt(1.5, 0.5);
  }
};

TwoMaterials& Model() {
  static TwoMaterials m;
  return m;
}

ContourPart Segment(Vec2 a, Vec2 b) {
  ContourPart p;
  p.start = a, p.end = b;
  return p;
}

/// Steps cover the part from end to end without gaps, each inside one triangle or along an edge.
void ExpectCovers(const std::vector<TracerStep>& steps, double from, double to, const char* what) {
  ASSERT_FALSE(steps.empty()) << what;
  EXPECT_NEAR(steps.front().s0, from, 1e-6) << what;
  EXPECT_NEAR(steps.back().s1, to, 1e-6) << what;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_GT(steps[i].s1, steps[i].s0) << what << " " << i;
    if (i > 0) {
      EXPECT_NEAR(steps[i].s0, steps[i - 1].s1, 1e-6) << what << " " << i;
    }
  }
}

TEST(AcContourTracer, CrossingPartCoversItselfStepByStep) {
  TwoMaterials& m = Model();
  ASSERT_GE(m.left, 0);
  ASSERT_GE(m.right, 0);
  ASSERT_NE(m.left, m.right);
  const ContourPart part = Segment({0.5, 0.53}, {1.5, 0.47});
  const std::vector<TracerStep> steps = ContourTracer::Trace(m.s->doc, part);
  ExpectCovers(steps, 0, ContourTracer(m.s->doc, part).Length(), "crossing");
  ASSERT_GT(steps.size(), 4u);
  EXPECT_NEAR(steps.back().b.x, 1.5f, 1e-6);
  EXPECT_EQ(steps.front().block, m.left);
  EXPECT_EQ(steps.back().block, m.right);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].code, TraceCode::kInside) << i;
    EXPECT_GE(steps[i].half, 0) << i;
    // Every step ends on a mesh edge or node, the last one inside a triangle at the part's end.
    if (i + 1 < steps.size()) {
      EXPECT_TRUE(steps[i].endCode == TraceCode::kEdge || steps[i].endCode == TraceCode::kNode) << i;
    } else {
      EXPECT_EQ(steps[i].endCode, TraceCode::kInside);
    }
    if (i > 0) {
      EXPECT_FALSE(steps[i].block == steps[i - 1].block && steps[i].half == steps[i - 1].half) << i;
    }
  }
  // Across the interface the tangential H is continuous, so By doubles with the permeability.
  const double byLeft = steps.front().a.fy.real(), byRight = steps.back().b.fy.real();
  EXPECT_NEAR(byRight / byLeft, 2, 0.05);

  // Stretch by stretch: one per block, the working tolerance from the block's box; with a
  // filter only that block's stretch is walked.
  ContourTracer t(m.s->doc, part);
  std::vector<int> blocks;
  while (t.Begin(m.right)) {
    if (t.CurrentBlock() < 0) continue;
    blocks.push_back(t.CurrentBlock());
    const float* b = m.s->doc.Model().Table(static_cast<std::size_t>(t.CurrentBlock())).bounds;
    EXPECT_DOUBLE_EQ(t.Tolerance(), 5.9604644775390625e-05 * std::hypot(double{b[2]} - b[0], double{b[3]} - b[1]));
    int n = 0;
    while (t.Advance()) ++n;
    EXPECT_EQ(n > 0, t.CurrentBlock() == m.right);
  }
  EXPECT_EQ(blocks, (std::vector<int>{m.left, m.right}));
}

TEST(AcContourTracer, ArcsAndNearbyNodes) {
  TwoMaterials& m = Model();
  // A whole circle across the interface: two halves, inside triangles all the way round.
  const double r = 0.3;
  const ContourPart circle{{1 + r, 0.5}, {1 + r, 0.5}, {1, 0.5}, r, false};
  const std::vector<TracerStep> steps = ContourTracer::Trace(m.s->doc, circle);
  ExpectCovers(steps, 0, 2 * std::numbers::pi * r, "circle");
  for (const TracerStep& s : steps) {
    EXPECT_EQ(s.code, TraceCode::kInside);
    EXPECT_NEAR(std::hypot(s.b.x - 1, s.b.y - 0.5), r, 1e-5);
  }
  // A part that passes within a hair of a mesh node on the interface steps onto the node.
  const kv::post::hs::ResultsModel& model = m.s->doc.Model();
  Vec2 node{-1, -1};
  for (const kv::post::MeshEdge& e : model.Mesh().edges) {
    const auto& a = model.Mesh().vertices[static_cast<std::size_t>(e.vertex[0])];
    const auto& b = model.Mesh().vertices[static_cast<std::size_t>(e.vertex[1])];
    if (a.x == 1 && b.x == 1 && e.inner.size() >= 2) node = {e.inner[0], e.inner[1]};
  }
  ASSERT_GT(node.y, 0);
  const std::vector<TracerStep> near = ContourTracer::Trace(m.s->doc, Segment({0.5, node.y + 1e-6}, {1.5, node.y - 1e-6}));
  ExpectCovers(near, 0, 1, "near a node");
  bool onNode = false;
  for (const TracerStep& s : near)
    if (s.endCode == TraceCode::kNode && s.b.x == 1.0f && s.b.y == static_cast<float>(node.y)) onNode = true;
  EXPECT_TRUE(onNode);
  // Along a mesh edge inside a block: from node to node.
  const kv::post::hs::ElementTable& t = model.Table(static_cast<std::size_t>(m.left));
  const std::size_t ring = t.node.size() - static_cast<std::size_t>(model.Mesh().blocks[static_cast<std::size_t>(m.left)].innerCount);
  bool tested = false;
  for (const auto& tri : t.triangles) {
    if (static_cast<std::size_t>(tri[0]) < ring || static_cast<std::size_t>(tri[1]) < ring) continue;
    const auto at = [&](std::int32_t k) {
      const std::size_t n = static_cast<std::size_t>(t.node[static_cast<std::size_t>(k)]);
      return Vec2{model.NodeX(n), model.NodeY(n)};
    };
    const Vec2 p = at(tri[0]), q = at(tri[1]);
    const auto steps = ContourTracer::Trace(m.s->doc, Segment(p, q), TraceMode::kValues);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].endCode, TraceCode::kNode);
    EXPECT_EQ(steps[0].b.x, static_cast<float>(q.x));
    EXPECT_EQ(steps[0].b.y, static_cast<float>(q.y));
    // The node's own record.
    EXPECT_EQ(steps[0].b.potential, m.s->doc.NodePoint(static_cast<std::size_t>(m.left), static_cast<std::size_t>(tri[1])).potential);
    tested = true;
    break;
  }
  EXPECT_TRUE(tested);
}

TEST(AcContourTracer, SideRulesAlongEdges) {
  TwoMaterials& m = Model();
  struct Case {
    Vec2 a, b;
    int mode;
    int block;  // -2: no step
    int code;
    int last;   // the last step's end: 33/97 between nodes, 34/98 on a node
  };
  const int L = m.left, R = m.right;
  const int along = TraceCode::kAlongEdge, second = TraceCode::kAlongEdge | TraceCode::kSecondSide;
  const Case cases[] = {
      // Up the interface: the soft block lies on the left of travel, the hard one on the right.
      {{1, 0.25}, {1, 0.75}, TraceMode::kLeft, L, along, along | TraceCode::kPartEnd},
      {{1, 0.25}, {1, 0.75}, TraceMode::kFallBack, L, along, along | TraceCode::kPartEnd},
      {{1, 0.25}, {1, 0.75}, TraceMode::kRightFirst, R, second, second | TraceCode::kPartEnd},
      {{1, 0.25}, {1, 0.75}, TraceMode::kValues, R, second, second | TraceCode::kPartEnd},
      // Up to the interface's end node.
      {{1, 0.25}, {1, 1}, TraceMode::kValues, R, second, second | TraceCode::kNextNode},
      // Up the outer edge x = 0: nothing on the left, the soft block on the right.
      {{0, 0.25}, {0, 0.75}, TraceMode::kLeft, -2, 0, 0},
      {{0, 0.25}, {0, 0.75}, TraceMode::kFallBack, L, second, second | TraceCode::kPartEnd},
      {{0, 0.25}, {0, 0.75}, TraceMode::kValues, L, second, second | TraceCode::kPartEnd},
      // Down the outer edge: the soft block on the left, nothing on the right.
      {{0, 0.75}, {0, 0.25}, TraceMode::kLeft, L, along, along | TraceCode::kPartEnd},
      {{0, 0.75}, {0, 0.25}, TraceMode::kRightFirst, -2, 0, 0},
      {{0, 0.75}, {0, 0.25}, TraceMode::kValues, L, along, along | TraceCode::kPartEnd},
  };
  for (const Case& k : cases) {
    const std::vector<TracerStep> steps = ContourTracer::Trace(m.s->doc, Segment(k.a, k.b), k.mode);
    if (k.block == -2) {
      EXPECT_TRUE(steps.empty()) << k.a.x << " " << k.a.y << " mode " << k.mode;
      continue;
    }
    ExpectCovers(steps, 0, std::fabs(k.b.y - k.a.y), "along");
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const TracerStep& s = steps[i];
      EXPECT_EQ(s.block, k.block) << k.a.x << " mode " << k.mode;
      EXPECT_EQ(s.code, k.code) << k.a.x << " mode " << k.mode;
      EXPECT_EQ(s.half, -1);
      // Along an edge: 34/98 at each node passed, the last as the case says.
      const bool last = i + 1 == steps.size();
      EXPECT_EQ(s.endCode, last ? k.last : k.code | TraceCode::kNextNode) << k.a.x << " mode " << k.mode << " step " << i;
      EXPECT_FLOAT_EQ(s.a.x, static_cast<float>(k.a.x));
    }
  }
  // Up the interface from its foot to its head: both model nodes are marked.
  {
    ContourTracer t(m.s->doc, Segment({1, 0}, {1, 1}));
    while (t.Begin())
      while (t.CurrentBlock() >= 0 && t.Advance()) {
      }
    const kv::post::hs::ResultsModel& model = m.s->doc.Model();
    EXPECT_EQ(t.MarkedVertices(), (std::vector<int>{model.FindNearestNode(1, 0, 1e-6), model.FindNearestNode(1, 1, 1e-6)}));
  }
  // The two sides of the interface carry their own flux densities.
  const auto soft = ContourTracer::Trace(m.s->doc, Segment({1, 0.3}, {1, 0.7}), TraceMode::kLeft);
  const auto hard = ContourTracer::Trace(m.s->doc, Segment({1, 0.3}, {1, 0.7}), TraceMode::kValues);
  ASSERT_FALSE(soft.empty());
  ASSERT_FALSE(hard.empty());
  EXPECT_NEAR(hard[0].a.fy.real() / soft[0].a.fy.real(), 2, 0.05);
  EXPECT_NEAR(hard.back().b.fy.real() / soft.back().b.fy.real(), 2, 0.05);
}

TEST(AcContourTracer, PartsOutsideOrTooShortYieldNothing) {
  TwoMaterials& m = Model();
  EXPECT_TRUE(ContourTracer::Trace(m.s->doc, Segment({3, 3}, {4, 4})).empty());
  EXPECT_TRUE(ContourTracer::Trace(m.s->doc, Segment({0.5, 0.5}, {0.5, 0.5 + 1e-9})).empty());
  // A part starting outside the meshed region begins where it enters it.
  const auto steps = ContourTracer::Trace(m.s->doc, Segment({-1, 0.5}, {0.5, 0.5}));
  ExpectCovers(steps, 1, 1.5, "entering");
  EXPECT_NEAR(steps.front().a.x, 0, 1e-6);
  // One that leaves it ends there.
  const auto out = ContourTracer::Trace(m.s->doc, Segment({1.5, 0.5}, {3, 0.5}));
  ExpectCovers(out, 0, 0.5, "leaving");
}

TEST(AcContourTracer, RandomPartsCoverTheirStretchInsideTheMeshedRegion) {
  // Segments and arcs thrown across the model (and beyond it): the steps run forward without
  // overlap, a segment's steps add up to its length inside the rectangle, every arc sample
  // lies on its circle.
  TwoMaterials& m = Model();
  std::uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) / 16777216.0;
  };
  // Mesh nodes as ends too: parts from node to node, along edges and through corners.
  const kv::post::hs::ResultsModel& model = m.s->doc.Model();
  std::vector<Vec2> nodes;
  for (int blk : {m.left, m.right})
    for (std::int32_t n : model.Table(static_cast<std::size_t>(blk)).node)
      nodes.push_back({model.NodeX(static_cast<std::size_t>(n)), model.NodeY(static_cast<std::size_t>(n))});
  const auto pick = [&] { return nodes[static_cast<std::size_t>(next() * static_cast<double>(nodes.size())) % nodes.size()]; };
  int alongSteps = 0;
  for (int i = 0; i < 600; ++i) {
    const bool onNodes = i >= 300;
    const Vec2 a = onNodes ? pick() : Vec2{-0.5 + 3 * next(), -0.5 + 2 * next()};
    const Vec2 b = onNodes ? pick() : Vec2{-0.5 + 3 * next(), -0.5 + 2 * next()};
    ContourPart part = Segment(a, b);
    const bool arc = !onNodes && i % 3 == 2;
    if (arc) {
      part.centre = {0.3 + 1.4 * next(), 0.2 + 0.6 * next()};
      part.radius = 0.05 + 0.6 * next();
      const double t0 = 6.3 * next(), t1 = t0 + 0.2 + 5 * next();
      part.start = {part.centre.x + part.radius * std::cos(t0), part.centre.y + part.radius * std::sin(t0)};
      part.end = {part.centre.x + part.radius * std::cos(t1), part.centre.y + part.radius * std::sin(t1)};
      part.clockwise = next() < 0.5;
    }
    const std::vector<TracerStep> steps = ContourTracer::Trace(m.s->doc, part);
    double covered = 0;
    for (std::size_t k = 0; k < steps.size(); ++k) {
      EXPECT_GT(steps[k].s1, steps[k].s0) << i;
      if (k > 0) {
        EXPECT_GE(steps[k].s0, steps[k - 1].s1 - 1e-6) << i;
      }
      covered += steps[k].s1 - steps[k].s0;
      if (steps[k].code & TraceCode::kAlongEdge) ++alongSteps;
      if (arc) {
        EXPECT_NEAR(std::hypot(steps[k].b.x - part.centre.x, steps[k].b.y - part.centre.y), part.radius, 1e-4) << i;
      }
    }
    if (arc) continue;
    // The segment's length inside [0, 2] x [0, 1].
    double t0 = 0, t1 = 1;
    const double d[2] = {b.x - a.x, b.y - a.y}, p0[2] = {a.x, a.y}, hi[2] = {2, 1};
    for (int k = 0; k < 2; ++k) {
      if (d[k] == 0) {
        if (p0[k] < 0 || p0[k] > hi[k]) t1 = -1;
        continue;
      }
      double u0 = (0 - p0[k]) / d[k], u1 = (hi[k] - p0[k]) / d[k];
      if (u0 > u1) std::swap(u0, u1);
      t0 = std::max(t0, u0), t1 = std::min(t1, u1);
    }
    const double inside = t1 > t0 ? (t1 - t0) * std::hypot(d[0], d[1]) : 0;
    EXPECT_NEAR(covered, inside, 1e-4) << i << ": " << a.x << " " << a.y << " -> " << b.x << " " << b.y;
  }
  EXPECT_GT(alongSteps, 10);
}

TEST(AcContourTracer, APartAcrossAGapResumesInTheNextBlock) {
  // Three blocks side by side; the middle one has no label and so no results.
  SolverCase c("acv-gap", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.2f);
  c.model.Polygon({{2, 0}, {3, 0}, {3, 1}, {2, 1}}, 0.2f);
  c.model.LabelArea({0.5, 0.5}, "A");
  c.model.LabelArea({2.5, 0.5}, "B");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-9 && std::fabs(b.x) < 1e-9; }, "Zero");
  LabelFile::Pair(c.Block("A"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Pair(c.Block("B"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Block("A"), ItemCode::kSource, {1e3f, 0});
  LabelFile::Floats(c.Edge("Zero"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  const Solved s(c);
  const int a = s.doc.Model().FindBlockAt(0.5, 0.5), b = s.doc.Model().FindBlockAt(2.5, 0.5);
  ContourTracer t(s.doc, Segment({0.5, 0.3}, {2.5, 0.7}));
  std::vector<int> blocks;
  std::vector<double> from, to;
  while (t.Begin()) {
    if (t.CurrentBlock() < 0) continue;
    blocks.push_back(t.CurrentBlock());
    TracerStep step;
    bool first = true;
    while (t.Advance()) {
      t.GetEndpoints(step);
      if (first) from.push_back(step.s0), first = false;
    }
    to.push_back(step.s1);
  }
  const double len = std::hypot(2.0, 0.4);
  ASSERT_EQ(blocks, (std::vector<int>{a, b}));
  EXPECT_NEAR(from[0], 0, 1e-9);
  EXPECT_NEAR(to[0], len / 4, 1e-5);
  EXPECT_NEAR(from[1], 3 * len / 4, 1e-5);
  EXPECT_NEAR(to[1], t.Length(), 1e-9);
  EXPECT_NEAR(t.Length(), len, 1e-6);
}

}  // namespace
