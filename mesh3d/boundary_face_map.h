#pragma once
// The bounding triangles of a set of tetrahedra of a region mesh, keyed by their oriented
// vertex indices, with the searches for the places where that surface is not a manifold.

#include "geom3d/model/hyper_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace kv::mesh3d {

class BoundaryFaceMap {
public:
  using Cell = geom3d::Tds3::Cell_handle;
  using Vertex = geom3d::Tds3::Vertex_handle;
  using Key = std::array<std::int32_t, 3>;
  struct FaceRef {
    Cell cell;
    std::int32_t face = 0;
    bool operator==(const FaceRef&) const = default;
  };
  struct EdgeHit {
    Cell cell;  // null when there is no repeated edge
    int first = 0, second = 0;
  };

  /// The key of face i of a tetrahedron, oriented as seen from inside it.
  static Key faceKey(Cell c, int i);

  /// Stores face i under its three rotations (no twin check).
  void insertFace(Cell c, int i);
  /// insertFace for many faces at once (sorted first, so the map is filled in order); of
  /// faces with the same key the last one given is kept, as with insertFace.
  void insertFaces(const std::vector<FaceRef>& faces);
  /// Removes the face's twin when it is present, stores the face otherwise.
  void toggleFace(Cell c, int i);
  /// Adds the tetrahedron to the set: shared faces leave the map, the others enter it.
  void addCell(Cell c);
  /// Removes the tetrahedron from the set: its own bounding faces leave, the faces of its
  /// neighbours towards it enter. Across an open facet (no neighbour) its own face is removed.
  void removeCell(Cell c);

  /// The first directed edge that starts two bounding triangles: a cell of the first and the
  /// local positions of the edge's two vertices there (-1 when absent).
  EdgeHit findRepeatedEdge() const;
  /// The first vertex around which the bounding triangles do not form one closed fan.
  Vertex findPinchedVertex() const;

  /// Removes the entries of one key; their number.
  std::size_t erase(const Key& k) { return map_.erase(k); }
  const std::map<Key, FaceRef>& entries() const { return map_; }
  std::size_t size() const { return map_.size(); }

private:
  void store(const Key& k, FaceRef r);
  void eraseRotations(const Key& k);
  std::map<Key, FaceRef> map_;
};

}  // namespace kv::mesh3d
