/*
 * Decides how sketch entities look, what clicks and rubber bands select, and how view flags
 * survive a rebuild. The look functions depend on their arguments alone and return a default Look
 * for anything that should not show. Selection goes through SketchModel: the entities are changed
 * first, then at most one label is published per click or band. EntityStates is captured before
 * the entities are rebuilt and restored afterwards, matching them by dimension and index, so it
 * relies on their order staying the same.
 */
#include "view3d/sketch3d/rules.h"

#include "view3d/sketch3d/sketch_model.h"

namespace kv::sketch3d {

const char* StyleNameOf(int kind) {
  switch (kind) {
    case kSpacingKind: return "Sketch3d.Spacing";
    case kAutoSpacingKind: return "Sketch3d.AutoSpacing";
    case kVertexKind: return "Sketch3d.Vertex";
    case kEdgeKind: return "Sketch3d.Edge";
    case kEdgeTriangKind: return "Sketch3d.EdgeTriang";
    case kFaceMeshedKind:
    case kFaceKind: return "Sketch3d.Face";
    case kBodyKind: return "Sketch3d.Body";
    // The kind -1 of a hidden Look ends here too, so callers get an empty string and not a null
    // pointer.
    default: return "";
  }
}

namespace {
// Hidden entities all yield the same default Look whatever their kind, so comparing two hidden
// looks finds no difference.
Look Plain(int state, int kind) {
  if (state == kHidden) return {};
  Look l;
  l.visible = true;
  l.kind = kind;
  l.state = state;
  return l;
}
}  // namespace

Look VertexLook(int state) { return Plain(state, kVertexKind); }
Look EdgeLook(int state) { return Plain(state, kEdgeKind); }
Look EdgeMeshLook(int state, int meshLevel) { return meshLevel >= 1 ? Plain(state, kEdgeTriangKind) : Look{}; }
Look SpacingLook(int state, bool showSpacing, bool hasSpacing) {
  return showSpacing && hasSpacing ? Plain(state, kSpacingKind) : Look{};
}

Look FaceLook(int state, bool faceMeshed, int meshLevel, int tank) {
  Look l = Plain(state, FaceShowsMesh(faceMeshed, meshLevel) ? kFaceMeshedKind : kFaceKind);
  // Set only on a visible look, so that a hidden face still equals the default Look.
  if (l.visible) l.styleOpacity = tank == 1;
  return l;
}

Look BodyLook(int state, int meshLevel, int tank, bool clipping) {
  if (meshLevel != 3) return {};
  Look l = Plain(state, kBodyKind);
  if (!l.visible) return l;
  // With tank 0 and clipping on, both flags stay false, which gives the opaque cut volume.
  if (tank != 0 || !clipping) {
    l.wireframe = true;
    l.styleOpacity = tank != 0;
  }
  return l;
}

// ---- clicks and bands ----------------------------------------------------------------------

EntityId ClickSelection::select(SketchModel& model, EntityId picked, bool ctrl) {
  SketchEntity* entity = model.entity(picked);
  // Both selected flags must be read before clearSelection wipes them; they decide whether this
  // click moves on to the body.
  const bool wasSelected = entity && entity->selected;
  SketchEntity* body = entity && entity->dimension == 2 ? entity->incidentBody(model, true) : nullptr;
  const bool bodySelected = body && body->selected;
  if (!ctrl) {
    model.clearSelection();
    // Only a face hands its selection on to its body; a second click on anything else keeps it.
    bodyMode_ = wasSelected && !bodySelected && body != nullptr;
  }
  // A Ctrl click leaves bodyMode_ alone, so in body mode a Ctrl click on an edge or vertex has no
  // body as target and changes nothing.
  SketchEntity* target = bodyMode_ ? body : entity;
  if (!target) return {};
  const bool on = !(ctrl && target->selected);
  target->setSelected(model, on, false);
  if (!target->name.empty()) model.publishLabel(target->name, target->dimension, kLabelSelect);
  return target->id();
}

std::optional<std::pair<int, std::string>> BandLabel(const std::array<std::set<std::string>, 4>& names) {
  // With faces "a" and "b" and edges all named "c", dimension 2 holds two names and is passed
  // over, and the result is {1, "c"}.
  for (int d = 3; d >= 0; --d)
    if (names[static_cast<std::size_t>(d)].size() == 1) return std::pair{d, *names[static_cast<std::size_t>(d)].begin()};
  return std::nullopt;
}

std::optional<std::pair<int, std::string>> BandSelect(SketchModel& model, const std::vector<EntityId>& picked, bool windowMode,
                                                      bool ctrl, const std::function<bool(EntityId)>& inside) {
  if (!ctrl) model.clearSelection();
  std::array<std::set<std::string>, 4> names;
  std::vector<int> touched;
  for (EntityId id : picked) {
    SketchEntity* e = model.entity(id);
    if (!e) continue;
    if (windowMode && !inside(id)) continue;
    e->setSelected(model, true, false);
    if (!e->name.empty()) names[static_cast<std::size_t>(e->dimension)].insert(e->name);
    if (e->dimension == 2)
      if (SketchEntity* b = e->incidentBody(model, true)) touched.push_back(b->index);
  }
  // Bodies wait until every picked entity is handled. One body can be listed once per touched
  // face; the selected test skips it after it has been taken, or when it was picked directly.
  for (int b : touched) {
    SketchEntity& body = model.at(3, static_cast<std::size_t>(b));
    if (body.selected) continue;
    bool take = true;
    // A single face outside the window rejects the body, even if the band never touched that face.
    if (windowMode)
      for (int f : model.partsOfBody(b, 2)) take = take && inside({2, f});
    if (!take) continue;
    body.setSelected(model, true, false);
    if (!body.name.empty()) names[3].insert(body.name);
  }
  auto label = BandLabel(names);
  if (label) model.publishLabel(label->second, label->first, kLabelSelect);
  return label;
}

// ---- kept entity states --------------------------------------------------------------------

EntityStates EntityStates::capture(SketchModel& model) {
  EntityStates s;
  for (int d = 0; d <= 3; ++d) {
    auto& out = s.flags[static_cast<std::size_t>(d)];
    for (std::size_t i = 0; i < model.count(d); ++i) {
      const SketchEntity& e = model.at(d, i);
      EntityFlags f;
      f.visible = e.state != kHidden;
      // Flags of a hidden entity stay false, so equal captures do not depend on leftover selection
      // or hover.
      if (f.visible) {
        f.selected = e.selected;
        f.hovered = d < 3 && e.hovered;
        f.tank = d == 3 && e.tank == 1;
      }
      out.push_back(f);
    }
  }
  return s;
}

void EntityStates::restore(SketchModel& model) const {
  const auto& bodies = flags[3];
  // Both bounds matter: with 5 recorded and 7 rebuilt bodies the last 2 are left alone, with 3
  // rebuilt the last 2 records are dropped.
  for (std::size_t i = 0; i < bodies.size() && i < model.count(3); ++i) {
    SketchEntity& b = model.at(3, i);
    const EntityFlags& f = bodies[i];
    if (f.visible) {
      b.reveal(model);
      model.setBodyTank(static_cast<int>(i), f.tank ? 1 : 0);
      b.setSelected(model, f.selected, false);
      b.setHovered(model, f.hovered);
    } else {
      model.showBody(static_cast<int>(i), false);
    }
  }
  // Runs after the bodies, so the recorded selection of each visible face, edge and vertex is
  // written last.
  for (int d = 2; d >= 0; --d) {
    const auto& list = flags[static_cast<std::size_t>(d)];
    for (std::size_t i = 0; i < list.size() && i < model.count(d); ++i) {
      if (!list[i].visible) continue;
      SketchEntity& e = model.at(d, i);
      e.setSelected(model, list[i].selected, false);
      if (d == 2) e.setHovered(model, list[i].hovered);
    }
  }
}

}  // namespace kv::sketch3d
