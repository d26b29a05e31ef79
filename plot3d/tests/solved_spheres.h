#pragma once
// The solved cases the 3D results are checked on: concentric spheres (a = 10 mm at 1 V inside
// b = 30 mm at 0 V, vacuum between; the inner ball is a conductor outside the field domain)
// and a dielectric or a floating conducting sphere (radius 10 mm) in the uniform field of two
// plates 100 mm apart at +-5 V; each with its plotting context built as the results window builds it.

#include "plot3d/context/plot_context.h"
#include "solver3d/tests/solver_fixtures.h"

#include <cmath>
#include <memory>
#include <numbers>

namespace kv::plot3d::test {

inline constexpr double kEps0 = 8.854187817e-12;
inline constexpr double kA = 0.010, kB = 0.030;

/// The exact potential of the spheres at radius r and the field E = -grad U.
inline double spheresPotential(double r) {
  r = std::clamp(r, kA, kB);
  return (1 / r - 1 / kB) / (1 / kA - 1 / kB);
}
inline std::array<double, 3> spheresField(double x, double y, double z) {
  const double r = std::sqrt(x * x + y * y + z * z);
  const double d = 1 / (r * r * (1 / kA - 1 / kB));
  return {d * x / r, d * y / r, d * z / r};
}
inline double spheresCapacitance() { return 4 * std::numbers::pi * kEps0 * kA * kB / (kB - kA); }

struct SolvedCase {
  std::shared_ptr<geom3d::Model> model = std::make_shared<geom3d::Model>();
  std::shared_ptr<solver::test::Supplier> data = std::make_shared<solver::test::Supplier>();
  solver::Solution solution;
  std::unique_ptr<PlotContext> context;
  double spacing = 0;

  void solve(int mode = solver::kDirect) {
    auto solver = solver::makeSolverES3D(model.get(), data, nullptr, 2, mode);
    solver->build();
    solver->solve();
    solution.potential = solver->potential();
    solution.field = solver->field();
    context = std::make_unique<PlotContext>(model, &solution, data, 0);
    context->markDomain();
    context->buildEntityGrids();
    context->buildRegionGrids();
  }
};

/// Spacing h at the inner sphere, outer at the outer one. With emptyCore the core has no
/// label and, meshed again with the labels as a user's model is, no tetrahedra.
inline std::unique_ptr<SolvedCase> concentricSpheres(double h, double outer, bool emptyCore = false) {
  auto c = std::make_unique<SolvedCase>();
  c->spacing = outer;
  solver::test::meshSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 10)},
                           [h, outer](double x, double y, double z) { return std::hypot(x, y, z) < 15 ? h : outer; },
                           *c->model);
  auto onSphere = [](const geom3d::MicroNode& n) {
    const double r = solver::test::radius(n);
    return std::abs(r - kA) < 1e-4 ? "inner" : std::abs(r - kB) < 1e-4 ? "outer" : "";
  };
  for (int d = 0; d < 3; ++d) solver::test::labelEntities(*c->model, d, onSphere);
  solver::test::labelEntities(*c->model, 3,
                              [emptyCore](const geom3d::MicroNode& n) {
                                return solver::test::radius(n) > kA ? "gap" : emptyCore ? "" : "core";
                              });
  if (emptyCore) {
    c->model->clearMesh();
    EXPECT_EQ(c->model->mesh(3), 0);
  }
  for (int d = 0; d < 3; ++d) {
    c->data->add(d, "inner", solver::test::potentialOf(1.0));
    c->data->add(d, "outer", solver::test::potentialOf(0.0));
  }
  c->data->add(3, "gap", solver::test::material(kEps0));
  c->data->add(3, "core", solver::test::material(0.0));
  c->solve();
  return c;
}

/// A sphere of radius 10 mm in the uniform field E0 = 100 V/m along -z of two plates 100 mm
/// apart at +-5 V: a dielectric ball, or with \p floatingWall a conductor floating on its wall.
/// Spacing 1.5 mm at the ball and 8 mm at the box's corners, or with \p uniform > 0 that
/// spacing everywhere, solved in the given mode.
inline std::unique_ptr<SolvedCase> sphereBetweenPlates(double ballPermittivity, bool floatingWall, double uniform = 0,
                                                       int mode = solver::kDirect) {
  auto c = std::make_unique<SolvedCase>();
  c->spacing = uniform > 0 ? uniform : 0.0015;
  solver::test::meshSolids({geom3d::test::box(-50, -50, -50, 100, 100, 100), kernel::makeSphere({0, 0, 0}, 10)},
                           [uniform](double x, double y, double z) {
                             return uniform > 0 ? uniform : std::hypot(x, y, z) < 15 ? 0.0015 : 0.008;
                           },
                           *c->model);
  auto where = [](const geom3d::MicroNode& n) {
    if (std::abs(n.z - 0.05) < 1e-9 && std::abs(n.x) < 0.0499 && std::abs(n.y) < 0.0499) return "top";
    if (std::abs(n.z + 0.05) < 1e-9 && std::abs(n.x) < 0.0499 && std::abs(n.y) < 0.0499) return "bottom";
    return "";
  };
  solver::test::labelEntities(*c->model, 2, where);
  if (floatingWall) {
    for (int d = 0; d < 3; ++d) {
      solver::test::labelEntities(*c->model, d, [](const geom3d::MicroNode& n) {
        return std::abs(solver::test::radius(n) - 0.010) < 1e-4 ? "wall" : "";
      });
      c->data->add(d, "wall", solver::test::floating());
    }
  }
  solver::test::labelEntities(*c->model, 3,
                              [](const geom3d::MicroNode& n) { return solver::test::radius(n) < 0.010 ? "ball" : "air"; });
  c->data->add(2, "top", solver::test::potentialOf(5.0));
  c->data->add(2, "bottom", solver::test::potentialOf(-5.0));
  c->data->add(3, "air", solver::test::material(kEps0));
  c->data->add(3, "ball", solver::test::material(ballPermittivity));
  c->solve(mode);
  return c;
}

/// eps_r 4: inside the ball the field is 3 / (eps_r + 2) E0 = E0 / 2.
inline std::unique_ptr<SolvedCase> dielectricSphere() { return sphereBetweenPlates(4 * kEps0, false); }

/// An uncharged conductor (outside the field domain) floating at 0 V by symmetry; the field
/// at its poles is 3 E0.
inline std::unique_ptr<SolvedCase> floatingSphere() { return sphereBetweenPlates(0.0, true); }

}  // namespace kv::plot3d::test
