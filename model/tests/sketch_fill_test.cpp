#include "model/sketch/block_fill.h"

#include <cmath>

#include <gtest/gtest.h>

#include "model/document/model_doc.h"
#include "model/services/model_builder.h"

namespace kv::sketch2d {
namespace {

using ModelSpace::V2D;

double FillArea(const BlockFill& f) {
  double sum = 0;
  for (const auto& t : f.triangles) {
    const V2D<float> a = f.points[t[0]], b = f.points[t[1]], c = f.points[t[2]];
    sum += std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
  }
  return sum;
}

TEST(SketchBlockFill, SquareLShapeAndHole) {
  const std::vector<V2D<float>> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}};
  EXPECT_NEAR(FillArea(TriangulateLoops({square})), 4.0, 1e-6);
  // A notch on the hull: the hull's diagonal is not a boundary, the walk goes on to one that is.
  const std::vector<V2D<float>> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}, {0, 0}};
  EXPECT_NEAR(FillArea(TriangulateLoops({ell})), 3.0, 1e-6);
  // A hole stays open.
  const std::vector<V2D<float>> hole{{0.5f, 0.5f}, {1.5f, 0.5f}, {1.5f, 1.5f}, {0.5f, 1.5f}, {0.5f, 0.5f}};
  EXPECT_NEAR(FillArea(TriangulateLoops({square, hole})), 3.0, 1e-6);
  EXPECT_TRUE(TriangulateLoops({}).triangles.empty());
  // Collinear points only: no face to fill.
  EXPECT_TRUE(TriangulateLoops({{{0, 0}, {1, 0}, {2, 0}}}).triangles.empty());
}

TEST(SketchBlockFill, RingOfTheCoaxialModelLeavesTheInnerDiscOut) {
  ModelSpace::ModelBuilder builder;
  builder.AddCircle(1e-3f, 1e-4f);
  builder.AddCircle(3e-3f, 2e-4f);
  ModelSpace::CModelDocImpl& doc = builder.Document();
  std::vector<double> areas;
  ModelSpace::CMaAreaPool::Cursor cursor;
  for (ModelSpace::maArea* a = cursor.First(doc.GetAreaPool()); a; a = cursor.Next())
    if (ShowsBlock(*a)) areas.push_back(FillArea(TriangulateBlock(*a)));
  ASSERT_EQ(areas.size(), 2u);
  std::sort(areas.begin(), areas.end());
  const double pi = 3.14159265358979;
  // The arcs' polylines are inscribed: within a per-mille of the circles.
  EXPECT_NEAR(areas[0], pi * 1e-6, pi * 1e-6 * 2e-3);
  EXPECT_NEAR(areas[1], pi * 8e-6, pi * 8e-6 * 2e-3);
}

}  // namespace
}  // namespace kv::sketch2d
