// Kernel topology into the user map.

#include "geom3d/import/convert.h"

#include <algorithm>

namespace kv::import {

using geom3d::UserDart;
using geom3d::UserModel;
using geom3d::UserRegion;

namespace {
// Bounds the recursion through nested instances and assemblies; items deeper than this are passed
// over without an error.
constexpr int kMaxItemDepth = 64;

/// The darts of d's beta1 cycle, from d; bounded by the map's size.
std::vector<UserDart> cycleOf(UserModel& map, UserDart d) {
  std::vector<UserDart> out;
  const std::size_t limit = map.number_of_darts();
  UserDart x = d;
  do {
    out.push_back(x);
    // An open chain ends here and gives only the darts from d onwards.
    if (map.is_free<1>(x)) break;
    x = map.beta<1>(x);
  } while (x != d && out.size() <= limit);
  return out;
}
}  // namespace

// Replaces the map's content. The imprint compares the solids with each other and returns pairs of
// matching loops, which the builder sews so that touching solids share faces. The result is true
// in every case.
bool convertModel(geom3d::C3dModel& container, UserModel& model) {
  model.clear();
  std::vector<const kernel::Item*> items;
  for (kernel::Item* item : container.rootItems()) items.push_back(item);
  std::vector<LoopMatch> matches = container.imprint();
  C3DmapBuilder builder(model, std::move(items), std::move(matches));
  builder.run();
  return true;
}

// Adds one item to what the map already holds. No loop matches are passed, so its darts are not
// sewn to neighbouring solids; a null item changes nothing.
void convertItem(UserModel& model, const kernel::Item* item) {
  if (!item) return;
  C3DmapBuilder builder(model, {item}, {});
  builder.run();
}

C3DmapBuilder::C3DmapBuilder(UserModel& model, std::vector<const kernel::Item*> items, std::vector<LoopMatch> matches)
    : model_(model), items_(std::move(items)), loopMatches_(std::move(matches)) {}

// The order matters. Sewing comes before the cavities, because a cavity counts as empty while its
// loops have no beta3 partner. Cells are made once all these links exist, so that shared faces and
// edges get one cell each, and entities are then given to the cells. Nesting looks up regions and
// so needs the entities, and it adds mirror darts, which is why the orientation of the darts is
// settled last.
void C3DmapBuilder::run() {
  for (const kernel::Item* item : items_) walkItem(item, 0);
  sewMatchedLoops();
  fillCavities();
  createCells();
  createEntities();
  nestRegions();
  orientDarts();
}

void C3DmapBuilder::walkItem(const kernel::Item* item, int depth) {
  if (!item || depth > kMaxItemDepth) return;
  switch (item->type()) {
    case kernel::kSolidType:
      walkSolid(static_cast<const kernel::Solid*>(item));
      break;
    case kernel::kInstanceType:
      walkItem(static_cast<const kernel::Instance*>(item)->item.get(), depth + 1);
      break;
    case kernel::kAssemblyType:
      for (const auto& child : static_cast<const kernel::Assembly*>(item)->items) walkItem(child.get(), depth + 1);
      break;
    default:
      break;
  }
}

void C3DmapBuilder::walkSolid(const kernel::Solid* solid) {
  currentSolid_ = solid;
  const kernel::Shell& shell = solid->shell();
  if (shell.shellCount() == 1) {
    walkShell(shell.parts[0], 0, false);
    return;
  }
  // Several connected parts: the one with the largest box is the outer shell.
  std::size_t outer = 0;
  // Starts below any real diagonal, so a part of size zero can still be chosen; on a tie the
  // earlier part stays the outer one.
  double best = -1;
  for (std::size_t p = 0; p < shell.parts.size(); ++p) {
    const double d = shell.box(static_cast<int>(p)).diagonal();
    if (d > best) {
      best = d;
      outer = p;
    }
  }
  for (std::size_t p = 0; p < shell.parts.size(); ++p) walkShell(shell.parts[p], p, p != outer);
}

// Sets the state that walkLoop stores in each dart. currentSolid_ must already be set, since the
// solid and the part number together are the key under which an inner shell's loops are collected.
void C3DmapBuilder::walkShell(const std::vector<kernel::Face*>& faces, std::size_t part, bool inner) {
  currentShell_ = {currentSolid_, part};
  innerShell_ = inner;
  for (const kernel::Face* face : faces) {
    currentFace_ = face;
    for (const kernel::Loop* loop : face->loops) walkLoop(loop);
  }
}

// Pairs darts that share a key. The first one waits in the table, the second is linked to it by
// beta2 and the key is removed, so a third dart with the same key would start a new pair. If
// either dart already has a beta2 partner, the link is left out but the key still goes.
void C3DmapBuilder::matchBeta2(UserDart d, const void* key, std::map<const void*, UserDart>& table) {
  const auto it = table.find(key);
  if (it == table.end()) {
    table.emplace(key, d);
    return;
  }
  if (model_.is_free<2>(it->second) && model_.is_free<2>(d)) model_.basic_link_beta_for_involution<2>(it->second, d);
  table.erase(it);
}

void C3DmapBuilder::walkLoop(const kernel::Loop* loop) {
  // Keeps the first occurrence of each oriented edge in loop order, so that a repeated entry does
  // not produce a second dart.
  std::vector<const kernel::OrientedEdge*> edges;
  for (const kernel::OrientedEdge* oe : loop->edges)
    if (std::find(edges.begin(), edges.end(), oe) == edges.end()) edges.push_back(oe);
  UserDart first = UserDart(), prev = UserDart();
  bool any = false;
  for (const kernel::OrientedEdge* oe : edges) {
    // A pole gets no dart; its neighbours in the loop are linked directly to each other.
    if (oe->edge->isPole()) continue;
    UserDart d = model_.create_dart();
    auto& info = model_.info(d);
    info.vertex = oe->begVertex();
    info.edge = oe->edge;
    info.face = currentFace_;
    info.solid = currentSolid_;
    info.sense = oe->isSameSense() ? 1 : -1;
    info.side = 1;
    info.mirrored = 0;
    if (!any) {
      first = d;
      // The cycle is closed after every step: a alone gives a→a, adding b gives a→b→a, and adding
      // c gives a→b→c→a. No closing step is needed after the last edge.
      model_.basic_link_beta_1(d, d);
      any = true;
    } else {
      model_.basic_link_beta_1(prev, d);
      model_.basic_link_beta_1(d, first);
    }
    prev = d;
    matchBeta2(d, oe->edge, edgeDarts_);
  }
  // A loop made only of poles has no dart and is not registered, so later steps that look it up
  // pass over it.
  if (!any) return;
  loopFirstDart_[loop] = first;
  if (innerShell_) innerShells_[currentShell_].push_back(first);
}

// Joins two touching solids by linking the darts of matching loops through beta3. Pairs whose
// loops are unknown or have different numbers of darts are left unsewn.
void C3DmapBuilder::sewMatchedLoops() {
  for (const LoopMatch& m : loopMatches_) {
    const auto a = loopFirstDart_.find(m.loop);
    const auto b = loopFirstDart_.find(m.matchedLoop);
    if (a == loopFirstDart_.end() || b == loopFirstDart_.end()) continue;
    std::vector<UserDart> ca = cycleOf(model_, a->second);
    std::vector<UserDart> cb = cycleOf(model_, b->second);
    if (ca.size() != cb.size() || ca.empty()) continue;
    // Pair the n-th dart forward from the first with the n-th backward from the offset one.
    const std::size_t n = cb.size();
    // Seen from the other solid the loop runs backwards, so one index rises while the other falls.
    // With n = 4 and offset 1, darts 0, 1, 2, 3 meet 1, 0, 3, 2. Adding n before subtracting i
    // keeps the unsigned value from wrapping.
    const std::size_t offset = m.offset % n;
    // All pairs are tested before the first link, so a loop is sewn completely or not at all.
    bool sewable = true;
    for (std::size_t i = 0; i < n && sewable; ++i)
      sewable = model_.is_free<3>(ca[i]) && model_.is_free<3>(cb[(offset + n - i) % n]);
    if (!sewable) continue;
    for (std::size_t i = 0; i < n; ++i) model_.basic_link_beta_for_involution<3>(ca[i], cb[(offset + n - i) % n]);
  }
}

// Gives each empty cavity a solid of its own, bounded by the reversed inner shell, and mirrors the
// shell's loops for it. A single sewn loop is enough to leave the cavity as it is.
void C3DmapBuilder::fillCavities() {
  for (const auto& [shell, firsts] : innerShells_) {
    // Testing one dart per loop is enough, because sewMatchedLoops links either all darts of a
    // loop or none.
    const bool empty = std::all_of(firsts.begin(), firsts.end(), [&](UserDart d) { return model_.is_free<3>(d); });
    if (!empty) continue;
    std::shared_ptr<kernel::Solid> filler = shell.first->reversedPart(shell.second);
    if (!filler) continue;
    model_.kernelModel().addItem(filler, kernel::kProgramItemName);
    for (UserDart d : firsts) mirrorLoop(d, filler.get(), MirrorKey::curveEdge);
  }
}

// Creates the far side of a loop: one new dart per dart of the cycle, joined by beta3 and owned by
// the given solid. The key decides how mirrors of neighbouring faces find each other for beta2: by
// kernel edge before the entities exist, by user edge entity afterwards.
void C3DmapBuilder::mirrorLoop(UserDart first, const kernel::Solid* solid, MirrorKey key) {
  const std::vector<UserDart> cycle = cycleOf(model_, first);
  for (UserDart q : cycle) {
    UserDart s = model_.create_dart();
    const auto qi = model_.info(q);
    auto& si = model_.info(s);
    // The mirror runs the other way, so it starts at the vertex where q ends, which is the start
    // of the next dart.
    si.vertex = model_.is_free<1>(q) ? qi.vertex : model_.info(model_.beta<1>(q)).vertex;
    si.edge = qi.edge;
    si.face = qi.face;
    si.solid = solid;
    si.mirrored = 1;
    si.sense = static_cast<std::int8_t>(-qi.sense);
    si.side = static_cast<std::int8_t>(-qi.side);
    model_.basic_link_beta_for_involution<3>(q, s);
    if (key == MirrorKey::curveEdge) {
      matchBeta2(s, qi.edge, edgeDarts_);
    } else {
      auto a = model_.attribute<1>(q);
      const void* entity = a == nullptr ? nullptr : a->info().entity;
      matchBeta2(s, entity, edgeEntityDarts_);
    }
  }
  // A second pass, because it needs the mirror of every dart. The links are reversed: a→b→c→a
  // gives b'→a', c'→b' and a'→c'.
  for (UserDart q : cycle) {
    if (model_.is_free<1>(q)) continue;
    model_.basic_link_beta_1(model_.beta<3>(model_.beta<1>(q)), model_.beta<3>(q));
  }
}

// Setting an attribute on one dart reaches the whole cell, so the null tests give each vertex,
// edge, face and volume cell one attribute, however many darts it has. Darts without a kernel edge
// get no edge cell.
void C3DmapBuilder::createCells() {
  model_.set_automatic_attributes_management(true);
  for (auto it = model_.darts().begin(); it != model_.darts().end(); ++it) {
    if (model_.attribute<0>(it) == nullptr) model_.set_attribute<0>(it, model_.create_attribute<0>());
    if (model_.attribute<1>(it) == nullptr && model_.info(it).edge != nullptr)
      model_.set_attribute<1>(it, model_.create_attribute<1>());
    if (model_.attribute<2>(it) == nullptr) model_.set_attribute<2>(it, model_.create_attribute<2>());
    if (model_.attribute<3>(it) == nullptr) model_.set_attribute<3>(it, model_.create_attribute<3>());
  }
}

// Vertices and edges get one entity per cell. Faces and regions may collect several cells: each
// loop of a face with holes is a cell of its own, and so is each separate shell of a solid. Cells
// that already have an entity are skipped, which keeps those of an earlier conversion.
void C3DmapBuilder::createEntities() {
  for (auto it = model_.attributes<0>().begin(); it != model_.attributes<0>().end(); ++it) {
    if (it->info().entity) continue;
    auto* e = model_.newEntity<0>();
    model_.addEntity(e);
    model_.attach<0>(it, e);
  }
  for (auto it = model_.attributes<1>().begin(); it != model_.attributes<1>().end(); ++it) {
    if (it->info().entity) continue;
    auto* e = model_.newEntity<1>();
    model_.addEntity(e);
    model_.attach<1>(it, e);
  }
  std::map<const kernel::Face*, geom3d::UserFace*> byFace;
  for (auto it = model_.attributes<2>().begin(); it != model_.attributes<2>().end(); ++it) {
    if (it->info().entity) continue;
    UserDart d = it->dart();
    const kernel::Face* face = model_.info(d).face;
    geom3d::UserFace* e = nullptr;
    if (!face || face->loopCount() == 1) {
      e = model_.newEntity<2>();
      model_.addEntity(e);
    } else {
      auto found = byFace.find(face);
      if (found == byFace.end()) {
        e = model_.newEntity<2>();
        model_.addEntity(e);
        byFace.emplace(face, e);
      } else {
        e = found->second;
      }
      // On a sewn face the kernel face of the other solid leads to the same entity. A further loop
      // whose cell is represented by a dart of that other solid then still finds it.
      if (!model_.is_free<3>(d)) byFace.emplace(model_.info(model_.beta<3>(d)).face, e);
    }
    model_.attach<2>(it, e);
  }
  std::map<const kernel::Solid*, UserRegion*> bySolid;
  for (auto it = model_.attributes<3>().begin(); it != model_.attributes<3>().end(); ++it) {
    if (it->info().entity) continue;
    const kernel::Solid* solid = model_.info(it->dart()).solid;
    auto found = bySolid.find(solid);
    UserRegion* e = nullptr;
    if (found == bySolid.end()) {
      e = model_.newEntity<3>();
      model_.addEntity(e);
      bySolid.emplace(solid, e);
    } else {
      e = found->second;
    }
    model_.attach<3>(it, e);
  }
  // Where several cells or two solids meet in one entity, the last cell's dart decides the source
  // item. orientDarts uses that item to choose its reference dart.
  for (auto* e : model_.vertices())
    if (!e->cells.empty()) e->sourceItem = model_.info(e->cells.back()->dart()).vertex;
  for (auto* e : model_.edges())
    if (!e->cells.empty()) e->sourceItem = model_.info(e->cells.back()->dart()).edge;
  for (auto* e : model_.faces())
    if (!e->cells.empty()) e->sourceItem = model_.info(e->cells.back()->dart()).face;
  for (auto* e : model_.regions())
    if (!e->cells.empty()) e->sourceItem = model_.info(e->cells.back()->dart()).solid;
}

UserRegion* C3DmapBuilder::regionOf(UserDart d) {
  auto a = model_.attribute<3>(d);
  return a == nullptr ? nullptr : static_cast<UserRegion*>(a->info().entity);
}

// Finds for each region the smallest one that encloses it, then makes the open outer faces of the
// inner region into a boundary of the outer one as well.
void C3DmapBuilder::nestRegions() {
  containers_.clear();
  struct Entry {
    double diagonal;
    UserRegion* region;
    kernel::Cube box;
  };
  std::vector<Entry> sorted;
  for (UserRegion* r : model_.regions()) {
    const kernel::Solid* s = r->kernelObject();
    if (!s) continue;
    const kernel::Cube box = s->box();
    sorted.push_back({box.diagonal(), r, box});
  }
  // Ascending size lets the search stop at the first hit. With nested diagonals 10, 20 and 30, the
  // first gets the second as container and the second gets the third.
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.diagonal < b.diagonal; });
  const geom3d::C3dModel& container = model_.kernelModel();
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    for (std::size_t j = i + 1; j < sorted.size(); ++j) {
      if (containers_.count(sorted[i].region)) break;
      // The box test is cheap and rules out most pairs before the test on the solids themselves.
      if (!sorted[j].box.contains(sorted[i].box)) continue;
      if (container.solidContains(*sorted[j].region->kernelObject(), *sorted[i].region->kernelObject(),
                                  1e-6 * sorted[j].box.diagonal()))
        containers_.emplace(sorted[i].region, sorted[j].region);
    }
  }
  if (containers_.empty()) return;
  // A shared face between a nested region and one without container: nothing is nested.
  for (auto it = model_.attributes<2>().begin(); it != model_.attributes<2>().end(); ++it) {
    UserDart d = it->dart();
    if (model_.is_free<3>(d)) continue;
    const bool a = containers_.count(regionOf(d)) > 0;
    const bool b = containers_.count(regionOf(model_.beta<3>(d))) > 0;
    if (a != b) {
      containers_.clear();
      return;
    }
  }
  model_.set_automatic_attributes_management(false);
  edgeEntityDarts_.clear();
  // The cells are listed before mirroring starts, since that adds darts and sets attributes on the
  // very cells being walked.
  std::vector<geom3d::UserAttribute<2>> faces;
  for (auto it = model_.attributes<2>().begin(); it != model_.attributes<2>().end(); ++it) faces.push_back(it);
  for (auto attr : faces) {
    UserDart b = attr->dart();
    // A face sewn to another region already has both sides and needs no mirror.
    if (!model_.is_free<3>(b)) continue;
    const auto found = containers_.find(regionOf(b));
    if (found == containers_.end()) continue;
    const kernel::Solid* s = found->second->kernelObject();
    if (model_.attribute<1>(b) != nullptr) {
      mirrorLoop(b, s, MirrorKey::edgeEntity);
      shareMirrorCells(b);
    } else {
      // A face cell without an edge is treated as a single dart closed on itself, so its mirror is
      // one too and keeps the same vertex. It joins the existing vertex and face cells by hand, as
      // shareMirrorCells does for the other faces.
      UserDart m = model_.create_dart();
      model_.basic_link_beta_1(m, m);
      model_.basic_link_beta_for_involution<3>(b, m);
      model_.set_attribute<0>(m, model_.attribute<0>(b));
      model_.set_attribute<2>(m, model_.attribute<2>(b));
      auto& mi = model_.info(m);
      const auto bi = model_.info(b);
      mi.vertex = bi.vertex;
      mi.face = bi.face;
      mi.solid = s;
      mi.mirrored = 1;
      mi.side = static_cast<std::int8_t>(-bi.side);
    }
  }
  model_.set_automatic_attributes_management(true);
  closeMirrorVolumes();
}

// Needs the beta3 links of mirrorLoop. The mirrors join the existing vertex, edge and face cells,
// so no second entity appears for the same place. The vertex is taken from the next dart, because
// the mirror starts where q ends.
void C3DmapBuilder::shareMirrorCells(UserDart b) {
  for (UserDart q : cycleOf(model_, b)) {
    UserDart s = model_.beta<3>(q);
    UserDart next = model_.is_free<1>(q) ? q : model_.beta<1>(q);
    model_.set_attribute<0>(s, model_.attribute<0>(next));
    if (model_.attribute<1>(q) != nullptr) model_.set_attribute<1>(s, model_.attribute<1>(q));
    model_.set_attribute<2>(s, model_.attribute<2>(q));
  }
}

// Mirror darts are the ones still without a volume cell. The first dart met in each mirror volume
// creates the cell for all of them and attaches it to the container's region, which thus owns its
// outer shell and one more cell for each cavity boundary. The container is found through the
// nested region across beta3.
void C3DmapBuilder::closeMirrorVolumes() {
  for (auto it = model_.darts().begin(); it != model_.darts().end(); ++it) {
    if (model_.attribute<3>(it) != nullptr || model_.is_free<3>(it)) continue;
    const auto found = containers_.find(regionOf(model_.beta<3>(it)));
    if (found == containers_.end()) continue;
    auto attr = model_.create_attribute<3>();
    model_.set_attribute<3>(it, attr);
    model_.attach<3>(attr, found->second);
  }
}

// Both sides of a sewn face, and all darts around a shared edge, were given their signs separately
// by solid. This makes them consistent, starting from a dart that lies on the entity's source
// item.
void C3DmapBuilder::orientDarts() {
  const std::size_t limit = model_.number_of_darts() + 1;
  for (geom3d::UserFace* face : model_.faces()) {
    for (auto& cell : face->cells) {
      UserDart d = cell->dart();
      // The cell may be represented by a dart of the other solid; crossing beta3 brings the walk
      // to the source face, whose side then stays as it is.
      if (model_.info(d).face != face->sourceItem && !model_.is_free<3>(d)) d = model_.beta<3>(d);
      if (model_.is_free<3>(d)) continue;
      const std::int8_t side = static_cast<std::int8_t>(-model_.info(d).side);
      for (UserDart x : cycleOf(model_, model_.beta<3>(d))) model_.info(x).side = side;
    }
  }
  for (geom3d::UserEdge* edge : model_.edges()) {
    if (edge->cells.empty()) continue;
    UserDart ref = edge->cells.back()->dart();
    if (model_.info(ref).edge != edge->sourceItem) {
      bool found = false;
      for (auto it = model_.darts_of_cell<1>(ref).begin(); it != model_.darts_of_cell<1>(ref).end(); ++it) {
        if (model_.info(it).edge == edge->sourceItem) {
          ref = it;
          found = true;
          break;
        }
      }
      // With no dart on the source edge there is nothing to measure against, so the senses stay
      // unchanged.
      if (!found) continue;
    }
    const std::int8_t a = model_.info(ref).sense;
    // From the reference through beta3, beta2, beta3, ...
    {
      UserDart x = ref;
      bool viaThree = true;
      // Each step crosses to a dart running the other way, so the sign flips every time: with a =
      // 1 the walk writes -1, 1, -1 and so on, until it meets a free dart or returns to the
      // reference. The step limit ends a walk that does neither.
      std::int8_t value = static_cast<std::int8_t>(-a);
      for (std::size_t steps = 0; steps < limit; ++steps) {
        const bool free = viaThree ? model_.is_free<3>(x) : model_.is_free<2>(x);
        if (free) break;
        x = viaThree ? model_.beta<3>(x) : model_.beta<2>(x);
        if (x == ref) break;
        model_.info(x).sense = value;
        value = static_cast<std::int8_t>(-value);
        viaThree = !viaThree;
      }
    }
    // From its beta2 through beta3, beta2, ...
    if (!model_.is_free<2>(ref)) {
      // At an edge on the model's boundary the first walk stops at a free face, so the darts on
      // the other side of the reference are reached from here. On a closed ring this second walk
      // writes the same values again.
      const UserDart start = model_.beta<2>(ref);
      model_.info(start).sense = static_cast<std::int8_t>(-a);
      UserDart x = start;
      bool viaThree = true;
      std::int8_t value = a;
      for (std::size_t steps = 0; steps < limit; ++steps) {
        const bool free = viaThree ? model_.is_free<3>(x) : model_.is_free<2>(x);
        if (free) break;
        x = viaThree ? model_.beta<3>(x) : model_.beta<2>(x);
        if (x == start || x == ref) break;
        model_.info(x).sense = value;
        value = static_cast<std::int8_t>(-value);
        viaThree = !viaThree;
      }
    }
  }
}

}  // namespace kv::import
