// The spatial index behind insertion's searches, kept in step with the records through many
// operations, their undo and their redo: it must always hold what a rebuild from the pools
// would, its searches must find what a scan of the pools finds, and undo and redo must give
// back exactly the model they took away. The undo copies of attribute groups, which share
// unchanged runs of values, must hold the bytes a full copy would.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "model/edit/extent_spacing.h"
#include "model/tests/level_fixture.h"
#include "platform/base/io/file.h"

namespace {

using namespace ModelSpace;

class EditingIndexTest : public model_test::LevelTest {
protected:
  // The search of FindNode as a plain scan of the pool.
  maNode* ScanForNode(V2D<float> p, double t) {
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next()) {
      if (n->flags & kFlagHidden) continue;
      const float dx = n->x - p.x, dy = n->y - p.y;
      if (std::sqrt(double(dx) * dx + double(dy) * dy) < 2 * t) return n;
    }
    return nullptr;
  }
  // The first edge (pool order) a point lies on, as InsertNodeAt scans for it.
  maEdge* ScanForEdge(V2D<float> p, double t) {
    CMaEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next())
      if (!(e->flags & kFlagHidden) && e->FirstNode() && e->SecondNode() && e->IsNear(p, t)) return e;
    return nullptr;
  }
  maEdge* IndexedEdgeAt(V2D<float> p, double t) {
    std::vector<maEdge*> near;
    doc->Index().EdgesMeeting(p.x - t, p.y - t, p.x + t, p.y + t, near);
    for (maEdge* e : near)
      if (!(e->flags & kFlagHidden) && e->FirstNode() && e->SecondNode() && e->IsNear(p, t)) return e;
    return nullptr;
  }

  // The area that holds a point, as a scan of the area pool finds it: the first meshed area
  // whose loop holds it (its top area), or the first outer area whose loop holds it outside
  // every hole; null when none.
  maArea* ScanForArea(V2D<float> p) {
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next()) {
      if (a->IsMeshed()) {
        if (a->Contains(p) != 0) return TopArea(a);
        continue;
      }
      if (!a->IsOuter() || a->Contains(p) == 0) continue;
      bool inHole = false;
      for (maArea* l = a->prev; l && !inHole; l = l->prev) inHole = l->Contains(p) == 2;
      if (!inHole) return a;
    }
    return nullptr;
  }
  maArea* IndexedAreaAt(V2D<float> p) {
    std::vector<maArea*> candidates;
    if (!Insertion().AreasThatMayHold(p, candidates)) return reinterpret_cast<maArea*>(-1);
    maArea* found = Insertion().AreaAt(p);
    return found && found == doc->GetAreaPool().GetAt(0) && ScanForArea(p) == nullptr ? nullptr : found;
  }
  // Points inside cells, on their sides and corners, on the lines across the grid and the arcs,
  // and beside everything.
  std::vector<V2D<float>> AreaProbes() const {
    std::vector<V2D<float>> out = probes;
    for (int j = -4; j <= 28; ++j)
      for (int i = -4; i <= 34; ++i) out.push_back({i * 0.25f, j * 0.25f});
    for (int k = 0; k < 40; ++k) out.push_back({0.3f, -1 + k * 0.175f});
    for (int k = 0; k < 40; ++k) out.push_back({-0.5f + k * 0.15f, -0.5f + k * 0.15f});
    return out;
  }

  void ExpectInStep(const char* when) {
    std::string why;
    EXPECT_TRUE(doc->Index().AgreesWithPools(&why)) << when << ": " << why;
    ASSERT_TRUE(doc->Index().Usable()) << when;
    const double t = Tol();
    for (const V2D<float>& p : probes) {
      EXPECT_EQ(Insertion().FindNode(p, t), ScanForNode(p, t)) << when << " at " << p.x << ", " << p.y;
      EXPECT_EQ(IndexedEdgeAt(p, 1e-3), ScanForEdge(p, 1e-3)) << when << " at " << p.x << ", " << p.y;
    }
    for (const V2D<float>& p : AreaProbes())
      ASSERT_EQ(IndexedAreaAt(p), ScanForArea(p)) << when << " at " << p.x << ", " << p.y;
  }

  // A 5 x 5 grid of unit cells, edge by edge, row by row.
  void AddGridSteps() {
    for (int j = 0; j <= 5; ++j)
      for (int i = 0; i <= 5; ++i) {
        if (i < 5) steps.push_back({float(i), float(j), float(i + 1), float(j), 0});
        if (j < 5) steps.push_back({float(i), float(j), float(i), float(j + 1), 0});
      }
  }

  // Every drawing step: a 5 x 5 grid row by row, lines across it, arcs, loose nodes.
  void DrawSteps() {
    AddGridSteps();
    steps.push_back({-0.5f, -0.5f, 5.5f, 5.5f, 0});
    steps.push_back({-0.5f, 5.25f, 5.5f, 0.25f, 0});
    steps.push_back({0.3f, -1, 0.3f, 6, 0});
    steps.push_back({1, 1, 4, 1, 1.2});
    steps.push_back({7, 0, 7, 3, -2.0});
    for (const Step& s : steps) {
      Edge(s.x1, s.y1, s.x2, s.y2, s.angle);
      ExpectInStep("drawing");
    }
    Node(2.5f, 2.7f);
    Node(-3, 8);
  }

  struct Step {
    float x1, y1, x2, y2;
    double angle;
  };
  std::vector<Step> steps;
  std::vector<V2D<float>> probes = {{0, 0},       {1, 0},     {2.5f, 2.5f}, {0.3f, 2},  {5, 5},
                                    {2.5f, 2.7f}, {-3, 8},    {7, 3},       {7, 0},     {3.25f, 0},
                                    {0.5f, 0.5f}, {4.5f, 1},  {1.2f, 5.5f}, {-0.5f, -0.5f}};
};

TEST_F(EditingIndexTest, StaysInStepThroughInsertionUndoAndRedo) {
  DrawSteps();
  const long builtWhileDrawing = doc->Index().Rebuilds();
  ExpectInStep("drawn");
  const std::string drawn = FullDump();
  const RectF extent = ComputeModelExtent(*doc);
  ASSERT_NE(NodeAt(2.5f, 2.7f), nullptr);

  // Undo everything, one operation at a time: the searches follow.
  int undone = 0;
  while (NodeAt(0, 0) || NodeAt(-3, 8)) {
    doc->OnEditUndo();
    ExpectInStep("undoing");
    ASSERT_LT(++undone, 200);
  }
  EXPECT_EQ(NodeAt(1, 0), nullptr);
  EXPECT_EQ(NodeAt(5, 5), nullptr);
  EXPECT_EQ(Edges(), 0);

  // Redo everything: the same records come back, found where they were.
  for (int i = 0; i < undone; ++i) {
    doc->OnEditRedo();
    ExpectInStep("redoing");
  }
  EXPECT_EQ(FullDump(), drawn);
  const RectF again = ComputeModelExtent(*doc);
  EXPECT_EQ(again.left, extent.left);
  EXPECT_EQ(again.top, extent.top);
  EXPECT_EQ(again.right, extent.right);
  EXPECT_EQ(again.bottom, extent.bottom);
  ASSERT_NE(NodeAt(2.5f, 2.7f), nullptr);
  EXPECT_EQ(NodeAt(2.5f, 2.7f)->x, 2.5f);

  // Drawing goes on after redo: the index takes the new records in as they come.
  Edge(0.5f, -1, 0.5f, 6);
  ExpectInStep("drawn after redo");
  // The index followed the edits: it was not rebuilt once per operation.
  EXPECT_LT(builtWhileDrawing, static_cast<long>(steps.size()) / 4);
}

// Drawing through the index makes the model a drawing with every search a scan of the pools
// makes, record for record: separate squares (no hole moves), loops drawn around them (their
// holes move into the new area), nested squares, a loop touching a square at a corner, a
// circle of two arcs, free nodes and random segments across it all.
TEST_F(EditingIndexTest, DrawingThroughTheIndexMakesTheModelThatScansMake) {
  auto draw = [&] {
    auto square = [&](float x0, float y0, float x1, float y1) {
      Edge(x0, y0, x1, y0);
      Edge(x1, y0, x1, y1);
      Edge(x1, y1, x0, y1);
      Edge(x0, y1, x0, y0);
    };
    for (int j = 0; j < 4; ++j)
      for (int i = 0; i < 4; ++i) square(3.0f * i, 3.0f * j, 3.0f * i + 1, 3.0f * j + 1);
    Node(1.5f, 1.5f);
    square(-1, -1, 5, 5);
    square(0.25f, 0.25f, 0.75f, 0.75f);
    Edge(4, 4, 5.5f, 4);
    Edge(5.5f, 4, 4, 5.5f);
    Edge(4, 5.5f, 4, 4);
    Edge(8.5f, 9.5f, 10.5f, 9.5f, std::numbers::pi);
    Edge(10.5f, 9.5f, 8.5f, 9.5f, std::numbers::pi);
    square(-2, -2, 12, 12);
    Node(11, 1.5f);
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> coordinate(-4, 26);
    for (int k = 0; k < 30; ++k) {
      const float x1 = coordinate(random) * 0.5f, y1 = coordinate(random) * 0.5f;
      const float x2 = coordinate(random) * 0.5f, y2 = coordinate(random) * 0.5f;
      if (x1 != x2 || y1 != y2) Edge(x1, y1, x2, y2);
    }
  };
  draw();
  ExpectInStep("drawn through the index");
  const std::string indexed = FullDump();
  EXPECT_LT(doc->Index().Rebuilds(), 20);

  Release();
  MakeDocument();
  outer = doc->GetAreaPool().Alloc();
  outer->label = -1;
  doc->Index().Attach(nullptr, nullptr);  // no index: every search scans the pools
  draw();
  ASSERT_FALSE(doc->Index().Usable());
  EXPECT_EQ(FullDump(), indexed);
}

// Undo gives back the model before each operation and redo the one after it, byte for byte
// and with every record in its pool slot, through joins and splits of loops of all sizes.
TEST_F(EditingIndexTest, UndoAndRedoGiveBackEveryStepExactly) {
  AddGridSteps();
  // From loose points into the grid (the first loop the shorter), across it, and an arc.
  steps.push_back({-2, -1, 0, 0, 0});
  steps.push_back({7, 6, 5, 5, 0});
  steps.push_back({-0.5f, 5.25f, 5.5f, 0.25f, 0});
  steps.push_back({1, 1, 4, 1, 1.2});
  steps.push_back({0.5f, 0.5f, 0.5f, 2.5f, 0});
  std::vector<std::string> dumps{FullDump()};
  for (const Step& s : steps) {
    Edge(s.x1, s.y1, s.x2, s.y2, s.angle);
    dumps.push_back(FullDump());
  }
  for (std::size_t k = steps.size(); k > 0; --k) {
    doc->OnEditUndo();
    ASSERT_EQ(FullDump(), dumps[k - 1]) << "undoing step " << k;
  }
  for (std::size_t k = 1; k <= steps.size(); ++k) {
    doc->OnEditRedo();
    ASSERT_EQ(FullDump(), dumps[k]) << "redoing step " << k;
  }
}

TEST_F(EditingIndexTest, ChangesOutsideOperationsRebuildTheIndex) {
  Edge(0, 0, 4, 0);
  ExpectInStep("drawn");
  // A node made and placed with no document recording: the index cannot follow it and
  // rebuilds before the next search.
  maNode* loose = NewNode(2, 3);
  ExpectInStep("a node added outside an operation");
  std::vector<maNode*> near;
  doc->Index().NodesIn(2, 3, 2, 3, near);
  EXPECT_EQ(near, std::vector<maNode*>{loose});
  doc->GetNodePool().Free(loose);
  ExpectInStep("a node freed outside an operation");
  doc->Index().NodesIn(2, 3, 2, 3, near);
  EXPECT_TRUE(near.empty());
}

// The bytes an attribute group's undo copy restores are those of the group at the copy's
// time, after values were added (new areas and split edges take level texts), undone and
// redone.
TEST_F(EditingIndexTest, AttributeUndoCopiesHoldTheGroupsBytes) {
  auto expectImageIsValues = [&](const char* when) {
    for (const auto& [name, group] : doc->Attributes().Groups()) {
      kv::base::MemFile full(256), shared(256);
      group->SaveValues(full);
      AttributeGroup::WriteImage(group->TakeImage(), shared);
      ASSERT_EQ(full.GetLength(), shared.GetLength()) << when;
      EXPECT_TRUE(std::equal(full.Data().begin(), full.Data().end(), shared.Data().begin())) << when;
    }
  };
  for (int j = 0; j <= 4; ++j)
    for (int i = 0; i <= 4; ++i) {
      if (i < 4) Edge(float(i), float(j), float(i + 1), float(j));
      if (j < 4) Edge(float(i), float(j), float(i), float(j + 1));
      expectImageIsValues("drawing");
    }
  ASSERT_FALSE(doc->Attributes().Groups().empty());
  const std::string drawn = FullDump();
  for (int k = 0; k < 20; ++k) {
    doc->OnEditUndo();
    expectImageIsValues("undoing");
  }
  for (int k = 0; k < 20; ++k) {
    doc->OnEditRedo();
    expectImageIsValues("redoing");
  }
  EXPECT_EQ(FullDump(), drawn);
}

// A group of thousands of values, its image in many shared chunks: after changes at the
// start, the middle and the end, and after undo and redo, the image is the group's bytes.
TEST_F(EditingIndexTest, LargeAttributeGroupImagesHoldTheGroupsBytes) {
  const std::u16string name = u"note";
  std::vector<maNode*> nodes;
  Run(40, [&] {
    for (int i = 0; i < 9000; ++i) nodes.push_back(NewNode(float(i % 100), float(i / 100)));
  });
  auto set = [&](std::size_t i, const char16_t* text) {
    Run(41, [&] { doc->Attributes().SetAttributeText(name, nodes[i], text); });
  };
  auto expectImageIsValues = [&](const char* when) {
    AttributeGroup* group = doc->Attributes().FindGroup(name);
    ASSERT_NE(group, nullptr) << when;
    kv::base::MemFile full(256), shared(256);
    group->SaveValues(full);
    AttributeGroup::WriteImage(group->TakeImage(), shared);
    ASSERT_EQ(full.GetLength(), shared.GetLength()) << when;
    EXPECT_TRUE(std::equal(full.Data().begin(), full.Data().end(), shared.Data().begin())) << when;
  };
  Run(42, [&] {
    for (maNode* n : nodes) doc->Attributes().SetAttributeText(name, n, u"a");
  });
  expectImageIsValues("filled");
  const std::string filled = FullDump();
  set(0, u"first");
  expectImageIsValues("first changed");
  set(4500, u"middle");
  set(8999, u"last");
  expectImageIsValues("middle and last changed");
  const std::string changed = FullDump();
  for (int k = 0; k < 3; ++k) doc->OnEditUndo();
  expectImageIsValues("undone");
  EXPECT_EQ(FullDump(), filled);
  for (int k = 0; k < 3; ++k) doc->OnEditRedo();
  expectImageIsValues("redone");
  EXPECT_EQ(FullDump(), changed);
}

}  // namespace
