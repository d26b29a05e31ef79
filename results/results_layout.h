#pragma once
// The one description of the results records: which entities of the model a record walks
// (in use, region interface, sectors, conducting), in which order, and how many bytes each
// entity takes in the raw and the final form of each family (general, AC, stress). Writers
// and readers of every form are built on it, so a reader that walks a record computes the
// same counts the writer used. Every section is checked against the bytes the record holds.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "common/problem_kind.h"
#include "results/results_mesh.h"

namespace kv::post {

/// Families of kinds: general (0-3, 5, 7, 9), AC (6, 8), stress (4).
enum class ResultsFamily { general, ac, stress };
ResultsFamily FamilyOfKind(int kind);

/// What the layout needs of the problem.
struct ResultsProblem {
  int kind = KindCode(ProblemKind::Electrostatics);               ///< kind of analysis 0-9
  bool axisymmetric = false;  ///< geometry class 1
  bool layered = false;       ///< transient kind with a non-zero computation step
  bool circuit = false;       ///< a circuit section is present (kinds 6 and 7 with a loaded circuit)

  bool Magnetic() const { return kind == ProblemKind::Magnetostatics || kind == ProblemKind::AcMagnetics || kind == ProblemKind::TransientMagnetics; }
  bool AxisymmetricMagnetic() const { return axisymmetric && Magnetic(); }
  bool operator==(const ResultsProblem&) const = default;
};

/// What the layout needs of one model label as a block label of the problem's data.
struct BlockLabelFacts {
  bool material = false;    ///< holds the main material (elastic constants for stress)
  bool conducting = false;  ///< its conductivity item is non-zero
  bool operator==(const BlockLabelFacts&) const = default;
};

/// Entity flags of the layout.
inline constexpr std::uint16_t kInUse = 0x01;
inline constexpr std::uint16_t kEdgeInterface = 0x02;       ///< edge: region interface
inline constexpr std::uint16_t kEdgeConducting = 0x04;      ///< edge: a conducting block in use on a side
inline constexpr std::uint16_t kVertexSectors = 0x02;       ///< vertex: one vector per sector
inline constexpr std::uint16_t kVertexOutOfUseAround = 0x08;  ///< vertex: a block not in use around it
inline constexpr std::uint16_t kBlockConducting = 0x04;     ///< block: conducting label

class ResultsLayout {
public:
  /// labelFacts: one entry per model label (by label index); labels of other kinds give {}.
  ResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem, std::vector<BlockLabelFacts> labelFacts);

  const ResultsMesh& Mesh() const { return *mesh_; }
  const ResultsProblem& Problem() const { return problem_; }
  ResultsFamily Family() const { return family_; }
  /// The facts it was made from, one per model label.
  const std::vector<BlockLabelFacts>& LabelFacts() const { return labelFacts_; }

  std::uint16_t VertexFlags(std::size_t v) const { return vertexFlags_[v]; }
  std::uint16_t EdgeFlags(std::size_t e) const { return edgeFlags_[e]; }
  std::uint16_t BlockFlags(std::size_t b) const { return blockFlags_[b]; }
  bool VertexInUse(std::size_t v) const { return vertexFlags_[v] & kInUse; }
  bool EdgeInUse(std::size_t e) const { return edgeFlags_[e] & kInUse; }
  bool BlockInUse(std::size_t b) const { return blockFlags_[b] & kInUse; }
  bool IsInterface(std::size_t e) const { return edgeFlags_[e] & kEdgeInterface; }
  bool BlockConducting(std::size_t b) const { return blockFlags_[b] & kBlockConducting; }
  /// Whether the face block of an edge end is in use.
  bool FaceInUse(std::int32_t end) const {
    const std::int32_t b = mesh_->Face(end);
    return b >= 0 && BlockInUse(static_cast<std::size_t>(b));
  }
  /// The vertex's ring, started at its first edge end whose edge is in use.
  const std::vector<std::int32_t>& Ring(std::size_t v) const { return rings_[v]; }
  /// Vectors stored at a vertex: its sectors, or 1 without sectors.
  int SectorCount(std::size_t v) const;
  /// The closing edge ends of a vertex's sectors in storing order (one entry, the ring's first
  /// end, for a vertex without sectors).
  std::span<const std::int32_t> SectorClosings(std::size_t v) const;
  /// The closing ends of the walk over a ring under a closing test: starts at the first end of
  /// the ring that closes by `closes`, then closes at every such end and at the first end (once)
  /// whose face block is not in use; the start end closes last. Shared by the sector walk and
  /// the recovery's grouping at material discontinuities.
  template <class Closes>
  std::vector<std::int32_t> WalkSectors(std::size_t v, Closes&& closes) const;

  // Value presence of the general family.
  bool HasX() const { return problem_.kind == ProblemKind::TransientMagnetics || problem_.kind == ProblemKind::TransientElectric; }
  bool HasW() const { return problem_.kind == ProblemKind::TransientElectric; }
  bool EdgeHasX(std::size_t e) const {
    return problem_.kind == ProblemKind::TransientElectric || (problem_.kind == ProblemKind::TransientMagnetics && (edgeFlags_[e] & kEdgeConducting));
  }
  bool BlockHasX(std::size_t b) const {
    return problem_.kind == ProblemKind::TransientElectric || (problem_.kind == ProblemKind::TransientMagnetics && BlockConducting(b));
  }
  bool BlockHasQ(std::size_t b) const { return problem_.kind == ProblemKind::TransientMagnetics && BlockConducting(b); }

  /// Node numbering of the value arrays: all vertices, then each edge's inner nodes, then each
  /// block's inner nodes (entities not in use keep their places).
  std::size_t NodeCount() const { return nodeCount_; }
  std::size_t EdgeNodeBase(std::size_t e) const { return edgeBase_[e]; }
  std::size_t BlockNodeBase(std::size_t b) const { return blockBase_[b]; }
  /// Vector slots of the final form: per vertex its sectors, two per edge inner node (first
  /// and second side), one per block inner node.
  std::size_t VectorCount() const { return vectorCount_; }
  std::size_t VertexVectorBase(std::size_t v) const { return vertexVector_[v]; }
  std::size_t EdgeVectorBase(std::size_t e) const { return edgeVector_[e]; }
  std::size_t BlockVectorBase(std::size_t b) const { return blockVector_[b]; }
  /// Blocks in use, in model order (the entries of the permeability-import section).
  const std::vector<std::int32_t>& BlocksInUse() const { return blocksInUse_; }

  /// Bytes of the entity sections (vertices, edges, blocks) of one record, without the
  /// circuit, conductor and permeability sections. final: the final form, else the raw one.
  std::uint64_t EntityBytes(bool final) const;
  std::uint64_t VertexBytes(std::size_t v, bool final) const;
  std::uint64_t EdgeNodeBytes(std::size_t e, bool final) const;
  std::uint64_t BlockBytes(std::size_t b, bool final) const;

private:
  void DeriveFlags(const std::vector<BlockLabelFacts>& facts);
  /// A vertex's ring (from its first end on an edge in use), flags and sector closings.
  void DeriveVertex(std::size_t v);
  void Number();

  const ResultsMesh* mesh_;
  ResultsProblem problem_;
  ResultsFamily family_;
  std::vector<BlockLabelFacts> labelFacts_;
  std::vector<std::uint16_t> vertexFlags_, edgeFlags_, blockFlags_;
  std::vector<std::vector<std::int32_t>> rings_;
  std::vector<std::vector<std::int32_t>> closings_;
  std::vector<std::size_t> edgeBase_, blockBase_, vertexVector_, edgeVector_, blockVector_;
  std::vector<std::int32_t> blocksInUse_;
  std::size_t nodeCount_ = 0, vectorCount_ = 0;
};

/// A layout that a solve made over the mesh it kept (KeepResultsMesh), kept with that mesh for
/// the post-processing of the same solve. One layout is kept at a time; keeping another, or
/// null, releases the previous one.
void KeepResultsLayout(std::shared_ptr<const ResultsLayout> layout, std::shared_ptr<const ResultsMesh> mesh);
/// The kept layout when it was made over that mesh for that problem and those label facts (it
/// is handed over once), else null (and a kept layout of anything else is released).
std::shared_ptr<const ResultsLayout> TakeResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem,
                                                       std::vector<BlockLabelFacts> labelFacts);
/// The kept layout when it fits (TakeResultsLayout), else one made now over the mesh.
std::shared_ptr<const ResultsLayout> TakeOrMakeResultsLayout(const ResultsMesh& mesh, const ResultsProblem& problem,
                                                             const std::vector<BlockLabelFacts>& labelFacts);
/// Lets go the mesh and layout an earlier solve kept for a post-processing that never came.
void ReleaseKeptResults();

/// The vector slot of every edge end (index 2 * edge + end) at a vertex in use: the vertex's
/// one slot, or the slot of the sector that holds the end; -1 elsewhere.
std::vector<std::int32_t> VertexEndSlots(const ResultsLayout& layout);

/// Every node of the layout in its numbering (vertices, then the inner nodes of each edge, then
/// those of each block) with its position (model units) and whether its entity is in use.
void ForEachLayoutNode(const ResultsLayout& layout,
                       const std::function<void(std::size_t index, double x, double y, bool inUse)>& visit);

/// Visits every node in use in record order (the vertices, the inner nodes of each edge, those
/// of each block) with its index in the layout's numbering: the order of the raw records.
template <class Node>
void ForEachNodeInUse(const ResultsLayout& layout, Node&& node) {
  const ResultsMesh& m = layout.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v)
    if (layout.VertexInUse(v)) node(v);
  for (std::size_t e = 0; e < m.edges.size(); ++e)
    if (layout.EdgeInUse(e))
      for (int k = 0; k < m.edges[e].InnerNodes(); ++k) node(layout.EdgeNodeBase(e) + static_cast<std::size_t>(k));
  for (std::size_t b = 0; b < m.blocks.size(); ++b)
    if (layout.BlockInUse(b))
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) node(layout.BlockNodeBase(b) + static_cast<std::size_t>(k));
}

/// Visits the nodes in use and their vector slots in the order of the AC and stress final
/// records: a vertex's node, then its sectors' slots; an edge's inner node, then its slot and,
/// on a region interface, the second side's slot (otherwise mirror(second, first): the second
/// side takes the first's values); a block's inner node, then its slot.
template <class Node, class Slot, class Mirror>
void ForEachFinalEntity(const ResultsLayout& layout, Node&& node, Slot&& slot, Mirror&& mirror) {
  const ResultsMesh& m = layout.Mesh();
  for (std::size_t v = 0; v < m.vertices.size(); ++v) {
    if (!layout.VertexInUse(v)) continue;
    node(v);
    const std::size_t base = layout.VertexVectorBase(v);
    for (int s = 0; s < layout.SectorCount(v); ++s) slot(base + static_cast<std::size_t>(s));
  }
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    if (!layout.EdgeInUse(e)) continue;
    const bool two = layout.IsInterface(e);
    const std::size_t base = layout.EdgeNodeBase(e), vb = layout.EdgeVectorBase(e);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k) {
      node(base + k);
      slot(vb + 2 * k);
      if (two) slot(vb + 2 * k + 1);
      else mirror(vb + 2 * k + 1, vb + 2 * k);
    }
  }
  for (std::size_t b = 0; b < m.blocks.size(); ++b) {
    if (!layout.BlockInUse(b)) continue;
    const std::size_t base = layout.BlockNodeBase(b), vb = layout.BlockVectorBase(b);
    for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k) {
      node(base + k);
      slot(vb + k);
    }
  }
}

template <class Closes>
std::vector<std::int32_t> ResultsLayout::WalkSectors(std::size_t v, Closes&& closes) const {
  std::vector<std::int32_t> out;
  const std::vector<std::int32_t>& ring = rings_[v];
  std::size_t start = ring.size();
  for (std::size_t i = 0; i < ring.size(); ++i)
    if (closes(ring[i])) {
      start = i;
      break;
    }
  if (start == ring.size()) return out;
  bool outOfUseSeen = false;
  for (std::size_t k = 1; k <= ring.size(); ++k) {
    const std::int32_t end = ring[(start + k) % ring.size()];
    bool close = closes(end);
    if (!FaceInUse(end) && !outOfUseSeen) {
      outOfUseSeen = true;
      close = true;
    }
    if (close) out.push_back(end);
  }
  return out;
}

}  // namespace kv::post
