// Picking in the harmonic results model and the inside/boundary/outside test of a block, on a
// solved one-block model (corners, sides, inside and outside points).
#include <gtest/gtest.h>

#include <cmath>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/acvalues/ac_pick.h"
#include "post/acvalues/ac_texts.h"
#include "post/acvalues/tests/ac_fixture.h"

namespace {

using namespace ac_values_testing;
using DavuZaduzEddy::ClassifyPoint;
using DavuZaduzEddy::PickModelObject;

struct Picked {
  std::unique_ptr<SolverCase> c;
  std::unique_ptr<Solved> s;
  Picked() {
    c = std::make_unique<SolverCase>("acv-pick", 6);
    UseEddySolver(*c, 50);
    c->model.Polygon({{0, 0}, {0.02, 0}, {0.02, 0.01}, {0, 0.01}}, 0.002f);
    c->model.LabelArea({0.01, 0.005}, "Air");
    c->model.LabelEdges([](Point a, Point b) { return std::fabs(a.x) < 1e-9 && std::fabs(b.x) < 1e-9; }, "Ground");
    LabelFile::Pair(c->Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c->Edge("Ground"), ItemCode::kEdgeFixed, {1e-4f, 0, 0, 0});
    s = std::make_unique<Solved>(*c);
  }
};

TEST(AcPick, ClassifyAndPick) {
  Picked p;
  const auto& doc = p.s->doc;
  const double f = doc.Model().Factor();
  const int block = doc.Model().Locate(0.01 * f, 0.005 * f).block;
  ASSERT_GE(block, 0);
  struct Case {
    double x, y;
    int expected;
  };
  for (const Case& k : {Case{0.01, 0.005, 1}, Case{0.0001, 0.0099, 1}, Case{0.02, 0.005, 0}, Case{0.01, 0.0, 0},
                        Case{0.0, 0.0, 0}, Case{0.02, 0.01, 0}, Case{0.03, 0.005, -1}, Case{0.01, -0.001, -1}})
    // Boundary points exactly as the model stores them (single precision).
    EXPECT_EQ(ClassifyPoint(doc, block, static_cast<float>(k.x) * f, static_cast<float>(k.y) * f), k.expected)
        << k.x << ", " << k.y;
  EXPECT_EQ(ClassifyPoint(doc, -1, 0, 0), -1);

  const double t = 0.0005 * f;
  double x = 0.0203 * f, y = 0.0098 * f;  // beside the corner: node, snapped onto it
  auto r = PickModelObject(doc, x, y, t, t, true);
  EXPECT_EQ(r.kind, 2);
  EXPECT_NEAR(x, 0.02 * f, 1e-9 * f);
  EXPECT_NEAR(y, 0.01 * f, 1e-9 * f);
  x = 0.0102 * f, y = 0.0003 * f;  // near the bottom edge: edge, snapped onto it
  r = PickModelObject(doc, x, y, t, t, true);
  EXPECT_EQ(r.kind, 1);
  EXPECT_NEAR(y, 0, 1e-9 * f);
  EXPECT_NEAR(x, 0.0102 * f, 1e-9 * f);
  x = 0.01 * f, y = 0.005 * f;
  r = PickModelObject(doc, x, y, t, t, false);
  EXPECT_EQ(r.kind, 4);
  EXPECT_EQ(r.object, block);
  x = 0.05 * f, y = 0.05 * f;
  EXPECT_EQ(PickModelObject(doc, x, y, t, t, false).kind, 16);
}

TEST(AcQuantityTexts, NamesSymbolsAndUnitsOfKindSix) {
  Picked p;
  const auto& doc = p.s->doc;
  using namespace DavuZaduzEddy;
  // B, its x component and H: one name for the vector and its components, the component's
  // symbol extends the vector's.
  EXPECT_FALSE(GetQuantityName(doc, 2).empty());
  EXPECT_EQ(GetQuantityName(doc, 3), GetQuantityName(doc, 2));
  EXPECT_NE(GetQuantitySymbol(doc, 3), GetQuantitySymbol(doc, 2));
  EXPECT_EQ(GetQuantitySymbol(doc, 3).rfind(GetQuantitySymbol(doc, 2), 0), 0u) << GetQuantitySymbol(doc, 3);
  EXPECT_NE(GetQuantityName(doc, 5), GetQuantityName(doc, 2));
  EXPECT_FALSE(GetQuantityUnit(doc, 2).empty());
  for (int q : {31, 33, 99, -1}) {
    EXPECT_TRUE(GetQuantityName(doc, q).empty()) << q;
    EXPECT_TRUE(GetQuantitySymbol(doc, q).empty()) << q;
  }
}

}  // namespace
