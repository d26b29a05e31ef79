// The meshing kit on Gmsh's library: surfaces through its built-in geometry (plane surfaces
// bounded by the given loops, every boundary segment a line of two nodes) or the kernel's own
// face, volumes through a discrete surface per boundary shell (large ones in the kit's volume
// program, see gmsh_volume.h). Gmsh keeps global state, so every use in this process is
// serialised.

#include "mesh3d/meshkit/meshkit.h"

#include "mesh3d/meshkit/edge_order.h"
#include "mesh3d/meshkit/gmsh_session.h"
#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/gmsh_volume.h"

#include <gmsh.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>
#include <tbb/parallel_reduce.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

namespace kv::meshkit {

namespace {

// Gmsh's surface algorithm numbers.
constexpr int kMeshAdapt = 1;
constexpr int kFrontalDelaunay = 6;

using V3 = std::array<double, 3>;
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }

}  // namespace

void Connect::clear(int perElement) {
  points_.clear();
  assoc_.clear();
  elements_.clear();
  neighbours_.clear();
  perElement_ = perElement;
}

void Connect::reserveNodes(std::size_t count) {
  points_.reserve(count);
  assoc_.reserve(count);
}

int Connect::addNode(const std::array<double, 3>& p, int assoc) {
  points_.push_back(p);
  assoc_.push_back(assoc);
  return static_cast<int>(points_.size());
}

int Connect::addNodes(const double* coord, std::size_t count) {
  const std::size_t first = points_.size();
  points_.resize(first + count);
  assoc_.resize(first + count, 0);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 16384), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i < r.end(); ++i) points_[first + i] = {coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]};
  });
  return static_cast<int>(first) + 1;
}

// ---------------------------------------------------------------- surfaces

SurfMesh::SurfMesh(int numPoints, int numTriangles)
    : points_(static_cast<std::size_t>(std::max(numPoints, 0))),
      boundary_(points_.size(), 0),
      set_(points_.size(), 0),
      assoc_(points_.size(), 0),
      sizing_(points_.size(), 0.0),
      tris_(static_cast<std::size_t>(std::max(numTriangles, 0))),
      normals_(tris_.size()) {}

int SurfMesh::fail(int code, std::string text) {
  error_ = std::move(text);
  return code;
}

void SurfMesh::setPoint(int id, const std::array<double, 3>& p, bool boundary) {
  if (id < 1 || id > static_cast<int>(points_.size())) return;
  points_[static_cast<std::size_t>(id - 1)] = p;
  boundary_[static_cast<std::size_t>(id - 1)] = boundary ? 1 : 0;
  set_[static_cast<std::size_t>(id - 1)] = 1;
}
void SurfMesh::setPointAssoc(int id, int assoc) {
  if (id >= 1 && id <= static_cast<int>(points_.size())) assoc_[static_cast<std::size_t>(id - 1)] = assoc;
}
void SurfMesh::setPointSizing(int id, double size) {
  if (id >= 1 && id <= static_cast<int>(points_.size())) sizing_[static_cast<std::size_t>(id - 1)] = size;
}
void SurfMesh::addLoop(const std::vector<int>& ids) { loops_.push_back(ids); }
void SurfMesh::addLonePoint(int id) { lone_.push_back(id); }
void SurfMesh::setTri(int id, const std::array<int, 3>& points) {
  if (id >= 1 && id <= static_cast<int>(tris_.size())) tris_[static_cast<std::size_t>(id - 1)] = points;
}
void SurfMesh::setTriNorm(int id, const std::array<std::array<double, 3>, 3>& normals) {
  if (id >= 1 && id <= static_cast<int>(normals_.size())) normals_[static_cast<std::size_t>(id - 1)] = normals;
}

int SurfMesh::meshPlane(std::map<std::size_t, int>& idOfNode, std::vector<std::size_t>& tags, std::vector<double>& coord,
                        std::vector<std::size_t>& triNodes, double hmax, std::size_t outer) {
  const int n = static_cast<int>(points_.size());
  // The plane of the face: Newell's normal over every loop (inner loops run the other way,
  // so their area subtracts), checked against every point given.
  V3 normal{0, 0, 0};
  V3 lo = points_[static_cast<std::size_t>(loops_[0][0] - 1)], hi = lo;
  for (const auto& loop : loops_)
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const V3& a = points_[static_cast<std::size_t>(loop[i] - 1)];
      const V3& b = points_[static_cast<std::size_t>(loop[(i + 1) % loop.size()] - 1)];
      normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
      normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
      normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
      for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(lo[k], a[k]);
        hi[k] = std::max(hi[k], a[k]);
      }
    }
  const double diag = norm(sub(hi, lo));
  const double area = norm(normal) / 2;
  if (!(diag > 0) || !(area > 1e-12 * diag * diag)) return fail(kBadInput, "the boundary loops enclose no area");
  const V3 unit{normal[0] / (2 * area), normal[1] / (2 * area), normal[2] / (2 * area)};
  const V3& origin = points_[static_cast<std::size_t>(loops_[0][0] - 1)];
  const double tol = 1e-6 * diag;
  for (int id = 1; id <= n; ++id)
    if (set_[static_cast<std::size_t>(id - 1)] && std::abs(dot(sub(points_[static_cast<std::size_t>(id - 1)], origin), unit)) > tol)
      return fail(kUnsupported, "the surface is not planar, and without the kernel's surface only planar faces are meshed");

  // The outer loop is the one of largest area.
  double best = -1;
  for (std::size_t l = 0; l < loops_.size(); ++l) {
    V3 a{0, 0, 0};
    const auto& loop = loops_[l];
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const V3 c = cross(points_[static_cast<std::size_t>(loop[i] - 1)], points_[static_cast<std::size_t>(loop[(i + 1) % loop.size()] - 1)]);
      for (int k = 0; k < 3; ++k) a[k] += c[k];
    }
    const double s = std::abs(dot(a, unit));
    if (s > best) {
      best = s;
      outer = l;
    }
  }

  std::vector<double> param;
  {
    std::lock_guard<std::mutex> lock(gmshLock());
    try {
      ScopedModel scope;
      gmsh::option::setNumber("Mesh.MeshSizeMax", hmax);
      gmsh::option::setNumber("Mesh.Algorithm", 6);
      auto sizeOf = [&](int id) {
        const double s = sizing_[static_cast<std::size_t>(id - 1)];
        return s > 0 ? s : hmax;
      };
      std::map<int, int> pointTag;  // point id -> geo point
      auto pointFor = [&](int id) {
        auto f = pointTag.find(id);
        if (f != pointTag.end()) return f->second;
        const V3& p = points_[static_cast<std::size_t>(id - 1)];
        const int t = gmsh::model::geo::addPoint(p[0], p[1], p[2], sizeOf(id));
        pointTag.emplace(id, t);
        return t;
      };
      std::vector<int> curveLoops;
      std::vector<int> lines;
      for (std::size_t k = 0; k < loops_.size(); ++k) {
        const auto& loop = loops_[k == 0 ? outer : (k == outer ? 0 : k)];
        std::vector<int> ls;
        for (std::size_t i = 0; i < loop.size(); ++i) {
          const int l = gmsh::model::geo::addLine(pointFor(loop[i]), pointFor(loop[(i + 1) % loop.size()]));
          ls.push_back(l);
          lines.push_back(l);
        }
        curveLoops.push_back(gmsh::model::geo::addCurveLoop(ls));
      }
      for (int l : lines) gmsh::model::geo::mesh::setTransfiniteCurve(l, 2);
      const int surface = gmsh::model::geo::addPlaneSurface(curveLoops);
      std::vector<int> lonePoints;
      for (int id : lone_) lonePoints.push_back(pointFor(id));
      gmsh::model::geo::synchronize();
      if (!lonePoints.empty()) gmsh::model::mesh::embed(0, lonePoints, 2, surface);
      gmsh::model::mesh::generate(2);
      if (const std::string e = loggedError(); !e.empty()) return fail(kMesherFailed, "the surface mesher failed: " + e);
      for (const auto& [id, t] : pointTag) {
        gmsh::model::mesh::getNodes(tags, coord, param, 0, t, false, false);
        if (tags.size() != 1) return fail(kContractBroken, "a boundary point is not a node of the result");
        idOfNode[tags[0]] = id;
      }
      gmsh::model::mesh::getNodes(tags, coord, param, 2, surface, false, false);
      std::vector<std::size_t> elementTags;
      gmsh::model::mesh::getElementsByType(2, elementTags, triNodes, surface);
    } catch (...) {
      return fail(kMesherFailed, "the surface mesher failed: " + lastGmshError());
    }
  }

  return kOk;
}

namespace {
// Triangles expected of a face stage from which its faces are meshed in the kit's surface
// programs: below, the programs' start (about 0.1 s of loading each, beside the stage, unless
// an earlier stage left them waiting) costs more than meshing the faces one after another here.
constexpr std::size_t kApartSurfaceTriangles = 8000;
// Surface programs of one stage at most.
constexpr std::size_t kMostSurfacePrograms = 8;
}  // namespace

std::shared_ptr<SurfacePrograms> beginSurfaceStage(std::size_t faces, std::size_t triangles) {
  if (faces < 2 || triangles < kApartSurfaceTriangles) return nullptr;
  const std::filesystem::path program = surfaceProgram();
  if (program.empty()) return nullptr;
  const std::size_t count = std::min({faces, kMostSurfacePrograms, static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()))});
  // Kept: the next face stage of this process takes them, loaded already.
  return std::make_shared<SurfacePrograms>(program, count, true);
}

int SurfMesh::meshKernelSurface(std::vector<std::size_t>& tags, std::vector<double>& coord,
                                std::vector<std::size_t>& triNodes, double hmax, int algorithm) {
  SurfaceJob job;
  job.algorithm = algorithm;
  job.maxSize = hmax;
  job.points = points_;
  for (const auto& loop : loops_) job.boundary.insert(job.boundary.end(), loop.begin(), loop.end());
  job.lone = lone_;
  job.face = kernelFace_;
  SurfaceResult result;
  if (programs_ && !kernelBytes_.empty()) {
    job.shape = kernelBytes_;
    std::string why;
    if (!programs_->mesh(job, result, why)) return fail(kProgramFailed, why);
  } else {
    meshSurfaceHere(job, result);
  }
  if (result.code != kOk) return fail(result.code, result.error);
  tags = std::move(result.tags);
  coord = std::move(result.coord);
  triNodes = std::move(result.triNodes);
  return kOk;
}

int SurfMesh::generate(Connect& out) {
  out.clear(3);
  error_.clear();
  const int n = static_cast<int>(points_.size());
  auto valid = [&](int id) { return id >= 1 && id <= n && set_[static_cast<std::size_t>(id - 1)]; };
  if (loops_.empty()) return fail(kBadInput, "no boundary loop");
  std::set<int> onLoops;
  for (const auto& loop : loops_) {
    if (loop.size() < 3) return fail(kBadInput, "a boundary loop of fewer than three points");
    for (int id : loop) {
      if (!valid(id)) return fail(kBadInput, "a boundary loop names a point that was not given");
      if (!onLoops.insert(id).second && !kernelFace_) return fail(kUnsupported, "a boundary point occurs twice (a seam)");
    }
  }
  for (int id : lone_)
    if (!valid(id) || onLoops.count(id)) return fail(kBadInput, "a lone point that was not given or lies on a loop");

  double longestSegment = 0;
  for (const auto& loop : loops_)
    for (std::size_t i = 0; i < loop.size(); ++i)
      longestSegment = std::max(longestSegment, norm(sub(points_[static_cast<std::size_t>(loop[(i + 1) % loop.size()] - 1)],
                                                         points_[static_cast<std::size_t>(loop[i] - 1)])));
  const double hmax = maxSize_ > 0 ? maxSize_ : longestSegment;
  // A curved kernel surface gets Gmsh's frontal Delaunay first (its command line's choice, the
  // best shaped triangles); where that breaks the contract (it can leave a chord across a
  // sphere's polar cap) MeshAdapt, which also leaves no flat triangle at a pole (Gmsh's plain
  // Delaunay left one of about 155 degrees there, and the flattest tetrahedra stood on it).
  // The chord comes and goes with the size, so the frontal Delaunay is tried again a few per
  // cent finer before MeshAdapt, which is slow on large faces (minutes on a sphere of 60,000
  // triangles, against seconds). Planes keep the plain Delaunay.
  auto attempt = [&](int algorithm, double scale) -> int {
    out.clear(3);
    std::map<std::size_t, int> idOfNode;  // gmsh node tag -> point id
    std::vector<std::size_t> tags, triNodes;
    std::vector<double> coord;
    const int code = kernelFace_ ? meshKernelSurface(tags, coord, triNodes, hmax * scale, algorithm)
                                 : meshPlane(idOfNode, tags, coord, triNodes, hmax, 0);
    if (code != kOk) return code;
    if (kernelFace_) {
      for (int id : onLoops) idOfNode[static_cast<std::size_t>(id)] = id;
      for (int id : lone_) idOfNode[static_cast<std::size_t>(id)] = id;
    }

    // Nodes: the boundary points first, in id order, with their associations; then the new ones.
    std::vector<int> outOfId(static_cast<std::size_t>(n) + 1, 0);
    for (int id = 1; id <= n; ++id)
      if (boundary_[static_cast<std::size_t>(id - 1)])
        outOfId[static_cast<std::size_t>(id)] = out.addNode(points_[static_cast<std::size_t>(id - 1)], assoc_[static_cast<std::size_t>(id - 1)]);
    std::unordered_map<std::size_t, int> numberOf;
    numberOf.reserve(idOfNode.size() + tags.size());
    for (const auto& [tag, id] : idOfNode) {
      const int number = id >= 1 && id <= n ? outOfId[static_cast<std::size_t>(id)] : 0;
      if (number == 0) return fail(kBadInput, "a loop or lone point is not marked as a boundary point");
      numberOf[tag] = number;
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
      if (numberOf.count(tags[i])) continue;
      numberOf[tags[i]] = out.addNode({coord[3 * i], coord[3 * i + 1], coord[3 * i + 2]}, 0);
    }
    std::vector<std::array<int, 3>> tris;
    tris.reserve(triNodes.size() / 3);
    for (std::size_t i = 0; i + 2 < triNodes.size(); i += 3) {
      std::array<int, 3> t{};
      for (int k = 0; k < 3; ++k) {
        const auto f = numberOf.find(triNodes[i + static_cast<std::size_t>(k)]);
        if (f == numberOf.end()) return fail(kContractBroken, "a triangle uses a node on the boundary that was not given");
        t[static_cast<std::size_t>(k)] = f->second;
      }
      tris.push_back(t);
    }
    if (tris.empty()) return fail(kMesherFailed, "the surface mesher made no triangle");

    // The triangles' directed edges (node numbers are positive, so the keys sort as the pairs
    // do), sorted, each with its triangle.
    const auto key = [](int a, int b) { return static_cast<std::uint64_t>(a) << 32 | static_cast<std::uint32_t>(b); };
    std::vector<std::pair<std::uint64_t, int>> directed;
    EdgeOrder order;
    auto collect = [&] {
      directed.clear();
      directed.reserve(3 * tris.size());
      for (std::size_t t = 0; t < tris.size(); ++t)
        for (int k = 0; k < 3; ++k)
          directed.emplace_back(key(tris[t][static_cast<std::size_t>(k)], tris[t][static_cast<std::size_t>((k + 1) % 3)]), static_cast<int>(t));
      // Equal keys keep the triangles' order, as the pairs sort.
      order.sort(directed, static_cast<std::size_t>(out.nodeCount()), [](const std::pair<std::uint64_t, int>& d) { return d.first; });
      for (std::size_t i = 1; i < directed.size(); ++i)
        if (directed[i].first == directed[i - 1].first) return false;
      return true;
    };
    const auto find = [&](std::uint64_t e) {
      for (std::size_t i = order.begin(e >> 32); i < order.end(e >> 32); ++i)
        if (directed[i].first == e) return i;
      return directed.size();
    };
    // Orientation: the first boundary segment must run along a triangle.
    if (!collect()) return fail(kContractBroken, "an edge is used twice in one direction");
    std::vector<std::vector<int>> outLoops;
    for (const auto& loop : loops_) {
      outLoops.emplace_back();
      for (int id : loop) outLoops.back().push_back(outOfId[static_cast<std::size_t>(id)]);
    }
    const auto& l0 = outLoops[0];
    if (find(key(l0[0], l0[1])) == directed.size()) {
      for (auto& t : tris) std::swap(t[1], t[2]);
      if (!collect()) return fail(kContractBroken, "an edge is used twice in one direction");
    }
    std::vector<char> segment(directed.size(), 0);
    for (const auto& loop : outLoops)
      for (std::size_t i = 0; i < loop.size(); ++i) {
        const std::size_t at = find(key(loop[i], loop[(i + 1) % loop.size()]));
        if (at == directed.size()) return fail(kContractBroken, "a boundary segment is not an edge of a triangle in its direction");
        segment[at] = 1;
      }
    const double limit = 2 * std::max(hmax, longestSegment);
    for (std::size_t i = 0; i < directed.size(); ++i) {
      const int a = static_cast<int>(directed[i].first >> 32), b = static_cast<int>(directed[i].first & 0xFFFFFFFFu);
      if (!segment[i] && find(key(b, a)) == directed.size())
        return fail(kContractBroken, "an inner edge of the result has no twin (a boundary point was added or lost)");
      const V3 pa = out.coords(a), pb = out.coords(b);
      if (norm(sub(pb, pa)) > limit)
        return fail(kContractBroken, "an element edge of length " + std::to_string(norm(sub(pb, pa))) +
                                         " exceeds twice the maximum size " + std::to_string(limit / 2));
    }
    for (const auto& t : tris) {
      const V3 a = out.coords(t[0]), b = out.coords(t[1]), c = out.coords(t[2]);
      if (!(norm(cross(sub(b, a), sub(c, a))) > 0.0)) return fail(kContractBroken, "a degenerate triangle");
      out.addElement({t[0], t[1], t[2], 0});
    }
    return kOk;
  };
  if (!kernelFace_) return attempt(0, 1.0);
  for (const double scale : {1.0, 0.97, 0.94}) {
    const int code = attempt(kFrontalDelaunay, scale);
    if (code != kMesherFailed && code != kContractBroken) return code;
  }
  return attempt(kMeshAdapt, 1.0);
}

// ---------------------------------------------------------------- volumes

TetMesh::TetMesh(int numNodes, int numTriangles)
    : nodes_(static_cast<std::size_t>(std::max(numNodes, 0))),
      assoc_(nodes_.size(), 0),
      set_(nodes_.size(), 0),
      tris_(static_cast<std::size_t>(std::max(numTriangles, 0))) {}

int TetMesh::fail(int code, std::string text) {
  error_ = std::move(text);
  return code;
}

void TetMesh::setNode(int id, const std::array<double, 3>& p) {
  if (id < 1 || id > static_cast<int>(nodes_.size())) return;
  nodes_[static_cast<std::size_t>(id - 1)] = p;
  set_[static_cast<std::size_t>(id - 1)] = 1;
}
void TetMesh::setNodeAssoc(int id, int assoc) {
  if (id >= 1 && id <= static_cast<int>(nodes_.size())) assoc_[static_cast<std::size_t>(id - 1)] = assoc;
}
void TetMesh::setTri(int id, const std::array<int, 3>& nodes) {
  if (id >= 1 && id <= static_cast<int>(tris_.size())) tris_[static_cast<std::size_t>(id - 1)] = nodes;
}

namespace {
// Boundary triangles from which a region is meshed in the kit's volume program, by HXT (its
// tetrahedra are better shaped than the classic Delaunay's); below, starting the program
// (about 0.15 s) costs more than it saves.
constexpr std::size_t kApartTriangles = 2000;
// HXT's threads in the volume program: the same on every machine, so the mesh is too.
constexpr int kHxtThreads = 8;
using Facet = std::array<int, 3>;
Facet sorted(int a, int b, int c) {
  Facet f{a, b, c};
  std::sort(f.begin(), f.end());
  return f;
}
}  // namespace

// Volume programs started ahead of a volume stage, at most; a model with more large regions
// starts the programs of the others when it comes to them.
constexpr std::size_t kProgramsAhead = 4;

void beginVolumeStage(std::size_t boundaryTriangles, std::size_t regions) {
  // A face bounds at most two regions, so no more regions than this reach the program's size.
  const std::size_t large = std::min({regions, 2 * boundaryTriangles / kApartTriangles, kProgramsAhead});
  if (large == 0) return;
  if (const std::filesystem::path program = volumeProgram(); !program.empty()) startVolumePrograms(program, large);
}

void endVolumeStage() { stopVolumePrograms(); }

int TetMesh::pairFacets(const LargeList<std::array<int, 4>>& tets, LargeList<std::array<int, 4>>& across, std::size_t nodeCount) {
  // Every facet of a tetrahedron and every boundary triangle listed under its smallest node (a
  // counting sort made in parallel), then each node's few entries sorted and met in pairs: a
  // facet meets exactly one other tetrahedron's facet or exactly one boundary triangle. The
  // first fault in the order of the sorted facets is the one reported.
  struct Entry {
    std::int32_t second, third;
    std::uint32_t who;  // 4 * tetrahedron + face, or kTriangle | triangle
  };
  constexpr std::uint32_t kTriangle = 0x80000000u;
  constexpr std::size_t kGrain = 4096;
  const std::size_t count = tets.size();
  // A tetrahedron's corners in rising order: the facet opposite corner k is the other three, in
  // that order, so three facets are listed under the smallest corner and one under the next.
  const auto rising = [&](std::size_t i) {
    std::array<int, 4> v = tets[i];
    const auto order = [&](std::size_t a, std::size_t b) {
      if (v[b] < v[a]) std::swap(v[a], v[b]);
    };
    order(0, 1);
    order(2, 3);
    order(0, 2);
    order(1, 3);
    order(1, 2);
    return v;
  };
  const auto facet = [](const std::array<int, 4>& v, int corner) {
    std::array<int, 3> f{};
    for (std::size_t j = 0, m = 0, left = 1; j < 4; ++j) {
      if (left > 0 && v[j] == corner) {
        left = 0;
        continue;
      }
      if (m < 3) f[m++] = v[j];
    }
    return f;
  };
  std::vector<std::size_t> start(nodeCount + 2, 0);
  const auto counted = [&](int v, std::size_t n) {
    std::atomic_ref<std::size_t>(start[static_cast<std::size_t>(v) + 1]).fetch_add(n, std::memory_order_relaxed);
  };
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t i = r.begin(); i != r.end(); ++i) {
      const std::array<int, 4> v = rising(i);
      counted(v[0], 3);
      counted(v[1], 1);
    }
  });
  for (const auto& t : tris_) counted(std::min({t[0], t[1], t[2]}), 1);
  for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
  // Every entry is placed below before it is read.
  LargeList<Entry> entries(start.back());
  {
    std::vector<std::size_t> fill(start.begin(), start.end() - 1);
    const auto place = [&](const std::array<int, 3>& f, std::uint32_t who) {
      const std::size_t at = std::atomic_ref<std::size_t>(fill[static_cast<std::size_t>(f[0])]).fetch_add(1, std::memory_order_relaxed);
      entries[at] = {f[1], f[2], who};
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, kGrain), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i != r.end(); ++i) {
        const std::array<int, 4> v = rising(i);
        for (std::size_t k = 0; k < 4; ++k) place(facet(v, tets[i][k]), static_cast<std::uint32_t>(4 * i + k));
      }
    });
    for (std::size_t t = 0; t < tris_.size(); ++t) place(sorted(tris_[t][0], tris_[t][1], tris_[t][2]), kTriangle | static_cast<std::uint32_t>(t));
  }
  enum Fault : char { kNone, kUnmatched, kTriangleUnmet };
  std::vector<char> faults(nodeCount + 1, kNone);
  // Every face of every tetrahedron is written below unless a fault is found, which clears it.
  across.clear();
  across.resize(count);
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, nodeCount + 1, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
    for (std::size_t v = r.begin(); v != r.end(); ++v) {
      Entry* const b = entries.data() + start[v];
      Entry* const e = entries.data() + start[v + 1];
      // Ties by their place, so the order does not depend on the threads that filled it.
      std::sort(b, e, [](const Entry& x, const Entry& y) {
        if (x.second != y.second) return x.second < y.second;
        if (x.third != y.third) return x.third < y.third;
        return x.who < y.who;
      });
      for (Entry* x = b; x != e;) {
        Entry* y = x + 1;
        while (y != e && y->second == x->second && y->third == x->third) ++y;
        const bool triangle = (y - 1)->who & kTriangle;  // a triangle sorts after the facets
        if (y - x != 2) {
          faults[v] = triangle ? kTriangleUnmet : kUnmatched;
          break;
        }
        const std::uint32_t p = x->who, q = (x + 1)->who;
        if (p & kTriangle) {
          faults[v] = kTriangleUnmet;  // two triangles on one facet
          break;
        }
        across[p / 4][p % 4] = triangle ? -static_cast<int>((q & ~kTriangle) + 1) : static_cast<int>(q / 4 + 1);
        if (!triangle) across[q / 4][q % 4] = static_cast<int>(p / 4 + 1);
        x = y;
      }
    }
  });
  const auto fault = std::find_if(faults.begin(), faults.end(), [](char f) { return f != kNone; });
  if (fault == faults.end()) return kOk;
  across.clear();
  if (*fault == kTriangleUnmet) return fail(kContractBroken, "a boundary triangle is not a facet of exactly one tetrahedron");
  return fail(kContractBroken, "a facet of the result lies on no boundary triangle and has no twin");
}

int TetMesh::generate(Connect& out) {
  out.clear(4);
  error_.clear();
  const int n = static_cast<int>(nodes_.size());
  if (n < 4 || tris_.size() < 4) return fail(kBadInput, "too few boundary nodes or triangles");
  for (int id = 1; id <= n; ++id)
    if (!set_[static_cast<std::size_t>(id - 1)]) return fail(kBadInput, "a boundary node was not given");
  // Each triangle on its own (side by side): its nodes, its sorted facet and every edge as
  // (smaller node, larger node) beside its place (triangle, side), the longest edge; the first
  // fault in triangle order is the one reported. Then both lists sorted side by side.
  std::vector<Facet> given(tris_.size());
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sides(3 * tris_.size());
  enum TriangleFault : char { kTriangleOk, kUnknownNode, kDegenerate };
  std::vector<char> triangleFaults(tris_.size(), kTriangleOk);
  const double longest = tbb::parallel_reduce(
      tbb::blocked_range<std::size_t>(0, tris_.size(), 4096), 0.0,
      [&](const tbb::blocked_range<std::size_t>& r, double most) {
        for (std::size_t t = r.begin(); t < r.end(); ++t) {
          const auto& tr = tris_[t];
          if (std::any_of(tr.begin(), tr.end(), [&](int v) { return v < 1 || v > n; })) {
            triangleFaults[t] = kUnknownNode;
            continue;
          }
          if (tr[0] == tr[1] || tr[1] == tr[2] || tr[0] == tr[2]) triangleFaults[t] = kDegenerate;
          given[t] = sorted(tr[0], tr[1], tr[2]);
          for (std::size_t k = 0; k < 3; ++k) {
            const int a = tr[k], b = tr[(k + 1) % 3];
            const std::uint64_t key = static_cast<std::uint64_t>(std::min(a, b)) << 32 | static_cast<std::uint32_t>(std::max(a, b));
            sides[3 * t + k] = {key, 3 * t + k};
            most = std::max(most, norm(sub(nodes_[static_cast<std::size_t>(b - 1)], nodes_[static_cast<std::size_t>(a - 1)])));
          }
        }
        return most;
      },
      [](double a, double b) { return std::max(a, b); });
  if (const auto f = std::find_if(triangleFaults.begin(), triangleFaults.end(), [](char c) { return c != kTriangleOk; }); f != triangleFaults.end())
    return fail(kBadInput, *f == kUnknownNode ? "a boundary triangle names a node that was not given" : "a degenerate boundary triangle");
  tbb::parallel_invoke([&] { tbb::parallel_sort(given.begin(), given.end()); }, [&] { tbb::parallel_sort(sides.begin(), sides.end()); });
  if (std::adjacent_find(given.begin(), given.end()) != given.end()) return fail(kBadInput, "a boundary triangle given twice");
  // Shells: the triangles connected through their edges (every edge in exactly two).
  std::vector<std::size_t> across(3 * tris_.size());
  for (std::size_t i = 0; i < sides.size(); i += 2) {
    if (i + 1 >= sides.size() || sides[i + 1].first != sides[i].first || (i + 2 < sides.size() && sides[i + 2].first == sides[i].first))
      return fail(kBadInput, "the boundary triangles do not close (an edge not in exactly two)");
    across[sides[i].second] = sides[i + 1].second / 3;
    across[sides[i + 1].second] = sides[i].second / 3;
  }
  std::vector<int> shellOf(tris_.size(), -1);
  int shells = 0;
  for (std::size_t seed = 0; seed < tris_.size(); ++seed) {
    if (shellOf[seed] >= 0) continue;
    std::vector<std::size_t> stack{seed};
    shellOf[seed] = shells;
    while (!stack.empty()) {
      const std::size_t t = stack.back();
      stack.pop_back();
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t u = across[3 * t + k];
        if (shellOf[u] < 0) {
          shellOf[u] = shells;
          stack.push_back(u);
        }
      }
    }
    ++shells;
  }
  std::vector<int> shellOfNode(static_cast<std::size_t>(n), -1);
  for (std::size_t t = 0; t < tris_.size(); ++t)
    for (int v : tris_[t]) shellOfNode[static_cast<std::size_t>(v - 1)] = shellOf[t];
  for (int s : shellOfNode)
    if (s < 0) return fail(kBadInput, "a boundary node lies on no triangle");
  // The outer shell is the one of the largest box.
  std::vector<std::array<double, 6>> box(static_cast<std::size_t>(shells), {1e300, 1e300, 1e300, -1e300, -1e300, -1e300});
  for (int id = 1; id <= n; ++id) {
    auto& b = box[static_cast<std::size_t>(shellOfNode[static_cast<std::size_t>(id - 1)])];
    for (int k = 0; k < 3; ++k) {
      b[static_cast<std::size_t>(k)] = std::min(b[static_cast<std::size_t>(k)], nodes_[static_cast<std::size_t>(id - 1)][static_cast<std::size_t>(k)]);
      b[static_cast<std::size_t>(k + 3)] = std::max(b[static_cast<std::size_t>(k + 3)], nodes_[static_cast<std::size_t>(id - 1)][static_cast<std::size_t>(k)]);
    }
  }
  int outer = 0;
  double best = -1;
  for (int s = 0; s < shells; ++s) {
    const auto& b = box[static_cast<std::size_t>(s)];
    const double d = (b[3] - b[0]) * (b[3] - b[0]) + (b[4] - b[1]) * (b[4] - b[1]) + (b[5] - b[2]) * (b[5] - b[2]);
    if (d > best) {
      best = d;
      outer = s;
    }
  }
  const double hmax = maxSize_ > 0 ? maxSize_ : longest;

  VolumeJob job;
  job.maxSize = hmax;
  job.nodes = nodes_;
  job.triangles = tris_;
  job.shellOfTriangle = shellOf;
  job.shells = shells;
  job.outer = outer;

  // The notices run beside the reading and checking of the answer (the caller makes its room
  // for the tetrahedra and its nodes meanwhile), each waited for before it is told again, the
  // nodes' before Connect changes, and both before the end.
  std::thread noticing, nodesNoticing;
  std::exception_ptr noticeFailed, nodesNoticeFailed;
  struct Join {
    std::thread& t;
    ~Join() {
      if (t.joinable()) t.join();
    }
  } join{noticing}, nodesJoin{nodesNoticing};
  const auto noticed = [&] {
    if (noticing.joinable()) noticing.join();
    if (nodesNoticing.joinable()) nodesNoticing.join();
    if (noticeFailed) std::rethrow_exception(std::exchange(noticeFailed, nullptr));
    if (nodesNoticeFailed) std::rethrow_exception(std::exchange(nodesNoticeFailed, nullptr));
  };
  std::function<void(std::size_t)> told;
  if (notice_)
    told = [&](std::size_t count) {
      if (noticing.joinable()) noticing.join();
      if (noticeFailed) std::rethrow_exception(std::exchange(noticeFailed, nullptr));
      noticing = std::thread([&, count] {
        try {
          notice_(count);
        } catch (...) {
          noticeFailed = std::current_exception();
        }
      });
    };

  // The tetrahedra of Gmsh's answer, checked against the contract while read back.
  auto readBack = [&](VolumeResult& result) -> int {
    if (answerChange_) answerChange_(result);
    out.clear(4);
    const std::vector<std::uint64_t>& tags = result.tags;
    const std::vector<double>& coord = result.coord;
    const LargeList<std::uint32_t>& tetNodes = result.tetNodes;
    out.reserveNodes(static_cast<std::size_t>(n) + tags.size());
    for (int id = 1; id <= n; ++id) out.addNode(nodes_[static_cast<std::size_t>(id - 1)], assoc_[static_cast<std::size_t>(id - 1)]);
    // New nodes by their tags, which follow the boundary's numbers.
    std::size_t lastTag = static_cast<std::size_t>(n);
    for (const std::size_t tag : tags) lastTag = std::max(lastTag, tag);
    if (lastTag - static_cast<std::size_t>(n) > 4 * tags.size() + 16) return fail(kContractBroken, "the new nodes' numbers are scattered");
    // The new nodes added at once, numbered after the boundary's in their order; each tag
    // keeps the first of its nodes (the smallest number), and the first fault in their order
    // is the one reported.
    std::vector<int> numberOf(lastTag - static_cast<std::size_t>(n), 0);
    const int firstNew = out.addNodes(coord.data(), tags.size());
    enum TagFault : char { kTagOk, kNoNumber, kBoundaryNumber, kShared };
    std::vector<char> tagFaults(tags.size(), kTagOk);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tags.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i) {
        if (tags[i] <= static_cast<std::size_t>(n)) {
          tagFaults[i] = tags[i] == 0 ? kNoNumber : kBoundaryNumber;
          continue;
        }
        const int number = firstNew + static_cast<int>(i);
        std::atomic_ref<int> slot(numberOf[tags[i] - static_cast<std::size_t>(n) - 1]);
        for (int seen = slot.load(std::memory_order_relaxed); (seen == 0 || number < seen) && !slot.compare_exchange_weak(seen, number, std::memory_order_relaxed);) {
        }
      }
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, tags.size(), 8192), [&](const tbb::blocked_range<std::size_t>& r) {
      for (std::size_t i = r.begin(); i < r.end(); ++i)
        if (tagFaults[i] == kTagOk && numberOf[tags[i] - static_cast<std::size_t>(n) - 1] != firstNew + static_cast<int>(i)) tagFaults[i] = kShared;
    });
    if (const auto f = std::find_if(tagFaults.begin(), tagFaults.end(), [](char c) { return c != kTagOk; }); f != tagFaults.end()) {
      if (*f == kNoNumber) return fail(kContractBroken, "a new node has no number");
      if (*f == kBoundaryNumber) return fail(kContractBroken, "a new node took the number of a boundary node");
      return fail(kContractBroken, "two new nodes share a number");
    }
    // Its nodes are told while the tetrahedra are checked and paired; Connect's nodes do not
    // change until that is over, which every way out of here waits for.
    struct NodesJoin {
      std::thread& t;
      ~NodesJoin() {
        if (t.joinable()) t.join();
      }
    } nodesTold{nodesNoticing};
    if (nodesNotice_)
      nodesNoticing = std::thread([&] {
        try {
          nodesNotice_(out);
        } catch (...) {
          nodesNoticeFailed = std::current_exception();
        }
      });
    // Each tetrahedron on its own (in parallel): its nodes, its orientation and its edges; the
    // first fault in tetrahedron order is the one reported. Then their facets, paired.
    const std::size_t count = tetNodes.size() / 4;
    const double limit = 2 * std::max(hmax, longest);
    LargeList<std::array<int, 4>> tets(count);
    if (count >= (std::size_t{1} << 29)) return fail(kUnsupported, "too many tetrahedra");
    enum Fault : char { kNone, kOutside, kFlat, kLong };
    std::vector<char> faults(count, kNone);
    auto check = [&](std::size_t i) -> char {
      std::array<int, 4>& t = tets[i];
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t tag = tetNodes[4 * i + k];
        if (tag >= 1 && tag <= static_cast<std::size_t>(n)) {
          t[k] = static_cast<int>(tag);
          continue;
        }
        const std::size_t at = tag - static_cast<std::size_t>(n) - 1;
        if (tag == 0 || at >= numberOf.size() || numberOf[at] == 0) return kOutside;
        t[k] = numberOf[at];
      }
      V3 p[4];
      for (std::size_t k = 0; k < 4; ++k) p[k] = out.coords(t[k]);
      double vol = dot(sub(p[1], p[0]), cross(sub(p[2], p[0]), sub(p[3], p[0])));
      if (vol < 0) {
        std::swap(t[2], t[3]);
        vol = -vol;
      }
      if (!(vol > 0)) return kFlat;
      for (std::size_t a = 0; a < 4; ++a)
        for (std::size_t b = a + 1; b < 4; ++b)
          if (norm(sub(p[b], p[a])) > limit) return kLong;
      return kNone;
    };
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& range) {
      for (std::size_t i = range.begin(); i < range.end(); ++i) faults[i] = check(i);
    });
    const auto firstFault = std::find_if(faults.begin(), faults.end(), [](char f) { return f != kNone; });
    if (firstFault != faults.end()) {
      if (*firstFault == kOutside) return fail(kContractBroken, "a tetrahedron uses a node outside the region");
      if (*firstFault == kFlat) return fail(kContractBroken, "a tetrahedron of no volume");
      return fail(kContractBroken, "an element edge exceeds the maximum size");
    }
    if (count == 0) return fail(kMesherFailed, "the tetrahedral mesher made no tetrahedron");
    LargeList<std::array<int, 4>> across;
    if (const int code = pairFacets(tets, across, static_cast<std::size_t>(out.nodeCount())); code != kOk) return code;
    if (nodesNoticing.joinable()) nodesNoticing.join();
    out.setElements(std::move(tets));
    out.setNeighbours(std::move(across));
    return kOk;
  };

  // Large regions go to the kit's volume program and Gmsh's HXT, on a fixed number of threads
  // (its mesh depends on their number), side by side with the other regions. The program
  // gives HXT the boundary in the job's order and answers in a canonical order, so the mesh
  // is a function of the job alone. Where HXT breaks the contract (its boundary recovery may
  // split a boundary triangle) or the program cannot run, and for small regions, where
  // starting the program costs more than it saves, Gmsh's classic 3D Delaunay meshes the
  // region, in the program or here.
  VolumeResult result;
  if (tris_.size() >= kApartTriangles) {
    const std::filesystem::path program = volumeProgram();
    std::string why;
    if (!program.empty()) {
      job.algorithm = kGmshHxt;
      job.threads = kHxtThreads;
      const auto apart = [&] {
        const bool answered = meshVolumeApart(program, job, result, why, told) && result.code == kOk;
        const bool read = answered && readBack(result) == kOk;
        noticed();
        return read;
      };
      if (apart()) return kOk;
      job.algorithm = kGmshDelaunay;
      job.threads = 1;
      if (apart()) return kOk;
    }
  }
  job.algorithm = kGmshDelaunay;
  job.threads = 1;
  out.clear(4);
  if (meshVolumeHere(job, result) != kOk) return fail(result.code, result.error);
  const int code = readBack(result);
  noticed();
  return code;
}

}  // namespace kv::meshkit
