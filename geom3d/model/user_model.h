#pragma once
// The user model of a 3D model: a 3D combinatorial map whose darts keep their kernel
// references, and one user entity (vertex, edge, face, region) per group of cells.

#include "geom3d/kernel/c3d_model.h"

#include <CGAL/Cell_attribute.h>
#include <CGAL/Combinatorial_map.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace kv::geom3d {

class UserEntity;
class HyperEntity;

/// The kernel references of one dart of the user map; all zero on a new dart.
struct UserDartInfo {
  /// +1 when the dart runs along its kernel curve edge, else -1.
  std::int8_t sense = 0;
  /// +1 on the side of its face cell that belongs to the face entity's own kernel face.
  std::int8_t side = 0;
  const kernel::Solid* solid = nullptr;
  const kernel::Face* face = nullptr;
  /// May be null for darts made elsewhere.
  const kernel::Edge* edge = nullptr;
  /// The vertex at which the dart starts.
  const kernel::Vertex* vertex = nullptr;
  /// 1 for mirror darts (cavity fillings, inner boundaries of containing regions).
  std::uint8_t mirrored = 0;
};

/// What every cell attribute of the user map holds: the entity it belongs to.
struct UserCellInfo {
  UserEntity* entity = nullptr;
};

struct UserCMapItems {
  template <class CMap>
  struct Dart_wrapper {
    using Dart_info = UserDartInfo;
    using Attribute = CGAL::Cell_attribute<CMap, UserCellInfo>;
    using Attributes = std::tuple<Attribute, Attribute, Attribute, Attribute>;
  };
};

using UserMap = CGAL::Combinatorial_map<3, UserCMapItems>;
using UserDart = UserMap::Dart_handle;
using UserConstDart = UserMap::Dart_const_handle;
template <unsigned d>
using UserAttribute = typename UserMap::template Attribute_handle<d>::type;

class UserModel;

/// Base of every entity of the 3D model (user and hyper).
class Entity {
public:
  explicit Entity(int dim) : dimension(dim) {}
  virtual ~Entity() = default;
  int dimension;
  std::int32_t index = 0;
};

class UserEntity : public Entity {
public:
  using Entity::Entity;
  UserModel* owner = nullptr;
  std::string label;
  /// The kernel vertex, curve edge, face or solid the entity stands for.
  const kernel::Object* sourceItem = nullptr;
  /// The hyper entities the entity is made of (one after clearing the mesh).
  std::vector<HyperEntity*> hyperEntities;

  /// The darts of the entity's cells (each cell attribute's first dart), in the order added.
  virtual std::vector<UserDart> cellDarts() const = 0;
  virtual std::size_t cellCount() const = 0;

  double spacing() const { return spacing_ < 0 ? -spacing_ : spacing_; }
  bool hasSpacing() const { return spacing_ > 0; }
  /// On: stores the value and tells the observer; off: stores it negated, tells nobody.
  void setSpacing(double value, bool on);
  std::function<void(UserEntity&)> spacingObserver;

private:
  double spacing_ = 0.0;
};

template <unsigned d>
class UserEntityN : public UserEntity {
public:
  UserEntityN() : UserEntity(static_cast<int>(d)) {}
  std::vector<UserAttribute<d>> cells;
  std::vector<UserDart> cellDarts() const override {
    std::vector<UserDart> out;
    for (const auto& a : cells) out.push_back(a->dart());
    return out;
  }
  std::size_t cellCount() const override { return cells.size(); }
  /// Removes the cell from the entity; the entity leaves its model when that was its last.
  void removeCell(UserAttribute<d> cell);
  /// The kernel item as its own type.
  const auto* kernelObject() const {
    if constexpr (d == 0) return dynamic_cast<const kernel::Vertex*>(sourceItem);
    else if constexpr (d == 1) return dynamic_cast<const kernel::Edge*>(sourceItem);
    else if constexpr (d == 2) return dynamic_cast<const kernel::Face*>(sourceItem);
    else return dynamic_cast<const kernel::Solid*>(sourceItem);
  }
};

using UserVertex = UserEntityN<0>;
using UserEdge = UserEntityN<1>;
using UserFace = UserEntityN<2>;
using UserRegion = UserEntityN<3>;

/// The user map with its entity lists and the kernel container.
class UserModel : public UserMap {
public:
  UserModel();
  ~UserModel();
  UserModel(const UserModel&) = delete;
  UserModel& operator=(const UserModel&) = delete;

  /// A new entity of dimension d with index = the count already listed; the caller appends it
  /// with addEntity.
  template <unsigned d>
  UserEntityN<d>* newEntity();
  template <unsigned d>
  void addEntity(UserEntityN<d>* e) {
    std::get<d>(lists_).push_back(e);
  }
  template <unsigned d>
  const std::vector<UserEntityN<d>*>& entities() const {
    return std::get<d>(lists_);
  }
  const std::vector<UserVertex*>& vertices() const { return entities<0>(); }
  const std::vector<UserEdge*>& edges() const { return entities<1>(); }
  const std::vector<UserFace*>& faces() const { return entities<2>(); }
  const std::vector<UserRegion*>& regions() const { return entities<3>(); }
  std::size_t entityCount(int d) const;
  UserEntity* entity(int d, std::size_t i) const;

  /// Sets the attribute of dimension d on the dart's whole cell and appends it to the entity.
  template <unsigned d>
  void attach(UserAttribute<d> cell, UserEntityN<d>* e) {
    cell->info().entity = e;
    e->cells.push_back(cell);
  }

  /// Empties the entity lists and pools and the map.
  void clear();
  /// Takes an entity out of its list (indices of the later ones move down) and destroys it.
  template <unsigned d>
  void removeEntity(UserEntityN<d>* e);

  C3dModel& kernelModel() { return c3d_; }
  const C3dModel& kernelModel() const { return c3d_; }

  /// The user entity of a dart's cell of dimension d; null when the cell has none.
  UserEntity* entityOf(UserConstDart dart, int d) const;

private:
  std::tuple<std::vector<UserEntityN<0>*>, std::vector<UserEntityN<1>*>, std::vector<UserEntityN<2>*>,
             std::vector<UserEntityN<3>*>>
      lists_;
  std::tuple<std::deque<UserEntityN<0>>, std::deque<UserEntityN<1>>, std::deque<UserEntityN<2>>,
             std::deque<UserEntityN<3>>>
      pools_;
  C3dModel c3d_;
};

template <unsigned d>
UserEntityN<d>* UserModel::newEntity() {
  auto& pool = std::get<d>(pools_);
  pool.emplace_back();
  UserEntityN<d>* e = &pool.back();
  e->index = static_cast<std::int32_t>(entities<d>().size());
  e->owner = this;
  return e;
}

template <unsigned d>
void UserModel::removeEntity(UserEntityN<d>* e) {
  auto& list = std::get<d>(lists_);
  std::erase(list, e);
  for (std::size_t i = 0; i < list.size(); ++i) list[i]->index = static_cast<std::int32_t>(i);
  for (auto& cell : e->cells)
    if (cell->info().entity == e) cell->info().entity = nullptr;
  e->cells.clear();
  // The pool keeps the object (deque: addresses stay valid); it is no longer listed.
}

template <unsigned d>
void UserEntityN<d>::removeCell(UserAttribute<d> cell) {
  std::erase(cells, cell);
  if (cells.empty() && owner) owner->removeEntity<d>(this);
}

}  // namespace kv::geom3d
