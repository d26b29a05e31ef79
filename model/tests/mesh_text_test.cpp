// The mesh text file: header counts that match the parts, fixed widths, triangles that tile
// the meshed blocks, boundary segments along the meshed edges, labels and labelled vertices.

#include "model/exchange/mesh_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "model/services/model_builder.h"

namespace model_test {
namespace {

using namespace ModelSpace;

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
  ASSERT_EQ(m.LabelEdges([](auto a, auto b) { return a.y == 0 && b.y == 0; }, "floor"), "");
  ASSERT_EQ(m.LabelNodeAt({1, 1}, "pin"), "");
  ASSERT_EQ(m.Mesh(), "");
  m.Document().ChangeLengthUnit(1);  // millimetres: the factor in the header, metres in the nodes

  const std::vector<std::string> lines = Lines(MeshTextOf(m.Document()));
  ASSERT_FALSE(lines.empty());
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
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(1 + nodes + triangles + labels + segments + vertices));

  std::vector<std::pair<double, double>> xy;
  for (int k = 0; k < nodes; ++k) {
    const std::string& l = lines[1 + k];
    ASSERT_EQ(l.size(), 28u) << l;
    xy.emplace_back(std::stod(l.substr(0, 14)), std::stod(l.substr(14)));
  }
  // The triangles tile the square, each counter-clockwise or each clockwise.
  double area = 0, absArea = 0;
  std::size_t at = 1 + nodes;
  for (int t = 0; t < triangles; ++t, ++at) {
    std::istringstream in(lines[at]);
    int a, b, c, label;
    in >> a >> b >> c >> label;
    ASSERT_TRUE(a >= 0 && a < nodes && b >= 0 && b < nodes && c >= 0 && c < nodes) << lines[at];
    const double s = ((xy[b].first - xy[a].first) * (xy[c].second - xy[a].second) -
                      (xy[c].first - xy[a].first) * (xy[b].second - xy[a].second)) / 2;
    area += s;
    absArea += std::abs(s);
    EXPECT_GE(label, 0);
  }
  EXPECT_NEAR(std::abs(area), 1.0, 1e-6);
  EXPECT_NEAR(absArea, 1.0, 1e-6);
  std::vector<std::string> names(lines.begin() + static_cast<long>(at), lines.begin() + static_cast<long>(at + labels));
  at += labels;
  EXPECT_EQ(names.size(), 3u);
  // The boundary segments run round the square once; the floor's carry its label.
  double length = 0;
  int floorSegments = 0;
  for (int s = 0; s < segments; ++s, ++at) {
    std::istringstream in(lines[at]);
    int a, b, edgeLabel, side0, side1;
    in >> a >> b >> edgeLabel >> side0 >> side1;
    length += std::hypot(xy[b].first - xy[a].first, xy[b].second - xy[a].second);
    if (edgeLabel >= 0) {
      EXPECT_EQ(names[static_cast<std::size_t>(edgeLabel)], "floor");
      EXPECT_EQ(xy[a].second, 0);
      ++floorSegments;
    }
    EXPECT_TRUE(side0 >= 0 || side1 >= 0) << "one side is the labelled block";
  }
  EXPECT_NEAR(length, 4.0, 1e-6);
  EXPECT_GE(floorSegments, 2);
  ASSERT_EQ(vertices, 1);
  std::istringstream vertex(lines[at]);
  int node, label;
  vertex >> node >> label;
  EXPECT_EQ(xy[static_cast<std::size_t>(node)], (std::pair<double, double>{1, 1}));
  EXPECT_EQ(names[static_cast<std::size_t>(label)], "pin");
}

TEST(MeshText, AModelNeverMeshedHasOnlyItsLabels) {
  ModelSpace::ModelBuilder m;
  m.AddRectangle(0, 0, 1, 1, 0.5f);
  ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "iron"), "");
  EXPECT_EQ(MeshTextOf(m.Document()),
            "       0       0      -1       1       0       0      -1      -1             1\r\niron\r\n");
}

}  // namespace
}  // namespace model_test
