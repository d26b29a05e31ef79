/*
 * Turns a right click on a legend into a callback and a context menu. The press handler accepts
 * only clicks that start on the bar and takes the event focus; the release handler reports the
 * index and shows the menu if the button also comes up on the bar. pressed_ ties the two together,
 * so a release without an accepted press does nothing.
 */
#include "plot3d/gui/legend_widget.h"

#include <vtkCallbackCommand.h>
#include <vtkCommand.h>
#include <vtkObjectFactory.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkScalarBarActor.h>
#include <vtkWidgetCallbackMapper.h>
#include <vtkWidgetEvent.h>

#include "platform/doc/command.h"
#include "platform/gui/frames.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::plot3d {

vtkStandardNewMacro(LegendRepresentation);

void LegendRepresentation::SetScalarBarActor(vtkScalarBarActor* actor) {
  if (ScalarBarActor == actor) return;
  // Holds the old bar alive: the macro drops the representation's reference, yet the orientation
  // is read from it afterwards.
  vtkSmartPointer<vtkScalarBarActor> old = ScalarBarActor;
  vtkSetObjectBodyMacro(ScalarBarActor, vtkScalarBarActor, actor);
  if (actor && old) actor->SetOrientation(old->GetOrientation());
}

vtkStandardNewMacro(LegendWidget);

LegendWidget::LegendWidget() {
  CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonPressEvent, vtkWidgetEvent::AddPoint, this, LegendWidget::onRightPress);
  CallbackMapper->SetCallbackMethod(vtkCommand::RightButtonReleaseEvent, vtkWidgetEvent::AddFinalPoint, this,
                                    LegendWidget::onRightRelease);
}

LegendWidget::~LegendWidget() { callback_ = nullptr; }

void LegendWidget::CreateDefaultRepresentation() {
  if (!WidgetRep) WidgetRep = LegendRepresentation::New();
}

// Fills position even when the answer is false; asking also updates the representation's
// interaction state.
bool LegendWidget::eventInside(double position[2]) {
  const int* at = Interactor->GetEventPosition();
  position[0] = at[0], position[1] = at[1];
  return WidgetRep && WidgetRep->ComputeInteractionState(at[0], at[1]) != vtkBorderRepresentation::Outside;
}

void LegendWidget::onRightPress(vtkAbstractWidget* w) {
  auto* self = static_cast<LegendWidget*>(w);
  double position[2];
  if (!self->eventInside(position)) return;
  self->GrabFocus(self->EventCallbackCommand);
  self->pressed_ = true;
  self->WidgetState = vtkBorderWidget::Start;
  self->WidgetRep->StartWidgetInteraction(position);
  // Stops the press from reaching observers of lower priority, such as the interactor style.
  self->EventCallbackCommand->SetAbortFlag(1);
  self->StartInteraction();
}

void LegendWidget::onRightRelease(vtkAbstractWidget* w) {
  auto* self = static_cast<LegendWidget*>(w);
  if (!self->pressed_) return;
  self->pressed_ = false;
  double position[2];
  const bool inside = self->eventInside(position);
  // The press grabbed the mouse: let it go wherever the button comes up.
  self->ReleaseFocus();
  // Dragging off the bar before letting go cancels the click: no callback, no menu, and the event
  // is not aborted.
  if (!inside) {
    self->EndInteraction();
    return;
  }
  self->WidgetRep->EndWidgetInteraction(position);
  self->WidgetState = vtkBorderWidget::Start;
  if (self->callback_) self->callback_(self->index_);
  self->showContextMenu(static_cast<int>(position[0]), static_cast<int>(position[1]));
  self->EventCallbackCommand->SetAbortFlag(1);
  self->EndInteraction();
  self->InvokeEvent(vtkCommand::EndInteractionEvent, nullptr);
  self->Render();
}

void LegendWidget::showContextMenu(int x, int y) {
  // Without a canvas or with the default menu id of -1 the legend simply has no menu.
  if (!canvas_ || menuId_ < 0) return;
  visual::CViewVTK& window = canvas_->view();
  // The cast goes through QWidget to reach the command interface at run time; owner is null if the
  // view does not implement it.
  auto* owner = dynamic_cast<kv::doc::CommandTarget*>(static_cast<QWidget*>(&window));
  kv::gui::PopupMenu menu(static_cast<unsigned>(menuId_), owner);
  if (!menu.Loaded()) return;
  const auto d = canvas_->toDisplay(x, y);
  menu.Track(window.mapToGlobal(QPoint(d[0], d[1])));
}

}  // namespace kv::plot3d
