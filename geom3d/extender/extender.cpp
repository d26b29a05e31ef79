// The 2D-to-3D extender.

#include "geom3d/extender/extender.h"

#include "core/progress/exception.h"
#include "geom3d/import/convert.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace kv::geom3d {

namespace {
// Raises every refusal of the extension in category 1; code is one of the kExtend constants, and
// the message is meant for the user's eyes as well as the log.
[[noreturn]] void fail(int code, const std::string& message) {
  throw lib::Exception(1, code, "ExtendModelTo3D", message);
}
}  // namespace

void Extender::run() {
  std::vector<double> heights = source_.heights;
  // std::unique drops only neighbouring duplicates, hence the sort first. {0, 0.01, 0.01, 0.03}
  // leaves three heights and so two layers; layer and level indices below count in this list.
  std::sort(heights.begin(), heights.end());
  heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
  if (heights.size() < 2) fail(kExtendNoLevels, "the model has fewer than two levels");
  if (source_.areas.empty()) fail(kExtendNoAreas, "the model has no area");

  // Every solid first, so that a failure leaves the model as it was.
  struct Made {
    std::shared_ptr<kernel::Solid> solid;
    std::string label;
    std::size_t layer;
    std::size_t area;
  };
  std::vector<Made> made;
  for (std::size_t layer = 0; layer + 1 < heights.size(); ++layer) {
    for (std::size_t a = 0; a < source_.areas.size(); ++a) {
      const auto& area = source_.areas[a];
      kernel::Outline mm = area.outline;
      for (auto& loop : mm)
        for (auto& s : loop) {
          // The kernel works in millimetres, so 0.01 becomes 10. Only lengths are scaled, on a
          // copy of the outline; the sweep is an angle and stays.
          s.x0 *= 1000.0;
          s.y0 *= 1000.0;
          s.x1 *= 1000.0;
          s.y1 *= 1000.0;
          s.cx *= 1000.0;
          s.cy *= 1000.0;
        }
      std::string message;
      auto solid = kernel::makePrism(mm, heights[layer] * 1000.0, heights[layer + 1] * 1000.0, message);
      if (!solid) fail(kExtendBadArea, "area " + std::to_string(a) + ": " + message);
      made.push_back({std::move(solid), layer < area.layerTexts.size() ? area.layerTexts[layer] : std::string(), layer, a});
    }
  }
  if (made.empty()) fail(kExtendNoSolid, "the extension gives no solid");

  C3dModel& container = model_.kernel();
  model_.reset();
  container.clear();
  container.resetKernelModel();
  // Points into made, which must not grow from here on, or the stored pointers would dangle.
  std::map<const kernel::Solid*, const Made*> bySolid;
  for (const Made& m : made) {
    container.addItem(m.solid, kernel::kProgramItemName);
    bySolid.emplace(m.solid.get(), &m);
  }
  container.nameShells();
  import::convertModel(container, model_.userModel());
  // Regions take their layer's text, the flat faces the text of their level.
  for (UserRegion* r : model_.userModel().regions()) {
    const auto it = bySolid.find(r->kernelObject());
    // The conversion can add solids of its own to fill cavities; those are not in the table and
    // their regions keep their label.
    if (it != bySolid.end()) r->label = it->second->label;
  }
  for (UserFace* f : model_.userModel().faces()) {
    const kernel::Face* face = f->kernelObject();
    const auto it = face ? bySolid.find(face->solid) : bySolid.end();
    if (it == bySolid.end()) continue;
    const kernel::Cube box = face->solid->shell().box();
    kernel::Cube own;
    for (const kernel::Loop* loop : face->loops)
      for (const kernel::OrientedEdge* oe : loop->edges)
        for (const kernel::Point& p : oe->edge->sample(5)) own.include(p);
    // Relative to the solid's size, with a floor of 1e-6 mm: a box of 20 x 20 x 10 mm has a
    // diagonal of 30 and a tolerance of 3e-5 mm.
    const double tolerance = 1e-6 * std::max(box.diagonal(), 1.0);
    // Side walls span the layer's height and drop out here; only faces at one z go on.
    if (own.isEmpty() || own.pmax.z - own.pmin.z > tolerance) continue;
    const std::size_t layer = it->second->layer;
    const auto& texts = source_.areas[it->second->area].levelTexts;
    const double z = own.pmin.z / 1000.0;
    // A solid of layer i has its flat faces at height i or i + 1. The heights are in metres, so z
    // and the tolerance are divided by 1000.
    for (const std::size_t level : {layer, layer + 1})
      if (std::abs(z - heights[level]) <= tolerance / 1000.0 && level < texts.size()) f->label = texts[level];
  }
  model_.modified = true;
  model_.setChanged(true);
  model_.mesh(1);
}

void ExtendModelTo3D(const legacy::model2d::ReferringModel2d& source, Model& model) { Extender(source, model).run(); }

}  // namespace kv::geom3d
