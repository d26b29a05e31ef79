#pragma once
// The 3D model: its user model (map, entities, kernel container), its hyper model (the
// meshed division), the mesh nodes, the meshing stages and the walks the solver and the views
// make over it.

#include "geom3d/model/hyper_model.h"
#include "geom3d/model/user_model.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kv::lib {
class Progressor;
}

namespace kv::geom3d {

/// A user vertex made by splitting an edge (kind 1) or placed on a face (kind 2).
struct PlacedVertex {
  double x = 0, y = 0, z = 0;
  UserVertex* vertex = nullptr;
  std::int32_t kind = 0;
};

/// The enclosing box around the model: present when its factor is greater than 0.
struct Tank {
  double factor = 0.0;
  /// Index of the region that is the box; -1 without a box.
  std::int32_t regionIndex = -1;
};

class Model;

/// The meshers of the stages; a stage without its mesher fails (edges: does nothing).
struct MeshingStages {
  std::function<bool(Model&)> edges;
  std::function<bool(Model&)> faces;
  std::function<bool(Model&)> volumes;
  /// The region subdivision pass after the volumes.
  std::function<void(Model&)> regionPass;
  /// The renumbering tasks after the volumes.
  std::function<void(Model&)> renumber;
};

class Model {
public:
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  std::string fileName;
  std::int32_t timeStamp = 0;
  bool modified = false;

  UserModel& userModel() { return user_; }
  const UserModel& userModel() const { return user_; }
  HyperModel& hyperModel() { return hyper_; }
  const HyperModel& hyperModel() const { return hyper_; }
  C3dModel& kernel() { return user_.kernelModel(); }
  MicroNodePool& nodePool() { return nodes_; }

  /// Back to the empty state: stage -3, no entities, maps, mesh or nodes; the kernel container
  /// is not touched.
  void reset();
  /// Runs the meshing stages up to the target stage; 0 on success, 2 when the face stage
  /// failed, 3 when the volume stage failed. A progress, when given, is told each stage and
  /// stepped once per face and region (from any thread); when one of its reports throws (a
  /// cancel), the meshing ends there, the mesh is cleared (stage -1) and the exception passes on.
  int mesh(int target, lib::Progressor* progress = nullptr);
  /// The progress of the meshing under way, for the stages; null when none.
  lib::Progressor* meshProgress() const { return progress_; }
  /// Stage -1; the hyper model rebuilt as a copy of the user model (one hyper entity per
  /// user entity).
  void clearMesh();
  int stage() const { return stage_; }
  /// A hash of what the meshers read: the map, the spacings, the inserted vertices, the box
  /// and which regions stay unfilled for want of a label (not the label names).
  std::uint64_t meshInput() const;
  /// Whether the model holds a complete mesh (stage 3) made from the model as it now stands.
  bool hasCurrentMesh() const { return stage_ >= 3 && meshedInput_ != 0 && meshedInput_ == meshInput(); }
  /// Stage 3 for a complete mesh put into the hyper model from elsewhere (the model file),
  /// made from the model as it now stands.
  void adoptMesh();
  bool changed() const { return changed_; }
  void setChanged(bool c) { changed_ = c; }
  /// Whether the model has geometry.
  bool hasGeometry() const { return !user_.regions().empty() || !user_.faces().empty(); }

  /// The kernel model's box in metres: xmin, ymin, zmin, xmax, ymax, zmax; an empty box has
  /// xmax below xmin.
  std::array<double, 6> boundingBox() const;
  /// Nodes held by the hyper entities of dimensions 0 to 3.
  std::uint64_t microNodeCount() const;
  /// Tetrahedra of the meshed hyper regions.
  std::uint64_t elementCount() const;

  std::vector<PlacedVertex>& placedVertices() { return placed_; }
  const std::vector<PlacedVertex>& placedVertices() const { return placed_; }

  // ---- inserted vertices ----
  /// Splits the user edge at the kernel curve's point nearest to (x, y, z) (metres): a new
  /// user vertex there, the part after it a new user edge. Returns the vertex; null when the
  /// point does not project inside the edge or lies too near one of its ends. Clears the mesh.
  UserVertex* divideEdge(UserEdge& edge, double x, double y, double z);
  /// Places a user vertex on the face at the surface point nearest to (x, y, z) (metres),
  /// held by a dart of its own inside the face. Returns the vertex; null when the point does
  /// not project inside the face or lies too near another inserted vertex. Clears the mesh.
  UserVertex* addFacePoint(UserFace& face, double x, double y, double z);
  /// Moves inserted vertex i: one on a face onto the face's point nearest to (x, y, z), one
  /// on an edge along its edge; false (nothing changes) when that fails or the new point
  /// lies too near another inserted vertex. Clears the mesh.
  bool moveInsertedVertex(std::size_t i, double x, double y, double z);
  /// Removes inserted vertex i: one on an edge is merged back into the edge, one on a face
  /// is taken off the face. Clears the mesh. False for a bad index.
  bool removeInsertedVertex(std::size_t i);
  /// The inserted vertex of that user vertex; null when it is not one.
  const PlacedVertex* placedVertexOf(const UserEntity* vertex) const;
  /// Where a user vertex lies, in metres: its kernel vertex or its inserted position.
  std::array<double, 3> vertexPosition(const UserVertex& v) const;
  /// The curve parameter range of a user edge between its end vertices (a part of a split
  /// curve covers less than the whole); false without a curve.
  bool edgeParameterRange(const UserEdge& e, double& t0, double& t1) const;

  // ---- face vertex slits ----
  /// Joins every vertex placed on a face to its face's boundary by a new hyper edge along
  /// mesh edges and slits the face mesh along it. Needs the face stage's meshes.
  void connectFaceVertices();
  /// One placed vertex; false when its path runs through a placed vertex not yet joined.
  bool connectFaceVertex(const PlacedVertex& v);
  Tank& tank() { return tank_; }
  /// Adds the enclosing box: the model's box grown by factor times its extent on every side,
  /// as a region of its own around the others. Vertices placed on faces stay in no region and
  /// the box's region index names the box. False when the model is empty, already has a box
  /// or factor <= 0.
  bool addTank(double factor);

  MeshingStages stages;

  // ---- walks ----
  /// Around every hyper face: the hyper regions on its sides, once per map dart met.
  void forEachFaceRegion(const std::function<void(HyperEntityN<2>&, MacroDart, HyperEntityN<3>*)>& f);
  /// Around every hyper edge: the regions around it, once per map dart met.
  void forEachEdgeRegion(const std::function<void(HyperEntityN<1>&, MacroDart, HyperEntityN<3>*)>& f);
  /// Around every hyper edge: the vertices at its ends, once per map dart met.
  void forEachEdgeVertex(const std::function<void(HyperEntityN<1>&, MacroDart, HyperEntityN<0>*)>& f);

  /// The user entities of dimension d next to the given user entity (its cells' neighbours
  /// of that dimension), each once, in the order met.
  std::vector<UserEntity*> adjacentUserEntities(const UserEntity& e, int d) const;

private:
  /// Nearest distance from p (metres) to another inserted vertex than skip.
  double distanceToInserted(const std::array<double, 3>& p, const UserVertex* skip) const;
  UserModel user_;
  HyperModel hyper_;
  MicroNodePool nodes_;
  std::vector<PlacedVertex> placed_;
  Tank tank_;
  int stage_ = -3;
  /// meshInput() when the held mesh was completed; 0 without one.
  std::uint64_t meshedInput_ = 0;
  bool changed_ = false;
  lib::Progressor* progress_ = nullptr;
};

/// Kernel measures in metres of a user edge, face or region; 0 without kernel item.
double edgeLength(const UserEdge& e);
double faceArea(const UserFace& f);
double solidVolume(const UserRegion& r);

}  // namespace kv::geom3d
