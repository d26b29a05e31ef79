// kv-res-dump: prints a final results file of the general kinds entity by entity, decoded with
// the model file and the labels of the problem's data file (which decide what the records hold).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "platform/base/io/file_exception.h"
#include "post/processing/general_labels.h"
#include "post/processing/results_dump.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <model file> <data file> <results file> [--kind K] [--circuit] [--layer N]\n"
                 "  kind: the problem's kind of analysis (default: the data file's kind)\n",
                 argv[0]);
    return 2;
  }
  kv::post::DumpOptions options;
  for (int i = 4; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--kind") && i + 1 < argc) {
      options.kind = std::atoi(argv[++i]);
    } else if (!std::strcmp(argv[i], "--circuit")) {
      options.circuit = true;
    } else if (!std::strcmp(argv[i], "--layer") && i + 1 < argc) {
      options.layer = std::atol(argv[++i]);
    } else {
      std::fprintf(stderr, "%s: unknown argument %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  try {
    kv::post::DumpGeneralResults(stdout, argv[1], argv[2], argv[3], options);
  } catch (const kv::post::MissingLabel& missing) {
    std::fprintf(stderr, "%s: the label \"%s\" of the model is missing (kind %u)\n", argv[2], missing.name.c_str(),
                 missing.message - 3011);
    return 1;
  } catch (const std::exception& e) {
    // File and archive errors name the file at fault in their text.
    std::fprintf(stderr, "kv-res-dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
