// The linked input of a problem with links (the file the linked-input step leaves under the
// problem's hand-over name, read by its solver, which leaves its raw results there): the first byte chooses the target problem
// (heat with imported temperatures or Joule heat, magnetostatics and AC magnetics with
// imported permeabilities or temperatures, stress with imported temperatures), the rest is
// the file. The solver either solves or fails with a message; a failed solve leaves no
// results behind.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/cases/linked_cases.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size == 0) return 0;
  const int which = data[0] % kv::fuzz::kLinkedCaseCount;
  const std::filesystem::path path = kv::fuzz::LinkedInputPath(which);
  {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    if (!f) kv::fuzz::Broken("cannot write the linked input");
  }
  std::string failure;
  const std::uint32_t result = kv::fuzz::SolveLinkedCase(which, failure);
  std::error_code error;
  const bool left = std::filesystem::exists(path, error);
  if (result != 0) {
    if (failure.empty()) kv::fuzz::Broken("a failed solve without a message");
    if (left) kv::fuzz::Broken("a failed solve left a results file");
  } else if (!left) {
    kv::fuzz::Broken("a solve reported success without results");
  }
  std::filesystem::remove(path, error);
  return 0;
}
