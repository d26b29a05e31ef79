#pragma once
// The region subdivision pass after the volume stage: hyper volumes with more own nodes than
// the block size, or covering several map cells, are bisected again and again until each
// holds at most the block size; a volume whose split fails is given up and left as it is.

#include "geom3d/model/model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace kv::mesh3d {

class RegionSplitter;

class RegionPostPass {
public:
  /// The block size from the model's node count at construction.
  explicit RegionPostPass(geom3d::Model& model);
  RegionPostPass(geom3d::Model& model, std::uint64_t blockSize);

  std::uint64_t blockSize() const { return blockSize_; }
  /// Sweeps over the hyper volumes until none is left to split; bounded by the model's
  /// tetrahedron count (every split leaves at least one tetrahedron in every volume).
  void run();
  /// Bisects the volume and writes the pieces into the hyper model; false (why in
  /// failures()) when it was not split, and then nothing has changed.
  bool splitRegion(geom3d::HyperEntityN<3>& region);
  /// Whether the volume is left for the pass: one map cell and at most the block size.
  bool needsSplit(const geom3d::HyperEntityN<3>& region) const;

  const std::set<const geom3d::HyperEntity*>& givenUp() const { return givenUp_; }
  /// One line per volume given up, and one when the sweeps reached their bound.
  const std::vector<std::string>& failures() const { return failures_; }
  std::size_t sweeps() const { return sweeps_; }
  /// Whether a split failed while it was being written and could not be undone; the pass
  /// stops then, and the hyper model is not to be trusted.
  bool damaged() const { return damaged_; }

  /// Called before each step of a split with the step's name ("bisect", "extract", "check",
  /// "write"), and part-way through the writing after each divided face ("write face"),
  /// interface ("write interface") and volume ("write volume"); what it throws fails the
  /// split like any failure of the step, and the model is left as it was.
  std::function<void(const std::string&)> beforeStep;

private:
  /// A volume's bisection and parts, made ahead of its split: they read only the volume's own
  /// mesh, which nothing but its own split changes, so tasks make them side by side (those of
  /// a split's parts as soon as it is written) while the splits are written one after another
  /// in the sweeps' order.
  struct Prepared;
  /// One volume's preparation, run by a task ahead of the writing or by the writer itself,
  /// whichever claims it first.
  struct Job;
  static void prepare(geom3d::HyperEntityN<3>& region, Prepared& prepared);
  bool splitRegion(geom3d::HyperEntityN<3>& region, Prepared* ready);
  void step(const std::string& name) {
    if (beforeStep) beforeStep(name);
  }

  geom3d::Model& model_;
  std::uint64_t blockSize_;
  std::set<const geom3d::HyperEntity*> givenUp_;
  std::vector<std::string> failures_;
  std::size_t sweeps_ = 0;
  bool damaged_ = false;
};

/// Writes the parts and interfaces of a split region into the hyper model: the region's
/// boundary faces divided along the parts (new hyper edges on the cuts), one hyper face per
/// interface, one hyper volume per part (the last keeps the region), every node given to
/// one owner.
class SplitWriter {
public:
  /// The region and its splitter after extractParts; all must outlive the writer.
  SplitWriter(geom3d::Model& model, geom3d::HyperEntityN<3>& region, RegionSplitter& splitter);
  ~SplitWriter();
  /// Plans the face division; throws std::logic_error, with nothing changed, when the split
  /// is one the writing does not handle (cuts crossing inside a face, which a repaired
  /// bisection does not leave, or a closed cut with no path to the face's old boundary).
  void check();
  /// Writes the planned split. A throw here, from the writing or from afterStep, undoes
  /// what was written: the hyper model is left as it was.
  void write();
  /// Called after each divided face ("face"), interface ("interface") and volume ("volume").
  std::function<void(const std::string&)> afterStep;
  /// Whether a failed write could not be undone.
  bool damaged() const;

private:
  struct FacePlan;
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kv::mesh3d
