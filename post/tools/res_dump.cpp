// kv-res-dump: prints a final results file of any kind entity by entity, decoded with the
// model file and the labels of the problem's data file (which decide what the records hold).
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "common/problem_kind.h"
#include "platform/base/io/file_exception.h"
#include "post/processing/general_labels.h"
#include "post/processing/results_dump.h"

namespace {

const char kUsage[] =
    "usage: kv-res-dump <model file> <data file> <results file> [--kind K] [--circuit] [--layer N]\n"
    "  --kind K    the problem's kind of analysis, 0-9 (default: the data file's kind; a layered\n"
    "              file of a heat or magnetic data file is read as kind 3 or 7)\n"
    "  --circuit   the problem links a circuit (kinds 6 and 7)\n"
    "  --layer N   only layer N (from 0) of a layered file\n";

/// A whole decimal number from first to last within [low, high].
bool ParseNumber(const char* text, long low, long high, long& value) {
  if (text == nullptr || *text == '\0') return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (errno != 0 || *end != '\0' || v < low || v > high) return false;
  value = v;
  return true;
}

int UsageError(const char* what, const char* value) {
  std::fprintf(stderr, "kv-res-dump: %s%s\n%s", what, value, kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  kv::post::DumpOptions options;
  const char* kindText = "";
  for (int i = 4; i < argc; ++i) {
    long value = 0;
    if (!std::strcmp(argv[i], "--kind")) {
      if (!ParseNumber(i + 1 < argc ? argv[i + 1] : nullptr, 0, 9, value))
        return UsageError("unknown kind of analysis: ", i + 1 < argc ? argv[i + 1] : "(none)");
      options.kind = static_cast<int>(value);
      kindText = argv[++i];
    } else if (!std::strcmp(argv[i], "--circuit")) {
      options.circuit = true;
    } else if (!std::strcmp(argv[i], "--layer")) {
      if (!ParseNumber(i + 1 < argc ? argv[i + 1] : nullptr, 0, 65535, value))
        return UsageError("not a layer number: ", i + 1 < argc ? argv[i + 1] : "(none)");
      options.layer = value;
      ++i;
    } else {
      return UsageError("unknown argument ", argv[i]);
    }
  }
  if (options.circuit && options.kind > kNoKindCode && options.kind != ProblemKind::AcMagnetics && options.kind != ProblemKind::TransientMagnetics)
    return UsageError("only kinds 6 and 7 have a circuit section, not kind ", kindText);
  try {
    kv::post::DumpResults(stdout, argv[1], argv[2], argv[3], options);
  } catch (const kv::post::MissingLabel& missing) {
    std::fprintf(stderr, "kv-res-dump: %s: the label \"%s\" of the model is missing (label kind %u)\n", argv[2],
                 missing.name.c_str(), missing.message - 3011);
    return 1;
  } catch (const std::exception& e) {
    // File and archive errors name the file at fault in their text.
    std::fprintf(stderr, "kv-res-dump: %s\n", e.what());
    return 1;
  }
  return 0;
}
