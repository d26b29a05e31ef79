#pragma once
// Conversion of the kernel topology into the user map of a 3D model: darts with their kernel
// references, beta links, glued touching faces, filled cavities, nested regions, cells and
// entities.

#include "geom3d/kernel/kernel.h"
#include "geom3d/model/user_model.h"

#include <map>
#include <utility>
#include <vector>

namespace kv::import {

using LoopMatch = kernel::LoopMatch;

/// Rebuilds the whole user model from the container's kernel model (touching faces imprinted
/// and glued). Always true.
bool convertModel(geom3d::C3dModel& container, geom3d::UserModel& model);
/// Adds one kernel item to the user model without clearing it (the enclosing tank).
void convertItem(geom3d::UserModel& model, const kernel::Item* item);

class C3DmapBuilder {
public:
  enum class MirrorKey { curveEdge, edgeEntity };

  C3DmapBuilder(geom3d::UserModel& model, std::vector<const kernel::Item*> items, std::vector<LoopMatch> matches);
  void run();

  /// Mirrors the beta1 cycle of the first dart into a cycle of mirror darts of the solid,
  /// glued to it by beta3 and running backwards.
  void mirrorLoop(geom3d::UserDart first, const kernel::Solid* solid, MirrorKey key);
  /// The container of every nested region, as the last run found them.
  const std::map<geom3d::UserRegion*, geom3d::UserRegion*>& containers() const { return containers_; }

private:
  void walkItem(const kernel::Item* item, int depth);
  void walkSolid(const kernel::Solid* solid);
  void walkShell(const std::vector<kernel::Face*>& faces, std::size_t part, bool inner);
  void walkLoop(const kernel::Loop* loop);
  void matchBeta2(geom3d::UserDart d, const void* key, std::map<const void*, geom3d::UserDart>& table);
  void sewMatchedLoops();
  void fillCavities();
  void createCells();
  void createEntities();
  void nestRegions();
  void shareMirrorCells(geom3d::UserDart b);
  void closeMirrorVolumes();
  void orientDarts();
  geom3d::UserRegion* regionOf(geom3d::UserDart d);

  std::map<geom3d::UserRegion*, geom3d::UserRegion*> containers_;
  geom3d::UserModel& model_;
  std::vector<const kernel::Item*> items_;
  std::map<const void*, geom3d::UserDart> edgeDarts_;
  std::map<const void*, geom3d::UserDart> edgeEntityDarts_;
  std::map<const kernel::Loop*, geom3d::UserDart> loopFirstDart_;
  std::vector<LoopMatch> loopMatches_;
  /// For each inner shell (solid, part), the first dart of each of its loops.
  std::map<std::pair<const kernel::Solid*, std::size_t>, std::vector<geom3d::UserDart>> innerShells_;
  const kernel::Solid* currentSolid_ = nullptr;
  std::pair<const kernel::Solid*, std::size_t> currentShell_{nullptr, 0};
  const kernel::Face* currentFace_ = nullptr;
  bool innerShell_ = false;
};

}  // namespace kv::import
