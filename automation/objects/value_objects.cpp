/*
 * Implements the small geometric and constant value objects of the automation interface: points,
 * rectangles, the drawing grid and 3D vectors. Their arguments arrive as interface pointers and
 * are read through getters, so a method works on copied numbers rather than on the caller's
 * object. Points and vectors hold doubles, whereas a rectangle stores single-precision sides and
 * rounds what it is given. The grid owns no data: it reads and writes a record that belongs to
 * someone else, converting between stored lengths and the current length unit on the way.
 */
#include "automation/objects/value_objects.h"

#include <cfloat>
#include <cmath>

#include "automation/objects/application_object.h"
#include "common/geometry_helpers.h"
#include "core/numerics/physical_constants.h"
#include "kit/format/rounding.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

// COM Automation has its own boolean, in which true is -1 rather than 1, so a C++ bool goes
// through the named constants.
VariantBool Bool(bool value) { return value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

// Degrees of the point's direction; 0 at the origin.
double AngleDegrees(double x, double y) { return x == 0 && y == 0 ? 0.0 : std::atan2(y, x) * kDegreesPerRadian; }

bool IsZeroToDigits(float v) { return EqualToDigits(v, 0.0, 5); }

}  // namespace

double LengthUnitFactorOf(int index) {
  static constexpr double kFactors[] = {1, 0.001, 0.01, 1000, 0.0254, 0.3048, 1609, 1e-6};
  // The bound 8 has to follow the length of the table. An index outside it gives factor 1, which
  // leaves lengths unscaled and keeps later divisions by the factor away from zero.
  return index >= 0 && index < 8 ? kFactors[index] : 1.0;
}

// Point

HRESULT CoPoint::Make(double x, double y, Point** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The object starts without a reference and gets its first one from QueryInterface. If that
  // fails nothing else can release it, hence the explicit destruction below.
  CoPoint* point = MakeUnreferenced();
  if (!point) return kv::com::E_OUTOFMEMORY;
  point->x_ = x;
  point->y_ = y;
  const HRESULT hr = point->QueryInterface(Point::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(point);
  return hr;
}

HRESULT CoPoint::get_X(double* value) {
  if (!value) return E_POINTER;
  *value = x_;
  return S_OK;
}
HRESULT CoPoint::put_X(double value) {
  x_ = value;
  return S_OK;
}
HRESULT CoPoint::get_Y(double* value) {
  if (!value) return E_POINTER;
  *value = y_;
  return S_OK;
}
HRESULT CoPoint::put_Y(double value) {
  y_ = value;
  return S_OK;
}
HRESULT CoPoint::get_Radius(double* value) {
  if (!value) return E_POINTER;
  *value = x_ == 0 && y_ == 0 ? 0.0 : std::hypot(x_, y_);
  return S_OK;
}
HRESULT CoPoint::put_Radius(double value) {
  // The direction is read before the coordinates change and is kept: radius 10 turns (3, 4) into
  // (6, 8). The origin has direction 0, so a radius of 5 set there gives (5, 0).
  const double a = AngleDegrees(x_, y_);
  x_ = value * kv::common::CosDeg(a);
  y_ = value * kv::common::SinDeg(a);
  return S_OK;
}
HRESULT CoPoint::get_Angle(double* radians) {
  if (!radians) return E_POINTER;
  *radians = AngleDegrees(x_, y_) * kRadiansPerDegree;
  return S_OK;
}
HRESULT CoPoint::put_Angle(double radians) {
  // Turns the point about the origin at its present distance. A point at the origin stays there,
  // and the angle is not remembered.
  const double d = x_ == 0 && y_ == 0 ? 0.0 : std::hypot(x_, y_);
  const double a = radians * kDegreesPerRadian;
  x_ = d * kv::common::CosDeg(a);
  y_ = d * kv::common::SinDeg(a);
  return S_OK;
}

// False for a null pointer or a failed getter. X may already have been written when Y fails, so
// the outputs are meaningful only after true; the callers here read into locals for that reason.
bool ReadPoint(Point* point, double* x, double* y) {
  if (!point) return false;
  return kv::com::Succeeded(point->get_X(x)) && kv::com::Succeeded(point->get_Y(y));
}

// Rectangle

HRESULT CoRectangle::Make(const RectF& r, Rectangle** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoRectangle* rect = MakeUnreferenced();
  if (!rect) return kv::com::E_OUTOFMEMORY;
  rect->r_ = r;
  const HRESULT hr = rect->QueryInterface(Rectangle::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(rect);
  return hr;
}

bool ReadRectangle(Rectangle* rect, RectF* out) {
  if (!rect) return false;
  // Reads into locals first, so *out changes only when the four sides were obtained. The sides are
  // then narrowed to float in the order left, top, right, bottom.
  double l = 0, r = 0, t = 0, b = 0;
  if (kv::com::Failed(rect->get_Left(&l)) || kv::com::Failed(rect->get_Right(&r)) ||
      kv::com::Failed(rect->get_Top(&t)) || kv::com::Failed(rect->get_Bottom(&b)))
    return false;
  *out = RectF{static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b)};
  return true;
}

HRESULT CoRectangle::get_Application(IApplication** application) { return GetApplicationDispatch(application); }

// Generates the getter and setter of one side. The setter rounds to float, so 0.1 reads back as
// about 0.1000000015. Sides are not reordered, which means a setter can leave left beyond right
// until Normalize is called.
#define KV_RECT_SIDE(Name, field)                    \
  HRESULT CoRectangle::get_##Name(double* value) {   \
    if (!value) return E_POINTER;                    \
    *value = r_.field;                               \
    return S_OK;                                     \
  }                                                  \
  HRESULT CoRectangle::put_##Name(double value) {    \
    r_.field = static_cast<float>(value);            \
    return S_OK;                                     \
  }
KV_RECT_SIDE(Left, left)
KV_RECT_SIDE(Bottom, bottom)
KV_RECT_SIDE(Right, right)
KV_RECT_SIDE(Top, top)
#undef KV_RECT_SIDE

HRESULT CoRectangle::get_TopRight(Point** point) { return CoPoint::Make(r_.right, r_.top, point); }
HRESULT CoRectangle::put_TopRight(Point* point) {
  double x = 0, y = 0;
  // An unreadable point leaves the rectangle untouched and reports S_FALSE. Otherwise one corner
  // moves and the opposite one stays, so the size changes.
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  r_.right = static_cast<float>(x);
  r_.top = static_cast<float>(y);
  return S_OK;
}
HRESULT CoRectangle::get_BottomLeft(Point** point) { return CoPoint::Make(r_.left, r_.bottom, point); }
HRESULT CoRectangle::put_BottomLeft(Point* point) {
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  r_.left = static_cast<float>(x);
  r_.bottom = static_cast<float>(y);
  return S_OK;
}
HRESULT CoRectangle::get_Center(Point** point) {
  // Computed in float like the sides, and widened only when the point is made.
  const float cx = (r_.left + r_.right) * 0.5f;
  const float cy = (r_.top + r_.bottom) * 0.5f;
  return CoPoint::Make(cx, cy, point);
}
HRESULT CoRectangle::get_Height(double* value) {
  if (!value) return E_POINTER;
  *value = r_.bottom - r_.top;
  return S_OK;
}
HRESULT CoRectangle::get_Width(double* value) {
  if (!value) return E_POINTER;
  *value = r_.right - r_.left;
  return S_OK;
}
HRESULT CoRectangle::get_Size(Point** point) { return CoPoint::Make(r_.right - r_.left, r_.bottom - r_.top, point); }

bool CoRectangle::IsEmptyValue() const {
  // Besides what IsEmptyRectF reports, a rectangle counts as empty when its width or height
  // compares equal to zero through the rounding helper, so a thin sliver left by float arithmetic
  // can qualify.
  return IsEmptyRectF(r_) || IsZeroToDigits(r_.right - r_.left) || IsZeroToDigits(r_.bottom - r_.top);
}

HRESULT CoRectangle::get_IsEmpty(VariantBool* empty) {
  if (!empty) return E_POINTER;
  *empty = Bool(IsEmptyValue());
  return S_OK;
}
HRESULT CoRectangle::get_IsNull(VariantBool* null) {
  if (!null) return E_POINTER;
  *null = Bool(IsEmptyRectF(r_) || (IsZeroToDigits(r_.left) && IsZeroToDigits(r_.top) && IsZeroToDigits(r_.right) &&
                                    IsZeroToDigits(r_.bottom)));
  return S_OK;
}
// Positive amounts move the sides inward, which for the bottom means subtracting and for the top
// adding. Left 0 and right 10 with amounts 1 and 2 become 1 and 8. Nothing stops the sides from
// crossing when the amounts exceed the size. The argument order is left, bottom, right, top.
HRESULT CoRectangle::Deflate(double l, double b, double r, double t) {
  r_.left = static_cast<float>(r_.left + l);
  r_.bottom = static_cast<float>(r_.bottom - b);
  r_.right = static_cast<float>(r_.right - r);
  r_.top = static_cast<float>(r_.top + t);
  return S_OK;
}
// Growing is shrinking by negated amounts, so both share one set of sign rules.
HRESULT CoRectangle::Inflate(double l, double b, double r, double t) { return Deflate(-l, -b, -r, -t); }
HRESULT CoRectangle::Normalize() {
  kv::common::NormalizeRectF(r_);
  return S_OK;
}
HRESULT CoRectangle::SetNull() { return Set(0, 0, 0, 0); }
HRESULT CoRectangle::get_PtInRect(Point* point, VariantBool* inside) {
  if (!inside) return E_POINTER;
  double x = 0, y = 0;
  // A point that cannot be read is tested as (0, 0), so the answer is true when the rectangle
  // covers the origin.
  if (!ReadPoint(point, &x, &y)) x = y = 0;
  // The point is rounded to float like the sides. Without that, x = 0.1 would miss a left side set
  // to 0.1, because the stored side is slightly larger than the double. Points on the border count
  // as inside.
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  *inside = Bool(r_.left <= fx && fx <= r_.right && r_.top <= fy && fy <= r_.bottom);
  return S_OK;
}
HRESULT CoRectangle::get_RectInRect(Rectangle* other, VariantBool* inside) {
  if (!inside) return E_POINTER;
  RectF o = EmptyRectF();
  if (!ReadRectangle(other, &o)) o = EmptyRectF();
  // Borders are inclusive, so a rectangle lies inside itself. Each side of the other rectangle is
  // checked by itself, which makes the answer independent of whether its sides are in order.
  auto within = [](float v, float a, float b) { return a <= v && v <= b; };
  *inside = Bool(within(o.left, r_.left, r_.right) && within(o.right, r_.left, r_.right) &&
                 within(o.top, r_.top, r_.bottom) && within(o.bottom, r_.top, r_.bottom));
  return S_OK;
}
HRESULT CoRectangle::Set(double l, double b, double r, double t) {
  r_.left = static_cast<float>(l);
  r_.bottom = static_cast<float>(b);
  r_.right = static_cast<float>(r);
  r_.top = static_cast<float>(t);
  return S_OK;
}
// Although shaped like a getter, this stores the intersection in this rectangle and returns
// whether the result is empty.
HRESULT CoRectangle::get_Intersect(Rectangle* r1, Rectangle* r2, VariantBool* empty) {
  if (!empty) return E_POINTER;
  RectF a, b;
  // Both operands are copied before r_ changes, so either may be this very object. If one cannot
  // be read, r_ stays as it was and the flag below describes the old contents.
  if (ReadRectangle(r1, &a) && ReadRectangle(r2, &b)) {
    kv::common::IntersectRectF(r_, a, b);
    // An empty result is reduced to zeros, so no leftover sides remain visible through the
    // getters.
    if (IsEmptyRectF(r_)) r_ = RectF{0, 0, 0, 0};
  }
  *empty = Bool(IsEmptyValue());
  return S_OK;
}
HRESULT CoRectangle::get_Union(Rectangle* r1, Rectangle* r2, VariantBool* empty) {
  if (!empty) return E_POINTER;
  RectF a, b;
  if (ReadRectangle(r1, &a) && ReadRectangle(r2, &b)) {
    // Works like the intersection, with the result kept in this rectangle, but takes the enclosing
    // rectangle of the two operands.
    kv::common::UnionRectF(r_, a, b);
    if (IsEmptyRectF(r_)) r_ = RectF{0, 0, 0, 0};
  }
  *empty = Bool(IsEmptyValue());
  return S_OK;
}

// Constants

#define KV_CONSTANT(Name, value_)                 \
  HRESULT CoConstants::get_##Name(double* value) { \
    if (!value) return E_POINTER;                  \
    *value = value_;                               \
    return S_OK;                                   \
  }
// Physical values are in SI units, and the electron charge carries its negative sign.
KV_CONSTANT(Pi, 3.141592653589793)
KV_CONSTANT(Mu0, 1.2566370614359173e-06)
KV_CONSTANT(Epsilon0, kv::physics::kEpsilon0)
KV_CONSTANT(StefanBoltzmann, 5.6703e-08)
KV_CONSTANT(SpeedOfLight, 299792458.0)
KV_CONSTANT(ElectronMass, 9.109389754e-31)
KV_CONSTANT(ElectronCharge, -1.602177334e-19)
#undef KV_CONSTANT

// Grid

HRESULT CoGrid::Make(GridRecord* record, const std::int32_t* lengthUnit, Grid** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoGrid* grid = MakeUnreferenced();
  if (!grid) return kv::com::E_OUTOFMEMORY;
  // The grid keeps both pointers without copying, so the record and the unit index must outlive
  // it. The record must not be null, as the accessors dereference it unchecked; a null unit
  // pointer means factor 1.
  grid->record_ = record;
  grid->lengthUnit_ = lengthUnit;
  const HRESULT hr = grid->QueryInterface(Grid::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(grid);
  return hr;
}

// Looks the unit up at each call, so a change of unit shows in the next read while the stored
// record stays the same.
double CoGrid::Factor() const { return LengthUnitFactorOf(lengthUnit_ ? *lengthUnit_ : 0); }

HRESULT CoGrid::get_Application(IApplication** application) { return GetApplicationDispatch(application); }
HRESULT CoGrid::get_Origin(Point** point) {
  // Slots 0 and 1 hold the origin, 2 and 3 the step. Reading divides by the factor and writing
  // multiplies: with factor 0.001 a stored 0.05 is reported as 50.
  const double f = Factor();
  return CoPoint::Make((*record_)[0] / f, (*record_)[1] / f, point);
}
HRESULT CoGrid::put_Origin(Point* point) {
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  const double f = Factor();
  (*record_)[0] = x * f;
  (*record_)[1] = y * f;
  return S_OK;
}
HRESULT CoGrid::get_Step(Point** point) {
  const double f = Factor();
  return CoPoint::Make((*record_)[2] / f, (*record_)[3] / f, point);
}
HRESULT CoGrid::put_Step(Point* point) {
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  const double f = Factor();
  (*record_)[2] = x * f;
  (*record_)[3] = y * f;
  return S_OK;
}
HRESULT CoGrid::get_Snap(Point* point, Point** snapped) {
  if (!snapped) return E_POINTER;
  *snapped = nullptr;
  double x = 0, y = 0;
  if (!ReadPoint(point, &x, &y)) return S_FALSE;
  const double f = Factor();
  // A step of zero means no grid along that axis, so the coordinate passes through; the axes are
  // treated separately.
  auto snap = [](double value, double origin, double step) {
    return step == 0 ? value : origin + RoundToMultiple(value - origin, step);
  };
  // Snapping happens in stored units and the result is converted back. With factor 0.001, origin 0
  // and step 0.01, an x of 20 becomes 0.02, already a multiple, and returns as 20.
  const double sx = snap(x * f, (*record_)[0], (*record_)[2]);
  const double sy = snap(y * f, (*record_)[1], (*record_)[3]);
  return CoPoint::Make(sx / f, sy / f, snapped);
}

// ---- vector -------------------------------------------------------------------------------

HRESULT CoVector3D::Make(double x, double y, double z, Vector3D** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoVector3D* vector = MakeUnreferenced();
  if (!vector) return kv::com::E_OUTOFMEMORY;
  const HRESULT hr = vector->QueryInterface(Vector3D::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    DestroyUnreferenced(vector);
    return hr;
  }
  vector->x_ = x;
  vector->y_ = y;
  vector->z_ = z;
  return hr;
}

// Copies a vector through its interface, so the source need not be a CoVector3D. The result is an
// independent object.
HRESULT CoVector3D::Make(Vector3D* source, Vector3D** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_POINTER;
  double x = 0, y = 0, z = 0;
  // The braces evaluate the three getters left to right before the loop starts, so they are all
  // called even if the first fails; the first failure is then returned and *out stays null.
  for (HRESULT hr : {source->get_X(&x), source->get_Y(&y), source->get_Z(&z)})
    if (kv::com::Failed(hr)) return hr;
  return Make(x, y, z, out);
}

HRESULT CoVector3D::get_X(double* value) {
  if (!value) return E_POINTER;
  *value = x_;
  return S_OK;
}
HRESULT CoVector3D::put_X(double value) {
  x_ = value;
  return S_OK;
}
HRESULT CoVector3D::get_Y(double* value) {
  if (!value) return E_POINTER;
  *value = y_;
  return S_OK;
}
HRESULT CoVector3D::put_Y(double value) {
  y_ = value;
  return S_OK;
}
HRESULT CoVector3D::get_Z(double* value) {
  if (!value) return E_POINTER;
  *value = z_;
  return S_OK;
}
HRESULT CoVector3D::put_Z(double value) {
  z_ = value;
  return S_OK;
}

}  // namespace Autoplex
