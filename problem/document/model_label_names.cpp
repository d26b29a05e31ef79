/*
 * Reads label names and the mesh-node count from a saved model file by walking its binary layout.
 * A replaceable header reader supplies the counts and the label offset; the small helpers then
 * read fields in sequence and refuse counts the rest of the file cannot hold. Plain models list
 * their names from the label records, while models with levels need the attribute tables behind
 * them parsed as far as the heights block. Errors in the file end the reading quietly.
 */
#include "problem/document/model_label_names.h"

#include <cstring>
#include <mutex>
#include <set>

#include "model/file/model_file_records.h"
#include "model/attributes/level_table.h"
#include "platform/base/io/file_exception.h"

namespace {

using kv::base::File;

// Guards g_reader, which may be replaced while another thread is about to read a file.
std::mutex g_readerMutex;
ModelHeaderReader g_reader;

// The model file format's own header reader.
ModelHeaderFacts ReadModelHeader(File& file) {
  ModelSpace::ModelFileHeader header;
  ModelSpace::ModelFileHeader::Read(header, file);
  // The values are matched by position, so their order must follow ModelHeaderFacts; the attribute
  // group count fills attributeNameCount.
  return ModelHeaderFacts{header.labelCount, header.labelOffset, header.attributeGroupCount, header.meshNodeCount};
}

ModelHeaderReader CurrentReader() {
  std::lock_guard lock(g_readerMutex);
  // A copy is returned so that the reader runs outside the lock and a replacement during the read
  // does not disturb it.
  return g_reader ? g_reader : ModelHeaderReader(ReadModelHeader);
}

template <typename T>
T Get(File& file) {
  unsigned char bytes[sizeof(T)];
  file.ReadExact(bytes, sizeof bytes);
  std::uint64_t value = 0;
  // Bytes are joined with the lowest first, whatever the machine's own order: 34 12 in the file
  // gives 0x1234.
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
  return static_cast<T>(value);
}

void Skip(File& file, std::uint64_t count) {
  if (file.BytesLeft() < count) kv::base::FileException::ThrowEndOfFile(file.PathText());
  file.Seek(static_cast<std::int64_t>(count), File::current);
}

// A count of records of recordBytes each, refused when the file cannot hold that many.
std::uint64_t BoundedCount(File& file, std::uint64_t count, std::uint64_t recordBytes) {
  // Dividing the bytes left avoids the overflow that count * recordBytes could have. With 100
  // bytes left and records of 6, a count of 16 passes and 17 is refused.
  if (recordBytes > 0 && count > file.BytesLeft() / recordBytes) kv::base::FileException::ThrowEndOfFile(file.PathText());
  return count;
}

std::u16string GetText16(File& file) {
  // The length is bounded before reserve, so a damaged length cannot ask for more memory than the
  // file's size accounts for.
  const std::uint64_t length = BoundedCount(file, Get<std::uint64_t>(file), 2);
  std::u16string text;
  text.reserve(length);
  for (std::uint64_t i = 0; i < length; ++i) text.push_back(static_cast<char16_t>(Get<std::uint16_t>(file)));
  return text;
}

struct First16Less {
  bool operator()(const std::string& a, const std::string& b) const {
    // Names are ordered by their first 16 characters only, the part a record keeps, so names that
    // differ later count as duplicates.
    return a.compare(0, 16, b, 0, 16) < 0;
  }
};

// One attribute block; with kind >= 0 its level names of that kind are appended.
void ReadBlock(File& file, int kind, std::vector<LabelNameRecord>* names) {
  std::set<std::string, First16Less> found;
  // An entry takes at least its value type (2 bytes) and its object count (4 bytes).
  const std::uint64_t entries = BoundedCount(file, static_cast<std::uint32_t>(Get<std::int32_t>(file)), 6);
  for (std::uint64_t e = 0; e < entries; ++e) {
    const std::int16_t type = Get<std::int16_t>(file);
    std::u16string text;
    if (type == 8) text = GetText16(file);
    const std::uint64_t objects = BoundedCount(file, static_cast<std::uint32_t>(Get<std::int32_t>(file)), 6);
    bool first = false, second = false;
    for (std::uint64_t o = 0; o < objects; ++o) {
      const std::int16_t code = Get<std::int16_t>(file);
      Get<std::int32_t>(file);
      // For kind 0, code 3 asks for the level names and code 2 for the layer names; for kind 1 the
      // codes are 2 and 1. An entry may supply both.
      if (kind >= 0 && code == 3 - kind) first = true;
      if (kind >= 0 && code == 2 - kind) second = true;
    }
    if (!names || (!first && !second)) continue;
    for (const ModelSpace::LevelEntry& level : ModelSpace::ParseLevelTable(text)) {
      if (first && !level.levelText.empty()) found.insert(level.levelText);
      if (second && !level.layerText.empty()) found.insert(level.layerText);
    }
  }
  if (!names) return;
  for (const std::string& name : found) {
    LabelNameRecord record;
    std::memcpy(record.name, name.data(), std::min<std::size_t>(name.size(), 16));
    names->push_back(record);
  }
}

}  // namespace

ModelHeaderReader SetModelHeaderReader(ModelHeaderReader reader) {
  std::lock_guard lock(g_readerMutex);
  // After the swap the parameter holds the previous reader, which is returned.
  std::swap(g_reader, reader);
  return reader;
}

void ReadModelLabelNames(const char* modelPath, int kind, bool levels, std::vector<LabelNameRecord>& names) {
  const ModelHeaderReader reader = CurrentReader();
  if (!reader || !modelPath || !*modelPath || kind < 0 || kind > 2) return;
  try {
    File file(modelPath, File::modeRead | File::shareDenyWrite);
    const ModelHeaderFacts header = reader(file);
    if (header.labelOffset < 0 || static_cast<std::uint64_t>(header.labelOffset) > file.GetLength()) return;
    file.Seek(header.labelOffset, File::begin);
    const std::uint64_t labels = static_cast<std::uint32_t>(std::max(header.labelCount, 0));
    if (!levels) {
      for (std::uint64_t i = 0; i < labels; ++i) {
        const std::uint16_t use = Get<std::uint16_t>(file);
        LabelNameRecord record;
        file.ReadExact(record.name, sizeof record.name);
        // The use word has one bit per kind, so kind 1 tests the mask 2 and one label can be
        // listed for several kinds.
        if (use & (1u << kind)) names.push_back(record);
      }
      return;
    }
    // A label record takes 18 bytes, the 2-byte use word and the 16-character name, so three
    // labels are skipped as 54 bytes.
    Skip(file, labels * 18);
    const std::uint64_t tableCount = BoundedCount(file, Get<std::uint64_t>(file), 10);
    Get<std::int32_t>(file);
    Skip(file, tableCount * 10);
    const std::u16string heights = ModelSpace::HeightsAttributeName();
    const std::uint64_t attributeCount = static_cast<std::uint32_t>(std::max(header.attributeNameCount, 0));
    BoundedCount(file, attributeCount, 8);
    std::int64_t heightsIndex = -1;
    // The loop goes on after a match because the blocks start only behind the last name.
    for (std::uint64_t i = 0; i < attributeCount; ++i)
      if (GetText16(file) == heights) heightsIndex = static_cast<std::int64_t>(i);
    if (heightsIndex < 0) return;
    // Blocks carry no total size, so those in front must be parsed to find where the wanted one
    // starts; kind -1 makes them collect nothing.
    for (std::int64_t i = 0; i < heightsIndex; ++i) ReadBlock(file, -1, nullptr);
    ReadBlock(file, kind, &names);
  } catch (const kv::base::FileException&) {
  } catch (const kv::base::ArchiveException&) {
  } catch (const std::exception&) {
  }
}

int ReadModelMeshNodeCount(const std::string& modelPath) {
  const ModelHeaderReader reader = CurrentReader();
  if (!reader || modelPath.empty()) return 0;
  try {
    File file(modelPath, File::modeRead | File::shareDenyWrite);
    return reader(file).meshNodeCount;
  } catch (const std::exception&) {
    return 0;
  }
}
