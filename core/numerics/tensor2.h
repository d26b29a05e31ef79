#pragma once
// Polar angle and 2x2 tensor arithmetic of plane field problems.
//
// Four plain value types over T = float or double: full tensors, symmetric tensors, diagonal
// tensors (also used as 2-vectors) and the LDL^T factor of a symmetric tensor. Every operation
// writes into a caller-supplied result (which may be one of the operands) and returns it.
//
// Precision follows the ordinary C++ promotions: an operation between two floats is done in
// float, anything with a double in double. The products of two full-size operands return a
// float result only for float x float; all other operations return double results, except
// SymTensor2Principal, which answers in the precision of its input. An intermediate element
// that a later formula reads is read in the result's precision.

#include <cmath>
#include <concepts>
#include <type_traits>

/// Angle of the point (x, y) seen from the origin, in radians in [0, 2 pi).
double PolarAngle(double x, double y);

/// Full 2x2 matrix, row by row.
template <std::floating_point T>
struct Tensor2 {
  T m00 = 0, m01 = 0, m10 = 0, m11 = 0;
};

/// Symmetric 2x2 matrix [[xx, xy], [xy, yy]].
template <std::floating_point T>
struct SymTensor2 {
  T xx = 0, yy = 0, xy = 0;
};

/// Diagonal matrix diag(d0, d1); also the 2-vector (d0, d1).
template <std::floating_point T>
struct DiagTensor2 {
  T d0 = 0, d1 = 0;
};

/// LDL^T factor of a SymTensor2: p = 1/D1, q = 1/D2, l the multiplier of the unit lower
/// triangle [[1, 0], [l, 1]]. All three 0: the tensor has no factor.
template <std::floating_point T>
struct SymTensor2Factor {
  T p = 0, q = 0, l = 0;
};

namespace kv_tensor_detail {
/// Element type of a product of an A and a B element: float only for float x float.
template <class A, class B>
using Product = decltype(A{} * B{});
}  // namespace kv_tensor_detail

// ---- Products whose result is float for float x float, else double -----------------------

/// Elementwise product of two diagonal tensors (d0a d0b, d1a d1b).
template <std::floating_point A, std::floating_point B>
DiagTensor2<kv_tensor_detail::Product<A, B>>& Multiply(
    DiagTensor2<kv_tensor_detail::Product<A, B>>& r, const DiagTensor2<A>& a,
    const DiagTensor2<B>& b) {
  r = {a.d0 * b.d0, a.d1 * b.d1};
  return r;
}

/// a b of two full tensors.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const Tensor2<A>& a, const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m01 * b.m10, a.m00 * b.m01 + a.m01 * b.m11,
       a.m10 * b.m00 + a.m11 * b.m10, a.m10 * b.m01 + a.m11 * b.m11};
  return r;
}

/// M D: the columns of M scaled by d0 and d1.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const Tensor2<A>& a, const DiagTensor2<B>& b) {
  r = {a.m00 * b.d0, a.m01 * b.d1, a.m10 * b.d0, a.m11 * b.d1};
  return r;
}

/// M S.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const Tensor2<A>& a, const SymTensor2<B>& b) {
  r = {a.m00 * b.xx + a.m01 * b.xy, a.m00 * b.xy + a.m01 * b.yy,
       a.m10 * b.xx + a.m11 * b.xy, a.m10 * b.xy + a.m11 * b.yy};
  return r;
}

/// D M: the rows of M scaled by d0 and d1.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const DiagTensor2<A>& a, const Tensor2<B>& b) {
  r = {a.d0 * b.m00, a.d0 * b.m01, a.d1 * b.m10, a.d1 * b.m11};
  return r;
}

/// D S.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const DiagTensor2<A>& a,
                                                   const SymTensor2<B>& b) {
  r = {a.d0 * b.xx, a.d0 * b.xy, a.d1 * b.xy, a.d1 * b.yy};
  return r;
}

/// S M.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const SymTensor2<A>& a, const Tensor2<B>& b) {
  r = {a.xx * b.m00 + a.xy * b.m10, a.xx * b.m01 + a.xy * b.m11,
       a.xy * b.m00 + a.yy * b.m10, a.xy * b.m01 + a.yy * b.m11};
  return r;
}

/// S D.
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const SymTensor2<A>& a,
                                                   const DiagTensor2<B>& b) {
  r = {a.xx * b.d0, a.xy * b.d1, a.xy * b.d0, a.yy * b.d1};
  return r;
}

/// S S (a full tensor: the product of two symmetric tensors need not be symmetric).
template <std::floating_point A, std::floating_point B>
Tensor2<kv_tensor_detail::Product<A, B>>& Multiply(Tensor2<kv_tensor_detail::Product<A, B>>& r,
                                                   const SymTensor2<A>& a,
                                                   const SymTensor2<B>& b) {
  r = {a.xx * b.xx + a.xy * b.xy, a.xx * b.xy + a.xy * b.yy,
       a.xy * b.xx + a.yy * b.xy, a.xy * b.xy + a.yy * b.yy};
  return r;
}

// ---- Transposed products, always double results --------------------------------------------

/// a^T b.
template <std::floating_point A, std::floating_point B>
Tensor2<double>& MultiplyTN(Tensor2<double>& r, const Tensor2<A>& a, const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m10 * b.m10, a.m00 * b.m01 + a.m10 * b.m11,
       a.m01 * b.m00 + a.m11 * b.m10, a.m01 * b.m01 + a.m11 * b.m11};
  return r;
}

/// a^T b where the product is known to be symmetric: elements (0,0), (1,1), (0,1) only.
template <std::floating_point A, std::floating_point B>
SymTensor2<double>& SymMultiplyTN(SymTensor2<double>& r, const Tensor2<A>& a,
                                  const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m10 * b.m10, a.m01 * b.m01 + a.m11 * b.m11,
       a.m00 * b.m01 + a.m10 * b.m11};
  return r;
}

/// a b^T.
template <std::floating_point A, std::floating_point B>
Tensor2<double>& MultiplyNT(Tensor2<double>& r, const Tensor2<A>& a, const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m01 * b.m01, a.m00 * b.m10 + a.m01 * b.m11,
       a.m10 * b.m00 + a.m11 * b.m01, a.m10 * b.m10 + a.m11 * b.m11};
  return r;
}

/// a b^T where the product is known to be symmetric: elements (0,0), (1,1), (0,1) only.
template <std::floating_point A, std::floating_point B>
SymTensor2<double>& SymMultiplyNT(SymTensor2<double>& r, const Tensor2<A>& a,
                                  const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m01 * b.m01, a.m10 * b.m10 + a.m11 * b.m11,
       a.m00 * b.m10 + a.m01 * b.m11};
  return r;
}

/// a^T b^T.
template <std::floating_point A, std::floating_point B>
Tensor2<double>& MultiplyTT(Tensor2<double>& r, const Tensor2<A>& a, const Tensor2<B>& b) {
  r = {a.m00 * b.m00 + a.m10 * b.m01, a.m00 * b.m10 + a.m10 * b.m11,
       a.m01 * b.m00 + a.m11 * b.m01, a.m01 * b.m10 + a.m11 * b.m11};
  return r;
}

// ---- Inverses, factor and solution, double results -----------------------------------------

/// Inverse of a full tensor. A zero determinant is not tested: the result is then infinite
/// or undefined.
template <std::floating_point T>
Tensor2<double>& Inverse(Tensor2<double>& r, const Tensor2<T>& m) {
  const T det = m.m00 * m.m11 - m.m01 * m.m10;
  const double f = 1.0 / det;
  r = {m.m11 * f, -m.m01 * f, -m.m10 * f, m.m00 * f};
  return r;
}

/// Inverse of a symmetric tensor; no test for a zero determinant.
template <std::floating_point T>
SymTensor2<double>& Inverse(SymTensor2<double>& r, const SymTensor2<T>& s) {
  const T det = s.xx * s.yy - s.xy * s.xy;
  const double f = 1.0 / det;
  r = {s.yy * f, s.xx * f, -s.xy * f};
  return r;
}

namespace kv_tensor_detail {
template <std::floating_point T, class Accept>
SymTensor2Factor<double>& Factor(SymTensor2Factor<double>& r, const SymTensor2<T>& s,
                                 Accept accept) {
  const T d1 = s.xx;
  if (!accept(static_cast<double>(d1))) {
    r = {};
    return r;
  }
  const double p = T(1) / d1;
  const double l = p * s.xy;
  const double d2 = s.yy - l * s.xy;
  if (!accept(d2)) {
    r = {};
    return r;
  }
  r = {p, 1.0 / d2, l};
  return r;
}
}  // namespace kv_tensor_detail

/// LDL^T factor of s; all zeros when a pivot is 0.
template <std::floating_point T>
SymTensor2Factor<double>& FactorLDLT(SymTensor2Factor<double>& r, const SymTensor2<T>& s) {
  return kv_tensor_detail::Factor(r, s, [](double pivot) { return pivot != 0; });
}

/// LDL^T factor of s; all zeros when a pivot's magnitude is below tolerance.
template <std::floating_point T>
SymTensor2Factor<double>& FactorLDLT(SymTensor2Factor<double>& r, const SymTensor2<T>& s,
                                     double tolerance) {
  return kv_tensor_detail::Factor(
      r, s, [tolerance](double pivot) { return std::fabs(pivot) >= tolerance; });
}

/// Solves S X = B for every column of B, with f the factor of S.
template <std::floating_point F, std::floating_point B>
Tensor2<double>& Solve(Tensor2<double>& r, const SymTensor2Factor<F>& f, const Tensor2<B>& b) {
  const double x10 = (b.m10 - f.l * b.m00) * f.q;
  const double x00 = f.p * b.m00 - f.l * x10;
  const double x11 = (b.m11 - f.l * b.m01) * f.q;
  const double x01 = f.p * b.m01 - f.l * x11;
  r = {x00, x01, x10, x11};
  return r;
}

/// Solves S x = b for the vector b = (d0, d1), with f the factor of S.
template <std::floating_point F, std::floating_point B>
DiagTensor2<double>& Solve(DiagTensor2<double>& r, const SymTensor2Factor<F>& f,
                           const DiagTensor2<B>& b) {
  const double x1 = (b.d1 - f.l * b.d0) * f.q;
  const double x0 = f.p * b.d0 - f.l * x1;
  r = {x0, x1};
  return r;
}

// ---- Symmetric forms, double results -------------------------------------------------------

/// S S of a symmetric tensor.
template <std::floating_point T>
SymTensor2<double>& Square(SymTensor2<double>& r, const SymTensor2<T>& s) {
  r = {s.xx * s.xx + s.xy * s.xy, s.yy * s.yy + s.xy * s.xy, (s.xx + s.yy) * s.xy};
  return r;
}

/// M^T M.
template <std::floating_point T>
SymTensor2<double>& Gram(SymTensor2<double>& r, const Tensor2<T>& m) {
  r = {m.m00 * m.m00 + m.m10 * m.m10, m.m01 * m.m01 + m.m11 * m.m11,
       m.m00 * m.m01 + m.m10 * m.m11};
  return r;
}

/// M^T D M of a double tensor M and a diagonal tensor D.
template <std::floating_point T>
SymTensor2<double>& Congruence(SymTensor2<double>& r, const Tensor2<double>& m,
                               const DiagTensor2<T>& d) {
  r = {d.d0 * m.m00 * m.m00 + d.d1 * m.m10 * m.m10, d.d0 * m.m01 * m.m01 + d.d1 * m.m11 * m.m11,
       d.d0 * m.m00 * m.m01 + d.d1 * m.m10 * m.m11};
  return r;
}

// ---- Principal values ----------------------------------------------------------------------

/// Principal values of s into values (larger first) and, when directions is not null, their
/// unit directions as its rows: row 0 belongs to the larger value, row 1 to the smaller. An
/// isotropic tensor (xy = 0, xx = yy) gives all-zero directions. Returns values.
template <std::floating_point T>
T* SymTensor2Principal(const SymTensor2<T>& s, T values[2],
                       std::type_identity_t<Tensor2<T>>* directions = nullptr) {
  const T h = (s.xx - s.yy) / T(2);
  const T c = (s.xx + s.yy) / T(2);
  // The sum of squares in T (float input: float), its root in double.
  const double radius = std::sqrt(static_cast<double>(h * h + s.xy * s.xy));
  const T first = static_cast<T>(c + radius);
  const T second = static_cast<T>(c - radius);
  values[0] = first;
  values[1] = second;
  if (directions != nullptr) {
    // Eigenvector of the smaller value, taken from the row that is better conditioned.
    T w0, w1;
    if (s.yy < s.xx) {
      w0 = s.xy;
      w1 = second - s.xx;
    } else {
      w0 = second - s.yy;
      w1 = s.xy;
    }
    const double length = std::sqrt(static_cast<double>(w0 * w0 + w1 * w1));
    if (length != 0) {
      const double inverse = 1.0 / length;
      w0 = static_cast<T>(w0 * inverse);
      w1 = static_cast<T>(w1 * inverse);
    }
    *directions = {-w1, w0, w0, w1};
  }
  return values;
}
