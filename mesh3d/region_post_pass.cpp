// The sweeps of the region subdivision pass and the driver of one split.

#include "mesh3d/region_post_pass.h"

#include "mesh3d/region_bisection.h"
#include "mesh3d/region_splitter.h"

#include <exception>

namespace kv::mesh3d {

RegionPostPass::RegionPostPass(geom3d::Model& model)
    : RegionPostPass(model, subdivisionBlockSize(model.microNodeCount())) {}

RegionPostPass::RegionPostPass(geom3d::Model& model, std::uint64_t blockSize) : model_(model), blockSize_(blockSize) {}

bool RegionPostPass::needsSplit(const geom3d::HyperEntityN<3>& region) const {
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
    for (geom3d::HyperEntityN<3>* v : work) {
      if (!splitRegion(*v)) givenUp_.insert(v);
      if (damaged_) return;
    }
  }
}

bool RegionPostPass::splitRegion(geom3d::HyperEntityN<3>& region) {
  std::string name = "region " + std::to_string(region.index);
  if (region.owner && !region.owner->label.empty()) name += " \"" + region.owner->label + "\"";
  try {
    step("bisect");
    RegionBisection bisection(region.mesh);
    if (!bisection.bisect()) {
      failures_.push_back(name + ": the bisection leaves one side without tetrahedra");
      return false;
    }
    step("extract");
    RegionSplitter splitter(region.mesh, bisection);
    splitter.extractParts();
    step("check");
    SplitWriter writer(model_, region, splitter);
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
