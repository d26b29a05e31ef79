// The nonlinear pass: the linear step with this solver's assembly and conditions (through the
// solver variant), the residual norm of the pass, and the solve for the correction.

#include <cmath>

#include "solvers/common/conductors/conductor_iteration.h"
#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/step/solve_step.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"

namespace SolverSpaceNL {

using namespace SolverSpace;

namespace {

/// Every node of the layer: used vertices, inner nodes of used edges and of used blocks.
/// fn(NodeCore&, bool fixed, bool counted) where counted says whether the node's load enters
/// the residual norm (free and not tied).
template <class Fn>
void ForEachLayerNode(SolveContext& ctx, Fn&& fn) {
  for (SolverNode& n : ctx.mesh.nodes)
    if (n.flags & kNodeUsed) fn(static_cast<NodeCore&>(n), n.fixed != 0, !n.fixed && !(n.flags & kNodeTied));
  for (SolverEdge& e : ctx.mesh.edges) {
    if (!(e.flags & kEdgeUsed) || !e.inner) continue;
    const bool counted = !(e.flags & (kEdgePotential | kEdgeTied));
    for (std::int32_t i = 0; i < e.innerCount; ++i) fn(static_cast<NodeCore&>(e.inner[i]), e.inner[i].fixed != 0, counted);
  }
  for (SolverBlock& b : ctx.mesh.blocks)
    if (b.flags & kBlockUsed)
      for (NodeCore& n : b.inner) fn(n, false, true);
}

}  // namespace

double SolveStep(SolveContext& ctx, kv::base::File& model) {
  SolverSpace::SolveStep(ctx, model);
  // Neither the factorisations nor the ties change a load after its last contribution, so
  // the loads at the end of the step are the residual of the iterate.
  double sum = 0;
  ForEachLayerNode(ctx, [&](NodeCore& n, bool, bool counted) {
    if (counted) sum += n.load * n.load;
  });
  return sum;
}

double SolveWithConductors(SolveContext& ctx, double outerTolerance, double equationTolerance) {
  SolverSpace::SolveWithConductors(ctx, outerTolerance, equationTolerance);
  double sum = 0;
  ForEachLayerNode(ctx, [&](NodeCore& n, bool fixed, bool) {
    if (!fixed) {
      n.accumulated += n.work;
      sum += n.work * n.work;
    }
    n.work = 0;
  });
  return sum;
}

void AssembleUsedBlock(SolveContext& ctx, SolverBlock& block) {
  AssemblyContext actx;
  actx.kind = ctx.Kind();
  actx.axisymmetric = ctx.IsAxisymmetric();
  actx.transient = ctx.IsTransient();
  actx.dt = ctx.TimeStep();
  actx.time = ctx.CurrentTime();
  actx.couplingFlags = ctx.couplingFlags;
  SolverSpaceNL::AssembleBlock(actx, CoefficientsOf(ctx, block), *block.label, block);
  SolverSpaceNL::ClearFixedRingCouplings(block);
}

/// The iterate handed to the layer's output, step choice and shift, then cleared.
void FinishLayerValues(SolveContext& ctx, bool toWork) {
  ForEachLayerNode(ctx, [&](NodeCore& n, bool, bool) {
    if (toWork) n.work = n.accumulated;
    else n.accumulated = 0;
  });
}

}  // namespace SolverSpaceNL
