// The contour tracer on a two-material model: a part across the interface is cut into steps
// inside one triangle each, covering it without gaps; parts along the interface and along the
// outer boundary take their block by the side rules of the tracing mode.
#include <gtest/gtest.h>

#include <cmath>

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
    LabelFile::Floats(c->Block("Soft"), 0, {1, 1});
    LabelFile::Floats(c->Block("Hard"), 0, {2, 2});
    LabelFile::Floats(c->Edge("Zero"), 100, {0, 0, 0, 0});
    LabelFile::Floats(c->Edge("Driven"), 100, {1e-3f, 0, 0, 0});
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

TEST(AcContourTracer, CrossingPartCoversItselfStepByStep) {
  TwoMaterials& m = Model();
  ASSERT_GE(m.left, 0);
  ASSERT_GE(m.right, 0);
  ASSERT_NE(m.left, m.right);
  const ContourTracer t(m.s->doc, Segment({0.5, 0.53}, {1.5, 0.47}));
  const auto& steps = t.Steps();
  ASSERT_GT(steps.size(), 4u);
  EXPECT_NEAR(steps.front().s0, 0, 1e-9);
  EXPECT_NEAR(steps.back().s1, t.Length(), 1e-9);
  EXPECT_NEAR(steps.back().b.x, 1.5f, 1e-6);
  EXPECT_EQ(steps.front().block, m.left);
  EXPECT_EQ(steps.back().block, m.right);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].code, TraceCode::kInside) << i;
    EXPECT_GT(steps[i].s1, steps[i].s0) << i;
    if (i > 0) {
      EXPECT_NEAR(steps[i].s0, steps[i - 1].s1, 1e-9) << i;
      EXPECT_FALSE(steps[i].block == steps[i - 1].block && steps[i].triangle == steps[i - 1].triangle) << i;
    }
  }
  // Across the interface the tangential H is continuous, so By doubles with the permeability.
  const AcEvaluator e(m.s->doc);
  const double byLeft = steps.front().a.fy.real(), byRight = steps.back().b.fy.real();
  EXPECT_NEAR(byRight / byLeft, 2, 0.05);
}

TEST(AcContourTracer, SideRulesAlongEdges) {
  TwoMaterials& m = Model();
  struct Case {
    Vec2 a, b;
    int mode;
    int block;  // -2: no step
    int code;
  };
  const int L = m.left, R = m.right;
  const Case cases[] = {
      // Up the interface: the soft block lies on the left of travel, the hard one on the right.
      {{1, 0.2}, {1, 0.8}, TraceMode::kLeft, L, TraceCode::kAlongEdge},
      {{1, 0.2}, {1, 0.8}, TraceMode::kFallBack, L, TraceCode::kAlongEdge},
      {{1, 0.2}, {1, 0.8}, TraceMode::kRightFirst, R, TraceCode::kAlongEdge | TraceCode::kSecondSide},
      {{1, 0.2}, {1, 0.8}, TraceMode::kValues, R, TraceCode::kAlongEdge | TraceCode::kSecondSide},
      // Up the outer edge x = 0: nothing on the left, the soft block on the right.
      {{0, 0.2}, {0, 0.8}, TraceMode::kLeft, -2, 0},
      {{0, 0.2}, {0, 0.8}, TraceMode::kFallBack, L, TraceCode::kAlongEdge | TraceCode::kSecondSide},
      {{0, 0.2}, {0, 0.8}, TraceMode::kValues, L, TraceCode::kAlongEdge | TraceCode::kSecondSide},
      // Down the outer edge: the soft block on the left, nothing on the right.
      {{0, 0.8}, {0, 0.2}, TraceMode::kLeft, L, TraceCode::kAlongEdge},
      {{0, 0.8}, {0, 0.2}, TraceMode::kRightFirst, -2, 0},
      {{0, 0.8}, {0, 0.2}, TraceMode::kValues, L, TraceCode::kAlongEdge},
  };
  for (const Case& k : cases) {
    const ContourTracer t(m.s->doc, Segment(k.a, k.b), k.mode);
    if (k.block == -2) {
      EXPECT_TRUE(t.Steps().empty()) << k.a.x << " " << k.a.y << " mode " << k.mode;
      continue;
    }
    ASSERT_FALSE(t.Steps().empty()) << k.a.x << " mode " << k.mode;
    double covered = 0;
    for (std::size_t i = 0; i < t.Steps().size(); ++i) {
      const TracerStep& s = t.Steps()[i];
      EXPECT_EQ(s.block, k.block) << k.a.x << " mode " << k.mode;
      EXPECT_EQ(s.code, k.code) << k.a.x << " mode " << k.mode;
      // Along an edge: 34/98 at each node passed, 33/97 at the part's end.
      const bool last = i + 1 == t.Steps().size();
      const int expectedEnd = (k.code & TraceCode::kAlongEdge) ? k.code | (last ? TraceCode::kPartEnd : TraceCode::kNextNode) : k.code;
      EXPECT_EQ(s.endCode, expectedEnd) << k.a.x << " mode " << k.mode << " step " << i;
      covered += s.s1 - s.s0;
    }
    EXPECT_NEAR(covered, 0.6, 1e-6);
  }
  // The two sides of the interface carry their own flux densities.
  const ContourTracer soft(m.s->doc, Segment({1, 0.3}, {1, 0.7}), TraceMode::kLeft);
  const ContourTracer hard(m.s->doc, Segment({1, 0.3}, {1, 0.7}), TraceMode::kValues);
  ASSERT_FALSE(soft.Steps().empty());
  ASSERT_FALSE(hard.Steps().empty());
  EXPECT_NEAR(hard.Steps()[0].a.fy.real() / soft.Steps()[0].a.fy.real(), 2, 0.05);
}

TEST(AcContourTracer, PartsOutsideOrTooShortYieldNothing) {
  TwoMaterials& m = Model();
  EXPECT_TRUE(ContourTracer(m.s->doc, Segment({3, 3}, {4, 4})).Steps().empty());
  EXPECT_TRUE(ContourTracer(m.s->doc, Segment({0.5, 0.5}, {0.5, 0.5 + 1e-9})).Steps().empty());
  // A part starting outside the meshed region begins where it enters it.
  const ContourTracer t(m.s->doc, Segment({-1, 0.5}, {0.5, 0.5}));
  ASSERT_FALSE(t.Steps().empty());
  EXPECT_NEAR(t.Steps().front().s0, 1, 1e-6);
  EXPECT_NEAR(t.Steps().front().a.x, 0, 1e-6);
}

}  // namespace
