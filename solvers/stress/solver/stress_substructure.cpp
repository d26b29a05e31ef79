/*
 * Solves the 2x2-block system by eliminating the block interiors and running preconditioned
 * conjugate gradients on the interface nodes that remain. Factor must run first: it splits the
 * matrix into one part per interior range and factors each interior as well as the interface
 * matrix used as preconditioner. Solve then condenses the right-hand side, iterates with
 * SchurProduct and recovers the interiors from the interface solution. The matrix must be
 * symmetric, because the interface-to-interior coupling is applied as the transpose of the stored
 * interior rows. Each part owns scratch vectors that these steps overwrite, so one object serves
 * one Solve at a time.
 */
#include "solvers/stress/solver/stress_substructure.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceStress {

using SolverSpace::SolverMessage;

namespace {

// Blocks are stored by rows: a[1] carries the second input into the first result.
inline void MulAdd(const Block2& a, const double* x, double* y) {
  y[0] += a[0] * x[0] + a[1] * x[1];
  y[1] += a[2] * x[0] + a[3] * x[1];
}
// Swapping a[1] and a[2] applies the transposed block, so one stored coupling serves both
// directions.
inline void MulTSub(const Block2& a, const double* x, double* y) {
  y[0] -= a[0] * x[0] + a[2] * x[1];
  y[1] -= a[1] * x[0] + a[3] * x[1];
}
double Dot(const std::vector<double>& u, const std::vector<double>& v) {
  double s = 0;
  for (std::size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
  return s;
}

}  // namespace

// Keeps only a pointer to a, which must stay alive and unchanged through later solves, since
// SchurProduct reads its interface rows. Node numbers must put the interface first, in 0 to
// interfaceCount - 1, followed by the interior ranges, with each end exclusive.
void SubstructuredSolver::Factor(const BlockSystem& a, std::int32_t interfaceCount,
                                 std::vector<std::pair<std::int32_t, std::int32_t>> interiors, const BlockSystem& p) {
  a_ = &a;
  nI_ = interfaceCount;
  parts_.clear();
  parts_.resize(interiors.size());
  const auto& rs = a.RowStart();
  const auto& cols = a.Columns();
  const auto& vals = a.Values();
  for (std::size_t k = 0; k < interiors.size(); ++k) {
    parts_[k].begin = interiors[k].first;
    parts_[k].end = interiors[k].second;
    // An empty range (begin equal to end) passes; one reaching into the interface or past the last
    // node is refused.
    if (parts_[k].begin < nI_ || parts_[k].end < parts_[k].begin || parts_[k].end > a.NodeCount())
      throw SolverMessage(SolverSpace::kMsgCorruptMesh, "SubstructuredSolver", "block interior range");
  }
  // Block interiors: pattern, values, couplings to the interface, factor (in parallel).
  SolverSpace::ParallelForBlocks(parts_.size(), [&](std::size_t k) {
    Part& part = parts_[k];
    const std::int32_t b = part.begin, n = part.end - part.begin;
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    std::vector<std::int32_t> touchedOf;  // sorted interface nodes
    for (std::int32_t i = b; i < part.end; ++i)
      for (std::int32_t q = rs[static_cast<std::size_t>(i)]; q < rs[static_cast<std::size_t>(i) + 1]; ++q) {
        const std::int32_t j = cols[static_cast<std::size_t>(q)];
        // Each interior pair enters the pattern once, from its upper half. A link to a node of
        // another interior is an error, because the interiors could then no longer be factored and
        // solved independently.
        if (j < nI_) touchedOf.push_back(j);
        else if (j > i && j < part.end) pairs.emplace_back(i - b, j - b);
        else if (j >= part.end || j < b)
          throw SolverMessage(SolverSpace::kMsgCorruptMesh, "SubstructuredSolver", "coupling between block interiors");
      }
    std::sort(touchedOf.begin(), touchedOf.end());
    touchedOf.erase(std::unique(touchedOf.begin(), touchedOf.end()), touchedOf.end());
    part.touched = touchedOf;
    part.interior.BuildPattern(n, std::move(pairs));
    part.rowStart.assign(static_cast<std::size_t>(n) + 1, 0);
    for (std::int32_t i = b; i < part.end; ++i) {
      for (std::int32_t q = rs[static_cast<std::size_t>(i)]; q < rs[static_cast<std::size_t>(i) + 1]; ++q) {
        const std::int32_t j = cols[static_cast<std::size_t>(q)];
        const Block2& v = vals[static_cast<std::size_t>(q)];
        if (j < nI_) {
          // Couplings refer to positions in the sorted touched list, not to node numbers: with
          // touched = {3, 7, 12}, node 7 is stored as 1. This keeps the part's output vector as
          // short as that list.
          part.touchedIndex.push_back(static_cast<std::int32_t>(
              std::lower_bound(part.touched.begin(), part.touched.end(), j) - part.touched.begin()));
          part.coupling.push_back(v);
        } else {
          part.interior.At(i - b, j - b) = v;
        }
      }
      part.rowStart[static_cast<std::size_t>(i - b) + 1] = static_cast<std::int32_t>(part.coupling.size());
    }
    part.factor.Factor(part.interior);
    // Later steps use only the factor, so the assembled interior is released here.
    part.interior = BlockSystem();
    part.local.assign(2 * static_cast<std::size_t>(n), 0.0);
    part.out.assign(2 * part.touched.size(), 0.0);
  });
  if (p.NodeCount() != nI_) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "SubstructuredSolver", "interface matrix");
  if (nI_ > 0) p_.Factor(p);
}

std::size_t SubstructuredSolver::FactorBlocks() const {
  std::size_t s = p_.FactorBlocks();
  for (const Part& part : parts_) s += part.factor.FactorBlocks() + part.coupling.size();
  return s;
}

// Leaves -K_IB K_BB^-1 K_BI x in part.out, indexed by touched position. It writes only to its own
// part, which lets the parts run in parallel.
void SubstructuredSolver::CondensedProduct(Part& part, const std::vector<double>& x) const {
  const std::size_t n = static_cast<std::size_t>(part.end - part.begin);
  std::vector<double>& t = part.local;
  for (std::size_t i = 0; i < n; ++i) {
    t[2 * i] = t[2 * i + 1] = 0;
    for (std::int32_t q = part.rowStart[i]; q < part.rowStart[i + 1]; ++q)
      MulAdd(part.coupling[static_cast<std::size_t>(q)],
             &x[2 * static_cast<std::size_t>(part.touched[static_cast<std::size_t>(part.touchedIndex[static_cast<std::size_t>(q)])])],
             &t[2 * i]);
  }
  part.factor.Solve(t);
  std::fill(part.out.begin(), part.out.end(), 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::int32_t q = part.rowStart[i]; q < part.rowStart[i + 1]; ++q)
      MulTSub(part.coupling[static_cast<std::size_t>(q)], &t[2 * i],
              &part.out[2 * static_cast<std::size_t>(part.touchedIndex[static_cast<std::size_t>(q)])]);
}

// Computes y = (K_II - K_IB K_BB^-1 K_BI) x without forming that matrix. The parts' outputs are
// added serially after the parallel loop, because several parts may touch the same interface node.
void SubstructuredSolver::SchurProduct(const std::vector<double>& x, std::vector<double>& y) {
  const auto& rs = a_->RowStart();
  const auto& cols = a_->Columns();
  const auto& vals = a_->Values();
  y.assign(2 * static_cast<std::size_t>(nI_), 0.0);
  for (std::int32_t i = 0; i < nI_; ++i)
    for (std::int32_t q = rs[static_cast<std::size_t>(i)]; q < rs[static_cast<std::size_t>(i) + 1]; ++q) {
      const std::int32_t j = cols[static_cast<std::size_t>(q)];
      if (j >= nI_) break;  // columns are sorted: the interface comes first
      MulAdd(vals[static_cast<std::size_t>(q)], &x[2 * static_cast<std::size_t>(j)], &y[2 * static_cast<std::size_t>(i)]);
    }
  tbb::parallel_for(std::size_t{0}, parts_.size(), [&](std::size_t k) { CondensedProduct(parts_[k], x); });
  for (const Part& part : parts_)
    for (std::size_t t = 0; t < part.touched.size(); ++t) {
      const std::size_t i = static_cast<std::size_t>(part.touched[t]);
      y[2 * i] += part.out[2 * t];
      y[2 * i + 1] += part.out[2 * t + 1];
    }
}

// The tolerance applies to the squared residual ratio: 1e-12 asks for a residual norm 1e-6 times
// the initial one. It must lie between 0 and 1 for the progress estimate to work.
CgReport SubstructuredSolver::Solve(const std::vector<double>& b, std::vector<double>& x, double tolerance,
                                    const IterationObserver& observer) {
  const std::size_t nI = static_cast<std::size_t>(nI_);
  x.assign(b.size(), 0.0);
  // Condensed right-hand side g = b_I - K_IB K_BB^-1 b_B.
  std::vector<double> g(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(2 * nI));
  tbb::parallel_for(std::size_t{0}, parts_.size(), [&](std::size_t k) {
    Part& part = parts_[k];
    std::vector<double>& t = part.local;
    std::copy(b.begin() + 2 * part.begin, b.begin() + 2 * part.end, t.begin());
    part.factor.Solve(t);
    std::fill(part.out.begin(), part.out.end(), 0.0);
    const std::size_t n = static_cast<std::size_t>(part.end - part.begin);
    for (std::size_t i = 0; i < n; ++i)
      for (std::int32_t q = part.rowStart[i]; q < part.rowStart[i + 1]; ++q)
        MulTSub(part.coupling[static_cast<std::size_t>(q)], &t[2 * i],
                &part.out[2 * static_cast<std::size_t>(part.touchedIndex[static_cast<std::size_t>(q)])]);
  });
  for (const Part& part : parts_)
    for (std::size_t t = 0; t < part.touched.size(); ++t) {
      const std::size_t i = static_cast<std::size_t>(part.touched[t]);
      g[2 * i] += part.out[2 * t];
      g[2 * i + 1] += part.out[2 * t + 1];
    }
  if (observer.onStart) observer.onStart();
  if (observer.checkCancel) observer.checkCancel();
  if (observer.onIteration) observer.onIteration(1, 1, 0.02);

  CgReport report;
  std::vector<double> xi(2 * nI, 0.0), r = g, z, p, q;
  const double rr0 = Dot(g, g);
  double rr = rr0;
  // With no interface or a zero condensed load, the interface solution stays zero and only the
  // interiors are solved.
  if (nI > 0 && rr0 > 0) {
    // The floor a double-precision solve reaches; stagnation below it is convergence.
    constexpr double kRoundOffFloor = 1e-24;
    // Four iterations per interface node, held between 2000 and 50000: 300 nodes give 2000, 5000
    // nodes give 20000.
    const int limit = static_cast<int>(std::max<std::size_t>(2000, std::min<std::size_t>(4 * nI, 50000)));
    constexpr int kWindow = 50;
    const double logTol = std::log(tolerance);
    z = r;
    p_.Solve(z);
    p = z;
    double rz = Dot(r, z), best = rr;
    int sinceBest = 0;
    for (int it = 1;; ++it) {
      SchurProduct(p, q);
      const double pq = Dot(p, q);
      // The negated test also catches NaN. A direction without positive energy is accepted as the
      // end only once the residual has reached the round-off floor.
      if (!(pq > 0) || !std::isfinite(pq)) {
        if (rr <= kRoundOffFloor * rr0) break;
        throw SolverMessage(SolverSpace::kMsgNotConverged, "SubstructuredSolver", "operator not positive definite");
      }
      const double alpha = rz / pq;
      for (std::size_t i = 0; i < 2 * nI; ++i) xi[i] += alpha * p[i], r[i] -= alpha * q[i];
      rr = Dot(r, r);
      if (!std::isfinite(rr)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SubstructuredSolver", "residual");
      report.iterations = it;
      report.ratio = rr / rr0;
      if (observer.onIteration) {
        // Progress is measured on a logarithmic scale: ratio 1e-4 against tolerance 1e-16 gives
        // 0.25, so at iteration 9 the estimated total is 10 / 0.25 = 40. A residual above its
        // initial value gives a negative figure, which is raised to 0.02.
        double gk = std::log(report.ratio) / logTol;
        if (!(gk >= 0.02)) gk = 0.02;
        gk = std::min(gk, 1.0);
        observer.onIteration(it + 1, static_cast<int>((it + 1) / gk), gk);
      }
      if (observer.checkCancel) observer.checkCancel();
      if (report.ratio <= tolerance) break;
      // Only halving the best squared residual counts as headway; smaller gains leave best
      // unchanged, and 50 iterations in a row without a halving end the loop.
      if (rr < 0.5 * best) {
        best = rr;
        sinceBest = 0;
      } else if (++sinceBest >= kWindow) {
        if (rr <= kRoundOffFloor * rr0) break;
        throw SolverMessage(SolverSpace::kMsgNotConverged, "SubstructuredSolver", "stagnated");
      }
      if (it >= limit) {
        if (rr <= kRoundOffFloor * rr0) break;
        throw SolverMessage(SolverSpace::kMsgNotConverged, "SubstructuredSolver", "iteration limit");
      }
      // The preconditioner solves in place, so it works on a copy and r survives for the products
      // that follow.
      z = r;
      p_.Solve(z);
      const double rzNew = Dot(r, z);
      const double beta = rzNew / rz;
      rz = rzNew;
      for (std::size_t i = 0; i < 2 * nI; ++i) p[i] = z[i] + beta * p[i];
    }
  }
  if (observer.onFinished) observer.onFinished();
  std::copy(xi.begin(), xi.end(), x.begin());
  // Block interiors: x_B = K_BB^-1 (b_B - K_BI x_I).
  tbb::parallel_for(std::size_t{0}, parts_.size(), [&](std::size_t k) {
    Part& part = parts_[k];
    // The iterations have overwritten this scratch vector, so the interior right-hand side is
    // built afresh from b.
    std::vector<double>& t = part.local;
    const std::size_t n = static_cast<std::size_t>(part.end - part.begin);
    for (std::size_t i = 0; i < n; ++i) {
      t[2 * i] = b[2 * (static_cast<std::size_t>(part.begin) + i)];
      t[2 * i + 1] = b[2 * (static_cast<std::size_t>(part.begin) + i) + 1];
      double c[2] = {0, 0};
      for (std::int32_t qq = part.rowStart[i]; qq < part.rowStart[i + 1]; ++qq)
        MulAdd(part.coupling[static_cast<std::size_t>(qq)],
               &xi[2 * static_cast<std::size_t>(part.touched[static_cast<std::size_t>(part.touchedIndex[static_cast<std::size_t>(qq)])])], c);
      t[2 * i] -= c[0];
      t[2 * i + 1] -= c[1];
    }
    part.factor.Solve(t);
    std::copy(t.begin(), t.end(), x.begin() + 2 * part.begin);
  });
  return report;
}

}  // namespace SolverSpaceStress
