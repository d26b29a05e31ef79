/*
 * Checks the 2x2 tensor operations against plain matrix arithmetic. Products are mainly tested by
 * widening compact operands with AsFull, forming a reference with Product and Transposed, and
 * comparing it with the result through ExpectFull or the stored members. Inverses, factors and
 * principal values are held against hand-worked numbers or a defining property, such as a matrix
 * times its inverse giving the identity. The precision tests compare exactly, because the type in
 * which a term is rounded is part of what they fix.
 */
#include "core/numerics/tensor2.h"

#include <array>
#include <cmath>
#include <numbers>
#include <type_traits>

#include <gtest/gtest.h>

namespace {

using Full = std::array<std::array<double, 2>, 2>;

Full AsFull(const Tensor2<double>& m) { return {{{m.m00, m.m01}, {m.m10, m.m11}}}; }
Full AsFull(const SymTensor2<double>& s) { return {{{s.xx, s.xy}, {s.xy, s.yy}}}; }
Full AsFull(const DiagTensor2<double>& d) { return {{{d.d0, 0}, {0, d.d1}}}; }

// Row i of a times column j of b, written out without the library so that the reference is
// independent. For kM times kN, [0][0] is 2*11 + 3*17 = 73 and [0][1] is 2*13 + 3*19 = 83.
Full Product(const Full& a, const Full& b) {
  Full r{};
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 2; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j];
  return r;
}

Full Transposed(const Full& a) { return {{{a[0][0], a[1][0]}, {a[0][1], a[1][1]}}}; }

void ExpectFull(const Full& expected, const Tensor2<double>& got) {
  EXPECT_EQ(expected[0][0], got.m00);
  EXPECT_EQ(expected[0][1], got.m01);
  EXPECT_EQ(expected[1][0], got.m10);
  EXPECT_EQ(expected[1][1], got.m11);
}

// Operands with distinct small integers, so every product is exact and a swapped index shows.
const Tensor2<double> kM{2, 3, 5, 7};
const Tensor2<double> kN{11, 13, 17, 19};
// The brace order is xx, yy, xy, so this widens to the rows (23, 31) and (31, 29).
const SymTensor2<double> kS{23, 29, 31};
const SymTensor2<double> kT{37, 41, 43};
const DiagTensor2<double> kD{47, 53};
const DiagTensor2<double> kE{59, 61};

}  // namespace

TEST(PolarAngle, MapsIntoZeroToTwoPi) {
  // The x component comes first: (0, -1) points straight down and must give 3 pi / 2, where atan2
  // would give -pi / 2.
  EXPECT_DOUBLE_EQ(3 * std::numbers::pi / 2, PolarAngle(0, -1));
  EXPECT_EQ(0.0, PolarAngle(1, 0));
  EXPECT_DOUBLE_EQ(std::numbers::pi, PolarAngle(-1, 0));
  EXPECT_DOUBLE_EQ(std::numbers::pi / 4, PolarAngle(1, 1));
  // Just below the positive x axis the angle is about 2 pi - 1e-12. That gap is far wider than the
  // spacing of doubles near 6.28, so the strict upper bound can be met.
  const double nearlyFull = PolarAngle(1, -1e-12);
  EXPECT_GT(nearlyFull, 6.28);
  EXPECT_LT(nearlyFull, 2 * std::numbers::pi);
}

TEST(TensorProducts, MatchTheFullMatrixProducts) {
  Tensor2<double> r;
  // Multiply returns its result argument, which is what lets the call nest inside ExpectFull.
  ExpectFull(Product(AsFull(kM), AsFull(kN)), Multiply(r, kM, kN));
  ExpectFull(Product(AsFull(kM), AsFull(kD)), Multiply(r, kM, kD));
  ExpectFull(Product(AsFull(kM), AsFull(kS)), Multiply(r, kM, kS));
  ExpectFull(Product(AsFull(kD), AsFull(kM)), Multiply(r, kD, kM));
  ExpectFull(Product(AsFull(kD), AsFull(kS)), Multiply(r, kD, kS));
  ExpectFull(Product(AsFull(kS), AsFull(kM)), Multiply(r, kS, kM));
  ExpectFull(Product(AsFull(kS), AsFull(kD)), Multiply(r, kS, kD));
  ExpectFull(Product(AsFull(kS), AsFull(kT)), Multiply(r, kS, kT));
  // T marks a transposed operand, N a plain one. Element m00 tells the forms apart: 73 for the
  // plain product, 107 for TN, 61 for NT and 87 for TT.
  ExpectFull(Product(Transposed(AsFull(kM)), AsFull(kN)), MultiplyTN(r, kM, kN));
  ExpectFull(Product(AsFull(kM), Transposed(AsFull(kN))), MultiplyNT(r, kM, kN));
  ExpectFull(Product(Transposed(AsFull(kM)), Transposed(AsFull(kN))), MultiplyTT(r, kM, kN));

  DiagTensor2<double> d;
  Multiply(d, kD, kE);
  EXPECT_EQ(47.0 * 59, d.d0);
  EXPECT_EQ(53.0 * 61, d.d1);
}

TEST(TensorProducts, SymmetricFormsKeepTheUpperTriangle) {
  SymTensor2<double> s;
  const Full tn = Product(Transposed(AsFull(kM)), AsFull(kN));
  SymMultiplyTN(s, kM, kN);
  EXPECT_EQ(tn[0][0], s.xx);
  EXPECT_EQ(tn[1][1], s.yy);
  // This product is not symmetric: [0][1] is 2*13 + 5*19 = 121 but [1][0] is 3*11 + 7*17 = 152.
  // The single off-diagonal member must hold the upper one, 121.
  EXPECT_EQ(tn[0][1], s.xy);
  const Full nt = Product(AsFull(kM), Transposed(AsFull(kN)));
  SymMultiplyNT(s, kM, kN);
  EXPECT_EQ(nt[0][0], s.xx);
  EXPECT_EQ(nt[1][1], s.yy);
  EXPECT_EQ(nt[0][1], s.xy);

  const Full square = Product(AsFull(kS), AsFull(kS));
  Square(s, kS);
  EXPECT_EQ(square[0][0], s.xx);
  EXPECT_EQ(square[1][1], s.yy);
  EXPECT_EQ(square[0][1], s.xy);
  const Full gram = Product(Transposed(AsFull(kM)), AsFull(kM));
  Gram(s, kM);
  EXPECT_EQ(gram[0][0], s.xx);
  EXPECT_EQ(gram[1][1], s.yy);
  EXPECT_EQ(gram[0][1], s.xy);
  // M^T D M is symmetric for a diagonal D, so the symmetric result loses nothing; xx is 47*2*2 +
  // 53*5*5 = 1513.
  const Full congruence = Product(Product(Transposed(AsFull(kM)), AsFull(kD)), AsFull(kM));
  Congruence(s, kM, kD);
  EXPECT_EQ(congruence[0][0], s.xx);
  EXPECT_EQ(congruence[1][1], s.yy);
  EXPECT_EQ(congruence[0][1], s.xy);
}

TEST(TensorProducts, ResultMayBeAnOperand) {
  Tensor2<double> m = kM;
  // The operands must be read before the result is stored. Were m00 overwritten with 73 first, m01
  // would come out as 73*13 + 3*19 = 1006 instead of 83.
  Multiply(m, m, kN);
  ExpectFull(Product(AsFull(kM), AsFull(kN)), m);
}

TEST(TensorPrecision, FloatTimesFloatStaysFloatMixedGoesDouble) {
  const Tensor2<float> a{0.1f, 0.2f, 0.3f, 0.7f};
  const Tensor2<float> b{1.1f, 1.3f, 1.7f, 1.9f};
  Tensor2<float> ff;
  Multiply(ff, a, b);
  // decltype does not evaluate the call, so this checks only the return type: a reference to a
  // float result.
  static_assert(std::is_same_v<decltype(Multiply(ff, a, b)), Tensor2<float>&>);
  EXPECT_EQ(a.m00 * b.m00 + a.m01 * b.m10, ff.m00);

  // Widening b changes no value, only the type, so any difference between ff and fd comes from the
  // arithmetic.
  const Tensor2<double> bd{b.m00, b.m01, b.m10, b.m11};
  Tensor2<double> fd;
  Multiply(fd, a, bd);
  const double exact = double(a.m00) * b.m00 + double(a.m01) * b.m10;
  EXPECT_EQ(exact, fd.m00);
  EXPECT_NE(double(ff.m00), fd.m00);  // the float product is rounded to float

  // Transposed products answer in double but form float x float terms in float.
  Tensor2<double> tn;
  MultiplyTN(tn, a, b);
  // The whole sum is formed in float and only then widened; casting a single factor instead would
  // give a different expected value.
  EXPECT_EQ(double(a.m00 * b.m00 + a.m10 * b.m10), tn.m00);
}

TEST(TensorInverse, OfSymmetricAndFullTensors) {
  SymTensor2<double> inv;
  // The determinant is 2*3 - 1*1 = 5, giving xx = 3/5, yy = 2/5 and xy = -1/5.
  Inverse(inv, SymTensor2<double>{2, 3, 1});
  EXPECT_NEAR(0.6, inv.xx, 1e-15);
  EXPECT_NEAR(0.4, inv.yy, 1e-15);
  EXPECT_NEAR(-0.2, inv.xy, 1e-15);

  Tensor2<double> m;
  // The determinant of kM is 2*7 - 3*5 = -1, so its inverse is {-7, 3, 5, -2}.
  Inverse(m, kM);
  Tensor2<double> identity;
  Multiply(identity, kM, m);
  EXPECT_NEAR(1, identity.m00, 1e-14);
  EXPECT_NEAR(0, identity.m01, 1e-14);
  EXPECT_NEAR(0, identity.m10, 1e-14);
  EXPECT_NEAR(1, identity.m11, 1e-14);

  Inverse(inv, SymTensor2<float>{1, 1, 1});  // singular: no test, infinite values
  EXPECT_TRUE(std::isinf(inv.xx));
}

TEST(TensorFactor, FactorsAndSolves) {
  SymTensor2Factor<double> f;
  // The factor holds reciprocal pivots: p = 1/4, l = 2/4, and q = 1/D2.
  FactorLDLT(f, SymTensor2<double>{4, 2, 2});
  EXPECT_DOUBLE_EQ(0.25, f.p);
  EXPECT_DOUBLE_EQ(0.5, f.l);
  EXPECT_DOUBLE_EQ(1.0, f.q);  // D2 = 2 - 0.5 * 2

  DiagTensor2<double> x;
  // The diagonal type serves as a two-element vector here. Forward elimination gives 4 - 0.5*6 =
  // 1, so the second unknown is 1 and the first is 6*0.25 - 0.5*1 = 1.
  Solve(x, f, DiagTensor2<double>{6, 4});
  EXPECT_DOUBLE_EQ(1, x.d0);
  EXPECT_DOUBLE_EQ(1, x.d1);

  // Each column of a matrix right side is solved alone.
  Tensor2<double> xs;
  Solve(xs, f, Tensor2<float>{6, 4, 4, 2});
  EXPECT_DOUBLE_EQ(1, xs.m00);
  EXPECT_DOUBLE_EQ(1, xs.m10);
  EXPECT_DOUBLE_EQ(1, xs.m01);  // second column (4, 2) solves to (1, 0)
  EXPECT_DOUBLE_EQ(0, xs.m11);
}

TEST(TensorFactor, RefusesZeroOrSmallPivots) {
  // Starting from ones shows that a refused factorization writes zeros rather than leaving f
  // untouched.
  SymTensor2Factor<double> f{1, 1, 1};
  FactorLDLT(f, SymTensor2<double>{0, 1, 0});
  EXPECT_EQ(0, f.p);
  EXPECT_EQ(0, f.q);
  EXPECT_EQ(0, f.l);

  FactorLDLT(f, SymTensor2<double>{1, 1, 1});  // second pivot 1 - 1 = 0
  EXPECT_EQ(0, f.p);

  // The last argument is the smallest pivot accepted: 0.001 is refused against 0.01, while the
  // same tensor factors below without a limit.
  FactorLDLT(f, SymTensor2<float>{1e-3f, 1, 0}, 1e-2);
  EXPECT_EQ(0, f.p);
  FactorLDLT(f, SymTensor2<float>{1e-3f, 1, 0});
  EXPECT_DOUBLE_EQ(double(1.0f / 1e-3f), f.p);  // float input: 1/D1 formed in float
  FactorLDLT(f, SymTensor2<double>{-4, 2, 0}, 1.0);  // the magnitude counts
  EXPECT_DOUBLE_EQ(-0.25, f.p);
}

TEST(TensorPrincipal, ValuesAndDirections) {
  // Expected values come larger first, and directions holds one direction per row. Equal values,
  // as in the third case, leave no preferred direction and give zeros.
  struct Case {
    SymTensor2<double> s;
    double first, second;
    std::array<double, 4> directions;
  };
  const Case cases[] = {
      {{3, 1, 0}, 3, 1, {1, 0, 0, -1}},
      {{1, 3, 0}, 3, 1, {-0.0, -1, -1, 0}},
      {{2, 2, 0}, 2, 2, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s.xx << " " << c.s.yy << " " << c.s.xy);
    double values[2];
    Tensor2<double> d;
    SymTensor2Principal(c.s, values, &d);
    EXPECT_EQ(c.first, values[0]);
    EXPECT_EQ(c.second, values[1]);
    const double got[4] = {d.m00, d.m01, d.m10, d.m11};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(c.directions[i], got[i]) << "element " << i;
  }
  // The negative zero of the second case is part of the answer.
  double values[2];
  Tensor2<double> d;
  SymTensor2Principal(SymTensor2<double>{1, 3, 0}, values, &d);
  // EXPECT_EQ treats -0.0 and 0.0 as equal, so the loop above cannot see the sign; signbit can.
  EXPECT_TRUE(std::signbit(d.m00));
}

TEST(TensorPrincipal, FloatInputSumsItsSquaresInFloat) {
  // h^2 + xy^2 rounded to float before the root: the larger value is one float step below the
  // value of a sum formed in double.
  const SymTensor2<float> s{1.01595783f, -8.58550262f, 4.16295624f};
  float values[2];
  SymTensor2Principal(s, values);
  // The mean of the diagonal is about -3.7848 and the root about 6.3543, giving 2.5695 and
  // -10.1391. Hex literals state the expected floats to the last bit.
  EXPECT_EQ(0x1.48e68p+1f, values[0]);
  EXPECT_EQ(-0x1.447356p+3f, values[1]);
}

TEST(TensorPrincipal, DirectionsAreEigenvectorsOfAGeneralTensor) {
  // Mean 2, half difference 3 and xy 2.5 give 2 +- sqrt(9 + 6.25), about 5.905 and -1.905.
  const SymTensor2<float> s{5, -1, 2.5f};
  float values[2];
  Tensor2<float> d;
  SymTensor2Principal(s, values, &d);
  static_assert(std::is_same_v<decltype(values[0]), float&>);
  EXPECT_GT(values[0], values[1]);
  EXPECT_NEAR(s.xx + s.yy, values[0] + values[1], 1e-5);
  for (int row = 0; row < 2; ++row) {
    // Each row must have unit length and satisfy s e = value e. Both conditions hold for e and -e
    // alike, so the sign of a direction is not fixed here.
    const double e0 = row == 0 ? d.m00 : d.m10;
    const double e1 = row == 0 ? d.m01 : d.m11;
    EXPECT_NEAR(1, e0 * e0 + e1 * e1, 1e-6);
    EXPECT_NEAR(values[row] * e0, s.xx * e0 + s.xy * e1, 1e-5);
    EXPECT_NEAR(values[row] * e1, s.xy * e0 + s.yy * e1, 1e-5);
  }
  SymTensor2Principal(s, values, nullptr);  // directions are optional
  EXPECT_GT(values[0], values[1]);
}
