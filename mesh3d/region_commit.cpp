// Writing a split region into the hyper model: the region's boundary faces divided along the
// parts (new hyper edges on the cuts, the face meshes copied piece by piece), one hyper face
// per interface inserted into the macro map along its boundary loop, one hyper volume per
// part, and every mesh node given to exactly one owner.
//
// Everything the writing relies on is checked first, so a split that cannot be written
// throws before the hyper model changes.

#include "mesh3d/region_post_pass.h"
#include "mesh3d/region_splitter.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

namespace kv::mesh3d {
namespace {

using geom3d::HyperEntity;
using geom3d::MacroDart;
using geom3d::MacroMap;
using geom3d::MicroNode;
using Cell = geom3d::Tds3::Cell_handle;
using Face = geom3d::Tds2::Face_handle;
using FVertex = geom3d::Tds2::Vertex_handle;
using NodePair = std::pair<const MicroNode*, const MicroNode*>;

[[noreturn]] void fail(const std::string& why) { throw std::logic_error(why); }

template <unsigned k>
HyperEntity* entityOf(MacroMap& map, MacroDart d) {
  auto a = map.attribute<k>(d);
  return a == nullptr ? nullptr : a->info().entity;
}

MicroNode* vertexNode(MacroMap& map, MacroDart d) {
  HyperEntity* v = entityOf<0>(map, d);
  return v && !v->nodes.empty() ? v->nodes.front() : nullptr;
}

/// The node after a dart's start along its hyper edge.
MicroNode* secondNode(MacroMap& map, MacroDart d) {
  HyperEntity* e = entityOf<1>(map, d);
  if (!e) return nullptr;
  if (e->nodes.empty()) return vertexNode(map, map.beta<1>(d));
  return map.info(d).direction < 0 ? e->nodes.back() : e->nodes.front();
}

/// A boundary face of the region with the side the region sees, and its copy plan.
struct FacePlan {
  geom3d::HyperEntityN<2>* face = nullptr;
  int side = 1;
  MacroDart dart;  // a dart of the face's cell inside the region
  bool divided = false;
  std::vector<std::unique_ptr<geom3d::Triangulation<2>>> pieces;
  /// Per piece: its boundary loop as nodes, in the direction of the region's darts.
  std::vector<std::vector<MicroNode*>> loops;
  /// The cut runs as node paths from one old boundary node to another.
  std::vector<std::vector<MicroNode*>> cuts;
};

class SplitWriter {
public:
  SplitWriter(geom3d::Model& model, geom3d::HyperEntityN<3>& region, RegionSplitter& splitter)
      : model_(model), hyper_(model.hyperModel()), map_(hyper_.map()), region_(region), splitter_(splitter) {}

  void check();
  void write();

private:
  void planFace(FacePlan& plan);
  void divideFace(FacePlan& plan);
  MacroDart dartAlong(const MicroNode* a, const MicroNode* b, const HyperEntity* face, const HyperEntity* volume, const char* what);
  void insertInterface(const RegionSplitter::Interface& in);
  geom3d::HyperEntityN<2>* newFace(geom3d::HyperEntityN<2>& like);
  static void giveUnowned(geom3d::Triangulation<2>& mesh, HyperEntity& to);

  geom3d::Model& model_;
  geom3d::HyperModel& hyper_;
  MacroMap& map_;
  geom3d::HyperEntityN<3>& region_;
  RegionSplitter& splitter_;
  std::vector<FacePlan> faces_;
  /// The region side of every boundary hyper face, divided pieces included.
  std::map<const HyperEntity*, int> sideOf_;
  /// Region outer cell (by index) -> the hyper face whose triangle it closes, that triangle
  /// and the triangle's slot for the region.
  struct Closing {
    geom3d::HyperEntityN<2>* face = nullptr;
    Face triangle;
    int slot = 0;
  };
  std::vector<Closing> closing_;
};

void SplitWriter::check() {
  if (region_.cells.size() != 1) fail("a region bounded by several shells is not divided");
  if (splitter_.parts().size() < 2) fail("the split leaves a single part");
  for (const auto& in : splitter_.interfaces())
    if (in.surface->outerVertices.size() != 1) fail("an interface has more than one boundary loop");
  // The boundary faces, each once, with the side the region sees.
  std::set<const HyperEntity*> seen;
  for (auto d = map_.darts().begin(); d != map_.darts().end(); ++d) {
    if (entityOf<3>(map_, d) != &region_) continue;
    auto* face = static_cast<geom3d::HyperEntityN<2>*>(entityOf<2>(map_, d));
    if (!face) fail("a dart of the region lies on no hyper face");
    if (!seen.insert(face).second) continue;
    FacePlan plan;
    plan.face = face;
    plan.side = map_.info(d).faceSide == -1 ? -1 : 1;
    plan.dart = d;
    if (!map_.is_free<3>(d) && entityOf<3>(map_, map_.beta<3>(d)) == &region_) fail("a hyper face lies inside the region");
    faces_.push_back(std::move(plan));
  }
  for (FacePlan& plan : faces_) planFace(plan);
}

void SplitWriter::planFace(FacePlan& plan) {
  auto& mesh = plan.face->mesh;
  const int slot = plan.side == 1 ? 1 : 0;
  const auto sideOf = [&](Face t) {
    const Cell c = t->cells[static_cast<std::size_t>(slot)];
    if (c == Cell()) fail("a face triangle has no cell in the region");
    const std::int32_t part = splitter_.partOf(c);
    if (part < 0) fail("a face triangle's cell lies in no part");
    return part;
  };
  std::vector<Face> triangles;
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f)
    if (f->vertex(2)->index >= 0) triangles.push_back(f);
  std::sort(triangles.begin(), triangles.end(), [](const Face& a, const Face& b) { return a->index < b->index; });
  std::set<std::int32_t> parts;
  for (const Face& t : triangles) parts.insert(sideOf(t));
  if (parts.size() < 2) return;
  plan.divided = true;
  if (plan.face->cells.size() != 1 || mesh.outerVertices.size() != 1)
    fail("a face with several boundary loops is not divided");
  {
    std::set<const MicroNode*> nodes;
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
      if (v->index >= 0 && !nodes.insert(v->node).second) fail("a face with a seam is not divided");
  }
  // The pieces: triangles joined across edges whose triangles lie in the same part.
  std::map<Face, std::int32_t> pieceOf;
  std::map<Face, Face> copyOf;
  std::set<NodePair> cutEdges;
  for (const Face& start : triangles) {
    if (pieceOf.count(start)) continue;
    const auto piece = static_cast<std::int32_t>(plan.pieces.size());
    plan.pieces.push_back(std::make_unique<geom3d::Triangulation<2>>());
    auto& out = *plan.pieces.back();
    out.set_dimension(2);
    const std::int32_t part = sideOf(start);
    std::map<FVertex, FVertex> vertexMap;
    const auto copy = [&](const Face& f) {
      const Face g = out.create_face();
      g->index = static_cast<std::int32_t>(out.number_of_faces() - 1);
      g->cells = f->cells;
      for (int k = 0; k < 3; ++k) {
        FVertex& w = vertexMap[f->vertex(k)];
        if (w == FVertex()) {
          w = out.create_vertex();
          w->node = f->vertex(k)->node;
          w->index = static_cast<std::int32_t>(out.number_of_vertices() - 1);
          w->set_face(g);
        }
        g->set_vertex(k, w);
      }
      pieceOf[f] = piece;
      copyOf[f] = g;
      return g;
    };
    copy(start);
    std::vector<Face> stack{start};
    while (!stack.empty()) {
      const Face f = stack.back();
      stack.pop_back();
      const Face g = copyOf.at(f);
      for (int i = 0; i < 3; ++i) {
        const Face n = f->neighbor(i);
        const bool real = n->vertex(2)->index >= 0;
        if (real && sideOf(n) == part) {
          auto found = copyOf.find(n);
          if (found != copyOf.end()) {
            g->set_neighbor(i, found->second);
          } else {
            g->set_neighbor(i, copy(n));
            stack.push_back(n);
          }
          continue;
        }
        // The piece ends at this edge: at the old boundary or at a cut.
        const Face e = out.create_face();
        e->index = static_cast<std::int32_t>(out.number_of_faces() - 1);
        e->set_vertices(g->vertex((i + 2) % 3), g->vertex((i + 1) % 3), FVertex());
        e->set_neighbor(2, g);
        g->set_neighbor(i, e);
        if (real) cutEdges.insert({e->vertex(0)->node, e->vertex(1)->node});
      }
    }
    RegionSplitter::closeSurface(out);
    if (out.outerVertices.size() != 1) fail("a face piece has more than one boundary loop");
  }
  // Which way the region's darts run round the mesh's loops.
  const MicroNode* d0 = vertexNode(map_, plan.dart);
  const MicroNode* d1 = secondNode(map_, plan.dart);
  int sense = 0;
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f) {
    if (f->vertex(2)->index >= 0) continue;
    if (f->vertex(0)->node == d0 && f->vertex(1)->node == d1) sense = 1;
    if (f->vertex(0)->node == d1 && f->vertex(1)->node == d0) sense = -1;
  }
  if (sense == 0) fail("a face's mesh does not follow its boundary darts");
  for (auto& piece : plan.pieces) {
    std::vector<MicroNode*> loop;
    std::set<const MicroNode*> once;
    const Face start = piece->outerVertices.front()->face();
    Face at = start;
    do {
      loop.push_back(at->vertex(0)->node);
      if (!once.insert(at->vertex(0)->node).second) fail("a face piece's boundary passes a node twice");
      at = at->neighbor(0);
    } while (at != start && loop.size() <= piece->number_of_faces());
    if (sense < 0) std::reverse(loop.begin(), loop.end());
    plan.loops.push_back(std::move(loop));
  }
  // The cuts: runs of cut edges between nodes of the old boundary.
  std::map<const MicroNode*, std::vector<const MicroNode*>> links;
  for (const auto& [a, b] : cutEdges) {
    links[a].push_back(b);
  }
  const auto onBoundary = [&](const MicroNode* n) { return n->owner && n->owner->dimension < 2; };
  for (const auto& [n, l] : links) {
    if (!onBoundary(n) && l.size() != 2) fail("cuts cross inside a face");
    if (!onBoundary(n) && n->owner != plan.face) fail("a cut runs through a node of another entity");
    if (onBoundary(n) && n->owner->dimension == 1 && (n->owner->cells.empty() || n->index >= n->owner->nodes.size()))
      fail("a cut ends on an edge node out of place");
  }
  std::set<std::pair<const MicroNode*, const MicroNode*>> used;
  const auto key = [](const MicroNode* a, const MicroNode* b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
  for (const auto& [a, l] : links) {
    if (!onBoundary(a)) continue;
    for (const MicroNode* next : l) {
      if (used.count(key(a, next))) continue;
      std::vector<MicroNode*> run{const_cast<MicroNode*>(a)};
      const MicroNode* prev = a;
      const MicroNode* at = next;
      used.insert(key(a, next));
      while (!onBoundary(at)) {
        run.push_back(const_cast<MicroNode*>(at));
        const auto& out = links.at(at);
        const MicroNode* step = out[0] == prev ? out[1] : out[0];
        if (used.count(key(at, step)) || run.size() > cutEdges.size() + 1) fail("a cut does not end");
        used.insert(key(at, step));
        prev = at;
        at = step;
      }
      run.push_back(const_cast<MicroNode*>(at));
      if (run.front() == run.back()) fail("a cut returns to its start");
      plan.cuts.push_back(std::move(run));
    }
  }
  if (used.size() * 2 != cutEdges.size()) fail("a closed cut inside a face is not divided");
}

MacroDart SplitWriter::dartAlong(const MicroNode* a, const MicroNode* b, const HyperEntity* face, const HyperEntity* volume, const char* what) {
  for (auto d = map_.darts().begin(); d != map_.darts().end(); ++d) {
    if ((face && entityOf<2>(map_, d) != face) || entityOf<3>(map_, d) != volume) continue;
    if (vertexNode(map_, d) == a && secondNode(map_, d) == b) return d;
  }
  fail(std::string("no dart runs along the boundary edge ") + what);
}

geom3d::HyperEntityN<2>* SplitWriter::newFace(geom3d::HyperEntityN<2>& like) {
  auto* h = hyper_.newEntity<2>();
  h->owner = like.owner;
  if (like.owner) like.owner->hyperEntities.push_back(h);
  return h;
}

void SplitWriter::giveUnowned(geom3d::Triangulation<2>& mesh, HyperEntity& to) {
  std::vector<FVertex> vertices;
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0) vertices.push_back(v);
  std::sort(vertices.begin(), vertices.end(), [](const FVertex& a, const FVertex& b) { return a->index < b->index; });
  for (const FVertex& v : vertices) {
    MicroNode* n = v->node;
    if (n->owner) continue;
    n->owner = &to;
    n->index = static_cast<std::uint32_t>(to.nodes.size());
    to.nodes.push_back(n);
  }
}

void SplitWriter::divideFace(FacePlan& plan) {
  geom3d::HyperEntityN<2>& F = *plan.face;
  for (MicroNode* n : F.nodes) n->owner = nullptr;
  F.nodes.clear();
  // The cut ends become hyper vertices.
  for (const auto& cut : plan.cuts)
    for (MicroNode* end : {cut.front(), cut.back()})
      if (end->owner->dimension == 1) {
        auto* edge = static_cast<geom3d::HyperEntityN<1>*>(end->owner);
        if (!hyper_.divideEdgeAtNode(edge, end->index)) fail("a boundary edge could not be split at a cut");
      }
  // Every directed loop edge: its piece and position; every cut edge: its cut.
  std::map<NodePair, std::pair<std::size_t, std::size_t>> where;
  for (std::size_t p = 0; p < plan.loops.size(); ++p) {
    const auto& loop = plan.loops[p];
    for (std::size_t i = 0; i < loop.size(); ++i) where[{loop[i], loop[(i + 1) % loop.size()]}] = {p, i};
  }
  std::map<NodePair, std::size_t> cutOf;
  for (std::size_t c = 0; c < plan.cuts.size(); ++c)
    for (std::size_t i = 0; i + 1 < plan.cuts[c].size(); ++i) {
      cutOf[{plan.cuts[c][i], plan.cuts[c][i + 1]}] = c;
      cutOf[{plan.cuts[c][i + 1], plan.cuts[c][i]}] = c;
    }
  std::vector<bool> inserted(plan.cuts.size(), false);
  // The dart that follows, round the cell of the current map, an arrival at a node along a
  // piece's loop: cuts not yet inserted are passed round on the other piece's side.
  const auto dartAfter = [&](std::pair<std::size_t, std::size_t> at) {
    for (std::size_t turn = 0; turn <= plan.cuts.size(); ++turn) {
      const auto& loop = plan.loops[at.first];
      const MicroNode* a = loop[(at.second + 1) % loop.size()];
      const MicroNode* p = loop[(at.second + 2) % loop.size()];
      const auto c = cutOf.find({a, p});
      if (c == cutOf.end() || inserted[c->second]) return dartAlong(a, p, &F, &region_, "next to a cut");
      at = where.at({p, a});
    }
    fail("the cuts round a node do not close");
  };
  for (std::size_t c = 0; c < plan.cuts.size(); ++c) {
    const auto& cut = plan.cuts[c];
    MicroNode* a = cut.front();
    MicroNode* b = cut.back();
    const MacroDart da = dartAfter(where.at({cut[1], a}));
    const MacroDart db = dartAfter(where.at({cut[cut.size() - 2], b}));
    if (!map_.is_insertable_cell_1_in_cell_2(da, db)) fail("a cut's ends lie in different cells of a face");
    const MacroDart back = map_.insert_cell_1_in_cell_2(da, db);
    inserted[c] = true;
    auto* edge = hyper_.newEntity<1>();
    edge->owner = F.owner;
    if (F.owner) F.owner->hyperEntities.push_back(edge);
    for (std::size_t i = 1; i + 1 < cut.size(); ++i) {
      cut[i]->owner = edge;
      cut[i]->index = static_cast<std::uint32_t>(edge->nodes.size());
      edge->nodes.push_back(cut[i]);
    }
    auto attr = map_.create_attribute<1>();
    attr->info().entity = edge;
    map_.set_attribute<1>(back, attr);
    std::vector<MacroDart> darts;
    for (auto it = map_.darts_of_cell<1>(back).begin(); it != map_.darts_of_cell<1>(back).end(); ++it) darts.push_back(it);
    for (MacroDart x : darts) {
      map_.info(x).direction = vertexNode(map_, x) == a ? 1 : -1;
      map_.info(x).faceSide = map_.info(map_.beta<1>(x)).faceSide;
    }
    edge->cells.push_back(map_.beta<2>(back));
  }
  // One hyper face per piece, the last keeping F.
  const bool firstInRegion = entityOf<3>(map_, F.cells.front()) == &region_;
  std::vector<geom3d::HyperEntityN<2>*> faces;
  std::vector<MacroDart> darts;
  std::set<const void*> attrs;
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    // A piece's cell starts at a hyper vertex of its loop.
    const auto& loop = plan.loops[p];
    std::size_t i = 0;
    while (i < loop.size() && !(loop[i]->owner && loop[i]->owner->dimension == 0)) ++i;
    if (i == loop.size()) fail("a face piece's loop meets no hyper vertex");
    darts.push_back(dartAlong(loop[i], loop[(i + 1) % loop.size()], &F, &region_, "of a face piece"));
    if (!attrs.insert(&*map_.attribute<2>(darts.back())).second) fail("two face pieces share a cell");
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    const MacroDart d = darts[p];
    faces.push_back(p + 1 == plan.pieces.size() ? &F : newFace(F));
    faces.back()->cells.assign(1, firstInRegion || map_.is_free<3>(d) ? d : map_.beta<3>(d));
    map_.attribute<2>(d)->info().entity = faces.back();
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    geom3d::HyperEntityN<2>& H = *faces[p];
    H.mesh.swapContents(*plan.pieces[p]);
    giveUnowned(H.mesh, H);
    sideOf_[&H] = plan.side;
  }
}

void SplitWriter::write() {
  // Divide the boundary faces, then note which face triangle every region outer cell closes.
  for (FacePlan& plan : faces_) {
    sideOf_[plan.face] = plan.side;
    if (plan.divided) divideFace(plan);
  }
  auto& regionMesh = splitter_.region();
  closing_.assign(regionMesh.number_of_cells(), {});
  for (const auto& [entity, side] : sideOf_) {
    auto* face = static_cast<geom3d::HyperEntityN<2>*>(const_cast<HyperEntity*>(entity));
    const int slot = side == 1 ? 1 : 0;
    for (auto t = face->mesh.faces_begin(); t != face->mesh.faces_end(); ++t) {
      if (t->vertex(2)->index < 0) continue;
      const Cell c = t->cells[static_cast<std::size_t>(slot)];
      closing_.at(static_cast<std::size_t>(c->index)) = {face, t, slot};
    }
  }
  for (MicroNode* n : region_.nodes) n->owner = nullptr;
  region_.nodes.clear();

  // Interfaces.
  std::vector<geom3d::HyperEntityN<2>*> interfaceFaces;
  for (const auto& in : splitter_.interfaces()) {
    insertInterface(in);
    interfaceFaces.push_back(hyper_.entities<2>().back());
  }

  // Parts: the last keeps the region.
  const auto& parts = splitter_.parts();
  std::vector<geom3d::HyperEntityN<3>*> volumes;
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (p + 1 == parts.size()) {
      region_.cells.clear();
      volumes.push_back(&region_);
    } else {
      auto* v = hyper_.newEntity<3>();
      v->owner = region_.owner;
      if (region_.owner) region_.owner->hyperEntities.push_back(v);
      volumes.push_back(v);
    }
  }
  // The map cells of each part, found through the faces that bound it.
  std::vector<std::set<MacroMap::Attribute_handle<3>::type>> cellsOf(parts.size());
  for (std::size_t p = 0; p < parts.size(); ++p) {
    auto& mesh = *parts[p].mesh;
    for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
      if (c->vertex(3)->index >= 0) continue;
      const Cell s = parts[p].source.at(static_cast<std::size_t>(c->index));
      if (s == Cell()) continue;
      Closing& at = closing_.at(static_cast<std::size_t>(s->index));
      if (!at.face) fail("a region outer cell closes no face triangle");
      at.triangle->cells[static_cast<std::size_t>(at.slot)] = c;
      MacroDart d = at.face->cells.front();
      if (map_.info(d).faceSide != sideOf_.at(at.face)) d = map_.beta<3>(d);
      cellsOf[p].insert(map_.attribute<3>(d));
    }
  }
  for (std::size_t i = 0; i < interfaceFaces.size(); ++i) {
    const MacroDart d = interfaceFaces[i]->cells.front();
    cellsOf[static_cast<std::size_t>(splitter_.interfaces()[i].minus)].insert(map_.attribute<3>(d));
    cellsOf[static_cast<std::size_t>(splitter_.interfaces()[i].plus)].insert(map_.attribute<3>(map_.beta<3>(d)));
  }
  for (std::size_t p = 0; p < parts.size(); ++p) {
    geom3d::HyperEntityN<3>& e = *volumes[p];
    for (auto attr : cellsOf[p]) {
      if (attr == nullptr) fail("a part's map cell has no volume attribute");
      attr->info().entity = &e;
      e.cells.push_back(attr->dart());
    }
    auto& mesh = *parts[p].mesh;
    std::vector<geom3d::Tds3::Vertex_handle> vertices;
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
      if (v->index >= 0) vertices.push_back(v);
    std::sort(vertices.begin(), vertices.end(), [](const auto& a, const auto& b) { return a->index < b->index; });
    for (const auto& v : vertices) {
      MicroNode* n = v->node;
      if (n->owner) continue;
      n->owner = &e;
      n->index = static_cast<std::uint32_t>(e.nodes.size());
      e.nodes.push_back(n);
    }
    e.mesh.swapContents(mesh);
  }
}

void SplitWriter::insertInterface(const RegionSplitter::Interface& in) {
  auto& T = *in.surface;
  const auto& minus = splitter_.parts().at(static_cast<std::size_t>(in.minus));
  // The path: one dart per hyper edge of the loop, each on the minus part's side.
  std::vector<MacroDart> path;
  int sense = 0;
  const Face start = T.outerVertices.front()->face();
  Face g = start;
  std::size_t steps = 0;
  do {
    if (++steps > T.number_of_faces()) fail("an interface loop does not close");
    const MicroNode* u = g->vertex(0)->node;
    const MicroNode* w = g->vertex(1)->node;
    if (u->owner && u->owner->dimension == 0) {
      const Face h = g->neighbor(2);
      int j = -1;
      for (int k = 0; k < 3; ++k)
        if (h->neighbor(k) == g) j = k;
      const Cell hA = h->cells[1];
      const Cell q = hA->neighbor(j);
      const Cell s = minus.source.at(static_cast<std::size_t>(q->index));
      if (s == Cell()) fail("an interface edge lies off the region's boundary");
      const HyperEntity* faceA = closing_.at(static_cast<std::size_t>(s->index)).face;
      const MacroDart y = dartAlong(u, w, nullptr, &region_, "of an interface loop");
      const bool forward = entityOf<2>(map_, y) == faceA;
      if (!forward && entityOf<2>(map_, map_.beta<2>(y)) != faceA) fail("an interface edge lies on no face of its part");
      const int here = forward ? 1 : -1;
      if (sense != 0 && here != sense) fail("an interface loop turns against its faces");
      sense = here;
      path.push_back(forward ? y : map_.beta<2>(y));
    }
    g = g->neighbor(0);
  } while (g != start);
  if (path.empty()) fail("an interface loop meets no hyper vertex");
  if (sense < 0) std::reverse(path.begin(), path.end());
  if (!map_.is_insertable_cell_2_in_cell_3(path.begin(), path.end())) fail("an interface loop is not a closed path");
  map_.insert_cell_2_in_cell_3(path.begin(), path.end());
  for (MacroDart l : path) {
    const MacroDart m = map_.beta<2>(l);
    const MacroDart n = map_.beta<3>(m);
    map_.info(m).direction = static_cast<std::int8_t>(-map_.info(l).direction);
    map_.info(m).faceSide = 1;
    map_.info(n).direction = map_.info(l).direction;
    map_.info(n).faceSide = -1;
  }
  const MacroDart r = map_.beta<2>(path.front());
  // The interface face belongs to the region's user entity, like the volumes made here.
  auto* D = hyper_.newEntity<2>();
  D->owner = region_.owner;
  if (region_.owner) region_.owner->hyperEntities.push_back(D);
  auto attr = map_.create_attribute<2>();
  attr->info().entity = D;
  map_.set_attribute<2>(r, attr);
  D->cells.push_back(r);
  giveUnowned(T, *D);
  D->mesh.swapContents(T);
}

}  // namespace

void commitSplit(geom3d::Model& model, geom3d::HyperEntityN<3>& region, RegionSplitter& splitter) {
  SplitWriter writer(model, region, splitter);
  writer.check();
  writer.write();
}

}  // namespace kv::mesh3d
