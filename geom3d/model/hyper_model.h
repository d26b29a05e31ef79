#pragma once
// The hyper model of a 3D model: the macro map whose cells the mesher divides, its hyper
// entities (each owned by one user entity), the mesh nodes they hold and their entity meshes.

#include <CGAL/Cell_attribute.h>
#include <CGAL/Combinatorial_map.h>
#include <CGAL/Triangulation_data_structure_2.h>
#include <CGAL/Triangulation_data_structure_3.h>
#include <CGAL/Triangulation_ds_cell_base_3.h>
#include <CGAL/Triangulation_ds_face_base_2.h>
#include <CGAL/Triangulation_ds_vertex_base_2.h>
#include <CGAL/Triangulation_ds_vertex_base_3.h>

#include <boost/pool/object_pool.hpp>
#include <tbb/enumerable_thread_specific.h>

#include <array>
#include <cstdint>
#include <deque>
#include <tuple>
#include <vector>

#include "geom3d/model/user_model.h"

namespace kv::geom3d {

class HyperEntity;

/// A mesh node: its place in its owner's node list, the owner, the point (metres) and the
/// wanted element length there.
struct MicroNode {
  std::uint32_t number = 0;
  std::uint32_t index = 0;
  HyperEntity* owner = nullptr;
  double x = 0, y = 0, z = 0;
  double size = 0;
};

/// The per-thread node pools of a model.
class MicroNodePool {
public:
  /// A node of the calling thread's pool with number 0, no owner and size 0.
  MicroNode* construct(double x, double y, double z, std::uint32_t index);
  /// Frees every node of every thread.
  void clear() { pools_.clear(); }

private:
  tbb::enumerable_thread_specific<boost::object_pool<MicroNode>> pools_;
};

// ---- entity meshes ----

template <class TDS = void>
struct MeshVertex3 : CGAL::Triangulation_ds_vertex_base_3<TDS> {
  template <class TDS2>
  struct Rebind_TDS {
    using Other = MeshVertex3<TDS2>;
  };
  std::uint8_t visited = 0;
  MicroNode* node = nullptr;
  /// 0 to n-1 for finite vertices in creation order, -1-k for the k-th outer vertex.
  std::int32_t index = 0;
};

template <class TDS = void>
struct MeshCell3 : CGAL::Triangulation_ds_cell_base_3<TDS> {
  template <class TDS2>
  struct Rebind_TDS {
    using Other = MeshCell3<TDS2>;
  };
  std::uint8_t visited = 0;
  std::int32_t index = 0;
};

using Tds3 = CGAL::Triangulation_data_structure_3<MeshVertex3<>, MeshCell3<>>;

template <class TDS = void>
struct MeshVertex2 : CGAL::Triangulation_ds_vertex_base_2<TDS> {
  template <class TDS2>
  struct Rebind_TDS {
    using Other = MeshVertex2<TDS2>;
  };
  MicroNode* node = nullptr;
  std::int32_t index = 0;
};

template <class TDS = void>
struct MeshFace2 : CGAL::Triangulation_ds_face_base_2<TDS> {
  template <class TDS2>
  struct Rebind_TDS {
    using Other = MeshFace2<TDS2>;
  };
  std::int32_t index = 0;
  /// The cells that see the face with orientation -1, then +1.
  std::array<Tds3::Cell_handle, 2> cells{};
};

using Tds2 = CGAL::Triangulation_data_structure_2<MeshVertex2<>, MeshFace2<>>;

template <int D>
class Triangulation;

/// The face mesh of a hyper face: boundary loops closed by outer faces around one outer
/// vertex each.
template <>
class Triangulation<2> : public Tds2 {
public:
  std::vector<Vertex_handle> outerVertices;
  void swapContents(Triangulation& other) {
    swap(other);
    outerVertices.swap(other.outerVertices);
  }
};

/// The volume mesh of a hyper volume: boundary shells closed by outer cells.
template <>
class Triangulation<3> : public Tds3 {
public:
  std::vector<Vertex_handle> outerVertices;
  /// The first cell that belongs to the region (outer cells skipped); cells_end() when none.
  Cell_iterator cellsBegin();
  void swapContents(Triangulation& other) {
    swap(other);
    outerVertices.swap(other.outerVertices);
  }
};

// ---- macro map ----

struct MacroDartInfo {
  /// +1 when the dart runs along its hyper edge in the order of the edge's nodes, else -1.
  std::int8_t direction = 0;
  /// The orientation of its hyper face seen from the dart's volume.
  std::int8_t faceSide = 0;
};
struct MacroCellInfo {
  HyperEntity* entity = nullptr;
};
struct MacroCMapItems {
  template <class CMap>
  struct Dart_wrapper {
    using Dart_info = MacroDartInfo;
    using Attribute = CGAL::Cell_attribute<CMap, MacroCellInfo>;
    using Attributes = std::tuple<Attribute, Attribute, Attribute, Attribute>;
  };
};
using MacroMap = CGAL::Combinatorial_map<3, MacroCMapItems>;
using MacroDart = MacroMap::Dart_handle;

// ---- hyper entities ----

class HyperEntity : public Entity {
public:
  using Entity::Entity;
  UserEntity* owner = nullptr;
  std::vector<MicroNode*> nodes;
  /// One dart per macro-map cell the entity covers (per loop for a face).
  std::vector<MacroDart> cells;
  /// Position i receives the node whose old index is order[i]; false when order is not a
  /// permutation (nothing changes then).
  bool reorderNodes(const std::vector<std::uint32_t>& order);
};

template <unsigned k>
class HyperEntityN : public HyperEntity {
public:
  HyperEntityN() : HyperEntity(static_cast<int>(k)) {}
};

template <>
class HyperEntityN<1> : public HyperEntity {
public:
  HyperEntityN() : HyperEntity(1) {}
  /// The node of the vertex at the start of the edge's first dart, and at its end.
  MicroNode* startNode(const MacroMap& map) const;
  MicroNode* endNode(const MacroMap& map) const;
  MicroNode* innerNode(std::size_t i) const { return nodes.at(i); }
  std::size_t innerNodeCount() const { return nodes.size(); }
};

template <>
class HyperEntityN<2> : public HyperEntity {
public:
  HyperEntityN() : HyperEntity(2) {}
  Triangulation<2> mesh;
  /// +1 or -1: the side of the face on which the volume lies; 0 when it lies on neither.
  int orientationTo(const MacroMap& map, const HyperEntity& volume) const;
  /// The volume on side +1 or -1; null on the outside of the model.
  HyperEntity* regionOnSide(const MacroMap& map, int side) const;
};

template <>
class HyperEntityN<3> : public HyperEntity {
public:
  HyperEntityN() : HyperEntity(3) {}
  Triangulation<3> mesh;
};

class HyperModel {
public:
  HyperModel() = default;
  HyperModel(const HyperModel&) = delete;
  HyperModel& operator=(const HyperModel&) = delete;

  MacroMap& map() { return map_; }
  const MacroMap& map() const { return map_; }

  /// A new hyper entity of dimension k, appended with index = the length of its list.
  template <unsigned k>
  HyperEntityN<k>* newEntity() {
    auto& pool = std::get<k>(pools_);
    pool.emplace_back();
    HyperEntityN<k>* e = &pool.back();
    auto& list = std::get<k>(lists_);
    e->index = static_cast<std::int32_t>(list.size());
    list.push_back(e);
    return e;
  }
  template <unsigned k>
  const std::vector<HyperEntityN<k>*>& entities() const {
    return std::get<k>(lists_);
  }
  std::size_t entityCount(int k) const;
  HyperEntity* entity(int k, std::size_t i) const;

  void clear();
  /// The length of every entity list, for dropEntitiesAfter.
  std::array<std::size_t, 4> entityCounts() const;
  /// Removes the entities made after the lists had the given lengths, newest first, and takes
  /// them out of their user entities' lists: undoes a change that made them.
  void dropEntitiesAfter(const std::array<std::size_t, 4>& counts);
  /// Splits the hyper edge at its inner node: a new hyper vertex takes that node, the nodes
  /// after it go to a new hyper edge (both renumbered from 0, both owned by the edge's user
  /// entity), the macro edge is split at the new vertex. Returns the new edge, whose first dart
  /// starts at the new vertex; null when the edge has no such node or no cell.
  HyperEntityN<1>* divideEdgeAtNode(HyperEntityN<1>* edge, std::size_t nodeIndex);
  /// Rebuilds the macro map and the hyper entities as a copy of the user model: one hyper
  /// entity per user entity, registered with it.
  void copyFrom(UserModel& user);
  /// Renumbers the hyper vertices by a minimum-degree order of the graph whose links are the
  /// hyper edges between two different vertices, reversed (the first eliminated comes last).
  void orderVertices();

private:
  MacroMap map_;
  std::tuple<std::vector<HyperEntityN<0>*>, std::vector<HyperEntityN<1>*>, std::vector<HyperEntityN<2>*>,
             std::vector<HyperEntityN<3>*>>
      lists_;
  std::tuple<std::deque<HyperEntityN<0>>, std::deque<HyperEntityN<1>>, std::deque<HyperEntityN<2>>,
             std::deque<HyperEntityN<3>>>
      pools_;
};

}  // namespace kv::geom3d
