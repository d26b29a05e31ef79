/*
 * Implements COM value objects that hold plain numbers, and a curve object that works directly on
 * a SplineMisc held by its owner. CoSpline has no knots of its own: reading a point subtracts the
 * offset from the stored y and writing one adds it back. Clients count positions from 1, the curve
 * from 0. Points are checked against the axis rules as they are put in, whereas the shape between
 * knots is judged only when Check is called.
 */
#include "automation/labels/label_values.h"

#include <cmath>

#include "automation/errors/automation_errors.h"
#include "automation/objects/application_object.h"
#include "automation/objects/value_objects.h"

namespace Autoplex {

using kv::com::E_NOTIMPL;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

// CheckPoint reports the axis and offset codes for a single point; Check reports the monotonic and
// curve codes for the shape as a whole.
inline constexpr std::int32_t kErrorNegativeOnAxis = 30023;
inline constexpr std::int32_t kErrorNotPositiveOnAxis = 30024;
inline constexpr std::int32_t kErrorNotMonotonic = 30025;
inline constexpr std::int32_t kErrorCurveNotPositive = 30026;
inline constexpr std::int32_t kErrorCurveNegative = 30027;
inline constexpr std::int32_t kErrorNotPositiveWithOffset = 30029;

template <class T>
HRESULT Get(T value, T* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// Reads into locals and copies them over only after get_Z has succeeded, so a failure there leaves
// the previous constants whole instead of half replaced.
HRESULT ReadVector(Vector3D* vector, double target[3]) {
  if (!vector) return E_POINTER;
  kv::com::ComPtr<Vector3D> hold(vector);
  double x = 0, y = 0, z = 0;
  vector->get_X(&x);
  vector->get_Y(&y);
  const HRESULT hr = vector->get_Z(&z);
  if (kv::com::Succeeded(hr)) {
    target[0] = x;
    target[1] = y;
    target[2] = z;
  }
  return hr;
}

}  // namespace

// ---- spring

HRESULT CoSpring::Make(double elasticity, double displacement, Spring** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The object starts without a reference, and a successful QueryInterface gives the caller the
  // first one. If that fails nobody could release it, so it is destroyed here; the other Make
  // methods and Bind do the same.
  CoSpring* spring = MakeUnreferenced();
  if (!spring) return kv::com::E_OUTOFMEMORY;
  spring->elasticity_ = elasticity;
  spring->displacement_ = displacement;
  const HRESULT hr = spring->QueryInterface(Spring::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(spring);
  return hr;
}
HRESULT CoSpring::get_Displacement(double* value) { return Get(displacement_, value); }
HRESULT CoSpring::put_Displacement(double value) {
  displacement_ = value;
  return S_OK;
}
HRESULT CoSpring::get_Elasticity(double* value) { return Get(elasticity_, value); }
HRESULT CoSpring::put_Elasticity(double value) {
  elasticity_ = value;
  return S_OK;
}

// ---- elastic constants

HRESULT CoElast::Make(const double young[3], const double poisson[3], double shear, Elast** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoElast* elast = MakeUnreferenced();
  if (!elast) return kv::com::E_OUTOFMEMORY;
  for (int i = 0; i < 3; ++i) {
    elast->young_[i] = young ? young[i] : 0;
    elast->poisson_[i] = poisson ? poisson[i] : 0;
  }
  elast->shear_ = shear;
  const HRESULT hr = elast->QueryInterface(Elast::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(elast);
  return hr;
}
// Hands out a new vector with copies of the constants, so changing it has no effect here until it
// is passed to put_Young.
HRESULT CoElast::get_Young(Vector3D** value) {
  if (!value) return E_POINTER;
  return CoVector3D::Make(young_[0], young_[1], young_[2], value);
}
HRESULT CoElast::put_Young(Vector3D* value) { return ReadVector(value, young_); }
HRESULT CoElast::get_Poisson(Vector3D** value) {
  if (!value) return E_POINTER;
  return CoVector3D::Make(poisson_[0], poisson_[1], poisson_[2], value);
}
HRESULT CoElast::put_Poisson(Vector3D* value) { return ReadVector(value, poisson_); }
HRESULT CoElast::get_Shear(double* value) { return Get(shear_, value); }
HRESULT CoElast::put_Shear(double value) {
  shear_ = value;
  return S_OK;
}

// ---- linear function

HRESULT CoLinFunc::Make(double c, double gx, double gy, LinFunc** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoLinFunc* function = MakeUnreferenced();
  if (!function) return kv::com::E_OUTOFMEMORY;
  function->coef_[0] = c;
  function->coef_[1] = gx;
  function->coef_[2] = gy;
  const HRESULT hr = function->QueryInterface(LinFunc::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(function);
  return hr;
}
HRESULT CoLinFunc::get_Coef0(double* value) { return Get(coef_[0], value); }
HRESULT CoLinFunc::put_Coef0(double value) {
  coef_[0] = value;
  return S_OK;
}
HRESULT CoLinFunc::get_Coef1(double* value) { return Get(coef_[1], value); }
HRESULT CoLinFunc::put_Coef1(double value) {
  coef_[1] = value;
  return S_OK;
}
HRESULT CoLinFunc::get_Coef2(double* value) { return Get(coef_[2], value); }
HRESULT CoLinFunc::put_Coef2(double value) {
  coef_[2] = value;
  return S_OK;
}

// The calls stop at the first failure, so on false some outputs may already be overwritten and
// none should be used.
bool ReadLinFunc(LinFunc* function, double* c, double* gx, double* gy) {
  if (!function) return false;
  kv::com::ComPtr<LinFunc> hold(function);
  return kv::com::Succeeded(function->get_Coef0(c)) && kv::com::Succeeded(function->get_Coef1(gx)) &&
         kv::com::Succeeded(function->get_Coef2(gy));
}

// ---- curve

HRESULT CoSpline::Bind(SplineMisc* curve, LabelBlock* owner, CurveSlot* slot, int code, double offset, bool bh,
                       CurveAxes axes, Spline** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoSpline* spline = MakeUnreferenced();
  if (!spline) return kv::com::E_OUTOFMEMORY;
  spline->curve_ = curve;
  spline->owner_ = kv::com::ComPtr<LabelBlock>(owner);
  spline->code_ = code;
  spline->offset_ = offset;
  spline->bh_ = bh;
  spline->axes_ = axes;
  const HRESULT hr = spline->QueryInterface(Spline::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(spline);
    return hr;
  }
  // A counted reference in the slot would close a cycle with owner_. Clone passes no slot, so an
  // enumerator copy does not replace the remembered object.
  if (slot) {
    slot->own.Reset(*out);
    slot->given.Reset();
  }
  return hr;
}

HRESULT CoSpline::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  // The collection is its own enumerator, so asking for one rewinds an enumeration already running
  // on this object.
  Reset();
  if (kv::com::Failed(QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(enumerator)))) return E_NOTIMPL;
  return S_OK;
}

HRESULT CoSpline::get_Item(const Variant& index, Point** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  // Refused before the conversion, because an empty VARIANT would convert to 0 and be reported as
  // out of range instead.
  if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
    return ReportAutomationError(ErrorIdInvalidArgument(), Spline::iid);
  Variant number;
  if (kv::com::Failed(kv::com::ChangeType(index, kv::com::VT_I4, &number))) return S_FALSE;  // points have no names
  const std::int32_t n = number.I4();
  if (!curve_ || n < 1 || n > curve_->Count()) return ReportAutomationError(ErrorIdIndexOutOfRange(), Spline::iid);
  const SplineMisc::splineNode* knot = curve_->GetKnot(n - 1);
  return CoPoint::Make(knot->x, static_cast<double>(knot->y) - offset_, item) == S_OK ? S_OK : S_FALSE;
}

HRESULT CoSpline::get_Count(std::int32_t* count) { return Get<std::int32_t>(curve_ ? curve_->Count() : 0, count); }

HRESULT CoSpline::get_Application(kv::com::IDispatch** application) {
  if (!application) return E_POINTER;
  *application = nullptr;
  IApplication* app = nullptr;
  const HRESULT hr = GetApplicationDispatch(&app);
  *application = app;
  return hr;
}

// Without an owner the answer is 10, just past the kinds 0-9, together with S_FALSE.
HRESULT CoSpline::get_Kind(std::int32_t* kind) {
  if (!kind) return E_POINTER;
  *kind = 10;
  return owner_ ? owner_->get_Kind(kind) : S_FALSE;
}

HRESULT CoSpline::get_Label(LabelBlock** label) {
  if (!label) return E_POINTER;
  *label = nullptr;
  if (!owner_) return S_FALSE;
  return owner_->QueryInterface(LabelBlock::iid, reinterpret_cast<void**>(label));
}

HRESULT CoSpline::get_CurveCode(std::int32_t* code) { return Get<std::int32_t>(code_, code); }

// The position (from 1) of the last knot at or left of x; 0 and S_FALSE left of all knots.
HRESULT CoSpline::IndexOf(double x, std::int32_t* index) {
  if (!index) return E_POINTER;
  *index = 0;
  if (!curve_ || curve_->Count() == 0) return S_FALSE;
  // Relies on knots sorted by x, so the first hit from the right is the answer: with knots at 1, 3
  // and 5, x = 4 stops at 3 and gives 2.
  for (int k = curve_->Count() - 1; k >= 0; --k)
    if (curve_->GetKnot(k)->x <= x) {
      *index = k + 1;
      return S_OK;
    }
  return S_FALSE;
}

// Expects y with the offset already added, because the rules apply to the stored value. With
// offset 10 and a y axis that must be positive, a client's y of -10 becomes 0 and is refused with
// the offset code.
HRESULT CoSpline::CheckPoint(double x, double y) const {
  const double values[2] = {x, y};
  const int rules[2] = {axes_.x, axes_.y};
  for (int axis = 0; axis < 2; ++axis) {
    if (rules[axis] == 1 && values[axis] < 0) return ReportAutomationError(kErrorNegativeOnAxis, Spline::iid);
    if (rules[axis] == 2 && !(values[axis] > 0))
      return ReportAutomationError(axis == 1 && offset_ > 0 ? kErrorNotPositiveWithOffset : kErrorNotPositiveOnAxis,
                                   Spline::iid);
  }
  return S_OK;
}

// S_FALSE means that there is no curve or the point could not be read. The index stays 0 unless a
// knot was set.
HRESULT CoSpline::Add(Point* point, std::int32_t* index) {
  if (!point) return E_POINTER;
  if (index) *index = 0;
  if (!curve_) return S_FALSE;
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  const HRESULT hr = CheckPoint(x, y + offset_);
  if (hr != S_OK) return hr;
  const int at = curve_->SetPoint(x, y + offset_);
  if (at < 0) return ReportAutomationError(ErrorIdBadArgumentValue(), Spline::iid);
  if (index) *index = at + 1;
  return S_OK;
}

// An index outside the curve is ignored and still answers S_OK.
HRESULT CoSpline::Remove(std::int32_t index) {
  if (curve_ && index >= 1 && index <= curve_->Count()) curve_->RemovePoint(index - 1);
  return S_OK;
}

// Going through get_Item gives the same index errors as reading and supplies the knot's x, which
// goes back to SetPoint with the new y.
HRESULT CoSpline::Set(std::int32_t index, double y) {
  kv::com::ComPtr<Point> point;
  const HRESULT found = get_Item(Variant::FromI4(index), point.Put());
  if (found != S_OK || !point) return found;
  double x = 0;
  point->get_X(&x);
  const HRESULT hr = CheckPoint(x, y + offset_);
  if (hr != S_OK) return hr;
  curve_->SetPoint(x, y + offset_);
  return S_OK;
}

HRESULT CoSpline::Check() {
  if (!curve_ || curve_->Count() < 2) return S_OK;
  const int n = curve_->Count();
  if (bh_) {
    // A segment is y + b t + c t^2 + d t^3 with t measured from its left knot. Rising knots are
    // not enough, since the cubic may dip between them, so the zeros of its slope b + 2 c t + 3 d
    // t^2 are sought too.
    for (int k = 0; k + 1 < n; ++k) {
      const SplineMisc::splineNode* a = curve_->GetKnot(k);
      const SplineMisc::splineNode* b = a->next;
      if (a->y >= b->y) return ReportAutomationError(kErrorNotMonotonic, Spline::iid);
      double roots[2];
      int count = 0;
      if (a->d != 0) {
        // A quarter of the slope's discriminant. With b = 1, c = -2 and d = 1 it is 1 and the
        // roots are 1 and 1/3, so a segment of length 2 is refused although its ends rise by 2.
        const double disc = a->c * a->c - 3 * a->b * a->d;
        if (disc >= 0) {
          const double s = std::sqrt(disc);
          roots[count++] = (s - a->c) * (1.0 / 3) / a->d;
          roots[count++] = (-a->c - s) * (1.0 / 3) / a->d;
        }
      } else if (a->c != 0) {
        roots[count++] = (-0.5 / a->c) * a->b;
      }
      const float h = b->x - a->x;
      for (int i = 0; i < count; ++i) {
        const double t = roots[i];
        // The last term is half the second derivative. Nonzero means the slope changes sign at t;
        // zero marks a flat inflection, where the curve still rises on both sides, and is allowed.
        if (t > 0 && t < h && 3 * a->d * t + a->c != 0) return ReportAutomationError(kErrorNotMonotonic, Spline::iid);
      }
    }
    return S_OK;
  }
  if (axes_.y == 0) return S_OK;
  const std::int32_t error = axes_.y == 2 ? kErrorCurveNotPositive : kErrorCurveNegative;
  const bool strict = axes_.y == 2;
  const SplineMisc::splineNode* first = curve_->First();
  if (axes_.x == 0) {
    // Left of the first knot the curve runs on as a straight line, so with x unbounded a rising
    // slope there would end below zero.
    if (first->b > 0) return ReportAutomationError(error, Spline::iid);
  } else {
    const double at0 = curve_->Evaluate(0);
    // Under the positive rule, a zero at x = 0 matters only if x = 0 is itself allowed (rule 1);
    // where x must be positive the curve merely approaches it.
    if (at0 < 0 || (at0 == 0 && axes_.x == 1 && strict)) return ReportAutomationError(error, Spline::iid);
  }
  for (int k = 0; k + 1 < n; ++k) {
    const SplineMisc::splineNode* a = curve_->GetKnot(k);
    double low = 0, high = 0;
    curve_->GetMinMax(a->x, a->next->x, low, high);
    if (low < 0 || (low == 0 && strict)) return ReportAutomationError(error, Spline::iid);
  }
  // The node before the first is taken as the last knot; a falling slope there would carry the
  // curve below zero further right.
  if (first->prev->b < 0) return ReportAutomationError(error, Spline::iid);
  return S_OK;
}

// Gives the ratio s/x, not the ordinate s, and the derivative of that ratio with respect to x
// squared, (slope - s/x) / (2 x^2). With x = 2, s = 6 and slope 4 the value is 3 and the
// derivative 1/8. The stored ordinates are used as they are, without the offset.
HRESULT CoSpline::Evaluate(double x, double* derivative, double* value) {
  if (!value) return E_POINTER;
  if (!curve_ || curve_->Count() == 0) {
    *value = curve_ ? curve_->emptyValue : 0;
    if (derivative) *derivative = 0;
    return S_OK;
  }
  const SplineMisc::splineNode* k = curve_->FindSegment(x);
  double s = 0, slope = 0;
  if (k == SplineMisc::BeforeFirst()) {
    const SplineMisc::splineNode* first = curve_->First();
    s = first->y + (x - first->x) * first->b;
    slope = first->b;
  } else {
    const double t = x - static_cast<double>(k->x);
    s = ((k->d * t + k->c) * t + k->b) * t + k->y;
    slope = (3 * k->d * t + 2 * k->c) * t + k->b;
  }
  *value = s / x;
  if (derivative) *derivative = (slope - *value) / ((x + x) * x);
  return S_OK;
}

HRESULT CoSpline::get_Offset(double* offset) { return Get(offset_, offset); }
// Moves no knots, only how they are shown: a stored y of 300 reads as 27 at offset 273 and as 300
// at offset 0.
HRESULT CoSpline::put_Offset(double offset) {
  offset_ = offset;
  return S_OK;
}
HRESULT CoSpline::get_Flag(VariantBool* flag) {
  return Get<VariantBool>(bh_ ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE, flag);
}
HRESULT CoSpline::put_Flag(VariantBool flag) {
  bh_ = flag != 0;
  return S_OK;
}

// Running off the end parks the cursor at -1, so knots added afterwards are not picked up until
// Reset.
const SplineMisc::splineNode* CoSpline::Step() {
  if (atStart_) {
    atStart_ = false;
    cursor_ = 0;
  }
  if (!curve_ || cursor_ < 0 || cursor_ >= curve_->Count()) {
    cursor_ = -1;
    return nullptr;
  }
  return curve_->GetKnot(cursor_++);
}

// Entries past the last knot stay empty: asking for 5 with 3 knots left fills 3, sets fetched to 3
// and answers S_FALSE.
HRESULT CoSpline::Next(std::uint32_t count, Variant* items, std::uint32_t* fetched) {
  if (!items) return E_POINTER;
  for (std::uint32_t i = 0; i < count; ++i) items[i] = Variant();
  std::uint32_t filled = 0;
  while (filled < count) {
    const SplineMisc::splineNode* knot = Step();
    if (!knot) break;
    kv::com::ComPtr<Point> point;
    CoPoint::Make(knot->x, static_cast<double>(knot->y) - offset_, point.Put());
    items[filled++] = Variant::FromDispatch(point.Get());
  }
  if (fetched) *fetched = filled;
  return filled == count ? S_OK : S_FALSE;
}

HRESULT CoSpline::Skip(std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (!Step()) return S_FALSE;
  return S_OK;
}

HRESULT CoSpline::Reset() {
  atStart_ = true;
  cursor_ = 0;
  return S_OK;
}

// Makes a second view of the same curve, not a copy of its knots, and carries the position over so
// that both go on from the same knot. The cast relies on Bind creating a CoSpline.
HRESULT CoSpline::Clone(kv::com::IEnumVARIANT** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  kv::com::ComPtr<Spline> copy;
  if (Bind(curve_, owner_.Get(), nullptr, code_, offset_, bh_, axes_, copy.Put()) != S_OK) return S_FALSE;
  auto* clone = static_cast<CoSpline*>(copy.Get());
  clone->atStart_ = atStart_;
  clone->cursor_ = cursor_;
  return copy->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(out));
}

// The target is cleared before the source is read, so a spline viewing this very curve would be
// found empty. Points that cannot be read are skipped without ending the copy, and the offset is
// added back because get_Item delivers y without it.
bool CopyCurveFromSpline(SplineMisc& curve, Spline* spline) {
  curve.Clear();
  if (!spline) return true;
  kv::com::ComPtr<Spline> hold(spline);
  std::int32_t count = 0;
  if (kv::com::Failed(spline->get_Count(&count))) return true;
  double offset = 0;
  spline->get_Offset(&offset);
  bool none = true;
  for (std::int32_t i = 1; i <= count; ++i) {
    kv::com::ComPtr<Point> point;
    if (spline->get_Item(Variant::FromI4(i), point.Put()) != S_OK || !point) continue;
    double x = 0, y = 0;
    if (!ReadPoint(point.Get(), &x, &y)) continue;
    if (curve.SetPoint(x, y + offset) >= 0) none = false;
  }
  curve.changed = 1;
  return none;
}

}  // namespace Autoplex
