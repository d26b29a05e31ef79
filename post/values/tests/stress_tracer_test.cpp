// The stress contour tracer on a solved plate under a uniform stress state (exact for linear
// elements): pieces cover the part inside the plate without gaps or zero-length steps, every
// piece end carries the exact linear displacement and the uniform strain, the traction along a
// cut gives the force the stresses carry, and a free part along the plate's side samples the
// plate by the mode.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "post/stressdoc/stress_document.h"
#include "post/values/gradients.h"
#include "post/values/stress_tracer.h"
#include "post/values/tests/stress_plate.h"

namespace {

using namespace stress_plate;
using kv::post::values::LinePart;
using kv::post::values::StressContourTracer;
using kv::post::values::StressTracerPoint;
namespace codes = kv::post::values::TracerCodes;

/// One solved plate for the suite, gone when the suite ends.
class StressContourTracerTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() { plate_ = new Plate; }
  static void TearDownTestSuite() {
    delete plate_;
    plate_ = nullptr;
  }
  static Plate& SharedPlate() { return *plate_; }
  static Plate* plate_;
};
Plate* StressContourTracerTest::plate_ = nullptr;

LinePart Segment(float x0, float y0, float x1, float y1) {
  LinePart p;
  p.flags = 0x4;
  p.start = {x0, y0}, p.end = {x1, y1};
  return p;
}

LinePart Arc(float cx, float cy, float r, float a0, float a1, bool clockwise) {
  LinePart p;
  p.flags = 0x4 | (clockwise ? kv::post::values::PartFlags::kClockwise : 0u);
  p.centre = {cx, cy}, p.radius = r;
  p.start = {cx + r * std::cos(a0), cy + r * std::sin(a0)};
  p.end = {cx + r * std::cos(a1), cy + r * std::sin(a1)};
  return p;
}

struct Walk {
  std::vector<std::pair<StressTracerPoint, StressTracerPoint>> pieces;
  std::vector<int> blocks;
};

Walk Trace(const ShowDoc& doc, const LinePart& part, int mode) {
  Walk w;
  StressContourTracer t(doc, part, mode);
  while (t.Begin()) {
    w.blocks.push_back(t.CurrentBlock());
    while (t.Advance()) {
      StressTracerPoint a, b;
      t.GetEndpoints(&a, &b);
      w.pieces.emplace_back(a, b);
    }
  }
  return w;
}

TEST_F(StressContourTracerTest, PiecesCoverThePartWithExactLinearValues) {
  Plate& plate = SharedPlate();
  const ShowDoc& doc = plate.doc;
  const double ex = (kP - kNu * kQ) / kE, ey = (kQ - kNu * kP) / kE, g = kS / (kE / (2 * (1 + kNu)));
  struct Case {
    const char* name;
    LinePart part;
    double from;  ///< where the part enters the plate, along it
    bool endsInside;
  };
  const Case cases[] = {
      {"diagonal", Segment(0.1f, 0.05f, 1.93f, 0.91f), 0, true},
      {"through nodes", Segment(0, 0.5f, 2, 0.5f), 0, false},
      {"from outside", Segment(-0.5f, 0.4f, 1.3f, 0.4f), 0.5, true},
      {"arc counter-clockwise", Arc(1, 0.5f, 0.4f, -2.5f, 2.0f, false), 0, true},
      {"arc clockwise", Arc(0.6f, 0.4f, 0.33f, 3.0f, -1.0f, true), 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Walk w = Trace(doc, c.part, 3);
    ASSERT_GT(w.pieces.size(), 4u);  // one piece per triangle crossed
    EXPECT_EQ(w.blocks.size(), 1u);
    EXPECT_NEAR(w.pieces.front().first.position, c.from, 1e-4);
    EXPECT_NEAR(w.pieces.back().second.position, c.part.Length(), 1e-9);
    double prev = w.pieces.front().first.position;
    for (const auto& [a, b] : w.pieces) {
      EXPECT_NEAR(a.position, prev, 1e-12);  // no gaps
      EXPECT_GT(b.position - a.position, 1e-5);  // no zero-length steps
      prev = b.position;
      for (const StressTracerPoint* p : {&a, &b}) {
        const double x = p->point.x, y = p->point.y;
        EXPECT_NEAR(p->point.u, ex * x + g * y, 1e-9);
        EXPECT_NEAR(p->point.v, ey * y, 1e-9);
        EXPECT_NEAR(p->point.ex, ex, 1e-8);
        EXPECT_NEAR(p->point.exy, g / 2, 1e-8);
      }
      // Inner ends lie on a mesh edge or at a node.
      if (b.position < c.part.Length() - 1e-9) {
        EXPECT_TRUE(b.code & (codes::kEdge | codes::kNode)) << b.code;
      }
    }
    if (c.endsInside) {
      EXPECT_EQ(w.pieces.back().second.code & 7, codes::kInside);
    }
  }
  // The line y = 0.5 of the structured mesh steps node to node or edge to edge, never inside.
  const Walk mid = Trace(doc, Segment(0, 0.5f, 2, 0.5f), 3);
  for (const auto& piece : mid.pieces) EXPECT_NE(piece.second.code & 7, codes::kInside);
  // Outside the plate there is nothing to walk.
  EXPECT_TRUE(Trace(doc, Segment(3, 3, 4, 4), 3).pieces.empty());
}

TEST_F(StressContourTracerTest, TractionAlongACutGivesTheCarriedForce) {
  Plate& plate = SharedPlate();
  const ShowDoc& doc = plate.doc;
  // Across x = 1 from y = 0.1 to 0.9 with the normal along +x: the force per depth is
  // (sigma_x, tau_xy) times the length.
  const LinePart cut = Segment(1, 0.1f, 1, 0.9f);
  double fx = 0, fy = 0;
  StressContourTracer t(doc, cut, 3);
  while (t.Begin())
    while (t.Advance()) {
      StressTracerPoint a, b;
      t.GetEndpoints(&a, &b);
      const auto c = doc.ContextOf(t.CurrentBlock());
      const auto va = DavuZaduzStress::ComputePointValues(c, a.point), vb = DavuZaduzStress::ComputePointValues(c, b.point);
      const double len = b.position - a.position;
      fx += len * (va[9] + vb[9]) / 2, fy += len * (va[11] + vb[11]) / 2;
    }
  EXPECT_NEAR(fx, kP * 0.8, 1e-5 * kP);
  EXPECT_NEAR(fy, kS * 0.8, 1e-5 * kP);
}

TEST_F(StressContourTracerTest, AlongTheSideTheModeChoosesTheBlock) {
  Plate& plate = SharedPlate();
  const ShowDoc& doc = plate.doc;
  // Along the bottom side towards -x the plate lies on the right, across the edge.
  const LinePart side = Segment(1.8f, 0, 0.3f, 0);
  const Walk sampled = Trace(doc, side, 3);
  ASSERT_GT(sampled.pieces.size(), 3u);
  for (const auto& [a, b] : sampled.pieces) {
    EXPECT_EQ(b.code & (codes::kAlong | codes::kAcross), codes::kAlong | codes::kAcross);
    EXPECT_NE(b.code & (codes::kEdge | codes::kNode), 0);
  }
  EXPECT_NEAR(sampled.pieces.front().first.position, 0, 1e-9);
  EXPECT_NEAR(sampled.pieces.back().second.position, 1.5, 1e-6);
  // Interior ends are mesh nodes (34 / 98), the part's end inside a mesh edge (33 / 97).
  for (std::size_t i = 0; i + 1 < sampled.pieces.size(); ++i) EXPECT_EQ(sampled.pieces[i].second.code, 98);
  // Mode 0 keeps the side's own block, which is outside the plate: nothing is sampled.
  EXPECT_TRUE(Trace(doc, side, 0).pieces.empty());
  // Towards +x the plate is on the side's own side: both modes sample it without 0x40.
  for (int mode : {0, 3}) {
    const Walk own = Trace(doc, Segment(0.3f, 0, 1.8f, 0), mode);
    ASSERT_FALSE(own.pieces.empty());
    for (const auto& piece : own.pieces) EXPECT_EQ(piece.second.code & (codes::kAlong | codes::kAcross), codes::kAlong);
  }
}

TEST_F(StressContourTracerTest, NodalTemperaturesFromTheTemperatureDifference) {
  // Without a thermal item every node has no temperature difference; with a constant one every
  // node has it.
  for (const auto& block : kv::post::values::EvaluateNodalTemperatures(SharedPlate().doc))
    for (float T : block) EXPECT_EQ(T, 0);
  Plate thermal(40);
  const auto T = kv::post::values::EvaluateNodalTemperatures(thermal.doc);
  std::size_t nodes = 0;
  for (const auto& block : T) {
    nodes += block.size();
    for (float t : block) EXPECT_NEAR(t, 40, 1e-5);
  }
  EXPECT_GT(nodes, 20u);
}

}  // namespace
