// The interface compiler: any interface text parses or gives messages, and a file that parses
// and checks is emitted as a header and a type-information source. Imports are answered with
// a refusal, so no file is read.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/tools/kvidl/emit.h"
#include "platform/tools/kvidl/parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 65536) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  kvidl::File file;
  file.path = "input.kvidl";
  std::vector<std::string> errors;
  const kvidl::Importer refuse = [](const std::string& path, int line, kvidl::File&, std::vector<std::string>& out) {
    out.push_back("input.kvidl:" + std::to_string(line) + ": error: no import in the fuzz target: " + path);
    return false;
  };
  if (!kvidl::Parse(text, file, errors, refuse)) return 0;
  if (!kvidl::Check(file, errors)) return 0;
  (void)kvidl::EmitHeader(file, "kv::fuzz");
  (void)kvidl::EmitSource(file, "kv::fuzz", "fuzz/input.h");
  return 0;
}
