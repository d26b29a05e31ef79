// The mesh record of the 3D model file (its layout is in model_file.cpp). The record is read
// whole into plain tables, every reference is checked against them, and only then is the
// hyper model built, so that no record, however damaged, leaves a half-built mesh or a handle
// that points nowhere.

#include "geom3d/model/mesh_record.h"

#include "geom3d/model/model.h"

#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace kv::geom3d {

namespace {

// Turns the hyper model with its meshes into bytes and back. writeTables numbers the objects in
// the order it walks them and puts those numbers in place of pointers; readTables takes the fields
// in exactly the same order, so the two must be changed together, along with this version, the
// only one accepted. On reading, validate must pass before build runs, since build indexes its
// tables without further tests. Trouble on either way is thrown as Bad and turned into a message
// by the two entry points.
constexpr std::uint32_t kRecordVersion = 1;
// Marks a missing beta link. Beta fields are unsigned, whereas the signed references use -1 for
// none.
constexpr std::uint32_t kFree = 0xFFFFFFFFu;

// Carries the text that the two entry points hand out through why; both catch it, so it does not
// reach their callers.
struct Bad : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// ---- bytes ----

struct Out {
  std::vector<std::uint8_t> bytes;
  // Appends the value as it lies in memory, in the byte order of the machine. The type of v alone
  // fixes the width in the record, which is why callers cast counts and indices. Fields go out one
  // at a time, so the padding of the row structs never gets into the bytes.
  template <class T>
  void put(T v) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
  }
};

// A cursor over bytes it does not own; p and left move together.
struct In {
  const std::uint8_t* p;
  std::size_t left;
  template <class T>
  T get() {
    // Tested before each read, so p never passes the end.
    if (left < sizeof(T)) throw Bad("it is cut short");
    T v;
    // Copied rather than read through a cast pointer, as the packed fields are not aligned: a dart
    // alone takes 30 bytes.
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    left -= sizeof v;
    return v;
  }
  // A count of items of at least itemBytes each: one the bytes left cannot hold is refused
  // before anything is allocated for it.
  std::size_t count(std::size_t itemBytes) {
    const auto n = get<std::uint32_t>();
    // Dividing avoids the overflow a product could have. With 100 bytes left and 30 per item, 100
    // / 30 = 3, so a count of 4 is refused.
    if (itemBytes > 0 && n > left / itemBytes) throw Bad("a count exceeds the record");
    return n;
  }
};

// The template argument is the type of the value found; the keys themselves are object addresses.
// An index is therefore good only while the objects stay where they are.
template <class Key>
using IndexOf = std::unordered_map<const void*, Key>;

// The address of the object behind a handle, or null for a default handle, which find then turns
// into -1.
template <class H>
const void* key(H h) {
  return h == H() ? nullptr : static_cast<const void*>(&*h);
}

// ---- tables ----

struct DartRow {
  // Positions 0, 1 and 2 hold beta1, beta2 and beta3.
  std::uint32_t beta[3];
  std::int8_t direction, faceSide;
  // One reference for each cell dimension 0 to 3, or -1.
  std::int32_t attribute[4];
};
// An attribute may lack an entity (-1), but its entry dart is required, so that field has no value
// for none.
struct AttributeRow {
  std::int32_t entity;
  std::uint32_t dart;
};
struct NodeRow {
  std::int32_t ownerDim, ownerIndex;
  std::uint32_t number, index;
  double x, y, z, size;
};
struct EntityRow {
  std::int32_t ownerDim, ownerIndex;
  std::vector<std::uint32_t> nodes, cells;
};
// The meshes' cells and vertices are numbered within their own mesh, while node counts through the
// whole record. A dimension of -2 is that of an empty triangulation.
struct Tds3Row {
  std::int32_t dimension = -2;
  struct Vertex {
    std::int32_t node, index, cell;
    std::uint8_t visited;
  };
  struct Cell {
    std::int32_t vertex[4], neighbor[4], index;
    std::uint8_t visited;
  };
  std::vector<Vertex> vertices;
  std::vector<Cell> cells;
  std::vector<std::int32_t> outer;
};
struct Tds2Row {
  std::int32_t dimension = -2;
  struct Vertex {
    std::int32_t node, index, face;
  };
  struct Face {
    // Cell numbers start again in each volume, so a cell seen by the triangle is named by a pair:
    // the region and the cell in it. Both are -1 when there is none on that side.
    std::int32_t vertex[3], neighbor[3], index, region[2], cell[2];
  };
  std::vector<Vertex> vertices;
  std::vector<Face> faces;
  std::vector<std::int32_t> outer;
};

struct Tables {
  std::vector<DartRow> darts;
  std::vector<AttributeRow> attributes[4];
  std::vector<NodeRow> nodes;
  std::vector<EntityRow> entities[4];
  // For each user entity the pairs of dimension and index of its hyper entities. The dimension is
  // needed because a divided user edge owns hyper vertices as well as hyper edges.
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> userHyper[4];
  // Runs parallel to entities[3], and faces to entities[2]; neither has a count of its own in the
  // record.
  std::vector<Tds3Row> regions;
  std::vector<Tds2Row> faces;
};

// ---- writing ----

std::int32_t find(const IndexOf<std::int32_t>& index, const void* k) {
  // Null is a legal absence and gives -1. A pointer that is set but was not indexed would be lost
  // in the record, so that ends the writing.
  if (k == nullptr) return -1;
  const auto it = index.find(k);
  if (it == index.end()) throw Bad("the mesh refers to something outside it");
  return it->second;
}

// All darts, attributes and entities are numbered before anything but the version is written,
// because the references run both ways: darts name attributes, and attributes name darts.
void writeTables(Model& model, Out& out) {
  HyperModel& hyper = model.hyperModel();
  MacroMap& map = hyper.map();
  UserModel& user = model.userModel();
  out.put(kRecordVersion);

  IndexOf<std::int32_t> dartIndex, attributeIndex[4], nodeIndex, entityIndex[4];
  std::vector<MacroDart> darts;
  for (auto it = map.darts().begin(); it != map.darts().end(); ++it) {
    dartIndex.emplace(&*it, static_cast<std::int32_t>(darts.size()));
    darts.push_back(it);
  }
  auto indexAttributes = [&](auto& range, int d) {
    // The number is the place in the iteration. writeAttributes later walks the same unchanged
    // ranges, so row and number agree.
    std::int32_t n = 0;
    for (auto it = range.begin(); it != range.end(); ++it) attributeIndex[d].emplace(&*it, n++);
  };
  indexAttributes(map.attributes<0>(), 0);
  indexAttributes(map.attributes<1>(), 1);
  indexAttributes(map.attributes<2>(), 2);
  indexAttributes(map.attributes<3>(), 3);
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i) entityIndex[d].emplace(hyper.entity(d, i), static_cast<std::int32_t>(i));

  // Darts.
  out.put(static_cast<std::uint32_t>(darts.size()));
  for (MacroDart d : darts) {
    out.put(map.is_free<1>(d) ? kFree : static_cast<std::uint32_t>(find(dartIndex, &*map.beta<1>(d))));
    out.put(map.is_free<2>(d) ? kFree : static_cast<std::uint32_t>(find(dartIndex, &*map.beta<2>(d))));
    out.put(map.is_free<3>(d) ? kFree : static_cast<std::uint32_t>(find(dartIndex, &*map.beta<3>(d))));
    out.put(map.info(d).direction);
    out.put(map.info(d).faceSide);
    out.put(find(attributeIndex[0], key(map.attribute<0>(d))));
    out.put(find(attributeIndex[1], key(map.attribute<1>(d))));
    out.put(find(attributeIndex[2], key(map.attribute<2>(d))));
    out.put(find(attributeIndex[3], key(map.attribute<3>(d))));
  }
  // Attributes: entity and entry dart.
  auto writeAttributes = [&](auto& range, int d) {
    out.put(static_cast<std::uint32_t>(attributeIndex[d].size()));
    for (auto it = range.begin(); it != range.end(); ++it) {
      out.put(find(entityIndex[d], it->info().entity));
      // Every attribute needs a dart to enter its cell by; the reader has no way to represent one
      // without.
      if (it->dart() == MacroDart()) throw Bad("a cell attribute has no dart");
      out.put(static_cast<std::uint32_t>(find(dartIndex, &*it->dart())));
    }
  };
  writeAttributes(map.attributes<0>(), 0);
  writeAttributes(map.attributes<1>(), 1);
  writeAttributes(map.attributes<2>(), 2);
  writeAttributes(map.attributes<3>(), 3);

  // Nodes: those of the entities' lists, then any that only an entity mesh holds.
  std::vector<const MicroNode*> nodes;
  auto addNode = [&](const MicroNode* n) {
    // emplace succeeds only on the first meeting, so a node that stands both in an entity's list
    // and in several meshes is written once, and its number is its place in nodes.
    if (n != nullptr && nodeIndex.emplace(n, static_cast<std::int32_t>(nodes.size())).second) nodes.push_back(n);
  };
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i)
      for (const MicroNode* n : hyper.entity(d, i)->nodes) addNode(n);
  for (auto* region : hyper.entities<3>())
    for (auto v = region->mesh.vertices().begin(); v != region->mesh.vertices().end(); ++v) addNode(v->node);
  for (auto* face : hyper.entities<2>())
    for (auto v = face->mesh.vertices().begin(); v != face->mesh.vertices().end(); ++v) addNode(v->node);
  out.put(static_cast<std::uint32_t>(nodes.size()));
  for (const MicroNode* n : nodes) {
    // The owner is written as dimension and index, both -1 for a node without one.
    out.put(static_cast<std::int32_t>(n->owner ? n->owner->dimension : -1));
    out.put(n->owner ? find(entityIndex[n->owner->dimension], n->owner) : std::int32_t{-1});
    out.put(n->number);
    out.put(n->index);
    out.put(n->x);
    out.put(n->y);
    out.put(n->z);
    out.put(n->size);
  }

  // Hyper entities, then the user entities' lists of them.
  IndexOf<std::int32_t> userIndex[4];
  // User entities are numbered by their place in the user model. The reader looks them up by the
  // same places, so it needs a model with the same entities in the same order.
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < user.entityCount(d); ++i) userIndex[d].emplace(user.entity(d, i), static_cast<std::int32_t>(i));
  for (int d = 0; d < 4; ++d) {
    out.put(static_cast<std::uint32_t>(hyper.entityCount(d)));
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i) {
      const HyperEntity* e = hyper.entity(d, i);
      out.put(static_cast<std::int32_t>(e->owner ? e->owner->dimension : -1));
      out.put(e->owner ? find(userIndex[e->owner->dimension], e->owner) : std::int32_t{-1});
      out.put(static_cast<std::uint32_t>(e->nodes.size()));
      for (const MicroNode* n : e->nodes) out.put(find(nodeIndex, n));
      out.put(static_cast<std::uint32_t>(e->cells.size()));
      for (MacroDart c : e->cells) out.put(find(dartIndex, key(c)));
    }
  }
  for (int d = 0; d < 4; ++d) {
    out.put(static_cast<std::uint32_t>(user.entityCount(d)));
    for (std::size_t i = 0; i < user.entityCount(d); ++i) {
      const auto& held = user.entity(d, i)->hyperEntities;
      out.put(static_cast<std::uint32_t>(held.size()));
      for (const HyperEntity* h : held) {
        if (h == nullptr) throw Bad("a user entity holds no hyper entity");
        out.put(static_cast<std::int32_t>(h->dimension));
        out.put(find(entityIndex[h->dimension], h));
      }
    }
  }

  // Volume meshes; every cell is indexed first, for the faces' links to them.
  IndexOf<std::pair<std::int32_t, std::int32_t>> cellOf;
  // This pass over all volumes comes first because a face triangle can refer to cells of two
  // different volumes. The counter c starts at 0 in each one.
  for (auto* region : hyper.entities<3>()) {
    std::int32_t c = 0;
    for (auto it = region->mesh.cells().begin(); it != region->mesh.cells().end(); ++it)
      cellOf.emplace(&*it, std::make_pair(region->index, c++));
  }
  for (auto* region : hyper.entities<3>()) {
    Triangulation<3>& t = region->mesh;
    // A mesh without cells may have any dimension here; one with cells has to be
    // three-dimensional, because four vertices and four neighbours are written per cell.
    if (!t.cells().empty() && t.dimension() != 3) throw Bad("a volume mesh is not three-dimensional");
    IndexOf<std::int32_t> vertexIndex, cellIndex;
    for (auto v = t.vertices().begin(); v != t.vertices().end(); ++v)
      vertexIndex.emplace(&*v, static_cast<std::int32_t>(vertexIndex.size()));
    for (auto c = t.cells().begin(); c != t.cells().end(); ++c) cellIndex.emplace(&*c, static_cast<std::int32_t>(cellIndex.size()));
    out.put(static_cast<std::int32_t>(t.dimension()));
    out.put(static_cast<std::uint32_t>(vertexIndex.size()));
    for (auto v = t.vertices().begin(); v != t.vertices().end(); ++v) {
      // A vertex without a node is written as -1, which validate accepts.
      out.put(find(nodeIndex, v->node));
      out.put(v->index);
      const std::int32_t cell = find(cellIndex, key(v->cell()));
      // In a mesh with cells, each vertex must name one of them. In a mesh without cells, -1 is
      // the proper value.
      if (cell < 0 && !t.cells().empty()) throw Bad("a volume mesh vertex has no cell");
      out.put(cell);
      out.put(v->visited);
    }
    out.put(static_cast<std::uint32_t>(cellIndex.size()));
    for (auto c = t.cells().begin(); c != t.cells().end(); ++c) {
      for (int k = 0; k < 4; ++k) {
        const std::int32_t v = find(vertexIndex, key(c->vertex(k)));
        if (v < 0) throw Bad("a volume mesh cell misses a vertex");
        out.put(v);
      }
      // Neighbour k lies opposite vertex k, so the order of both quadruples matters and is kept.
      // None may be missing: the outer cells close the mesh, giving even a boundary cell four
      // neighbours.
      for (int k = 0; k < 4; ++k) {
        const std::int32_t n = find(cellIndex, key(c->neighbor(k)));
        if (n < 0) throw Bad("a volume mesh cell misses a neighbour");
        out.put(n);
      }
      out.put(c->index);
      out.put(c->visited);
    }
    out.put(static_cast<std::uint32_t>(t.outerVertices.size()));
    for (auto v : t.outerVertices) out.put(find(vertexIndex, key(v)));
  }
  // Face meshes.
  for (auto* face : hyper.entities<2>()) {
    Triangulation<2>& t = face->mesh;
    // The same rules as for the volumes, one dimension lower: three vertices and three neighbours
    // for each triangle.
    if (!t.faces().empty() && t.dimension() != 2) throw Bad("a face mesh is not two-dimensional");
    IndexOf<std::int32_t> vertexIndex, faceIndex;
    for (auto v = t.vertices().begin(); v != t.vertices().end(); ++v)
      vertexIndex.emplace(&*v, static_cast<std::int32_t>(vertexIndex.size()));
    for (auto f = t.faces().begin(); f != t.faces().end(); ++f) faceIndex.emplace(&*f, static_cast<std::int32_t>(faceIndex.size()));
    out.put(static_cast<std::int32_t>(t.dimension()));
    out.put(static_cast<std::uint32_t>(vertexIndex.size()));
    for (auto v = t.vertices().begin(); v != t.vertices().end(); ++v) {
      out.put(find(nodeIndex, v->node));
      out.put(v->index);
      const std::int32_t f = find(faceIndex, key(v->face()));
      if (f < 0 && !t.faces().empty()) throw Bad("a face mesh vertex has no triangle");
      out.put(f);
    }
    out.put(static_cast<std::uint32_t>(faceIndex.size()));
    for (auto f = t.faces().begin(); f != t.faces().end(); ++f) {
      for (int k = 0; k < 3; ++k) {
        const std::int32_t v = find(vertexIndex, key(f->vertex(k)));
        if (v < 0) throw Bad("a face mesh triangle misses a vertex");
        out.put(v);
      }
      for (int k = 0; k < 3; ++k) {
        const std::int32_t n = find(faceIndex, key(f->neighbor(k)));
        if (n < 0) throw Bad("a face mesh triangle misses a neighbour");
        out.put(n);
      }
      out.put(f->index);
      // Slot 0 is the cell that sees the triangle with orientation -1, slot 1 the one with +1; the
      // order of the slots carries the side.
      for (int s = 0; s < 2; ++s) {
        std::pair<std::int32_t, std::int32_t> at{-1, -1};
        if (const void* k = key(f->cells[static_cast<std::size_t>(s)])) {
          const auto found = cellOf.find(k);
          // A handle to a cell that is in none of the volume meshes cannot be given a number, so
          // it is refused instead of being written as no cell.
          if (found == cellOf.end()) throw Bad("a face mesh triangle sees a cell of no volume");
          at = found->second;
        }
        out.put(at.first);
        out.put(at.second);
      }
    }
    out.put(static_cast<std::uint32_t>(t.outerVertices.size()));
    for (auto v : t.outerVertices) out.put(find(vertexIndex, key(v)));
  }
}

// ---- reading ----

void check(bool ok, const char* what) {
  if (!ok) throw Bad(what);
}

// The wide signed type takes signed and unsigned 32-bit numbers without change, and negatives are
// rejected before the conversion to unsigned.
bool within(std::int64_t i, std::size_t n) { return i >= 0 && static_cast<std::uint64_t>(i) < n; }

// Fills the tables without looking at what the numbers refer to, apart from the version and the
// counts. The model itself is not changed.
Tables readTables(In& in, const UserModel& user) {
  Tables t;
  check(in.get<std::uint32_t>() == kRecordVersion, "its version is unknown");
  // A dart takes 3 * 4 bytes of links, 2 single bytes and 4 * 4 bytes of attributes, 30 in all.
  // The numbers given to count below are sums of the same kind and must follow any change of a
  // row's fields.
  t.darts.resize(in.count(30));
  for (DartRow& d : t.darts) {
    for (auto& b : d.beta) b = in.get<std::uint32_t>();
    d.direction = in.get<std::int8_t>();
    d.faceSide = in.get<std::int8_t>();
    for (auto& a : d.attribute) a = in.get<std::int32_t>();
  }
  for (auto& list : t.attributes) {
    list.resize(in.count(8));
    for (AttributeRow& a : list) {
      a.entity = in.get<std::int32_t>();
      a.dart = in.get<std::uint32_t>();
    }
  }
  // Four 4-byte integers and four doubles: 16 + 32 = 48.
  t.nodes.resize(in.count(48));
  for (NodeRow& n : t.nodes) {
    n.ownerDim = in.get<std::int32_t>();
    n.ownerIndex = in.get<std::int32_t>();
    n.number = in.get<std::uint32_t>();
    n.index = in.get<std::uint32_t>();
    n.x = in.get<double>();
    n.y = in.get<double>();
    n.z = in.get<double>();
    n.size = in.get<double>();
  }
  for (auto& list : t.entities) {
    // The least an entity can take: two owner fields and the two counts of empty lists, 4 * 4 = 16
    // bytes.
    list.resize(in.count(16));
    for (EntityRow& e : list) {
      e.ownerDim = in.get<std::int32_t>();
      e.ownerIndex = in.get<std::int32_t>();
      e.nodes.resize(in.count(4));
      for (auto& n : e.nodes) n = in.get<std::uint32_t>();
      e.cells.resize(in.count(4));
      for (auto& c : e.cells) c = in.get<std::uint32_t>();
    }
  }
  for (int d = 0; d < 4; ++d) {
    t.userHyper[d].resize(in.count(4));
    // Equal counts in every dimension are required, since the lists are later handed to the user
    // entities by position.
    check(t.userHyper[d].size() == user.entityCount(d), "it was made for other entities");
    for (auto& held : t.userHyper[d]) {
      held.resize(in.count(8));
      for (auto& h : held) {
        h.first = in.get<std::int32_t>();
        h.second = in.get<std::int32_t>();
      }
    }
  }
  // One mesh follows for each hyper volume, with no count of its own, so the entity tables must
  // have been read already.
  t.regions.resize(t.entities[3].size());
  for (Tds3Row& r : t.regions) {
    r.dimension = in.get<std::int32_t>();
    // Three 4-byte integers and the visited byte: 13.
    r.vertices.resize(in.count(13));
    for (auto& v : r.vertices) {
      v.node = in.get<std::int32_t>();
      v.index = in.get<std::int32_t>();
      v.cell = in.get<std::int32_t>();
      v.visited = in.get<std::uint8_t>();
    }
    // Four vertices, four neighbours and the index make 9 * 4 = 36 bytes, and the visited byte
    // makes 37.
    r.cells.resize(in.count(37));
    for (auto& c : r.cells) {
      for (auto& v : c.vertex) v = in.get<std::int32_t>();
      for (auto& n : c.neighbor) n = in.get<std::int32_t>();
      c.index = in.get<std::int32_t>();
      c.visited = in.get<std::uint8_t>();
    }
    r.outer.resize(in.count(4));
    for (auto& o : r.outer) o = in.get<std::int32_t>();
  }
  t.faces.resize(t.entities[2].size());
  for (Tds2Row& f : t.faces) {
    f.dimension = in.get<std::int32_t>();
    f.vertices.resize(in.count(12));
    for (auto& v : f.vertices) {
      v.node = in.get<std::int32_t>();
      v.index = in.get<std::int32_t>();
      v.face = in.get<std::int32_t>();
    }
    // Three vertices, three neighbours, the index and two pairs of region and cell: 11 * 4 = 44
    // bytes.
    f.faces.resize(in.count(44));
    for (auto& x : f.faces) {
      for (auto& v : x.vertex) v = in.get<std::int32_t>();
      for (auto& n : x.neighbor) n = in.get<std::int32_t>();
      x.index = in.get<std::int32_t>();
      for (int s = 0; s < 2; ++s) {
        x.region[s] = in.get<std::int32_t>();
        x.cell[s] = in.get<std::int32_t>();
      }
    }
    f.outer.resize(in.count(4));
    for (auto& o : f.outer) o = in.get<std::int32_t>();
  }
  // Bytes left over mean that the fields were not laid out as read here, so the record is refused
  // even though each read succeeded.
  check(in.left == 0, "it has bytes after its end");
  return t;
}

void validate(const Tables& t, const UserModel& user) {
  const std::size_t n = t.darts.size();
  // beta1 must lead to each dart at most once, because a dart has a single predecessor. If darts 2
  // and 5 both named 7, the second would be refused. A dart may be its own successor.
  std::vector<bool> hasPrevious(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    const DartRow& d = t.darts[i];
    if (d.beta[0] != kFree) {
      check(d.beta[0] < n && !hasPrevious[d.beta[0]], "its beta1 links are inconsistent");
      hasPrevious[d.beta[0]] = true;
    }
    for (int k = 1; k < 3; ++k) {
      const std::uint32_t o = d.beta[k];
      if (o == kFree) continue;
      // beta2 and beta3 work in pairs: if dart 4 names 9, dart 9 has to name 4, and no dart may
      // name itself. The range test stands first because the last test indexes with o.
      check(o < n && o != i && t.darts[o].beta[k] == i, "its beta2 or beta3 links are inconsistent");
    }
    for (int a = 0; a < 4; ++a) check(d.attribute[a] == -1 || within(d.attribute[a], t.attributes[a].size()), "a dart names no cell");
  }
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < t.attributes[d].size(); ++i) {
      const AttributeRow& a = t.attributes[d][i];
      check(a.entity == -1 || within(a.entity, t.entities[d].size()), "a cell names no entity");
      // The dart an attribute is entered by must itself carry that attribute, or walks from the
      // entity would start in another cell.
      check(a.dart < n && t.darts[a.dart].attribute[d] == static_cast<std::int32_t>(i), "a cell is entered at a dart outside it");
    }
  for (const NodeRow& node : t.nodes)
    check(node.ownerDim == -1 ? node.ownerIndex == -1
                              : node.ownerDim >= 0 && node.ownerDim < 4 && within(node.ownerIndex, t.entities[node.ownerDim].size()),
          "a node names no owner");
  for (const auto& list : t.entities)
    for (const EntityRow& e : list) {
      // Hyper entities belong to user entities, so this range comes from the user model, while the
      // owners of nodes above are looked up among the record's own entities.
      check(e.ownerDim == -1 ? e.ownerIndex == -1
                             : e.ownerDim >= 0 && e.ownerDim < 4 && within(e.ownerIndex, user.entityCount(e.ownerDim)),
            "an entity names no owner");
      for (auto node : e.nodes) check(node < t.nodes.size(), "an entity names no node");
      for (auto c : e.cells) check(c < n, "an entity names no dart");
    }
  for (const auto& list : t.userHyper)
    for (const auto& held : list)
      for (const auto& [d, i] : held) check(d >= 0 && d < 4 && within(i, t.entities[d].size()), "an entity is made of nothing");
  for (const Tds3Row& r : t.regions) {
    // Cells are allowed only in dimension 3, the same rule the writer enforces.
    check(r.dimension >= -2 && r.dimension <= 3 && (r.cells.empty() || r.dimension == 3), "a volume mesh has no dimension");
    for (const auto& v : r.vertices) {
      check(v.node == -1 || within(v.node, t.nodes.size()), "a volume mesh vertex names no node");
      check(r.cells.empty() ? v.cell == -1 : within(v.cell, r.cells.size()), "a volume mesh vertex has no cell");
    }
    for (const auto& c : r.cells)
      for (int k = 0; k < 4; ++k)
        check(within(c.vertex[k], r.vertices.size()) && within(c.neighbor[k], r.cells.size()), "a volume mesh cell is broken");
    for (auto o : r.outer) check(within(o, r.vertices.size()), "a volume mesh names no outer vertex");
  }
  for (const Tds2Row& f : t.faces) {
    check(f.dimension >= -2 && f.dimension <= 2 && (f.faces.empty() || f.dimension == 2), "a face mesh has no dimension");
    for (const auto& v : f.vertices) {
      check(v.node == -1 || within(v.node, t.nodes.size()), "a face mesh vertex names no node");
      check(f.faces.empty() ? v.face == -1 : within(v.face, f.faces.size()), "a face mesh vertex has no triangle");
    }
    for (const auto& x : f.faces) {
      for (int k = 0; k < 3; ++k)
        check(within(x.vertex[k], f.vertices.size()) && within(x.neighbor[k], f.faces.size()), "a face mesh triangle is broken");
      // Either both numbers are -1 or both are in range. The region is tested first, as its number
      // is then used to reach the count of its cells.
      for (int s = 0; s < 2; ++s)
        check(x.region[s] == -1 ? x.cell[s] == -1
                                : within(x.region[s], t.regions.size()) &&
                                      within(x.cell[s], t.regions[static_cast<std::size_t>(x.region[s])].cells.size()),
              "a face mesh triangle sees no cell");
    }
    for (auto o : f.outer) check(within(o, f.vertices.size()), "a face mesh names no outer vertex");
  }
}

// Works on one dimension: creates the attributes in row order, hangs them on the darts, then
// restores the entry darts. The darts, their links and the hyper entities must exist already.
template <unsigned d>
void makeAttributes(MacroMap& map, const Tables& t, const std::vector<MacroDart>& darts, HyperModel& hyper) {
  std::vector<typename MacroMap::template Attribute_handle<d>::type> made;
  made.reserve(t.attributes[d].size());
  for (const AttributeRow& a : t.attributes[d]) {
    auto attr = map.template create_attribute<d>();
    attr->info().entity = a.entity < 0 ? nullptr : hyper.entity(d, static_cast<std::size_t>(a.entity));
    made.push_back(attr);
  }
  // Each dart's own reference is recorded, so the attribute is set dart by dart and not spread
  // over a cell.
  for (std::size_t i = 0; i < darts.size(); ++i)
    if (const std::int32_t a = t.darts[i].attribute[d]; a >= 0) map.template set_dart_attribute<d>(darts[i], made[static_cast<std::size_t>(a)]);
  for (std::size_t i = 0; i < made.size(); ++i) map.template set_dart_of_attribute<d>(made[i], darts[t.attributes[d][i].dart]);
}

// Replaces the model's mesh by the one in the tables. Everything is created before something else
// points to it: entities, nodes, darts, attributes, volume meshes and last the face meshes. The
// tables must have passed validate.
void build(const Tables& t, Model& model) {
  HyperModel& hyper = model.hyperModel();
  UserModel& user = model.userModel();
  // The user entities let go of their hyper entities before hyper.clear destroys them, so no list
  // is left with dangling pointers.
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < user.entityCount(d); ++i) user.entity(d, i)->hyperEntities.clear();
  hyper.clear();
  model.nodePool().clear();

  // Created empty and in row order, so an entity's index equals its row number, and the nodes
  // below can be given their owners at once.
  for (std::size_t i = 0; i < t.entities[0].size(); ++i) hyper.newEntity<0>();
  for (std::size_t i = 0; i < t.entities[1].size(); ++i) hyper.newEntity<1>();
  for (std::size_t i = 0; i < t.entities[2].size(); ++i) hyper.newEntity<2>();
  for (std::size_t i = 0; i < t.entities[3].size(); ++i) hyper.newEntity<3>();

  std::vector<MicroNode*> nodes;
  nodes.reserve(t.nodes.size());
  for (const NodeRow& r : t.nodes) {
    MicroNode* n = model.nodePool().construct(r.x, r.y, r.z, r.index);
    n->number = r.number;
    n->size = r.size;
    n->owner = r.ownerDim < 0 ? nullptr : hyper.entity(r.ownerDim, static_cast<std::size_t>(r.ownerIndex));
    nodes.push_back(n);
  }
  // Only for references that may be -1, which becomes a null node.
  auto nodeAt = [&](std::int32_t i) { return i < 0 ? nullptr : nodes[static_cast<std::size_t>(i)]; };

  MacroMap& map = hyper.map();
  std::vector<MacroDart> darts;
  darts.reserve(t.darts.size());
  for (const DartRow& r : t.darts) {
    MacroDart d = map.create_dart();
    map.info(d).direction = r.direction;
    map.info(d).faceSide = r.faceSide;
    darts.push_back(d);
  }
  // Links wait until every dart exists, since a row can name a later one.
  for (std::size_t i = 0; i < darts.size(); ++i) {
    const DartRow& r = t.darts[i];
    if (r.beta[0] != kFree) map.basic_link_beta_1(darts[i], darts[r.beta[0]]);
    // The call links both darts of a pair, so only the lower number makes it: the pair 4 and 9 is
    // linked at i = 4 and skipped at i = 9.
    if (r.beta[1] != kFree && r.beta[1] > i) map.basic_link_beta_for_involution<2>(darts[i], darts[r.beta[1]]);
    if (r.beta[2] != kFree && r.beta[2] > i) map.basic_link_beta_for_involution<3>(darts[i], darts[r.beta[2]]);
  }
  makeAttributes<0>(map, t, darts, hyper);
  makeAttributes<1>(map, t, darts, hyper);
  makeAttributes<2>(map, t, darts, hyper);
  makeAttributes<3>(map, t, darts, hyper);

  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < t.entities[d].size(); ++i) {
      const EntityRow& r = t.entities[d][i];
      HyperEntity* e = hyper.entity(d, i);
      e->owner = r.ownerDim < 0 ? nullptr : user.entity(r.ownerDim, static_cast<std::size_t>(r.ownerIndex));
      for (auto n : r.nodes) e->nodes.push_back(nodes[n]);
      for (auto c : r.cells) e->cells.push_back(darts[c]);
    }
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < t.userHyper[d].size(); ++i)
      for (const auto& [hd, hi] : t.userHyper[d][i])
        user.entity(d, i)->hyperEntities.push_back(hyper.entity(hd, static_cast<std::size_t>(hi)));

  // Keeps the cell handles of all volumes beyond their loop, because the triangles of the face
  // meshes are linked to them afterwards.
  std::vector<std::vector<Tds3::Cell_handle>> cellsOf(t.regions.size());
  for (std::size_t k = 0; k < t.regions.size(); ++k) {
    const Tds3Row& r = t.regions[k];
    Triangulation<3>& mesh = hyper.entities<3>()[k]->mesh;
    mesh.clear();
    mesh.outerVertices.clear();
    // The mesh is put together from single vertices and cells, which does not set the dimension,
    // so it is set by hand.
    mesh.set_dimension(r.dimension);
    std::vector<Tds3::Vertex_handle> vs;
    vs.reserve(r.vertices.size());
    for (const auto& v : r.vertices) {
      auto h = mesh.create_vertex();
      h->node = nodeAt(v.node);
      h->index = v.index;
      h->visited = v.visited;
      vs.push_back(h);
    }
    auto& cs = cellsOf[k];
    cs.reserve(r.cells.size());
    for (const auto& c : r.cells) {
      // The entity meshes' cells have no constructor from vertices.
      auto h = mesh.create_cell();
      h->set_vertices(vs[static_cast<std::size_t>(c.vertex[0])], vs[static_cast<std::size_t>(c.vertex[1])],
                      vs[static_cast<std::size_t>(c.vertex[2])], vs[static_cast<std::size_t>(c.vertex[3])]);
      h->index = c.index;
      h->visited = c.visited;
      cs.push_back(h);
    }
    // Neighbours refer to cells later in the table too, so they are joined only when all cells
    // have been made.
    for (std::size_t c = 0; c < r.cells.size(); ++c)
      for (int j = 0; j < 4; ++j) cs[c]->set_neighbor(j, cs[static_cast<std::size_t>(r.cells[c].neighbor[j])]);
    // Gives each vertex a cell to start walks from. The number is -1 only in a mesh without cells,
    // and the handle then stays unset.
    for (std::size_t v = 0; v < r.vertices.size(); ++v)
      if (r.vertices[v].cell >= 0) vs[v]->set_cell(cs[static_cast<std::size_t>(r.vertices[v].cell)]);
    for (auto o : r.outer) mesh.outerVertices.push_back(vs[static_cast<std::size_t>(o)]);
  }
  for (std::size_t k = 0; k < t.faces.size(); ++k) {
    const Tds2Row& r = t.faces[k];
    Triangulation<2>& mesh = hyper.entities<2>()[k]->mesh;
    mesh.clear();
    mesh.outerVertices.clear();
    mesh.set_dimension(r.dimension);
    std::vector<Tds2::Vertex_handle> vs;
    vs.reserve(r.vertices.size());
    for (const auto& v : r.vertices) {
      auto h = mesh.create_vertex();
      h->node = nodeAt(v.node);
      h->index = v.index;
      vs.push_back(h);
    }
    std::vector<Tds2::Face_handle> fs;
    fs.reserve(r.faces.size());
    for (const auto& f : r.faces) {
      auto h = mesh.create_face();
      h->set_vertices(vs[static_cast<std::size_t>(f.vertex[0])], vs[static_cast<std::size_t>(f.vertex[1])],
                      vs[static_cast<std::size_t>(f.vertex[2])]);
      h->index = f.index;
      // A side without a cell keeps the default handle, which the writer turns back into the pair
      // -1, -1.
      for (int s = 0; s < 2; ++s)
        if (f.region[s] >= 0)
          h->cells[static_cast<std::size_t>(s)] = cellsOf[static_cast<std::size_t>(f.region[s])][static_cast<std::size_t>(f.cell[s])];
      fs.push_back(h);
    }
    for (std::size_t f = 0; f < r.faces.size(); ++f)
      for (int j = 0; j < 3; ++j) fs[f]->set_neighbor(j, fs[static_cast<std::size_t>(r.faces[f].neighbor[j])]);
    for (std::size_t v = 0; v < r.vertices.size(); ++v)
      if (r.vertices[v].face >= 0) vs[v]->set_face(fs[static_cast<std::size_t>(r.vertices[v].face)]);
    for (auto o : r.outer) mesh.outerVertices.push_back(vs[static_cast<std::size_t>(o)]);
  }
}

}  // namespace

// An empty result means failure, as a record that was written holds at least its version. The
// reason goes to why, which may be null.
std::vector<std::uint8_t> writeMeshRecord(Model& model, std::string* why) {
  if (!model.hasCurrentMesh()) {
    if (why) *why = "the model holds no complete mesh of its present geometry";
    return {};
  }
  Out out;
  try {
    writeTables(model, out);
  } catch (const Bad& e) {
    if (why) *why = e.what();
    return {};
  }
  // A member of a local object is not moved on return by itself; without the move the whole record
  // would be copied.
  return std::move(out.bytes);
}

// Reading and checking work on tables alone, and the model is changed only in build. Both failure
// branches call clearMesh, even when the record was refused before build began.
bool readMeshRecord(const std::uint8_t* data, std::size_t size, Model& model, std::string* why) {
  try {
    In in{data, size};
    const Tables t = readTables(in, model.userModel());
    validate(t, model.userModel());
    build(t, model);
  } catch (const Bad& e) {
    model.clearMesh();
    if (why) *why = e.what();
    return false;
  } catch (const std::bad_alloc&) {
    // Rows take more memory than their bytes in the record, so memory can run out on counts that
    // passed, and that may happen halfway through build.
    model.clearMesh();
    if (why) *why = "it is too large";
    return false;
  }
  // Reached only with a complete build, so a partly built mesh is not adopted.
  model.adoptMesh();
  return true;
}

}  // namespace kv::geom3d
