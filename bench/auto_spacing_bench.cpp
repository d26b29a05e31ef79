// Automatic node spacing over scattered nodes: estimate mode (no given spacing) and
// interpolation mode (every tenth node given), for growing node counts (10^3 to 10^5).

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "model/document/model_doc.h"
#include "model/edit/auto_spacing.h"

namespace {

using namespace ModelSpace;

// The fixed seed gives the same nodes in every run and in both modes, so their timings can be
// compared.
std::unique_ptr<CModelDocImpl> ScatteredModel(int count, bool given) {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  std::mt19937 random(12345);
  std::uniform_real_distribution<float> coordinate(0.0f, 100.0f);
  for (int i = 0; i < count; ++i) {
    maNode* n = doc->GetNodePool().Alloc();
    n->x = coordinate(random);
    n->y = coordinate(random);
    n->label = -1;
    if (given && i % 10 == 0) {
      n->flags |= kNodeOwnSpacing;
      // Multiples of 10 give all remainders by 7, so the given spacings range from 0.5 to 6.5:
      // node 0 gets 0.5, node 10 gets 3.5, node 20 gets 6.5.
      n->spacing = 0.5f + static_cast<float>(i % 7);
    }
  }
  return doc;
}

void Run(benchmark::State& state, bool given) {
  auto doc = ScatteredModel(static_cast<int>(state.range(0)), given);
  for (auto _ : state) {
    state.PauseTiming();
    CMaNodePool::Cursor c;
    // Clears the spacings computed in an earlier pass and keeps the given ones, outside the timed
    // part, so that a pass does not start from the previous result.
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next())
      if (!(n->flags & kNodeOwnSpacing)) n->spacing = 0;
    doc->spacingOutOfDate = true;
    state.ResumeTiming();
    UpdateAutomaticSpacing(*doc);
  }
  // The node count is the N to which Complexity fits the timings of the three sizes.
  state.SetComplexityN(state.range(0));
}

void BM_AutoSpacingEstimate(benchmark::State& state) { Run(state, false); }
void BM_AutoSpacingInterpolation(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_AutoSpacingEstimate)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();
BENCHMARK(BM_AutoSpacingInterpolation)
    ->Arg(1000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Complexity();

}  // namespace
