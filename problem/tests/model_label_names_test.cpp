/*
 * Builds small model files byte by byte and checks which label and level names, and which mesh
 * node count, the reader gets from them. The fixture swaps the header reader for one that takes
 * four plain 32-bit numbers, so a test can set counts and offsets directly, and puts the previous
 * reader back afterwards. The last test runs outside the fixture and reads a file saved by the
 * model library itself.
 */
#include <gtest/gtest.h>

#include "model/attributes/level_table.h"
#include "problem/document/model_label_names.h"
#include "problem/tests/test_support.h"

namespace {

using problem_testing::TempFolder;
using problem_testing::WriteBytes;

// A stand-in model file: 16 header bytes {label count, label offset, attribute names, mesh
// nodes}, then the sections the label reader walks.
class ModelFileBuilder {
public:
  void Int16(int v) { Put(static_cast<std::uint64_t>(v), 2); }
  void Int32(std::int64_t v) { Put(static_cast<std::uint64_t>(v), 4); }
  void Int64(std::uint64_t v) { Put(v, 8); }
  // A record is 18 bytes: a 2-byte use mask and a name padded with zeros, or cut, to 16. Bit 0 of
  // the mask lists the name for kind 0 and bit 1 for kind 1, so 7 appears under both.
  void Label(int use, const std::string& name) {
    Int16(use);
    std::string field = name;
    field.resize(16, '\0');
    body += field;
  }
  void Text16(const std::u16string& text) {
    Int64(text.size());
    for (char16_t c : text) Int16(c);
  }
  // The label offset is fixed at 16, the size of this header, so the first byte of body is the
  // first label record.
  std::string File(int labels, int attributes, int meshNodes) {
    std::string header;
    for (std::int64_t v : {std::int64_t{labels}, std::int64_t{16}, std::int64_t{attributes}, std::int64_t{meshNodes}})
      for (int i = 0; i < 4; ++i) header.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return header + body;
  }
  std::string body;

private:
  // Writes the low bytes first: 321 (0x141) as two bytes becomes 41 01.
  void Put(std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) body.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  }
};

std::vector<std::string> Names(const std::vector<LabelNameRecord>& records) {
  std::vector<std::string> names;
  for (const LabelNameRecord& r : records) names.push_back(r.Name());
  return names;
}

// The constructor installs the simple header reader and the destructor restores the old one, so
// tests outside the fixture are unaffected.
class ModelLabelNamesTest : public ::testing::Test {
protected:
  ModelLabelNamesTest() {
    previous = SetModelHeaderReader([](kv::base::File& file) {
      unsigned char bytes[16];
      file.ReadExact(bytes, 16);
      auto at = [&](int i) {
        return static_cast<std::int32_t>(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) |
                                         (static_cast<std::uint32_t>(bytes[i + 3]) << 24));
      };
      return ModelHeaderFacts{at(0), at(4), at(8), at(12)};
    });
  }
  ~ModelLabelNamesTest() override { SetModelHeaderReader(previous); }

  std::vector<std::string> Read(int kind, bool levels) {
    std::vector<LabelNameRecord> names;
    ReadModelLabelNames(path.c_str(), kind, levels, names);
    return Names(names);
  }

  ModelHeaderReader previous;
  TempFolder folder;
  // Must stay below folder, because members are initialised in declaration order and this one uses
  // it.
  std::string path = folder / "model.mod";
};

TEST_F(ModelLabelNamesTest, LabelRecordsByTheirUseFlags) {
  ModelFileBuilder b;
  b.Label(1, "air");
  b.Label(2, "boundary");
  b.Label(7, "everywhere");
  const std::string file = b.File(3, 0, 321);
  WriteBytes(path, file);
  EXPECT_EQ(Read(0, false), (std::vector<std::string>{"air", "everywhere"}));
  EXPECT_EQ(Read(1, false), (std::vector<std::string>{"boundary", "everywhere"}));
  EXPECT_EQ(ReadModelMeshNodeCount(path), 321);

  // Three records after the header make 70 bytes. Cutting 5 leaves 13 of the 18 bytes of the third
  // record, so "everywhere" drops out while "air" stays.
  WriteBytes(path, file.substr(0, file.size() - 5));
  EXPECT_EQ(Read(0, false), (std::vector<std::string>{"air"})) << "names before the short record stay";
  EXPECT_EQ(ReadModelMeshNodeCount(folder / "none.mod"), 0);
}

TEST_F(ModelLabelNamesTest, LevelNamesOfTheHeightsAttribute) {
  ModelSpace::LevelTable table;
  ModelSpace::LevelEntry low = ModelSpace::NewLevelEntry(0);
  low.levelText = "bottom";
  low.layerText = "core";
  ModelSpace::LevelEntry high = ModelSpace::NewLevelEntry(1);
  high.levelText = "top";
  table.insert(low);
  table.insert(high);
  const std::u16string text = ModelSpace::FormatLevelTable(table);

  ModelFileBuilder b;
  b.Label(1, "air");
  b.Int64(1);  // the table that is skipped
  b.Int32(0);
  b.Int32(5);
  b.Int16(1);
  b.Int32(6);
  // The blocks below follow the order of these names. "Other" comes first so that the reader has
  // to step over a whole foreign block, text and object included, before it reaches the heights.
  b.Text16(u"Other");
  b.Text16(ModelSpace::HeightsAttributeName());
  b.Int32(1);  // the block of "Other": one entry, a text, one object
  b.Int16(8);
  b.Text16(u"not levels");
  b.Int32(1);
  b.Int16(3);
  b.Int32(0);
  b.Int32(2);  // the block of "Heights": an entry on an area (3) and one on an edge (2)
  b.Int16(8);
  b.Text16(text);
  b.Int32(1);
  b.Int16(3);
  b.Int32(0);
  b.Int16(8);
  b.Text16(text);
  b.Int32(1);
  b.Int16(2);
  b.Int32(4);
  WriteBytes(path, b.File(1, 2, 0));

  // Both entries carry the same text, so the difference comes from the object code: the area
  // yields level and layer names, the edge leaves out the layer name "core".
  EXPECT_EQ(Read(0, true), (std::vector<std::string>{"bottom", "core", "top"}));
  // Edges: the first names of the entry on an edge (code 2); nothing names vertices here.
  EXPECT_EQ(Read(1, true), (std::vector<std::string>{"bottom", "top"}));
  EXPECT_TRUE(Read(2, true).empty());
}

TEST_F(ModelLabelNamesTest, NoHeightsAttributeGivesNoNames) {
  ModelFileBuilder b;
  b.Int64(0);
  b.Int32(0);
  b.Text16(u"Other");
  b.Int32(0);
  WriteBytes(path, b.File(0, 1, 0));
  EXPECT_TRUE(Read(0, true).empty());
  // A count no file could hold ends the reading without names.
  ModelFileBuilder huge;
  // All 64 bits set: the reader must give up on this count rather than loop or allocate by it.
  huge.Int64(~std::uint64_t{0});
  WriteBytes(path, huge.File(0, 1, 0));
  EXPECT_TRUE(Read(0, true).empty());
}

}  // namespace

#include "model/document/model_doc.h"
#include "model/file/model_file.h"

namespace {

// An empty model has neither labels nor levels, so both modes leave the list empty. The six-byte
// file checks that an unreadable header gives a node count of 0 instead of an exception.
TEST(ModelFileHeaderTest, ASavedModelOfTheModelLibraryIsRead) {
  TempFolder folder;
  ModelSpace::CModelDocImpl model;
  const std::string path = folder / "empty.mod";
  ModelSpace::SaveModelFile(model, path);
  std::vector<LabelNameRecord> names;
  ReadModelLabelNames(path.c_str(), 0, false, names);
  ReadModelLabelNames(path.c_str(), 0, true, names);
  EXPECT_TRUE(names.empty());
  EXPECT_EQ(ReadModelMeshNodeCount(path), 0);
  WriteBytes(folder / "bad.mod", "EM 999");
  EXPECT_EQ(ReadModelMeshNodeCount(folder / "bad.mod"), 0);
}

}  // namespace
