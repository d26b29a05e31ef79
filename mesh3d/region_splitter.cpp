#include "mesh3d/region_splitter.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <limits>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

namespace kv::mesh3d {
namespace {

// The vertices of face k in the order the outer cell closing it takes them.
constexpr int kFaceVertices[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};

// The mesh records' index fields hide the library's lookups of a neighbour's position.
int neighbourSlot(const geom3d::Tds3::Cell_handle& c, const geom3d::Tds3::Cell_handle& n) {
  for (int k = 0; k < 4; ++k)
    if (c->neighbor(k) == n) return k;
  throw std::logic_error("a mesh cell's neighbour does not see it");
}
// By a part's cell index, as the walk lists them: the region cell copied, or for an outer
// cell this mark with the index of the copy it closes (times four) and the face.
constexpr std::uint32_t kOuter = std::uint32_t(1) << 31;

/// The cells of a part's mesh (made in index order, none removed) that pass the test, in
/// that order, gathered side by side in fixed blocks.
template <class Test>
std::vector<geom3d::Tds3::Cell_handle> partCellsWhere(geom3d::Triangulation<3>& mesh, Test&& test) {
  using Cell = geom3d::Tds3::Cell_handle;
  auto& cells = mesh.cells();
  const std::size_t count = mesh.number_of_cells();
  constexpr std::size_t block = 16384;
  std::vector<std::vector<Cell>> found((count + block - 1) / block);
  tbb::parallel_for(std::size_t(0), found.size(), [&](std::size_t b) {
    const std::size_t to = std::min(count, (b + 1) * block);
    auto c = cells.s_iterator_to(cells[b * block]);
    for (std::size_t i = b * block; i != to; ++i, ++c) {
      if (static_cast<std::size_t>(c->index) != i) throw std::logic_error("a part's cells are out of order");
      if (test(Cell(c))) found[b].push_back(c);
    }
  });
  std::size_t total = 0;
  for (const auto& f : found) total += f.size();
  std::vector<Cell> out;
  out.reserve(total);
  for (const auto& f : found) out.insert(out.end(), f.begin(), f.end());
  return out;
}

int ccw(int i) { return (i + 1) % 3; }
int cw(int i) { return (i + 2) % 3; }

}  // namespace

RegionSplitter::RegionSplitter(geom3d::Triangulation<3>& region, const RegionBisection& bisection) : region_(&region) {
  tbb::this_task_arena::isolate([&] { fillRecords(bisection); });
}

RegionSplitter::RegionSplitter(geom3d::Triangulation<3>& region) : region_(&region), readAhead_(true) {
  if (region.dimension() != 3) return;
  tbb::this_task_arena::isolate([&] {
    byPosition_ = gatherInPlace();
    if (!byPosition_) gatherCellLinks();
  });
}

bool RegionSplitter::gatherInPlace() {
  auto& store = region_->cells();
  const std::size_t n = region_->number_of_cells();
  if (n >= kOuter) throw std::length_error("a region has too many cells");
  flat_.across.resize(n);
  flat_.finite.resize(n);
  // The storage walked in fixed blocks of places side by side, each from its first place: a
  // cell whose index is not its count, or a block whose last cell walked is not at its last
  // place (a gap inside it), means the cells are not found by their places.
  constexpr std::size_t block = 8192;
  std::atomic<bool> inPlace{true};
  tbb::parallel_for(std::size_t(0), (n + block - 1) / block, [&](std::size_t b) {
    const std::size_t from = b * block, to = std::min(n, from + block);
    if (!store.is_used(from)) {
      inPlace.store(false, std::memory_order_relaxed);
      return;
    }
    auto c = store.s_iterator_to(store[from]);
    const auto* last = &*c;
    for (std::size_t i = from; i != to; ++i, ++c) {
      if (c == store.end() || static_cast<std::size_t>(c->index) != i) {
        inPlace.store(false, std::memory_order_relaxed);
        return;
      }
      last = &*c;
      for (int k = 0; k < 4; ++k) flat_.across[i][static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(c->neighbor(k)->index);
      flat_.finite[i] = c->vertex(3)->index >= 0;
    }
    if (!store.is_used(to - 1) || last != &store[to - 1]) inPlace.store(false, std::memory_order_relaxed);
  });
  linked_ = inPlace.load();
  return linked_;
}

void RegionSplitter::takeSides(const RegionBisection& bisection) {
  tbb::this_task_arena::isolate([&] { fillRecords(bisection); });
}

void RegionSplitter::fillRecords(const RegionBisection& bisection) {
  geom3d::Triangulation<3>& region = *region_;
  if (region.dimension() != 3) return;
  const std::size_t n = region.number_of_cells();
  records_.resize(n);
  const auto clearRecords = [&] {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) records_[i] = {0, -1, nullptr};
    });
  };
  const auto sideOf = [&](const Cell& c) {
    // An outer cell goes with the finite cell across its boundary face.
    return c->vertex(3)->index >= 0 ? bisection.cellSide(c) : bisection.cellSide(c->neighbor(3));
  };
  const std::vector<Cell>& cells = bisection.cells();
  if (readAhead_ && linked_ && byPosition_ && cells.size() == n) {
    // The cells' places are their indices and their links are read: the sides come from the
    // flat copies, an outer cell's from the cell across its boundary face.
    outerCells_ = tbb::parallel_reduce(
        tbb::blocked_range<std::size_t>(0, n, 8192), std::size_t(0),
        [&](const tbb::blocked_range<std::size_t>& r, std::size_t outer) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) {
            const bool finite = flat_.finite[i] != 0;
            records_[i] = {static_cast<std::int32_t>(bisection.cellSideAt(finite ? i : flat_.across[i][3] & (kOuter - 1))), -1, nullptr};
            if (!finite) ++outer;
          }
          return outer;
        },
        std::plus<>());
    return;
  }
  clearRecords();
  if (cells.size() != n) {
    for (auto c = region.cells_begin(); c != region.cells_end(); ++c) {
      records_.at(static_cast<std::size_t>(c->index)).side = sideOf(c);
      if (c->vertex(3)->index < 0) ++outerCells_;
    }
    return;
  }
  // The bisection's cells are in the region's order, read side by side.
  const auto& store = region.cells();
  std::atomic<bool> inPlace{true};
  outerCells_ = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, n, 8192), std::size_t(0),
      [&](const tbb::blocked_range<std::size_t>& r, std::size_t outer) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
          const Cell& c = cells[i];
          records_.at(static_cast<std::size_t>(c->index)).side = sideOf(c);
          if (c->vertex(3)->index < 0) ++outer;
          if (!readAhead_ && (static_cast<std::size_t>(c->index) != i || &store[i] != &*c))
            inPlace.store(false, std::memory_order_relaxed);
        }
        return outer;
      },
      std::plus<>());
  if (!readAhead_) byPosition_ = inPlace.load();
}

RegionSplitter::Cell RegionSplitter::regionCell(std::uint32_t j) const {
  if (!byPosition_) return flat_.cells[j];
  auto& store = region_->cells();
  return store.s_iterator_to(store[j]);
}

void RegionSplitter::extractParts() {
  tbb::this_task_arena::isolate([&] { extractAll(); });
}

void RegionSplitter::releaseFaceLinks() {
  for (Part& part : parts_) part.faces = {};
}

void RegionSplitter::gatherLinks() {
  tbb::this_task_arena::isolate([&] { gatherLinksHere(); });
}

void RegionSplitter::gatherLinksHere() {
  if (marked_ || region_->dimension() != 3) return;
  if (!linked_) gatherCellLinks();
  markSides();
}

void RegionSplitter::gatherCellLinks() {
  linked_ = true;
  // The walks read flat copies of every region cell's neighbours' indices, side and whether
  // it is finite, gathered side by side, instead of the cells.
  const std::size_t n = region_->number_of_cells();
  if (n >= kOuter) throw std::length_error("a region has too many cells");
  if (!byPosition_) {
    flat_.cells.assign(n, Cell());
    for (auto c = region_->cells_begin(); c != region_->cells_end(); ++c) flat_.cells.at(static_cast<std::size_t>(c->index)) = c;
  }
  flat_.across.resize(n);
  flat_.finite.resize(n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const Cell c = regionCell(static_cast<std::uint32_t>(i));
      for (int k = 0; k < 4; ++k) flat_.across[i][static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(c->neighbor(k)->index);
      flat_.finite[i] = c->vertex(3)->index >= 0;
    }
  });
}

void RegionSplitter::markSides() {
  marked_ = true;
  const std::size_t n = records_.size();
  if (flat_.across.size() != n) throw std::logic_error("a region's cells changed under its splitter");
  flat_.side.resize(n);
  flat_.reached.resize(n);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      flat_.side[i] = static_cast<std::int8_t>(records_[i].side);
      flat_.reached[i] = 0;
    }
  });
  // Each link marked (kOuter) when its cell is on the other side, so the walks do not look up
  // their neighbours' sides.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (std::uint32_t& j : flat_.across[i])
        if (flat_.side[j] != flat_.side[i]) j |= kOuter;
  });
}

void RegionSplitter::extractAll() {
  if (region_->dimension() != 3) return;
  gatherLinksHere();
  const std::size_t n = records_.size();
  // A part is what a walk from its first cell reaches. The first cell of each side starts a
  // part, and the two are copied side by side (a walk touches only its own side's records);
  // pieces neither reached follow in index order, and then all go in the order of their
  // first cells.
  std::vector<std::size_t> first;
  for (const std::int32_t side : {-1, 1}) {
    const auto at = std::find_if(records_.begin(), records_.end(), [&](const Record& r) { return r.side == side; });
    if (at != records_.end()) first.push_back(static_cast<std::size_t>(at - records_.begin()));
  }
  std::sort(first.begin(), first.end());
  parts_.resize(first.size());
  std::vector<std::vector<std::uint32_t>> made(first.size());
  tbb::parallel_for(std::size_t(0), first.size(), [&](std::size_t p) { walkPart(static_cast<std::uint32_t>(first[p]), p, made[p]); });
  for (std::size_t i = 0; i < n; ++i)
    if (flat_.reached[i] == 0 && records_[i].side != 0) {
      first.push_back(i);
      parts_.emplace_back();
      made.emplace_back();
      walkPart(static_cast<std::uint32_t>(i), parts_.size() - 1, made.back());
    }
  // The flat links go before the parts are finished.
  flat_.across = {};
  flat_.side = {};
  flat_.finite = {};
  flat_.reached = {};
  tbb::parallel_for(std::size_t(0), parts_.size(), [&](std::size_t p) { finishPart(p, made[p]); });
  flat_ = Flat{};
  if (!std::is_sorted(first.begin(), first.end())) {
    std::vector<std::size_t> order(first.size());
    for (std::size_t p = 0; p < order.size(); ++p) order[p] = p;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return first[a] < first[b]; });
    std::vector<std::int32_t> renamed(order.size());
    std::vector<Part> sorted(order.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
      renamed[order[p]] = static_cast<std::int32_t>(p);
      sorted[p] = std::move(parts_[order[p]]);
    }
    parts_ = std::move(sorted);
    for (Record& r : records_)
      if (r.part >= 0) r.part = renamed[static_cast<std::size_t>(r.part)];
  }
  // Every interface once, walked from its minus part.
  for (std::size_t p = 0; p < parts_.size(); ++p) {
    if (parts_[p].side != -1) continue;
    // The outer cells towards the other side, found side by side; those an interface built
    // before has reached are passed over.
    const std::vector<Cell> closing = partCellsWhere(*parts_[p].mesh, [&](const Cell& c) {
      return c->vertex(3)->index < 0 && parts_[p].source[static_cast<std::size_t>(c->index)] == Cell();
    });
    for (const Cell& c : closing)
      if (parts_[p].faces[static_cast<std::size_t>(c->index)] == geom3d::Tds2::Face_handle())
        buildInterface(static_cast<std::int32_t>(p), c);
  }
}

geom3d::Tds2::Face_handle RegionSplitter::makeInterfaceFace(Interface& in,
                                                            std::vector<geom3d::Tds2::Vertex_handle>& vertexMap,
                                                            Cell h) {
  using Face = geom3d::Tds2::Face_handle;
  using SVertex = geom3d::Tds2::Vertex_handle;
  Part& a = parts_[static_cast<std::size_t>(in.minus)];
  // The plus part's outer cell on the same face: across the region face that h closes.
  const Cell m = h->neighbor(3);
  const Cell l = a.source.at(static_cast<std::size_t>(m->index));
  const Cell o = l->neighbor(neighbourSlot(m, h));
  const Record& r = records_.at(static_cast<std::size_t>(o->index));
  if (r.part < 0 || r.copy == nullptr) throw std::logic_error("an interface face has no cell on its plus side");
  if (in.plus < 0) in.plus = r.part;
  if (r.part != in.plus) throw std::logic_error("an interface meets two plus parts");
  Part& b = parts_[static_cast<std::size_t>(r.part)];
  const Cell g = r.copy->neighbor(neighbourSlot(o, l));
  geom3d::Triangulation<2>& t = *in.surface;
  const Face f = t.create_face();
  f->index = static_cast<std::int32_t>(t.number_of_faces() - 1);
  f->cells = {g, h};
  a.faces.at(static_cast<std::size_t>(h->index)) = f;
  b.faces.at(static_cast<std::size_t>(g->index)) = f;
  for (int k = 0; k < 3; ++k) {
    SVertex& w = vertexMap.at(static_cast<std::size_t>(h->vertex(k)->index));
    if (w == SVertex()) {
      w = t.create_vertex();
      w->node = h->vertex(k)->node;
      w->index = static_cast<std::int32_t>(t.number_of_vertices() - 1);
      w->set_face(f);
    }
    f->set_vertex(k, w);
  }
  return f;
}

void RegionSplitter::buildInterface(std::int32_t minusPart, Cell outerCell) {
  using Face = geom3d::Tds2::Face_handle;
  interfaces_.push_back({minusPart, -1, std::make_unique<geom3d::Triangulation<2>>()});
  Interface& in = interfaces_.back();
  in.surface->set_dimension(2);
  Part& a = parts_[static_cast<std::size_t>(minusPart)];
  std::vector<geom3d::Tds2::Vertex_handle> vertexMap(a.mesh->number_of_vertices() - a.mesh->outerVertices.size());
  std::vector<Cell> stack{outerCell};
  makeInterfaceFace(in, vertexMap, outerCell);
  geom3d::Triangulation<2>& t = *in.surface;
  // Every outer cell is pushed once, when its face is made.
  while (!stack.empty()) {
    const Cell h = stack.back();
    stack.pop_back();
    const Face v = a.faces[static_cast<std::size_t>(h->index)];
    for (int m = 0; m < 3; ++m) {
      const Cell q = h->neighbor(m);
      const auto qi = static_cast<std::size_t>(q->index);
      if (a.source.at(qi) != Cell()) {
        // q closes a face of the region's own boundary: the surface ends at this edge.
        const Face e = t.create_face();
        e->index = static_cast<std::int32_t>(t.number_of_faces() - 1);
        e->set_vertices(v->vertex(cw(m)), v->vertex(ccw(m)), geom3d::Tds2::Vertex_handle());
        e->set_neighbor(2, v);
        v->set_neighbor(m, e);
      } else if (a.faces[qi] != Face()) {
        v->set_neighbor(m, a.faces[qi]);
      } else {
        v->set_neighbor(m, makeInterfaceFace(in, vertexMap, q));
        stack.push_back(q);
      }
    }
  }
  closeSurface(t);
}

void RegionSplitter::closeSurface(geom3d::Triangulation<2>& surface) {
  using Face = geom3d::Tds2::Face_handle;
  const std::size_t bound = surface.number_of_faces() + 1;
  std::vector<Face> faces;
  for (auto f = surface.faces_begin(); f != surface.faces_end(); ++f) faces.push_back(f);
  std::sort(faces.begin(), faces.end(), [](const Face& x, const Face& y) { return x->index < y->index; });
  for (const Face& start : faces) {
    if (start->vertex(2) != geom3d::Tds2::Vertex_handle()) continue;
    const auto outer = surface.create_vertex();
    outer->index = -1 - static_cast<std::int32_t>(surface.outerVertices.size());
    outer->set_face(start);
    surface.outerVertices.push_back(outer);
    // Walk the loop: the next outer face starts where this one's edge ends; missing links
    // are found by turning around that vertex through the surface's triangles.
    Face at = start;
    std::size_t steps = 0;
    do {
      if (++steps > bound) throw std::logic_error("an interface's boundary loop does not close");
      at->set_vertex(2, outer);
      Face next = at->neighbor(0);
      if (next == Face()) {
        const auto pivot = at->vertex(1);
        Face from = at, c = at->neighbor(2);
        std::size_t turns = 0;
        while (c->vertex(2) != geom3d::Tds2::Vertex_handle() && c->vertex(2)->index >= 0 && c->vertex(2) != outer) {
          if (++turns > bound) throw std::logic_error("an interface's boundary loop does not close");
          // Leave across the other edge at the pivot: the one opposite the vertex shared with
          // the face we came from.
          int x = -1;
          for (int k = 0; k < 3; ++k)
            if (c->vertex(k) != pivot && from->has_vertex(c->vertex(k))) x = k;
          if (x < 0) throw std::logic_error("an interface's triangles do not turn around a vertex");
          from = c;
          c = c->neighbor(x);
          if (c == Face()) throw std::logic_error("an interface's triangles do not turn around a vertex");
        }
        next = c;
        at->set_neighbor(0, next);
        next->set_neighbor(1, at);
      }
      at = next;
    } while (at != start);
  }
}

void RegionSplitter::walkPart(std::uint32_t seed, std::size_t index, std::vector<std::uint32_t>& out) {
  const std::int8_t side = flat_.side[seed];
  parts_[index] = {std::make_unique<geom3d::Triangulation<3>>(), side, {}, {}};
  parts_[index].mesh->set_dimension(3);
  // The walk lists the part's cells in the order of first reaching them, each outer cell on a
  // face towards the other side right after the cell it closes, reading only the flat links
  // (a walk marks and reads the reached flags of its own side's cells only); their records,
  // vertices and links follow side by side (finishPart).
  // Listed here and handed over at the end: the first walks run side by side, and their lists'
  // own fields, next to each other in the caller's table, shared a cache line written at every
  // step.
  std::vector<std::uint32_t> made;
  // The cells themselves are made beside the walk, as many as it has listed (they need only
  // the count), by another thread when one is free, else after the walk.
  std::atomic<std::size_t> listed{0};
  std::atomic<bool> ended{false};
  tbb::task_group maker;
  maker.run([&, &mesh = *parts_[index].mesh] {
    for (std::size_t i = 0;;) {
      const bool last = ended.load(std::memory_order_acquire);
      for (const std::size_t to = listed.load(std::memory_order_acquire); i < to; ++i)
        mesh.create_cell()->index = static_cast<std::int32_t>(i);
      if (last) return;
      std::this_thread::yield();
    }
  });
  // Ends the maker, also when the walk throws, and then hands the list over.
  struct End {
    std::atomic<std::size_t>& listed;
    std::atomic<bool>& ended;
    tbb::task_group& maker;
    std::vector<std::uint32_t>& made;
    std::vector<std::uint32_t>& out;
    ~End() {
      listed.store(made.size(), std::memory_order_release);
      ended.store(true, std::memory_order_release);
      maker.wait();
      out = std::move(made);
    }
  } end{listed, ended, maker, made, out};
  const auto reach = [&](std::uint32_t j) {
    flat_.reached[j] = 1;
    made.push_back(j);
    return static_cast<std::uint32_t>(made.size() - 1);
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{seed, reach(seed)}};
  // Every cell is pushed once, when it is listed. The links of the cells to come are fetched
  // ahead: the walk waits mostly on memory.
  const auto fetch = [&](std::uint32_t j) {
    __builtin_prefetch(flat_.across.data() + j);
    __builtin_prefetch(flat_.finite.data() + j);
  };
  // The count is passed to the maker a thousand cells at a time: it reads it all the while,
  // and a store at every step would take the line from its core each time.
  std::size_t published = 0;
  while (!stack.empty()) {
    if (made.size() - published >= 1024) {
      published = made.size();
      listed.store(published, std::memory_order_release);
    }
    const auto [from, at] = stack.back();
    stack.pop_back();
    if (!stack.empty()) fetch(stack.back().first);
    const bool finite = flat_.finite[from] != 0;
    const std::array<std::uint32_t, 4> across = flat_.across[from];
    for (std::uint32_t k = 0; k < 4; ++k) {
      const std::uint32_t j = across[k];
      // The walk stays on its side: a link unmarked reaches a cell of the same side.
      if ((j & kOuter) == 0) {
        if (flat_.reached[j] == 0) {
          fetch(j);
          stack.emplace_back(j, reach(j));
        }
      } else if (finite) {
        if (at >= kOuter / 4) throw std::length_error("a part has too many cells");
        made.push_back(kOuter | (at << 2) | k);
      }
    }
  }
}

void RegionSplitter::finishPart(std::size_t index, std::vector<std::uint32_t>& made) {
  Part& part = parts_[index];
  geom3d::Triangulation<3>& mesh = *part.mesh;
  const std::int32_t side = part.side;
  const std::size_t count = made.size();
  if (mesh.number_of_cells() != count) throw std::logic_error("a part's cells are not those listed");
  // Places of the cells' vertices (four per cell) are kept in 32 bits.
  if (count > std::numeric_limits<std::uint32_t>::max() / 4) throw std::length_error("a part has too many cells");
  auto& cells = mesh.cells();
  // Runs over the part's cells by index (the cells are made in index order, none removed).
  const auto overCells = [&](auto&& body) {
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      auto c = cells.s_iterator_to(cells[r.begin()]);
      for (std::size_t i = r.begin(); i != r.end(); ++i, ++c) {
        if (static_cast<std::size_t>(c->index) != i) throw std::logic_error("a part's cells are out of order");
        body(i, Cell(c));
      }
    });
  };
  part.source.resize(count);
  part.faces.resize(count);
  const std::size_t regionVertices = region_->number_of_vertices() - region_->outerVertices.size();
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::vector<std::uint32_t> firstAt(regionVertices, none);
  // The copies' sources and records, and each vertex's least place (four per cell) among them.
  overCells([&](std::size_t i, Cell c) {
    const std::uint32_t j = made[i];
    if (j & kOuter) return;
    const Cell s = regionCell(j);
    part.source[i] = s;
    records_[j].copy = &*c;
    records_[j].part = static_cast<std::int32_t>(index);
    for (int k = 0; k < 4; ++k) {
      const std::int32_t v = s->vertex(k)->index;
      if (v < 0) continue;
      std::atomic_ref<std::uint32_t> at(firstAt[static_cast<std::size_t>(v)]);
      const auto place = static_cast<std::uint32_t>(4 * i + static_cast<std::size_t>(k));
      for (std::uint32_t seen = at.load(std::memory_order_relaxed); place < seen;)
        if (at.compare_exchange_weak(seen, place, std::memory_order_relaxed)) break;
    }
  });
  // A vertex is made where the walk's cells first meet it, numbered in the order of those
  // places.
  std::vector<std::uint64_t> firsts((4 * count + 63) / 64, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, regionVertices, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t v = r.begin(); v != r.end(); ++v)
      if (const std::uint32_t p = firstAt[v]; p != none)
        std::atomic_ref<std::uint64_t>(firsts[p >> 6]).fetch_or(std::uint64_t(1) << (p & 63), std::memory_order_relaxed);
  });
  // Places made before each word of the marks.
  std::vector<std::uint32_t> before(firsts.size() + 1, 0);
  for (std::size_t w = 0; w < firsts.size(); ++w)
    before[w + 1] = before[w] + static_cast<std::uint32_t>(std::popcount(firsts[w]));
  std::vector<Vertex> vertices(before.back());
  for (std::size_t k = 0; k < vertices.size(); ++k) {
    vertices[k] = mesh.create_vertex();
    vertices[k]->index = static_cast<std::int32_t>(k);
  }
  std::vector<Vertex> vertexMap(regionVertices);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, regionVertices, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t v = r.begin(); v != r.end(); ++v) {
      const std::uint32_t p = firstAt[v];
      if (p == none) continue;
      const std::uint64_t lower = (std::uint64_t(1) << (p & 63)) - 1;
      const Vertex w = vertices[before[p >> 6] + static_cast<std::uint32_t>(std::popcount(firsts[p >> 6] & lower))];
      w->node = part.source[p / 4]->vertex(static_cast<int>(p % 4))->node;
      w->set_cell(cells.s_iterator_to(cells[p / 4]));
      vertexMap[v] = w;
    }
  });
  overCells([&](std::size_t i, Cell c) {
    const Cell s = part.source[i];
    if (s == Cell()) return;
    for (int k = 0; k < 4; ++k)
      if (const std::int32_t v = s->vertex(k)->index; v >= 0) c->set_vertex(k, vertexMap[static_cast<std::size_t>(v)]);
    for (int k = 0; k < 4; ++k) {
      const Record& r = records_[static_cast<std::size_t>(s->neighbor(k)->index)];
      if (r.side == side) c->set_neighbor(k, Cell(r.copy));
    }
  });
  // The outer cells, once the copies they close have their vertices.
  overCells([&](std::size_t i, Cell o) {
    const std::uint32_t m = made[i];
    if ((m & kOuter) == 0) return;
    const int k = static_cast<int>(m & 3);
    const Cell c = cells.s_iterator_to(cells[(m & ~kOuter) >> 2]);
    const int* t = kFaceVertices[k];
    o->set_vertices(c->vertex(t[0]), c->vertex(t[1]), c->vertex(t[2]), Vertex());
    o->set_neighbor(3, c);
    c->set_neighbor(k, o);
  });
  made = {};
  closePart(part);
}

void RegionSplitter::closePart(Part& part) {
  geom3d::Triangulation<3>& mesh = *part.mesh;
  // In index order.
  const std::vector<Cell> outer = partCellsWhere(mesh, [](const Cell& c) { return c->vertex(3) == Vertex(); });
  // Missing links between outer cells: the two outer cells of a boundary edge. The side
  // boundaries are manifold after the repair, so an edge has exactly two. The open slots are
  // sorted by edge, so each edge's are side by side.
  struct Open {
    std::int32_t a, b;
    std::size_t at;
    int m;
  };
  std::vector<Open> open;
  for (std::size_t k = 0; k < outer.size(); ++k)
    for (int m = 0; m < 3; ++m) {
      const Cell& o = outer[k];
      if (o->neighbor(m) != Cell()) continue;
      std::int32_t a = o->vertex((m + 1) % 3)->index, b = o->vertex((m + 2) % 3)->index;
      if (a > b) std::swap(a, b);
      open.push_back({a, b, k, m});
    }
  // Two slots of one edge link each other whichever comes first, and more than two fail
  // whatever their order: the sort need not keep the order of equal edges.
  tbb::parallel_sort(open.begin(), open.end(), [](const Open& x, const Open& y) { return std::tie(x.a, x.b) < std::tie(y.a, y.b); });
  for (std::size_t i = 0; i < open.size(); i += 2) {
    const bool pair = i + 1 < open.size() && open[i + 1].a == open[i].a && open[i + 1].b == open[i].b;
    if (!pair || (i + 2 < open.size() && open[i + 2].a == open[i].a && open[i + 2].b == open[i].b))
      throw std::logic_error("a part's boundary is not a manifold");
    outer[open[i].at]->set_neighbor(open[i].m, outer[open[i + 1].at]);
    outer[open[i + 1].at]->set_neighbor(open[i + 1].m, outer[open[i].at]);
  }
  // One outer vertex per closed shell, spread over the outer cells linked to each other, in
  // the cells' order.
  for (const Cell& start : outer) {
    if (start->vertex(3) != Vertex()) continue;
    const Vertex v = mesh.create_vertex();
    v->index = -1 - static_cast<std::int32_t>(mesh.outerVertices.size());
    v->set_cell(start);
    mesh.outerVertices.push_back(v);
    start->set_vertex(3, v);
    std::vector<Cell> stack{start};
    while (!stack.empty()) {
      const Cell o = stack.back();
      stack.pop_back();
      for (int m = 0; m < 3; ++m) {
        const Cell n = o->neighbor(m);
        if (n == Cell() || n->vertex(3) != Vertex()) continue;
        n->set_vertex(3, v);
        stack.push_back(n);
      }
    }
  }
}

}  // namespace kv::mesh3d
