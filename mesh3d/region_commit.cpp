// Writing a split region into the hyper model: the region's boundary faces divided along the
// parts (new hyper edges on the cuts, the face meshes copied piece by piece), one hyper face
// per interface inserted into the macro map along its boundary loop, one hyper volume per
// part, and every mesh node given to exactly one owner.
//
// A cut that closes on itself inside a face becomes a closed hyper edge on a new hyper vertex,
// joined to the face's old boundary by a bridge edge, so every face piece keeps one cell of
// the map and every volume one cell. A piece whose boundary passes a vertex twice gets a mesh
// vertex per passage; a piece keeps every cell of the map its loops run round.
//
// The division of the faces is planned and checked first, so a split of a kind that is not
// written is refused before the hyper model changes. The writing itself keeps what it needs
// to undo itself (a record of the macro map, the node lists it reassigns, the meshes it swaps
// and the face triangles it points elsewhere), so a throw part-way leaves the model as it was.
// The record holds the map's links and cells as the handles they were, read back only when the
// map is rebuilt from it. Of the darts it keeps only those of the volumes round the region's
// edges, the only ones a write can change; the darts there before are told from those the
// write makes by a mark they all carry, so the record costs what the split's neighbourhood
// costs, not what the model does.

#include "mesh3d/region_post_pass.h"
#include "mesh3d/region_splitter.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>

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

/// Loops over fewer items than this run on the writing thread alone: waking other threads
/// for them costs more than they take.
constexpr std::size_t kSerialBelow = 8192;

template <unsigned k>
HyperEntity* entityOf(MacroMap& map, MacroDart d) {
  auto a = map.attribute<k>(d);
  return a == nullptr ? nullptr : a->info().entity;
}

MicroNode* vertexNode(MacroMap& map, MacroDart d) {
  HyperEntity* v = entityOf<0>(map, d);
  return v && !v->nodes.empty() ? v->nodes.front() : nullptr;
}

/// Mesh vertices in the order of their indices; those are most often 0 to n-1, and the
/// vertices are then put in place by swaps, without sorting and without a second list.
template <class Handle>
void sortByIndex(std::vector<Handle>& vertices) {
  std::vector<bool> seen(vertices.size(), false);
  for (const Handle& v : vertices) {
    const auto i = static_cast<std::size_t>(v->index);
    if (i >= seen.size() || seen[i]) {
      std::sort(vertices.begin(), vertices.end(), [](const Handle& a, const Handle& b) { return a->index < b->index; });
      return;
    }
    seen[i] = true;
  }
  for (std::size_t i = 0; i < vertices.size(); ++i)
    while (static_cast<std::size_t>(vertices[i]->index) != i) std::swap(vertices[i], vertices[static_cast<std::size_t>(vertices[i]->index)]);
}

/// Values by ordered pairs of vertex indices, all filed before the first look-up: a sorted
/// list instead of a tree, the last value filed for a pair winning as a map's assignment does.
template <class T>
class PairTable {
public:
  using Key = std::pair<std::int32_t, std::int32_t>;
  void set(std::int32_t a, std::int32_t b, const T& value) { rows_.push_back({{a, b}, value}); }
  void sort() {
    std::stable_sort(rows_.begin(), rows_.end(), [](const Row& x, const Row& y) { return x.key < y.key; });
  }
  const T* find(std::int32_t a, std::int32_t b) const {
    const Key key{a, b};
    const auto after = std::upper_bound(rows_.begin(), rows_.end(), key, [](const Key& k, const Row& r) { return k < r.key; });
    return after == rows_.begin() || std::prev(after)->key != key ? nullptr : &std::prev(after)->value;
  }
  const T& at(std::int32_t a, std::int32_t b) const {
    if (const T* value = find(a, b)) return *value;
    throw std::out_of_range("map::at");
  }

private:
  struct Row {
    Key key;
    T value;
  };
  std::vector<Row> rows_;
};

/// The nodes of a mesh's vertices in the order of the vertices' indices.
template <class Handle, class Mesh>
std::vector<MicroNode*> nodesInOrder(Mesh& mesh) {
  std::vector<Handle> vertices;
  vertices.reserve(mesh.number_of_vertices());
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0) vertices.push_back(v);
  sortByIndex(vertices);
  std::vector<MicroNode*> nodes(vertices.size());
  for (std::size_t i = 0; i < vertices.size(); ++i) nodes[i] = vertices[i]->node;
  return nodes;
}

/// A face triangle and the region cell it closes, read while the faces are planned: the cell
/// and its index, whether it is an outer cell, and its part and copy when it is (read false
/// when they cannot be read, left to the serial pass). Filed for the write, the first met for
/// a cell (first) holds the hyper face and triangle that close it (the last met when several
/// do).
struct TriangleClosing {
  geom3d::HyperEntityN<2>* face = nullptr;
  Face triangle;
  Cell cell;
  Cell copy;
  std::int32_t index = -1;
  std::int32_t part = -1;
  std::int8_t slot = 0;
  bool first = false;
  bool outer = false;
  bool read = false;
};

/// The node after a dart's start along its hyper edge.
MicroNode* secondNode(MacroMap& map, MacroDart d) {
  HyperEntity* e = entityOf<1>(map, d);
  if (!e) return nullptr;
  if (e->nodes.empty()) return vertexNode(map, map.beta<1>(d));
  return map.info(d).direction < 0 ? e->nodes.back() : e->nodes.front();
}

}  // namespace

/// A boundary face of the region with the side the region sees, and its copy plan.
struct SplitWriter::FacePlan {
  geom3d::HyperEntityN<2>* face = nullptr;
  int side = 1;
  MacroDart dart;  // a dart of the face's cell inside the region
  bool divided = false;
  std::vector<std::unique_ptr<geom3d::Triangulation<2>>> pieces;
  /// Each piece's nodes in the order of its vertices' indices.
  std::vector<std::vector<MicroNode*>> pieceNodes;
  /// The triangles of each piece (of the face when it is not divided) and the cells they close.
  std::vector<std::vector<TriangleClosing>> closings;
  /// Of a divided face until its pieces' closings are filed: its triangles and their cells as
  /// read in its mesh's order, and by each piece triangle's index the place of the one it
  /// copies (-1 for an outer face), so the cells are read once.
  std::vector<TriangleClosing> faceClosings;
  std::vector<std::vector<std::int32_t>> copiedFrom;
  /// The pieces' boundary loops as vertices of F's mesh, in the direction of the region's
  /// darts, and the piece of each.
  std::vector<std::vector<FVertex>> loops;
  std::vector<std::size_t> loopPiece;
  /// The cut runs as vertex paths from the old boundary to the old boundary.
  std::vector<std::vector<FVertex>> cuts;
  /// Every directed loop edge (by its vertices' indices): its loop and place; every cut edge,
  /// both ways: its cut.
  PairTable<std::pair<std::size_t, std::size_t>> loopEdges;
  PairTable<std::size_t> cutEdgeOf;
  /// A cut closing on itself inside the face: the piece inside it has that loop alone, the
  /// piece outside reaches it from the old boundary by a bridge of mesh edges, so both
  /// pieces keep one cell of the map each.
  struct Ring {
    std::vector<FVertex> loop;    // the inner piece's loop, from the bridge's end
    std::vector<FVertex> bridge;  // from the old boundary to the loop
    std::size_t outerLoop = 0;    // the outer piece's loop that the bridge leaves
  };
  std::vector<Ring> rings;
};

class SplitWriter::Impl {
public:
  Impl(geom3d::Model& model, geom3d::HyperEntityN<3>& region, RegionSplitter& splitter)
      : hyper_(model.hyperModel()), map_(hyper_.map()), region_(region), splitter_(splitter) {}
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;
  /// A record kept for a write that did not follow lets its mark go; the map is as it was.
  ~Impl() {
    try {
      releaseOldDarts();
    } catch (...) {
    }
  }

  void check();
  void write();
  std::function<void(const std::string&)> afterStep;
  bool damaged_ = false;

private:
  /// Whether the record for the undo is kept already (by check).
  bool saved_ = false;
  void writeAll();
  /// Keeps the record for the undo: started (the entity counts), then the darts that may
  /// change (the only part that uses the map's marks) and the rest (cells, nodes), which
  /// may run beside each other and beside the faces' planning.
  void save();
  void startRecord();
  void saveDarts();
  void saveRest();
  /// Lets the darts there before the write go unmarked again, once it has held.
  void releaseOldDarts();
  /// Keeps a hyper edge's nodes for the undo before the write first divides it.
  void keepEdgeNodes(HyperEntity* edge);
  void undo();
  void step(const std::string& name) {
    if (afterStep) afterStep(name);
  }
  void swapMeshes(geom3d::Triangulation<2>& a, geom3d::Triangulation<2>& b) {
    a.swapContents(b);
    undo_.swapped2.emplace_back(&a, &b);
  }
  void swapMeshes(geom3d::Triangulation<3>& a, geom3d::Triangulation<3>& b) {
    a.swapContents(b);
    undo_.swapped3.emplace_back(&a, &b);
  }
  void setSlot(const Face& t, int slot, const Cell& c) {
    undo_.slots.emplace_back(t, slot, t->cells[static_cast<std::size_t>(slot)]);
    t->cells[static_cast<std::size_t>(slot)] = c;
  }
  void planFace(FacePlan& plan);
  void divideFace(FacePlan& plan);
  MacroDart dartAlong(const MicroNode* a, const MicroNode* b, const HyperEntity* face, const HyperEntity* volume, const char* what);
  void insertInterface(const RegionSplitter::Interface& in);
  geom3d::HyperEntityN<2>* newFace(geom3d::HyperEntityN<2>& like);
  MacroDart joinLoops(MacroDart da, MacroDart db);
  void insertRing(FacePlan& plan, const FacePlan::Ring& ring);
  /// A piece's vertex (by its index) -> the vertex of the face's mesh it copies.
  using Sources = std::vector<FVertex>;
  void openAlong(geom3d::Triangulation<2>& mesh, const std::vector<FVertex>& path, Sources& sourceOf);
  static void splitPinches(geom3d::Triangulation<2>& mesh, Sources& sourceOf);
  void planRings(FacePlan& plan, std::vector<std::set<std::int32_t>>& ringSets, const std::vector<Face>& triangles,
                 const std::vector<std::int32_t>& pieceOf, const std::vector<FVertex>& byIndex, std::vector<Sources>& sourceOf);
  /// Gives the nodes no entity owns yet to an entity, in order.
  static void giveUnowned(const std::vector<MicroNode*>& nodes, HyperEntity& to);
  /// Reads the parts' and the interfaces' nodes in order, unless check has.
  void readNodeOrders();
  /// The nodes of every part and interface mesh in the order of their vertices' indices.
  std::vector<std::vector<MicroNode*>> partNodes_, interfaceNodes_;
  bool nodeOrdersRead_ = false;

  geom3d::HyperModel& hyper_;
  MacroMap& map_;
  geom3d::HyperEntityN<3>& region_;
  RegionSplitter& splitter_;
  std::vector<FacePlan> faces_;
  /// The region side of every boundary hyper face, divided pieces included.
  std::map<const HyperEntity*, int> sideOf_;
  using Closing = TriangleClosing;
  /// The boundary faces' triangles in order, and by region cell index the place of the
  /// first that closes it (-1 for none).
  std::vector<Closing> closings_;
  std::vector<std::int32_t> closingAt_;
  /// Every boundary hyper face's triangles as planned, by the entity that holds them now.
  std::map<const HyperEntity*, std::vector<Closing>*> closingsOf_;
  /// Files the closings of a face's triangles, unless its planning has; a piece's triangles
  /// take what was read for those they copy.
  void readClosings(FacePlan& plan);
  /// One triangle's closing, its cell's part given when read already.
  void readClosing(Closing& at, const Face& t, std::int8_t slot, const std::int32_t* part) const;
  const HyperEntity* closingFace(std::int32_t cellIndex) const {
    const std::int32_t at = closingAt_.at(static_cast<std::size_t>(cellIndex));
    return at < 0 ? nullptr : closings_[static_cast<std::size_t>(at)].face;
  }
  /// What undoes a write: the darts the write may change (links, bytes and cells, as the
  /// handles they were then; every other dart there before is as it was, and carries the mark
  /// of the darts there before), every cell's entity and dart, the entity counts, the cells of
  /// the entities the write may change (the volumes and the region's boundary faces; every
  /// other entity keeps its darts), the node lists of the entities the write may change, and
  /// the meshes swapped and triangle slots set since, in order.
  struct Undo {
    using Attribute = MacroMap::Attribute_handle<0>::type;
    struct DartRecord {
      MacroDart dart;
      std::array<MacroDart, 4> beta{};
      std::array<Attribute, 4> cell{};
      geom3d::MacroDartInfo info;
    };
    struct CellRecord {
      Attribute cell;
      MacroDart dart;
      geom3d::MacroCellInfo info;
    };
    std::vector<DartRecord> darts;
    /// The mark of the darts there before the write (none when not reserved), and their count.
    MacroMap::size_type oldMark = MacroMap::NB_MARKS;
    std::size_t oldDarts = 0;
    std::array<std::vector<CellRecord>, 4> mapCells;
    std::array<std::size_t, 4> counts{};
    /// Lists of many entities end to end, each entity's from its start to the next one's:
    /// one copy for all of them instead of a vector each.
    template <class T>
    struct Lists {
      std::vector<HyperEntity*> entities;
      std::vector<std::size_t> starts{0};
      std::vector<T> items;
      void keep(HyperEntity* e, const std::vector<T>& list) {
        entities.push_back(e);
        items.insert(items.end(), list.begin(), list.end());
        starts.push_back(items.size());
      }
      std::span<T> of(std::size_t i) { return {items.data() + starts[i], starts[i + 1] - starts[i]}; }
      void clear() {
        entities.clear();
        starts.assign(1, 0);
        items.clear();
      }
    };
    Lists<MacroDart> cells;
    Lists<MicroNode*> nodes;
    std::set<const HyperEntity*> keptEdges;
    std::vector<std::pair<geom3d::Triangulation<2>*, geom3d::Triangulation<2>*>> swapped2;
    std::vector<std::pair<geom3d::Triangulation<3>*, geom3d::Triangulation<3>*>> swapped3;
    std::vector<std::tuple<Face, int, Cell>> slots;
    void clear() {
      darts.clear();
      for (auto& c : mapCells) c.clear();
      cells.clear();
      nodes.clear();
      keptEdges.clear();
      swapped2.clear();
      swapped3.clear();
      slots.clear();
    }
  } undo_;
};

void SplitWriter::Impl::readNodeOrders() {
  const auto& parts = splitter_.parts();
  const auto& interfaces = splitter_.interfaces();
  partNodes_.assign(parts.size(), {});
  interfaceNodes_.assign(interfaces.size(), {});
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(std::size_t(0), parts.size() + interfaces.size(), [&](std::size_t i) {
      if (i < parts.size()) partNodes_[i] = nodesInOrder<geom3d::Tds3::Vertex_handle>(*parts[i].mesh);
      else interfaceNodes_[i - parts.size()] = nodesInOrder<FVertex>(*interfaces[i - parts.size()].surface);
    });
  });
  nodeOrdersRead_ = true;
}

void SplitWriter::Impl::readClosing(Closing& at, const Face& t, std::int8_t slot, const std::int32_t* part) const {
  at.triangle = t;
  at.slot = slot;
  at.cell = t->cells[static_cast<std::size_t>(slot)];
  at.index = at.cell->index;
  at.outer = at.cell->vertex(3)->index < 0;
  if (!at.outer) return;
  try {
    at.part = part ? *part : splitter_.partOf(at.cell);
    at.copy = splitter_.copyOf(at.cell);
    at.read = true;
  } catch (...) {
  }
}

void SplitWriter::Impl::readClosings(FacePlan& plan) {
  if (!plan.closings.empty()) return;
  const auto slot = static_cast<std::int8_t>(plan.side == 1 ? 1 : 0);
  const auto read = [&](geom3d::Triangulation<2>& mesh, std::vector<Closing>& out, const std::vector<std::int32_t>* from) {
    out.reserve(mesh.number_of_faces());
    for (auto t = mesh.faces_begin(); t != mesh.faces_end(); ++t) {
      if (t->vertex(2)->index < 0) continue;
      // A piece's triangle carries the cells of the face triangle it copies, read already.
      const auto i = static_cast<std::size_t>(t->index);
      if (from && i < from->size() && (*from)[i] >= 0) {
        out.push_back(plan.faceClosings[static_cast<std::size_t>((*from)[i])]);
        out.back().triangle = t;
        continue;
      }
      readClosing(out.emplace_back(), t, slot, nullptr);
    }
  };
  if (!plan.divided) {
    plan.closings.resize(1);
    read(plan.face->mesh, plan.closings[0], nullptr);
    return;
  }
  plan.closings.resize(plan.pieces.size());
  const bool copied = plan.copiedFrom.size() == plan.pieces.size();
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) read(*plan.pieces[p], plan.closings[p], copied ? &plan.copiedFrom[p] : nullptr);
  plan.faceClosings = {};
  plan.copiedFrom = {};
}

void SplitWriter::Impl::check() {
  if (splitter_.parts().size() < 2) fail("the split leaves a single part");
  // The boundary faces, each once, with the side the region sees.
  std::set<const HyperEntity*> seen;
  std::vector<MacroDart> darts;
  for (MacroDart cell : region_.cells)
    for (auto d = map_.darts_of_cell<3>(cell).begin(); d != map_.darts_of_cell<3>(cell).end(); ++d) darts.push_back(d);
  for (MacroDart d : darts) {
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
  // The faces are planned side by side: each plan reads the map, the splitter and its own
  // face's mesh only. The first failure in the faces' order is the one reported, as when they
  // are planned one by one. The record for the undo is kept meanwhile: the planning reads no
  // dart's marks, the record alone uses them, and the rest of it reads the map and the
  // entities only. The isolation keeps the waiting writer off the volumes being
  // prepared. The parts' and interfaces' nodes are put in order meanwhile too.
  // One loop does all of it, one face or part of the record a task: the largest faces first,
  // so the writing thread starts on the largest at once and none is left to last, and the
  // record's parts after the faces, where the other threads take work first.
  std::vector<std::exception_ptr> failed(faces_.size());
  std::vector<std::size_t> order(faces_.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return faces_[a].face->mesh.number_of_faces() > faces_[b].face->mesh.number_of_faces();
  });
  startRecord();
  const std::size_t jobs = order.size() + 3;
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(
        tbb::blocked_range<std::size_t>(0, jobs, 1),
        [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t k = r.begin(); k != r.end(); ++k) {
            if (k == jobs - 3) {
              saveDarts();
            } else if (k == jobs - 2) {
              saveRest();
            } else if (k == jobs - 1) {
              readNodeOrders();
            } else {
              const std::size_t i = order[k];
              try {
                planFace(faces_[i]);
                readClosings(faces_[i]);
              } catch (...) {
                failed[i] = std::current_exception();
              }
            }
          }
        },
        tbb::simple_partitioner());
  });
  for (const std::exception_ptr& e : failed)
    if (e) std::rethrow_exception(e);
}

void SplitWriter::Impl::planFace(FacePlan& plan) {
  auto& mesh = plan.face->mesh;
  const int slot = plan.side == 1 ? 1 : 0;
  const auto partAt = [&](Face t) {
    const Cell c = t->cells[static_cast<std::size_t>(slot)];
    if (c == Cell()) fail("a face triangle has no cell in the region");
    const std::int32_t part = splitter_.partOf(c);
    if (part < 0) fail("a face triangle's cell lies in no part");
    return part;
  };
  // The triangles with their indices and parts, read in the mesh's order, and the cells they
  // close with them (the closings, of the face's own triangles until the face is divided). A
  // face whose triangles all lie in one part is not divided and needs them in no other order;
  // where a triangle's part cannot be read, the parts are read again in index order, so the
  // failure reported is the first in that order.
  struct Keyed {
    std::int32_t index;
    std::int32_t part;
    Face face;
    std::size_t read;  // its place in the mesh's order
  };
  std::vector<Keyed> keyed;
  keyed.reserve(mesh.number_of_faces());
  std::vector<Closing> closings;
  closings.reserve(mesh.number_of_faces());
  bool readable = true, several = false;
  // The cells lie in the region's mesh, far apart in memory: each is fetched some triangles
  // ahead of its reading, and its outer vertex a few after that.
  std::vector<Face> inOrder;
  inOrder.reserve(mesh.number_of_faces());
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f)
    if (f->vertex(2)->index >= 0) inOrder.push_back(f);
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < inOrder.size(); ++i) {
    if (i + kAhead < inOrder.size()) {
      const Cell c = inOrder[i + kAhead]->cells[static_cast<std::size_t>(slot)];
      if (c != Cell()) {
        __builtin_prefetch(&*c);
        __builtin_prefetch(&c->index);
      }
    }
    if (i + kAhead / 2 < inOrder.size()) {
      const Cell c = inOrder[i + kAhead / 2]->cells[static_cast<std::size_t>(slot)];
      if (c != Cell()) __builtin_prefetch(&c->vertex(3)->index);
    }
    const Face f = inOrder[i];
    std::int32_t part = -1;
    const Cell c = f->cells[static_cast<std::size_t>(slot)];
    bool threw = c == Cell();
    if (!threw) {
      try {
        part = splitter_.partOf(c);
      } catch (...) {
        part = -1;
        threw = true;
      }
      readClosing(closings.emplace_back(), f, static_cast<std::int8_t>(slot), threw ? nullptr : &part);
    }
    readable = readable && part >= 0;
    several = several || (!keyed.empty() && part != keyed.front().part);
    keyed.push_back({f->index, part, f, keyed.size()});
  }
  // A triangle without a cell fails below; until then the closings are those of every triangle.
  const bool closed = closings.size() == keyed.size();
  if (readable && !several) {
    if (closed) plan.closings.push_back(std::move(closings));
    return;
  }
  // Sorting the keys alone puts them in the order a sort of the triangles by index would.
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.index < b.index; });
  std::vector<Face> triangles(keyed.size());
  std::vector<std::int32_t> partOf(keyed.size());
  std::vector<std::size_t> readAt(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    triangles[i] = keyed[i].face;
    partOf[i] = keyed[i].part;
    readAt[i] = keyed[i].read;
  }
  keyed.clear();
  keyed.shrink_to_fit();
  if (!readable) {
    several = false;
    for (std::size_t i = 0; i < triangles.size(); ++i) {
      partOf[i] = partAt(triangles[i]);
      several = several || partOf[i] != partOf[0];
    }
  }
  if (!several) {
    if (closed) plan.closings.push_back(std::move(closings));
    return;
  }
  plan.divided = true;
  if (closed) plan.faceClosings = std::move(closings);
  // Every triangle by its place in the sorted list, found through its index; through a hash
  // map only if the indices repeat.
  bool distinct = triangles.front()->index >= 0;
  for (std::size_t i = 1; i < triangles.size() && distinct; ++i) distinct = triangles[i]->index != triangles[i - 1]->index;
  std::vector<std::int32_t> placeByIndex;
  std::unordered_map<Face, std::int32_t> placeByFace;
  if (distinct) {
    placeByIndex.assign(static_cast<std::size_t>(triangles.back()->index) + 1, -1);
    for (std::size_t i = 0; i < triangles.size(); ++i) placeByIndex[static_cast<std::size_t>(triangles[i]->index)] = static_cast<std::int32_t>(i);
  } else {
    for (std::size_t i = 0; i < triangles.size(); ++i) placeByFace.emplace(triangles[i], static_cast<std::int32_t>(i));
  }
  const auto placeOf = [&](const Face& f) {
    return static_cast<std::size_t>(distinct ? placeByIndex.at(static_cast<std::size_t>(f->index)) : placeByFace.at(f));
  };
  std::int32_t largest = -1;
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v) largest = std::max(largest, v->index);
  std::vector<FVertex> byIndex(static_cast<std::size_t>(largest + 1));
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0 && static_cast<std::size_t>(v->index) < byIndex.size()) byIndex[static_cast<std::size_t>(v->index)] = v;
  // The pieces: triangles joined across edges whose triangles lie in the same part. Loops
  // and cuts are kept as vertices of F's mesh, so the two sides of a seam stay apart.
  std::vector<std::int32_t> pieceOf(triangles.size(), -1);
  std::vector<Face> copyOf(triangles.size());
  std::vector<Sources> sourceOf;
  // A vertex of F's mesh (by index) -> its copy in the piece last marked beside it.
  std::vector<FVertex> vertexMap(byIndex.size());
  std::vector<std::int32_t> vertexPiece(byIndex.size(), -1);
  // Filed as met, then sorted with the repeats dropped.
  std::vector<std::pair<std::int32_t, std::int32_t>> cutEdges;
  for (std::size_t s = 0; s < triangles.size(); ++s) {
    if (pieceOf[s] >= 0) continue;
    const Face start = triangles[s];
    const auto piece = static_cast<std::int32_t>(plan.pieces.size());
    plan.pieces.push_back(std::make_unique<geom3d::Triangulation<2>>());
    auto& out = *plan.pieces.back();
    out.set_dimension(2);
    Sources& sources = sourceOf.emplace_back();
    std::vector<std::int32_t>& from = plan.copiedFrom.emplace_back();
    const std::int32_t part = partOf[s];
    const auto copy = [&](const Face& f, std::size_t at) {
      const Face g = out.create_face();
      g->index = static_cast<std::int32_t>(out.number_of_faces() - 1);
      g->cells = f->cells;
      if (closed) {
        from.resize(static_cast<std::size_t>(g->index) + 1, -1);
        from.back() = static_cast<std::int32_t>(readAt[at]);
      }
      for (int k = 0; k < 3; ++k) {
        const FVertex v = f->vertex(k);
        const auto vi = static_cast<std::size_t>(v->index);
        if (v->index < 0 || vi >= byIndex.size() || byIndex[vi] != v) fail("a face triangle's vertex is out of place");
        FVertex& w = vertexMap[vi];
        if (vertexPiece[vi] != piece) {
          vertexPiece[vi] = piece;
          w = out.create_vertex();
          w->node = v->node;
          w->index = static_cast<std::int32_t>(out.number_of_vertices() - 1);
          w->set_face(g);
          sources.push_back(v);
        }
        g->set_vertex(k, w);
      }
      pieceOf[at] = piece;
      copyOf[at] = g;
      return g;
    };
    copy(start, s);
    std::vector<std::size_t> stack{s};
    while (!stack.empty()) {
      const std::size_t fi = stack.back();
      stack.pop_back();
      const Face f = triangles[fi];
      const Face g = copyOf[fi];
      for (int i = 0; i < 3; ++i) {
        const Face n = f->neighbor(i);
        const bool real = n->vertex(2)->index >= 0;
        const std::size_t ni = real ? placeOf(n) : 0;
        if (real && partOf[ni] == part) {
          if (copyOf[ni] != Face()) {
            g->set_neighbor(i, copyOf[ni]);
          } else {
            g->set_neighbor(i, copy(n, ni));
            stack.push_back(ni);
          }
          continue;
        }
        // The piece ends at this edge: at the old boundary or at a cut.
        const Face e = out.create_face();
        e->index = static_cast<std::int32_t>(out.number_of_faces() - 1);
        e->set_vertices(g->vertex((i + 2) % 3), g->vertex((i + 1) % 3), FVertex());
        e->set_neighbor(2, g);
        g->set_neighbor(i, e);
        if (real) cutEdges.emplace_back(f->vertex((i + 2) % 3)->index, f->vertex((i + 1) % 3)->index);
      }
    }
    RegionSplitter::closeSurface(out);
    splitPinches(out, sources);
  }
  std::sort(cutEdges.begin(), cutEdges.end());
  cutEdges.erase(std::unique(cutEdges.begin(), cutEdges.end()), cutEdges.end());
  // Which way the region's darts run round the mesh's loops, judged at a dart whose edge is
  // met in one direction only (a seam is met in both).
  std::vector<NodePair> boundaryEdges;
  for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f)
    if (f->vertex(2)->index < 0) boundaryEdges.emplace_back(f->vertex(0)->node, f->vertex(1)->node);
  std::sort(boundaryEdges.begin(), boundaryEdges.end());
  int sense = 0;
  MacroDart d = plan.dart;
  for (std::size_t k = 0; k <= map_.number_of_darts() && sense == 0; ++k, d = map_.beta<1>(d)) {
    const NodePair forward{vertexNode(map_, d), secondNode(map_, d)}, backward{forward.second, forward.first};
    const bool f = std::binary_search(boundaryEdges.begin(), boundaryEdges.end(), forward);
    const bool b = std::binary_search(boundaryEdges.begin(), boundaryEdges.end(), backward);
    if (f != b) sense = f ? 1 : -1;
    if (k > 0 && d == plan.dart) break;
  }
  // A face bounded only by seams meets every edge both ways; its mesh then follows the
  // face stage's rule: the boundary runs against the darts on the face's side +1.
  if (sense == 0) sense = -plan.side;
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    auto& piece = plan.pieces[p];
    std::set<FVertex> once;
    for (const FVertex& outer : piece->outerVertices) {
      std::vector<FVertex> loop;
      const Face start = outer->face();
      Face at = start;
      do {
        const FVertex v = sourceOf[p].at(static_cast<std::size_t>(at->vertex(0)->index));
        loop.push_back(v);
        if (!once.insert(at->vertex(0)).second) fail("a face piece's boundary passes a mesh vertex twice");
        at = at->neighbor(0);
      } while (at != start && loop.size() <= piece->number_of_faces());
      if (sense < 0) std::reverse(loop.begin(), loop.end());
      plan.loops.push_back(std::move(loop));
      plan.loopPiece.push_back(p);
    }
  }
  // The cuts: runs of cut edges between vertices on the old boundary. Every node on a cut
  // with the nodes it is linked to, both in ascending order: runs of the sorted cut edges.
  struct Links {
    std::int32_t node;
    std::span<const std::int32_t> to;
    std::size_t size() const { return to.size(); }
    std::int32_t operator[](std::size_t i) const { return to[i]; }
    auto begin() const { return to.begin(); }
    auto end() const { return to.end(); }
  };
  std::vector<std::int32_t> linkTo(cutEdges.size());
  std::vector<Links> links;
  for (std::size_t i = 0, j = 0; i < cutEdges.size(); i = j) {
    for (j = i; j < cutEdges.size() && cutEdges[j].first == cutEdges[i].first; ++j) linkTo[j] = cutEdges[j].second;
    links.push_back({cutEdges[i].first, std::span<const std::int32_t>(linkTo.data() + i, j - i)});
  }
  const auto linksOf = [&](std::int32_t v) -> const Links& {
    const auto at = std::lower_bound(links.begin(), links.end(), v, [](const Links& l, std::int32_t x) { return l.node < x; });
    if (at == links.end() || at->node != v) fail("a cut does not end");
    return *at;
  };
  const auto onBoundary = [&](std::int32_t v) {
    const MicroNode* n = byIndex.at(static_cast<std::size_t>(v))->node;
    return n->owner && n->owner->dimension < 2;
  };
  for (const auto& [v, l] : links) {
    const MicroNode* n = byIndex.at(static_cast<std::size_t>(v))->node;
    if (!onBoundary(v) && l.size() != 2) fail("cuts cross inside a face");
    if (!onBoundary(v) && n->owner != plan.face) fail("a cut runs through a node of another entity");
    if (onBoundary(v) && n->owner->dimension == 1 && (n->owner->cells.empty() || n->index >= n->owner->nodes.size()))
      fail("a cut ends on an edge node out of place");
  }
  // The cut edges walked, either way: flags by the edge's place among the cut edges' keys.
  std::vector<std::pair<std::int32_t, std::int32_t>> keys;
  keys.reserve(cutEdges.size());
  for (const auto& [a, b] : cutEdges) keys.emplace_back(std::min(a, b), std::max(a, b));
  std::sort(keys.begin(), keys.end());
  keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
  struct Used {
    const std::vector<std::pair<std::int32_t, std::int32_t>>& keys;
    std::vector<char> flags;
    std::size_t marked = 0;
    std::size_t at(std::int32_t a, std::int32_t b) const {
      return static_cast<std::size_t>(std::lower_bound(keys.begin(), keys.end(), std::make_pair(std::min(a, b), std::max(a, b))) - keys.begin());
    }
    bool count(std::int32_t a, std::int32_t b) const { return flags[at(a, b)] != 0; }
    void insert(std::int32_t a, std::int32_t b) {
      char& f = flags[at(a, b)];
      marked += f == 0;
      f = 1;
    }
    std::size_t size() const { return marked; }
  } used{keys, std::vector<char>(keys.size() + 1, 0)};
  for (const auto& [a, l] : links) {
    if (!onBoundary(a)) continue;
    for (const std::int32_t next : l) {
      if (used.count(a, next)) continue;
      std::vector<FVertex> run{byIndex[static_cast<std::size_t>(a)]};
      std::int32_t prev = a, at = next;
      used.insert(a, next);
      while (!onBoundary(at)) {
        run.push_back(byIndex[static_cast<std::size_t>(at)]);
        const auto& out = linksOf(at);
        const std::int32_t step = out[0] == prev ? out[1] : out[0];
        if (used.count(at, step) || run.size() > cutEdges.size() + 1) fail("a cut does not end");
        used.insert(at, step);
        prev = at;
        at = step;
      }
      run.push_back(byIndex[static_cast<std::size_t>(at)]);
      if (run.front() == run.back()) fail("a cut returns to its start");
      plan.cuts.push_back(std::move(run));
    }
  }
  // What is left are cuts closing on themselves, every node on two cut edges.
  std::vector<std::set<std::int32_t>> ringSets;
  for (const auto& [a, l] : links) {
    if (onBoundary(a) || used.count(a, l[0])) continue;
    std::set<std::int32_t> ring{a};
    std::int32_t prev = a, at = l[0];
    used.insert(a, at);
    while (at != a) {
      if (!ring.insert(at).second) fail("a closed cut crosses itself");
      const auto& out = linksOf(at);
      const std::int32_t step = out[0] == prev ? out[1] : out[0];
      used.insert(at, step);
      prev = at;
      at = step;
    }
    ringSets.push_back(std::move(ring));
  }
  if (used.size() * 2 != cutEdges.size()) fail("a closed cut inside a face is not divided");
  planRings(plan, ringSets, triangles, pieceOf, byIndex, sourceOf);
  for (const auto& piece : plan.pieces) plan.pieceNodes.push_back(nodesInOrder<FVertex>(*piece));
  for (std::size_t p = 0; p < plan.loops.size(); ++p) {
    const auto& loop = plan.loops[p];
    for (std::size_t i = 0; i < loop.size(); ++i) plan.loopEdges.set(loop[i]->index, loop[(i + 1) % loop.size()]->index, {p, i});
  }
  plan.loopEdges.sort();
  for (std::size_t c = 0; c < plan.cuts.size(); ++c)
    for (std::size_t i = 0; i + 1 < plan.cuts[c].size(); ++i) {
      plan.cutEdgeOf.set(plan.cuts[c][i]->index, plan.cuts[c][i + 1]->index, c);
      plan.cutEdgeOf.set(plan.cuts[c][i + 1]->index, plan.cuts[c][i]->index, c);
    }
  plan.cutEdgeOf.sort();
}

/// Where a piece's boundary passes one vertex twice (two fans of the piece meet there only),
/// the vertex is split: every passage after the first gets a vertex of its own with the same
/// node, for the fan of triangles between its two boundary edges.
void SplitWriter::Impl::splitPinches(geom3d::Triangulation<2>& mesh, Sources& sourceOf) {
  const std::size_t bound = mesh.number_of_faces() + 1;
  std::set<FVertex> passed;
  for (const FVertex& outer : mesh.outerVertices) {
    const Face start = outer->face();
    Face at = start;
    std::size_t steps = 0;
    do {
      if (++steps > bound) fail("a face piece's boundary loop does not close");
      const FVertex v = at->vertex(0);
      if (!passed.insert(v).second) {
        const FVertex w = mesh.create_vertex();
        w->node = v->node;
        w->index = static_cast<std::int32_t>(mesh.number_of_vertices() - 1 - mesh.outerVertices.size());
        w->set_face(at);
        if (static_cast<std::size_t>(w->index) != sourceOf.size()) fail("a face piece's vertices are out of order");
        sourceOf.push_back(sourceOf.at(static_cast<std::size_t>(v->index)));
        // The fan: from this outer face to the one before it, then through the triangles
        // round the vertex back to this face.
        Face from = at, f = at->neighbor(1);
        at->set_vertex(0, w);
        std::size_t turns = 0;
        while (f != at) {
          if (++turns > bound || f == Face()) fail("a face piece's triangles do not turn round a vertex");
          int k = 0;
          while (k < 3 && f->vertex(k) != v) ++k;
          if (k == 3) fail("a face piece's triangles do not turn round a vertex");
          f->set_vertex(k, w);
          const Face a = f->neighbor((k + 1) % 3), b = f->neighbor((k + 2) % 3);
          const Face next = a == from ? b : a;
          from = f;
          f = next;
        }
        // The vertex keeps a face of its first fan.
        if (v->face()->has_vertex(w)) {
          Face g = start;
          for (std::size_t k = 0; k < bound && g->vertex(0) != v; ++k) g = g->neighbor(0);
          v->set_face(g);
        }
        passed.insert(w);
      }
      at = at->neighbor(0);
    } while (at != start);
  }
}

/// Cuts a face mesh open along a path of its edges from one boundary loop to another: every
/// vertex of the path gets a second vertex (same node) for the triangles on the path's right,
/// and the loops are closed again as one.
void SplitWriter::Impl::openAlong(geom3d::Triangulation<2>& mesh, const std::vector<FVertex>& path,
                                  Sources& sourceOf) {
  const auto isOuter = [](const Face& f) { return f->vertex(2) == FVertex() || f->vertex(2)->index < 0; };
  const auto at = [](const Face& f, const FVertex& v) {
    for (int k = 0; k < 3; ++k)
      if (f->vertex(k) == v) return k;
    fail("a bridge leaves its triangles");
  };
  std::set<std::pair<FVertex, FVertex>> onPath;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) onPath.insert({std::min(path[i], path[i + 1]), std::max(path[i], path[i + 1])});
  // The triangles on both sides of every edge of the path.
  std::vector<std::pair<Face, Face>> sides;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    Face left, right;
    for (auto f = mesh.faces_begin(); f != mesh.faces_end(); ++f) {
      if (isOuter(f) || !f->has_vertex(path[i]) || !f->has_vertex(path[i + 1])) continue;
      const int a = at(f, path[i]);
      (f->vertex((a + 1) % 3) == path[i + 1] ? left : right) = f;
    }
    if (left == Face() || right == Face()) fail("a bridge runs along a boundary");
    sides.emplace_back(left, right);
  }
  // Each vertex of the path: the fan on the right, from the path's edge round to the next
  // edge of the path or to the boundary.
  const std::size_t bound = mesh.number_of_faces() + 1;
  std::vector<std::vector<Face>> fans(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    const FVertex v = path[i];
    // The last vertex's right triangle has the path's edge after it: its fan turns the other
    // way, from that edge round to the boundary.
    const bool last = i + 1 == path.size();
    Face t = last ? sides[i - 1].second : sides[i].second;
    for (std::size_t step = 0;; ++step) {
      if (step > bound) fail("a bridge's vertex is not surrounded");
      fans[i].push_back(t);
      const int a = at(t, v);
      const FVertex x = t->vertex((a + (last ? 2 : 1)) % 3);
      if (onPath.count({std::min(v, x), std::max(v, x)})) break;
      const Face n = t->neighbor((a + (last ? 1 : 2)) % 3);
      if (n == Face() || isOuter(n)) break;
      t = n;
    }
  }
  for (std::size_t i = 0; i < path.size(); ++i) {
    const FVertex w = mesh.create_vertex();
    w->node = path[i]->node;
    w->index = static_cast<std::int32_t>(mesh.number_of_vertices() - 1 - mesh.outerVertices.size());
    w->set_face(fans[i].front());
    if (static_cast<std::size_t>(w->index) != sourceOf.size()) fail("a face piece's vertices are out of order");
    sourceOf.push_back(sourceOf.at(static_cast<std::size_t>(path[i]->index)));
    for (const Face& t : fans[i]) t->set_vertex(at(t, path[i]), w);
  }
  // New outer faces on both sides of the path; every outer face re-read from its triangle.
  for (const auto& [left, right] : sides)
    for (const Face& g : {left, right}) {
      const Face other = g == left ? right : left;
      int i = -1;
      for (int k = 0; k < 3; ++k)
        if (g->neighbor(k) == other) i = k;
      if (i < 0) fail("a bridge's triangles are not neighbours");
      const Face e = mesh.create_face();
      e->index = static_cast<std::int32_t>(mesh.number_of_faces() - 1);
      e->set_vertices(g->vertex((i + 2) % 3), g->vertex((i + 1) % 3), FVertex());
      e->set_neighbor(2, g);
      g->set_neighbor(i, e);
    }
  for (const FVertex& outer : mesh.outerVertices) mesh.delete_vertex(outer);
  mesh.outerVertices.clear();
  for (auto e = mesh.faces_begin(); e != mesh.faces_end(); ++e) {
    if (!isOuter(e)) continue;
    const Face g = e->neighbor(2);
    int i = -1;
    for (int k = 0; k < 3; ++k)
      if (g->neighbor(k) == e) i = k;
    e->set_vertices(g->vertex((i + 2) % 3), g->vertex((i + 1) % 3), FVertex());
    e->set_neighbor(0, Face());
    e->set_neighbor(1, Face());
  }
  RegionSplitter::closeSurface(mesh);
  if (mesh.outerVertices.size() != 1) fail("a bridge does not join two loops");
}

void SplitWriter::Impl::planRings(FacePlan& plan, std::vector<std::set<std::int32_t>>& ringSets,
                                  const std::vector<Face>& triangles, const std::vector<std::int32_t>& pieceOf,
                                  const std::vector<FVertex>& byIndex, std::vector<Sources>& sourceOf) {
  if (ringSets.empty()) return;
  std::vector<std::size_t> loopsOf(plan.pieces.size(), 0);
  for (std::size_t p : plan.loopPiece) ++loopsOf[p];
  std::set<std::int32_t> onLoop;
  for (const auto& loop : plan.loops)
    for (const FVertex& v : loop) onLoop.insert(v->index);
  for (const auto& set : ringSets) {
    // The two loops along the ring, one in each piece beside it.
    std::vector<std::size_t> along;
    for (std::size_t k = 0; k < plan.loops.size(); ++k)
      if (plan.loops[k].size() == set.size() && set.count(plan.loops[k].front()->index)) along.push_back(k);
    if (along.size() != 2) fail("a closed cut inside a face does not part two pieces");
    // The bridge: the fewest mesh edges through the outer piece from the ring to a node of
    // the old boundary on another of its loops, passing only nodes inside the piece. A piece
    // with the ring as its only loop lies inside; when both have other loops (the ring runs
    // round a hole), the bridge goes through whichever reaches the old boundary.
    const auto bridgeThrough = [&](std::size_t piece, std::map<std::int32_t, std::int32_t>& from) {
      std::map<std::int32_t, std::set<std::int32_t>> adjacent;
      for (std::size_t t = 0; t < triangles.size(); ++t) {
        if (static_cast<std::size_t>(pieceOf[t]) != piece) continue;
        const Face& f = triangles[t];
        for (int i = 0; i < 3; ++i) adjacent[f->vertex(i)->index].insert(f->vertex((i + 1) % 3)->index);
        for (int i = 0; i < 3; ++i) adjacent[f->vertex((i + 1) % 3)->index].insert(f->vertex(i)->index);
      }
      from.clear();
      std::vector<std::int32_t> queue(set.begin(), set.end());
      for (std::int32_t v : queue) from[v] = -1;
      for (std::size_t q = 0; q < queue.size(); ++q)
        for (std::int32_t n : adjacent[queue[q]]) {
          if (from.count(n)) continue;
          const MicroNode* node = byIndex.at(static_cast<std::size_t>(n))->node;
          const bool boundary = node->owner && node->owner->dimension < 2;
          if (onLoop.count(n) && !boundary) continue;
          if (!onLoop.count(n) && node->owner != plan.face) continue;
          from[n] = queue[q];
          if (boundary) return n;
          queue.push_back(n);
        }
      return -1;
    };
    std::size_t inner = along[0], outer = along[1];
    if (loopsOf[plan.loopPiece[outer]] == 1) std::swap(inner, outer);
    if (loopsOf[plan.loopPiece[outer]] == 1) fail("a closed cut inside a face parts two pieces without other loops");
    std::map<std::int32_t, std::int32_t> from;
    std::int32_t end = bridgeThrough(plan.loopPiece[outer], from);
    if (end < 0 && loopsOf[plan.loopPiece[inner]] > 1) {
      std::swap(inner, outer);
      end = bridgeThrough(plan.loopPiece[outer], from);
    }
    if (end < 0) fail("a closed cut inside a face cannot be reached from its boundary");
    const std::size_t piece = plan.loopPiece[outer];
    FacePlan::Ring ring;
    for (std::int32_t v = end; v >= 0; v = from.at(v)) ring.bridge.push_back(byIndex.at(static_cast<std::size_t>(v)));
    for (std::size_t k = 0; k < plan.loops.size(); ++k)
      if (plan.loopPiece[k] == piece && std::count(plan.loops[k].begin(), plan.loops[k].end(), ring.bridge.front()))
        ring.outerLoop = k;
    ring.loop = plan.loops[inner];
    std::rotate(ring.loop.begin(), std::find(ring.loop.begin(), ring.loop.end(), ring.bridge.back()), ring.loop.end());
    // The outer piece's mesh is opened along the bridge, as along a seam: its loops become one
    // that runs along both sides of the bridge, as the map's cell will.
    std::vector<FVertex> inPiece(byIndex.size());
    for (auto v = plan.pieces[piece]->vertices_begin(); v != plan.pieces[piece]->vertices_end(); ++v)
      if (v->index >= 0) inPiece[static_cast<std::size_t>(sourceOf[piece].at(static_cast<std::size_t>(v->index))->index)] = v;
    std::vector<FVertex> path;
    for (const FVertex& v : ring.bridge) {
      const FVertex w = inPiece.at(static_cast<std::size_t>(v->index));
      if (w == FVertex()) fail("a bridge leaves its piece");
      path.push_back(w);
    }
    openAlong(*plan.pieces[piece], path, sourceOf[piece]);
    plan.rings.push_back(std::move(ring));
  }
}

MacroDart SplitWriter::Impl::dartAlong(const MicroNode* a, const MicroNode* b, const HyperEntity* face,
                                       const HyperEntity* volume, const char* what) {
  // Only the darts round a's hyper vertex can start there.
  if (a->owner && a->owner->dimension == 0)
    for (MacroDart cell : a->owner->cells)
      for (auto d = map_.darts_of_cell<0>(cell).begin(); d != map_.darts_of_cell<0>(cell).end(); ++d) {
        if ((face && entityOf<2>(map_, d) != face) || entityOf<3>(map_, d) != volume) continue;
        if (vertexNode(map_, d) == a && secondNode(map_, d) == b) return d;
      }
  fail(std::string("no dart runs along the boundary edge ") + what);
}

geom3d::HyperEntityN<2>* SplitWriter::Impl::newFace(geom3d::HyperEntityN<2>& like) {
  auto* h = hyper_.newEntity<2>();
  h->owner = like.owner;
  if (like.owner) like.owner->hyperEntities.push_back(h);
  return h;
}

void SplitWriter::Impl::giveUnowned(const std::vector<MicroNode*>& nodes, HyperEntity& to) {
  for (MicroNode* n : nodes) {
    if (n->owner) continue;
    n->owner = &to;
    n->index = static_cast<std::uint32_t>(to.nodes.size());
    to.nodes.push_back(n);
  }
}

/// A new edge from the start of da to the start of db, two darts of different boundary
/// cycles of one face, on both sides of the face: the two cycles become one (and so do the
/// volume cells they bound). Returns the new dart from db's start to da's start.
MacroDart SplitWriter::Impl::joinLoops(MacroDart da, MacroDart db) {
  const MacroDart xa = map_.beta<0>(da), yb = map_.beta<0>(db);
  const MacroDart r = map_.create_dart(), rb = map_.create_dart();
  map_.basic_link_beta_1(xa, r);
  map_.basic_link_beta_1(r, db);
  map_.basic_link_beta_1(yb, rb);
  map_.basic_link_beta_1(rb, da);
  map_.basic_link_beta_for_involution<2>(r, rb);
  MacroDart s, sb;
  if (!map_.is_free<3>(da)) {
    // The other side runs the other way: arrive at da's start, leave towards db's start.
    const MacroDart ta = map_.beta<3>(da), tb = map_.beta<3>(db);
    const MacroDart ua = map_.beta<1>(ta), ub = map_.beta<1>(tb);
    s = map_.create_dart();
    sb = map_.create_dart();
    map_.basic_link_beta_1(ta, sb);
    map_.basic_link_beta_1(sb, ub);
    map_.basic_link_beta_1(tb, s);
    map_.basic_link_beta_1(s, ua);
    map_.basic_link_beta_for_involution<2>(s, sb);
    map_.basic_link_beta_for_involution<3>(r, s);
    map_.basic_link_beta_for_involution<3>(rb, sb);
  }
  map_.set_attribute<0>(r, map_.attribute<0>(da));
  map_.set_attribute<0>(rb, map_.attribute<0>(db));
  map_.set_attribute<2>(r, map_.attribute<2>(da));
  map_.set_attribute<3>(r, map_.attribute<3>(da));
  if (s != MacroDart()) {
    map_.set_attribute<3>(s, map_.attribute<3>(map_.beta<1>(s)));
    // The volume on that side now covers one cell where it covered two.
    auto* other = entityOf<3>(map_, s);
    if (other) {
      std::set<const void*> seen;
      std::vector<MacroDart> kept;
      for (MacroDart d : other->cells)
        if (seen.insert(&*map_.attribute<3>(d)).second) kept.push_back(d);
      other->cells.swap(kept);
    }
  }
  return rb;
}

/// A closed cut: a new hyper vertex at the bridge's end, the bridge as a hyper edge from the
/// old boundary, and the ring as a hyper edge closing on that vertex. On the region's side the
/// outer cell runs in along the bridge, round the ring and back out; the ring's other dart is
/// the inner piece's cell on its own. The face's other side, when it has one, is the mirror.
void SplitWriter::Impl::insertRing(FacePlan& plan, const FacePlan::Ring& ring) {
  geom3d::HyperEntityN<2>& F = *plan.face;
  const auto& loop = plan.loops[ring.outerLoop];
  const auto at = std::find(loop.begin(), loop.end(), ring.bridge.front());
  const FVertex next = std::next(at) == loop.end() ? loop.front() : *std::next(at);
  const MacroDart a = dartAlong(ring.bridge.front()->node, next->node, &F, &region_, "where a bridge leaves");
  const MacroDart a0 = map_.beta<0>(a);
  const MacroDart r = map_.create_dart(), lb = map_.create_dart(), rb = map_.create_dart(), l = map_.create_dart();
  map_.basic_link_beta_1(a0, r);
  map_.basic_link_beta_1(r, lb);
  map_.basic_link_beta_1(lb, rb);
  map_.basic_link_beta_1(rb, a);
  map_.basic_link_beta_1(l, l);
  map_.basic_link_beta_for_involution<2>(r, rb);
  map_.basic_link_beta_for_involution<2>(l, lb);
  const int side = map_.info(a).faceSide;
  std::vector<std::array<int, 2>> bytes{{1, side}, {-1, side}, {-1, side}, {1, side}};
  std::vector<MacroDart> made{r, lb, rb, l};
  MacroDart ta;
  if (!map_.is_free<3>(a)) {
    ta = map_.beta<3>(a);
    const MacroDart ua = map_.beta<1>(ta);
    const MacroDart r3 = map_.create_dart(), lb3 = map_.create_dart(), rb3 = map_.create_dart(), l3 = map_.create_dart();
    map_.basic_link_beta_1(ta, rb3);
    map_.basic_link_beta_1(rb3, lb3);
    map_.basic_link_beta_1(lb3, r3);
    map_.basic_link_beta_1(r3, ua);
    map_.basic_link_beta_1(l3, l3);
    map_.basic_link_beta_for_involution<2>(r3, rb3);
    map_.basic_link_beta_for_involution<2>(l3, lb3);
    map_.basic_link_beta_for_involution<3>(r, r3);
    map_.basic_link_beta_for_involution<3>(rb, rb3);
    map_.basic_link_beta_for_involution<3>(l, l3);
    map_.basic_link_beta_for_involution<3>(lb, lb3);
    const int other = map_.info(ta).faceSide;
    bytes.insert(bytes.end(), {{-1, other}, {1, other}, {1, other}, {-1, other}});
    made.insert(made.end(), {r3, lb3, rb3, l3});
  }
  for (std::size_t k = 0; k < made.size(); ++k) {
    map_.info(made[k]).direction = static_cast<std::int8_t>(bytes[k][0]);
    map_.info(made[k]).faceSide = static_cast<std::int8_t>(bytes[k][1]);
  }
  // The entities: the vertex, the bridge and the ring belong to the face's user face.
  const auto own = [&](HyperEntity* e) {
    e->owner = F.owner;
    if (F.owner) F.owner->hyperEntities.push_back(e);
  };
  const auto give = [](MicroNode* n, HyperEntity& to) {
    n->owner = &to;
    n->index = static_cast<std::uint32_t>(to.nodes.size());
    to.nodes.push_back(n);
  };
  auto* vertex = hyper_.newEntity<0>();
  own(vertex);
  give(ring.loop.front()->node, *vertex);
  vertex->cells.push_back(lb);
  auto* bridge = hyper_.newEntity<1>();
  own(bridge);
  for (std::size_t i = 1; i + 1 < ring.bridge.size(); ++i) give(ring.bridge[i]->node, *bridge);
  bridge->cells.push_back(r);
  auto* closed = hyper_.newEntity<1>();
  own(closed);
  for (std::size_t i = 1; i < ring.loop.size(); ++i) give(ring.loop[i]->node, *closed);
  closed->cells.push_back(l);
  // Attributes over the new cells; the outer cell and the volumes keep theirs.
  map_.set_attribute<0>(r, map_.attribute<0>(a));
  auto va = map_.create_attribute<0>();
  va->info().entity = vertex;
  map_.set_attribute<0>(lb, va);
  auto ba = map_.create_attribute<1>();
  ba->info().entity = bridge;
  map_.set_attribute<1>(r, ba);
  auto ca = map_.create_attribute<1>();
  ca->info().entity = closed;
  map_.set_attribute<1>(l, ca);
  map_.set_attribute<2>(r, map_.attribute<2>(a));
  auto fa = map_.create_attribute<2>();
  fa->info().entity = &F;
  map_.set_attribute<2>(l, fa);
  map_.set_attribute<3>(r, map_.attribute<3>(a));
  if (ta != MacroDart()) map_.set_attribute<3>(map_.beta<3>(rb), map_.attribute<3>(ta));
}

void SplitWriter::Impl::divideFace(FacePlan& plan) {
  geom3d::HyperEntityN<2>& F = *plan.face;
  for (MicroNode* n : F.nodes) n->owner = nullptr;
  F.nodes.clear();
  // The cut and bridge ends become hyper vertices.
  std::vector<FVertex> ends;
  for (const auto& cut : plan.cuts) ends.insert(ends.end(), {cut.front(), cut.back()});
  for (const auto& ring : plan.rings) ends.push_back(ring.bridge.front());
  for (const FVertex& v : ends) {
    MicroNode* end = v->node;
    if (end->owner->dimension == 1) {
      auto* edge = static_cast<geom3d::HyperEntityN<1>*>(end->owner);
      keepEdgeNodes(edge);
      if (!hyper_.divideEdgeAtNode(edge, end->index)) fail("a boundary edge could not be split at a cut");
    }
  }
  const auto& where = plan.loopEdges;
  const auto& cutOf = plan.cutEdgeOf;
  std::vector<bool> inserted(plan.cuts.size(), false);
  // The dart that follows, round the cell of the current map, an arrival at a vertex along a
  // piece's loop: cuts not yet inserted are passed round on the other piece's side.
  const auto dartAfter = [&](std::pair<std::size_t, std::size_t> at) {
    for (std::size_t turn = 0; turn <= plan.cuts.size(); ++turn) {
      const auto& loop = plan.loops[at.first];
      const FVertex a = loop[(at.second + 1) % loop.size()];
      const FVertex p = loop[(at.second + 2) % loop.size()];
      const std::size_t* c = cutOf.find(a->index, p->index);
      if (!c || inserted[*c]) return dartAlong(a->node, p->node, &F, &region_, "next to a cut");
      at = where.at(p->index, a->index);
    }
    fail("the cuts round a node do not close");
  };
  for (std::size_t c = 0; c < plan.cuts.size(); ++c) {
    const auto& cut = plan.cuts[c];
    const MacroDart da = dartAfter(where.at(cut[1]->index, cut.front()->index));
    const MacroDart db = dartAfter(where.at(cut[cut.size() - 2]->index, cut.back()->index));
    // The new edge runs from the cut's first vertex to its last; back is its dart the other
    // way, in the cell of da. A cut between two boundary loops joins their cells into one.
    MacroDart back;
    if (map_.attribute<2>(da) == map_.attribute<2>(db)) {
      if (!map_.is_insertable_cell_1_in_cell_2(da, db)) fail("a cut's ends lie in different cells of a face");
      back = map_.insert_cell_1_in_cell_2(da, db);
    } else {
      back = joinLoops(da, db);
    }
    inserted[c] = true;
    auto* edge = hyper_.newEntity<1>();
    edge->owner = F.owner;
    if (F.owner) F.owner->hyperEntities.push_back(edge);
    for (std::size_t i = 1; i + 1 < cut.size(); ++i) {
      MicroNode* n = cut[i]->node;
      n->owner = edge;
      n->index = static_cast<std::uint32_t>(edge->nodes.size());
      edge->nodes.push_back(n);
    }
    auto attr = map_.create_attribute<1>();
    attr->info().entity = edge;
    map_.set_attribute<1>(back, attr);
    const MacroDart along = map_.beta<2>(back);
    std::vector<std::pair<MacroDart, int>> darts{{back, -1}, {along, 1}};
    if (!map_.is_free<3>(back)) darts.push_back({map_.beta<3>(back), 1});
    if (!map_.is_free<3>(along)) darts.push_back({map_.beta<3>(along), -1});
    for (const auto& [x, direction] : darts) {
      map_.info(x).direction = static_cast<std::int8_t>(direction);
      map_.info(x).faceSide = map_.info(map_.beta<1>(x)).faceSide;
    }
    edge->cells.push_back(along);
  }
  for (const auto& ring : plan.rings) insertRing(plan, ring);
  // One hyper face per piece, the last keeping F.
  const bool firstInRegion = entityOf<3>(map_, F.cells.front()) == &region_;
  std::vector<geom3d::HyperEntityN<2>*> faces;
  // A piece covers one cell of the map per loop that no cut has joined to another; each
  // cell is found from a hyper vertex of its loop.
  std::vector<std::vector<MacroDart>> darts(plan.pieces.size());
  std::set<const void*> attrs;
  for (std::size_t k = 0; k < plan.loops.size(); ++k) {
    const auto& l = plan.loops[k];
    std::size_t i = 0;
    while (i < l.size() && !(l[i]->node->owner && l[i]->node->owner->dimension == 0)) ++i;
    if (i == l.size()) fail("a face piece's loop meets no hyper vertex");
    const MacroDart d = dartAlong(l[i]->node, l[(i + 1) % l.size()]->node, &F, &region_, "of a face piece");
    auto& mine = darts[plan.loopPiece[k]];
    const bool same = std::any_of(mine.begin(), mine.end(), [&](MacroDart x) { return map_.attribute<2>(x) == map_.attribute<2>(d); });
    if (same) continue;
    if (!attrs.insert(&*map_.attribute<2>(d)).second) fail("two face pieces share a cell");
    mine.push_back(d);
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    faces.push_back(p + 1 == plan.pieces.size() ? &F : newFace(F));
    faces.back()->cells.clear();
    if (darts[p].empty()) fail("a face piece has no loop");
    for (const MacroDart d : darts[p]) {
      faces.back()->cells.push_back(firstInRegion || map_.is_free<3>(d) ? d : map_.beta<3>(d));
      map_.attribute<2>(d)->info().entity = faces.back();
    }
  }
  for (std::size_t p = 0; p < plan.pieces.size(); ++p) {
    geom3d::HyperEntityN<2>& H = *faces[p];
    swapMeshes(H.mesh, *plan.pieces[p]);
    giveUnowned(plan.pieceNodes[p], H);
    sideOf_[&H] = plan.side;
    closingsOf_[&H] = &plan.closings.at(p);
  }
}

void SplitWriter::Impl::write() {
  if (!saved_) save();
  saved_ = false;
  try {
    writeAll();
    releaseOldDarts();
  } catch (...) {
    try {
      undo();
    } catch (...) {
      damaged_ = true;
    }
    throw;
  }
}

void SplitWriter::Impl::save() {
  startRecord();
  saveDarts();
  saveRest();
}

void SplitWriter::Impl::startRecord() {
  undo_.clear();
  saved_ = true;
  undo_.counts = hyper_.entityCounts();
}

void SplitWriter::Impl::saveDarts() {
  // Every attribute type of the map is the same, so one handle type serves the four cells.
  static_assert(std::is_same_v<MacroMap::Attribute_handle<0>::type, MacroMap::Attribute_handle<3>::type>);
  // Every dart there now carries the mark (a flip of its meaning, no pass over the darts);
  // those the write makes do not.
  undo_.oldMark = map_.get_new_mark();
  map_.negate_mark(undo_.oldMark);
  undo_.oldDarts = map_.number_of_darts();
  // The write changes darts of the region's volumes, of the volumes beyond its faces and of
  // those round the edges it divides: all of them lie in volumes round the region's edges,
  // and every dart of those volumes is kept.
  const MacroMap::size_type kept = map_.get_new_mark();
  const auto keep = [&](MacroDart d) {
    Undo::DartRecord r;
    r.dart = d;
    for (unsigned i = 0; i <= 3; ++i)
      if (!map_.is_free(d, i)) r.beta[i] = map_.beta(d, i);
    r.cell = {map_.attribute<0>(d), map_.attribute<1>(d), map_.attribute<2>(d), map_.attribute<3>(d)};
    r.info = map_.info(d);
    undo_.darts.push_back(r);
  };
  // The volumes are walked by hand (links 1 and 2 within a volume; round an edge, links 2
  // and 3 in turn), with one mark for the darts kept: the map's own cell walks reserve a
  // mark and walk again to clear it, for every cell.
  std::vector<MacroDart> stack;
  const auto keepVolume = [&](MacroDart start) {
    map_.mark(start, kept);
    keep(start);
    stack.push_back(start);
    while (!stack.empty()) {
      const MacroDart d = stack.back();
      stack.pop_back();
      for (unsigned i = 0; i <= 2; ++i) {
        if (map_.is_free(d, i)) continue;
        const MacroDart e = map_.beta(d, i);
        if (map_.is_marked(e, kept)) continue;
        map_.mark(e, kept);
        keep(e);
        stack.push_back(e);
      }
    }
  };
  try {
    for (MacroDart cell : region_.cells)
      if (!map_.is_marked(cell, kept)) keepVolume(cell);
    // The region's darts are the first kept; each edge's darts are walked from them.
    const std::size_t own = undo_.darts.size();
    for (std::size_t k = 0; k < own; ++k) {
      const MacroDart d = undo_.darts[k].dart;
      for (const unsigned first : {2u, 3u}) {
        MacroDart e = d;
        unsigned link = first;
        for (std::size_t steps = 0; steps < 2 * map_.number_of_darts(); ++steps) {
          if (map_.is_free(e, link)) break;
          e = map_.beta(e, link);
          if (e == d) break;
          if (!map_.is_marked(e, kept)) keepVolume(e);
          link = link == 2 ? 3 : 2;
        }
      }
    }
  } catch (...) {
    for (const Undo::DartRecord& r : undo_.darts) map_.unmark(r.dart, kept);
    map_.free_mark(kept);
    throw;
  }
  for (const Undo::DartRecord& r : undo_.darts) map_.unmark(r.dart, kept);
  map_.free_mark(kept);
}

void SplitWriter::Impl::saveRest() {
  const auto keepCells = [&](auto& attributes, std::vector<Undo::CellRecord>& out) {
    out.reserve(attributes.size());
    for (auto a = attributes.begin(); a != attributes.end(); ++a) out.push_back({a, a->dart(), a->info()});
  };
  // The write reassigns the nodes of the region, of its boundary faces and of hyper edges
  // it divides; the vertices' lists are short, so all of them are kept, and an edge's when
  // it is divided (keepEdgeNodes).
  const auto keepNodes = [&] {
    const auto keep = [&](HyperEntity* e) { undo_.nodes.keep(e, e->nodes); };
    keep(&region_);
    for (const FacePlan& plan : faces_) keep(plan.face);
    for (std::size_t i = 0; i < hyper_.entityCount(0); ++i) keep(hyper_.entity(0, i));
  };
  // Of the entities there already, the write changes the cells of the region, of its boundary
  // faces and of volumes beyond faces it divides: the volumes' and the faces' are kept.
  const auto keepEntityCells = [&] {
    const std::size_t entities = hyper_.entityCount(3) + faces_.size();
    undo_.cells.entities.reserve(entities);
    undo_.cells.starts.reserve(entities + 1);
    undo_.cells.items.reserve(2 * entities);
    for (std::size_t i = 0; i < hyper_.entityCount(3); ++i) {
      HyperEntity* e = hyper_.entity(3, i);
      undo_.cells.keep(e, e->cells);
    }
    for (const FacePlan& plan : faces_) undo_.cells.keep(plan.face, plan.face->cells);
  };
  keepCells(map_.attributes<0>(), undo_.mapCells[0]);
  keepCells(map_.attributes<1>(), undo_.mapCells[1]);
  keepCells(map_.attributes<2>(), undo_.mapCells[2]);
  keepCells(map_.attributes<3>(), undo_.mapCells[3]);
  keepNodes();
  keepEntityCells();
}

void SplitWriter::Impl::releaseOldDarts() {
  if (undo_.oldMark == MacroMap::NB_MARKS) return;
  const MacroMap::size_type mark = undo_.oldMark;
  undo_.oldMark = MacroMap::NB_MARKS;
  // The darts the write made are linked to those it changed or to one another: marked from
  // there, they leave the whole map marked, and the mark is let go without a pass over it.
  std::vector<MacroDart> stack;
  for (const Undo::DartRecord& r : undo_.darts) stack.push_back(r.dart);
  while (!stack.empty() && !map_.is_whole_map_marked(mark)) {
    const MacroDart d = stack.back();
    stack.pop_back();
    for (unsigned i = 0; i <= 3; ++i) {
      if (map_.is_free(d, i)) continue;
      const MacroDart e = map_.beta(d, i);
      if (map_.is_marked(e, mark)) continue;
      map_.mark(e, mark);
      stack.push_back(e);
    }
  }
  map_.free_mark(mark);
}

void SplitWriter::Impl::keepEdgeNodes(HyperEntity* edge) {
  // An edge made by this write goes with the undo; its nodes came from one that was there.
  if (static_cast<std::size_t>(edge->index) >= undo_.counts[1] || !undo_.keptEdges.insert(edge).second) return;
  undo_.nodes.keep(edge, edge->nodes);
}

void SplitWriter::Impl::undo() {
  for (auto it = undo_.slots.rbegin(); it != undo_.slots.rend(); ++it)
    std::get<0>(*it)->cells[static_cast<std::size_t>(std::get<1>(*it))] = std::get<2>(*it);
  for (auto it = undo_.swapped2.rbegin(); it != undo_.swapped2.rend(); ++it) it->first->swapContents(*it->second);
  for (auto it = undo_.swapped3.rbegin(); it != undo_.swapped3.rend(); ++it) it->first->swapContents(*it->second);
  // The darts there before, in their order: those the write may have changed as kept, the
  // others as they are.
  {
    std::unordered_map<MacroDart, std::size_t> keptAt;
    keptAt.reserve(undo_.darts.size());
    for (std::size_t k = 0; k < undo_.darts.size(); ++k) keptAt.emplace(undo_.darts[k].dart, k);
    std::vector<Undo::DartRecord> all;
    all.reserve(undo_.oldDarts);
    for (auto d = map_.darts().begin(); d != map_.darts().end(); ++d) {
      if (!map_.is_marked(d, undo_.oldMark)) continue;
      if (const auto at = keptAt.find(d); at != keptAt.end()) {
        all.push_back(undo_.darts[at->second]);
        continue;
      }
      Undo::DartRecord& r = all.emplace_back();
      r.dart = d;
      for (unsigned i = 0; i <= 3; ++i)
        if (!map_.is_free(d, i)) r.beta[i] = map_.beta(d, i);
      r.cell = {map_.attribute<0>(d), map_.attribute<1>(d), map_.attribute<2>(d), map_.attribute<3>(d)};
      r.info = map_.info(d);
    }
    if (all.size() != undo_.oldDarts) throw std::logic_error("a dart there before the write is gone");
    undo_.darts.swap(all);
  }
  // The map rebuilt from the record, darts and cells in their old order; the old handles
  // are only keys here, some of the cells may have been freed by the write.
  MacroMap map;
  std::unordered_map<MacroDart, MacroDart> dartOf;
  dartOf.reserve(undo_.darts.size());
  std::vector<MacroDart> made;
  made.reserve(undo_.darts.size());
  for (const Undo::DartRecord& r : undo_.darts) {
    made.push_back(map.create_dart());
    map.info(made.back()) = r.info;
    dartOf.emplace(r.dart, made.back());
  }
  for (std::size_t k = 0; k < made.size(); ++k)
    for (unsigned i = 0; i <= 3; ++i)
      if (undo_.darts[k].beta[i] != MacroDart() && map.is_free(made[k], i))
        map.basic_link_beta(made[k], dartOf.at(undo_.darts[k].beta[i]), i);
  const auto rebuildCells = [&](auto dim) {
    constexpr unsigned i = decltype(dim)::value;
    std::unordered_map<Undo::Attribute, Undo::Attribute> cellOf;
    cellOf.reserve(undo_.mapCells[i].size());
    for (const Undo::CellRecord& r : undo_.mapCells[i]) {
      auto a = map.template create_attribute<i>();
      a->info() = r.info;
      cellOf.emplace(r.cell, a);
    }
    for (std::size_t k = 0; k < made.size(); ++k)
      if (undo_.darts[k].cell[i] != nullptr) map.template set_dart_attribute<i>(made[k], cellOf.at(undo_.darts[k].cell[i]));
    for (const Undo::CellRecord& r : undo_.mapCells[i]) cellOf.at(r.cell)->set_dart(dartOf.at(r.dart));
  };
  rebuildCells(std::integral_constant<unsigned, 0>());
  rebuildCells(std::integral_constant<unsigned, 1>());
  rebuildCells(std::integral_constant<unsigned, 2>());
  rebuildCells(std::integral_constant<unsigned, 3>());
  map_.swap(map);
  // The rebuilt map reserves no mark; the old one goes with the map it was reserved in.
  undo_.oldMark = MacroMap::NB_MARKS;
  // The kept cells go back as they were; then every entity there before names the rebuilt
  // map's darts.
  for (std::size_t k = 0; k < undo_.cells.entities.size(); ++k) {
    const std::span<MacroDart> cells = undo_.cells.of(k);
    undo_.cells.entities[k]->cells.assign(cells.begin(), cells.end());
  }
  for (int k = 0; k < 4; ++k)
    for (std::size_t i = 0; i < undo_.counts[static_cast<std::size_t>(k)] && i < hyper_.entityCount(k); ++i)
      for (MacroDart& d : hyper_.entity(k, i)->cells) d = dartOf.at(d);
  for (std::size_t k = 0; k < undo_.nodes.entities.size(); ++k) {
    HyperEntity* e = undo_.nodes.entities[k];
    const std::span<MicroNode*> nodes = undo_.nodes.of(k);
    e->nodes.assign(nodes.begin(), nodes.end());
    for (std::size_t i = 0; i < e->nodes.size(); ++i) {
      e->nodes[i]->owner = e;
      e->nodes[i]->index = static_cast<std::uint32_t>(i);
    }
  }
  hyper_.dropEntitiesAfter(undo_.counts);
  undo_.clear();
}

void SplitWriter::Impl::writeAll() {
  if (!nodeOrdersRead_) readNodeOrders();
  // Divide the boundary faces, then note which face triangle every region outer cell closes.
  for (FacePlan& plan : faces_) {
    sideOf_[plan.face] = plan.side;
    if (plan.closings.empty()) readClosings(plan);
    closingsOf_[plan.face] = &plan.closings.front();
    if (plan.divided) {
      divideFace(plan);
      step("face");
    }
  }
  auto& regionMesh = splitter_.region();
  closingAt_.assign(regionMesh.number_of_cells(), -1);
  // Every face's triangles as planned, one face after another in the faces' order, are filed
  // side by side; a cell closed by several triangles takes the last one met, filed again in
  // order.
  std::size_t triangles = 0;
  for (const auto& [entity, side] : sideOf_) triangles += closingsOf_.at(entity)->size();
  closings_.clear();
  closings_.reserve(triangles);
  for (const auto& [entity, side] : sideOf_) {
    auto* face = static_cast<geom3d::HyperEntityN<2>*>(const_cast<HyperEntity*>(entity));
    for (const Closing& planned : *closingsOf_.at(entity)) {
      closings_.push_back(planned);
      closings_.back().face = face;
    }
  }
  std::atomic<bool> repeated{false};
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, closings_.size(), kSerialBelow), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        Closing& at = closings_[i];
        const auto index = static_cast<std::size_t>(at.index);
        if (index >= closingAt_.size() ||
            std::atomic_ref<std::int32_t>(closingAt_[index]).exchange(static_cast<std::int32_t>(i), std::memory_order_relaxed) >= 0) {
          repeated.store(true, std::memory_order_relaxed);
          continue;
        }
        at.first = true;
      }
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, region_.nodes.size(), kSerialBelow), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) region_.nodes[i]->owner = nullptr;
    });
  });
  if (repeated) {
    closingAt_.assign(closingAt_.size(), -1);
    for (std::size_t i = 0; i < closings_.size(); ++i) {
      Closing& at = closings_[i];
      std::int32_t& place = closingAt_.at(static_cast<std::size_t>(at.index));
      at.first = place < 0;
      if (at.first) {
        place = static_cast<std::int32_t>(i);
      } else {
        Closing& was = closings_[static_cast<std::size_t>(place)];
        was.face = at.face;
        was.triangle = at.triangle;
        was.slot = at.slot;
      }
    }
  }
  region_.nodes.clear();

  // Interfaces.
  std::vector<geom3d::HyperEntityN<2>*> interfaceFaces;
  for (const auto& in : splitter_.interfaces()) {
    insertInterface(in);
    interfaceFaces.push_back(hyper_.entities<2>().back());
    step("interface");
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
  // The map cells of each part, found through the faces that bound it. Every outer cell of
  // the region has its copy in a part, where the face triangle closing it now points; the
  // copies are reached from the triangles, not by a walk over the parts' cells.
  std::vector<std::set<MacroMap::Attribute_handle<3>::type>> cellsOf(parts.size());
  // Each face's map cells once per part: its triangles' outer cells all lead to them.
  std::vector<std::vector<const HyperEntity*>> facesOf(parts.size());
  std::size_t copies = 0;
  for (const Closing& at : closings_) {
    if (!at.first || !at.outer) continue;
    const std::int32_t part = at.read ? at.part : splitter_.partOf(at.cell);
    const Cell c = at.read ? at.copy : splitter_.copyOf(at.cell);
    if (part < 0 || c == Cell()) continue;
    ++copies;
    setSlot(at.triangle, at.slot, c);
    auto& faces = facesOf[static_cast<std::size_t>(part)];
    if ((!faces.empty() && faces.back() == at.face) || std::find(faces.begin(), faces.end(), at.face) != faces.end()) continue;
    faces.push_back(at.face);
    for (MacroDart d : at.face->cells) {
      if (map_.info(d).faceSide != sideOf_.at(at.face)) d = map_.beta<3>(d);
      cellsOf[static_cast<std::size_t>(part)].insert(map_.attribute<3>(d));
    }
  }
  if (copies != splitter_.outerCellCount()) fail("a region outer cell closes no face triangle");
  for (std::size_t i = 0; i < interfaceFaces.size(); ++i)
    for (MacroDart d : interfaceFaces[i]->cells) {
      cellsOf[static_cast<std::size_t>(splitter_.interfaces()[i].minus)].insert(map_.attribute<3>(d));
      cellsOf[static_cast<std::size_t>(splitter_.interfaces()[i].plus)].insert(map_.attribute<3>(map_.beta<3>(d)));
    }
  // Each part's nodes that no entity owns yet, in the order of their vertices' indices, read
  // side by side; only the parts' claims below change owners, so a node two parts share
  // still goes to the first.
  std::vector<std::vector<MicroNode*>> unowned(parts.size());
  tbb::this_task_arena::isolate([&] {
    std::size_t nodes = 0;
    for (const auto& list : partNodes_) nodes += list.size();
    const std::size_t grain = nodes < kSerialBelow ? std::max<std::size_t>(parts.size(), 1) : 1;
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, parts.size(), grain), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t p = r.begin(); p != r.end(); ++p)
        for (MicroNode* n : partNodes_[p])
          if (!n->owner) unowned[p].push_back(n);
    });
  });
  for (std::size_t p = 0; p < parts.size(); ++p) {
    geom3d::HyperEntityN<3>& e = *volumes[p];
    for (auto attr : cellsOf[p]) {
      if (attr == nullptr) fail("a part's map cell has no volume attribute");
      attr->info().entity = &e;
      e.cells.push_back(attr->dart());
    }
    auto& mesh = *parts[p].mesh;
    e.nodes.reserve(e.nodes.size() + unowned[p].size());
    for (MicroNode* n : unowned[p]) {
      if (n->owner) continue;
      n->owner = &e;
      n->index = static_cast<std::uint32_t>(e.nodes.size());
      e.nodes.push_back(n);
    }
    swapMeshes(e.mesh, mesh);
    step("volume");
  }
}

void SplitWriter::Impl::insertInterface(const RegionSplitter::Interface& in) {
  auto& T = *in.surface;
  const auto& minus = splitter_.parts().at(static_cast<std::size_t>(in.minus));
  // The interface face belongs to the region's user entity, like the volumes made here.
  auto* D = hyper_.newEntity<2>();
  D->owner = region_.owner;
  if (region_.owner) region_.owner->hyperEntities.push_back(D);
  // One new 2-cell per boundary loop, along a path of one dart per hyper edge of the loop,
  // each on the minus part's side.
  for (const FVertex& outer : T.outerVertices) {
    std::vector<MacroDart> path;
    int sense = 0;
    const Face start = outer->face();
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
        const Cell q = h->cells[1]->neighbor(j);
        const Cell s = minus.source.at(static_cast<std::size_t>(q->index));
        if (s == Cell()) fail("an interface edge lies off the region's boundary");
        const HyperEntity* faceA = closingFace(s->index);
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
    auto attr = map_.create_attribute<2>();
    attr->info().entity = D;
    map_.set_attribute<2>(r, attr);
    D->cells.push_back(r);
  }
  giveUnowned(interfaceNodes_.at(static_cast<std::size_t>(&in - splitter_.interfaces().data())), *D);
  swapMeshes(D->mesh, T);
}

SplitWriter::SplitWriter(geom3d::Model& model, geom3d::HyperEntityN<3>& region, RegionSplitter& splitter)
    : impl_(std::make_unique<Impl>(model, region, splitter)) {}
SplitWriter::~SplitWriter() = default;
void SplitWriter::check() { impl_->check(); }
bool SplitWriter::damaged() const { return impl_->damaged_; }
void SplitWriter::write() {
  impl_->afterStep = afterStep;
  impl_->write();
}

}  // namespace kv::mesh3d
