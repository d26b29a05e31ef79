#pragma once
// The presentations built so far: the geometry (faces and edges of the model by their display
// states) and the colour map on the surfaces (the field domain's faces coloured by a field
// quantity over the domain's value range).

#include "plot3d/gui/presentation.h"

#include <vtkLookupTable.h>

namespace kv::plot3d {

class PresentationGeometry : public PresentationVTK {
public:
  explicit PresentationGeometry(PresentationManagerVTK& manager) : PresentationVTK(manager, kGeometry) {}
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  void restyle() override;
};

/// Option = the quantity 0-9 (0 the potential); the colours span the quantity's range over
/// the domain.
class PresentationColorMap : public PresentationVTK {
public:
  explicit PresentationColorMap(PresentationManagerVTK& manager);
  void build() override;
  void applyStyle(vtkActor* actor, int state) override;
  int option() const override { return quantity_; }
  void selectOption(int index) override;
  bool isPickable() const override { return true; }
  void fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) override;
  void onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) override;
  /// The quantity's legend table once the legends exist, else the presentation's own.
  vtkLookupTable* lookupTable() const;
  /// Shown, the colour map places its quantity's legend; hidden, it frees it.
  void setVisible(bool visible) override;
  void reset(bool notify) override;

private:
  int quantity_ = 0;
  int legendHeld_ = -1;  ///< the quantity whose legend the colour map holds
  vtkSmartPointer<vtkLookupTable> table_;
};

/// The quantity row of the colour map.
inline constexpr unsigned kQuantityLabel = 35115;

}  // namespace kv::plot3d
