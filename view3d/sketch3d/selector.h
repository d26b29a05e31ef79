#pragma once
// Picking and selecting in the 3D model window: the interactor style turns the mouse into
// clicks, rubber bands, hovering and camera moves (left drag rotates, middle drag pans, the
// wheel zooms), and the selector applies the selection rules to the entity under the cursor:
// a vertex or an edge close to the face point wins over the face.

#include <array>
#include <memory>

#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkSmartPointer.h>

#include "view3d/sketch3d/rules.h"

class vtkCellPicker;

namespace kv::sketch3d {

class View3d;

/// Modifier mask of clicks and bands.
inline constexpr int kCtrl = 1, kShift = 2, kAlt = 4;

class SketchSelector {
public:
  explicit SketchSelector(View3d& view);
  ~SketchSelector();
  /// The pickers take the plotter's current vertex, edge and face actors.
  void setPickLists();
  /// The entity under a display point (y up) and its world position.
  EntityId pickAt(int x, int y, std::array<double, 3>* position = nullptr);
  void select(EntityId id, int modifiers, bool quiet);
  void onClick(int x, int y, int modifiers);
  void onPointClick(int x, int y, int modifiers);
  void onRightClick(int x, int y, int modifiers);
  /// Dragged to the right: what lies wholly inside; to the left: whatever the band touches.
  void onAreaSelect(int x0, int y0, int x1, int y1, int modifiers);
  void hoverAt(int x, int y);
  void setHoveredId(EntityId id);
  void onLeave();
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

/// Select mode 0, edit modes 2 and 5 (a click inserts a vertex), zoom mode 4 (a click zooms in).
class SketchInteractorStyle : public vtkInteractorStyleTrackballCamera {
public:
  static SketchInteractorStyle* New();
  vtkTypeMacro(SketchInteractorStyle, vtkInteractorStyleTrackballCamera);
  void setSelector(std::unique_ptr<SketchSelector> selector);
  SketchSelector* selector() const { return selector_.get(); }
  void setMode(int mode) { mode_ = mode; }
  int mode() const { return mode_; }

  void OnLeftButtonDown() override;
  void OnLeftButtonUp() override;
  void OnRightButtonDown() override;
  void OnRightButtonUp() override;
  void OnMouseMove() override;
  void OnLeave() override;

protected:
  SketchInteractorStyle();
  ~SketchInteractorStyle() override;

private:
  int modifiers();
  std::unique_ptr<SketchSelector> selector_;
  int mode_ = 0;
  std::array<int, 2> leftAt_{}, rightAt_{};
  bool leftDown_ = false, rightDown_ = false;
};

}  // namespace kv::sketch3d
