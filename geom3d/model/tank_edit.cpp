// Removing and resizing the enclosing box: the box's darts leave the user map, the darts of the
// regions inside it are unglued from the box's inner boundaries, and every cell attribute the
// rest of the map still uses keeps a dart of its own.

#include "geom3d/model/tank_edit.h"

#include "geom3d/model/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <unordered_set>
#include <vector>

namespace kv::geom3d {

namespace {

UserRegion* tankRegion(Model& model) {
  const auto& regions = model.userModel().regions();
  const std::int32_t i = model.tank().regionIndex;
  if (!(model.tank().factor > 0) || i < 0 || static_cast<std::size_t>(i) >= regions.size()) return nullptr;
  return regions[static_cast<std::size_t>(i)];
}

kernel::Item* tankItem(Model& model, const UserRegion& region) {
  for (kernel::Item* item : model.kernel().rootItems())
    if (static_cast<const kernel::Object*>(item) == region.sourceItem) return item;
  return nullptr;
}

/// A dart of the box: in its region, or a mirror dart of its inner boundary (those that mirror
/// a vertex placed on a face have no volume cell).
bool onTank(const UserModel& user, UserConstDart d, const UserRegion* tank) {
  const auto a = user.attribute<3>(d);
  if (a != nullptr) return a->info().entity == tank;
  return user.info(d).solid != nullptr && user.info(d).solid == tank->sourceItem;
}

/// The cell attributes that darts off the box still use.
std::unordered_set<const void*> keptCells(UserModel& user, const UserRegion* tank) {
  std::unordered_set<const void*> kept;
  for (auto it = user.darts().begin(); it != user.darts().end(); ++it) {
    if (onTank(user, it, tank)) continue;
    if (auto a = user.attribute<0>(it); a != nullptr) kept.insert(&*a);
    if (auto a = user.attribute<1>(it); a != nullptr) kept.insert(&*a);
    if (auto a = user.attribute<2>(it); a != nullptr) kept.insert(&*a);
    if (auto a = user.attribute<3>(it); a != nullptr) kept.insert(&*a);
  }
  return kept;
}

template <unsigned d>
bool keepsACell(const UserEntityN<d>& e, const std::unordered_set<const void*>& kept) {
  for (const auto& cell : e.cells)
    if (kept.count(&*cell)) return true;
  return false;
}

/// The entities of every dimension that lie only on the box, in list order.
std::array<std::vector<UserEntity*>, 4> boxEntities(UserModel& user, const UserRegion* tank) {
  const auto kept = keptCells(user, tank);
  std::array<std::vector<UserEntity*>, 4> out;
  auto collect = [&]<unsigned d>(std::integral_constant<unsigned, d>) {
    for (UserEntityN<d>* e : user.entities<d>())
      if (!keepsACell(*e, kept)) out[d].push_back(e);
  };
  collect(std::integral_constant<unsigned, 0>{});
  collect(std::integral_constant<unsigned, 1>{});
  collect(std::integral_constant<unsigned, 2>{});
  collect(std::integral_constant<unsigned, 3>{});
  return out;
}

bool vertexOnBoxOnly(const UserModel& user, const UserVertex& v, const UserRegion* tank) {
  for (const auto& cell : v.cells) {
    auto& map = const_cast<UserModel&>(user);
    for (auto it = map.darts_of_cell<0>(cell->dart()).begin(); it != map.darts_of_cell<0>(cell->dart()).end(); ++it)
      if (!onTank(user, it, tank)) return false;
  }
  return true;
}

template <unsigned d>
void dropEntities(UserModel& user, const std::unordered_set<const void*>& kept) {
  const std::vector<UserEntityN<d>*> list = user.entities<d>();
  for (UserEntityN<d>* e : list) {
    std::erase_if(e->cells, [&](const UserAttribute<d>& cell) {
      if (kept.count(&*cell)) return false;
      if (cell->info().entity == e) cell->info().entity = nullptr;
      return true;
    });
    if (e->cells.empty()) user.removeEntity<d>(e);
  }
}

struct SavedEntity {
  std::string label;
  double spacing = 0;
  bool on = false;
};

}  // namespace

bool removeTank(Model& model) {
  UserRegion* tank = tankRegion(model);
  if (!tank) return false;
  kernel::Item* item = tankItem(model, *tank);
  if (!item) return false;
  UserModel& user = model.userModel();

  // Inserted vertices on the box go with it.
  auto& placed = model.placedVertices();
  for (std::size_t i = placed.size(); i-- > 0;)
    if (placed[i].vertex && vertexOnBoxOnly(user, *placed[i].vertex, tank)) model.removeInsertedVertex(i);

  // The hyper model refers to the user map's cells: it goes first and is made again at the end.
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < user.entityCount(d); ++i) user.entity(d, i)->hyperEntities.clear();
  model.hyperModel().clear();
  model.nodePool().clear();

  const auto kept = keptCells(user, tank);
  std::vector<UserDart> doomed;
  for (auto it = user.darts().begin(); it != user.darts().end(); ++it) {
    if (onTank(user, it, tank)) {
      doomed.push_back(it);
      continue;
    }
    // A cell shared with the box's inner boundary keeps one of the remaining darts.
    if (auto a = user.attribute<0>(it); a != nullptr && onTank(user, a->dart(), tank)) user.set_dart_of_attribute<0>(a, it);
    if (auto a = user.attribute<1>(it); a != nullptr && onTank(user, a->dart(), tank)) user.set_dart_of_attribute<1>(a, it);
    if (auto a = user.attribute<2>(it); a != nullptr && onTank(user, a->dart(), tank)) user.set_dart_of_attribute<2>(a, it);
  }
  // Unglue the remaining darts from the box's, then drop the box's entities and darts (and with
  // them the attributes only they used). The region test reads the volume cells' entities, so
  // it is done before the box's region leaves the list.
  std::vector<char> partnerKept(doomed.size() * 4, 0);
  for (std::size_t k = 0; k < doomed.size(); ++k) {
    const UserDart d = doomed[k];
    if (!user.is_free<0>(d) && !onTank(user, user.beta<0>(d), tank)) partnerKept[4 * k] = 1;
    if (!user.is_free<1>(d) && !onTank(user, user.beta<1>(d), tank)) partnerKept[4 * k + 1] = 1;
    if (!user.is_free<2>(d) && !onTank(user, user.beta<2>(d), tank)) partnerKept[4 * k + 2] = 1;
    if (!user.is_free<3>(d) && !onTank(user, user.beta<3>(d), tank)) partnerKept[4 * k + 3] = 1;
  }
  for (std::size_t k = 0; k < doomed.size(); ++k) {
    const UserDart d = doomed[k];
    if (partnerKept[4 * k] && !user.is_free<0>(d)) user.unlink_beta<0>(d);
    if (partnerKept[4 * k + 1] && !user.is_free<1>(d)) user.unlink_beta<1>(d);
    if (partnerKept[4 * k + 2] && !user.is_free<2>(d)) user.unlink_beta<2>(d);
    if (partnerKept[4 * k + 3] && !user.is_free<3>(d)) user.unlink_beta<3>(d);
  }
  dropEntities<0>(user, kept);
  dropEntities<1>(user, kept);
  dropEntities<2>(user, kept);
  dropEntities<3>(user, kept);
  for (const UserDart d : doomed) user.erase_dart(d);

  model.kernel().kernelModel()->deleteItem(item);
  model.kernel().dropTessellation();
  model.tank() = Tank{};
  model.clearMesh();
  return true;
}

bool resizeTank(Model& model, double factor) {
  UserRegion* tank = tankRegion(model);
  if (!tank || !(factor > 0) || !std::isfinite(factor)) return false;
  const double before = model.tank().factor;
  std::array<std::vector<SavedEntity>, 4> saved;
  const auto entities = boxEntities(model.userModel(), tank);
  for (int d = 0; d < 4; ++d)
    for (const UserEntity* e : entities[static_cast<std::size_t>(d)])
      saved[static_cast<std::size_t>(d)].push_back({e->label, e->spacing(), e->hasSpacing()});
  if (!removeTank(model)) return false;
  const bool made = model.addTank(factor) || model.addTank(before);
  if (!made) return false;
  // The box is made again the same way, so its entities come in the same order at the lists'
  // ends.
  UserModel& user = model.userModel();
  for (int d = 0; d < 4; ++d) {
    const auto& s = saved[static_cast<std::size_t>(d)];
    const std::size_t n = user.entityCount(d);
    if (s.size() > n) continue;
    for (std::size_t k = 0; k < s.size(); ++k) {
      UserEntity* e = user.entity(d, n - s.size() + k);
      e->label = s[k].label;
      if (s[k].spacing != 0 || s[k].on) e->setSpacing(s[k].spacing, s[k].on);
    }
  }
  return model.tank().factor == factor;
}

bool setTankEnabled(Model& model, bool on, double factor) {
  const bool has = tankRegion(model) != nullptr;
  if (on == has) return false;
  return on ? model.addTank(factor > 0 ? factor : kDefaultTankFactor) : removeTank(model);
}

}  // namespace kv::geom3d
