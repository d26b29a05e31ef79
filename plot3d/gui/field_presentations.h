#pragma once
// The presentations of a field inside the domain's regions: arrows of the field strength or
// the flux density on a lattice, spheres at a share of the mesh nodes, iso-surfaces at equal
// steps across a quantity's legend range and field lines of E traced from a seed plane.

#include <map>
#include <vector>

#include "plot3d/gui/presentations.h"

namespace kv::plot3d {

inline constexpr unsigned kDistanceLabel = 35816, kArrowScaleLabel = 35817, kIsoStepLabel = 35818, kSeedStepLabel = 35821,
                          kLineColourLabel = 35822, kLineShapeLabel = 35823, kTubeRadiusLabel = 35824,
                          kRadiusFactorLabel = 35825, kSphereScaleLabel = 35873, kPercentageLabel = 35874,
                          kColouredLabel = 35877, kPercentageMessage = 30033;

/// Kind 3. Option 0 the field strength, 1 the flux density, each with its own distance and
/// scale.
class PresentationVector : public PresentationVTK {
public:
  explicit PresentationVector(PresentationManagerVTK& manager);
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void refreshIfVisible() override;
  int option() const override { return option_; }
  void selectOption(int index) override;
  void commitSettings() override;
  void rollbackSettings() override;
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;

  struct VectorSettings {
    double distance = 1.0, scale = 1.0;
    std::vector<double> distanceChoices, scaleChoices;
  };
  const VectorSettings& settings() const { return settings_[option_ < 0 ? 0 : option_]; }

private:
  void computeChoices(int option);
  int option_ = -1;
  mutable std::map<int, VectorSettings> settings_;
  std::map<int, VectorSettings> committed_;
  bool hasCommitted_ = false;
};

/// Kind 4. Option = the quantity of the spheres' colours; a rebuild draws a new sample and
/// keeps the quantity.
class PresentationScatter : public PresentationVTK {
public:
  explicit PresentationScatter(PresentationManagerVTK& manager);
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void refreshIfVisible() override;
  void setVisible(bool visible) override;
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  int percentage() const { return percentage_; }
  /// The spheres drawn over every region.
  vtkIdType sphereCount() const;

private:
  int quantity_ = -1;
  int percentage_ = 100;
  bool legendShown_ = true;
  struct ScatterSettings {
    double sphereScale = 0;  ///< 0 until a scale is chosen
    std::vector<double> scaleChoices;
  };
  std::map<int, ScatterSettings> settings_;
  LegendHold legend_;
};

/// Kind 5. Option = the quantity, 0 (the potential) from the first build.
class PresentationIsoSurface : public PresentationVTK {
public:
  explicit PresentationIsoSurface(PresentationManagerVTK& manager);
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void setVisible(bool visible) override;
  void onTemperatureUnitChanged(int) override { rebuild(true); }
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  bool isPickable() const override { return true; }
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  /// The levels of the last build.
  const std::vector<double>& levels() const { return levels_; }
  double step() const;
  bool isColoured() const;

private:
  void updateLegendSlot();
  struct IsoSettings {
    double step = 0;
    bool coloured = true;
  };
  int quantity_ = -1;
  std::map<int, IsoSettings> settings_;
  double rangeMin_ = 0, rangeMax_ = 0;
  bool legendShown_ = true;
  std::vector<double> levels_;
  LegendHold legend_;
};

/// Kind 6. Option 0 colours the lines by the potential's legend, 1 by the field strength's.
class PresentationStreamLine : public PresentationVTK {
public:
  explicit PresentationStreamLine(PresentationManagerVTK& manager) : PresentationVTK(manager, kStreamLine) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void setVisible(bool visible) override;
  int option() const override { return option_; }
  void selectOption(int index) override;
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;

  struct StreamLineSettings {
    double seedStep = 0;
    int colourMode = 3;  ///< red, green, blue, by the quantity
    int shape = 0;       ///< line, tube, tube of varying radius
    double tubeRadius = 0, radiusFactor = 0;
  };
  StreamLineSettings& settings() { return settings_[option_ < 0 ? 0 : option_]; }

private:
  int option_ = -1;
  bool legendShown_ = true;
  std::map<int, StreamLineSettings> settings_;
  LegendHold legend_;
};

}  // namespace kv::plot3d
