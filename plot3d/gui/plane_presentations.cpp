/*
 * Cuts the model by a movable plane in two ways: a cut plane that clips the shown presentations
 * and covers the cut with faces, and a stack of parallel slices. Both share a base that owns the
 * plane, its widget and the actors derived from it. A drag of the widget is read into the plane
 * and a pane edit is written to the widget; either way the observers are notified and the cutters,
 * which hold the plane itself, cut anew. The plane exists only between a build and a clear or
 * reset, so plane operations test for it first.
 */
#include "plot3d/gui/plane_presentations.h"

#include <cmath>
#include <limits>

#include <vtkMapper.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkWidgetRepresentation.h>
#include <vtkProperty.h>

#include "common/resource_texts.h"
#include "plot3d/gui/plane_view.h"
#include "plot3d/gui/presentation_manager.h"
#include "plot3d/present/field_lines.h"
#include "ui/gui/misc/helpers.h"
#include "view3d/visual/pipeline.h"
#include "view3d/visual/plane_widget.h"
#include "view3d/visual/vtk_canvas.h"

namespace kv::plot3d {

namespace {

// Carries widget events to the presentation. The owner pointer is not owning, and the presentation
// clears it when it is destroyed.
class PlaneWidgetObserver : public vtkCommand {
public:
  static PlaneWidgetObserver* New() { return new PlaneWidgetObserver; }
  PresentationWithPlane* owner = nullptr;
  void Execute(vtkObject* caller, unsigned long, void*) override {
    if (owner && caller && caller->IsA("vtkImplicitPlaneWidget2")) {
      // The plane is read first, so that the pane refresh that follows shows the new position.
      // Both calls are virtual and reach the cut plane's or the slices' own handling.
      owner->planeFromWidget();
      owner->refreshIfVisible();
    }
  }
};

visual::PipelinePlace placeOf(const InsertionPoint& p) { return {p.mode, p.stage}; }

/// Faces cut in the plane lie in the widget's translucent plane: drawn a little nearer the
/// viewer, so that the two do not fight over the same depth (a speckled cut).
vtkSmartPointer<vtkPolyDataMapper> planeFaceMapper(vtkAlgorithmOutput* input) {
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputConnection(input);
  mapper->InterpolateScalarsBeforeMappingOn();
  mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(-1, -4);
  return mapper;
}

}  // namespace

// ---- the plane ----

PresentationWithPlane::PresentationWithPlane(PresentationManagerVTK& manager, int kind) : PresentationVTK(manager, kind) {
  auto observer = vtkSmartPointer<PlaneWidgetObserver>::New();
  observer->owner = this;
  observer_ = observer;
}

PresentationWithPlane::~PresentationWithPlane() {
  if (widget_) {
    // Detached before the widget is disabled, so shutting it down does not call back into a
    // half-destroyed presentation.
    widget_->removeObserver(observer_);
    widget_->disable();
  }
  // VTK objects are reference counted, and the observer may outlive this object if something still
  // holds it; with a null owner its Execute() does nothing.
  static_cast<PlaneWidgetObserver*>(observer_.GetPointer())->owner = nullptr;
}

void PresentationWithPlane::build() {
  const Box box = modelBox(manager().context());
  // Each build starts from a fresh plane centred on the model, so an earlier position is not kept.
  plane_ = visual::makeCentredPlane(box);
  // The widget is made once and survives clearActors(). Without a VTK canvas there is none, and
  // the plane then works through the pane alone, which is why uses of widget_ test for null.
  if (!widget_)
    if (visual::VtkCanvas* canvas = manager().canvas().vtkCanvas()) {
      widget_ = std::make_unique<visual::PlaneWidget>(box, canvas->interaction().interactor(), [canvas] { canvas->render(); },
                                                      widgetStyleName(), manager().styleSettings());
      // The widget's frame reaches well beyond the model: fitting the view fits the model.
      widget_->widget()->GetRepresentation()->UseBoundsOff();
      widget_->setMenuId(kPlaneMenu);
      widget_->showMenu = [this](unsigned menu, int x, int y) { manager().host().showPlaneMenu(menu, x, y); };
      widget_->addEndInteractionObserver(observer_);
      // Besides the end of a drag, the observer hears the events during it, so the plane follows
      // the pointer continuously.
      widget_->widget()->AddObserver(vtkCommand::InteractionEvent, observer_);
    }
  // Brings a widget kept from an earlier build onto the new plane.
  planeToWidget();
  refreshIfVisible();
}

void PresentationWithPlane::clearActors() {
  // Actors leave the canvas while the list still knows them; only then is the plane dropped.
  clearPlaneActors();
  plane_ = nullptr;
  PresentationVTK::clearActors();
}

void PresentationWithPlane::refreshIfVisible() {
  if (isVisible()) refreshPane();
}

void PresentationWithPlane::refreshPane() { manager().host().refreshPresentationsPane(true); }

void PresentationWithPlane::planeFromWidget() {
  if (widget_ && plane_) widget_->readPlane(plane_);
  manager().notifyPlaneMoved(kind());
}

// The reverse of planeFromWidget(). The notification is sent even without a widget, so observers
// learn of moves made in the pane.
void PresentationWithPlane::planeToWidget() {
  if (widget_ && plane_) widget_->setPlane(plane_, true);
  manager().notifyPlaneMoved(kind());
}

PlacedPlane PresentationWithPlane::placedPlane() const {
  PlacedPlane p;
  // Without a plane the default placement is returned, which a caller cannot tell from a real one.
  if (!plane_) return p;
  plane_->GetOrigin(p.origin.data());
  std::array<double, 3> n;
  plane_->GetNormal(n.data());
  p.setNormal(n);
  return p;
}

void PresentationWithPlane::setPlacedPlane(const PlacedPlane& placed) {
  if (!plane_) return;
  plane_->SetOrigin(placed.origin.data());
  // The plane object is changed in place, not replaced, because cutters and clip filters were
  // given this very object.
  plane_->SetNormal(placed.normal().data());
  normalAxis_ = placed.axisOfNormal();
  planeToWidget();
  refreshIfVisible();
}

int PresentationWithPlane::axisOfNormal() const { return placedPlane().axisOfNormal(); }

void PresentationWithPlane::setNormalAxis(int axis) {
  if (!plane_ || axis < 0 || axis > 2) return;
  PlacedPlane p = placedPlane();
  p.setNormalAxis(axis);
  plane_->SetNormal(p.normal().data());
  planeToWidget();
}

// Changes one coordinate only: origin (1, 2, 3) with axis 2 and value 5 becomes (1, 2, 5). Widget
// and observers are not told; the caller follows up with planeToWidget().
void PresentationWithPlane::setOriginCoordinate(int axis, double value) {
  if (!plane_ || axis < 0 || axis > 2) return;
  double o[3];
  plane_->GetOrigin(o);
  o[axis] = value;
  plane_->SetOrigin(o);
}

void PresentationWithPlane::showPlaneActors(bool on) {
  for (auto& a : planeActors_) {
    if (on) manager().canvas().addProp(a.actor);
    else manager().canvas().removeProp(a.actor);
  }
  // Kept even when the list is empty, so that cut faces built later know whether to go onto the
  // canvas.
  planeActorsShown_ = on;
}

void PresentationWithPlane::clearPlaneActors() {
  // planeActorsShown_ is left alone on purpose of the rebuild in buildCutFaces(), which reads it
  // to show the new actors.
  for (auto& a : planeActors_) manager().canvas().removeProp(a.actor);
  planeActors_.clear();
}

void PresentationWithPlane::toggleWidget() { setWidgetOn(!isWidgetOn()); }

void PresentationWithPlane::setWidgetOn(bool on) {
  if (!widget_ || on == widget_->isEnabled()) return;
  if (on) widget_->enable();
  else widget_->disable();
}

bool PresentationWithPlane::isWidgetOn() const { return widget_ && widget_->isEnabled(); }

// Feeds the cutter from the point in the source actor's pipeline that the source names for cuts.
// The raw source data is the fallback; false means there is neither, and callers skip the actor.
bool PresentationWithPlane::cutterInput(vtkCutter* cutter, PresentationVTK& source, vtkActor* actor) {
  const visual::Pipeline chain(actor);
  auto element = chain.locate(placeOf(source.cutInsertionPoint()));
  if (vtkAlgorithmOutput* input = chain.inputConnectionOf(element)) {
    cutter->SetInputConnection(input);
    return true;
  }
  if (vtkDataObject* data = chain.sourceData()) {
    cutter->SetInputData(data);
    return true;
  }
  return false;
}

void PresentationWithPlane::fillPlaneItems(ui::PropertyGridBuilder& builder) {
  const double unit = manager().lengthUnitFactor();
  const std::string unitName = manager().fieldInfo().unit(10, true);
  const PlacedPlane p = placedPlane();
  normalAxis_ = p.axisOfNormal();
  // Choosing the arbitrary normal does not turn the plane, so its normal would still read as an
  // axis. The flag forces option 3 for one filling, which brings up the rows for the normal's
  // components.
  if (arbitraryPending_) {
    normalAxis_ = 3;
    arbitraryPending_ = false;
  }
  builder.BeginGroupWithData(kPlaneGroup, builder.ItemId(kPlaneGroup));
  builder.AddChoice(kNormalAxisLabel, {}, common::LoadResString(kNormalAxisOptions), normalAxis_);
  builder.SetEditable(true);
  if (normalAxis_ == 3)
    for (int a = 0; a < 3; ++a)
      builder.AddFloat(kNormalXLabel + static_cast<unsigned>(a), static_cast<float>(p.normal()[static_cast<std::size_t>(a)] / unit),
                       unitName);
  builder.EndSubGroup();
  // An oblique plane is placed by three origin coordinates. A plane across an axis needs just the
  // one along its normal, and normalAxis_ is then a valid index into the origin.
  if (normalAxis_ == 3) {
    builder.BeginGroupWithData(kOriginGroup, builder.ItemId(kOriginGroup));
    for (int a = 0; a < 3; ++a)
      builder.AddFloat(kOriginXLabel + static_cast<unsigned>(a), static_cast<float>(p.origin[static_cast<std::size_t>(a)] / unit),
                       unitName);
  } else {
    builder.BeginGroupWithData(kOriginAxisGroup, builder.ItemId(kOriginAxisGroup));
    builder.AddFloat(kOriginAxisLabel, static_cast<float>(p.origin[static_cast<std::size_t>(normalAxis_)] / unit), unitName);
  }
  builder.EndSubGroup();
  builder.SetEditable(false);
}

// True means the row belonged to the plane and is fully dealt with, so callers stop there; false
// passes the row on to them.
bool PresentationWithPlane::onPlaneItem(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  const unsigned label = rowLabel(property);
  const double unit = manager().lengthUnitFactor();
  if (!plane_) return false;
  if (label == kNormalAxisLabel) {
    normalAxis_ = ui::GetPropertyOptionIndex(property);
    // Nothing moves for the arbitrary choice: the flag waits for the refresh posted below to
    // refill the pane.
    if (normalAxis_ == 3) arbitraryPending_ = true;
    else setNormalAxis(normalAxis_);
    pane.PostRefresh(true, 0);
  } else if (label == kOriginAxisLabel) {
    if (normalAxis_ < 0 || normalAxis_ > 2) return true;
    setOriginCoordinate(normalAxis_, ui::GetPropertyFloat(property) * unit);
    planeToWidget();
  } else if (label >= kNormalXLabel && label < kNormalXLabel + 3) {
    PlacedPlane p = placedPlane();
    // Works on a copy, so a refused component leaves the plane untouched. Setting z of (0, 0, 1)
    // to 0, for instance, would leave no direction at all.
    if (!p.setNormalComponent(static_cast<int>(label - kNormalXLabel), ui::GetPropertyFloat(property) * unit)) {
      property.ResetOriginalValue();
      pane.PostMessageBox(kZeroNormalMessage);
      return true;
    }
    plane_->SetNormal(p.normal().data());
    planeToWidget();
  } else if (label >= kOriginXLabel && label < kOriginXLabel + 3) {
    setOriginCoordinate(static_cast<int>(label - kOriginXLabel), ui::GetPropertyFloat(property) * unit);
    planeToWidget();
  } else {
    return false;
  }
  manager().canvas().render();
  return true;
}

// ---- the cut plane ----

PresentationCutplane::PresentationCutplane(PresentationManagerVTK& manager) : PresentationWithPlane(manager, kCutplane) {}

void PresentationCutplane::build() {
  PresentationWithPlane::build();
  // Needs the plane that the base build has just made, so the order matters.
  buildCutFaces();
}

bool PresentationCutplane::shown(int kind) const {
  // The colour body provides the faces but counts as shown when the colour map is.
  return kind == kColorBody ? manager().isShown(kColorMap) : manager().isShown(kind);
}

vtkSmartPointer<vtkAlgorithm> PresentationCutplane::makeClipFilter(vtkActor* actor) const {
  const visual::Pipeline chain(actor);
  const bool extract = clipMode_ == 1;
  // The filter must suit the type of the chain's source: poly data gets its own clip filter, other
  // data the general data set one.
  if (vtkPolyData::SafeDownCast(chain.sourceData())) return visual::makePolyDataClipFilter(extract, plane_, keepInside_);
  return visual::makeDataSetClipFilter(extract, plane_, keepInside_);
}

void PresentationCutplane::setCutting(bool on, bool restyleWidget) {
  if (on == cutting_) return;
  auto& m = manager();
  if (on) {
    for (int k : {kColorMap, kGeometry, kMesh}) m.clip(k, [this](vtkActor* a) { return makeClipFilter(a); });
    // Cut faces are prepared here only with the colour map on display. If it appears later,
    // onDependencyChanged() builds them.
    if (m.isShown(kColorMap)) {
      quantity_ = m.option(kColorMap);
      m.presentation(kColorBody)->selectOption(quantity_);
      if (planeActors_.empty()) buildCutFaces();
      showPlaneActors(true);
      // Set ahead of the notification in updateCutFaces(true), so that code run by it finds the
      // cut already on.
      cutting_ = true;
      updateCutFaces(true);
    }
  } else {
    m.presentation(kColorBody)->setVisible(false);
    for (int k : {kColorMap, kGeometry, kMesh}) m.unclip(k);
    showPlaneActors(false);
  }
  cutting_ = on;
  // False while the cut is being taken off just to be put back on, which saves restyling the
  // widget and rendering the state in between.
  if (restyleWidget) {
    if (widget_) widget_->applyStyle(kDimmed, widgetStyleName(), m.styleSettings());
    m.canvas().render();
  }
}

void PresentationCutplane::setClipMode(int mode) {
  if (mode == clipMode_) return;
  if (!cutting_) {
    clipMode_ = mode;
    return;
  }
  // The mode is built into the clip filters when they are made. An active cut is therefore removed
  // with the old mode and made again with the new one; an inactive one just stores it.
  setCutting(false, false);
  clipMode_ = mode;
  setCutting(true, true);
}

void PresentationCutplane::setKeepInside(bool inside) {
  if (inside == keepInside_) return;
  if (!cutting_) {
    keepInside_ = inside;
    return;
  }
  // The kept side is likewise fixed in the filters, so they are replaced.
  setCutting(false, false);
  keepInside_ = inside;
  setCutting(true, true);
}

void PresentationCutplane::buildCutFaces() {
  clearPlaneActors();
  auto& m = manager();
  auto body = m.presentation(kColorBody);
  // The faces are cut from the colour body's actors, so these must exist before the loop below
  // reads them.
  if (m.isShown(kColorMap) && body->needsBuild()) {
    body->build();
    quantity_ = m.option(kColorMap);
    body->selectOption(quantity_);
  }
  if (!plane_) return;
  for (int kind : {kColorBody, kMesh}) {
    if (!dependsOn(kind) || !shown(kind)) continue;
    auto source = m.presentation(kind);
    for (auto& [entity, actor] : source->actors()) {
      auto cutter = vtkSmartPointer<vtkCutter>::New();
      if (!cutterInput(cutter, *source, actor)) continue;
      // The cutter refers to plane_ itself: a later move recuts at the next update without a
      // rebuild.
      cutter->SetCutFunction(plane_);
      cutter->GenerateCutScalarsOff();
      auto mapper = planeFaceMapper(cutter->GetOutputPort());
      if (kind == kMesh) {
        mapper->ScalarVisibilityOff();
      } else {
        vtkMapper* from = actor->GetMapper();
        // Copies the table and range of the actor being cut, so that equal values have equal
        // colours on the face and on the body.
        mapper->SetScalarVisibility(from->GetScalarVisibility());
        mapper->SetLookupTable(from->GetLookupTable());
        mapper->SetScalarRange(from->GetScalarRange());
        bindQuantity(mapper, quantity_);
      }
      auto cut = vtkSmartPointer<vtkActor>::New();
      cut->SetMapper(mapper);
      // The property is shared, not copied: a style change to the source actor shows on its cut
      // face too, and the reverse.
      cut->SetProperty(actor->GetProperty());
      planeActors_.push_back({cut, source.get(), entity});
      applyStyle(cut, entity->state);
    }
  }
  // The rebuilt actors are new to the canvas and have to be added if the faces were on display.
  if (planeActorsShown_) showPlaneActors(true);
}

void PresentationCutplane::updateCutFaces(bool notify) {
  auto& m = manager();
  for (auto& a : planeActors_) {
    int state = a.entity->state;
    // Faces whose source is no longer shown are switched off but stay in the list, so they can
    // return without a rebuild.
    if (!dependsOn(a.source->kind()) || !shown(a.source->kind())) state = kHidden;
    if (quantity_ < 0) continue;
    if (!applyVisibility(a.actor, state)) continue;
    if (a.source->kind() == kColorBody) {
      vtkMapper* mapper = a.actor->GetMapper();
      bindQuantity(mapper, quantity_);
      if (ColorLegend* legend = m.legend(quantity_)) {
        mapper->SetLookupTable(legend->lookupTable());
        mapper->SetScalarRange(legend->range()[0], legend->range()[1]);
      }
    }
    applyStyle(a.actor, state);
  }
  // refreshIfVisible() passes false because it follows planeFromWidget() or planeToWidget(), which
  // have already notified; one move is thus announced once.
  if (notify) m.notifyPlaneMoved(kind());
}

void PresentationCutplane::applyStyle(vtkActor* actor, int state) {
  if (!applyVisibility(actor, state)) actor->SetVisibility(false);
  PresentationVTK::applyStyle(actor, state);
}

void PresentationCutplane::setVisible(bool visible) {
  if (visible == isVisible()) return;
  if (needsBuild()) build();
  auto& m = manager();
  if (visible) {
    // Marked visible before the widget comes on, since planeFromWidget() ignores events while the
    // presentation is hidden.
    PresentationVTK::setVisible(true);
    setCutting(true, true);
    setWidgetOn(true);
    m.host().showPresentationsPane();
    refreshPane();
  } else {
    setWidgetOn(false);
    if (cutting_) setCutting(false, true);
    PresentationVTK::setVisible(false);
    // Sent after the visibility has changed, so observers that ask find the cut plane hidden.
    m.notifyPlaneMoved(kind());
    // The plane results window goes with the cut.
    CloseFrame2D(this);
  }
}

void PresentationCutplane::reset(bool notify) {
  setWidgetOn(false);
  // The clip filters are taken out of the other presentations before the plane they use is
  // dropped.
  if (cutting_) setCutting(false, false);
  clearPlaneActors();
  plane_ = nullptr;
  PresentationVTK::reset(notify);
}

void PresentationCutplane::selectOption(int index) {
  if (index == quantity_) return;
  // Stored before the update, which binds the faces to quantity_.
  quantity_ = index;
  updateCutFaces(true);
}

void PresentationCutplane::refreshIfVisible() {
  if (!isVisible()) return;
  refreshPane();
  updateCutFaces(false);
}

void PresentationCutplane::onDependencyChanged(int, bool) {
  if (cutting_) {
    buildCutFaces();
    // Needed as well as the rebuild: a cut switched on while the colour map was hidden never set
    // the shown flag, so the rebuild alone would not add the faces.
    showPlaneActors(true);
  }
  updateCutFaces(false);
  manager().canvas().render();
}

void PresentationCutplane::planeFromWidget() {
  if (!isVisible()) return;
  if (widget_ && plane_) widget_->readPlane(plane_);
  updateCutFaces(true);
}

void PresentationCutplane::planeToWidget() {
  if (widget_ && plane_) widget_->setPlane(plane_, true);
  updateCutFaces(true);
}

void PresentationCutplane::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  fillPlaneItems(builder);
  // Option 0 is no cut, and options 1 and 2 are clip modes 0 and 1. With mode 1 active the row
  // shows option 2, and onPropertyChanged() subtracts the 1 again.
  builder.AddChoice(kCutModeLabel, {}, common::LoadResString(kCutModeOptions), cutting_ ? 1 + clipMode_ : 0);
  builder.AddChoice(kCutWidgetLabel, {}, common::LoadResString(kOnOffOptions), isWidgetOn() ? 0 : 1);
  builder.AddChoice(kKeptSideLabel, {}, common::LoadResString(kKeptSideOptions), keepInside_ ? 0 : 1);
}

void PresentationCutplane::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  if (onPlaneItem(pane, property)) return;
  const int option = ui::GetPropertyOptionIndex(property);
  switch (rowLabel(property)) {
    case kCutModeLabel:
      if (option == 0) setCutting(false, true);
      else if (option == 1 || option == 2) {
        // The mode is set first so that a cut switched on here starts with it. If the cut was
        // already on, setClipMode() has redone it and the next call returns at once.
        setClipMode(option - 1);
        setCutting(true, true);
      }
      break;
    case kCutWidgetLabel: setWidgetOn(option == 0); break;
    case kKeptSideLabel: setKeepInside(option == 0); break;
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

// ---- the slices ----

PresentationSlice::PresentationSlice(PresentationManagerVTK& manager) : PresentationWithPlane(manager, kSlice) {
  clip_ = cut_ = InsertionPoint{0, {}};
}

double PresentationSlice::defaultSpacing(int divisor) const {
  const Box b = modelBox(manager().context());
  // The space diagonal of the model box, whose entries are low and high pairs per axis: sides of
  // 3, 4 and 12 give 13.
  const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
  return defaultSliceSpacing(diagonal, divisor, manager().lengthUnitFactor());
}

void PresentationSlice::setSliceValues(vtkCutter* cutter) const {
  const Box b = modelBox(manager().context());
  const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2]) + (b[5] - b[4]) * (b[5] - b[4]));
  // A value is an offset along the normal from the plane, as vtkPlane evaluates to the signed
  // distance for a unit normal; one cutter thus makes the whole stack.
  const std::vector<double> values = sliceValues(spacing_, diagonal);
  // Sets the count first, so a wider spacing leaves no surplus slices behind.
  cutter->SetNumberOfContours(static_cast<int>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i) cutter->SetValue(static_cast<int>(i), values[i]);
}

void PresentationSlice::build() {
  ui::WaitStatus wait(35626);
  auto& m = manager();
  // A negative spacing means none was chosen yet; a spacing set by the user survives later builds.
  if (spacing_ < 0) spacing_ = defaultSpacing(10);
  auto body = m.presentation(kColorBody);
  if (body->needsBuild()) body->build();
  if (quantity_ < 0 || quantity_ > 9) {
    // The colour map may report a negative option when it has no quantity, which becomes quantity
    // 0 here.
    quantity_ = std::max(0, m.option(kColorMap));
    body->selectOption(quantity_);
  }
  PresentationWithPlane::build();
  // Records the slices as off the canvas; setVisible() adds them once they are built.
  showPlaneActors(false);
  buildSlices();
}

void PresentationSlice::buildSlices() {
  clearPlaneActors();
  if (!plane_) return;
  auto& m = manager();
  for (int kind : {kGeometry, kMesh, kColorBody}) {
    // The colour body is sliced even when the colour map is hidden, since the slices themselves
    // hide it. Outline and mesh are sliced only while shown.
    if (kind != kColorBody && !m.isShown(kind)) continue;
    auto source = m.presentation(kind);
    for (auto& [entity, actor] : source->actors()) {
      // Entities of dimension 1 are curves, and a plane would generally cut them only in points.
      if (kind == kGeometry && entity->dimension == 1) continue;
      auto cutter = vtkSmartPointer<vtkCutter>::New();
      if (!cutterInput(cutter, *source, actor)) continue;
      cutter->SetCutFunction(plane_);
      cutter->GenerateCutScalarsOff();
      setSliceValues(cutter);
      auto mapper = planeFaceMapper(cutter->GetOutputPort());
      if (kind == kColorBody) {
        vtkMapper* from = actor->GetMapper();
        mapper->ScalarVisibilityOn();
        mapper->SetLookupTable(from->GetLookupTable());
        mapper->SetScalarRange(from->GetScalarRange());
        bindQuantity(mapper, quantity_);
      } else {
        mapper->ScalarVisibilityOff();
      }
      auto slice = vtkSmartPointer<vtkActor>::New();
      slice->SetMapper(mapper);
      slice->SetProperty(actor->GetProperty());
      planeActors_.push_back({slice, source.get(), entity});
      applyStyle(slice, entity->state);
    }
  }
}

void PresentationSlice::updateSpacing() {
  for (auto& a : planeActors_) {
    const visual::Pipeline chain(a.actor);
    const auto& e = chain.elements();
    // Counted from the end, the chain is actor, mapper, cutter, so the cutter sits at size - 3
    // however long the source part is. If another filter came between, the cast would give null
    // and the spacing would stay.
    if (e.size() >= 3)
      if (auto* cutter = vtkCutter::SafeDownCast(e[e.size() - 3])) setSliceValues(cutter);
  }
}

void PresentationSlice::setSpacing(double metres) {
  if (metres == spacing_) return;
  spacing_ = metres;
  updateSpacing();
}

void PresentationSlice::applyStyle(vtkActor* actor, int state) {
  // The property is shared with the sliced actor, so this shading applies to that one too.
  if (applyVisibility(actor, state)) actor->GetProperty()->SetInterpolationToGouraud();
}

void PresentationSlice::setVisible(bool visible) {
  if (visible == isVisible()) return;
  if (needsBuild()) build();
  auto& m = manager();
  if (visible) {
    // Remembered before the colour map is switched off below, so that hiding the slices restores
    // it only if it was on.
    colourMapWasShown_ = m.isShown(kColorMap);
    setWidgetOn(true);
    showPlaneActors(true);
    PresentationVTK::setVisible(true);
    // Reached when the actors already existed and no build chose a quantity.
    if (quantity_ < 0 || quantity_ > 9) {
      quantity_ = std::max(0, m.option(kColorMap));
      m.presentation(kColorBody)->selectOption(quantity_);
      legendShown_ = true;
    }
    m.show(kColorMap, false);
    legend_.set(m, quantity_, legendShown_);
    m.host().showPresentationsPane();
    refreshPane();
  } else {
    setWidgetOn(false);
    showPlaneActors(false);
    // The slices give up the legend before the colour map may come back.
    legend_.set(m, quantity_, false);
    PresentationVTK::setVisible(false);
    if (colourMapWasShown_) m.show(kColorMap, true);
  }
}

void PresentationSlice::selectOption(int index) {
  if (index < 0 || index > 9 || index == quantity_) return;
  auto& m = manager();
  ColorLegend* legend = m.legend(index);
  for (auto& a : planeActors_) {
    // Styled by the source presentation's rules, not by those of the slices.
    a.source->applyStyle(a.actor, a.entity->state);
    if (a.source->kind() != kColorBody) continue;
    vtkMapper* mapper = a.actor->GetMapper();
    if (legend) {
      legend->setQuantity(index);
      mapper->SetLookupTable(legend->lookupTable());
      mapper->SetScalarRange(legend->range()[0], legend->range()[1]);
    }
    bindQuantity(mapper, index);
    // Hidden slices are bound to the new quantity but not recomputed, which saves the cut until
    // they are needed.
    if (a.entity->state != kHidden) mapper->Update();
  }
  quantity_ = index;
  if (isVisible()) legend_.set(m, index, legendShown_);
}

void PresentationSlice::refreshIfVisible() {
  if (!isVisible()) return;
  refreshPane();
  for (auto& a : planeActors_) {
    if (!applyVisibility(a.actor, a.entity->state)) continue;
    applyStyle(a.actor, a.entity->state);
    // Recuts at the moved plane at once. Slices of hidden entities are passed over.
    a.actor->GetMapper()->Update();
  }
}

void PresentationSlice::fillPane(ui::CPropertiesPane& pane, ui::PropertyGridBuilder& builder) {
  PresentationVTK::fillPane(pane, builder);
  if (!isVisible()) return;
  const FieldInfo& info = manager().fieldInfo();
  builder.AddChoice(kQuantityLabel, {}, info.describeList(10), quantity_);
  builder.AddChoice(kLegendLabel, {}, common::LoadResString(kShownHiddenOptions), legendShown_ ? 0 : 1);
  const double unit = manager().lengthUnitFactor();
  builder.SetEditable(true);
  builder.AddFloat(kSpacingLabel, static_cast<float>(spacing_ / unit), info.unit(10, true));
  // Suggestions from four divisors of the model's diagonal; 10 is the one build() uses for the
  // first spacing.
  for (int d : {3, 5, 10, 15}) builder.AddNumberOption(defaultSpacing(d) / unit);
  builder.SetEditable(false);
  builder.AddChoice(kSliceWidgetLabel, {}, common::LoadResString(kOnOffOptions), isWidgetOn() ? 0 : 1);
  fillPlaneItems(builder);
}

void PresentationSlice::onPropertyChanged(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  if (onPlaneItem(pane, property)) return;
  const int option = ui::GetPropertyOptionIndex(property);
  switch (rowLabel(property)) {
    case kLegendLabel:
      legendShown_ = option == 0;
      // legendShown_ keeps the user's choice, while the legend also needs the slices to be
      // visible.
      legend_.set(manager(), quantity_, legendShown_ && isVisible());
      break;
    case kQuantityLabel:
      selectOption(option);
      pane.PostRefresh(true, 0);
      break;
    // The pane works in display units and spacing_ in metres: with a factor of 0.001, typing 5
    // stores 0.005.
    case kSpacingLabel: setSpacing(ui::GetPropertyFloat(property) * manager().lengthUnitFactor()); break;
    case kSliceWidgetLabel: setWidgetOn(option == 0); break;
    default: break;
  }
  PresentationVTK::onPropertyChanged(pane, property);
}

}  // namespace kv::plot3d
