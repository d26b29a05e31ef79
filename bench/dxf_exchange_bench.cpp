// DXF exchange of large drawings: reading a drawing of n line entities (a grid of short
// segments, as CAD outlines come), importing it into an empty model, and writing a model of n
// edges back out as DXF text.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/exchange/dxf_export.h"
#include "model/exchange/dxf_import.h"

namespace {

using namespace ModelSpace;

/// n LINE entities: the horizontal edges of a grid of rows, each 1 unit long.
std::string GridDrawing(int n) {
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n" +
                     std::to_string(perRow) + "\n 20\n" + std::to_string(2 * perRow) + "\n  0\nENDSEC\n";
  text += "  0\nSECTION\n  2\nENTITIES\n";
  char buffer[160];
  for (int i = 0; i < n; ++i) {
    const int row = i / perRow, column = i % perRow;
    std::snprintf(buffer, sizeof buffer, "  0\nLINE\n  8\n0\n 10\n%d\n 20\n%d\n 11\n%d\n 21\n%d\n", column, 2 * row,
                  column + 1, 2 * row);
    text += buffer;
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

std::unique_ptr<CModelDocImpl> EmptyModel() {
  auto doc = std::make_unique<CModelDocImpl>();
  doc->autoDelete = false;
  doc->GetAreaPool().Alloc()->label = -1;
  return doc;
}

void BM_ReadDxfDrawing(benchmark::State& state) {
  const std::string text = GridDrawing(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(ReadDxfDrawing(text, {}).segments.size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadDxfDrawing)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ImportDxf(benchmark::State& state) {
  const std::string text = GridDrawing(static_cast<int>(state.range(0)));
  SelectionContext context;
  context.separateSteps = 1;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = EmptyModel();
    state.ResumeTiming();
    benchmark::DoNotOptimize(ImportDxfText(*doc, text, "grid.dxf", context, {}).imported);
    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ImportDxf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ExportDxf(benchmark::State& state) {
  auto doc = EmptyModel();
  SelectionContext context;
  context.separateSteps = 1;
  ImportDxfText(*doc, GridDrawing(static_cast<int>(state.range(0))), "grid.dxf", context, {});
  for (auto _ : state) benchmark::DoNotOptimize(DxfTextOf(*doc, true, context).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ExportDxf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
