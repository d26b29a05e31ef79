// Placeholder used only while bench/ holds no benchmark of its own.
#include <benchmark/benchmark.h>
static void NoBenchmarksYet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(state.iterations());
}
BENCHMARK(NoBenchmarksYet);
