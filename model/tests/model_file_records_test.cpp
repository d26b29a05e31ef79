// The model file's records read and written byte by byte: signature and versions, the narrow
// and wide forms, 16-bit index widening, short files and impossible counts.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "model/file/model_file_records.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "testing/bytes.h"

namespace {

using namespace ModelSpace;
using kv::base::ArchiveException;
using kv::base::FileException;
using kv::base::MemFile;

using Bytes = kv::test::LittleEndianBytes;

/// A narrow header with the given counts, and room for their records after it.
Bytes NarrowHeader(const char* version, std::uint16_t edges, std::uint16_t nodes, std::uint16_t areas,
                   std::uint16_t labels, std::uint16_t skip = 0) {
  Bytes f;
  // Six signature bytes, then 4 + 2 + 4 * 2 + 4 = 18 bytes up to the label offset, which is the
  // 77. Field order matters here, as the tests compare the parsed values with these constants.
  f.Text("EM").Text(version).U32(1234567).U16(1).U16(edges).U16(nodes).U16(areas).U16(labels).U32(77);
  // Adds 16 + 8 + 2 + 4 + 4 + 4 + 2 = 40 bytes, so the header ends at 6 + 18 + 40 = 64. The 9 is
  // read back as the mesh node count and the 2 as the attribute group count. Callers with nonzero
  // record counts append the record bytes themselves.
  f.F32(-1).F32(-2).F32(3).F32(4).F64(1000.0).U16(0).U32(9).U32(2).U32(0).U16(skip);
  return f;
}

// Rewinds after writing so that the reader starts at the signature, and sets a path so that tests
// can check the file name carried by an exception.
void Fill(MemFile& file, const Bytes& f) {
  file.Write(f.b.data(), f.b.size());
  file.SeekToBegin();
  file.SetFilePath("/models/fixture.mod");
}

TEST(ModelFileHeader, NarrowHeaderIsReadFieldByField) {
  Bytes f = NarrowHeader(" 300", 0, 0, 1, 0);
  ASSERT_EQ(f.b.size(), kModelSignatureBytes + kModelHeaderNarrowBytes);
  // The header counts one area, and Read compares the counts with the bytes that follow, so the
  // area needs its 14 bytes even though no test line reads them.
  f.Zeros(kModelAreaNarrowBytes);
  MemFile file;
  Fill(file, f);
  ModelFileHeader h;
  ModelFileHeader::Read(h, file);
  EXPECT_FALSE(h.wide);
  EXPECT_EQ(h.version, 300);
  EXPECT_EQ(h.timeStamp, 1234567);
  EXPECT_EQ(h.coordinateSystem, 1);
  EXPECT_EQ(h.areaCount, 1);
  EXPECT_EQ(h.labelOffset, 77);
  EXPECT_EQ(h.extent[0], -1.0f);
  EXPECT_EQ(h.extent[3], 4.0f);
  EXPECT_EQ(h.unitsPerMetre, 1000.0);
  EXPECT_EQ(h.meshNodeCount, 9);
  EXPECT_EQ(h.attributeGroupCount, 2);
  // 6 signature bytes plus 58 field bytes: the reader stops right at the area record.
  EXPECT_EQ(file.GetPosition(), 64u);
}

TEST(ModelFileHeader, VersionsUpTo319AreAcceptedAndWideFrom310) {
  struct Case {
    const char* version;
    bool accepted;
    bool wide;
  } cases[] = {{" 300", true, false}, {" 310", true, true}, {" 311", true, true},
               {" 319", true, true}, {" 320", false, false}, {" 400", false, false}};
  for (const Case& c : cases) {
    Bytes f;
    // Zero counts need no records, so a case can fail on its version alone. The wide size is
    // enough for both forms; a narrow read leaves the surplus unread.
    f.Text("EM").Text(c.version).Zeros(kModelHeaderWideBytes);
    MemFile file;
    Fill(file, f);
    ModelFileHeader h;
    if (!c.accepted) {
      try {
        ModelFileHeader::Read(h, file);
        // ADD_FAILURE does not leave the test, so the remaining versions are still tried.
        ADD_FAILURE() << c.version << " accepted";
      } catch (const ArchiveException& e) {
        EXPECT_EQ(e.cause, ArchiveException::badIndex);
        EXPECT_EQ(e.fileName, "/models/fixture.mod");
      }
      continue;
    }
    ModelFileHeader::Read(h, file);
    EXPECT_EQ(h.wide, c.wide) << c.version;
    // The position shows which form was really consumed, independently of the wide flag.
    EXPECT_EQ(file.GetPosition(), 6u + (c.wide ? kModelHeaderWideBytes : kModelHeaderNarrowBytes));
  }
}

TEST(ModelFileHeader, WrongSignatureIsRefused) {
  Bytes f;
  // Version and length are both acceptable, which leaves the two signature letters as the cause of
  // the refusal.
  f.Text("EX").Text(" 300").Zeros(kModelHeaderWideBytes);
  MemFile file;
  Fill(file, f);
  ModelFileHeader h;
  EXPECT_THROW(ModelFileHeader::Read(h, file), ArchiveException);
}

TEST(ModelFileHeader, ShortFilesRaiseEndOfFileWithThePath) {
  const Bytes full = NarrowHeader(" 300", 0, 0, 0, 0);
  // The cuts fall before anything, inside the version text, right after the signature, at byte 40
  // where the units double begins, and at 63, halfway through the final 16-bit skip field. All
  // record counts are zero, so the count check cannot be what throws.
  for (std::size_t cut : {std::size_t{0}, std::size_t{4}, std::size_t{6}, std::size_t{40}, full.b.size() - 1}) {
    Bytes f;
    f.b.assign(full.b.begin(), full.b.begin() + static_cast<long>(cut));
    MemFile file;
    Fill(file, f);
    ModelFileHeader h;
    try {
      ModelFileHeader::Read(h, file);
      ADD_FAILURE() << "read " << cut << " bytes";
    } catch (const FileException& e) {
      EXPECT_EQ(e.cause, FileException::endOfFile);
      EXPECT_EQ(e.fileName, "/models/fixture.mod");
    }
  }
}

TEST(ModelFileHeader, CountsTheFileCannotHoldAreRefusedBeforeAnyRecord) {
  // 3 edges, 2 nodes and 1 area need 22 * 3 + 18 * 2 + 14 bytes after 10 skipped bytes.
  Bytes f = NarrowHeader(" 300", 3, 2, 1, 0, 10);
  // 10 + 66 + 36 + 14 = 126 bytes, exactly what the counts demand, so this first read must pass.
  f.Zeros(10 + 22 * 3 + 18 * 2 + 14);
  {
    MemFile file;
    Fill(file, f);
    ModelFileHeader h;
    ModelFileHeader::Read(h, file);
    EXPECT_EQ(h.skipBytes, 10);
    EXPECT_EQ(file.GetPosition(), 64u) << "the header reader does not skip";
  }
  // One byte less, 125 of 126, must be refused. Together with the read above this pins the limit
  // exactly and shows that the skipped bytes count towards it.
  f.b.pop_back();
  MemFile file;
  Fill(file, f);
  ModelFileHeader h;
  EXPECT_THROW(ModelFileHeader::Read(h, file), FileException);
  // A wide count of two thousand million edges in a small file.
  Bytes w;
  // At 28 bytes per wide edge the count asks for about 60 thousand million bytes. In signed 32-bit
  // arithmetic that product would wrap to -28 and seem to fit, so the size has to be computed in a
  // wider type. The 44 zeros stand for the fields after the four counts.
  w.Text("EM").Text(" 310").U32(0).U16(0).U32(0x7FFFFFFF).U32(0).U32(0).U32(0).Zeros(44);
  MemFile wideFile;
  Fill(wideFile, w);
  EXPECT_THROW(ModelFileHeader::Read(h, wideFile), FileException);
}

TEST(ModelFileHeader, WriteChoosesTheFormFromTheCounts) {
  // Each limit is tried on both sides: 0x3FFF edges and 0x7FFF nodes stay narrow, while 0x4000
  // edges or 0x8000 nodes turn the file wide. Attribute groups pick 311 over 310 in the wide form
  // but do not make a narrow file wide, as the first case has 3 of them and stays at 300.
  struct Case {
    std::int32_t edges, nodes, attributes;
    const char* version;
  } cases[] = {{0x3FFF, 0x7FFF, 3, " 300"}, {0x4000, 0, 0, " 310"}, {0x4000, 0, 1, " 311"},
               {0, 0x8000, 0, " 310"}};
  for (const Case& c : cases) {
    ModelFileHeader h;
    h.edgeCount = c.edges;
    h.nodeCount = c.nodes;
    // Areas and labels sit at 0x7FFF in every case, including the narrow one, so these values must
    // not force the wide form.
    h.areaCount = 0x7FFF;
    h.labelCount = 0x7FFF;
    h.attributeGroupCount = c.attributes;
    MemFile file;
    ModelFileHeader::Write(h, file);
    const auto data = file.Data();
    // Skips the two signature letters to reach the four version characters.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()) + 2, 4), c.version);
    EXPECT_EQ(data.size(), 6 + h.FieldBytes());
    // The header was never told its form: Write stores the choice in the object it is given, and
    // FieldBytes above depends on that.
    EXPECT_EQ(h.wide, std::string(c.version) != " 300");
  }
}

TEST(ModelFileHeader, WriteThenReadGivesTheSameFields) {
  // 5 edges give the narrow form and 0x4000 the wide one, so both layouts are covered.
  for (std::int32_t edges : {5, 0x4000}) {
    ModelFileHeader h;
    h.timeStamp = -5;
    h.coordinateSystem = 1;
    h.edgeCount = edges;
    h.labelCount = 2;
    h.labelOffset = 1000;
    h.extent[2] = 7.5f;
    h.unitsPerMetre = 39.37007874;
    h.meshNodeCount = 123;
    h.attributeGroupCount = 1;
    MemFile file;
    ModelFileHeader::Write(h, file);
    // Room for the counted edges, without which Read would refuse the header. The wide size also
    // covers narrow edges: 5 * 28 = 140 against 5 * 22 = 110. With 5 edges the file is 204 bytes
    // long, short of the label offset 1000, so the test relies on Read not checking that offset.
    file.SetLength(file.GetLength() + static_cast<std::uint64_t>(edges) * kModelEdgeWideBytes);
    file.SeekToBegin();
    ModelFileHeader r;
    ModelFileHeader::Read(r, file);
    EXPECT_EQ(r.wide, h.wide);
    EXPECT_EQ(r.timeStamp, -5);
    EXPECT_EQ(r.edgeCount, edges);
    EXPECT_EQ(r.labelCount, 2);
    EXPECT_EQ(r.labelOffset, 1000);
    EXPECT_EQ(r.extent[2], 7.5f);
    EXPECT_EQ(r.unitsPerMetre, 39.37007874);
    EXPECT_EQ(r.meshNodeCount, 123);
    EXPECT_EQ(r.attributeGroupCount, 1);
  }
}

TEST(ModelFileRecords, NarrowIndicesWidenWith0xFFFFAsNone) {
  Bytes f;
  // Edge: flags, radius, cx, cy, innerCount, label, next0, next1.
  f.U16(0x0006).F32(2).F32(3).F32(4).U16(0xFFFF).U16(0xFFFF).U16(0x8000).U16(7);
  // Node: flags, x, y, first, spacing, label.
  f.U16(0x000E).F32(1).F32(-1).U16(0xFFFE).F32(0.5f).U16(3);
  // Area: flags, mesh nodes, mesh edges, boundary nodes, container, start, label.
  f.U16(0x0008).U16(0xFFFF).U16(12).U16(0xFFFF).U16(0).U16(0xFFFF).U16(0x7FFF);
  ASSERT_EQ(f.b.size(), kModelEdgeNarrowBytes + kModelNodeNarrowBytes + kModelAreaNarrowBytes);
  MemFile file;
  Fill(file, f);
  ModelFileEdge e;
  ModelFileEdge::Read(e, file, false);
  EXPECT_EQ(e.flags, 0x0006);
  EXPECT_EQ(e.radius, 2.0f);
  EXPECT_EQ(e.cy, 4.0f);
  // Contrast with the label below: the same 0xFFFF stays 65535 here and becomes -1 there.
  EXPECT_EQ(e.innerCount, 0xFFFF) << "two-form fields are kept as read";
  EXPECT_EQ(e.label, -1);
  // 0x8000 must widen as unsigned; sign extension would give -32768.
  EXPECT_EQ(e.next0, 32768);
  EXPECT_EQ(e.next1, 7);
  ModelFileNode n;
  ModelFileNode::Read(n, file, false);
  EXPECT_EQ(n.flags, 0x000E);
  // 0xFFFE is the largest index the narrow form can hold, just below the value for none.
  EXPECT_EQ(n.first, 65534);
  EXPECT_EQ(n.spacing, 0.5f);
  EXPECT_EQ(n.label, 3);
  ModelFileArea a;
  ModelFileArea::Read(a, file, false);
  EXPECT_EQ(a.meshNodeCount, 0xFFFF);
  EXPECT_EQ(a.meshEdgeCount, 12);
  EXPECT_EQ(a.boundaryNodeCount, -1);
  EXPECT_EQ(a.container, 0);
  EXPECT_EQ(a.start, -1);
  EXPECT_EQ(a.label, 0x7FFF);
  // Each Read starts where the previous one stopped, so nothing left over means all three consumed
  // exactly their own size, 22 + 18 + 14 = 54 bytes.
  EXPECT_EQ(file.BytesLeft(), 0u);
}

TEST(ModelFileRecords, BothFormsRoundTripWithTheirSizes) {
  ModelFileEdge e{0x0002, 1.5f, 2, 3, 4, 5, 70000, -1};
  ModelFileNode n{0x0008, 1, 2, 9, 0.25f, -1};
  ModelFileArea a{0x0004, 3, 20, 9, -1, 17, 2};
  for (bool wide : {false, true}) {
    // 70000 does not fit in 16 bits, so the narrow pass uses 6; the end of the loop puts 70000
    // back for the wide pass.
    if (!wide) e.next0 = 6;
    MemFile file;
    ModelFileEdge::Write(e, file, wide);
    EXPECT_EQ(file.GetLength(), wide ? kModelEdgeWideBytes : kModelEdgeNarrowBytes);
    ModelFileNode::Write(n, file, wide);
    ModelFileArea::Write(a, file, wide);
    EXPECT_EQ(file.GetLength(), wide ? 28u + 22u + 20u : 22u + 18u + 14u);
    file.SeekToBegin();
    ModelFileEdge re;
    ModelFileNode rn;
    ModelFileArea ra;
    ModelFileEdge::Read(re, file, wide);
    ModelFileNode::Read(rn, file, wide);
    ModelFileArea::Read(ra, file, wide);
    EXPECT_EQ(re.next0, e.next0);
    EXPECT_EQ(re.next1, -1);
    EXPECT_EQ(re.innerCount, 4);
    EXPECT_EQ(rn.first, 9);
    EXPECT_EQ(rn.label, -1);
    EXPECT_EQ(ra.start, 17);
    EXPECT_EQ(ra.meshEdgeCount, 20);
    EXPECT_EQ(ra.container, -1);
    // The same records decoded from their bytes in memory.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.GetLength()));
    file.SeekToBegin();
    file.ReadExact(bytes.data(), bytes.size());
    // The in-memory overloads take a pointer without a length, so the sizes must add up before the
    // offsets below are used.
    ASSERT_EQ(ModelFileEdge::RecordBytes(wide) + ModelFileNode::RecordBytes(wide) + ModelFileArea::RecordBytes(wide), bytes.size());
    ModelFileEdge me;
    ModelFileNode mn;
    ModelFileArea ma;
    ModelFileEdge::Read(me, bytes.data(), wide);
    ModelFileNode::Read(mn, bytes.data() + ModelFileEdge::RecordBytes(wide), wide);
    ModelFileArea::Read(ma, bytes.data() + ModelFileEdge::RecordBytes(wide) + ModelFileNode::RecordBytes(wide), wide);
    // Compares all fields at once, including those not checked one by one above, such as flags and
    // radius.
    EXPECT_EQ(std::tie(me.flags, me.radius, me.cx, me.cy, me.innerCount, me.label, me.next0, me.next1),
              std::tie(re.flags, re.radius, re.cx, re.cy, re.innerCount, re.label, re.next0, re.next1));
    EXPECT_EQ(std::tie(mn.flags, mn.x, mn.y, mn.first, mn.spacing, mn.label), std::tie(rn.flags, rn.x, rn.y, rn.first, rn.spacing, rn.label));
    EXPECT_EQ(std::tie(ma.flags, ma.meshNodeCount, ma.meshEdgeCount, ma.boundaryNodeCount, ma.container, ma.start, ma.label),
              std::tie(ra.flags, ra.meshNodeCount, ra.meshEdgeCount, ra.boundaryNodeCount, ra.container, ra.start, ra.label));
    e.next0 = 70000;
  }
}

TEST(ModelFileRecords, ANarrowIndexThatDoesNotFitIsRefusedNotCut) {
  ModelFileEdge e;
  // Cut to 16 bits, 70000 would become 70000 - 65536 = 4464, a plausible but wrong edge index.
  e.next0 = 70000;
  MemFile file;
  EXPECT_THROW(ModelFileEdge::Write(e, file, false), ModelFileLimitError);
  // The refusal comes before the first byte is written, so no partial record is left behind.
  EXPECT_EQ(file.GetLength(), 0u);
}

TEST(ModelFileRecords, ShortRecordsRaiseEndOfFile) {
  Bytes f;
  f.Zeros(kModelEdgeNarrowBytes - 1);
  MemFile file;
  Fill(file, f);
  ModelFileEdge e;
  try {
    ModelFileEdge::Read(e, file, false);
    FAIL();
  } catch (const FileException& ex) {
    EXPECT_EQ(ex.cause, FileException::endOfFile);
    EXPECT_EQ(ex.fileName, "/models/fixture.mod");
  }
  // Shrinks the 21 zero bytes to 17, one short of a label's 2 flag bytes and 16 name bytes.
  f.b.resize(kModelLabelBytes - 1);
  MemFile again;
  Fill(again, f);
  ModelFileLabel l;
  EXPECT_THROW(ModelFileLabel::Read(l, again), FileException);
}

TEST(ModelFileRecords, LabelAndMeshRecords) {
  ModelFileLabel l;
  l.useFlags = 5;
  // The name fills all 16 bytes with no terminator, which is why the strings below are built with
  // an explicit length.
  std::memcpy(l.name, "ABCDEFGHIJKLMNOP", 16);
  ModelFileMeshEdge me{3, -1};
  ModelFileMeshNode mn{1.5f, -2, 7};
  MemFile file;
  ModelFileLabel::Write(l, file);
  ModelFileMeshEdge::Write(me, file);
  ModelFileMeshNode::Write(mn, file);
  // These records have a single form and take no wide argument: 2 + 16 for the label, 2 + 2 for
  // the mesh edge, 4 + 4 + 2 for the mesh node.
  ASSERT_EQ(file.GetLength(), 18u + 4u + 10u);
  EXPECT_EQ(file.Data()[2], 'A');
  // The name occupies bytes 2 to 17, right after the flags.
  EXPECT_EQ(file.Data()[17], 'P');
  file.SeekToBegin();
  ModelFileLabel rl;
  ModelFileMeshEdge rme;
  ModelFileMeshNode rmn;
  ModelFileLabel::Read(rl, file);
  ModelFileMeshEdge::Read(rme, file);
  ModelFileMeshNode::Read(rmn, file);
  EXPECT_EQ(rl.useFlags, 5);
  EXPECT_EQ(std::string(rl.name, 16), "ABCDEFGHIJKLMNOP");
  ModelFileLabel ml;
  // The label was written first, so the start of the file's data is also the start of its record.
  ModelFileLabel::Read(ml, file.Data().data());
  EXPECT_EQ(ml.useFlags, 5);
  EXPECT_EQ(std::string(ml.name, 16), "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(rme.next0, 3);
  EXPECT_EQ(rme.next1, -1);
  EXPECT_EQ(rmn.y, -2.0f);
  EXPECT_EQ(rmn.tip, 7);
}

}  // namespace
