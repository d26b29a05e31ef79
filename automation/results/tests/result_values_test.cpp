// The value objects of the results and the public quantity ids of the general postprocessor.
#include <gtest/gtest.h>

#include <cmath>

#include "automation/objects/result_values.h"
#include "platform/com/core/com_ptr.h"

namespace Autoplex {
namespace {

using kv::com::ComPtr;

// Gives (0, 0) for a null pointer, so a point that was not delivered shows up as a failed
// comparison instead of a crash.
std::pair<double, double> XY(Point* p) {
  double x = 0, y = 0;
  if (p) p->get_X(&x), p->get_Y(&y);
  return {x, y};
}

TEST(ResultValues, TensorsKeepTheirPartsAndGiveThePrincipalValuesLargerFirst) {
  ComPtr<DMatrix> d;
  ASSERT_EQ(CoDMatrix::Make(1, 2, d.Put()), kv::com::S_OK);
  double v = 0;
  // The largest part is taken by sign and from the current parts: 2 for (1, 2), then 1 once YY is
  // -5, although -5 has the larger magnitude.
  d->get_Max(&v);
  EXPECT_EQ(v, 2);
  d->put_YY(-5);
  d->get_XX(&v);
  EXPECT_EQ(v, 1);
  d->get_Max(&v);
  EXPECT_EQ(v, 1);

  // The expected pair is the mean of xx and yy plus and minus hypot((xx - yy) / 2, xy). For (1, 3,
  // 0) that is 2 + 1 and 2 - 1, for (0, 0, 2) it is 2 and -2. The first two rows swap xx and yy
  // and must give the same order.
  const struct Case {
    double xx, yy, xy, first, second;
  } cases[] = {{3, 1, 0, 3, 1}, {1, 3, 0, 3, 1}, {0, 0, 2, 2, -2}, {2, 2, 0, 2, 2}};
  for (const Case& c : cases) {
    ComPtr<HMatrix> h;
    ASSERT_EQ(CoHMatrix::Make(c.xx, c.yy, 0, h.Put()), kv::com::S_OK);
    h->put_YX(c.xy);
    h->get_XY(&v);
    EXPECT_EQ(v, c.xy) << "one off-diagonal value";
    ComPtr<Point> principal;
    ASSERT_EQ(h->get_PrincipalValues(principal.Put()), kv::com::S_OK);
    EXPECT_EQ(XY(principal.Get()), std::make_pair(c.first, c.second)) << c.xx << " " << c.yy << " " << c.xy;
  }
  EXPECT_EQ(d->get_XX(nullptr), kv::com::E_POINTER);
}

TEST(ResultValues, ComplexValueArgumentMagnitudeAndPhase) {
  ComPtr<ComplexValue> z;
  ASSERT_EQ(CoComplexValue::Make(0, 0, {}, z.Put()), kv::com::S_OK);
  double v = -1;
  // Zero has no direction of its own; argument 0 puts the whole magnitude 2 into the real part.
  z->put_Abs(2);
  z->get_Re(&v);
  EXPECT_EQ(v, 2) << "the zero value keeps argument 0";
  z->put_Re(0), z->put_Im(0);
  // Turning a zero value must leave it zero, so the magnitude read next is still 0.
  z->put_Arg(45);
  z->get_Abs(&v);
  EXPECT_EQ(v, 0);
  // The imaginary unit gives 90 and its negative -90, not 270, so arguments below the real axis
  // are negative. The last row fixes the argument of zero at 0.
  const struct Case {
    double re, im, arg;
  } args[] = {{0, 1, 90}, {-1, 0, 180}, {0, -1, -90}, {0, 0, 0}};
  for (const Case& c : args) {
    z->put_Re(c.re), z->put_Im(c.im);
    z->get_Arg(&v);
    EXPECT_EQ(v, c.arg);
  }
  z->put_Re(3), z->put_Im(4);
  // At 90 degrees the real part drops out and the imaginary part enters with a plus sign: 3 * 0 +
  // 4 * 1 = 4.
  z->ValueAt(90, &v);
  EXPECT_EQ(v, 4) << "exact at a quarter period";
  z->get_RMS(&v);
  EXPECT_DOUBLE_EQ(v, 5 * 0.7071067811865475);
  // Without a phase: the phase the maker stored (here 60 degrees).
  ComPtr<ComplexValue> at;
  // The stored phase is a cosine and sine pair, here cos 60 = 0.5 and sin 60 = sqrt(0.75), while
  // ValueAt takes degrees.
  CoComplexValue::Make(3, 4, {0.5, std::sqrt(0.75)}, at.Put());
  at->ValueAt(kUnsetPhase, &v);
  double expected = 0;
  at->ValueAt(60, &expected);
  EXPECT_DOUBLE_EQ(v, expected);
}

TEST(ResultValues, ComplexVectorEllipseAndOscillatingValues) {
  ComPtr<ComplexVector> circle;
  // The arguments are the real vector (1, 0) and then the imaginary vector (0, 1). Its length is 1
  // at every phase, which makes the rms 1. The sign of the ratio -1 carries the sense of rotation,
  // and with no distinct peak the peak phase is 0.
  ASSERT_EQ(CoComplexVector::Make(1, 0, 0, 1, {}, circle.Put()), kv::com::S_OK);
  double v = 0;
  circle->get_RMS(&v);
  EXPECT_EQ(v, 1);
  circle->get_AxisRatio(&v);
  EXPECT_EQ(v, -1);
  circle->get_PeakPhase(&v);
  EXPECT_EQ(v, 0);
  // A linear vector: ratio 0, the peak at the phase of the larger part.
  ComPtr<ComplexVector> linear;
  CoComplexVector::Make(0, 0, 3, 4, {}, linear.Put());
  linear->get_AxisRatio(&v);
  EXPECT_NEAR(v, 0, 1e-15);
  linear->get_PeakPhase(&v);
  // 90 and -90 are half a period apart and give the same length, so only the absolute value is
  // checked.
  EXPECT_NEAR(std::abs(v), 90, 1e-12);
  ComPtr<Point> peak;
  linear->get_Peak(peak.Put());
  const auto [px, py] = XY(peak.Get());
  EXPECT_NEAR(std::hypot(px, py), 5, 1e-12);
  // A null point is answered with S_FALSE, which is a success code and not an error.
  EXPECT_EQ(linear->put_Re(nullptr), kv::com::S_FALSE);

  ComPtr<OscillatedValue> o;
  // With coefficients 2, 2, 0 the value is half of 2 + 2 cos(2 * phase): mean 1, amplitude 1, 2 at
  // phase 0 and 0 at phase 90.
  ASSERT_EQ(CoOscillatedValue::Make(2, 2, 0, {}, o.Put()), kv::com::S_OK);
  o->get_Mean(&v);
  EXPECT_EQ(v, 1);
  o->get_Amplitude(&v);
  EXPECT_EQ(v, 1);
  o->ValueAt(0, &v);
  EXPECT_EQ(v, 2);
  o->ValueAt(90, &v);
  EXPECT_EQ(v, 0);
}

TEST(ResultValues, QuantityTypesMagnitudesAndSetters) {
  // The type decides which fields of the record count: a scalar keeps its sign, kNone ignores the
  // 7 it is given, a complex value gives its rms, and an oscillating one gives half its first
  // coefficient, 4 / 2.
  const struct Case {
    std::int32_t type;
    QuantityRecord record;
    double magnitude;
  } cases[] = {
      {QuantityType::kScalar, {-3}, -3},
      {QuantityType::kVector, {3, 4}, 5},
      {QuantityType::kNone, {7}, 0},
      {QuantityType::kComplex, {0, 0, 3, 4}, 5 * 0.7071067811865},
      {QuantityType::kOscillated, {0, 0, 0, 0, 4, 1, 1}, 2},
  };
  for (const Case& c : cases) {
    ComPtr<Quantity> q;
    ASSERT_EQ(CoQuantity::Make(c.type, c.record, true, q.Put()), kv::com::S_OK);
    double m = -1;
    q->get_Magnitude(&m);
    EXPECT_DOUBLE_EQ(m, c.magnitude) << c.type;
  }
  // The general and stress quantities keep real values of the complex setters.
  ComPtr<Quantity> real;
  // The third argument is false here and true for the harmonic quantity further down; it decides
  // what the complex setters keep.
  CoQuantity::Make(QuantityType::kNone, {}, false, real.Put());
  kv::com::Variant value;
  EXPECT_EQ(real->get_Value(&value), kv::com::S_OK);
  EXPECT_TRUE(value.IsEmpty());
  real->SetComplexVector(1, 2, 3, 4);
  std::int32_t type = 0;
  real->get_Type(&type);
  EXPECT_EQ(type, QuantityType::kVector);
  // S_FALSE still comes with a filled variant, so the test looks at the variant's type and not
  // just at the code.
  EXPECT_EQ(real->get_Value(&value), kv::com::S_FALSE);
  ComPtr<Point> vector;
  ASSERT_EQ(value.Type(), kv::com::VT_DISPATCH);
  value.Dispatch()->QueryInterface(Point::iid, reinterpret_cast<void**>(vector.Put()));
  EXPECT_EQ(XY(vector.Get()), std::make_pair(1.0, 2.0));
  // The six numbers are three coefficients for x and three for y. A real quantity keeps the first
  // of each triple, 1 and 4.
  real->SetOscillatedVector(1, 2, 3, 4, 5, 6);
  real->get_Value(&value);
  vector.Reset();
  value.Dispatch()->QueryInterface(Point::iid, reinterpret_cast<void**>(vector.Put()));
  EXPECT_EQ(XY(vector.Get()), std::make_pair(1.0, 4.0));
  // A harmonic quantity stores the oscillating vector: C0 = (c0x, c0y).
  ComPtr<Quantity> ac;
  CoQuantity::Make(QuantityType::kNone, {}, true, ac.Put());
  ac->SetOscillatedVector(1, 2, 3, 4, 5, 6);
  ac->get_Type(&type);
  EXPECT_EQ(type, QuantityType::kOscillatedVector);
  double m = 0;
  ac->get_Magnitude(&m);
  // The magnitude is that of the mean vector: half the length of (1, 4).
  EXPECT_DOUBLE_EQ(m, 0.5 * std::hypot(1, 4));
}

TEST(ResultValues, PublicIdsOfTheGeneralPostprocessor) {
  // The ids do not follow one offset: 13 stays 13 but 14 becomes 27, and 5031 becomes 31 while
  // 5022 becomes 0. Ids 18 and -1 give -1.
  const struct Forward {
    std::int32_t id, number;
  } forward[] = {{13, 13}, {14, 27}, {18, -1}, {100, 25}, {101, 14}, {5022, 0}, {5031, 31}, {5503, 103}, {-1, -1}};
  for (const Forward& f : forward) EXPECT_EQ(QuantityFromAutomationId(f.id), f.number) << f.id;
  // Number 17 has no plain id, only an extended one; a number outside the extended table, such as
  // 99, falls back to 5000.
  EXPECT_EQ(AutomationIdFromQuantity(17), -1);
  EXPECT_EQ(ExtendedAutomationIdFromQuantity(17), 5017);
  EXPECT_EQ(ExtendedAutomationIdFromQuantity(26), 5104);
  EXPECT_EQ(ExtendedAutomationIdFromQuantity(99), 5000);
  EXPECT_EQ(AutomationIdFromQuantity(30), 17);
  // Ids 1000 to 1004 are columns 0 to 4. An id just outside that range gives column 1000, while
  // the reverse direction answers -1.
  const struct Column {
    std::int32_t id, column;
  } columns[] = {{1000, 0}, {1004, 4}, {1005, 1000}, {999, 1000}};
  for (const Column& c : columns) EXPECT_EQ(ContourColumnFromAutomationId(c.id), c.column) << c.id;
  EXPECT_EQ(AutomationIdFromContourColumn(5), -1);
  EXPECT_EQ(AutomationIdFromContourColumn(2), 1002);
}

TEST(ResultValues, PublicIdsOfTheHarmonicAndStressPostprocessors) {
  // The kind selects the table: id 100 is quantity 1 for kind 6 but gives -1 for kind 8, which
  // reaches quantity 1 through 167.
  const struct Harmonic {
    int kind;
    std::int32_t id, number;
  } harmonic[] = {{8, 100, -1}, {8, 167, 1},  {6, 100, 1},   {6, 5032, 32}, {6, 8, 12},   {6, 115, 29},
                  {8, 166, 18}, {8, 159, 29}, {6, 5102, 24}, {8, 5503, 103}, {6, 5099, 0}, {8, -7, -1}};
  for (const Harmonic& h : harmonic) EXPECT_EQ(HarmonicQuantityFromAutomationId(h.id, h.kind), h.number) << h.id;
  EXPECT_EQ(HarmonicAutomationIdFromQuantity(32, 6), 5032);
  EXPECT_EQ(HarmonicAutomationIdFromQuantity(21, 6), -1);
  EXPECT_EQ(HarmonicAutomationIdFromQuantity(21, 8), -1);
  EXPECT_EQ(HarmonicAutomationIdFromQuantity(1, 8), 167);
  EXPECT_EQ(HarmonicExtendedAutomationIdFromQuantity(23), 5101);
  // Ids 200 to 228 map to 0 to 28, and ids outside the table give 0, not -1 as in the other
  // postprocessors. In reverse, the unknown number 40 falls back to 200.
  const struct Stress {
    std::int32_t id, number;
  } stress[] = {{200, 0}, {5, 0}, {228, 28}, {229, 0}, {5203, 25}, {5108, 30}};
  for (const Stress& t : stress) EXPECT_EQ(StressQuantityFromAutomationId(t.id), t.number) << t.id;
  EXPECT_EQ(StressExtendedAutomationIdFromQuantity(25), 5103);
  EXPECT_EQ(StressAutomationIdFromQuantity(25), 225);
  EXPECT_EQ(StressAutomationIdFromQuantity(40), 200);
  EXPECT_EQ(StressExtendedAutomationIdFromQuantity(22), 5200);
}

}  // namespace
}  // namespace Autoplex
