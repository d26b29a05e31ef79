#include "solvers/harmonic/system/complex_multigrid.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <utility>

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include "solvers/common/equations/parallel_blocks.h"

namespace SolverSpaceEddy {

namespace {

/// Rows per range of the loops whose rows are independent: about count / 64, so that small
/// levels keep every thread busy too.
std::size_t RowGrain(std::size_t count) { return std::clamp<std::size_t>(count / 64, 256, SolverSpace::kNodeChunk); }

/// f(begin, end) over [0, count) in ranges of RowGrain(count) rows, in parallel: for loops
/// whose rows are independent, so the ranges do not change any result. With here, in one
/// range on the calling thread.
template <class F>
void ParallelRowsOf(std::size_t count, F&& f, bool here = false) {
  const std::size_t grain = RowGrain(count);
  if (count <= grain || here) {
    if (count > 0) f(std::size_t{0}, count);
    return;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, grain),
                    [&](const tbb::blocked_range<std::size_t>& r) { f(r.begin(), r.end()); });
}

/// f(start) with the narrow row starts of M when it has them, else with its own.
template <class F>
void WithStarts(const ComplexCsr& M, F&& f) {
  if (M.start32.empty()) {
    f(M.start.data());
  } else {
    f(M.start32.data());
  }
}

/// f(values, start) for the sweeps and residuals of level l: its values as two reals each, in
/// single precision when it keeps them so, and its row starts as WithStarts gives them.
template <class L, class F>
void WithValuesAndStarts(const L& l, F&& f) {
  WithStarts(*l.A, [&](const auto* start) {
    if (l.narrow.empty()) {
      f(reinterpret_cast<const double*>(l.A->val.data()), start);
    } else {
      f(reinterpret_cast<const float*>(l.narrow.data()), start);
    }
  });
}

/// How far ahead the loops that gather scattered values ask for them (software prefetches;
/// they change no value): rows of a sweep or list, entries of a row-by-row product.
constexpr std::size_t kAheadRows = 8;
constexpr std::int64_t kAheadEntries = 48;

inline Complex Mul(Complex a, Complex b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

/// The inverse of A's value at place d (a row's diagonal; -1 when absent), 0 when absent or zero.
inline Complex InverseAt(const ComplexCsr& A, std::int64_t d) {
  const Complex v = d >= 0 ? A.val[static_cast<std::size_t>(d)] : Complex(0, 0);
  return v != Complex(0, 0) ? 1.0 / v : Complex(0, 0);
}

/// A sparse matrix built row by row in parallel: row(i, add) calls add(column, value) for the
/// entries of row i, duplicates summed in call order; the rows, in ranges of about rows / 64
/// (at least 16, at most a chunk), go into lists of their own (the dense accumulator of a row
/// kept per thread) and are joined in row order, so the ranges do not change the matrix. The
/// ranges are finer than RowGrain's: a coarse level's product has few rows, each long.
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
  const std::size_t grain = std::clamp<std::size_t>(n / 64, 16, SolverSpace::kNodeChunk);
  std::vector<Part> parts((n + grain - 1) / grain);
  tbb::enumerable_thread_specific<Scratch> scratch;
  tbb::parallel_for(std::size_t{0}, parts.size(), [&](std::size_t k) {
    const std::size_t begin = k * grain, end = std::min(n, begin + grain);
    Scratch& s = scratch.local();
    if (s.mark.size() != static_cast<std::size_t>(cols)) {
      s.mark.assign(static_cast<std::size_t>(cols), -1);
      s.acc.assign(static_cast<std::size_t>(cols), Complex(0, 0));
    }
    Part& part = parts[k];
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
  std::vector<std::int64_t> partOffset(parts.size() + 1, 0);
  for (std::size_t k = 0; k < parts.size(); ++k)
    partOffset[k + 1] = partOffset[k] + static_cast<std::int64_t>(parts[k].col.size());
  const std::size_t total = static_cast<std::size_t>(partOffset.back());
  C.col.resize(total);
  C.val.resize(total);
  // The parts copied into place in parallel, each at its offset.
  SolverSpace::ParallelForBlocks(parts.size(), [&](std::size_t k) {
    Part& part = parts[k];
    const std::size_t first = k * grain;
    for (std::size_t r = 0; r < part.rowEnd.size(); ++r) C.start[first + r + 1] = partOffset[k] + part.rowEnd[r];
    std::copy(part.col.begin(), part.col.end(), C.col.begin() + partOffset[k]);
    std::copy(part.val.begin(), part.val.end(), C.val.begin() + partOffset[k]);
    part = Part{};
  });
  return C;
}

/// C = A B (Gustavson, one dense accumulator row). The rows of B that A's entries further on
/// take lie anywhere: where they start is asked for early, then, nearer, their entries
/// (software prefetches, which change no value).
ComplexCsr Product(const ComplexCsr& A, const ComplexCsr& B) {
  constexpr std::int64_t kNear = 8;
  const std::int64_t last = A.start.back();
  return BuildRows(A.rows, B.cols, [&](std::int32_t i, auto&& add) {
    for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p) {
      if (p + 2 * kNear < last) __builtin_prefetch(B.start.data() + A.col[static_cast<std::size_t>(p + 2 * kNear)]);
      if (p + kNear < last) {
        const std::int64_t at = B.start[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p + kNear)])];
        __builtin_prefetch(B.val.data() + at);
        __builtin_prefetch(B.col.data() + at);
      }
      const std::int32_t k = A.col[static_cast<std::size_t>(p)];
      const Complex a = A.val[static_cast<std::size_t>(p)];
      for (std::int64_t q = B.start[static_cast<std::size_t>(k)]; q < B.start[static_cast<std::size_t>(k) + 1]; ++q)
        add(B.col[static_cast<std::size_t>(q)], Mul(a, B.val[static_cast<std::size_t>(q)]));
    }
  });
}

/// A^T: A's rows in a fixed number of blocks, each block's entries counted per column and
/// placed in row order after those of the blocks before it, the blocks in parallel; so each
/// row of the transpose lists A's rows in order, as a serial pass would leave it.
ComplexCsr Transpose(const ComplexCsr& A) {
  ComplexCsr T;
  T.rows = A.cols;
  T.cols = A.rows;
  const std::size_t rows = static_cast<std::size_t>(A.rows), cols = static_cast<std::size_t>(A.cols);
  constexpr std::size_t kBlocks = 16;
  const std::size_t blocks = std::clamp<std::size_t>(rows / 1024, 1, kBlocks);
  const auto blockBegin = [&](std::size_t k) { return rows * k / blocks; };
  // at[k * cols + j]: block k's next place in column j (first its count).
  std::vector<std::int64_t> at(blocks * cols, 0);
  SolverSpace::ParallelForBlocks(blocks, [&](std::size_t k) {
    std::int64_t* count = at.data() + k * cols;
    for (std::int64_t p = A.start[blockBegin(k)]; p < A.start[blockBegin(k + 1)]; ++p) ++count[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])];
  });
  // The columns' totals, their starts, then each block's first place per column (the loops
  // run along the columns).
  T.start.assign(cols + 1, 0);
  for (std::size_t k = 0; k < blocks; ++k)
    for (std::size_t j = 0; j < cols; ++j) T.start[j + 1] += at[k * cols + j];
  for (std::size_t j = 0; j < cols; ++j) T.start[j + 1] += T.start[j];
  std::vector<std::int64_t> place(T.start.begin(), T.start.end() - 1);
  for (std::size_t k = 0; k < blocks; ++k)
    for (std::size_t j = 0; j < cols; ++j) {
      const std::int64_t c = at[k * cols + j];
      at[k * cols + j] = place[j];
      place[j] += c;
    }
  T.col.resize(A.col.size());
  T.val.resize(A.val.size());
  SolverSpace::ParallelForBlocks(blocks, [&](std::size_t k) {
    std::int64_t* next = at.data() + k * cols;
    for (std::size_t i = blockBegin(k); i < blockBegin(k + 1); ++i)
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p) {
        const std::size_t q = static_cast<std::size_t>(next[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])]++);
        T.col[q] = static_cast<std::int32_t>(i);
        T.val[q] = A.val[static_cast<std::size_t>(p)];
      }
  });
  return T;
}

/// Aggregates of strongly coupled nodes: a node whose strong neighbours are all free starts an
/// aggregate with them; the rest join a neighbouring aggregate or form their own. Which
/// couplings are strong is found first and listed per row (in column order), rows in
/// parallel; the aggregates are then grown in row order over those lists.
SolverSpace::UnsetVector<std::int32_t> Aggregate(const ComplexCsr& A, const SolverSpace::UnsetVector<std::int64_t>& diagonal,
                                                 std::int32_t& count) {
  const std::size_t n = static_cast<std::size_t>(A.rows);
  const double theta = 0.08;
  // The loops over rows that only set the rows' own entries run in ranges of RowGrain rows:
  // on the small levels a chunk of rows would leave one thread (or two) the whole loop.
  SolverSpace::UnsetVector<double> magnitude(n);
  ParallelRowsOf(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      magnitude[i] = diagonal[i] >= 0 ? std::abs(A.val[static_cast<std::size_t>(diagonal[i])]) : 0.0;
  });
  SolverSpace::UnsetVector<char> strongAt(A.col.size());
  // The lists below are sized unset and written in full in parallel (the aggregates' first
  // filled so), so that the serial pass over them meets no fresh page.
  SolverSpace::UnsetVector<std::int64_t> strongStart(n + 1);
  strongStart[0] = 0;
  ParallelRowsOf(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::int64_t strong = 0;
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p) {
        const std::size_t j = static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)]);
        const bool s = j != i && std::abs(A.val[static_cast<std::size_t>(p)]) >= theta * std::sqrt(magnitude[i] * magnitude[j]);
        strongAt[static_cast<std::size_t>(p)] = s;
        strong += s;
      }
      strongStart[i + 1] = strong;
    }
  });
  for (std::size_t i = 0; i < n; ++i) strongStart[i + 1] += strongStart[i];
  SolverSpace::UnsetVector<std::int32_t> strongCol(static_cast<std::size_t>(strongStart[n]));
  ParallelRowsOf(n, [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
      std::int64_t q = strongStart[i];
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p)
        if (strongAt[static_cast<std::size_t>(p)]) strongCol[static_cast<std::size_t>(q++)] = A.col[static_cast<std::size_t>(p)];
    }
  });
  const auto strongOf = [&](std::size_t i) {
    return std::pair<const std::int32_t*, const std::int32_t*>(strongCol.data() + strongStart[i], strongCol.data() + strongStart[i + 1]);
  };
  SolverSpace::UnsetVector<std::int32_t> agg(n);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) { std::fill(agg.begin() + begin, agg.begin() + end, -1); });
  count = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (agg[i] >= 0) continue;
    const auto [from, to] = strongOf(i);
    if (std::any_of(from, to, [&](std::int32_t j) { return agg[static_cast<std::size_t>(j)] >= 0; })) continue;
    agg[i] = count;
    for (const std::int32_t* j = from; j < to; ++j) agg[static_cast<std::size_t>(*j)] = count;
    ++count;
  }
  // The rest join the aggregate of their first strong neighbour in one (as the first pass left
  // them), or form their own, numbered in row order: chunks in parallel, each chunk's new
  // aggregates numbered after those of the chunks before it.
  const SolverSpace::UnsetVector<std::int32_t>& first = agg;
  SolverSpace::UnsetVector<std::int32_t> joined(n);
  const std::size_t chunks = (n + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk;
  std::vector<std::int32_t> alone(chunks + 1, 0);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    std::int32_t own = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (first[i] >= 0) {
        joined[i] = first[i];
        continue;
      }
      const auto [from, to] = strongOf(i);
      const std::int32_t* j = std::find_if(from, to, [&](std::int32_t k) { return first[static_cast<std::size_t>(k)] >= 0; });
      joined[i] = j < to ? first[static_cast<std::size_t>(*j)] : -1;
      own += j == to;
    }
    alone[begin / SolverSpace::kNodeChunk + 1] = own;
  });
  alone[0] = count;
  for (std::size_t c = 0; c < chunks; ++c) alone[c + 1] += alone[c];
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    std::int32_t next = alone[begin / SolverSpace::kNodeChunk];
    for (std::size_t i = begin; i < end; ++i)
      if (joined[i] < 0) joined[i] = next++;
  });
  count = alone[chunks];
  return joined;
}

/// b_i - (A x)_i, the row's sum taken in its own order (start: A's row starts, col its columns).
/// a: the values as two reals each, in double or single precision (the sums in double).
template <class Start, class Value>
inline Complex ResidualRow(const Start* start, const std::int32_t* col, const Value* a, const double* xv, const Complex* b, std::size_t i) {
  double re = 0, im = 0;
  for (std::int64_t p = start[i]; p < start[i + 1]; ++p) {
    const std::size_t j = static_cast<std::size_t>(col[p]);
    const double ar = a[2 * p], ai = a[2 * p + 1], br = xv[2 * j], bi = xv[2 * j + 1];
    re += ar * br - ai * bi;
    im += ar * bi + ai * br;
  }
  return b[i] - Complex(re, im);
}

/// Each row's diagonal (its place, -1 when absent, and its inverse, 0 when absent or zero) and
/// whether the row has a column outside its fixed part of `part` rows; the rows that do, listed
/// in order. With narrow, the values rounded by Narrowed there too and the inverse that of the
/// rounded diagonal (narrow left empty, and the inverse of the diagonal as it is, when a value
/// does not fit).
void Diagonals(const ComplexCsr& A, std::size_t part, SolverSpace::UnsetVector<std::int64_t>& diagonal,
               SolverSpace::UnsetVector<Complex>& inverse, std::vector<char>& crossing, std::vector<std::int32_t>& crossingRows,
               SolverSpace::UnsetVector<std::complex<float>>* narrow = nullptr) {
  const std::size_t n = static_cast<std::size_t>(A.rows);
  const std::size_t parts = (n + part - 1) / part;
  diagonal.resize(n);
  inverse.resize(n);
  crossing.resize(n);
  if (narrow) narrow->resize(A.val.size());
  std::atomic<bool> unfit{false};
  std::vector<std::vector<std::int32_t>> crossingParts(parts);
  SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
    bool fits = true;
    for (std::size_t i = begin; i < end; ++i) {
      std::int64_t d = -1;
      Complex inv(0, 0);
      bool crosses = false;
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p) {
        const std::size_t j = static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)]);
        Complex v = A.val[static_cast<std::size_t>(p)];
        if (narrow) {
          std::complex<float>& r = (*narrow)[static_cast<std::size_t>(p)];
          fits = Narrowed(v, r) && fits;
          v = Complex(r.real(), r.imag());
        }
        if (j == i) {
          d = p;
          if (v != Complex(0, 0)) inv = 1.0 / v;
        }
        crosses = crosses || j < begin || j >= end;
      }
      diagonal[i] = d;
      inverse[i] = inv;
      crossing[i] = crosses;
      if (crosses) crossingParts[begin / part].push_back(static_cast<std::int32_t>(i));
    }
    if (!fits) unfit.store(true, std::memory_order_relaxed);
  }, part);
  crossingRows.clear();
  for (const std::vector<std::int32_t>& part : crossingParts) crossingRows.insert(crossingRows.end(), part.begin(), part.end());
  if (narrow && unfit.load()) {
    *narrow = {};
    InverseDiagonals(A, diagonal, inverse);
  }
}

/// For a level of more than one part of K rows: where each part's rows begin in crossingRows,
/// and which parts the rows of each part read (found from its crossing rows, the others read
/// only their own part), turned around into the parts that read each part.
void ReadGraph(const ComplexCsr& A, std::size_t K, const std::vector<std::int32_t>& crossingRows, std::vector<std::int32_t>& crossingStart,
               std::vector<std::int32_t>& readers, std::vector<std::int32_t>& readersStart, std::vector<std::int32_t>& reads) {
  const std::size_t n = static_cast<std::size_t>(A.rows);
  const std::size_t parts = (n + K - 1) / K;
  crossingStart.assign(parts + 1, 0);
  for (std::size_t c = 0; c <= parts; ++c)
    crossingStart[c] = static_cast<std::int32_t>(
        std::lower_bound(crossingRows.begin(), crossingRows.end(), static_cast<std::int32_t>(std::min(n, c * K))) - crossingRows.begin());
  std::vector<std::vector<std::int32_t>> read(parts);
  SolverSpace::ParallelForBlocks(parts, [&](std::size_t c) {
    std::vector<char> seen(parts, 0);
    seen[c] = 1;
    for (std::int32_t k = crossingStart[c]; k < crossingStart[c + 1]; ++k) {
      const std::size_t i = static_cast<std::size_t>(crossingRows[static_cast<std::size_t>(k)]);
      for (std::int64_t p = A.start[i]; p < A.start[i + 1]; ++p) seen[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)]) / K] = 1;
    }
    for (std::size_t q = 0; q < parts; ++q)
      if (seen[q]) read[c].push_back(static_cast<std::int32_t>(q));
  });
  reads.assign(parts, 0);
  readersStart.assign(parts + 1, 0);
  for (std::size_t c = 0; c < parts; ++c) {
    reads[c] = static_cast<std::int32_t>(read[c].size());
    for (const std::int32_t q : read[c]) ++readersStart[static_cast<std::size_t>(q) + 1];
  }
  for (std::size_t c = 0; c < parts; ++c) readersStart[c + 1] += readersStart[c];
  readers.assign(static_cast<std::size_t>(readersStart[parts]), 0);
  std::vector<std::int32_t> at(readersStart.begin(), readersStart.end() - 1);
  for (std::size_t c = 0; c < parts; ++c)
    for (const std::int32_t q : read[c]) readers[static_cast<std::size_t>(at[static_cast<std::size_t>(q)]++)] = static_cast<std::int32_t>(c);
}

}  // namespace

template <class First, class Then>
void ComplexMultigrid::PartsThenReaders(const Level& l, First&& f, Then&& then) const {
  const std::size_t n = static_cast<std::size_t>(l.A->rows), K = l.part;
  const std::size_t parts = l.reads.size();
  for (std::size_t c = 0; c < parts; ++c) l.waiting[c].store(l.reads[c], std::memory_order_relaxed);
  tbb::task_group ready;  // waits for its tasks when left by an exception
  tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t c) {
    f(c * K, std::min(n, (c + 1) * K));
    // The last part a reader waits for hands it on as a task of its own, which any thread
    // may take (acquire and release: what the parts before wrote is seen by that thread).
    for (std::int32_t k = l.readersStart[c]; k < l.readersStart[c + 1]; ++k) {
      const std::size_t r = static_cast<std::size_t>(l.readers[static_cast<std::size_t>(k)]);
      if (l.waiting[r].fetch_sub(1, std::memory_order_acq_rel) == 1) ready.run([&then, r, n, K] { then(r * K, std::min(n, (r + 1) * K)); });
    }
  });
  ready.wait();
}

std::size_t ComplexMultigrid::CoarsePartRows(std::size_t rows) {
  // About a sixteenth of the rows, at least kMinPartRows, at most a chunk: a coarse level
  // splits into parts of near equal size, enough for the threads, never too small for its
  // Gauss-Seidel to smooth.
  constexpr std::size_t kParts = 16, kMinPartRows = 256;
  const std::size_t parts = std::clamp<std::size_t>(rows / kMinPartRows, 1, kParts);
  return std::clamp<std::size_t>((rows + parts - 1) / parts, 1, SolverSpace::kNodeChunk);
}

void InverseDiagonals(const ComplexCsr& A, const SolverSpace::UnsetVector<std::int64_t>& diagonal, SolverSpace::UnsetVector<Complex>& inverse) {
  inverse.resize(static_cast<std::size_t>(A.rows));
  SolverSpace::ParallelForChunks(static_cast<std::size_t>(A.rows), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) inverse[i] = InverseAt(A, diagonal[i]);
  });
}

void NarrowStarts(ComplexCsr& M) {
  M.start32.clear();
  if (M.start.back() > static_cast<std::int64_t>(UINT32_MAX)) return;
  M.start32.resize(M.start.size());
  SolverSpace::ParallelForChunks(M.start.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) M.start32[i] = static_cast<std::uint32_t>(M.start[i]);
  });
}

ComplexMultigrid::ComplexMultigrid(ComplexCsr fine)
    : ComplexMultigrid(std::make_shared<const ComplexCsr>([&] {
        if (fine.start32.size() != fine.start.size()) NarrowStarts(fine);
        return std::move(fine);
      }())) {}

ComplexMultigrid::ComplexMultigrid(std::shared_ptr<const ComplexCsr> fine) : ComplexMultigrid(std::move(fine), FinestRows{}) {}

ComplexMultigrid::ComplexMultigrid(std::shared_ptr<const ComplexCsr> fine, FinestRows finest) {
  const bool found = finest.diagonal.size() == static_cast<std::size_t>(fine->rows) && fine->rows > 0;
  constexpr std::int32_t kCoarsest = 400;
  constexpr std::size_t kMaxLevels = 16;
  levels_.emplace_back();
  levels_.back().A = std::move(fine);
  while (true) {
    Level& l = levels_.back();
    const ComplexCsr& A = *l.A;
    l.part = levels_.size() > 1 ? CoarsePartRows(static_cast<std::size_t>(A.rows)) : SolverSpace::kNodeChunk;
    // Each row's diagonal place: the set-up's; the sweeps keep its byte from the row's start.
    SolverSpace::UnsetVector<std::int64_t> diagonal;
    if (levels_.size() == 1 && found) {
      diagonal = std::move(finest.diagonal);
      if (finest.narrow.size() == A.val.size()) l.narrow = std::move(finest.narrow);
      l.inverseDiagonal = std::move(finest.inverse);
      l.crossing = std::move(finest.crossing);
      l.crossingRows = std::move(finest.crossingRows);
    } else {
      Diagonals(A, l.part, diagonal, l.inverseDiagonal, l.crossing, l.crossingRows, levels_.size() == 1 ? &l.narrow : nullptr);
    }
    const std::size_t n = static_cast<std::size_t>(A.rows);
    l.diagonalAt.resize(n);
    SolverSpace::ParallelForChunks(n, [&](std::size_t begin, std::size_t end) {
      for (std::size_t i = begin; i < end; ++i) {
        const std::int64_t d = diagonal[i] - A.start[i];
        l.diagonalAt[i] = diagonal[i] >= 0 && d < kFarDiagonal ? static_cast<std::uint8_t>(d) : kFarDiagonal;
      }
    });
    // The finest level's right-hand side and solution are the caller's vectors.
    if (levels_.size() > 1) {
      l.x.resize(n);
      l.b.resize(n);
    }
    if (A.rows <= kCoarsest || levels_.size() >= kMaxLevels) break;
    l.t.resize(n);
    if (n > l.part) {
      l.old.resize(n);
      ReadGraph(A, l.part, l.crossingRows, l.crossingStart, l.readers, l.readersStart, l.reads);
      // Kept only where the parts read few others: when most parts wait for most others, the
      // passes gain nothing from it.
      if (2 * l.readers.size() > l.reads.size() * l.reads.size()) {
        l.reads.clear();
      } else {
        l.waiting = std::make_unique<std::atomic<std::int32_t>[]>(l.reads.size());
      }
    }
    std::int32_t nc = 0;
    const SolverSpace::UnsetVector<std::int32_t> agg = Aggregate(A, diagonal, nc);
    if (nc <= 0 || nc > A.rows * 9 / 10) break;
    // P = (I - w D^-1 A) P0, P0 the aggregates' indicator; w = 2/3. D is the matrix's own
    // diagonal (the sweeps' may be rounded).
    const double w = 2.0 / 3.0;
    ComplexCsr P = BuildRows(A.rows, nc, [&](std::int32_t i, auto&& add) {
      const Complex scale = -w * InverseAt(A, diagonal[static_cast<std::size_t>(i)]);
      add(agg[static_cast<std::size_t>(i)], 1.0);
      for (std::int64_t p = A.start[static_cast<std::size_t>(i)]; p < A.start[static_cast<std::size_t>(i) + 1]; ++p)
        add(agg[static_cast<std::size_t>(A.col[static_cast<std::size_t>(p)])], Mul(scale, A.val[static_cast<std::size_t>(p)]));
    });
    // R and A P, which need only P, side by side.
    ComplexCsr R, AP;
    tbb::parallel_invoke([&] { R = Transpose(P); }, [&] { AP = Product(A, P); });
    tbb::parallel_invoke([&] { NarrowStarts(P); }, [&] { NarrowStarts(R); });
    ComplexCsr product = Product(R, AP);
    NarrowStarts(product);
    auto coarse = std::make_shared<const ComplexCsr>(std::move(product));
    l.P = std::move(P);
    l.R = std::move(R);
    levels_.emplace_back();
    levels_.back().A = std::move(coarse);
  }
  // A finest level solved densely is never swept.
  if (levels_.size() == 1) levels_.back().narrow = {};
  // A level that ends the hierarchy early (its aggregates too many) is solved densely too.
  levels_.back().x.resize(static_cast<std::size_t>(levels_.back().A->rows));
  // Dense LU (partial pivoting) of the coarsest level.
  const ComplexCsr& c = *levels_.back().A;
  coarseN_ = c.rows;
  const std::size_t m = static_cast<std::size_t>(coarseN_);
  coarseLU_.assign(m * m, Complex(0, 0));
  coarsePivot_.assign(m, 0);
  for (std::int32_t i = 0; i < c.rows; ++i)
    for (std::int64_t p = c.start[static_cast<std::size_t>(i)]; p < c.start[static_cast<std::size_t>(i) + 1]; ++p)
      coarseLU_[static_cast<std::size_t>(i) * m + static_cast<std::size_t>(c.col[static_cast<std::size_t>(p)])] += c.val[static_cast<std::size_t>(p)];
  // Factored by a task of its own when other threads can take it: much of the factor runs on
  // one thread, and it is needed only at the first coarsest solve (which waits for it), after
  // the first sweeps of the solve that follows. The task is made in an isolated region of its
  // own: a caller that waits for this set-up in a region (as the AC solve does) then cannot
  // take it up and be held through it, while the idle threads can.
  if (tbb::this_task_arena::max_concurrency() > 1 && tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism) > 1) {
    factoring_ = std::make_unique<tbb::task_group>();
    tbb::this_task_arena::isolate([this] { factoring_->run([this] { FactorCoarsest(); }); });
  } else {
    FactorCoarsest();
  }
}

ComplexMultigrid::~ComplexMultigrid() {
  if (!factoring_) return;
  try {
    factoring_->wait();
  } catch (...) {  // a factor that failed is never used
  }
}

void ComplexMultigrid::FactorCoarsest() {
  // By blocks of kPanel columns: a block's pivots, multipliers and the updates of its own
  // columns on this thread, then the other columns of the block's rows in order and those of
  // the rows below in parallel. Every entry takes the same updates, one by one in column
  // order, as in an elimination column by column, so the factor has the same bits.
  const std::size_t m = static_cast<std::size_t>(coarseN_);
  constexpr std::size_t kPanel = 16;
  Complex* a = coarseLU_.data();
  std::vector<char> singular(m, 0);  // a zero pivot: its column eliminates nothing
  for (std::size_t kb = 0; kb < m; kb += kPanel) {
    const std::size_t ke = std::min(m, kb + kPanel);
    for (std::size_t k = kb; k < ke; ++k) {
      std::size_t piv = k;
      double largest = std::abs(a[k * m + k]);  // the pivot's magnitude, taken once
      for (std::size_t r = k + 1; r < m; ++r)
        if (const double v = std::abs(a[r * m + k]); v > largest) {
          largest = v;
          piv = r;
        }
      coarsePivot_[k] = static_cast<std::int32_t>(piv);
      if (piv != k)
        for (std::size_t j = 0; j < m; ++j) std::swap(a[k * m + j], a[piv * m + j]);
      const Complex d = a[k * m + k];
      if (d == Complex(0, 0)) {  // a singular coarse level leaves that part uncorrected
        singular[k] = 1;
        continue;
      }
      for (std::size_t r = k + 1; r < m; ++r) {
        const Complex f = a[r * m + k] / d;
        a[r * m + k] = f;
        if (f == Complex(0, 0)) continue;
        for (std::size_t j = k + 1; j < ke; ++j) a[r * m + j] -= Mul(f, a[k * m + j]);
      }
    }
    if (ke == m) break;
    // Row r's columns after the block, by the block's columns before r in order.
    const auto update = [&](std::size_t r) {
      for (std::size_t k = kb; k < std::min(r, ke); ++k) {
        const Complex f = a[r * m + k];
        if (singular[k] || f == Complex(0, 0)) continue;
        for (std::size_t j = ke; j < m; ++j) a[r * m + j] -= Mul(f, a[k * m + j]);
      }
    };
    // The block's own rows first, in order (each is read by the rows after it).
    for (std::size_t r = kb + 1; r < ke; ++r) update(r);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(ke, m, 4), [&](const tbb::blocked_range<std::size_t>& rows) {
      for (std::size_t r = rows.begin(); r < rows.end(); ++r) update(r);
    });
  }
}

double ComplexMultigrid::OperatorComplexity() const {
  double total = 0;
  for (const Level& l : levels_) total += static_cast<double>(l.A->val.size());
  return levels_.empty() || levels_[0].A->val.empty() ? 0 : total / static_cast<double>(levels_[0].A->val.size());
}

void ComplexMultigrid::Sweep(const Level& l, const Complex* b, Complex* x, bool forward, Complex* dots,
                             const std::function<void(std::size_t, std::size_t)>* before) const {
  // The rows in fixed parts of l.part rows, the parts in parallel: Gauss-Seidel within a
  // part, the other parts' values as they were when the sweep began. The parts do not depend
  // on the threads, and the backward sweep is the forward one transposed, so the cycle stays
  // symmetric. The forward sweep starts from zero: of a row only the part's
  // columns before the diagonal carry values. The backward sweep reads the part's columns
  // after the diagonal as updated and every other column as it was (l.old, set by the
  // caller; columns sorted, so the row splits into three runs taken in row order).
  SolverSpace::ParallelForChunks(
      static_cast<std::size_t>(l.A->rows), [&](std::size_t begin, std::size_t end) { SweepPart(l, b, x, forward, begin, end, dots, before); },
      l.part);
}

void ComplexMultigrid::SweepPart(const Level& l, const Complex* b, Complex* x, bool forward, std::size_t begin, std::size_t end,
                                 Complex* dots, const std::function<void(std::size_t, std::size_t)>* before) const {
  const ComplexCsr& A = *l.A;
  const std::size_t n = static_cast<std::size_t>(A.rows);
  const bool parted = n > l.part;
  // Other parts' values asked for early only on a level larger than a chunk: a smaller one is
  // in cache.
  const bool ahead = n > SolverSpace::kNodeChunk;
  const double* bv = reinterpret_cast<const double*>(b);
  const double* dinv = reinterpret_cast<const double*>(l.inverseDiagonal.data());
  double* xv = reinterpret_cast<double*>(x);
  const double* ov = parted ? reinterpret_cast<const double*>(l.old.data()) : xv;
  const std::int32_t* col = A.col.data();
  const std::uint8_t* at = l.diagonalAt.data();
  WithValuesAndStarts(l, [&](const auto* a, const auto* start) {
    const auto subtract = [&](const double* v, std::int64_t from, std::int64_t to, double& sr, double& si) {
      for (std::int64_t p = from; p < to; ++p) {
        const std::size_t j = static_cast<std::size_t>(col[p]);
        const double ar = a[2 * p], ai = a[2 * p + 1], br = v[2 * j], bi = v[2 * j + 1];
        sr -= ar * br - ai * bi;
        si -= ar * bi + ai * br;
      }
    };
    const auto store = [&](std::size_t i, double sr, double si) {
      xv[2 * i] = sr * dinv[2 * i] - si * dinv[2 * i + 1];
      xv[2 * i + 1] = sr * dinv[2 * i + 1] + si * dinv[2 * i];
    };
    if (forward) {
      if (before) (*before)(begin, end);
      for (std::size_t i = begin; i < end; ++i) {
        double sr = bv[2 * i], si = bv[2 * i + 1];
        std::int64_t p = start[i];
        const std::int64_t stop = start[i + 1];
        while (p < stop && static_cast<std::size_t>(col[p]) < begin) ++p;
        std::int64_t q = start[i] + at[i];  // the diagonal's place, where the columns before i end
        if (at[i] == kFarDiagonal)
          for (q = p; q < stop && static_cast<std::size_t>(col[q]) < i;) ++q;
        subtract(xv, p, q, sr, si);
        store(i, sr, si);
      }
      // The residual of the rows whose columns are all in this part, while the part's rows
      // are still in cache; the same sums as after the sweep, since those values are final.
      if (!l.t.empty())
        for (std::size_t i = begin; i < end; ++i)
          if (!l.crossing[i]) l.t[i] = ResidualRow(start, col, a, xv, b, i);
    } else {
      for (std::size_t i = end; i-- > begin;) {
        // The values of other parts a few rows ahead are asked for early: they lie far apart
        // (a level of one part has none, and its values are in cache).
        if (ahead && i >= begin + kAheadRows)
          for (std::int64_t p = start[i - kAheadRows]; p < start[i - kAheadRows + 1]; ++p) __builtin_prefetch(ov + 2 * col[p]);
        double sr = bv[2 * i], si = bv[2 * i + 1];
        const std::int64_t stop = start[i + 1];
        std::int64_t d = start[i] + at[i];
        if (at[i] == kFarDiagonal)
          for (d = start[i]; d < stop && static_cast<std::size_t>(col[d]) < i;) ++d;
        subtract(ov, start[i], d, sr, si);
        std::int64_t p = d < stop && static_cast<std::size_t>(col[d]) == i ? d + 1 : d;
        // Where the part's columns end; on a level of one part, at the row's end.
        std::int64_t q = parted ? p : stop;
        if (parted)
          while (q < stop && static_cast<std::size_t>(col[q]) < end) ++q;
        subtract(xv, p, q, sr, si);
        subtract(ov, q, stop, sr, si);
        store(i, sr, si);
      }
      if (dots) dots[begin / SolverSpace::kNodeChunk] = DotRange(b, x, begin, end);
    }
  });
}

void ComplexMultigrid::CrossingResidual(const Level& l, const Complex* b, const Complex* x, std::size_t from, std::size_t to) const {
  const ComplexCsr& A = *l.A;
  const double* xv = reinterpret_cast<const double*>(x);
  const std::int32_t* col = A.col.data();
  // On a level larger than a chunk (a smaller one is in cache):
  const bool ahead = static_cast<std::size_t>(A.rows) > SolverSpace::kNodeChunk;
  WithValuesAndStarts(l, [&](const auto* a, const auto* start) {
    for (std::size_t k = from; k < to; ++k) {
      // The values these rows read lie in other parts: those of a row further on are asked
      // for early, and before them that row's entries (the rows listed are not contiguous).
      if (ahead && k + 4 * kAheadRows < to) {
        const std::size_t far = static_cast<std::size_t>(l.crossingRows[k + 4 * kAheadRows]);
        const std::int64_t first = start[far], last = start[far + 1];
        for (std::int64_t q = first; q < last; q += 4) __builtin_prefetch(a + 2 * q);
        __builtin_prefetch(a + 2 * last - 1);
        __builtin_prefetch(col + first);
        __builtin_prefetch(b + far);
      }
      if (ahead && k + 2 * kAheadRows < to) {
        const std::size_t next = static_cast<std::size_t>(l.crossingRows[k + 2 * kAheadRows]);
        for (std::int64_t p = start[next]; p < start[next + 1]; ++p) __builtin_prefetch(xv + 2 * col[p]);
      }
      const std::size_t i = static_cast<std::size_t>(l.crossingRows[k]);
      l.t[i] = ResidualRow(start, col, a, xv, b, i);
    }
  });
}

namespace {

/// Piece k of `pieces` of [data, data + bytes), read a cache line at a time (the values are
/// not used: the lines are only brought into the caches).
void WarmBytes(const void* data, std::size_t bytes, std::size_t k, std::size_t pieces) {
  constexpr std::size_t kLine = 64;
  const char* c = static_cast<const char*>(data);
  const std::size_t lines = bytes / kLine;
  unsigned sum = 0;
  for (std::size_t q = lines * k / pieces; q < lines * (k + 1) / pieces; ++q) sum += static_cast<unsigned char>(c[q * kLine]);
  asm volatile("" : : "r"(sum));
}

template <class V>
void WarmList(const V& v, std::size_t k, std::size_t pieces) {
  WarmBytes(v.data(), v.size() * sizeof(v[0]), k, pieces);
}

void WarmRows(const ComplexCsr& M, std::size_t k, std::size_t pieces) {
  if (M.start32.empty()) WarmList(M.start, k, pieces);
  else WarmList(M.start32, k, pieces);
  WarmList(M.col, k, pieces);
  WarmList(M.val, k, pieces);
}

}  // namespace

void ComplexMultigrid::WarmBelow(std::size_t from, std::size_t k, std::size_t pieces) const {
  // In the order the levels below read them: each level's matrix and restriction on the way
  // down, the coarsest factor, then the prolongations on the way up.
  for (std::size_t q = from; q + 1 < levels_.size(); ++q) {
    const Level& l = levels_[q];
    WarmRows(*l.A, k, pieces);
    WarmList(l.diagonalAt, k, pieces);
    WarmList(l.inverseDiagonal, k, pieces);
    WarmRows(l.R, k, pieces);
  }
  WarmList(coarseLU_, k, pieces);
  for (std::size_t q = levels_.size() - 1; q-- > from;) WarmRows(levels_[q].P, k, pieces);
}

void ComplexMultigrid::SolveCoarsest(const Complex* b, Complex* xv) const {
  if (factoring_) {
    factoring_->wait();
    factoring_.reset();
  }
  const std::size_t m = static_cast<std::size_t>(coarseN_);
  Complex* x = xv;
  std::copy(b, b + m, x);
  // The row exchanges of the factor all come first: its multipliers moved with the rows.
  for (std::size_t k = 0; k < m; ++k) std::swap(x[k], x[static_cast<std::size_t>(coarsePivot_[k])]);
  // Row by row along the factor's rows: each x[r] takes its updates in the order of k, as by
  // columns, but reads the factor in its storage order. Four rows at a time: their updates by
  // the columns before the first of them side by side (four sums in flight rather than one),
  // then each row's by the rows of the four before it, in order.
  constexpr std::size_t kRows = 4;
  constexpr std::size_t kLineValues = 64 / sizeof(Complex);  // values in a cache line
  for (std::size_t r0 = 1; r0 < m; r0 += kRows) {
    const std::size_t rows = std::min(kRows, m - r0);
    const Complex* l[kRows];
    Complex s[kRows];
    for (std::size_t q = 0; q < rows; ++q) {
      l[q] = coarseLU_.data() + (r0 + q) * m;
      s[q] = x[r0 + q];
    }
    if (rows == kRows) {
      // The next four rows' entries asked for a line at a time while these are read (a full
      // four follow: the last rows are read as they come).
      const std::size_t ahead = r0 + 2 * kRows <= m ? kRows * m : 0;
      for (std::size_t k = 0; k < r0; ++k) {
        if (ahead && k % kLineValues == 0)
          for (std::size_t q = 0; q < kRows; ++q) __builtin_prefetch(l[q] + ahead + k);
        const Complex xk = x[k];
        s[0] -= Mul(l[0][k], xk);
        s[1] -= Mul(l[1][k], xk);
        s[2] -= Mul(l[2][k], xk);
        s[3] -= Mul(l[3][k], xk);
      }
    } else {
      for (std::size_t q = 0; q < rows; ++q)
        for (std::size_t k = 0; k < r0; ++k) s[q] -= Mul(l[q][k], x[k]);
    }
    for (std::size_t q = 0; q < rows; ++q) {
      for (std::size_t k = r0; k < r0 + q; ++k) s[q] -= Mul(l[q][k], x[k]);
      x[r0 + q] = s[q];
    }
  }
  // The row above's entries asked for a line at a time while this row is read: the rows are
  // read from the last up, an order the caches do not foresee.
  for (std::size_t k = m; k-- > 0;) {
    Complex s = x[k];
    const Complex* u = coarseLU_.data() + k * m;
    const Complex* above = k > 0 ? u - m : u;
    for (std::size_t j = k + 1; j < m; ++j) {
      if (j % kLineValues == 0) __builtin_prefetch(above + j);
      s -= Mul(u[j], x[j]);
    }
    const Complex d = coarseLU_[k * m + k];
    x[k] = d != Complex(0, 0) ? s / d : Complex(0, 0);
  }
}

bool ComplexMultigrid::Cycle(std::size_t level, const Complex* b, Complex* x, Complex* dots, const Hooks* hooks,
                             const std::function<void()>* beside) const {
  const Level& l = levels_[level];
  if (level + 1 == levels_.size()) {
    SolveCoarsest(b, x);
    return true;
  }
  const ComplexCsr& A = *l.A;
  // A level of one part is swept on this thread; its other loops stay here too: they are too
  // short to pay for waking the other threads, which have gone idle during the sweep.
  const bool here = static_cast<std::size_t>(A.rows) <= l.part;
  const std::function<void(std::size_t, std::size_t)>* before = level == 0 && hooks && hooks->before ? &hooks->before : nullptr;
  // The residual of the rows that cross parts (the others' is taken by the sweep): each
  // part's once every part its rows read is swept, beside the sweeps of the parts still
  // going. Each row's sum is taken in its own order, whenever it is taken.
  const auto crossing = [&](std::size_t begin, std::size_t) {
    const std::size_t c = begin / l.part;
    CrossingResidual(l, b, x, static_cast<std::size_t>(l.crossingStart[c]), static_cast<std::size_t>(l.crossingStart[c + 1]));
  };
  const bool graph = !l.reads.empty();
  if (graph) {
    PartsThenReaders(l, [&](std::size_t begin, std::size_t end) { SweepPart(l, b, x, true, begin, end, nullptr, before); }, crossing);
  } else {
    Sweep(l, b, x, true, nullptr, before);
    ParallelRowsOf(l.crossingRows.size(), [&](std::size_t begin, std::size_t end) { CrossingResidual(l, b, x, begin, end); }, here);
  }
  if (level == 0 && hooks && hooks->proceed && !hooks->proceed()) return false;
  // The residual restricted.
  const Level& c = levels_[level + 1];
  WithStarts(l.R, [&](const auto* start) {
    ParallelRowsOf(static_cast<std::size_t>(l.R.rows), [&](std::size_t begin, std::size_t end) {
      // The residuals a coarse row gathers are scattered over the fine level: those of the
      // entries further on are asked for early.
      const std::int64_t last = start[end];
      for (std::size_t I = begin; I < end; ++I) {
        Complex s = 0;
        for (std::int64_t p = start[I]; p < start[I + 1]; ++p) {
          if (p + kAheadEntries < last) __builtin_prefetch(l.t.data() + l.R.col[static_cast<std::size_t>(p + kAheadEntries)]);
          s += Mul(l.R.val[static_cast<std::size_t>(p)], l.t[static_cast<std::size_t>(l.R.col[static_cast<std::size_t>(p)])]);
        }
        c.b[I] = s;
      }
    }, here);
  });
  if (level == 0 && hooks && hooks->beside) beside = &hooks->beside;
  // The levels below that are swept on one thread (one part each) and the coarsest level: the
  // caller's work beside them on the other threads, which would idle meanwhile.
  const bool nextHere = level + 2 == levels_.size() || static_cast<std::size_t>(c.A->rows) <= c.part;
  if (beside && !here && nextHere) {
    tbb::task_group side;  // waits for its task when left by an exception
    side.run([&] { (*beside)(); });
    // The lists of the levels below, which the sweeps over the finer levels have pushed out of
    // the caches, read ahead by the threads left over, in pieces side by side: this thread
    // then finds them in the shared cache. No value changes.
    const std::size_t threads = std::min(static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency())),
                                         tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
    const std::size_t warmers = threads > 2 ? threads - 2 : 0;
    const std::size_t pieces = std::min<std::size_t>(warmers, kWarmPieces);
    for (std::size_t k = 0; k < pieces; ++k) side.run([this, level, k, pieces] { WarmBelow(level + 1, k, pieces); });
    tbb::this_task_arena::isolate([&] { Cycle(level + 1, c.b.data(), c.x.data()); });
    side.wait();
  } else {
    Cycle(level + 1, c.b.data(), c.x.data(), nullptr, nullptr, here ? nullptr : beside);
  }
  // The correction prolonged. On levels of more than one part only into the backward sweep's
  // start: that sweep reads no value of x it has not written itself. The coarse values rows
  // further on take are asked for early.
  const bool parted = !l.old.empty();
  const auto prolong = [&](std::size_t begin, std::size_t end) {
    WithStarts(l.P, [&](const auto* start) {
      const std::int64_t last = start[end];
      for (std::size_t i = begin; i < end; ++i) {
        Complex s = 0;
        for (std::int64_t p = start[i]; p < start[i + 1]; ++p) {
          if (p + kAheadEntries < last) __builtin_prefetch(c.x.data() + l.P.col[static_cast<std::size_t>(p + kAheadEntries)]);
          s += Mul(l.P.val[static_cast<std::size_t>(p)], c.x[static_cast<std::size_t>(l.P.col[static_cast<std::size_t>(p)])]);
        }
        if (parted) l.old[i] = x[i] + s;
        else x[i] += s;
      }
    });
  };
  if (graph) {
    // Each part's backward sweep once every part its rows read is prolonged.
    PartsThenReaders(l, prolong, [&](std::size_t begin, std::size_t end) { SweepPart(l, b, x, false, begin, end, dots, nullptr); });
  } else {
    ParallelRowsOf(static_cast<std::size_t>(A.rows), prolong, here);
    Sweep(l, b, x, false, dots);
  }
  return true;
}

void ComplexMultigrid::Apply(const Complex* r, Complex* z) const { Cycle(0, r, z); }

Complex ComplexMultigrid::ApplyAndDot(const Complex* r, Complex* z) const { return *ApplyAndDot(r, z, Hooks{}); }

std::optional<Complex> ComplexMultigrid::ApplyAndDot(const Complex* r, Complex* z, const Hooks& hooks) const {
  const std::size_t n = static_cast<std::size_t>(levels_.front().A->rows);
  const std::size_t chunks = (n + SolverSpace::kNodeChunk - 1) / SolverSpace::kNodeChunk;
  // The finest level swept in parts of one chunk each: the sums come with its backward sweep.
  if (levels_.size() > 1 && chunks > 1) {
    std::vector<Complex> sums(chunks);
    if (!Cycle(0, r, z, sums.data(), &hooks)) return std::nullopt;
    Complex total{};
    for (const Complex& s : sums) total += s;
    return total;
  }
  // A finest level of one part (or solved densely): the hooks on their own around the cycle.
  if (hooks.before) SolverSpace::ParallelForChunks(n, hooks.before);
  if (hooks.proceed && !hooks.proceed()) return std::nullopt;
  Apply(r, z);
  return SolverSpace::OrderedChunkSum(n, [&](std::size_t begin, std::size_t end) { return DotRange(r, z, begin, end); });
}

}  // namespace SolverSpaceEddy
