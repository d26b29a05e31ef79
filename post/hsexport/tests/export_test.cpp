// Grid and mesh export files against fixtures written out by hand: text with headings and a
// grid-size line (rows first, zeros outside the mesh), binary by columns skipping the outside,
// fixed-width columns, and the mesh file; the export settings' defaults, number format, the
// automation form and the atomic write.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "common/resource_texts.h"
#include "post/hsexport/hs_export.h"

namespace {

using namespace kv::post::hs;

/// A 1 x 1 document whose values are q0 = x + 10 y, q1 = 2.5, q2 = -1; outside the mesh
/// beyond x = 0.6.
class FakeDocument : public ExportSource {
public:
  void Bounds(float out[4]) const override { out[0] = 0, out[1] = 0, out[2] = 1, out[3] = 1; }
  int ExportQuantityCount() const override { return 3; }
  // False leaves v untouched and marks the point as outside. On the grid below, x = 0 and 0.5 are
  // inside and x = 1 is outside.
  bool EvaluateForExport(float x, float y, std::vector<float>& v) const override {
    if (x > 0.6f) return false;
    v = {x + 10 * y, 2.5f, -1.0f};
    return true;
  }
  std::string QuantityName(int n) const override { return n == 0 ? "Alpha" : n == 1 ? "Beta" : "Gamma"; }
  std::string QuantitySymbol(int n) const override { return n == 0 ? "a" : n == 1 ? "b" : "c"; }
  std::string QuantityUnit(int n) const override { return n == 1 ? "" : n == 0 ? "u0" : "u2"; }
  int GeometryClass() const override { return 0; }
  bool PolarCoordinates() const override { return false; }
  int LengthUnit() const override { return 0; }
  MeshExportData MeshForExport() const override { return mesh; }
  MeshExportData mesh;
};

std::string Text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// Columns at x = 0, 0.5 and 1, rows at y = 0 and 0.5. Mask 0b101 picks quantities 0 and 2, so Beta
// must not turn up in a fixture. The steps are exact in binary, which lets the tests compare whole
// files.
ExportSettings GridSettings() {
  ExportSettings s;
  s.left = 0, s.top = 0, s.right = 1, s.bottom = 0.5f;
  s.originX = 0, s.originY = 0;
  s.stepX = 0.5, s.stepY = 0.5;
  s.mask = 0b101;
  return s;
}

TEST(GridExport, TextByRowsWithHeadingsAndZerosOutside) {
  FakeDocument doc;
  ExportSettings s = GridSettings();
  s.flags = ExportFlags::kSizeLine | ExportFlags::kNames | ExportFlags::kUnits;
  s.separator = 1, s.width = 10, s.precision = 3, s.letter = 'f';
  // With separator 1 the '-' pads numbers on the right; separator 2, tested further down, has no
  // '-'.
  EXPECT_EQ(s.GetNumberFormat(), "%#-10.3f");
  // The unit text comes from the shared expansion, so the fixture does not depend on its wording.
  // The arguments 0, false and 0 equal what FakeDocument reports.
  const std::string m = kv::common::ExpandCoordinateMarkersFor("@m", 0, false, 0);
  // The size line reads 3 columns, 2 rows and 4 numbers per point: two coordinates and two
  // quantities. At (0.5, 0.5) Alpha is 0.5 + 10 * 0.5 = 5.5. Points at x = 1 keep their
  // coordinates and get zeros for the quantities. The last row has no line end.
  const std::string expected = "3,2,4\r\n"
                               "X coordinate (" + m + "),Y coordinate (" + m + "),Alpha (u0),Gamma (u2)\r\n"
                               "0.000     ,0.000     ,0.000     ,-1.000    \r\n"
                               "0.500     ,0.000     ,0.500     ,-1.000    \r\n"
                               "1.000     ,0.000     ,0.000     ,0.000     \r\n"
                               "0.000     ,0.500     ,5.000     ,-1.000    \r\n"
                               "0.500     ,0.500     ,5.500     ,-1.000    \r\n"
                               "1.000     ,0.500     ,0.000     ,0.000     ";
  EXPECT_EQ(Text(GridExportBytes(doc, s)), expected);
}

TEST(GridExport, BinaryByColumnsSkipsTheOutside) {
  FakeDocument doc;
  ExportSettings s = GridSettings();
  s.flags = ExportFlags::kSizeLine | ExportFlags::kBinary | ExportFlags::kByColumns | ExportFlags::kSkipOutside |
            ExportFlags::kNames;  // binary files carry no headings
  std::vector<std::uint8_t> expected;
  // Appends the value's bytes as they lie in memory, so the type passed fixes the width: 4 bytes
  // for int32_t and float.
  auto put = [&](auto v) {
    std::uint8_t b[sizeof v];
    std::memcpy(b, &v, sizeof v);
    expected.insert(expected.end(), b, b + sizeof v);
  };
  // The counts still describe the full grid: 3 columns, although the one at x = 1 is skipped
  // below.
  put(std::int32_t{3}), put(std::int32_t{2}), put(std::int32_t{4});
  // x is the outer loop because the column flag makes y run fastest.
  for (float x : {0.0f, 0.5f})
    for (float y : {0.0f, 0.5f}) put(x), put(y), put(x + 10 * y), put(-1.0f);
  EXPECT_EQ(GridExportBytes(doc, s), expected);
  // Without the column flag: rows, 64-bit numbers, zeros outside.
  s.flags = ExportFlags::kBinary;
  const std::vector<std::uint8_t> rows = GridExportBytes(doc, s);
  // Six points of four 8-byte numbers, 192 bytes, with no size line in front.
  ASSERT_EQ(rows.size(), 6u * 4 * 8);
  double third[4];
  // Each point takes 32 bytes, so byte 64 starts the third one, (1, 0) in row order. It lies
  // outside, hence zeros after the coordinates. Copying avoids reading doubles through a byte
  // pointer.
  std::memcpy(third, rows.data() + 2 * 32, sizeof third);
  EXPECT_EQ(third[0], 1.0);
  EXPECT_EQ(third[1], 0.0);
  EXPECT_EQ(third[2], 0.0);
  EXPECT_EQ(third[3], 0.0);
}

TEST(GridExport, FixedWidthColumnsAndJoinedHeadings) {
  FakeDocument doc;
  ExportSettings s = GridSettings();
  s.right = 0, s.bottom = 0;  // one point
  s.flags = ExportFlags::kSymbols | ExportFlags::kUnits | ExportFlags::kUnderscore;
  s.separator = 2, s.width = 8, s.precision = 2, s.letter = 'e';
  EXPECT_EQ(s.GetNumberFormat(), "%#8.2e");
  const std::string m = kv::common::ExpandCoordinateMarkersFor("@m", 0, false, 0);
  const std::string x = kv::common::ExpandCoordinateMarkersFor("@x", 0, false, 0) + "_(" + m + ")";
  const std::string y = kv::common::ExpandCoordinateMarkersFor("@y", 0, false, 0) + "_(" + m + ")";
  char head[128];
  // Headings are padded on the left to the number width: "a_(u0)" has 6 characters, so two spaces
  // fill it to 8 and a third separates it.
  std::snprintf(head, sizeof head, "%8s %8s   a_(u0)   c_(u2)", x.c_str(), y.c_str());
  // "-1.00e+00" has 9 characters and overruns the width of 8; it is written whole, not cut.
  EXPECT_EQ(Text(GridExportBytes(doc, s)), std::string(head) + "\r\n0.00e+00 0.00e+00 0.00e+00 -1.00e+00");
  // Skipping every point leaves only the headings; no line end after the last line.
  s.left = s.right = 0.9f;
  s.originX = 0.9;
  // The single point at x = 0.9 lies beyond the fake mesh's 0.6, so no data row remains.
  s.flags |= ExportFlags::kSkipOutside;
  EXPECT_EQ(Text(GridExportBytes(doc, s)), std::string(head));
}

TEST(GridExport, SettingsAndWriting) {
  ExportSettings d;
  EXPECT_EQ(d.flags, 0xE8);
  EXPECT_EQ(d.GetNumberFormat(), "%#-16.6g");
  // The default is the float 0.05 widened to double, which differs from the double 0.05.
  EXPECT_EQ(d.stepX, static_cast<double>(0.05f));
  const float bounds[4] = {-1, 2, 3, 4};
  d.InitFromDocument(bounds, "/a/b/problem.pbm");
  EXPECT_EQ(d.fileName, "/a/b/problem.txt");
  EXPECT_EQ(d.originX, -1);
  // The steps are a twentieth of the extents: (3 + 1) / 20 = 0.2 and (4 - 2) / 20 = 0.1.
  EXPECT_NEAR(d.stepX, 0.2, 1e-12);
  EXPECT_NEAR(d.stepY, 0.1, 1e-12);
  d.flags |= ExportFlags::kBinary;
  // The binary flag has to be set before this call, since it selects ".bin" over ".txt". Only the
  // part after the last '.' is replaced.
  d.InitFromDocument(bounds, "/a/b/two.dots.pbm");
  EXPECT_EQ(d.fileName, "/a/b/two.dots.bin");
  EXPECT_EQ(d.GetNumberFormat(), "%#");
  // Both ends count: 1 / 0.5 + 1 = 3 and 0.5 / 0.5 + 1 = 2.
  EXPECT_EQ(GridSize(GridSettings()), std::make_pair(3, 2));

  AutomationExportSettings a;
  // A reversed area and a type beyond the range: the type ends at 2, and the origin takes the
  // smaller coordinates, 1 and 4.
  a.left = 2, a.right = 1, a.top = 5, a.bottom = 4, a.stepX = 0.25, a.stepY = 0.5, a.type = 7, a.binary = false;
  a.fileName = std::string(300, 'n');  // a long path is kept whole
  ReadFromAutomation(d, a);
  EXPECT_EQ(d.type, 2);
  EXPECT_EQ(d.fileName.size(), 300u);
  EXPECT_FALSE(d.flags & ExportFlags::kBinary);
  EXPECT_EQ(d.originX, 1);
  EXPECT_EQ(d.originY, 4);
  a.complete = false;
  a.left = 9;
  ReadFromAutomation(d, a);
  // An incomplete record changes nothing here: left keeps the 2 of the first call, which also
  // shows that the area itself is stored unnormalised.
  EXPECT_EQ(d.left, 2);

  // The run-wide settings of each postprocessor are one record for the whole run: taken from
  // the first document while no quantity is chosen, kept afterwards (also for another document).
  PrepareRunSettings(StressRunSettings(), bounds, "/a/first.pbm");
  EXPECT_EQ(StressRunSettings().fileName, "/a/first.txt");
  // The record belongs to the process, so this mask outlives the test and is seen by later tests
  // in the same run.
  StressRunSettings().mask = 5;
  PrepareRunSettings(StressRunSettings(), bounds, "/a/second.pbm");
  EXPECT_EQ(StressRunSettings().fileName, "/a/first.txt");
  EXPECT_EQ(HarmonicRunSettings().mask, 0u);

  // Writing: steps not above 0 are refused; an unwritable target leaves nothing behind.
  FakeDocument doc;
  ExportSettings s = GridSettings();
  // The process id keeps simultaneous runs out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("hsexport-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  s.fileName = (folder / "grid.txt").string();
  s.stepX = 0;
  EXPECT_NE(WriteGridExport(doc, s), "");
  EXPECT_FALSE(std::filesystem::exists(s.fileName));
  s.stepX = 0.5;
  EXPECT_EQ(WriteGridExport(doc, s), "");
  // Binary mode keeps "\r\n" as written on platforms that translate line ends.
  std::ifstream in(s.fileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), Text(GridExportBytes(doc, s)));
  s.fileName = (folder / "no" / "such" / "grid.txt").string();
  EXPECT_NE(WriteGridExport(doc, s), "");
  std::size_t files = 0;
  // The iterator does not descend, but a "no" folder created by the failed write would be counted
  // too.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++files;
  EXPECT_EQ(files, 1u);  // no temporary left beside the written file
  std::filesystem::remove_all(folder);
}

TEST(MeshExport, FileAgainstItsFixture) {
  MeshExportData m;
  m.nodes = {{0, 0}, {1, 0}, {1, 1}, {0, 1.5f}};
  // Two values per vertex make six per triangle.
  m.triangles = {{{0, 1, 2}, 0, {1, 2, 3, 4, 5, 6}}, {{0, 2, 3}, 1, {1, 2, 5, 6, 0.001f, -7}}};
  m.labels = {{"Steel", true, {2e11f, 2e11f, 2e11f}}, {"Air", false, {}}};
  m.segments = {{0, 1, 0, -1}, {1, 2, -1, 0}};
  m.valuesPerVertex = 2;
  m.kind = 4;
  m.lengthFactor = 0.001;
  // Node rows start with their index from 0; triangle rows do not, and begin with their three
  // corners. Reals carry five significant digits with trailing zeros kept, so 0.001 becomes
  // 0.0010000 and 2e11 takes exponent form. "Air", without values, ends after its name and
  // padding.
  const std::string expected =
      "       4       2       2       2       2       0       4     0.0010000\r\n"
      "       0        0.0000        0.0000\r\n"
      "       1        1.0000        0.0000\r\n"
      "       2        1.0000        1.0000\r\n"
      "       3        0.0000        1.5000\r\n"
      "       0       1       2       0        1.0000        2.0000        3.0000        4.0000        5.0000        6.0000\r\n"
      "       0       2       3       1        1.0000        2.0000        5.0000        6.0000     0.0010000       -7.0000\r\n"
      "           Steel        2.0000e+11    2.0000e+11    2.0000e+11\r\n"
      "             Air    \r\n"
      "       0       1       0      -1\r\n"
      "       1       2      -1       0\r\n";
  EXPECT_EQ(Text(MeshExportBytes(m)), expected);
}

}  // namespace
