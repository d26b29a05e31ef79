/*
 * Turns a coordinate pair into an automation point object that reports the field values there. The
 * MakeFieldPoint overloads choose a class from the type of link and, where it matters, the kind of
 * document, and MakePlaced then sets X and Y as a client would. Setting a coordinate runs
 * FieldPointCore::Evaluate, which calls the family's Place to find the mesh block and keep the
 * values in the object. Many getters read that kept copy, so they still answer after the document
 * closes. Others go back to the document through the shared link and give zero when it has gone.
 */
#include "automation/results/field_points.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <complex>

#include "automation/errors/automation_errors.h"
#include "automation/objects/value_objects.h"
#include "automation/objects/result_values.h"
#include "common/geometry_helpers.h"
#include "kit/format/temperature_units.h"
#include "platform/com/core/object.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/generaldoc/general_document.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "post/stressdoc/stress_document.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VariantBool;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;
// One over the square root of two, which turns an amplitude into an RMS value: 10 becomes about
// 7.07.
constexpr double kRms = 0.7071067811865;

// The result lies between -180 and 180 degrees. The origin is given the angle 0, which put_Radius
// relies on.
double AngleDegrees(double x, double y) { return x == 0 && y == 0 ? 0.0 : std::atan2(y, x) * kDegreesPerRadian; }

HRESULT Out(double value, double* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
// The three object helpers below and here share one rule: a null output is an error, while a value
// object that cannot be made gives S_FALSE.
HRESULT PointOut(double x, double y, Point** out) {
  if (!out) return E_POINTER;
  return kv::com::Succeeded(CoPoint::Make(x, y, out)) ? S_OK : S_FALSE;
}
HRESULT DMatrixOut(double xx, double yy, DMatrix** out) {
  if (!out) return E_POINTER;
  return kv::com::Succeeded(CoDMatrix::Make(xx, yy, out)) ? S_OK : S_FALSE;
}
HRESULT HMatrixOut(double xx, double yy, double xy, HMatrix** out) {
  if (!out) return E_POINTER;
  return kv::com::Succeeded(CoHMatrix::Make(xx, yy, xy, out)) ? S_OK : S_FALSE;
}

// True when every value is 0 or every value is the undefined marker.
template <class Values>
bool AllEmpty(const Values& v) {
  // A mixture of zeros and markers does not count as empty. Both Reset and a placement outside the
  // mesh fill the values with zeros, so both read as empty afterwards.
  return std::all_of(v.begin(), v.end(), [](float f) { return f == 0; }) ||
         std::all_of(v.begin(), v.end(), [](float f) { return f == FLT_MAX; });
}

// The Point part and the shared FieldPoint methods of every field point; Derived supplies
// Place(x, y) (evaluates; true inside the mesh), Alive(), and the family's FieldPoint values.
template <class Derived, class Itf, class... More>
class FieldPointCore : public kv::com::Object<Derived, Itf, More...> {
public:
  HRESULT get_X(double* value) override { return Out(x_, value); }
  HRESULT put_X(double value) override {
    // The coordinate is stored before evaluation, so it is kept even when the new place is outside
    // the mesh. Moving a point by X and then Y evaluates twice, first at the new X with the old Y.
    x_ = value;
    return Evaluate();
  }
  HRESULT get_Y(double* value) override { return Out(y_, value); }
  HRESULT put_Y(double value) override {
    y_ = value;
    return Evaluate();
  }
  HRESULT get_Radius(double* value) override { return Out(x_ == 0 && y_ == 0 ? 0.0 : std::hypot(x_, y_), value); }
  HRESULT put_Radius(double r) override {
    // The angle is kept while the distance changes: (3, 4) with radius 10 becomes about (6, 8). At
    // the origin the angle counts as 0, so radius 5 moves the point to (5, 0). The angle must be
    // read before x_ is overwritten.
    const double a = AngleDegrees(x_, y_);
    x_ = r * kv::common::CosDeg(a);
    y_ = r * kv::common::SinDeg(a);
    return Evaluate();
  }
  HRESULT get_Angle(double* radians) override { return Out(AngleDegrees(x_, y_) * kRadiansPerDegree, radians); }
  HRESULT put_Angle(double radians) override {
    // The distance is kept and the point turns about the origin: (2, 0) with half of pi becomes
    // about (0, 2). A point at the origin has distance 0 and stays there. Clients use radians,
    // while the helpers below take degrees.
    const double r = x_ == 0 && y_ == 0 ? 0.0 : std::hypot(x_, y_);
    const double a = radians * kDegreesPerRadian;
    x_ = r * kv::common::CosDeg(a);
    y_ = r * kv::common::SinDeg(a);
    return Evaluate();
  }

  /// Evaluates at the stored coordinates: S_OK inside the mesh, S_FALSE outside; message 10032
  /// when the document has gone (the values stay).
  HRESULT Evaluate() {
    // The derived class is known at compile time, so Alive and Place are called without being
    // virtual. Alive must come first because Place dereferences the document unchecked.
    Derived& self = static_cast<Derived&>(*this);
    if (!self.Alive()) return ReportAutomationError(kErrorDocumentClosed, FieldPoint::iid);
    // The mesh lookup works in float, but x_ and y_ stay double, so a client reads back what it
    // set and not a rounded value.
    return self.Place(static_cast<float>(x_), static_cast<float>(y_)) ? S_OK : S_FALSE;
  }

protected:
  double x_ = 0, y_ = 0;
};

// General postprocessor.

template <class Derived, class Itf>
class GeneralPoint : public FieldPointCore<Derived, Itf> {
public:
  // The link is shared and can outlive the document, in which case its doc pointer is null. Both
  // have to be tested.
  bool Alive() const { return link_ && link_->doc; }
  bool Place(float x, float y) {
    const kv::post::ResultsDocument& doc = *link_->doc;
    kv::post::MeshLocation where;
    const int found = doc.FindBlockAt(x, y, &where);
    // Either a negative result or a negative block means that no mesh block holds the point. The
    // block is later cast to an unsigned index, so it must not get past here below zero.
    if (found < 0 || where.block < 0) return Undefined();
    const kv::post::PointRecord record = doc.RecordAt(where, x, y);
    v_ = doc.ComputePointValues(static_cast<std::size_t>(where.block), record);
    // The first value carries the undefined marker when the block has no values at this point. By
    // now v_ is already overwritten, so Undefined has to clear it.
    if (v_[0] == FLT_MAX) return Undefined();
    // From here on the placement has succeeded. Block, record and coefficients are stored
    // together, so that they describe the same point as v_.
    block_ = where.block;
    record_ = record;
    k_ = doc.MaterialCoefficients(static_cast<std::size_t>(block_), record);
    // Remembered for get_K, which reports zeros for a block without data instead of the
    // coefficients computed above.
    hasLabel_ = doc.BlockData(static_cast<std::size_t>(block_)) != nullptr;
    return true;
  }

  HRESULT get_Potential(double* value) override { return Out(v_[0], value); }
  HRESULT get_Grad(Point** value) override { return PointOut(v_[2], v_[3], value); }
  HRESULT get_KGrad(Point** value) override { return PointOut(v_[5], v_[6], value); }
  HRESULT get_K(DMatrix** value) override {
    const bool known = block_ >= 0 && hasLabel_;
    return DMatrixOut(known ? k_[0] : 0.0, known ? k_[1] : 0.0, value);
  }
  HRESULT get_Energy(double* value) override { return Out(v_[8], value); }
  HRESULT Reset() override {
    // Only the values are cleared; the coordinates and the block stay as they are until the next
    // evaluation.
    v_.fill(0);
    return S_OK;
  }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    if (!empty) return E_POINTER;
    *empty = AllEmpty(v_) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return S_OK;
  }

  std::shared_ptr<GeneralLink> link_;

protected:
  // Leaves zeros instead of the marker, and a block of -1 that makes the material getters report
  // zero. It returns false so that Place can return it directly, which Evaluate turns into
  // S_FALSE.
  bool Undefined() {
    v_.fill(0);
    block_ = -1;
    return false;
  }
  double V(int i) const { return v_[static_cast<std::size_t>(i)]; }

  kv::post::LocalValues v_{};
  std::array<float, 2> k_{0, 0};
  kv::post::PointRecord record_{};
  int block_ = -1;
  bool hasLabel_ = false;
};

// Adds nothing to the general values; MakeFieldPoint uses it for the document kinds that have no
// class of their own.
class CoFieldPoint final : public GeneralPoint<CoFieldPoint, FieldPoint> {};

// The first four getters are other names for the general values, so a change to get_Grad or
// get_KGrad also shows here. The temperature has its own slot.
class CoFieldPointCF final : public GeneralPoint<CoFieldPointCF, FieldPointCF> {
public:
  HRESULT get_Voltage(double* value) override { return get_Potential(value); }
  HRESULT get_Strength(Point** value) override { return get_Grad(value); }
  HRESULT get_CurrentDensity(Point** value) override { return get_KGrad(value); }
  HRESULT get_Conductivity(DMatrix** value) override { return get_K(value); }
  HRESULT get_Temperature(double* value) override { return Out(V(26), value); }
};

class CoFieldPointES final : public GeneralPoint<CoFieldPointES, FieldPointES> {
public:
  HRESULT get_Voltage(double* value) override { return get_Potential(value); }
  HRESULT get_Strength(Point** value) override { return get_Grad(value); }
  HRESULT get_ElectricDisplacement(Point** value) override { return get_KGrad(value); }
  HRESULT get_Permittivity(DMatrix** value) override { return get_K(value); }
  // Slots 9, 10 and 11 go out in the order xx, yy, xy.
  HRESULT get_FieldGradient(HMatrix** value) override { return HMatrixOut(V(9), V(10), V(11), value); }
};

// These getters read single slots of the array filled by the last placement. They need no
// document, and outside the mesh they give 0.
class CoFieldPointTE final : public GeneralPoint<CoFieldPointTE, FieldPointTE> {
public:
  HRESULT get_JTotal(double* value) override { return Out(V(14), value); }
  HRESULT get_JEddy(double* value) override { return Out(V(16), value); }
  HRESULT get_JSource(double* value) override { return Out(V(15), value); }
  HRESULT get_Conductivity(double* value) override { return Out(V(24), value); }
  HRESULT get_Losses(double* value) override { return Out(V(23), value); }
  HRESULT get_Temperature(double* value) override { return Out(V(26), value); }
};

class CoFieldPointTV final : public GeneralPoint<CoFieldPointTV, FieldPointTV> {
public:
  HRESULT get_Voltage(double* value) override { return get_Potential(value); }
  HRESULT get_Strength(Point** value) override { return get_Grad(value); }
  HRESULT get_ElectricDisplacement(Point** value) override { return get_KGrad(value); }
  HRESULT get_Permittivity(DMatrix** value) override { return get_K(value); }
  HRESULT get_FieldGradient(HMatrix** value) override { return HMatrixOut(V(9), V(10), V(11), value); }
  HRESULT get_Current(Point** value) override { return PointOut(V(18), V(19), value); }
  HRESULT get_DisplacementCurrent(Point** value) override { return PointOut(V(21), V(22), value); }
  HRESULT get_Losses(double* value) override { return Out(V(23), value); }
  HRESULT get_Conductivity(DMatrix** value) override {
    if (!value) return E_POINTER;
    double sigma = 0;
    // Unlike the other getters of this class, this one asks the document at the time of the call,
    // using the block and record kept by Place. It therefore tests Alive again and gives zero when
    // the document has gone.
    if (block_ >= 0 && hasLabel_ && Alive())
      sigma = link_->doc->ConductivityAtPoint(static_cast<std::size_t>(block_), record_);
    // One scalar fills both diagonal entries, so the matrix reported is the same in both
    // directions.
    return DMatrixOut(sigma, sigma, value);
  }
};

// Stress postprocessor.

class CoFieldPointSA final : public FieldPointCore<CoFieldPointSA, FieldPointSA> {
public:
  bool Alive() const { return link_ && link_->doc; }
  bool Place(float x, float y) {
    const DavuZaduzStress::ShowDoc& doc = *link_->doc;
    int block = -1;
    // A document that is not open gives zeroed values and leaves block at -1, so the next test
    // treats it like a point outside the mesh.
    v_ = doc.IsOpen() ? doc.EvaluateAtPoint(x, y, &block) : DavuZaduzStress::LocalValues{};
    if (!doc.IsOpen() || block < 0 || v_[0] == FLT_MAX) {
      v_.fill(0);
      block_ = -1;
      return false;
    }
    block_ = block;
    const DavuZaduzStress::StressBlockRecord* record = doc.BlockRecord(static_cast<std::size_t>(block));
    // A block without a record still counts as a valid place; only its elastic coefficients are
    // reported as 0.
    e_[0] = record ? record->elastic[0] : 0.0;
    e_[1] = record ? record->elastic[1] : 0.0;
    return true;
  }

  HRESULT get_Potential(double* value) override { return Out(V(0), value); }
  HRESULT get_Grad(Point** value) override { return PointOut(V(15), V(16), value); }
  HRESULT get_KGrad(Point** value) override { return PointOut(V(9), V(10), value); }
  HRESULT get_K(DMatrix** value) override {
    return DMatrixOut(block_ >= 0 ? e_[0] : 0.0, block_ >= 0 ? e_[1] : 0.0, value);
  }
  // No energy is computed for this family, so the property reads as 0 at every point.
  HRESULT get_Energy(double* value) override { return Out(0.0, value); }
  HRESULT Reset() override {
    v_.fill(0);
    return S_OK;
  }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    if (!empty) return E_POINTER;
    *empty = AllEmpty(v_) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Displacement(Point** value) override { return PointOut(V(12), V(13), value); }
  HRESULT get_Strain(HMatrix** value) override { return HMatrixOut(V(15), V(16), V(17), value); }
  HRESULT get_StrainZ(double* value) override { return Out(V(20), value); }
  HRESULT get_Stress(HMatrix** value) override { return HMatrixOut(V(9), V(10), V(11), value); }
  HRESULT get_StressZ(double* value) override { return Out(V(8), value); }
  HRESULT get_VonMises(double* value) override { return Out(V(2), value); }
  HRESULT get_Tresca(double* value) override { return Out(V(1), value); }
  HRESULT get_Mohr(double* value) override { return Out(V(3), value); }
  HRESULT get_Prager(double* value) override { return Out(V(4), value); }
  HRESULT get_TsaiHill(double* value) override { return Out(V(5), value); }
  HRESULT get_Temperature(double* value) override { return Out(V(14), value); }

  std::shared_ptr<StressLink> link_;

private:
  double V(int i) const { return v_[static_cast<std::size_t>(i)]; }
  DavuZaduzStress::LocalValues v_{};
  double e_[2] = {0, 0};
  int block_ = -1;
};

// Harmonic postprocessor.

using DavuZaduzEddy::AcEvaluator;
using DavuZaduzEddy::CVector;
using DavuZaduzEddy::Phasor;

// A phasor in a mode: 0 at the phase, 1 RMS, 2 amplitude.
double InMode(const AcEvaluator& e, Phasor z, int mode) {
  // For the phasor 3+4i the amplitude is 5 and the RMS value about 3.54. The value for mode 0
  // depends on the phase held by the evaluator's document.
  if (mode == 0) return e.AtPhase(z);
  return mode == 1 ? std::abs(z) * kRms : std::abs(z);
}

// Place works out the potential, gradient and flux for all three modes and keeps them, so a client
// can switch Mode and read again without a new evaluation. The complex getters use the kept point
// p_ instead, some of them with the document's help.
template <class Derived, class Itf>
class HarmonicPoint : public FieldPointCore<Derived, Itf, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {FieldPoint::iid, Itf::iid};

  bool Alive() const { return link_ && link_->doc; }
  bool Place(float x, float y) {
    const DavuZaduzEddy::ShowDoc& doc = *link_->doc;
    // The model is only consulted in an open document, so this test has to stay ahead of Locate.
    if (!doc.IsOpen()) return Undefined();
    const kv::post::hs::Location at = doc.Model().Locate(x, y);
    if (at.block < 0) return Undefined();
    const AcEvaluator e(doc);
    const DavuZaduzEddy::AcPoint p = doc.PointAt(at, x, y);
    v_ = e.ComputePointValues(at.block, p);
    if (v_[0] == FLT_MAX) return Undefined();
    block_ = at.block;
    // p_ must be stored before Field() is called below, because Field() reads its components from
    // p_. Otherwise the gradient would belong to the previous point.
    p_ = p;
    // The phase is taken at placement. If the document's phase changes later, the stored mode 0
    // values and the phase given to complex results stay as they were until the point is evaluated
    // again.
    phase_ = {kv::common::CosDeg(doc.GetPhase()), kv::common::SinDeg(doc.GetPhase())};
    const CVector f = Field();
    const CVector k = e.FluxVectorAt(block_, p_, f);
    // The index m is the mode itself: 0 at the phase, 1 RMS, 2 amplitude. The getters index these
    // arrays with Mode().
    for (int m = 0; m < 3; ++m) {
      potential_[m] = InMode(e, Phasor(p_.potential), m);
      grad_[m][0] = InMode(e, f.x, m), grad_[m][1] = InMode(e, f.y, m);
      kgrad_[m][0] = InMode(e, k.x, m), kgrad_[m][1] = InMode(e, k.y, m);
      // Energy and losses are filled only for documents of kind 6, the ones served by
      // CoFieldPointHE. For the others they stay 0, and CoFieldPointEC computes its losses when
      // they are read.
      energy_[m] = e.Kind() == 6 ? e.EnergyDensityAt(block_, p_, f, m) : 0.0;
      losses_[m] = e.Kind() == 6 ? e.LossDensityAt(block_, p_, m) : 0.0;
    }
    // The field is passed along with the point, so the two material values are those at this
    // field.
    const auto [m1, m2] = e.MaterialValuesAt(block_, p_, f);
    material_[0] = m1, material_[1] = m2;
    return true;
  }

  HRESULT get_Potential(double* value) override { return Out(potential_[Mode()], value); }
  HRESULT get_Grad(Point** value) override { return PointOut(grad_[Mode()][0], grad_[Mode()][1], value); }
  HRESULT get_KGrad(Point** value) override { return PointOut(kgrad_[Mode()][0], kgrad_[Mode()][1], value); }
  HRESULT get_K(DMatrix** value) override {
    return DMatrixOut(block_ >= 0 ? material_[0] : 0.0, block_ >= 0 ? material_[1] : 0.0, value);
  }
  HRESULT get_Energy(double* value) override { return Out(energy_[Mode()], value); }
  HRESULT Reset() override {
    v_.fill(0);
    ClearModes();
    return S_OK;
  }
  HRESULT get_IsEmpty(VariantBool* empty) override {
    if (!empty) return E_POINTER;
    *empty = AllEmpty(v_) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
    return S_OK;
  }
  HRESULT get_Mode(std::int32_t* mode) override {
    if (!mode) return E_POINTER;
    *mode = mode_;
    return S_OK;
  }
  HRESULT put_Mode(std::int32_t mode) override {
    // Any number is accepted and reads back unchanged, while Mode() decides what it selects. With
    // 7, get_Mode returns 7 but the values are RMS.
    mode_ = mode;
    return S_OK;
  }
  HRESULT get_GradComplex(ComplexVector** value) override { return Vector(Field(), value); }
  HRESULT get_KGradComplex(ComplexVector** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.FluxVectorAt(block_, p_, Field()); });
  }

  std::shared_ptr<HarmonicLink> link_;

protected:
  // Modes outside 0-2 read the RMS form.
  int Mode() const { return mode_ >= 0 && mode_ <= 2 ? mode_ : 1; }
  // Built anew from p_ at each call, so it always matches the last point stored by Place.
  CVector Field() const { return {Phasor(p_.fx), Phasor(p_.fy)}; }
  bool Undefined() {
    v_.fill(0);
    ClearModes();
    block_ = -1;
    return false;
  }
  void ClearModes() {
    for (int m = 0; m < 3; ++m) {
      potential_[m] = energy_[m] = losses_[m] = 0;
      grad_[m][0] = grad_[m][1] = kgrad_[m][0] = kgrad_[m][1] = 0;
    }
  }
  HRESULT Complex(Phasor z, ComplexValue** value) {
    if (!value) return E_POINTER;
    // The phase captured at placement travels with the real and imaginary parts, so the new object
    // does not have to ask the document for it.
    return kv::com::Succeeded(CoComplexValue::Make(z.real(), z.imag(), phase_, value)) ? S_OK : S_FALSE;
  }
  HRESULT Vector(const CVector& v, ComplexVector** value) {
    if (!value) return E_POINTER;
    return kv::com::Succeeded(
               CoComplexVector::Make(v.x.real(), v.y.real(), v.x.imag(), v.y.imag(), phase_, value))
               ? S_OK
               : S_FALSE;
  }
  // A value computed from the kept point by the document (zero without a block or document).
  template <class Out, class Fn>
  HRESULT Compute(Out** value, Fn&& fn) {
    if (!value) return E_POINTER;
    using R = decltype(fn(std::declval<const AcEvaluator&>()));
    R r{};
    // The evaluator is built on the document itself, so the block, the link and the open state
    // must be tested first. If a test fails, fn is not called and the zero value is returned as an
    // ordinary result.
    if (block_ >= 0 && Alive() && link_->doc->IsOpen()) r = fn(AcEvaluator(*link_->doc));
    // The return type of fn picks the wrapper at compile time: a Phasor goes to Complex, anything
    // else to Vector. The output type must match, so a lambda returning a CVector needs a
    // ComplexVector pointer.
    if constexpr (std::is_same_v<R, Phasor>) return Complex(r, value);
    else return Vector(r, value);
  }
  // Takes the evaluator method as a pointer, so several power densities share the same tests. The
  // mode is applied at the time of reading, but without an open document the result is 0, unlike
  // the stored values.
  double Real(double (AcEvaluator::*fn)(int, const DavuZaduzEddy::AcPoint&, int) const) const {
    if (block_ < 0 || !Alive() || !link_->doc->IsOpen()) return 0;
    return (AcEvaluator(*link_->doc).*fn)(block_, p_, Mode());
  }

  DavuZaduzEddy::LocalValues v_{};
  DavuZaduzEddy::AcPoint p_{};
  PhasePair phase_;
  int block_ = -1;
  std::int32_t mode_ = 1;
  double potential_[3] = {0, 0, 0}, energy_[3] = {0, 0, 0}, losses_[3] = {0, 0, 0};
  double grad_[3][2] = {}, kgrad_[3][2] = {};
  double material_[2] = {0, 0};
};

class CoFieldPointHE final : public HarmonicPoint<CoFieldPointHE, FieldPointHE> {
public:
  // Needs only the kept point, whereas the current densities below go through Compute and thus
  // need the open document.
  HRESULT get_MagneticPotential(ComplexValue** value) override { return Complex(Phasor(p_.potential), value); }
  HRESULT get_ElectricPotential(ComplexValue** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.SourceVoltageAt(block_); });
  }
  HRESULT get_JTotal(ComplexValue** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.TotalCurrentDensityAt(block_, p_); });
  }
  HRESULT get_JEddy(ComplexValue** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.EddyCurrentDensityAt(block_, p_); });
  }
  HRESULT get_JSource(ComplexValue** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.SourceCurrentDensityAt(block_, p_); });
  }
  HRESULT get_Conductivity(double* value) override {
    if (!value) return E_POINTER;
    *value = block_ >= 0 && Alive() && link_->doc->IsOpen() ? AcEvaluator(*link_->doc).ConductivityAt(block_, p_) : 0.0;
    return S_OK;
  }
  HRESULT get_Losses(double* value) override { return Out(losses_[Mode()], value); }
  HRESULT get_Temperature(double* value) override {
    if (!value) return E_POINTER;
    // Zero stands for no temperature here and skips the conversion, so it is reported as 0
    // whatever the display unit is.
    const double t = block_ >= 0 && Alive() && link_->doc->IsOpen() ? AcEvaluator(*link_->doc).TemperatureAt(block_, p_) : 0.0;
    *value = t != 0 ? TemperatureToDisplay(t) : 0.0;
    return S_OK;
  }
};

class CoFieldPointEC final : public HarmonicPoint<CoFieldPointEC, FieldPointEC> {
public:
  HRESULT get_PotentialComplex(ComplexValue** value) override { return Complex(Phasor(p_.potential), value); }
  HRESULT get_JActive(ComplexVector** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.ConductionCurrentAt(block_, p_); });
  }
  HRESULT get_JReactive(ComplexVector** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.DisplacementCurrentAt(block_, p_); });
  }
  HRESULT get_JApparent(ComplexVector** value) override {
    return Compute(value, [&](const AcEvaluator& e) { return e.TotalCurrentAt(block_, p_); });
  }
  HRESULT get_Conductivity(DMatrix** value) override {
    if (!value) return E_POINTER;
    std::pair<double, double> sigma{0, 0};
    // The conductivity is asked for by block alone, so it is the same pair wherever the point lies
    // inside that block.
    if (block_ >= 0 && Alive() && link_->doc->IsOpen()) sigma = AcEvaluator(*link_->doc).ConductivityPairAt(block_);
    return DMatrixOut(sigma.first, sigma.second, value);
  }
  // These three are computed at each read through Real, because losses_ is filled only for kind 6.
  HRESULT get_LossesActive(double* value) override { return Out(Real(&AcEvaluator::ActivePowerDensityAt), value); }
  HRESULT get_LossesReactive(double* value) override { return Out(Real(&AcEvaluator::ReactivePowerDensityAt), value); }
  HRESULT get_LossesApparent(double* value) override { return Out(Real(&AcEvaluator::TotalPowerDensityAt), value); }
};

template <class Co, class Link>
HRESULT MakePlaced(const std::shared_ptr<Link>& link, double x, double y, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Co* point = Co::MakeUnreferenced();
  if (!point) return kv::com::E_OUTOFMEMORY;
  // The link has to be set before the coordinates: put_X evaluates at once, and without a link it
  // would report a closed document.
  point->link_ = link;
  // Placed as a client would place it: X, then Y.
  point->put_X(x);
  // For x = 3 and y = 2 the point is evaluated at (3, 0) and then at (3, 2). Only the second
  // result describes the wanted place, so only that one is kept.
  const HRESULT placed = point->put_Y(y);
  const HRESULT hr = point->QueryInterface(kv::com::IDispatch::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) {
    // The object has no reference yet when QueryInterface fails, so it is destroyed directly.
    Co::DestroyUnreferenced(point);
    return hr;
  }
  // A point outside the mesh is still handed out, with S_FALSE as the result. A caller that gets
  // S_FALSE must therefore look at *out, as it may hold a reference to release.
  return placed;
}

}  // namespace

HRESULT MakeFieldPoint(const std::shared_ptr<GeneralLink>& link, double x, double y, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // A closed document is reported before anything is created, so *out stays null in that case.
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  // The kind is read once, here. A point keeps its class for life, even when the client moves it
  // elsewhere.
  switch (link->doc->Kind()) {
    case 0: return MakePlaced<CoFieldPointES>(link, x, y, out);
    case 5: return MakePlaced<CoFieldPointCF>(link, x, y, out);
    case 7: return MakePlaced<CoFieldPointTE>(link, x, y, out);
    case 9: return MakePlaced<CoFieldPointTV>(link, x, y, out);
    default: return MakePlaced<CoFieldPoint>(link, x, y, out);
  }
}

HRESULT MakeFieldPoint(const std::shared_ptr<StressLink>& link, double x, double y, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  // Stress documents have a single point class, so no choice by kind is needed.
  return MakePlaced<CoFieldPointSA>(link, x, y, out);
}

HRESULT MakeFieldPoint(const std::shared_ptr<HarmonicLink>& link, double x, double y, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!link || !link->doc) return ReportAutomationError(kErrorDocumentClosed, IResult::iid);
  // This choice must agree with the kind 6 test in HarmonicPoint::Place, since CoFieldPointHE
  // reads the stored losses that only that kind fills.
  if (link->doc->Kind() == 6) return MakePlaced<CoFieldPointHE>(link, x, y, out);
  return MakePlaced<CoFieldPointEC>(link, x, y, out);
}

}  // namespace Autoplex
