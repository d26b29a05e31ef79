/*
 * Writes a copy set to a binary stream and reads it back with every index and number tested. The
 * layout of a record is listed once, in HeadFields, NodeFields and EdgeFields, and is run with
 * StreamWriter or StreamReader, so both directions keep the same order. The stream holds a head
 * with the counts, then all nodes, then all edges; texts carry their own length. Reading builds a
 * separate set and hands it over only when the last record has passed.
 */
#include "model/edit/copy_set_stream.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/records/coordinate_range.h"
#include "platform/base/io/archive.h"
#include "platform/base/io/file_exception.h"

namespace ModelSpace {

namespace {

using kv::base::Archive;
using kv::base::File;
using kv::base::FileException;

// Place and length of the name inside a label record, shared by the writer's and the reader's
// Label.
constexpr std::size_t kLabelNameOffset = 16;
constexpr std::size_t kLabelNameChars = 16;

/// Refuses the stream: the end-of-file exception with the path and what was wrong (a sentence).
[[noreturn]] void Refuse(const File& file, const std::string& detail) {
  // Does not return, so the callers need no exit of their own after a failed test.
  FileException::ThrowEndOfFile(file.PathText(), detail);
}

// Counts are 32-bit and signed in the stream. A larger size throws instead of wrapping to a
// negative count, which the reader would refuse.
std::int32_t CountOf(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("copy set too large for its stream");
  return static_cast<std::int32_t>(size);
}

// The node and edge records' fields are listed once, in stream order (NodeFields,
// EdgeFields), over a field visitor: StreamWriter puts each field, StreamReader gets it.

/// Runs of fields of one kind, in order, for both field visitors.
template <class Io>
class FieldRuns {
public:
  // The fold over the comma runs from left to right, so the order of the arguments is the order in
  // the stream. The cast reaches the Number of the derived writer or reader without a virtual
  // call.
  template <class... T>
  void Numbers(T&... v) {
    (static_cast<Io&>(*this).Number(v), ...);
  }
  template <class... T>
  void Labels(T&... v) {
    (static_cast<Io&>(*this).Label(v), ...);
  }
  template <class... T>
  void Texts(T&... v) {
    (static_cast<Io&>(*this).Text(v), ...);
  }
};

/// Puts the fields of a record into the file.
class StreamWriter : public FieldRuns<StreamWriter> {
public:
  explicit StreamWriter(File& file) : file_(file) {}

  template <kv::base::ArchiveNumber T>
  void Number(const T& value) {
    unsigned char bytes[sizeof(T)];
    Archive::Encode(value, bytes);
    file_.Write(bytes, sizeof(T));
  }
  /// The record header: flag word, stamp, then bytes without meaning here.
  void Header(const std::uint16_t& flags, const std::int16_t& stamp) {
    // Zero-filled, so the header bytes after the first four, which hold flags and stamp, are
    // always written as zeros.
    std::array<unsigned char, kCopySetHeaderBytes> bytes{};
    Archive::Encode(flags, bytes.data());
    Archive::Encode(stamp, bytes.data() + 2);
    file_.Write(bytes.data(), bytes.size());
  }
  /// The label record: 16 header bytes, the zero-terminated name in bytes 16-32, 7 spare bytes.
  void Label(const std::string& name) {
    std::array<unsigned char, kCopySetLabelBytes> bytes{};
    // A longer name is cut: of 20 characters the first 16 are stored. The zeros around the name
    // come from the array's initialisation.
    std::memcpy(bytes.data() + kLabelNameOffset, name.data(), std::min(name.size(), kLabelNameChars));
    file_.Write(bytes.data(), bytes.size());
  }
  void Text(const std::u16string& text) { WriteCountedText(file_, text); }

private:
  File& file_;
};

/// Gets the fields of a record from the file.
class StreamReader : public FieldRuns<StreamReader> {
public:
  explicit StreamReader(File& file) : file_(file) {}

  template <kv::base::ArchiveNumber T>
  void Number(T& value) {
    unsigned char bytes[sizeof(T)];
    file_.ReadExact(bytes, sizeof(T));
    value = Archive::Decode<T>(bytes);
  }
  void Header(std::uint16_t& flags, std::int16_t& stamp) {
    std::array<unsigned char, kCopySetHeaderBytes> bytes{};
    // The whole header is read although only four bytes are used, so that the next field starts at
    // the right place.
    file_.ReadExact(bytes.data(), bytes.size());
    flags = Archive::Decode<std::uint16_t>(bytes.data());
    stamp = Archive::Decode<std::int16_t>(bytes.data() + 2);
  }
  void Label(std::string& name) {
    std::array<unsigned char, kCopySetLabelBytes> bytes{};
    file_.ReadExact(bytes.data(), bytes.size());
    const char* text = reinterpret_cast<const char*>(bytes.data() + kLabelNameOffset);
    // The length is limited to the name field, so a name without a zero in it gives 16 characters
    // and does not run into the spare bytes.
    name.assign(text, ::strnlen(text, kLabelNameChars));
  }
  void Text(std::u16string& text) { text = ReadCountedText(file_); }

private:
  File& file_;
};

/// The stream's head: node count, edge count, largest id, unit value.
template <class Io, class Count, class Set>
void HeadFields(Io& io, Count& nodeCount, Count& edgeCount, Set& set) {
  // Count and Set are deduced as const when writing and as plain types when reading, which lets
  // one list serve both visitors.
  io.Numbers(nodeCount, edgeCount, set.maxId, set.unitValue);
}

// Changing, adding or moving a field here alters the stream in both directions.
// kCopySetNodeMinBytes must not exceed what these fields take with an empty text, or ReadCopySet
// would refuse complete streams.
template <class Io, class Node>
void NodeFields(Io& io, Node& n) {
  io.Numbers(n.id);
  io.Header(n.flags, n.stamp);
  io.Numbers(n.x, n.y, n.spacing, n.tipIndex);
  io.Labels(n.label);
  io.Texts(n.heights);
}

// Labels and texts both run area 0, edge, area 1. The size rule of the node record applies here
// too, with kCopySetEdgeMinBytes.
template <class Io, class Edge>
void EdgeFields(Io& io, Edge& e) {
  io.Numbers(e.id);
  io.Header(e.flags, e.stamp);
  io.Numbers(e.radius, e.cx, e.cy, e.firstNodeIndex, e.secondNodeIndex);
  io.Labels(e.area0Label, e.edgeLabel, e.area1Label);
  io.Texts(e.area0Heights, e.edgeHeights, e.area1Heights);
}

// An ordinal of a list of count items.
bool InRange(std::int32_t ordinal, std::size_t count) {
  // The sign is tested before the cast, which would turn -1 into a huge number. With a count of
  // zero no ordinal is in range.
  return ordinal >= 0 && static_cast<std::size_t>(ordinal) < count;
}

}  // namespace

void WriteCountedText(File& file, const std::u16string& text) {
  // Counts UTF-16 units, not bytes: a text of two units is written as the count 2 and then four
  // bytes. An empty text is the count alone.
  StreamWriter(file).Number(CountOf(text.size()));
  if (text.empty()) return;
  std::vector<unsigned char> bytes(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) Archive::Encode<std::uint16_t>(text[i], &bytes[2 * i]);
  file.Write(bytes.data(), bytes.size());
}

std::u16string ReadCountedText(File& file) {
  // Kept from before the count is read, so that the message names where the text begins.
  const std::uint64_t at = file.GetPosition();
  std::int32_t length = 0;
  StreamReader(file).Number(length);
  // Tested before the buffer is allocated, so a wrong count cannot ask for more memory than the
  // stream has bytes. The sign comes first, and doubling in 64 bits cannot overflow even for
  // 2147483647.
  if (length < 0 || static_cast<std::uint64_t>(length) * 2 > file.BytesLeft())
    Refuse(file, "The text at byte " + std::to_string(at) + " counts " + std::to_string(length) +
                     " units, which the stream does not hold.");
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length) * 2);
  file.ReadExact(bytes.data(), bytes.size());
  std::u16string text(static_cast<std::size_t>(length), u' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = Archive::Decode<std::uint16_t>(&bytes[2 * i]);
  return text;
}

void WriteCopySet(File& file, const CopySetData& set) {
  StreamWriter w(file);
  // Both counts are worked out before the first byte is written, so a list that is too long leaves
  // the file untouched.
  const std::int32_t nodeCount = CountOf(set.nodes.size());
  const std::int32_t edgeCount = CountOf(set.edges.size());
  HeadFields(w, nodeCount, edgeCount, set);
  for (const CopySetNode& n : set.nodes) NodeFields(w, n);
  for (const CopySetEdge& e : set.edges) EdgeFields(w, e);
}

void ReadCopySet(File& file, CopySetData& set) {
  StreamReader r(file);
  // Filled in place of the caller's set, so an exception at any point below leaves that one as it
  // was.
  CopySetData read;
  std::int32_t nodeCount = 0, edgeCount = 0;
  HeadFields(r, nodeCount, edgeCount, read);
  // Every record takes at least its fixed bytes, so no count can outgrow the bytes left.
  const std::string counts = std::to_string(nodeCount) + " nodes and " + std::to_string(edgeCount) + " edges";
  if (nodeCount < 0 || edgeCount < 0) Refuse(file, "Its head counts " + counts + ".");
  // Multiplied in 64 bits, since two 32-bit counts times their record sizes can exceed 32 bits.
  // The negative counts had to be refused first, as the cast would make them huge.
  const std::uint64_t least = static_cast<std::uint64_t>(nodeCount) * kCopySetNodeMinBytes +
                              static_cast<std::uint64_t>(edgeCount) * kCopySetEdgeMinBytes;
  if (least > file.BytesLeft()) Refuse(file, "Its head counts " + counts + ", more than the stream holds.");

  const std::size_t nodes = static_cast<std::size_t>(nodeCount);
  const std::size_t edges = static_cast<std::size_t>(edgeCount);
  // Sized only now that the counts are known to fit the bytes left.
  read.nodes.resize(nodes);
  read.edges.resize(edges);
  for (std::size_t k = 0; k < nodes; ++k) {
    CopySetNode& n = read.nodes[k];
    NodeFields(r, n);
    // Each edge has two tips, so with 3 edges the tips 0 to 5 exist and 6 is refused; -1 stands
    // for a node without one. The edge records come later in the stream, but their number is known
    // from the head.
    if (n.tipIndex != -1 && !InRange(n.tipIndex, 2 * edges))
      Refuse(file, "Node record " + std::to_string(k) + " names the tip " + std::to_string(n.tipIndex) +
                       ", which is not in the stream.");
    if (!IsModelCoordinate(n.x) || !IsModelCoordinate(n.y) || !IsModelSpacing(n.spacing))
      Refuse(file, "Node record " + std::to_string(k) + " has a coordinate or spacing outside the model's range.");
  }
  for (std::size_t k = 0; k < edges; ++k) {
    CopySetEdge& e = read.edges[k];
    EdgeFields(r, e);
    // Tested for straight edges too, as the three numbers are in every edge record.
    if (!IsArcCentreOrRadius(e.radius) || !IsArcCentreOrRadius(e.cx) || !IsArcCentreOrRadius(e.cy))
      Refuse(file, "Edge record " + std::to_string(k) + " has an arc centre or radius outside the model's range.");
    // The stream has no other way to name an end node than by its ordinal.
    if ((e.flags & (kCopySetFirstNodeMark | kCopySetSecondNodeMark)) != (kCopySetFirstNodeMark | kCopySetSecondNodeMark) ||
        !InRange(e.firstNodeIndex, nodes) || !InRange(e.secondNodeIndex, nodes))
      Refuse(file, "Edge record " + std::to_string(k) + " does not name both of its end nodes in the stream.");
  }
  // The only place where the caller's set changes, reached when all records have passed.
  set = std::move(read);
}

}  // namespace ModelSpace
