// Edge conditions of the nonlinear solver: fixed values into the iterate, the convection in
// residual form and the radiation flux e (Tr^4 - T^4) linearised by Newton's method.

#include <cmath>
#include <vector>

#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/step/conditions.h"
#include "solvers/common/step/layer_loop.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"

namespace SolverSpaceNL {

using namespace SolverSpace;

double RadiationStartValue(double ambient) {
  const double a4 = ambient * ambient * ambient * ambient;
  return a4 >= 1e12 ? 1.1 * std::fabs(ambient) : 1100.0;
}

void SetEdgeFixedValues(SolveContext& ctx, SolverEdge& edge) {
  for (std::int32_t i = 0; i < edge.innerCount; ++i) {
    ChainNode& n = edge.inner[i];
    n.accumulated = EdgeFixedValueAt(ctx, n.x, n.y, edge.label);
    n.work = 0;
  }
}

void ApplyEdgeConditions(SolveContext& ctx, SolverEdge& edge) {
  SolverSpace::ApplyEdgeConditions(ctx, edge);
  if (!(edge.flags & kEdgeThirdKind) || (edge.flags & kEdgePotential) || !edge.label || !edge.inner) return;
  SolverNode* first = edge.First();
  SolverNode* last = edge.Last();
  if (!first || !last) return;
  const std::int32_t n = edge.innerCount;
  // The chain F, N0 .. N(n-1), L on the real nodes (the linear pass has copied its entries back).
  std::vector<ChainNode*> chain(static_cast<std::size_t>(n) + 2);
  chain[0] = first;
  for (std::int32_t i = 0; i < n; ++i) chain[static_cast<std::size_t>(i) + 1] = edge.inner + i;
  chain.back() = last;
  // The operator and auxiliary couplings of segment (i-1, i).
  auto couplings = [&](std::size_t i, double*& op, double*& aux) {
    if (i == 1) {
      op = &edge.opEndCoupling;
      aux = &edge.auxCoupling;
    } else {
      op = &edge.inner[i - 2].opChain;
      aux = &edge.inner[i - 2].auxChain;
    }
  };
  const double time = ctx.CurrentTime();
  const bool axi = ctx.IsAxisymmetric();
  struct Segment {
    double l, h, e, tr;
  };
  std::vector<Segment> seg(chain.size());
  for (std::size_t i = 1; i < chain.size(); ++i) {
    const ChainNode& a = *chain[i - 1];
    const ChainNode& b = *chain[i];
    const double mx = (double(a.x) + b.x) / 2, my = (double(a.y) + b.y) / 2;
    Segment& s = seg[i];
    s.l = std::hypot(double(b.x) - a.x, double(b.y) - a.y);
    if (axi) s.l *= double(a.y) / 2 + double(b.y) / 2;
    s.h = edge.label->convection.coefficient.GetValue(time, mx, my, kUnset);
    // The emissivity item gives emissivity times the Stefan-Boltzmann constant: no further factor.
    s.e = edge.label->radiation.emissivity.GetValue(time, mx, my, kUnset);
    s.tr = edge.label->radiation.ambient.GetValue(time, mx, my, kUnset);
  }
  // Convection in residual form: the linear pass gave the operator and the ambient loads; the
  // internal term uses the iterate from before any start value.
  for (std::size_t i = 1; i < chain.size(); ++i) {
    ChainNode& a = *chain[i - 1];
    ChainNode& b = *chain[i];
    const double c = seg[i].l * seg[i].h * double(0.33333334f);
    a.load -= (a.accumulated + b.accumulated / 2) * c;
    b.load -= (a.accumulated / 2 + b.accumulated) * c;
  }
  // Start values on a layer's first pass; a fixed end keeps its prescribed value.
  if (ctx.freshLayer)
    for (std::size_t i = 1; i < chain.size(); ++i) {
      const double k = RadiationStartValue(seg[i].tr);
      if (!chain[i - 1]->fixed) chain[i - 1]->accumulated = k;
      if (!chain[i]->fixed) chain[i]->accumulated = k;
    }
  for (std::size_t i = 1; i < chain.size(); ++i) {
    if (seg[i].e == 0) continue;
    ChainNode& na = *chain[i - 1];
    ChainNode& nb = *chain[i];
    double a = na.accumulated, b = nb.accumulated;
    if (a == 0 && b == 0) a = b = 1;
    const double O = seg[i].l * seg[i].e * 0.03333333333333333;
    const double a2 = a * a, b2 = b * b, a3 = a2 * a, b3 = b2 * b;
    const double da = (20 * a3 + 12 * a2 * b + 6 * a * b2 + 2 * b3) * O;
    const double db = (20 * b3 + 12 * a * b2 + 6 * a2 * b + 2 * a3) * O;
    na.diagB += da;
    na.diagA += da;
    nb.diagB += db;
    nb.diagA += db;
    if (!na.fixed && !nb.fixed) {
      double *op, *aux;
      couplings(i, op, aux);
      const double cab = (4 * a3 + 6 * a2 * b + 6 * a * b2 + 4 * b3) * O;
      *op += cab;
      *aux += cab;
    }
    const double tr4 = seg[i].tr * seg[i].tr * seg[i].tr * seg[i].tr;
    na.load += (15 * tr4 - (5 * a2 * a2 + 4 * a3 * b + 3 * a2 * b2 + 2 * a * b3 + b2 * b2)) * O;
    nb.load += (15 * tr4 - (5 * b2 * b2 + 4 * a * b3 + 3 * a2 * b2 + 2 * a3 * b + a2 * a2)) * O;
  }
}

void ApplyFixedValues(SolveContext& ctx) {
  SolverSpace::ApplyFixedValues(ctx);
  for (SolverNode& node : ctx.mesh.nodes) {
    if (!node.fixed) continue;
    node.accumulated = node.work;
    node.work = 0;
  }
}

}  // namespace SolverSpaceNL
