// Material matrices, support checks, singular systems, the scalings of axisymmetric point
// forces and springs, the spinning disc and the raw displacement layer's bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>

#include "data/kinds/item_codes.h"
#include "results/results_file.h"
#include "solvers/stress/solver/stress_material.h"
#include "solvers/stress/solver/stress_solver.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace {

using namespace stress_testing;
using kv::post::Vec2d;
using solver_testing::LabelFile;
using solver_testing::ObservedOrder;
using SolverSpaceStress::ComputeMaterial;
using SolverSpaceStress::Geometry;

// The tolerance is absolute and far below the smallest mesh size used here, 0.01, so only points
// meant to lie on a line match it.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }
// Both ends must lie on the line. On the unit square OnX at 0 picks the left side but not the
// bottom one, which only touches x = 0 at a corner.
bool OnX(Point a, Point b, double x) { return Near(a.x, x) && Near(b.x, x); }
bool OnY(Point a, Point b, double y) { return Near(a.y, y) && Near(b.y, y); }

constexpr float kE = 2e11f, kNu = 0.3f;

TEST(StressMaterial, StiffnessTimesComplianceIsIdentityForRandomOrthotropicConstants) {
  // The fixed seed repeats the same sequence in each run, so the trial number printed on a failure
  // leads back to its constants.
  std::mt19937 rng(17);
  std::uniform_real_distribution<float> modulus(5e9f, 3e11f), ratio(0.05f, 0.3f);
  for (int trial = 0; trial < 50; ++trial) {
    // Order of the constants: three moduli, the ratios of the pairs 12, 1z and 2z, then the
    // in-plane shear modulus.
    const float p[7] = {modulus(rng), modulus(rng), modulus(rng), ratio(rng), ratio(rng), ratio(rng), modulus(rng) / 3};
    // Symmetric compliance of the constants' meaning.
    const double C3[3][3] = {{1 / double(p[0]), -p[3] / double(p[1]), -p[4] / double(p[2])},
                             {-p[3] / double(p[1]), 1 / double(p[1]), -p[5] / double(p[2])},
                             {-p[4] / double(p[2]), -p[5] / double(p[2]), 1 / double(p[2])}};
    const auto axi = ComputeMaterial(p, Geometry::axisymmetric);
    // The material stores one entry for each symmetric pair, so the full matrix is rebuilt here
    // before it is multiplied.
    const double D3[3][3] = {{axi.d11, axi.d12, axi.d1z}, {axi.d12, axi.d22, axi.d2z}, {axi.d1z, axi.d2z, axi.dzz}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double s = 0;
        for (int k = 0; k < 3; ++k) s += D3[i][k] * C3[k][j];
        // Stiffness times compliance has no unit and entries near 0 or 1, so one absolute
        // tolerance serves all the moduli drawn.
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5) << trial << " " << i << j;
      }
    // Plane stress inverts the in-plane compliance alone.
    const auto ps = ComputeMaterial(p, Geometry::planeStress);
    const double D2[2][2] = {{ps.d11, ps.d12}, {ps.d12, ps.d22}};
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        // With no stress in the third direction, only the upper left 2 x 2 part of the compliance
        // counts; p[2], p[4] and p[5] have no influence.
        const double s = D2[i][0] * C3[0][j] + D2[i][1] * C3[1][j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-5);
      }
    EXPECT_FLOAT_EQ(static_cast<float>(ps.g), p[6]);
    const auto pe = ComputeMaterial(p, Geometry::planeStrain);
    // Plane strain sets the out-of-plane strain to zero, which drops a column of the full 3 x 3
    // stiffness but leaves its in-plane entries as they are. Inverting the 2 x 2 compliance
    // instead would give the plane stress values.
    EXPECT_DOUBLE_EQ(pe.d11, axi.d11);
    EXPECT_DOUBLE_EQ(pe.d12, axi.d12);
  }
}

TEST(StressMaterial, IsotropicPlaneStress) {
  const std::vector<float> p = Isotropic(kE, kNu);
  const auto d = ComputeMaterial(p.data(), Geometry::planeStress);
  const double E = kE, nu = kNu;
  // With E = 2e11 and nu = 0.3 the divisor is 0.91, so d11 is about 2.198e11 and d12 about
  // 6.59e10. Checking the quotient against 1 makes the tolerance relative.
  EXPECT_NEAR(d.d11 / (E / (1 - nu * nu)), 1, 1e-6);
  EXPECT_NEAR(d.d12 / (nu * E / (1 - nu * nu)), 1, 1e-6);
  EXPECT_NEAR(d.d22, d.d11, 1e-6 * d.d11);
  EXPECT_EQ(d.dzz, 0);
  // Zero constants give no usable material instead of inf or NaN downstream.
  const float zero[7] = {};
  EXPECT_FALSE(SolverSpaceStress::IsUsableMaterial(ComputeMaterial(zero, Geometry::planeStress), Geometry::planeStress));
}

/// A unit square block with vertex labels at its corners.
void Square(StressCase& c, int geometryClass) {
  // In the axisymmetric class y is the radius, so the square is lifted to 1 <= y <= 2, clear of
  // the axis. Callers must place their node labels on the lifted corners, as the axisymmetric row
  // of the support test does with (0, 1).
  const double y0 = geometryClass == 1 ? 1 : 0;
  c.model.Polygon({{0, y0}, {1, y0}, {1, y0 + 1}, {0, y0 + 1}}, 0.25f);
  c.model.LabelArea({0.5, y0 + 0.5}, "Steel");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
}

// A plane body has three rigid motions, two shifts and a turn. One fixed node leaves the turn
// free, and a spring on that same node does not stop it. An axisymmetric body can move rigidly
// only along its axis, since radial motion stretches its rings, so one axial fixing is enough.
TEST(StressSupports, TooFewSupportsFailWith3041) {
  struct Row {
    const char* what;
    int geometryClass;
    std::vector<std::pair<Point, std::vector<std::pair<int, float>>>> nodes;  // labelled corners and items
    bool passes;
  } rows[] = {
      {"two x fixings, one y fixing", 0, {{{0, 0}, {{220, 0}, {221, 0}}}, {{0, 1}, {{220, 0}}}}, true},
      {"one node fixed in both", 0, {{{0, 0}, {{220, 0}, {221, 0}}}}, false},
      {"one fixed node with a spring", 0, {{{0, 0}, {{220, 0}, {221, 0}, {240, 1e9f}}}}, false},
      {"axisymmetric, one axial fixing", 1, {{{0, 1}, {{220, 0}}}}, true},
  };
  for (const Row& row : rows) {
    StressCase c("supports", row.geometryClass);
    Square(c, row.geometryClass);
    int k = 0;
    for (const auto& [p, items] : row.nodes) {
      // Each labelled corner gets a label of its own, N0, N1 and so on, so that the items of one
      // node do not reach another.
      const std::string name = "N" + std::to_string(k++);
      c.model.LabelNode(p, name.c_str());
      LabelData& l = c.Vertex(name.c_str());
      for (const auto& [code, v] : items) {
        // A spring item takes two floats, a fixing only one, hence the two forms.
        if (code == ItemCode::kVertexSpringX) LabelFile::Floats(l, ItemCode::kVertexSpringX, {v, 0});
        else LabelFile::Floats(l, static_cast<std::uint16_t>(code), {v});
      }
    }
    // A load so that a passing model has something to solve.
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 1); }, "Load");
    LabelFile::Floats(c.Edge("Load"), ItemCode::kEdgeForce, {1e6f, 0});
    const std::uint32_t result = c.RunStress();
    if (row.passes) {
      EXPECT_EQ(result, 0u) << row.what << ": " << c.errorText;
    } else {
      EXPECT_EQ(result, 0xFFFFFFFFu) << row.what;
      EXPECT_EQ(c.errorMessage, 3041) << row.what;
      // A refused model must stop before any staged results appear, or a later step could take
      // them for a solution.
      EXPECT_FALSE(std::filesystem::exists(c.StagedPath())) << row.what;
    }
  }
}

TEST(StressSupports, MechanismsAndEmptyMaterialFailWithAMessage) {
  {
    // Two x fixings on one horizontal line and a y fixing: the check passes, rotation is free.
    StressCase c("mechanism");
    Square(c, 0);
    c.model.LabelNode({0, 0}, "A");
    c.model.LabelNode({1, 0}, "B");
    LabelData& pin = c.Vertex("A");
    LabelFile::Floats(pin, ItemCode::kVertexFixedX, {0});
    LabelFile::Floats(pin, ItemCode::kVertexFixedY, {0});
    // B lies level with A. A small turn t about A moves a point (x, y) by (-t y, t x), so B moves
    // by (0, t) and its x fixing does not resist. The fixings are as many as in the first row of
    // the test above, so the failure shows as 3111 and not as 3041.
    LabelFile::Floats(c.Vertex("B"), ItemCode::kVertexFixedX, {0});
    EXPECT_EQ(c.RunStress(), 0xFFFFFFFFu);
    EXPECT_EQ(c.errorMessage, 3111) << c.errorText;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath()));
  }
  {
    StressCase c("zero");
    c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
    c.model.LabelArea({0.5, 0.5}, "Void");
    c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
    StressCase::Constants(c.Block("Void"), {0, 0, 0, 0, 0, 0, 0});
    LabelData& left = c.Edge("Left");
    // The whole left side is held in x and y, so the supports are ample and the zero constants are
    // left as the cause of the failure.
    LabelFile::Floats(left, ItemCode::kEdgeFixedX, {0, 0, 0});
    LabelFile::Floats(left, ItemCode::kEdgeFixedY, {0, 0, 0});
    EXPECT_EQ(c.RunStress(), 0xFFFFFFFFu);
    EXPECT_EQ(c.errorMessage, 3111) << c.errorText;
  }
}

/// An axisymmetric tube a < r < b, 0 < x < L carried axially by two equal springs at the
/// corners of its face x = 0 only: the spring forces (per radian, k / 2 pi) balance the load.
double SpringSum(bool pointForce, double k, double load) {
  const double a = 0.1, b = 0.2, L = 0.1;
  StressCase c(pointForce ? "springs_force" : "springs_traction", 1);
  c.model.Polygon({{0, a}, {L, a}, {L, b}, {0, b}}, 0.02f);
  c.model.LabelArea({L / 2, (a + b) / 2}, "Steel");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  c.model.LabelNode({0, a}, "S1");
  c.model.LabelNode({0, b}, "S2");
  // The springs are the only axial support, and the stiffness of the rings holds the tube
  // radially. The label carries the full k; dividing it by 2 pi is left to the solver, and that
  // scaling is what the callers test.
  LabelFile::Floats(c.Vertex("S1"), ItemCode::kVertexSpringX, {static_cast<float>(k), 0});
  LabelFile::Floats(c.Vertex("S2"), ItemCode::kVertexSpringX, {static_cast<float>(k), 0});
  if (pointForce) {
    // The force acts at the outer corner, so the two springs may deflect by different amounts.
    c.model.LabelNode({L, b}, "F");
    LabelFile::Floats(c.Vertex("F"), ItemCode::kVertexForce, {static_cast<float>(load), 0});
  } else {
    c.model.LabelEdges([&](Point u, Point v) { return OnX(u, v, L); }, "Face");
    LabelFile::Floats(c.Edge("Face"), ItemCode::kEdgeForce, {static_cast<float>(load), 0});
  }
  const StressRaw r = c.SolveStress();
  // Both springs have the same k, so the sum of their deflections times k / 2 pi is the whole
  // axial reaction, however the load is shared between them. The result therefore needs no
  // knowledge of how the tube deforms.
  return r.layer.D[r.NearestNode({0, a})].x + r.layer.D[r.NearestNode({0, b})].x;
}

TEST(StressSupports, SoftSpringsAloneHoldAPlate) {
  // Springs far softer than the plate are a support, not a mechanism: the reactions balance
  // the load.
  const double k = 1e4, load = 1e3;
  StressCase c("soft_springs");
  Square(c, 0);
  c.model.LabelNode({0, 0}, "A");
  c.model.LabelNode({0, 1}, "B");
  c.model.LabelNode({1, 0}, "F");
  for (const char* name : {"A", "B"}) {
    LabelData& l = c.Vertex(name);
    LabelFile::Floats(l, ItemCode::kVertexSpringX, {static_cast<float>(k), 0});
    LabelFile::Floats(l, ItemCode::kVertexSpringY, {static_cast<float>(k), 0});
  }
  LabelFile::Floats(c.Vertex("F"), ItemCode::kVertexForce, {static_cast<float>(load), 0});
  const StressRaw r = c.SolveStress();
  // In a plane problem the springs act with their full k, without 2 pi. The two x displacements
  // must add up to load / k = 1e3 / 1e4 = 0.1.
  const double reaction = k * (r.layer.D[r.NearestNode({0, 0})].x + r.layer.D[r.NearestNode({0, 1})].x);
  EXPECT_NEAR(reaction, load, 1e-6 * load);
}

TEST(StressLoads, AxisymmetricPointForcesAndSpringsPerRadian) {
  const double k = 1e9, a = 0.1, b = 0.2;
  // Traction sigma on the end face: sigma (b^2 - a^2) / 2 per radian = k / (2 pi) (u1 + u2).
  const double sigma = 1e6;
  // With b^2 - a^2 = 0.03 the expected sum is pi * 1e6 * 0.03 / 1e9, about 9.42e-5. Here 2 pi does
  // not cancel, so the case pins down the scaling of the springs against a traction.
  EXPECT_NEAR(SpringSum(false, k, sigma), std::numbers::pi * sigma * (b * b - a * a) / k, 1e-6 * std::numbers::pi * sigma * (b * b - a * a) / k);
  // A ring force F: F / (2 pi) per radian against the springs' k / (2 pi): u1 + u2 = F / k.
  const double F = 5e4;
  // Here 2 pi cancels and the sum is 5e4 / 1e9 = 5e-5. Alone this would also hold if force and
  // springs both lacked the factor; the traction case above rules that out.
  EXPECT_NEAR(SpringSum(true, k, F), F / k, 1e-5 * F / k);
}

TEST(StressBenchmarks, SpinningDiscConvergesWithSecondOrder) {
  const double b = 0.2, rho = 7800, omega = 1000;
  const double load = rho * omega * omega, E = kE, nu = kNu;
  const auto exact = [&](Point q) {
    const double r = std::hypot(q.x, q.y);
    // Radial displacement of a solid disc in plane stress with a free rim. At r = b it becomes
    // load b^3 (1 - nu) / (4 E), here 5.46e-5.
    const double ur = load * r * (1 - nu) / (8 * E) * ((3 + nu) * b * b - (1 + nu) * r * r);
    // The centre is a mesh node, and dividing by r = 0 there would give NaN; its displacement is
    // zero by symmetry.
    return r > 0 ? Vec2d{ur * q.x / r, ur * q.y / r} : Vec2d{};
  };
  const float sizes[2] = {0.02f, 0.01f};
  double errors[2];
  for (int i = 0; i < 2; ++i) {
    StressCase c("disc");
    c.model.Edge({0, 0}, {b, 0}, sizes[i]);
    // The quarter arc closes the outline between the two straight sides; the last argument is its
    // angle.
    c.model.Edge({b, 0}, {0, b}, sizes[i], std::numbers::pi / 2);
    c.model.Edge({0, b}, {0, 0}, sizes[i]);
    c.model.LabelArea({b / 3, b / 3}, "Steel");
    c.model.LabelEdges([](Point u, Point v) { return OnX(u, v, 0); }, "SymX");
    c.model.LabelEdges([](Point u, Point v) { return OnY(u, v, 0); }, "SymY");
    LabelData& steel = c.Block("Steel");
    StressCase::Constants(steel, Isotropic(kE, kNu));
    // Body force (load x, load y): constants 0, then the x gradients of both parts, then the y ones.
    LabelFile::Floats(steel, ItemCode::kBodyForce, {0, 0, static_cast<float>(load), 0, 0, static_cast<float>(load)});
    // Points on a symmetry line move only along it. The two fixings stand in for the other three
    // quarters and also remove every rigid motion.
    LabelFile::Floats(c.Edge("SymX"), ItemCode::kEdgeFixedX, {0, 0, 0});
    LabelFile::Floats(c.Edge("SymY"), ItemCode::kEdgeFixedY, {0, 0, 0});
    const StressRaw r = c.SolveStress();
    errors[i] = r.MaxError(exact) / exact({b, 0}).x;
  }
  std::printf("spinning disc: relative nodal errors %.3g, %.3g\n", errors[0], errors[1]);
  EXPECT_LT(errors[0], 0.02);
  // Halving the size would cut a second-order error to a quarter; the bound 1.6 asks for a factor
  // of at least about 3.
  EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.6);
}

TEST(StressRawLayer, ExactBytesOfTheDisplacementLayer) {
  // Two areas: the labelled one with material, the other with a label without constants.
  StressCase c("bytes");
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.5f);
  c.model.Polygon({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 0.5f);
  c.model.LabelArea({0.5, 0.5}, "Steel");
  c.model.LabelArea({1.5, 0.5}, "Empty");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  // A body force alone gives the area a label but no elastic constants, so it must stay out of the
  // solution.
  LabelFile::Floats(c.Block("Empty"), ItemCode::kBodyForce, {1, 0, 0, 0, 0, 0});
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  c.model.LabelNode({0, 0}, "Pin");
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 1); }, "Right");
  // The side x = 1 is shared with the empty area, yet it acts as the free end of the steel, so the
  // load puts the steel in uniform tension.
  LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e8f, 0});
  const StressRaw r = c.SolveStress();
  std::size_t vertices = 0, edgeNodes = 0, blockNodes = 0;
  // The two squares have six corners between them. The two on x = 1 also belong to the steel and
  // count; the two on x = 2 do not.
  for (std::size_t v = 0; v < r.mesh.vertices.size(); ++v) vertices += r.layout->VertexInUse(v);
  for (std::size_t e = 0; e < r.mesh.edges.size(); ++e)
    if (r.layout->EdgeInUse(e)) edgeNodes += static_cast<std::size_t>(r.mesh.edges[e].InnerNodes());
  for (std::size_t b = 0; b < r.mesh.blocks.size(); ++b)
    if (r.layout->BlockInUse(b)) blockNodes += static_cast<std::size_t>(r.mesh.blocks[b].innerCount);
  EXPECT_EQ(vertices, 4u);  // the empty area's far corners write nothing
  std::ifstream in(c.StagedPath(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A header of 44 bytes, a marker of 4 and two doubles for each node in use. The assertion ends
  // the test on a wrong size, because the reads below rely on these offsets.
  ASSERT_EQ(bytes.size(), 44 + 4 + 16 * (vertices + edgeNodes + blockNodes));
  EXPECT_EQ(std::string(bytes.data(), 6), "ER 310");
  // Starts at a value other than the expected 0, so the check cannot pass without the copy.
  std::int32_t marker = -1;
  std::memcpy(&marker, bytes.data() + 44, 4);
  EXPECT_EQ(marker, 0);
  for (std::size_t k = 10; k < 44; ++k) EXPECT_EQ(bytes[k], 0) << "header byte " << k;
  // The first vertex in use: its displacement pair as doubles at offset 48.
  std::size_t first = 0;
  while (!r.layout->VertexInUse(first)) ++first;
  double d[2];
  std::memcpy(d, bytes.data() + 48, 16);
  // Uniform tension of 1e8 gives ex = 5e-4 and ey = -1.5e-4. With the fixings at the origin the
  // displacement is (ex x, ey y).
  const double ex = 1e8 / double(kE), ey = -double(kNu) * 1e8 / double(kE);
  // The tolerance is scaled by ex and not by the expected value, which is zero for a vertex at the
  // origin.
  EXPECT_NEAR(d[0], ex * r.points[first].x, 1e-6 * ex);
  EXPECT_NEAR(d[1], ey * r.points[first].y, 1e-6 * ex);
}

TEST(StressLinkedInput, AHeaderOnlyLinkedFileGivesZeroLoads) {
  StressCase c("linked");
  c.model.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({0.5, 0.5}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return OnX(a, b, 0); }, "Left");
  c.model.LabelNode({0, 0}, "Pin");
  StressCase::Constants(c.Block("Steel"), Isotropic(kE, kNu));
  LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeFixedX, {0, 0, 0});
  LabelFile::Floats(c.Vertex("Pin"), ItemCode::kVertexFixedY, {0});
  // The model itself has no load item, so a displacement could come only from the linked data.
  c.props.linkCount = 1;
  c.props.links[0].tag = 20;
  c.props.links[0].file = "heat.pbm";
  c.props.links[0].linkedKind = 2;
  {
    kv::base::File f(c.StagedPath(), kv::base::File::modeCreate | kv::base::File::modeReadWrite);
    kv::post::WriteResultsFrame(f, kv::post::ResultsFileHeader{});
    // Closed before the solve, which needs this path for its own raw results.
    f.Close();
  }
  const StressRaw r = c.SolveStress();
  // Zero loads and zero fixings must give zero displacement, so the bound leaves no room even for
  // rounding noise of a real load.
  EXPECT_LT(r.MaxDisplacement(), 1e-30);
  // The linked file was read and removed; only the new raw results remain.
  std::vector<std::string> files;
  // The extension of p.res.part is .part, so the filter catches staged files as well as finished
  // ones.
  for (const auto& e : std::filesystem::directory_iterator(c.folder.Path()))
    if (e.path().extension() == ".res" || e.path().extension() == ".part") files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"p.res.part"});
}

}  // namespace
