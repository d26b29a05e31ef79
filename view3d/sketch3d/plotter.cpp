/*
 * Turns the entities of the sketch model into VTK actors on the canvas and gives each the look
 * that its display state calls for. The build methods empty a group, make one small pipeline per
 * entity, store the actor under the entity's index, restyle it and pass it to finish, which
 * splices in the clip filter and shows it. The restyle methods change only looks, using the
 * property table that reloadStyles fills, while a change of geometry, mesh level or clipping needs
 * the actors built again. The clipper works back on this class through ClipperHost, removing its
 * filters or asking for a rebuild.
 */
#include "view3d/sketch3d/plotter.h"

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCellPicker.h>
#include <vtkDataSetMapper.h>
#include <vtkGeometryFilter.h>
#include <vtkGlyph3D.h>
#include <vtkPassThrough.h>
#include <vtkPlane.h>
#include <vtkPointSource.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkUnstructuredGrid.h>

#include "geom3d/model/model.h"
#include "view3d/sketch3d/sketch_model.h"
#include "view3d/visual/debug_plotter.h"
#include "view3d/visual/plane_widget.h"
#include "view3d/visual/vtk_canvas.h"
#include "view3d/visual/vtk_view.h"

namespace kv::sketch3d {

using kv::visual::PipelinePlace;
using kv::visual::Style;

namespace {

constexpr const char* kCutplaneStyle = "Plot3D.Cutplane";

/// The plane widget of the view as the clipper drives it.
class CanvasClipWidget : public ClipWidget {
public:
  // The widget gets its render callback and first style here. The canvas is held by reference, in
  // the callback as well, so it must outlive this object.
  CanvasClipWidget(const std::array<double, 6>& box, kv::visual::VtkCanvas& canvas, unsigned menuId,
                   std::function<bool(int, int, const double*)> modelInFront)
      : canvas_(canvas),
        widget_(box, canvas.interaction().interactor(), [&canvas] { canvas.render(); }, kCutplaneStyle, canvas.styleSettings()) {
    widget_.setMenuId(menuId);
    // The plane and its normal run through the model: a press where the model lies in front
    // of them picks the model.
    widget_.setPressBlocker(std::move(modelInFront));
    command_ = vtkSmartPointer<vtkCallbackCommand>::New();
    command_->SetClientData(this);
    // VTK calls a plain function, so the object travels as client data. The handler may still be
    // unset when the first interaction ends, hence the test.
    command_->SetCallback([](vtkObject*, unsigned long, void* self, void*) {
      auto* me = static_cast<CanvasClipWidget*>(self);
      if (me->handler_) me->handler_();
    });
    widget_.addEndInteractionObserver(command_);
  }
  // The command holds a raw pointer to this object, so it is taken off the widget before the
  // members go.
  ~CanvasClipWidget() override { widget_.removeObserver(command_); }
  void enable() override { widget_.enable(); }
  void disable() override { widget_.disable(); }
  void setPlane(vtkPlane* plane, bool render) override { widget_.setPlane(plane, render); }
  void readPlane(vtkPlane* plane) const override { widget_.readPlane(plane); }
  void applyStyle(int state) override { widget_.applyStyle(state, kCutplaneStyle, canvas_.styleSettings()); }
  void onEndInteraction(std::function<void()> handler) override { handler_ = std::move(handler); }

private:
  kv::visual::VtkCanvas& canvas_;
  kv::visual::PlaneWidget widget_;
  vtkSmartPointer<vtkCallbackCommand> command_;
  std::function<void()> handler_;
};

/// Model box (xmin, ymin, zmin, xmax, ymax, zmax) as VTK bounds (xmin, xmax, ...).
std::array<double, 6> BoundsOf(const geom3d::Model& model) {
  const auto b = model.boundingBox();
  // A maximum below the minimum marks an empty model, which gets a unit cube so that the clipping
  // widget still has a box with some size. Otherwise (0, 0, 0, 2, 3, 4) becomes (0, 2, 0, 3, 0,
  // 4).
  if (b[3] < b[0]) return {0, 1, 0, 1, 0, 1};
  return {b[0], b[3], b[1], b[4], b[2], b[5]};
}

void SetCommon(vtkProperty* p, const Style& s) {
  p->SetAmbient(s.getDouble("Ambient"));
  p->SetDiffuse(s.getDouble("Diffuse"));
  p->SetSpecular(s.getDouble("Specular"));
  p->SetSpecularPower(s.getDouble("SpecularPower"));
  p->SetOpacity(s.getDouble("Opacity"));
  kv::visual::SetColor(p, s.getColor("Color"));
}

// Each kind reads just the style keys it uses, so a new key read here must also be present in the
// settings for all four states. A kind outside the switch keeps VTK's default property.
vtkSmartPointer<vtkProperty> MakeProperty(int kind, int state, const kv::visual::StyleSettings& settings) {
  auto p = vtkSmartPointer<vtkProperty>::New();
  const Style s(settings, StyleNameOf(kind), state);
  switch (kind) {
    case kSpacingKind:
    case kAutoSpacingKind:
      SetCommon(p, s);
      p->SetEdgeVisibility(s.getInt("EdgeVisibility"));
      break;
    case kVertexKind:
      SetCommon(p, s);
      p->SetRenderPointsAsSpheres(true);
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      break;
    case kEdgeKind:
      p->SetEdgeVisibility(true);
      p->SetRepresentationToWireframe();
      p->SetLineWidth(static_cast<float>(s.getDouble("LineWidth")));
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      p->SetOpacity(s.getDouble("Opacity"));
      kv::visual::SetColor(p, s.getColor("Color"));
      break;
    case kEdgeTriangKind:
      p->SetRenderPointsAsSpheres(true);
      kv::visual::SetColor(p, s.getColor("Color"));
      p->SetPointSize(static_cast<float>(s.getDouble("PointSize")));
      break;
    case kFaceMeshedKind:
    case kFaceKind:
      SetCommon(p, s);
      // Faces drawn from their mesh always show the element edges; only plain faces leave that to
      // the style.
      p->SetEdgeVisibility(kind == kFaceMeshedKind ? 1 : s.getInt("EdgeVisibility"));
      p->SetRepresentationToSurface();
      kv::visual::SetColor(p, s.getColor("Color"));
      {
        const auto e = s.getColor("EdgeColor");
        p->SetEdgeColor(e[0], e[1], e[2]);
      }
      break;
    case kBodyKind:
      SetCommon(p, s);
      p->SetRepresentationToWireframe();
      p->SetEdgeVisibility(s.getInt("EdgeVisibility"));
      {
        const auto e = s.getColor("EdgeColor");
        p->SetEdgeColor(e[0], e[1], e[2]);
      }
      break;
    default: break;
  }
  return p;
}

}  // namespace

Plotter::Plotter(SketchModel& model, kv::visual::VtkCanvas& canvas) : model_(model), canvas_(canvas) {
  reloadStyles();
  // The clip place has to match the pipeline that the group's build method makes. It is stored per
  // group because finish inserts the filter there and unclipAll removes it from the same place.
  const PipelinePlace beforeMapper{PipelinePlace::kBeforeMapper, {}};
  const PipelinePlace afterPass{PipelinePlace::kAfter, "vtkPassThrough"};
  group(kVertexGroup).clipPlace = beforeMapper;
  group(kEdgeGroup).clipPlace = beforeMapper;
  group(kFaceGroup).clipPlace = beforeMapper;
  // Bodies and spacing glyphs start with a pass-through so that clipping can act on the volume
  // grid or on the vertex point, ahead of the filters that derive a surface or a sphere from it.
  group(kBodyGroup).clipPlace = afterPass;
  group(kSpacingGroup).clipPlace = afterPass;
  group(kEdgeMeshGroup).clipPlace = beforeMapper;
}

Plotter::~Plotter() {
  // The debug drawing and the clipper go first, while the canvas and the actors they work on still
  // exist. After that the actors are taken off the canvas, which would otherwise go on showing
  // them.
  debug_.reset();
  clipper_.reset();
  for (int g = 0; g < kGroupCount; ++g) clear(g, 0);
}

// Fills the table with new property objects. Actors built earlier keep the old ones, or values
// copied from them, until they are restyled.
void Plotter::reloadStyles() {
  for (int kind = 0; kind < kStyleKindCount; ++kind)
    for (int state = 0; state < 4; ++state)
      properties_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(state)] = MakeProperty(kind, state, canvas_.styleSettings());
}

vtkProperty* Plotter::property(int kind, int state) const {
  // Looks may carry a kind of -1 for "no style", so a number out of range gives null instead of
  // reading past the table.
  if (kind < 0 || kind >= kStyleKindCount || state < 0 || state > 3) return nullptr;
  return properties_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(state)];
}

// Takes the group's actors off the canvas and leaves size empty slots. Slots are indexed by
// entity, and an entity that gets no actor keeps a null one, so every reader of a group has to
// test for null.
void Plotter::clear(int g, std::size_t size) {
  for (auto& a : group(g).actors)
    if (a) canvas_.removeProp(a);
  group(g).actors.assign(size, nullptr);
}

// Last step for each actor: the pipeline must be complete down to the mapper, because the clip
// filter is inserted into it. The dataSet flag chooses which of the clipper's two filter kinds is
// used, and wholeCells is handed on to it.
void Plotter::finish(vtkActor* actor, int g, bool dataSet, bool wholeCells) {
  if (isClipping()) {
    auto filter = dataSet ? clipper_->makeDataSetClipFilter(wholeCells) : clipper_->makeClipFilter(wholeCells);
    kv::visual::insertFilter(filter, actor, group(g).clipPlace);
  }
  canvas_.addProp(actor);
}

// Replaces every group, so actor pointers and results of actorOf taken before this call no longer
// belong to the window. The clipper reaches it through rebuildActors.
void Plotter::buildAll() {
  kv::visual::ApplyCanvasOffsets(canvas_.styleSettings());
  buildBodies();
  buildFaces();
  buildEdges();
  buildEdgeMeshes();
  buildVertices();
  buildSpacing();
}

void Plotter::buildVertices() {
  clear(kVertexGroup, model_.count(0));
  for (auto& v : model_.vertices()) {
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    if (vtkPointSource* source = v.pointSource()) mapper->SetInputConnection(source->GetOutputPort());
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    // The actor must be in its slot before the restyle call, which looks it up by index. The other
    // build methods keep the same order.
    group(kVertexGroup).actors[static_cast<std::size_t>(v.index)] = actor;
    restyleVertex(v.index);
    finish(actor, kVertexGroup, false, true);
  }
}

void Plotter::buildEdges() {
  clear(kEdgeGroup, model_.count(1));
  const double offset = Style(canvas_.styleSettings(), "Sketch3d.Edge").getDouble("LineOffset");
  for (auto& e : model_.edges()) {
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(e.polyData());
    mapper->ScalarVisibilityOff();
    // Shifts the lines in depth relative to the coincident faces, so that an edge lying exactly on
    // its face does not flicker or vanish behind it.
    mapper->SetRelativeCoincidentTopologyLineOffsetParameters(0, offset);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    group(kEdgeGroup).actors[static_cast<std::size_t>(e.index)] = actor;
    restyleEdge(e.index);
    finish(actor, kEdgeGroup, false, false);
  }
}

void Plotter::buildFaces() {
  clear(kFaceGroup, model_.count(2));
  for (auto& f : model_.faces()) {
    // The face's own triangulation is drawn unless the face has a mesh and the mesh level calls
    // for it. Since the level is read at build time, setMeshLevel has no effect on the geometry
    // until the faces are built again.
    const bool fromMesh = FaceShowsMesh(model_.faceHasMesh(f.index), meshLevel_);
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(fromMesh ? model_.faceMesh(f.index) : f.polyData());
    // Below level 2 the normals belong to points and the surface is shaded smoothly; from level 2
    // they belong to cells, so each mesh element appears flat. The clip filter is asked for whole
    // cells from the same level on.
    normals->SetComputePointNormals(meshLevel_ < 2);
    normals->SetComputeCellNormals(meshLevel_ > 1);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    group(kFaceGroup).actors[static_cast<std::size_t>(f.index)] = actor;
    restyleFace(f.index);
    finish(actor, kFaceGroup, false, meshLevel_ > 1);
  }
}

void Plotter::buildBodies() {
  clear(kBodyGroup, model_.count(3));
  const bool clipping = isClipping();
  // Bodies are wanted only while clipping or when one of them has a non-zero tank. In the plain
  // case all slots stay null and no volume grid is processed.
  bool any = clipping;
  for (auto& b : model_.bodies()) any = any || b.tank != 0;
  if (!any) return;
  for (auto& b : model_.bodies()) {
    if (!BodyDrawn(b.tank, clipping)) continue;
    // The clip filter goes in right behind this pass-through, so it works on the volume cells. The
    // geometry filter then extracts the surface of what is left, which makes the cells at the cut
    // visible.
    auto pass = vtkSmartPointer<vtkPassThrough>::New();
    pass->SetInputData(b.grid());
    auto geometry = vtkSmartPointer<vtkGeometryFilter>::New();
    geometry->SetInputConnection(pass->GetOutputPort());
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputConnection(geometry->GetOutputPort());
    normals->SetComputeCellNormals(true);
    auto mapper = vtkSmartPointer<vtkDataSetMapper>::New();
    mapper->SetInputConnection(normals->GetOutputPort());
    mapper->ScalarVisibilityOff();
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    group(kBodyGroup).actors[static_cast<std::size_t>(b.index)] = actor;
    restyleBody(b.index);
    finish(actor, kBodyGroup, true, true);
  }
}

void Plotter::buildEdgeMeshes() {
  // The group has as many slots as there are edge meshes but is indexed by the edge's number, so
  // an edge with a mesh must have a number below that count. At mesh level 0 the slots stay empty.
  clear(kEdgeMeshGroup, model_.edgeMeshCount());
  if (model_.edgeMeshCount() == 0 || meshLevel_ == 0) return;
  for (auto& e : model_.edges()) {
    vtkPolyData* mesh = model_.edgeMesh(e.index);
    if (!mesh) continue;
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(mesh);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    group(kEdgeMeshGroup).actors[static_cast<std::size_t>(e.index)] = actor;
    restyleEdgeMesh(e.index);
    finish(actor, kEdgeMeshGroup, false, false);
  }
}

vtkSmartPointer<vtkGlyph3D> Plotter::spacingGlyph(vtkSphereSource* source, const kv::visual::StyleSettings& styles, double size) {
  auto transform = vtkSmartPointer<vtkTransform>::New();
  transform->Scale(size, size, size);
  auto glyph = vtkSmartPointer<vtkGlyph3D>::New();
  const Style s(styles, "Sketch3d.Spacing");
  glyph->SetGeneratePointIds(s.getInt("PointIds"));
  glyph->SetScaleMode(s.getInt("ScaleMode"));
  glyph->SetIndexMode(s.getInt("IndexMode"));
  glyph->SetVectorMode(s.getInt("VectorMode"));
  glyph->SetColorMode(s.getInt("ColorMode"));
  glyph->SetSourceTransform(transform);
  glyph->SetSourceConnection(0, source->GetOutputPort(0));
  return glyph;
}

void Plotter::buildSpacing() {
  clear(kSpacingGroup, model_.count(0));
  for (auto& v : model_.vertices()) {
    // A vertex without its own spacing leaves a null slot, so turning spacing on for it later
    // needs this group built again; restyling alone cannot make the glyph.
    if (!v.userEntity || !v.userEntity->hasSpacing()) continue;
    auto actor = vtkSmartPointer<vtkActor>::New();
    auto pass = vtkSmartPointer<vtkPassThrough>::New();
    // Clipping behind this pass-through keeps or drops the centre point, so a sphere is shown
    // whole or not at all instead of being cut open.
    if (vtkPointSource* source = v.pointSource()) pass->SetInputConnection(source->GetOutputPort());
    auto glyph = spacingGlyph(model_.glyphSource(), canvas_.styleSettings(), v.userEntity->spacing());
    glyph->SetInputConnection(pass->GetOutputPort());
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(glyph->GetOutputPort());
    mapper->ScalarVisibilityOff();
    actor->SetMapper(mapper);
    group(kSpacingGroup).actors[static_cast<std::size_t>(v.index)] = actor;
    restyleSpacing(v.index);
    finish(actor, kSpacingGroup, true, true);
  }
}

// ---- looks ---------------------------------------------------------------------------------

void Plotter::applyLook(vtkActor* actor, const Look& look) {
  actor->SetVisibility(look.visible);
  // The property object is shared by all actors of the same kind and state, so changing it through
  // one actor would change the others. A hidden actor keeps its former property.
  if (look.visible) actor->SetProperty(property(look.kind, look.state));
}

void Plotter::restyleVertex(int i) {
  // A vertex index outside the group throws here, as does an edge or face index in the matching
  // methods, while an empty slot is passed over.
  if (vtkActor* a = actors(kVertexGroup).at(static_cast<std::size_t>(i))) applyLook(a, VertexLook(model_.at(0, static_cast<std::size_t>(i)).state));
}

void Plotter::restyleEdge(int i) {
  if (vtkActor* a = actors(kEdgeGroup).at(static_cast<std::size_t>(i))) applyLook(a, EdgeLook(model_.at(1, static_cast<std::size_t>(i)).state));
}

void Plotter::restyleEdgeMesh(int i) {
  const auto& list = actors(kEdgeMeshGroup);
  // Callers may pass an edge number that has no slot or no mesh here, as the group is sized by
  // edge meshes. The look itself follows the state of the edge, which has no separate state for
  // its mesh.
  if (static_cast<std::size_t>(i) >= list.size() || !list[static_cast<std::size_t>(i)] || !model_.isValidIndex(1, i)) return;
  applyLook(list[static_cast<std::size_t>(i)], EdgeMeshLook(model_.at(1, static_cast<std::size_t>(i)).state, meshLevel_));
}

void Plotter::restyleSpacing(int i) {
  const auto& list = actors(kSpacingGroup);
  if (static_cast<std::size_t>(i) >= list.size() || !list[static_cast<std::size_t>(i)]) return;
  const SketchEntity& v = model_.at(0, static_cast<std::size_t>(i));
  applyLook(list[static_cast<std::size_t>(i)], SpacingLook(v.state, showSpacing_, v.userEntity && v.userEntity->hasSpacing()));
}

void Plotter::restyleFace(int i) {
  vtkActor* a = actors(kFaceGroup).at(static_cast<std::size_t>(i));
  if (!a) return;
  const SketchEntity& f = model_.at(2, static_cast<std::size_t>(i));
  const Look look = FaceLook(f.state, model_.faceHasMesh(i), meshLevel_, f.tank);
  a->SetVisibility(look.visible);
  if (!look.visible) return;
  vtkProperty* src = property(look.kind, look.state);
  // The style is copied into the face's own property instead of being shared. Two faces with the
  // same kind and state can differ in opacity, as one takes the style's value and the other is
  // drawn solid, and a shared object could hold only one of them.
  vtkProperty* own = a->GetProperty();
  own->SetEdgeVisibility(src->GetEdgeVisibility());
  own->SetRepresentation(src->GetRepresentation());
  own->SetAmbient(src->GetAmbient());
  own->SetDiffuse(src->GetDiffuse());
  own->SetSpecular(src->GetSpecular());
  own->SetSpecularPower(src->GetSpecularPower());
  own->SetColor(src->GetColor());
  own->SetOpacity(look.styleOpacity ? src->GetOpacity() : 1.0);
  own->SetEdgeColor(src->GetEdgeColor());
}

void Plotter::restyleBody(int i) {
  const auto& list = actors(kBodyGroup);
  if (static_cast<std::size_t>(i) >= list.size() || !list[static_cast<std::size_t>(i)]) return;
  vtkActor* a = list[static_cast<std::size_t>(i)];
  const SketchEntity& b = model_.at(3, static_cast<std::size_t>(i));
  const Look look = BodyLook(b.state, meshLevel_, b.tank, isClipping());
  a->SetVisibility(look.visible);
  // A hidden body, or a look without a style kind, has nothing to copy; the actor keeps its
  // previous values.
  if (b.state == kHidden || look.kind < 0) return;
  vtkProperty* src = property(look.kind, look.state);
  vtkProperty* own = a->GetProperty();
  // The representation comes from the look and not from the style, because the same body style
  // serves both as wireframe and as surface. As with faces, the values are copied so that each
  // body can have its own opacity.
  if (look.wireframe) own->SetRepresentationToWireframe();
  else own->SetRepresentationToSurface();
  own->SetOpacity(look.styleOpacity ? src->GetOpacity() : 1.0);
  own->SetColor(src->GetColor());
  own->SetEdgeVisibility(src->GetEdgeVisibility());
  own->SetEdgeColor(src->GetEdgeColor());
  own->SetAmbient(src->GetAmbient());
  own->SetDiffuse(src->GetDiffuse());
  own->SetSpecular(src->GetSpecular());
  own->SetSpecularPower(src->GetSpecularPower());
}

void Plotter::restyleAll() {
  for (std::size_t i = 0; i < actors(kBodyGroup).size(); ++i) restyleBody(static_cast<int>(i));
  for (std::size_t i = 0; i < actors(kFaceGroup).size(); ++i) restyleFace(static_cast<int>(i));
  for (std::size_t i = 0; i < actors(kEdgeGroup).size(); ++i) restyleEdge(static_cast<int>(i));
  // A build at mesh level 0 makes no edge mesh actors, so there is nothing to restyle at that
  // level.
  if (meshLevel_ > 0)
    for (std::size_t i = 0; i < actors(kEdgeMeshGroup).size(); ++i) restyleEdgeMesh(static_cast<int>(i));
  for (std::size_t i = 0; i < actors(kVertexGroup).size(); ++i) restyleVertex(static_cast<int>(i));
  for (std::size_t i = 0; i < actors(kSpacingGroup).size(); ++i) restyleSpacing(static_cast<int>(i));
}

void Plotter::restyleEntity(EntityId id) {
  if (!model_.entity(id)) return;
  const auto& list = actors(id.dimension);
  // Bodies in particular may have no actor. A negative index turns into a huge unsigned number and
  // is rejected by the same comparison.
  if (static_cast<std::size_t>(id.index) >= list.size() || !list[static_cast<std::size_t>(id.index)]) return;
  switch (id.dimension) {
    case 0:
      restyleVertex(id.index);
      // A vertex change refreshes all spacing glyphs, since their looks also depend on the
      // showSpacing switch and on whether the vertex still has its own spacing.
      for (std::size_t i = 0; i < actors(kSpacingGroup).size(); ++i) restyleSpacing(static_cast<int>(i));
      break;
    case 1: restyleEdge(id.index); break;
    case 2: restyleFace(id.index); break;
    default: restyleBody(id.index); break;
  }
}

std::pair<int, int> Plotter::findActor(vtkProp* prop) const {
  if (!prop) return {-1, -1};
  // The loop stops before the spacing group, so a click on a spacing sphere finds nothing. A
  // result of (4, 2) means the mesh of edge 2, not an entity of dimension 4.
  for (int g = 0; g < kSpacingGroup; ++g) {
    const auto& list = actors(g);
    for (std::size_t i = 0; i < list.size(); ++i)
      if (list[i] && list[i].GetPointer() == prop) return {g, static_cast<int>(i)};
  }
  return {-1, -1};
}

vtkActor* Plotter::actorOf(EntityId id) const {
  if (id.dimension < 0 || id.dimension > 3 || id.index < 0) return nullptr;
  // For dimensions 0 to 3 the group number equals the dimension, which makes this lookup possible.
  // Null also means that the entity exists but is not drawn.
  const auto& list = actors(id.dimension);
  return static_cast<std::size_t>(id.index) < list.size() ? list[static_cast<std::size_t>(id.index)].GetPointer() : nullptr;
}

// ---- clipping ------------------------------------------------------------------------------

void Plotter::createClipper(unsigned menuId) {
  // The box is read once and copied into the clipper and its widget factory, so a model that
  // changes its extent keeps the old box until the clipper is created again. The factory and the
  // press test capture this object, so the clipper must not outlive it.
  const auto box = BoundsOf(model_.model());
  auto modelInFront = [this](int x, int y, const double* at) { return modelInFrontOf(x, y, at); };
  clipper_ = std::make_unique<Clipper>(
      *this, box, [this, box, menuId, modelInFront] { return std::make_unique<CanvasClipWidget>(box, canvas_, menuId, modelInFront); },
      menuId);
}

bool Plotter::modelInFrontOf(int x, int y, const double* at) const {
  vtkRenderer* renderer = canvas_.renderer();
  auto picker = vtkSmartPointer<vtkCellPicker>::New();
  // The tolerance is a fraction of the render window's diagonal: with a diagonal of 1000 pixels it
  // is half a pixel, so a near miss does not count as the model.
  picker->SetTolerance(0.0005);
  // Only visible model actors are offered to the picker. Without the list it could hit the plane
  // widget itself and compare the widget with its own position.
  picker->PickFromListOn();
  for (int g = 0; g < kSpacingGroup; ++g)
    for (const auto& a : actors(g))
      if (a && a->GetVisibility()) picker->AddPickList(a);
  if (picker->Pick(x, y, 0, renderer) == 0) return false;
  double hit[3], eye[3], dop[3];
  picker->GetPickPosition(hit);
  vtkCamera* camera = renderer->GetActiveCamera();
  camera->GetPosition(eye);
  camera->GetDirectionOfProjection(dop);
  // Depth is the distance along the viewing direction, not the straight distance to the eye, so it
  // also holds for parallel projection. With the eye at z = 10 looking down -z, a hit at z = 4 has
  // depth 6 and a widget point at z = 1 has depth 9, so the model wins. Equal depths leave the
  // press to the widget.
  auto depth = [&](const double* p) { return (p[0] - eye[0]) * dop[0] + (p[1] - eye[1]) * dop[1] + (p[2] - eye[2]) * dop[2]; };
  return depth(hit) < depth(at);
}

void Plotter::setClipPlane(vtkPlane* plane, bool keepInside, bool widgetShown) {
  if (clipper_) clipper_->setPlane(plane, keepInside, widgetShown);
}

void Plotter::switchClipping(bool on, unsigned menuId) {
  // The clipper is made on first use, even when clipping is being switched off; menuId counts only
  // at that moment and is ignored for an existing clipper.
  if (!clipper_) createClipper(menuId);
  clipper_->setOn(on);
}

void Plotter::unclipAll() {
  // Takes the filters out of the existing pipelines without building actors again, from the very
  // places where finish put them.
  for (int g = 0; g < kGroupCount; ++g)
    for (auto& a : group(g).actors)
      if (a) kv::visual::removeFilter(a, group(g).clipPlace);
}

void Plotter::render() { canvas_.render(); }

kv::visual::DebugPlotter& Plotter::debugPlotter() {
  // Created on demand because most callers of this class need no debug drawing; afterwards the
  // same object is returned until the plotter is destroyed.
  if (!debug_) debug_ = std::make_unique<kv::visual::DebugPlotter>(canvas_.renderer(), [this] { canvas_.render(); });
  return *debug_;
}

}  // namespace kv::sketch3d
