// The copy-set stream byte by byte: a fixture laid out by hand, its exact round trip, the
// meaningless bytes, and streams that are short or malformed (refused whole, nothing changed);
// then a copy set collected from a model, through the stream and back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "model/document/document_pools.h"
#include "model/edit/closure_marks.h"
#include "model/edit/copy_set_stream.h"
#include "model/edit/copy_set_stream_operator.h"
#include "model/edit/labels_ops.h"
#include "model/edit/selection_ops.h"
#include "model/attributes/level_table.h"
#include "model/tests/topology_fixture.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "testing/bytes.h"

namespace {

using namespace ModelSpace;
using kv::base::FileException;
using kv::base::MemFile;

/// Little-endian bytes of a fixture, with the copy set's record shapes.
struct Bytes : kv::test::BasicLittleEndianBytes<Bytes> {
  /// Record header: flag word, stamp, 12 bytes.
  Bytes& Header(std::uint16_t flags, std::uint16_t stamp) { return U16(flags).U16(stamp).Zeros(12); }
  /// Label record: 16 bytes, name zero-padded to 17 bytes, 7 bytes.
  Bytes& Label(const char* name) {
    // The gaps are filled with zeros, so a fixture can match written output only if the writer
    // zeroes them too. "Steel" takes 16 + 5 + 12 + 7 = 40 bytes. A name must not exceed 17
    // characters, because 17 - n is unsigned and would wrap round.
    Zeros(16);
    std::size_t n = std::strlen(name);
    b.insert(b.end(), name, name + n);
    return Zeros(17 - n).Zeros(7);
  }
  using BasicLittleEndianBytes::Text;
  // The count is in UTF-16 code units, not bytes, and no terminator follows: u"0;1" gives 4 + 3 *
  // 2 = 10 bytes.
  Bytes& Text(const std::u16string& t) {
    I32(static_cast<std::int32_t>(t.size()));
    for (char16_t c : t) U16(c);
    return *this;
  }
};

/// Two nodes joined by one edge, with labels, level texts and a 16-character name.
CopySetData SampleSet() {
  CopySetData s;
  s.maxId = 12;
  s.unitValue = 1000.0;
  CopySetNode a;
  a.id = 7;
  a.flags = 0x0406;
  a.stamp = 3;
  a.x = 1.5f;
  a.y = -2.0f;
  a.spacing = 0.25f;
  // Tip ordinals count two per edge: 2 * edge for its first node's end, 2 * edge + 1 for its
  // second. With the single edge here, node 0 has tip 0 and node 1 has tip 1.
  a.tipIndex = 0;
  a.label = "Steel";
  a.heights = u"0;1";
  CopySetNode b;
  b.id = 9;
  b.flags = 0x0002;
  b.x = 4.0f;
  b.y = 0.125f;
  b.tipIndex = 1;
  CopySetEdge e;
  e.id = 12;
  // The two end marks together are 0x3000, which makes the 0x7002 of the byte fixture. The reader
  // refuses an edge that lacks either mark.
  e.flags = 0x0002 | kCopySetFirstNodeMark | kCopySetSecondNodeMark | 0x4000;
  e.radius = 2.5f;
  e.cx = 2.75f;
  e.cy = -1.0f;
  e.firstNodeIndex = 0;
  e.secondNodeIndex = 1;
  e.area0Label = "Air";
  // Sixteen characters is the longest name that survives the stream, so this one shows that a full
  // name is not cut. Area 1's texts are expected back although bit 0x8000 is clear in the flags.
  e.area1Label = "ABCDEFGHIJKLMNOP";
  e.area0Heights = u"h";
  e.area1Heights = u"\u00e9\u20ac";
  s.nodes = {a, b};
  s.edges = {e};
  return s;
}

/// SampleSet as the stream lays it out.
Bytes SampleBytes() {
  Bytes x;
  // The head takes 4 + 4 + 4 + 8 = 20 bytes: node count, edge count, highest id, unit value. Marks
  // note the offset of the field that follows them, so that tests can overwrite it later.
  x.Mark("nodeCount").I32(2).Mark("edgeCount").I32(1).I32(12).F64(1000.0);
  x.I32(7).Header(0x0406, 3).F32(1.5f).F32(-2.0f).F32(0.25f).Mark("tip0").I32(0).Label("Steel");
  x.Mark("heights0").Text(u"0;1");
  x.I32(9).Header(0x0002, 0).F32(4.0f).F32(0.125f).F32(0.0f).Mark("tip1").I32(1).Label("").Text(u"");
  x.I32(12).Mark("edgeFlags").Header(0x7002, 0).F32(2.5f).F32(2.75f).F32(-1.0f);
  x.Mark("first").I32(0).Mark("second").I32(1);
  // Labels and then level texts run in the order area 0, edge, area 1. The sample's edge has
  // neither, so the middle one of each three is empty but still takes its place: 40 bytes for the
  // label, 4 for the text.
  x.Label("Air").Label("").Label("ABCDEFGHIJKLMNOP");
  x.Text(u"h").Mark("edgeHeights").Text(u"").Text(u"\u00e9\u20ac");
  return x;
}

// The bytes are copied into a vector because the file ends with this function.
std::vector<std::uint8_t> Written(const CopySetData& s) {
  MemFile f;
  WriteCopySet(f, s);
  auto d = f.Data();
  return {d.begin(), d.end()};
}

// Taken by value, so that the buffer outlives the file object that reads from it.
CopySetData ReadBytes(std::vector<std::uint8_t> bytes) {
  MemFile f(bytes.data(), bytes.size());
  CopySetData s;
  ReadCopySet(f, s);
  return s;
}

TEST(CopySetStream, WritesTheLayoutByteForByteAndReadsItBack) {
  const Bytes fixture = SampleBytes();
  // Comparing with bytes laid out by hand catches a layout error that writer and reader share,
  // which a round trip alone would let through.
  EXPECT_EQ(Written(SampleSet()), fixture.b);

  const CopySetData read = ReadBytes(fixture.b);
  EXPECT_EQ(read, SampleSet());
  EXPECT_EQ(Written(read), fixture.b);
}

TEST(CopySetStream, EmptySetIsTwentyBytes) {
  CopySetData empty;
  empty.maxId = 5;
  Bytes x;
  // The 1.0 is the unit value of a default-constructed set, which the test never assigns.
  x.I32(0).I32(0).I32(5).F64(1.0);
  EXPECT_EQ(Written(empty), x.b);
  EXPECT_EQ(ReadBytes(x.b), empty);
}

TEST(CopySetStream, ReaderSkipsBytesWithoutMeaningAndWriterCutsLongNames) {
  Bytes x = SampleBytes();
  // Node 0: the 12 spare header bytes, the label's header and spare bytes, and an unterminated
  // 17th name byte.
  const std::size_t node0 = x.at.at("nodeCount") + 20;
  // The record starts with the id (4), flags (2) and stamp (2), so its spare bytes are 8 to 19. In
  // the label, bytes 0 to 15 come before the name and 33 to 39 after its 17 bytes.
  for (std::size_t i = node0 + 8; i < node0 + 20; ++i) x.b[i] = 0xAB;
  const std::size_t label0 = x.at.at("tip0") + 4;
  for (std::size_t i = 0; i < 16; ++i) x.b[label0 + i] = 0xCD;
  for (std::size_t i = 33; i < 40; ++i) x.b[label0 + i] = 0xEF;
  EXPECT_EQ(ReadBytes(x.b), SampleSet());

  CopySetData s = SampleSet();
  // Nineteen characters go in and the first sixteen come back.
  s.nodes[0].label = "ABCDEFGHIJKLMNOPQRS";
  const CopySetData back = ReadBytes(Written(s));
  EXPECT_EQ(back.nodes[0].label, "ABCDEFGHIJKLMNOP");
}

TEST(CopySetStream, CountedTextOfLengthZeroIsItsLengthOnly) {
  MemFile f;
  WriteCountedText(f, u"");
  EXPECT_EQ(f.GetLength(), 4u);
  f.SeekToBegin();
  EXPECT_EQ(ReadCountedText(f), u"");
}

/// A stream that the reader must refuse: end-of-file exception with the path, set unchanged.
/// detail: what the refusal's detail begins with (empty: any).
void ExpectRefused(std::vector<std::uint8_t> bytes, const std::string& what, const std::string& detail = {}) {
  SCOPED_TRACE(what);
  MemFile f(bytes.data(), bytes.size());
  f.SetFilePath("clipboard.copyset");
  CopySetData set = SampleSet();
  // The set starts out almost equal to what the stream holds, so a reader that stored the head
  // before failing could go unnoticed. With 99 against the stream's 12, it shows.
  set.maxId = 99;
  const CopySetData before = set;
  try {
    ReadCopySet(f, set);
    ADD_FAILURE() << "stream accepted";
  } catch (const FileException& e) {
    // Malformed values are reported with the same cause as a short stream; the detail text is what
    // tells them apart.
    EXPECT_EQ(e.cause, FileException::endOfFile);
    EXPECT_EQ(e.fileName, "clipboard.copyset");
    EXPECT_EQ(e.detail.substr(0, detail.size()), detail) << e.what();
  }
  EXPECT_EQ(set, before);
}

TEST(CopySetStream, StreamCutAtEveryByteIsRefused) {
  const Bytes x = SampleBytes();
  // The sample is 20 + 86 + 80 + 178 = 364 bytes, so the cuts run from 0 to 363. The full length
  // is left out because that stream is valid.
  for (std::size_t n = 0; n < x.b.size(); ++n)
    ExpectRefused({x.b.begin(), x.b.begin() + static_cast<std::ptrdiff_t>(n)}, "cut at " + std::to_string(n));
}

TEST(CopySetStream, MalformedStreamsAreRefusedWhole) {
  struct Case {
    const char* what;
    const char* mark;
    std::int32_t value;
    const char* detail;  ///< how the refusal's detail begins
  };
  // Each value is just outside what the sample allows, or far outside. One edge gives tips 0 and
  // 1, so 2 is the first bad tip; two nodes make 2 the first bad node ordinal. A text length of
  // 0x7FFFFFFF would need 4294967294 bytes.
  const Case cases[] = {
      {"negative text length", "heights0", -1, "The text at byte"},
      {"text length beyond the bytes left", "heights0", 0x7FFFFFFF, "The text at byte"},
      {"negative edge heights length", "edgeHeights", -2, "The text at byte"},
      {"huge node count", "nodeCount", 0x7FFFFFFF, "Its head counts 2147483647 nodes"},
      {"negative node count", "nodeCount", -1, "Its head counts -1 nodes"},
      {"huge edge count", "edgeCount", 0x40000000, "Its head counts"},
      {"negative edge count", "edgeCount", -3, "Its head counts"},
      {"tip ordinal past the edges", "tip0", 2, "Node record 0 names the tip 2"},
      {"tip ordinal below -1", "tip1", -2, "Node record 1 names the tip -2"},
      {"first node ordinal past the nodes", "first", 2, "Edge record 0 does not name both"},
      {"second node ordinal negative", "second", -1, "Edge record 0 does not name both"},
  };
  for (const Case& c : cases) {
    Bytes x = SampleBytes();
    // Overwriting four bytes in place keeps the stream's length, so the refusal must come from the
    // value and not from missing data.
    x.SetI32(c.mark, c.value);
    ExpectRefused(x.b, c.what, c.detail);
  }

  // Edges that do not name both end nodes.
  for (std::uint16_t flags : {std::uint16_t{0x4002 | kCopySetFirstNodeMark}, std::uint16_t{0x0002 | kCopySetSecondNodeMark},
                              std::uint16_t{0x0002}}) {
    Bytes x = SampleBytes();
    // The node ordinals stay valid here, so the missing end marks alone must cause the refusal.
    x.SetU16("edgeFlags", flags);
    ExpectRefused(x.b, "edge flags " + std::to_string(flags));
  }
}

TEST(CopySetStream, ReadsFromThePositionAndLeavesWhatFollows) {
  Bytes x;
  x.Put(0xDEADBEEF, 4);
  const Bytes sample = SampleBytes();
  x.b.insert(x.b.end(), sample.b.begin(), sample.b.end());
  x.Put(0x55, 1);
  MemFile f(x.b.data(), x.b.size());
  f.Seek(4, MemFile::begin);
  CopySetData s;
  ReadCopySet(f, s);
  EXPECT_EQ(s, SampleSet());
  // The reader finds its end from the counts in the stream, not from the file's length, so the
  // trailing byte stays unread.
  EXPECT_EQ(f.BytesLeft(), 1u);
}

}  // namespace

namespace model_test {
namespace {

using namespace ModelSpace;

class CopySetOperatorTest : public TopologyTest {};

TEST_F(CopySetOperatorTest, CollectedCopySetTravelsThroughTheStream) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  Edge(1, 1, 0, 1, 1.0);
  Edge(0, 1, 0, 0);
  maArea* square = nullptr;
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a)) square = a;
  ASSERT_NE(square, nullptr);
  maNode* pin = NodeAt(0, 0);
  maEdge* wire = pin->FirstTip()->edge;
  LevelTable table;
  LevelEntry top;
  top.height = 0.5;
  top.levelText = "top";
  table.insert(top);
  Run(3, [&] {
    square->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "iron")));
    wire->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "wire")));
    pin->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "pin")));
  });
  doc->WriteLevelText(wire, FormatLevelTable(table));
  doc->WriteLevelText(pin, FormatLevelTable(table));
  SetAreaSelected(*doc, square, true, viewContext);

  MemFile file;
  doc->DoOperation(std::make_unique<TagOperation>(4, false), viewContext);
  CopyOperator op(CopyTransform{}, 1, *doc, doc->GetTolerance(), viewContext);
  // Only the area was selected. The closure is marked before collecting, and the set then holds
  // the four edges and four nodes around the area as well. Both the stream and the comparison set
  // are taken while the operation is open.
  SelectionClosure(*doc, viewContext).Mark();
  op.CollectSelected();
  WriteCopySet(file, op, *doc);
  const CopySetData collected = CopySetOf(op, 1.0 / doc->UnitFactor());
  doc->EndOperation();

  file.SeekToBegin();
  CopySetData back;
  ReadCopySet(file, back);
  EXPECT_EQ(back, collected);
  EXPECT_EQ(back.unitValue, 1.0 / doc->UnitFactor());
  EXPECT_EQ(back.maxId, op.MaxId());
  ASSERT_EQ(back.nodes.size(), 4u);
  ASSERT_EQ(back.edges.size(), 4u);
  const auto written = file.Data();
  MemFile again;
  WriteCopySet(again, back);
  // Both ends of both ranges are passed, so a difference in length fails too.
  EXPECT_TRUE(std::equal(written.begin(), written.end(), again.Data().begin(), again.Data().end()));

  // Ordinals name the same items as the operator's indices; positions, labels and texts travel.
  const std::u16string levels = doc->ReadLevelText(pin);
  // Without this check, the comparisons of level texts below would also pass if every text were
  // empty.
  ASSERT_FALSE(levels.empty());
  int irons = 0;
  for (std::size_t i = 0; i < back.edges.size(); ++i) {
    const CopySetEdge& e = back.edges[i];
    const CopyOperator::CopiedEdge& c = op.Edges()[i];
    EXPECT_EQ(e.flags & 0x3000, 0x3000);
    EXPECT_EQ(e.firstNodeIndex, c.firstNodeIndex);
    EXPECT_EQ(e.secondNodeIndex, c.secondNodeIndex);
    EXPECT_EQ(e.radius, c.image.radius);
    const CopySetNode& first = back.nodes[static_cast<std::size_t>(e.firstNodeIndex)];
    EXPECT_EQ(first.x, c.image.FirstNode()->x);
    EXPECT_EQ(first.y, c.image.FirstNode()->y);
    // Bits 0x4000 and 0x8000 go with area 0 and area 1. The square lies on one side of each of its
    // four edges, hence four hits in total.
    if ((e.flags & 0x4000) && e.area0Label == "iron") ++irons;
    if ((e.flags & 0x8000) && e.area1Label == "iron") ++irons;
    if (e.edgeLabel == "wire") {
      EXPECT_EQ(e.edgeHeights, levels);
    }
  }
  EXPECT_EQ(irons, 4);
  int pins = 0;
  for (const CopySetNode& n : back.nodes) {
    // A negative ordinal must stop here: -1 / 2 is 0 and -1 % 2 is not 0, so it would pass for the
    // second end of edge 0.
    ASSERT_GE(n.tipIndex, 0);
    // Undoes the tip numbering: ordinal 5 is edge 2, and being odd, its second node. That node
    // must be the one whose record names the tip.
    const CopySetEdge& leaving = back.edges[static_cast<std::size_t>(n.tipIndex / 2)];
    const std::int32_t self = static_cast<std::int32_t>(&n - back.nodes.data());
    EXPECT_EQ(n.tipIndex % 2 == 0 ? leaving.firstNodeIndex : leaving.secondNodeIndex, self);
    if (n.label == "pin") {
      ++pins;
      EXPECT_EQ(n.heights, levels);
      EXPECT_EQ(n.x, 0.0f);
      EXPECT_EQ(n.y, 0.0f);
    }
  }
  EXPECT_EQ(pins, 1);
}

TEST_F(CopySetOperatorTest, PastedStreamIsPlacedByAFreshOperator) {
  Edge(0, 0, 1, 0);
  Edge(1, 0, 1, 1);
  Edge(1, 1, 0, 1, 1.0);
  Edge(0, 1, 0, 0);
  maNode* pin = NodeAt(0, 0);
  Run(3, [&] { pin->SetLabel(static_cast<std::int16_t>(FindOrAddLabel(*doc, "pin"))); });
  CMaAreaPool::Cursor ac;
  for (maArea* a = ac.First(doc->GetAreaPool()); a; a = ac.Next())
    if (IsAnnouncedArea(a)) SetAreaSelected(*doc, a, true, viewContext);

  kv::base::MemFile clipboard;
  doc->DoOperation(std::make_unique<TagOperation>(4, false), viewContext);
  {
    // This operator is gone before the paste begins, so the pasted set can come only from the
    // clipboard stream.
    CopyOperator copy(CopyTransform{}, 1, *doc, doc->GetTolerance(), viewContext);
    SelectionClosure(*doc, viewContext).Mark();
    copy.CollectSelected();
    copy.Write(clipboard);
  }
  doc->EndOperation();
  DeselectAll(*doc, viewContext);
  const int nodesBefore = Nodes(), edgesBefore = Edges();

  CopyTransform shift;
  shift.vx = 3;
  CopyOperator paste(shift, 1, *doc, doc->GetTolerance(), viewContext);
  // A damaged stream is refused whole and leaves the operator's set as it was.
  kv::base::MemFile damaged;
  const auto bytes = clipboard.Data();
  // Half of the stream cuts it off within the records. The same operator reads the whole stream
  // afterwards, which shows that a refusal leaves it usable.
  damaged.Write(bytes.data(), bytes.size() / 2);
  damaged.SeekToBegin();
  EXPECT_THROW(paste.Read(damaged), kv::base::FileException);
  EXPECT_TRUE(paste.Nodes().empty());

  // Writing left the position at the end, and the reader starts wherever the file stands.
  clipboard.SeekToBegin();
  paste.Read(clipboard);
  ASSERT_EQ(paste.Nodes().size(), 4u);
  ASSERT_EQ(paste.Edges().size(), 4u);
  doc->DoOperation(std::make_unique<TagOperation>(5, false), viewContext);
  // Relink comes after Read and before Run, and both run inside the open operation; the read
  // itself is done before it opens.
  paste.Relink();
  paste.Run();
  doc->EndOperation();
  // The original square spans x from 0 to 1 and the copy from 3 to 4, so no node or edge coincides
  // and the full four of each are added.
  EXPECT_EQ(Nodes(), nodesBefore + 4);
  EXPECT_EQ(Edges(), edgesBefore + 4);
  for (auto [x, y] : {std::pair{3.0f, 0.0f}, {4.0f, 0.0f}, {4.0f, 1.0f}, {3.0f, 1.0f}})
    EXPECT_NE(NodeAt(x, y), nullptr) << x << "," << y;
  // Stops the test before the label lookup would be given a null node.
  ASSERT_NE(NodeAt(3, 0), nullptr);
  EXPECT_STREQ(GetNodeLabelName(*doc, NodeAt(3, 0)), "pin");
}

}  // namespace
}  // namespace model_test
