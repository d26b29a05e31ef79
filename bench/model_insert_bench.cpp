// Drawing a 2D model edge by edge: each edge inserted in an undoable operation of its own, as
// the views and the automation draw them. Shows how one insertion grows with the model's size;
// the counter index_rebuilds tells how often the spatial index behind the searches was built
// from the pools (it follows the edits otherwise).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/document/model_doc.h"
#include "model/edit/insert.h"
#include "model/document/edit_operations.h"

namespace {

using namespace ModelSpace;

SelectionContext StepContext() {
  SelectionContext c;
  c.separateSteps = 1;
  return c;
}

struct Model {
  Model() {
    doc.autoDelete = false;
    maArea* outer = doc.GetAreaPool().Alloc();
    outer->label = -1;
  }
  void Edge(V2D<float> p, V2D<float> q) {
    doc.DoOperation(std::make_unique<AddEdgeOperation>(), context);
    ModelInsertion ins(doc);
    const double t = doc.StoredTolerance();
    maNode* a = ins.FindOrAddNode(p, t, context);
    maNode* b = ins.FindOrAddNode(q, t, context);
    ins.InsertEdge(a, b, 0, t);
    doc.EndOperation();
  }
  CModelDocImpl doc;
  SelectionContext context = StepContext();
};

// n unit edges of a square grid, row by row: every edge closes a cell once the row below
// stands.
void BM_InsertGridEdges(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int k = static_cast<int>(std::ceil(std::sqrt(n / 2.0))) + 1;
  for (auto _ : state) {
    Model m;
    int made = 0;
    for (int j = 0; j < k && made < n; ++j)
      for (int i = 0; i < k && made < n; ++i) {
        const float x = static_cast<float>(i), y = static_cast<float>(j);
        if (i + 1 < k && made < n) {
          m.Edge({x, y}, {x + 1, y});
          ++made;
        }
        if (j + 1 < k && made < n) {
          m.Edge({x, y}, {x, y + 1});
          ++made;
        }
      }
    benchmark::DoNotOptimize(m.doc.GetEdgePool().GetCount());
    state.counters["index_rebuilds"] = static_cast<double>(m.doc.Index().Rebuilds());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertGridEdges)
    ->Arg(1000)->Arg(4000)->Arg(10000)->Arg(100000)
    ->Unit(benchmark::kMillisecond)->Iterations(1);

// n unit squares apart from each other, row by row, edge by edge: the first corner of each
// lands in free space, where the insertion looks up the area around it among the holes of
// the outer area (every square drawn before is one).
void BM_InsertSeparateSquares(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int k = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  for (auto _ : state) {
    Model m;
    for (int s = 0; s < n; ++s) {
      const float x = static_cast<float>(2 * (s % k)), y = static_cast<float>(2 * (s / k));
      m.Edge({x, y}, {x + 1, y});
      m.Edge({x + 1, y}, {x + 1, y + 1});
      m.Edge({x + 1, y + 1}, {x, y + 1});
      m.Edge({x, y + 1}, {x, y});
    }
    benchmark::DoNotOptimize(m.doc.GetAreaPool().GetCount());
    state.counters["index_rebuilds"] = static_cast<double>(m.doc.Index().Rebuilds());
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InsertSeparateSquares)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(1);

// m long horizontal lines, then m long vertical lines each crossing all of them: every
// vertical line is cut at m crossings and splits m existing edges.
void BM_InsertCrossingLines(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Model model;
    for (int i = 0; i < m; ++i) model.Edge({-1, static_cast<float>(i)}, {static_cast<float>(m), static_cast<float>(i)});
    for (int i = 0; i < m; ++i)
      model.Edge({static_cast<float>(i) + 0.5f, -1}, {static_cast<float>(i) + 0.5f, static_cast<float>(m)});
    benchmark::DoNotOptimize(model.doc.GetEdgePool().GetCount());
    state.counters["index_rebuilds"] = static_cast<double>(model.doc.Index().Rebuilds());
  }
  state.SetItemsProcessed(state.iterations() * 2 * m);
}
BENCHMARK(BM_InsertCrossingLines)->Arg(10)->Arg(30)->Arg(60)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
