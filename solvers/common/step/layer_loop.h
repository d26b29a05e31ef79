#pragma once
// The per-layer operations around the solve step: prescribed values of the current time, the
// check that the field level is fixed, the time-dependent label items, the choice of the next
// time step and the shift of the node values into the next layer.

struct TimeStepper;

namespace SolverSpace {

struct SolveContext;
struct EdgeLabelRecord;

/// Prescribed values of the fixed vertex nodes at the current time.
void ApplyFixedValues(SolveContext& ctx);
/// The prescribed potential of an edge at a point at the current time, in kelvin for
/// temperatures; 0 without one.
double EdgeFixedValueAt(const SolveContext& ctx, double x, double y, const EdgeLabelRecord* record);
/// Returns when the field level is fixed; otherwise raises message 3041. Radiation, which the
/// linear solver ignores, does not fix it.
void CheckFieldFixed(const SolveContext& ctx);
/// Moves the sources, surface and point loads and convection items to time t.
void UpdateTimeSources(SolveContext& ctx, double t);
/// > 0: the layer is accepted and the value proposes the next step; <= 0: rejected. A first
/// automatic step that is not positive stops the transient solve with message 3103.
double ChooseTimeStep(SolveContext& ctx);
/// Advances the schedule by d and shifts the layer values when the step moved.
void AdvanceTime(SolveContext& ctx, double d);
/// load = 0 everywhere, value = work when accepted; factors cleared; fresh layer.
void ShiftLayerValues(SolveContext& ctx, bool accepted);
/// The schedule's output test with the remainder taken symmetrically, so that an output time
/// reached a rounding error early is not missed.
bool IsOutputLayer(const TimeStepper& schedule);
/// Raises message 3102 when any solved value is not finite.
void CheckSolutionFinite(const SolveContext& ctx);

}  // namespace SolverSpace
