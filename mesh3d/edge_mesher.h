#pragma once
// The edge stage: one node on every model vertex, sized from the user's spacings, the
// geometry and the size field, and a graded row of nodes along every model edge.

#include "geom3d/model/model.h"
#include "mesh3d/size_field.h"

#include <vector>

namespace kv::mesh1d {

/// Inner node parameters from t0 (step step0 there) towards t1 (step step1 there): equal
/// steps when the two steps agree, otherwise a geometric progression.
std::vector<double> edgeParameters(double t0, double step0, double t1, double step1);

class Mesher {
public:
  explicit Mesher(geom3d::Model& model) : model_(model) {}
  /// Clears the mesh, sizes the vertices and meshes every edge (in parallel).
  void meshAll();
  /// Vertex nodes, size samples, the per-vertex bounds and the size field; then the sizes.
  void prepareVertices();
  /// The size of every vertex whose spacing is off (written back with the off sign) and the
  /// size of every vertex node.
  void sizeVertices(double factor, double curvatureFactor);
  /// The inner nodes of one user edge, on its hyper edge.
  void meshEdge(geom3d::UserEdge& edge);

private:
  geom3d::Model& model_;
  SizeField field_;
  bool userSizes_ = false;
  std::vector<double> defaultSize_;
  std::vector<double> curvature_;
};

}  // namespace kv::mesh1d
