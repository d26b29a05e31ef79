/*
 * Builds one block's element matrices: AssembleBlock hands RunElementLoop two callbacks that give
 * each triangle's terms, and the loop sums them into nodes and edge items. ResolveBlockSource
 * belongs before it, since its result is part of the coefficients. For imported coefficients,
 * ReadBlockElementTable must run before assembly, which reaches the values through slot pointers
 * in the half-edges, and ReleaseBlockElementTable after it. Time terms read the previous values
 * from the nodes, so these must still be there during assembly.
 */
#include "solvers/common/elements/assemble_block.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "common/problem_kind.h"
#include "platform/base/io/file_exception.h"
#include "solvers/common/elements/element_geometry.h"
#include "solvers/common/elements/element_loop.h"
#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kOneTwelfth = 1.0 / 12.0;
constexpr double kOneTwentyFourth = 1.0 / 24.0;
constexpr double kOneFortyEighth = 1.0 / 48.0;

[[noreturn]] void Corrupt(const char* what) { throw SolverMessage(kMsgCorruptMesh, "AssembleBlock", what); }

}  // namespace

// The tests run in order of precedence: a coupled circuit on a conducting label zeroes S even for
// a total current. Past the Pointwise return, a block has a total current, a conducting label or
// both.
BlockSource ResolveBlockSource(const BlockSourceInputs& in) {
  BlockSource out;
  if (!(in.blockFlags & kBlockSource)) return out;
  if (!(in.blockFlags & kBlockTotalCurrent) && !in.pairNonzero) {
    out.mode = SourceMode::Pointwise;
    return out;
  }
  double S = in.sourceConstant;
  out.mode = SourceMode::Uniform;
  if (in.circuit && in.pairNonzero) {
    S = 0;
  } else if (in.blockFlags & kBlockTotalCurrent) {
    // A total current becomes a density: 10 over an area of 0.002 gives 5000. An induced block or
    // a zero area gives 0.
    if (in.blockFlags & kBlockInduced) S = 0;
    else S = in.conductorArea != 0 ? S / in.conductorArea : 0;
  } else if (in.pairNonzero) {
    // S is here a factor that AddEdgeSourceLoad multiplies by the conductivity at each edge
    // midpoint.
    out.mode = SourceMode::ConductivityWeighted;
    if (in.ownConductorLabel) {
      // With S = 12, weight 2 and inverse sum 3, S becomes 2 before the division by 2 pi or the
      // depth; a zero product gives 0.
      const double d = in.conductorWeight * in.inverseWeightSum;
      S = d != 0 ? S / d : 0;
    }
    S /= in.axisymmetric ? 2 * kPi : in.depthFactor;
  }
  out.value = S;
  return out;
}

void AssembleBlock(const AssemblyContext& ctx, const BlockCoefficients& coef, SolverBlock& block) {
  const int kind = ctx.kind;
  const bool magnetic = ctx.Magnetic();
  const std::uint16_t flags = coef.flags;
  const bool perTriangle = (flags & kBlockPerTriangle) != 0;
  const bool polar = (flags & kBlockPolar) != 0;
  const bool capacity = ctx.transient && kind != ProblemKind::TransientElectric;
  // The negated comparison also catches a NaN step, before anything is divided by it.
  if ((capacity || kind == ProblemKind::TransientElectric) && !(ctx.dt > 0 && std::isfinite(ctx.dt)))
    throw SolverMessage(kMsgNonFinite, "AssembleBlock", "time step is not positive");

  // Coefficients: alpha weights products of x differences, beta those of y differences.
  float kxp = coef.kx, kyp = coef.ky;
  double ex = 0, ey = 0;
  // The main property is divided by the step and the second is not. ex and ey keep the divided
  // part alone, because that part also acts on the previous values in the load.
  if (kind == ProblemKind::TransientElectric) {
    const float inv = static_cast<float>(1.0 / ctx.dt);
    ex = static_cast<double>(coef.kx * inv);
    ey = static_cast<double>(coef.ky * inv);
    kxp = coef.kx * inv + coef.sx;
    kyp = coef.ky * inv + coef.sy;
  }
  // Shape function gradients in x come from y differences, so kx goes with the y products; the
  // magnetic kinds swap the two.
  const float alpha0 = magnetic ? kxp : kyp;
  const float beta0 = magnetic ? kyp : kxp;

  RunElementLoop(
      ctx, coef, block, true,
      [&](ElementEdge& e, int k, Triangle& tr, double w) {
        NodeCore& t = e.t;
        NodeCore& u = e.u;
        float alpha = alpha0, beta = beta0;
        if (perTriangle) {
          if (kind == ProblemKind::DcConduction) {
            // The triangle at k = 0 lies beside half[1], whose far node is t, so it takes the
            // conductivity at u; the other takes t.
            const NodeCore& at = k == 0 ? u : t;
            const float sigma = coef.conductivityAtNode ? static_cast<float>(coef.conductivityAtNode(at)) : 0.0f;
            alpha = beta = sigma;
          } else {
            // ReadBlockElementTable stores a triangle's slot on the twin of its bounding
            // half-edge, hence the triangle beside half[1] is found through half[0].
            const double* slot = e.item.half[k == 0 ? 0 : 1].slot;
            if (!slot) Corrupt("per-triangle coefficient missing");
            alpha = beta = static_cast<float>(*slot);
          }
        }
        float c = 1, s = 0;
        const bool axes = polar && PolarAxes(t, u, *tr.v, c, s);
        // Equal coefficients give the same coupling in any axes, so the second triangle may skip
        // the rotation, but its axes are still kept for the magnetisation load.
        if (axes && (k == 0 || alpha != beta)) RotateTriangle(tr, c, s);
        else if (axes) { tr.c = c; tr.s = s; }

        ElementTerms terms;
        // W is twice the area. For t (0,0), u (1,0), v (0,1) and unit coefficients, W = 1 and g =
        // 0.5.
        terms.g = w * (static_cast<double>(alpha) * tr.dxt * tr.dxu + static_cast<double>(beta) * tr.dyt * tr.dyu) *
                  0.5 / tr.W;
        if (e.segment) {
          const float ddy = tr.dyu - tr.dyt;
          const float ddx = tr.dxu - tr.dxt;
          // A zero coefficient makes this infinite or NaN; the term is then 0, or not finite and
          // left out by the loop.
          const float bracket = 3.0f * ((ddy * ddy) / alpha + (ddx * ddx) / beta);
          terms.a = tr.W * w / static_cast<double>(bracket);
        }
        return terms;
      },
      [&](ElementEdge& e, const Triangle& tr, double w) {
        NodeCore& t = e.t;
        NodeCore& u = e.u;
        if (capacity && e.rate != 0) {
          // W/24 is a twelfth of the area. A node gets it from two edges of the triangle, which
          // makes the sixth of the consistent mass matrix.
          const double m = static_cast<double>(coef.cA) * w * e.rate * tr.W * kOneTwentyFourth;
          AddCapacityTerm(e, m, m * (t.value + u.value));
        } else if (kind == ProblemKind::TransientElectric) {
          // Same pairing as the coupling, applied to the previous values: the row of t gets +h and
          // that of u gets -h, so equal values add nothing.
          const double h = w * (ey * tr.dxt * tr.dxu + ex * tr.dyt * tr.dyu) * 0.5 / tr.W * (t.value - u.value);
          t.load += h;
          u.load -= h;
        }
      });
}

void ReadBlockElementTable(SolverBlock& block, kv::base::File& linked) {
  const std::int64_t items = block.itemCount;
  // Inner edges border two triangles and segments one: a square cut once has 5 edges, 4 of them
  // segments, so (10 - 4) / 3 = 2.
  const std::int64_t triangles = (2 * items - block.segmentCount) / 3;
  // Sized once here, because the half-edges will point into this vector; a later resize would
  // leave them dangling.
  block.triangleSlots.assign(static_cast<std::size_t>(triangles > 0 ? triangles : 0), 0.0);
  std::size_t next = 0;
  std::int32_t index = 0;
  const std::int32_t segments = block.segmentCount;
  // A slot already present means the triangle was met from another edge, so slots left from an
  // earlier read must be released first.
  auto claim = [&](HalfEdge* side) {
    // The triangle on the side of `side` is bounded by side, Twin(side.next), Twin(that.next).
    if (TwinOf(side)->slot) return;
    if (next >= block.triangleSlots.size()) Corrupt("more triangles than the block announces");
    double* slot = &block.triangleSlots[next++];
    HalfEdge* h = side;
    for (int k = 0; k < 3; ++k) {
      if (!h || !h->next) Corrupt("half-edge ring");
      TwinOf(h)->slot = slot;
      h = TwinOf(h->next);
    }
    if (h != side) Corrupt("a face of the block is not a triangle");
  };
  block.items.ForEach([&](EdgeItem& item) {
    const bool segment = index++ < segments;
    claim(&item.half[1]);
    if (!segment) claim(&item.half[0]);
  });
  // A value that is not finite marks a damaged file: the linked-input step writes none.
  const auto finite = [&linked](const std::vector<double>& values) {
    for (double v : values)
      if (!std::isfinite(v))
        throw kv::base::ArchiveException(kv::base::ArchiveException::badIndex, linked.PathText(), "A linked value is not a number.");
  };
  if (!block.triangleSlots.empty())
    linked.ReadExact(block.triangleSlots.data(), block.triangleSlots.size() * sizeof(double));
  finite(block.triangleSlots);
  for (std::vector<double>& v : block.linkedVectors) {
    std::int32_t count = 0;
    linked.ReadExact(&count, sizeof count);
    const std::uint64_t at = linked.GetPosition();
    const std::uint64_t size = linked.GetLength();
    // Tested before the allocation, so a damaged count cannot request huge memory: a count of 3
    // needs 24 bytes left.
    if (count < 0 || static_cast<std::uint64_t>(count) * sizeof(double) > (size > at ? size - at : 0))
      kv::base::FileException::ThrowEndOfFile(linked.PathText());
    v.assign(static_cast<std::size_t>(count), 0.0);
    if (count) linked.ReadExact(v.data(), v.size() * sizeof(double));
    finite(v);
  }
}

void ReleaseBlockElementTable(SolverBlock& block) {
  block.triangleSlots.clear();
  block.triangleSlots.shrink_to_fit();
  // Clearing the pointers lets the next read claim the triangles again.
  block.items.ForEach([](EdgeItem& item) { item.half[0].slot = item.half[1].slot = nullptr; });
}

}  // namespace SolverSpace
