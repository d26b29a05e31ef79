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

constexpr std::size_t kLabelNameOffset = 16;
constexpr std::size_t kLabelNameChars = 16;

[[noreturn]] void Refuse(const File& file) { FileException::ThrowEndOfFile(file.PathText()); }

template <kv::base::ArchiveNumber T>
void Put(File& file, T value) {
  unsigned char bytes[sizeof(T)];
  Archive::Encode(value, bytes);
  file.Write(bytes, sizeof(T));
}

template <kv::base::ArchiveNumber T>
T Get(File& file) {
  unsigned char bytes[sizeof(T)];
  file.ReadExact(bytes, sizeof(T));
  return Archive::Decode<T>(bytes);
}

std::int32_t CountOf(std::size_t size) {
  if (size > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw std::length_error("copy set too large for its stream");
  return static_cast<std::int32_t>(size);
}

// The record header: flag word, stamp, then bytes without meaning here.
void PutHeader(File& file, std::uint16_t flags, std::int16_t stamp) {
  std::array<unsigned char, kCopySetHeaderBytes> bytes{};
  Archive::Encode(flags, bytes.data());
  Archive::Encode(stamp, bytes.data() + 2);
  file.Write(bytes.data(), bytes.size());
}

void GetHeader(File& file, std::uint16_t& flags, std::int16_t& stamp) {
  std::array<unsigned char, kCopySetHeaderBytes> bytes{};
  file.ReadExact(bytes.data(), bytes.size());
  flags = Archive::Decode<std::uint16_t>(bytes.data());
  stamp = Archive::Decode<std::int16_t>(bytes.data() + 2);
}

// The label record: 16 header bytes, the zero-terminated name in bytes 16-32, 7 spare bytes.
void PutLabel(File& file, const std::string& name) {
  std::array<unsigned char, kCopySetLabelBytes> bytes{};
  std::memcpy(bytes.data() + kLabelNameOffset, name.data(), std::min(name.size(), kLabelNameChars));
  file.Write(bytes.data(), bytes.size());
}

std::string GetLabel(File& file) {
  std::array<unsigned char, kCopySetLabelBytes> bytes{};
  file.ReadExact(bytes.data(), bytes.size());
  const char* name = reinterpret_cast<const char*>(bytes.data() + kLabelNameOffset);
  return std::string(name, ::strnlen(name, kLabelNameChars));
}

// An ordinal of a list of count items.
bool InRange(std::int32_t ordinal, std::size_t count) {
  return ordinal >= 0 && static_cast<std::size_t>(ordinal) < count;
}

}  // namespace

void WriteCountedText(File& file, const std::u16string& text) {
  Put<std::int32_t>(file, CountOf(text.size()));
  if (text.empty()) return;
  std::vector<unsigned char> bytes(text.size() * 2);
  for (std::size_t i = 0; i < text.size(); ++i) Archive::Encode<std::uint16_t>(text[i], &bytes[2 * i]);
  file.Write(bytes.data(), bytes.size());
}

std::u16string ReadCountedText(File& file) {
  const auto length = Get<std::int32_t>(file);
  if (length < 0 || static_cast<std::uint64_t>(length) * 2 > file.BytesLeft()) Refuse(file);
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length) * 2);
  file.ReadExact(bytes.data(), bytes.size());
  std::u16string text(static_cast<std::size_t>(length), u' ');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = Archive::Decode<std::uint16_t>(&bytes[2 * i]);
  return text;
}

void WriteCopySet(File& file, const CopySetData& set) {
  Put<std::int32_t>(file, CountOf(set.nodes.size()));
  Put<std::int32_t>(file, CountOf(set.edges.size()));
  Put<std::int32_t>(file, set.maxId);
  Put<double>(file, set.unitValue);
  for (const CopySetNode& n : set.nodes) {
    Put<std::int32_t>(file, n.id);
    PutHeader(file, n.flags, n.stamp);
    Put<float>(file, n.x);
    Put<float>(file, n.y);
    Put<float>(file, n.spacing);
    Put<std::int32_t>(file, n.tipIndex);
    PutLabel(file, n.label);
    WriteCountedText(file, n.heights);
  }
  for (const CopySetEdge& e : set.edges) {
    Put<std::int32_t>(file, e.id);
    PutHeader(file, e.flags, e.stamp);
    Put<float>(file, e.radius);
    Put<float>(file, e.cx);
    Put<float>(file, e.cy);
    Put<std::int32_t>(file, e.firstNodeIndex);
    Put<std::int32_t>(file, e.secondNodeIndex);
    PutLabel(file, e.area0Label);
    PutLabel(file, e.edgeLabel);
    PutLabel(file, e.area1Label);
    WriteCountedText(file, e.area0Heights);
    WriteCountedText(file, e.edgeHeights);
    WriteCountedText(file, e.area1Heights);
  }
}

void ReadCopySet(File& file, CopySetData& set) {
  CopySetData read;
  const auto nodeCount = Get<std::int32_t>(file);
  const auto edgeCount = Get<std::int32_t>(file);
  read.maxId = Get<std::int32_t>(file);
  read.unitValue = Get<double>(file);
  // Every record takes at least its fixed bytes, so no count can outgrow the bytes left.
  if (nodeCount < 0 || edgeCount < 0) Refuse(file);
  const std::uint64_t least = static_cast<std::uint64_t>(nodeCount) * kCopySetNodeMinBytes +
                              static_cast<std::uint64_t>(edgeCount) * kCopySetEdgeMinBytes;
  if (least > file.BytesLeft()) Refuse(file);

  const std::size_t nodes = static_cast<std::size_t>(nodeCount);
  const std::size_t edges = static_cast<std::size_t>(edgeCount);
  read.nodes.resize(nodes);
  read.edges.resize(edges);
  for (CopySetNode& n : read.nodes) {
    n.id = Get<std::int32_t>(file);
    GetHeader(file, n.flags, n.stamp);
    n.x = Get<float>(file);
    n.y = Get<float>(file);
    n.spacing = Get<float>(file);
    n.tipIndex = Get<std::int32_t>(file);
    if (n.tipIndex != -1 && !InRange(n.tipIndex, 2 * edges)) Refuse(file);
    if (!IsModelCoordinate(n.x) || !IsModelCoordinate(n.y) || !IsModelSpacing(n.spacing)) Refuse(file);
    n.label = GetLabel(file);
    n.heights = ReadCountedText(file);
  }
  for (CopySetEdge& e : read.edges) {
    e.id = Get<std::int32_t>(file);
    GetHeader(file, e.flags, e.stamp);
    e.radius = Get<float>(file);
    e.cx = Get<float>(file);
    e.cy = Get<float>(file);
    e.firstNodeIndex = Get<std::int32_t>(file);
    e.secondNodeIndex = Get<std::int32_t>(file);
    if (!IsArcCentreOrRadius(e.radius) || !IsArcCentreOrRadius(e.cx) || !IsArcCentreOrRadius(e.cy)) Refuse(file);
    // The stream has no other way to name an end node than by its ordinal.
    if ((e.flags & (kCopySetFirstNodeMark | kCopySetSecondNodeMark)) != (kCopySetFirstNodeMark | kCopySetSecondNodeMark) ||
        !InRange(e.firstNodeIndex, nodes) || !InRange(e.secondNodeIndex, nodes))
      Refuse(file);
    e.area0Label = GetLabel(file);
    e.edgeLabel = GetLabel(file);
    e.area1Label = GetLabel(file);
    e.area0Heights = ReadCountedText(file);
    e.edgeHeights = ReadCountedText(file);
    e.area1Heights = ReadCountedText(file);
  }
  set = std::move(read);
}

}  // namespace ModelSpace
