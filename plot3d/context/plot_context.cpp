/*
 * Turns a solved model into VTK data sets for its edges, faces and regions, and keeps track of
 * which of them are shown and selected. The constructor wraps the model's entities and tabulates
 * their neighbours by index; the display and visibility code walks these tables. markDomain() has
 * to run before the grids are built and before faces or edges are selected, since both depend on
 * inDomain. Changes to the shown and selected flags end in refresh(), which derives an entity's
 * display state from its own flags and its neighbours'.
 */
#include "plot3d/context/plot_context.h"

#include <algorithm>
#include <array>
#include <set>
#include <stdexcept>

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>

#include "solver3d/math/sparse.h"

namespace kv::plot3d {

namespace {

// The tuples are allocated but not set. Callers size by an upper bound, fill rows by number and
// trim the array afterwards.
vtkSmartPointer<vtkDoubleArray> makeArray(const char* name, int components, vtkIdType tuples) {
  auto a = vtkSmartPointer<vtkDoubleArray>::New();
  a->SetName(name);
  a->SetNumberOfComponents(components);
  a->SetNumberOfTuples(tuples);
  return a;
}

// A corner with a negative index or no node stands for no mesh point. Counting and filling must
// both use this test, or the cell arrays would be sized for a different set of cells.
bool finiteCell(const geom3d::Tds3::Cell_handle& c) {
  for (int i = 0; i < 4; ++i)
    if (c->vertex(i)->index < 0 || !c->vertex(i)->node) return false;
  return true;
}

}  // namespace

const char* displayStateName(int state) {
  static const char* names[] = {"NORMAL", "SELECT", "HOVER", "DIMMED", "HIDDEN"};
  return state >= 0 && state < 5 ? names[state] : "NORMAL";
}

// The potential is looked up under three numbers: dimension and index of the owning entity, then
// the node's number in it. Node 7 of face 3 is {2, 3, 7}; for an owner of dimension 0 its index
// moves to the third place, so vertex 5 is {0, 0, 5}.
double nodePotential(const solver::Solution& solution, const geom3d::MicroNode& node) {
  const geom3d::HyperEntity* o = node.owner;
  if (!o) return math::valueAt(solution.potential, {0, 0, 0});
  if (o->dimension == 0) return math::valueAt(solution.potential, {0, 0, static_cast<std::uint32_t>(o->index)});
  return math::valueAt(solution.potential, {static_cast<std::uint32_t>(o->dimension),
                                            static_cast<std::uint32_t>(o->index), node.index});
}

// ---- entities ----

void VtkEntity::revealHidden(PlotContext& context) {
  if (state != kHidden) return;
  // Asks for a neighbour that is not shown; for a region that is the region itself. setShown()
  // then refreshes the surroundings, so the state need not be set here.
  if (RegionEntity* r = ownerRegion(context, false)) context.setShown(*r, true);
}

namespace {

// With several matches the last one listed wins, but a shown region inside the domain goes before
// one outside it. If shown regions 2 (in the domain) and 5 (outside) touch the face, the first
// pass finds 5 and the second returns 2. For hidden regions the domain plays no part.
RegionEntity* adjacentRegion(PlotContext& context, const VtkEntity& e, bool shown) {
  RegionEntity* found = nullptr;
  for (int r : context.adjacent(e, 3))
    if (context.regions[r].shown == shown) found = &context.regions[r];
  if (!shown || !found || found->inDomain) return found;
  RegionEntity* inDomain = nullptr;
  for (int r : context.adjacent(e, 3))
    if (context.regions[r].shown && context.regions[r].inDomain) inDomain = &context.regions[r];
  return inDomain ? inDomain : found;
}

bool anySelected(PlotContext& context, const VtkEntity& e, int dimension) {
  for (int i : context.adjacent(e, dimension)) {
    // The casts give the three branches one type, so n refers to the stored entity itself and not
    // to a copy.
    const VtkEntity& n = dimension == 3   ? static_cast<const VtkEntity&>(context.regions[i])
                         : dimension == 2 ? static_cast<const VtkEntity&>(context.faces[i])
                                          : static_cast<const VtkEntity&>(context.edges[i]);
    if (n.selected) return true;
  }
  return false;
}

}  // namespace

template <int D>
VtkEntityN<3>* VtkEntityN<D>::ownerRegion(PlotContext& context, bool shownFlag) {
  if constexpr (D == 3) {
    return shown == shownFlag ? this : nullptr;
  } else {
    return adjacentRegion(context, *this, shownFlag);
  }
}

template <int D>
void VtkEntityN<D>::refresh(PlotContext& context) {
  // An edge or face stays visible as long as one shown region touches it. Hiding also drops the
  // selection, and code that needs the selected entities must collect them before it hides
  // anything.
  if (!ownerRegion(context, true)) {
    state = kHidden;
    selected = false;
    return;
  }
  if constexpr (D == 3) {
    state = selected ? kSelect : kNormal;
  } else if constexpr (D == 2) {
    // The entity's own selection outranks that of a neighbouring region.
    state = selected ? kSelect : anySelected(context, *this, 3) ? kDimmed : kNormal;
  } else {
    // With no neighbouring face selected, an edge of a selected region rests in kHover and changes
    // to kDimmed when hovered, so that hovering still shows. An edge of no selected region goes
    // from kNormal to kHover.
    const bool r = anySelected(context, *this, 3), f = anySelected(context, *this, 2);
    if (selected) state = kSelect;
    else if (hovered) state = r ? kDimmed : kHover;
    else if (f) state = kDimmed;
    else if (r) state = kHover;
    else state = kNormal;
  }
}

template <int D>
void VtkEntityN<D>::select(PlotContext& context, bool on) {
  if (selected == on) return;
  if constexpr (D < 3) {
    // Faces and edges outside the domain cannot be selected; regions are not held to this.
    if (!inDomain) return;
  }
  selected = on;
  // This also undoes the selection of an entity with no shown region, so selecting something
  // hidden has no effect.
  refresh(context);
  // The neighbours' states depend on this flag. For an edge the list is empty, as the tables leave
  // out an entity's own dimension.
  for (int e : context.adjacent(*this, 1)) context.edges[e].refresh(context);
  if constexpr (D == 3) {
    for (int f : context.adjacent(*this, 2)) context.faces[f].refresh(context);
  }
}

// The member templates are defined in this source file, so other sources can link to them only
// through these instantiations, which have to follow the definitions.
template class VtkEntityN<1>;
template class VtkEntityN<2>;
template class VtkEntityN<3>;

// ---- context ----

PlotContext::PlotContext(std::shared_ptr<geom3d::Model> model, const solver::Solution* solution,
                         std::shared_ptr<solver::DataSupplier3D> data, int problemKind)
    : model_(std::move(model)), solution_(solution), data_(std::move(data)), kind_(problemKind) {
  // Tested before the first use of the model. The solution may be null, which gives grids without
  // fields; it is held as a plain pointer and must outlive the context.
  if (!model_) throw std::bad_weak_ptr();
  const auto& user = model_->userModel();
  edges.reserve(user.edges().size());
  faces.reserve(user.faces().size());
  regions.reserve(user.regions().size());
  for (std::size_t i = 0; i < user.edges().size(); ++i) edges.emplace_back(static_cast<int>(i), user.edges()[i]);
  for (std::size_t i = 0; i < user.faces().size(); ++i) faces.emplace_back(static_cast<int>(i), user.faces()[i]);
  for (std::size_t i = 0; i < user.regions().size(); ++i) regions.emplace_back(static_cast<int>(i), user.regions()[i]);
  // One map serves all three lists, so a number found in it does not tell which list it belongs
  // to. It must be complete before the tables below are filled, since neighbours are looked up
  // across dimensions.
  for (auto& e : edges) indexOf_[e.modelEntity] = e.index;
  for (auto& e : faces) indexOf_[e.modelEntity] = e.index;
  for (auto& e : regions) indexOf_[e.modelEntity] = e.index;
  // Fills adjacency_[own dimension - 1][own index][neighbour dimension - 1]: the faces of region 4
  // are at [2][4][1]. The slot for the own dimension stays empty, and neighbours that are not in
  // the map are dropped.
  auto table = [&](auto& list, int d) {
    auto& rows = adjacency_[d - 1];
    rows.resize(list.size());
    for (auto& e : list) {
      auto& row = rows[static_cast<std::size_t>(e.index)];
      row.resize(3);
      for (int t = 1; t <= 3; ++t) {
        if (t == d) continue;
        for (geom3d::UserEntity* n : model_->adjacentUserEntities(*e.modelEntity, t)) {
          auto it = indexOf_.find(n);
          if (it != indexOf_.end()) row[static_cast<std::size_t>(t - 1)].push_back(it->second);
        }
      }
    }
  };
  table(edges, 1);
  table(faces, 2);
  table(regions, 3);
}

const std::vector<int>& PlotContext::adjacent(const VtkEntity& e, int dimension) const {
  // Bad dimensions or indices yield this shared empty list, so callers can loop without a test;
  // being static, it outlives the returned reference.
  static const std::vector<int> none;
  if (e.dimension < 1 || e.dimension > 3 || dimension < 1 || dimension > 3) return none;
  const auto& rows = adjacency_[e.dimension - 1];
  if (e.index < 0 || static_cast<std::size_t>(e.index) >= rows.size()) return none;
  return rows[static_cast<std::size_t>(e.index)][static_cast<std::size_t>(dimension - 1)];
}

double PlotContext::coefficient(const std::string& regionLabel) const {
  return data_->entityData(3, regionLabel)->permittivity();
}

RegionEntity* PlotContext::regionOf(const geom3d::HyperEntity* hyperRegion) {
  if (!hyperRegion || !hyperRegion->owner) return nullptr;
  auto it = indexOf_.find(hyperRegion->owner);
  // The number may belong to an edge or a face, so the dimension is checked before it is used on
  // regions.
  if (it == indexOf_.end() || hyperRegion->owner->dimension != 3) return nullptr;
  return &regions[static_cast<std::size_t>(it->second)];
}

bool PlotContext::isDomainRegion(const geom3d::HyperEntity* hyperRegion) {
  const RegionEntity* r = regionOf(hyperRegion);
  return r && r->inDomain;
}

int PlotContext::domainRegionCount(const FaceEntity& face) const {
  int n = 0;
  for (int r : adjacent(face, 3)) n += regions[static_cast<std::size_t>(r)].inDomain ? 1 : 0;
  return n;
}

// A node has a different number in each part it belongs to. The first call for a part scans its
// vertices into a map and later calls only look there, so the part's mesh must not change in
// between. Returns -1 for a node that is not in the part.
int PlotContext::localNumber(const geom3d::HyperEntityN<3>& part, const geom3d::MicroNode* node) {
  auto [it, fresh] = local_.try_emplace(&part);
  if (fresh) {
    auto& m = it->second;
    for (auto v = part.mesh.vertices_begin(); v != part.mesh.vertices_end(); ++v)
      if (v->index >= 0 && v->node) m.emplace(v->node, v->index);
  }
  auto f = it->second.find(node);
  return f == it->second.end() ? -1 : f->second;
}

// A coefficient of exactly 0 leaves a region out of the domain. One region inside is enough to
// bring its faces and edges in. Marks are set and not cleared here.
void PlotContext::markDomain() {
  for (auto& r : regions) {
    if (coefficient(r.name) == 0.0) continue;
    r.inDomain = true;
    for (int f : adjacent(r, 2)) faces[static_cast<std::size_t>(f)].inDomain = true;
    for (int e : adjacent(r, 1)) edges[static_cast<std::size_t>(e)].inDomain = true;
  }
}

void PlotContext::buildEntityGrids() {
  for (auto& e : edges) buildEdgeGrid(e);
  for (auto& f : faces) buildFaceGrid(f);
}

void PlotContext::buildRegionGrids() {
  for (auto& r : regions) buildRegionGrid(r);
}

void PlotContext::releaseRegionData() {
  // The neighbour tables keep their region numbers, so anything that looks up a region through
  // them, such as refreshing a face or an edge, has to be done before this call.
  regions.clear();
  // clear() alone would keep the vector's memory.
  regions.shrink_to_fit();
}

// Joins the region's three-dimensional parts into one tetrahedral grid: count, allocate by upper
// bound, fill, trim. Outside the domain or without a solution the grid carries geometry and no
// arrays.
void PlotContext::buildRegionGrid(RegionEntity& region) {
  const double c = coefficient(region.name);
  const bool field = region.inDomain && solution_;
  std::vector<geom3d::HyperEntityN<3>*> parts;
  for (geom3d::HyperEntity* h : region.modelEntity->hyperEntities)
    if (h->dimension == 3) parts.push_back(static_cast<geom3d::HyperEntityN<3>*>(h));
  // The capacity counts a node once per part. Two parts of 100 mesh vertices with 10 nodes in
  // common give a capacity of 200 but 190 points, which is why the arrays are cut to n below.
  vtkIdType capacity = 0, cells = 0;
  for (auto* p : parts) {
    capacity += static_cast<vtkIdType>(p->mesh.number_of_vertices());
    for (auto t = p->mesh.cells_begin(); t != p->mesh.cells_end(); ++t) cells += finiteCell(t) ? 1 : 0;
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(capacity);
  vtkSmartPointer<vtkDoubleArray> u, grad, kgrad, k;
  if (field) {
    u = makeArray("U", 1, capacity);
    grad = makeArray("GradU", 3, capacity);
    kgrad = makeArray("KGradU", 3, capacity);
    k = makeArray("K", 1, cells);
  }
  std::unordered_map<const geom3d::MicroNode*, vtkIdType> pointOf;
  vtkIdType n = 0;
  for (auto* p : parts) {
    for (auto v = p->mesh.vertices_begin(); v != p->mesh.vertices_end(); ++v) {
      if (v->index < 0 || !v->node) continue;
      // A node shared by parts becomes one point and keeps the gradient of the part that comes
      // first.
      if (!pointOf.emplace(v->node, n).second) continue;
      points->SetPoint(n, v->node->x, v->node->y, v->node->z);
      if (field) {
        u->SetValue(n, nodePotential(*solution_, *v->node));
        // Gradients are stored by part and by vertex number within it; at() throws if the solution
        // does not fit the mesh.
        const auto& g = solution_->field.at(static_cast<std::size_t>(p->index)).at(static_cast<std::size_t>(v->index));
        grad->SetTuple3(n, g[0], g[1], g[2]);
        kgrad->SetTuple3(n, c * g[0], c * g[1], c * g[2]);
      }
      ++n;
    }
  }
  auto cellArray = vtkSmartPointer<vtkCellArray>::New();
  cellArray->AllocateExact(cells, 4 * cells);
  vtkIdType row = 0;
  for (auto* p : parts)
    for (auto t = p->mesh.cells_begin(); t != p->mesh.cells_end(); ++t) {
      if (!finiteCell(t)) continue;
      vtkIdType ids[4];
      // at() finds every corner, because the vertex loop above took in vertices by the same test
      // that finiteCell() applies.
      for (int i = 0; i < 4; ++i) ids[i] = pointOf.at(t->vertex(i)->node);
      cellArray->InsertNextCell(4, ids);
      // The coefficient is constant in the region, so it is kept per cell. row advances with the
      // inserted cells, which ties each value to its tetrahedron.
      if (field) k->SetValue(row, c / fieldScale());
      ++row;
    }
  // Without the cut the unset points at the end would count as part of the grid and spoil its
  // bounds.
  points->Resize(n);
  points->SetNumberOfPoints(n);
  auto& grid = *region.dataSet;
  // The same grid object is emptied and refilled, so whatever already refers to it sees the new
  // contents and no old arrays remain.
  grid.Initialize();
  grid.SetPoints(points);
  grid.SetCells(VTK_TETRA, cellArray);
  if (field) {
    for (auto* a : {u.GetPointer(), grad.GetPointer(), kgrad.GetPointer()}) {
      a->Resize(n);
      a->SetNumberOfTuples(n);
      grid.GetPointData()->AddArray(a);
    }
    grid.GetCellData()->AddArray(k);
  }
}

// Draws each piece as a chain of two-point lines. Pieces do not share points, so an end common to
// two of them is inserted twice.
void PlotContext::buildEdgeGrid(EdgeEntity& edge) {
  const auto& map = model_->hyperModel().map();
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  auto lines = vtkSmartPointer<vtkCellArray>::New();
  for (geom3d::HyperEntity* h : edge.modelEntity->hyperEntities) {
    if (h->dimension != 1) continue;
    auto* piece = static_cast<geom3d::HyperEntityN<1>*>(h);
    const geom3d::MicroNode* start = piece->startNode(map);
    const geom3d::MicroNode* end = piece->endNode(map);
    if (!start || !end) continue;
    vtkIdType previous = points->InsertNextPoint(start->x, start->y, start->z);
    // Runs one step past the inner nodes to reach the end node: 3 inner nodes give 4 lines and 5
    // points, none gives a single line.
    for (std::size_t j = 0; j <= piece->innerNodeCount(); ++j) {
      const geom3d::MicroNode* next = j < piece->innerNodeCount() ? piece->innerNode(j) : end;
      const vtkIdType id = points->InsertNextPoint(next->x, next->y, next->z);
      const vtkIdType line[2] = {previous, id};
      lines->InsertNextCell(2, line);
      previous = id;
    }
  }
  edge.dataSet->Initialize();
  edge.dataSet->SetPoints(points);
  edge.dataSet->SetLines(lines);
}

void PlotContext::buildFaceGrid(FaceEntity& face) {
  // Emptied before the early return, so a face without a domain region or a solution does not keep
  // an earlier grid.
  face.dataSet->Initialize();
  const int domainRegions = domainRegionCount(face);
  if (domainRegions == 0 || !solution_) return;
  const bool two = domainRegions >= 2;
  const auto& map = model_->hyperModel().map();
  std::vector<geom3d::HyperEntityN<2>*> pieces;
  for (geom3d::HyperEntity* h : face.modelEntity->hyperEntities)
    if (h->dimension == 2) pieces.push_back(static_cast<geom3d::HyperEntityN<2>*>(h));
  vtkIdType pointCapacity = 0, cellCapacity = 0;
  for (auto* p : pieces) {
    pointCapacity += static_cast<vtkIdType>(p->mesh.number_of_vertices());
    cellCapacity += static_cast<vtkIdType>(p->mesh.number_of_faces());
  }
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->SetNumberOfPoints(pointCapacity);
  auto u = makeArray("U", 1, pointCapacity), grad = makeArray("GradU", 3, pointCapacity),
       kgrad = makeArray("KGradU", 3, pointCapacity), k = makeArray("K", 1, cellCapacity);
  // The gradient can differ between the two sides of a face, so a face between domain regions gets
  // a second set, ending in R, for the other side. The potential is common to both and is stored
  // once.
  vtkSmartPointer<vtkDoubleArray> gradR, kgradR, kR;
  if (two) {
    gradR = makeArray("GradUR", 3, pointCapacity);
    kgradR = makeArray("KGradUR", 3, pointCapacity);
    kR = makeArray("KR", 1, cellCapacity);
  }
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  std::unordered_map<const geom3d::MicroNode*, vtkIdType> pointOf;
  vtkIdType cellCount = 0;
  for (auto* piece : pieces) {
    auto* plus = piece->regionOnSide(map, 1);
    auto* minus = piece->regionOnSide(map, -1);
    // The unsuffixed arrays take the plus side if it is in the domain and otherwise the minus
    // side; the second set is filled from minus when both count. regionOf() below cannot return
    // null for a side that passed this test.
    const bool plusCounts = isDomainRegion(plus), minusCounts = isDomainRegion(minus);
    if (!plusCounts && !minusCounts) continue;
    auto* primary = static_cast<geom3d::HyperEntityN<3>*>(plusCounts ? plus : minus);
    auto* secondary = plusCounts && minusCounts ? static_cast<geom3d::HyperEntityN<3>*>(minus) : nullptr;
    const double primaryValue = coefficient(regionOf(primary)->name);
    const double secondaryValue = secondary ? coefficient(regionOf(secondary)->name) : 0.0;
    auto gradientAt = [&](geom3d::HyperEntityN<3>* part, const geom3d::MicroNode* node) {
      // The face mesh's own vertex number would not fit here, because the gradients are numbered
      // by the vertices of the adjoining part.
      const int local = localNumber(*part, node);
      if (local < 0) return std::array<double, 3>{0, 0, 0};
      return solution_->field.at(static_cast<std::size_t>(part->index)).at(static_cast<std::size_t>(local));
    };
    for (auto t = piece->mesh.faces_begin(); t != piece->mesh.faces_end(); ++t) {
      bool finite = true;
      for (int i = 0; i < 3; ++i) finite = finite && t->vertex(i)->index >= 0 && t->vertex(i)->node;
      if (!finite) continue;
      vtkIdType ids[3];
      for (int i = 0; i < 3; ++i) {
        const geom3d::MicroNode* node = t->vertex(i)->node;
        // The map's size before the insertion is the next free point number, so the first node
        // gets 0. Values are written on the first visit, and a node shared by two pieces keeps
        // those of the earlier one.
        auto [it, fresh] = pointOf.emplace(node, static_cast<vtkIdType>(pointOf.size()));
        ids[i] = it->second;
        if (!fresh) continue;
        points->SetPoint(ids[i], node->x, node->y, node->z);
        u->SetValue(ids[i], nodePotential(*solution_, *node));
        const auto g = gradientAt(primary, node);
        grad->SetTuple3(ids[i], g[0], g[1], g[2]);
        kgrad->SetTuple3(ids[i], primaryValue * g[0], primaryValue * g[1], primaryValue * g[2]);
        if (two) {
          // A piece with one domain side still writes zeros, as the second arrays would otherwise
          // hold unset values.
          const auto r = secondary ? gradientAt(secondary, node) : std::array<double, 3>{0, 0, 0};
          gradR->SetTuple3(ids[i], r[0], r[1], r[2]);
          kgradR->SetTuple3(ids[i], secondaryValue * r[0], secondaryValue * r[1], secondaryValue * r[2]);
        }
      }
      polys->InsertNextCell(3, ids);
      k->SetValue(cellCount, primaryValue / fieldScale());
      if (two) kR->SetValue(cellCount, secondaryValue / fieldScale());
      ++cellCount;
    }
  }
  // Point arrays are cut to the nodes met and cell arrays to the triangles kept; the two counts
  // differ.
  const auto n = static_cast<vtkIdType>(pointOf.size());
  points->Resize(n);
  points->SetNumberOfPoints(n);
  face.dataSet->SetPoints(points);
  face.dataSet->SetPolys(polys);
  for (auto* a : {u.GetPointer(), grad.GetPointer(), kgrad.GetPointer(), gradR.GetPointer(), kgradR.GetPointer()}) {
    if (!a) continue;
    a->Resize(n);
    a->SetNumberOfTuples(n);
    face.dataSet->GetPointData()->AddArray(a);
  }
  for (auto* a : {k.GetPointer(), kR.GetPointer()}) {
    if (!a) continue;
    a->Resize(cellCount);
    a->SetNumberOfTuples(cellCount);
    face.dataSet->GetCellData()->AddArray(a);
  }
}

// ---- queries ----

bool PlotContext::hasRegionWithVisibility(bool visible) const {
  return std::any_of(regions.begin(), regions.end(), [&](const RegionEntity& r) { return r.isVisible() == visible; });
}

vtkSmartPointer<vtkMultiBlockDataSet> PlotContext::domainRegionBlocks() const {
  auto blocks = vtkSmartPointer<vtkMultiBlockDataSet>::New();
  unsigned n = 0;
  for (const auto& r : regions)
    if (r.inDomain && r.isVisible()) blocks->SetBlock(n++, r.dataSet);
  return blocks;
}

namespace {
template <class List>
std::vector<std::uint64_t> selectedIds(const List& list) {
  std::vector<std::uint64_t> out;
  for (const auto& e : list)
    if (e.selected) out.push_back(static_cast<std::uint64_t>(e.index));
  return out;
}
}  // namespace

std::vector<std::uint64_t> PlotContext::selectedFaceIds() const { return selectedIds(faces); }
std::vector<std::uint64_t> PlotContext::selectedRegionIds() const { return selectedIds(regions); }
std::vector<std::uint64_t> PlotContext::selectedEdgeIds() const { return selectedIds(edges); }

// Unknown ids and faces without a shown region add nothing. Two faces of one region give its index
// twice, which setShown() tolerates because its second call changes nothing.
std::vector<std::uint64_t> PlotContext::ownerRegionsOfFaces(const std::vector<std::uint64_t>& faceIds) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t f : faceIds) {
    if (f >= faces.size()) continue;
    if (RegionEntity* r = faces[f].ownerRegion(*this, true)) out.push_back(static_cast<std::uint64_t>(r->index));
  }
  return out;
}

// ---- visibility ----

void PlotContext::refreshAround(RegionEntity& region) {
  // The region goes first: if it is now hidden its selection is dropped, and its faces and edges
  // read that flag.
  region.refresh(*this);
  for (int f : adjacent(region, 2)) faces[static_cast<std::size_t>(f)].refresh(*this);
  for (int e : adjacent(region, 1)) edges[static_cast<std::size_t>(e)].refresh(*this);
}

void PlotContext::setShown(RegionEntity& region, bool on) {
  if (region.shown == on) return;
  region.shown = on;
  changed = true;
  refreshAround(region);
}

void PlotContext::setAllShown(bool on) {
  for (auto& r : regions) {
    // All flags are set before the first refresh, since edges and faces look at several regions
    // and would otherwise see a mix of old and new values.
    if (r.shown != on) changed = true;
    r.shown = on;
  }
  for (auto& e : edges) e.refresh(*this);
  for (auto& f : faces) f.refresh(*this);
  for (auto& r : regions) r.refresh(*this);
}

void PlotContext::showOnlyRegion(RegionEntity& region) {
  // Hiding everything first clears all selections, including the one of the region shown again.
  setAllShown(false);
  setShown(region, true);
}

void PlotContext::showOnlyRegionNamed(const std::string& name) {
  for (auto& r : regions) {
    const bool on = r.name == name;
    // Regions already as wanted are left alone, so one that stays shown keeps its selection.
    // Several regions may share the name.
    if (r.shown == on) continue;
    r.shown = on;
    changed = true;
    refreshAround(r);
  }
}

void PlotContext::setShownByName(const std::string& name, bool on) {
  for (auto& r : regions)
    if (r.name == name) setShown(r, on);
}

void PlotContext::showOnlySelected() {
  // Collected before anything is hidden, because hiding clears the selection and takes the faces'
  // shown regions away. With nothing selected, everything ends up hidden.
  std::vector<std::uint64_t> keep = selectedRegionIds();
  for (std::uint64_t r : ownerRegionsOfFaces(selectedFaceIds())) keep.push_back(r);
  setAllShown(false);
  for (std::uint64_t r : keep) setShown(regions[r], true);
}

void PlotContext::hideSelected() {
  // A selected face between two shown regions hides just one of them, the one ownerRegion() picks.
  // The list is complete before the first change.
  std::vector<std::uint64_t> hide = selectedRegionIds();
  for (std::uint64_t r : ownerRegionsOfFaces(selectedFaceIds())) hide.push_back(r);
  for (std::uint64_t r : hide) setShown(regions[r], false);
}

// With apply false this is a query that stops at the first selected face with a hidden neighbour
// and changes nothing.
bool PlotContext::revealBehindSelectedFaces(bool apply) {
  bool any = false;
  for (std::uint64_t f : selectedFaceIds()) {
    RegionEntity* hidden = nullptr;
    for (int r : adjacent(faces[f], 3))
      if (!regions[static_cast<std::size_t>(r)].shown) hidden = &regions[static_cast<std::size_t>(r)];
    if (!hidden) continue;
    any = true;
    if (!apply) return true;
    setShown(*hidden, true);
  }
  return any;
}

// ---- selection ----

void PlotContext::selectByName(const std::string& name, int kind, bool toggle) {
  // With toggle, entities of the same name flip one by one, each by its own flag. Kinds other than
  // 0, 1 and 2 do nothing.
  auto apply = [&](auto& list) {
    for (auto& e : list)
      if (e.name == name) e.select(*this, toggle ? !e.selected : true);
  };
  if (kind == 0) apply(regions);
  else if (kind == 1) apply(faces);
  else if (kind == 2) apply(edges);
}

void PlotContext::selectVisibleRegions() {
  for (auto& r : regions)
    if (r.state != kHidden) r.select(*this, true);
}

// Regions come last, and deselecting one refreshes its faces and edges, so no neighbour keeps a
// state that came from the old selection.
void PlotContext::deselectAll() {
  for (auto& e : edges) e.select(*this, false);
  for (auto& f : faces) f.select(*this, false);
  for (auto& r : regions) r.select(*this, false);
}

}  // namespace kv::plot3d
