#pragma once
// The bounding triangles of a set of tetrahedra of a region mesh, keyed by their oriented
// vertex indices, with the searches for the places where that surface is not a manifold.

#include "geom3d/model/hyper_model.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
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
  std::size_t erase(const Key& k);
  /// Every entry, in key order.
  std::map<Key, FaceRef> entries() const;
  std::size_t size() const { return size_; }

private:
  // The entries are a sorted list, filled at once by insertFaces, and the changes made since,
  // each key's entry or its removal, in a small map beside it: the searches read both in key
  // order, in pieces side by side when the list is long.
  using Changes = std::map<Key, std::optional<FaceRef>>;
  const FaceRef* find(const Key& k) const;
  void set(const Key& k, FaceRef r);
  void store(const Key& k, FaceRef r);
  void eraseRotations(const Key& k);
  /// Calls f(key, face) in key order over the list's places from..to and the changes from..to,
  /// until f returns true; whether it did.
  template <class F>
  bool walk(std::size_t from, std::size_t to, Changes::const_iterator changeFrom, Changes::const_iterator changeTo,
            F&& f) const;
  /// The list cut into pieces at the starts of a first vertex's keys: each piece's first place
  /// and the first key of the changes that goes with it (the list's end and the changes' end
  /// close the last).
  std::vector<std::pair<std::size_t, Changes::const_iterator>> pieces() const;
  std::vector<std::pair<Key, FaceRef>> sorted_;
  Changes changes_;
  std::size_t size_ = 0;
};

}  // namespace kv::mesh3d
