// Label items as the data side stores them (constants, linear functions and formulas of x
// and y, temperature differences with a unit suffix), and the prescribed displacement of a
// vertex where Cartesian and polar edge fixings meet.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "data/kinds/item_codes.h"
#include "data/records/label_data.h"
#include "data/records/label_records.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/stress/solver/stress_solver.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace {

using namespace stress_testing;
using kv::post::Vec2d;
using solver_testing::LabelFile;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }
bool OnY(Point a, Point b, double y) { return Near(a.y, y) && Near(b.y, y); }

constexpr float kE = 2e11f, kNu = 0.3f;

void SetFormula(DataItemSingleRW<float>& item, const std::string& text) {
  item.formula = text;
  item.tag |= kTagFormula;
}

/// A 2 x 1 bar on [0, 2] x [lift, lift + 1], fixed in x at its left end and, in plane
/// problems, pinned in y at its lower left corner to pinY (axisymmetric: only the axial
/// fixing). The loaded end's edges carry the label "Right" when asked; the block label
/// "Steel" gets isotropic constants unless the caller writes it.
struct BarOptions {
  int geometry = 0;
  double lift = 0;
  bool loadedEnd = false;
  bool ownBlock = false;
  float pinY = 0;
};
void Bar(StressCase& c, const BarOptions& o = {}) {
  const double y0 = o.lift, y1 = o.lift + 1;
  c.model.Polygon({{0, y0}, {2, y0}, {2, y1}, {0, y1}}, 0.25f);
  c.model.LabelArea({1, y0 + 0.5}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  if (o.loadedEnd) c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 2); }, "Right");
  if (!o.ownBlock) StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  if (o.geometry == 0) {
    c.model.LabelNode({0, y0}, "Pin");
    LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {o.pinY});
  }
}

TEST(StressItems, FormulaFormsOfTheLoadsAsTheDataSideStoresThem) {
  const double sigma = 1e8;
  auto tension = [&](Point p) { return Vec2d{sigma * p.x / kE, -kNu * sigma * p.y / kE}; };
  {
    // A traction given as a formula of x, evaluated at the loaded end x = 2.
    StressCase c("traction_formula");
    Bar(c, {.loadedEnd = true});
    EdgeDataSA right;
    SetFormula(right.surfaceForce.parts[0], "5e7*x");
    right.StoreToLabel(c.Edge("Right"));
    EXPECT_LT(c.SolveStress().MaxError(tension), 1e-6 * sigma * 2 / kE);
  }
  {
    // A pressure given as a formula of y that is constant on the loaded end: a pull of sigma.
    StressCase c("pressure_formula");
    Bar(c, {.loadedEnd = true});
    EdgeDataSA right;
    SetFormula(right.pressure, "-1e8+0*y");
    right.StoreToLabel(c.Edge("Right"));
    EXPECT_LT(c.SolveStress().MaxError(tension), 1e-6 * sigma * 2 / kE);
  }
  {
    // A point force given as a formula at its node equals the same constant force.
    double tip[2][2];
    for (int form = 0; form < 2; ++form) {
      StressCase c(form ? "force_formula" : "force_constant");
      Bar(c);
      c.model.LabelNode({2, 1}, "Tip");
      VertexDataSA tipLabel;
      if (form) SetFormula(tipLabel.pointForce.parts[1], "-1e5*x*y");  // -2e5 at (2, 1)
      else tipLabel.pointForce.parts[1].constant = -2e5f;
      tipLabel.StoreToLabel(c.Vertex("Tip"));
      const StressRaw r = c.SolveStress();
      const Vec2d u = r.layer.D[r.NearestNode({2, 1})];
      tip[form][0] = u.x, tip[form][1] = u.y;
    }
    EXPECT_LT(tip[0][1], 0);
    EXPECT_NEAR(tip[1][0], tip[0][0], 1e-6 * std::fabs(tip[0][1]));
    EXPECT_NEAR(tip[1][1], tip[0][1], 1e-6 * std::fabs(tip[0][1]));
  }
  {
    // A body force component given as a formula equals its linear gradient form.
    std::vector<Vec2d> u[2];
    for (int form = 0; form < 2; ++form) {
      StressCase c(form ? "body_formula" : "body_linear");
      Bar(c, {.ownBlock = true});
      const std::vector<float> p = Isotropic(kE, kNu);
      if (form) {
        BlockDataSA steel;
        std::copy(p.begin(), p.end(), steel.elasticity);
        SetFormula(steel.bodyForce.parts[1], "3e5+5e5*x-2e6*y");
        steel.StoreToLabel(c.Block("Steel"), true);
      } else {
        // The gradient form: constants of x and y, then a of x and y, then b of x and y.
        LabelData& label = c.Block("Steel");
        StressCase::Constants(label, p);
        LabelFile::Floats(label, ItemCode::kBodyForce, {0, 3e5f, 0, 5e5f, 0, -2e6f});
      }
      u[form] = c.SolveStress().layer.D;
    }
    double diff = 0, scale = 0;
    for (std::size_t i = 0; i < u[0].size(); ++i) {
      diff = std::max(diff, std::hypot(u[0][i].x - u[1][i].x, u[0][i].y - u[1][i].y));
      scale = std::max(scale, std::hypot(u[0][i].x, u[0][i].y));
    }
    EXPECT_GT(scale, 0);
    EXPECT_LT(diff, 1e-5 * scale);
  }
  {
    // Free thermal expansion with the temperature difference as a formula in Fahrenheit:
    // 144 F is 80 K; plane and axisymmetric.
    const double alpha = 1.2e-5, e = alpha * 80;
    for (int g : {0, 1}) {
      StressCase c(g ? "thermal_f_axi" : "thermal_f", g);
      Bar(c, {.geometry = g, .lift = 1, .ownBlock = true, .pinY = static_cast<float>(e)});
      BlockDataSA steel;
      const std::vector<float> p = Isotropic(kE, kNu);
      std::copy(p.begin(), p.end(), steel.elasticity);
      for (float& a : steel.thermalStrain.c) a = static_cast<float>(alpha);
      SetFormula(steel.thermalStrain.temperatures[0], "100+44");
      steel.thermalStrain.temperatures[0].unit = 2;
      steel.StoreToLabel(c.Block("Steel"), true);
      const StressRaw r = c.SolveStress();
      EXPECT_LT(r.MaxError([&](Point q) { return Vec2d{e * q.x, e * q.y}; }), 1e-6 * e) << "class " << g;
    }
  }
}

TEST(StressSupports, AVertexWhereCartesianAndPolarFixingsMeet) {
  // Each row: a square, the codes and values of two fixed edges meeting at a corner, and the
  // displacement the corner takes.
  struct Row {
    const char* what;
    double x0, y0;         // lower left corner of the unit square
    int codeLeft, codeBottom;
    float left, bottom;
    Point corner;
    Vec2d expected;
    bool fixedX = true, fixedY = true;  ///< components the corner fixes
  };
  const double r2 = std::sqrt(0.5);
  const Row rows[] = {
      // Off the axes: half the sum of (X, 0) and (R, 0) turned into Cartesian components.
      {"fixed x meets fixed radial off the axes", 1, 1, 150, 152, 2e-4f, 1e-4f, {1, 1},
       {0.5 * (2e-4 + 1e-4 * r2), 0.5 * (1e-4 * r2)}},
      // On the x axis: the tangential value counts with y, the x value with x.
      {"fixed x meets fixed tangential on the x axis", 1, 0, 150, 153, 2e-4f, 1e-4f, {1, 0}, {2e-4, 1e-4}},
      // On the x axis: radial and Cartesian x values are averaged, y stays free.
      {"fixed x meets fixed radial on the x axis", 1, 0, 150, 152, 2e-4f, 1e-4f, {1, 0}, {1.5e-4, 0}, true, false},
      // On the y axis (x = 0): the radial value counts with y.
      {"fixed y meets fixed radial on the y axis", 0, 1, 151, 152, 3e-4f, 1e-4f, {0, 1}, {0, 2e-4}, false, true},
  };
  for (const Row& row : rows) {
    StressCase c("meet");
    const double x0 = row.x0, y0 = row.y0;
    c.model.Polygon({{x0, y0}, {x0 + 1, y0}, {x0 + 1, y0 + 1}, {x0, y0 + 1}}, 0.25f);
    c.model.LabelArea({x0 + 0.5, y0 + 0.5}, "Steel");
    c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, x0); }, "Left");
    c.model.LabelEdges([&](Point a, Point b) { return OnY(a, b, y0); }, "Bottom");
    c.model.LabelNode({x0 + 1, y0 + 1}, "Far");
    StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
    LabelFile::Floats(c.Edge("Left"), static_cast<std::uint16_t>(row.codeLeft), {row.left, 0, 0});
    LabelFile::Floats(c.Edge("Bottom"), static_cast<std::uint16_t>(row.codeBottom), {row.bottom, 0, 0});
    LabelData& far = c.Vertex("Far");
    LabelFile::Floats(far, ItemCode::kVertexFixedX, {0});
    LabelFile::Floats(far, ItemCode::kVertexFixedY, {0});
    const StressRaw r = c.SolveStress();
    const Vec2d u = r.layer.D[r.NearestNode(row.corner)];
    if (row.fixedX) {
      EXPECT_NEAR(u.x, row.expected.x, 1e-9) << row.what;
    }
    if (row.fixedY) {
      EXPECT_NEAR(u.y, row.expected.y, 1e-9) << row.what;
    }
  }
}

TEST(StressSolveDialog, TheEquationSolverReportsItsIterations) {
  StressCase c("dialog");
  Bar(c, {.loadedEnd = true});
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
  c.Prepare();
  solver_testing::OpenProblem problem(c.ProblemPath());
  problem.Doc().SetSolving(true);
  ASSERT_EQ(SolverSpaceStress::SolveProblem(problem.Doc(), problem.Dialog()), 0u);
  problem.Doc().SetSolving(false);
  const SolveDialog& dialog = problem.Dialog();
  EXPECT_EQ(dialog.GetPhase(), 7);
  EXPECT_GE(dialog.GetIteration(), 2);
  EXPECT_GE(dialog.GetIterationEstimate(), 1);
}

}  // namespace
