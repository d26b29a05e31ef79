// The integral pane's rows on solved cases with known answers: the capacitance of concentric
// spheres from the gap's energy and from the conductor's flux, and the net force on a sphere
// in a uniform field.

#include "plot3d/tests/solved_spheres.h"

#include "plot3d/gui/panes.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <numbers>

#include "platform/gui/testing/offscreen_application.h"
#include "res/kelvane.h"

namespace kv::plot3d {
namespace {

QApplication& App() {
  QApplication& app = kv::gui::testing::OffscreenApplication();
  kv::res::kelvane::RegisterAsProgram();
  return app;
}

void Pump() {
  for (int k = 0; k < 5; ++k) QApplication::processEvents();
}

/// The integral pane over a solved case, refilled after each selection.
struct IntegralPane {
  explicit IntegralPane(PlotContext& c) : context(c) {
    controller.setContext(&context);
    pane.resize(320, 480);
    pane.show();
    pane.SetController(&controller);
  }
  void selectOnly(const std::string& region) {
    context.deselectAll();
    for (auto& r : context.regions)
      if (r.name == region) r.select(context, true);
    pane.PostRefresh(false, 0);
    Pump();
  }
  double value(unsigned data) {
    ui::PropertyItem* item = pane.Grid().FindItemByData(data);
    EXPECT_NE(item, nullptr) << data;
    return item ? static_cast<double>(ui::GetPropertyFloat(*item)) : 0.0;
  }
  PlotContext& context;
  QApplication& app = App();
  IntegralPaneController controller;
  ui::CPropertiesPane pane;
};

constexpr unsigned kFluxRow = 5, kEDRow = 11, kEnergyRow = 12, kForceLengthRow = 34049;

TEST(IntegralPane, TheConcentricSpheresCapacitanceFromTheGapsEnergyAndTheConductorsFlux) {
  const double h = 0.0009;
  auto spheres = test::concentricSpheres(h, 3 * h);
  IntegralPane integral(*spheres->context);
  const double c = test::spheresCapacitance();
  // The gap at 1 V: C = 2 W. The mesh's energy lies above the exact one and within 2 %.
  integral.selectOnly("gap");
  const double fromEnergy = 2 * integral.value(kEnergyRow);
  EXPECT_NEAR(fromEnergy, c, 0.02 * c);
  EXPECT_GT(fromEnergy, c);
  // The volume integral of E.D beside it, twice the energy, with its own caption.
  EXPECT_NEAR(integral.value(kEDRow), fromEnergy, 1e-6 * c);
  ui::PropertyItem* ed = integral.pane.Grid().FindItemByData(kEDRow);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->Name(), "Volume integral of E·D, J");
  // The conductor: C = Q / 1 V, the flux through its wall from the gap; the charge of the
  // solved system, which is 2 W / U^2 of the same mesh.
  integral.selectOnly("core");
  const double fromFlux = integral.value(kFluxRow);
  EXPECT_NEAR(fromFlux, c, 0.02 * c);
  EXPECT_GT(fromFlux, c);
  EXPECT_NEAR(fromFlux, fromEnergy, 0.005 * c);
}

TEST(IntegralPane, TheNetForceOnASphereInAUniformFieldVanishes) {
  // The pull of the field on one half of a conductor at E = 3 E0 cos(theta) on its wall:
  // the integral of eps E^2 / 2 n_z over the hemisphere, 9/4 pi eps E0^2 R^2. The halves'
  // pulls cancel; the dielectric ball's (the field 3 eps_r / (eps_r + 2) E0 cos(theta) outside
  // its poles) likewise.
  const double e0 = 100.0, r = 0.010;
  const double halfPull = 9.0 / 4 * std::numbers::pi * test::kEps0 * e0 * e0 * r * r;
  struct Case {
    const char* name;
    std::unique_ptr<test::SolvedCase> (*make)();
  };
  for (const Case& k : {Case{"floating conductor", test::floatingSphere}, Case{"dielectric", test::dielectricSphere}}) {
    auto sphere = k.make();
    IntegralPane integral(*sphere->context);
    integral.selectOnly("ball");
    EXPECT_EQ(integral.controller.results().faceCount, 1u) << k.name;
    const auto& f = integral.controller.results().force;
    EXPECT_LT(std::hypot(f[0], f[1], f[2]), 0.05 * halfPull) << k.name;
    EXPECT_NEAR(integral.value(kForceLengthRow), std::hypot(f[0], f[1], f[2]), 1e-6 * halfPull) << k.name;
    // Uncharged: no net flux out of the ball.
    EXPECT_NEAR(integral.value(kFluxRow), 0.0, 0.05 * test::kEps0 * 3 * e0 * 2 * std::numbers::pi * r * r) << k.name;
  }
}

}  // namespace
}  // namespace kv::plot3d
