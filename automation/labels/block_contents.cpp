#include "automation/labels/block_contents.h"

#include <exception>

#include "automation/labels/label_contents.h"
#include "data/items/data_item.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

inline constexpr std::int32_t kErrorHeatConductivity = 30007;
inline constexpr std::int32_t kErrorDcConductivity = 30008;
inline constexpr std::int32_t kErrorAcConductivity = 30009;
inline constexpr std::int32_t kErrorSpecificHeat = 30012;
inline constexpr std::int32_t kErrorDensity = 30013;

float ItemValue(const DataItemSingleRW<float>& item) {
  try {
    return item.GetValue(kUnset, kUnset, kUnset, kUnset);
  } catch (const std::exception&) {
    return 0;
  }
}

// ---- electrostatics

class CoLabelAreaES final : public BlockContent<CoLabelAreaES, LabelBlockES, BlockDataES> {
public:
  FloatPair& Main() { return record.permittivity; }

  HRESULT get_PermittivityX(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.permittivity.x, absolute != 0), value);
  }
  HRESULT put_PermittivityX(VariantBool absolute, double value) override {
    return PutPermittivity(record.permittivity.x, absolute != 0, value);
  }
  HRESULT get_PermittivityY(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.permittivity.y, absolute != 0), value);
  }
  HRESULT put_PermittivityY(VariantBool absolute, double value) override {
    return PutPermittivity(record.permittivity.y, absolute != 0, value);
  }
  HRESULT get_ChargeDensity(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_ChargeDensityText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_ChargeDensity(double value) override { return put_ChargeDensityText(Variant::FromR8(value)); }
  HRESULT get_ChargeDensityText(Variant* value) override { return GetItemText(record.chargeDensity, value); }
  HRESULT put_ChargeDensityText(const Variant& value) override {
    return PutItemText(record.chargeDensity, value, LabelBlockES::iid);
  }
};

// ---- AC conduction

class CoLabelAreaEC final : public BlockContent<CoLabelAreaEC, LabelBlockEC, BlockDataEC> {
public:
  FloatPair& Main() { return record.first; }

  HRESULT get_PermittivityX(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.first.x, absolute != 0), value);
  }
  HRESULT put_PermittivityX(VariantBool absolute, double value) override {
    return PutPermittivity(record.first.x, absolute != 0, value);
  }
  HRESULT get_PermittivityY(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.first.y, absolute != 0), value);
  }
  HRESULT put_PermittivityY(VariantBool absolute, double value) override {
    return PutPermittivity(record.first.y, absolute != 0, value);
  }
  HRESULT get_ConductivityX(double* value) override { return Out<double>(record.second.x, value); }
  HRESULT put_ConductivityX(double value) override { return PutConductivity(record.second.x, value); }
  HRESULT get_ConductivityY(double* value) override { return Out<double>(record.second.y, value); }
  HRESULT put_ConductivityY(double value) override { return PutConductivity(record.second.y, value); }

private:
  HRESULT PutConductivity(float& target, double value) {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(kErrorAcConductivity, LabelBlockEC::iid);
    target = static_cast<float>(value < 0 ? -value : value + 0.0);  // -0 becomes 0
    return S_OK;
  }
};

// ---- DC conduction

class CoLabelAreaCF final : public BlockContent<CoLabelAreaCF, LabelBlockCF, BlockDataCF> {
public:
  FloatPair& Main() { return record.conductivity; }

  HRESULT get_Anisotropic(VariantBool* value) override {
    const FloatPair& c = record.conductivity;
    return Out(AsBool(!record.nonlinear && c.x != 0 && c.x != c.y), value);
  }
  HRESULT get_IsEmpty(VariantBool* value) override {
    return Out(AsBool(!conductivityCurveFlag && record.conductivity.x == 0), value);
  }
  HRESULT get_ConductivityX(double* value) override { return Out<double>(record.conductivity.x, value); }
  HRESULT put_ConductivityX(double value) override {
    return PutNonNegative(record.conductivity.x, value, kErrorDcConductivity);
  }
  HRESULT get_ConductivityY(double* value) override { return Out<double>(record.conductivity.y, value); }
  HRESULT put_ConductivityY(double value) override {
    return PutNonNegative(record.conductivity.y, value, kErrorDcConductivity);
  }
  HRESULT get_TemperatureText(Variant* value) override { return GetItemText(record.temperature, value); }
  HRESULT put_TemperatureText(const Variant& value) override {
    return PutItemText(record.temperature, value, LabelBlockCF::iid);
  }
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return CurveGet(conductivityCurveFlag, conductivitySlot, record.conductivityCurve, 6, kTemperaturePositiveAxes,
                    curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override {
    return CurvePut(conductivityCurveFlag, conductivitySlot, curve);
  }
  HRESULT get_HasConductivityCurve(VariantBool* value) override { return Out(AsBool(conductivityCurveFlag), value); }
  HRESULT NewConductivityCurve(Spline** curve) override {
    return NewCurve(conductivitySlot, record.conductivityCurve, 6, kTemperaturePositiveAxes, record.conductivity.x,
                    curve);
  }

  bool conductivityCurveFlag = false;
  CurveSlot conductivitySlot;
};

// ---- transient electric

class CoLabelAreaTV final : public BlockContent<CoLabelAreaTV, LabelBlockTV, BlockDataTV> {
public:
  FloatPair& Main() { return record.permittivity; }

  HRESULT get_Anisotropic(VariantBool* value) override {
    const bool first = !curveFlag && record.permittivity.x != record.permittivity.y;
    const bool second = !conductivityCurveFlag && record.conductivity.x != record.conductivity.y;
    return Out(AsBool(first || second), value);
  }
  HRESULT get_PermittivityX(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.permittivity.x, absolute != 0), value);
  }
  HRESULT put_PermittivityX(VariantBool absolute, double value) override {
    const HRESULT hr = PutPermittivity(record.permittivity.x, absolute != 0, value);
    if (hr == S_OK) curveFlag = false;
    return hr;
  }
  HRESULT get_PermittivityY(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.permittivity.y, absolute != 0), value);
  }
  HRESULT put_PermittivityY(VariantBool absolute, double value) override {
    const HRESULT hr = PutPermittivity(record.permittivity.y, absolute != 0, value);
    if (hr == S_OK) curveFlag = false;
    return hr;
  }
  HRESULT get_PermittivityCurve(Spline** curve) override {
    return CurveGet(curveFlag, permittivitySlot, record.permittivityCurve, 5, kFieldAxes, curve);
  }
  HRESULT put_PermittivityCurve(Spline* curve) override { return CurvePut(curveFlag, permittivitySlot, curve); }
  HRESULT NewPermittivityCurve(Spline** curve) override {
    const HRESULT hr =
        NewCurve(permittivitySlot, record.permittivityCurve, 5, kFieldAxes, record.permittivity.x, curve);
    if (hr == S_OK) {
      record.permittivityCurve.SetPoint(0, 0);
      record.permittivityCurve.GetKnot(0)->b = record.permittivity.x;
    }
    return hr;
  }
  HRESULT get_ConductivityX(double* value) override { return Out<double>(record.conductivity.x, value); }
  HRESULT put_ConductivityX(double value) override {
    record.conductivity.x = static_cast<float>(value);
    conductivityCurveFlag = false;
    return S_OK;
  }
  HRESULT get_ConductivityY(double* value) override { return Out<double>(record.conductivity.y, value); }
  HRESULT put_ConductivityY(double value) override {
    record.conductivity.y = static_cast<float>(value);
    conductivityCurveFlag = false;
    return S_OK;
  }
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return CurveGet(conductivityCurveFlag, conductivitySlot, record.conductivityCurve, 6, kFieldAxes, curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override {
    return CurvePut(conductivityCurveFlag, conductivitySlot, curve);
  }
  HRESULT NewConductivityCurve(Spline** curve) override {
    return NewCurve(conductivitySlot, record.conductivityCurve, 6, kFieldAxes, record.conductivity.x, curve);
  }
  HRESULT get_HasConductivityCurve(VariantBool* value) override { return Out(AsBool(conductivityCurveFlag), value); }

  bool conductivityCurveFlag = false;
  CurveSlot permittivitySlot, conductivitySlot;
};

// ---- heat transfer

class CoLabelAreaHT final : public BlockContent<CoLabelAreaHT, LabelBlockHT, BlockDataHT> {
public:
  FloatPair& Main() { return record.conductivity; }

  HRESULT get_ConductivityX(double* value) override { return Out<double>(record.conductivity.x, value); }
  HRESULT put_ConductivityX(double value) override { return PutConductivity(record.conductivity.x, value); }
  HRESULT get_ConductivityY(double* value) override { return Out<double>(record.conductivity.y, value); }
  HRESULT put_ConductivityY(double value) override { return PutConductivity(record.conductivity.y, value); }
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return CurveGet(curveFlag, conductivitySlot, record.conductivityCurve, 1, kTemperaturePositiveAxes, curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override { return CurvePut(curveFlag, conductivitySlot, curve); }
  HRESULT get_HeatSource(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_HeatSourceText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_HeatSource(double value) override { return put_HeatSourceText(Variant::FromR8(value)); }
  HRESULT get_HeatSourceCurve(Spline** curve) override {
    return CurveGet(heatSourceCurveFlag, heatSourceSlot, record.heatSource.curve, 2, kTemperatureAnyAxes, curve);
  }
  HRESULT put_HeatSourceCurve(Spline* curve) override { return CurvePut(heatSourceCurveFlag, heatSourceSlot, curve); }
  HRESULT get_HeatSourceIsCurve(VariantBool* value) override { return Out(AsBool(heatSourceCurveFlag), value); }
  HRESULT NewConductivityCurve(Spline** curve) override {
    return NewCurve(conductivitySlot, record.conductivityCurve, 1, kTemperaturePositiveAxes, record.conductivity.x,
                    curve);
  }
  HRESULT NewHeatSourceCurve(Spline** curve) override {
    return NewCurve(heatSourceSlot, record.heatSource.curve, 2, kTemperatureAnyAxes, ItemValue(record.heatSource),
                    curve);
  }
  HRESULT get_MassDensity(double* value) override { return Out<double>(record.density, value); }
  HRESULT put_MassDensity(double value) override { return PutNonNegative(record.density, value, kErrorDensity); }
  HRESULT get_SpecificHeat(double* value) override { return Out<double>(record.specificHeat, value); }
  HRESULT put_SpecificHeat(double value) override {
    const HRESULT hr = PutNonNegative(record.specificHeat, value, kErrorSpecificHeat);
    if (hr == S_OK) specificHeatCurveFlag = false;
    return hr;
  }
  HRESULT get_SpecificHeatCurve(Spline** curve) override {
    return CurveGet(specificHeatCurveFlag, specificHeatSlot, record.capacityCurve, 3, kTemperaturePositiveAxes, curve);
  }
  HRESULT put_SpecificHeatCurve(Spline* curve) override {
    return CurvePut(specificHeatCurveFlag, specificHeatSlot, curve);
  }
  HRESULT NewSpecificHeatCurve(Spline** curve) override {
    return NewCurve(specificHeatSlot, record.capacityCurve, 3, kTemperaturePositiveAxes, record.specificHeat, curve);
  }
  HRESULT get_SpecificHeatIsCurve(VariantBool* value) override { return Out(AsBool(specificHeatCurveFlag), value); }
  HRESULT get_HeatSourceText(Variant* value) override { return GetItemText(record.heatSource, value); }
  HRESULT put_HeatSourceText(const Variant& value) override {
    return PutItemText(record.heatSource, value, LabelBlockHT::iid);
  }

  bool heatSourceCurveFlag = false;
  bool specificHeatCurveFlag = false;
  CurveSlot conductivitySlot, heatSourceSlot, specificHeatSlot;

private:
  HRESULT PutConductivity(float& target, double value) {
    const HRESULT hr = PutNonNegative(target, value, kErrorHeatConductivity);
    if (hr == S_OK) curveFlag = false;
    return hr;
  }
};

// ---- making

template <class T, class Itf>
void Fill(T* object, std::int32_t kind, const LabelData* label) {
  object->labelType = 0;
  object->kind = kind;
  if (label) object->record.LoadFromLabel(*label);
}

template <class T, class Itf>
HRESULT Make(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out, void (*derive)(T&) = nullptr) {
  T* object = T::MakeUnreferenced();
  if (!object) return S_OK;
  Itf* itf = nullptr;
  if (kv::com::Failed(object->QueryInterface(Itf::iid, reinterpret_cast<void**>(&itf)))) {
    T::DestroyUnreferenced(object);
    return S_OK;
  }
  Fill<T, Itf>(object, kind, label);
  if (label && derive) derive(*object);
  *out = itf;
  return S_OK;
}

// ---- writing back

void ReadCurve(SplineMisc& curve, HRESULT got, Spline* spline) {
  kv::com::ComPtr<Spline> hold;
  hold.Attach(got == S_OK ? spline : nullptr);
  if (!hold) {
    curve.Clear();
    return;
  }
  CopyCurveFromSpline(curve, hold.Get());
}

template <class Itf, class Get>
void ReadCurveOf(Itf* object, SplineMisc& curve, Get get) {
  Spline* spline = nullptr;
  const HRESULT hr = (object->*get)(&spline);
  ReadCurve(curve, hr, spline);
  if (hr != S_OK && spline) spline->Release();
}

void PutDropped(DataItemSingleRW<float>& item, const Variant& value) {
  std::string ignored;
  item.PutVariant(value, &ignored);
}

bool IsEmptyObject(LabelBlock* object) {
  VariantBool empty = kv::com::VARIANT_TRUE;
  object->get_IsEmpty(&empty);
  return empty != 0;
}

bool Flag(HRESULT (LabelBlock::*get)(VariantBool*), LabelBlock* object) {
  VariantBool value = 0;
  (object->*get)(&value);
  return value != 0;
}

template <class Itf>
kv::com::ComPtr<Itf> Query(kv::com::IDispatch* object) {
  kv::com::ComPtr<Itf> itf;
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

template <class Itf>
void ReadPermittivity(Itf* o, FloatPair& target) {
  double x = 0, y = 0;
  o->get_PermittivityX(kv::com::VARIANT_TRUE, &x);
  o->get_PermittivityY(kv::com::VARIANT_TRUE, &y);
  target = {static_cast<float>(x), static_cast<float>(y)};
}

template <class Itf>
void ReadConductivity(Itf* o, FloatPair& target) {
  double x = 0, y = 0;
  o->get_ConductivityX(&x);
  o->get_ConductivityY(&y);
  target = {static_cast<float>(x), static_cast<float>(y)};
}

bool WriteES(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockES>(object);
  if (!o) return false;
  BlockDataES record;
  if (!IsEmptyObject(o.Get())) {
    ReadPermittivity(o.Get(), record.permittivity);
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    Variant text;
    o->get_ChargeDensityText(&text);
    PutDropped(record.chargeDensity, text);
  }
  record.StoreToLabel(label);
  return true;
}

bool WriteEC(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockEC>(object);
  if (!o) return false;
  BlockDataEC record;
  if (!IsEmptyObject(o.Get())) {
    ReadPermittivity(o.Get(), record.first);
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    ReadConductivity(o.Get(), record.second);
  }
  record.StoreToLabel(label);
  return true;
}

bool WriteCF(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockCF>(object);
  if (!o) return false;
  BlockDataCF record;
  if (!IsEmptyObject(o.Get())) {
    VariantBool curve = 0;
    o->get_HasConductivityCurve(&curve);
    record.nonlinear = curve != 0;
    if (record.nonlinear) {
      ReadCurveOf(o.Get(), record.conductivityCurve, &LabelBlockCF::get_ConductivityCurve);
    } else {
      ReadConductivity(o.Get(), record.conductivity);
      record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    }
    Variant text;
    o->get_TemperatureText(&text);
    PutDropped(record.temperature, text);
  }
  record.StoreToLabel(label);
  return true;
}

bool WriteTV(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockTV>(object);
  if (!o) return false;
  BlockDataTV record;
  if (!IsEmptyObject(o.Get())) {
    record.firstNonlinear = Flag(&LabelBlock::get_Nonlinear, o.Get());
    if (record.firstNonlinear) ReadCurveOf(o.Get(), record.permittivityCurve, &LabelBlockTV::get_PermittivityCurve);
    else ReadPermittivity(o.Get(), record.permittivity);
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    VariantBool curve = 0;
    o->get_HasConductivityCurve(&curve);
    record.secondNonlinear = curve != 0;
    if (record.secondNonlinear) ReadCurveOf(o.Get(), record.conductivityCurve, &LabelBlockTV::get_ConductivityCurve);
    else ReadConductivity(o.Get(), record.conductivity);
  }
  record.StoreToLabel(label);
  return true;
}

bool WriteHT(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockHT>(object);
  if (!o) return false;
  BlockDataHT record;
  if (!IsEmptyObject(o.Get())) {
    record.nonlinear = Flag(&LabelBlock::get_Nonlinear, o.Get());
    if (record.nonlinear) ReadCurveOf(o.Get(), record.conductivityCurve, &LabelBlockHT::get_ConductivityCurve);
    else ReadConductivity(o.Get(), record.conductivity);
    VariantBool sourceCurve = 0;
    o->get_HeatSourceIsCurve(&sourceCurve);
    if (sourceCurve) {
      ReadCurveOf(o.Get(), record.heatSource.curve, &LabelBlockHT::get_HeatSourceCurve);
      record.heatSource.tag = static_cast<std::uint16_t>((record.heatSource.tag | ItemTag::kCurve | ItemTag::kTable) &
                                                         ~ItemTag::kFormula);
    } else {
      Variant text;
      o->get_HeatSourceText(&text);
      PutDropped(record.heatSource, text);
    }
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    VariantBool capacityCurve = 0;
    o->get_SpecificHeatIsCurve(&capacityCurve);
    record.capacityNonlinear = capacityCurve != 0;
    if (record.capacityNonlinear) {
      ReadCurveOf(o.Get(), record.capacityCurve, &LabelBlockHT::get_SpecificHeatCurve);
    } else {
      double heat = 0;
      o->get_SpecificHeat(&heat);
      record.specificHeat = static_cast<float>(heat);
    }
    double density = 0;
    o->get_MassDensity(&density);
    record.density = static_cast<float>(density);
  }
  record.StoreToLabel(label);
  return true;
}

}  // namespace

HRESULT CreateBlockContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out) {
  switch (kind) {
    case 0: return Make<CoLabelAreaES, LabelBlockES>(kind, label, out);
    case 8: return Make<CoLabelAreaEC, LabelBlockEC>(kind, label, out);
    case 5:
      return Make<CoLabelAreaCF, LabelBlockCF>(kind, label, out, [](CoLabelAreaCF& o) {
        o.conductivityCurveFlag = o.record.nonlinear != 0;
      });
    case 9:
      return Make<CoLabelAreaTV, LabelBlockTV>(kind, label, out, [](CoLabelAreaTV& o) {
        o.curveFlag = o.record.firstNonlinear != 0;
        o.conductivityCurveFlag = o.record.secondNonlinear != 0;
      });
    case 2:
    case 3:
      return Make<CoLabelAreaHT, LabelBlockHT>(kind, label, out, [](CoLabelAreaHT& o) {
        o.curveFlag = o.record.nonlinear != 0;
        o.heatSourceCurveFlag = o.record.heatSource.IsCurve();
        o.specificHeatCurveFlag = o.record.capacityNonlinear != 0;
      });
    default: return S_OK;
  }
}

bool WriteBlockContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label) {
  switch (kind) {
    case 0: return WriteES(object, label);
    case 8: return WriteEC(object, label);
    case 5: return WriteCF(object, label);
    case 9: return WriteTV(object, label);
    case 2:
    case 3: return WriteHT(object, label);
    default: return false;
  }
}

}  // namespace Autoplex
