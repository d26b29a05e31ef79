#pragma once
// Edge and vertex conditions of one layer: prescribed values, surface loads, convection,
// point loads, tied edges and matched (periodic) edges, applied to the node records after the
// blocks are assembled.

namespace SolverSpace {

struct SolveContext;
struct SolverEdge;
struct SolverNode;
struct MatchedGroup;

/// Prescribed values of the inner nodes of a fixed-value edge at the current time.
void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge);
/// The conditions of one used edge (after the diagonals are exchanged).
void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge);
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
