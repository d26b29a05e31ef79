#pragma once
// Edge and vertex conditions of one layer: prescribed values, surface loads, convection,
// point loads, tied edges and matched (periodic) edges, applied to the node records after the
// blocks are assembled.

namespace SolverSpace {

struct SolveContext;
struct SolverEdge;
struct SolverNode;

/// Prescribed values of the inner nodes of a fixed-value edge at the current time.
void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge);
/// The conditions of one used edge (after the diagonals are exchanged).
void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge);
/// The conditions of one used vertex.
void ApplyVertexConditions(SolveContext& ctx, SolverNode& vertex);
/// Joins the tie group of a pending tied vertex onto it as the group's representative.
void TieVertexGroup(SolveContext& ctx, SolverNode& vertex);
/// The matched groups of the pass; a model with matched edges is refused until they are
/// supported by the interface solver.
void BuildMatchedGroups(SolveContext& ctx);

}  // namespace SolverSpace
