/*
 * Configures the OpenGL window of a Qt widget and carries style values and planar camera states
 * into VTK. The widget holds the window through a smart pointer, and its methods forward to that
 * window. The free functions share no state with the widget: they work on the settings, property
 * or camera passed in, except that the canvas offsets go into static mapper state. Zooming reads
 * the camera into a planar state, computes a new state and writes it back; showing the result
 * takes a separate render.
 */
#include "view3d/visual/vtk_view.h"

#include <cstdlib>

#include <QDir>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorObserver.h>
#include <vtkMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "platform/base/io/program_folders.h"

namespace kv::visual {

CViewVTK::CViewVTK(QWidget* parent) : QVTKOpenGLNativeWidget(parent), window_(vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New()) {
  window_->SetPointSmoothing(false);
  window_->SetLineSmoothing(false);
  window_->SetMultiSamples(0);
  window_->SetDoubleBuffer(true);
  window_->SetErase(true);
  window_->SetAlphaBitPlanes(true);
  setRenderWindow(window_);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is held, so hovering would go
  // unnoticed.
  setMouseTracking(true);
}

CViewVTK::~CViewVTK() = default;

vtkRenderWindowInteractor* CViewVTK::interactor() const { return window_->GetInteractor(); }

void CViewVTK::addRenderer(vtkRenderer* renderer) { window_->AddRenderer(renderer); }

void CViewVTK::setInteractorStyle(vtkInteractorObserver* style) {
  // The interactor is looked up on each call; with none present the style is dropped, not kept for
  // later.
  if (vtkRenderWindowInteractor* i = interactor()) i->SetInteractorStyle(style);
}

void CViewVTK::render() { window_->Render(); }

StyleSettings LoadStyleSettings() {
  QString folder = qEnvironmentVariable("KELVANE_DATA_DIR");
  // A variable that is set but empty counts as unset.
  if (folder.isEmpty()) folder = QString::fromStdString(kv::base::DataFolder().string());
  return StyleSettings(std::filesystem::path(QDir(folder).filePath("Plot3dSettings.xml").toStdString()));
}

void SetColor(vtkProperty* property, const std::array<double, 3>& c) { property->SetColor(c[0], c[1], c[2]); }

void ApplyCanvasOffsets(const StyleSettings& settings) {
  const Style s(settings, "Canvas.Offset");
  // These setters are static, so they affect mappers of every view in the process.
  vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
  vtkMapper::SetResolveCoincidentTopologyPointOffsetParameter(s.getDouble("Point"));
  const double line = s.getDouble("Line"), polygon = s.getDouble("Polygon");
  // One style value serves as both the slope factor and the constant units; points take units
  // only.
  vtkMapper::SetResolveCoincidentTopologyLineOffsetParameters(line, line);
  vtkMapper::SetResolveCoincidentTopologyPolygonOffsetParameters(polygon, polygon);
}

kv::sketch2d::CameraState CameraStateOf(vtkCamera* camera) {
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  return {{f[0], f[1]}, {p[0], p[1]}, camera->GetParallelScale()};
}

void SetCameraState(vtkCamera* camera, const kv::sketch2d::CameraState& s) {
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  // The plane state has no z, so the camera's own z values are kept: position (1, 2, 10) moved to
  // (4, 6) becomes (4, 6, 10).
  camera->SetFocalPoint(s.focal.x, s.focal.y, f[2]);
  camera->SetPosition(s.position.x, s.position.y, p[2]);
  camera->SetParallelScale(s.scale);
}

void ZoomCameraAbout(vtkCamera* camera, kv::sketch2d::Pt target, kv::sketch2d::Pt centre, double factor) {
  // Only this function accepts a null camera; the two state helpers dereference theirs unchecked.
  if (camera == nullptr) return;
  SetCameraState(camera, kv::sketch2d::ZoomCameraAbout(CameraStateOf(camera), target, centre, factor));
}

}  // namespace kv::visual
