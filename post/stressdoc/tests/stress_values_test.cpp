// Elastic coefficients, label records and local values of the stress postprocessor as pure
// functions: the formulations' stiffness against the textbook forms, orthotropy and strength
// flags, the equivalent stresses and the strength criteria, polar frames and the out-of-plane
// values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "data/kinds/item_codes.h"
#include "post/stressdoc/stress_labels.h"
#include "post/stressdoc/stress_values.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using namespace DavuZaduzStress;

constexpr float kE = 2e11f, kNu = 0.3f;

// The seven slots are three moduli, three Poisson ratios and one shear modulus. The record comes
// back already prepared, so a test that then edits elastic, limits, alpha or flags has to call
// PrepareElasticity again before the derived coefficients and flags follow.
StressBlockRecord Isotropic(StressFormulation f, bool orthotropicForm = false) {
  StressBlockRecord r;
  const float G = kE / (2 * (1 + kNu));
  const float e[7] = {kE, kE, kE, kNu, kNu, kNu, G};
  std::memcpy(r.elastic, e, sizeof e);
  r.flags = BlockFlags::kElastic | (orthotropicForm ? BlockFlags::kOrthotropicForm : 0);
  PrepareElasticity(f, r);
  return r;
}

TEST(StressElasticity, IsotropicStiffnessOfEachFormulation) {
  const double E = kE, nu = kNu;
  const StressBlockRecord ps = Isotropic({0, false});
  EXPECT_NEAR(ps.D11, E / (1 - nu * nu), 1e-6 * E);
  EXPECT_NEAR(ps.D12, nu * E / (1 - nu * nu), 1e-6 * E);
  EXPECT_NEAR(ps.D22, ps.D11, 1e-6 * E);
  // cx is about -1.5e-12, so its tolerance scales with nu / E; one scaled with E would let a wrong
  // value through.
  EXPECT_NEAR(ps.cx, -nu / E, 1e-6 * nu / E);
  // Plane strain and the axisymmetric case keep the third direction, so they share one set of
  // coefficients: l = 6e10 / 0.52 = 1.154e11 and D11 = l + 1.538e11 = 2.692e11.
  for (StressFormulation f : {StressFormulation{0, true}, StressFormulation{1, false}}) {
    const StressBlockRecord r = Isotropic(f);
    const double l = E * nu / ((1 + nu) * (1 - 2 * nu)), mu2 = E / (1 + nu);
    EXPECT_NEAR(r.D11, l + mu2, 1e-6 * E);
    EXPECT_NEAR(r.D12, l, 1e-6 * E);
    EXPECT_NEAR(r.D13, l, 1e-6 * E);
    EXPECT_NEAR(r.D23, l, 1e-6 * E);
    EXPECT_NEAR(r.D33, l + mu2, 1e-6 * E);
  }
  // Thermal coefficients: beta = D alpha.
  StressBlockRecord t;
  // Only the raw constants are copied, so beta has to come from this record's own preparation with
  // kThermal set.
  std::memcpy(t.elastic, Isotropic({0, false}).elastic, sizeof t.elastic);
  t.flags = BlockFlags::kElastic | BlockFlags::kThermal;
  t.thermal.alpha[0] = t.thermal.alpha[1] = t.thermal.alpha[2] = 1e-5f;
  PrepareElasticity({0, false}, t);
  // D11 + D12 = E (1 + nu) / (1 - nu^2) = E / (1 - nu), which gives 2.857e11 * 1e-5 = 2.857e6.
  EXPECT_NEAR(t.beta[0], E / (1 - nu) * 1e-5, 1e-6 * E * 1e-5);
}

TEST(StressElasticity, OrthotropyAndStrengthFlags) {
  // An isotropic material in the orthotropic form with isotropic limits gets neither flag.
  const StressBlockRecord iso = Isotropic({0, false}, true);
  EXPECT_FALSE(iso.flags & BlockFlags::kOrthotropicElasticity);
  EXPECT_FALSE(iso.flags & BlockFlags::kOrthotropicStrength);
  // Isotropic form: flags untouched.
  StressBlockRecord r = Isotropic({0, false});
  r.elastic[1] = 1e11f;
  PrepareElasticity({0, false}, r);
  EXPECT_FALSE(r.flags & BlockFlags::kOrthotropicElasticity);
  // The unequal moduli, 2e11 and 1e11, count only once the form flag is set, so the same record
  // changes its answer here.
  r.flags |= BlockFlags::kOrthotropicForm;
  PrepareElasticity({0, false}, r);
  EXPECT_TRUE(r.flags & BlockFlags::kOrthotropicElasticity);
  // Different expansion coefficients make an otherwise isotropic material orthotropic.
  StressBlockRecord a = Isotropic({0, false}, true);
  a.thermal.alpha[2] = 1e-6f;
  PrepareElasticity({0, false}, a);
  EXPECT_TRUE(a.flags & BlockFlags::kOrthotropicElasticity);

  struct Case {
    float limits[6];
    double k;
    bool orthotropicStrength;
  };
  // k is the ratio of the tension limit (slots 0 and 1) to the compression limit (slots 3 and 4),
  // 5 / 7 in the first case. It falls back to 1 when either limit is missing or the strength is
  // orthotropic, which one unequal pair (5, 6) or a nonzero slot 2 is enough to cause.
  for (const Case& c : {Case{{5, 5, 0, 7, 7, 0}, 5.0 / 7.0, false}, Case{{5, 6, 0, 7, 7, 0}, 1, true},
                        Case{{0, 0, 0, 7, 7, 0}, 1, false}, Case{{5, 5, 0, 0, 0, 0}, 1, false},
                        Case{{5, 5, 1, 7, 7, 0}, 1, true}}) {
    StressBlockRecord s = Isotropic({0, false}, true);
    std::memcpy(s.limits, c.limits, sizeof c.limits);
    PrepareElasticity({0, false}, s);
    EXPECT_NEAR(s.k, c.k, 1e-7) << c.limits[0] << " " << c.limits[1];
    EXPECT_EQ((s.flags & BlockFlags::kOrthotropicStrength) != 0, c.orthotropicStrength);
  }
}

TEST(StressLabelRecords, ItemsLoadIntoTheirFields) {
  solver_testing::TempFolder folder("stresslabels");
  solver_testing::LabelFile file(4, folder / "d.dsa");
  LabelData& b = file.Add(0, "Steel");
  solver_testing::LabelFile::Floats(b, ItemCode::kSecondMaterialAlt, {1, 2, 3, 0.1f, 0.2f, 0.3f, 4});
  // The old item carries just two numbers; loading spreads them over the six slots, 5 to 0 and 1,
  // 7 to 3 and 4, with zeros in 2 and 5.
  solver_testing::LabelFile::Floats(b, ItemCode::kAllowableOld, {5, 7});
  solver_testing::LabelFile::Floats(b, ItemCode::kThermalStrain, {1e-5f, 2e-5f, 3e-5f, 40, 293});
  StressBlockRecord r;
  LoadBlockRecord(r, b);
  EXPECT_EQ(r.name, "Steel");
  EXPECT_EQ(r.flags, BlockFlags::kElastic | BlockFlags::kOrthotropicForm | BlockFlags::kThermal);
  EXPECT_EQ(r.elastic[6], 4);
  const float expected[6] = {5, 5, 0, 7, 7, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(r.limits[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(r.thermal.alpha[2], 3e-5f);
  EXPECT_FLOAT_EQ(r.thermal.temperatures[0].constant, 40);
  EXPECT_FLOAT_EQ(r.thermal.temperatures[1].constant, 293);
  // A short payload keeps the constructed values.
  LabelData& s = file.Add(0, "Short");
  solver_testing::LabelFile::Floats(s, ItemCode::kAllowable, {1, 2});
  StressBlockRecord q;
  LoadBlockRecord(q, s);
  EXPECT_EQ(q.limits[1], 2);
  EXPECT_EQ(q.limits[2], 0);

  LabelData& e = file.Add(1, "Fix");
  solver_testing::LabelFile::Floats(e, ItemCode::kEdgeFixedY, {0, 0, 0});
  solver_testing::LabelFile::Floats(e, ItemCode::kEdgeForce, {1e6f, 0});
  StressEdgeRecord er;
  LoadEdgeRecord(er, e);
  // Each of the two items adds its own bit, so both end up set on the label and nothing else does.
  EXPECT_EQ(er.flags, 0x10 | 0x4);
  LabelData& v = file.Add(2, "Pin");
  solver_testing::LabelFile::Floats(v, ItemCode::kVertexFixedXPolar, {0});
  solver_testing::LabelFile::Floats(v, ItemCode::kVertexSpringY, {1, 2});
  StressVertexRecord vr;
  LoadVertexRecord(vr, v);
  EXPECT_EQ(vr.flags, 0x10 | 0x8);
  EXPECT_EQ(vr.springY[1], 2);
}

TEST(StressLocalValues, EquivalentStressesAndCriteria) {
  StressBlockRecord r = Isotropic({0, false});
  const float limits[6] = {4, 4, 0, 8, 8, 0};
  std::memcpy(r.limits, limits, sizeof limits);
  PrepareElasticity({0, false}, r);
  ASSERT_DOUBLE_EQ(r.k, 0.5);
  // The third stress, 0, lies between the other two, so the extremes are 3 and -1: Tresca gives 4
  // and Mohr-Coulomb 3 - 0.5 * -1 = 3.5.
  const EquivalentStresses q = Equivalents(r, 3, -1, 0);
  EXPECT_NEAR(q.vonMises, std::sqrt(0.5 * (9 + 16 + 1 + 0) + 0.0 * 0), 1e-12);  // (3-0)^2 + (0+1)^2 + (-1-3)^2
  EXPECT_DOUBLE_EQ(q.tresca, 4);
  EXPECT_DOUBLE_EQ(q.mohrCoulomb, 3 + 0.5);
  StressBlockRecord one = Isotropic({0, false});
  EXPECT_DOUBLE_EQ(Equivalents(one, 3, -1, 0.5).druckerPrager, Equivalents(one, 3, -1, 0.5).vonMises);
  // Tsai-Hill: tension limits for positive stresses, compression limits for negative ones.
  EXPECT_NEAR(TsaiHill(r, {2, -4, 0}), (2.0 - -4.0) * 2 / 16 + 16.0 / 64, 1e-12);
  // A zero shear limit drops its term only.
  EXPECT_NEAR(TsaiHill(r, {2, 0, 5}), 4.0 / 16, 1e-12);
  // Quantity 5 needs strength limits, which the first label lacks and r has; a false last argument
  // lifts that demand. Quantity 14, with the fourth argument set, is defined for r when the third
  // is set too.
  EXPECT_TRUE(IsQuantityUndefined(5, &one, false, false));
  EXPECT_FALSE(IsQuantityUndefined(5, &r, false, false));
  EXPECT_FALSE(IsQuantityUndefined(5, &one, false, false, false));
  EXPECT_TRUE(IsQuantityUndefined(14, &r, false, true));
  EXPECT_FALSE(IsQuantityUndefined(14, &r, true, true));
}

TEST(StressLocalValues, FormulationsFramesAndDirections) {
  const double E = kE, nu = kNu, G = E / (2 * (1 + nu));
  ElementPoint p;
  p.x = 3, p.y = 4;
  p.u = 1e-4f, p.v = -2e-4f;
  // exy is the tensor shear, half the engineering angle: hence the factor 2 in txy = 2 G exy and
  // the 4e-5 expected in slot 17.
  p.ex = 1e-4f, p.ey = -5e-5f, p.exy = 2e-5f;
  StressContext c;
  StressBlockRecord ps = Isotropic({0, false});
  c.label = &ps;
  c.formulation = {0, false};
  const LocalValues v = ComputePointValues(c, p);
  const double sx = E / (1 - nu * nu) * (1e-4 + nu * -5e-5), sy = E / (1 - nu * nu) * (-5e-5 + nu * 1e-4), txy = 2 * G * 2e-5;
  EXPECT_NEAR(v[9], sx, 1e-5 * std::fabs(sx));
  EXPECT_NEAR(v[10], sy, 1e-5 * std::fabs(sx));
  EXPECT_NEAR(v[11], txy, 1e-5 * std::fabs(sx));
  EXPECT_EQ(v[8], 0.0f);  // plane stress: no out-of-plane stress
  EXPECT_NEAR(v[20], -nu / (1 - nu) * (1e-4 - 5e-5), 1e-9);
  EXPECT_NEAR(v[17], 4e-5, 1e-10);
  EXPECT_NEAR(v[0], std::hypot(1e-4, 2e-4), 1e-9);
  // LocalValue computes one quantity where ComputePointValues fills a whole set, and the two must
  // agree. The 1e-12 term covers slots that are zero, where a relative tolerance would vanish.
  for (int n = 0; n <= 20; ++n)
    EXPECT_NEAR(LocalValue(c, n, p), v[static_cast<std::size_t>(n)], 1e-5 * std::fabs(v[static_cast<std::size_t>(n)]) + 1e-12) << n;

  // Plane strain: no out-of-plane strain, sigma_z = nu (sx + sy).
  StressBlockRecord pe = Isotropic({0, true});
  c.label = &pe;
  c.formulation = {0, true};
  const LocalValues w = ComputePointValues(c, p);
  EXPECT_EQ(w[20], 0.0f);
  EXPECT_NEAR(w[8], nu * (w[9] + w[10]), 1e-4 * std::fabs(w[9]));

  // Axisymmetric: the hoop strain v / y, and e_y on the axis.
  StressBlockRecord ax = Isotropic({1, false});
  c.label = &ax;
  c.formulation = {1, false};
  EXPECT_NEAR(ComputePointValues(c, p)[20], -2e-4 / 4, 1e-10);
  ElementPoint onAxis = p;
  // v / y has no value at y = 0; its limit on the axis is e_y, which is used instead.
  onAxis.y = 0;
  EXPECT_NEAR(ComputePointValues(c, onAxis)[20], -5e-5, 1e-10);

  // Shown in polar coordinates: an isotropic label's stresses and strains turn, principal
  // values stay.
  c.label = &ps;
  c.formulation = {0, false};
  c.displayPolar = true;
  const LocalValues polar = ComputePointValues(c, p);
  // The point (3, 4) lies at radius 5, so the expected tensor is the Cartesian one turned by
  // atan2(4, 3).
  const Strain rotated = PolarTensorComponents({v[9], v[10], v[11]}, 3, 4, +1);
  EXPECT_NEAR(polar[9], rotated.xx, 1e-4 * std::fabs(sx));
  EXPECT_NEAR(polar[11], rotated.xy, 1e-4 * std::fabs(sx));
  EXPECT_FLOAT_EQ(polar[6], v[6]);
  EXPECT_FLOAT_EQ(polar[18], v[18]);
  // The radial part is (3e-4 - 8e-4) / 5 = -1e-4, the tangential part (-6e-4 - 4e-4) / 5 = -2e-4.
  EXPECT_NEAR(polar[12], (1e-4 * 3 + -2e-4 * 4) / 5, 1e-10);
  EXPECT_NEAR(polar[13], (-2e-4 * 3 - 1e-4 * 4) / 5, 1e-10);
  EXPECT_NEAR(LocalValue(c, 9, p), polar[9], 1e-4 * std::fabs(sx));

  // Directional components: along x they are the Cartesian ones; 27/28 project the displacement.
  c.displayPolar = false;
  EXPECT_NEAR(LocalValue(c, 21, p, 1, 0), v[9], 1e-4 * std::fabs(sx));
  EXPECT_NEAR(LocalValue(c, 22, p, 1, 0), v[10], 1e-4 * std::fabs(sx));
  EXPECT_NEAR(LocalValue(c, 23, p, 1, 0), v[11], 1e-4 * std::fabs(sx));
  EXPECT_NEAR(LocalValue(c, 24, p, 0, 1), -5e-5, 1e-10);
  // For the direction (0, 1) the second axis of the turned frame is (-1, 0), so the shear changes
  // sign; quantity 26 is the tensor shear, not doubled.
  EXPECT_NEAR(LocalValue(c, 26, p, 0, 1), -2e-5, 1e-10);
  EXPECT_NEAR(LocalValue(c, 27, p, 0.6f, 0.8f), 1e-4 * 0.6 - 2e-4 * 0.8, 1e-10);
  EXPECT_NEAR(LocalValue(c, 28, p, 0.6f, 0.8f), -2e-4 * 0.6 - 1e-4 * 0.8, 1e-10);
  EXPECT_EQ(LocalValue(c, 29, p), 0);
  // Orthotropic labels: the stress goes through the polar frame and back to Cartesian.
  StressBlockRecord ortho = ps;
  // The flag is set by hand after preparation, so the coefficients stay isotropic and the trip
  // through the polar frame must return the plain sx.
  ortho.flags |= BlockFlags::kOrthotropicElasticity;
  c.label = &ortho;
  EXPECT_NEAR(CartesianStressFromStrain(c, p, {p.ex, p.ey, p.exy}).xx, sx, 1e-4 * std::fabs(sx));  // isotropic law
}

}  // namespace
