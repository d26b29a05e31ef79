// kelvane-examples: writes the example problems (model, data and problem files) into a folder,
// so they are always current with the file formats. `kelvane-examples <folder> <name> <scale>`
// writes only that example with its spacings multiplied by the scale (large models by hand);
// --help shows the usage.
#include <iostream>
#include <string>
#include <vector>

#include "examples/generator/tool_main.h"
#include "res/kelvane.h"

int main(int argc, char** argv) {
  kv::res::kelvane::RegisterAsProgram();
  const std::vector<std::string> args(argv + 1, argv + argc);
  return kv::examples::RunExamplesTool(args, std::cout, std::cerr);
}
