// The mesh text file: header counts that match the parts, fixed widths, triangles that tile
// the meshed blocks, boundary segments along the meshed edges, labels and labelled vertices.

#include "model/exchange/mesh_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model/document/document_pools.h"
#include "model/services/model_builder.h"

namespace model_test {
namespace {

using namespace ModelSpace;

// Splits the text at CR LF and returns the lines without it, so "a\r\nb\r\n" gives "a" and "b". An
// empty text gives an empty list and no failure. A tail without CR LF records a failure and is
// left out of the result.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find("\r\n", at);
    EXPECT_NE(end, std::string::npos) << "every line ends with CR LF";
    if (end == std::string::npos) break;
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST(MeshText, TheMeshOfALabelledSquare) {
  ModelSpace::ModelBuilder m;
  m.AddRectangle(0, 0, 1, 1, 0.5f);
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "iron"), "");
  // Both ends must lie at y = 0, which only the bottom side meets; the left and right sides have
  // just one end there.
  ASSERT_EQ(m.LabelEdges([](auto a, auto b) { return a.y == 0 && b.y == 0; }, "floor"), "");
  ASSERT_EQ(m.LabelNodeAt({1, 1}, "pin"), "");
  ASSERT_EQ(m.Mesh(), "");
  m.Document().ChangeLengthUnit(1);  // millimetres: the factor in the header, metres in the nodes

  const std::vector<std::string> lines = Lines(MeshTextOf(m.Document()));
  ASSERT_FALSE(lines.empty());
  // Eight integer columns of width 8 and one factor of width 14 make 78 characters, counted
  // without the CR LF that Lines cuts off.
  ASSERT_EQ(lines[0].size(), 8u * 8 + 14) << lines[0];
  std::istringstream header(lines[0]);
  int nodes, triangles, r1, labels, segments, vertices, r2, r3;
  double unit;
  header >> nodes >> triangles >> r1 >> labels >> segments >> vertices >> r2 >> r3 >> unit;
  EXPECT_EQ(r1, -1);
  EXPECT_EQ(r2, -1);
  EXPECT_EQ(r3, -1);
  EXPECT_EQ(unit, 0.001);
  EXPECT_EQ(nodes, m.MeshNodeCount());
  // One header line and one line per item: this total must hold before the parts below are indexed
  // by their counts.
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + nodes + triangles + labels + segments + vertices));

  std::vector<std::pair<double, double>> xy;
  for (int k = 0; k < nodes; ++k) {
    const std::string& l = lines[1 + k];
    ASSERT_EQ(l.size(), 28u) << l;
    // Cut by column, 14 characters each, so the two numbers need no blank between them.
    xy.emplace_back(std::stod(l.substr(0, 14)), std::stod(l.substr(14)));
  }
  // The triangles tile the square, each counter-clockwise or each clockwise.
  double area = 0, absArea = 0;
  // From here on `at` is the running line number: each part leaves it on the first line of the
  // next, so the parts must be read in file order.
  std::size_t at = 1 + nodes;
  for (int t = 0; t < triangles; ++t, ++at) {
    std::istringstream in(lines[at]);
    int a, b, c, label;
    in >> a >> b >> c >> label;
    // Asserted and not merely expected, because the corners index xy in the next statement.
    ASSERT_TRUE(a >= 0 && a < nodes && b >= 0 && b < nodes && c >= 0 && c < nodes) << lines[at];
    // Half the cross product of two sides: (0,0), (1,0), (0,1) gives +0.5, and the same corners in
    // the opposite order give -0.5.
    const double s = ((xy[b].first - xy[a].first) * (xy[c].second - xy[a].second) -
                      (xy[c].first - xy[a].first) * (xy[b].second - xy[a].second)) / 2;
    area += s;
    absArea += std::abs(s);
    EXPECT_GE(label, 0);
  }
  // Both sums must be 1. One flipped triangle of area 0.1 would leave the absolute sum at 1 but
  // pull the signed sum down to 0.8; an overlap or a gap shows in the absolute sum.
  EXPECT_NEAR(std::abs(area), 1.0, 1e-6);
  EXPECT_NEAR(absArea, 1.0, 1e-6);
  std::vector<std::string> names(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(at + labels));
  at += labels;
  // One label each for the area, the edge and the node: "iron", "floor" and "pin".
  EXPECT_EQ(names.size(), 3u);
  // The boundary segments run round the square once; the floor's carry its label.
  double length = 0;
  int floorSegments = 0;
  for (int s = 0; s < segments; ++s, ++at) {
    std::istringstream in(lines[at]);
    int a, b, edgeLabel, side0, side1;
    in >> a >> b >> edgeLabel >> side0 >> side1;
    length += std::hypot(xy[b].first - xy[a].first, xy[b].second - xy[a].second);
    // A negative number means that the segment has no label; otherwise it is a position in names.
    if (edgeLabel >= 0) {
      EXPECT_EQ(names[static_cast<std::size_t>(edgeLabel)], "floor");
      EXPECT_EQ(xy[a].second, 0);
      ++floorSegments;
    }
    EXPECT_TRUE(side0 >= 0 || side1 >= 0) << "one side is the labelled block";
  }
  // Four sides of length 1. A side written twice would give 5, a missing one 3.
  EXPECT_NEAR(length, 4.0, 1e-6);
  EXPECT_GE(floorSegments, 2);
  // The label and segment parts have moved `at` on, so it now stands on the single vertex line.
  ASSERT_EQ(vertices, 1);
  std::istringstream vertex(lines[at]);
  int node, label;
  vertex >> node >> label;
  EXPECT_EQ(xy[static_cast<std::size_t>(node)], (std::pair<double, double>{1, 1}));
  EXPECT_EQ(names[static_cast<std::size_t>(label)], "pin");
}

// With no mesh the node, triangle, segment and vertex counts are 0, yet the header keeps its fixed
// widths and the label line still follows it. The factor is 1 because the length unit was left
// alone.
TEST(MeshText, AModelNeverMeshedHasOnlyItsLabels) {
  ModelSpace::ModelBuilder m;
  m.AddRectangle(0, 0, 1, 1, 0.5f);
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "iron"), "");
  EXPECT_EQ(MeshTextOf(m.Document()),
            "       0       0      -1       1       0       0      -1      -1             1\r\niron\r\n");
}

/// The parts of a mesh text file.
struct MeshFile {
  // The counts start at 0, so an empty text parses to an empty file instead of undefined numbers.
  int nodes = 0, triangles = 0, labels = 0, segments = 0, vertices = 0;
  std::vector<std::pair<double, double>> xy;
  std::vector<std::vector<int>> tri, seg;
  std::vector<std::string> names;
};

// Reads the parts in file order with one running line index. The loops also stop at the last line,
// so a text that is too short yields fewer items, and the count check at the end reports it.
MeshFile Parse(const std::string& text) {
  MeshFile f;
  const std::vector<std::string> lines = Lines(text);
  if (lines.empty()) return f;
  std::istringstream header(lines[0]);
  int r;
  header >> f.nodes >> f.triangles >> r >> f.labels >> f.segments >> f.vertices;
  std::size_t at = 1;
  for (int k = 0; k < f.nodes && at < lines.size(); ++k, ++at)
    f.xy.emplace_back(std::stod(lines[at].substr(0, 14)), std::stod(lines[at].substr(14)));
  for (int k = 0; k < f.triangles && at < lines.size(); ++k, ++at) {
    std::istringstream l(lines[at]);
    std::vector<int> t(4);
    l >> t[0] >> t[1] >> t[2] >> t[3];
    f.tri.push_back(t);
  }
  for (int k = 0; k < f.labels && at < lines.size(); ++k, ++at) f.names.push_back(lines[at]);
  for (int k = 0; k < f.segments && at < lines.size(); ++k, ++at) {
    std::istringstream l(lines[at]);
    std::vector<int> t(5);
    l >> t[0] >> t[1] >> t[2] >> t[3] >> t[4];
    f.seg.push_back(t);
  }
  // Vertex lines are not parsed, only counted: what remains after the segments must be exactly
  // that many lines.
  EXPECT_EQ(lines.size(), at + static_cast<std::size_t>(f.vertices));
  return f;
}

// Two unit squares share the side x = 1. The whole mesh is written first as the reference, then
// the text is made again with only the left block selected.
TEST(MeshText, TheSelectionHoldsItsBlocksMeshAlone) {
  ModelSpace::ModelBuilder m;
  m.AddRectangle(0, 0, 1, 1, 0.25f);
  m.AddRectangle(1, 0, 2, 1, 0.25f);
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "iron"), "");
  ASSERT_EQ(m.LabelAreaAt({1.5f, 0.5f}, "air"), "");
  ASSERT_EQ(m.Mesh(), "");
  CModelDocImpl& doc = m.Document();
  const MeshFile whole = Parse(MeshTextOf(doc));
  ASSERT_EQ(whole.names.size(), 2u);

  SelectionContext view;
  view.isView = 1;
  view.separateSteps = 1;
  view.owner = &m;
  // Only outer loops with a boundary and a label are looked at; the test for label >= 0 has to
  // come before GetAt, which takes the label as an ordinal.
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc.GetAreaPool()); a; a = ac.Next())
    if (a->container == nullptr && a->start && a->label >= 0 && std::string(doc.GetLabelPool().GetAt(a->label)->name) == "iron")
      a->flags |= kFlagSelected;
  const MeshFile part = Parse(MeshTextOf(doc, false, view));
  // "iron" was given first and so stands at position 0, in the part as in the whole; the
  // assertions below confirm it.
  const int iron = 0;
  ASSERT_EQ(part.names, whole.names);
  ASSERT_EQ(whole.names[iron], "iron");
  int ironTriangles = 0;
  for (const auto& t : whole.tri) ironTriangles += t[3] == iron;
  EXPECT_EQ(part.triangles, ironTriangles);
  EXPECT_GT(part.triangles, 0);
  EXPECT_LT(part.nodes, whole.nodes);
  // Every node written is used, lies in the left block, and the triangles name only it.
  std::vector<int> used(static_cast<std::size_t>(part.nodes), 0);
  for (const auto& t : part.tri) {
    EXPECT_EQ(t[3], iron);
    for (int k = 0; k < 3; ++k) {
      // Node numbers must count within the part, not within the whole mesh, or they would run past
      // part.nodes and past the end of `used`.
      ASSERT_GE(t[k], 0);
      ASSERT_LT(t[k], part.nodes);
      used[static_cast<std::size_t>(t[k])] = 1;
    }
  }
  for (int k = 0; k < part.nodes; ++k) {
    EXPECT_TRUE(used[static_cast<std::size_t>(k)]) << "node " << k;
    // Nodes on the shared side have x = 1 and belong to the left block; the small allowance covers
    // rounding in the written text.
    EXPECT_LE(part.xy[static_cast<std::size_t>(k)].first, 1 + 1e-6) << "node " << k;
  }
  // The boundary of the block: four sides; the shared side keeps both blocks' labels.
  double length = 0;
  for (const auto& sgm : part.seg) {
    const auto& a = part.xy[static_cast<std::size_t>(sgm[0])];
    const auto& b = part.xy[static_cast<std::size_t>(sgm[1])];
    length += std::hypot(a.first - b.first, a.second - b.second);
  }
  EXPECT_NEAR(length, 4, 1e-4);
}

TEST(MeshText, UnusedLabelsAreDroppedSoIndicesArePositions) {
  ModelSpace::ModelBuilder m;
  m.AddRectangle(0, 0, 1, 1, 0.5f);
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "old"), "");
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "iron"), "");  // "old" is left unused
  ASSERT_EQ(m.Mesh(), "");
  const MeshFile f = Parse(MeshTextOf(m.Document()));
  ASSERT_EQ(f.names, std::vector<std::string>{"iron"});
  ASSERT_FALSE(f.tri.empty());
  // Had "old" kept its place, "iron" would be label 1 and the triangles would name 1 instead of 0.
  for (const auto& t : f.tri) EXPECT_EQ(t[3], 0);
}

}  // namespace
}  // namespace model_test
