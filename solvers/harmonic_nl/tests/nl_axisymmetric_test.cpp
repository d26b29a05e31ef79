// The nonlinear AC solver around the axis and with linked input: the linear AC solver's answer
// through linear curves, a saturating cylinder against a radial solution of the same
// nonlinear phasor equation, imported temperatures and permeabilities, refused links, and the
// results file's header while the solve runs and after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "data/records/label_records.h"
#include "data/curves/curve_table.h"
#include "platform/base/io/file.h"
#include "results/results_file.h"
#include "problem/solve/solve_dialog.h"
#include "solvers/common/skeleton/coupling_flags.h"
#include "solvers/harmonic_nl/tests/nl_fixture.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace nl_testing;

constexpr double kPi = std::numbers::pi;
constexpr double kMu0 = kv::physics::kMu0;

// The tolerance is absolute and suits coordinates of this size: rounding 0.1 to a float moves it
// by about 1.5e-9, far inside 1e-7, while the mesh sizes used here are at least 2e-4.
bool Near(double a, double b) { return std::fabs(a - b) < 1e-7; }

/// Solves a prepared case (meshed and saved once) with its solver.
std::uint32_t SolvePrepared(SolverCase& c) {
  // The case is opened from its saved file, so changes made to c.props after Prepare would not be
  // seen here. The error text and message are copied out before the open problem goes away at the
  // end of the function.
  OpenProblem problem(c.ProblemPath());
  const std::uint32_t result = problem.Solve(c.solver);
  c.errorText = problem.Doc().GetSolveError().GetText();
  c.errorMessage = problem.Doc().GetSolveError().GetMessageId();
  return result;
}

// Nodes are paired by index, so both results must come from the same geometry and mesh sizes,
// which give the same numbering. The sizes are not compared, and the in-use marks are taken from
// the first result.
double WorstDifference(const AcResults& a, const AcResults& b) {
  double worst = 0;
  for (std::size_t i = 0; i < a.points.size(); ++i)
    if (a.inUse[i]) worst = std::max(worst, std::abs(a.Value(i) - b.Value(i)));
  return worst;
}

TEST(EddyNLAxisymmetric, LinearCurvesEqualTheLinearAcSolver) {
  // Around the axis (y the radius): a coil ring of given density, a copper ring of given total
  // current with its induced currents and a conducting iron ring whose material is a straight
  // curve, all in air closed by r A = 0 away from the axis.
  const double mur = 400;
  AcResults results[2];
  // Both runs build the same model from scratch and differ in the solver and in how the iron's
  // permeability is stored. Index 0 is the linear reference and index 1 the nonlinear answer.
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "axi-nl" : "axi-linear", 6, 1);
    if (nonlinear) UseNonlinear(c, 50);
    else UseLinear(c, 50);
    c.props.precision = 1;
    c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.008f);
    c.model.Polygon({{0.02, 0.02}, {0.04, 0.02}, {0.04, 0.03}, {0.02, 0.03}}, 0.003f);
    c.model.Circle(0.03, 0.06, 0.008, 0.002f);
    c.model.Polygon({{0.06, 0.01}, {0.08, 0.01}, {0.08, 0.05}, {0.06, 0.05}}, 0.003f);
    c.model.LabelArea({0.03, 0.025}, "Coil");
    c.model.LabelArea({0.03, 0.06}, "Copper");
    c.model.LabelArea({0.07, 0.03}, "Iron");
    c.model.LabelArea({0.005, 0.09}, "Air");
    // An edge is taken when both its ends lie on the left, right or top side. The axis has to be
    // excluded by name: a side from (0, 0) to (0.1, 0) would otherwise pass, since its ends have x
    // = 0 and x = 0.1.
    c.model.LabelEdges([](Point a, Point b) { return !(Near(a.y, 0) && Near(b.y, 0)) && (Near(a.x, 0) || Near(a.x, 0.1) || Near(a.y, 0.1)) &&
                                                     (Near(b.x, 0) || Near(b.x, 0.1) || Near(b.y, 0.1)); },
                       "Outer");
    LabelData& coil = c.Block("Coil");
    // The coil gets no conductivity, so its current density stays as given; the copper and the
    // iron below do get one and carry induced currents.
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(coil, ItemCode::kSource, {2e6f, 30});
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {5.8e7f});
    // The pair is an amplitude of 200 and a phase of -20 degrees, the phasor that the solved total
    // current is held against at the end of the test.
    LabelFile::ModeFloats(cu, ItemCode::kAreaSource, 0x1, {200, -20});
    LabelData& iron = c.Block("Iron");
    // One segment through the origin with slope 1 / (mu0 * 400), about 1989, makes H / B the same
    // at any B. The nonlinear solver then faces a linear problem, and its answer can be held to
    // the linear one.
    if (nonlinear) CurveItem(iron, ItemCode::kMaterial, {{0, 0, static_cast<float>(1 / (kMu0 * mur)), 0, 0}});
    else LabelFile::Pair(iron, ItemCode::kMaterial, StoredReluctivityPair(mur));
    LabelFile::Floats(iron, ItemCode::kSecondMaterial, {2e6f});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    results[nonlinear] = SolveAc(c);
  }
  const double peak = results[0].Peak();
  EXPECT_GT(peak, 0);
  EXPECT_LT(WorstDifference(results[0], results[1]), 1e-6 * peak);
  // r A is 0 on the axis.
  for (std::size_t i = 0; i < results[1].points.size(); ++i)
    if (results[1].inUse[i] && results[1].points[i].y == 0) {
      EXPECT_EQ(results[1].Value(i), Complex(0, 0));
    }
  ASSERT_EQ(results[0].layer.conductors.size(), results[1].layer.conductors.size());
  // The absolute part of 1e-3 keeps the bound usable where the reference entry is zero or tiny,
  // when a purely relative bound would demand equality.
  for (std::size_t k = 0; k < results[0].layer.conductors.size(); ++k)
    EXPECT_NEAR(results[1].layer.conductors[k], results[0].layer.conductors[k], 1e-5 * std::fabs(results[0].layer.conductors[k]) + 1e-3);
  // The nonlinear run comes last in the loop, so these statistics belong to it. One current is
  // expected although the iron conducts too: the entry is that of the copper, whose total is
  // given.
  const auto& s = SolverSpaceEddyNL::LastSolveStatistics();
  ASSERT_EQ(s.conductorCurrents.size(), 1u);
  // 200 at -20 degrees is about 187.9 - 68.4i, and the bound below allows an error of 0.02.
  const Complex given(200 * std::cos(-20 * kPi / 180), 200 * std::sin(-20 * kPi / 180));
  EXPECT_LT(std::abs(s.conductorCurrents[0] - given), 1e-4 * 200);
}

TEST(EddyNLAxisymmetric, RingFedByACircuitCarriesTheLinearSolversCurrent) {
  // A copper ring around the axis fed by a source through a resistor: at a low frequency the
  // loop's resistance is 2 pi / (sigma Lx ln(r2 / r1)); both solvers give the same current and
  // circuit section.
  const double sigma = 5.8e7, r1 = 0.09, r2 = 0.11, x1 = 0.0, x2 = 0.01, V = 1e-3, R = 1e-4;
  SolverSpaceEddy::Netlist netlist;
  // The three devices form one series loop: source from node 0 to 1, resistor from 1 to 2, and the
  // field element from 2 back to 0. The last one is tied to the mesh through the block label
  // "Ring", so the two names must match.
  netlist.devices = {Device(SolverSpaceEddy::kVoltageSource, 0, 1, "0.001"), Device(SolverSpaceEddy::kResistor, 1, 2, "1e-4"),
                     Device(SolverSpaceEddy::kFieldElement, 2, 0, "", "Ring")};
  // The loader is shared by later solves, so the one in place before is kept and put back after
  // the loop. The lambda holds its own copy of the netlist and ignores the document, so each run
  // receives the same circuit.
  const SolverSpaceEddy::NetlistLoader previous = SolverSpaceEddy::SetNetlistLoader([netlist](const CProblemDoc&, SolverSpaceEddy::Netlist& out) {
    out = netlist;
    return true;
  });
  AcResults results[2];
  Complex currents[2];
  for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
    SolverCase c(nonlinear ? "ring-nl" : "ring", 6, 1);
    // At 0.01 Hz the skin depth in copper is about 0.66 m against a ring 0.01 by 0.02 m, so the
    // current spreads as for direct current and the closed resistance formula applies.
    if (nonlinear) UseNonlinear(c, 0.01f);
    else UseLinear(c, 0.01f);
    c.props.precision = 1;
    c.props.files[kCircuitSlot] = "p.cir";
    c.model.Polygon({{-0.3, 0}, {0.3, 0}, {0.3, 0.4}, {-0.3, 0.4}}, 0.02f);
    c.model.Polygon({{x1, r1}, {x2, r1}, {x2, r2}, {x1, r2}}, 0.002f);
    c.model.LabelArea({0.2, 0.3}, "Air");
    c.model.LabelArea({(x1 + x2) / 2, (r1 + r2) / 2}, "Ring");
    // Only edges along the top at y = 0.4 pass; the upright sides have an end below 0.39 and stay
    // without a condition.
    c.model.LabelEdges([](Point a, Point b) { return a.y > 0.39 && b.y > 0.39; }, "Far");
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelData& ring = c.Block("Ring");
    if (nonlinear) CurveItem(ring, ItemCode::kMaterial, {{0, 0, static_cast<float>(1 / kMu0), 0, 0}});
    else LabelFile::Pair(ring, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(ring, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    // The second argument tells the reader that the raw file has a circuit section; it has to
    // agree with the netlist being solved.
    results[nonlinear] = SolveAc(c, true);
    // The two solvers keep separate statistics, so the currents must be taken from the one that
    // has just run.
    const auto& statistics = nonlinear ? SolverSpaceEddyNL::LastSolveStatistics().conductorCurrents
                                       : SolverSpaceEddy::LastSolveStatistics().conductorCurrents;
    ASSERT_EQ(statistics.size(), 1u);
    currents[nonlinear] = statistics[0];
  }
  SolverSpaceEddy::SetNetlistLoader(previous);
  const double Rring = 2 * kPi / (sigma * (x2 - x1) * std::log(r2 / r1));
  // The formula leaves out the loop's reactance and the mesh's error, hence 0.2 percent here,
  // while the two solvers are held to 1e-6 of each other below.
  EXPECT_NEAR(std::abs(currents[1]) / (V / (R + Rring)), 1, 2e-3);
  EXPECT_LT(std::abs(currents[1] - currents[0]), 1e-6 * std::abs(currents[0]));
  EXPECT_LT(WorstDifference(results[0], results[1]), 1e-6 * results[0].Peak());
  // The count matches the three devices of the netlist.
  ASSERT_EQ(results[1].layer.circuit.count, 3);
  ASSERT_EQ(results[1].layer.circuit.values.size(), results[0].layer.circuit.values.size());
  // The section is held as raw bytes, so it is read in steps of four and copied into floats.
  // Comparing numbers instead of bytes lets the two solvers differ by rounding.
  for (std::size_t k = 0; k + 4 <= results[0].layer.circuit.values.size(); k += 4) {
    float a = 0, b = 0;
    std::memcpy(&a, &results[0].layer.circuit.values[k], 4);
    std::memcpy(&b, &results[1].layer.circuit.values[k], 4);
    EXPECT_NEAR(b, a, 1e-5 * std::fabs(a) + 1e-9) << k;
  }
}

TEST(EddyNLAxisymmetric, SaturatingCylinderMatchesTheRadialSolution) {
  // The mesh is a slice of length Lz along the axis. Its two flat ends carry no condition, so the
  // field depends on the radius alone and a one-dimensional reference is enough.
  const double sigma = 2e6, f = 50, R = 0.008, Lz = 0.001;
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(f));
  const CurveTable curve = SteelCurve();
  // A uniform field would have B = 2 A0 / R, that is 0.025 T for the first value and 1 T for the
  // second; induced currents crowd the flux towards the surface and raise it there.
  for (const double A0 : {1e-4, 4e-3}) {  // the surface's A: near-linear and deeply saturated
    const double uR = A0 * R;
    // The unknown is u = r A, so the ends are 0 on the axis and A0 R at the surface. With 8000
    // elements a step is 1e-6 m, 200 times finer than the finer mesh below, so the reference's own
    // error does not disturb the measured order.
    const std::vector<Complex> ref = OneDimensionalReference(curve, R, 8000, omega, sigma, 0, uR, true);
    const auto exact = [&](double r) { return InterpolateReference(ref, R, r); };
    double errors[2];
    const double sizes[2] = {0.0004, 0.0002};
    int passes = 0;
    for (int i = 0; i < 2; ++i) {
      SolverCase c("cylinder", 6, 1);
      UseNonlinear(c, static_cast<float>(f));
      c.props.precision = 1;
      c.model.Polygon({{0, 0}, {Lz, 0}, {Lz, R}, {0, R}}, static_cast<float>(sizes[i]));
      c.model.LabelArea({Lz / 2, R / 2}, "Steel");
      c.model.LabelEdges([&](Point a, Point b) { return Near(a.y, R) && Near(b.y, R); }, "Surface");
      LabelData& steel = c.Block("Steel");
      CurveItem(steel, ItemCode::kMaterial, curve);
      LabelFile::Floats(steel, ItemCode::kSecondMaterial, {static_cast<float>(sigma)});
      // The edge value is r A, not A: for A0 = 4e-3 it is 3.2e-5. It must equal the end value
      // handed to the reference.
      LabelFile::Floats(c.Edge("Surface"), ItemCode::kEdgeFixed, {static_cast<float>(uR), 0, 0, 0});
      const AcResults r = SolveAc(c);
      // The second mesh overwrites this, so the count checked after the loop is that of the finer
      // mesh.
      passes = SolverSpaceEddyNL::LastSolveStatistics().passes;
      const NodeErrors e = ErrorsAgainst(r, [&](Point p) { return exact(p.y); });
      errors[i] = e.rms / uR;
      EXPECT_LT(e.worst / uR, 0.02) << A0;
    }
    std::printf("cylinder A0 %.3g: relative rms errors %.3g, %.3g, %d passes\n", A0, errors[0], errors[1], passes);
    EXPECT_LT(errors[0], 0.005) << A0;
    // The sizes differ by a factor of two, so an order above 1.5 means that the error falls by
    // more than 2^1.5, about 2.8, from one mesh to the next.
    EXPECT_GT(ObservedOrder(sizes[0], errors[0], sizes[1], errors[1]), 1.5) << A0;
    if (A0 > 1e-3) {
      EXPECT_GT(passes, 3);  // saturation needs Newton passes
    }
  }
}

/// The linked input of an AC magnetics problem as the linked-input step leaves it under the
/// results name: the frame, then (permeability link) one stored pair per block in use, then
/// (temperature link) one temperature per layout node in use.
void WriteLinkedInput(SolverCase& c, const FloatPair* reluctivity, const std::function<float(Point)>& temperature) {
  // The mesh file must exist already, so the case has to be prepared before this is called.
  const kv::post::ResultsMesh m = kv::post::ResultsMesh::Load((c.folder.Path() / "p.mod").string());
  std::vector<kv::post::BlockLabelFacts> facts(m.labels.size());
  // Each label with the block bit counts as having a material without its data being looked up,
  // which is enough for the models here: their blocks all have one.
  for (std::size_t i = 0; i < facts.size(); ++i) facts[i].material = (m.labels[i].kinds & 0x1) != 0;
  kv::post::ResultsProblem problem;
  problem.kind = c.props.kind;
  problem.axisymmetric = c.props.geometryClass == 1;
  const kv::post::ResultsLayout L(m, problem, std::move(facts));
  kv::base::File f(c.StagedPath().string(), kv::base::File::modeCreate | kv::base::File::modeReadWrite);
  kv::post::WriteResultsFrame(f, kv::post::ResultsFileHeader{});
  // Each block takes 16 bytes: two zero integers and the 8-byte pair. This part must come before
  // the temperatures, since the sections follow one another with no marker between them.
  if (reluctivity)
    for (std::size_t b = 0; b < L.BlocksInUse().size(); ++b) {
      const std::int32_t mode = 0, polar = 0;
      f.Write(&mode, 4);
      f.Write(&polar, 4);
      f.Write(reluctivity, 8);
    }
  if (temperature) {
    // The temperatures go out in the layout's node order: vertices, then inner nodes of edges,
    // then inner nodes of blocks. Inner coordinates are stored as x, y pairs, so node k sits at 2k
    // and 2k + 1. A different order would give nodes each other's temperatures.
    const auto put = [&](Point p) {
      const float t = temperature(p);
      f.Write(&t, 4);
    };
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      if (L.VertexInUse(v)) put({m.vertices[v].x, m.vertices[v].y});
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      if (L.EdgeInUse(e))
        for (int k = 0; k < m.edges[e].InnerNodes(); ++k) put({m.edges[e].inner[2u * k], m.edges[e].inner[2u * k + 1]});
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (L.BlockInUse(b))
        for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k) put({m.blocks[b].inner[2u * k], m.blocks[b].inner[2u * k + 1]});
  }
  // The file is closed here so that the solver finds it complete when it opens the same name.
  f.Close();
}

void AddLink(SolverCase& c, int tag, int linkedKind, const char* file) {
  ProblemLink link;
  link.tag = tag;
  link.file = file;
  link.linkedKind = linkedKind;
  link.time = -1;
  // The current count serves as the index, placing the link behind those already set; the case
  // with both a temperature and a permeability link relies on this.
  c.props.SetLink(link, c.props.linkCount);
}

/// A conducting slab held at A = 1 Wb/m all round, sigma(T) = 3e6 - 6000 T S/m; its material
/// a straight curve (nonlinear) or the same permeability (linear), or a saturating curve that
/// an imported permeability replaces.
void LinkedSlab(SolverCase& c, bool nonlinear, bool saturating) {
  c.model.Polygon({{0, 0}, {0.1, 0}, {0.1, 0.1}, {0, 0.1}}, 0.01f);
  c.model.LabelArea({0.05, 0.05}, "Slab");
  c.model.LabelEdges([](Point, Point) { return true; }, "Outer");
  LabelData& slab = c.Block("Slab");
  // The choice of a saturating curve has no effect on the linear case, which keeps relative
  // permeability 1. Under a permeability link the two solvers therefore start from different
  // materials and can agree only if both take the imported one.
  if (saturating && nonlinear) CurveItem(slab, ItemCode::kMaterial, SteelCurve());
  else if (nonlinear) CurveItem(slab, ItemCode::kMaterial, {{0, 0, static_cast<float>(1 / kMu0), 0, 0}});
  else LabelFile::Pair(slab, ItemCode::kMaterial, StoredReluctivityPair(1));
  // The second segment continues the first: 3e6 - 6000 * 400 = 6e5. The temperatures used by the
  // test run from 300 to 350, so sigma goes from 1.2e6 down to 9e5 across the slab.
  CurveItem(slab, ItemCode::kSecondMaterial, {{0, 3e6f, -6000, 0, 0}, {400, 6e5f, -6000, 0, 0}});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {1, 0, 0, 0});
}

TEST(EddyNLLinkedInput, TemperaturesAndPermeabilitiesSolveAsInTheLinearSolver) {
  // T = 300 + 500 x K over the slab; an imported relative permeability of 30 (as its reluctivity).
  const auto temperature = [](Point p) { return static_cast<float>(300 + 500 * p.x); };
  const FloatPair mu = StoredReluctivityPair(30);
  struct Case {
    const char* name;
    bool temperatures, permeability;
  };
  for (const Case& k : {Case{"temperature", true, false}, Case{"permeability", false, true}, Case{"both", true, true}}) {
    AcResults results[2];
    for (int nonlinear = 0; nonlinear < 2; ++nonlinear) {
      SolverCase c(std::string("linked-") + k.name + (nonlinear ? "-nl" : ""), 6);
      if (nonlinear) UseNonlinear(c, 50);
      else UseLinear(c, 50);
      c.props.precision = 1;
      LinkedSlab(c, nonlinear, k.permeability);
      if (k.temperatures) AddLink(c, 20, 2, "heat.pbm");
      if (k.permeability) AddLink(c, 35, 1, "ms.pbm");
      // The steps are taken one by one because the linked input needs the mesh that Prepare leaves
      // and must be in place before the solve. It uses the same path as the results, so reading
      // has to wait until the solve is over.
      c.Prepare();
      // The lambda is wrapped in a std::function because the conditional needs one type for both
      // branches; a null function leaves the temperatures out of the file.
      WriteLinkedInput(c, k.permeability ? &mu : nullptr, k.temperatures ? std::function<float(Point)>(temperature) : nullptr);
      ASSERT_EQ(SolvePrepared(c), 0u) << k.name << " " << c.errorText;
      results[nonlinear] = ReadAcResults(c);
      if (k.permeability) {
        // The raw file keeps the imported pair for the post-processing.
        ASSERT_EQ(results[nonlinear].layer.blocks.flag, static_cast<std::int32_t>(SolverSpace::Coupling::kBlockMaterial)) << k.name;
        ASSERT_EQ(results[nonlinear].layer.blocks.entries.size(), 1u);
        // Equality is exact: the pair must be carried over unchanged, not computed again.
        EXPECT_EQ(results[nonlinear].layer.blocks.entries[0].pair[0], mu.x) << k.name;
      }
    }
    const double peak = results[0].Peak();
    EXPECT_LT(WorstDifference(results[0], results[1]), 1e-6 * peak) << k.name;
    // Without the links the answer differs: the links matter.
    SolverCase plain(std::string("unlinked-") + k.name, 6);
    UseNonlinear(plain, 50);
    plain.props.precision = 1;
    LinkedSlab(plain, true, false);
    const AcResults unlinked = SolveAc(plain);
    // The bound is a thousand times the agreement asked for above, so two solvers that both
    // ignored the link could not pass.
    EXPECT_GT(WorstDifference(results[1], unlinked), 1e-3 * peak) << k.name;
  }
}

TEST(EddyNLLinkedInput, LinksItCannotUseStopItWithTheLinkedProblemsName) {
  struct Case {
    int kind, tag, linkedKind;
  };
  // The last two cases are near misses of links accepted in the test above: tag 20 with a problem
  // of kind 8 instead of 6, and tag 35 with a linked kind of 0 instead of 1. The first two use
  // other tags.
  for (const Case& k : {Case{6, 30, 5}, Case{6, 25, 2}, Case{8, 20, 2}, Case{6, 35, 0}}) {
    SolverCase c("linked-refused", k.kind);
    UseNonlinear(c, 50);
    LinkedSlab(c, true, false);
    AddLink(c, k.tag, k.linkedKind, "source.pbm");
    c.Prepare();
    // A frame with no data is put in place, so there is a file under the staged name before the
    // solve; the last check then shows that the refused solve does not leave it behind.
    WriteLinkedInput(c, nullptr, nullptr);
    EXPECT_NE(SolvePrepared(c), 0u) << k.kind << " " << k.tag;
    std::string text = c.errorText;
    // Lower case makes the search independent of how the message spells the file name. The
    // parameter is unsigned char because tolower is undefined for negative values.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    EXPECT_NE(text.find("source.pbm"), std::string::npos) << k.kind << " " << k.tag << ": " << c.errorText;
    EXPECT_FALSE(std::filesystem::exists(c.StagedPath())) << k.kind << " " << k.tag;
  }
}

TEST(EddyNLSolver, TheHeaderIsWrittenBeforeTheIterationAndAgainAtItsEnd) {
  // The solve dialog's clock is read while the solve runs: there the file holds the header
  // and nothing else. The header's time stamp is then overwritten; the finished file carries
  // a header written again after that.
  SolverCase c("header", 6);
  // The frequency is set directly, without UseNonlinear, because this test installs its own solver
  // function further down.
  c.props.frequency = 50;
  c.props.precision = 1;
  c.model.Polygon({{0, 0}, {0.03, 0}, {0.03, 0.001}, {0, 0.001}}, 0.0005f);
  c.model.LabelArea({0.015, 0.0005}, "Steel");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Driven");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0.03) && Near(b.x, 0.03); }, "Far");
  LabelData& steel = c.Block("Steel");
  CurveItem(steel, ItemCode::kMaterial, SteelCurve());
  LabelFile::Floats(steel, ItemCode::kSecondMaterial, {2e6f});
  LabelFile::Floats(c.Edge("Driven"), ItemCode::kEdgeFixed, {4e-3f, 0, 0, 0});
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
  // The raw file being written: under a temporary name beside the hand-over name.
  const auto temporary = [&] {
    std::error_code error;
    const std::string prefix = c.StagedPath().filename().string() + ".tmp-";
    // rfind with position 0 tests for a prefix. With no match an empty path is returned; asking
    // for its size then gives an error, and the look is simply repeated at the next clock reading.
    for (const auto& entry : std::filesystem::directory_iterator(c.folder.Path(), error))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) return entry.path();
    return std::filesystem::path();
  };
  struct Seen {
    bool header = false;
    std::uintmax_t size = 0;
    std::string signature;
    kv::post::ResultsFileHeader first;
  } seen;
  constexpr std::int32_t kTampered = 12345;
  const auto look = [&] {
    std::error_code error;
    // One look is enough, and a later one would replace the first size and header with those of a
    // fuller, already altered file.
    if (seen.header) return;
    const std::filesystem::path path = temporary();
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || seen.header || size < kv::post::kResultsBodyOffset) return;
    // Opening for both input and output keeps the contents; output alone would empty the file
    // under the solver.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::uint8_t bytes[kv::post::kResultsBodyOffset];
    if (!file.read(reinterpret_cast<char*>(bytes), sizeof bytes)) return;
    seen.header = true;
    seen.size = size;
    seen.signature.assign(reinterpret_cast<const char*>(bytes), kv::post::kResultsSignatureBytes);
    seen.first = kv::post::ResultsFileHeader::Decode(bytes + kv::post::kResultsSignatureBytes);
    // The time stamp is the first field behind the signature, so four bytes written here replace
    // it and leave the rest of the header alone.
    file.seekp(static_cast<std::streamoff>(kv::post::kResultsSignatureBytes));
    file.write(reinterpret_cast<const char*>(&kTampered), 4);
  };
  std::uint64_t now = 0;
  // The dialog passed in is ignored in favour of one whose clock is the lambda. Each reading looks
  // at the file and moves time on by 1000, so the test does not depend on real time passing.
  c.solver = [&](CProblemDoc& p, SolveDialog&) {
    SolveDialog dialog([&] {
      look();
      return now += 1000;
    });
    return SolverSpaceEddyNL::SolveProblem(p, dialog);
  };
  const std::int32_t before = kv::post::CurrentResultsTimeStamp();
  const AcResults r = SolveAc(c);
  EXPECT_GT(SolverSpaceEddyNL::LastSolveStatistics().passes, 3);
  ASSERT_TRUE(seen.header);
  EXPECT_EQ(seen.size, kv::post::kResultsBodyOffset);  // the header alone, before any result
  EXPECT_EQ(seen.signature, std::string("ER") + " 310");
  EXPECT_GE(seen.first.timeStamp, before);
  EXPECT_EQ(seen.first.layerCount, 0);
  // Rewritten at the end: a stamp of the solve again, and the results behind it.
  EXPECT_GE(r.header.timeStamp, seen.first.timeStamp);
  // Had the header been written just once, the altered stamp would still be in the file.
  EXPECT_NE(r.header.timeStamp, kTampered);
  EXPECT_EQ(r.header.layerCount, 0);
  EXPECT_GT(std::filesystem::file_size(c.StagedPath()), kv::post::kResultsBodyOffset);
  EXPECT_GT(r.Peak(), 0);
}

}  // namespace
