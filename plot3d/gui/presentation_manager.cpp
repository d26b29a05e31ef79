/*
 * Routes pane edits, show and hide calls, picks and plane commands to a map of presentations keyed
 * by kind. Showing a kind or editing it in the pane runs under guarded, then commits its settings
 * and tells the visible kinds that depend on it. Value ranges are gathered from the context's
 * regions and faces, with a pair of NaN standing for nothing found, and feed the legends.
 * createLegends has to run before a legend can be placed or rescaled; until then legend() gives
 * null and those calls do nothing. Clip filters are recorded per kind so that unclip can find them
 * again.
 */
#include "plot3d/gui/presentation_manager.h"

#include "plot3d/gui/plane_holder.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>

#include "plot3d/gui/field_presentations.h"
#include "plot3d/gui/pane_groups.h"
#include "plot3d/gui/plane_presentations.h"
#include "plot3d/gui/presentations.h"
#include "view3d/visual/pipeline.h"

namespace kv::plot3d {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// A NaN end fails the comparison and is passed through; isEmptyRange still reports such a pair as
// empty.
ValueRange makeRange(double low, double high) { return low > high ? ValueRange{kNaN, kNaN} : ValueRange{low, high}; }

// Written as a negated >= because comparisons with NaN are false: a plain < would take an
// undefined range for a filled one. Equal ends are not empty.
bool isEmptyRange(const ValueRange& r) { return !(r.second >= r.first); }

// An empty range is the neutral element, so a loop can start from the NaN pair and add ranges one
// by one.
ValueRange rangeHull(const ValueRange& a, const ValueRange& b) {
  if (isEmptyRange(a)) return b;
  if (isEmptyRange(b)) return a;
  return {std::min(a.first, b.first), std::max(a.second, b.second)};
}

// Disjoint ranges come out undefined through makeRange: (0, 1) with (2, 3) gives low 2 above high
// 1.
ValueRange rangeIntersection(const ValueRange& a, const ValueRange& b) {
  if (isEmptyRange(a) || isEmptyRange(b)) return {kNaN, kNaN};
  return makeRange(std::max(a.first, b.first), std::min(a.second, b.second));
}

// With x = 250 the step is 10^floor(log10(2.5)) = 1, so (250, 250.5) becomes (249, 251.5), while
// (250, 252) is wider than the step and stays. An x of 0 has no decade and leaves r as it is; an
// undefined r stays undefined.
ValueRange niceRange(const ValueRange& r, double x) {
  if (x == 0) return r;
  const double step = std::pow(10.0, std::floor(std::log10(std::abs(x * 0.01))));
  const bool ordered = r.second >= r.first;
  const double width = ordered ? r.second - r.first : 0.0;
  if (width > step) return r;
  return ordered ? ValueRange{r.first - step, r.second + step} : ValueRange{kNaN, kNaN};
}

// The presentations receive this manager while it is still being constructed: the context, canvas,
// host and field information are set by then, but legend() gives null until createLegends.
PresentationManagerVTK::PresentationManagerVTK(PlotContext& context, PresentationCanvas& canvas, PresentationHost& host)
    : context_(context), canvas_(canvas), host_(host) {
  // Problem kind 3 takes the field information of kind 2; the others pass through unchanged.
  fieldInfo_ = std::make_unique<FieldInfo>(context.problemKind() == 3 ? 2 : context.problemKind(), host.lengthUnit());
  presentations_[kGeometry] = std::make_shared<PresentationGeometry>(*this);
  presentations_[kMesh] = std::make_shared<PresentationMesh>(*this);
  presentations_[kColorMap] = std::make_shared<PresentationColorMap>(*this);
  presentations_[kVector] = std::make_shared<PresentationVector>(*this);
  presentations_[kScatter] = std::make_shared<PresentationScatter>(*this);
  presentations_[kIsoSurface] = std::make_shared<PresentationIsoSurface>(*this);
  presentations_[kStreamLine] = std::make_shared<PresentationStreamLine>(*this);
  presentations_[kSlice] = std::make_shared<PresentationSlice>(*this);
  presentations_[kCutplane] = std::make_shared<PresentationCutplane>(*this);
  presentations_[kColorBody] = std::make_shared<PresentationColorBody>(*this);
}

PresentationManagerVTK::~PresentationManagerVTK() {
  // Dropped first, so that a plane change reported while the planes are hidden below reaches no
  // observer.
  planeObservers_.clear();
  // The plane presentations first: hiding them takes their cuts out of the others.
  for (int kind : {kCutplane, kSlice}) presentations_.at(kind)->setVisible(false);
  for (auto& [kind, p] : presentations_) p->setVisible(false);
  presentations_.clear();
  // Cleared after the presentations, because hiding a colour map gives its legend back through
  // assignLegendSlot, which looks it up here.
  legends_.clear();
}

// Does nothing without a VTK canvas or when the legends exist already. A legend's position in the
// vector is its quantity, which legend() relies on, so the order of the loop matters.
void PresentationManagerVTK::createLegends() {
  visual::VtkCanvas* canvas = canvas_.vtkCanvas();
  if (!canvas || !legends_.empty()) return;
  const visual::Style style(styleSettings(), "Plot3D.ColoredSurface", kNormal);
  for (int i = 0; i <= 9; ++i) {
    auto legend = std::make_unique<ColorLegend>(i, style);
    legend->setup(*canvas, fieldInfo().legendCaption(i), kLegendMenu3D);
    const ValueRange r = valueRange(i, 0);
    const double range[2] = {r.first, r.second};
    legend->setRange(range);
    // The callback captures this; the manager owns the legends, so they do not outlive it.
    legend->setRightClickCallback([this](int quantity) { setCurrentLegend(quantity); });
    legend->setQuantity(i);
    legend->release();
    legends_.push_back(std::move(legend));
  }
}

// Null for -1 as well, so callers may pass "no quantity" without a test of their own.
ColorLegend* PresentationManagerVTK::legend(int quantity) const {
  if (quantity < 0 || quantity >= static_cast<int>(legends_.size())) return nullptr;
  return legends_[static_cast<std::size_t>(quantity)].get();
}

// Places hold quantities, -1 when free. With places {3, 5}, showing 7 with previous 3 first
// releases 3; if that release returns true, place 0 is free and the result is {7, 5}. With
// previous -1 both places stay taken and 7 is not acquired.
void PresentationManagerVTK::assignLegendSlot(int quantity, bool show, int previous) {
  ColorLegend* mine = legend(quantity);
  if (!mine) return;
  auto freePlaceOf = [this](int q) {
    for (int& place : legendPlaces_)
      if (place == q) place = -1;
  };
  // Has to come before the search for a place, so that the new legend can take over the one given
  // up here.
  if (ColorLegend* old = legend(previous); old && old->release()) freePlaceOf(previous);
  int place = -1;
  // A place the quantity already has is looked for before a free one; otherwise the same legend
  // could be entered in both places.
  for (int k = 0; k < 2 && place < 0; ++k)
    if (legendPlaces_[static_cast<std::size_t>(k)] == quantity) place = k;
  for (int k = 0; k < 2 && place < 0; ++k)
    if (legendPlaces_[static_cast<std::size_t>(k)] == -1) place = k;
  if (show) {
    if (place < 0) return;
    mine->acquire(place);
    legendPlaces_[static_cast<std::size_t>(place)] = quantity;
  } else if (mine->release()) {
    freePlaceOf(quantity);
  }
}

void PresentationManagerVTK::rescaleLegend(int mode) {
  ColorLegend* current = legend(currentLegend_);
  if (!current) return;
  // valueRange falls back to (0, 1) when nothing is found, so the legend is given ordered ends
  // here.
  const ValueRange r = valueRange(currentLegend_, mode);
  const double range[2] = {r.first, r.second};
  current->setRange(range);
  canvas_.render();
}

// The length unit is read from the host again on each call, so units and captions follow a change
// of the problem's unit.
const FieldInfo& PresentationManagerVTK::fieldInfo() const {
  fieldInfo_->setLengthUnit(host_.lengthUnit());
  return *fieldInfo_;
}

// Runs f and turns only std::bad_alloc into a message and a reset; other exceptions pass through.
// A false result tells the caller to skip what should follow a successful change, such as
// committing settings.
template <class F>
bool PresentationManagerVTK::guarded(int kind, bool notify, F&& f) {
  try {
    f();
    return true;
  } catch (const std::bad_alloc&) {
    onOutOfMemory(kind, notify);
    return false;
  }
}

// ---- pane ----

namespace {
// The stream lines come last, so that the places of the other groups stay as they were.
constexpr int kPaneKinds[] = {0, 1, 2, 3, 4, 5, 7, 8, 6};
static_assert(std::size(kPaneKinds) <= kPresentationItemStep, "every group needs a place of its own");
}  // namespace

// The position in kPaneKinds, not the kind itself: kind 7 gives 6, kind 8 gives 7 and kind 6 gives
// 8.
int PresentationManagerVTK::paneBase(int kind) {
  for (int i = 0; i < static_cast<int>(std::size(kPaneKinds)); ++i)
    if (kPaneKinds[i] == kind) return i;
  return -1;
}

void PresentationManagerVTK::FillPane(ui::CPropertiesPane& pane, std::uint16_t) {
  PaneGroupBuilder builder(pane, kPresentationItemStep);
  // Walks kPaneKinds rather than the map, so the groups follow the pane's order; a kind missing
  // from the map is left out.
  for (int kind : kPaneKinds)
    if (auto it = presentations_.find(kind); it != presentations_.end()) builder.addPresentationGroup(*it->second);
  addModelGroup(builder, model());
}

// The edited row may lie several levels deep, so the parents are climbed to the group at the top,
// whose data holds the kind.
void PresentationManagerVTK::ApplyProperty(ui::CPropertiesPane& pane, ui::PropertyItem& property) {
  ui::PropertyItem* top = &property;
  while (top->Parent()) top = top->Parent();
  const int kind = static_cast<int>(top->Data());
  auto it = presentations_.find(kind);
  // The group belongs to no presentation, so the pane is refilled instead.
  if (it == presentations_.end()) {
    host_.refreshPresentationsPane(true);
    return;
  }
  if (!guarded(kind, true, [&] { it->second->onPropertyChanged(pane, property); })) return;
  it->second->commitSettings();
  notifyDependents(kind, true);
}

// ---- presentations ----

void PresentationManagerVTK::setPresentation(std::shared_ptr<PresentationVTK> presentation) {
  // Read before the pointer is moved from in the last statement.
  const int kind = presentation->kind();
  if (auto it = presentations_.find(kind); it != presentations_.end()) it->second->setVisible(false);
  presentations_[kind] = std::move(presentation);
}

bool PresentationManagerVTK::isShown(int kind) const {
  auto it = presentations_.find(kind);
  return it != presentations_.end() && it->second->isVisible();
}

// Hiding an unknown kind returns at the first test, since it is not shown; showing one throws from
// presentation().
void PresentationManagerVTK::show(int kind, bool visible) {
  if (visible == isShown(kind)) return;
  auto p = presentation(kind);
  if (!guarded(kind, false, [&] {
        if (visible && p->needsBuild()) p->build();
        // A build that leaves the presentation still in need of one keeps it as it was instead of
        // showing something unfinished.
        if (!p->needsBuild()) p->setVisible(visible);
      }))
    return;
  p->commitSettings();
  notifyDependents(kind, false);
}

void PresentationManagerVTK::select(int kind, int option) {
  // Goes through show(), so settings are committed and dependents told for the showing. The option
  // change itself does neither here; that is left to the presentation's selectOption.
  if (!isShown(kind)) show(kind, true);
  auto p = presentation(kind);
  guarded(kind, false, [&] { p->selectOption(option); });
}

int PresentationManagerVTK::option(int kind) const {
  auto it = presentations_.find(kind);
  return it == presentations_.end() ? -1 : it->second->option();
}

std::shared_ptr<PresentationVTK> PresentationManagerVTK::presentation(int kind) const { return presentations_.at(kind); }

void PresentationManagerVTK::refreshAll() {
  for (auto& [kind, p] : presentations_) p->refreshIfVisible();
  context_.changed = false;
}

// The kind that changed is skipped, and hidden dependents are not told.
void PresentationManagerVTK::notifyDependents(int kind, bool fromPane) {
  for (auto& [k, p] : presentations_)
    if (k != kind && p->isVisible() && p->dependsOn(kind)) p->onDependencyChanged(kind, fromPane);
}

void PresentationManagerVTK::showOnly(PresentationVTK& presentation) {
  // Each call starts the list anew, so it holds just what this call hid, as shared pointers that
  // outlast a replacement in the map.
  hiddenByShowOnly_.clear();
  for (auto& [k, p] : presentations_)
    if (p.get() != &presentation && p->isVisible()) {
      p->setVisible(false);
      hiddenByShowOnly_.push_back(p);
    }
}

// A kind outside 0 to 9, or one without a presentation, has nothing to reset; then the pane is
// refilled, and only if notify is set.
void PresentationManagerVTK::onOutOfMemory(int kind, bool notify) {
  host_.showMessage(kOutOfMemoryMessage);
  auto it = presentations_.find(kind);
  if (kind >= 0 && kind <= 9 && it != presentations_.end()) it->second->reset(notify);
  else if (notify) host_.refreshPresentationsPane(true);
}

// Asks in kind order and stops at the first visible presentation that knows the actor.
VtkEntity* PresentationManagerVTK::findEntity(vtkProp* prop) const {
  for (const auto& [k, p] : presentations_)
    if (p->isVisible())
      if (VtkEntity* e = p->findEntity(prop)) return e;
  return nullptr;
}

VtkEntity* PresentationManagerVTK::findPickableEntity(vtkProp* prop) const {
  for (const auto& [k, p] : presentations_)
    if (p->isVisible() && p->isPickable())
      if (VtkEntity* e = p->findEntity(prop)) return e;
  return nullptr;
}

// ---- plane presentations ----

void PresentationManagerVTK::clip(int kind, const std::function<vtkSmartPointer<vtkAlgorithm>(vtkActor*)>& makeFilter) {
  auto p = presentation(kind);
  const InsertionPoint at = p->clipInsertionPoint();
  // The second test keeps a kind from getting two filters per actor; unclip has to run before a
  // new clip takes effect.
  if (at.mode == 0 || isClipped(kind)) return;
  // There are no actors to splice into before the build.
  if (p->needsBuild()) p->build();
  // This creates the map entry even if no filter goes in, which is why isClipped also tests for an
  // empty list.
  auto& done = clipped_[kind];
  for (const auto& [entity, actor] : p->actors()) {
    // Edges and points are not clipped, only faces and regions.
    if (entity->dimension < 2) continue;
    // Only actors whose pipeline took the filter are recorded, so unclip leaves the others alone.
    if (visual::insertFilter(makeFilter(actor), actor, {at.mode, at.stage})) done.push_back(actor);
  }
}

// The recorded pointers do not keep their actors alive, so each is only compared by address until
// it is found among the kind's current actors.
void PresentationManagerVTK::unclip(int kind) {
  auto it = clipped_.find(kind);
  if (it == clipped_.end()) return;
  const InsertionPoint at = presentation(kind)->clipInsertionPoint();
  // Only actors still drawn by the kind: a rebuild dropped the others with their filters.
  for (vtkActor* actor : it->second)
    for (const auto& [entity, a] : presentation(kind)->actors())
      if (a.GetPointer() == actor) visual::removeFilter(actor, {at.mode, at.stage});
  clipped_.erase(it);
}

std::optional<PlacedPlane> PresentationManagerVTK::plane(int kind) const {
  if (kind != kCutplane && kind != kSlice) return std::nullopt;
  // The cast is unchecked: whatever setPresentation stores under these two kinds must derive from
  // PresentationWithPlane.
  auto p = std::static_pointer_cast<PresentationWithPlane>(presentation(kind));
  if (!p->plane()) return std::nullopt;
  return p->placedPlane();
}

std::optional<PlacedPlane> PresentationManagerVTK::cutPlane() const {
  if (!isShown(kCutplane)) return std::nullopt;
  return plane(kCutplane);
}

// Tokens count up from 1 and are not given out again, so removing with an old token cannot hit a
// newer observer.
int PresentationManagerVTK::addPlaneObserver(std::function<void(int)> observer) {
  planeObservers_[nextPlaneObserver_] = std::move(observer);
  return nextPlaneObserver_++;
}

void PresentationManagerVTK::removePlaneObserver(int token) { planeObservers_.erase(token); }

void PresentationManagerVTK::notifyPlaneMoved(int kind) {
  // Iterates over a copy, so an observer may add or remove observers during the call. One removed
  // in this round may still be called once more.
  const auto observers = planeObservers_;
  for (const auto& [token, f] : observers) f(kind);
  if (PlaneHolder* holder = PlaneHolderOf(*this, kind)) holder->planeMoved();
}

bool PresentationManagerVTK::runPlaneCommand(unsigned id) {
  // isPlaneCommand is tested first because planeCommandState has no value for other commands and
  // the arrow needs one.
  if (!isPlaneCommand(id) || !planeCommandState(id)->first) return false;
  for (int kind : {kSlice, kCutplane}) {
    PlaneHolder* p = isShown(kind) ? PlaneHolderOf(*this, kind) : nullptr;
    if (!p) continue;
    if (id == 33055) p->setPlaneWidgetOn(!p->planeWidgetOn());
    else if (id == 33056 && kind == kCutplane) p->setKeepsOtherSide(!p->keepsOtherSide());
    else if (id >= 33057) {
      // Works on a copy that is handed back whole, so the change goes through setPlacedPlane.
      // Command 33058 gives axis 1, that is y.
      PlacedPlane placed = p->placedPlane();
      placed.setNormalAxis(static_cast<int>(id - 33057));
      p->setPlacedPlane(placed);
    }
  }
  return true;
}

std::optional<std::pair<bool, bool>> PresentationManagerVTK::planeCommandState(unsigned id) const {
  if (!isPlaneCommand(id)) return std::nullopt;
  auto holder = [this](int kind) { return isShown(kind) ? PlaneHolderOf(*this, kind) : nullptr; };
  // Only the cut plane has a kept side, so the slices neither enable nor check this command; it is
  // checked while the other side is not kept.
  if (id == 33056) {
    const PlaneHolder* cut = holder(kCutplane);
    return std::pair{cut != nullptr, cut && !cut->keepsOtherSide()};
  }
  bool any = false, checked = false;
  for (int kind : {kSlice, kCutplane}) {
    const PlaneHolder* p = holder(kind);
    if (!p) continue;
    any = true;
    // Checked as soon as one shown plane has its widget off, even if the other has it on.
    if (id == 33055) checked = checked || !p->planeWidgetOn();
    else checked = checked || p->placedPlane().axisOfNormal() == static_cast<int>(id - 33057);
  }
  return std::pair{any, checked};
}

// ---- ranges ----

ValueRange PresentationManagerVTK::entityRange(const VtkEntity& e, int quantity) const {
  vtkDataSet* data = e.data();
  if (!data) return {kNaN, kNaN};
  // Quantity 9 is stored per cell, the others per point. A missing or empty array gives an
  // undefined range that rangeHull ignores.
  vtkDataArray* a = quantity == 9 ? data->GetCellData()->GetArray("K") : data->GetPointData()->GetArray(quantityArrayName(quantity).c_str());
  if (!a || a->GetNumberOfTuples() == 0) return {kNaN, kNaN};
  double r[2];
  a->GetRange(r, quantityComponent(quantity));
  return makeRange(r[0], r[1]);
}

// Modes other than 1 and 2 return the domain's range. Modes 1 and 2 collect faces and then cut the
// result down to the domain's range.
ValueRange PresentationManagerVTK::valueRange(int quantity, int mode) const {
  ValueRange domain{kNaN, kNaN};
  for (const auto& r : context_.regions)
    if (r.inDomain) domain = rangeHull(domain, entityRange(r, quantity));
  ValueRange result = domain;
  if (mode == 1 || mode == 2) {
    result = {kNaN, kNaN};
    // Indexed by face, so that a face both selected itself and bounding a selected region, or
    // shared by two such regions, is read once. This needs f.index to be the face's position in
    // context_.faces.
    std::vector<bool> counted(context_.faces.size(), false);
    for (const auto& f : context_.faces) {
      if (!f.inDomain || !f.isVisible()) continue;
      if (mode == 1 || f.selected) {
        result = rangeHull(result, entityRange(f, quantity));
        counted[static_cast<std::size_t>(f.index)] = true;
      }
    }
    if (mode == 2)
      for (const auto& r : context_.regions) {
        if (!r.selected) continue;
        // The faces of a selected region count even when they are hidden, unlike those in the loop
        // above.
        for (int f : context_.adjacent(r, 2)) {
          const auto& face = context_.faces[static_cast<std::size_t>(f)];
          if (!face.inDomain || counted[static_cast<std::size_t>(f)]) continue;
          result = rangeHull(result, entityRange(face, quantity));
          counted[static_cast<std::size_t>(f)] = true;
        }
      }
    result = rangeIntersection(result, domain);
  }
  // A constant field gets some width: (250, 250) becomes (249, 251).
  result = niceRange(result, result.first);
  if (!(result.second >= result.first)) result = {0.0, 1.0};
  return result;
}

// ---- selection ----

void PresentationManagerVTK::selectAll() { context_.selectVisibleRegions(); }
void PresentationManagerVTK::clearSelection() { context_.deselectAll(); }

void PresentationManagerVTK::selectByName(const std::string& name, int type, bool toggle) {
  if (name.empty()) return;
  context_.selectByName(name, type, toggle);
  // The selection is changed before the pane, the view's observers and the pictures are updated,
  // since these show its new state.
  refreshIntegralPane();
  host_.notifyChanged();
  refreshAll();
}

// A plain click on a selected face or region entity whose owner region is not selected switches to
// that region; the next plain click returns to the entity. Quiet skips the label notice, the
// integral pane, the refresh and the render, but the host is still told of the change.
void PresentationManagerVTK::pick(vtkProp* prop, bool toggle, bool quiet) {
  VtkEntity* e = nullptr;
  RegionEntity* r = nullptr;
  for (const auto& [k, p] : presentations_)
    if (p->isVisible())
      if ((e = p->findEntity(prop))) break;
  if (e) r = e->ownerRegion(context_, true);
  // Taken before clearSelection below wipes both flags.
  const bool eSelected = e && e->selected, rSelected = r && r->selected;
  if (!toggle) {
    clearSelection();
    // Set only on plain clicks, so a toggling click keeps to the level, entity or region, of the
    // last plain one.
    pickCycle_ = eSelected && !rSelected && e && e->dimension >= 2;
  }
  // Null when no entity was hit or the entity has no owner region; a plain click then just clears
  // the selection.
  VtkEntity* target = pickCycle_ ? static_cast<VtkEntity*>(r) : e;
  if (target) {
    const bool was = pickCycle_ ? rSelected : eSelected;
    // A plain click selects in any case; only a toggling click on something already selected
    // deselects.
    target->select(context_, !(toggle && was));
    if (!quiet) {
      if (target->selected) notifyNamedSelection(target->dimension, target->name);
      refreshIntegralPane();
    }
  }
  host_.notifyChanged();
  if (!quiet) {
    refreshAll();
    canvas_.render();
  }
}

void PresentationManagerVTK::notifyNamedSelection(int dimension, const std::string& name) {
  // Unnamed entities have no label to report.
  if (!name.empty()) host_.notifyLabelSelected(dimension, name);
}

// Sums over the regions' own data sets, so a point held by two shown regions counts twice.
std::uint64_t PresentationManagerVTK::shownDomainPointCount() const {
  std::uint64_t n = 0;
  for (const auto& r : context_.regions)
    if (r.inDomain && r.isVisible()) n += static_cast<std::uint64_t>(r.dataSet->GetNumberOfPoints());
  return n;
}

}  // namespace kv::plot3d
