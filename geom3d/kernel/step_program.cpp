// STEP files are read in the kernel's STEP program (geom3d/tools/stepread_main.cpp), which
// answers with the content as a blob: the kernel's reader crashes on some damaged files, and
// there it takes only its own process with it.

#include "geom3d/kernel/kernel.h"
#include "platform/base/services/process.h"

#include <chrono>
#include <filesystem>

namespace kv::kernel {

namespace {

constexpr const char* kStepProgram = "kv-stepread";
// A blob holds the shapes in the kernel's binary form, a few times the size of the STEP text
// at most; more is an answer gone wrong.
constexpr std::uintmax_t kAnswerPerFileByte = 16;
constexpr std::size_t kLeastAnswerLimit = std::size_t{64} << 20;

StepReadResult refused(const std::string& why) {
  StepReadResult result;
  result.message = "the STEP file could not be read: " + why;
  return result;
}

}  // namespace

StepReadResult readStep(const std::string& path) {
  const std::optional<std::filesystem::path> program = kv::base::ProgramBeside(kStepProgram);
  if (!program) return refused(std::string("the STEP reader program ") + kStepProgram + " is not installed beside the program");
  return readStepThrough(program->string(), path, kStepReadSeconds);
}

StepReadResult readStepThrough(const std::string& program, const std::string& path, int seconds) {
  // What the program can tell without reading is told here, as before.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    StepReadResult result;
    result.message = "the file does not exist or is not a regular file";
    return result;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  const std::size_t limit = ec ? kLeastAnswerLimit
                               : static_cast<std::size_t>(std::max<std::uintmax_t>(kLeastAnswerLimit, size * kAnswerPerFileByte));
  const std::chrono::milliseconds time = std::chrono::seconds(seconds);
  const kv::base::HelperOutcome outcome = kv::base::RunHelperProgram(program, {program, path}, time, limit);
  if (!outcome.Clean()) return refused("the STEP reader " + kv::base::HelperFailureText(outcome, time));
  StepReadResult result;
  std::string why;
  if (!readStepAnswer(outcome.output, result, why)) return refused("the STEP reader gave no readable answer (" + why + ")");
  return result;
}

}  // namespace kv::kernel
