// The results document on problems solved by the real solver: fields and quantities at points
// against analytic solutions (electrostatic coax, round conductor, heat slab), ranges,
// spatial queries on an L-shaped model, units, display option, commands and hints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numbers>
#include <thread>

#include "data/records/label_records.h"
#include "platform/base/io/file_exception.h"
#include "platform/doc/strings.h"
#include "platform/doc/view.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "results/results_triangles.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "testing/bytes.h"
#include "kit/format/temperature_units.h"
#include "data/kinds/item_codes.h"
#include "core/numerics/physical_constants.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using post_test::SolvedProblem;

constexpr double kPi = std::numbers::pi;
constexpr double kEps0 = kv::physics::kEpsilon0;
constexpr double kMu0 = kv::physics::kMu0;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-5; }

/// Counts the hints the document sends.
class CountingView : public kv::doc::View {
public:
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) override {
    hints.push_back(hint);
    if (const double* r = object.As<double>()) ratio = *r;
  }
  kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  std::vector<long> hints;
  double ratio = 0;
};

struct Coax {
  static constexpr double a = 1, b = 5, eps = 2;
  SolverCase c;
  explicit Coax(float h) : c("coax-doc", 0) {
    c.model.Circle(0, 0, a, h);
    c.model.Circle(0, 0, b, h);
    c.model.LabelArea({3, 0.1}, "Dielectric");
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
    c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 4.5 && std::hypot(q.x, q.y) > 4.5; }, "Outer");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(eps);
    block.StoreToLabel(c.Block("Dielectric"));
    for (auto [name, volts] : {std::pair{"Inner", 1.0f}, std::pair{"Outer", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c.Edge(name));
    }
  }
  static double U(double r) { return std::log(b / r) / std::log(b / a); }
  static double E(double r) { return 1 / (r * std::log(b / a)); }
};

/// Largest relative errors of U, |E| and |D| over sample points between the conductors.
struct CoaxErrors {
  double u = 0, e = 0, d = 0, energy = 0, gradient = 0;
};

CoaxErrors Measure(ResultsDocument& doc) {
  CoaxErrors err;
  for (double r : {1.5, 2.0, 2.7, 3.3, 4.1}) {
    for (double angle : {0.3, 1.9, 4.0}) {
      const double x = r * std::cos(angle), y = r * std::sin(angle);
      const MeshLocation at = doc.LocateInMesh(x, y);
      EXPECT_GE(at.block, 0);
      const LocalValues v = doc.ComputePointValues(static_cast<std::size_t>(at.block), doc.RecordAt(at, x, y));
      err.u = std::max(err.u, std::fabs(v[0] - Coax::U(r)));
      err.e = std::max(err.e, std::fabs(v[1] - Coax::E(r)) / Coax::E(r));
      err.d = std::max(err.d, std::fabs(v[4] - kEps0 * Coax::eps * Coax::E(r)) / (kEps0 * Coax::eps * Coax::E(r)));
      const double w = 0.5 * kEps0 * Coax::eps * Coax::E(r) * Coax::E(r);
      err.energy = std::max(err.energy, std::fabs(v[8] - w) / w);
      // The field-gradient tensor of E = (x, y) / (r^2 ln(b/a)): principal values
      // +-1 / (r^2 ln(b/a)), components (r^2 - 2x^2, r^2 - 2y^2, -2xy) / (r^4 ln(b/a)).
      const double g = 1 / (r * r * std::log(Coax::b / Coax::a));
      const double exact[5] = {g * (1 - 2 * x * x / (r * r)), g * (1 - 2 * y * y / (r * r)), -2 * g * x * y / (r * r), g, -g};
      for (int i = 0; i < 5; ++i) err.gradient = std::max(err.gradient, std::fabs(v[static_cast<std::size_t>(9 + i)] - exact[i]) / g);
      // Components point along the radius; the polar display turns them onto (E_r, 0).
      EXPECT_NEAR(v[2] * std::sin(angle) - v[3] * std::cos(angle), 0, 0.05 * Coax::E(r));
    }
  }
  return err;
}

TEST(ResultsDocumentCoax, FieldsAtPointsConvergeToTheAnalyticSolution) {
  CoaxErrors errors[2];
  const float sizes[2] = {0.4f, 0.2f};
  for (int i = 0; i < 2; ++i) {
    Coax coax(sizes[i]);
    SolvedProblem solved(coax.c);
    ResultsDocument& doc = *solved;
    EXPECT_EQ(doc.Kind(), 0);
    EXPECT_FALSE(doc.HasTimeLayers());
    EXPECT_EQ(doc.GetLayerTimes(), std::vector<float>{0.0f});  // the header's one record, no list
    errors[i] = Measure(doc);
    // Capacitance per metre from the field energy: W = C U^2 / 2.
    double energy = 0;
    for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b)
      for (std::size_t k = 0; k < doc.Table(b).triangles.size(); ++k) {
        const MeshLocation at{static_cast<int>(b), static_cast<int>(k), {1.0 / 3, 1.0 / 3, 1.0 / 3}};
        const PointRecord p = doc.RecordAt(at, 0, 0);
        const auto& t = doc.Table(b).triangles[k];
        double xs[3], ys[3];
        for (int j = 0; j < 3; ++j) {
          const std::size_t n = static_cast<std::size_t>(doc.Table(b).node[static_cast<std::size_t>(t[static_cast<std::size_t>(j)])]);
          xs[j] = doc.NodeX(n), ys[j] = doc.NodeY(n);
        }
        PointRecord centre = p;
        centre.x = static_cast<float>((xs[0] + xs[1] + xs[2]) / 3), centre.y = static_cast<float>((ys[0] + ys[1] + ys[2]) / 3);
        const double area = ((xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0])) / 2;
        energy += area * doc.ComputePointValues(b, centre)[8];
      }
    const double capacitance = 2 * energy, exact = 2 * kPi * kEps0 * Coax::eps / std::log(Coax::b / Coax::a);
    EXPECT_NEAR(capacitance / exact, 1, i == 0 ? 0.05 : 0.02);
    // Relative permittivity and the ranges of the layer.
    EXPECT_NEAR(*doc.ValueAt(7, 3, 0.2), Coax::eps, 1e-4);
    EXPECT_NEAR(doc.RangeMin()[0], 0, 1e-6);
    EXPECT_NEAR(doc.RangeMax()[0], 1, 1e-6);
    EXPECT_EQ(doc.RangeMin()[26], 3.402823466e38f);  // undefined in electrostatics
    EXPECT_FALSE(doc.ValueAt(0, 6, 0).has_value());
  }
  std::printf("coax: U %.3g %.3g, E %.3g %.3g, D %.3g %.3g, w %.3g %.3g, grad E %.3g %.3g\n", errors[0].u, errors[1].u,
              errors[0].e, errors[1].e, errors[0].d, errors[1].d, errors[0].energy, errors[1].energy, errors[0].gradient,
              errors[1].gradient);
  EXPECT_LT(errors[0].u, 0.01);
  EXPECT_LT(errors[0].e, 0.1);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0].u, sizes[1], errors[1].u), 1.5);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0].e, sizes[1], errors[1].e), 0.8);
  EXPECT_NEAR(errors[1].d, errors[1].e, 1e-3);
  EXPECT_LT(errors[1].gradient, 0.08);
  EXPECT_GT(ObservedOrder(sizes[0], errors[0].gradient, sizes[1], errors[1].gradient), 0.5);
}

TEST(ResultsDocumentCoax, TextsUnitsDisplayOptionCommandsAndHints) {
  Coax coax(0.4f);
  SolvedProblem solved(coax.c);
  ResultsDocument& doc = *solved;
  CountingView view;
  doc.AddView(&view);
  EXPECT_EQ(doc.GetQuantityName(0), "Voltage");
  EXPECT_EQ(doc.GetQuantityUnit(4), "C/m²");
  EXPECT_EQ(doc.LocalQuantities().Count(), 18u);
  EXPECT_EQ(doc.DefinedQuantityMask() & (1u << 26), 0u);
  EXPECT_EQ(doc.TimeFamilies().FindFamily(12)->main, 9);

  // Save is disabled, Save As too without a table view; the time commands need layers.
  for (kv::doc::CommandId id : {kv::doc::cmd::FileSave, kv::doc::cmd::FileSaveAs, ResultsCommands::kTimePlot}) {
    kv::doc::CmdUI ui(id);
    EXPECT_TRUE(doc.OnCmdMsg(id, kv::doc::kUpdateCode, &ui, nullptr));
    EXPECT_FALSE(ui.Enabled()) << id;
  }

  // The polar display: (E_r, E_theta) = (|E|, 0) on the x > 0 side of the y axis.
  const double x = 0.6, y = 2.9;
  const double r = std::hypot(x, y);
  doc.OnCommand(ResultsCommands::kDisplayPolar, 0);
  EXPECT_TRUE(doc.DisplayPolar());
  EXPECT_TRUE(solved.problem->Doc().flags & ProblemFlags::kPolar);
  ASSERT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(view.hints[0], ResultsHints::kDisplayOption | ResultsHints::kFirstPass);
  EXPECT_EQ(view.hints[1], ResultsHints::kDisplayOption | ResultsHints::kSecondPass);
  EXPECT_NEAR(*doc.ValueAt(2, x, y), Coax::E(r), 0.05 * Coax::E(r));
  EXPECT_NEAR(*doc.ValueAt(3, x, y), 0, 0.05 * Coax::E(r));
  EXPECT_EQ(doc.GetQuantitySymbol(2), "E{-r}");
  doc.OnCommand(ResultsCommands::kDisplayPolar, 0);  // already set: nothing happens
  EXPECT_EQ(view.hints.size(), 2u);
  doc.OnCommand(ResultsCommands::kDisplayCartesian, 0);

  // Metres to millimetres: every coordinate grows by 1000; values stay.
  const double before = *doc.ValueAt(0, x, y);
  view.hints.clear();
  doc.OnCommand(ResultsCommands::kLengthUnitFirst + 1, 0);
  EXPECT_EQ(doc.LengthUnit(), 1);
  EXPECT_EQ(solved.problem->Doc().lengthUnit, 1);
  EXPECT_TRUE(solved.problem->Doc().IsModified());
  ASSERT_EQ(view.hints.size(), 2u);
  EXPECT_EQ(view.hints[0] & 0xFF, ResultsHints::kLengthUnit);
  EXPECT_DOUBLE_EQ(view.ratio, 1000);
  EXPECT_NEAR(*doc.ValueAt(0, 1000 * x, 1000 * y), before, 1e-6);
  EXPECT_FALSE(doc.ValueAt(0, x, y + 3).has_value());
  doc.OnCommand(ResultsCommands::kLengthUnitFirst + 1, 0);  // the current unit: nothing
  EXPECT_EQ(view.hints.size(), 2u);
  kv::doc::CmdUI radio(ResultsCommands::kLengthUnitFirst + 1);
  doc.OnCmdMsg(radio.Id(), kv::doc::kUpdateCode, &radio, nullptr);
  EXPECT_TRUE(radio.Radio());

  // The temperature unit changed away from Celsius: the views hear it in both passes; told
  // again of the unit it has, nothing happens.
  view.hints.clear();
  const auto previousSource = SetTemperatureUnitSource([] { return 2; });
  doc.TemperatureUnitChanged(1);
  EXPECT_EQ(view.hints, (std::vector<long>{ResultsHints::kTemperatureUnit | ResultsHints::kFirstPass,
                                           ResultsHints::kTemperatureUnit | ResultsHints::kSecondPass}));
  doc.TemperatureUnitChanged(2);
  EXPECT_EQ(view.hints.size(), 2u);
  SetTemperatureUnitSource(previousSource);
  doc.RemoveView(&view);
}

TEST(ResultsDocumentOpen, OwnerFoundByExactNormalisedPath) {
  Coax coax(0.6f);
  SolvedProblem solved(coax.c);
  // The same file through a path with "." and "..": found.
  const std::filesystem::path p = std::filesystem::absolute(coax.c.ProblemPath());
  ResultsDocument same;
  same.autoDelete = false;
  EXPECT_TRUE(same.OnOpenDocument(p.parent_path() / "." / ".." / p.parent_path().filename() / p.filename()));
  EXPECT_EQ(same.Problem(), &solved.problem->Doc());
  // Another case of the name is another file: no owner, nothing set before, no open.
  std::string upper = p.filename().string();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  ResultsDocument other;
  other.autoDelete = false;
  EXPECT_FALSE(other.OnOpenDocument(p.parent_path() / upper));
  EXPECT_EQ(other.Problem(), nullptr);
}

TEST(ResultsDocumentOpen, AMissingResultsFileFailsTheOpen) {
  Coax coax(0.6f);
  coax.c.Prepare();
  OpenProblem problem(coax.c.ProblemPath());
  ResultsDocument doc;
  doc.autoDelete = false;
  EXPECT_FALSE(doc.OnOpenDocument(coax.c.ProblemPath()));
}

TEST(ResultsDocumentOpen, ADamagedModelOrResultsFileStillFailsTheOpenWithItsPath) {
  Coax coax(0.3f);
  SolvedProblem solved(coax.c);
  const ResultsDocument& good = *solved;
  const double x = 2.2, y = 1.1;
  const MeshLocation at = good.LocateInMesh(x, y);
  ASSERT_GE(at.block, 0);
  const float u = good.RecordAt(at, x, y).U;
  const std::filesystem::path model = coax.c.folder / "p.mod", results = coax.c.ResultsPath();
  const std::string modelBytes = kv::test::ReadBytes(model), resultsBytes = kv::test::ReadBytes(results);
  // Cut in the model's records, in its edge nodes or block meshes, and in the results record
  // (its node values are read while the block tables are built).
  const struct {
    const std::filesystem::path* file;
    const std::string* bytes;
    std::size_t keep;
  } cases[] = {{&model, &modelBytes, 100},
               {&model, &modelBytes, modelBytes.size() / 8},
               {&model, &modelBytes, modelBytes.size() / 4},
               {&model, &modelBytes, modelBytes.size() / 2},
               {&results, &resultsBytes, resultsBytes.size() / 8},
               {&results, &resultsBytes, resultsBytes.size() / 2},
               {&results, &resultsBytes, resultsBytes.size() - 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file->filename().string() + " cut to " + std::to_string(c.keep));
    kv::test::WriteBytes(*c.file, c.bytes->substr(0, c.keep));
    ResultsDocument doc;
    doc.autoDelete = false;
    try {
      doc.Open(solved.problem->Doc());
      ADD_FAILURE() << "opened";
    } catch (const kv::base::FileException& e) {
      EXPECT_EQ(e.cause, kv::base::FileException::endOfFile);
      EXPECT_EQ(std::filesystem::path(e.fileName).filename(), c.file->filename()) << e.what();
    } catch (const kv::base::ArchiveException& e) {  // a record that passes its file's end
      EXPECT_EQ(e.cause, kv::base::ArchiveException::badIndex);
      EXPECT_EQ(std::filesystem::path(e.fileName).filename(), c.file->filename()) << e.what();
    }
    EXPECT_FALSE(doc.OnOpenDocument(std::filesystem::absolute(coax.c.ProblemPath())));
    kv::test::WriteBytes(*c.file, *c.bytes);
  }
  // Whole again: the same values as before.
  ResultsDocument again;
  again.autoDelete = false;
  again.Open(solved.problem->Doc());
  const MeshLocation at2 = again.LocateInMesh(x, y);
  EXPECT_EQ(at2.block, at.block);
  EXPECT_EQ(at2.triangle, at.triangle);
  EXPECT_EQ(again.RecordAt(at2, x, y).U, u);
}

TEST(ResultsDocumentMagnetic, RoundConductorFluxDensityAndEnergy) {
  const double a = 0.01, R = 0.03, current = 100;
  SolverCase c("conductor-doc", 1);
  c.model.Circle(0, 0, a, 0.001f);
  c.model.Circle(0, 0, R, 0.002f);
  c.model.LabelArea({0, 0.5 * a}, "Copper");
  c.model.LabelArea({0, 0.02}, "Air");
  c.model.LabelEdges([&](Point p, Point) { return Near(std::hypot(p.x, p.y), R); }, "Far");
  LabelData& copper = c.Block("Copper");
  LabelFile::Pair(copper, ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(copper, ItemCode::kConductorSource, {static_cast<float>(current)});
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
  LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  EXPECT_EQ(doc.Family(), 1);
  for (double r : {0.004, 0.007, 0.015, 0.025}) {
    const double B = r < a ? kMu0 * current * r / (2 * kPi * a * a) : kMu0 * current / (2 * kPi * r);
    const double x = r * std::cos(0.7), y = r * std::sin(0.7);
    EXPECT_NEAR(*doc.ValueAt(1, x, y) / B, 1, 0.03) << r;
    EXPECT_NEAR(*doc.ValueAt(4, x, y) / (B / kMu0), 1, 0.03) << r;
    EXPECT_NEAR(*doc.ValueAt(8, x, y) / (B * B / (2 * kMu0)), 1, 0.06) << r;
    EXPECT_NEAR(*doc.ValueAt(7, x, y), 1, 1e-3);
  }
  EXPECT_EQ(doc.LocalQuantities().Find(14), nullptr);
  EXPECT_TRUE(doc.IsQuantityUndefined(14, -1));
  EXPECT_EQ(doc.GetQuantityName(0), "Vector potential");
}

TEST(ResultsDocumentHeat, SlabTemperatureAndHeatFlux) {
  const double L = 1, k = 2, q = 10, T0 = 300;
  // Insulated far end: T = T0 + q L x / k - q x^2 / (2k); flux k dT/dx along -x... magnitude q (L - x).
  SolverCase c("slab-doc", 2);
  c.model.Polygon({{0, 0}, {L, 0}, {L, 0.2}, {0, 0.2}}, 0.05f);
  c.model.LabelArea({0.5, 0.1}, "Wall");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Hot");
  LabelData& wall = c.Block("Wall");
  LabelFile::Floats(wall, ItemCode::kMaterial, {static_cast<float>(k), static_cast<float>(k)});
  LabelFile::Floats(wall, ItemCode::kSource, {static_cast<float>(q)});
  LabelFile::Floats(c.Edge("Hot"), ItemCode::kEdgeFixed, {static_cast<float>(T0), 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  for (double x : {0.1, 0.45, 0.8}) {
    const double T = T0 + q * L * x / k - q * x * x / (2 * k);
    EXPECT_NEAR(*doc.ValueAt(0, x, 0.1), TemperatureToDisplay(T), 0.01) << x;
    EXPECT_NEAR(*doc.ValueAt(4, x, 0.1), q * (L - x), 0.05 * q) << x;
    EXPECT_NEAR(*doc.ValueAt(7, x, 0.1), k, 1e-5);
  }
  EXPECT_TRUE(doc.IsQuantityUndefined(8, -1));
  EXPECT_EQ(doc.GetQuantityName(8), "");
  EXPECT_EQ(doc.TimeFamilies().FindFamily(8), nullptr);
}

TEST(ResultsDocumentQueries, TrianglesFillABlockWithCornersAroundAHole) {
  // A square frame around an unmeshed square hole: right-angled corners outside and inside, and
  // a loop that runs around the hole.
  SolverCase c("frame-doc", 0);
  c.model.Polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 0.5f);
  c.model.Polygon({{1, 1}, {3, 1}, {3, 3}, {1, 3}}, 0.5f);
  c.model.LabelArea({0.5, 2}, "Frame");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Ground");
  LabelFile::Pair(c.Block("Frame"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  // The model may cut the frame into several blocks; together their triangles cover it once.
  double area = 0;
  for (std::size_t b = 0; b < doc.Mesh().blocks.size(); ++b) {
    if (!doc.BlockMeshed(b)) continue;
    const BlockTable& t = doc.Table(b);
    area += doc.MeshArea(b);
    EXPECT_NEAR(doc.MeshArea(b), doc.RegionArea(b), 1e-5) << "block " << b;
    // Counter-clockwise triangles, each link a side of one or two of them.
    std::map<std::pair<std::int32_t, std::int32_t>, int> sides;
    for (const auto& tri : t.triangles) {
      const auto X = [&](int k) { return static_cast<double>(doc.NodeX(static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]))); };
      const auto Y = [&](int k) { return static_cast<double>(doc.NodeY(static_cast<std::size_t>(t.node[static_cast<std::size_t>(tri[static_cast<std::size_t>(k)])]))); };
      EXPECT_GT((X(1) - X(0)) * (Y(2) - Y(0)) - (X(2) - X(0)) * (Y(1) - Y(0)), 0);
      for (int k = 0; k < 3; ++k) {
        const std::int32_t p = tri[static_cast<std::size_t>(k)], q = tri[static_cast<std::size_t>((k + 1) % 3)];
        ++sides[{std::min(p, q), std::max(p, q)}];
      }
    }
    for (const auto& [side, count] : sides) EXPECT_LE(count, 2);
    EXPECT_EQ(sides.size(), static_cast<std::size_t>(doc.Mesh().blocks[b].linkCount)) << "block " << b;
  }
  EXPECT_NEAR(area, 12, 1e-5);
  // Points in the corner triangles, outside and around the hole, lie in the frame; the hole's
  // middle lies in no mesh triangle.
  for (auto [x, y] : {std::pair{0.02, 0.02}, {3.98, 0.02}, {3.98, 3.98}, {0.02, 3.98}, {0.98, 0.98}, {3.02, 0.98},
                      {3.02, 3.02}, {0.98, 3.02}, {0.0, 0.0}, {4.0, 4.0}})
    EXPECT_GE(doc.LocateInMesh(x, y).block, 0) << x << ", " << y;
  for (auto [x, y] : {std::pair{2.0, 2.0}, {1.02, 1.02}, {2.98, 2.98}}) EXPECT_EQ(doc.LocateInMesh(x, y).block, -1) << x << ", " << y;
}

// Points that are no numbers or lie far away are in no block; the point grid turns none of
// them into a cell number beyond the int range (undefined behaviour the sanitizers stop).
TEST(ResultsDocumentQueries, PointsThatAreNoNumbersOrFarAwayLieInNoBlock) {
  SolverCase c("far-points", 0);
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({1, 0.5}, "Air");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Ground");
  LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (auto [x, y] : {std::pair{nan, 0.5}, {1.0, nan}, {nan, nan}, {inf, 0.5}, {-inf, 0.5}, {1.0, -inf},
                      {1e300, 0.5}, {-1e300, -1e300}, {1.0, 3e9}})
    EXPECT_EQ(doc.LocateInMesh(x, y).block, -1) << x << ", " << y;
  EXPECT_GE(doc.LocateInMesh(1, 0.5).block, 0);
}

TEST(ResultsDocumentQueries, TrianglesListedOnFirstUseFromSeveralThreadsAreTheMeshs) {
  // A coax meshed in many blocks, opened twice: in one document eight threads ask for every
  // block's table at once (each from another block on), locating points on the way; in the
  // other the tables are asked for one by one. Both list the same triangles in the same
  // order, and they are the block's own triangulation.
  const float h = CoaxialSpacing(1, 5, 2e4);
  TempFolder folder("coax-first-use");
  WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  OpenProblem problem(folder / "p.pbm");
  ASSERT_EQ(problem.Solve(), 0u);
  ASSERT_EQ(PostProcessResults(problem.Doc(), problem.Dialog()), 0);
  ResultsDocument shared, serial;
  shared.autoDelete = serial.autoDelete = false;
  shared.Open(problem.Doc());
  serial.Open(problem.Doc());
  const std::size_t blocks = shared.Mesh().blocks.size();
  using List = std::vector<std::array<std::int32_t, 3>>;
  constexpr std::size_t kThreads = 8;
  std::vector<std::vector<List>> seen(kThreads, std::vector<List>(blocks));
  std::vector<std::vector<std::vector<std::int32_t>>> halves(kThreads, std::vector<std::vector<std::int32_t>>(blocks));
  std::vector<int> found(kThreads, 0);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t b = (k + i * blocks / kThreads) % blocks;
        const double r = 1.2 + 3.6 * static_cast<double>(k) / static_cast<double>(blocks), a = 0.7 * static_cast<double>(k + i);
        MeshLocation at;
        if (shared.FindBlockAt(r * std::cos(a), r * std::sin(a), &at) >= 0 && at.block >= 0 &&
            static_cast<std::size_t>(at.triangle) < shared.Table(static_cast<std::size_t>(at.block)).triangles.size())
          ++found[i];
        seen[i][b] = shared.Table(b).triangles;
        halves[i][b] = shared.Table(b).triangleHalf;
      }
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < kThreads; ++i) EXPECT_EQ(found[i], static_cast<int>(blocks)) << "thread " << i;

  const ResultsTriangulation mesh = TriangulateResults(serial.Layout());
  std::vector<List> own(blocks);
  const auto sorted = [](std::array<std::int32_t, 3> c) {
    std::sort(c.begin(), c.end());
    return c;
  };
  for (const ResultsTriangle& tri : mesh.triangles)
    if (mesh.DoubleArea(tri) != 0) own[static_cast<std::size_t>(tri.block)].push_back(sorted(tri.local));
  int meshed = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const BlockTable& t = serial.Table(b);
    EXPECT_EQ(serial.BlockMeshed(b), !t.triangles.empty()) << "block " << b;
    EXPECT_EQ(shared.BlockMeshed(b), serial.BlockMeshed(b)) << "block " << b;
    meshed += serial.BlockMeshed(b) ? 1 : 0;
    for (std::size_t i = 0; i < kThreads; ++i) {
      EXPECT_EQ(seen[i][b], t.triangles) << "block " << b << ", thread " << i;
      EXPECT_EQ(halves[i][b], t.triangleHalf) << "block " << b << ", thread " << i;
    }
    List corners;
    for (const auto& tri : t.triangles) corners.push_back(sorted(tri));
    std::sort(corners.begin(), corners.end());
    std::sort(own[b].begin(), own[b].end());
    EXPECT_EQ(corners, own[b]) << "block " << b;
    EXPECT_EQ(shared.MeshArea(b), serial.MeshArea(b)) << "block " << b;
  }
  EXPECT_GT(meshed, 3);
}

TEST(ResultsDocumentQueries, LShapedModel) {
  // Two blocks: the bar [0,2]x[0,1] and the leg [0,1]x[1,2]; the notch [1,2]x[1,2] is outside.
  SolverCase c("lshape-doc", 0);
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}, 0.25f);
  c.model.Edge({0, 1}, {1, 1}, 0.25f);
  c.model.LabelArea({1.5, 0.5}, "Bar");
  c.model.LabelArea({0.5, 1.5}, "Leg");
  c.model.LabelEdges([](Point a, Point b) { return Near(a.y, 0) && Near(b.y, 0); }, "Ground");
  LabelFile::Pair(c.Block("Bar"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Pair(c.Block("Leg"), ItemCode::kMaterial, StoredPermittivityPair(3));
  LabelFile::Floats(c.Edge("Ground"), ItemCode::kEdgeFixed, {0, 0, 0});
  SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  const int bar = doc.FindBlockAt(1.5, 0.5), leg = doc.FindBlockAt(0.5, 1.5);
  ASSERT_GE(bar, 0);
  ASSERT_GE(leg, 0);
  EXPECT_NE(bar, leg);
  EXPECT_EQ(doc.FindBlockAt(0.5, 1.0), std::min(bar, leg));  // the shared edge: the earlier block
  EXPECT_EQ(doc.FindBlockAt(1.5, 1.5), -1);  // the notch
  EXPECT_EQ(doc.FindBlockAt(3, 3), -1);
  EXPECT_EQ(doc.FindBlockAt(2, 0.5), bar);  // on the outer boundary
  EXPECT_NEAR(doc.RegionArea(static_cast<std::size_t>(bar)), 2, 1e-6);
  EXPECT_NEAR(doc.MeshArea(static_cast<std::size_t>(leg)), 1, 1e-6);

  const auto edgeBetween = [&](double x0, double y0, double x1, double y1) {
    for (std::size_t e = 0; e < doc.Mesh().edges.size(); ++e) {
      const auto& ed = doc.Mesh().edges[e];
      const std::size_t p = static_cast<std::size_t>(ed.vertex[0]), q = static_cast<std::size_t>(ed.vertex[1]);
      if ((Near(doc.VertexX(p), x0) && Near(doc.VertexY(p), y0) && Near(doc.VertexX(q), x1) && Near(doc.VertexY(q), y1)) ||
          (Near(doc.VertexX(q), x0) && Near(doc.VertexY(q), y0) && Near(doc.VertexX(p), x1) && Near(doc.VertexY(p), y1)))
        return static_cast<int>(e);
    }
    return -1;
  };
  EXPECT_EQ(doc.PickEdgeAt(1.5, 1.05, 0.1), edgeBetween(1, 1, 2, 1));
  EXPECT_EQ(doc.PickEdgeAt(1.05, 1.5, 0.1), edgeBetween(1, 1, 1, 2));
  EXPECT_EQ(doc.PickEdgeAt(1.5, 1.5, 0.1), -1);
  EXPECT_GE(doc.PickEdgeAt(10, 10, 0), 0);  // tolerance 0: the nearest edge however far
  // Beyond both ends of the edges at the corner (2, 1): the vertex's ring decides.
  EXPECT_EQ(doc.PickEdgeAt(2.05, 0.98, 0.2), edgeBetween(2, 0, 2, 1));
  EXPECT_EQ(doc.PickEdgeAt(1.98, 1.05, 0.2), edgeBetween(1, 1, 2, 1));
  // Outside the corner, beyond both edges' spans (the far edge x = 1 has the point in its
  // span): the ring walk from the vertex picks one of the vertex's own edges.
  EXPECT_EQ(doc.PickEdgeAt(2.03, 1.04, 0.2), edgeBetween(1, 1, 2, 1));
  EXPECT_EQ(doc.PickEdgeAt(2.04, 1.03, 0.2), edgeBetween(2, 0, 2, 1));
  EXPECT_EQ(doc.PickEdgeAt(2.04, 1.03, 0.01), -1);
  // Straight edge geometry.
  const std::size_t right = static_cast<std::size_t>(edgeBetween(2, 0, 2, 1));
  EXPECT_NEAR(doc.EdgeLength(right), 1, 1e-6);
  double nx = 0, ny = 0;
  EXPECT_NEAR(doc.EdgeDistance(right, 2.5, 0.25, &nx, &ny), 0.5, 1e-6);
  EXPECT_NEAR(ny, 0.25, 1e-6);
  EXPECT_NEAR(doc.EdgeDistance(right, 2.3, 1.4), 0.5, 1e-6);  // beyond the end: to the vertex
  EXPECT_TRUE(doc.EdgeWithinSpan(right, 5, 0.5));
  EXPECT_FALSE(doc.EdgeWithinSpan(right, 2, 1.01));
  const std::array<float, 4> box = doc.EdgeBounds(right);
  EXPECT_EQ(box[0], 2.0f);
  EXPECT_EQ(box[1], 0.0f);
  EXPECT_EQ(box[2], 2.0f);
  EXPECT_EQ(box[3], 1.0f);
  const int corner = doc.NearestVertexAt(1.02, 1.03, 0.1);
  ASSERT_GE(corner, 0);
  EXPECT_NEAR(doc.VertexX(static_cast<std::size_t>(corner)), 1, 1e-6);
  EXPECT_EQ(doc.NearestVertexAt(1.02, 1.03, 0.01), -1);

  // Ranges inside a rectangle touching only the leg's border still take the leg.
  LocalValues lo, hi;
  lo.fill(3.402823466e38f), hi.fill(-3.402823466e38f);
  const float touch[4] = {-1, 2, 0, 3};
  doc.GetValueRangeInRect(touch, lo, hi);
  EXPECT_FLOAT_EQ(lo[7], 3.0f);  // the relative permittivity of the stored absolute one
  const float none[4] = {5, 5, 6, 6};
  lo.fill(3.402823466e38f);
  doc.GetValueRangeInRect(none, lo, hi);
  EXPECT_EQ(lo[7], 3.402823466e38f);
}

}  // namespace
