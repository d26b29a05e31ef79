// The hyper model: node pools, entity meshes' helpers, the macro map's copy of the user map.

#include "geom3d/model/hyper_model.h"
#include "geom3d/order/node_order_graph.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace kv::geom3d {

// Builds the hyper entities and the macro map from a user model and changes the two together.
// copyFrom lays down darts, then beta links, then one attribute per user cell; divideEdgeAtNode
// splits an edge, and dropEntitiesAfter takes back the newest entities. Entities reach the map
// through a dart per cell, and the map points back through the entity in its attributes. An
// entity's index is its place in its list, which orderVertices relies on and renews. Nodes come
// from the calling thread's own pool and are only pointed to by the entities.
MicroNode* MicroNodePool::construct(double x, double y, double z, std::uint32_t index) {
  MicroNode* n = pools_.local().construct();
  n->index = index;
  n->x = x;
  n->y = y;
  n->z = z;
  return n;
}

// An outer cell is recognised by a negative index on its vertex 3, so the outer vertex has to sit
// at that position. Only the leading outer cells are skipped; a caller that walks on from here
// still meets any later ones.
Triangulation<3>::Cell_iterator Triangulation<3>::cellsBegin() {
  if (dimension() < 3) return cells_end();
  auto it = cells_begin();
  while (it != cells_end() && it->vertex(3)->index < 0) ++it;
  return it;
}

// The whole order is checked before a node is touched. With order {2, 0, 1} the old node 2 becomes
// node 0, old 0 becomes 1 and old 1 becomes 2; {0, 0, 1} is refused at the repeated 0.
bool HyperEntity::reorderNodes(const std::vector<std::uint32_t>& order) {
  if (order.size() != nodes.size()) return false;
  std::vector<bool> seen(order.size(), false);
  for (std::uint32_t o : order) {
    if (o >= order.size() || seen[o]) return false;
    seen[o] = true;
  }
  std::vector<MicroNode*> next(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    next[i] = nodes[order[i]];
    next[i]->index = static_cast<std::uint32_t>(i);
  }
  nodes.swap(next);
  return true;
}

namespace {
// The 0-cell of a dart is the vertex it starts at. Null when the dart carries no attribute.
HyperEntity* cellEntity0(const MacroMap& map, MacroMap::Dart_const_handle d) {
  auto a = map.attribute<0>(d);
  return a == nullptr ? nullptr : a->info().entity;
}
HyperEntity* cellEntity3(const MacroMap& map, MacroMap::Dart_const_handle d) {
  auto a = map.attribute<3>(d);
  return a == nullptr ? nullptr : a->info().entity;
}
}  // namespace

MicroNode* HyperEntityN<1>::startNode(const MacroMap& map) const {
  if (cells.empty()) return nullptr;
  HyperEntity* v = cellEntity0(map, cells.front());
  return v && !v->nodes.empty() ? v->nodes.front() : nullptr;
}

// The edge ends where the next dart starts, hence the step over beta1 before the vertex is looked
// up.
MicroNode* HyperEntityN<1>::endNode(const MacroMap& map) const {
  if (cells.empty()) return nullptr;
  HyperEntity* v = cellEntity0(map, map.beta<1>(cells.front()));
  return v && !v->nodes.empty() ? v->nodes.front() : nullptr;
}

// If the first dart lies in volume A with faceSide +1, A gets +1 and the volume across beta3 gets
// -1. A volume on both sides gets the first dart's own side, which is tested first.
int HyperEntityN<2>::orientationTo(const MacroMap& map, const HyperEntity& volume) const {
  if (cells.empty()) return 0;
  MacroMap::Dart_const_handle d = cells.front();
  const int side = map.info(d).faceSide;
  if (cellEntity3(map, d) == &volume) return side;
  if (!map.is_free<3>(d) && cellEntity3(map, map.beta<3>(d)) == &volume) return -side;
  return 0;
}

// A side other than the first dart's faceSide is taken as the opposite one, so pass only +1 or -1.
HyperEntity* HyperEntityN<2>::regionOnSide(const MacroMap& map, int side) const {
  if (cells.empty()) return nullptr;
  MacroMap::Dart_const_handle d = cells.front();
  if (map.info(d).faceSide == side) return cellEntity3(map, d);
  return map.is_free<3>(d) ? nullptr : cellEntity3(map, map.beta<3>(d));
}

std::size_t HyperModel::entityCount(int k) const {
  switch (k) {
    case 0: return entities<0>().size();
    case 1: return entities<1>().size();
    case 2: return entities<2>().size();
    case 3: return entities<3>().size();
    default: return 0;
  }
}

// entityCount gives 0 for a dimension outside 0 to 3, so such a k has already returned null and
// the default case can only be 3.
HyperEntity* HyperModel::entity(int k, std::size_t i) const {
  if (i >= entityCount(k)) return nullptr;
  switch (k) {
    case 0: return entities<0>()[i];
    case 1: return entities<1>()[i];
    case 2: return entities<2>()[i];
    default: return entities<3>()[i];
  }
}

// The mesh nodes and the user entities' hyperEntities lists are not touched here; build in
// mesh_record.cpp empties those itself.
void HyperModel::clear() {
  map_.clear();
  std::apply([](auto&... l) { (l.clear(), ...); }, lists_);
  std::apply([](auto&... p) { (p.clear(), ...); }, pools_);
}

std::array<std::size_t, 4> HyperModel::entityCounts() const {
  return {std::get<0>(lists_).size(), std::get<1>(lists_).size(), std::get<2>(lists_).size(), std::get<3>(lists_).size()};
}

// With counts {8, 12, 6, 1} after one edge division, the ninth vertex and the thirteenth edge go.
// Neither the macro map nor the nodes are changed.
void HyperModel::dropEntitiesAfter(const std::array<std::size_t, 4>& counts) {
  const auto drop = [&](auto& list, auto& pool, std::size_t keep) {
    while (list.size() > keep) {
      HyperEntity* e = list.back();
      // List and pool have to end in the same entity, since both are popped. orderVertices
      // permutes the list but not the pool, so counts taken before it cannot be relied on
      // afterwards.
      if (e != &pool.back()) throw std::logic_error("the newest hyper entities are out of order");
      if (e->owner) {
        auto& held = e->owner->hyperEntities;
        held.erase(std::remove(held.begin(), held.end(), e), held.end());
      }
      list.pop_back();
      pool.pop_back();
    }
  };
  drop(std::get<0>(lists_), std::get<0>(pools_), counts[0]);
  drop(std::get<1>(lists_), std::get<1>(pools_), counts[1]);
  drop(std::get<2>(lists_), std::get<2>(pools_), counts[2]);
  drop(std::get<3>(lists_), std::get<3>(pools_), counts[3]);
}

namespace {
template <unsigned d>
void copyCells(UserModel& user, HyperModel& hyper, MacroMap& map,
               const std::map<const void*, MacroDart>& dartOf) {
  for (UserEntityN<d>* e : user.entities<d>()) {
    HyperEntityN<d>* h = hyper.newEntity<d>();
    h->owner = e;
    e->hyperEntities.push_back(h);
    for (auto& cell : e->cells) {
      const auto found = dartOf.find(&*cell->dart());
      if (found == dartOf.end()) continue;
      // An entity with several cells gets one attribute for each, all naming it. set_attribute
      // reaches every dart of the cell, so the beta links must already be in place.
      auto attr = map.create_attribute<d>();
      attr->info().entity = h;
      map.set_attribute<d>(found->second, attr);
      h->cells.push_back(found->second);
    }
  }
}
}  // namespace

void HyperModel::copyFrom(UserModel& user) {
  clear();
  std::map<const void*, MacroDart> dartOf;
  for (auto it = user.darts().begin(); it != user.darts().end(); ++it) {
    MacroDart md = map_.create_dart();
    map_.info(md).direction = user.info(it).sense;
    map_.info(md).faceSide = user.info(it).side;
    dartOf.emplace(&*it, md);
  }
  // A second pass, because a link may lead to a dart that comes later in the walk and has no copy
  // during the first.
  for (auto it = user.darts().begin(); it != user.darts().end(); ++it) {
    MacroDart md = dartOf.at(&*it);
    if (!user.is_free<1>(it)) map_.basic_link_beta_1(md, dartOf.at(&*user.beta<1>(it)));
    if (!user.is_free<2>(it)) map_.basic_link_beta_for_involution<2>(md, dartOf.at(&*user.beta<2>(it)));
    if (!user.is_free<3>(it)) map_.basic_link_beta_for_involution<3>(md, dartOf.at(&*user.beta<3>(it)));
  }
  copyCells<0>(user, *this, map_, dartOf);
  copyCells<1>(user, *this, map_, dartOf);
  copyCells<2>(user, *this, map_, dartOf);
  copyCells<3>(user, *this, map_, dartOf);
}

// The first dart of the edge is taken to run in the order of its nodes, as the half beyond the new
// vertex receives the later ones. With five nodes and nodeIndex 2, nodes 0 and 1 stay, node 2 goes
// to the vertex, and 3 and 4 become 0 and 1 of the new edge.
HyperEntityN<1>* HyperModel::divideEdgeAtNode(HyperEntityN<1>* edge, std::size_t nodeIndex) {
  if (!edge || nodeIndex >= edge->nodes.size() || edge->cells.empty()) return nullptr;
  MacroDart first = edge->cells.front();
  HyperEntityN<0>* vertex = newEntity<0>();
  HyperEntityN<1>* rest = newEntity<1>();
  vertex->owner = edge->owner;
  rest->owner = edge->owner;
  if (edge->owner) {
    edge->owner->hyperEntities.push_back(vertex);
    edge->owner->hyperEntities.push_back(rest);
  }
  // The node there goes to the vertex, those after it to the new edge, both renumbered.
  MicroNode* at = edge->nodes[nodeIndex];
  at->index = 0;
  at->owner = vertex;
  vertex->nodes.push_back(at);
  for (std::size_t k = nodeIndex + 1; k < edge->nodes.size(); ++k) {
    MicroNode* n = edge->nodes[k];
    n->index = static_cast<std::uint32_t>(rest->nodes.size());
    n->owner = rest;
    rest->nodes.push_back(n);
  }
  edge->nodes.resize(nodeIndex);

  // The 1-cell split at a new 0-cell; every new dart copies the bytes of the dart it follows.
  auto vertexAttr = map_.create_attribute<0>();
  vertexAttr->info().entity = vertex;
  // Collected before the split, which adds darts to the very cell being walked.
  std::vector<MacroDart> before;
  for (auto it = map_.darts_of_cell<1>(first).begin(); it != map_.darts_of_cell<1>(first).end(); ++it)
    before.push_back(it);
  const MacroDart second = map_.insert_cell_0_in_cell_1(first, vertexAttr);
  for (MacroDart d : before) {
    if (map_.is_free<1>(d)) continue;
    const MacroDart added = map_.beta<1>(d);
    // The added dart runs the same way in the same face as the one it follows, so direction and
    // faceSide both hold for it.
    map_.info(added) = map_.info(d);
  }
  auto restAttr = map_.create_attribute<1>();
  restAttr->info().entity = rest;
  map_.set_attribute<1>(second, restAttr);
  // The old edge's attribute may have been copied to the new half by the split: it is its own.
  auto edgeAttr = map_.attribute<1>(first);
  if (edgeAttr != nullptr) edgeAttr->info().entity = edge;
  vertex->cells.push_back(second);
  rest->cells.push_back(second);
  return rest;
}

void HyperModel::orderVertices() {
  auto& vertices = std::get<0>(lists_);
  const std::size_t n = vertices.size();
  if (n < 2) return;
  // The graph is a single one, so bit rows (n^2 / 8 bytes) pay up to a larger n than the
  // automatic choice, made for many graphs side by side, allows; the order is the same.
  constexpr std::size_t kMaxBitRows = 16384;
  math::NodeOrderGraph graph(n, n <= kMaxBitRows ? math::NodeOrderGraph::Rows::bits : math::NodeOrderGraph::Rows::automatic);
  for (const HyperEntityN<1>* e : std::get<1>(lists_)) {
    if (e->cells.empty()) continue;
    const HyperEntity* a = cellEntity0(map_, e->cells.front());
    const HyperEntity* b = cellEntity0(map_, map_.beta<1>(e->cells.front()));
    if (!a || !b || a == b) continue;
    const auto i = static_cast<std::size_t>(a->index), j = static_cast<std::size_t>(b->index);
    // Both ends must stand in the list at their own index; otherwise the link would join the wrong
    // vertices.
    if (i < n && j < n && vertices[i] == a && vertices[j] == b) graph.addEdge(i, j);
  }
  std::vector<std::uint64_t> perm = graph.ordering();
  // An elimination order {2, 0, 1} turns into {1, 0, 2}: old vertex 1 gets index 0 and old vertex
  // 2, eliminated first, gets index 2.
  std::reverse(perm.begin(), perm.end());
  std::vector<HyperEntityN<0>*> next(n);
  for (std::size_t k = 0; k < n; ++k) {
    next[k] = vertices[static_cast<std::size_t>(perm[k])];
    next[k]->index = static_cast<std::int32_t>(k);
  }
  vertices.swap(next);
}

}  // namespace kv::geom3d
