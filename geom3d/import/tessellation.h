#pragma once
// One kernel mesh per solid of the kernel model: the triangulated grid of every face and the
// polyline of every edge, in kernel units (millimetres).

#include "geom3d/kernel/kernel.h"

#include <map>
#include <utility>
#include <vector>

namespace kv::geom3d {
class C3dModel;
}

namespace kv::import {

class C3Dtessellation {
public:
  /// Meshes every placed solid of the container in order, the i-th under mesh index i.
  explicit C3Dtessellation(geom3d::C3dModel& model);
  virtual ~C3Dtessellation();
  C3Dtessellation(const C3Dtessellation&) = delete;
  C3Dtessellation& operator=(const C3Dtessellation&) = delete;

  /// Meshes the solid and records its grids and polylines under the given mesh index.
  void addSolid(const kernel::Solid& solid, std::size_t meshIndex);
  /// The grid of a face; null when none is recorded.
  const kernel::Grid* grid(const kernel::Object* face) const;
  /// The polyline of an edge; null when none is recorded.
  const kernel::Polygon3D* polygon(const kernel::Object* edge) const;

  double sag() const { return sag_; }
  double angle() const { return angle_; }
  std::size_t meshCount() const { return meshes_.size(); }

private:
  geom3d::C3dModel& model_;
  std::vector<kernel::Mesh> meshes_;
  std::map<const kernel::Object*, std::pair<std::size_t, std::size_t>> grids_;
  std::map<const kernel::Object*, std::pair<std::size_t, std::size_t>> polygons_;
  double sag_;
  double angle_;
};

}  // namespace kv::import
