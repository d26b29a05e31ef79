// kelvane-examples: writes the example problems (model, data and problem files) into a folder,
// so they are always current with the file formats. `kelvane-examples <folder> <name> <scale>`
// writes only that example with its spacings multiplied by the scale (large models by hand).
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "examples/generator/examples.h"
#include "res/kelvane.h"

int main(int argc, char** argv) {
  kv::res::kelvane::RegisterAsProgram();
  const std::filesystem::path folder = argc > 1 ? argv[1] : "examples";
  const std::string only = argc > 2 ? argv[2] : "";
  const float scale = argc > 3 ? std::strtof(argv[3], nullptr) : 1.0f;
  if (!(scale > 0)) {
    std::fprintf(stderr, "kelvane-examples: the spacing scale must be a positive number\n");
    return 1;
  }
  std::vector<kv::examples::WrittenExample> written;
  if (std::string error = kv::examples::WriteExamples(folder, &written, only, scale); !error.empty()) {
    std::fprintf(stderr, "kelvane-examples: %s\n", error.c_str());
    return 1;
  }
  if (std::string error = kv::examples::WriteExamples3D(folder, &written, only); !error.empty()) {
    std::fprintf(stderr, "kelvane-examples: %s\n", error.c_str());
    return 1;
  }
  for (const kv::examples::WrittenExample& w : written)
    std::printf("%-18s %-52s %5d mesh nodes  %s\n", w.example->name.c_str(), w.example->title.c_str(), w.meshNodes,
                w.problem.c_str());
  return 0;
}
