/*
 * Flattens a model's nodes, triangles and tetrahedra into two number arrays, then hashes those
 * arrays byte by byte. Corners name their nodes by owner and index, not by address, so the values
 * don't depend on memory layout. Changing the order or layout here changes the fingerprint of an
 * unchanged mesh.
 */
#include "mesh3d/mesh_arrays.h"

#include <cstring>

namespace kv::mesh3d {

namespace {

// Appends exactly three entries even for a null node, so elements keep a fixed width: 9 entries a
// triangle, 12 a tetrahedron.
void corner(std::vector<std::int64_t>& out, const geom3d::MicroNode* n) {
  if (n == nullptr) {
    out.insert(out.end(), {-1, -1, -1});
    return;
  }
  out.push_back(n->owner ? n->owner->dimension : -1);
  out.push_back(n->owner ? n->owner->index : -1);
  out.push_back(n->index);
}

}  // namespace

MeshArrays meshArraysOf(geom3d::Model& model) {
  MeshArrays a;
  geom3d::HyperModel& hyper = model.hyperModel();
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i)
      for (const geom3d::MicroNode* n : hyper.entity(d, i)->nodes)
        a.nodes.insert(a.nodes.end(), {static_cast<double>(d), static_cast<double>(i), static_cast<double>(n->index), n->x,
                                       n->y, n->z});
  for (auto* face : hyper.entities<2>()) {
    // The count's place is kept as an index because the vector may reallocate while corners are
    // appended. Two kept triangles take 1 + 2 * 9 = 19 entries.
    const std::size_t at = a.elements.size();
    a.elements.push_back(0);
    std::int64_t count = 0;
    for (auto t = face->mesh.faces_begin(); t != face->mesh.faces_end(); ++t) {
      if (t->vertex(0)->index < 0 || t->vertex(1)->index < 0 || t->vertex(2)->index < 0) continue;
      for (int k = 0; k < 3; ++k) corner(a.elements, t->vertex(k)->node);
      ++count;
    }
    a.elements[at] = count;
  }
  for (auto* region : hyper.entities<3>()) {
    const std::size_t at = a.elements.size();
    a.elements.push_back(0);
    std::int64_t count = 0;
    for (auto c = region->mesh.cellsBegin(); c != region->mesh.cells_end(); ++c) {
      if (c->vertex(3)->index < 0) continue;
      for (int k = 0; k < 4; ++k) corner(a.elements, c->vertex(k)->node);
      ++count;
    }
    a.elements[at] = count;
  }
  return a;
}

std::uint64_t meshFingerprint(geom3d::Model& model) {
  const MeshArrays a = meshArraysOf(model);
  std::uint64_t h = 1469598103934665603ull;
  auto bytes = [&h](const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  // Hashing the lengths first marks where nodes end and elements begin.
  const std::uint64_t sizes[2] = {a.nodes.size(), a.elements.size()};
  bytes(sizes, sizeof sizes);
  // Raw bytes are hashed, so 0.0 and -0.0 count as different coordinates.
  bytes(a.nodes.data(), a.nodes.size() * sizeof(double));
  bytes(a.elements.data(), a.elements.size() * sizeof(std::int64_t));
  return h == 0 ? 1 : h;
}

}  // namespace kv::mesh3d
