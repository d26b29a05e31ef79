/*
 * Keeps grid lines and axes spread over the visible part of the plane while the camera moves. An
 * observer on the camera calls refresh, which works out the visible size, may choose new steps,
 * and then scales and shifts three actors made of segments from -1 to 1. The lines are rebuilt
 * only when the scale or the size has changed, so a plain pan just moves them. Setting scale_ to 0
 * before refresh is how the other methods force a rebuild.
 */
#include "model/gui/sketch_grid.h"

#include <cmath>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCommand.h>
#include <vtkCoordinate.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>

#include "model/gui/view2d.h"

namespace kv::sketch2d {

namespace {

vtkSmartPointer<vtkActor> LineActor(Canvas& canvas, int layer) {
  auto actor = vtkSmartPointer<vtkActor>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  // The empty data gives the mapper a valid input until the first lines are built.
  mapper->SetInputData(vtkSmartPointer<vtkPolyData>::New());
  actor->SetMapper(mapper);
  actor->SetProperty(canvas.property(layer, 0));
  actor->PickableOff();
  canvas.addPart(actor, layer);
  return actor;
}

// Each entry holds x and y of the start, then x and y of the end, at z 0. Every line gets two
// points of its own.
vtkSmartPointer<vtkPolyData> Segments(const std::vector<std::array<double, 4>>& lines) {
  auto data = vtkSmartPointer<vtkPolyData>::New();
  auto pts = vtkSmartPointer<vtkPoints>::New();
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  for (const auto& l : lines) {
    const vtkIdType a = pts->InsertNextPoint(l[0], l[1], 0);
    const vtkIdType b = pts->InsertNextPoint(l[2], l[3], 0);
    const vtkIdType ids[2] = {a, b};
    cells->InsertNextCell(2, ids);
  }
  data->SetPoints(pts);
  data->SetLines(cells);
  return data;
}

void Refresh(vtkObject*, unsigned long, void* self, void*) { static_cast<SketchGrid*>(self)->refresh(); }

}  // namespace

SketchGrid::SketchGrid(View2d& view) : view_(view) {
  axes_ = LineActor(view_, kLayerAxes);
  vertical_ = LineActor(view_, kLayerGrid);
  horizontal_ = LineActor(view_, kLayerGrid);
  vtkPolyDataMapper::SafeDownCast(axes_->GetMapper())->SetInputData(Segments({{0, -1, 0, 1}, {-1, 0, 1, 0}}));
  observer_ = vtkSmartPointer<vtkCallbackCommand>::New();
  observer_->SetCallback(Refresh);
  observer_->SetClientData(this);
  // The tag is kept because the destructor needs it: the callback holds a plain pointer to this
  // object, and the camera could otherwise call it after its end.
  observerTag_ = view_.camera()->AddObserver(vtkCommand::ModifiedEvent, observer_, 0);
  refresh();
}

SketchGrid::~SketchGrid() {
  view_.camera()->RemoveObserver(observerTag_);
  view_.removePart(axes_, kLayerAxes);
  view_.removePart(vertical_, kLayerGrid);
  view_.removePart(horizontal_, kLayerGrid);
}

Pt SketchGrid::displayToWorld(double x, double y) const {
  vtkRenderer* r = view_.renderer();
  r->SetDisplayPoint(x, y, 0);
  r->DisplayToWorld();
  double w[4];
  r->GetWorldPoint(w);
  // World points come back in homogeneous form and are divided by the fourth component. A 0 there
  // is left undivided, which avoids infinite coordinates.
  if (w[3] != 0 && w[3] != 1) return {w[0] / w[3], w[1] / w[3]};
  return {w[0], w[1]};
}

void SketchGrid::worldToDisplay(Pt p, int& x, int& y) const {
  vtkRenderer* r = view_.renderer();
  r->SetWorldPoint(p.x, p.y, 0, 1);
  r->WorldToDisplay();
  double d[3];
  r->GetDisplayPoint(d);
  x = static_cast<int>(std::lround(d[0]));
  y = static_cast<int>(std::lround(d[1]));
}

// Measures the world distance between two neighbouring display pixels. The small fallback keeps
// the result above zero when both map to the same place.
double SketchGrid::pixelSize() const {
  const Pt a = displayToWorld(0, 0), b = displayToWorld(1, 0);
  const double px = std::fabs(b.x - a.x);
  return px > 0 ? px : 1e-9;
}

void SketchGrid::refresh() {
  vtkCamera* camera = view_.camera();
  double f[3];
  camera->GetFocalPoint(f);
  const double s = camera->GetParallelScale();
  const bool scaleChanged = s != scale_;
  scale_ = s;
  const int* size = view_.renderer()->GetSize();
  // A window that has no size yet reports 0, so at least one pixel is assumed and the division
  // below stays defined.
  const int wPx = std::max(1, size[0]), hPx = std::max(1, size[1]);
  // VTK's parallel scale is half the visible height. A scale of 5 in a window of 800 by 500 pixels
  // gives a height of 10, a pixel of 0.02 and a width of 16.
  const double h = 2 * s;
  pixelY_ = h / hPx;
  const double w = wPx * pixelY_;
  const bool extentChanged = w != width_ || h != height_;
  width_ = w;
  height_ = h;
  focalX_ = f[0];
  focalY_ = f[1];
  // The coordinate display's decimals follow the pixel size.
  if (scaleChanged || extentChanged) view_.updatePrecision();
  // A hidden grid still records the view's size and updates the precision above; only the work on
  // the lines is skipped.
  if (!show_) return;
  if (automatic_ && (scaleChanged || extentChanged)) {
    const AutoStep next = AutomaticStep({stepX_, stepY_, target_}, pixelY_,
                                        view_.hasDocument() ? view_.document().UnitFactor() : 1.0);
    stepX_ = next.stepX;
    stepY_ = next.stepY;
    target_ = next.targetPixels;
  }
  // The axes stay at the origin, so they must reach the far side of the view from there. With the
  // focal point at x 30 and a width of 16, the half length is 38, exactly the right edge.
  axes_->SetScale(std::fabs(f[0]) + w / 2, std::fabs(f[1]) + h / 2, 1);
  if (scaleChanged || extentChanged) RebuildLines(w, h);
  horizontal_->SetScale(w / 2 + stepX_, 1, 1);
  vertical_->SetScale(1, h / 2 + stepY_, 1);
  // The shift goes in whole steps plus the origin's remainder, so the lines stay at fixed world
  // positions during a pan. For a focal x of 7.3, a step of 2 and an origin of 0.5, the middle
  // line is at 6.5. A step of 0 would break both the division and fmod.
  vertical_->SetPosition(std::floor(f[0] / stepX_) * stepX_ + std::fmod(originX_, stepX_), f[1], 0);
  horizontal_->SetPosition(f[0], std::floor(f[1] / stepY_) * stepY_ + std::fmod(originY_, stepY_), 0);
}

void SketchGrid::RebuildLines(double w, double h) {
  std::vector<std::array<double, 4>> v, hz;
  const int cx = GridHalfLineCount(w, stepX_), cy = GridHalfLineCount(h, stepY_);
  // Lines run evenly to both sides of the middle one, 2 * cx + 1 in all; the actor's position
  // later moves the set to the view.
  for (int m = -cx; m <= cx; ++m) v.push_back({m * stepX_, -1, m * stepX_, 1});
  for (int m = -cy; m <= cy; ++m) hz.push_back({-1, m * stepY_, 1, m * stepY_});
  vtkPolyDataMapper::SafeDownCast(vertical_->GetMapper())->SetInputData(Segments(v));
  vtkPolyDataMapper::SafeDownCast(horizontal_->GetMapper())->SetInputData(Segments(hz));
}

void SketchGrid::toggleShow() {
  show_ = !show_;
  for (vtkActor* a : {axes_.Get(), vertical_.Get(), horizontal_.Get()}) a->SetVisibility(show_);
  // While hidden, refresh stores new scales without rebuilding, so the lines may be out of date
  // when shown again; 0 makes the scale count as changed.
  scale_ = 0;
  refresh();
  view_.invalidate();
}

void SketchGrid::apply(bool show, bool snap, bool automatic, double sx, double sy, double ox, double oy) {
  // The actors are compared with the old show_, so this must come before the assignment.
  if (show != show_)
    for (vtkActor* a : {axes_.Get(), vertical_.Get(), horizontal_.Get()}) a->SetVisibility(show);
  show_ = show;
  snap_ = snap;
  automatic_ = automatic;
  stepX_ = sx;
  stepY_ = sy;
  originX_ = ox;
  originY_ = oy;
  scale_ = 0;
  // Clears the earlier target, so automatic stepping starts again from the given steps rather than
  // from its last choice.
  target_ = 0;
  refresh();
  view_.invalidate();
}

Pt SketchGrid::snap(Pt p) const {
  const SnapSettings settings{show_, snap_, originX_, originY_, stepX_, stepY_};
  // The node search is passed as a function, so SnapPoint itself needs no access to the sketch.
  // The pixel size gives it the current zoom.
  return SnapPoint(p, settings, pixelSize(), [this](Pt q) { return view_.sketchModel().nearestNode(q); });
}

}  // namespace kv::sketch2d
