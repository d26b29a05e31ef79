/*
 * Turns the argument list into calls of the two example writers and prints a line for each entry
 * they report. Arguments are checked before anything is written, so a refused command line leaves
 * the folder untouched. A writer signals failure by a non-empty text, which goes to err and ends
 * the run with status 1.
 */
#include "examples/generator/tool_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "examples/generator/examples.h"

namespace kv::examples {
namespace {

void Usage(std::ostream& out) {
  out << "Usage: kelvane-examples [folder [name [scale]]]\n"
         "Writes the example problems (model, data and problem files) into folder\n"
         "(\"examples\" when none is given).\n"
         "  name   writes only the example of that name\n"
         "  scale  multiplies its mesh spacings by a positive number\n"
         "  -h, --help  shows this text\n";
}

}  // namespace

int RunExamplesTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // Help is looked for in a pass of its own, so it wins over a bad argument standing before it:
  // "-x --help" shows the usage and returns 0.
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      Usage(out);
      return 0;
    }
  }
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    // A negative scale is a number, refused below as a scale.
    char* end = nullptr;
    // Only the third argument may be a number: "-2" there passes on and ends with status 1, while
    // "-2" as folder ends with status 2.
    const bool number = k == 2 && (std::strtod(a.c_str(), &end), end != a.c_str() && *end == '\0');
    if (a.size() > 1 && a[0] == '-' && !number) {
      err << "kelvane-examples: unknown option " << a << " (see kelvane-examples --help)\n";
      return 2;
    }
  }
  if (args.size() > 3) {
    err << "kelvane-examples: too many arguments (see kelvane-examples --help)\n";
    return 2;
  }
  const std::filesystem::path folder = !args.empty() ? args[0] : "examples";
  const std::string only = args.size() > 1 ? args[1] : "";
  const float scale = args.size() > 2 ? std::strtof(args[2].c_str(), nullptr) : 1.0f;
  // Written as a negation so that NaN is refused too; text without a number arrives here as 0.
  if (!(scale > 0)) {
    err << "kelvane-examples: the spacing scale must be a positive number\n";
    return 1;
  }
  std::vector<WrittenExample> written;
  if (std::string error = WriteExamples(folder, &written, only, scale); !error.empty()) {
    err << "kelvane-examples: " << error << "\n";
    return 1;
  }
  if (std::string error = WriteExamples3D(folder, &written, only); !error.empty()) {
    err << "kelvane-examples: " << error << "\n";
    return 1;
  }
  for (const WrittenExample& w : written) {
    char line[512];
    std::snprintf(line, sizeof line, "%-22s %-52s %6d mesh nodes  %s\n", w.example->name.c_str(), w.example->title.c_str(),
                  w.meshNodes, w.problem.c_str());
    out << line;
  }
  return 0;
}

}  // namespace kv::examples
