// The STEP import: any bytes are read or refused with a message, and what reads travels as the
// STEP program's answer and reads back with the same solids and faces.
//
// In the fuzz build the kernel's reader runs in this process, which is what finds the inputs it
// crashes on. The test suite's replay (KV_STEP_IMPORT_APART) reads through the STEP program, as
// the program's own imports do: there a kept input that crashes the reader must be a refusal.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "geom3d/kernel/kernel.h"

#ifdef KV_STEP_IMPORT_APART
#include <fstream>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define KV_STEP_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KV_STEP_LSAN 1
#endif
#ifdef KV_STEP_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

std::vector<std::size_t> FacesOfSolids(const std::shared_ptr<kv::kernel::Item>& content) {
  std::vector<std::size_t> faces;
  kv::kernel::Model m;
  m.addItem(content, kv::kernel::kProgramItemName);
  for (const kv::kernel::PlacedSolid& ps : m.solids()) faces.push_back(ps.solid->shell().faces.size());
  return faces;
}

kv::kernel::StepReadResult Read(const std::string& text) {
#ifdef KV_STEP_IMPORT_APART
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("kv-fuzz-step-" + std::to_string(::getpid()) + ".step");
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) kv::fuzz::Broken("cannot write the input");
  }
  kv::kernel::StepReadResult read = kv::kernel::readStep(path.string());
  std::error_code error;
  std::filesystem::remove(path, error);
  return read;
#else
  // What the kernel's reader allocates is not checked for leaks: its translator keeps tables it
  // never frees, and on some damaged files its parser drops records without freeing them. In
  // the program it runs in the STEP program, a process of its own that ends after one file.
#ifdef KV_STEP_LSAN
  __lsan_disable();
#endif
  kv::kernel::StepReadResult read = kv::kernel::readStepText(text);
#ifdef KV_STEP_LSAN
  __lsan_enable();
#endif
  return read;
#endif
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size > (1u << 20)) return 0;
  const kv::kernel::StepReadResult read = Read(std::string(reinterpret_cast<const char*>(data), size));
  if (!read.content) {
    if (read.message.empty()) kv::fuzz::Broken("a refusal without a message");
    return 0;
  }
  kv::kernel::StepReadResult back;
  std::string why;
  if (!kv::kernel::readStepAnswer(kv::kernel::stepAnswerOf(read), back, why)) {
    std::fprintf(stderr, "%s\n", why.c_str());
    kv::fuzz::Broken("the STEP program's answer of a file that reads does not read back");
  }
  if (back.code != read.code || back.message != read.message || !back.content ||
      FacesOfSolids(back.content) != FacesOfSolids(read.content))
    kv::fuzz::Broken("the answer reads back as another result");
  return 0;
}
