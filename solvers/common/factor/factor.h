#pragma once
// Substructure factorisations of one layer: per block the LDL^T factor of the interior
// operator (minimum-degree order with absorption of indistinguishable neighbours) and the
// boundary coupling records; per edge the tridiagonal factor of its chain of inner nodes in
// the auxiliary matrix; once per layer the LDL^T factor of the coarse vertex system.
// Nothing is solved here. A zero, negative or non-finite pivot raises SolverMessage
// kMsgBadPivot.

#include <cstdint>
#include <span>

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
/// DetachBlockBoundary); diagA of every inner node becomes its inverse pivot. The edge item
/// pool may be cleared afterwards.
void FactorBlockInterior(SolverBlock& block);

/// FactorBlockInterior of several blocks, in parallel; the result does not depend on the
/// number of threads. Blocks must be detached already.
void FactorBlockInteriors(std::span<SolverBlock* const> blocks);

/// Minimum-degree elimination order of a symmetric graph given as adjacency lists (no self
/// loops, both directions present), the list order being 0..n-1: every sweep eliminates, in
/// list order, each node whose degree is at most the sweep's minimum, and right after each
/// pivot its neighbours whose neighbours all lie in the pivot's neighbourhood. Exposed for
/// tests and benchmarks.
std::vector<std::int32_t> MinimumDegreeOrder(const std::vector<std::vector<std::int32_t>>& adjacency);

/// Tridiagonal factor of an edge's inner chain in the auxiliary matrix, reduced onto its end
/// vertices (pivots of the end vertices lowered, auxCoupling becomes the coarse coupling).
/// Nothing for an edge without inner nodes.
void FactorEdgeChain(SolverEdge& edge);

/// LDL^T factor of the coarse vertex system: every used, free vertex that is not dependent and
/// is untied or a tie representative; couplings from the used, non-matched edges between free
/// end vertices (mapped onto join targets) and from the matched groups' virtual edges.
void FactorVertexSystem(SolverMesh& mesh);

/// In-place LDL^T solve of `work` of the factor's nodes (forward, pivots, backward).
void SolveFactor(SparseFactor& factor);

}  // namespace SolverSpace
