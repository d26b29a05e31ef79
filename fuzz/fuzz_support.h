#pragma once
// Helpers of the fuzz targets: the process set-up every target shares, and the input as a
// memory file. A target must survive any bytes: errors the reader raises for bad input are the
// expected outcome; a crash, a hang, a leak, undefined behaviour or a broken promise (a file
// the writer made that its own reader refuses) is a finding.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/base/io/file.h"

namespace kv::fuzz {

/// Once per process: prompts answer their default and only log, the program's texts are
/// registered, the trace sink stays quiet.
void SetUpProcess();

/// The input's bytes in a memory file of their own (the reader may not write into the caller's
/// buffer), named by path in errors.
class InputFile {
public:
  InputFile(const std::uint8_t* data, std::size_t size, const char* path);
  kv::base::MemFile& File() { return file_; }

private:
  std::vector<std::uint8_t> bytes_;
  kv::base::MemFile file_;
};

/// A broken promise of the code under test: printed and aborted, so libFuzzer keeps the input.
[[noreturn]] inline void Broken(const char* what) {
  std::fprintf(stderr, "fuzz target: %s\n", what);
  std::abort();
}

}  // namespace kv::fuzz
