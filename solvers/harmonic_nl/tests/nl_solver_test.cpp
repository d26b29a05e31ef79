// The nonlinear AC solver end to end: the linear AC solver's answer through a linear curve,
// the pass count and file of a zero first correction, label loading, and a saturating slab
// against a one-dimensional solution of the same nonlinear phasor equation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "core/numerics/physical_constants.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "solvers/common/skeleton/solver_messages.h"
#include "solvers/harmonic_nl/labels/eddy_nl_labels.h"
#include "solvers/harmonic_nl/tests/nl_fixture.h"

namespace {

using namespace nl_testing;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

// The tolerance is absolute, in the units of the coordinates. The finest mesh size in these tests
// is 0.00025, so 1e-6 absorbs rounding but cannot mistake one node for its neighbour.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }
// Both ends must lie on the line x = v. An edge that merely starts there, such as a horizontal
// side of a rectangle, is not picked.
bool OnX(Point a, Point b, double v) { return Near(a.x, v) && Near(b.x, v); }

TEST(EddyNLSolver, LinearCurveEqualsTheLinearAcSolver) {
  // Coil of given density, a copper conductor of given total current (with its induced
  // currents) and a conducting iron block whose material is a straight curve.
  const double mur = 500;
  // Index 0 holds the linear solver's answer and index 1 the nonlinear one's. The nonlinear solve
  // has to run last, because the statistics read after the loop are those of its solve.
  AcResults results[2];
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "nl" : "linear", 6);
    if (nonlinear) UseNonlinear(c, 50);
    else UseLinear(c, 50);
    c.props.precision = 1;
    // Geometry, mesh sizes and labels are the same in both rounds, so the two meshes number their
    // nodes alike and the results can be compared index by index.
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.008f);
    c.model.Circle(0.03, 0.06, 0.01, 0.003f);
    c.model.Circle(0.03, 0.025, 0.007, 0.002f);
    c.model.Polygon({{0.06, 0.02}, {0.08, 0.02}, {0.08, 0.08}, {0.06, 0.08}}, 0.004f);
    c.model.LabelArea({0.03, 0.06}, "Coil");
    c.model.LabelArea({0.03, 0.025}, "Copper");
    c.model.LabelArea({0.07, 0.05}, "Iron");
    c.model.LabelArea({0.005, 0.005}, "Air");
    c.model.LabelEdges([](Point a, Point b) {
      return (Near(a.x, 0) && Near(b.x, 0)) || (Near(a.x, 0.1) && Near(b.x, 0.1)) || (Near(a.y, 0) && Near(b.y, 0)) || (Near(a.y, 0.1) && Near(b.y, 0.1));
    }, "Outer");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kSource, {1e6f, 30});
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {5.8e7f});
    // The pair is a magnitude and a phase in degrees, as the last check of this test converts it:
    // 100 at -20 degrees is about 93.97 - 34.20i.
    LabelFile::ModeFloats(cu, ItemCode::kAreaSource, 0x1, {100, -20});
    LabelData& iron = c.Block("Iron");
    // A single row gives a straight curve: from B = 0, H = 0 with slope 1 / (mu0 * 500), about
    // 1591.5, it continues without a bend. The linear branch stores the same permeability as a
    // plain pair.
    if (nonlinear) CurveItem(iron, ItemCode::kMaterial, {{0, 0, static_cast<float>(1 / (kMu0 * mur)), 0, 0}});
    else LabelFile::Pair(iron, ItemCode::kMaterial, StoredReluctivityPair(mur));
    LabelFile::Floats(iron, ItemCode::kSecondMaterial, {2e6f});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    results[nonlinear] = SolveAc(c);
  }
  // This has to be fatal, because the loop below uses one index for both result sets.
  ASSERT_EQ(results[0].points.size(), results[1].points.size());
  const double peak = results[0].Peak();
  double worst = 0;
  for (std::size_t i = 0; i < results[0].points.size(); ++i)
    if (results[0].inUse[i]) worst = std::max(worst, std::abs(results[0].Value(i) - results[1].Value(i)));
  EXPECT_GT(peak, 0);
  EXPECT_LT(worst, 1e-6 * peak);
  // The allowance in the loop has a relative part, 1e-5 of the linear value, and an absolute part
  // of 1e-3, so that entries close to zero are not held to a vanishing tolerance.
  ASSERT_EQ(results[0].layer.conductors.size(), results[1].layer.conductors.size());
  for (std::size_t k = 0; k < results[0].layer.conductors.size(); ++k)
    EXPECT_NEAR(results[1].layer.conductors[k], results[0].layer.conductors[k], 1e-5 * std::fabs(results[0].layer.conductors[k]) + 1e-3);
  // The conductor of given current carries it.
  const auto& s = SolverSpaceEddyNL::LastSolveStatistics();
  // One entry is expected although two blocks conduct: the copper has a prescribed total current,
  // while the iron has a conductivity but no current item.
  ASSERT_EQ(s.conductorCurrents.size(), 1u);
  const Complex given(100 * std::cos(-20 * kPi / 180), 100 * std::sin(-20 * kPi / 180));
  EXPECT_LT(std::abs(s.conductorCurrents[0] - given), 1e-4 * 100);
}

TEST(EddyNLSolver, BothAcSolversAtZeroConductivityEqualMagnetostaticsInEitherAxes) {
  // An anisotropic iron ring about the origin beside a coil, without conductivity: at any
  // frequency the real part is the magnetostatic field, node by node. In polar axes the
  // first value of the pair belongs to the radial direction in every solver.
  const auto build = [](SolverCase& c, std::uint16_t materialCode, std::initializer_list<float> source) {
    // The circles at 0.01 and 0.02 bound the ring and the one at 0.06 ends the model. The coil
    // spans x = 0.026 to 0.034, so it touches neither the ring nor the outer boundary and breaks
    // the symmetry about the origin.
    c.model.Circle(0, 0, 0.01, 0.002f);
    c.model.Circle(0, 0, 0.02, 0.002f);
    c.model.Circle(0.03, 0, 0.004, 0.001f);
    c.model.Circle(0, 0, 0.06, 0.006f);
    c.model.LabelArea({0, 0}, "Core");
    c.model.LabelArea({0.015, 0}, "Iron");
    c.model.LabelArea({0.03, 0}, "Coil");
    c.model.LabelArea({0, 0.04}, "Air");
    // Testing one end is enough here: points at distance 0.06 from the origin occur on the
    // outermost circle alone.
    c.model.LabelEdges([](Point a, Point) { return std::fabs(std::hypot(a.x, a.y) - 0.06) < 1e-6; }, "Far");
    LabelFile::Pair(c.Block("Core"), ItemCode::kMaterial, StoredReluctivityPair(1));
    // The two permeabilities, 500 and 20, are far apart, so a solver that swapped the directions
    // or took the wrong axes would miss the comparison clearly.
    LabelFile::Floats(c.Block("Iron"), materialCode,
                      {kv::physics::StoredReluctivity(500), kv::physics::StoredReluctivity(20)});
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kSource, source);
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  };
  struct Case {
    const char* name;
    std::uint16_t materialCode;  // 0 Cartesian, 1 polar axes
    bool nonlinear;
  };
  for (const Case& k : {Case{"cartesian-linear", 0, false}, Case{"polar-linear", 1, false},
                        Case{"cartesian-nl", 0, true}, Case{"polar-nl", 1, true}}) {
    SolverCase ac(std::string("ac-") + k.name, 6);
    if (k.nonlinear) UseNonlinear(ac, 50);
    else UseLinear(ac, 50);
    build(ac, k.materialCode, {1e6f, 0});
    LabelFile::Floats(ac.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    const AcResults r = SolveAc(ac);
    SolverCase ms(std::string("ms-") + k.name, 1);
    // The magnetostatic case takes one source value and, below, three edge values where the AC
    // case takes two and four. The AC phase is zero, so both describe the same real source.
    build(ms, k.materialCode, {1e6f});
    LabelFile::Floats(ms.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    const RawResults s = ms.Solve();
    // Comparing by index relies on both cases being built by the same calls. A different node
    // count would make the loop below meaningless, hence the fatal check.
    ASSERT_EQ(s.layout->NodeCount(), r.layout->NodeCount()) << k.name;
    double scale = 0, worst = 0;
    for (std::size_t i = 0; i < r.points.size(); ++i) {
      if (!r.inUse[i]) continue;
      scale = std::max(scale, std::fabs(s.layers[0].U[i]));
      // A complex value minus a real one is measured by its modulus, so an imaginary part in the
      // AC result counts as an error too, not just a deviation of the real part.
      worst = std::max(worst, std::abs(r.Value(i) - s.layers[0].U[i]));
    }
    EXPECT_GT(scale, 0) << k.name;
    EXPECT_LT(worst / scale, 1e-6) << k.name;
  }
}

TEST(EddyNLSolver, ACurveWithADenormalSlopeIsRefusedWithTheCurvesMessage) {
  SolverCase c("denormal-curve", 6);
  UseNonlinear(c, 50);
  c.model.Polygon({{0, 0}, {0.02, 0}, {0.02, 0.01}, {0, 0.01}}, 0.004f);
  c.model.LabelArea({0.01, 0.005}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  // The slope is positive and not zero, but lies below the smallest normal float, about 1.18e-38.
  // A test for zero or negative slopes alone would let it through.
  CurveItem(c.Block("Steel"), ItemCode::kMaterial, {{0, 0, 3.4e-41f, 0, 0}});
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixed, {0.01f, 0, 0, 0});
  EXPECT_EQ(c.Run(), 0xFFFFFFFFu);
  // The expected text is formatted from the same float literal as the curve's slope, so the
  // comparison covers the label name and the printed value as well as the message.
  EXPECT_EQ(c.errorText, SolverSpace::FormatSolverMessage(SolverSpace::kMsgCurveNotPhysical,
                                                          {kv::base::FormatArg("Steel"), kv::base::FormatArg(3.4e-41f)}));
  EXPECT_FALSE(std::filesystem::exists(c.ResultsPath()));
}

TEST(EddyNLSolver, BothAcSolversFailOnAPotentialBeyondTheFloatRange) {
  // A source density of 3e38 A/m2 in a material of permeability 1e8: the potential, about
  // mu J L^2 / 8 = 5e39, is finite in double but an infinity as the file's float.
  for (bool nonlinear : {false, true}) {
    SolverCase c(nonlinear ? "range-nl" : "range-linear", 6);
    if (nonlinear) UseNonlinear(c, 50);
    else UseLinear(c, 50);
    // The mesh size of 0.25 leaves nodes inside the unit square. They are needed, since the whole
    // rim is held at zero and the overflow can appear only in the interior.
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    c.model.LabelArea({0.5, 0.5}, "Core");
    c.model.LabelEdges([](Point, Point) { return true; }, "Rim");
    LabelData& core = c.Block("Core");
    LabelFile::Pair(core, ItemCode::kMaterial, StoredReluctivityPair(1e8));
    // The density itself still fits a float, whose largest value is about 3.4e38. The input is
    // therefore finite and the range is first exceeded by the computed potential.
    LabelFile::Floats(core, ItemCode::kSource, {3e38f, 0});
    LabelFile::Floats(c.Edge("Rim"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    EXPECT_EQ(c.Run(), 0xFFFFFFFFu) << nonlinear;
    EXPECT_EQ(c.errorMessage, SolverSpace::kMsgNonFinite) << nonlinear << ": " << c.errorText;
    EXPECT_FALSE(std::filesystem::exists(c.ResultsPath())) << nonlinear;
  }
}

TEST(EddyNLSolver, AcConductionEqualsTheLinearAcSolverAndTheLayeredCapacitor) {
  // A lossy two-layer capacitor, the upper layer's permittivity given as a (constant) curve:
  // exact at the nodes for both solvers.
  const double U = 100, f = 1e3, d1 = 0.002, d2 = 0.003, s1 = 1e-6, e1 = 4, s2 = 2e-5, e2 = 10;
  const double eps0 = kv::physics::kEpsilon0;
  // The angular frequency comes from the solver's own function with a float argument, so the exact
  // solution and the solve share the same rounded value.
  const double w = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  // Each layer has the complex admittivity sigma + i w eps, and its impedance per area is d / y.
  // The layers are in series, so the interface takes the lower layer's share of the voltage: about
  // 93.0 - 1.3i of 100, most of the drop falling across the poorly conducting lower layer.
  const Complex y1(s1, w * e1 * eps0), y2(s2, w * e2 * eps0);
  const Complex vMid = U * (d1 / y1) / (d1 / y1 + d2 / y2);
  AcResults results[2];
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "cap-nl" : "cap-linear", 8);
    if (nonlinear) UseNonlinear(c, static_cast<float>(f));
    else UseLinear(c, static_cast<float>(f));
    // The outline has corners at height d1 so that the interface edge ends on existing points. The
    // exact potential is linear in each layer with a kink at d1, and nodes on that line let the
    // mesh follow it.
    c.model.Polygon({{0, 0}, {0.01, 0}, {0.01, d1}, {0.01, d1 + d2}, {0, d1 + d2}, {0, d1}}, 0.001f);
    c.model.Edge({0, d1}, {0.01, d1}, 0.001f);
    c.model.LabelArea({0.005, d1 / 2}, "Low");
    c.model.LabelArea({0.005, d1 + d2 / 2}, "High");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Ground");
    c.model.LabelEdges([&](Point a, Point b) { return Near(a.y, d1 + d2) && Near(b.y, d1 + d2); }, "Plate");
    LabelData& low = c.Block("Low");
    LabelFile::Pair(low, ItemCode::kMaterial, StoredPermittivityPair(e1));
    LabelFile::Floats(low, ItemCode::kSecondMaterial, {static_cast<float>(s1), static_cast<float>(s1)});
    LabelData& high = c.Block("High");
    // In this curve the second number is the permittivity itself and the third its slope. Slope
    // zero keeps it constant, unlike the magnetic curves, where the second number is H.
    if (nonlinear) CurveItem(high, ItemCode::kMaterial, {{0, kv::physics::StoredPermittivity(e2), 0, 0, 0}});
    else LabelFile::Pair(high, ItemCode::kMaterial, StoredPermittivityPair(e2));
    LabelFile::Floats(high, ItemCode::kSecondMaterial, {static_cast<float>(s2), static_cast<float>(s2)});
    LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    LabelFile::Floats(c.Edge("Plate"), ItemCode::kEdgeFixed, {static_cast<float>(U), 0, 0, 0});
    results[nonlinear] = SolveAc(c);
    double worst = 0;
    const AcResults& r = results[nonlinear];
    for (std::size_t i = 0; i < r.points.size(); ++i) {
      if (!r.inUse[i]) continue;
      const double y = r.points[i].y;
      // Both branches give vMid at y = d1, so it does not matter on which side rounding places an
      // interface node.
      const Complex exact = y <= d1 ? vMid * (y / d1) : vMid + (U - vMid) * ((y - d1) / d2);
      worst = std::max(worst, std::abs(r.Value(i) - exact));
    }
    EXPECT_LT(worst / U, 1e-6) << nonlinear;
  }
  // Linear: the second correction is what the first pass's interface iteration left (its
  // equation tolerance), the third at most round-off.
  EXPECT_LE(SolverSpaceEddyNL::LastSolveStatistics().passes, 3);
}

TEST(EddyNLSolver, ZeroFirstCorrectionRunsOnePassAndWritesTheFile) {
  SolverCase c("zero", 6);
  UseNonlinear(c, 50);
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Iron");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Wall");
  // The curve really bends, its slope rising from 1000 to 5000 at B = 1, but with no source and a
  // wall at zero the solution never leaves the origin.
  CurveItem(c.Block("Iron"), ItemCode::kMaterial, {{0, 0, 1000, 0, 0}, {1, 1000, 5000, 0, 0}});
  LabelFile::Floats(c.Edge("Wall"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  // Taken before the solve, so that the file's stamp can be bounded from below. The check allows
  // equality because both may fall on the same tick.
  const std::int32_t before = kv::post::CurrentResultsTimeStamp();
  const AcResults r = SolveAc(c);
  const auto& s = SolverSpaceEddyNL::LastSolveStatistics();
  EXPECT_EQ(s.passes, 1);
  ASSERT_EQ(s.loadNorms.size(), 1u);
  EXPECT_EQ(s.loadNorms[0], 0);
  EXPECT_EQ(s.corrections[0], 0);
  EXPECT_EQ(r.Peak(), 0);
  EXPECT_EQ(r.header.layerCount, 0);
  EXPECT_GE(r.header.timeStamp, before);
}

TEST(EddyNLLabels, CurveMaterialIsKeptAndSourceCurveSetsItsFlag) {
  using SolverSpaceEddyNL::AcBlockFlagNL::kSourceCurve;
  struct Case {
    const char* name;
    bool sourceCurve, then65;
    bool expected;
  };
  // A source item given as a curve sets the flag, a plain one clears it; code 65 after it
  // leaves it as it was.
  const Case cases[] = {{"curve", true, false, true}, {"plain", false, false, false}, {"curve+65", true, true, true}, {"plain+65", false, true, false}};
  for (const Case& k : cases) {
    LabelData label;
    CurveItem(label, ItemCode::kMaterial, {{0, 0, 800, 0, 0}});
    if (k.sourceCurve) CurveItem(label, ItemCode::kSource, {{0, 1e6f, 0, 0, 0}});
    else LabelFile::Floats(label, ItemCode::kSource, {1e6f, 0});
    if (k.then65) LabelFile::ModeFloats(label, ItemCode::kAreaSource, 0, {5, 0});
    SolverSpaceEddyNL::AcBlockLabelRecordNL r;
    // Starting from the opposite of the expected flag forces the loader to write it; a loader that
    // left the flag alone would fail in all four cases.
    r.flags = k.expected ? 0 : kSourceCurve;  // the previous value must not survive a 20
    SolverSpaceEddyNL::LoadEddyNLBlockLabel(r, label, 6);
    EXPECT_EQ((r.flags & kSourceCurve) != 0, k.expected) << k.name;
    EXPECT_TRUE(r.HasCurve()) << k.name;
    // With a table present the constant stays zero, so the curve is the record's sole source of
    // the material.
    EXPECT_EQ(r.material[0], 0) << k.name;
    // The linear solver's record drops the table.
    SolverSpaceEddy::AcBlockLabelRecord linear;
    SolverSpaceEddy::LoadEddyBlockLabel(linear, label, 6);
    EXPECT_EQ(linear.flags & kSourceCurve, 0) << k.name;
  }
  // Code 65 alone leaves a set flag set.
  LabelData only65;
  LabelFile::ModeFloats(only65, ItemCode::kAreaSource, 0, {5, 0});
  SolverSpaceEddyNL::AcBlockLabelRecordNL r;
  // Here the flag starts set and no source item follows, so it must survive. Together with the
  // cases above this separates the source item, which decides the flag, from code 65, which does
  // not touch it.
  r.flags = kSourceCurve;
  SolverSpaceEddyNL::LoadEddyNLBlockLabel(r, only65, 6);
  EXPECT_NE(r.flags & kSourceCurve, 0);
}

TEST(EddyNLSolver, SaturatingSlabMatchesTheOneDimensionalSolution) {
  const double sigma = 2e6, f = 50, L = 0.03, H = 0.001;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const CurveTable curve = SteelCurve();
  for (const double A0 : {1e-4, 4e-3}) {  // near-linear and deeply saturated at the surface
    // The reference depends on the amplitude but not on the mesh, so it is computed once and
    // serves both sizes. The slab's long sides carry no label, which leaves a field that varies
    // with x alone.
    const std::vector<Complex> ref = OneDimensionalReference(curve, L, 6000, omega, sigma, A0, 0, false);
    const auto exact = [&](double x) { return InterpolateReference(ref, L, x); };
    double errors[2];
    // The second size is half the first, so an observed order above 1.5 means the error falls by a
    // factor of more than 2.83: from 0.001 to below about 0.00035.
    const double sizes[2] = {0.0005, 0.00025};
    int passes = 0;
    for (int i = 0; i < 2; ++i) {
      SolverCase c("slab", 6);
      UseNonlinear(c, static_cast<float>(f));
      c.props.precision = 1;
      c.model.Polygon({{0, 0}, {L, 0}, {L, H}, {0, H}}, static_cast<float>(sizes[i]));
      c.model.LabelArea({L / 2, H / 2}, "Steel");
      c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Driven");
      c.model.LabelEdges([&](Point a, Point b) { return OnX(a, b, L); }, "Far");
      LabelData& steel = c.Block("Steel");
      CurveItem(steel, ItemCode::kMaterial, curve);
      LabelFile::Floats(steel, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
      LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {static_cast<float>(A0), 0, 0, 0});
      LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
      const AcResults r = SolveAc(c);
      // Overwritten in each round, so the count printed and checked after the loop belongs to the
      // finer mesh.
      passes = SolverSpaceEddyNL::LastSolveStatistics().passes;
      // Root mean square over the nodes (the largest nodal error, near the driven corners,
      // against a looser bound).
      const NodeErrors e = ErrorsAgainst(r, [&](Point p) { return exact(p.x); });
      errors[i] = e.rms / A0;
      EXPECT_LT(e.worst / A0, 0.01) << A0;
    }
    std::printf("slab A0 %.3g: relative rms errors %.3g, %.3g, %d passes\n", A0, errors[0], errors[1], passes);
    EXPECT_LT(errors[0], 0.002) << A0;
    EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5) << A0;
    if (A0 > 1e-3) {
      EXPECT_GT(passes, 3);  // saturation needs Newton passes
    }
  }
}

}  // namespace

namespace {

TEST(EddyNLSolver, EquipotentialEdgesShareOneValue) {
  // The outline of an iron block is an equipotential contour: every node on it takes one
  // value, which the coil beside it makes non-zero.
  SolverCase c("tied", 6);
  UseNonlinear(c, 50);
  c.props.precision = 1;
  c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.01f);
  c.model.Polygon({{0.06, 0.03}, {0.08, 0.03}, {0.08, 0.07}, {0.06, 0.07}}, 0.004f);
  c.model.Circle(0.03, 0.05, 0.01, 0.003f);
  c.model.LabelArea({0.03, 0.05}, "Coil");
  c.model.LabelArea({0.07, 0.05}, "Iron");
  c.model.LabelArea({0.005, 0.005}, "Air");
  // The closed rectangle is widened by 1e-7 so that rounded corner coordinates still count. It
  // also accepts interior points, which is harmless for labelling because the outline is the one
  // piece of model geometry inside it.
  const auto onBlock = [](Point p) {
    return p.x > 0.06 - 1e-7 && p.x < 0.08 + 1e-7 && p.y > 0.03 - 1e-7 && p.y < 0.07 + 1e-7;
  };
  c.model.LabelEdges([&](Point a, Point b) { return onBlock(a) && onBlock(b); }, "Tied");
  // Zero is imposed on the sides x = 0 and y = 0, which fixes the level of the potential. The
  // sides x = 0.1 and y = 0.1 stay without a label.
  c.model.LabelEdges([](Point a, Point b) { return (Near(a.x, 0) && Near(b.x, 0)) || (Near(a.y, 0) && Near(b.y, 0)); }, "Outer");
  LabelData& coil = c.Block("Coil");
  LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(coil, ItemCode::kSource, {1e7f, 0});
  const float nu = static_cast<float>(1 / (kMu0 * 1000));
  // The slope is that of relative permeability 1000 up to 0.01 and 50 times steeper beyond,
  // equivalent to 20. The second row starts at 0.01 * nu, so H is continuous at the bend.
  CurveItem(c.Block("Iron"), ItemCode::kMaterial, {{0, 0, nu, 0, 0}, {0.01f, 0.01f * nu, 50 * nu, 0, 0}});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Tied"), ItemCode::kEdgeTie, {});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  const AcResults r = SolveAc(c);
  Complex first;
  bool seen = false;
  double spread = 0;
  for (std::size_t i = 0; i < r.points.size(); ++i) {
    const Point p = r.points[i];
    // The rectangle test is needed beside the four line tests: a node at (0.06, 0.09) lies on the
    // line x = 0.06 but above the block.
    const bool onOutline = onBlock(p) && (Near(p.x, 0.06) || Near(p.x, 0.08) || Near(p.y, 0.03) || Near(p.y, 0.07));
    if (!r.inUse[i] || !onOutline) continue;
    if (!seen) first = r.Value(i);
    seen = true;
    spread = std::max(spread, std::abs(r.Value(i) - first));
  }
  // Without a node on the outline the spread would stay zero and the last check would pass without
  // having compared anything.
  ASSERT_TRUE(seen);
  EXPECT_GT(std::abs(first), 1e-3 * r.Peak());
  // Exact equality is intended: the tied nodes must carry the identical stored value, not values
  // that agree to a tolerance.
  EXPECT_EQ(spread, 0);
}

}  // namespace
