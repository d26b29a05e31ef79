#pragma once
// A meshed model's mesh as plain arrays, the same bytes for the same mesh in every process:
// compared bytewise to tell two meshes apart, and hashed into the fingerprint that results
// files keep of the mesh they were solved on.

#include "geom3d/model/model.h"

#include <cstdint>
#include <vector>

namespace kv::mesh3d {

struct MeshArrays {
  /// Per dimension 0 to 3, per hyper entity in order, per node in its list: the owner's
  /// dimension, the owner's index, the node's index, x, y, z (metres).
  std::vector<double> nodes;
  /// Per hyper face in order: its triangles in storage order, then per hyper volume in
  /// order its tetrahedra; each corner as dimension, owner index and node index of its node
  /// (the count of each entity's elements first).
  std::vector<std::int64_t> elements;
};

MeshArrays meshArraysOf(geom3d::Model& model);
/// A 64-bit hash of the mesh arrays; never 0 (0 stands for "no fingerprint").
std::uint64_t meshFingerprint(geom3d::Model& model);

}  // namespace kv::mesh3d
