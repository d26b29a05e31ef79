// kelvane-examples: writes the example problems (model, data and problem files) into a folder,
// so they are always current with the file formats.
#include <cstdio>
#include <filesystem>

#include "examples/generator/examples.h"
#include "res/kelvane.h"

int main(int argc, char** argv) {
  kv::res::kelvane::RegisterAsProgram();
  const std::filesystem::path folder = argc > 1 ? argv[1] : "examples";
  std::vector<kv::examples::WrittenExample> written;
  if (std::string error = kv::examples::WriteExamples(folder, &written); !error.empty()) {
    std::fprintf(stderr, "kelvane-examples: %s\n", error.c_str());
    return 1;
  }
  for (const kv::examples::WrittenExample& w : written)
    std::printf("%-18s %-52s %5d mesh nodes  %s\n", w.example->name.c_str(), w.example->title.c_str(), w.meshNodes,
                w.problem.c_str());
  return 0;
}
