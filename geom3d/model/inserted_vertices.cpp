// Vertices the user inserts into the model: on an edge (the edge is split there) or on a face
// (a vertex held inside the face by a dart of its own, with no edge).

#include "geom3d/model/model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv::geom3d {

namespace {

// Inserts, moves and removes vertices on edges and faces, keeping the user map and the list
// placed_ in step. Model positions are scaled by 1000 for the kernel, projected onto the curve or
// surface, and the projected point is stored scaled back. The kind of a placed entry, 1 on an edge
// and 2 on a face, decides how it is moved and removed. Each operation makes its tests before its
// first change, so a refusal leaves the model as it was, and each success ends with clearMesh.
constexpr double kMm = 1000.0;

kernel::Point toKernel(double x, double y, double z) { return {x * kMm, y * kMm, z * kMm}; }

double distance(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

}  // namespace

// The pointer leads into placed_, so it holds only until an entry is added or erased. Null for a
// vertex that was not inserted.
const PlacedVertex* Model::placedVertexOf(const UserEntity* vertex) const {
  for (const PlacedVertex& p : placed_)
    if (p.vertex == vertex) return &p;
  return nullptr;
}

// A stored position wins over the kernel's point; a vertex with neither is reported at the origin.
std::array<double, 3> Model::vertexPosition(const UserVertex& v) const {
  if (const PlacedVertex* p = placedVertexOf(&v)) return {p->x, p->y, p->z};
  if (const auto* k = v.kernelObject()) {
    const kernel::Point p = k->point();
    return {p.x / kMm, p.y / kMm, p.z / kMm};
  }
  return {0, 0, 0};
}

// Starts from the range of the whole curve and cuts it at inserted ends. On a curve from 0 to 10
// split at 4, one part gets 0 to 4 and the other 4 to 10.
bool Model::edgeParameterRange(const UserEdge& e, double& t0, double& t1) const {
  if (e.cells.empty()) return false;
  const kernel::Edge* curve = e.kernelObject();
  if (!curve) curve = user_.info(e.cells.back()->dart()).edge;
  if (!curve || !curve->parameterRange(t0, t1)) return false;
  const UserDart d = e.cells.back()->dart();
  // A dart of sense -1 runs against the curve, so its start vertex is at the upper parameter and
  // the two ends change places.
  const bool along = user_.info(d).sense != -1;
  auto* start = static_cast<const UserVertex*>(user_.entityOf(along ? d : user_.beta<1>(d), 0));
  auto* end = static_cast<const UserVertex*>(user_.entityOf(along ? user_.beta<1>(d) : d, 0));
  // An end made by a split lies inside the curve: its parameter is where its point projects.
  auto inner = [&](const UserVertex* v, double& t) {
    const PlacedVertex* p = v ? placedVertexOf(v) : nullptr;
    if (!p) return;
    double at = 0;
    kernel::Point on;
    if (curve->project(toKernel(p->x, p->y, p->z), at, on)) t = at;
  };
  inner(start, t0);
  inner(end, t1);
  return t1 > t0;
}

// Infinity when there is nothing to compare with, which passes every closeness test. A vertex
// being moved is given as skip, or its own old position would block a short move.
double Model::distanceToInserted(const std::array<double, 3>& p, const UserVertex* skip) const {
  double best = std::numeric_limits<double>::infinity();
  for (const PlacedVertex& q : placed_)
    if (q.vertex != skip) best = std::min(best, distance(p, {q.x, q.y, q.z}));
  return best;
}

namespace {
double closeness(const Model& m) {
  const auto b = m.boundingBox();
  if (b[3] < b[0]) return 0.0;
  return 1e-4 * std::hypot(b[3] - b[0], b[4] - b[1], b[5] - b[2]);
}
}  // namespace

UserVertex* Model::divideEdge(UserEdge& edge, double x, double y, double z) {
  const kernel::Edge* curve = edge.kernelObject();
  if (!curve || edge.cells.empty()) return nullptr;
  double t0 = 0, t1 = 0, t = 0;
  kernel::Point on;
  // The parameter must lie strictly inside this part of the curve, not just on the curve. Written
  // as negations, the tests also refuse a t that is not a number.
  if (!edgeParameterRange(edge, t0, t1) || !curve->project(toKernel(x, y, z), t, on) || !(t > t0) || !(t < t1))
    return nullptr;
  const std::array<double, 3> p{on.x / kMm, on.y / kMm, on.z / kMm};
  const double near = closeness(*this);
  kernel::Point a, b, tangent;
  double k = 0;
  if (!curve->evaluate(t0, a, tangent, k) || !curve->evaluate(t1, b, tangent, k)) return nullptr;
  if (distance(p, {a.x / kMm, a.y / kMm, a.z / kMm}) <= near || distance(p, {b.x / kMm, b.y / kMm, b.z / kMm}) <= near ||
      distanceToInserted(p, nullptr) <= near)
    return nullptr;

  // The edge's own cell attribute is held across the split, so that it can be put back on the
  // first half whichever half the split leaves it on.
  UserAttribute<1> kept = edge.cells.back();
  const UserDart first = kept->dart();
  std::vector<UserDart> before;
  for (auto it = user_.darts_of_cell<1>(first).begin(); it != user_.darts_of_cell<1>(first).end(); ++it)
    before.push_back(it);
  UserVertex* vertex = user_.newEntity<0>();
  user_.addEntity(vertex);
  auto vertexCell = user_.create_attribute<0>();
  const UserDart second = user_.insert_cell_0_in_cell_1(first, vertexCell);
  user_.attach<0>(vertexCell, vertex);
  // Every new dart starts at the new vertex and keeps the kernel references of the dart it
  // follows.
  for (UserDart d : before) {
    if (user_.is_free<1>(d)) continue;
    const UserDart added = user_.beta<1>(d);
    user_.info(added) = user_.info(d);
    // The copied reference names the vertex where d starts, while the added dart starts at the
    // inserted one.
    user_.info(added).vertex = nullptr;
  }
  // The second half becomes an edge of its own and takes over source item, label and spacing, so
  // both halves are treated alike.
  UserEdge* rest = user_.newEntity<1>();
  user_.addEntity(rest);
  rest->sourceItem = edge.sourceItem;
  rest->label = edge.label;
  rest->setSpacing(edge.spacing(), edge.hasSpacing());
  auto restCell = user_.create_attribute<1>();
  user_.set_attribute<1>(first, kept);
  user_.set_attribute<1>(second, restCell);
  user_.attach<1>(restCell, rest);
  placed_.push_back({p[0], p[1], p[2], vertex, 1});
  clearMesh();
  return vertex;
}

UserVertex* Model::addFacePoint(UserFace& face, double x, double y, double z) {
  const kernel::Face* surface = face.kernelObject();
  if (!surface || face.cells.empty()) return nullptr;
  kernel::Point on;
  if (!surface->project(toKernel(x, y, z), on)) return nullptr;
  const std::array<double, 3> p{on.x / kMm, on.y / kMm, on.z / kMm};
  if (distanceToInserted(p, nullptr) <= closeness(*this)) return nullptr;

  // A dart of its own, closed on itself, in a face cell of the face; it has no edge.
  const UserDart model = face.cells.front()->dart();
  // The holder is not linked to the loops of the face, so it forms a separate 2-cell. That is why
  // it needs a face attribute of its own, attached to the same face entity.
  const UserDart holder = user_.create_dart();
  UserDartInfo& info = user_.info(holder);
  info.solid = user_.info(model).solid;
  info.face = user_.info(model).face;
  info.side = user_.info(model).side;
  user_.basic_link_beta_1(holder, holder);
  UserVertex* vertex = user_.newEntity<0>();
  user_.addEntity(vertex);
  auto vertexCell = user_.create_attribute<0>();
  user_.set_attribute<0>(holder, vertexCell);
  user_.attach<0>(vertexCell, vertex);
  auto faceCell = user_.create_attribute<2>();
  user_.set_attribute<2>(holder, faceCell);
  user_.attach<2>(faceCell, &face);
  placed_.push_back({p[0], p[1], p[2], vertex, 2});
  clearMesh();
  return vertex;
}

bool Model::moveInsertedVertex(std::size_t i, double x, double y, double z) {
  if (i >= placed_.size() || !placed_[i].vertex || placed_[i].vertex->cells.empty()) return false;
  PlacedVertex& pv = placed_[i];
  const UserDart d = pv.vertex->cells.back()->dart();
  std::array<double, 3> p{};
  if (pv.kind == 2) {
    auto* face = static_cast<UserFace*>(user_.entityOf(d, 2));
    const kernel::Face* surface = face ? face->kernelObject() : nullptr;
    kernel::Point on;
    if (!surface || !surface->project(toKernel(x, y, z), on)) return false;
    p = {on.x / kMm, on.y / kMm, on.z / kMm};
  } else {
    // Along the curve, strictly between the far ends of the two edge parts at the vertex.
    auto* after = static_cast<UserEdge*>(user_.entityOf(d, 1));
    auto* before = static_cast<UserEdge*>(user_.entityOf(user_.beta<0>(d), 1));
    const kernel::Edge* curve = after ? after->kernelObject() : nullptr;
    double a0 = 0, a1 = 0, b0 = 0, b1 = 0, t = 0;
    kernel::Point on;
    // With neighbouring parts 0 to 4 and 4 to 10, the vertex may move anywhere strictly between 0
    // and 10. Which part comes first depends on the direction of the dart, hence min and max.
    if (!curve || !before || !edgeParameterRange(*after, a0, a1) || !edgeParameterRange(*before, b0, b1) ||
        !curve->project(toKernel(x, y, z), t, on) || !(t > std::min(a0, b0)) || !(t < std::max(a1, b1)))
      return false;
    p = {on.x / kMm, on.y / kMm, on.z / kMm};
  }
  if (distanceToInserted(p, pv.vertex) <= closeness(*this)) return false;
  pv.x = p[0];
  pv.y = p[1];
  pv.z = p[2];
  clearMesh();
  return true;
}

bool Model::removeInsertedVertex(std::size_t i) {
  if (i >= placed_.size()) return false;
  // A copy, because the entry itself is erased from placed_ at the end.
  const PlacedVertex pv = placed_[i];
  UserVertex* vertex = pv.vertex;
  if (!vertex || vertex->cells.empty()) return false;
  const UserDart d = vertex->cells.back()->dart();
  if (pv.kind == 2) {
    auto* face = static_cast<UserFace*>(user_.entityOf(d, 2));
    auto faceCell = user_.attribute<2>(d);
    user_.removeEntity<0>(vertex);
    // The holder's cell leaves the face's list along with the vertex, as its only dart is about to
    // be erased.
    if (face) std::erase(face->cells, faceCell);
    user_.erase_dart(d);
  } else {
    auto* after = static_cast<UserEdge*>(user_.entityOf(d, 1));
    auto* before = static_cast<UserEdge*>(user_.entityOf(user_.beta<0>(d), 1));
    if (!after || !before || !user_.is_removable<0>(d)) return false;
    // The edge with the lower index survives. divideEdge appends the new half, so splitting edge 3
    // of 12 and then removing the vertex leaves edge 3 again.
    UserEdge* keep = after->index < before->index ? after : before;
    UserEdge* gone = keep == after ? before : after;
    if (keep->cells.empty() || gone->cells.empty()) return false;
    const UserAttribute<1> keptCell = keep->cells.back();
    const UserDart goneDart = gone->cells.back()->dart();
    // Removing the vertex takes away the darts that start there, d among them. The dart before d
    // remains and then spans both parts, so it is fetched first and becomes the entry of the kept
    // cell.
    const UserDart survivor = user_.beta<0>(d);
    user_.removeEntity<0>(vertex);
    user_.removeEntity<1>(gone);
    // Both parts carry the kept cell before they merge, so the merge keeps it.
    user_.set_attribute<1>(goneDart, keptCell);
    user_.remove_cell<0>(d);
    user_.set_attribute<1>(survivor, keptCell);
    user_.set_dart_of_attribute<1>(keptCell, survivor);
  }
  // Later entries move down by one, so an index i kept by a caller is out of date after this.
  placed_.erase(placed_.begin() + static_cast<std::ptrdiff_t>(i));
  clearMesh();
  return true;
}

}  // namespace kv::geom3d
