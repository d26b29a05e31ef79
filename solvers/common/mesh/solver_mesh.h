#pragma once
// The records of the 2D scalar solvers' mesh. Every number of the linear system lives in them:
// each node holds its own diagonals, load and work values, each triangulation edge (edge item)
// the coupling between its two end nodes. There is no global matrix.
//
// Three kinds of node share the leading part NodeCore: vertex nodes (SolverNode, one per model
// vertex), edge inner nodes (ChainNode, an array per used edge) and block inner nodes
// (NodeCore, an array per used block). A block's boundary ring holds local ChainNode copies of
// the nodes along its boundary.
//
// Half-edge conventions: an edge item has two half-edges; half[k].far is the node at the far
// end of half k and half[k] lies in the ring of the other end (its twin's far node). For an item
// with end nodes t = half[1].far and u = half[0].far, the triangle on the side of half 1 is
// (t, u, half[1].next->far) and the one on the side of half 0 is (t, u, half[0].next->far).
// A block's first `segmentCount` items are its boundary segments, segment k running from ring
// entry k (t) to ring entry k + 1 (u); their one triangle is on the side of half 1.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/base/services/unset_allocator.h"
#include "solvers/common/mesh/solver_pool.h"

namespace SolverSpace {

// Records owned by the label binding (defined by its own library).
struct BlockLabelRecord;
struct EdgeLabelRecord;
struct VertexLabelRecord;
struct ConductorRecord;

struct HalfEdge;
struct SolverBlock;
struct SolverEdge;
struct SolverNode;

/// The single-precision marker of "no linked temperature".
inline constexpr float kNoLinkedTemperature = -3.4e38f;

/// Leading part of every node.
struct NodeCore {
  double value = 0;          ///< solution of the last accepted layer
  double rate = 0;           ///< time derivative of the last accepted step
  float conductorWeight = 0; ///< share of the node in its conductor's weight (this side)
  float linkedTemperature = kNoLinkedTemperature;  ///< imported temperature, or the marker
  double savedLoad = 0;      ///< load saved by the conductor loop
  /// Operator diagonal during assembly. Block inner nodes: inverse pivot after the interior
  /// factorisation. Vertex and edge nodes: exchanged with diagB after assembly, then the
  /// auxiliary diagonal (pivot), then the inverse pivot after the chain / vertex factors.
  double diagA = 0;
  double load = 0;           ///< right-hand side; the equation solver's iterate on interface nodes
  double work = 0;           ///< prescribed value; the equation solver's work vector and solution
  double accumulated = 0;    ///< nonlinear solver: the current iterate (the linear solver leaves it 0)
  float x = 0, y = 0;        ///< metres; y is the radius in axisymmetric problems
  HalfEdge* ring = nullptr;  ///< first half-edge leaving the node inside the block being processed
};

/// Edge inner nodes and ring entries (vertex nodes extend it).
struct ChainNode : NodeCore {
  std::int16_t fixed = 0;    ///< non-zero when the value is prescribed
  double diagB = 0;          ///< auxiliary diagonal during assembly; operator diagonal after the exchange
  double residual = 0;       ///< equation solver: v
  double prevResidual = 0;   ///< equation solver: previous v
  double prevIterate = 0;    ///< equation solver: previous y
  double product = 0;        ///< equation solver: q = A w
  double firstEndFill = 0;   ///< chain factor: fill towards the edge's first end vertex
  double auxChain = 0;       ///< auxiliary coupling to the next chain node; next multiplier after the chain factor
  double opChain = 0;        ///< operator coupling to the next chain node
  float otherWeight = 0;     ///< conductor weight of the other side of the edge
};

/// Vertex node flags.
enum : std::uint16_t {
  kNodeUsed = 0x1,
  kNodePointLoad = 0x2,
  kNodeTied = 0x4,
  kNodeRepresentative = 0x8,  ///< representative of a tie group, or tie still pending
  kNodeDependent = 0x10,      ///< hangs on a point of a matched group
};

/// One end (tip) of a model edge, sitting at one of its end vertices.
struct EdgeEnd {
  std::uint8_t side = 0;           ///< 0 or 1
  EdgeEnd* next = nullptr;         ///< next end in the ring around the vertex where this end sits
  SolverNode* far = nullptr;       ///< vertex at the other end of the edge
  SolverBlock* block = nullptr;    ///< block on this end's side
  float conductorWeight = 0;       ///< conductor weight of this end's vertex for that block
  SolverEdge* edge = nullptr;      ///< the edge the end belongs to
};

struct SolverNode : ChainNode {
  std::uint16_t flags = 0;           ///< kNode* bits
  std::uint16_t labelIndex = 0xFFFF; ///< model label ordinal, 0xFFFF none
  EdgeEnd* tip = nullptr;            ///< first end of the ring of edge ends at this vertex
  VertexLabelRecord* label = nullptr;
  SolverNode* joinTarget = nullptr;  ///< tie representative or matched-point vertex
};

/// Edge flags.
enum : std::uint16_t {
  kEdgeUsed = 0x1,
  kEdgePotential = 0x2,
  kEdgeSurfaceLoad = 0x4,
  kEdgeMatched = 0x8,
  kEdgeMatchedSecond = 0x10,
  kEdgeThirdKind = 0x20,
  kEdgeStraight = 0x40,
  kEdgeTied = 0x80,
  kEdgeJoined = 0x100,
};

struct SolverEdge {
  std::uint16_t flags = 0;
  std::uint16_t labelIndex = 0xFFFF;
  double auxCoupling = 0;    ///< auxiliary coupling first vertex - inner node 0; coarse coupling after the chain factor
  double opEndCoupling = 0;  ///< operator coupling first vertex - inner node 0
  std::int32_t innerCount = 0;
  ChainNode* inner = nullptr;  ///< inner node 0; inner[-1] and inner[innerCount] are spare entries
  std::unique_ptr<ChainNode[]> innerStorage;  ///< innerCount + 2 entries
  EdgeLabelRecord* label = nullptr;
  SolverNode* tieNode = nullptr;  ///< tied edge: the vertex carrying its value
  EdgeEnd ends[2];           ///< ends[0] sits at the first vertex, ends[1] at the last
  /// Inner nodes (ascending indexes) that a long chain keeps in the coarse vertex system: they
  /// cut its chain factor into sub-chains, each reduced onto its two ends. A sub-chain's
  /// coupling to its first end is edge.auxCoupling for the first, the anchor's auxChain for
  /// the others (the coarse coupling of its two ends after the chain factor). Empty: one chain.
  std::vector<std::int32_t> anchors;

  /// Vertex where end 0 sits (named by end 1).
  SolverNode* First() const noexcept { return ends[1].far; }
  /// Vertex where end 1 sits (named by end 0).
  SolverNode* Last() const noexcept { return ends[0].far; }
  /// Allocates innerCount + 2 zeroed entries and points `inner` at the second.
  void AllocateInner(std::int32_t count);
};

/// One directed half of a triangulation edge.
struct HalfEdge {
  std::uint8_t side = 0;        ///< 0 first, 1 second half of its item
  double* slot = nullptr;       ///< per-triangle coefficient slot of the triangle on the twin's side
  HalfEdge* next = nullptr;     ///< next half-edge leaving the same node (angular order)
  NodeCore* far = nullptr;      ///< node at the far end
};

/// A triangulation edge of a block: operator coupling of its two end nodes and two halves.
struct EdgeItem {
  double coupling = 0;
  HalfEdge half[2];
};

inline EdgeItem* ItemOf(HalfEdge* h) noexcept {
  return reinterpret_cast<EdgeItem*>(reinterpret_cast<char*>(h - h->side) - offsetof(EdgeItem, half));
}
inline HalfEdge* TwinOf(HalfEdge* h) noexcept { return h + (h->side ? -1 : 1); }
/// The node a half-edge leaves.
inline NodeCore* OriginOf(HalfEdge* h) noexcept { return TwinOf(h)->far; }

/// Block flags.
enum : std::uint16_t {
  kBlockUsed = 0x1,
  kBlockSource = 0x2,
  kBlockMagnetisation = 0x4,
  kBlockPolar = 0x10,
  kBlockTotalCurrent = 0x20,
  kBlockInduced = 0x40,
  kBlockOwnConductor = 0x80,
  kBlockInverseRadius = 0x100,
  kBlockPerTriangle = 0x200,
};

/// LDL^T factor of a sparse symmetric system, nodes in elimination order. Row p holds the
/// multipliers l(n, p) of the neighbours n of node p at its elimination (targets are positions
/// in the order, always after p).
struct SparseFactor {
  std::vector<NodeCore*> nodes;          ///< elimination order
  std::vector<double> inversePivot;      ///< by position
  std::vector<std::int32_t> rowStart;    ///< nodes.size() + 1 entries
  /// Row targets; empty in a block interior factor of more than kByteTargetNodes and at most
  /// kShortTargetNodes nodes, whose targets are in shortTarget alone (see NarrowTargets).
  std::vector<std::int32_t> rowTarget;
  /// rowTarget a byte each when the factor has at most kByteTargetNodes nodes (else empty):
  /// the block products' sweeps read these, a quarter of the bytes.
  std::vector<std::uint8_t> byteTarget;
  /// The row targets in 16 bits in place of rowTarget (see above), else empty: the sweeps of a
  /// large block read ten bytes an entry instead of twelve, and the factor is smaller.
  std::vector<std::uint16_t> shortTarget;
  std::vector<double> rowValue;
  std::vector<double> scratch;           ///< solve work space, nodes.size() entries
  /// Block interiors: the positions, ascending, that a load on the boundary-coupled nodes
  /// reaches (those nodes and everything eliminated after them that they fill into). A solve
  /// of such a load read only there may sweep these alone.
  std::vector<std::int32_t> reach;
  /// A run of the reach swept as one (see PackReach): the positions from `position` on, `size`
  /// of them, each row the next position then the row after it, the last row `length` targets
  /// (a single row: size 1, its targets).
  struct ReachPanel {
    std::int32_t position, size, length;
  };
  /// The reach in panels, in reach order, and their pivots, values and targets in the order of
  /// the reach sweeps (see PackReach); empty when the reach is swept in the rows themselves.
  std::vector<ReachPanel> reachPanels;
  std::vector<double, kv::base::UnsetHeapAllocator<double>> reachValue;
  std::vector<std::uint16_t, kv::base::UnsetHeapAllocator<std::uint16_t>> reachTarget;

  static constexpr std::size_t kByteTargetNodes = 256;
  static constexpr std::size_t kShortTargetNodes = 65536;

  /// Row entry r's target position, whichever form holds it.
  std::int32_t TargetAt(std::size_t r) const noexcept {
    return rowTarget.empty() && !shortTarget.empty() ? std::int32_t{shortTarget[r]} : rowTarget[r];
  }
  /// Moves the targets of a factor of more than kByteTargetNodes and at most kShortTargetNodes
  /// nodes into shortTarget, rowTarget freed; other factors are left as they are.
  void NarrowTargets();
  /// fn(targets) with a pointer to the full row targets in the form the factor holds them.
  template <class Fn>
  decltype(auto) WithTargets(Fn&& fn) const {
    if (rowTarget.empty() && !shortTarget.empty()) return fn(shortTarget.data());
    return fn(rowTarget.data());
  }

  void Clear();
  void swap(SparseFactor& other) noexcept;
  std::size_t Size() const noexcept { return nodes.size(); }
};

/// Coupling of a ring entry and a block inner node (inner: index in the block's inner array,
/// its position in the interior factor once FactorBlockInterior has run).
struct BoundaryInnerCoupling {
  double coupling;
  std::int32_t ringEntry;
  std::int32_t inner;
};
/// Coupling of two ring entries of a block.
struct BoundaryBoundaryCoupling {
  double coupling;
  std::int32_t a, b;
};

/// A block interior factorisation still running (see FactorBlockInterior).
struct PendingFactor;
/// The vertex system's factorisation still running (see BeginVertexSystem).
struct PendingVertexFactor;
/// A factor's elimination tree for substitutions side by side (see MakeFactorTree).
struct FactorTree;

struct SolverBlock {
  std::uint16_t flags = 0;
  std::uint16_t labelIndex = 0xFFFF;
  std::int32_t innerCount = 0;     ///< block inner nodes
  std::int32_t itemCount = 0;      ///< edge items (boundary segments included)
  std::int32_t segmentCount = 0;   ///< boundary segments (= ring entries)
  EdgeEnd* firstTip = nullptr;     ///< boundary as a circular list of edge ends
  BlockLabelRecord* label = nullptr;
  SolverBlock* container = nullptr;
  std::vector<ChainNode> ring;     ///< boundary ring entries, one per boundary segment
  std::vector<NodeCore> inner;     ///< block inner nodes
  SolverPool<EdgeItem> items{2048};
  std::vector<double> triangleSlots;      ///< per-triangle coefficients (imported)
  SparseFactor factor;                    ///< interior factor
  std::vector<BoundaryInnerCoupling> boundaryInner;
  std::vector<BoundaryBoundaryCoupling> boundaryBoundary;
  std::vector<ChainNode*> ringNodes;      ///< the real node behind each ring entry (null: fixed edge node)
  std::vector<double> ringDelta;          ///< equation solver: per-entry product increments
  std::vector<double> ringWork;           ///< equation solver: per-entry work values, gathered from the real nodes
  ConductorRecord* conductor = nullptr;
  std::vector<double> linkedVectors[2];   ///< counted vectors imported from a linked problem
  float linkedPair[2] = {0, 0};           ///< material pair imported from a linked problem, as stored
  /// The interior factorisation while it runs in the background; destroyed first (it waits).
  std::shared_ptr<PendingFactor> pending;

  /// Whether a node pointer is one of this block's inner nodes; its index in `inner` or -1.
  std::int32_t InnerIndexOf(const NodeCore* n) const noexcept {
    if (inner.empty() || n < inner.data() || n >= inner.data() + inner.size()) return -1;
    return static_cast<std::int32_t>(n - inner.data());
  }
};

/// Label table entry of the model file.
struct SolverLabel {
  std::uint16_t flags = 0;          ///< 0x1 vertices, 0x2 edges, 0x4 blocks
  std::int16_t vertexRecord = -1, edgeRecord = -1, blockRecord = -1;
  char name[17] = {};
};

/// A matched (periodic or antiperiodic) group, built by the matched-edge conditions every
/// pass and used by the vertex factor and the equation solver.
struct MatchedSidePoint {
  ChainNode* node = nullptr;
  double* auxCoupling = nullptr;   ///< coupling towards the next point of the side, or null
  double s = 0;                    ///< normalised arc length
  int kind = 0;                    ///< 0 vertex, 1 edge inner node
  std::int32_t left = 0, right = 0;   ///< merged point indexes
  double u = 0, t = 0;             ///< left and right weights
};
struct MatchedMergedPoint {
  double s = 0;
  std::vector<std::pair<SolverNode*, bool>> vertices;  ///< attached vertices {node, opposite}
  std::int32_t virtualEdge = 0;    ///< index in the group's virtual edges
  std::int32_t position = 0;       ///< 0 first end vertex, k (1-based) inner node k-1
  ChainNode* carrier = nullptr;    ///< the node carrying this point's unknown
  double productSum = 0, workSum = 0;
};
struct MatchedGroup {
  int antiperiodic = 0;
  std::vector<MatchedSidePoint> sides[2];
  std::vector<MatchedMergedPoint> merged;
  std::vector<std::unique_ptr<SolverEdge>> virtualEdges;  ///< the last one closes the chain
};

/// The mesh of one solve: record arrays sized once by the loader (addresses stay stable).
struct SolverMesh {
  std::int32_t nodeCount = 0, edgeCount = 0, blockCount = 0, labelCount = 0;
  bool axisymmetric = false;
  std::vector<SolverNode> nodes;
  std::vector<SolverEdge> edges;
  std::vector<SolverBlock> blocks;
  std::vector<SolverLabel> labels;
  std::vector<std::unique_ptr<MatchedGroup>> groups;  ///< matched groups of the current pass
  SparseFactor vertexFactor;                          ///< coarse vertex system factor
  std::shared_ptr<PendingVertexFactor> vertexPending; ///< its factorisation until FinishVertexSystem
  std::shared_ptr<const FactorTree> vertexTree;       ///< its tree when it is large (may be null)

  SolverMesh() = default;
  /// A fine mesh holds tens of thousands of block and edge arrays: they are released in
  /// parallel.
  ~SolverMesh();
  SolverMesh(const SolverMesh&) = delete;
  SolverMesh& operator=(const SolverMesh&) = delete;

  /// Exchanges the arrays (their records keep their addresses) and counts.
  void swap(SolverMesh& other) noexcept;

  /// Sizes the arrays for the counts and links every edge end to its edge and side.
  void Allocate(std::int32_t nodes, std::int32_t edges, std::int32_t blocks, std::int32_t labels);
};

/// Visits the nodes of a block boundary in ring order, starting at its first tip: for every
/// boundary end, its start vertex, then the edge's inner nodes in walk direction.
/// fn(ChainNode* node, EdgeEnd* end, std::int32_t innerIndex) gets innerIndex -1 for the start
/// vertex. The walk is bounded by the block's segment count; a boundary that does not close
/// within it, or a different node count, raises kMsgCorruptMesh. Returns the entries visited.
template <class Fn>
std::int32_t ForEachBoundaryNode(const SolverBlock& block, Fn&& fn);

/// The vertex where an end sits (its edge's other end names it).
inline SolverNode* StartVertex(const EdgeEnd* e) noexcept { return e->edge->ends[1 - e->side].far; }
/// The end that follows e along a block boundary.
inline EdgeEnd* NextBoundaryEnd(const EdgeEnd* e) noexcept { return e->edge->ends[1 - e->side].next; }

[[noreturn]] void ThrowCorruptMesh(const char* place, const char* detail);

template <class Fn>
std::int32_t ForEachBoundaryNode(const SolverBlock& block, Fn&& fn) {
  std::int32_t count = 0;
  const EdgeEnd* start = block.firstTip;
  const EdgeEnd* e = start;
  if (!e) return 0;
  do {
    if (!e->edge || count >= block.segmentCount) ThrowCorruptMesh("ForEachBoundaryNode", "boundary walk");
    SolverEdge* edge = e->edge;
    fn(static_cast<ChainNode*>(StartVertex(e)), const_cast<EdgeEnd*>(e), std::int32_t{-1});
    ++count;
    const std::int32_t n = edge->innerCount;
    if (count + n > block.segmentCount) ThrowCorruptMesh("ForEachBoundaryNode", "boundary walk");
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t i = e->side == 0 ? k : n - 1 - k;
      fn(edge->inner ? edge->inner + i : nullptr, const_cast<EdgeEnd*>(e), i);
      ++count;
    }
    e = NextBoundaryEnd(e);
  } while (e && e != start);
  if (e != start || count != block.segmentCount) ThrowCorruptMesh("ForEachBoundaryNode", "boundary ring");
  return count;
}

}  // namespace SolverSpace
