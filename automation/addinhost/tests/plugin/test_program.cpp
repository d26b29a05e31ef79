// A program add-in for the add-in host's tests: writes its further arguments, one a line, to
// the file its first argument names (a temporary file renamed over it, so a reader never
// sees half of it).

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string path = argv[1], temporary = path + ".part";
  {
    std::ofstream out(temporary);
    for (int k = 2; k < argc; ++k) out << argv[k] << '\n';
    if (!out) return 1;
  }
  return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : 1;
}
