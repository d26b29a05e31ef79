/*
 * Carries the node values from one time layer to the next and tests each layer's results. A node's
 * value holds the previous layer, work the layer being solved and rate the last accepted rate of
 * change. ChooseTimeStep compares the three and returns a signed step; AdvanceTime takes that
 * step, records the rates, moves the schedule and lets ShiftLayerValues copy work into value or
 * keep the old value for another try. The remaining functions set prescribed values and
 * time-dependent loads, check that the field level is fixed, pick output layers and stop on
 * results that are not finite.
 */
#include "solvers/common/step/layer_loop.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>

#include "common/problem_kind.h"
#include "solvers/common/equations/parallel_blocks.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "kit/format/temperature_units.h"

namespace SolverSpace {

namespace {

/// Visits every node of every used block in block order (vertices, edge inner nodes, block inner nodes).
template <class Fn>
void ForEachLayerNode(SolveContext& ctx, Fn&& fn) {
  for (SolverNode& n : ctx.mesh.nodes)
    if (n.flags & kNodeUsed) fn(static_cast<NodeCore&>(n));
  for (SolverEdge& e : ctx.mesh.edges)
    if ((e.flags & kEdgeUsed) && e.inner)
      for (std::int32_t i = 0; i < e.innerCount; ++i) fn(static_cast<NodeCore&>(e.inner[i]));
  for (SolverBlock& b : ctx.mesh.blocks)
    if (b.flags & kBlockUsed)
      for (NodeCore& n : b.inner) fn(n);
}

/// Whether a used block takes part in automatic stepping.
bool TakesPart(const SolveContext& ctx, const SolverBlock& b) {
  if (!(b.flags & kBlockUsed) || !b.label) return false;
  if (ctx.IsMagnetic()) return b.label->HasConductivity();
  return b.label->coefficientB != 0;
}

// The temperature at the point is found first, because the conductivity may depend on it.
double ConductivityAt(const BlockLabelRecord& l, double t, double x, double y) {
  const double T = l.propertyPair.TemperatureAt(x, y, t);
  return l.propertyPair.value.GetValue(t, x, y, T);
}

/// The segments of a block's boundary as pairs of consecutive nodes along each boundary edge.
template <class Fn>
void ForEachBoundarySegment(const SolverBlock& block, std::size_t limit, Fn&& fn) {
  const EdgeEnd* start = block.firstTip;
  const EdgeEnd* e = start;
  std::size_t steps = 0;
  if (!e) return;
  do {
    // The caller's limit turns a boundary that never returns to its start into an error message
    // instead of an endless loop.
    if (++steps > limit || !e->edge) RaiseMessageText(kMsgBadModelReference, "block boundary");
    const SolverEdge& edge = *e->edge;
    const NodeCore* previous = edge.First();
    // An edge with n inner nodes has n + 1 segments: with 3 inner nodes, i runs from 0 to 3 and
    // the last segment ends at Last(). Edges are walked from First() whichever side the block lies
    // on, so callers may use lengths and midpoints but not the direction.
    for (std::int32_t i = 0; i <= edge.innerCount; ++i) {
      const NodeCore* next = i < edge.innerCount ? static_cast<const NodeCore*>(edge.inner + i) : edge.Last();
      if (previous && next) fn(*previous, *next);
      previous = next;
    }
    e = NextBoundaryEnd(e);
  } while (e && e != start);
}

}  // namespace

double EdgeFixedValueAt(const SolveContext& ctx, double x, double y, const EdgeLabelRecord* record) {
  if (!record || !(record->flags & EdgeLabelFlag::kPotential)) return 0.0;
  const DataItemLinearTemperatureRO<float>& item = record->potential;
  if (item.IsFormula()) return item.GetValue(ctx.CurrentTime(), x, y, kUnset);
  double v;
  // The axisymmetric magnetic form differs from the plane one: with c0 = 1, c1 = 2, c2 = 4 at x =
  // 3, y = 2 it gives 1 + 12 + 8 = 21, where the plane form gives 1 + 6 + 8 = 15.
  if (ctx.IsMagneticAxisymmetric())
    v = double(item.c0) + double(item.c1) * x * y + double(item.c2) * y * y / 2;
  else
    v = double(item.c0) + double(item.c1) * x + double(item.c2) * y;
  return item.unit > 0 ? TemperatureToKelvin(v, item.unit) : v;
}

void ApplyFixedValues(SolveContext& ctx) {
  const double t = ctx.CurrentTime();
  const std::size_t limit = 2 * ctx.mesh.edges.size() + 1;
  for (SolverNode& node : ctx.mesh.nodes) {
    if (!node.fixed) continue;
    // A value fixed on the vertex's own label wins over those of the edges that meet there.
    if (node.label && (node.label->flags & VertexLabelFlag::kFixed)) {
      node.work = node.label->fixedValue.GetValue(t, node.x, node.y, kUnset);
      continue;
    }
    // Otherwise the vertex takes the mean of its potential edges, so edges prescribing 10 and 20
    // give 15; a fixed vertex without such an edge gets 0.
    double sum = 0;
    int count = 0;
    EdgeEnd* start = node.tip;
    EdgeEnd* e = start;
    std::size_t steps = 0;
    if (e) do {
        if (++steps > limit) RaiseMessageText(kMsgBadModelReference, "vertex ring");
        if (e->edge && (e->edge->flags & kEdgePotential)) {
          sum += EdgeFixedValueAt(ctx, node.x, node.y, e->edge->label);
          ++count;
        }
        e = e->next;
      } while (e && e != start);
    node.work = count ? sum / count : 0.0;
  }
}

void CheckFieldFixed(const SolveContext& ctx) {
  for (const SolverEdge& e : ctx.mesh.edges)
    if ((e.flags & kEdgeThirdKind) && e.label && !e.label->convection.coefficient.IsZero()) return;
  // In a transient problem the storage term ties the field to the previous layer, so one block
  // that has it is enough.
  if (ctx.IsTransient())
    for (const SolverBlock& b : ctx.mesh.blocks)
      if ((b.flags & kBlockUsed) && b.label &&
          ((b.label->coefficientA != 0 && b.label->coefficientB != 0) || b.label->HasConductivity()))
        return;
  for (const SolverNode& n : ctx.mesh.nodes)
    if (n.fixed) return;
  RaiseMessage(kMsgFieldNotFixed);
}

void UpdateTimeSources(SolveContext& ctx, double t) {
  for (BlockLabelRecord& r : ctx.blockLabels) r.source.SetContext(t, kUnset, kUnset);
  for (EdgeLabelRecord& r : ctx.edgeLabels) {
    r.surfaceLoad.SetContext(t, kUnset, kUnset);
    r.convection.SetContext(t, kUnset, kUnset);
    r.radiation.SetContext(t, kUnset, kUnset);
  }
  for (VertexLabelRecord& r : ctx.vertexLabels) r.pointLoad.SetContext(t, kUnset, kUnset);
  // sourceValue is a copy of the label's source, so it is refreshed last, once the sources stand
  // at time t.
  for (ConductorRecord& c : ctx.conductors)
    if (c.label) c.sourceValue = c.label->source.DefaultValue();
}

double ChooseTimeStep(SolveContext& ctx) {
  const TimeStepper& s = ctx.schedule;
  // With a prescribed step the result only has to be positive, which accepts the layer.
  if (s.computationStep > 0) return 1.0;
  if (!ctx.IsTransient()) return 1.0;  // a steady problem ends after its one layer
  const std::size_t limit = 2 * ctx.mesh.edges.size() + 1;
  const double t = ctx.CurrentTime();
  // Equal times mean that no step has been taken yet, so there are no rates to compare and the
  // estimate comes from material data and, outside transient electric problems, boundary segment
  // lengths.
  if (s.previousTime == s.currentTime) {
    double estimate = static_cast<double>(FLT_MAX);
    for (const SolverBlock& b : ctx.mesh.blocks) {
      if (!(b.flags & kBlockUsed) || !b.label) continue;
      const BlockLabelRecord& l = *b.label;
      const double k = std::max(l.xProperty, l.yProperty);
      if (ctx.Kind() == ProblemKind::TransientElectric) {
        const double c = std::max(l.secondProperty[0], l.secondProperty[1]);
        if (k != 0 && c != 0) estimate = std::min(estimate, k / c);
        continue;
      }
      if (!TakesPart(ctx, b)) continue;
      if (!ctx.IsMagnetic() && double(l.coefficientA) * l.coefficientB == 0) continue;
      if (k == 0) continue;
      ForEachBoundarySegment(b, limit, [&](const NodeCore& p, const NodeCore& q) {
        const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
        const double l2 = dx * dx + dy * dy;
        double candidate;
        if (ctx.IsMagnetic()) {
          const double sigma = ConductivityAt(l, t, (double(p.x) + q.x) / 2, (double(p.y) + q.y) / 2);
          // Leaves the lambda only: this segment is skipped and the walk goes on.
          if (!(sigma > 0)) return;
          candidate = l.coefficientA * sigma * l2 / k * 0.25;
        } else {
          // The shortest segment governs within a block: for dx = 3, dy = 4, l2 is 25, and with
          // coefficients 2 and 1 and k = 5 the candidate is 2 * 1 * 25 / 5 * 0.25 = 2.5.
          candidate = double(l.coefficientA) * l.coefficientB * l2 / k * 0.25;
        }
        estimate = std::min(estimate, candidate);
      });
    }
    if (!(estimate > 0) || !std::isfinite(estimate)) RaiseMessageText(kMsgTimeStepNotPositive, estimate);
    // The first estimate stays as the floor for all later automatic steps.
    ctx.minimumStep = estimate;
    return estimate;
  }
  const double dt = s.currentTime - s.previousTime;
  // The scale must be complete before the second walk, which uses it to leave out nodes whose
  // change is too small to judge.
  double scale = 0;
  for (SolverBlock& b : ctx.mesh.blocks)
    if (TakesPart(ctx, b))
      ForEachBoundaryNode(b, [&](ChainNode* n, EdgeEnd*, std::int32_t) {
        if (n) scale = std::max(scale, (std::fabs(n->work) + std::fabs(n->value)) / 2);
      });
  double sum = 0;
  int visits = 0;
  for (SolverBlock& b : ctx.mesh.blocks)
    if (TakesPart(ctx, b))
      ForEachBoundaryNode(b, [&](ChainNode* n, EdgeEnd*, std::int32_t) {
        if (!n || !(std::fabs(n->work - n->value) > scale * 1e-4)) return;
        const double fresh = (n->work - n->value) / dt, old = n->rate;
        ++visits;
        // The relative change of rate lies between 0 and 2: a fresh rate of 3 against an old one
        // of 1 gives 2 * 2 / 4 = 1. A node with a zero rate adds nothing here but still counts in
        // visits, which lowers the mean.
        if (fresh != 0 && old != 0) sum += std::fabs(fresh - old) * 2 / (std::fabs(fresh) + std::fabs(old));
      });
  const double mean = visits ? sum / visits : 0.0;
  double step;
  // The smoother the solution, the longer the step: with dt = 0.4, means of 0.05, 0.15, 0.3 and
  // 0.5 give 0.8, 0.4, 0.2 and -0.2, the last rejecting the layer.
  if (mean < 0.1)
    step = 2 * dt;
  else if (mean < 0.2)
    step = dt;
  else if (mean < 0.4)
    step = 0.5 * dt;
  else
    step = -0.5 * dt;
  // At the floor even a rejection becomes a positive step; otherwise a layer that cannot be
  // refined further would be repeated without end.
  if (std::fabs(step) <= ctx.minimumStep) return ctx.minimumStep;
  return step;
}

void AdvanceTime(SolveContext& ctx, double d) {
  TimeStepper& s = ctx.schedule;
  // Read before Advance changes the times. Before the first step nothing has been solved, so the
  // initial values must not be overwritten by work.
  const bool moved = s.previousTime != s.currentTime;
  if (s.computationStep <= 0 && moved && d > 0) {
    const double dt = s.currentTime - s.previousTime;
    for (SolverBlock& b : ctx.mesh.blocks)
      if (TakesPart(ctx, b))
        ForEachBoundaryNode(b, [&](ChainNode* n, EdgeEnd*, std::int32_t) {
          // Must come before ShiftLayerValues, which sets value to work and would make every
          // difference zero.
          if (n) n->rate = (n->work - n->value) / dt;
        });
  }
  s.Advance(d);
  if (moved) ShiftLayerValues(ctx, d >= 0);
}

void ShiftLayerValues(SolveContext& ctx, bool accepted) {
  ForEachLayerNode(ctx, [&](NodeCore& n) {
    n.load = 0;
    // After a rejection value stays as it was, so the shorter step starts again from the same
    // layer.
    if (accepted) n.value = n.work;
  });
  for (SolverBlock& b : ctx.mesh.blocks) {
    if (!(b.flags & kBlockUsed)) continue;
    b.factor.Clear();
    b.boundaryInner.clear();
    b.boundaryBoundary.clear();
  }
  ctx.mesh.vertexFactor.Clear();
  // Makes the next SolveStep rebuild the conductor sums and choose its place in the linked input
  // as for a new layer.
  ctx.freshLayer = true;
}

bool IsOutputLayer(const TimeStepper& s) {
  if (s.outputInterval == 0) return true;
  const double tolerance = (s.currentTime - s.previousTime) * 1.1920928955078125e-6;
  if (s.currentTime > s.endTime - tolerance) return true;
  if (s.computationStep > 0) {
    const double near = 0.1 * s.computationStep;
    if (!(s.currentTime > s.outputStart - near)) return false;
    const double interval = s.outputInterval;
    // The distance to the nearest output time counts from both sides: with step 0.1, start 0 and
    // interval 0.5, time 0.4999 leaves 0.4999, whose distance 0.0001 is below near = 0.01.
    const double r = std::fabs(std::fmod(s.currentTime - s.outputStart, interval));
    return std::min(r, interval - r) < near;
  }
  return s.currentTime > s.outputStart - tolerance;
}

void CheckSolutionFinite(const SolveContext& ctx) {
  const SolverMesh& mesh = ctx.mesh;
  // Several threads may clear the flag at once, hence the atomic; it is never set back to true, so
  // their order does not matter, and the message is raised after all passes have ended.
  std::atomic<bool> finite = true;
  ParallelForChunks(mesh.nodes.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const SolverNode& n = mesh.nodes[k];
      if ((n.flags & kNodeUsed) && !std::isfinite(n.work)) finite = false;
    }
  });
  ParallelForChunks(mesh.edges.size(), [&](std::size_t begin, std::size_t end) {
    for (std::size_t k = begin; k < end; ++k) {
      const SolverEdge& e = mesh.edges[k];
      if ((e.flags & kEdgeUsed) && e.inner)
        for (std::int32_t i = 0; i < e.innerCount; ++i)
          if (!std::isfinite(e.inner[i].work)) finite = false;
    }
  });
  ParallelForBlocks(mesh.blocks.size(), [&](std::size_t k) {
    const SolverBlock& b = mesh.blocks[k];
    if (b.flags & kBlockUsed)
      for (const NodeCore& n : b.inner)
        if (!std::isfinite(n.work)) finite = false;
  });
  if (!finite) RaiseMessage(kMsgSolutionNotFinite);
}

}  // namespace SolverSpace
