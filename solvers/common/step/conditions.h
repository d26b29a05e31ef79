#pragma once
// Edge and vertex conditions of one layer: prescribed values, surface loads, convection,
// point loads, tied edges and matched (periodic) edges, applied to the node records after the
// blocks are assembled.

#include <cstddef>
#include <functional>

namespace SolverSpace {

struct SolveContext;
struct SolverMesh;
struct SolverEdge;
struct SolverNode;
struct MatchedGroup;

/// Prescribed values of the inner nodes of a fixed-value edge at the current time.
void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge);
/// The conditions of one used edge (after the diagonals are exchanged).
void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge);

/// ApplyEdgeConditions of every used edge, with the bits of the pass in edge order but the
/// edges side by side: for a mesh whose edges' conditions read no formula and change nothing
/// of their end vertices but the first one's chain couplings (auxChain, opChain), which are
/// taken in edge order first. prepare(k, edge) runs just before edge k's conditions and
/// then(k, edge) just after, on the same thread; they may touch that edge's own records only.
/// A failure: the first in edge order. False, with nothing done, when some edge needs the pass
/// in edge order.
bool ApplyEdgeConditionsSideBySide(SolveContext& ctx, SolverMesh& mesh, const std::function<void(std::size_t, SolverEdge&)>& prepare,
                                   const std::function<void(std::size_t, SolverEdge&)>& then);

/// The conditions of one used vertex.
void ApplyVertexConditions(SolveContext& ctx, SolverNode& vertex);
/// Joins the tie group of a pending tied vertex onto it as the group's representative.
void TieVertexGroup(SolveContext& ctx, SolverNode& vertex);
/// The matched groups of the pass: each set of matched edges cut into two chains (or one
/// chain split at half its length) and parameterised by arc length.
void BuildMatchedGroups(SolveContext& ctx);
/// Pairs the two sides of a group, builds its merged points and virtual chain, moves the sides'
/// auxiliary couplings onto the chain and factors it (after the edge conditions).
void CoupleMatchedGroup(SolveContext& ctx, MatchedGroup& group);

}  // namespace SolverSpace
