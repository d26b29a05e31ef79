#pragma once
// The volume stage: each region that fillsRegion admits filled with tetrahedra by the meshing
// kit inside the triangles of its faces, read back into the hyper volume's mesh (boundary
// shells closed by outer cells).

#include "geom3d/model/model.h"
#include "geom3d/order/node_order_graph.h"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kv::mesh3d {

class RegionMesher {
public:
  /// The boundary of the region: one finite vertex per boundary node, one outer cell per face
  /// triangle, linked across edges, one outer vertex per shell.
  static void collectBoundary(geom3d::HyperEntityN<3>& region, geom3d::Triangulation<3>& mesh, geom3d::MacroMap& map);
  /// Runs the kit and reads the tetrahedra into the mesh; false (why in failure) when the kit
  /// fails or breaks its contract.
  static bool generate(geom3d::Triangulation<3>& mesh, geom3d::HyperEntityN<3>& region, geom3d::Model& model,
                       std::string& failure);
  /// Links the cells across their facets (an outer cell across its facet 3 only, its others
  /// being linked already); false when a facet is not met by exactly two cells. The finite
  /// vertex indices must lie below vertexCount.
  static bool linkCells(const std::vector<geom3d::Tds3::Cell_handle>& cells, std::size_t vertexCount);
};

class Mesher {
public:
  explicit Mesher(geom3d::Model& model) : model_(model) {}
  bool meshAll();
  bool meshRegion(geom3d::HyperEntityN<3>& region);
  void renumberAll();
  void renumberRegion(geom3d::HyperEntityN<3>& region);
  std::vector<std::string> failures;

private:
  geom3d::Model& model_;
};

/// Installs the edge, face and volume stages, the region subdivision pass and the
/// renumbering into the model's stages.
void installMeshers(geom3d::Model& model);
/// How many times the volume stage that installMeshers gives has run in this process: the
/// meshings made (tests and benches tell a mesh reused from one made again by it).
std::uint64_t volumeMeshingCount();

/// The graph's minimum-degree order reversed, as new local indices for reorderNodes: the node
/// eliminated first takes the highest index (the factor eliminates from the last row).
std::vector<std::uint32_t> reversedOrder(math::NodeOrderGraph& graph);

}  // namespace kv::mesh3d
