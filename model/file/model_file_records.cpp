#include "model/file/model_file_records.h"

#include <array>
#include <bit>
#include <cstring>

#include "platform/base/io/file_exception.h"
#include "ui/format/file_signature.h"

namespace ModelSpace {

namespace {

using kv::base::File;
using kv::base::FileException;

/// Little-endian fields into a fixed block.
template <std::size_t N>
class BlockWriter {
public:
  void U16(std::uint16_t v) { Put(v, 2); }
  void I16(std::int16_t v) { Put(static_cast<std::uint16_t>(v), 2); }
  void I32(std::int32_t v) { Put(static_cast<std::uint32_t>(v), 4); }
  void F32(float v) { Put(std::bit_cast<std::uint32_t>(v), 4); }
  void F64(double v) { Put(std::bit_cast<std::uint64_t>(v), 8); }
  /// A 32-bit index, or in the narrow form its 16 bits; a narrow index outside -1 .. 0xFFFE
  /// would come back as another value, so it is refused instead of cut.
  void Index(std::int32_t v, bool wide) {
    if (wide) return I32(v);
    if (v < -1 || v > kMaxShortCount)
      throw ModelFileLimitError("A reference of the model does not fit the 16-bit model file form.");
    U16(static_cast<std::uint16_t>(v));
  }
  void Bytes(const void* p, std::size_t n) {
    std::memcpy(bytes_.data() + at_, p, n);
    at_ += n;
  }
  void WriteTo(File& file) const { file.Write(bytes_.data(), at_); }

private:
  void Put(std::uint64_t v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes_[at_ + i] = static_cast<std::uint8_t>(v >> (8 * i));
    at_ += n;
  }
  std::array<std::uint8_t, N> bytes_{};
  std::size_t at_ = 0;
};

/// Little-endian fields out of a block read in one piece.
template <std::size_t N>
class BlockReader {
public:
  BlockReader(File& file, std::size_t n) { file.ReadExact(bytes_.data(), n); }
  std::uint16_t U16() { return static_cast<std::uint16_t>(Get(2)); }
  std::int16_t I16() { return static_cast<std::int16_t>(Get(2)); }
  std::int32_t I32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(Get(4))); }
  float F32() { return std::bit_cast<float>(static_cast<std::uint32_t>(Get(4))); }
  double F64() { return std::bit_cast<double>(Get(8)); }
  std::int32_t Index(bool wide) { return wide ? I32() : WidenNarrowIndex(U16()); }
  void Bytes(void* p, std::size_t n) {
    std::memcpy(p, bytes_.data() + at_, n);
    at_ += n;
  }

private:
  std::uint64_t Get(std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(bytes_[at_ + i]) << (8 * i);
    at_ += n;
    return v;
  }
  std::array<std::uint8_t, N> bytes_{};
  std::size_t at_ = 0;
};

std::uint64_t Records(std::int32_t count, std::size_t bytes) {
  return count > 0 ? static_cast<std::uint64_t>(count) * bytes : 0;
}

}  // namespace

// ---- header -------------------------------------------------------------------------------

ModelFileHeader& ModelFileHeader::Read(ModelFileHeader& h, File& file) {
  FileSignature signature{"EM", " 319"};
  ReadFileSignature(file, signature);
  h.version = signature.version;
  h.wide = signature.version >= 310;
  BlockReader<kModelHeaderWideBytes> r(file, h.FieldBytes());
  h.timeStamp = r.I32();
  h.coordinateSystem = r.I16();
  h.edgeCount = r.Index(h.wide);
  h.nodeCount = r.Index(h.wide);
  h.areaCount = r.Index(h.wide);
  h.labelCount = r.Index(h.wide);
  h.labelOffset = r.I32();
  for (float& v : h.extent) v = r.F32();
  h.unitsPerMetre = r.F64();
  h.reserved = r.I16();
  h.meshNodeCount = r.I32();
  h.attributeGroupCount = r.I32();
  h.reserved2 = r.I32();
  h.skipBytes = r.U16();
  // The records follow the header: counts the file cannot hold come from a damaged file, and
  // callers size their tables by them.
  const std::uint64_t needed = h.skipBytes +
      Records(h.edgeCount, h.wide ? kModelEdgeWideBytes : kModelEdgeNarrowBytes) +
      Records(h.nodeCount, h.wide ? kModelNodeWideBytes : kModelNodeNarrowBytes) +
      Records(h.areaCount, h.wide ? kModelAreaWideBytes : kModelAreaNarrowBytes);
  if (needed > file.BytesLeft()) FileException::ThrowEndOfFile(file.PathText());
  return h;
}

bool ModelFileHeader::NeedsWideForm() const {
  return static_cast<std::uint32_t>(edgeCount) > kNarrowMaxEdges ||
         static_cast<std::uint32_t>(nodeCount) > kNarrowMaxRecords ||
         static_cast<std::uint32_t>(areaCount) > kNarrowMaxRecords ||
         static_cast<std::uint32_t>(labelCount) > kNarrowMaxRecords;
}

void ModelFileHeader::Write(ModelFileHeader& h, File& file) {
  h.wide = h.NeedsWideForm();
  const char* versionText = " 300";
  if (h.wide) versionText = (h.attributeGroupCount > 0 || h.reserved2 > 0) ? " 311" : " 310";
  h.version = h.wide ? (versionText[3] == '1' ? 311 : 310) : 300;
  BlockWriter<kModelSignatureBytes + kModelHeaderWideBytes> w;
  w.Bytes("EM", 2);
  w.Bytes(versionText, 4);
  w.I32(h.timeStamp);
  w.I16(h.coordinateSystem);
  w.Index(h.edgeCount, h.wide);
  w.Index(h.nodeCount, h.wide);
  w.Index(h.areaCount, h.wide);
  w.Index(h.labelCount, h.wide);
  w.I32(h.labelOffset);
  for (float v : h.extent) w.F32(v);
  w.F64(h.unitsPerMetre);
  w.I16(h.reserved);
  w.I32(h.meshNodeCount);
  w.I32(h.attributeGroupCount);
  w.I32(h.reserved2);
  w.U16(h.skipBytes);
  w.WriteTo(file);
}

// ---- edge, node, area ---------------------------------------------------------------------

ModelFileEdge& ModelFileEdge::Read(ModelFileEdge& e, File& file, bool wide) {
  BlockReader<kModelEdgeWideBytes> r(file, wide ? kModelEdgeWideBytes : kModelEdgeNarrowBytes);
  e.flags = r.U16();
  e.radius = r.F32();
  e.cx = r.F32();
  e.cy = r.F32();
  e.innerCount = r.U16();
  e.label = r.Index(wide);
  e.next0 = r.Index(wide);
  e.next1 = r.Index(wide);
  return e;
}

void ModelFileEdge::Write(const ModelFileEdge& e, File& file, bool wide) {
  BlockWriter<kModelEdgeWideBytes> w;
  w.U16(e.flags);
  w.F32(e.radius);
  w.F32(e.cx);
  w.F32(e.cy);
  w.U16(e.innerCount);
  w.Index(e.label, wide);
  w.Index(e.next0, wide);
  w.Index(e.next1, wide);
  w.WriteTo(file);
}

ModelFileNode& ModelFileNode::Read(ModelFileNode& n, File& file, bool wide) {
  BlockReader<kModelNodeWideBytes> r(file, wide ? kModelNodeWideBytes : kModelNodeNarrowBytes);
  n.flags = r.U16();
  n.x = r.F32();
  n.y = r.F32();
  n.first = r.Index(wide);
  n.spacing = r.F32();
  n.label = r.Index(wide);
  return n;
}

void ModelFileNode::Write(const ModelFileNode& n, File& file, bool wide) {
  BlockWriter<kModelNodeWideBytes> w;
  w.U16(n.flags);
  w.F32(n.x);
  w.F32(n.y);
  w.Index(n.first, wide);
  w.F32(n.spacing);
  w.Index(n.label, wide);
  w.WriteTo(file);
}

ModelFileArea& ModelFileArea::Read(ModelFileArea& a, File& file, bool wide) {
  BlockReader<kModelAreaWideBytes> r(file, wide ? kModelAreaWideBytes : kModelAreaNarrowBytes);
  a.flags = r.U16();
  a.meshNodeCount = r.U16();
  a.meshEdgeCount = r.U16();
  a.boundaryNodeCount = r.I16();
  a.container = r.Index(wide);
  a.start = r.Index(wide);
  a.label = r.Index(wide);
  return a;
}

void ModelFileArea::Write(const ModelFileArea& a, File& file, bool wide) {
  BlockWriter<kModelAreaWideBytes> w;
  w.U16(a.flags);
  w.U16(a.meshNodeCount);
  w.U16(a.meshEdgeCount);
  w.I16(a.boundaryNodeCount);
  w.Index(a.container, wide);
  w.Index(a.start, wide);
  w.Index(a.label, wide);
  w.WriteTo(file);
}

// ---- labels and meshes --------------------------------------------------------------------

ModelFileLabel& ModelFileLabel::Read(ModelFileLabel& l, File& file) {
  BlockReader<kModelLabelBytes> r(file, kModelLabelBytes);
  l.useFlags = r.I16();
  r.Bytes(l.name, sizeof l.name);
  return l;
}

void ModelFileLabel::Write(const ModelFileLabel& l, File& file) {
  BlockWriter<kModelLabelBytes> w;
  w.I16(l.useFlags);
  w.Bytes(l.name, sizeof l.name);
  w.WriteTo(file);
}

ModelFileMeshEdge& ModelFileMeshEdge::Read(ModelFileMeshEdge& m, File& file) {
  BlockReader<kModelMeshEdgeBytes> r(file, kModelMeshEdgeBytes);
  m.next0 = r.I16();
  m.next1 = r.I16();
  return m;
}

void ModelFileMeshEdge::Write(const ModelFileMeshEdge& m, File& file) {
  BlockWriter<kModelMeshEdgeBytes> w;
  w.I16(m.next0);
  w.I16(m.next1);
  w.WriteTo(file);
}

ModelFileMeshNode& ModelFileMeshNode::Read(ModelFileMeshNode& m, File& file) {
  BlockReader<kModelMeshNodeBytes> r(file, kModelMeshNodeBytes);
  m.x = r.F32();
  m.y = r.F32();
  m.tip = r.I16();
  return m;
}

void ModelFileMeshNode::Write(const ModelFileMeshNode& m, File& file) {
  BlockWriter<kModelMeshNodeBytes> w;
  w.F32(m.x);
  w.F32(m.y);
  w.I16(m.tip);
  w.WriteTo(file);
}

}  // namespace ModelSpace
