#pragma once
// The complex symmetric system of one AC solve: the matrix in compressed rows over the free
// nodes, assembled from element contributions, and its solution by the conjugate-gradient
// method for complex symmetric matrices (bilinear inner products, no conjugation) with a
// symmetric Gauss-Seidel preconditioner. Every iteration is bounded, a stagnating residual and
// a breakdown (rho = 0 while the residual is not small) end in a failure, as does a value that
// is not finite; none of them is ever taken as convergence.

#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "solvers/harmonic/system/complex_multigrid.h"

namespace SolverSpaceEddy {

using Complex = std::complex<double>;

/// Why a solve ended.
enum class SolveOutcome { converged, iterationLimit, stagnation, breakdown, notFinite };

struct SolveLimits {
  /// Relative squared residual |r|^2 / |b|^2 to reach.
  double tolerance = 1e-17;
  /// 0 chooses max(2000, min(4 n, 200000)).
  int maxIterations = 0;
  /// Failure when the best residual has not fallen by a factor of 2 within this many
  /// iterations (0 chooses max(1000, min(n, 20000))).
  int stagnationWindow = 0;
};

struct SolveReport {
  SolveOutcome outcome = SolveOutcome::converged;
  int iterations = 0;
  double residual = 0;  ///< final relative squared residual
};

class ComplexMultigrid;

/// A symmetric (not Hermitian) complex sparse matrix, both triangles stored. Systems of more
/// than kMultigridSize unknowns are preconditioned by a multigrid cycle (built at the first
/// solve and kept for further right-hand sides), smaller ones by symmetric Gauss-Seidel.
class ComplexSystem {
public:
  /// n unknowns; the builder collects (row, column, value) triplets first.
  explicit ComplexSystem(std::int32_t n = 0);
  std::int32_t Size() const { return n_; }
  /// Adds a symmetric entry pair (i, j) and (j, i); i == j adds the diagonal once.
  void Add(std::int32_t i, std::int32_t j, Complex v);
  /// Room for that many more Add calls (each of up to two entries).
  void Reserve(std::size_t pairs);
  /// Opens `count` parts after what was added so far: AddToPart(k, ...) adds to part k as Add
  /// does, parts may be filled at the same time from different threads (each part from one),
  /// and the system is the same as if the parts' entries had been added one part after another
  /// (later Add calls come after the parts).
  void BeginParts(std::size_t count);
  void AddToPart(std::size_t part, std::int32_t i, std::int32_t j, Complex v);
  void ReservePart(std::size_t part, std::size_t pairs);
  /// Sorts the entries into rows, summing duplicates in the order they were added; Add may not
  /// be called afterwards.
  void Finish();
  /// Fills a row's list (given empty) with its (column, value) entries in an order of addition.
  using RowEntries = std::function<void(std::int32_t, std::vector<std::pair<std::int32_t, Complex>>&)>;
  /// Makes the matrix from its rows instead of from added entries (none added): the same
  /// matrix, bit for bit, as adding each row's entries in the order given and Finish.
  /// rowEntries is called for the rows in parallel.
  void FinishRows(const RowEntries& rowEntries);
  std::size_t NonZeros() const { return matrix_->val.size(); }

  /// y = A x.
  void Multiply(const std::vector<Complex>& x, std::vector<Complex>& y) const;
  /// Solves A x = b, x holding the start value; progress(k, ratio) after every iteration
  /// (it may throw to stop).
  SolveReport Solve(const std::vector<Complex>& b, std::vector<Complex>& x, const SolveLimits& limits,
                    const std::function<void(int, double)>& progress = {}) const;

  /// Builds what the first Solve would build before its iterations (the multigrid of a large
  /// system), so that it can be made beside other work; Solve finds it made.
  void Prepare() const;

  static constexpr std::int32_t kMultigridSize = 4000;
  /// Multigrid levels of the last solve (0: Gauss-Seidel).
  std::size_t MultigridLevels() const;

  const std::vector<std::int64_t>& RowStart() const { return matrix_->start; }
  const SolverSpace::UnsetVector<std::int32_t>& Columns() const { return matrix_->col; }
  const SolverSpace::UnsetVector<Complex>& Values() const { return matrix_->val; }

private:
  /// Rows [begin, end) of y = A x (y sized).
  void MultiplyRows(const Complex* x, Complex* y, std::size_t begin, std::size_t end) const;
  /// z = M^-1 r over the system's n values (z written in full).
  void Precondition(const Complex* r, Complex* z) const;
  /// Precondition, and r^T z as Dot takes it (with the multigrid's last sweep).
  Complex PreconditionAndDot(const Complex* r, Complex* z) const;

  std::int32_t n_ = 0;
  struct Triplet {
    std::int32_t i, j;
    Complex v;
  };
  /// The entries added, in parts taken in order; Add appends to the last.
  std::vector<std::vector<Triplet>> parts_;
  std::size_t partBase_ = 0;  ///< the first part opened by BeginParts
  /// The finished matrix, shared with the multigrid's finest level.
  std::shared_ptr<const ComplexCsr> matrix_ = std::make_shared<const ComplexCsr>();
  /// Sized unset, each row's written by the thread that packs it (systems of at most
  /// kMultigridSize unknowns; a larger one's go to its multigrid, through finest_).
  SolverSpace::UnsetVector<std::int64_t> diagonal_;  ///< position of each row's diagonal, -1 when absent
  SolverSpace::UnsetVector<Complex> inverseDiagonal_;
  /// A large system's rows as its multigrid's finest level needs them, found while the rows
  /// are packed, until the multigrid is built.
  mutable std::unique_ptr<ComplexMultigrid::FinestRows> finest_;
  /// A fresh finest_ for a system of the multigrid's size, else none.
  ComplexMultigrid::FinestRows* NewFinestRows();
  mutable std::shared_ptr<const ComplexMultigrid> multigrid_;
};

}  // namespace SolverSpaceEddy
