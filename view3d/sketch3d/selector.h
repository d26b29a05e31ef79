#pragma once
// Picking and selecting in the 3D model window: the 3D views' switched interactor style turns
// the mouse into clicks, rubber bands, hovering and camera moves, and the selector applies the
// selection rules to the entity under the cursor: a vertex or an edge close to the face point
// wins over the face.

#include <array>
#include <memory>

#include <vtkSmartPointer.h>

#include "view3d/sketch3d/rules.h"
#include "view3d/visual/interactor_style.h"

class vtkCellPicker;

namespace kv::sketch3d {

class View3d;

/// Modifier mask of clicks and bands.
inline constexpr int kCtrl = kv::visual::kModifierCtrl, kShift = kv::visual::kModifierShift, kAlt = kv::visual::kModifierAlt;

class SketchSelector : public kv::visual::Selector {
public:
  explicit SketchSelector(View3d& view);
  ~SketchSelector() override;
  /// The pickers take the plotter's current vertex, edge and face actors.
  void setPickLists();
  /// The entity under a display point (y up) and its world position.
  EntityId pickAt(int x, int y, std::array<double, 3>* position = nullptr);
  void select(EntityId id, int modifiers, bool quiet);
  void onClick(int x, int y, int modifiers) override;
  void onPointClick(int x, int y, int modifiers) override;
  void onRightClick(int x, int y, int modifiers) override;
  /// Dragged to the right: what lies wholly inside; to the left: whatever the band touches.
  void onAreaSelect(int x0, int y0, int x1, int y1, int modifiers) override;
  std::array<double, 3> hoverAt(int x, int y) override;
  std::array<double, 3> pick(int x, int y) override;
  void setHoveredId(EntityId id);
  void onLeave() override;
  kv::visual::VtkCanvas* canvas() const override;
  EntityId hoveredId() const { return hovered_; }
  double snapDistance() const { return snap_; }

private:
  void notify();
  View3d& view_;
  vtkSmartPointer<vtkCellPicker> vertexPicker_, edgePicker_, facePicker_;
  double snap_ = 0;
  ClickSelection click_;
  EntityId hovered_;
};

/// The 3D model window's style: select mode 0, edit modes 2 and 5 (a click picks a point),
/// zoom mode 4; the model window's selector takes the clicks, bands and hovering.
class SketchInteractorStyle : public kv::visual::SwitchedInteractorStyle {
public:
  static SketchInteractorStyle* New();
  vtkTypeMacro(SketchInteractorStyle, kv::visual::SwitchedInteractorStyle);
  void setSelector(std::unique_ptr<SketchSelector> selector) { InteractorStyleBase::setSelector(std::move(selector)); }
  SketchSelector* selector() const { return static_cast<SketchSelector*>(InteractorStyleBase::selector()); }

protected:
  SketchInteractorStyle();
  ~SketchInteractorStyle() override;
};

}  // namespace kv::sketch3d
