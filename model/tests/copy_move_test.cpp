// The copy and move commands: shown values to metres and back, the values remembered between
// runs, what a dialog's OK means, and one undo step per command.

#include "model/exchange/copy_move.h"

#include <gtest/gtest.h>

#include "model/document/selection_state.h"
#include "model/tests/topology_fixture.h"

namespace model_test {
namespace {

using namespace ModelSpace;

// Looks the unit up by its factor, so the tests don't depend on its place among indexes 0 to 7; -1
// means none matched.
int MillimetreIndex() {
  for (int i = 0; i < 8; ++i)
    if (std::abs(LengthUnitFactor(i) - 0.001) < 1e-12) return i;
  return -1;
}

class CopyMoveTest : public TopologyTest {
protected:
  // The remembered transforms outlive a test, so both modes are reset to keep the result
  // independent of test order.
  void SetUp() override {
    RememberedTransform(kCopyMode) = TransformSpec{};
    RememberedTransform(kMoveMode) = TransformSpec{};
  }
  // ASSERT_NE returns from this helper only: if the edge is missing, the failure is recorded but
  // the calling test goes on without the selection.
  void SelectEdge(float x1, float y1, float x2, float y2) {
    maEdge* e = EdgeBetween(x1, y1, x2, y2);
    ASSERT_NE(e, nullptr);
    SetEdgeSelected(*doc, e, true, viewContext);
  }
};

TEST_F(CopyMoveTest, PolarMillimetreEntriesBecomeMetres) {
  CopyMoveData data = StartCopyMove(*doc, kMoveMode);
  data.settings.lengthUnit = MillimetreIndex();
  ASSERT_GE(data.settings.lengthUnit, 0);
  data.settings.polar = true;
  // In polar mode the pair is radius and angle in degrees: 10 mm at 90 degrees is (0, 0.01) m. The
  // check on x is exact, and a plain cos(pi / 2), about 6e-17, would fail it.
  const V2D<double> v = ToModelPoint(10, 90, data);
  EXPECT_EQ(v.x, 0);
  EXPECT_NEAR(v.y, 0.01, 1e-15);
  const V2D<double> back = ToDisplayPoint(v.x, v.y, data);
  EXPECT_NEAR(back.x, 10, 1e-12);
  EXPECT_NEAR(back.y, 90, 1e-12);
  EXPECT_EQ(ToDisplayPoint(0, 0, data).y, 0);  // the origin has no angle
}

TEST_F(CopyMoveTest, CountAndChangeAtOk) {
  struct Case {
    const char* what;
    std::int32_t mode;
    CopyMoveEntries entries;
    bool changes;
    std::int32_t count;
  };
  CopyMoveEntries rotate30;
  rotate30.kind = 1;
  rotate30.angle = 30;
  rotate30.count = 3;
  // The kind stays 0, a translation, and the vector stays zero. The entered count of 4 is kept
  // even though nothing changes.
  CopyMoveEntries zeroMove;
  zeroMove.count = 4;
  CopyMoveEntries unitScale;
  unitScale.kind = 2;
  CopyMoveEntries mirror;
  mirror.kind = 3;
  mirror.count = 5;
  const Case cases[] = {
      {"copy rotated three times", kCopyMode, rotate30, true, 3},
      {"the same rotation as a move", kMoveMode, rotate30, true, 1},
      {"a zero vector", kCopyMode, zeroMove, false, 4},
      {"a scale by 1", kMoveMode, unitScale, false, 1},
      {"a mirror is one copy", kCopyMode, mirror, true, 1},
  };
  // Each case gets fresh data, but SetUp runs once per test, so remembered transforms carry over
  // between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CopyMoveData data = StartCopyMove(*doc, c.mode);
    EXPECT_EQ(AcceptCopyMove(data, c.entries), c.changes);
    EXPECT_EQ(data.count, c.count);
  }
}

TEST_F(CopyMoveTest, RefusedFactorsAndCounts) {
  // NaN compares false with everything, so a check written only as f <= 0 would let it through.
  for (double f : {0.0, -1.0, std::nan("")}) EXPECT_EQ(CheckScaleFactor(f), 30021u) << f;
  EXPECT_EQ(CheckScaleFactor(0.5), 0u);
  // 1e9 is whole and positive and would fit 32 bits, so it is refused by an upper limit on the
  // count.
  for (double n : {0.0, 2.5, -1.0, 1e9}) EXPECT_EQ(CheckCopyCount(n), 30022u) << n;
  EXPECT_EQ(CheckCopyCount(3), 0u);
}

TEST_F(CopyMoveTest, MovesAreRememberedForBothCommandsMirrorsForCopyOnly) {
  CopyMoveData move = StartCopyMove(*doc, kMoveMode);
  CopyMoveEntries byOne;
  byOne.vector[0] = 1;
  ASSERT_TRUE(AcceptCopyMove(move, byOne));
  // Accepting is enough to remember the vector; the move is never run here.
  CopyMoveData copy = StartCopyMove(*doc, kCopyMode);
  EXPECT_EQ(copy.spec.kind, 0);
  EXPECT_EQ(copy.spec.vectorX, 1);
  EXPECT_EQ(copy.spec.vectorY, 0);
  CopyMoveEntries mirror;
  mirror.kind = 3;
  mirror.mirrorAngle = 45;
  ASSERT_TRUE(AcceptCopyMove(copy, mirror));
  EXPECT_EQ(StartCopyMove(*doc, kCopyMode).spec.kind, 3);
  const CopyMoveData again = StartCopyMove(*doc, kMoveMode);
  EXPECT_EQ(again.spec.kind, 0);
  EXPECT_EQ(again.spec.vectorX, 1);
}

TEST_F(CopyMoveTest, EachCommandIsOneUndoStep) {
  Edge(0, 0, 1, 0);
  SelectEdge(0, 0, 1, 0);
  const std::string before = Dump();
  const int entries = doc->History().current;
  CopyMoveData copy = StartCopyMove(*doc, kCopyMode);
  CopyMoveEntries up;
  up.vector[1] = 1;
  up.count = 2;
  ASSERT_TRUE(AcceptCopyMove(copy, up));
  EXPECT_TRUE(RunCopyMove(*doc, copy, viewContext));
  // Two copies, at y = 1 and y = 2, still add a single history entry.
  EXPECT_EQ(doc->History().current, entries + 1);
  EXPECT_NE(EdgeBetween(0, 1, 1, 1), nullptr);
  EXPECT_NE(EdgeBetween(0, 2, 1, 2), nullptr);
  doc->OnEditUndo();
  EXPECT_EQ(Dump(), before);

  // Selecting again frees the move from whatever selection the undo leaves behind.
  SelectEdge(0, 0, 1, 0);
  CopyMoveData move = StartCopyMove(*doc, kMoveMode);
  CopyMoveEntries right;
  right.vector[0] = 2;
  ASSERT_TRUE(AcceptCopyMove(move, right));
  EXPECT_TRUE(RunCopyMove(*doc, move, viewContext));
  EXPECT_NE(EdgeBetween(2, 0, 3, 0), nullptr);
  // The empty source position tells a move from a copy.
  EXPECT_EQ(NodeAt(0, 0), nullptr);
}

}  // namespace
}  // namespace model_test
