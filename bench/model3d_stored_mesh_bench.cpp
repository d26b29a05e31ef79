// The 3D model file with and without its mesh: concentric spheres (radii 10 and 20 mm, the
// example's) meshed for the target number of tetrahedra and saved both ways. "before" is what
// every solve and every results window opened on a results file did: read the model file and
// mesh it; "after" reads the file that keeps its mesh. Also the save with the mesh, the file
// sizes and the meshings each made (the volume stage's count).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>

#include <unistd.h>

#include "geom3d/kernel/c3d_model.h"
#include "geom3d/model/model.h"
#include "geom3d/model/model_file.h"
#include "mesh3d/mesh_arrays.h"
#include "mesh3d/region_mesher.h"

namespace {

namespace fs = std::filesystem;

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Model3dFileStoredMesh(benchmark::State& state) {
  const double target = static_cast<double>(state.range(0));
  const double shell = 4.0 / 3.0 * std::numbers::pi * (20.0 * 20 * 20);
  // About one tetrahedron per 0.22 h^3 at a uniform size h (millimetres).
  const double h = std::cbrt(shell / (0.22 * target));
  const fs::path folder = fs::temp_directory_path() / ("kv-bench-stored-mesh-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string step = (folder / "spheres.step").string(), plain = (folder / "plain.m3d").string(),
                    meshed = (folder / "meshed.m3d").string();
  {
    kv::geom3d::C3dModel writer;
    writer.addItem(kv::kernel::makeSphere({0, 0, 0}, 20), kv::kernel::kProgramItemName);
    writer.addItem(kv::kernel::makeSphere({0, 0, 0}, 10), kv::kernel::kProgramItemName);
    writer.writeStep(step);
  }
  std::string message;
  double saveWithMesh = 0;
  std::uint64_t tets = 0;
  {
    kv::geom3d::Model model;
    kv::mesh3d::installMeshers(model);
    if (!model.kernel().importStep(step, model, &message)) {
      state.SkipWithError(message.c_str());
      fs::remove_all(folder);
      return;
    }
    for (auto* v : model.userModel().vertices()) v->setSpacing(h * 0.001, true);
    model.clearMesh();
    if (!kv::geom3d::saveModelFile(model, plain, &message) || model.mesh(3) != 0) {
      state.SkipWithError("the spheres do not mesh");
      fs::remove_all(folder);
      return;
    }
    tets = model.elementCount();
    const auto t0 = std::chrono::steady_clock::now();
    if (!kv::geom3d::saveModelFile(model, meshed, &message)) {
      state.SkipWithError(message.c_str());
      fs::remove_all(folder);
      return;
    }
    saveWithMesh = Since(t0);
  }
  double before = 0, after = 0;
  std::uint64_t meshingsBefore = 0, meshingsAfter = 0;
  bool same = true;
  for (auto _ : state) {
    std::uint64_t count = kv::mesh3d::volumeMeshingCount();
    auto t0 = std::chrono::steady_clock::now();
    kv::geom3d::Model remeshed;
    kv::mesh3d::installMeshers(remeshed);
    if (!kv::geom3d::loadModelFile(plain, remeshed, &message) || remeshed.mesh(3) != 0) {
      state.SkipWithError("the model file does not read or mesh");
      break;
    }
    before += Since(t0);
    meshingsBefore += kv::mesh3d::volumeMeshingCount() - count;

    count = kv::mesh3d::volumeMeshingCount();
    t0 = std::chrono::steady_clock::now();
    kv::geom3d::Model stored;
    kv::mesh3d::installMeshers(stored);
    if (!kv::geom3d::loadModelFile(meshed, stored, &message) || stored.mesh(3) != 0) {
      state.SkipWithError("the model file with its mesh does not read");
      break;
    }
    after += Since(t0);
    meshingsAfter += kv::mesh3d::volumeMeshingCount() - count;
    same = same && kv::mesh3d::meshFingerprint(stored) == kv::mesh3d::meshFingerprint(remeshed);
  }
  const double n = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  std::error_code error;
  state.counters["tets"] = static_cast<double>(tets);
  state.counters["before_read_and_mesh_s"] = before / n;
  state.counters["after_read_stored_mesh_s"] = after / n;
  state.counters["speedup"] = after > 0 ? before / after : 0;
  state.counters["meshings_before"] = static_cast<double>(meshingsBefore) / n;
  state.counters["meshings_after"] = static_cast<double>(meshingsAfter) / n;
  state.counters["save_with_mesh_s"] = saveWithMesh;
  state.counters["file_MB_without_mesh"] = static_cast<double>(fs::file_size(plain, error)) / 1e6;
  state.counters["file_MB_with_mesh"] = static_cast<double>(fs::file_size(meshed, error)) / 1e6;
  state.counters["same_mesh"] = same ? 1 : 0;
  fs::remove_all(folder, error);
}

}  // namespace

BENCHMARK(BM_Model3dFileStoredMesh)->Arg(20000)->Arg(200000)->Unit(benchmark::kSecond)->Iterations(1);
