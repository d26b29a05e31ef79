// The marks a stress contour leaves on the model, on a solved strip of four unit squares
// A B C D (D not meshed): drawn closed branches mark the meshed blocks they pass through,
// closed edge loops of positive area the blocks they enclose, open or clockwise branches
// nothing, and picking the exterior marks every other block.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "data/kinds/item_codes.h"
#include "data/library/data_labels.h"
#include "post/processing/stress/stress_post.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/stress_contour_marks.h"
#include "solvers/stress/testing/stress_fixture.h"

namespace {

using namespace stress_testing;
using solver_testing::LabelFile;
using DavuZaduzStress::ShowDoc;
using kv::post::values::Contour;
using namespace kv::post::values;
namespace Mark = kv::post::values::ContourMark;

bool Near(double a, double b) { return std::fabs(a - b) < 1e-6; }

/// Squares [0,1], [1,2], [2,3] of steel in tension along x, and [3,4] left unmeshed.
struct Strip {
  Strip() : c("marks-strip", 0, false) {
    c.model.Polygon({{0, 0}, {4, 0}, {4, 1}, {0, 1}}, 0.25f);
    for (double x : {1.0, 2.0, 3.0}) c.model.Edge({x, 0}, {x, 1}, 0.25f);
    for (double x : {0.5, 1.5, 2.5}) c.model.LabelArea({x, 0.5}, "Steel");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 0) && Near(v.x, 0); }, "Left");
    c.model.LabelEdges([](Point u, Point v) { return Near(u.x, 3) && Near(v.x, 3); }, "Right");
    c.model.LabelNode({0, 0}, "Pin");
    c.model.LabelNode({3, 0}, "Roller");
    LabelData& steel = c.Block("Steel");
    StressCase::Constants(steel, Isotropic(2e11f, 0.3f));
    LabelFile::Floats(c.Edge("Left"), ItemCode::kEdgeForce, {-1e6f, 0});
    LabelFile::Floats(c.Edge("Right"), ItemCode::kEdgeForce, {1e6f, 0});
    LabelData& pin = c.Vertex("Pin");
    LabelFile::Floats(pin, ItemCode::kVertexFixedX, {0});
    LabelFile::Floats(pin, ItemCode::kVertexFixedY, {0});
    LabelFile::Floats(c.Vertex("Roller"), ItemCode::kVertexFixedY, {0});
    if (c.RunStress() != 0) throw std::runtime_error(c.errorText);
    const std::filesystem::path raw = c.folder / "raw.res";
    std::filesystem::rename(c.StagedPath(), raw);
    kv::post::StressPostJob job;
    job.rawPath = raw.string();
    job.finalPath = c.ResultsPath().string();
    job.modelPath = (c.folder / "p.mod").string();
    auto labels = c.labels.Labels();
    job.findLabel = [labels](const std::string& name, int kind) { return labels->FindLabel(name.c_str(), kind); };
    kv::post::PostProcessStressFiles(job);
    problem = std::make_unique<solver_testing::OpenProblem>(c.ProblemPath());
    doc.autoDelete = false;
    doc.Open(problem->Doc());
  }
  StressCase c;
  std::unique_ptr<solver_testing::OpenProblem> problem;
  ShowDoc doc;
};

class StressContourMarksTest : public ::testing::Test {
public:
  static void SetUpTestSuite() { strip_ = new Strip; }
  static void TearDownTestSuite() {
    delete strip_;
    strip_ = nullptr;
  }
  static ShowDoc& Doc() { return strip_->doc; }
  /// The block whose region holds the point (the unmeshed square too).
  static int BlockAt(double x, double y) {
    const kv::post::hs::ResultsModel& model = Doc().Model();
    for (std::size_t b = 0; b < model.Mesh().blocks.size(); ++b)
      if (static_cast<int>(b) != model.OuterBlock() && model.Mesh().blocks[b].container != model.OuterBlock() &&
          model.RegionHolds(b, x, y))
        return static_cast<int>(b);
    return -1;
  }
  static kv::post::values::ContourModel Model() {
    const kv::post::hs::ResultsModel& model = Doc().Model();
    kv::post::values::ContourModel m;
    m.mesh = &model.Mesh();
    m.outerBlock = model.OuterBlock();
    m.unitsPerMetre = model.Factor();
    m.vertex = [&model](int v) {
      return kv::post::values::Vec2f{model.VertexX(static_cast<std::size_t>(v)), model.VertexY(static_cast<std::size_t>(v))};
    };
    return m;
  }
  static Strip* strip_;
};
Strip* StressContourMarksTest::strip_ = nullptr;

using Polygon = std::vector<std::pair<float, float>>;

/// A drawn branch through the points, closed back to the first when asked.
void Draw(Contour& k, const Polygon& pts, bool close) {
  kv::post::values::Branch& b = k.AddBranch();
  for (std::size_t i = 0; i + 1 < pts.size(); ++i)
    k.AddPart(b, {pts[i].first, pts[i].second}, {}, {pts[i + 1].first, pts[i + 1].second}, {}, 0);
  if (close) k.AddPart(b, {pts.back().first, pts.back().second}, {}, {pts[0].first, pts[0].second}, {}, 0);
  k.Recalc();
}

/// The block marks of A, B, C, D as a string of hex digits (4 = inside, c = inside and crossed).
std::string Marks(const ContourMarks& m) {
  std::string s;
  for (double x : {0.5, 1.5, 2.5, 3.5}) {
    const int b = StressContourMarksTest::BlockAt(x, 0.5);
    const unsigned v = b >= 0 ? m.block[static_cast<std::size_t>(b)] : 0xFFFFu;
    s += "0123456789abcdef"[(v >> 4) & 0xF];
  }
  return s;
}

TEST_F(StressContourMarksTest, DrawnBranchesMarkTheMeshedBlocksTheyPass) {
  ASSERT_TRUE(Doc().IsOpen());
  ASSERT_GE(BlockAt(3.5, 0.5), 0);
  ASSERT_FALSE(Doc().Model().Active(static_cast<std::size_t>(BlockAt(3.5, 0.5))));
  struct Case {
    const char* name;
    std::vector<Polygon> branches;
    bool closed;
    const char* marks;  // A B C D, upper nibble of each block's marks
  };
  const Case cases[] = {
      {"square across A and B", {{{0.5f, 0.25f}, {1.5f, 0.25f}, {1.5f, 0.75f}, {0.5f, 0.75f}}}, true, "cc00"},
      {"square inside A", {{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}, {0.2f, 0.8f}}}, true, "c000"},
      {"clockwise square across B and C", {{{1.5f, 0.25f}, {1.5f, 0.75f}, {2.5f, 0.75f}, {2.5f, 0.25f}}}, true, "0cc0"},
      {"square across C and the unmeshed D", {{{2.5f, 0.25f}, {3.5f, 0.25f}, {3.5f, 0.75f}, {2.5f, 0.75f}}}, true, "00c0"},
      {"around everything, crossing nothing", {{{-1, -1}, {5, -1}, {5, 2}, {-1, 2}}}, true, "0000"},
      {"open branch across A and B", {{{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 0.7f}}}, false, "0000"},
      {"two closed branches, in A and in C",
       {{{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}}, {{2.2f, 0.2f}, {2.8f, 0.2f}, {2.8f, 0.8f}}},
       true,
       "c0c0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contour k;
    for (const Polygon& p : c.branches) Draw(k, p, c.closed);
    const ContourMarks m = MarkContourCrossings(Doc(), k);
    EXPECT_EQ(Marks(m), c.marks);
    for (std::uint16_t e : m.edge) EXPECT_EQ(e, 0);  // no edge parts
  }
}

TEST_F(StressContourMarksTest, EdgeLoopsOfPositiveAreaMarkTheBlocksTheyEnclose) {
  struct Case {
    const char* name;
    std::vector<double> picked;  // x of the picked squares' centres
    bool reverse;
    const char* marks;
  };
  const Case cases[] = {
      {"B alone", {1.5}, false, "0400"},
      {"A and B merged", {0.5, 1.5}, false, "4400"},
      {"A, B and C", {0.5, 1.5, 2.5}, false, "4440"},
      {"B reversed: negative area", {1.5}, true, "0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Contour k;
    for (double x : c.picked) k.ToggleBlock(BlockAt(x, 0.5), Model());
    ASSERT_EQ(k.BranchCount(), 1u);
    ASSERT_TRUE(k.Branches().front().Closed());
    if (c.reverse) {
      Contour::Reverse(k.Branches().front());
      k.Recalc();
    }
    const ContourMarks m = MarkContourCrossings(Doc(), k);
    EXPECT_EQ(Marks(m), c.marks);
    // The loop's edges are on the contour, and their end vertices marked; no other edge is.
    const kv::post::ResultsMesh& mesh = Doc().Model().Mesh();
    std::vector<std::uint16_t> expected(mesh.edges.size(), 0);
    for (const auto& p : k.Branches().front().parts) expected[static_cast<std::size_t>(p.edgeEnd >> 1)] = Mark::kOnContour;
    EXPECT_EQ(m.edge, expected);
    EXPECT_EQ(MarkContourEdges(mesh, k), expected);
    const std::size_t ends = std::count(m.vertex.begin(), m.vertex.end(), Mark::kEdgePartEnd);
    EXPECT_EQ(ends, c.reverse ? 0u : k.Branches().front().PartCount());  // a closed loop: one vertex per part
  }
}

TEST_F(StressContourMarksTest, EdgePartsInADrawnBranchMarkTheBlockOnTheirLeft) {
  // Along B's bottom edge (1,0)-(2,0), then drawn up and back outside the strip's top.
  Contour k;
  kv::post::values::Branch& b = k.AddBranch();
  const kv::post::ResultsMesh& mesh = Doc().Model().Mesh();
  int bottom = -1;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e)
    for (int side = 0; side < 2; ++side) {
      const int end = static_cast<int>(2 * e) + side;
      const auto& a = mesh.vertices[static_cast<std::size_t>(mesh.Origin(end))];
      const auto& z = mesh.vertices[static_cast<std::size_t>(mesh.FarVertex(end))];
      if (Near(a.x, 1) && Near(a.y, 0) && Near(z.x, 2) && Near(z.y, 0)) bottom = end;
    }
  ASSERT_GE(bottom, 0);
  b.parts.push_back(kv::post::values::PartFromEdge(Model(), bottom));
  const kv::post::values::Snap first = b.parts.front().startSnap, last = b.parts.front().endSnap;
  k.AddPart(b, {2, 0}, last, {2, -0.5f}, {}, 0);
  k.AddPart(b, {2, -0.5f}, {}, {1, -0.5f}, {}, 0);
  k.AddPart(b, {1, -0.5f}, {}, {1, 0}, first, 0);
  k.Recalc();
  ASSERT_TRUE(b.Closed());
  const ContourMarks m = MarkContourCrossings(Doc(), k);
  EXPECT_EQ(Marks(m), "0400");  // B is on the left of its bottom edge; the drawn parts cross no block
  EXPECT_EQ(m.edge[static_cast<std::size_t>(bottom >> 1)], Mark::kOnContour);
  EXPECT_EQ(std::count(m.vertex.begin(), m.vertex.end(), Mark::kEdgePartEnd), 2);
}

TEST_F(StressContourMarksTest, PickingTheExteriorMarksEveryOtherBlock) {
  Contour k;
  Draw(k, {{0.2f, 0.2f}, {0.8f, 0.2f}, {0.8f, 0.8f}}, true);
  const int outer = Doc().Model().OuterBlock();
  ASSERT_GE(outer, 0);
  const ContourMarks m = MarkContourCrossings(Doc(), k, outer);
  EXPECT_EQ(Marks(m), "e222");
  EXPECT_EQ(m.block[static_cast<std::size_t>(outer)], 0);
  EXPECT_EQ(Marks(MarkContourCrossings(Doc(), k, BlockAt(1.5, 0.5))), "c000");  // any other block: no picking marks
}

}  // namespace
