// Label records of stress problems, their binding to the mesh, and the supports of vertices.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "solvers/common/labels/bind_labels.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/stress/solver/stress_solver.h"

namespace SolverSpaceStress {

using SolverSpace::EdgeEnd;
using SolverSpace::RaiseMessageText;
using SolverSpace::SolverBlock;
using SolverSpace::SolverEdge;
using SolverSpace::SolverNode;

namespace {

// Accepts null, because the callers pass the block pointers of an edge's ends unchecked.
bool Used(const SolverBlock* b) { return b && (b->flags & SolverSpace::kBlockUsed); }

// Calls fn for the edge ends around a vertex by following next from node.tip until the chain ends
// or comes back to the start. A vertex without a tip gets no call.
template <class Fn>
void ForEachEndAt(const StressSolveContext& ctx, const SolverNode& node, Fn&& fn) {
  EdgeEnd* start = node.tip;
  if (!start) return;
  EdgeEnd* e = start;
  std::size_t steps = 0;
  // An edge has two ends, so a sound ring has at most twice as many steps as the mesh has edges.
  // With 3 edges the eighth step raises the message, so a ring that never returns to its start
  // cannot loop forever.
  const std::size_t limit = 2 * ctx.base.mesh.edges.size() + 1;
  do {
    if (++steps > limit) RaiseMessageText(SolverSpace::kMsgBadModelReference, "vertex ring");
    fn(*e);
    e = e->next;
  } while (e && e != start);
}

// Value at (x, y) of a fixing that varies linearly: a constant, then the slopes in x and in y.
double Linear(const float f[3], double x, double y) { return f[0] + f[1] * x + f[2] * y; }

}  // namespace

// Turns v in place between the Cartesian axes and the radial and tangential directions at (x, y).
// At (0, 2) with sign +1, (3, 5) becomes (5, -3): radial is along y and tangential against x. Sign
// -1 turns (5, -3) back into (3, 5).
void RotateVector2(double v[2], double x, double y, int sign) {
  const double len = std::hypot(x, y);
  // At the origin there is no radial direction, so v stays as it is and its first component serves
  // as x.
  if (!(len > 0)) return;
  const double c = x / len, s = sign * y / len;
  // sign +1: Cartesian to (radial, tangential); -1: back.
  const double a = v[0], b = v[1];
  v[0] = c * a + s * b;
  v[1] = -s * a + c * b;
}

// Flags are only added, never cleared, so r must be a fresh record. Of these flags, kConstants
// decides in BindStressLabels whether the block takes part in the solve at all.
void LoadStressBlockLabel(StressBlockLabel& r, const LabelData& label) {
  StoredStressBlockLabel s;
  ReadStoredStressBlockLabel(s, label);
  std::memcpy(r.name, s.name, sizeof r.name);
  if (s.elastic) {
    std::copy(s.elasticity, s.elasticity + 7, r.constants);
    r.flags |= BlockLabelFlag::kConstants;
  }
  if (s.polar) r.flags |= BlockLabelFlag::kPolar;
  if (s.thermal) {
    r.thermal = s.thermalStrain;
    r.flags |= BlockLabelFlag::kThermal;
  }
  if (s.body) {
    r.body = s.bodyForce;
    r.flags |= BlockLabelFlag::kBody;
  }
}

void LoadStressEdgeLabel(StressEdgeLabel& r, const LabelData& label) {
  StoredStressEdgeLabel s;
  ReadStoredStressEdgeLabel(s, label);
  if (s.polar) r.flags |= EdgeLabelFlag::kPolar;
  if (s.fixedX) {
    std::copy(s.displacementX, s.displacementX + 3, r.fixX);
    r.flags |= EdgeLabelFlag::kFixX;
  }
  if (s.fixedY) {
    std::copy(s.displacementY, s.displacementY + 3, r.fixY);
    r.flags |= EdgeLabelFlag::kFixY;
  }
  if (s.force) {
    r.traction = s.surfaceForce;
    r.hasTraction = true;
  }
  if (s.pressureGiven) {
    r.pressure = s.pressure;
    r.hasPressure = true;
  }
  // Traction and pressure share one flag; hasTraction and hasPressure tell which of them was
  // given.
  if (s.force || s.pressureGiven) r.flags |= EdgeLabelFlag::kSurfaceLoad;
  if (s.matched) r.flags |= EdgeLabelFlag::kMark;
  if (s.matchedSecond) r.flags |= EdgeLabelFlag::kMarkSecond;
}

void LoadStressVertexLabel(StressVertexLabel& r, const LabelData& label) {
  StoredStressVertexLabel s;
  ReadStoredStressVertexLabel(s, label);
  if (s.polar) r.flags |= VertexLabelFlag::kPolar;
  if (s.fixedX) {
    r.fixX = s.displacement[0];
    r.flags |= VertexLabelFlag::kFixX;
  }
  if (s.fixedY) {
    r.fixY = s.displacement[1];
    r.flags |= VertexLabelFlag::kFixY;
  }
  if (s.force) {
    r.force = s.pointForce;
    r.flags |= VertexLabelFlag::kForce;
  }
  // Each pair holds the stiffness first and the base value second, as ResolveVertexSupports reads
  // them. One flag covers both directions, so a direction that was not given keeps the record's
  // initial pair.
  if (s.springXGiven) std::copy(s.springX, s.springX + 2, r.springX);
  if (s.springYGiven) std::copy(s.springY, s.springY + 2, r.springY);
  if (s.springXGiven || s.springYGiven) r.flags |= VertexLabelFlag::kSpring;
}

// Reads the problem's records for the labels the mesh uses and stores their positions in the mesh
// labels. One label name can serve blocks, edges and vertices at once, so the three bits are
// tested independently, and a missing record stops the solve with the name of the label.
void LoadStressLabels(StressSolveContext& ctx) {
  SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  ctx.blockLabels.clear();
  ctx.edgeLabels.clear();
  ctx.vertexLabels.clear();
  for (SolverSpace::SolverLabel& l : mesh.labels) {
    if (l.flags & 0x4) {
      const LabelData* d = SolverSpace::FindProblemLabel(ctx.base.problem, l.name, 0);
      if (!d) RaiseMessageText(SolverSpace::kMsgBlockLabelMissing, std::string(l.name));
      // Taken before the append, so the size is the index the new record is about to get.
      l.blockRecord = static_cast<std::int16_t>(ctx.blockLabels.size());
      LoadStressBlockLabel(ctx.blockLabels.emplace_back(), *d);
    }
    if (l.flags & 0x2) {
      const LabelData* d = SolverSpace::FindProblemLabel(ctx.base.problem, l.name, 1);
      if (!d) RaiseMessageText(SolverSpace::kMsgEdgeLabelMissing, std::string(l.name));
      l.edgeRecord = static_cast<std::int16_t>(ctx.edgeLabels.size());
      LoadStressEdgeLabel(ctx.edgeLabels.emplace_back(), *d);
    }
    if (l.flags & 0x1) {
      const LabelData* d = SolverSpace::FindProblemLabel(ctx.base.problem, l.name, 2);
      if (!d) RaiseMessageText(SolverSpace::kMsgVertexLabelMissing, std::string(l.name));
      l.vertexRecord = static_cast<std::int16_t>(ctx.vertexLabels.size());
      LoadStressVertexLabel(ctx.vertexLabels.emplace_back(), *d);
    }
  }
}

// Needs the records from LoadStressLabels. The order of the three loops matters: an edge is used
// through its blocks, and a vertex through its edges, so each loop reads the flags set by the one
// before.
void BindStressLabels(StressSolveContext& ctx) {
  SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  // Record index for a mesh label in list 0 (block), 1 (edge) or otherwise vertex; -1 when the
  // entity has no label or the index is out of range.
  auto recordOf = [&](std::uint16_t labelIndex, int list) -> std::int32_t {
    if (labelIndex == 0xFFFF || labelIndex >= mesh.labels.size()) return -1;
    const SolverSpace::SolverLabel& l = mesh.labels[labelIndex];
    return list == 0 ? l.blockRecord : list == 1 ? l.edgeRecord : l.vertexRecord;
  };
  ctx.blockLabelOf.assign(mesh.blocks.size(), -1);
  ctx.blockFlags.assign(mesh.blocks.size(), 0);
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    SolverBlock& block = mesh.blocks[b];
    block.flags = 0;
    const std::int32_t r = recordOf(block.labelIndex, 0);
    ctx.blockLabelOf[b] = r;
    if (r < 0) continue;
    const StressBlockLabel& label = ctx.blockLabels[static_cast<std::size_t>(r)];
    // Without elastic constants a block stays out of the solve, although its record index is kept.
    if (!(label.flags & BlockLabelFlag::kConstants)) continue;
    if (block.itemCount <= 0 || block.segmentCount <= 0) RaiseMessageText(kMsgBlockWithoutMesh, std::string(label.name));
    block.flags |= SolverSpace::kBlockUsed;
    std::uint16_t f = 0;
    if (label.flags & BlockLabelFlag::kBody) f |= 0x02;
    // The label's thermal strain is left out when coupling bit 0x01 is set.
    if ((label.flags & BlockLabelFlag::kThermal) && !(ctx.coupling & 0x01)) f |= 0x08;
    if (label.flags & BlockLabelFlag::kPolar) f |= 0x10;
    ctx.blockFlags[b] = f;
  }
  ctx.edgeLabelOf.assign(mesh.edges.size(), -1);
  ctx.edgeFlags.assign(mesh.edges.size(), 0);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    SolverEdge& edge = mesh.edges[e];
    edge.flags = 0;
    // One used neighbour is enough, so the outer boundary of the used region is included.
    if (!Used(edge.ends[0].block) && !Used(edge.ends[1].block)) continue;
    edge.flags |= SolverSpace::kEdgeUsed;
    const std::int32_t r = recordOf(edge.labelIndex, 1);
    ctx.edgeLabelOf[e] = r;
    // An edge without a record is still used; it just carries no condition.
    if (r < 0) continue;
    const StressEdgeLabel& label = ctx.edgeLabels[static_cast<std::size_t>(r)];
    std::uint16_t f = 0;
    if (label.flags & (EdgeLabelFlag::kFixX | EdgeLabelFlag::kFixY)) f |= 0x02;
    if (label.flags & EdgeLabelFlag::kSurfaceLoad) f |= 0x04;
    if (label.flags & EdgeLabelFlag::kMark) f |= 0x08;
    if (label.flags & EdgeLabelFlag::kMarkSecond) f |= 0x10;
    if (label.flags & EdgeLabelFlag::kPolar) f |= 0x80;
    ctx.edgeFlags[e] = f;
  }
  ctx.vertexLabelOf.assign(mesh.nodes.size(), -1);
  // Vertex forces and numbers only get their defaults here; ResolveVertexSupports fills them in
  // for used vertices.
  ctx.vertexForce.assign(mesh.nodes.size(), 0);
  ctx.vertexId.assign(mesh.nodes.size(), -1);
  for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
    SolverNode& node = mesh.nodes[v];
    node.flags = 0;
    node.fixed = 0;
    bool used = false;
    ForEachEndAt(ctx, node, [&](EdgeEnd& end) { used = used || (end.edge->flags & SolverSpace::kEdgeUsed); });
    if (!used) continue;
    node.flags |= SolverSpace::kNodeUsed;
    const std::int32_t r = recordOf(node.labelIndex, 2);
    ctx.vertexLabelOf[v] = r;
  }
}

// Runs after BindStressLabels, whose used flags it reads. A model with no used block is refused
// here.
void DropStrayStressConditions(StressSolveContext& ctx) {
  const SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  if (std::none_of(mesh.blocks.begin(), mesh.blocks.end(), [](const SolverBlock& b) { return Used(&b); }))
    SolverSpace::RaiseMessage(SolverSpace::kMsgNoUsedBlock);
  // Record -1 with zero flags is what ResolveVertexSupports takes as an edge without a condition.
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (!(mesh.edges[e].flags & SolverSpace::kEdgeUsed)) ctx.edgeLabelOf[e] = -1, ctx.edgeFlags[e] = 0;
  for (std::size_t v = 0; v < mesh.nodes.size(); ++v)
    if (!(mesh.nodes[v].flags & SolverSpace::kNodeUsed)) ctx.vertexLabelOf[v] = -1;
}

// Numbers the used vertices and merges the displacements fixed by a vertex's own label with those
// of the edges meeting there. Within a class the edges' values are averaged, and an own value
// replaces them: edges giving x = 1 and x = 3 yield 2, but with an own x = 5 the result is 5. The
// resulting values are stored as Cartesian components, while the support flags say which
// directions are held.
void ResolveVertexSupports(StressSolveContext& ctx) {
  SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  // Vertex records: numbered in node order (the first unknowns).
  ctx.nodes.clear();
  for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
    SolverNode& node = mesh.nodes[v];
    if (!(node.flags & SolverSpace::kNodeUsed)) continue;
    ctx.vertexId[v] = static_cast<std::int32_t>(ctx.nodes.size());
    StressNode& sn = ctx.nodes.emplace_back();
    sn.x = node.x;
    sn.y = node.y;
    const StressVertexLabel* label =
        ctx.vertexLabelOf[v] >= 0 ? &ctx.vertexLabels[static_cast<std::size_t>(ctx.vertexLabelOf[v])] : nullptr;
    if (label && (label->flags & VertexLabelFlag::kForce)) ctx.vertexForce[v] = 1;
    if (label && (label->flags & VertexLabelFlag::kSpring)) {
      // Only the stiffness is scaled in axisymmetric problems; the base values are taken as given.
      const double scale = ctx.Axisymmetric() ? kInvTwoPi : 1.0;
      sn.spring = true;
      sn.k[0] = label->springX[0] * scale;
      sn.k[1] = label->springY[0] * scale;
      sn.base[0] = label->springX[1];
      sn.base[1] = label->springY[1];
      if (label->flags & VertexLabelFlag::kPolar) sn.support |= Support::kPolar;
    }
    // Classes: 0 Cartesian x, 1 Cartesian y, 2 radial, 3 tangential.
    double sum[4] = {0, 0, 0, 0};
    int count[4] = {0, 0, 0, 0};
    bool own[4] = {false, false, false, false};
    if (label) {
      // In a polar label the X slot means radial and the Y slot tangential, so the same two flags
      // land in classes 2 and 3.
      const int off = (label->flags & VertexLabelFlag::kPolar) ? 2 : 0;
      if (label->flags & VertexLabelFlag::kFixX) sum[off] = label->fixX, count[off] = 1, own[off] = true;
      if (label->flags & VertexLabelFlag::kFixY) sum[off + 1] = label->fixY, count[off + 1] = 1, own[off + 1] = true;
    }
    ForEachEndAt(ctx, node, [&](EdgeEnd& end) {
      // The index comes from pointer distance, so end.edge must point into mesh.edges.
      const std::size_t e = static_cast<std::size_t>(end.edge - mesh.edges.data());
      if (!(ctx.edgeFlags[e] & 0x02) || ctx.edgeLabelOf[e] < 0) return;
      const StressEdgeLabel& el = ctx.edgeLabels[static_cast<std::size_t>(ctx.edgeLabelOf[e])];
      const int off = (el.flags & EdgeLabelFlag::kPolar) ? 2 : 0;
      // The edge's linear function is evaluated at the vertex, and skipped where the vertex has
      // its own value of that class.
      if ((el.flags & EdgeLabelFlag::kFixX) && !own[off]) sum[off] += Linear(el.fixX, sn.x, sn.y), ++count[off];
      if ((el.flags & EdgeLabelFlag::kFixY) && !own[off + 1]) sum[off + 1] += Linear(el.fixY, sn.x, sn.y), ++count[off + 1];
    });
    const bool cart = count[0] || count[1], polar = count[2] || count[3];
    // No displacement is given here: the vertex stays free, apart from a spring set above.
    if (!cart && !polar) continue;
    double avg[4];
    for (int k = 0; k < 4; ++k) avg[k] = count[k] ? sum[k] / count[k] : 0.0;
    if (cart && !polar) {
      sn.fixed[0] = avg[0];
      sn.fixed[1] = avg[1];
      sn.support |= count[0] && count[1] ? Support::kFixed : count[0] ? Support::kX : Support::kY;
      sn.support &= static_cast<std::uint8_t>(~Support::kPolar);
    } else if (polar && !cart) {
      // kX now means radial and kY tangential, because kPolar is set with them. The values are
      // still turned to Cartesian: at (0, 2) a radial 0.1 is stored as (0, 0.1).
      double p[2] = {avg[2], avg[3]};
      RotateVector2(p, sn.x, sn.y, -1);
      sn.fixed[0] = p[0];
      sn.fixed[1] = p[1];
      sn.support |= (count[2] && count[3] ? Support::kFixed : count[2] ? Support::kX : Support::kY) | Support::kPolar;
    } else if (sn.x != 0 && sn.y != 0) {
      // Cartesian and polar fixings meet off the axes: fixed in both components at the mean
      // of the Cartesian pair and the turned polar pair; the vertex's own values win.
      double p[2] = {avg[2], avg[3]};
      RotateVector2(p, sn.x, sn.y, -1);
      // At (3, 4), Cartesian (1, 0) and radial 5 with tangential 0 turn into (1, 0) and (3, 4),
      // whose mean is (2, 2).
      double m[2] = {0.5 * (avg[0] + p[0]), 0.5 * (avg[1] + p[1])};
      if (own[0]) m[0] = avg[0];
      if (own[1]) m[1] = avg[1];
      // A label is either Cartesian or polar, so this never undoes the two lines above. Own polar
      // values can only be put in while m is in polar components, hence the turn there and back.
      if (own[2] || own[3]) {
        RotateVector2(m, sn.x, sn.y, +1);
        if (own[2]) m[0] = avg[2];
        if (own[3]) m[1] = avg[3];
        RotateVector2(m, sn.x, sn.y, -1);
      }
      sn.fixed[0] = m[0];
      sn.fixed[1] = m[1];
      sn.support = static_cast<std::uint8_t>((sn.support & ~Support::kPolar) | Support::kFixed);
    } else {
      // On an axis the polar directions lie along the Cartesian ones: on the x axis radial
      // values count with x and tangential ones with y, on the y axis the other way round.
      const bool onX = sn.y == 0;
      // Gives the polar class that lies along each Cartesian axis. The origin counts as on the x
      // axis, which fits RotateVector2 leaving vectors unturned there.
      const int alongX = onX ? 2 : 3, alongY = onX ? 3 : 2;
      // Sums are turned, not averages, so that each contribution weighs the same in the mean. The
      // turn also settles the sign: at (-2, 0) a radial -1 becomes x = 1, and with one Cartesian x
      // = 3 the mean is (3 + 1) / 2 = 2.
      double turned[2] = {sum[2], sum[3]};
      RotateVector2(turned, sn.x, sn.y, -1);
      const int cx = count[0] + count[alongX], cy = count[1] + count[alongY];
      double v[2] = {cx ? (sum[0] + turned[0]) / cx : 0.0, cy ? (sum[1] + turned[1]) / cy : 0.0};
      // The vertex's own value of one polar class as a Cartesian vector; its average is the own
      // value itself, since edges were skipped for that class.
      auto ownTurned = [&](int cls) {
        std::array<double, 2> q{cls == 2 ? avg[2] : 0.0, cls == 3 ? avg[3] : 0.0};
        RotateVector2(q.data(), sn.x, sn.y, -1);
        return q;
      };
      if (own[0]) v[0] = avg[0];
      else if (own[alongX]) v[0] = ownTurned(alongX)[0];
      if (own[1]) v[1] = avg[1];
      else if (own[alongY]) v[1] = ownTurned(alongY)[1];
      sn.fixed[0] = v[0];
      sn.fixed[1] = v[1];
      // The support is rebuilt as purely Cartesian, so direction flags set earlier must go first.
      sn.support = static_cast<std::uint8_t>(sn.support & ~(Support::kPolar | Support::kFixed | Support::kX | Support::kY));
      sn.support |= cx && cy ? Support::kFixed : cx ? Support::kX : Support::kY;
    }
    // Set even when only one direction is held; sn.support tells which.
    node.fixed = 1;
  }
}

// Counts the vertices that hold the body in x (i) and in y (j), using the supports left by
// ResolveVertexSupports. A vertex fixed in both directions or on a spring counts for both.
void CheckStressSupports(StressSolveContext& ctx) {
  int i = 0, j = 0;
  for (const StressNode& n : ctx.nodes) {
    const bool polar = n.support & Support::kPolar;
    if ((n.support & Support::kFixed) || n.spring) {
      ++i, ++j;
      continue;
    }
    // A single polar direction is generally oblique to the axes, so it counts for x and y alike.
    if (n.support & Support::kX) ++i, j += polar ? 1 : 0;
    if (n.support & Support::kY) ++j, i += polar ? 1 : 0;
  }
  // A plane body can shift in two directions and rotate, so three holds are needed. One vertex
  // fixed in both directions gives i = 1 and j = 1 and is refused, as the body could turn about
  // it; a second vertex held in y makes j = 2 and passes.
  const bool ok = ctx.Axisymmetric() ? i >= 1 : (i >= 1 && j >= 1 && (i >= 2 || j >= 2));
  if (!ok) SolverSpace::RaiseMessage(kMsgTooFewSupports);
}

}  // namespace SolverSpaceStress
