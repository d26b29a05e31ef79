// The sweeps of the region subdivision pass and the driver of one split.

#include "mesh3d/region_post_pass.h"

#include "mesh3d/region_bisection.h"
#include "mesh3d/region_splitter.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <exception>

namespace kv::mesh3d {

struct RegionPostPass::Prepared {
  std::unique_ptr<RegionBisection> bisection;
  bool bisected = false;
  std::unique_ptr<RegionSplitter> splitter;
  // What the bisection or the extraction threw, thrown again where the split reaches it.
  std::exception_ptr bisectError, extractError;
};

void RegionPostPass::prepare(geom3d::HyperEntityN<3>& region, Prepared& p) {
  try {
    p.bisection = std::make_unique<RegionBisection>(region.mesh);
    p.bisected = p.bisection->bisect();
  } catch (...) {
    p.bisectError = std::current_exception();
    return;
  }
  if (!p.bisected) return;
  try {
    p.splitter = std::make_unique<RegionSplitter>(region.mesh, *p.bisection);
    p.splitter->extractParts();
  } catch (...) {
    p.extractError = std::current_exception();
  }
}

RegionPostPass::RegionPostPass(geom3d::Model& model)
    : RegionPostPass(model, subdivisionBlockSize(model.microNodeCount())) {}

RegionPostPass::RegionPostPass(geom3d::Model& model, std::uint64_t blockSize) : model_(model), blockSize_(blockSize) {}

bool RegionPostPass::needsSplit(const geom3d::HyperEntityN<3>& region) const {
  // A region left without tetrahedra (no label) has nothing to split.
  if (region.mesh.number_of_cells() == 0) return false;
  return region.cells.size() > 1 || region.nodes.size() > blockSize_;
}

void RegionPostPass::run() {
  // Vertices placed on faces join their faces' boundaries before any volume is divided.
  model_.connectFaceVertices();
  // Each sweep that splits anything adds a volume, and every volume keeps a tetrahedron.
  const std::uint64_t bound = model_.elementCount() + 1;
  sweeps_ = 0;
  for (;;) {
    std::vector<geom3d::HyperEntityN<3>*> work;
    for (geom3d::HyperEntityN<3>* v : model_.hyperModel().entities<3>())
      if (!givenUp_.count(v) && needsSplit(*v)) work.push_back(v);
    if (work.empty()) return;
    if (++sweeps_ > bound) {
      failures_.push_back("the region subdivision stopped after " + std::to_string(bound) + " sweeps");
      return;
    }
    // A few volumes per worker are prepared at a time, and together at most a quarter of the
    // model's tetrahedra, so the copies waiting to be written stay small beside the mesh; the
    // result does not depend on how many.
    const std::size_t batch = 2 * static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
    const std::uint64_t budget = model_.elementCount() / 4;
    for (std::size_t first = 0, last = 0; first < work.size(); first = last) {
      std::uint64_t cells = 0;
      for (last = first; last < work.size() && last - first < batch; ++last) {
        const std::uint64_t c = work[last]->mesh.number_of_cells();
        if (last > first && cells + c > budget) break;
        cells += c;
      }
      std::vector<Prepared> prepared(last - first);
      // A lone volume is prepared here: its copy then takes the memory its old mesh frees.
      if (last - first == 1)
        prepare(*work[first], prepared[0]);
      else
        tbb::parallel_for(tbb::blocked_range<std::size_t>(first, last, 1), [&](const tbb::blocked_range<std::size_t>& r) {
          for (std::size_t i = r.begin(); i != r.end(); ++i) prepare(*work[i], prepared[i - first]);
        });
      for (std::size_t i = first; i < last; ++i) {
        if (!splitRegion(*work[i], &prepared[i - first])) givenUp_.insert(work[i]);
        prepared[i - first] = Prepared{};
        if (damaged_) return;
      }
    }
  }
}

bool RegionPostPass::splitRegion(geom3d::HyperEntityN<3>& region) { return splitRegion(region, nullptr); }

bool RegionPostPass::splitRegion(geom3d::HyperEntityN<3>& region, Prepared* ready) {
  std::string name = "region " + std::to_string(region.index);
  if (region.owner && !region.owner->label.empty()) name += " \"" + region.owner->label + "\"";
  try {
    step("bisect");
    Prepared here;
    Prepared& p = ready ? *ready : here;
    if (!ready) {
      p.bisection = std::make_unique<RegionBisection>(region.mesh);
      p.bisected = p.bisection->bisect();
    } else if (p.bisectError) {
      std::rethrow_exception(p.bisectError);
    }
    if (!p.bisected) {
      failures_.push_back(name + ": the bisection leaves one side without tetrahedra");
      return false;
    }
    step("extract");
    if (!ready) {
      p.splitter = std::make_unique<RegionSplitter>(region.mesh, *p.bisection);
      p.splitter->extractParts();
    } else if (p.extractError) {
      std::rethrow_exception(p.extractError);
    }
    step("check");
    SplitWriter writer(model_, region, *p.splitter);
    writer.check();
    step("write");
    writer.afterStep = [this](const std::string& part) { step("write " + part); };
    try {
      writer.write();
    } catch (const std::exception& e) {
      if (!writer.damaged()) throw;
      damaged_ = true;
      failures_.push_back(name + ": " + e.what() + "; the split could not be undone");
      return false;
    }
    return true;
  } catch (const std::exception& e) {
    failures_.push_back(name + ": " + e.what());
  } catch (...) {
    failures_.push_back(name + ": the split failed");
  }
  return false;
}

}  // namespace kv::mesh3d
