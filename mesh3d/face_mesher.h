#pragma once
// The face stage: every face triangulated by the meshing kit between the nodes of its edges,
// read back into the hyper face's mesh (boundary loops closed by outer faces).

#include "geom3d/model/model.h"
#include "mesh3d/meshkit/meshkit.h"

#include <string>
#include <vector>

namespace kv::mesh2d {

struct BoundaryPoint {
  geom3d::Tds2::Vertex_handle vertex;
  geom3d::Tds2::Face_handle outerFace;
  /// The point's number given to the kit (1-based), 0 until numbered.
  int pointId = 0;
  /// The walk orientation when the point's edge occurs twice in its loop, else 0.
  int seam = 0;
  bool shared = false;
  bool isolated = false;
  /// Position of the loop in the face's loops; the boundary points of a loop are consecutive.
  int loop = -1;
};

class FaceMesher {
public:
  FaceMesher(geom3d::Model& model, geom3d::UserFace& face);
  void collectBoundary();
  /// About how many triangles the face's mesh will hold, from its area and its boundary
  /// nodes' sizes (after collectBoundary); 0 when the kernel gives no area.
  double expectedTriangles() const;
  /// Has the face meshed in one of these programs rather than in this process.
  void setPrograms(meshkit::SurfacePrograms* programs) { programs_ = programs; }
  bool generate();
  bool readBack();
  void adoptNodes();
  geom3d::Triangulation<2>& mesh() { return mesh_; }
  const std::vector<BoundaryPoint>& boundary() const { return boundary_; }
  /// Why the face failed, naming it.
  const std::string& failure() const { return failure_; }

private:
  bool fail(const std::string& why);
  geom3d::Model& model_;
  geom3d::UserFace& face_;
  geom3d::HyperEntityN<2>* hyperFace_ = nullptr;
  geom3d::Triangulation<2> mesh_;
  std::vector<BoundaryPoint> boundary_;
  meshkit::Connect connect_;
  meshkit::SurfacePrograms* programs_ = nullptr;
  int finiteCount_ = 0;
  std::string failure_;
};

class Mesher {
public:
  explicit Mesher(geom3d::Model& model) : model_(model) {}
  /// Meshes every face (in parallel); false when any face failed (the others are meshed).
  bool meshAll();
  bool meshFace(geom3d::UserFace& face, meshkit::SurfacePrograms* programs = nullptr);
  void renumberAll();
  void renumberFace(geom3d::HyperEntityN<2>& face);
  /// The failures of the last meshAll, one line per face.
  std::vector<std::string> failures;

private:
  geom3d::Model& model_;
};

}  // namespace kv::mesh2d
