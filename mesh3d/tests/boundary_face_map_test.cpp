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

TEST(BoundaryFaceMap, ManyFacesInsertedTogetherKeepTheLastOfEachKey) {
  // Loose tetrahedra, every third one twice over with faces of the same keys: a list long
  // enough to be filled in several blocks, with repeats on both sides of the blocks' ends.
  geom3d::Tds3 tds;
  std::vector<Vertex> vertices;
  std::vector<BoundaryFaceMap::FaceRef> faces;
  for (int t = 0; t < 3000; ++t) {
    for (int k = 0; k < 4; ++k) {
      vertices.push_back(tds.create_vertex());
      vertices.back()->index = 4 * t + k;
    }
    const auto v = vertices.end() - 4;
    for (int copy = 0; copy < (t % 3 == 0 ? 2 : 1); ++copy) {
      const Cell cell = tds.create_cell();
      cell->set_vertices(v[0], v[1], v[2], v[3]);
      for (int i = 0; i < 4; ++i) faces.push_back({cell, i});
    }
  }
  // The copies' faces given in an order of their own, some before and some after the firsts'.
  std::swap(faces[4], faces[8]);
  std::swap(faces[faces.size() - 1], faces[faces.size() - 5]);
  BoundaryFaceMap one, many;
  for (const auto& f : faces) one.insertFace(f.cell, f.face);
  many.insertFaces(faces);
  EXPECT_EQ(many.size(), 3 * 4 * 3000u);
  EXPECT_EQ(many.size(), one.size());
  EXPECT_TRUE(many.entries() == one.entries());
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

TEST(BoundaryFaceMap, AMapOfManyPiecesFindsTheFirstFaultInKeyOrderAfterChanges) {
  // Loose tetrahedra over the vertices 4t .. 4t + 3, all their faces inserted at once (a map
  // long enough to be searched in pieces), then changed; the faults expected, -1 for none.
  constexpr int count = 3000;
  const struct {
    const char* what;
    std::vector<std::array<int, 4>> added;
    int erasedFaceOf;  // a tetrahedron whose face 0 is erased, -1 for none
    std::array<int, 2> edge;
    int pinched;
  } cases[] = {
      {"nothing changed", {}, -1, {-1, -1}, -1},
      {"a tetrahedron at a vertex of a late one", {{4 * 2500, 20000, 20001, 20002}}, -1, {-1, -1}, 4 * 2500},
      {"two such, the one at the lower vertex added last",
       {{4 * 2500, 20000, 20001, 20002}, {4 * 100 + 1, 20010, 20011, 20012}},
       -1,
       {-1, -1},
       4 * 100 + 1},
      {"a tetrahedron along an edge of one", {{4 * 2000, 4 * 2000 + 1, 20020, 20021}}, -1, {4 * 2000, 4 * 2000 + 1}, -1},
      {"a face erased opens its vertices' fans", {}, 1500, {-1, -1}, 4 * 1500 + 1},
  };
  for (const auto& c : cases) {
    geom3d::Tds3 tds;
    std::map<int, Vertex> vertices;
    const auto make = [&](const std::array<int, 4>& ids) {
      Vertex v[4];
      for (int k = 0; k < 4; ++k) {
        Vertex& slot = vertices[ids[static_cast<std::size_t>(k)]];
        if (slot == Vertex()) {
          slot = tds.create_vertex();
          slot->index = ids[static_cast<std::size_t>(k)];
        }
        v[k] = slot;
      }
      const Cell cell = tds.create_cell();
      cell->set_vertices(v[0], v[1], v[2], v[3]);
      return cell;
    };
    std::vector<Cell> cells;
    std::vector<BoundaryFaceMap::FaceRef> faces;
    for (int t = 0; t < count; ++t) {
      cells.push_back(make({4 * t, 4 * t + 1, 4 * t + 2, 4 * t + 3}));
      for (int i = 0; i < 4; ++i) faces.push_back({cells.back(), i});
    }
    BoundaryFaceMap many, one;
    many.insertFaces(faces);
    for (const auto& f : faces) one.insertFace(f.cell, f.face);
    for (const auto& ids : c.added) {
      const Cell added = make(ids);
      many.addCell(added);
      one.addCell(added);
    }
    if (c.erasedFaceOf >= 0) {
      const auto key = BoundaryFaceMap::faceKey(cells[static_cast<std::size_t>(c.erasedFaceOf)], 0);
      for (const auto& k : {key, BoundaryFaceMap::Key{key[1], key[2], key[0]}, BoundaryFaceMap::Key{key[2], key[0], key[1]}}) {
        EXPECT_EQ(many.erase(k), 1u) << c.what;
        one.erase(k);
      }
    }
    EXPECT_EQ(many.size(), one.size()) << c.what;
    EXPECT_TRUE(many.entries() == one.entries()) << c.what;
    const auto hit = many.findRepeatedEdge();
    if (c.edge[0] < 0) {
      EXPECT_EQ(hit.cell, Cell()) << c.what;
    } else {
      ASSERT_NE(hit.cell, Cell()) << c.what;
      ASSERT_GE(hit.first, 0) << c.what;
      ASSERT_GE(hit.second, 0) << c.what;
      EXPECT_EQ(hit.cell->vertex(hit.first)->index, c.edge[0]) << c.what;
      EXPECT_EQ(hit.cell->vertex(hit.second)->index, c.edge[1]) << c.what;
      continue;
    }
    const Vertex v = many.findPinchedVertex();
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
