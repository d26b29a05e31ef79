// kv-styles-file: writes the compiled drawing styles as the styles file an installed tree
// carries (a build step).
//   kv-styles-file <styles file>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "model/sketch/style_settings.h"
#include "platform/base/io/atomic_file.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kv-styles-file <styles file>\n");
    return 2;
  }
  const char* text = kv::visual::StyleSettings::CompiledStyles();
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
  const std::string error = kv::base::WriteFileAtomically(argv[1], bytes);
  if (!error.empty()) {
    std::fprintf(stderr, "kv-styles-file: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
