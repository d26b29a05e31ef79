// The 3D electrostatic solve from end to end: solids made by the kernel, imported through
// STEP, meshed and solved, against the exact fields of spheres.

#include "solver_fixtures.h"

#include "solver3d/math/tet_geometry.h"

#include <gtest/gtest.h>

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

/// Concentric spheres a = 10 mm (1 V) and b = 30 mm (0 V), vacuum between.
SphereRun concentricSpheres(double h, int mode, Model* into = nullptr, math::Vector3* potential = nullptr) {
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
  for (int d = 0; d < 3; ++d) test::labelEntities(model, d, onSphere);
  test::labelEntities(model, 3, [](const geom3d::MicroNode& n) { return test::radius(n) > 0.010 ? "gap" : ""; });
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
  const SphereRun coarse = concentricSpheres(0.0026, kDirect);
  const SphereRun fine = concentricSpheres(0.0013, kDirect);
  RecordProperty("fine_nodes", std::to_string(fine.nodes));
  EXPECT_LT(fine.maxError, 0.02);
  EXPECT_GT(coarse.maxError / fine.maxError, 2.5) << coarse.maxError << " " << fine.maxError;
  // The order of the nodal error over the spacing that the node counts give.
  const double order = std::log(coarse.rmsError / fine.rmsError) /
                       std::log(std::cbrt(static_cast<double>(fine.nodes) / static_cast<double>(coarse.nodes)));
  EXPECT_GT(order, 1.5);
  EXPECT_NEAR(fine.capacitance, exactC, 0.02 * exactC);
  // The energy of the discrete solution lies above the exact one and falls with the spacing.
  EXPECT_GT(coarse.capacitance, fine.capacitance);
  EXPECT_GT(fine.capacitance, exactC);
}

TEST(Electrostatics3D, TheThreeSolutionModesAgree) {
  // The same mesh for every mode: the meshing is deterministic.
  std::vector<math::Vector3> results;
  for (int mode : std::vector<int>{kDirect, kSingleLayer, kDoubleLayer, 3, -1}) {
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

}  // namespace
}  // namespace kv::solver
