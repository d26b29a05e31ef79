/*
 * Solves a symmetric complex linear system by eliminating block interiors directly and iterating
 * on the interface unknowns between them. Prepare splits the unknowns, factorises the blocks and
 * builds a preconditioner from the strip matrix, so it has to run before SolveCorrection. A solve
 * passes through StartIteration, repeated IterationStep calls and FinishIteration, which hand data
 * on through the member vectors X_, R_, W_ and Y_. W_ and Y_ are scratch that the next operator
 * call overwrites, so one object carries one solve at a time.
 */
#include "solvers/harmonic_nl/substructure/interface_correction.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpaceEddyNL {

using SolverSpace::SolverMessage;

namespace {

bool Finite(Complex v) { return std::isfinite(v.real()) && std::isfinite(v.imag()); }

}  // namespace

// Couplings are read from the inner side and later applied in both directions, which relies on a
// symmetric matrix. position_ must be complete and block.inner ascending before the call, because
// local numbers come from binary searches.
void InterfaceCorrection::BuildBlock(BlockLocalMesh& block, std::int32_t k, const ComplexGraph& a,
                                     const std::vector<std::int32_t>& owner) {
  const std::size_t n = block.inner.size();
  // Boundary copies: the interface unknowns the block's links reach, in unknown order.
  std::vector<std::int32_t> copies;
  for (const std::int32_t u : block.inner)
    for (const ComplexGraph::Link& l : a.Links(u)) {
      // A negative owner marks an interface unknown. Interiors of different blocks may not be
      // linked, because each block is factorised and solved on its own and such a link would have
      // no place in either factor.
      const std::int32_t o = owner[static_cast<std::size_t>(l.to)];
      if (o < 0) copies.push_back(l.to);
      else if (o != k) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "InterfaceCorrection", "linked block interiors");
    }
  // Several inner nodes can reach the same interface unknown: links to 9, 4 and 9 leave the copies
  // 4 and 9, so a coupling to unknown 9 gets copy number 1.
  std::sort(copies.begin(), copies.end());
  copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
  const auto copyOf = [&](std::int32_t u) {
    return static_cast<std::int32_t>(std::lower_bound(copies.begin(), copies.end(), u) - copies.begin());
  };
  // Local numbers of the inner nodes: their rank in the (sorted) inner list.
  const auto localOf = [&](std::int32_t u) {
    return static_cast<std::int32_t>(std::lower_bound(block.inner.begin(), block.inner.end(), u) - block.inner.begin());
  };
  block.factor = ComplexGraph(static_cast<std::int32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t u = block.inner[i];
    block.factor.AddDiagonal(static_cast<std::int32_t>(i), a.Diagonal(u));
    for (const ComplexGraph::Link& l : a.Links(u)) {
      // An inner link is taken from its lower end, so it enters the factor once although it is met
      // from both ends.
      if (owner[static_cast<std::size_t>(l.to)] < 0) block.couplings.push_back({l.c, copyOf(l.to), static_cast<std::int32_t>(i)});
      else if (l.to > u) block.factor.AddLink(static_cast<std::int32_t>(i), localOf(l.to), l.c);
    }
  }
  block.factor.Factorize();
  block.copies.resize(copies.size());
  // From here on the copies are interface positions, the indexing of W_ and Y_, and no longer
  // unknown numbers.
  for (std::size_t c = 0; c < copies.size(); ++c) block.copies[c] = position_[static_cast<std::size_t>(copies[c])];
  block.w.assign(n, Complex(0, 0));
  block.y.assign(copies.size(), Complex(0, 0));
}

// Unknowns are scanned in ascending order, which leaves unknownOf_ and the inner lists sorted, as
// the searches in BuildBlock require. Everything from an earlier call is rebuilt, so it can be
// called again with new coefficients.
void InterfaceCorrection::Prepare(const ComplexGraph& a, const std::vector<std::int32_t>& owner, std::int32_t blockCount,
                                  const ComplexGraph& strip, const std::vector<EdgeChainInput>& chains) {
  const std::int32_t n = a.Size();
  if (static_cast<std::int32_t>(owner.size()) != n || strip.Size() != n)
    throw SolverMessage(SolverSpace::kMsgCorruptMesh, "InterfaceCorrection", "sizes");
  position_.assign(static_cast<std::size_t>(n), -1);
  unknownOf_.clear();
  blocks_.clear();
  blocks_.resize(static_cast<std::size_t>(std::max(blockCount, 0)));
  for (std::int32_t u = 0; u < n; ++u) {
    const std::int32_t o = owner[static_cast<std::size_t>(u)];
    if (o < 0) {
      position_[static_cast<std::size_t>(u)] = static_cast<std::int32_t>(unknownOf_.size());
      unknownOf_.push_back(u);
    } else if (o < blockCount) {
      blocks_[static_cast<std::size_t>(o)].inner.push_back(u);
    } else {
      throw SolverMessage(SolverSpace::kMsgCorruptMesh, "InterfaceCorrection", "block number");
    }
  }
  // The operator among the interface unknowns.
  const std::size_t nI = unknownOf_.size();
  diagonal_.resize(nI);
  rowStart_.assign(nI + 1, 0);
  column_.clear();
  value_.clear();
  for (std::size_t i = 0; i < nI; ++i) {
    const std::int32_t u = unknownOf_[i];
    diagonal_[i] = a.Diagonal(u);
    for (const ComplexGraph::Link& l : a.Links(u)) {
      const std::int32_t j = position_[static_cast<std::size_t>(l.to)];
      // Links into block interiors stay out of these rows; BlockPart adds their effect through the
      // block factors.
      if (j < 0) continue;
      column_.push_back(j);
      value_.push_back(l.c);
    }
    rowStart_[i + 1] = static_cast<std::int64_t>(column_.size());
  }
  // Block local meshes, factorised in parallel.
  SolverSpace::ParallelForBlocks(blocks_.size(), [&](std::size_t k) { BuildBlock(blocks_[k], static_cast<std::int32_t>(k), a, owner); });
  FactorizeGlobalGraph(strip, chains);
  for (auto* v : {&X_, &Xp_, &R_, &Rp_, &W_, &Y_}) v->assign(nI, Complex(0, 0));
  g_.assign(static_cast<std::size_t>(global_.Size()), Complex(0, 0));
}

// Eliminates the points of a tridiagonal chain in order while carrying the coupling to the start
// along as fill. Two points with diagonal 4 and all couplings -1 give pivots 1/4 and 1/3.75, drops
// of 0.2667 at both ends and a condensed coupling of -0.0667 between them. An absent end comes in
// as a zero coupling and so yields a zero drop.
void InterfaceCorrection::EliminateEdgeChain(EdgeChain& chain, const std::vector<Complex>& diagonal,
                                             const std::vector<Complex>& nextCoupling, Complex startCoupling) {
  const std::size_t n = chain.points.size();
  chain.pivot.assign(n, Complex(0, 0));
  chain.startMultiplier.assign(n, Complex(0, 0));
  chain.nextMultiplier.assign(n, Complex(0, 0));
  Complex u = startCoupling, acc = 0, d = n > 0 ? diagonal[0] : Complex(0, 0);
  for (std::size_t i = 0; i < n; ++i) {
    // The negated comparison also rejects a NaN pivot, which a test for equality with zero would
    // let through.
    if (!(std::abs(d) > 0) || !Finite(d))
      throw SolverMessage(kMsgZeroPivot, "EliminateEdgeChain", "chain point " + std::to_string(i));
    const Complex v = 1.0 / d;
    const Complex q = nextCoupling[i];
    chain.pivot[i] = v;
    chain.startMultiplier[i] = u * v;
    acc += u * chain.startMultiplier[i];
    chain.nextMultiplier[i] = v * q;
    if (i + 1 < n) {
      d = diagonal[i + 1] - q * chain.nextMultiplier[i];
      // Eliminating point i links the start to point i + 1, which had no such coupling before;
      // this fill replaces u for the next round.
      u = -(chain.startMultiplier[i] * q);
    }
  }
  chain.startDrop = acc;
  chain.endDrop = n > 0 ? nextCoupling[n - 1] * chain.nextMultiplier[n - 1] : Complex(0, 0);
  chain.condensed = n > 0 ? -(chain.startMultiplier[n - 1] * nextCoupling[n - 1]) : startCoupling;
}

// Reduces the chain's loads, scales them by the pivots and passes their effect on to the ends. In
// the two-point example, loads 15 and 0 become 3.75 and 1 on the points, and the start and end
// gain 4 and 1. The subtractions accumulate, so chains may share an end.
void InterfaceCorrection::ChainForwardEliminate(const EdgeChain& chain, std::vector<Complex>& w) {
  const std::size_t n = chain.points.size();
  if (n == 0) return;
  Complex carry = 0, acc = 0;
  for (std::size_t i = 0; i < n; ++i) {
    Complex& wi = w[static_cast<std::size_t>(chain.points[i])];
    const Complex y = wi - carry;
    wi = y * chain.pivot[i];
    carry = y * chain.nextMultiplier[i];
    acc += y * chain.startMultiplier[i];
  }
  if (chain.start >= 0) w[static_cast<std::size_t>(chain.start)] -= acc;
  if (chain.end >= 0) w[static_cast<std::size_t>(chain.end)] -= carry;
}

// Runs backwards from the end, whose value must already be solved, as must the start's. With both
// ends at 0, the 3.75 and 1 of the forward example become 4 and 1, the solution of the two-point
// chain.
void InterfaceCorrection::ChainBackSubstitute(const EdgeChain& chain, std::vector<Complex>& w) {
  const std::size_t n = chain.points.size();
  const Complex ws = chain.start >= 0 ? w[static_cast<std::size_t>(chain.start)] : Complex(0, 0);
  Complex next = chain.end >= 0 ? w[static_cast<std::size_t>(chain.end)] : Complex(0, 0);
  for (std::size_t i = n; i-- > 0;) {
    Complex& wi = w[static_cast<std::size_t>(chain.points[i])];
    wi -= chain.startMultiplier[i] * ws + chain.nextMultiplier[i] * next;
    next = wi;
  }
}

// Condenses the usable chains out of the strip matrix and factorises what remains. A rejected
// candidate is no error: its unknowns stay in the global graph and are eliminated there, which
// costs more entries but keeps their equations.
void InterfaceCorrection::FactorizeGlobalGraph(const ComplexGraph& strip, const std::vector<EdgeChainInput>& candidates) {
  const std::size_t nI = unknownOf_.size();
  // 0 free, 1 chain point, 2 end of a chain.
  std::vector<char> role(nI, 0);
  chains_.clear();
  for (const EdgeChainInput& c : candidates) {
    const std::size_t n = c.points.size();
    if (n == 0) continue;
    EdgeChain chain;
    // -2 marks a number outside the system, kept apart from the -1 that stands for no chain end.
    const auto pos = [&](std::int32_t u) { return u >= 0 && u < static_cast<std::int32_t>(position_.size()) ? position_[static_cast<std::size_t>(u)] : -2; };
    chain.start = c.start < 0 ? -1 : pos(c.start);
    chain.end = c.end < 0 ? -1 : pos(c.end);
    bool ok = chain.start != -2 && chain.end != -2;
    for (const std::int32_t e : {chain.start, chain.end})
      if (e >= 0 && role[static_cast<std::size_t>(e)] == 1) ok = false;
    for (std::size_t i = 0; ok && i < n; ++i) {
      const std::int32_t p = pos(c.points[i]);
      // Chain points belong to one chain and are never an end of another, so the chains can be
      // eliminated in any order. Ends may be shared, as they survive into the global graph.
      if (p < 0 || role[static_cast<std::size_t>(p)] != 0 || p == chain.start || p == chain.end) ok = false;
      else chain.points.push_back(p);
    }
    if (ok) {
      std::vector<std::int32_t> sorted = chain.points;
      std::sort(sorted.begin(), sorted.end());
      ok = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    // The points must form a plain path of the strip matrix from the start to the end.
    for (std::size_t i = 0; ok && i < n; ++i) {
      const std::int32_t prev = i == 0 ? c.start : c.points[i - 1];
      const std::int32_t next = i + 1 == n ? c.end : c.points[i + 1];
      for (const ComplexGraph::Link& l : strip.Links(c.points[i]))
        if (l.to != prev && l.to != next && l.c != Complex(0, 0)) ok = false;
    }
    if (!ok) continue;
    // Roles are written only after all checks have passed, so a rejected candidate leaves no trace
    // that could block a later one.
    for (const std::int32_t p : chain.points) role[static_cast<std::size_t>(p)] = 1;
    for (const std::int32_t e : {chain.start, chain.end})
      if (e >= 0) role[static_cast<std::size_t>(e)] = 2;
    std::vector<Complex> diagonal(n), next(n);
    for (std::size_t i = 0; i < n; ++i) {
      diagonal[i] = strip.Diagonal(c.points[i]);
      const std::int32_t to = i + 1 == n ? c.end : c.points[i + 1];
      next[i] = to >= 0 ? strip.LinkValue(c.points[i], to) : Complex(0, 0);
    }
    const Complex u0 = c.start >= 0 ? strip.LinkValue(c.start, c.points[0]) : Complex(0, 0);
    EliminateEdgeChain(chain, diagonal, next, u0);
    chains_.push_back(std::move(chain));
  }
  // The global graph: every interface unknown that is no chain point, in interface order.
  globalOf_.assign(nI, -1);
  std::int32_t ng = 0;
  for (std::size_t i = 0; i < nI; ++i)
    if (role[i] != 1) globalOf_[i] = ng++;
  global_ = ComplexGraph(ng);
  for (std::size_t i = 0; i < nI; ++i) {
    const std::int32_t g = globalOf_[i];
    if (g < 0) continue;
    const std::int32_t u = unknownOf_[i];
    global_.AddDiagonal(g, strip.Diagonal(u));
    for (const ComplexGraph::Link& l : strip.Links(u)) {
      const std::int32_t j = position_[static_cast<std::size_t>(l.to)];
      if (j < 0 || l.to <= u) continue;
      const std::int32_t h = globalOf_[static_cast<std::size_t>(j)];
      // Links to chain points are skipped here, because the drops and condensed couplings added
      // below carry their effect.
      if (h >= 0) global_.AddLink(g, h, l.c);
    }
  }
  for (const EdgeChain& c : chains_) {
    if (c.start >= 0) global_.AddDiagonal(globalOf_[static_cast<std::size_t>(c.start)], -c.startDrop);
    if (c.end >= 0) global_.AddDiagonal(globalOf_[static_cast<std::size_t>(c.end)], -c.endDrop);
    if (c.start >= 0 && c.end >= 0)
      global_.AddLink(globalOf_[static_cast<std::size_t>(c.start)], globalOf_[static_cast<std::size_t>(c.end)], c.condensed);
  }
  global_.Factorize();
}

// Leaves in W_ the solution of the strip system for load v. The order is fixed: forward
// elimination feeds the chain loads into the ends, the global solve needs those loads complete,
// and back substitution needs the solved ends.
void InterfaceCorrection::Precondition(const std::vector<Complex>& v) {
  W_ = v;
  for (const EdgeChain& c : chains_) ChainForwardEliminate(c, W_);
  for (std::size_t i = 0; i < W_.size(); ++i)
    if (globalOf_[i] >= 0) g_[static_cast<std::size_t>(globalOf_[i])] = W_[i];
  global_.Substitute(g_);
  for (std::size_t i = 0; i < W_.size(); ++i)
    if (globalOf_[i] >= 0) W_[i] = g_[static_cast<std::size_t>(globalOf_[i])];
  for (const EdgeChain& c : chains_) ChainBackSubstitute(c, W_);
}

// Adds to Y_ the blocks' condensed contribution, minus the transposed coupling times the inner
// solution. That solution comes from the inner loads when start is set, otherwise from the
// couplings times W_. With an inner diagonal of 4, a coupling of -1 and W_ = 2, w becomes -0.5 and
// Y_ receives -0.5. The caller must set Y_ first, since this only adds.
void InterfaceCorrection::BlockPart(bool start, const std::vector<Complex>* loads) {
  SolverSpace::ParallelForBlocks(blocks_.size(), [&](std::size_t k) {
    BlockLocalMesh& b = blocks_[k];
    if (start) {
      for (std::size_t i = 0; i < b.inner.size(); ++i) b.w[i] = (*loads)[static_cast<std::size_t>(b.inner[i])];
    } else {
      std::fill(b.w.begin(), b.w.end(), Complex(0, 0));
      for (const BlockLocalMesh::Coupling& c : b.couplings)
        b.w[static_cast<std::size_t>(c.inner)] += c.c * W_[static_cast<std::size_t>(b.copies[static_cast<std::size_t>(c.copy)])];
    }
    b.factor.Substitute(b.w);
    std::fill(b.y.begin(), b.y.end(), Complex(0, 0));
    for (const BlockLocalMesh::Coupling& c : b.couplings) b.y[static_cast<std::size_t>(c.copy)] -= c.c * b.w[static_cast<std::size_t>(c.inner)];
  });
  // Blocks can share interface unknowns, so their sums are gathered serially, after the parallel
  // part has written to each block's own vectors.
  for (const BlockLocalMesh& b : blocks_)
    for (std::size_t c = 0; c < b.copies.size(); ++c) Y_[static_cast<std::size_t>(b.copies[c])] += b.y[c];
}

// Preconditions R_ into W_ and puts the condensed interface operator applied to W_ into Y_. The
// products are deliberately unconjugated, matching a complex symmetric matrix, so rho can vanish
// for a nonzero residual. In that case it returns early with Y_ not updated, and callers must test
// rho before using Y_.
void InterfaceCorrection::ApplyOperator(Complex& rho, Complex& d) {
  Precondition(R_);
  rho = 0;
  for (std::size_t i = 0; i < W_.size(); ++i) rho += W_[i] * R_[i];
  d = 0;
  if (rho == Complex(0, 0)) return;
  for (std::size_t i = 0; i < W_.size(); ++i) {
    Complex y = diagonal_[i] * W_[i];
    for (std::int64_t q = rowStart_[i]; q < rowStart_[i + 1]; ++q)
      y += value_[static_cast<std::size_t>(q)] * W_[static_cast<std::size_t>(column_[static_cast<std::size_t>(q)])];
    Y_[i] = y;
  }
  BlockPart(false, nullptr);
  for (std::size_t i = 0; i < W_.size(); ++i) d += W_[i] * (Y_[i] - R_[i]);
}

// The iterate X_ lives in load space: the interface solution is the preconditioner applied to it.
// The start value is the reduced load itself, so the first residual measures how far the
// preconditioner is from the true operator and is zero if they agree.
double InterfaceCorrection::StartIteration(const std::vector<Complex>& b) {
  std::fill(Y_.begin(), Y_.end(), Complex(0, 0));
  BlockPart(true, &b);
  for (std::size_t i = 0; i < X_.size(); ++i) {
    X_[i] = b[static_cast<std::size_t>(unknownOf_[i])] + Y_[i];
    Xp_[i] = Rp_[i] = 0;
    R_[i] = X_[i];
  }
  Complex rho, d;
  ApplyOperator(rho, d);
  double a = 0;
  if (rho == Complex(0, 0)) {
    for (const Complex& r : R_) a += std::norm(r);
    if (a != 0) throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveCorrection", "breakdown at the start");
    return 0;
  }
  for (std::size_t i = 0; i < R_.size(); ++i) {
    // Residuals carry the sign operator minus load, which is why IterationStep subtracts its
    // corrections.
    R_[i] = Y_[i] - R_[i];
    a += std::norm(R_[i]);
  }
  return a;
}

// One conjugate gradient step in three-term form: the previous iterate and residual replace a
// stored search direction, and 1 / gamma is the step length. Returns the squared residual norm.
// rho = 0 is accepted only when the residual is zero too; otherwise no step can be formed.
double InterfaceCorrection::IterationStep(Complex& rhoPrevious, Complex& gammaPrevious) {
  Complex rho, d;
  ApplyOperator(rho, d);
  if (rho == Complex(0, 0)) {
    double s = 0;
    for (const Complex& r : R_) s += std::norm(r);
    if (s != 0) throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveCorrection", "breakdown");
    return 0;
  }
  // Zero gammaPrevious marks the first step, which has no history; the test also avoids dividing
  // by the initial rhoPrevious of 0.
  const Complex mu = gammaPrevious != Complex(0, 0) ? gammaPrevious * rho / rhoPrevious : Complex(0, 0);
  // d was formed with Y_ - R_, so adding 1 restores the quotient of W_·Y_ and rho.
  const Complex gamma = d / rho + 1.0 - mu;
  if (!Finite(gamma) || gamma == Complex(0, 0)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveCorrection", "step");
  const Complex inv = 1.0 / gamma;
  double s = 0;
  for (std::size_t i = 0; i < X_.size(); ++i) {
    const Complex x = X_[i] - (R_[i] - mu * (X_[i] - Xp_[i])) * inv;
    Xp_[i] = X_[i];
    X_[i] = x;
    const Complex r = R_[i] - (Y_[i] - mu * (R_[i] - Rp_[i])) * inv;
    Rp_[i] = R_[i];
    R_[i] = r;
    s += std::norm(r);
  }
  rhoPrevious = rho;
  gammaPrevious = gamma;
  return s;
}

// Turns X_ into the interface correction, then solves the block interiors with that correction
// moved to the right-hand side. b must still hold the original inner loads here, and is
// overwritten with the full correction.
void InterfaceCorrection::FinishIteration(std::vector<Complex>& b) {
  Precondition(X_);
  SolverSpace::ParallelForBlocks(blocks_.size(), [&](std::size_t k) {
    BlockLocalMesh& bl = blocks_[k];
    for (std::size_t i = 0; i < bl.inner.size(); ++i) bl.w[i] = b[static_cast<std::size_t>(bl.inner[i])];
    for (const BlockLocalMesh::Coupling& c : bl.couplings)
      bl.w[static_cast<std::size_t>(c.inner)] -= c.c * W_[static_cast<std::size_t>(bl.copies[static_cast<std::size_t>(c.copy)])];
    bl.factor.Substitute(bl.w);
  });
  for (const BlockLocalMesh& bl : blocks_)
    for (std::size_t i = 0; i < bl.inner.size(); ++i) b[static_cast<std::size_t>(bl.inner[i])] = bl.w[i];
  for (std::size_t i = 0; i < W_.size(); ++i) b[static_cast<std::size_t>(unknownOf_[i])] = W_[i];
  for (const Complex& v : b)
    if (!Finite(v)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveCorrection", "correction");
}

// Replaces the loads in b by the correction. tolerance bounds the squared residual relative to the
// squared starting residual, so 1e-16 asks for a reduction of the norm by 1e8. Exceptions raised
// before FinishIteration leave b as it was passed in.
InterfaceReport InterfaceCorrection::SolveCorrection(std::vector<Complex>& b, double tolerance,
                                                     SolverSpace::EquationObserver& observer,
                                                     const SolverSpace::EquationLimits& limits) {
  if (b.size() != position_.size()) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "SolveCorrection", "load size");
  const std::int64_t nI = static_cast<std::int64_t>(unknownOf_.size());
  // Without a given limit, 300 interface unknowns allow 1000 iterations, 2000 allow 4000 and 10000
  // allow 5000.
  const std::int64_t maxIterations =
      limits.maxIterations > 0 ? limits.maxIterations : std::max<std::int64_t>(1000, std::min<std::int64_t>(2 * nI, 5000));
  // Zero selects the default window, 200 to 2000 iterations; a negative value also passes through
  // here but switches off the stagnation test below.
  const std::int64_t window =
      limits.stagnationWindow > 0 ? limits.stagnationWindow : std::max<std::int64_t>(200, std::min<std::int64_t>(nI / 4, 2000));
  InterfaceReport report;
  observer.OnStart();
  const double a = StartIteration(b);
  if (!std::isfinite(a)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveCorrection", "start");
  const double logTol = std::log(tolerance);
  observer.CheckCancel();
  observer.OnIteration(1, 1, 0.02);
  if (a != 0) {
    Complex rhoPrevious = 0, gammaPrevious = 0;
    double best = 1;
    std::int64_t bestAt = 0;
    // The start counts as iteration 1 for the observer, so k - 1 is the number of steps taken.
    for (int k = 2;; ++k) {
      const double s = IterationStep(rhoPrevious, gammaPrevious);
      if (!std::isfinite(s)) throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveCorrection", "residual");
      const double e = s / a;
      report.iterations = k - 1;
      report.ratio = e;
      // Progress is measured on a logarithmic scale: with a tolerance of 1e-16, a ratio of 1e-4
      // gives f = 0.25, and at k = 10 an estimated total of 40. The lower bound keeps the division
      // below defined when the residual has grown and f would be negative.
      double f = std::log(e) / logTol;
      if (std::isnan(f) || f < 0.02) f = 0.02;
      if (f > 1) f = 1;
      observer.OnIteration(k, static_cast<int>(k / f), f);
      observer.CheckCancel();
      if (e <= tolerance) break;
      // Only a drop by the stagnation factor counts as progress, so tiny gains do not keep
      // restarting the window.
      if (e < best * limits.stagnationFactor) {
        best = e;
        bestAt = k - 1;
      }
      if (k - 1 >= maxIterations)
        throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveCorrection", "no convergence in " + std::to_string(k - 1) + " iterations");
      if (limits.stagnationWindow >= 0 && k - 1 - bestAt > window)
        throw SolverMessage(SolverSpace::kMsgNotConverged, "SolveCorrection", "residual stagnates after " + std::to_string(k - 1) + " iterations");
    }
  }
  FinishIteration(b);
  observer.OnFinished();
  return report;
}

std::size_t InterfaceCorrection::FactorEntries() const {
  std::size_t s = global_.FactorEntries();
  for (const BlockLocalMesh& b : blocks_) s += b.factor.FactorEntries();
  // Three stored numbers per chain point: the pivot and the two multipliers.
  for (const EdgeChain& c : chains_) s += 3 * c.points.size();
  return s;
}

std::size_t InterfaceCorrection::MemoryBytes() const {
  // The 7 covers the six interface vectors of the iteration and g_, which is counted at interface
  // length although it holds just the global unknowns.
  std::size_t s = global_.MemoryBytes() + (value_.capacity() + diagonal_.capacity()) * sizeof(Complex) +
                  column_.capacity() * sizeof(std::int32_t) + rowStart_.capacity() * sizeof(std::int64_t) +
                  7 * unknownOf_.capacity() * sizeof(Complex);
  for (const BlockLocalMesh& b : blocks_)
    s += b.factor.MemoryBytes() + b.couplings.capacity() * sizeof(BlockLocalMesh::Coupling) +
         (b.w.capacity() + b.y.capacity()) * sizeof(Complex) + (b.inner.capacity() + b.copies.capacity()) * sizeof(std::int32_t);
  for (const EdgeChain& c : chains_) s += c.points.capacity() * (sizeof(std::int32_t) + 3 * sizeof(Complex));
  return s;
}

}  // namespace SolverSpaceEddyNL
