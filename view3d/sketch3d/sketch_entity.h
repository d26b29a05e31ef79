#pragma once
// The display entities of the 3D model window: one per user vertex, edge, face and body of the
// 3D model, holding its display state, its selection, hover and enclosure flags, its label name
// and the VTK data the plotter draws. The state rules live here: an entity none of whose bodies
// is shown is hidden, a face of a selected body is dimmed, a face is an enclosure face when all
// its shown bodies are.

#include <cstdint>
#include <string>

#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"

class vtkObject;
class vtkPointSource;
class vtkPolyData;
class vtkUnstructuredGrid;

namespace kv::geom3d {
class UserEntity;
}

namespace kv::sketch3d {

using kv::visual::kDimmed;
using kv::visual::kHidden;
using kv::visual::kHover;
using kv::visual::kNormal;
using kv::visual::kSelect;

class SketchModel;

/// Names one entity of a sketch model: dimension 0 vertex, 1 edge, 2 face, 3 body; -1 none.
struct EntityId {
  int dimension = -1;
  int index = -1;
  bool none() const { return dimension < 0; }
  bool operator==(const EntityId&) const = default;
  /// The dimension in the low 32 bits, the index in the high 32 bits.
  std::uint64_t packed() const {
    return static_cast<std::uint32_t>(dimension) | (static_cast<std::uint64_t>(static_cast<std::uint32_t>(index)) << 32);
  }
  static EntityId unpack(std::uint64_t v) {
    return {static_cast<int>(static_cast<std::int32_t>(v & 0xFFFFFFFFu)), static_cast<int>(static_cast<std::int32_t>(v >> 32))};
  }
};

class SketchEntity {
public:
  SketchEntity(std::string name, int dimension, int index);
  virtual ~SketchEntity() = default;
  SketchEntity(const SketchEntity&) = default;
  SketchEntity& operator=(const SketchEntity&) = default;

  int dimension;
  int index;
  std::string name;
  int state = kNormal;
  bool selected = false;
  bool hovered = false;
  /// Body: drawn as an enclosure; face: every shown body next to it is one.
  int tank = 0;
  /// Bodies only: the body is displayed at all.
  bool shown = true;
  /// Vertex: vtkPointSource; edge and face: vtkPolyData; body: vtkUnstructuredGrid.
  vtkSmartPointer<vtkObject> data;
  geom3d::UserEntity* userEntity = nullptr;

  EntityId id() const { return {dimension, index}; }
  vtkPointSource* pointSource() const;
  vtkPolyData* polyData() const;
  vtkUnstructuredGrid* grid() const;

  /// quick: only selected or normal; else hidden without a shown body, then selected, hovered
  /// or normal (faces: dimmed next to a selected body, and their enclosure flag).
  virtual void updateState(SketchModel& model, bool quick);
  virtual void setTank(int value) { tank = value; }
  /// A hidden entity asks the model to show one of its bodies.
  void reveal(SketchModel& model);
  /// False when nothing changes (same flag, or hidden; a body: not shown).
  virtual bool setSelected(SketchModel& model, bool on, bool quiet);
  void setHovered(SketchModel& model, bool on);
  /// The last body next to the entity (a body: itself) whose shown flag equals the argument.
  SketchEntity* incidentBody(SketchModel& model, bool shownFlag);
  /// Back to normal unless hidden.
  void resetState() {
    if (state != kHidden) state = kNormal;
  }
};

template <int D>
class SketchEntityN final : public SketchEntity {
public:
  SketchEntityN() : SketchEntity({}, D, -1) {}
  SketchEntityN(std::string n, int i) : SketchEntity(std::move(n), D, i) {}
  void updateState(SketchModel& model, bool quick) override;
  bool setSelected(SketchModel& model, bool on, bool quiet) override;
};

}  // namespace kv::sketch3d
