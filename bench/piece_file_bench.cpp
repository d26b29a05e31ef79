// A mesh in few large pieces, end to end: the coaxial capacitor example (about 1.6 M mesh nodes)
// solved by whole `KelvaneFennic -batch` processes from two model files of the same geometry,
// labels and data. One is the model's own meshing (pieces of about 165 triangles). The other is
// written the way another writer of the format may store a mesh: each ring drawn as a polar grid
// of about square cells of about the wanted number of triangles (circles between the rings'
// and radial edges between those), and each cell stored as one
// piece, triangulated whole by the block mesher, with neither the model's cutting into pieces
// nor its smoothing. (A ring cannot be one piece: a piece is bounded by one loop, and holds at
// most 16,383 mesh edges.) Each file is solved
// on 1 and on 8 cores (the process's CPU affinity, which oneTBB takes for its thread count),
// the two files in turn, KV_BENCH_REPEATS times (default 3); the table gives the shortest and
// the median wall time, from the process's start to its exit (reading, assembly, solve,
// post-processing, writing the results), and the large pieces' median over the small ones'.
// The capacitance of each solve (2 W / U^2, read by kelvane-demo from the results) is given
// beside the analytic one. A second case stores each ring in thin radial strips of the same
// number of triangles instead of square cells, to show what the pieces' shape costs.
// KV_BENCH_KEEP set keeps the written files in the temporary folder.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "batch_runs.h"
#include "bench_support.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "examples/generator/examples.h"
#include "model/document/document_pools.h"
#include "model/document/edit_operations.h"
#include "model/document/model_doc.h"
#include "model/mesh/area_mesh.h"
#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/services/model_builder.h"

namespace {

namespace fs = std::filesystem;
using batch_runs::AllowedCpus;
using batch_runs::IdlestCpus;
using batch_runs::Median;
using batch_runs::Run;
using batch_runs::RunBatch;
using namespace ModelSpace;

constexpr float kScale = 0.0385f;  // the spacing scale of the whole-process benchmark's coax

constexpr double kRadii[3] = {1e-3, 3e-3, 5e-3};
constexpr float kSpacings[3] = {0.1e-3f, 0.2e-3f, 0.3e-3f};

/// The spacing the example asks for at radius r inside ring k (0 inner, 1 outer), unscaled: its
/// circles' spacings interpolated on the logarithm of the radius.
double SpacingAt(int k, double r) {
  const double t = std::log(r / kRadii[k]) / std::log(kRadii[k + 1] / kRadii[k]);
  return kSpacings[k] * std::pow(double(kSpacings[k + 1]) / kSpacings[k], t);
}

/// The example's geometry and labels as its generator draws them, every spacing scaled. With
/// side > 0, each ring is also drawn as a polar grid of about square cells of side times the
/// local spacing: circles between the ring's two and, in each layer between circles, radial
/// edges; every cell is an area of the ring's label. With strips[k] > 0, ring k is instead cut
/// by that many radial edges into long thin sectors.
std::string DrawCoax(ModelBuilder& model, double side, const int strips[2] = nullptr) {
  model.SetSpacingScale(kScale);
  const auto at = [](double r, double angle) { return V2D<float>{static_cast<float>(r * std::cos(angle)), static_cast<float>(r * std::sin(angle))}; };
  std::vector<std::pair<double, float>> circles;  // radius, unscaled spacing
  std::vector<std::vector<double>> ringRadii(2);
  for (int k = 0; k < 2; ++k) {
    // Layers of about side spacings each: equal steps of the integral of dr / spacing.
    constexpr int kSteps = 4096;
    std::vector<double> integral(kSteps + 1, 0);
    const double dr = (kRadii[k + 1] - kRadii[k]) / kSteps;
    for (int i = 0; i < kSteps; ++i) integral[i + 1] = integral[i] + dr / SpacingAt(k, kRadii[k] + (i + 0.5) * dr);
    const int layers = side > 0 && !(strips && strips[k] > 0) ? std::max(1, static_cast<int>(std::lround(integral.back() / side))) : 1;
    std::vector<double>& radii = ringRadii[static_cast<std::size_t>(k)];
    radii.push_back(kRadii[k]);
    for (int l = 1, i = 0; l < layers; ++l) {
      while (integral[i + 1] < integral.back() * l / layers) ++i;
      radii.push_back(kRadii[k] + (i + 1) * dr);
    }
    radii.push_back(kRadii[k + 1]);
    for (std::size_t i = k == 0 ? 0 : 1; i < radii.size(); ++i)  // the circle between the rings once
      circles.emplace_back(radii[i], static_cast<float>(i + 1 == radii.size() ? kSpacings[k + 1] : SpacingAt(k, radii[i])));
  }
  for (const auto& [r, h] : circles) model.AddCircle(static_cast<float>(r), h);
  const auto sectorsOf = [&](int k, std::size_t i) {
    const std::vector<double>& radii = ringRadii[static_cast<std::size_t>(k)];
    const double r = std::sqrt(radii[i] * radii[i + 1]);
    if (strips && strips[k] > 0) return strips[k];
    return std::max(3, static_cast<int>(std::lround(2 * std::numbers::pi * r / (side * SpacingAt(k, r)))));
  };
  if (side > 0) {
    for (int k = 0; k < 2; ++k) {
      const std::vector<double>& radii = ringRadii[static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i + 1 < radii.size(); ++i) {
        const int sectors = sectorsOf(k, i);
        for (int j = 0; j < sectors; ++j) {
          const double angle = 2 * std::numbers::pi * (j + 0.5) / sectors;
          model.AddEdge(at(radii[i], angle), at(radii[i + 1], angle), 0, kSpacings[k]);
        }
      }
    }
    // Every node on a circle keeps that circle's spacing, the radial edges' ends too.
    CModelDocImpl& doc = model.Document();
    doc.DoOperation(std::make_unique<SetPropertiesOperation>(), AutomationContext());
    CMaNodePool::Cursor cursor;
    for (maNode* n = cursor.First(doc.GetNodePool()); n; n = cursor.Next())
      for (const auto& [r, h] : circles)
        if (std::fabs(std::hypot(double(n->x), double(n->y)) - r) < 1e-5 * r) n->SetSpacing(h * kScale);
    doc.EndOperation();
  }
  const char* names[2] = {"Polyethylene", "PTFE"};
  for (int k = 0; k < 2; ++k) {
    const std::vector<double>& radii = ringRadii[static_cast<std::size_t>(k)];
    for (std::size_t i = 0; i + 1 < radii.size(); ++i) {
      const int sectors = side > 0 ? sectorsOf(k, i) : 1;
      for (int j = 0; j < sectors; ++j) {
        const double angle = side > 0 ? 2 * std::numbers::pi * (j + 1) / sectors : 0.25;
        if (std::string e = model.LabelAreaAt(at(std::sqrt(radii[i] * radii[i + 1]), angle), names[k]); !e.empty()) return e;
      }
    }
  }
  const auto onCircle = [](double r) {
    return [r](V2D<float> a, V2D<float> b) {
      return std::fabs(std::hypot(a.x, a.y) - r) < 1e-7 && std::fabs(std::hypot(b.x, b.y) - r) < 1e-7;
    };
  };
  for (const std::string& e : {model.LabelEdges(onCircle(kRadii[0]), "Inner conductor"), model.LabelEdges(onCircle(kRadii[2]), "Outer shield")})
    if (!e.empty()) return e;
  return {};
}

/// The integral of 1 / spacing^2 over both rings (unscaled): the triangles of a mesh of that
/// spacing are proportional to it.
double SquaresOfSpacing() {
  double sum = 0;
  for (int k = 0; k < 2; ++k) {
    constexpr int kSteps = 4096;
    const double dr = (kRadii[k + 1] - kRadii[k]) / kSteps;
    for (int i = 0; i < kSteps; ++i) {
      const double r = kRadii[k] + (i + 0.5) * dr;
      sum += 2 * std::numbers::pi * r * dr / (SpacingAt(k, r) * SpacingAt(k, r));
    }
  }
  return sum;
}

/// Meshes every labelled area as one piece: no cuts, no smoothing.
std::string MeshWholeAreas(ModelBuilder& model) {
  CModelDocImpl& doc = model.Document();
  std::vector<maArea*> labelled;
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(doc.GetAreaPool()); a; a = cursor.Next())
    if (a->label >= 0 && a->container == nullptr) labelled.push_back(a);
  doc.DoOperation(std::make_unique<BuildMeshOperation>(), AutomationContext());
  for (maArea* area : labelled) {
    ClearAreaCache(area->cache, false);
    const std::int32_t total = MeshArea(area, doc.meshNodeCount);
    if (total < 0) {
      doc.EndOperation();
      return "meshing an area whole failed";
    }
    doc.meshNodeCount = total;
  }
  doc.EndOperation();
  return {};
}

/// Meshed pieces and their triangles in the inner and in the outer ring.
struct PieceCounts {
  int pieces = 0;
  long long triangles[2] = {};
};

PieceCounts CountPieces(ModelBuilder& model) {
  PieceCounts c;
  CMaAreaPool::Cursor cursor;
  for (maArea* a = cursor.First(model.Document().GetAreaPool()); a; a = cursor.Next()) {
    if (!a->cache || !a->IsMeshed()) continue;
    ++c.pieces;
    double sx = 0, sy = 0;
    int n = 0;
    miNodePool::Cursor nc;
    for (miNode* p = nc.First(a->cache->boundaryNodes); p; p = nc.Next(), ++n) {
      sx += p->x;
      sy += p->y;
    }
    // A piece's boundary nodes average inside its ring (a sector's too, being narrow).
    const double r = n ? std::hypot(sx / n, sy / n) : 0;
    c.triangles[r < kRadii[1] ? 0 : 1] += MeasureAreaMesh(*a->cache).triangles;
  }
  return c;
}

/// The coax's capacitance (pF/m) as kelvane-demo reads it from the folder's results; NaN when
/// it cannot be read.
double Capacitance(const fs::path& folder) {
  const std::string command = std::string("'") + KELVANE_DEMO + "' '" + folder.string() + "' 2>/dev/null";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return NAN;
  char line[1024];
  double value = NAN;
  while (std::fgets(line, sizeof line, pipe)) {
    const std::string text = line;
    if (text.rfind("coaxial_capacitor", 0) != 0) continue;
    const std::size_t unit = text.find("(pF/m)");
    if (unit != std::string::npos) value = std::strtod(text.c_str() + unit + 6, nullptr);
  }
  pclose(pipe);
  return value;
}

void BM_PieceFileSolve(benchmark::State& state) {
  const fs::path root = fs::temp_directory_path() / ("kelvane-piece-file-" + std::to_string(::getpid()));
  const fs::path folders[2] = {root / "own", root / "large"};
  std::vector<kv::examples::WrittenExample> written[2];
  for (int f = 0; f < 2; ++f) {
    const std::string error = kv::examples::WriteExamples(folders[f], &written[f], "coaxial_capacitor", kScale);
    if (!error.empty() || written[f].empty()) {
      state.SkipWithError(("examples not written: " + error).c_str());
      fs::remove_all(root);
      return;
    }
  }
  // The large pieces' model file over the one the generator wrote: the same drawing, labels
  // and spacings with each ring in sectors of about the wanted triangles, meshed area by area.
  const long long wanted = state.range(0);
  const bool strips = state.range(1) == 1;
  PieceCounts counts[2];
  int nodes[2] = {written[0].front().meshNodes, 0};
  {
    const kv::lib::ScopedMessageSinks quiet({[](const std::string&) {}, [](const std::string&) {}, [](const std::string&) {}});
    ModelBuilder own;
    std::string error = DrawCoax(own, 0);
    if (error.empty()) error = own.Mesh();
    if (error.empty()) counts[0] = CountPieces(own);
    // Square cells of side s spacings hold about triangles / SquaresOfSpacing() * s^2 triangles.
    const double perSquare = static_cast<double>(counts[0].triangles[0] + counts[0].triangles[1]) / SquaresOfSpacing();
    const double side = std::sqrt(static_cast<double>(wanted) / perSquare);
    int sectors[2] = {};
    for (int k = 0; k < 2 && strips; ++k) sectors[k] = static_cast<int>(std::max<long long>(3, (counts[0].triangles[k] + wanted / 2) / wanted));
    ModelBuilder large;
    if (error.empty()) error = DrawCoax(large, side, sectors);
    if (error.empty()) error = MeshWholeAreas(large);
    if (error.empty()) error = large.Save(written[1].front().model);
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      fs::remove_all(root);
      return;
    }
    counts[1] = CountPieces(large);
    nodes[1] = large.MeshNodeCount();
  }

  const char* repeatsText = std::getenv("KV_BENCH_REPEATS");
  const int repeats = std::max(1, repeatsText ? std::atoi(repeatsText) : 3);
  const std::size_t cores[2] = {1, 8};
  std::vector<double> wall[2][2];  // [file][cores]
  bool failed = false;
  for (auto _ : state)
    for (int r = 0; r < repeats; ++r)
      for (int c = 0; c < 2; ++c)
        for (int f = 0; f < 2; ++f) {
          const Run run = RunBatch(KELVANE_FENNIC, written[f].front().problem, IdlestCpus(AllowedCpus(), cores[c]), folders[f]);
          failed = failed || !run.ok;
          wall[f][c].push_back(run.wall);
        }
  const double capacitance[2] = {Capacitance(folders[0]), Capacitance(folders[1])};
  if (!std::getenv("KV_BENCH_KEEP")) fs::remove_all(root);
  if (failed) {
    state.SkipWithError("a batch run failed");
    return;
  }
  const char* names[2] = {"own pieces", strips ? "large strips" : "large pieces"};
  double analytic = 0;
  for (const kv::examples::Example& e : kv::examples::Examples())
    if (e.name == "coaxial_capacitor") analytic = e.reference;
  std::printf("\nCoax solved by whole processes from two model files (%d runs each in turn; capacitance analytic %.6g pF/m)\n",
              repeats, analytic);
  std::printf("  %-13s %7s %10s %6s %10s %10s %10s %14s\n", "file", "pieces", "nodes", "cores", "min s", "median s", "large/own",
              "C' pF/m");
  for (int c = 0; c < 2; ++c)
    for (int f = 0; f < 2; ++f) {
      const double least = *std::min_element(wall[f][c].begin(), wall[f][c].end());
      const double ratio = Median(wall[1][c]) / Median(wall[0][c]);
      std::printf("  %-13s %7d %10d %6zu %10.3f %10.3f %10s %14.7g\n", names[f], counts[f].pieces, nodes[f], cores[c], least, Median(wall[f][c]),
                  f == 1 ? std::to_string(ratio).substr(0, 5).c_str() : "", capacitance[f]);
      if (f == 1) state.counters["large/own_" + std::to_string(cores[c]) + "_cores"] = ratio;
    }
  std::printf("  triangles per piece: own %.0f, large %.0f; capacitance, large pieces over own: %.7f\n",
              static_cast<double>(counts[0].triangles[0] + counts[0].triangles[1]) / std::max(counts[0].pieces, 1),
              static_cast<double>(counts[1].triangles[0] + counts[1].triangles[1]) / std::max(counts[1].pieces, 1),
              capacitance[1] / capacitance[0]);
  state.counters["capacitance_ratio"] = capacitance[1] / capacitance[0];
  std::fflush(stdout);
}
// {triangles wanted per large piece, 0 square cells or 1 thin radial strips}: the file format
// holds at most 16,383 mesh edges, about 10,900 triangles, in a piece; 9,000 leaves room for
// the cells' spread. The strips (each ring in sectors from its inner to its outer circle, 30 to
// 60 times as long as wide) show what the pieces' shape costs.
BENCHMARK(BM_PieceFileSolve)->Args({9000, 0})->Args({9000, 1})->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
