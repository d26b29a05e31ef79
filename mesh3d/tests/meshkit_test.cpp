// The meshing kit's contract: given points and triangles come back as given, the result is
// oriented and closed, and input or results that break the contract are refused with a text.

#include "mesh3d/meshkit/gmsh_surface.h"
#include "mesh3d/meshkit/gmsh_volume.h"
#include "mesh3d/meshkit/meshkit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <sched.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kv::meshkit {
namespace {

using P = std::array<double, 3>;

/// The surface of the cube [o, o + a]^3, each side a grid of k by k squares cut into two
/// triangles; node ids continue those already in nodes.
void addCube(std::vector<P>& nodes, std::vector<std::array<int, 3>>& tris, double o, double a, int k = 4) {
  std::map<std::array<int, 3>, int> id;
  auto node = [&](int i, int j, int l) {
    const std::array<int, 3> key{i, j, l};
    const auto f = id.find(key);
    if (f != id.end()) return f->second;
    nodes.push_back({o + a * i / k, o + a * j / k, o + a * l / k});
    return id[key] = static_cast<int>(nodes.size());
  };
  for (int face = 0; face < 6; ++face) {
    const int ax = face / 2, side = face % 2;
    for (int u = 0; u < k; ++u)
      for (int v = 0; v < k; ++v) {
        auto g = [&](int du, int dv) {
          int c[3];
          c[ax] = side * k;
          c[(ax + 1) % 3] = u + du;
          c[(ax + 2) % 3] = v + dv;
          return node(c[0], c[1], c[2]);
        };
        const int q0 = g(0, 0), q1 = g(1, 0), q2 = g(1, 1), q3 = g(0, 1);
        tris.push_back({q0, q1, q2});
        tris.push_back({q0, q2, q3});
      }
  }
}

double volumeOf(const Connect& c, int j) {
  const auto e = c.elemNode(j);
  const P a = c.coords(e[0]), b = c.coords(e[1]), p = c.coords(e[2]), d = c.coords(e[3]);
  const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
  const double v[3] = {p[0] - a[0], p[1] - a[1], p[2] - a[2]};
  const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
  return (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0])) / 6;
}

/// Hands the kit the surface's nodes and triangles (ids from 1).
void setSurface(TetMesh& kit, const std::vector<P>& nodes, const std::vector<std::array<int, 3>>& tris) {
  for (std::size_t i = 0; i < nodes.size(); ++i) kit.setNode(static_cast<int>(i) + 1, nodes[i]);
  for (std::size_t t = 0; t < tris.size(); ++t) kit.setTri(static_cast<int>(t) + 1, tris[t]);
}

double totalVolume(const Connect& c) {
  double volume = 0;
  for (int j = 1; j <= c.elementCount(); ++j) volume += volumeOf(c, j);
  return volume;
}

/// HXT's job for the unit cube with a cubic cavity of half its side, their sides grids of k
/// and k / 2 squares: the outer shell 0, the cavity's 1.
VolumeJob cubeWithCavityJob(int k, double maxSize, int threads) {
  VolumeJob job;
  addCube(job.nodes, job.triangles, 0, 1, k);
  addCube(job.nodes, job.triangles, 0.25, 0.5, k / 2);
  job.shellOfTriangle.assign(job.triangles.size(), 0);
  std::fill(job.shellOfTriangle.begin() + 6 * k * k * 2, job.shellOfTriangle.end(), 1);
  job.shells = 2;
  job.maxSize = maxSize;
  job.algorithm = kGmshHxt;
  job.threads = threads;
  return job;
}

TEST(TetMesh, CubesKeepTheirBoundaryAndFillTheirVolume) {
  struct Case {
    const char* name;
    bool cavity;
    double volume;
    int k;  // squares along a side
  };
  // The fine cases have enough boundary triangles to be meshed in the kit's volume program.
  for (const Case& k : {Case{"cube", false, 1.0, 4}, Case{"cube with a cubic cavity", true, 1.0 - 0.125, 4},
                        Case{"fine cube", false, 1.0, 26}, Case{"fine cube with a cubic cavity", true, 1.0 - 0.125, 26}}) {
    SCOPED_TRACE(k.name);
    std::vector<P> nodes;
    std::vector<std::array<int, 3>> tris;
    addCube(nodes, tris, 0, 1, k.k);
    if (k.cavity) addCube(nodes, tris, 0.25, 0.5, k.k / 2);
    TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      kit.setNode(static_cast<int>(i) + 1, nodes[i]);
      kit.setNodeAssoc(static_cast<int>(i) + 1, 100 + static_cast<int>(i));
    }
    for (std::size_t t = 0; t < tris.size(); ++t) kit.setTri(static_cast<int>(t) + 1, tris[t]);
    kit.setMaxSize(0.1);
    Connect c;
    ASSERT_EQ(kit.generate(c), kOk) << kit.errorText();
    // The same input gives the same mesh again.
    Connect again;
    ASSERT_EQ(kit.generate(again), kOk) << kit.errorText();
    ASSERT_EQ(again.nodeCount(), c.nodeCount());
    ASSERT_EQ(again.elementCount(), c.elementCount());
    for (int i = 1; i <= c.nodeCount(); ++i) EXPECT_EQ(again.coords(i), c.coords(i));
    for (int j = 1; j <= c.elementCount(); ++j) EXPECT_EQ(again.elemNode(j), c.elemNode(j));
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_EQ(c.nodeAssoc(static_cast<int>(i) + 1), 100 + static_cast<int>(i));
      EXPECT_EQ(c.coords(static_cast<int>(i) + 1), nodes[i]);
    }
    for (int i = static_cast<int>(nodes.size()) + 1; i <= c.nodeCount(); ++i) EXPECT_EQ(c.nodeAssoc(i), 0);
    double volume = 0;
    std::map<std::array<int, 3>, int> facets;
    for (int j = 1; j <= c.elementCount(); ++j) {
      const double v = volumeOf(c, j);
      EXPECT_GT(v, 0.0);
      volume += v;
      const auto e = c.elemNode(j);
      for (int k2 = 0; k2 < 4; ++k2) {
        std::array<int, 3> f{};
        int m = 0;
        for (int i = 0; i < 4; ++i)
          if (i != k2) f[static_cast<std::size_t>(m++)] = e[static_cast<std::size_t>(i)];
        std::sort(f.begin(), f.end());
        ++facets[f];
      }
    }
    EXPECT_NEAR(volume, k.volume, 1e-12);
    for (auto t : tris) {
      std::sort(t.begin(), t.end());
      EXPECT_EQ(facets[t], 1);
    }
    // Across each face lies the tetrahedron that shares it, seeing this one back across the
    // same facet, or the boundary triangle on it; every boundary triangle is met once.
    ASSERT_TRUE(c.hasNeighbours());
    auto facetOf = [&](int j, int face) {
      const auto e = c.elemNode(j);
      std::array<int, 3> f{};
      for (int i = 0, m = 0; i < 4; ++i)
        if (i != face) f[static_cast<std::size_t>(m++)] = e[static_cast<std::size_t>(i)];
      std::sort(f.begin(), f.end());
      return f;
    };
    std::vector<int> met(tris.size(), 0);
    for (int j = 1; j <= c.elementCount(); ++j)
      for (int face = 0; face < 4; ++face) {
        const int a = c.elemNeighbours(j)[static_cast<std::size_t>(face)];
        const auto f = facetOf(j, face);
        if (a < 0) {
          ASSERT_LE(static_cast<std::size_t>(-a), tris.size());
          auto t = tris[static_cast<std::size_t>(-a - 1)];
          std::sort(t.begin(), t.end());
          EXPECT_EQ(t, f);
          ++met[static_cast<std::size_t>(-a - 1)];
          continue;
        }
        ASSERT_TRUE(a >= 1 && a <= c.elementCount() && a != j) << a;
        const auto back = c.elemNeighbours(a);
        const auto at = std::find(back.begin(), back.end(), j);
        ASSERT_NE(at, back.end());
        EXPECT_EQ(facetOf(a, static_cast<int>(at - back.begin())), f);
      }
    EXPECT_EQ(std::count(met.begin(), met.end(), 1), static_cast<long>(tris.size()));
    EXPECT_GT(c.elementCount(), 100);
    // No edge longer than twice the larger of the maximum size and the boundary's edges.
    for (int j = 1; j <= c.elementCount(); ++j) {
      const auto e = c.elemNode(j);
      for (int x = 0; x < 4; ++x)
        for (int y = x + 1; y < 4; ++y) {
          const P p = c.coords(e[static_cast<std::size_t>(x)]), q = c.coords(e[static_cast<std::size_t>(y)]);
          EXPECT_LE(std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]), 2 * std::max(0.1, std::sqrt(2.0) / k.k) + 1e-12);
        }
    }
  }
}

/// The smallest dihedral angle (degrees) over the tetrahedra of c.
double smallestDihedral(const Connect& c) {
  auto sub = [](const P& x, const P& y) { return P{x[0] - y[0], x[1] - y[1], x[2] - y[2]}; };
  auto cross = [](const P& x, const P& y) { return P{x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]}; };
  auto dot = [](const P& x, const P& y) { return x[0] * y[0] + x[1] * y[1] + x[2] * y[2]; };
  double best = 180;
  for (int j = 1; j <= c.elementCount(); ++j) {
    const auto e = c.elemNode(j);
    const P v[4] = {c.coords(e[0]), c.coords(e[1]), c.coords(e[2]), c.coords(e[3])};
    for (int a = 0; a < 4; ++a)
      for (int b = a + 1; b < 4; ++b) {
        int o[2], m = 0;
        for (int k = 0; k < 4; ++k)
          if (k != a && k != b) o[m++] = k;
        const P edge = sub(v[b], v[a]);
        const P n1 = cross(edge, sub(v[o[0]], v[a])), n2 = cross(edge, sub(v[o[1]], v[a]));
        best = std::min(best, std::acos(std::clamp(dot(n1, n2) / std::sqrt(dot(n1, n1) * dot(n2, n2)), -1.0, 1.0)) * 180 / std::numbers::pi);
      }
  }
  return best;
}

TEST(TetMesh, AnAnswerThatBreaksTheContractIsRefusedForItsFirstFault) {
  // The cube meshed here (too few triangles for the volume program), its answer broken in one
  // place before it is read back.
  std::vector<P> nodes;
  std::vector<std::array<int, 3>> tris;
  addCube(nodes, tris, 0, 1, 4);
  const std::uint64_t n = nodes.size();
  struct Case {
    const char* name;
    std::function<void(VolumeResult&)> change;
    int code;
    const char* error;
  };
  const Case cases[] = {
      {"unchanged", [](VolumeResult&) {}, kOk, ""},
      {"a tag of 0", [](VolumeResult& a) { a.tags[0] = 0; }, kContractBroken, "a new node has no number"},
      {"a boundary node's tag", [](VolumeResult& a) { a.tags[1] = 1; }, kContractBroken, "a new node took the number of a boundary node"},
      {"a tag twice", [](VolumeResult& a) { a.tags.back() = a.tags.front(); }, kContractBroken, "two new nodes share a number"},
      {"a tag far beyond the others", [n](VolumeResult& a) { a.tags[0] = n + 5 * a.tags.size() + 100; }, kContractBroken,
       "the new nodes' numbers are scattered"},
      {"a tetrahedron's node of no number", [](VolumeResult& a) { a.tetNodes[5] = 0; }, kContractBroken,
       "a tetrahedron uses a node outside the region"},
      {"a tetrahedron's node beyond the new ones", [](VolumeResult& a) { a.tetNodes[2] = static_cast<std::uint32_t>(*std::max_element(a.tags.begin(), a.tags.end()) + 1); },
       kContractBroken, "a tetrahedron uses a node outside the region"},
      {"a tetrahedron with a node twice", [](VolumeResult& a) { a.tetNodes[1] = a.tetNodes[0]; }, kContractBroken, "a tetrahedron of no volume"},
      {"a new node moved far away", [](VolumeResult& a) { a.coord[0] += 100; }, kContractBroken, "an element edge exceeds the maximum size"},
      {"no tetrahedron", [](VolumeResult& a) { a.tetNodes.clear(); }, kMesherFailed, "the tetrahedral mesher made no tetrahedron"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
    setSurface(kit, nodes, tris);
    kit.setMaxSize(0.1);
    std::size_t newNodes = 0;
    kit.setAnswerChange([&](VolumeResult& answer) {
      newNodes = answer.tags.size();
      if (newNodes >= 2 && answer.tetNodes.size() >= 8) c.change(answer);
    });
    Connect out;
    const int code = kit.generate(out);
    ASSERT_GE(newNodes, std::size_t{2});
    EXPECT_EQ(code, c.code) << kit.errorText();
    if (c.code != kOk) {
      EXPECT_EQ(kit.errorText(), c.error);
    }
  }
}

TEST(TetMesh, ALargeRegionGetsHxtsWellShapedTetrahedra) {
  // A cube with a cubic cavity, its sides grids of 12 and 6 squares: enough boundary triangles
  // for the kit's volume program, where HXT keeps every dihedral angle above 15 degrees (the
  // classic Delaunay left slivers of 10 degrees).
  std::vector<P> nodes;
  std::vector<std::array<int, 3>> tris;
  addCube(nodes, tris, 0, 1, 12);
  addCube(nodes, tris, 0.25, 0.5, 6);
  TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
  setSurface(kit, nodes, tris);
  kit.setMaxSize(0.08);
  Connect out;
  ASSERT_EQ(kit.generate(out), kOk) << kit.errorText();
  EXPECT_NEAR(totalVolume(out), 1.0 - 0.125, 1e-9);
  EXPECT_GT(smallestDihedral(out), 15.0);
}

TEST(TetMesh, TheNoticesAreOverWhenGenerateReturnsAndWhatTheyThrowGenerateThrows) {
  // A region for the volume program (as above); each notice lingers, so a generate that did
  // not wait for it would return before it is done.
  std::vector<P> nodes;
  std::vector<std::array<int, 3>> tris;
  addCube(nodes, tris, 0, 1, 12);
  addCube(nodes, tris, 0.25, 0.5, 6);
  if (volumeProgram().empty()) GTEST_SKIP() << "no volume program beside the tests";
  struct Case {
    const char* what;
    bool nodes;  // the nodes' notice, else the count's
    bool throws;
  };
  for (const Case& c : {Case{"the count's notice", false, false}, Case{"the count's notice, throwing", false, true},
                        Case{"the nodes' notice", true, false}, Case{"the nodes' notice, throwing", true, true}}) {
    SCOPED_TRACE(c.what);
    TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
    setSurface(kit, nodes, tris);
    kit.setMaxSize(0.08);
    std::atomic<int> calls{0};
    std::atomic<bool> elsewhere{false};
    std::size_t told = 0;
    std::vector<P> toldNodes;
    const std::thread::id caller = std::this_thread::get_id();
    const auto linger = [&] {
      elsewhere = std::this_thread::get_id() != caller;
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    };
    if (c.nodes)
      kit.setNodesNotice([&](const Connect& result) {
        linger();
        toldNodes.clear();
        for (int i = 1; i <= result.nodeCount(); ++i) toldNodes.push_back(result.coords(i));
        ++calls;
        if (c.throws) throw std::runtime_error("no room");
      });
    else
      kit.setCountNotice([&](std::size_t count) {
        linger();
        told = count;
        ++calls;
        if (c.throws) throw std::runtime_error("no room");
      });
    Connect out;
    if (c.throws) {
      EXPECT_THROW(kit.generate(out), std::runtime_error);
      EXPECT_EQ(calls.load(), 1);
      continue;
    }
    ASSERT_EQ(kit.generate(out), kOk) << kit.errorText();
    ASSERT_EQ(calls.load(), 1);
    EXPECT_TRUE(elsewhere.load());
    if (!c.nodes) {
      EXPECT_EQ(told, static_cast<std::size_t>(out.elementCount()));
      continue;
    }
    ASSERT_EQ(toldNodes.size(), static_cast<std::size_t>(out.nodeCount()));
    EXPECT_GT(out.nodeCount(), static_cast<int>(nodes.size()));
    for (int i = 1; i <= out.nodeCount(); ++i) ASSERT_EQ(toldNodes[static_cast<std::size_t>(i - 1)], out.coords(i)) << "node " << i;
  }
}

/// The unit sphere as an icosahedron whose triangles are cut in four `levels` times, the new
/// corners pushed out to the sphere.
void addSphere(std::vector<P>& nodes, std::vector<std::array<int, 3>>& tris, int levels) {
  const double t = (1 + std::sqrt(5.0)) / 2;
  const std::size_t first = nodes.size();
  for (const P& p : {P{-1, t, 0}, P{1, t, 0}, P{-1, -t, 0}, P{1, -t, 0}, P{0, -1, t}, P{0, 1, t}, P{0, -1, -t}, P{0, 1, -t},
                     P{t, 0, -1}, P{t, 0, 1}, P{-t, 0, -1}, P{-t, 0, 1}}) {
    const double r = std::hypot(p[0], p[1], p[2]);
    nodes.push_back({p[0] / r, p[1] / r, p[2] / r});
  }
  const int o = static_cast<int>(first) + 1;
  std::vector<std::array<int, 3>> faces = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11}, {1, 5, 9}, {5, 11, 4},
                                           {11, 10, 2}, {10, 7, 6}, {7, 1, 8}, {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8},
                                           {3, 8, 9}, {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  for (auto& f : faces)
    for (int& v : f) v += o;
  for (int l = 0; l < levels; ++l) {
    std::map<std::pair<int, int>, int> middle;
    auto mid = [&](int a, int b) {
      const auto key = std::minmax(a, b);
      const auto f = middle.find(key);
      if (f != middle.end()) return f->second;
      const P& p = nodes[static_cast<std::size_t>(a - 1)];
      const P& q = nodes[static_cast<std::size_t>(b - 1)];
      P m{(p[0] + q[0]) / 2, (p[1] + q[1]) / 2, (p[2] + q[2]) / 2};
      const double r = std::hypot(m[0], m[1], m[2]);
      nodes.push_back({m[0] / r, m[1] / r, m[2] / r});
      return middle[key] = static_cast<int>(nodes.size());
    };
    std::vector<std::array<int, 3>> finer;
    for (const auto& f : faces) {
      const int a = mid(f[0], f[1]), b = mid(f[1], f[2]), c = mid(f[2], f[0]);
      finer.push_back({f[0], a, c});
      finer.push_back({f[1], b, a});
      finer.push_back({f[2], c, b});
      finer.push_back({a, b, c});
    }
    faces = std::move(finer);
  }
  tris.insert(tris.end(), faces.begin(), faces.end());
}

TEST(TetMesh, ASmallRegionMeshedHereKeepsItsDihedralAnglesAbove15Degrees) {
  // The unit sphere of 1280 triangles: too few for the volume program, so the classic
  // Delaunay meshes it here; improving its tetrahedra below HXT's quality threshold (at 0.3
  // they kept 13.9 to 14.8 degrees) it keeps every dihedral angle above 15 degrees.
  std::vector<P> nodes;
  std::vector<std::array<int, 3>> tris;
  addSphere(nodes, tris, 3);
  double enclosed = 0;
  for (const auto& t : tris) {
    const P& a = nodes[static_cast<std::size_t>(t[0] - 1)];
    const P& b = nodes[static_cast<std::size_t>(t[1] - 1)];
    const P& c = nodes[static_cast<std::size_t>(t[2] - 1)];
    enclosed += (a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0])) / 6;
  }
  for (const double h : {0.12, 0.2}) {
    SCOPED_TRACE(h);
    TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
    setSurface(kit, nodes, tris);
    kit.setMaxSize(h);
    Connect out;
    ASSERT_EQ(kit.generate(out), kOk) << kit.errorText();
    EXPECT_NEAR(totalVolume(out), std::abs(enclosed), 1e-9);
    EXPECT_GT(smallestDihedral(out), 15.0);
  }
}

TEST(TetMesh, WhereHxtFailsTheClassicDelaunayMeshesTheRegion) {
  // A cube with a cubic cavity, its sides grids of 16 and 8 squares, filled at half their
  // spacing: this Gmsh's HXT stops the volume program on it (an error inside its parallel
  // Delaunay), and the kit meshes the region with the classic Delaunay instead.
  const VolumeJob job = cubeWithCavityJob(16, 0.03, 8);
  const std::vector<P>& nodes = job.nodes;
  const std::vector<std::array<int, 3>>& tris = job.triangles;
  VolumeResult hxt;
  std::string why;
  if (meshVolumeApart(volumeProgram(), job, hxt, why) && hxt.code == kOk) GTEST_SKIP() << "this Gmsh's HXT meshes the region";
  TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(tris.size()));
  setSurface(kit, nodes, tris);
  kit.setMaxSize(0.03);
  Connect out;
  ASSERT_EQ(kit.generate(out), kOk) << kit.errorText();
  EXPECT_NEAR(totalVolume(out), 1.0 - 0.125, 1e-9);
}

TEST(TetMesh, RefusesBrokenInput) {
  std::vector<P> nodes;
  std::vector<std::array<int, 3>> tris;
  addCube(nodes, tris, 0, 1);
  struct Case {
    const char* name;
    std::size_t dropTriangle;
    int badNode;
    const char* text;
  };
  const Case cases[] = {
      {"an open surface", 0, 0, "do not close"},
      {"a triangle naming a missing node", 9999, 9999, "names a node"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    std::vector<std::array<int, 3>> t = tris;
    if (k.dropTriangle < t.size()) t.erase(t.begin() + static_cast<long>(k.dropTriangle));
    if (k.badNode) t[0][0] = k.badNode;
    TetMesh kit(static_cast<int>(nodes.size()), static_cast<int>(t.size()));
    for (std::size_t i = 0; i < nodes.size(); ++i) kit.setNode(static_cast<int>(i) + 1, nodes[i]);
    for (std::size_t i = 0; i < t.size(); ++i) kit.setTri(static_cast<int>(i) + 1, t[i]);
    Connect c;
    EXPECT_EQ(kit.generate(c), kBadInput);
    EXPECT_NE(kit.errorText().find(k.text), std::string::npos) << kit.errorText();
  }
}

TEST(VolumeProgram, AnswersTheSameMeshWhateverItsMemoryLayoutOrCoresAndRefusesAnUnreadableJob) {
  const std::filesystem::path program = volumeProgram();
  ASSERT_FALSE(program.empty()) << "kv-tetmesh is built beside the tests";
  VolumeJob job = cubeWithCavityJob(12, 0.08, 4);
  std::string why;
  {
    // A job with no shell is refused by the program's reader; the caller is told.
    VolumeJob broken = job;
    broken.shells = 0;
    VolumeResult none;
    bool toldAny = false;
    EXPECT_FALSE(meshVolumeApart(program, broken, none, why, [&](std::size_t) { toldAny = true; }));
    EXPECT_FALSE(toldAny);
    EXPECT_NE(why.find("no readable answer"), std::string::npos) << why;
    EXPECT_FALSE(meshVolumeApart("/nonexistent/kv-tetmesh", job, none, why));
    EXPECT_NE(why.find("did not start"), std::string::npos) << why;
  }
  VolumeResult first;
  std::vector<std::size_t> told;
  ASSERT_TRUE(meshVolumeApart(program, job, first, why, [&](std::size_t count) { told.push_back(count); })) << why;
  ASSERT_EQ(first.code, kOk) << first.error;
  EXPECT_GT(first.tetNodes.size(), 4000u);
  // The number of its tetrahedra was told once, ahead of the answer.
  EXPECT_EQ(told, std::vector<std::size_t>{first.tetNodes.size() / 4});
  // Runs whose heap is laid out otherwise (without huge pages, the allocator's caches off,
  // large blocks taken from the heap, a padded heap top, a longer environment), and runs on one
  // core and one thread: each answers the same mesh, bit for bit.
  struct Run {
    const char* name;
    const char* value;
    bool oneCore;
  };
  const std::string pad(6000, 'x');
  const Run runs[] = {{"KV_UNUSED", nullptr, false},
                      {"GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", false},
                      {"GLIBC_TUNABLES", "glibc.malloc.tcache_count=0", false},
                      {"GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=33554432", false},
                      {"MALLOC_TOP_PAD_", "100000000", false},
                      {"KV_PAD", pad.c_str(), false},
                      {"OMP_NUM_THREADS", "1", true}};
  for (const Run& run : runs) {
    SCOPED_TRACE(std::string(run.name) + (run.value ? std::string("=") + std::string(run.value).substr(0, 40) : ""));
    if (run.value) ::setenv(run.name, run.value, 1);
    cpu_set_t all, one;
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (run.oneCore) {
      CPU_ZERO(&one);
      for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) {
          CPU_SET(c, &one);
          break;
        }
      ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    }
    VolumeResult again;
    const bool answered = meshVolumeApart(program, job, again, why);
    if (run.oneCore) ::sched_setaffinity(0, sizeof all, &all);
    if (run.value) ::unsetenv(run.name);
    ASSERT_TRUE(answered) << why;
    ASSERT_EQ(again.code, kOk) << again.error;
    EXPECT_TRUE(again.tags == first.tags && again.coord == first.coord && again.tetNodes == first.tetNodes)
        << "another mesh: " << again.tetNodes.size() / 4 << " tetrahedra against " << first.tetNodes.size() / 4;
  }
  // New nodes are numbered after the boundary's, one per position.
  std::set<P> positions;
  for (std::size_t i = 0; i < first.tags.size(); ++i) {
    EXPECT_EQ(first.tags[i], job.nodes.size() + i + 1);
    positions.insert({first.coord[3 * i], first.coord[3 * i + 1], first.coord[3 * i + 2]});
  }
  EXPECT_EQ(positions.size(), first.tags.size());
  // Every tetrahedron names given or new nodes only.
  const std::set<std::uint64_t> made(first.tags.begin(), first.tags.end());
  for (const std::uint64_t t : first.tetNodes) EXPECT_TRUE((t >= 1 && t <= job.nodes.size()) || made.count(t)) << t;
}

TEST(VolumeProgram, ItsClassicDelaunayMeshesAsTheOneInTheProcess) {
  // Gmsh's classic Delaunay takes its tetrahedra in the order of their radii and then of their
  // numbers: the program's elements, numbered its own way, must come in the library's order.
  const std::filesystem::path program = volumeProgram();
  ASSERT_FALSE(program.empty()) << "kv-tetmesh is built beside the tests";
  for (const double size : {0.25, 0.1}) {
    SCOPED_TRACE(size);
    VolumeJob job = cubeWithCavityJob(8, size, 1);
    job.algorithm = kGmshDelaunay;
    VolumeResult apart, here;
    std::string why;
    ASSERT_TRUE(meshVolumeApart(program, job, apart, why)) << why;
    ASSERT_EQ(apart.code, kOk) << apart.error;
    ASSERT_EQ(meshVolumeHere(job, here), kOk) << here.error;
    EXPECT_GT(here.tetNodes.size(), 400u);
    EXPECT_TRUE(apart.tags == here.tags && apart.coord == here.coord && apart.tetNodes == here.tetNodes)
        << "another mesh: " << apart.tetNodes.size() / 4 << " tetrahedra against " << here.tetNodes.size() / 4;
  }
}

TEST(VolumeProgram, EveryTetrahedronOfItsAnswerHasPositiveVolumeInItsCornersOrder) {
  // Both meshers' tetrahedra come out of the program turned positive, whichever way round the
  // mesher made them.
  const std::filesystem::path program = volumeProgram();
  ASSERT_FALSE(program.empty()) << "kv-tetmesh is built beside the tests";
  for (const int algorithm : {kGmshHxt, kGmshDelaunay}) {
    SCOPED_TRACE(algorithm == kGmshHxt ? "HXT" : "the classic Delaunay");
    VolumeJob job = cubeWithCavityJob(12, 0.08, algorithm == kGmshHxt ? 4 : 1);
    job.algorithm = algorithm;
    VolumeResult result;
    std::string why;
    ASSERT_TRUE(meshVolumeApart(program, job, result, why)) << why;
    ASSERT_EQ(result.code, kOk) << result.error;
    // The classic Delaunay's new nodes come in Gmsh's order, not their tags'.
    std::map<std::uint64_t, std::size_t> made;
    for (std::size_t i = 0; i < result.tags.size(); ++i) made[result.tags[i]] = i;
    const auto at = [&](std::uint64_t tag) -> P {
      if (tag <= job.nodes.size()) return job.nodes[tag - 1];
      const std::size_t i = made.at(tag);
      return {result.coord[3 * i], result.coord[3 * i + 1], result.coord[3 * i + 2]};
    };
    ASSERT_GT(result.tetNodes.size(), 4000u);
    std::size_t negative = 0;
    double volume = 0;
    for (std::size_t i = 0; i < result.tetNodes.size(); i += 4) {
      const P a = at(result.tetNodes[i]), b = at(result.tetNodes[i + 1]), c = at(result.tetNodes[i + 2]), d = at(result.tetNodes[i + 3]);
      const double u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
      const double v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
      const double w[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
      const double six = u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0]) + u[2] * (v[0] * w[1] - v[1] * w[0]);
      negative += six > 0 ? 0 : 1;
      volume += six / 6;
    }
    EXPECT_EQ(negative, 0u);
    EXPECT_NEAR(volume, 1.0 - 0.125, 1e-9);
  }
}

TEST(VolumeProgram, ProgramsStartedAheadAnswerAsAFreshOneInCanonicalOrderAndTheUnusedEndWithTheStage) {
  const std::filesystem::path program = volumeProgram();
  ASSERT_FALSE(program.empty()) << "kv-tetmesh is built beside the tests";
  const VolumeJob job = cubeWithCavityJob(12, 0.08, 4);
  std::string why;
  VolumeResult fresh, ahead;
  ASSERT_TRUE(meshVolumeApart(program, job, fresh, why)) << why;
  ASSERT_EQ(fresh.code, kOk) << fresh.error;
  // Three started ahead, one taken by the job; the two left end with the stage.
  startVolumePrograms(program, 3);
  ASSERT_TRUE(meshVolumeApart(program, job, ahead, why)) << why;
  stopVolumePrograms();
  int status = 0;
  errno = 0;
  EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a volume program outlived the stage";
  EXPECT_EQ(errno, ECHILD);
  ASSERT_EQ(ahead.code, kOk) << ahead.error;
  EXPECT_TRUE(ahead.tags == fresh.tags && ahead.coord == fresh.coord && ahead.tetNodes == fresh.tetNodes);
  // The tetrahedra by their sorted node numbers, each once.
  std::array<std::uint64_t, 4> previous{};
  for (std::size_t i = 0; i < fresh.tetNodes.size(); i += 4) {
    std::array<std::uint64_t, 4> t{fresh.tetNodes[i], fresh.tetNodes[i + 1], fresh.tetNodes[i + 2], fresh.tetNodes[i + 3]};
    std::sort(t.begin(), t.end());
    ASSERT_TRUE(i == 0 || previous < t) << "tetrahedron " << i / 4 << " out of order";
    previous = t;
  }
}

TEST(VolumeProgram, AStreamThatHoldsFewerItemsThanItCountsIsRefused) {
  // A job written whole reads back; its bytes cut short, or a count far beyond them, refuse
  // without taking the memory the count asks for.
  VolumeJob job;
  job.nodes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  job.triangles = {{1, 3, 2}, {1, 2, 4}, {2, 3, 4}, {1, 4, 3}};
  job.shellOfTriangle = {0, 0, 0, 0};
  job.shells = 1;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_TRUE(writeJob(fds[1], job));
  ::close(fds[1]);
  std::string bytes;
  for (char buffer[512]; ;) {
    const ssize_t r = ::read(fds[0], buffer, sizeof buffer);
    if (r <= 0) break;
    bytes.append(buffer, static_cast<std::size_t>(r));
  }
  ::close(fds[0]);
  auto readBack = [](const std::string& b, VolumeJob& out) {
    int p[2];
    if (::pipe(p) != 0) return false;
    const bool written = ::write(p[1], b.data(), b.size()) == static_cast<ssize_t>(b.size());
    ::close(p[1]);
    const bool read = written && readJob(p[0], out);
    ::close(p[0]);
    return read;
  };
  VolumeJob again;
  ASSERT_TRUE(readBack(bytes, again));
  EXPECT_EQ(again.triangles, job.triangles);
  VolumeJob cut;
  EXPECT_FALSE(readBack(bytes.substr(0, bytes.size() - 1), cut));
  // The nodes' count (after the mark, algorithm, threads, size, shells and outer) set to 2^32.
  std::string huge = bytes.substr(0, 4 + 4 + 4 + 8 + 4 + 4);
  const std::uint64_t count = std::uint64_t{1} << 32;
  huge.append(reinterpret_cast<const char*>(&count), sizeof count);
  huge.append(48, '\0');
  VolumeJob beyond;
  EXPECT_FALSE(readBack(huge, beyond));
  EXPECT_LT(beyond.nodes.capacity(), std::size_t{1} << 20);
}

TEST(VolumeProgram, AnAnswerOnASocketReadsTheSameFromTheWritersMemoryOrAsAStream) {
  // Read from the writer's memory when the reader knows the writer's process, on the socket
  // otherwise (another process named, or none), and as a stream on a pipe: the same answer.
  VolumeResult answer;
  answer.code = kOk;
  answer.error = "none";
  for (std::uint64_t i = 0; i < 300000; ++i) {
    answer.tags.push_back(100 + i);
    for (int k = 0; k < 3; ++k) answer.coord.push_back(0.001 * static_cast<double>(i) + k);
  }
  for (std::uint32_t i = 0; i < 4 * 600000; ++i) answer.tetNodes.push_back(i * 2654435761u);
  struct Case {
    const char* name;
    bool socket;
    pid_t peer;
  };
  const Case cases[] = {{"the writer named", true, ::getpid()},
                        {"no writer named", true, 0},
                        {"another process named", true, ::getppid()},
                        {"a pipe", false, ::getpid()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) : ::pipe(fds), 0);
    // A pipe's reader is its first end, a socket's either.
    const int readEnd = fds[0], writeEnd = fds[1];
    bool written = false;
    std::thread writer([&] {
      written = writeResult(writeEnd, answer);
      ::close(writeEnd);
    });
    VolumeResult got;
    const bool read = readResultOf(readEnd, got, c.peer);
    ::close(readEnd);
    writer.join();
    EXPECT_TRUE(read);
    EXPECT_TRUE(written);
    EXPECT_EQ(got.code, answer.code);
    EXPECT_EQ(got.error, answer.error);
    EXPECT_TRUE(got.tags == answer.tags && got.coord == answer.coord && got.tetNodes == answer.tetNodes);
  }
}

TEST(VolumeProgram, ListsLongerThanTheWriterHoldsAreAskedForOnTheSocket) {
  // A writer that offers lists far longer than its memory holds: the reader makes no room for
  // them, asks for them on the socket, and takes the answer sent there.
  VolumeResult answer;
  answer.code = kOk;
  answer.tags = {7};
  answer.coord = {0.5, 0.25, 0.125};
  answer.tetNodes = {1, 2, 3, 7};
  std::string stream;
  {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_TRUE(writeResult(p[1], answer));
    ::close(p[1]);
    for (char buffer[512];;) {
      const ssize_t r = ::read(p[0], buffer, sizeof buffer);
      if (r <= 0) break;
      stream.append(buffer, static_cast<std::size_t>(r));
    }
    ::close(p[0]);
  }
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  char reply = 0;
  std::thread writer([&] {
    // The offer: mark, code, text, process, the lists' lengths (2^31 nodes) and places.
    std::string offer;
    const auto put = [&](const auto& v) { offer.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(std::uint32_t{0x4b565450u});
    put(std::int32_t{kOk});
    put(std::uint64_t{0});
    put(static_cast<std::uint64_t>(::getpid()));
    const std::uint64_t nodes = std::uint64_t{1} << 31;
    for (const std::uint64_t c : {nodes, 3 * nodes, std::uint64_t{4}}) put(c);
    for (const void* p : {static_cast<const void*>(answer.tags.data()), static_cast<const void*>(answer.coord.data()),
                          static_cast<const void*>(answer.tetNodes.data())})
      put(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
    if (::write(fds[1], offer.data(), offer.size()) != static_cast<ssize_t>(offer.size())) return;
    if (::read(fds[1], &reply, 1) != 1) return;
    if (::write(fds[1], stream.data(), stream.size()) != static_cast<ssize_t>(stream.size())) return;
  });
  VolumeResult got;
  const bool read = readResultOf(fds[0], got, ::getpid());
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(reply, 'S');
  ASSERT_TRUE(read);
  EXPECT_TRUE(got.tags == answer.tags && got.coord == answer.coord && got.tetNodes == answer.tetNodes);
  EXPECT_LT(got.tags.capacity(), std::size_t{1} << 20);
}

TEST(SurfaceProgram, AWaitingProgramTakesAJobOrARestAndNothingElse) {
  // What a kept program reads between jobs: a job whole, the rest mark, or neither: a job whose
  // mark is another's (or cut short) is no job, however well its body reads.
  SurfaceJob job;
  job.algorithm = 5;
  job.maxSize = 0.25;
  job.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  job.boundary = {1, 2, 3};
  auto bytesOf = [](auto write) {
    int fds[2];
    if (::pipe(fds) != 0) return std::string();
    write(fds[1]);
    ::close(fds[1]);
    std::string bytes;
    for (char buffer[512];;) {
      const ssize_t r = ::read(fds[0], buffer, sizeof buffer);
      if (r <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(r));
    }
    ::close(fds[0]);
    return bytes;
  };
  const std::string whole = bytesOf([&](int fd) { writeSurfaceJob(fd, job); });
  const std::string rest = bytesOf([](int fd) { writeSurfaceRest(fd); });
  ASSERT_GT(whole.size(), 4u);
  std::string otherMark = whole;
  otherMark.replace(0, 4, rest.substr(0, 4));
  otherMark[0] = static_cast<char>(otherMark[0] ^ 1);  // neither a job's mark nor the rest's
  struct Case {
    const char* name;
    std::string bytes;
    SurfaceMessage expected;
  };
  const Case cases[] = {
      {"a job", whole, SurfaceMessage::kJob},
      {"the rest", rest, SurfaceMessage::kRest},
      {"a job under another mark", otherMark, SurfaceMessage::kNone},
      {"a job cut short", whole.substr(0, whole.size() - 1), SurfaceMessage::kNone},
      {"nothing", std::string(), SurfaceMessage::kNone},
  };
  for (const Case& c : cases) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ASSERT_EQ(::write(p[1], c.bytes.data(), c.bytes.size()), static_cast<ssize_t>(c.bytes.size()));
    ::close(p[1]);
    SurfaceJob read;
    EXPECT_EQ(readSurfaceMessage(p[0], read), c.expected) << c.name;
    ::close(p[0]);
    if (c.expected == SurfaceMessage::kJob) {
      EXPECT_EQ(read.points, job.points);
      EXPECT_EQ(read.boundary, job.boundary);
    }
  }
}

/// A square loop of side 1 in the plane z = x (tilted), 4 n points, counter-clockwise or not.
SurfMesh squareFace(int n, bool reversed, double lift, std::vector<int>& loop) {
  std::vector<P> pts;
  for (int s = 0; s < 4; ++s)
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / n;
      const double x = s == 0 ? t : s == 1 ? 1 : s == 2 ? 1 - t : 0;
      const double y = s == 0 ? 0 : s == 1 ? t : s == 2 ? 1 : 1 - t;
      pts.push_back({x, y, x});
    }
  SurfMesh kit(static_cast<int>(pts.size()) + 1, 0);
  loop.clear();
  for (std::size_t i = 0; i < pts.size(); ++i) {
    kit.setPoint(static_cast<int>(i) + 1, pts[i], true);
    kit.setPointAssoc(static_cast<int>(i) + 1, static_cast<int>(i) + 1);
    kit.setPointSizing(static_cast<int>(i) + 1, 1.0 / n);
    loop.push_back(static_cast<int>(i) + 1);
  }
  // A point of the surface inside the face (off the plane by lift).
  kit.setPoint(static_cast<int>(pts.size()) + 1, {0.5, 0.5, 0.5 + lift}, false);
  if (reversed) std::reverse(loop.begin(), loop.end());
  kit.addLoop(loop);
  kit.setMaxSize(1.0 / n);
  return kit;
}

TEST(SurfMesh, BoundarySegmentsRunAlongOneTriangleEach) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "clockwise loop" : "counter-clockwise loop");
    std::vector<int> loop;
    SurfMesh kit = squareFace(8, reversed, 0.0, loop);
    Connect c;
    ASSERT_EQ(kit.generate(c), kOk) << kit.errorText();
    // The 32 boundary points come first with their associations; the inner point is no node.
    for (int i = 1; i <= 32; ++i) EXPECT_EQ(c.nodeAssoc(i), i);
    for (int i = 33; i <= c.nodeCount(); ++i) EXPECT_EQ(c.nodeAssoc(i), 0);
    std::map<std::pair<int, int>, int> directed;
    for (int j = 1; j <= c.elementCount(); ++j) {
      const auto e = c.elemNode(j);
      for (int k = 0; k < 3; ++k) ++directed[{e[static_cast<std::size_t>(k)], e[static_cast<std::size_t>((k + 1) % 3)]}];
    }
    std::set<std::pair<int, int>> segments;
    for (std::size_t i = 0; i < loop.size(); ++i) segments.insert({loop[i], loop[(i + 1) % loop.size()]});
    for (const auto& [e, n] : directed) {
      EXPECT_EQ(n, 1);
      if (segments.count(e)) EXPECT_EQ(directed.count({e.second, e.first}), 0u);
      else EXPECT_EQ(directed.count({e.second, e.first}), 1u);
    }
    for (const auto& s : segments) EXPECT_EQ(directed.count(s), 1u);
    // Every node lies in the plane z = x.
    for (int i = 1; i <= c.nodeCount(); ++i) EXPECT_NEAR(c.coords(i)[2], c.coords(i)[0], 1e-12);
  }
}

TEST(SurfMesh, RefusesWhatItCannotMesh) {
  std::vector<int> loop;
  {
    SurfMesh kit = squareFace(4, false, 0.1, loop);
    Connect c;
    EXPECT_EQ(kit.generate(c), kUnsupported);
    EXPECT_NE(kit.errorText().find("planar"), std::string::npos) << kit.errorText();
  }
  {
    SurfMesh kit = squareFace(4, false, 0.0, loop);
    loop.insert(loop.begin() + 3, loop[0]);
    kit.addLoop(loop);
    Connect c;
    EXPECT_EQ(kit.generate(c), kUnsupported);
    EXPECT_NE(kit.errorText().find("twice"), std::string::npos) << kit.errorText();
  }
  {
    // A loop that crosses itself: the mesher's own failure comes back as an error, not a crash.
    // A pentagram: each point joined to the next but one on a circle.
    SurfMesh kit(5, 0);
    for (int i = 0; i < 5; ++i) {
      const double a = std::numbers::pi / 2 + 4 * std::numbers::pi / 5 * i;
      kit.setPoint(i + 1, {std::cos(a), std::sin(a), 0}, true);
      kit.setPointAssoc(i + 1, i + 1);
      kit.setPointSizing(i + 1, 0.1);
    }
    kit.addLoop({1, 2, 3, 4, 5});
    kit.setMaxSize(0.1);
    Connect c;
    EXPECT_EQ(kit.generate(c), kMesherFailed);
    EXPECT_NE(kit.errorText().find("the surface mesher"), std::string::npos) << kit.errorText();
  }
  {
    SurfMesh kit(2, 0);
    kit.setPoint(1, {0, 0, 0}, true);
    kit.setPoint(2, {1, 0, 0}, true);
    kit.addLoop({1, 2});
    Connect c;
    EXPECT_EQ(kit.generate(c), kBadInput);
  }
}

}  // namespace
}  // namespace kv::meshkit
