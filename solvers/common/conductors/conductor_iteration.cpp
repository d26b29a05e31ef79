#include "solvers/common/conductors/conductor_iteration.h"

#include <cmath>
#include <string>

#include "problem/solve/solve_dialog.h"
#include "solvers/common/circuit/solver_circuit.h"
#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/equations/interface_solver.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/step/solve_step.h"

namespace SolverSpace {

namespace {

inline constexpr int kMsgEquationStart = 3055;
inline constexpr int kMsgEquationIteration = 3056;
inline constexpr int kMsgEquationIterationLate = 3057;
inline constexpr int kMsgEquationDone = 3058;

/// The solve dialog's view of the equation solver.
class DialogObserver final : public EquationObserver {
public:
  explicit DialogObserver(SolveContext& ctx)
      : ctx_(ctx),
        control_(ctx.IsTransient() ? SolveDialog::kSolverDetailLine : SolveDialog::kStatusLine),
        bar_(ctx.IsTransient() ? SolveDialog::kStepBar : SolveDialog::kSimpleBar) {}
  void CheckCancel() override { CheckSolveCancel(ctx_); }
  void OnStart() override {
    ctx_.dialog.ResetTimer();
    ctx_.dialog.SetControlStatus(control_, static_cast<unsigned>(kMsgEquationStart));
    ctx_.dialog.SetProgress(0, bar_);
    ctx_.dialog.SetPhase(5);
  }
  void OnIteration(int k, int estimate, double g) override {
    ctx_.dialog.SetIteration(k);
    ctx_.dialog.SetIterationEstimate(estimate);
    ctx_.dialog.SetControlStatus(control_, static_cast<unsigned>(g < 0.1 ? kMsgEquationIteration : kMsgEquationIterationLate),
                                 k, estimate);
    ctx_.dialog.SetProgress(static_cast<int>(g * 100 + 0.5), bar_);
    ctx_.dialog.SetPhase(5);
  }
  void OnFinished() override {
    ctx_.dialog.SetControlStatus(control_, static_cast<unsigned>(kMsgEquationDone));
    ctx_.dialog.SetProgress(100, bar_);
    ctx_.dialog.SetPhase(7);
  }

private:
  SolveContext& ctx_;
  int control_;
  SolveDialog::Bar bar_;
};

bool IsConductorBlock(const SolverBlock& b) {
  return b.conductor != nullptr && b.conductor->TakesPart() && (b.flags & (kBlockInduced | kBlockOwnConductor)) != 0;
}

/// Every node of every conductor block with its conductor weight for that block.
template <class Fn>
void ForEachConductorNode(SolveContext& ctx, Fn&& fn) {
  for (SolverBlock& b : ctx.mesh.blocks) {
    if (!(b.flags & kBlockUsed) || !IsConductorBlock(b)) continue;
    ConductorRecord& r = *b.conductor;
    ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
      if (!node) return;
      if (i < 0)
        fn(static_cast<NodeCore&>(*node), double(end->conductorWeight), r);
      else
        fn(static_cast<NodeCore&>(*node), double(end->side == 0 ? node->conductorWeight : node->otherWeight), r);
    });
    for (NodeCore& n : b.inner) fn(n, double(n.conductorWeight), r);
  }
}

void AddConductorLoads(SolveContext& ctx) {
  ForEachConductorNode(ctx, [](NodeCore& n, double c, ConductorRecord& r) {
    if (r.weight != 0) n.load += c * (r.v / r.weight);
  });
}

/// Loads for a pass: from nothing (restore false) or from the saved loads (restore true),
/// interface products cleared, then the conductor loads of v.
/// fn on every used vertex and edge inner node (each on its own, in parallel).
template <class Vertex, class EdgeNode>
void ForEachUsedInterfaceNode(SolveContext& ctx, Vertex&& vertex, EdgeNode&& edgeNode) {
  SolverMesh& mesh = ctx.mesh;
  ParallelForChunks(mesh.nodes.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k)
      if (mesh.nodes[k].flags & kNodeUsed) vertex(mesh.nodes[k]);
  });
  ParallelForChunks(mesh.edges.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      SolverEdge& e = mesh.edges[k];
      if ((e.flags & kEdgeUsed) && e.inner)
        for (std::int32_t i = 0; i < e.innerCount; ++i) edgeNode(e.inner[i]);
    }
  });
}

/// fn on every used vertex, edge inner node and block inner node (each on its own, in parallel).
template <class Vertex, class EdgeNode, class BlockNode>
void ForEachUsedNode(SolveContext& ctx, Vertex&& vertex, EdgeNode&& edgeNode, BlockNode&& blockNode) {
  SolverMesh& mesh = ctx.mesh;
  ForEachUsedInterfaceNode(ctx, vertex, edgeNode);
  ParallelForBlocks(mesh.blocks.size(), [&](std::size_t k) {
    if (mesh.blocks[k].flags & kBlockUsed)
      for (NodeCore& n : mesh.blocks[k].inner) blockNode(n);
  });
}

void LoadPass(SolveContext& ctx, bool restore) {
  const auto interfaceNode = [restore](ChainNode& n) {
    n.load = restore ? n.savedLoad : 0;
    n.product = 0;
  };
  ForEachUsedNode(ctx, interfaceNode, interfaceNode, [restore](NodeCore& n) { n.load = restore ? n.savedLoad : 0; });
  AddConductorLoads(ctx);
}

/// The loads saved for the last pass, which restores them, and the interface products cleared.
/// `keep` false clears the products alone, for a solve whose passes never restore the loads.
void SavePass(SolveContext& ctx, bool keep) {
  if (!keep) {
    const auto interfaceNode = [](ChainNode& n) { n.product = 0; };
    ForEachUsedInterfaceNode(ctx, interfaceNode, interfaceNode);
    return;
  }
  const auto interfaceNode = [](ChainNode& n) {
    n.savedLoad = n.load;
    n.product = 0;
  };
  ForEachUsedNode(ctx, interfaceNode, interfaceNode, [](NodeCore& n) { n.savedLoad = n.load; });
}

/// After each label's bit-1 records: the sum of value / W over them is 0.
void ProjectSeparate(SolveContext& ctx, double ConductorRecord::*field) {
  for (BlockLabelRecord& l : ctx.blockLabels) l.workSum = 0;
  for (ConductorRecord& r : ctx.conductors)
    if ((r.flags & ConductorFlag::kSeparate) && r.label && r.weight != 0) r.label->workSum += r.*field / r.weight;
  for (ConductorRecord& r : ctx.conductors)
    if ((r.flags & ConductorFlag::kSeparate) && r.label && r.label->inverseWeightSum != 0)
      r.*field -= r.label->workSum / r.label->inverseWeightSum;
}

void Solve(SolveContext& ctx, double tolerance) {
  DialogObserver observer(ctx);
  SolveLayerEquations(ctx.mesh, tolerance, observer);
}

}  // namespace

double ConductorTimeStep(const SolveContext& ctx) { return ctx.TimeStep(); }

void SolveFieldPass(SolveContext& ctx, double equationTolerance) { Solve(ctx, equationTolerance); }

namespace {

/// PrepareConductorLoads(ctx, -1), the loads saved only with `keepLoads`.
void PrepareFirstPass(SolveContext& ctx, bool keepLoads) {
  SavePass(ctx, keepLoads);
  const double dt = ConductorTimeStep(ctx);
  if (dt > 0) {
    ForEachConductorNode(ctx, [dt](NodeCore& n, double c, ConductorRecord& r) { r.z -= c * n.value / dt; });
    ProjectSeparate(ctx, &ConductorRecord::z);
  }
  AddConductorLoads(ctx);
}

}  // namespace

void PrepareConductorLoads(SolveContext& ctx, int mode) {
  if (mode < 0) {
    PrepareFirstPass(ctx, true);
    return;
  }
  LoadPass(ctx, mode > 0);
}

void MeasureConductorCurrents(SolveContext& ctx) {
  for (ConductorRecord& r : ctx.conductors)
    if (r.TakesPart()) r.m = 0;
  const double dt = ConductorTimeStep(ctx);
  // A steady layer induces no current: the measure stays 0 (finite) when the step is 0.
  if (!(dt > 0)) return;
  ForEachConductorNode(ctx, [](NodeCore& n, double c, ConductorRecord& r) { r.m += c * n.work; });
  for (ConductorRecord& r : ctx.conductors)
    if (r.TakesPart()) r.m = -r.m / dt;
  ProjectSeparate(ctx, &ConductorRecord::m);
}

void SolveWithConductors(SolveContext& ctx, double outerTolerance, double equationTolerance) {
  if (ctx.circuit) {
    SolveWithCircuit(ctx, outerTolerance, equationTolerance);
    return;
  }
  int active = 0;
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.TakesPart()) continue;
    ++active;
    r.z = r.label ? double(r.label->source.GetValue(ctx.CurrentTime(), kUnset, kUnset, kUnset)) : 0.0;
    if (r.flags & ConductorFlag::kSeparate) r.z = 0;
    r.previousZ = r.v = r.previousV = 0;
  }
  int separateLabels = 0;
  for (const BlockLabelRecord& l : ctx.blockLabels)
    if ((l.flags & BlockLabelFlag::kSeparate) && !(l.flags & BlockLabelFlag::kTotalSource)) ++separateLabels;
  const int n = 1 + active - separateLabels;
  const int d = n <= 1 ? n : n + 2;

  // Without a conductor that takes part the first pass is the only one: nothing restores its
  // loads, which are then not saved (a sweep over every block's inner nodes fewer).
  PrepareFirstPass(ctx, active > 0);
  Solve(ctx, equationTolerance);
  MeasureConductorCurrents(ctx);
  ctx.freshLayer = false;
  double sum = 0;
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.TakesPart()) continue;
    const double residual = r.z - r.m;
    r.z = residual;
    r.v = residual;
    sum += residual * residual;
  }
  if (sum == 0) return;

  PrepareConductorLoads(ctx, 0);
  Solve(ctx, equationTolerance);
  MeasureConductorCurrents(ctx);
  double total = 0, rho = 0;
  for (ConductorRecord& r : ctx.conductors) {
    if (!r.TakesPart()) continue;
    r.v = r.m;
    total += r.v * r.v;
    if (r.weight != 0) rho += r.v * r.v / r.weight;
  }
  double gamma = 0, rhoPrevious = rho;
  int pass = 3;
  double best = 1, bestPass = pass;
  if (total > 0 && rho != 0) {
    while (true) {
      PrepareConductorLoads(ctx, 0);
      Solve(ctx, equationTolerance);
      MeasureConductorCurrents(ctx);
      const double c = gamma != 0 ? gamma * rho / rhoPrevious : 0.0;
      double mv = 0;
      for (ConductorRecord& r : ctx.conductors)
        if (r.TakesPart() && r.weight != 0) mv += r.m * r.v / r.weight;
      gamma = mv / rho + 1 - c;
      if (!std::isfinite(gamma) || gamma == 0) RaiseMessageText(kMsgConductorsNotConverged, pass);
      double sumNew = 0, rhoNew = 0;
      for (ConductorRecord& r : ctx.conductors) {
        if (!r.TakesPart()) continue;
        const double zNew = r.z - (r.v - c * (r.z - r.previousZ)) / gamma;
        r.previousZ = r.z;
        r.z = zNew;
        const double vNew = r.v - ((r.v + r.m) - c * (r.v - r.previousV)) / gamma;
        r.previousV = r.v;
        r.v = vNew;
        sumNew += vNew * vNew;
        if (r.weight != 0) rhoNew += vNew * vNew / r.weight;
      }
      const double ratio = sumNew / total;
      if (!std::isfinite(ratio)) RaiseMessageText(kMsgConductorsNotConverged, pass);
      if (!(outerTolerance < ratio) || rhoNew == 0) break;
      // Conjugate gradients end within the pass estimate in exact arithmetic; beyond it the
      // iteration goes on only while it still gains, up to a hard limit.
      if (ratio < best * 0.5) {
        best = ratio;
        bestPass = pass;
      }
      if (pass + 1 >= d + 1 && (pass - bestPass > 10 || pass > d + kConductorPassLimit))
        RaiseMessageText(kMsgConductorsNotConverged, pass);
      rhoPrevious = rho;
      rho = rhoNew;
      ++pass;
    }
  }
  for (ConductorRecord& r : ctx.conductors)
    if (r.TakesPart()) r.v = r.z;
  PrepareConductorLoads(ctx, 1);
  Solve(ctx, equationTolerance);
}

}  // namespace SolverSpace
