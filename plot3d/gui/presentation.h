#pragma once
// The base of the 3D results' presentations: one actor per drawn model entity, kept under its
// entity; showing and hiding them on the canvas, restyling by the entities' display states,
// resetting after a failed build, the visibility row of the presentations pane and the places
// where a cut plane enters the actors' pipelines.

#include "plot3d/context/plot_context.h"

#include <map>
#include <string>

#include <vtkActor.h>
#include <vtkProp.h>
#include <vtkSmartPointer.h>

#include "model/sketch/style_settings.h"
#include "plot3d/context/vtk_entity.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::visual {
class VtkCanvas;
}

namespace kv::plot3d {

class PresentationManagerVTK;

/// Presentation kinds.
enum PresentationKind : int {
  kGeometry = 0, kMesh = 1, kColorMap = 2, kVector = 3, kScatter = 4, kIsoSurface = 5,
  kStreamLine = 6, kSlice = 7, kCutplane = 8, kColorBody = 9
};

/// Where a filter enters the chain in front of an actor's mapper: 0 nowhere, 1 in front of the
/// named stage, 2 behind it, 3 in front of the mapper, 4 at the source.
struct InsertionPoint {
  int mode = 3;
  std::string stage;
};

/// What presentations draw into: the view's canvas.
class PresentationCanvas {
public:
  virtual ~PresentationCanvas() = default;
  virtual void addProp(vtkProp* prop) = 0;
  virtual void removeProp(vtkProp* prop) = 0;
  virtual void render() = 0;
  virtual const visual::StyleSettings& styleSettings() const = 0;
  /// The VTK canvas the legends draw on; null for a canvas without one.
  virtual visual::VtkCanvas* vtkCanvas() { return nullptr; }
};

/// Sets ambient, diffuse, specular, specular power and opacity of the style and Phong shading.
void applyMaterial(vtkActor* actor, const visual::Style& style);

/// The pane's item step of the presentations pane (data id = label id x 16 + the group's place:
/// nine groups need more places than a step of 8 holds).
inline constexpr int kPresentationItemStep = 16;
inline constexpr unsigned kVisibilityLabel = 35809, kVisibilityOptions = 35847, kPresentationNames = 35808;
/// What a refused entry in a pane says: not positive, too large, too small, outside its bounds.
inline constexpr unsigned kNotPositiveMessage = 30024, kTooLargeMessage = 30037, kTooSmallMessage = 30038,
                          kOutOfBoundsMessage = 30033;

class PresentationVTK {
public:
  PresentationVTK(PresentationManagerVTK& manager, int kind) : manager_(manager), kind_(kind) {}
  virtual ~PresentationVTK() = default;
  PresentationVTK(const PresentationVTK&) = delete;
  PresentationVTK& operator=(const PresentationVTK&) = delete;

  /// Makes the actors for the current data and settings into the map (not onto the canvas).
  virtual void build() = 0;
  virtual void clearActors() { actors_.clear(); }
  virtual void refreshIfVisible() {
    if (visible_) restyle();
  }
  /// Actors off the canvas, the map emptied, hidden; with notify the committed settings back
  /// and the pane refreshed.
  virtual void reset(bool notify);
  virtual void applyStyle(vtkActor* actor, int state);
  /// HIDDEN switches the actor off (false), any other state on.
  virtual bool applyVisibility(vtkActor* actor, int state);
  virtual void restyle();
  virtual void onTemperatureUnitChanged(int) {}
  virtual void setVisible(bool visible);
  int kind() const { return kind_; }
  bool isVisible() const { return visible_; }
  virtual bool needsBuild() const { return actors_.empty(); }
  virtual int option() const { return 0; }
  virtual void selectOption(int) {}
  virtual InsertionPoint clipInsertionPoint() const { return clip_; }
  virtual InsertionPoint cutInsertionPoint() const { return cut_; }
  virtual bool dependsOn(int) const { return false; }
  virtual void onDependencyChanged(int, bool) {}
  virtual bool isPickable() const { return false; }
  virtual void commitSettings() {}
  virtual void rollbackSettings() {}
  /// The visibility row; derived kinds add theirs after it.
  virtual void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder);
  /// Handles the visibility row; renders.
  virtual void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property);

  /// The caption: line kind of the presentation names.
  std::string name() const;
  void onVisibilityChoice(ui::CPropertiesPane& pane, ui::PropertyItem& property);
  /// The label of one of this presentation's rows (its data id by the step).
  static unsigned rowLabel(const ui::PropertyItem& property) { return property.Data() / kPresentationItemStep; }
  void rebuild(bool render);
  VtkEntity* findEntity(vtkProp* prop) const;
  const std::map<VtkEntity*, vtkSmartPointer<vtkActor>>& actors() const { return actors_; }
  PresentationManagerVTK& manager() const { return manager_; }

protected:
  std::map<VtkEntity*, vtkSmartPointer<vtkActor>> actors_;
  InsertionPoint clip_, cut_;

private:
  PresentationManagerVTK& manager_;
  int kind_;
  bool visible_ = false;
};

}  // namespace kv::plot3d
