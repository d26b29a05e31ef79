// The copy operator: transforms and their factors, copies that snap to and split existing
// geometry, labels, spacings, areas, counts, and undo of the whole copy.

#include "model/edit/copy_operator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "model/edit/closure_marks.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/tests/topology_fixture.h"

namespace model_test {
namespace {

using namespace ModelSpace;

constexpr double kPi = std::numbers::pi;

class CopyOperatorTest : public TopologyTest {
protected:
  /// Copies the view's selection in an operation of its own; returns the dump before.
  std::string Copy(int kind, double px, double py, double value, int count) {
    const std::string before = Dump();
    // The copy has to happen between opening and ending the operation, so that one undo takes all
    // of it back.
    doc->DoOperation(std::make_unique<CopyOperation>(), viewContext);
    // In these tests (px, py) is the displacement of a translation and the centre or a point on
    // the mirror line otherwise; value is radians for a rotation and the factor for a scale.
    CopySelection(*doc, kind, {px, py}, value, count, viewContext);
    doc->EndOperation();
    return before;
  }
  // Undo takes back the latest step, so call this right after the copy, with no other operation in
  // between. It leaves the document in the redone state.
  void ExpectUndo(const std::string& before) {
    const std::string after = Dump();
    doc->OnEditUndo();
    EXPECT_EQ(Dump(), before);
    doc->OnEditRedo();
    EXPECT_EQ(Dump(), after);
  }
};

TEST(CopyTransformTest, FactorsOfEachKindAndTheirInverse) {
  CopyTransform t;
  t.vx = 1.5f;
  t.vy = -2;
  // The step number multiplies the vector: 3 * (1.5, -2) = (4.5, -6).
  TransformSteps s = TransformStepFactors(t, 3);
  EXPECT_EQ(s.stepA, 4.5f);
  EXPECT_EQ(s.stepB, -6.0f);
  t.kind = kTransformScale;
  t.scale = 4;
  EXPECT_EQ(TransformStepFactors(t, 1).stepA, 4.0f);
  // Step -1 gives the inverse, here 1 / 4.
  EXPECT_EQ(TransformStepFactors(t, -1).stepB, 0.25f);
  t.kind = kTransformRotate;
  // The angle is in degrees here, while Copy passes radians. The factors are cosine and sine, and
  // a quarter turn has to give exactly 0 and 1.
  t.angle = 90;
  s = TransformStepFactors(t, 1);
  EXPECT_EQ(s.stepA, 0.0f);
  EXPECT_EQ(s.stepB, 1.0f);
  s = TransformStepFactors(t, -1);
  EXPECT_EQ(s.stepB, -1.0f);
  // A mirror in the line at 45 degrees through (1, 0) swaps the offsets.
  t.kind = kTransformMirror;
  t.centreX = 1;
  t.sin = t.cos = std::sqrt(0.5);
  s = TransformStepFactors(t, 1);
  // The offset from the centre is (2, 0); swapped it is (0, 2), which puts the image at (1, 2).
  const V2D<float> m = TransformPoint(t, {3, 0}, s.stepA, s.stepB);
  EXPECT_NEAR(m.x, 1, 1e-6);
  EXPECT_NEAR(m.y, 2, 1e-6);
}

TEST_F(CopyOperatorTest, QuarterTurnIsExactToTheBit) {
  // The conversion from radians to degrees has to give 90 without rounding, or a quarter turn
  // would miss its exact factors.
  EXPECT_EQ(kPi / 2 * 57.29577951308232, 90.0);
  Edge(1.25f, 0.5f, 2.0f, 0.75f);
  SetEdgeSelected(*doc, EdgeBetween(1.25f, 0.5f, 2.0f, 0.75f), true, viewContext);
  const std::string before = Copy(kTransformRotate, 0, 0, kPi / 2, 1);

  // A quarter turn maps (x, y) to (-y, x): (1.25, 0.5) goes to (-0.5, 1.25) and (2, 0.75) to
  // (-0.75, 2).
  maEdge* copy = EdgeBetween(-0.5f, 1.25f, -0.75f, 2.0f);
  ASSERT_NE(copy, nullptr);
  for (maNode* n : {copy->FirstNode(), copy->SecondNode()}) {
    // The ends are told apart by y, so the check doesn't depend on the direction of the copied
    // edge.
    const bool first = n->y == 1.25f;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(n->x), std::bit_cast<std::uint32_t>(first ? -0.5f : -0.75f));
    EXPECT_EQ(std::bit_cast<std::uint32_t>(n->y), std::bit_cast<std::uint32_t>(first ? 1.25f : 2.0f));
  }
  EXPECT_TRUE(copy->flags & kFlagSelected);  // the copy carries the selection
  EXPECT_FALSE(EdgeBetween(1.25f, 0.5f, 2.0f, 0.75f)->flags & kFlagSelected);
  ExpectUndo(before);
}

TEST_F(CopyOperatorTest, CopySnapsToNodesAndSplitsCrossedEdgesKeepingTheLabel) {
  Edge(0, 0, 2, 0);
  Edge(3, -1, 3, 1);
  maEdge* source = EdgeBetween(0, 0, 2, 0);
  // The label is set in an operation of its own before the dump, so undoing the copy must leave it
  // in place.
  Run(3, [&] { source->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "wire"))); });
  SetEdgeSelected(*doc, source, true, viewContext);
  // The two nodes to be added are the crossing at (3, 0) and the far end at (4, 0).
  const int nodes = Nodes();
  const std::string before = Copy(kTransformTranslate, 2, 0, 0, 1);

  // (2, 0) is reused; the copy meets the vertical edge at (3, 0) and is split there.
  EXPECT_EQ(Nodes(), nodes + 2);
  const std::int16_t wire = static_cast<std::int16_t>(FindLabel(*doc, "wire"));
  for (maEdge* piece : {EdgeBetween(2, 0, 3, 0), EdgeBetween(3, 0, 4, 0)}) {
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->label, wire);
  }
  EXPECT_NE(EdgeBetween(3, -1, 3, 0), nullptr);
  ExpectUndo(before);
}

TEST_F(CopyOperatorTest, CountPlacesThatManyCopiesAndZeroNone) {
  Edge(0, 0, 1, 0);
  SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
  Copy(kTransformTranslate, 0, 1, 0, 0);
  EXPECT_EQ(Edges(), 1);
  EXPECT_EQ(Nodes(), 2);

  // Selected again, since a copy can move the selection away from its source.
  SetEdgeSelected(*doc, EdgeBetween(0, 0, 1, 0), true, viewContext);
  const std::string before = Copy(kTransformTranslate, 0, 1, 0, 3);
  EXPECT_EQ(Edges(), 4);
  for (float y : {1.0f, 2.0f, 3.0f}) EXPECT_NE(EdgeBetween(0, y, 1, y), nullptr) << y;
  ExpectUndo(before);
}

TEST_F(CopyOperatorTest, ScalingMultipliesOwnSpacingsOtherKindsKeepThem) {
  for (int kind : {kTransformScale, kTransformTranslate}) {
    SCOPED_TRACE(kind);
    // SetUp runs once per test, so the second kind needs a new document and a new outer area by
    // hand; otherwise it would meet the first kind's nodes.
    Release();
    MakeDocument();
    outer = doc->GetAreaPool().Alloc();
    outer->label = -1;
    maNode* n = Node(1, 1);
    Run(3, [&] {
      n->SetSpacing(0.1f);
      n->SetFlags(n->flags | kNodeOwnSpacing);
    });
    SetNodeSelected(*doc, n, true, viewContext);
    // Scaling by 2 about the origin takes (1, 1) to (2, 2) and the spacing from 0.1 to 0.2. The
    // translation by (1, 0) is also passed the value 2, which must not touch its spacing.
    Copy(kind, kind == kTransformScale ? 0 : 1, 0, 2, 1);
    maNode* copy = NodeAt(2, kind == kTransformScale ? 2.0f : 1.0f);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->flags & kNodeOwnSpacing);
    EXPECT_FLOAT_EQ(copy->spacing, kind == kTransformScale ? 0.2f : 0.1f);
  }
}

TEST_F(CopyOperatorTest, MirroredArcBulgesToTheMirroredSide) {
  Edge(1, 1, -1, 1, kPi);  // upper half circle about (0, 1)
  SetEdgeSelected(*doc, EdgeBetween(1, 1, -1, 1), true, viewContext);
  const std::string before = Copy(kTransformMirror, 0, 0, 0, 1);  // in the x axis

  // Mirroring reverses the sense of turn. Were the ends mirrored but kept in order with the same
  // angle, the arc would bulge up to (0, 0) instead of down to (0, -2).
  maEdge* copy = EdgeBetween(1, -1, -1, -1);
  ASSERT_NE(copy, nullptr);
  ASSERT_TRUE(copy->IsArc());
  EXPECT_NEAR(copy->Midpoint().y, -2, 1e-5);
  EXPECT_NEAR(copy->ArcAngleBetween(), kPi, 1e-5);
  ExpectUndo(before);
}

TEST_F(CopyOperatorTest, SelectedAreaIsCopiedWithItsLabel) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  Edge(1, 1, 0, 1);
  Edge(0, 1, 0, 0);
  ASSERT_EQ(BoundedAreas(), 1);
  maArea* square = nullptr;
  CMaAreaPool::Cursor c;
  for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
    if (IsAnnouncedArea(a)) square = a;
  Run(3, [&] { square->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "iron"))); });
  SetAreaSelected(*doc, square, true, viewContext);
  const std::string before = Copy(kTransformTranslate, 3, 0, 0, 1);

  EXPECT_EQ(BoundedAreas(), 2);
  maEdge* bottom = EdgeBetween(3, 0, 4, 0);
  ASSERT_NE(bottom, nullptr);
  maArea* inside = nullptr;
  // The bottom edge has an area on each side; the outer loop with positive signed area is the
  // inside of the copied square.
  for (const maTip& t : bottom->tips)
    if (t.area && t.area->IsOuter() && t.area->SignedArea() > 0) inside = t.area;
  ASSERT_NE(inside, nullptr);
  EXPECT_EQ(inside->label, FindLabel(*doc, "iron"));
  EXPECT_TRUE(inside->flags & kFlagSelected);
  // The selection passes from the source to the copy.
  EXPECT_FALSE(square->flags & kFlagSelected);
  ExpectUndo(before);
}

// A drag copies the edges with one moving end: the copy is stretched from the moved end to
// the fixed one.
TEST_F(CopyOperatorTest, DraggedEdgeIsStretchedToItsFixedEnd) {
  Edge(0, 0, 1, 0);
  SetNodeSelected(*doc, NodeAt(1, 0), true, viewContext);
  const std::string before = Dump();
  doc->DoOperation(std::make_unique<CopyOperation>(), viewContext);
  {
    CopyTransform t;
    // The kind stays at its default, a translation, so the selected node goes from (1, 0) to (1,
    // 1) while (0, 0) stays fixed.
    t.vy = 1;
    CopyOperator op(t, 1, *doc, doc->GetTolerance(), viewContext);
    // The marks have to be set before the operator collects, and collecting has to come before
    // Run. The edge itself isn't selected; it is collected because one of its ends is.
    SelectionClosure(*doc, viewContext).Mark();
    op.CollectDragged();
    ASSERT_EQ(op.Nodes().size(), 1u);
    ASSERT_EQ(op.Edges().size(), 1u);
    op.Run();
  }
  doc->EndOperation();
  EXPECT_NE(EdgeBetween(0, 0, 1, 1), nullptr);
  // The original edge remains, because the operator copies and doesn't move.
  EXPECT_NE(EdgeBetween(0, 0, 1, 0), nullptr);
  ExpectUndo(before);
}

}  // namespace
}  // namespace model_test
