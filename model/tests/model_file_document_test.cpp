// Saving and loading a 2D model document through its model file: the empty model, byte-equal
// round trips, the narrow and wide forms, length units, the square extent, meshes, dropped
// labels, refused saves, and damaged files that are reported without a hang.

#include <gtest/gtest.h>

#include <functional>

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "model/document/model_doc.h"
#include "model/file/model_file.h"
#include "model/records/area_cache.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "kit/format/length_units.h"
#include "model/tests/mesh_services.h"
#include "testing/temp_folder.h"

namespace {

using namespace ModelSpace;
using kv::base::ArchiveException;
using kv::base::FileException;
using kv::base::MemFile;
using Bytes = std::vector<std::uint8_t>;

// Only a name: the in-memory files carry it, and the tests expect to find it again in the
// exceptions and prompts of a failed load.
const char* kPath = "/models/square.mod";

// The unique_ptr owns the document, hence autoDelete is off. The document itself is registered as
// entity 0, which gives a saved file its object-number entry of kind -1.
std::unique_ptr<CModelDocImpl> NewDocument() {
  auto doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  doc->autoDelete = false;
  doc->Attributes().RegisterEntity(doc->AsAttributableEntity(), 0);
  return doc;
}

/// An outer area with no boundary, as a new model has.
maArea* AddEmptyArea(CModelDocImpl& doc) {
  // -1 means no label; 0 would name the first label of the pool.
  maArea* a = doc.GetAreaPool().Alloc();
  a->label = -1;
  return a;
}

/// A closed polygon of n nodes on a circle of radius r: edge i runs from node i to node i + 1,
/// area 0 lies outside (clockwise loop), area 1 inside. Returns the inner area.
maArea* AddPolygon(CModelDocImpl& doc, int n, double r, bool fixedEdges = false) {
  // With n = 4 and r = 1 the nodes lie at (1,0), (0,1), (-1,0) and (0,-1), apart from rounding, so
  // the "square" stands on a corner. Nodes, edges and areas are taken from the pools in order, and
  // tests rely on the resulting ordinals.
  std::vector<maNode*> nodes;
  std::vector<maEdge*> edges;
  for (int i = 0; i < n; ++i) {
    maNode* p = doc.GetNodePool().Alloc();
    const double a = 2 * std::numbers::pi * i / n;
    p->x = static_cast<float>(r * std::cos(a));
    p->y = static_cast<float>(r * std::sin(a));
    p->label = -1;
    nodes.push_back(p);
  }
  for (int i = 0; i < n; ++i) {
    maEdge* e = doc.GetEdgePool().Alloc();
    e->label = -1;
    // A tip holds the node at its far end: tip 0 of edge i leads to node i + 1, tip 1 back to node
    // i. The remainder makes the last edge end at node 0 and so closes the polygon.
    e->tips[1].node = nodes[static_cast<std::size_t>(i)];
    e->tips[0].node = nodes[static_cast<std::size_t>((i + 1) % n)];
    // Fixed with a count of 0, an edge has no inner mesh nodes, so a boundary built from it has
    // one node per corner.
    if (fixedEdges) {
      e->innerCount = 0;
      e->flags |= kEdgeFixed;
    }
    edges.push_back(e);
  }
  // Links the two tips that leave node i into a ring: tip 0 of edge i and tip 1 of the edge before
  // it. For i = 0 and n = 4 that is edge (0 + 4 - 1) % 4 = 3; adding n keeps the index from going
  // negative.
  for (int i = 0; i < n; ++i) {
    maEdge* e = edges[static_cast<std::size_t>(i)];
    maEdge* before = edges[static_cast<std::size_t>((i + n - 1) % n)];
    e->tips[0].next = &before->tips[1];
    before->tips[1].next = &e->tips[0];
    nodes[static_cast<std::size_t>(i)]->first = &e->tips[0];
  }
  // The outside area is made first and gets ordinal 0, the inside gets 1. BindLoop comes after the
  // start tip and the node rings are set, since these describe the loop that it binds.
  maArea* outer = AddEmptyArea(doc);
  outer->start = &edges[0]->tips[1];
  outer->BindLoop();
  maArea* inner = AddEmptyArea(doc);
  inner->start = &edges[0]->tips[0];
  inner->BindLoop();
  // A document numbers its records for the attributes as they are made.
  NumberUnnumberedEntities(doc);
  return inner;
}

// Writes the document to memory and returns a copy of the bytes. The document may change on the
// way: labels without a use flag are freed. The stamp reaches the file only if the document is
// modified; an unmodified one keeps the stamp it has.
Bytes Save(CModelDocImpl& doc, std::int32_t stamp = 1000) {
  MemFile file;
  file.SetFilePath(kPath);
  ModelOwnFormatWriter(doc, file, stamp).Write();
  const auto d = file.Data();
  return Bytes(d.begin(), d.end());
}

// Reads the bytes into a new document, and lets the reader's exceptions through to the caller. The
// modified flag is cleared at the end, so that saving the result again keeps the loaded stamp and
// can be compared byte for byte.
std::unique_ptr<CModelDocImpl> Load(const Bytes& bytes) {
  auto doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  doc->autoDelete = false;
  MemFile file;
  file.Write(bytes.data(), bytes.size());
  // Writing leaves the position at the end; without the rewind the reader would find nothing to
  // read.
  file.SeekToBegin();
  file.SetFilePath(kPath);
  ModelOwnFormatReader(*doc, file).Read();
  doc->SetModifiedFlag(false);
  return doc;
}

/// Position of the first byte that differs, or the common length when one is a prefix.
std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
  std::size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // npos means equal. {1, 2} against {1, 2, 3} gives 2, the common length, so a file that is
  // merely longer still counts as different.
  return i == a.size() && i == b.size() ? std::string::npos : i;
}

// The four characters after "EM", with their leading blank, such as " 300". The bytes must hold at
// least 6.
std::string VersionOf(const Bytes& b) { return std::string(b.begin() + 2, b.begin() + 6); }

template <class T>
void Poke(Bytes& b, std::size_t at, T value) {
  // Copied bytewise because offsets in the file need not be aligned for T. The whole value must
  // lie inside b; callers name T so that the width matches the field and not the literal.
  std::memcpy(b.data() + at, &value, sizeof value);
}
template <class T>
T Peek(const Bytes& b, std::size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// Narrow offsets of the square's records: header 6 + 58, then 4 edges, 4 nodes, 2 areas.
constexpr std::size_t kEdges = 64, kNodes = kEdges + 4 * 22, kAreas = kNodes + 4 * 18;

// Holds the scripted prompts for the length of one test, so Asked() starts empty each time and
// shows just the messages of that test.
class ModelFileDocument : public ::testing::Test {
protected:
  kv::base::ScopedScriptedPrompts prompts;
};

TEST_F(ModelFileDocument, NewEmptyModelIsThe96ByteFile) {
  auto doc = NewDocument();
  AddEmptyArea(*doc);
  const Bytes b = Save(*doc);
  // The 64 header bytes, one area record of 14, and 18 for the object-number table with its single
  // entry.
  ASSERT_EQ(b.size(), 96u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 6), "EM 300");
  EXPECT_EQ(Peek<std::uint16_t>(b, 12), 0u) << "edges";
  EXPECT_EQ(Peek<std::uint16_t>(b, 16), 1u) << "areas";
  EXPECT_EQ(Peek<double>(b, 40), 1.0) << "metres";
  EXPECT_EQ(Peek<std::int32_t>(b, 20), 78) << "labels start after the area record";
  // The area record: no flags, no mesh, no boundary, container and start none.
  EXPECT_EQ(Peek<std::int16_t>(b, 70), -1);
  // The container stands 8 bytes and the start 10 bytes into the area record, which begins at 64.
  EXPECT_EQ(Peek<std::int16_t>(b, 72), -1);
  EXPECT_EQ(Peek<std::int16_t>(b, 74), -1);
  // The object-number table: one entry, the document (kind -1).
  EXPECT_EQ(Peek<std::int32_t>(b, 78), 1);
  EXPECT_EQ(Peek<std::int16_t>(b, 90), -1);

  auto loaded = Load(b);
  EXPECT_EQ(loaded->GetAreaPool().GetCount(), 1);
  EXPECT_EQ(loaded->GetModelSettings()->lengthUnit, 0);
  // Saving what was loaded must give the same bytes, including the entry for the document,
  // although Load registers nothing itself.
  EXPECT_EQ(FirstDifference(Save(*loaded), b), std::string::npos);
}

TEST_F(ModelFileDocument, SaveLoadSaveIsByteEqualAndDropsUnusedLabels) {
  auto doc = NewDocument();
  maArea* inner = AddPolygon(*doc, 4, 2.0);
  // This label takes ordinal 0 and gets no use flag, so the save frees it and the next label moves
  // from 1 to 0.
  maLabel* spare = doc->GetLabelPool().Alloc();
  std::strcpy(spare->name, "Spare");
  maLabel* iron = doc->GetLabelPool().Alloc();
  // Sixteen characters, all of which must come back after loading.
  std::strcpy(iron->name, "IronCoreSixteen!");
  iron->flags |= kLabelUsedByAreas;
  inner->label = 1;
  doc->GetNodePool().GetAt(2)->spacing = 0.25f;
  ModelSpace::CoordinateFormat f = *doc->GetModelSettings();
  f.coordinateSystem = 1;
  f.lengthUnit = 1;
  doc->SetModelSettings(f);

  doc->SetModifiedFlag(true);
  const Bytes first = Save(*doc, 4242);
  EXPECT_EQ(VersionOf(first), " 300");
  EXPECT_EQ(doc->GetLabelPool().GetCount(), 1) << "the unused label is freed";
  // Area records are 14 bytes with the label at 12, so this is the label of the second area: 224 +
  // 14 + 12 = byte 250. It was 1 before the save.
  EXPECT_EQ(Peek<std::int16_t>(first, kAreas + 14 + 12), 0) << "the label ordinal closes the gap";

  auto loaded = Load(first);
  EXPECT_EQ(loaded->GetNodePool().GetCount(), 4);
  EXPECT_EQ(loaded->GetEdgePool().GetCount(), 4);
  EXPECT_EQ(loaded->GetModelSettings()->coordinateSystem, 1);
  EXPECT_EQ(loaded->GetModelSettings()->lengthUnit, 1);
  EXPECT_EQ(std::string(loaded->GetLabelPool().GetAt(0)->name), "IronCoreSixteen!");
  EXPECT_TRUE(loaded->GetLabelPool().GetAt(0)->flags & kLabelUsedByAreas);
  EXPECT_EQ(loaded->GetNodePool().GetAt(2)->spacing, 0.25f);
  maArea* a1 = loaded->GetAreaPool().GetAt(1);
  EXPECT_EQ(a1->label, 0);
  // Beyond the ordinals, the loaded pointers must fit together: the start tip of the area has to
  // name that same area.
  ASSERT_NE(a1->StartTip(), nullptr);
  EXPECT_EQ(a1->StartTip()->area, a1);
  EXPECT_EQ(loaded->GetEdgePool().GetAt(0)->tips[1].node, loaded->GetNodePool().GetAt(0));
  EXPECT_EQ(loaded->timeStamp, 4242);

  // Load cleared the modified flag, so the 9999 passed here is not used and 4242 stays in the
  // file.
  const Bytes second = Save(*loaded, 9999);
  EXPECT_EQ(FirstDifference(second, first), std::string::npos) << "an unchanged document keeps the stamp it was loaded with";
  loaded->SetModifiedFlag(true);
  Bytes third = Save(*loaded, 9999);
  EXPECT_EQ(Peek<std::int32_t>(third, 6), 9999);
  // Putting the old stamp back at byte 6 leaves any other difference visible to the comparison.
  Poke<std::int32_t>(third, 6, 4242);
  EXPECT_EQ(FirstDifference(third, first), std::string::npos) << "equal apart from the stamp";
}

TEST_F(ModelFileDocument, LabelOrdinalsWithoutALabelAreWrittenAsNone) {
  auto doc = NewDocument();
  maArea* area = AddEmptyArea(*doc);
  area->label = 0;  // names no label: the model has none
  const Bytes b = Save(*doc);
  // The only area record starts at 64, and its label is 12 bytes in.
  EXPECT_EQ(Peek<std::int16_t>(b, 64 + 12), -1);
  EXPECT_EQ(Load(b)->GetAreaPool().GetAt(0)->label, -1);
}

TEST_F(ModelFileDocument, ExtentIsStoredSquareFromTheLowerLeftCorner) {
  auto doc = NewDocument();
  AddPolygon(*doc, 4, 1.0);
  // Stretch the square to 4 wide and 2 high.
  for (int i = 0; i < 4; ++i) {
    maNode* n = doc->GetNodePool().GetAt(i);
    n->x *= 2;
  }
  const Bytes b = Save(*doc);
  // After the stretch the model spans x from -2 to 2 and y from -1 to 1. The longer side, 4, is
  // used for both directions from the lower left corner, so the stored top is -1 + 4 = 3 and not
  // 1.
  EXPECT_FLOAT_EQ(Peek<float>(b, 24), -2.0f);
  EXPECT_FLOAT_EQ(Peek<float>(b, 28), -1.0f);
  EXPECT_FLOAT_EQ(Peek<float>(b, 32), 2.0f);
  EXPECT_FLOAT_EQ(Peek<float>(b, 36), 3.0f);
}

TEST_F(ModelFileDocument, ManyEdgesSwitchToTheWideForm) {
  struct Case {
    int edges;
    bool attribute;
    const char* version;
  } cases[] = {{16383, true, " 300"}, {16384, false, " 310"}, {16384, true, " 311"}};
  // 16383 edges still fit the narrow form and one more switches to the wide one. An attribute
  // changes the wide version from " 310" to " 311" but leaves the narrow " 300" as it is.
  for (const Case& c : cases) {
    auto doc = NewDocument();
    AddPolygon(*doc, c.edges, 100.0);
    if (c.attribute)
      doc->Attributes().SetAttributeText(u"Heights", doc->GetNodePool().GetAt(5), u"0;1");
    const Bytes b = Save(*doc);
    EXPECT_EQ(VersionOf(b), c.version);
    auto loaded = Load(b);
    EXPECT_EQ(loaded->GetEdgePool().GetCount(), c.edges);
    // The polygon closes at node 0, so this checks a reference held by the edge with the highest
    // ordinal.
    const maEdge* last = loaded->GetEdgePool().GetAt(c.edges - 1);
    EXPECT_EQ(last->tips[0].node, loaded->GetNodePool().GetAt(0));
    if (c.attribute) {
      EXPECT_EQ(loaded->Attributes().GetAttributeText(u"Heights", loaded->GetNodePool().GetAt(5), u""), u"0;1");
    }
    EXPECT_EQ(FirstDifference(Save(*loaded), b), std::string::npos);
    if (VersionOf(b) == " 310") {
      Bytes newer = b;
      // Only the version text changes; the layout is still that of " 310". 319 is the highest
      // number accepted, as the refusal of 320 in a later test shows.
      std::memcpy(newer.data() + 2, " 319", 4);
      EXPECT_EQ(Load(newer)->GetEdgePool().GetCount(), c.edges) << "read as the wide form";
    }
  }
}

TEST_F(ModelFileDocument, LengthUnitsFromUnitsPerMetre) {
  // Small deviations are accepted: 1000.0005 still counts as 1000. At 1003 the deviation is 0.3
  // percent and no unit matches, which gives -1, as does 0.
  struct Case {
    double unitsPerMetre;
    int unit;
  } cases[] = {{1.0, 0}, {1000.0, 1}, {1000.0005, 1}, {100.0, 2}, {0.001, 3}, {1 / 0.0254, 4},
               {1 / 0.3048, 5}, {1 / 1609.344, 6}, {1 / 1609.0, 6}, {1e6, 7}, {1003.0, -1}, {0.0, -1}};
  for (const Case& c : cases) EXPECT_EQ(LengthUnitOfUnitsPerMetre(c.unitsPerMetre), c.unit) << c.unitsPerMetre;

  auto doc = NewDocument();
  AddEmptyArea(*doc);
  ModelSpace::CoordinateFormat f = *doc->GetModelSettings();
  f.lengthUnit = 6;
  doc->SetModelSettings(f);
  Bytes b = Save(*doc);
  EXPECT_DOUBLE_EQ(Peek<double>(b, 40), 1 / 1609.344);
  // The factor sits at byte 40 as a double. 1609 and 1609.344 metres differ by about 0.02 percent
  // and both load as unit 6.
  Poke<double>(b, 40, 1 / 1609.0);
  EXPECT_EQ(Load(b)->GetModelSettings()->lengthUnit, 6) << "the mile of older files";
  Poke<double>(b, 40, 1003.0);
  EXPECT_EQ(Load(b)->GetModelSettings()->lengthUnit, -1);
}

TEST_F(ModelFileDocument, VersionsAbove319AreRefusedWithThePath) {
  auto doc = NewDocument();
  AddEmptyArea(*doc);
  Bytes b = Save(*doc);
  std::memcpy(b.data() + 2, " 320", 4);
  try {
    Load(b);
    // Reached only when Load returns, that is, when the version was wrongly accepted.
    FAIL();
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.cause, ArchiveException::badIndex);
    EXPECT_EQ(e.fileName, kPath);
  }
}

/// The square with a mesh of its four boundary edges in the inner area.
std::unique_ptr<CModelDocImpl> MeshedSquare() {
  // The order matters: the boundary nodes come first, then the edges between them, then the tips
  // of the nodes, and the area is flagged as meshed once the store is filled. The fixed edges keep
  // it to four nodes and four edges.
  auto doc = NewDocument();
  maArea* inner = AddPolygon(*doc, 4, 1.0, true);
  inner->cache->BuildBoundary(inner->StartTip());
  inner->cache->LinkBoundary();
  inner->cache->AttachBoundaryTips();
  inner->flags |= kAreaMeshed;
  return doc;
}

TEST_F(ModelFileDocument, MeshesRoundTrip) {
  auto doc = MeshedSquare();
  const Bytes b = Save(*doc);
  auto loaded = Load(b);
  maArea* inner = loaded->GetAreaPool().GetAt(1);
  ASSERT_TRUE(inner->IsMeshed());
  EXPECT_EQ(inner->cache->edges.GetCount(), 4);
  EXPECT_EQ(inner->cache->BoundaryNodeCount(), 4);
  for (int k = 0; k < 4; ++k) {
    const miEdge* e = inner->cache->edges.GetAt(k);
    EXPECT_NE(e->tips[0].head, nullptr);
    EXPECT_NE(e->tips[1].head, nullptr);
  }
  // A mesh that the reader rejects is dropped with a prompt, so silence is part of the proof that
  // this one was accepted.
  EXPECT_TRUE(prompts.Asked().empty());
  EXPECT_EQ(FirstDifference(Save(*loaded), b), std::string::npos);
}

TEST_F(ModelFileDocument, AMeshTooLargeForItsReferencesIsNotSaved) {
  auto doc = NewDocument();
  maArea* inner = AddPolygon(*doc, 4, 1.0, true);
  inner->flags |= kAreaMeshed;
  // The <= makes one edge more than the limit. The edges stay unlinked, which does not matter here
  // because the save is refused before a byte is written.
  for (int k = 0; k <= kMaxAreaMeshEdges; ++k) inner->cache->edges.Alloc();
  MemFile file;
  EXPECT_THROW(ModelOwnFormatWriter(*doc, file, 1).Write(), ModelFileLimitError);
  EXPECT_EQ(file.GetLength(), 0u) << "nothing written";
  // Through the document's archive exchange the refusal is also told to the user.
  kv::base::Archive archive(file, kv::base::Archive::store);
  // The direct writer above only throws; this route shows a message that states the limit and then
  // throws as well.
  EXPECT_THROW(SerializeModelDocument(*doc, archive), ModelFileLimitError);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(prompts.Asked()[0].text.find("16383"), std::string::npos);
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST_F(ModelFileDocument, ArchiveExchangeStoresAndLoads) {
  auto doc = NewDocument();
  AddPolygon(*doc, 3, 1.0);
  doc->SetModifiedFlag(true);
  MemFile file;
  file.SetFilePath(kPath);
  {
    // The inner scope ends the storing archive before the file's bytes are looked at and read
    // back.
    kv::base::Archive out(file, kv::base::Archive::store);
    SerializeModelDocument(*doc, out);
  }
  // The document was marked as modified, so the save puts a stamp at byte 6; no stamp is passed in
  // on this route.
  EXPECT_NE(Peek<std::int32_t>(Bytes(file.Data().begin(), file.Data().end()), 6), 0) << "stamped now";
  file.SeekToBegin();
  auto loaded = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  loaded->autoDelete = false;
  kv::base::Archive in(file, kv::base::Archive::load);
  SerializeModelDocument(*loaded, in);
  EXPECT_EQ(loaded->GetEdgePool().GetCount(), 3);
}

TEST_F(ModelFileDocument, DamagedMeshLoadsTheModelWithoutMeshes) {
  Bytes b = Save(*MeshedSquare());
  // The mesh edges follow the area records; their first half's next points far beyond.
  const std::size_t meshEdges = kAreas + 2 * 14;
  // The narrow offset is 224 + 28 = 252. Four mesh edges have only eight halves, so a reference of
  // 100 cannot be resolved.
  Poke<std::int16_t>(b, meshEdges, 100);
  auto loaded = Load(b);
  EXPECT_FALSE(loaded->GetAreaPool().GetAt(1)->IsMeshed());
  // The mesh alone is given up, with one message that names the path; the model's own records
  // still load.
  EXPECT_EQ(loaded->GetEdgePool().GetCount(), 4);
  ASSERT_EQ(prompts.Asked().size(), 1u);
  EXPECT_NE(prompts.Asked()[0].text.find(kPath), std::string::npos);
}

TEST_F(ModelFileDocument, DamagedRecordsAreRefusedWithThePath) {
  auto doc = NewDocument();
  maArea* inner = AddPolygon(*doc, 4, 1.0);
  maLabel* l = doc->GetLabelPool().Alloc();
  l->flags |= kLabelUsedByAreas;
  inner->label = 0;
  const Bytes good = Save(*doc);
  // The undamaged file must load, otherwise the refusals below would prove nothing about the
  // single field that each case changes.
  ASSERT_NO_THROW(Load(good));
  // A case overwrites one 16-bit field. For example, kNodes + 16 is byte 168, the label of node 0,
  // and kAreas + 14 + 8 is byte 246, the container of the second area.
  struct Case {
    const char* what;
    std::size_t at;
    std::int16_t value;
  } cases[] = {
      {"ring that does not close", kEdges + 3 * 22 + 20, 7},
      {"tip reference of a ring into another node's ring", kNodes + 18 * 1 + 10, 0},
      {"label ordinal beyond the labels", kNodes + 16, 5},
      {"label ordinal below -1", kEdges + 16, -7},
      {"loop that leaves its area", kAreas + 14 + 10, 1},
      {"container out of range", kAreas + 14 + 8, 9},
      {"area that contains itself", kAreas + 14 + 8, 1},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    Poke<std::int16_t>(b, c.at, c.value);
    try {
      Load(b);
      // Records the failure and goes on, so one accepted case does not hide the result of the
      // others.
      ADD_FAILURE() << c.what << " accepted";
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.cause, ArchiveException::badIndex) << c.what;
      EXPECT_NE(e.detail.find(" record "), std::string::npos) << c.what << ": " << e.what();
    }
  }
  // The refusal names the path, the record, its offset and what was wrong.
  Bytes b = good;
  Poke<std::int16_t>(b, kNodes + 16, 5);
  try {
    Load(b);
    ADD_FAILURE() << "a label beyond the labels accepted";
  } catch (const ArchiveException& e) {
    EXPECT_EQ(e.fileName, kPath);
    // The offset in the text is where the record starts, byte 152, not the damaged field at 168.
    // The file has one label, so 0 is the only valid ordinal and 5 is refused.
    EXPECT_EQ(e.detail, "Node record 0 (byte " + std::to_string(kNodes) + "): its label 5 is not in the label table.");
    EXPECT_NE(std::string(e.what()).find(kPath), std::string::npos);
    EXPECT_NE(std::string(e.what()).find(e.detail), std::string::npos);
  }
}

TEST_F(ModelFileDocument, EveryTruncationIsReportedOrLoadsWithoutAttributes) {
  auto doc = MeshedSquare();
  doc->Attributes().SetAttributeText(u"Heights", doc->GetNodePool().GetAt(1), u"0;2");
  const Bytes good = Save(*doc);
  // Tries each length from 0 to one byte short of the whole file. A cut must end in a load, an
  // end-of-file error or an archive error; the two errors must name the path.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const Bytes b(good.begin(), good.begin() + static_cast<long>(cut));
    try {
      Load(b);
      // Only a file that ends inside the object-number table loads (without attributes).
      EXPECT_GE(cut, static_cast<std::size_t>(Peek<std::int32_t>(good, 20))) << cut;
    } catch (const FileException& e) {
      EXPECT_EQ(e.cause, FileException::endOfFile) << cut;
      EXPECT_EQ(e.fileName, kPath);
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.fileName, kPath) << cut;
    }
  }
}

// The last attribute group damaged: counts past the end of the file, a file cut inside it, or
// counts that stop short of what was written (bytes left after it) are all refused with the path.
TEST_F(ModelFileDocument, ADamagedLastAttributeGroupIsRefused) {
  auto doc = MeshedSquare();
  doc->Attributes().SetAttributeText(u"Heights", doc->GetNodePool().GetAt(1), u"0;2");
  const Bytes good = Save(*doc);
  // The group's values end the file: count, type 8, the text "0;2", one object (kind, index).
  const std::size_t values = good.size() - 26, objects = good.size() - 10;
  // These checks confirm that the offsets still hit the counts; if the layout changed, the cases
  // below would damage something else.
  ASSERT_EQ(Peek<std::int32_t>(good, values), 1);
  ASSERT_EQ(Peek<std::int32_t>(good, objects), 1);
  constexpr std::size_t kGroupCount = 6 + 48;  // after the signature, narrow form
  ASSERT_EQ(Peek<std::int32_t>(good, kGroupCount), 1);
  // The damage is a function and not an offset with a value, because one case shortens the file
  // instead of changing a field.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
  };
  const Case cases[] = {
      {"value count past the end", [&](Bytes& b) { Poke<std::int32_t>(b, values, 2); }},
      {"object count past the end", [&](Bytes& b) { Poke<std::int32_t>(b, objects, 1000); }},
      {"cut inside the group", [](Bytes& b) { b.resize(b.size() - 3); }},
      {"object count short of the objects", [&](Bytes& b) { Poke<std::int32_t>(b, objects, 0); }},
      {"value count short of the values", [&](Bytes& b) { Poke<std::int32_t>(b, values, 0); }},
      {"header's group count short of the groups", [](Bytes& b) { Poke<std::int32_t>(b, kGroupCount, 0); }},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    c.damage(b);
    try {
      Load(b);
      ADD_FAILURE() << c.what << ": loaded";
    } catch (const FileException& e) {
      EXPECT_EQ(e.fileName, kPath) << c.what;
    } catch (const ArchiveException& e) {
      EXPECT_EQ(e.fileName, kPath) << c.what;
      EXPECT_NE(e.detail.find("attribute block"), std::string::npos) << c.what << ": " << e.detail;
    }
  }
}

TEST_F(ModelFileDocument, SkipBytesAreSkippedByTheModelReader) {
  auto doc = NewDocument();
  AddPolygon(*doc, 3, 1.0);
  Bytes b = Save(*doc);
  // Ten filler bytes go in directly behind the 64-byte header, and the header's field at byte 62
  // announces them.
  b.insert(b.begin() + 64, 10, 0xAB);
  Poke<std::uint16_t>(b, 62, 10);
  // What follows the filler has moved, so the stored offset must move too: 64 + 3 * 22 + 3 * 18 +
  // 2 * 14 = 212 becomes 222.
  Poke<std::int32_t>(b, 20, Peek<std::int32_t>(b, 20) + 10);
  auto loaded = Load(b);
  EXPECT_EQ(loaded->GetEdgePool().GetCount(), 3);
  // Node 0 of the polygon lies at (r, 0), so an x of 1 shows that the records were read from their
  // shifted place.
  EXPECT_FLOAT_EQ(loaded->GetNodePool().GetAt(0)->x, 1.0f);
}

TEST_F(ModelFileDocument, TheSavePreparationJoinsTheCurrentUndoEntry) {
  auto doc = NewDocument();
  doc->DoOperation(std::make_unique<NamedOperation>(7), AutomationContext());
  AddEmptyArea(*doc);
  // This label has no use flag, so the save will free it, which changes the document after its
  // undo entry was closed.
  doc->GetLabelPool().Alloc();
  doc->EndOperation();
  ASSERT_EQ(doc->History().current, 1);
  Save(*doc);
  EXPECT_EQ(doc->GetLabelPool().GetCount(), 0);
  EXPECT_EQ(doc->History().current, 1) << "no entry of its own";
  EXPECT_FALSE(doc->IsRecordingEntry());
  // Undo takes back the entry together with the change made by the save, which leaves neither the
  // area nor the label.
  doc->OnEditUndo();
  EXPECT_EQ(doc->GetAreaPool().GetCount(), 0);
  EXPECT_EQ(doc->GetLabelPool().GetCount(), 0);
  doc->OnEditRedo();
  EXPECT_EQ(doc->GetAreaPool().GetCount(), 1);
  EXPECT_EQ(doc->GetLabelPool().GetCount(), 0) << "redo gives the state after the save's preparation";
}

TEST_F(ModelFileDocument, PointAreasKeepTheirNodeAndUnlinkedNodesAreDropped) {
  auto doc = NewDocument();
  maArea* outer = AddEmptyArea(*doc);
  maNode* lone = doc->GetNodePool().Alloc();
  lone->x = 3;
  lone->label = -1;
  maArea* point = AddEmptyArea(*doc);
  point->flags |= kAreaPoint | kAreaNoInterior;
  // A point area starts at a node instead of a tip, and the node's first link leads back to the
  // area. Both directions are set here, along with the place among the container's inner loops.
  point->start = lone;
  point->container = outer;
  outer->InsertBefore(point);
  lone->first = point;
  lone->flags |= kNodeIsolated;
  maNode* stray = doc->GetNodePool().Alloc();  // no edge and no point area
  stray->label = -1;
  NumberUnnumberedEntities(*doc);
  const Bytes b = Save(*doc);
  auto loaded = Load(b);
  ASSERT_EQ(loaded->GetNodePool().GetCount(), 1) << "the stray node is dropped";
  maArea* p = loaded->GetAreaPool().GetAt(1);
  maNode* n = loaded->GetNodePool().GetAt(0);
  EXPECT_TRUE(p->IsPoint());
  EXPECT_EQ(p->PointNode(), n);
  EXPECT_EQ(p->container, loaded->GetAreaPool().GetAt(0));
  EXPECT_EQ(loaded->GetAreaPool().GetAt(0)->next, p) << "in its container's inner loops";
  EXPECT_EQ(n->PointArea(), p);
  EXPECT_TRUE(n->flags & kNodeIsolated);
  EXPECT_FLOAT_EQ(n->x, 3.0f);
  // A point area without a container is refused.
  Bytes orphan = b;
  // The file still holds both nodes, so the areas begin at 64 + 2 * 18 = 100 and the container of
  // the second one is at 100 + 14 + 8 = 122. The stray node goes when the file is loaded, not when
  // it is saved.
  Poke<std::int16_t>(orphan, 64 + 2 * 18 + 14 + 8, -1);
  EXPECT_THROW(Load(orphan), ArchiveException);
}

TEST_F(ModelFileDocument, SaveAndLoadThroughAPath) {
  auto doc = NewDocument();
  AddPolygon(*doc, 5, 1.0);
  kv::test::TempFolder folder;
  const std::string path = (folder / "model_file_document_test.mod").string();
  std::remove(path.c_str());
  SaveModelFile(*doc, path);
  auto loaded = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  loaded->autoDelete = false;
  LoadModelFile(*loaded, path);
  EXPECT_EQ(loaded->GetNodePool().GetCount(), 5);
  // Saving to a path that already exists must work as well. The file is then removed, so that the
  // load below meets a path with nothing behind it.
  SaveModelFile(*loaded, path);
  std::remove(path.c_str());
  auto missing = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  missing->autoDelete = false;
  EXPECT_THROW(LoadModelFile(*missing, path), FileException);
}

TEST_F(ModelFileDocument, DocumentOpenAndSaveGoThroughTheModelFile) {
  auto doc = NewDocument();
  AddPolygon(*doc, 4, 1.0);
  // A folder of its own: test programs of other build trees may run at the same time.
  kv::test::TempFolder folder;
  const std::string first = (folder / "model_doc_serialize_a.mod").string();
  const std::string second = (folder / "model_doc_serialize_b.mod").string();
  ASSERT_TRUE(doc->OnSaveDocument(first));
  auto opened = std::make_unique<CModelDocImpl>(model_test::MeshServices());
  opened->autoDelete = false;
  ASSERT_TRUE(opened->OnOpenDocument(first));
  EXPECT_EQ(opened->GetNodePool().GetCount(), 4);
  // Opening must leave the document unmodified: the second save then keeps the stamp of the first,
  // without which the two files could differ.
  EXPECT_FALSE(opened->IsModified());
  ASSERT_TRUE(opened->OnSaveDocument(second));
  auto read = [](const std::string& path) {
    kv::base::File file;
    file.Open(path, kv::base::File::modeRead);
    Bytes bytes(static_cast<std::size_t>(file.GetLength()));
    file.Read(bytes.data(), bytes.size());
    return bytes;
  };
  // Compares the files on disk as a whole, so the stamp is covered along with the records.
  EXPECT_EQ(read(first), read(second));
  std::remove(first.c_str());
  std::remove(second.c_str());
}

}  // namespace
