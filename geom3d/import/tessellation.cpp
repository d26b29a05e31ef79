// Face tessellation of the kernel model.

#include "geom3d/import/tessellation.h"

#include "geom3d/kernel/c3d_model.h"

#include <algorithm>
#include <numbers>

namespace kv::import {

// Meshes each placed solid once at construction and then answers look-ups by face or edge address.
// The maps store a mesh index and a position within that mesh, not pointers, so growth of the mesh
// vector does not upset them.
C3Dtessellation::C3Dtessellation(geom3d::C3dModel& model)
    : model_(model),
      // One thousandth of the model's diagonal in kernel units: the box in metres gives
      // exactly that number of millimetres.
      sag_(std::max(model.box().diagonal(), 1e-6)),
      angle_(std::numbers::pi / 36) {
  // sag_ and angle_ are already set here, as addSolid needs them; the angle is 5 degrees.
  std::size_t i = 0;
  for (const kernel::PlacedSolid& ps : model_.placedSolids()) addSolid(*ps.solid, i++);
}

C3Dtessellation::~C3Dtessellation() = default;

void C3Dtessellation::addSolid(const kernel::Solid& solid, std::size_t meshIndex) {
  // The mesh goes to the end of the vector whatever meshIndex says, so callers must pass the
  // current meshCount() for look-ups to reach it.
  meshes_.push_back(kernel::tessellate(solid, sag_, angle_));
  const kernel::Mesh& mesh = meshes_.back();
  for (std::size_t g = 0; g < mesh.grids.size(); ++g) grids_[mesh.grids[g].topItem] = {meshIndex, g};
  for (std::size_t p = 0; p < mesh.polygons.size(); ++p) polygons_[mesh.polygons[p].topItem] = {meshIndex, p};
}

const kernel::Grid* C3Dtessellation::grid(const kernel::Object* face) const {
  const auto it = grids_.find(face);
  // An index beyond the stored meshes gives null instead of an out-of-range access.
  if (it == grids_.end() || it->second.first >= meshes_.size()) return nullptr;
  const auto& grids = meshes_[it->second.first].grids;
  return it->second.second < grids.size() ? &grids[it->second.second] : nullptr;
}

const kernel::Polygon3D* C3Dtessellation::polygon(const kernel::Object* edge) const {
  const auto it = polygons_.find(edge);
  if (it == polygons_.end() || it->second.first >= meshes_.size()) return nullptr;
  const auto& polys = meshes_[it->second.first].polygons;
  return it->second.second < polys.size() ? &polys[it->second.second] : nullptr;
}

}  // namespace kv::import
