/*
 * Solves sparse symmetric systems by conjugate gradients, preconditioned with smoothed-aggregation
 * algebraic multigrid. symmetricCsr expands a matrix stored as diagonal and upper couplings into
 * full rows, and the AmgPreconditioner constructor derives ever smaller systems from such a matrix
 * until a direct factorization takes the last one. Each iteration of amgConjugateGradient then
 * applies one V-cycle: smooth, restrict the residual, recurse, prolong the correction, smooth
 * again. The row-wise helpers rely on ascending columns within a row, which product, transpose and
 * symmetricCsr produce. Row loops run in parallel, and dot products are summed in a fixed order.
 */
#include "solver3d/math/amg.h"

#include "solver3d/math/ldu.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kv::math {

namespace {

// Also fixes where deterministicDot cuts its sums, so another value changes the rounding of the
// dot products and with it the iteration history.
constexpr std::size_t kGrain = 2048;
/// Below this many unknowns the level is solved directly.
constexpr std::size_t kCoarsest = 800;
constexpr std::size_t kMaxLevels = 20;
/// Couplings weaker than this (relative to the diagonals' geometric mean) are not followed
/// when aggregating.
constexpr double kStrength = 0.02;
/// The Chebyshev smoother's degree and the lower end of its interval, relative to the upper.
constexpr int kSmootherDegree = 2;
// With an upper bound of 2 the smoother damps the eigenvalues from 0.2 to 2; the smoother error
// below that is left to the coarser levels.
constexpr double kSmootherRange = 0.1;

// Calls f(i) once for each row, in parallel and in no fixed order, so f may write only what
// belongs to row i.
template <class F>
void forRows(std::size_t n, F&& f) {
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) f(i);
  });
}

/// C := A B, every row's sums in the order of A's row, then B's rows.
CsrMatrix product(const CsrMatrix& a, const CsrMatrix& b) {
  // Two passes: the first counts the distinct columns of each row, the second fills them in. The
  // prefix sum between them gives each row its own range of the arrays, so the threads never write
  // to the same entry. Requires a.columns == b.rows; entries that cancel to zero stay stored.
  CsrMatrix c;
  c.rows = a.rows;
  c.columns = b.columns;
  std::vector<std::size_t> count(a.rows, 0);
  // mark[j] == i means column j is already counted for row i. Row numbers are unique, so the marks
  // need no clearing between rows, even when one thread handles several ranges.
  tbb::enumerable_thread_specific<std::vector<std::uint32_t>> marks([&] { return std::vector<std::uint32_t>(b.columns, UINT32_MAX); });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, a.rows, kGrain / 4), [&](const tbb::blocked_range<std::size_t>& r) {
    auto& mark = marks.local();
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      std::size_t n = 0;
      for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q) {
        const std::uint32_t k = a.column[q];
        for (std::size_t s = b.start[k]; s < b.start[k + 1]; ++s)
          if (mark[b.column[s]] != i) {
            mark[b.column[s]] = static_cast<std::uint32_t>(i);
            ++n;
          }
      }
      count[i] = n;
    }
  });
  c.start.assign(a.rows + 1, 0);
  for (std::size_t i = 0; i < a.rows; ++i) c.start[i + 1] = c.start[i] + count[i];
  c.column.resize(c.start.back());
  c.value.resize(c.start.back());
  // place[j] is the position of column j in the row being gathered, SIZE_MAX when it has none yet.
  // Unlike the marks, it must be reset after each row, because positions repeat from row to row.
  tbb::enumerable_thread_specific<std::vector<std::size_t>> places([&] { return std::vector<std::size_t>(b.columns, SIZE_MAX); });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, a.rows, kGrain / 4), [&](const tbb::blocked_range<std::size_t>& r) {
    auto& place = places.local();
    std::vector<std::pair<std::uint32_t, double>> row;
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      row.clear();
      for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q) {
        const std::uint32_t k = a.column[q];
        const double v = a.value[q];
        for (std::size_t s = b.start[k]; s < b.start[k + 1]; ++s) {
          const std::uint32_t j = b.column[s];
          if (place[j] == SIZE_MAX) {
            place[j] = row.size();
            row.emplace_back(j, v * b.value[s]);
          } else {
            row[place[j]].second += v * b.value[s];
          }
        }
      }
      std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
      std::size_t at = c.start[i];
      for (const auto& [j, v] : row) {
        place[j] = SIZE_MAX;
        c.column[at] = j;
        c.value[at++] = v;
      }
    }
  });
  return c;
}

// A counting sort by column. Column counts of 2, 0 and 1 become the starts 0, 2, 2, 3. Source rows
// are visited in ascending order, so each row of the result has ascending columns without a sort.
CsrMatrix transpose(const CsrMatrix& a) {
  CsrMatrix t;
  t.rows = a.columns;
  t.columns = a.rows;
  t.start.assign(t.rows + 1, 0);
  for (std::uint32_t j : a.column) ++t.start[j + 1];
  for (std::size_t j = 0; j < t.rows; ++j) t.start[j + 1] += t.start[j];
  t.column.resize(a.nonZeros());
  t.value.resize(a.nonZeros());
  std::vector<std::size_t> next(t.start.begin(), t.start.end() - 1);
  for (std::uint32_t i = 0; i < a.rows; ++i)
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q) {
      const std::size_t at = next[a.column[q]]++;
      t.column[at] = i;
      t.value[at] = a.value[q];
    }
  return t;
}

// The binary search needs ascending columns. A row that stores no diagonal entry gets 0.
std::vector<double> diagonalOf(const CsrMatrix& a) {
  std::vector<double> d(a.rows, 0.0);
  forRows(a.rows, [&](std::size_t i) {
    const auto first = a.column.begin() + static_cast<std::ptrdiff_t>(a.start[i]);
    const auto last = a.column.begin() + static_cast<std::ptrdiff_t>(a.start[i + 1]);
    const auto it = std::lower_bound(first, last, static_cast<std::uint32_t>(i));
    if (it != last && *it == i) d[i] = a.value[static_cast<std::size_t>(it - a.column.begin())];
  });
  return d;
}

/// Aggregates of strongly coupled neighbours: every node's aggregate number, and their count.
std::vector<std::uint32_t> aggregate(const CsrMatrix& a, const std::vector<double>& d, std::uint32_t& count) {
  const std::size_t n = a.rows;
  // The strong couplings of every row, as a mask over the row's entries.
  std::vector<char> strong(a.nonZeros(), 0);
  // With diagonals 4 and 9 the geometric mean is 6, so a coupling must exceed 0.12 in magnitude to
  // be strong. A zero diagonal makes the threshold 0, and then any nonzero coupling counts.
  forRows(n, [&](std::size_t i) {
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q) {
      const std::uint32_t j = a.column[q];
      strong[q] = j != i && std::abs(a.value[q]) > kStrength * std::sqrt(std::abs(d[i] * d[j]));
    }
  });
  constexpr std::uint32_t kFree = UINT32_MAX;
  std::vector<std::uint32_t> agg(n, kFree);
  count = 0;
  // Roots whose strong neighbourhood is still free take it whole.
  for (std::size_t i = 0; i < n; ++i) {
    // This pass is serial on purpose of its result: which nodes become roots depends on the
    // aggregates formed before them, so the visiting order decides the aggregates and their
    // numbers.
    if (agg[i] != kFree) continue;
    bool any = false, free = true;
    for (std::size_t q = a.start[i]; q < a.start[i + 1] && free; ++q)
      if (strong[q]) {
        any = true;
        free = agg[a.column[q]] == kFree;
      }
    // A node without strong couplings is passed over here and finds nothing to join in the second
    // pass either, so it reaches the last pass.
    if (!any || !free) continue;
    agg[i] = count;
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q)
      if (strong[q]) agg[a.column[q]] = count;
    ++count;
  }
  // The rest joins the aggregate it is most strongly coupled to.
  const std::vector<std::uint32_t> first = agg;
  // Neighbours are looked up in the copy taken after the first pass, so a node joins only an
  // aggregate grown from a root. Reading agg instead would let aggregates stretch along chains of
  // nodes that had just joined.
  for (std::size_t i = 0; i < n; ++i) {
    if (agg[i] != kFree) continue;
    double best = 0;
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q)
      if (strong[q] && first[a.column[q]] != kFree && std::abs(a.value[q]) > best) {
        best = std::abs(a.value[q]);
        agg[i] = first[a.column[q]];
      }
  }
  // What is left (no aggregated neighbour) makes aggregates of its own.
  for (std::size_t i = 0; i < n; ++i) {
    if (agg[i] != kFree) continue;
    agg[i] = count;
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q)
      if (strong[q] && agg[a.column[q]] == kFree) agg[a.column[q]] = count;
    ++count;
  }
  return agg;
}

/// A bound of the largest eigenvalue of D^-1 A: its largest absolute row sum.
double gershgorin(const CsrMatrix& a, const std::vector<double>& inverseDiagonal) {
  // The row -1, 2, -1 with inverse diagonal 0.5 gives 4 * 0.5 = 2. If no row gives a positive sum,
  // 1 is returned, because the constructor and the smoother divide by values derived from this
  // bound.
  double upper = 0;
  for (std::size_t i = 0; i < a.rows; ++i) {
    double s = 0;
    for (std::size_t q = a.start[i]; q < a.start[i + 1]; ++q) s += std::abs(a.value[q]);
    upper = std::max(upper, s * inverseDiagonal[i]);
  }
  return upper > 0 ? upper : 1.0;
}

}  // namespace

// x and y must be different vectors: y is written while other rows still read x. A row without
// entries gives 0.
void CsrMatrix::multiply(const std::vector<double>& x, std::vector<double>& y) const {
  y.resize(rows);
  forRows(rows, [&](std::size_t i) {
    double s = 0;
    for (std::size_t q = start[i]; q < start[i + 1]; ++q) s += value[q] * x[column[q]];
    y[i] = s;
  });
}

// Unknowns whose keep flag is zero are dropped with all their couplings, and the rest are
// renumbered without gaps: keep = {1, 0, 1} maps unknowns 0 and 2 to rows 0 and 1. An empty keep
// retains everything. Each kept row stores its diagonal, even a zero one.
CsrMatrix symmetricCsr(const FlatMatrix& m, const std::vector<char>& keep) {
  const std::size_t n = m.size();
  constexpr std::uint32_t kOut = UINT32_MAX;
  std::vector<std::uint32_t> number(n, kOut);
  std::uint32_t rows = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (keep.empty() || keep[i]) number[i] = rows++;
  CsrMatrix a;
  a.rows = a.columns = rows;
  a.start.assign(rows + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (number[i] == kOut) continue;
    ++a.start[number[i] + 1];
    for (const auto& [j, v] : m.upper[i])
      if (number[j] != kOut) {
        ++a.start[number[i] + 1];
        ++a.start[number[j] + 1];
      }
  }
  for (std::size_t i = 0; i < rows; ++i) a.start[i + 1] += a.start[i];
  a.column.resize(a.start.back());
  a.value.resize(a.start.back());
  // next[r] is the next unfilled entry of row r. The fill loop stays serial because each coupling
  // is also written into the row of its other end.
  std::vector<std::size_t> next(a.start.begin(), a.start.end() - 1);
  // Row i gets its lower couplings first (from rows before it, in their order), then its
  // diagonal and its upper couplings: the columns come out ascending when the upper lists are.
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = number[i];
    if (r == kOut) continue;
    a.column[next[r]] = r;
    a.value[next[r]++] = m.diagonal[i];
    for (const auto& [j, v] : m.upper[i]) {
      const std::uint32_t c = number[j];
      if (c == kOut) continue;
      a.column[next[r]] = c;
      a.value[next[r]++] = v;
      a.column[next[c]] = r;
      a.value[next[c]++] = v;
    }
  }
  // The upper lists need not be sorted: sort every row.
  forRows(rows, [&](std::size_t i) {
    const std::size_t s = a.start[i], e = a.start[i + 1];
    bool sorted = true;
    for (std::size_t q = s + 1; q < e && sorted; ++q) sorted = a.column[q - 1] < a.column[q];
    if (sorted) return;
    std::vector<std::pair<std::uint32_t, double>> row;
    for (std::size_t q = s; q < e; ++q) row.emplace_back(a.column[q], a.value[q]);
    std::sort(row.begin(), row.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (std::size_t q = s; q < e; ++q) {
      a.column[q] = row[q - s].first;
      a.value[q] = row[q - s].second;
    }
  });
  return a;
}

// The deterministic reduce with the simple partitioner splits and joins the range the same way
// whatever the number of threads, so equal input gives the same rounding. The length is taken from
// a, and b must be at least as long.
double deterministicDot(const std::vector<double>& a, const std::vector<double>& b) {
  return tbb::parallel_deterministic_reduce(
      tbb::blocked_range<std::size_t>(0, a.size(), kGrain), 0.0,
      [&](const tbb::blocked_range<std::size_t>& r, double s) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) s += a[i] * b[i];
        return s;
      },
      [](double x, double y) { return x + y; }, tbb::simple_partitioner());
}

AmgPreconditioner::AmgPreconditioner(const CsrMatrix& a) {
  // The finest level refers to the caller's matrix without copying it, so that matrix must outlive
  // the preconditioner. If it has at most kCoarsest rows, no level is made and the cycle is just
  // the direct solve.
  const CsrMatrix* current = &a;
  // Each level points to the coarse matrix stored inside the level before it. The reservation,
  // together with the loop's limit, keeps push_back from reallocating, which would leave those
  // pointers dangling.
  levels_.reserve(kMaxLevels);
  while (current->rows > kCoarsest && levels_.size() < kMaxLevels) {
    Level l;
    l.a = current;
    const std::vector<double> d = diagonalOf(*current);
    l.inverseDiagonal.resize(d.size());
    // A row whose diagonal is not positive gets 0, so the smoother leaves its unknown unchanged.
    for (std::size_t i = 0; i < d.size(); ++i) l.inverseDiagonal[i] = d[i] > 0 ? 1.0 / d[i] : 0.0;
    l.upper = gershgorin(*current, l.inverseDiagonal);
    // With 1000 rows, 800 aggregates still make a level, while 801 end the coarsening; the break
    // then discards l and current stays the coarsest matrix.
    std::uint32_t count = 0;
    const std::vector<std::uint32_t> agg = aggregate(*current, d, count);
    // Coarsening that stalls leaves the rest to the direct solve.
    if (count == 0 || count > current->rows * 4 / 5) break;
    // T has one entry per row, in the column of the row's aggregate. The scaling gives its columns
    // unit length: an aggregate of 4 nodes gets 0.5 for each, and 4 * 0.25 = 1.
    std::vector<double> size(count, 0.0);
    for (std::uint32_t g : agg) size[g] += 1.0;
    CsrMatrix t;
    t.rows = current->rows;
    t.columns = count;
    t.start.resize(t.rows + 1);
    std::iota(t.start.begin(), t.start.end(), std::size_t{0});
    t.column = agg;
    t.value.resize(t.rows);
    for (std::size_t i = 0; i < t.rows; ++i) t.value[i] = 1.0 / std::sqrt(size[agg[i]]);
    // P = (I - omega D^-1 A) T, one damped Jacobi step on the tentative prolongator.
    const double omega = 4.0 / (3.0 * l.upper);
    // P is built in place: first A T, then each row scaled by -omega D^-1, then T added. The
    // addition needs column agg[i] to be present in row i of A T, which a stored diagonal entry of
    // A ensures. For an upper bound of 2, omega is 2/3.
    l.p = product(*current, t);
    forRows(l.p.rows, [&](std::size_t i) {
      const double f = -omega * l.inverseDiagonal[i];
      for (std::size_t q = l.p.start[i]; q < l.p.start[i + 1]; ++q) {
        l.p.value[q] *= f;
        if (l.p.column[q] == agg[i]) l.p.value[q] += t.value[i];
      }
    });
    l.pt = transpose(l.p);
    // The coarse matrix P^T A P inherits the symmetry of A, which the conjugate gradients and the
    // upper-only copy for the factor below depend on.
    l.coarse = product(l.pt, product(*current, l.p));
    levels_.push_back(std::move(l));
    current = &levels_.back().coarse;
  }
  coarsest_ = current;
  coarsestSize_ = current->rows;
  // The coarsest level's factor, kept as a flat matrix's sparse factor.
  FlatMatrix flat;
  flat.dofs.resize(coarsestSize_);
  flat.diagonal.assign(coarsestSize_, 0.0);
  flat.upper.assign(coarsestSize_, {});
  for (std::uint32_t i = 0; i < coarsestSize_; ++i) {
    flat.dofs[i] = {0, 0, i};
    for (std::size_t q = current->start[i]; q < current->start[i + 1]; ++q) {
      const std::uint32_t j = current->column[q];
      // Entries below the diagonal are skipped, since the flat matrix holds each symmetric
      // coupling once, in its upper list.
      if (j == i) flat.diagonal[i] = current->value[q];
      else if (j > i) flat.upper[i].emplace_back(j, current->value[q]);
    }
    // Keeps an unknown with an empty row from giving a zero pivot; its solution is then its
    // right-hand side.
    if (flat.diagonal[i] == 0.0) flat.diagonal[i] = 1.0;
  }
  coarseFactor_ = std::make_unique<Ldu>(flat, Path::Parallel, Order::FillReducing);
}

AmgPreconditioner::~AmgPreconditioner() = default;

// Unknowns per level from the finest to the directly solved one, so the list has at least one
// number.
std::vector<std::size_t> AmgPreconditioner::sizes() const {
  std::vector<std::size_t> s;
  for (const Level& l : levels_) s.push_back(l.a->rows);
  s.push_back(coarsestSize_);
  return s;
}

// Chebyshev iteration on D^-1 A over the interval from a to b. r holds the residual scaled by
// D^-1, and d the next correction. For b = 2: a = 0.2, theta = 1.1, delta = 0.9, and rho starts at
// about 0.818. The same fixed polynomial before and after the coarse correction keeps the whole
// cycle symmetric, as conjugate gradients require.
void AmgPreconditioner::smooth(const Level& l, const std::vector<double>& f, std::vector<double>& x, bool fromZero) const {
  const double b = l.upper, a = kSmootherRange * b;
  const double theta = (b + a) / 2, delta = (b - a) / 2, sigma = theta / delta;
  double rho = 1 / sigma;
  const std::size_t n = f.size();
  std::vector<double> r(n), d(n), w;
  // From zero the residual is f itself, which saves a matrix product; whatever x held before is
  // overwritten.
  if (fromZero) {
    x.assign(n, 0.0);
    forRows(n, [&](std::size_t i) { r[i] = f[i] * l.inverseDiagonal[i]; });
  } else {
    l.a->multiply(x, w);
    forRows(n, [&](std::size_t i) { r[i] = (f[i] - w[i]) * l.inverseDiagonal[i]; });
  }
  forRows(n, [&](std::size_t i) { d[i] = r[i] / theta; });
  for (int k = 1;; ++k) {
    forRows(n, [&](std::size_t i) { x[i] += d[i]; });
    // Leaving before the residual update spares a product whose result nobody would use, so degree
    // 2 multiplies once in this loop.
    if (k == kSmootherDegree) break;
    l.a->multiply(d, w);
    const double next = 1 / (2 * sigma - rho);
    forRows(n, [&](std::size_t i) {
      r[i] -= w[i] * l.inverseDiagonal[i];
      d[i] = next * rho * d[i] + 2 * next / delta * r[i];
    });
    rho = next;
  }
}

void AmgPreconditioner::coarsestSolve(const std::vector<double>& f, std::vector<double>& x) const {
  x = f;
  coarseFactor_->solve(x);
}

// f and x must be different vectors, because smoothing clears x while f is still needed. The
// recursion ends at k == levels_.size(), the directly solved matrix.
void AmgPreconditioner::cycle(std::size_t k, const std::vector<double>& f, std::vector<double>& x) const {
  if (k == levels_.size()) {
    coarsestSolve(f, x);
    return;
  }
  const Level& l = levels_[k];
  smooth(l, f, x, true);
  std::vector<double> r;
  l.a->multiply(x, r);
  forRows(r.size(), [&](std::size_t i) { r[i] = f[i] - r[i]; });
  std::vector<double> fc, xc, e;
  l.pt.multiply(r, fc);
  cycle(k + 1, fc, xc);
  l.p.multiply(xc, e);
  forRows(x.size(), [&](std::size_t i) { x[i] += e[i]; });
  smooth(l, f, x, false);
}

void AmgPreconditioner::operator()(const std::vector<double>& r, std::vector<double>& z) const { cycle(0, r, z); }

// x is the starting guess on entry and the latest iterate on return. history receives the squared
// residual norm of the start and of each step. That residual is updated by recurrence, not
// recomputed from b - A x, so rounding can make the two drift apart.
CgEnd amgConjugateGradient(const CsrMatrix& a, const AmgPreconditioner& precondition, const std::vector<double>& b,
                           std::vector<double>& x, const StopTest& stop, std::vector<double>& history,
                           const CgLimits& limits) {
  const std::size_t n = b.size();
  x.resize(n, 0.0);
  std::vector<double> r(n), q, z, p(n);
  a.multiply(x, q);
  forRows(n, [&](std::size_t i) { r[i] = b[i] - q[i]; });
  const double rho0 = deterministicDot(r, r);
  history.push_back(rho0);
  if (!std::isfinite(rho0)) return CgEnd::NotANumber;
  // The starting guess is already exact, and going on would divide zero by zero. stop is still
  // called so that it sees the history, but its answer does not matter.
  if (rho0 == 0.0) {
    stop(history);
    return CgEnd::Stopped;
  }
  CgWatch watch(rho0, n, limits);
  precondition(r, z);
  p = z;
  double rz = deterministicDot(r, z);
  for (std::size_t it = 1;; ++it) {
    a.multiply(p, q);
    const double alpha = rz / deterministicDot(p, q);
    forRows(n, [&](std::size_t i) {
      x[i] += alpha * p[i];
      r[i] -= alpha * q[i];
    });
    const double rr = deterministicDot(r, r);
    history.push_back(rr);
    // Testing alpha as well catches a vanishing p.q. By now x has taken the step, so after
    // NotANumber it may hold values that are not finite.
    if (!std::isfinite(rr) || !std::isfinite(alpha)) return CgEnd::NotANumber;
    // stop is asked before watch, so a step that satisfies it returns Stopped even if watch would
    // end the iteration at the same step.
    const CgStep answer = stop(history);
    if (answer != CgStep::Continue) return CgEnd::Stopped;
    if (CgEnd end; watch.ends(it, rr, end)) return end;
    precondition(r, z);
    const double next = deterministicDot(r, z);
    // This short form of beta presumes that the preconditioner is the same symmetric linear
    // operator at each step, so the cycle must not adapt its work to the residual.
    const double beta = next / rz;
    rz = next;
    forRows(n, [&](std::size_t i) { p[i] = z[i] + beta * p[i]; });
  }
}

}  // namespace kv::math
