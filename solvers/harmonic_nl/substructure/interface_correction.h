#pragma once
// The substructured solve of one Newton pass of the nonlinear AC solver. The unknowns are
// split along the model: the inner nodes of every block form that block's local mesh, which is
// factorised by minimum degree on its own (the links to the block's boundary are kept aside as
// boundary-to-inner couplings); the rest, the interface (model nodes, the points of model
// edges and the folded unknowns of tied and periodic edges), is solved by a right-preconditioned
// conjugate-gradient method in three-term form for complex symmetric matrices (bilinear
// products, never conjugated). The interface operator is the exact system condensed onto the
// interface, applied block by block without forming it; the preconditioner is an exact solve
// with the strip matrix (tangential couplings along the block boundaries): the points of every
// model edge are condensed as a chain onto the edge's two end unknowns and the remaining
// global graph is factorised by minimum degree. Block interiors are factorised and applied in
// parallel; their contributions are added in block order, so the result does not depend on
// the number of threads.

#include <complex>
#include <cstdint>
#include <vector>

#include "solvers/common/equations/interface_solver.h"
#include "solvers/harmonic_nl/elimination/complex_graph.h"

namespace SolverSpaceEddyNL {

/// A model edge's points as unknowns, in the edge's order, with its two end unknowns (-1 for
/// a prescribed end).
struct EdgeChainInput {
  std::int32_t start = -1, end = -1;
  std::vector<std::int32_t> points;
};

/// The local mesh of one block: its inner unknowns (factorised by minimum degree), its boundary
/// copies (the interface unknowns its triangles reach) and the boundary-to-inner couplings.
struct BlockLocalMesh {
  struct Coupling {
    Complex c;
    std::int32_t copy;   ///< boundary copy
    std::int32_t inner;  ///< local inner node
  };
  std::vector<std::int32_t> inner;   ///< unknowns of the inner nodes, in local order
  std::vector<std::int32_t> copies;  ///< interface positions of the boundary copies
  std::vector<Coupling> couplings;
  ComplexGraph factor;
  std::vector<Complex> w;  ///< inner values
  std::vector<Complex> y;  ///< products of the boundary copies
};

/// The condensed chain of one model edge, over interface positions (-1: a prescribed end).
struct EdgeChain {
  std::int32_t start = -1, end = -1;
  std::vector<std::int32_t> points;
  std::vector<Complex> pivot;            ///< inverted pivots
  std::vector<Complex> startMultiplier;  ///< m(i): coupling of the start (fill included) over the pivot
  std::vector<Complex> nextMultiplier;   ///< n(i): coupling to the next point over the pivot
  Complex condensed;                     ///< the coupling of start and end the chain leaves
  Complex startDrop, endDrop;            ///< subtracted from the start's and the end's diagonal
};

struct InterfaceReport {
  int iterations = 0;
  double ratio = 0;  ///< final squared residual over the initial one
};

class InterfaceCorrection {
public:
  /// a: the pass's system over all unknowns (read only, not factorised). owner[u]: the block
  /// (0 .. blockCount-1) whose interior holds unknown u, -1 for the interface. strip: the
  /// preconditioner matrix over the same unknowns (interface entries only). chains: the model
  /// edges' chains; a candidate whose points do not form a plain path of the strip matrix
  /// stays in the global graph. Raises kMsgZeroPivot for a zero or non-finite pivot of a block,
  /// a chain or the global graph, and kMsgCorruptMesh when two block interiors are linked.
  void Prepare(const ComplexGraph& a, const std::vector<std::int32_t>& owner, std::int32_t blockCount,
               const ComplexGraph& strip, const std::vector<EdgeChainInput>& chains);

  /// Solves in place: b holds the loads of all unknowns and receives the correction. Converged
  /// when the squared residual of the interface has fallen to `tolerance` times its initial
  /// value. Raises kMsgNotConverged at the iteration limit, on stagnation and on a breakdown of
  /// the iteration (a zero bilinear product with a residual left), kMsgNonFinite on NaN or
  /// infinity.
  InterfaceReport SolveCorrection(std::vector<Complex>& b, double tolerance, SolverSpace::EquationObserver& observer,
                                  const SolverSpace::EquationLimits& limits = {});

  std::int32_t InterfaceCount() const { return static_cast<std::int32_t>(unknownOf_.size()); }
  std::size_t ChainCount() const { return chains_.size(); }
  std::size_t BlockCount() const { return blocks_.size(); }
  /// Unknowns of the global graph (the interface less the chain points).
  std::int32_t GlobalCount() const { return global_.Size(); }
  std::size_t FactorEntries() const;
  std::size_t MemoryBytes() const;

  // The chain routines, over interface positions.
  /// Condenses one chain of the strip matrix (its diagonals, the couplings to the next point,
  /// the start's coupling to the first point): pivots, multipliers, the ends' drops and the
  /// condensed coupling. Raises kMsgZeroPivot for a zero or non-finite pivot.
  static void EliminateEdgeChain(EdgeChain& chain, const std::vector<Complex>& diagonal,
                                 const std::vector<Complex>& nextCoupling, Complex startCoupling);
  static void ChainForwardEliminate(const EdgeChain& chain, std::vector<Complex>& w);
  static void ChainBackSubstitute(const EdgeChain& chain, std::vector<Complex>& w);

private:
  void BuildBlock(BlockLocalMesh& block, std::int32_t k, const ComplexGraph& a, const std::vector<std::int32_t>& owner);
  void FactorizeGlobalGraph(const ComplexGraph& strip, const std::vector<EdgeChainInput>& chains);
  /// W := M^-1 v.
  void Precondition(const std::vector<Complex>& v);
  /// Block part of the operator: Y(copies) -= C K^-1 (C W or the block loads).
  void BlockPart(bool start, const std::vector<Complex>* loads);
  double StartIteration(const std::vector<Complex>& b);
  void ApplyOperator(Complex& rho, Complex& d);
  double IterationStep(Complex& rhoPrevious, Complex& gammaPrevious);
  void FinishIteration(std::vector<Complex>& b);

  std::vector<std::int32_t> unknownOf_;  ///< interface position -> unknown
  std::vector<std::int32_t> position_;   ///< unknown -> interface position (-1 inside a block)
  std::vector<Complex> diagonal_;        ///< operator diagonal of the interface
  std::vector<std::int64_t> rowStart_;   ///< operator couplings among the interface
  std::vector<std::int32_t> column_;
  std::vector<Complex> value_;
  std::vector<BlockLocalMesh> blocks_;
  std::vector<EdgeChain> chains_;
  std::vector<std::int32_t> globalOf_;   ///< interface position -> global graph unknown (-1: chain point)
  ComplexGraph global_;
  std::vector<Complex> X_, Xp_, R_, Rp_, W_, Y_, g_;
};

}  // namespace SolverSpaceEddyNL
