#pragma once
// The data every 3D result picture, pick and pane of one results window draws from: one VTK
// entity per user edge, face and region of the solved model, whose data sets carry the mesh
// and the field arrays "U", "GradU", "KGradU" (points) and "K" (cells; faces between two field
// regions also "GradUR", "KGradUR", "KR"), with the entities' visibility and selection.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <vtkMultiBlockDataSet.h>
#include <vtkSmartPointer.h>

#include "core/numerics/physical_constants.h"
#include "geom3d/model/model.h"
#include "plot3d/context/vtk_entity.h"
#include "solver3d/es/data_supplier.h"
#include "solver3d/es/solution.h"

namespace kv::plot3d {

/// The vacuum permittivity, by which an electrostatic "K" is divided.
inline constexpr double kVacuumPermittivity = physics::kEpsilon0;

/// The potential of a mesh node in a 3D solution: U[d][i][k] by the node's owning cell, vertex
/// nodes at U[0][0][vertex]; a node without owner reads U[0][0][0]. Out of range gives 0.
double nodePotential(const solver::Solution& solution, const geom3d::MicroNode& node);

class PlotContext {
public:
  /// One entity per user edge, face and region of the model, with empty data sets. The model
  /// must be meshed as it was solved; the solution is not owned and outlives the context.
  PlotContext(std::shared_ptr<geom3d::Model> model, const solver::Solution* solution,
              std::shared_ptr<solver::DataSupplier3D> data, int problemKind);
  PlotContext(const PlotContext&) = delete;
  PlotContext& operator=(const PlotContext&) = delete;

  std::vector<RegionEntity> regions;
  std::vector<FaceEntity> faces;
  std::vector<EdgeEntity> edges;
  /// Set by every change of a region's shown flag; the presentation manager clears it.
  bool changed = false;

  geom3d::Model& model() const { return *model_; }
  const std::shared_ptr<geom3d::Model>& modelPointer() const { return model_; }
  const solver::Solution* solution() const { return solution_; }
  solver::DataSupplier3D& dataSupplier() const { return *data_; }
  int problemKind() const { return kind_; }
  bool isThermal() const { return kind_ == 2 || kind_ == 3; }
  double fieldScale() const { return kind_ == 0 ? kVacuumPermittivity : 1.0; }
  /// The material coefficient of a region label (0 for an empty label).
  double coefficient(const std::string& regionLabel) const;

  // ---- building ----
  /// Regions of non-zero coefficient, with their faces and edges, form the field domain.
  void markDomain();
  /// Edge grids, then face grids.
  void buildEntityGrids();
  void buildRegionGrids();
  void buildRegionGrid(RegionEntity& region);
  void buildFaceGrid(FaceEntity& face);
  void buildEdgeGrid(EdgeEntity& edge);
  /// Drops every region entity (after running out of memory while building them).
  void releaseRegionData();

  // ---- neighbours (tables built once) ----
  const std::vector<int>& adjacent(const VtkEntity& e, int dimension) const;
  RegionEntity* regionOf(const geom3d::HyperEntity* hyperRegion);
  bool isDomainRegion(const geom3d::HyperEntity* hyperRegion);
  int domainRegionCount(const FaceEntity& face) const;
  /// The region-local number of a node in a meshed region part; -1 when it is not there.
  int localNumber(const geom3d::HyperEntityN<3>& part, const geom3d::MicroNode* node);

  // ---- queries ----
  bool hasRegionWithVisibility(bool visible) const;
  /// The data sets of the visible domain regions, in region order.
  vtkSmartPointer<vtkMultiBlockDataSet> domainRegionBlocks() const;
  std::vector<std::uint64_t> selectedFaceIds() const;
  std::vector<std::uint64_t> selectedRegionIds() const;
  std::vector<std::uint64_t> selectedEdgeIds() const;
  std::vector<std::uint64_t> ownerRegionsOfFaces(const std::vector<std::uint64_t>& faceIds);

  // ---- visibility ----
  void setShown(RegionEntity& region, bool on);
  void setAllShown(bool on);
  void showOnlyRegion(RegionEntity& region);
  void showOnlyRegionNamed(const std::string& name);
  void setShownByName(const std::string& name, bool on);
  void showOnlySelected();
  void hideSelected();
  bool revealBehindSelectedFaces(bool apply);

  // ---- selection ----
  /// kind 0 regions, 1 faces, 2 edges.
  void selectByName(const std::string& name, int kind, bool toggle);
  void selectVisibleRegions();
  void deselectAll();

private:
  void refreshAround(RegionEntity& region);
  std::shared_ptr<geom3d::Model> model_;
  const solver::Solution* solution_;
  std::shared_ptr<solver::DataSupplier3D> data_;
  int kind_;
  // adjacency_[entity dimension - 1][entity index][target dimension - 1]
  std::vector<std::vector<std::vector<int>>> adjacency_[3];
  std::unordered_map<const geom3d::UserEntity*, int> indexOf_;
  std::unordered_map<const geom3d::HyperEntity*, std::unordered_map<const geom3d::MicroNode*, int>> local_;
};

}  // namespace kv::plot3d
