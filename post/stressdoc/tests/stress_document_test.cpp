// The stress results document on solved problems: a plate under a uniform biaxial stress with
// shear (exact for the linear elements) in plane stress and plane strain, every point value
// against the analytic one; lookups, ranges, time and automation accessors; the grid and mesh
// export of the solved plate; damaged files refused without a partly loaded document.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sstream>

#include "common/program_settings.h"
#include "data/library/data_labels.h"
#include "kit/format/temperature_units.h"
#include "platform/base/io/file_exception.h"
#include "platform/doc/view.h"
#include "post/hsmodel/hs_model.h"
#include "post/hsquantities/hs_codes.h"
#include "post/processing/general_labels.h"
#include "post/processing/stress/stress_post.h"
#include "results/results_file.h"
#include "results/results_triangles.h"
#include "post/stressdoc/stress_document.h"
#include "solvers/stress/testing/stress_fixture.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace stress_testing;
using solver_testing::LabelFile;
using solver_testing::WriteProblemFile;
using DavuZaduzStress::LocalValues;
using DavuZaduzStress::ShowDoc;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

constexpr float kE = 2e11f, kNu = 0.3f;
constexpr double kP = 6e7, kQ = -2e7, kS = 3e7;  // sigma_x, sigma_y, tau_xy
constexpr float kTension = 1e8f, kCompression = 2e8f;

/// A 2 x 1 plate carrying (kP, kQ, kS) through tractions on its four sides, held at two corners.
struct Plate {
  explicit Plate(bool planeStrain, const char* name = "plate") : c(name, 0, planeStrain) {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
    c.model.LabelArea({1, 0.5}, "Steel");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 0) && Near(v.x, 0); }, "Left");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 2) && Near(v.x, 2); }, "Right");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.y, 0) && Near(v.y, 0); }, "Bottom");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.y, 1) && Near(v.y, 1); }, "Top");
    c.model.LabelNode({0, 0}, "Pin");
    c.model.LabelNode({2, 0}, "Roller");
    LabelData& steel = c.Block("Steel");
    StressCase::Constants(steel, Isotropic(kE, kNu));
    LabelFile::Floats(steel, ItemCode::kAllowableOld, {kTension, kCompression});
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeForce, {float(-kP), float(-kS)});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {float(kP), float(kS)});
    LabelFile::Floats(c.Edge("Bottom"), ItemCode::kEdgeForce, {float(-kS), float(-kQ)});
    LabelFile::Floats(c.Edge("Top"), ItemCode::kEdgeForce, {float(kS), float(kQ)});
    LabelData& pin = c.Vertex("Pin");
    LabelFile::Floats(pin, ItemCode::kVertexFixedX, {0});
    LabelFile::Floats(pin, ItemCode::kVertexFixedY, {0});
    LabelFile::Floats(c.Vertex("Roller"), ItemCode::kVertexFixedY, {0});
  }

  /// Solves, post-processes and opens the results.
  void Open() {
    if (c.RunStress() != 0) throw std::runtime_error(c.errorText);
    PostProcess(c);
    problem = std::make_unique<solver_testing::OpenProblem>(c.ProblemPath());
    doc.autoDelete = false;
    doc.Open(problem->Doc());
  }

  static void PostProcess(StressCase& c) {
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::StressPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    auto labels = c.labels.Labels();
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessStressFiles(job);
  }

  StressCase c;
  std::unique_ptr<solver_testing::OpenProblem> problem;
  ShowDoc doc;
};

/// The analytic point values of the plate's uniform stress state.
LocalValues Analytic(bool planeStrain) {
  const double E = kE, nu = kNu, G = E / (2 * (1 + nu));
  LocalValues v{};
  double ex, ey, sz, ez;
  if (!planeStrain) {
    ex = (kP - nu * kQ) / E, ey = (kQ - nu * kP) / E, sz = 0, ez = -nu * (kP + kQ) / E;
  } else {
    ex = ((1 - nu * nu) * kP - nu * (1 + nu) * kQ) / E;
    ey = ((1 - nu * nu) * kQ - nu * (1 + nu) * kP) / E;
    sz = nu * (kP + kQ), ez = 0;
  }
  const double m = (kP + kQ) / 2, r = std::hypot((kP - kQ) / 2, kS);
  const double s1 = m + r, s2 = m - r;
  double s[3] = {s1, s2, sz};
  std::sort(s, s + 3, [](double a, double b) { return a > b; });
  v[1] = static_cast<float>(s[0] - s[2]);
  v[2] = static_cast<float>(std::sqrt(0.5 * ((s[0] - s[1]) * (s[0] - s[1]) + (s[1] - s[2]) * (s[1] - s[2]) + (s[2] - s[0]) * (s[2] - s[0]))));
  const double k = double(kTension) / double(kCompression);
  v[3] = static_cast<float>(s[0] - k * s[2]);
  const double sk = std::sqrt(k), p = (s1 + s2 + sz) / 3 * (sk - 1) / (sk + 1);
  v[4] = static_cast<float>(p * p / kCompression + sk * p + (sk + 1) * v[2]);
  // Tsai-Hill: sigma_x > 0 (tension limit), sigma_y < 0 (compression), no shear limits.
  v[5] = static_cast<float>((kP - kQ) * kP / (double(kTension) * kTension) + kQ * kQ / (double(kCompression) * kCompression));
  v[6] = static_cast<float>(s1), v[7] = static_cast<float>(s2), v[8] = static_cast<float>(sz);
  v[9] = static_cast<float>(kP), v[10] = static_cast<float>(kQ), v[11] = static_cast<float>(kS);
  v[15] = static_cast<float>(ex), v[16] = static_cast<float>(ey), v[17] = static_cast<float>(kS / G);
  const double em = (ex + ey) / 2, er = std::hypot((ex - ey) / 2, kS / (2 * G));
  v[18] = static_cast<float>(em + er), v[19] = static_cast<float>(em - er), v[20] = static_cast<float>(ez);
  return v;
}

TEST(StressDocument, SolvedPlateMatchesTheAnalyticValues) {
  for (bool planeStrain : {false, true}) {
    Plate plate(planeStrain, planeStrain ? "plane-strain" : "plane-stress");
    ASSERT_NO_THROW(plate.Open()) << plate.c.errorText;
    ShowDoc& doc = plate.doc;
    const LocalValues a = Analytic(planeStrain);
    for (Point at : {Point{0.3, 0.2}, Point{1.1, 0.77}, Point{1.9, 0.5}}) {
      int block = -1;
      const LocalValues v = doc.EvaluateAtPoint(at.x, at.y, &block);
      ASSERT_GE(block, 0);
      for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 18, 19, 20}) {
        const double scale = n >= 15 ? 1e-3 : (n == 5 ? 1 : kP);
        EXPECT_NEAR(v[static_cast<std::size_t>(n)], a[static_cast<std::size_t>(n)], 2e-5 * scale)
            << "quantity " << n << " plane strain " << planeStrain << " at " << at.x << ", " << at.y;
      }
      // Displacements: u = ex x + (gamma / 2 - w) y ... the rigid rotation is fixed by the
      // supports (u = v = 0 at the pin, v = 0 at the roller): u = ex x + gamma y, v = ey y.
      const double ex = a[15], ey = a[16], g = a[17];
      EXPECT_NEAR(v[12], ex * at.x + g * at.y, 1e-9);
      EXPECT_NEAR(v[13], ey * at.y, 1e-9);
      EXPECT_NEAR(v[0], std::hypot(ex * at.x + g * at.y, ey * at.y), 1e-9);
      // Directional components along a normal at 30 degrees.
      const float dx = std::cos(0.5236f), dy = std::sin(0.5236f);
      EXPECT_NEAR(*doc.ValueAt(21, at.x, at.y, dx, dy), kP * dx * dx + kQ * dy * dy + 2 * kS * dx * dy, 2e-5 * kP);
    }
    // Outside the plate every value is the largest float, and ValueAt has none.
    EXPECT_EQ(doc.EvaluateAtPoint(3, 3)[2], FLT_MAX);
    EXPECT_FALSE(doc.ValueAt(2, -0.5, 0.5).has_value());
    // Ranges of a uniform field: minimum and maximum are the value.
    EXPECT_NEAR(doc.RangeMin()[9], kP, 2e-5 * kP);
    EXPECT_NEAR(doc.RangeMax()[9], kP, 2e-5 * kP);
    LocalValues lo, hi;
    lo.fill(FLT_MAX), hi.fill(-FLT_MAX);
    const float touching[4] = {2, 0, 3, 1};  // meets the plate's box along its right side
    doc.GetValueRangeInRect(touching, lo, hi);
    EXPECT_NEAR(lo[2], a[2], 2e-5 * kP);
    lo.fill(FLT_MAX);
    const float away[4] = {5, 5, 6, 6};
    doc.GetValueRangeInRect(away, lo, hi);
    EXPECT_EQ(lo[2], FLT_MAX);
  }
}

TEST(StressDocument, LookupsTimeAndAccessors) {
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  ShowDoc& doc = plate.doc;
  const auto& model = doc.Model();
  EXPECT_GE(model.FindBlockAt(1, 0.5), 0);
  EXPECT_EQ(model.FindBlockAt(1, 0), model.FindBlockAt(1, 0.5));  // on the boundary
  EXPECT_LT(model.FindBlockAt(5, 5), 0);
  const int corner = model.FindNearestNode(2.1, 1.05, 0);
  ASSERT_GE(corner, 0);
  EXPECT_FLOAT_EQ(model.VertexX(static_cast<std::size_t>(corner)), 2);
  EXPECT_FLOAT_EQ(model.VertexY(static_cast<std::size_t>(corner)), 1);
  EXPECT_EQ(model.FindNearestNode(5, 5, 0.1), -1);
  EXPECT_GE(model.FindNearestNode(5, 5, 0), 0);  // tolerance 0: the nearest however far
  const int edge = model.FindNearestEdge(1, 1.01, 0.1);
  ASSERT_GE(edge, 0);
  const auto& e = model.Mesh().edges[static_cast<std::size_t>(edge)];
  EXPECT_FLOAT_EQ(model.VertexY(static_cast<std::size_t>(e.vertex[0])), 1);
  EXPECT_FLOAT_EQ(model.VertexY(static_cast<std::size_t>(e.vertex[1])), 1);
  EXPECT_NEAR(model.BlockArea(static_cast<std::size_t>(model.FindBlockAt(1, 0.5))), 2, 1e-6);

  // Not transient: no time layers, time 0, nothing reloaded by the time operations.
  EXPECT_FALSE(doc.HasTimeLayers());
  EXPECT_EQ(doc.AutomationTime(), 0);
  EXPECT_FALSE(doc.AutomationTimeLayers().has_value());
  EXPECT_EQ(doc.AutomationSetTime(5), 0);
  doc.SelectTime(2.5f);
  EXPECT_EQ(doc.GetTime(), 2.5);
  EXPECT_EQ(doc.GetExportableQuantities(), 0x1FFFFFu);
  EXPECT_EQ(doc.GetCircuitValue(0, 1), std::make_pair(0.0, 0.0));
  EXPECT_EQ(doc.LocalQuantities().Count(), 29u);
  EXPECT_EQ(doc.IntegralQuantities().Count(), 7u);
  EXPECT_FALSE(doc.IsQuantityUndefined(5, model.FindBlockAt(1, 0.5)));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t end = text.find("\r\n", at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return out;
}

TEST(StressDocument, GridExportOfTheSolvedPlate) {
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  ShowDoc& doc = plate.doc;
  kv::post::hs::ExportSettings s = doc.DefaultExportSettings();
  EXPECT_EQ(std::filesystem::path(s.fileName).extension(), ".txt");
  EXPECT_FLOAT_EQ(s.right, 2);
  EXPECT_NEAR(s.stepX, 0.1, 1e-7);
  // A 3 x 2 grid reaching past the plate's right side: x = 1, 2, 3 and y = 0.25, 0.75.
  s.left = 1, s.right = 3, s.top = 0.25f, s.bottom = 0.75f;
  s.originX = 1, s.originY = 0.25;
  s.stepX = 1, s.stepY = 0.5;
  s.mask = (1u << 9) | (1u << 2);
  s.flags = kv::post::hs::ExportFlags::kSizeLine;
  s.fileName = (plate.c.folder / "grid.txt").string();
  ASSERT_EQ(kv::post::hs::WriteGridExport(doc, s), "");
  std::vector<std::string> lines = Lines(ReadText(s.fileName));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "3\t2\t4");
  // By rows: x changes fastest; the point at x = 3 lies outside and reads zeros.
  double x[6], y[6], q2[6], q9[6];
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(i) + 1].c_str(), "%lf %lf %lf %lf", &x[i], &y[i], &q2[i], &q9[i]), 4);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(x[1], 2);
  EXPECT_EQ(x[2], 3);
  EXPECT_EQ(y[2], 0.25);
  EXPECT_EQ(y[3], 0.75);
  EXPECT_NEAR(q9[0], kP, 1e-5 * kP);
  EXPECT_EQ(q9[2], 0);
  EXPECT_EQ(q2[5], 0);
  // By columns, skipping the outside: y changes fastest, four points.
  s.flags = kv::post::hs::ExportFlags::kByColumns | kv::post::hs::ExportFlags::kSkipOutside;
  ASSERT_EQ(kv::post::hs::WriteGridExport(doc, s), "");
  lines = Lines(ReadText(s.fileName));
  ASSERT_EQ(lines.size(), 4u);
  ASSERT_EQ(std::sscanf(lines[1].c_str(), "%lf %lf", &x[0], &y[0]), 2);
  EXPECT_EQ(x[0], 1);
  EXPECT_EQ(y[0], 0.75);
  // Binary with 32-bit floats: 12 bytes of grid size, then 4 floats per point.
  s.flags = kv::post::hs::ExportFlags::kByColumns | kv::post::hs::ExportFlags::kBinary | kv::post::hs::ExportFlags::kSizeLine |
            kv::post::hs::ExportFlags::kNames;
  ASSERT_EQ(kv::post::hs::WriteGridExport(doc, s), "");
  const std::string bytes = ReadText(s.fileName);
  ASSERT_EQ(bytes.size(), 12u + 6 * 4 * 4);
  float first[4];
  std::memcpy(first, bytes.data() + 12, sizeof first);
  EXPECT_EQ(first[0], 1.0f);
  EXPECT_EQ(first[1], 0.25f);
  EXPECT_NEAR(first[3], kP, 1e-5 * kP);

  // The automation's export: quantity codes become numbers; no collection exports quantity 0.
  kv::post::hs::AutomationExportSettings a;
  a.left = 0.5, a.right = 1.5, a.top = 0.5, a.bottom = 0.5, a.stepX = 0.5, a.stepY = 0.5;
  a.fileName = (plate.c.folder / "auto.txt").string();
  const auto [result, failure] = doc.ExportGrid(a, nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(failure, "");
  lines = Lines(ReadText(a.fileName));
  ASSERT_EQ(lines.size(), 5u);  // the defaults' grid-size line and headings, then 3 points
  EXPECT_EQ(lines[0], "3\t1\t3");
  const std::vector<std::int32_t> codes = {209, 210};
  EXPECT_EQ(doc.ExportGrid(a, &codes).first, 0);
  // A target that cannot be written is reported and nothing else is touched.
  a.fileName = (plate.c.folder / "missing" / "x.txt").string();
  EXPECT_NE(doc.ExportGrid(a, &codes).second, "");
}

TEST(StressDocument, ContourRangesAlongALineThatLeavesThePlate) {
  // The plate's stress is uniform: along a line from outside the plate into it every piece end
  // carries the same stresses; the normal stress follows the line's normal; x and y span only
  // the part inside the plate. A contour of two branches leaves the pairs alone.
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  kv::post::ContourParts contour;
  const kv::post::PointF a{-0.5f, 0.5f}, b{1.5f, 0.3f};
  contour.branches.push_back({kv::post::PartGeometry::Segment(a, b)});
  DavuZaduzStress::ContourRanges pairs;
  plate.doc.ContourValueRanges(contour, pairs);
  for (int q : {9, 10, 11}) {
    const double expected = q == 9 ? kP : q == 10 ? kQ : kS;
    EXPECT_NEAR(pairs[q].first, expected, 1e-3 * kP) << q;
    EXPECT_NEAR(pairs[q].second, expected, 1e-3 * kP) << q;
  }
  const double len = std::hypot(b.x - a.x, b.y - a.y);
  const double nx = (b.y - a.y) / len, ny = -(b.x - a.x) / len;  // the direction turned clockwise
  const double sn = kP * nx * nx + kQ * ny * ny + 2 * kS * nx * ny;
  EXPECT_NEAR(pairs[21].first, sn, 1e-3 * kP);
  EXPECT_NEAR(pairs[21].second, sn, 1e-3 * kP);
  EXPECT_NEAR(pairs[29].first, 0, 1e-5);
  EXPECT_NEAR(pairs[29].second, 1.5, 1e-5);
  EXPECT_NEAR(pairs[30].first, 0.3, 1e-5);
  EXPECT_NEAR(pairs[30].second, 0.5 - 0.05, 1e-5);  // the line enters the plate at x = 0
  EXPECT_NEAR(pairs[32].first, nx, 1e-6);
  EXPECT_EQ(pairs[31].first, 0.0f);

  contour.branches.push_back({kv::post::PartGeometry::Segment(b, a)});
  DavuZaduzStress::ContourRanges untouched;
  untouched.fill({1.0f, 2.0f});
  plate.doc.ContourValueRanges(contour, untouched);
  EXPECT_EQ(untouched[0].first, 1.0f);
  EXPECT_EQ(untouched[33].second, 2.0f);
}

TEST(StressDocument, GridExportMatchesItsAnalyticFixture) {
  // The plate's uniform stress written in three significant digits: the file equals the one
  // the analytic values give, point for point, with zeros beyond the plate.
  Plate plate(false, "fixture");
  ASSERT_NO_THROW(plate.Open());
  kv::post::hs::ExportSettings s;
  s.left = 0.5f, s.right = 2.5f, s.top = 0.25f, s.bottom = 0.75f;
  s.originX = 0.5, s.originY = 0.25, s.stepX = 1, s.stepY = 0.5;
  s.mask = (1u << 2) | (1u << 9) | (1u << 10) | (1u << 11);
  s.flags = kv::post::hs::ExportFlags::kSizeLine | kv::post::hs::ExportFlags::kByColumns;
  s.separator = 1, s.width = 11, s.precision = 3, s.letter = 'e';
  s.fileName = (plate.c.folder / "fixture.csv").string();
  ASSERT_EQ(kv::post::hs::WriteGridExport(plate.doc, s), "");
  const LocalValues a = Analytic(false);
  std::string expected = "3,2,6";
  char line[256];
  for (double x : {0.5, 1.5, 2.5})
    for (double y : {0.25, 0.75}) {
      const bool in = x < 2;
      std::snprintf(line, sizeof line, "\r\n%#-11.3e,%#-11.3e,%#-11.3e,%#-11.3e,%#-11.3e,%#-11.3e", x, y, in ? double(a[2]) : 0.0,
                    in ? kP : 0.0, in ? kQ : 0.0, in ? kS : 0.0);
      expected += line;
    }
  EXPECT_EQ(ReadText(s.fileName), expected);
}

TEST(StressDocument, MeshExportOfTheSolvedPlate) {
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  const kv::post::hs::MeshExportData m = plate.doc.MeshForExport();
  kv::post::hs::ExportSettings s;
  s.type = 1;
  s.fileName = (plate.c.folder / "mesh.txt").string();
  ASSERT_EQ(kv::post::hs::WriteMeshExport(plate.doc, s), "");
  const std::vector<std::string> lines = Lines(ReadText(s.fileName));
  // Header, nodes, triangles, one label, the segments, then the empty piece after the last CR LF.
  ASSERT_EQ(lines.size(), 1 + m.nodes.size() + m.triangles.size() + 1 + m.segments.size() + 1);
  int counts[7];
  double factor = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "%d%d%d%d%d%d%d%lf", &counts[0], &counts[1], &counts[2], &counts[3], &counts[4],
                        &counts[5], &counts[6], &factor),
            8);
  EXPECT_EQ(counts[0], static_cast<int>(m.nodes.size()));
  EXPECT_EQ(counts[2], 5);
  EXPECT_EQ(counts[3], 1);
  EXPECT_EQ(counts[6], 4);
  EXPECT_EQ(factor, 1.0);
  // The nodes start with the four model corners; every triangle refers to label 0 and carries the
  // displacement and strains of its vertices.
  EXPECT_EQ(lines[1].substr(0, 8), "       0");
  double area = 0;
  for (const auto& t : m.triangles) {
    EXPECT_EQ(t.label, 0);
    ASSERT_EQ(t.values.size(), 15u);
    const auto& a = m.nodes[static_cast<std::size_t>(t.node[0])];
    const auto& b = m.nodes[static_cast<std::size_t>(t.node[1])];
    const auto& c = m.nodes[static_cast<std::size_t>(t.node[2])];
    area += ((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  EXPECT_NEAR(area, 2, 1e-5);
  // The boundary of the plate: every segment has the plate on one side and nothing on the other.
  double length = 0;
  for (const auto& seg : m.segments) {
    EXPECT_TRUE((seg.side0 == 0) != (seg.side1 == 0));
    EXPECT_TRUE(seg.side0 == -1 || seg.side1 == -1);
    length += std::hypot(m.nodes[static_cast<std::size_t>(seg.a)].x - m.nodes[static_cast<std::size_t>(seg.b)].x,
                         m.nodes[static_cast<std::size_t>(seg.a)].y - m.nodes[static_cast<std::size_t>(seg.b)].y);
  }
  EXPECT_NEAR(length, 6, 1e-5);
  EXPECT_EQ(lines[1 + m.nodes.size() + m.triangles.size()].substr(0, 20), "           Steel    ");
}

TEST(StressDocument, TemperaturesFromALinkedHeatProblem) {
  // A free plate solved with a uniform temperature rise of 40 K, then linked to heat results
  // (written through the heat layout of the same model) with T = Tref + 40 + 10 x: the document
  // reads the imported change, and the stress is that of the difference, -beta 10 x.
  const float alpha = 1e-5f, tref = 293.15f;
  StressCase c("heat-linked", 0, false);
  c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
  c.model.LabelArea({1, 0.5}, "Steel");
  c.model.LabelNode({0, 0}, "Pin");
  c.model.LabelNode({2, 0}, "Roller");
  LabelData& steel = c.Block("Steel");
  StressCase::Constants(steel, Isotropic(kE, kNu));
  LabelFile::Floats(steel, ItemCode::kThermalStrain, {alpha, alpha, alpha, 40, tref});
  LabelData& pin = c.Vertex("Pin");
  LabelFile::Floats(pin, ItemCode::kVertexFixedX, {0});
  LabelFile::Floats(pin, ItemCode::kVertexFixedY, {0});
  LabelFile::Floats(c.Vertex("Roller"), ItemCode::kVertexFixedY, {0});
  ASSERT_EQ(c.RunStress(), 0u) << c.errorText;
  Plate::PostProcess(c);

  // The heat problem: its labels, its problem file and its final results.
  for (bool withSteel : {false, true}) {
    const std::string data = withSteel ? "heat.dht" : "heat-missing.dht";
    {
      LabelFile heat(2, c.folder / data);
      LabelFile::Floats(heat.Add(0, withSteel ? "Steel" : "Copper"), ItemCode::kMaterial, {50, 50});
      heat.Add(2, "Pin");
      heat.Add(2, "Roller");
      heat.Save();
    }
    ProblemProps hp;
    hp.kind = KindCode(ProblemKind::SteadyHeat);
    hp.files[kModelSlot] = "p.mod";
    hp.files[kDataSlot] = data;
    WriteProblemFile(c.folder / "heat.pbm", hp);
  }
  {
    const kv::post::ResultsMesh mesh = kv::post::ResultsMesh::Load((c.folder / "p.mod").string());
    std::shared_ptr<DataLabels> heatLabels = DataLabels::Open(2, (c.folder / "heat.dht").c_str(), nullptr);
    const kv::post::LabelFinder find = [heatLabels](const std::string& name, int kind) {
      return heatLabels->FindLabel(name.c_str(), kind);
    };
    kv::post::ResultsProblem hp;
    hp.kind = KindCode(ProblemKind::SteadyHeat);
    const kv::post::ResultsLayout layout(mesh, hp, kv::post::LoadGeneralLabels(mesh, 2, find).Facts());
    const kv::post::ResultsTriangulation nodes = kv::post::TriangulateResults(layout);
    kv::post::GeneralFinalLayer layer;
    layer.Resize(layout);
    for (std::size_t n = 0; n < layout.NodeCount(); ++n) layer.U[n] = tref + 40 + 10 * nodes.x[n];
    kv::base::File out((c.folder / "heat.res").string(), kv::base::File::modeCreate | kv::base::File::modeWrite);
    kv::post::WriteResultsFrame(out, kv::post::ResultsFileHeader{});
    kv::post::WriteGeneralFinalLayer(out, layout, layer);
  }
  ProblemProps props = c.props;
  ASSERT_TRUE(props.links[0].SetType(2, 2));
  props.links[0].file = "heat.pbm";
  props.links[0].time = 0;
  props.linkCount = 1;
  WriteProblemFile(c.ProblemPath(), props);
  solver_testing::OpenProblem problem(c.ProblemPath());
  ShowDoc doc;
  doc.autoDelete = false;
  ASSERT_NO_THROW(doc.Open(problem.Doc()));
  EXPECT_TRUE(doc.ImportsTemperature());
  const double beta = double(kE) * alpha / (1 - kNu);
  for (Point at : {Point{0.5, 0.5}, Point{1.5, 0.2}}) {
    const LocalValues v = doc.EvaluateAtPoint(at.x, at.y);
    EXPECT_NEAR(v[14], 40 + 10 * at.x, 1e-3);
    EXPECT_NEAR(v[9], -beta * 10 * at.x, 1e-3 * beta * 10);
    EXPECT_NEAR(v[10], -beta * 10 * at.x, 1e-3 * beta * 10);
  }
  EXPECT_FALSE(doc.IsQuantityUndefined(14, doc.Model().FindBlockAt(1, 0.5)));

  // Temperatures shown in Fahrenheit: the ranges of the change follow, and the views hear the
  // new unit in both passes; told again of the unit it has, nothing happens.
  struct UnitView : kv::doc::View {
    void OnInitialUpdate() override {}
    void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) override {
      hints.push_back(hint);
      if (const int* u = object.As<int>()) units.push_back(*u);
    }
    kv::doc::Frame* GetParentFrame() const override { return nullptr; }
    std::vector<long> hints;
    std::vector<int> units;
  } view;
  doc.AddView(&view);
  const float celsiusMax = doc.RangeMax()[14];
  EXPECT_NEAR(celsiusMax, 60, 1e-3);
  int unit = 2;
  const auto previous = SetTemperatureUnitSource([&unit] { return unit; });
  doc.TemperatureUnitChanged(1);
  EXPECT_NEAR(doc.RangeMax()[14], 1.8 * celsiusMax, 1e-3);
  EXPECT_EQ(view.hints, (std::vector<long>{0x109, 0x209}));
  EXPECT_EQ(view.units, (std::vector<int>{1, 1})) << "the previous unit";
  doc.TemperatureUnitChanged(2);
  EXPECT_EQ(view.hints.size(), 2u);
  SetTemperatureUnitSource(previous);
  doc.RemoveView(&view);

  // A heat problem without the block label fails the open with the label's message.
  ProblemProps hp;
  hp.kind = KindCode(ProblemKind::SteadyHeat);
  hp.files[kModelSlot] = "p.mod";
  hp.files[kDataSlot] = "heat-missing.dht";
  WriteProblemFile(c.folder / "heat.pbm", hp);
  ShowDoc other;
  other.autoDelete = false;
  try {
    other.Open(problem.Doc());
    ADD_FAILURE() << "opened without the linked label";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Steel"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(other.IsOpen());
}

TEST(StressDocument, DamagedFilesFailTheOpenAndLeaveTheDocumentAsItWas) {
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  const double before = plate.doc.EvaluateAtPoint(1, 0.5)[9];
  const std::filesystem::path res = plate.c.ResultsPath();
  const auto size = std::filesystem::file_size(res);
  // A results file cut short, and one with bytes to spare: both refused with the file's path.
  for (std::uintmax_t cut : {size - 7, std::uintmax_t{20}, size + 8}) {
    const std::filesystem::path copy = plate.c.folder / "keep.res";
    std::filesystem::copy_file(res, copy, std::filesystem::copy_options::overwrite_existing);
    if (cut < size) std::filesystem::resize_file(res, cut);
    else {
      std::ofstream(res, std::ios::app | std::ios::binary) << "12345678";
    }
    ShowDoc fresh;
    fresh.autoDelete = false;
    try {
      fresh.Open(plate.problem->Doc());
      ADD_FAILURE() << "opened a damaged file cut at " << cut;
    } catch (const kv::base::FileException& e) {
      EXPECT_NE(std::string(e.what()).find("p.res"), std::string::npos) << e.what();
    } catch (const kv::base::ArchiveException& e) {
      EXPECT_NE(std::string(e.what()).find("p.res"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(fresh.IsOpen());
    // The document opened before keeps its values when a reopen fails.
    EXPECT_THROW(plate.doc.Open(plate.problem->Doc()), std::exception);
    EXPECT_TRUE(plate.doc.IsOpen());
    EXPECT_EQ(plate.doc.EvaluateAtPoint(1, 0.5)[9], before);
    std::filesystem::copy_file(copy, res, std::filesystem::copy_options::overwrite_existing);
  }
  // A missing model file fails the open with its path.
  std::filesystem::remove(plate.c.folder / "p.mod");
  ShowDoc noModel;
  noModel.autoDelete = false;
  EXPECT_THROW(noModel.Open(plate.problem->Doc()), kv::base::FileException);
  EXPECT_FALSE(noModel.IsOpen());
}

}  // namespace

namespace unit_commands {

/// The hints a document sends, with the double or int its object carries.
struct HintView : kv::doc::View {
  void OnInitialUpdate() override {}
  void OnUpdate(kv::doc::View*, long hint, const kv::doc::HintObject& object) override {
    hints.push_back(hint);
    if (const double* f = object.As<double>()) factor = *f;
    if (const int* u = object.As<int>()) unit = *u;
  }
  kv::doc::Frame* GetParentFrame() const override { return nullptr; }
  std::vector<long> hints;
  double factor = 0;
  int unit = -1;
};

}  // namespace unit_commands

TEST(StressDocument, UnitAndCoordinateCommandsConvertOnceAndProblemCommandsGoToTheProblem) {
  Plate plate(false);
  ASSERT_NO_THROW(plate.Open());
  ShowDoc& doc = plate.doc;
  unit_commands::HintView view;
  doc.AddView(&view);
  const int before = doc.Props().lengthUnit;
  const int next = before == 1 ? 2 : 1;  // millimetres, or centimetres from millimetres
  const double factor = kv::post::hs::UnitMetres(before) / kv::post::hs::UnitMetres(next);
  const LocalValues old = doc.EvaluateAtPoint(1.5, 0.5);
  const double oldMax = doc.RangeMax()[0];
  kv::doc::CmdUI radio(40011 + next);
  ASSERT_TRUE(doc.OnCmdMsg(40011 + next, kv::doc::kUpdateCode, &radio, nullptr));
  EXPECT_EQ(radio.Check(), 0);
  ASSERT_TRUE(doc.OnCmdMsg(40011 + next, 0, nullptr, nullptr));
  EXPECT_EQ(doc.Props().lengthUnit, next);
  EXPECT_EQ(plate.problem->Doc().lengthUnit, next);
  EXPECT_TRUE(plate.problem->Doc().IsModified());
  ASSERT_EQ(view.hints, (std::vector<long>{4 | 0x100, 4 | 0x200}));
  EXPECT_DOUBLE_EQ(view.factor, factor);
  // Lengths and displacements in the new unit; stresses and strains as they were.
  const int corner = doc.Model().FindNearestNode(2 * factor, 1 * factor, 0);
  EXPECT_NEAR(doc.Model().VertexX(static_cast<std::size_t>(corner)), 2 * factor, 1e-6 * factor);
  const LocalValues now = doc.EvaluateAtPoint(1.5 * factor, 0.5 * factor);
  EXPECT_NEAR(now[0], old[0] * factor, 1e-5 * std::fabs(old[0] * factor));
  EXPECT_NEAR(doc.RangeMax()[0], oldMax * factor, 1e-5 * std::fabs(oldMax * factor));
  EXPECT_NEAR(now[9], old[9], 1e-4 * std::fabs(old[9]));
  EXPECT_NEAR(now[15], old[15], 1e-4 * std::fabs(old[15]));
  kv::doc::CmdUI checked(40011 + next);
  doc.OnCmdMsg(40011 + next, kv::doc::kUpdateCode, &checked, nullptr);
  EXPECT_EQ(checked.Check(), 1);
  // The current unit again changes nothing.
  view.hints.clear();
  doc.OnCmdMsg(40011 + next, 0, nullptr, nullptr);
  EXPECT_TRUE(view.hints.empty());

  // Polar components: the problem's flag follows, hint 3 in both passes.
  ASSERT_TRUE(doc.OnCmdMsg(40002, 0, nullptr, nullptr));
  EXPECT_TRUE(doc.DisplayPolar());
  EXPECT_TRUE(plate.problem->Doc().flags & ProblemFlags::kPolar);
  EXPECT_EQ(view.hints, (std::vector<long>{3 | 0x100, 3 | 0x200}));

  // Save is never enabled; the problem's own commands reach the problem document.
  kv::doc::CmdUI save(57603);
  EXPECT_TRUE(doc.OnCmdMsg(57603, kv::doc::kUpdateCode, &save, nullptr));
  EXPECT_FALSE(save.Enabled());
  kv::doc::CmdUI solve(ProblemCommands::kSolve);
  EXPECT_TRUE(doc.OnCmdMsg(ProblemCommands::kSolve, kv::doc::kUpdateCode, &solve, nullptr));

  // A temperature-unit change tells the views with the previous unit, unless it is no change.
  view.hints.clear();
  const int unit = kv::common::AppSettings().GetTemperatureUnit();
  doc.TemperatureUnitChanged(unit);
  EXPECT_TRUE(view.hints.empty());
  doc.TemperatureUnitChanged((unit + 1) % 3);
  EXPECT_EQ(view.hints, (std::vector<long>{9 | 0x100, 9 | 0x200}));
  EXPECT_EQ(view.unit, (unit + 1) % 3);
  doc.RemoveView(&view);
}
