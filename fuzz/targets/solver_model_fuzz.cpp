// The model file as the scalar solver reads it (its own reader of the records, the edge mesh
// and the block meshes): the first byte chooses the problem (plane, or axisymmetric with
// arcs), the rest replaces its model file. The solver either solves or fails with a message;
// a failed solve leaves no results behind.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/cases/model_cases.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size == 0) return 0;
  const int which = data[0] % kv::fuzz::kSolverModelCaseCount;
  {
    std::ofstream f(kv::fuzz::SolverModelPath(which), std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!f) kv::fuzz::Broken("cannot write the model file");
  }
  std::string failure;
  bool left = false;
  if (kv::fuzz::SolveModelCase(which, failure, left) != 0) {
    if (failure.empty()) kv::fuzz::Broken("a failed solve without a message");
    if (left) kv::fuzz::Broken("a failed solve left a results file");
  } else if (!left) {
    kv::fuzz::Broken("a solve reported success without results");
  }
  return 0;
}
