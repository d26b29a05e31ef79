#include "model/mesh/cut_areas.h"

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/edit/topology.h"
#include "model/file/model_file.h"
#include "model/records/area_cache.h"
#include "model/mesh/area_mesh.h"
#include "model/mesh/mesh_commands.h"
#include "model/mesh/unmesh.h"
#include "model/records/walks.h"
#include "model/services/model_builder.h"
#include "model/tests/area_mesh_fixture.h"
#include "platform/base/services/key_state.h"
#include "platform/base/services/prompt.h"

namespace {

using namespace ModelSpace;
using model_test::MeshDocumentTest;

/// Ends the test program with a message when the scope is not left in time: an operation
/// that never ends fails its test instead of stalling the run.
class Watchdog {
public:
  Watchdog(const char* what, std::chrono::seconds limit)
      : thread_([this, what, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return left_; })) {
            std::fprintf(stderr, "%s did not end within %lld s\n", what, static_cast<long long>(limit.count()));
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      left_ = true;
    }
    done_.notify_one();
    thread_.join();
  }

private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool left_ = false;
  std::thread thread_;
};

class CutAreasTest : public MeshDocumentTest {
protected:
  int HiddenEdges() {
    int n = 0;
    CMaTipEdgePool::Cursor c;
    for (maEdge* e = c.First(doc->GetEdgePool()); e; e = c.Next()) n += e->IsHidden();
    return n;
  }
  /// Whether an edge or node is met twice along the area's loop.
  static bool Repeats(maArea* a) {
    std::set<const void*> seen;
    bool twice = false;
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      twice = twice || t->Twin()->area == a || !seen.insert(t->node).second;
      return true;
    });
    return twice;
  }
};

TEST_F(CutAreasTest, AreaWithAHoleGetsItsBridgeAndCutsAndMeshesAsPieces) {
  Ring(Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 0.5f));
  Ring(Nodes({{1.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 1.5f}}, 0.5f));
  std::vector<maArea*> faces = Link();
  maArea* area = faces[0]->SignedArea() > 2 ? faces[0] : faces[1];
  ASSERT_NE(area->next, nullptr);  // the hole
  const Image before = Take();

  std::vector<maArea*> list{area};
  Run(1, [&] {
    ConnectInnerLoops(*doc, area);
    EXPECT_EQ(HiddenEdges(), 1);
    EXPECT_TRUE(Repeats(area));  // the bridge is walked both ways
    CutAreas(*doc, list);
    for (maArea* a : list) MeshAreaInDocument(*doc, a);
  });
  ASSERT_GE(list.size(), 2u);
  EXPECT_GT(HiddenEdges(), 1);
  double total = 0;
  for (maArea* a : list) {
    EXPECT_FALSE(Repeats(a));
    EXPECT_TRUE(a->IsMeshed());
    EXPECT_EQ(a->container, a == area ? nullptr : area);
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    EXPECT_TRUE(q.ringsClosed);
    EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
    EXPECT_GT(q.minAngleDegrees, 10.0);
    total += q.area;
  }
  EXPECT_NEAR(total, 16.0 - 1.0, 1e-3);
  std::vector<std::vector<std::tuple<float, float, float, float>>> images;
  for (maArea* a : list) images.push_back(MeshImage(a));

  // Removing the mesh gives back the model as it was.
  Run(2, [&] { UnmeshArea(*doc, area); });
  ExpectSame(before, Take());
  EXPECT_EQ(doc->meshNodeCount, 0);
  ASSERT_NE(area->next, nullptr);
  EXPECT_EQ(area->next->next, area);  // the hole record alone on the list

  // Undo of the removal re-meshes every piece from its restored boundary, as it was meshed.
  doc->OnEditUndo();
  for (std::size_t k = 0; k < list.size(); ++k) {
    EXPECT_TRUE(list[k]->IsMeshed());
    EXPECT_EQ(MeshImage(list[k]), images[k]);
  }
  // Undo of the run gives back the model before bridging; redo meshes the pieces again alike.
  doc->OnEditUndo();
  ExpectSame(before, Take());
  EXPECT_FALSE(area->IsMeshed());
  doc->OnEditRedo();
  for (std::size_t k = 0; k < list.size(); ++k) EXPECT_EQ(MeshImage(list[k]), images[k]);
}

// A meshed area's inner records are its pieces, not holes: joining them again is refused and
// changes nothing. Damaged records end the joining with a mesh failure, not an endless walk.
TEST_F(CutAreasTest, JoiningInnerLoopsEndsOnMeshedAreasAndDamagedRecords) {
  Watchdog watchdog("joining the inner loops", std::chrono::seconds(60));
  struct Case {
    const char* name;
    std::function<void(maArea* area, maArea* hole)> damage;
    const char* step;  // where the mesh failure arises
  };
  const Case cases[] = {
      {"the hole's loop runs on in a circle that misses its start tip",
       [](maArea*, maArea* hole) {
         maTip* start = hole->StartTip();
         maTip* last = start;
         while (last->LoopNext() != start) last = last->LoopNext();
         last->Twin()->next = start->LoopNext();
       },
       "loop walk"},
      {"the inner-loop list runs in a circle that misses the outer loop",
       [this](maArea*, maArea* hole) {
         maArea* extra = doc->GetAreaPool().Alloc();
         extra->start = hole->start;
         hole->next = extra;
         extra->next = hole;
       },
       "inner loop list"},
      {"the area is meshed",
       [this](maArea* area, maArea*) {
         std::vector<maArea*> list{area};
         Run(2, [&] {
           ConnectInnerLoops(*doc, area);
           CutAreas(*doc, list);
           for (maArea* a : list) MeshAreaInDocument(*doc, a);
         });
         ASSERT_TRUE(area->IsMeshed());
         ASSERT_NE(area->next, area);  // the pieces
       },
       "inner loops of a meshed area"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeDocument();
    Ring(Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 0.5f));
    Ring(Nodes({{1.5f, 1.5f}, {1.5f, 2.5f}, {2.5f, 2.5f}, {2.5f, 1.5f}}, 0.5f));
    std::vector<maArea*> faces = Link();
    maArea* area = faces[0]->SignedArea() > 2 ? faces[0] : faces[1];
    ASSERT_NE(area->next, nullptr);
    c.damage(area, area->next);
    const Image before = Take();
    const std::int32_t total = doc->meshNodeCount;
    std::string step = "none";
    Run(1, [&] {
      try {
        ConnectInnerLoops(*doc, area);
      } catch (const MeshFailure& e) {
        step = e.place;
      }
    });
    EXPECT_EQ(step, c.step);
    ExpectSame(before, Take());
    EXPECT_EQ(doc->meshNodeCount, total);
  }
}

TEST_F(CutAreasTest, PolygonWithTwoHolesAndANodeMeshesAndUnmeshesWhole) {
  std::vector<V2D<float>> outline;
  for (int k = 0; k < 16; ++k) {
    const double a = k * 2 * 3.14159265358979 / 16;
    const float r = k % 2 ? 9.0f : 10.0f;
    outline.push_back({static_cast<float>(r * std::cos(a)), static_cast<float>(r * std::sin(a))});
  }
  Ring(Nodes(outline, 0.6f));
  Ring(Nodes({{-5, -1}, {-5, 1}, {-3, 1}, {-3, -1}}, 0.4f));
  Ring(Nodes({{2, 2}, {2, 5}, {4, 5}, {5, 2}}, 0.5f));
  std::vector<maArea*> faces = Link();
  maArea* area = nullptr;
  for (maArea* f : faces)
    if (!area || f->SignedArea() > area->SignedArea()) area = f;
  maNode* lone = NewNode(0.3f, -5.2f);
  lone->spacing = 0.5f;
  maArea* point = doc->GetAreaPool().Alloc();
  point->start = lone;
  point->flags |= kAreaPoint | kAreaNoInterior;
  lone->first = point;
  lone->flags |= kNodeIsolated;
  area->InsertBefore(point);
  const Image before = Take();
  double expected = area->SignedArea();
  for (maArea* m = area->next; m && m != area; m = m->next) expected += m->SignedArea();

  std::vector<maArea*> list{area};
  Run(1, [&] {
    ConnectInnerLoops(*doc, area);
    CutAreas(*doc, list);
    for (maArea* a : list) MeshAreaInDocument(*doc, a);
  });
  double total = 0;
  for (maArea* a : list) {
    EXPECT_FALSE(Repeats(a));
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    EXPECT_TRUE(q.ringsClosed);
    EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
    total += q.area;
  }
  EXPECT_NEAR(total, expected, 1e-3 * expected);

  Run(2, [&] { UnmeshArea(*doc, area); });
  ExpectSame(before, Take());
  EXPECT_EQ(doc->meshNodeCount, 0);
  EXPECT_TRUE(lone->flags & kNodeIsolated);
}

TEST_F(CutAreasTest, SmallSquareIsNotCutAndLongStripIs) {
  Ring(Nodes({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 0.25f));
  maArea* square = Link()[0];
  std::vector<maArea*> list{square};
  Run(1, [&] { CutAreas(*doc, list); });
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(HiddenEdges(), 0);

  MakeDocument();
  Ring(Nodes({{0, 0}, {40, 0}, {40, 1}, {0, 1}}, 0.25f));
  maArea* strip = Link()[0];
  list = {strip};
  Run(1, [&] { CutAreas(*doc, list); });
  EXPECT_GT(list.size(), 2u);
  for (maArea* a : list) {
    // Every piece is a simple loop, more compact than the strip.
    EXPECT_FALSE(Repeats(a));
    double perimeter = 0;
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      perimeter += t->edge->Length();
      return true;
    });
    EXPECT_GT(a->SignedArea() / (perimeter * perimeter), 40.0 / (82.0 * 82.0));
  }
}

TEST_F(CutAreasTest, EscapeStopsThePreparation) {
  Ring(Nodes({{0, 0}, {40, 0}, {40, 1}, {0, 1}}, 0.25f));
  maArea* strip = Link()[0];
  std::vector<maArea*> list{strip};
  kv::base::KeyState::Reset();
  kv::base::ScopedScriptedPrompts prompts;
  kv::base::KeyState::Feed(kv::base::Key::Escape, true);
  kv::base::KeyState::Feed(kv::base::Key::Escape, false);
  int thrown = -1;
  Run(1, [&] {
    try {
      CutAreas(*doc, list);
    } catch (const kv::lib::Exception& e) {
      thrown = e.IsCancel() ? 0 : e.code;
    }
  });
  EXPECT_EQ(thrown, 0);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(HiddenEdges(), 0);
}

TEST_F(CutAreasTest, IsolatedNodeIsBridgedToTheNearestMeshPoint) {
  Ring(Nodes({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, 1));
  maArea* area = Link()[0];
  maNode* lone = NewNode(2.1f, 0.8f);
  lone->spacing = 1;
  maArea* point = doc->GetAreaPool().Alloc();
  point->start = lone;
  point->flags |= kAreaPoint | kAreaNoInterior;
  lone->first = point;
  lone->flags |= kNodeIsolated;
  area->InsertBefore(point);
  Run(1, [&] { ConnectInnerLoops(*doc, area); });
  EXPECT_EQ(area->next, nullptr);
  ASSERT_FALSE(lone->flags & kNodeIsolated);
  maEdge* bridge = lone->FirstTip()->edge;
  EXPECT_TRUE(bridge->IsHidden());
  const maNode* other = bridge->FirstNode() == lone ? bridge->SecondNode() : bridge->FirstNode();
  // The bottom edge's inner mesh points are at x = 1, 2, 3: the nearest is (2, 0).
  EXPECT_EQ(other->x, 2.0f);
  EXPECT_EQ(other->y, 0.0f);
  EXPECT_TRUE(other->IsHidden());
}

// A cut through an area may end on an edge it shares with an area meshed before it, at one of
// that edge's mesh points. The meshed area's store lists its boundary from the loop's start,
// as the model file and its readers rebuild it; the start must not move to the cut node. On a
// 3 x 3 grid of unit cells at spacing 0.04 one cut does so.
TEST(CutAreasGridTest, CutsEndingOnAMeshedNeighbourKeepItsBoundaryInStep) {
  ModelBuilder model;
  constexpr int kCells = 3;
  constexpr float kSpacing = 0.04f;
  for (int j = 0; j <= kCells; ++j)
    for (int i = 0; i < kCells; ++i) {
      model.AddEdge({float(i), float(j)}, {float(i + 1), float(j)}, 0, kSpacing);
      model.AddEdge({float(j), float(i)}, {float(j), float(i + 1)}, 0, kSpacing);
    }
  for (int j = 0; j < kCells; ++j)
    for (int i = 0; i < kCells; ++i) ASSERT_EQ(model.LabelAreaAt({i + 0.5f, j + 0.5f}, "Air"), "");
  ASSERT_EQ(model.Mesh(), "");

  const auto meshed = [](CModelDocImpl& doc) {
    std::vector<maArea*> list;
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next())
      if (a->cache && a->IsMeshed() && a->StartTip()) list.push_back(a);
    return list;
  };
  int pieces = 0;
  for (maArea* a : meshed(model.Document())) {
    ++pieces;
    maAreaCache fresh;
    fresh.BuildBoundary(a->StartTip());
    const maAreaCache& store = *a->cache;
    ASSERT_EQ(fresh.BoundaryNodeCount(), store.BoundaryNodeCount());
    int apart = 0;
    for (int k = 0; k < store.BoundaryNodeCount(); ++k)
      apart += fresh.BoundaryNode(k)->x != store.BoundaryNode(k)->x || fresh.BoundaryNode(k)->y != store.BoundaryNode(k)->y;
    EXPECT_EQ(apart, 0) << "piece " << pieces;
  }
  EXPECT_GT(pieces, kCells * kCells);  // the cells were cut

  // The saved mesh read back: every triangle has positive area in its stored coordinates.
  const std::string path = ::testing::TempDir() + "cut_areas_grid_test.mod";
  std::remove(path.c_str());
  ASSERT_EQ(model.Save(path), "");
  auto loaded = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  loaded->autoDelete = false;
  LoadModelFile(*loaded, path);
  std::remove(path.c_str());
  double total = 0;
  int loadedPieces = 0;
  for (maArea* a : meshed(*loaded)) {
    ++loadedPieces;
    const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
    EXPECT_TRUE(q.ringsClosed);
    EXPECT_EQ(q.degenerate + q.inverted + q.otherFaces, 0) << "piece " << loadedPieces;
    total += q.area;
  }
  EXPECT_EQ(loadedPieces, pieces);
  EXPECT_NEAR(total, kCells * kCells, 1e-4);
}

// Meshing a meshed model again, by the model builder or by the remesh commands, gives the
// mesh of the first run: the old mesh goes first, and the bridges and cuts start from the
// same place. Each shape has a square or L outline; "hole" and "island" a square inside whose
// side lengths are all equally far from the outline, so that the first of the equally good
// bridges is taken.
TEST(RemeshTest, MeshingAgainGivesTheMeshOfTheFirstRun) {
  struct Shape {
    const char* name;
    bool lShape;
    bool inner;         // a square inside the outline
    bool innerLabelled; // the inside square is an area of its own (an island), else a hole
  };
  const Shape shapes[] = {
      {"square", false, false, false},
      {"L shape", true, false, false},
      {"hole", false, true, false},
      {"island", false, true, true},
  };
  const auto draw = [](ModelBuilder& m, const Shape& shape) {
    if (shape.lShape)
      m.AddPolygon({{0, 0}, {4, 0}, {4, 2}, {2, 2}, {2, 4}, {0, 4}}, 0.1f);
    else
      m.AddRectangle(0, 0, 4, 4, 0.1f);
    if (shape.inner) m.AddRectangle(1.5f, 1.5f, 2.5f, 2.5f, 0.1f);
    ASSERT_EQ(m.LabelAreaAt({0.5f, 0.5f}, "Air"), "");
    if (shape.innerLabelled) {
      ASSERT_EQ(m.LabelAreaAt({2, 2}, "Iron"), "");
    }
  };
  // Mesh nodes, triangles and the sorted interior mesh points of all meshed areas.
  using Mesh = std::tuple<int, int, std::vector<std::pair<float, float>>>;
  const auto mesh = [](CModelDocImpl& doc) {
    Mesh m{doc.meshNodeCount, 0, {}};
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next()) {
      if (!a->IsMeshed() || !a->cache) continue;
      const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
      EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
      std::get<1>(m) += q.triangles;
      miNodePool::Cursor nc;
      for (miNode* n = nc.First(a->cache->interiorNodes); n; n = nc.Next()) std::get<2>(m).emplace_back(n->x, n->y);
    }
    std::sort(std::get<2>(m).begin(), std::get<2>(m).end());
    EXPECT_EQ(doc.meshNodeCount, doc.CountMeshNodes());
    return m;
  };
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    Watchdog watchdog(shape.name, std::chrono::seconds(30));
    {
      // The builder meshes the labelled areas; "Remesh labelled" removes all meshes first.
      ModelBuilder m;
      draw(m, shape);
      ASSERT_EQ(m.Mesh(), "");
      const Mesh first = mesh(m.Document());
      ASSERT_GT(std::get<0>(first), 1000);
      ASSERT_EQ(m.Mesh(), "");
      EXPECT_EQ(mesh(m.Document()), first);
      RunMeshCommand(m.Document(), kCmdRemeshLabelled, AutomationContext());
      EXPECT_EQ(mesh(m.Document()), first);
    }
    {
      // "Mesh all" and "Remesh all" mesh every area, the inside of a hole too.
      ModelBuilder m;
      draw(m, shape);
      RunMeshCommand(m.Document(), kCmdMeshAll, AutomationContext());
      const Mesh first = mesh(m.Document());
      ASSERT_GT(std::get<0>(first), 1000);
      RunMeshCommand(m.Document(), kCmdRemeshAll, AutomationContext());
      EXPECT_EQ(mesh(m.Document()), first);
      RunMeshCommand(m.Document(), kCmdRemeshAll, AutomationContext());
      EXPECT_EQ(mesh(m.Document()), first);
    }
  }
}

TEST(BuilderMeshTest, PiecesMeshedSideBySideGiveTheMeshOfOnePieceAfterTheOther) {
  // The coax's two rings, cut into a few hundred pieces.
  const float mm = 1e-3f;
  const auto draw = [&](ModelBuilder& m) {
    for (const auto& [r, h] : {std::pair{1.0f, 0.05f}, std::pair{3.0f, 0.1f}, std::pair{5.0f, 0.15f}}) m.AddCircle(r * mm, h * mm);
    ASSERT_EQ(m.LabelAreaAt({2 * mm, 0.5f * mm}, "Inner"), "");
    ASSERT_EQ(m.LabelAreaAt({4 * mm, 0.5f * mm}, "Outer"), "");
  };
  // The node total, then every meshed piece's node positions and halves' links in pool order.
  const auto bytes = [](CModelDocImpl& doc) {
    std::vector<std::int64_t> out{doc.meshNodeCount};
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next()) {
      if (!a->IsMeshed() || !a->cache) continue;
      const maAreaCache& store = *a->cache;
      std::map<const miNode*, std::int64_t> nodes;
      miNodePool::Cursor nc;
      for (const miNodePool* pool : {&store.boundaryNodes, &store.interiorNodes})
        for (miNode* n = nc.First(*pool); n; n = nc.Next()) {
          nodes.emplace(n, static_cast<std::int64_t>(nodes.size()));
          std::int32_t xy[2];
          std::memcpy(xy, &n->x, 4);
          std::memcpy(xy + 1, &n->y, 4);
          out.insert(out.end(), {xy[0], xy[1]});
        }
      MemPoolT<miEdge>::Cursor ec;
      for (miEdge* e = ec.First(store.edges); e; e = ec.Next())
        for (const miTip& t : e->tips) out.insert(out.end(), {t.index, nodes.at(t.head), t.next ? nodes.at(t.next->head) : -1});
    }
    return out;
  };
  // One piece after the other, as the builder meshed before its pieces went side by side.
  std::vector<std::int64_t> serial;
  {
    ModelBuilder m;
    draw(m);
    CModelDocImpl& doc = m.Document();
    std::vector<maArea*> labelled;
    CMaAreaPool::Cursor c;
    for (maArea* a = c.First(doc.GetAreaPool()); a; a = c.Next())
      if (a->label >= 0 && a->container == nullptr) labelled.push_back(a);
    ASSERT_EQ(labelled.size(), 2u);
    for (maArea* area : labelled) {
      doc.DoOperation(std::make_unique<BuildMeshOperation>(), AutomationContext());
      ConnectInnerLoops(doc, area);
      std::vector<maArea*> pieces{area};
      CutAreas(doc, pieces);
      for (maArea* piece : pieces) MeshAreaInDocument(doc, piece);
      doc.EndOperation();
    }
    serial = bytes(doc);
  }
  ASSERT_GT(serial.front(), 5000);
  for (const int threads : {1, 3, 8}) {
    SCOPED_TRACE(threads);
    ModelBuilder m;
    draw(m);
    tbb::task_arena arena(threads);
    std::string error = "not run";
    arena.execute([&] { error = m.Mesh(); });
    ASSERT_EQ(error, "");
    EXPECT_EQ(m.Document().meshNodeCount, m.Document().CountMeshNodes());
    EXPECT_TRUE(bytes(m.Document()) == serial);
  }
}

TEST(MeshAngles, CutAndSmoothedCircularAreasKeepEveryAngleAtTwentySixDegrees) {
  // Rings between circles, cut into a few hundred pieces; the smoothing used to squeeze
  // triangles at the pieces' boundaries below 26 degrees.
  struct Case {
    const char* name;
    std::vector<std::pair<float, float>> circles;  // radius, spacing (mm)
    std::vector<std::pair<float, float>> labelAt;  // mm
  };
  const Case cases[] = {
      {"coax", {{1, 0.03f}, {3, 0.06f}, {5, 0.09f}}, {{2, 0.5f}, {4, 0.5f}}},
      {"wire", {{2, 0.04f}, {6, 0.1f}}, {{0.5f, 0.5f}, {4, 0.2f}}},
  };
  const float mm = 1e-3f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder m;
    for (const auto& [r, h] : c.circles) m.AddCircle(r * mm, h * mm);
    for (const auto& [x, y] : c.labelAt) ASSERT_EQ(m.LabelAreaAt({x * mm, y * mm}, "Air"), "");
    ASSERT_EQ(m.Mesh(), "");
    int pieces = 0, triangles = 0;
    double least = 180;
    CMaAreaPool::Cursor cursor;
    for (maArea* a = cursor.First(m.Document().GetAreaPool()); a; a = cursor.Next()) {
      if (!a->IsMeshed() || !a->cache) continue;
      const AreaMeshQuality q = MeasureAreaMesh(*a->cache);
      EXPECT_EQ(q.inverted + q.degenerate + q.otherFaces, 0);
      ++pieces;
      triangles += q.triangles;
      least = std::min(least, q.minAngleDegrees);
    }
    ASSERT_GT(pieces, 100);
    ASSERT_GT(triangles, 20000);
    EXPECT_GE(least, 26.0);
  }
}

}  // namespace
