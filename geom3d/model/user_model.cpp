// The user model's entity lists, pools and clearing.

#include "geom3d/model/user_model.h"

namespace kv::geom3d {

// The sign of the stored number is the switch: 0.004 with on false is kept as -0.004, so spacing()
// still gives 0.004 while hasSpacing() is false. A value of zero reads as off even when on is
// true.
void UserEntity::setSpacing(double value, bool on) {
  const double v = value < 0 ? -value : value;
  if (on) {
    spacing_ = v;
    // The observer runs after the value is stored, so it can read the new spacing from the entity.
    if (spacingObserver) spacingObserver(*this);
  } else {
    spacing_ = -v;
  }
}

UserModel::UserModel() = default;
UserModel::~UserModel() = default;

std::size_t UserModel::entityCount(int d) const {
  switch (d) {
    case 0: return entities<0>().size();
    case 1: return entities<1>().size();
    case 2: return entities<2>().size();
    case 3: return entities<3>().size();
    default: return 0;
  }
}

UserEntity* UserModel::entity(int d, std::size_t i) const {
  // An unknown dimension counts zero entities and returns here, so the default case below is
  // reached only for dimension 3.
  if (i >= entityCount(d)) return nullptr;
  switch (d) {
    case 0: return entities<0>()[i];
    case 1: return entities<1>()[i];
    case 2: return entities<2>()[i];
    default: return entities<3>()[i];
  }
}

// Null comes back both when the cell has no attribute and when its attribute no longer names an
// entity.
UserEntity* UserModel::entityOf(UserConstDart dart, int d) const {
  switch (d) {
    case 0: {
      auto a = attribute<0>(dart);
      return a == nullptr ? nullptr : a->info().entity;
    }
    case 1: {
      auto a = attribute<1>(dart);
      return a == nullptr ? nullptr : a->info().entity;
    }
    case 2: {
      auto a = attribute<2>(dart);
      return a == nullptr ? nullptr : a->info().entity;
    }
    case 3: {
      auto a = attribute<3>(dart);
      return a == nullptr ? nullptr : a->info().entity;
    }
    default:
      return nullptr;
  }
}

namespace {
template <unsigned d, class Lists, class Pools>
void clearDimension(Lists& lists, Pools& pools) {
  for (auto* e : std::get<d>(lists)) {
    // The attributes belong to the map and outlive the entities here, so their back pointers are
    // reset before the pool destroys the entities.
    for (auto& cell : e->cells) cell->info().entity = nullptr;
    e->cells.clear();
  }
  std::get<d>(lists).clear();
  std::get<d>(pools).clear();
}
}  // namespace

// The entities go first because their cell handles point into the map, which must still be there
// when they are followed. The kernel container is not touched, and loadUserModel relies on that
// when a record is refused.
void UserModel::clear() {
  clearDimension<0>(lists_, pools_);
  clearDimension<1>(lists_, pools_);
  clearDimension<2>(lists_, pools_);
  clearDimension<3>(lists_, pools_);
  UserMap::clear();
}

}  // namespace kv::geom3d
