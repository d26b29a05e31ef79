// The nonlinear element matrices: the tangent operator at the iterate and, in the loads, the
// residual of the iterate (sources minus the internal terms of the iterate).

#include <cmath>

#include "data/curves/curve_table.h"
#include "common/problem_kind.h"
#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/elements/element_geometry.h"
#include "solvers/common/elements/element_loop.h"
#include "solvers/common/labels/label_records.h"
#include "solvers/common/mesh/solver_message.h"
#include "solvers/nonlinear/skeleton/nonlinear_solver.h"

namespace SolverSpaceNL {

using namespace SolverSpace;

namespace {

constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kOneTwentyFourth = 0.041666666666666664;
constexpr double kOneFortyEighth = 1.0 / 48.0;

[[noreturn]] void Corrupt(const char* what) { throw SolverMessage(kMsgCorruptMesh, "AssembleBlock", what); }

/// Field strength components of a kind-9 triangle for node values (single precision as stored).
void FieldOf(const Triangle& tr, double at, double au, double av, double& g1, double& g2) {
  // The differences are formed in double and only then rounded, so a small difference between
  // large potentials keeps its digits. AssembleBlock relies on g1 going with y differences and g2
  // with x differences.
  const float W = static_cast<float>(tr.W);
  const float a = static_cast<float>(tr.dyt * static_cast<float>(au - av));
  const float b = static_cast<float>(tr.dyu * static_cast<float>(at - av));
  const float c = static_cast<float>(tr.dxt * static_cast<float>(au - av));
  const float d = static_cast<float>(tr.dxu * static_cast<float>(at - av));
  g1 = static_cast<float>(static_cast<float>(a - b) / W);
  g2 = static_cast<float>(static_cast<float>(c - d) / W);
}

}  // namespace

// Takes the gradient of the linear interpolation over the triangle relative to v, so bx is the
// derivative along y and by is minus the derivative along x. Planar example: v = (0,0), t = (1,0),
// u = (0,1) with the values 0, 2, 3 give D = 1, bx = 3 and by = -2.
void ElementFluxDensity(bool axisymmetric, const NodeCore& t, const NodeCore& u, const NodeCore& v, double& bx,
                        double& by) {
  const double dxt = double(t.x) - v.x, dyt = double(t.y) - v.y;
  const double dxu = double(u.x) - v.x, dyu = double(u.y) - v.y;
  const double D = dyu * dxt - dxu * dyt;
  double at = t.accumulated, au = u.accumulated, av = v.accumulated;
  if (axisymmetric) {
    // In the axisymmetric case the iterate is first divided by the distance y from the axis; a
    // node on the axis gets 0 instead of a division by zero.
    at = t.y != 0 ? at / t.y : 0.0;
    au = u.y != 0 ? au / u.y : 0.0;
    av = v.y != 0 ? av / v.y : 0.0;
  }
  bx = ((au - av) * dxt - (at - av) * dxu) / D;
  by = ((au - av) * dyt - (at - av) * dyu) / D;
  if (axisymmetric) {
    const double ys = double(t.y) + u.y + v.y;
    if (ys != 0) bx += (at + au + av) / ys;
  }
}

void ClearFixedRingCouplings(SolverBlock& block) {
  // A ring over N items may take at most 2N + 2 steps; with 10 items the 23rd step raises the
  // corrupt-mesh message instead of looping for ever. A null next also ends the walk.
  const std::int64_t bound = 2 * static_cast<std::int64_t>(block.itemCount) + 2;
  for (ChainNode& p : block.ring) {
    if (!p.fixed || !p.ring) continue;
    HalfEdge* h = p.ring;
    std::int64_t steps = 0;
    do {
      if (++steps > bound) Corrupt("ring does not close");
      ItemOf(h)->coupling = 0;
      h = h->next;
    } while (h && h != p.ring);
  }
}

void AssembleBlock(const AssemblyContext& ctx, const BlockCoefficients& coef, const BlockLabelRecord& label,
                   SolverBlock& block) {
  using namespace BlockLabelFlag;
  const int kind = ctx.kind;
  const bool magnetic = ctx.Magnetic();
  const bool axi = ctx.axisymmetric;
  const std::uint16_t flags = coef.flags;
  const bool polar = (flags & kBlockPolar) != 0;
  // Transient electric problems carry the time step in ex and ey or in an explicit division by
  // ctx.dt, so the capacity term of the second callback is left to the other transient kinds.
  const bool capacity = ctx.transient && kind != ProblemKind::TransientElectric;
  const bool propertyCurve = (label.flags & kCurve) != 0;
  const bool secondCurve = (label.flags & kSecondCurve) != 0;
  const bool sourceCurve = (label.flags & kSourceCurve) != 0 && !magnetic;
  // The test is negated so that a NaN step fails too, since every comparison with NaN is false.
  if ((capacity || kind == ProblemKind::TransientElectric) && !(ctx.dt > 0 && std::isfinite(ctx.dt)))
    throw SolverMessage(kMsgNonFinite, "AssembleBlock", "time step is not positive");

  // Constant coefficients: alpha weights products of x differences, beta those of y.
  const float alpha0 = magnetic ? coef.kx : coef.ky;
  // The x derivative on a linear triangle is made of y differences, so kx normally weights the y
  // products. For a magnetic potential bx is the derivative along y, which puts kx on the x
  // products.
  const float beta0 = magnetic ? coef.ky : coef.kx;
  double ex = 0, ey = 0;
  if (kind == ProblemKind::TransientElectric) {
    ex = coef.kx / ctx.dt;
    ey = coef.ky / ctx.dt;
  }
  const SourceMode smode = (flags & kBlockSource) ? coef.source.mode : SourceMode::None;

  RunElementLoop(
      ctx, coef, block, !sourceCurve,
      [&](ElementEdge& e, int, Triangle& tr, double w) {
        NodeCore& t = e.t;
        NodeCore& u = e.u;
        const double st = t.accumulated, su = u.accumulated;
        // The internal term of a coupling g on the iterate's difference d.
        auto internal = [&](double g, double d) {
          // Both ends get the same amount with opposite signs: g = 2 and d = 3 lower t.load by 6
          // and raise u.load by 6.
          t.load -= g * d;
          u.load += g * d;
        };
        const double sv = tr.v->accumulated;
        float c = 1, s = 0;
        const bool axes = polar && PolarAxes(t, u, *tr.v, c, s);
        const float ddx = tr.dxu - tr.dxt, ddy = tr.dyu - tr.dyt;
        const double L2 = double(ddx) * ddx + double(ddy) * ddy;
        double g = 0, a = 0;
        if (kind == ProblemKind::TransientElectric) {
          if (axes) RotateTriangle(tr, c, s);
          const double P = double(tr.dxt) * tr.dxu + double(tr.dyt) * tr.dyu;
          double g1, g2;
          FieldOf(tr, st, su, sv, g1, g2);
          const double E2 = g1 * g1 + g2 * g2;
          const double dt_ = st - t.value, du = su - u.value, dv = sv - tr.v->value;
          double ge, ae;
          if (!propertyCurve) {
            ge = w * (ey * tr.dxt * tr.dxu + ex * tr.dyt * tr.dyu) / (2 * tr.W);
            ae = tr.W * w / (3 * ((double(ddx) * ddx) / ex + (double(ddy) * ddy) / ey));
            internal(ge, dt_ - du);
          } else {
            double f = 0, fp = 0;
            EvaluateCurveAtSquaredMagnitude(label.propertyCurve, f, fp, E2);
            const double eps = f, epsp = fp;
            ge = P * eps * w / (2 * tr.W * ctx.dt);
            internal(ge, dt_ - du);
            double h1, h2;
            FieldOf(tr, dt_, du, dv, h1, h2);
            // The curve's derivative pairs the field of the change (h1, h2) with one node and the
            // field of the iterate (g1, g2) with the other. Half the sum of both pairings gives a
            // symmetric coupling, which one number per edge can hold.
            ge += ((tr.dxu * h2 + tr.dyu * h1) * (tr.dyt * g1 + tr.dxt * g2) +
                   (tr.dxt * h2 + tr.dyt * h1) * (tr.dxu * g2 + tr.dyu * g1)) *
                  epsp * w / (2 * tr.W * ctx.dt);
            ae = ((h1 * h1 + h2 * h2) * epsp / 2 + eps) * w * tr.W / (3 * L2 * ctx.dt);
          }
          double gs, as;
          if (!secondCurve) {
            gs = w * (double(coef.sy) * tr.dxt * tr.dxu + double(coef.sx) * tr.dyt * tr.dyu) / (2 * tr.W);
            as = (double(coef.sx) + coef.sy) * w * tr.W / (6 * L2);
            internal(gs, st - su);
          } else {
            double sg = 0, sgp = 0;
            EvaluateCurveAtSquaredMagnitude(label.secondCurve, sg, sgp, E2);
            gs = P * sg * w / (2 * tr.W);
            internal(gs, st - su);
            gs += sgp * w * (tr.dxt * g2 + tr.dyt * g1) * (tr.dxu * g2 + tr.dyu * g1) / tr.W;
            as = (sgp * E2 / 2 + sg) * w * tr.W / (3 * L2);
          }
          g = ge + gs;
          a = ae + as;
        } else if (!propertyCurve) {
          const float alpha = alpha0, beta = beta0;
          if (axes && alpha != beta) RotateTriangle(tr, c, s);
          else if (axes) { tr.c = c; tr.s = s; }
          g = w * (static_cast<double>(alpha) * tr.dxt * tr.dxu + static_cast<double>(beta) * tr.dyt * tr.dyu) * 0.5 /
              tr.W;
          internal(g, st - su);
          if (e.segment) {
            const float bracket = 3.0f * ((ddy * ddy) / alpha + (ddx * ddx) / beta);
            a = tr.W * w / static_cast<double>(bracket);
          }
        } else if (magnetic) {
          if (axes) { tr.c = c; tr.s = s; }
          const double P = double(tr.dxt) * tr.dxu + double(tr.dyt) * tr.dyu;
          double bx, by;
          ElementFluxDensity(axi, t, u, *tr.v, bx, by);
          const double B2 = bx * bx + by * by;
          double nu = 0, nup = 0;
          EvaluateCurveRatioAndDerivative(label.propertyCurve, nu, nup, B2);
          g = P * nu * w / (2 * tr.W);
          // The load needs the secant coupling, so this call stands before the slope term joins g.
          // With the tangent value in the load, the iteration would settle on a different
          // solution.
          internal(g, st - su);
          // The Newton term from the slope of nu over B2. With a right angle at v (dxt = dyu = 1,
          // dyt = dxu = 0) P and the secant part are 0, yet bx = 2, by = 1, nup = 0.1 and w = tr.W
          // = 1 add 0.2.
          g += (tr.dxu * bx + tr.dyu * by) * (tr.dxt * bx + tr.dyt * by) * nup * w / tr.W;
          a = (nup * B2 / 2 + nu) * w * tr.W / (3 * L2);
        } else {
          // Temperature-dependent conductivity: the coefficient of the iterate (fixed point).
          if (axes) { tr.c = c; tr.s = s; }
          const double P = double(tr.dxt) * tr.dxu + double(tr.dyt) * tr.dyu;
          double kval = 0, kslope = 0;
          // The curve is read at the mean of the three nodes: 330 for 300, 330 and 360. kslope
          // enters neither g nor a.
          EvaluateCurveWithSlope(label.propertyCurve, kval, kslope, (st + su + sv) / 3);
          g = P * kval * w / (2 * tr.W);
          internal(g, st - su);
          a = kval * w * tr.W / (3 * L2);
        }
        return ElementTerms{g, a};
      },
      [&](ElementEdge& e, const Triangle& tr, double w) {
        NodeCore& t = e.t;
        NodeCore& u = e.u;
        const double st = t.accumulated, su = u.accumulated, sv = tr.v->accumulated;
        if (capacity && e.rate != 0) {
          double cap = coef.cA;
          if (secondCurve) {
            double v = 0, slope = 0;
            EvaluateCurveWithFallingSlope(label.secondCurve, v, slope, (st + su + sv) / 3);
            cap = v;
          }
          const double m = cap * w * e.rate * tr.W * kOneTwentyFourth;
          // Both ends get the same load, m times the sum of their two changes. A node's own change
          // comes in again through its other edge of the triangle, so its diagonal share is twice
          // the coupling.
          AddCapacityTerm(e, m, m * ((t.value - st) + (u.value - su)));
        }
        if (sourceCurve && smode != SourceMode::None) {
          float q = 0, qp = 0;
          label.source.GetCurveValueAndSlope(&q, &qp, (st + su + sv) / 3, false);
          const double Qp = qp > 0 ? 0.0 : double(qp);  // a rising source is taken as a load only
          // Met once from each of its three edges, a triangle hands out tr.W / 2 times q in all: q
          // = w = 1 and tr.W = 24 give 2 per node and edge, 12 together.
          const double l = double(q) * w * tr.W * kOneTwelfth;
          t.load += l;
          u.load += l;
          const double n = Qp * w * tr.W * kOneTwentyFourth;
          // With positive w and tr.W, n is at most 0, so subtracting it strengthens the diagonal:
          // a slope of -2 with w = 1 and tr.W = 24 gives n = -2 and adds 2.
          t.diagA -= n;
          u.diagA -= n;
          e.mSum -= n;
          if (e.segment) {
            e.tc->diagB -= n;
            e.uc->diagB -= n;
            e.tc->auxChain -= n;
          }
        }
      });
}

}  // namespace SolverSpaceNL
