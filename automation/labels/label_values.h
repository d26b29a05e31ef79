#pragma once
// The value objects of the label contents: a spring support, the elastic constants of an
// orthotropic material, a function linear in x and y, and the curve object, a live view onto
// a curve held by a block content object (it keeps that object alive while it lives).

#include <cstdint>

#include "automation/idl/labels.h"
#include "kit/format/spline.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;
using kv::com::VariantBool;

class CoSpring final : public kv::com::Object<CoSpring, Spring, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(double elasticity, double displacement, Spring** out);
  HRESULT get_Displacement(double* value) override;
  HRESULT put_Displacement(double value) override;
  HRESULT get_Elasticity(double* value) override;
  HRESULT put_Elasticity(double value) override;

private:
  double elasticity_ = 0, displacement_ = 0;
};

class CoElast final : public kv::com::Object<CoElast, Elast, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(const double young[3], const double poisson[3], double shear, Elast** out);
  HRESULT get_Young(Vector3D** value) override;
  HRESULT put_Young(Vector3D* value) override;
  HRESULT get_Poisson(Vector3D** value) override;
  HRESULT put_Poisson(Vector3D* value) override;
  HRESULT get_Shear(double* value) override;
  HRESULT put_Shear(double value) override;

private:
  double young_[3] = {0, 0, 0};
  double poisson_[3] = {0, 0, 0};
  double shear_ = 0;
};

class CoLinFunc final : public kv::com::Object<CoLinFunc, LinFunc, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(double c, double gx, double gy, LinFunc** out);
  HRESULT get_Coef0(double* value) override;
  HRESULT put_Coef0(double value) override;
  HRESULT get_Coef1(double* value) override;
  HRESULT put_Coef1(double value) override;
  HRESULT get_Coef2(double* value) override;
  HRESULT put_Coef2(double value) override;

private:
  double coef_[3] = {0, 0, 0};
};

/// Reads Coef0..2 of any LinFunc; false for a null object or a failing call.
bool ReadLinFunc(LinFunc* function, double* c, double* gx, double* gy);

class CoSpline;

/// The curve object a block content object remembers for one of its curves: one of its own
/// (held weakly: the curve object owns the block object), or one of another object that a
/// client handed in (held).
struct CurveSlot {
  kv::com::WeakRef<Spline> own;
  kv::com::ComPtr<Spline> given;
};

/// Sign rule of a curve axis: 0 any value, 1 not negative, 2 positive.
struct CurveAxes {
  int x = 0, y = 0;
};

class CoSpline final : public kv::com::Object<CoSpline, Spline, kv::com::IEnumVARIANT, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Spline::iid};
  /// A curve object bound to the curve of owner, remembered in slot; counted, into *out.
  static HRESULT Bind(SplineMisc* curve, LabelBlock* owner, CurveSlot* slot, int code, double offset, bool bh,
                      CurveAxes axes, Spline** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Point** item) override;
  HRESULT get_Count(std::int32_t* count) override;
  HRESULT get_Application(kv::com::IDispatch** application) override;
  HRESULT get_Kind(std::int32_t* kind) override;
  HRESULT get_Label(LabelBlock** label) override;
  HRESULT get_CurveCode(std::int32_t* code) override;
  HRESULT IndexOf(double x, std::int32_t* index) override;
  HRESULT Add(Point* point, std::int32_t* index) override;
  HRESULT Remove(std::int32_t index) override;
  HRESULT Set(std::int32_t index, double y) override;
  HRESULT Check() override;
  HRESULT Evaluate(double x, double* derivative, double* value) override;
  HRESULT get_Offset(double* offset) override;
  HRESULT put_Offset(double offset) override;
  HRESULT get_Flag(VariantBool* flag) override;
  HRESULT put_Flag(VariantBool flag) override;

  HRESULT Next(std::uint32_t count, kv::com::Variant* items, std::uint32_t* fetched) override;
  HRESULT Skip(std::uint32_t count) override;
  HRESULT Reset() override;
  HRESULT Clone(kv::com::IEnumVARIANT** out) override;

  const SplineMisc* Curve() const { return curve_; }
  LabelBlock* Owner() const { return owner_.Get(); }

private:
  HRESULT CheckPoint(double x, double y) const;
  const SplineMisc::splineNode* Step();

  // The enumeration position as a knot index, so that knots added or removed meanwhile
  // through another holder of the curve leave nothing dangling.
  bool atStart_ = true;
  int cursor_ = 0;
  SplineMisc* curve_ = nullptr;
  int code_ = 0;
  kv::com::ComPtr<LabelBlock> owner_;
  double offset_ = 0;
  bool bh_ = false;
  CurveAxes axes_;
};

/// Rebuilds curve from the knots of any Spline (y plus its offset); false when a knot was copied.
bool CopyCurveFromSpline(SplineMisc& curve, Spline* spline);

}  // namespace Autoplex
