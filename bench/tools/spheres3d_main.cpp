// kelvane-spheres3d: the concentric-spheres capacitor (a = 10 mm at 1 V, b = 30 mm at 0 V,
// vacuum between) solved by the 3D solver as a program of its own, for timing it as a whole
// process beside GetDP on the same mesh.
//
//   kelvane-spheres3d <spacing mm> <mode> [--msh file] [--potential file] [--no-solve] [--mesh-cavity]
//
// Writes the two spheres as a STEP file, imports and meshes them (the spacing at the inner
// sphere, three times it at the outer one), solves in the given mode (3 multigrid, 2 direct,
// 1 single layer, 0 double layer) and prints "key value" lines: node and tetrahedron counts of the gap, the
// times of meshing, assembly and solution, the capacitance from the field energy and the largest
// nodal error against the exact potential. --msh writes the gap's tetrahedra and the two sphere
// surfaces as a Gmsh mesh (version 2.2, text; physical groups 1 inner, 2 outer, 3 gap);
// --potential the nodal potential in that mesh's node numbers, one "number value" per line.
// The gap is labelled before the meshing, as a user labels a model, so the inner sphere's
// inside (no label) gets no tetrahedra; --mesh-cavity labels after the meshing, which then
// fills every region ("unknowns" counts the nodes meshed).

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "core/numerics/physical_constants.h"
#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "mesh3d/region_mesher.h"
#include "solver3d/es/solver_es3d.h"
#include "solver3d/math/tet_geometry.h"
#include "constant_supplier3d.h"

namespace {

namespace fs = std::filesystem;
using kv::geom3d::MicroNode;
using kv::solver::DataSupplier3D;
using Constant = kv::bench::ConstantScalar3D;
using Entity = kv::bench::ConstantEntity3D;

constexpr double kEps0 = kv::physics::kEpsilon0;
constexpr double kInner = 0.010, kOuter = 0.030;

struct Spheres final : DataSupplier3D {
  std::map<std::pair<int, std::string>, Entity> data;
  Spheres() {
    data[{3, "gap"}].eps = kEps0;
    for (int d = 0; d < 3; ++d) {
      data[{d, "inner"}].pot = std::make_unique<Constant>(1.0);
      data[{d, "outer"}].pot = std::make_unique<Constant>(0.0);
    }
  }
  const EntityData* entityData(int dimension, const std::string& label) override { return &data[{dimension, label}]; }
};

double radius(const MicroNode& n) { return std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z); }

double seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

/// The first node an entity owns (for a region, a vertex of its own mesh); null when none.
const MicroNode* firstOwnNode(kv::geom3d::HyperEntity& e, int d) {
  if (d == 3) {
    auto& mesh = static_cast<kv::geom3d::HyperEntityN<3>&>(e).mesh;
    for (auto v = mesh.vertices_begin(); v != mesh.vertices_end(); ++v)
      if (v->index >= 0 && v->node && v->node->owner == &e) return v->node;
    return nullptr;
  }
  return e.nodes.empty() ? nullptr : e.nodes.front();
}

void labelSpheres(kv::geom3d::Model& model) {
  auto& hyper = model.hyperModel();
  for (int d = 0; d < 4; ++d)
    for (std::size_t i = 0; i < hyper.entityCount(d); ++i) {
      kv::geom3d::HyperEntity* e = hyper.entity(d, i);
      const MicroNode* n = firstOwnNode(*e, d);
      if (!n || !e->owner) continue;
      const double r = radius(*n);
      if (d == 3) {
        if (r > kInner) e->owner->label = "gap";
      } else if (std::abs(r - kInner) < 1e-4) {
        e->owner->label = "inner";
      } else if (std::abs(r - kOuter) < 1e-4) {
        e->owner->label = "outer";
      }
    }
}

double potentialAt(const kv::math::Vector3& u, const MicroNode& n) {
  const auto* o = n.owner;
  if (o->dimension == 0) return kv::math::valueAt(u, {0, 0, static_cast<std::uint32_t>(o->index)});
  return kv::math::valueAt(u, {static_cast<std::uint32_t>(o->dimension), static_cast<std::uint32_t>(o->index), n.index});
}

/// The gap's tetrahedra by their four nodes.
std::vector<std::array<const MicroNode*, 4>> gapTetrahedra(kv::geom3d::Model& model) {
  std::vector<std::array<const MicroNode*, 4>> tets;
  for (auto* r : model.hyperModel().entities<3>()) {
    if (!r->owner || r->owner->label != "gap") continue;
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      if (c->vertex(0)->index < 0 || c->vertex(1)->index < 0 || c->vertex(2)->index < 0 || c->vertex(3)->index < 0) continue;
      tets.push_back({c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node});
    }
  }
  return tets;
}

/// Node numbers from 1 in the order the tetrahedra first meet the nodes.
std::unordered_map<const MicroNode*, std::size_t> numberNodes(const std::vector<std::array<const MicroNode*, 4>>& tets,
                                                              std::vector<const MicroNode*>& nodes) {
  std::unordered_map<const MicroNode*, std::size_t> number;
  for (const auto& t : tets)
    for (const MicroNode* n : t)
      if (number.emplace(n, nodes.size() + 1).second) nodes.push_back(n);
  return number;
}

/// The gap's mesh in Gmsh's 2.2 text format. Boundary triangles are the tetrahedron faces met
/// once, put into the inner or the outer group by the radius of their centre.
bool writeMsh(const fs::path& file, const std::vector<std::array<const MicroNode*, 4>>& tets,
              const std::vector<const MicroNode*>& nodes, const std::unordered_map<const MicroNode*, std::size_t>& number) {
  std::map<std::array<std::size_t, 3>, std::pair<int, std::array<std::size_t, 3>>> faces;
  for (const auto& t : tets) {
    for (int skip = 0; skip < 4; ++skip) {
      std::array<std::size_t, 3> f{};
      int k = 0;
      for (int i = 0; i < 4; ++i)
        if (i != skip) f[static_cast<std::size_t>(k++)] = number.at(t[static_cast<std::size_t>(i)]);
      std::array<std::size_t, 3> key = f;
      std::sort(key.begin(), key.end());
      auto [it, added] = faces.emplace(key, std::make_pair(1, f));
      if (!added) ++it->second.first;
    }
  }
  std::ofstream out(file);
  out.precision(17);
  out << "$MeshFormat\n2.2 0 8\n$EndMeshFormat\n$Nodes\n" << nodes.size() << '\n';
  for (std::size_t i = 0; i < nodes.size(); ++i) out << i + 1 << ' ' << nodes[i]->x << ' ' << nodes[i]->y << ' ' << nodes[i]->z << '\n';
  out << "$EndNodes\n";
  std::vector<std::pair<int, std::array<std::size_t, 3>>> boundary;
  for (const auto& [key, value] : faces) {
    if (value.first != 1) continue;
    double r = 0;
    for (std::size_t n : key) r += radius(*nodes[n - 1]) / 3;
    boundary.emplace_back(r < 0.5 * (kInner + kOuter) ? 1 : 2, value.second);
  }
  out << "$Elements\n" << boundary.size() + tets.size() << '\n';
  std::size_t element = 0;
  for (const auto& [group, f] : boundary) out << ++element << " 2 2 " << group << ' ' << group << ' ' << f[0] << ' ' << f[1] << ' ' << f[2] << '\n';
  for (const auto& t : tets)
    out << ++element << " 4 2 3 3 " << number.at(t[0]) << ' ' << number.at(t[1]) << ' ' << number.at(t[2]) << ' ' << number.at(t[3]) << '\n';
  out << "$EndElements\n";
  return static_cast<bool>(out.flush());
}

/// Twice the field energy of the gap at 1 V: the capacitance.
double capacitance(const std::vector<std::array<const MicroNode*, 4>>& tets, const kv::math::Vector3& u) {
  double w = 0;
  for (const auto& t : tets) {
    const kv::math::TetGeometry g({t[0]->x, t[0]->y, t[0]->z}, {t[1]->x, t[1]->y, t[1]->z}, {t[2]->x, t[2]->y, t[2]->z},
                                  {t[3]->x, t[3]->y, t[3]->z});
    kv::math::Point3 grad{0, 0, 0};
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) grad[k] += potentialAt(u, *t[static_cast<std::size_t>(i)]) * g.G[i][k] / g.det;
    w += 0.5 * kEps0 * kv::math::dot3(grad, grad) * std::abs(g.det) / 6;
  }
  return 2 * w;
}

int usage() {
  std::fprintf(stderr, "usage: kelvane-spheres3d <spacing mm> <mode 0|1|2|3> [--msh file] [--potential file] [--no-solve] [--mesh-cavity]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const double h = std::atof(argv[1]) * 0.001;
  const int mode = std::atoi(argv[2]);
  std::string mshPath, potentialPath;
  bool solve = true, meshCavity = false;
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--msh" && i + 1 < argc) mshPath = argv[++i];
    else if (a == "--potential" && i + 1 < argc) potentialPath = argv[++i];
    else if (a == "--no-solve") solve = false;
    else if (a == "--mesh-cavity") meshCavity = true;
    else return usage();
  }
  if (!(h > 0)) return usage();
  try {
    const auto start = std::chrono::steady_clock::now();
    const fs::path folder = fs::temp_directory_path() / ("kelvane-spheres3d-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string step = (folder / "spheres.step").string();
    std::string message;
    {
      kv::geom3d::C3dModel writer;
      writer.addItem(kv::kernel::makeSphere({0, 0, 0}, 30), kv::kernel::kProgramItemName);
      writer.addItem(kv::kernel::makeSphere({0, 0, 0}, 10), kv::kernel::kProgramItemName);
      if (!writer.writeStep(step, &message)) throw std::runtime_error(message);
    }
    kv::geom3d::Model model;
    kv::mesh3d::installMeshers(model);
    const bool imported = model.kernel().importStep(step, model, &message);
    fs::remove_all(folder);
    if (!imported) throw std::runtime_error(message);
    for (auto* v : model.userModel().vertices()) {
      const auto p = v->kernelObject()->point();
      v->setSpacing(std::hypot(p.x, p.y, p.z) < 15 ? h : 3 * h, true);
    }
    // The gap encloses the inner sphere: its region is bounded by two shells.
    if (!meshCavity)
      for (auto* r : model.userModel().regions())
        if (r->cellDarts().size() > 1) r->label = "gap";
    model.clearMesh();
    if (model.mesh(3) != 0) throw std::runtime_error("the spheres could not be meshed");
    labelSpheres(model);
    const double meshing = seconds(start);
    const auto tets = gapTetrahedra(model);
    std::vector<const MicroNode*> nodes;
    const auto number = numberNodes(tets, nodes);
    std::printf("nodes %zu\ntetrahedra %zu\nunknowns %zu\nmesh_s %.3f\n", nodes.size(), tets.size(), model.microNodeCount(), meshing);
    if (!mshPath.empty() && !writeMsh(mshPath, tets, nodes, number)) throw std::runtime_error("cannot write " + mshPath);
    if (!solve) return 0;
    auto solver = kv::solver::makeSolverES3D(&model, std::make_shared<Spheres>(), nullptr, 2, mode);
    const auto t0 = std::chrono::steady_clock::now();
    solver->build();
    const double assembly = seconds(t0);
    const auto t1 = std::chrono::steady_clock::now();
    solver->solve();
    const double solution = seconds(t1);
    const kv::math::Vector3& u = solver->potential();
    double worst = 0;
    for (const MicroNode* n : nodes) {
      const double r = std::clamp(radius(*n), kInner, kOuter);
      worst = std::max(worst, std::abs(potentialAt(u, *n) - (1 / r - 1 / kOuter) / (1 / kInner - 1 / kOuter)));
    }
    std::printf("assembly_s %.3f\nsolve_s %.3f\ncapacitance %.9e\nexact_capacitance %.9e\nmax_error %.6e\n", assembly, solution,
                capacitance(tets, u), 4 * std::numbers::pi * kEps0 * kInner * kOuter / (kOuter - kInner), worst);
    if (!potentialPath.empty()) {
      std::ofstream out(potentialPath);
      out.precision(17);
      for (std::size_t i = 0; i < nodes.size(); ++i) out << i + 1 << ' ' << potentialAt(u, *nodes[i]) << '\n';
      if (!out.flush()) throw std::runtime_error("cannot write " + potentialPath);
    }
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-spheres3d: %s\n", e.what());
    return 1;
  }
}
