/*
 * Builds the display entities from the geometry model and applies selection, visibility, enclosure
 * and label changes to them. rebuildEntities comes first: it fills the entity arrays, whose
 * positions are the user entities' own indices, and the incidence tables that the state rules and
 * body operations read. A body operation changes the body's flag and then refreshes its parts,
 * whose states follow from it. Label events go both ways, with the model's own observer switched
 * off while it publishes. Mesh data is built separately: edge and face meshes in their own arrays,
 * volume meshes in the bodies' grids.
 */
#include "view3d/sketch3d/sketch_model.h"

#include <map>

#include <vtkCellArray.h>
#include <vtkPointSource.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>
#include <vtkUnstructuredGrid.h>

#include "geom3d/import/tessellation.h"
#include "geom3d/model/model.h"

namespace kv::sketch3d {

namespace {
constexpr double kKernelToModel = 0.001;  // kernel millimetres to model metres
}  // namespace

SketchModel::SketchModel(geom3d::Model& model) : model_(model), labelObserver_(*this) {
  glyphSource_ = vtkSmartPointer<vtkSphereSource>::New();
  glyphSource_->SetRadius(1.0);
  glyphSource_->SetThetaResolution(36);
  glyphSource_->SetPhiResolution(18);
  glyphSource_->Update();
}

SketchModel::~SketchModel() = default;

// ---- entities ------------------------------------------------------------------------------

std::size_t SketchModel::count(int d) const {
  switch (d) {
    case 0: return vertices_.size();
    case 1: return edges_.size();
    case 2: return faces_.size();
    case 3: return bodies_.size();
    default: return 0;
  }
}

// The sign is tested before the cast, since a negative index would turn into a huge unsigned one.
bool SketchModel::isValidIndex(int d, int i) const { return d >= 0 && d <= 3 && i >= 0 && static_cast<std::size_t>(i) < count(d); }

// Any dimension other than 0, 1 or 2 ends up at the bodies, so callers must pass a checked
// dimension. An index out of range throws. Use entity() for unchecked ids; it returns null
// instead.
SketchEntity& SketchModel::at(int d, std::size_t i) {
  switch (d) {
    case 0: return vertices_.at(i);
    case 1: return edges_.at(i);
    case 2: return faces_.at(i);
    default: return bodies_.at(i);
  }
}

SketchEntity* SketchModel::entity(EntityId id) {
  if (!isValidIndex(id.dimension, id.index)) return nullptr;
  return &at(id.dimension, static_cast<std::size_t>(id.index));
}

// An unknown dimension or index gives a shared empty list, so callers can loop over the result
// without a check. The reference holds only until the next rebuildEntities.
const std::vector<int>& SketchModel::bodiesAround(int d, int i) const {
  static const std::vector<int> none;
  if (d < 0 || d > 2 || i < 0 || static_cast<std::size_t>(i) >= bodiesAround_[static_cast<std::size_t>(d)].size()) return none;
  return bodiesAround_[static_cast<std::size_t>(d)][static_cast<std::size_t>(i)];
}

const std::vector<int>& SketchModel::partsOfBody(int body, int d) const {
  static const std::vector<int> none;
  if (d < 0 || d > 2 || body < 0 || static_cast<std::size_t>(body) >= partsOfBody_[static_cast<std::size_t>(d)].size()) return none;
  return partsOfBody_[static_cast<std::size_t>(d)][static_cast<std::size_t>(body)];
}

// Replaces all entities, so earlier pointers to them, selections, hover flags and hidden bodies do
// not survive. Every body comes back shown, with an empty grid.
void SketchModel::rebuildEntities() {
  import::C3Dtessellation* tess = model_.kernel().tessellation();
  const geom3d::UserModel& user = model_.userModel();

  // The array is sized first and each entity is then stored at its own index, so the order of the
  // user list does not matter. An index beyond the list's size throws in at().
  vertices_.assign(user.vertices().size(), {});
  for (geom3d::UserVertex* v : user.vertices()) {
    SketchEntityN<0> e(v->label, v->index);
    auto source = vtkSmartPointer<vtkPointSource>::New();
    source->SetNumberOfPoints(1);
    // With radius 0 the single random point falls exactly on the centre.
    source->SetRadius(0);
    // A vertex with neither a kernel object nor a placed vertex has no position to ask for; its
    // source keeps the default centre at the origin.
    if (v->kernelObject() || model_.placedVertexOf(v)) {
      const auto p = model_.vertexPosition(*v);
      source->SetCenter(p[0], p[1], p[2]);
    }
    e.data = source;
    e.userEntity = v;
    vertices_.at(static_cast<std::size_t>(v->index)) = e;
  }

  edges_.assign(user.edges().size(), {});
  for (geom3d::UserEdge* u : user.edges()) {
    SketchEntityN<1> e(u->label, u->index);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    // Stays null without a tessellation or a source item. Unless the edge is sampled from its
    // curve, it then gets empty poly data.
    const kernel::Polygon3D* line = tess && u->sourceItem ? tess->polygon(u->sourceItem) : nullptr;
    // A part of a split curve is drawn by points along its own span.
    const auto* curve = u->kernelObject();
    double t0 = 0, t1 = 0, c0 = 0, c1 = 0;
    // The curve is sampled only when both ranges are known and differ. An edge that spans its
    // whole curve falls through to the tessellated polygon. For a curve from 0 to 1 and an edge
    // from 0.25 to 0.75, the samples start at 0.25 and 0.265625 and end at 0.75.
    if (curve && model_.edgeParameterRange(*u, t0, t1) && curve->parameterRange(c0, c1) && (t0 != c0 || t1 != c1)) {
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataTypeToDouble();
      constexpr int kSteps = 32;
      for (int k = 0; k <= kSteps; ++k) {
        kernel::Point p, d;
        double kappa = 0;
        // A parameter that cannot be evaluated is left out, and its neighbours are then joined
        // directly. If none fails there are 33 points and 32 segments.
        if (curve->evaluate(t0 + (t1 - t0) * k / kSteps, p, d, kappa))
          points->InsertNextPoint(p.x * kKernelToModel, p.y * kKernelToModel, p.z * kKernelToModel);
      }
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      // Writing the bound as i + 1 makes no segment for zero or one point; three points give the
      // pairs 0-1 and 1-2.
      for (vtkIdType i = 0; i + 1 < points->GetNumberOfPoints(); ++i) {
        const vtkIdType ids[2] = {i, i + 1};
        lines->InsertNextCell(2, ids);
      }
      data->SetPoints(points);
      data->SetLines(lines);
    } else if (line) {
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataTypeToDouble();
      for (const kernel::Point& p : line->points)
        points->InsertNextPoint(p.x * kKernelToModel, p.y * kKernelToModel, p.z * kKernelToModel);
      auto lines = vtkSmartPointer<vtkCellArray>::New();
      for (vtkIdType i = 0; i + 1 < points->GetNumberOfPoints(); ++i) {
        const vtkIdType ids[2] = {i, i + 1};
        lines->InsertNextCell(2, ids);
      }
      data->SetPoints(points);
      data->SetLines(lines);
    }
    e.data = data;
    e.userEntity = u;
    edges_.at(static_cast<std::size_t>(u->index)) = e;
  }

  faces_.assign(user.faces().size(), {});
  for (geom3d::UserFace* u : user.faces()) {
    SketchEntityN<2> e(u->label, u->index);
    auto data = vtkSmartPointer<vtkPolyData>::New();
    const kernel::Grid* grid = tess && u->sourceItem ? tess->grid(u->sourceItem) : nullptr;
    if (grid) {
      auto points = vtkSmartPointer<vtkPoints>::New();
      points->SetDataTypeToDouble();
      for (const kernel::Point& p : grid->points)
        points->InsertNextPoint(p.x * kKernelToModel, p.y * kKernelToModel, p.z * kKernelToModel);
      auto polys = vtkSmartPointer<vtkCellArray>::New();
      // The triangle list is flat, three point indices to a triangle. The t + 2 bound skips an
      // incomplete tail: seven indices give two triangles.
      for (std::size_t t = 0; t + 2 < grid->triangles.size(); t += 3) {
        const vtkIdType ids[3] = {grid->triangles[t], grid->triangles[t + 1], grid->triangles[t + 2]};
        polys->InsertNextCell(3, ids);
      }
      data->SetPoints(points);
      data->SetPolys(polys);
    }
    e.data = data;
    e.userEntity = u;
    faces_.at(static_cast<std::size_t>(u->index)) = e;
  }

  bodies_.assign(user.regions().size(), {});
  for (geom3d::UserRegion* u : user.regions()) {
    SketchEntityN<3> e(u->label, u->index);
    // Empty until buildVolumeMesh fills it, so hasVolumeMesh is false after a rebuild that has
    // bodies.
    e.data = vtkSmartPointer<vtkUnstructuredGrid>::New();
    e.userEntity = u;
    e.shown = true;
    bodies_.at(static_cast<std::size_t>(u->index)) = e;
  }

  // Incidences, in the model's walking order.
  for (int d = 0; d < 3; ++d) {
    // The two tables hold the same relation in both directions: from a vertex, edge or face to its
    // bodies, and from a body to its parts. The order of the bodies matters, because incidentBody
    // takes the last one that matches. Slots without a user entity get an empty list.
    auto& around = bodiesAround_[static_cast<std::size_t>(d)];
    around.assign(count(d), {});
    for (std::size_t i = 0; i < count(d); ++i)
      if (const geom3d::UserEntity* ue = at(d, i).userEntity)
        for (geom3d::UserEntity* b : model_.adjacentUserEntities(*ue, 3)) around[i].push_back(b->index);
    auto& parts = partsOfBody_[static_cast<std::size_t>(d)];
    parts.assign(bodies_.size(), {});
    for (std::size_t b = 0; b < bodies_.size(); ++b)
      if (const geom3d::UserEntity* ue = bodies_[b].userEntity)
        for (geom3d::UserEntity* p : model_.adjacentUserEntities(*ue, d)) parts[b].push_back(p->index);
  }

  // Must come after the incidence tables, because setBodyTank finds the faces to refresh through
  // them.
  if (SketchEntity* box = tankBody()) setBodyTank(box->index, 1);
}

// ---- selection -----------------------------------------------------------------------------

std::vector<int> SketchModel::selected(int d) const {
  std::vector<int> out;
  // at() exists only in a non-const form; the entities are just read here.
  auto& self = const_cast<SketchModel&>(*this);
  for (std::size_t i = 0; i < count(d); ++i)
    if (self.at(d, i).selected) out.push_back(static_cast<int>(i));
  return out;
}

bool SketchModel::isPointSelected(std::size_t i) const {
  // The index counts the model's placed vertices, not the display vertices, and is translated
  // through the placed vertex's own index. Entries without a vertex count as not selected.
  const auto& placed = model_.placedVertices();
  if (i >= placed.size() || !placed[i].vertex) return false;
  auto& self = const_cast<SketchModel&>(*this);
  const SketchEntity* e = self.entity({0, placed[i].vertex->index});
  return e && e->selected;
}

bool SketchModel::selectPoint(std::size_t i, bool on) {
  const auto& placed = model_.placedVertices();
  if (i >= placed.size() || !placed[i].vertex) return false;
  SketchEntity* e = entity({0, placed[i].vertex->index});
  return e && e->setSelected(*this, on, false);
}

void SketchModel::clearSelection() {
  for (int d = 0; d <= 3; ++d)
    for (std::size_t i = 0; i < count(d); ++i) {
      SketchEntity& e = at(d, i);
      // The quiet form keeps a body from updating its faces one by one; the loop reaches every
      // entity anyway.
      e.setSelected(*this, false, true);
      // Also brings back entities whose selected flag was already off, such as the dimmed faces of
      // a selected body. Hidden entities stay hidden.
      e.resetState();
    }
}

// Adds to the current selection, so callers clear it first if they need to. Several entities may
// share a name and all are taken, except hidden ones, which setSelected refuses.
void SketchModel::selectLabelled(int d, const std::string& name) {
  for (std::size_t i = 0; i < count(d); ++i) {
    SketchEntity& e = at(d, i);
    if (e.name == name) e.setSelected(*this, true, false);
  }
}

void SketchModel::selectByLabel(const std::string& name, int kind) {
  clearSelection();
  // Label kinds count the other way round from dimensions: kind 0 is a body, 1 a face, 2 an edge
  // and 3 a vertex. Any other kind only clears the selection.
  if (kind >= 0 && kind <= 3) selectLabelled(3 - kind, name);
}

// ---- bodies --------------------------------------------------------------------------------

void SketchModel::updateAll(int d) {
  for (std::size_t i = 0; i < count(d); ++i) at(d, i).updateState(*this, false);
}

void SketchModel::showBody(int body, bool shown) {
  if (!isValidIndex(3, body)) return;
  SketchEntity& b = bodies_[static_cast<std::size_t>(body)];
  // The flag is set before the parts are updated, since they look it up. A face shared with
  // another shown body stays visible when this one is hidden.
  b.shown = shown;
  b.updateState(*this, false);
  for (int d : {2, 1, 0})
    for (int p : partsOfBody(body, d)) at(d, static_cast<std::size_t>(p)).updateState(*this, false);
}

void SketchModel::showAllBodies(bool shown) {
  // All flags are set before any state is worked out, so a part between two bodies never sees one
  // changed and the other not.
  for (auto& b : bodies_) b.shown = shown;
  for (int d = 0; d <= 3; ++d) updateAll(d);
}

void SketchModel::isolateBody(int body) {
  showAllBodies(false);
  showBody(body, true);
}

// A body appears once for each listed face that leads to it, so it can be listed twice. Faces
// without a shown body add nothing.
std::vector<int> SketchModel::bodiesBehindFaces(const std::vector<int>& faces) {
  std::vector<int> out;
  for (int f : faces)
    if (isValidIndex(2, f))
      if (SketchEntity* b = faces_[static_cast<std::size_t>(f)].incidentBody(*this, true)) out.push_back(b->index);
  return out;
}

void SketchModel::showOnlySelection() {
  // Both lists are taken before everything is hidden, because hiding clears the selected flags
  // they are read from.
  const std::vector<int> chosen = selectedBodies();
  const std::vector<int> behind = bodiesBehindFaces(selectedFaces());
  showAllBodies(false);
  for (int b : chosen) showBody(b, true);
  for (int b : behind) showBody(b, true);
}

// Without apply this only tells whether there is something to hide. Selected faces take
// precedence: if there are any, the bodies behind them are hidden and selected bodies are not
// considered.
bool SketchModel::hideSelection(bool apply) {
  const std::vector<int> faces = selectedFaces();
  if (!faces.empty()) {
    if (apply)
      for (int b : bodiesBehindFaces(faces)) showBody(b, false);
    return true;
  }
  const std::vector<int> bodies = selectedBodies();
  if (bodies.empty()) return false;
  if (apply)
    for (int b : bodies) showBody(b, false);
  return true;
}

// Without apply the search stops at the first hidden body found, which is enough for the answer.
// With apply each selected face shows at most one hidden body, the last one next to it.
bool SketchModel::revealBehindFaces(bool apply) {
  bool found = false;
  for (int f : selectedFaces()) {
    SketchEntity* b = faces_[static_cast<std::size_t>(f)].incidentBody(*this, false);
    if (!b) continue;
    found = true;
    if (!apply) break;
    showBody(b->index, true);
  }
  return found;
}

void SketchModel::setBodyTank(int body, int value) {
  if (!isValidIndex(3, body)) return;
  bodies_[static_cast<std::size_t>(body)].setTank(value);
  // A face derives its enclosure flag from all its shown bodies, so it is worked out afresh rather
  // than copied from this body.
  for (int f : partsOfBody(body, 2)) faces_[static_cast<std::size_t>(f)].updateState(*this, false);
}

void SketchModel::setSelectionTank(int value) {
  for (int f : selectedFaces())
    if (SketchEntity* b = faces_[static_cast<std::size_t>(f)].incidentBody(*this, true)) setBodyTank(b->index, value);
  for (int b : selectedBodies()) setBodyTank(b, value);
}

// An empty selection gives true, and a selected face without a shown body has no say.
bool SketchModel::selectionTankIs(int value) {
  for (int f : selectedFaces()) {
    SketchEntity* b = faces_[static_cast<std::size_t>(f)].incidentBody(*this, true);
    if (b && b->tank != value) return false;
  }
  for (int b : selectedBodies())
    if (bodies_[static_cast<std::size_t>(b)].tank != value) return false;
  return true;
}

// Null when the factor is not positive or the region index names no body.
SketchEntity* SketchModel::tankBody() {
  const geom3d::Tank& t = model_.tank();
  if (!(t.factor > 0)) return nullptr;
  return entity({3, t.regionIndex});
}

// ---- labels --------------------------------------------------------------------------------

void SketchModel::publish(const TypedLabelEvent& event) {
  // Keeps the model from reacting to its own event. The flag is also restored when another
  // observer throws, since the model would otherwise stop hearing label events.
  labelObserver_.enabled = 0;
  try {
    labelEvents_.Notify(event);
  } catch (...) {
    labelObserver_.enabled = 1;
    throw;
  }
  labelObserver_.enabled = 1;
}

void SketchModel::publishLabel(const std::string& name, int dimension, int action) {
  // The same 3 - x mapping turns dimensions into kinds and back: a face, dimension 2, is sent as
  // kind 1 and read back as 2.
  publish(TypedLabelEvent::Make(name, 3 - dimension, action));
}

// Kind -1 lies outside the range 0 to 3 that onLabelEvent acts on, so this event names no entity
// type.
void SketchModel::publishReset(int action) { publish(TypedLabelEvent::Make("", -1, action)); }

void SketchModel::labelSelected(int dimension, const std::string& name) {
  // The names are changed before the events go out, so observers that look up the new label find
  // it in place.
  for (int i : selected(dimension)) at(dimension, static_cast<std::size_t>(i)).name = name;
  publishReset(kLabelAssigned);
  publishLabel(name, dimension, kLabelSelect);
}

// A rename takes two events: kLabelRename only stores the old name, and the kLabelAssigned after
// it does the work. With "a" stored and "b" assigned to kind 1, the faces named "a" join the
// selection and all selected faces are then named "b". Faces that already had the name "b" are
// selected too.
void SketchModel::onLabelEvent(const TypedLabelEvent& event) {
  const std::string name(event.name);
  switch (event.type) {
    case kLabelSelect:
      // An empty name leaves the current selection as it is.
      if (name.empty()) return;
      clearSelection();
      if (event.kind >= 0 && event.kind <= 3) selectLabelled(3 - event.kind, name);
      return;
    case kLabelAssigned:
      if (event.kind >= 0 && event.kind <= 3) {
        const int d = 3 - event.kind;
        if (!pendingName_.empty()) selectLabelled(d, pendingName_);
        labelSelected(d, name);
        if (!name.empty()) selectLabelled(d, name);
      }
      // Cleared for any kind, so a stored name cannot slip into a later, unrelated assignment.
      pendingName_.clear();
      return;
    case kLabelRename: pendingName_ = name; return;
    default: return;
  }
}

// ---- mesh display data ---------------------------------------------------------------------

void SketchModel::clearMesh() {
  // The arrays are emptied, so edgeMesh and faceMesh return null until the next build. The bodies'
  // grids are emptied in place and the grid objects stay.
  edgeMeshes_.clear();
  faceMeshes_.clear();
  for (auto& b : bodies_)
    if (vtkUnstructuredGrid* g = b.grid()) g->Initialize();
}

// One body without cells is enough for false. Without any bodies the answer is true, which makes
// buildVolumeMesh return at once.
bool SketchModel::hasVolumeMesh() const {
  for (const auto& b : bodies_)
    if (!b.grid() || b.grid()->GetNumberOfCells() == 0) return false;
  return true;
}

bool SketchModel::faceHasMesh(int face) const {
  vtkPolyData* m = faceMesh(face);
  return m && m->GetNumberOfCells() > 0;
}

// Null covers a bad index as well as a mesh not yet built.
vtkPolyData* SketchModel::faceMesh(int face) const {
  if (face < 0 || static_cast<std::size_t>(face) >= faceMeshes_.size()) return nullptr;
  return faceMeshes_[static_cast<std::size_t>(face)];
}

vtkPolyData* SketchModel::edgeMesh(int edge) const {
  if (edge < 0 || static_cast<std::size_t>(edge) >= edgeMeshes_.size()) return nullptr;
  return edgeMeshes_[static_cast<std::size_t>(edge)];
}

void SketchModel::buildEdgeMesh() {
  const auto& edges = model_.userModel().edges();
  edgeMeshes_.assign(edges.size(), nullptr);
  for (geom3d::UserEdge* u : edges) {
    auto data = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    for (geom3d::HyperEntity* part : u->hyperEntities)
      if (part && part->dimension == 1)
        for (const geom3d::MicroNode* n : part->nodes) points->InsertNextPoint(n->x, n->y, n->z);
    auto verts = vtkSmartPointer<vtkCellArray>::New();
    // The nodes form a single cell of loose points. Its size is announced here, so exactly that
    // many InsertCellPoint calls must follow.
    verts->InsertNextCell(points->GetNumberOfPoints());
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) verts->InsertCellPoint(i);
    data->SetPoints(points);
    data->SetVerts(verts);
    edgeMeshes_[static_cast<std::size_t>(u->index)] = data;
  }
}

namespace {
/// Points of mesh nodes, each node once (by identity), numbered in the order first met.
class NodePoints {
public:
  NodePoints() : points_(vtkSmartPointer<vtkPoints>::New()) { points_->SetDataTypeToDouble(); }
  vtkIdType operator()(const geom3d::MicroNode* n) {
    // A new node gets the current point count as its number and its point is appended right after,
    // so numbers and point positions stay in step. Nodes A, B, A give 0, 1, 0 and two points. The
    // node must not be null.
    auto [it, fresh] = ids_.try_emplace(n, points_->GetNumberOfPoints());
    if (fresh) points_->InsertNextPoint(n->x, n->y, n->z);
    return it->second;
  }
  vtkPoints* points() const { return points_; }

private:
  vtkSmartPointer<vtkPoints> points_;
  std::map<const geom3d::MicroNode*, vtkIdType> ids_;
};
}  // namespace

void SketchModel::buildFaceMesh() {
  const auto& faces = model_.userModel().faces();
  faceMeshes_.assign(faces.size(), nullptr);
  for (geom3d::UserFace* u : faces) {
    // Numbering starts afresh for each face. The parts of one face share the points of their
    // common nodes, while two neighbouring faces each hold their own copy.
    NodePoints ids;
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    for (geom3d::HyperEntity* part : u->hyperEntities) {
      auto* face = dynamic_cast<geom3d::HyperEntityN<2>*>(part);
      if (!face) continue;
      for (auto f = face->mesh.faces_begin(); f != face->mesh.faces_end(); ++f) {
        bool inner = true;
        // A triangle is kept only if all three vertices have an index of 0 or more and a node.
        // Without this test a null node would reach NodePoints, which reads its coordinates.
        for (int k = 0; k < 3; ++k) inner = inner && f->vertex(k)->index >= 0 && f->vertex(k)->node;
        if (!inner) continue;
        const vtkIdType c[3] = {ids(f->vertex(0)->node), ids(f->vertex(1)->node), ids(f->vertex(2)->node)};
        polys->InsertNextCell(3, c);
      }
    }
    auto data = vtkSmartPointer<vtkPolyData>::New();
    data->SetPoints(ids.points());
    data->SetPolys(polys);
    faceMeshes_[static_cast<std::size_t>(u->index)] = data;
  }
}

void SketchModel::buildVolumeMesh() {
  // Stops only when every body already has cells. If even one is empty, all grids are emptied and
  // filled again, including those that were complete.
  if (hasVolumeMesh()) return;
  for (geom3d::UserRegion* u : model_.userModel().regions()) {
    if (!isValidIndex(3, u->index)) continue;
    vtkUnstructuredGrid* grid = bodies_[static_cast<std::size_t>(u->index)].grid();
    if (!grid) continue;
    grid->Initialize();
    NodePoints ids;
    grid->Allocate();
    for (geom3d::HyperEntity* part : u->hyperEntities) {
      auto* region = dynamic_cast<geom3d::HyperEntityN<3>*>(part);
      if (!region) continue;
      for (auto c = region->mesh.cells_begin(); c != region->mesh.cells_end(); ++c) {
        bool inner = true;
        // The same test as for face triangles, here over the four corners of a tetrahedron; one
        // corner without a node drops the whole cell.
        for (int k = 0; k < 4; ++k) inner = inner && c->vertex(k)->index >= 0 && c->vertex(k)->node;
        if (!inner) continue;
        const vtkIdType p[4] = {ids(c->vertex(0)->node), ids(c->vertex(1)->node), ids(c->vertex(2)->node),
                                ids(c->vertex(3)->node)};
        grid->InsertNextCell(10, 4, p);  // VTK_TETRA
      }
    }
    // Set last, because the points are collected while the cells go in; until then the cells hold
    // only point numbers.
    grid->SetPoints(ids.points());
  }
}

void SketchModel::selectUnmeshedFaces() {
  std::size_t meshed = 0;
  for (std::size_t f = 0; f < faces_.size(); ++f) meshed += faceHasMesh(static_cast<int>(f)) ? 1 : 0;
  // With no face meshed, or all of them, nothing stands out and the current selection is kept.
  // With 4 of 6 faces meshed, the other two replace the selection, apart from hidden ones.
  if (meshed == 0 || meshed == faces_.size()) return;
  clearSelection();
  for (std::size_t f = 0; f < faces_.size(); ++f)
    if (!faceHasMesh(static_cast<int>(f))) faces_[f].setSelected(*this, true, false);
}

}  // namespace kv::sketch3d
