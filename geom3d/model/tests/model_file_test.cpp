// The 3D model file: a model saved and read back with its labels and spacings, ready to mesh;
// every cut of its geometry, a damaged header, another version and an unwritable place refused
// with a message, the old file kept; a cut in the mesh section after it costs the mesh only.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/model/model_file.h"
#include "testing/bytes.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace kv::geom3d {
namespace {

using test::box;

struct SavedBox {
  kv::test::TempFolder folder;
  std::string path = (folder / "box.m3d").string();
  std::string bytes;
  SavedBox() {
    Model model;
    test::importSolids({box(0, 0, 0, 10, 10, 10)}, model);
    model.userModel().regions()[0]->label = "air";
    model.userModel().faces()[1]->label = "plate";
    model.userModel().vertices()[0]->setSpacing(0.003, true);
    std::string message;
    EXPECT_TRUE(saveModelFile(model, path, &message)) << message;
    EXPECT_GT(model.timeStamp, 0);
    bytes = kv::test::ReadBytes(path);
  }
};

TEST(ModelFile, ReadsBackWithLabelsAndSpacingsReadyToMesh) {
  SavedBox saved;
  Model read;
  std::string message;
  ASSERT_TRUE(loadModelFile(saved.path, read, &message)) << message;
  EXPECT_EQ(test::countsOf(read.userModel()).regions, 1u);
  EXPECT_EQ(test::countsOf(read.userModel()).faces, 6u);
  EXPECT_EQ(read.userModel().regions()[0]->label, "air");
  EXPECT_EQ(read.userModel().faces()[1]->label, "plate");
  EXPECT_TRUE(read.userModel().vertices()[0]->hasSpacing());
  EXPECT_DOUBLE_EQ(read.userModel().vertices()[0]->spacing(), 0.003);
  EXPECT_EQ(read.stage(), -1);
  EXPECT_EQ(read.hyperModel().map().number_of_darts(), read.userModel().number_of_darts());
  EXPECT_EQ(read.fileName, saved.path);
  EXPECT_EQ(read.timeStamp, readModelFileTimeStamp(saved.path));
  EXPECT_GT(read.timeStamp, 0);
  EXPECT_NEAR(solidVolume(*read.userModel().regions()[0]), 1e-6, 1e-12);
}

TEST(ModelFile, EveryCutOfTheGeometryIsRefusedWithAMessage) {
  SavedBox saved;
  const std::string cut = (saved.folder / "cut.m3d").string();
  // An unmeshed model's mesh section: the flag "no mesh" and the end marker.
  const std::size_t geometry = saved.bytes.size() - 5;
  for (std::size_t n = 0; n < saved.bytes.size(); ++n) {
    kv::test::WriteBytes(cut, saved.bytes.substr(0, n));
    Model read;
    std::string message, note;
    const bool opened = loadModelFile(cut, read, &message, &note);
    if (n < geometry) {
      ASSERT_FALSE(opened) << "cut at " << n;
      EXPECT_FALSE(message.empty()) << "cut at " << n;
      EXPECT_EQ(read.userModel().number_of_darts(), 0u) << "cut at " << n;
    } else {
      ASSERT_TRUE(opened) << "cut at " << n << ": " << message;
      EXPECT_NE(note.find("is cut short; the model opens without its mesh"), std::string::npos) << note;
      EXPECT_EQ(read.stage(), -1);
      EXPECT_EQ(read.userModel().regions()[0]->label, "air");
    }
  }
}

TEST(ModelFile, DamagedOrForeignFilesAreRefused) {
  SavedBox saved;
  // The program header follows the library's header: find it by its signature.
  const std::size_t signature = saved.bytes.find("KV3D");
  ASSERT_NE(signature, std::string::npos);
  struct Case {
    const char* name;
    std::string bytes;
    std::int32_t stamp;  // what the time-stamp reader answers
    const char* says;
  };
  std::string otherVersion = saved.bytes;
  otherVersion[signature + 4] = 9;
  std::string badSignature = saved.bytes;
  badSignature[signature + 1] = 'X';
  std::string badMarker = saved.bytes;
  // The marker that ends the geometry, before the mesh section (a flag and a marker).
  badMarker[badMarker.size() - 6] = static_cast<char>(badMarker[badMarker.size() - 6] ^ 0x11);
  std::string badRecordVersion = saved.bytes;
  badRecordVersion[signature + 12] = 9;
  const Case cases[] = {
      {"another version", otherVersion, -1, "version 9"},
      {"no program header", badSignature, 0, "not a 3D model file"},
      {"damaged end marker", badMarker, readModelFileTimeStamp(saved.path), "end marker"},
      {"unknown record version", badRecordVersion, readModelFileTimeStamp(saved.path), "record version"},
      {"text", "not a model at all", 0, "cut or damaged"},
  };
  const std::string path = (saved.folder / "bad.m3d").string();
  for (const Case& c : cases) {
    kv::test::WriteBytes(path, c.bytes);
    Model read;
    std::string message;
    EXPECT_FALSE(loadModelFile(path, read, &message)) << c.name;
    EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    EXPECT_EQ(readModelFileTimeStamp(path), c.stamp) << c.name;
  }
  Model read;
  std::string message;
  EXPECT_FALSE(loadModelFile((saved.folder / "missing.m3d").string(), read, &message));
  EXPECT_NE(message.find("cannot be opened"), std::string::npos);
  EXPECT_EQ(readModelFileTimeStamp((saved.folder / "missing.m3d").string()), 0);
}

TEST(ModelFile, AFailedSaveKeepsTheOldFile) {
  SavedBox saved;
  Model model;
  test::importSolids({box(0, 0, 0, 5, 5, 5)}, model);
  // The temporary file cannot be made beside a path in a missing folder...
  std::string message;
  EXPECT_FALSE(saveModelFile(model, (saved.folder / "missing" / "m.m3d").string(), &message));
  EXPECT_FALSE(message.empty());
  // ...nor renamed over a folder; the folder and the old file stay.
  std::filesystem::create_directory(saved.folder / "taken.m3d");
  EXPECT_FALSE(saveModelFile(model, (saved.folder / "taken.m3d").string(), &message));
  for (const auto& entry : std::filesystem::directory_iterator(saved.folder.path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
  EXPECT_EQ(kv::test::ReadBytes(saved.path), saved.bytes);
}

}  // namespace
}  // namespace kv::geom3d
