/*
 * Works out the display state of each entity from its own flags and from the bodies next to it.
 * The setters change a flag and call updateState, which gets the adjacent bodies from the model
 * and writes the state. Faces add dimming and the enclosure flag to the common rules, and bodies
 * pass a change of selection on to their faces. Since faces read their bodies' flags, a body must
 * be changed before its faces are updated.
 */
#include "view3d/sketch3d/sketch_entity.h"

#include <vtkPointSource.h>
#include <vtkPolyData.h>
#include <vtkUnstructuredGrid.h>

#include "view3d/sketch3d/sketch_model.h"

namespace kv::sketch3d {

SketchEntity::SketchEntity(std::string n, int d, int i) : dimension(d), index(i), name(std::move(n)) {}

vtkPointSource* SketchEntity::pointSource() const { return vtkPointSource::SafeDownCast(data); }
vtkPolyData* SketchEntity::polyData() const { return vtkPolyData::SafeDownCast(data); }
vtkUnstructuredGrid* SketchEntity::grid() const { return vtkUnstructuredGrid::SafeDownCast(data); }

SketchEntity* SketchEntity::incidentBody(SketchModel& model, bool shownFlag) {
  if (dimension == 3) return shown == shownFlag ? this : nullptr;
  if (dimension < 0 || dimension > 2 || !model.isValidIndex(dimension, index)) return nullptr;
  SketchEntity* found = nullptr;
  for (int b : model.bodiesAround(dimension, index)) {
    SketchEntity& body = model.at(3, static_cast<std::size_t>(b));
    // Later matches overwrite earlier ones. For a face between bodies 1 and 4, listed in that
    // order and both shown, true gives body 4 and false gives null.
    if (body.shown == shownFlag) found = &body;
  }
  return found;
}

void SketchEntity::updateState(SketchModel& model, bool quick) {
  if (quick) {
    state = selected ? kSelect : kNormal;
    return;
  }
  if (!incidentBody(model, true)) {
    state = kHidden;
    // The flags are dropped with the visibility, so an entity that is shown again comes back
    // normal.
    selected = hovered = false;
    return;
  }
  state = selected ? kSelect : hovered ? kHover : kNormal;
}

void SketchEntity::reveal(SketchModel& model) {
  if (state != kHidden) return;
  if (SketchEntity* body = incidentBody(model, false)) model.showBody(body->index, true);
}

bool SketchEntity::setSelected(SketchModel& model, bool on, bool quiet) {
  if (on == selected || state == kHidden) return false;
  selected = on;
  // A quiet change takes the quick path, which skips the body lookup and ignores hover.
  updateState(model, quiet);
  return true;
}

void SketchEntity::setHovered(SketchModel& model, bool on) {
  if (on == hovered) return;
  hovered = on;
  updateState(model, false);
}

template <int D>
void SketchEntityN<D>::updateState(SketchModel& model, bool quick) {
  if constexpr (D != 2) {
    SketchEntity::updateState(model, quick);
  } else {
    if (quick) {
      state = selected ? kSelect : kNormal;
      return;
    }
    std::vector<SketchEntity*> shownBodies;
    if (model.isValidIndex(2, index))
      for (int b : model.bodiesAround(2, index)) {
        SketchEntity& body = model.at(3, static_cast<std::size_t>(b));
        if (body.shown) shownBodies.push_back(&body);
      }
    state = shownBodies.empty() ? kHidden : selected ? kSelect : hovered ? kHover : kNormal;
    // Starts at 1 and falls to 0 at the first shown body that is no enclosure, so a face between
    // an enclosure and a plain body gets 0.
    tank = 1;
    for (SketchEntity* body : shownBodies) {
      // Only a normal face is dimmed; a selected or hovered one keeps its state.
      if (state == kNormal && body->selected) state = kDimmed;
      if (body->tank == 0) tank = 0;
    }
    if (state == kHidden) selected = hovered = false;
  }
}

template <int D>
bool SketchEntityN<D>::setSelected(SketchModel& model, bool on, bool quiet) {
  if constexpr (D != 3) {
    return SketchEntity::setSelected(model, on, quiet);
  } else {
    if (on == selected || !shown) return false;
    bool changed = false;
    if (state != kHidden) {
      selected = on;
      updateState(model, false);
      changed = true;
    }
    if (!quiet)
      for (int f : model.partsOfBody(index, 2)) model.at(2, static_cast<std::size_t>(f)).updateState(model, false);
    return changed;
  }
}

// The member templates are defined in this source file, so other sources can link only to the four
// dimensions instantiated here.
template class SketchEntityN<0>;
template class SketchEntityN<1>;
template class SketchEntityN<2>;
template class SketchEntityN<3>;

}  // namespace kv::sketch3d
