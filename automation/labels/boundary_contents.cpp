// The edge and vertex content objects: the condition a label carries (a prescribed value, a
// load, or one of the conditions without a value on edges) and its values as items.
#include <exception>
#include <string>

#include "automation/errors/automation_errors.h"
#include "automation/idl/labels.h"
#include "automation/labels/content_support.h"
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

template <class T>
HRESULT Out(T value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

HRESULT ApplicationOut(kv::com::IDispatch** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  IApplication* app = nullptr;
  const HRESULT hr = GetApplicationDispatch(&app);
  *application = app;
  return hr;
}

HRESULT NumberOut(const Variant& text, double* value) {
  if (!value) return E_POINTER;
  *value = NumberOfVariant(text);
  return S_OK;
}

// Edge conditions: the record's codes 0-5 against the object's 0, 1, 2, 3, 8, 9.
std::int32_t EdgeConditionOfRecord(std::int32_t code) {
  switch (code) {
    case 1: case 2: case 3: return code;
    case 4: return 8;
    case 5: return 9;
    default: return 0;
  }
}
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
  static DataItemLinearRW& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.surfaceCharge; }
  static DataItemSingleRW<float>* PotentialPhase(Record&) { return nullptr; }
  static DataItemSingleRW<float>* LoadPhase(Record&) { return nullptr; }
  static void ClearLoad(Record& r) { r.surfaceCharge = Record{}.surfaceCharge; }
};
struct EdgeMagnetic {
  using Record = EdgeDataMS;
  static DataItemLinearRW& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.second; }
  static DataItemSingleRW<float>* PotentialPhase(Record&) { return nullptr; }
  static DataItemSingleRW<float>* LoadPhase(Record&) { return nullptr; }
  static void ClearLoad(Record& r) { r.second = Record{}.second; }
};
struct EdgeAc {
  using Record = EdgeDataHE;
  static DataItemLinearRW& Potential(Record& r) { return r.potential.linear; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.surfaceCurrent.parts[0]; }
  static DataItemSingleRW<float>* PotentialPhase(Record& r) { return &r.potential.second; }
  static DataItemSingleRW<float>* LoadPhase(Record& r) { return &r.surfaceCurrent.parts[1]; }
  static void ClearLoad(Record& r) { r.surfaceCurrent = Record{}.surfaceCurrent; }
};

// ---- edges

template <class Derived, class Itf, class Items>
class EdgeContent : public kv::com::Object<Derived, Itf, kv::com::ISupportErrorInfo> {
public:
  using Record = typename Items::Record;
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelEdge::iid, Itf::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override { return ApplicationOut(application); }
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    const bool set = conditionType == 1 || conditionType == 2 || conditionType == 3 || conditionType == 8 ||
                     conditionType == 9;
    return Out(AsBool(!set), empty);
  }
  HRESULT get_ConditionType(std::int32_t* type) override { return Out(conditionType, type); }
  HRESULT Clear() override {
    Items::Potential(record).SetConstant(0);
    Items::ClearLoad(record);
    record.condition = 0;
    conditionType = 0;
    return S_OK;
  }
  HRESULT get_PotentialValue(double* value) override {
    Variant text;
    get_PotentialText(&text);
    return NumberOut(text, value);
  }
  HRESULT put_PotentialValue(double value) override { return put_PotentialText(Variant::FromR8(value)); }
  HRESULT get_Potential(LinFunc** potential) override {
    if (!potential) return E_POINTER;
    *potential = nullptr;
    float c = 0, gx = 0, gy = 0;
    if (conditionType == 1) Items::Potential(record).GetLinear(c, gx, gy);
    return CoLinFunc::Make(c, gx, gy, potential) == S_OK ? S_OK : S_FALSE;
  }
  HRESULT put_Potential(LinFunc* potential) override {
    double c = 0, gx = 0, gy = 0;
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
  HRESULT get_PotentialText(Variant* value) override { return TextOf(1, Items::Potential(record), value); }
  HRESULT put_PotentialText(const Variant& value) override { return PutText(1, Items::Potential(record), value); }
  HRESULT get_SurfaceLoadText(Variant* value) override { return TextOf(2, Items::Load(record), value); }
  HRESULT put_SurfaceLoadText(const Variant& value) override { return PutText(2, Items::Load(record), value); }

  std::int32_t labelType = 1;
  std::int32_t kind = 10;
  std::int32_t conditionType = 0;
  Record record;

protected:
  HRESULT Switch(std::int32_t type, VariantBool on) {
    if (on != 0) conditionType = type;
    else if (conditionType == type) conditionType = 0;
    return S_OK;
  }
  HRESULT TextOf(std::int32_t type, const DataItemSingleRW<float>& item, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (conditionType == type) item.GetVariant(value);
    return S_OK;
  }
  HRESULT PutText(std::int32_t type, DataItemSingleRW<float>& item, const Variant& value) {
    const HRESULT hr = PutItemText(item, value, Itf::iid);
    if (hr == S_OK) conditionType = type;
    return hr;
  }
};

template <class Itf>
class PlainEdge final : public EdgeContent<PlainEdge<Itf>, Itf, EdgePlain> {};
class MagneticEdge final : public EdgeContent<MagneticEdge, LabelEdgeMS, EdgeMagnetic> {};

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

// ---- vertices

struct VertexPlain {  // electrostatics, magnetostatics, DC conduction, transient electric
  using Record = VertexDataES;
  static DataItemSingleRW<float>& Potential(Record& r) { return r.potential; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.pointCharge; }
};
struct VertexHeat {
  using Record = VertexDataHT;
  static DataItemSingleRW<float>& Potential(Record& r) { return r.temperature; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.heatSource; }
};
struct VertexAc {
  using Record = VertexDataHE;
  static DataItemSingleRW<float>& Potential(Record& r) { return r.potential.parts[0]; }
  static DataItemSingleRW<float>& Load(Record& r) { return r.pointCurrent.parts[0]; }
};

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
  HRESULT get_PointLoadText(Variant* value) override { return TextOf(4, Items::Load(record), value); }
  HRESULT put_PointLoadText(const Variant& value) override { return PutText(4, Items::Load(record), value); }

  std::int32_t labelType = 2;
  std::int32_t kind = 10;
  std::int32_t conditionType = 0;
  Record record;

protected:
  HRESULT TextOf(std::int32_t type, const DataItemSingleRW<float>& item, Variant* value) {
    if (!value) return E_POINTER;
    *value = Variant();
    if (conditionType == type) item.GetVariant(value);
    return S_OK;
  }
  HRESULT PutText(std::int32_t type, DataItemSingleRW<float>& item, const Variant& value) {
    const HRESULT hr = PutItemText(item, value, Itf::iid);
    if (hr == S_OK) conditionType = type;
    return hr;
  }
};

template <class Itf>
class PlainVertex final : public VertexContent<PlainVertex<Itf>, Itf, VertexPlain> {};
class HeatVertex final : public VertexContent<HeatVertex, LabelVertexHT, VertexHeat> {};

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
  T* object = T::MakeUnreferenced();
  if (!object) return S_OK;
  Itf* itf = nullptr;
  if (kv::com::Failed(object->QueryInterface(Itf::iid, reinterpret_cast<void**>(&itf)))) {
    T::DestroyUnreferenced(object);
    return S_OK;
  }
  object->labelType = labelType;
  object->kind = kind;
  if (label) {
    object->record.LoadFromLabel(*label);
    object->conditionType = conditionOf(object->record.condition);
  }
  *out = itf;
  return S_OK;
}

std::int32_t VertexConditionOfRecord(std::int32_t code) { return code == 1 ? 1 : code == 2 ? 4 : 0; }

template <class Itf>
kv::com::ComPtr<Itf> Query(kv::com::IDispatch* object) {
  kv::com::ComPtr<Itf> itf;
  if (object) object->QueryInterface(Itf::iid, reinterpret_cast<void**>(itf.Put()));
  return itf;
}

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

template <class Items, class Itf>
bool WriteEdge(kv::com::IDispatch* object, LabelData& label) {
  auto o = Query<Itf>(object);
  if (!o) return false;
  typename Items::Record record;
  VariantBool empty = kv::com::VARIANT_TRUE;
  o->get_IsEmpty(&empty);
  if (!empty) {
    std::int32_t type = 0;
    o->get_ConditionType(&type);
    record.condition = RecordConditionOfEdge(type);
    Variant text;
    if (record.condition == 1) {
      o->get_PotentialText(&text);
      DataItemSingleRW<float>* phase = Items::PotentialPhase(record);
      PutDropped(Items::Potential(record), text, !phase);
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

}  // namespace

HRESULT CreateEdgeContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out) {
  switch (kind) {
    case 0: return Make<PlainEdge<LabelEdgeES>, LabelEdgeES>(1, kind, label, out, EdgeConditionOfRecord);
    case 5: return Make<PlainEdge<LabelEdgeCF>, LabelEdgeCF>(1, kind, label, out, EdgeConditionOfRecord);
    case 9: return Make<PlainEdge<LabelEdgeTV>, LabelEdgeTV>(1, kind, label, out, EdgeConditionOfRecord);
    case 1:
    case 7: return Make<MagneticEdge, LabelEdgeMS>(1, kind, label, out, EdgeConditionOfRecord);
    case 6: return Make<AcEdge<LabelEdgeHE>, LabelEdgeHE>(1, kind, label, out, EdgeConditionOfRecord);
    case 8: return Make<AcEdge<LabelEdgeEC>, LabelEdgeEC>(1, kind, label, out, EdgeConditionOfRecord);
    default: return S_OK;
  }
}

bool WriteEdgeContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label) {
  switch (kind) {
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

HRESULT CreateVertexContent(std::int32_t kind, const LabelData* label, kv::com::IDispatch** out) {
  switch (kind) {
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

bool WriteVertexContent(std::int32_t kind, kv::com::IDispatch* object, LabelData& label) {
  switch (kind) {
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
