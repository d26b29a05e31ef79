/*
 * Turns mouse, wheel and key events into gestures on the 2D model view and draws their feedback. A
 * press picks the gesture for the current mode, moves pass it on to a tracker, the camera or the
 * selection's transfer, and the release asks ReleaseActionOf what to do with the model. Cancel()
 * ends a gesture without that last step. state_, press_ and moved_ carry the gesture from event to
 * event. The trackers keep world points, while markers and frame are drawn in pixels, so these are
 * placed again after a camera change. setView() comes before events have an effect, detach()
 * before the view is destroyed.
 */
#include "model/gui/sketch_style.h"

#include <cmath>

#include <QTimer>

#include <vtkActor.h>
#include <vtkActor2D.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataMapper2D.h>
#include <vtkProperty.h>
#include <vtkProperty2D.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "model/gui/transfer.h"
#include "model/gui/view2d.h"

namespace kv::sketch2d {

using kv::visual::Style;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Returns a hidden actor with empty geometry of its own, coloured by the named style. The renderer
// is given the actor too, so the tracker that asked for it has to remove it again in its
// destructor.
vtkSmartPointer<vtkActor2D> Overlay(View2d& view, const char* style) {
  auto actor = vtkSmartPointer<vtkActor2D>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper2D>::New();
  mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  actor->SetMapper(mapper);
  const auto c = Style(view.styles(), style).getColor("Color");
  actor->GetProperty()->SetColor(c[0], c[1], c[2]);
  actor->GetProperty()->SetLineWidth(1);
  actor->VisibilityOff();
  actor->PickableOff();
  view.renderer(kLayerDragged)->AddViewProp(actor);
  return actor;
}

// A filled diamond of five pixels around the origin (the marker's shape).
vtkSmartPointer<vtkPolyData> Diamond() {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  pts->InsertNextPoint(0, -2.5, 0);
  pts->InsertNextPoint(2.5, 0, 0);
  pts->InsertNextPoint(0, 2.5, 0);
  pts->InsertNextPoint(-2.5, 0, 0);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  // The corners go round the outline (bottom, right, top, left); another order would make the
  // polygon cross itself.
  const vtkIdType ids[4] = {0, 1, 2, 3};
  polys->InsertNextCell(4, ids);
  data->SetPoints(pts);
  data->SetPolys(polys);
  return data;
}

// The marker's geometry is in pixels around the origin, so only the actor's position changes here.
// In a window 100 pixels wide it is shown for x from 2 to 97.
void PlaceMarker(View2d& view, vtkActor2D* marker, Pt p) {
  int x = 0, y = 0;
  view.grid().worldToDisplay(p, x, y);
  const int* size = view.renderer()->GetSize();
  // Too close to the border: not drawn.
  const bool inside = x >= 2 && x < size[0] - 2 && y >= 2 && y < size[1] - 2;
  // The half pixel puts the diamond's centre in the middle of the pixel instead of on its corner.
  marker->SetPosition(x + 0.5, y + 0.5);
  marker->SetVisibility(inside);
}

}  // namespace

// ---- DrawTracker --------------------------------------------------------------------------

DrawTracker::DrawTracker(View2d& view) : view_(view) {
  // The edge is a 3D actor with world coordinates and follows the camera by itself. The two
  // markers are 2D actors in display pixels and need redrawMarkers() for that.
  edge_ = vtkSmartPointer<vtkActor>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  edge_->SetMapper(mapper);
  const auto c = Style(view.styles(), "Sketch2d.Edge").getColor("Color");
  edge_->GetProperty()->SetColor(c[0], c[1], c[2]);
  // Without lighting the edge shows exactly the style's colour, whatever the lights and normals.
  edge_->GetProperty()->LightingOff();
  edge_->GetProperty()->SetLineWidth(static_cast<float>(Style(view.styles(), "Sketch2d.Edge").getDouble("LineWidth")));
  edge_->VisibilityOff();
  edge_->PickableOff();
  view.renderer(kLayerDragged)->AddViewProp(edge_);
  startMarker_ = Overlay(view, "Sketch2d.Marker");
  currentMarker_ = Overlay(view, "Sketch2d.Marker");
  for (vtkActor2D* m : {startMarker_.Get(), currentMarker_.Get()})
    vtkPolyDataMapper2D::SafeDownCast(m->GetMapper())->SetInputData(Diamond());
}

// The renderer holds references of its own, so dropping the smart pointers alone would leave the
// actors in the scene. The view must therefore still exist when the tracker goes.
DrawTracker::~DrawTracker() {
  view_.renderer(kLayerDragged)->RemoveViewProp(edge_);
  view_.renderer(kLayerDragged)->RemoveViewProp(startMarker_);
  view_.renderer(kLayerDragged)->RemoveViewProp(currentMarker_);
}

// Both ends begin at the same snapped point, and the marker of the current one waits for the first
// move. angle_ and factor_ are set before UpdateEdge(), which reads them.
void DrawTracker::start(Pt p, double angle) {
  start_ = current_ = view_.grid().snap(p);
  angle_ = angle;
  factor_ = ArcFactor(angle);
  drawing_ = true;
  startShown_ = true;
  currentShown_ = false;
  UpdateEdge();
  edge_->VisibilityOn();
  redrawMarkers();
}

void DrawTracker::moveTo(Pt p) {
  // The constraint comes first and the snap second, so the stored point is a snapped one with
  // Shift held as well.
  if (shift_) p = ShiftConstrain(start_, p);
  current_ = view_.grid().snap(p);
  currentShown_ = true;
  UpdateEdge();
  redrawMarkers();
}

// Rebuilds the rubber edge from start_ and current_. Angle 0 gives a line of two points, any other
// angle an arc of 257 points around the computed centre.
void DrawTracker::UpdateEdge() {
  std::vector<ModelSpace::V2D<float>> pts;
  if (angle_ != 0) {
    const Pt c = ArcCentreOf(start_, current_, factor_);
    const double r = std::hypot(start_.x - c.x, start_.y - c.y);
    // The arc starts at the direction from the centre to start_ and turns by the signed angle,
    // counter-clockwise when positive. For 180 degrees each of the 256 steps is about 0.7 degrees,
    // and k = 128 lies a quarter turn from the start.
    const double a0 = std::atan2(start_.y - c.y, start_.x - c.x);
    const double sweep = angle_ * kPi / 180;
    for (int k = 0; k <= 256; ++k) {
      const double a = a0 + sweep * k / 256;
      pts.push_back({static_cast<float>(c.x + r * std::cos(a)), static_cast<float>(c.y + r * std::sin(a))});
    }
  } else {
    pts = {{static_cast<float>(start_.x), static_cast<float>(start_.y)},
           {static_cast<float>(current_.x), static_cast<float>(current_.y)}};
  }
  vtkPolyDataMapper::SafeDownCast(edge_->GetMapper())->SetInputData(PolylineData(pts));
}

// start_ and current_ keep their values: Release() calls this first and then adds the edge between
// these two points.
void DrawTracker::stop() {
  drawing_ = false;
  startShown_ = false;
  edge_->VisibilityOff();
  redrawMarkers();
}

bool DrawTracker::updateCursor(Pt p) {
  const Pt s = view_.grid().snap(p);
  // A hidden marker must not take this way out: after hideMarkers() the same snapped point has to
  // bring it back.
  if (currentShown_ && s.x == current_.x && s.y == current_.y) return false;
  current_ = s;
  currentShown_ = true;
  redrawMarkers();
  return true;
}

void DrawTracker::hideMarkers() {
  startShown_ = currentShown_ = false;
  redrawMarkers();
}

// Has to run after each change of the camera or the window size as well, because the pixel
// positions are computed from the world points only here.
void DrawTracker::redrawMarkers() {
  if (startShown_) PlaceMarker(view_, startMarker_, start_);
  else startMarker_->VisibilityOff();
  if (currentShown_) PlaceMarker(view_, currentMarker_, current_);
  else currentMarker_->VisibilityOff();
}

// ---- FrameTracker -------------------------------------------------------------------------

FrameTracker::FrameTracker(View2d& view) : view_(view) { frame_ = Overlay(view, "Sketch2d.Frame"); }

FrameTracker::~FrameTracker() { view_.renderer(kLayerDragged)->RemoveViewProp(frame_); }

void FrameTracker::start(Pt p) {
  // Nothing is drawn yet: the frame appears with the first moveTo(), so a plain click shows none.
  first_ = second_ = p;
  shown_ = false;
}

void FrameTracker::moveTo(Pt p) {
  // The test of shown_ lets the first move draw the frame even if it ends at the starting point.
  if (shown_ && p.x == second_.x && p.y == second_.y) return;
  second_ = p;
  shown_ = true;
  redraw();
}

// Sorts the corners in world coordinates, converts them to pixels and builds new dots each time,
// so the frame may be pulled in any direction from its first corner.
void FrameTracker::redraw() {
  if (!shown_) {
    frame_->VisibilityOff();
    return;
  }
  int x0, y0, x1, y1;
  view_.grid().worldToDisplay({std::min(first_.x, second_.x), std::min(first_.y, second_.y)}, x0, y0);
  view_.grid().worldToDisplay({std::max(first_.x, second_.x), std::max(first_.y, second_.y)}, x1, y1);
  const int* size = view_.renderer()->GetSize();
  // A side outside the window is drawn on its border, which also limits the number of dots. The
  // inner max keeps the upper bound at 0 for an empty window, since std::clamp needs a range that
  // is not reversed.
  auto clampX = [&](int v) { return std::clamp(v, 0, std::max(0, size[0] - 1)); };
  auto clampY = [&](int v) { return std::clamp(v, 0, std::max(0, size[1] - 1)); };
  x0 = clampX(x0), x1 = clampX(x1), y0 = clampY(y0), y1 = clampY(y1);
  // Dots: a pixel on, a pixel off along each side.
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  auto verts = vtkSmartPointer<vtkCellArray>::New();
  auto dot = [&](int x, int y) {
    const vtkIdType id = pts->InsertNextPoint(x + 0.5, y + 0.5, 0);
    verts->InsertNextCell(1, &id);
  };
  // Dots sit on odd window pixels, so they stay in place while the frame grows: from x0 = 10 to x1
  // = 15 they are at 11, 13 and 15. The test relies on the clamping above, as a negative odd
  // number gives -1 here.
  for (int x = x0; x <= x1; ++x)
    if (x % 2 == 1) dot(x, y0), dot(x, y1);
  for (int y = y0; y <= y1; ++y)
    if (y % 2 == 1) dot(x0, y), dot(x1, y);
  data->SetPoints(pts);
  data->SetVerts(verts);
  vtkPolyDataMapper2D::SafeDownCast(frame_->GetMapper())->SetInputData(data);
  frame_->VisibilityOn();
}

void FrameTracker::clear() {
  shown_ = false;
  frame_->VisibilityOff();
}

// ---- SwitchedInteractorStyle2d ------------------------------------------------------------

vtkStandardNewMacro(SwitchedInteractorStyle2d);

SwitchedInteractorStyle2d::SwitchedInteractorStyle2d() = default;

// The timer has no Qt parent, so it is deleted here. Its connection, which captures this, ends
// with it.
SwitchedInteractorStyle2d::~SwitchedInteractorStyle2d() { delete timer_; }

// The view must not be null. The event handlers test only view_ and then use the trackers and the
// timer, so all of them are created together here.
void SwitchedInteractorStyle2d::setView(View2d* view) {
  view_ = view;
  SetDefaultRenderer(view->renderer());
  SetCurrentRenderer(view->renderer());
  draw_ = std::make_unique<DrawTracker>(*view);
  frame_ = std::make_unique<FrameTracker>(*view);
  // The timer outlives detach(), so a later setView() reuses it and does not connect tick() a
  // second time.
  if (timer_ == nullptr) {
    timer_ = new QTimer;
    timer_->setInterval(50);
    QObject::connect(timer_, &QTimer::timeout, [this] { tick(); });
  }
}

// The trackers go before view_ is cleared because their destructors take actors out of the view's
// renderers. Afterwards the mouse and key handlers return at once on the null view_.
void SwitchedInteractorStyle2d::detach() {
  if (timer_ != nullptr) timer_->stop();
  draw_.reset();
  frame_.reset();
  view_ = nullptr;
  state_ = kIdle;
}

Pt SwitchedInteractorStyle2d::EventWorld() const {
  // The cast is needed because GetInteractor() is not a const method.
  const int* pos = const_cast<SwitchedInteractorStyle2d*>(this)->GetInteractor()->GetEventPosition();
  return view_->grid().displayToWorld(pos[0], pos[1]);
}

// Leaving the draw mode hides the markers. The replayed move then updates the hover for the new
// mode and, in draw mode, shows the marker without waiting for the mouse.
void SwitchedInteractorStyle2d::modeChanged() {
  if (view_->mode() != kModeDraw) {
    draw_->hideMarkers();
    view_->invalidate();
  }
  MoveHandling();
}

void SwitchedInteractorStyle2d::redrawOverlays() {
  draw_->redrawMarkers();
  frame_->redraw();
}

void SwitchedInteractorStyle2d::doubleClick() {
  // Draw mode takes the snapped point under the marker, not the raw cursor position.
  if (view_->mode() == kModeSelect) view_->runCommand(33102);
  else if (view_->mode() == kModeDraw) view_->sketchModel().addNodeOrSelect(draw_->currentPoint());
}

// Packs the last released button (1 left, 2 right) with Shift (4) and Control (8): a right release
// with Control held gives 2 + 8 = 10.
int SwitchedInteractorStyle2d::keyFlags() const {
  int flags = lastButton_ == kLeft ? 1 : lastButton_ == kRight ? 2 : 0;
  vtkRenderWindowInteractor* i = const_cast<SwitchedInteractorStyle2d*>(this)->GetInteractor();
  if (i != nullptr) {
    if (i->GetShiftKey()) flags |= 4;
    if (i->GetControlKey()) flags |= 8;
  }
  return flags;
}

bool SwitchedInteractorStyle2d::borderScroll(int x, int y) {
  const int* size = view_->renderer()->GetSize();
  const int sx = BorderScrollStep(x, size[0]), sy = BorderScrollStep(y, size[1]);
  if (sx == 0 && sy == 0) return false;
  // The difference of the two points is the step in world units. With a step of 5 pixels and 0.01
  // units per pixel the camera moves by 0.05.
  const Pt a = view_->grid().displayToWorld(x + sx, y + sy), b = view_->grid().displayToWorld(x, y);
  vtkCamera* camera = view_->camera();
  double f[3], p[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  // Focal point and position move by the same amount, so the direction of view and the zoom stay
  // as they are.
  camera->SetFocalPoint(f[0] + a.x - b.x, f[1] + a.y - b.y, f[2]);
  camera->SetPosition(p[0] + a.x - b.x, p[1] + a.y - b.y, p[2]);
  view_->invalidate();
  return true;
}

// Works from the last cursor position, so scrolling goes on while the mouse rests near the border.
// The replayed move then brings the frame or edge to the world point now under the cursor.
void SwitchedInteractorStyle2d::tick() {
  if (view_ == nullptr) return;
  if (state_ != kZoomFrame && state_ != kSelectFrame && state_ != kDrawingEdge) return;
  if (borderScroll(lastX_, lastY_)) MoveHandling();
}

// Replaces the inherited timer handling with nothing; border scrolling runs from tick() through
// the QTimer.
void SwitchedInteractorStyle2d::OnTimer() {}

void SwitchedInteractorStyle2d::Press(Button button) {
  if (view_ == nullptr) return;
  // A second button pressed during a gesture cancels it and starts no other. The releases that
  // follow find the idle state and leave the model alone.
  if (state_ != kIdle) {
    Cancel();
    return;
  }
  const int* pos = GetInteractor()->GetEventPosition();
  lastX_ = pos[0];
  lastY_ = pos[1];
  state_ = GestureOfPress(view_->mode(), button);
  press_ = EventWorld();
  moved_ = false;
  // Alt in select mode replaces the gesture just chosen: DragTest() sets state_ to a drag or a
  // refused drag, with no frame, pair display or timer.
  if (view_->mode() == kModeSelect && GetInteractor()->GetAltKey()) {
    DragTest();
    return;
  }
  if (state_ == kZoomFrame || state_ == kSelectFrame) frame_->start(press_);
  if (state_ == kDrawingEdge) draw_->start(press_, view_->arcAngle());
  // Each beginPairDisplay() is matched by endPairDisplay() in Release() or Cancel(), which test
  // for the same three states.
  if (state_ == kZoomFrame || state_ == kSelectFrame || state_ == kDrawingEdge) view_->beginPairDisplay();
  timer_->start();
  view_->invalidate();
}

// Tests the point of the press, not the present cursor. A refused drag stays as a state of its own
// until the release, so that moving on does not pan or select.
bool SwitchedInteractorStyle2d::DragTest() {
  if (view_->sketchModel().isSelectedAt(press_)) {
    state_ = kDraggingSelection;
    view_->transfer().startDrag(press_);
    return true;
  }
  state_ = kRefusedDrag;
  return false;
}

void SwitchedInteractorStyle2d::OnLeftButtonDown() { Press(kLeft); }
void SwitchedInteractorStyle2d::OnRightButtonDown() { Press(kRight); }

void SwitchedInteractorStyle2d::OnMouseMove() {
  if (view_ == nullptr) return;
  const int* pos = GetInteractor()->GetEventPosition();
  const int dx = pos[0] - lastX_, dy = pos[1] - lastY_;
  // Alt pressed after the button still turns a pan into a drag, as long as the pan has not moved.
  if (state_ == kPanning && GetInteractor()->GetAltKey() && !moved_) {
    DragTest();
    return;
  }
  // Shift follows the mouse's own modifier state too (a key may have gone to another window).
  if ((GetInteractor()->GetShiftKey() != 0) != draw_->shift()) draw_->setShift(GetInteractor()->GetShiftKey() != 0);
  const Pt raw = EventWorld();
  Pt used = raw;
  const double px = view_->grid().pixelSize();
  if (state_ != kIdle) {
    if (!moved_) {
      // Less than one pixel of travel still counts as a click. lastX_ and lastY_ are not updated
      // here, so the first step of a pan includes this distance.
      if (std::hypot(raw.x - press_.x, raw.y - press_.y) < px) return;
      moved_ = true;
    }
    switch (state_) {
      case kPanning: {
        // The world under the cursor stays under it.
        const Pt before = view_->grid().displayToWorld(lastX_, lastY_);
        vtkCamera* camera = view_->camera();
        double f[3], p[3];
        camera->GetFocalPoint(f);
        camera->GetPosition(p);
        // The camera moves against the cursor: 10 pixels to the right at 0.01 units each shift it
        // by -0.1 in x. Both points were converted before the camera changed, so they can be
        // compared.
        camera->SetFocalPoint(f[0] - (raw.x - before.x), f[1] - (raw.y - before.y), f[2]);
        camera->SetPosition(p[0] - (raw.x - before.x), p[1] - (raw.y - before.y), p[2]);
        lastX_ = pos[0];
        lastY_ = pos[1];
        (void)dx, (void)dy;
        view_->invalidate();
        return;
      }
      case kZoomFrame:
      case kSelectFrame:
        frame_->moveTo(raw);
        view_->showPointPair(press_, raw, true);
        break;
      case kDrawingEdge: {
        const Pt before = draw_->currentPoint();
        draw_->moveTo(raw);
        const Pt now = draw_->currentPoint();
        // The snapped point often stays the same over several moves; the pair display is then left
        // as it is, and used is still set after the switch.
        if (now.x == before.x && now.y == before.y) break;
        view_->showPointPair(draw_->startPoint(), now, false);
        used = now;
        break;
      }
      case kDraggingSelection: {
        const int* size = view_->renderer()->GetSize();
        if (pos[0] < 0 || pos[1] < 0 || pos[0] >= size[0] || pos[1] >= size[1]) {
          // Out of the window: the platform's drag takes the selection to another one.
          state_ = kIdle;
          // state_ is already idle here, so an event that arrives during this call finds no
          // gesture to continue.
          view_->transfer().dragOutside();
          Finish();
          return;
        }
        view_->transfer().dragOver(raw, GetInteractor()->GetControlKey() != 0, GetInteractor()->GetShiftKey() != 0);
        break;
      }
      default: break;
    }
    if (state_ == kDrawingEdge) used = draw_->currentPoint();
    lastX_ = pos[0];
    lastY_ = pos[1];
    // The gestures' outlines are drawn over the layers.
    view_->invalidateFeedback();
  } else {
    lastX_ = pos[0];
    lastY_ = pos[1];
    // Draw mode hovers and reports the snapped point, the other modes the raw one.
    if (view_->mode() == kModeDraw) {
      draw_->updateCursor(raw);
      used = draw_->currentPoint();
    }
    view_->showCursorPoint(used);
  }
  mouse_ = used;
  view_->sketchModel().hover(used);
  view_->showStatusText(used);
}

// Replays a move at the interactor's last position. It is needed when the camera, the mode or
// Shift changes under a resting mouse, because the world point or its meaning is then different.
void SwitchedInteractorStyle2d::MoveHandling() {
  if (GetInteractor() != nullptr) OnMouseMove();
}

void SwitchedInteractorStyle2d::Release(Button button) {
  if (view_ == nullptr) return;
  // A right click without movement opens the menu, 171 in select mode and 172 otherwise; zoom mode
  // has none.
  if (button == kRight && !moved_ && (state_ == kSelectFrame || state_ == kPanning) && view_->mode() != kModeZoom) {
    const int* pos = GetInteractor()->GetEventPosition();
    view_->showContextMenu(view_->mode() == kModeSelect ? 171 : 172, pos[0], pos[1]);
  }
  lastButton_ = button;
  release_ = EventWorld();
  const bool ctrl = GetInteractor()->GetControlKey() != 0;
  SketchModel& model = view_->sketchModel();
  const double travel = std::hypot(release_.x - press_.x, release_.y - press_.y);
  // The cleanup and the action below work from this copy, and Finish() resets state_ only at the
  // end.
  const int gesture = state_;
  if (gesture == kZoomFrame || gesture == kSelectFrame) frame_->clear();
  if (gesture == kDrawingEdge) draw_->stop();
  if (gesture == kDraggingSelection) {
    view_->transfer().drop(release_, ctrl, GetInteractor()->GetShiftKey() != 0);
  } else if (gesture != kIdle && gesture != kRefusedDrag) {
    // kDraggingSelection is an int of this class and has been handled above, so it does not reach
    // the cast. The travel is in world units, hence the pixel size beside it.
    switch (ReleaseActionOf(static_cast<Gesture>(gesture), view_->mode(), moved_, travel, view_->grid().pixelSize())) {
      case ReleaseAction::kClickSelect: model.clickSelect(press_, ctrl); break;
      case ReleaseAction::kClickSelectUnlessSelected:
        if (!model.isSelectedAt(press_)) model.clickSelect(press_, ctrl);
        break;
      case ReleaseAction::kRectSelect: model.rectSelect(press_, release_, ctrl); break;
      case ReleaseAction::kAddEdge: model.addEdgeBetween(draw_->startPoint(), draw_->currentPoint()); break;
      case ReleaseAction::kZoomRect: view_->zoomToRect(press_, release_); break;
      case ReleaseAction::kZoomCentredIn: view_->zoomCentred(release_, 0.5); break;
      case ReleaseAction::kNone: break;
    }
  }
  if (gesture == kZoomFrame || gesture == kSelectFrame || gesture == kDrawingEdge) view_->endPairDisplay();
  Finish();
}

// Common end of released, cancelled and handed-over gestures; it may also run when none is active.
void SwitchedInteractorStyle2d::Finish() {
  state_ = kIdle;
  if (timer_ != nullptr) timer_->stop();
  view_->invalidate();
}

void SwitchedInteractorStyle2d::OnLeftButtonUp() { Release(kLeft); }
void SwitchedInteractorStyle2d::OnRightButtonUp() { Release(kRight); }

// Undoes the feedback of Press() and leaves the model unchanged. A cancelled pan keeps the camera
// where it is.
void SwitchedInteractorStyle2d::Cancel() {
  if (state_ == kZoomFrame || state_ == kSelectFrame) {
    frame_->clear();
    view_->endPairDisplay();
  } else if (state_ == kDrawingEdge) {
    draw_->stop();
    view_->endPairDisplay();
  } else if (state_ == kDraggingSelection) {
    view_->transfer().reset();
  }
  Finish();
}

void SwitchedInteractorStyle2d::OnMouseWheelForward() {
  if (view_ == nullptr) return;
  view_->zoomAt(EventWorld(), WheelFactor(true, GetMouseWheelMotionFactor()));
  // The zoom changes the world size of a pixel and may change what the cursor snaps to, so hover
  // and gesture are brought up to date.
  MoveHandling();
}

void SwitchedInteractorStyle2d::OnMouseWheelBackward() {
  if (view_ == nullptr) return;
  view_->zoomAt(EventWorld(), WheelFactor(false, GetMouseWheelMotionFactor()));
  MoveHandling();
}

void SwitchedInteractorStyle2d::OnKeyDown() {
  if (view_ == nullptr) return;
  const bool shift = GetInteractor()->GetShiftKey() != 0;
  // Only a change of Shift replays the move, so a key that repeats while held does not. The rubber
  // edge straightens without a mouse movement.
  if (shift != draw_->shift()) {
    draw_->setShift(shift);
    MoveHandling();
  }
  const char* key = GetInteractor()->GetKeySym();
  // The key symbol may be null and is tested before a string is made from it. Escape first ends a
  // running gesture; only with none does it leave the zoom mode.
  if (GetInteractor()->GetKeyCode() == 27 || (key != nullptr && std::string(key) == "Escape")) {
    if (state_ != kIdle) Cancel();
    else view_->leaveZoomMode();
  }
}

void SwitchedInteractorStyle2d::OnKeyUp() {
  if (view_ == nullptr) return;
  const char* key = GetInteractor()->GetKeySym();
  bool shift = GetInteractor()->GetShiftKey() != 0;
  // The release of Shift itself still reports Shift down.
  if (key != nullptr && (std::string(key) == "Shift_L" || std::string(key) == "Shift_R")) shift = false;
  if (shift != draw_->shift()) {
    draw_->setShift(shift);
    MoveHandling();
  }
}

// Clears what follows the cursor but does not cancel a gesture: the rubber edge stays, and the
// next move shows the current point's marker again.
void SwitchedInteractorStyle2d::OnLeave() {
  if (view_ == nullptr) return;
  draw_->hideMarkers();
  view_->sketchModel().clearHover();
  view_->clearStatus();
  view_->invalidate();
}

}  // namespace kv::sketch2d
