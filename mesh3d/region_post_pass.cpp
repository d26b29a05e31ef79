// The sweeps of the region subdivision pass and the driver of one split.

#include "mesh3d/region_post_pass.h"

#include "mesh3d/region_bisection.h"
#include "mesh3d/region_splitter.h"
#include "platform/base/services/background_release.h"

#include <tbb/parallel_invoke.h>
#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <map>

namespace kv::mesh3d {
namespace {

/// The pass's releases have run once it ends, however it ends.
struct ReleasesWaited {
  ~ReleasesWaited() { base::WaitForBackgroundReleases(); }
};

}  // namespace

struct RegionPostPass::Prepared {
  std::unique_ptr<RegionBisection> bisection;
  bool bisected = false;
  std::unique_ptr<RegionSplitter> splitter;
  // What the bisection or the extraction threw, thrown again where the split reaches it.
  std::exception_ptr bisectError, extractError;
  // The writer of the split once it has held: its plans hold the face meshes replaced, freed
  // with the rest.
  std::unique_ptr<SplitWriter> writer;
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
    // The growth's tables go first; the splitter's links, read from the mesh alone, then take
    // their room, and the sides come from the small tables left: the links are never held
    // beside the growth's tables (gathered beside the growth, they were, for its whole run).
    p.bisection->releaseTables();
    p.splitter = std::make_unique<RegionSplitter>(region.mesh);
    p.splitter->takeSides(*p.bisection);
    // The splitter has taken the cell sides: the bisection's tables go before the parts are
    // copied, so the two are never held together; they are freed while the splitter marks
    // its links' sides.
    tbb::this_task_arena::isolate([&] {
      tbb::parallel_invoke([&] { p.bisection.reset(); }, [&] { p.splitter->gatherLinks(); });
    });
    p.splitter->extractParts();
    // Held until written: what the writing does not read goes now.
    p.splitter->releaseFaceLinks();
  } catch (...) {
    p.extractError = std::current_exception();
  }
  p.bisection.reset();
}

RegionPostPass::RegionPostPass(geom3d::Model& model)
    : RegionPostPass(model, subdivisionBlockSize(model.microNodeCount())) {}

RegionPostPass::RegionPostPass(geom3d::Model& model, std::uint64_t blockSize) : model_(model), blockSize_(blockSize) {}

bool RegionPostPass::needsSplit(const geom3d::HyperEntityN<3>& region) const {
  // A region left without tetrahedra (no label) has nothing to split.
  if (region.mesh.number_of_cells() == 0) return false;
  return region.cells.size() > 1 || region.nodes.size() > blockSize_;
}

struct RegionPostPass::Job {
  enum : int { kWaiting, kRunning, kReady, kDropped };
  geom3d::HyperEntityN<3>* region = nullptr;
  std::uint64_t cells = 0;
  Prepared prepared;
  std::atomic<int> state{kWaiting};

  /// Prepares the volume unless another thread has claimed it or it was dropped; true when
  /// this call did it.
  bool claim() {
    int expected = kWaiting;
    if (!state.compare_exchange_strong(expected, kRunning)) return false;
    prepare(*region, prepared);
    state.store(kReady);
    state.notify_all();
    return true;
  }
  /// Prepares here or waits for the thread that does.
  void await() {
    if (claim()) return;
    for (int s = state.load(); s != kReady; s = state.load()) state.wait(s);
  }
};

void RegionPostPass::run() {
  // Vertices placed on faces join their faces' boundaries before any volume is divided.
  model_.connectFaceVertices();
  // Each sweep that splits anything adds a volume, and every volume keeps a tetrahedron.
  const std::uint64_t bound = model_.elementCount() + 1;
  sweeps_ = 0;
  // The volumes being prepared or waiting to be written hold copies of their meshes, or
  // their bisections' tables; together at most a quarter more cells than the largest volume
  // to split (its halves, with the outer cells on their cut, fit), at least a quarter of the
  // model's tetrahedra, and always one. The largest volumes' halves and quarters are so
  // prepared side by side, where one at a time left most threads idle; the whole model held
  // ahead raised the peak of 5.4 M tetrahedra from 2.6 to 3.3 GB. How many run at a time does
  // not change the result.
  std::uint64_t budget = model_.elementCount() / 4;
  for (geom3d::HyperEntityN<3>* v : model_.hyperModel().entities<3>())
    if (needsSplit(*v)) budget = std::max(budget, v->mesh.number_of_cells() + v->mesh.number_of_cells() / 4);
  std::uint64_t held = 0;
  std::map<const geom3d::HyperEntity*, std::shared_ptr<Job>> jobs;
  // To start when the budget allows: the sweep's volumes, then the parts written since.
  std::deque<geom3d::HyperEntityN<3>*> current, next;
  ReleasesWaited releasesWaited;
  tbb::task_group tasks;
  const auto start = [&](geom3d::HyperEntityN<3>* v) {
    auto job = std::make_shared<Job>();
    job->region = v;
    job->cells = v->mesh.number_of_cells();
    held += job->cells;
    jobs.emplace(v, job);
    tasks.run([job] { job->claim(); });
  };
  const auto startMore = [&] {
    for (auto* queue : {&current, &next})
      while (!queue->empty()) {
        geom3d::HyperEntityN<3>* v = queue->front();
        if (jobs.count(v)) {
          queue->pop_front();
          continue;
        }
        if (held > 0 && held + v->mesh.number_of_cells() > budget) return;
        queue->pop_front();
        start(v);
      }
  };
  const auto drop = [&](const geom3d::HyperEntity* v) {
    const auto found = jobs.find(v);
    if (found == jobs.end()) return;
    int expected = Job::kWaiting;
    // Work done is freed off the writing thread: a split's volume mesh as it was and the
    // splitter's tables take as long to free as the split takes to write, and the parts'
    // preparations wait on that writing. Work under way is freed by its task when it ends.
    if (!found->second->state.compare_exchange_strong(expected, Job::kDropped) && expected == Job::kReady)
      // On the release thread, which takes each as it comes: a task would wait for a free
      // worker while the workers prepare, holding more memory meanwhile.
      base::ReleaseOnReleaseThread([done = std::make_shared<Prepared>(std::move(found->second->prepared))]() mutable { done.reset(); },
                                   base::FreedPages::kept);
    held -= found->second->cells;
    jobs.erase(found);
  };
  const auto finish = [&] {
    for (auto& [v, job] : jobs) {
      int expected = Job::kWaiting;
      job->state.compare_exchange_strong(expected, Job::kDropped);
    }
    tasks.wait();
    jobs.clear();
  };
  const auto sweepAll = [&] {
    for (;;) {
      std::vector<geom3d::HyperEntityN<3>*> work;
      for (geom3d::HyperEntityN<3>* v : model_.hyperModel().entities<3>())
        if (!givenUp_.count(v) && needsSplit(*v)) work.push_back(v);
      if (work.empty() || ++sweeps_ > bound) {
        finish();
        if (!work.empty())
          failures_.push_back("the region subdivision stopped after " + std::to_string(bound) + " sweeps");
        return;
      }
      // Work prepared ahead for volumes this sweep does not split is dropped.
      const std::set<const geom3d::HyperEntity*> inSweep(work.begin(), work.end());
      std::vector<const geom3d::HyperEntity*> stale;
      for (const auto& [v, job] : jobs)
        if (!inSweep.count(v)) stale.push_back(v);
      for (const geom3d::HyperEntity* v : stale) drop(v);
      current.assign(work.begin(), work.end());
      next.clear();
      startMore();
      for (geom3d::HyperEntityN<3>* v : work) {
        if (!jobs.count(v)) start(v);
        const std::shared_ptr<Job> job = jobs.at(v);
        job->await();
        const std::size_t before = model_.hyperModel().entityCount(3);
        const bool split = splitRegion(*v, &job->prepared);
        drop(v);
        if (damaged_) {
          finish();
          return;
        }
        if (!split) {
          givenUp_.insert(v);
        } else {
          // The parts: the volume itself and those appended after it.
          if (needsSplit(*v)) next.push_back(v);
          const auto& volumes = model_.hyperModel().entities<3>();
          for (std::size_t i = before; i < volumes.size(); ++i)
            if (needsSplit(*volumes[i])) next.push_back(volumes[i]);
        }
        startMore();
      }
    }
  };
  try {
    sweepAll();
  } catch (...) {
    finish();
    throw;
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
    auto writer = std::make_unique<SplitWriter>(model_, region, *p.splitter);
    writer->check();
    step("write");
    writer->afterStep = [this](const std::string& part) { step("write " + part); };
    try {
      writer->write();
    } catch (const std::exception& e) {
      if (!writer->damaged()) throw;
      damaged_ = true;
      failures_.push_back(name + ": " + e.what() + "; the split could not be undone");
      return false;
    }
    if (ready) ready->writer = std::move(writer);
    return true;
  } catch (const std::exception& e) {
    failures_.push_back(name + ": " + e.what());
  } catch (...) {
    failures_.push_back(name + ": the split failed");
  }
  return false;
}

}  // namespace kv::mesh3d
