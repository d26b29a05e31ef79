#include "plot3d/gui/presentations.h"

#include <vtkDataSetMapper.h>
#include <vtkLookupTable.h>
#include <vtkPassThrough.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>

#include "plot3d/gui/presentation_manager.h"

namespace kv::plot3d {

namespace {

void setColour(vtkActor* actor, const std::array<double, 3>& c) { actor->GetProperty()->SetColor(c[0], c[1], c[2]); }

}  // namespace

// ---- geometry ----

void PresentationGeometry::build() {
  auto& context = manager().context();
  auto add = [&](VtkEntity& e, vtkPolyData* data) {
    if (data->GetNumberOfPoints() == 0) return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&e] = actor;
  };
  for (auto& f : context.faces) add(f, f.dataSet);
  for (auto& e : context.edges) add(e, e.dataSet);
}

void PresentationGeometry::applyStyle(vtkActor* actor, int state) {
  VtkEntity* e = findEntity(actor);
  const bool edge = e && e->dimension == 1;
  const visual::Style style(manager().styleSettings(), edge ? "Plot3D.Geometry.Edge" : "Plot3D.Geometry.Face", state);
  if (edge) {
    actor->GetProperty()->SetLineWidth(static_cast<float>(style.getDouble("LineWidth")));
    actor->GetProperty()->SetOpacity(style.getDouble("Opacity"));
    actor->GetProperty()->LightingOff();
  } else {
    applyMaterial(actor, style);
  }
  setColour(actor, style.getColor("Color"));
  applyVisibility(actor, state);
}

void PresentationGeometry::restyle() {
  for (auto& [entity, actor] : actors_) applyStyle(actor, entity->state);
}

// ---- colour map on the surfaces ----

PresentationColorMap::PresentationColorMap(PresentationManagerVTK& manager)
    : PresentationVTK(manager, kColorMap), table_(vtkSmartPointer<vtkLookupTable>::New()) {
  clip_ = cut_ = InsertionPoint{2, "vtkPassThrough"};
  table_->SetHueRange(0.667, 0.0);
}

vtkLookupTable* PresentationColorMap::lookupTable() const {
  if (ColorLegend* legend = manager().legend(quantity_)) return legend->lookupTable();
  return table_;
}

void PresentationColorMap::setVisible(bool visible) {
  PresentationVTK::setVisible(visible);
  if (isVisible() && legendHeld_ < 0 && manager().legend(quantity_)) {
    legendHeld_ = quantity_;
    manager().assignLegendSlot(quantity_, true, -1);
  } else if (!isVisible() && legendHeld_ >= 0) {
    manager().assignLegendSlot(legendHeld_, false, -1);
    legendHeld_ = -1;
  }
}

void PresentationColorMap::reset(bool notify) {
  PresentationVTK::reset(notify);
  if (legendHeld_ >= 0) manager().assignLegendSlot(legendHeld_, false, -1);
  legendHeld_ = -1;
}

void PresentationColorMap::build() {
  auto& context = manager().context();
  if (!manager().legend(quantity_)) {
    // Without the legends (before the pictures are built) the presentation's own table.
    const ValueRange range = manager().valueRange(quantity_, 0);
    table_->SetTableRange(range.first, range.second);
    table_->Build();
    const int component = manager().quantityComponent(quantity_);
    if (component < 0) table_->SetVectorModeToMagnitude();
    else {
      table_->SetVectorModeToComponent();
      table_->SetVectorComponent(component);
    }
  }
  vtkLookupTable* table = lookupTable();
  const std::string array = manager().quantityArrayName(quantity_);
  for (auto& f : context.faces) {
    if (!f.inDomain || f.dataSet->GetNumberOfCells() == 0) continue;
    auto pass = vtkSmartPointer<vtkPassThrough>::New();
    pass->SetInputData(f.dataSet);
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(pass->GetOutputPort());
    mapper->SetLookupTable(table);
    mapper->UseLookupTableScalarRangeOn();
    mapper->ScalarVisibilityOn();
    if (quantity_ == 9) mapper->SetScalarModeToUseCellFieldData();
    else mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(array.c_str());
    mapper->SetColorModeToMapScalars();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&f] = actor;
  }
}

void PresentationColorMap::applyStyle(vtkActor* actor, int state) {
  applyMaterial(actor, visual::Style(manager().styleSettings(), "Plot3D.ColoredSurface", state));
  applyVisibility(actor, state);
}

void PresentationColorMap::selectOption(int index) {
  if (index < 0 || index > 9 || index == quantity_) return;
  quantity_ = index;
  rebuild(true);
}

void PresentationColorMap::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  std::string options;
  for (int i = 0; i <= 9; ++i) options += (i ? ";" : "") + manager().fieldInfo().describe(i);
  builder.AddChoice(kQuantityLabel, {}, options, quantity_);
}

void PresentationColorMap::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  if (property.Data() / kPresentationItemStep == kQuantityLabel) selectOption(ui::GetPropertyOptionIndex(property));
  PresentationVTK::onPropertyChanged(pane, property);
}

}  // namespace kv::plot3d
