/*
 * Stores label items through the editors' read-write types and reads them back through the
 * solvers' read-only types or a second editor item, checking that both sides agree on codes, part
 * order and values. An item fills its parts, StoreToItem writes them into the label that Stored
 * builds, and a LabelItemCursor on that label feeds the load call. The temperature unit source is
 * shared state, so the fixture pins it while a test runs.
 */
#include <gtest/gtest.h>

#include <functional>

#include "data/items/compound_ro.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "kit/format/temperature_units.h"

namespace {

LabelData Stored(const std::function<void(LabelData&)>& store) {
  LabelData r(1, "c");
  store(r);
  return r;
}

// Text and flag are set together because the tag marks the item as a formula; the or keeps the
// other tag bits as they were.
void SetFormula(DataItemSingleRW<float>& item, const char* text) {
  item.formula = text;
  item.tag |= kTagFormula;
}

// The constructor installs a unit source that returns 0 and keeps the one it replaced; the
// destructor puts that back, even after a failed assertion, so later tests see the former unit.
class KelvinDisplay : public ::testing::Test {
protected:
  KelvinDisplay() : previous_(SetTemperatureUnitSource([] { return 0; })) {}
  ~KelvinDisplay() override { SetTemperatureUnitSource(previous_); }
  std::function<int()> previous_;
};

}  // namespace

using CompoundItems = KelvinDisplay;

// What the editors write, the solvers' readers must read.
TEST_F(CompoundItems, ReadOnlyReadersAcceptWhatTheEditorsWrite) {
  DataEdgeRadRW rad;
  SetFormula(rad.ambient, "300+t");
  rad.coefficient.SetConstant(0.8f);
  LabelData r1 = Stored([&](LabelData& l) { rad.StoreToItem(l); });
  EXPECT_EQ(LabelItemCursor(r1).Code(), 131);
  DataEdgeRadRO radRO;
  radRO.LoadFromItem(LabelItemCursor(r1));
  // The first argument is the time: 300 + 2 = 302.
  EXPECT_FLOAT_EQ(radRO.ambient.GetValue(2, 0, 0, kUnset), 302.0f);
  // The reader hands out the stored 0.8 already multiplied by the Stefan-Boltzmann constant, so
  // code using this value must not multiply by it again.
  EXPECT_FLOAT_EQ(radRO.emissivity.GetValue(kUnset, kUnset, kUnset, kUnset),
                  static_cast<float>(0.8f * kStefanBoltzmann));

  DataEdgeThirdRW third;
  third.ambient.SetConstant(290);
  third.coefficient.SetConstant(12);
  LabelData r2 = Stored([&](LabelData& l) { third.StoreToItem(l); });
  EXPECT_EQ(LabelItemCursor(r2).Code(), 121);
  DataEdgeThirdRO thirdRO;
  thirdRO.LoadFromItem(LabelItemCursor(r2));
  EXPECT_EQ(thirdRO.ambient.constant, 290.0f);
  EXPECT_EQ(thirdRO.coefficient.constant, 12.0f);

  DataAreaSourceTrigRW source;
  source.mode = 1;
  source.parts[0].SetConstant(3);
  SetFormula(source.parts[1], "t*10");
  LabelData r3 = Stored([&](LabelData& l) { source.StoreToItem(l); });
  EXPECT_EQ(LabelItemCursor(r3).Code(), 66);
  DataAreaSourceTrigRO sourceRO;
  sourceRO.LoadSource(LabelItemCursor(r3), true);
  EXPECT_EQ(sourceRO.sourceFlags, 1);
  // The editor's parts are read by position: parts[0] becomes the amplitude and parts[1] the
  // phase, here t*10 at t = 2, which is 20.
  EXPECT_EQ(sourceRO.amplitude.constant, 3.0f);
  EXPECT_EQ(sourceRO.phase.GetValue(2, kUnset, kUnset, kUnset), 20.0f);
  DataAreaSourceTrigRW sourceBack;
  sourceBack.LoadSource(LabelItemCursor(r3), true);
  EXPECT_TRUE(sourceBack.EqualsSource(source));

  DataLinearTrigRW potential;
  potential.linear.SetLinear(1, 2, 0);
  potential.second.SetConstant(45);
  LabelData r4 = Stored([&](LabelData& l) { potential.StoreToItem(l); });
  DataLinearTrigRO potentialRO;
  potentialRO.LoadFromItem(LabelItemCursor(r4));
  // SetLinear takes the constant, the x factor and the y factor, so x = 3 gives 1 + 2*3 = 7.
  EXPECT_EQ(potentialRO.linear.GetValue(0, 3, 0, kUnset), 7.0f);
  EXPECT_EQ(potentialRO.second.constant, 45.0f);

  DataItemMultiRW<2> multi(ItemCode::kVertexFixedVariable, ItemCode::kVertexFixed);
  multi.parts[0].SetConstant(1);
  SetFormula(multi.parts[1], "x");
  LabelData r5 = Stored([&](LabelData& l) { multi.StoreToItem(l); });
  DataItemMultiRO<2> multiRO(ItemCode::kVertexFixedVariable);
  multiRO.LoadFromItem(LabelItemCursor(r5));
  EXPECT_EQ(multiRO.parts[0].constant, 1.0f);
  EXPECT_EQ(multiRO.parts[1].GetValue(0, 4, 0, kUnset), 4.0f);
}

TEST_F(CompoundItems, StrainAndVectorItemsRoundTrip) {
  DataStrainRW strain;
  strain.c[0] = 1e-5f;
  strain.temperatures[0].SetConstant(10);
  SetFormula(strain.temperatures[1], "300+x");
  LabelData r = Stored([&](LabelData& l) { strain.StoreToItem(l); });
  EXPECT_EQ(LabelItemCursor(r).Code(), 61);
  DataStrainRW back;
  back.LoadFromItem(LabelItemCursor(r));
  EXPECT_EQ(back.c[0], 1e-5f);
  EXPECT_EQ(back.temperatures[0].constant, 10.0f);
  EXPECT_EQ(back.temperatures[1].formula, "300+x");
  LabelData again = Stored([&](LabelData& l) { back.StoreToItem(l); });
  // Comparing the raw items catches a part that was lost or changed on loading, even if the checks
  // above do not look at it.
  EXPECT_EQ(again.items, r.items);

  DataVectorLinearRW force;
  force.parts[0].SetConstant(5);
  force.parts[1].SetLinear(0, 0, 2);
  LabelData v = Stored([&](LabelData& l) { force.StoreToItem(l); });
  EXPECT_EQ(LabelItemCursor(v).Code(), 71);
  DataVectorLinearRW vb;
  vb.LoadFromItem(LabelItemCursor(v));
  EXPECT_EQ(vb.parts[0].constant, 5.0f);
  EXPECT_EQ(vb.parts[1].GetValue(kUnset, 0, 3, kUnset), 6.0f);
  EXPECT_TRUE(vb.IsNonZero());
  LabelData constants = Stored([&](LabelData& l) {
    DataVectorLinearRW c;
    c.parts[0].SetConstant(1);
    c.StoreToItem(l);
  });
  // The code depends on the content: two constant parts store as 70, while the linear part above
  // made it 71. The loader has to accept both forms.
  EXPECT_EQ(LabelItemCursor(constants).Code(), 70);
  DataVectorLinearRW cb;
  cb.LoadFromItem(LabelItemCursor(constants));
  EXPECT_EQ(cb.parts[0].constant, 1.0f);
}
