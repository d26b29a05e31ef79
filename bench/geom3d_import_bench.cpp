// STEP import of an assembly of touching boxes (a 10 x 10 grid of 100 boxes, each touching its
// neighbours face to face): the phases of reading, imprinting and converting, and tessellating,
// with their wall times and the resulting entity counts.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench_support.h"
#include "geom3d/import/convert.h"
#include "geom3d/import/tessellation.h"
#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"

namespace {

// Writes a square grid of boxes to a STEP file once, then loads that file into a fresh model on
// each pass and times three successive phases. The phases build on one another, so their order is
// fixed. Times are summed over the passes and divided by their number at the end.
double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_ImportTouchingBoxes(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  const auto folder = std::filesystem::temp_directory_path() / ("kv-bench-step-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string path = (folder / "boxes.step").string();
  {
    kv::geom3d::C3dModel writer;
    // Boxes of edge 10 at a pitch of 10 share whole faces: side 3 gives nine boxes that span 0 to
    // 30 in x and y.
    for (int i = 0; i < side; ++i)
      for (int j = 0; j < side; ++j)
        writer.addItem(kv::kernel::makeBox({10.0 * i, 10.0 * j, 0}, 10, 10, 10), kv::kernel::kProgramItemName);
    writer.writeStep(path);
  }
  double read = 0, convert = 0, tessellate = 0;
  std::size_t faces = 0, darts = 0;
  for (auto _ : state) {
    // Building and destroying the model falls in the benchmark's own time but in none of the three
    // phase counters.
    kv::geom3d::Model model;
    kv::geom3d::C3dModel& c = model.kernel();
    auto t0 = std::chrono::steady_clock::now();
    c.readStep(path);
    c.decomposeAssemblies();
    c.nameShells();
    read += Since(t0);
    t0 = std::chrono::steady_clock::now();
    kv::import::convertModel(c, model.userModel());
    convert += Since(t0);
    t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(c.tessellation());
    tessellate += Since(t0);
    // Overwritten rather than summed, so the counts are those of the last pass.
    faces = model.userModel().faces().size();
    darts = model.userModel().number_of_darts();
  }
  std::filesystem::remove_all(folder);
  const double n = static_cast<double>(state.iterations());
  // Taken from the argument, not counted in the imported model: 10 gives 100.
  state.counters["solids"] = side * side;
  state.counters["read_s"] = read / n;
  state.counters["imprint_convert_s"] = convert / n;
  state.counters["tessellate_s"] = tessellate / n;
  state.counters["faces"] = static_cast<double>(faces);
  state.counters["darts"] = static_cast<double>(darts);
  state.counters["peak_MB"] = PeakMB();
}
BENCHMARK(BM_ImportTouchingBoxes)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
