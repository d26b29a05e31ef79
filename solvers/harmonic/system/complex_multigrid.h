#pragma once
// A smoothed-aggregation multigrid cycle for complex symmetric sparse matrices, used as the
// preconditioner of the AC solver's conjugate gradient on large systems. Levels: aggregates
// of strongly coupled nodes, the tentative prolongation smoothed by one damped Jacobi step,
// the coarse matrix P^T A P (transposed, not conjugated, so every level stays complex
// symmetric); one forward Gauss-Seidel sweep before and one backward sweep after the coarse
// correction (in fixed parts of rows that run in parallel; on the finest level over its
// values rounded to single precision when they fit), and a dense factor on the coarsest
// level. The cycle is a symmetric operator, as the bilinear conjugate gradient needs.

#include <atomic>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <tbb/task_group.h>

#include "solvers/common/equations/unset_allocator.h"

namespace SolverSpaceEddy {

using Complex = std::complex<double>;

/// A complex sparse matrix in compressed rows, columns sorted within each row.
struct ComplexCsr {
  std::int32_t rows = 0, cols = 0;
  std::vector<std::int64_t> start{0};
  SolverSpace::UnsetVector<std::int32_t> col;  ///< sized unset: every entry is written where it is made
  SolverSpace::UnsetVector<Complex> val;
  /// start in 32 bits when every value fits (else empty), read instead by the loops that
  /// stream the rows: fewer bytes per row.
  std::vector<std::uint32_t> start32;
};

/// Sets M.start32 from M.start (empty when the entries do not fit 32 bits).
void NarrowStarts(ComplexCsr& M);

/// inverse[i] = the inverse of A's value at diagonal[i] (row i's diagonal place, -1 when
/// absent), 0 when absent or zero; rows in parallel.
void InverseDiagonals(const ComplexCsr& A, const SolverSpace::UnsetVector<std::int64_t>& diagonal, SolverSpace::UnsetVector<Complex>& inverse);

/// v rounded to single precision into r; false when that loses more than its last digits: a
/// part beyond the range, or one not zero that falls below the normal range (or not finite).
inline bool Narrowed(Complex v, std::complex<float>& r) {
  const float re = static_cast<float>(v.real()), im = static_cast<float>(v.imag());
  r = {re, im};
  return (v.real() == 0 || std::isnormal(re)) && (v.imag() == 0 || std::isnormal(im));
}

/// a^T b over [begin, end) (bilinear, no conjugation), summed in index order.
inline Complex DotRange(const Complex* a, const Complex* b, std::size_t begin, std::size_t end) {
  double re = 0, im = 0;
  for (std::size_t i = begin; i < end; ++i) {
    re += a[i].real() * b[i].real() - a[i].imag() * b[i].imag();
    im += a[i].real() * b[i].imag() + a[i].imag() * b[i].real();
  }
  return Complex(re, im);
}

class ComplexMultigrid {
public:
  /// Builds the levels of a square complex symmetric matrix (kept as the finest level).
  explicit ComplexMultigrid(ComplexCsr A);
  /// The same over a matrix shared with its owner (not copied).
  explicit ComplexMultigrid(std::shared_ptr<const ComplexCsr> A);
  /// What the finest level needs of its rows: each row's diagonal place (-1 when absent), the
  /// values rounded by Narrowed (empty when one of them does not fit), the inverse of the
  /// diagonal as rounded there (as it is when they are empty; 0 when absent or zero), whether
  /// the row has a column outside its fixed part of SolverSpace::kNodeChunk rows, and those
  /// rows in order; for an owner that finds them in a pass of its own over the rows.
  struct FinestRows {
    SolverSpace::UnsetVector<std::int64_t> diagonal;
    SolverSpace::UnsetVector<std::complex<float>> narrow;
    SolverSpace::UnsetVector<Complex> inverse;
    std::vector<char> crossing;
    std::vector<std::int32_t> crossingRows;
  };
  /// The same with the finest level's rows already found.
  ComplexMultigrid(std::shared_ptr<const ComplexCsr> A, FinestRows finest);
  ~ComplexMultigrid();
  ComplexMultigrid(const ComplexMultigrid&) = delete;
  ComplexMultigrid& operator=(const ComplexMultigrid&) = delete;
  /// z = one cycle applied to r, both of the finest level's size (z starts at 0 and is
  /// written in full; r and z are distinct).
  void Apply(const Complex* r, Complex* z) const;
  /// Apply, and r^T z as DotRange over the fixed chunks of SolverSpace::kNodeChunk added in
  /// chunk order: each chunk's part taken as the last sweep ends it, while it is in cache.
  Complex ApplyAndDot(const Complex* r, Complex* z) const;
  /// A caller's work fused with a cycle of ApplyAndDot: before(begin, end) on each fixed chunk
  /// of SolverSpace::kNodeChunk just before the first sweep reads r there (it may write r's
  /// chunk, which is then in cache for the sweep); proceed() once that sweep has ended, the
  /// cycle going on only if it returns true.
  /// beside(), when set, runs on the other threads while this one works through the
  /// levels of one part and the coarsest (a stretch with nothing else to do in parallel); it
  /// may not touch r, z or the cycle's own lists. It runs at most once a cycle, and not at all
  /// when the hierarchy has no such stretch below a parted finest level (the hook itself tells
  /// its caller whether it ran).
  struct Hooks {
    std::function<void(std::size_t, std::size_t)> before;
    std::function<bool()> proceed;
    std::function<void()> beside;
  };
  /// ApplyAndDot with the caller's hooks; no value when proceed ended the cycle (z then
  /// partly written).
  std::optional<Complex> ApplyAndDot(const Complex* r, Complex* z, const Hooks& hooks) const;
  std::size_t Levels() const { return levels_.size(); }
  /// How many parts a level's sweeps take (level < Levels()).
  std::size_t Parts(std::size_t level) const {
    const std::size_t rows = static_cast<std::size_t>(levels_[level].A->rows);
    return rows == 0 ? 0 : (rows + levels_[level].part - 1) / levels_[level].part;
  }
  /// Rows per part of a level below the finest of `rows` rows: chosen from its size alone.
  static std::size_t CoarsePartRows(std::size_t rows);
  /// Sum of the levels' non-zeros over the finest level's.
  double OperatorComplexity() const;

private:
  struct Level {
    std::shared_ptr<const ComplexCsr> A;
    ComplexCsr P, R;  ///< P prolongs from the next level, R = P^T
    /// Rows per part of the sweeps: SolverSpace::kNodeChunk on the finest level, on the levels
    /// below a size chosen from the level's own rows (never from the threads).
    std::size_t part = 0;
    /// Each row's diagonal place counted from the row's start, for the sweeps (one byte a row
    /// rather than eight, and no search); kFarDiagonal when absent or further.
    SolverSpace::UnsetVector<std::uint8_t> diagonalAt;
    /// The finest level's values in single precision (else empty), which its sweeps and
    /// residuals read in place of the matrix's: half the bytes they stream. The double values
    /// stay for the solver's product and the coarse levels (the copy is 8 bytes an entry more:
    /// 19 MB for 2.4 M entries). Sweeps and residuals read the same rounded matrix, and
    /// inverseDiagonal is that of its diagonal, so the cycle stays a symmetric operator.
    SolverSpace::UnsetVector<std::complex<float>> narrow;
    /// Of the diagonal the sweeps read (0 when absent or zero).
    SolverSpace::UnsetVector<Complex> inverseDiagonal;
    /// Solution and right-hand side (not on the finest level, whose are the caller's), the
    /// residual, and x when the backward sweep began (levels of more than one part).
    mutable SolverSpace::UnsetVector<Complex> x, b, t, old;
    /// Rows with a column in another part: their residual is taken once every part's forward
    /// sweep is done, the other rows' right after their own (on a level of one part, none).
    std::vector<char> crossing;
    std::vector<std::int32_t> crossingRows;
    /// Levels of more than one part: where each part's rows begin in crossingRows; for each
    /// part, the parts whose rows read its values (itself among them) from readersStart; how
    /// many parts each part's rows read, and that count run down while a pass runs.
    std::vector<std::int32_t> crossingStart, readers, readersStart, reads;
    mutable std::unique_ptr<std::atomic<std::int32_t>[]> waiting;
  };
  /// f(begin, end) on each part of a level of more than one part, in parallel, and then(begin,
  /// end) on each part as soon as f has ended on every part whose values its rows read (a task
  /// that any thread may take): a pass that reads other parts' results without a wait for the
  /// whole level before it.
  template <class First, class Then>
  void PartsThenReaders(const Level& l, First&& f, Then&& then) const;
  /// dots (the finest level only): each part's b^T x once the backward sweep has ended it.
  /// hooks: those of ApplyAndDot (the finest level, parted); false when proceed ended the
  /// cycle.
  /// beside: the hook run beside the first level of one part below a parted one (passed down
  /// the parted levels).
  bool Cycle(std::size_t level, const Complex* b, Complex* x, Complex* dots = nullptr, const Hooks* hooks = nullptr,
             const std::function<void()>* beside = nullptr) const;
  /// One sweep; the forward one also leaves in l.t the residual of the rows that do not cross,
  /// and calls before on each part first; the backward one (when dots) leaves each part's
  /// DotRange(b, x) in dots[part].
  void Sweep(const Level& l, const Complex* b, Complex* x, bool forward, Complex* dots = nullptr,
             const std::function<void(std::size_t, std::size_t)>* before = nullptr) const;
  /// The sweep's work on one part [begin, end).
  void SweepPart(const Level& l, const Complex* b, Complex* x, bool forward, std::size_t begin, std::size_t end, Complex* dots,
                 const std::function<void(std::size_t, std::size_t)>* before) const;
  /// The residual into l.t of crossingRows [from, to), once every part they read is swept.
  void CrossingResidual(const Level& l, const Complex* b, const Complex* x, std::size_t from, std::size_t to) const;
  void SolveCoarsest(const Complex* b, Complex* x) const;
  /// Reads piece k of `pieces` of the lists that the levels from `from` down and the coarsest
  /// factor read, so that they are in the caches when those levels run.
  void WarmBelow(std::size_t from, std::size_t k, std::size_t pieces) const;
  static constexpr std::size_t kWarmPieces = 6;
  /// The dense LU (partial pivoting) of the coarsest level, in place.
  void FactorCoarsest();

  static constexpr std::uint8_t kFarDiagonal = 255;
  std::vector<Level> levels_;
  std::int32_t coarseN_ = 0;
  std::vector<Complex> coarseLU_;
  std::vector<std::int32_t> coarsePivot_;
  /// The coarsest level's factor while a task of its own makes it (waited for by the first
  /// coarsest solve and by the destructor), else none.
  mutable std::unique_ptr<tbb::task_group> factoring_;
};

}  // namespace SolverSpaceEddy
