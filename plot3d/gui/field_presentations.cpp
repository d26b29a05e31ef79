/*
 * Draws the results in the model volume in four ways: arrows on a regular lattice, coloured
 * spheres at mesh nodes, iso-surfaces and stream lines. Each build() runs one VTK pipeline per
 * region that is in the domain and not empty, and keeps its actor in actors_ under the region's
 * address; the styling and option methods later walk back through the actor's mapper to retune
 * those filters. A negative quantity or option index means nothing has been chosen yet, and the
 * first build() settles on 0. Pane edits that alter sampled points, levels or filters go through
 * rebuild, while edits of colour or size retune the existing actors.
 */
#include "plot3d/gui/field_presentations.h"

#include <cmath>
#include <cstdio>

#include <vtkArrowSource.h>
#include <vtkContourGrid.h>
#include <vtkDataSetMapper.h>
#include <vtkGlyph3D.h>
#include <vtkGlyph3DMapper.h>
#include <vtkMaskPoints.h>
#include <vtkPassThrough.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProbeFilter.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkStreamTracer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTubeFilter.h>

#include "common/resource_texts.h"
#include "plot3d/gui/presentation_manager.h"
#include "plot3d/present/field_lines.h"
#include "plot3d/present/plane_cuts.h"
#include "plot3d/present/scatter.h"
#include "ui/gui/misc/helpers.h"

namespace kv::plot3d {

namespace {

// Indexed by the vector option, 0 or 1, like kArrowPrefixes below and the two-entry quantity list
// in fillPane; the three must keep the same order.
const char* const kVectorArrays[] = {"GradU", "KGradU"};
const char* const kArrowPrefixes[] = {"Grad", "KGrad"};

// A Box holds a minimum and a maximum for each axis in turn, so a box of 0..4, 0..3, 0..12 has a
// smallest extent of 3 and a diagonal of 13.
double smallestExtent(const Box& b) { return std::min({b[1] - b[0], b[3] - b[2], b[5] - b[4]}); }
double diagonalOf(const Box& b) { return std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]); }

// Puts the old value back in the row and posts the reason. Callers return straight after it, so
// the setting stays as it was and neither a rebuild nor the base class handler runs for the
// rejected value.
void refuse(ui::CPropertiesPane& pane, ui::PropertyItem& property, unsigned message) {
  property.ResetOriginalValue();
  pane.PostMessageBox(message);
}

/// The legend's table and range on a mapper coloured by the quantity.
void colourThroughLegend(PresentationManagerVTK& m, vtkMapper* mapper, int quantity) {
  // With a legend the mapper shares the legend's own lookup table, so actor and legend show the
  // same colours for the same value. Without one the mapper keeps its own table and only takes the
  // quantity's value range.
  if (ColorLegend* legend = m.legend(quantity)) {
    legend->setQuantity(quantity);
    mapper->SetLookupTable(legend->lookupTable());
    mapper->SetScalarRange(legend->range()[0], legend->range()[1]);
  } else {
    const ValueRange r = m.valueRange(quantity, 0);
    mapper->SetScalarRange(r.first, r.second);
  }
  bindQuantity(mapper, quantity);
}

}  // namespace

// ---- vectors ----

PresentationVector::PresentationVector(PresentationManagerVTK& manager) : PresentationVTK(manager, kVector) {
  clip_ = cut_ = InsertionPoint{0, {}};
}

// Fills the spacing and scale lists of one option from the model's box and its largest vector. The
// second entry of each list becomes the current value; a list with fewer than two entries leaves
// the current value alone.
void PresentationVector::computeChoices(int option) {
  VectorSettings& s = settings_[option];
  const PlotContext& context = manager().context();
  s.distanceChoices = latticeSpacingChoices(modelBox(context));
  s.scaleChoices = arrowScaleChoices(largestMagnitude(context, kVectorArrays[option]));
  if (s.scaleChoices.size() > 1) s.scale = s.scaleChoices[1];
  if (s.distanceChoices.size() > 1) s.distance = s.distanceChoices[1];
}

// Retunes the arrows in place. The probe interpolates all point arrays of the region, so both
// vector arrays are already in its output and no new sampling is needed to swap them. The lattice
// spacing belongs to the option, though, which is why the pane handler rebuilds after calling
// this.
void PresentationVector::selectOption(int index) {
  if (index < 0 || index > 1 || index == option_) return;
  option_ = index;
  // A scale of exactly 1.0 marks an option whose choices have still to be computed. This must come
  // before s is used below, since the factor depends on the computed scale and distance.
  if (settings_[index].scale == 1.0) computeChoices(index);
  const VectorSettings& s = settings_[index];
  for (auto& [entity, actor] : actors_) {
    if (auto* mapper = vtkGlyph3DMapper::SafeDownCast(actor->GetMapper())) {
      mapper->SetScaleArray(kVectorArrays[index]);
      mapper->SetOrientationArray(kVectorArrays[index]);
      mapper->SetScaleFactor(s.scale * s.distance);
    }
    applyStyle(actor, entity->state);
  }
}

// Lays one lattice over the whole model box and probes every usable region with it, so the arrows
// of neighbouring regions share one grid. The spacing is that of the current option, hence the
// option is settled first.
void PresentationVector::build() {
  if (option_ < 0) selectOption(0);
  ui::WaitStatus wait(35628);
  auto& context = manager().context();
  const VectorSettings& s = settings_[option_];
  auto lattice = sampleLattice(modelBox(context), s.distance);
  for (auto& r : context.regions) {
    if (!r.inDomain || r.dataSet->GetNumberOfCells() == 0 || lattice->GetNumberOfPoints() == 0) continue;
    auto probe = vtkSmartPointer<vtkProbeFilter>::New();
    probe->SetInputData(lattice);
    probe->SetSourceData(r.dataSet);
    probe->SpatialMatchOn();
    probe->Update();
    probe->GetOutput()->GetPointData()->SetActiveVectors(kVectorArrays[option_]);
    auto mapper = vtkSmartPointer<vtkGlyph3DMapper>::New();
    mapper->SetInputConnection(probe->GetOutputPort());
    mapper->SetScaleArray(kVectorArrays[option_]);
    mapper->SetOrientationArray(kVectorArrays[option_]);
    // The array is read as a direction, not as rotation angles. Lattice points outside the region
    // get a zero vector from the probe, and scaling by magnitude shrinks their arrows to nothing
    // visible.
    mapper->SetOrientationModeToDirection();
    mapper->SetScaleModeToScaleByMagnitude();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->PickableOff();
    // The key is the address of the region inside the context, and selectOption reads the region's
    // state through it. The regions must therefore stay where they are in memory as long as these
    // actors are held.
    actors_[&r] = actor;
    applyStyle(actor, kNormal);
  }
}

// Makes a new arrow shape from the style of the given state and hands it to the glyph mapper.
// Scalars are switched off so that the arrows take the single style colour instead of a colour by
// value.
void PresentationVector::applyStyle(vtkActor* actor, int state) {
  const visual::Style style(manager().styleSettings(), "Plot3D.Arrow", state);
  const std::string prefix = kArrowPrefixes[option_ < 0 ? 0 : option_];
  vtkMapper* mapper = actor->GetMapper();
  mapper->ScalarVisibilityOff();
  if (auto* glyphs = vtkGlyph3DMapper::SafeDownCast(mapper)) {
    auto arrow = vtkSmartPointer<vtkArrowSource>::New();
    arrow->SetTipRadius(style.getDouble(prefix + ".Tip.Radius"));
    arrow->SetTipLength(style.getDouble(prefix + ".Tip.Length"));
    arrow->SetTipResolution(style.getInt(prefix + ".Tip.Resolution"));
    arrow->SetShaftRadius(style.getDouble(prefix + ".Shaft.Radius"));
    arrow->SetShaftResolution(style.getInt(prefix + ".Shaft.Resolution"));
    auto scale = vtkSmartPointer<vtkTransform>::New();
    const double length = style.getDouble(prefix + ".Length");
    scale->Scale(length, length, length);
    auto shaped = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    shaped->SetTransform(scale);
    shaped->SetInputConnection(arrow->GetOutputPort());
    shaped->Update();
    glyphs->SetSourceConnection(0, shaped->GetOutputPort());
    // VTK's arrow is one unit long, so a drawn arrow measures magnitude x scale x distance x the
    // style's length. With magnitude 5, scale 0.2, distance 2 and style length 1 it is 2 long,
    // just one lattice spacing.
    glyphs->SetScaleFactor(settings().scale * settings().distance);
  }
  const auto c = style.getColor(prefix + ".Color");
  actor->GetProperty()->SetColor(c[0], c[1], c[2]);
  applyMaterial(actor, style);
  mapper->Update();
}

void PresentationVector::refreshIfVisible() {
  if (manager().context().changed) rebuild(false);
}

// Keeps a copy of the settings of both options, for rollbackSettings to return to.
void PresentationVector::commitSettings() {
  committed_ = settings_;
  hasCommitted_ = true;
}

// Restores the current option only; the other keeps its edits. An option with no committed entry
// falls back to the first entry of each choice list. Only the settings change here, so the actors
// show them after the next styling or build.
void PresentationVector::rollbackSettings() {
  if (option_ < 0) return;
  VectorSettings& s = settings_[option_];
  if (hasCommitted_ && committed_.count(option_)) s = committed_[option_];
  else {
    if (!s.scaleChoices.empty()) s.scale = s.scaleChoices.front();
    if (!s.distanceChoices.empty()) s.distance = s.distanceChoices.front();
  }
}

void PresentationVector::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  const FieldInfo& info = manager().fieldInfo();
  builder.AddChoice(kQuantityLabel, {}, info.describe(1) + ";" + info.describe(5), option_);
  const VectorSettings& s = settings();
  const double unit = manager().lengthUnitFactor();
  builder.SetEditable(true);
  // The distance is stored in model units and divided by the unit factor for display;
  // onPropertyChanged multiplies by the same factor. With a factor of 0.001, a stored 0.005 is
  // shown as 5. The option list gets the same factor so that its entries match the row.
  builder.AddFloat(kDistanceLabel, static_cast<float>(s.distance / unit), info.unit(10, true));
  builder.AddNumberOptions(s.distanceChoices, unit);
  builder.AddFloat(kArrowScaleLabel, static_cast<float>(s.scale));
  builder.AddNumberOptions(s.scaleChoices, 1.0);
  builder.SetEditable(false);
}

void PresentationVector::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  VectorSettings& s = settings_[option_ < 0 ? 0 : option_];
  switch (rowLabel(property)) {
    case kQuantityLabel:
      selectOption(ui::GetPropertyOptionIndex(property));
      pane.PostRefresh(true, 0);
      rebuild(true);
      break;
    case kDistanceLabel: {
      const double e = ui::GetPropertyFloat(property) * manager().lengthUnitFactor();
      if (e <= 0) return refuse(pane, property, kNotPositiveMessage);
      if (e >= smallestExtent(modelBox(manager().context()))) return refuse(pane, property, kTooLargeMessage);
      // The lower limit is a tenth of the first choice: with a first choice of 2, anything under
      // 0.2 is refused. It bounds the work, as halving the spacing gives about eight times as many
      // lattice points to probe.
      if (!s.distanceChoices.empty() && e < 0.1 * s.distanceChoices.front()) return refuse(pane, property, kTooSmallMessage);
      s.distance = e;
      rebuild(true);
      break;
    }
    case kArrowScaleLabel: {
      const double v = ui::GetPropertyFloat(property);
      if (v <= 0) return refuse(pane, property, kNotPositiveMessage);
      s.scale = v;
      // The scale enters only the mapper's scale factor, which applyStyle sets, so the lattice and
      // the probes can stay.
      restyle();
      break;
    }
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

// ---- scatter ----

PresentationScatter::PresentationScatter(PresentationManagerVTK& manager) : PresentationVTK(manager, kScatter) {
  clip_ = cut_ = InsertionPoint{0, {}};
}

// Sets up mask, sphere glyphs and mapper for each region, but leaves colour, scale and the array
// to show to selectOption, which must therefore run once the actors exist.
void PresentationScatter::build() {
  ui::WaitStatus wait(35627);
  auto& context = manager().context();
  const ScatterShare share = scatterShare(percentage_, shownDomainNodes(context));
  for (auto& r : context.regions) {
    if (!r.inDomain || r.dataSet->GetNumberOfPoints() == 0) continue;
    auto mask = vtkSmartPointer<vtkMaskPoints>::New();
    mask->SetInputData(r.dataSet);
    mask->GenerateVerticesOff();
    // Taking every point needs the random mode off and a ratio of 1, with the maximum raised to
    // the region's point count so that the mask cuts nothing off.
    if (share.all) {
      mask->RandomModeOff();
      mask->SetOnRatio(1);
      mask->SetMaximumNumberOfPoints(r.dataSet->GetNumberOfPoints());
    } else {
      mask->RandomModeOn();
      // Type 2 is VTK's spatially stratified sampling, which spreads the chosen points over the
      // region instead of following the mesh numbering. The limit is truncated: a share of 0.25 of
      // 1003 points gives at most 250 spheres.
      mask->SetRandomModeType(2);
      mask->SetMaximumNumberOfPoints(static_cast<vtkIdType>(static_cast<double>(r.dataSet->GetNumberOfPoints()) * share.share));
    }
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(0.05);
    auto glyph = vtkSmartPointer<vtkGlyph3D>::New();
    glyph->SetInputConnection(mask->GetOutputPort());
    glyph->SetSourceConnection(0, sphere->GetOutputPort());
    glyph->SetIndexMode(0);
    glyph->SetClamping(1);
    glyph->OrientOff();
    // Spheres don't grow with the value; their size comes from the scale factor alone, and the
    // value only colours them.
    glyph->SetScaleModeToDataScalingOff();
    glyph->SetColorModeToColorByScalar();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyph->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&r] = actor;
  }
  const int q = quantity_ < 0 ? 0 : quantity_;
  quantity_ = -1;
  selectOption(q);
}

// Points the existing pipelines at another quantity. Choosing the current one again is not
// skipped, because build() and the sphere scale row rely on this method to apply the settings to
// the actors.
void PresentationScatter::selectOption(int index) {
  if (index < 0 || index > 9) return;
  auto& m = manager();
  auto& scale = settings_[index];
  // Zero marks a quantity not shown before. For a model diagonal of 10 the scale becomes 0.7,
  // which with the source radius of 0.05 draws spheres of radius 0.035. The choices run from two
  // thirds to four times that scale, each passed through niceValue.
  if (scale.sphereScale == 0) {
    const double s = 0.07 * diagonalOf(modelBox(m.context()));
    scale.sphereScale = s;
    scale.scaleChoices.clear();
    for (double f : {2.0 / 3, 1.0, 4.0 / 3, 2.0, 8.0 / 3, 4.0}) scale.scaleChoices.push_back(niceValue(f * s));
  }
  for (auto& [entity, actor] : actors_) {
    vtkMapper* mapper = actor->GetMapper();
    colourThroughLegend(m, mapper, index);
    if (auto* glyph = vtkGlyph3D::SafeDownCast(mapper->GetInputAlgorithm())) {
      glyph->SetRange(mapper->GetScalarRange());
      glyph->SetScaleFactor(scale.sphereScale);
      glyph->SetVectorMode(FieldInfo::component(index) == 1 ? 0 : 2);
      // The glyph filter colours by the active scalars of its input, so the quantity's array is
      // made active on the region's own data set, upstream of the mask. That data set is shared
      // with the other presentations, so code reading it should name its array, as the
      // iso-surfaces do, and not count on the active one.
      if (auto* mask = vtkMaskPoints::SafeDownCast(glyph->GetInputAlgorithm()))
        if (auto* data = vtkDataSet::SafeDownCast(mask->GetInputDataObject(0, 0)))
          data->GetPointData()->SetActiveScalars(FieldInfo::arrayName(index).c_str());
    }
    // Hidden regions are left out to save work; VTK runs their pipeline on demand when they are
    // next drawn.
    if (entity->state != kHidden) mapper->Update();
  }
  quantity_ = index;
  if (isVisible()) legend_.set(m, index, legendShown_);
}

void PresentationScatter::applyStyle(vtkActor* actor, int state) {
  const visual::Style style(manager().styleSettings(), "Plot3D.Scatter", state);
  PresentationVTK::applyStyle(actor, state);
  applyVisibility(actor, state);
  actor->GetMapper()->Update();
}

void PresentationScatter::refreshIfVisible() {
  if (manager().context().changed) rebuild(false);
  else if (isVisible()) restyle();
}

// The base call comes first because isVisible() is read after it to decide whether the legend is
// shown.
void PresentationScatter::setVisible(bool visible) {
  PresentationVTK::setVisible(visible);
  legend_.set(manager(), quantity_, isVisible() && legendShown_);
}

// Counts the points that pass the masks, one sphere each, over all actors whether shown or hidden.
// The mask is updated first, as its output is empty until the pipeline has run.
vtkIdType PresentationScatter::sphereCount() const {
  vtkIdType n = 0;
  for (const auto& [entity, actor] : actors_)
    if (auto* glyph = vtkGlyph3D::SafeDownCast(actor->GetMapper()->GetInputAlgorithm()))
      if (auto* mask = vtkMaskPoints::SafeDownCast(glyph->GetInputAlgorithm())) {
        mask->Update();
        n += mask->GetOutput()->GetNumberOfPoints();
      }
  return n;
}

void PresentationScatter::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  builder.AddChoice(kQuantityLabel, {}, manager().fieldInfo().describeList(9), quantity_);
  const auto& scale = settings_[quantity_ < 0 ? 0 : quantity_];
  builder.SetEditable(true);
  // The row shows the scale after niceValue, while the setting keeps its full precision until the
  // user enters another value.
  builder.AddFloat(kSphereScaleLabel, static_cast<float>(niceValue(scale.sphereScale)));
  builder.AddNumberOptions(scale.scaleChoices, 1.0);
  builder.AddInt(kPercentageLabel, percentage_);
  builder.AddNumberOptions({5, 10, 25, 50, 75, 100}, 1.0);
  builder.SetEditable(false);
  builder.AddChoice(kLegendLabel, {}, common::LoadResString(kShownHiddenOptions), legendShown_ ? 0 : 1);
}

void PresentationScatter::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  switch (rowLabel(property)) {
    case kLegendLabel:
      // Option 0 is "shown" and 1 "hidden", the same order in which fillPane selects the entry.
      legendShown_ = ui::GetPropertyOptionIndex(property) == 0;
      legend_.set(manager(), quantity_, isVisible() && legendShown_);
      break;
    case kQuantityLabel:
      selectOption(ui::GetPropertyOptionIndex(property));
      pane.PostRefresh(true, 0);
      break;
    case kSphereScaleLabel: {
      const double v = ui::GetPropertyFloat(property);
      if (v <= 0) return refuse(pane, property, kNotPositiveMessage);
      settings_[quantity_].sphereScale = v;
      // Selecting the same quantity again pushes the new scale into every glyph filter without a
      // rebuild.
      selectOption(quantity_);
      break;
    }
    case kPercentageLabel: {
      const int v = ui::GetPropertyInt(property);
      if (v == percentage_) return;
      if (!isValidPercentage(v)) {
        property.ResetOriginalValue();
        char text[256];
        // The resource text is the format string itself, so it must take exactly two
        // floating-point values, the limits 0 and 100. A text longer than the buffer is cut, not
        // overrun.
        std::snprintf(text, sizeof text, common::LoadResString(kPercentageMessage).c_str(), 0.0, 100.0);
        pane.PostMessageBoxText(text);
        return;
      }
      percentage_ = v;
      pane.PostRefresh(true, 0);
      rebuild(true);
      break;
    }
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

// ---- iso-surfaces ----

PresentationIsoSurface::PresentationIsoSurface(PresentationManagerVTK& manager) : PresentationVTK(manager, kIsoSurface) {
  clip_ = cut_ = InsertionPoint{0, {}};
}

// Looks the quantity up without inserting it, so asking never creates an entry. A quantity without
// settings reports a step of 0 here and counts as coloured in isColoured().
double PresentationIsoSurface::step() const {
  auto it = settings_.find(quantity_);
  return it == settings_.end() ? 0 : it->second.step;
}

bool PresentationIsoSurface::isColoured() const {
  auto it = settings_.find(quantity_);
  return it == settings_.end() || it->second.coloured;
}

// Fixes the value range, spreads the levels over it, then contours each region at the same levels
// so that surfaces meet across region borders. The range is kept in rangeMin_ and rangeMax_,
// because the styling and the limits of the step row must use the one the levels came from.
void PresentationIsoSurface::build() {
  if (quantity_ < 0) selectOption(0);
  auto& m = manager();
  if (ColorLegend* legend = m.legend(quantity_)) {
    rangeMin_ = legend->range()[0];
    rangeMax_ = legend->range()[1];
  } else {
    const ValueRange r = m.valueRange(quantity_, 0);
    rangeMin_ = r.first;
    rangeMax_ = r.second;
  }
  IsoSettings& s = settings_[quantity_];
  // A step of 0 means none has been set: it becomes a fifth of the range, giving about five
  // surfaces. A range whose minimum lies above its maximum holds no values, so the step stays 0
  // and no level is made.
  if (s.step == 0) s.step = rangeMin_ > rangeMax_ ? 0 : 0.2 * (rangeMax_ - rangeMin_);
  levels_.clear();
  if (s.step > 0) {
    const double count = std::trunc((rangeMax_ - rangeMin_) / s.step);
    // Levels sit in the middle of each step, which keeps them off the very ends of the range. For
    // 0..10 and a step of 3, trunc(3.33) gives three levels: 1.5, 4.5 and 7.5. The cap of 1000
    // bounds the contouring work when the step is tiny against the range.
    for (int i = 0; i < static_cast<int>(count) && i < 1000; ++i) levels_.push_back(rangeMin_ + s.step / 2 + i * s.step);
  }
  const std::string array = FieldInfo::arrayName(quantity_);
  for (auto& r : m.context().regions) {
    if (!r.inDomain || r.dataSet->GetNumberOfCells() == 0) continue;
    auto pass = vtkSmartPointer<vtkPassThrough>::New();
    pass->SetInputData(r.dataSet);
    auto contour = vtkSmartPointer<vtkContourGrid>::New();
    contour->SetInputConnection(pass->GetOutputPort());
    contour->UseScalarTreeOn();
    // Names the array outright, so the contours don't depend on which scalars another presentation
    // has made active on the shared data set.
    contour->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, array.c_str());
    contour->ComputeScalarsOn();
    contour->SetNumberOfContours(static_cast<int>(levels_.size()));
    for (std::size_t i = 0; i < levels_.size(); ++i) contour->SetValue(static_cast<int>(i), levels_[i]);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(contour->GetOutputPort());
    normals->ComputeCellNormalsOn();
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&r] = actor;
    applyStyle(actor, kNormal);
  }
}

void PresentationIsoSurface::applyStyle(vtkActor* actor, int state) {
  vtkMapper* mapper = actor->GetMapper();
  colourThroughLegend(manager(), mapper, quantity_);
  // Overrides the range colourThroughLegend has just set with the one captured in build(), so that
  // the colours span the same range as the levels.
  mapper->SetScalarRange(rangeMin_, rangeMax_);
  if (isColoured()) {
    mapper->ScalarVisibilityOn();
    actor->GetProperty()->SetColor(1, 1, 1);
  } else {
    const visual::Style style(manager().styleSettings(), "Plot3D.IsoSurface", state);
    mapper->ScalarVisibilityOff();
    const auto c = style.getColor("Color");
    actor->GetProperty()->SetColor(c[0], c[1], c[2]);
  }
  PresentationVTK::applyStyle(actor, state);
  mapper->Update();
}

// The legend is shown only if the presentation is visible, the user wants it and the surfaces are
// coloured by value; with a plain colour it would explain nothing. Call it after a change to any
// of the three.
void PresentationIsoSurface::updateLegendSlot() {
  legend_.set(manager(), quantity_, isVisible() && legendShown_ && isColoured());
}

void PresentationIsoSurface::setVisible(bool visible) {
  PresentationVTK::setVisible(visible);
  updateLegendSlot();
}

// Records the quantity but computes no levels; those, and the surfaces, come from build().
void PresentationIsoSurface::selectOption(int index) {
  if (index == quantity_ || index < 0 || index > 9) return;
  quantity_ = index;
  for (auto& [entity, actor] : actors_)
    if (entity->state != kHidden) actor->GetMapper()->Update();
}

void PresentationIsoSurface::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  builder.AddChoice(kColouredLabel, {}, common::LoadResString(kOnOffOptions), isColoured() ? 0 : 1);
  builder.SetEditable(true);
  builder.AddFloat(kIsoStepLabel, static_cast<float>(step()), manager().fieldInfo().unit(0, true));
  // Offers steps that divide the range into 2 to 12 parts: for a range of 0..10, from 5 down to
  // about 0.83, each passed through niceValue.
  for (int i = 2; i <= 12; ++i) builder.AddNumberOption(niceValue((rangeMax_ - rangeMin_) / i));
  builder.SetEditable(false);
  if (isColoured()) builder.AddChoice(kLegendLabel, {}, common::LoadResString(kShownHiddenOptions), legendShown_ ? 0 : 1);
}

void PresentationIsoSurface::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  switch (rowLabel(property)) {
    case kLegendLabel:
      legendShown_ = ui::GetPropertyOptionIndex(property) == 0;
      updateLegendSlot();
      break;
    case kIsoStepLabel: {
      const double v = ui::GetPropertyFloat(property), width = rangeMax_ - rangeMin_;
      if (v <= 0) return refuse(pane, property, kNotPositiveMessage);
      // The small tolerance lets a step equal to the whole range pass even when the pane's
      // single-precision value has rounded it up slightly. With the lower limit below, a range of
      // 10 accepts steps from 0.2 to 10, so at most some 50 surfaces.
      if (v > width * (1 + 1e-6)) return refuse(pane, property, kTooLargeMessage);
      if (v < 0.02 * width) return refuse(pane, property, kTooSmallMessage);
      settings_[quantity_].step = v;
      rebuild(false);
      break;
    }
    case kColouredLabel:
      settings_[quantity_].coloured = ui::GetPropertyOptionIndex(property) == 0;
      restyle();
      updateLegendSlot();
      pane.PostRefresh(true, 0);
      break;
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

// ---- stream lines ----

void PresentationStreamLine::build() {
  // Seeds one plane through the model box and traces the same seeds through each region
  // separately. The seed spacing, tube radius and radius factor get their first values here, since
  // they depend on the size of the box.
  if (option_ < 0) selectOption(0);
  auto& m = manager();
  auto& context = m.context();
  const Box box = modelBox(context);
  StreamLineSettings& s = settings();
  if (s.seedStep == 0) {
    const SeedPlane p = seedPlane(box, 0);
    const double a = std::hypot(p.origin[0] - p.point1[0], p.origin[1] - p.point1[1], p.origin[2] - p.point1[2]);
    const double b = std::hypot(p.origin[0] - p.point2[0], p.origin[1] - p.point2[1], p.origin[2] - p.point2[2]);
    // Half the shorter side of the seed plane: a plane of 4 by 6 gives a spacing of 2. The tube
    // radius comes to a thousandth of the box diagonal, 0.01 for a diagonal of 10. A spacing of 0
    // marks settings not filled yet, so later builds keep the user's values.
    s.seedStep = 0.5 * std::min(a, b);
    s.tubeRadius = 0.01 * diagonalOf(box) / 10;
    s.radiusFactor = 1.5;
  }
  auto seeds = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const auto& p : seedPoints(seedPlane(box, s.seedStep))) points->InsertNextPoint(p.data());
  seeds->SetPoints(points);
  for (auto& r : context.regions) {
    if (!r.inDomain || r.dataSet->GetNumberOfCells() == 0) continue;
    auto tracer = vtkSmartPointer<vtkStreamTracer>::New();
    tracer->SetInputData(r.dataSet);
    tracer->SetInputArrayToProcess(0, 0, 0, vtkDataObject::FIELD_ASSOCIATION_POINTS, "GradU");
    tracer->SetSourceData(seeds);
    // Step sizes are fractions of a cell, so the tracing is finer where the mesh is. The
    // Runge-Kutta 4-5 integrator chosen below adapts its step between the minimum and maximum set
    // here.
    tracer->SetIntegrationStepUnit(vtkStreamTracer::CELL_LENGTH_UNIT);
    tracer->SetInitialIntegrationStep(0.1);
    tracer->SetMinimumIntegrationStep(0.01);
    tracer->SetMaximumIntegrationStep(0.2);
    tracer->SetMaximumNumberOfSteps(10000);
    tracer->SetInterpolatorTypeToCellLocator();
    double b[6];
    r.dataSet->GetBounds(b);
    // Limits each line to four diagonals of the region, which with the step limit stops lines that
    // would circle for ever. A region of 3 x 4 x 12 has a diagonal of 13, so its lines end at
    // length 52 at the latest.
    tracer->SetMaximumPropagation(4 * std::hypot(b[1] - b[0], b[3] - b[2], b[5] - b[4]));
    // Seeds lie inside the model, so each is followed both with and against the field to get the
    // whole line.
    tracer->SetIntegrationDirectionToBoth();
    tracer->SetIntegratorTypeToRungeKutta45();
    vtkSmartPointer<vtkAlgorithm> last = tracer;
    if (s.shape > 0) {
      auto tube = vtkSmartPointer<vtkTubeFilter>::New();
      tube->SetInputConnection(tracer->GetOutputPort());
      tube->SetNumberOfSides(6);
      // Mode 2 of the tube filter varies the radius with the vector's magnitude; the radius factor
      // set in applyStyle limits how far it may grow.
      if (s.shape == 2) tube->SetVaryRadius(2);
      last = tube;
    }
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(last->GetOutputPort());
    colourThroughLegend(m, mapper, option_);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actors_[&r] = actor;
    applyStyle(actor, kNormal);
  }
}

void PresentationStreamLine::applyStyle(vtkActor* actor, int) {
  const StreamLineSettings& s = settings();
  vtkMapper* mapper = actor->GetMapper();
  mapper->ScalarVisibilityOff();
  static const double colours[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Modes 0 to 2 are fixed colours in the order of the pane's list; mode 3 turns the scalars on
  // and so colours by value through the table bound in build() or selectOption.
  if (s.colourMode >= 0 && s.colourMode < 3) actor->GetProperty()->SetColor(colours[s.colourMode][0], colours[s.colourMode][1], colours[s.colourMode][2]);
  else if (s.colourMode == 3) mapper->ScalarVisibilityOn();
  // Only shapes 1 and 2 put a tube filter before the mapper; for plain lines the mapper's input is
  // the tracer and the cast finds no tube.
  if (s.shape > 0)
    if (auto* tube = vtkTubeFilter::SafeDownCast(mapper->GetInputAlgorithm())) {
      tube->SetRadius(s.tubeRadius);
      tube->SetRadiusFactor(s.radiusFactor);
    }
  // Plain lines have no surface to shade, so they are drawn unlit; tubes need the light to look
  // round.
  actor->GetProperty()->LightingOff();
  if (s.shape > 0) actor->GetProperty()->LightingOn();
  mapper->Update();
}

void PresentationStreamLine::setVisible(bool visible) {
  PresentationVTK::setVisible(visible);
  legend_.set(manager(), option_, isVisible() && legendShown_);
}

// Changes the colouring only. The tracer always follows "GradU", so the paths are the same for
// either option and nothing has to be traced again.
void PresentationStreamLine::selectOption(int index) {
  if (index == option_ || index < 0 || index > 1) return;
  option_ = index;
  for (auto& [entity, actor] : actors_) {
    colourThroughLegend(manager(), actor->GetMapper(), index);
    if (entity->state != kHidden) actor->GetMapper()->Update();
  }
  if (isVisible()) legend_.set(manager(), index, legendShown_);
}

void PresentationStreamLine::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  const StreamLineSettings& s = settings();
  // The order of the entries is the meaning of the stored index: colourMode 0 to 3 here and shape
  // 0 to 2 in the next row, as build() and applyStyle test them.
  builder.AddChoice(kLineColourLabel, {}, "Red;Green;Blue;Potential", s.colourMode);
  builder.AddChoice(kLineShapeLabel, {}, "Line;Tube;Vary radius", s.shape);
  builder.SetEditable(true);
  builder.AddFloat(kSeedStepLabel, static_cast<float>(s.seedStep));
  builder.AddFloat(kTubeRadiusLabel, static_cast<float>(s.tubeRadius));
  builder.AddFloat(kRadiusFactorLabel, static_cast<float>(s.radiusFactor));
  builder.SetEditable(false);
}

void PresentationStreamLine::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  StreamLineSettings& s = settings();
  switch (rowLabel(property)) {
    case kSeedStepLabel: {
      const double v = ui::GetPropertyFloat(property);
      // Written as a negated range test so that a value that is not a number, for which every
      // comparison is false, is refused as well.
      if (!(v > 0 && v < smallestExtent(modelBox(manager().context())))) return refuse(pane, property, kNotPositiveMessage);
      s.seedStep = v;
      rebuild(true);
      break;
    }
    case kLineColourLabel:
      s.colourMode = ui::GetPropertyOptionIndex(property);
      restyle();
      break;
    case kLineShapeLabel:
      s.shape = ui::GetPropertyOptionIndex(property);
      // The tube filter is part of the pipeline only for some shapes, so a new shape needs a new
      // build; the radius and colour rows merely restyle.
      rebuild(true);
      break;
    case kTubeRadiusLabel:
      s.tubeRadius = ui::GetPropertyFloat(property);
      restyle();
      break;
    case kRadiusFactorLabel:
      s.radiusFactor = ui::GetPropertyFloat(property);
      restyle();
      break;
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

}  // namespace kv::plot3d
