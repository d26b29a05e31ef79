// kv-helpc: builds the program's help file from the guide's sources (a build step).
//   kv-helpc <source folder> <help file>
// Exits 1 with the reasons on standard error when a topic's page is missing or a link of a
// page leads nowhere.

#include <cstdio>
#include <string>
#include <vector>

#include "shell/help/help_compiler.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: kv-helpc <source folder> <help file>\n");
    return 2;
  }
  std::vector<std::string> errors;
  if (!kv::shell::CompileHelp(argv[1], argv[2], errors)) {
    for (const std::string& e : errors) std::fprintf(stderr, "kv-helpc: %s\n", e.c_str());
    return 1;
  }
  return 0;
}
