#include "model/file/model_file_records.h"

#include <array>
#include <bit>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/base/io/file_exception.h"
#include "kit/format/file_signature.h"

namespace ModelSpace {

namespace {

using kv::base::File;
using kv::base::FileException;

// Each record's fields are listed once, in file order, by a field-list function object over a
// field visitor: BlockReader fills the record from a block read in one piece, BlockWriter fills a
// block from the record and writes it in one piece, ByteCount adds up the field widths (the
// record sizes above are checked against it at compile time).

/// A field's 8, 16, 32 or 64 bits as an unsigned number of the same width.
template <class T>
using BitsOf = std::conditional_t<sizeof(T) == 1, std::uint8_t,
               std::conditional_t<sizeof(T) == 2, std::uint16_t,
               std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;

/// What every field visitor offers a field list besides Number, Index and Bytes: runs of
/// numbers and of indices, in order.
template <class Io>
class FieldRuns {
public:
  template <class... T>
  constexpr void Numbers(T&... v) {
    (static_cast<Io&>(*this).Number(v), ...);
  }
  template <class... T>
  constexpr void Indices(bool wide, T&... v) {
    (static_cast<Io&>(*this).Index(v, wide), ...);
  }
};

/// Little-endian fields into a fixed block.
template <std::size_t N>
class BlockWriter : public FieldRuns<BlockWriter<N>> {
public:
  template <class T>
  void Number(const T& v) {
    const auto bits = std::bit_cast<BitsOf<T>>(v);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes_[at_ + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    at_ += sizeof(T);
  }
  /// A 32-bit index, or in the narrow form its 16 bits; a narrow index outside -1 .. 0xFFFE
  /// would come back as another value, so it is refused instead of cut.
  void Index(const std::int32_t& v, bool wide) {
    if (wide) return Number(v);
    if (v < -1 || v > kMaxShortCount)
      throw ModelFileLimitError("A reference of the model does not fit the 16-bit model file form.");
    Number(static_cast<std::uint16_t>(v));
  }
  void Bytes(const void* p, std::size_t n) {
    std::memcpy(bytes_.data() + at_, p, n);
    at_ += n;
  }
  void WriteTo(File& file) const { file.Write(bytes_.data(), at_); }

private:
  std::array<std::uint8_t, N> bytes_{};
  std::size_t at_ = 0;
};

/// Little-endian fields out of bytes already in memory (the caller checked their count).
class MemoryReader : public FieldRuns<MemoryReader> {
public:
  explicit MemoryReader(const std::uint8_t* bytes) : bytes_(bytes) {}
  template <class T>
  void Number(T& v) {
    BitsOf<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<BitsOf<T>>(BitsOf<T>{bytes_[at_ + i]} << (8 * i));
    at_ += sizeof(T);
    v = std::bit_cast<T>(bits);
  }
  void Index(std::int32_t& v, bool wide) {
    if (wide) return Number(v);
    std::uint16_t narrow = 0;
    Number(narrow);
    v = WidenNarrowIndex(narrow);
  }
  void Bytes(void* p, std::size_t n) {
    std::memcpy(p, bytes_ + at_, n);
    at_ += n;
  }

private:
  const std::uint8_t* bytes_;
  std::size_t at_ = 0;
};

/// Fields out of one record read whole from the file (N bytes at most): the bytes are held
/// first, then read as from memory.
template <std::size_t N>
struct HeldRecord {
  std::array<std::uint8_t, N> bytes{};
};

template <std::size_t N>
class BlockReader : private HeldRecord<N>, public MemoryReader {
public:
  BlockReader(File& file, std::size_t n) : MemoryReader(this->bytes.data()) { file.ReadExact(this->bytes.data(), n); }
};

/// The bytes of a record's fields in one form.
class ByteCount : public FieldRuns<ByteCount> {
public:
  template <class T>
  constexpr void Number(const T&) { bytes += sizeof(T); }
  constexpr void Index(const std::int32_t&, bool wide) { bytes += wide ? 4 : 2; }
  constexpr void Bytes(const void*, std::size_t n) { bytes += n; }
  std::size_t bytes = 0;
};

// ---- the field lists ------------------------------------------------------------------------
// H and the others are the record, const for writing.

template <class Io, class H>
constexpr void HeaderFields(Io& io, H& h) {
  io.Numbers(h.timeStamp, h.coordinateSystem);
  io.Indices(h.wide, h.edgeCount, h.nodeCount, h.areaCount, h.labelCount);
  io.Numbers(h.labelOffset, h.extent[0], h.extent[1], h.extent[2], h.extent[3], h.unitsPerMetre, h.reserved,
             h.meshNodeCount, h.attributeGroupCount, h.reserved2, h.skipBytes);
}

struct EdgeFields {
  template <class Io, class E>
  constexpr void operator()(Io& io, E& e, bool wide) const {
    io.Numbers(e.flags, e.radius, e.cx, e.cy, e.innerCount);
    io.Indices(wide, e.label, e.next0, e.next1);
  }
};

struct NodeFields {
  template <class Io, class N>
  constexpr void operator()(Io& io, N& n, bool wide) const {
    io.Numbers(n.flags, n.x, n.y);
    io.Indices(wide, n.first);
    io.Numbers(n.spacing);
    io.Indices(wide, n.label);
  }
};

struct AreaFields {
  template <class Io, class A>
  constexpr void operator()(Io& io, A& a, bool wide) const {
    io.Numbers(a.flags, a.meshNodeCount, a.meshEdgeCount, a.boundaryNodeCount);
    io.Indices(wide, a.container, a.start, a.label);
  }
};

struct LabelFields {
  template <class Io, class L>
  constexpr void operator()(Io& io, L& l, bool) const {
    io.Numbers(l.useFlags);
    io.Bytes(l.name, sizeof l.name);
  }
};

struct MeshEdgeFields {
  template <class Io, class M>
  constexpr void operator()(Io& io, M& m, bool) const { io.Numbers(m.next0, m.next1); }
};

struct MeshNodeFields {
  template <class Io, class M>
  constexpr void operator()(Io& io, M& m, bool) const { io.Numbers(m.x, m.y, m.tip); }
};

/// The bytes of a record's fields in one form.
template <class Fields, class R>
constexpr std::size_t RecordBytes(bool wide) {
  ByteCount count;
  const R record{};
  Fields{}(count, record, wide);
  return count.bytes;
}

/// Reads one record, read from the file in one piece, through its field list.
template <class Fields, class R>
R& ReadRecord(R& record, File& file, bool wide) {
  BlockReader<RecordBytes<Fields, R>(true)> r(file, RecordBytes<Fields, R>(wide));
  Fields{}(r, record, wide);
  return record;
}

/// Reads one record from its bytes in memory through its field list.
template <class Fields, class R>
R& ReadRecord(R& record, const std::uint8_t* bytes, bool wide) {
  MemoryReader r(bytes);
  Fields{}(r, record, wide);
  return record;
}

/// Writes one record through its field list, in one piece.
template <class Fields, class R>
void WriteRecord(const R& record, File& file, bool wide) {
  BlockWriter<RecordBytes<Fields, R>(true)> w;
  Fields{}(w, record, wide);
  w.WriteTo(file);
}

constexpr std::size_t HeaderBytes(bool wide) {
  ByteCount count;
  ModelFileHeader header;
  header.wide = wide;
  HeaderFields(count, header);
  return count.bytes;
}

static_assert(HeaderBytes(false) == kModelHeaderNarrowBytes && HeaderBytes(true) == kModelHeaderWideBytes);
static_assert(RecordBytes<EdgeFields, ModelFileEdge>(false) == kModelEdgeNarrowBytes &&
              RecordBytes<EdgeFields, ModelFileEdge>(true) == kModelEdgeWideBytes);
static_assert(RecordBytes<NodeFields, ModelFileNode>(false) == kModelNodeNarrowBytes &&
              RecordBytes<NodeFields, ModelFileNode>(true) == kModelNodeWideBytes);
static_assert(RecordBytes<AreaFields, ModelFileArea>(false) == kModelAreaNarrowBytes &&
              RecordBytes<AreaFields, ModelFileArea>(true) == kModelAreaWideBytes);
static_assert(RecordBytes<LabelFields, ModelFileLabel>(false) == kModelLabelBytes);
static_assert(RecordBytes<MeshEdgeFields, ModelFileMeshEdge>(false) == kModelMeshEdgeBytes);
static_assert(RecordBytes<MeshNodeFields, ModelFileMeshNode>(false) == kModelMeshNodeBytes);

std::uint64_t Records(std::int32_t count, std::size_t bytes) {
  return count > 0 ? static_cast<std::uint64_t>(count) * bytes : 0;
}

}  // namespace

// ---- header -------------------------------------------------------------------------------

ModelFileHeader& ModelFileHeader::Read(ModelFileHeader& h, File& file) {
  FileSignature signature{kModelFileMagic, " 319"};
  ReadFileSignature(file, signature);
  h.version = signature.version;
  h.wide = signature.version >= 310;
  BlockReader<kModelHeaderWideBytes> r(file, h.FieldBytes());
  HeaderFields(r, h);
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
  w.Bytes(kModelFileMagic, 2);
  w.Bytes(versionText, 4);
  HeaderFields(w, std::as_const(h));
  w.WriteTo(file);
}

// ---- edge, node, area ---------------------------------------------------------------------

ModelFileEdge& ModelFileEdge::Read(ModelFileEdge& e, File& file, bool wide) {
  return ReadRecord<EdgeFields>(e, file, wide);
}

ModelFileEdge& ModelFileEdge::Read(ModelFileEdge& e, const std::uint8_t* bytes, bool wide) {
  return ReadRecord<EdgeFields>(e, bytes, wide);
}

std::size_t ModelFileEdge::RecordBytes(bool wide) { return ::ModelSpace::RecordBytes<EdgeFields, ModelFileEdge>(wide); }

void ModelFileEdge::Write(const ModelFileEdge& e, File& file, bool wide) {
  WriteRecord<EdgeFields>(e, file, wide);
}

ModelFileNode& ModelFileNode::Read(ModelFileNode& n, File& file, bool wide) {
  return ReadRecord<NodeFields>(n, file, wide);
}

ModelFileNode& ModelFileNode::Read(ModelFileNode& n, const std::uint8_t* bytes, bool wide) {
  return ReadRecord<NodeFields>(n, bytes, wide);
}

std::size_t ModelFileNode::RecordBytes(bool wide) { return ::ModelSpace::RecordBytes<NodeFields, ModelFileNode>(wide); }

void ModelFileNode::Write(const ModelFileNode& n, File& file, bool wide) {
  WriteRecord<NodeFields>(n, file, wide);
}

ModelFileArea& ModelFileArea::Read(ModelFileArea& a, File& file, bool wide) {
  return ReadRecord<AreaFields>(a, file, wide);
}

ModelFileArea& ModelFileArea::Read(ModelFileArea& a, const std::uint8_t* bytes, bool wide) {
  return ReadRecord<AreaFields>(a, bytes, wide);
}

std::size_t ModelFileArea::RecordBytes(bool wide) { return ::ModelSpace::RecordBytes<AreaFields, ModelFileArea>(wide); }

void ModelFileArea::Write(const ModelFileArea& a, File& file, bool wide) {
  WriteRecord<AreaFields>(a, file, wide);
}

// ---- labels and meshes --------------------------------------------------------------------

ModelFileLabel& ModelFileLabel::Read(ModelFileLabel& l, File& file) {
  return ReadRecord<LabelFields>(l, file, false);
}

ModelFileLabel& ModelFileLabel::Read(ModelFileLabel& l, const std::uint8_t* bytes) {
  return ReadRecord<LabelFields>(l, bytes, false);
}

void ModelFileLabel::Write(const ModelFileLabel& l, File& file) {
  WriteRecord<LabelFields>(l, file, false);
}

ModelFileMeshEdge& ModelFileMeshEdge::Read(ModelFileMeshEdge& m, File& file) {
  return ReadRecord<MeshEdgeFields>(m, file, false);
}

void ModelFileMeshEdge::Write(const ModelFileMeshEdge& m, File& file) {
  WriteRecord<MeshEdgeFields>(m, file, false);
}

ModelFileMeshNode& ModelFileMeshNode::Read(ModelFileMeshNode& m, File& file) {
  return ReadRecord<MeshNodeFields>(m, file, false);
}

void ModelFileMeshNode::Write(const ModelFileMeshNode& m, File& file) {
  WriteRecord<MeshNodeFields>(m, file, false);
}

}  // namespace ModelSpace
