#include "data/items/compound_ro.h"

#include <cmath>

#include "common/geometry_helpers.h"
#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "kit/format/temperature_units.h"

void DataEdgeRadRO::SetContext(double t, double x, double y) {
  emissivity.SetContext(t, x, y);
  ambient.SetContext(t, x, y);
}

void DataEdgeRadRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (cursor.Code() == ItemCode::kEdgeRadiationVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(ambient, mode, 0);
    ApplyPartMode(emissivity, mode, 1);
    ambient.ReadPayload(in);
    emissivity.ReadPayload(in);
    return;
  }
  ambient.ReadPayload(in);
  emissivity.ReadPayload(in);
  // The constant form stores emissivity times sigma.
  emissivity.constant =
      static_cast<float>(double(emissivity.DefaultValue()) * 311019720205670.7);
}

void DataEdgeThirdRO::SetContext(double t, double x, double y) {
  coefficient.SetContext(t, x, y);
  ambient.SetContext(t, x, y);
}

void DataEdgeThirdRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (cursor.Code() == ItemCode::kEdgeConvectionVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(ambient, mode, 0);
    ApplyPartMode(coefficient, mode, 1);
  }
  ambient.ReadPayload(in);
  coefficient.ReadPayload(in);
}

void DataAreaSourceTrigRO::LoadSource(const LabelItemCursor& cursor, bool withMode) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (withMode) in.ReadShort(sourceFlags);
  if (cursor.Code() == ItemCode::kAreaSourceVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(amplitude, mode, 0);
    ApplyPartMode(phase, mode, 1);
  }
  amplitude.ReadPayload(in);
  phase.ReadPayload(in);
}

void DataLinearTrigRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (cursor.Code() == ItemCode::kEdgeFixedVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(linear, mode, 0);
    ApplyPartMode(second, mode, 1);
  }
  linear.DataItemSingleRO::ReadPayload(in);
  if (!linear.IsFormula()) {
    linear.c0 = linear.DefaultValue();
    in.ReadFloat(linear.c1).ReadFloat(linear.c2);
  }
  second.ReadPayload(in);
}

float DataItemPairRO::ValueAtOwnTemperature() const {
  const double T = temperature.GetValue(kUnset, kUnset, kUnset, kUnset);
  return value.GetValue(kUnset, kUnset, kUnset, T);
}

DataItemPolarRO::DataItemPolarRO(const float v[2]) {
  if (v[0] == 0 && v[1] == 0) return;
  magnitude.SetConstant(std::sqrt(v[0] * v[0] + v[1] * v[1]));
  angle.SetConstant(static_cast<float>(std::atan2(double(v[1]), double(v[0])) * 57.29577951308232));
}

void DataItemPolarRO::LoadFromItem(const LabelItemCursor& cursor) {
  if (cursor.Code() == ItemCode::kDirection) {
    float xy[2] = {0, 0};
    cursor.CopyPayload(xy, sizeof xy);
    if (xy[0] == 0 && xy[1] == 0) {
      magnitude.SetConstant(0);
      angle.SetConstant(0);
      return;
    }
    magnitude.SetConstant(std::sqrt(xy[0] * xy[0] + xy[1] * xy[1]));
    angle.SetConstant(
        static_cast<float>(std::atan2(double(xy[1]), double(xy[0])) * 57.29577951308232));
    return;
  }
  DataItemMultiRO<2> temp(ItemCode::kDirectionVariable);
  temp.LoadFromItem(cursor);
  magnitude = temp.parts[0];
  angle = temp.parts[1];
}

std::pair<float, float> DataItemPolarRO::CartesianAt(double t, double x, double y) const {
  const double m = magnitude.GetValue(t, x, y, kUnset);
  const double a = angle.GetValue(t, x, y, kUnset);
  return {static_cast<float>(m * kv::common::CosDeg(a)), static_cast<float>(m * kv::common::SinDeg(a))};
}

void FloatTriple::Load(const LabelItemCursor& cursor) { cursor.CopyPayload(v, sizeof v); }

void FloatTriple::Store(LabelData& record) const { record.AddItem(v, ItemCode::kLossCoefficients, sizeof v); }

float DataItemValueAt(const DataItemSingleRO<float>& item, double T, double x, double y,
                      double t) {
  return item.GetValue(t, x, y, T);
}

float DataItemValueAtArgument(const DataItemSingleRO<float>& item, double T) {
  return item.GetValue(kUnset, kUnset, kUnset, T);
}

bool DataItemIsNonzero(const DataItemSingleRO<float>& item) {
  return item.IsCurve() || item.IsVariable() || item.DefaultValue() != 0;
}

void DataStrainRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (cursor.Code() == ItemCode::kThermalStrainVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(temperatures[0], mode, 0);
    ApplyPartMode(temperatures[1], mode, 1);
  }
  in.ReadFloat(alpha[0]).ReadFloat(alpha[1]).ReadFloat(alpha[2]);
  temperatures[0].ReadPayload(in);
  temperatures[1].ReadPayload(in);
}

double DataStrainRO::DifferenceAt(double t, double x, double y) const {
  const DataItemTemperatureRO<float>& d = temperatures[0];
  const double v = d.DataItemSingleRO::GetValue(t, x, y, kUnset);
  return TempDeltaFromUnit(v, d.unit < 0 ? 0 : d.unit);
}

void DataVectorLinearRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (cursor.Code() == ItemCode::kBodyForceVariable) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(parts[0], mode, 0);
    ApplyPartMode(parts[1], mode, 1);
  }
  parts[0].DataItemSingleRO::ReadPayload(in);
  parts[1].DataItemSingleRO::ReadPayload(in);
  for (DataItemLinearRO& p : parts) p.c0 = p.DefaultValue(), p.c1 = p.c2 = 0;
  if (!IsFormula()) {
    float g[4] = {0, 0, 0, 0};
    for (float& f : g) in.ReadFloat(f);
    if (!parts[0].IsFormula()) parts[0].c1 = g[0], parts[0].c2 = g[2];
    if (!parts[1].IsFormula()) parts[1].c1 = g[1], parts[1].c2 = g[3];
  }
}
