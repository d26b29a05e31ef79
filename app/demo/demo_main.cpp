// The last step of `./build.sh demo`: after the examples were written and solved by
// `KelvaneFennic -batch`, prints each example's key result beside its analytic value and exits
// non-zero when one is off by more than its tolerance or could not be read.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/demo/key_results.h"
#include "examples/generator/examples.h"
#include "res/kelvane.h"

int main(int argc, char** argv) {
  kv::res::kelvane::RegisterAsProgram();
  const std::filesystem::path folder = argc > 1 ? argv[1] : "examples";
  int failures = 0;
  std::printf("%-22s %-40s %14s %14s %9s\n", "example", "key result", "computed", "analytic", "error");
  std::vector<kv::examples::Example> examples = kv::examples::Examples();
  examples.insert(examples.end(), kv::examples::Examples3D().begin(), kv::examples::Examples3D().end());
  for (const kv::examples::Example& example : examples) {
    const std::filesystem::path problem = folder / (example.name + ".pbm");
    std::printf("%-22s %-40s ", example.name.c_str(), (example.quantity + " (" + example.unit + ")").c_str());
    std::string reason;
    const std::optional<double> value = demo::ReadKeyResult(example, problem, &reason);
    if (!value) {
      std::printf("%14s %14.6g %9s  FAILED: %s\n", "-", example.reference, "-", reason.c_str());
      ++failures;
      continue;
    }
    const double error = std::fabs(*value - example.reference) / std::fabs(example.reference);
    const bool ok = std::isfinite(error) && error <= example.tolerance;
    std::printf("%14.6g %14.6g %8.3f%%  %s (tolerance %.2g%%)\n", *value, example.reference, 100 * error,
                ok ? "ok" : "OFF", 100 * example.tolerance);
    if (!ok) ++failures;
  }
  std::printf("\n");
  std::string reason;
  // Linear elements on this mesh: a few millivolts at most between the nodes.
  const std::optional<double> worst = demo::PrintCoaxialPotential(folder, &reason);
  if (!worst || *worst > 5e-3) {
    std::printf("coaxial potential: %s\n", worst ? "off by more than 5 mV" : reason.c_str());
    ++failures;
  }
  if (failures > 0) {
    std::printf("%d example(s) failed\n", failures);
    return 1;
  }
  std::printf("every key result lies within its tolerance\n");
  return 0;
}
