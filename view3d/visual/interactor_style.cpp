/*
 * Translates mouse input into camera moves, rubber bands and calls to a selector, and places
 * cameras for fixed views. A button press records its position and picks one of three drag kinds
 * from the mouse mode: 0 moves the camera, 1 draws a selection band, 2 draws a zoom band. Mouse
 * moves then feed either the band or the trackball base class, and the release ends that drag and
 * uses the distance from the press to tell a click from a drag. The selector may be absent, so it
 * is tested before each use. The model's centre and diagonal, set beforehand, keep the camera
 * outside the model while it rotates.
 */
#include "view3d/visual/interactor_style.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "view3d/visual/vtk_canvas.h"

namespace kv::visual {

// ---- Selector -----------------------------------------------------------------------------

void Selector::onClick(int, int, int) {}
void Selector::onPointClick(int, int, int) {}
void Selector::onRightClick(int, int, int) {}
void Selector::onAreaSelect(int, int, int, int, int) {}
// The base answer is the world origin, so a selector that doesn't override this has the coordinate
// text show zeros.
std::array<double, 3> Selector::hoverAt(int, int) { return {0, 0, 0}; }
std::array<double, 3> Selector::pick(int, int) { return {0, 0, 0}; }
void Selector::onLeave() {}
void Selector::setPickList1(const std::vector<vtkProp*>&) {}
void Selector::setPickList2(const std::vector<vtkProp*>&) {}
void Selector::setPickList3(const std::vector<vtkProp*>&) {}

// ---- free helpers -------------------------------------------------------------------------

unsigned DragCursorId(int cursorState, int mode) {
  switch (mode) {
    case 0:
    case 1: {
      // Indexed by the state the drag methods set: 1 rotate, 2 pan, 3 spin, 4 dolly. State 3 gives
      // 1341, and a state outside 0 to 4 gives 0. The other modes keep one cursor whatever the
      // drag.
      static const unsigned kByDrag[5] = {0, 1340, 1342, 1341, 1075};
      return cursorState >= 0 && cursorState <= 4 ? kByDrag[cursorState] : 0;
    }
    case 2: return 1062;
    case 3: return 1343;
    case 4: return 1075;
    case 5: return 1360;
    default: return 0;
  }
}

// Slides the camera along its line of sight until its distance from the focal point is the focal
// point's distance from the centre plus the diagonal. With a focal point 3 from the centre, a
// diagonal of 10 and a camera 5 away, g is 13 / 5 = 2.6 and the new distance 13. The camera is
// then at least 13 - 3 = 10 from the centre, outside a model of that diagonal. A camera that was
// farther away is pulled in to the same distance.
void KeepCameraOutside(vtkCamera* camera, const std::array<double, 3>& centre, double diagonal) {
  if (!camera) return;
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  const double d[3] = {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
  const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  // Written as a negation so that a NaN distance is refused as well as zero, which would have no
  // direction to slide along.
  if (!(distance > 0)) return;
  const double fc = std::sqrt((f[0] - centre[0]) * (f[0] - centre[0]) + (f[1] - centre[1]) * (f[1] - centre[1]) +
                              (f[2] - centre[2]) * (f[2] - centre[2]));
  const double g = (fc + diagonal) / distance;
  const double q[3] = {f[0] + d[0] * g, f[1] + d[1] * g, f[2] + d[2] * g};
  // The far limit reaches past the model: in the example the farthest model point is at most 13 +
  // 3 + 5 = 21 away and the limit is 26.
  camera->SetClippingRange(0, 2 * distance * g);
  camera->SetPosition(q);
}

// ---- InteractorStyleBase ------------------------------------------------------------------

InteractorStyleBase::InteractorStyleBase() : coords_(std::make_unique<PointStringizer>(2)) {}

InteractorStyleBase::~InteractorStyleBase() = default;

// The arguments are opposite corners of the model's box. Corners (0, 0, 0) and (3, 4, 12) give the
// centre (1.5, 2, 6) and the diagonal 13, which keepCameraOutsideModel uses later.
void InteractorStyleBase::setModelBounds(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  for (int k = 0; k < 3; ++k) centre_[static_cast<std::size_t>(k)] = (a[static_cast<std::size_t>(k)] + b[static_cast<std::size_t>(k)]) / 2;
  const double dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
  diagonal_ = std::sqrt(dx * dx + dy * dy + dz * dz);
  coords_->SetThreeCoordinates(true);
  // Absolute extents, so the corners may come in either order.
  coords_->SetPrecision3D(std::abs(dx), std::abs(dy), std::abs(dz));
}

void InteractorStyleBase::setCoordinateFormat(const ::CoordinateFormat& format) {
  coords_->SetThreeCoordinates(true);
  coords_->SetCoordinateFormat(format);
}

void InteractorStyleBase::setCursorState(int state) {
  cursorState_ = state;
  // The sink receives a cursor resource number, not the state; the same state can map to different
  // cursors in different modes.
  if (cursorSink_) cursorSink_(DragCursorId(state, mode_));
}

// ---- SwitchedInteractorStyle --------------------------------------------------------------

vtkStandardNewMacro(SwitchedInteractorStyle);

SwitchedInteractorStyle::SwitchedInteractorStyle() {
  band_ = vtkSmartPointer<vtkActor2D>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
  // An empty data set gives the mapper a valid input before the first band is drawn.
  mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  band_->SetMapper(mapper);
  band_->GetProperty()->SetColor(0, 0, 0);
  band_->GetProperty()->SetPointSize(1);
  band_->PickableOff();
}

// Between drags the band is only hidden and stays in its renderer, so it has to be taken off here.
SwitchedInteractorStyle::~SwitchedInteractorStyle() {
  if (bandRenderer_) bandRenderer_->RemoveViewProp(band_);
}

// A wheel turn can arrive before any press has chosen a renderer, so the one under the pointer is
// looked up on demand. The result can still be null, and callers check it.
vtkRenderer* SwitchedInteractorStyle::renderer() {
  if (!GetCurrentRenderer() && Interactor) {
    const int* p = Interactor->GetEventPosition();
    FindPokedRenderer(p[0], p[1]);
  }
  return GetCurrentRenderer();
}

int SwitchedInteractorStyle::modifierMask() {
  if (!Interactor) return 0;
  return (Interactor->GetControlKey() ? kModifierCtrl : 0) | (Interactor->GetShiftKey() ? kModifierShift : 0) |
         (Interactor->GetAltKey() ? kModifierAlt : 0);
}

void SwitchedInteractorStyle::keepCameraOutsideModel() {
  vtkRenderer* r = GetCurrentRenderer() ? GetCurrentRenderer() : GetDefaultRenderer();
  if (!r) return;
  KeepCameraOutside(r->GetActiveCamera(), centre_, diagonal_);
}

bool SwitchedInteractorStyle::bandShown() const { return Interaction == SELECTING && band_->GetVisibility() != 0; }

void SwitchedInteractorStyle::startCameraInteraction() {
  const int* p = Interactor->GetEventPosition();
  FindPokedRenderer(p[0], p[1]);
  if (!GetCurrentRenderer()) return;
  // The style takes the mouse events for itself until the base class's left-button release gives
  // the focus back.
  GrabFocus(EventCallbackCommand);
  const bool shift = Interactor->GetShiftKey() != 0, ctrl = Interactor->GetControlKey() != 0;
  // Both keys together must be tested first, otherwise the shift branch would take the combination
  // and dolly could not be reached.
  if (shift && ctrl) StartDolly();
  else if (shift) StartPan();
  else if (Interactor->GetAltKey() != 0) StartPan();
  else if (ctrl) StartSpin();
  else StartRotate();
}

// The band starts hidden and moveBand makes it visible, so a click without movement draws nothing.
void SwitchedInteractorStyle::startBand() {
  const int* p = Interactor->GetEventPosition();
  Interaction = SELECTING;
  StartPosition[0] = EndPosition[0] = p[0];
  StartPosition[1] = EndPosition[1] = p[1];
  FindPokedRenderer(p[0], p[1]);
  vtkRenderer* r = GetCurrentRenderer();
  // The band follows the pointer to another renderer and is never left in two at once.
  if (r && r != bandRenderer_) {
    if (bandRenderer_) bandRenderer_->RemoveViewProp(band_);
    bandRenderer_ = r;
    r->AddViewProp(band_);
  }
  band_->VisibilityOff();
  if (VtkCanvas* canvas = selector_ ? selector_->canvas() : nullptr) {
    // The dotted frame of the model windows' bands.
    const auto c = Style(canvas->styleSettings(), "Sketch2d.Frame").getColor("Color");
    band_->GetProperty()->SetColor(c[0], c[1], c[2]);
  }
  coords_->SetThreeCoordinates(true);
  coords_->ResizePane(0, true);
}

void SwitchedInteractorStyle::moveBand() {
  if (Interaction != SELECTING || !Interactor) return;
  const int* p = Interactor->GetEventPosition();
  const int* size = Interactor->GetRenderWindow() ? Interactor->GetSize() : nullptr;
  // A drag beyond the window keeps its band corner on the last pixel: in a window 800 wide, x
  // stops at 799. The inner maximum keeps the upper bound from falling below 0 at size 0, where
  // std::clamp would be undefined.
  EndPosition[0] = size ? std::clamp(p[0], 0, std::max(0, size[0] - 1)) : p[0];
  EndPosition[1] = size ? std::clamp(p[1], 0, std::max(0, size[1] - 1)) : p[1];
  // A dotted frame: every other pixel along each side.
  const int x0 = std::min(StartPosition[0], EndPosition[0]), x1 = std::max(StartPosition[0], EndPosition[0]);
  const int y0 = std::min(StartPosition[1], EndPosition[1]), y1 = std::max(StartPosition[1], EndPosition[1]);
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  auto dot = [&](int x, int y) {
    // Half a pixel is added to aim at the middle of the pixel.
    const vtkIdType id = points->InsertNextPoint(x + 0.5, y + 0.5, 0);
    verts->InsertNextCell(1, &id);
  };
  // Parity is taken from the window coordinate, not from the band's corner, so dots stay where
  // they are while the band grows. A side from 10 to 15 has dots at 11, 13 and 15.
  for (int x = x0; x <= x1; ++x)
    if (x % 2 == 1) dot(x, y0), dot(x, y1);
  for (int y = y0; y <= y1; ++y)
    if (y % 2 == 1) dot(x0, y), dot(x1, y);
  data->SetPoints(points);
  data->SetVerts(verts);
  vtkPolyDataMapper2D::SafeDownCast(band_->GetMapper())->SetInputData(data);
  band_->VisibilityOn();
  Interactor->Render();
}

void SwitchedInteractorStyle::endBand() {
  coords_->ResizePane(0, false);
  // Read before hiding, so that a band that never became visible costs no extra render.
  const bool shown = band_->GetVisibility() != 0;
  band_->VisibilityOff();
  if (Interaction == SELECTING) Interaction = NONE;
  if (shown && Interactor) Interactor->Render();
}

void SwitchedInteractorStyle::OnLeftButtonDown() {
  const int* p = Interactor->GetEventPosition();
  press_ = last_ = {p[0], p[1]};
  // In these modes the left button drives the camera and the right one the selection band; mode 1
  // swaps the two, and mode 4 zooms with either.
  if (mode_ == 0 || mode_ == 2 || mode_ == 3 || mode_ == 5) {
    rubberKind_ = 0;
    startCameraInteraction();
    return;
  }
  rubberKind_ = mode_ == 4 ? 2 : 1;
  startBand();
}

void SwitchedInteractorStyle::OnLeftButtonUp() {
  const int* p = Interactor->GetEventPosition();
  last_ = {p[0], p[1]};
  const int kind = rubberKind_;
  if (kind == 0) {
    vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
  } else if (kind == 2) {
    // The zoom has to come before endBand: it reads the band only while Interaction is SELECTING,
    // and endBand resets that.
    zoomToBand();
    endBand();
    return;
  } else {
    endBand();
  }
  // One pixel of travel on each axis still counts as a click: a press at (100, 100) released at
  // (101, 99) does, a release at (102, 100) does not.
  if (std::abs(last_[0] - press_[0]) <= 1 && std::abs(last_[1] - press_[1]) <= 1) click();
  rubberKind_ = mode_ == 1 ? 1 : 0;
}

void SwitchedInteractorStyle::OnRightButtonDown() {
  const int* p = Interactor->GetEventPosition();
  press_ = last_ = {p[0], p[1]};
  if (mode_ == 4) {
    rubberKind_ = 2;
    startBand();
    return;
  }
  if (mode_ < 0 || mode_ > 5 || mode_ == 1) {
    rubberKind_ = 0;
    startCameraInteraction();
    return;
  }
  rubberKind_ = 1;
  startBand();
  // The world point under the press becomes the first corner of the box whose coordinates
  // OnMouseMove shows during the band.
  pressWorld_ = selector_ ? selector_->pick(p[0], p[1]) : std::array<double, 3>{0, 0, 0};
}

void SwitchedInteractorStyle::OnRightButtonUp() {
  const int* p = Interactor->GetEventPosition();
  last_ = {p[0], p[1]};
  const int kind = rubberKind_;
  if (kind == 0) {
    // The left-button release is called for the right button too, because the base class ends
    // rotating, panning, spinning and dollying there; its right-button release ends only a dolly.
    vtkInteractorStyleTrackballCamera::OnLeftButtonUp();
  } else if (kind == 2) {
    zoomToBand();
    endBand();
    return;
  } else {
    endBand();
  }
  if (selector_) {
    if (std::abs(last_[0] - press_[0]) <= 1 && std::abs(last_[1] - press_[1]) <= 1) rightClick();
    else selector_->onAreaSelect(press_[0], press_[1], last_[0], last_[1], modifierMask());
  }
  rubberKind_ = mode_ == 1 ? 1 : 0;
}

void SwitchedInteractorStyle::click() {
  if (!selector_) return;
  // Modes 2 and 5 report a click as a point click; the position is that of the release.
  if (mode_ == 2 || mode_ == 5) selector_->onPointClick(last_[0], last_[1], modifierMask());
  else selector_->onClick(last_[0], last_[1], modifierMask());
}

void SwitchedInteractorStyle::rightClick() {
  if (selector_) selector_->onRightClick(last_[0], last_[1], modifierMask());
}

void SwitchedInteractorStyle::OnMouseMove() {
  const int* p = Interactor->GetEventPosition();
  if (rubberKind_ != 0 && Interaction == SELECTING) {
    moveBand();
    if (selector_) {
      const auto q = selector_->pick(p[0], p[1]);
      coords_->ShowBox({pressWorld_[0], pressWorld_[1], pressWorld_[2]}, {q[0], q[1], q[2]}, 0);
    }
    // The base class doesn't see moves during a band, so the camera stays still under it.
    return;
  }
  vtkInteractorStyleTrackballCamera::OnMouseMove();
  // Hovering waits until no camera drag is running, which spares a pick for each move of a drag.
  if (mode_ >= 0 && mode_ <= 5 && cursorState_ == 0 && State == VTKIS_NONE && selector_) {
    const auto q = selector_->hoverAt(p[0], p[1]);
    coords_->ShowPoint3D({q[0], q[1], q[2]}, 0);
  }
}

void SwitchedInteractorStyle::OnMouseWheelForward() {
  // With VTK's default factors of 10 and 1 the exponent is 2, so a step enlarges by 1.21. The
  // backward step uses the negated exponent, so one step each way cancels out.
  zoomAtPointer(std::pow(1.1, 0.2 * MotionFactor * MouseWheelMotionFactor));
}

void SwitchedInteractorStyle::OnMouseWheelBackward() {
  zoomAtPointer(std::pow(1.1, -0.2 * MotionFactor * MouseWheelMotionFactor));
}

// Zooms while the point under the pointer keeps its place. Focal point and position shift by d - d
// / factor: with the pointer 6 units from the centre and a factor of 1.5 the shift is 2, and the
// remaining 4 units appear as 4 * 1.5 = 6.
void SwitchedInteractorStyle::zoomAtPointer(double factor) {
  vtkRenderer* r = renderer();
  VtkCanvas* canvas = selector_ ? selector_->canvas() : nullptr;
  if (!r || !canvas || !(factor > 0)) return;
  const int* p = Interactor->GetEventPosition();
  const int* size = Interactor->GetSize();
  const auto a = canvas->unproject(p[0], p[1]);
  const auto c = canvas->unproject(size[0] / 2.0, size[1] / 2.0);
  const double d[3] = {a[0] - c[0], a[1] - c[1], a[2] - c[2]};
  vtkCamera* camera = r->GetActiveCamera();
  double f[3], q[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(q);
  for (int k = 0; k < 3; ++k) {
    f[k] += d[k] - d[k] / factor;
    q[k] += d[k] - d[k] / factor;
  }
  camera->SetFocalPoint(f);
  camera->SetPosition(q);
  camera->SetParallelScale(camera->GetParallelScale() / factor);
  // Parallel scale has no effect in a perspective view, so there the camera moves closer instead.
  if (!camera->GetParallelProjection()) camera->Dolly(factor);
  Interactor->Render();
}

void SwitchedInteractorStyle::zoomToBand() {
  if (!Interactor || Interaction != SELECTING) return;
  vtkRenderer* r = renderer();
  if (!r) {
    Interaction = NONE;
    return;
  }
  vtkCamera* camera = r->GetActiveCamera();
  const int dx = std::abs(EndPosition[0] - StartPosition[0]), dy = std::abs(EndPosition[1] - StartPosition[1]);
  // More than one pixel on either axis makes a band; anything smaller is taken as a click and
  // zooms by a fixed step.
  if (dx > 1 || dy > 1) {
    const int bx = std::min(StartPosition[0], EndPosition[0]) + dx / 2, by = std::min(StartPosition[1], EndPosition[1]) + dy / 2;
    const int* origin = r->GetOrigin();
    const int* size = r->GetSize();
    auto world = [r](double x, double y, double out[3]) {
      r->SetDisplayPoint(x, y, 0);
      r->DisplayToWorld();
      double w[4];
      r->GetWorldPoint(w);
      for (int k = 0; k < 3; ++k) out[k] = w[3] != 0 && w[3] != 1 ? w[k] / w[3] : w[k];
    };
    double band[3], centre[3];
    world(bx, by, band);
    world(origin[0] + size[0] / 2, origin[1] + size[1] / 2, centre);
    double f[3], q[3];
    camera->GetFocalPoint(f);
    camera->GetPosition(q);
    // Focal point and position shift together, which brings the band's middle to the view's centre
    // without turning the camera.
    for (int k = 0; k < 3; ++k) {
      f[k] += band[k] - centre[k];
      q[k] += band[k] - centre[k];
    }
    camera->SetFocalPoint(f);
    camera->SetPosition(q);
    // The smaller ratio is used so that the whole band fits: a 200 by 100 band in an 800 by 600
    // view gives min(4, 6) = 4. A side of zero length counts as 1e30 and leaves the choice to the
    // other side.
    const double zoom = std::min(dx > 0 ? size[0] / static_cast<double>(dx) : 1e30, dy > 0 ? size[1] / static_cast<double>(dy) : 1e30);
    if (zoom > 0 && zoom < 1e30) camera->Zoom(zoom);
  } else {
    const int* size = Interactor->GetSize();
    const int* p = Interactor->GetEventPosition();
    VtkCanvas* canvas = selector_ ? selector_->canvas() : nullptr;
    if (canvas) {
      const auto a = canvas->displayToWorld(p[0], p[1]);
      const auto c = canvas->displayToWorld(size[0] / 2.0, size[1] / 2.0);
      // The clicked point stays in place while the picture grows by 9/4.
      const double k = 4.0 / 9.0;
      double f[3], q[3];
      camera->GetFocalPoint(f);
      camera->GetPosition(q);
      for (int i = 0; i < 3; ++i) {
        // A point 9 units from the centre shifts the camera by 9 * 5 / 9 = 5, and the remaining 4
        // units grow by 9/4 back to 9.
        const double shift = (a[static_cast<std::size_t>(i)] - c[static_cast<std::size_t>(i)]) * (1 - k);
        f[i] += shift;
        q[i] += shift;
      }
      camera->SetFocalPoint(f);
      camera->SetPosition(q);
      camera->SetParallelScale(camera->GetParallelScale() * k);
    } else {
      // Without a canvas the clicked point can't be located in the world, so the zoom is about the
      // view's centre.
      camera->Zoom(9.0 / 4.0);
    }
  }
  Interactor->Render();
  Interaction = NONE;
}

void SwitchedInteractorStyle::OnLeave() {
  coords_->SetText("", 0);
  if (selector_) selector_->onLeave();
}

// The cursor changes only after more than one pixel of travel, the limit that also separates
// clicks from drags, so a plain click doesn't make it flicker.
void SwitchedInteractorStyle::cameraDrag(int state) {
  if (cursorState_ != state && Interactor) {
    const int* p = Interactor->GetEventPosition();
    if (std::abs(p[0] - press_[0]) > 1 || std::abs(p[1] - press_[1]) > 1) setCursorState(state);
  }
}

void SwitchedInteractorStyle::Rotate() {
  cameraDrag(1);
  vtkInteractorStyleTrackballCamera::Rotate();
  // Has to follow the base class's rotation, since it corrects the position that the rotation
  // produced.
  keepCameraOutsideModel();
}

void SwitchedInteractorStyle::Spin() {
  cameraDrag(3);
  vtkInteractorStyleTrackballCamera::Spin();
}

void SwitchedInteractorStyle::Pan() {
  cameraDrag(2);
  vtkInteractorStyleTrackballCamera::Pan();
}

void SwitchedInteractorStyle::Dolly() {
  cameraDrag(4);
  vtkInteractorStyleTrackballCamera::Dolly();
}

void SwitchedInteractorStyle::EndRotate() {
  // Back to state 0 before the base class ends the drag; OnMouseMove needs that state to resume
  // hovering.
  if (cursorState_ != 0) setCursorState(0);
  vtkInteractorStyleTrackballCamera::EndRotate();
}

void SwitchedInteractorStyle::EndPan() {
  if (cursorState_ != 0) setCursorState(0);
  vtkInteractorStyleTrackballCamera::EndPan();
}

void SwitchedInteractorStyle::EndSpin() {
  if (cursorState_ != 0) setCursorState(0);
  vtkInteractorStyleTrackballCamera::EndSpin();
}

void SwitchedInteractorStyle::EndDolly() {
  if (cursorState_ != 0) setCursorState(0);
  vtkInteractorStyleTrackballCamera::EndDolly();
}

// ---- CameraViews --------------------------------------------------------------------------

CameraViews::CameraViews(const std::array<double, 6>& box) : box_(box), camera_(vtkSmartPointer<vtkCamera>::New()) {}

// Looks at the plane's origin from one normal's length away, against the normal. A null plane
// leaves only the parallel projection set.
CameraViews::CameraViews(const std::array<double, 6>& box, vtkPlane* plane) : CameraViews(box) {
  camera_->ParallelProjectionOn();
  if (!plane) return;
  double o[3], n[3];
  plane->GetOrigin(o);
  plane->GetNormal(n);
  camera_->SetFocalPoint(o);
  camera_->SetPosition(o[0] + n[0], o[1] + n[1], o[2] + n[2]);
  // The root measures the normal's part across the y axis. A normal of (0, 1, 0) gives 0, and y
  // can't be up when the view runs along it, so z takes its place.
  if (std::sqrt(n[0] * n[0] + n[2] * n[2]) >= 1e-4) camera_->SetViewUp(0, 1, 0);
  else camera_->SetViewUp(0, 0, 1);
}

// The box holds the three minima, then the three maxima. If its x range isn't positive, a
// unit-sized box about the origin stands in for it.
void CameraViews::setView(int kind) {
  double c[3] = {0, 0, 0}, d[3] = {1, 1, 1};
  if (box_[3] > box_[0]) {
    for (int k = 0; k < 3; ++k) {
      c[k] = (box_[static_cast<std::size_t>(k)] + box_[static_cast<std::size_t>(k + 3)]) / 2;
      d[k] = box_[static_cast<std::size_t>(k + 3)] - box_[static_cast<std::size_t>(k)];
    }
  }
  camera_->ParallelProjectionOn();
  camera_->SetFocalPoint(c);
  const double s = d[0] + d[1] + d[2];
  switch (kind) {
    // The corner view backs off by the sum of the extents on each axis. A box from (0, 0, 0) to
    // (2, 4, 6) has the centre (1, 2, 3) and s = 12, which puts the camera at (-11, -10, 15).
    case 0: camera_->SetPosition(c[0] - s, c[1] - s, c[2] + s), camera_->SetViewUp(0, 0, 1); break;
    case 1: camera_->SetPosition(c[0], c[1] - 2 * d[1], c[2]), camera_->SetViewUp(0, 0, 1); break;
    case 2: camera_->SetPosition(c[0] + 2 * d[0], c[1], c[2]), camera_->SetViewUp(0, 0, 1); break;
    // Views along z can't have z as the up direction, so this one uses y and the opposite one -y.
    case 3: camera_->SetPosition(c[0], c[1], c[2] + 2 * d[2]), camera_->SetViewUp(0, 1, 0); break;
    case 4: camera_->SetPosition(c[0], c[1] + 2 * d[1], c[2]), camera_->SetViewUp(0, 0, 1); break;
    case 5: camera_->SetPosition(c[0] - 2 * d[0], c[1], c[2]), camera_->SetViewUp(0, 0, 1); break;
    case 6: camera_->SetPosition(c[0], c[1], c[2] - 2 * d[2]), camera_->SetViewUp(0, -1, 0); break;
    default: break;
  }
}

void CameraViews::alignFocalPointToPlane(vtkRenderer* renderer, vtkPlane* plane) {
  if (!renderer) return;
  // The reset comes first because it sets the focal point itself and would undo the projection
  // onto the plane. When the camera looks along the plane's normal, the projection moves the focal
  // point along the line of sight and the direction stays the same.
  renderer->ResetCamera();
  if (!plane) return;
  vtkCamera* camera = renderer->GetActiveCamera();
  double f[3], projected[3];
  camera->GetFocalPoint(f);
  plane->ProjectPoint(f, projected);
  camera->SetFocalPoint(projected);
}

}  // namespace kv::visual
