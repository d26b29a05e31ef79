#pragma once
// The stream form of a copy set, as it travels on the clipboard and in drag and drop: copied
// nodes and edges without pointers. Nodes and edges name each other by their ordinals in the
// stream, labels travel by name and level tables as their "Heights" text.
//
// Layout (little-endian): node count, edge count, largest object id (signed 32 bits each), the
// writer's unit value (double), then the node records and the edge records in ordinal order.
// Texts are counted: a signed 32-bit length in UTF-16 units, then the UTF-16LE units.
//
// The stream comes from any local program, so the reader checks it whole: a negative or
// oversized length or count, an ordinal outside the stream, an edge that does not name both
// end nodes, or a coordinate, spacing, radius or centre outside the model's range
// (model/records/coordinate_range.h) refuses the stream with the end-of-file file exception
// and changes nothing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/io/file.h"

namespace ModelSpace {

/// One copied node of the stream.
struct CopySetNode {
  std::int32_t id = 0;        ///< the source's object id
  std::uint16_t flags = 0;    ///< record flags as collected
  std::int16_t stamp = 0;     ///< the writer's undo stamp; no meaning to a reader
  float x = 0, y = 0;         ///< position in metres
  float spacing = 0;          ///< node spacing in metres (0: none set)
  std::int32_t tipIndex = -1; ///< edge ordinal x 2 + tip index of the tip leaving this node; -1 none
  std::string label;          ///< label name, at most 16 bytes of 8-bit text; empty: no label
  std::u16string heights;     ///< "Heights" text of the node

  friend bool operator==(const CopySetNode&, const CopySetNode&) = default;
};

/// One copied edge of the stream. Both end nodes are in the stream.
struct CopySetEdge {
  std::int32_t id = 0;               ///< the source's object id
  std::uint16_t flags = 0;           ///< record flags as collected, with the copy marks
  std::int16_t stamp = 0;            ///< the writer's undo stamp; no meaning to a reader
  float radius = 0;                  ///< metres; 0 for a straight edge
  float cx = 0, cy = 0;              ///< arc centre in metres
  std::int32_t firstNodeIndex = 0;   ///< node ordinal of the first node (tip 1's node)
  std::int32_t secondNodeIndex = 0;  ///< node ordinal of the second node (tip 0's node)
  std::string area0Label;            ///< label name of the outer loop of tip 0's area
  std::string edgeLabel;             ///< label name of the edge
  std::string area1Label;            ///< label name of the outer loop of tip 1's area
  std::u16string area0Heights;       ///< "Heights" text of the outer loop of tip 0's area
  std::u16string edgeHeights;        ///< "Heights" text of the edge
  std::u16string area1Heights;       ///< "Heights" text of the outer loop of tip 1's area

  friend bool operator==(const CopySetEdge&, const CopySetEdge&) = default;
};

/// A copy set in stream form.
struct CopySetData {
  std::int32_t maxId = 0;    ///< largest object id in the set
  double unitValue = 1;      ///< 1 / metres per length unit of the writing document; readers ignore it
  std::vector<CopySetNode> nodes;
  std::vector<CopySetEdge> edges;

  friend bool operator==(const CopySetData&, const CopySetData&) = default;
};

/// Edge flag marks in the stream: the second node (tip 0's) and the first node (tip 1's) are in
/// the stream; every edge of a stream carries both.
inline constexpr std::uint16_t kCopySetSecondNodeMark = 0x1000;
inline constexpr std::uint16_t kCopySetFirstNodeMark = 0x2000;

/// Bytes of a label record and of a record header in the stream.
inline constexpr std::size_t kCopySetLabelBytes = 40;
inline constexpr std::size_t kCopySetHeaderBytes = 16;
/// Bytes of a node record and of an edge record whose texts are all empty.
inline constexpr std::size_t kCopySetNodeMinBytes = 4 + 16 + 8 + 4 + 4 + 40 + 4;
inline constexpr std::size_t kCopySetEdgeMinBytes = 4 + 16 + 4 + 8 + 4 + 4 + 3 * 40 + 3 * 4;

/// Writes the copy set at the file's position. Label names longer than 16 bytes are cut;
/// raises std::length_error for more records or text units than 32 bits can count, and
/// FileException when the file refuses the bytes.
void WriteCopySet(kv::base::File& file, const CopySetData& set);

/// Reads a copy set from the file's position into set, replacing it. A stream that is short,
/// has a negative or oversized length or count, an ordinal outside its lists, or an edge
/// without both end marks raises FileException endOfFile with the file's path and, as its
/// detail, the record that was wrong; set is then left as it was.
void ReadCopySet(kv::base::File& file, CopySetData& set);

/// A counted text: signed 32-bit length in UTF-16 units, then the units (nothing for 0).
void WriteCountedText(kv::base::File& file, const std::u16string& text);
/// Reads a counted text; a negative length or one beyond the bytes left raises
/// FileException endOfFile with the file's path.
std::u16string ReadCountedText(kv::base::File& file);

}  // namespace ModelSpace
