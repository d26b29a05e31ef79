#pragma once
// The presentations of the model and of a field quantity on surfaces: the geometry (faces and
// edges by their display states), the mesh of every region, the colour map on the field
// domain's faces and the colour map on the outer surface of the domain's regions (the body the
// cut plane and the slices cut open). Both colour maps colour through the quantity's legend.

#include "plot3d/gui/presentation.h"

#include <vtkLookupTable.h>
#include <vtkMapper.h>

namespace kv::plot3d {

class PresentationGeometry : public PresentationVTK {
public:
  explicit PresentationGeometry(PresentationManagerVTK& manager) : PresentationVTK(manager, kGeometry) {}
  void build() override;
  /// The look is given at build time and by restyling only.
  void applyStyle(vtkActor*, int) override {}
  void restyle() override;

private:
  /// Edges in style "Plot3D.Geometry", faces in "Plot3D.GeometryFaces", by their state.
  void styleEntity(vtkActor* actor, const VtkEntity& entity);
};

/// The finite-element mesh of every region, also of those outside the field domain.
class PresentationMesh : public PresentationVTK {
public:
  explicit PresentationMesh(PresentationManagerVTK& manager) : PresentationVTK(manager, kMesh) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  bool isPickable() const override { return true; }
};

/// Colours a mapper by quantity 0-9 (point arrays, the cell array "K" for 9); suffix "R" reads
/// the other side of an interface face.
void bindQuantity(vtkMapper* mapper, int quantity, bool otherSide = false);

/// A legend a picture holds while it shows: taken, moved to another quantity and let go.
class LegendHold {
public:
  /// Holds quantity's legend when on, else lets any go.
  void set(PresentationManagerVTK& manager, int quantity, bool on);
  int quantity() const { return held_; }

private:
  int held_ = -1;
};

/// What both colour maps share: option = the quantity 0-9, -1 before the first build.
class PresentationColored : public PresentationVTK {
public:
  PresentationColored(PresentationManagerVTK& manager, int kind);
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  bool isPickable() const override { return true; }
  /// The quantity's legend table once the legends exist, else the presentation's own.
  vtkLookupTable* lookupTable() const;
  /// The quantity's legend range (the domain's range without legends).
  std::array<double, 2> scalarRange() const;

protected:
  /// Binds the quantity to one actor's mapper.
  void bind(VtkEntity& entity, vtkActor* actor);
  virtual bool otherSide(VtkEntity&) const { return false; }
  int quantity_ = -1;

private:
  vtkSmartPointer<vtkLookupTable> table_;
};

/// The field domain's faces; an interface face shows its second region's field quantities
/// while that region is not hidden.
class PresentationColorMap : public PresentationColored {
public:
  explicit PresentationColorMap(PresentationManagerVTK& manager) : PresentationColored(manager, kColorMap) {}
  void selectOption(int index) override;
  void refreshIfVisible() override;
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  /// Shown, the colour map places its quantity's legend (when the legend is on); hidden, it
  /// frees it.
  void setVisible(bool visible) override;
  void reset(bool notify) override;
  bool legendShown() const { return legendShown_; }

protected:
  bool otherSide(VtkEntity& entity) const override;

private:
  bool legendShown_ = true;
  LegendHold legend_;
};

/// The outer surface of the domain's regions from their volume grids: what the cut plane and
/// the slices cut.
class PresentationColorBody : public PresentationColored {
public:
  explicit PresentationColorBody(PresentationManagerVTK& manager) : PresentationColored(manager, kColorBody) {}
};

/// Rows of the presentations pane.
inline constexpr unsigned kLegendLabel = 35810, kQuantityLabel = 35811, kMaximumLabel = 35812, kMinimumLabel = 35813,
                          kColoursLabel = 35814, kShownHiddenOptions = 31760, kOnOffOptions = 31761;


}  // namespace kv::plot3d
