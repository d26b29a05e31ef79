#include <gtest/gtest.h>

#include <cstring>

#include "core/formula/formula.h"
#include "data/items/data_item_rw.h"
#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "platform/base/services/prompt.h"
#include "kit/format/temperature_units.h"

namespace {

class CelsiusDisplay {
public:
  CelsiusDisplay() : previous_(SetTemperatureUnitSource([] { return 1; })) {}
  ~CelsiusDisplay() { SetTemperatureUnitSource(previous_); }

private:
  std::function<int()> previous_;
};

std::string PayloadText(const LabelData& r) {
  LabelItemCursor c(r);
  return std::string(reinterpret_cast<const char*>(c.Payload()), c.PayloadSize());
}

}  // namespace

TEST(DataItemRW, ConstantsUnderAlternateFormulasUnderPrimaryCode) {
  DataItemSingleRW<float> item(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  item.SetConstant(5);
  LabelData r(1, "e");
  item.StoreToItem(r);
  LabelItemCursor c(r);
  EXPECT_EQ(c.Tag(), 0x006E);
  EXPECT_EQ(c.PayloadSize(), 4u);
  DataItemSingleRW<float> back(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  back.LoadFromItem(c);
  EXPECT_EQ(back.Code(), 111);
  EXPECT_EQ(back.constant, 5.0f);
  EXPECT_TRUE(back.Equals(item));

  item.formula = "5*x";
  item.tag |= kTagFormula;
  r.ClearItems();
  item.StoreToItem(r);
  EXPECT_EQ(LabelItemCursor(r).Tag(), 0x206F);
  EXPECT_EQ(PayloadText(r), std::string("5*x\0", 4));
  back.LoadFromItem(LabelItemCursor(r));
  EXPECT_EQ(back.Code(), 111);
  EXPECT_EQ(back.formula, "5*x");
  EXPECT_EQ(back.GetValue(0, 2, 0, kUnset), 10.0f);
}

TEST(DataItemRW, VariantsNumbersFormulasAndErrors) {
  DataItemSingleRW<float> item(ItemCode::kSourceVariable, ItemCode::kSource);
  std::string error;
  EXPECT_TRUE(item.PutVariant(kv::com::Variant::FromUtf8("2.5"), &error));
  EXPECT_FALSE(item.IsFormula());
  EXPECT_EQ(item.constant, 2.5f);
  EXPECT_TRUE(item.PutVariant(kv::com::Variant::FromR8(4), &error));
  EXPECT_EQ(item.constant, 4.0f);
  EXPECT_TRUE(item.PutVariant(kv::com::Variant::FromUtf8("2*x"), &error));
  EXPECT_TRUE(item.IsFormula());
  EXPECT_EQ(item.formula, "2*x");
  kv::com::Variant out;
  item.GetVariant(&out);
  EXPECT_EQ(out.Type(), kv::com::VT_BSTR);
  EXPECT_EQ(out.String().ToUtf8(), "2*x");

  DataItemSingleRW<float> before = item;
  error.clear();
  EXPECT_FALSE(item.PutVariant(kv::com::Variant::FromUtf8("2*(x"), &error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(item.Equals(before));
  EXPECT_THROW(item.PutVariantUnchecked(kv::com::Variant::FromUtf8("2*(x")), CParseException);
  EXPECT_EQ(item.formula, "2*x");

  item.tag = (ItemTag::kCurve | ItemTag::kTable) | ItemCode::kSourceVariable;
  item.GetVariant(&out);
  EXPECT_TRUE(out.IsEmpty());
  item.SetConstant(1);
  item.GetVariant(&out);
  EXPECT_EQ(out.R8(), 1.0);
}

TEST(DataItemRW, TemperatureFormulasCarryTheirUnit) {
  CelsiusDisplay celsius;
  ItemDataStreamOut payload;
  payload.WriteString("300+t");
  LabelData r(0, "b");
  r.AddItem(payload, ItemTag::kFormula | ItemCode::kTemperature);
  DataItemTemperatureRW<float> t(ItemCode::kTemperature, ItemCode::kNone);
  EXPECT_EQ(t.unit, 1);
  t.LoadFromItem(LabelItemCursor(r));
  EXPECT_EQ(t.unit, 0);
  EXPECT_EQ(t.formula, "300+t,K");
  LabelData stored(0, "b");
  t.StoreToItem(stored);
  EXPECT_EQ(PayloadText(stored), std::string("300+t,K\0", 8));

  // A formula in the display unit has no suffix in memory and one in the file.
  DataItemTemperatureRW<float> c(ItemCode::kTemperature, ItemCode::kNone);
  c.formula = "20+t";
  c.tag |= kTagFormula;
  LabelData cr(0, "c");
  c.StoreToItem(cr);
  EXPECT_EQ(PayloadText(cr), std::string("20+t,C\0", 7));
  DataItemTemperatureRW<float> cback(ItemCode::kTemperature, ItemCode::kNone);
  cback.LoadFromItem(LabelItemCursor(cr));
  EXPECT_EQ(cback.formula, "20+t");
  EXPECT_EQ(cback.unit, 1);

  DataItemSingleRW<float> curve(ItemCode::kMaterial, ItemCode::kMaterial);
  curve.curve.SetPoint(0, 300);
  curve.curve.SetPoint(1, 400);
  curve.curve.emptyValue = 300;
  curve.tag = (ItemTag::kCurve | ItemTag::kTable);
  curve.TemperatureToDisplayUnit();
  EXPECT_FALSE(curve.IsCurve());
  EXPECT_FLOAT_EQ(curve.constant, 300 - 273.15f);
}

TEST(DataItemRW, TemperatureFormulasWithASuffixEvaluateInTheDisplayUnit) {
  CelsiusDisplay celsius;
  ItemDataStreamOut payload;
  payload.WriteString("300+2*x,K");
  LabelData r(1, "e");
  r.AddItem(payload, ItemTag::kFormula | ItemCode::kEdgeFixedVariable);
  DataItemLinearTemperatureRW<float> edge(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
  edge.LoadFromItem(LabelItemCursor(r));
  ASSERT_EQ(edge.formula, "300+2*x,K");
  float c = 0, a = 0, b = 0;
  edge.GetLinear(c, a, b);  // the suffix is no part of the formula
  EXPECT_NEAR(c, 300 - 273.15, 1e-3);
  EXPECT_NEAR(a, 2, 1e-3);
  EXPECT_NEAR(b, 0, 1e-3);

  DataItemTemperatureRW<float> t(ItemCode::kTemperature, ItemCode::kNone);
  t.formula = "100,K";
  t.tag |= kTagFormula;
  EXPECT_NEAR(t.GetValue(kUnset, kUnset, kUnset, kUnset), 100 - 273.15, 1e-3);
  t.formula = "100";  // display unit: as written
  EXPECT_FLOAT_EQ(t.GetValue(kUnset, kUnset, kUnset, kUnset), 100);
}

TEST(DataItemRW, LinearItemsAndNormalize) {
  LabelData r(1, "e");
  const float payload[3] = {2, 3, 0};
  r.AddItem(payload, ItemCode::kEdgeFixed, sizeof payload);
  DataItemLinearRW linear(ItemCode::kEdgeFixedVariable, ItemCode::kEdgeFixed);
  linear.LoadFromItem(LabelItemCursor(r));
  EXPECT_TRUE(linear.IsFormula());
  EXPECT_EQ(linear.formula, "2+3*x");
  float c = 0, a = 0, b = 0;
  linear.GetLinear(c, a, b);
  EXPECT_EQ(c, 2.0f);
  EXPECT_EQ(a, 3.0f);
  EXPECT_EQ(b, 0.0f);
  LabelData stored(1, "e");
  linear.StoreToItem(stored);
  EXPECT_EQ(LabelItemCursor(stored).Tag(), ItemTag::kFormula | ItemCode::kEdgeFixedVariable);
  linear.SetLinear(-1, 0, -2);
  EXPECT_EQ(linear.formula, "-1-2*y");

  DataItemSingleRW<float> empty(ItemCode::kSourceVariable, ItemCode::kSource);
  empty.tag |= kTagFormula;
  empty.Normalize();
  EXPECT_FALSE(empty.IsFormula());
  EXPECT_EQ(empty.constant, 0.0f);
  empty.tag |= (ItemTag::kCurve | ItemTag::kTable);
  empty.Normalize();
  EXPECT_FALSE(empty.IsCurve());
}

TEST(DataItemRW, PairsPolarAndCartesian) {
  DataItemPairRW pair;
  pair.SetFromCartesian(0.0, -1.0);
  EXPECT_EQ(pair.magnitude.constant, 1.0f);
  EXPECT_EQ(pair.angle.constant, -90.0f);
  pair.SetFromCartesian(0.0f, 0.0f);
  EXPECT_EQ(pair.angle.constant, 0.0f);
  pair.magnitude.SetConstant(1);
  pair.angle.SetConstant(90);
  LabelData r(0, "m");
  pair.StoreToItem(r);
  LabelItemCursor c(r);
  EXPECT_EQ(c.Tag(), 40);
  float xy[2];
  c.CopyPayload(xy, sizeof xy);
  EXPECT_EQ(xy[0], 0.0f);
  EXPECT_EQ(xy[1], 1.0f);

  pair.magnitude.formula = "2";
  pair.magnitude.tag |= kTagFormula;
  LabelData f(0, "m");
  pair.StoreToItem(f);
  EXPECT_EQ(LabelItemCursor(f).Code(), 41);
  DataItemPairRW back;
  back.LoadFromItem(LabelItemCursor(f));
  EXPECT_EQ(back.magnitude.formula, "2");
  EXPECT_EQ(back.angle.constant, 90.0f);

  back.magnitude.formula = "2*(";
  kv::base::ScopedScriptedPrompts prompts({kv::base::IDOK});
  auto zero = back.PolarToCartesian();
  EXPECT_EQ(zero.first, 0.0f);
  EXPECT_EQ(prompts.Asked().size(), 1u);
}

TEST(DataItemRW, CompoundPartsStoredAsCurvesReadBackAsCurves) {
  DataItemMultiRW<2> multi(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  multi.parts[0].curve.SetPoint(0, 1);
  multi.parts[0].curve.SetPoint(2, 5);
  multi.parts[0].tag = (ItemTag::kCurve | ItemTag::kTable);
  multi.parts[1].SetConstant(7);
  LabelData r(1, "e");
  multi.StoreToItem(r);
  EXPECT_EQ(LabelItemCursor(r).Code(), 111);
  DataItemMultiRW<2> back(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  back.LoadFromItem(LabelItemCursor(r));
  EXPECT_TRUE(back.parts[0].IsCurve());
  ASSERT_EQ(back.parts[0].curve.Count(), 2);
  EXPECT_EQ(back.parts[0].curve.GetKnot(1)->y, 5.0f);
  EXPECT_EQ(back.parts[1].constant, 7.0f);

  // Two constants go under the alternate code without a mode word.
  DataItemMultiRW<2> constants(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  constants.parts[0].SetConstant(1);
  constants.parts[1].SetConstant(2);
  LabelData k(1, "e");
  constants.StoreToItem(k);
  EXPECT_EQ(LabelItemCursor(k).Code(), 110);
  EXPECT_EQ(LabelItemCursor(k).PayloadSize(), 8u);
  DataItemMultiRW<2> kb(ItemCode::kEdgeLoadVariable, ItemCode::kEdgeLoad);
  kb.LoadFromItem(LabelItemCursor(k));
  EXPECT_EQ(kb.parts[1].constant, 2.0f);
}

TEST(DataItemRW, RadiationKeepsEmissivityTimesSigmaUnderItsAlternateCode) {
  DataEdgeRadRW rad;
  rad.coefficient.SetConstant(0.5f);
  rad.ambient.SetConstant(300);
  LabelData r(1, "e");
  rad.StoreToItem(r);
  LabelItemCursor c(r);
  EXPECT_EQ(c.Code(), 130);
  float stored[2];
  c.CopyPayload(stored, sizeof stored);
  EXPECT_FLOAT_EQ(stored[1], 0.5f * 5.6703e-8f);
  DataEdgeRadRW back;
  back.LoadFromItem(c);
  EXPECT_NEAR(back.coefficient.constant, 0.5f, 1e-6);
  EXPECT_EQ(back.ambient.constant, 300.0f);
}
