// The properties pane's rows of a 2D model of n edges with everything selected: the statistics
// pass, the label and spacing lists and the groups the pane is filled from; then one spacing
// edit of the whole selection as one property operation.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "model/document/model_doc.h"
#include "model/edit/selection_ops.h"
#include "model/exchange/dxf_import.h"
#include "model/exchange/model_properties.h"

namespace {

using namespace ModelSpace;

/// n unit edges joined end to end in rows, as a drawing brings them.
std::string Edges(int n) {
  // Rows are filled from the left and lie 2 apart in y, so they never touch. With n = 1000 a row
  // holds 32 edges, and edge 33 runs from (1, 2) to (2, 2). For n = 0 the width is 0, but the loop
  // that divides by it does not run.
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n" +
                     std::to_string(2 * perRow) + "\n 20\n" + std::to_string(2 * perRow) + "\n  0\nENDSEC\n";
  text += "  0\nSECTION\n  2\nENTITIES\n";
  // A record has 35 fixed characters and four ints of at most 11 each, 79 in all, so it is not cut
  // off.
  char buffer[160];
  for (int i = 0; i < n; ++i) {
    const int row = i / perRow, column = i % perRow;
    std::snprintf(buffer, sizeof buffer, "  0\nLINE\n  8\n0\n 10\n%d\n 20\n%d\n 11\n%d\n 21\n%d\n", column, 2 * row,
                  column + 1, 2 * row);
    text += buffer;
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

// A document with an imported drawing, all of it selected. The context keeps this object's address
// as its owner, so a Model must stay where it was built.
struct Model {
  explicit Model(int n) {
    doc = std::make_unique<CModelDocImpl>();
    doc->autoDelete = false;
    // The area labelled -1 is allocated before the import, so it is the pool's first record.
    doc->GetAreaPool().Alloc()->label = -1;
    context.isView = 1;
    context.separateSteps = 1;
    context.owner = this;
    ImportDxfText(*doc, Edges(n), "edges.dxf", context, {});
    // Selecting comes after the import so that the new edges are included.
    SelectAll(*doc, context);
  }
  std::unique_ptr<CModelDocImpl> doc;
  SelectionContext context;
};

void BM_FillModelPropertyRows(benchmark::State& state) {
  Model m(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(BuildModelPropertyRows(*m.doc, m.context).size());
  // Items are the model's edges, not the rows built.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillModelPropertyRows)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

/// n edges apart from each other: each its own loop.
std::string SeparateEdges(int n) {
  const int perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::string text = "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0\n 20\n0\n  9\n$EXTMAX\n 10\n" +
                     std::to_string(2 * perRow) + "\n 20\n" + std::to_string(2 * perRow) + "\n  0\nENDSEC\n";
  text += "  0\nSECTION\n  2\nENTITIES\n";
  char buffer[160];
  for (int i = 0; i < n; ++i) {
    const int row = i / perRow, column = i % perRow;
    // The end's x is the start's with .5 written after it: column 3 gives 6 to 6.5, and the next
    // edge starts at 8, leaving a gap of 1.5.
    std::snprintf(buffer, sizeof buffer, "  0\nLINE\n  8\n0\n 10\n%d\n 20\n%d\n 11\n%d.5\n 21\n%d\n", 2 * column,
                  2 * row, 2 * column, 2 * row);
    text += buffer;
  }
  return text + "  0\nENDSEC\n  0\nEOF\n";
}

void BM_FillModelPropertyRowsOfSeparateEdges(benchmark::State& state) {
  // An empty drawing sets up the document and context; the separate edges come with a second
  // import. The constructor's selection was made before they existed, so everything is selected
  // again.
  Model m(0);
  ImportDxfText(*m.doc, SeparateEdges(static_cast<int>(state.range(0))), "edges.dxf", m.context, {});
  SelectAll(*m.doc, m.context);
  for (auto _ : state) benchmark::DoNotOptimize(BuildModelPropertyRows(*m.doc, m.context).size());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FillModelPropertyRowsOfSeparateEdges)->Arg(1000)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_ApplySpacingToTheSelection(benchmark::State& state) {
  Model m(static_cast<int>(state.range(0)));
  bool on = false;
  for (auto _ : state) {
    // The value alternates 0.25, 0.5, 0.25 over the three iterations, so each edit after the first
    // sets a spacing different from the one before.
    on = !on;
    benchmark::DoNotOptimize(
        ApplyModelPropertyEdit(*m.doc, m.context, PropertyEdit{props::kSpacing, props::kSelection, on ? "0.25" : "0.5", {}})
            .modelChanged);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ApplySpacingToTheSelection)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
