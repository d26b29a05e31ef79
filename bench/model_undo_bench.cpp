// Record allocation in the model document's pools and undo of large operations.

#include <benchmark/benchmark.h>

#include <memory>

#include "model/document/model_doc.h"
#include "model/document/undoable_operation.h"

namespace {

using namespace ModelSpace;

SelectionContext StepContext() {
  SelectionContext c;
  c.isView = 1;
  c.separateSteps = 1;
  return c;
}

// Nodes allocated outside and inside an undoable operation (the latter saves every slot).
void BM_NodeAllocation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool recorded = state.range(1) != 0;
  for (auto _ : state) {
    CModelDocImpl doc;
    doc.autoDelete = false;
    if (recorded) doc.DoOperation(std::make_unique<NamedOperation>(32131), StepContext());
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(doc.GetNodePool().Alloc());
    if (recorded) doc.EndOperation();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NodeAllocation)->ArgsProduct({{10000, 100000}, {0, 1}})->Unit(benchmark::kMillisecond);

// One operation that moves every node, then undo and redo of it.
void BM_UndoRedoLargeOperation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CModelDocImpl doc;
  doc.autoDelete = false;
  for (int i = 0; i < n; ++i) {
    maNode* node = doc.GetNodePool().Alloc();
    node->x = static_cast<float>(i);
  }
  doc.DoOperation(std::make_unique<NamedOperation>(32138), StepContext());
  CMaNodePool::Cursor c;
  for (maNode* node = c.First(doc.GetNodePool()); node; node = c.Next()) {
    node->SetPos(node->x + 1, node->y);
    node->SetPos(node->x + 1, node->y);  // a second change saves nothing
  }
  doc.EndOperation();
  for (auto _ : state) {
    doc.OnEditUndo();
    doc.OnEditRedo();
  }
  state.SetItemsProcessed(state.iterations() * n * 2);
}
BENCHMARK(BM_UndoRedoLargeOperation)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Recording an operation over many records: one copy per record into the entry.
void BM_RecordLargeOperation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  CModelDocImpl doc;
  doc.autoDelete = false;
  for (int i = 0; i < n; ++i) doc.GetNodePool().Alloc();
  float dx = 0;
  for (auto _ : state) {
    dx += 1;
    doc.DoOperation(std::make_unique<NamedOperation>(32138), StepContext());
    CMaNodePool::Cursor c;
    for (maNode* node = c.First(doc.GetNodePool()); node; node = c.Next()) node->SetPos(dx, 0);
    doc.EndOperation();
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_RecordLargeOperation)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
