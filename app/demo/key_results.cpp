// Reading the key results of the examples. Each needs the field of the final results file
// through the results and values engines:
//   coaxial_capacitor  C' = 2 W / U^2 with W the energy per metre over the labelled blocks
//                      (U = 1 V), in pF/m;
//   heat_sink_fin      T at (40 mm, 1 mm) minus 293.15 K, in K;
//   busbar             U / I with I the integral of the normal current density over the
//                      supply edge times the depth (U = 1 mV), in µΩ;
//   slab_heating       T at (10 mm, 5 mm) in the layer of t = 30 s, in °C;
//   iron_sleeve        L' = 2 W / I^2 with W the energy per metre (I = 100 A), in µH/m.
// Until the results engine is part of the build there is nothing here to evaluate them with.
#include "app/demo/key_results.h"

#include <system_error>

namespace demo {

std::optional<double> ReadKeyResult(const kv::examples::Example& example, const std::filesystem::path& problem,
                                    std::string* reason) {
  const std::filesystem::path results = kv::examples::ResultsPath(problem.parent_path(), example);
  std::error_code error;
  if (!std::filesystem::exists(results, error)) {
    if (reason) *reason = "no results file " + results.string();
    return std::nullopt;
  }
  if (reason) *reason = "the results engine is not part of this build";
  return std::nullopt;
}

}  // namespace demo
