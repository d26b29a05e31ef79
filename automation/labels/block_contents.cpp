/*
 * Builds the automation objects through which a client reads and edits the material data of a
 * block label, with one class per kind of problem. CreateBlockContent picks the class, loads its
 * record from the label and then derives the curve flags from what was loaded. Property calls work
 * on that record and leave the label alone. WriteBlockContent goes the other way: it reads an
 * object through its interface into a fresh record and stores that record in the label. Where a
 * property can be a constant or a curve, its flag decides which form is written back, so flag and
 * record have to change together.
 */
#include "automation/labels/block_contents.h"

#include <algorithm>
#include <exception>

#include "automation/labels/label_contents.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "data/items/data_item.h"
#include "kit/format/rounding.h"
#include "platform/base/res/format.h"
#include "res/kelvane.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

// Message numbers for refused values. A failure code is 0x80040000 with the number in its low
// part: 30005 is 0x7535, so a refused allowable stress gives 0x80047535.
inline constexpr std::int32_t kErrorAllowableStress = 30005;
inline constexpr std::int32_t kErrorHeatConductivity = 30007;
inline constexpr std::int32_t kErrorDcConductivity = 30008;
inline constexpr std::int32_t kErrorAcConductivity = 30009;
inline constexpr std::int32_t kErrorSpecificHeat = 30012;
inline constexpr std::int32_t kErrorDensity = 30013;

// Evaluates an item with none of its four arguments supplied, which suits constants. A formula
// that throws without them counts as 0, so no C++ exception leaves a property call made by an
// automation client.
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

  // The flag is tested against 0 rather than against VARIANT_TRUE, which is -1, so a client that
  // passes 1 also gets the absolute value.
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
  // The number is taken from the text property, so both properties show the same item. The null
  // test has to come first because the result is written through the pointer without another
  // check. The status of the inner call is dropped.
  HRESULT get_ChargeDensity(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_ChargeDensityText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  // Wraps the number as a variant and takes the text route, so numbers and texts are stored and
  // refused by the same code.
  HRESULT put_ChargeDensity(double value) override { return put_ChargeDensityText(Variant::FromR8(value)); }
  HRESULT get_ChargeDensityText(Variant* value) override { return GetItemText(record.chargeDensity, value); }
  // The interface id goes along so that a refusal can be reported as coming from LabelBlockES. The
  // other classes pass their own id in the same way.
  HRESULT put_ChargeDensityText(const Variant& value) override {
    return PutItemText(record.chargeDensity, value, LabelBlockES::iid);
  }
};

// ---- AC conduction

class CoLabelAreaEC final : public BlockContent<CoLabelAreaEC, LabelBlockEC, BlockDataEC> {
public:
  // In this record the pair called first holds the permittivity and the pair called second the
  // conductivity, as the properties below show. WriteEC depends on the same assignment.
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
  // Shared by both directions. A negative number or NaN is refused before the target is touched,
  // so the old conductivity stays. In IEEE arithmetic -0.0 + 0.0 is +0.0, which is how the sum
  // below drops the sign of a zero.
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

  // A zero x value means that no conductivity is given, so it never counts as anisotropic. Without
  // a curve, (3, 5) answers true, while (3, 3) and (0, 5) answer false.
  HRESULT get_Anisotropic(VariantBool* value) override {
    const FloatPair& c = record.conductivity;
    return Out(AsBool(!record.nonlinear && c.x != 0 && c.x != c.y), value);
  }
  // Emptiness is judged by the curve flag and the x value alone. With no curve, (0, 5) is empty
  // although y is set, and WriteCF then stores a default record instead of the object's values.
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
  // The code 6 and the axes have to match those in NewConductivityCurve, since both calls describe
  // the same record curve through the same slot.
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return CurveGet(conductivityCurveFlag, conductivitySlot, record.conductivityCurve, 6, kTemperaturePositiveAxes,
                    curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override {
    return CurvePut(conductivityCurveFlag, conductivitySlot, curve);
  }
  HRESULT get_HasConductivityCurve(VariantBool* value) override { return Out(AsBool(conductivityCurveFlag), value); }
  // Starts the curve from the x conductivity; the y value plays no part. The curve flag is not
  // passed here, in contrast to CurveGet and CurvePut.
  HRESULT NewConductivityCurve(Spline** curve) override {
    return NewCurve(conductivitySlot, record.conductivityCurve, 6, kTemperaturePositiveAxes, record.conductivity.x,
                    curve);
  }

  // Tells whether the conductivity is a curve. CreateBlockContent sets it from the loaded record,
  // and WriteCF reads it through get_HasConductivityCurve to choose between the curve and the two
  // constants.
  bool conductivityCurveFlag = false;
  CurveSlot conductivitySlot;
};

// ---- transient electric

class CoLabelAreaTV final : public BlockContent<CoLabelAreaTV, LabelBlockTV, BlockDataTV> {
public:
  FloatPair& Main() { return record.permittivity; }

  // A property in curve form has no separate x and y values in force, so its pair is left out of
  // the comparison. With permittivity (2, 2) and conductivity (1, 3) the answer is true; once the
  // conductivity is a curve it becomes false.
  HRESULT get_Anisotropic(VariantBool* value) override {
    const bool first = !curveFlag && record.permittivity.x != record.permittivity.y;
    const bool second = !conductivityCurveFlag && record.conductivity.x != record.conductivity.y;
    return Out(AsBool(first || second), value);
  }
  HRESULT get_PermittivityX(VariantBool absolute, double* value) override {
    return Out(PermittivityToClient(record.permittivity.x, absolute != 0), value);
  }
  // An accepted constant ends the curve form. The flag is cleared only on S_OK, so a refused
  // number leaves a curve in force.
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
  // Besides the starting constant that NewCurve receives, the curve gets a knot at (0, 0) that
  // carries the same x permittivity, as NewBh does for B-H curves. SetPoint has to run before
  // GetKnot(0), because it supplies the knot that is then changed. Both steps are skipped when
  // NewCurve does not answer S_OK.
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
  // Takes the number without a range test, so it has no failure path and the curve form always
  // ends here.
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
  // CoLabelAreaCF passes the same code 6 with temperature axes, while here the curve is plotted
  // over the field. The axes are what tells the two uses apart.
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

  // Concerns the conductivity alone; the inherited curveFlag stands for the permittivity. The two
  // switch independently, so one property can be a curve while the other is constant.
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
  // The codes 1, 2 and 3 belong to conductivity, heat source and specific heat. Each getter shares
  // its code and axes with the matching New method, so change them in pairs.
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return CurveGet(curveFlag, conductivitySlot, record.conductivityCurve, 1, kTemperaturePositiveAxes, curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override { return CurvePut(curveFlag, conductivitySlot, curve); }
  // Goes through the text property, as the charge density of CoLabelAreaES does, so a null pointer
  // must be turned away before the inner call.
  HRESULT get_HeatSource(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_HeatSourceText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_HeatSource(double value) override { return put_HeatSourceText(Variant::FromR8(value)); }
  // This curve lives inside the heat source item, whereas conductivity and specific heat have
  // curves of their own in the record. That is why WriteHT must also mark the item's tag after
  // copying the curve.
  HRESULT get_HeatSourceCurve(Spline** curve) override {
    return CurveGet(heatSourceCurveFlag, heatSourceSlot, record.heatSource.curve, 2, kTemperatureAnyAxes, curve);
  }
  HRESULT put_HeatSourceCurve(Spline* curve) override { return CurvePut(heatSourceCurveFlag, heatSourceSlot, curve); }
  HRESULT get_HeatSourceIsCurve(VariantBool* value) override { return Out(AsBool(heatSourceCurveFlag), value); }
  HRESULT NewConductivityCurve(Spline** curve) override {
    return NewCurve(conductivitySlot, record.conductivityCurve, 1, kTemperaturePositiveAxes, record.conductivity.x,
                    curve);
  }
  // The source may be a formula, so its starting value comes from ItemValue; a formula that cannot
  // be evaluated without arguments starts the curve at 0.
  HRESULT NewHeatSourceCurve(Spline** curve) override {
    return NewCurve(heatSourceSlot, record.heatSource.curve, 2, kTemperatureAnyAxes, ItemValue(record.heatSource),
                    curve);
  }
  HRESULT get_MassDensity(double* value) override { return Out<double>(record.density, value); }
  HRESULT put_MassDensity(double value) override { return PutNonNegative(record.density, value, kErrorDensity); }
  HRESULT get_SpecificHeat(double* value) override { return Out<double>(record.specificHeat, value); }
  // Setting a constant also leaves the curve form, but only when the number was accepted. A
  // refused number changes neither form, and the client receives the specific heat message.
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

  // With the inherited curveFlag for the conductivity, these make three independent switches.
  // CreateBlockContent derives them after loading, and WriteHT asks for each one separately.
  bool heatSourceCurveFlag = false;
  bool specificHeatCurveFlag = false;
  CurveSlot conductivitySlot, heatSourceSlot, specificHeatSlot;

private:
  // Both directions share this step because a single flag covers the pair: setting either x or y
  // to an accepted constant takes the whole conductivity out of curve form.
  HRESULT PutConductivity(float& target, double value) {
    const HRESULT hr = PutNonNegative(target, value, kErrorHeatConductivity);
    if (hr == S_OK) curveFlag = false;
    return hr;
  }
};


// ---- magnetostatics and transient magnetics

template <class Derived, class Itf, class Record>
class MagneticBlock : public BlockContent<Derived, Itf, Record> {
public:
  // The pair is named permeability but holds reluctivities, the reciprocal quantity. Setters
  // convert with ReluctivityFromClient and getters with PermeabilityToClient, so code that uses
  // the pair directly must not read it as a permeability. Members of the base are reached through
  // this-> because the base depends on the template parameters and unqualified names would not be
  // found there.
  FloatPair& Main() { return this->record.permeability; }

  HRESULT get_PermeabilityX(VariantBool absolute, double* value) override {
    return this->Out(PermeabilityToClient(this->record.permeability.x, absolute != 0), value);
  }
  HRESULT put_PermeabilityX(VariantBool absolute, double value) override {
    return PutPermeability(this->record.permeability.x, absolute != 0, value);
  }
  HRESULT get_PermeabilityY(VariantBool absolute, double* value) override {
    return this->Out(PermeabilityToClient(this->record.permeability.y, absolute != 0), value);
  }
  HRESULT put_PermeabilityY(VariantBool absolute, double value) override {
    return PutPermeability(this->record.permeability.y, absolute != 0, value);
  }
  // Evaluates the item instead of converting its text, so a formula that needs no arguments is
  // returned as its value and one that fails to evaluate as 0.
  HRESULT get_Conductivity(double* value) override { return this->Out(static_cast<double>(ItemValue(this->record.conductivity)), value); }
  HRESULT get_TemperatureText(Variant* value) override { return GetItemText(this->record.temperature, value); }
  // Itf::iid makes error information name the interface of the concrete class, LabelBlockMS or
  // LabelBlockHE, although the code is shared.
  HRESULT put_TemperatureText(const Variant& value) override { return PutItemText(this->record.temperature, value, Itf::iid); }
  HRESULT get_ConductivityText(Variant* value) override { return GetItemText(this->record.conductivity, value); }
  HRESULT put_ConductivityText(const Variant& value) override {
    return PutItemText(this->record.conductivity, value, Itf::iid);
  }
  // The curve is the one inside the conductivity item. On writing back, ReadConductivityItem fills
  // that same member and marks the item as a curve.
  HRESULT get_ConductivityCurve(Spline** curve) override {
    return this->CurveGet(conductivityCurveFlag, conductivitySlot, this->record.conductivity.curve, 6,
                          kTemperaturePositiveAxes, curve);
  }
  HRESULT put_ConductivityCurve(Spline* curve) override {
    return this->CurvePut(conductivityCurveFlag, conductivitySlot, curve);
  }
  HRESULT get_HasConductivityCurve(VariantBool* value) override { return this->Out(AsBool(conductivityCurveFlag), value); }
  HRESULT NewConductivityCurve(Spline** curve) override {
    return this->NewCurve(conductivitySlot, this->record.conductivity.curve, 6, kTemperaturePositiveAxes,
                          ItemValue(this->record.conductivity), curve);
  }
  HRESULT get_SourceFlag0(VariantBool* value) override { return this->Out(AsBool(this->record.sourceFlag0 != 0), value); }
  // Stores the result of a comparison, so any nonzero client value is kept as plain true and not
  // as the -1 of VARIANT_TRUE.
  HRESULT put_SourceFlag0(VariantBool value) override {
    this->record.sourceFlag0 = value != 0;
    return S_OK;
  }
  HRESULT get_SourceFlag1(VariantBool* value) override { return this->Out(AsBool(this->record.sourceFlag1 != 0), value); }
  HRESULT put_SourceFlag1(VariantBool value) override {
    this->record.sourceFlag1 = value != 0;
    return S_OK;
  }

  // Separate from curveFlag, which stands for the B-H curve: a material can have a conductivity
  // curve and a constant permeability, or the reverse.
  bool conductivityCurveFlag = false;
  // A slot keeps the spline a client gave apart from the object's own one. bhSlot serves the B-H
  // curve in CoLabelAreaMS and the effective curve in CoLabelAreaHE, which has a further slot for
  // its static curve.
  CurveSlot conductivitySlot, bhSlot;

protected:
  // Refuses negative numbers and NaN before anything changes. An accepted value is stored as a
  // reluctivity and ends the curve form for both directions, since they share curveFlag.
  HRESULT PutPermeability(float& target, bool absolute, double value) {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(kErrorPermeability, Itf::iid);
    target = ReluctivityFromClient(value, absolute);
    this->curveFlag = false;
    return S_OK;
  }
  /// A fresh B-H curve: the knot (0, 0) with the reluctivity as its constant and slope.
  HRESULT NewBh(CurveSlot& slot, SplineMisc& curve, int code, double offset, Spline** out) {
    // Taken once from the x direction, so that the curve's constant and its first knot get the
    // same number. The y reluctivity has no influence on a new curve.
    const float constant = this->record.permeability.x;
    const HRESULT hr = this->NewCurve(slot, curve, code, kBhAxes, constant, out, offset, true);
    // The knot is added only to a curve that NewCurve has set up. SetPoint comes first because the
    // next line changes knot 0 through a pointer.
    if (hr == S_OK) {
      curve.SetPoint(0, 0);
      curve.GetKnot(0)->b = constant;
    }
    return hr;
  }
  static constexpr std::int32_t kErrorPermeability = 30006;
};

class CoLabelAreaMS final : public MagneticBlock<CoLabelAreaMS, LabelBlockMS, BlockDataMS> {
public:
  // The magnitude of the coercive force is passed as the spline's offset. put_CoerciveForce later
  // updates the offset of a spline already in the slot, which keeps the two in agreement.
  HRESULT get_BHCurve(Spline** curve) override {
    return CurveGet(curveFlag, bhSlot, record.bhCurve, 0, kBhAxes, curve, CoerciveMagnitude(), true);
  }
  HRESULT put_BHCurve(Spline* curve) override { return CurvePut(curveFlag, bhSlot, curve); }
  HRESULT get_CurrentDensity(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_CurrentDensityText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_CurrentDensity(double value) override { return put_CurrentDensityText(Variant::FromR8(value)); }
  HRESULT get_SourceFlag2(VariantBool* value) override { return Out(AsBool(record.sourceFlag2 != 0), value); }
  HRESULT put_SourceFlag2(VariantBool value) override {
    record.sourceFlag2 = value != 0;
    return S_OK;
  }
  // The force is stored as magnitude and direction and handed out as x and y. The out pointer is
  // cleared before the conversion, so every failure after that leaves the client with null. A
  // point that cannot be made gives S_FALSE, while a formula that fails gives an error with its
  // text.
  HRESULT get_CoerciveForce(Point** force) override {
    if (!force) return E_POINTER;
    *force = nullptr;
    // A formula that does not evaluate goes back to the client as its error, with no box.
    std::string error;
    // The result is empty when the conversion fails, and the message is then in the error string.
    // It has to be tested before xy is read.
    const auto xy = record.coerciveForce.PolarToCartesian(&error);
    if (!xy)
      return ReportAutomationErrorText(
          kv::base::FormatResStringArgs(kv::res::kelvane::IDS_FORMULA_ERROR, {kv::base::FormatArg(error)}).c_str(),
          LabelBlockMS::iid);
    return CoPoint::Make(xy->first, xy->second, force) == S_OK ? S_OK : S_FALSE;
  }
  // Reads the client's point, stores it as magnitude and direction, and then passes the new
  // magnitude on to the B-H spline. For the point (300, 400) the magnitude is 500, so the spline's
  // offset becomes 500.
  HRESULT put_CoerciveForce(Point* force) override {
    if (!force) return E_POINTER;
    kv::com::ComPtr<Point> hold(force);
    double x = 0, y = 0;
    force->get_X(&x);
    const HRESULT hr = force->get_Y(&y);
    // Has to precede the offset update, because CoerciveMagnitude reads the record and would
    // otherwise return the old force.
    record.coerciveForce.SetFromCartesian(x, y);
    // A spline given by the client is preferred to the object's own. When the slot holds neither
    // there is nothing to update; get_BHCurve passes the current magnitude when it is called.
    if (kv::com::ComPtr<Spline> spline = bhSlot.given ? bhSlot.given : bhSlot.own.Get())
      spline->put_Offset(CoerciveMagnitude());
    return hr;
  }
  HRESULT NewBHCurve(Spline** curve) override { return NewBh(bhSlot, record.bhCurve, 0, CoerciveMagnitude(), curve); }
  HRESULT get_CurrentDensityText(Variant* value) override { return GetItemText(record.source, value); }
  HRESULT put_CurrentDensityText(const Variant& value) override {
    return PutItemText(record.source, value, LabelBlockMS::iid);
  }
  HRESULT put_Conductivity(double value) override {
    record.conductivity.SetConstant(static_cast<float>(value));
    return S_OK;
  }

private:
  // Evaluated through ItemValue, so a magnitude formula that fails counts as an offset of 0 and
  // does not throw into the property calls that use it.
  double CoerciveMagnitude() const { return ItemValue(record.coerciveForce.magnitude); }
};

// ---- AC magnetics

class CoLabelAreaHE final : public MagneticBlock<CoLabelAreaHE, LabelBlockHE, BlockDataHE> {
public:
  // The source is kept as two items, the current in parts[0] and the phase in parts[1]. Each can
  // be a number or a text of its own, and WriteHE copies them in the same order.
  HRESULT get_SourceCurrent(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_SourceCurrentText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_SourceCurrent(double value) override { return put_SourceCurrentText(Variant::FromR8(value)); }
  HRESULT get_SourcePhase(double* value) override {
    if (!value) return E_POINTER;
    Variant text;
    get_SourcePhaseText(&text);
    *value = NumberOfVariant(text);
    return S_OK;
  }
  HRESULT put_SourcePhase(double value) override { return put_SourcePhaseText(Variant::FromR8(value)); }
  // Refuses negative numbers and NaN, which put_Conductivity of CoLabelAreaMS does not test for.
  // The item is not touched on refusal.
  HRESULT put_Conductivity(double value) override {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(kErrorAcConductivity, LabelBlockHE::iid);
    record.conductivity.SetConstant(static_cast<float>(value));
    return S_OK;
  }
  HRESULT get_SourceCurrentText(Variant* value) override { return GetItemText(record.source.parts[0], value); }
  HRESULT put_SourceCurrentText(const Variant& value) override {
    return PutItemText(record.source.parts[0], value, LabelBlockHE::iid);
  }
  HRESULT get_SourcePhaseText(Variant* value) override { return GetItemText(record.source.parts[1], value); }
  HRESULT put_SourcePhaseText(const Variant& value) override {
    return PutItemText(record.source.parts[1], value, LabelBlockHE::iid);
  }
  // This class keeps two curves: the effective one returned here and the static one in
  // record.bhCurve. They have separate slots but share curveFlag, so they are in force together or
  // not at all.
  HRESULT get_BHCurve(Spline** curve) override {
    return CurveGet(curveFlag, bhSlot, record.effectiveCurve, 0, kBhAxes, curve, 0, true);
  }
  HRESULT get_StaticBHCurve(Spline** curve) override {
    return CurveGet(curveFlag, staticSlot, record.bhCurve, 4, kBhAxes, curve, 0, true);
  }
  // Takes the client's curve as the static one and computes the effective curve from it with the
  // given parameter. The client never sets the effective curve directly.
  HRESULT PutBHCurve(Spline* curve, double parameter) override {
    curveFlag = true;
    kv::com::ComPtr<Spline> spline;
    // The interface is asked for through QueryInterface and not by a cast, so a curve object from
    // another implementation is accepted as long as it answers for Spline.
    if (curve && kv::com::Succeeded(curve->QueryInterface(Spline::iid, reinterpret_cast<void**>(spline.Put()))) &&
        spline) {
      CurvePut(curveFlag, staticSlot, spline.Get());
      // When the spline is this library's own wrapper around record.bhCurve, its edits are already
      // in the record and a copy would put the curve onto itself. Any other spline, including a
      // foreign implementation for which ImplementationOf gives null, is copied point data and
      // all.
      if (kv::com::ImplementationOf<CoSpline>(spline.Get()) == nullptr ||
          kv::com::ImplementationOf<CoSpline>(spline.Get())->Curve() != &record.bhCurve) {
        // Filled as a local first, so record.bhCurve is replaced in one assignment after the
        // client's spline has been read.
        CSpline copy;
        CopyCurveFromSpline(copy, spline.Get());
        record.bhCurve = copy;
      }
      // Must follow the copy, since it works from record.bhCurve. It also runs when no copy was
      // needed, because the client may have edited the record's curve in place.
      record.UpdateEffectiveCurve(parameter);
    }
    return S_OK;
  }
  // Creates the static curve, with no offset. The effective curve is not computed here; PutBHCurve
  // does that when the client hands the edited curve back.
  HRESULT NewBHCurve(Spline** curve) override { return NewBh(staticSlot, record.bhCurve, 4, 0, curve); }
  // The three extra values are entries 0 to 2 of the loss coefficients, in that order. WriteHE
  // reads them back by the same numbering.
  HRESULT get_ExtraValue1(double* value) override { return Out<double>(record.lossCoefficients.v[0], value); }
  HRESULT put_ExtraValue1(double value) override { return PutNonNegative(record.lossCoefficients.v[0], value, kErrorDensity); }
  HRESULT get_ExtraValue2(double* value) override { return Out<double>(record.lossCoefficients.v[1], value); }
  HRESULT put_ExtraValue2(double value) override { return PutNonNegative(record.lossCoefficients.v[1], value, kErrorDensity); }
  HRESULT get_ExtraValue3(double* value) override { return Out<double>(record.lossCoefficients.v[2], value); }
  HRESULT put_ExtraValue3(double value) override { return PutNonNegative(record.lossCoefficients.v[2], value, kErrorDensity); }

  CurveSlot staticSlot;
};

// ---- stress analysis

class CoLabelAreaSA final : public BlockContent<CoLabelAreaSA, LabelBlockSA, BlockDataSA> {
  static constexpr double kFloatRounding = 1.2e-7;  ///< twice the relative spacing of floats

public:
  // The elasticity array holds seven floats: 0 to 2 are the Young's moduli, 3 to 5 the Poisson's
  // ratios and 6 the shear modulus. WriteSA fills a record by these same offsets.
  float* E() { return record.elasticity; }
  float* Nu() { return record.elasticity + 3; }
  float& G() { return record.elasticity[6]; }

  // Isotropic means equal moduli, equal ratios and a shear modulus that follows from them,
  // compared to five digits because the stored values are rounded floats.
  HRESULT get_Anisotropic(VariantBool* value) override {
    const float* e = E();
    const float* nu = Nu();
    bool isotropic = true;
    if (e[0] != 0 && e[1] != 0 && e[2] != 0 && !EqualToDigits(e[0], e[1], 5)) isotropic = false;
    // The last test is G = E / (2 (1 + nu)). With E = 200 and nu = 0.25 that is 100 / 1.25 = 80,
    // so a stored shear modulus of 80 is isotropic and one of 70 is not.
    if (!EqualToDigits(e[0], e[2], 5) || !EqualToDigits(nu[0], nu[1], 5) || !EqualToDigits(nu[0], nu[2], 5) ||
        !EqualToDigits(G(), e[0] * 0.5f / (nu[0] + 1), 5))
      isotropic = false;
    return Out(AsBool(!isotropic), value);
  }
  // One zero modulus is enough to make the object empty. WriteSA then stores a default record and
  // copies nothing else either, such as body forces and allowable stresses.
  HRESULT get_IsEmpty(VariantBool* value) override { return Out(AsBool(E()[0] == 0 || E()[1] == 0 || E()[2] == 0), value); }
  // Zeroes the seven elastic constants only. That is enough for get_IsEmpty to answer true, so on
  // writing back the remaining values are not read.
  HRESULT Clear() override {
    for (float& v : record.elasticity) v = 0;
    return S_OK;
  }
  HRESULT get_Young(double* value) override { return Out<double>(E()[0], value); }
  // Makes the material isotropic: the modulus goes to all directions, the first Poisson's ratio is
  // copied to the other two, and the shear modulus is recomputed. With a ratio of 0.25, setting
  // 200 gives a shear modulus of 80. Setting 0 is accepted and leaves the object empty.
  HRESULT put_Young(double value) override {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(30001, LabelBlockSA::iid);
    const float x = static_cast<float>(value);
    E()[0] = E()[1] = E()[2] = x;
    Nu()[1] = Nu()[2] = Nu()[0];
    G() = x * 0.5f / (Nu()[0] + 1);
    return S_OK;
  }
  HRESULT get_Poisson(double* value) override { return Out<double>(Nu()[0], value); }
  HRESULT put_Poisson(double value) override {
    // The condition is written as a negated range so that NaN, for which every comparison is
    // false, is refused too. The ratio 0.5 itself is excluded: it describes an incompressible
    // material, whose bulk modulus E / (3 (1 - 2 nu)) has a zero divisor.
    if (!(value >= 0 && value < 0.5)) return ReportAutomationError(30002, LabelBlockSA::iid);
    const float x = static_cast<float>(value);
    E()[1] = E()[2] = E()[0];
    Nu()[0] = Nu()[1] = Nu()[2] = x;
    G() = E()[0] * 0.5f / (x + 1);
    return S_OK;
  }
  HRESULT get_Shear(double* value) override { return Out<double>(G(), value); }
  // Keeps Young's modulus and derives Poisson's ratio from the new shear modulus. Young's modulus
  // has to be set first: with E = 0 the ratio comes out as -1 and the call is refused. Zero,
  // negative numbers and NaN are turned away before the division.
  HRESULT put_Shear(double value) override {
    if (!(value > 0)) return ReportAutomationError(30004, LabelBlockSA::iid);
    // Solves G = E / (2 (1 + nu)) for nu. With E = 200, a shear modulus of 80 gives 100 / 80 - 1 =
    // 0.25, while 60 gives about 0.67 and is refused below.
    double c = E()[0] * 0.5 / value - 1;
    // The stored modulus is a float: a ratio of 0 may come out a rounding below it.
    if (c < 0 && c > -kFloatRounding) c = 0;
    // Nothing has been stored yet, so a refusal leaves the previous constants intact and
    // consistent with each other.
    if (!(c >= 0 && c < 0.5)) return ReportAutomationError(30003, LabelBlockSA::iid);
    E()[1] = E()[2] = E()[0];
    G() = static_cast<float>(value);
    Nu()[0] = Nu()[1] = Nu()[2] = static_cast<float>(c);
    return S_OK;
  }
  // Passes the constants on through local arrays, so the new object cannot point into the record.
  // A client that changes it has to hand it back through put_Elast.
  HRESULT get_Elast(Elast** value) override {
    if (!value) return E_POINTER;
    const double e[3] = {E()[0], E()[1], E()[2]};
    const double nu[3] = {Nu()[0], Nu()[1], Nu()[2]};
    return CoElast::Make(e, nu, G(), value);
  }
  // Takes the constants as they come, without forcing isotropy or the ranges that the single
  // setters enforce. A vector that cannot be obtained leaves its three stored values alone, and a
  // failed shear call keeps the old shear modulus. The status returned is that of the shear call.
  HRESULT put_Elast(Elast* value) override {
    if (!value) return E_POINTER;
    kv::com::ComPtr<Elast> hold(value);
    ReadTriple(value, &Elast::get_Young, E());
    ReadTriple(value, &Elast::get_Poisson, Nu());
    double g = 0;
    const HRESULT hr = value->get_Shear(&g);
    if (kv::com::Succeeded(hr)) G() = static_cast<float>(g);
    return hr;
  }
  // Returns the first of three coefficients. The matching setter writes all three, so setting a
  // single number discards direction-dependent values; the vector property keeps them apart.
  HRESULT get_ThermalExpansion(double* value) override { return Out<double>(record.thermalStrain.c[0], value); }
  HRESULT put_ThermalExpansion(double value) override {
    for (float& a : record.thermalStrain.c) a = static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_ThermalExpansionVector(Vector3D** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    const float* a = record.thermalStrain.c;
    return CoVector3D::Make(a[0], a[1], a[2], value) == S_OK ? S_OK : S_FALSE;
  }
  HRESULT put_ThermalExpansionVector(Vector3D* value) override {
    if (!value) return E_POINTER;
    kv::com::ComPtr<Vector3D> hold(value);
    double a[3] = {0, 0, 0};
    // All three components are read into a local array before any is stored, so a failure partway
    // leaves the record's coefficients unchanged.
    if (kv::com::Failed(value->get_X(&a[0])) || kv::com::Failed(value->get_Y(&a[1])) ||
        kv::com::Failed(value->get_Z(&a[2])))
      return E_POINTER;
    for (int i = 0; i < 3; ++i) record.thermalStrain.c[i] = static_cast<float>(a[i]);
    return S_OK;
  }
  HRESULT get_Temperature(double* value) override { return Out<double>(ItemValue(record.thermalStrain.temperatures[0]), value); }
  HRESULT put_Temperature(double value) override {
    record.thermalStrain.temperatures[0].SetConstant(static_cast<float>(value));
    return S_OK;
  }
  // The linear function and the text property below are two views of the same item, so setting one
  // changes what the other returns.
  HRESULT get_BodyForceX(LinFunc** force) override { return LinearOf(record.bodyForce.parts[0], force); }
  HRESULT put_BodyForceX(LinFunc* force) override { return SetLinearOf(record.bodyForce.parts[0], force); }
  HRESULT get_BodyForceY(LinFunc** force) override { return LinearOf(record.bodyForce.parts[1], force); }
  HRESULT put_BodyForceY(LinFunc* force) override { return SetLinearOf(record.bodyForce.parts[1], force); }
  HRESULT get_BodyForceXText(Variant* value) override { return GetItemText(record.bodyForce.parts[0], value); }
  HRESULT put_BodyForceXText(const Variant& value) override {
    return PutItemText(record.bodyForce.parts[0], value, LabelBlockSA::iid);
  }
  HRESULT get_BodyForceYText(Variant* value) override { return GetItemText(record.bodyForce.parts[1], value); }
  HRESULT put_BodyForceYText(const Variant& value) override {
    return PutItemText(record.bodyForce.parts[1], value, LabelBlockSA::iid);
  }
  // Two sets of (XX, YY, XY): index 1 is the second set, any other index the first on reading;
  // a put with an index other than 0 or 1 fills both.
  HRESULT get_AllowableStress(std::int32_t index, HMatrix** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    // Index 1 reads entries 3 to 5. Any other index, for example 0 or 7, reads entries 0 to 2.
    const float* set = record.allowable + (index == 1 ? 3 : 0);
    return CoHMatrix::Make(set[0], set[1], set[2], value) == S_OK ? S_OK : S_FALSE;
  }
  // Validates the complete set before copying any of it: one negative or NaN component refuses the
  // call and leaves both stored sets as they were.
  HRESULT put_AllowableStress(std::int32_t index, HMatrix* value) override {
    if (!value) return E_POINTER;
    kv::com::ComPtr<HMatrix> hold(value);
    double read[3] = {0, 0, 0};
    if (kv::com::Failed(value->get_XX(&read[0])) || kv::com::Failed(value->get_YY(&read[1])) ||
        kv::com::Failed(value->get_XY(&read[2])))
      return E_POINTER;
    float set[3];
    for (int i = 0; i < 3; ++i) {
      set[i] = static_cast<float>(read[i]);
      if (IsNegativeOrNaN(set[i])) return ReportAutomationError(kErrorAllowableStress, LabelBlockSA::iid);
    }
    // The tests are for inequality so that other indexes reach both copies: 0 fills entries 0 to
    // 2, 1 fills 3 to 5, and 2 fills all six.
    if (index != 1) std::copy(set, set + 3, record.allowable);
    if (index != 0) std::copy(set, set + 3, record.allowable + 3);
    return S_OK;
  }

private:
  // Reads one vector property of an elasticity object, chosen by the member pointer. Without a
  // vector the target keeps its values; with one, all three are overwritten, and a component that
  // its getter does not set becomes 0.
  static void ReadTriple(Elast* value, HRESULT (Elast::*get)(Vector3D**), float* target) {
    kv::com::ComPtr<Vector3D> v;
    if ((value->*get)(v.Put()) != S_OK || !v) return;
    double a[3] = {0, 0, 0};
    v->get_X(&a[0]);
    v->get_Y(&a[1]);
    v->get_Z(&a[2]);
    for (int i = 0; i < 3; ++i) target[i] = static_cast<float>(a[i]);
  }
  // An item that throws instead of giving a linear form is shown to the client as the zero
  // function. The out pointer is cleared first, so it is null if making the object fails.
  static HRESULT LinearOf(const DataItemLinearRW& item, LinFunc** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    float c = 0, gx = 0, gy = 0;
    try {
      item.GetLinear(c, gx, gy);
    } catch (const std::exception&) {
      c = gx = gy = 0;
    }
    return CoLinFunc::Make(c, gx, gy, out) == S_OK ? S_OK : S_FALSE;
  }
  static HRESULT SetLinearOf(DataItemLinearRW& item, LinFunc* force) {
    double c = 0, gx = 0, gy = 0;
    // A force that cannot be read ends the call before the item is touched, so the previous body
    // force stays.
    if (!ReadLinFunc(force, &c, &gx, &gy)) return E_POINTER;
    item.SetLinear(static_cast<float>(c), static_cast<float>(gx), static_cast<float>(gy));
    return S_OK;
  }
};

// ---- making

template <class T>
void Load(T* object, const LabelData& label, const ContentContext& context) {
  // Stress records also need the temperature link to load. With if constexpr only the matching
  // branch is compiled for each type, so the two LoadFromLabel signatures can differ.
  if constexpr (std::is_same_v<T, CoLabelAreaSA>) object->record.LoadFromLabel(label, context.temperatureLink);
  else object->record.LoadFromLabel(label);
}

// Makes an object of class T, loads it from the label if there is one, and hands it out through
// interface Itf. It answers S_OK even when no object could be made and then leaves *out untouched,
// so the caller must set it to null beforehand and test it afterwards.
template <class T, class Itf>
HRESULT Make(std::int32_t kind, const LabelData* label, const ContentContext& context, kv::com::IDispatch** out,
             void (*derive)(T&) = nullptr) {
  T* object = T::MakeUnreferenced();
  if (!object) return S_OK;
  Itf* itf = nullptr;
  // The object starts with no reference; a successful QueryInterface supplies the first, and that
  // one is passed to the caller. On failure no reference exists that could be released, so the
  // object is destroyed directly.
  if (kv::com::Failed(object->QueryInterface(Itf::iid, reinterpret_cast<void**>(&itf)))) {
    T::DestroyUnreferenced(object);
    return S_OK;
  }
  object->labelType = 0;
  object->kind = kind;
  // Without a label the record keeps its initial values and the curve flags stay as constructed.
  // With one, derive has to run after Load because it computes the flags from the loaded record.
  if (label) {
    Load(object, *label, context);
    if (derive) derive(*object);
  }
  *out = itf;
  return S_OK;
}

// ---- writing back

void ReadCurve(SplineMisc& curve, HRESULT got, Spline* spline) {
  kv::com::ComPtr<Spline> hold;
  // Attach takes over the reference that the getter returned, so it is released at the end of this
  // function. Any status but S_OK attaches nothing, and the curve is then cleared so that no old
  // points remain.
  hold.Attach(got == S_OK ? spline : nullptr);
  if (!hold) {
    curve.Clear();
    return;
  }
  CopyCurveFromSpline(curve, hold.Get());
}

// Calls the given curve getter and passes the result on. The getter is a parameter so that curves
// of different interfaces go through the same ownership steps.
template <class Itf, class Get>
void ReadCurveOf(Itf* object, SplineMisc& curve, Get get) {
  Spline* spline = nullptr;
  const HRESULT hr = (object->*get)(&spline);
  ReadCurve(curve, hr, spline);
  // ReadCurve takes ownership only on S_OK. If a getter returns a spline with another status,
  // S_FALSE for instance, its reference has to be released here.
  if (hr != S_OK && spline) spline->Release();
}

// Stores a value and drops the text of any refusal: the write functions return only a bool and
// have no way to pass a message on.
void PutDropped(DataItemSingleRW<float>& item, const Variant& value) {
  std::string ignored;
  item.PutVariant(value, &ignored);
}

// Starts from true, so an object that does not answer counts as empty and its properties are not
// read.
bool IsEmptyObject(LabelBlock* object) {
  VariantBool empty = kv::com::VARIANT_TRUE;
  object->get_IsEmpty(&empty);
  return empty != 0;
}

// Reads a yes/no property of the common LabelBlock interface through a member pointer, which lets
// one function serve the different kinds. An unanswered call counts as false.
bool Flag(HRESULT (LabelBlock::*get)(VariantBool*), LabelBlock* object) {
  VariantBool value = 0;
  (object->*get)(&value);
  return value != 0;
}

// Gives an empty pointer for a null object or one without the interface. The write functions test
// for this first and return false before the label is touched.
template <class Itf>
kv::com::ComPtr<Itf> Query(kv::com::IDispatch* object) {
  kv::com::ComPtr<Itf> itf;
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

// Asks for absolute values, which go into the record without further conversion. The write
// functions for magnetics differ here: they must still turn a permeability into a reluctivity.
template <class Itf>
void ReadPermittivity(Itf* o, FloatPair& target) {
  double x = 0, y = 0;
  o->get_PermittivityX(kv::com::VARIANT_TRUE, &x);
  o->get_PermittivityY(kv::com::VARIANT_TRUE, &y);
  target = {static_cast<float>(x), static_cast<float>(y)};
}

// Serves the interfaces that offer conductivity by direction. The magnetic ones have a single
// conductivity item and use ReadConductivityItem instead.
template <class Itf>
void ReadConductivity(Itf* o, FloatPair& target) {
  double x = 0, y = 0;
  o->get_ConductivityX(&x);
  o->get_ConductivityY(&y);
  target = {static_cast<float>(x), static_cast<float>(y)};
}

// Copies a conductivity that is either a curve or a text. The curve is asked about first, because
// its points are lost if only the text is read.
template <class Itf>
void ReadConductivityItem(Itf* o, DataItemSingleRW<float>& item) {
  VariantBool curve = 0;
  o->get_HasConductivityCurve(&curve);
  if (curve) {
    ReadCurveOf(o, item.curve, &Itf::get_ConductivityCurve);
    // Copying the points alone does not make the item a curve: its kind is in the tag. The curve
    // and table bits are set and the formula bit is cleared, while the other bits stay as they
    // were.
    item.tag = static_cast<std::uint16_t>((item.tag | ItemTag::kCurve | ItemTag::kTable) & ~ItemTag::kFormula);
    return;
  }
  Variant text;
  o->get_ConductivityText(&text);
  try {
    item.PutVariantUnchecked(text);
  } catch (const std::exception&) {
    // a refused text leaves the item empty
  }
}

// The pattern of the write functions: a missing interface returns false with the label untouched,
// whereas an empty object still stores the fresh record, so the label receives default data and
// not its previous values.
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

// Copies either the curve or the two constants, never both. The polar axes setting is read only
// with the constants, as it concerns their directions; the temperature is copied in both cases.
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

// The permittivity form comes from the common Nonlinear property and the conductivity form from
// its own one, so all four combinations of curve and constant can be written.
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

// Three properties choose their form separately here: conductivity, heat source and specific heat.
// Density has no curve form.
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
      // Marks the source item as a curve, as ReadConductivityItem does for conductivity. Without
      // this the copied points would sit in an item whose tag does not show them.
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


// Writes either the B-H curve or the two constants; the source, coercive force, flags,
// conductivity and temperature follow in both cases.
bool WriteMS(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockMS>(object);
  if (!o) return false;
  BlockDataMS record;
  if (!IsEmptyObject(o.Get())) {
    record.nonlinear = Flag(&LabelBlock::get_Nonlinear, o.Get());
    if (record.nonlinear) {
      ReadCurveOf(o.Get(), record.bhCurve, &LabelBlockMS::get_BHCurve);
    } else {
      double x = 0, y = 0;
      o->get_PermeabilityX(kv::com::VARIANT_TRUE, &x);
      o->get_PermeabilityY(kv::com::VARIANT_TRUE, &y);
      // The client side speaks of permeability and the record stores reluctivity, so the absolute
      // values read above are converted here.
      record.permeability = {ReluctivityFromClient(x, true), ReluctivityFromClient(y, true)};
    }
    Variant text;
    o->get_CurrentDensityText(&text);
    PutDropped(record.source, text);
    kv::com::ComPtr<Point> force;
    // Only S_OK with a point is used. When the force's formula fails, the getter returns an error
    // and the fresh record's force stays as constructed.
    if (o->get_CoerciveForce(force.Put()) == S_OK && force) {
      double x = 0, y = 0;
      force->get_X(&x);
      force->get_Y(&y);
      record.coerciveForce.SetFromCartesian(x, y);
    }
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    VariantBool flag = 0;
    o->get_SourceFlag0(&flag);
    record.sourceFlag0 = flag != 0;
    o->get_SourceFlag1(&flag);
    record.sourceFlag1 = flag != 0;
    o->get_SourceFlag2(&flag);
    record.sourceFlag2 = flag != 0;
    ReadConductivityItem(o.Get(), record.conductivity);
    Variant temperature;
    o->get_TemperatureText(&temperature);
    PutDropped(record.temperature, temperature);
  }
  record.StoreToLabel(label);
  return true;
}

bool WriteHE(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelBlockHE>(object);
  if (!o) return false;
  BlockDataHE record;
  if (!IsEmptyObject(o.Get())) {
    record.nonlinear = Flag(&LabelBlock::get_Nonlinear, o.Get());
    if (record.nonlinear) {
      // Both curves are copied as they stand. The effective one cannot be recomputed here, because
      // the parameter given to PutBHCurve is not available through the properties read.
      ReadCurveOf(o.Get(), record.effectiveCurve, &LabelBlockHE::get_BHCurve);
      ReadCurveOf(o.Get(), record.bhCurve, &LabelBlockHE::get_StaticBHCurve);
    } else {
      double x = 0, y = 0;
      o->get_PermeabilityX(kv::com::VARIANT_TRUE, &x);
      o->get_PermeabilityY(kv::com::VARIANT_TRUE, &y);
      record.permeability = {ReluctivityFromClient(x, true), ReluctivityFromClient(y, true)};
    }
    Variant current, phase;
    o->get_SourceCurrentText(&current);
    PutDropped(record.source.parts[0], current);
    o->get_SourcePhaseText(&phase);
    PutDropped(record.source.parts[1], phase);
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    VariantBool flag = 0;
    o->get_SourceFlag0(&flag);
    record.sourceFlag0 = flag != 0;
    o->get_SourceFlag1(&flag);
    record.sourceFlag1 = flag != 0;
    ReadConductivityItem(o.Get(), record.conductivity);
    Variant temperature;
    o->get_TemperatureText(&temperature);
    PutDropped(record.temperature, temperature);
    // Read as doubles and narrowed afterwards; starting from zeros means that a getter that does
    // not answer yields a coefficient of 0.
    double extra[3] = {0, 0, 0};
    o->get_ExtraValue1(&extra[0]);
    o->get_ExtraValue2(&extra[1]);
    o->get_ExtraValue3(&extra[2]);
    for (int i = 0; i < 3; ++i) record.lossCoefficients.v[i] = static_cast<float>(extra[i]);
  }
  record.StoreToLabel(label);
  return true;
}

// The one write function that needs the context: the temperature link is passed on when the record
// is stored, matching its use in Load.
bool WriteSA(kv::com::IDispatch* object, LabelData& label, const ContentContext& context) {
  auto o = Query<LabelBlockSA>(object);
  if (!o) return false;
  BlockDataSA record;
  if (!IsEmptyObject(o.Get())) {
    record.polar = Flag(&LabelBlock::get_PolarAxes, o.Get());
    kv::com::ComPtr<Elast> elast;
    if (o->get_Elast(elast.Put()) == S_OK && elast) {
      // Does the same work as ReadTriple, which is a private member of CoLabelAreaSA and cannot be
      // called from here. A vector that cannot be obtained leaves the fresh record's values.
      auto triple = [&](HRESULT (Elast::*get)(Vector3D**), float* target) {
        kv::com::ComPtr<Vector3D> v;
        if ((elast.Get()->*get)(v.Put()) != S_OK || !v) return;
        double a[3] = {0, 0, 0};
        v->get_X(&a[0]);
        v->get_Y(&a[1]);
        v->get_Z(&a[2]);
        for (int i = 0; i < 3; ++i) target[i] = static_cast<float>(a[i]);
      };
      // The offsets follow the elasticity layout: moduli from 0, ratios from 3 and the shear
      // modulus at 6.
      triple(&Elast::get_Young, record.elasticity);
      triple(&Elast::get_Poisson, record.elasticity + 3);
      double g = 0;
      elast->get_Shear(&g);
      record.elasticity[6] = static_cast<float>(g);
    }
    Variant fx, fy;
    o->get_BodyForceXText(&fx);
    PutDropped(record.bodyForce.parts[0], fx);
    o->get_BodyForceYText(&fy);
    PutDropped(record.bodyForce.parts[1], fy);
    kv::com::ComPtr<Vector3D> alpha;
    if (o->get_ThermalExpansionVector(alpha.Put()) == S_OK && alpha) {
      double a[3] = {0, 0, 0};
      alpha->get_X(&a[0]);
      alpha->get_Y(&a[1]);
      alpha->get_Z(&a[2]);
      for (int i = 0; i < 3; ++i) record.thermalStrain.c[i] = static_cast<float>(a[i]);
    }
    double temperature = 0;
    o->get_Temperature(&temperature);
    record.thermalStrain.temperatures[0].SetConstant(static_cast<float>(temperature));
    // Indexes 0 and 1 are the two sets the property tells apart. Set 1 lands in entries 3 to 5,
    // since 3 * 1 + i runs from 3 to 5. A set that cannot be read is skipped and does not stop the
    // other.
    for (int set = 0; set < 2; ++set) {
      kv::com::ComPtr<HMatrix> allowable;
      if (o->get_AllowableStress(set, allowable.Put()) != S_OK || !allowable) continue;
      double a[3] = {0, 0, 0};
      allowable->get_XX(&a[0]);
      allowable->get_YY(&a[1]);
      allowable->get_XY(&a[2]);
      for (int i = 0; i < 3; ++i) record.allowable[3 * set + i] = static_cast<float>(a[i]);
    }
  }
  record.StoreToLabel(label, context.temperatureLink);
  return true;
}

}  // namespace

// Chooses the class by problem kind; kinds 1 and 7 share one class, as do 2 and 3, and the object
// remembers which kind it was made for. An unknown kind answers S_OK without touching *out, so
// success alone does not mean that there is an object.
HRESULT CreateBlockContent(std::int32_t kind, const LabelData* label, const ContentContext& context,
                           kv::com::IDispatch** out) {
  switch (kind) {
    case 1:
    case 7:
      // The function given here runs after loading and copies the record's form into the flags. If
      // a new curve property is added without a line here, a loaded curve would be shown and
      // written back as a constant.
      return Make<CoLabelAreaMS, LabelBlockMS>(kind, label, context, out, [](CoLabelAreaMS& o) {
        o.curveFlag = o.record.nonlinear != 0;
        o.conductivityCurveFlag = o.record.conductivity.IsCurve();
      });
    case 6:
      return Make<CoLabelAreaHE, LabelBlockHE>(kind, label, context, out, [](CoLabelAreaHE& o) {
        o.curveFlag = o.record.nonlinear != 0;
        o.conductivityCurveFlag = o.record.conductivity.IsCurve();
      });
    // Stress analysis, electrostatics and AC conduction have no curve properties, so these kinds
    // pass no function to derive flags.
    case 4: return Make<CoLabelAreaSA, LabelBlockSA>(kind, label, context, out);
    case 0: return Make<CoLabelAreaES, LabelBlockES>(kind, label, context, out);
    case 8: return Make<CoLabelAreaEC, LabelBlockEC>(kind, label, context, out);
    case 5:
      return Make<CoLabelAreaCF, LabelBlockCF>(kind, label, context, out, [](CoLabelAreaCF& o) {
        o.conductivityCurveFlag = o.record.nonlinear != 0;
      });
    case 9:
      return Make<CoLabelAreaTV, LabelBlockTV>(kind, label, context, out, [](CoLabelAreaTV& o) {
        // The record keeps its two forms as first and second; they become the permittivity and
        // conductivity flags in that order, and WriteTV stores them back the same way.
        o.curveFlag = o.record.firstNonlinear != 0;
        o.conductivityCurveFlag = o.record.secondNonlinear != 0;
      });
    case 2:
    case 3:
      return Make<CoLabelAreaHT, LabelBlockHT>(kind, label, context, out, [](CoLabelAreaHT& o) {
        o.curveFlag = o.record.nonlinear != 0;
        o.heatSourceCurveFlag = o.record.heatSource.IsCurve();
        o.specificHeatCurveFlag = o.record.capacityNonlinear != 0;
      });
    default: return S_OK;
  }
}

// The kinds must be mapped to the same physics as in CreateBlockContent, or the interface query
// finds nothing and the content is not written. False means an unknown kind or an unsuitable
// object, and the label is then unchanged.
bool WriteBlockContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label,
                       const ContentContext& context) {
  switch (kind) {
    case 1:
    case 7: return WriteMS(object, label);
    case 6: return WriteHE(object, label);
    case 4: return WriteSA(object, label, context);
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
