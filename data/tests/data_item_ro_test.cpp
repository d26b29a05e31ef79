#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "core/formula/formula.h"
#include "data/items/compound_ro.h"
#include "data/items/data_item.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"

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
  item.SetTag(0x2000 | 20, false);
  EXPECT_FALSE(item.IsFormula());
  item.SetTag(0x3000 | 21, false);
  EXPECT_TRUE(item.IsFormula());
  EXPECT_FALSE(item.IsMarked());
  item.SetTag(0x3000 | 232, false);
  EXPECT_TRUE(item.IsMarked());
  DataItemSingleRO<float> source(65);
  source.SetTag(0xC000 | 66, true);
  EXPECT_EQ(source.Code(), 65);
  EXPECT_TRUE(source.IsCurve());
}

TEST(DataItemRO, ConstantsScalesTablesAndFormulas) {
  DataItemSingleRO<float> scaled(0, 5.6703e-8);
  scaled.SetConstant(0.8f);
  EXPECT_EQ(scaled.GetValue(kUnset, kUnset, kUnset, kUnset), static_cast<float>(0.8f * 5.6703e-8));

  LabelData table = OneItem(0xC000 | 51, Curve({{0, 1, 2, 0, 0}}));
  DataItemSingleRO<float> t(51);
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
  LabelData formula = OneItem(0x2000 | 21, f);
  DataItemSingleRO<float> item(21);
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
  LabelData bad = OneItem(0x2000 | 21, broken);
  DataItemSingleRO<float> b(21);
  EXPECT_THROW(b.LoadFromItem(LabelItemCursor(bad)), CParseException);
  EXPECT_THROW(b.GetValue(kUnset, kUnset, kUnset, kUnset), CCalcException);
}

TEST(DataItemRO, ZeroTestsAndShortPayloads) {
  DataItemSingleRO<float> curve(0);
  curve.tag = 0xC000;
  EXPECT_TRUE(curve.IsZero());
  DataItemLinearRO linear;
  linear.c2 = 0.5f;
  EXPECT_TRUE(linear.IsNonZero());
  DataItemSingleRO<float> zero;
  EXPECT_FALSE(DataItemIsNonzero(zero));

  LabelData shortItem = OneItem(20, ItemDataStreamOut());
  DataItemSingleRO<float> item(20);
  item.constant = 9;
  item.LoadFromItem(LabelItemCursor(shortItem));
  EXPECT_EQ(item.constant, 9.0f);  // no float in the payload: left as it was
}

TEST(DataItemRO, TemperaturesAndLinearItems) {
  ItemDataStreamOut f;
  f.WriteString("20,C");
  LabelData celsius = OneItem(0x2000 | 70, f);
  DataItemTemperatureRO<float> t(70);
  t.LoadFromItem(LabelItemCursor(celsius));
  EXPECT_EQ(t.unit, 1);
  EXPECT_FLOAT_EQ(t.GetValue(kUnset, kUnset, kUnset, kUnset), 293.15f);

  LabelData lin = OneItem(100, Floats({2, 3, 0}));
  DataItemLinearRO l(101);
  l.LoadFromItem(LabelItemCursor(lin));
  EXPECT_EQ(l.c0, 2.0f);
  EXPECT_EQ(l.c1, 3.0f);
  EXPECT_EQ(l.GetValue(kUnset, 2, 0, kUnset), 8.0f);

  ItemDataStreamOut lt;
  lt.WriteString("t+10,C");
  LabelData linearTemperature = OneItem(0x2000 | 101, lt);
  DataItemLinearTemperatureRO<float> edge(101);
  edge.LoadFromItem(LabelItemCursor(linearTemperature));
  EXPECT_EQ(edge.unit, 1);
  EXPECT_FLOAT_EQ(edge.c0, 283.15f);
  EXPECT_FLOAT_EQ(edge.GetValue(5, kUnset, kUnset, kUnset), 288.15f);
}

TEST(CompoundRO, RadiationConvectionSourcesAndPolar) {
  ItemDataStreamOut rad;
  rad.WriteShort(2).WriteString("300+t").WriteFloat(0.5f);
  LabelData r131 = OneItem(131, rad);
  DataEdgeRadRO radiation;
  radiation.LoadFromItem(LabelItemCursor(r131));
  EXPECT_TRUE(radiation.ambient.IsFormula());
  EXPECT_EQ(radiation.emissivity.constant, 0.5f);

  LabelData r130 = OneItem(130, Floats({300, 5.6703e-8f}));
  DataEdgeRadRO constant;
  constant.LoadFromItem(LabelItemCursor(r130));
  EXPECT_NEAR(constant.emissivity.constant, 1.0f, 1e-6);
  EXPECT_NEAR(constant.emissivity.GetValue(kUnset, kUnset, kUnset, kUnset), 5.6703e-8, 1e-13);

  LabelData c121 = OneItem(121, Floats({300, 10}));
  DataEdgeThirdRO third;
  third.LoadFromItem(LabelItemCursor(c121));
  EXPECT_EQ(third.ambient.constant, 300.0f);
  EXPECT_EQ(third.coefficient.constant, 10.0f);
  ItemDataStreamOut c122;
  c122.WriteShort(0).WriteFloat(280).WriteFloat(4);
  LabelData t122 = OneItem(122, c122);
  DataEdgeThirdRO third2;
  third2.LoadFromItem(LabelItemCursor(t122));
  EXPECT_EQ(third2.coefficient.constant, 4.0f);

  LabelData s20 = OneItem(20, Floats({7}));
  DataAreaSourceRO source(65);
  source.LoadSource(LabelItemCursor(s20), false);
  EXPECT_EQ(source.constant, 7.0f);
  ItemDataStreamOut trig;
  trig.WriteShort(3).WriteShort(0).WriteFloat(2).WriteFloat(45);
  LabelData s66 = OneItem(66, trig);
  DataAreaSourceTrigRO sinus;
  sinus.LoadSource(LabelItemCursor(s66), true);
  EXPECT_EQ(sinus.sourceFlags, 3);
  EXPECT_EQ(sinus.amplitude.constant, 2.0f);
  EXPECT_EQ(sinus.phase.constant, 45.0f);

  LabelData p40 = OneItem(40, Floats({0, 3}));
  DataItemPolarRO polar;
  polar.LoadFromItem(LabelItemCursor(p40));
  EXPECT_EQ(polar.magnitude.constant, 3.0f);
  EXPECT_EQ(polar.angle.constant, 90.0f);
  auto xy = polar.Cartesian();
  EXPECT_EQ(xy.first, 0.0f);
  EXPECT_EQ(xy.second, 3.0f);
  LabelData zero40 = OneItem(40, Floats({0, 0}));
  polar.LoadFromItem(LabelItemCursor(zero40));
  EXPECT_EQ(polar.angle.constant, 0.0f);

  FloatTriple triple;
  triple.v[2] = -0.0f;
  EXPECT_FALSE(triple.IsNonzero());
  LabelData longer = OneItem(80, Floats({1, 2, 3, 4}));
  triple.Load(LabelItemCursor(longer));
  EXPECT_EQ(triple.Third(), 3.0);
}

TEST(CompoundRO, PairLooksUpItsOwnTemperature) {
  LabelData curve = OneItem(0xC000 | 51, Curve({{0, 0, 2, 0, 0}}));
  DataItemPairRO pair;
  pair.value.LoadFromItem(LabelItemCursor(curve));
  pair.temperature.SetConstant(300);
  EXPECT_EQ(pair.ValueAtOwnTemperature(), 600.0f);
  EXPECT_EQ(pair.TemperatureAt(0, 0, 0), 300.0);
}
