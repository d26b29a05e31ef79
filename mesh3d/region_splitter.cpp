#include "mesh3d/region_splitter.h"

#include <algorithm>
#include <map>
#include <stdexcept>
#include <utility>

namespace kv::mesh3d {
namespace {

// The vertices of face k in the order the outer cell closing it takes them.
constexpr int kFaceVertices[4][3] = {{1, 2, 3}, {0, 3, 2}, {3, 0, 1}, {2, 1, 0}};

}  // namespace

RegionSplitter::RegionSplitter(geom3d::Triangulation<3>& region, const RegionBisection& bisection) : region_(&region) {
  if (region.dimension() != 3) return;
  records_.resize(region.number_of_cells());
  for (auto c = region.cells_begin(); c != region.cells_end(); ++c) {
    Record& r = records_.at(static_cast<std::size_t>(c->index));
    // An outer cell goes with the finite cell across its boundary face.
    r.side = c->vertex(3)->index >= 0 ? bisection.cellSide(c) : bisection.cellSide(c->neighbor(3));
  }
}

void RegionSplitter::extractParts() {
  if (region_->dimension() != 3) return;
  // Walk in cell-index order so that the parts come in the order of their first cells.
  std::vector<Cell> byIndex(records_.size());
  for (auto c = region_->cells_begin(); c != region_->cells_end(); ++c) byIndex[static_cast<std::size_t>(c->index)] = c;
  for (std::size_t i = 0; i < byIndex.size(); ++i)
    if (records_[i].copy == Cell() && records_[i].side != 0) extractPart(byIndex[i]);
}

RegionSplitter::Cell RegionSplitter::newCell(Part& part, Cell source) {
  Cell c = part.mesh->create_cell();
  c->index = static_cast<std::int32_t>(part.source.size());
  part.source.push_back(source);
  return c;
}

RegionSplitter::Cell RegionSplitter::copyCell(Cell from, Part& part, std::vector<Vertex>& vertexMap) {
  Record& r = records_[static_cast<std::size_t>(from->index)];
  if (r.copy != Cell()) return r.copy;
  const Cell c = newCell(part, from);
  r.copy = c;
  r.part = static_cast<std::int32_t>(parts_.size() - 1);
  for (int i = 0; i < 4; ++i) {
    const Vertex v = from->vertex(i);
    if (v->index < 0) continue;
    Vertex& w = vertexMap[static_cast<std::size_t>(v->index)];
    if (w == Vertex()) {
      w = part.mesh->create_vertex();
      w->node = v->node;
      w->index = static_cast<std::int32_t>(part.mesh->number_of_vertices() - 1);
      w->set_cell(c);
    }
    c->set_vertex(i, w);
  }
  return c;
}

void RegionSplitter::extractPart(Cell seed) {
  const std::int32_t side = records_[static_cast<std::size_t>(seed->index)].side;
  parts_.push_back({std::make_unique<geom3d::Triangulation<3>>(), side, {}});
  Part& part = parts_.back();
  part.mesh->set_dimension(3);
  std::vector<Vertex> vertexMap(region_->number_of_vertices() - region_->outerVertices.size());
  std::vector<Cell> stack{seed};
  copyCell(seed, part, vertexMap);
  // Every cell is pushed once, when its copy is made.
  while (!stack.empty()) {
    const Cell from = stack.back();
    stack.pop_back();
    const Cell c = copyCell(from, part, vertexMap);
    for (int k = 0; k < 4; ++k) {
      const Cell across = from->neighbor(k);
      const Record& r = records_.at(static_cast<std::size_t>(across->index));
      if (r.side == side) {
        const bool fresh = r.copy == Cell();
        c->set_neighbor(k, copyCell(across, part, vertexMap));
        if (fresh) stack.push_back(across);
      } else if (c->vertex(3) != Vertex()) {
        const Cell o = newCell(part, Cell());
        const int* t = kFaceVertices[k];
        o->set_vertices(c->vertex(t[0]), c->vertex(t[1]), c->vertex(t[2]), Vertex());
        o->set_neighbor(3, c);
        c->set_neighbor(k, o);
      }
    }
  }
  closePart(part);
}

void RegionSplitter::closePart(Part& part) {
  geom3d::Triangulation<3>& mesh = *part.mesh;
  std::vector<Cell> outer;
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c)
    if (c->vertex(3) == Vertex()) outer.push_back(c);
  // Missing links between outer cells: the two outer cells of a boundary edge. The side
  // boundaries are manifold after the repair, so an edge has exactly two.
  std::map<std::pair<std::int32_t, std::int32_t>, std::vector<std::pair<Cell, int>>> open;
  for (const Cell& o : outer)
    for (int m = 0; m < 3; ++m) {
      if (o->neighbor(m) != Cell()) continue;
      std::int32_t a = o->vertex((m + 1) % 3)->index, b = o->vertex((m + 2) % 3)->index;
      if (a > b) std::swap(a, b);
      open[{a, b}].push_back({o, m});
    }
  for (const auto& [edge, slots] : open) {
    if (slots.size() != 2) throw std::logic_error("a part's boundary is not a manifold");
    slots[0].first->set_neighbor(slots[0].second, slots[1].first);
    slots[1].first->set_neighbor(slots[1].second, slots[0].first);
  }
  // One outer vertex per closed shell, spread over the outer cells linked to each other.
  std::sort(outer.begin(), outer.end(), [](const Cell& a, const Cell& b) { return a->index < b->index; });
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
