// The 3D electrostatic solve of a 100 mm box between two plates, meshed at one spacing: wall
// time of the assembly and of each solution mode, the unknown count and the peak memory.
// Arguments: the spacing in tenths of a millimetre and the mode (3 multigrid, 2 direct, 1 single
// layer, 0 double layer).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "mesh3d/region_mesher.h"
#include "solver3d/es/solver_es3d.h"
#include "tools/constant_supplier3d.h"

namespace {

namespace fs = std::filesystem;
using kv::solver::DataSupplier3D;
using Constant = kv::bench::ConstantScalar3D;
using Entity = kv::bench::ConstantEntity3D;

// Linux gives ru_maxrss in KiB, hence the division by 1024. It is a high-water mark of the whole
// process and never falls, so a small case run after a large one still reports the large one's
// peak.
double PeakMegabytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Boundary values are keyed by dimension and label, so vertices, edges and faces (0 to 2) labelled
// "low" are held at 0 and those labelled "high" at 1, while the volume gets its permittivity from
// "air".
struct Plates final : DataSupplier3D {
  std::map<std::pair<int, std::string>, Entity> data;
  Plates() {
    data[{3, "air"}].eps = 8.854e-12;
    for (int d = 0; d < 3; ++d) {
      data[{d, "low"}].pot = std::make_unique<Constant>(0.0);
      data[{d, "high"}].pot = std::make_unique<Constant>(1.0);
    }
  }
  // Indexing inserts a default entity for an unknown key, such as the empty label of the side
  // walls, so the result is never null. Map elements do not move, so pointers handed out earlier
  // stay valid.
  const EntityData* entityData(int dimension, const std::string& label) override { return &data[{dimension, label}]; }
};

void BM_Solve3DPlates(benchmark::State& state) {
  // Tenths of a millimetre to millimetres: 25 becomes 2.5.
  const double h = static_cast<double>(state.range(0)) / 10.0;
  const int mode = static_cast<int>(state.range(1));
  // The process id keeps the folders of simultaneous runs apart.
  const fs::path folder = fs::temp_directory_path() / ("kv-bench-solver3d-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string step = (folder / "box.step").string();
  {
    kv::geom3d::C3dModel writer;
    writer.addItem(kv::kernel::makeBox({-50, -50, -50}, 100, 100, 100), kv::kernel::kProgramItemName);
    std::string message;
    writer.writeStep(step, &message);
  }
  double assembly = 0, solve = 0;
  std::size_t unknowns = 0;
  for (auto _ : state) {
    kv::geom3d::Model model;
    kv::mesh3d::installMeshers(model);
    std::string message;
    if (!model.kernel().importStep(step, model, &message)) {
      state.SkipWithError("import failed");
      break;
    }
    // The spacing is set in metres, so 2.5 mm is passed as 0.0025.
    for (auto* v : model.userModel().vertices()) v->setSpacing(h * 0.001, true);
    model.clearMesh();
    if (model.mesh(3) != 0) {
      state.SkipWithError("meshing failed");
      break;
    }
    auto& hyper = model.hyperModel();
    for (int d = 0; d < 4; ++d)
      for (std::size_t i = 0; i < hyper.entityCount(d); ++i) {
        auto* e = hyper.entity(d, i);
        // An entity without nodes has no front node to read z from.
        if (!e->owner || e->nodes.empty()) continue;
        const double z = e->nodes.front()->z;
        // Volumes are "air" whatever their z. The plates lie at z = -0.05 and 0.05, and the limits
        // leave a margin of 0.0001 for rounding; anything between gets an empty label.
        e->owner->label = d == 3 ? "air" : z < -0.0499 ? "low" : z > 0.0499 ? "high" : "";
      }
    unknowns = model.microNodeCount();
    auto solver = kv::solver::makeSolverES3D(&model, std::make_shared<Plates>(), nullptr, 1, mode);
    // Only build and solve are timed here; the benchmark's own time also includes the import and
    // the meshing.
    const auto t0 = std::chrono::steady_clock::now();
    solver->build();
    const auto t1 = std::chrono::steady_clock::now();
    solver->solve();
    const auto t2 = std::chrono::steady_clock::now();
    assembly = std::chrono::duration<double>(t1 - t0).count();
    solve = std::chrono::duration<double>(t2 - t1).count();
  }
  // Failures above break out of the loop instead of returning, so the folder is still removed
  // below.
  state.counters["unknowns"] = static_cast<double>(unknowns);
  state.counters["assembly_s"] = assembly;
  state.counters["solve_s"] = solve;
  state.counters["peak_MB"] = PeakMegabytes();
  fs::remove_all(folder);
}

}  // namespace

// Six spacings by four modes give 24 cases, each run once, so the times are single measurements.
BENCHMARK(BM_Solve3DPlates)
    ->ArgsProduct({{80, 40, 25, 16, 10, 9}, {3, 2, 1, 0}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
