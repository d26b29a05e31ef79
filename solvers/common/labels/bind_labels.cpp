/*
 * Turns a problem's labels into solver records and spreads them over the mesh as flags and
 * pointers. LoadLabels comes first: it sizes the record arrays and writes record indices into the
 * labels. BindLabels then points blocks, edges and nodes into those arrays, so the arrays must not
 * be resized afterwards, and builds the conductor records. DropStrayConditions works last, on the
 * flags BindLabels left, and refuses models whose conditions contradict. The SolveContext carries
 * the state they share.
 */
#include "solvers/common/labels/bind_labels.h"

#include "solvers/common/circuit/solver_circuit.h"
#include "solvers/common/skeleton/solver_variant.h"

#include <string_view>

#include "data/library/data_labels.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/skeleton/solve_context.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/common/skeleton/solver_variant.h"

namespace SolverSpace {

namespace {

/// The label data of a name and label kind (0 block, 1 edge, 2 vertex): the problem's own
/// labels first, then its label library.
const LabelData* FindLabelData(const CProblemDoc& problem, const char* name, int labelKind) {
  // A library that reports the label but cannot be unwrapped, or whose unwrapped labels lack it,
  // is passed over, so the search still reaches the second library.
  for (const std::shared_ptr<ProblemLabelLibrary>& library : {problem.GetDataLabels(), problem.GetLibraryLabels()}) {
    if (!library || !library->HasLabel(name, labelKind)) continue;
    std::shared_ptr<DataLabels> labels = UnwrapDataLabels(library.get());
    if (!labels) continue;
    if (const LabelData* data = labels->FindLabel(name, labelKind)) return data;
  }
  return nullptr;
}

bool Used(const SolverBlock* b) { return b != nullptr && (b->flags & kBlockUsed) != 0; }

/// Walks the ring of edge ends at a vertex, bounded by the number of edge ends.
template <class Fn>
void ForEachRingEnd(SolveContext& ctx, SolverNode& node, Fn&& fn) {
  EdgeEnd* start = node.tip;
  if (!start) return;
  EdgeEnd* e = start;
  std::size_t steps = 0;
  // Each edge has two ends, so a proper ring closes within twice the edge count. With 3 edges the
  // limit is 7, and the eighth step raises the message instead of circling for ever in a ring that
  // never returns to its start.
  const std::size_t limit = 2 * ctx.mesh.edges.size() + 1;
  do {
    if (++steps > limit) RaiseMessageText(kMsgBadModelReference, "vertex ring");
    if (fn(*e)) return;
    e = e->next;
  } while (e && e != start);
}

}  // namespace

const LabelData* FindProblemLabel(const CProblemDoc& problem, const char* name, int labelKind) {
  return FindLabelData(problem, name, labelKind);
}

void LoadLabels(SolveContext& ctx) {
  int blocks = 0, edges = 0, vertices = 0;
  // The flag bits are independent, so one label may need several records. Labels with flags 0x4,
  // 0x2 and 0x6 give two block and two edge records, and the third label gets block record 1 and
  // edge record 1.
  for (const SolverLabel& l : ctx.mesh.labels) {
    if (l.flags & 0x4) ++blocks;
    if (l.flags & 0x2) ++edges;
    if (l.flags & 0x1) ++vertices;
  }
  ctx.blockLabels = std::vector<BlockLabelRecord>(static_cast<std::size_t>(blocks));
  ctx.edgeLabels = std::vector<EdgeLabelRecord>(static_cast<std::size_t>(edges));
  ctx.vertexLabels = std::vector<VertexLabelRecord>(static_cast<std::size_t>(vertices));
  ctx.usedBlockLabels = blocks;
  ctx.usedEdgeLabels = edges;
  ctx.usedVertexLabels = vertices;
  int b = 0, e = 0, v = 0;
  const int kind = ctx.Kind();
  for (SolverLabel& l : ctx.mesh.labels) {
    if (l.flags & 0x4) {
      const LabelData* data = FindLabelData(ctx.problem, l.name, 0);
      if (!data) RaiseMessageText(kMsgBlockLabelMissing, std::string(l.name));
      l.blockRecord = static_cast<std::int16_t>(b);
      BlockLabelRecord& record = ctx.blockLabels[static_cast<std::size_t>(b++)];
      if (ctx.variant && ctx.variant->loadBlockLabel) ctx.variant->loadBlockLabel(record, *data, kind);
      else LoadBlockLabel(record, *data, kind);
    }
    if (l.flags & 0x2) {
      const LabelData* data = FindLabelData(ctx.problem, l.name, 1);
      if (!data) RaiseMessageText(kMsgEdgeLabelMissing, std::string(l.name));
      l.edgeRecord = static_cast<std::int16_t>(e);
      LoadEdgeLabel(ctx.edgeLabels[static_cast<std::size_t>(e++)], *data);
    }
    if (l.flags & 0x1) {
      const LabelData* data = FindLabelData(ctx.problem, l.name, 2);
      if (!data) RaiseMessageText(kMsgVertexLabelMissing, std::string(l.name));
      l.vertexRecord = static_cast<std::int16_t>(v);
      LoadVertexLabel(ctx.vertexLabels[static_cast<std::size_t>(v++)], *data);
    }
  }
  using namespace BlockLabelFlag;
  // These bits depend on the analysis as well as the label, so they are settled after loading.
  // kTotalCurrent needs a total source, a non-zero conductivity and a transient problem, and is
  // cleared otherwise, whatever the loader set.
  for (BlockLabelRecord& r : ctx.blockLabels) {
    if (!ctx.IsAxisymmetric()) r.flags &= ~kInverseRadius;
    if ((r.flags & kTotalSource) && r.HasConductivity() && ctx.IsTransient())
      r.flags |= kTotalCurrent;
    else
      r.flags &= ~kTotalCurrent;
  }
}

// The steps build on each other: edges read the block flags, nodes read the edge flags, and edges
// then write to nodes whose fixed value step 5 has just reset. Another order would lose conditions
// or test stale flags.
void BindLabels(SolveContext& ctx) {
  using namespace BlockLabelFlag;
  SolverMesh& mesh = ctx.mesh;
  const auto labelAt = [&](std::uint16_t index) -> const SolverLabel* {
    // 0xFFFF marks an unlabelled item and is normal; other indices past the table mean a broken
    // model and raise.
    if (index == 0xFFFF) return nullptr;
    if (index >= mesh.labels.size()) RaiseMessageText(kMsgBadModelReference, "label index");
    return &mesh.labels[index];
  };
  // 1-2. Conductors without a circuit: a separate-conductor label without a source has none.
  for (BlockLabelRecord& r : ctx.blockLabels)
    if ((r.flags & kSeparate) && r.source.IsZero() && !ctx.hasCircuit) r.flags &= ~kSeparate;

  // 3. Blocks.
  for (SolverBlock& block : mesh.blocks) {
    block.label = nullptr;
    block.flags = 0;
    const SolverLabel* l = labelAt(block.labelIndex);
    // A block without a label or block record stays unused, with flags 0.
    if (!l || l->blockRecord < 0) continue;
    BlockLabelRecord& r = ctx.blockLabels[static_cast<std::size_t>(l->blockRecord)];
    block.label = &r;
    std::uint16_t f = 0;
    if (r.flags & kUsed) f |= kBlockUsed;
    if (r.flags & kSource) f |= kBlockSource;
    if (r.flags & kDirection) f |= kBlockMagnetisation;
    if (r.flags & kPolar) f |= kBlockPolar;
    if (r.flags & kTotalSource) f |= kBlockTotalCurrent;
    if (r.flags & kTotalCurrent) f |= kBlockInduced;
    // A total source takes precedence: a label with both bits marks its blocks kBlockTotalCurrent
    // but not kBlockOwnConductor.
    if ((r.flags & kSeparate) && !(r.flags & kTotalSource)) f |= kBlockOwnConductor;
    if (r.flags & kInverseRadius) f |= kBlockInverseRadius;
    if (r.flags & kTemperatureConductivity) f |= kBlockPerTriangle;
    // Per-element tables come only from a linked problem; a temperature-dependent DC
    // conductivity is evaluated per triangle by the assembly.
    block.flags = f;
    if ((f & kBlockUsed) && block.itemCount == 0) RaiseMessageText(kMsgBlockNotMeshed, std::string(r.name));
  }

  // 4. Edges.
  const bool magneticAxi = ctx.IsMagneticAxisymmetric();
  for (SolverEdge& edge : mesh.edges) {
    const std::uint16_t straight = edge.flags & kEdgeStraight;
    edge.flags = straight;
    edge.label = nullptr;
    if (Used(edge.ends[0].block) || Used(edge.ends[1].block)) edge.flags |= kEdgeUsed;
    if (!(edge.flags & kEdgeUsed)) continue;
    if (const SolverLabel* l = labelAt(edge.labelIndex); l && l->edgeRecord >= 0) {
      EdgeLabelRecord& r = ctx.edgeLabels[static_cast<std::size_t>(l->edgeRecord)];
      edge.label = &r;
      using namespace EdgeLabelFlag;
      if (r.flags & kPotential) edge.flags |= kEdgePotential;
      if (r.flags & kSurfaceLoad) edge.flags |= kEdgeSurfaceLoad;
      if (r.flags & kMatched) edge.flags |= kEdgeMatched;
      if (r.flags & kMatchedSecond) edge.flags |= kEdgeMatchedSecond;
      if (r.flags & kThirdKind) edge.flags |= kEdgeThirdKind;
      if (r.flags & kTied) edge.flags |= kEdgeTied;
    }
    // In axisymmetric magnetic problems a straight edge lying on y = 0 gets the potential
    // condition whatever its label says, so the load, third-kind and tied bits are removed.
    if (magneticAxi && straight && edge.First() && edge.Last() && edge.First()->y == 0 && edge.Last()->y == 0) {
      edge.flags |= kEdgePotential;
      edge.flags &= ~(kEdgeSurfaceLoad | kEdgeThirdKind | kEdgeTied);
    }
  }

  // 5. Nodes.
  for (SolverNode& node : mesh.nodes) {
    node.flags = 0;
    node.fixed = 0;
    node.label = nullptr;
    EdgeEnd* found = nullptr;
    ForEachRingEnd(ctx, node, [&](EdgeEnd& e) {
      if (e.edge && (e.edge->flags & kEdgeUsed)) {
        found = &e;
        return true;
      }
      return false;
    });
    if (found) {
      // The ring's entry point moves to an end on a used edge, so later walks from tip begin
      // there; the ring links stay as they were.
      node.tip = found;
      node.flags |= kNodeUsed;
    }
    if (const SolverLabel* l = labelAt(node.labelIndex); l && l->vertexRecord >= 0) {
      VertexLabelRecord& r = ctx.vertexLabels[static_cast<std::size_t>(l->vertexRecord)];
      node.label = &r;
      if (r.flags & VertexLabelFlag::kPointLoad) node.flags |= kNodePointLoad;
      node.fixed = (r.flags & VertexLabelFlag::kFixed) ? 1 : 0;
    }
    if (magneticAxi && node.y == 0) {
      node.flags &= ~kNodePointLoad;
      node.fixed = 1;
    }
  }

  // 6. Edges fix or tie their end vertices.
  for (SolverEdge& edge : mesh.edges) {
    if (!(edge.flags & kEdgeUsed)) continue;
    SolverNode* ends[2] = {edge.First(), edge.Last()};
    // Potential wins over tied on one edge, but two edges can still leave a shared vertex both
    // fixed and tied; DropStrayConditions refuses that.
    for (SolverNode* n : ends) {
      if (!n) continue;
      if (edge.flags & kEdgePotential)
        n->fixed = 1;
      else if (edge.flags & kEdgeTied)
        n->flags |= kNodeTied | kNodeRepresentative;
    }
  }

  // 7. Conductor records.
  std::size_t count = 0;
  for (const BlockLabelRecord& r : ctx.blockLabels)
    if ((r.flags & kTotalSource) && !(r.flags & kSeparate)) ++count;
  for (const SolverBlock& block : mesh.blocks)
    if ((block.flags & kBlockUsed) && !block.container && block.label && (block.label->flags & kSeparate)) ++count;
  // The array gets its full size before the blocks take pointers to its elements; growing it later
  // would leave them dangling. With one total-source label on three used outermost blocks and one
  // separate label on two, count is 1 + 2 = 3.
  ctx.conductors.assign(count, ConductorRecord{});
  std::size_t next = 0;
  for (BlockLabelRecord& r : ctx.blockLabels) {
    if (!(r.flags & (kTotalSource | kSeparate))) continue;
    bool any = false;
    for (SolverBlock& block : mesh.blocks) {
      if (block.label != &r || block.container || block.conductor || !(block.flags & kBlockUsed)) continue;
      if (next >= ctx.conductors.size()) break;
      ConductorRecord& c = ctx.conductors[next];
      c.label = &r;
      if ((r.flags & kSeparate) && !(r.flags & kTotalSource) && r.HasConductivity()) c.flags |= ConductorFlag::kSeparate;
      c.sourceValue = r.source.DefaultValue();
      if ((r.flags & kTotalCurrent) && r.HasConductivity()) c.flags |= ConductorFlag::kTotalCurrent;
      block.conductor = &c;
      any = true;
      // A separate label moves on after every block, a shared one once after all its blocks. In
      // that example, with the shared label first, its three blocks take record 0 and the other
      // two take records 1 and 2.
      if (r.flags & kSeparate) ++next;
    }
    if (any && !(r.flags & kSeparate)) ++next;
  }
  for (SolverBlock& block : mesh.blocks) {
    // Blocks nested in others take their container's record (containers may nest).
    const SolverBlock* outer = block.container;
    // The step bound ends the climb even if containers form a cycle.
    for (std::size_t steps = 0; outer && outer->container && steps < mesh.blocks.size(); ++steps) outer = outer->container;
    if (outer && !block.conductor) block.conductor = outer->conductor;
  }
  // 8. The circuit model and its field elements.
  CreateSolverCircuit(ctx);
  BindConductorsToCircuit(ctx);
}

void DropStrayConditions(SolveContext& ctx) {
  SolverMesh& mesh = ctx.mesh;
  bool anyUsed = false;
  for (const SolverBlock& b : mesh.blocks) anyUsed = anyUsed || (b.flags & kBlockUsed);
  if (!anyUsed) RaiseMessage(kMsgNoUsedBlock);
  for (SolverEdge& edge : mesh.edges) {
    if (!(edge.flags & kEdgeUsed) && (edge.flags & (kEdgePotential | kEdgeSurfaceLoad | kEdgeThirdKind))) {
      edge.flags &= ~(kEdgePotential | kEdgeSurfaceLoad | kEdgeThirdKind);
      edge.label = nullptr;
    }
  }
  for (SolverNode& node : mesh.nodes) {
    if (!(node.flags & kNodeUsed)) {
      // BindLabels gives a node its label's conditions whether or not the node is used, so those
      // of unused nodes are removed here.
      if (node.fixed || (node.flags & kNodePointLoad)) {
        node.fixed = 0;
        node.flags &= ~kNodePointLoad;
        node.label = nullptr;
      }
    } else if (node.fixed && (node.flags & kNodeTied)) {
      RaiseMessage(kMsgFixedAndTied + ctx.Kind());
    }
  }
  if (ctx.IsAxisymmetric()) {
    for (SolverNode& node : mesh.nodes) {
      if (node.y != 0) continue;
      // Looking at both sides of the edges that meet at the axis node also catches blocks that
      // touch the axis at a single point. The callback returns false so that the whole ring is
      // checked.
      ForEachRingEnd(ctx, node, [&](EdgeEnd& e) {
        for (const EdgeEnd& side : e.edge->ends) {
          const SolverBlock* b = side.block;
          if (!b) continue;
          if (((b->flags & kBlockSource) && b->label && b->label->HasConductivity()) || (b->flags & kBlockInverseRadius))
            RaiseMessageText(kMsgSourceOnAxis);
        }
        return false;
      });
    }
  }
}

}  // namespace SolverSpace
