/*
 * Finds the electrostatic potential on the nodes of a meshed 3D model by linear finite elements
 * and derives the field from it. build() weighs the entities by permittivity, fixes prescribed and
 * floating nodes, then sums region, face, edge and vertex terms into three matrices and a load
 * vector. solve() refuses a system without a unique answer, runs the direct, single layer, double
 * layer or multigrid method, puts the prescribed values back and recovers the field. build() must
 * come before solve(), and the iterative methods empty the matrices as they go, so a second
 * attempt has to assemble again.
 */
#include "solver3d/es/solver_es3d.h"

#include "core/progress/exception.h"
#include "core/progress/progressor.h"
#include "geom3d/model/model.h"
#include "solver3d/math/amg.h"
#include "solver3d/math/ldu.h"
#include "solver3d/math/schur.h"
#include "solver3d/math/tet_geometry.h"

#include <tbb/parallel_invoke.h>
#include <tbb/parallel_pipeline.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>

namespace kv::solver {

namespace {

using geom3d::HyperEntity;
using geom3d::MicroNode;
using math::AssemblyMatrix;
using math::MultiIndex;
using math::Point3;
using math::Vector3;
// Marks an entity in no floating group. Being larger than any index, it never passes a "g < i"
// test and never wins a std::min against a real vertex.
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

Point3 pointOf(const MicroNode* n) { return {n->x, n->y, n->z}; }

/// The label an entity carries itself: its owner's, when the owner has the entity's dimension.
/// Entities made by dividing a region or a face (interfaces inside a region, cuts across a face)
/// belong to that region or face and have no label of their own dimension.
std::string labelOf(const HyperEntity* e) {
  return e->owner && e->owner->dimension == e->dimension ? e->owner->label : std::string();
}

// Category 2 is shared by the failures raised here, so the code tells them apart; solve() looks at
// it to decide whether another method may be tried.
[[noreturn]] void fail(int code, std::string message = {}) { throw lib::Exception(2, code, {}, std::move(message)); }

/// One region's share of the full system, made by a pipeline worker.
struct Partial {
  AssemblyMatrix matrix{4};
  // Keyed by redirected index, so loads of nodes tied to one floating conductor add up under its
  // representative vertex.
  std::map<MultiIndex, double> rhs;
  /// Free nodes coupled to a prescribed potential.
  std::set<MultiIndex> anchored;
};

// Prescribed nodes are eliminated during assembly: their rows are identity rows with no load, so
// they solve to zero and applyFixed() adds the true value. Nodes of a floating conductor share one
// unknown, that of the lowest vertex in the group.
class SolverES3D final : public Solver {
public:
  // Stores the model and progress as plain pointers, so both must outlive the solver; the progress
  // may be null.
  SolverES3D(geom3d::Model* model, std::shared_ptr<DataSupplier3D> data, lib::Progressor* progress, int precision,
             int mode)
      : model_(model), data_(std::move(data)), progress_(progress), mode_(mode), precision_(precision) {}

  void build() override;
  void solve() override;
  const Vector3& potential() const override { return solution_; }
  // Writable so that the caller can move the results out instead of copying them.
  Vector3& potential() override { return solution_; }
  const FieldVector& field() const override { return nodeField_; }
  FieldVector& field() override { return nodeField_; }

private:
  // progress
  void text(const std::string& t) { if (progress_) progress_->SetText(t); }
  void start(std::uint64_t n) { if (progress_) progress_->SetStepCount(n); }
  void step() { if (progress_) progress_->Step(); }
  void fraction(double f) { if (progress_) progress_->SetFraction(f); }

  MultiIndex indexOf(const MicroNode* n) const;
  MultiIndex redirect(MultiIndex k) const;
  bool fixed(MultiIndex k) const { return math::isFixed(fixedMask_, k); }
  void fixNode(const MicroNode* n, const DataSupplier3D::ScalarData& value);
  void addPartialPair(Partial& p, MultiIndex k1, MultiIndex k2, double d, double o) const;
  void addPair(int selector, MultiIndex k1, MultiIndex k2, double d, double o);
  void addLoad(MultiIndex k, double load);
  std::uint32_t root(std::uint32_t v) const;

  void weights();
  void constraints();
  /// The data that fixes an entity's nodes: its own label's, or, for an edge or vertex made
  /// inside a labelled face, the face's (the cut's nodes lie on that face).
  const DataSupplier3D::EntityData* constraintData(const HyperEntity* e) {
    // A cut edge inside a face that carries a potential is thus fixed by the face's label,
    // although labelOf() gives it an empty one.
    if (e->owner && e->owner->dimension == 2 && e->dimension < 2) return data_->entityData(2, e->owner->label);
    return data_->entityData(e->dimension, labelOf(e));
  }
  /// True for an edge or vertex with no label of its own and not made inside a face.
  static bool rimOnly(const HyperEntity* e) {
    // Such an edge or vertex may take the potential of a conductor face it bounds; one with its
    // own label keeps what that label says.
    return labelOf(e).empty() && !(e->owner && e->owner->dimension == 2 && e->dimension < 2);
  }
  void regions();
  void regionTerms(const geom3d::HyperEntityN<3>& region, Partial& p) const;
  void faceTerms();
  void edgeTerms();
  void vertexTerms();

  void refuseSingular() const { refuseSingular(math::flatten(full_)); }
  void refuseSingular(const math::FlatMatrix& flat) const;
  /// Assembles the system again from nothing, for a second way of solving it.
  void rebuild();
  void solveDirect();
  void solveSingleLayer();
  void solveDoubleLayer();
  void solveMultigrid(const math::FlatMatrix& flat);
  void applyFixed();
  void recoverField();

  geom3d::Model* model_;
  std::shared_ptr<DataSupplier3D> data_;
  lib::Progressor* progress_;
  int mode_;
  int precision_;
  // The number is how many dimensions a matrix covers: wire_ takes vertex and edge nodes, surface_
  // adds face nodes, full_ adds region nodes. Only full_ is the system to be solved; the other two
  // serve as preconditioners, so their scaling affects the speed and not the answer.
  AssemblyMatrix wire_{2}, surface_{3}, full_{4};
  // fixedValues_ holds the prescribed potentials apart from the unknowns until applyFixed() adds
  // them to solution_.
  Vector3 rhs_, solution_, fixedValues_;
  FieldVector nodeField_;
  // By dimension and entity index: permittivity for regions, the sum over neighbouring regions for
  // faces and edges, and 0 or 1 for vertices. Zero takes the entity out of the assembly.
  std::array<std::vector<double>, 4> weights_;
  math::FixedMask fixedMask_;
  // For vertices, edges and faces, the vertex that stands for the floating conductor they belong
  // to, or kNone. While constraints() runs, entries may still point to a vertex that points
  // further down.
  std::array<std::vector<std::uint32_t>, 3> groups_;
  // Free unknowns tied to a known potential, either through an eliminated prescribed neighbour or
  // a third-kind term. Elimination leaves no matrix entry to show that link, so refuseSingular()
  // needs this record.
  std::set<MultiIndex> anchored_;
};

// Vertices share one list and are told apart by entry, while edges, faces and regions have a list
// each: the node of vertex 7 is {0, 0, 7}, node 3 of edge 7 is {1, 7, 3}.
MultiIndex SolverES3D::indexOf(const MicroNode* n) const {
  if (!n->owner) return {0, 0, 0};
  const auto d = static_cast<std::uint32_t>(n->owner->dimension);
  const auto e = static_cast<std::uint32_t>(n->owner->index);
  if (d == 0) return {0, 0, e};
  return {d, e, n->index};
}

// Sends a node of a floating conductor to the conductor's single unknown. If edge 5 is in the
// group of vertex 2, {1, 5, 3} becomes {0, 0, 2}. Region nodes are never grouped and pass
// unchanged.
MultiIndex SolverES3D::redirect(MultiIndex k) const {
  if (k.top > 2) return k;
  const std::uint32_t entity = k.top == 0 ? k.entry : k.sub;
  const auto& g = groups_[k.top];
  if (entity < g.size() && g[entity] != kNone) return {0, 0, g[entity]};
  return k;
}

// Follows the links down to the lowest vertex of the group; a vertex pointing to itself or holding
// kNone ends the walk. With 7 pointing to 4, 4 to 2 and 2 to itself, root(7) is 2.
std::uint32_t SolverES3D::root(std::uint32_t v) const {
  const auto& g = groups_[0];
  while (g[v] < v) v = g[v];
  return v;
}

// Prescribes the potential of one node. A later call for the same node overwrites the value, which
// is how constraints() lets edges override faces and vertices override edges.
void SolverES3D::fixNode(const MicroNode* n, const DataSupplier3D::ScalarData& item) {
  const double value = evaluate(item, n->x, n->y, n->z);
  const MultiIndex k = indexOf(n);
  auto& top = fixedMask_.at(k.top);
  // The mask grows on demand, because the lists of edges and faces are sized only for entities
  // with a nonzero weight.
  if (top.size() <= k.sub) top.resize(k.sub + 1);
  if (top[k.sub].size() <= k.entry) top[k.sub].resize(k.entry + 1, 0);
  top[k.sub][k.entry] = 1;
  // A unit diagonal with no couplings makes this an identity row, which keeps the matrices free of
  // zero pivots without influencing any other unknown.
  full_.diagonal(k) = 1.0;
  surface_.diagonal(k) = 1.0;
  if (k.top < 2) wire_.diagonal(k) = 1.0;
  math::at(fixedValues_, k) = value;
}

// Adds one symmetric pair term, d on both diagonals and o between them, to a worker's own share.
// It changes nothing in the solver itself, so workers can run it at the same time once
// constraints() has finished.
void SolverES3D::addPartialPair(Partial& p, MultiIndex k1, MultiIndex k2, double d, double o) const {
  k1 = redirect(k1);
  k2 = redirect(k2);
  // Two nodes of one floating conductor have the same potential, so the term between them
  // vanishes.
  if (k1 == k2) return;
  const bool f1 = fixed(k1), f2 = fixed(k2);
  if (f1 && f2) return;
  if (f1 || f2) {
    // The known side moves to the right-hand side. With d = 2, o = -2 and a prescribed 10, the
    // free diagonal gains 2 and its load gains 20, which alone would give the free node 10.
    const MultiIndex free = f1 ? k2 : k1, fix = f1 ? k1 : k2;
    p.matrix.diagonal(free) += d;
    p.rhs[free] -= o * math::valueAt(fixedValues_, fix);
    p.anchored.insert(free);
    return;
  }
  p.matrix.diagonal(k1) += d;
  p.matrix.diagonal(k2) += d;
  // Only the upper half is stored, so the smaller index has to come first.
  p.matrix.entry(std::min(k1, k2), std::max(k1, k2)) += o;
}

// The serial counterpart of addPartialPair(), writing straight into the members: selector 0 is
// wire_, 1 is surface_ and 2 is full_.
void SolverES3D::addPair(int selector, MultiIndex k1, MultiIndex k2, double d, double o) {
  AssemblyMatrix& m = selector == 0 ? wire_ : selector == 1 ? surface_ : full_;
  k1 = redirect(k1);
  k2 = redirect(k2);
  if (k1 == k2) return;
  const bool f1 = fixed(k1), f2 = fixed(k2);
  if (f1 && f2) return;
  if (f1 || f2) {
    const MultiIndex free = f1 ? k2 : k1, fix = f1 ? k1 : k2;
    m.diagonal(free) += d;
    // Only the full system has a load and needs the singularity check; for the preconditioners the
    // diagonal alone accounts for a prescribed neighbour.
    if (selector == 2) {
      math::at(rhs_, free) -= o * math::valueAt(fixedValues_, fix);
      anchored_.insert(free);
    }
    return;
  }
  m.diagonal(k1) += d;
  m.diagonal(k2) += d;
  m.entry(std::min(k1, k2), std::max(k1, k2)) += o;
}

void SolverES3D::addLoad(MultiIndex k, double load) {
  // A load on a prescribed node would spoil its zero solution and with it the value applyFixed()
  // adds.
  if (fixed(k)) return;
  math::at(rhs_, redirect(k)) += load;
}

// Computes the entity weights that the later steps use both as factors and as the test for taking
// part. A face between regions of permittivity 2 and 5 weighs 7; a face with the same region of
// permittivity 3 on both sides weighs 3, because the neighbours are kept in sets.
void SolverES3D::weights() {
  auto& hyper = model_->hyperModel();
  for (int d = 0; d < 4; ++d) weights_[d].assign(hyper.entityCount(d), 0.0);
  for (auto* r : hyper.entities<3>()) weights_[3][r->index] = data_->entityData(3, labelOf(r))->permittivity();
  if (hyper.entities<3>().empty()) fail(kNoRegion);
  // Each region beside a face or around an edge counts once. The model's walks meet a region
  // only through its first map cell, which misses the inner walls of a region with a cavity;
  // the map's darts and the regions' meshes find every neighbour.
  std::array<std::vector<std::set<std::int32_t>>, 3> around;
  for (int d = 0; d < 3; ++d) around[d].resize(hyper.entityCount(d));
  geom3d::MacroMap& map = hyper.map();
  for (auto* f : hyper.entities<2>())
    for (geom3d::MacroDart d : f->cells)
      for (geom3d::MacroDart side : {d, map.is_free<3>(d) ? geom3d::MacroDart() : map.beta<3>(d)}) {
        // The null dart stands for a side of the face that has no volume.
        if (side == geom3d::MacroDart()) continue;
        auto a = map.attribute<3>(side);
        if (a != nullptr && a->info().entity) around[2][f->index].insert(a->info().entity->index);
      }
  model_->forEachEdgeRegion([&](geom3d::HyperEntityN<1>& e, geom3d::MacroDart, geom3d::HyperEntityN<3>* r) {
    if (r) around[1][e.index].insert(r->index);
  });
  for (auto* r : hyper.entities<3>()) {
    auto& mesh = r->mesh;
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v) {
      // A negative index marks a vertex that is not part of the real mesh, such as the
      // triangulation's infinite vertex.
      if (v->index < 0 || !v->node || !v->node->owner) continue;
      const HyperEntity* o = v->node->owner;
      if (o->dimension < 3) around[o->dimension][o->index].insert(r->index);
    }
  }
  // Regions of zero permittivity add nothing, so an entity surrounded only by those stays at zero
  // and is left out.
  for (int d = 1; d < 3; ++d)
    for (std::size_t i = 0; i < around[d].size(); ++i)
      for (std::int32_t r : around[d][i]) weights_[d][i] += weights_[3][r];
  // Vertices get a plain 1 instead of a sum, since their weight is only ever tested for zero.
  model_->forEachEdgeVertex([&](geom3d::HyperEntityN<1>& e, geom3d::MacroDart, geom3d::HyperEntityN<0>* v) {
    if (v && weights_[1][e.index] != 0.0) weights_[0][v->index] = 1.0;
  });
  for (std::size_t i = 0; i < around[0].size(); ++i)
    for (std::int32_t r : around[0][i])
      if (weights_[3][r] != 0.0) weights_[0][i] = 1.0;
}

// Decides which nodes are prescribed and which share an unknown. Faces come first, then edges,
// then vertices, so that the more specific label has the last word. The links between floating
// groups are flattened at the end, after which redirect() needs a single lookup.
void SolverES3D::constraints() {
  auto& hyper = model_->hyperModel();
  geom3d::MacroMap& map = hyper.map();
  const std::size_t nv = hyper.entityCount(0), ne = hyper.entityCount(1), nf = hyper.entityCount(2);
  groups_[0].assign(nv, kNone);
  groups_[1].assign(ne, kNone);
  groups_[2].assign(nf, kNone);
  fixedMask_.assign(3, {});
  fixedMask_[0].assign(1, std::vector<std::uint8_t>(nv, 0));
  fixedMask_[1].assign(ne, {});
  fixedMask_[2].assign(nf, {});

  // A conductor's face holds its potential on its rim too: the edges and vertices that bound it
  // (a sphere's seam and poles, a plate's rims) take the first such face's potential unless
  // they carry a label of their own.
  std::vector<const DataSupplier3D::ScalarData*> edgeRim(ne, nullptr), vertexRim(nv, nullptr);
  for (auto* face : hyper.entities<2>()) {
    if (weights_[2][face->index] == 0.0) continue;
    fixedMask_[2][face->index].assign(face->nodes.size(), 0);
    const auto* data = data_->entityData(2, labelOf(face));
    if (const auto* pot = data->potential()) {
      for (const MicroNode* n : face->nodes) fixNode(n, *pot);
      // Records the rim instead of fixing it here, because the edges and vertices may have labels
      // of their own that are looked at only in the later loops.
      for (auto v = face->mesh.vertices_begin(); v != face->mesh.vertices_end(); ++v) {
        if (v->index < 0 || !v->node || !v->node->owner) continue;
        const HyperEntity* o = v->node->owner;
        const auto i = static_cast<std::size_t>(o->index);
        if (o->dimension == 1 && i < ne && !edgeRim[i]) edgeRim[i] = pot;
        if (o->dimension == 0 && i < nv && !vertexRim[i]) vertexRim[i] = pot;
      }
    } else if (data->isFloating() == 1 && !face->cells.empty()) {
      // A floating face joins the vertices and edges on its boundary loop into one group, merging
      // any groups those vertices already belong to.
      std::vector<std::uint32_t> vertices, edges;
      auto d = face->cells.front();
      auto dart = d;
      do {
        if (auto a = map.attribute<0>(dart); a != nullptr && a->info().entity)
          vertices.push_back(static_cast<std::uint32_t>(a->info().entity->index));
        if (auto a = map.attribute<1>(dart); a != nullptr && a->info().entity)
          edges.push_back(static_cast<std::uint32_t>(a->info().entity->index));
        dart = map.beta<1>(dart);
      } while (dart != d && dart != geom3d::MacroDart());
      std::uint32_t g = kNone;
      std::vector<std::uint32_t> roots;
      // The old roots are collected before anything is relinked, and the lowest of them becomes
      // the common representative.
      for (std::uint32_t v : vertices) {
        roots.push_back(root(v));
        g = std::min(g, roots.back());
      }
      for (std::uint32_t v : vertices) groups_[0][v] = g;
      // Relinking the old roots carries their other members along. If vertices 1, 2, 3 point to 1
      // and a second face joins 3, 5, 0, then 1 is set to 0, and vertex 2 still reaches 0 through
      // 1.
      for (std::uint32_t r : roots) groups_[0][r] = g;
      for (std::uint32_t e : edges) groups_[1][e] = g;
      groups_[2][face->index] = g;
    }
  }
  for (auto* edge : hyper.entities<1>()) {
    if (weights_[1][edge->index] == 0.0) continue;
    fixedMask_[1][edge->index].assign(edge->innerNodeCount(), 0);
    const auto* data = constraintData(edge);
    const MicroNode* a = edge->startNode(map);
    const MicroNode* b = edge->endNode(map);
    // An edge already in a floating group is excluded, so a neighbouring conductor face cannot fix
    // a part of it.
    if (!data->potential() && data->isFloating() != 1 && rimOnly(edge) && groups_[1][edge->index] == kNone) {
      // Its ends are the vertices', which take the rim's potential themselves.
      if (const auto* pot = edgeRim[edge->index])
        for (std::size_t i = 0; i < edge->innerNodeCount(); ++i) fixNode(edge->innerNode(i), *pot);
    } else if (const auto* pot = data->potential()) {
      // A labelled edge also fixes its end vertices, which the vertex loop below may overwrite.
      if (a) fixNode(a, *pot);
      for (std::size_t i = 0; i < edge->innerNodeCount(); ++i) fixNode(edge->innerNode(i), *pot);
      if (b) fixNode(b, *pot);
    } else if (data->isFloating() == 1 && a && b) {
      // The entry is read as a vertex number, which relies on the end nodes of an edge being owned
      // by vertices.
      const std::uint32_t ra = root(indexOf(a).entry), rb = root(indexOf(b).entry);
      const std::uint32_t g = std::min(ra, rb);
      groups_[0][ra] = groups_[0][rb] = g;
      groups_[1][edge->index] = g;
    }
  }
  // The vertex's own potential comes first, then that of a bounding conductor face; with neither,
  // a value set through an edge stays as it is.
  for (auto* v : hyper.entities<0>()) {
    if (weights_[0][v->index] == 0.0 || v->nodes.empty()) continue;
    const auto* data = constraintData(v);
    if (const auto* pot = data->potential()) {
      fixNode(v->nodes.front(), *pot);
    } else if (data->isFloating() != 1 && rimOnly(v) && groups_[0][v->index] == kNone && vertexRim[v->index]) {
      fixNode(v->nodes.front(), *vertexRim[v->index]);
    }
  }
  // One ascending pass is enough: a link never points upwards, so the entry it leads to is already
  // final. With 1 pointing to 0 and 2 to 1, vertex 1 keeps 0 and vertex 2 then takes 0.
  for (std::uint32_t i = 0; i < nv; ++i)
    if (groups_[0][i] != kNone) groups_[0][i] = groups_[0][groups_[0][i]];
  // Edges and faces still hold the representative from the time they were joined, which may since
  // have been merged into a lower one.
  for (int t = 1; t < 3; ++t)
    for (auto& g : groups_[t])
      if (g != kNone) g = groups_[0][g];
  // Unused vertices and the non-representative members of a group receive no terms, so they get
  // identity rows too; applyFixed() later copies the group's potential to the members.
  for (std::uint32_t i = 0; i < nv; ++i) {
    const std::uint32_t g = groups_[0][i];
    if (weights_[0][i] == 0.0 || g < i) {
      full_.diagonal({0, 0, i}) = 1.0;
      surface_.diagonal({0, 0, i}) = 1.0;
      wire_.diagonal({0, 0, i}) = 1.0;
    }
    // A conductor cannot both float and have a prescribed vertex. The test needs the flattened
    // groups and the complete mask, hence its place at the end.
    if (weights_[0][i] != 0.0 && g != kNone && fixed({0, 0, i})) fail(kFixedConductor);
  }
}

// Adds the stiffness and volume charge of one region's tetrahedra to its share. Only p is written,
// and the solver's members are read.
void SolverES3D::regionTerms(const geom3d::HyperEntityN<3>& region, Partial& p) const {
  const double eps = weights_[3][region.index];
  const auto* charge = data_->entityData(3, labelOf(&region))->charge();
  double rho = charge && charge->isConstant() ? charge->constant() : 0.0;
  // The cast gives access to the mesh's non-const iterators; the mesh itself is not changed.
  auto& mesh = const_cast<geom3d::Triangulation<3>&>(region.mesh);
  if (mesh.dimension() < 3) return;
  static constexpr int pairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    // Cells touching the infinite vertex, or a vertex without a node, are not part of the region's
    // volume.
    bool outer = false;
    for (int i = 0; i < 4; ++i) outer = outer || c->vertex(i)->index < 0 || c->vertex(i)->node == nullptr;
    if (outer) continue;
    const MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
    const math::TetGeometry g(pointOf(n[0]), pointOf(n[1]), pointOf(n[2]), pointOf(n[3]));
    MultiIndex k[4];
    for (int i = 0; i < 4; ++i) k[i] = indexOf(n[i]);
    // The basis gradients of a linear tetrahedron add up to zero, so each diagonal term is minus
    // the sum of its row. The six pairs therefore give the whole element matrix, with -u on both
    // diagonals and u between the nodes.
    const double s = eps / (6.0 * g.det);
    for (const auto& [a, b] : pairs) {
      const double u = math::dot3(g.G[a], g.G[b]) * s;
      addPartialPair(p, k[a], k[b], -u, u);
    }
    if (charge) {
      // A charge that varies is sampled once per cell, at the centroid; a constant one keeps the
      // value read before the loop.
      if (!charge->isConstant())
        rho = charge->value(0.0, (n[0]->x + n[1]->x + n[2]->x + n[3]->x) / 4, (n[0]->y + n[1]->y + n[2]->y + n[3]->y) / 4,
                            (n[0]->z + n[1]->z + n[2]->z + n[3]->z) / 4);
      // With det six times the volume, each node gets a quarter of the cell's charge: rho = 2 and
      // det = 12 give 1 per node, 4 in all for a volume of 2.
      const double load = rho * g.det / 24.0;
      for (int i = 0; i < 4; ++i)
        if (!fixed(k[i])) p.rhs[redirect(k[i])] += load;
    }
  }
}

// Assembles the regions in parallel, with at most 32 in flight, which also limits how many shares
// are held in memory. The first stage hands out regions with a nonzero weight, the second computes
// them and the third merges. The cursor serves as list position and as weight index, so list order
// must match the region indices.
void SolverES3D::regions() {
  const auto& list = model_->hyperModel().entities<3>();
  std::vector<std::unique_ptr<Partial>> slots(list.size());
  std::size_t cursor = 0;
  tbb::parallel_pipeline(
      32,
      tbb::make_filter<void, std::size_t>(tbb::filter_mode::serial_in_order,
                                          [&](tbb::flow_control& fc) -> std::size_t {
                                            while (cursor < list.size() && weights_[3][cursor] == 0.0) ++cursor;
                                            if (cursor >= list.size()) {
                                              fc.stop();
                                              return 0;
                                            }
                                            slots[cursor] = std::make_unique<Partial>();
                                            return cursor++;
                                          }) &
          tbb::make_filter<std::size_t, std::size_t>(tbb::filter_mode::parallel,
                                                     [&](std::size_t i) {
                                                       regionTerms(*list[i], *slots[i]);
                                                       return i;
                                                     }) &
          tbb::make_filter<std::size_t, void>(tbb::filter_mode::serial_in_order, [&](std::size_t i) {
            // Merging is serial and in list order, so the shared members need no lock and the
            // order of these sums does not depend on thread timing.
            Partial& p = *slots[i];
            full_.accumulate(std::move(p.matrix));
            for (const auto& [k, v] : p.rhs) math::at(rhs_, k) += v;
            anchored_.merge(p.anchored);
            // Frees the share at once instead of holding it until the last region is done.
            slots[i].reset();
            step();
          }));
}

// Adds surface charge and third-kind terms to the system, and the face Laplacian to surface_
// alone.
void SolverES3D::faceTerms() {
  for (auto* face : model_->hyperModel().entities<2>()) {
    const double w = weights_[2][face->index];
    if (w == 0.0) continue;
    const auto* data = data_->entityData(2, labelOf(face));
    const auto *sItem = data->charge(), *cItem = data->thirdKindCoefficient(), *vItem = data->thirdKindValue();
    // A third-kind condition counts only when both its coefficient and its value are given.
    if (cItem && !vItem) cItem = nullptr;
    const bool allConstant = (!sItem || sItem->isConstant()) && (!cItem || (cItem->isConstant() && vItem->isConstant()));
    double q = 0.0, c = 0.0;
    if (allConstant) {
      // The coefficient c goes into the matrix and c times the value into the load. Charge 3,
      // coefficient 2 and value 5 give q = 13 and c = 2.
      q = (sItem ? sItem->constant() : 0.0) + (cItem ? vItem->constant() * cItem->constant() : 0.0);
      c = cItem ? cItem->constant() : 0.0;
    }
    for (auto t = face->mesh.faces_begin(); t != face->mesh.faces_end(); ++t) {
      bool outer = false;
      for (int i = 0; i < 3; ++i) outer = outer || t->vertex(i)->index < 0 || t->vertex(i)->node == nullptr;
      if (outer) continue;
      const MicroNode* n[3] = {t->vertex(0)->node, t->vertex(1)->node, t->vertex(2)->node};
      const Point3 P[3] = {pointOf(n[0]), pointOf(n[1]), pointOf(n[2])};
      auto sub = [](const Point3& a, const Point3& b) { return Point3{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
      // Edge i lies opposite vertex i, and all three run the same way round the triangle.
      const Point3 e[3] = {sub(P[2], P[1]), sub(P[0], P[2]), sub(P[1], P[0])};
      const Point3 x = {e[1][1] * e[0][2] - e[1][2] * e[0][1], e[1][2] * e[0][0] - e[1][0] * e[0][2],
                        e[1][0] * e[0][1] - e[1][1] * e[0][0]};
      // Twice the area of the triangle, taken from the cross product of two edges.
      const double I = std::sqrt(math::dot3(x, x));
      MultiIndex k[3];
      for (int i = 0; i < 3; ++i) k[i] = indexOf(n[i]);
      static constexpr int jk[3][2] = {{1, 2}, {2, 0}, {0, 1}};
      for (const auto& [j, kk] : jk) {
        // Corners (0,0,0), (1,0,0), (0,1,0) give I = 1. With w = 3, p is -3 for the pairs at the
        // right angle and 0 for the pair across from it, so each of the former adds 3 to the
        // diagonals and -3 between the nodes.
        const double p = math::dot3(e[j], e[kk]) * w / I;
        addPair(1, k[kk], k[j], -p, p);
      }
      if (sItem || cItem) {
        if (!allConstant) {
          const double cx = (P[0][0] + P[1][0] + P[2][0]) / 3, cy = (P[0][1] + P[1][1] + P[2][1]) / 3,
                       cz = (P[0][2] + P[1][2] + P[2][2]) / 3;
          q = sItem ? evaluate(*sItem, cx, cy, cz) : 0.0;
          if (cItem) {
            c = evaluate(*cItem, cx, cy, cz);
            q += evaluate(*vItem, cx, cy, cz) * c;
          }
        }
        // One third of the area times q for each corner.
        const double load = I * q / 6.0;
        for (int i = 0; i < 3; ++i) addLoad(k[i], load);
        if (cItem) {
          // Each corner is in two pairs, so its diagonal collects 2m and its row sums to 4m. With
          // I = 12 and c = 2, m is 1 and the row sums to 4; a value of 5 gives the load 12 * 10 /
          // 6 = 20, which a potential of 5 balances.
          const double m = I * c / 24.0;
          static constexpr int ij[3][2] = {{0, 1}, {1, 2}, {2, 0}};
          for (const auto& [a, b] : ij) {
            addPair(2, k[a], k[b], m, m);
            addPair(1, k[a], k[b], m, m);
            // wire_ takes the term only when it does not couple nodes inside two different edges,
            // so that edges meet only at vertices in that matrix.
            if (k[a].top < 2 && k[b].top < 2 && (k[a].top != 1 || k[b].top != 1 || k[a].sub == k[b].sub))
              addPair(0, k[a], k[b], m, m);
            // A mass term makes the system definite on its own.
            for (MultiIndex kk : {redirect(k[a]), redirect(k[b])})
              if (!fixed(kk)) anchored_.insert(kk);
          }
        }
      }
    }
  }
}

// Puts a chain of one-dimensional Laplacians along the edges into wire_ and the line charge into
// the load. The full system gets no stiffness from edges.
void SolverES3D::edgeTerms() {
  const auto& map = model_->hyperModel().map();
  for (auto* edge : model_->hyperModel().entities<1>()) {
    const double w = weights_[1][edge->index];
    if (w == 0.0) continue;
    const auto* tItem = data_->entityData(1, labelOf(edge))->charge();
    double tau = tItem && tItem->isConstant() ? tItem->constant() : 0.0;
    // The chain runs from the start vertex through the inner nodes to the end vertex; an end may
    // be null, and its segment is then skipped.
    std::vector<const MicroNode*> q;
    q.push_back(edge->startNode(map));
    for (std::size_t i = 0; i < edge->innerNodeCount(); ++i) q.push_back(edge->innerNode(i));
    q.push_back(edge->endNode(map));
    for (std::size_t i = 0; i + 1 < q.size(); ++i) {
      if (!q[i] || !q[i + 1]) continue;
      const MultiIndex ka = indexOf(q[i]), kb = indexOf(q[i + 1]);
      const Point3 d = {q[i + 1]->x - q[i]->x, q[i + 1]->y - q[i]->y, q[i + 1]->z - q[i]->z};
      const double h = std::sqrt(math::dot3(d, d));
      // The weight over the segment length: w = 4 and h = 0.5 add 8 to both diagonals and -8
      // between the nodes.
      addPair(0, ka, kb, w / h, -w / h);
      if (tItem) {
        if (!tItem->isConstant())
          tau = tItem->value(0.0, (q[i]->x + q[i + 1]->x) / 2, (q[i]->y + q[i + 1]->y) / 2, (q[i]->z + q[i + 1]->z) / 2);
        // Each end takes half of the segment's charge.
        addLoad(ka, h * tau / 2);
        addLoad(kb, h * tau / 2);
      }
    }
  }
}

// A point charge goes undivided to the vertex's node; on a floating conductor it lands on the
// shared unknown.
void SolverES3D::vertexTerms() {
  for (auto* v : model_->hyperModel().entities<0>()) {
    if (weights_[0][v->index] == 0.0 || v->nodes.empty()) continue;
    const MicroNode* n = v->nodes.front();
    if (const auto* charge = data_->entityData(0, labelOf(v))->charge()) addLoad(indexOf(n), evaluate(*charge, n->x, n->y, n->z));
  }
}

// The order matters. constraints() reads the weights, and the terms need the finished mask, values
// and groups, because prescribed and grouped nodes are eliminated while pairs are added and not
// afterwards.
void SolverES3D::build() {
  text("Building the stiffness matrix");
  weights();
  constraints();
  start(model_->hyperModel().entities<3>().size());
  regions();
  // Regions of zero weight are never stepped, so the bar is filled here explicitly.
  fraction(1.0);
  faceTerms();
  edgeTerms();
  vertexTerms();
}

// Before any factorisation: every connected part of the full system must reach a prescribed
// potential (or a third-kind term); a part that floats has no unique potential.
void SolverES3D::refuseSingular(const math::FlatMatrix& flat) const {
  std::uint32_t count = 0;
  const std::vector<std::uint32_t> part = math::connectedParts(flat, &count);
  // A part is anchored when one of its unknowns has a known potential, and coupled when it has at
  // least one off-diagonal entry.
  std::vector<char> anchored(count, 0), coupled(count, 0);
  for (std::size_t i = 0; i < flat.size(); ++i) {
    const MultiIndex k = flat.dofs[i];
    if (anchored_.count(k) || (k.top < 3 && k.top < fixedMask_.size() && k.sub < fixedMask_[k.top].size() &&
                               k.entry < fixedMask_[k.top][k.sub].size() && fixedMask_[k.top][k.sub][k.entry]))
      anchored[part[i]] = 1;
    if (!flat.upper[i].empty()) {
      coupled[part[i]] = 1;
      for (const auto& [j, v] : flat.upper[i]) coupled[part[j]] = 1;
    }
  }
  // Uncoupled parts are single rows, such as the identity rows of prescribed nodes, and have
  // nothing to be tied to.
  for (std::uint32_t p = 0; p < count; ++p)
    if (coupled[p] && !anchored[p])
      fail(kSingularSystem, "a part of the model has no prescribed potential");
}

// Catches infinities and NaN in any entry before the field is computed from the potentials.
void checkFinite(const Vector3& v) {
  for (const auto& a : v)
    for (const auto& b : a)
      for (double x : b)
        if (!std::isfinite(x)) fail(kNotANumber, "the solution is not a finite number");
}

// Factors the whole system and solves it in one pass. Unlike the iterative methods it leaves full_
// filled.
void SolverES3D::solveDirect() {
  text("Decomposition...");
  step();
  const math::FlatMatrix flat = math::flatten(full_);
  const math::Ldu factor(flat, math::Path::Parallel, math::Order::FillReducing);
  text("Reshaping...");
  step();
  std::vector<double> x = flat.gather(rhs_);
  text("Solving decomposed...");
  step();
  factor.solve(x);
  step();
  solution_.clear();
  flat.scatter(x, solution_);
  text("Applying Dirichlet...");
  applyFixed();
}

namespace {

/// A preconditioner over part-1 unknowns: the factor of another matrix on the same nodes;
/// nodes that the matrix lacks are scaled by their diagonal. The matrix's diagonal is raised
/// a little so that a floating surface or wire (a singular Laplacian) still gives a definite
/// factor; that changes the speed of convergence, never the solution.
struct FactorPreconditioner {
  std::size_t size = 0;
  math::Ldu factor;
  std::vector<std::int64_t> position;  // part-1 row -> row of the matrix, -1 for none
  std::vector<double> scale;

  FactorPreconditioner(const AssemblyMatrix& m, const math::FlatMatrix& part1) {
    // Works on a flattened copy, so raising the diagonal leaves the caller's matrix as it was.
    math::FlatMatrix matrix = math::flatten(m);
    for (double& d : matrix.diagonal) d *= 1.0 + 1e-6;
    factor.factor(matrix, math::Path::Parallel, math::Order::FillReducing);
    size = matrix.size();
    position.resize(part1.size());
    scale.resize(part1.size());
    for (std::size_t i = 0; i < part1.size(); ++i) {
      // Both matrices number their rows separately, so rows are matched through their node index.
      position[i] = matrix.indexOf(part1.dofs[i]);
      scale[i] = part1.diagonal[i] != 0.0 ? 1.0 / part1.diagonal[i] : 1.0;
    }
  }
  // Copies the shared rows into the factor's numbering, solves there and copies back. Rows of the
  // factored matrix with no counterpart in r enter with zero.
  void operator()(const std::vector<double>& r, std::vector<double>& z) const {
    std::vector<double> v(size, 0.0);
    for (std::size_t i = 0; i < r.size(); ++i)
      if (position[i] >= 0) v[position[i]] = r[i];
    factor.solve(v);
    z.resize(r.size());
    for (std::size_t i = 0; i < r.size(); ++i) z[i] = position[i] >= 0 ? v[position[i]] : r[i] * scale[i];
  }
};

}  // namespace

// Iterates on the Schur system of full_, with the factored surface_ as preconditioner. It is also
// the fallback when the multigrid or the double layer fails to converge.
void SolverES3D::solveSingleLayer() {
  step();
  math::SchurSystem s;
  s.build(full_, 3);
  full_.clear();  // the system holds what it needs
  step();
  s.prepare(rhs_);
  // Takes its row numbering from part1(), so the system must be built first; after this line
  // surface_ is no longer needed.
  const FactorPreconditioner p(surface_, s.part1());
  surface_.clear();
  step();
  std::vector<double> history;
  const math::CgEnd end = math::conjugateGradient(
      s, [&p](const std::vector<double>& r, std::vector<double>& z) { p(r, z); },
      [this](const std::vector<double>& h) {
        text("Iteration: " + std::to_string(h.size()));
        // The limit is fixed and ignores the precision setting: the last history entry must fall
        // below 1e-32 of the first.
        return 1e-32 * h.front() > h.back() ? math::CgStep::Stop : math::CgStep::Continue;
      },
      history);
  if (end == math::CgEnd::NotANumber) fail(kNotANumber, "the residual is not a finite number");
  if (end != math::CgEnd::Stopped) fail(kNotConverged, "the iteration did not converge");
  step();
  solution_.clear();
  s.finish(solution_);
  applyFixed();
}

// Nests two iterations: the outer one solves the full system, and each of its preconditioning
// steps is an approximate solve of the surface system, itself preconditioned by the factored wire
// matrix. The precision picks the tolerance, with values outside 0 to 2 clamped.
void SolverES3D::solveDoubleLayer() {
  const double tol = kDoubleLayerTolerance.at(static_cast<std::size_t>(std::clamp(precision_, 0, 2)));
  double innerTol = 0.001;
  text("Decomposition");
  math::SchurSystem outer, inner;
  std::unique_ptr<FactorPreconditioner> wire;
  // The two builds touch separate members, so they can run side by side without a lock.
  tbb::parallel_invoke(
      [&] {
        inner.build(surface_, 2);
        surface_.clear();
      },
      [&] {
        outer.build(full_, 3);
        full_.clear();
      });
  // Needs inner.part1() for its numbering, so it has to wait for both builds.
  wire = std::make_unique<FactorPreconditioner>(wire_, inner.part1());
  wire_.clear();
  outer.prepare(rhs_);
  const math::FlatMatrix& outer1 = outer.part1();
  std::vector<char> inSurface(outer1.size());
  for (std::size_t i = 0; i < outer1.size(); ++i)
    inSurface[i] = inner.part1().indexOf(outer1.dofs[i]) >= 0 || inner.part2().indexOf(outer1.dofs[i]) >= 0;
  // The inner solve: z ~ surface^-1 r by an iteration on the face-interior Schur complement.
  std::vector<double> innerHistory;
  // innerTol is captured by reference, so when the outer iteration tightens it, the next inner
  // solve already uses the new value.
  auto innerSolve = [&](const std::vector<double>& r, std::vector<double>& z) {
    Vector3 b;
    outer1.scatter(r, b);
    inner.prepare(b);
    innerHistory.clear();
    const math::CgEnd end = math::conjugateGradient(
        inner, [&](const std::vector<double>& ri, std::vector<double>& zi) { (*wire)(ri, zi); },
        [&](const std::vector<double>& h) { return h.back() <= innerTol * h.front() ? math::CgStep::Stop : math::CgStep::Continue; },
        innerHistory);
    // Only a NaN counts as a failure; a result that missed innerTol is still used, since it merely
    // preconditions the outer iteration.
    if (end == math::CgEnd::NotANumber) fail(kNotANumber, "the residual is not a finite number");
    Vector3 out;
    inner.finish(out);
    z = outer1.gather(out);
    // Nodes outside the surface system (none in a sound model) are scaled by their diagonal.
    for (std::size_t i = 0; i < z.size(); ++i)
      if (!inSurface[i]) z[i] = r[i] / outer1.diagonal[i];
  };
  std::vector<double> history;
  bool done = false;
  std::size_t restarts = 0;
  // A stall: restart after restart without the residual falling below half its best.
  double best = std::numeric_limits<double>::infinity();
  std::size_t sinceBest = 0;
  while (!done) {
    const math::CgEnd end = math::conjugateGradient(outer, innerSolve, [&](const std::vector<double>& h) {
      const double b = h.back();
      // A zero residual has to stop here, before its logarithm is taken for the progress.
      if (b == 0.0 || std::isnan(b)) {
        done = true;
        return math::CgStep::Stop;
      }
      if (b < 0.5 * best) {
        best = b;
        sinceBest = 0;
      }
      // The share of the way to the tolerance on a logarithmic scale: for a tolerance of 1e-8, a
      // residual reduced to 1e-4 gives 0.5, and 1 means converged.
      const double c = std::log(b / h.front()) / std::log(tol);
      text("Iteration: " + std::to_string(h.size()));
      fraction(std::clamp(c, 0.0, 1.0));
      // The residual is above the one two entries back, as in 1.0, 0.5, 1.2, so the search
      // directions are dropped. This is tested before convergence.
      if (h.size() >= 3 && b > h[h.size() - 3]) {
        // The inner tolerance is halved only while its square exceeds tol. At the initial 0.001
        // that takes a tol below 1e-6.
        if (tol < innerTol * innerTol) innerTol /= 2;
        return math::CgStep::Restart;
      }
      if (c >= 1) {
        done = true;
        return math::CgStep::Stop;
      }
      return math::CgStep::Continue;
    }, history);
    if (end == math::CgEnd::NotANumber) fail(kNotANumber, "the residual is not a finite number");
    if (end == math::CgEnd::Stopped) done = true;
    else if (end != math::CgEnd::Restart || ++restarts > 200 || ++sinceBest > kDoubleLayerStallRestarts)
      fail(kNotConverged, "the iteration did not converge");
  }
  solution_.clear();
  outer.finish(solution_);
  applyFixed();
}

// Solves the coupled rows by conjugate gradients with an algebraic multigrid preconditioner and
// the remaining rows by plain division. The flat matrix belongs to the caller and must live until
// this returns.
void SolverES3D::solveMultigrid(const math::FlatMatrix& flat) {
  const double tol = kMultigridTolerance.at(static_cast<std::size_t>(std::clamp(precision_, 0, 2)));
  text("Building the multigrid");
  step();
  full_.clear();  // the flat matrix holds what the solve needs
  surface_.clear();
  wire_.clear();
  // Rows without couplings (prescribed nodes, nodes no term reaches) are solved on their own.
  const std::size_t n = flat.size();
  std::vector<char> coupled(n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [j, v] : flat.upper[i]) coupled[i] = coupled[j] = 1;
  const std::vector<double> b = flat.gather(rhs_);
  std::vector<double> x(n, 0.0), bc;
  // bc receives the coupled rows in ascending order, the same order in which the results are
  // spread out again below.
  for (std::size_t i = 0; i < n; ++i) {
    if (coupled[i]) bc.push_back(b[i]);
    else x[i] = b[i] / flat.diagonal[i];
  }
  const math::CsrMatrix a = math::symmetricCsr(flat, coupled);
  step();
  const math::AmgPreconditioner amg(a);
  step();
  std::vector<double> xc, history;
  const math::CgEnd end = math::amgConjugateGradient(
      a, amg, bc, xc,
      [&](const std::vector<double>& h) {
        const double c = std::log(h.back() / h.front()) / std::log(tol);
        text("Iteration: " + std::to_string(h.size()));
        fraction(std::clamp(c, 0.0, 1.0));
        return h.back() <= tol * h.front() ? math::CgStep::Stop : math::CgStep::Continue;
      },
      history);
  if (end == math::CgEnd::NotANumber) fail(kNotANumber, "the residual is not a finite number");
  if (end != math::CgEnd::Stopped) fail(kNotConverged, "the iteration did not converge");
  step();
  // k counts coupled rows only: with rows 0 and 2 of three coupled, x[0] takes xc[0] and x[2]
  // takes xc[1].
  for (std::size_t i = 0, k = 0; i < n; ++i)
    if (coupled[i]) x[i] = xc[k++];
  solution_.clear();
  flat.scatter(x, solution_);
  applyFixed();
}

// Completes the potentials after a solve by adding the prescribed values and filling in the
// members of floating groups, which had no unknown of their own.
void SolverES3D::applyFixed() {
  // The loop below needs solution_ to have at least as many dimensions. As the two are simply
  // added, swapping them gives the same sum, but fixedValues_ then no longer holds the prescribed
  // values.
  if (fixedValues_.size() > solution_.size()) solution_.swap(fixedValues_);
  for (std::size_t t = 0; t < fixedValues_.size(); ++t)
    for (std::size_t s = 0; s < fixedValues_[t].size(); ++s)
      for (std::size_t e = 0; e < fixedValues_[t][s].size(); ++e)
        math::at(solution_, {static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(e)}) +=
            fixedValues_[t][s][e];
  const auto& g0 = groups_[0];
  // Each member vertex takes the potential of its representative; kNone is never below i, so
  // ungrouped vertices are left alone.
  for (std::uint32_t i = 0; i < g0.size(); ++i)
    if (g0[i] < i) math::at(solution_, {0, 0, i}) = math::valueAt(solution_, {0, 0, g0[i]});
  auto& hyper = model_->hyperModel();
  for (std::uint32_t top = 1; top <= 2; ++top) {
    if (solution_.size() <= top) solution_.resize(top + 1);
    // Every edge and face gets a list, even an empty one, so the results can be indexed by entity
    // number.
    solution_[top].resize(hyper.entityCount(static_cast<int>(top)));
    for (std::uint32_t e = 0; e < groups_[top].size(); ++e) {
      const std::uint32_t g = groups_[top][e];
      if (g == kNone) continue;
      auto& v = solution_[top][e];
      const std::size_t n = hyper.entity(static_cast<int>(top), e)->nodes.size();
      // Nodes inside a grouped edge or face were redirected during assembly, so their entries are
      // missing here. recoverField() reads with at(), which would throw on a missing entry.
      if (v.size() < n) v.resize(n, math::valueAt(solution_, {0, 0, g}));
    }
  }
  checkFinite(solution_);
}

// Fits a gradient at each region vertex by weighted least squares over the mesh edges that meet
// there and stores its negative as the field. Regions are fitted separately, so the field may jump
// across an interface.
void SolverES3D::recoverField() {
  struct Fit {
    // The six distinct entries of the symmetric 3 by 3 normal matrix and its right-hand side.
    double m00 = 0, m11 = 0, m22 = 0, m01 = 0, m12 = 0, m02 = 0, g0 = 0, g1 = 0, g2 = 0;
  };
  std::vector<std::vector<Fit>> fits;
  for (auto* region : model_->hyperModel().entities<3>()) {
    if (weights_[3][region->index] == 0.0) continue;
    auto& mesh = region->mesh;
    if (fits.size() <= static_cast<std::size_t>(region->index)) fits.resize(region->index + 1);
    auto& fit = fits[region->index];
    if (mesh.dimension() < 3) continue;
    // A set, because neighbouring cells share edges and each edge should count once.
    std::set<std::pair<std::int32_t, std::int32_t>> edges;
    std::vector<const MicroNode*> nodeOf;
    for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
      std::int32_t v[4];
      bool outer = false;
      for (int i = 0; i < 4; ++i) {
        v[i] = c->vertex(i)->index;
        outer = outer || v[i] < 0 || c->vertex(i)->node == nullptr;
      }
      if (outer) continue;
      for (int i = 0; i < 4; ++i) {
        if (nodeOf.size() <= static_cast<std::size_t>(v[i])) nodeOf.resize(v[i] + 1, nullptr);
        nodeOf[v[i]] = c->vertex(i)->node;
      }
      // Sorted so that an edge is entered the same way round from every cell.
      std::sort(v, v + 4);
      for (int i = 0; i < 4; ++i)
        for (int j = i + 1; j < 4; ++j) edges.insert({v[i], v[j]});
    }
    if (fit.size() < nodeOf.size()) fit.resize(nodeOf.size());
    for (const auto& [a, b] : edges) {
      const MicroNode *na = nodeOf[a], *nb = nodeOf[b];
      const MultiIndex ka = indexOf(na), kb = indexOf(nb);
      const double phiA = solution_.at(ka.top).at(ka.sub).at(ka.entry);
      const double phiB = solution_.at(kb.top).at(kb.sub).at(kb.entry);
      const double d[3] = {nb->x - na->x, nb->y - na->y, nb->z - na->z};
      const double l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double s = l * l * l;
      // Both ends get the same sums: seen from the other end, the distance and the potential
      // difference both change sign, and their products stay the same.
      for (Fit* f : {&fit[a], &fit[b]}) {
        // Each edge is weighted by one over its length cubed, so near neighbours count more. An
        // edge (2, 0, 0) with a rise of 10 adds 4/8 = 0.5 here and 20/8 = 2.5 to g0; alone along x
        // it gives the slope 5 and a field of -5.
        f->m00 += d[0] * d[0] / s;
        f->m11 += d[1] * d[1] / s;
        f->m22 += d[2] * d[2] / s;
        f->m01 += d[0] * d[1] / s;
        f->m12 += d[1] * d[2] / s;
        f->m02 += d[0] * d[2] / s;
        f->g0 += d[0] * (phiB - phiA) / s;
        f->g1 += d[1] * (phiB - phiA) / s;
        f->g2 += d[2] * (phiB - phiA) / s;
      }
    }
  }
  // The list reaches only to the last region with a nonzero weight; skipped regions before it get
  // an empty entry.
  nodeField_.assign(fits.size(), {});
  for (std::size_t r = 0; r < fits.size(); ++r) {
    nodeField_[r].resize(fits[r].size(), {0.0, 0.0, 0.0});
    for (std::size_t v = 0; v < fits[r].size(); ++v) {
      const Fit& f = fits[r][v];
      if (f.m00 == 0.0) continue;  // a number no cell of the region uses
      // Solves the symmetric system by elimination without pivoting: x2 first, then x1 and x0 by
      // substituting back.
      const double l1 = f.m01 / f.m00, l2 = f.m02 / f.m00;
      const double d1 = f.m11 - f.m01 * l1, e12 = f.m12 - f.m01 * l2, g1 = f.g1 - l1 * f.g0;
      const double x2 = (f.g2 - l2 * f.g0 - (e12 / d1) * g1) / (f.m22 - f.m02 * l2 - e12 * e12 / d1);
      const double x1 = (g1 - e12 * x2) / d1;
      const double x0 = (f.g0 - f.m01 * x1 - f.m02 * x2) / f.m00;
      nodeField_[r][v] = {-x0, -x1, -x2};
    }
  }
}

// Clears what assembly adds to or what a failed attempt has used up. Weights, mask and groups need
// no clearing, because build() assigns them anew.
void SolverES3D::rebuild() {
  wire_.clear();
  surface_.clear();
  full_.clear();
  rhs_.clear();
  solution_.clear();
  fixedValues_.clear();
  anchored_.clear();
  build();
}

void SolverES3D::solve() {
  // The multigrid mode checks the flat matrix it solves; the others flatten their own.
  if (mode_ != kMultigrid) refuseSingular();
  if (mode_ == kMultigrid) {
    // Every method counted this way makes four steps itself, and the three at the end of solve()
    // bring the total to seven.
    start(7);
    try {
      // The flat matrix lives inside the try block, so its memory is released before the fallback
      // assembles the system again.
      const math::FlatMatrix flat = math::flatten(full_);
      refuseSingular(flat);
      solveMultigrid(flat);
    } catch (const lib::Exception& e) {
      // Other failures, such as a singular system, would not be cured by another method and are
      // passed on.
      if (e.code != kNotConverged) throw;
      // The default mode must solve every well-posed problem: should the multigrid iteration
      // stall, the single layer solves the system built again.
      text("The multigrid iteration did not converge: solving with the single layer");
      rebuild();
      start(7);
      solveSingleLayer();
    }
  } else if (mode_ == kSingleLayer) {
    start(7);
    solveSingleLayer();
  } else if (mode_ == kDirect) {
    start(7);
    solveDirect();
  } else {
    // Any mode value not matched above ends up here with the double layer.
    try {
      solveDoubleLayer();
    } catch (const lib::Exception& e) {
      if (e.code != kNotConverged) throw;
      // The double layer's inexact inner solve can stall where the single layer converges, so
      // the system is built again for it.
      text("The double layer did not converge: solving with the single layer");
      rebuild();
      start(7);
      solveSingleLayer();
    }
  }
  step();
  step();
  // Needs the completed potentials, prescribed and floating nodes included, so it follows
  // whichever method ran.
  recoverField();
  step();
}

}  // namespace

// The caller has to run build() and then solve() on the returned solver before taking its results,
// and must keep the model alive meanwhile.
std::shared_ptr<Solver> makeSolverES3D(geom3d::Model* model, std::shared_ptr<DataSupplier3D> data, lib::Progressor* progress,
                                       int precision, int mode) {
  return std::make_shared<SolverES3D>(model, std::move(data), progress, precision, mode);
}

}  // namespace kv::solver
