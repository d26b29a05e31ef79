// The bounding-triangle map of tetrahedron sets: its entries under addCell, removeCell and
// the twin rules, and the repeated-edge and pinched-vertex searches.

#include "mesh3d/boundary_face_map.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <vector>

namespace kv::mesh3d {
namespace {

using Cell = BoundaryFaceMap::Cell;
using Vertex = BoundaryFaceMap::Vertex;

/// Loose tetrahedra over vertices with the given indices; faces with equal vertex sets are
/// linked as neighbours, the others stay open.
struct Tets {
  geom3d::Tds3 tds;
  std::map<int, Vertex> vertices;
  std::vector<Cell> cells;

  Cell add(int a, int b, int c, int d) {
    Vertex v[4];
    const int ids[4] = {a, b, c, d};
    for (int k = 0; k < 4; ++k) {
      auto& slot = vertices[ids[k]];
      if (slot == Vertex()) {
        slot = tds.create_vertex();
        slot->index = ids[k];
      }
      v[k] = slot;
    }
    Cell cell = tds.create_cell();
    cell->set_vertices(v[0], v[1], v[2], v[3]);
    for (Cell other : cells)
      for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
          int shared = 0;
          for (int k = 0; k < 4; ++k)
            if (k != i)
              for (int m = 0; m < 4; ++m) shared += m != j && cell->vertex(k) == other->vertex(m) ? 1 : 0;
          if (shared == 3) {
            cell->set_neighbor(i, other);
            other->set_neighbor(j, cell);
          }
        }
    cells.push_back(cell);
    return cell;
  }
};

TEST(BoundaryFaceMap, EmptyMapFindsNothing) {
  BoundaryFaceMap map;
  EXPECT_EQ(map.findRepeatedEdge().cell, Cell());
  EXPECT_EQ(map.findPinchedVertex(), Vertex());
}

TEST(BoundaryFaceMap, FacesInsertedTogetherAreStoredAsOneByOne) {
  // Three tetrahedra round an edge, and the same faces given twice (the later one is kept);
  // into an empty map and into one that already holds faces.
  Tets t;
  t.add(0, 1, 2, 3);
  t.add(0, 1, 3, 4);
  t.add(0, 1, 4, 5);
  std::vector<BoundaryFaceMap::FaceRef> faces;
  for (const Cell& c : t.cells)
    for (int i = 0; i < 4; ++i) faces.push_back({c, i});
  faces.push_back({t.cells[0], 2});
  for (const std::size_t before : {std::size_t{0}, std::size_t{5}}) {
    BoundaryFaceMap one, many;
    for (std::size_t k = 0; k < before; ++k) {
      one.insertFace(faces[k].cell, faces[k].face);
      many.insertFace(faces[k].cell, faces[k].face);
    }
    for (std::size_t k = before; k < faces.size(); ++k) one.insertFace(faces[k].cell, faces[k].face);
    many.insertFaces({faces.begin() + static_cast<std::ptrdiff_t>(before), faces.end()});
    EXPECT_EQ(many.entries(), one.entries()) << before;
    EXPECT_EQ(many.size(), 3 * 12u) << before;
  }
}

TEST(BoundaryFaceMap, AddingAndRemovingANeighbourAcrossAFace) {
  Tets t;
  const Cell a = t.add(0, 1, 2, 3);
  const Cell b = t.add(1, 0, 2, 4);  // shares the triangle 0 1 2, seen the other way
  BoundaryFaceMap map;
  map.addCell(a);
  EXPECT_EQ(map.size(), 12u);
  const auto alone = map.entries();
  // Every vertex has its three triangles, keyed by the oriented indices of cell a's faces.
  for (int i = 0; i < 4; ++i) {
    const auto key = BoundaryFaceMap::faceKey(a, i);
    ASSERT_EQ(map.entries().count(key), 1u);
    EXPECT_EQ(map.entries().at(key), (BoundaryFaceMap::FaceRef{a, i}));
    EXPECT_EQ(map.entries().count({key[1], key[2], key[0]}), 1u);
  }
  map.addCell(b);
  EXPECT_EQ(map.size(), 18u);
  EXPECT_EQ(map.entries().count({0, 1, 2}) + map.entries().count({0, 2, 1}), 0u);
  EXPECT_EQ(map.findRepeatedEdge().cell, Cell());
  EXPECT_EQ(map.findPinchedVertex(), Vertex());
  map.removeCell(b);
  EXPECT_EQ(map.entries(), alone);
}

TEST(BoundaryFaceMap, NonManifoldContacts) {
  {
    // Two tetrahedra along the edge 0-1 only: each direction of it starts two triangles.
    Tets t;
    const Cell a = t.add(0, 1, 2, 3);
    t.add(0, 1, 4, 5);
    BoundaryFaceMap map;
    for (Cell c : t.cells) map.addCell(c);
    const auto hit = map.findRepeatedEdge();
    ASSERT_EQ(hit.cell, a);
    EXPECT_EQ(hit.cell->vertex(hit.first)->index, 0);
    EXPECT_EQ(hit.cell->vertex(hit.second)->index, 1);
  }
  {
    // Two tetrahedra at the vertex 0 only: manifold edges, two fans of three around 0.
    Tets t;
    t.add(0, 1, 2, 3);
    t.add(0, 4, 5, 6);
    BoundaryFaceMap map;
    for (Cell c : t.cells) map.addCell(c);
    EXPECT_EQ(map.findRepeatedEdge().cell, Cell());
    const Vertex v = map.findPinchedVertex();
    ASSERT_NE(v, Vertex());
    EXPECT_EQ(v->index, 0);
  }
}

TEST(BoundaryFaceMap, APinchedVertexIsTheFirstWhoseTrianglesAreNotOneClosedFan) {
  // Faces of loose tetrahedra; the vertex expected, -1 for none.
  const struct {
    const char* what;
    std::vector<std::array<int, 4>> tets;
    std::vector<std::pair<int, int>> faces;  // (tetrahedron, face); all faces when empty
    int pinched;
  } cases[] = {
      {"one tetrahedron", {{0, 1, 2, 3}}, {}, -1},
      {"two sharing a face", {{0, 1, 2, 3}, {1, 0, 2, 4}}, {}, -1},
      {"three round an edge", {{0, 1, 2, 3}, {0, 1, 3, 4}, {0, 1, 4, 5}}, {}, -1},
      {"two at a vertex", {{3, 4, 5, 6}, {3, 7, 8, 9}}, {}, 3},
      {"an open fan", {{0, 1, 2, 3}}, {{0, 0}, {0, 1}}, 0},
      {"three faces round one vertex, open round the next", {{2, 3, 4, 5}}, {{0, 1}, {0, 2}, {0, 3}}, 3},
  };
  for (const auto& c : cases) {
    Tets t;
    for (const auto& v : c.tets) t.add(v[0], v[1], v[2], v[3]);
    BoundaryFaceMap map;
    if (c.faces.empty()) {
      for (Cell cell : t.cells) map.addCell(cell);
    } else {
      for (const auto& [k, i] : c.faces) map.insertFace(t.cells[static_cast<std::size_t>(k)], i);
    }
    const Vertex v = map.findPinchedVertex();
    if (c.pinched < 0) {
      EXPECT_EQ(v, Vertex()) << c.what;
    } else {
      ASSERT_NE(v, Vertex()) << c.what;
      EXPECT_EQ(v->index, c.pinched) << c.what;
    }
  }
}

TEST(BoundaryFaceMap, OnlyToggleCancelsTwins) {
  Tets t;
  const Cell a = t.add(0, 1, 2, 3);
  const Cell b = t.add(1, 0, 2, 4);
  int j = 0;
  while (b->neighbor(j) != a) ++j;
  BoundaryFaceMap inserted, toggled;
  inserted.insertFace(a, 3);
  inserted.insertFace(b, j);
  EXPECT_EQ(inserted.size(), 6u);
  toggled.toggleFace(a, 3);
  toggled.toggleFace(b, j);
  EXPECT_EQ(toggled.size(), 0u);
  // insertFace overwrites the reference of an equal key.
  inserted.insertFace(a, 3);
  EXPECT_EQ(inserted.size(), 6u);
  EXPECT_EQ(inserted.erase(BoundaryFaceMap::faceKey(a, 3)), 1u);
  EXPECT_EQ(inserted.erase(BoundaryFaceMap::faceKey(a, 3)), 0u);
}

}  // namespace
}  // namespace kv::mesh3d
