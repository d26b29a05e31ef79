// The 3D model: state, meshing stages, box, counts, tank and walks.

#include "geom3d/model/model.h"
#include "geom3d/model/filled_regions.h"

#include "geom3d/import/convert.h"
#include "geom3d/import/tessellation.h"
#include "core/progress/progressor.h"

#include <algorithm>
#include <set>
#include <unordered_map>
#include <vector>

namespace kv::geom3d {

// The definition lives here rather than in the header; a new model takes its starting state from
// the member initialisers.
Model::Model() = default;
Model::~Model() {
  // Entities refer to hyper entities and cells; drop the maps before the pools go.
  hyper_.clear();
  // The user model goes last because hyper entities are copied from it and are linked with its
  // entities.
  user_.clear();
}

// Returns the model to its empty state, stage -3, which lies below the -1 that clearMesh sets for
// a model with geometry but no mesh. The hyper model goes before the user model, as in the
// destructor.
void Model::reset() {
  hyper_.clear();
  nodes_.clear();
  user_.clear();
  placed_.clear();
  tank_ = Tank{};
  stage_ = -3;
  meshedInput_ = 0;
}

// Runs the stages still missing up to target: 1 edges, 2 faces, 3 regions. Returns 0 on success,
// otherwise the number of the stage that failed. A failed stage leaves stage_ at the last finished
// one, so a later call resumes there: if the volumes fail, stage_ stays 2 and the next call skips
// edges and faces. An exception instead clears the whole mesh and is passed on.
int Model::mesh(int target, lib::Progressor* progress) {
  if (stage_ >= 3) return 0;
  struct Reporting {
    Model& m;
    Reporting(Model& model, lib::Progressor* p) : m(model) { m.progress_ = p; }
    // Runs on early returns and exceptions too, so the model never keeps a pointer to the caller's
    // progress object after the call.
    ~Reporting() { m.progress_ = nullptr; }
  } reporting(*this, progress);
  auto stageText = [&](const char* text) {
    if (progress) progress->SetText(text);
  };
  try {
    if (stage_ < 1 && target >= 1) {
      stageText("Meshing the edges");
      // A missing edge stage counts as done, whereas a missing face or volume stage below is a
      // failure.
      if (stages.edges) stages.edges(*this);
      stage_ = 1;
      changed_ = true;
    }
    if (stage_ <= 1 && target >= 2) {
      stageText("Meshing the faces");
      if (!stages.faces || !stages.faces(*this)) return 2;
      stage_ = 2;
      changed_ = true;
    }
    if (stage_ <= 2 && target >= 3) {
      stageText("Meshing the regions");
      if (!stages.volumes || !stages.volumes(*this)) return 3;
      if (stages.regionPass) stages.regionPass(*this);
      if (stages.renumber) stages.renumber(*this);
      stage_ = 3;
      // The hash is taken only once the mesh is complete, so it stays 0 for a partly meshed model.
      meshedInput_ = meshInput();
      changed_ = true;
    }
  } catch (...) {
    // A stage stopped half way: nothing of its mesh is kept.
    clearMesh();
    throw;
  }
  return 0;
}

// Throws away the mesh and starts the hyper model afresh as a copy of the user model, ready for
// the edge stage. The geometry itself is untouched.
void Model::clearMesh() {
  stage_ = -1;
  meshedInput_ = 0;
  // These links point at hyper entities, so they must be emptied before hyper_.clear() or they
  // would dangle.
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < user_.entityCount(d); ++i) user_.entity(d, i)->hyperEntities.clear();
  nodes_.clear();
  hyper_.clear();
  hyper_.copyFrom(user_);
  changed_ = true;
}

// Hashes what the mesh was made from: the topology and attributes of the user darts, spacings,
// region filling, placed vertices and the tank. The hash depends on order, so changing the order
// or width of the values added changes the result for unchanged geometry.
std::uint64_t Model::meshInput() const {
  std::uint64_t h = 1469598103934665603ull;
  auto add = [&h](const auto& value) {
    const auto* p = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof value; ++i) h = (h ^ p[i]) * 1099511628211ull;
  };
  // Darts are numbered in iteration order so that links enter the hash as numbers and not as
  // addresses, which differ between runs. Two darts linked by beta1 to each other add 1 and 0; a
  // free link adds 0xFFFFFFFF.
  std::unordered_map<const void*, std::uint32_t> index;
  for (auto it = user_.darts().begin(); it != user_.darts().end(); ++it)
    index.emplace(&*it, static_cast<std::uint32_t>(index.size()));
  add(static_cast<std::uint64_t>(index.size()));
  auto link = [&](bool free, UserConstDart to) { return free ? 0xFFFFFFFFu : index.at(&*to); };
  for (auto it = user_.darts().begin(); it != user_.darts().end(); ++it) {
    const UserDartInfo& info = user_.info(it);
    add(info.sense);
    add(info.side);
    add(info.mirrored);
    add(link(user_.is_free<1>(it), user_.is_free<1>(it) ? it : user_.beta<1>(it)));
    add(link(user_.is_free<2>(it), user_.is_free<2>(it) ? it : user_.beta<2>(it)));
    add(link(user_.is_free<3>(it), user_.is_free<3>(it) ? it : user_.beta<3>(it)));
  }
  for (int d = 0; d < 4; ++d) {
    add(static_cast<std::uint64_t>(user_.entityCount(d)));
    for (std::size_t i = 0; i < user_.entityCount(d); ++i) {
      const UserEntity* e = user_.entity(d, i);
      // The sign tells an entity's own spacing from one it merely reports: 5 is added as 5 when
      // hasSpacing() holds and as -5 otherwise.
      add(e->hasSpacing() ? e->spacing() : -e->spacing());
      for (const UserDart& cell : e->cellDarts()) add(index.at(&*cell));
      // Which regions the volume stage leaves empty is read too (not the label names); only
      // a region left empty adds to the hash, so a mesh of every region keeps its input.
      if (d == 3 && !fillsRegion(*this, e)) add(std::uint8_t{0xA5});
    }
  }
  for (const PlacedVertex& p : placed_) {
    add(p.x);
    add(p.y);
    add(p.z);
    add(p.vertex ? p.vertex->index : -1);
    add(p.kind);
  }
  add(tank_.factor);
  add(tank_.regionIndex);
  // Zero is kept for "no complete mesh", the value reset and clearMesh store, so a real hash never
  // returns it.
  return h == 0 ? 1 : h;
}

// Without any labels every region is filled. Once one region has a label, the unlabelled ones are
// left empty: with labels "A", "" and "", only the first is filled. A null region counts as
// filled.
bool fillsRegion(const Model& model, const UserEntity* region) {
  if (!region || !region->label.empty()) return true;
  for (const UserRegion* r : model.userModel().regions())
    if (!r->label.empty()) return false;
  return true;
}

// Declares the mesh already held by the hyper model complete, without running a stage. Nothing is
// checked here, so the mesh must be in place and must belong to the current user model, whose hash
// is recorded as its input.
void Model::adoptMesh() {
  stage_ = 3;
  meshedInput_ = meshInput();
  changed_ = true;
}

// The order is minimum x, y, z, then maximum x, y, z, in the kernel's own units, without the
// scaling used by the measures at the end.
std::array<double, 6> Model::boundingBox() const {
  const kernel::Cube b = user_.kernelModel().box();
  return {b.pmin.x, b.pmin.y, b.pmin.z, b.pmax.x, b.pmax.y, b.pmax.z};
}

// Adds up the node lists of the hyper entities in all four dimensions; a node listed by two
// entities would count twice.
std::uint64_t Model::microNodeCount() const {
  std::uint64_t n = 0;
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < hyper_.entityCount(k); ++i) n += hyper_.entity(k, i)->nodes.size();
  return n;
}

std::uint64_t Model::elementCount() const {
  std::uint64_t n = 0;
  for (auto* region : hyper_.entities<3>()) {
    auto& mesh = const_cast<Triangulation<3>&>(region->mesh);
    // A cell whose vertex 3 has a negative index is not counted; the other three vertices are not
    // looked at.
    for (auto it = mesh.cellsBegin(); it != mesh.cells_end(); ++it)
      if (it->vertex(3)->index >= 0) ++n;
  }
  return n;
}

bool Model::addTank(double factor) {
  C3dModel& c3d = kernel();
  // Written as !(factor > 0) so that NaN is refused along with zero and negative factors. A model
  // takes only one tank.
  if (!(factor > 0) || c3d.isEmpty() || tank_.regionIndex >= 0) return false;
  kernel::Cube box = c3d.kernelModel()->gabarit();
  if (box.isEmpty()) return false;
  // The margin is added on both sides of each axis: an extent from 0 to 10 with factor 0.5 gives a
  // box from -5 to 15, of size 20.
  const double dx = (box.pmax.x - box.pmin.x) * factor, dy = (box.pmax.y - box.pmin.y) * factor,
               dz = (box.pmax.z - box.pmin.z) * factor;
  auto solid = kernel::makeBox({box.pmin.x - dx, box.pmin.y - dy, box.pmin.z - dz},
                               box.pmax.x - box.pmin.x + 2 * dx, box.pmax.y - box.pmin.y + 2 * dy,
                               box.pmax.z - box.pmin.z + 2 * dz);
  if (!solid) return false;
  // Regions from this index on are taken below as the ones made by the conversion.
  const auto regionsBefore = user_.regions().size();
  kernel::Item* item = c3d.addItem(solid, kernel::kProgramItemName);
  if (auto* tess = c3d.tessellation()) tess->addSolid(*solid, regionsBefore);
  import::convertItem(user_, item);
  // The conversion gives every dart without a volume cell one; the darts of vertices placed on
  // faces have none and get a region each. They lose it again.
  const kernel::Object* made = item;
  std::vector<UserRegion*> strays;
  UserRegion* boxRegion = nullptr;
  for (std::size_t i = regionsBefore; i < user_.regions().size(); ++i) {
    UserRegion* r = user_.regions()[i];
    if (r->sourceItem == made && !boxRegion) boxRegion = r;
    else strays.push_back(r);
  }
  if (!strays.empty()) {
    // The darts are collected while their attributes still lead to the stray entities; after
    // removeEntity they could no longer be found this way.
    std::vector<UserDart> darts;
    for (auto it = user_.darts().begin(); it != user_.darts().end(); ++it) {
      const auto a = user_.attribute<3>(it);
      if (a != nullptr && std::find(strays.begin(), strays.end(), a->info().entity) != strays.end()) darts.push_back(it);
    }
    for (UserRegion* r : strays) user_.removeEntity<3>(r);
    for (const UserDart d : darts) user_.set_attribute<3>(d, nullptr);
    c3d.dropTessellation();
    // The hyper model must be copied again, since the user model's regions have changed under it.
    clearMesh();
  }
  tank_.factor = factor;
  tank_.regionIndex = boxRegion ? boxRegion->index : static_cast<std::int32_t>(regionsBefore);
  changed_ = true;
  return true;
}

namespace {
template <class Entity, class Map, class Fn>
void walkDarts(Map& map, const std::vector<MacroDart>& cells, Fn&& visit, bool faceWalk) {
  (void)map;
  for (MacroDart d : cells) {
    if (faceWalk) {
      visit(d);
      continue;
    }
    // Every dart of the edge cell: alternate beta2 and beta3 until back or free, both ways.
    for (auto it = map.template darts_of_cell<1>(d).begin(); it != map.template darts_of_cell<1>(d).end(); ++it)
      visit(MacroDart(it));
  }
}
}  // namespace

// Calls f for each stored dart of a face and again for its beta3 partner, if there is one. The
// region may be null, so f must accept that.
void Model::forEachFaceRegion(const std::function<void(HyperEntityN<2>&, MacroDart, HyperEntityN<3>*)>& f) {
  MacroMap& map = hyper_.map();
  for (auto* face : hyper_.entities<2>()) {
    for (MacroDart d : face->cells) {
      for (MacroDart side : {d, map.is_free<3>(d) ? MacroDart() : map.beta<3>(d)}) {
        if (side == MacroDart()) continue;
        auto a = map.attribute<3>(side);
        auto* region = a == nullptr ? nullptr : static_cast<HyperEntityN<3>*>(a->info().entity);
        // A region counts only through its first map cell's volume.
        if (region && (region->cells.empty() || map.attribute<3>(region->cells.front()) != a)) region = nullptr;
        f(*face, side, region);
      }
    }
  }
}

// f is called per dart, not per region, so the same region comes up repeatedly for one edge; a
// caller wanting distinct regions must filter them. The region may be null.
void Model::forEachEdgeRegion(const std::function<void(HyperEntityN<1>&, MacroDart, HyperEntityN<3>*)>& f) {
  MacroMap& map = hyper_.map();
  for (auto* edge : hyper_.entities<1>()) {
    walkDarts<HyperEntityN<1>>(map, edge->cells, [&](MacroDart d) {
      auto a = map.attribute<3>(d);
      auto* region = a == nullptr ? nullptr : static_cast<HyperEntityN<3>*>(a->info().entity);
      if (region && (region->cells.empty() || map.attribute<3>(region->cells.front()) != a)) region = nullptr;
      f(*edge, d, region);
    }, false);
  }
}

// Sewn darts run in opposite directions, so walking the whole edge cell reaches both ends, where a
// single stored dart would give one. The same vertex can come up several times.
void Model::forEachEdgeVertex(const std::function<void(HyperEntityN<1>&, MacroDart, HyperEntityN<0>*)>& f) {
  MacroMap& map = hyper_.map();
  for (auto* edge : hyper_.entities<1>()) {
    walkDarts<HyperEntityN<1>>(map, edge->cells, [&](MacroDart d) {
      auto a = map.attribute<0>(d);
      f(*edge, d, a == nullptr ? nullptr : static_cast<HyperEntityN<0>*>(a->info().entity));
    }, false);
  }
}

// Finds the entities of dimension d that share a dart with e, each once, in the order first met
// and without e itself.
std::vector<UserEntity*> Model::adjacentUserEntities(const UserEntity& e, int d) const {
  std::vector<UserEntity*> out;
  std::set<const UserEntity*> seen;
  auto& map = const_cast<UserModel&>(user_);
  for (UserDart cellDart : e.cellDarts()) {
    auto visit = [&](UserDart x) {
      UserEntity* n = map.entityOf(x, d);
      if (n && n != &e && seen.insert(n).second) out.push_back(n);
    };
    switch (e.dimension) {
      case 0:
        for (auto it = map.darts_of_cell<0>(cellDart).begin(); it != map.darts_of_cell<0>(cellDart).end(); ++it) visit(it);
        break;
      case 1:
        for (auto it = map.darts_of_cell<1>(cellDart).begin(); it != map.darts_of_cell<1>(cellDart).end(); ++it) visit(it);
        break;
      case 2:
        for (auto it = map.darts_of_cell<2>(cellDart).begin(); it != map.darts_of_cell<2>(cellDart).end(); ++it) visit(it);
        break;
      default:
        for (auto it = map.darts_of_cell<3>(cellDart).begin(); it != map.darts_of_cell<3>(cellDart).end(); ++it) visit(it);
        break;
    }
  }
  // A vertex placed on a face has a dart of its own inside the face: it lies next to what
  // lies next to its face, and the face and the regions beside it hold it.
  auto add = [&](UserEntity* n) {
    if (n && n != &e && seen.insert(n).second) out.push_back(n);
  };
  for (const PlacedVertex& p : placed_) {
    if (p.kind != 2 || !p.vertex || p.vertex->cells.empty()) continue;
    UserEntity* face = user_.entityOf(p.vertex->cells.back()->dart(), 2);
    if (!face) continue;
    if (p.vertex == &e && d >= 2) {
      // A placed vertex gets its face for d = 2 and the regions beside that face for d = 3. The
      // recursive call asks a face for dimension 3, which matches neither branch of this loop, so
      // it goes only one level deep.
      if (d == 2) add(face);
      else
        for (UserEntity* r : adjacentUserEntities(*face, 3)) add(r);
    } else if (d == 0 && e.dimension >= 2) {
      // The reverse direction: a face, or a region beside that face, asking for vertices also gets
      // the placed one.
      bool holds = face == &e;
      if (!holds && e.dimension == 3)
        for (UserEntity* r : adjacentUserEntities(*face, 3)) holds = holds || r == &e;
      if (holds) add(p.vertex);
    }
  }
  return out;
}

// Scales kernel lengths by 0.001, so 2500 becomes 2.5. The area and volume below use the square
// and cube of that factor, and the three must change together. An entity without a kernel object
// measures 0.
double edgeLength(const UserEdge& e) {
  const auto* k = e.kernelObject();
  return k ? k->length() * 0.001 : 0.0;
}

double faceArea(const UserFace& f) {
  // A face entity of several kernel loops stands for one kernel face.
  const auto* k = f.kernelObject();
  return k ? k->area() * 1e-6 : 0.0;
}

double solidVolume(const UserRegion& r) {
  const auto* k = r.kernelObject();
  return k ? k->volume() * 1e-9 : 0.0;
}

}  // namespace kv::geom3d
