#pragma once
// The nonlinear scalar solver: the twin of SolverSpace for materials given as curves (B-H
// curves, temperature-dependent conductivity, field-dependent permittivity and conductivity)
// and radiating edges. It shares the linear solver's skeleton and differs only in the
// routines declared here, which the skeleton reaches through the solver variant. The
// equations of a pass are in residual form around the current iterate (each node's
// `accumulated` value): the operator is the tangent at the iterate, the loads its residual,
// and the equation solve gives the correction.

#include <cstdint>

#include "platform/base/io/file.h"

class CProblemDoc;
class SolveDialog;
struct LabelData;

namespace SolverSpace {
struct BlockLabelRecord;
struct SolveContext;
struct SolverBlock;
struct SolverEdge;
struct SolverVariant;
struct NodeCore;
struct AssemblyContext;
struct BlockCoefficients;
}  // namespace SolverSpace

namespace SolverSpaceNL {

using SolverSpace::BlockLabelRecord;
using SolverSpace::SolveContext;
using SolverSpace::SolverBlock;
using SolverSpace::SolverEdge;

/// 0 when the raw results file is complete, 0xFFFFFFFF on failure (no results file is left).
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog);
/// Puts SolveProblem into the solve chain's table as the nonlinear scalar solver.
void RegisterNonlinearSolver();
/// The routines of this solver as the skeleton calls them.
const SolverSpace::SolverVariant& Variant();

/// The linear record, plus the curve tables: codes 0/1 given as curve tables fill the property
/// curve, code 32 (kind 9: codes 50, 51) the second curve (flag kSecondCurve), and a source
/// given as a curve sets kSourceCurve.
void LoadBlockLabel(BlockLabelRecord& record, const LabelData& label, int kind);

/// The tangent operator and the residual loads of one used block at the iterate.
void AssembleBlock(const SolverSpace::AssemblyContext& ctx, const SolverSpace::BlockCoefficients& coef,
                   const BlockLabelRecord& label, SolverBlock& block);
/// The flux density (Bx, By) of a magnetic triangle from the iterate.
void ElementFluxDensity(bool axisymmetric, const SolverSpace::NodeCore& t, const SolverSpace::NodeCore& u,
                        const SolverSpace::NodeCore& v, double& bx, double& by);
/// Sets the operator coupling of every edge item at a fixed ring entry to 0 (the loads keep
/// the residual, whose correction there is zero).
void ClearFixedRingCouplings(SolverBlock& block);

/// Prescribed values of a fixed-value edge into the iterate; the correction there is 0.
void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge);
/// The linear conditions, with the convection in residual form and the radiation part.
void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge);
/// The start value of the nodes of a radiating edge on a layer's first pass.
double RadiationStartValue(double ambient);

/// Prescribed values of the fixed vertices at the current time, into the iterate.
void ApplyFixedValues(SolveContext& ctx);
/// One pass's system; returns the squared norm of the residual loads of the free nodes.
double SolveStep(SolveContext& ctx, kv::base::File& model);
/// Solves for the correction, adds it to the iterate; returns the sum of squared corrections.
double SolveWithConductors(SolveContext& ctx, double outerTolerance, double equationTolerance);
/// The linear step choice; its first estimate takes curve properties at their value at zero.
double ChooseTimeStep(SolveContext& ctx);
/// The layer loop with the nonlinear iteration of every layer.
void RunLayers(SolveContext& ctx, kv::base::File& model);

}  // namespace SolverSpaceNL
