#pragma once
// The substructured solve of the elasticity system: the unknowns inside every block are
// condensed with a sparse LDL^T factor of the block interior, the interface (vertex nodes and
// edge inner nodes) is solved by conjugate gradients on its Schur complement, preconditioned
// by an exact solve with the auxiliary interface matrix P (the boundary edge terms of the
// blocks with the supports; its factor eliminates the edge chains first and then the coarse
// vertex system), and the block interiors are completed block by block. Blocks are factored
// and applied in parallel; their contributions are added in block order, so the result does
// not depend on the number of threads.

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "solvers/stress/solver/stress_system.h"

namespace SolverSpaceStress {

/// What the interface iteration reports (the solve dialog's messages).
struct IterationObserver {
  std::function<void()> onStart;                                 ///< before the first iteration
  std::function<void(int k, int estimate, double g)> onIteration;  ///< progress g in [0.02, 1]
  std::function<void()> onFinished;                              ///< before the interiors
  std::function<void()> checkCancel;                             ///< throws to stop
};

class SubstructuredSolver {
public:
  /// a: the whole system with the supports applied; nodes [0, interfaceCount) are the
  /// interface, every range of `interiors` the inner nodes of one block (disjoint, above the
  /// interface). p: the interface preconditioner matrix over [0, interfaceCount).
  /// Raises kMsgBadPivot for a block interior or a P that is not positive definite.
  void Factor(const BlockSystem& a, std::int32_t interfaceCount,
              std::vector<std::pair<std::int32_t, std::int32_t>> interiors, const BlockSystem& p);
  /// Solves A x = b (x in node frames, two values per node). Converged when the squared
  /// residual ratio of the interface iteration is at most tolerance, or when it stagnates below
  /// the round-off floor; kMsgNotConverged after the iteration limit or a stagnation above it.
  CgReport Solve(const std::vector<double>& b, std::vector<double>& x, double tolerance,
                 const IterationObserver& observer = {});

  std::size_t FactorBlocks() const;
  std::int32_t InterfaceCount() const { return nI_; }

private:
  struct Part {
    std::int32_t begin = 0, end = 0;
    BlockSystem interior;
    BlockFactor factor;
    /// Couplings of the interior rows to interface nodes: per local row, (touched index, K).
    std::vector<std::int32_t> rowStart, touchedIndex;
    std::vector<Block2> coupling;
    std::vector<std::int32_t> touched;  ///< interface nodes the block couples to
    std::vector<double> local, out;     ///< interior work vector, per-touched increments
  };
  /// out_part = -K_IB K_BB^-1 K_BI x over the touched nodes (x: interface vector).
  void CondensedProduct(Part& part, const std::vector<double>& x) const;
  /// y = S x on the interface.
  void SchurProduct(const std::vector<double>& x, std::vector<double>& y);

  const BlockSystem* a_ = nullptr;
  std::int32_t nI_ = 0;
  std::vector<Part> parts_;
  BlockFactor p_;
};

}  // namespace SolverSpaceStress
