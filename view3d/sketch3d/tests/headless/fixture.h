#pragma once
// Sketch models over 3D models imported through STEP files that our own kernel writes.

#include <memory>
#include <string>
#include <vector>

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model.h"
#include "view3d/sketch3d/sketch_model.h"

namespace kv::sketch3d::test {

/// Two 10 mm cubes side by side along x (bodies 0 and 1 share one face).
inline std::unique_ptr<geom3d::Model> TwoCubes() {
  auto model = std::make_unique<geom3d::Model>();
  geom3d::test::importSolids({geom3d::test::box(0, 0, 0, 10, 10, 10), geom3d::test::box(10, 0, 0, 10, 10, 10)}, *model);
  return model;
}

/// The face both bodies share, and for each body the faces only it has.
struct CubeFaces {
  int shared = -1;
  std::vector<int> only0, only1;
};
inline CubeFaces FacesOf(SketchModel& s) {
  CubeFaces out;
  for (std::size_t f = 0; f < s.count(2); ++f) {
    const auto& around = s.bodiesAround(2, static_cast<int>(f));
    std::vector<int> distinct;
    for (int b : around)
      if (std::find(distinct.begin(), distinct.end(), b) == distinct.end()) distinct.push_back(b);
    if (distinct.size() == 2) out.shared = static_cast<int>(f);
    else if (distinct.size() == 1) (distinct[0] == 0 ? out.only0 : out.only1).push_back(static_cast<int>(f));
  }
  return out;
}

/// Records the label events a sketch model publishes.
class EventLog : public Observer<const TypedLabelEvent&> {
public:
  void Notify(const TypedLabelEvent& e) override { events.push_back({std::string(e.name), e.kind, e.type}); }
  struct Entry {
    std::string name;
    int kind, action;
    bool operator==(const Entry&) const = default;
  };
  std::vector<Entry> events;
};

}  // namespace kv::sketch3d::test
