// Formula compilations and evaluations per second for a few representative formulas.

#include <memory>

#include <benchmark/benchmark.h>

#include "core/formula/formula.h"

namespace {

// Times compiling and evaluating separately for four expressions, which both benchmarks pick by
// the index in their argument, so the ranges 0 to 3 below must follow the length of this table.
const char* const kFormulas[] = {
    "2+3*4",
    "sin(360*t/0.02)*step(t-1)*x",
    "saw(t,0.01,0.01)*max(x,y,1)+pow(r,2)/exp(-t)-(x^2+y^2)^0.5",
    "1+2*x+3*x^2+4*x^3+5*x^4+6*x^5+7*x^6+8*x^7+9*x^8+10*x^9",
};

void BM_FormulaCompile(benchmark::State& state) {
  std::unique_ptr<Formula> formula(Formula::Create(kFormulas[state.range(0)]));
  for (auto _ : state) {
    benchmark::DoNotOptimize(formula->Compile());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kFormulas[state.range(0)]);
}
BENCHMARK(BM_FormulaCompile)->DenseRange(0, 3);

void BM_FormulaEvaluate(benchmark::State& state) {
  std::unique_ptr<Formula> formula(Formula::Create(kFormulas[state.range(0)]));
  // Compiled once ahead of the loop, so the measured time is that of evaluation.
  formula->Compile();
  double t = 0;
  for (auto _ : state) {
    // Point and time move a little on each pass, so successive evaluations differ in their input.
    SetFormulaPoint(0.25 + t, 0.5);
    benchmark::DoNotOptimize(formula->EvaluateAt(t));
    t += 1e-6;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(kFormulas[state.range(0)]);
}
BENCHMARK(BM_FormulaEvaluate)->DenseRange(0, 3);

}  // namespace
