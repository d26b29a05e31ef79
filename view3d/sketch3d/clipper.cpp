/*
 * Keeps one plane, one kept side and an on/off state, and turns changes to them into calls on the
 * host and the widget. Plane and widget are made when first needed, and the code works without a
 * widget. Switching goes through apply, which rebuilds the actors; the host then gets filters
 * carrying the current plane and side.
 */
#include "view3d/sketch3d/clipper.h"

#include <cmath>

#include <vtkAlgorithm.h>
#include <vtkPlane.h>

#include "model/sketch/style_settings.h"
#include "view3d/visual/plane_widget.h"

namespace kv::sketch3d {

Clipper::Clipper(ClipperHost& host, const std::array<double, 6>& box, WidgetFactory makeWidget, unsigned menuId)
    : host_(host), box_(box), makeWidget_(std::move(makeWidget)), menuId_(menuId) {}

Clipper::~Clipper() {
  if (widget_) widget_->disable();
}

// A plane that already existed is given to the widget, while a newly made one takes over the
// widget's own position.
void Clipper::ensurePlaneAndWidget() {
  const bool hadPlane = plane_ != nullptr;
  if (!plane_) plane_ = kv::visual::makeCentredPlane(box_);
  if (!widget_ && makeWidget_) {
    widget_ = makeWidget_();
    if (widget_) widget_->onEndInteraction([this] { readPlaneFromWidget(); });
  }
  if (!widget_) return;
  if (hadPlane) widget_->setPlane(plane_, false);
  else widget_->readPlane(plane_);
  widget_->setPlane(plane_, true);
}

void Clipper::apply(bool on, bool restyleWidget) {
  if (on == on_) return;
  on_ = on;
  if (!on) host_.unclipAll();
  // The new state must be set before this call, because the host inserts clipping filters
  // according to it.
  host_.rebuildActors();
  if (restyleWidget) {
    if (widget_) widget_->applyStyle(on ? kv::visual::kDimmed : kv::visual::kNormal);
    host_.render();
  }
}

void Clipper::setOn(bool on) {
  if (on == on_) return;
  if (!plane_) ensurePlaneAndWidget();
  if (on) {
    apply(true, true);
    if (widgetShown_ && widget_) widget_->enable();
  } else {
    if (widget_) widget_->disable();
    apply(false, true);
  }
}

void Clipper::setPlane(vtkPlane* plane, bool keepInside, bool widgetShown) {
  if (plane) plane_ = plane;
  keepInside_ = keepInside;
  widgetShown_ = widgetShown;
  ensurePlaneAndWidget();
  if (on_) return;
  apply(true, true);
  if (widgetShown_ && widget_) widget_->enable();
}

void Clipper::replacePlane(vtkPlane* plane) {
  if (!plane) return;
  plane_ = plane;
  pushPlaneToWidget();
}

void Clipper::setNormalAxis(int axis) {
  if (axis < 0 || axis > 2) return;
  if (!plane_) ensurePlaneAndWidget();
  double n[3] = {0, 0, 0};
  n[axis] = 1;
  plane_->SetNormal(n);
  pushPlaneToWidget();
  host_.render();
}

// The test for 0 is exact and ignores the sign: (0, 0, -1) gives 2, while (0, 0.6, 0.8) gives -1.
int Clipper::normalAxis() const {
  if (!plane_) return -1;
  const double* n = plane_->GetNormal();
  int zeros = 0, axis = -1;
  for (int k = 0; k < 3; ++k) {
    if (n[k] == 0) ++zeros;
    else axis = k;
  }
  return zeros == 2 ? axis : -1;
}

void Clipper::flipSide() {
  // The side is fixed when a filter is made, so clipping goes off and on again to replace the
  // filters. Only the second switch restyles and renders, which avoids showing the unclipped model
  // in between.
  apply(false, false);
  keepInside_ = !keepInside_;
  apply(true, true);
}

void Clipper::toggleWidget() {
  const bool wasShown = widgetShown_;
  widgetShown_ = !widgetShown_;
  if (!widget_) return;
  if (wasShown) widget_->disable();
  else widget_->enable();
}

void Clipper::readPlaneFromWidget() {
  if (!widget_ || !plane_) return;
  // Writes into the existing plane object, so filters sharing it follow without a rebuild.
  widget_->readPlane(plane_);
  widget_->setPlane(plane_, true);
}

void Clipper::pushPlaneToWidget() {
  if (widget_ && plane_) widget_->setPlane(plane_, true);
}

void Clipper::updateWidgetCursor() {
  if (widget_) widget_->updateCursor();
}

vtkSmartPointer<vtkAlgorithm> Clipper::makeClipFilter(bool wholeCells) const {
  return kv::visual::makePolyDataClipFilter(wholeCells, plane_, keepInside_);
}

vtkSmartPointer<vtkAlgorithm> Clipper::makeDataSetClipFilter(bool wholeCells) const {
  return kv::visual::makeDataSetClipFilter(wholeCells, plane_, keepInside_);
}

}  // namespace kv::sketch3d
