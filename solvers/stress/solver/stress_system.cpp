/*
 * Stores a symmetric matrix of 2x2 blocks in compressed rows, factors it as L D L^T and solves
 * with it directly or by preconditioned conjugate gradients. BuildPattern fixes the sparsity
 * first, values are then written through At or Values, and only then can Multiply or
 * BlockFactor::Factor read them. Factor keeps its own copy of everything Solve needs, so the
 * matrix need not outlive it. SolveConjugateGradient takes its operator from the matrix and its
 * preconditioner from a factor, which may belong to a different matrix of the same size.
 */
#include "solvers/stress/solver/stress_system.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "solvers/common/factor/factor.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceStress {

using SolverSpace::SolverMessage;

namespace {

inline Block2 Transposed(const Block2& a) { return {a[0], a[2], a[1], a[3]}; }
inline Block2 Mul(const Block2& a, const Block2& b) {
  return {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2], a[2] * b[1] + a[3] * b[3]};
}
// Adds sign * a * x to y; a sign of -1 turns the same kernel into a substitution step. x and y
// must be different nodes, because y[0] is written before x[0] is read again.
inline void MulAdd(const Block2& a, const double* x, double* y, double sign) {
  y[0] += sign * (a[0] * x[0] + a[1] * x[1]);
  y[1] += sign * (a[2] * x[0] + a[3] * x[1]);
}
inline void MulTAdd(const Block2& a, const double* x, double* y, double sign) {
  y[0] += sign * (a[0] * x[0] + a[2] * x[1]);
  y[1] += sign * (a[1] * x[0] + a[3] * x[1]);
}

}  // namespace

// Mirrors the pairs, adds the diagonals, then sorts and removes duplicates, so a pair may arrive
// once, twice or in both directions. For 3 nodes with pairs (0,1) and (1,2) the columns become 0 1
// | 0 1 2 | 1 2, rowStart_ is 0, 2, 5, 7 and diag_ is 0, 3, 6.
void BlockSystem::BuildPattern(std::int32_t nodeCount, std::vector<std::pair<std::int32_t, std::int32_t>> pairs) {
  n_ = nodeCount;
  const std::size_t given = pairs.size();
  // Room for the mirrored pairs and the diagonals up front: the loop below appends values read
  // from the same vector, so its storage must not move meanwhile.
  pairs.reserve(2 * given + static_cast<std::size_t>(nodeCount));
  for (std::size_t k = 0; k < given; ++k) pairs.emplace_back(pairs[k].second, pairs[k].first);
  for (std::int32_t i = 0; i < nodeCount; ++i) pairs.emplace_back(i, i);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
  rowStart_.assign(static_cast<std::size_t>(nodeCount) + 1, 0);
  cols_.resize(pairs.size());
  for (std::size_t k = 0; k < pairs.size(); ++k) {
    // Row lengths are counted one slot late, so the running sum further down turns them into row
    // starts in place.
    ++rowStart_[static_cast<std::size_t>(pairs[k].first) + 1];
    cols_[k] = pairs[k].second;
  }
  for (std::int32_t i = 0; i < nodeCount; ++i) rowStart_[static_cast<std::size_t>(i) + 1] += rowStart_[static_cast<std::size_t>(i)];
  // Every block starts at zero, so element contributions can be accumulated with +=.
  values_.assign(pairs.size(), Block2{0, 0, 0, 0});
  diag_.resize(static_cast<std::size_t>(nodeCount));
  for (std::int32_t i = 0; i < nodeCount; ++i) {
    const auto b = cols_.begin() + rowStart_[static_cast<std::size_t>(i)];
    const auto e = cols_.begin() + rowStart_[static_cast<std::size_t>(i) + 1];
    diag_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(std::lower_bound(b, e, i) - cols_.begin());
  }
}

// Binary search, which relies on the ascending columns BuildPattern leaves in each row. Only the
// one block is returned: (j, i) is stored separately and has to be written as well to keep the
// matrix symmetric.
Block2& BlockSystem::At(std::int32_t i, std::int32_t j) {
  const auto b = cols_.begin() + rowStart_[static_cast<std::size_t>(i)];
  const auto e = cols_.begin() + rowStart_[static_cast<std::size_t>(i) + 1];
  const auto it = std::lower_bound(b, e, j);
  if (it == e || *it != j) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BlockSystem::At", "pair outside the pattern");
  return values_[static_cast<std::size_t>(it - cols_.begin())];
}

// y is resized and cleared before x is read, so the two must be different vectors.
void BlockSystem::Multiply(const std::vector<double>& x, std::vector<double>& y) const {
  y.assign(2 * static_cast<std::size_t>(n_), 0.0);
  for (std::int32_t i = 0; i < n_; ++i) {
    double* yi = &y[2 * static_cast<std::size_t>(i)];
    for (std::int32_t k = rowStart_[static_cast<std::size_t>(i)]; k < rowStart_[static_cast<std::size_t>(i) + 1]; ++k)
      MulAdd(values_[static_cast<std::size_t>(k)], &x[2 * static_cast<std::size_t>(cols_[static_cast<std::size_t>(k)])], yi, 1);
  }
}

// Works in three passes: a fill-reducing order, a symbolic pass that sizes each column of L
// exactly, and a numeric pass that computes L row by row. If a pivot is rejected the members are
// left partly overwritten, so Solve needs a Factor call that returned.
void BlockFactor::Factor(const BlockSystem& a) {
  n_ = a.NodeCount();
  const std::size_t n = static_cast<std::size_t>(n_);
  const auto& rs = a.RowStart();
  const auto& cols = a.Columns();
  const auto& vals = a.Values();
  {
    std::vector<std::vector<std::int32_t>> adjacency(n);
    for (std::size_t i = 0; i < n; ++i)
      for (std::int32_t k = rs[i]; k < rs[i + 1]; ++k)
        if (cols[static_cast<std::size_t>(k)] != static_cast<std::int32_t>(i)) adjacency[i].push_back(cols[static_cast<std::size_t>(k)]);
    perm_ = SolverSpace::MinimumDegreeOrder(adjacency);
  }
  if (perm_.size() != n) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "BlockFactor", "elimination order");
  // perm_ maps elimination position to node and inv_ maps node to position; below, i and k are
  // positions while cols holds nodes.
  inv_.assign(n, -1);
  for (std::size_t p = 0; p < n; ++p) inv_[static_cast<std::size_t>(perm_[p])] = static_cast<std::int32_t>(p);

  // Elimination tree and column counts.
  std::vector<std::int32_t> parent(n, -1), flag(n, -1), count(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    flag[k] = static_cast<std::int32_t>(k);
    const std::size_t row = static_cast<std::size_t>(perm_[k]);
    for (std::int32_t q = rs[row]; q < rs[row + 1]; ++q) {
      std::int32_t i = inv_[static_cast<std::size_t>(cols[static_cast<std::size_t>(q)])];
      if (i >= static_cast<std::int32_t>(k)) continue;
      // Climbs the elimination tree from each entry of row k until it meets a position already
      // marked for this row; each position passed gets one block in row k. With node 0 coupled to
      // 1 and 2 in natural order, row 2 climbs 0 -> 1, which counts the fill block L(2,1) although
      // A(2,1) is not in the pattern.
      while (flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k)) {
        if (parent[static_cast<std::size_t>(i)] == -1) parent[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
        ++count[static_cast<std::size_t>(i)];
        flag[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
        i = parent[static_cast<std::size_t>(i)];
      }
    }
  }
  colStart_.assign(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) colStart_[i + 1] = colStart_[i] + count[i];
  rows_.assign(static_cast<std::size_t>(colStart_[n]), 0);
  lower_.assign(static_cast<std::size_t>(colStart_[n]), Block2{});
  inversePivot_.assign(n, {0, 0, 0});

  // Up-looking numeric factor: row k of L from a sparse triangular solve over its pattern.
  std::vector<Block2> y(n, Block2{0, 0, 0, 0});
  // filled[i] is the number of blocks already stored in column i. Rows are finished in ascending
  // k, so each column's row indices ascend too.
  std::vector<std::int32_t> pattern(n), filled(n, 0);
  std::fill(flag.begin(), flag.end(), -1);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t row = static_cast<std::size_t>(perm_[k]);
    Block2 d{0, 0, 0, 0};
    std::size_t top = n;
    flag[k] = static_cast<std::int32_t>(k);
    for (std::int32_t q = rs[row]; q < rs[row + 1]; ++q) {
      const std::int32_t col = cols[static_cast<std::size_t>(q)];
      std::int32_t i = inv_[static_cast<std::size_t>(col)];
      const Block2& v = vals[static_cast<std::size_t>(q)];
      if (i == static_cast<std::int32_t>(k)) {
        d = v;
        continue;
      }
      // Only entries at or before position k are used; the other triangle is assumed to hold their
      // transposes.
      if (i > static_cast<std::int32_t>(k)) continue;
      // A(i, k) = A(k, i)^T.
      const Block2 t = Transposed(v);
      Block2& yi = y[static_cast<std::size_t>(i)];
      for (int c = 0; c < 4; ++c) yi[static_cast<std::size_t>(c)] += t[static_cast<std::size_t>(c)];
      std::size_t len = 0;
      // The path is collected at the front of pattern and then moved in front of the tail that
      // starts at top. This leaves pattern[top..n) with every position ahead of its ancestors, the
      // order the triangular solve needs.
      while (flag[static_cast<std::size_t>(i)] != static_cast<std::int32_t>(k)) {
        pattern[len++] = i;
        flag[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(k);
        i = parent[static_cast<std::size_t>(i)];
      }
      while (len > 0) pattern[--top] = pattern[--len];
    }
    // The diagonal of the matrix itself, taken before any update, is the scale the reduced pivot
    // is judged against.
    const double a00 = std::fabs(d[0]), a11 = std::fabs(d[3]);
    for (std::size_t t = top; t < n; ++t) {
      const std::size_t i = static_cast<std::size_t>(pattern[t]);
      const Block2 yi = y[i];
      // Cleared as soon as it is consumed, so y is all zero again when the next row starts.
      y[i] = Block2{0, 0, 0, 0};
      const std::int32_t begin = colStart_[i], end = begin + filled[i];
      for (std::int32_t p = begin; p < end; ++p) {
        const Block2 m = Mul(lower_[static_cast<std::size_t>(p)], yi);
        Block2& yr = y[static_cast<std::size_t>(rows_[static_cast<std::size_t>(p)])];
        for (int c = 0; c < 4; ++c) yr[static_cast<std::size_t>(c)] -= m[static_cast<std::size_t>(c)];
      }
      // L(k, i) = y_i^T D_i^-1; D_k -= L(k, i) y_i.
      const auto& ip = inversePivot_[i];
      const Block2 dinv{ip[0], ip[2], ip[2], ip[1]};
      const Block2 l = Mul(Transposed(yi), dinv);
      const Block2 s = Mul(l, yi);
      for (int c = 0; c < 4; ++c) d[static_cast<std::size_t>(c)] -= s[static_cast<std::size_t>(c)];
      rows_[static_cast<std::size_t>(end)] = static_cast<std::int32_t>(k);
      lower_[static_cast<std::size_t>(end)] = l;
      ++filled[i];
    }
    // Averaging the off-diagonals removes the asymmetry that rounding leaves in d.
    const double xy = 0.5 * (d[1] + d[2]);
    const double det = d[0] * d[3] - xy * xy;
    // The pivot block's smallest eigenvalue against the node's own diagonal.
    const double floor = 1e-11;
    // Smaller eigenvalue of the symmetric 2x2 pivot: for 2, 1, 1, 2 it is 2 - 1 = 1. The
    // determinant alone is not enough, since -1, 0, 0, -1 also has determinant 1. The comparisons
    // below are written negated so that a NaN is rejected too.
    const double smallest = 0.5 * (d[0] + d[3]) - std::hypot(0.5 * (d[0] - d[3]), xy);
    if (!std::isfinite(det) || !(det > 0) || !(a00 > 0) || !(a11 > 0) || !(smallest > floor * std::max(a00, a11)))
      throw SolverMessage(SolverSpace::kMsgBadPivot, "BlockFactor",
                          "pivot block of node " + std::to_string(perm_[k]) + " not positive definite");
    // Stored as xx, yy, xy: the pivot 2, 1, 1, 2 has det 3 and gives 2/3, 2/3, -1/3.
    inversePivot_[k] = {d[3] / det, d[0] / det, -xy / det};
  }
  scratch_.assign(2 * n, 0.0);
}

// Permutes b into elimination order, applies L^-1, D^-1 and L^-T in turn, and permutes back. The
// work vector belongs to the factor, so calls on the same factor must not overlap even though the
// method is const.
void BlockFactor::Solve(std::vector<double>& x) const {
  const std::size_t n = static_cast<std::size_t>(n_);
  std::vector<double>& z = scratch_;
  for (std::size_t p = 0; p < n; ++p) {
    z[2 * p] = x[2 * static_cast<std::size_t>(perm_[p])];
    z[2 * p + 1] = x[2 * static_cast<std::size_t>(perm_[p]) + 1];
  }
  // Column j only changes later positions, so z at j is final when the loop reaches it.
  for (std::size_t j = 0; j < n; ++j)
    for (std::int32_t p = colStart_[j]; p < colStart_[j] + (colStart_[j + 1] - colStart_[j]); ++p)
      MulAdd(lower_[static_cast<std::size_t>(p)], &z[2 * j], &z[2 * static_cast<std::size_t>(rows_[static_cast<std::size_t>(p)])], -1);
  for (std::size_t j = 0; j < n; ++j) {
    const auto& ip = inversePivot_[j];
    const double a = z[2 * j], b = z[2 * j + 1];
    z[2 * j] = ip[0] * a + ip[2] * b;
    z[2 * j + 1] = ip[2] * a + ip[1] * b;
  }
  // Runs backwards because column j of L, used as a row of L^T, needs the later positions already
  // solved.
  for (std::size_t j = n; j-- > 0;)
    for (std::int32_t p = colStart_[j]; p < colStart_[j + 1]; ++p)
      MulTAdd(lower_[static_cast<std::size_t>(p)], &z[2 * static_cast<std::size_t>(rows_[static_cast<std::size_t>(p)])], &z[2 * j], -1);
  for (std::size_t p = 0; p < n; ++p) {
    x[2 * static_cast<std::size_t>(perm_[p])] = z[2 * p];
    x[2 * static_cast<std::size_t>(perm_[p]) + 1] = z[2 * p + 1];
  }
}

CgReport SolveConjugateGradient(const BlockSystem& a, const BlockFactor& m, const std::vector<double>& b,
                                std::vector<double>& x, double tolerance,
                                const std::function<void(int, double)>& onIteration) {
  const std::size_t size = b.size();
  auto dot = [](const std::vector<double>& u, const std::vector<double>& v) {
    double s = 0;
    for (std::size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
    return s;
  };
  std::vector<double> r(size), z(size), p(size), q(size);
  a.Multiply(x, q);
  for (std::size_t i = 0; i < size; ++i) r[i] = b[i] - q[i];
  const double bb = dot(b, b);
  double rr = dot(r, r);
  // The larger of |b|^2 and the starting residual is the reference, so a good starting x does not
  // tighten the target: with |b|^2 = 100 and a starting residual of 1e-4 the ratio begins at 1e-6.
  const double rr0 = std::max(rr, bb);
  CgReport report;
  if (rr0 == 0 || rr <= tolerance * rr0) {
    report.ratio = rr0 == 0 ? 0 : rr / rr0;
    return report;
  }
  // The floor a double-precision solve reaches; stagnation below it is convergence.
  constexpr double kRoundOffFloor = 1e-24;
  constexpr int kLimit = 200, kStagnant = 5;
  z = r;
  m.Solve(z);
  p = z;
  double rz = dot(r, z);
  double best = rr;
  int sinceBest = 0;
  for (int it = 1;; ++it) {
    a.Multiply(p, q);
    const double pq = dot(p, q);
    // Round-off can spoil the curvature once the residual is at the floor, which counts as
    // converged; above it the operator is at fault.
    if (!(pq > 0) || !std::isfinite(pq)) {
      if (rr <= kRoundOffFloor * rr0) break;
      throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveConjugateGradient", "operator not positive definite");
    }
    const double alpha = rz / pq;
    // r is updated by recurrence and not recomputed from b - A x, which saves a product per
    // iteration.
    for (std::size_t i = 0; i < size; ++i) x[i] += alpha * p[i], r[i] -= alpha * q[i];
    rr = dot(r, r);
    report.iterations = it;
    report.ratio = rr / rr0;
    if (!std::isfinite(rr)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveConjugateGradient", "residual");
    if (onIteration) onIteration(it, report.ratio);
    if (rr <= tolerance * rr0) break;
    // Progress means halving the best residual so far. From best = 8, a value of 5 counts as
    // stagnant and 3.9 resets the counter; five stagnant iterations in a row end the loop.
    if (rr < 0.5 * best) {
      best = rr;
      sinceBest = 0;
    } else if (++sinceBest >= kStagnant) {
      if (rr <= kRoundOffFloor * rr0) break;
      throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveConjugateGradient", "stagnated");
    }
    if (it >= kLimit) {
      if (rr <= kRoundOffFloor * rr0) break;
      throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveConjugateGradient", "iteration limit");
    }
    z = r;
    m.Solve(z);
    const double rzNew = dot(r, z);
    // Makes the next direction conjugate to the previous one; it needs the old rz, so rz is
    // replaced only afterwards.
    const double beta = rzNew / rz;
    rz = rzNew;
    for (std::size_t i = 0; i < size; ++i) p[i] = z[i] + beta * p[i];
  }
  return report;
}

}  // namespace SolverSpaceStress
