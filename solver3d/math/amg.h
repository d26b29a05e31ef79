#pragma once
// Conjugate gradients preconditioned by smoothed-aggregation algebraic multigrid, for large
// symmetric positive definite systems (the full 3D stiffness matrix at millions of unknowns).
// The hierarchy is built without any factorisation but the small coarsest level's: aggregates
// of neighbouring nodes, a prolongator smoothed by one damped Jacobi step, Galerkin coarse
// matrices and Chebyshev smoothing. Every sum is taken in an order fixed by the matrix alone
// (row by row, and reductions split by size, never by thread), so the numbers are the same on
// every run and at every thread count.

#include "solver3d/math/schur.h"
#include "solver3d/math/sparse.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kv::math {

class Ldu;

/// A square or rectangular sparse matrix by rows, the columns of every row ascending.
struct CsrMatrix {
  std::uint32_t rows = 0, columns = 0;
  std::vector<std::size_t> start{0};
  std::vector<std::uint32_t> column;
  std::vector<double> value;

  std::size_t nonZeros() const { return value.size(); }
  /// y := A x (y sized by the call).
  void multiply(const std::vector<double>& x, std::vector<double>& y) const;
};

/// The whole symmetric matrix of a flat matrix (both triangles), restricted to the rows keep
/// marks (every row when keep is empty), renumbered in their order.
CsrMatrix symmetricCsr(const FlatMatrix& m, const std::vector<char>& keep = {});

/// Sum of a.b split into fixed blocks, the same at every thread count.
double deterministicDot(const std::vector<double>& a, const std::vector<double>& b);

class AmgPreconditioner {
public:
  /// Builds the hierarchy of a; the matrix is kept by reference and must outlive this.
  explicit AmgPreconditioner(const CsrMatrix& a);
  ~AmgPreconditioner();
  AmgPreconditioner(const AmgPreconditioner&) = delete;
  AmgPreconditioner& operator=(const AmgPreconditioner&) = delete;
  /// z := one V-cycle from zero for A z = r.
  void operator()(const std::vector<double>& r, std::vector<double>& z) const;
  std::size_t levels() const { return levels_.size() + 1; }
  /// Number of unknowns at every level, the finest first.
  std::vector<std::size_t> sizes() const;

private:
  struct Level {
    const CsrMatrix* a = nullptr;  // this level's matrix (owned by the level below, or the caller's)
    CsrMatrix p, pt;                // prolongator to this level from the next, and its transpose
    CsrMatrix coarse;               // the next level's matrix
    std::vector<double> inverseDiagonal;
    double upper = 0;               // a bound of the largest eigenvalue of D^-1 A
  };
  void smooth(const Level& l, const std::vector<double>& f, std::vector<double>& x, bool fromZero) const;
  void cycle(std::size_t k, const std::vector<double>& f, std::vector<double>& x) const;
  void coarsestSolve(const std::vector<double>& f, std::vector<double>& x) const;

  std::vector<Level> levels_;
  const CsrMatrix* coarsest_ = nullptr;
  std::unique_ptr<Ldu> coarseFactor_;  // the sparse factor of the coarsest matrix
  std::size_t coarsestSize_ = 0;
};

/// Preconditioned conjugate gradients for A x = b from the x given. The history gets r.r before
/// the first iteration and after every one; the stop test and limits are those of the Schur
/// iteration (a restart answer is taken as a stop).
CgEnd amgConjugateGradient(const CsrMatrix& a, const AmgPreconditioner& p, const std::vector<double>& b,
                           std::vector<double>& x, const StopTest& stop, std::vector<double>& history,
                           const CgLimits& limits = {});

}  // namespace kv::math
