// STEP import: what a good file gives, and damaged or missing files refused with a message
// while the model keeps what it held.

#include "geom3d/import/tests/step_fixtures.h"
#include "geom3d/import/tessellation.h"
#include "testing/bytes.h"

#include <gtest/gtest.h>

#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

namespace kv::geom3d {
namespace {

using test::box;

// Follows one solid through the whole import: the reader's content is wrapped in an assembly, the
// assembly is taken apart again, and the solid is numbered and its shell named.
TEST(StepImport, OneSolidIsWrappedDecomposedAndNamed) {
  Model model;
  test::importSolids({box(0, 0, 0, 10, 20, 30)}, model);
  C3dModel& c = model.kernel();
  ASSERT_EQ(c.itemCount(), 1u);
  // The root is the solid itself, which shows that the wrapping assembly did not survive
  // decomposition.
  EXPECT_EQ(c.rootItems()[0]->type(), kernel::kSolidType);
  EXPECT_FALSE(c.isSingleAssembly());
  const auto solids = c.placedSolids();
  ASSERT_EQ(solids.size(), 1u);
  EXPECT_EQ(solids[0].solid->simpleName, 0u);
  // The first solid gets simple name 0, so its faces are called 0:f0, 0:f1 and so on; rfind from
  // position 0 is a prefix test.
  for (const kernel::Face* f : solids[0].solid->shell().faces) EXPECT_EQ(f->name().rfind("0:f", 0), 0u) << f->name();
  // Millimetres in the kernel, metres at the model's box.
  const auto b = model.boundingBox();
  // The box is 10 x 20 x 30 mm. Entries 0 and 3 bound x, 2 and 5 bound z, so the extents come out
  // as 0.010 and 0.030 m.
  EXPECT_NEAR(b[3] - b[0], 0.010, 1e-9);
  EXPECT_NEAR(b[5] - b[2], 0.030, 1e-9);
}

// Fills the places where the model keeps state (solids, an extra vertex, the tessellation, the
// 3-entities) before a second import, so that a leftover from the first would show.
TEST(StepImport, ImportReplacesEverythingTheModelHeld) {
  Model model;
  test::importSolids({box(0, 0, 0, 1, 1, 1), box(5, 0, 0, 1, 1, 1)}, model);
  model.kernel().addVertex(0.1, 0.2, 0.3);
  // The call builds the cached tessellation, so the second import meets a filled cache.
  ASSERT_NE(model.kernel().tessellation(), nullptr);
  model.clearMesh();
  // Without this check the emptiness expected after the second import could hold trivially.
  ASSERT_EQ(model.hyperModel().entities<3>().size(), 2u);
  test::importSolids({kernel::makeSphere({0, 0, 0}, 3)}, model);
  EXPECT_EQ(model.kernel().itemCount(), 1u);
  EXPECT_TRUE(model.kernel().extraVertices().empty());
  EXPECT_EQ(model.userModel().regions().size(), 1u);
  EXPECT_TRUE(model.hyperModel().entities<3>().empty());
  EXPECT_EQ(model.stage(), 1);
}

// Refusals must leave the model untouched, which works because importStep reads the file before it
// resets anything.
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
  // Overwrites one byte in seven, starting 10 bytes after the start of "DATA;" so that the
  // five-character keyword itself survives and the damage falls on the entities.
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
    // A new model per case keeps one case's outcome from hiding another's.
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
  // With nothing held before, a refused import must leave the kernel model empty; a folder given
  // as the path is refused too.
  EXPECT_FALSE(model.kernel().importStep((folder / "missing.step").string(), model, &message));
  EXPECT_FALSE(message.empty());
  EXPECT_TRUE(model.kernel().isEmpty());
  EXPECT_FALSE(model.kernel().importStep(folder.path().string(), model, &message));
}

// Unlike importStep, readStep drops the old content even when the file is refused. The box added
// first makes that visible, and the kernel model must remain as an empty object, not null.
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

/// The solids of a read and their face counts, in order.
std::vector<std::size_t> facesOfSolids(const kernel::StepReadResult& read) {
  std::vector<std::size_t> faces;
  // A failed read gives an empty list, which differs from the expected counts of a good file.
  if (!read.content) return faces;
  // Adding the content to a kernel model lets solids() find the solids, whether the content is one
  // solid or an assembly.
  kernel::Model m;
  m.addItem(read.content, kernel::kProgramItemName);
  for (const kernel::PlacedSolid& ps : m.solids()) faces.push_back(ps.solid->shell().faces.size());
  return faces;
}

// Shows first that the fixture really kills the in-process reader, then that readStep turns the
// same file into an ordinary refusal.
TEST(StepImport, AFileThatCrashesTheKernelsReaderIsRefusedAndThisProcessLives) {
  kv::test::TempFolder folder;
  const std::string path = test::writeCrashingStep(folder);
  // In a child of its own here, the kernel's reader dies of the file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the reader survives, the child leaves at once with status 0, which the parent takes as a
    // fixture that has lost its effect; _exit keeps the child from running the parent's remaining
    // tests and exit handlers.
    kernel::readStepHere(path);
    ::_exit(0);
  }
  int status = 0;
  // The wait must come before the status is examined, and it also reaps the child.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // (Under the sanitizers the crash is their report and an exit status.)
  ASSERT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fixture no longer crashes the kernel's reader in process";

  const kernel::StepReadResult read = kernel::readStep(path);
  EXPECT_EQ(read.content, nullptr);
  EXPECT_NE(read.code, 0);
  EXPECT_EQ(read.message.rfind("the STEP file could not be read: ", 0), 0u) << read.message;
  EXPECT_NE(read.message.find("the STEP reader was stopped by signal 11"), std::string::npos) << read.message;
  // The import says the same and the model keeps what it held.
  Model model;
  test::importSolids({kernel::makeSphere({0, 0, 0}, 3)}, model);
  std::string message;
  EXPECT_FALSE(model.kernel().importStep(path, model, &message));
  EXPECT_EQ(message, read.message);
  EXPECT_EQ(model.kernel().itemCount(), 1u);
  EXPECT_EQ(model.userModel().regions().size(), 1u);
  C3dModel c;
  c.addItem(box(0, 0, 0, 1, 1, 1), kernel::kProgramItemName);
  // readStep passes on the same text as importStep, since both take it from kernel::readStep.
  EXPECT_FALSE(c.readStep(path, &message));
  EXPECT_EQ(message, read.message);
}

// Shell scripts stand in for the reader program, so each way of ending can be produced at will
// with a good STEP file as input.
TEST(StepImport, TheStepProgramsEveryFailureIsARefusal) {
  kv::test::TempFolder folder;
  const std::string good = test::writeStepOf({box(0, 0, 0, 1, 1, 1)}, folder);
  struct Case {
    const char* name;
    const char* script;
    const char* reason;
  };
  // With exec, sleep replaces the shell, so stopping the started process leaves no sleeping child
  // behind. The last script ends with status 0 and prints nothing: a clean exit alone does not
  // count as an answer.
  const Case cases[] = {
      {"status", "exit 4", "the STEP reader ended with status 4"},
      {"signal", "kill -ABRT $$", "the STEP reader was stopped by signal 6"},
      {"hang", "exec sleep 30", "the STEP reader took longer than 1 s"},
      {"garbage", "echo garbage", "gave no readable answer"},
      {"nothing", "true", "gave no readable answer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string program = (folder / "fake-stepread").string();
    // The stream is a temporary, so the script is flushed and closed at the end of this statement,
    // before it is run.
    std::ofstream(program) << "#!/bin/sh\n" << c.script << "\n";
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    // The last argument is the time limit in seconds; the hanging script would otherwise hold the
    // test for 30.
    const kernel::StepReadResult read = kernel::readStepThrough(program, good, 1);
    EXPECT_EQ(read.content, nullptr);
    EXPECT_EQ(read.message.rfind("the STEP file could not be read: ", 0), 0u) << read.message;
    EXPECT_NE(read.message.find(c.reason), std::string::npos) << read.message;
  }
  const kernel::StepReadResult missing = kernel::readStepThrough((folder / "missing").string(), good, 1);
  EXPECT_NE(missing.message.find("could not be started"), std::string::npos) << missing.message;
}

// Compares the read through the separate process with the read in this one: the transfer between
// them must keep the solids, their order, their face counts and the content's type.
TEST(StepImport, GoodFilesOfOurWriterAndGmshsReadAsInThisProcess) {
  kv::test::TempFolder folder;
  const std::string seeds = std::string(KV_SOURCE_DIR) + "/fuzz/seeds/step_import/";
  struct Case {
    std::string path;
    std::vector<std::size_t> faces;  // per solid
    std::size_t imported;            // solids of the imported model (a cavity's shell is one of its own)
  };
  // In the last case the file yields two solids, of 4 and 1 faces, but the import ends with three,
  // the extra one filling a cavity.
  const Case cases[] = {
      {test::writeStepOf({box(0, 0, 0, 10, 20, 30)}, folder, "box.step"), {6}, 1},
      {test::writeStepOf({box(0, 0, 0, 1, 1, 1), kernel::makeSphere({5, 0, 0}, 1)}, folder, "two.step"), {6, 1}, 2},
      {seeds + "gmsh-box.step", {6}, 1},
      {seeds + "gmsh-two-volumes.step", {6, 6}, 2},
      {seeds + "gmsh-curved.step", {4, 1}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const kernel::StepReadResult apart = kernel::readStep(c.path);
    // Fatal checks, because the content of both reads is dereferenced below.
    ASSERT_EQ(apart.code, 0) << apart.message;
    const kernel::StepReadResult here = kernel::readStepHere(c.path);
    ASSERT_EQ(here.code, 0) << here.message;
    EXPECT_EQ(facesOfSolids(apart), c.faces);
    EXPECT_EQ(facesOfSolids(here), c.faces);
    EXPECT_EQ(apart.content->type(), here.content->type());
    Model model;
    std::string message;
    ASSERT_TRUE(model.kernel().importStep(c.path, model, &message)) << message;
    EXPECT_EQ(model.kernel().placedSolids().size(), c.imported);
  }
}

}  // namespace
}  // namespace kv::geom3d
