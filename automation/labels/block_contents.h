#pragma once
// The block content objects: the frame every kind shares (the LabelBlock part, the curve
// objects handed out for the curves of the record) and the classes of each kind.

#include <cstdint>

#include "automation/errors/automation_errors.h"
#include "automation/idl/labels.h"
#include "automation/labels/content_support.h"
#include "automation/labels/label_values.h"
#include "automation/objects/application_object.h"
#include "data/records/label_records.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;
using kv::com::Variant;
using kv::com::VariantBool;

/// The axes of the curve bindings.
inline constexpr CurveAxes kTemperaturePositiveAxes{0, 2};
inline constexpr CurveAxes kTemperatureAnyAxes{0, 0};
inline constexpr CurveAxes kFieldAxes{1, 2};      ///< transient electric: field not negative, value positive
inline constexpr CurveAxes kBhAxes{2, 2};

template <class Derived, class Itf, class Record>
class BlockContent : public kv::com::Object<Derived, Itf, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {LabelBlock::iid, Itf::iid};

  HRESULT get_Application(kv::com::IDispatch** application) override {
    if (!application) return kv::com::E_POINTER;
    *application = nullptr;
    IApplication* app = nullptr;
    const HRESULT hr = GetApplicationDispatch(&app);
    *application = app;
    return hr;
  }
  HRESULT get_LabelType(std::int32_t* type) override { return Out(3 - labelType, type); }
  HRESULT get_Kind(std::int32_t* value) override { return Out(kind, value); }
  HRESULT get_Anisotropic(VariantBool* value) override {
    const FloatPair main = MainPair();
    return Out(AsBool(main.x != main.y), value);
  }
  HRESULT get_IsEmpty(VariantBool* value) override { return Out(AsBool(!curveFlag && MainPair().x == 0), value); }
  HRESULT get_Nonlinear(VariantBool* value) override { return Out(AsBool(curveFlag), value); }
  HRESULT get_PolarAxes(VariantBool* value) override { return Out(AsBool(record.polar != 0), value); }
  HRESULT put_PolarAxes(VariantBool value) override {
    record.polar = value != 0 ? 1 : 0;
    return kv::com::S_OK;
  }
  HRESULT Clear() override {
    if constexpr (requires(Derived& d) { d.Main(); }) Self().Main() = FloatPair{};
    return kv::com::S_OK;
  }

  std::int32_t labelType = 3;
  std::int32_t kind = 10;
  bool curveFlag = false;
  Record record;

protected:
  template <class T>
  static HRESULT Out(T value, T* out) {
    if (!out) return kv::com::E_POINTER;
    *out = value;
    return kv::com::S_OK;
  }
  Derived& Self() { return static_cast<Derived&>(*this); }
  /// X and Y of the main property; a kind without a pair replaces what reads it.
  FloatPair MainPair() {
    if constexpr (requires(Derived& d) { d.Main(); }) return Self().Main();
    else return FloatPair{};
  }
  LabelBlock* Owner() { return static_cast<LabelBlock*>(static_cast<Itf*>(this)); }

  /// The remembered curve object of a curve, or a new one bound to it; S_FALSE without one.
  HRESULT CurveGet(bool flag, CurveSlot& slot, SplineMisc& curve, int code, CurveAxes axes, Spline** out,
                   double offset = 0, bool bh = false) {
    if (!out) return kv::com::E_POINTER;
    *out = nullptr;
    if (!flag) return kv::com::S_FALSE;
    return Remembered(slot, curve, code, axes, out, offset, bh);
  }
  HRESULT Remembered(CurveSlot& slot, SplineMisc& curve, int code, CurveAxes axes, Spline** out, double offset,
                     bool bh) {
    if (slot.given) {
      *out = slot.given.Get();
      (*out)->AddRef();
      return kv::com::S_OK;
    }
    if (kv::com::ComPtr<Spline> own = slot.own.Get()) {
      *out = own.Detach();
      return kv::com::S_OK;
    }
    return CoSpline::Bind(&curve, Owner(), &slot, code, offset, bh, axes, out) == kv::com::S_OK ? kv::com::S_OK
                                                                                                   : kv::com::S_FALSE;
  }
  /// The curve is given by a curve from now on: the object's own is remembered weakly, any
  /// other one held; the knots are read at write-back.
  HRESULT CurvePut(bool& flag, CurveSlot& slot, Spline* given) {
    flag = true;
    if (!given) return kv::com::S_OK;
    kv::com::ComPtr<Spline> spline;
    if (kv::com::Failed(given->QueryInterface(Spline::iid, reinterpret_cast<void**>(spline.Put()))) || !spline)
      return kv::com::S_OK;
    CoSpline* own = kv::com::ImplementationOf<CoSpline>(spline.Get());
    if (own && own->Owner() == Owner()) {
      slot.own.Reset(spline.Get());
      slot.given.Reset();
    } else {
      slot.given = spline;
      slot.own.Reset();
    }
    return kv::com::S_OK;
  }
  /// A curve object for a fresh curve: cleared, with the constant given.
  HRESULT NewCurve(CurveSlot& slot, SplineMisc& curve, int code, CurveAxes axes, float constant, Spline** out,
                   double offset = 0, bool bh = false) {
    if (!out) return kv::com::E_POINTER;
    *out = nullptr;
    if (Remembered(slot, curve, code, axes, out, offset, bh) != kv::com::S_OK) return kv::com::S_FALSE;
    curve.Clear();
    curve.emptyValue = constant;
    return kv::com::S_OK;
  }
  HRESULT PutNonNegative(float& target, double value, std::int32_t error) {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(error, Itf::iid);
    target = static_cast<float>(value);
    return kv::com::S_OK;
  }
  HRESULT PutPermittivity(float& target, bool absolute, double value) {
    if (IsNegativeOrNaN(value)) return ReportAutomationError(30000, Itf::iid);
    target = PermittivityFromClient(value, absolute);
    return kv::com::S_OK;
  }
};

}  // namespace Autoplex
