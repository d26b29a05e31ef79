// The angles of the mesh a user gets: the coaxial capacitor's three circles (spacings 0.1,
// 0.2 and 0.3 mm times a scale) and the skin-effect wire's two (radii 2 and 6 mm, spacings
// a sixteenth and a sixth of 2 mm times a scale) meshed through the model's own meshing, which
// cuts the areas into pieces, triangulates them and smooths them. Reported: triangles, pieces, the smallest
// angle over all pieces, the triangles with an angle under 26 and under 30 degrees (and how
// many of those touch their piece's boundary), and the meshing's wall time and rate (beside
// Triangle's on the same boundary: BM_ModelMeshBesideTriangle in triangle_compare_bench.cpp).

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <unordered_set>
#include <vector>

#include "bench_support.h"
#include "core/progress/messages.h"
#include "model/document/document_pools.h"
#include "model/document/model_doc.h"
#include "model/records/area_cache.h"
#include "model/records/model_records.h"
#include "model/services/model_builder.h"

namespace {

using namespace ModelSpace;

struct AngleCounts {
  long long triangles = 0, under26 = 0, under30 = 0, boundary26 = 0;
  double minAngle = 180;
};

/// The triangles of one store, from its edges' halves (faces to the left, the boundary's
/// second halves outside).
void CountStore(const maAreaCache& store, AngleCounts& c) {
  std::unordered_set<const miTip*> outside, seen;
  std::unordered_set<const miNode*> boundary;
  for (int k = 0; k < store.BoundaryNodeCount(); ++k)
    if (const miEdge* e = store.BoundaryEdge(k)) {
      outside.insert(&e->tips[1]);
      boundary.insert(e->tips[0].head);
      boundary.insert(e->tips[1].head);
    }
  MemPoolT<miEdge>::Cursor ec;
  for (miEdge* e = ec.First(store.edges); e; e = ec.Next())
    for (miTip& start : e->tips) {
      if (seen.count(&start)) continue;
      const miTip* face[4] = {};
      int size = 0;
      bool outer = false;
      const miTip* h = &start;
      do {
        seen.insert(h);
        if (size < 4) face[size] = h;
        ++size;
        outer |= outside.count(h) != 0;
        h = h->Twin()->next;
      } while (h && h != &start && size < 64);
      if (outer || size != 3) continue;
      ++c.triangles;
      double px[3], py[3];
      bool touches = false;
      for (int i = 0; i < 3; ++i) {
        const miNode* o = face[i]->Origin();
        px[i] = o->x;
        py[i] = o->y;
        touches |= boundary.count(o) != 0;
      }
      double least = 180;
      for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3, k = (i + 2) % 3;
        const double ax = px[j] - px[i], ay = py[j] - py[i], bx = px[k] - px[i], by = py[k] - py[i];
        least = std::min(least, std::atan2(std::fabs(ax * by - ay * bx), ax * bx + ay * by) * 180 / std::numbers::pi);
      }
      c.minAngle = std::min(c.minAngle, least);
      if (least < 30) ++c.under30;
      if (least < 26) {
        ++c.under26;
        if (touches) ++c.boundary26;
      }
    }
}

void BM_ModelMeshAngles(benchmark::State& state) {
  const bool wire = state.range(0) == 1;
  const float scale = static_cast<float>(state.range(1)) / 1000.0f;
  const float mm = 1e-3f;
  AngleCounts c;
  long long pieces = 0;
  double seconds = 0;
  int nodes = 0;
  for (auto _ : state) {
    ModelBuilder model;
    model.SetSpacingScale(scale);
    if (wire) {
      model.AddCircle(2 * mm, 2 * mm / 16);
      model.AddCircle(6 * mm, 2 * mm / 6);
      model.LabelAreaAt({0.5f * mm, 0.5f * mm}, "copper");
      model.LabelAreaAt({4 * mm, 0.2f * mm}, "air");
    } else {
      model.AddCircle(1 * mm, 0.1f * mm);
      model.AddCircle(3 * mm, 0.2f * mm);
      model.AddCircle(5 * mm, 0.3f * mm);
      model.LabelAreaAt({2 * mm, 0.5f * mm}, "inner");
      model.LabelAreaAt({4 * mm, 0.5f * mm}, "outer");
    }
    const kv::lib::ScopedMessageSinks quiet({[](const std::string&) {}, [](const std::string&) {}, [](const std::string&) {}});
    const auto t0 = std::chrono::steady_clock::now();
    const std::string error = model.Mesh();
    seconds = Seconds(t0, std::chrono::steady_clock::now());
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      return;
    }
    nodes = model.MeshNodeCount();
    c = AngleCounts{};
    pieces = 0;
    CMaAreaPool::Cursor ac;
    for (maArea* a = ac.First(model.Document().GetAreaPool()); a; a = ac.Next())
      if (a->cache && a->IsMeshed()) {
        ++pieces;
        CountStore(*a->cache, c);
      }
  }
  state.counters["triangles"] = static_cast<double>(c.triangles);
  state.counters["pieces"] = static_cast<double>(pieces);
  state.counters["min_angle_deg"] = c.minAngle;
  state.counters["under_26"] = static_cast<double>(c.under26);
  state.counters["triangles/s"] = static_cast<double>(c.triangles) / seconds;
  std::printf("%s at spacing scale %.4f: %d nodes, %lld triangles in %lld pieces, %.2f s (%.3g triangles/s); "
              "min angle %.2f deg; under 26 deg %lld (%lld at a piece boundary), under 30 deg %lld\n",
              wire ? "wire" : "coax", scale, nodes, c.triangles, pieces, seconds, static_cast<double>(c.triangles) / seconds, c.minAngle, c.under26,
              c.boundary26, c.under30);
  std::fflush(stdout);
}
// {0 coax, 1 wire; the spacing scale in thousandths}: the coax at 0.039 has about 1.5 M nodes
// and 3 M triangles, the wire at 0.1 about 0.35 M nodes.
BENCHMARK(BM_ModelMeshAngles)
    ->Args({0, 1000})->Args({0, 300})->Args({0, 77})->Args({0, 39})->Args({1, 100})
    ->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
