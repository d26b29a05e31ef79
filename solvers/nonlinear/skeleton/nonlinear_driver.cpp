// The nonlinear solver's layer loop: per layer the fixed values, the nonlinear iteration
// (step, solve for the correction, tolerance and convergence by IterationControl), then the
// linear driver's output, step choice and shift on the converged iterate.

#include <string>
#include <vector>

#include "data/curves/curve_table.h"

#include "common/problem_kind.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/skeleton/solver_variant.h"
#include "solvers/common/step/layer_loop.h"
#include "problem/steps/solve_steps.h"
#include "solvers/nonlinear/skeleton/iteration_control.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"

namespace SolverSpaceNL {

void AssembleUsedBlock(SolveContext& ctx, SolverBlock& block);
void FinishLayerValues(SolveContext& ctx, bool toWork);

namespace {

int IterationControlId(const SolveContext& ctx) {
  return ctx.IsTransient() ? SolveDialog::kSolverDetailLine : SolveDialog::kSolverStatusLine;
}
SolveDialog::Bar IterationBar(const SolveContext& ctx) {
  return ctx.IsTransient() ? SolveDialog::kStepBar : SolveDialog::kSolverBar;
}

void ShowIteration(SolveContext& ctx, int pass) {
  ctx.dialog.SetStepIndex(pass);
  ctx.dialog.SetControlStatus(IterationControlId(ctx), static_cast<unsigned>(kMsgNonlinearIteration), pass);
  ctx.dialog.SetPhase(5);
}

// The skeleton calls this through the variant, so the first pass is already announced as number 1;
// IterateLayer itself shows numbers from 2 on.
void ShowLoading(SolveContext& ctx) { ShowIteration(ctx, 1); }

/// The nonlinear iteration of one layer; the model file stands at the layer's edge mesh data.
void IterateLayer(SolveContext& ctx, kv::base::File& model, double tau) {
  // SolveStep reads the model file on from here, so the position is kept and every further pass
  // seeks back to it before assembling.
  const std::uint64_t position = model.GetPosition();
  const double f = SolverSpaceNL::SolveStep(ctx, model);
  const double first = IterationControl::kFirstEquationTolerance;
  const double g = SolverSpaceNL::SolveWithConductors(ctx, IterationControl::OuterTolerance(first), first);
  IterationControl control(tau);
  // A first correction of exactly 0 skips the loop, and the layer counts as done after one pass.
  if (control.Start(f, g)) {
    // Must be cleared before the second SolveStep: while it is set, ApplyEdgeConditions overwrites
    // the nodes of radiating edges with start values, which would throw away the iterate just
    // reached.
    ctx.freshLayer = false;
    ctx.dialog.SetProgress(5, IterationBar(ctx));
    while (true) {
      ShowIteration(ctx, control.Pass());
      model.Seek(static_cast<std::int64_t>(position), kv::base::File::begin);
      const double l = SolverSpaceNL::SolveStep(ctx, model);
      // The tolerance depends on the residual of the step just assembled, so the order is step,
      // tolerance, solve, Finish.
      const double m = control.EquationTolerance(l);
      const double c = SolverSpaceNL::SolveWithConductors(ctx, IterationControl::OuterTolerance(m), m);
      const bool done = control.Finish(c);
      ctx.dialog.SetProgress(control.ProgressPercent(), IterationBar(ctx));
      if (done) break;
    }
  }
  ctx.dialog.SetProgress(100, IterationBar(ctx));
  ctx.dialog.SetControlStatus(IterationControlId(ctx), static_cast<unsigned>(kMsgNonlinearDone));
  ctx.dialog.SetPhase(7);
}

}  // namespace

void RunLayers(SolveContext& ctx, kv::base::File& model) {
  const double tau = NonlinearTolerance(ctx.problem.precision);
  const bool transient = ctx.IsTransient();
  while (true) {
    if (transient) SolverSpace::ShowLayerTime(ctx);
    // The prescribed values have to be in the iterate before the first pass, because the loads are
    // residuals of that iterate and the correction at fixed nodes is 0.
    SolverSpaceNL::ApplyFixedValues(ctx);
    SolverSpace::CheckFieldFixed(ctx);
    const std::uint64_t position = model.GetPosition();
    SolverSpace::UpdateTimeSources(ctx, ctx.CurrentTime());
    IterateLayer(ctx, model, tau);
    // The finite check, the step choice and the output come after this call and work on the
    // converged layer; the call with false follows only once the time has been advanced.
    FinishLayerValues(ctx, true);
    SolverSpace::CheckSolutionFinite(ctx);
    const double d = SolverSpaceNL::ChooseTimeStep(ctx);
    // A transient layer whose chosen step is not positive is neither written nor able to end the
    // run, but d still goes to AdvanceTime. A steady problem enters whatever d is and returns in
    // its first round.
    if (d > 0 || !transient) {
      if (SolverSpace::IsOutputLayer(ctx.schedule)) SolverSpace::WriteLayer(ctx);
      if (!transient || ctx.schedule.IsFinished()) {
        // Written after the layers because it takes the number of layers written, which is final
        // only here.
        SolverSpace::WriteResultHeader(ctx.results, ctx.layersWritten);
        ctx.results.Flush();
        model.Close();
        return;
      }
    }
    SolverSpace::AdvanceTime(ctx, d);
    FinishLayerValues(ctx, false);
    model.Seek(static_cast<std::int64_t>(position), kv::base::File::begin);
  }
}

double ChooseTimeStep(SolveContext& ctx) {
  using namespace SolverSpace::BlockLabelFlag;
  // Once the two times differ, the linear choice runs directly on the unchanged records; the
  // substitution below serves only the first estimate.
  if (ctx.schedule.previousTime != ctx.schedule.currentTime) return SolverSpace::ChooseTimeStep(ctx);
  // The first estimate takes a property given as a curve at its value at zero: the records
  // hold those values while the linear estimate runs.
  struct Saved {
    float x, y, a, s0, s1;
  };
  std::vector<Saved> saved;
  saved.reserve(ctx.blockLabels.size());
  const int kind = ctx.Kind();
  const bool magnetic = ctx.IsMagnetic();
  for (BlockLabelRecord& r : ctx.blockLabels) {
    // Saved for every label, with or without curves, so that saved[i] belongs to blockLabels[i]
    // when restore walks both by index.
    saved.push_back({r.xProperty, r.yProperty, r.coefficientA, r.secondProperty[0], r.secondProperty[1]});
    double v = 0, slope = 0;
    if (kind == ProblemKind::TransientElectric) {
      if (r.flags & kCurve) {
        EvaluateCurveAtSquaredMagnitude(r.propertyCurve, v, slope, 0);
        r.xProperty = r.yProperty = static_cast<float>(v);
      }
      if (r.flags & kSecondCurve) {
        EvaluateCurveAtSquaredMagnitude(r.secondCurve, v, slope, 0);
        r.secondProperty[0] = r.secondProperty[1] = static_cast<float>(v);
      }
      // For this kind the second curve stands for secondProperty; for the others it stands for
      // coefficientA, so the code below must not run here.
      continue;
    }
    if (r.flags & kSecondCurve) {
      EvaluateCurveWithFallingSlope(r.secondCurve, v, slope, 0);
      r.coefficientA = static_cast<float>(v);
    }
    if (r.flags & kCurve) {
      if (magnetic) EvaluateCurveRatioAndDerivative(r.propertyCurve, v, slope, 0);
      else EvaluateCurveWithSlope(r.propertyCurve, v, slope, 0);
      // One curve serves both directions: a curve value of 45 at zero puts 45 into both properties
      // during the estimate.
      r.xProperty = r.yProperty = static_cast<float>(v);
    }
  }
  const auto restore = [&] {
    for (std::size_t i = 0; i < saved.size(); ++i) {
      BlockLabelRecord& r = ctx.blockLabels[i];
      r.xProperty = saved[i].x;
      r.yProperty = saved[i].y;
      r.coefficientA = saved[i].a;
      r.secondProperty[0] = saved[i].s0;
      r.secondProperty[1] = saved[i].s1;
    }
  };
  // Restoring on both paths matters because later assembly reads the same records; an exception
  // from the estimate passes on only after the old values are back.
  try {
    const double d = SolverSpace::ChooseTimeStep(ctx);
    restore();
    return d;
  } catch (...) {
    restore();
    throw;
  }
}

const SolverSpace::SolverVariant& Variant() {
  // Built once on the first call and kept until the program ends, so the pointer stored in a
  // SolveContext stays valid.
  static const SolverSpace::SolverVariant variant = [] {
    SolverSpace::SolverVariant v;
    v.loadBlockLabel = &LoadBlockLabel;
    v.setEdgeFixedValues = &SetEdgeFixedValues;
    v.assembleBlock = &AssembleUsedBlock;
    v.applyEdgeConditions = &ApplyEdgeConditions;
    v.showLoading = &ShowLoading;
    v.chooseTimeStep = &ChooseTimeStep;
    v.runLayers = &RunLayers;
    return v;
  }();
  return variant;
}

std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  SolveContext ctx(problem, dialog);
  ctx.variant = &Variant();
  ctx.dialog.ShowSolverLayout();  // the iteration display needs it, steady or not
  return SolverSpace::RunSolver(ctx);
}

void RegisterNonlinearSolver() {
  // The current table is fetched, one entry replaced and the whole put back, so steps registered
  // by other solvers survive.
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveScalarNonlinear = [](CProblemDoc& problem, SolveDialog& dialog) {
    return SolveProblem(problem, dialog) == 0 ? 0 : -1;
  };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpaceNL
