#pragma once
// Substructure factorisations of one layer: per block the LDL^T factor of the interior
// operator (minimum-degree order with absorption of indistinguishable neighbours; a large
// interior in nested-dissection order of its node positions) and the
// boundary coupling records; per edge the tridiagonal factor of its chain of inner nodes in
// the auxiliary matrix; once per layer the LDL^T factor of the coarse vertex system.
// Nothing is solved here. A zero, negative or non-finite pivot raises SolverMessage
// kMsgBadPivot.

#include <cstdint>
#include <span>

#include "platform/base/services/unset_allocator.h"
#include "solvers/common/mesh/solver_mesh.h"

namespace SolverSpace {

/// For every fixed ring entry p and every half-edge of p's ring: load(far) -= coupling x
/// prescribed value(p) (p's `work`); the coupling becomes 0.
void EliminateFixedBoundaryValues(SolverBlock& block);

/// Separates the interior from the boundary: frees the boundary segment items, turns every
/// ring entry's remaining couplings into boundary-to-inner or boundary-to-boundary records
/// (none for fixed entries) and removes them from the rings. Also records the real node of
/// every ring entry (block.ringNodes) for the equation solver.
void DetachBlockBoundary(SolverBlock& block);

/// LDL^T factor of the block's interior from the rings of its inner nodes (after
/// DetachBlockBoundary); diagA of every inner node becomes its inverse pivot. The graph is
/// copied before the call returns, so the edge item pool may be cleared at once; the
/// elimination itself runs in the background (blocks are independent, each block's result is
/// the same whatever the threads) until WaitBlockFactor, which FactorVertexSystem and the
/// equation solver call for every block. Until then the block's factor and inner diagonals
/// are not to be read.
void FactorBlockInterior(SolverBlock& block);

/// FactorBlockInterior with the interior graph read and the edge item pool cleared in the
/// background too (the solve step's assembly loop): the block's items and inner nodes are not
/// to be touched until WaitBlockFactor.
void FactorBlockInteriorReleasingItems(SolverBlock& block);

/// Waits for the block's background factorisation; rethrows its failure (kMsgBadPivot).
void WaitBlockFactor(SolverBlock& block);

/// Waits for every block of the mesh, in block order (the first failing block's failure is
/// raised).
void WaitBlockFactors(SolverMesh& mesh);

/// FactorBlockInterior of several blocks, then waits for all of them in the given order.
void FactorBlockInteriors(std::span<SolverBlock* const> blocks);

/// Minimum-degree elimination order of a symmetric graph given as adjacency lists (no self
/// loops, both directions present), the list order being 0..n-1: every sweep eliminates, in
/// list order, each node whose degree is at most the sweep's minimum, and right after each
/// pivot its neighbours whose neighbours all lie in the pivot's neighbourhood. Exposed for
/// tests and benchmarks.
std::vector<std::int32_t> MinimumDegreeOrder(const std::vector<std::vector<std::int32_t>>& adjacency);

/// A coupling of two nodes of a system (i < j).
struct SystemCoupling {
  std::int32_t i, j;
  double v;
};
/// The large vertex system's elimination of a system of the given nodes (their diagA, x and y)
/// and couplings (one per pair): nested-dissection order of the positions and the LDL^T factor
/// along its elimination tree, the halves of every split from parallelRows rows on ordered and
/// factored side by side (0: in one task). The factor's arrays do not depend on parallelRows
/// nor on the threads; the nodes' diagA are not set. Exposed for tests.
void FactorByDissection(std::span<NodeCore> nodes, std::span<const SystemCoupling> couplings, std::int32_t parallelRows, SparseFactor& factor);

/// The anchors of a free edge's chain (edge.anchors): none for a short chain, for a long one
/// inner nodes about every 9th, which the coarse vertex system keeps. A long chain along a
/// thin or large piece is tied there to the nodes across the piece (FactorVertexSystem), which
/// its chain alone cannot see: such pieces converge in about the iterations of compact ones.
void SetChainAnchors(SolverEdge& edge);

/// Tridiagonal factor of an edge's inner chain in the auxiliary matrix, reduced onto its end
/// vertices (pivots of the end vertices lowered, auxCoupling becomes the coarse coupling).
/// With anchors, each sub-chain between them is reduced onto its two ends in the same way.
/// Nothing for an edge without inner nodes.
void FactorEdgeChain(SolverEdge& edge);

/// What an edge chain's factor takes from the pivots of its end vertices.
struct ChainEndPivots {
  double first = 0, last = 0;
  bool firstSet = false, lastSet = false;
};
/// FactorEdgeChain but for its end vertices' pivots, which it returns: chains share their end
/// vertices, so chains factored side by side lower them afterwards, in edge order
/// (LowerChainEndPivots), which gives the bits of FactorEdgeChain edge by edge.
ChainEndPivots FactorEdgeChainInner(SolverEdge& edge);
void LowerChainEndPivots(SolverEdge& edge, const ChainEndPivots& pivots);

/// LDL^T factor of the coarse vertex system (after WaitBlockFactors): every used, free vertex that is not dependent and
/// is untied or a tie representative; couplings from the used, non-matched edges between free
/// end vertices (mapped onto join targets) and from the matched groups' virtual edges. The
/// chains' anchors join it, coupled along their chains and across the blocks they bound. A
/// large system is ordered by nested dissection of the node positions.
void FactorVertexSystem(SolverMesh& mesh);

/// FactorVertexSystem in two halves: Begin waits for the block factors (raising the first
/// failure in block order) and leaves the gathering of the system and its elimination to
/// another thread; Finish waits for it, raises its failure (kMsgBadPivot or any other of the
/// gathering), stores mesh.vertexFactor and sets the vertices' inverse pivots. In between,
/// mesh.vertexFactor is not to be used and the vertices' diagA keep their values from before;
/// the other thread reads the records, so the caller leaves alone what the system is gathered
/// from (the nodes' flags, ties, prescribed marks, pivots and positions, the edges' couplings
/// and anchors, the matched groups, the blocks' rings and boundary couplings) and may change
/// the rest (loads, products, iterates). A mesh that is released, reallocated or begun again
/// first waits for a running elimination. The equation solver finishes it where it first
/// needs the factor.
void BeginVertexSystem(SolverMesh& mesh);
void FinishVertexSystem(SolverMesh& mesh);

/// In-place LDL^T solve of `work` of the factor's nodes (forward, pivots, backward).
void SolveFactor(SparseFactor& factor);
/// The same substitutions on x, the right-hand side in the factor's order, in place.
void SolveFactorOn(const SparseFactor& factor, double* x);

/// Copies the rows of the factor's reach, with their pivots, into reachPanels, reachValue and
/// reachTarget, in the order of its sweeps (SolveFactorOnReach), which then read that one run
/// rather than the rows spread over the factor between rows they skip. A panel is a run of
/// consecutive positions k..k+s-1 of the reach whose rows are, row by row, the next position
/// followed by the next row (so row k is k+1..k+s-1 then one shared tail of targets, row
/// k+s-1's), at most kMaxReachPanel positions; its tail targets are kept once. Read from the
/// finished factor's fields alone; nothing for a factor without a reach or whose targets are
/// not 16-bit (shortTarget).
void PackReach(SparseFactor& factor);
inline constexpr std::int32_t kMaxReachPanel = 8;

/// SolveFactorOn for a load on the boundary-coupled nodes whose result is read there alone:
/// only the factor's reach is swept, which gives those entries the same bits as the full
/// sweeps (the other entries' forward values are zero and the reach's targets lie in it). The
/// entries of the reach in x are to be cleared and loaded before the call. A panel's columns
/// read and write their shared tail in one pass, each entry taking the columns' terms in
/// column order (forward) and each column its terms in its row's reverse order (backward):
/// the row sweeps' operations in their order, so the same bits packed or not.
void SolveFactorOnReach(const SparseFactor& factor, double* x);

/// A factor's elimination tree (a position's parent is its row's first target) for
/// substitutions that run independent subtrees side by side. The forward substitution takes
/// every position's updates from the rows that name it, in the order of those rows, which are
/// the terms and the order of SolveFactorOn's; the backward one is SolveFactorOn's row by row.
struct FactorTree {
  std::vector<std::int32_t> childStart, child;  ///< a position's children, ascending (roots under n)
  std::vector<std::int32_t> postorder, first;   ///< positions in postorder; a subtree's first index there
  std::vector<std::int32_t> index;              ///< a position's index in the postorder
  std::vector<std::int64_t> weight;             ///< the entries a subtree's substitutions read
  std::vector<std::int32_t> inStart;            ///< the rows that update a position, ascending
  kv::base::UnsetVector<std::int32_t> inFrom;   ///< (sized unset: filled in pieces side by side)
  kv::base::UnsetVector<double> inValue;        ///< their multipliers
  std::int64_t grain = 0;                       ///< the smallest subtree weight given a task

  /// Empty when the factor's rows are not those of an elimination (a row naming a position that
  /// is not an ancestor of its own): such a factor keeps SolveFactorOn.
  bool Empty() const { return postorder.empty(); }
};

FactorTree MakeFactorTree(const SparseFactor& factor);

/// SolveFactorOn(factor, x) with the same bits, over the tree (not empty); `forward` is room
/// for one value per position.
void SolveFactorOnTree(const SparseFactor& factor, const FactorTree& tree, double* x, double* forward);

}  // namespace SolverSpace
