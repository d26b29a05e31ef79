/*
 * Checks the camera placement and cursor choice behind the interactor style on plain objects,
 * without opening a window. Views are built from a box or a plane, a camera's distance is
 * corrected against a centre and a diagonal, and cursor ids are looked up by state and mode. Most
 * expectations sit in tables worked out by hand, and the loops over views and cursors print the
 * row's key when a check fails.
 */
#include "view3d/visual/interactor_style.h"

#include <cmath>

#include <vtkCamera.h>
#include <vtkPlane.h>
#include <vtkSmartPointer.h>

#include <gtest/gtest.h>

namespace kv::visual {
namespace {

TEST(CameraViews, TheSevenViewsOfABoxAndOfAnEmptyBox) {
  // A box 2 x 4 x 6 around (1, 2, 3): s = 12.
  const std::array<double, 6> box{0, 0, 0, 2, 4, 6};
  struct Row {
    int kind;
    double position[3];
    double up[3];
  };
  // Kinds 1 to 6 stand off from the centre along one axis by twice the box's extent there: 8 along
  // y for a side of 4, 4 along x for 2, 12 along z for 6. Kind 0 moves 12 along all three axes.
  const Row rows[] = {
      {0, {1 - 12, 2 - 12, 3 + 12}, {0, 0, 1}}, {1, {1, 2 - 8, 3}, {0, 0, 1}}, {2, {1 + 4, 2, 3}, {0, 0, 1}},
      {3, {1, 2, 3 + 12}, {0, 1, 0}},           {4, {1, 2 + 8, 3}, {0, 0, 1}}, {5, {1 - 4, 2, 3}, {0, 0, 1}},
      {6, {1, 2, 3 - 12}, {0, -1, 0}},
  };
  for (const Row& r : rows) {
    CameraViews views(box);
    views.setView(r.kind);
    vtkCamera* c = views.camera();
    EXPECT_TRUE(c->GetParallelProjection()) << r.kind;
    for (int k = 0; k < 3; ++k) {
      // The box holds three minima and then three maxima, so k pairs with k + 3; for z that is (0
      // + 6) / 2 = 3.
      EXPECT_DOUBLE_EQ(c->GetFocalPoint()[k], (box[static_cast<std::size_t>(k)] + box[static_cast<std::size_t>(k + 3)]) / 2) << r.kind;
      EXPECT_DOUBLE_EQ(c->GetPosition()[k], r.position[k]) << r.kind << " " << k;
      EXPECT_NEAR(c->GetViewUp()[k], r.up[k], 1e-12) << r.kind << " " << k;
    }
  }
  // An empty box gets the views of a unit box at the origin; an unknown kind keeps the
  // position but still looks at the centre in parallel projection.
  CameraViews empty({0, 0, 0, -1, -1, -1});
  // Each maximum lies below its minimum, which marks the box as empty. The unit box used instead
  // has its centre at 0, and twice its side of 1 gives z = 2.
  empty.setView(3);
  EXPECT_DOUBLE_EQ(empty.camera()->GetPosition()[2], 2.0);
  EXPECT_DOUBLE_EQ(empty.camera()->GetFocalPoint()[0], 0.0);
  CameraViews other(box);
  other.camera()->SetPosition(7, 8, 9);
  other.setView(9);
  EXPECT_DOUBLE_EQ(other.camera()->GetPosition()[0], 7.0);
  EXPECT_DOUBLE_EQ(other.camera()->GetFocalPoint()[2], 3.0);
}

TEST(CameraViews, APlaneGivesAViewAlongItsNormal) {
  auto plane = vtkSmartPointer<vtkPlane>::New();
  plane->SetOrigin(1, 2, 3);
  plane->SetNormal(0, 0, 1);
  CameraViews down({0, 0, 0, 1, 1, 1}, plane);
  EXPECT_TRUE(down.camera()->GetParallelProjection());
  // One unit from the plane's origin along the normal: 3 + 1 = 4.
  EXPECT_DOUBLE_EQ(down.camera()->GetPosition()[2], 4.0);
  EXPECT_NEAR(down.camera()->GetViewUp()[1], 1.0, 1e-12);
  // A normal along y has no x-z part: z is up.
  plane->SetNormal(0, 1, 0);
  CameraViews side({0, 0, 0, 1, 1, 1}, plane);
  // Again one unit along the normal, now in y: 2 + 1 = 3.
  EXPECT_DOUBLE_EQ(side.camera()->GetPosition()[1], 3.0);
  EXPECT_NEAR(side.camera()->GetViewUp()[2], 1.0, 1e-12);
}

TEST(CameraOutsideTheModel, TheDistanceBecomesTheFocalPointsDistanceFromTheCentrePlusTheDiagonal) {
  struct Row {
    double focal[3], position[3], centre[3], diagonal;
  };
  // In the third row the focal point is hypot(3, 4) = 5 from the centre; with the diagonal of 1
  // the camera must end 6 away, moving from z = -2 to z = -6. In the last row the focal point is
  // the centre, so only the diagonal of 0.5 remains.
  const Row rows[] = {
      {{0, 0, 0}, {0, 0, 1}, {0, 0, 0}, 5},      // too close: pushed out to 5
      {{0, 0, 0}, {0, 0, 100}, {0, 0, 0}, 5},    // too far: pulled in to 5
      {{3, 4, 0}, {3, 4, -2}, {0, 0, 0}, 1},     // focal point 5 from the centre: distance 6
      {{1, 1, 1}, {2, 3, 4}, {1, 1, 1}, 0.5},
  };
  for (const Row& r : rows) {
    auto camera = vtkSmartPointer<vtkCamera>::New();
    camera->SetFocalPoint(r.focal);
    camera->SetPosition(r.position);
    KeepCameraOutside(camera, {r.centre[0], r.centre[1], r.centre[2]}, r.diagonal);
    double p[3], f[3];
    camera->GetPosition(p);
    camera->GetFocalPoint(f);
    const double fc = std::hypot(f[0] - r.centre[0], f[1] - r.centre[1], f[2] - r.centre[2]);
    const double d = std::hypot(p[0] - f[0], p[1] - f[1], p[2] - f[2]);
    EXPECT_NEAR(d, fc + r.diagonal, 1e-9);
    // The direction of view stays.
    const double d0 = std::hypot(r.position[0] - r.focal[0], r.position[1] - r.focal[1], r.position[2] - r.focal[2]);
    // Both offsets are divided by their lengths to compare directions alone, so a row's position
    // must differ from its focal point.
    for (int k = 0; k < 3; ++k) EXPECT_NEAR((p[k] - f[k]) / d, (r.position[k] - r.focal[k]) / d0, 1e-12);
    EXPECT_DOUBLE_EQ(camera->GetClippingRange()[0], 0.0);
    // The far plane lies at twice the new distance, 12 in the third row.
    EXPECT_NEAR(camera->GetClippingRange()[1], 2 * d, 1e-9);
  }
}

TEST(DragCursors, ByDragKindInTheSelectModesAndByModeOtherwise) {
  struct Row {
    int state, mode;
    unsigned cursor;
  };
  // Columns are state, mode and cursor. In mode 0 the state picks the cursor, while mode 2 gives
  // 1062 for states 0 and 1 and mode 4 gives 1075 for states 0 and 2. Modes 7 and -1 yield 0.
  const Row rows[] = {{0, 0, 0},    {1, 0, 1340}, {2, 0, 1342}, {3, 0, 1341}, {4, 0, 1075}, {1, 1, 1340},
                      {0, 2, 1062}, {1, 2, 1062}, {0, 3, 1343}, {0, 4, 1075}, {2, 4, 1075}, {0, 5, 1360},
                      {1, 7, 0},    {0, -1, 0}};
  for (const Row& r : rows) EXPECT_EQ(DragCursorId(r.state, r.mode), r.cursor) << r.state << " " << r.mode;
}

}  // namespace
}  // namespace kv::visual
