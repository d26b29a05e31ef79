// The formula language: any text compiles or raises CParseException; a compiled formula
// evaluates to a finite value or raises CCalcException, at a few times and points.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/formula/formula.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  kv::fuzz::SetUpProcess();
  if (size > 4096) return 0;  // longer texts add nothing but time
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::unique_ptr<Formula> formula(Formula::Create(text.c_str()));
  try {
    formula->Compile();
  } catch (const CParseException& e) {
    std::string message;
    e.FormatMessage(message);
    return 0;
  }
  static const double points[][3] = {{0, 0, 0}, {0.5, 1, -2}, {-3, 1e-300, 1e300}, {1e9, -0.0, 7}};
  for (const auto& p : points) {
    SetFormulaTime(p[0]);
    SetFormulaPoint(p[1], p[2]);
    try {
      const double value = formula->Evaluate();
      if (!std::isfinite(value)) kv::fuzz::Broken("a formula evaluated to a value that is not finite");
    } catch (const CCalcException& e) {
      std::string message;
      e.FormatMessage(message);
    }
  }
  (void)EvaluateFormulaText(text.c_str(), 1, 2, 3);
  return 0;
}
