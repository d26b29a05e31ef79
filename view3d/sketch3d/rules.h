#pragma once
// The rules of the 3D model window that need no picture: how each entity looks for its state,
// the mesh level, its enclosure flag and clipping (the restyle table); what a click and a
// rubber band select and which label they publish; and the view state a geometry edit keeps
// across the rebuild of the entities.

#include <array>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "view3d/sketch3d/sketch_entity.h"

namespace kv::sketch3d {

class SketchModel;

/// The style kinds of the window's properties ("Sketch3d." + the style name).
enum StyleKind { kSpacingKind, kAutoSpacingKind, kVertexKind, kEdgeKind, kEdgeTriangKind, kFaceMeshedKind, kFaceKind, kBodyKind, kStyleKindCount };
/// The style name of a kind ("Sketch3d.Face" serves both face kinds).
const char* StyleNameOf(int kind);

/// What an actor shows: visible or not and, when visible, the property (kind and state) it
/// takes, whether the style's opacity applies (else opaque) and whether it is a wireframe.
struct Look {
  bool visible = false;
  int kind = -1;
  int state = kNormal;
  bool styleOpacity = false;
  bool wireframe = false;
  bool operator==(const Look&) const = default;
};

Look VertexLook(int state);
Look EdgeLook(int state);
Look EdgeMeshLook(int state, int meshLevel);
Look SpacingLook(int state, bool showSpacing, bool hasSpacing);
/// A face with a mesh shows it (and its triangle edges) from mesh level 2 on; an enclosure
/// face takes the style's opacity.
Look FaceLook(int state, bool faceMeshed, int meshLevel, int tank);
/// Bodies show at mesh level 3 only: an enclosure as a translucent wireframe, any other body
/// as a wireframe while not clipping and as an opaque cut volume while clipping.
Look BodyLook(int state, int meshLevel, int tank, bool clipping);
/// Whether a face is drawn from its mesh rather than its kernel tessellation.
inline bool FaceShowsMesh(bool faceMeshed, int meshLevel) { return faceMeshed && meshLevel > 1; }
/// Whether a body gets an actor at all.
inline bool BodyDrawn(int tank, bool clipping) { return tank != 0 || clipping; }

/// The click rule: a plain click selects the entity alone; a plain click on a selected face
/// selects its body instead, and the next one the face again; Ctrl toggles, acting on bodies
/// while the last plain click went to a body.
class ClickSelection {
public:
  /// Returns the entity whose selection changed hands (none when nothing was a target); a
  /// target with a label publishes it.
  EntityId select(SketchModel& model, EntityId picked, bool ctrl);
  bool bodyMode() const { return bodyMode_; }

private:
  bool bodyMode_ = false;
};

/// The label a rubber band publishes: from bodies down to vertices, the first dimension whose
/// newly selected entities carry exactly one distinct non-empty name.
std::optional<std::pair<int, std::string>> BandLabel(const std::array<std::set<std::string>, 4>& names);

/// Applies a rubber band: picked are the entities the band touched (vertices, edges, faces,
/// bodies); in window mode an entity counts only when inside(id) holds. Without Ctrl the old
/// selection is cleared first. A face's body is selected too (window mode: when all its faces
/// are inside). Returns the label published, if any.
std::optional<std::pair<int, std::string>> BandSelect(SketchModel& model, const std::vector<EntityId>& picked, bool windowMode,
                                                      bool ctrl, const std::function<bool(EntityId)>& inside);

/// The entity flags a geometry edit keeps: per entity, visible, selected, hovered (not for
/// bodies) and enclosure (bodies only); the last three false when not visible.
struct EntityFlags {
  bool visible = false, selected = false, hovered = false, tank = false;
  bool operator==(const EntityFlags&) const = default;
};
struct EntityStates {
  std::array<std::vector<EntityFlags>, 4> flags;
  static EntityStates capture(SketchModel& model);
  /// Puts the flags back onto rebuilt entities (hidden bodies hidden, selections selected);
  /// entities beyond the recorded count keep their fresh state.
  void restore(SketchModel& model) const;
};

}  // namespace kv::sketch3d
