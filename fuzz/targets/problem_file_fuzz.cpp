// The problem file: any bytes are refused with the file exceptions or read into properties
// that are in range; those are written again and the written file must read.

#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz/fuzz_support.h"
#include "platform/base/io/file_exception.h"
#include "problem/file/problem_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  kv::fuzz::InputFile input(data, size, "/fuzz/problems/input.pbm");
  ProblemProps props("/fuzz/problems/input.pbm", "input.pbm");
  try {
    ReadProblemFile(input.File(), props);
  } catch (const kv::base::FileException&) {
    return 0;
  } catch (const kv::base::ArchiveException&) {
    return 0;
  }
  if (props.linkCount < 0 || props.linkCount > 3) kv::fuzz::Broken("a link count outside 0-3 was read");

  kv::base::MemFile saved;
  saved.SetFilePath("/fuzz/problems/saved.pbm");
  try {
    WriteProblemFile(saved, props);
  } catch (const kv::base::FileException&) {
    return 0;  // a name too long for its field is refused, never cut
  }
  saved.SeekToBegin();
  ProblemProps back("/fuzz/problems/saved.pbm", "saved.pbm");
  try {
    ReadProblemFile(saved, back);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    kv::fuzz::Broken("the reader refuses a problem file the writer made of what it read");
  }
  return 0;
}
