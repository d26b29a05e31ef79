/*
 * Exercises the circuit drawing helpers: snapping to a grid, quarter turns of points, rectangles
 * and vectors, modifier key flags, and label lookup. The geometry tests work on local values,
 * which the helpers change in place. The key test goes through KeyState, which is shared by the
 * whole process, and the lookup test depends on shared ownership of the label library.
 */
#include <gtest/gtest.h>

#include "data/library/circuit_helpers.h"
#include "data/library/data_labels.h"
#include "platform/base/services/key_state.h"

TEST(CircuitGrid, SnapsToTheNearestStepHalvesUp) {
  CircuitGrid grid;
  struct Case { float in, out; };
  // The step is 10 and halves go towards plus infinity: 15 gives 20, but -15 gives -10 and -5
  // gives 0. The fraction does not count on the negative side: -15.9 still gives -10, where
  // rounding the float itself would give -20.
  for (Case c : {Case{14.9f, 10}, Case{15, 20}, Case{7.9f, 10}, Case{5, 10}, Case{4.99f, 0},
                 Case{0, 0}, Case{-5, 0}, Case{-14.9f, -10}, Case{-15, -10}, Case{-15.9f, -10},
                 Case{-25, -20}, Case{25, 30}, Case{1005, 1010}}) {
    CircPointF out;
    grid.Snap(out, CircPointF{c.in, 14.9f});
    EXPECT_EQ(out.x, c.out) << c.in;
    EXPECT_EQ(out.y, 10);
  }
}

TEST(CircuitTurns, RectanglesPointsAndOrientations) {
  CircRect r{0, 0, 20, 10};
  // A quarter turn about the centre swaps the 20 by 10 extents, so x runs 10 ± 5 and y runs 5 ±
  // 10. The result must stay ordered, left below right and top below bottom.
  RotateRectAbout(r, CircTurn{0, 1}, CircPoint{10, 5});
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.top, -5);
  EXPECT_EQ(r.right, 15);
  EXPECT_EQ(r.bottom, 15);
  CircPoint p{7, -3};
  for (int i = 0; i < 4; ++i) RotatePointAbout(p, CircTurn{0, 1}, CircPoint{2, 2});
  EXPECT_EQ(p.x, 7);
  EXPECT_EQ(p.y, -3);
  RotatePointAbout(p, CircTurn{1, 0}, CircPoint{100, 100});
  EXPECT_EQ(p.x, 7);
  CircTurn o{0, 1};
  // Turning (0, 1) by itself adds two quarter turns, which is the half turn (-1, 0).
  TurnVector(o, CircTurn{0, 1});
  EXPECT_EQ(o.c, -1);
  EXPECT_EQ(o.s, 0);
}

TEST(CircuitKeys, ModifierFlags) {
  kv::base::KeyState::Reset();
  EXPECT_EQ(GetModifierKeyFlags(), 0);
  kv::base::KeyState::Feed(kv::base::Key::Alt, true);
  kv::base::KeyState::Feed(kv::base::Key::Control, true);
  EXPECT_EQ(GetModifierKeyFlags(), 0x28);
  kv::base::KeyState::Reset();
}

TEST(CircuitLabels, FindBlockLabelKeepsTheLibraryAliveForItsResult) {
  EXPECT_EQ(FindBlockLabel(nullptr, "Coil"), nullptr);
  auto labels = DataLabels::Open(6, nullptr, "circuit-lookup");
  labels->GetList(0).Add("Coil");
  labels->GetList(1).Add("Edge");
  EXPECT_EQ(FindBlockLabel(labels, "Edge"), nullptr);
  EXPECT_EQ(FindBlockLabel(labels, "Coil-with-a-long-name"), nullptr);
  std::weak_ptr<DataLabels> watch = labels;
  // Moving labels hands over the last strong reference, and watch observes without owning. The
  // returned pointer must therefore keep the whole library alive until found is reset.
  std::shared_ptr<LabelData> found = FindBlockLabel(std::move(labels), "Coil");
  ASSERT_NE(found, nullptr);
  EXPECT_FALSE(watch.expired());  // the last reference went into the lookup
  EXPECT_STREQ(found->name, "Coil");
  found.reset();
  EXPECT_TRUE(watch.expired());
}
