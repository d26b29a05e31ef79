// The object lookups through the bucket grid (at a point, in a rectangle) against the scans
// over the pools, on a model with squares, a large arc, a hole and an isolated node, before
// and after edits that move, add and delete records.
#include "model/edit/pick_index.h"

#include <gtest/gtest.h>

#include <array>
#include <numbers>
#include <string>

#include "common/resource_texts.h"
#include "model/edit/delete_selection.h"
#include "model/edit/move_in_place.h"
#include "model/edit/selection_ops.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/services/prompt.h"

namespace model_test {
namespace {

using namespace ModelSpace;

class PickIndexTest : public TopologyTest {
protected:
  void Square(float x, float y, float s) {
    Edge(x, y, x + s, y);
    Edge(x + s, y, x + s, y + s);
    Edge(x + s, y + s, x, y + s);
    Edge(x, y + s, x, y);
  }
  void Build() {
    Square(0, 0, 1);
    Square(1, 0, 1);        // shares the edge x = 1
    Square(0.3f, 0.3f, 0.4f);  // a hole's boundary inside the first square
    Edge(2, 0, 2, 1, 1.5 * std::numbers::pi);  // an arc bulging far beside the second square
    // A block of small squares, so that the grid's cells are small beside the arc's bulge.
    for (int i = 0; i < 6; ++i)
      for (int j = 0; j < 6; ++j) Square(0.1f * i, 1.5f + 0.1f * j, 0.1f);
    Edge(3.5f, 0.2f, 4.3f, 1.0f, 0.3);          // a flat arc, no axis extreme on it
    Edge(3, 3, 3.6f, 3.2f);                  // a lone edge
    Node(-0.4f, 2.5f);                       // an isolated node
  }
  /// Compares the grid's answer with the scan's at points over and around the model for a
  /// table of tolerances; counts the kinds found so the probe is known to reach each one.
  void ExpectSameEverywhere(PickIndex& index, const std::string& when) {
    struct Radii {
      double tolerance, nodeRadius;
    };
    const Radii table[] = {{0.01, -1}, {0.05, 0.02}, {0.2, 0.1}, {0.3, -1}, {0.02, 0}, {0.04, 0.5}};
    std::array<int, 4> kinds{};
    for (const Radii& r : table)
      for (int i = -12; i <= 100; ++i)
        for (int j = -12; j <= 90; ++j) {
          // An odd step so that points fall on and beside the edges and the nodes.
          const V2D<float> p{static_cast<float>(i * 0.0437), static_cast<float>(j * 0.0437)};
          const ObjectAtPoint scan = ObjectAt(*doc, p, r.tolerance, r.nodeRadius);
          const ObjectAtPoint grid = ObjectAt(*doc, index, p, r.tolerance, r.nodeRadius);
          ++kinds[static_cast<std::size_t>(scan.kind)];
          if (scan.kind != grid.kind || scan.object != grid.object) {
            ADD_FAILURE() << when << ": at (" << p.x << ", " << p.y << ") tolerance " << r.tolerance << " radius "
                          << r.nodeRadius << " the scan finds kind " << scan.kind << ", the grid kind " << grid.kind;
            return;
          }
        }
    // Exact points: on a node, on an edge's middle, on the arc's far side.
    for (const V2D<float> p : {V2D<float>{1, 1}, V2D<float>{0.5f, 0}, V2D<float>{3.2f, 0.5f}, V2D<float>{-0.4f, 2.5f}}) {
      const ObjectAtPoint scan = ObjectAt(*doc, p, 0.01, -1);
      const ObjectAtPoint grid = ObjectAt(*doc, index, p, 0.01, -1);
      EXPECT_EQ(grid.kind, scan.kind) << when;
      EXPECT_EQ(grid.object, scan.object) << when;
    }
    for (int k = 0; k < 4; ++k) EXPECT_GT(kinds[static_cast<std::size_t>(k)], 0) << when << ": kind " << k;
  }
  /// The records selected in the view's context, in pool order.
  std::vector<const void*> SelectedRecords() {
    std::vector<const void*> out;
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next())
      if (IsSelectedIn(*n, viewContext)) out.push_back(n);
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next())
      if (IsSelectedIn(*e, viewContext)) out.push_back(e);
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next())
      if (IsSelectedIn(*a, viewContext)) out.push_back(a);
    return out;
  }
  /// The rectangle lookups through the grid against the scans, over a table of rectangles,
  /// each with a node selected beforehand so that the first unselected one is not the first.
  void ExpectSameInRects(PickIndex& index, const std::string& when) {
    const RectF rects[] = {{-1, -1, 5, 5},     {0, 0, 1, 1},      {-0.1f, -0.1f, 1.1f, 1.1f}, {0.25f, 0.25f, 0.75f, 0.75f},
                           {0.9f, -0.1f, 2.1f, 1.1f}, {1.9f, -0.1f, 3.3f, 1.3f}, {-0.05f, 1.45f, 0.35f, 1.85f},
                           {2.9f, 2.9f, 3.7f, 3.3f}, {2.4f, 1.9f, 3.1f, 2.6f}, {5, 5, 6, 6}, {0.5f, 0.5f, 0.5f, 0.5f}};
    int found = 0;
    for (const RectF& r : rects)
      for (int kind = 0; kind <= 2; ++kind) {
        DeselectAll(*doc, viewContext);
        if (maNode* n = NodeAt(0, 0)) SetNodeSelected(*doc, n, true, viewContext);
        const ObjectAtPoint scanFirst = FirstUnselectedInRect(*doc, r, viewContext);
        const ObjectAtPoint gridFirst = FirstUnselectedInRect(*doc, index, r, viewContext);
        EXPECT_EQ(gridFirst.kind, scanFirst.kind) << when << " rect " << r.left << " " << r.top;
        EXPECT_EQ(gridFirst.object, scanFirst.object) << when << " rect " << r.left << " " << r.top;
        found += scanFirst.kind != kCollectNothing ? 1 : 0;
        SelectInRect(*doc, kind, r, true, viewContext);
        const auto scan = SelectedRecords();
        DeselectAll(*doc, viewContext);
        if (maNode* n = NodeAt(0, 0)) SetNodeSelected(*doc, n, true, viewContext);
        SelectInRect(*doc, index, kind, r, true, viewContext);
        EXPECT_EQ(SelectedRecords(), scan) << when << " kind " << kind << " rect " << r.left << " " << r.top;
      }
    DeselectAll(*doc, viewContext);
    EXPECT_GT(found, 5) << when;
  }
  std::string Move(float vx, float vy) {
    CopyTransform t;
    t.vx = vx;
    t.vy = vy;
    doc->DoOperation(std::make_unique<MoveOperation>(), viewContext);
    std::string result = MoveSelectionInPlace(*doc, t, viewContext);
    doc->EndOperation();
    return result;
  }
};

TEST_F(PickIndexTest, FindsWhatTheScanFindsBeforeAndAfterEdits) {
  EXPECT_FALSE(kv::common::LoadResString(kMessageConfirmExtendedDeletion).empty());
  Build();
  PickIndex index;
  ExpectSameEverywhere(index, "as built");
  ExpectSameInRects(index, "as built");

  // Move a corner of the second square: its edges and areas change their boxes.
  SetNodeSelected(*doc, NodeAt(2, 1), true, viewContext);
  EXPECT_EQ(Move(-0.2f, 0.3f), "");
  DeselectAll(*doc, viewContext);
  index.Invalidate();
  ExpectSameEverywhere(index, "after a move");
  ExpectSameInRects(index, "after a move");

  // Add edges across the first square and a new square far out.
  Edge(0, 0, 0.3f, 0.3f);
  Square(2.5f, 2, 0.5f);
  index.Invalidate();
  ExpectSameEverywhere(index, "after additions");
  ExpectSameInRects(index, "after additions");

  // Delete the lone edge and the shared edge.
  SetEdgeSelected(*doc, EdgeBetween(3, 3, 3.6f, 3.2f), true, viewContext);
  SetEdgeSelected(*doc, EdgeBetween(1, 0, 1, 1), true, viewContext);
  {
    kv::base::ScopedScriptedPrompts prompts({1, 1, 1});
    EXPECT_EQ(DeleteSelection(*doc, viewContext), DeletionOutcome::Deleted);
  }
  EXPECT_EQ(EdgeBetween(3, 3, 3.6f, 3.2f), nullptr);
  index.Invalidate();
  ExpectSameEverywhere(index, "after deletion");
  ExpectSameInRects(index, "after deletion");

  // Undo of the deletion brings the records back.
  doc->OnEditUndo();
  index.Invalidate();
  ExpectSameEverywhere(index, "after undo");
  ExpectSameInRects(index, "after undo");
}

TEST_F(PickIndexTest, AnEmptyModelFindsTheScansAnswer) {
  PickIndex index;
  const ObjectAtPoint scan = ObjectAt(*doc, {0.5f, 0.5f}, 0.01, -1);
  const ObjectAtPoint grid = ObjectAt(*doc, index, {0.5f, 0.5f}, 0.01, -1);
  EXPECT_EQ(grid.kind, scan.kind);
  EXPECT_EQ(grid.object, scan.object);
}

}  // namespace
}  // namespace model_test
