/*
 * Checks the sketch view's rules as plain functions of numbers: grid steps, snapping, zooming,
 * drawing constraints, mouse gestures, command states and layer visibility. No window or document
 * is needed; the snapping rule gets its nearest node through a callback. Most tests run a table of
 * cases in a loop and stream the input into the failure message, so that a failing row can be
 * found. The automatic grid step and the layer commands are also tested in sequence, each call
 * starting from the state the one before it left, so the order of those calls matters.
 */
#include "model/sketch/sketch_rules.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kv::sketch2d {
namespace {

// The rows fit rounding by ratio, not by difference. 3.3 is closer to 2 by difference (1.3 against
// 1.7), but 5 / 3.3 = 1.52 is less than 3.3 / 2 = 1.65, so it goes to 5. In the same way 7.2 goes
// up to 10 while 7.0 stays at 5.
TEST(SketchGridStep, NiceStepsAreOneTwoFiveTimesAPowerOfTen) {
  struct Case {
    double g, step;
  } cases[] = {
      {1.0, 1.0},   {1.4, 1.0},   {1.5, 2.0},   {2.9, 2.0},   {3.3, 5.0}, {7.0, 5.0},
      {7.2, 10.0},  {0.03, 0.02}, {0.0004, 5e-4}, {12345, 10000}, {1.6e-7, 2e-7},
  };
  // The tolerance scales with the step, as the steps range from 2e-7 to 10000.
  for (const Case& c : cases) EXPECT_NEAR(NiceStep(c.g), c.step, c.step * 1e-12) << c.g;
}

TEST(SketchGridStep, ZoomingInByTwoFollowsTheSequenceAndKeepsTheRatio) {
  AutoStep step{1.0, 3.0, 25};
  double px = 0.04;  // 25 px = 1 m
  // Each step is 25 px times the metres per pixel, rounded: 0.5, then 0.25 to 0.2, 0.125 to 0.1,
  // 0.0625 to 0.05. The last two, 0.03125 and 0.015625, lie on either side of 0.02 and both round
  // to it.
  const double expected[] = {0.5, 0.2, 0.1, 0.05, 0.02, 0.02};
  for (double e : expected) {
    px /= 2;
    step = AutomaticStep(step, px, 1.0);
    EXPECT_NEAR(step.stepX, e, 1e-12);
    // Only the x step is rounded to a nice value; y follows in the old proportion, so it may be
    // 1.5 or 0.6.
    EXPECT_NEAR(step.stepY / step.stepX, 3.0, 1e-12);
  }
  // In millimetres: nice values of the display unit.
  AutoStep mm = AutomaticStep({1.0, 1.0, 25}, 1e-4, 1e-3);  // 25 px = 2.5 mm
  // 2.5 mm rounds to 2 in the display unit and comes back in metres.
  EXPECT_NEAR(mm.stepX, 2e-3, 1e-15);
}

TEST(SketchGridStep, ATargetOfZeroTakesTheCurrentStepsPixels) {
  // 0.25 / 0.0078125 = 32 px. This call just records the target and keeps the step, although 0.25
  // is not a nice value.
  const AutoStep kept = AutomaticStep({0.25, 0.25, 0}, 0.0078125, 1.0);
  EXPECT_EQ(kept.targetPixels, 32);
  EXPECT_DOUBLE_EQ(kept.stepX, 0.25);
  // The next zoom aims at those 32 pixels with a nice step.
  EXPECT_NEAR(AutomaticStep(kept, 0.0078125, 1.0).stepX, 0.2, 1e-12);
  // Four times the metres per pixel makes 32 px equal to 1 m, already a nice step.
  EXPECT_NEAR(AutomaticStep(kept, 0.0078125 * 4, 1.0).stepX, 1.0, 1e-12);
}

TEST(SketchSnap, GridNodesAndTolerances) {
  const double px = 0.01;  // 4 px = 0.04
  SnapSettings grid;       // shown, snapping, step 1
  std::optional<Pt> node;
  // Captures node by reference, so the assignment in the loop changes what the callback answers
  // for each row.
  const NearestNodeFn nearest = [&](Pt) { return node; };
  // With the grid shown, two rules apply. A node nearer to the point than the grid point wins at
  // any distance: 0.14 against 0.57 in the third row. Otherwise the node is measured from the grid
  // point: (1.03, 1) is 0.03 from (1, 1) and wins, (1.05, 1) is 0.05 away, over the 0.04 limit,
  // and loses. With the grid hidden, the node is measured from the point itself.
  struct Case {
    const char* what;
    bool shown, snap;
    std::optional<Pt> node;
    Pt p, expected;
  } cases[] = {
      {"no node: grid point", true, true, std::nullopt, {0.4, 1.6}, {0, 2}},
      {"halves away from zero", true, true, std::nullopt, {-0.5, 0.5}, {-1, 1}},
      {"node strictly nearer than the grid point, far away", true, true, Pt{0.3, 0.3}, {0.4, 0.4}, {0.3, 0.3}},
      {"grid point nearer; node within 4 px of it", true, true, Pt{1.03, 1.0}, {0.9, 1.1}, {1.03, 1.0}},
      {"grid point nearer; node beyond 4 px of it", true, true, Pt{1.05, 1.0}, {0.9, 1.1}, {1, 1}},
      {"grid hidden: node within 4 px", false, true, Pt{0.2, 0.2}, {0.23, 0.2}, {0.2, 0.2}},
      {"grid hidden: node beyond 4 px", false, true, Pt{0.2, 0.2}, {0.25, 0.2}, {0.25, 0.2}},
      {"snap off: raw point", true, false, std::nullopt, {0.4, 1.6}, {0.4, 1.6}},
  };
  for (const Case& c : cases) {
    grid.gridShown = c.shown;
    grid.snapToGrid = c.snap;
    node = c.node;
    const Pt r = SnapPoint(c.p, grid, px, nearest);
    EXPECT_NEAR(r.x, c.expected.x, 1e-9) << c.what;
    EXPECT_NEAR(r.y, c.expected.y, 1e-9) << c.what;
  }
  // An origin and unequal steps.
  grid = {true, true, 0.25, 0.0, 0.5, 2.0};
  node.reset();
  // x counts steps from the origin: (1.1 - 0.25) / 0.5 = 1.7, rounded to 2, gives 1.25. y: 2.9 / 2
  // = 1.45, rounded to 1, gives 2.
  const Pt r = SnapPoint({1.1, 2.9}, grid, px, nearest);
  EXPECT_DOUBLE_EQ(r.x, 1.25);
  EXPECT_DOUBLE_EQ(r.y, 2.0);
}

TEST(SketchZoom, ExtentsRuleOfOnePointOne) {
  struct Case {
    double a, m, factor;
  } cases[] = {
      {2.0, 4.0, 1.1 / 2}, {4.0, 2.0, 1.1 / 2}, {0.5, 0.25, 1.1 * 0.5}, {0.25, 0.5, 1.1 * 0.5},
      {2.0, 0.5, 1.0},     {0.5, 2.0, 1.0},     {1.0, 3.0, 1.0},
  };
  // When both values exceed 1 the scale is multiplied by 1.1 over the smaller; when both are below
  // 1, by 1.1 times the larger. If they lie on different sides of 1, or one equals 1, it stays as
  // it was.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ExtentsScale(10.0, c.a, c.m), 10.0 * c.factor) << c.a << " " << c.m;
}

TEST(SketchZoom, RectAtAndCentred) {
  // 2 x 1 m in 400 x 300 px at 0.01 m/px: 200 x 100 px now, so a zoom of min(2, 3).
  EXPECT_DOUBLE_EQ(RectZoomFactor(400, 300, -2.0, 1.0, 0.01), 2.0);
  const CameraState c{{1, 1}, {1, 1}, 5};
  // The focal point goes from (1, 1) to (2, 0): the offset (2, -2) at scale 5 becomes (1, -1) at
  // 2.5.
  const CameraState at = ZoomAt(c, {3, -1}, 0.5);
  EXPECT_DOUBLE_EQ(at.scale, 2.5);
  // The point keeps its offset from the focal point in units of the scale.
  EXPECT_DOUBLE_EQ((3 - at.focal.x) / at.scale, (3 - c.focal.x) / c.scale);
  EXPECT_DOUBLE_EQ((-1 - at.focal.y) / at.scale, (-1 - c.focal.y) / c.scale);
  EXPECT_DOUBLE_EQ(at.position.x, at.focal.x);
  const CameraState centred = ZoomCentred(c, {3, -1}, 2);
  EXPECT_DOUBLE_EQ(centred.focal.x, 3);
  EXPECT_DOUBLE_EQ(centred.position.y, -1);
  EXPECT_DOUBLE_EQ(centred.scale, 10);
  // Zoom in then out about the window centre restores the parallel scale.
  const CameraState back = ZoomCameraAbout(ZoomCameraAbout(c, {2, 0}, {0, 0}, 4.0 / 9), {2, 0}, {0, 0}, 9.0 / 4);
  EXPECT_NEAR(back.scale, c.scale, 1e-12);
  const CameraState in = ZoomCameraAbout(c, {2, 0}, {0, 0}, 0.5);
  EXPECT_DOUBLE_EQ(in.focal.x, 2.0);  // moved by d - factor d = 1
  EXPECT_DOUBLE_EQ(in.scale, 2.5);
  // The two wheel directions give factors below and above 1, and the second argument acts as an
  // exponent: 1.2 squared is 1.44.
  EXPECT_DOUBLE_EQ(WheelFactor(true, 1.0), 1 / 1.2);
  EXPECT_DOUBLE_EQ(WheelFactor(false, 2.0), 1.44);
}

TEST(SketchDrawing, ShiftConstraint) {
  struct Case {
    Pt p, expected;
  } cases[] = {
      {{10, 3}, {10, 0}},   {{10, 9}, {9.5, 9.5}},   {{3, 10}, {0, 10}},     {{-10, 9}, {-9.5, 9.5}},
      {{-10, -2}, {-10, 0}}, {{2, -10}, {0, -10}},   {{7, -8}, {7.5, -7.5}}, {{0, 0}, {0, 0}},
  };
  // Near an axis the smaller component is dropped. Near a diagonal both take the mean of their
  // sizes and keep their signs: (7, -8) becomes (7.5, -7.5).
  for (const Case& c : cases) {
    const Pt r = ShiftConstrain({0, 0}, c.p);
    EXPECT_DOUBLE_EQ(r.x, c.expected.x) << c.p.x << "," << c.p.y;
    EXPECT_DOUBLE_EQ(r.y, c.expected.y) << c.p.x << "," << c.p.y;
  }
  // The constraint works on the offset from the start point, here (10, 3), so y returns to 1 and
  // not to 0.
  const Pt shifted = ShiftConstrain({1, 1}, {11, 4});
  EXPECT_DOUBLE_EQ(shifted.y, 1);
}

TEST(SketchDrawing, ArcCentreRunsCounterClockwise) {
  // The factors fit the cotangent of half the angle: cot 45° = 1 and cot 90° = 0. At angle 0 the
  // cotangent has no value, and the factor is exactly 0.
  EXPECT_EQ(ArcFactor(0), 0);
  EXPECT_NEAR(ArcFactor(90), 1, 1e-15);
  EXPECT_NEAR(ArcFactor(180), 0, 1e-15);
  struct Case {
    double angle;
    Pt start, end, centre;
  } cases[] = {
      {90, {1, 0}, {0, 1}, {0, 0}},
      {180, {1, 0}, {-1, 0}, {0, 0}},
      {270, {1, 0}, {0, -1}, {0, 0}},
      {60, {2, 0}, {1, std::sqrt(3.0)}, {0, 0}},
  };
  // Beyond 180 degrees the factor turns negative and the centre crosses to the other side of the
  // chord, as the 270 row shows.
  for (const Case& c : cases) {
    const Pt r = ArcCentreOf(c.start, c.end, ArcFactor(c.angle));
    EXPECT_NEAR(r.x, c.centre.x, 1e-12) << c.angle;
    EXPECT_NEAR(r.y, c.centre.y, 1e-12) << c.angle;
  }
}

TEST(SketchDrawing, BorderScrollSteps) {
  struct Case {
    int c, step;
  } cases[] = {{200, 0}, {40, 0}, {39, -2}, {0, -6}, {360, 0}, {361, 2}, {399, 5}, {400, 6}, {-5, -6}};
  // The rows fit a border of 40 px with a step of 2 plus a tenth of the depth, rounded down: 39 is
  // 1 px deep and gives 2, 399 is 39 deep and gives 5, 400 is 40 deep and gives 6.
  for (const Case& c : cases) EXPECT_EQ(BorderScrollStep(c.c, 400), c.step) << c.c;
}

TEST(SketchGestures, PressTableAndReleases) {
  EXPECT_EQ(GestureOfPress(kModeSelect, kLeft), kPanning);
  EXPECT_EQ(GestureOfPress(kModeSelect, kRight), kSelectFrame);
  EXPECT_EQ(GestureOfPress(kModeDraw, kLeft), kDrawingEdge);
  EXPECT_EQ(GestureOfPress(kModeDraw, kRight), kPanning);
  EXPECT_EQ(GestureOfPress(kModeZoom, kLeft), kZoomFrame);
  EXPECT_EQ(GestureOfPress(kModeZoom, kRight), kPanning);
  using A = ReleaseAction;
  struct Case {
    Gesture g;
    bool moved;
    double travel;
    A action;
  } cases[] = {
      {kPanning, false, 0, A::kClickSelect},         {kPanning, true, 5, A::kNone},
      {kSelectFrame, true, 5, A::kRectSelect},       {kSelectFrame, false, 0, A::kClickSelectUnlessSelected},
      {kDrawingEdge, true, 5, A::kAddEdge},          {kDrawingEdge, false, 0, A::kClickSelect},
      {kZoomFrame, true, 0.01, A::kZoomRect},        {kZoomFrame, true, 0.0099, A::kZoomCentredIn},
      {kRefusedDrag, true, 5, A::kNone},
  };
  // For a zoom frame the travel decides, with the limit of 0.01 included: 0.01 zooms to the
  // rectangle, 0.0099 counts as a click. A refused drag ends without any action.
  for (const Case& c : cases) EXPECT_EQ(ReleaseActionOf(c.g, 0, c.moved, c.travel, 0.01), c.action) << c.g;
}

TEST(SketchCommands, MeshEnablingTable) {
  struct Case {
    unsigned command, required, forbidden;
  } cases[] = {{32811, 1, 0}, {32812, 1, 0}, {32813, 4, 0}, {32814, 0, 2}, {32815, 4, 2},
               {32816, 8, 0}, {32817, 2, 0}, {32818, 2, 0}, {32819, 2, 4}, {32820, 10, 0}, {32821, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(MeshCommandRule(c.command).required, c.required) << c.command;
    EXPECT_EQ(MeshCommandRule(c.command).forbidden, c.forbidden) << c.command;
  }
  // 32811 stands in for another command chosen by the two flags, and the first flag wins when both
  // are set. Other commands such as 32815 pass through unchanged.
  EXPECT_EQ(ResolveMeshCommand(32811, true, true), 32816u);
  EXPECT_EQ(ResolveMeshCommand(32811, false, true), 32813u);
  EXPECT_EQ(ResolveMeshCommand(32811, false, false), 32812u);
  EXPECT_EQ(ResolveMeshCommand(32815, true, true), 32815u);
}

TEST(SketchLayers, StackingOrderAndMeshLayerCommands) {
  EXPECT_EQ(RenderLayerOf(kLayerGrid), 0);
  EXPECT_EQ(RenderLayerOf(kLayerAxes), 1);
  EXPECT_EQ(RenderLayerOf(kLayerFace), 2);
  EXPECT_LT(RenderLayerOf(kLayerInteriorMesh), RenderLayerOf(kLayerEdge));
  EXPECT_LT(RenderLayerOf(kLayerEdge), RenderLayerOf(kLayerVertex));
  EXPECT_EQ(RenderLayerOf(kLayerConnections), 10);
  // One visibility flag per layer, shared by the commands below; each starts from what the last
  // one left.
  std::array<bool, kLayerCount> v;
  v.fill(true);
  // Hiding the boundary mesh hides the interior mesh too.
  ApplyLayerCommand(32832, v);
  EXPECT_FALSE(v[kLayerBoundaryMesh]);
  EXPECT_FALSE(v[kLayerInteriorMesh]);
  // Showing the interior mesh shows the boundary mesh too.
  ApplyLayerCommand(32831, v);
  EXPECT_TRUE(v[kLayerBoundaryMesh]);
  EXPECT_TRUE(v[kLayerInteriorMesh]);
  // Only one shown: indeterminate; the joint command follows the interior layer's new state.
  v[kLayerInteriorMesh] = false;
  // The check state is 0 for both hidden, 1 for both shown and 2 for a mix.
  EXPECT_EQ(LayerCommandCheck(32893, v), 2);
  // The interior layer was hidden, so its new state is shown, and the boundary layer follows it.
  ApplyLayerCommand(32893, v);
  EXPECT_TRUE(v[kLayerInteriorMesh]);
  EXPECT_TRUE(v[kLayerBoundaryMesh]);
  EXPECT_EQ(LayerCommandCheck(32893, v), 1);
  v[kLayerBoundaryMesh] = true;
  v[kLayerInteriorMesh] = true;
  ApplyLayerCommand(32893, v);
  EXPECT_EQ(LayerCommandCheck(32893, v), 0);
  // A command that belongs to no layer is reported as not handled.
  EXPECT_FALSE(ApplyLayerCommand(32800, v));
}

}  // namespace
}  // namespace kv::sketch2d
