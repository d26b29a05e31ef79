// Curve evaluation as the nonlinear solvers call it per quadrature point: evaluations per
// second for B-H tables of growing size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "data/curves/curve_table.h"

namespace {

// Entry k starts at x = 0.05 k and holds tanh(x) and its slope 1 - tanh(x)^2; the last two
// coefficients are the same in every entry. With 8 segments the starts run from 0 to 0.35.
CurveTable MakeTable(int segments) {
  CurveTable table;
  for (int k = 0; k < segments; ++k) {
    const float x = static_cast<float>(k) * 0.05f;
    table.push_back({x, std::tanh(x), 1.0f - std::tanh(x) * std::tanh(x), -0.1f, 0.01f});
  }
  return table;
}

void BM_EvaluateCurveWithSlope(benchmark::State& state) {
  const CurveTable table = MakeTable(static_cast<int>(state.range(0)));
  // The sweep runs past the start of the last segment, so that one is evaluated too: 8 segments
  // give 0.35 * 1.1 = 0.385.
  const double span = table.back().x0 * 1.1;
  double x = 0, sum = 0;
  for (auto _ : state) {
    double value = 0, slope = 0;
    EvaluateCurveWithSlope(table, value, slope, x);
    sum += value + slope;
    x += 0.0137;
    if (x > span) x = 0;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCurveWithSlope)->Arg(8)->Arg(64)->Arg(1024);

void BM_EvaluateCurveRatioAndDerivative(benchmark::State& state) {
  const CurveTable table = MakeTable(static_cast<int>(state.range(0)));
  double s = 0.001, sum = 0;
  for (auto _ : state) {
    double f = 0, df = 0;
    EvaluateCurveRatioAndDerivative(table, f, df, s);
    sum += f + df;
    s += 0.0137;
    // Restarting at 0.001 keeps s above zero; the range does not depend on the table size.
    if (s > 4) s = 0.001;
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCurveRatioAndDerivative)->Arg(8)->Arg(64)->Arg(1024);

}  // namespace
