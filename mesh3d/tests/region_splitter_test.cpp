// The parts of bisected region meshes: closed meshes of one side each that together hold the
// region's tetrahedra, volume and nodes.

#include "mesh3d/region_splitter.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "mesh3d/region_mesher.h"
#include "mesh3d/tests/tet_volume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <vector>

namespace kv::mesh3d {
namespace {

using geom3d::Model;
namespace test = geom3d::test;
using Cell = RegionSplitter::Cell;

using tetcheck::volumeOf;

struct Totals {
  std::size_t tets = 0;
  double volume = 0;
  std::set<const geom3d::MicroNode*> nodes;
};

Totals totalsOf(geom3d::Triangulation<3>& mesh) {
  Totals t;
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    ++t.tets;
    t.volume += volumeOf(c);
  }
  for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
    if (v->index >= 0) t.nodes.insert(v->node);
  return t;
}

/// A part is closed: every neighbour link set and returned, outer cells on outer vertices,
/// each part cell copying a region cell of the part's side.
void expectClosedPart(const RegionSplitter::Part& part, const RegionBisection& b) {
  auto& mesh = *part.mesh;
  EXPECT_FALSE(mesh.outerVertices.empty());
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    ASSERT_NE(c->vertex(3), RegionSplitter::Vertex());
    for (int k = 0; k < 4; ++k) {
      const Cell n = c->neighbor(k);
      ASSERT_NE(n, Cell());
      int back = 0;
      for (int j = 0; j < 4; ++j) back += n->neighbor(j) == c ? 1 : 0;
      EXPECT_EQ(back, 1);
    }
    const Cell source = part.source.at(static_cast<std::size_t>(c->index));
    if (c->vertex(3)->index >= 0) {
      ASSERT_NE(source, Cell());
      EXPECT_EQ(b.cellSide(source), part.side);
      EXPECT_GT(volumeOf(c), 0.0);
    }
  }
}

/// An interface is a closed surface mesh between its two parts: every link set and returned,
/// each triangle between an outer cell of each part over the same three nodes, each outer
/// face on its loop's outer vertex, and a planar patch's Euler characteristic 2 - loops.
void expectInterface(const RegionSplitter& splitter, const RegionSplitter::Interface& in) {
  using Face = geom3d::Tds2::Face_handle;
  ASSERT_GE(in.minus, 0);
  ASSERT_GE(in.plus, 0);
  const auto& a = splitter.parts().at(static_cast<std::size_t>(in.minus));
  const auto& b = splitter.parts().at(static_cast<std::size_t>(in.plus));
  EXPECT_EQ(a.side, -1);
  EXPECT_EQ(b.side, 1);
  auto& t = *in.surface;
  EXPECT_FALSE(t.outerVertices.empty());
  std::size_t triangles = 0, outerFaces = 0, vertices = 0;
  for (auto v = t.vertices_begin(); v != t.vertices_end(); ++v) vertices += v->index >= 0 ? 1 : 0;
  for (auto f = t.faces_begin(); f != t.faces_end(); ++f) {
    for (int k = 0; k < 3; ++k) {
      ASSERT_NE(f->vertex(k), geom3d::Tds2::Vertex_handle());
      const Face n = f->neighbor(k);
      ASSERT_NE(n, Face());
      int back = 0;
      for (int j = 0; j < 3; ++j) back += n->neighbor(j) == Face(f) ? 1 : 0;
      EXPECT_EQ(back, 1);
    }
    if (f->vertex(2)->index < 0) {
      ++outerFaces;
      EXPECT_GE(f->neighbor(2)->vertex(2)->index, 0);
      continue;
    }
    ++triangles;
    const Cell g = f->cells[0], h = f->cells[1];
    ASSERT_NE(g, Cell());
    ASSERT_NE(h, Cell());
    EXPECT_EQ(a.faces.at(static_cast<std::size_t>(h->index)), Face(f));
    EXPECT_EQ(b.faces.at(static_cast<std::size_t>(g->index)), Face(f));
    std::multiset<const geom3d::MicroNode*> mine, minusCell, plusCell;
    for (int k = 0; k < 3; ++k) {
      mine.insert(f->vertex(k)->node);
      minusCell.insert(h->vertex(k)->node);
      plusCell.insert(g->vertex(k)->node);
    }
    EXPECT_EQ(mine, minusCell);
    EXPECT_EQ(mine, plusCell);
  }
  // Every edge is shared by two faces, outer faces included.
  const std::size_t edges = (3 * (triangles + outerFaces)) / 2 - outerFaces;
  EXPECT_EQ(static_cast<long>(vertices) - static_cast<long>(edges) + static_cast<long>(triangles),
            2 - static_cast<long>(t.outerVertices.size()));
}

void checkSplit(geom3d::Triangulation<3>& mesh) {
  const Totals before = totalsOf(mesh);
  RegionBisection b(mesh);
  ASSERT_TRUE(b.bisect());
  RegionSplitter splitter(mesh, b);
  splitter.extractParts();
  ASSERT_GE(splitter.parts().size(), 2u);
  Totals after;
  std::set<int> sides;
  for (const auto& part : splitter.parts()) {
    expectClosedPart(part, b);
    sides.insert(part.side);
    const Totals t = totalsOf(*part.mesh);
    after.tets += t.tets;
    after.volume += t.volume;
    after.nodes.insert(t.nodes.begin(), t.nodes.end());
  }
  EXPECT_EQ(sides, (std::set<int>{-1, 1}));
  // Every outer cell between the parts closes exactly one interface triangle.
  ASSERT_FALSE(splitter.interfaces().empty());
  for (const auto& in : splitter.interfaces()) expectInterface(splitter, in);
  for (const auto& part : splitter.parts())
    for (auto c = part.mesh->cells_begin(); c != part.mesh->cells_end(); ++c) {
      const auto i = static_cast<std::size_t>(c->index);
      if (c->vertex(3)->index < 0) {
        EXPECT_EQ(part.source[i] == Cell(), part.faces[i] != geom3d::Tds2::Face_handle());
      }
    }
  EXPECT_EQ(after.tets, before.tets);
  EXPECT_NEAR(after.volume, before.volume, 1e-12 * before.volume);
  EXPECT_EQ(after.nodes, before.nodes);
  // Every region cell went to the part of its side.
  for (auto c = mesh.cellsBegin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    EXPECT_EQ(splitter.parts().at(static_cast<std::size_t>(splitter.partOf(c))).side, b.cellSide(c));
  }
}

TEST(RegionSplitter, PartsOfABoxRegionHoldItsTetrahedraVolumeAndNodes) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  checkSplit(model.hyperModel().entities<3>()[0]->mesh);
}

TEST(RegionSplitter, PartsOfASphereAndTheRegionAroundIt) {
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  for (auto* r : model.hyperModel().entities<3>()) checkSplit(r->mesh);
}

TEST(RegionSplitter, PiecesOfASideBecomePartsInTheOrderOfTheirFirstCells) {
  // Seven slabs across a box on alternating sides: each side comes in pieces, each a part of
  // its own, and the parts follow the region's cell order, whichever side they are on.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  RegionBisection b(mesh);
  for (auto c = mesh.cellsBegin(); c != mesh.cells_end(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    double z = 0;
    for (int k = 0; k < 4; ++k) z += c->vertex(k)->node->z / 4;
    b.setCellSide(c, static_cast<int>(z / 0.030 * 7) % 2 == 0 ? 1 : -1);
  }
  ASSERT_TRUE(b.repairInterface());
  RegionSplitter splitter(mesh, b);
  splitter.extractParts();
  const auto& parts = splitter.parts();
  ASSERT_GE(parts.size(), 5u);
  std::vector<std::int32_t> first(parts.size(), std::numeric_limits<std::int32_t>::max());
  for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
    const auto p = static_cast<std::size_t>(splitter.partOf(c));
    ASSERT_LT(p, parts.size());
    EXPECT_EQ(parts[p].source.at(static_cast<std::size_t>(splitter.copyOf(c)->index)), c);
    if (c->vertex(3)->index >= 0) {
      EXPECT_EQ(parts[p].side, b.cellSide(c));
    }
    first[p] = std::min(first[p], c->index);
  }
  EXPECT_TRUE(std::is_sorted(first.begin(), first.end()));
  for (const auto& part : parts) expectClosedPart(part, b);
}

/// A copy of a region mesh with the same vertices and cell indices, whose cells are stored in
/// the reverse order: no cell then lies at the place of its index.
/// The copy's cells made in reverse order, or in order with a place left free half-way (the
/// indices then follow the cells' order but not their places).
void copyStored(geom3d::Triangulation<3>& from, geom3d::Triangulation<3>& to, bool withGap);

void copyStoredInReverse(geom3d::Triangulation<3>& from, geom3d::Triangulation<3>& to) { copyStored(from, to, false); }

void copyStored(geom3d::Triangulation<3>& from, geom3d::Triangulation<3>& to, bool withGap) {
  using Vertex = RegionSplitter::Vertex;
  to.set_dimension(3);
  std::map<Vertex, Vertex> vertices;
  for (auto v = from.vertices_begin(); v != from.vertices_end(); ++v) {
    const Vertex w = to.create_vertex();
    w->node = v->node;
    w->index = v->index;
    vertices[v] = w;
  }
  for (const Vertex& v : from.outerVertices) to.outerVertices.push_back(vertices.at(v));
  std::vector<Cell> order;
  for (auto c = from.cells_begin(); c != from.cells_end(); ++c) order.push_back(c);
  if (withGap) {
    std::sort(order.begin(), order.end(), [](const Cell& a, const Cell& b) { return a->index < b->index; });
  } else {
    std::reverse(order.begin(), order.end());
  }
  std::map<Cell, Cell> cells;
  Cell spare;
  for (const Cell& c : order) {
    if (withGap && spare == Cell() && 2 * cells.size() >= order.size()) spare = to.create_cell();
    const Cell d = to.create_cell();
    d->index = c->index;
    cells[c] = d;
  }
  if (spare != Cell()) to.delete_cell(spare);
  for (const auto& [c, d] : cells)
    for (int k = 0; k < 4; ++k) {
      d->set_vertex(k, vertices.at(c->vertex(k)));
      d->set_neighbor(k, cells.at(c->neighbor(k)));
    }
  for (const auto& [v, w] : vertices) w->set_cell(cells.at(v->cell()));
}

/// The two splitters made the same parts, cell for cell: the same sources, links, vertices and
/// nodes.
void expectSameParts(const RegionSplitter& one, const RegionSplitter& other) {
  ASSERT_EQ(one.parts().size(), other.parts().size());
  ASSERT_GE(one.parts().size(), 2u);
  EXPECT_EQ(one.interfaces().size(), other.interfaces().size());
  EXPECT_EQ(one.outerCellCount(), other.outerCellCount());
  for (std::size_t p = 0; p < one.parts().size(); ++p) {
    const auto& x = one.parts()[p];
    const auto& y = other.parts()[p];
    EXPECT_EQ(x.side, y.side);
    ASSERT_EQ(x.mesh->number_of_cells(), y.mesh->number_of_cells());
    ASSERT_EQ(x.mesh->number_of_vertices(), y.mesh->number_of_vertices());
    for (auto c = x.mesh->cells_begin(), d = y.mesh->cells_begin(); c != x.mesh->cells_end(); ++c, ++d) {
      ASSERT_EQ(c->index, d->index);
      const Cell s = x.source[static_cast<std::size_t>(c->index)], t = y.source[static_cast<std::size_t>(d->index)];
      ASSERT_EQ(s == Cell(), t == Cell());
      if (s != Cell()) {
        EXPECT_EQ(s->index, t->index);
      }
      for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(c->neighbor(k)->index, d->neighbor(k)->index);
        EXPECT_EQ(c->vertex(k)->index, d->vertex(k)->index);
        if (c->vertex(k)->index >= 0) {
          EXPECT_EQ(c->vertex(k)->node, d->vertex(k)->node);
        }
      }
    }
  }
}

TEST(RegionSplitter, CellsStoredOutOfIndexOrderGiveTheSamePartsCellForCell) {
  // The splitter finds a region cell from its index by its place in the storage when the two
  // agree, else through a table: both ways must make the same parts.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  for (auto* r : model.hyperModel().entities<3>()) {
    auto& mesh = r->mesh;
    geom3d::Triangulation<3> reversed;
    copyStoredInReverse(mesh, reversed);
    RegionBisection b(mesh);
    ASSERT_TRUE(b.bisect());
    std::vector<Cell> byIndex(mesh.number_of_cells());
    for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) byIndex.at(static_cast<std::size_t>(c->index)) = c;
    RegionBisection rb(reversed);
    for (auto c = reversed.cells_begin(); c != reversed.cells_end(); ++c)
      if (c->vertex(3)->index >= 0) rb.setCellSide(c, b.cellSide(byIndex.at(static_cast<std::size_t>(c->index))));
    RegionSplitter one(mesh, b), other(reversed, rb);
    one.extractParts();
    other.extractParts();
    expectSameParts(one, other);
  }
}

TEST(RegionSplitter, LinksGatheredAheadGiveTheSamePartsCellForCell) {
  // The links the walks read may be gathered before the extraction (once, however often
  // asked) or by it: both ways must make the same parts and interfaces.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  for (auto* r : model.hyperModel().entities<3>()) {
    RegionBisection b(r->mesh);
    ASSERT_TRUE(b.bisect());
    RegionSplitter one(r->mesh, b), other(r->mesh, b);
    other.gatherLinks();
    other.gatherLinks();
    one.extractParts();
    other.extractParts();
    expectSameParts(one, other);
    for (std::size_t i = 0; i < one.interfaces().size(); ++i) {
      const auto& x = one.interfaces()[i];
      const auto& y = other.interfaces()[i];
      EXPECT_EQ(x.minus, y.minus);
      EXPECT_EQ(x.plus, y.plus);
      EXPECT_EQ(x.surface->number_of_faces(), y.surface->number_of_faces());
      EXPECT_EQ(x.surface->outerVertices.size(), y.surface->outerVertices.size());
    }
  }
}


TEST(RegionSplitter, LinksReadBeforeTheSidesGiveTheSamePartsCellForCell) {
  // The links may be read from the mesh alone before the region is bisected, the sides taken
  // after: with the cells found by their places or through a table, the links' sides marked
  // ahead or by the extraction, the parts and interfaces are those of a splitter made from
  // the bisection.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(-10, -10, -10, 20, 20, 20), kernel::makeSphere({0, 0, 0}, 5)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  enum class Stored { inOrder, reversed, withGap };
  struct Case {
    Stored stored;
    bool markAhead;
  };
  for (const Case& k : {Case{Stored::inOrder, false}, Case{Stored::inOrder, true}, Case{Stored::reversed, false},
                        Case{Stored::reversed, true}, Case{Stored::withGap, false}})
    for (auto* r : model.hyperModel().entities<3>()) {
      SCOPED_TRACE(testing::Message() << "stored " << static_cast<int>(k.stored) << " marked ahead " << k.markAhead);
      geom3d::Triangulation<3> copy;
      if (k.stored != Stored::inOrder) copyStored(r->mesh, copy, k.stored == Stored::withGap);
      geom3d::Triangulation<3>& mesh = k.stored == Stored::inOrder ? r->mesh : copy;
      RegionSplitter ahead(mesh);
      RegionBisection b(mesh);
      ASSERT_TRUE(b.bisect());
      ahead.takeSides(b);
      if (k.markAhead) ahead.gatherLinks();
      RegionSplitter one(mesh, b);
      one.extractParts();
      ahead.extractParts();
      expectSameParts(one, ahead);
      ASSERT_EQ(one.interfaces().size(), ahead.interfaces().size());
      for (std::size_t i = 0; i < one.interfaces().size(); ++i) {
        EXPECT_EQ(one.interfaces()[i].minus, ahead.interfaces()[i].minus);
        EXPECT_EQ(one.interfaces()[i].plus, ahead.interfaces()[i].plus);
        EXPECT_EQ(one.interfaces()[i].surface->number_of_faces(), ahead.interfaces()[i].surface->number_of_faces());
      }
      for (auto c = mesh.cells_begin(); c != mesh.cells_end(); ++c) {
        ASSERT_EQ(one.partOf(c), ahead.partOf(c));
        ASSERT_EQ(one.copyOf(c)->index, ahead.copyOf(c)->index);
      }
    }
}

TEST(RegionSplitter, APartPinchedAlongAnEdgeIsRefused) {
  // Two tetrahedra round an inner edge, not next to each other, on the plus side and the rest
  // of the box on the minus side, with no repair: the minus part's boundary meets that edge
  // four times, and the extraction refuses it.
  Model model;
  installMeshers(model);
  test::importSolids({test::box(0, 0, 0, 10, 20, 30)}, model);
  ASSERT_EQ(model.mesh(3), 0);
  auto& mesh = model.hyperModel().entities<3>()[0]->mesh;
  std::vector<Cell> ring;
  for (auto c = mesh.cellsBegin(); c != mesh.cells_end() && ring.empty(); ++c) {
    if (c->vertex(3)->index < 0) continue;
    const auto a = c->vertex(0), b = c->vertex(1);
    Cell at = c;
    int i = 0, j = 1;
    std::vector<Cell> around;
    for (std::size_t step = 0; step < 64; ++step) {
      if (at->vertex(3)->index < 0) break;
      around.push_back(at);
      at = at->neighbor(geom3d::Tds3::next_around_edge(i, j));
      if (!at->has_vertex(a, i) || !at->has_vertex(b, j)) break;
      if (at == c) {
        if (around.size() >= 5) ring = around;
        break;
      }
    }
  }
  ASSERT_FALSE(ring.empty());
  RegionBisection b(mesh);
  for (auto c = mesh.cellsBegin(); c != mesh.cells_end(); ++c)
    if (c->vertex(3)->index >= 0) b.setCellSide(c, c == ring[0] || c == ring[2] ? 1 : -1);
  RegionSplitter splitter(mesh, b);
  EXPECT_THROW(splitter.extractParts(), std::logic_error);
}

}  // namespace
}  // namespace kv::mesh3d
