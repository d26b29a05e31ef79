/*
 * Sizes, exchanges and releases the record arrays of a solve's mesh. Allocate builds the arrays at
 * their final size and sets the back pointers of the edge ends, so pointers between records stay
 * valid until the next Allocate. Work still running in the background reads these records, so
 * Allocate and the destructor drop the pending vertex factorisation before they touch the arrays.
 * Touching fresh memory and freeing many small arrays is spread over threads with TBB. The arrays
 * of a SparseFactor belong together, and a new one has to be added to both swap and Clear.
 */
#include "solvers/common/mesh/solver_mesh.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>

#include <tbb/parallel_for.h>

#include "solvers/common/mesh/solver_message.h"

namespace SolverSpace {

namespace {

struct Storage {
  void* data;
  std::size_t bytes;
};

/// Writes a byte into every page of storage that holds no objects yet, the pieces of all the
/// storages in parallel: the first touch of fresh pages is what costs, and it is spread over the
/// threads.
void TouchInParallel(std::initializer_list<Storage> storages) {
  // A piece is 2 MiB, or 512 pages; a storage of 5 MiB gives pieces of 2, 2 and 1 MiB.
  constexpr std::size_t kPage = 4096, kPiece = std::size_t{1} << 21;
  std::vector<std::pair<unsigned char*, std::size_t>> pieces;
  for (const Storage& s : storages)
    for (std::size_t at = 0; at < s.bytes; at += kPiece)
      pieces.emplace_back(static_cast<unsigned char*>(s.data) + at, std::min(kPiece, s.bytes - at));
  // With a single piece there is nothing to share out; its pages are then touched when the records
  // are constructed.
  if (pieces.size() < 2) return;
  tbb::parallel_for(std::size_t{0}, pieces.size(), [&](std::size_t k) {
    // Volatile keeps the compiler from dropping writes whose result is never read. They would
    // damage live objects, so this may run only between reserve and resize.
    volatile unsigned char* p = pieces[k].first;
    for (std::size_t at = 0; at < pieces[k].second; at += kPage) p[at] = 0;
  });
}

}  // namespace

void SolverEdge::AllocateInner(std::int32_t count) {
  innerCount = count < 0 ? 0 : count;
  // A count of 3 gives 5 entries, valid from inner[-1] to inner[3]; a negative count still gives
  // the two spare ones. Pointers to earlier inner nodes are dead after this.
  innerStorage = std::make_unique<ChainNode[]>(static_cast<std::size_t>(innerCount) + 2);
  inner = innerStorage.get() + 1;
}

void SparseFactor::swap(SparseFactor& other) noexcept {
  nodes.swap(other.nodes);
  inversePivot.swap(other.inversePivot);
  rowStart.swap(other.rowStart);
  rowTarget.swap(other.rowTarget);
  byteTarget.swap(other.byteTarget);
  shortTarget.swap(other.shortTarget);
  rowValue.swap(other.rowValue);
  scratch.swap(other.scratch);
  reach.swap(other.reach);
  reachPanels.swap(other.reachPanels);
  reachValue.swap(other.reachValue);
  reachTarget.swap(other.reachTarget);
}

void SparseFactor::NarrowTargets() {
  const std::size_t n = nodes.size();
  // With 65536 nodes the highest position is 65535, which just fits 16 bits. The test for an empty
  // rowTarget makes a second call harmless, as it would otherwise empty shortTarget.
  if (n <= kByteTargetNodes || n > kShortTargetNodes || rowTarget.empty()) return;
  shortTarget.resize(rowTarget.size());
  for (std::size_t r = 0; r < rowTarget.size(); ++r) shortTarget[r] = static_cast<std::uint16_t>(rowTarget[r]);
  // The swap really frees the memory, while clear() would keep the capacity. TargetAt and
  // WithTargets take an empty rowTarget as the sign to read shortTarget.
  std::vector<std::int32_t>().swap(rowTarget);
}

// Clearing keeps the vectors' capacity, so a factor that is filled again can reuse it.
void SparseFactor::Clear() {
  nodes.clear();
  inversePivot.clear();
  rowStart.clear();
  rowTarget.clear();
  byteTarget.clear();
  shortTarget.clear();
  rowValue.clear();
  scratch.clear();
  reach.clear();
  reachPanels.clear();
  reachValue.clear();
  reachTarget.clear();
}

SolverMesh::~SolverMesh() {
  // Background factorisations first (they have ended once a solve is through).
  vertexPending.reset();
  // Done for all blocks before the loop below frees the arrays that such a factorisation works on.
  for (SolverBlock& b : blocks) b.pending.reset();
  // Without this the members' own destructors would free everything one after another; here they
  // find the vectors already empty.
  tbb::parallel_for(std::size_t{0}, blocks.size(), [&](std::size_t k) {
    SolverBlock& b = blocks[k];
    std::vector<ChainNode>().swap(b.ring);
    std::vector<NodeCore>().swap(b.inner);
    std::vector<double>().swap(b.triangleSlots);
    SparseFactor().swap(b.factor);
    std::vector<BoundaryInnerCoupling>().swap(b.boundaryInner);
    std::vector<BoundaryBoundaryCoupling>().swap(b.boundaryBoundary);
    std::vector<ChainNode*>().swap(b.ringNodes);
    std::vector<double>().swap(b.ringDelta);
    std::vector<double>().swap(b.ringWork);
    for (std::vector<double>& v : b.linkedVectors) std::vector<double>().swap(v);
  });
  tbb::parallel_for(std::size_t{0}, edges.size(), [&](std::size_t k) {
    edges[k].inner = nullptr;
    edges[k].innerStorage.reset();
  });
}

// Counts and arrays must change hands together, because the loader checks indexes against the
// counts.
void SolverMesh::swap(SolverMesh& other) noexcept {
  std::swap(nodeCount, other.nodeCount);
  std::swap(edgeCount, other.edgeCount);
  std::swap(blockCount, other.blockCount);
  std::swap(labelCount, other.labelCount);
  std::swap(axisymmetric, other.axisymmetric);
  nodes.swap(other.nodes);
  edges.swap(other.edges);
  blocks.swap(other.blocks);
  labels.swap(other.labels);
  groups.swap(other.groups);
  vertexFactor.swap(other.vertexFactor);
  vertexPending.swap(other.vertexPending);
  vertexTree.swap(other.vertexTree);
}

void SolverMesh::Allocate(std::int32_t nodeN, std::int32_t edgeN, std::int32_t blockN, std::int32_t labelN) {
  // A running vertex elimination reads the records: it ends first.
  vertexPending.reset();
  nodeCount = nodeN;
  edgeCount = edgeN;
  blockCount = blockN;
  labelCount = labelN;
  // The arrays' fresh pages are first touched in parallel, pieces of all of them at once, so
  // that their faults are shared out; the records are then made in place.
  std::vector<SolverNode> freshNodes;
  std::vector<SolverEdge> freshEdges;
  std::vector<SolverBlock> freshBlocks;
  // Reserve gets the memory without creating records. The later resize stays within that capacity,
  // so it constructs them in the pages already touched.
  freshNodes.reserve(static_cast<std::size_t>(nodeN));
  freshEdges.reserve(static_cast<std::size_t>(edgeN));
  freshBlocks.reserve(static_cast<std::size_t>(blockN));
  TouchInParallel({{freshNodes.data(), freshNodes.capacity() * sizeof(SolverNode)},
                   {freshEdges.data(), freshEdges.capacity() * sizeof(SolverEdge)},
                   {freshBlocks.data(), freshBlocks.capacity() * sizeof(SolverBlock)}});
  freshNodes.resize(static_cast<std::size_t>(nodeN));
  freshEdges.resize(static_cast<std::size_t>(edgeN));
  freshBlocks.resize(static_cast<std::size_t>(blockN));
  // The old records move into the local vectors and live until the function returns, so both sets
  // take up memory for a while.
  nodes.swap(freshNodes);
  edges.swap(freshEdges);
  blocks.swap(freshBlocks);
  labels = std::vector<SolverLabel>(static_cast<std::size_t>(labelN));
  // Matched groups point at nodes of the old arrays and must not outlive them.
  groups.clear();
  vertexPending.reset();
  vertexTree.reset();
  vertexFactor.Clear();
  for (SolverEdge& e : edges) {
    for (int s = 0; s < 2; ++s) {
      e.ends[s].side = static_cast<std::uint8_t>(s);
      // Ties the edge to its address: copying or moving edges to another place would leave their
      // ends pointing at the old one.
      e.ends[s].edge = &e;
    }
  }
}

// Kept out of line so that the template in the header can raise the error without including
// solver_message.h.
void ThrowCorruptMesh(const char* place, const char* detail) {
  throw SolverMessage(kMsgCorruptMesh, place, detail);
}

}  // namespace SolverSpace
