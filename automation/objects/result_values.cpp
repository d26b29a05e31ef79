/*
 * Builds the numeric result objects handed out over COM and translates between internal quantity
 * numbers and public ids. A static Make fills an object's fields before its interface pointer
 * leaves, and the getters compute from those fields on demand, so a changed component shows in the
 * next magnitude or phase read. Values that vary over a period share one rule in ValueAt: a phase
 * in degrees, or the cosine and sine stored at creation when the phase is unset. The quantity
 * object pairs a type code with one record of numbers, and the code decides which slots are read.
 * The id translation is independent of the objects and searches static tables.
 */
#include "automation/objects/result_values.h"

#include <cmath>
#include <utility>

#include "automation/objects/value_objects.h"
#include "common/geometry_helpers.h"
#include <vector>

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

template <class Co, class I, class Fill>
HRESULT MakeFilled(I** out, Fill&& fill) {
  if (!out) return E_POINTER;
  *out = nullptr;
  Co* object = Co::MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  // The fields are set before QueryInterface, so a caller who receives the pointer sees a complete
  // object.
  fill(*object);
  const HRESULT hr = object->QueryInterface(I::iid, reinterpret_cast<void**>(out));
  // When the interface is refused nobody holds a reference, so no Release would ever free the
  // object; it has to be destroyed here.
  if (kv::com::Failed(hr)) Co::DestroyUnreferenced(object);
  return hr;
}

// A point getter: a new point or S_FALSE when it cannot be made.
HRESULT PointOut(double x, double y, Point** out) {
  if (!out) return E_POINTER;
  // A failed Make turns into S_FALSE, which still counts as success in COM. Callers therefore have
  // to test the pointer, which CoPoint::Make sets to null before it tries anything.
  return kv::com::Succeeded(CoPoint::Make(x, y, out)) ? S_OK : S_FALSE;
}

HRESULT Out(double value, double* out) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// The cosine and sine of the phase, or the stored pair for the unset phase.
PhasePair PhaseOf(double phase, PhasePair stored) {
  // The comparison is exact on purpose of the sentinel: the largest float widens to this very
  // double without rounding. Another huge number is treated as an ordinary angle.
  if (phase == kUnsetPhase) return stored;
  return {kv::common::CosDeg(phase), kv::common::SinDeg(phase)};
}

// Angle in degrees from -180 to 180. The zero test matters for signed zeros: atan2(0.0, -0.0) is
// pi, so without it a zero value could report 180 degrees.
double ArgDegrees(double re, double im) { return re == 0 && im == 0 ? 0.0 : std::atan2(im, re) * kDegreesPerRadian; }

}  // namespace

// DMatrix

HRESULT CoDMatrix::Make(double xx, double yy, DMatrix** out) {
  return MakeFilled<CoDMatrix>(out, [&](CoDMatrix& m) { m.xx_ = xx, m.yy_ = yy; });
}
HRESULT CoDMatrix::get_XX(double* value) { return Out(xx_, value); }
HRESULT CoDMatrix::put_XX(double value) { return xx_ = value, S_OK; }
HRESULT CoDMatrix::get_YY(double* value) { return Out(yy_, value); }
HRESULT CoDMatrix::put_YY(double value) { return yy_ = value, S_OK; }
// Compares signed values, not magnitudes: for -5 and 2 the result is 2.
HRESULT CoDMatrix::get_Max(double* value) { return Out(xx_ >= yy_ ? xx_ : yy_, value); }

// HMatrix

HRESULT CoHMatrix::Make(double xx, double yy, double xy, HMatrix** out) {
  return MakeFilled<CoHMatrix>(out, [&](CoHMatrix& m) { m.xx_ = xx, m.yy_ = yy, m.xy_ = xy; });
}
HRESULT CoHMatrix::get_XX(double* value) { return Out(xx_, value); }
HRESULT CoHMatrix::put_XX(double value) { return xx_ = value, S_OK; }
HRESULT CoHMatrix::get_YY(double* value) { return Out(yy_, value); }
HRESULT CoHMatrix::put_YY(double value) { return yy_ = value, S_OK; }
HRESULT CoHMatrix::get_XY(double* value) { return Out(xy_, value); }
HRESULT CoHMatrix::put_XY(double value) { return xy_ = value, S_OK; }
// The matrix is symmetric, so YX has no storage of its own: reading or writing it goes to the same
// field as XY, and setting one changes both.
HRESULT CoHMatrix::get_YX(double* value) { return Out(xy_, value); }
HRESULT CoHMatrix::put_YX(double value) { return xy_ = value, S_OK; }
HRESULT CoHMatrix::get_PrincipalValues(Point** values) {
  // Eigenvalues of the symmetric 2x2 matrix, mean plus and minus r. With xx = 5, yy = 1, xy = 1.5
  // the mean is 3, half is 2 and r is 2.5, giving 5.5 and 0.5. Since r is not negative, the larger
  // value is the point's X and the smaller its Y.
  const double mean = (xx_ + yy_) / 2, half = (xx_ - yy_) / 2;
  const double r = std::sqrt(half * half + xy_ * xy_);
  return PointOut(mean + r, mean - r, values);
}

// ComplexValue

HRESULT CoComplexValue::Make(double re, double im, PhasePair phase, ComplexValue** out) {
  return MakeFilled<CoComplexValue>(out, [&](CoComplexValue& v) { v.re_ = re, v.im_ = im, v.phase_ = phase; });
}
HRESULT CoComplexValue::get_Re(double* value) { return Out(re_, value); }
HRESULT CoComplexValue::put_Re(double value) { return re_ = value, S_OK; }
HRESULT CoComplexValue::get_Im(double* value) { return Out(im_, value); }
HRESULT CoComplexValue::put_Im(double value) { return im_ = value, S_OK; }
HRESULT CoComplexValue::get_Abs(double* value) { return Out(re_ == 0 && im_ == 0 ? 0.0 : std::hypot(re_, im_), value); }
// Rescales while keeping the direction, so the argument must be taken before either part is
// overwritten. A zero value has argument 0 and grows along the real axis: setting 5 gives 5 + 0i.
// A negative value turns the direction by 180 degrees.
HRESULT CoComplexValue::put_Abs(double value) {
  const double a = ArgDegrees(re_, im_);
  re_ = value * kv::common::CosDeg(a);
  im_ = value * kv::common::SinDeg(a);
  return S_OK;
}
HRESULT CoComplexValue::get_Arg(double* degrees) { return Out(ArgDegrees(re_, im_), degrees); }
// Rotates while keeping the magnitude, which is read before the parts change. On a zero value this
// has no effect, because there is no length to turn and the angle itself is not stored.
HRESULT CoComplexValue::put_Arg(double degrees) {
  const double r = re_ == 0 && im_ == 0 ? 0.0 : std::hypot(re_, im_);
  re_ = r * kv::common::CosDeg(degrees);
  im_ = r * kv::common::SinDeg(degrees);
  return S_OK;
}
HRESULT CoComplexValue::ValueAt(double phase, double* value) {
  // The value at a phase is re cos + im sin, so it peaks where the phase equals the argument. For
  // 3 + 4i, phase 0 gives 3, phase 90 gives 4, and about 53.13 degrees gives the amplitude 5.
  const PhasePair p = PhaseOf(phase, phase_);
  return Out(re_ * p.c + im_ * p.s, value);
}
// The factor is 1/sqrt(2), the ratio of RMS to peak for a sinusoid: 3 + 4i has amplitude 5 and RMS
// about 3.54.
HRESULT CoComplexValue::get_RMS(double* value) { return Out(std::hypot(re_, im_) * 0.7071067811865475, value); }
HRESULT CoComplexValue::get_Amplitude(double* value) { return Out(std::hypot(re_, im_), value); }

// ComplexVector

Ellipse ComplexVectorEllipse(double a, double b, double c, double d) {
  // Here (a, b) is the real vector R and (c, d) the imaginary vector I.
  Ellipse out;
  const double e = 2 * (a * c + b * d);
  const double x = a * a + b * b - c * c - d * d;
  if (e != 0 || x != 0) {
    // Halving the angle keeps the peak phase between -90 and 90 degrees. That range is enough,
    // since the vector half a turn later is the same one reversed.
    const double phi = std::atan2(e, x) / 2;
    out.peakPhase = phi * kDegreesPerRadian;
    const double cp = std::cos(phi), sp = std::sin(phi);
    // The major semi-axis is the vector evaluated at the peak phase.
    out.mx = a * cp + c * sp;
    out.my = b * cp + d * sp;
    // The minor semi-axis is the vector a quarter turn from the peak, perpendicular to the major
    // one, so one component of each gives the ratio; its sign tells the sense of rotation. For R =
    // (2, 0) and I = (0, 1) the peak phase is 0, the major axis (2, 0) and the ratio -0.5.
    if (out.mx != 0) out.axisRatio = (b * sp - d * cp) / out.mx;
    else if (out.my != 0) out.axisRatio = (c * cp - a * sp) / out.my;
  } else {
    out.mx = a;
    out.my = b;
    // A circle has ratio 1 or -1 by its sense of rotation, with the same sign rule as above: R =
    // (1, 0), I = (0, 1) gives -1. The zero vector gives 0.
    const double turn = c * b - a * d;
    out.axisRatio = turn > 0 ? 1.0 : turn < 0 ? -1.0 : 0.0;
  }
  return out;
}

HRESULT CoComplexVector::Make(double rx, double ry, double ix, double iy, PhasePair phase, ComplexVector** out) {
  return MakeFilled<CoComplexVector>(out, [&](CoComplexVector& v) {
    v.rx_ = rx, v.ry_ = ry, v.ix_ = ix, v.iy_ = iy, v.phase_ = phase;
  });
}
HRESULT CoComplexVector::get_Re(Point** value) { return PointOut(rx_, ry_, value); }
HRESULT CoComplexVector::put_Re(Point* value) {
  if (!value) return S_FALSE;
  // Starting from the current components means that a coordinate the source does not write keeps
  // its old value.
  double x = rx_, y = ry_;
  value->get_X(&x);
  const HRESULT hr = value->get_Y(&y);
  rx_ = x, ry_ = y;
  return hr;
}
HRESULT CoComplexVector::get_Im(Point** value) { return PointOut(ix_, iy_, value); }
HRESULT CoComplexVector::put_Im(Point* value) {
  if (!value) return S_FALSE;
  double x = ix_, y = iy_;
  value->get_X(&x);
  const HRESULT hr = value->get_Y(&y);
  ix_ = x, iy_ = y;
  return hr;
}
HRESULT CoComplexVector::get_AxisRatio(double* ratio) {
  // The ellipse is worked out afresh at each request, so it follows changes made through put_Re
  // and put_Im.
  return Out(ComplexVectorEllipse(rx_, ry_, ix_, iy_).axisRatio, ratio);
}
HRESULT CoComplexVector::get_PeakPhase(double* degrees) {
  return Out(ComplexVectorEllipse(rx_, ry_, ix_, iy_).peakPhase, degrees);
}
HRESULT CoComplexVector::ValueAt(double phase, Point** value) {
  const PhasePair p = PhaseOf(phase, phase_);
  return PointOut(rx_ * p.c + ix_ * p.s, ry_ * p.c + iy_ * p.s, value);
}
HRESULT CoComplexVector::get_RMS(double* value) {
  // Each component contributes half the sum of its squared real and imaginary parts, the mean
  // square of a sinusoid; the root is taken over both components together.
  return Out(std::sqrt((rx_ * rx_ + ry_ * ry_ + ix_ * ix_ + iy_ * iy_) * 0.5), value);
}
HRESULT CoComplexVector::get_Peak(Point** value) {
  const Ellipse e = ComplexVectorEllipse(rx_, ry_, ix_, iy_);
  return PointOut(e.mx, e.my, value);
}

// OscillatedValue

HRESULT CoOscillatedValue::Make(double c0, double c1, double c2, PhasePair phase, OscillatedValue** out) {
  return MakeFilled<CoOscillatedValue>(out, [&](CoOscillatedValue& v) {
    v.c_[0] = c0, v.c_[1] = c1, v.c_[2] = c2, v.phase_ = phase;
  });
}
// The coefficients are held doubled: the value is (c0 + c1 cos(2 phase) + c2 sin(2 phase)) / 2.
// With 10, 6 and 8 the mean is 5 and the amplitude 5, so the value swings between 0 and 10.
HRESULT CoOscillatedValue::get_Mean(double* value) { return Out(0.5 * c_[0], value); }
HRESULT CoOscillatedValue::get_Amplitude(double* value) { return Out(0.5 * std::hypot(c_[1], c_[2]), value); }
HRESULT CoOscillatedValue::ValueAt(double phase, double* value) {
  const PhasePair p = PhaseOf(phase, phase_);
  // Double-angle identities, used because the stored phase is a cosine and sine pair without the
  // angle. The value thus repeats every 180 degrees; coefficients 10, 6 and 8 give 8 at phase 0
  // and 9 at phase 45.
  const double c2 = 2 * p.c * p.c - 1, s2 = 2 * p.c * p.s;
  return Out(0.5 * (c_[0] + c_[1] * c2 + c_[2] * s2), value);
}

// OscillatedVector

HRESULT CoOscillatedVector::Make(const std::array<double, 6>& c, PhasePair phase, OscillatedVector** out) {
  return MakeFilled<CoOscillatedVector>(out, [&](CoOscillatedVector& v) { v.c_ = c, v.phase_ = phase; });
}
HRESULT CoOscillatedVector::get_Mean(Point** value) { return PointOut(0.5 * c_[0], 0.5 * c_[1], value); }
HRESULT CoOscillatedVector::get_Amplitude(double* value) {
  // One number for both components: the root of the summed squares of the four oscillating
  // coefficients, halved. The mean in slots 0 and 1 takes no part.
  return Out(0.5 * std::sqrt(c_[2] * c_[2] + c_[3] * c_[3] + c_[4] * c_[4] + c_[5] * c_[5]), value);
}
HRESULT CoOscillatedVector::ValueAt(double phase, Point** value) {
  const PhasePair p = PhaseOf(phase, phase_);
  // The same double-angle step as for the scalar; the x coefficients sit in the even slots and the
  // y coefficients in the odd ones.
  const double c2 = 2 * p.c * p.c - 1, s2 = 2 * p.c * p.s;
  return PointOut(0.5 * (c_[0] + c_[2] * c2 + c_[4] * s2), 0.5 * (c_[1] + c_[3] * c2 + c_[5] * s2), value);
}

// Quantity

HRESULT CoQuantity::Make(std::int32_t type, const QuantityRecord& record, bool complex, Quantity** out) {
  return MakeFilled<CoQuantity>(out, [&](CoQuantity& q) { q.type_ = type, q.record_ = record, q.complex_ = complex; });
}

HRESULT CoQuantity::get_Type(std::int32_t* type) {
  if (!type) return E_POINTER;
  *type = type_;
  return S_OK;
}

HRESULT CoQuantity::get_Value(kv::com::Variant* value) {
  if (!value) return E_POINTER;
  const QuantityRecord& r = record_;
  kv::com::ComPtr<kv::com::IDispatch> object;
  auto take = [&](auto made, HRESULT hr) {
    if (kv::com::Succeeded(hr) && made) object.Attach(made);
  };
  // The type code alone picks the slots. Slots of other types may still hold numbers from earlier
  // setters and are not looked at.
  switch (type_) {
    case QuantityType::kScalar:
      *value = kv::com::Variant::FromR8(r[0]);
      return S_FALSE;
    case QuantityType::kVector: {
      Point* p = nullptr;
      take(p, (CoPoint::Make(r[0], r[1], &p)));
      break;
    }
    case QuantityType::kComplex: {
      ComplexValue* c = nullptr;
      take(c, CoComplexValue::Make(r[2], r[3], {}, &c));
      break;
    }
    case QuantityType::kComplexVector: {
      ComplexVector* c = nullptr;
      take(c, CoComplexVector::Make(r[13], r[14], r[15], r[16], {}, &c));
      break;
    }
    case QuantityType::kOscillated: {
      OscillatedValue* o = nullptr;
      take(o, CoOscillatedValue::Make(r[4], r[5], r[6], {}, &o));
      break;
    }
    case QuantityType::kOscillatedVector: {
      OscillatedVector* o = nullptr;
      take(o, CoOscillatedVector::Make({r[7], r[8], r[9], r[10], r[11], r[12]}, {}, &o));
      break;
    }
    // A quantity without a value writes nothing, so the caller's variant stays as it was passed
    // in.
    default:
      break;
  }
  if (object) *value = kv::com::Variant::FromDispatch(object.Get());
  return value->IsEmpty() ? S_OK : S_FALSE;
}

HRESULT CoQuantity::get_Magnitude(double* value) {
  if (!value) return E_POINTER;
  const QuantityRecord& r = record_;
  // What counts as magnitude depends on the type: a scalar keeps its sign, a vector gives its
  // length, the complex types give RMS values and the oscillating types their mean. For 3 + 4i the
  // result is about 3.54, not 5.
  switch (type_) {
    case QuantityType::kScalar: *value = r[0]; break;
    case QuantityType::kVector: *value = std::sqrt(r[0] * r[0] + r[1] * r[1]); break;
    case QuantityType::kComplex: *value = std::sqrt(r[2] * r[2] + r[3] * r[3]) * 0.7071067811865; break;
    case QuantityType::kComplexVector:
      *value = std::sqrt((r[13] * r[13] + r[14] * r[14] + r[15] * r[15] + r[16] * r[16]) * 0.5);
      break;
    case QuantityType::kOscillated: *value = r[4] * 0.5; break;
    case QuantityType::kOscillatedVector: *value = std::sqrt(r[7] * r[7] + r[8] * r[8]) * 0.5; break;
    default: *value = 0; break;
  }
  return S_OK;
}

// The setters switch the type and overwrite the slots of that type; the rest of the record keeps
// its former contents.
HRESULT CoQuantity::SetScalar(double value) {
  type_ = QuantityType::kScalar;
  record_[0] = value;
  return S_OK;
}
HRESULT CoQuantity::SetVector(double x, double y) {
  type_ = QuantityType::kVector;
  record_[0] = x, record_[1] = y;
  return S_OK;
}
HRESULT CoQuantity::SetComplex(double re, double im) {
  // A quantity made without complex support degrades to the real part, and its type becomes scalar
  // rather than complex.
  if (!complex_) return SetScalar(re);
  type_ = QuantityType::kComplex;
  record_[2] = re, record_[3] = im;
  return S_OK;
}
HRESULT CoQuantity::SetComplexVector(double reX, double reY, double imX, double imY) {
  if (!complex_) return SetVector(reX, reY);
  type_ = QuantityType::kComplexVector;
  record_[13] = reX, record_[14] = reY, record_[15] = imX, record_[16] = imY;
  return S_OK;
}
HRESULT CoQuantity::SetOscillated(double c0, double c1, double c2) {
  if (!complex_) return SetScalar(c0);
  type_ = QuantityType::kOscillated;
  record_[4] = c0, record_[5] = c1, record_[6] = c2;
  return S_OK;
}
HRESULT CoQuantity::SetOscillatedVector(double c0x, double c1x, double c2x, double c0y, double c1y, double c2y) {
  // The fallback takes the two constant terms, which are the first and fourth arguments, not the
  // first two.
  if (!complex_) return SetVector(c0x, c0y);
  type_ = QuantityType::kOscillatedVector;
  // The arguments come grouped by component, x then y, while the record groups them by
  // coefficient. Keep this interleaving: get_Value and get_Magnitude read the slots in that order.
  record_[7] = c0x, record_[8] = c0y, record_[9] = c1x, record_[10] = c1y, record_[11] = c2x, record_[12] = c2y;
  return S_OK;
}

// Public ids of the general postprocessor.

namespace {

struct IdPair {
  std::int32_t number, id;
};

// Pairs (quantity number, public id) in lookup order; the first is the fallback.
const std::vector<IdPair>& ShortTable() {
  // Built once, at the first call, and then shared; initialisation of a local static is
  // thread-safe, and the returned reference stays valid between calls.
  static const std::vector<IdPair> table = [] {
    std::vector<IdPair> t{{-1, -1}};
    for (int i = 0; i <= 13; ++i) t.push_back({i, i});
    // Beyond 13, numbers and ids part ways although their ranges overlap: number 14 has id 101,
    // whereas id 14 belongs to number 27. The two must not be interchanged.
    t.insert(t.end(), {{14, 101}, {15, 102}, {16, 103}, {23, 104}, {24, 105}, {25, 100}});
    for (int i = 0; i < 4; ++i) t.push_back({27 + i, 14 + i});
    return t;
  }();
  return table;
}

const std::vector<IdPair>& ExtendedTable() {
  static const std::vector<IdPair> table = [] {
    // There is no -1 pair here, so an unknown id falls back to quantity 0 and cannot be told apart
    // from id 5000.
    std::vector<IdPair> t;
    for (int i = 0; i <= 21; ++i) t.push_back({i, 5000 + i});
    for (int i = 0; i < 6; ++i) t.push_back({25 + i, 5103 + i});
    t.push_back({31, 5031});
    for (int i = 0; i < 4; ++i) t.push_back({100 + i, 5500 + i});
    return t;
  }();
  return table;
}

// A linear search in which the first match wins. The table must not be empty, because a miss reads
// its front element.
std::int32_t Forward(const std::vector<IdPair>& table, std::int32_t id) {
  for (const IdPair& p : table)
    if (p.id == id) return p.number;
  return table.front().number;
}

std::int32_t Reverse(const std::vector<IdPair>& table, std::int32_t number) {
  for (const IdPair& p : table)
    if (p.number == number) return p.id;
  return table.front().id;
}

// The harmonic postprocessor's short tables, one per kind of analysis (6 magnetics, 8
// conduction), and its extended table.
const std::vector<IdPair>& HarmonicShortTable(int kind) {
  static const std::vector<IdPair> magnetics = [] {
    std::vector<IdPair> t{{-1, -1}, {0, 0}, {1, 100}};
    for (int i = 0; i < 6; ++i) t.push_back({2 + i, 1 + i});
    for (int i = 0; i < 4; ++i) t.push_back({8 + i, 101 + i});
    t.push_back({12, 8});
    for (int i = 0; i < 6; ++i) t.push_back({13 + i, 106 + i});
    t.insert(t.end(), {{19, 105}, {20, 7}});
    for (int i = 0; i < 4; ++i) t.push_back({22 + i, 14 + i});
    for (int i = 0; i < 4; ++i) t.push_back({26 + i, 112 + i});
    // The short and extended lookups split at 5000, so this pair serves the way from number to id;
    // id 5032 itself is looked up in the extended table.
    t.push_back({32, 5032});
    return t;
  }();
  static const std::vector<IdPair> conduction = [] {
    // Number 1 and most numbers from 8 on have other ids here than in the magnetics table. Id 101,
    // for example, is quantity 8 there and falls back to -1 here.
    std::vector<IdPair> t{{-1, -1}, {0, 0}, {1, 167}};
    for (int i = 0; i < 6; ++i) t.push_back({2 + i, 1 + i});
    for (int i = 0; i < 3; ++i) t.push_back({8 + i, 150 + i});
    for (int i = 0; i < 3; ++i) t.push_back({11 + i, 155 + i});
    for (int i = 0; i < 3; ++i) t.push_back({14 + i, 160 + i});
    t.insert(t.end(), {{17, 165}, {18, 166}, {19, 105}, {20, 7}});
    for (int i = 0; i < 4; ++i) t.push_back({22 + i, 14 + i});
    t.insert(t.end(), {{26, 153}, {27, 154}, {28, 158}, {29, 159}});
    return t;
  }();
  return kind == 8 ? conduction : magnetics;
}

const std::vector<IdPair>& HarmonicExtendedTable() {
  static const std::vector<IdPair> table = [] {
    std::vector<IdPair> t;
    for (int i = 0; i <= 21; ++i) t.push_back({i, 5000 + i});
    for (int i = 0; i < 6; ++i) t.push_back({25 + i, 5103 + i});
    t.push_back({31, 5031});
    for (int i = 0; i < 3; ++i) t.push_back({22 + i, 5100 + i});
    t.push_back({32, 5032});
    for (int i = 0; i < 4; ++i) t.push_back({100 + i, 5500 + i});
    return t;
  }();
  return table;
}

const std::vector<IdPair>& StressShortTable() {
  static const std::vector<IdPair> table = [] {
    std::vector<IdPair> t;
    // No -1 pair either: an id below 5000 outside 200 to 228 yields quantity 0.
    for (int i = 0; i <= 28; ++i) t.push_back({i, 200 + i});
    return t;
  }();
  return table;
}

const std::vector<IdPair>& StressExtendedTable() {
  static const std::vector<IdPair> table = [] {
    std::vector<IdPair> t;
    for (int i = 0; i <= 21; ++i) t.push_back({i, 5000 + i});
    for (int i = 0; i < 6; ++i) t.push_back({25 + i, 5103 + i});
    t.push_back({31, 5031});
    // Numbers 25 and 26 now occur twice, so order matters. Ids 5203 and 5204 lead to them, but the
    // reverse search meets the earlier pairs first and returns 5103 and 5104.
    for (int i = 0; i < 5; ++i) t.push_back({22 + i, 5200 + i});
    for (int i = 0; i < 4; ++i) t.push_back({100 + i, 5500 + i});
    return t;
  }();
  return table;
}

}  // namespace

std::int32_t HarmonicQuantityFromAutomationId(std::int32_t id, int kind) {
  // Kind matters for short ids alone; from 5000 on, one table serves both kinds of analysis.
  return id < 5000 ? Forward(HarmonicShortTable(kind), id) : Forward(HarmonicExtendedTable(), id);
}
std::int32_t HarmonicAutomationIdFromQuantity(std::int32_t number, int kind) {
  return Reverse(HarmonicShortTable(kind), number);
}
std::int32_t HarmonicExtendedAutomationIdFromQuantity(std::int32_t number) {
  return Reverse(HarmonicExtendedTable(), number);
}
std::int32_t StressQuantityFromAutomationId(std::int32_t id) {
  return id < 5000 ? Forward(StressShortTable(), id) : Forward(StressExtendedTable(), id);
}
std::int32_t StressAutomationIdFromQuantity(std::int32_t number) { return Reverse(StressShortTable(), number); }
std::int32_t StressExtendedAutomationIdFromQuantity(std::int32_t number) {
  return Reverse(StressExtendedTable(), number);
}

std::int32_t QuantityFromAutomationId(std::int32_t id) {
  // Contour ids 1000 to 1004 are not in the short table and come out as -1 here; they go through
  // ContourColumnFromAutomationId instead.
  return id < 5000 ? Forward(ShortTable(), id) : Forward(ExtendedTable(), id);
}
std::int32_t AutomationIdFromQuantity(std::int32_t number) { return Reverse(ShortTable(), number); }
std::int32_t ExtendedAutomationIdFromQuantity(std::int32_t number) { return Reverse(ExtendedTable(), number); }
// A miss yields 1000, which lies outside the columns 0 to 4 and so cannot be mistaken for one.
// Passed back to the reverse function, it gives -1.
std::int32_t ContourColumnFromAutomationId(std::int32_t id) { return id >= 1000 && id <= 1004 ? id - 1000 : 1000; }
std::int32_t AutomationIdFromContourColumn(std::int32_t column) {
  return column >= 0 && column <= 4 ? 1000 + column : -1;
}

}  // namespace Autoplex
