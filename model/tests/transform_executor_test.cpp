// The move, rotate, scale and mirror command: what moves, one undo step per command, and a
// refused transform moved back and reported.

#include "model/exchange/transform_executor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "model/document/selection_state.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"
#include "res/kelvane.h"

namespace model_test {
namespace {

using namespace ModelSpace;
constexpr double kPi = std::numbers::pi;

class TransformExecutorTest : public TopologyTest {
protected:
  // ASSERT_NE leaves only this helper, so the calling test goes on with nothing selected if the
  // edge is not found.
  void SelectEdge(float x1, float y1, float x2, float y2, const SelectionContext& c) {
    maEdge* e = EdgeBetween(x1, y1, x2, y2);
    ASSERT_NE(e, nullptr);
    SetEdgeSelected(*doc, e, true, c);
  }
};

TEST_F(TransformExecutorTest, EachKindMapsTheSelectionInOneUndoStep) {
  struct Case {
    const char* what;
    int kind;
    V2D<float> point;
    double value;
    V2D<float> first, second;  ///< where (0, 0) and (1, 0) go
  };
  // The value is unused for a move, an angle for a rotation, a factor for a scale and the axis
  // angle for a mirror. Scaling by 2 about (-1, 0) doubles the distance from that point, so x = 0
  // goes to -1 + 2 * 1 = 1 and x = 1 goes to -1 + 2 * 2 = 3.
  const Case cases[] = {
      {"move", 0, {2, 3}, 0, {2, 3}, {3, 3}},
      {"rotate a quarter", 1, {0, 0}, kPi / 2, {0, 0}, {0, 1}},
      {"scale", 2, {-1, 0}, 2, {1, 0}, {3, 0}},
      {"mirror in the y axis", 3, {0, 0}, kPi / 2, {0, 0}, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts on a new document, so outer has to be set again; the old pointer belonged
    // to the released one.
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    Edge(0, 0, 1, 0);
    maNode* a = NodeAt(0, 0);
    maNode* b = NodeAt(1, 0);
    SelectEdge(0, 0, 1, 0, viewContext);
    const std::string before = Dump();
    const int entries = doc->History().current;
    EXPECT_TRUE(MoveSelection(*doc, c.kind, c.point, c.value, viewContext));
    EXPECT_EQ(doc->History().current, entries + 1);
    // Exact: quarter turns and mirrors use exact sines and cosines.
    EXPECT_EQ(a->Pos(), c.first);
    EXPECT_EQ(b->Pos(), c.second);
    EXPECT_TRUE(doc->IsModified());
    doc->OnEditUndo();
    EXPECT_EQ(Dump(), before);
  }
}

TEST_F(TransformExecutorTest, ScalingDoublesArcRadiiAndSpacings) {
  Edge(1, 0, -1, 0, kPi);
  maNode* n = NodeAt(1, 0);
  n->spacing = 0.1f;
  SelectEdge(1, 0, -1, 0, viewContext);
  // TransformSelection is called directly here, so the test opens and ends the operation that
  // MoveSelection otherwise provides.
  doc->DoOperation(std::make_unique<MoveOperation>(), viewContext);
  EXPECT_TRUE(TransformSelection(*doc, TransformSpec::Scale(0, 0, 2), viewContext));
  doc->EndOperation();
  maEdge* e = EdgeBetween(2, 0, -2, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_FLOAT_EQ(e->radius, 2);
  EXPECT_FLOAT_EQ(n->spacing, 0.2f);
}

TEST_F(TransformExecutorTest, AnArcDraggedByOneEndKeepsItsSweep) {
  Edge(1, 0, 0, 1, kPi / 2);
  maEdge* arc = EdgeBetween(1, 0, 0, 1);
  ASSERT_NE(arc, nullptr);
  const double sweep = arc->ArcAngleBetween();
  SetNodeSelected(*doc, NodeAt(0, 1), true, viewContext);
  // The turn is about the arc's unselected end, so the chord keeps its length while its direction
  // changes by an eighth of a turn.
  EXPECT_TRUE(MoveSelection(*doc, 1, {1, 0}, kPi / 4, viewContext));
  EXPECT_NEAR(arc->ArcAngleBetween(), sweep, 1e-6);
}

TEST_F(TransformExecutorTest, ACollisionIsRefusedAndMovedBack) {
  Edge(0, 0, 1, 0);
  Node(3, 0);
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  {
    kv::base::ScopedScriptedPrompts prompts;
    // Moving (1, 0) by (2, 0) lands it on the node at (3, 0), which is the collision.
    EXPECT_FALSE(MoveSelection(*doc, 0, {2, 0}, 0, viewContext));
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_NE(prompts.Asked()[0].text.find("cannot be moved"), std::string::npos);
  }
  EXPECT_EQ(Dump(), before);

  // Under automation there is no message; the selection is cleared instead.
  SetNodeSelected(*doc, NodeAt(1, 0), true, AutomationContext());
  kv::base::ScopedScriptedPrompts prompts;
  EXPECT_FALSE(MoveSelection(*doc, 0, {2, 0}, 0, AutomationContext()));
  EXPECT_TRUE(prompts.Asked().empty());
  EXPECT_FALSE(doc->HasSelected(AutomationContext(), 7));
  EXPECT_EQ(NodeAt(1, 0)->Pos(), (V2D<float>{1, 0}));
}

TEST_F(TransformExecutorTest, AZeroOrUnboundedScaleIsRefused) {
  Edge(0, 0, 1, 0);
  SelectEdge(0, 0, 1, 0, AutomationContext());
  EXPECT_FALSE(MoveSelection(*doc, 2, {0, 0}, 0, AutomationContext()));
  EXPECT_FALSE(doc->HasSelected(AutomationContext(), 7));
  // The refusal above cleared the selection, so the edge is selected again; otherwise the next
  // call would have nothing to scale.
  SelectEdge(0, 0, 1, 0, AutomationContext());
  // NaN compares unequal to everything, zero included, so a test for a zero factor alone would let
  // it through.
  EXPECT_FALSE(MoveSelection(*doc, 2, {0, 0}, std::nan(""), AutomationContext()));
  EXPECT_EQ(NodeAt(1, 0)->Pos(), (V2D<float>{1, 0}));
  EXPECT_EQ(NodeAt(0, 0)->Pos(), (V2D<float>{0, 0}));
}

}  // namespace
}  // namespace model_test
