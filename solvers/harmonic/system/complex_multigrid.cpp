#include "solvers/harmonic/system/complex_multigrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <tbb/enumerable_thread_specific.h>

#include "solvers/common/equations/parallel_blocks.h"

namespace SolverSpaceEddy {

namespace {

inline Complex Mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

/// A sparse matrix built row by row in parallel: row(i, add) calls add(column, value) for the
/// entries of row i, duplicates summed in call order; the rows, in fixed chunks, go into lists
/// of their own (the dense accumulator of a row kept per thread) and are joined in row order.
template <class Row>
ComplexCsr BuildRows(std::int32_t rows, std::int32_t cols, Row&& row) {
  struct Part {
    std::vector<std::int32_t> col;
    std::vector<Complex> val;
    std::vector<std::int64_t> rowEnd;
  };
  struct Scratch {
    std::vector<std::int32_t> mark;
    std::vector<Complex> acc;
    std::vector<std::int32_t> used;
  };
  const std::size_t n = static_cast<std::size_t>(rows);
  std::vector<Part> parts((n + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk);
  tbb::enumerable_thread_specific<Scratch> scratch;
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    Scratch& s = scratch.local();
    if (s.mark.size() != static_cast<std::size_t>(cols)) {
      s.mark.assign(static_cast<std::size_t>(cols), -1);
      s.acc.assign(static_cast<std::size_t>(cols), Complex(0, 0));
    }
    Part& part = parts[begin / SolverSpace::kNodeChunk];
    for (std::size_t r = begin; r < end; ++r) {
      const std::int32_t i = static_cast<std::int32_t>(r);
      s.used.clear();
      row(i, [&](std::int32_t j, Complex v) {
        if (s.mark[static_cast<std::size_t>(j)] != i) {
          s.mark[static_cast<std::size_t>(j)] = i;
          s.acc[static_cast<std::size_t>(j)] = 0;
          s.used.push_back(j);
        }
        s.acc[static_cast<std::size_t>(j)] += v;
      });
      std::sort(s.used.begin(), s.used.end());
      for (std::int32_t j : s.used) {
        part.col.push_back(j);
        part.val.push_back(s.acc[static_cast<std::size_t>(j)]);
      }
      part.rowEnd.push_back(static_cast<std::int64_t>(part.col.size()));
    }
  });
  ComplexCsr C;
  C.rows = rows;
  C.cols = cols;
  C.start.assign(n + 1, 0);
  std::size_t at = 0;
  std::int64_t offset = 0;
  for (const Part& part : parts) {
    for (const std::int64_t e : part.rowEnd) C.start[++at] = offset + e;
    offset += static_cast<std::int64_t>(part.col.size());
  }
  C.col.reserve(static_cast<std::size_t>(offset));
  C.val.reserve(static_cast<std::size_t>(offset));
  for (Part& part : parts) {
    C.col.insert(C.col.end(), part.col.begin(), part.col.end());
    C.val.insert(C.val.end(), part.val.begin(), part.val.end());
    part = Part{};
  }
  return C;
}

/// C = A B (Gustavson, one dense accumulator row).
ComplexCsr Product(const ComplexCsr& A, const ComplexCsr& B) {
  return BuildRows(A.rows, B.cols, [&](std::int32_t i, auto&& add) {
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p) {
      const std::int32_t k = A.col[static_cast<std::size_t>(p)];
      const Complex a = A.val[static_cast<std::size_t>(p)];
      for (std::int64_t q = B.start[static_cast<std::size_t>(k)]; q < B.start[static_cast<std::size_t>(k) + 1]; ++q)
        add(B.col[static_cast<std::size_t>(q)], Mul(a, B.val[static_cast<std::size_t>(q)]));
    }
  });
}

ComplexCsr Transpose(const ComplexCsr& A) {
  ComplexCsr T;
  T.rows = A.cols;
  T.cols = A.rows;
  T.start.assign(static_cast<std::size_t>(A.cols) + 1, 0);
  for (std::int32_t c : A.col) ++T.start[static_cast<std::size_t>(c) + 1];
  for (std::size_t i = 1; i < T.start.size(); ++i) T.start[i] += T.start[i - 1];
  T.col.resize(A.col.size());
  T.val.resize(A.val.size());
  std::vector<std::int64_t> at(T.start.begin(), T.start.end() - 1);
  for (std::int32_t i = 0; i < A.rows; ++i)
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p) {
      const std::int64_t q = at[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])]++;
      T.col[static_cast<std::size_t>(q)] = i;
      T.val[static_cast<std::size_t>(q)] = A.val[static_cast<std::size_t>(p)];
    }
  return T;
}

/// Aggregates of strongly coupled nodes: a node whose strong neighbours are all free starts an
/// aggregate with them; the rest join a neighbouring aggregate or form their own. Which
/// couplings are strong is found first, rows in parallel; the aggregates are then grown in
/// row order.
std::vector<std::int32_t> Aggregate(const ComplexCsr& A, const std::vector<std::int64_t>& diagonal, std::int32_t& count) {
  const std::size_t n = static_cast<std::size_t>(A.rows);
  const double theta = 0.08;
  std::vector<double> magnitude(n, 0.0);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      if (diagonal[i] >= 0) magnitude[i] = std::abs(A.val[static_cast<std::size_t>(diagonal[i])]);
  });
  std::vector<char> strongAt(A.col.size(), 0);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p) {
        const std::size_t j = static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)]);
        strongAt[static_cast<std::size_t>(p)] =
            j != i && std::abs(A.val[static_cast<std::size_t>(p)]) >= theta * std::sqrt(magnitude[i] * magnitude[j]);
      }
  });
  const auto strong = [&](std::int64_t p) { return strongAt[static_cast<std::size_t>(p)] != 0; };
  std::vector<std::int32_t> agg(n, -1);
  count = 0;
  for (std::int32_t i = 0; i < A.rows; ++i) {
    if (agg[static_cast<std::size_t>(i)] >= 0) continue;
    bool free = true;
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1] && free; ++p)
      if (strong(p) && agg[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])] >= 0) free = false;
    if (!free) continue;
    agg[static_cast<std::size_t>(i)] = count;
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p)
      if (strong(p)) agg[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])] = count;
    ++count;
  }
  std::vector<std::int32_t> first = agg;
  for (std::int32_t i = 0; i < A.rows; ++i) {
    if (agg[static_cast<std::size_t>(i)] >= 0) continue;
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p)
      if (strong(p) && first[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])] >= 0) {
        agg[static_cast<std::size_t>(i)] = first[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])];
        break;
      }
    if (agg[static_cast<std::size_t>(i)] < 0) agg[static_cast<std::size_t>(i)] = count++;
  }
  return agg;
}

void Diagonals(const ComplexCsr& A, std::vector<std::int64_t>& diagonal, std::vector<Complex>& inverse) {
  diagonal.assign(static_cast<std::size_t>(A.rows), -1);
  inverse.assign(static_cast<std::size_t>(A.rows), Complex(0, 0));
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(A.rows), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p)
        if (static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)]) == i) {
          diagonal[i] = p;
          const Complex d = A.val[static_cast<std::size_t>(p)];
          if (d != Complex(0, 0)) inverse[i] = 1.0 / d;
        }
  });
}

}  // namespace

ComplexMultigrid::ComplexMultigrid(ComplexCsr fine) {
  constexpr std::int32_t kCoarsest = 400;
  constexpr std::size_t kMaxLevels = 16;
  levels_.emplace_back();
  levels_.back().A = std::move(fine);
  while (true) {
    Level& l = levels_.back();
    Diagonals(l.A, l.diagonal, l.inverseDiagonal);
    const std::size_t n = static_cast<std::size_t>(l.A.rows);
    l.x.resize(n);
    l.b.resize(n);
    l.t.resize(n);
    if (l.A.rows <= kCoarsest || levels_.size() >= kMaxLevels) break;
    std::int32_t nc = 0;
    const std::vector<std::int32_t> agg = Aggregate(l.A, l.diagonal, nc);
    if (nc <= 0 || nc > l.A.rows * 9 / 10) break;
    // P = (I - w D^-1 A) P0, P0 the aggregates' indicator; w = 2/3.
    const double w = 2.0 / 3.0;
    ComplexCsr P = BuildRows(l.A.rows, nc, [&](std::int32_t i, auto&& add) {
      const Complex scale = -w * l.inverseDiagonal[static_cast<std::size_t>(i)];
      add(agg[static_cast<std::size_t>(i)], 1.0);
      for (std::int64_t p = l.A.start[static_cast<std::size_t>(i)]; p < l.A.start[static_cast<std::size_t>(i) + 1]; ++p)
        add(agg[static_cast<std::size_t>(l.A.col[static_cast<std::size_t>(p)])], Mul(scale, l.A.val[static_cast<std::size_t>(p)]));
    });
    ComplexCsr R = Transpose(P);
    ComplexCsr coarse = Product(R, Product(l.A, P));
    l.P = std::move(P);
    l.R = std::move(R);
    levels_.emplace_back();
    levels_.back().A = std::move(coarse);
  }
  // Dense LU (partial pivoting) of the coarsest level.
  const Level& c = levels_.back();
  coarseN_ = c.A.rows;
  const std::size_t m = static_cast<std::size_t>(coarseN_);
  coarseLU_.assign(m * m, Complex(0, 0));
  coarsePivot_.assign(m, 0);
  for (std::int32_t i = 0; i < c.A.rows; ++i)
    for (std::int64_t p = c.A.start[static_cast<std::size_t>(i)]; p < c.A.start[static_cast<std::size_t>(i) + 1]; ++p)
      coarseLU_[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(c.A.col[static_cast<std::size_t>(p)])] += c.A.val[static_cast<std::size_t>(p)];
  for (std::size_t k = 0; k < m; ++k) {
    std::size_t piv = k;
    for (std::size_t r = k + 1; r < m; ++r)
      if (std::abs(coarseLU_[r * m + k]) > std::abs(coarseLU_[piv * m + k])) piv = r;
    coarsePivot_[k] = static_cast<std::int32_t>(piv);
    if (piv != k)
      for (std::size_t j = 0; j < m; ++j) std::swap(coarseLU_[k * m + j], coarseLU_[piv * m + j]);
    const Complex d = coarseLU_[k * m + k];
    if (d == Complex(0, 0)) continue;  // a singular coarse level leaves that part uncorrected
    for (std::size_t r = k + 1; r < m; ++r) {
      const Complex f = coarseLU_[r * m + k] / d;
      coarseLU_[r * m + k] = f;
      if (f == Complex(0, 0)) continue;
      for (std::size_t j = k + 1; j < m; ++j) coarseLU_[r * m + j] -= Mul(f, coarseLU_[k * m + j]);
    }
  }
}

double ComplexMultigrid::OperatorComplexity() const {
  double total = 0;
  for (const Level& l : levels_) total += static_cast<double>(l.A.val.size());
  return levels_.empty() || levels_[0].A.val.empty() ? 0 : total / static_cast<double>(levels_[0].A.val.size());
}

void ComplexMultigrid::Sweep(const Level& l, bool forward) const {
  // The rows in fixed parts (SolverSpace::kNodeChunk), the parts in parallel: Gauss-Seidel
  // within a part, the other parts' values as they were when the sweep began. The parts do
  // not depend on the threads, and the backward sweep is the forward one transposed, so the
  // cycle stays symmetric.
  const std::size_t n = static_cast<std::size_t>(l.A.rows);
  const bool parted = n > SolverSpace::kNodeChunk;
  if (parted) l.old = l.x;
  const double* a = reinterpret_cast<const double*>(l.A.val.data());
  const double* bv = reinterpret_cast<const double*>(l.b.data());
  const double* dinv = reinterpret_cast<const double*>(l.inverseDiagonal.data());
  double* xv = reinterpret_cast<double*>(l.x.data());
  const double* ov = parted ? reinterpret_cast<const double*>(l.old.data()) : xv;
  const std::int32_t* col = l.A.col.data();
  const std::int64_t* start = l.A.start.data();
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    const auto row = [&](std::size_t i) {
      double sr = bv[2 * i], si = bv[2 * i + 1];
      for (std::int64_t p = start[i]; p < start[i + 1]; ++p) {
        const std::size_t j = static_cast<std::size_t>(col[p]);
        if (j == i) continue;
        const double* v = j >= begin && j < end ? xv : ov;
        const double ar = a[2 * p], ai = a[2 * p + 1], br = v[2 * j], bi = v[2 * j + 1];
        sr -= ar * br - ai * bi;
        si -= ar * bi + ai * br;
      }
      xv[2 * i] = sr * dinv[2 * i] - si * dinv[2 * i + 1];
      xv[2 * i + 1] = sr * dinv[2 * i + 1] + si * dinv[2 * i];
    };
    if (forward)
      for (std::size_t i = begin; i < end; ++i) row(i);
    else
      for (std::size_t i = end; i-- > begin;) row(i);
  });
}

void ComplexMultigrid::SolveCoarsest() const {
  const Level& c = levels_.back();
  const std::size_t m = static_cast<std::size_t>(coarseN_);
  std::vector<Complex>& x = c.x;
  x = c.b;
  // The row exchanges of the factor all come first: its multipliers moved with the rows.
  for (std::size_t k = 0; k < m; ++k) std::swap(x[k], x[static_cast<std::size_t>(coarsePivot_[k])]);
  for (std::size_t k = 0; k < m; ++k)
    for (std::size_t r = k + 1; r < m; ++r) x[r] -= Mul(coarseLU_[r * m + k], x[k]);
  for (std::size_t k = m; k-- > 0;) {
    Complex s = x[k];
    for (std::size_t j = k + 1; j < m; ++j) s -= Mul(coarseLU_[k * m + j], x[j]);
    const Complex d = coarseLU_[k * m + k];
    x[k] = d != Complex(0, 0) ? s / d : Complex(0, 0);
  }
}

void ComplexMultigrid::Cycle(std::size_t level) const {
  const Level& l = levels_[level];
  if (level + 1 == levels_.size()) {
    SolveCoarsest();
    return;
  }
  std::fill(l.x.begin(), l.x.end(), Complex(0, 0));
  Sweep(l, true);
  // Residual, restricted.
  // Rows one by one in parallel: each row's sum is taken in its own order.
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(l.A.rows), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      double re = 0, im = 0;
      for (std::int64_t p = l.A.start[i]; p < l.A.start[i + 1]; ++p) {
        const Complex v = Mul(l.A.val[static_cast<std::size_t>(p)], l.x[static_cast<std::size_t>(l.A.col[static_cast<std::size_t>(p)])]);
        re += v.real();
        im += v.imag();
      }
      l.t[i] = l.b[i] - Complex(re, im);
    }
  });
  const Level& c = levels_[level + 1];
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(l.R.rows), [&](std::size_t begin, std::size_t end) {
    for (std::size_t I = begin; I < end; ++I) {
      Complex s = 0;
      for (std::int64_t p = l.R.start[I]; p < l.R.start[I + 1]; ++p)
        s += Mul(l.R.val[static_cast<std::size_t>(p)], l.t[static_cast<std::size_t>(l.R.col[static_cast<std::size_t>(p)])]);
      c.b[I] = s;
    }
  });
  Cycle(level + 1);
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(l.A.rows), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      Complex s = 0;
      for (std::int64_t p = l.P.start[i]; p < l.P.start[i + 1]; ++p)
        s += Mul(l.P.val[static_cast<std::size_t>(p)], c.x[static_cast<std::size_t>(l.P.col[static_cast<std::size_t>(p)])]);
      l.x[i] += s;
    }
  });
  Sweep(l, false);
}

void ComplexMultigrid::Apply(const std::vector<Complex>& r, std::vector<Complex>& z) const {
  const Level& f = levels_.front();
  std::copy(r.begin(), r.end(), f.b.begin());
  Cycle(0);
  z.assign(f.x.begin(), f.x.end());
}

}  // namespace SolverSpaceEddy
