/*
 * Builds one VTK actor per face, edge or region of the context, keyed by the entity, and styles it
 * from the entity's state. The coloured kinds also bind a quantity's array and lookup table to
 * each mapper, taken from the manager's legend when there is one. Choosing a quantity sets
 * quantity_ first and then rebinds the actors, as the table, range and array name are derived from
 * it. The colour map additionally holds a legend place while it is visible, and passes its
 * quantity on to a shown cut plane.
 */
#include "plot3d/gui/presentations.h"

#include <cmath>

#include <vtkCellData.h>
#include <vtkDataSetMapper.h>
#include <vtkGeometryFilter.h>
#include <vtkLookupTable.h>
#include <vtkPassThrough.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkUnstructuredGridGeometryFilter.h>

#include "common/resource_texts.h"
#include "plot3d/gui/presentation_manager.h"

namespace kv::plot3d {

namespace {

void setColour(vtkActor* actor, const std::array<double, 3>& c) { actor->GetProperty()->SetColor(c[0], c[1], c[2]); }

}  // namespace

// Holds at most one legend. The old one is given back before the new one is asked for, so its
// place can be reused.
void LegendHold::set(PresentationManagerVTK& manager, int quantity, bool on) {
  // Asking again for the held quantity must not acquire its legend twice, as it is released only
  // once.
  if (on && held_ == quantity) return;
  if (held_ >= 0) manager.assignLegendSlot(held_, false, -1);
  held_ = -1;
  // Before the legends exist nothing is recorded as held, so a later call can still obtain the
  // legend.
  if (on && manager.legend(quantity)) {
    manager.assignLegendSlot(quantity, true, -1);
    held_ = quantity;
  }
}

// ---- geometry ----

void PresentationGeometry::build() {
  auto& context = manager().context();
  // The faces give way to the edges drawn on them.
  const double offset = visual::Style(manager().styleSettings(), "Plot3D.Geometry").getDouble("Offset.Line");
  // Edges are added whether or not they lie in the domain, faces only inside it; an entity without
  // points gets no actor.
  auto add = [&](VtkEntity& e, vtkPolyData* data) {
    if (data->GetNumberOfPoints() == 0) return;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    mapper->ScalarVisibilityOff();
    if (e.dimension == 2) mapper->SetRelativeCoincidentTopologyLineOffsetParameters(offset, offset);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->VisibilityOn();
    // Keyed by the entity's address in the context, so the context's containers must not move
    // their elements while these actors exist.
    actors_[&e] = actor;
    styleEntity(actor, e);
  };
  for (auto& e : context.edges) add(e, e.dataSet);
  for (auto& f : context.faces)
    if (f.inDomain) add(f, f.dataSet);
}

void PresentationGeometry::styleEntity(vtkActor* actor, const VtkEntity& entity) {
  // When applyVisibility returns false the properties keep their old values; restyle sets them
  // once the entity is drawn again.
  if (!applyVisibility(actor, entity.state)) return;
  const bool face = entity.dimension == 2;
  const visual::Style style(manager().styleSettings(), face ? "Plot3D.GeometryFaces" : "Plot3D.Geometry", entity.state);
  vtkProperty* p = actor->GetProperty();
  p->SetEdgeVisibility(style.getInt("EdgeVisibility"));
  p->SetRepresentation(style.getInt("Representation"));
  p->SetLineWidth(static_cast<float>(style.getDouble("LineWidth")));
  p->SetPointSize(static_cast<float>(style.getDouble("PointSize")));
  p->SetOpacity(style.getDouble("Opacity"));
  setColour(actor, style.getColor("Color"));
  // Shading values are read for faces only, from the face style; edges keep the property's own.
  if (face) {
    p->SetAmbient(style.getDouble("Ambient"));
    p->SetDiffuse(style.getDouble("Diffuse"));
    p->SetSpecular(style.getDouble("Specular"));
    p->SetSpecularPower(style.getDouble("SpecularPower"));
  }
  // Runs the pipeline now rather than at the next render. When show() builds the kind, this falls
  // inside the manager's guarded call.
  actor->GetMapper()->Update();
}

void PresentationGeometry::restyle() {
  for (auto& [entity, actor] : actors_) styleEntity(actor, *entity);
}

// ---- mesh ----

void PresentationMesh::build() {
  // Takes all regions that have cells, inside the domain or not, unlike the coloured kinds.
  for (auto& r : manager().context().regions) {
    if (r.dataSet->GetNumberOfCells() == 0) continue;
    auto surface = vtkSmartPointer<vtkUnstructuredGridGeometryFilter>::New();
    surface->SetInputData(r.dataSet);
    // Points are passed on as they are instead of being merged by position.
    surface->MergingOff();
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(surface->GetOutputPort());
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&r] = actor;
    applyStyle(actor, r.state);
  }
}

void PresentationMesh::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  const visual::Style style(manager().styleSettings(), "Plot3D.Mesh", state);
  vtkProperty* p = actor->GetProperty();
  p->SetEdgeVisibility(style.getInt("EdgeVisibility"));
  p->SetRepresentation(style.getInt("Representation"));
  p->SetLineWidth(static_cast<float>(style.getDouble("LineWidth")));
  p->SetPointSize(static_cast<float>(style.getDouble("PointSize")));
  p->SetOpacity(style.getDouble("Opacity"));
  setColour(actor, style.getColor("Color"));
  // Without lighting the mesh shows the style's colour as it is, whatever the viewing angle.
  p->LightingOff();
}

// ---- colour maps ----

void bindQuantity(vtkMapper* mapper, int quantity, bool otherSide) {
  if (!mapper || quantity < 0 || quantity > 9) return;
  // The colours span the lookup table's own range, so mappers that share a table agree on them.
  mapper->UseLookupTableScalarRangeOn();
  // Values are interpolated across a cell and then coloured; otherwise the corner colours would be
  // blended into shades the table does not contain.
  mapper->InterpolateScalarsBeforeMappingOn();
  mapper->ScalarVisibilityOn();
  mapper->SetColorModeToMapScalars();
  // The values on the second side of a face are in an array of the same name with an R appended.
  // Quantity 0 uses the plain name on both sides.
  const std::string name = FieldInfo::arrayName(quantity) + (otherSide && quantity != 0 ? "R" : "");
  const int component = FieldInfo::component(quantity);
  if (quantity == 9) {
    mapper->SetScalarModeToUseCellFieldData();
    mapper->SelectColorArray(name.c_str());
    // Only possible once the mapper has an input data set; the cast gives null otherwise.
    if (auto* data = vtkDataSet::SafeDownCast(mapper->GetInputDataObject(0, 0))) data->GetCellData()->SetActiveScalars(name.c_str());
  } else {
    mapper->SetScalarModeToUsePointFieldData();
    // Codes 0 and 1 select the array as a whole, and the table's vector mode decides about the
    // magnitude. Higher codes are the array component plus 2, so code 3 colours by component 1.
    if (component <= 1) mapper->SelectColorArray(name.c_str());
    else mapper->ColorByArrayComponent(name.c_str(), component - 2);
  }
}

PresentationColored::PresentationColored(PresentationManagerVTK& manager, int kind)
    : PresentationVTK(manager, kind), table_(vtkSmartPointer<vtkLookupTable>::New()) {
  // Names the stage that build() puts at the head of each pipeline. If that filter is replaced
  // there, this name must change with it, or clips and cuts find no place to go in.
  clip_ = cut_ = InsertionPoint{2, "vtkPassThrough"};
  // From blue for the lowest value to red for the highest.
  table_->SetHueRange(0.667, 0.0);
}

// Sharing the legend's table keeps the picture and its legend in the same colours. While quantity_
// is still -1 there is no legend and the own table is used.
vtkLookupTable* PresentationColored::lookupTable() const {
  if (ColorLegend* legend = manager().legend(quantity_)) return legend->lookupTable();
  return table_;
}

std::array<double, 2> PresentationColored::scalarRange() const {
  if (ColorLegend* legend = manager().legend(quantity_)) return {legend->range()[0], legend->range()[1]};
  // Before a quantity is chosen, the range of quantity 0 over the domain stands in.
  const ValueRange r = manager().valueRange(std::max(quantity_, 0), 0);
  return {r.first, r.second};
}

// The colour map takes the faces and the other coloured kinds the regions. Entities outside the
// domain or without cells get no actor.
void PresentationColored::build() {
  auto& context = manager().context();
  auto add = [&](VtkEntity& e, vtkDataSet* data) {
    if (!e.inDomain || data->GetNumberOfCells() == 0) return;
    // Lets the filters downstream pass on all arrays, so that another quantity can be bound later
    // without a rebuild.
    data->GetPointData()->CopyAllOn(vtkDataSetAttributes::ALLCOPY);
    data->GetCellData()->CopyAllOn(vtkDataSetAttributes::ALLCOPY);
    // Changes nothing itself, but gives clip filters a fixed stage ahead of the surface
    // extraction, so that for a region they work on the volume grid and not on its skin.
    auto pass = vtkSmartPointer<vtkPassThrough>::New();
    pass->SetInputData(data);
    auto surface = vtkSmartPointer<vtkGeometryFilter>::New();
    surface->SetInputConnection(pass->GetOutputPort());
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(surface->GetOutputPort());
    normals->ComputeCellNormalsOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOn();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&e] = actor;
    // On a first build no quantity is chosen yet; the binding is then left to the selectOption
    // call at the end.
    if (quantity_ >= 0) bind(e, actor);
    applyStyle(actor, e.state);
    actor->SetVisibility(e.state != kHidden);
  };
  if (kind() == kColorMap)
    for (auto& f : context.faces) add(f, f.dataSet);
  else
    for (auto& r : context.regions) add(r, r.dataSet);
  // The qualified call bypasses the colour map's override, which would also take a legend and
  // change a shown cut plane in the middle of the build.
  if (quantity_ < 0) PresentationColored::selectOption(0);
}

// Has to be repeated when the quantity changes or when a region is hidden or shown, because
// otherSide may then answer differently.
void PresentationColored::bind(VtkEntity& entity, vtkActor* actor) {
  vtkMapper* mapper = actor->GetMapper();
  vtkLookupTable* table = lookupTable();
  if (!manager().legend(quantity_)) {
    // Without the legends (before the pictures are built) the presentation's own table.
    const auto range = scalarRange();
    table->SetTableRange(range[0], range[1]);
    table->Build();
    // Code 1 is the magnitude; codes 2, 3 and 4 become components 0, 1 and 2, and a scalar's code
    // 0 is held at component 0.
    const int component = FieldInfo::component(quantity_);
    if (component == 1) table->SetVectorModeToMagnitude();
    else {
      table->SetVectorModeToComponent();
      table->SetVectorComponent(std::max(0, component - 2));
    }
  }
  mapper->SetLookupTable(table);
  bindQuantity(mapper, quantity_, otherSide(entity));
  const auto range = scalarRange();
  mapper->SetScalarRange(range[0], range[1]);
  // The colour body is not drawn itself (the cuts read its regions' grids ahead of the
  // surface filter): its outer surfaces are not computed for nothing.
  if (entity.state != kHidden && (kind() != kColorBody || isVisible())) mapper->Update();
}

void PresentationColored::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  const visual::Style style(manager().styleSettings(), "Plot3D.ColoredSurface", state);
  vtkProperty* p = actor->GetProperty();
  p->SetEdgeVisibility(style.getInt("EdgeVisibility"));
  p->SetRepresentation(style.getInt("Representation"));
  p->SetLineWidth(static_cast<float>(style.getDouble("LineWidth")));
  p->SetPointSize(static_cast<float>(style.getDouble("PointSize")));
  applyMaterial(actor, style);
}

void PresentationColored::selectOption(int index) {
  if (index < 0 || index > 9 || index == quantity_) return;
  // Set before the bindings, since bind, lookupTable and scalarRange all read it.
  quantity_ = index;
  if (ColorLegend* legend = manager().legend(index)) legend->setQuantity(index);
  for (auto& [entity, actor] : actors_) bind(*entity, actor);
}

// ---- colour map on the surfaces ----

bool PresentationColorMap::otherSide(VtkEntity& entity) const {
  // Tells whether a face shows the values of its second side. Quantity 0 has no second set, and a
  // face with fewer than two domain regions has no second side inside the domain.
  if (quantity_ == 0 || entity.dimension != 2) return false;
  auto& context = manager().context();
  if (context.domainRegionCount(static_cast<FaceEntity&>(entity)) < 2) return false;
  const auto& regions = context.adjacent(entity, 3);
  int seen = 0;
  for (int r : regions) {
    const auto& region = context.regions[static_cast<std::size_t>(r)];
    if (!region.inDomain) continue;
    // The second domain region in the adjacency order decides. With neighbours 4, 7 and 9, where 4
    // is outside the domain, region 9 is the second: if it is hidden, the face shows its first
    // side's values.
    if (++seen == 2) return region.state != kHidden;
  }
  return false;
}

void PresentationColorMap::selectOption(int index) {
  if (index < 0 || index > 9 || index == quantity_) return;
  PresentationColored::selectOption(index);
  // A hidden colour map takes no legend here; setVisible fetches it when the map is shown.
  if (isVisible()) legend_.set(manager(), index, legendShown_);
  // A shown cut plane has to display the same quantity as the surfaces, so the colour body and the
  // cut plane are switched along.
  if (manager().isShown(kCutplane)) {
    manager().presentation(kColorBody)->selectOption(index);
    manager().presentation(kCutplane)->selectOption(index);
  }
}

void PresentationColorMap::refreshIfVisible() {
  if (!isVisible()) return;
  // Rebinding comes with the restyle because a region hidden or shown since then can change which
  // side's values a face displays.
  for (auto& [entity, actor] : actors_) bind(*entity, actor);
  restyle();
}

void PresentationColorMap::setVisible(bool visible) {
  PresentationVTK::setVisible(visible);
  // Uses the state the base class has left, not the argument, so a map that did not become visible
  // holds no legend.
  legend_.set(manager(), quantity_, isVisible() && legendShown_);
  // A shown cut plane is told as if the colour body had changed.
  if (manager().isShown(kCutplane)) manager().notifyDependents(kColorBody, false);
}

void PresentationColorMap::reset(bool notify) {
  PresentationVTK::reset(notify);
  legend_.set(manager(), quantity_, false);
}

void PresentationColorMap::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  const FieldInfo& info = manager().fieldInfo();
  // The quantity can be chosen only while the map is visible; the range and colour rows depend on
  // the legend's existence alone.
  if (isVisible()) {
    builder.AddChoice(kQuantityLabel, {}, info.describeList(10), quantity_);
  }
  if (ColorLegend* legend = manager().legend(quantity_)) {
    builder.SetEditable(true);
    builder.AddFloat(kMaximumLabel, static_cast<float>(legend->range()[1]), info.unit(quantity_, true));
    builder.AddFloat(kMinimumLabel, static_cast<float>(legend->range()[0]), info.unit(quantity_, true));
    builder.AddInt(kColoursLabel, legend->numberOfColors());
    builder.AddNumberOptions({32, 64, 128, 256, 512, 1024}, 1.0);
    builder.SetEditable(false);
  }
  // Option 0 is shown and 1 hidden; onPropertyChanged reads the index back the same way.
  builder.AddChoice(kLegendLabel, {}, common::LoadResString(kShownHiddenOptions), legendShown_ ? 0 : 1);
}

void PresentationColorMap::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  const unsigned label = rowLabel(property);
  // Fetched for the quantity before the change; the case that selects another quantity does not
  // use it.
  ColorLegend* legend = manager().legend(quantity_);
  switch (label) {
    case kLegendLabel:
      legendShown_ = ui::GetPropertyOptionIndex(property) == 0;
      legend_.set(manager(), quantity_, isVisible() && legendShown_);
      break;
    case kQuantityLabel:
      selectOption(ui::GetPropertyOptionIndex(property));
      // The rows for range and units belong to the quantity, so the pane is refilled.
      pane.PostRefresh(true, 0);
      break;
    case kMaximumLabel:
    case kMinimumLabel:
      if (legend) {
        const double value = ui::GetPropertyFloat(property);
        double low = legend->range()[0], high = legend->range()[1];
        bool swapped = false;
        // A limit typed beyond the other one moves the range instead of inverting it. With 2 to 8,
        // a maximum of 1 gives 1 to 2, and a minimum of 9 gives 8 to 9.
        if (label == kMaximumLabel) {
          if (value >= low) high = value;
          else high = low, low = value, swapped = true;
        } else {
          if (value <= high) low = value;
          else low = high, high = value, swapped = true;
        }
        const double range[2] = {low, high};
        legend->setRange(range);
        for (auto& [entity, actor] : actors_) actor->GetMapper()->SetScalarRange(legend->range()[0], legend->range()[1]);
        // After a swap both rows differ from what was typed, so the pane is refilled.
        if (swapped) pane.PostRefresh(true, 0);
      }
      break;
    case kColoursLabel:
      if (legend) {
        const int n = ui::GetPropertyInt(property);
        // A count below 1 is undone in the row, and the return keeps the base class from handling
        // the change.
        if (n < 1) {
          property.ResetOriginalValue();
          pane.PostMessageBox(kNotPositiveMessage);
          return;
        }
        legend->setNumberOfColors(n);
      }
      break;
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

}  // namespace kv::plot3d
