#pragma once
// The per-layer solve call of the scalar solver: the equation solve, inside the iteration
// that meets the current conditions of conductors with a given total current (their source
// currents are extra unknowns, found by conjugate gradients in three-term form in which every
// operator application is one field solve).

namespace SolverSpace {

struct SolveContext;

/// Limit of field solves of the conductor iteration beyond its pass estimate.
inline constexpr int kConductorPassLimit = 200;

/// Solves the layer; fails with message 3101 when the conductor currents do not converge.
void SolveWithConductors(SolveContext& ctx, double outerTolerance, double equationTolerance);
/// mode -1: saves the loads and adds the previous layer's part to the targets; 0: clears the
/// loads; 1: restores them. Clears the interface products and adds the conductor loads of v.
void PrepareConductorLoads(SolveContext& ctx, int mode);
/// The eddy current of every conductor from the solved `work` values.
void MeasureConductorCurrents(SolveContext& ctx);
/// One field solve of the layer with the loads as they stand (the equation solver under the
/// solve dialog).
void SolveFieldPass(SolveContext& ctx, double equationTolerance);
/// The time step the conductor terms divide by; a steady layer (step 0) uses 1.
double ConductorTimeStep(const SolveContext& ctx);

}  // namespace SolverSpace
