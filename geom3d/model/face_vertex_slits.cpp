// Joining the vertices placed on faces to their faces' boundaries: a new hyper edge along the
// shortest chain of mesh edges from the vertex to the boundary, and the face mesh slit along
// it, so that the chain becomes part of the face's boundary loop.

#include "geom3d/model/model.h"

#include <deque>
#include <map>
#include <stdexcept>

namespace kv::geom3d {

namespace {

using Vertex = Tds2::Vertex_handle;
using Face = Tds2::Face_handle;

int ccw(int i) { return (i + 1) % 3; }
int cw(int i) { return (i + 2) % 3; }

/// A face mesh's boundary loops as its outer faces run them: the boundary vertex of each
/// outer face, in loop order.
std::vector<std::vector<Vertex>> boundaryLoops(Triangulation<2>& t) {
  std::vector<std::vector<Vertex>> loops;
  const std::size_t bound = t.number_of_faces() + 1;
  for (Vertex outer : t.outerVertices) {
    loops.emplace_back();
    const Face first = outer->face();
    if (first == Face()) continue;
    Face f = first;
    for (std::size_t step = 0; step < bound; ++step) {
      loops.back().push_back(f->vertex(1));
      f = f->neighbor(1);
      if (f == first || f == Face()) break;
    }
  }
  return loops;
}

/// Builds the face mesh again over the same triangles with the given boundary loops (node
/// sequences, each point met twice in a loop having a vertex per side). Each triangle keeps
/// its index and the volume cells that see it.
void rebuild(Triangulation<2>& old, const std::vector<std::vector<MicroNode*>>& loops, Triangulation<2>& out) {
  out.set_dimension(2);
  std::int32_t vertices = 0;
  struct Position {
    Vertex vertex;
    Face outerFace;
  };
  std::vector<std::vector<Position>> positions;
  std::map<MicroNode*, int> uses;
  std::map<MicroNode*, Vertex> vertexOf;
  for (const auto& loop : loops) {
    Vertex outer = out.create_vertex();
    outer->index = -1 - static_cast<int>(out.outerVertices.size());
    out.outerVertices.push_back(outer);
    positions.emplace_back();
    for (MicroNode* n : loop) {
      Vertex v = out.create_vertex();
      v->node = n;
      v->index = vertices++;
      Face f = out.create_face();
      f->set_vertices(Vertex(), v, outer);
      f->index = -1;
      v->set_face(f);
      positions.back().push_back({v, f});
      ++uses[n];
      vertexOf.emplace(n, v);
    }
    auto& p = positions.back();
    for (std::size_t i = 0; i < p.size(); ++i) {
      const Position& next = p[(i + 1) % p.size()];
      const Position& prev = p[(i + p.size() - 1) % p.size()];
      p[i].outerFace->set_vertex(0, next.vertex);
      p[i].outerFace->set_neighbor(0, prev.outerFace);
      p[i].outerFace->set_neighbor(1, next.outerFace);
    }
    if (!p.empty()) outer->set_face(p.front().outerFace);
  }
  std::map<std::pair<MicroNode*, MicroNode*>, std::pair<Face, int>> directed;
  for (auto t = old.faces_begin(); t != old.faces_end(); ++t) {
    if (t->vertex(0)->index < 0 || t->vertex(1)->index < 0 || t->vertex(2)->index < 0) continue;
    std::array<Vertex, 3> v;
    for (int k = 0; k < 3; ++k) {
      MicroNode* n = t->vertex(k)->node;
      auto f = vertexOf.find(n);
      if (f == vertexOf.end()) {
        Vertex inner = out.create_vertex();
        inner->node = n;
        inner->index = vertices++;
        f = vertexOf.emplace(n, inner).first;
      }
      v[static_cast<std::size_t>(k)] = f->second;
    }
    Face f = out.create_face();
    f->set_vertices(v[0], v[1], v[2]);
    f->index = t->index;
    f->cells = t->cells;
    for (int k = 0; k < 3; ++k) {
      if (f->vertex(k)->face() == Face()) f->vertex(k)->set_face(f);
      const auto key = std::make_pair(t->vertex(ccw(k))->node, t->vertex(cw(k))->node);
      if (!directed.emplace(key, std::make_pair(f, k)).second) throw std::runtime_error("a mesh edge is used twice in one direction");
    }
  }
  for (auto& loop : positions)
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const auto f = directed.find({loop[i].vertex->node, loop[(i + 1) % loop.size()].vertex->node});
      if (f == directed.end()) throw std::runtime_error("a boundary segment has no triangle on its inner side");
      loop[i].outerFace->set_neighbor(2, f->second.first);
      f->second.first->set_neighbor(f->second.second, loop[i].outerFace);
    }
  for (auto& [e, fi] : directed) {
    if (fi.first->neighbor(fi.second) != Face()) continue;
    const auto twin = directed.find({e.second, e.first});
    if (twin == directed.end()) throw std::runtime_error("an inner mesh edge has no twin");
    fi.first->set_neighbor(fi.second, twin->second.first);
    twin->second.first->set_neighbor(twin->second.second, fi.first);
  }
  // A point met more than once on the boundary: each side's triangles take that side's vertex,
  // turning from the triangle beyond its segment until the outer faces are met again.
  const std::size_t bound = out.number_of_faces() + 1;
  for (auto& loop : positions)
    for (const Position& b : loop) {
      if (uses[b.vertex->node] < 2) continue;
      Face f = b.outerFace->neighbor(2);
      std::size_t step = 0;
      for (; step < bound && f != Face() && f->vertex(2)->index >= 0; ++step) {
        int i = 0;
        while (i < 3 && f->vertex(i)->node != b.vertex->node) ++i;
        if (i == 3) throw std::runtime_error("the triangles around a boundary point do not close");
        f->set_vertex(i, b.vertex);
        f = f->neighbor(ccw(i));
      }
      if (step == bound || f == Face()) throw std::runtime_error("the triangles around a boundary point do not close");
    }
}

/// The position of v in f (the mesh's own index field hides the structure's lookup).
int positionIn(Face f, Vertex v) {
  for (int i = 0; i < 3; ++i)
    if (f->vertex(i) == v) return i;
  return -1;
}

}  // namespace

void Model::connectFaceVertices() {
  std::vector<int> done(placed_.size(), 0);
  // Each pass joins at least the waiting vertex nearest to a boundary.
  for (std::size_t pass = 0; pass <= placed_.size(); ++pass) {
    bool all = true;
    for (std::size_t i = 0; i < placed_.size(); ++i) {
      if (!done[i]) done[i] = connectFaceVertex(placed_[i]) ? 1 : 0;
      all = all && done[i];
    }
    if (all) return;
  }
}

bool Model::connectFaceVertex(const PlacedVertex& v) {
  if (v.kind != 2 || !v.vertex || v.vertex->cells.empty() || v.vertex->hyperEntities.empty()) return true;
  MacroMap& map = hyper_.map();
  auto* N = static_cast<HyperEntityN<0>*>(v.vertex->hyperEntities.front());
  if (N->cells.empty() || N->nodes.empty()) return true;
  const MacroDart holder = N->cells.back();
  if (map.attribute<1>(holder) != nullptr) return true;  // already joined
  auto* U = static_cast<UserFace*>(user_.entityOf(user_.beta<0>(v.vertex->cells.back()->dart()), 2));
  if (!U || U->hyperEntities.empty()) return true;
  auto* H = static_cast<HyperEntityN<2>*>(U->hyperEntities.front());
  Triangulation<2>& T = H->mesh;

  Vertex p;
  for (auto it = T.vertices_begin(); it != T.vertices_end(); ++it)
    if (it->index >= 0 && it->node && it->node->owner == N) {
      p = it;
      break;
    }
  if (p == Vertex() || p->face() == Face()) return true;  // the face has no mesh

  // Breadth first over the mesh edges; the first vertex next to an outer vertex ends it.
  std::map<Vertex, std::pair<Face, int>> parent;
  std::deque<Vertex> queue{p};
  parent.emplace(p, std::make_pair(Face(), -1));
  Vertex c;
  const std::size_t faceBound = T.number_of_faces() + 1;
  while (!queue.empty() && c == Vertex()) {
    const Vertex e = queue.front();
    queue.pop_front();
    const Face start = e->face();
    Face f = start;
    for (std::size_t step = 0; step < faceBound; ++step) {
      const int i = positionIn(f, e);
      if (i < 0) break;
      const Vertex d = f->vertex(cw(i));
      if (!parent.count(d)) {
        if (d->index < 0) {
          c = e;
          break;
        }
        parent.emplace(d, std::make_pair(f, ccw(i)));
        queue.push_back(d);
      }
      f = f->neighbor(ccw(i));
      if (f == start || f == Face()) break;
    }
  }
  if (c == Vertex() || c == p) return true;  // a face mesh without boundary: nothing to join

  // The chain from c back to p; it must not pass a placed vertex that waits to be joined.
  std::vector<Vertex> chain{c};
  for (Vertex x = c; x != p;) {
    const auto [f, k] = parent.at(x);
    x = f->vertex(cw(k));
    chain.push_back(x);
  }
  for (std::size_t i = 1; i + 1 < chain.size(); ++i) {
    HyperEntity* owner = chain[i]->node->owner;
    if (owner && owner->dimension == 0 && !owner->cells.empty() && map.attribute<1>(owner->cells.back()) == nullptr)
      return false;
  }

  // The slit: the chain runs into the loop at c and back out of it.
  std::vector<std::vector<MicroNode*>> loops;
  for (const auto& loop : boundaryLoops(T)) {
    loops.emplace_back();
    for (Vertex b : loop) {
      loops.back().push_back(b->node);
      if (b != c) continue;
      for (std::size_t i = 1; i < chain.size(); ++i) loops.back().push_back(chain[i]->node);
      for (std::size_t i = chain.size() - 1; i-- > 0;) loops.back().push_back(chain[i]->node);
    }
  }
  Triangulation<2> slit;
  try {
    rebuild(T, loops, slit);
  } catch (const std::runtime_error&) {
    return true;  // a mesh that does not slit is left as the face stage made it
  }

  // The boundary vertex at c: a hyper vertex, or the hyper edge is split there.
  HyperEntity* E = c->node->owner;
  if (!E) return true;
  if (E->dimension == 1) {
    HyperEntityN<1>* rest = hyper_.divideEdgeAtNode(static_cast<HyperEntityN<1>*>(E), c->node->index);
    if (!rest) return true;
    E = map.attribute<0>(rest->cells.front())->info().entity;
  }
  if (E->dimension != 0) return true;

  MacroDart f;
  for (MacroDart entry : H->cells) {
    if (map.attribute<1>(entry) == nullptr) continue;
    MacroDart x = entry;
    for (std::size_t step = 0; step <= map.number_of_darts(); ++step) {
      auto a = map.attribute<0>(x);
      if (a != nullptr && a->info().entity == E) {
        f = x;
        break;
      }
      x = map.beta<1>(x);
      if (x == entry) break;
    }
    if (f != MacroDart()) break;
  }
  if (f == MacroDart()) return true;

  auto* K = hyper_.newEntity<1>();
  K->owner = U;
  U->hyperEntities.push_back(K);
  auto tip = map.create_attribute<0>();
  tip->info().entity = N;
  // The dangling end gets its vertex afterwards: handed to the insertion, the attribute would
  // go to the start of the new dart on each side, which on the far side of the face is E.
  const MacroDart r = map.insert_dangling_cell_1_in_cell_2(f);
  map.set_attribute<0>(r, tip);
  const MacroDart s = map.beta<0>(r);
  auto edgeCell = map.create_attribute<1>();
  edgeCell->info().entity = K;
  map.set_attribute<1>(r, edgeCell);
  K->cells.push_back(s);
  const auto fVolume = map.attribute<3>(f);
  const std::int8_t fSide = map.info(f).faceSide;
  for (auto it = map.darts_of_cell<1>(r).begin(); it != map.darts_of_cell<1>(r).end(); ++it) {
    auto a = map.attribute<0>(it);
    map.info(it).direction = (a != nullptr && a->info().entity == N) ? -1 : 1;
    map.info(it).faceSide = map.attribute<3>(it) == fVolume ? fSide : static_cast<std::int8_t>(-fSide);
  }

  // The holder dart goes; the vertex is held by its edge from now on.
  const auto holderFace = map.attribute<2>(holder);
  for (auto it = H->cells.begin(); it != H->cells.end(); ++it)
    if (map.attribute<2>(*it) == holderFace) {
      H->cells.erase(it);
      break;
    }
  if (auto holderVolume = map.attribute<3>(holder); holderVolume != nullptr && holderVolume->info().entity) {
    auto& cells = holderVolume->info().entity->cells;
    for (auto it = cells.begin(); it != cells.end(); ++it)
      if (map.attribute<3>(*it) == holderVolume) {
        cells.erase(it);
        break;
      }
  }
  map.erase_dart(holder);
  N->cells.back() = r;

  T.swapContents(slit);

  // Nodes: the chain's inner nodes go to the new edge from c towards p, the rest stay the
  // face's.
  for (MicroNode* n : H->nodes) n->owner = nullptr;
  H->nodes.clear();
  for (std::size_t i = 1; i + 1 < chain.size(); ++i) {
    MicroNode* n = chain[i]->node;
    n->owner = K;
    n->index = static_cast<std::uint32_t>(K->nodes.size());
    K->nodes.push_back(n);
  }
  for (auto it = T.vertices_begin(); it != T.vertices_end(); ++it) {
    if (it->index < 0 || !it->node || it->node->owner) continue;
    it->node->owner = H;
    it->node->index = static_cast<std::uint32_t>(H->nodes.size());
    H->nodes.push_back(it->node);
  }
  return true;
}

}  // namespace kv::geom3d
