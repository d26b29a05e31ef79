#include "mesh3d/region_bisection.h"

#include <tbb/blocked_range.h>
#include <tbb/enumerable_thread_specific.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <iterator>
#include <limits>

namespace kv::mesh3d {

std::uint64_t subdivisionBlockSize(std::uint64_t totalNodes) {
  constexpr std::uint64_t base = 600;
  if (totalNodes <= base * base) return base;
  return static_cast<std::uint64_t>(std::floor(std::sqrt(static_cast<double>(totalNodes))));
}

RegionBisection::RegionBisection(geom3d::Triangulation<3>& mesh) : mesh_(&mesh) {
  tbb::this_task_arena::isolate([&] { build(mesh); });
}

void RegionBisection::build(geom3d::Triangulation<3>& mesh) {
  const std::size_t n = mesh.number_of_vertices() - mesh.outerVertices.size();
  nodes_.assign(n, {});
  if (mesh.dimension() == 3) {
    cells_.resize(mesh.number_of_cells());
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, cells_.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      std::fill(cells_.begin() + static_cast<std::ptrdiff_t>(r.begin()), cells_.begin() + static_cast<std::ptrdiff_t>(r.end()), 0);
    });
  }
  // Records are indexed by the mesh's own indices; a mesh whose indices do not fit is not cut.
  // The vertices' slots: the finite vertices first by index, then the outer vertices.
  const std::size_t slots = n + mesh.outerVertices.size();
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0 ? static_cast<std::size_t>(v->index) >= n || !v->node : slot(v) >= slots) valid_ = false;
  // The cells in the mesh's order, their indices checked on the way: side by side from their
  // places when the storage has no gaps (none removed), else one by one.
  std::vector<Cell> order;
  if (mesh.dimension() == 3) {
    auto& store = mesh.cells();
    order.resize(mesh.number_of_cells());
    std::atomic<bool> gaps{false}, fits{true};
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        if (!store.is_used(i)) {
          gaps.store(true, std::memory_order_relaxed);
          return;
        }
        order[i] = store.s_iterator_to(store[i]);
        if (order[i]->index < 0 || static_cast<std::size_t>(order[i]->index) >= cells_.size()) fits.store(false, std::memory_order_relaxed);
      }
    });
    if (gaps.load()) {
      order.clear();
      for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
        if (c->index < 0 || static_cast<std::size_t>(c->index) >= cells_.size()) valid_ = false;
        order.push_back(c);
      }
    } else if (!fits.load()) {
      valid_ = false;
    }
  }
  if (!valid_) return;
  // The mesh's own cell type hides the library's index lookup, so the vertex links are
  // gathered here from the cells.
  // Both tables are flat: slot s owns the entries from start[s] to start[s + 1].
  // Places in the order, and marks for twice the slots, are kept in 32 bits.
  if (order.size() > std::numeric_limits<std::uint32_t>::max() || slots >= std::numeric_limits<std::uint32_t>::max() / 2 - 1) {
    valid_ = false;
    return;
  }
  // Every cell's four slots, read once from the cells and vertices: the tables below are
  // built from this flat copy instead of from the mesh's records.
  constexpr std::size_t grain = 2048;
  UnsetVector<std::array<std::uint32_t, 4>> corners(order.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4 * grain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (int k = 0; k < 4; ++k) corners[i][static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(slot(order[i]->vertex(k)));
  });
  bySlot_.assign(slots, Vertex());
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v) bySlot_[slot(v)] = v;
  // Each slot's cells in the cells' order: counted and placed side by side (a slot's entries
  // land in any order), then each slot's sorted by the cells' places in that order.
  incidentStart_.assign(slots + 1, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4 * grain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i)
      for (const std::uint32_t s : corners[i])
        std::atomic_ref<std::size_t>(incidentStart_[s + 1]).fetch_add(1, std::memory_order_relaxed);
  });
  for (std::size_t s = 0; s < slots; ++s) incidentStart_[s + 1] += incidentStart_[s];
  incidentPlaces_.resize(incidentStart_[slots]);
  {
    std::vector<std::size_t> fill(incidentStart_.begin(), incidentStart_.end() - 1);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4 * grain), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i)
        for (const std::uint32_t s : corners[i]) {
          const std::size_t at = std::atomic_ref<std::size_t>(fill[s]).fetch_add(1, std::memory_order_relaxed);
          incidentPlaces_[at] = static_cast<std::uint32_t>(i);
        }
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, slots, grain / 8), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t s = r.begin(); s != r.end(); ++s)
        std::sort(incidentPlaces_.begin() + static_cast<std::ptrdiff_t>(incidentStart_[s]),
                  incidentPlaces_.begin() + static_cast<std::ptrdiff_t>(incidentStart_[s + 1]));
    });
  }
  // Each vertex's neighbours once, in the order its cells meet them (a stamp per slot
  // instead of sorting every list). The slots are independent: they are gathered side by
  // side in fixed blocks of slots, each thread with its own stamps, counted on the way, and
  // the blocks copied into place once the counts are summed (one walk over the cells'
  // corners instead of one to count and one to write). The marks are kept in 32 bits (a
  // thread's stamps are as many as the slots, in every bisection running).
  using Stamps = std::vector<std::uint32_t>;
  tbb::enumerable_thread_specific<Stamps> stamps([slots] { return Stamps(slots, 0); });
  adjacentStart_.assign(slots + 1, 0);
  const std::size_t slotBlocks = (slots + grain - 1) / grain;
  std::vector<std::vector<std::uint32_t>> gathered(slotBlocks);
  tbb::parallel_for(std::size_t(0), slotBlocks, [&](std::size_t b) {
    Stamps& stamp = stamps.local();
    std::vector<std::uint32_t>& out = gathered[b];
    const std::size_t to = std::min(slots, (b + 1) * grain);
    out.reserve(incidentStart_[to] - incidentStart_[b * grain]);
    for (std::size_t s = b * grain; s != to; ++s) {
      const auto mark = static_cast<std::uint32_t>(s + 1);
      const std::size_t had = out.size();
      for (const std::uint32_t p : incident(s))
        for (const std::uint32_t t : corners[p]) {
          if (t == s || stamp[t] == mark) continue;
          stamp[t] = mark;
          out.push_back(t);
        }
      adjacentStart_[s + 1] = out.size() - had;
    }
  });
  for (std::size_t s = 0; s < slots; ++s) adjacentStart_[s + 1] += adjacentStart_[s];
  adjacentSlots_.resize(adjacentStart_[slots]);
  tbb::parallel_for(std::size_t(0), slotBlocks, [&](std::size_t b) {
    std::copy(gathered[b].begin(), gathered[b].end(), adjacentSlots_.begin() + static_cast<std::ptrdiff_t>(adjacentStart_[b * grain]));
    gathered[b] = {};
  });
  // Each node's point beside its record, for the growth, read first: the cells' volumes
  // below read their corners' points from this table instead of through vertex and node.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t s = r.begin(); s != r.end(); ++s) {
      const geom3d::MicroNode* p = bySlot_[s]->node;
      nodes_[s].x = p->x, nodes_[s].y = p->y, nodes_[s].z = p->z;
    }
  });
  // Lumped volumes: a quarter of each finite cell to each of its nodes, summed per node in
  // the cells' order (the order of its incident list), so the sums do not depend on threads.
  UnsetVector<double> quarter(order.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order.size(), 4 * grain),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        quarter[i] = 0;
                        if (corners[i][3] >= n) continue;
                        const Node* p[4];
                        for (std::size_t k = 0; k < 4; ++k) p[k] = &nodes_[corners[i][k]];
                        const double a[3] = {p[1]->x - p[0]->x, p[1]->y - p[0]->y, p[1]->z - p[0]->z};
                        const double b[3] = {p[2]->x - p[0]->x, p[2]->y - p[0]->y, p[2]->z - p[0]->z};
                        const double d[3] = {p[3]->x - p[0]->x, p[3]->y - p[0]->y, p[3]->z - p[0]->z};
                        const double volume = (a[0] * (b[1] * d[2] - b[2] * d[1]) - a[1] * (b[0] * d[2] - b[2] * d[0]) +
                                               a[2] * (b[0] * d[1] - b[1] * d[0])) /
                                              6;
                        quarter[i] = volume / 4;
                      }
                    });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, grain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t s = r.begin(); s != r.end(); ++s)
      for (const std::uint32_t p : incident(s))
        if (corners[p][3] < n) nodes_[s].record.value += quarter[p];
  });
  order_ = std::move(order);
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v) {
    if (v->index < 0) continue;
    NodeRecord& r = nodes_[static_cast<std::size_t>(v->index)].record;
    r.side = 1;
    whole_.x += r.value * v->node->x;
    whole_.y += r.value * v->node->y;
    whole_.z += r.value * v->node->z;
    whole_.w += r.value;
  }
  plus_ = whole_;
}

std::vector<RegionBisection::Vertex> RegionBisection::adjacent(Vertex v) const {
  const std::size_t s = slot(v);
  if (s + 1 >= adjacentStart_.size()) throw std::out_of_range("a vertex outside the bisected mesh");
  std::vector<Vertex> out;
  out.reserve(adjacentSlots(s).size());
  for (const std::uint32_t t : adjacentSlots(s)) out.push_back(bySlot_[t]);
  return out;
}

std::set<RegionBisection::Vertex> RegionBisection::front() const {
  std::set<Vertex> out;
  for (const std::uint32_t s : front_) out.insert(bySlot_[s]);
  return out;
}

void RegionBisection::moveNode(Vertex v) {
  if (v->index < 0 || static_cast<std::size_t>(v->index) >= nodes_.size()) throw std::out_of_range("a node outside the bisected mesh");
  moveSlot(static_cast<std::uint32_t>(v->index));
}

void RegionBisection::moveSlot(std::uint32_t s) {
  Node& node = nodes_[s];
  NodeRecord& r = node.record;
  const std::int32_t old = r.side;
  r.side = old == 1 ? -1 : 1;
  if (node.frontAt >= 0) frontNodes_[static_cast<std::size_t>(node.frontAt)].side = r.side;
  const double w = r.value;
  VolumeMoments& gain = old == 1 ? minus_ : plus_;
  VolumeMoments& loss = old == 1 ? plus_ : minus_;
  gain.x += w * node.x, gain.y += w * node.y, gain.z += w * node.z, gain.w += w;
  loss.x -= w * node.x, loss.y -= w * node.y, loss.z -= w * node.z, loss.w -= w;
  const std::size_t n = nodes_.size();
  for (const std::uint32_t u : adjacentSlots(s)) {
    if (u >= n) continue;
    NodeRecord& q = nodes_[u].record;
    if (q.side == old) {
      ++r.opposite;
      if (q.opposite++ == 0) enterFront(u);
    } else {
      --r.opposite;
      if (q.opposite-- == 1) leaveFront(u);
    }
  }
  if (r.opposite == 0) leaveFront(s);
  ++moves_;
}

void RegionBisection::enterFront(std::uint32_t u) {
  Node& node = nodes_[u];
  if (node.frontAt >= 0) return;
  node.frontAt = static_cast<std::int32_t>(front_.size());
  front_.push_back(u);
  frontNodes_.push_back({node.x, node.y, node.z, static_cast<double>(node.record.side)});
}

void RegionBisection::leaveFront(std::uint32_t u) {
  std::int32_t& at = nodes_[u].frontAt;
  if (at < 0) return;
  const std::uint32_t last = front_.back();
  front_[static_cast<std::size_t>(at)] = last;
  frontNodes_[static_cast<std::size_t>(at)] = frontNodes_.back();
  nodes_[last].frontAt = at;
  front_.pop_back();
  frontNodes_.pop_back();
  at = -1;
}

bool RegionBisection::bisect() {
  return tbb::this_task_arena::isolate([&] { return bisectHere(); });
}

bool RegionBisection::bisectHere() {
  if (!valid_ || nodes_.empty() || cells_.empty() || !(whole_.w > 0)) return false;
  const double c[3] = {whole_.x / whole_.w, whole_.y / whole_.w, whole_.z / whole_.w};
  // The growth works on slots (a finite node's slot is its index).
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t best = none;
  double farthest = 0;
  for (const Vertex& outer : mesh_->outerVertices) {
    for (const std::uint32_t u : adjacentSlots(slot(outer))) {
      if (u >= count) continue;
      const Node& p = nodes_[u];
      const double d = std::pow(p.x - c[0], 2) + std::pow(p.y - c[1], 2) + std::pow(p.z - c[2], 2);
      if (d > farthest) farthest = d, best = u;
    }
  }
  if (best == none) return false;

  // Each move lowers the two-means energy, so the growth ends; the bound guards against
  // rounding cycles between nodes of equal gain.
  const std::size_t moveBound = 8 * nodes_.size() + 64;
  double n[3] = {0, 0, 0}, E = 0;
  moves_ = 0;
  while (moves_ < moveBound) {
    const std::uint32_t moved = best;
    moveSlot(moved);
    const double cm[3] = {minus_.x / minus_.w, minus_.y / minus_.w, minus_.z / minus_.w};
    const double cp[3] = {plus_.x / plus_.w, plus_.y / plus_.w, plus_.z / plus_.w};
    if (!(minus_.w > 0) || !(plus_.w > 0)) break;
    for (int k = 0; k < 3; ++k) n[k] = cp[k] - cm[k];
    E = ((cp[0] * cp[0] + cp[1] * cp[1] + cp[2] * cp[2]) - (cm[0] * cm[0] + cm[1] * cm[1] + cm[2] * cm[2])) / 2;
    double maxGain = 0;
    for (const std::uint32_t u : adjacentSlots(moved)) {
      if (u >= count) continue;
      const Node& p = nodes_[u];
      if (p.record.opposite == 0) continue;
      const double g = (E - (n[0] * p.x + n[1] * p.y + n[2] * p.z)) * p.record.side;
      if (g > maxGain) maxGain = g, best = u;
    }
    if (maxGain > 0) continue;
    // The front's best gain, of equal gains the node first in handle order (the front was
    // once a set in that order); a large front is scanned in pieces side by side.
    struct Best {
      double gain = 0;
      std::uint32_t node = none;
    };
    const auto before = [&](std::uint32_t a, std::uint32_t b) { return bySlot_[a] < bySlot_[b]; };
    const auto better = [&](const Best& a, const Best& b) {
      if (b.node == none) return a;
      if (a.node == none) return b;
      return b.gain > a.gain || (b.gain == a.gain && before(b.node, a.node)) ? b : a;
    };
    // Every node in the front has a neighbour on the other side; its gain is read from the
    // front's own copy of its point and side, the same values as the node's.
    const auto scan = [&](std::size_t from, std::size_t to, Best found) {
      for (std::size_t i = from; i < to; ++i) {
        const FrontNode& f = frontNodes_[i];
        const double g = (E - (n[0] * f.x + n[1] * f.y + n[2] * f.z)) * f.side;
        if (g > found.gain || (found.node != none && g == found.gain && before(front_[i], found.node))) found = {g, front_[i]};
      }
      return found;
    };
    constexpr std::size_t pieces = 8192;
    Best found;
    if (front_.size() <= pieces) {
      found = scan(0, front_.size(), Best{});
    } else {
      tbb::this_task_arena::isolate([&] {
        found = tbb::parallel_reduce(
            tbb::blocked_range<std::size_t>(0, front_.size(), pieces / 4), Best{},
            [&](const tbb::blocked_range<std::size_t>& r, Best b) { return scan(r.begin(), r.end(), b); }, better);
      });
    }
    if (found.node != none) maxGain = found.gain, best = found.node;
    if (!(maxGain > 0)) break;
  }
  if (!(minus_.w > 0) || !(plus_.w > 0)) return false;
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nodes_.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t s = r.begin(); s != r.end(); ++s) {
      Node& p = nodes_[s];
      p.record.value = n[0] * p.x + n[1] * p.y + n[2] * p.z - E;
    }
  });
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, order_.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const Cell& cell = order_[i];
      if (!isFinite(cell)) continue;
      double lo = 0, hi = 0;
      for (int k = 0; k < 4; ++k) {
        const double value = nodes_[static_cast<std::size_t>(cell->vertex(k)->index)].record.value;
        lo = k == 0 ? value : std::min(lo, value);
        hi = k == 0 ? value : std::max(hi, value);
      }
      cells_[static_cast<std::size_t>(cell->index)] = -lo > hi ? -1 : 1;
    }
  });
  if (!repairInterface()) return false;
  std::size_t minus = 0, plus = 0;
  for (std::int32_t s : cells_) {
    if (s < 0) ++minus;
    if (s > 0) ++plus;
  }
  return minus > 0 && plus > 0;
}

void RegionBisection::releaseTables() {
  nodes_ = {};
  front_ = {};
  frontNodes_ = {};
  adjacentStart_ = {};
  incidentStart_ = {};
  adjacentSlots_ = {};
  incidentPlaces_ = {};
  bySlot_ = {};
}

void RegionBisection::moveCellToMinus(Cell c, BoundaryFaceMap& minus, BoundaryFaceMap& plus) {
  cells_[static_cast<std::size_t>(c->index)] = -1;
  minus.addCell(c);
  plus.removeCell(c);
}

bool RegionBisection::repairInterface() {
  BoundaryFaceMap minus, plus;
  std::vector<BoundaryFaceMap::FaceRef> minusFaces, plusFaces;
  {
    // The faces between the sides in the cells' order: gathered in fixed blocks side by side,
    // then joined in the blocks' order, so the lists do not depend on threads.
    constexpr std::size_t block = 16384;
    const std::size_t blocks = (order_.size() + block - 1) / block;
    std::vector<std::array<std::vector<BoundaryFaceMap::FaceRef>, 2>> found(blocks);
    tbb::parallel_for(std::size_t(0), blocks, [&](std::size_t b) {
      const std::size_t to = std::min(order_.size(), (b + 1) * block);
      for (std::size_t k = b * block; k < to; ++k) {
        const Cell& c = order_[k];
        if (!isFinite(c)) continue;
        const std::int32_t side = cellSide(c);
        for (int i = 0; i < 4; ++i) {
          const Cell n = c->neighbor(i);
          const std::int32_t other = n == Cell() ? 0 : cellSide(n);
          if (other != side) found[b][side < 0 ? 0 : 1].push_back({c, i});
        }
      }
    });
    std::size_t sizes[2] = {0, 0};
    for (const auto& f : found) sizes[0] += f[0].size(), sizes[1] += f[1].size();
    minusFaces.reserve(sizes[0]);
    plusFaces.reserve(sizes[1]);
    for (const auto& f : found) {
      minusFaces.insert(minusFaces.end(), f[0].begin(), f[0].end());
      plusFaces.insert(plusFaces.end(), f[1].begin(), f[1].end());
    }
  }
  // The two sides' surfaces are separate: they are built and searched side by side, the minus
  // side's finding first as when searched one after the other.
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_invoke([&] { minus.insertFaces(minusFaces); }, [&] { plus.insertFaces(plusFaces); });
  });
  const auto both = [](auto&& onMinus, auto&& onPlus) {
    tbb::this_task_arena::isolate([&] { tbb::parallel_invoke(onMinus, onPlus); });
  };
  // Every round that finds a fault moves at least one cell to the minus side, so there are
  // at most as many rounds as cells; a fault whose cells are all minus already ends the repair.
  for (std::size_t round = 0; round <= cells_.size(); ++round) {
    BoundaryFaceMap::EdgeHit edge, onPlus;
    both([&] { edge = minus.findRepeatedEdge(); }, [&] { onPlus = plus.findRepeatedEdge(); });
    if (edge.cell == Cell()) edge = onPlus;
    std::vector<Cell> around;
    if (edge.cell != Cell()) {
      if (edge.first < 0 || edge.second < 0) return false;
      const Vertex a = edge.cell->vertex(edge.first), b = edge.cell->vertex(edge.second);
      Cell at = edge.cell;
      int i = edge.first, j = edge.second;
      for (std::size_t step = 0; step <= cells_.size(); ++step) {
        around.push_back(at);
        at = at->neighbor(geom3d::Tds3::next_around_edge(i, j));
        if (at == Cell() || !at->has_vertex(a, i) || !at->has_vertex(b, j)) return false;
        if (at == edge.cell) break;
      }
      if (at != edge.cell) return false;
    } else {
      Vertex v, w;
      both([&] { v = minus.findPinchedVertex(); }, [&] { w = plus.findPinchedVertex(); });
      if (v == Vertex()) v = w;
      if (v == Vertex()) return true;
      for (const std::uint32_t p : incident(slot(v))) around.push_back(order_[p]);
    }
    bool moved = false;
    for (const Cell& c : around)
      if (cellSide(c) == 1) {
        moveCellToMinus(c, minus, plus);
        moved = true;
      }
    if (!moved) return false;
  }
  return false;
}

}  // namespace kv::mesh3d
