// STEP import: what a good file gives, and damaged or missing files refused with a message
// while the model keeps what it held.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/import/tessellation.h"
#include "testing/bytes.h"

#include <gtest/gtest.h>

#include <fstream>

namespace kv::geom3d {
namespace {

using test::box;

TEST(StepImport, OneSolidIsWrappedDecomposedAndNamed) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 20, 30)}, model);
  C3dModel& c = model.kernel();
  ASSERT_EQ(c.itemCount(), 1u);
  EXPECT_EQ(c.rootItems()[0]->type(), kernel::kSolidType);
  EXPECT_FALSE(c.isSingleAssembly());
  const auto solids = c.placedSolids();
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_EQ(solids[0].solid->simpleName, 0u);
  for (const kernel::Face* f : solids[0].solid->shell().faces) EXPECT_EQ(f->name().rfind("0:f", 0), 0u) << f->name();
  // Millimetres in the kernel, metres at the model's box.
  const auto b = model.boundingBox();
  EXPECT_NEAR(b[3] - b[0], 0.010, 1e-9);
  EXPECT_NEAR(b[5] - b[2], 0.030, 1e-9);
}

TEST(StepImport, ImportReplacesEverythingTheModelHeld) {
  Model model;
  test::importSolids({box(0, 0, 0, 1, 1, 1), box(5, 0, 0, 1, 1, 1)}, model);
  model.kernel().addVertex(0.1, 0.2, 0.3);
  ASSERT_NE(model.kernel().tessellation(), nullptr);
  model.clearMesh();
  ASSERT_EQ(model.hyperModel().entities<3>().size(), 2u);
  test::importSolids({kernel::makeSphere({0, 0, 0}, 3)}, model);
  EXPECT_EQ(model.kernel().itemCount(), 1u);
  EXPECT_TRUE(model.kernel().extraVertices().empty());
  EXPECT_EQ(model.userModel().regions().size(), 1u);
  EXPECT_TRUE(model.hyperModel().entities<3>().empty());
  EXPECT_EQ(model.stage(), 1);
}

TEST(StepImport, DamagedOrMissingFilesAreRefusedAndTheModelIsKept) {
  kv::test::TempFolder folder;
  const std::string good = test::writeStepOf({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, folder);
  const std::string bytes = kv::test::ReadBytes(good);
  ASSERT_GT(bytes.size(), 1000u);
  const std::size_t data = bytes.find("DATA;");
  ASSERT_NE(data, std::string::npos);

  struct Case {
    const char* name;
    std::string content;
  };
  std::string garbled = bytes;
  for (std::size_t i = data + 10; i < garbled.size(); i += 7) garbled[i] = '#';
  const Case cases[] = {
      {"cut in the header", bytes.substr(0, data / 2)},
      {"cut in the data", bytes.substr(0, data + (bytes.size() - data) / 2)},
      {"garbled data", garbled},
      {"empty", ""},
      {"not STEP at all", std::string(4096, '\x7f')},
      {"header only", bytes.substr(0, data) + "DATA;\nENDSEC;\nEND-ISO-10303-21;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Model model;
    test::importSolids({kernel::makeSphere({0, 0, 0}, 3)}, model);
    const std::string path = (folder / "damaged.step").string();
    kv::test::WriteBytes(path, c.content);
    std::string message;
    EXPECT_FALSE(model.kernel().importStep(path, model, &message));
    EXPECT_FALSE(message.empty());
    // The sphere is still there, converted and meshed as before.
    EXPECT_EQ(model.kernel().itemCount(), 1u);
    EXPECT_EQ(model.userModel().regions().size(), 1u);
    EXPECT_EQ(model.stage(), 1);
  }
  Model model;
  std::string message;
  EXPECT_FALSE(model.kernel().importStep((folder / "missing.step").string(), model, &message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(model.kernel().isEmpty());
  EXPECT_FALSE(model.kernel().importStep(folder.path().string(), model, &message));
}

TEST(StepImport, ReadStepOfAnUnreadableFileLeavesAnEmptyKernelModel) {
  kv::test::TempFolder folder;
  kv::test::WriteBytes(folder / "bad.step", std::string("ISO-10303-21;\nHEADER;\n"));
  C3dModel c;
  c.addItem(box(0, 0, 0, 1, 1, 1), kernel::kProgramItemName);
  std::string message;
  EXPECT_FALSE(c.readStep((folder / "bad.step").string(), &message));
  EXPECT_TRUE(c.isEmpty());
  EXPECT_NE(c.kernelModel(), nullptr);
}

}  // namespace
}  // namespace kv::geom3d
