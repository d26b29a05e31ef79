/*
 * Wraps VTK's implicit plane widget so that a user can drag a cutting plane, and makes the planes
 * and filters that cut with it. PlaneWidget owns the VTK widget, and the widget points back to it
 * through owner_ to open the context menu and to render after a right drag. The representation can
 * ask a blocker whether the picked part is hidden behind the scene. Observers of
 * EndInteractionEvent learn that a drag has ended and can fetch the result with readPlane. The
 * filter factories at the end take any implicit function, such as the plane from makeCentredPlane.
 */
#include "view3d/visual/plane_widget.h"

#include <vtkCallbackCommand.h>
#include <vtkClipDataSet.h>
#include <vtkClipPolyData.h>
#include <vtkCommand.h>
#include <vtkExtractGeometry.h>
#include <vtkExtractPolyDataGeometry.h>
#include <vtkActor.h>
#include <vtkCellPicker.h>
#include <vtkImplicitPlaneRepresentation.h>
#include <vtkObjectFactory.h>
#include <vtkPlane.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>
#include <vtkWidgetEventTranslator.h>

namespace kv::visual {

vtkStandardNewMacro(vtkImplicitPlaneWidget2withContextMenu);

namespace {
/// The plane's representation: a part picked behind the view's own scene is not taken.
class BlockableRepresentation : public vtkImplicitPlaneRepresentation {
public:
  static BlockableRepresentation* New();
  vtkTypeMacro(BlockableRepresentation, vtkImplicitPlaneRepresentation);
  // The base class picks first, because the blocker needs the picked world point. When the blocker
  // returns true, the state and the highlight set by the base are both put back to Outside, so the
  // widget treats the pointer as having missed.
  int ComputeInteractionState(int x, int y, int modify = 0) override {
    const int state = vtkImplicitPlaneRepresentation::ComputeInteractionState(x, y, modify);
    if (state == Outside || !blocker) return state;
    double at[3];
    Picker->GetPickPosition(at);
    if (!blocker(x, y, at)) return state;
    InteractionState = Outside;
    SetRepresentationState(Outside);
    return Outside;
  }
  std::function<bool(int, int, const double*)> blocker;
};
vtkStandardNewMacro(BlockableRepresentation);
}  // namespace

// The base class's own right button translations are removed first, so that the right button runs
// the two callbacks below. The two event numbers must differ for press and release to reach their
// own callback.
vtkImplicitPlaneWidget2withContextMenu::vtkImplicitPlaneWidget2withContextMenu() {
  EventTranslator->RemoveTranslation(vtkCommand::RightButtonPressEvent);
  EventTranslator->RemoveTranslation(vtkCommand::RightButtonReleaseEvent);
  CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonPressEvent, 14, this, RightPress);
  CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonReleaseEvent, 15, this, RightRelease);
}

// VTK calls back through a plain function pointer, so the method is static and gets its instance
// from w. A press that misses the plane returns without setting the abort flag, and the view's
// interactor style can then handle it.
void vtkImplicitPlaneWidget2withContextMenu::RightPress(vtkAbstractWidget* w) {
  auto* self = static_cast<vtkImplicitPlaneWidget2withContextMenu*>(w);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(self->WidgetRep);
  if (rep == nullptr || self->Interactor == nullptr) return;
  const int x = self->Interactor->GetEventPosition()[0], y = self->Interactor->GetEventPosition()[1];
  // ComputeInteractionState refines the state it finds by what is picked; Moving is the state that
  // lets it choose the part under the pointer.
  rep->SetInteractionState(vtkImplicitPlaneRepresentation::Moving);
  if (rep->ComputeInteractionState(x, y) == vtkImplicitPlaneRepresentation::Outside) return;
  // With the focus grabbed, the moves and the release come to this widget even when the pointer
  // leaves the plane.
  self->GrabFocus(self->EventCallbackCommand);
  self->WidgetState = vtkImplicitPlaneWidget2::Active;
  double e[2] = {double(x), double(y)};
  rep->StartWidgetInteraction(e);
  // Stops the press from also reaching the interactor style, which would start a band or turn the
  // camera.
  self->EventCallbackCommand->SetAbortFlag(1);
  self->StartInteraction();
}

void vtkImplicitPlaneWidget2withContextMenu::RightRelease(vtkAbstractWidget* w) {
  auto* self = static_cast<vtkImplicitPlaneWidget2withContextMenu*>(w);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(self->WidgetRep);
  // Skips a release whose press did not take hold of the plane.
  if (rep == nullptr || rep->GetInteractionState() == vtkImplicitPlaneRepresentation::Outside) return;
  double e[2] = {0, 0};
  rep->EndWidgetInteraction(e);
  // The drag is finished and the focus given back before the menu opens, so the menu does not run
  // while this widget still holds the events.
  self->WidgetState = vtkImplicitPlaneWidget2::Start;
  self->ReleaseFocus();
  if (PlaneWidget* owner = self->owner_; owner != nullptr && owner->menuId() != 0 && owner->showMenu && self->Interactor)
    owner->showMenu(owner->menuId(), self->Interactor->GetEventPosition()[0], self->Interactor->GetEventPosition()[1]);
  self->EventCallbackCommand->SetAbortFlag(1);
  self->EndInteraction();
  // Sent after the menu call returns, so observers added with addEndInteractionObserver hear of a
  // right drag too.
  self->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
  // owner_ is read again instead of being carried over from the menu call, because ~PlaneWidget
  // sets it to null.
  if (PlaneWidget* owner = self->owner_) owner->renderNow();
}

PlaneWidget::PlaneWidget(const std::array<double, 6>& box, vtkRenderWindowInteractor* interactor,
                         std::function<void()> render, const std::string& styleName, const StyleSettings& settings)
    : widget_(vtkSmartPointer<vtkImplicitPlaneWidget2withContextMenu>::New()), render_(std::move(render)) {
  auto rep = vtkSmartPointer<BlockableRepresentation>::New();
  rep->SetOrigin((box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2);
  rep->NormalToZAxisOn();
  rep->OutsideBoundsOn();
  rep->SetPlaceFactor(1.0);
  double placed[6];
  // Each side is widened by one and a half times the extent, so the plane can be moved well clear
  // of the model: 0 to 10 becomes -15 to 25. The place factor of 1 keeps that box unscaled.
  for (int a = 0; a < 3; ++a) {
    const double lo = box[2 * a], hi = box[2 * a + 1], d = hi - lo;
    placed[2 * a] = lo - 1.5 * d;
    placed[2 * a + 1] = hi + 1.5 * d;
  }
  rep->PlaceWidget(placed);
  widget_->SetInteractor(interactor);
  // Must come before applyStyle, which fetches the representation from the widget.
  widget_->SetRepresentation(rep);
  applyStyle(kDimmed, styleName, settings);
  widget_->setOwner(this);
}

PlaneWidget::~PlaneWidget() {
  // Cleared first, so that a widget kept alive by another VTK reference does not call back into a
  // destroyed owner.
  widget_->setOwner(nullptr);
  widget_->Off();
}

void PlaneWidget::applyStyle(int state, const std::string& styleName, const StyleSettings& settings) {
  const Style s(settings, styleName, state);
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(widget_->GetRepresentation());
  auto color = [](vtkProperty* p, const std::array<double, 3>& c) { p->SetColor(c[0], c[1], c[2]); };
  rep->SetTubing(s.getInt("Tubing"));
  rep->SetDrawPlane(s.getInt("PlaneVisible"));
  rep->SetScaleEnabled(1);
  rep->GetPlaneProperty()->SetOpacity(s.getDouble("PlaneOpacity"));
  color(rep->GetPlaneProperty(), s.getColor("PlaneColor"));
  color(rep->GetNormalProperty(), s.getColor("NormalColor"));
  color(rep->GetEdgesProperty(), s.getColor("EdgeColor"));
  rep->GetEdgesProperty()->SetLineWidth(1.5f);
  // Keeps the outline box from being dragged; only the plane and its normal are meant to move.
  rep->SetOutlineTranslation(0);
  color(rep->GetOutlineProperty(), s.getColor("OutlineColor"));
  // The selected outline is hidden as well, or the box would appear as soon as it was highlighted.
  if (s.getInt("OutlineVisible") == 0) {
    rep->GetOutlineProperty()->SetOpacity(0);
    rep->GetSelectedOutlineProperty()->SetOpacity(0);
  }
  rep->GetSelectedPlaneProperty()->SetOpacity(s.getDouble("SelectedPlaneOpacity"));
  color(rep->GetSelectedPlaneProperty(), s.getColor("SelectedPlaneColor"));
  color(rep->GetSelectedNormalProperty(), s.getColor("SelectedNormalColor"));
  color(rep->GetSelectedOutlineProperty(), s.getColor("SelectedOutlineColor"));
}

void PlaneWidget::enable() {
  widget_->On();
  enabled_ = true;
  renderNow();
}

void PlaneWidget::disable() {
  widget_->Off();
  enabled_ = false;
  renderNow();
}

// The blocker gets the display point and the picked world point and returns true to refuse the
// pick. An empty function turns the check off.
void PlaneWidget::setPressBlocker(std::function<bool(int x, int y, const double* at)> blocker) {
  if (auto* rep = dynamic_cast<BlockableRepresentation*>(widget_->GetRepresentation())) rep->blocker = std::move(blocker);
}

void PlaneWidget::toggle() { enabled_ ? disable() : enable(); }

void PlaneWidget::addEndInteractionObserver(vtkCommand* command) {
  widget_->AddObserver(vtkCommand::EndInteractionEvent, command, 0);
}

void PlaneWidget::removeObserver(vtkCommand* command) { widget_->RemoveObserver(command); }

// UpdatePlacement brings the drawn parts in line with the new origin and normal. Passing render as
// false lets a caller make further changes before drawing once.
void PlaneWidget::setPlane(vtkPlane* plane, bool render) {
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(widget_->GetRepresentation());
  rep->SetOrigin(plane->GetOrigin());
  rep->SetNormal(plane->GetNormal());
  rep->UpdatePlacement();
  if (render) renderNow();
}

// The counterpart of setPlane: it overwrites the caller's plane with the widget's current normal
// and origin.
void PlaneWidget::readPlane(vtkPlane* plane) const {
  auto* rep = vtkImplicitPlaneRepresentation::SafeDownCast(widget_->GetRepresentation());
  plane->SetNormal(rep->GetNormal());
  plane->SetOrigin(rep->GetOrigin());
}

// The normal stays at vtkPlane's default (0, 0, 1), which matches the widget's starting plane. The
// box 0, 10, 0, 20, -5, 5 gives the origin (5, 10, 0).
vtkSmartPointer<vtkPlane> makeCentredPlane(const std::array<double, 6>& box) {
  auto plane = vtkSmartPointer<vtkPlane>::New();
  plane->SetOrigin((box[0] + box[1]) / 2, (box[2] + box[3]) / 2, (box[4] + box[5]) / 2);
  return plane;
}

// Extracting keeps whole cells and leaves a ragged edge, while clipping cuts the cells at the
// surface. In both, inside keeps the side where the function is negative: for a plane at z = 5
// with normal +z, that is z below 5.
vtkSmartPointer<vtkAlgorithm> makeDataSetClipFilter(bool extract, vtkImplicitFunction* function, bool inside) {
  if (extract) {
    auto f = vtkSmartPointer<vtkExtractGeometry>::New();
    f->SetImplicitFunction(function);
    f->SetExtractInside(inside);
    return f;
  }
  auto f = vtkSmartPointer<vtkClipDataSet>::New();
  f->SetClipFunction(function);
  f->SetInsideOut(inside);
  // Also produces the part cut away, as a second output, so both halves can be shown from one
  // filter.
  f->GenerateClippedOutputOn();
  return f;
}

// The same choice for surfaces, with the same meaning of inside; here the output remains poly
// data.
vtkSmartPointer<vtkAlgorithm> makePolyDataClipFilter(bool extract, vtkImplicitFunction* function, bool inside) {
  if (extract) {
    auto f = vtkSmartPointer<vtkExtractPolyDataGeometry>::New();
    f->SetImplicitFunction(function);
    f->SetExtractInside(inside);
    return f;
  }
  auto f = vtkSmartPointer<vtkClipPolyData>::New();
  f->SetClipFunction(function);
  f->SetInsideOut(inside);
  f->GenerateClippedOutputOn();
  return f;
}

}  // namespace kv::visual
