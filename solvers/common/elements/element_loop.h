#pragma once
// The element loop of one block that the linear and the nonlinear scalar assembly share: every
// edge item with its one (boundary segment) or two triangles, the triangles' couplings summed
// into the node diagonals, the edge coupling and, on boundary segments, the auxiliary boundary
// matrix; then the edge's source and magnetisation loads. What a triangle contributes is the
// caller's: its coupling g and boundary term a, and the further terms of its loads.

#include <cmath>
#include <cstdint>

#include "common/problem_kind.h"
#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/elements/edge_loads.h"
#include "solvers/common/elements/element_geometry.h"
#include "solvers/common/mesh/solver_mesh.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

/// One edge item of the loop and what its triangles share.
struct ElementEdge {
  EdgeItem& item;
  bool segment;          ///< a boundary segment: one triangle, both ends on the ring
  NodeCore& t;
  NodeCore& u;
  ChainNode* tc;         ///< the ring records of a segment's ends (null on inner edges)
  ChainNode* uc;
  double wEdge;          ///< the edge's inverse mean radius (axisymmetric magnetic kinds), else 1
  double rate;           ///< the capacity rate of the edge (transient kinds)
  int triangles;
  Triangle tri[2];
  double gSum = 0, mSum = 0, wSum = 0;
};

/// A triangle's coupling between t and u and its term of the auxiliary boundary matrix (used on
/// boundary segments when finite).
struct ElementTerms {
  double g = 0;
  double a = 0;
};

/// Adds a triangle's capacity term m to the diagonals and the edge coupling, mv to the loads and
/// the term's share to the auxiliary boundary matrix of a segment.
inline void AddCapacityTerm(ElementEdge& e, double m, double mv) {
  e.t.diagA += m;
  e.u.diagA += m;
  e.mSum += m;
  e.t.load += mv;
  e.u.load += mv;
  if (e.segment) {
    e.tc->auxChain += m / 2;
    e.tc->diagB += m / 2;
    e.uc->diagB += m / 2;
  }
}

/// Runs the element loop of a block. element(edge, k, triangle, w) gives the terms of triangle k
/// (k = 0 on the side of the item's second half-edge) of weight w; after(edge, triangle, w) then
/// adds its further terms (capacity, time or source terms: mSum takes what joins the edge
/// coupling). edgeSources: whether the block's source density is loaded edge by edge.
/// A boundary segment whose ends are not on the ring raises kMsgCorruptMesh.
template <typename Element, typename After>
void RunElementLoop(const AssemblyContext& ctx, const BlockCoefficients& coef, SolverBlock& block, bool edgeSources,
                    Element&& element, After&& after) {
  constexpr float kOneThirdF = 1.0f / 3.0f;
  const bool magnetic = ctx.Magnetic();
  const bool axi = ctx.axisymmetric;
  const std::uint16_t flags = coef.flags;
  const bool polar = (flags & kBlockPolar) != 0;
  const bool capacity = ctx.transient && ctx.kind != ProblemKind::TransientElectric;
  const double blockRate = capacity && !magnetic ? coef.cB / ctx.dt : 0.0;
  const SourceMode smode = (flags & kBlockSource) ? coef.source.mode : SourceMode::None;
  const bool magnetisation = magnetic && (flags & kBlockMagnetisation) && coef.magnetisationAt;
  const bool sourceRadialScale = axi && ((flags & kBlockInverseRadius) || coef.pairNonzero);

  ChainNode* ringBegin = block.ring.data();
  ChainNode* ringEnd = ringBegin + block.ring.size();
  auto asRing = [&](NodeCore* n) -> ChainNode* {
    if (n < ringBegin || n >= ringEnd)
      throw SolverMessage(kMsgCorruptMesh, "AssembleBlock", "boundary segment outside the ring");
    return static_cast<ChainNode*>(n);
  };

  std::int32_t index = 0;
  const std::int32_t segments = block.segmentCount;
  block.items.ForEach([&](EdgeItem& item) {
    const bool segment = index++ < segments;
    NodeCore* tp = item.half[1].far;
    NodeCore* up = item.half[0].far;
    if (!tp || !up) throw SolverMessage(kMsgCorruptMesh, "AssembleBlock", "edge item without end nodes");
    NodeCore& t = *tp;
    NodeCore& u = *up;

    // Radial weight of the edge (magnetic kinds) or of each triangle (other kinds).
    float rm = 0;
    double wEdge = 1;
    if (axi && magnetic) {
      rm = (t.y + u.y) * 0.5f;
      wEdge = rm == 0 ? 0.0 : 1.0 / static_cast<double>(rm);
    }
    auto weightOf = [&](const Triangle& tr) -> double {
      if (!axi) return 1.0;
      if (magnetic) return wEdge;
      return static_cast<double>((t.y + u.y + tr.v->y) * kOneThirdF);
    };
    double rate = blockRate;
    if (capacity && magnetic) rate = coef.conductivityAtMidpoint ? coef.conductivityAtMidpoint(t, u) / ctx.dt : 0.0;

    ElementEdge e{item,   segment, t, u, segment ? asRing(tp) : nullptr, segment ? asRing(up) : nullptr,
                  wEdge,  rate,    segment ? 1 : 2, {},   0, 0, 0};
    for (int k = 0; k < e.triangles; ++k) {
      const HalfEdge* sideHalf = &item.half[k == 0 ? 1 : 0];
      Triangle& tr = e.tri[k];
      tr = MakeTriangle(t, u, sideHalf);
      const double w = weightOf(tr);
      const ElementTerms terms = element(e, k, tr, w);
      t.diagA += terms.g;
      u.diagA += terms.g;
      e.gSum += terms.g;
      e.wSum += tr.W;
      if (segment && std::isfinite(terms.a)) {
        e.tc->diagB += terms.a;
        e.uc->diagB += terms.a;
        e.tc->auxChain -= terms.a;
      }
      after(e, tr, w);
    }
    if (segment) e.tc->opChain += -e.gSum + e.mSum;
    else item.coupling += -e.gSum + e.mSum;

    // Source density on this edge.
    if (edgeSources)
      AddEdgeSourceLoad(coef, smode, EdgeSourceForm{axi, magnetic, sourceRadialScale}, t, u, e.tri, e.triangles,
                        e.wSum, wEdge);

    // Magnetisation: boundary segments always, inner edges only in polar axes.
    if (magnetisation && (segment || polar)) AddEdgeMagnetisationLoad(coef, polar, t, u, e.tri, e.triangles);
  });
}

}  // namespace SolverSpace
