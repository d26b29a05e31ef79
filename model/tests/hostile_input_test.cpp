// Model files and copy-set streams a fuzzing campaign built to break the readers: a meshed
// point area, boundary counts the mesh does not back, coordinates and radii out of range, object
// numbers at the end of their range, and geometry whose tolerance swallows the model. Each
// fixture is made by our own writers and then damaged in the one place that matters.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <numbers>
#include <set>
#include <vector>

#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/edit/copy_operator.h"
#include "model/edit/copy_set_stream.h"
#include "model/edit/insert.h"
#include "model/file/model_file.h"
#include "model/records/area_cache.h"
#include "model/document/edit_operations.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "model/tests/mesh_services.h"

namespace {

using namespace ModelSpace;
using kv::base::ArchiveException;
using kv::base::FileException;
using kv::base::MemFile;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kPath = "/models/hostile.mod";
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

std::unique_ptr<CModelDocImpl> NewDocument() {
  auto doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  doc->autoDelete = false;
  doc->Attributes().RegisterEntity(doc->AsAttributableEntity(), 0);
  return doc;
}

/// A square of side 1 from the origin: edge i from node i to node i + 1, area 0 outside,
/// area 1 inside (returned). Fixed edges carry no inner nodes.
maArea* AddSquare(CModelDocImpl& doc, bool fixedEdges) {
  const float xy[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::vector<maNode*> nodes;
  std::vector<maEdge*> edges;
  for (const auto& p : xy) {
    maNode* n = doc.GetNodePool().Alloc();
    n->x = p[0];
    n->y = p[1];
    n->label = -1;
    nodes.push_back(n);
  }
  for (int i = 0; i < 4; ++i) {
    maEdge* e = doc.GetEdgePool().Alloc();
    e->label = -1;
    e->tips[1].node = nodes[static_cast<std::size_t>(i)];
    e->tips[0].node = nodes[static_cast<std::size_t>((i + 1) % 4)];
    if (fixedEdges) {
      e->innerCount = 0;
      e->flags |= kEdgeFixed;
    }
    edges.push_back(e);
  }
  for (int i = 0; i < 4; ++i) {
    maEdge* e = edges[static_cast<std::size_t>(i)];
    maEdge* before = edges[static_cast<std::size_t>((i + 3) % 4)];
    e->tips[0].next = &before->tips[1];
    before->tips[1].next = &e->tips[0];
    nodes[static_cast<std::size_t>(i)]->first = &e->tips[0];
  }
  maArea* outer = doc.GetAreaPool().Alloc();
  outer->label = -1;
  outer->start = &edges[0]->tips[1];
  outer->BindLoop();
  maArea* inner = doc.GetAreaPool().Alloc();
  inner->label = -1;
  inner->start = &edges[0]->tips[0];
  inner->BindLoop();
  NumberUnnumberedEntities(doc);
  return inner;
}

/// The square with a mesh of its four boundary edges in the inner area.
std::unique_ptr<CModelDocImpl> MeshedSquare() {
  auto doc = NewDocument();
  maArea* inner = AddSquare(*doc, true);
  inner->cache->BuildBoundary(inner->StartTip());
  inner->cache->LinkBoundary();
  inner->cache->AttachBoundaryTips();
  inner->flags |= kAreaMeshed;
  return doc;
}

Bytes Save(CModelDocImpl& doc) {
  MemFile file;
  file.SetFilePath(kPath);
  ModelOwnFormatWriter(doc, file, 1000).Write();
  const auto d = file.Data();
  return Bytes(d.begin(), d.end());
}

std::unique_ptr<CModelDocImpl> Load(const Bytes& bytes) {
  auto doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  doc->autoDelete = false;
  MemFile file;
  file.Write(bytes.data(), bytes.size());
  file.SeekToBegin();
  file.SetFilePath(kPath);
  ModelOwnFormatReader(*doc, file).Read();
  return doc;
}

template <class T>
void Poke(Bytes& b, std::size_t at, T value) {
  std::memcpy(b.data() + at, &value, sizeof value);
}

// Narrow offsets of the square's records: header 6 + 58, then 4 edges, 4 nodes, 2 areas.
constexpr std::size_t kEdges = 64, kNodes = kEdges + 4 * 22, kAreas = kNodes + 4 * 18;

class HostileModelFile : public ::testing::Test {
protected:
  kv::base::ScopedScriptedPrompts prompts;
};

// Boundary edges whose spacings give more mesh nodes than the file's mesh holds edges for:
// the file is refused, before any boundary node is generated.
TEST_F(HostileModelFile, ABoundaryCountTheMeshDoesNotBackRefusesTheFile) {
  for (const float spacing : {1e-5f, std::numeric_limits<float>::min()}) {
    auto doc = MeshedSquare();
    CMaEdgePool::Cursor ec;
    for (maEdge* e = ec.First(doc->GetEdgePool()); e; e = ec.Next()) {
      e->flags &= static_cast<std::uint16_t>(~kEdgeFixed);  // counted from the spacings
      e->innerCount = -1;
    }
    CMaNodePool::Cursor nc;
    for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
      n->spacing = spacing;
      n->flags |= kNodeOwnSpacing;
    }
    try {
      Load(Save(*doc));
      ADD_FAILURE() << "spacing " << spacing << " accepted";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.cause, ArchiveException::badIndex);
      EXPECT_EQ(e.fileName, kPath);
      EXPECT_NE(e.detail.find("boundary takes more mesh nodes"), std::string::npos) << e.detail;
    }
  }
}

// Coordinates, spacings, radii and centres outside the model's range refuse the file.
TEST_F(HostileModelFile, NumbersOutsideTheModelRangeRefuseTheFile) {
  const Bytes good = Save(*MeshedSquare());
  struct Case {
    const char* what;
    std::size_t at;
    float value;
  } cases[] = {
      {"node x NaN", kNodes + 2, kNaN},
      {"node y far beyond the range", kNodes + 18 + 6, -5.6e20f},
      {"node y infinite", kNodes + 6, kInf},
      {"node spacing NaN", kNodes + 2 * 18 + 12, kNaN},
      {"edge radius NaN", kEdges + 2, kNaN},
      {"edge centre infinite", kEdges + 22 + 6, -kInf},
      {"edge radius beyond the range", kEdges + 2, 1e30f},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    Poke<float>(b, c.at, c.value);
    try {
      Load(b);
      ADD_FAILURE() << c.what << " accepted";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.cause, ArchiveException::badIndex) << c.what;
      EXPECT_EQ(e.fileName, kPath) << c.what;
    }
  }
}

TEST_F(HostileModelFile, AnInnerNodeOutsideTheRangeRefusesTheFile) {
  auto doc = NewDocument();
  AddSquare(*doc, true);
  maEdge* e = doc->GetEdgePool().GetAt(0);
  e->innerQueue.push_back({0.5f, 0.0f, 0.1f});
  e->innerCount = 1;
  Bytes good = Save(*doc);
  ASSERT_NO_THROW(Load(good));
  const std::size_t inner = kAreas + 2 * 14;  // the inner nodes follow the area records
  for (float bad : {kNaN, kInf, 3e9f}) {
    Bytes b = good;
    Poke<float>(b, inner + 4, bad);
    try {
      Load(b);
      ADD_FAILURE() << bad << " accepted";
    } catch (const ArchiveException& e) {
      // Said as what is wrong with which record, not as a file handle's fault.
      EXPECT_EQ(e.cause, ArchiveException::badIndex);
      EXPECT_EQ(e.fileName, kPath);
      EXPECT_EQ(e.detail, "Edge record 0: its inner node at byte " + std::to_string(inner) + " lies outside the model's range.");
      EXPECT_EQ(std::string(e.what()).find("file handle"), std::string::npos) << e.what();
    }
  }
}

// Object numbers at the end of the 32-bit range are not taken: no overflow, and every record
// keeps a distinct positive number with room for more.
TEST_F(HostileModelFile, ObjectNumbersThatLeaveNoRoomAreNotTaken) {
  auto doc = NewDocument();
  AddSquare(*doc, false);
  // The first node claims the largest number there is.
  maNode* claimer = doc->GetNodePool().GetAt(0);
  doc->Attributes().RekeyEntity(claimer, nullptr);
  claimer->id = kIntMax;
  doc->Attributes().RekeyEntity(nullptr, claimer);
  auto loaded = Load(Save(*doc));
  const AttributableModel& store = loaded->Attributes();
  EXPECT_GT(store.NextId(), 0);
  std::set<std::int32_t> ids;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(loaded->GetNodePool()); n; n = nc.Next()) {
    EXPECT_GT(n->id, 0);
    EXPECT_LT(n->id, store.NextId());
    ids.insert(n->id);
  }
  EXPECT_EQ(ids.size(), 4u);
  maNode* fresh = loaded->GetNodePool().Alloc();
  loaded->Attributes().RegisterEntity(fresh, 0);
  EXPECT_GT(fresh->id, 0);
  EXPECT_FALSE(ids.count(fresh->id));
}

// ---- copy-set streams ---------------------------------------------------------------------

/// Two nodes and the edge between them, as a stream.
CopySetData OneEdge(float x0, float y0, float x1, float y1) {
  CopySetData set;
  set.maxId = 3;
  CopySetNode a, b;
  a.id = 1;
  a.x = x0;
  a.y = y0;
  a.tipIndex = 0;
  b.id = 2;
  b.x = x1;
  b.y = y1;
  b.tipIndex = 1;
  set.nodes = {a, b};
  CopySetEdge e;
  e.id = 3;
  e.flags = kCopySetFirstNodeMark | kCopySetSecondNodeMark;
  e.firstNodeIndex = 0;
  e.secondNodeIndex = 1;
  set.edges = {e};
  return set;
}

/// The set written into the file, which is left at its start.
void WriteStream(MemFile& file, const CopySetData& set) {
  WriteCopySet(file, set);
  file.SeekToBegin();
}

TEST(HostileCopySet, NumbersOutsideTheModelRangeRefuseTheStream) {
  struct Case {
    const char* what;
    void (*damage)(CopySetData&);
  } cases[] = {
      {"node far below with a NaN radius",
       [](CopySetData& s) {
         s.nodes[1].y = -5.6e20f;
         s.edges[0].radius = kNaN;
       }},
      {"node x NaN", [](CopySetData& s) { s.nodes[0].x = kNaN; }},
      {"node y infinite", [](CopySetData& s) { s.nodes[0].y = kInf; }},
      {"node beyond the range", [](CopySetData& s) { s.nodes[1].x = 2e9f; }},
      {"spacing NaN", [](CopySetData& s) { s.nodes[0].spacing = kNaN; }},
      {"radius infinite", [](CopySetData& s) { s.edges[0].radius = kInf; }},
      {"centre NaN", [](CopySetData& s) { s.edges[0].cy = kNaN; }},
  };
  for (const Case& c : cases) {
    CopySetData set = OneEdge(0, 0, 1, 0);
    c.damage(set);
    MemFile file;
    WriteStream(file, set);
    CopySetData read = OneEdge(5, 5, 6, 6);
    const CopySetData before = read;
    EXPECT_THROW(ReadCopySet(file, read), FileException) << c.what;
    EXPECT_EQ(read, before) << c.what;
  }
}

// A zero-length text is the common case of every stream (no label, no levels).
TEST(HostileCopySet, EmptyTextsReadAsEmpty) {
  MemFile file;
  WriteCountedText(file, u"");
  WriteCountedText(file, u"ab");
  file.SeekToBegin();
  EXPECT_EQ(ReadCountedText(file), u"");
  EXPECT_EQ(ReadCountedText(file), u"ab");
}

class HostilePaste : public ::testing::Test {
protected:
  HostilePaste() {
    doc = NewDocument();
    maArea* outside = doc->GetAreaPool().Alloc();
    outside->label = -1;
    // A unit square with one arc side, drawn as the user draws.
    doc->DoOperation(std::make_unique<AddEdgeOperation>(), AutomationContext());
    ModelInsertion insertion(*doc);
    const V2D<float> corners[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    maNode* nodes[4];
    for (int i = 0; i < 4; ++i) nodes[i] = insertion.FindOrAddNode(corners[i], doc->StoredTolerance(), AutomationContext());
    for (int i = 0; i < 4; ++i)
      insertion.InsertEdge(nodes[i], nodes[(i + 1) % 4], i == 2 ? std::numbers::pi / 2 : 0.0, doc->StoredTolerance());
    doc->EndOperation();
  }

  void Paste(MemFile& stream) {
    CopyOperator paste(CopyTransform{}, 1, *doc, doc->GetTolerance(), AutomationContext());
    paste.Read(stream);
    doc->DoOperation(std::make_unique<PasteOperation>(doc.get()), AutomationContext());
    paste.Relink();
    paste.Run();
    doc->EndOperation();
  }

  std::unique_ptr<CModelDocImpl> doc;
};

// Edges pasted from far away make the tolerance wider than the whole square: every crossing
// lies on every edge. The insertion cuts each crossing once, instead of dividing every half
// again with each crossing (which doubled the edges with every pasted edge).
TEST_F(HostilePaste, EdgesFromFarAwayDoNotMultiplyTheModel) {
  CopySetData set;
  set.maxId = 20;
  const float xy[][2] = {{-6.75e8f, 0}, {1, 1e-39f}, {-4, -4096}, {0, 1}, {3, -2}, {-1, 5}};
  for (int i = 0; i < 6; ++i) {
    CopySetNode n;
    n.id = 1 + i;
    n.x = xy[i][0];
    n.y = xy[i][1];
    n.tipIndex = -1;
    set.nodes.push_back(n);
  }
  for (int i = 0; i < 6; ++i) {
    CopySetEdge e;
    e.id = 10 + i;
    e.flags = kCopySetFirstNodeMark | kCopySetSecondNodeMark;
    e.firstNodeIndex = i;
    e.secondNodeIndex = (i + 1) % 6;
    set.edges.push_back(e);
  }
  MemFile stream;
  WriteStream(stream, set);
  Paste(stream);
  EXPECT_LT(doc->GetEdgePool().GetCount(), 100);
}

TEST_F(HostilePaste, AnObjectNumberAtTheEndOfTheRangeIsNotTaken) {
  CopySetData set = OneEdge(3, 0, 4, 0);
  set.nodes[0].id = kIntMax;
  set.edges[0].id = 0;
  set.maxId = kIntMax;
  MemFile stream;
  WriteStream(stream, set);
  Paste(stream);
  const AttributableModel& store = doc->Attributes();
  EXPECT_GT(store.NextId(), 0);
  std::set<std::int32_t> ids;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc->GetNodePool()); n; n = nc.Next()) {
    if (!IsVisibleNode(n)) continue;
    EXPECT_GT(n->id, 0);
    EXPECT_TRUE(ids.insert(n->id).second) << "number " << n->id << " twice";
  }
  EXPECT_EQ(ids.size(), 6u);
  maNode* fresh = doc->GetNodePool().Alloc();
  doc->Attributes().RegisterEntity(fresh, 0);
  EXPECT_GT(fresh->id, 0);
  EXPECT_FALSE(ids.count(fresh->id));
}

}  // namespace

namespace {

// A point area's start is its node: a file that says the point area is meshed must not make
// the reader walk the node as the tip of a loop. The mesh is dropped with the warning.
TEST_F(HostileModelFile, AMeshedPointAreaIsDropped) {
  auto doc = NewDocument();
  maArea* outer = doc->GetAreaPool().Alloc();
  outer->label = -1;
  maNode* lone = doc->GetNodePool().Alloc();
  lone->x = 3;
  lone->label = -1;
  maArea* point = doc->GetAreaPool().Alloc();
  point->label = -1;
  point->flags |= kAreaPoint | kAreaNoInterior;
  point->start = lone;
  point->container = outer;
  outer->InsertBefore(point);
  lone->first = point;
  lone->flags |= kNodeIsolated;
  NumberUnnumberedEntities(*doc);
  const Bytes good = Save(*doc);
  const std::size_t pointArea = 64 + 18 + 14;  // header, one node, the outer area
  Bytes b = good;
  Poke<std::uint16_t>(b, pointArea, 0x0004 | 0x0008);  // a point area that says it is meshed
  std::unique_ptr<CModelDocImpl> loaded;
  ASSERT_NO_THROW(loaded = Load(b));
  EXPECT_TRUE(loaded->GetAreaPool().GetAt(1)->IsPoint());
  EXPECT_FALSE(loaded->GetAreaPool().GetAt(1)->IsMeshed());
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(prompts.Asked()[0].text.find("damaged"), std::string::npos);
}

}  // namespace
