#pragma once
// The bisection of one region mesh: a volume-weighted two-means growth from the boundary node
// farthest from the centroid places two centroids, the plane between them sorts the
// tetrahedra, and a repair moves tetrahedra until both sides are bounded by manifolds.

#include "mesh3d/boundary_face_map.h"
#include "platform/base/services/unset_allocator.h"

#include <cstdint>
#include <set>
#include <span>
#include <stdexcept>
#include <vector>

namespace kv::mesh3d {

using base::UnsetVector;

/// The most own nodes a hyper volume keeps after the subdivision: 600, or the square root of
/// the model's node count when that is larger.
std::uint64_t subdivisionBlockSize(std::uint64_t totalNodes);

struct VolumeMoments {
  double x = 0, y = 0, z = 0, w = 0;
};

class RegionBisection {
public:
  using Cell = geom3d::Tds3::Cell_handle;
  using Vertex = geom3d::Tds3::Vertex_handle;

  struct NodeRecord {
    std::int32_t side = 0;
    std::int32_t opposite = 0;
    /// The lumped volume first, after the growth the signed plane value.
    double value = 0;
  };

  /// Weights, moments and sides (all +1) of the mesh's finite nodes. The mesh must outlive
  /// the bisection.
  explicit RegionBisection(geom3d::Triangulation<3>& mesh);

  /// True when both sides hold at least one finite cell; the cell sides are then final.
  bool bisect();
  /// Moves one finite node to the other side, keeping the moments, counts and front.
  void moveNode(Vertex v);
  /// Moves tetrahedra from the plus to the minus side until both sides' boundaries have no
  /// repeated edge and no pinched vertex; false when that was not reached within its bound.
  bool repairInterface();
  /// Frees the tables of the growth and the repair (nodes, front, links) once the cell sides
  /// are final: the sides and the cells' order stay, for the parts to be cut out.
  void releaseTables();

  int cellSide(Cell c) const { return cells_.at(static_cast<std::size_t>(c->index)); }
  /// The side of the cell of an index, without reading the cell.
  int cellSideAt(std::size_t cellIndex) const { return cells_.at(cellIndex); }
  /// Puts a finite cell on a side (-1 or +1) chosen by the caller instead of the growth;
  /// repairInterface then makes both sides manifold.
  void setCellSide(Cell c, int side) { cells_.at(static_cast<std::size_t>(c->index)) = side < 0 ? -1 : 1; }
  const NodeRecord& node(Vertex v) const { return nodes_.at(static_cast<std::size_t>(v->index)).record; }
  std::set<Vertex> front() const;
  /// The vertices linked to v by an edge of the mesh, outer vertices included.
  std::vector<Vertex> adjacent(Vertex v) const;
  /// The mesh's cells in its own order (empty when the mesh is not bisected).
  const std::vector<Cell>& cells() const { return order_; }
  const VolumeMoments& whole() const { return whole_; }
  const VolumeMoments& minusMoments() const { return minus_; }
  const VolumeMoments& plusMoments() const { return plus_; }
  /// Moves of the last growth (bounded by a multiple of the node count).
  std::size_t growthMoves() const { return moves_; }

private:
  // The steps run side by side in isolation: a thread waiting inside one takes only its work,
  // never another volume's, so one bisection is not held up behind work taken meanwhile.
  void build(geom3d::Triangulation<3>& mesh);
  bool bisectHere();
  void moveSlot(std::uint32_t s);
  void moveCellToMinus(Cell c, BoundaryFaceMap& minus, BoundaryFaceMap& plus);
  bool isFinite(Cell c) const { return c->vertex(3)->index >= 0; }
  /// Finite vertices first by index, then the outer vertices.
  std::size_t slot(Vertex v) const {
    return v->index >= 0 ? static_cast<std::size_t>(v->index) : nodes_.size() + static_cast<std::size_t>(-1 - v->index);
  }

  geom3d::Triangulation<3>* mesh_;
  bool valid_ = true;
  VolumeMoments whole_, minus_, plus_;
  /// By finite node index: its point, its record and its place in the front (-1 when not in
  /// it), side by side: the growth visits a moved node's neighbours in no order, and reads
  /// all three of each.
  struct Node {
    double x = 0, y = 0, z = 0;
    NodeRecord record;
    std::int32_t frontAt = -1;
  };
  std::vector<Node> nodes_;
  UnsetVector<std::int32_t> cells_;
  /// The front's nodes (as slots) in no order: the growth adds and removes them often and
  /// scans them all now and then.
  std::vector<std::uint32_t> front_;
  /// By place in the front: the node's point and side, scanned without visiting the nodes.
  struct FrontNode {
    double x, y, z, side;
  };
  std::vector<FrontNode> frontNodes_;
  void enterFront(std::uint32_t u);
  void leaveFront(std::uint32_t u);
  /// A slot's incident cells as places in order_, in that order.
  std::span<const std::uint32_t> incident(std::size_t s) const {
    return {incidentPlaces_.data() + incidentStart_[s], incidentStart_[s + 1] - incidentStart_[s]};
  }
  /// A slot's neighbours as slots.
  std::span<const std::uint32_t> adjacentSlots(std::size_t s) const {
    return {adjacentSlots_.data() + adjacentStart_[s], adjacentStart_[s + 1] - adjacentStart_[s]};
  }
  std::vector<std::size_t> adjacentStart_, incidentStart_;
  UnsetVector<std::uint32_t> adjacentSlots_;
  UnsetVector<std::uint32_t> incidentPlaces_;
  /// The vertices by slot.
  std::vector<Vertex> bySlot_;
  /// The mesh's cells in its own order.
  std::vector<Cell> order_;
  std::size_t moves_ = 0;
};

}  // namespace kv::mesh3d
