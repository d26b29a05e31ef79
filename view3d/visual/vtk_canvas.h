#pragma once
// The render context of the program's 3D VTK views: one renderer in the view's render window,
// the interaction (interactor and three observer slots), the optional orientation axes in the
// lower left corner, and the presentation styles its background, light and axes come from.
// Everything that draws into such a view goes through its canvas.

#include <array>
#include <memory>

#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"
#include "model/sketch/sketch_rules.h"

class vtkAxesActor;
class vtkInteractorObserver;
class vtkLight;
class vtkOrientationMarkerWidget;
class vtkProp;
class vtkRenderer;
class vtkRenderWindow;
class vtkRenderWindowInteractor;

namespace kv::visual {

class CViewVTK;
class CameraViews;

/// What a selector or interactor helper leaves in one of the interaction's slots.
class ObserverBase {
public:
  virtual ~ObserverBase() = default;
};

class Interaction {
public:
  explicit Interaction(vtkRenderWindowInteractor* interactor);
  vtkSmartPointer<vtkRenderWindowInteractor> interactor() const { return interactor_; }
  /// Slot 0 to 2; the previous observer is released.
  void setObserver(int slot, std::shared_ptr<ObserverBase> observer);
  const std::shared_ptr<ObserverBase>& observer(int slot) const { return observers_.at(static_cast<std::size_t>(slot)); }

private:
  vtkSmartPointer<vtkRenderWindowInteractor> interactor_;
  std::array<std::shared_ptr<ObserverBase>, 3> observers_;
};

class VtkCanvas {
public:
  /// StyleError when a style the canvas reads is missing.
  VtkCanvas(CViewVTK& view, bool withAxes, const StyleSettings& settings);
  ~VtkCanvas();

  void render();
  vtkRenderWindow* renderWindow() const;
  vtkRenderer* renderer() const { return renderer_; }
  /// The window the canvas draws in.
  CViewVTK& view() const { return view_; }
  Interaction& interaction() { return *interaction_; }
  const StyleSettings& styleSettings() const { return settings_; }
  /// Reads the style settings again from their file.
  void reloadStyleSettings() { settings_.reload(); }
  void addProp(vtkProp* prop);
  void removeProp(vtkProp* prop);
  void removeAllProps();
  void setInteractorStyle(vtkInteractorObserver* style);
  vtkInteractorObserver* interactorStyle() const;
  /// The camera drag of a switched interactor style (1 rotate, 2 pan, 3 spin, 4 dolly); 0 for
  /// none, a rubber band or another style. Views skip hover work while the camera is dragged.
  int cameraDragState() const;
  /// Makes the camera of the views the renderer's active camera.
  void setCamera(const CameraViews& views);
  /// Viewport pixels (y up) to window pixels (y down).
  std::array<int, 2> toDisplay(int x, int y) const;
  std::array<int, 2> worldToDisplay(double x, double y, double z) const;
  std::array<double, 3> displayToWorld(double x, double y) const;
  /// Display point to world through the renderer's view; divided by w unless w is exactly 1.
  std::array<double, 3> unproject(double x, double y) const;
  void zoomIn();
  void zoomOut();
  void resetCamera();
  void resize(int cx, int cy);
  void resetLight();
  /// The axes widget's viewport; all zero without axes.
  std::array<double, 4> axesViewport() const;

private:
  void ApplyBackground();
  void PlaceAxes();
  CViewVTK& view_;
  vtkSmartPointer<vtkRenderer> renderer_;
  std::unique_ptr<Interaction> interaction_;
  vtkSmartPointer<vtkAxesActor> axesActor_;
  vtkSmartPointer<vtkOrientationMarkerWidget> axesWidget_;
  StyleSettings settings_;
};

}  // namespace kv::visual
