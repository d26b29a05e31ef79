/*
 * Draws the sections of field regions by one plane as layers and answers the properties pane that
 * controls them. A layer keeps one actor per section it can draw, made on demand and put on or
 * taken off the canvas as the layer is switched. Manager2D prepares in a fixed order: sections,
 * then legends ranged over them, then layers that read both. A pane change goes to the layer of
 * its group, which alters a legend, mapper or contour values and then renders. Actors are keyed by
 * the addresses of the areas, so a rebuild empties the layers before making new sections.
 */
#include "plot3d/gui/plane_layers.h"

#include <cmath>
#include <stdexcept>

#include <vtkAlgorithm.h>
#include <vtkAlgorithmOutput.h>
#include <vtkContourFilter.h>
#include <vtkDataObject.h>
#include <vtkGeometryFilter.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include "common/resource_texts.h"
#include "platform/base/res/format.h"
#include "plot3d/context/field_info.h"
#include "plot3d/gui/pane_groups.h"
#include "plot3d/gui/presentation_manager.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::plot3d {

namespace {

/// More equipotential lines than anyone can tell apart are not drawn.
constexpr int kMostLines = 2000;

// With withColour false, opacity and colour stay as they are; ColorMap2d uses this and applies the
// canvas material afterwards. Visibility is left to applyVisibility().
void styleSurface(vtkActor* actor, const visual::Style& style, bool withColour) {
  vtkProperty* p = actor->GetProperty();
  p->SetEdgeVisibility(style.getInt("EdgeVisibility"));
  p->SetRepresentation(style.getInt("Representation"));
  p->SetLineWidth(static_cast<float>(style.getDouble("LineWidth")));
  p->SetPointSize(static_cast<float>(style.getDouble("PointSize")));
  if (withColour) {
    p->SetOpacity(style.getDouble("Opacity"));
    visual::SetColor(p, style.getColor("Color"));
  }
  actor->SetProperty(p);
}

// Null when the actor has no mapper or one of another type. The layers here give their actors poly
// data mappers, which is why bind() uses the result untested.
vtkPolyDataMapper* mapperOf(vtkActor* actor) { return vtkPolyDataMapper::SafeDownCast(actor->GetMapper()); }

// The builds rely on this test before they dereference area.region, which may be null.
bool cutsRegion(const VtkArea2d& area) { return area.region && area.region->inDomain; }

}  // namespace

// ---- the layer base ----

int Presentation2D::stateOf(const VtkArea2d& area) { return area.region ? area.region->state : area.state; }

void Presentation2D::applyStyle(vtkActor* actor, int state) {
  // Interpolates the scalar across a cell and then looks up the colour, so values between the
  // corners get their own table colours, not a blend of the corner colours.
  if (auto* mapper = mapperOf(actor)) mapper->InterpolateScalarsBeforeMappingOn();
  applyMaterial(actor, visual::Style(manager_.styleSettings(), "Canvas.Material", state));
}

// The result tells the overrides of applyStyle() whether to go on. A hidden actor keeps its former
// properties until it is styled in another state.
bool Presentation2D::applyVisibility(vtkActor* actor, int state) {
  const bool on = state != kHidden;
  actor->SetVisibility(on ? 1 : 0);
  return on;
}

void Presentation2D::restyle() {
  // Equipotential lines are styled as kNormal whatever the state of their region, so hiding or
  // dimming a region leaves its lines drawn.
  for (auto& [area, actor] : actors_) applyStyle(actor, kind_ == kLayerEquilines ? kNormal : stateOf(*area));
}

void Presentation2D::setVisible(bool on) {
  if (on == visible_) return;
  // An empty actor map counts as not built, so a layer that found nothing to draw runs build()
  // again at its next change of visibility.
  if (needsBuild()) build();
  for (auto& [area, actor] : actors_) {
    if (on) {
      // Styled again before going on the canvas, because region states and style settings may have
      // changed while the layer was hidden: reloadStyles() visits visible layers only.
      applyStyle(actor, kind_ == kLayerEquilines ? kNormal : stateOf(*area));
      manager_.canvas().addProp(actor);
    } else {
      manager_.canvas().removeProp(actor);
    }
  }
  // Set last, so build() still sees the old value. ColorMap2d depends on it: a quantity selected
  // during a first build takes no legend, and its setVisible() takes exactly one afterwards.
  visible_ = on;
}

std::string Presentation2D::caption() const { return common::GetLine(common::LoadResString(kLayerNames), kind_); }

VtkEntity* Presentation2D::findEntity(vtkProp* prop) const {
  for (const auto& [area, actor] : actors_)
    if (actor.GetPointer() == prop) return area;
  return nullptr;
}

void Presentation2D::fillPane(ui::CPropertiesPane&, ui::PropertyGridBuilder& builder) { addVisibilityChoice(builder, visible_); }

void Presentation2D::onVisibilityChoice(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  switch (ui::GetPropertyOptionIndex(property)) {
    case 0:
    case 1:
      setVisible(ui::GetPropertyOptionIndex(property) == 0);
      pane.PostRefresh(true, 0);
      break;
    case 2:
      // showOnly() leaves this layer as it finds it, even when hidden, so it is shown separately.
      manager_.showOnly(this);
      setVisible(true);
      pane.PostRefresh(false, 0);
      break;
    default: break;
  }
}

void Presentation2D::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  if (labelOf(property) == static_cast<int>(kVisibilityLabel)) onVisibilityChoice(pane, property);
  manager_.canvas().render();
}

void Presentation2D::rebuild(bool render) {
  // Hiding comes before clearing: it takes the actors off the canvas while the map still knows
  // them. A layer that was hidden is only cleared and builds at its next show.
  const bool was = visible_;
  setVisible(false);
  clearActors();
  if (was) setVisible(true);
  if (render) manager_.canvas().render();
}

// ---- geometry: the regions' boundaries in the plane ----

void Geometry2d::build() {
  for (auto& area : manager().areas().areas()) {
    if (!cutsRegion(area) || area.region->dataSet->GetNumberOfPoints() == 0) continue;
    // Reducing the region to its boundary faces first makes the plane cut them into outlines;
    // cutting volume cells directly would give filled faces.
    auto surface = vtkSmartPointer<vtkGeometryFilter>::New();
    surface->SetInputData(area.region->dataSet);
    auto cut = vtkSmartPointer<vtkCutter>::New();
    cut->SetInputConnection(surface->GetOutputPort());
    cut->SetCutFunction(manager().plane());
    cut->SetGenerateCutScalars(0);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(cut->GetOutputPort());
    mapper->SetScalarVisibility(0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    // The key is the address of the area inside the manager's set, so this map must be emptied
    // before that set is built again.
    actors_[&area] = actor;
    actor->SetMapper(mapper);
    applyStyle(actor, stateOf(area));
    // This overrides a hidden state only for now: setVisible() styles the actor again before
    // adding it to the canvas.
    actor->SetVisibility(1);
  }
}

void Geometry2d::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  styleSurface(actor, visual::Style(manager().styleSettings(), "Plot3D.Geometry", state), true);
  // Runs the pipeline at once. The early return above spares this work for hidden regions.
  actor->GetMapper()->Update();
}

// ---- the section mesh ----

void Mesh2d::build() {
  for (auto& area : manager().areas().areas()) {
    // A cutter without an input connection has nothing to section, and updating a mapper behind it
    // would raise a VTK pipeline error.
    if (!cutsRegion(area) || area.cutter->GetNumberOfInputConnections(0) == 0) continue;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // The same section output feeds the colour map layer; it looks like a mesh here through the
    // edge and representation settings of the style.
    mapper->SetInputConnection(area.cutter->GetOutputPort());
    mapper->SetScalarVisibility(0);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actors_[&area] = actor;
    actor->SetMapper(mapper);
    applyStyle(actor, stateOf(area));
    actor->SetVisibility(1);
  }
}

void Mesh2d::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  styleSurface(actor, visual::Style(manager().styleSettings(), "Plot3D.View2D.Mesh", state), true);
  actor->GetMapper()->Update();
}

// ---- colour map ----

void ColorMap2d::build() {
  for (auto& area : manager().areas().areas()) {
    if (!cutsRegion(area) || area.cutter->GetNumberOfInputConnections(0) == 0) continue;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(area.cutter->GetOutputPort());
    mapper->InterpolateScalarsBeforeMappingOn();
    mapper->SetScalarVisibility(1);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actors_[&area] = actor;
    actor->SetMapper(mapper);
    applyStyle(actor, stateOf(area));
    actor->SetVisibility(1);
  }
  // Stays true after clearActors(): it tells that a build has run, while needsBuild() tells
  // whether there are actors now.
  built_ = true;
  // The new mappers colour by the selected quantity at once (the first build selects the
  // potential).
  if (quantity_ < 0) selectOption(0);
  else bind(quantity_);
}

void ColorMap2d::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  styleSurface(actor, visual::Style(manager().styleSettings(), "Plot3D.View2D.Colormap", state), false);
  applyMaterial(actor, visual::Style(manager().styleSettings(), "Canvas.Material", state));
  actor->GetMapper()->Update();
}

void ColorMap2d::selectOption(int k) {
  if (k < 0 || k > 9) return;
  bind(k);
  if (isVisible() && built_) {
    // Legend uses must balance. Going from quantity 0 to 3 releases legend 0 and acquires legend
    // 3; choosing 3 again releases and reacquires it, leaving the count unchanged. A hidden layer
    // holds none. quantity_ is replaced only afterwards, since it names the legend to release.
    if (ColorLegend* old = manager().legend(quantity_)) old->release();
    if (ColorLegend* legend = manager().legend(k)) legend->acquire(0);
  }
  quantity_ = k;
}

void ColorMap2d::bind(int k) {
  ColorLegend* legend = manager().legend(k);
  const std::string array = FieldInfo::arrayName(k);
  for (auto& [area, actor] : actors_) {
    if (!area->isVisible()) continue;
    vtkPolyDataMapper* mapper = mapperOf(actor);
    if (legend && legend->lookupTable()) mapper->SetLookupTable(legend->lookupTable());
    // Quantity 9 is looked up among the cell arrays, the other nine among the point arrays; in the
    // wrong mode the mapper would not find the array.
    if (k == 9) mapper->SetScalarModeToUseCellFieldData();
    else mapper->SetScalarModeToUsePointFieldData();
    mapper->SelectColorArray(array.c_str());
    mapper->SetColorModeToMapScalars();
    if (legend) mapper->SetScalarRange(legend->range()[0], legend->range()[1]);
    // The pictures follow the legend's later range changes.
    mapper->UseLookupTableScalarRangeOn();
    actor->SetVisibility(1);
    mapper->Update();
  }
}

void ColorMap2d::setVisible(bool on) {
  // Repeats the base test, because a second call with the same value would otherwise acquire or
  // release the legend once too often.
  if (on == isVisible()) return;
  Presentation2D::setVisible(on);
  // Fetched after the base call, as a first build may be what chooses the quantity.
  ColorLegend* legend = manager().legend(quantity_);
  if (!legend) return;
  if (!on) legend->release();
  else if (built_) legend->acquire(0);
}

void ColorMap2d::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  Presentation2D::fillPane(pane, builder);
  if (!isVisible()) return;
  const FieldInfo& info = manager().presentations().fieldInfo();
  std::string options;
  // The entries are joined by semicolons in quantity order, so the chosen index is the quantity
  // number that selectOption() expects.
  for (int i = 0; i <= 9; ++i) options += (i ? ";" : "") + info.describe(i);
  builder.AddChoice(kLayerQuantityLabel, {}, options, quantity_);
  ColorLegend* legend = manager().legend(quantity_);
  if (quantity_ >= 0 && legend) {
    builder.SetEditable(true);
    builder.AddFloat(kLayerMaximumLabel, static_cast<float>(legend->range()[1]), info.unit(quantity_));
    builder.AddFloat(kLayerMinimumLabel, static_cast<float>(legend->range()[0]), info.unit(quantity_));
    builder.AddInt(kLayerColoursLabel, legend->numberOfColors());
    for (double n : {32, 64, 128, 256, 512, 1024}) builder.AddNumberOption(n);
    builder.SetEditable(false);
  }
  builder.AddChoice(kLayerLegendLabel, {}, common::LoadResString(kLayerLegendOptions), built_ ? 0 : 1);
}

void ColorMap2d::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  ColorLegend* legend = manager().legend(quantity_);
  auto render = [this] { manager().canvas().render(); };
  // The label is the row's data divided by kLayerItemStep: the legend row 35810 carries 143240,
  // and 143240 / 4 gives 35810 back.
  switch (labelOf(property)) {
    case kVisibilityLabel: onVisibilityChoice(pane, property); break;
    case kLayerLegendLabel:
      if (legend) {
        if (ui::GetPropertyOptionIndex(property) == 0) legend->acquire(0);
        else legend->release();
      }
      break;
    case kLayerQuantityLabel:
      selectOption(ui::GetPropertyOptionIndex(property));
      pane.PostRefresh(true, 0);
      break;
    case kLayerMaximumLabel:
    case kLayerMinimumLabel: {
      if (!legend) break;
      // With a range of 2 to 8, a maximum of 5 gives 2 to 5 and a maximum of 1 gives 1 to 1; a
      // minimum of 4 gives 4 to 8 and a minimum of 10 gives 8 to 10. The ends thus never come out
      // in reverse order.
      const double v = ui::GetPropertyFloat(property), lo = legend->range()[0], hi = legend->range()[1];
      double range[2];
      if (labelOf(property) == static_cast<int>(kLayerMaximumLabel)) {
        // A maximum below the minimum makes both ends the value.
        range[0] = v >= lo ? lo : v;
        range[1] = v;
      } else {
        // A minimum above the maximum swaps them.
        range[0] = v <= hi ? v : hi;
        range[1] = v <= hi ? hi : v;
      }
      legend->setRange(range);
      pane.PostRefresh(true, 0);
      break;
    }
    case kLayerColoursLabel: {
      if (!legend) break;
      const int n = ui::GetPropertyInt(property);
      if (n < 1) {
        property.ResetOriginalValue();
        pane.PostMessageBox(kNotPositiveMessage);
        // Returns without rendering, since the refused value changed nothing that is drawn.
        return;
      }
      legend->setNumberOfColors(n);
      break;
    }
    default: break;
  }
  render();
}

// ---- equipotential lines ----

std::vector<double> Equilines2d::levels() const {
  // The range is read from the potential's legend at each call, so a changed range reaches the
  // lines when they are next styled.
  std::vector<double> out;
  ColorLegend* legend = manager().legend(0);
  if (!legend || step_ <= 0) return out;
  const double lo = legend->range()[0], hi = legend->range()[1];
  if (!(hi - lo > 0)) return out;
  // Capped before the conversion, so a tiny step cannot overflow the int. A step larger than the
  // range gives no lines.
  const int n = static_cast<int>(std::min((hi - lo) / step_, static_cast<double>(kMostLines)));
  const double first = lo + step_ / 2, last = hi - step_ / 2;
  // Lines start and end half a step inside the range. From 0 to 10, step 2 gives 1, 3, 5, 7, 9;
  // step 3 gives 1.5, 5, 8.5, so the real spacing can differ from the step. The case n == 1 avoids
  // dividing by zero.
  for (int i = 0; i < n; ++i) out.push_back(n == 1 ? first : first + (last - first) * i / (n - 1));
  return out;
}

void Equilines2d::build() {
  ColorLegend* legend = manager().legend(0);
  const double lo = legend ? legend->range()[0] : 0, hi = legend ? legend->range()[1] : 0;
  // A range of 100 passes 2.5 to niceValue(), hence about forty lines. A step typed in the pane is
  // replaced at each build, while the line width is kept.
  step_ = hi > lo ? niceValue((hi - lo) * 0.025) : 0.0;
  for (auto& area : manager().areas().areas()) {
    if (!cutsRegion(area) || area.cutter->GetNumberOfInputConnections(0) == 0) continue;
    area.region->dataSet->GetPointData()->SetActiveScalars("U");
    auto lines = vtkSmartPointer<vtkContourFilter>::New();
    lines->SetInputConnection(area.cutter->GetOutputPort());
    // Names the array outright, so the lines follow "U" whatever quantity the colour map shows.
    lines->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "U");
    lines->UseScalarTreeOff();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(lines->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actors_[&area] = actor;
    actor->SetMapper(mapper);
    // This also sets the contour values; build() itself sets none.
    applyStyle(actor, kNormal);
    actor->SetVisibility(1);
  }
}

void Equilines2d::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) return;
  const visual::Style style(manager().styleSettings(), "Plot3D.View2D.Equilines", state);
  const std::vector<double> values = levels();
  if (values.empty()) return;
  vtkPolyDataMapper* mapper = mapperOf(actor);
  // The contour filter is found through the mapper's input, so the actor is all that needs
  // storing.
  vtkAlgorithm* producer = mapper->GetInputConnection(0, 0) ? mapper->GetInputConnection(0, 0)->GetProducer() : nullptr;
  if (auto* lines = vtkContourFilter::SafeDownCast(producer)) {
    // Drops the old values first; going from 40 lines to 10 would otherwise leave 30 old ones.
    lines->SetNumberOfContours(0);
    for (std::size_t i = 0; i < values.size(); ++i) lines->SetValue(static_cast<int>(i), values[i]);
  }
  mapper->UseLookupTableScalarRangeOff();
  // Lines take the colour of the property instead of being coloured by their value.
  mapper->ScalarVisibilityOff();
  vtkProperty* p = actor->GetProperty();
  visual::SetColor(p, style.getColor("Color"));
  p->SetLineWidth(static_cast<float>(lineWidth_));
  actor->SetProperty(p);
  mapper->Update();
}

void Equilines2d::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  Presentation2D::fillPane(pane, builder);
  if (!isVisible()) return;
  ColorLegend* legend = manager().legend(0);
  const double w = legend ? std::abs(legend->range()[1] - legend->range()[0]) : 0.0;
  builder.SetEditable(true);
  builder.AddFloat(kEquilineStepLabel, static_cast<float>(step_), manager().presentations().fieldInfo().unit(0));
  // The suggested steps stand for roughly 15, 25, 40 and 100 lines before rounding. They are left
  // out when the range is not finite.
  if (std::isfinite(w))
    for (double v : {w / 15, w * 0.04, w * 0.025, w * 0.01}) builder.AddNumberOption(niceValue(v));
  builder.AddFloat(kLineWidthLabel, static_cast<float>(lineWidth_));
  for (double v : {1, 2, 3}) builder.AddNumberOption(v);
  builder.SetEditable(false);
}

void Equilines2d::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  const int label = labelOf(property);
  if (label == static_cast<int>(kVisibilityLabel)) {
    onVisibilityChoice(pane, property);
    manager().canvas().render();
    return;
  }
  if (label == static_cast<int>(kEquilineStepLabel) || label == static_cast<int>(kLineWidthLabel)) {
    const double v = ui::GetPropertyFloat(property);
    double& stored = label == static_cast<int>(kEquilineStepLabel) ? step_ : lineWidth_;
    // Compared as floats because the row was filled from a float: a stored double such as 0.1
    // would otherwise look changed after the round trip.
    if (static_cast<float>(v) == static_cast<float>(stored)) {
      manager().canvas().render();
      return;
    }
    // Written as a negated comparison so that NaN is refused as well; the width test below does
    // the same.
    if (label == static_cast<int>(kEquilineStepLabel) && !(v > 0)) {
      property.ResetOriginalValue();
      pane.PostMessageBox(kNotPositiveMessage);
      return;
    }
    if (label == static_cast<int>(kLineWidthLabel) && !(v >= 1 && v <= 10)) {
      property.ResetOriginalValue();
      pane.PostMessageBoxText(base::FormatResString(kOutOfBoundsMessage, 1.0, 10.0));
      return;
    }
    stored = v;
    // Restyling recomputes the contour values from the new step. A build would overwrite that
    // step.
    if (isVisible()) restyle();
    pane.PostRefresh(true, 0);
  }
  manager().canvas().render();
}

// ---- the manager ----

Manager2D::Manager2D(vtkPlane* plane, PresentationManagerVTK& presentations, PresentationCanvas& canvas)
    : plane_(plane), presentations_(presentations), canvas_(canvas) {
  layers_[kLayerGeometry] = std::make_shared<Geometry2d>(*this);
  layers_[kLayerMesh] = std::make_shared<Mesh2d>(*this);
  layers_[kLayerColorMap] = std::make_shared<ColorMap2d>(*this);
  layers_[kLayerVector] = std::make_shared<Vector2d>(*this);
  layers_[kLayerEquilines] = std::make_shared<Equilines2d>(*this);
  layers_[kLayerFieldLines] = std::make_shared<Fieldlines2d>(*this);
  // The sections come before the legends, which take their ranges from them.
  areas_.build(context(), plane_);
  createLegends();
  // The 3D colour map's quantity, or the potential while it has none chosen.
  const int quantity = presentations_.hasPresentation(kColorMap) ? presentations_.option(kColorMap) : -1;
  // No actors exist yet, so this only records the quantity for the first build to bind.
  layer(kLayerColorMap)->selectOption(quantity >= 0 ? quantity : 0);
}

Manager2D::~Manager2D() {
  // Hiding needs the canvas and the legends still alive: it removes the actors, and the colour map
  // gives back its legend. Only then can legends and layers go.
  for (auto& [kind, l] : layers_) l->setVisible(false);
  legends_.clear();
  hiddenByShowOnly_.clear();
  layers_.clear();
}

PlotContext& Manager2D::context() const { return presentations_.context(); }

void Manager2D::createLegends() {
  const visual::Style style(styleSettings(), "Plot3D.ColoredSurface", kNormal);
  visual::VtkCanvas* vtk = canvas_.vtkCanvas();
  for (int i = 0; i <= 9; ++i) {
    auto legend = std::make_unique<ColorLegend>(i, style);
    if (vtk) legend->setup(*vtk, presentations_.fieldInfo().legendCaption(i), kLegendMenuPlane);
    auto r = areas_.valueRange(i);
    // A first value above the second marks an empty range; the range from the 3D presentations
    // then takes its place.
    if (r.first > r.second) r = presentations_.valueRange(i, 0);
    const double range[2] = {r.first, r.second};
    legend->setRange(range);
    if (!legend->hasNoTable()) legend->setQuantity(i);
    legend->release();
    // Pushed in quantity order, since legend() uses the quantity as the index.
    legends_.push_back(std::move(legend));
  }
}

ColorLegend* Manager2D::legend(int quantity) const {
  if (quantity < 0 || quantity >= static_cast<int>(legends_.size())) return nullptr;
  return legends_[static_cast<std::size_t>(quantity)].get();
}

void Manager2D::FillPane(ui::CPropertiesPane& pane, std::uint16_t) {
  PaneGroupBuilder builder(pane, kLayerItemStep);
  for (int kind : {kLayerGeometry, kLayerMesh, kLayerColorMap, kLayerEquilines}) builder.addLayerGroup(*layer(kind));
}

void Manager2D::ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  // Rows can be nested. The outermost group carries the layer kind, whereas the row's own data
  // encodes its label.
  ui::PropertyItem* top = &property;
  while (top->Parent()) top = top->Parent();
  layer(static_cast<int>(top->Data()))->onPropertyChanged(pane, property);
}

bool Manager2D::isShown(int kind) const {
  auto it = layers_.find(kind);
  return it != layers_.end() && it->second->isVisible();
}

void Manager2D::show(int kind, bool on) {
  if (on == isShown(kind)) return;
  const auto l = layer(kind);
  if (on && l->needsBuild()) l->build();
  // Still without actors after a build, as the vector layer is, the layer is not marked visible.
  if (!l->needsBuild()) l->setVisible(on);
}

void Manager2D::showOnly(Presentation2D* keep) {
  // The list starts afresh at each call, so showHidden() brings back only what the latest call
  // hid.
  hiddenByShowOnly_.clear();
  for (auto& [kind, l] : layers_)
    if (l.get() != keep && l->isVisible()) {
      l->setVisible(false);
      hiddenByShowOnly_.push_back(l);
    }
}

void Manager2D::showHidden() {
  for (auto& l : hiddenByShowOnly_) l->setVisible(true);
  hiddenByShowOnly_.clear();
}

void Manager2D::rebuild() {
  struct Was {
    bool visible;
    int option;
  };
  std::map<int, Was> was;
  // Visibility and quantity are saved before hiding changes them, and the actors go before the
  // areas whose addresses they are keyed by.
  for (auto& [kind, l] : layers_) {
    was[kind] = {l->isVisible(), l->option()};
    l->setVisible(false);
    l->clearActors();
  }
  for (auto& legend : legends_) legend->release();
  legends_.clear();
  areas_.build(context(), plane_);
  createLegends();
  for (auto& [kind, l] : layers_) {
    l->build();
    // Selected while still hidden, so no legend use is counted; setVisible() then takes the one
    // use a shown colour map needs.
    l->selectOption(was[kind].option);
    l->setVisible(was[kind].visible);
  }
}

void Manager2D::reloadStyles() {
  if (visual::VtkCanvas* vtk = canvas_.vtkCanvas()) vtk->reloadStyleSettings();
  for (auto& [kind, l] : layers_)
    if (l->isVisible()) l->restyle();
}

void Manager2D::rescaleLegend(int mode) {
  const int index = layer(kLayerColorMap)->option();
  if (mode == 0)
    if (ColorLegend* l = legend(index)) {
      const auto r = areas_.valueRange(index);
      const double range[2] = {r.first, r.second};
      // The mappers need no change here, because bind() made them use the range of the lookup
      // table.
      l->setRange(range);
    }
  if (layersPane_) layersPane_->PostRefresh(true, 0);
  canvas_.render();
}

VtkEntity* Manager2D::findEntity(vtkProp* prop) const {
  // Layers share areas but not actors, so at most one layer matches. Hidden layers are not
  // searched.
  for (const auto& [kind, l] : layers_)
    if (l->isVisible())
      if (VtkEntity* e = l->findEntity(prop)) return e;
  return nullptr;
}

}  // namespace kv::plot3d
