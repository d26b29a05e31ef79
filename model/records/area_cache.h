#pragma once
// The mesh of one area: mesh nodes and mesh edges of two directed halves, each node keeping a
// ring of its outgoing halves in clockwise order. Triangles are the faces of the rings; there
// is no element record. The first n mesh edges are the boundary edges in loop order, n being
// the number of boundary nodes.

#include <cstdint>
#include <span>

#include "model/records/model_records.h"
#include "model/records/tip_pool.h"
#include "kit/pools/mem_pool.h"

namespace ModelSpace {

struct miEdge;

/// A mesh node.
struct miNode {
  std::int32_t tag = 0;       ///< work number written by numbering walks; 0 when created
  float x = 0, y = 0;         ///< position, metres
  struct miTip* tip = nullptr; ///< a half leaving this node; null until linked
};

/// One directed half of a mesh edge.
struct miTip {
  std::int32_t index = 0;   ///< bit 0: 0 first half, 1 second half; bit 1: export boundary mark
  miTip* next = nullptr;    ///< next half leaving the same origin, clockwise
  miNode* head = nullptr;   ///< target node

  inline miEdge* OwnerEdge() const noexcept;
  inline miTip* Twin() const noexcept;
  /// The node the half leaves: its twin's head.
  miNode* Origin() const noexcept { return Twin()->head; }
};

/// A mesh edge: its first half, then its second.
struct miEdge {
  miTip tips[2];
};

inline miEdge* miTip::OwnerEdge() const noexcept {
  // tips is the first member of miEdge, so the first half's address is the edge's.
  return reinterpret_cast<miEdge*>(const_cast<miTip*>(this - (index & 1)));
}
inline miTip* miTip::Twin() const noexcept { return &OwnerEdge()->tips[1 - (index & 1)]; }

using miNodePool = MemPoolT<miNode>;
using miEdgePool = TipPoolT<miTip, MemPoolT<miEdge>>;

/// Numbering tables of the mesh text export.
struct BoundaryExportNumbering {
  const MemPool* nodePool = nullptr;  ///< the document's node pool (ordinals of model nodes)
  const MemPool* edgePool = nullptr;  ///< the document's edge pool (ordinals of edges)
  std::span<const int> nodeNumbers;   ///< export number by node ordinal
  /// By edge ordinal x 2 + tip index: the first inner-node number met along the tip, or minus
  /// it when the tip runs the inner nodes backwards (numbers falling).
  std::span<const int> sideBases;
};

/// The mesh store of one area.
class maAreaCache {
public:
  std::int32_t poolWord = 0;          ///< first word of the pooled record; 0 when handed out
  miNodePool boundaryNodes;           ///< boundary nodes in loop order
  miNodePool interiorNodes;           ///< nodes created inside the area
  miEdgePool edges;                   ///< all mesh edges, the boundary edges first
  std::uint16_t storedInteriorCount = 0;  ///< interior nodes announced by the model file
  std::uint16_t storedEdgeCount = 0;      ///< mesh edges announced by the model file

  maAreaCache() = default;
  maAreaCache(const maAreaCache&) = delete;
  maAreaCache& operator=(const maAreaCache&) = delete;

  /// Empties the three pools; release frees their blocks, otherwise they are kept.
  void Clear(bool release);
  bool IsEmpty() const noexcept { return boundaryNodes.IsEmpty() && interiorNodes.IsEmpty() && edges.IsEmpty(); }

  /// Appends the boundary nodes of the loop that starts at loopStart (origins and the edges'
  /// inner mesh points). False, and nothing done, when the boundary exists already.
  bool BuildBoundary(const maTip* loopStart);
  /// Allocates one mesh edge per boundary node and links the closed boundary ring.
  void LinkBoundary();
  /// Gives every boundary node its tip: the half towards the previous boundary node.
  void AttachBoundaryTips();
  /// storedEdgeCount zero-filled mesh edges for the file reader.
  void ReserveEdges();
  /// storedInteriorCount zero-filled interior nodes for the file reader.
  void ReserveInteriorNodes();
  /// Marks the boundary halves and numbers the boundary nodes for the mesh text export.
  void NumberBoundaryForExport(const maTip* loopStart, const BoundaryExportNumbering& numbering);

  /// The boundary edge k (0 <= k < number of boundary nodes); null out of range.
  miEdge* BoundaryEdge(int k) const noexcept {
    return k >= 0 && k < boundaryNodes.GetCount() && k < edges.GetCount() ? edges.GetAt(k) : nullptr;
  }
  miNode* BoundaryNode(int k) const noexcept {
    return k >= 0 && k < boundaryNodes.GetCount() ? boundaryNodes.GetAt(k) : nullptr;
  }
  int BoundaryNodeCount() const noexcept { return boundaryNodes.GetCount(); }
};

}  // namespace ModelSpace
