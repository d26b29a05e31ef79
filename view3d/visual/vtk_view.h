#pragma once
// The Qt widget that hosts one VTK render window. The widget's mouse, key and wheel events
// reach the render window's interactor (and so the interactor style); painting is VTK's. Views
// add their renderers and their interactor style; nothing renders by itself: a change that shows
// ends with render().

#include <array>

#include <QVTKOpenGLNativeWidget.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkSmartPointer.h>

#include "model/sketch/sketch_rules.h"
#include "model/sketch/style_settings.h"

class vtkCamera;
class vtkGenericOpenGLRenderWindow;
class vtkInteractorObserver;
class vtkProperty;
class vtkRenderer;
class vtkRenderWindowInteractor;

namespace kv::visual {

class CViewVTK : public QVTKOpenGLNativeWidget {
public:
  explicit CViewVTK(QWidget* parent = nullptr);
  ~CViewVTK() override;

  vtkGenericOpenGLRenderWindow* renderWindow() const { return window_; }
  vtkRenderWindowInteractor* interactor() const;
  void addRenderer(vtkRenderer* renderer);
  void setInteractorStyle(vtkInteractorObserver* style);
  /// Renders the window now.
  void render();

private:
  vtkSmartPointer<vtkGenericOpenGLRenderWindow> window_;
};

/// The styles file Plot3dSettings.xml of $KELVANE_DATA_DIR, else of the program's data folder
/// (kv::base::DataFolder: <prefix>/share/kelvane installed); missing or damaged: the compiled styles, with the reason in
/// the settings' warning.
StyleSettings LoadStyleSettings();

/// VTK's colour of a style colour.
void SetColor(vtkProperty* property, const std::array<double, 3>& c);

/// The global coincident-topology offsets of the style "Canvas.Offset".
void ApplyCanvasOffsets(const StyleSettings& settings);

/// Camera state of a parallel-projection camera in the plane.
kv::sketch2d::CameraState CameraStateOf(vtkCamera* camera);
void SetCameraState(vtkCamera* camera, const kv::sketch2d::CameraState& state);
/// Zooms the camera about a target point (see kv::sketch2d::ZoomCameraAbout).
void ZoomCameraAbout(vtkCamera* camera, kv::sketch2d::Pt target, kv::sketch2d::Pt centre, double factor);

}  // namespace kv::visual
