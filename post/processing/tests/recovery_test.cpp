#include "post/processing/field_recovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <thread>
#include <vector>
#include <unistd.h>

#include <tbb/task_arena.h>

#include "post/testing/label_fixtures.h"
#include "results/testing/model_builder.h"
#include "common/problem_kind.h"
#include "data/kinds/item_codes.h"

namespace {

using namespace kv::post;
namespace fs = std::filesystem;
using ModelSpace::V2D;

class RecoveryTest : public ::testing::Test {
protected:
  RecoveryTest() {
    folder = fs::temp_directory_path() / ("kv-recovery-" + std::to_string(getpid()) + "-" +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder);
  }
  ~RecoveryTest() override { fs::remove_all(folder); }

  /// Two unit squares labelled A and B (the shared edge a region interface), the outer edges
  /// labelled "Free" (item 180: no boundary correction), meshed at 0.2.
  ResultsMesh TwoSquares(float y0 = 0) {
    post_test::ModelBuilder b;
    b.Polygon({{0, y0}, {1, y0}, {2, y0}, {2, y0 + 1}, {1, y0 + 1}, {0, y0 + 1}}, 0.2f);
    b.Edge({1, y0}, {1, y0 + 1}, 0.2f);
    b.LabelAreaAt({0.5f, y0 + 0.5f}, "A");
    b.LabelAreaAt({1.5f, y0 + 0.5f}, "B");
    b.LabelEdges([](V2D<float> p, V2D<float> q) { return !(p.x == 1 && q.x == 1); }, "Free");
    b.Mesh();
    const fs::path path = folder / "squares.mod";
    b.Save(path);
    return ResultsMesh::Load(path.string());
  }

  /// Fills the raw layer with U = f(x, y) at every node in use.
  template <class F>
  static GeneralRawLayer RawOf(const ResultsLayout& layout, F&& f) {
    const ResultsMesh& m = layout.Mesh();
    GeneralRawLayer raw;
    raw.Resize(layout);
    for (std::size_t v = 0; v < m.vertices.size(); ++v) raw.U[v] = f(m.vertices[v].x, m.vertices[v].y);
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      for (int k = 0; k < m.edges[e].InnerNodes(); ++k)
        raw.U[layout.EdgeNodeBase(e) + static_cast<std::size_t>(k)] =
            f(m.edges[e].inner[2 * static_cast<std::size_t>(k)], m.edges[e].inner[2 * static_cast<std::size_t>(k) + 1]);
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      for (std::int32_t k = 0; k < m.blocks[b].innerCount; ++k)
        raw.U[layout.BlockNodeBase(b) + static_cast<std::size_t>(k)] =
            f(m.blocks[b].inner[2 * static_cast<std::size_t>(k)], m.blocks[b].inner[2 * static_cast<std::size_t>(k) + 1]);
    return raw;
  }

  /// Calls check(slot vector, x, y) for every vector of the final layer.
  template <class F>
  static void ForEachVector(const ResultsLayout& layout, const GeneralFinalLayer& out, F&& check) {
    const ResultsMesh& m = layout.Mesh();
    for (std::size_t v = 0; v < m.vertices.size(); ++v)
      if (layout.VertexInUse(v))
        for (int s = 0; s < layout.SectorCount(v); ++s)
          check(out.V[layout.VertexVectorBase(v) + static_cast<std::size_t>(s)], m.vertices[v].x, m.vertices[v].y, "vertex");
    for (std::size_t e = 0; e < m.edges.size(); ++e)
      if (layout.EdgeInUse(e))
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.edges[e].InnerNodes()); ++k)
          for (int side = 0; side < 2; ++side)
            if (layout.FaceInUse(static_cast<std::int32_t>(2 * e) + side))
              check(out.V[layout.EdgeVectorBase(e) + 2 * k + static_cast<std::size_t>(side)], m.edges[e].inner[2 * k],
                    m.edges[e].inner[2 * k + 1], "edge");
    for (std::size_t b = 0; b < m.blocks.size(); ++b)
      if (layout.BlockInUse(b))
        for (std::size_t k = 0; k < static_cast<std::size_t>(m.blocks[b].innerCount); ++k)
          check(out.V[layout.BlockVectorBase(b) + k], m.blocks[b].inner[2 * k], m.blocks[b].inner[2 * k + 1], "block");
  }

  fs::path folder;
};

TEST_F(RecoveryTest, LinearFieldIsRecoveredExactlyOnEveryNodeForTheScalarKinds) {
  const ResultsMesh mesh = TwoSquares();
  // Kind 0 and 2: V = -grad U; kind 1 plane: (dU/dy, -dU/dx). Materials differ across the
  // shared edge (a material discontinuity), whose sides are recovered separately.
  const double a = 0.5, b = 3, c = -2;
  for (int kind : {0, 1, 2, 9}) {
    post_test::LabelSet labels;
    labels.Block("A", 1, 1);
    labels.Block("B", 4, 4);
    LabelData& free = labels.Edge("Free");
    post_test::LabelSet::Constant(free, ItemCode::kEdgePeriodic, 0);
    GeneralLabels records = LoadGeneralLabels(mesh, kind, labels.Finder());
    const ResultsLayout layout(mesh, {kind, false, false, false}, records.Facts());
    GeneralFieldRecovery recovery(layout, std::move(records));
    GeneralRawLayer raw = RawOf(layout, [&](double x, double y) { return a + b * x + c * y; });
    // Transient electric: the rate X (linear as well) gives W = -grad X.
    const GeneralRawLayer rate = RawOf(layout, [&](double x, double y) { return 2 * x - 5 * y; });
    raw.X = rate.U;
    GeneralFinalLayer out;
    recovery.Process(raw, 0, out);
    if (kind == ProblemKind::TransientElectric) {
      ASSERT_EQ(out.W.size(), out.V.size());
      for (std::size_t b2 = 0; b2 < mesh.blocks.size(); ++b2)
        for (std::size_t k = 0; layout.BlockInUse(b2) && k < static_cast<std::size_t>(mesh.blocks[b2].innerCount); ++k) {
          const Vec2d& w = out.W[layout.BlockVectorBase(b2) + k];
          EXPECT_NEAR(w.x, -2, 1e-6);
          EXPECT_NEAR(w.y, 5, 1e-6);
        }
    }
    const Vec2d expected = kind == ProblemKind::Magnetostatics ? Vec2d{c, -b} : Vec2d{-b, -c};
    int checked = 0;
    ForEachVector(layout, out, [&](const Vec2d& v, double x, double y, const char* where) {
      EXPECT_NEAR(v.x, expected.x, 1e-6) << "kind " << kind << " " << where << " at " << x << ", " << y;
      EXPECT_NEAR(v.y, expected.y, 1e-6) << "kind " << kind << " " << where << " at " << x << ", " << y;
      ++checked;
    });
    EXPECT_GT(checked, 50);
    // The shared edge is a material discontinuity for these labels.
    bool discontinuity = false;
    for (std::size_t e = 0; e < mesh.edges.size(); ++e) discontinuity |= (recovery.EdgeLayerFlags(e) & kEdgeDiscontinuity) != 0;
    EXPECT_TRUE(discontinuity);
  }
}

TEST_F(RecoveryTest, InterfaceEdgeMeetsTheConditionsWithinFivePercent) {
  const ResultsMesh mesh = TwoSquares();
  post_test::LabelSet labels;
  labels.Block("A", 1, 1);
  labels.Block("B", 4, 4);
  post_test::LabelSet::Constant(labels.Edge("Free"), ItemCode::kEdgePeriodic, 0);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  GeneralFieldRecovery recovery(layout, std::move(records));
  // D_x continuous (E_x = 2 left, 0.5 right), E_y = 1 on both sides, plus a small curvature on
  // the right that the one-sided fits see as a slight mismatch of both components.
  const GeneralRawLayer raw = RawOf(layout, [&](double x, double y) {
    return x <= 1 ? -(2 * x + y) : -(2 + 0.5 * (x - 1) + y + 0.2 * (x - 1) * (x - 1) * y);
  });
  GeneralFinalLayer out;
  recovery.Process(raw, 0, out);
  int points = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    if (!(recovery.EdgeLayerFlags(e) & kEdgeDiscontinuity)) continue;
    const auto eps = [&](int side) {
      const std::int32_t label = mesh.blocks[static_cast<std::size_t>(mesh.edges[e].face[side])].label;
      return mesh.labels[static_cast<std::size_t>(label)].name == "A" ? 1.0 : 4.0;
    };
    for (std::size_t k = 0; k < static_cast<std::size_t>(mesh.edges[e].InnerNodes()); ++k) {
      const std::size_t slot = layout.EdgeVectorBase(e) + 2 * k;
      const Vec2d& v1 = out.V[slot];
      const Vec2d& v2 = out.V[slot + 1];
      EXPECT_EQ(v1.y, v2.y);                               // the tangential field is continuous
      EXPECT_NEAR(v1.y, 1, 0.05);
      EXPECT_NEAR(eps(0) * v1.x, eps(1) * v2.x, 1e-9);     // no surface charge: D_n continuous
      EXPECT_NEAR(eps(0) * v1.x, 2, 0.1);
      ++points;
    }
  }
  EXPECT_GT(points, 2);
}

TEST_F(RecoveryTest, AxisymmetricMagneticFieldFollowsTheAxisRule) {
  // Off the axis: U stored as r A with A linear gives B = (dA/dr + A/r, -dA/dz) exactly.
  {
    const ResultsMesh mesh = TwoSquares(0.5f);
    post_test::LabelSet labels;
    labels.Block("A", 1, 1);
    labels.Block("B", 1, 1);
    post_test::LabelSet::Constant(labels.Edge("Free"), ItemCode::kEdgePeriodic, 0);
    GeneralLabels records = LoadGeneralLabels(mesh, 1, labels.Finder());
    const ResultsLayout layout(mesh, {1, true, false, false}, records.Facts());
    GeneralFieldRecovery recovery(layout, std::move(records));
    const double a = 0.25, b = 2, c = -1;
    const auto A = [&](double x, double y) { return a + b * x + c * y; };
    const GeneralRawLayer raw = RawOf(layout, [&](double x, double y) { return y * A(x, y); });
    GeneralFinalLayer out;
    recovery.Process(raw, 0, out);
    ForEachVector(layout, out, [&](const Vec2d& v, double x, double y, const char* where) {
      EXPECT_NEAR(v.x, c + A(x, y) / y, 1e-5) << where << " at " << x << ", " << y;
      EXPECT_NEAR(v.y, -b, 1e-5) << where << " at " << x << ", " << y;
    });
    // The final file keeps r A.
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      if (layout.VertexInUse(v)) { EXPECT_NEAR(out.U[v], raw.U[v], 1e-9); }
  }
  // Touching the axis: A = c r gives B = (2c, 0); on the axis the radial component is 0 and the
  // edge on the axis carries no normal flux, and U is written as 0 there.
  {
    const ResultsMesh mesh = TwoSquares(0);
    post_test::LabelSet labels;
    labels.Block("A", 1, 1);
    labels.Block("B", 1, 1);
    post_test::LabelSet::Constant(labels.Edge("Free"), ItemCode::kEdgePeriodic, 0);
    GeneralLabels records = LoadGeneralLabels(mesh, 1, labels.Finder());
    const ResultsLayout layout(mesh, {1, true, false, false}, records.Facts());
    GeneralFieldRecovery recovery(layout, std::move(records));
    const double c = 3;
    const GeneralRawLayer raw = RawOf(layout, [&](double, double y) { return y * c * y; });
    GeneralFinalLayer out;
    recovery.Process(raw, 0, out);
    int onAxis = 0;
    ForEachVector(layout, out, [&](const Vec2d& v, double x, double y, const char* where) {
      EXPECT_NEAR(v.x, 2 * c, 1e-5) << where << " at " << x << ", " << y;
      EXPECT_NEAR(v.y, 0, 1e-5) << where << " at " << x << ", " << y;
      if (y == 0) ++onAxis;
    });
    EXPECT_GT(onAxis, 5);
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      if (layout.VertexInUse(v) && mesh.vertices[v].y == 0) { EXPECT_EQ(out.U[v], 0); }
  }
}

TEST_F(RecoveryTest, BoundaryEdgeWithASurfaceLoadTakesTheLoadAsItsNormalFlux) {
  post_test::ModelBuilder builder;
  builder.Polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.2f);
  builder.LabelAreaAt({0.5f, 0.5f}, "A");
  builder.LabelEdges([](V2D<float> p, V2D<float> q) { return p.y == 0 && q.y == 0; }, "Load");
  builder.LabelEdges([](V2D<float> p, V2D<float> q) { return !(p.y == 0 && q.y == 0); }, "Free");
  builder.Mesh();
  builder.Save(folder / "square.mod");
  const ResultsMesh mesh = ResultsMesh::Load((folder / "square.mod").string());
  post_test::LabelSet labels;
  labels.Block("A", 2, 2);
  post_test::LabelSet::Constant(labels.Edge("Load"), ItemCode::kEdgeLoad, 3);
  post_test::LabelSet::Constant(labels.Edge("Free"), ItemCode::kEdgePeriodic, 0);
  // Heat transfer: the conductivity is used as the data gives it.
  GeneralLabels records = LoadGeneralLabels(mesh, 2, labels.Finder());
  const ResultsLayout layout(mesh, {2, false, false, false}, records.Facts());
  GeneralFieldRecovery recovery(layout, std::move(records));
  const double b = 1.5, c = 0.75;
  const GeneralRawLayer raw = RawOf(layout, [&](double x, double y) { return b * x + c * y; });
  GeneralFinalLayer out;
  recovery.Process(raw, 0, out);
  int points = 0;
  for (std::size_t e = 0; e < mesh.edges.size(); ++e) {
    const MeshEdge& me = mesh.edges[e];
    if (mesh.vertices[static_cast<std::size_t>(me.vertex[0])].y != 0 || mesh.vertices[static_cast<std::size_t>(me.vertex[1])].y != 0) continue;
    const int side = layout.FaceInUse(static_cast<std::int32_t>(2 * e)) ? 0 : 1;
    const MeshVertex& s = mesh.vertices[static_cast<std::size_t>(me.vertex[0])];
    const MeshVertex& t = mesh.vertices[static_cast<std::size_t>(me.vertex[1])];
    const double len = std::hypot(t.x - s.x, t.y - s.y);
    const double nx = (t.y - s.y) / len, ny = -(t.x - s.x) / len;
    for (std::size_t k = 0; k < static_cast<std::size_t>(me.InnerNodes()); ++k) {
      const Vec2d& v = out.V[layout.EdgeVectorBase(e) + 2 * k + static_cast<std::size_t>(side)];
      // n K V = -s on the first side, s on the second; the tangential field keeps its fit.
      EXPECT_NEAR(2 * (nx * v.x + ny * v.y), side == 0 ? -3.0 : 3.0, 1e-5);
      EXPECT_NEAR(-ny * v.x + nx * v.y, -ny * -b + nx * -c, 1e-6);
      ++points;
    }
  }
  EXPECT_GT(points, 2);
}

TEST_F(RecoveryTest, CorrectionsOnManyThreadsGiveTheBitsOfOne) {
  // A checkerboard of cells of two materials (an interface on every inner edge, interface
  // corners at the inner vertices), the bottom edges loaded and the corners of the board
  // boundary corners: every kind of correction, over enough vertices and edges to be shared
  // out, made on one thread and on eight.
  constexpr int n = 24;
  post_test::ModelBuilder builder;
  for (int i = 0; i <= n; ++i)
    for (int j = 0; j <= n; ++j) {
      const float x = static_cast<float>(i), y = static_cast<float>(j);
      if (i < n) builder.Edge({x, y}, {x + 1, y}, 0.5f);
      if (j < n) builder.Edge({x, y}, {x, y + 1}, 0.5f);
      if (i < n && j < n) builder.LabelAreaAt({x + 0.5f, y + 0.5f}, (i + j) % 2 ? "A" : "B");
    }
  builder.LabelEdges([](V2D<float> p, V2D<float> q) { return p.y == 0 && q.y == 0; }, "Load");
  builder.Mesh();
  builder.Save(folder / "board.mod");
  const ResultsMesh mesh = ResultsMesh::Load((folder / "board.mod").string());
  ASSERT_GT(mesh.edges.size(), 1000u);
  const auto recovered = [&](int threads) {
    post_test::LabelSet labels;
    labels.Block("A", 2, 2);
    labels.Block("B", 5, 1, true);
    post_test::LabelSet::Constant(labels.Edge("Load"), ItemCode::kEdgeLoad, 3);
    GeneralLabels records = LoadGeneralLabels(mesh, 2, labels.Finder());
    const ResultsLayout layout(mesh, {2, false, false, false}, records.Facts());
    GeneralFieldRecovery recovery(layout, std::move(records));
    const GeneralRawLayer raw = RawOf(layout, [](double x, double y) { return x * x - 3 * x * y + std::sin(y); });
    GeneralFinalLayer out;
    tbb::task_arena(threads).execute([&] { recovery.Process(raw, 0, out); });
    return std::vector<Vec2d>(out.V.begin(), out.V.end());
  };
  const std::vector<Vec2d> one = recovered(1), eight = recovered(8);
  ASSERT_EQ(one.size(), eight.size());
  EXPECT_EQ(std::memcmp(one.data(), eight.data(), one.size() * sizeof(Vec2d)), 0);
}

TEST_F(RecoveryTest, BoundaryCornersAreCorrectedOnlyInsideTheAngleBand) {
  // A quadrilateral whose bottom boundary bends at (1, 0) by the angle d: the corner lies in
  // the band (3 pi / 4, 5 pi / 4) for |d| < 45 degrees.
  struct Case {
    double degrees;
    bool corrected;
  } cases[] = {{0, true}, {30, true}, {-44, true}, {46, false}, {-60, false}};
  for (const Case& c : cases) {
    const double d = c.degrees * std::numbers::pi / 180;
    const float qx = static_cast<float>(1 + std::cos(d)), qy = static_cast<float>(std::sin(d));
    post_test::ModelBuilder builder;
    builder.Polygon({{0, 0}, {1, 0}, {qx, qy}, {qx, 2}, {0, 2}}, 0.25f);
    builder.LabelAreaAt({0.5f, 1.0f}, "A");
    builder.Mesh();
    const fs::path path = folder / "bent.mod";
    builder.Save(path);
    const ResultsMesh mesh = ResultsMesh::Load(path.string());
    post_test::LabelSet labels;
    labels.Block("A", 1, 1);
    GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
    const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
    GeneralFieldRecovery recovery(layout, std::move(records));
    const GeneralRawLayer raw = RawOf(layout, [](double x, double y) { return x + 2 * y; });
    GeneralFinalLayer out;
    recovery.Process(raw, 0, out);
    std::size_t corner = mesh.vertices.size();
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      if (mesh.vertices[v].x == 1 && mesh.vertices[v].y == 0) corner = v;
    ASSERT_LT(corner, mesh.vertices.size());
    const double angle = recovery.BoundaryCornerAngle(corner);
    EXPECT_NEAR(std::fabs(angle - std::numbers::pi), std::fabs(d), 1e-5) << c.degrees;
    // The corrected vector has no flux through the bisecting normal; the uncorrected one is the fit.
    const Vec2d& v = out.V[layout.VertexVectorBase(corner)];
    const Vec2d u0{-1, 0}, u1{std::cos(d), std::sin(d)};
    Vec2d n{u1.y - u0.y, u0.x - u1.x};
    const double l = std::hypot(n.x, n.y);
    n = {n.x / l, n.y / l};
    if (c.corrected) {
      EXPECT_NEAR(n.x * v.x + n.y * v.y, 0, 1e-6) << c.degrees;
    } else {
      EXPECT_NEAR(v.x, -1, 1e-6) << c.degrees;
      EXPECT_NEAR(v.y, -2, 1e-6) << c.degrees;
    }
  }
}

}  // namespace

namespace {

using namespace kv::post;
namespace fs = std::filesystem;
using ModelSpace::V2D;

/// A 2 x 2 square split at x = 1 (A left, B right); with `three`, the right half split again at
/// y = 1 (B below, C above), so that the vertex (1, 1) is met by two or three region interfaces.
ResultsMesh Junction(const fs::path& folder, bool three) {
  post_test::ModelBuilder b;
  b.Polygon({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}}, 0.25f);
  b.Edge({1, 0}, {1, 1}, 0.25f);
  b.Edge({1, 1}, {1, 2}, 0.25f);
  if (three) b.Edge({1, 1}, {2, 1}, 0.25f);
  b.LabelAreaAt({0.5f, 1}, "A");
  b.LabelAreaAt({1.5f, 0.5f}, "B");
  if (three) b.LabelAreaAt({1.5f, 1.5f}, "C");
  b.Mesh();
  b.Save(folder / "junction.mod");
  return ResultsMesh::Load((folder / "junction.mod").string());
}

TEST(JunctionTest, VectorsPerSectorAndInterfaceCornersAtAJunction) {
  const fs::path folder = fs::temp_directory_path() / ("kv-junction-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (bool three : {false, true}) {
    const ResultsMesh mesh = Junction(folder, three);
    post_test::LabelSet labels;
    labels.Block("A", 1, 1);
    labels.Block("B", 3, 3);
    labels.Block("C", 5, 5);
    GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
    const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
    std::size_t centre = mesh.vertices.size();
    for (std::size_t v = 0; v < mesh.vertices.size(); ++v)
      if (mesh.vertices[v].x == 1 && mesh.vertices[v].y == 1) centre = v;
    ASSERT_LT(centre, mesh.vertices.size());
    // No block out of use around it: one vector per region interface.
    EXPECT_EQ(layout.SectorCount(centre), three ? 3 : 2);
    EXPECT_EQ(layout.VertexBytes(centre, true), 4u + 8u * (three ? 3u : 2u));

    GeneralFieldRecovery recovery(layout, std::move(records));
    GeneralFinalLayer out;
    GeneralRawLayer raw;
    raw.Resize(layout);
    recovery.Process(raw, 0, out);
    EXPECT_TRUE(recovery.VertexLayerFlags(centre) & kVertexDiscontinuity);
    // Two discontinuities meeting straight form an interface corner; three meet at right angles.
    const double angle = recovery.InterfaceCornerAngle(centre);
    EXPECT_NEAR(angle, three ? std::numbers::pi / 2 : std::numbers::pi, 1e-6);
  }
  fs::remove_all(folder);
}

}  // namespace

TEST_F(RecoveryTest, ProgressComesOnTheCallingThreadAndAStopThrownThereEndsTheLayer) {
  const ResultsMesh mesh = TwoSquares();
  post_test::LabelSet labels;
  labels.Block("A", 1, 1);
  labels.Block("B", 4, 4);
  post_test::LabelSet::Constant(labels.Edge("Free"), ItemCode::kEdgePeriodic, 0);
  GeneralLabels records = LoadGeneralLabels(mesh, 0, labels.Finder());
  const ResultsLayout layout(mesh, {0, false, false, false}, records.Facts());
  GeneralFieldRecovery recovery(layout, std::move(records));
  const GeneralRawLayer raw = RawOf(layout, [](double x, double y) { return x - y; });
  const std::size_t blocks = mesh.blocks.size();
  ASSERT_GE(blocks, 2u);

  // Every report on this thread, its count never falling, the last one all the blocks.
  const std::thread::id self = std::this_thread::get_id();
  std::vector<std::size_t> counts;
  bool otherThread = false;
  recovery.afterBlock = [&](std::size_t done, std::size_t total) {
    otherThread |= std::this_thread::get_id() != self;
    EXPECT_EQ(total, blocks);
    counts.push_back(done);
  };
  GeneralFinalLayer out;
  recovery.Process(raw, 0, out);
  EXPECT_FALSE(otherThread);
  ASSERT_FALSE(counts.empty());
  EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
  EXPECT_EQ(counts.back(), blocks);
  EXPECT_LE(counts.front(), blocks);

  // A stop asked at the first report leaves Process by that exception.
  struct Stop {};
  recovery.afterBlock = [](std::size_t, std::size_t) { throw Stop{}; };
  GeneralFinalLayer stopped;
  EXPECT_THROW(recovery.Process(raw, 0, stopped), Stop);
}
