/*
 * Sets up one renderer in the view's window from the presentation styles, and offers props,
 * coordinate conversion, zoom and resizing on top of it. The constructor fixes the order:
 * background, renderer, interaction, optional axes, then light; the destructor takes these out of
 * the window again. Conversions and zoom work with the renderer's active camera and size, so their
 * results change with both. The view is held by reference and must outlive the canvas.
 */
#include "view3d/visual/vtk_canvas.h"

#include "view3d/visual/interactor_style.h"

#include <algorithm>

#include <vtkAxesActor.h>
#include <vtkCamera.h>
#include <vtkCaptionActor2D.h>
#include <vtkCoordinate.h>
#include <vtkInteractorObserver.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkLight.h>
#include <vtkOrientationMarkerWidget.h>
#include <vtkProperty.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkTextProperty.h>

#include "view3d/visual/vtk_view.h"

namespace kv::visual {

Interaction::Interaction(vtkRenderWindowInteractor* interactor) : interactor_(interactor) {}

// A slot outside 0 to 2 throws std::out_of_range from at(); a negative one turns into a huge index
// and throws as well. A null pointer empties the slot.
void Interaction::setObserver(int slot, std::shared_ptr<ObserverBase> observer) {
  observers_.at(static_cast<std::size_t>(slot)) = std::move(observer);
}

VtkCanvas::VtkCanvas(CViewVTK& view, bool withAxes, const StyleSettings& settings)
    : view_(view), renderer_(vtkSmartPointer<vtkRenderer>::New()), settings_(settings) {
  vtkRenderWindow* window = view_.renderWindow();
  window->SetPointSmoothing(true);
  window->SetLineSmoothing(true);
  window->SetPolygonSmoothing(true);
  // Reads its style before the renderer joins the window, so a missing background style throws
  // without leaving this renderer in the view.
  ApplyBackground();
  window->AddRenderer(renderer_);
  // Must come before setInteractorStyle, which dereferences interaction_.
  interaction_ = std::make_unique<Interaction>(view_.interactor());
  auto trackball = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
  setInteractorStyle(trackball);
  if (withAxes) {
    const Style s(settings_, "Axes");
    axesActor_ = vtkSmartPointer<vtkAxesActor>::New();
    axesActor_->SetTipTypeToCone();
    axesActor_->SetConeRadius(s.getDouble("Tip.Radius"));
    axesActor_->SetConeResolution(s.getInt("Tip.Resolution"));
    axesActor_->SetShaftType(s.getInt("Shaft.Type"));
    axesActor_->SetCylinderRadius(s.getDouble("Shaft.Radius"));
    axesActor_->SetCylinderResolution(s.getInt("Shaft.Resolution"));
    const double tip = s.getDouble("Tip.Length");
    axesActor_->SetNormalizedTipLength(tip, tip, tip);
    const int type = s.getInt("Font.Type");
    // Types 0, 1, 2 and 4 have a family name; every other value, 3 included, becomes Unknown.
    const char* family = type == 0 ? "Arial" : type == 1 ? "Courier" : type == 2 ? "Times" : type == 4 ? "File" : "Unknown";
    // The four arrays run in the order x, y, z, so one index k gives the caption, colour, tip and
    // shaft of the same axis. A change in the order of one needs the same change in the others.
    vtkCaptionActor2D* captions[] = {axesActor_->GetXAxisCaptionActor2D(), axesActor_->GetYAxisCaptionActor2D(),
                                     axesActor_->GetZAxisCaptionActor2D()};
    const char* colours[] = {"Font.ColorX", "Font.ColorY", "Font.ColorZ"};
    vtkProperty* tips[] = {axesActor_->GetXAxisTipProperty(), axesActor_->GetYAxisTipProperty(), axesActor_->GetZAxisTipProperty()};
    vtkProperty* shafts[] = {axesActor_->GetXAxisShaftProperty(), axesActor_->GetYAxisShaftProperty(),
                             axesActor_->GetZAxisShaftProperty()};
    for (int k = 0; k < 3; ++k) {
      vtkTextProperty* t = captions[k]->GetCaptionTextProperty();
      t->SetFontFamilyAsString(family);
      t->SetBold(s.getBool("Font.Bold"));
      t->SetItalic(s.getBool("Font.Italic"));
      t->SetFontSize(s.getInt("Font.Size"));
      t->SetJustification(0);
      t->SetVerticalJustification(0);
      t->SetLineOffset(1.0);
      t->SetShadow(false);
      const auto c = s.getColor(colours[k]);
      t->SetColor(c[0], c[1], c[2]);
      tips[k]->SetColor(c[0], c[1], c[2]);
      shafts[k]->SetColor(c[0], c[1], c[2]);
      shafts[k]->SetLineWidth(static_cast<float>(s.getDouble("Shaft.LineWidth")));
    }
    axesActor_->SetXAxisLabelText("x");
    axesActor_->SetYAxisLabelText("y");
    axesActor_->SetZAxisLabelText("z");
    axesWidget_ = vtkSmartPointer<vtkOrientationMarkerWidget>::New();
    // The order matters to VTK: the widget needs its interactor and marker before it is enabled,
    // and it accepts the interactive switch only while enabled. Turned off, the axes do not react
    // to the mouse.
    axesWidget_->SetInteractor(view_.interactor());
    axesWidget_->SetOrientationMarker(axesActor_);
    axesWidget_->SetEnabled(1);
    axesWidget_->InteractiveOff();
    PlaceAxes();
  }
  resetLight();
  renderer_->SetUseDepthPeeling(false);
  window->SetMultiSamples(0);
  window->SetAlphaBitPlanes(true);
}

// The widget is disabled and separated from the interactor while the window still exists, and the
// renderer leaves the window last. The window belongs to the view and lives on, so a renderer left
// in it would still be drawn.
VtkCanvas::~VtkCanvas() {
  renderer_->RemoveAllViewProps();
  if (axesWidget_) {
    axesWidget_->SetEnabled(0);
    axesWidget_->SetInteractor(nullptr);
  }
  axesWidget_ = nullptr;
  axesActor_ = nullptr;
  interaction_.reset();
  view_.renderWindow()->RemoveRenderer(renderer_);
}

void VtkCanvas::ApplyBackground() {
  const Style s(settings_, "Canvas.Background");
  renderer_->SetGradientBackground(s.getBool("GradientOn"));
  const auto top = s.getColor("TopColor"), bottom = s.getColor("BottomColor");
  // VTK uses the second background colour at the top of a gradient and the first at the bottom.
  // With the gradient off, the bottom colour fills the whole renderer.
  renderer_->SetBackground2(top[0], top[1], top[2]);
  renderer_->SetBackground(bottom[0], bottom[1], bottom[2]);
}

void VtkCanvas::resetLight() {
  const Style s(settings_, "Canvas.Light");
  auto light = vtkSmartPointer<vtkLight>::New();
  light->SetLightType(2);
  const auto a = s.getColor("Ambient"), d = s.getColor("Diffuse"), p = s.getColor("Specular");
  light->SetAmbientColor(a[0], a[1], a[2]);
  light->SetDiffuseColor(d[0], d[1], d[2]);
  light->SetSpecularColor(p[0], p[1], p[2]);
  // These two are points, not colours: the three components that getColor returns are used as x, y
  // and z.
  const auto f = s.getColor("FocalPoint"), q = s.getColor("Position");
  light->SetFocalPoint(f[0], f[1], f[2]);
  light->SetPosition(q[0], q[1], q[2]);
  // All styles have been read by now, so a missing one throws while the old lights are still in
  // place. Removing before adding keeps one light, however often this is called.
  renderer_->RemoveAllLights();
  renderer_->AddLight(light);
}

// Keeps the axes in a square at the lower left with a side of 0.2 times the shorter renderer side.
// For 1000 by 500 the side is 100 pixels, so the viewport ends at 0.1 and 0.2. The fractions
// depend on the size, so this must run again after each resize. The lower limit of 1 avoids a
// division by zero before the window has a size.
void VtkCanvas::PlaceAxes() {
  if (!axesWidget_) return;
  const int* size = renderer_->GetSize();
  const double w = std::max(1, size[0]), h = std::max(1, size[1]);
  const double s = 0.2 * std::min(w, h);
  axesWidget_->SetViewport(0, 0, s / w, s / h);
}

std::array<double, 4> VtkCanvas::axesViewport() const {
  if (!axesWidget_) return {0, 0, 0, 0};
  double v[4];
  axesWidget_->GetViewport(v);
  return {v[0], v[1], v[2], v[3]};
}

void VtkCanvas::render() { view_.renderWindow()->Render(); }

vtkRenderWindow* VtkCanvas::renderWindow() const { return view_.renderWindow(); }

void VtkCanvas::addProp(vtkProp* prop) { renderer_->AddViewProp(prop); }

void VtkCanvas::removeProp(vtkProp* prop) { renderer_->RemoveViewProp(prop); }

void VtkCanvas::removeAllProps() { renderer_->RemoveAllViewProps(); }

void VtkCanvas::setInteractorStyle(vtkInteractorObserver* style) {
  if (vtkRenderWindowInteractor* i = interaction_->interactor()) i->SetInteractorStyle(style);
}

vtkInteractorObserver* VtkCanvas::interactorStyle() const {
  vtkRenderWindowInteractor* i = interaction_->interactor();
  return i != nullptr ? i->GetInteractorStyle() : nullptr;
}

std::array<int, 2> VtkCanvas::toDisplay(int x, int y) const {
  auto c = vtkSmartPointer<vtkCoordinate>::New();
  c->SetCoordinateSystemToViewport();
  c->SetValue(x, y, 0);
  const int* d = c->GetComputedDisplayValue(renderer_);
  const int* size = renderWindow()->GetSize();
  // Turns the row around within the window height: with 300 rows, 0 becomes 299 and 299 becomes 0.
  // The array behind d belongs to c, so its values are copied out before c goes.
  return {d[0], size[1] - 1 - d[1]};
}

std::array<int, 2> VtkCanvas::worldToDisplay(double x, double y, double z) const {
  auto c = vtkSmartPointer<vtkCoordinate>::New();
  c->SetCoordinateSystemToWorld();
  c->SetValue(x, y, z);
  const int* d = c->GetComputedDisplayValue(renderer_);
  // Unlike toDisplay, this leaves y counting upwards from the bottom, which is what displayToWorld
  // and unproject take.
  return {d[0], d[1]};
}

std::array<double, 3> VtkCanvas::displayToWorld(double x, double y) const {
  auto c = vtkSmartPointer<vtkCoordinate>::New();
  c->SetCoordinateSystemToDisplay();
  c->SetValue(x, y, 0);
  const double* w = c->GetComputedWorldValue(renderer_);
  return {w[0], w[1], w[2]};
}

std::array<double, 3> VtkCanvas::unproject(double x, double y) const {
  // The three steps pass the point on through the renderer's own display, view and world fields,
  // so their order is fixed, and the call overwrites those fields although the method is const.
  renderer_->SetDisplayPoint(x, y, 0);
  renderer_->DisplayToView();
  renderer_->ViewToWorld();
  double w[4];
  renderer_->GetWorldPoint(w);
  // A homogeneous result (4, 6, 2) with w = 2 stands for the point (2, 3, 1).
  if (w[3] != 1.0) return {w[0] / w[3], w[1] / w[3], w[2] / w[3]};
  return {w[0], w[1], w[2]};
}

void VtkCanvas::zoomIn() {
  const int* size = renderer_->GetSize();
  const auto centre = displayToWorld(size[0] / 2.0, size[1] / 2.0);
  // The centre is passed for both points. The factor 4 / 9 shrinks the parallel scale and so
  // enlarges the picture; zoomOut uses the reciprocal 9 / 4, so one of each restores the scale.
  ZoomCameraAbout(renderer_->GetActiveCamera(), {centre[0], centre[1]}, {centre[0], centre[1]}, 4.0 / 9);
  render();
}

void VtkCanvas::zoomOut() {
  const int* size = renderer_->GetSize();
  const auto centre = displayToWorld(size[0] / 2.0, size[1] / 2.0);
  ZoomCameraAbout(renderer_->GetActiveCamera(), {centre[0], centre[1]}, {centre[0], centre[1]}, 9.0 / 4);
  render();
}

int VtkCanvas::cameraDragState() const {
  // The cast gives null for another style and also when no style or interactor is set, and each of
  // these cases ends in 0.
  const auto* style = SwitchedInteractorStyle::SafeDownCast(interactorStyle());
  return style ? style->cameraDragState() : 0;
}

void VtkCanvas::setCamera(const CameraViews& views) { renderer_->SetActiveCamera(views.camera()); }

void VtkCanvas::resetCamera() {
  renderer_->ResetCamera();
  renderer_->ResetCamera();
}

void VtkCanvas::resize(int cx, int cy) {
  renderWindow()->SetSize(cx, cy);
  if (vtkRenderWindowInteractor* i = renderWindow()->GetInteractor()) i->UpdateSize(cx, cy);
  // Has to follow the size change, because it computes the viewport from the renderer's new size.
  // At 800 by 300 the axes still take 60 pixels, now 0.075 of the width.
  PlaceAxes();
}

}  // namespace kv::visual
