// The examples solved in the process and shown by the plots' and tables' engines, against
// their analytic solutions: the XY plot along a radius of the coaxial capacitor (potential
// and field), the time plot and the time table of the slab heating (erfc), the field table
// along the radius.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "examples/generator/examples.h"
#include "kit/format/temperature_units.h"
#include "post/generaldoc/general_document.h"
#include "post/plots/time_plot.h"
#include "post/plots/xy_plot.h"
#include "post/processing/general_post.h"
#include "post/tables/field_table.h"
#include "post/tables/time_table.h"
#include "problem/document/problem_doc.h"
#include "solvers/common/testing/solver_fixture.h"
#include "testing/temp_folder.h"

namespace {

using namespace kv::post;
namespace fs = std::filesystem;

/// One example written, solved, post-processed and opened by the results document.
struct SolvedExample {
  kv::test::TempFolder folder{"examples-results-"};
  std::unique_ptr<solver_testing::OpenProblem> problem;
  std::unique_ptr<ResultsDocument> doc;

  explicit SolvedExample(const std::string& name) {
    std::vector<kv::examples::WrittenExample> written;
    const std::string error = kv::examples::WriteExamples(folder.path(), &written, name);
    if (!error.empty() || written.empty()) throw std::runtime_error("not written: " + error);
    problem = std::make_unique<solver_testing::OpenProblem>(written.front().problem);
    if (problem->Solve() != 0) throw std::runtime_error("solve failed: " + problem->Doc().GetSolveError().GetText());
    if (PostProcessResults(problem->Doc(), problem->Dialog()) != 0) throw std::runtime_error("post-processing failed");
    doc = std::make_unique<ResultsDocument>();
    doc->autoDelete = false;
    if (!doc->OnOpenDocument(fs::absolute(written.front().problem))) throw std::runtime_error("results did not open");
  }
};

values::Contour Line(float x0, float y0, float x1, float y1) {
  values::Contour k;
  values::Branch& b = k.AddBranch();
  k.AddPart(b, {x0, y0}, {}, {x1, y1}, {}, 0);
  k.Recalc();
  return k;
}

/// The field of the coaxial capacitor, -dV/dr, from the exact potential.
double CoaxialField(double r) {
  const double h = 1e-9;
  return -(kv::examples::CoaxialPotential(r + h) - kv::examples::CoaxialPotential(r - h)) / (2 * h);
}

TEST(ExampleResults, XYPlotAlongTheCoaxialRadiusFollowsTheAnalyticPotentialAndField) {
  SolvedExample coax("coaxial_capacitor");
  ResultsDocument& doc = *coax.doc;
  const double unit = LengthUnitFactor(doc.LengthUnit());
  const double a = kv::examples::CoaxialInnerRadius();
  double b = kv::examples::CoaxialOuterRadius();
  // From the inner conductor to just inside the shield (whose mesh boundary is a polygon
  // inside the circle) at 30 degrees: no model edge on the way.
  const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
  b *= 0.99;
  const values::Contour radius = Line(static_cast<float>(a * c / unit), static_cast<float>(a * s / unit),
                                      static_cast<float>(b * c / unit), static_cast<float>(b * s / unit));
  // The view shows |E| (quantity 1): its group with that curve alone.
  plots::XYPlotModel plot(doc, 1);
  ASSERT_TRUE(plot.Rebuild(radius));
  EXPECT_EQ(plot.CurrentGroup().Leading(), 1);
  EXPECT_EQ(plot.CurrentGroup().shownMask, 1u << 1);
  EXPECT_NEAR(plot.ContourLength(), (b - a) / unit, 1e-6 * b / unit);
  ASSERT_GT(plot.Pieces().size(), 10u);

  // Every piece lies inside one triangle: its length bounds the local mesh size.
  double previous = 0;
  for (const plots::ContourPiece& p : plot.Pieces()) {
    EXPECT_GE(p.x1, previous - 1e-6);
    EXPECT_GE(p.x2, p.x1);
    previous = p.x2;
    const double h = (p.x2 - p.x1) * unit;  // metres
    for (const auto& [x, v] : {std::pair{p.x1, p.a}, std::pair{p.x2, p.e}}) {
      const double r = a + x * unit;
      // Linear elements: the potential's error goes as h^2 |V''|, the field's (constant per
      // element) as h |E'|, with |E'| = E / r; the mesh's element size around the piece is
      // a few times the piece itself.
      const double E = std::fabs(CoaxialField(r));
      const double hMesh = std::max(h, 0.3e-3);
      EXPECT_NEAR(v[0], kv::examples::CoaxialPotential(r), 0.5 * E / r * hMesh * hMesh + 2e-3) << "r = " << r;
      EXPECT_NEAR(v[1], E, 1.0 * E / r * hMesh + 0.01 * E) << "r = " << r;
      EXPECT_NEAR(v[1], std::hypot(v[2], v[3]), 1e-4 * E);
    }
  }
  // The field jumps at the dielectrics' interface by the permittivities' ratio.
  const auto& range = plot.QuantityRange(1);
  EXPECT_NEAR(range.second, std::fabs(CoaxialField(a)), 0.1 * std::fabs(CoaxialField(a)));
  // The potential's group: its range along the radius, rounded outward to 3 digits.
  plot.SelectGroup(0, 0xFFFF);
  EXPECT_EQ(plot.CurrentGroup().Leading(), 0);
  const auto [lo, hi] = plot.VerticalRange();
  EXPECT_LE(lo, plot.QuantityRange(0).first);
  EXPECT_GE(hi, plot.QuantityRange(0).second);
  EXPECT_NEAR(lo, kv::examples::CoaxialPotential(b), 0.01);
  EXPECT_NEAR(hi, 1, 0.01);

  // The field table along the same radius: 11 rows from r = a to r = b.
  tables::FieldTable table(doc);
  table.rowCount = 11;
  ASSERT_TRUE(table.Rebuild(radius));
  ASSERT_EQ(table.Rows().size(), 11u);
  for (std::size_t i = 0; i < table.Rows().size(); ++i) {
    const tables::RowValues v = table.ComputeRowValues(radius, table.Rows()[i]);
    const double r = a + v[2] * unit;
    EXPECT_NEAR(v[2], (b - a) / unit * static_cast<double>(i) / 10, 1e-4);
    EXPECT_NEAR(v[5], kv::examples::CoaxialPotential(r), 0.01) << "r = " << r;
    EXPECT_EQ(table.Rows()[i].kind, i == 0 ? tables::RowKind::kBranchStart : i == 10 ? tables::RowKind::kBranchEnd : tables::RowKind::kInterior);
  }
}

TEST(ExampleResults, SlabHeatingTimePlotAndTimeTableFollowErfc) {
  SolvedExample slab("slab_heating");
  ResultsDocument& doc = *slab.doc;
  ASSERT_TRUE(doc.HasTimeLayers());
  const double unit = LengthUnitFactor(doc.LengthUnit());
  const std::vector<float> times = doc.GetLayerTimes();
  ASSERT_GE(times.size(), 30u);

  plots::TimePlotModel plot(doc);
  const double depths[] = {5e-3, 10e-3, 20e-3};
  for (double x : depths) ASSERT_GE(plot.AddPoint(static_cast<float>(x / unit), static_cast<float>(5e-3 / unit), 1u), 0);
  // A point within the tolerance of an existing one is that one, unchanged.
  EXPECT_EQ(plot.AddPoint(static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit) + 1e-6f, 0), 1);
  EXPECT_EQ(plot.Points()[1].quantityMask, 1u);
  // Outside the slab: refused.
  EXPECT_EQ(plot.AddPoint(-5, -5, 1), -1);
  plot.SelectFamily(0);
  plot.Rebuild();
  ASSERT_EQ(plot.CurveCount(), 3u);
  ASSERT_EQ(plot.Rows().size(), times.size());
  const double rise = kv::examples::SlabTemperature(0, 1) - kv::examples::SlabTemperature(1, 1);
  for (std::size_t i = 0; i < times.size(); ++i) {
    if (times[i] < 5) continue;  // the steep start is not resolved by the step
    for (std::size_t k = 0; k < 3; ++k)
      EXPECT_NEAR(plot.Rows()[i][k], TemperatureToDisplay(kv::examples::SlabTemperature(depths[k], times[i])), 0.02 * rise)
          << "x = " << depths[k] << ", t = " << times[i];
  }
  const plots::TimePlotModel::Ranges r = plot.FitRanges();
  EXPECT_FLOAT_EQ(r.x0, times.front());
  EXPECT_FLOAT_EQ(r.x1, times.back());
  EXPECT_GT(r.y1, r.y0);

  // The time table at the example's probe: the temperature column against erfc.
  tables::TimeTable table(doc);
  ASSERT_TRUE(table.SetPoint(static_cast<float>(10e-3 / unit), static_cast<float>(5e-3 / unit), false));
  table.Rebuild();
  ASSERT_EQ(table.Values().size(), times.size());
  ASSERT_GE(table.Columns().size(), 2u);
  EXPECT_EQ(table.Columns()[1].quantity, 0);
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(table.Values()[i][0]), times[i]);
    if (times[i] < 5) continue;
    EXPECT_NEAR(table.Values()[i][1], TemperatureToDisplay(kv::examples::SlabTemperature(10e-3, times[i])), 0.02 * rise);
    EXPECT_FLOAT_EQ(static_cast<float>(table.Values()[i][1]), plot.Rows()[i][1]);
  }
}

}  // namespace
