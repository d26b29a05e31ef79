// The engine of the 3D results on solved cases: the entities' field grids, the probe, the
// integrals and the samples along a path with what the XY plot and the table make of them.

#include "solved_spheres.h"

#include "plot3d/context/field_info.h"
#include "plot3d/probe/integrals.h"
#include "plot3d/probe/path_probe.h"
#include "plot3d/probe/probe.h"
#include "plot3d/views/path_tables.h"

#include <gtest/gtest.h>

#include <sstream>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>

namespace kv::plot3d {
namespace {

using test::kA;
using test::kB;
using test::kEps0;

class Spheres : public ::testing::Test {
protected:
  static void SetUpTestSuite() { solved_ = test::concentricSpheres(0.0013, 0.0039).release(); }
  static void TearDownTestSuite() {
    delete solved_;
    solved_ = nullptr;
  }
  PlotContext& context() { return *solved_->context; }
  RegionEntity& region(const std::string& name) {
    for (auto& r : context().regions)
      if (r.name == name) return r;
    throw std::runtime_error("no region " + name);
  }
  FaceEntity& face(const std::string& name) {
    for (auto& f : context().faces)
      if (f.name == name) return f;
    throw std::runtime_error("no face " + name);
  }
  void TearDown() override { context().deselectAll(); }
  static test::SolvedCase* solved_;
};
test::SolvedCase* Spheres::solved_ = nullptr;

double norm(const std::array<double, 3>& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

TEST_F(Spheres, RegionGridsCarryThePotentialAndFieldOfTheExactSolutionAtTheirPoints) {
  RegionEntity& gap = region("gap");
  ASSERT_TRUE(gap.inDomain);
  EXPECT_FALSE(region("core").inDomain);
  vtkUnstructuredGrid* grid = gap.dataSet;
  ASSERT_GT(grid->GetNumberOfPoints(), 100);
  vtkDataArray* u = grid->GetPointData()->GetArray("U");
  vtkDataArray* g = grid->GetPointData()->GetArray("GradU");
  vtkDataArray* kg = grid->GetPointData()->GetArray("KGradU");
  vtkDataArray* k = grid->GetCellData()->GetArray("K");
  ASSERT_TRUE(u && g && kg && k);
  ASSERT_EQ(k->GetNumberOfTuples(), grid->GetNumberOfCells());
  double worstU = 0, sumGradError = 0;
  for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
    double p[3];
    grid->GetPoint(i, p);
    const double r = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    worstU = std::max(worstU, std::abs(u->GetComponent(i, 0) - test::spheresPotential(r)));
    const auto exact = test::spheresField(p[0], p[1], p[2]);
    double e[3];
    for (int c = 0; c < 3; ++c) {
      e[c] = g->GetComponent(i, c) - exact[static_cast<std::size_t>(c)];
      // The flux density is the permittivity times the gradient, not divided.
      EXPECT_DOUBLE_EQ(kg->GetComponent(i, c), kEps0 * g->GetComponent(i, c));
    }
    sumGradError += norm({e[0], e[1], e[2]}) / norm(exact);
  }
  // The nodal error bound of the solver's own check at this spacing; the nodal field within
  // its change over an edge on the average (2 h / r of its size, h 1.3 mm at the inner wall).
  EXPECT_LT(worstU, 0.02);
  EXPECT_LT(sumGradError / static_cast<double>(grid->GetNumberOfPoints()), 2 * 0.0013 / kA);
  // Electrostatics: "K" is the relative permittivity.
  for (vtkIdType c = 0; c < k->GetNumberOfTuples(); ++c) ASSERT_NEAR(k->GetComponent(c, 0), 1.0, 1e-9);
  // The conductor outside the domain has its geometry and no field.
  vtkUnstructuredGrid* core = region("core").dataSet;
  EXPECT_GT(core->GetNumberOfCells(), 0);
  EXPECT_EQ(core->GetPointData()->GetNumberOfArrays(), 0);
  EXPECT_EQ(core->GetCellData()->GetNumberOfArrays(), 0);
}

TEST_F(Spheres, FaceGridsHoldTheWallPotentialsAndOneSidesArraysOnTheDomainBoundary) {
  for (const auto& [name, potential] : {std::pair{"inner", 1.0}, std::pair{"outer", 0.0}}) {
    FaceEntity& f = face(name);
    ASSERT_TRUE(f.inDomain) << name;
    vtkPolyData* grid = f.dataSet;
    ASSERT_GT(grid->GetNumberOfCells(), 20) << name;
    vtkDataArray* u = grid->GetPointData()->GetArray("U");
    ASSERT_TRUE(u);
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) ASSERT_NEAR(u->GetComponent(i, 0), potential, 1e-9) << name;
    EXPECT_TRUE(grid->GetPointData()->GetArray("GradU") && grid->GetPointData()->GetArray("KGradU"));
    EXPECT_TRUE(grid->GetCellData()->GetArray("K"));
    // One field region beside the face: no second side.
    EXPECT_FALSE(grid->GetPointData()->GetArray("GradUR"));
    EXPECT_FALSE(grid->GetCellData()->GetArray("KR"));
    // The points are the face's distinct nodes.
    std::set<std::array<double, 3>> distinct;
    for (vtkIdType i = 0; i < grid->GetNumberOfPoints(); ++i) {
      std::array<double, 3> p;
      grid->GetPoint(i, p.data());
      distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(grid->GetNumberOfPoints()));
  }
  // Edges carry geometry only.
  for (const auto& e : context().edges) EXPECT_EQ(e.dataSet->GetPointData()->GetNumberOfArrays(), 0);
}

TEST_F(Spheres, TheProbeGivesItsEightValuesAtTypedPoints) {
  for (const auto& p : {Point3{0.02, 0, 0}, Point3{0, 0.015, 0.005}, Point3{-0.01, -0.012, 0.014}}) {
    const ProbeValues v = probeRegions(context(), p);
    ASSERT_FALSE(v.empty());
    const double r = norm(p);
    EXPECT_NEAR(v.u(), test::spheresPotential(r), 0.02) << r;
    const auto exact = test::spheresField(p[0], p[1], p[2]);
    const auto g = v.grad();
    EXPECT_NEAR(norm(g), norm(exact), 0.15 * norm(exact)) << r;
    // Radial: the field points away from the centre.
    EXPECT_GT((g[0] * p[0] + g[1] * p[1] + g[2] * p[2]) / (norm(g) * r), 0.95);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(v.kgrad()[static_cast<std::size_t>(c)], kEps0 * g[static_cast<std::size_t>(c)], 1e-20);
    EXPECT_NEAR(v.k(), 1.0, 1e-9);
  }
  // Inside the conductor (outside the domain) and outside the model: no value.
  EXPECT_TRUE(probeRegions(context(), {0.005, 0, 0}).empty());
  EXPECT_TRUE(probeRegions(context(), {0.05, 0, 0}).empty());
}

TEST_F(Spheres, AProbeOnANodeGivesThatNodesValues) {
  vtkUnstructuredGrid* grid = region("gap").dataSet;
  const vtkIdType cell = grid->GetNumberOfCells() / 2;
  const vtkIdType point = grid->GetCell(cell)->GetPointId(2);
  Point3 p;
  grid->GetPoint(point, p.data());
  const ProbeValues v = probeInCell(grid, cell, p);
  EXPECT_NEAR(v.u(), grid->GetPointData()->GetArray("U")->GetComponent(point, 0), 1e-9);
  EXPECT_NEAR(v.grad()[1], grid->GetPointData()->GetArray("GradU")->GetComponent(point, 1), 1e-6 * norm(v.grad()));
  // No data set: no value.
  EXPECT_TRUE(probeInCell(nullptr, 0, p).empty());
}

/// The charge of the conductor and the energy of the gap from the integrals of a solved case.
struct ChargeAndEnergy {
  IntegralResults conductor, gap;
};
ChargeAndEnergy integrate(PlotContext& context) {
  ChargeAndEnergy out;
  auto named = [&](const std::string& n) -> RegionEntity& {
    for (auto& r : context.regions)
      if (r.name == n) return r;
    throw std::runtime_error(n);
  };
  named("core").select(context, true);
  out.conductor = computeVolumeAndSurfaceIntegrals(context);
  context.deselectAll();
  named("gap").select(context, true);
  out.gap = computeVolumeAndSurfaceIntegrals(context);
  context.deselectAll();
  return out;
}

TEST_F(Spheres, TheConductorsFluxIsItsChargeAndTheGapsEnergyHalfCV2) {
  const double c = test::spheresCapacitance();
  // Nothing selected: nothing integrated.
  IntegralResults none = computeVolumeAndSurfaceIntegrals(context());
  EXPECT_EQ(none.regionCount, 0u);
  EXPECT_EQ(none.faceCount, 0u);
  EXPECT_EQ(none.area, 0.0);
  EXPECT_EQ(none.energy, 0.0);

  const ChargeAndEnergy fine = integrate(context());
  // The conductor: no volume (outside the domain); its wall seen from the gap, the normal out of
  // the conductor, gives the charge C U with U = 1 V: the solved system's charge, the same as
  // 2 W / U^2 of the mesh, within 2 % at this spacing and above the exact one.
  const IntegralResults& q = fine.conductor;
  EXPECT_EQ(q.regionCount, 0u);
  EXPECT_EQ(q.volume, 0.0);
  EXPECT_EQ(q.faceCount, 1u);
  const double wall = 4 * std::numbers::pi * kA * kA;
  EXPECT_NEAR(q.area, wall, 0.01 * wall);
  EXPECT_NEAR(q.flux, c, 0.02 * c);
  EXPECT_GT(q.flux, c);
  EXPECT_NEAR(q.surfaceMeanU, 1.0, 1e-9);
  // The field pulls on the conductor equally all round.
  EXPECT_LT(norm(q.force), 0.05 * 0.5 * kEps0 * std::pow(1 / (kA * kA * (1 / kA - 1 / kB)), 2) * wall);

  // The gap: energy C U^2 / 2; the discrete energy lies above the exact one.
  const IntegralResults& w = fine.gap;
  EXPECT_EQ(w.regionCount, 1u);
  EXPECT_EQ(w.faceCount, 2u);
  const double volume = 4.0 / 3 * std::numbers::pi * (kB * kB * kB - kA * kA * kA);
  EXPECT_NEAR(w.volume, volume, 0.02 * volume);
  EXPECT_NEAR(w.energy, c / 2, 0.03 * c / 2);
  EXPECT_GT(w.energy, c / 2 * 0.99);
  EXPECT_DOUBLE_EQ(w.gradSquareIntegral, 2 * w.energy);
  EXPECT_NEAR(w.volumeMeanU, 0.0, 1.0);
  EXPECT_NEAR(q.flux, 2 * w.energy, 0.005 * c);
  // The flux out of the gap through its two walls: the charges of the walls cancel.
  EXPECT_NEAR(w.flux, 0.0, 1e-3 * c);

  // Both converge with the square of the spacing; two unrelated unstructured meshes (1.3 mm
  // against 2 mm) show it only roughly, so at least as h^1.3.
  auto coarseCase = test::concentricSpheres(0.002, 0.006);
  const ChargeAndEnergy coarse = integrate(*coarseCase->context);
  const double order = std::pow(0.002 / 0.0013, 1.3);
  EXPECT_GT(coarse.conductor.flux - c, order * (fine.conductor.flux - c));
  EXPECT_GT(coarse.gap.energy - c / 2, order * (fine.gap.energy - c / 2));
}

TEST(Plates, APlateSelectedAloneCarriesItsWholeChargeUpToItsRim) {
  // The plates 100 mm apart at +-5 V over 100 mm x 100 mm, the uncharged dielectric ball
  // between: each plate holds about eps0 E0 A (the ball's pull on the field lines changes it
  // by less than a percent at 45 mm), the two opposite. The plate's rim lies on walls the
  // field runs along: its nodes count whole.
  auto plates = test::dielectricSphere();
  PlotContext& context = *plates->context;
  auto plateCharge = [&](const char* name) {
    context.deselectAll();
    for (auto& f : context.faces)
      if (f.name == name) f.select(context, true);
    const IntegralResults r = computeVolumeAndSurfaceIntegrals(context);
    EXPECT_EQ(r.faceCount, 1u) << name;
    return -r.flux;
  };
  const double top = plateCharge("top"), bottom = plateCharge("bottom");
  context.deselectAll();
  const double expected = kEps0 * 100 * 0.1 * 0.1;
  EXPECT_NEAR(top, expected, 0.02 * expected);
  EXPECT_NEAR(bottom, -top, 0.005 * expected);
}

TEST_F(Spheres, FacesSelectedAloneAreIntegratedFromTheirFieldRegion) {
  face("inner").select(context(), true);
  IntegralResults q = computeVolumeAndSurfaceIntegrals(context());
  EXPECT_EQ(q.regionCount, 0u);
  EXPECT_EQ(q.faceCount, 1u);
  // Seen from the gap the normal points into the conductor: minus the charge.
  const double c = test::spheresCapacitance();
  EXPECT_NEAR(q.flux, -c, 0.02 * c);
  // A face outside the domain cannot be selected.
  context().deselectAll();
  for (auto& f : context().faces)
    if (!f.inDomain) {
      f.select(context(), true);
      EXPECT_FALSE(f.selected);
    }
}

class Line final : public ContourSource {
public:
  explicit Line(std::vector<Point3> p) : points_(std::move(p)) {}
  std::vector<Point3> contourPoints() const override { return points_; }

private:
  std::vector<Point3> points_;
};

TEST_F(Spheres, APathAcrossTheGapIsSampledWithTheExactPotentialAndDistances) {
  Line line({{0.012, 0, 0}, {0.028, 0, 0}});
  PathProbe probe(&line, nullptr, &context());
  EXPECT_TRUE(probe.liesOnPlane());
  EXPECT_EQ(probe.sample(SamplingSettings{}), 1);
  ASSERT_EQ(probe.sampleCount(), 21u);
  EXPECT_NEAR(probe.pathLength(), 0.016, 1e-15);
  for (std::size_t i = 0; i < probe.sampleCount(); ++i) {
    const PathSample& s = probe.samples()[i];
    EXPECT_NEAR(s.distance, 0.016 * static_cast<double>(i) / 20, 1e-15);
    EXPECT_NEAR(s.x, 0.012 + s.distance, 1e-12);
    EXPECT_NEAR(s.u, test::spheresPotential(s.x), 0.02) << s.x;
    const double scale = context().fieldScale();
    EXPECT_NEAR(value(s, 9, scale), 1.0, 1e-9);
    const double exact = norm(test::spheresField(s.x, 1e-9, 0));
    EXPECT_NEAR(value(s, 1, scale), exact, 0.2 * exact) << s.x;
    EXPECT_NEAR(value(s, 5, scale), s.k * scale * value(s, 1, scale), 1e-12 * exact * kEps0);
    EXPECT_EQ(value(s, 14, scale), s.distance);
  }
  // The potential falls along the path.
  EXPECT_GT(probe.samples().front().u, probe.samples().back().u + 0.5);

  // By step, and a path of no length.
  SamplingSettings byStep;
  byStep.count = 0;
  byStep.step = 0.005;
  probe.sample(byStep);
  ASSERT_EQ(probe.sampleCount(), 5u);  // 0, 5, 10, 15 mm and the end
  EXPECT_NEAR(probe.samples()[3].distance, 0.015, 1e-15);
  EXPECT_NEAR(probe.pathLength(), 0.016, 1e-15);
  Line point({{0.02, 0, 0}, {0.02, 0, 0}});
  PathProbe none(&point, nullptr, &context());
  EXPECT_EQ(none.sample(SamplingSettings{}), 0);
  EXPECT_EQ(none.sampleCount(), 0u);
  EXPECT_EQ(none.pathLength(), 0.0);
}

TEST_F(Spheres, TheXYPlotRangeAndTheTableRowsFollowThePath) {
  Line line({{0.012, 0, 0}, {0.028, 0, 0}});
  PathProbe probe(&line, nullptr, &context());
  probe.sample(SamplingSettings{});
  auto groups = defaultCurveGroups();
  ASSERT_EQ(groups.size(), 4u);
  // Potential in millimetres: the margin is a tenth of the span.
  double low = 1e9, high = -1e9;
  for (const auto& s : probe.samples()) low = std::min(low, s.u), high = std::max(high, s.u);
  PlotRange r = plotRange(&probe.samples(), probe.pathLength(), groups[0], kEps0, 0.001);
  EXPECT_FLOAT_EQ(static_cast<float>(r.right), 16.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(r.bottom), static_cast<float>(low - 0.1 * (high - low)));
  EXPECT_FLOAT_EQ(static_cast<float>(r.top), static_cast<float>(high + 0.1 * (high - low)));
  // A constant curve: value -+ 1.
  std::vector<PathSample> flat(3);
  for (auto& f : flat) f.k = 4;
  r = plotRange(&flat, 0.002, groups[3], kEps0, 0.001);
  EXPECT_FLOAT_EQ(static_cast<float>(r.bottom), 3.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(r.top), 5.0f);
  EXPECT_FLOAT_EQ(static_cast<float>(r.right), 2.0f);
  // Nothing ticked: -0.1 to 1.1; no probe: the unit square on the right.
  groups[0].mask = 0;
  r = plotRange(&probe.samples(), probe.pathLength(), groups[0], kEps0, 0.001);
  EXPECT_NEAR(r.bottom, -0.1, 1e-6);
  EXPECT_NEAR(r.top, 1.1, 1e-6);
  const std::vector<PathSample> empty;
  r = plotRange(&empty, 0, groups[1], kEps0, 0.001);
  EXPECT_EQ(r.right, 1.0);
  EXPECT_EQ(r.top, 1.0);

  // The table: 14 columns of the default mask, distance first; cells in display units.
  FieldInfo info(0, 1);
  auto columns = buildColumns(info, TableOptions{});
  ASSERT_EQ(columns.size(), 14u);
  EXPECT_EQ(columns[0].component, 14);
  EXPECT_EQ(columns[4].component, 0);
  EXPECT_EQ(columns[0].title, "L (" + info.unit(14, true) + ")");
  const PathSample& last = probe.samples().back();
  EXPECT_NEAR(std::stod(cellText(last, columns[0], kEps0)), 16.0, 1e-9);
  EXPECT_NEAR(std::stod(cellText(last, columns[1], kEps0)), 28.0, 1e-9);
  EXPECT_NEAR(std::stod(cellText(last, columns[4], kEps0)), last.u, 1e-5);
  EXPECT_EQ(cellText(last, columns[0], kEps0).size(), 12u);

  std::ostringstream file, text, csv;
  columns.resize(2);
  writeHeader(file, columns, TableFormat::kFile);
  writeHeader(text, columns, TableFormat::kText);
  writeHeader(csv, columns, TableFormat::kCsv);
  const std::vector<std::string> cells = {cellText(last, columns[0], kEps0), cellText(last, columns[1], kEps0)};
  writeRow(file, cells, TableFormat::kFile);
  writeRow(text, cells, TableFormat::kText);
  writeRow(csv, cells, TableFormat::kCsv);
  EXPECT_EQ(text.str(), columns[0].title + "\t" + columns[1].title + "\r\n16\t28");
  EXPECT_EQ(csv.str(), columns[0].title + ";" + columns[1].title + "\r\n16;28");
  char expected[128];
  std::snprintf(expected, sizeof expected, "%16s %16s\r\n%16s %16s", columns[0].title.c_str(), columns[1].title.c_str(), "16", "28");
  EXPECT_EQ(file.str(), expected);

  // Without name, symbol and unit the titles are empty; with no column ticked, none.
  TableOptions bare;
  bare.showSymbol = bare.showUnit = false;
  for (const auto& c : buildColumns(info, bare)) EXPECT_EQ(c.title, "");
  bare.mask = 0;
  EXPECT_TRUE(buildColumns(info, bare).empty());
}

TEST(FieldInfoTexts, SymbolsUnitsAndFactors) {
  FieldInfo info(0, 4);
  EXPECT_EQ(info.symbol(2).substr(info.symbol(2).size() - 4), "{-x}");
  EXPECT_EQ(info.symbol(11, true), "x");  // the coordinate caption has no symbol line
  EXPECT_EQ(info.symbol(14, true), "L");
  EXPECT_DOUBLE_EQ(info.unitFactor(14), 0.0254);
  EXPECT_DOUBLE_EQ(info.unitFactor(3), 1.0);
  EXPECT_EQ(FieldInfo::vtkComponent(1), -1);
  EXPECT_EQ(FieldInfo::vtkComponent(0), 0);
  EXPECT_EQ(FieldInfo::vtkComponent(4), 2);
  EXPECT_FALSE(info.name(0).empty());
  EXPECT_THROW(FieldInfo(1, 0), std::out_of_range);
  EXPECT_THROW(IntegralQuantities(1), std::out_of_range);
  IntegralQuantities q(0);
  EXPECT_TRUE(q.has(5));
  EXPECT_TRUE(q.has(12));
  EXPECT_FALSE(q.name(5).empty());
}

TEST(FieldInfoTexts, TheChoiceListAndWhatAnIndexStandsFor) {
  FieldInfo info(0, 1);
  EXPECT_EQ(info.describeList(3), info.describe(0) + ";" + info.describe(1) + ";" + info.describe(2));
  EXPECT_EQ(info.describeList(1), info.describe(0));
  EXPECT_EQ(info.unit(14), "mm");
  for (int i = 0; i <= 14; ++i) {
    EXPECT_EQ(FieldInfo::isPermittivity(i), i == 9) << i;
    EXPECT_EQ(FieldInfo::isFieldComponent(i), i < 9) << i;
    EXPECT_EQ(FieldInfo::isGeometric(i), i >= 10) << i;
    EXPECT_EQ(FieldInfo::hasFieldArray(i), i <= 9) << i;
  }
}

TEST(DielectricSphere, TheInterfaceCarriesBothSidesAndTheBallHalfTheField) {
  auto solved = test::dielectricSphere();
  PlotContext& context = *solved->context;
  // The ball's wall lies between two field regions.
  const FaceEntity* wall = nullptr;
  for (const auto& f : context.faces)
    if (context.domainRegionCount(f) == 2) wall = &f;
  ASSERT_TRUE(wall);
  vtkPolyData* grid = wall->dataSet;
  ASSERT_TRUE(grid->GetPointData()->GetArray("GradUR") && grid->GetPointData()->GetArray("KGradUR"));
  vtkDataArray* k = grid->GetCellData()->GetArray("K");
  vtkDataArray* kr = grid->GetCellData()->GetArray("KR");
  ASSERT_TRUE(k && kr);
  const std::set<long> sides = {std::lround(k->GetComponent(0, 0)), std::lround(kr->GetComponent(0, 0))};
  EXPECT_EQ(sides, (std::set<long>{1, 4}));
  // Inside: a uniform field of E0 / 2, "K" = 4.
  for (const auto& p : {Point3{0, 0, 0}, Point3{0.003, -0.002, 0.004}}) {
    const ProbeValues v = probeRegions(context, p);
    EXPECT_NEAR(v.grad()[2], -50.0, 0.03 * 50) << p[0];
    EXPECT_NEAR(v.k(), 4.0, 1e-9);
    EXPECT_NEAR(v.kgrad()[2], 4 * kEps0 * v.grad()[2], 1e-9 * kEps0);
  }
  // Far from the ball the field is E0 (potential 100 V/m times z).
  const ProbeValues far = probeRegions(context, {0.035, 0.035, 0.01});
  EXPECT_NEAR(far.u(), 1.0, 0.1);
  EXPECT_NEAR(far.k(), 1.0, 1e-9);
}

}  // namespace
}  // namespace kv::plot3d

namespace kv::plot3d {
namespace {

TEST(RowsCoupling, TheStepOfACountAndTheCountOfAStep) {
  // 21 rows on a path 10 long: every 0.5; each part the first part of 4 in 21 pieces.
  EXPECT_DOUBLE_EQ(rowsStepOfCount(21, false, 10, 4), 0.5);
  EXPECT_DOUBLE_EQ(rowsStepOfCount(21, true, 10, 4), 4.0 / 21);
  const struct {
    double step;
    bool perPart;
    std::uint64_t count;
  } cases[] = {{0.5, false, 21}, {2, true, 2}, {30, false, 2}, {0.3, false, 34}, {0.5, true, 8}};
  for (const auto& c : cases) EXPECT_EQ(rowsCountOfStep(c.step, c.perPart, 10, 4), c.count) << c.step << " " << c.perPart;
}

}  // namespace
}  // namespace kv::plot3d
