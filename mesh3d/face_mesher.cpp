// The face stage.

#include "mesh3d/face_mesher.h"

#include "geom3d/import/tessellation.h"
#include "mesh3d/meshkit/edge_order.h"
#include "mesh3d/region_mesher.h"

#include "core/progress/progressor.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace kv::mesh2d {

using geom3d::MacroDart;
using geom3d::MicroNode;
using Vertex = geom3d::Tds2::Vertex_handle;
using Face = geom3d::Tds2::Face_handle;

FaceMesher::FaceMesher(geom3d::Model& model, geom3d::UserFace& face) : model_(model), face_(face) {
  if (!face.hyperEntities.empty()) hyperFace_ = static_cast<geom3d::HyperEntityN<2>*>(face.hyperEntities.front());
  mesh_.set_dimension(2);
}

bool FaceMesher::fail(const std::string& why) {
  failure_ = "face " + std::to_string(face_.index) + (face_.label.empty() ? "" : " \"" + face_.label + "\"") + ": " + why;
  return false;
}

// Rebuilds the border of the triangulation from the nodes of the vertex and edge stages: each loop
// gets an outer vertex with a negative index and a ring of outer faces around it, one for each
// boundary point. readBack later joins the kit's triangles to that ring. The points of a loop lie
// one after another in boundary_, in the order in which the loop runs.
void FaceMesher::collectBoundary() {
  mesh_.clear();
  // clear() drops the dimension, and CGAL counts faces only in dimension 2; the face numbers below
  // come from that count.
  mesh_.set_dimension(2);
  mesh_.outerVertices.clear();
  boundary_.clear();
  finiteCount_ = 0;
  if (!hyperFace_) return;
  geom3d::MacroMap& map = model_.hyperModel().map();
  const std::size_t dartBound = map.number_of_darts() + 1;
  int loopIndex = 0;
  for (MacroDart entry : hyperFace_->cells) {
    if (map.attribute<1>(entry) == nullptr) {
      auto a = map.attribute<0>(entry);
      if (a == nullptr || !a->info().entity || a->info().entity->nodes.empty()) continue;
      Vertex v = mesh_.create_vertex();
      v->node = a->info().entity->nodes.front();
      v->index = finiteCount_++;
      BoundaryPoint bp;
      bp.vertex = v;
      bp.isolated = true;
      boundary_.push_back(bp);
      continue;
    }
    Vertex outer = mesh_.create_vertex();
    outer->index = -1 - static_cast<int>(mesh_.outerVertices.size());
    mesh_.outerVertices.push_back(outer);
    // How often the loop runs along each edge. The side wall of a cylinder, cut along one seam
    // edge, runs that edge twice, once each way, so its points get seam 1 and -1, while edges met
    // once get 0.
    std::map<const geom3d::HyperEntity*, int> uses;
    {
      MacroDart x = entry;
      for (std::size_t step = 0; step < dartBound; ++step) {
        auto e = map.attribute<1>(x);
        if (e != nullptr) ++uses[e->info().entity];
        x = map.beta<1>(x);
        if (x == entry) break;
      }
    }
    const int side = map.info(entry).faceSide == -1 ? -1 : 1;
    const std::size_t first = boundary_.size();
    // The darts' cycle runs around the face on the entry dart's side; on side -1 each edge is
    // run the other way, and so is the order of the edges, or the chain breaks at every corner.
    std::vector<std::vector<std::pair<MicroNode*, int>>> runs;  // per edge: node, seam orientation
    MacroDart x = entry;
    for (std::size_t step = 0; step < dartBound; ++step) {
      auto ea = map.attribute<1>(x);
      auto* edge = ea == nullptr ? nullptr : static_cast<geom3d::HyperEntityN<1>*>(ea->info().entity);
      if (edge) {
        const int o = (map.info(x).direction == -1 ? -1 : 1) * side;
        const int seam = uses[edge] >= 2 ? o : 0;
        const std::size_t m = edge->innerNodeCount();
        // A run holds its first node and the inner ones but not its last, which opens the next
        // run. Four edges with three inner nodes each thus give 16 points with none repeated.
        auto& run = runs.emplace_back();
        run.emplace_back(o == 1 ? edge->startNode(map) : edge->endNode(map), seam);
        for (std::size_t k = 0; k < m; ++k) run.emplace_back(edge->innerNode(o == 1 ? k : m - 1 - k), seam);
      }
      x = map.beta<1>(x);
      if (x == entry) break;
    }
    // Edges p-q, q-r, r-p run backwards are q-p, r-q, p-r, which do not join; in reverse order
    // they are p-r, r-q, q-p, which do.
    if (side == -1) std::reverse(runs.begin(), runs.end());
    std::vector<std::pair<MicroNode*, int>> chain;
    for (const auto& run : runs) chain.insert(chain.end(), run.begin(), run.end());
    for (const auto& [node, seam] : chain) {
      if (!node) continue;
      // A node met twice gets a vertex for each time, so the two sides of a seam stay apart while
      // sharing one MicroNode.
      Vertex v = mesh_.create_vertex();
      v->node = node;
      v->index = finiteCount_++;
      Face f = mesh_.create_face();
      // Corner 0 is filled in once the next point is known. The face's neighbours lie opposite its
      // corners: 0 is the previous point's outer face, 1 the next one's, 2 the inner triangle set
      // in readBack.
      f->set_vertices(Vertex(), v, outer);
      f->index = static_cast<std::int32_t>(mesh_.number_of_faces() - 1);
      v->set_face(f);
      BoundaryPoint bp;
      bp.vertex = v;
      bp.outerFace = f;
      bp.seam = seam;
      bp.loop = loopIndex;
      boundary_.push_back(bp);
    }
    const std::size_t count = boundary_.size() - first;
    for (std::size_t i = 0; i < count; ++i) {
      BoundaryPoint& p = boundary_[first + i];
      const BoundaryPoint& next = boundary_[first + (i + 1) % count];
      const BoundaryPoint& prev = boundary_[first + (i + count - 1) % count];
      p.outerFace->set_vertex(0, next.vertex);
      p.outerFace->set_neighbor(0, prev.outerFace);
      p.outerFace->set_neighbor(1, next.outerFace);
    }
    if (count > 0) outer->set_face(boundary_[first].outerFace);
    ++loopIndex;
  }
}

namespace {
/// Coordinates compared with a tolerance, coordinate by coordinate.
struct TolerantLess {
  // Points closer than this in every coordinate count as equal. It has to stay far below the
  // distance between nodes, because closeness within a tolerance does not carry over from one pair
  // to the next.
  double tol;
  bool operator()(const std::array<double, 3>& a, const std::array<double, 3>& b) const {
    for (int k = 0; k < 3; ++k) {
      if (a[k] < b[k] - tol) return true;
      if (a[k] > b[k] + tol) return false;
    }
    return false;
  }
};
}  // namespace

// Numbers the boundary points from 1, merges those at the same place, adds the tessellation where
// the kernel has no native surface, and runs the kit, whose result stays in connect_ for readBack.
// collectBoundary must have run. A false return leaves the reason in failure_.
bool FaceMesher::generate() {
  if (!hyperFace_) return fail("no hyper face");
  if (boundary_.empty()) return fail("no boundary node");
  std::array<double, 3> lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (const BoundaryPoint& b : boundary_) {
    const MicroNode* n = b.vertex->node;
    const double p[3] = {n->x, n->y, n->z};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], p[k]);
      hi[k] = std::max(hi[k], p[k]);
    }
  }
  const double side = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
  // Relative to the boundary's size: a box 0.5 long gives 5e-9. A boundary of one point has no
  // extent and takes 1.0 instead.
  const double tol = 1e-8 * (side > 0 ? side : 1.0);
  std::map<std::array<double, 3>, int, TolerantLess> ids(TolerantLess{tol});
  std::map<int, int> boundaryOfId;
  std::vector<std::array<double, 3>> points;
  for (std::size_t r = 0; r < boundary_.size(); ++r) {
    BoundaryPoint& b = boundary_[r];
    const std::array<double, 3> p{b.vertex->node->x, b.vertex->node->y, b.vertex->node->z};
    // The id is the number of points so far plus one, so point id lies at points[id - 1]. A point
    // already known keeps its first id.
    auto [it, inserted] = ids.emplace(p, static_cast<int>(ids.size()) + 1);
    if (inserted) points.push_back(p);
    b.pointId = it->second;
    auto prev = boundaryOfId.find(b.pointId);
    if (prev != boundaryOfId.end()) {
      b.shared = true;
      boundary_[static_cast<std::size_t>(prev->second)].shared = true;
    }
    // The last boundary point at a place wins. If points 3 and 20 coincide, both are marked shared
    // and the id leads to 20; readBack gives 3 the same kit node.
    boundaryOfId[b.pointId] = static_cast<int>(r);
  }
  // The surface the mesh must follow: the kernel's own, which the kit meshes directly, or
  // else the kernel's tessellation of it.
  const auto* surface = face_.kernelObject();
  std::vector<std::array<int, 3>> tris;
  std::vector<std::array<std::array<double, 3>, 3>> norms;
  if (!surface || !surface->nativeShape()) {
    const kernel::Grid* grid = nullptr;
    if (auto* tess = model_.kernel().tessellation()) grid = tess->grid(face_.sourceItem);
    if (!grid || grid->triangles.empty()) return fail("the kernel gives no tessellation of the face");
    std::vector<int> gridId(grid->points.size());
    for (std::size_t i = 0; i < grid->points.size(); ++i) {
      const std::array<double, 3> p{grid->points[i].x * 0.001, grid->points[i].y * 0.001, grid->points[i].z * 0.001};
      auto [it, inserted] = ids.emplace(p, static_cast<int>(ids.size()) + 1);
      if (inserted) points.push_back(p);
      gridId[i] = it->second;
    }
    for (std::size_t t = 0; t + 2 < grid->triangles.size(); t += 3) {
      std::array<int, 3> tri{};
      std::array<std::array<double, 3>, 3> nn{};
      for (std::size_t k = 0; k < 3; ++k) {
        const auto g = grid->triangles[t + k];
        if (g >= gridId.size()) return fail("the tessellation names a point it does not hold");
        tri[k] = gridId[g];
        if (g < grid->normals.size()) nn[k] = {grid->normals[g].x, grid->normals[g].y, grid->normals[g].z};
      }
      // Corners merged by the tolerance leave a triangle without area, which is dropped.
      if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
      tris.push_back(tri);
      norms.push_back(nn);
    }
  }
  meshkit::SurfMesh kit(static_cast<int>(points.size()), static_cast<int>(tris.size()));
  double hmax = 0;
  for (std::size_t i = 0; i < points.size(); ++i) kit.setPoint(static_cast<int>(i) + 1, points[i], boundaryOfId.count(static_cast<int>(i) + 1) > 0);
  for (const auto& [id, r] : boundaryOfId) {
    // Stored one higher, since readBack takes an association of 0 for a node the kit made itself.
    kit.setPointAssoc(id, r + 1);
    const double s = boundary_[static_cast<std::size_t>(r)].vertex->node->size;
    kit.setPointSizing(id, s);
    hmax = std::max(hmax, s);
  }
  std::vector<int> loop;
  for (std::size_t r = 0; r < boundary_.size(); ++r) {
    const BoundaryPoint& b = boundary_[r];
    if (b.isolated) {
      kit.addLonePoint(b.pointId);
      continue;
    }
    loop.push_back(b.pointId);
    if (r + 1 == boundary_.size() || boundary_[r + 1].loop != b.loop) {
      kit.addLoop(loop);
      loop.clear();
    }
  }
  for (std::size_t t = 0; t < tris.size(); ++t) {
    kit.setTri(static_cast<int>(t) + 1, tris[t]);
    kit.setTriNorm(static_cast<int>(t) + 1, norms[t]);
  }
  kit.setMaxSize(hmax);
  if (surface) {
    kit.setKernelSurface(surface->nativeShape());
    if (programs_) kit.setPrograms(programs_, [&] {
      const std::string bytes = surface->nativeShapeBytes();
      return std::vector<char>(bytes.begin(), bytes.end());
    }());
  }
  if (kit.generate(connect_) != meshkit::kOk) return fail(kit.errorText());
  return true;
}

// An estimate that meshAll sums over the faces before the stage starts; 0 when the surface or the
// node sizes are missing. One square metre with nodes of size 0.1 gives about 231.
double FaceMesher::expectedTriangles() const {
  const auto* k = face_.kernelObject();
  double sizes = 0;
  std::size_t count = 0;
  for (const BoundaryPoint& b : boundary_)
    if (b.vertex->node && b.vertex->node->size > 0) {
      sizes += b.vertex->node->size;
      ++count;
    }
  if (!k || count == 0) return 0;
  // The kernel's area in square millimetres; an equilateral triangle of side s covers
  // sqrt(3) / 4 s^2.
  const double s = sizes / static_cast<double>(count);
  return k->area() * 1e-6 / (0.433 * s * s);
}

// Turns the kit's result into the triangulation in a fixed order: vertices, triangles, links to
// the outer faces, links between triangles, and last the vertices along seams, which are found by
// turning through those links. On false the mesh is half built, and meshFace does not hand it on.
bool FaceMesher::readBack() {
  const int n = connect_.nodeCount();
  std::vector<Vertex> vertexOf(static_cast<std::size_t>(n) + 1);
  std::map<int, int> nodeOfPoint;  // boundary index -> kit node
  for (int i = 1; i <= n; ++i) {
    const int a = connect_.nodeAssoc(i);
    if (a != 0) {
      const auto r = static_cast<std::size_t>(a - 1);
      if (r >= boundary_.size()) return fail("the kit returned an unknown boundary point");
      nodeOfPoint[static_cast<int>(r)] = i;
      // A shared point's triangles take one of its vertices here; the turn below sets each
      // side's own.
      vertexOf[static_cast<std::size_t>(i)] = boundary_[r].vertex;
      continue;
    }
    const auto p = connect_.coords(i);
    MicroNode* node = model_.nodePool().construct(p[0], p[1], p[2], 0xFFFFFFFFu);
    Vertex v = mesh_.create_vertex();
    v->node = node;
    v->index = finiteCount_++;
    vertexOf[static_cast<std::size_t>(i)] = v;
  }
  // Boundary points that share a kit point share its number.
  for (std::size_t r = 0; r < boundary_.size(); ++r) {
    if (nodeOfPoint.count(static_cast<int>(r))) continue;
    for (const auto& [other, node] : nodeOfPoint)
      if (boundary_[static_cast<std::size_t>(other)].pointId == boundary_[r].pointId) {
        nodeOfPoint[static_cast<int>(r)] = node;
        break;
      }
    if (!nodeOfPoint.count(static_cast<int>(r))) return fail("a boundary point is missing from the kit's result");
  }
  // Each triangle's directed edges (kit node numbers are positive, so the keys sort as the
  // pairs do), sorted: the edge from a to b is edge k of triangle f.
  struct Directed {
    std::uint64_t key;
    Face face;
    int k;
  };
  const auto key = [](int a, int b) { return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b); };
  std::vector<Directed> directed;
  const int m = connect_.elementCount();
  directed.reserve(3 * static_cast<std::size_t>(m));
  for (int j = 1; j <= m; ++j) {
    const auto e = connect_.elemNode(j);
    for (int k = 0; k < 3; ++k)
      if (e[static_cast<std::size_t>(k)] < 1 || e[static_cast<std::size_t>(k)] > n || vertexOf[static_cast<std::size_t>(e[static_cast<std::size_t>(k)])] == Vertex())
        return fail("a triangle of the kit uses an unknown node");
    Face f = mesh_.create_face();
    f->set_vertices(vertexOf[static_cast<std::size_t>(e[0])], vertexOf[static_cast<std::size_t>(e[1])],
                    vertexOf[static_cast<std::size_t>(e[2])]);
    f->index = static_cast<std::int32_t>(mesh_.number_of_faces() - 1);
    // Boundary vertices already point to an outer face and keep it; only the kit's new vertices
    // take a triangle here.
    for (int k = 0; k < 3; ++k)
      if (f->vertex(k)->face() == Face()) f->vertex(k)->set_face(f);
    // Edge k lies opposite corner k, as neighbor(k) does: edge 0 runs from e[1] to e[2].
    directed.push_back({key(e[1], e[2]), f, 0});
    directed.push_back({key(e[2], e[0]), f, 1});
    directed.push_back({key(e[0], e[1]), f, 2});
  }
  // A directed edge met twice keeps its last triangle, as the kit's own check would have
  // refused such a mesh.
  meshkit::EdgeOrder order;
  order.sort(directed, static_cast<std::size_t>(n), [](const Directed& d) { return d.key; });
  // Searches the range of edges that leave the start node, from its end, so of equal keys the last
  // is found, the one the linking loop keeps too.
  const auto find = [&](std::uint64_t e) -> const Directed* {
    for (std::size_t i = order.end(e >> 32); i-- > order.begin(e >> 32);)
      if (directed[i].key == e) return &directed[i];
    return nullptr;
  };
  for (std::size_t r = 0; r < boundary_.size(); ++r) {
    const BoundaryPoint& b = boundary_[r];
    if (b.isolated) continue;
    std::size_t next = r + 1;
    if (next == boundary_.size() || boundary_[next].loop != b.loop) {
      next = r;
      while (next > 0 && boundary_[next - 1].loop == b.loop && !boundary_[next - 1].isolated) --next;
    }
    // The inner triangle runs the segment from this point to the next; the outer face, with
    // corners next, point, outer, runs it the other way.
    const Directed* f = find(key(nodeOfPoint[static_cast<int>(r)], nodeOfPoint[static_cast<int>(next)]));
    if (!f) return fail("a boundary segment has no triangle on its inner side");
    b.outerFace->set_neighbor(2, f->face);
    f->face->set_neighbor(f->k, b.outerFace);
  }
  for (std::size_t i = 0; i < directed.size(); ++i) {
    const Directed& d = directed[i];
    if (i + 1 < directed.size() && directed[i + 1].key == d.key) continue;  // not the one kept
    // Edges already linked, above all those to an outer face, are skipped. That is why the
    // boundary comes first: both sides of a seam have the same kit nodes, so each finds a twin
    // across it and would be joined to the other side.
    if (d.face->neighbor(d.k) != Face()) continue;
    const Directed* twin = find(d.key << 32 | d.key >> 32);
    if (!twin) return fail("an inner edge of the kit's mesh has no twin");
    d.face->set_neighbor(d.k, twin->face);
    twin->face->set_neighbor(twin->k, d.face);
  }
  // Each side of a seam refers to its own boundary vertex: turn around the point from the
  // triangle beyond its segment until the outer faces are met again.
  const std::size_t bound = mesh_.number_of_faces() + 1;
  for (const BoundaryPoint& b : boundary_) {
    if (!b.shared || b.isolated) continue;
    Face f = b.outerFace->neighbor(2);
    std::size_t step = 0;
    // An outer face is known by the negative index of its corner 2. The step bound ends a turn
    // that never meets one.
    for (; step < bound && f != Face() && f->vertex(2)->index >= 0; ++step) {
      int i = 0;
      while (i < 3 && f->vertex(i)->node != b.vertex->node) ++i;
      if (i == 3) return fail("the triangles around a seam point do not close");
      f->set_vertex(i, b.vertex);
      // The neighbour opposite corner i + 1 shares corners i and i + 2, so the turn leads away
      // from the segment it began at.
      f = f->neighbor((i + 1) % 3);
    }
    if (step == bound || f == Face()) return fail("the triangles around a seam point do not close");
  }
  return true;
}

// Nodes without an owner are those the kit added; boundary nodes have theirs from the edge stage.
// Indices count from 0 in the order in which the nodes join hyperFace_->nodes, which renumberFace
// relies on.
void FaceMesher::adoptNodes() {
  std::uint32_t count = 0;
  for (auto v = mesh_.vertices_begin(); v != mesh_.vertices_end(); ++v) {
    if (v->index < 0 || !v->node || v->node->owner) continue;
    v->node->index = count++;
    v->node->owner = hyperFace_;
    hyperFace_->nodes.push_back(v->node);
  }
}

// Each face is built in its own FaceMesher, and the hyper face receives the mesh only after all
// steps have succeeded; a failed face hands on just its message.
bool Mesher::meshFace(geom3d::UserFace& face, meshkit::SurfacePrograms* programs) {
  FaceMesher fm(model_, face);
  fm.collectBoundary();
  fm.setPrograms(programs);
  if (!fm.generate() || !fm.readBack()) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    failures.push_back(fm.failure());
    return false;
  }
  fm.adoptNodes();
  auto* hyper = static_cast<geom3d::HyperEntityN<2>*>(face.hyperEntities.front());
  hyper->mesh.swapContents(fm.mesh());
  return true;
}

// Needs the nodes and sizes of the edge stage. Every face is tried even after another has failed;
// the reasons gather in failures in the order the threads reach them.
bool Mesher::meshAll() {
  failures.clear();
  const auto& faces = model_.userModel().faces();
  // Where the faces are large, the kit's surface programs mesh them side by side (Gmsh's
  // library meshes one face at a time in a process); they start here and load while the
  // faces are prepared. Else the mesher's library loads beside, and meanwhile the kernel
  // tessellates on this thread (whose memory it keeps) where a face needs it. Each face's
  // mesh is the same either way.
  std::vector<double> expected(faces.size(), 0.0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      FaceMesher fm(model_, *faces[i]);
      fm.collectBoundary();
      expected[i] = fm.expectedTriangles();
    }
  });
  double triangles = 0;
  for (double t : expected) triangles += t;
  const auto programs = meshkit::beginSurfaceStage(faces.size(), static_cast<std::size_t>(triangles));
  // Only a face without the kernel's own surface is meshed on the tessellation.
  const bool tessellated = std::any_of(faces.begin(), faces.end(), [](const geom3d::UserFace* f) {
    const auto* k = f->kernelObject();
    return !k || !k->nativeShape();
  });
  tbb::task_group loading;
  if (!programs) loading.run([] { meshkit::preloadMesher(); });
  if (tessellated) model_.kernel().tessellation();
  // The group must be waited for before it is destroyed, and the faces should find the library
  // loaded.
  loading.wait();
  std::atomic<bool> result{true};
  lib::Progressor* progress = model_.meshProgress();
  if (progress) progress->SetStepCount(faces.size());
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) {
                        if (!meshFace(*faces[i], programs.get())) result = false;
                        if (progress) progress->Step();
                      }
                    },
                    tbb::auto_partitioner());
  return result;
}

// Finds a new order for the face's own nodes from the triangle edges between them; vertex and edge
// nodes take no part. The indices must run from 0 to n - 1, as adoptNodes leaves them, since they
// number the graph's nodes.
void Mesher::renumberFace(geom3d::HyperEntityN<2>& face) {
  const std::size_t n = face.nodes.size();
  if (n < 3) return;
  math::NodeOrderGraph graph(n);
  for (auto f = face.mesh.faces_begin(); f != face.mesh.faces_end(); ++f) {
    if (f->vertex(2)->index < 0 || f->vertex(0)->index < 0 || f->vertex(1)->index < 0) continue;
    // An interior edge lies in two triangles, seen once each way: taken from one side only.
    for (int k = 0; k < 3; ++k) {
      const MicroNode* a = f->vertex(k)->node;
      const MicroNode* b = f->vertex((k + 2) % 3)->node;
      // Of an edge between nodes 3 and 7, the triangle with 3 at corner k adds it and its twin,
      // with 7 there, does not.
      if (!a || !b || a->owner != &face || b->owner != &face || !(a->index < b->index)) continue;
      graph.addEdge(b->index, a->index);
    }
  }
  face.reorderNodes(mesh3d::reversedOrder(graph));
}

// Runs after meshAll, on the hyper faces. They can go side by side because renumberFace orders
// only nodes the face owns.
void Mesher::renumberAll() {
  const auto& faces = model_.hyperModel().entities<2>();
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, faces.size(), 1),
                    [&](const tbb::blocked_range<std::size_t>& r) {
                      for (std::size_t i = r.begin(); i != r.end(); ++i) renumberFace(*faces[i]);
                    },
                    tbb::auto_partitioner());
}

}  // namespace kv::mesh2d
