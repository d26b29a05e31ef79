// The 3D electrostatic solve from end to end: solids made by the kernel, imported through
// STEP, meshed and solved, against the exact fields of spheres.

#include "solver_fixtures.h"

#include "solver3d/math/tet_geometry.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kv::solver {
namespace {

using geom3d::Model;
using test::constant;
using test::Label;
constexpr double kEps0 = 8.854187817e-12;

double potentialAt(const math::Vector3& u, const geom3d::MicroNode& n) {
  const auto* o = n.owner;
  if (o->dimension == 0) return math::valueAt(u, {0, 0, static_cast<std::uint32_t>(o->index)});
  return math::valueAt(u, {static_cast<std::uint32_t>(o->dimension), static_cast<std::uint32_t>(o->index), n.index});
}

/// Energy 1/2 sum eps |grad u|^2 dV over the regions of non-zero permittivity.
double energy(Model& model, const math::Vector3& u, const std::function<double(int)>& eps) {
  double w = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    const double e = eps(r->index);
    if (e == 0.0) continue;
    for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
      if (c->vertex(3)->index < 0 || c->vertex(0)->index < 0 || c->vertex(1)->index < 0 || c->vertex(2)->index < 0) continue;
      const geom3d::MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
      const math::TetGeometry g({n[0]->x, n[0]->y, n[0]->z}, {n[1]->x, n[1]->y, n[1]->z}, {n[2]->x, n[2]->y, n[2]->z},
                                {n[3]->x, n[3]->y, n[3]->z});
      math::Point3 grad{0, 0, 0};
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) grad[k] += potentialAt(u, *n[i]) * g.G[i][k] / g.det;
      w += 0.5 * e * math::dot3(grad, grad) * std::abs(g.det) / 6;
    }
  }
  return w;
}

struct SphereRun {
  double maxError = 0;   // largest nodal error against the exact potential, volts
  double rmsError = 0;    // root mean square of the nodal errors
  double capacitance = 0;
  std::size_t nodes = 0;
};

/// Concentric spheres a = 10 mm (1 V) and b = 30 mm (0 V), vacuum between. With facesOnly the
/// spheres' faces carry the electrodes' labels and their seams and poles none. The model is
/// meshed before it has labels (every region filled), or with remeshed meshed again after.
SphereRun concentricSpheres(double h, int mode, Model* into = nullptr, math::Vector3* potential = nullptr,
                            bool facesOnly = false, bool remeshed = false) {
  const double a = 0.010, b = 0.030;
  Model own;
  Model& model = into ? *into : own;
  // Finer at the inner sphere, where the field is strongest.
  test::meshSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 10)},
                   [h](double x, double y, double z) { return std::hypot(x, y, z) < 15 ? h : 3 * h; }, model);
  auto onSphere = [](const geom3d::MicroNode& n) {
    const double r = test::radius(n);
    return std::abs(r - 0.010) < 1e-4 ? "inner" : std::abs(r - 0.030) < 1e-4 ? "outer" : "";
  };
  for (int d = facesOnly ? 2 : 0; d < 3; ++d) test::labelEntities(model, d, onSphere);
  test::labelEntities(model, 3, [](const geom3d::MicroNode& n) { return test::radius(n) > 0.010 ? "gap" : ""; });
  if (remeshed) {
    model.clearMesh();
    EXPECT_EQ(model.mesh(3), 0);
  }
  auto data = std::make_shared<test::Supplier>();
  for (int d = 0; d < 3; ++d) {
    data->add(d, "inner", test::potentialOf(1.0));
    data->add(d, "outer", test::potentialOf(0.0));
  }
  data->add(3, "gap", test::material(kEps0));
  auto solver = makeSolverES3D(&model, data, nullptr, 2, mode);
  solver->build();
  solver->solve();
  SphereRun run;
  const math::Vector3& u = solver->potential();
  for (auto* r : model.hyperModel().entities<3>()) {
    if (r->owner->label != "gap") continue;
    for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v) {
      if (v->index < 0) continue;
      const double rr = std::clamp(test::radius(*v->node), a, b);
      const double exact = (1 / rr - 1 / b) / (1 / a - 1 / b);
      const double e = potentialAt(u, *v->node) - exact;
      run.maxError = std::max(run.maxError, std::abs(e));
      run.rmsError += e * e;
      ++run.nodes;
    }
  }
  if (potential) *potential = u;
  run.rmsError = std::sqrt(run.rmsError / static_cast<double>(run.nodes));
  run.capacitance = 2 * energy(model, u, [&](int i) {
    return model.hyperModel().entities<3>()[i]->owner->label == "gap" ? kEps0 : 0.0;
  });
  return run;
}

TEST(Electrostatics3D, ConcentricSpheresConvergeToTheExactPotentialAndCapacitance) {
  const double exactC = 4 * std::numbers::pi * kEps0 * 0.010 * 0.030 / 0.020;
  for (int mode : {kDirect, kMultigrid}) {
    const std::string name = "mode " + std::to_string(mode);
    const SphereRun coarse = concentricSpheres(0.0026, mode);
    const SphereRun fine = concentricSpheres(0.0013, mode);
    RecordProperty("fine_nodes", std::to_string(fine.nodes));
    EXPECT_LT(fine.maxError, 0.02) << name;
    EXPECT_GT(coarse.maxError / fine.maxError, 2.5) << name << ": " << coarse.maxError << " " << fine.maxError;
    // The order of the nodal error over the spacing that the node counts give.
    const double order = std::log(coarse.rmsError / fine.rmsError) /
                         std::log(std::cbrt(static_cast<double>(fine.nodes) / static_cast<double>(coarse.nodes)));
    EXPECT_GT(order, 1.5) << name;
    EXPECT_NEAR(fine.capacitance, exactC, 0.02 * exactC) << name;
    // The energy of the discrete solution lies above the exact one and falls with the spacing.
    EXPECT_GT(coarse.capacitance, fine.capacitance) << name;
    EXPECT_GT(fine.capacitance, exactC) << name;
  }
}

TEST(Electrostatics3D, TheMultigridGivesTheSameNumbersOnOneThreadAndOnMany) {
  Model model;
  math::Vector3 many;
  concentricSpheres(0.004, kMultigrid, &model, &many);
  auto data = std::make_shared<test::Supplier>();
  for (int d = 0; d < 3; ++d) {
    data->add(d, "inner", test::potentialOf(1.0));
    data->add(d, "outer", test::potentialOf(0.0));
  }
  data->add(3, "gap", test::material(kEps0));
  const tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
  auto solver = makeSolverES3D(&model, data, nullptr, 2, kMultigrid);
  solver->build();
  solver->solve();
  EXPECT_EQ(solver->potential(), many);
}

std::size_t finiteCells(geom3d::HyperEntityN<3>& region) {
  std::size_t n = 0;
  for (auto c = region.mesh.cellsBegin(); c != region.mesh.cells_end(); ++c)
    if (c->vertex(0)->index >= 0 && c->vertex(1)->index >= 0 && c->vertex(2)->index >= 0 && c->vertex(3)->index >= 0) ++n;
  return n;
}

TEST(Electrostatics3D, TheUnlabelledCavityInsideAConductorIsNotMeshedAndTakesNoUnknowns) {
  // Meshed with its labels, the inner electrode's inside (no label) gets no tetrahedra and no
  // nodes of its own; the gap is meshed as when every region was filled.
  const double exactC = 4 * std::numbers::pi * kEps0 * 0.010 * 0.030 / 0.020;
  const SphereRun whole = concentricSpheres(0.004, kDirect);
  Model model;
  math::Vector3 u;
  const SphereRun run = concentricSpheres(0.004, kDirect, &model, &u, false, true);
  std::size_t cavities = 0;
  for (auto* r : model.hyperModel().entities<3>()) {
    if (r->owner->label == "gap") {
      EXPECT_GT(finiteCells(*r), 0u);
      continue;
    }
    ++cavities;
    EXPECT_EQ(finiteCells(*r), 0u);
    EXPECT_TRUE(r->nodes.empty());
    const auto index = static_cast<std::size_t>(r->index);
    EXPECT_TRUE(u.size() < 4 || u[3].size() <= index || u[3][index].empty());
  }
  EXPECT_EQ(cavities, 1u);
  EXPECT_EQ(run.nodes, whole.nodes);
  EXPECT_NEAR(run.capacitance, whole.capacitance, 1e-6 * whole.capacitance);
  // The energy of this coarse mesh lies some 12 % above the exact one.
  EXPECT_GT(run.capacitance, exactC);
  EXPECT_LT(run.capacitance, 1.2 * exactC);
  // Labelled, the cavity is meshed: the mesh held is no longer the one its model gives.
  EXPECT_TRUE(model.hasCurrentMesh());
  for (auto* r : model.userModel().regions())
    if (r->label.empty()) r->label = "metal";
  EXPECT_FALSE(model.hasCurrentMesh());
  model.clearMesh();
  ASSERT_EQ(model.mesh(3), 0);
  std::size_t metal = 0;
  for (auto* r : model.hyperModel().entities<3>())
    if (r->owner->label == "metal") metal += finiteCells(*r);
  EXPECT_GT(metal, 0u);
}

TEST(Electrostatics3D, SpheresLabelledOnlyOnTheirFacesHoldTheirSeamsAndPoles) {
  // The seam edge and the poles of each sphere carry no label: they take their face's potential,
  // so the nodal error falls as h squared as it does with every entity labelled.
  const double exactC = 4 * std::numbers::pi * kEps0 * 0.010 * 0.030 / 0.020;
  Model coarseModel;
  math::Vector3 u;
  const SphereRun coarse = concentricSpheres(0.0026, kDirect, &coarseModel, &u, true);
  const SphereRun fine = concentricSpheres(0.0013, kDirect, nullptr, nullptr, true);
  std::size_t rim = 0;
  for (int d = 0; d < 2; ++d)
    for (std::size_t i = 0; i < coarseModel.hyperModel().entityCount(d); ++i) {
      const auto* e = coarseModel.hyperModel().entity(d, i);
      for (const auto* n : e->nodes) {
        const double r = test::radius(*n);
        if (std::abs(r - 0.010) > 1e-4 && std::abs(r - 0.030) > 1e-4) continue;
        EXPECT_DOUBLE_EQ(potentialAt(u, *n), r < 0.02 ? 1.0 : 0.0) << "dimension " << d;
        ++rim;
      }
    }
  EXPECT_GT(rim, 4u);
  EXPECT_LT(fine.maxError, 0.02);
  const double order = std::log(coarse.rmsError / fine.rmsError) /
                       std::log(std::cbrt(static_cast<double>(fine.nodes) / static_cast<double>(coarse.nodes)));
  EXPECT_GT(order, 1.5);
  EXPECT_NEAR(fine.capacitance, exactC, 0.02 * exactC);
}

/// Two square plates 20 x 20 x 1 mm, 2 mm apart (1 V and 0 V), in an air box 60 x 60 x 30 mm;
/// the capacitance from the field energy, C = 2W / U^2.
double plateCapacitance(double h, int mode, int precision, bool facesOnly, Model* into = nullptr) {
  Model own;
  Model& model = into ? *into : own;
  test::meshSolids({geom3d::test::box(-30, -30, -15, 60, 60, 30), geom3d::test::box(-10, -10, 1, 20, 20, 1),
                    geom3d::test::box(-10, -10, -2, 20, 20, 1)},
                   [h](double x, double y, double z) { return std::abs(x) < 11 && std::abs(y) < 11 && std::abs(z) < 3 ? h : 4 * h; },
                   model);
  auto onPlate = [](const geom3d::MicroNode& n) {
    const double z = n.z * 1e3;
    if (std::abs(n.x) > 0.0100001 || std::abs(n.y) > 0.0100001) return "";
    return z > 0.999 && z < 2.001 ? "high" : z < -0.999 && z > -2.001 ? "low" : "";
  };
  for (int d = facesOnly ? 2 : 0; d < 3; ++d) test::labelEntities(model, d, onPlate);
  test::labelEntities(model, 3, [](const geom3d::MicroNode& n) {
    return std::abs(n.x) < 0.0099 && std::abs(n.y) < 0.0099 && std::abs(n.z) > 0.00101 && std::abs(n.z) < 0.00199 ? "" : "air";
  });
  auto data = std::make_shared<test::Supplier>();
  for (int d = 0; d < 3; ++d) {
    data->add(d, "high", test::potentialOf(1.0));
    data->add(d, "low", test::potentialOf(0.0));
  }
  data->add(3, "air", test::material(kEps0));
  auto solver = makeSolverES3D(&model, data, nullptr, precision, mode);
  solver->build();
  solver->solve();
  return 2 * energy(model, solver->potential(), [&](int i) {
    return model.hyperModel().entities<3>()[i]->owner->label == "air" ? kEps0 : 0.0;
  });
}

TEST(Electrostatics3D, PlatesLabelledOnlyOnTheirFacesHoldTheirRims) {
  // Labelled rims give the same system: the rims take the faces' potentials.
  const double facesOnly = plateCapacitance(0.002, kDirect, 1, true);
  const double everything = plateCapacitance(0.002, kDirect, 1, false);
  EXPECT_NEAR(facesOnly, everything, 1e-9 * everything);
  // The default mode solves them too, at both precisions.
  for (int precision : {1, 2}) EXPECT_NEAR(plateCapacitance(0.002, kDoubleLayer, precision, true), facesOnly, 1e-6 * facesOnly);
  // Above the parallel-plate value eps A / d (the fringe field adds), below twice it.
  const double ideal = kEps0 * 0.02 * 0.02 / 0.002;
  EXPECT_GT(facesOnly, ideal);
  EXPECT_LT(facesOnly, 2 * ideal);
}

TEST(Electrostatics3D, TheSolutionModesAgree) {
  // The same mesh for every mode: the meshing is deterministic. Values beyond the named modes
  // take the double layer.
  std::vector<math::Vector3> results;
  for (int mode : std::vector<int>{kDirect, kSingleLayer, kDoubleLayer, kMultigrid, 4, -1}) {
    Model model;
    SphereRun run = concentricSpheres(0.004, mode, &model, &results.emplace_back());
    EXPECT_LT(run.maxError, 0.1);
  }
  for (std::size_t m = 1; m < results.size(); ++m) {
    ASSERT_EQ(results[m].size(), results[0].size());
    double worst = 0;
    for (std::size_t t = 0; t < results[0].size(); ++t) {
      ASSERT_EQ(results[m][t].size(), results[0][t].size());
      for (std::size_t e = 0; e < results[0][t].size(); ++e) {
        ASSERT_EQ(results[m][t][e].size(), results[0][t][e].size());
        for (std::size_t k = 0; k < results[0][t][e].size(); ++k)
          worst = std::max(worst, std::abs(results[m][t][e][k] - results[0][t][e][k]));
      }
    }
    EXPECT_LT(worst, 1e-6) << "mode run " << m;
  }
}

TEST(Electrostatics3D, AFloatingThinSphereTakesTheExactPotential) {
  // A thin conducting shell at c = 20 mm between the electrodes carries no charge: it takes
  // the potential that the field has there, (1/c - 1/b) / (1/a - 1/b) = 0.25.
  Model model;
  test::meshSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 20), kernel::makeSphere({0, 0, 0}, 10)},
                   [](double x, double y, double z) { return std::hypot(x, y, z) < 15 ? 0.003 : 0.006; }, model);
  auto onSphere = [](const geom3d::MicroNode& n) {
    const double r = test::radius(n);
    return std::abs(r - 0.010) < 1e-4 ? "inner" : std::abs(r - 0.020) < 1e-4 ? "shell" : std::abs(r - 0.030) < 1e-4 ? "outer" : "";
  };
  for (int d = 0; d < 3; ++d) test::labelEntities(model, d, onSphere);
  test::labelEntities(model, 3, [](const geom3d::MicroNode& n) { return test::radius(n) > 0.010 ? "gap" : ""; });
  auto data = std::make_shared<test::Supplier>();
  for (int d = 0; d < 3; ++d) {
    data->add(d, "inner", test::potentialOf(1.0));
    data->add(d, "outer", test::potentialOf(0.0));
    data->add(d, "shell", test::floating());
  }
  data->add(3, "gap", test::material(kEps0));
  auto solver = makeSolverES3D(&model, data, nullptr, 1, kDirect);
  solver->build();
  solver->solve();
  std::size_t seen = 0;
  for (int d = 0; d < 3; ++d)
    for (std::size_t i = 0; i < model.hyperModel().entityCount(d); ++i) {
      const auto* e = model.hyperModel().entity(d, i);
      if (!e->owner || e->owner->label != "shell") continue;
      for (const auto* n : e->nodes) {
        EXPECT_NEAR(potentialAt(solver->potential(), *n), 0.25, 0.01);
        ++seen;
      }
    }
  EXPECT_GT(seen, 50u);
}

/// A sphere of radius 10 mm in the middle of a 100 mm box between plates at z = +-50 mm
/// (+-5 V: E0 = 100 V/m along -z).
struct SphereInField {
  Model model;
  std::shared_ptr<test::Supplier> data = std::make_shared<test::Supplier>();
  SphereInField() {
    test::meshSolids({geom3d::test::box(-50, -50, -50, 100, 100, 100), kernel::makeSphere({0, 0, 0}, 10)},
                     [](double x, double y, double z) { return std::hypot(x, y, z) < 15 ? 0.0015 : 0.008; }, model);
    auto where = [](const geom3d::MicroNode& n) {
      if (std::abs(n.z - 0.05) < 1e-9 && std::abs(n.x) < 0.0499 && std::abs(n.y) < 0.0499) return "top";
      if (std::abs(n.z + 0.05) < 1e-9 && std::abs(n.x) < 0.0499 && std::abs(n.y) < 0.0499) return "bottom";
      return "";
    };
    test::labelEntities(model, 2, where);
    test::labelEntities(model, 3, [](const geom3d::MicroNode& n) { return test::radius(n) < 0.010 ? "ball" : "air"; });
    data->add(2, "top", test::potentialOf(5.0));
    data->add(2, "bottom", test::potentialOf(-5.0));
    data->add(3, "air", test::material(kEps0));
  }
  /// The field at the vertices of a region, by the vertex's node.
  std::vector<std::pair<const geom3d::MicroNode*, std::array<double, 3>>> fieldIn(const Solver& s, const std::string& label) {
    std::vector<std::pair<const geom3d::MicroNode*, std::array<double, 3>>> out;
    for (auto* r : model.hyperModel().entities<3>()) {
      if (r->owner->label != label) continue;
      for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
        if (v->index >= 0) out.emplace_back(v->node, s.field().at(r->index).at(v->index));
    }
    return out;
  }
};

TEST(Electrostatics3D, ADielectricSphereInAUniformFieldHasHalfTheFieldInside) {
  // eps_r = 4: inside E = 3 / (eps_r + 2) E0 = 0.5 E0, uniform.
  SphereInField f;
  f.data->add(3, "ball", test::material(4 * kEps0));
  auto solver = makeSolverES3D(&f.model, f.data, nullptr, 1, kDoubleLayer);
  solver->build();
  solver->solve();
  const auto inside = f.fieldIn(*solver, "ball");
  ASSERT_GT(inside.size(), 50u);
  double sum = 0;
  std::size_t count = 0;
  for (const auto& [n, e] : inside) {
    if (test::radius(*n) > 0.007) continue;  // the recovered field is one-sided at the wall
    EXPECT_NEAR(e[2], -50.0, 0.03 * 50.0) << "at r " << test::radius(*n);
    EXPECT_NEAR(e[0], 0.0, 0.03 * 50.0);
    EXPECT_NEAR(e[1], 0.0, 0.03 * 50.0);
    sum += e[2];
    ++count;
  }
  ASSERT_GT(count, 5u);
  EXPECT_NEAR(sum / static_cast<double>(count), -50.0, 0.03 * 50.0);
}

TEST(Electrostatics3D, AFloatingConductingSphereTriplesTheFieldAtItsPoles) {
  SphereInField f;
  for (int d = 0; d < 3; ++d) test::labelEntities(f.model, d, [](const geom3d::MicroNode& n) {
    return std::abs(test::radius(n) - 0.010) < 1e-4 ? "sphere" : "";
  });
  for (int d = 0; d < 3; ++d) f.data->add(d, "sphere", test::floating());
  f.data->add(3, "ball", test::material(0.0));  // the conductor's inside takes no part
  auto solver = makeSolverES3D(&f.model, f.data, nullptr, 1, kDirect);
  solver->build();
  solver->solve();
  // The sphere floats at the potential of its centre, 0 V by symmetry.
  for (auto* face : f.model.hyperModel().entities<2>()) {
    if (face->owner->label != "sphere") continue;
    for (const auto* n : face->nodes) EXPECT_NEAR(potentialAt(solver->potential(), *n), 0.0, 0.05);
  }
  // The field at the nodes nearest the poles, from the air side.
  double top = 0, bottom = 0, zTop = 0, zBottom = 0;
  for (const auto& [n, e] : f.fieldIn(*solver, "air")) {
    if (std::abs(test::radius(*n) - 0.010) > 1e-4) continue;
    if (n->z > zTop) zTop = n->z, top = e[2];
    if (n->z < zBottom) zBottom = n->z, bottom = e[2];
  }
  // The recovered field of a wall node is a one-sided fit over edges of about h = 1.5 mm, so
  // it may lag the exact 3 E0 by the change of the field over one edge: |dE/dr| h = 6 E0 h / R.
  const double tolerance = 6 * 100.0 * 0.0015 / 0.010;
  EXPECT_NEAR(top, -300.0, tolerance);
  EXPECT_NEAR(bottom, -300.0, tolerance);
  EXPECT_LT(top, -200.0);
}

TEST(Electrostatics3D, FailuresAreRefusedWithTheirCodes) {
  auto codeOf = [](const std::function<void()>& f) {
    try {
      f();
    } catch (const lib::Exception& e) {
      EXPECT_EQ(e.category, 2);
      return e.code;
    }
    return -1;
  };
  {
    // No region at all.
    Model empty;
    auto solver = makeSolverES3D(&empty, std::make_shared<test::Supplier>(), nullptr, 1, kDirect);
    EXPECT_EQ(codeOf([&] { solver->build(); }), kNoRegion);
  }
  auto box = [](Model& m) {
    test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 10)}, [](double, double, double) { return 0.004; }, m);
    test::labelEntities(m, 3, [](const geom3d::MicroNode&) { return "air"; });
  };
  {
    // A region without any prescribed potential floats: refused before factorising.
    Model m;
    box(m);
    auto data = std::make_shared<test::Supplier>();
    data->add(3, "air", test::material(kEps0));
    auto solver = makeSolverES3D(&m, data, nullptr, 1, kDirect);
    solver->build();
    EXPECT_EQ(codeOf([&] { solver->solve(); }), kSingularSystem);
  }
  {
    // An unknown label names the dimension.
    Model m;
    box(m);
    auto data = std::make_shared<test::Supplier>();
    EXPECT_EQ(codeOf([&] { makeSolverES3D(&m, data, nullptr, 1, kDirect)->build(); }), 4);
  }
  {
    // A floating face whose vertex has a potential of its own.
    Model m;
    box(m);
    test::labelEntities(m, 2, [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "float" : ""; });
    test::labelEntities(m, 0, [](const geom3d::MicroNode& n) { return n.z < 1e-9 && n.x < 1e-9 && n.y < 1e-9 ? "pin" : ""; });
    auto data = std::make_shared<test::Supplier>();
    data->add(3, "air", test::material(kEps0));
    data->add(2, "float", test::floating());
    data->add(0, "pin", test::potentialOf(1.0));
    EXPECT_EQ(codeOf([&] { makeSolverES3D(&m, data, nullptr, 1, kDirect)->build(); }), kFixedConductor);
  }
}

TEST(Electrostatics3D, ALinearPotentialGivesItsExactFieldEverywhere) {
  // A box between two plates: the potential is linear, exact at the nodes, and the recovered
  // field is the constant one at every vertex of the region.
  for (int mode : std::vector<int>{kDirect, kSingleLayer, kDoubleLayer}) {
    Model m;
    test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 20)}, [](double, double, double) { return 0.004; }, m);
    auto plate = [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "low" : n.z > 0.02 - 1e-9 ? "high" : ""; };
    for (int d = 0; d < 3; ++d) test::labelEntities(m, d, [&](const geom3d::MicroNode& n) {
      // Only the entities that lie wholly on a plate: a side edge touches both.
      return plate(n);
    });
    // Side edges start on a plate but run between them: no label.
    for (auto* e : m.hyperModel().entities<1>()) {
      const auto* a = e->startNode(m.hyperModel().map());
      const auto* b = e->endNode(m.hyperModel().map());
      if (a && b && std::abs(a->z - b->z) > 1e-9) e->owner->label.clear();
    }
    test::labelEntities(m, 3, [](const geom3d::MicroNode&) { return "air"; });
    auto data = std::make_shared<test::Supplier>();
    for (int d = 0; d < 3; ++d) {
      data->add(d, "low", test::potentialOf(0.0));
      data->add(d, "high", test::potentialOf(2.0));
    }
    data->add(3, "air", test::material(kEps0));
    auto solver = makeSolverES3D(&m, data, nullptr, 1, mode);
    solver->build();
    solver->solve();
    for (auto* r : m.hyperModel().entities<3>())
      for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v) {
        if (v->index < 0) continue;
        EXPECT_NEAR(potentialAt(solver->potential(), *v->node), 100.0 * v->node->z, 1e-8) << "mode " << mode;
        const auto& e = solver->field().at(r->index).at(v->index);
        EXPECT_NEAR(e[0], 0.0, 1e-6);
        EXPECT_NEAR(e[1], 0.0, 1e-6);
        EXPECT_NEAR(e[2], -100.0, 1e-6);
      }
    // The results are taken by moving them out.
    math::Vector3 taken = std::move(solver->potential());
    FieldVector field = std::move(solver->field());
    EXPECT_FALSE(taken.empty());
    EXPECT_TRUE(solver->potential().empty());
    EXPECT_TRUE(solver->field().empty());
  }
}

}  // namespace
}  // namespace kv::solver

namespace kv::solver {
namespace {

/// Two boxes stacked between z = 0 and z = 20 mm, meshed, with the plates and the middle wall
/// labelled by the rule's names for z = 0, 10 and 20 mm.
struct Stack {
  Model model;
  std::shared_ptr<test::Supplier> data = std::make_shared<test::Supplier>();
  explicit Stack(double h = 0.004) {
    test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 10), geom3d::test::box(0, 0, 10, 10, 10, 10)},
                     [h](double, double, double) { return h; }, model);
    test::labelEntities(model, 2, [](const geom3d::MicroNode& n) {
      return n.z < 1e-9 ? "bottom" : std::abs(n.z - 0.01) < 1e-9 ? "middle" : n.z > 0.02 - 1e-9 ? "top" : "";
    });
    test::labelEntities(model, 3, [](const geom3d::MicroNode&) { return "air"; });
    data->add(3, "air", test::material(2.0));
  }
  /// Labels the edges and corners of the bottom and top plates (their rims).
  void labelRims(const std::string& bottom, const std::string& top) {
    auto& hyper = model.hyperModel();
    auto name = [&](double z) { return z < 1e-9 ? bottom : z > 0.02 - 1e-9 ? top : std::string(); };
    for (auto* e : hyper.entities<1>()) {
      const auto* a = e->startNode(hyper.map());
      const auto* b = e->endNode(hyper.map());
      if (a && b && std::abs(a->z - b->z) < 1e-9 && !name(a->z).empty()) e->owner->label = name(a->z);
    }
    for (auto* v : hyper.entities<0>())
      if (!v->nodes.empty() && !name(v->nodes.front()->z).empty()) v->owner->label = name(v->nodes.front()->z);
  }
  math::Vector3 solve(int mode = kDirect) {
    auto solver = makeSolverES3D(&model, data, nullptr, 2, mode);
    solver->build();
    solver->solve();
    return solver->potential();
  }
  /// The largest deviation of the region nodes from the exact potential.
  double worst(const math::Vector3& u, const std::function<double(double)>& exact) {
    double w = 0;
    for (auto* r : model.hyperModel().entities<3>())
      for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v)
        if (v->index >= 0) w = std::max(w, std::abs(potentialAt(u, *v->node) - exact(v->node->z)));
    return w;
  }
};

TEST(Electrostatics3D, PiecewiseLinearFieldsAreExactAtTheNodes) {
  // The exact potentials below are linear in z on each box, so the elements hold them exactly.
  const double eps = 2.0, L = 0.01;
  {
    // A sheet charge on the middle wall between grounded plates, counted once although two
    // regions lie beside it: phi(L) = sigma L / (2 eps).
    Stack s;
    s.data->add(2, "bottom", test::potentialOf(0.0));
    s.data->add(2, "top", test::potentialOf(0.0));
    test::Label sheet;
    sheet.charge = constant(4.0);
    s.data->add(2, "middle", sheet);
    s.labelRims("rim", "rim");
    for (int d = 0; d < 2; ++d) s.data->add(d, "rim", test::potentialOf(0.0));
    const double peak = 4.0 * L / (2 * eps);
    EXPECT_LT(s.worst(s.solve(), [&](double z) { return z <= L ? peak * z / L : peak * (2 * L - z) / L; }), 1e-9 * peak);
  }
  {
    // Grounded bottom, a third-kind condition (coefficient c, value v) on the top alone:
    // eps dphi/dz = c (v - phi) at z = 2L gives phi = a z with a = c v / (eps + 2 c L).
    Stack s;
    s.data->add(2, "bottom", test::potentialOf(0.0));
    test::Label mixed;
    mixed.coefficient = constant(100.0);
    mixed.value = constant(3.0);
    s.data->add(2, "top", mixed);
    s.data->add(2, "middle", test::Label{});
    s.labelRims("ground", "");
    for (int d = 0; d < 2; ++d) s.data->add(d, "ground", test::potentialOf(0.0));
    const double a = 100.0 * 3.0 / (eps + 2 * 100.0 * L);
    for (int mode : std::vector<int>{kDirect, kDoubleLayer}) {
      const math::Vector3 u = s.solve(mode);
      EXPECT_LT(s.worst(u, [&](double z) { return a * z; }), 1e-6 * a * 2 * L) << "mode " << mode;
    }
  }
}

TEST(Electrostatics3D, AConductorJoinsItsFacesIntoOneUnknown) {
  // The middle wall floats between 0 V and 1 V plates: by symmetry it takes 0.5 V at every
  // node, its edges and corners included, and a face marked floating beside a potential of
  // its own is fixed and joins no conductor.
  Stack s;
  s.data->add(2, "bottom", test::potentialOf(0.0));
  s.data->add(2, "top", test::potentialOf(1.0));
  s.labelRims("low", "high");
  for (int d = 0; d < 2; ++d) {
    s.data->add(d, "low", test::potentialOf(0.0));
    s.data->add(d, "high", test::potentialOf(1.0));
  }
  for (int d = 0; d < 2; ++d)
    test::labelEntities(s.model, d, [](const geom3d::MicroNode& n) { return std::abs(n.z - 0.01) < 1e-9 ? "middle" : ""; });
  test::Label wall = test::floating();
  for (int d = 0; d < 3; ++d) s.data->add(d, "middle", wall);
  const math::Vector3 u = s.solve();
  std::size_t seen = 0;
  for (int d = 0; d < 3; ++d)
    for (std::size_t i = 0; i < s.model.hyperModel().entityCount(d); ++i) {
      const auto* e = s.model.hyperModel().entity(d, i);
      if (e->owner->label != "middle") continue;
      for (const auto* n : e->nodes) {
        EXPECT_NEAR(potentialAt(u, *n), 0.5, 1e-9);
        ++seen;
      }
    }
  EXPECT_GT(seen, 10u);

  Stack fixedToo;
  fixedToo.data->add(2, "bottom", test::potentialOf(0.0));
  fixedToo.data->add(2, "top", test::potentialOf(1.0));
  test::Label both = test::potentialOf(0.25);
  both.floating = 1;
  fixedToo.data->add(2, "middle", both);
  const math::Vector3 v = fixedToo.solve();
  for (auto* f : fixedToo.model.hyperModel().entities<2>()) {
    if (f->owner->label != "middle") continue;
    for (const auto* n : f->nodes) EXPECT_EQ(potentialAt(v, *n), 0.25);
  }
}

}  // namespace
}  // namespace kv::solver

namespace kv::solver {
namespace {

TEST(Electrostatics3D, LinePointAndVolumeChargesDoTheWorkOfTheFieldEnergy) {
  // With every fixed potential 0, the discrete solution satisfies u.K.u = u.b: the field
  // energy integral equals the work of the loads as the assembly places them (half a segment
  // at each end of a line charge's segment, the whole charge at a point charge's node, a
  // quarter of a tetrahedron's charge at each of its nodes).
  for (int load = 0; load < 3; ++load) {
    Stack s;
    s.data->add(2, "bottom", test::potentialOf(0.0));
    s.data->add(2, "top", test::potentialOf(0.0));
    s.data->add(2, "middle", test::Label{});
    s.labelRims("rim", "rim");
    for (int d = 0; d < 2; ++d) s.data->add(d, "rim", test::potentialOf(0.0));
    auto& hyper = s.model.hyperModel();
    const auto& map = hyper.map();
    test::Label charged;
    charged.charge = constant(load == 0 ? 5e-3 : 2e-6);
    std::vector<geom3d::HyperEntity*> loaded;
    if (load == 0) {
      for (auto* e : hyper.entities<1>()) {
        const auto* a = e->startNode(map);
        const auto* b = e->endNode(map);
        if (a && b && std::abs(a->z - 0.01) < 1e-9 && std::abs(b->z - 0.01) < 1e-9) {
          e->owner->label = "charged";
          loaded.push_back(e);
        }
      }
      s.data->add(1, "charged", charged);
    } else if (load == 2) {
      test::Label body = test::material(2.0);
      body.charge = constant(0.5);
      s.data->add(3, "air", body);
      loaded.push_back(hyper.entities<3>().front());
    } else {
      for (auto* v : hyper.entities<0>())
        if (std::abs(v->nodes.front()->z - 0.01) < 1e-9 && loaded.empty()) {
          v->owner->label = "charged";
          loaded.push_back(v);
        }
      s.data->add(0, "charged", charged);
    }
    ASSERT_FALSE(loaded.empty());
    const math::Vector3 u = s.solve();
    double work = 0;
    if (load == 0) {
      for (auto* e : loaded) {
        auto* edge = static_cast<geom3d::HyperEntityN<1>*>(e);
        std::vector<const geom3d::MicroNode*> q{edge->startNode(map)};
        for (auto* n : edge->nodes) q.push_back(n);
        q.push_back(edge->endNode(map));
        for (std::size_t i = 0; i + 1 < q.size(); ++i) {
          const double h = std::hypot(q[i + 1]->x - q[i]->x, q[i + 1]->y - q[i]->y, q[i + 1]->z - q[i]->z);
          work += 5e-3 * h / 2 * (potentialAt(u, *q[i]) + potentialAt(u, *q[i + 1]));
        }
      }
    } else if (load == 2) {
      for (auto* r : hyper.entities<3>())
        for (auto c = r->mesh.cells_begin(); c != r->mesh.cells_end(); ++c) {
          bool outer = false;
          for (int i = 0; i < 4; ++i) outer = outer || c->vertex(i)->index < 0;
          if (outer) continue;
          const geom3d::MicroNode* n[4] = {c->vertex(0)->node, c->vertex(1)->node, c->vertex(2)->node, c->vertex(3)->node};
          const math::TetGeometry g({n[0]->x, n[0]->y, n[0]->z}, {n[1]->x, n[1]->y, n[1]->z}, {n[2]->x, n[2]->y, n[2]->z},
                                    {n[3]->x, n[3]->y, n[3]->z});
          for (int i = 0; i < 4; ++i) work += 0.5 * std::abs(g.det) / 24 * potentialAt(u, *n[i]);
        }
    } else {
      work = 2e-6 * potentialAt(u, *loaded.front()->nodes.front());
    }
    const double twiceEnergy = 2 * energy(s.model, u, [](int) { return 2.0; });
    EXPECT_GT(work, 0.0);
    EXPECT_NEAR(twiceEnergy, work, 1e-9 * work) << "load " << load;
  }
}

TEST(Electrostatics3D, AVertexInsertedOnAFaceTakesItsPotentialOrItsCharge) {
  // A cube grounded at its bottom with a vertex inserted in the middle of its top face: the
  // vertex's own label reaches its mesh node, as a fixed potential or as a point charge.
  for (int load = 0; load < 2; ++load) {
    Model model;
    test::meshSolids({geom3d::test::box(0, 0, 0, 10, 10, 10)}, [](double, double, double) { return 0.004; }, model);
    geom3d::UserFace* top = nullptr;
    for (auto* f : model.userModel().faces()) {
      const auto* h = f->hyperEntities.front();
      if (!h->nodes.empty() && std::abs(h->nodes.front()->z - 0.01) < 1e-12) top = f;
    }
    ASSERT_NE(top, nullptr);
    geom3d::UserVertex* tip = model.addFacePoint(*top, 0.005, 0.005, 0.01);
    ASSERT_NE(tip, nullptr);
    tip->setSpacing(0.004, true);
    tip->label = "tip";
    ASSERT_EQ(model.mesh(3), 0);
    test::labelEntities(model, 2, [](const geom3d::MicroNode& n) { return n.z < 1e-9 ? "bottom" : ""; });
    test::labelEntities(model, 3, [](const geom3d::MicroNode&) { return "air"; });
    auto data = std::make_shared<test::Supplier>();
    data->add(3, "air", test::material(2.0));
    data->add(2, "bottom", test::potentialOf(0.0));
    for (int d = 0; d < 2; ++d) data->add(d, "bottom", test::potentialOf(0.0));
    for (auto* e : model.hyperModel().entities<1>())
      if (e->owner && e->owner->dimension == 1 && e->startNode(model.hyperModel().map())->z < 1e-9 &&
          e->endNode(model.hyperModel().map())->z < 1e-9)
        e->owner->label = "bottom";
    for (auto* v : model.hyperModel().entities<0>())
      if (v->owner && v->owner->dimension == 0 && v->nodes.front()->z < 1e-9) v->owner->label = "bottom";
    Label charged;
    charged.charge = constant(2e-12);
    data->add(0, "tip", load == 0 ? test::potentialOf(1.0) : charged);
    auto solver = makeSolverES3D(&model, data, nullptr, 2, kDirect);
    solver->build();
    solver->solve();
    const math::Vector3 u = solver->potential();
    const geom3d::MicroNode& at = *tip->hyperEntities.front()->nodes.front();
    if (load == 0) {
      EXPECT_NEAR(potentialAt(u, at), 1.0, 1e-12);
      // Between its fixed values everywhere, and not merely at the tip.
      std::size_t between = 0;
      for (auto* r : model.hyperModel().entities<3>())
        for (auto v = r->mesh.vertices_begin(); v != r->mesh.vertices_end(); ++v) {
          if (v->index < 0) continue;
          const double x = potentialAt(u, *v->node);
          EXPECT_GE(x, -1e-12);
          EXPECT_LE(x, 1.0 + 1e-12);
          if (x > 1e-6 && x < 1.0 - 1e-6) ++between;
        }
      EXPECT_GT(between, 10u);
    } else {
      // The charge's work on its node is twice the field energy.
      const double work = 2e-12 * potentialAt(u, at);
      EXPECT_GT(work, 0.0);
      EXPECT_NEAR(2 * energy(model, u, [](int) { return 2.0; }), work, 1e-9 * work);
    }
  }
}

}  // namespace
}  // namespace kv::solver
