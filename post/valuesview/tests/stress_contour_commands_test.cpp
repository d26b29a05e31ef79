// The stress view's contour commands: undo by step (drawn parts one by one, an edge chain at
// once, a picked block once), reverse, close, clear, the contour mode and the update rules,
// on the contours of two panes.
#include <gtest/gtest.h>

#include "post/valuesview/stress_contour_commands.h"

namespace {

using namespace kv::post::valuesview;
using kv::post::values::Contour;
using kv::post::values::LinePart;
namespace PartFlags = kv::post::values::PartFlags;

// Both contours are declared before the commands, which keep pointers to them. The block callback
// only records the number it is given and leaves the contours as they are.
struct Panes : ::testing::Test {
  Contour a, b;
  std::vector<int> toggled;
  int changes = 0;
  StressContourCommands commands{{&a, &b}, [this](Contour&, int block) { toggled.push_back(block); }};
  void SetUp() override { commands.onContourChanged = [this] { ++changes; }; }
  // Joins the points by straight parts, so n points give n - 1 parts, in the first branch if there
  // is one. At least one point is needed.
  void Draw(Contour& k, std::initializer_list<std::pair<float, float>> points) {
    kv::post::values::Branch& br = k.Branches().empty() ? k.AddBranch() : k.Branches().front();
    auto p = points.begin();
    for (auto q = p + 1; q != points.end(); ++p, ++q) k.AddPart(br, {p->first, p->second}, {}, {q->first, q->second}, {}, 0);
    k.Recalc();
    // Parts added directly bypass the commands, so the step that Undo goes by has to be set here.
    k.stepCode = Contour::kStepDrawn;
  }
};

// Four points make three segments, so the third undo empties the contour.
TEST_F(Panes, UndoRemovesDrawnSegmentsOneByOneInEveryPane) {
  for (Contour* k : {&a, &b}) Draw(*k, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  EXPECT_TRUE(commands.CanUndo());
  EXPECT_EQ(commands.UndoText(), "Undo segment");
  for (std::size_t left : {2u, 1u}) {
    commands.Undo();
    EXPECT_EQ(a.Branches().front().PartCount(), left);
    EXPECT_EQ(b.Branches().front().PartCount(), left);
    EXPECT_EQ(a.stepCode, Contour::kStepDrawn);
  }
  commands.Undo();
  // The branch goes with its last segment; an empty branch would still count here.
  EXPECT_EQ(a.BranchCount(), 0u);
  EXPECT_EQ(a.stepCode, Contour::kStepNone);
  EXPECT_FALSE(commands.CanUndo());
  EXPECT_EQ(commands.UndoText(), "Can't undo");
  // One report for each undo, not one for each pane.
  EXPECT_EQ(changes, 3);
  commands.Undo();  // nothing left: no change reported
  EXPECT_EQ(changes, 3);
}

// Pane b stays empty, so Undo must also cope with a contour that has nothing to remove.
TEST_F(Panes, UndoRemovesAnEdgeChainAtOnce) {
  Draw(a, {{0, 0}, {1, 0}});
  kv::post::values::Branch& br = a.Branches().front();
  // The flags bracket the chain: first, an unmarked middle part, last. Undo has to take all three,
  // leaving 1 of 4 parts.
  for (std::uint32_t f : {PartFlags::kChainFirst, 0u, PartFlags::kChainLast}) {
    LinePart p;
    p.flags = f, p.edgeEnd = 2, p.start = br.parts.back().end, p.end = {p.start.x, p.start.y + 1};
    br.parts.push_back(p);
  }
  a.Recalc();
  a.stepCode = Contour::kStepEdges;
  commands.Undo();
  EXPECT_EQ(a.Branches().front().PartCount(), 1u);
  EXPECT_EQ(a.stepCode, Contour::kStepDrawn);  // the new last part is a drawn one
}

TEST_F(Panes, CloseReverseAndClear) {
  for (Contour* k : {&a, &b}) Draw(*k, {{0, 0}, {1, 0}, {1, 1}});
  EXPECT_TRUE(commands.CanClose());
  EXPECT_TRUE(commands.CanReverse());
  commands.contourMode = true;
  commands.Close(0);
  EXPECT_FALSE(commands.contourMode);
  EXPECT_TRUE(a.Branches().front().Closed());
  // Two drawn segments and the closing one, in the other pane as well.
  EXPECT_EQ(b.Branches().front().PartCount(), 3u);
  EXPECT_EQ(a.stepCode, Contour::kStepClosed);
  EXPECT_EQ(commands.UndoText(), "Undo closing");
  // The points run counter-clockwise, which counts as positive area; reversing them turns the
  // sign.
  EXPECT_GT(a.Branches().front().area, 0);
  commands.Reverse();
  EXPECT_LT(a.Branches().front().area, 0);
  // Reversing also ends the closing step, so the next undo counts as one for a drawn segment.
  EXPECT_EQ(a.stepCode, Contour::kStepDrawn);
  commands.Undo();  // the closing part goes
  EXPECT_FALSE(a.Branches().front().Closed());
  commands.Clear();
  EXPECT_EQ(b.BranchCount(), 0u);
  EXPECT_FALSE(commands.CanClear());
  EXPECT_FALSE(commands.CanReverse());
}

TEST_F(Panes, PickedBlocksUndoOnceByTogglingAgain) {
  commands.PickBlock(4);
  EXPECT_EQ(toggled, (std::vector<int>{4, 4}));  // both panes
  EXPECT_EQ(a.stepCode, Contour::kStepBlock);
  EXPECT_EQ(commands.UndoText(), "Undo block");
  // Toggling the same block again in both panes cancels the pick, which makes four calls in all.
  commands.Undo();
  EXPECT_EQ(toggled, (std::vector<int>{4, 4, 4, 4}));
  EXPECT_FALSE(commands.CanUndo());
  // A pick can be undone only once: with the step cleared, a further undo must not toggle the
  // block back on.
  commands.Undo();
  EXPECT_EQ(toggled.size(), 4u);
}

// Drawing, zooming and point picking exclude each other here, so switching the contour mode on has
// to clear both other flags.
TEST_F(Panes, ContourModeLeavesZoomAndTurnsPointPickingOff) {
  commands.pointMode = true;
  commands.zoomMode = true;
  commands.savedContourMode = false;
  EXPECT_TRUE(commands.CanToggleContourMode());  // empty contour
  commands.ToggleContourMode();
  EXPECT_TRUE(commands.contourMode);
  EXPECT_FALSE(commands.zoomMode);
  EXPECT_FALSE(commands.pointMode);
  EXPECT_TRUE(commands.ContourModeChecked());
  EXPECT_EQ(commands.ContourModeText(), "Draw contour");
  commands.ToggleContourMode();
  EXPECT_FALSE(commands.contourMode);
}

}  // namespace
