#pragma once
// The layers of the plane results view and their manager: the sections of the shown field
// regions by the plane drawn as region outlines, section mesh, a colour map of a field
// quantity and equipotential lines (vector and field-line layers draw nothing), each layer
// with its group in the layers pane; the plane view's own ten colour legends, whose ranges
// come from the sections. The manager rebuilds everything when the plane moves.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vtkActor.h>
#include <vtkPlane.h>
#include <vtkSmartPointer.h>

#include "plot3d/gui/color_legend.h"
#include "plot3d/gui/presentation.h"
#include "plot3d/present/plane_sections.h"
#include "ui/gui/panes/properties_pane.h"

namespace kv::plot3d {

class Manager2D;
class PresentationManagerVTK;

/// Layer kinds of the plane view.
enum LayerKind : int { kLayerGeometry = 0, kLayerMesh = 1, kLayerColorMap = 2, kLayerVector = 3, kLayerEquilines = 4, kLayerFieldLines = 5 };

inline constexpr unsigned kLayersPane = 1425, kPlaneProbePane = 1426, kLayerNames = 35819;
/// The pane's item step of the layers pane (data id = label id x 4; the group's data is the kind).
inline constexpr int kLayerItemStep = 4;
inline constexpr unsigned kLayerLegendLabel = 35810, kLayerQuantityLabel = 35811, kLayerMaximumLabel = 35812,
                          kLayerMinimumLabel = 35813, kLayerColoursLabel = 35814, kLayerLegendOptions = 31720,
                          kEquilineStepLabel = 35821, kLineWidthLabel = 35892;

class Presentation2D {
public:
  Presentation2D(Manager2D& manager, int kind) : manager_(manager), kind_(kind) {}
  virtual ~Presentation2D() = default;
  Presentation2D(const Presentation2D&) = delete;
  Presentation2D& operator=(const Presentation2D&) = delete;

  /// The actors of the sections into the map (not onto the canvas).
  virtual void build() = 0;
  virtual void clearActors() { actors_.clear(); }
  virtual void applyStyle(vtkActor* actor, int state);
  /// HIDDEN switches the actor off (false), any other state on.
  virtual bool applyVisibility(vtkActor* actor, int state);
  virtual void restyle();
  virtual void onTemperatureUnitChanged(int) { restyle(); }
  /// Builds first when needed; styled actors on the canvas, or off it.
  virtual void setVisible(bool on);
  int kind() const { return kind_; }
  bool isVisible() const { return visible_; }
  bool needsBuild() const { return actors_.empty(); }
  virtual int option() const { return 0; }
  virtual void selectOption(int) {}
  /// The visibility row; the layers add theirs after it.
  virtual void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder);
  /// The visibility row's choice; renders.
  virtual void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property);

  /// Line kind of the layer names.
  std::string caption() const;
  VtkEntity* findEntity(vtkProp* prop) const;
  void onVisibilityChoice(ui::CPropertiesPane& pane, ui::PropertyItem& property);
  /// Builds again, shown again when it was.
  void rebuild(bool render);
  const std::map<VtkArea2d*, vtkSmartPointer<vtkActor>>& actors() const { return actors_; }
  Manager2D& manager() const { return manager_; }

protected:
  /// The display state a section is styled by (its region's).
  static int stateOf(const VtkArea2d& area);
  static int labelOf(const ui::PropertyItem& property) { return static_cast<int>(property.Data()) / kLayerItemStep; }
  std::map<VtkArea2d*, vtkSmartPointer<vtkActor>> actors_;

private:
  Manager2D& manager_;
  int kind_;
  bool visible_ = false;
};

/// The regions' outlines in the plane: their boundary surfaces cut by it.
class Geometry2d final : public Presentation2D {
public:
  explicit Geometry2d(Manager2D& manager) : Presentation2D(manager, kLayerGeometry) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
};

/// The triangles of the sections.
class Mesh2d final : public Presentation2D {
public:
  explicit Mesh2d(Manager2D& manager) : Presentation2D(manager, kLayerMesh) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
};

/// The sections coloured by a field quantity through the plane view's legend of it.
class ColorMap2d final : public Presentation2D {
public:
  explicit ColorMap2d(Manager2D& manager) : Presentation2D(manager, kLayerColorMap) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  /// Shown and built, the layer holds one use of its quantity's legend.
  void setVisible(bool on) override;
  int option() const override { return quantity_; }
  void selectOption(int quantity) override;
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;

private:
  /// The mappers colour by quantity k through its legend.
  void bind(int k);
  int quantity_ = -1;
  bool built_ = false;
};

/// Draws nothing: never shown.
class Vector2d final : public Presentation2D {
public:
  explicit Vector2d(Manager2D& manager) : Presentation2D(manager, kLayerVector) {}
  void build() override {}
  void applyStyle(vtkActor*, int) override {}
  int option() const override { return quantity_; }

private:
  int quantity_ = -1;
};

/// Lines of equal potential, about forty over the plane legend's range of the potential.
class Equilines2d final : public Presentation2D {
public:
  explicit Equilines2d(Manager2D& manager) : Presentation2D(manager, kLayerEquilines) {}
  /// Recomputes the step from the potential's range.
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void onTemperatureUnitChanged(int) override { rebuild(true); }
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  double step() const { return step_; }
  double lineWidth() const { return lineWidth_; }
  /// The contour values of the lines (empty for an empty range).
  std::vector<double> levels() const;

private:
  double step_ = 0;
  double lineWidth_ = 1.0;
};

/// Draws nothing: never shown.
class Fieldlines2d final : public Presentation2D {
public:
  explicit Fieldlines2d(Manager2D& manager) : Presentation2D(manager, kLayerFieldLines) {}
  void build() override {}
  void applyStyle(vtkActor*, int) override {}
};

/// Owns the layers, the sections and the legends of one plane view; the controller of its
/// layers pane.
class Manager2D : public ui::PropertyPaneController {
public:
  /// The six layers (none built), the sections of the plane, the legends; the colour map
  /// layer takes the quantity of the 3D colour map.
  Manager2D(vtkPlane* plane, PresentationManagerVTK& presentations, PresentationCanvas& canvas);
  ~Manager2D() override;

  void FillPane(ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  unsigned GetHelpId() override { return kLayersPane; }

  /// std::out_of_range for a kind without a layer.
  std::shared_ptr<Presentation2D> layer(int kind) const { return layers_.at(kind); }
  bool isShown(int kind) const;
  /// A layer whose build makes nothing stays hidden.
  void show(int kind, bool on);
  void showOnly(Presentation2D* keep);
  void showHidden();
  /// The plane moved: new sections and legends, every layer built again with its visibility
  /// and quantity.
  void rebuild();
  void reloadStyles();
  /// Mode 0: the colour map's legend over the sections' range; then the pane and the canvas.
  void rescaleLegend(int mode);
  VtkEntity* findEntity(vtkProp* prop) const;

  ColorLegend* legend(int quantity) const;
  const std::vector<std::unique_ptr<ColorLegend>>& legends() const { return legends_; }
  const AreaSet& areas() const { return areas_; }
  AreaSet& areas() { return areas_; }
  PresentationManagerVTK& presentations() const { return presentations_; }
  PresentationCanvas& canvas() const { return canvas_; }
  vtkPlane* plane() const { return plane_; }
  PlotContext& context() const;
  const visual::StyleSettings& styleSettings() const { return canvas_.styleSettings(); }
  /// The layers pane the manager refreshes (null: none).
  void setLayersPane(ui::CPropertiesPane* pane) { layersPane_ = pane; }
  ui::CPropertiesPane* layersPane() const { return layersPane_; }

private:
  void createLegends();

  std::map<int, std::shared_ptr<Presentation2D>> layers_;
  vtkPlane* plane_;
  PresentationManagerVTK& presentations_;
  AreaSet areas_;
  PresentationCanvas& canvas_;
  std::vector<std::shared_ptr<Presentation2D>> hiddenByShowOnly_;
  std::vector<std::unique_ptr<ColorLegend>> legends_;
  ui::CPropertiesPane* layersPane_ = nullptr;
};

}  // namespace kv::plot3d
