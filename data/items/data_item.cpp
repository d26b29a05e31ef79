#include "data/items/data_item.h"

#include <cmath>

#include "core/formula/formula.h"
#include "data/kinds/item_codes.h"
#include "data/records/item_streams.h"
#include "data/records/label_data.h"
#include "kit/format/temperature_units.h"

namespace {

// Any double that rounds to the most negative float counts as not given.
bool IsGiven(double v) { return static_cast<float>(v) != -FLT_MAX; }

double OrUnset(double v) { return IsGiven(v) ? v : kUnset; }

}  // namespace

bool IsPrimaryItemCode(int code) {
  switch (code) {
    case ItemCode::kSourceVariable: case ItemCode::kDirectionVariable: case ItemCode::kSecondMaterialAlt: case ItemCode::kConductorSourceVariable: case ItemCode::kAreaSourceVariable: case ItemCode::kTemperature: case ItemCode::kBodyForceVariable: case ItemCode::kEdgeFixedVariable:
    case ItemCode::kEdgeLoadVariable: case ItemCode::kEdgeConvectionVariable: case ItemCode::kEdgeRadiationVariable: case ItemCode::kEdgeForceVariable: case ItemCode::kEdgePressureVariable: case ItemCode::kVertexFixedVariable: case ItemCode::kVertexLoadVariable: case ItemCode::kVertexForceVariable:
      return true;
    default:
      return false;
  }
}

// ---- DataItemSingle<float>

void DataItemSingle<float>::SetContext(double t, double xx, double yy) {
  if (IsGiven(t)) time = t;
  if (IsGiven(xx)) x = xx;
  if (IsGiven(yy)) y = yy;
}

void DataItemSingle<float>::SetConstant(float value) {
  constant = value;
  tag &= static_cast<std::uint16_t>(~(kTagFormula | kTagTable));
}

bool DataItemSingle<float>::IsZero() const {
  return !IsFormula() && !IsCurve() && constant == 0;
}

void DataItemSingle<float>::SetMarked(bool marked) {
  if (marked)
    tag |= kTagMarker;
  else
    tag &= static_cast<std::uint16_t>(~kTagMarker);
}

void DataItemSingle<float>::AssignValue(const DataItemSingle& o) {
  tag = o.tag;
  constant = o.constant;
  time = o.time;
  x = o.x;
  y = o.y;
  scale = o.scale;
}

bool DataItemSingle<float>::EqualsValue(const DataItemSingle& o) const {
  constexpr std::uint16_t kBits = kTagFormula | kTagTable | kTagCurve;
  return Code() == o.Code() && (tag & kBits) == (o.tag & kBits) && constant == o.constant &&
         time == o.time && x == o.x && y == o.y && scale == o.scale;
}

void DataItemSingle<float>::SetModeFromMask(std::int16_t mode, int index) {
  const unsigned m = static_cast<std::uint16_t>(mode);
  tag &= static_cast<std::uint16_t>(~(kTagFormula | kTagTable));
  if (m & (1u << (2 * index + 1))) tag |= kTagFormula;
  if (m & (1u << (2 * index))) tag |= kTagTable;
}

void DataItemSingle<float>::SetTag(std::uint16_t stored, bool keepCode) {
  const std::uint16_t oldCode = static_cast<std::uint16_t>(tag & ItemTag::kCodeMask);
  std::uint16_t t = stored;
  const int code = stored & ItemTag::kCodeMask;
  if (code == ItemCode::kBodyForceVariable || code == ItemCode::kEdgeForceVariable || code == ItemCode::kEdgePressureVariable || code == ItemCode::kVertexForceVariable) {
    // every bit kept
  } else if (IsPrimaryItemCode(code)) {
    t &= static_cast<std::uint16_t>(~ItemTag::kMarker);
  } else {
    t &= ItemTag::kCurve | ItemTag::kTable | ItemTag::kCodeMask;
  }
  if (keepCode && oldCode != ItemCode::kNone)
    t = static_cast<std::uint16_t>((t & ~ItemTag::kCodeMask) | oldCode);
  tag = t;
}

void ApplyPartMode(DataItemSingle<float>& part, std::int16_t mode, int index) {
  part.SetModeFromMask(mode, index);
  if (part.IsTable())
    part.tag |= kTagCurve;
  else
    part.tag &= static_cast<std::uint16_t>(~kTagCurve);
}

// ---- DataItemSingleRO<float>

DataItemSingleRO<float>::DataItemSingleRO(const DataItemSingleRO& other)
    : DataItemSingle(other), curve(other.curve) {
  if (other.formula_) SetFormulaText(other.formula_->GetText());
}

DataItemSingleRO<float>& DataItemSingleRO<float>::operator=(const DataItemSingleRO& other) {
  if (this == &other) return *this;
  DataItemSingle::operator=(other);
  curve = other.curve;
  formula_.reset();
  if (other.formula_) SetFormulaText(other.formula_->GetText());
  return *this;
}

DataItemSingleRO<float>::~DataItemSingleRO() = default;

void DataItemSingleRO<float>::SetFormulaText(const char* text) {
  formula_.reset();
  if (!text) return;
  std::unique_ptr<Formula> f(Formula::Create(text));
  if (!f) throw std::bad_alloc();
  f->Compile();
  formula_ = std::move(f);
}

double DataItemSingleRO<float>::RawValue(double t, double xx, double yy, double argument) const {
  if (IsTable()) {
    if (curve.empty()) return constant;
    return EvaluateCurve(curve, IsGiven(argument) ? argument : 0.0);
  }
  if (IsFormula()) {
    if (!formula_) throw CCalcException(201, 0, "");
    if (IsGiven(t)) SetFormulaTime(t);
    SetFormulaPoint(OrUnset(xx), OrUnset(yy));
    const double v = formula_->Evaluate();
    SetFormulaTime(time);
    if (IsGiven(xx) && IsGiven(yy)) SetFormulaPoint(x, y);
    return v;
  }
  return constant;
}

float DataItemSingleRO<float>::GetValue(double t, double xx, double yy, double argument) const {
  return static_cast<float>(RawValue(t, xx, yy, argument) * scale);
}

void DataItemSingleRO<float>::SetContext(double t, double xx, double yy) {
  DataItemSingle::SetContext(t, xx, yy);
  if (formula_) {
    if (IsGiven(t)) SetFormulaTime(t);
    SetFormulaPoint(OrUnset(xx), OrUnset(yy));
  }
}

void DataItemSingleRO<float>::GetCurveValueAndSlope(float* value, float* slope, double argument,
                                                    bool ratio) const {
  if (!IsCurve() || curve.empty()) return;
  double v = 0, s = 0;
  if (Code() > 1)
    EvaluateCurveWithFallingSlope(curve, v, s, argument);
  else if (ratio)
    EvaluateCurveRatioAndDerivative(curve, v, s, argument);
  else
    EvaluateCurveWithSlope(curve, v, s, argument);
  if (value) *value = static_cast<float>(v);
  if (slope) *slope = static_cast<float>(s);
}

bool DataItemSingleRO<float>::IsZero() const {
  if (IsCurve() && curve.empty()) return true;
  return DataItemSingle::IsZero();
}

float DataItemSingleRO<float>::DefaultValue() const {
  double v = constant;
  if (IsTable())
    v = curve.empty() ? constant : EvaluateCurve(curve, 0.0);
  else if (IsFormula())
    v = formula_ ? formula_->Evaluate() : 0.0;
  return static_cast<float>(v * scale);
}

void DataItemSingleRO<float>::ReadPayload(ItemDataStreamIn& in) {
  if ((tag & (kTagCurve | kTagTable)) == (kTagCurve | kTagTable)) {
    in.ReadCurve(curve);
  } else if (IsFormula()) {
    std::string text;
    in.ReadString(text);
    SetFormulaText(text.c_str());
    SetFormulaTime(time);
    SetFormulaPoint(x, y);
  } else {
    in.ReadFloat(constant);
  }
}

void DataItemSingleRO<float>::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  ReadPayload(in);
}

// ---- temperatures

float DataItemTemperatureRO<float>::GetValue(double t, double xx, double yy, double arg) const {
  const double v = DataItemSingleRO::GetValue(t, xx, yy, arg);
  return static_cast<float>(TemperatureToKelvin(v, unit < 0 ? 0 : unit));
}

void DataItemTemperatureRO<float>::ReadPayload(ItemDataStreamIn& in) {
  if (!IsFormula() || IsTable()) {
    DataItemSingleRO::ReadPayload(in);
    return;
  }
  std::string text;
  in.ReadString(text);
  const TemperatureLabel split = SplitTemperatureUnit(text);
  unit = split.unit;
  SetFormulaText(split.label.c_str());
  SetFormulaTime(time);
  SetFormulaPoint(x, y);
}

// ---- linear items

float DataItemLinearRO::GetValue(double t, double xx, double yy, double argument) const {
  if (IsFormula() || IsTable()) return DataItemSingleRO::GetValue(t, xx, yy, argument);
  const double px = IsGiven(xx) ? xx : x, py = IsGiven(yy) ? yy : y;
  return static_cast<float>(double(c0) + double(c1) * px + double(c2) * py);
}

bool DataItemLinearRO::IsZeroAll() const {
  if (IsFormula()) return IsZero();
  return c0 == 0 && c1 == 0 && c2 == 0;
}

void DataItemLinearRO::ReadPayload(ItemDataStreamIn& in) {
  DataItemSingleRO::ReadPayload(in);
  c0 = constant;
  if (!IsFormula()) in.ReadFloat(c1).ReadFloat(c2);
}

void DataItemLinearRO::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  DataItemSingleRO::ReadPayload(in);
  if (!IsFormula()) {
    c0 = DefaultValue();
    in.ReadFloat(c1).ReadFloat(c2);
  }
}

float DataItemLinearTemperatureRO<float>::GetValue(double t, double xx, double yy, double arg) const {
  if (!IsFormula()) return DataItemLinearRO::GetValue(t, xx, yy, arg);
  const double v = DataItemSingleRO::GetValue(t, xx, yy, arg);
  return static_cast<float>(TemperatureToKelvin(v, unit < 0 ? 0 : unit));
}

void DataItemLinearTemperatureRO<float>::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  if (!IsFormula()) {
    DataItemLinearRO::LoadFromItem(cursor);
    return;
  }
  DataItemTemperatureRO<float> temp(tag, scale);
  temp.AssignValue(*this);
  ItemDataStreamIn in(cursor);
  temp.ReadPayload(in);
  if (temp.GetFormula()) SetFormulaText(temp.GetFormula()->GetText());
  curve = temp.curve;
  constant = temp.constant;
  unit = temp.unit;
  c0 = temp.GetValue(0, 0, 0, kUnset);
}

// ---- sources

bool DataAreaSourceRO::IsZero() const {
  return IsValueZero() && (sourceFlags & 0x3) == 0;
}

bool DataAreaSourceRO::EqualsSource(const DataAreaSourceRO& other) const {
  return EqualsValue(other) && (sourceFlags & 0x7) == (other.sourceFlags & 0x7);
}

void DataAreaSourceRO::LoadSource(const LabelItemCursor& cursor, bool withMode) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (withMode) in.ReadShort(sourceFlags);
  ReadPayload(in);
}

// ---- two-part items

void DataItemMultiRO<2>::LoadFromItem(const LabelItemCursor& cursor) {
  SetTag(cursor.Tag(), true);
  ItemDataStreamIn in(cursor);
  if (IsPrimaryItemCode(cursor.Code())) {
    std::int16_t mode = 0;
    in.ReadShort(mode);
    ApplyPartMode(parts[0], mode, 0);
    ApplyPartMode(parts[1], mode, 1);
  }
  parts[0].ReadPayload(in);
  parts[1].ReadPayload(in);
}
