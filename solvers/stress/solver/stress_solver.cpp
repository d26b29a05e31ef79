// The elasticity solver's entry, driver, step, conditions, solve and raw layer.
#include "solvers/stress/solver/stress_solver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "common/problem_kind.h"
#include "results/results_file.h"
#include "results/stress_records.h"
#include "problem/document/problem_doc.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/mesh/load_solver_mesh.h"
#include "solvers/common/skeleton/results_driver.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/step/solve_step.h"
#include "problem/steps/solve_steps.h"
#include "solvers/stress/solver/stress_substructure.h"
#include "kit/format/single_precision.h"

namespace SolverSpaceStress {

using SolverSpace::ChainNode;
using SolverSpace::EdgeEnd;
using SolverSpace::EdgeItem;
using SolverSpace::NodeCore;
using SolverSpace::SolverBlock;
using SolverSpace::SolverEdge;
using SolverSpace::SolverMessage;
using SolverSpace::SolverNode;

namespace {

inline constexpr int kMsgEquationStart = 3055;
inline constexpr int kMsgEquationIteration = 3056;
inline constexpr int kMsgEquationIterationLate = 3057;
inline constexpr int kMsgEquationDone = 3058;

Geometry GeometryOf(const CProblemDoc& p) {
  if (p.geometryClass == 1) return Geometry::axisymmetric;
  return (p.flags & ProblemFlags::kPlaneStrain) ? Geometry::planeStrain : Geometry::planeStress;
}

// Looks at no more than the first three links. Tag 10 sets 0x02 and 0x04, tag 20 sets 0x01, so one
// of each gives 0x07. StressStep reads the linked file for any non-zero result.
std::uint32_t CouplingOf(const CProblemDoc& p) {
  std::uint32_t f = 0;
  for (int i = 0; i < p.linkCount && i < 3; ++i) {
    const int tag = p.links[static_cast<std::size_t>(i)].tag;
    if (tag == 10) f |= 0x02 | 0x04;
    if (tag == 20) f |= 0x01;
  }
  return f;
}

double Linear(const float f[3], double x, double y) { return f[0] + f[1] * x + f[2] * y; }

// Gives the inner nodes of one edge their support and prescribed displacement; the end vertices
// are not touched. The nodes and edgeBase[e] must exist already. Polar values are turned at each
// node's own position, because the stored pair is in global components.
void ResolveEdgeSupports(StressSolveContext& ctx, std::size_t e) {
  const StressEdgeLabel& label = ctx.edgeLabels[static_cast<std::size_t>(ctx.edgeLabelOf[e])];
  const bool fx = label.flags & EdgeLabelFlag::kFixX, fy = label.flags & EdgeLabelFlag::kFixY;
  const bool polar = label.flags & EdgeLabelFlag::kPolar;
  std::uint16_t& flags = ctx.edgeFlags[e];
  std::uint8_t support = Support::kFixed;
  // Bits 0x20 and 0x40 record that only one component is fixed. With both fixed they are cleared,
  // and ApplyEdgeLoads reads 0x02 with neither of them as an edge that is fully held and takes no
  // load.
  if (fx && !fy) flags |= 0x20, support = Support::kX;
  if (fy && !fx) flags |= 0x40, support = Support::kY;
  if (fx && fy) flags = static_cast<std::uint16_t>(flags & ~0x60);
  if (polar) support |= Support::kPolar;
  const SolverEdge& edge = ctx.base.mesh.edges[e];
  for (std::int32_t k = 0; k < edge.innerCount; ++k) {
    StressNode& n = ctx.nodes[static_cast<std::size_t>(ctx.edgeBase[e] + k)];
    double v[2] = {fx ? Linear(label.fixX, n.x, n.y) : 0.0, fy ? Linear(label.fixY, n.x, n.y) : 0.0};
    if (polar) RotateVector2(v, n.x, n.y, -1);
    n.fixed[0] = v[0];
    n.fixed[1] = v[1];
    n.support = support;
  }
}

/// Both edge-loaded sides: +1 when the block on the edge's second side is used.
double EdgeLoadSign(const SolverEdge& edge) {
  const SolverBlock* b = edge.ends[1].block;
  return b && (b->flags & SolverSpace::kBlockUsed) ? 1.0 : -1.0;
}

void StressCancelCheck(StressSolveContext& ctx) { SolverSpace::CheckSolveCancel(ctx.base); }

/// Reads one used block's mesh through the shared reader, numbers its inner nodes and takes
/// its triangles; the block's records are released afterwards.
void TakeBlock(StressSolveContext& ctx, std::size_t b, kv::base::File& model) {
  SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  SolverBlock& block = mesh.blocks[b];
  SolverSpace::GatherBlockBoundary(ctx.base, block, true);
  SolverSpace::LoadBlockMesh(ctx.base, block, model);
  // Translates a position in the block's ring into a global node number, vertices through vertexId
  // and edge nodes through edgeBase. Both must be filled before the first block is taken.
  std::vector<std::int32_t> ringId;
  ringId.reserve(block.ring.size());
  SolverSpace::ForEachBoundaryNode(block, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
    if (i < 0) {
      ringId.push_back(ctx.vertexId[static_cast<std::size_t>(static_cast<SolverNode*>(node) - mesh.nodes.data())]);
    } else {
      const std::size_t e = static_cast<std::size_t>(end->edge - mesh.edges.data());
      ringId.push_back(ctx.edgeBase[e] + i);
    }
  });
  // The inner nodes get consecutive numbers from here on. SolveStressSystem relies on this to
  // describe a block's interior as one range, and WriteStressLayer to copy its displacements.
  ctx.blockBase[b] = static_cast<std::int32_t>(ctx.nodes.size());
  for (const NodeCore& n : block.inner) {
    StressNode& sn = ctx.nodes.emplace_back();
    sn.x = n.x;
    sn.y = n.y;
  }
  auto idOf = [&](const NodeCore* n) -> std::int32_t {
    const std::int32_t k = block.InnerIndexOf(n);
    if (k >= 0) return ctx.blockBase[b] + k;
    if (!block.ring.empty() && n >= block.ring.data() && n < block.ring.data() + block.ring.size())
      return ringId[static_cast<std::size_t>(static_cast<const ChainNode*>(n) - block.ring.data())];
    throw SolverMessage(SolverSpace::kMsgCorruptMesh, "TakeBlock", "node outside the block");
  };
  std::vector<std::array<std::int32_t, 3>> found;
  std::int32_t index = 0;
  // An item is a mesh edge with a triangle on side 1 and, unless it is among the first
  // segmentCount items, another on side 0. The corners are the two ends of the item and the far
  // node of the next half-edge on that side.
  block.items.ForEach([&](EdgeItem& item) {
    const bool segment = index++ < block.segmentCount;
    const NodeCore* t = item.half[1].far;
    const NodeCore* u = item.half[0].far;
    for (int side = 1; side >= (segment ? 1 : 0); --side) {
      const SolverSpace::HalfEdge* next = item.half[side].next;
      if (!next || !next->far) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "TakeBlock", "open triangle");
      std::array<std::int32_t, 3> tri{idOf(t), idOf(u), idOf(next->far)};
      // Stored before the corners are sorted: the first two entries must stay the ends of the
      // segment and the third the opposite corner, as BuildInterfaceMatrix reads them.
      if (segment) ctx.segments.push_back({tri[0], tri[1], tri[2], static_cast<std::int32_t>(b)});
      std::sort(tri.begin(), tri.end());
      if (tri[0] == tri[1] || tri[1] == tri[2]) throw SolverMessage(SolverSpace::kMsgCorruptMesh, "TakeBlock", "degenerate triangle");
      found.push_back(tri);
    }
  });
  std::sort(found.begin(), found.end());
  // A triangle is met from each of its edges. Sorting its corners and then the list puts the
  // copies side by side so that one remains; otherwise its stiffness would be added several times.
  // Sorting loses the orientation, which ComputeElement does not need.
  found.erase(std::unique(found.begin(), found.end()), found.end());
  for (const auto& t : found) ctx.triangles.push_back({{t[0], t[1], t[2]}, static_cast<std::int32_t>(b)});
  block.items = SolverSpace::SolverPool<EdgeItem>(1);
  block.ring.clear();
  block.ring.shrink_to_fit();
  block.inner.clear();
  block.inner.shrink_to_fit();
}

// Starts the node loads from a linked file: one pair of floats per node after the frame, in the
// order of ctx.nodes. The values are assigned, not added, so this must run after the last node is
// numbered and before Assemble adds element loads.
void ReadLinkedLoads(StressSolveContext& ctx) {
  kv::base::File& f = ctx.base.linked;
  f.SeekToBegin();
  kv::post::ReadResultsFrame(f);
  // A linked file holding only its header carries an empty coupling set: zero loads.
  if (f.BytesLeft() == 0) return;
  for (StressNode& n : ctx.nodes) {
    float v[2];
    f.ReadExact(v, sizeof v);
    n.load[0] = v[0];
    n.load[1] = v[1];
  }
}

// Builds the stiffness matrix and the element loads in global components, still without supports.
// The pattern comes first, from the three edges of each triangle, then one material per used
// block, then the triangles. The materials stay in ctx because BuildInterfaceMatrix reads them
// later.
void Assemble(StressSolveContext& ctx) {
  const std::int32_t count = static_cast<std::int32_t>(ctx.nodes.size());
  {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    pairs.reserve(3 * ctx.triangles.size());
    for (const Triangle& t : ctx.triangles)
      for (int a = 0; a < 3; ++a) pairs.emplace_back(t.n[a], t.n[(a + 1) % 3]);
    ctx.system.BuildPattern(count, std::move(pairs));
  }
  const SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  std::vector<MaterialMatrix>& materials = ctx.materials;
  materials.assign(mesh.blocks.size(), MaterialMatrix{});
  std::vector<std::array<double, 3>> betas(mesh.blocks.size());
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b) {
    if (!(mesh.blocks[b].flags & SolverSpace::kBlockUsed)) continue;
    const StressBlockLabel& label = ctx.blockLabels[static_cast<std::size_t>(ctx.blockLabelOf[b])];
    materials[b] = ComputeMaterial(label.constants, ctx.geometry);
    if (!IsUsableMaterial(materials[b], ctx.geometry))
      throw SolverMessage(SolverSpace::kMsgBadPivot, "AssembleStressBlock",
                          std::string("elastic constants of ") + label.name + " give no stiffness");
    betas[b] = ThermalCoefficients(materials[b], label.thermal.alpha, ctx.geometry);
  }
  for (const Triangle& t : ctx.triangles) {
    const std::size_t b = static_cast<std::size_t>(t.block);
    const StressBlockLabel& label = ctx.blockLabels[static_cast<std::size_t>(ctx.blockLabelOf[b])];
    const std::uint16_t bf = ctx.blockFlags[b];
    ElementInput in;
    for (int a = 0; a < 3; ++a) {
      // Coordinates as the records hold them: single precision.
      const StressNode& n = ctx.nodes[static_cast<std::size_t>(t.n[a])];
      in.xy[a][0] = static_cast<float>(n.x);
      in.xy[a][1] = static_cast<float>(n.y);
    }
    in.d = materials[b];
    in.geometry = ctx.geometry;
    // Block flag 0x10 means polar material axes, 0x08 a thermal load and 0x02 a body force. Where
    // a load bit is not set, the zero defaults of ElementInput remain and ComputeElement adds
    // nothing for it.
    in.polar = bf & 0x10;
    const double cx = (in.xy[0][0] + in.xy[1][0] + in.xy[2][0]) / 3, cy = (in.xy[0][1] + in.xy[1][1] + in.xy[2][1]) / 3;
    if (bf & 0x08) {
      in.temperature = label.thermal.DifferenceAt(0, cx, cy);
      in.beta = betas[b];
    }
    if (bf & 0x02) {
      double f[2] = {label.body.parts[0].GetValue(0, cx, cy, kUnset), label.body.parts[1].GetValue(0, cx, cy, kUnset)};
      if (in.polar) RotateVector2(f, cx, cy, -1);
      in.body[0] = f[0];
      in.body[1] = f[1];
    }
    ElementOutput out;
    if (!ComputeElement(in, out))
      throw SolverMessage(SolverSpace::kMsgDegenerateTriangle, "AssembleStressBlock", "triangle of zero area");
    // Both (i, j) and (j, i) are added, so the matrix holds its full symmetric content. A Block2
    // is stored by rows: entries 0 and 1 form the x row, 2 and 3 the y row.
    for (int i = 0; i < 3; ++i) {
      StressNode& ni = ctx.nodes[static_cast<std::size_t>(t.n[i])];
      ni.load[0] += out.f[2 * i];
      ni.load[1] += out.f[2 * i + 1];
      for (int j = 0; j < 3; ++j) {
        Block2& k = ctx.system.At(t.n[i], t.n[j]);
        k[0] += out.K[2 * i][2 * j];
        k[1] += out.K[2 * i][2 * j + 1];
        k[2] += out.K[2 * i + 1][2 * j];
        k[3] += out.K[2 * i + 1][2 * j + 1];
      }
    }
  }
}

// Turns tractions and pressures into node loads. A loaded edge is walked from its first vertex
// over the inner nodes to its last; the values are sampled at the nodes and taken as linear in
// between. This must precede ApplySupports, which copies the node loads into the right-hand side.
void ApplyEdgeLoads(StressSolveContext& ctx) {
  const SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  const double axi = ctx.Axisymmetric();
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const std::uint16_t f = ctx.edgeFlags[e];
    if (!(mesh.edges[e].flags & SolverSpace::kEdgeUsed) || !(f & 0x04) || ctx.edgeLabelOf[e] < 0) continue;
    if ((f & 0x02) && !(f & 0x60)) continue;  // fixed in both components: loads ignored
    const StressEdgeLabel& label = ctx.edgeLabels[static_cast<std::size_t>(ctx.edgeLabelOf[e])];
    const SolverEdge& edge = mesh.edges[e];
    std::vector<std::int32_t> chain;
    chain.push_back(ctx.vertexId[static_cast<std::size_t>(edge.First() - mesh.nodes.data())]);
    for (std::int32_t k = 0; k < edge.innerCount; ++k) chain.push_back(ctx.edgeBase[e] + k);
    chain.push_back(ctx.vertexId[static_cast<std::size_t>(edge.Last() - mesh.nodes.data())]);
    std::vector<std::array<double, 3>> q(chain.size());  // tx, ty, p per chain node
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const StressNode& n = ctx.nodes[static_cast<std::size_t>(chain[i])];
      double t[2] = {0, 0};
      if (label.hasTraction)
        t[0] = label.traction.parts[0].GetValue(0, n.x, n.y, kUnset), t[1] = label.traction.parts[1].GetValue(0, n.x, n.y, kUnset);
      if (label.flags & EdgeLabelFlag::kPolar) RotateVector2(t, n.x, n.y, -1);
      const double p = label.hasPressure ? label.pressure.GetValue(0, n.x, n.y, kUnset) : 0.0;
      // In axisymmetric problems the values are multiplied by the node's radius, n.y, to match the
      // per-radian weight of the element matrices.
      const double r = axi ? n.y : 1.0;
      q[i] = {t[0] * r, t[1] * r, p * r};
    }
    const double sigma = EdgeLoadSign(edge);
    for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
      StressNode& a = ctx.nodes[static_cast<std::size_t>(chain[i])];
      StressNode& b = ctx.nodes[static_cast<std::size_t>(chain[i + 1])];
      // This normal has the length of the segment, so a pressure times it is already a force,
      // while the tractions below need the factor L.
      const double nx = sigma * (b.y - a.y), ny = sigma * (a.x - b.x);
      const double L = std::hypot(nx, ny);
      const double Fa[2] = {q[i][2] * nx + q[i][0] * L, q[i][2] * ny + q[i][1] * L};
      const double Fb[2] = {q[i + 1][2] * nx + q[i + 1][0] * L, q[i + 1][2] * ny + q[i + 1][1] * L};
      for (int c = 0; c < 2; ++c) {
        // Exact integral of a linear load with linear shape functions: a third of the near end's
        // value and a sixth of the far end's. A pressure of 6 from (0, 0) to (2, 0) with sigma 1
        // gives nx = 0, ny = -2 and Fa = Fb = (0, -12), so each node takes -4 - 2 = -6, in total
        // -12.
        a.load[c] += Fa[c] / 3 + Fb[c] / 6;
        b.load[c] += Fa[c] / 6 + Fb[c] / 3;
      }
    }
  }
}

void ApplyPointForces(StressSolveContext& ctx) {
  const SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  for (std::size_t v = 0; v < mesh.nodes.size(); ++v) {
    if (!ctx.vertexForce[v]) continue;
    const StressVertexLabel& label = ctx.vertexLabels[static_cast<std::size_t>(ctx.vertexLabelOf[v])];
    StressNode& n = ctx.nodes[static_cast<std::size_t>(ctx.vertexId[v])];
    double f[2] = {label.force.parts[0].GetValue(0, n.x, n.y, kUnset), label.force.parts[1].GetValue(0, n.x, n.y, kUnset)};
    // The element matrices are per radian, so a force for the full circle is divided by two pi
    // before it is added.
    if (ctx.Axisymmetric()) f[0] *= kInvTwoPiFloat, f[1] *= kInvTwoPiFloat;
    if (label.flags & VertexLabelFlag::kPolar) RotateVector2(f, n.x, n.y, -1);
    n.load[0] += f[0];
    n.load[1] += f[1];
  }
}

/// The node's frame: its polar axes for a single polar fixing or a polar spring, else none.
bool NodeFrame(const StressNode& n, double& c, double& s) {
  // A fully fixed node keeps the global axes, since both of its components are prescribed anyway.
  // A polar flag with nothing fixed and no spring needs no frame either. On false, c and s are
  // left unset, so the caller must test the result first.
  if (!(n.support & Support::kPolar) || (n.support & Support::kFixed)) return false;
  if (!(n.support & (Support::kX | Support::kY)) && !n.spring) return false;
  const double len = std::hypot(n.x, n.y);
  // The origin has no radial direction; such a node stays in the global frame and a single fixing
  // then acts along a global axis.
  if (!(len > 0)) return false;
  c = n.x / len, s = n.y / len;
  return true;
}

/// The frame of every node and its prescribed components in that frame.
struct NodeSupports {
  std::vector<Block2> frames;        ///< columns: the frame's axes in global components
  std::vector<std::uint8_t> framed;  ///< the node has a frame other than the global one
  std::vector<std::uint8_t> mask;    ///< bit 0 first, bit 1 second component prescribed
  std::vector<double> value;         ///< prescribed values in the frame
  std::vector<double> fixedDiag;     ///< diagonal entry given to a prescribed component
};

Block2 Mul(const Block2& x, const Block2& y) {
  return {x[0] * y[0] + x[1] * y[2], x[0] * y[1] + x[1] * y[3], x[2] * y[0] + x[3] * y[2], x[2] * y[1] + x[3] * y[3]};
}
Block2 Tr(const Block2& x) { return {x[0], x[2], x[1], x[3]}; }

NodeSupports PrepareSupports(const StressSolveContext& ctx) {
  const std::size_t n = ctx.nodes.size();
  NodeSupports s;
  s.frames.assign(n, Block2{1, 0, 0, 1});
  s.framed.assign(n, 0);
  s.mask.assign(n, 0);
  s.value.assign(2 * n, 0.0);
  s.fixedDiag.assign(2 * n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    const StressNode& sn = ctx.nodes[i];
    double c, si;
    // The columns are the radial and the tangential axis. A node at (0, 2) has c = 0 and si = 1,
    // hence the frame {0, -1, 1, 0}, and its global pair (0, 0.5) becomes g0 = 0.5 and g1 = 0, a
    // purely radial displacement.
    if (NodeFrame(sn, c, si)) s.frames[i] = {c, -si, si, c}, s.framed[i] = 1;
    const Block2& q = s.frames[i];
    const double g0 = q[0] * sn.fixed[0] + q[2] * sn.fixed[1], g1 = q[1] * sn.fixed[0] + q[3] * sn.fixed[1];
    // NodeFrame refuses a fully fixed node, so its frame is the unit matrix and the global values
    // are used without a turn. Testing kFixed first gives it precedence over the single-component
    // bits.
    if (sn.support & Support::kFixed) s.mask[i] = 3, s.value[2 * i] = sn.fixed[0], s.value[2 * i + 1] = sn.fixed[1];
    else if (sn.support & Support::kX) s.mask[i] = 1, s.value[2 * i] = g0;
    else if (sn.support & Support::kY) s.mask[i] = 2, s.value[2 * i + 1] = g1;
  }
  return s;
}

/// Turns a matrix into the node frames and adds the springs on the frames' diagonals (with
/// their loads when rhs is given). Nodes at or above `nodeLimit` are not in the matrix.
void FramesAndSprings(const StressSolveContext& ctx, const NodeSupports& s, BlockSystem& a, std::vector<double>* rhs) {
  // The matrix may hold only the interface nodes. They have the lowest numbers, so its indices
  // also address ctx.nodes and the supports.
  const std::size_t n = static_cast<std::size_t>(a.NodeCount());
  const auto& rs = a.RowStart();
  const auto& cols = a.Columns();
  auto& vals = a.Values();
  for (std::size_t i = 0; i < n; ++i)
    for (std::int32_t k = rs[i]; k < rs[i + 1]; ++k) {
      const std::size_t j = static_cast<std::size_t>(cols[static_cast<std::size_t>(k)]);
      if (!s.framed[i] && !s.framed[j]) continue;
      Block2& v = vals[static_cast<std::size_t>(k)];
      // The left side takes the row node's frame and the right side the column node's, which keeps
      // the matrix symmetric even when only one of them is turned.
      v = Mul(Mul(Tr(s.frames[i]), v), s.frames[j]);
    }
  for (std::size_t i = 0; i < n; ++i) {
    const StressNode& sn = ctx.nodes[i];
    if (!sn.spring) continue;
    Block2& d = vals[static_cast<std::size_t>(a.DiagonalIndex(static_cast<std::int32_t>(i)))];
    // Spring constants refer to the node's frame, so they are added after the turn; added earlier
    // they would be rotated with the block. The load k * base makes base the displacement at which
    // the spring carries no force.
    d[0] += sn.k[0];
    d[3] += sn.k[1];
    if (rhs) {
      (*rhs)[2 * i] += sn.k[0] * sn.base[0];
      (*rhs)[2 * i + 1] += sn.k[1] * sn.base[1];
    }
  }
}

/// Prescribed components: their columns move to the right-hand side (when given), their rows
/// and columns are cleared and their diagonal takes the other component's scale (K, which
/// records it) or the recorded entry (P).
void EliminatePrescribed(NodeSupports& s, BlockSystem& a, std::vector<double>* rhs, bool record) {
  const std::size_t n = static_cast<std::size_t>(a.NodeCount());
  const auto& rs = a.RowStart();
  const auto& cols = a.Columns();
  auto& vals = a.Values();
  // The first pass moves each prescribed column, times its known value, to the right-hand side. It
  // also changes the loads of prescribed rows, but the second pass overwrites those. It must be
  // complete before the new diagonals are set, or it would remove them again.
  for (std::size_t i = 0; i < n; ++i)
    for (std::int32_t k = rs[i]; k < rs[i + 1]; ++k) {
      const std::size_t j = static_cast<std::size_t>(cols[static_cast<std::size_t>(k)]);
      if (!s.mask[j]) continue;
      Block2& v = vals[static_cast<std::size_t>(k)];
      for (std::size_t c = 0; c < 2; ++c) {
        if (!(s.mask[j] & (1 << c))) continue;
        if (rhs) {
          (*rhs)[2 * i] -= v[c] * s.value[2 * j + c];
          (*rhs)[2 * i + 1] -= v[2 + c] * s.value[2 * j + c];
        }
        v[c] = 0;
        v[2 + c] = 0;
      }
    }
  for (std::size_t i = 0; i < n; ++i) {
    if (!s.mask[i]) continue;
    for (std::int32_t k = rs[i]; k < rs[i + 1]; ++k) {
      Block2& v = vals[static_cast<std::size_t>(k)];
      const bool diagonal = static_cast<std::size_t>(cols[static_cast<std::size_t>(k)]) == i;
      for (std::size_t c = 0; c < 2; ++c)
        if (s.mask[i] & (1 << c)) v[2 * c] = v[2 * c + 1] = 0;
      if (!diagonal) continue;
      // The prescribed columns are already clear, so what remains is the free component's
      // diagonal. For {10, 2, 2, 8} with the first component held at 0.5, the free row's load
      // drops by 2 * 0.5 = 1, scale is 8, the block becomes {8, 0, 0, 8} and the prescribed load 8
      // * 0.5 = 4. With both components held nothing is left to scale by, and 1 is used.
      const double scale = std::max({std::fabs(v[0]), std::fabs(v[3]), 1e-300});
      for (std::size_t c = 0; c < 2; ++c) {
        if (!(s.mask[i] & (1 << c))) continue;
        // Recorded for K and reused for the interface matrix, so that both have the same diagonal
        // at a prescribed component. K must therefore be processed first.
        if (record) s.fixedDiag[2 * i + c] = s.mask[i] == 3 ? 1.0 : scale;
        const double d = s.fixedDiag[2 * i + c];
        v[3 * c] = d;
        if (rhs) (*rhs)[2 * i + c] = d * s.value[2 * i + c];
      }
    }
  }
}

/// Supports and springs of the stiffness matrix and the loads: every node in its frame,
/// prescribed components eliminated.
NodeSupports ApplySupports(StressSolveContext& ctx, std::vector<double>& rhs) {
  // Changes ctx.system in place, so it may run only once per assembly. The loads are turned before
  // the springs add theirs, which are in the frame already. The elimination comes last because it
  // overwrites the diagonal and load of a prescribed component, including any spring on it.
  const std::size_t n = ctx.nodes.size();
  NodeSupports s = PrepareSupports(ctx);
  rhs.assign(2 * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const StressNode& sn = ctx.nodes[i];
    const Block2& q = s.frames[i];
    rhs[2 * i] = q[0] * sn.load[0] + q[2] * sn.load[1];
    rhs[2 * i + 1] = q[1] * sn.load[0] + q[3] * sn.load[1];
  }
  FramesAndSprings(ctx, s, ctx.system, &rhs);
  EliminatePrescribed(s, ctx.system, &rhs, true);
  return s;
}

/// The auxiliary interface matrix P: for every boundary segment of a block a one-dimensional
/// stiffness along the segment from its triangle (material frame for polar axes; the hoop
/// term of axisymmetric problems as a positive semi-definite pair), then the same frames,
/// springs and prescribed components as the stiffness matrix.
BlockSystem BuildInterfaceMatrix(const StressSolveContext& ctx, NodeSupports& s) {
  const std::int32_t nI = ctx.interfaceCount;
  std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
  pairs.reserve(ctx.segments.size());
  for (const auto& seg : ctx.segments)
    if (seg[0] < nI && seg[1] < nI) pairs.emplace_back(seg[0], seg[1]);
  const bool axi = ctx.Axisymmetric();
  BlockSystem p;
  p.BuildPattern(nI, std::move(pairs));
  for (const auto& seg : ctx.segments) {
    // P has no rows for nodes at or above the interface count. The pattern was built with the same
    // test, so only pairs that are in it are used below.
    if (seg[0] >= nI || seg[1] >= nI) continue;
    const MaterialMatrix& d = ctx.materials[static_cast<std::size_t>(seg[3])];
    const StressNode& A = ctx.nodes[static_cast<std::size_t>(seg[0])];
    const StressNode& B = ctx.nodes[static_cast<std::size_t>(seg[1])];
    const StressNode& C = ctx.nodes[static_cast<std::size_t>(seg[2])];
    const float ax = static_cast<float>(A.x), ay = static_cast<float>(A.y);
    const float bx = static_cast<float>(B.x), by = static_cast<float>(B.y);
    const float cx = static_cast<float>(C.x), cy = static_cast<float>(C.y);
    const double S = 0.5 * std::fabs(double(bx - ax) * double(cy - ay) - double(by - ay) * double(cx - ax));
    if (!(S > 0)) continue;
    const double rbar = (double(ay) + by + cy) / 3;
    const double w = axi ? rbar : 1.0;
    double c = 1, sn = 0;
    if (ctx.blockFlags[static_cast<std::size_t>(seg[3])] & 0x10) {
      const double gx = double(ax) + bx + cx, gy = double(ay) + by + cy, len = std::hypot(gx, gy);
      if (len > 0) c = gx / len, sn = gy / len;
    }
    const double ex = double(bx - ax), ey = double(by - ay);
    const double dx = ex * c + ey * sn, dy = -ex * sn + ey * c;
    // dx and dy are the segment in material axes. Along the first axis dy is 0, and k1 is that of
    // a bar with modulus d11 and a third of the triangle's height as width: length 2, height 3, w
    // = 1 and d11 = 8 give S = 3 and k1 = 6 / (3 * 4 / 8) = 4. k2 acts along the second axis,
    // there through the shear modulus.
    const double k1 = 2 * S * w / (3 * (dy * dy / d.g + dx * dx / d.d11));
    const double k2 = 2 * S * w / (3 * (dy * dy / d.d22 + dx * dx / d.g));
    // R diag(k1, k2) R^T.
    Block2 m{c * c * k1 + sn * sn * k2, c * sn * (k1 - k2), c * sn * (k1 - k2), sn * sn * k1 + c * c * k2};
    // The coupling is the negative of the diagonal part, so an equal displacement of both ends
    // causes no force.
    Block2 pair{-m[0], -m[1], -m[2], -m[3]};
    if (axi && rbar > 0) {
      // 2h is the diagonal hoop term of this triangle in ComputeElement: rbar * S * dzz / (3 *
      // rbar)^2 = S * dzz / (9 * rbar). The coupling h is positive because outward motion of
      // either end stretches the hoop. Only entry 3 changes, since y is the radius.
      const double h = S * d.dzz / (18 * rbar);
      m[3] += 2 * h;
      pair[3] += h;
    }
    Block2& aa = p.At(seg[0], seg[0]);
    Block2& bb = p.At(seg[1], seg[1]);
    Block2& ab = p.At(seg[0], seg[1]);
    Block2& ba = p.At(seg[1], seg[0]);
    for (std::size_t k = 0; k < 4; ++k) aa[k] += m[k], bb[k] += m[k], ab[k] += pair[k], ba[k] += pair[k];
  }
  FramesAndSprings(ctx, s, p, nullptr);
  EliminatePrescribed(s, p, nullptr, false);
  return p;
}

/// Refuses a system with a free rigid motion (a mechanism that the support count lets pass):
/// per connected part of the mesh, the rigid motions (translations and, in plane problems, the
/// rotation) in node frames must not all be mapped near zero by the supported stiffness. The
/// parts are disjoint, so one product per motion serves all of them.
void CheckRigidMotions(const StressSolveContext& ctx, const NodeSupports& s) {
  const std::size_t n = ctx.nodes.size();
  // Union-find over the triangle corners: find shortens the path as it climbs, and the smaller
  // number becomes the root. Nodes linked through shared triangles end in one part.
  std::vector<std::int32_t> root(n);
  for (std::size_t i = 0; i < n; ++i) root[i] = static_cast<std::int32_t>(i);
  auto find = [&](std::int32_t i) {
    while (root[static_cast<std::size_t>(i)] != i)
      i = root[static_cast<std::size_t>(i)] = root[static_cast<std::size_t>(root[static_cast<std::size_t>(i)])];
    return i;
  };
  for (const Triangle& t : ctx.triangles)
    for (int k = 1; k < 3; ++k) {
      const std::int32_t a = find(t.n[0]), b = find(t.n[k]);
      if (a != b) root[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    }
  std::vector<std::int32_t> partOf(n, -1);
  std::size_t parts = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t r = static_cast<std::size_t>(find(static_cast<std::int32_t>(i)));
    if (partOf[r] < 0) partOf[r] = static_cast<std::int32_t>(parts++);
    partOf[i] = partOf[r];
  }
  const BlockSystem& a = ctx.system;
  // The largest diagonal entry makes the final limit relative to the stiffness, so the test does
  // not depend on the units.
  double kmax = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Block2& d = a.Values()[static_cast<std::size_t>(a.DiagonalIndex(static_cast<std::int32_t>(i)))];
    kmax = std::max({kmax, std::fabs(d[0]), std::fabs(d[3])});
  }
  std::vector<double> cx(parts, 0.0), cy(parts, 0.0), count(parts, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t p = static_cast<std::size_t>(partOf[i]);
    cx[p] += ctx.nodes[i].x, cy[p] += ctx.nodes[i].y, count[p] += 1;
  }
  for (std::size_t p = 0; p < parts; ++p) cx[p] /= count[p], cy[p] /= count[p];
  // In an axisymmetric problem only the motion along x is free of strain: y is the radius, so
  // moving outwards stretches the hoop.
  const int modes = ctx.Axisymmetric() ? 1 : 3;
  std::vector<double> m[3], km[3];
  std::vector<double> dot(parts);
  auto partDots = [&](const std::vector<double>& u, const std::vector<double>& v) {
    std::fill(dot.begin(), dot.end(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
      dot[static_cast<std::size_t>(partOf[i])] += u[2 * i] * v[2 * i] + u[2 * i + 1] * v[2 * i + 1];
  };
  for (int k = 0; k < modes; ++k) {
    // The rigid motion of every part about its centroid, in node frames.
    m[k].assign(2 * n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      const StressNode& sn = ctx.nodes[i];
      const std::size_t p = static_cast<std::size_t>(partOf[i]);
      // Motion 0 is a unit step in x, motion 1 one in y, and motion 2 the small rotation about the
      // part's centroid. With the centroid at the origin, the rotation moves a node at (2, 1) by
      // (-1, 2).
      const double g[2] = {k == 0 ? 1.0 : k == 1 ? 0.0 : -(sn.y - cy[p]), k == 0 ? 0.0 : k == 1 ? 1.0 : sn.x - cx[p]};
      const Block2& q = s.frames[i];
      m[k][2 * i] = q[0] * g[0] + q[2] * g[1];
      m[k][2 * i + 1] = q[1] * g[0] + q[3] * g[1];
    }
    // Orthonormal per part.
    for (int j = 0; j < k; ++j) {
      // The translations and the rotation about the mean node position are orthogonal already, and
      // the node frames preserve lengths and angles, so this removes only round-off. It relies on
      // m[j] having unit length in each part.
      partDots(m[k], m[j]);
      for (std::size_t i = 0; i < 2 * n; ++i) m[k][i] -= dot[static_cast<std::size_t>(partOf[i / 2])] * m[j][i];
    }
    partDots(m[k], m[k]);
    for (std::size_t i = 0; i < 2 * n; ++i) {
      const double len = std::sqrt(dot[static_cast<std::size_t>(partOf[i / 2])]);
      if (len > 0) m[k][i] /= len;
    }
    a.Multiply(m[k], km[k]);
  }
  // Per part: the smallest singular value of K M (Gram-Schmidt with column pivoting on at most
  // three columns). Round-off leaves about 1e-16 kmax for a free motion; a held one is far
  // above (a support adds its stiffness times the motion at its node).
  std::vector<std::vector<std::int32_t>> members(parts);
  for (std::size_t i = 0; i < n; ++i) members[static_cast<std::size_t>(partOf[i])].push_back(static_cast<std::int32_t>(i));
  for (const std::vector<std::int32_t>& nodes : members) {
    std::vector<std::vector<double>> col(static_cast<std::size_t>(modes));
    for (int k = 0; k < modes; ++k) {
      col[static_cast<std::size_t>(k)].reserve(2 * nodes.size());
      for (std::int32_t i : nodes) {
        col[static_cast<std::size_t>(k)].push_back(km[k][2 * static_cast<std::size_t>(i)]);
        col[static_cast<std::size_t>(k)].push_back(km[k][2 * static_cast<std::size_t>(i) + 1]);
      }
    }
    auto norm = [](const std::vector<double>& v) {
      double t = 0;
      for (double x : v) t += x * x;
      return std::sqrt(t);
    };
    double smallest = std::numeric_limits<double>::max();
    std::vector<bool> done(static_cast<std::size_t>(modes), false);
    // A step takes the longest remaining column and removes its direction from the others. Testing
    // the columns one by one would not do: (3, 0) and (3, 0) are both long, yet the difference of
    // the two motions meets no resistance, and after the first step the second column has length
    // 0.
    for (int step = 0; step < modes; ++step) {
      int pivot = -1;
      double best = -1;
      for (int k = 0; k < modes; ++k) {
        if (done[static_cast<std::size_t>(k)]) continue;
        const double len = norm(col[static_cast<std::size_t>(k)]);
        if (len > best) best = len, pivot = k;
      }
      done[static_cast<std::size_t>(pivot)] = true;
      smallest = std::min(smallest, best);
      // A zero column settles the result, and going on would divide by best squared.
      if (!(best > 0)) break;
      const std::vector<double>& q = col[static_cast<std::size_t>(pivot)];
      for (int k = 0; k < modes; ++k) {
        if (done[static_cast<std::size_t>(k)]) continue;
        std::vector<double>& v = col[static_cast<std::size_t>(k)];
        double d = 0;
        for (std::size_t t = 0; t < v.size(); ++t) d += v[t] * q[t];
        d /= best * best;
        for (std::size_t t = 0; t < v.size(); ++t) v[t] -= d * q[t];
      }
    }
    if (!(smallest > 1e-12 * kmax))
      throw SolverMessage(SolverSpace::kMsgBadPivot, "SolveStressSystem", "a rigid motion is not held by the supports");
  }
}

// Holds one observer for all solves, empty until SetSystemObserver fills it. SolveStressSystem
// passes it the matrix, right-hand side and solution after the supports are applied, so they are
// in node frames, not global components.
SystemObserver& Observer() {
  static SystemObserver observer;
  return observer;
}

// Builds the slot layout of the results from a separate load of the model's mesh, then checks that
// it agrees with the mesh being solved. It needs the loaded block labels and mesh.labels, which
// SolveProblem clears right afterwards.
void BuildStressLayout(StressSolveContext& ctx) {
  SolverSpace::SolveContext& base = ctx.base;
  base.resultsMesh = std::make_unique<kv::post::ResultsMesh>(kv::post::ResultsMesh::Load(base.problem.GetModelPath()));
  kv::post::ResultsProblem p;
  p.kind = KindCode(ProblemKind::Stress);
  p.axisymmetric = ctx.Axisymmetric();
  std::vector<kv::post::BlockLabelFacts> facts(base.resultsMesh->labels.size());
  for (std::size_t i = 0; i < facts.size() && i < base.mesh.labels.size(); ++i) {
    const std::int16_t r = base.mesh.labels[i].blockRecord;
    if (r >= 0) facts[i].material = ctx.blockLabels[static_cast<std::size_t>(r)].flags & BlockLabelFlag::kConstants;
  }
  base.layout = std::make_unique<kv::post::ResultsLayout>(*base.resultsMesh, p, std::move(facts));
  const kv::post::ResultsLayout& layout = *base.layout;
  // The sizes come first so that the loops below can index both meshes alike. Equal counts are not
  // enough: WriteStressLayer places displacements by this layout, so both sides must also agree on
  // which blocks, edges and vertices are in use.
  bool same = base.resultsMesh->vertices.size() == base.mesh.nodes.size() &&
              base.resultsMesh->edges.size() == base.mesh.edges.size() &&
              base.resultsMesh->blocks.size() == base.mesh.blocks.size();
  for (std::size_t b = 0; same && b < base.mesh.blocks.size(); ++b)
    same = layout.BlockInUse(b) == ((base.mesh.blocks[b].flags & SolverSpace::kBlockUsed) != 0);
  for (std::size_t e = 0; same && e < base.mesh.edges.size(); ++e)
    same = layout.EdgeInUse(e) == ((base.mesh.edges[e].flags & SolverSpace::kEdgeUsed) != 0);
  for (std::size_t v = 0; same && v < base.mesh.nodes.size(); ++v)
    same = layout.VertexInUse(v) == ((base.mesh.nodes[v].flags & SolverSpace::kNodeUsed) != 0);
  if (!same) SolverSpace::RaiseMessageText(SolverSpace::kMsgBadModelReference, "results layout");
}

}  // namespace

StressSolveContext::StressSolveContext(CProblemDoc& problem, SolveDialog& dialog)
    : base(problem, dialog), geometry(GeometryOf(problem)), coupling(CouplingOf(problem)) {
  // The shared readers take no linked values of their own for this kind.
  base.couplingFlags = 0;
}

StressSolveContext::~StressSolveContext() = default;

// Numbers the remaining nodes and assembles the system without supports. Inner nodes of used edges
// are appended before those of used blocks, so that the numbers below interfaceCount form the
// interface. Linked loads are assigned first; element, edge and point loads are then added to
// them.
void StressStep(StressSolveContext& ctx, kv::base::File& model) {
  SolverSpace::SolverMesh& mesh = ctx.base.mesh;
  SolverSpace::LoadEdgeNodes(ctx.base, model);
  ctx.edgeBase.assign(mesh.edges.size(), -1);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    SolverEdge& edge = mesh.edges[e];
    if (!(edge.flags & SolverSpace::kEdgeUsed)) continue;
    ctx.edgeBase[e] = static_cast<std::int32_t>(ctx.nodes.size());
    for (std::int32_t k = 0; k < edge.innerCount; ++k) {
      StressNode& n = ctx.nodes.emplace_back();
      n.x = edge.inner[k].x;
      n.y = edge.inner[k].y;
    }
    if (ctx.edgeFlags[e] & 0x02) ResolveEdgeSupports(ctx, e);
  }
  ctx.interfaceCount = static_cast<std::int32_t>(ctx.nodes.size());
  ctx.blockBase.assign(mesh.blocks.size(), -1);
  ctx.base.dialog.SetProgress(0, SolveDialog::kSimpleBar);
  const std::size_t blocks = mesh.blocks.size();
  for (std::size_t b = 0; b < blocks; ++b) {
    SolverBlock& block = mesh.blocks[b];
    if (block.flags & SolverSpace::kBlockUsed) {
      StressCancelCheck(ctx);
      TakeBlock(ctx, b, model);
    } else if (block.firstTip) {
      // The model is read in sequence, so the records of an unused block must be stepped over: 4
      // bytes per item and 10 per inner node, or 80 bytes for 10 items and 4 nodes. Otherwise the
      // next block would be read from the wrong position.
      model.Seek(4 * static_cast<std::int64_t>(block.itemCount) + 10 * static_cast<std::int64_t>(block.innerCount),
                 kv::base::File::current);
    }
    ctx.base.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgAssembling),
                                     static_cast<int>(100 * (b + 1) / blocks), '%');
    ctx.base.dialog.SetProgress(static_cast<int>((b + 1) * 100.0 / static_cast<double>(blocks) + 0.5), SolveDialog::kSimpleBar);
    ctx.base.dialog.SetPhase(3);
  }
  if (ctx.coupling) ReadLinkedLoads(ctx);
  Assemble(ctx);
  ctx.base.dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(SolverSpace::kMsgFactorising));
  ctx.base.dialog.SetPhase(4);
  ApplyEdgeLoads(ctx);
  ApplyPointForces(ctx);
  StressCancelCheck(ctx);
}

// Solves in the node frames and returns the displacements in global components. The substructured
// solver is tried first; if it meets a bad pivot or does not converge, the whole matrix is
// factored and iterated with conjugate gradients. ctx.system must be freshly assembled, because
// ApplySupports alters it.
void SolveStressSystem(StressSolveContext& ctx, double tolerance) {
  std::vector<double> rhs;
  NodeSupports supports = ApplySupports(ctx, rhs);
  CheckRigidMotions(ctx, supports);
  std::vector<double> x;
  SolveDialog& dialog = ctx.base.dialog;
  IterationObserver observer;
  observer.onStart = [&] {
    dialog.ResetTimer();
    dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(kMsgEquationStart));
    dialog.SetProgress(0, SolveDialog::kSimpleBar);
    dialog.SetPhase(5);
  };
  observer.onIteration = [&](int k, int estimate, double g) {
    dialog.SetIteration(k);
    dialog.SetIterationEstimate(estimate);
    dialog.SetControlStatus(SolveDialog::kStatusLine,
                            static_cast<unsigned>(g < 0.1 ? kMsgEquationIteration : kMsgEquationIterationLate), k, estimate);
    dialog.SetProgress(static_cast<int>(g * 100 + 0.5), SolveDialog::kSimpleBar);
    dialog.SetPhase(5);
  };
  observer.onFinished = [&] {
    dialog.SetControlStatus(SolveDialog::kStatusLine, static_cast<unsigned>(kMsgEquationDone));
    dialog.SetProgress(100, SolveDialog::kSimpleBar);
  };
  observer.checkCancel = [&] { StressCancelCheck(ctx); };
  ctx.substructured = false;
  {
    // Block interiors are the block inner node ranges; the interface comes first.
    std::vector<std::pair<std::int32_t, std::int32_t>> interiors;
    const SolverSpace::SolverMesh& mesh = ctx.base.mesh;
    // Blocks that were not taken have blockBase -1, and a block without inner nodes would give an
    // empty range; both are left out.
    for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
      if (ctx.blockBase[b] >= 0 && mesh.blocks[b].innerCount > 0)
        interiors.emplace_back(ctx.blockBase[b], ctx.blockBase[b] + mesh.blocks[b].innerCount);
    try {
      SubstructuredSolver solver;
      {
        const BlockSystem p = BuildInterfaceMatrix(ctx, supports);
        solver.Factor(ctx.system, ctx.interfaceCount, std::move(interiors), p);
      }
      ctx.report = solver.Solve(rhs, x, tolerance, observer);
      ctx.substructured = true;
    } catch (const SolverMessage& m) {
      // A mechanism or an interface matrix that is not positive definite: the global factor
      // solves it or names the failure.
      if (m.MessageId() != SolverSpace::kMsgNotConverged && m.MessageId() != SolverSpace::kMsgBadPivot) throw;
    }
  }
  if (!ctx.substructured) {
    // The failed solver was local to the try block and is already destroyed. x may hold a partial
    // result, so the iteration restarts from zero.
    ctx.factor.Factor(ctx.system);
    x.assign(rhs.size(), 0.0);
    observer.onStart();
    ctx.report = SolveConjugateGradient(ctx.system, ctx.factor, rhs, x, tolerance, [&](int k, double ratio) {
      // Progress is the share of the required decades gained: a ratio of 1e-5 with tolerance 1e-10
      // gives g = 0.5, so after 10 iterations 20 are estimated. The lower limit of 0.02 also
      // catches NaN and keeps the estimate within 50 times the iterations done.
      double g = std::log(ratio) / std::log(tolerance);
      if (!(g >= 0.02)) g = 0.02;
      g = std::min(g, 1.0);
      observer.onIteration(k + 1, static_cast<int>((k + 1) / g), g);
      StressCancelCheck(ctx);
    });
    observer.onFinished();
    ctx.factor = BlockFactor();
  }
  if (Observer()) Observer()(ctx.system, rhs, x);
  for (std::size_t i = 0; i < ctx.nodes.size(); ++i) {
    StressNode& n = ctx.nodes[i];
    const Block2& q = supports.frames[i];
    // The reverse of the turn that ApplySupports gave the loads. A fully fixed node then takes its
    // prescribed pair exactly, without the error left by the iteration.
    n.u[0] = q[0] * x[2 * i] + q[1] * x[2 * i + 1];
    n.u[1] = q[2] * x[2 * i] + q[3] * x[2 * i + 1];
    if (n.support & Support::kFixed) n.u[0] = n.fixed[0], n.u[1] = n.fixed[1];
    if (!std::isfinite(n.u[0]) || !std::isfinite(n.u[1]))
      throw SolverMessage(SolverSpace::kMsgNonFinite, "SolveStressSystem", "displacement");
  }
  dialog.SetPhase(7);
}

// Appends one layer of displacements to the results, preceded by the header if it is the first.
// Vertices go to the slot of their index, edge and block inner nodes to consecutive slots from the
// layout's bases. Slots of unused parts keep what Resize gave them.
void WriteStressLayer(StressSolveContext& ctx) {
  SolverSpace::SolveContext& base = ctx.base;
  const kv::post::ResultsLayout& layout = *base.layout;
  if (base.layersWritten == 0) SolverSpace::WriteResultHeader(base.results, 0);
  ++base.layersWritten;
  base.results.SeekToEnd();
  kv::post::StressRawLayer layer;
  layer.Resize(layout);
  const SolverSpace::SolverMesh& mesh = base.mesh;
  auto put = [&](std::size_t slot, std::int32_t id) {
    const StressNode& n = ctx.nodes[static_cast<std::size_t>(id)];
    layer.D[slot] = {n.u[0], n.u[1]};
  };
  for (std::size_t v = 0; v < mesh.nodes.size(); ++v)
    if (ctx.vertexId[v] >= 0) put(v, ctx.vertexId[v]);
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    if (ctx.edgeBase[e] >= 0)
      for (std::int32_t k = 0; k < mesh.edges[e].innerCount; ++k)
        put(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), ctx.edgeBase[e] + k);
  for (std::size_t b = 0; b < mesh.blocks.size(); ++b)
    if (ctx.blockBase[b] >= 0)
      for (std::int32_t k = 0; k < mesh.blocks[b].innerCount; ++k)
        put(layout.BlockNodeBase(b) + static_cast<std::size_t>(k), ctx.blockBase[b] + k);
  // Displacements the file cannot hold (beyond the float range) are a failure, never results.
  for (const kv::post::Vec2d& d : layer.D)
    if (!FiniteInSingle(d.x) || !FiniteInSingle(d.y)) throw SolverMessage(SolverSpace::kMsgNonFinite, "WriteStressLayer");
  kv::post::WriteStressRawLayer(base.results, layout, layer);
}

// The steps depend on each other: BuildStressLayout reads the loaded labels, the vertex supports
// are resolved before StressStep uses the vertex numbers, and the layer is written once
// SolveStressSystem has filled in the displacements. The callback holds ctx by reference, so ctx
// must outlive the guarded run.
std::uint32_t SolveProblem(CProblemDoc& problem, SolveDialog& dialog) {
  StressSolveContext ctx(problem, dialog);
  return SolverSpace::RunGuardedSolve(ctx.base, [&ctx](kv::base::File& model) {
    SolverSpace::LoadSolverMesh(ctx.base.mesh, model, ctx.Axisymmetric());
    LoadStressLabels(ctx);
    BindStressLabels(ctx);
    DropStrayStressConditions(ctx);
    BuildStressLayout(ctx);
    ctx.base.mesh.labels.clear();
    ResolveVertexSupports(ctx);
    CheckStressSupports(ctx);
    static constexpr double kTolerance[3] = {1e-10, 1e-17, 1e-30};
    // A precision setting outside the table is clamped: below 0 it counts as 0 (1e-10), above 2 as
    // 2 (1e-30).
    const double tolerance = kTolerance[std::clamp(ctx.base.problem.precision, 0, 2)];
    StressStep(ctx, model);
    SolveStressSystem(ctx, tolerance);
    WriteStressLayer(ctx);
    ctx.base.results.Flush();
    model.Close();
  });
}

void SetSystemObserver(SystemObserver observer) { Observer() = std::move(observer); }

// Fetches the current set of steps, replaces only the stress entry and stores the set again, so
// that steps registered by other solvers remain. The result of SolveProblem is reduced to 0 for
// success and -1 for anything else.
void RegisterStressSolver() {
  kv::solvers::SolveSteps steps = kv::solvers::GetSolveSteps();
  steps.solveStress = [](CProblemDoc& problem, SolveDialog& dialog) { return SolveProblem(problem, dialog) == 0 ? 0 : -1; };
  kv::solvers::SetSolveSteps(std::move(steps));
}

}  // namespace SolverSpaceStress
