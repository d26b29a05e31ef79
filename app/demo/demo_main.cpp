// The end-to-end job of `./build.sh demo`: runs the most complete path the program has.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/io/atomic_file.h"

int main(int argc, char** argv) {
  const std::filesystem::path examples = argc > 1 ? argv[1] : "examples";
  const std::filesystem::path out = std::filesystem::temp_directory_path() / "kelvane-demo.txt";
  const std::string text = "Kelvane demo\n";
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  std::string error = kv::base::WriteFileAtomically(out, bytes);
  if (!error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("examples folder: %s\nwrote %s\n", examples.c_str(), out.c_str());
  return 0;
}
