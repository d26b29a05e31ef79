#pragma once
// The VTK side of one user edge, face or region of a solved 3D model: its data set (the mesh
// with the field arrays) and its display state, derived from what the user shows, selects and
// hovers.

#include <string>

#include <vtkDataSet.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkUnstructuredGrid.h>

#include "geom3d/model/user_model.h"

namespace kv::plot3d {

class PlotContext;
template <int D>
class VtkEntityN;

/// Display states; the names are the state children of the presentation styles.
enum DisplayState : int { kNormal = 0, kSelect = 1, kHover = 2, kDimmed = 3, kHidden = 4 };
const char* displayStateName(int state);

class VtkEntity {
public:
  VtkEntity(int dim, int idx) : dimension(dim), index(idx) {}
  virtual ~VtkEntity() = default;

  int dimension;
  int index;
  std::string name;
  int state = kNormal;
  bool selected = false;
  bool inDomain = false;
  bool hovered = false;
  /// Whether the user shows the entity: the master switch of a region; stored for faces.
  bool shown = true;

  bool isVisible() const { return state != kHidden; }
  virtual vtkDataSet* data() const = 0;
  virtual geom3d::UserEntity* userEntity() const = 0;

  /// Recomputes the display state from the flags and the neighbours.
  virtual void refresh(PlotContext& context) = 0;
  virtual void select(PlotContext& context, bool on) = 0;
  void hover(PlotContext& context, bool on) {
    if (hovered == on) return;
    hovered = on;
    refresh(context);
  }
  /// The region that owns the entity for display: for a region itself when its shown flag
  /// equals the argument; for a face or edge the adjacent region with that shown flag (when
  /// shown, one in the field domain preferred), the last one met.
  virtual VtkEntityN<3>* ownerRegion(PlotContext& context, bool shown) = 0;
  /// Shows the hidden region that hides the entity.
  void revealHidden(PlotContext& context);
};

template <int D>
class VtkEntityN final : public VtkEntity {
public:
  using DataType = std::conditional_t<D == 3, vtkUnstructuredGrid, vtkPolyData>;
  VtkEntityN(int idx, geom3d::UserEntity* entity)
      : VtkEntity(D, idx), dataSet(vtkSmartPointer<DataType>::New()), modelEntity(entity) {
    if (entity) name = entity->label;
  }
  vtkSmartPointer<DataType> dataSet;
  geom3d::UserEntity* modelEntity;

  vtkDataSet* data() const override { return dataSet; }
  geom3d::UserEntity* userEntity() const override { return modelEntity; }
  void refresh(PlotContext& context) override;
  void select(PlotContext& context, bool on) override;
  VtkEntityN<3>* ownerRegion(PlotContext& context, bool shown) override;
};

using EdgeEntity = VtkEntityN<1>;
using FaceEntity = VtkEntityN<2>;
using RegionEntity = VtkEntityN<3>;

}  // namespace kv::plot3d
