#include "solvers/harmonic/system/complex_system.h"

#include "solvers/harmonic/system/complex_multigrid.h"
#include "solvers/common/equations/parallel_blocks.h"
#include "platform/base/services/background_release.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace SolverSpaceEddy {

namespace {

// Products written out in real arithmetic: the library's complex product checks for
// infinities and NaN in a call of its own, which dominates the solver's time; a value that is
// not finite is caught by the residual tests instead.
inline Complex Mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Sums over fixed chunks added in chunk order: the same bits on any number of threads. The
// parts over one chunk also serve the loops that fuse a sum with the pass before it.
double Norm2Range(const Complex* v, std::size_t begin, std::size_t end) {
  double s = 0;
  for (std::size_t i = begin; i < end; ++i) s += v[i].real() * v[i].real() + v[i].imag() * v[i].imag();
  return s;
}

double Norm2(const Complex* v, std::size_t n) {
  return SolverSpace::OrderedChunkSum(n, [&](std::size_t begin, std::size_t end) { return Norm2Range(v, begin, end); });
}

Complex Dot(const Complex* a, const Complex* b, std::size_t n) {
  return SolverSpace::OrderedChunkSum(n, [&](std::size_t begin, std::size_t end) { return DotRange(a, b, begin, end); });
}

/// n values left unset: for arrays whose every element is written before it is read, so that
/// nothing is cleared first on one thread.
template <class T>
class RawArray {
public:
  explicit RawArray(std::size_t n) : n_(std::max<std::size_t>(n, 1)), p_(static_cast<T*>(SolverSpace::AllocateBlock(n_ * sizeof(T)))) {}
  ~RawArray() { SolverSpace::FreeBlock(p_, n_ * sizeof(T)); }
  RawArray(const RawArray&) = delete;
  RawArray& operator=(const RawArray&) = delete;
  T& operator[](std::size_t i) const { return p_[i]; }
  T* begin() const { return p_; }

private:
  std::size_t n_;
  T* p_;
};

bool Finite(Complex c) { return std::isfinite(c.real()) && std::isfinite(c.imag()); }

/// A row's entries, in the order they were added, sorted by column and each column's values
/// summed in the order the sort leaves them, at the front; returns how many columns.
std::size_t MergeRow(std::vector<std::pair<std::int32_t, Complex>>& row) {
  std::sort(row.begin(), row.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::size_t q = 0;
  for (std::size_t k = 0; k < row.size(); ++k) {
    if (q > 0 && row[q - 1].first == row[k].first) {
      row[q - 1].second += row[k].second;
    } else {
      row[q] = row[k];
      ++q;
    }
  }
  return q;
}

/// The merged rows packed into M (merged[i] entries each, rowAt(i) giving row i's columns and
/// values), with each row's diagonal place (-1 when absent) and its inverse (1 when absent or
/// zero); rows in parallel. With finest (a system of the multigrid's size), what the multigrid's
/// finest level needs of the rows goes there instead (the inverse 0 when absent or zero, and of
/// the rounded diagonal when the values are kept rounded too).
template <class RowAt>
void PackRows(std::int32_t n, const SolverSpace::UnsetVector<std::int64_t>& merged, RowAt&& rowAt, ComplexCsr& M,
              SolverSpace::UnsetVector<std::int64_t>& diagonal, SolverSpace::UnsetVector<Complex>& inverse,
              ComplexMultigrid::FinestRows* finest) {
  M.rows = M.cols = n;
  std::vector<std::int64_t>& rowStart = M.start;
  rowStart.resize(static_cast<std::size_t>(n) + 1);  // may come sized
  rowStart[0] = 0;
  for (std::size_t i = 0; i < merged.size(); ++i) rowStart[i + 1] = rowStart[i] + merged[i];
  NarrowStarts(M);
  // Written in full by the rows below, each on the thread that packs it.
  M.col.resize(static_cast<std::size_t>(rowStart.back()));
  M.val.resize(static_cast<std::size_t>(rowStart.back()));
  SolverSpace::UnsetVector<std::int64_t>& place = finest ? finest->diagonal : diagonal;
  SolverSpace::UnsetVector<Complex>& inv = finest ? finest->inverse : inverse;
  place.resize(static_cast<std::size_t>(n));
  inv.resize(static_cast<std::size_t>(n));
  const Complex absent = finest ? Complex(0, 0) : Complex(1, 0);
  std::vector<std::vector<std::int32_t>> crossingParts;
  std::atomic<bool> unfit{false};
  if (finest) {
    finest->crossing.resize(static_cast<std::size_t>(n));
    finest->narrow.resize(M.val.size());
    crossingParts.resize((static_cast<std::size_t>(n) + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk);
  }
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(n), [&](std::size_t begin, std::size_t end) {
    bool fits = true;
    for (std::size_t i = begin; i < end; ++i) {
      const auto [cols, vals] = rowAt(i);
      const std::ptrdiff_t to = static_cast<std::ptrdiff_t>(rowStart[i]);
      std::copy_n(cols, merged[i], M.col.begin() + to);
      std::copy_n(vals, merged[i], M.val.begin() + to);
      std::int64_t d = -1;
      Complex r = absent;
      bool crosses = false;
      for (std::int64_t p = rowStart[i]; p < rowStart[i + 1]; ++p) {
        const std::size_t j = static_cast<std::size_t>(M.col[static_cast<std::size_t>(p)]);
        Complex v = M.val[static_cast<std::size_t>(p)];
        // The multigrid's sweeps read the values rounded, and the inverse of the diagonal so.
        if (finest) {
          std::complex<float>& rounded = finest->narrow[static_cast<std::size_t>(p)];
          fits = Narrowed(v, rounded) && fits;
          v = Complex(rounded.real(), rounded.imag());
        }
        if (j == i) {
          d = p;
          r = v != Complex(0, 0) ? 1.0 / v : absent;
        }
        crosses = crosses || j < begin || j >= end;
      }
      place[i] = d;
      inv[i] = r;
      if (finest) {
        finest->crossing[i] = crosses;
        if (crosses) crossingParts[begin / SolverSpace::kNodeChunk].push_back(static_cast<std::int32_t>(i));
      }
    }
    if (!fits) unfit.store(true, std::memory_order_relaxed);
  });
  if (finest) {
    for (const std::vector<std::int32_t>& part : crossingParts)
      finest->crossingRows.insert(finest->crossingRows.end(), part.begin(), part.end());
    // A value that does not keep its size in single precision: the sweeps read them all as they are.
    if (unfit.load()) {
      finest->narrow = {};
      InverseDiagonals(M, finest->diagonal, finest->inverse);
    }
  }
}

}  // namespace

ComplexSystem::ComplexSystem(std::int32_t n) : n_(n), parts_(1) {}

void ComplexSystem::Add(std::int32_t i, std::int32_t j, Complex v) {
  std::vector<Triplet>& t = parts_.back();
  t.push_back({i, j, v});
  if (i != j) t.push_back({j, i, v});
}

void ComplexSystem::Reserve(std::size_t pairs) { parts_.back().reserve(parts_.back().size() + 2 * pairs); }

void ComplexSystem::BeginParts(std::size_t count) {
  partBase_ = parts_.size();
  parts_.resize(parts_.size() + count + 1);
}

void ComplexSystem::AddToPart(std::size_t part, std::int32_t i, std::int32_t j, Complex v) {
  std::vector<Triplet>& t = parts_[partBase_ + part];
  t.push_back({i, j, v});
  if (i != j) t.push_back({j, i, v});
}

void ComplexSystem::ReservePart(std::size_t part, std::size_t pairs) {
  std::vector<Triplet>& t = parts_[partBase_ + part];
  t.reserve(t.size() + 2 * pairs);
}

void ComplexSystem::Finish() {
  // Every entry into its row's stretch (parts in parallel, places taken in any order, each
  // entry keeping its position in the order of addition); each row's entries are then put back
  // into that order, so what follows is independent of the threads.
  std::vector<std::int64_t> partStart(parts_.size() + 1, 0);
  for (std::size_t k = 0; k < parts_.size(); ++k) partStart[k + 1] = partStart[k] + static_cast<std::int64_t>(parts_[k].size());
  const std::size_t total = static_cast<std::size_t>(partStart.back());
  // The per-row lists below are sized unset and filled in parallel, none on this thread alone.
  SolverSpace::UnsetVector<std::int64_t> count(static_cast<std::size_t>(n_) + 1);
  SolverSpace::ParallelForChunks(count.size(), [&](std::size_t begin, std::size_t end) { std::fill(count.begin() + begin, count.begin() + end, 0); });
  SolverSpace::ParallelForBlocks(parts_.size(), [&](std::size_t k) {
    for (const Triplet& t : parts_[k])
      std::atomic_ref<std::int64_t>(count[static_cast<std::size_t>(t.i) + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  for (std::size_t i = 1; i < count.size(); ++i) count[i] += count[i - 1];
  // Not cleared first: every place is written by the scatter, on the threads that use it.
  // Freed on the release thread once the rows are packed, as are the parts once scattered.
  struct Stretches {
    explicit Stretches(std::size_t n) : cols(n), vals(n), order(n) {}
    RawArray<std::int32_t> cols;
    RawArray<Complex> vals;
    RawArray<std::int64_t> order;
  };
  auto stretches = std::make_unique<Stretches>(total);
  const RawArray<std::int32_t>& cols = stretches->cols;
  const RawArray<Complex>& vals = stretches->vals;
  const RawArray<std::int64_t>& order = stretches->order;
  SolverSpace::UnsetVector<std::int64_t> at(static_cast<std::size_t>(n_));
  SolverSpace::ParallelForChunks(at.size(), [&](std::size_t begin, std::size_t end) { std::copy(count.begin() + begin, count.begin() + end, at.begin() + begin); });
  SolverSpace::ParallelForBlocks(parts_.size(), [&](std::size_t k) {
    const std::vector<Triplet>& part = parts_[k];
    for (std::size_t q = 0; q < part.size(); ++q) {
      const Triplet& t = part[q];
      const std::int64_t p = std::atomic_ref<std::int64_t>(at[static_cast<std::size_t>(t.i)]).fetch_add(1, std::memory_order_relaxed);
      cols[static_cast<std::size_t>(p)] = t.j;
      vals[static_cast<std::size_t>(p)] = t.v;
      order[static_cast<std::size_t>(p)] = partStart[k] + static_cast<std::int64_t>(q);
    }
  });
  kv::base::ReleaseInBackground(std::make_unique<std::vector<std::vector<Triplet>>>(std::move(parts_)), kv::base::FreedPages::kept);
  parts_.assign(1, {});
  // Rows in parallel: each row sorted by column and its duplicates summed in place, at the
  // front of its own stretch; then the rows packed.
  SolverSpace::UnsetVector<std::int64_t> merged(static_cast<std::size_t>(n_));
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(n_), [&](std::size_t begin, std::size_t end) {
    std::vector<std::pair<std::int32_t, Complex>> row;
    std::vector<std::int64_t> added;
    for (std::size_t i = begin; i < end; ++i) {
      added.clear();
      for (std::int64_t p = count[i]; p < count[i + 1]; ++p) added.push_back(p);
      std::sort(added.begin(), added.end(), [&](std::int64_t a, std::int64_t b) {
        return order[static_cast<std::size_t>(a)] < order[static_cast<std::size_t>(b)];
      });
      row.clear();
      for (const std::int64_t p : added) row.emplace_back(cols[static_cast<std::size_t>(p)], vals[static_cast<std::size_t>(p)]);
      const std::size_t m = MergeRow(row);
      for (std::size_t k = 0; k < m; ++k) {
        cols[static_cast<std::size_t>(count[i]) + k] = row[k].first;
        vals[static_cast<std::size_t>(count[i]) + k] = row[k].second;
      }
      merged[i] = static_cast<std::int64_t>(m);
    }
  });
  auto matrix = std::make_shared<ComplexCsr>();
  PackRows(
      n_, merged,
      [&](std::size_t i) { return std::pair(cols.begin() + count[i], vals.begin() + count[i]); }, *matrix, diagonal_, inverseDiagonal_,
      NewFinestRows());
  kv::base::ReleaseInBackground(std::move(stretches), kv::base::FreedPages::kept);
  matrix_ = std::move(matrix);
  multigrid_.reset();
}

void ComplexSystem::FinishRows(const RowEntries& rowEntries) {
  // Rows in parallel, each chunk's merged rows into lists of its own, then packed. The chunks
  // are a sixteenth of the usual, each a task of its own: a chunk of rows takes long, and the
  // last ones would leave most threads waiting at the end. Each row is merged alone, so the
  // chunks change no entry.
  const std::size_t n = static_cast<std::size_t>(n_);
  constexpr std::size_t kRowChunk = SolverSpace::kNodeChunk / 16;
  struct Chunk {
    std::vector<std::int32_t> col;
    std::vector<Complex> val;
  };
  std::vector<Chunk> chunks((n + kRowChunk - 1) / kRowChunk);
  SolverSpace::UnsetVector<std::int64_t> merged(n), offset(n);
  // The row starts' list sized by another thread meanwhile (this one runs the rows isolated
  // from that task).
  auto matrix = std::make_shared<ComplexCsr>();
  tbb::task_group sized;  // waits for its task when left by an exception
  sized.run([&] { matrix->start.assign(n + 1, 0); });
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t{0}, chunks.size(), std::size_t{1}, [&](std::size_t c) {
      const std::size_t begin = c * kRowChunk, end = std::min(n, begin + kRowChunk);
      Chunk& chunk = chunks[c];
      chunk.col.reserve(8 * (end - begin));  // about the rows of a triangle mesh
      chunk.val.reserve(8 * (end - begin));
      std::vector<std::pair<std::int32_t, Complex>> row;
      for (std::size_t i = begin; i < end; ++i) {
        row.clear();
        rowEntries(static_cast<std::int32_t>(i), row);
        const std::size_t m = MergeRow(row);
        offset[i] = static_cast<std::int64_t>(chunk.col.size());
        for (std::size_t k = 0; k < m; ++k) {
          chunk.col.push_back(row[k].first);
          chunk.val.push_back(row[k].second);
        }
        merged[i] = static_cast<std::int64_t>(m);
      }
    }, tbb::simple_partitioner());
  });
  sized.wait();
  parts_.assign(1, {});
  PackRows(
      n_, merged,
      [&](std::size_t i) {
        const Chunk& c = chunks[i / kRowChunk];
        return std::pair(c.col.data() + offset[i], c.val.data() + offset[i]);
      },
      *matrix, diagonal_, inverseDiagonal_, NewFinestRows());
  kv::base::ReleaseInBackground(std::make_unique<std::vector<Chunk>>(std::move(chunks)), kv::base::FreedPages::kept);
  matrix_ = std::move(matrix);
  multigrid_.reset();
}

void ComplexSystem::Multiply(const std::vector<Complex>& x, std::vector<Complex>& y) const {
  y.resize(static_cast<std::size_t>(n_));
  // std::complex<double> is laid out as two doubles; the loops run on them directly.
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(n_), [&](std::size_t begin, std::size_t end) { MultiplyRows(x.data(), y.data(), begin, end); });
}

void ComplexSystem::MultiplyRows(const Complex* x, Complex* y, std::size_t begin, std::size_t end) const {
  const double* a = reinterpret_cast<const double*>(matrix_->val.data());
  const double* xv = reinterpret_cast<const double*>(x);
  double* yv = reinterpret_cast<double*>(y);
  const std::int32_t* col = matrix_->col.data();
  // The values of x the rows gather lie far apart: those of the entries further on are asked
  // for early (software prefetches; no value changes).
  constexpr std::int64_t kAhead = 48;
  const auto rows = [&](const auto* start) {
    const std::int64_t last = start[end];
    for (std::size_t i = begin; i < end; ++i) {
      double re = 0, im = 0;
      for (std::int64_t p = start[i]; p < start[i + 1]; ++p) {
        if (p + kAhead < last) __builtin_prefetch(xv + 2 * col[p + kAhead]);
        const double ar = a[2 * p], ai = a[2 * p + 1];
        const double br = xv[2 * col[p]], bi = xv[2 * col[p] + 1];
        re += ar * br - ai * bi;
        im += ar * bi + ai * br;
      }
      yv[2 * i] = re;
      yv[2 * i + 1] = im;
    }
  };
  // The narrow row starts when there are (fewer bytes a row).
  if (matrix_->start32.empty()) {
    rows(matrix_->start.data());
  } else {
    rows(matrix_->start32.data());
  }
}

// Symmetric Gauss-Seidel: M = (D + L) D^-1 (D + L^T), symmetric like A, so the bilinear
// recurrence stays valid.
std::size_t ComplexSystem::MultigridLevels() const { return multigrid_ ? multigrid_->Levels() : 0; }

void ComplexSystem::Precondition(const Complex* r, Complex* z) const {
  if (multigrid_) {
    multigrid_->Apply(r, z);
    return;
  }
  const double* a = reinterpret_cast<const double*>(matrix_->val.data());
  const double* rv = reinterpret_cast<const double*>(r);
  const double* dinv = reinterpret_cast<const double*>(inverseDiagonal_.data());
  double* zv = reinterpret_cast<double*>(z);
  const std::int32_t* col = matrix_->col.data();
  const std::int64_t* start = matrix_->start.data();
  const std::int64_t* diag = diagonal_.data();
  for (std::int32_t i = 0; i < n_; ++i) {
    double sr = rv[2 * i], si = rv[2 * i + 1];
    const std::int64_t d = diag[i] >= 0 ? diag[i] : start[i];
    for (std::int64_t p = start[i]; p < d; ++p) {
      const double ar = a[2 * p], ai = a[2 * p + 1], br = zv[2 * col[p]], bi = zv[2 * col[p] + 1];
      sr -= ar * br - ai * bi;
      si -= ar * bi + ai * br;
    }
    zv[2 * i] = sr * dinv[2 * i] - si * dinv[2 * i + 1];
    zv[2 * i + 1] = sr * dinv[2 * i + 1] + si * dinv[2 * i];
  }
  for (std::int32_t i = n_ - 1; i >= 0; --i) {
    if (diag[i] < 0) continue;
    double sr = 0, si = 0;
    for (std::int64_t p = diag[i] + 1; p < start[i + 1]; ++p) {
      const double ar = a[2 * p], ai = a[2 * p + 1], br = zv[2 * col[p]], bi = zv[2 * col[p] + 1];
      sr += ar * br - ai * bi;
      si += ar * bi + ai * br;
    }
    zv[2 * i] -= sr * dinv[2 * i] - si * dinv[2 * i + 1];
    zv[2 * i + 1] -= sr * dinv[2 * i + 1] + si * dinv[2 * i];
  }
}

ComplexMultigrid::FinestRows* ComplexSystem::NewFinestRows() {
  finest_ = n_ > kMultigridSize ? std::make_unique<ComplexMultigrid::FinestRows>() : nullptr;
  return finest_.get();
}

void ComplexSystem::Prepare() const {
  if (n_ <= kMultigridSize || multigrid_) return;
  if (finest_) {
    multigrid_ = std::make_shared<const ComplexMultigrid>(matrix_, std::move(*finest_));
    finest_.reset();
  } else {
    multigrid_ = std::make_shared<const ComplexMultigrid>(matrix_);
  }
}

Complex ComplexSystem::PreconditionAndDot(const Complex* r, Complex* z) const {
  if (multigrid_) return multigrid_->ApplyAndDot(r, z);
  Precondition(r, z);
  return Dot(r, z, static_cast<std::size_t>(n_));
}

SolveReport ComplexSystem::Solve(const std::vector<Complex>& b, std::vector<Complex>& x, const SolveLimits& limits,
                                 const std::function<void(int, double)>& progress) const {
  SolveReport report;
  const std::size_t n = static_cast<std::size_t>(n_);
  x.resize(n, Complex(0, 0));
  const double b2 = Norm2(b.data(), n);
  if (!std::isfinite(b2)) {
    report.outcome = SolveOutcome::notFinite;
    return report;
  }
  if (n == 0 || b2 == 0) {
    // Cleared chunk by chunk in parallel: a large list on one thread is a stretch the others
    // would wait through.
    SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
      std::fill(x.begin() + static_cast<std::ptrdiff_t>(begin), x.begin() + static_cast<std::ptrdiff_t>(end), Complex(0, 0));
    });
    return report;
  }
  const int maxIterations = limits.maxIterations > 0 ? limits.maxIterations
                                                     : std::max(2000, static_cast<int>(std::min<std::size_t>(4 * n, 200000)));
  const int window = limits.stagnationWindow > 0 ? limits.stagnationWindow
                                                 : std::max(1000, static_cast<int>(std::min<std::size_t>(n, 20000)));
  Prepare();
  // Sized unset: each is written in full before it is read.
  SolverSpace::UnsetVector<Complex> r(n), z(n), p(n), q(n);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    MultiplyRows(x.data(), q.data(), begin, end);
    for (std::size_t i = begin; i < end; ++i) r[i] = b[i] - q[i];
  });
  double ratio = Norm2(r.data(), n) / b2;
  report.residual = ratio;
  if (ratio <= limits.tolerance) return report;
  Complex rho = PreconditionAndDot(r.data(), z.data());
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) { std::copy(z.begin() + begin, z.begin() + end, p.begin() + begin); });
  double best = ratio;
  int bestAt = 0;
  const std::size_t chunks = (n + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk;
  for (int k = 1; k <= maxIterations; ++k) {
    // q = A p and p^T q in one pass, the sum over the same chunks as Dot's.
    const Complex mu = SolverSpace::OrderedChunkSum(n, [&](std::size_t begin, std::size_t end) {
      MultiplyRows(p.data(), q.data(), begin, end);
      return DotRange(p.data(), q.data(), begin, end);
    });
    if (!Finite(mu) || !Finite(rho)) {
      report.outcome = SolveOutcome::notFinite;
      return report;
    }
    if (mu == Complex(0, 0)) {
      report.outcome = SolveOutcome::breakdown;
      return report;
    }
    const Complex alpha = rho / mu;
    // The residual's update and |r|^2 in one pass, the sum over the same chunks as Norm2's;
    // with a multigrid, that pass is its first sweep's, chunk by chunk before the sweep reads
    // the chunk. x takes alpha p later, in the pass that updates p (or before the solve ends),
    // which reads p anyway.
    double r2 = 0;
    // With a multigrid whose coarse levels run on one thread, x takes alpha p beside them
    // instead (the same sums, before p changes).
    bool xTaken = false;
    const auto updateX = [&] {
      if (xTaken) return;
      SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) x[i] += Mul(alpha, p[i]);
      });
      xTaken = true;
    };
    const auto updateR = [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) r[i] -= Mul(alpha, q[i]);
      return Norm2Range(r.data(), begin, end);
    };
    // This iteration's residual judged: false ends the solve (the outcome reported).
    const auto goOn = [&] {
      ratio = r2 / b2;
      report.iterations = k;
      report.residual = ratio;
      if (!std::isfinite(ratio)) {
        updateX();
        report.outcome = SolveOutcome::notFinite;
        return false;
      }
      if (progress) {
        try {
          progress(k, ratio);
        } catch (...) {
          updateX();  // a stop leaves x as it stands after this iteration
          throw;
        }
      }
      if (ratio <= limits.tolerance) {
        updateX();
        return false;
      }
      if (ratio < 0.5 * best) {
        best = ratio;
        bestAt = k;
      } else if (k - bestAt > window) {
        updateX();
        report.outcome = SolveOutcome::stagnation;
        return false;
      }
      return true;
    };
    Complex next;
    if (multigrid_) {
      // Each chunk's |r|^2 as its sweep takes it, added in chunk order as OrderedChunkSum does.
      std::vector<double> parts(chunks);
      ComplexMultigrid::Hooks hooks;
      hooks.before = [&](std::size_t begin, std::size_t end) { parts[begin / SolverSpace::kNodeChunk] = updateR(begin, end); };
      hooks.proceed = [&] {
        if (chunks == 1) {
          r2 = parts[0];
        } else {
          for (const double part : parts) r2 += part;
        }
        return goOn();
      };
      hooks.beside = updateX;
      const std::optional<Complex> dot = multigrid_->ApplyAndDot(r.data(), z.data(), hooks);
      if (!dot) return report;
      next = *dot;
    } else {
      r2 = SolverSpace::OrderedChunkSum(n, updateR);
      if (!goOn()) return report;
      next = PreconditionAndDot(r.data(), z.data());
    }
    // rho = 0 with a residual that is not small is a breakdown of the bilinear recurrence,
    // never convergence: the residual norm decides. |r|^2 is the sum just taken; |z|^2 is
    // taken in the pass that updates x and p, which reads z anyway (x is then as updateX
    // leaves it, and p is not used again after a breakdown).
    if (std::abs(next) <= std::numeric_limits<double>::min()) {
      updateX();
      report.outcome = SolveOutcome::breakdown;
      return report;
    }
    const Complex beta = next / rho;
    rho = next;
    const double z2 = SolverSpace::OrderedChunkSum(n, [&](std::size_t begin, std::size_t end) {
      if (xTaken) {
        for (std::size_t i = begin; i < end; ++i) p[i] = z[i] + Mul(beta, p[i]);
      } else {
        for (std::size_t i = begin; i < end; ++i) {
          x[i] += Mul(alpha, p[i]);
          p[i] = z[i] + Mul(beta, p[i]);
        }
      }
      return Norm2Range(z.data(), begin, end);
    });
    if (std::abs(next) <= 1e-300 * std::sqrt(r2 * z2)) {
      report.outcome = SolveOutcome::breakdown;
      return report;
    }
  }
  report.outcome = SolveOutcome::iterationLimit;
  return report;
}

}  // namespace SolverSpaceEddy
