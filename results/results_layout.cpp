/*
 * Works out which blocks, edges and vertices of a mesh carry results, gives every node and every
 * vector value a fixed index, and computes the bytes each entity takes in raw and final records.
 * The constructor does it all in a fixed order: block flags, edge flags, vertex sectors, then the
 * numbering, which needs the sector counts. One finished layout can be kept for the whole process
 * together with its mesh, so that a later step with the same input takes it over instead of
 * deriving it again.
 */
#include "results/results_layout.h"

#include <algorithm>
#include <mutex>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include "common/problem_kind.h"

namespace kv::post {

ResultsFamily FamilyOfKind(int kind) {
  if (kind == ProblemKind::Stress) return ResultsFamily::stress;
  if (kind == ProblemKind::AcMagnetics || kind == ProblemKind::AcConduction) return ResultsFamily::ac;
  return ResultsFamily::general;
}

// Holds a plain pointer to the mesh, so the mesh must outlive the layout; the problem and the
// label facts are held by value.
ResultsLayout::ResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem,
                             std::vector<BlockLabelFacts> labelFacts)
    : mesh_(&mesh), problem_(problem), family_(FamilyOfKind(problem.kind)) {
  // Gives every label of the mesh an entry, with default facts where the caller passed fewer,
  // because DeriveFlags indexes this list by label number.
  labelFacts.resize(mesh.labels.size());
  DeriveFlags(labelFacts);
  labelFacts_ = std::move(labelFacts);
  // Must come after DeriveFlags: SectorCount reads the vertex flags and closings set there.
  Number();
}

namespace {

// The single place for a kept layout. Both pointers are set together or empty together, and are
// touched only under the mutex.
struct KeptLayout {
  std::mutex mutex;
  std::shared_ptr<const ResultsLayout> layout;
  std::shared_ptr<const ResultsMesh> mesh;  ///< what the layout reads, kept as long
};

KeptLayout& TheKeptLayout() {
  static KeptLayout kept;
  return kept;
}

}  // namespace

// Replaces whatever was kept. A null argument, or a mesh other than the one the layout points to,
// leaves the place empty, so a kept layout always comes with its own mesh.
void KeepResultsLayout(std::shared_ptr<const ResultsLayout> layout, std::shared_ptr<const ResultsMesh> mesh) {
  KeptLayout& kept = TheKeptLayout();
  std::unique_lock lock(kept.mutex);
  // The previous ones are released after the lock, the layout before the mesh it reads.
  std::shared_ptr<const ResultsLayout> previous = std::move(kept.layout);
  std::shared_ptr<const ResultsMesh> previousMesh = std::move(kept.mesh);
  if (layout && mesh && &layout->Mesh() == mesh.get()) {
    kept.layout = std::move(layout);
    kept.mesh = std::move(mesh);
  }
  lock.unlock();
  // Needed because locals are destroyed in reverse order: without it the previous mesh would be
  // let go before the layout that points into it.
  previous.reset();
}

// Empties the place whether or not the kept layout fits, so each one is handed out at most once.
// It is returned only if mesh object, problem and label facts all match; otherwise the result is
// null.
std::shared_ptr<const ResultsLayout> TakeResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem,
                                                       std::vector<BlockLabelFacts> labelFacts) {
  KeptLayout& kept = TheKeptLayout();
  std::unique_lock lock(kept.mutex);
  std::shared_ptr<const ResultsLayout> layout = std::move(kept.layout);
  const std::shared_ptr<const ResultsMesh> layoutMesh = std::move(kept.mesh);
  lock.unlock();
  // The constructor extends its facts in the same way. Without this, 3 facts for a mesh of 5
  // labels would never equal the 5 stored in the layout.
  labelFacts.resize(mesh.labels.size());
  // The caller holds the mesh, so a kept layout over it cannot be one over a freed mesh that
  // another took the place of.
  if (!layout || layoutMesh.get() != &mesh || !(layout->Problem() == problem) || layout->LabelFacts() != labelFacts)
    layout.reset();
  return layout;
}

// The returned layout refers to the caller's mesh without owning it, whether it was taken over or
// newly made.
std::shared_ptr<const ResultsLayout> TakeOrMakeResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem,
                                                             const std::vector<BlockLabelFacts>& labelFacts) {
  if (std::shared_ptr<const ResultsLayout> kept = TakeResultsLayout(mesh, problem, labelFacts)) return kept;
  return std::make_shared<const ResultsLayout>(mesh, problem, labelFacts);
}

void ReleaseKeptResults() {
  KeepResultsMesh({}, {}, nullptr);
  // Null arguments store nothing and drop the layout and the mesh kept before.
  KeepResultsLayout(nullptr, nullptr);
}

// Runs in three stages that build on each other: edges read the block flags, and vertices read the
// edge flags.
void ResultsLayout::DeriveFlags(const std::vector<BlockLabelFacts>& facts) {
  const ResultsMesh& m = *mesh_;
  blockFlags_.assign(m.blocks.size(), 0);
  edgeFlags_.assign(m.edges.size(), 0);
  vertexFlags_.assign(m.vertices.size(), 0);
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    const std::int32_t label = m.blocks[b].label;
    // A block without a label, or whose label has no material, keeps flag 0 and is out of use.
    if (label < 0 || !facts[static_cast<std::size_t>(label)].material) continue;
    blockFlags_[b] = kInUse;
    if (facts[static_cast<std::size_t>(label)].conducting) blockFlags_[b] |= kBlockConducting;
    blocksInUse_.push_back(static_cast<std::int32_t>(b));
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    const MeshEdge& edge = m.edges[e];
    // An edge has two ends, numbered 2e and 2e + 1, so end >> 1 gives the edge back: ends 6 and 7
    // belong to edge 3.
    const std::int32_t end0 = static_cast<std::int32_t>(2 * e);
    const bool use0 = FaceInUse(end0), use1 = FaceInUse(end0 + 1);
    if (!use0 && !use1) continue;
    edgeFlags_[e] = kInUse;
    // An interface needs blocks in use on both sides, and either a label of its own or different
    // block labels across it. A labelled edge on the outer boundary is therefore none. Testing use
    // first also means that face is indexed only for a side in use.
    if (use0 && use1 &&
        (edge.label >= 0 || m.blocks[static_cast<std::size_t>(edge.face[0])].label !=
                                m.blocks[static_cast<std::size_t>(edge.face[1])].label))
      edgeFlags_[e] |= kEdgeInterface;
    if ((use0 && BlockConducting(static_cast<std::size_t>(edge.face[0]))) ||
        (use1 && BlockConducting(static_cast<std::size_t>(edge.face[1]))))
      edgeFlags_[e] |= kEdgeConducting;
  }
  // Both lists get their full size before the loop, so the parallel tasks write separate elements
  // and nothing is reallocated under them.
  rings_.resize(m.vertices.size());
  closings_.resize(m.vertices.size());
  // Vertices in parallel: each one's ring, flags and sectors are its own.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, m.vertices.size(), 256), [&](const tbb::blocked_range<std::size_t>& range) {
    for (std::size_t v = range.begin(); v != range.end(); ++v) DeriveVertex(v);
  });
}

// Finds how the edges around one vertex divide its surroundings into sectors. It writes only to
// this vertex's entries, and the edge flags it reads are complete by then.
void ResultsLayout::DeriveVertex(std::size_t v) {
  const ResultsMesh& m = *mesh_;
  std::vector<std::int32_t> ring = m.Ring(v);
  const auto first = std::find_if(ring.begin(), ring.end(), [&](std::int32_t end) { return EdgeInUse(static_cast<std::size_t>(end >> 1)); });
  // No edge in use around the vertex: its flags stay 0 and it gets no closings.
  if (first == ring.end()) {
    rings_[v] = std::move(ring);
    return;
  }
  // The ring is cyclic, so turning it changes only the start; it now begins at an edge in use.
  std::rotate(ring.begin(), first, ring.end());
  int interfaces = 0;
  bool outOfUse = false;
  for (std::int32_t end : ring) {
    if (IsInterface(static_cast<std::size_t>(end >> 1))) ++interfaces;
    if (!FaceInUse(end)) outOfUse = true;
  }
  std::uint16_t flags = kInUse;
  // It takes two borders to split the surroundings. All faces out of use together count as one:
  // two interfaces, or one interface and a gap, make sectors, while one interface alone (1 + 0) or
  // a gap alone (0 + 1) does not.
  if (interfaces + (outOfUse ? 1 : 0) > 1) flags |= kVertexSectors;
  if (outOfUse) flags |= kVertexOutOfUseAround;
  vertexFlags_[v] = flags;
  // Stored before the closings are set, since the single-sector case reads the front of the stored
  // ring.
  rings_[v] = std::move(ring);
  if (flags & kVertexSectors)
    closings_[v] = WalkSectors(v, [this](std::int32_t end) { return IsInterface(static_cast<std::size_t>(end >> 1)); });
  else
    closings_[v] = {rings_[v].front()};
}

// Assigns two independent numberings, both running through vertices, then edges, then blocks.
// Entities out of use are numbered too, so node indices depend on the mesh alone. With 4 vertices
// and 5 edges of one inner node each, edge nodes are 4 to 8 and block nodes start at 9.
void ResultsLayout::Number() {
  const ResultsMesh& m = *mesh_;
  std::size_t node = m.vertices.size();
  edgeBase_.resize(m.edges.size());
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    edgeBase_[e] = node;
    node += static_cast<std::size_t>(m.edges[e].InnerNodes());
  }
  blockBase_.resize(m.blocks.size());
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    blockBase_[b] = node;
    node += static_cast<std::size_t>(m.blocks[b].innerCount);
  }
  nodeCount_ = node;
  // Vector slots: one per sector of a vertex, two per inner edge node (one for each side,
  // interface or not) and one per inner block node. If one of 4 vertices has 2 sectors, edges
  // start at slot 5, and 5 edges of one inner node bring the blocks to 15.
  std::size_t slot = 0;
  vertexVector_.resize(m.vertices.size());
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    vertexVector_[v] = slot;
    slot += static_cast<std::size_t>(SectorCount(v));
  }
  edgeVector_.resize(m.edges.size());
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    edgeVector_[e] = slot;
    slot += 2 * static_cast<std::size_t>(m.edges[e].InnerNodes());
  }
  blockVector_.resize(m.blocks.size());
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    blockVector_[b] = slot;
    slot += static_cast<std::size_t>(m.blocks[b].innerCount);
  }
  vectorCount_ = slot;
}

// A vertex that is not split counts as one sector even when it is out of use, so it still takes up
// a slot.
int ResultsLayout::SectorCount(std::size_t v) const {
  return (vertexFlags_[v] & kVertexSectors) ? static_cast<int>(closings_[v].size()) : 1;
}

// The span looks into the layout's own list and is valid only as long as the layout lives.
std::span<const std::int32_t> ResultsLayout::SectorClosings(std::size_t v) const { return closings_[v]; }

std::uint64_t ResultsLayout::VertexBytes(std::size_t v, bool final) const {
  if (!VertexInUse(v)) return 0;
  const std::uint64_t sectors = static_cast<std::uint64_t>(SectorCount(v));
  switch (family_) {
    case ResultsFamily::general:
      if (!final) return 8 + (HasX() ? 8 : 0);
      // Vector values are repeated for each sector, the rest is stored once: 2 sectors with W and
      // X take 4 + 2 * 16 + 4 = 40 bytes, against 16 in the raw form.
      return 4 + sectors * (HasW() ? 16 : 8) + (HasX() ? 4 : 0);
    case ResultsFamily::ac:
      return final ? 8 + 16 * sectors : 16;
    case ResultsFamily::stress:
      return final ? 8 + 12 * sectors : 16;
  }
  return 0;
}

// Bytes of a single inner node, which EntityBytes multiplies by the node count. In final records
// an interface stores its vector values for both sides; raw records do not depend on the sides.
std::uint64_t ResultsLayout::EdgeNodeBytes(std::size_t e, bool final) const {
  if (!EdgeInUse(e)) return 0;
  const std::uint64_t sides = IsInterface(e) ? 2 : 1;
  switch (family_) {
    case ResultsFamily::general:
      if (!final) return 8 + (EdgeHasX(e) ? 8 : 0);
      return 4 + 8 * sides + (EdgeHasX(e) ? 4 : 0) + (HasW() ? 8 * sides : 0);
    case ResultsFamily::ac:
      return final ? 8 + 16 * sides : 16;
    case ResultsFamily::stress:
      return final ? 8 + 12 * sides : 16;
  }
  return 0;
}

// Bytes of the whole block, not of one node: Q is counted once in front, the rest per inner node.
// With 3 nodes, Q and X but no W, the final form takes 4 + 3 * (4 + 8 + 4) = 52 bytes.
std::uint64_t ResultsLayout::BlockBytes(std::size_t b, bool final) const {
  if (!BlockInUse(b)) return 0;
  const std::uint64_t n = static_cast<std::uint64_t>(mesh_->blocks[b].innerCount);
  switch (family_) {
    case ResultsFamily::general:
      if (!final) return (BlockHasQ(b) ? 8 : 0) + n * (8 + (BlockHasX(b) ? 8 : 0));
      return (BlockHasQ(b) ? 4 : 0) + n * (4 + 8 + (BlockHasX(b) ? 4 : 0) + (HasW() ? 8 : 0));
    case ResultsFamily::ac:
      return n * (final ? 24 : 16);
    case ResultsFamily::stress:
      return n * (final ? 20 : 16);
  }
  return 0;
}

std::uint64_t ResultsLayout::EntityBytes(bool final) const {
  const ResultsMesh& m = *mesh_;
  std::uint64_t total = 0;
  for (std::size_t v = 0; v < m.vertices.size(); ++v) total += VertexBytes(v, final);
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    total += static_cast<std::uint64_t>(m.edges[e].InnerNodes()) * EdgeNodeBytes(e, final);
  for (std::size_t b = 0; b < m.blocks.size(); ++b) total += BlockBytes(b, final);
  return total;
}

// Visits the nodes in the order Number gave them, so the index rises by one from 0 with no gaps.
// Nodes out of use are visited as well and told apart by the last argument.
void ForEachLayoutNode(const ResultsLayout& layout,
                       const std::function<void(std::size_t index, double x, double y, bool inUse)>& visit) {
  const ResultsMesh& m = layout.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v) visit(v, m.vertices[v].x, m.vertices[v].y, layout.VertexInUse(v));
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    for (int k = 0; k < m.edges[e].InnerNodes(); ++k) {
      // The inner coordinates lie as x, y pairs: node k = 2 is at positions 4 and 5.
      const std::size_t at = 2 * static_cast<std::size_t>(k);
      visit(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k), m.edges[e].inner[at], m.edges[e].inner[at + 1],
            layout.EdgeInUse(e));
    }
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) {
      const std::size_t at = 2 * static_cast<std::size_t>(k);
      visit(layout.BlockNodeBase(b) + static_cast<std::size_t>(k), m.blocks[b].inner[at], m.blocks[b].inner[at + 1],
            layout.BlockInUse(b));
    }
}

// Maps each edge end to the vector slot of the vertex sector it falls in. Ends at a vertex out of
// use keep -1, so callers must test for that before using a slot.
std::vector<std::int32_t> VertexEndSlots(const ResultsLayout& L) {
  const ResultsMesh& m = L.Mesh();
  std::vector<std::int32_t> endSlot(2 * m.edges.size(), -1);
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!L.VertexInUse(v)) continue;
    const std::vector<std::int32_t>& ring = L.Ring(v);
    const std::size_t base = L.VertexVectorBase(v);
    if (!(L.VertexFlags(v) & kVertexSectors)) {
      // Without a split, all ends around the vertex share its single slot.
      for (std::int32_t end : ring) endSlot[static_cast<std::size_t>(end)] = static_cast<std::int32_t>(base);
      continue;
    }
    const std::span<const std::int32_t> closings = L.SectorClosings(v);
    // Finds the last sector's closing end; the end right after it opens sector 0.
    std::size_t at = 0;
    while (at < ring.size() && ring[at] != closings.back()) ++at;
    std::size_t sector = 0;
    // Makes one full turn from there. For ends a, b, c, d with closings b and d, the walk starts
    // at a: a and b get sector 0, c and d sector 1.
    for (std::size_t k = 1; k <= ring.size() && sector < closings.size(); ++k) {
      const std::int32_t end = ring[(at + k) % ring.size()];
      endSlot[static_cast<std::size_t>(end)] = static_cast<std::int32_t>(base + sector);
      // The sector advances only after its closing end has been given a slot, so that end still
      // belongs to the sector it closes.
      if (end == closings[sector]) ++sector;
    }
  }
  return endSlot;
}

}  // namespace kv::post
