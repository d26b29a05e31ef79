// The volume stage, the minimum-degree renumbering and the installation of the stages.

#include "mesh3d/region_mesher.h"

#include "geom3d/model/filled_regions.h"
#include "mesh3d/edge_mesher.h"
#include "mesh3d/face_mesher.h"
#include "mesh3d/mesh_failures.h"
#include "mesh3d/meshkit/meshkit.h"
#include "mesh3d/region_post_pass.h"

#include "core/progress/messages.h"
#include "core/progress/progressor.h"
#include "core/trace/trace_stream.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace kv::mesh3d {

using geom3d::MacroDart;
using geom3d::MicroNode;
using Cell = geom3d::Tds3::Cell_handle;
using Vertex = geom3d::Tds3::Vertex_handle;

void RegionMesher::collectBoundary(geom3d::HyperEntityN<3>& region, geom3d::Triangulation<3>& mesh,
                                   geom3d::MacroMap& map) {
  std::set<const geom3d::HyperEntity*> seen;
  std::unordered_map<const MicroNode*, Vertex> shared;
  // Every side of every boundary triangle: its edge (smaller, larger vertex index), the cell and
  // the side; sorted by edge below and linked in pairs, in the order they came.
  struct Side {
    std::uint64_t edge;
    std::uint64_t at;  // cell number << 2 | side
  };
  std::vector<Side> sides;
  std::vector<Cell> made;
  std::int32_t finite = 0;
  // The cell walks of the structure see cells only at dimension 3.
  mesh.set_dimension(3);
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d) {
    auto va = map.attribute<3>(d);
    if (va == nullptr || va->info().entity != &region) continue;
    auto fa = map.attribute<2>(d);
    if (fa == nullptr || !fa->info().entity || !seen.insert(fa->info().entity).second) continue;
    auto* face = static_cast<geom3d::HyperEntityN<2>*>(fa->info().entity);
    const int s = map.info(d).faceSide == -1 ? -1 : 1;
    using FaceVertex = geom3d::Tds2::Vertex_handle;
    std::vector<std::pair<FaceVertex, Vertex>> made2;
    made2.reserve(face->mesh.number_of_vertices());
    for (auto v = face->mesh.vertices_begin(); v != face->mesh.vertices_end(); ++v) {
      if (v->index < 0 || !v->node) continue;
      const bool own = v->node->owner && v->node->owner->dimension >= 2;
      Vertex mv;
      if (!own) {
        auto f = shared.find(v->node);
        if (f != shared.end()) mv = f->second;
      }
      if (mv == Vertex()) {
        mv = mesh.create_vertex();
        mv->node = v->node;
        mv->index = finite++;
        if (!own) shared.emplace(v->node, mv);
      }
      made2.emplace_back(v, mv);
    }
    // The triangles' vertices looked up by the face's numbers for them, which it gives from 0
    // one by one; by the vertices themselves should two share a number.
    std::vector<Vertex> byNumber(made2.size());
    bool numbered = true;
    for (const auto& [fv, mv] : made2) {
      const auto k = static_cast<std::size_t>(fv->index);
      if (k >= 4 * made2.size() + 16) numbered = false;
      if (!numbered) break;
      if (k >= byNumber.size()) byNumber.resize(k + 1);
      numbered = byNumber[k] == Vertex();
      byNumber[k] = mv;
    }
    std::unordered_map<const void*, Vertex> byHandle;
    if (!numbered)
      for (const auto& [fv, mv] : made2) byHandle.emplace(&*fv, mv);
    const auto vertexOf = [&](const FaceVertex& fv) {
      if (!numbered) return byHandle.at(&*fv);
      const auto k = static_cast<std::size_t>(fv->index);
      if (k >= byNumber.size() || byNumber[k] == Vertex()) throw std::out_of_range("a face's triangle has a vertex of no node");
      return byNumber[k];
    };
    // The face's triangles get their cells one after another (the container's order), then
    // their corners, numbers and sides side by side.
    std::vector<geom3d::Tds2::Face_handle> triangles;
    triangles.reserve(face->mesh.number_of_faces());
    for (auto t = face->mesh.faces_begin(); t != face->mesh.faces_end(); ++t)
      if (t->vertex(0)->index >= 0 && t->vertex(1)->index >= 0 && t->vertex(2)->index >= 0) triangles.push_back(t);
    const std::size_t first = made.size();
    for (std::size_t i = 0; i < triangles.size(); ++i) made.push_back(mesh.create_cell());
    sides.resize(3 * made.size());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, triangles.size(), 1024), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const geom3d::Tds2::Face_handle t = triangles[i];
        const Vertex a = vertexOf(t->vertex(0)), b = vertexOf(t->vertex(1)), c = vertexOf(t->vertex(2));
        const std::size_t number = first + i;
        const Cell& cell = made[number];
        if (s == 1) cell->set_vertices(a, b, c, Vertex());
        else cell->set_vertices(a, c, b, Vertex());
        cell->visited = 0;
        cell->index = static_cast<std::int32_t>(number);
        t->cells[s == 1 ? 1 : 0] = cell;
        // Boundary triangles meet across their edges (inside a face and between faces).
        for (std::size_t k = 0; k < 3; ++k) {
          const std::uint32_t x = static_cast<std::uint32_t>(cell->vertex(static_cast<int>((k + 1) % 3))->index);
          const std::uint32_t y = static_cast<std::uint32_t>(cell->vertex(static_cast<int>((k + 2) % 3))->index);
          sides[3 * number + k] = {std::uint64_t{std::min(x, y)} << 32 | std::max(x, y), number << 2 | k};
        }
      }
    });
  }
  // A vertex keeps the last cell that has it, as when the cells were made one by one.
  {
    std::vector<std::int64_t> lastCell(static_cast<std::size_t>(finite), -1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, made.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t j = r.begin(); j != r.end(); ++j)
        for (int k = 0; k < 3; ++k) {
          std::atomic_ref<std::int64_t> last(lastCell[static_cast<std::size_t>(made[j]->vertex(k)->index)]);
          for (std::int64_t seen = last.load(std::memory_order_relaxed);
               seen < static_cast<std::int64_t>(j) && !last.compare_exchange_weak(seen, static_cast<std::int64_t>(j), std::memory_order_relaxed);) {
          }
        }
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, made.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t j = r.begin(); j != r.end(); ++j)
        for (int k = 0; k < 3; ++k) {
          const Vertex& v = made[j]->vertex(k);
          if (lastCell[static_cast<std::size_t>(v->index)] == static_cast<std::int64_t>(j)) v->set_cell(made[j]);
        }
    });
  }
  // Sides of one edge met in pairs as they came (first with second, third with fourth...): the
  // sides' places rise as they came, so sorting by edge and place is sorting stably by edge,
  // and no two sides are equal, so a parallel sort gives that order too.
  tbb::parallel_sort(sides.begin(), sides.end(), [](const Side& x, const Side& y) { return x.edge != y.edge ? x.edge < y.edge : x.at < y.at; });
  for (std::size_t i = 0; i + 1 < sides.size();) {
    if (sides[i + 1].edge != sides[i].edge) {
      ++i;
      continue;
    }
    const Cell p = made[sides[i].at >> 2], q = made[sides[i + 1].at >> 2];
    p->set_neighbor(static_cast<int>(sides[i].at & 3), q);
    q->set_neighbor(static_cast<int>(sides[i + 1].at & 3), p);
    i += 2;
  }
  // Shells: one outer vertex for each set of outer cells joined through neighbours 0 to 2.
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3) != Vertex()) continue;
    Vertex outer = mesh.create_vertex();
    outer->index = -1 - static_cast<std::int32_t>(mesh.outerVertices.size());
    mesh.outerVertices.push_back(outer);
    outer->set_cell(c);
    std::deque<Cell> queue{c};
    c->set_vertex(3, outer);
    while (!queue.empty()) {
      Cell x = queue.front();
      queue.pop_front();
      for (int i = 0; i < 3; ++i) {
        Cell nb = x->neighbor(i);
        if (nb == Cell() || nb->vertex(3) != Vertex()) continue;
        nb->set_vertex(3, outer);
        queue.push_back(nb);
      }
    }
  }
}

bool RegionMesher::linkCells(const std::vector<Cell>& cells, std::size_t vertexCount) {
  // A counting sort of the facets by their smallest vertex, then each vertex's few facets
  // paired side by side: every facet is written by the one vertex it is listed under. The
  // counts and the entries are made in parallel; the order of a vertex's entries then varies,
  // but each pair links the same two cells either way round.
  struct Entry {
    std::int32_t second, third;
    std::uint32_t cell;
    std::int32_t face;
  };
  const auto facetOf = [&](const Cell& c, int k) {
    std::array<std::int32_t, 3> f{};
    for (int j = 0, m = 0; j < 4; ++j)
      if (j != k) f[static_cast<std::size_t>(m++)] = c->vertex(j)->index;
    std::sort(f.begin(), f.end());
    return f;
  };
  const auto firstFace = [](const Cell& c) { return c->vertex(3)->index < 0 ? 3 : 0; };
  constexpr std::size_t kGrain = 4096;
  std::vector<std::size_t> start(vertexCount + 1, 0);
  std::atomic<bool> inRange{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size(), kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = firstFace(cells[i]); k < 4; ++k) {
        const auto f = facetOf(cells[i], k);
        if (f[0] < 0 || static_cast<std::size_t>(f[2]) >= vertexCount) {
          inRange = false;
          return;
        }
        std::atomic_ref<std::size_t>(start[static_cast<std::size_t>(f[0]) + 1]).fetch_add(1, std::memory_order_relaxed);
      }
  });
  if (!inRange) return false;
  for (std::size_t v = 0; v < vertexCount; ++v) start[v + 1] += start[v];
  std::vector<Entry> entries(start[vertexCount]);
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells.size(), kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (int k = firstFace(cells[i]); k < 4; ++k) {
          const auto f = facetOf(cells[i], k);
          const std::size_t at = std::atomic_ref<std::size_t>(fill[static_cast<std::size_t>(f[0])]).fetch_add(1, std::memory_order_relaxed);
          entries[at] = {f[1], f[2], static_cast<std::uint32_t>(i), k};
        }
    });
  }
  std::atomic<bool> closed{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, vertexCount, 1024),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t v = r.begin(); v != r.end(); ++v) {
                        Entry* const b = entries.data() + start[v];
                        Entry* const e = entries.data() + start[v + 1];
                        std::sort(b, e, [](const Entry& x, const Entry& y) {
                          return x.second != y.second ? x.second < y.second : x.third < y.third;
                        });
                        for (Entry* x = b; x != e; x += 2) {
                          Entry* const y = x + 1;
                          if (y == e || y->second != x->second || y->third != x->third ||
                              (y + 1 != e && (y + 1)->second == x->second && (y + 1)->third == x->third)) {
                            closed = false;
                            return;
                          }
                          cells[x->cell]->set_neighbor(x->face, cells[y->cell]);
                          cells[y->cell]->set_neighbor(y->face, cells[x->cell]);
                        }
                      }
                    });
  return closed;
}

bool RegionMesher::generate(geom3d::Triangulation<3>& mesh, geom3d::HyperEntityN<3>& region, geom3d::Model& model,
                            std::string& failure) {
  auto name = [&] {
    std::string n = "region " + std::to_string(region.index);
    if (region.owner && !region.owner->label.empty()) n += " \"" + region.owner->label + "\"";
    return n;
  };
  std::vector<Vertex> finite;
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0) finite.push_back(v);
  std::sort(finite.begin(), finite.end(), [](const Vertex& a, const Vertex& b) { return a->index < b->index; });
  std::vector<Cell> outerCells;
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) outerCells.push_back(c);
  meshkit::TetMesh kit(static_cast<int>(finite.size()), static_cast<int>(outerCells.size()));
  for (const Vertex& v : finite) {
    kit.setNode(v->index + 1, {v->node->x, v->node->y, v->node->z});
    kit.setNodeAssoc(v->index + 1, v->index + 1);
  }
  for (std::size_t i = 0; i < outerCells.size(); ++i) {
    Cell c = outerCells[i];
    kit.setTri(static_cast<int>(i) + 1, {c->vertex(0)->index + 1, c->vertex(1)->index + 1, c->vertex(2)->index + 1});
  }
  double smax = 0;
  for (const auto* v : model.userModel().vertices())
    if (v->spacing() > 0) smax = std::max(smax, v->spacing());
  kit.setMaxSize(smax);
  // Blank cells for the tetrahedra, made once the kit's program has told their number (on the
  // kit's thread for it, while the program finishes and its answer is read and checked), each
  // after the one before (the container's order), and fitted to the final count below. Those a smaller count leaves over go last made first, so that cells made
  // afterwards take their places in the order they were made.
  std::vector<Cell> blank;
  const auto fitBlank = [&](std::size_t count) {
    blank.reserve(count);
    while (blank.size() < count) blank.push_back(mesh.create_cell());
    for (; blank.size() > count; blank.pop_back()) mesh.delete_cell(blank.back());
  };
  kit.setCountNotice(fitBlank);
  // The new nodes with their vertices, in the kit's order, made once the kit has its nodes (on
  // its thread for them, while it checks and pairs the tetrahedra; beside the cells, which are
  // a container of their own). Made again should another mesher run, in the same objects as
  // far as they go, so that the vertices come in the same order as if made once; those left
  // over go last made first, as the cells do.
  std::vector<Vertex> table;
  std::vector<MicroNode*> madeNodes;
  std::vector<Vertex> madeVertices;
  const auto makeNodes = [&](const meshkit::Connect& c) {
    table.assign(static_cast<std::size_t>(c.nodeCount()) + 1, Vertex());
    for (const Vertex& v : finite) table[static_cast<std::size_t>(v->index) + 1] = v;
    region.nodes.clear();
    std::size_t made = 0;
    std::int32_t next = static_cast<std::int32_t>(finite.size());
    for (int i = 1; i <= c.nodeCount(); ++i) {
      if (c.nodeAssoc(i) != 0) continue;
      const auto p = c.coords(i);
      MicroNode* node = nullptr;
      if (made < madeNodes.size()) {
        node = madeNodes[made];
        *node = MicroNode{};
        node->index = static_cast<std::uint32_t>(made);
        node->x = p[0];
        node->y = p[1];
        node->z = p[2];
      } else {
        node = model.nodePool().construct(p[0], p[1], p[2], static_cast<std::uint32_t>(made));
        madeNodes.push_back(node);
      }
      node->owner = &region;
      region.nodes.push_back(node);
      if (made == madeVertices.size()) madeVertices.push_back(mesh.create_vertex());
      const Vertex v = madeVertices[made];
      v->node = node;
      v->index = next++;
      table[static_cast<std::size_t>(i)] = v;
      ++made;
    }
    for (; madeNodes.size() > made; madeNodes.pop_back()) madeNodes.back()->owner = nullptr;
    for (; madeVertices.size() > made; madeVertices.pop_back()) mesh.delete_vertex(madeVertices.back());
  };
  kit.setNodesNotice(makeNodes);
  meshkit::Connect connect;
  if (kit.generate(connect) != meshkit::kOk) {
    failure = name() + ": " + kit.errorText();
    return false;
  }
  if (table.size() != static_cast<std::size_t>(connect.nodeCount()) + 1) makeNodes(connect);
  const std::size_t triangles = outerCells.size();
  const std::size_t count = static_cast<std::size_t>(connect.elementCount());
  // The cells fitted to the count, then their corners, numbers and neighbours in parallel.
  fitBlank(count);
  // The kit paired the facets: each tetrahedron links across its four faces, and a boundary
  // triangle's outer cell across its facet 3 to the one tetrahedron on it.
  const bool paired = connect.hasNeighbours();
  // A vertex keeps the last tetrahedron that has it as its cell.
  std::vector<std::int64_t> lastCell(table.size(), -1);
  std::atomic<bool> known{true}, linked{true};
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t j = r.begin(); j != r.end(); ++j) {
      const auto e = connect.elemNode(static_cast<int>(j) + 1);
      Vertex v[4];
      for (std::size_t k = 0; k < 4; ++k) {
        if (e[k] < 1 || e[k] > connect.nodeCount() || table[static_cast<std::size_t>(e[k])] == Vertex()) {
          known = false;
          return;
        }
        v[k] = table[static_cast<std::size_t>(e[k])];
        std::atomic_ref<std::int64_t> last(lastCell[static_cast<std::size_t>(e[k])]);
        for (std::int64_t seen = last.load(std::memory_order_relaxed); seen < static_cast<std::int64_t>(j) &&
                                                                          !last.compare_exchange_weak(seen, static_cast<std::int64_t>(j), std::memory_order_relaxed);) {
        }
      }
      const Cell& c = blank[j];
      c->set_vertices(v[0], v[1], v[2], v[3]);
      c->visited = 0;
      c->index = static_cast<std::int32_t>(triangles + j);
      if (!paired) continue;
      const auto& across = connect.elemNeighbours(static_cast<int>(j) + 1);
      for (int k = 0; k < 4; ++k) {
        const int a = across[static_cast<std::size_t>(k)];
        if (a > 0 && static_cast<std::size_t>(a) <= count) {
          c->set_neighbor(k, blank[static_cast<std::size_t>(a) - 1]);
        } else if (a < 0 && static_cast<std::size_t>(-a) <= triangles) {
          const Cell& t = outerCells[static_cast<std::size_t>(-a) - 1];
          c->set_neighbor(k, t);
          t->set_neighbor(3, c);
        } else {
          linked = false;
        }
      }
    }
  });
  if (!known) {
    failure = name() + ": the kit's tetrahedron names an unknown node";
    return false;
  }
  tbb::parallel_for(tbb::blocked_range<std::size_t>(1, table.size(), 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      if (lastCell[i] >= 0) table[i]->set_cell(blank[static_cast<std::size_t>(lastCell[i])]);
  });
  if (!paired) {
    failure = name() + ": the kit did not say which tetrahedra meet";
    return false;
  }
  if (!linked) {
    failure = name() + ": the tetrahedra do not close against the boundary triangles";
    return false;
  }
  mesh.set_dimension(3);
  return true;
}

bool Mesher::meshRegion(geom3d::HyperEntityN<3>& region) {
  // A region meshed again (the stage retried after another region failed) starts without the
  // interior nodes of its earlier mesh: the new run makes its own.
  for (MicroNode* n : region.nodes) n->owner = nullptr;
  region.nodes.clear();
  if (!geom3d::fillsRegion(model_, region.owner)) {
    // Nothing is solved in a region without a label (a cavity inside a conductor): its faces
    // stay meshed for the regions they bound, its inside gets no tetrahedra.
    geom3d::Triangulation<3> none;
    region.mesh.swapContents(none);
    return true;
  }
  geom3d::Triangulation<3> mesh;
  RegionMesher::collectBoundary(region, mesh, model_.hyperModel().map());
  std::string why;
  if (!RegionMesher::generate(mesh, region, model_, why)) {
    // The nodes made for a failed region leave it again, and so does its earlier mesh.
    for (MicroNode* n : region.nodes) n->owner = nullptr;
    region.nodes.clear();
    geom3d::Triangulation<3> none;
    region.mesh.swapContents(none);
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    failures.push_back(why);
    return false;
  }
  region.mesh.swapContents(mesh);
  return true;
}

bool Mesher::meshAll() {
  failures.clear();
  std::atomic<bool> result{true};
  const auto& regions = model_.hyperModel().entities<3>();
  std::size_t triangles = 0;
  for (const auto* f : model_.hyperModel().entities<2>()) triangles += f->mesh.number_of_faces();
  meshkit::beginVolumeStage(triangles, regions.size());
  struct End {
    ~End() { meshkit::endVolumeStage(); }
  } end;
  lib::Progressor* progress = model_.meshProgress();
  if (progress) progress->SetStepCount(regions.size());
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, regions.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          if (!meshRegion(*regions[i])) result = false;
          if (progress) progress->Step();
        }
      },
      tbb::auto_partitioner());
  return result;
}

std::vector<std::uint32_t> reversedOrder(math::NodeOrderGraph& graph) {
  const std::vector<std::uint64_t> order = graph.ordering();
  return std::vector<std::uint32_t>(order.rbegin(), order.rend());
}

void Mesher::renumberRegion(geom3d::HyperEntityN<3>& region) {
  const std::size_t n = region.nodes.size();
  if (n < 3) return;
  math::NodeOrderGraph graph(n);
  for (auto c = region.mesh.cellsBegin(); c != region.mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < i; ++j) {
        const MicroNode* a = c->vertex(i)->node;
        const MicroNode* b = c->vertex(j)->node;
        if (!a || !b || a->owner != &region || b->owner != &region) continue;
        graph.addEdge(a->index, b->index);
      }
  }
  region.reorderNodes(reversedOrder(graph));
}

void Mesher::renumberAll() {
  const auto& regions = model_.hyperModel().entities<3>();
  tbb::parallel_for(
      tbb::blocked_range<std::size_t>(0, regions.size(), 1),
      [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) renumberRegion(*regions[i]);
      },
      tbb::auto_partitioner());
}

namespace {

// The failures by model; an entry goes when its stage next succeeds.
std::mutex failuresLock;
std::map<const geom3d::Model*, std::vector<std::string>>& failuresOf() {
  static std::map<const geom3d::Model*, std::vector<std::string>> all;
  return all;
}

void keepFailures(const geom3d::Model& model, const std::vector<std::string>& failures) {
  std::lock_guard<std::mutex> guard(failuresLock);
  if (failures.empty()) failuresOf().erase(&model);
  else failuresOf()[&model] = failures;
}

std::atomic<std::uint64_t> volumeMeshings{0};

/// The faces' triangles as their boundary segments suggest, before the faces are meshed: a face
/// with s segments around it takes about s^2 / 8 triangles (2 k^2 for a square of k a side).
std::size_t likelyTriangles(geom3d::Model& model) {
  geom3d::MacroMap& map = model.hyperModel().map();
  std::set<std::pair<const geom3d::HyperEntity*, const geom3d::HyperEntity*>> seen;
  std::map<const geom3d::HyperEntity*, std::size_t> segments;
  for (auto d = map.darts().begin(); d != map.darts().end(); ++d) {
    auto face = map.attribute<2>(d);
    auto edge = map.attribute<1>(d);
    if (face == nullptr || edge == nullptr || !face->info().entity || !edge->info().entity) continue;
    if (face->info().entity->dimension != 2 || edge->info().entity->dimension != 1) continue;
    if (!seen.emplace(face->info().entity, edge->info().entity).second) continue;
    segments[face->info().entity] += edge->info().entity->nodes.size() + 1;
  }
  std::size_t triangles = 0;
  for (const auto& [face, s] : segments) triangles += s * s / 8;
  return triangles;
}

}  // namespace

std::uint64_t volumeMeshingCount() { return volumeMeshings.load(); }

std::vector<std::string> lastMeshFailures(const geom3d::Model& model) {
  std::lock_guard<std::mutex> guard(failuresLock);
  const auto found = failuresOf().find(&model);
  return found == failuresOf().end() ? std::vector<std::string>{} : found->second;
}

std::string withMeshFailures(const std::string& message, const geom3d::Model& model) {
  const std::vector<std::string> failures = lastMeshFailures(model);
  std::string text = message;
  constexpr std::size_t kShown = 5;
  for (std::size_t k = 0; k < failures.size() && k < kShown; ++k) text += "\n" + failures[k];
  if (failures.size() > kShown) text += "\n(" + std::to_string(failures.size() - kShown) + " more)";
  return text;
}

void installMeshers(geom3d::Model& model) {
  model.stages.edges = [](geom3d::Model& m) {
    mesh1d::Mesher(m).meshAll();
    return true;
  };
  // A face or region the kit cannot mesh fails its stage; each is reported by name.
  model.stages.faces = [](geom3d::Model& m) {
    // The volume programs the regions will likely need start loading now, beside the faces'
    // meshing (the volume stage tops them up from the triangles made, and ends those left).
    meshkit::beginVolumeStage(likelyTriangles(m), m.hyperModel().entities<3>().size());
    mesh2d::Mesher mesher(m);
    bool ok = false;
    try {
      ok = mesher.meshAll();
    } catch (...) {
      meshkit::endVolumeStage();
      throw;
    }
    if (!ok) meshkit::endVolumeStage();
    for (const std::string& f : mesher.failures) lib::ReportError(f);
    keepFailures(m, ok ? std::vector<std::string>{} : mesher.failures);
    return ok;
  };
  model.stages.volumes = [](geom3d::Model& m) {
    ++volumeMeshings;
    Mesher mesher(m);
    const bool ok = mesher.meshAll();
    for (const std::string& f : mesher.failures) lib::ReportError(f);
    keepFailures(m, ok ? std::vector<std::string>{} : mesher.failures);
    return ok;
  };
  // Volumes the subdivision gives up stay larger; that is no failure of the meshing, so it
  // goes to the developers' trace only. A split that broke off while being written is.
  model.stages.regionPass = [](geom3d::Model& m) {
    RegionPostPass pass(m);
    pass.run();
    if (pass.failures().empty()) return;
    if (pass.damaged()) lib::ReportError(pass.failures().back());
    lib::TraceStream trace(0, "  ");
    for (const std::string& f : pass.failures()) trace << "region subdivision: " << f << '\n';
  };
  model.stages.renumber = [](geom3d::Model& m) {
    tbb::parallel_invoke([&] { Mesher(m).renumberAll(); }, [&] { mesh2d::Mesher(m).renumberAll(); },
                         [&] { m.hyperModel().orderVertices(); });
  };
}

}  // namespace kv::mesh3d
