#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "core/formula/formula.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

LabelData OneItem(std::uint16_t tag, const ItemDataStreamOut& payload) {
  LabelData r(0, "t");
  r.AddItem(payload, tag);
  return r;
}

ItemDataStreamOut Floats(std::initializer_list<float> values) {
  ItemDataStreamOut out;
  for (float v : values) out.WriteFloat(v);
  return out;
}

ItemDataStreamOut Curve(std::initializer_list<CurveSegment> segments) {
  ItemDataStreamOut out;
  out.WriteShort(static_cast<int>(segments.size()));
  for (int i = 0; i < 4; ++i) out.WriteFloat(FLT_MAX);
  for (const CurveSegment& s : segments)
    out.WriteFloat(s.x0).WriteFloat(s.c0).WriteFloat(s.c1).WriteFloat(s.c2).WriteFloat(s.c3);
  return out;
}

}  // namespace

TEST(DataItemRO, SetTagKeepsOnlyTheBitsItsCodeAllows) {
  DataItemSingleRO<float> item;
  item.SetTag(ItemTag::kFormula | ItemCode::kSource, false);
  EXPECT_FALSE(item.IsFormula());
  item.SetTag(0x3000 | 21, false);
  EXPECT_TRUE(item.IsFormula());
  EXPECT_FALSE(item.IsMarked());
  item.SetTag(ItemTag::kFormula | ItemTag::kMarker | ItemCode::kVertexForceVariable, false);
  EXPECT_TRUE(item.IsMarked());
  DataItemSingleRO<float> source(ItemCode::kAreaSource);
  source.SetTag((ItemTag::kCurve | ItemTag::kTable) | ItemCode::kAreaSourceVariable, true);
  EXPECT_EQ(source.Code(), 65);
  EXPECT_TRUE(source.IsCurve());
}

TEST(DataItemRO, ConstantsScalesTablesAndFormulas) {
  DataItemSingleRO<float> scaled(ItemCode::kNone, kv::physics::kStefanBoltzmann);
  scaled.SetConstant(0.8f);
  EXPECT_EQ(scaled.GetValue(kUnset, kUnset, kUnset, kUnset), static_cast<float>(0.8f * 5.6703e-8));

  LabelData table = OneItem((ItemTag::kCurve | ItemTag::kTable) | ItemCode::kSecondMaterialAlt, Curve({{0, 1, 2, 0, 0}}));
  DataItemSingleRO<float> t(ItemCode::kSecondMaterialAlt);
  t.LoadFromItem(LabelItemCursor(table));
  EXPECT_EQ(t.GetValue(kUnset, kUnset, kUnset, kUnset), 1.0f);  // looked up at 0
  EXPECT_EQ(t.GetValue(kUnset, kUnset, kUnset, 3), 7.0f);
  float value = 0, slope = 0;
  t.GetCurveValueAndSlope(&value, &slope, 3, false);
  EXPECT_EQ(slope, 0.0f);  // code above 1: falling slope
  DataItemSingleRO<float> copy(t);
  EXPECT_EQ(copy.curve.size(), 1u);

  ItemDataStreamOut f;
  f.WriteString("2*x+t");
  LabelData formula = OneItem(ItemTag::kFormula | ItemCode::kSourceVariable, f);
  DataItemSingleRO<float> item(ItemCode::kSourceVariable);
  item.SetContext(1, 5, 0);
  item.LoadFromItem(LabelItemCursor(formula));
  EXPECT_EQ(item.GetValue(kUnset, kUnset, kUnset, kUnset), 11.0f);
  EXPECT_EQ(item.GetValue(0, 2, 0, kUnset), 4.0f);
  EXPECT_EQ(item.GetValue(kUnset, kUnset, kUnset, kUnset), 11.0f);  // context restored
  DataItemSingleRO<float> other;
  other = item;
  EXPECT_STREQ(other.GetFormula()->GetText(), "2*x+t");
  EXPECT_TRUE(DataItemIsNonzero(item));

  ItemDataStreamOut broken;
  broken.WriteString("2*(x");
  LabelData bad = OneItem(ItemTag::kFormula | ItemCode::kSourceVariable, broken);
  DataItemSingleRO<float> b(ItemCode::kSourceVariable);
  EXPECT_THROW(b.LoadFromItem(LabelItemCursor(bad)), CParseException);
  EXPECT_THROW(b.GetValue(kUnset, kUnset, kUnset, kUnset), CCalcException);
}

TEST(DataItemRO, ZeroTestsAndShortPayloads) {
  DataItemSingleRO<float> curve(ItemCode::kMaterial);
  curve.tag = (ItemTag::kCurve | ItemTag::kTable);
  EXPECT_TRUE(curve.IsZero());
  DataItemLinearRO linear;
  linear.c2 = 0.5f;
  EXPECT_TRUE(linear.IsNonZero());
  DataItemSingleRO<float> zero;
  EXPECT_FALSE(DataItemIsNonzero(zero));

  LabelData shortItem = OneItem(ItemCode::kSource, ItemDataStreamOut());
  DataItemSingleRO<float> item(ItemCode::kSource);
  item.constant = 9;
  item.LoadFromItem(LabelItemCursor(shortItem));
  EXPECT_EQ(item.constant, 9.0f);  // no float in the payload: left as it was
}

TEST(DataItemRO, TemperaturesAndLinearItems) {
  ItemDataStreamOut f;
  f.WriteString("20,C");
  LabelData celsius = OneItem(ItemTag::kFormula | ItemCode::kTemperature, f);
  DataItemTemperatureRO<float> t(ItemCode::kTemperature);
  t.LoadFromItem(LabelItemCursor(celsius));
  EXPECT_EQ(t.unit, 1);
  EXPECT_FLOAT_EQ(t.GetValue(kUnset, kUnset, kUnset, kUnset), 293.15f);

  LabelData lin = OneItem(ItemCode::kEdgeFixed, Floats({2, 3, 0}));
  DataItemLinearRO l(ItemCode::kEdgeFixedVariable);
  l.LoadFromItem(LabelItemCursor(lin));
  EXPECT_EQ(l.c0, 2.0f);
  EXPECT_EQ(l.c1, 3.0f);
  EXPECT_EQ(l.GetValue(kUnset, 2, 0, kUnset), 8.0f);

  ItemDataStreamOut lt;
  lt.WriteString("t+10,C");
  LabelData linearTemperature = OneItem(ItemTag::kFormula | ItemCode::kEdgeFixedVariable, lt);
  DataItemLinearTemperatureRO<float> edge(ItemCode::kEdgeFixedVariable);
  edge.LoadFromItem(LabelItemCursor(linearTemperature));
  EXPECT_EQ(edge.unit, 1);
  EXPECT_FLOAT_EQ(edge.c0, 283.15f);
  EXPECT_FLOAT_EQ(edge.GetValue(5, kUnset, kUnset, kUnset), 288.15f);
}

TEST(CompoundRO, RadiationConvectionSourcesAndPolar) {
  ItemDataStreamOut rad;
  rad.WriteShort(2).WriteString("300+t").WriteFloat(0.5f);
  LabelData r131 = OneItem(ItemCode::kEdgeRadiationVariable, rad);
  DataEdgeRadRO radiation;
  radiation.LoadFromItem(LabelItemCursor(r131));
  EXPECT_TRUE(radiation.ambient.IsFormula());
  EXPECT_EQ(radiation.emissivity.constant, 0.5f);

  LabelData r130 = OneItem(ItemCode::kEdgeRadiation, Floats({300, 5.6703e-8f}));
  DataEdgeRadRO constant;
  constant.LoadFromItem(LabelItemCursor(r130));
  EXPECT_NEAR(constant.emissivity.constant, 1.0f, 1e-6);
  EXPECT_NEAR(constant.emissivity.GetValue(kUnset, kUnset, kUnset, kUnset), 5.6703e-8, 1e-13);

  LabelData c121 = OneItem(ItemCode::kEdgeConvection, Floats({300, 10}));
  DataEdgeThirdRO third;
  third.LoadFromItem(LabelItemCursor(c121));
  EXPECT_EQ(third.ambient.constant, 300.0f);
  EXPECT_EQ(third.coefficient.constant, 10.0f);
  ItemDataStreamOut c122;
  c122.WriteShort(0).WriteFloat(280).WriteFloat(4);
  LabelData t122 = OneItem(ItemCode::kEdgeConvectionVariable, c122);
  DataEdgeThirdRO third2;
  third2.LoadFromItem(LabelItemCursor(t122));
  EXPECT_EQ(third2.coefficient.constant, 4.0f);

  LabelData s20 = OneItem(ItemCode::kSource, Floats({7}));
  DataAreaSourceRO source(ItemCode::kAreaSource);
  source.LoadSource(LabelItemCursor(s20), false);
  EXPECT_EQ(source.constant, 7.0f);
  ItemDataStreamOut trig;
  trig.WriteShort(3).WriteShort(0).WriteFloat(2).WriteFloat(45);
  LabelData s66 = OneItem(ItemCode::kAreaSourceVariable, trig);
  DataAreaSourceTrigRO sinus;
  sinus.LoadSource(LabelItemCursor(s66), true);
  EXPECT_EQ(sinus.sourceFlags, 3);
  EXPECT_EQ(sinus.amplitude.constant, 2.0f);
  EXPECT_EQ(sinus.phase.constant, 45.0f);

  LabelData p40 = OneItem(ItemCode::kDirection, Floats({0, 3}));
  DataItemPolarRO polar;
  polar.LoadFromItem(LabelItemCursor(p40));
  EXPECT_EQ(polar.magnitude.constant, 3.0f);
  EXPECT_EQ(polar.angle.constant, 90.0f);
  auto xy = polar.Cartesian();
  EXPECT_EQ(xy.first, 0.0f);
  EXPECT_EQ(xy.second, 3.0f);
  LabelData zero40 = OneItem(ItemCode::kDirection, Floats({0, 0}));
  polar.LoadFromItem(LabelItemCursor(zero40));
  EXPECT_EQ(polar.angle.constant, 0.0f);

  FloatTriple triple;
  triple.v[2] = -0.0f;
  EXPECT_FALSE(triple.IsNonzero());
  LabelData longer = OneItem(ItemCode::kLossCoefficients, Floats({1, 2, 3, 4}));
  triple.Load(LabelItemCursor(longer));
  EXPECT_EQ(triple.Third(), 3.0);
}

TEST(CompoundRO, PairLooksUpItsOwnTemperature) {
  LabelData curve = OneItem((ItemTag::kCurve | ItemTag::kTable) | ItemCode::kSecondMaterialAlt, Curve({{0, 0, 2, 0, 0}}));
  DataItemPairRO pair;
  pair.value.LoadFromItem(LabelItemCursor(curve));
  pair.temperature.SetConstant(300);
  EXPECT_EQ(pair.ValueAtOwnTemperature(), 600.0f);
  EXPECT_EQ(pair.TemperatureAt(0, 0, 0), 300.0);
}
