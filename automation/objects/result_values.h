#pragma once
// The value objects of the results: the diagonal and symmetric 2x2 tensors of a field point,
// complex scalars and vectors and oscillating values of harmonic results, and the quantity
// value that integrals and field quantities hand out. They hold numbers only, no document.

#include <array>
#include <cstdint>

#include "automation/idl/results.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;

/// The unset phase of ValueAt: the largest single-precision float as a double.
inline constexpr double kUnsetPhase = 3.4028234663852886e38;

class CoDMatrix final : public kv::com::Object<CoDMatrix, DMatrix> {
public:
  /// A new matrix (xx, yy), counted, into *out.
  static HRESULT Make(double xx, double yy, DMatrix** out);
  HRESULT get_XX(double* value) override;
  HRESULT put_XX(double value) override;
  HRESULT get_YY(double* value) override;
  HRESULT put_YY(double value) override;
  HRESULT get_Max(double* value) override;

private:
  double xx_ = 0, yy_ = 0;
};

class CoHMatrix final : public kv::com::Object<CoHMatrix, HMatrix> {
public:
  /// A new symmetric matrix (xx, yy, xy), counted, into *out.
  static HRESULT Make(double xx, double yy, double xy, HMatrix** out);
  HRESULT get_XX(double* value) override;
  HRESULT put_XX(double value) override;
  HRESULT get_YY(double* value) override;
  HRESULT put_YY(double value) override;
  HRESULT get_XY(double* value) override;
  HRESULT put_XY(double value) override;
  HRESULT get_YX(double* value) override;
  HRESULT put_YX(double value) override;
  HRESULT get_PrincipalValues(Point** values) override;

private:
  double xx_ = 0, yy_ = 0, xy_ = 0;
};

/// The cosine and sine of a phase that ValueAt uses when it is given none.
struct PhasePair {
  double c = 0, s = 0;
};

class CoComplexValue final : public kv::com::Object<CoComplexValue, ComplexValue, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(double re, double im, PhasePair phase, ComplexValue** out);
  HRESULT get_Re(double* value) override;
  HRESULT put_Re(double value) override;
  HRESULT get_Im(double* value) override;
  HRESULT put_Im(double value) override;
  HRESULT get_Abs(double* value) override;
  HRESULT put_Abs(double value) override;
  HRESULT get_Arg(double* degrees) override;
  HRESULT put_Arg(double degrees) override;
  HRESULT ValueAt(double phase, double* value) override;
  HRESULT get_RMS(double* value) override;
  HRESULT get_Amplitude(double* value) override;

private:
  double re_ = 0, im_ = 0;
  PhasePair phase_;
};

/// The polarisation ellipse of R cos(phi) + I sin(phi): the phase (degrees) of the largest
/// magnitude, the major semi-axis vector and the signed ratio of minor to major semi-axis.
struct Ellipse {
  double peakPhase = 0;
  double mx = 0, my = 0;
  double axisRatio = 0;
};
Ellipse ComplexVectorEllipse(double rx, double ry, double ix, double iy);

class CoComplexVector final : public kv::com::Object<CoComplexVector, ComplexVector, kv::com::ISupportErrorInfo> {
public:
  /// re = (rx, ry), im = (ix, iy).
  static HRESULT Make(double rx, double ry, double ix, double iy, PhasePair phase, ComplexVector** out);
  HRESULT get_Re(Point** value) override;
  HRESULT put_Re(Point* value) override;
  HRESULT get_Im(Point** value) override;
  HRESULT put_Im(Point* value) override;
  HRESULT get_AxisRatio(double* ratio) override;
  HRESULT get_PeakPhase(double* degrees) override;
  HRESULT ValueAt(double phase, Point** value) override;
  HRESULT get_RMS(double* value) override;
  HRESULT get_Peak(Point** value) override;

private:
  double rx_ = 0, ry_ = 0, ix_ = 0, iy_ = 0;
  PhasePair phase_;
};

class CoOscillatedValue final : public kv::com::Object<CoOscillatedValue, OscillatedValue, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(double c0, double c1, double c2, PhasePair phase, OscillatedValue** out);
  HRESULT get_Mean(double* value) override;
  HRESULT get_Amplitude(double* value) override;
  HRESULT ValueAt(double phase, double* value) override;

private:
  double c_[3] = {0, 0, 0};
  PhasePair phase_;
};

class CoOscillatedVector final
    : public kv::com::Object<CoOscillatedVector, OscillatedVector, kv::com::ISupportErrorInfo> {
public:
  /// c = C0x, C0y, C1x, C1y, C2x, C2y.
  static HRESULT Make(const std::array<double, 6>& c, PhasePair phase, OscillatedVector** out);
  HRESULT get_Mean(Point** value) override;
  HRESULT get_Amplitude(double* value) override;
  HRESULT ValueAt(double phase, Point** value) override;

private:
  std::array<double, 6> c_{};
  PhasePair phase_;
};

/// Value types of a quantity.
namespace QuantityType {
inline constexpr std::int32_t kNone = 0, kScalar = 1, kVector = 2, kComplex = 6, kComplexVector = 7,
                              kOscillated = 8, kOscillatedVector = 9;
}

/// The value record of a quantity: general and stress results use slots 0 and 1 (scalar, or
/// the vector's x and y); harmonic results also 2-3 complex re and im, 4-6 oscillating c0-c2,
/// 7-12 the oscillating vector C0x, C0y, C1x, C1y, C2x, C2y, 13-16 the complex vector ReX,
/// ReY, ImX, ImY.
using QuantityRecord = std::array<double, 22>;

class CoQuantity final : public kv::com::Object<CoQuantity, Quantity> {
public:
  /// A new quantity of a type and record, counted, into *out; complex: whether the complex and
  /// oscillating setters store their values (harmonic results) or fall back on the real ones.
  static HRESULT Make(std::int32_t type, const QuantityRecord& record, bool complex, Quantity** out);

  HRESULT get_Type(std::int32_t* type) override;
  HRESULT get_Value(kv::com::Variant* value) override;
  HRESULT get_Magnitude(double* value) override;
  HRESULT SetScalar(double value) override;
  HRESULT SetVector(double x, double y) override;
  HRESULT SetComplex(double re, double im) override;
  HRESULT SetComplexVector(double reX, double reY, double imX, double imY) override;
  HRESULT SetOscillated(double c0, double c1, double c2) override;
  HRESULT SetOscillatedVector(double c0x, double c1x, double c2x, double c0y, double c1y, double c2y) override;

  std::int32_t TypeCode() const { return type_; }
  const QuantityRecord& Record() const { return record_; }

private:
  std::int32_t type_ = QuantityType::kNone;
  QuantityRecord record_{};
  bool complex_ = false;
};

// Public quantity ids of the general postprocessor: below 1000 the short ids, 1000-1004 the
// contour columns, 5000 on the extended ids. A lookup that finds nothing gives the table's
// first pair (quantity -1 or id -1 for the short table, 0 or 5000 for the extended one).
std::int32_t QuantityFromAutomationId(std::int32_t id);
std::int32_t AutomationIdFromQuantity(std::int32_t number);
std::int32_t ExtendedAutomationIdFromQuantity(std::int32_t number);
/// The same for the harmonic postprocessor, whose short ids depend on the kind of analysis
/// (the conduction table for kind 8, the magnetics table otherwise), and for the stress
/// postprocessor (short ids 200-228, fallback quantity 0 and id 200).
std::int32_t HarmonicQuantityFromAutomationId(std::int32_t id, int kind);
std::int32_t HarmonicAutomationIdFromQuantity(std::int32_t number, int kind);
std::int32_t HarmonicExtendedAutomationIdFromQuantity(std::int32_t number);
std::int32_t StressQuantityFromAutomationId(std::int32_t id);
std::int32_t StressAutomationIdFromQuantity(std::int32_t number);
std::int32_t StressExtendedAutomationIdFromQuantity(std::int32_t number);
/// 1000-1004 give 0-4, any other id 1000.
std::int32_t ContourColumnFromAutomationId(std::int32_t id);
/// 1000 + column for columns 0-4, else -1.
std::int32_t AutomationIdFromContourColumn(std::int32_t column);

}  // namespace Autoplex
