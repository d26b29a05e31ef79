// The 3D model and the mesher (CGAL, TBB) come before Qt, whose keywords they would meet.
#include "geom3d/model/model.h"

#include "view3d/sketch3d/selector.h"

#include <cmath>
#include <QTimer>
#include <cstdlib>

#include <vtkActor.h>
#include <vtkAreaPicker.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkExtractSelectedFrustum.h>
#include <vtkObjectFactory.h>
#include <vtkPlanes.h>
#include <vtkPointSource.h>
#include <vtkPolyData.h>
#include <vtkProp3DCollection.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "view3d/sketch3d/view3d.h"

namespace kv::sketch3d {

namespace {
// Only props put on a picker's pick list can be hit. The tolerance is a fraction of the window's
// diagonal, so 0.003 on a 1000 pixel diagonal is about 3 pixels.
vtkSmartPointer<vtkCellPicker> MakePicker() {
  auto p = vtkSmartPointer<vtkCellPicker>::New();
  p->SetTolerance(0.003);
  p->PickFromListOn();
  return p;
}

double Distance(const double* a, const double* b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}
}  // namespace

SketchSelector::SketchSelector(View3d& view)
    : view_(view), vertexPicker_(MakePicker()), edgePicker_(MakePicker()), facePicker_(MakePicker()) {
  if (geom3d::Model* m = view.model()) {
    const auto b = m->boundingBox();
    // The snap distance is 3 % of the model box's diagonal: a box of 1 by 2 by 2 has diagonal 3
    // and gives 0.09. An inverted box counts as empty and leaves 0, as does a view without a
    // model. With 0, no edge or vertex can win over a hit face.
    if (b[3] >= b[0]) snap_ = 0.03 * std::sqrt((b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) + (b[5] - b[2]) * (b[5] - b[2]));
  }
}

SketchSelector::~SketchSelector() = default;

void SketchSelector::setPickLists() {
  Plotter* plotter = view_.plotter();
  vtkCellPicker* pickers[] = {vertexPicker_, edgePicker_, facePicker_};
  for (int g = 0; g < 3; ++g) {
    // The old list is dropped before the plotter is checked, so without a plotter the pickers hold
    // no actors and hit nothing. The lists are not refreshed on their own: call this again
    // whenever the plotter's actors change.
    pickers[g]->InitializePickList();
    if (!plotter) continue;
    for (const auto& a : plotter->actors(g))
      if (a) pickers[g]->AddPickList(a);
  }
}

// Each group has its own picker, so a face in front cannot keep an edge or vertex from being
// found; the rules below then choose between the hits. On a miss the result is a none id and the
// position is left untouched, so callers preset it.
EntityId SketchSelector::pickAt(int x, int y, std::array<double, 3>* position) {
  kv::visual::VtkCanvas* canvas = view_.canvas();
  Plotter* plotter = view_.plotter();
  if (!canvas || !plotter) return {};
  vtkRenderer* renderer = canvas->renderer();
  const bool vertexHit = vertexPicker_->Pick(x, y, 0, renderer) != 0;
  const bool edgeHit = edgePicker_->Pick(x, y, 0, renderer) != 0;
  const bool faceHit = facePicker_->Pick(x, y, 0, renderer) != 0;
  double facePos[3] = {0, 0, 0};
  if (faceHit) facePicker_->GetPickPosition(facePos);
  vtkCellPicker* winner = faceHit ? facePicker_.GetPointer() : nullptr;
  // With a face hit, an edge or vertex counts only when it lies nearer than the snap distance to
  // the face point, which keeps out those far behind the face. With a snap distance of 0.09, an
  // edge point 0.05 away passes and one 0.2 away does not. Without a face hit, any edge or vertex
  // passes.
  auto close = [&](vtkCellPicker* p) {
    double pos[3];
    p->GetPickPosition(pos);
    return !faceHit || Distance(pos, facePos) < snap_;
  };
  if (edgeHit && close(edgePicker_)) winner = edgePicker_;
  // Tested last so that a vertex also wins over an edge; swapping these two lines would make the
  // vertices at edge ends hard to pick.
  if (vertexHit && close(vertexPicker_)) winner = vertexPicker_;
  if (!winner) return {};
  if (position) winner->GetPickPosition(position->data());
  const auto [g, i] = plotter->findActor(winner->GetActor());
  if (g < 0 || g > 2) return {};
  return {g, i};
}

// A miss is passed on as a none id, so the click rules also see clicks on empty space. Quiet
// callers must finish the edit themselves.
void SketchSelector::select(EntityId id, int modifiers, bool quiet) {
  SketchModel* model = view_.sketchModel();
  if (!model) return;
  click_.select(*model, id, (modifiers & kCtrl) != 0);
  if (!quiet) notify();
}

void SketchSelector::notify() { view_.finishEdit(); }

void SketchSelector::onClick(int x, int y, int modifiers) {
  const EntityId id = pickAt(x, y);
  view_.setPickedId(id);
  select(id, modifiers, false);
}

void SketchSelector::onPointClick(int x, int y, int) {
  std::array<double, 3> at{};
  const EntityId id = pickAt(x, y, &at);
  view_.setPickedId(id);
  // An edge or face clicked in the edit mode gets a vertex there. The insertion rebuilds the
  // scene and with it this selector and its style, so it runs once the click is handled.
  if (id.dimension == 1 || id.dimension == 2) {
    // The call captures the view and plain copies, not this selector, which may be gone when it
    // runs. The view is also the timer's context object, so the call is dropped if the view is
    // destroyed first.
    View3d* view = &view_;
    const int kind = id.dimension == 1 ? 1 : 2, index = id.index;
    QTimer::singleShot(0, view, [view, kind, index, at] { view->insertVertex(kind, index, at); });
  }
}

void SketchSelector::onRightClick(int x, int y, int modifiers) {
  const EntityId id = pickAt(x, y);
  view_.setPickedId(id);
  SketchModel* model = view_.sketchModel();
  SketchEntity* e = model ? model->entity(id) : nullptr;
  // A right click on something already selected keeps the whole selection for the menu. A face
  // whose shown body is selected counts as selected too; anything else is selected first, as by a
  // left click.
  if (!e || !e->selected) {
    SketchEntity* body = e && e->dimension == 2 ? e->incidentBody(*model, true) : nullptr;
    if (!(body && body->selected)) select(id, modifiers, false);
  }
  view_.showContextMenu(cmd::kContextMenu, x, y);
}

void SketchSelector::onAreaSelect(int x0, int y0, int x1, int y1, int modifiers) {
  kv::visual::VtkCanvas* canvas = view_.canvas();
  Plotter* plotter = view_.plotter();
  SketchModel* model = view_.sketchModel();
  if (!canvas || !plotter || !model) return;
  auto picker = vtkSmartPointer<vtkAreaPicker>::New();
  // The corners are sorted because the band may be dragged any way. The drag direction survives
  // only in the x1 >= x0 argument of BandSelect.
  picker->AreaPick(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), canvas->renderer());
  std::vector<EntityId> picked;
  vtkProp3DCollection* props = picker->GetProp3Ds();
  props->InitTraversal();
  while (vtkProp3D* p = props->GetNextProp3D()) {
    const auto [g, i] = plotter->findActor(p);
    if (g >= 0 && g <= 3) picked.push_back({g, i});
  }
  vtkPlanes* frustum = picker->GetFrustum();
  // True when no part of the entity lies outside the band's frustum. An entity with no data, or
  // one the model does not know, also gives true.
  auto inside = [&](EntityId id) {
    auto test = [&](vtkDataObject* data) {
      if (!data) return true;
      auto extract = vtkSmartPointer<vtkExtractSelectedFrustum>::New();
      extract->SetFrustum(frustum);
      // Inside out, the filter keeps what lies outside the frustum. With topology preservation
      // off, its output holds just that part, so zero points means wholly inside.
      extract->SetInsideOut(true);
      extract->PreserveTopologyOff();
      extract->SetInputData(data);
      extract->Update();
      auto* out = vtkDataSet::SafeDownCast(extract->GetOutput());
      return !out || out->GetNumberOfPoints() == 0;
    };
    SketchEntity* e = model->entity(id);
    if (!e) return true;
    if (id.dimension == 0) {
      // The point source makes its point only when it is updated; its output could otherwise still
      // be empty.
      e->pointSource()->Update();
      return test(e->pointSource()->GetOutput());
    }
    if (id.dimension == 1 || id.dimension == 2) return test(e->polyData());
    // A body's own grid holds only mesh cells, so the body is judged by its faces: one face
    // reaching outside is enough to fail.
    for (int f : model->partsOfBody(id.index, 2))
      if (!test(model->at(2, static_cast<std::size_t>(f)).polyData())) return false;
    return true;
  };
  BandSelect(*model, picked, x1 >= x0, (modifiers & kCtrl) != 0, inside);
  view_.finishEdit();
}

void SketchSelector::setHoveredId(EntityId id) {
  if (id == hovered_) return;
  SketchModel* model = view_.sketchModel();
  Plotter* plotter = view_.plotter();
  if (!model || !plotter) return;
  if (SketchEntity* old = model->entity(hovered_)) {
    old->setHovered(*model, false);
    plotter->restyleEntity(hovered_);
  }
  // Cleared before the new id is looked up, so an id without an entity, such as the none id from
  // onLeave, ends with nothing hovered. Drawing is left to the callers.
  hovered_ = {};
  if (SketchEntity* now = model->entity(id)) {
    now->setHovered(*model, true);
    plotter->restyleEntity(id);
    hovered_ = id;
  }
}

std::array<double, 3> SketchSelector::hoverAt(int x, int y) {
  std::array<double, 3> at{0, 0, 0};
  const EntityId id = pickAt(x, y, &at);
  view_.setPickedId(id);
  // Mouse moves within one entity end here without a render. The point is still returned, and is
  // the origin on a miss.
  if (id == hovered_) return at;
  setHoveredId(id);
  if (view_.canvas()) view_.canvas()->render();
  return at;
}

// Unlike hoverAt, this changes neither the view's picked id nor the hover.
std::array<double, 3> SketchSelector::pick(int x, int y) {
  std::array<double, 3> at{0, 0, 0};
  pickAt(x, y, &at);
  return at;
}

kv::visual::VtkCanvas* SketchSelector::canvas() const { return view_.canvas(); }

void SketchSelector::onLeave() {
  if (hovered_.none()) return;
  setHoveredId({});
  if (view_.canvas()) view_.canvas()->render();
}

// ---- interactor style ----------------------------------------------------------------------

vtkStandardNewMacro(SketchInteractorStyle);

SketchInteractorStyle::SketchInteractorStyle() = default;
SketchInteractorStyle::~SketchInteractorStyle() = default;

}  // namespace kv::sketch3d
