/*
 * Shows, hides and restyles a presentation's actors, which are built lazily and kept in a map
 * under their entities. A pane choice goes through onVisibilityChoice to setVisible, which builds
 * if needed, styles each actor by its entity's state and puts it on the canvas. The visible flag
 * records whether the actors are on the canvas, so they must come off before the map is emptied.
 */
#include "plot3d/gui/presentation.h"

#include "plot3d/gui/pane_groups.h"

#include <vtkProperty.h>

#include "common/resource_texts.h"
#include "plot3d/gui/presentation_manager.h"

namespace kv::plot3d {

void applyMaterial(vtkActor* actor, const visual::Style& style) {
  vtkProperty* p = actor->GetProperty();
  p->SetAmbient(style.getDouble("Ambient"));
  p->SetDiffuse(style.getDouble("Diffuse"));
  p->SetSpecular(style.getDouble("Specular"));
  p->SetSpecularPower(style.getDouble("SpecularPower"));
  p->SetOpacity(style.getDouble("Opacity"));
  p->SetInterpolationToPhong();
}

void PresentationVTK::reset(bool notify) {
  for (auto& [entity, actor] : actors_) manager_.canvas().removeProp(actor);
  actors_.clear();
  // Set directly, because setVisible(false) could call build() again when the map is empty.
  visible_ = false;
  if (notify) {
    rollbackSettings();
    manager_.host().refreshPresentationsPane(true);
  }
}

void PresentationVTK::applyStyle(vtkActor* actor, int state) {
  applyMaterial(actor, visual::Style(manager_.styleSettings(), "Canvas.Material", state));
}

bool PresentationVTK::applyVisibility(vtkActor* actor, int state) {
  const bool on = state != kHidden;
  // Touches neither the canvas nor the map, so a hidden entity keeps its actor.
  actor->SetVisibility(on);
  return on;
}

void PresentationVTK::restyle() {
  for (auto& [entity, actor] : actors_) applyStyle(actor, entity->state);
}

void PresentationVTK::setVisible(bool visible) {
  if (visible == visible_) return;
  if (needsBuild()) build();
  if (visible) {
    for (auto& [entity, actor] : actors_) {
      // Styled on every show, since refreshIfVisible skips hidden presentations and states may
      // have changed meanwhile.
      applyStyle(actor, entity->state);
      manager_.canvas().addProp(actor);
    }
  } else {
    for (auto& [entity, actor] : actors_) manager_.canvas().removeProp(actor);
  }
  visible_ = visible;
}

std::string PresentationVTK::name() const { return common::GetLine(common::LoadResString(kPresentationNames), kind_); }

void PresentationVTK::fillPane(ui::CPropertiesPane&, ui::PropertyGridBuilder& builder) { addVisibilityChoice(builder, visible_); }

void PresentationVTK::onVisibilityChoice(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  // Data ids 572944 to 572959 all divide by 16 to 35809, the visibility label; other rows are
  // ignored.
  if (rowLabel(property) != kVisibilityLabel) return;
  switch (ui::GetPropertyOptionIndex(property)) {
    case 0:
      setVisible(true);
      pane.PostRefresh(true, 0);
      break;
    case 1:
      setVisible(false);
      pane.PostRefresh(true, 0);
      break;
    case 2:
      manager_.showOnly(*this);
      setVisible(true);
      pane.PostRefresh(false, 0);
      break;
    default: break;
  }
}

void PresentationVTK::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  onVisibilityChoice(pane, property);
  manager_.canvas().render();
}

void PresentationVTK::rebuild(bool render) {
  const bool was = visible_;
  // Must precede clearActors, which by default only empties the map and would leave the old actors
  // on the canvas. A presentation that was hidden stays unbuilt until it is next shown.
  setVisible(false);
  clearActors();
  if (was) setVisible(true);
  if (render) manager_.canvas().render();
}

VtkEntity* PresentationVTK::findEntity(vtkProp* prop) const {
  for (const auto& [entity, actor] : actors_)
    if (actor.GetPointer() == prop) return entity;
  return nullptr;
}

}  // namespace kv::plot3d
