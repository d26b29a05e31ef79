// The edge and vertex content objects: the condition a label carries (a prescribed value, a
// load, or one of the conditions without a value on edges) and its values as items.
#include <exception>
#include <string>

#include "automation/errors/automation_errors.h"
#include "automation/idl/labels.h"
#include "automation/labels/content_support.h"
#include "automation/labels/label_contents.h"
#include "automation/labels/label_values.h"
#include "automation/objects/application_object.h"
#include "data/records/label_records.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::HRESULT;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;
using kv::com::VariantBool;

namespace {

// Used by the getters that hand out a plain value: a null pointer answers E_POINTER and nothing is
// written. T is deduced from both arguments, so the value's type must match the pointer's exactly;
// a caller with a float for a double* has to name T itself, as the displacement getters do with
// Out<double>.
template <class T>
HRESULT Out(T value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// The caller's pointer is cleared before the lookup, and whatever the lookup leaves in app is
// handed on with its result. As app starts as null, a lookup that fails without writing gives the
// caller null together with the failure code.
HRESULT ApplicationOut(kv::com::IDispatch** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  IApplication* app = nullptr;
  const HRESULT hr = GetApplicationDispatch(&app);
  *application = app;
  return hr;
}

// Last step of the double getters that read through a text getter. They fill a local Variant from
// that getter and pass it here, so the decision whether a value is shown stays in the text getter,
// and a null result pointer is caught here.
HRESULT NumberOut(const Variant& text, double* value) {
  if (!value) return E_POINTER;
  *value = NumberOfVariant(text);
  return S_OK;
}

// Edge conditions: the record's codes 0-5 against the object's 0, 1, 2, 3, 8, 9.
std::int32_t EdgeConditionOfRecord(std::int32_t code) {
  switch (code) {
    case 1: case 2: case 3: return code;
    // Codes 4 and 5 are the even and the odd periodic condition, which the object knows as 8 and
    // 9.
    case 4: return 8;
    case 5: return 9;
    // An unknown code becomes 0, so the object made from such a record reads as empty.
    default: return 0;
  }
}
// The reverse of EdgeConditionOfRecord: a record with code 4 loads as 8 and is written back as 4,
// while 0 to 3 are the same on both sides. The stress codes 5, 6 and 7 do not come through here;
// WriteStressEdge turns them into its fixed flags.
std::int32_t RecordConditionOfEdge(std::int32_t type) {
  switch (type) {
    case 8: return 4;
    case 9: return 5;
    default: return type;
  }
}

// ---- the records' items, by kind

struct EdgePlain {  // electrostatics, DC conduction, transient electric
  using Record = EdgeDataES;
  // EdgeContent and WriteEdge reach the record through these functions, so one template serves
  // records whose members have different names. A further item struct for WriteEdge needs Record,
  // Potential, Load and both phase functions; one for EdgeContent needs the two clearing functions
  // as well.
  static DataItemLinearRW& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.surfaceCharge; }
  // Null says that the record has no phase. WriteEdge also takes it as a switch: without a phase
  // the value goes through the checked put of PutDropped, with one through the unchecked put.
  static DataItemSingleRW<float>* PotentialPhase(Record&) { return nullptr; }
  static DataItemSingleRW<float>* LoadPhase(Record&) { return nullptr; }
  // Back to what a fresh record holds, rather than to a constant written here.
  static void ClearLoad(Record& r) { r.surfaceCharge = Record{}.surfaceCharge; }
  static void ClearPotential(Record& r) { r.potential.SetConstant(0); }
};
// The load of this record is its member second. There is no phase, so both phase functions answer
// null as in EdgePlain.
struct EdgeMagnetic {
  using Record = EdgeDataMS;
  static DataItemLinearRW& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.second; }
  static DataItemSingleRW<float>* PotentialPhase(Record&) { return nullptr; }
  static DataItemSingleRW<float>* LoadPhase(Record&) { return nullptr; }
  static void ClearLoad(Record& r) { r.second = Record{}.second; }
  static void ClearPotential(Record& r) { r.potential.SetConstant(0); }
};
// For records whose values are pairs: Potential and Load give the amplitude, the phase functions
// the other part. The phase pointers are never null here, and WriteEdge relies on that when it
// dereferences them for interfaces that have phase getters.
struct EdgeAc {
  using Record = EdgeDataHE;
  static DataItemLinearRW& Potential(Record& r) { return r.potential.linear; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.surfaceCurrent.parts[0]; }
  static DataItemSingleRW<float>* PotentialPhase(Record& r) { return &r.potential.second; }
  static DataItemSingleRW<float>* LoadPhase(Record& r) { return &r.surfaceCurrent.parts[1]; }
  // Amplitude and phase are both parts of surfaceCurrent, so one assignment resets the two
  // together.
  static void ClearLoad(Record& r) { r.surfaceCurrent = Record{}.surfaceCurrent; }
  // The AC potential's own constant: its amplitude and phase parts keep their values.
  static void ClearPotential(Record& r) { r.potential.SetConstant(0); }
};

// ---- edges

template <class Derived, class Itf, class Items>
class EdgeContent : public kv::com::Object<Derived, Itf, kv::com::ISupportErrorInfo> {
public:
  using Record = typename Items::Record;
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelEdge::iid, Itf::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override { return ApplicationOut(application); }
  // The client's numbering runs opposite to the internal one: an edge holds 1 and reports 3 - 1 =
  // 2, a vertex holds 2 and reports 1.
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    // Floating and periodic edges count as set although they carry no value. Any code outside
    // these five reads as empty, and write-back then stores a fresh record.
    const bool set = conditionType == 1 || conditionType == 2 || conditionType == 3 || conditionType == 8 ||
                     conditionType == 9;
    return Out(AsBool(!set), empty);
  }
  HRESULT get_ConditionType(std::int32_t* type) override { return Out(conditionType, type); }
  // The getters go by conditionType, so with 0 they answer empty texts at once; record.condition
  // is reset along with it to keep the two in step.
  HRESULT Clear() override {
    Items::ClearPotential(record);
    Items::ClearLoad(record);
    record.condition = 0;
    conditionType = 0;
    return S_OK;
  }
  HRESULT get_PotentialValue(double* value) override {
    Variant text;
    // The result can be ignored: the text getter fails just on a null pointer, and &text is not
    // null. A null value is caught afterwards in NumberOut.
    get_PotentialText(&text);
    return NumberOut(text, value);
  }
  // A double takes the same way in as a text, so both forms share the checks of PutItemText and
  // the change of condition.
  HRESULT put_PotentialValue(double value) override { return put_PotentialText(Variant::FromR8(value)); }
  HRESULT get_Potential(LinFunc** potential) override {
    if (!potential) return E_POINTER;
    *potential = nullptr;
    float c = 0, gx = 0, gy = 0;
    try {
      // Under any other condition the client gets the function c = gx = gy = 0 and not an error.
      // The same happens if GetLinear throws; the handler sets all three again because some may
      // have been written before the exception.
      if (conditionType == 1) Items::Potential(record).GetLinear(c, gx, gy);
    } catch (const std::exception&) {
      c = gx = gy = 0;
    }
    return CoLinFunc::Make(c, gx, gy, potential) == S_OK ? S_OK : S_FALSE;
  }
  HRESULT put_Potential(LinFunc* potential) override {
    double c = 0, gx = 0, gy = 0;
    // The function is read completely into locals first, so one that cannot be read leaves both
    // the record and the condition as they were.
    if (!ReadLinFunc(potential, &c, &gx, &gy)) return E_POINTER;
    Items::Potential(record).SetLinear(static_cast<float>(c), static_cast<float>(gx), static_cast<float>(gy));
    conditionType = 1;
    return S_OK;
  }
  HRESULT get_SurfaceLoad(double* value) override {
    Variant text;
    get_SurfaceLoadText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_SurfaceLoad(double value) override { return put_SurfaceLoadText(Variant::FromR8(value)); }
  HRESULT get_Floating(VariantBool* on) override { return Out(AsBool(conditionType == 3), on); }
  HRESULT put_Floating(VariantBool on) override { return Switch(3, on); }
  HRESULT get_EvenPeriodic(VariantBool* on) override { return Out(AsBool(conditionType == 8), on); }
  HRESULT put_EvenPeriodic(VariantBool on) override { return Switch(8, on); }
  HRESULT get_OddPeriodic(VariantBool* on) override { return Out(AsBool(conditionType == 9), on); }
  HRESULT put_OddPeriodic(VariantBool on) override { return Switch(9, on); }
  // The number is the condition under which the item counts, 1 for the potential and 2 for the
  // load. Getter and setter of an item must pass the same one: the setter makes it current, and
  // the getter shows the item just while it is.
  HRESULT get_PotentialText(Variant* value) override { return TextOf(1, Items::Potential(record), value); }
  HRESULT put_PotentialText(const Variant& value) override { return PutText(1, Items::Potential(record), value); }
  HRESULT get_SurfaceLoadText(Variant* value) override { return TextOf(2, Items::Load(record), value); }
  HRESULT put_SurfaceLoadText(const Variant& value) override { return PutText(2, Items::Load(record), value); }

  std::int32_t labelType = 1;
  std::int32_t kind = 10;
  // The condition in force: 0 none, 1 potential, 2 surface load, 3 floating, 8 even periodic, 9
  // odd periodic. Setters change this field and leave record.condition as it was loaded;
  // write-back asks get_ConditionType. A change of condition does not wipe the values of the
  // previous one, they are merely hidden by the getters.
  std::int32_t conditionType = 0;
  Record record;

protected:
  // Switching on replaces whatever condition the edge had. Switching off takes effect just for the
  // condition that is current: with conditionType 8, put_Floating(0) changes nothing, while
  // put_EvenPeriodic(0) leads to 0. Any nonzero value counts as on.
  HRESULT Switch(std::int32_t type, VariantBool on) {
    if (on != 0) conditionType = type;
    else if (conditionType == type) conditionType = 0;
    return S_OK;
  }
  // A value belonging to another condition is answered with an empty Variant and S_OK, so a client
  // tells "not set" from the Variant and not from the result.
  HRESULT TextOf(std::int32_t type, const DataItemSingleRW<float>& item, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (conditionType == type) item.GetVariant(value);
    return S_OK;
  }
  // The condition follows the value: it changes once PutItemText has accepted the text, and a
  // refused text leaves the previous condition in force. Itf::iid names the interface under which
  // the refusal is reported.
  HRESULT PutText(std::int32_t type, DataItemSingleRW<float>& item, const Variant& value) {
    const HRESULT hr = PutItemText(item, value, Itf::iid);
    if (hr == S_OK) conditionType = type;
    return hr;
  }
};

// One body for the three interfaces LabelEdgeES, LabelEdgeCF and LabelEdgeTV. Write-back pairs the
// same three with EdgePlain, so loading and storing use the same record type.
template <class Itf>
class PlainEdge final : public EdgeContent<PlainEdge<Itf>, Itf, EdgePlain> {};
// Serves kinds 1 and 7, which share both the interface and the record.
class MagneticEdge final : public EdgeContent<MagneticEdge, LabelEdgeMS, EdgeMagnetic> {};

// Adds the phases to the common edge. A phase has no condition of its own but shares 1 with the
// potential and 2 with the load, so putting a phase alone also makes that condition current, with
// the amplitude the record holds at that moment. The base depends on the template parameters,
// hence this-> before its members.
template <class Itf>
class AcEdge final : public EdgeContent<AcEdge<Itf>, Itf, EdgeAc> {
public:
  HRESULT get_PotentialPhase(double* value) override {
    Variant text;
    get_PotentialPhaseText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PotentialPhase(double value) override { return put_PotentialPhaseText(Variant::FromR8(value)); }
  HRESULT get_SurfaceLoadPhase(double* value) override {
    Variant text;
    get_SurfaceLoadPhaseText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_SurfaceLoadPhase(double value) override { return put_SurfaceLoadPhaseText(Variant::FromR8(value)); }
  HRESULT get_PotentialPhaseText(Variant* value) override { return this->TextOf(1, this->record.potential.second, value); }
  HRESULT put_PotentialPhaseText(const Variant& value) override {
    return this->PutText(1, this->record.potential.second, value);
  }
  HRESULT get_SurfaceLoadPhaseText(Variant* value) override {
    return this->TextOf(2, this->record.surfaceCurrent.parts[1], value);
  }
  HRESULT put_SurfaceLoadPhaseText(const Variant& value) override {
    return this->PutText(2, this->record.surfaceCurrent.parts[1], value);
  }
};


// ---- heat transfer edges: a prescribed temperature, or up to three boundary terms

struct EdgeHeat {
  using Record = EdgeDataHT;
  // The potential is the temperature and the load is the heat flux. Convection and radiation have
  // no counterpart among these functions; HeatEdge and WriteHeatEdge handle them directly on the
  // record.
  static DataItemLinearRW& Potential(Record& r) { return r.temperature; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.heatFlux; }
  static DataItemSingleRW<float>* PotentialPhase(Record&) { return nullptr; }
  static DataItemSingleRW<float>* LoadPhase(Record&) { return nullptr; }
  static void ClearLoad(Record& r) { r.heatFlux = Record{}.heatFlux; }
  static void ClearPotential(Record& r) { r.temperature.SetConstant(0); }
};

// Bits of record.fluxFlags, which may be combined: 1 | 4 = 5 is a heat flux together with
// radiation.
inline constexpr int kHeatFluxTerm = 1, kConvectionTerm = 2, kRadiationTerm = 4;

// Condition 2 means here any combination of heat flux, convection and radiation, each with a bit
// of its own, so the load accessors of EdgeContent are replaced by ones that look at the bits. A
// prescribed temperature, condition 1, hides all three terms without clearing their bits.
class HeatEdge final : public EdgeContent<HeatEdge, LabelEdgeHT, EdgeHeat> {
public:
  HRESULT Clear() override {
    record.temperature.SetConstant(0);
    EdgeHeat::ClearLoad(record);
    record.condition = 0;
    conditionType = 0;
    return S_OK;
  }
  HRESULT get_SurfaceLoadText(Variant* value) override {
    if (!value) return E_POINTER;
    *value = Variant();
    // Condition 2 alone is not enough: an edge that has just convection is also of type 2, and its
    // heat flux must read as empty.
    if (Present(kHeatFluxTerm)) record.heatFlux.GetVariant(value);
    return S_OK;
  }
  HRESULT put_SurfaceLoadText(const Variant& value) override {
    const HRESULT hr = PutItemText(record.heatFlux, value, LabelEdgeHT::iid);
    if (hr != S_OK) return hr;
    // The bit is added to the others, not assigned: flags 2, convection alone, become 3. This
    // comes after the check above, so a refused text does not make the term appear.
    record.fluxFlags |= kHeatFluxTerm;
    conditionType = 2;
    return S_OK;
  }
  HRESULT get_Convection(double* coefficient, double* temperature, VariantBool* present) override {
    Variant c, t;
    // The text getter runs as an argument of the same call that receives c and t. This works
    // because Numbers takes them by reference: whatever the order in which the arguments are
    // evaluated, c and t are filled before its body reads them. Passing them by value would break
    // this.
    return Numbers(get_ConvectionText(&c, &t, present), c, t, coefficient, temperature, present);
  }
  HRESULT put_Convection(VariantBool present, double coefficient, double temperature) override {
    return put_ConvectionText(present, Variant::FromR8(coefficient), Variant::FromR8(temperature));
  }
  HRESULT get_Radiation(double* emissivity, double* temperature, VariantBool* present) override {
    Variant e, t;
    return Numbers(get_RadiationText(&e, &t, present), e, t, emissivity, temperature, present);
  }
  HRESULT put_Radiation(VariantBool present, double emissivity, double temperature) override {
    return put_RadiationText(present, Variant::FromR8(emissivity), Variant::FromR8(temperature));
  }
  HRESULT get_HeatFlux(double* value, VariantBool* present) override {
    // Both pointers are required here, whereas get_HeatFluxText accepts null for either. The 0
    // written next is the answer for an absent flux and also for a text that does not convert to a
    // number.
    if (!value || !present) return E_POINTER;
    *value = 0;
    Variant text;
    get_HeatFluxText(&text, present);
    Variant number;
    if (*present && kv::com::Succeeded(kv::com::ChangeType(text, kv::com::VT_R8, &number))) *value = number.R8();
    return S_OK;
  }
  HRESULT put_HeatFlux(VariantBool present, double value) override {
    put_HeatFluxText(present, Variant::FromR8(value));
    return S_OK;
  }
  HRESULT get_ConvectionText(Variant* coefficient, Variant* temperature, VariantBool* present) override {
    return Texts(kConvectionTerm, record.convection.coefficient, record.convection.ambient, coefficient, temperature,
                 present);
  }
  HRESULT put_ConvectionText(VariantBool present, const Variant& coefficient, const Variant& temperature) override {
    // Dropping the term takes out its own bit and leaves the others: flags 3 become 1.
    // conditionType is not touched, so an edge with a prescribed temperature keeps it.
    if (present == 0) {
      record.fluxFlags &= ~kConvectionTerm;
      record.convection.coefficient.SetConstant(0);
      record.convection.ambient.SetConstant(0);
      return S_OK;
    }
    return PutTerm(kConvectionTerm, record.convection.coefficient, record.convection.ambient, coefficient,
                   temperature);
  }
  HRESULT get_RadiationText(Variant* emissivity, Variant* temperature, VariantBool* present) override {
    return Texts(kRadiationTerm, record.radiation.coefficient, record.radiation.ambient, emissivity, temperature,
                 present);
  }
  HRESULT put_RadiationText(VariantBool present, const Variant& emissivity, const Variant& temperature) override {
    // Dropped in the same way as convection, except that the two values return to those of a fresh
    // DataEdgeRadRW and not to a constant 0.
    if (present == 0) {
      record.fluxFlags &= ~kRadiationTerm;
      record.radiation.coefficient = DataEdgeRadRW{}.coefficient;
      record.radiation.ambient = DataEdgeRadRW{}.ambient;
      return S_OK;
    }
    return PutTerm(kRadiationTerm, record.radiation.coefficient, record.radiation.ambient, emissivity, temperature);
  }
  HRESULT get_HeatFluxText(Variant* value, VariantBool* present) override {
    // Either pointer may be null, for a client that wants just the text or just the presence. An
    // absent flux still clears the text, so nothing from an earlier call remains in it.
    const bool on = Present(kHeatFluxTerm);
    if (present) *present = AsBool(on);
    if (value) {
      *value = Variant();
      if (on) record.heatFlux.GetVariant(value);
    }
    return S_OK;
  }
  HRESULT put_HeatFluxText(VariantBool present, const Variant& value) override {
    if (present == 0) {
      record.fluxFlags &= ~kHeatFluxTerm;
      record.heatFlux.SetConstant(0);
      return S_OK;
    }
    record.fluxFlags |= kHeatFluxTerm;
    conditionType = 2;
    return PutItemText(record.heatFlux, value, LabelEdgeHT::iid);
  }

private:
  // Whether a term is in force takes both the condition and its bit. With conditionType 1 and
  // flags 3 no term is present; once the condition is 2 again, heat flux and convection are.
  bool Present(int term) const { return conditionType == 2 && (record.fluxFlags & term) != 0; }
  // Common reader of the two terms that have a coefficient and an ambient temperature. Each out
  // pointer may be null by itself, and the Variants are emptied first so that an absent term gives
  // empty values.
  HRESULT Texts(int term, const DataItemSingleRW<float>& coefficient, const DataItemSingleRW<float>& ambient,
                Variant* c, Variant* t, VariantBool* present) const {
    const bool on = Present(term);
    if (present) *present = AsBool(on);
    if (c) *c = Variant();
    if (t) *t = Variant();
    if (on) {
      if (t) ambient.GetVariant(t);
      if (c) coefficient.GetVariant(c);
    }
    return S_OK;
  }
  // Common writer of the same two terms. The ambient temperature goes first, and if it is refused
  // the coefficient is not attempted. Bit and condition are set after both were accepted, so a
  // failed put does not bring an absent term into force or change the type of the edge.
  HRESULT PutTerm(int term, DataItemSingleRW<float>& coefficient, DataItemSingleRW<float>& ambient,
                  const Variant& c, const Variant& t) {
    HRESULT hr = PutItemText(ambient, t, LabelEdgeHT::iid);
    if (hr == S_OK) hr = PutItemText(coefficient, c, LabelEdgeHT::iid);
    if (hr != S_OK) return hr;
    record.fluxFlags |= term;
    conditionType = 2;
    return S_OK;
  }
  // Turns a pair of texts into numbers for the double forms. present is the one pointer that is
  // required; x and y may be null. An absent term gives 0 for both.
  static HRESULT Numbers(HRESULT got, const Variant& a, const Variant& b, double* x, double* y, VariantBool* present) {
    if (!present) return E_POINTER;
    if (got == S_OK && *present) {
      Variant number;
      // The fixed en-US locale makes the decimal separator a point, so "2.5" converts alike on
      // systems that use a comma. If the conversion fails, the caller's variable keeps the value
      // it had.
      if (x && kv::com::Succeeded(kv::com::ChangeType(a, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US)))
        *x = number.R8();
      if (y && kv::com::Succeeded(kv::com::ChangeType(b, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US)))
        *y = number.R8();
    } else {
      if (x) *x = 0;
      if (y) *y = 0;
    }
    return S_OK;
  }
};

// ---- stress edges: prescribed displacements, pressure and force; the condition follows from
// what is present. Displacement constants are held in the problem's length unit.

class StressEdge final : public kv::com::Object<StressEdge, LabelEdgeSA, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelEdge::iid, LabelEdgeSA::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override { return ApplicationOut(application); }
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    // A direction counts by its flag and not by its displacement, so an edge held at 0 is not
    // empty. These are the tests of Condition() in another form: the edge is empty exactly when
    // the condition is 0. A further kind of load has to be added in both places.
    return Out(AsBool(!record.fixedX && !record.fixedY && !record.pressure.IsSet() && !record.surfaceForce.IsSet()),
               empty);
  }
  HRESULT get_ConditionType(std::int32_t* type) override { return Out(Condition(), type); }
  HRESULT Clear() override {
    record.pressure.SetConstant(0);
    // Clearing the flags is what frees the edge. The numbers in displacementX and displacementY
    // stay, and the getters answer 0 while the flag is 0.
    record.fixedX = record.fixedY = 0;
    record.surfaceForce.parts[0].SetConstant(0);
    record.surfaceForce.parts[1].SetConstant(0);
    return S_OK;
  }
  // The potential of the general edge interface is the displacement here. Reading gives the X
  // direction, while writing fixes both X and Y at the value, after which the condition is 7.
  HRESULT get_PotentialValue(double* value) override { return get_FixedX(value); }
  HRESULT put_PotentialValue(double value) override {
    put_FixedX(value);
    return put_FixedY(value);
  }
  HRESULT get_Potential(LinFunc** potential) override { return get_FixedXLinear(potential); }
  HRESULT put_Potential(LinFunc* potential) override {
    put_FixedXLinear(potential);
    return put_FixedYLinear(potential);
  }
  // The general surface load stands for the pressure; the force components are reached through
  // their own accessors.
  HRESULT get_SurfaceLoad(double* value) override { return get_PressureValue(value); }
  HRESULT put_SurfaceLoad(double value) override { return put_PressureValue(value); }
  // Stress edges have no floating or periodic condition. Reading answers false and writing
  // succeeds without effect, so client code written for the general edge interface can call these
  // on any kind of edge.
  HRESULT get_Floating(VariantBool* on) override { return False(on); }
  HRESULT put_Floating(VariantBool) override { return S_OK; }
  HRESULT get_EvenPeriodic(VariantBool* on) override { return False(on); }
  HRESULT put_EvenPeriodic(VariantBool) override { return S_OK; }
  HRESULT get_OddPeriodic(VariantBool* on) override { return False(on); }
  HRESULT put_OddPeriodic(VariantBool) override { return S_OK; }
  HRESULT get_PotentialText(Variant* value) override {
    if (!value) return E_POINTER;
    double x = 0;
    get_FixedX(&x);
    *value = Variant::FromR8(x);
    return S_OK;
  }
  HRESULT put_PotentialText(const Variant& value) override {
    Variant number;
    // The value must convert to a number, with a decimal point if it is a text. "0.5" fixes both
    // directions at 0.5; something that does not convert returns S_FALSE before either direction
    // is touched.
    if (kv::com::Failed(kv::com::ChangeType(value, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US))) return S_FALSE;
    put_FixedX(number.R8());
    return put_FixedY(number.R8());
  }
  HRESULT get_SurfaceLoadText(Variant* value) override { return get_PressureText(value); }
  HRESULT put_SurfaceLoadText(const Variant& value) override { return put_PressureText(value); }

  // The chosen value is a float, so T has to be named for the double result. A free direction
  // reads 0, the same as one held at 0; ConditionType tells the two cases apart.
  HRESULT get_FixedX(double* value) override { return Out<double>(record.fixedX ? record.displacementX[0] : 0, value); }
  HRESULT put_FixedX(double value) override { return Fix(record.fixedX, record.displacementX, value); }
  HRESULT get_FixedXLinear(LinFunc** value) override { return LinearOf(record.fixedX, record.displacementX, value); }
  HRESULT put_FixedXLinear(LinFunc* value) override { return SetLinearOf(record.fixedX, record.displacementX, value); }
  HRESULT get_FixedY(double* value) override { return Out<double>(record.fixedY ? record.displacementY[0] : 0, value); }
  HRESULT put_FixedY(double value) override { return Fix(record.fixedY, record.displacementY, value); }
  HRESULT get_FixedYLinear(LinFunc** value) override { return LinearOf(record.fixedY, record.displacementY, value); }
  HRESULT put_FixedYLinear(LinFunc* value) override { return SetLinearOf(record.fixedY, record.displacementY, value); }
  HRESULT get_PressureValue(double* value) override {
    Variant text;
    get_PressureText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PressureValue(double value) override { return put_PressureText(Variant::FromR8(value)); }
  HRESULT get_PressureLinear(LinFunc** value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    float c = 0, gx = 0, gy = 0;
    try {
      // The pressure is shown as long as at least one direction is free. A fully fixed edge gives
      // the zero function, which agrees with WriteStressEdge, where the pressure is not read in
      // that case. An exception from GetLinear ends in zeros as well.
      if (!(record.fixedX && record.fixedY)) record.pressure.GetLinear(c, gx, gy);
    } catch (const std::exception&) {
      c = gx = gy = 0;
    }
    return CoLinFunc::Make(c, gx, gy, value) == S_OK ? S_OK : S_FALSE;
  }
  HRESULT put_PressureLinear(LinFunc* value) override {
    double c = 0, gx = 0, gy = 0;
    if (!ReadLinFunc(value, &c, &gx, &gy)) return E_POINTER;
    record.pressure.SetLinear(static_cast<float>(c), static_cast<float>(gx), static_cast<float>(gy));
    // Has to follow the assignment, because FreeByPressure decides by the pressure the record
    // holds now.
    FreeByPressure();
    return S_OK;
  }
  HRESULT get_PressureText(Variant* value) override {
    if (!value) return E_POINTER;
    *value = Variant();
    // An edge fixed in one direction still shows its pressure; one fixed in both answers an empty
    // Variant.
    if (!(record.fixedX && record.fixedY)) record.pressure.GetVariant(value);
    return S_OK;
  }
  HRESULT put_PressureText(const Variant& value) override {
    const HRESULT hr = PutItemText(record.pressure, value, LabelEdgeSA::iid);
    // A refused text must not release the fixes, so they are looked at after success.
    if (hr == S_OK) FreeByPressure();
    return hr;
  }
  HRESULT get_ForceX(double* value) override {
    Variant text;
    get_ForceXText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_ForceX(double value) override { return put_ForceXText(Variant::FromR8(value)); }
  HRESULT get_ForceY(double* value) override {
    Variant text;
    get_ForceYText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_ForceY(double value) override { return put_ForceYText(Variant::FromR8(value)); }
  // Forces go by direction: fixedX governs part 0 and fixedY part 1. An edge can therefore be
  // fixed in X and carry a force in Y at the same time.
  HRESULT get_ForceXText(Variant* value) override { return ForceText(record.fixedX, record.surfaceForce.parts[0], value); }
  HRESULT put_ForceXText(const Variant& value) override {
    return PutForce(record.fixedX, record.surfaceForce.parts[0], value);
  }
  HRESULT get_ForceYText(Variant* value) override { return ForceText(record.fixedY, record.surfaceForce.parts[1], value); }
  HRESULT put_ForceYText(const Variant& value) override {
    return PutForce(record.fixedY, record.surfaceForce.parts[1], value);
  }
  HRESULT get_Flag(VariantBool* flag) override { return Out(AsBool(record.polar != 0), flag); }
  HRESULT put_Flag(VariantBool flag) override {
    record.polar = flag != 0;
    return S_OK;
  }

  // The condition is worked out from the record on each call, so the setters have no code to keep
  // up to date. Fixes win over loads: an edge fixed in X that also carries a pressure reports 5,
  // not 2. WriteStressEdge takes its flags back from 5, 6 and 7, so these codes and that function
  // must change together.
  std::int32_t Condition() const {
    if (record.fixedX && record.fixedY) return 7;
    if (record.fixedX) return 5;
    if (record.fixedY) return 6;
    return record.pressure.IsSet() || record.surfaceForce.IsSet() ? 2 : 0;
  }

  std::int32_t labelType = 1;
  std::int32_t kind = 10;
  std::int32_t conditionType = 0;
  EdgeDataSA record;

private:
  // A null pointer is tolerated here and still answers S_OK, unlike in Out.
  static HRESULT False(VariantBool* on) {
    if (on) *on = kv::com::VARIANT_FALSE;
    return S_OK;
  }
  // The flag is needed besides the number because 0 is a valid prescribed displacement.
  static HRESULT Fix(std::int32_t& fixed, float* displacement, double value) {
    fixed = 1;
    displacement[0] = static_cast<float>(value);
    return S_OK;
  }
  static HRESULT LinearOf(std::int32_t fixed, const float* displacement, LinFunc** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The array holds the constant, then the x and the y gradient. A free direction gives the zero
    // function, whatever numbers are still in the array.
    const double c = fixed ? displacement[0] : 0, gx = fixed ? displacement[1] : 0, gy = fixed ? displacement[2] : 0;
    return CoLinFunc::Make(c, gx, gy, out) == S_OK ? S_OK : S_FALSE;
  }
  // The flag and all three numbers change after the function was read in full; one that cannot be
  // read answers E_POINTER and leaves the direction free or fixed as it was.
  static HRESULT SetLinearOf(std::int32_t& fixed, float* displacement, LinFunc* value) {
    double c = 0, gx = 0, gy = 0;
    if (!ReadLinFunc(value, &c, &gx, &gy)) return E_POINTER;
    displacement[0] = static_cast<float>(c);
    displacement[1] = static_cast<float>(gx);
    displacement[2] = static_cast<float>(gy);
    fixed = 1;
    return S_OK;
  }
  // Pressure and a fully fixed edge exclude each other, and the later put wins: on an edge with
  // condition 7 a set pressure clears both flags and the condition becomes 2. With just one
  // direction fixed the flags stay, since pressure may act together with a single fix. A pressure
  // that does not count as set releases nothing.
  void FreeByPressure() {
    if (record.pressure.IsSet() && record.fixedX && record.fixedY) record.fixedX = record.fixedY = 0;
  }
  // A fixed direction shows no force: its part may still hold a number, but the client gets an
  // empty Variant.
  static HRESULT ForceText(std::int32_t fixed, const DataItemSingleRW<float>& part, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (!fixed) part.GetVariant(value);
    return S_OK;
  }
  // A force frees the direction it acts in, which is why the flag comes in by reference. The test
  // on IsSet lets a put that leaves the part unset pass without releasing the fix; the other
  // direction is not affected in either case.
  static HRESULT PutForce(std::int32_t& fixed, DataItemSingleRW<float>& part, const Variant& value) {
    const HRESULT hr = PutItemText(part, value, LabelEdgeSA::iid);
    if (hr == S_OK && part.IsSet()) fixed = 0;
    return hr;
  }
};

// ---- stress vertices: fixes, springs and a point force; the condition follows from them.

class StressVertex final : public kv::com::Object<StressVertex, LabelVertexSA, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelVertex::iid, LabelVertexSA::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override { return ApplicationOut(application); }
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    // A spring counts by element 0, its elasticity. A displacement in element 1 with an elasticity
    // of 0 does not make the vertex count as set. As on stress edges, the result is true exactly
    // when Condition() is 0.
    return Out(AsBool(!record.fixedX && !record.fixedY && !record.pointForce.IsSet() && record.springX[0] == 0 &&
                      record.springY[0] == 0),
               empty);
  }
  HRESULT get_ConditionType(std::int32_t* type) override { return Out(Condition(), type); }
  HRESULT Clear() override {
    record.fixedX = record.fixedY = 0;
    record.springX[0] = record.springX[1] = record.springY[0] = record.springY[1] = 0;
    record.pointForce.parts[0].SetConstant(0);
    record.pointForce.parts[1].SetConstant(0);
    return S_OK;
  }
  HRESULT get_Potential(double* value) override { return get_FixedX(value); }
  // Fixes both directions at the same value, while the getter above reads X alone.
  HRESULT put_Potential(double value) override {
    put_FixedX(value);
    return put_FixedY(value);
  }
  HRESULT get_PointLoad(double* value) override { return get_ForceX(value); }
  HRESULT put_PointLoad(double value) override {
    // X goes first, and if it is refused Y is left alone and the error of X is returned. On
    // success both components carry the same value.
    const HRESULT hr = put_ForceX(value);
    return hr == S_OK ? put_ForceY(value) : hr;
  }
  HRESULT get_PotentialText(Variant* value) override {
    if (!value) return E_POINTER;
    double x = 0;
    get_FixedX(&x);
    *value = Variant::FromR8(x);
    return S_OK;
  }
  HRESULT put_PotentialText(const Variant& value) override {
    Variant number;
    if (kv::com::Failed(kv::com::ChangeType(value, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US))) return S_FALSE;
    return put_Potential(number.R8());
  }
  // The point load of a stress vertex is its force: the text reads the X part and sets both.
  HRESULT get_PointLoadText(Variant* value) override { return get_ForceXText(value); }
  HRESULT put_PointLoadText(const Variant& value) override {
    const HRESULT hr = put_ForceXText(value);
    return hr == S_OK ? put_ForceYText(value) : hr;
  }

  // A vertex keeps one array with X at index 0 and Y at index 1. On an edge each direction has an
  // array of its own, because there the displacement may vary linearly; at a point a constant is
  // enough.
  HRESULT get_FixedX(double* value) override { return Out<double>(record.fixedX ? record.displacement[0] : 0, value); }
  HRESULT put_FixedX(double value) override {
    record.fixedX = 1;
    record.displacement[0] = static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_FixedY(double* value) override { return Out<double>(record.fixedY ? record.displacement[1] : 0, value); }
  HRESULT put_FixedY(double value) override {
    record.fixedY = 1;
    record.displacement[1] = static_cast<float>(value);
    return S_OK;
  }
  HRESULT get_ForceX(double* value) override {
    Variant text;
    get_ForceXText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_ForceX(double value) override { return put_ForceXText(Variant::FromR8(value)); }
  HRESULT get_ForceY(double* value) override {
    Variant text;
    get_ForceYText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_ForceY(double value) override { return put_ForceYText(Variant::FromR8(value)); }
  // Each direction has its own array, holding the elasticity at index 0 and the displacement at
  // index 1.
  HRESULT get_SpringX(Spring** spring) override { return SpringOf(record.springX, spring); }
  HRESULT put_SpringX(Spring* spring) override { return SetSpring(record.fixedX, record.springX, spring); }
  HRESULT get_SpringY(Spring** spring) override { return SpringOf(record.springY, spring); }
  HRESULT put_SpringY(Spring* spring) override { return SetSpring(record.fixedY, record.springY, spring); }
  HRESULT get_Flag(VariantBool* flag) override { return Out(AsBool(record.polar != 0), flag); }
  HRESULT put_Flag(VariantBool flag) override {
    record.polar = flag != 0;
    return S_OK;
  }
  HRESULT get_ForceXText(Variant* value) override { return ForceText(record.fixedX, record.pointForce.parts[0], value); }
  HRESULT put_ForceXText(const Variant& value) override { return PutForce(record.fixedX, record.pointForce.parts[0], value); }
  HRESULT get_ForceYText(Variant* value) override { return ForceText(record.fixedY, record.pointForce.parts[1], value); }
  HRESULT put_ForceYText(const Variant& value) override { return PutForce(record.fixedY, record.pointForce.parts[1], value); }

  // Follows the order of the condition on stress edges, with the springs in the place of the
  // pressure: a vertex fixed in X that has a spring in Y is 5, one with nothing but a spring is 2.
  // WriteStressVertex sets its fixed flags from 5, 6 and 7.
  std::int32_t Condition() const {
    if (record.fixedX && record.fixedY) return 7;
    if (record.fixedX) return 5;
    if (record.fixedY) return 6;
    return record.springX[0] != 0 || record.springY[0] != 0 || record.pointForce.IsSet() ? 2 : 0;
  }

  std::int32_t labelType = 2;
  std::int32_t kind = 10;
  std::int32_t conditionType = 0;
  VertexDataSA record;

private:
  HRESULT SpringOf(const float* spring, Spring** out) const {
    if (!out) return E_POINTER;
    *out = nullptr;
    // A fully fixed vertex hands out a spring with zeros instead of the numbers still in the
    // record. With one direction fixed, the stored numbers are given for either direction.
    const bool both = record.fixedX && record.fixedY;
    return CoSpring::Make(both ? 0 : spring[0], both ? 0 : spring[1], out);
  }
  static HRESULT SetSpring(std::int32_t& fixed, float* target, Spring* spring) {
    if (!spring) return E_POINTER;
    kv::com::ComPtr<Spring> hold(spring);
    double elasticity = 0, displacement = 0;
    spring->get_Elasticity(&elasticity);
    const HRESULT hr = spring->get_Displacement(&displacement);
    // Putting a spring ends a fix in the same direction, so a vertex fixed in X alone goes from
    // condition 5 to 2 when its X spring gets an elasticity other than 0. The record is changed
    // here at the end, after the values have been read into locals.
    if (kv::com::Succeeded(hr)) {
      fixed = 0;
      target[0] = static_cast<float>(elasticity);
      target[1] = static_cast<float>(displacement);
    }
    return hr;
  }
  // The force of a fixed direction is hidden and not erased; it shows again once the direction is
  // free.
  static HRESULT ForceText(std::int32_t fixed, const DataItemSingleRW<float>& part, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (!fixed) part.GetVariant(value);
    return S_OK;
  }
  // A force that counts as set frees its own direction: on a vertex with condition 7, a force in X
  // clears fixedX and leaves 6. If the text is refused or the part stays unset, the fix remains.
  static HRESULT PutForce(std::int32_t& fixed, DataItemSingleRW<float>& part, const Variant& value) {
    const HRESULT hr = PutItemText(part, value, LabelVertexSA::iid);
    if (hr == S_OK && part.IsSet()) fixed = 0;
    return hr;
  }
};

// ---- vertices

struct VertexPlain {  // electrostatics, magnetostatics, DC conduction, transient electric
  using Record = VertexDataES;
  // The point load sits in pointCharge for each kind that uses this record, the magnetostatic ones
  // included.
  static DataItemSingleRW<float>& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.pointCharge; }
};
// The heat counterparts of the two values: a prescribed temperature and a heat source at the
// point.
struct VertexHeat {
  using Record = VertexDataHT;
  static DataItemSingleRW<float>& Potential(Record& r) { return r.temperature; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.heatSource; }
};
// Gives part 0 of each pair. Part 1, the phase, has no function here; AcVertex and WriteVertex go
// to it directly in the record.
struct VertexAc {
  using Record = VertexDataHE;
  static DataItemSingleRW<float>& Potential(Record& r) { return r.potential.parts[0]; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.pointCurrent.parts[0]; }
};

// The common body of the vertex objects outside stress analysis. The condition is 0 for none, 1
// for a prescribed potential and 4 for a point load, and putting one of the values makes its
// condition current. As on edges, the getters go by conditionType, and the value of the other
// condition stays hidden in the record.
template <class Derived, class Itf, class Items>
class VertexContent : public kv::com::Object<Derived, Itf, kv::com::ISupportErrorInfo> {
public:
  using Record = typename Items::Record;
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelVertex::iid, Itf::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override { return ApplicationOut(application); }
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    return Out(AsBool(conditionType != 1 && conditionType != 4), empty);
  }
  HRESULT get_ConditionType(std::int32_t* type) override { return Out(conditionType, type); }
  HRESULT Clear() override {
    const std::int32_t keepType = labelType;
    // The whole record is replaced, so a phase is reset together with its amplitude.
    record = Record{};
    labelType = keepType;
    conditionType = 0;
    return S_OK;
  }
  HRESULT get_Potential(double* value) override {
    Variant text;
    get_PotentialText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_Potential(double value) override { return put_PotentialText(Variant::FromR8(value)); }
  HRESULT get_PointLoad(double* value) override {
    Variant text;
    get_PointLoadText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PointLoad(double value) override { return put_PointLoadText(Variant::FromR8(value)); }
  HRESULT get_PotentialText(Variant* value) override { return TextOf(1, Items::Potential(record), value); }
  HRESULT put_PotentialText(const Variant& value) override { return PutText(1, Items::Potential(record), value); }
  // 4 is the object's code for a point load; the record's own code is 2. VertexConditionOfRecord
  // and WriteVertex translate between them.
  HRESULT get_PointLoadText(Variant* value) override { return TextOf(4, Items::Load(record), value); }
  HRESULT put_PointLoadText(const Variant& value) override { return PutText(4, Items::Load(record), value); }

  std::int32_t labelType = 2;
  std::int32_t kind = 10;
  std::int32_t conditionType = 0;
  Record record;

protected:
  // The item is read just while its condition is current; otherwise the Variant is empty and the
  // result still S_OK.
  HRESULT TextOf(std::int32_t type, const DataItemSingleRW<float>& item, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (conditionType == type) item.GetVariant(value);
    return S_OK;
  }
  // A refused text leaves the condition alone, so a potential in force survives a failed put of
  // the load.
  HRESULT PutText(std::int32_t type, DataItemSingleRW<float>& item, const Variant& value) {
    const HRESULT hr = PutItemText(item, value, Itf::iid);
    if (hr == S_OK) conditionType = type;
    return hr;
  }
};

// One body for LabelVertexES, LabelVertexMS, LabelVertexCF and LabelVertexTV, all on the same
// record.
template <class Itf>
class PlainVertex final : public VertexContent<PlainVertex<Itf>, Itf, VertexPlain> {};
class HeatVertex final : public VertexContent<HeatVertex, LabelVertexHT, VertexHeat> {};

// Adds the phases in part 1 of each pair. They share the conditions of their amplitudes, 1 and 4,
// so putting a phase alone makes its condition current too.
template <class Itf>
class AcVertex final : public VertexContent<AcVertex<Itf>, Itf, VertexAc> {
public:
  HRESULT get_PotentialPhase(double* value) override {
    Variant text;
    get_PotentialPhaseText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PotentialPhase(double value) override { return put_PotentialPhaseText(Variant::FromR8(value)); }
  HRESULT get_PointLoadPhase(double* value) override {
    Variant text;
    get_PointLoadPhaseText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PointLoadPhase(double value) override { return put_PointLoadPhaseText(Variant::FromR8(value)); }
  HRESULT get_PotentialPhaseText(Variant* value) override {
    return this->TextOf(1, this->record.potential.parts[1], value);
  }
  HRESULT put_PotentialPhaseText(const Variant& value) override {
    return this->PutText(1, this->record.potential.parts[1], value);
  }
  HRESULT get_PointLoadPhaseText(Variant* value) override {
    return this->TextOf(4, this->record.pointCurrent.parts[1], value);
  }
  HRESULT put_PointLoadPhaseText(const Variant& value) override {
    return this->PutText(4, this->record.pointCurrent.parts[1], value);
  }
};

// ---- making and writing back

template <class T, class Itf>
HRESULT Make(std::int32_t labelType, std::int32_t kind, const LabelData* label, kv::com::IDispatch** out,
             std::int32_t (*conditionOf)(std::int32_t)) {
  // The object starts without a reference. Until QueryInterface succeeds it has to be disposed of
  // with DestroyUnreferenced; afterwards the reference obtained through itf belongs to the caller
  // of Make. If either step fails the answer is still S_OK and *out is not written, so callers
  // should start with a null pointer and test that, not the result.
  T* object = T::MakeUnreferenced();
  if (!object) return S_OK;
  Itf* itf = nullptr;
  if (kv::com::Failed(object->QueryInterface(Itf::iid, reinterpret_cast<void**>(&itf)))) {
    T::DestroyUnreferenced(object);
    return S_OK;
  }
  object->labelType = labelType;
  object->kind = kind;
  // Without a label the object keeps its initial state: condition 0 and a fresh record, ready to
  // be filled by the client.
  if (label) {
    object->record.LoadFromLabel(*label);
    // Comes after the load, as it reads the code the label brought. conditionOf is the edge or the
    // vertex translation, since code 2 becomes 2 on an edge but 4 on a vertex.
    object->conditionType = conditionOf(object->record.condition);
  }
  *out = itf;
  return S_OK;
}

// Record code 2, a point load, is 4 for the object; 1 stays 1 and anything else means no
// condition.
std::int32_t VertexConditionOfRecord(std::int32_t code) { return code == 1 ? 1 : code == 2 ? 4 : 0; }

// Gives an empty pointer both for a null object and for one that lacks the interface, so the
// writers need a single test. The reference is released when the caller's ComPtr goes out of
// scope.
template <class Itf>
kv::com::ComPtr<Itf> Query(kv::com::IDispatch* object) {
  kv::com::ComPtr<Itf> itf;
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

// Stores a value during write-back, where nobody is told about a refusal. The checked put returns
// its message in a string that is thrown away; the unchecked one throws, and the exception is
// stopped here so that one bad value does not end the writing of the whole label.
void PutDropped(DataItemSingleRW<float>& item, const Variant& value, bool checked) {
  if (checked) {
    std::string ignored;
    item.PutVariant(value, &ignored);
    return;
  }
  try {
    item.PutVariantUnchecked(value);
  } catch (const std::exception&) {
    // a refused text leaves the item empty
  }
}

// Writes an edge back by asking the object through its interface, with no assumption about the
// class behind it. False means that the object does not offer Itf, and the label is then
// untouched. Otherwise the label receives a record built from scratch, which for an empty object
// is a default one, so an old condition is replaced.
template <class Items, class Itf>
bool WriteEdge(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<Itf>(object);
  if (!o) return false;
  typename Items::Record record;
  // Starts as true so that an object that fails to answer is treated as empty.
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    // The conditions without a value, 3 to 5 in the record, need nothing but this code; the
    // branches below add the value for 1 and 2.
    record.condition = RecordConditionOfEdge(type);
    Variant text;
    if (record.condition == 1) {
      o->get_PotentialText(&text);
      DataItemSingleRW<float>* phase = Items::PotentialPhase(record);
      // Values of records without a phase take the checked put, amplitudes the unchecked one.
      PutDropped(Items::Potential(record), text, !phase);
      // Compiled in just for interfaces that have this getter. Such an interface must be paired
      // with items whose PotentialPhase is not null, as EdgeAc is, because phase is dereferenced
      // without a test.
      if constexpr (requires(Itf* i, Variant* v) { i->get_PotentialPhaseText(v); }) {
        Variant phaseText;
        o->get_PotentialPhaseText(&phaseText);
        PutDropped(*phase, phaseText, false);
      }
    } else if (record.condition == 2) {
      o->get_SurfaceLoadText(&text);
      DataItemSingleRW<float>* phase = Items::LoadPhase(record);
      PutDropped(Items::Load(record), text, !phase);
      if constexpr (requires(Itf* i, Variant* v) { i->get_SurfaceLoadPhaseText(v); }) {
        Variant phaseText;
        o->get_SurfaceLoadPhaseText(&phaseText);
        PutDropped(*phase, phaseText, false);
      }
    }
  }
  record.StoreToLabel(label);
  return true;
}

// The vertex counterpart of WriteEdge, with the same meaning of the result and the same default
// record for an empty object. The object's condition 4 goes into the record as 2, and the values
// take the checked put throughout.
template <class Items, class Itf>
bool WriteVertex(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<Itf>(object);
  if (!o) return false;
  typename Items::Record record;
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    Variant text;
    if (type == 1) {
      record.condition = 1;
      o->get_PotentialText(&text);
      PutDropped(Items::Potential(record), text, true);
      // The test on the interface also guards the use of parts[1]: records such as VertexDataES
      // are used with interfaces lacking the phase getter, so the branch is dropped for them. An
      // interface with the getter needs a record whose potential is a pair.
      if constexpr (requires(Itf* i, Variant* v) { i->get_PotentialPhaseText(v); }) {
        Variant phaseText;
        o->get_PotentialPhaseText(&phaseText);
        PutDropped(record.potential.parts[1], phaseText, true);
      }
    } else if (type == 4) {
      record.condition = 2;
      o->get_PointLoadText(&text);
      PutDropped(Items::Load(record), text, true);
      if constexpr (requires(Itf* i, Variant* v) { i->get_PointLoadPhaseText(v); }) {
        Variant phaseText;
        o->get_PointLoadPhaseText(&phaseText);
        PutDropped(record.pointCurrent.parts[1], phaseText, true);
      }
    }
  }
  record.StoreToLabel(label);
  return true;
}


// Heat edges need a writer of their own because condition 2 may carry three terms. The presence
// bits are rebuilt from the answers of the object, so a term that is absent now is not stored,
// even if the label had it before.
bool WriteHeatEdge(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelEdgeHT>(object);
  if (!o) return false;
  EdgeDataHT record;
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    record.condition = RecordConditionOfEdge(type);
    if (record.condition == 1) {
      Variant text;
      o->get_PotentialText(&text);
      PutDropped(record.temperature, text, false);
    } else if (record.condition == 2) {
      // Both start as 0 so that a getter that reports a term but leaves a Variant alone still
      // yields a number.
      Variant a = Variant::FromR8(0), b = Variant::FromR8(0);
      VariantBool present = 0;
      o->get_HeatFluxText(&a, &present);
      if (present) {
        record.fluxFlags |= kHeatFluxTerm;
        PutDropped(record.heatFlux, a, true);
      }
      // a is set back because the heat flux was read into it; b has not been used yet and still
      // holds its initial 0. Before the radiation both have to be reset.
      a = Variant::FromR8(0);
      present = 0;
      o->get_ConvectionText(&a, &b, &present);
      if (present) {
        record.fluxFlags |= kConvectionTerm;
        PutDropped(record.convection.coefficient, a, true);
        PutDropped(record.convection.ambient, b, true);
      }
      a = Variant::FromR8(0);
      b = Variant::FromR8(0);
      present = 0;
      o->get_RadiationText(&a, &b, &present);
      if (present) {
        record.fluxFlags |= kRadiationTerm;
        PutDropped(record.radiation.coefficient, a, true);
        PutDropped(record.radiation.ambient, b, true);
        record.radiation.tag |= 0x8000;
      }
    }
  }
  // Reached for an empty edge too, which then stores the default record.
  record.StoreToLabel(label);
  return true;
}

// Writes a stress edge from its interface. The fixed flags come from the condition, the
// displacements are converted by lengthFactor, and loads are taken in just where they apply. As
// with the other writers, false means the object lacks the interface and the label is unchanged.
bool WriteStressEdge(kv::com::IDispatch* object, LabelData& label, double lengthFactor) {
  auto o = Query<LabelEdgeSA>(object);
  if (!o) return false;
  EdgeDataSA record;
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    VariantBool flag = 0;
    o->get_Flag(&flag);
    record.polar = flag != 0;
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    // Condition 5 is X fixed, 6 is Y fixed and 7 both, so each flag is true for two of the codes.
    record.fixedX = type == 5 || type == 7;
    record.fixedY = type == 6 || type == 7;
    // One routine for both directions, given the getter as a member pointer. The call through it
    // is still virtual, so it reaches whatever implementation the object has. If no function comes
    // back, target keeps the values of the fresh record.
    auto displacement = [&](HRESULT (LabelEdgeSA::*get)(LinFunc**), float* target) {
      kv::com::ComPtr<LinFunc> f;
      if ((o.Get()->*get)(f.Put()) != S_OK || !f) return;
      double c = 0, gx = 0, gy = 0;
      ReadLinFunc(f.Get(), &c, &gx, &gy);
      // The constant alone is converted; the gradients are stored as they come. This mirrors
      // MakeStressEdge: with a factor of 0.001 a stored 0.002 is shown to the client as 2, and 2 *
      // 0.001 gives 0.002 again. The two places must stay exact opposites.
      target[0] = static_cast<float>(static_cast<float>(c) * lengthFactor);
      target[1] = static_cast<float>(gx);
      target[2] = static_cast<float>(gy);
    };
    if (record.fixedX) displacement(&LabelEdgeSA::get_FixedXLinear, record.displacementX);
    if (record.fixedY) displacement(&LabelEdgeSA::get_FixedYLinear, record.displacementY);
    // A pressure has no effect on a fully fixed edge, so it is left at the default of the fresh
    // record.
    if (!(record.fixedX && record.fixedY)) {
      Variant pressure;
      o->get_PressureText(&pressure);
      PutDropped(record.pressure, pressure, false);
    }
    Variant fx, fy;
    o->get_ForceXText(&fx);
    // The force of a fixed direction reads as an empty Variant, so a numeric 0 is stored in its
    // place.
    PutDropped(record.surfaceForce.parts[0], fx.IsEmpty() ? Variant::FromR8(0) : fx, false);
    o->get_ForceYText(&fy);
    PutDropped(record.surfaceForce.parts[1], fy.IsEmpty() ? Variant::FromR8(0) : fy, false);
  }
  record.StoreToLabel(label);
  return true;
}

// Writes a stress vertex from its interface, in the same way as WriteStressEdge but without a
// length factor: displacements go into the record as the client sees them.
bool WriteStressVertex(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<LabelVertexSA>(object);
  if (!o) return false;
  VertexDataSA record;
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    VariantBool flag = 0;
    o->get_Flag(&flag);
    record.polar = flag != 0;
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    record.fixedX = type == 5 || type == 7;
    record.fixedY = type == 6 || type == 7;
    double value = 0;
    // value is shared by both lines, so it is used just when the getter reports success; otherwise
    // the Y line could store the X displacement.
    if (record.fixedX && o->get_FixedX(&value) == S_OK) record.displacement[0] = static_cast<float>(value);
    if (record.fixedY && o->get_FixedY(&value) == S_OK) record.displacement[1] = static_cast<float>(value);
    // Forces and springs matter while at least one direction is free. For a fully fixed vertex
    // they are not asked for and stay at their defaults.
    if (!(record.fixedX && record.fixedY)) {
      Variant fx, fy;
      o->get_ForceXText(&fx);
      PutDropped(record.pointForce.parts[0], fx, true);
      o->get_ForceYText(&fy);
      PutDropped(record.pointForce.parts[1], fy, true);
      // Springs arrive as objects, so the two numbers are read through the Spring interface and
      // stored with the elasticity first, the order in which StressVertex keeps them. A getter
      // that fails or gives no object leaves target at its default.
      auto spring = [&](HRESULT (LabelVertexSA::*get)(Spring**), float* target) {
        kv::com::ComPtr<Spring> s;
        if ((o.Get()->*get)(s.Put()) != S_OK || !s) return;
        double e = 0, d = 0;
        s->get_Elasticity(&e);
        s->get_Displacement(&d);
        target[0] = static_cast<float>(e);
        target[1] = static_cast<float>(d);
      };
      spring(&LabelVertexSA::get_SpringX, record.springX);
      spring(&LabelVertexSA::get_SpringY, record.springY);
    }
  }
  record.StoreToLabel(label);
  return true;
}

// Follows the steps and the ownership of Make, including S_OK with *out unwritten on failure. It
// needs no translation of the condition, as the object derives it from its record, but has to
// convert the displacements.
HRESULT MakeStressEdge(std::int32_t kind, const LabelData* label, double lengthFactor, kv::com::IDispatch** out) {
  StressEdge* object = StressEdge::MakeUnreferenced();
  if (!object) return S_OK;
  LabelEdgeSA* itf = nullptr;
  if (kv::com::Failed(object->QueryInterface(LabelEdgeSA::iid, reinterpret_cast<void**>(&itf)))) {
    StressEdge::DestroyUnreferenced(object);
    return S_OK;
  }
  object->labelType = 1;
  object->kind = kind;
  if (label) {
    object->record.LoadFromLabel(*label);
    // Guards the divisions: with a factor of 0 the constants stay in the unit of the record.
    // Otherwise each constant is divided, so 0.002 with a factor of 0.001 becomes 2; the gradients
    // are not converted.
    if (lengthFactor != 0) {
      object->record.displacementX[0] = static_cast<float>(object->record.displacementX[0] / lengthFactor);
      object->record.displacementY[0] = static_cast<float>(object->record.displacementY[0] / lengthFactor);
    }
  }
  *out = itf;
  return S_OK;
}

// Creation works as in Make, with the same transfer of the first reference to the caller and the
// same silent S_OK on failure. There is no length factor, so the displacements stay as loaded.
HRESULT MakeStressVertex(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out) {
  StressVertex* object = StressVertex::MakeUnreferenced();
  if (!object) return S_OK;
  LabelVertexSA* itf = nullptr;
  if (kv::com::Failed(object->QueryInterface(LabelVertexSA::iid, reinterpret_cast<void**>(&itf)))) {
    StressVertex::DestroyUnreferenced(object);
    return S_OK;
  }
  object->labelType = 2;
  object->kind = kind;
  if (label) {
    object->record.LoadFromLabel(*label);
    const std::int32_t c = object->Condition();
    object->conditionType = c == 2 ? (object->record.pointForce.IsSet() ? 4 : 0) : c;
  }
  *out = itf;
  return S_OK;
}

}  // namespace

// Chooses class, interface and record by kind. The interface named for a kind here must be the one
// WriteEdgeContent asks for; if the two switches drift apart, the query there fails and the edits
// are not stored. Only stress edges use the context, for their length factor.
HRESULT CreateEdgeContent(std::int32_t kind, const LabelData* label, const ContentContext& context,
                          kv::com::IDispatch** out) {
  switch (kind) {
    case 2:
    case 3: return Make<HeatEdge, LabelEdgeHT>(1, kind, label, out, EdgeConditionOfRecord);
    case 4: return MakeStressEdge(kind, label, context.lengthFactor, out);
    case 0: return Make<PlainEdge<LabelEdgeES>, LabelEdgeES>(1, kind, label, out, EdgeConditionOfRecord);
    case 5: return Make<PlainEdge<LabelEdgeCF>, LabelEdgeCF>(1, kind, label, out, EdgeConditionOfRecord);
    case 9: return Make<PlainEdge<LabelEdgeTV>, LabelEdgeTV>(1, kind, label, out, EdgeConditionOfRecord);
    case 1:
    case 7: return Make<MagneticEdge, LabelEdgeMS>(1, kind, label, out, EdgeConditionOfRecord);
    case 6: return Make<AcEdge<LabelEdgeHE>, LabelEdgeHE>(1, kind, label, out, EdgeConditionOfRecord);
    case 8: return Make<AcEdge<LabelEdgeEC>, LabelEdgeEC>(1, kind, label, out, EdgeConditionOfRecord);
    // An unknown kind is no error: the result is S_OK and *out stays as the caller left it.
    default: return S_OK;
  }
}

// The counterpart of CreateEdgeContent. The result tells whether the label was written: false
// comes from an unknown kind, a null object or an object of another kind, and the label is then as
// before.
bool WriteEdgeContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label, const ContentContext& context) {
  switch (kind) {
    case 2:
    case 3: return WriteHeatEdge(object, label);
    case 4: return WriteStressEdge(object, label, context.lengthFactor);
    case 0: return WriteEdge<EdgePlain, LabelEdgeES>(object, label);
    case 5: return WriteEdge<EdgePlain, LabelEdgeCF>(object, label);
    case 9: return WriteEdge<EdgePlain, LabelEdgeTV>(object, label);
    case 1:
    case 7: return WriteEdge<EdgeMagnetic, LabelEdgeMS>(object, label);
    case 6: return WriteEdge<EdgeAc, LabelEdgeHE>(object, label);
    case 8: return WriteEdge<EdgeAc, LabelEdgeEC>(object, label);
    default: return false;
  }
}

// Vertex objects by kind. Kinds 1 and 7 share the magnetic interface and 2 and 3 the heat one, as
// for edges, but the magnetic vertices use the plain class and its record. The context is not
// needed, since no vertex value is converted.
HRESULT CreateVertexContent(std::int32_t kind, const LabelData* label, const ContentContext&,
                            kv::com::IDispatch** out) {
  switch (kind) {
    case 4: return MakeStressVertex(kind, label, out);
    case 0: return Make<PlainVertex<LabelVertexES>, LabelVertexES>(2, kind, label, out, VertexConditionOfRecord);
    case 1:
    case 7: return Make<PlainVertex<LabelVertexMS>, LabelVertexMS>(2, kind, label, out, VertexConditionOfRecord);
    case 5: return Make<PlainVertex<LabelVertexCF>, LabelVertexCF>(2, kind, label, out, VertexConditionOfRecord);
    case 9: return Make<PlainVertex<LabelVertexTV>, LabelVertexTV>(2, kind, label, out, VertexConditionOfRecord);
    case 2:
    case 3: return Make<HeatVertex, LabelVertexHT>(2, kind, label, out, VertexConditionOfRecord);
    case 6: return Make<AcVertex<LabelVertexHE>, LabelVertexHE>(2, kind, label, out, VertexConditionOfRecord);
    case 8: return Make<AcVertex<LabelVertexEC>, LabelVertexEC>(2, kind, label, out, VertexConditionOfRecord);
    default: return S_OK;
  }
}

// Must name the same interface and record for each kind as CreateVertexContent. A kind added to
// one switch has to be added to the other, otherwise its objects are made but writing them back
// answers false.
bool WriteVertexContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label, const ContentContext&) {
  switch (kind) {
    case 4: return WriteStressVertex(object, label);
    case 0: return WriteVertex<VertexPlain, LabelVertexES>(object, label);
    case 1:
    case 7: return WriteVertex<VertexPlain, LabelVertexMS>(object, label);
    case 5: return WriteVertex<VertexPlain, LabelVertexCF>(object, label);
    case 9: return WriteVertex<VertexPlain, LabelVertexTV>(object, label);
    case 2:
    case 3: return WriteVertex<VertexHeat, LabelVertexHT>(object, label);
    case 6: return WriteVertex<VertexAc, LabelVertexHE>(object, label);
    case 8: return WriteVertex<VertexAc, LabelVertexEC>(object, label);
    default: return false;
  }
}

}  // namespace Autoplex
