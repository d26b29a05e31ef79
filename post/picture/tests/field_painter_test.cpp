// The painting of a solved plate on the recording DC: every band polygon has the colour of the
// values inside it, isolines lie on their levels, boxes outside the view are not painted, the
// model's outline is drawn, the layers come in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "platform/gfx/recording_dc.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/picture/field_painter.h"
#include "post/picture/picture_defaults.h"
#include "solvers/common/testing/electrostatic_problem.h"

namespace {

using namespace kv::post;
using namespace kv::post::picture;
using namespace solver_testing;
using kv::gfx::Primitive;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }

/// A 2 x 1 plate with U = 0 at x = 0 and U = 1 at x = 2: U = x / 2 exactly.
struct Plate {
  SolverCase c{"plate-picture", 0};
  std::unique_ptr<post_test::SolvedProblem> solved;
  Plate() {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.2f);
    c.model.LabelArea({1, 0.5}, "Air");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Low");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "High");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
    LabelFile::Floats(c.Edge("Low"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("High"), ItemCode::kEdgeFixed, {1, 0, 0});
    solved = std::make_unique<post_test::SolvedProblem>(c);
  }
  ResultsDocument& Doc() { return **solved; }
};

Plate& SharedPlate() {
  static Plate plate;
  return plate;
}

PictureFrame Frame(int flags) {
  PictureFrame f;
  f.settings.displayFlags = flags;
  f.settings.colourQuantity = 0;
  f.settings.colourCount = 12;
  f.settings.range[0] = {0, 1};
  f.settings.isolineStep = 0.25f;
  f.settings.firstIsoline = 0.125f;
  f.scale = 200;
  f.originX = 10, f.originY = 10;
  f.visible = {0, 0, 2, 1};
  return f;
}

TEST(FieldPainter, BandColoursFollowTheValuesInside) {
  ResultsDocument& doc = SharedPlate().Doc();
  const PictureFrame f = Frame(Layers::kColourMap);
  kv::gfx::RecordingDC dc({96, 96, 1000, 1000});
  DrawColourMap(dc, doc, f);
  const auto polygons = dc.OfKind(Primitive::Kind::Polygon);
  ASSERT_GT(polygons.size(), 20u);
  std::map<kv::gfx::COLORREF, int> levelOf;
  for (int i = 0; i < 12; ++i) levelOf[LevelColor(i, 12)] = i;
  std::map<int, int> seen;
  for (const Primitive* p : polygons) {
    ASSERT_EQ(p->state.pen.style, kv::gfx::Pen::Null);
    const auto found = levelOf.find(p->state.brush.colour);
    ASSERT_NE(found, levelOf.end());
    double cx = 0;
    for (const auto& q : p->points) cx += q.x;
    cx /= static_cast<double>(p->points.size());
    const double x = (cx - f.originX) / f.scale;
    // Device rounding moves the centroid by at most a pixel.
    const int lo = ColourLevel((x - 1.0 / f.scale) / 2, 12, 0, 1), hi = ColourLevel((x + 1.0 / f.scale) / 2, 12, 0, 1);
    EXPECT_GE(found->second, lo) << "x " << x;
    EXPECT_LE(found->second, hi) << "x " << x;
    ++seen[found->second];
  }
  // U runs from 0 to 1: levels 0 (at the left edge) to 10 (U = 1 is the maximum, level n - 2).
  for (int level = 1; level <= 10; ++level) EXPECT_GT(seen[level], 0) << level;
  EXPECT_EQ(seen.count(11), 0u);
}

TEST(FieldPainter, IsolinesLieOnTheirLevels) {
  ResultsDocument& doc = SharedPlate().Doc();
  const PictureFrame f = Frame(Layers::kIsolines);
  kv::gfx::RecordingDC dc({96, 96, 1000, 1000});
  DrawIsolines(dc, doc, f);
  const auto lines = dc.OfKind(Primitive::Kind::Line);
  ASSERT_FALSE(lines.empty());
  std::map<int, int> perLevel;
  for (const Primitive* p : lines) {
    ASSERT_EQ(p->points.size(), 3u);
    for (int k = 0; k < 2; ++k) {
      const double u = (p->points[static_cast<std::size_t>(k)].x - f.originX) / f.scale / 2;
      const double level = (u - 0.125) / 0.25;
      EXPECT_NEAR(level, std::round(level), 2.0 / f.scale / 0.25 * 0.5 + 1e-6);
      if (k == 0) ++perLevel[static_cast<int>(std::lround(level))];
    }
    EXPECT_EQ(p->points[2].x, p->points[1].x + 1);  // the end pixel drawn
  }
  // Levels 0.125, 0.375, 0.625, 0.875 cross the plate.
  EXPECT_EQ(perLevel.size(), 4u);
}

TEST(FieldPainter, BlocksOutsideTheViewAreNotPainted) {
  ResultsDocument& doc = SharedPlate().Doc();
  PictureFrame f = Frame(Layers::kColourMap | Layers::kIsolines | Layers::kMesh);
  f.visible = {5, 5, 6, 6};
  kv::gfx::RecordingDC dc({96, 96, 1000, 1000});
  DrawColourMap(dc, doc, f);
  DrawMesh(dc, doc, f);
  DrawIsolines(dc, doc, f);
  EXPECT_TRUE(dc.List().empty());
  // A device clip that misses the block's box culls it too.
  f.visible = {0, 0, 2, 1};
  const kv::gfx::Rect clip{700, 700, 800, 800};
  dc.SelectClipRect(&clip);
  DrawColourMap(dc, doc, f);
  EXPECT_TRUE(dc.List().empty());
}

TEST(FieldPainter, LayersInOrderAndTheOutline) {
  ResultsDocument& doc = SharedPlate().Doc();
  PictureFrame f = Frame(Layers::kColourMap | Layers::kIsolines | Layers::kMesh | Layers::kVectors);
  f.settings.gridStep = 0.25f;
  f.settings.vectorScale[0] = 0.5f;
  f.settings.vectorKind = 0;
  kv::gfx::RecordingDC dc({96, 96, 1000, 1000});
  DrawPicture(dc, doc, f);
  // Colours first, then mesh, isolines, arrows and the model edges, by pen.
  int stage = 0;
  auto stageOf = [&](const Primitive& p) {
    if (p.kind == Primitive::Kind::Polygon && p.state.pen.style == kv::gfx::Pen::Null && p.state.brush.colour != 0) return 0;
    if (p.state.pen == f.pens.mesh) return 1;
    if (p.state.pen == f.pens.modelEdge) return 4;
    return 2;  // isolines and arrows share the black pen
  };
  int edges = 0;
  for (const Primitive& p : dc.List()) {
    const int s = stageOf(p);
    EXPECT_GE(s, stage == 4 ? 4 : std::min(stage, 2));
    stage = std::max(stage, s);
    if (s == 4) ++edges;
  }
  EXPECT_EQ(stage, 4);
  EXPECT_EQ(edges, 4);  // the plate's four sides
}

TEST(FieldPainter, ArrowsOnTheGridShowTheField) {
  ResultsDocument& doc = SharedPlate().Doc();
  PictureFrame f = Frame(Layers::kVectors);
  f.settings.gridStep = 0.25f;
  f.settings.vectorScale[0] = 0.5f;
  kv::gfx::RecordingDC dc({96, 96, 1000, 1000});
  DrawVectors(dc, doc, f);
  const auto heads = dc.OfKind(Primitive::Kind::Polygon);
  const auto shafts = dc.OfKind(Primitive::Kind::Line);
  // Grid nodes at 0.25 steps from (-0.125, -0.125): 8 columns x 4 rows inside the plate, each
  // once.
  EXPECT_EQ(shafts.size(), 32u);
  EXPECT_EQ(heads.size(), 32u);
  for (const Primitive* s : shafts) {
    // A uniform field along x: horizontal arrows of |E| × gridStep × scale = 0.5 × 0.25 × 0.5.
    EXPECT_NEAR(s->points[0].y, s->points[1].y, 1.0);
  }
}

TEST(PictureDefaults, RangesStepsAndScalesFromThePlate) {
  ResultsDocument& doc = SharedPlate().Doc();
  const kv::post::values::PictureSettings s = ComputeVisibleDefaults(doc, {0, 0, 2, 1}, 20);
  EXPECT_EQ(s.colourCount, 20);
  // U from 0 to 1: no widening for a zero minimum.
  EXPECT_FLOAT_EQ(s.range[0][0], 0);
  EXPECT_NEAR(s.range[0][1], 1, 1e-6);
  EXPECT_FLOAT_EQ(s.gridStep, 0.1f);
  EXPECT_FLOAT_EQ(s.isolineStep, 0.05f);
  EXPECT_FLOAT_EQ(s.firstIsoline, 0.025f);
  // |E| = 0.5 V/m: arrow scale 1.5 / 0.5 = 3.
  EXPECT_NEAR(s.vectorScale[0], 3, 1e-5);
}

TEST(PictureDefaults, InitialLayersByKind) {
  struct Case {
    int kind, family, flags, colour, vector;
  } cases[] = {{0, 0, 2, 0, 0}, {1, 1, 2, 1, 0}, {2, 2, 1, 0, 1}, {3, 2, 1, 0, 1}, {5, 3, 1, 4, 0}, {7, 1, 3, 14, 0}, {9, 0, 2, 0, 0}};
  for (const Case& c : cases) {
    kv::post::values::PictureSettings s = kv::post::values::PictureSettings::General();
    SetInitialLayers(s, c.kind, c.family);
    EXPECT_EQ(s.displayFlags, c.flags) << c.kind;
    EXPECT_EQ(s.colourQuantity, c.colour) << c.kind;
    EXPECT_EQ(s.vectorKind, c.vector) << c.kind;
  }
}

TEST(LegendScale, LabelsExponentsAndDecimals) {
  struct Case {
    int colours;
    double lo, hi;
    int labels, exponent, decimals;
    const char* top;
    const char* bottom;
  } cases[] = {
      {3, 0, 1, 2, 0, 0, " 1", " 0"},  // "1.00": two zeros cut, the width keeps the point's place
      {20, 0, 1, 11, 0, 1, "1.0", "0.0"},
      {4, 0.5, 1.5, 3, 0, 1, "1.5", "0.5"},
      {6, -0.001, 0.003, 5, -3, 0, "  3", " -1"},
      {12, 0, 50000, 11, 4, 1, "5.0", "0.0"},
  };
  for (const Case& c : cases) {
    const LegendScale l = ComputeLegendScale(c.colours, c.lo, c.hi);
    EXPECT_EQ(l.labelCount, c.labels) << c.lo << " " << c.hi;
    EXPECT_EQ(l.exponent, c.exponent) << c.lo << " " << c.hi;
    EXPECT_EQ(l.decimals, c.decimals) << c.lo << " " << c.hi;
    EXPECT_EQ(l.Label(0), c.top) << c.lo << " " << c.hi;
    EXPECT_EQ(l.Label(l.labelCount - 1), c.bottom) << c.lo << " " << c.hi;
  }
}

TEST(LegendScale, LowestLabelNeverANegativeZero) {
  // 0.1 subtracted ten times from 1 leaves a tiny remainder; it prints as zero.
  const LegendScale l = ComputeLegendScale(12, 0, 1);
  EXPECT_EQ(l.Label(10), "0.0");
  const LegendScale m = ComputeLegendScale(12, -1, 0.1);
  EXPECT_EQ(m.Label(10).find('-'), 0u);
}

}  // namespace
