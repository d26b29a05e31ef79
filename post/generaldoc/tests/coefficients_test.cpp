// Material coefficients and source densities of the results document that do not come from
// the label alone: permeabilities imported into the results (per node, or a pair per block)
// and total currents spread over a conductor's section, evenly or as 1/r in axisymmetric
// problems.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "platform/base/io/file.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "results/results_records.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using post_test::SolvedProblem;

constexpr double kPi = std::numbers::pi;
constexpr double kNu0 = 1 / (4e-7 * kPi);

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

TEST(ResultsDocumentCoefficients, ImportedPermeabilitiesReplaceTheLabelsCoefficients) {
  const double a = 0.01, R = 0.03, current = 100;
  SolverCase c("import-doc", 1);
  c.model.Circle(0, 0, a, 0.002f);
  c.model.Circle(0, 0, R, 0.004f);
  c.model.LabelArea({0, 0.5 * a}, "Copper");
  c.model.LabelArea({0, 0.02}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return Near(std::hypot(p.x, p.y), R); }, "Far");
  LabelData& copperLabel = c.Block("Copper");
  LabelFile::Pair(copperLabel, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(copperLabel, ItemCode::kConductorSource, {static_cast<float>(current)});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  const double x = 0.005 * std::cos(0.3), y = 0.005 * std::sin(0.3), xa = 0.02, ya = 0.001;
  const double B = *solved->ValueAt(1, x, y), Ba = *solved->ValueAt(1, xa, ya);
  ASSERT_GT(B, 0);
  EXPECT_NEAR(*solved->ValueAt(7, x, y), 1, 1e-3);

  // Replace the record's empty import section: the copper gets one reluctivity per node,
  // linear in x (so interpolation reproduces it), the air a pair of a quarter of the vacuum's.
  const ResultsLayout& layout = solved->Layout();
  PermeabilitySection section;
  section.flag = 1;
  int copper = -1;
  for (std::int32_t b : layout.BlocksInUse()) {
    const MeshBlock& block = layout.Mesh().blocks[static_cast<std::size_t>(b)];
    PermeabilityEntry e;
    const int at = solved->FindBlockAt(x, y);
    if (b == at) {
      copper = b;
      e.mode = 1;
      // Boundary value k belongs to the node at the far end of boundary edge k.
      const BlockTable& t = solved->Table(static_cast<std::size_t>(b));
      const std::size_t ring = static_cast<std::size_t>(t.ringCount);
      ASSERT_EQ(ring, static_cast<std::size_t>(block.boundaryCount));
      const auto value = [&](std::size_t k) {
        return kNu0 * (0.5 + 10 * solved->NodeX(static_cast<std::size_t>(t.node[k])));
      };
      for (std::size_t k = 0; k < ring; ++k) e.boundary.push_back(value((k + 1) % ring));
      for (std::size_t k = ring; k < t.node.size(); ++k) e.inner.push_back(value(k));
    } else {
      e.mode = 0;
      e.pair[0] = e.pair[1] = static_cast<float>(kNu0 / 4);
    }
    section.entries.push_back(e);
  }
  ASSERT_GE(copper, 0);
  {
    kv::base::File file(c.ResultsPath(), kv::base::File::modeReadWrite);
    const std::uint64_t length = file.GetLength();
    file.SetLength(length - 4);  // the flag 0 that ends the record
    file.SeekToEnd();
    WritePermeabilitySection(file, section);
    file.Close();
  }
  CProblemDoc& problem = solved.problem->Doc();
  problem.links[0].tag = 35;
  problem.links[0].file = "ac.pbm";
  problem.links[0].linkedKind = 6;
  problem.linkCount = 1;
  ResultsDocument doc;
  doc.autoDelete = false;
  ASSERT_TRUE(doc.OnOpenDocument(std::filesystem::absolute(c.ProblemPath())));
  // The field is the solved one; H and the relative permeability follow the imported values.
  EXPECT_NEAR(*doc.ValueAt(1, x, y), B, 1e-6 * B);
  const double mu = 1 / (0.5 + 10 * x);
  EXPECT_NEAR(*doc.ValueAt(7, x, y), mu, 1e-3 * mu);
  EXPECT_NEAR(*doc.ValueAt(4, x, y), B * kNu0 / mu, 1e-3 * B * kNu0 / mu);
  EXPECT_NEAR(*doc.ValueAt(8, x, y), 0.5 * B * B * kNu0 / mu, 1e-3 * B * B * kNu0 / mu);
  EXPECT_NEAR(*doc.ValueAt(7, xa, ya), 4, 1e-4);
  EXPECT_NEAR(*doc.ValueAt(4, xa, ya), Ba * kNu0 / 4, 1e-4 * Ba * kNu0);
  // The ranges were computed with them.
  EXPECT_NEAR(doc.RangeMax()[7], 4, 1e-4);
  EXPECT_NEAR(doc.RangeMin()[7], 1 / (0.5 + 10 * a), 1e-3);
}

TEST(ResultsDocumentCoefficients, TotalCurrentSpreadOverTheSection) {
  // An axisymmetric coil: z in [0, 0.02], r in [a, b]; a total current spread evenly or as 1/r.
  const double a = 0.02, b = 0.04, h = 0.02, I = 1000;
  for (const std::uint16_t mode : {std::uint16_t{0x1}, std::uint16_t{0x5}}) {
    SolverCase c("spread-doc", 7, 1);
    c.model.Polygon({{0, a}, {h, a}, {h, b}, {0, b}}, 0.002f);
    c.model.Polygon({{-0.1, 0}, {0.12, 0}, {0.12, 0.12}, {-0.1, 0.12}}, 0.02f);
    c.model.LabelArea({h / 2, (a + b) / 2}, "Coil");
    c.model.LabelArea({0.08, 0.08}, "Air");
    const auto onBox = [](Point p) { return Near(p.x, -0.1) || Near(p.x, 0.12) || Near(p.y, 0) || Near(p.y, 0.12); };
    c.model.LabelEdges([&](Point p, Point q) { return onBox(p) && onBox(q); }, "Far");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::ModeFloats(coil, ItemCode::kAreaSource, mode, {static_cast<float>(I)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.props.outputSchedule = {0.01f, 0.01f, 0.01f, 0};
    c.props.computeSchedule = {0, 0.01f, 0.01f, 0};
    SolvedProblem solved(c);
    for (const double r : {0.021, 0.03, 0.039}) {
      const double expected = mode == 0x5 ? I / (h * std::log(b / a)) / r : I / (h * (b - a));
      const std::optional<double> J = solved->ValueAt(15, h / 2, r);
      ASSERT_TRUE(J) << r;
      EXPECT_NEAR(*J / expected, 1, 2e-3) << "mode " << mode << " r " << r;
      EXPECT_NEAR(*solved->ValueAt(14, h / 2, r), *J, 1e-6 * std::fabs(*J));
    }
  }
}

TEST(ResultsDocumentCoefficients, SpreadCurrentDensityIsKeptByALengthUnitChange) {
  // One conductor label on two rectangles of areas 1e-4 and 2e-4 m², a total current spread
  // over the label or over each block alone; evenly in a planar model, as 1/r in an
  // axisymmetric one. Changing the document to millimetres must not change a density.
  const double I = 1000, y0 = 0.02, y1 = 0.03;
  struct Case {
    int geometry;
    std::uint16_t mode;
  };
  for (const Case k : {Case{0, 0x1}, Case{0, 0x3}, Case{1, 0x1}, Case{1, 0x3}, Case{1, 0x7}}) {
    SolverCase c("unit-spread-doc", 7, k.geometry);
    c.model.Polygon({{0, y0}, {0.01, y0}, {0.01, y1}, {0, y1}}, 0.002f);
    c.model.Polygon({{0.02, y0}, {0.04, y0}, {0.04, y1}, {0.02, y1}}, 0.002f);
    c.model.Polygon({{-0.1, 0}, {0.12, 0}, {0.12, 0.12}, {-0.1, 0.12}}, 0.02f);
    c.model.LabelArea({0.005, 0.025}, "Coil");
    c.model.LabelArea({0.03, 0.025}, "Coil");
    c.model.LabelArea({0.08, 0.08}, "Air");
    const auto onBox = [](Point p) { return Near(p.x, -0.1) || Near(p.x, 0.12) || Near(p.y, 0) || Near(p.y, 0.12); };
    c.model.LabelEdges([&](Point p, Point q) { return onBox(p) && onBox(q); }, "Far");
    LabelData& coil = c.Block("Coil");
    LabelFile::Pair(coil, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::ModeFloats(coil, ItemCode::kAreaSource, k.mode, {static_cast<float>(I)});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
    c.props.outputSchedule = {0.01f, 0.01f, 0.01f, 0};
    c.props.computeSchedule = {0, 0.01f, 0.01f, 0};
    SolvedProblem solved(c);
    const bool perBlock = k.mode & 0x2, radial = k.mode & 0x4;
    struct Probe {
      double x, y, width;
    };
    std::vector<double> before;
    for (const Probe q : {Probe{0.005, 0.021, 0.01}, Probe{0.03, 0.029, 0.02}}) {
      const double expected = radial ? I / (q.width * std::log(y1 / y0)) / q.y : I / (perBlock ? q.width * 0.01 : 3e-4);
      const std::optional<double> J = solved->ValueAt(15, q.x, q.y);
      ASSERT_TRUE(J);
      EXPECT_NEAR(*J / expected, 1, radial ? 2e-3 : 1e-6) << "geometry " << k.geometry << " mode " << k.mode << " x " << q.x;
      before.push_back(*J);
    }
    solved->OnCommand(ResultsCommands::kLengthUnitFirst + 1, 0);
    ASSERT_EQ(solved->LengthUnit(), 1);
    std::size_t i = 0;
    for (const Probe q : {Probe{0.005, 0.021, 0.01}, Probe{0.03, 0.029, 0.02}}) {
      const std::optional<double> J = solved->ValueAt(15, 1000 * q.x, 1000 * q.y);
      ASSERT_TRUE(J);
      EXPECT_NEAR(*J, before[i], 1e-6 * std::fabs(before[i])) << "geometry " << k.geometry << " mode " << k.mode << " x " << q.x;
      ++i;
    }
  }
}

}  // namespace
