#pragma once
// The 3D extension of a 2D model document: the 2D model as the extender reads it (areas,
// boundary loops, height levels and their texts) and the build the document's 2D/3D switch
// asks for.

#include <memory>

#include "geom3d/extender/extender.h"

namespace kv::geom3d {
class Model;
}

namespace ModelSpace {
class CModelDocImpl;
}

namespace kv::shell {

/// The document's 2D model as the extension reads it: the ascending union of the level
/// heights of its bounded areas, and one area per bounded area with levels (outline loop 0,
/// then its holes), with the layer and level texts of that area at the union's layers and
/// heights (empty where the area has none).
legacy::model2d::ReferringModel2d ReferringModelOf(ModelSpace::CModelDocImpl& document);

/// The 3D model of the document: read from its companion archive when that is current (the
/// document unmodified and the archive not older than the model file) and readable, otherwise
/// built by the extender. Refusals come as kv::lib::Exception of category 1: code 0 fewer than
/// two heights, 1 no area, 2 a bounded area with a single level, 3 an outline that does not
/// extrude.
std::shared_ptr<geom3d::Model> BuildModelExtension(ModelSpace::CModelDocImpl& document);

}  // namespace kv::shell
