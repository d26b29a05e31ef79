#pragma once
// The records of the model file (".mod"): the header and the edge, node, area, label, mesh-edge
// and mesh-node records, with their readers and writers. Solvers, results readers and problem
// checks read the mesh through these. All numbers are little-endian; floats 32-bit IEEE,
// doubles 64-bit IEEE; records follow each other without gaps.
//
// Version " 300" is the narrow form (16-bit counts and indices), " 310" and " 311" the wide
// form (32-bit); readers accept versions up to " 319". A narrow 16-bit count or index reads as
// an unsigned number, 0xFFFF as -1.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/records/coordinate_range.h"
#include "platform/base/io/file.h"

namespace ModelSpace {

/// Bytes of each record in the narrow / wide form.
inline constexpr std::size_t kModelHeaderNarrowBytes = 58;
inline constexpr std::size_t kModelHeaderWideBytes = 66;
inline constexpr std::size_t kModelSignatureBytes = 6;
/// The magic that every model file starts with (its version text follows).
inline constexpr char kModelFileMagic[] = "EM";
inline constexpr std::size_t kModelEdgeNarrowBytes = 22;
inline constexpr std::size_t kModelEdgeWideBytes = 28;
inline constexpr std::size_t kModelNodeNarrowBytes = 18;
inline constexpr std::size_t kModelNodeWideBytes = 22;
inline constexpr std::size_t kModelAreaNarrowBytes = 14;
inline constexpr std::size_t kModelAreaWideBytes = 20;
inline constexpr std::size_t kModelLabelBytes = 18;
inline constexpr std::size_t kModelInnerNodeBytes = 8;
inline constexpr std::size_t kModelMeshEdgeBytes = 4;
inline constexpr std::size_t kModelMeshNodeBytes = 10;

/// Largest count of each kind that the narrow form holds (tips are referenced as edge x 2 + 1).
inline constexpr std::uint32_t kNarrowMaxEdges = 0x3FFF;
inline constexpr std::uint32_t kNarrowMaxRecords = 0x7FFF;
/// Largest number of mesh edges of one area: mesh halves are signed 16-bit references.
inline constexpr std::int32_t kMaxAreaMeshEdges = 0x3FFF;
/// Largest value of the 16-bit counts that both forms share (0xFFFF means "none").
inline constexpr std::int32_t kMaxShortCount = 0xFFFE;

/// A model that the file cannot hold as it stands (a mesh or inner-node count beyond the
/// 16-bit fields of every form). The save is refused; nothing is written.
class ModelFileLimitError : public std::runtime_error {
public:
  explicit ModelFileLimitError(const std::string& text) : std::runtime_error(text) {}
};

/// The header: the file form with every count widened to 32 bits, and the form flag.
struct ModelFileHeader {
  std::int32_t timeStamp = 0;         ///< seconds since 1970-01-01 UTC
  std::int16_t coordinateSystem = 0;  ///< 0 planar, 1 axisymmetric
  std::int32_t edgeCount = 0;
  std::int32_t nodeCount = 0;
  std::int32_t areaCount = 0;
  std::int32_t labelCount = 0;
  std::int32_t labelOffset = 0;       ///< absolute file position of the first label record
  float extent[4] = {0, 0, 0, 0};     ///< x0, y0, x1, y1 in metres
  double unitsPerMetre = 1.0;         ///< 1 / (metres per length unit of the model)
  std::int16_t reserved = 0;
  std::int32_t meshNodeCount = 0;     ///< the document's mesh-node count
  std::int32_t attributeGroupCount = 0;
  std::int32_t reserved2 = 0;
  std::uint16_t skipBytes = 0;        ///< bytes between the header and the edge records
  bool wide = false;                  ///< memory only: 32-bit counts and indices
  int version = 0;                    ///< memory only: version number of the file read or written

  /// Reads signature and header fields; leaves the file just behind the fields (skipBytes not
  /// skipped). Short reads raise FileException endOfFile with the path; another signature or a
  /// version above " 319" raises ArchiveException badIndex with the path. Edge, node and area
  /// counts that the rest of the file cannot hold raise FileException endOfFile as well.
  static ModelFileHeader& Read(ModelFileHeader& header, kv::base::File& file);
  /// Chooses the form and version text from the counts, sets `wide` and `version`, writes
  /// "EM", the version text and the fields.
  static void Write(ModelFileHeader& header, kv::base::File& file);
  /// The form Write chooses for these counts.
  bool NeedsWideForm() const;
  /// Bytes of the header fields in this header's form.
  std::size_t FieldBytes() const { return wide ? kModelHeaderWideBytes : kModelHeaderNarrowBytes; }
};

/// Edge record bits.
inline constexpr std::uint16_t kFileEdgeFixed = 0x0002;
inline constexpr std::uint16_t kFileEdgeHidden = 0x0004;

struct ModelFileEdge {
  std::uint16_t flags = 0;
  float radius = 0;            ///< 0 = straight, metres
  float cx = 0, cy = 0;        ///< arc centre, metres
  std::uint16_t innerCount = 0;  ///< fixed edge: length of its inner-node queue
  std::int32_t label = -1;     ///< label ordinal or -1
  std::int32_t next0 = -1;     ///< tip reference (edge x 2 + tip) of tip 0's next, or -1
  std::int32_t next1 = -1;     ///< tip reference of tip 1's next, or -1

  static ModelFileEdge& Read(ModelFileEdge& record, kv::base::File& file, bool wide);
  /// The same from the record's bytes in memory (RecordBytes(wide) of them, checked by the caller).
  static ModelFileEdge& Read(ModelFileEdge& record, const std::uint8_t* bytes, bool wide);
  static std::size_t RecordBytes(bool wide);
  static void Write(const ModelFileEdge& record, kv::base::File& file, bool wide);
  /// Whether its arc centre and radius lie in the model's range (every reader refuses a record
  /// that does not).
  bool InRange() const { return IsArcCentreOrRadius(radius) && IsArcCentreOrRadius(cx) && IsArcCentreOrRadius(cy); }
};

/// Node record bits.
inline constexpr std::uint16_t kFileNodeMeshed = 0x0002;
inline constexpr std::uint16_t kFileNodeOwnSpacing = 0x0004;
inline constexpr std::uint16_t kFileNodeHidden = 0x0008;

struct ModelFileNode {
  std::uint16_t flags = 0;
  float x = 0, y = 0;          ///< metres
  std::int32_t first = -1;     ///< tip reference of the node's first tip, or -1
  float spacing = 0;           ///< metres
  std::int32_t label = -1;

  static ModelFileNode& Read(ModelFileNode& record, kv::base::File& file, bool wide);
  /// The same from the record's bytes in memory (RecordBytes(wide) of them, checked by the caller).
  static ModelFileNode& Read(ModelFileNode& record, const std::uint8_t* bytes, bool wide);
  static std::size_t RecordBytes(bool wide);
  static void Write(const ModelFileNode& record, kv::base::File& file, bool wide);
  /// Whether its position and spacing lie in the model's range (every reader refuses a record
  /// that does not).
  bool InRange() const { return IsModelCoordinate(x) && IsModelCoordinate(y) && IsModelSpacing(spacing); }
};

/// Area record bits.
inline constexpr std::uint16_t kFileAreaMeshed = 0x0004;
inline constexpr std::uint16_t kFileAreaPoint = 0x0008;

struct ModelFileArea {
  std::uint16_t flags = 0;
  std::uint16_t meshNodeCount = 0;      ///< interior mesh nodes stored for the area
  std::uint16_t meshEdgeCount = 0;      ///< mesh edges stored for the area
  std::int16_t boundaryNodeCount = -1;  ///< meshed area: mesh nodes on its loop; otherwise -1
  std::int32_t container = -1;          ///< area ordinal of the outer loop, or -1
  std::int32_t start = -1;              ///< point area: node ordinal; otherwise tip reference
  std::int32_t label = -1;

  static ModelFileArea& Read(ModelFileArea& record, kv::base::File& file, bool wide);
  /// The same from the record's bytes in memory (RecordBytes(wide) of them, checked by the caller).
  static ModelFileArea& Read(ModelFileArea& record, const std::uint8_t* bytes, bool wide);
  static std::size_t RecordBytes(bool wide);
  static void Write(const ModelFileArea& record, kv::base::File& file, bool wide);
};

/// Label record: use flags (bit 0 areas, 1 edges, 2 nodes) and the name, zero-padded.
struct ModelFileLabel {
  std::int16_t useFlags = 0;
  char name[16] = {};

  static ModelFileLabel& Read(ModelFileLabel& record, kv::base::File& file);
  /// The same from kModelLabelBytes bytes in memory.
  static ModelFileLabel& Read(ModelFileLabel& record, const std::uint8_t* bytes);
  static void Write(const ModelFileLabel& record, kv::base::File& file);
};

/// Mesh-edge record: mesh-half references (mesh edge x 2 + half) of the two halves' next.
struct ModelFileMeshEdge {
  std::int16_t next0 = -1;
  std::int16_t next1 = -1;

  static ModelFileMeshEdge& Read(ModelFileMeshEdge& record, kv::base::File& file);
  static void Write(const ModelFileMeshEdge& record, kv::base::File& file);
};

/// Mesh-node record of an interior mesh node.
struct ModelFileMeshNode {
  float x = 0, y = 0;       ///< metres
  std::int16_t tip = -1;    ///< mesh-half reference of a half leaving the node, or -1

  static ModelFileMeshNode& Read(ModelFileMeshNode& record, kv::base::File& file);
  static void Write(const ModelFileMeshNode& record, kv::base::File& file);
};

/// Whether a mesh point (an inner node of an edge or an area) lies in the model's range; every
/// reader of the mesh refuses one that does not.
inline bool IsModelPoint(float x, float y) { return IsModelCoordinate(x) && IsModelCoordinate(y); }

/// A narrow 16-bit count or index widened: 0xFFFF is -1, every other value zero-extended.
constexpr std::int32_t WidenNarrowIndex(std::uint16_t value) noexcept {
  return value == 0xFFFF ? -1 : static_cast<std::int32_t>(value);
}

}  // namespace ModelSpace
