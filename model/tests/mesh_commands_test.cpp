#include "model/mesh/mesh_commands.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include <tbb/task_arena.h>

#include "model/document/document_pools.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/edit/selection_ops.h"
#include "model/mesh/unmesh.h"
#include "model/records/walks.h"
#include "model/tests/area_mesh_fixture.h"
#include "platform/base/services/key_state.h"
#include "platform/base/services/prompt.h"
#include "platform/doc/command.h"

namespace {

using namespace ModelSpace;
using model_test::MeshDocumentTest;

class MeshCommandsTest : public MeshDocumentTest {
protected:
  MeshCommandsTest() {
    kv::base::KeyState::Reset();
  }
  ~MeshCommandsTest() override { kv::base::KeyState::Reset(); }

  /// A 4 x 4 square with a 1 x 1 hole and a 2 x 4 rectangle sharing its right edge.
  std::vector<maArea*> HoleAndNeighbour() {
    std::vector<maNode*> n = Nodes({{0, 0}, {4, 0}, {6, 0}, {6, 4}, {4, 4}, {0, 4}}, 0.5f);
    Ring(n);
    NewEdge(n[1], n[4]);
    Ring(Nodes({{1.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 1.5f}}, 0.5f));
    std::vector<maArea*> faces = Link();
    doc->spacingOutOfDate = false;
    return faces;
  }
  int HiddenEdges() {
    int n = 0;
    CMaTipEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) n += e->IsHidden() ? 1 : 0;
    return n;
  }
  /// Flags and links of every area record, with the edge and node image.
  struct Dump {
    Image image;
    std::map<maArea*, std::tuple<std::uint16_t, maArea*, maArea*, maArea*, void*>> areas;
    std::int32_t meshNodes;
  };
  Dump TakeDump() {
    Dump d{Take(), {}, doc->meshNodeCount};
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
      d.areas[a] = {a->flags, a->next, a->prev, a->container, a->start};
    return d;
  }
  /// Nodes and edges as they were, the same mesh node total, no mesh and no run marks (the
  /// rebuild may renew inner-loop records).
  void ExpectSameModel(const Dump& a, const Dump& b) {
    ExpectSame(a.image, b.image);
    EXPECT_EQ(a.meshNodes, b.meshNodes);
    EXPECT_TRUE(Meshed().empty());
    EXPECT_TRUE(NoRunMarks());
  }
  void ExpectSameDump(const Dump& a, const Dump& b) {
    ExpectSame(a.image, b.image);
    EXPECT_EQ(a.areas, b.areas);
    EXPECT_EQ(a.meshNodes, b.meshNodes);
  }
  /// Areas that carry a mesh, outer loops and pieces.
  std::vector<maArea*> Meshed() {
    std::vector<maArea*> list;
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
      if (a->IsMeshed()) list.push_back(a);
    return list;
  }
  std::vector<std::vector<std::tuple<float, float, float, float>>> Meshes() {
    std::vector<std::vector<std::tuple<float, float, float, float>>> images;
    for (maArea* a : Meshed()) images.push_back(MeshImage(a));
    return images;
  }
  /// No mesh-run mark on any area.
  bool NoRunMarks() {
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc->GetAreaPool()); a; a = c.Next())
      if (a->flags & (kAreaMeshMark | kAreaVisited)) return false;
    return true;
  }
  /// Moves the square's top right corner across its left side: the boundary crosses itself.
  maArea* CrossedSquare() {
    std::vector<maNode*> n = Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1.0f);
    Ring(n);
    maArea* a = Link()[0];
    doc->spacingOutOfDate = false;
    n[2]->x = -1.0f;
    n[2]->y = 2.0f;
    return a;
  }
};

TEST_F(MeshCommandsTest, MeshesEveryAreaOfAModelWithAHoleAndASharedEdge) {
  std::vector<maArea*> faces = HoleAndNeighbour();
  ASSERT_EQ(faces.size(), 3u);  // the square, the rectangle and the hole's inside
  // The labels keep the fixture's unbounded outside face out of the run.
  for (maArea* f : faces) f->label = 0;
  const Dump before = TakeDump();
  kv::base::ScopedScriptedPrompts prompts;

  RunMeshCommand(*doc, kCmdMeshLabelled, viewContext);
  EXPECT_TRUE(prompts.Asked().empty());
  for (maArea* f : faces) {
    EXPECT_TRUE(f->IsMeshed());
    EXPECT_GE(view->Count(kHintAreaChanged, f), 1);
  }
  // Bridge and cuts exist: the hole was bridged before meshing, so no triangle covers it.
  EXPECT_GT(HiddenEdges(), 0);
  double total = 0;
  for (maArea* a : Meshed()) {
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    EXPECT_TRUE(q.ringsClosed);
    EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
    total += q.area;
  }
  EXPECT_NEAR(total, 16.0 - 1.0 + 8.0 + 1.0, 1e-3);
  EXPECT_EQ(doc->meshNodeCount, doc->CountMeshNodes());
  EXPECT_TRUE(NoRunMarks());
  EXPECT_TRUE(doc->IsModified());

  // Meshing again leaves the meshed areas as they are.
  const auto images = Meshes();
  RunMeshCommand(*doc, kCmdMeshLabelled, viewContext);
  EXPECT_EQ(Meshes(), images);

  // The remove command gives back exactly the nodes and edges before meshing; undo of the
  // removal re-meshes to the identical meshes.
  OnRemoveMesh(*doc, kCmdRemoveMesh, viewContext);
  ExpectSameModel(before, TakeDump());
  EXPECT_EQ(view->Count(kHintAreaUnmeshed, nullptr), 1);
  doc->OnEditUndo();
  EXPECT_EQ(Meshes(), images);
  // Undo of the run gives back the model; redo meshes it alike.
  doc->OnEditUndo();
  doc->OnEditUndo();
  ExpectSameDump(before, TakeDump());
  doc->OnEditRedo();
  EXPECT_EQ(Meshes(), images);
}

// The meshes of a run are made in parallel: the stores' bytes (node positions, edge ends and
// ring links by number) are the same for every number of threads and every run.
TEST_F(MeshCommandsTest, MeshesAreTheSameEveryRunAndWithAnyNumberOfThreads) {
  // A 4 x 3 grid of unit cells, one with a hole, spacings growing to the right.
  std::vector<std::vector<maNode*>> grid(5);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 3; ++j)
      grid[i].push_back(Nodes({{static_cast<float>(i), static_cast<float>(j)}}, 0.06f + 0.03f * i)[0]);
  for (int i = 0; i <= 4; ++i)
    for (int j = 0; j <= 3; ++j) {
      if (i < 4) NewEdge(grid[i][j], grid[i + 1][j]);
      if (j < 3) NewEdge(grid[i][j], grid[i][j + 1]);
    }
  Ring(Nodes({{1.3f, 1.3f}, {1.3f, 1.7f}, {1.7f, 1.7f}, {1.7f, 1.3f}}, 0.05f));
  std::vector<maArea*> faces = Link();
  ASSERT_EQ(faces.size(), 13u);  // twelve cells and the hole's inside
  for (maArea* f : faces) f->label = 0;
  doc->spacingOutOfDate = false;

  const auto bytes = [&] {
    std::vector<unsigned char> out;
    const auto put = [&](const void* p, std::size_t n) {
      const auto* c = static_cast<const unsigned char*>(p);
      out.insert(out.end(), c, c + n);
    };
    for (maArea* a : Meshed()) {
      const maAreaCache& store = *a->cache;
      std::map<const miNode*, std::int32_t> nodes;
      std::map<const miTip*, std::int32_t> tips;
      miNodePool::Cursor nc;
      for (const miNodePool* pool : {&store.boundaryNodes, &store.interiorNodes})
        for (miNode* n = nc.First(*pool); n; n = nc.Next()) {
          nodes.emplace(n, static_cast<std::int32_t>(nodes.size()));
          put(&n->x, sizeof n->x);
          put(&n->y, sizeof n->y);
        }
      MemPoolT<miEdge>::Cursor ec;
      for (miEdge* e = ec.First(store.edges); e; e = ec.Next())
        for (const miTip& t : e->tips) tips.emplace(&t, static_cast<std::int32_t>(tips.size()));
      for (miEdge* e = ec.First(store.edges); e; e = ec.Next())
        for (const miTip& t : e->tips) {
          const std::int32_t link[3] = {t.index, nodes.at(t.head), t.next ? tips.at(t.next) : -1};
          put(link, sizeof link);
        }
    }
    return out;
  };
  // Each run starts from the same model: undo takes the last run back whole.
  const Dump before = TakeDump();
  const auto meshWith = [&](int threads) {
    tbb::task_arena arena(threads);
    arena.execute([&] { RunMeshCommand(*doc, kCmdMeshLabelled, viewContext); });
    EXPECT_GT(Meshed().size(), faces.size()) << threads;  // the cell with the hole is cut
    EXPECT_EQ(doc->meshNodeCount, doc->CountMeshNodes()) << threads;
    const auto result = std::make_pair(bytes(), doc->meshNodeCount);
    doc->OnEditUndo();
    ExpectSameDump(before, TakeDump());
    return result;
  };
  kv::base::ScopedScriptedPrompts prompts;
  const auto one = meshWith(1);
  ASSERT_GT(one.second, 1000);
  EXPECT_EQ(meshWith(1), one);
  EXPECT_EQ(meshWith(4), one);
  EXPECT_EQ(meshWith(8), one);
  EXPECT_TRUE(prompts.Asked().empty());
}

TEST_F(MeshCommandsTest, EscapeRollsTheRunBackSilently) {
  HoleAndNeighbour();
  const Dump before = TakeDump();
  kv::base::ScopedScriptedPrompts prompts;
  kv::base::KeyState::Feed(kv::base::Key::Escape, true);
  kv::base::KeyState::Feed(kv::base::Key::Escape, false);
  RunMeshCommand(*doc, kCmdMeshAll, viewContext);
  // Only the Esc poll's own acknowledgement is shown, no mesh error.
  EXPECT_EQ(prompts.Asked().size(), 1u);
  EXPECT_EQ(HiddenEdges(), 0);
  ExpectSameModel(before, TakeDump());

  // Nor does a cancel reach an automation caller.
  kv::base::KeyState::Feed(kv::base::Key::Escape, true);
  kv::base::KeyState::Feed(kv::base::Key::Escape, false);
  EXPECT_NO_THROW(RunMeshCommand(*doc, kCmdMeshAll, AutomationContext()));
  ExpectSameModel(before, TakeDump());
  // Undo of the cancelled runs gives back every record as it was.
  doc->OnEditUndo();
  doc->OnEditUndo();
  ExpectSameDump(before, TakeDump());
}

TEST_F(MeshCommandsTest, CrossingBoundaryIsReportedAndRolledBack) {
  maArea* a = CrossedSquare();
  const Dump before = TakeDump();
  {
    kv::base::ScopedScriptedPrompts prompts;
    RunMeshCommand(*doc, kCmdMeshAll, viewContext);
    ASSERT_EQ(prompts.Asked().size(), 1u);
    EXPECT_FALSE(a->IsMeshed());
    EXPECT_TRUE(NoRunMarks());
    EXPECT_EQ(HiddenEdges(), 0);
    ExpectSameModel(before, TakeDump());
  }
  {
    // Automation: the message comes back to the caller after the rollback, no prompt.
    // (A fresh model each time: the rebuild of a crossed boundary is not the model it was.)
    MakeDocument();
    a = CrossedSquare();
    const Dump before = TakeDump();
    kv::base::ScopedScriptedPrompts prompts;
    int id = 0;
    try {
      RunMeshCommand(*doc, kCmdMeshAll, AutomationContext());
    } catch (const ThrownMessage& m) {
      id = m.id;
    }
    EXPECT_EQ(id, kMessageMeshFailed);
    EXPECT_TRUE(prompts.Asked().empty());
    ExpectSameModel(before, TakeDump());
  }
  {
    // Quiet mode answers the box without asking the service.
    MakeDocument();
    a = CrossedSquare();
    const Dump before = TakeDump();
    kv::base::ScopedScriptedPrompts prompts;
    kv::base::SetPromptsQuiet(true);
    RunMeshCommand(*doc, kCmdMeshAll, viewContext);
    kv::base::SetPromptsQuiet(false);
    EXPECT_TRUE(prompts.Asked().empty());
    ExpectSameModel(before, TakeDump());
  }
}

TEST_F(MeshCommandsTest, CommandsChooseTheirAreas) {
  std::vector<maArea*> faces = HoleAndNeighbour();
  maArea* labelled = faces[0];
  maArea* other = faces[1];
  labelled->label = 0;
  const Dump before = TakeDump();

  // Remeshing the selection without selected areas does nothing at all.
  RunMeshCommand(*doc, kCmdRemeshSelected, viewContext);
  ExpectSameDump(before, TakeDump());

  RunMeshCommand(*doc, kCmdMeshLabelled, viewContext);
  EXPECT_TRUE(labelled->IsMeshed());
  EXPECT_FALSE(other->IsMeshed());

  // Selected areas restrict the mesh run; the commands that deselect first do not.
  Run(9, [&] { SetAreaSelected(*doc, other, true, viewContext); });
  RunMeshCommand(*doc, kCmdRemeshAll, viewContext);
  EXPECT_TRUE(labelled->IsMeshed());
  EXPECT_TRUE(other->IsMeshed());

  // 32813 removes every mesh but meshes only the labelled area.
  RunMeshCommand(*doc, kCmdRemeshLabelled, viewContext);
  EXPECT_TRUE(labelled->IsMeshed());
  EXPECT_FALSE(other->IsMeshed());

  // 32817 with nothing selected and no unlabelled meshed area removes every mesh.
  OnRemoveMesh(*doc, kCmdRemoveMesh, viewContext);
  ExpectSameModel(before, TakeDump());
}

TEST_F(MeshCommandsTest, TheDocumentRoutesTheMeshCommands) {
  std::vector<maArea*> faces = HoleAndNeighbour();
  faces[0]->label = 0;
  const Dump before = TakeDump();
  EXPECT_TRUE(kv::doc::SendCommand(*doc, kCmdMeshLabelled));
  EXPECT_TRUE(faces[0]->IsMeshed());
  EXPECT_FALSE(faces[1]->IsMeshed());
  EXPECT_TRUE(kv::doc::SendCommand(*doc, kCmdRemoveMesh));
  EXPECT_FALSE(faces[0]->IsMeshed());
  ExpectSameModel(before, TakeDump());
}

TEST_F(MeshCommandsTest, RefinementRemeshesWithTheNewSpacings) {
  std::vector<maNode*> n = Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1.0f);
  Ring(n);
  maArea* a = Link()[0];
  doc->spacingOutOfDate = false;
  RunMeshCommand(*doc, kCmdMeshAll, viewContext);
  ASSERT_TRUE(a->IsMeshed());
  const int entries = doc->History().total;
  const std::int32_t coarse = doc->meshNodeCount;
  doc->SetModifiedFlag(false);

  InnerNodesObservable source;
  BeginMeshRefinement(*doc, source);
  ASSERT_NE(MeshRefinementConsumer(*doc), nullptr);
  EXPECT_EQ(source.GetObserver(), MeshRefinementConsumer(*doc));
  // Node 0 gets a finer spacing; node 1 a coarser one, which leaves it as it is.
  source.Notify({-1, {0.25f}});
  source.Notify({-2, {3.0f}});
  EXPECT_EQ(n[1]->spacing, 1.0f);
  // Edge 1 has more queue entries than values: the given ones are refined, the rest stay.
  CMaTipEdgePool::Cursor c;
  c.First(doc->GetEdgePool());
  maEdge* e1 = c.Next();
  ASSERT_GE(e1->innerQueue.size(), 2u);
  const std::int32_t before = e1->innerCount;
  source.Notify({1, {0.2f}});
  // Neither end node changed: the finer inner nodes come from the item's value alone.
  EXPECT_GT(e1->innerCount, before);
  EXPECT_TRUE(e1->IsFixed());
  EndMeshRefinement(*doc);

  EXPECT_EQ(MeshRefinementConsumer(*doc), nullptr);
  EXPECT_EQ(source.GetObserver(), nullptr);
  EXPECT_EQ(n[0]->spacing, 0.25f);
  EXPECT_TRUE(a->IsMeshed());
  EXPECT_GT(doc->meshNodeCount, coarse);
  EXPECT_EQ(doc->meshNodeCount, doc->CountMeshNodes());
  EXPECT_TRUE(NoRunMarks());
  for (maArea* m : Meshed()) EXPECT_EQ(MeasureAreaMesh(*m->cache).inverted, 0);
  // The refinement joins the mesh run's undo entry; without a path the model stays modified.
  EXPECT_EQ(doc->History().total, entries);
  EXPECT_TRUE(doc->IsModified());
}

}  // namespace
