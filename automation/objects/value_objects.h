#pragma once
// The value objects of the automation interface: a point, a rectangle, the physical constants
// and the model grid. Points, rectangles and constants hold their values themselves; a grid
// works on a grid record (metres) that its maker supplies, shown in the model's length unit.

#include <array>
#include <cstdint>

#include "automation/idl/autoplex.h"
#include "kit/format/float_rect.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;
using kv::com::VariantBool;

/// Metres per unit of a length-unit index 0..7 (mile 1609); 1 for any other index.
double LengthUnitFactorOf(int index);

class CoPoint final : public kv::com::Object<CoPoint, Point, kv::com::ISupportErrorInfo> {
public:
  /// A new point (x, y), counted, into *out.
  static HRESULT Make(double x, double y, Point** out);

  HRESULT get_X(double* value) override;
  HRESULT put_X(double value) override;
  HRESULT get_Y(double* value) override;
  HRESULT put_Y(double value) override;
  HRESULT get_Radius(double* value) override;
  HRESULT put_Radius(double value) override;
  HRESULT get_Angle(double* radians) override;
  HRESULT put_Angle(double radians) override;

private:
  double x_ = 0, y_ = 0;
};

/// Reads X and Y of any Point; false for a null point or a failing call.
bool ReadPoint(Point* point, double* x, double* y);

class CoRectangle final : public kv::com::Object<CoRectangle, Rectangle, kv::com::ISupportErrorInfo> {
public:
  /// A new rectangle holding r (left, top, right, bottom), counted, into *out.
  static HRESULT Make(const RectF& r, Rectangle** out);
  const RectF& Value() const { return r_; }

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Left(double* value) override;
  HRESULT put_Left(double value) override;
  HRESULT get_Bottom(double* value) override;
  HRESULT put_Bottom(double value) override;
  HRESULT get_Right(double* value) override;
  HRESULT put_Right(double value) override;
  HRESULT get_Top(double* value) override;
  HRESULT put_Top(double value) override;
  HRESULT get_TopRight(Point** point) override;
  HRESULT put_TopRight(Point* point) override;
  HRESULT get_BottomLeft(Point** point) override;
  HRESULT put_BottomLeft(Point* point) override;
  HRESULT get_Center(Point** point) override;
  HRESULT get_Height(double* value) override;
  HRESULT get_Width(double* value) override;
  HRESULT get_Size(Point** point) override;
  HRESULT get_IsEmpty(VariantBool* empty) override;
  HRESULT get_IsNull(VariantBool* null) override;
  HRESULT Deflate(double l, double b, double r, double t) override;
  HRESULT Inflate(double l, double b, double r, double t) override;
  HRESULT Normalize() override;
  HRESULT SetNull() override;
  HRESULT get_PtInRect(Point* point, VariantBool* inside) override;
  HRESULT get_RectInRect(Rectangle* other, VariantBool* inside) override;
  HRESULT Set(double l, double b, double r, double t) override;
  HRESULT get_Intersect(Rectangle* r1, Rectangle* r2, VariantBool* empty) override;
  HRESULT get_Union(Rectangle* r1, Rectangle* r2, VariantBool* empty) override;

private:
  bool IsEmptyValue() const;
  RectF r_ = EmptyRectF();
};

/// Reads Left, Right, Top and Bottom of any Rectangle, in that order; false when any fails.
bool ReadRectangle(Rectangle* rect, RectF* out);

class CoConstants final : public kv::com::Object<CoConstants, Constants, kv::com::ISupportErrorInfo> {
public:
  HRESULT get_Pi(double* value) override;
  HRESULT get_Mu0(double* value) override;
  HRESULT get_Epsilon0(double* value) override;
  HRESULT get_StefanBoltzmann(double* value) override;
  HRESULT get_SpeedOfLight(double* value) override;
  HRESULT get_ElectronMass(double* value) override;
  HRESULT get_ElectronCharge(double* value) override;
};

/// Three numbers, stored as given (no unit conversion).
class CoVector3D final : public kv::com::Object<CoVector3D, Vector3D, kv::com::ISupportErrorInfo> {
public:
  /// A new vector holding what the source's X, Y and Z answer, counted, into *out; the
  /// source's failure is returned (and no object) when a getter fails.
  static HRESULT Make(Vector3D* source, Vector3D** out);
  /// A new vector (x, y, z), counted, into *out.
  static HRESULT Make(double x, double y, double z, Vector3D** out);

  HRESULT get_X(double* value) override;
  HRESULT put_X(double value) override;
  HRESULT get_Y(double* value) override;
  HRESULT put_Y(double value) override;
  HRESULT get_Z(double* value) override;
  HRESULT put_Z(double value) override;

private:
  double x_ = 0, y_ = 0, z_ = 0;
};

/// The grid record: origin x, origin y, step x, step y, in metres.
using GridRecord = std::array<double, 4>;

class CoGrid final : public kv::com::Object<CoGrid, Grid, kv::com::ISupportErrorInfo> {
public:
  /// A grid over the record, shown in the unit the index points at (neither owned).
  static HRESULT Make(GridRecord* record, const std::int32_t* lengthUnit, Grid** out);

  HRESULT get_Application(IApplication** application) override;
  HRESULT get_Origin(Point** point) override;
  HRESULT put_Origin(Point* point) override;
  HRESULT get_Step(Point** point) override;
  HRESULT put_Step(Point* point) override;
  HRESULT get_Snap(Point* point, Point** snapped) override;

private:
  double Factor() const;
  GridRecord* record_ = nullptr;
  const std::int32_t* lengthUnit_ = nullptr;
};

}  // namespace Autoplex
