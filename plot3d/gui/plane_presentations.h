#pragma once
// The presentations on a user-placed plane: the cut plane, which clips the colour map, the
// geometry and the mesh on one side and closes the cut with coloured or meshed cut faces, and
// the slices, a stack of parallel planes coloured by a field quantity. Both share the plane,
// its widget in the 3D view and the plane rows of the presentations pane.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <vtkCommand.h>
#include <vtkCutter.h>
#include <vtkPlane.h>

#include "plot3d/gui/plane_holder.h"
#include "plot3d/gui/presentations.h"
#include "plot3d/present/plane_cuts.h"

namespace kv::visual {
class PlaneWidget;
}

namespace kv::plot3d {

inline constexpr unsigned kPlaneMenu = 1348;
inline constexpr unsigned kNormalAxisLabel = 35826, kNormalAxisOptions = 35827, kOriginAxisGroup = 35828,
                          kCutModeLabel = 35830, kCutModeOptions = 35831, kPlaneGroup = 35832, kOriginAxisLabel = 35833,
                          kOriginGroup = 35834, kNormalXLabel = 35835, kOriginXLabel = 35838, kSpacingLabel = 35841,
                          kSliceWidgetLabel = 35844, kCutWidgetLabel = 35845, kKeptSideLabel = 35846,
                          kKeptSideOptions = 31762;

class PresentationWithPlane : public PresentationVTK, public PlaneHolder {
public:
  PresentationWithPlane(PresentationManagerVTK& manager, int kind);
  ~PresentationWithPlane() override;

  bool needsBuild() const override { return plane_ == nullptr; }
  /// The plane through the centre of the model's box (kept over hiding, not over a reset), the
  /// widget on the first build.
  void build() override;
  void clearActors() override;
  void refreshIfVisible() override;
  virtual void refreshPane();
  virtual void planeFromWidget();
  virtual void planeToWidget();
  virtual std::string widgetStyleName() const { return "Plot3D.PlaneWidget"; }

  int axisOfNormal() const;
  void setNormalAxis(int axis);
  void setOriginCoordinate(int axis, double value);
  void showPlaneActors(bool on);
  void clearPlaneActors();
  void toggleWidget();
  void setWidgetOn(bool on);
  bool isWidgetOn() const;
  /// The plane as its origin and normal (metres); the default plane before a build.
  PlacedPlane placedPlane() const override;
  /// Moves the plane and its widget (nothing before a build).
  void setPlacedPlane(const PlacedPlane& plane) override;
  bool planeWidgetOn() const override { return isWidgetOn(); }
  void setPlaneWidgetOn(bool on) override { setWidgetOn(on); }
  vtkPlane* plane() const { return plane_; }
  visual::PlaneWidget* widget() const { return widget_.get(); }

  struct PlaneActor {
    vtkSmartPointer<vtkActor> actor;
    PresentationVTK* source;
    VtkEntity* entity;
  };
  const std::vector<PlaneActor>& planeActors() const { return planeActors_; }

protected:
  void fillPlaneItems(ui::PropertyGridBuilder& builder);
  /// True when the property was a plane row.
  bool onPlaneItem(ui::CPropertiesPane& pane, ui::PropertyItem& property);
  /// The source actor's pipeline input at the source's cut insertion point (or its data).
  static bool cutterInput(vtkCutter* cutter, PresentationVTK& source, vtkActor* actor);

  vtkSmartPointer<vtkPlane> plane_;
  std::unique_ptr<visual::PlaneWidget> widget_;
  vtkSmartPointer<vtkCommand> observer_;
  std::vector<PlaneActor> planeActors_;
  int normalAxis_ = 2;
  bool arbitraryPending_ = false;
  bool planeActorsShown_ = false;
};

/// Kind 8. Option = the quantity of the coloured cut faces.
class PresentationCutplane : public PresentationWithPlane {
public:
  explicit PresentationCutplane(PresentationManagerVTK& manager);
  void build() override;
  void refreshIfVisible() override;
  void applyStyle(vtkActor* actor, int state) override;
  void setVisible(bool visible) override;
  void reset(bool notify) override;
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  bool dependsOn(int kind) const override { return kind == kColorBody || kind == kMesh; }
  void onDependencyChanged(int kind, bool fromPane) override;
  bool isPickable() const override { return true; }
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  void planeFromWidget() override;
  void planeToWidget() override;
  std::string widgetStyleName() const override { return "Plot3D.Cutplane"; }

  void setCutting(bool on, bool restyleWidget);
  bool isCutting() const { return cutting_; }
  /// 0 clip along the plane, 1 whole cells on the kept side.
  void setClipMode(int mode);
  int clipMode() const { return clipMode_; }
  void setKeepInside(bool inside);
  bool keepsInside() const { return keepInside_; }
  void toggleKeepInside() { setKeepInside(!keepInside_); }
  bool keepsOtherSide() const override { return !keepInside_; }
  void setKeepsOtherSide(bool other) override { setKeepInside(!other); }
  void buildCutFaces();
  /// Recolours and restyles the cut faces; with notify the plane's observers hear of it.
  void updateCutFaces(bool notify);
  /// A clip filter of the plane for the actor's source data.
  vtkSmartPointer<vtkAlgorithm> makeClipFilter(vtkActor* actor) const;

private:
  bool shown(int kind) const;
  int quantity_ = -1;
  int clipMode_ = 0;
  bool keepInside_ = true;
  bool cutting_ = false;
};

/// Kind 7. Option = the quantity of the slices.
class PresentationSlice : public PresentationWithPlane {
public:
  explicit PresentationSlice(PresentationManagerVTK& manager);
  void build() override;
  void refreshIfVisible() override;
  void applyStyle(vtkActor* actor, int state) override;
  void setVisible(bool visible) override;
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  bool isPickable() const override { return true; }
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  std::string widgetStyleName() const override { return "Plot3D.Slice"; }

  void buildSlices();
  void setSliceValues(vtkCutter* cutter) const;
  void updateSpacing();
  double spacing() const { return spacing_; }
  void setSpacing(double metres);

private:
  double defaultSpacing(int divisor) const;
  int quantity_ = -1;
  double spacing_ = -1;  ///< below 0 until the first build chooses the default
  bool legendShown_ = true;
  bool colourMapWasShown_ = false;
  LegendHold legend_;
};

}  // namespace kv::plot3d
