// The inductance wizard's list takes edge labels with a surface current (its amplitude and
// phase times the labelled length) and vertex labels with a point current after the blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/acvalues/ac_integrals.h"
#include "post/acvalues/ac_wizards.h"
#include "post/acvalues/tests/ac_fixture.h"

namespace {

using namespace ac_values_testing;
using DavuZaduzEddy::Phasor;

TEST(AcInductanceList, EdgeAndVertexCurrentLabels) {
  const double L = 0.03, H = 0.01;
  SolverCase c("acv-currents", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, 0.002f);
  c.model.LabelArea({L / 2, H / 2}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-9 && std::fabs(b.x) < 1e-9; }, "Ground");
  c.model.LabelEdges([](Point a, Point b) { return std::fabs(a.y) < 1e-9 && std::fabs(b.y) < 1e-9; }, "Sheet");
  c.model.LabelEdges([&](Point a, Point b) { return std::fabs(a.y - H) < 1e-9 && std::fabs(b.y - H) < 1e-9; }, "Quiet");
  c.model.LabelNode({L, H}, "Wire");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  LabelFile::Floats(c.Edge("Sheet"), ItemCode::kEdgeLoad, {5, 30});
  LabelFile::Floats(c.Edge("Quiet"), ItemCode::kEdgeLoad, {0, 10});  // zero amplitude: no current label
  LabelFile::Floats(c.Vertex("Wire"), ItemCode::kVertexLoad, {2, -45});
  Solved s(c);
  const auto list = DavuZaduzEddy::BuildInductanceConductorList(s.doc);
  const DavuZaduzEddy::InductanceConductor* sheet = nullptr;
  const DavuZaduzEddy::InductanceConductor* wire = nullptr;
  bool afterBlocks = true, seenOther = false;
  for (const auto& e : list) {
    if (e.kind & 0x1) afterBlocks = !seenOther;
    else seenOther = true;
    if (e.name == "Sheet") sheet = &e;
    if (e.name == "Wire") wire = &e;
    EXPECT_NE(e.name, "Quiet");
    EXPECT_NE(e.name, "Ground");
  }
  EXPECT_TRUE(afterBlocks);
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(wire, nullptr);
  EXPECT_EQ(sheet->kind, 0x2);
  EXPECT_EQ(wire->kind, 0x4);
  const double d = std::numbers::pi / 180;
  EXPECT_NEAR(std::abs(sheet->current - std::polar(5 * L, 30 * d)), 0, 1e-6);
  EXPECT_NEAR(std::abs(wire->current - std::polar(2.0, -45 * d)), 0, 1e-6);
}

TEST(AcInductanceList, SheetAndPointCurrentsAreTheCurrentsTheSolverApplied) {
  // A surface current of 5 A/m at 30 degrees on a circle of radius a in air and a point
  // current of 0.2 A at -45 degrees on one of its nodes, solved with the walls held at A = 0:
  // the list's currents are the amplitudes and phases (times the arc length 2 pi a for the
  // sheet), and Ampere's law around larger circles gives the current the solver applied.
  const double a = 0.02, W = 0.1, K = 5, phase = 30;
  SolverCase c("acv-sheet", 6);
  UseEddySolver(c, 50);
  c.model.Polygon({{-W, -W}, {W, -W}, {W, W}, {-W, W}}, 0.01f);
  c.model.Circle(0, 0, a, 0.002f);
  c.model.LabelArea({0.6 * W, 0.6 * W}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - a) < 1e-6; }, "Sheet");
  c.model.LabelEdges([&](Point p, Point q) { return std::fabs(std::hypot(p.x, p.y) - a) > 1e-6 || std::fabs(std::hypot(q.x, q.y) - a) > 1e-6; }, "Wall");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Wall"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  LabelFile::Floats(c.Edge("Sheet"), ItemCode::kEdgeLoad, {static_cast<float>(K), static_cast<float>(phase)});
  c.model.LabelNode({-a, 0}, "Wire");
  LabelFile::Floats(c.Vertex("Wire"), ItemCode::kVertexLoad, {0.2f, -45});
  Solved s(c);
  const double d = std::numbers::pi / 180;
  const Phasor given = std::polar(K * 2 * std::numbers::pi * a, phase * d);
  const DavuZaduzEddy::InductanceConductor* sheet = nullptr;
  const DavuZaduzEddy::InductanceConductor* wire = nullptr;
  const auto list = DavuZaduzEddy::BuildInductanceConductorList(s.doc);
  for (const auto& e : list) {
    if (e.name == "Sheet") sheet = &e;
    if (e.name == "Wire") wire = &e;
  }
  ASSERT_NE(sheet, nullptr);
  ASSERT_NE(wire, nullptr);
  EXPECT_NEAR(std::abs(sheet->current - given), 0, 1e-5 * std::abs(given));
  EXPECT_NEAR(std::abs(wire->current - std::polar(0.2, -45 * d)), 0, 1e-6);
  const double u = s.doc.Model().Factor();
  for (double r : {0.04, 0.07}) {
    const std::vector<DavuZaduzEddy::ContourPart> circle{{{r * u, 0}, {r * u, 0}, {0, 0}, r * u, false}};
    const DavuZaduzEddy::IntegralResult mmf = DavuZaduzEddy::EvaluateContourIntegral(s.doc, 4, circle);
    const Phasor solved(mmf.value[2], mmf.value[3]);
    EXPECT_LT(std::abs(solved - sheet->current - wire->current), 0.01 * std::abs(given)) << r;
  }
}

}  // namespace
