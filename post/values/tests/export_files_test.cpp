// Grid and mesh export files on the plate capacitor (U = 1 - x / 2, exact in every triangle):
// a text grid against its expected text, the single-precision traversal of the default step,
// binary files in both orders, points without values, blank-separated columns, and the mesh
// file's header, node, element, label and segment lines.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <sstream>

#include "data/records/label_records.h"
#include "post/generaldoc/tests/solved_problem.h"
#include "post/values/export_files.h"
#include "testing/temp_folder.h"

namespace {

using namespace solver_testing;
using namespace kv::post;
using namespace kv::post::values;
using post_test::SolvedProblem;

std::string Text(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}
std::vector<std::string> Lines(const std::string& t) {
  std::vector<std::string> out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t e = t.find("\r\n", at);
    out.push_back(t.substr(at, e == std::string::npos ? std::string::npos : e - at));
    if (e == std::string::npos) break;
    at = e + 2;
  }
  return out;
}

class ExportFiles : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    c_ = new SolverCase("plate-export", 0);
    c_->model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.25f);
    c_->model.LabelArea({1, 0.5}, "Gap");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 0 && q.x == 0; }, "High");
    c_->model.LabelEdges([](Point p, Point q) { return p.x == 2 && q.x == 2; }, "Low");
    BlockDataES block;
    block.permittivity = StoredPermittivityPair(3);
    block.StoreToLabel(c_->Block("Gap"));
    for (auto [name, volts] : {std::pair{"High", 1.0f}, std::pair{"Low", 0.0f}}) {
      EdgeDataES edge;
      edge.condition = 1;
      edge.potential.SetLinear(volts, 0, 0);
      edge.StoreToLabel(c_->Edge(name));
    }
    solved_ = new SolvedProblem(*c_);
  }
  static void TearDownTestSuite() {
    delete solved_;
    delete c_;
  }
  ResultsDocument& Doc() { return **solved_; }
  kv::test::TempFolder folder_;
  static SolverCase* c_;
  static SolvedProblem* solved_;
};
SolverCase* ExportFiles::c_ = nullptr;
SolvedProblem* ExportFiles::solved_ = nullptr;

TEST_F(ExportFiles, TextGridAgainstItsExpectedText) {
  ExportSettings s;
  s.fileName = folder_.path() / "grid.txt";
  s.area = {0, 0, 1, 0.5f};
  s.dx = 0.5, s.dy = 0.25;
  s.quantityMask = 1;  // U
  s.flags = 128;       // counts line, no header
  s.width = 8, s.precision = 3, s.conversion = 'f';
  EXPECT_EQ(s.GetNumberFormat(), "%#-8.3f");
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  const std::string expected =
      "3\t3\t3\r\n"
      "0.000   \t0.000   \t1.000   \r\n0.500   \t0.000   \t0.750   \r\n1.000   \t0.000   \t0.500   \r\n"
      "0.000   \t0.250   \t1.000   \r\n0.500   \t0.250   \t0.750   \r\n1.000   \t0.250   \t0.500   \r\n"
      "0.000   \t0.500   \t1.000   \r\n0.500   \t0.500   \t0.750   \r\n1.000   \t0.500   \t0.500   ";
  EXPECT_EQ(Text(s.fileName), expected);
  // Columns first (y fastest), blank separated and right-aligned, with a header of names.
  s.flags = 1 | 16;
  s.separator = 2;
  EXPECT_EQ(s.GetNumberFormat(), "%#8.3f");
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  const std::vector<std::string> lines = Lines(Text(s.fileName));
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_NE(lines[0].find(Doc().GetQuantityName(0)), std::string::npos);
  EXPECT_EQ(lines[1], "   0.000    0.000    1.000");
  EXPECT_EQ(lines[2], "   0.000    0.250    1.000");
  EXPECT_EQ(lines[4], "   0.500    0.000    0.750");
}

// The export tells its progress row by row and writes nothing when stopped; an older file stays.
TEST_F(ExportFiles, AStoppedGridExportWritesNothing) {
  ExportSettings s;
  s.fileName = folder_.path() / "grid.txt";
  s.area = {0, 0, 1, 1};
  s.dx = 0.25, s.dy = 0.25;
  s.flags = 128;
  std::vector<double> told;
  ASSERT_EQ(WriteGridFile(Doc(), s, [&](double f) { return told.push_back(f), true; }), "");
  ASSERT_EQ(told.size(), 5u);  // after rows 1 to 4, then at the end
  EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  EXPECT_DOUBLE_EQ(told.front(), 0.2);
  EXPECT_DOUBLE_EQ(told.back(), 1.0);
  const std::string written = Text(s.fileName);
  for (const int stopAt : {1, 5}) {
    int calls = 0;
    EXPECT_NE(WriteGridFile(Doc(), s, [&](double) { return ++calls < stopAt; }), "") << stopAt;
    EXPECT_EQ(Text(s.fileName), written) << stopAt;
  }
  s.fileName = folder_.path() / "new.txt";
  EXPECT_NE(WriteGridFile(Doc(), s, [](double) { return false; }), "");
  EXPECT_FALSE(std::filesystem::exists(s.fileName));
}

TEST_F(ExportFiles, DefaultStepTraversalAndPointsWithoutValues) {
  ExportSettings s;
  s.fileName = folder_.path() / "grid.txt";
  s.area = {0, 0, 1, 1};
  s.flags = 128;
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  std::vector<std::string> lines = Lines(Text(s.fileName));
  EXPECT_EQ(lines[0], "20\t20\t2");  // nx and ny from the single-precision step, no quantity: ncol 2
  EXPECT_EQ(lines.size(), 1u + 20 * 20);
  // The 20th point of the first row is the last: the single-precision sum passes 1 at the 21st.
  EXPECT_EQ(std::strtof(lines[20].c_str(), nullptr), std::strtof("0.950000", nullptr));
  EXPECT_EQ(std::strtof(lines[21].c_str(), nullptr), 0.0f);
  // A grid reaching beyond the model: zeros there, or left out with flag 2.
  s.area = {1.5f, 0, 3, 1};
  s.x0 = 1.5, s.dx = 0.5, s.dy = 1;
  s.quantityMask = 1;
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  lines = Lines(Text(s.fileName));
  ASSERT_EQ(lines.size(), 1u + 8);
  EXPECT_EQ(lines[3].substr(0, 4), "2.50");
  EXPECT_NE(lines[3].find("\t0.00000"), std::string::npos);
  s.flags = 128 | 2;
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  lines = Lines(Text(s.fileName));
  EXPECT_EQ(lines[0], "4\t2\t3");  // the counts of the full grid
  EXPECT_EQ(lines.size(), 1u + 4);  // x = 1.5 and 2 on both rows
  // A start point outside the area writes no points.
  s.x0 = 5;
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  EXPECT_EQ(Lines(Text(s.fileName)).size(), 1u);
}

TEST_F(ExportFiles, BinaryGridsInBothOrders) {
  ExportSettings s;
  s.fileName = folder_.path() / "grid.bin";
  s.area = {0, 0, 1, 0.5f};
  s.dx = 0.5, s.dy = 0.5;
  s.quantityMask = 1 | 4;  // U and Ex
  s.flags = 4 | 1 | 128;   // binary, column order in single precision, counts
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  std::string b = Text(s.fileName);
  ASSERT_EQ(b.size(), 12u + 6 * 4 * 4);
  std::int32_t counts[3];
  std::memcpy(counts, b.data(), 12);
  EXPECT_EQ(counts[0], 3);
  EXPECT_EQ(counts[1], 2);
  EXPECT_EQ(counts[2], 4);
  float p[4];
  std::memcpy(p, b.data() + 12 + 16, 16);  // the second point: (0, 0.5), columns first
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[1], 0.5f);
  EXPECT_NEAR(p[2], 1, 1e-6);
  EXPECT_NEAR(p[3], 0.5, 1e-5);
  s.flags = 4;  // rows in double precision, no counts
  ASSERT_EQ(WriteGridFile(Doc(), s), "");
  b = Text(s.fileName);
  ASSERT_EQ(b.size(), 6u * 4 * 8);
  double d[4];
  std::memcpy(d, b.data() + 32, 32);  // the second point: (0.5, 0)
  EXPECT_EQ(d[0], 0.5);
  EXPECT_EQ(d[1], 0);
  EXPECT_NEAR(d[2], 0.75, 1e-6);
}

TEST_F(ExportFiles, MeshFileLines) {
  ExportSettings s;
  s.mode = 1;
  s.fileName = folder_.path() / "mesh.txt";
  ASSERT_EQ(WriteMeshFile(Doc(), s), "");
  const std::vector<std::string> lines = Lines(Text(s.fileName));
  ASSERT_FALSE(lines.empty());
  std::istringstream header(lines[0]);
  int nodes, elements, corners, labels, segments, axisymmetric, kind;
  double unit;
  header >> nodes >> elements >> corners >> labels >> segments >> axisymmetric >> kind >> unit;
  EXPECT_EQ(lines[0].size(), 7u * 8 + 14);
  EXPECT_EQ(corners, 3);
  EXPECT_EQ(labels, 1);
  EXPECT_EQ(axisymmetric, 0);
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(unit, 1);
  std::size_t triangles = 0;
  for (std::size_t b = 0; b < Doc().Mesh().blocks.size(); ++b)
    if (Doc().BlockMeshed(b)) triangles += Doc().Table(b).triangles.size();
  EXPECT_EQ(elements, static_cast<int>(triangles));
  ASSERT_EQ(lines.size(), 1u + nodes + elements + labels + segments + 1);  // the last line ends with CR LF
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(lines[1].size(), 8u + 2 * 14);
  const std::string& element = lines[1 + nodes];
  EXPECT_EQ(element.size(), 4u * 8 + 9 * 14);
  // Each element line's potentials are those of the linear field at its corners.
  std::istringstream el(element);
  int n[3], label;
  el >> n[0] >> n[1] >> n[2] >> label;
  EXPECT_EQ(label, 0);
  double u, fx, fy;
  el >> u >> fx >> fy;
  EXPECT_NEAR(u, 1 - Doc().NodeX(static_cast<std::size_t>(n[0])) / 2, 1e-4);
  EXPECT_NEAR(fx, 0.5, 1e-4);
  EXPECT_EQ(lines[1 + nodes + elements].substr(0, 20), "             Gap    ");
  EXPECT_NE(lines[1 + nodes + elements].find("3.0000"), std::string::npos);  // relative permittivity
  EXPECT_EQ(segments, 24);  // the plate's perimeter of 6 at a spacing of 0.25
}

}  // namespace
