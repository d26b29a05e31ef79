#pragma once
// Building a 3D model from a 2D model level by level: every area of the 2D model becomes one
// solid per layer between two consecutive heights; solids that touch share their faces.

#include "geom3d/kernel/kernel.h"
#include "geom3d/model/model.h"

#include <string>
#include <vector>

namespace kv::legacy::model2d {

/// The 2D model as the extension reads it (lengths in metres).
struct ReferringModel2d {
  struct Area {
    /// Loop 0 the outline, the others its holes.
    kernel::Outline outline;
    /// The label of the area's region in layer i (from height i to height i + 1); a missing
    /// or empty text leaves the region unlabelled.
    std::vector<std::string> layerTexts;
    /// The label of the area's face at height i; a missing or empty text leaves it unlabelled.
    std::vector<std::string> levelTexts;
  };
  /// The heights of the levels, ascending.
  std::vector<double> heights;
  std::vector<Area> areas;
};

}  // namespace kv::legacy::model2d

namespace kv::geom3d {

/// Failure codes of the extension (kv::lib::Exception, category 1).
inline constexpr int kExtendNoLevels = 0;
inline constexpr int kExtendNoAreas = 1;
inline constexpr int kExtendBadArea = 2;
inline constexpr int kExtendNoSolid = 3;

class Extender {
public:
  Extender(const legacy::model2d::ReferringModel2d& source, Model& model) : source_(source), model_(model) {}
  /// Replaces the model's content by the extension; throws kv::lib::Exception (category 1)
  /// and leaves the model as it was when the 2D model cannot be extended.
  void run();

private:
  const legacy::model2d::ReferringModel2d& source_;
  Model& model_;
};

/// Builds the 3D model of the 2D model (the extender run once).
void ExtendModelTo3D(const legacy::model2d::ReferringModel2d& source, Model& model);

}  // namespace kv::geom3d
